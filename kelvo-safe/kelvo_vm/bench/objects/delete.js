// var o = {a:1, b:2}; delete o.a; "a" in o; o.c = 3, 300,000 times.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function report(name, n, f) { var t0 = Date.now(); var r = f(); var ms = Date.now() - t0; out(name + ": " + ms + " ms, " + (ms * 1e6 / n).toFixed(1) + " ns/op (" + r + ")"); }
report("delete", 300000, function () { var n = 0; for (var i = 0; i < 300000; i++) { var o = {a: 1, b: 2}; delete o.a; if ("a" in o) n++; o.c = 3; n += o.c; } return n; });
