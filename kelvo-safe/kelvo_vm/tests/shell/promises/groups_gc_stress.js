// The groups with a collection at every safepoint: the records move while
// their elements settle in jobs.
var out = "";
Promise.all([1, Promise.resolve(2), new Promise(function (r) { r(3) })]).then(function (v) { out += "all " + v[0] + v[1] + v[2] + "\n" });
Promise.allSettled([Promise.reject("x"), 4]).then(function (v) { out += "allSettled " + v[0].status + v[0].reason + v[1].status + v[1].value + "\n" });
Promise.any([Promise.reject("a"), Promise.reject("b")]).catch(function (e) { out += "any " + e.errors[0] + e.errors[1] + "\n" });
Promise.race([new Promise(function () {}), Promise.resolve(5)]).then(function (v) { out += "race " + v + "\n" });
Promise.resolve().then(function () {}).then(function () {}).then(function () {}).then(function () { print(out) });
