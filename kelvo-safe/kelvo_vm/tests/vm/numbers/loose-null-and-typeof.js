// expect: Return: "n-l-pjk---s#-|n-l-pjko-us#O|-N-L-m--us-|-N-L-m--us-|-N-L-m--us#-|-N-L-m--us#-|-N-L-m--us#-|-N-L-m--us#-|-N-L-m--us-|-N-L-m--usb#-|-N-L-m--u-#-|-N-L-mo-us#O|-N-L-mo-us#O|-N-L-mo-us#O|-N-L-m-fus#-|-N-L-mo-us#O|-N-L-m-fus#-|-N-L-m--us-|;true;true;false;false;true;next0,next1,next2,get,get"
// `x == null`, `x != null`, `null == x` and `typeof x == "text"` (either
// side, == and !=) in value and branch positions: every kind of operand, an
// object whose conversions would throw (loose equality with null converts
// nothing), a callable proxy, a parenthesised literal, and the operand's
// effects run once and in order.
const calls = [];
const loud = { valueOf() { calls.push("valueOf"); throw new Error("no"); }, toString() { throw new Error("no"); } };
const callable = new Proxy(function () {}, {});
const plain = new Proxy({}, {});
const vals = [undefined, null, 0, -0, "", "null", "undefined", false, NaN, 1n, Symbol("s"), {}, [], loud, callable,
  plain, function () {}, 1.5];
const out = [];
for (let round = 0; round < 2; round++) {
  let row = "";
  for (const v of vals) {
    row += (v == null ? "n" : "-") + (v != null ? "N" : "-") + (null == v ? "l" : "-") + (null != v ? "L" : "-");
    row += ((v) == (null) ? "p" : "-");
    if (v == null) row += "j";
    if (!(v != null)) row += "k";
    if (null != v) row += "m";
    const t = typeof v == "object", f = "function" == typeof v, u = typeof v != "undefined", s = "symbol" != typeof v;
    row += (t ? "o" : "-") + (f ? "f" : "-") + (u ? "u" : "-") + (s ? "s" : "-");
    if (typeof v == "bigint") row += "b";
    if ("number" != typeof v) row += "#";
    row += (typeof v == "obj" + "ect" ? "O" : "-") + "|";
  }
  if (round === 1) out.push(row);
}
let n = 0;
const next = () => { calls.push("next" + n); return n++ ? null : undefined; };
out.push(next() == null, null == next(), next() != null);
const o = { get p() { calls.push("get"); return 0; } };
out.push(o.p == null, typeof o.p == "number");
out.push(calls.join());
return out.join(";");
