// A function's "prototype" as every kind of reader sees it, each reader the
// first to look at a fresh function (declarations and expressions of each
// kind); the output is the one of functions that got it when they were made
// (--eager-prototypes).
function keys(o) { return Reflect.ownKeys(o).map(String).join(","); }
function desc(o, k) {
  const d = Object.getOwnPropertyDescriptor(o, k);
  if (d === undefined) return "none";
  return (typeof d.value) + " w" + +d.writable + " e" + +d.enumerable + " c" + +d.configurable;
}
const makers = [
  ["declaration", () => { function f(a, b) {} return f; }],
  ["strict", () => { "use strict"; return function (a) {}; }],
  ["named expression", () => function named() { return named; }],
  ["generator", () => function* (x) {}],
  ["async generator", () => async function* () {}],
  ["async", () => async function () {}],
  ["arrow", () => (a) => a],
  ["method", () => ({ m() {} }).m],
];
const readers = [
  ["ownKeys", (f) => keys(f)],
  ["getOwnPropertyNames", (f) => Object.getOwnPropertyNames(f).join(",")],
  ["descriptor", (f) => desc(f, "prototype")],
  ["descriptors", (f) => Object.keys(Object.getOwnPropertyDescriptors(f)).join(",")],
  ["hasOwnProperty", (f) => f.hasOwnProperty("prototype")],
  ["hasOwn", (f) => Object.hasOwn(f, "prototype")],
  ["in", (f) => "prototype" in f],
  ["get", (f) => typeof f.prototype],
  ["keyed get", (f) => { const k = "proto" + "type"; return typeof f[k]; }],
  ["constructor", (f) => f.prototype !== undefined && f.prototype.constructor === f],
  ["identity", (f) => f.prototype === f.prototype],
  ["prototype keys", (f) => f.prototype === undefined ? "-" : keys(f.prototype)],
  ["Object.keys", (f) => Object.keys(f).length + " " + Object.entries(f).length],
  ["for-in", (f) => { let n = 0; for (const k in f) n++; return n; }],
  ["delete", (f) => delete f.prototype],
  ["strict delete", (f) => { "use strict"; try { return delete f.prototype; } catch (e) { return e.constructor.name; } }],
  ["assign", (f) => { f.prototype = 7; return f.prototype + " " + keys(f); }],
  ["defineProperty", (f) => {
    try { Object.defineProperty(f, "prototype", { value: 1 }); return f.prototype + " " + desc(f, "prototype"); }
    catch (e) { return e.constructor.name; }
  }],
  ["define enumerable", (f) => {
    try { Object.defineProperty(f, "prototype", { enumerable: true }); return "defined"; }
    catch (e) { return e.constructor.name + " " + desc(f, "prototype"); }
  }],
  ["new", (f) => {
    try { const o = new f(); return Object.getPrototypeOf(o) === f.prototype && o instanceof f; }
    catch (e) { return e.constructor.name; }
  }],
  ["instanceof", (f) => { try { return ({}) instanceof f; } catch (e) { return e.constructor.name; } }],
  ["Object.create", (f) => {
    const o = Object.create(f.prototype === undefined ? null : f.prototype);
    try { return o instanceof f; } catch (e) { return e.constructor.name; }
  }],
  ["freeze", (f) => { Object.freeze(f); return Object.isFrozen(f) + " " + desc(f, "prototype") + " " + keys(f); }],
  ["preventExtensions", (f) => { Object.preventExtensions(f); return Object.isExtensible(f) + " " + keys(f); }],
  ["isFrozen", (f) => Object.isFrozen(f) + " " + Object.isSealed(f)],
  ["seal", (f) => { Object.seal(f); return desc(f, "prototype"); }],
  ["setPrototypeOf", (f) => { Object.setPrototypeOf(f, null); return keys(f) + " " + typeof Reflect.get(f, "prototype"); }],
  ["inherited", (f) => { const o = Object.create(f); return typeof o.prototype + " " + (o.prototype === f.prototype); }],
  ["added key", (f) => { f.x = 1; return keys(f) + " " + Object.keys(f); }],
  ["name redefined", (f) => { Object.defineProperty(f, "name", { value: "z" }); return keys(f) + " " + f.name; }],
  ["name deleted", (f) => { delete f.name; return keys(f); }],
  ["length deleted", (f) => { delete f.length; return keys(f) + " " + f.length; }],
  ["length and name", (f) => f.length + " " + JSON.stringify(f.name) + " " + keys(f)],
  ["call", (f) => typeof f.call + " " + keys(f)],
  ["bind", (f) => {
    const b = f.bind(null);
    try { return keys(b) + " " + (Object.getPrototypeOf(new b()) === f.prototype); }
    catch (e) { return keys(b) + " " + e.constructor.name; }
  }],
  ["extends", (f) => {
    try { class B extends f {} return Object.getPrototypeOf(B.prototype) === f.prototype; }
    catch (e) { return e.constructor.name; }
  }],
  ["JSON", (f) => JSON.stringify({ f, list: [f] }) + " " + JSON.stringify(Object.getOwnPropertyDescriptor(f, "prototype") ? 1 : 0)],
  ["assign from", (f) => keys(Object.assign({}, f))],
  ["generator object", (f) => {
    const g = f();
    return g !== undefined && typeof g === "object" && Object.getPrototypeOf(g) === f.prototype;
  }],
  ["prototype's prototype", (f) => {
    const p = f.prototype;
    if (p === undefined) return "-";
    const q = Object.getPrototypeOf(p);
    return q === Object.prototype ? "Object.prototype" : q === Object.getPrototypeOf(function* () {}).prototype
      ? "generator" : q === Object.getPrototypeOf(async function* () {}).prototype ? "async generator" : "other";
  }],
];
for (const [name, read] of readers) {
  const line = [];
  for (const [, make] of makers) {
    let answer;
    try { answer = read(make()); } catch (e) { answer = "threw " + e.constructor.name; }
    line.push(answer);
  }
  print(name + ": " + line.join(" | "));
}

