// A return into yield*: an error of the inner iterator's return leaves the
// generator (it is not thrown into the inner iterator), and the delegation
// stays usable; an async generator awaits the returned value first, and a
// rejection goes to the inner iterator's throw.
function inner(log, returns) {
  return {
    [Symbol.iterator]() { return this; },
    [Symbol.asyncIterator]() { return this; },
    next() { log.push("next"); return { value: 1, done: false }; },
    return(v) { log.push("return " + v); return returns(v); },
    throw(e) { log.push("throw " + e); return { value: "t", done: true }; },
  };
}
function show(r) { return r.value + " " + r.done; }
var log = [];
function* g() { try { yield* inner(log, function () { throw new Error("from return"); }); } catch (e) { log.push("g caught " + e.message); } }
var it = g();
it.next();
try { print("sync: " + show(it.return(5))); } catch (e) { print("sync thrown " + e.message); }
print("  [" + log.join(", ") + "]");
var log2 = [];
function* g2() { yield* inner(log2, function (v) { return { value: "r" + v, done: false }; }); }
var it2 = g2();
it2.next();
print("sync not done: " + show(it2.return(5)) + ", then " + show(it2.throw("x")) + " [" + log2.join(", ") + "]");
var log3 = [];
async function* a() { return yield* inner(log3, function (v) { return { value: v, done: true }; }); }
var ai = a();
ai.next().then(function () { return ai.return(Promise.reject("no")); }).then(function (r) {
  print("async rejected return: " + show(r) + " [" + log3.join(", ") + "]");
  var log4 = [];
  var ai2 = (async function* () { yield* inner(log4, function (v) { return { value: "got " + v, done: true }; }); })();
  return ai2.next().then(function () { return ai2.return(Promise.resolve(6)); }).then(function (r2) {
    print("async return: " + show(r2) + " [" + log4.join(", ") + "]");
  });
});
