// Object.keys(o).length over a five-key object, 200,000 times.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function report(name, n, f) { var t0 = Date.now(); var r = f(); var ms = Date.now() - t0; out(name + ": " + ms + " ms, " + (ms * 1e6 / n).toFixed(1) + " ns/op (" + r + ")"); }
var o = {a: 1, b: 2, c: 3, d: 4, e: 5};
report("Object.keys", 200000, function () { var n = 0; for (var i = 0; i < 200000; i++) n += Object.keys(o).length; return n; });