// One read site sees functions with and without a "prototype": what it
// keeps for one must not answer for the next.
function read_prototype(f) { return typeof f.prototype; }
function has_prototype(f) { return "prototype" in f; }
const mixed = [];
for (let i = 0; i < 2; i++) {
  for (const [, make] of makers) mixed.push(read_prototype(make())[0] + (has_prototype(make()) ? "+" : "-"));
}
print("mixed: " + mixed.join(""));

// Constructors made in a loop, constructed before anything else reads their
// "prototype", then read: each instance inherits from its own function's.
let same = 0;
for (let i = 0; i < 6; i++) {
  const C = function (v) { this.v = v; };
  const a = new C(i), b = new C(i + 1);
  if (i % 3 === 0) C.prototype = { tag: i };
  const c = new C(i + 2);
  if (Object.getPrototypeOf(a) === Object.getPrototypeOf(b) && Object.getPrototypeOf(c) === C.prototype &&
      a.constructor === C && (i % 3 !== 0 || c.tag === i)) {
    same++;
  }
}
print("constructed: " + same);

// A function of another realm gets that realm's objects.
const other = $262.createRealm().global;
const f = other.eval("(function () {})");
const g = other.eval("(function* () {})");
print("other realm: " + (Object.getPrototypeOf(f.prototype) === other.Object.prototype) + " " +
      (Object.getPrototypeOf(g.prototype) === other.eval("Object.getPrototypeOf(function* () {}).prototype")));
// Read from this realm's code, made in the other realm's by a call.
const made = other.eval("() => function* () {}")();
print("made by a call: " + (Object.getPrototypeOf(made.prototype) ===
      other.eval("Object.getPrototypeOf(function* () {}).prototype")));

// A long parameter list keeps its "length" in a backing object from the start.
const long = new Function(Array.from({ length: 300 }, (_, i) => "a" + i).join(","), "");
print("long: " + long.length + " " + keys(long) + " " + desc(long, "prototype"));
const decl = eval("(function (" + Array.from({ length: 260 }, (_, i) => "b" + i).join(",") + ") {})");
print("long expression: " + decl.length + " " + keys(decl) + " " + (decl.prototype.constructor === decl));
