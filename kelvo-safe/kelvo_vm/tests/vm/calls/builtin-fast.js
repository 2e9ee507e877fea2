// expect: Return: "9,3,2,98,b,7,1,true,false,true,12,4,3,thrown 1,9,2,x"
// Builtins with a fast path in each call form: a method call (this from the
// object), a computed-key and an optional call, a plain call of a stored
// builtin, a spread, and declined forms that run the builtin itself.
const out = [];
const s = "abc";
const m = new Map();
const a = [1, 2];
const o = { p: 1 };
const floor = Math.floor;
out.push(Math.max(3, 9));
out.push(Math["min"](4, 3));
out.push(floor(2.5));
out.push(s.charCodeAt(1));
out.push(s?.charAt(1));
out.push(m.set("k", 7).get("k"));
out.push(a.push(5) - 2);
out.push(o.hasOwnProperty("p"));
out.push(Array.isArray(o));
out.push(m.has("k"));
out.push(String(12));
out.push(Number("4"));
out.push(Math.abs("-3"));
try {
  Math.abs({ valueOf() { throw 1; } });
} catch (e) {
  out.push("thrown " + e);
}
out.push(Math.max(...[1, 9, 4]));
out.push((0, Math.floor)(2.7));
out.push(s.slice(-2, -1) === "b" ? "x" : "y");
return out.join();
