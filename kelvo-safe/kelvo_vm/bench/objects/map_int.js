// Map set and get of 300,000 integer keys.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function report(name, n, f) { var t0 = Date.now(); var r = f(); var ms = Date.now() - t0; out(name + ": " + ms + " ms, " + (ms * 1e6 / n).toFixed(1) + " ns/op (" + r + ")"); }
report("Map int keys", 600000, function () { var m = new Map(), s = 0; for (var i = 0; i < 300000; i++) m.set(i, i); for (i = 0; i < 300000; i++) s += m.get(i); return s; });
