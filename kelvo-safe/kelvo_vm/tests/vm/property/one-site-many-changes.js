// expect: Return: "1,1,5,2,c,5,g,,again,7,8,1,p,2,b,b,B,own,again,B"
// One read site answers from its memo of the last object shape it saw:
// the memo must give way when the slot's value changes, when another shape
// or another object of the shape comes by, when the property becomes an
// accessor, is deleted and re-added or made read-only, and when the object
// changes its prototype.
function P() { this.w = 0; this.x = 1; }
function rd(o) { return o.x; }
var a = new P(), b = new P(), out = [];
out.push(rd(a), rd(a));
a.x = 5;
out.push(rd(a));
b.x = 2;
out.push(rd(b));
var c = { y: 0, x: "c" };
out.push(rd(c), rd(a));
Object.defineProperty(a, "x", { get: function () { return "g"; }, configurable: true });
out.push(rd(a));
delete a.x;
out.push(rd(a));
a.x = "again";
out.push(rd(a));
Object.defineProperty(b, "x", { value: 7, writable: false });
b.x = 9;
out.push(rd(b));
var d = new P();
d.x = 8;
out.push(rd(d));
var e = new P();
out.push(rd(e));
Object.setPrototypeOf(e, { x: "p" });
delete e.x;
out.push(rd(e));
out.push(rd(b) - 5);
// A site whose first read is a prototype hit reads on without its memo.
function rp(o) { return o.x; }
var base = { x: "b" }, q = Object.create(base);
out.push(rp(q), rp(q));
base.x = "B";
out.push(rp(q));
q.x = "own";
out.push(rp(q), rp(a));
delete q.x;
out.push(rp(q));
return out.join(",");
