// slice of a range whose own elements are all present, from arrays with holes
// outside it: the block copy reads the range alone. A hole inside the range
// reads through the prototype chain, and a range at an edge of a hole stays
// exact; then an index property on Array.prototype and Object.prototype, a
// getter among the elements, and a range past the length.
var out = (typeof print === 'function') ? print : function (s) { console.log(s); };
function dump(a) {
  var s = '[';
  for (var i = 0; i < a.length; i++) s += (i ? ',' : '') + (i in a ? String(a[i]) : '<hole>');
  return s + ']';
}
function holed(n, holes) {
  var a = [];
  for (var i = 0; i < n; i++) a.push(i);
  for (var j = 0; j < holes.length; j++) delete a[holes[j]];
  return a;
}
var a = holed(40, [3, 20, 39]);
out('dense middle ' + dump(a.slice(4, 20)));
out('up to a hole ' + dump(a.slice(10, 21)));
out('from a hole ' + dump(a.slice(20, 25)));
out('whole ' + dump(a.slice()));
out('negative ' + dump(a.slice(-5, -1)));
out('past the length ' + dump(a.slice(30, 100)));
var b = [];
b[5] = 'five';
out('sparse start ' + dump(b.slice(0, 6)) + ' ' + b.slice(0, 6).length);
Array.prototype[3] = 'proto3';
Object.prototype[20] = 'object20';
out('hole reads the prototypes ' + dump(a.slice(2, 5)) + ' ' + dump(a.slice(19, 22)));
out('dense range beside them ' + dump(a.slice(4, 8)));
delete Array.prototype[3];
delete Object.prototype[20];
out('prototypes cleared ' + dump(a.slice(2, 5)));
var c = holed(10, []);
Object.defineProperty(c, 4, { get: function () { return 'got4'; }, enumerable: true, configurable: true });
out('getter in range ' + dump(c.slice(3, 6)) + ' outside ' + dump(c.slice(6, 9)));
var chunks = [], d = holed(300, [299]);
for (var k = 0; k < 290; k += 64) chunks.push(d.slice(k, k + 64).length + ':' + d.slice(k, k + 64)[0]);
out('chunks ' + chunks.join(' '));
