// Method calls entered as plain frames, apply run inline and arguments
// objects made from their values, in loops that collect between calls:
// this values of sloppy and strict callees (objects, primitives), methods
// swapped for getters, bound functions, proxies and class methods, apply's
// lists, and arguments objects of every kind of parameter list.
"use strict";
var sloppy = Function("return this;");
function strict() { return this; }
String.prototype.kind = Function("return typeof this + ':' + this.length;");
Number.prototype.kind = function () { return typeof this + ':' + this; };
var o = { v: 1, get g() { return sloppy; } };
o.m = sloppy;
o.s = strict;
o.b = strict.bind(5);
o.p = new Proxy(strict, {});
var log = [];
for (var i = 0; i < 30; i++) {
  if (i === 10) o.m = strict;
  if (i === 20) Object.defineProperty(o, "m", { get: function () { return sloppy; } });
  var t = o.m();
  log.push((t === o) + "," + (o.s() === o) + "," + o.b() + "," + (o.p() === o) + "," + (o.g() === o) +
           "," + "ab".kind() + "," + (i).kind());
}
print("methods " + log.slice(8, 12).join(" ") + " " + log[25]);

var names = ["m", "s", "g"], keyed = "";
for (i = 0; i < 30; i++) {
  var key = names[i % 3];
  keyed += o[key]() === o ? "t" : "f";
}
print("keyed " + keyed + " " + "ab"[names[0] === "m" ? "kind" : ""]());

class Base { constructor(n) { this.n = n; } get twice() { return this.n * 2; } add(k) { return this.n + k; } }
class Derived extends Base { constructor(n) { super(n + 1); } add(k) { return super.add(k) * 10; } }
var sum = 0;
for (i = 0; i < 40; i++) { var d = new Derived(i); sum += d.add(1) + d.twice + new Base(i).add(2); }
print("classes " + sum);

var gens = { *g(n) { for (var j = 0; j < n; j++) yield this === gens ? j : -1; } };
var total = 0;
for (i = 0; i < 20; i++) for (var x of gens.g(3)) total += x;
print("generators " + total);

var asyncs = { async f(k) { await null; return this === asyncs ? k : -1; } };
var pending = 0;
for (i = 0; i < 10; i++) asyncs.f(i).then(function (k) { pending += k; if (k === 9) print("async " + pending); });

function sum3(a, b, c) { return a + b + c; }
function count() { return arguments.length; }
var lists = [[1, 2, 3], [1, , 3], [4], [], { length: 2, 0: 1, 1: 1 }];
var seen = [];
for (i = 0; i < 25; i++) {
  var l = lists[i % lists.length];
  seen.push(sum3.apply(null, l) + "/" + count.apply(o, l) + "/" + strict.apply(i % 3 ? o : 7) );
}
print("apply " + seen.slice(0, 6).join(" "));
try { sum3.apply(null, 3); } catch (e) { print("apply refused " + e.constructor.name); }

function mapped(a, b) { a = 5; return arguments[0] + ":" + arguments.length + ":" + b; }
function defaults(a, b = 2) { return arguments.length + ":" + b; }
function rest(a, ...r) { return arguments.length + ":" + r.length; }
var callee = Function("try { return arguments.callee === undefined; } catch (e) { return e.constructor.name; }");
var shown = [];
for (i = 0; i < 30; i++) {
  var args = [];
  for (var k = 0; k < i % 5; k++) args.push(k);
  shown.push(mapped.apply(null, args) + " " + defaults.apply(null, args) + " " + rest.apply(null, args) +
             " " + callee() + " " + Object.keys(count.apply.call(function () { return arguments; }, null, args)));
}
print("arguments " + shown.slice(0, 5).join(" | "));

function thrower(n) { if (n % 2) throw new Error("odd " + n); return n; }
var caught = 0, sums = 0;
for (i = 0; i < 20; i++) {
  try { sums += o.s.call(thrower, i) === thrower ? thrower(i) : 0; sums += thrower.apply(null, [i]); }
  catch (e) { caught += e.message.length; }
}
print("throws " + sums + " " + caught);
