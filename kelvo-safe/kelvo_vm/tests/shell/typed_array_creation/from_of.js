function show(f) {
  try { print(f()); } catch (e) { print(e.name + ': ' + e.message); }
}
function list(t) { return Array.prototype.join.call(t, ','); }
var TypedArray = Object.getPrototypeOf(Int8Array);
show(() => new TypedArray());
show(() => TypedArray());
show(() => { class T extends TypedArray {} return new T(); });
var t = Int8Array.of(1, 2, 3);
print(t.length + ' ' + t[2] + ' ' + Int8Array.of().length);
show(() => Int8Array.of.call({}, 1));
show(() => Int8Array.of.call(() => {}, 1));
show(() => Int8Array.of.call(Array, 1));
show(() => Int8Array.of.call(function () { return new Int8Array(1); }, 1, 2));
show(() => list(Int8Array.of.call(function () { return new Int8Array(3); }, 1, 2)));
var u = Uint8Array.from({length: 2, 0: 7, 1: 300});
print(u[0] + ' ' + u[1]);
show(() => Int8Array.from([], 5));
show(() => list(Int8Array.from([1, 2], undefined)));
var seen = [];
print(list(Int8Array.from(new Set([1, 2]), function (v, k) { seen.push(this.tag + k); return v * 2; }, {tag: 't'})));
print(seen.join(','));
show(() => list(Int8Array.from({length: 2, 0: 3, 1: 4, [Symbol.iterator]: null})));
show(() => Int8Array.from({[Symbol.iterator]: 1}));
show(() => Int8Array.from(undefined));
var constructedWith = [];
var read = false;
var empty = Int8Array.from.call(function (n) { constructedWith.push(n); return new Int8Array(n); },
                                {length: 0, get 0() { read = true; return 1; }});
print(constructedWith.join(',') + ' ' + empty.length + ' ' + read);
show(() => Int8Array.from.call(function () { return new Int8Array(1); }, [1, 2]));
