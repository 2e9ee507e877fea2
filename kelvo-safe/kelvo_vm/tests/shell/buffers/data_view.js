function show(f) {
  try { print(f()); } catch (e) { print(e.name + ': ' + e.message); }
}
// Constructor: errors in their order.
show(() => DataView(new ArrayBuffer(1)));
show(() => new DataView({}));
show(() => new DataView(1, {valueOf() { throw new Error('not called'); }}));
show(() => new DataView(new ArrayBuffer(8), -1));
show(() => new DataView(new ArrayBuffer(8), 2 ** 53));
show(() => new DataView(new ArrayBuffer(8), 9));
show(() => new DataView(new ArrayBuffer(8), 9, {valueOf() { throw new Error('not called'); }}));
show(() => new DataView(new ArrayBuffer(8), 8).byteLength);
show(() => new DataView(new ArrayBuffer(8), 4, 5));
show(() => new DataView(new ArrayBuffer(8), 4, 4).byteLength);
show(() => new DataView(new ArrayBuffer(8), 4, -1));
show(() => new DataView(new ArrayBuffer(8), -0.5).byteOffset + ' ' + new DataView(new ArrayBuffer(8), NaN).byteOffset);
var detached = new ArrayBuffer(8);
$262.detachArrayBuffer(detached);
show(() => new DataView(detached, {valueOf() { throw new Error('offset first'); }}));
show(() => new DataView(detached, -1));
show(() => new DataView(detached));
function shrinkingTarget(buffer, to) {
  var t = function () {}.bind();
  Object.defineProperty(t, 'prototype', {get() { buffer.resize(to); return DataView.prototype; }});
  return t;
}
var rb = new ArrayBuffer(8, {maxByteLength: 16});
show(() => Reflect.construct(DataView, [rb, 2, 4], shrinkingTarget(rb, 5)));
rb = new ArrayBuffer(8, {maxByteLength: 16});
show(() => Reflect.construct(DataView, [rb, 4], shrinkingTarget(rb, 3)));
rb = new ArrayBuffer(8, {maxByteLength: 16});
show(() => Reflect.construct(DataView, [rb, 4], shrinkingTarget(rb, 4)).byteLength);

// Length-tracking and fixed views over a resizable buffer.
var b = new ArrayBuffer(8, {maxByteLength: 16});
var d = new DataView(b, 4);
b.resize(6);
var a = d.byteLength;
b.resize(3);
try { d.byteLength } catch (e) { print(a + ' ' + e.message); }
show(() => d.byteOffset);
print(d.buffer === b);
b.resize(12);
print(d.byteLength + ' ' + d.byteOffset);
var f = new DataView(b, 2, 4);
b.resize(5);
show(() => f.byteLength);
b.resize(8);
print(f.byteLength);
var db = new ArrayBuffer(8);
var dd = new DataView(db);
$262.detachArrayBuffer(db);
show(() => dd.byteLength);
show(() => dd.byteOffset);
try { dd.getInt8(0) } catch (e) { print(db.detached + ' ' + db.byteLength + ' ' + (dd.buffer === db) + ' ' + e.message); }

// Getters on other receivers.
show(() => DataView.prototype.getInt8.call(new ArrayBuffer(1), 0));
show(() => DataView.prototype.setUint16.call(undefined, 0, 0));
show(() => Object.getOwnPropertyDescriptor(DataView.prototype, 'buffer').get.call(new ArrayBuffer(1)));
// A byteLength whose valueOf detaches the buffer: the detached test after
// the prototype lookup refuses it.
var late = new ArrayBuffer(8);
show(() => new DataView(late, 0, {valueOf() { $262.detachArrayBuffer(late); return 4; }}));
