// expect: Return: "u!n!b!o!f10000000 o!n!b!f01000000 !n!bB!o!f00000010 !b!o!f00010000 !b!o!f00000100 !b!o!f00010000 !b!o!f00000000 s!n!b!o!f00000000 s!n!b!o!f00100000 !n!by!o!f00000000 !n!o!f00001000 o!n!b!f00000000 o!n!b!f00000000 f!n!b!o00000000 f!n!b!o00000000 f!n!b!o00000000 f!n!b!o00000000 f!n!b!o00000000 f!n!b!o00000000 o!n!b!f00000000 f!n!b!o00000000 o!n!b!f00000000 o!n!b!f00000000 o!n!b!f00000000 o!n!b!f00000000 o!n!b!f00000000 o!n!b!f00000000 !b!o!f00000001 !b!o!f00000000 true false true false"
// A value compared with a type name through typeof, and with a constant by
// strict equality, for every kind of value: primitives of each form,
// functions of each kind, callable and plain proxies, wrappers and
// null-prototype objects; a name declared nowhere; a property read.
var vals = [undefined, null, true, 0, 1.5, -0, NaN, "", "s", Symbol("q"), 10n, {}, [], function () {}, class {}, () => 1,
  async function () {}, function* () {}, Math.max, new Proxy({}, {}), new Proxy(function () {}, {}), new Date(0), /x/,
  new Map(), Object.create(null), new Boolean(false), new String("x"), 2 ** 60, 0.5];
var out = [];
for (var i = 0; i < vals.length; i++) {
  var v = vals[i], r = "";
  if (typeof v === "undefined") r += "u"; if (typeof v === "object") r += "o"; if (typeof v === "function") r += "f";
  if (typeof v == "string") r += "s"; if (typeof v != "number") r += "!n"; if (typeof v !== "bigint") r += "!b";
  if (typeof v === "symbol") r += "y"; if (typeof v === "boolean") r += "B"; if (typeof v !== "object") r += "!o";
  if (typeof v != "function") r += "!f";
  var e = [v === undefined, v === null, v === "s", v === 0, v === 10n, v === 1.5, v === true, v === 2 ** 60];
  r += e.map(function (b) { return b ? 1 : 0; }).join("");
  out.push(r);
}
out.push(typeof notDeclaredAnywhere === "undefined", typeof notDeclaredAnywhere !== "undefined");
function method(x) { return typeof x.y === "function"; }
out.push(method({ y: method }), method({ y: 1 }));
return out.join(" ");
