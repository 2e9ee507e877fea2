// expect: Return: "AB0,AB1,AB2,AB3,<c>,<d>,<e>,39,true,obj:h,I,J,2,vk,vl,,TypeError,N,str/7/str/arr/undefined/str/str,0x2331y83642x233,5,5,5,undefined2,undefined2,g,O,pq"
// Method reads on string primitives at one site, while %String.prototype%
// changes under them: a replaced, a deleted, a getter and a frozen method,
// many keys added (its values grow and move), and the same site meeting
// objects, arrays and numbers between strings; the last and a middle key
// deleted under sites reading others.
"use strict";
var out = [];
function up(s) { return s.toUpperCase(); }
function read(x) { return x.slice; }
function name(f) { return typeof f === "function" ? (f === String.prototype.slice ? "str" : f === Array.prototype.slice ? "arr" : "fn") : String(f); }
for (var i = 0; i < 4; i++) out.push(up("ab" + i));
var saved = String.prototype.toUpperCase;
String.prototype.toUpperCase = function () { return "<" + this + ">"; };
out.push(up("c"), up("d"));
for (var k = 0; k < 40; k++) String.prototype["extra" + k] = k;
out.push(up("e"), "f".extra39);
delete String.prototype.toUpperCase;
try { up("g"); } catch (e) { out.push(e instanceof TypeError); }
Object.prototype.toUpperCase = function () { return "obj:" + this; };
out.push(up("h"));
delete Object.prototype.toUpperCase;
var calls = 0;
Object.defineProperty(String.prototype, "toUpperCase", { get: function () { calls++; return saved; }, configurable: true });
out.push(up("i"), up("j"), calls);
Object.defineProperty(String.prototype, "toUpperCase", { value: function () { return "v" + this; }, writable: false, configurable: true });
out.push(up("k"));
for (var k = 0; k < 40; k++) delete String.prototype["extra" + k];
out.push(up("l"), "m".extra3);
try { String.prototype.toUpperCase = saved; } catch (e) { out.push(e.name); }
Object.defineProperty(String.prototype, "toUpperCase", { value: saved, writable: true });
out.push(up("n"));
var seen = [read("s"), read({ slice: 7 }), read("t"), read([1]), read(5), read("u"), read(new String("w"))];
out.push(seen.map(name).join("/"));
var trims = [];
for (var j = 0; j < 3; j++) trims.push(("  " + j + "  ").trim(), "xy".charAt(j % 2), "é€".charCodeAt(j % 2));
out.push(trims.join(""));
String.prototype.p1 = function () { return 1; };
String.prototype.p2 = function () { return 2; };
String.prototype.p3 = function () { return 3; };
function r3(s) { return typeof s.p3 === "function" ? s.p3() : String(s.p3); }
function r2(s) { return typeof s.p2 === "function" ? s.p2() : String(s.p2); }
for (var i = 0; i < 3; i++) out.push(r3("a") + r2("a"));
delete String.prototype.p3;
out.push(r3("b") + r2("b"));
delete String.prototype.p1;
out.push(r3("c") + r2("c"));
Object.defineProperty(String.prototype, "p2", { get: function () { return "g"; }, configurable: true });
out.push(r2("d"));
Object.freeze(String.prototype);
out.push(up("o"), "p".concat("q"));
return out.join(",");
