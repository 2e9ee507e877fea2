// `length` of typed arrays read by the interpreter: from the record while the
// standard getter stands, through whatever replaces or shadows it otherwise.
var t = new Int8Array(4);
var total = 0;
for (var i = 0; i < 1000; i++) total += t.length;
print(total);
var b = new ArrayBuffer(4, { maxByteLength: 16 });
var tracking = new Uint16Array(b, 2);
var seen = [tracking.length];
b.resize(16);
seen.push(tracking.length);
b.resize(1);
seen.push(tracking.length);
print(seen.join());
var d = new Float64Array(3);
$262.detachArrayBuffer(d.buffer);
print(d.length);
var own = new Int32Array(2);
Object.defineProperty(own, 'length', { value: 9 });
print(own.length + ' ' + new Int32Array(2).length);
class Longer extends Uint8Array { get length() { return super.length + 100; } }
print(new Longer(5).length);
Object.defineProperty(Int16Array.prototype, 'length', { value: 'kind' });
print(new Int16Array(2).length + ' ' + new Uint16Array(2).length);
var proto = Object.getPrototypeOf(Int8Array.prototype);
var standard = Object.getOwnPropertyDescriptor(proto, 'length');
Object.defineProperty(proto, 'length', { get() { return 'replaced'; }, configurable: true });
print(t.length);
Object.defineProperty(proto, 'length', standard);
print(t.length);
