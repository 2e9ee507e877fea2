// An object as a string-keyed map: 300,000 sets and gets over 5,000 keys.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function report(name, n, f) { var t0 = Date.now(); var r = f(); var ms = Date.now() - t0; out(name + ": " + ms + " ms, " + (ms * 1e6 / n).toFixed(1) + " ns/op (" + r + ")"); }
var keys = []; for (var i = 0; i < 5000; i++) keys.push("k" + i);
report("dictionary", 300000, function () { var m = {}, s = 0; for (var i = 0; i < 150000; i++) m[keys[i % 5000]] = i; for (i = 0; i < 150000; i++) s += m[keys[i % 5000]]; return s; });
