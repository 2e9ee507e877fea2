// The callback tests and their messages, after the receiver is validated.
function message(f) {
  try { f(); return 'no error'; } catch (e) { return e.name + ': ' + e.message; }
}
var t = new Int8Array(1);
var cases = [
  ['every', function () { t.every(1); }],
  ['forEach', function () { t.forEach({}); }],
  ['filter', function () { t.filter(null); }],
  ['map', function () { t.map(undefined); }],
  ['reduce', function () { t.reduce('f'); }],
  ['reduceRight', function () { t.reduceRight(1, 0); }],
  ['find', function () { t.find(1); }],
  ['findIndex', function () { new Int8Array(0).findIndex(1); }],
  ['findLast', function () { t.findLast(1); }],
  ['findLastIndex', function () { t.findLastIndex(1); }],
  ['some', function () { t.some(1); }],
  ['proxy', function () { t.every(new Proxy(function () { return true; }, {})); }],
  ['proxy of an object', function () { t.every(new Proxy({}, {})); }],
  ['empty every', function () { new Int8Array(0).every(1); }],
  ['empty reduce', function () { new Int8Array(0).reduce(function () {}); }],
  ['empty reduceRight', function () { new Int8Array(0).reduceRight(function () {}); }],
  ['not typed', function () { Int8Array.prototype.every.call([1], function () {}); }],
];
for (var c of cases) print(c[0] + ' -> ' + message(c[1]));
// A detached receiver wins over a bad callback.
var d = new Int8Array(2);
$262.detachArrayBuffer(d.buffer);
for (var m of ['every', 'forEach', 'filter', 'map', 'reduce', 'some', 'find', 'findLastIndex', 'lastIndexOf']) {
  print('detached ' + m + ' -> ' + message(function () { d[m](1); }));
}
print(new Int8Array(0).every(function () { throw 1; }) + ' ' + new Int8Array(0).some(function () { throw 1; }));
print(new Int8Array(0).reduce(function () { throw 1; }, 'init') + ' ' + new Int8Array(0).reduce(function () {}, undefined));
print(new Int8Array(0).findLast(function () { return true; }) + ' ' + new Int8Array(0).findLastIndex(function () { return true; }));
