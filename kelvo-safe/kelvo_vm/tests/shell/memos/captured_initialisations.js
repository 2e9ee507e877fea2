// Initialisations of let, const, class and parameter bindings that a
// closure captures, run often enough for their sites to fill: fresh records
// per call and per iteration, the dead zone a closure meets before the
// declaration runs, a declaration run twice in one record (a loop body
// without a fresh record is never one; a switch case is), generators and
// async functions suspended between initialisations, and direct eval.
if (typeof print !== "function") print = function (s) { console.log(s); };
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name; } }

// Per call: parameters with defaults and consts a closure reads.
function score(errors, at, { distance = 100, ignore = false } = {}) {
  const len = 4;
  const expected = Math.max(0, at - 1);
  const calc = (e, loc) => (ignore ? e / len : e / len + Math.abs(expected - loc) / distance);
  let best = 1;
  for (let i = 0; i < len; i++) best = Math.min(best, calc(errors + i, at + i));
  return best;
}
let total = 0;
for (let k = 0; k < 50; k++) total += score(k % 3, k, k % 2 ? { distance: 10 } : { ignore: k % 4 === 0 });
print("scores: " + total.toFixed(6));

// Per iteration: each closure keeps its own copy.
const fns = [];
for (let i = 0; i < 20; i++) {
  const twice = i * 2;
  let seen = twice + 1;
  fns.push(() => twice + ":" + seen++);
}
print("iterations: " + fns[0]() + " " + fns[0]() + " " + fns[7]() + " " + fns[19]());

// The dead zone: the closure runs before the declaration, then after.
function zone(early) {
  const read = () => value;
  if (early) return attempt(read);
  let value = "v" + early;
  return attempt(read);
}
let zones = "";
for (let i = 0; i < 12; i++) zones += zone(i % 3 === 0).charAt(0);
print("zones: " + zones);
// A const assigned after its initialisation stays, and the write throws.
function constant(n) {
  const c = n;
  const get = () => c;
  return attempt(() => { c = 1; }) + "/" + get();
}
let consts = "";
for (let i = 0; i < 10; i++) consts = constant(i);
print("const: " + consts);

// A declaration whose record is shared by two runs: switch cases.
function cases(k) {
  const out = [];
  switch (k) {
    case 0: let x = "zero"; out.push(() => x);
    // falls through to a case that sees x initialised
    case 1: out.push(() => attempt(() => x));
  }
  return out.map((f) => f()).join(",");
}
let shown = "";
for (let i = 0; i < 10; i++) shown = cases(i % 2) + ";" + cases(0);
print("cases: " + shown);

// Class declarations captured by their methods, inside a loop.
const made = [];
for (let i = 0; i < 10; i++) {
  class Point { constructor() { this.n = i; } clone() { return new Point(); } }
  made.push(new Point().clone());
}
print("classes: " + made.map((p) => p.n).join(""));

// A generator and an async function between initialisations.
function* gen(n) {
  const a = n;
  yield () => a;
  let b = a + 1;
  yield () => a + b;
}
let gens = "";
for (let i = 0; i < 8; i++) {
  const g = gen(i);
  const f1 = g.next().value, f2 = g.next().value;
  gens += f1() + "-" + f2() + " ";
}
print("generators: " + gens.trim());
async function later(n) {
  const a = n;
  await null;
  const b = a * 3;
  return () => a + b;
}
const waits = [];
for (let i = 0; i < 6; i++) waits.push(later(i));
Promise.all(waits).then((fs) => print("async: " + fs.map((f) => f()).join(",")));

// Direct eval in the scope: a var it declares changes the chain a site names.
function evaled(code) {
  let x = "outer";
  const read = () => x;
  eval(code);
  const y = x + "!";
  const readY = () => y;
  return read() + "/" + readY();
}
let evals = "";
for (let i = 0; i < 8; i++) evals = evaled(i % 2 ? "var z = 1" : "x = 'inner'");
print("eval: " + evals + " " + evaled("var z = 2"));
// A closure made before the loop's bindings run.
function shadow() {
  const out = [];
  for (let i = 0; i < 3; i++) {
    out.push(() => attempt(() => late));
    const late = i;
  }
  return out.map((f) => f()).join(",");
}
print("shadow: " + shadow() + " " + shadow());
