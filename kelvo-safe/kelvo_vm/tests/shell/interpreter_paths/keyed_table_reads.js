// Computed-key reads of small tables by keys they may lack (a character
// looked up in a pattern's table): present and absent keys, then each way
// the answer may change between reads of the same key and table shape: a
// key added to Object.prototype (plain and as a getter), deleted again, a
// table whose prototype changes, a null-prototype table, an own value that
// changes and a key deleted from the table itself.
function alphabet(p) {
  var m = {};
  for (var i = 0; i < p.length; i++) m[p.charAt(i)] = (m[p.charAt(i)] || 0) | 1 << (p.length - i - 1);
  return m;
}
function scan(table, text) {
  var bits = 0, out = [];
  for (var j = 0; j < text.length; j++) { var c = table[text[j]]; bits = (bits << 1 | 1) & c; out.push(c === undefined ? '-' : c); }
  return out.join('') + '/' + bits;
}
var text = 'kalo mizu vine xqz';
var tables = ['kalo', 'mizu', 'vine', 'kalo'].map(alphabet);
var rows = [];
for (var r = 0; r < 3; r++) rows.push(tables.map(function (t) { return scan(t, text); }).join(' '));
print('plain ' + rows.join(' | '));
Object.prototype.x = 'P';
print('proto added ' + scan(tables[0], text) + ' ' + scan(tables[1], text));
Object.defineProperty(Object.prototype, 'q', { get: function () { return 'G' + (this === tables[0]); }, configurable: true });
print('getter ' + scan(tables[0], text));
delete Object.prototype.x;
delete Object.prototype.q;
print('deleted ' + scan(tables[0], text) + ' ' + scan(tables[2], text));
var parent = { z: 'Z', v: 'V' };
Object.setPrototypeOf(tables[1], parent);
print('new prototype ' + scan(tables[1], text));
parent.x = 'X';
print('parent grew ' + scan(tables[1], text));
var bare = Object.create(null);
bare.k = 1; bare.a = 2;
print('null prototype ' + scan(bare, text) + ' ' + scan(bare, text));
tables[3].k = 9;
delete tables[3].a;
print('own changed ' + scan(tables[3], text) + ' ' + scan(tables[0], text));
// Many tables of one shape and many keys, so that collections move them.
var many = 0;
for (var n = 0; n < 2000; n++) { var t = alphabet('ab' + String.fromCharCode(99 + n % 20)); many += scan(t, 'abcdefghijklmnopqrstuvwxyz').length; }
print('many ' + many);
// Keys of every kind beside each other in one table: short and long
// strings, symbols, index-like and numeric strings; each found under its
// own key alone.
var s1 = Symbol('s'), s2 = Symbol('s');
var mixed = { a: 1, 'a long property name past the inline form': 2, '7': 3, '1.5': 4, '': 5 };
mixed[s1] = 6;
var keys = ['a', 'a long property name past the inline form', 'a long property name past the inline forms', '7', 7, '1.5', 1.5, '', s1, s2, 'b', '-0', -0];
print('mixed ' + keys.map(function (k) { var v = mixed[k]; return v === undefined ? '-' : v; }).join(''));
