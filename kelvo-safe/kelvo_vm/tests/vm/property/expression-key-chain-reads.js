// expect: Return: "undefined,h,é,l,l,o,undefined,undefined,undefined|undefined,h,é,l,l,o,undefined,six,undefined|undefined,h,é,l,l,o,undefined,undefined,undefined|undefined,h,é,l,l,o,undefined,undefined,seven|undefined,h,é,l,l,o,undefined,undefined,undefined|undefined,h,é,l,l,o,get5:object,undefined,undefined|1,2,undefined,fn:toString,fn:Object,fn:hasOwnProperty,undefined,undefined,undefined,undefined,undefined,undefined|1,2,inherited-c,fn:toString,fn:Object,fn:hasOwnProperty,undefined,undefined,undefined,undefined,undefined,undefined|1,2,undefined,fn:toString,fn:Object,fn:hasOwnProperty,U,undefined,undefined,U,undefined,undefined|V|1,1,undefined,V|Gtrue|RO|1,undefined,undefined|1,px:zz|20,2,undefined|hi,undefined|1,,2,|49,undefined,hasOwnProperty|sym|0|P|Q"
// A computed key the object lacks is read from its prototypes: misses on
// small and large objects, keys that are undefined, null, booleans, integer
// text and symbols, data, read-only and getter properties found on the
// chain, proxies, arrays and null prototypes on it, chains deeper than the
// walk, prototypes changed or given keys after reads; and indexes past the
// end of a string, which String.prototype or Object.prototype may answer.
var out = [];
function rd(o, k) { return o[k]; }
var s = "h\u00e9llo";
function strs() { var r = []; for (var i = -1; i < 8; i++) r.push(String(rd(s, i))); return r.join(","); }
out.push(strs());
String.prototype[6] = "six"; out.push(strs());
delete String.prototype[6]; out.push(strs());
Object.prototype[7] = "seven"; out.push(strs());
delete Object.prototype[7]; out.push(strs());
Object.defineProperty(String.prototype, "5", { get: function () { return "get5:" + typeof this; }, configurable: true });
out.push(strs()); delete String.prototype[5];
var alpha = { a: 1, b: 2 };
var keys = ["a", "b", "c", "toString", "constructor", "hasOwnProperty", undefined, null, true, "undefined", "1", 1];
function all() { return keys.map(function (k) { var v = rd(alpha, k); return typeof v === "function" ? "fn:" + v.name : String(v); }).join(","); }
out.push(all());
Object.prototype.c = "inherited-c"; out.push(all()); delete Object.prototype.c;
alpha["undefined"] = "U"; out.push(all());
alpha[undefined] = "V"; out.push(alpha["undefined"]);
var mid = Object.create(alpha); mid.m = 1; var leaf = Object.create(mid);
out.push(["a", "m", "zz", "undefined"].map(function (k) { return String(rd(leaf, k)); }).join(","));
Object.defineProperty(mid, "g", { get: function () { return "G" + (this === leaf); } });
out.push(rd(leaf, "g"));
Object.defineProperty(mid, "ro", { value: "RO", writable: false, enumerable: false });
out.push(rd(leaf, "ro"));
var nul = Object.create(null); nul.x = 1; out.push(rd(nul, "x") + "," + rd(nul, "y") + "," + rd(nul, "toString"));
var prox = new Proxy({}, { get: function (t, k) { return "px:" + String(k); } });
var overProxy = Object.create(prox); overProxy.own = 1; out.push(rd(overProxy, "own") + "," + rd(overProxy, "zz"));
var arrProto = Object.create([10, 20]); out.push(rd(arrProto, 1) + "," + rd(arrProto, "length") + "," + rd(arrProto, "q"));
var deep = {}; for (var i = 0; i < 12; i++) deep = Object.create(deep);
Object.getPrototypeOf(Object.getPrototypeOf(deep)).hi = "hi";
out.push(rd(deep, "hi") + "," + rd(deep, "nope"));
function args() { return [rd(arguments, 0), rd(arguments, 5), rd(arguments, "length"), rd(arguments, "zz")].join(","); }
out.push(args(1, 2));
var big = {}; for (var i = 0; i < 50; i++) big["k" + i] = i;
out.push(rd(big, "k49") + "," + rd(big, "k50") + "," + rd(big, "hasOwnProperty").name);
var sym = Symbol("s"); Object.prototype[sym] = "sym"; out.push(String(rd(alpha, sym))); delete Object.prototype[sym];
var table = {}; var text = "the quick brown fox", pat = "fox";
for (var i = 0; i < pat.length; i++) table[pat[i]] = (table[pat[i]] || 0) | (1 << i);
var bits = 0; for (var j = text.length + 2; j >= -1; j--) bits = ((bits << 1) | 1) & table[text[j]];
out.push(bits);
var proto = { shared: "P" }, swap = Object.create(proto);
out.push(rd(swap, "shared")); Object.setPrototypeOf(swap, { shared: "Q" }); out.push(rd(swap, "shared"));
return out.join("|");
