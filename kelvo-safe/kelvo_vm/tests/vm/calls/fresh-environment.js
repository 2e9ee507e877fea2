// expect: Return: "3,4|2|1,2|9|6|object|s|8|1,1|3"
// Callees whose code binds names closures capture, entered through each
// call form: a plain call, a method call (its this), a construct, a getter,
// a builtin's callback, a sloppy callee's global this, a strict one's
// primitive this, recursion (each call its own bindings), a throw out of
// the frame, and a call with fewer arguments than parameters.
function pair(a) { var b = a + 1; var f = function () { return a + "," + b; }; return f(); }
var o = { k: 2, m: function () { var self = this; var g = function () { return self.k; }; return g(); } };
function P(x, y) { var get = function () { return x + "," + y; }; this.s = get(); }
var acc = { get v() { var t = 9; return (function () { return t; })(); } };
function sum(list) { var total = 0; list.forEach(function (n) { var keep = n; var f = function () { total += keep; }; f(); }); return total; }
function sloppy() { var me = this; return (function () { return typeof me; })(); }
function strict(x) { "use strict"; var me = this; return (function () { return typeof me === "string" ? me : "?"; })(); }
function down(n) { var mine = n; var f = function () { return mine; }; return n === 0 ? 0 : f() + down(n - 1) - n + 2; }
function boom(x) { var c = x; var f = function () { throw new Error("e" + c); }; f(); }
function miss(a, b) { var seen = b; var f = function () { return seen === undefined; }; return f() ? 3 : 0; }
var parts = [];
parts.push(pair(3));
parts.push(o.m());
parts.push(new P(1, 2).s);
parts.push(acc.v);
parts.push(sum([1, 2, 3]));
parts.push(sloppy());
parts.push(strict.call("s"));
parts.push(down(4));
var caught = [];
for (var i = 0; i < 2; i++) { try { boom(1); } catch (e) { caught.push(e.message.length - 1); } }
parts.push(caught.join(","));
parts.push(miss(1));
return parts.join("|");
