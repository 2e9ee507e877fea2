function show(f) {
  try { print(f()); } catch (e) { print(e.name + ': ' + e.message); }
}
var length = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Int8Array.prototype), 'length').get;
show(() => length.call(new ArrayBuffer(4)));
show(() => length.call({}));
show(() => length.name + ' ' + length.length);
// Length-tracking and fixed views follow their buffer; detached or out of
// bounds answers 0.
var rb = new ArrayBuffer(20, {maxByteLength: 32});
var t = new Float64Array(rb, 8);
var lengths = [t.length];
rb.resize(32);
lengths.push(t.length);
rb.resize(4);
lengths.push(t.length, t[0]);
var fb = new ArrayBuffer(8, {maxByteLength: 8});
var f = new Uint8Array(fb, 0, 8);
fb.resize(7);
lengths.push(f.length, f[0]);
fb.resize(8);
lengths.push(f.length, f[0]);
var db = new ArrayBuffer(4);
var dt = new Int8Array(db);
$262.detachArrayBuffer(db);
lengths.push(dt.length, length.call(dt));
print(lengths.join(' '));
