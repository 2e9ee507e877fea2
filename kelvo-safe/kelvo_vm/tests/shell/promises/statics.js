// The constructor's and statics' refusals and what each answers.
function attempt(label, f) {
  try { var r = f(); print(label + " returned " + (r instanceof Promise ? "a promise" : typeof r)) }
  catch (e) { print(label + " threw " + e.name + ": " + e.message) }
}
class Sub extends Promise {}
attempt("Promise()", function () { return Promise(function () {}) });
attempt("new Promise(1)", function () { return new Promise(1) });
attempt("Promise.resolve on Sub", function () { return Promise.resolve.call(Sub, 1) });
attempt("Promise.all on Sub", function () { return Promise.all.call(Sub, []) });
attempt("Promise.reject on {}", function () { return Promise.reject.call({}, 1) });
attempt("Promise.try on {}", function () { return Promise.try.call({}, function () {}) });
attempt("Promise.withResolvers on Sub", function () { return Promise.withResolvers.call(Sub) });
attempt("Promise.try throwing", function () { return Promise.try(function () { throw 1 }) });

var badNext = {};
badNext[Symbol.iterator] = function () { return { next: 5 } };
attempt("Promise.all over a non-callable next", function () { return Promise.all(badNext) });

var returns = [0, 0];
function iterable(nextThrows) {
  var it = {};
  it[Symbol.iterator] = function () {
    return { next: function () { if (nextThrows) throw new Error("next"); return { done: false, value: 1 } },
             "return": function () { returns[nextThrows ? 0 : 1]++; return {} } };
  };
  return it;
}
Promise.all(iterable(true)).catch(function (e) { print("next throws: " + e.message + ", return calls " + returns[0]) });
var saved = Promise.resolve;
Promise.resolve = function () { throw new Error("resolve") };
Promise.race(iterable(false)).catch(function (e) { print("resolve throws: " + e.message + ", return calls " + returns[1]) });
Promise.resolve = saved;

var p = Promise.resolve(1);
print("same promise " + (Promise.resolve(p) === p));
p.constructor = Object;
var q = Promise.resolve(p);
print("after constructor replaced " + (q === p));
q.then(function (v) { print("follows " + v) });
var own = Promise.resolve(3);
print("try returns own promise " + (Promise.try(function () { return own }) === own));
Promise.try(function (a, b) { return a + b }, 2, 5).then(function (v) { print("try arguments " + v) });
var w = Promise.withResolvers();
w.resolve("done");
w.reject("ignored");
w.promise.then(function (v) { print("withResolvers " + v) });
