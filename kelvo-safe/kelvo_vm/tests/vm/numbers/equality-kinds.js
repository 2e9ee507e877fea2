// expect: Return: " 0; 1; 2; 3; 4 5; 4 5; 6; 7; 8; 9; 10 11; 10 11;; 13 14; 13 14; 15; 16; 17 18; 17 18; 19; 20 24; 21; 22 23; 22 23; 20 24; 25; 26; 27 28; 27 28; 29; 30; 31; 32| 0 1; 0 1; 2 6 16 25 31 32; 3 4 5 15 26; 3 4 5 15 26; 3 4 5 15 26; 2 6 16 25 31 32; 7; 8; 9; 10 11; 10 11;; 13 14; 13 14; 3 4 5 15 26; 2 6 16 25 31 32; 17 18; 17 18; 19; 20 24; 21; 22 23 30; 22 23 30; 20 24; 2 6 16 25 31 32; 3 4 5 15 26; 27 28; 27 28; 29; 22 23 30; 2 6 16 25 31; 2 6 16 25 32|190|0|u0.o0N...n.n.n.n.n.n.n.n.n.n.n...........b.b.b.b.y.o.o.o|false,true,true,true,true,false,true,true,false,true,true"
// `===`, `!==`, `==` and `!=` between operands of every kind, in a loop so
// that the compare and compare-and-jump forms see each pair: inline and
// heap strings (a literal and a built text of one content), integers,
// inline and heap doubles, NaN and the zeros, big integers of both forms,
// symbols, objects, and the typeof texts lodash-style code compares.
const sym = Symbol("s");
const obj = {}, arr = [1];
const built = ["[object ", "Object]"].join("");
const half = 0.5, tenth = 0.1, big = 2 ** 60;
const vals = [undefined, null, true, false, 0, -0, 1, 2, half, 1.5, tenth, 0.1 + 0, NaN, big, 2 ** 60,
  "", "1", "abc", "abc".slice(0), "object", "function", "undefined", "[object Object]", built,
  "function".slice(0, 7) + "n", 1n, 0n, 2n ** 70n, 2n ** 70n + 0n, sym, obj, arr, [1]];
const rows = [];
for (let round = 0; round < 2; round++) {
  const strict = [], loose = [];
  let jumps = 0, bad = 0;
  for (let i = 0; i < vals.length; i++) {
    let s = "", l = "";
    for (let j = 0; j < vals.length; j++) {
      const a = vals[i], b = vals[j];
      if (a === b) s += " " + j;
      if (a == b) l += " " + j;
      if ((a === b) === (a !== b) || (a == b) === (a != b)) bad++;
      if (a === b) jumps++;
      if (a == b) jumps++;
      if (!(a !== b)) jumps++;
    }
    strict.push(s);
    loose.push(l);
  }
  if (round === 1) rows.push(strict.join(";"), loose.join(";"), jumps, bad);
}
const kinds = [];
for (const v of vals) {
  const t = typeof v;
  kinds.push((t == "object" ? "o" : "") + (t === "function" ? "f" : "") + (t == "undefined" ? "u" : "") +
    (t === "symbol" ? "y" : "") + (t == "number" ? "n" : "") + (t === "bigint" ? "b" : "") +
    (v == null ? "0" : "") + (v === null ? "N" : ""));
}
rows.push(kinds.join("."));
const nan = NaN, z = 0, mz = -0;
rows.push([nan === nan, z === mz, half === 0.5, tenth === 0.1, big === 2 ** 60, 1 === 1n, 1 == 1n, "1" == 1,
  "1" === 1, built === "[object Object]", built == "[object Object]"].join());
return rows.join("|");
