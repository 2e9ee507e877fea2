function show(f) {
  try { print(f()); } catch (e) { print(e.name + ': ' + e.message); }
}
function hex(view) {
  var out = [];
  for (var i = 0; i < view.byteLength; i++) out.push((view.getUint8(i) + 0x100).toString(16).slice(1));
  return out.join(' ');
}
var d = new DataView(new ArrayBuffer(4));
d.setUint16(0, 0x1234);
print(hex(d) + ' ' + d.getUint8(0) + ' ' + d.getUint8(1) + ' ' + d.getUint16(0) + ' ' + d.getUint16(0, true));
d.setUint16(0, 0x1234, true);
print(hex(d));
// Index conversion and bounds at the last fitting index and one past it.
show(() => d.getInt16(2));
show(() => d.getInt16(3));
show(() => d.getInt16(-1));
show(() => d.getInt16(1.9) === d.getInt16(1));
show(() => d.getInt16('2') === d.getInt16(2));
show(() => d.getInt16(Symbol()));
show(() => d.getInt16(1n));
show(() => d.getInt32(0));
show(() => d.getFloat64(0));
show(() => d.getInt8(2 ** 53));
show(() => d.getInt8(2 ** 53 - 1));
var sizes = {Int8: 1, Uint8: 1, Int16: 2, Uint16: 2, Int32: 4, Uint32: 4, Float32: 4, Float64: 8, BigInt64: 8, BigUint64: 8};
var eight = new DataView(new ArrayBuffer(8));
var line = [];
for (var name in sizes) {
  var last = 8 - sizes[name];
  var v = name.startsWith('Big') ? 0n : 0;
  eight['set' + name](last, v);
  eight['get' + name](last);
  var msgs = [];
  try { eight['get' + name](last + 1); } catch (e) { msgs.push(e.message); }
  try { eight['set' + name](last + 1, v); } catch (e) { msgs.push(e.message); }
  line.push(name + ':' + msgs.join('/'));
}
print(line.join(' '));
// Encodings.
d.setInt8(0, 255);
print(d.getInt8(0) + ' ' + d.getUint8(0));
d.setUint32(0, -1);
print(hex(d) + ' ' + d.getUint32(0));
d.setInt32(0, 4294967301);
print(d.getInt32(0));
d.setInt16(0, NaN);
d.setInt16(2, Infinity);
print(hex(d));
var f8 = new DataView(new ArrayBuffer(8));
f8.setFloat32(0, 1.1);
print(f8.getFloat32(0));
f8.setUint32(0, 0x3F800000);
print(f8.getFloat32(0));
f8.setUint32(0, 0x80000000);
print(Object.is(f8.getFloat32(0), -0));
f8.setUint32(0, 0x7FC00001);
print(f8.getFloat32(0));
f8.setFloat64(0, Math.PI, true);
print(f8.getFloat64(0, true) === Math.PI);
f8.setBigInt64(0, -1n);
print(f8.getBigUint64(0) + ' ' + f8.getBigInt64(0));
f8.setBigInt64(0, 2n ** 64n + 3n);
print(f8.getBigInt64(0) + ' ' + f8.getBigUint64(0, true));
f8.setBigUint64(0, -1n);
print(hex(f8));
show(() => f8.setBigInt64(0, 1));
show(() => f8.setBigInt64(0, undefined));
show(() => f8.setBigInt64(0, null));
show(() => f8.setBigInt64(0, Symbol()));
f8.setBigInt64(0, true);
print(f8.getBigInt64(0));
f8.setBigInt64(0, '12');
print(f8.getBigInt64(0));
f8.setBigInt64(0, {valueOf() { return 7n; }});
print(f8.getBigInt64(0));
show(() => f8.setInt8(0, 1n));
print(f8.getInt8(0, true) === f8.getInt8(0));
// Which error wins: this, the index, the value, the bounds.
var log = [];
var throwing = {valueOf() { log.push('value'); throw new Error('value valueOf'); }};
show(() => DataView.prototype.setInt8.call({}, -1, throwing));
show(() => f8.setInt8(-1, throwing));
show(() => f8.setInt8({valueOf() { throw new Error('index valueOf'); }}, throwing));
show(() => f8.setInt8(100, throwing));
print(log.join(','));
var rb = new ArrayBuffer(8, {maxByteLength: 8});
var tracking = new DataView(rb, 4);
show(() => tracking.setInt8(0, {valueOf() { rb.resize(3); return 1; }}));
rb.resize(8);
show(() => tracking.setInt16(2, {valueOf() { rb.resize(7); return 1; }}));
rb.resize(8);
show(() => tracking.getInt16({valueOf() { rb.resize(5); return 0; }}));
print(hex(new DataView(rb)));
// Shrinking under a length-tracking view.
rb.resize(6);
show(() => tracking.getInt16(0));
show(() => tracking.getInt16(1));
rb.resize(4);
show(() => tracking.getInt8(0));
rb.resize(3);
show(() => tracking.getInt8(0));
show(() => tracking.setInt8(0, 0));
rb.resize(8);
show(() => tracking.getInt32(0));
