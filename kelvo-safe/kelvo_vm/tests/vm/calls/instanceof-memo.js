// expect: Return: "1200 600 0 | true false false | false true | true true | false true true | true false | true false | TypeError TypeError | true false"
// instanceof through the constructors' memos: constructors tested far more
// often than they construct (their memos outlive no collection), primitives
// on the left, a constructor's "prototype" replaced, an own or inherited
// Symbol.hasInstance appearing after the memo was made, a memo shared with
// construction, bound functions, classes, and targets that must throw.
function Cell(a, d) { this.car = a; this.cdr = d; }
function Sym(n) { this.name = n; }
function Env(o) { this.outer = o; }
var syms = [new Sym("a"), new Sym("b")];
var items = [];
for (var i = 0; i < 30; i++) items.push(i % 3 === 0 ? syms[i % 2] : i % 3 === 1 ? new Cell(i, null) : i);
var counts = [0, 0, 0];
for (var r = 0; r < 60; r++) {
  var junk = [];
  for (var j = 0; j < 20; j++) junk.push({ j: j, r: r });
  for (var k = 0; k < items.length; k++) {
    var x = items[k];
    if (x instanceof Sym) counts[0] += 2;
    else if (x instanceof Cell) counts[1] += 1;
    else if (x instanceof Env) counts[2] += 1;
  }
}
var out = [counts.join(" ")];
var c = new Cell(1, null);
out.push([c instanceof Cell, 5 instanceof Cell, "s" instanceof Sym].join(" "));
// The prototype replaced: old instances no longer match, new ones do.
var oldCell = c;
for (var r = 0; r < 5; r++) oldCell instanceof Cell;
Cell.prototype = { replaced: true };
var newCell = new Cell(2, null);
out.push([oldCell instanceof Cell, newCell instanceof Cell].join(" "));
// An own Symbol.hasInstance defined after the memo answers from then on.
var e = new Env(null);
for (var r = 0; r < 5; r++) e instanceof Env;
Object.defineProperty(Env, Symbol.hasInstance, { value: function (v) { return v === 7; } });
out.push([7 instanceof Env, e instanceof Env ? "x" : true].join(" "));
// An inherited Symbol.hasInstance through a changed function prototype.
function Tagged() {}
var t = new Tagged();
for (var r = 0; r < 5; r++) t instanceof Tagged;
var before = t instanceof Tagged;
Object.setPrototypeOf(Tagged, { [Symbol.hasInstance]: function (v) { return v === 1; } });
out.push([({}) instanceof Tagged, 1 instanceof Tagged, before].join(" "));
// Tested first, constructed after: construction still makes instances of
// the current prototype.
function Late() {}
var probe = Object.create(Late.prototype);
for (var r = 0; r < 5; r++) probe instanceof Late;
var made = new Late();
out.push([made instanceof Late, Object.getPrototypeOf(made) === Late.prototype ? ({}) instanceof Late : "wrong"].join(" "));
// Bound functions and classes.
class K { constructor() { this.k = 1; } }
var BK = K.bind(null);
var kk = new K();
out.push([kk instanceof BK, ({}) instanceof K].join(" "));
// Targets that throw.
var errs = [];
try { c instanceof 5; } catch (err) { errs.push(err.constructor.name); }
try { c instanceof {}; } catch (err) { errs.push(err.constructor.name); }
out.push(errs.join(" "));
// A proxy on the left walks its getPrototypeOf trap.
function Pt() {}
var viaTrap = new Proxy({}, { getPrototypeOf: function () { return Pt.prototype; } });
out.push([viaTrap instanceof Pt, new Proxy({}, {}) instanceof Pt].join(" "));
return out.join(" | ");
