// at: relative indices, conversions, and a valueOf that detaches.
var t = new Int8Array([1, 2, 3]);
print([t.at(-1), t.at(3), t.at(-4), t.at(NaN), t.at(), t.at(Infinity), t.at(-Infinity), t.at('1'), t.at(1.9)].join(' '));
print(t.at(-1) + ' ' + t.at(3) + ' ' + t.at(NaN));
var ran = false;
print(new Int8Array(0).at({ valueOf() { ran = true; return 0; } }) + ' ' + ran);
var d = new Int8Array([5, 6]);
print(d.at({ valueOf() { $262.detachArrayBuffer(d.buffer); return 0; } }));
print(new BigInt64Array([7n, -8n]).at(-1) + ' ' + new Float64Array([-0]).at(0));
try { t.at(Symbol()); } catch (e) { print(e.name); }

// Detached: the getters read 0, at and entries throw.
var x = new Int16Array(4);
var xb = x.buffer;
$262.detachArrayBuffer(xb);
print(x.byteLength + ' ' + x.byteOffset + ' ' + x.length + ' ' + (x.buffer === xb));
for (var m of ['at', 'entries']) {
  try { x[m](0); } catch (e) { print(m + ': ' + e.name + ': ' + e.message); }
}

// A length-tracking view follows its buffer.
var rb = new ArrayBuffer(16, { maxByteLength: 32 });
var lt = new Int32Array(rb, 4);
print(lt.byteLength + ' ' + lt.byteOffset);
rb.resize(32);
print(lt.byteLength + ' ' + lt.byteOffset);
rb.resize(2);
print(lt.byteLength + ' ' + lt.byteOffset);
var fixed = new Uint16Array(new ArrayBuffer(16), 2, 3);
print(fixed.byteLength + ' ' + fixed.byteOffset + ' ' + (fixed.buffer.byteLength));

// entries steps key-value pairs.
var it = new Float64Array([1.5, NaN]).entries();
var r;
while (!(r = it.next()).done) print(r.value.join());
print(new Int8Array([1, 2, 3]).entries().next().value.join());

// The tag names the kind; anything else reads undefined.
var tag = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Int8Array.prototype), Symbol.toStringTag).get;
print([new Uint8ClampedArray(1), new BigUint64Array(1), new Float32Array(1)].map(function (a) { return a[Symbol.toStringTag]; }).join());
print(tag.call([]) + ' ' + tag.call(3) + ' ' + Object.prototype.toString.call(new Int16Array(1)));

// Every member refuses an Array, a DataView and an ArrayBuffer.
var proto = Object.getPrototypeOf(Int8Array.prototype);
var getters = ['buffer', 'byteLength', 'byteOffset'].map(function (k) { return Object.getOwnPropertyDescriptor(proto, k).get; });
var members = getters.concat([proto.at, proto.entries]);
var others = [[], new DataView(new ArrayBuffer(1)), new ArrayBuffer(1)];
var refused = 0;
for (var f of members) for (var o of others) {
  try { f.call(o); } catch (e) { if (e instanceof TypeError && e.message === 'Expected this to be TypedArray') refused++; }
}
print(refused);
