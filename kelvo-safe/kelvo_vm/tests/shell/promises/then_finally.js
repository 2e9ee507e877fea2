// then passes settlements through non-callable handlers and never reads
// "constructor"; finally reads it once, calls back without arguments, waits
// for the callback's promise and takes its rejection; handlers on settled
// promises run in later jobs.
var out = "";
function log(s) { out += s + "\n" }
Promise.resolve("v").then(undefined, 5).then(function (v) { log("pass value " + v) });
Promise.reject("r").then({}, null).then(null, function (e) { log("pass reason " + e) });

var reads = 0;
var p = Promise.resolve("x");
Object.defineProperty(p, "constructor", { get: function () { reads++; return Promise } });
p.then(function () {});
log("constructor reads after then " + reads);
p.finally(function () { log("finally args " + arguments.length) }).then(function (v) { log("finally keeps " + v) });
log("constructor reads after finally " + reads);

var waited = false;
Promise.resolve(1).finally(function () {
  return new Promise(function (r) { Promise.resolve().then(function () { waited = true; r() }) });
}).then(function () { log("waited for callback " + waited) });
Promise.resolve(1).finally(function () { throw "cb" }).catch(function (e) { log("callback throw " + e) });
Promise.reject(1).finally(function () { return Promise.reject("cbp") }).catch(function (e) { log("callback rejection " + e) });
Promise.reject("nf").finally(3).catch(function (e) { log("non-callable finally " + e) });

var thenable = { then: function (a, b) { log("catch calls then " + a + " " + typeof b); return "answer" } };
log("catch answers " + Promise.prototype.catch.call(thenable, function () {}));
var sync = true;
Promise.reject(0).then(null, function () { log("handler sync " + sync) });
sync = false;
try { Promise.prototype.finally.call(1) } catch (e) { log(e.name + ": " + e.message) }
Promise.resolve().then(function () {}).then(function () {}).then(function () {}).then(function () {}).then(function () {}).then(function () {
  print(out);
});
