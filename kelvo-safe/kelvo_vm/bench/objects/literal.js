// The object literal {x: i, y: 1}, 2,000,000 times.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function report(name, n, f) { var t0 = Date.now(); var r = f(); var ms = Date.now() - t0; out(name + ": " + ms + " ms, " + (ms * 1e6 / n).toFixed(1) + " ns/op (" + r + ")"); }
report("literal", 2000000, function () { var s = 0; for (var i = 0; i < 2000000; i++) { var p = {x: i, y: 1}; s += p.y; } return s; });
