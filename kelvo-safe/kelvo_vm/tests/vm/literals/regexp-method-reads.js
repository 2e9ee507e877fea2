// expect: Return: "true,true,true,true,mine:a2,mine:abc,true,true,true,true,true,true|true:2,true:4,own:4,false:0,true:2|,q,i,,q,i,tag:q,q,i,tag:q,q,i|"
// Method and property reads of RegExps through the lookup caches: literals
// and one RegExp read in loops while RegExp.prototype.test is replaced and
// put back, an instance gains an own test, a getter goes on the prototype,
// and lastIndex (which the record holds) is read and written between.
var out = [];
var test = RegExp.prototype.test, seen = [];
for (var i = 0; i < 6; i++) {
  if (i === 2) RegExp.prototype.test = function (s) { return 'mine:' + s; };
  if (i === 3) RegExp.prototype.test = test;
  seen.push(/^a/.test('a' + i), /b/g.test('abc'));
}
out.push(seen.join(','));
var r = /x/g, reads = [];
for (var i = 0; i < 5; i++) {
  if (i === 2) r.test = function () { return 'own'; };
  if (i === 3) delete r.test;
  reads.push(r.test('axbx') + ':' + r.lastIndex);
  r.lastIndex = i === 4 ? 0 : r.lastIndex;
}
out.push(reads.join(','));
var got = [];
for (var i = 0; i < 4; i++) {
  if (i === 2) Object.defineProperty(RegExp.prototype, 'tag', { get: function () { return 'tag:' + this.source; }, configurable: true });
  got.push(/q/.tag, /q/.source, /q/i.flags);
}
delete RegExp.prototype.tag;
out.push(got.join(','), /q/.tag);
return out.join('|');
