// The remembered answers of two guards: that no index property sits on
// Array.prototype's chain (push, holes read through the chain) and that a
// RegExp's "exec" is the built-in one (replace, split, match, test, search).
// Each case warms the guard, changes what it depends on, runs the same code
// again, then undoes the change and runs it once more.
var out = typeof print === "function" ? print : function (s) { console.log(s); };
var log = [];
function pushes() {
  var r = [];
  for (var i = 0; i < 3; i++) {
    var a = [1, 2, 3];
    a.push(4, 5);
    r.push(a.length + ":" + a.join("/") + ":" + Object.keys(a).join(""));
  }
  var h = [, 1, , 3];
  return r[2] + " holes " + h.join("-") + " " + h.indexOf(undefined) + " " + h.includes(undefined);
}
function show(label, change, undo) {
  pushes();
  pushes();
  log = [];
  if (change) change();
  var during;
  try { during = pushes(); } catch (e) { during = e.constructor.name; }
  if (undo) undo();
  out(label + ": " + during + " [" + log.join(",") + "] after: " + pushes());
}

show("plain");
show("setter at 3 on Array.prototype",
  function () { Object.defineProperty(Array.prototype, "3", { configurable: true, set: function (v) { log.push("set3=" + v); } }); },
  function () { delete Array.prototype[3]; });
show("value at 0 on Array.prototype",
  function () { Array.prototype[0] = "P"; },
  function () { Array.prototype.length = 0; });
show("read-only 4 on Array.prototype",
  function () { Object.defineProperty(Array.prototype, "4", { configurable: true, value: "R" }); },
  function () { delete Array.prototype[4]; });
show("setter at 4 on Object.prototype",
  function () { Object.defineProperty(Object.prototype, "4", { configurable: true, set: function (v) { log.push("oset4=" + v); }, get: function () { return "G"; } }); },
  function () { delete Object.prototype[4]; });
show("value at 2 on Object.prototype",
  function () { Object.prototype[2] = "O"; },
  function () { delete Object.prototype[2]; });
var saved = Object.getPrototypeOf(Array.prototype);
// The proxy's traps write here: a push onto an array would reach them again.
var trapped = "";
show("parent spliced in with a setter",
  function () {
    var mid = Object.create(Object.prototype, { 3: { configurable: true, set: function (v) { log.push("mid3=" + v); } } });
    Object.setPrototypeOf(Array.prototype, mid);
  },
  function () { Object.setPrototypeOf(Array.prototype, saved); });
show("parent spliced in without index keys",
  function () { Object.setPrototypeOf(Array.prototype, Object.create(Object.prototype, { x: { value: 1 } })); },
  function () { Object.setPrototypeOf(Array.prototype, saved); });
show("proxy spliced in",
  function () {
    var p = new Proxy({}, {
      set: function (t, k, v, r) { trapped += " set" + String(k); return Reflect.set(t, k, v, r); },
      get: function (t, k, r) { if (typeof k === "string" && k < "9") trapped += " get" + k; return Reflect.get(t, k, r); },
      has: function (t, k) { if (typeof k === "string" && k < "9") trapped += " has" + k; return Reflect.has(t, k); }
    });
    Object.setPrototypeOf(Array.prototype, p);
  },
  function () { Object.setPrototypeOf(Array.prototype, saved); log.push(trapped); });
show("name keys only", function () { Array.prototype.extra = 1; Object.prototype.other = 2; },
  function () { delete Array.prototype.extra; delete Object.prototype.other; });
show("array's own prototype replaced", function () {
  var a = [1];
  Object.setPrototypeOf(a, Object.create(Array.prototype, { 1: { set: function (v) { log.push("own1=" + v); } } }));
  a.push(7);
  log.push(a.length);
});
show("garbage between", function () { for (var i = 0; i < 2000; i++) log.length = [i, { i: i }].length - 2; });

// exec as the methods of String.prototype and RegExp.prototype meet it.
var re = /b(.)/g;
var calls = [];
function uses(r) {
  var s = "abcabd";
  var res = [];
  for (var i = 0; i < 3; i++) {
    r.lastIndex = 0;
    res = [s.replace(r, "<$1>"), s.split(r).join("|"), String(s.match(r)), r.test(s), s.search(r), typeof r.exec];
  }
  return res.join(" ");
}
function showExec(label, make, change, undo) {
  var r = make ? make() : re;
  uses(r);
  uses(/b(.)/g);
  calls = [];
  if (change) change(r);
  var during;
  try { during = uses(r); } catch (e) { during = e.constructor.name; }
  if (undo) undo(r);
  out(label + ": " + during + " [" + calls.join(",") + "] after: " + uses(r) + " fresh: " + uses(/b(.)/g));
}
var builtinExec = RegExp.prototype.exec;
function counting(x) { calls.push("exec"); return builtinExec.call(this, x); }
function restore() { RegExp.prototype.exec = builtinExec; }

showExec("plain");
showExec("exec assigned on the prototype", null, function () { RegExp.prototype.exec = counting; }, restore);
showExec("exec assigned a null-returning function", null,
  function () { RegExp.prototype.exec = function () { calls.push("null"); return null; }; }, restore);
showExec("exec made a getter", null,
  function () { Object.defineProperty(RegExp.prototype, "exec", { configurable: true, get: function () { calls.push("get"); return builtinExec; } }); },
  function () { Object.defineProperty(RegExp.prototype, "exec", { configurable: true, writable: true, value: builtinExec }); });
showExec("exec deleted", null, function () { delete RegExp.prototype.exec; }, restore);
showExec("exec deleted, one on Object.prototype", null,
  function () { delete RegExp.prototype.exec; Object.prototype.exec = counting; },
  function () { delete Object.prototype.exec; restore(); });
showExec("exec deleted, a proxy above", null,
  function () {
    delete RegExp.prototype.exec;
    Object.setPrototypeOf(RegExp.prototype, new Proxy(Object.prototype, {
      get: function (t, k, r) { if (k === "exec") calls.push("pget"); return Reflect.get(t, k, r); }
    }));
  },
  function () { Object.setPrototypeOf(RegExp.prototype, Object.prototype); restore(); });
showExec("own exec on the instance", function () { return /b(.)/g; }, function (r) { r.exec = counting; },
  function (r) { delete r.exec; });
showExec("own non-exec key on the instance", function () { return /b(.)/g; }, function (r) { r.tag = 1; });
showExec("instance prototype replaced", function () { return /b(.)/g; },
  function (r) { Object.setPrototypeOf(r, Object.create(RegExp.prototype, { exec: { value: counting } })); },
  function (r) { Object.setPrototypeOf(r, RegExp.prototype); });
class Sub extends RegExp { exec(s) { calls.push("sub"); return super.exec(s); } }
class Plain extends RegExp {}
showExec("subclass with exec", function () { return new Sub("b(.)", "g"); });
showExec("subclass without exec", function () { return new Plain("b(.)", "g"); });
showExec("garbage between", null, function () { for (var i = 0; i < 2000; i++) calls.length = [i, { i: i }].length - 2; });
