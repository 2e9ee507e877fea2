function show(f) {
  try { print(f()); } catch (e) { print(e.name + ': ' + e.message); }
}
var length = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Int8Array.prototype), 'length').get;
show(() => length.call(new ArrayBuffer(4)));
show(() => length.call({}));
show(() => length.name + ' ' + length.length);
