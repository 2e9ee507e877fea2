// expect: Return: "0:2:undefined,1:4:undefined,2:6:undefined,3:8:undefined,4:10:undefined,5:12:undefined,6:14:undefined,7:16:undefined,8:18:undefined,9:20:undefined,10:22:undefined,11:24:undefined|3,1,3,5,7,9|1/3/2/number/undefined|p///string/undefined|///undefined/undefined|15,6,10|16,7,10|2,6|4,12|undefinedundefinedundefinedundefined;1,11,21,31;true true Made 1 length+name+prototype;true false Made 1 length+name+prototype;true true Made 1 length+name+prototype;true true renamed 9 length+name+prototype;true,replaced,false,true|4/4|13/13|1,3,6|1234|function0|0,3,6,9,12"
// oracle: node
// A call's bindings copied from the entry image its code keeps, and closures
// given the call entry of the earlier closures of their expression: names
// too long to be held in place (heap strings, which a collection moves
// while the image keeps their keys), captured parameters read from their
// slots between the pushes of slot vars, a direct eval declaring a var that
// shadows a captured binding after the closure was made, closures of one
// expression called plainly and as constructors, their "prototype",
// "name" and "length" changed one closure at a time, in a loop, a generator
// and an async function, with garbage made between calls so that the
// collecting mode moves strings under the images.
var out = [];
var junk = [];
function churn(n) {
  for (var j = 0; j < n; j++) junk.push("garbage-" + j + "-" + n);
  if (junk.length > 200) junk = [];
}
// Heap-string names: each call's bindings must hold their own names after
// collections moved the strings of earlier ones.
function longNames(firstParameterName, secondParameterName) {
  var accumulatedValue = firstParameterName, unusedSlotVariable, anotherCapturedName = secondParameterName * 2;
  var reader = function () { return accumulatedValue + ":" + anotherCapturedName + ":" + typeof unusedSlotVariable; };
  churn(7);
  return reader();
}
var longs = [];
for (var i = 0; i < 12; i++) longs.push(longNames(i, i + 1));
out.push(longs.join(","));
// Code compiled after strings that then die: the first collection moves
// its names' strings down, after the image was written from them.
var early = [];
for (var e = 0; e < 50; e++) early.push("early-string-" + e);
var compiled = new Function("a", "var longBindingName = a, otherLongName = a + 1;" +
                            "var r = function () { return longBindingName + otherLongName; }; return r();");
var moved = [compiled(1)];
early = null;
for (var c = 0; c < 5; c++) { churn(30); moved.push(compiled(c)); }
out.push(moved.join(","));
// Captured parameters beside slot vars, in every order.
function mixed(a, b, c) {
  var x, y = b, z;
  var f = function () { return [a, c, y, typeof x, typeof z].join("/"); };
  x = a;
  return f();
}
out.push(mixed(1, 2, 3), mixed("p", undefined, null), mixed());
// An eval in the closure declares a var of the captured name: the closure's
// own var shadows the call's binding from then on, the call's is unchanged.
function shadowed(head) {
  var k = 10;
  var loop = function (src) { eval(src); return head + k; };
  var before = loop("");
  var after = loop("var k = 1");
  return before + "," + after + "," + k;
}
out.push(shadowed(5), shadowed(6));
// An eval in the call itself replaces a captured binding's value after the
// closure was made.
function evalInCall(v) {
  var captured = v;
  var read = function () { return captured; };
  var first = read();
  eval("var captured = captured * 3");
  return first + "," + read();
}
out.push(evalInCall(2), evalInCall(4));
// Closures of one expression: called plainly, then as constructors; each
// gets a "prototype" of its own, which one may replace alone (its delete is
// refused: the property is not configurable). Node's sloppy functions also
// carry "arguments" and "caller", left out of the key lists.
function maker(n) {
  var base = n;
  return function Made(m) { this.v = base + (m || 0); return undefined; };
}
var ms = [];
for (var q = 0; q < 4; q++) ms.push(maker(q * 10));
var plain = ms.map(function (f) { return typeof f(); }).join("");
var made = ms.map(function (f) { return new f(1).v; }).join(",");
ms[1].prototype = { tag: "replaced" };
delete ms[2].prototype;
Object.defineProperty(ms[3], "name", { value: "renamed" });
Object.defineProperty(ms[3], "length", { value: 9 });
var shapes = ms.map(function (f) {
  return [f.hasOwnProperty("prototype"), f.prototype && f.prototype.constructor === f, f.name, f.length,
          Object.getOwnPropertyNames(f).filter(function (k) { return k !== "arguments" && k !== "caller"; }).join("+")].join(" ");
});
var protos = [new ms[0]().constructor === ms[0], new ms[1]().tag, Object.getPrototypeOf(new ms[2]()) === Object.prototype,
              ms[0].prototype !== maker(0).prototype];
out.push(plain + ";" + made + ";" + shapes.join(";") + ";" + protos.join(","));
// Arrows of one expression over a fresh environment each, and over a shared one.
function arrows(n) {
  var total = n;
  var add = (d) => (total += d);
  add(1);
  return [add(2), (() => total)()].join("/");
}
var shared = 0, sharers = [];
for (var r = 0; r < 3; r++) sharers.push((d) => (shared += d));
out.push(arrows(1), arrows(10), sharers.map(function (s, i) { return s(i + 1); }).join(","));
// Closures made in a loop, in a generator and in an async function.
function* gen(limit) {
  var count = 0, step = function () { return ++count; };
  while (count < limit) { churn(3); yield step(); }
}
out.push(Array.from(gen(4)).join(""));
var asyncSeen = [];
async function later(x) {
  var held = x, get = function () { return held; };
  await null;
  churn(5);
  held = held + 1;
  return get();
}
var pending = later(41);
pending.then(function (v) { asyncSeen.push(v); });
out.push(typeof pending.then + asyncSeen.length);
var loops = [];
for (var w = 0; w < 5; w++) {
  loops.push((function (captureMe) { var twice = captureMe * 2; return function () { return twice + captureMe; }; })(w));
  churn(4);
}
out.push(loops.map(function (f) { return f(); }).join(","));
return out.join("|");
