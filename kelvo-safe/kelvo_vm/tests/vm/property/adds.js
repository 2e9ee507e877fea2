// expect: Return: "2360 0:2 9:4 27:6 54:8 90:10 252:16 324:18 1080:38 1224:41 1710:50 15 6,22,4,9 10,undefined,0"
// Adds to fresh objects through the write sites' caches: many shapes whose
// add memos share sets, values arrays growing past two, four, eight and
// sixteen keys, a site that reads its key before writing it, and adds that
// must not take a memo (a setter or a read-only key appearing on the
// prototype, a non-extensible object).
var out = [];
function fill(o, n) { for (var k = 0; k < n; k++) o["k" + k] = k * 3; return o; }
function sum(o) { var s = 0; for (var key in o) s += o[key]; return s; }
var total = 0;
for (var r = 0; r < 40; r++) {
  var a = {}; a.x = r; a.y = r + 1; a.z = r + 2;
  var b = {}; b.z = r; b.y = 1; b.x = 2;
  var c = {}; c.p = 1; c.q = 2; c.x = 3; c.y = 4; c.z = 5;
  total += a.x + a.y + a.z + b.x * b.y - b.z + c.p + c.q + c.x + c.y + c.z;
}
out.push(total);
var sizes = [1, 2, 3, 4, 5, 8, 9, 16, 17, 20];
for (var i = 0; i < sizes.length; i++) {
  var t = 0;
  for (var r = 0; r < 3; r++) t += sum(fill({}, sizes[i]));
  out.push(t + ":" + Object.keys(fill({}, sizes[i])).join("").length);
}
function readThenWrite(o) { if (o.v === undefined) o.v = 1; else o.v = o.v + 1; return o.v; }
var rw = 0;
for (var r = 0; r < 5; r++) { var o = {}; rw += readThenWrite(o) + readThenWrite(o); }
out.push(rw);
function P() {}
function mk() { var o = new P(); o.m = 1; o.n = 2; return o.m + o.n; }
var before = mk() + mk();
var seen = 0;
Object.defineProperty(P.prototype, "n", { set: function (v) { seen += v; }, get: function () { return 10; }, configurable: true });
var after = mk() + mk();
delete P.prototype.n;
Object.defineProperty(P.prototype, "m", { value: 7, writable: false, configurable: true });
var ro = mk();
out.push(before + "," + after + "," + seen + "," + ro);
function addTo(o) { o.late = 5; return o.late; }
var plain = addTo({}) + addTo({});
var sealed = Object.preventExtensions({});
out.push(plain + "," + addTo(sealed) + "," + Object.keys(sealed).length);
return out.join(" ");
