// An error keeps the realm it was made in: code of another realm throws
// errors with that realm's prototypes, whichever realm reads them.
const other = $262.createRealm().global;
const cases = [
  ['private brand', other.eval('(class { #m() {} static t(o) { o.#m(); } })').t, [{}]],
  ['class call', other.eval('(class {})'), []],
  ['unresolvable', other.eval('(function () { return missing; })'), []],
  ['heritage', other.eval('(function () { class A extends 1 {} })'), []],
  ['null base', other.eval('(function () { return null.x; })'), []],
  ['error constructor', other.TypeError, ['m']],
];
for (const [name, f, args] of cases) {
  let e;
  try { e = f(...args); } catch (thrown) { e = thrown; }
  const proto = Object.getPrototypeOf(e);
  const theirs = proto === other[e.name].prototype && proto !== globalThis[e.name].prototype;
  print(`${name}: ${e.name} ${theirs}`);
}
// This realm's error read from the other realm's code.
let own;
try { null.x; } catch (e) { own = e; }
const protoOf = other.eval('(e) => Object.getPrototypeOf(e)');
print(`own: ${protoOf(own) === TypeError.prototype} ${own instanceof TypeError}`);
