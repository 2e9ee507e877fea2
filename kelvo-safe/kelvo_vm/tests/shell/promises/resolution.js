// Resolution: a thenable's "then" runs in a later job while the promise
// stays pending and its functions are spent; a throwing getter runs once;
// a non-callable "then" fulfils with the object; later calls are ignored.
var out = "";
function log(s) { out += s + "\n" }
function show(label, p) {
  p.then(function (v) { log(label + " fulfilled " + (typeof v === "object" ? "object" : v)) },
         function (e) { log(label + " rejected " + (e && e.message !== undefined ? e.message : e)) });
}
var res, rej;
var locked = new Promise(function (a, b) { res = a; rej = b });
var thenCalls = 0;
res({ then: function (f) { thenCalls++; log("then runs, calls so far " + thenCalls); f("late") } });
res("ignored"); rej("ignored");
log("sync then calls " + thenCalls);
show("locked", locked);

var getterRuns = 0;
var bad = {};
Object.defineProperty(bad, "then", { get: function () { getterRuns++; throw new Error("getter") } });
show("getter", Promise.resolve(bad));


show("number then", Promise.resolve({ then: 5 }));
show("reject after thenable", new Promise(function (a, b) { a({ then: function () {} }); b("x") }).then(null, null));
show("resolve after reject", new Promise(function (a, b) { b("first"); a("second") }));
var late = Promise.reject("late reason");
log("nothing reported");
Promise.resolve().then(function () { show("late handler", late) });
Promise.resolve().then(function () {}).then(function () {}).then(function () {}).then(function () {}).then(function () {
  log("getter runs " + getterRuns);
  print(out);
});
