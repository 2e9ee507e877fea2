// A getter on the prototype read 1,000,000 times.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function report(name, n, f) { var t0 = Date.now(); var r = f(); var ms = Date.now() - t0; out(name + ": " + ms + " ms, " + (ms * 1e6 / n).toFixed(1) + " ns/op (" + r + ")"); }
function G(v) { this.v = v; }
Object.defineProperty(G.prototype, "twice", { get: function () { return this.v * 2; }, configurable: true });
var g = new G(3);
report("getter", 1000000, function () { var s = 0; for (var i = 0; i < 1000000; i++) s += g.twice; return s; });
