// The last count-down of a promise group drops its finished record, then
// resolves with the values array, whose "then" getter runs script that
// collects: nothing may still name the dropped record.
var value = {};
function poisoned(combinator, label) {
  var promise;
  try {
    Object.defineProperty(Array.prototype, "then", { get: function () { var junk = []; for (var i = 0; i < 20; i++) junk.push({ i: i }); throw value; }, configurable: true });
    promise = combinator.call(Promise, []);
  } finally {
    delete Array.prototype.then;
  }
  promise.then(function () { print(label + " fulfilled"); }, function (v) { print(label + " " + (v === value ? "rejected with the getter's value" : "rejected otherwise")); });
}
poisoned(Promise.all, "all");
poisoned(Promise.allSettled, "allSettled");
Promise.all([1, Promise.resolve(2), { then: function (r) { r(3); } }]).then(function (v) { print("all " + v.join()); });
Promise.allSettled([Promise.reject(4), 5]).then(function (v) { print("allSettled " + v.map(function (e) { return e.status; }).join()); });
