// expect: Return: "1 2 b a c "
// oracle: node
// for-in over a chain made by new: own names first (integer keys ascending),
// then the prototype's; a name on a nearer object hides the farther one;
// names added to the walked object during the walk are not produced (names
// added to a prototype ahead of the walk are produced here, which engines
// may differ on, so the C++ tests check that).
function P() {}
P.prototype.c = 1;
P.prototype.a = 1;
P.prototype[Symbol.iterator] = 1;
const o = new P();
o.b = 1;
o[2] = 1;
o[1] = 1;
o.a = 1;
let log = '';
for (const k in o) {
  if (k === '1') o.late = 1;
  log = log + k + ' ';
}
return log;
