// expect: Return: "5,100|1,2|1,3|7,7|3,9|u,u|6|0,1,2|4,x|2"
// Parameters that closures capture live in the environment, the others in
// slots: fewer or more arguments than parameters, writes through the
// closure and through the parameter, a capture in the middle of the list,
// a generator, a constructor, recursion keeping each call's own binding,
// and a function declaration in the body that shadows no parameter.
function set_later(a, k, c) { k(function (v) { a = v; }); return a + "," + (c === undefined ? 100 : c); }
function middle(x, y, z) { var read = function () { return y; }; y = z; return x + "," + read(); }
function both(p) { var get = function () { return p; }; p = 7; return get() + "," + p; }
function* gen(a, b) { var f = function () { return a + b; }; yield a; yield f(); }
function Pt(x, y) { this.get = function () { return x + "," + y; }; }
function count(n, acc) { var keep = function () { return n; }; return n === 0 ? acc : count(n - 1, acc + keep()); }
function list(a, b, c) { var r = []; [a, b, c].forEach(function (v, i) { r.push(i); }); function seen() { return a; } return r.join(",") + (seen() === undefined ? "" : "!"); }
function undef(a, b) { return [function () { return a; }, function () { return b; }].map(function (f) { return f() === undefined ? "u" : "d"; }).join(","); }
function shadow(a, b) { var a; var g = function () { return a; }; return g() + "," + b; }
var parts = [];
parts.push(set_later(1, function (set) { set(5); }));
parts.push(set_later(1, function () {}, 2));
parts.push(middle(1, 2, 3));
parts.push(both(1));
var it = gen(3, 6);
parts.push(it.next().value + "," + it.next().value);
parts.push(undef());
parts.push(count(3, 0));
parts.push(list());
parts.push(shadow(4, "x", "extra"));
parts.push(new Pt(1, 2).get().length - 1);
return parts.join("|");
