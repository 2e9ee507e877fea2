// Method reads on string primitives at sites of two realms, the same source
// compiled in each: a string's methods are the running realm's, wherever the
// string was made.
const other = $262.createRealm().global;
other.String.prototype.tag = function () { return 'theirs:' + this; };
String.prototype.tag = function () { return 'ours:' + this; };
const src = '(function (s) { return s.tag() + "/" + s.toUpperCase(); })';
const ours = (0, eval)(src);
const theirs = other.eval(src);
const theirMade = other.Function('s', 'return s.tag();');
const reads = [];
for (let i = 0; i < 4; i++) {
  reads.push(ours('a' + i), theirs('b' + i), theirMade(other.String('c')), ours(other.eval('"d"')));
}
for (let i = 0; i < reads.length; i += 4) print(reads.slice(i, i + 4).join(' '));
// One realm's method replaced: the other's sites keep their own.
other.String.prototype.toUpperCase = function () { return 'THEIR UPPER'; };
print(ours('e'), theirs('f'));
delete String.prototype.tag;
try { ours('g'); } catch (e) { print(e instanceof TypeError, theirs('h')); }
