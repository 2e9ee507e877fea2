// expect: Return: "a:length,name,prototype|b:length,name,prototype|arrow:length,name|*g:length,name,prototype|async:length,name|m:length,name|same:false,true,true,false,true|names:c,d,e,k,05,5,[tag],,named,arrowed,dflt,shorthand|toKey:2,keykey|loop:0,1,2,3,4;f0,f1,f2,f3,f4;false,true;0,10,20,30,40|proto:true,true,false,true,true,false,true,object,true|name:,false,renamed,true,length,prototype,name|length:7,2,true,9|delete:false,true,true,function|gen:0,1,2,:3|async:seen,x,1|eval:outer>inner,outer>outer"
// oracle: node
// Function objects made by closure creation: own keys and their order, the
// contextual names (converted or taken as they are), "prototype" made on
// demand and its identity, "name" and "length" read, redefined and deleted,
// closures made in a loop, in a generator and in an async function (with
// the collector running between them in the collecting mode), and closures
// whose captured names a direct eval changes under them.
var out = [];
// (Sloppy functions of some engines carry "arguments" and "caller" of their
// own, which the standard leaves out: the keys here skip them.)
function keys(f) {
  return Object.getOwnPropertyNames(f).filter(function (k) { return k !== "arguments" && k !== "caller"; }).join(",");
}
var a = function () {};
var b = function (x, y) { return x + y; };
var arrow = (p) => p;
var gen = function* () {};
var asyncFn = async function () {};
var withMethod = { m() { return 1; } };
out.push("a:" + keys(a), "b:" + keys(b), "arrow:" + keys(arrow), "*g:" + keys(gen), "async:" + keys(asyncFn),
         "m:" + keys(withMethod.m));
// Two closures of one expression: distinct objects with distinct prototypes,
// each prototype's constructor its own function.
function make() { return function () {}; }
var f1 = make(), f2 = make();
out.push("same:" + [f1 === f2, f1.prototype === f1.prototype, f1.prototype.constructor === f1,
                    f1.prototype === f2.prototype, Object.getPrototypeOf(f1) === Function.prototype].join(","));
// Contextual names: bindings, keys of every kind, defaults, and a named
// expression keeping its own name.
var tag = Symbol("tag");
var c = function () {};
let d = () => 0;
var e;
e = function () {};
var keyed = { k: function () {}, "05": function () {}, 5: () => 0, [tag]: function () {}, [Symbol()]: () => 0 };
var own = { o: function named() {} };
function withDefault(g = () => 0) { return g.name; }
var { shorthand = function () {} } = {};
var arrowed = (0, () => 0);
var arrowedName = arrowed.name;
arrowed = () => 0;
out.push("names:" + [c.name, d.name, e.name, keyed.k.name, keyed["05"].name, keyed[5].name, keyed[tag].name,
                     keyed[Object.getOwnPropertySymbols(keyed)[1]].name, own.o.name, arrowed.name + arrowedName,
                     withDefault() === "g" ? "dflt" : withDefault(), shorthand.name].join(","));
// A computed key converts once, before the function is named by it (and
// the property defined).
var conversions = 0;
var key = { toString: function () { conversions++; return "key"; } };
var computed = { [key]: function () {} }, computedArrow = { [key]: () => 0 };
out.push("toKey:" + conversions + "," + computed.key.name + computedArrow.key.name);
// Closures made in a loop: each its own object, environment and name.
var made = [], names = [], bodies = [];
for (var i = 0; i < 5; i++) {
  let j = i;
  var fi = function () { return j * 10; };
  made.push(fi);
  var named = { ["f" + i]: function () { return j; } };
  names.push(named["f" + i].name);
  bodies.push(made[i]());
}
out.push("loop:" + made.map(function (f) { return f.prototype === made[0].prototype ? 0 : made.indexOf(f); }).join(",") +
         ";" + names.join(",") + ";" + [made[0] === made[1], made[0].prototype.constructor === made[0]].join(",") +
         ";" + bodies.join(","));
// "prototype": read, replaced, redefined, and never made before a read.
var p = function () {};
var firstRead = p.prototype;
var proto = [p.hasOwnProperty("prototype"), Object.getOwnPropertyDescriptor(p, "prototype").writable,
             Object.getOwnPropertyDescriptor(p, "prototype").enumerable, firstRead === p.prototype];
var replacement = { x: 1 };
p.prototype = replacement;
proto.push(p.prototype === replacement, new p() instanceof p === true && Object.getPrototypeOf(new p()) !== replacement);
var q = function () {};
Object.defineProperty(q, "prototype", { value: 5 });
proto.push(q.prototype === 5, typeof new q(), "prototype" in function () {});
out.push("proto:" + proto.join(","));
// "name": deleted (the inherited empty name shows), redefined, and the
// order of own keys after the redefinition.
var r = function () {};
delete r.name;
var nameRow = [r.name, r.hasOwnProperty("name")];
Object.defineProperty(r, "name", { value: "renamed", configurable: true });
nameRow.push(r.name, r.hasOwnProperty("name"), keys(r));
out.push("name:" + nameRow.join(","));
// "length": redefined, read before and after, writable false throughout.
var s = function (x, y) {};
Object.defineProperty(s, "length", { value: 7 });
var t = function (x, y) {};
var tl = t.length;
t.length = 9;
var u = function (a, b, c, d, e, f, g, h, i) {};
out.push("length:" + [s.length, tl, t.length === 2, u.length].join(","));
// Deleting what cannot be deleted and what can.
var v = function () {};
out.push("delete:" + [delete v.prototype, delete v.length, delete v.name, typeof v].join(","));
// Closures made while a generator is suspended keep its bindings.
function* counter() {
  var fs = [];
  for (let n = 0; n < 3; n++) { fs.push(function () { return n; }); yield n; }
  return fs.map(function (f) { return f(); }).join("") === "012" ? ":3" : ":no";
}
var steps = [];
for (var step of (function () { var it = counter(), r2, all = []; while (!(r2 = it.next()).done) all.push(r2.value); all.push(r2.value); return all; })()) steps.push(step);
out.push("gen:" + steps.join(","));
// An async function's closures made before and after its first await.
var seen = [];
async function later(x) {
  var before = function () { return x; };
  seen.push(before());
  await null;
  var after = () => before() + 1;
  seen.push(after());
}
later("x");
out.push("async:seen," + seen.join(",") + "," + seen.length);
// A closure made before a direct eval declares a var that shadows the
// binding it captured reads the new var (`with`, which could do the same,
// is refused by the compiler).
var shadowed = "outer";
function shadow(src) {
  var read = function () { return shadowed; };
  var before = read();
  eval(src);
  return before + ">" + read();
}
out.push("eval:" + shadow("var shadowed = 'inner'") + "," + shadow(""));
return out.join("|");
