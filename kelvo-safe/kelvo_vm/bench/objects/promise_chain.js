// A chain of 100,000 then() links, timed to its end.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function report(name, n, f) { var t0 = Date.now(); var r = f(); var ms = Date.now() - t0; out(name + ": " + ms + " ms, " + (ms * 1e6 / n).toFixed(1) + " ns/op (" + r + ")"); }
var t0 = Date.now(), p = Promise.resolve(0);
for (var i = 0; i < 100000; i++) p = p.then(function (v) { return v + 1; });
p.then(function (v) { var ms = Date.now() - t0; out("promise chain: " + ms + " ms, " + (ms * 1e6 / 100000).toFixed(1) + " ns/op (" + v + ")"); });
