// new P(i, 1) with a two-field constructor, 2,000,000 times.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function report(name, n, f) { var t0 = Date.now(); var r = f(); var ms = Date.now() - t0; out(name + ": " + ms + " ms, " + (ms * 1e6 / n).toFixed(1) + " ns/op (" + r + ")"); }
function P(x, y) { this.x = x; this.y = y; }
report("construct", 2000000, function () { var s = 0; for (var i = 0; i < 2000000; i++) { var p = new P(i, 1); s += p.y; } return s; });
