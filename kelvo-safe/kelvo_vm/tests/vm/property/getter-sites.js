// expect: Return: "2,2|s1,s1|E,E|data,data||own2,t2|mid3|swap3|ax,by,ax,by|t1,plain,t9|object,string|t5,t6"
// A read site that has called a getter asks the getter memo first: after
// warming, the getter is redefined, throws, becomes data, is deleted, the
// receiver gains its own getter, the chain changes above and below, two
// sites take the memo in turn, and other kinds of receiver come by.
function P(v) { this.v = v; }
function def(get) { Object.defineProperty(P.prototype, "g", { get: get, configurable: true }); }
def(function () { return this.v + 1; });
function read(o) { return o.g; }
function twice(o) { var r = []; for (var i = 0; i < 2; i++) { try { r.push(read(o)); } catch (e) { r.push(e.constructor.name.charAt(0)); } } return r.join(","); }
var p = new P(1), out = [];
out.push(twice(p));
def(function () { return "s" + this.v; });
out.push(twice(p));
def(function () { throw new Error("no"); });
out.push(twice(p));
Object.defineProperty(P.prototype, "g", { value: "data", configurable: true, writable: true });
out.push(twice(p));
delete P.prototype.g;
out.push(read(p));
def(function () { return "t" + this.v; });
var q = new P(2);
read(q);
Object.defineProperty(q, "g", { get: function () { return "own" + this.v; }, configurable: true });
out.push(read(q) + "," + (delete q.g, read(q)));
var mid = Object.create(P.prototype), r = Object.create(mid);
r.v = 3;
read(r);
Object.defineProperty(mid, "g", { get: function () { return "mid" + this.v; }, configurable: true });
out.push(read(r));
delete mid.g;
Object.setPrototypeOf(mid, { get g() { return "swap" + this.v; } });
out.push(read(r));
var A = { get x() { return "ax"; } }, B = Object.create({ get y() { return "by"; } }), turns = [];
for (var i = 0; i < 2; i++) turns.push(A.x, B.y);
out.push(turns.join(","));
out.push([read(p), read({ g: "plain" }), read(new P(9))].join(","));
Object.defineProperty(Number.prototype, "g", { get: function () { return typeof this; }, configurable: true });
Object.defineProperty(String.prototype, "g", { get: function () { "use strict"; return typeof this; }, configurable: true });
out.push(read(1) + "," + read("s"));
delete Number.prototype.g;
delete String.prototype.g;
var proxy = new Proxy(new P(5), {}), over = Object.create(new Proxy(P.prototype, {}));
over.v = 6;
out.push(read(proxy) + "," + read(over));
return out.join("|");
