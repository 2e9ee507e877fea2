// push 1,000,000 numbers, then forEach and map over them.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function report(name, n, f) { var t0 = Date.now(); var r = f(); var ms = Date.now() - t0; out(name + ": " + ms + " ms, " + (ms * 1e6 / n).toFixed(1) + " ns/op (" + r + ")"); }
report("push+forEach+map", 1000000, function () { var a = []; for (var i = 0; i < 1000000; i++) a.push(i); var s = 0; a.forEach(function (x) { s += x; }); var b = a.map(function (x) { return x + 1; }); return s + b[999999]; });
