// Texts built by +, +=, template literals, concat, join, replace and other
// string built-ins, of every kind (short and long, one- and two-byte,
// sliced, grown in place), used as property keys, compared and hashed: each
// finds what an equal text made another way finds.
var print = typeof console === "object" ? console.log : print;
var long = "";
for (var i = 0; i < 30; i++) long += "k" + i;
var wide = "";
for (var i = 0; i < 20; i++) wide = wide + "\u00e9\u4e2d" + i;
var astral = "";
for (var i = 0; i < 12; i++) astral += "\ud83d\ude00" + i;
var seamLead = "\ud83d", seamTrail = "\ude00";
var kinds = {
  short8: "abcd" + "efgh",
  short20: "abcdefghij" + "klmnopqrst",
  mid: "x".repeat(100) + "y".repeat(100),
  long: long,
  wide: wide,
  astral: astral,
  seam: "pad-pad-" + seamLead + seamTrail + "-end-end",
  template: `${"tem"}plate-${1 + 2}-${"literal"}`,
  concat: "con".concat("cat-", "method-", 42),
  join: ["jo", "in", "ed", "text"].join("-"),
  joinedLong: Array.from({ length: 40 }, function (_, i) { return "j" + i; }).join(""),
  replaced: "replace-this-text".replace("this", "that"),
  replacedAll: "a-b-c-d-e-f-g-h".replaceAll("-", "+"),
  regexpReplaced: "digits 123 and 456".replace(/\d+/g, function (m) { return "<" + m + ">"; }),
  upper: "lower to upper".toUpperCase(),
  anchor: "text".anchor("name"),
  sliced: long.slice(3, 60),
  buffer: (function () { var s = ""; for (var i = 0; i < 60; i++) s += "buf" + i + ";"; return s; })(),
  bufferWide: (function () { var s = "\u00e9"; for (var i = 0; i < 90; i++) s = s + "\u4e2d" + i; return s; })(),
  bufferFront: (function () { var s = "x".repeat(300); for (var i = 0; i < 9; i++) s = i + "<" + s; return s; })(),
  grown: (function () { var s = "grow:"; for (var i = 0; i < 50; i++) s += i % 10; return s; })(),
  prepended: (function () { var s = long; for (var i = 0; i < 5; i++) s = i + s; return s; })()
};
var names = Object.keys(kinds);
var out = [];
for (var n = 0; n < names.length; n++) {
  var name = names[n], built = kinds[name];
  // An equal text made afresh by another road.
  var fresh = built.split("").join("");
  var o = {};
  o[built] = name;
  var m = new Map([[built, 1]]);
  var s = new Set([built]);
  var sym = Symbol.for(built);
  var row = [
    name,
    built.length,
    o[fresh] === name,
    fresh in o,
    o.hasOwnProperty(fresh),
    Object.keys(o)[0] === fresh,
    built === fresh,
    built == fresh,
    m.get(fresh),
    s.has(fresh),
    Symbol.for(fresh) === sym,
    Symbol.keyFor(sym) === fresh,
    [fresh].indexOf(built),
    [fresh].includes(built),
    JSON.parse(JSON.stringify(o))[fresh] === name,
    Reflect.get(o, fresh) === name,
    Object.getOwnPropertyDescriptor(o, fresh).value === name
  ];
  delete o[fresh];
  row.push(Object.keys(o).length);
  switch (fresh) {
    case built: row.push("switch"); break;
    default: row.push("no-switch");
  }
  out.push(row.join(" "));
}
print(out.join("\n"));

// Keys built at the same site again and again, over objects, classes,
// getters, proxies and frozen objects.
var acc = 0, log = [];
var target = { get "key-7-getter"() { return 70; } };
for (var i = 0; i < 10; i++) target["key-" + i + "-plain"] = i;
var frozen = Object.freeze({ "frozen-key-1": 1 });
var proxy = new Proxy(target, { get: function (t, k) { log.push(k); return Reflect.get(t, k); } });
for (var i = 0; i < 10; i++) {
  acc += target["key-" + i + "-plain"];
  acc += target[`key-${i}-plain`];
  acc += proxy["key-" + i + "-plain"];
}
acc += target["key-" + 7 + "-getter"] + frozen["frozen-" + "key-" + 1];
print(acc, log.length, log[3] === "key-3-plain");
var ck = "comp" + "uted" + "-method-name";
class K { [ck]() { return "m"; } static ["st" + "atic-" + "member"]() { return "s"; } }
print(new K()["computed-method-name"](), K["static-member"](), K.prototype[ck].name);
var lit = { [ck + "!"]: 1, ["a".repeat(300) + "b"]: 2 };
print(lit["computed-method-name!"], lit["a".repeat(300) + "b"], Object.keys(lit).length);

// Built texts as keys after an object has many properties and after the
// collector has run while they were held.
var big = {};
for (var i = 0; i < 300; i++) big["prop-" + i + "-of-many"] = i;
var held = [];
for (var i = 0; i < 300; i++) held.push("prop-" + i + "-of-" + "many");
var junk = [];
for (var i = 0; i < 20000; i++) junk.push({ i: i, s: "junk" + i + "-junk" });
junk = null;
var sum = 0;
for (var i = 0; i < held.length; i++) sum += big[held[i]];
print(sum, held[299] in big, Object.keys(big).indexOf(held[150]));

// String built-ins on built texts of every kind.
var res = [];
for (var n = 0; n < names.length; n++) {
  var b = kinds[names[n]];
  res.push([b.indexOf(b.slice(2, 5)), b.charCodeAt(b.length - 1), b.toUpperCase().length,
            b.replace(/\d/g, "#").length, b.split(b.charAt(3)).length, b.at(-2) === b[b.length - 2],
            b.localeCompare(b.slice(0)), b.padEnd(b.length + 3, "+").endsWith("+++"),
            b.codePointAt(0), b.trim() === b, encodeURIComponent(b).length].join(","));
}
print(res.join("\n"));
