function show(f) {
  try { print(f()); } catch (e) { print(e.name + ': ' + e.message); }
}
// Construction: lengths through ToIndex, options, errors in their order.
show(() => ArrayBuffer(1));
show(() => new ArrayBuffer().byteLength);
show(() => new ArrayBuffer('8').byteLength);
show(() => new ArrayBuffer(1.9).byteLength);
show(() => new ArrayBuffer(-1));
show(() => new ArrayBuffer(2 ** 53));
show(() => new ArrayBuffer(2 ** 53 - 1));
show(() => new ArrayBuffer(0x80000001));
var b = new ArrayBuffer(8, {maxByteLength: 16});
print(b.byteLength + ' ' + b.maxByteLength + ' ' + b.resizable + ' ' + b.detached);
show(() => new ArrayBuffer(8, {maxByteLength: 4}));
var protoRead = false;
var target = function () {}.bind();
Object.defineProperty(target, 'prototype', {get() { protoRead = true; return ArrayBuffer.prototype; }});
show(() => Reflect.construct(ArrayBuffer, [8, {maxByteLength: 4}], target));
print('prototype read: ' + protoRead);
show(() => new ArrayBuffer(0, {maxByteLength: 0x80000001}));
var fixed = new ArrayBuffer(3, 5);
print(fixed.resizable + ' ' + fixed.maxByteLength);
fixed = new ArrayBuffer(3, {maxByteLength: undefined});
print(fixed.resizable + ' ' + fixed.maxByteLength);
var empty = new ArrayBuffer(0);
print(empty.byteLength + ' ' + empty.detached);

// Getters and methods on other receivers.
show(() => Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'byteLength').get.call({}));
show(() => ArrayBuffer.prototype.slice.call(new DataView(new ArrayBuffer(1))));
show(() => new ArrayBuffer(1).transfer());
show(() => ArrayBuffer.prototype.transferToFixedLength.call(5));

// resize
var converted = false;
show(() => new ArrayBuffer(4).resize({valueOf() { converted = true; return 2; }}));
print('converted: ' + converted);
var r = new ArrayBuffer(4, {maxByteLength: 8});
show(() => r.resize(-1));
show(() => r.resize(9));
new DataView(r).setUint8(3, 7);
r.resize(2);
r.resize(8);
var d = new DataView(r);
print(r.byteLength + ' ' + d.getUint8(3) + ' ' + d.getUint8(7));
r.resize(0);
print(r.byteLength + ' ' + r.detached);
r.resize('3');
print(r.byteLength);
var detachedResizable = new ArrayBuffer(2, {maxByteLength: 4});
$262.detachArrayBuffer(detachedResizable);
print(detachedResizable.detached + ' ' + detachedResizable.resizable + ' ' + detachedResizable.maxByteLength);
show(() => detachedResizable.resize(1));

// slice
var s = new ArrayBuffer(10);
var sv = new DataView(s);
for (var i = 0; i < 10; i++) sv.setUint8(i, i);
function bytes(buffer) {
  var v = new DataView(buffer), out = [];
  for (var i = 0; i < buffer.byteLength; i++) out.push(v.getUint8(i));
  return out.join(',');
}
print(bytes(s.slice(-2)));
print(bytes(s.slice(5, 2)) + '|');
print(bytes(s.slice(-Infinity, 3)));
print(bytes(s.slice(2, -5)));
print(bytes(s.slice(7, undefined)));
show(() => { var x = new ArrayBuffer(1); $262.detachArrayBuffer(x); return x.slice(); });
function withSpecies(make) {
  var x = new ArrayBuffer(10);
  new DataView(x).setUint8(2, 42);
  x.constructor = {};
  x.constructor[Symbol.species] = function (n) { return make(n, x); };
  return x;
}
show(() => withSpecies((n, x) => x).slice(2, 4));
show(() => withSpecies(() => new ArrayBuffer(1)).slice(2, 4));
show(() => withSpecies(() => ({})).slice(2, 4));
show(() => withSpecies(() => { var y = new ArrayBuffer(4); $262.detachArrayBuffer(y); return y; }).slice(2, 4));
show(() => withSpecies((n, x) => { $262.detachArrayBuffer(x); return new ArrayBuffer(n); }).slice(2, 4));
show(() => bytes(withSpecies(() => new ArrayBuffer(4)).slice(2, 4)));
var ctorRead = 0;
var sp = new ArrayBuffer(2);
Object.defineProperty(sp, 'constructor', {get() { ctorRead++; throw new Error('species getter'); }});
show(() => sp.slice());
print(ctorRead);
