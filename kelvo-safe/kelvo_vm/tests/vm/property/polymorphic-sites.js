// expect: Return: "1:16/9 | 2:40/18 | 4:112/36 | 5:160/45 | 9:432/81 | NaN 51,51,51 NaN 6,6 | 9 21 24 | 40 | 3,101,3"
// One read, write, compound-write and method-call site meeting 1, 2, 4, 5
// and 9 shapes, then shapes changing under the warm sites: a deleted key,
// a data property turned accessor, a prototype replaced and set, a getter
// appearing on the prototype, frozen objects written.
function make(n, i) {
  var o = {};
  for (var k = 0; k < n; k++) o["p" + ((i + k) % 9)] = k;
  o.x = i;
  o.m = 1;
  return o;
}
function Base() {}
Base.prototype.who = function () { return this.x; };
function run(objs, rounds) {
  var s = 0;
  for (var r = 0; r < rounds; r++) {
    for (var i = 0; i < objs.length; i++) {
      var o = objs[i];
      s += o.x;
      o.x += 1;
      o.m = o.m + 1;
      o.m++;
      s += o.who();
    }
  }
  return s;
}
var out = [];
var widths = [1, 2, 4, 5, 9];
for (var w = 0; w < widths.length; w++) {
  var objs = [];
  for (var i = 0; i < widths[w]; i++) {
    var o = Object.create(Base.prototype);
    var src = make(i, i);
    for (var k in src) o[k] = src[k];
    objs.push(o);
  }
  var s = run(objs, 4);
  var m = 0;
  for (var i = 0; i < objs.length; i++) m += objs[i].m;
  out.push(widths[w] + ":" + s + "/" + m);
}
// Shapes changing under the warm sites.
var objs = [];
for (var i = 0; i < 5; i++) {
  var o = Object.create(Base.prototype);
  o.x = i; o.m = 0;
  if (i > 2) o.extra = i;
  objs.push(o);
}
run(objs, 3);
delete objs[0].x;
var log = [];
Object.defineProperty(objs[1], "x", { get: function () { return 50; }, set: function (v) { log.push(v); }, configurable: true });
function Other() {}
Other.prototype.who = function () { return -1000; };
Object.setPrototypeOf(objs[2], Other.prototype);
Object.freeze(objs[3]);
var r1 = run(objs, 3);
out.push(r1 + " " + log.join(",") + " " + String(objs[0].x) + " " + objs[3].x + "," + objs[3].m);
// A getter on the prototype appearing for a key the objects lack, and the
// prototype's method replaced.
function Q() { this.a = 1; }
var qs = [new Q(), new Q(), new Q()];
qs[1].b = 2;
qs[2].c = 3;
function readY(list) { var s = 0; for (var i = 0; i < list.length; i++) { var y = list[i].y; s += y === undefined ? 1 : y; } return s; }
var before = 0;
for (var r = 0; r < 3; r++) before += readY(qs);
Object.defineProperty(Q.prototype, "y", { get: function () { return this.a * 7; }, configurable: true });
var after = readY(qs);
Q.prototype = { y: 3 };
var fresh = new Q();
out.push(before + " " + after + " " + readY(qs.concat([fresh])));
Base.prototype.who = function () { return 2; };
var objs2 = [Object.create(Base.prototype), Object.create(Base.prototype)];
objs2[0].x = 1; objs2[0].m = 0; objs2[1].x = 2; objs2[1].m = 0; objs2[1].z = 0;
out.push(run(objs2, 4));
// Frozen and sealed objects at a warm write site.
function setAll(list, v) { for (var i = 0; i < list.length; i++) { list[i].x = v; list[i].x += 1; } }
var ws = [{ x: 0 }, { x: 0, y: 1 }, { x: 0, y: 1, z: 2 }];
for (var r = 0; r < 3; r++) setAll(ws, r);
Object.freeze(ws[0]);
Object.seal(ws[1]);
Object.defineProperty(ws[2], "x", { writable: false });
setAll(ws, 100);
out.push(ws[0].x + "," + ws[1].x + "," + ws[2].x);
return out.join(" | ");
