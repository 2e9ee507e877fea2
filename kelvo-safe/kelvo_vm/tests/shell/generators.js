// Generators stepped by for-of, spread and destructuring, under a collection
// at every safepoint: nested loops over generators, yield* through them, and
// throws in both directions.
var g = (function* () { yield 1; yield 2; })();
for (var v of g) print(v);

function* range(n) { for (var i = 0; i < n; i++) yield i; return 'not a value'; }
function* pairs(n) {
  for (var a of range(n)) for (var b of range(a)) yield a + ':' + b;
}
var all = [...pairs(4)], text = '';
for (var i = 0; i < all.length; i++) text += all[i] + ' ';
print(text);

function* delegating() { var r = yield* range(3); yield 'after ' + r; }
var [first, ...rest] = delegating();
print(first + ' / ' + rest.length + ' more, the last ' + rest[rest.length - 1]);

function* guarded() {
  try { yield 'a'; yield 'b'; } finally { print('finally runs at the end'); }
}
for (var v of guarded()) print(v);

function* failing() { yield 'x'; throw new RangeError('from the generator'); }
try { for (var v of failing()) print(v); } catch (e) { print('caught ' + e.message); }

var sum = 0;
for (var v of range(2000)) sum += v;
print(sum);
