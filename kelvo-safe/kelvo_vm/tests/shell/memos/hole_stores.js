// Stores into the holes of arrays made by Array(n), filled from the end
// down as a bit-parallel search fills its rows, and the same stores where
// [[Set]] must not define a plain element: an index setter or a read-only
// index on a prototype, a frozen, sealed or non-extensible array, a
// read-only length, element descriptors elsewhere and a backing object.
if (typeof print !== "function") print = function (s) { console.log(s); };
// Lines are kept in one string and printed at the end, once the
// prototypes are as they were.
let lines = "";
function line(s) { lines += s + "\n"; }
function fill(a, from) {
  for (let j = a.length - 1; j >= from; j -= 1) a[j] = (j & 1 ? a[j + 1] << 1 : j) | 1;
  return a;
}
function show(a) {
  let out = "";
  for (let i = 0; i < a.length; i++) out += (i ? "," : "") + (Object.hasOwn(a, i) ? String(a[i]) : "_");
  return out;
}
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name; } }

// Rows of every flat size and a large one, warmed first.
for (const n of [1, 3, 7, 12, 30, 70, 300]) {
  let last = null;
  for (let round = 0; round < 3; round++) last = fill(Array(n + 2), 1);
  line("rows " + n + ": " + (n <= 12 ? show(last) : show(last).length + " " + last[1] + " " + last[n]));
}
// Rows kept from one pass to the next, as the search keeps its last row.
let prev = [];
for (let i = 0; i < 4; i++) {
  const row = Array(10);
  row[9] = (1 << i) - 1;
  for (let j = 8; j >= 1; j--) row[j] = ((row[j + 1] << 1) | 1) & (i ? prev[j + 1] | prev[j] : 5);
  prev = row;
}
line("kept: " + show(prev));

// A setter on Array.prototype at an index: the store calls it and the hole stays.
const seen = [];
Object.defineProperty(Array.prototype, "2", { set(v) { seen.push("A" + v); }, configurable: true });
line("proto setter: " + show(fill(Array(5), 0)) + " " + seen.join(" "));
delete Array.prototype[2];
line("after delete: " + show(fill(Array(5), 0)));
// A read-only index on Object.prototype: sloppy stores are dropped, strict ones throw.
Object.defineProperty(Object.prototype, "1", { value: "ro", writable: false, configurable: true });
line("read-only proto: " + show(fill(Array(4), 0)) + " " +
      attempt(function () { "use strict"; const a = Array(3); a[1] = 9; return show(a); }));
delete Object.prototype[1];
line("after delete: " + show(fill(Array(4), 0)));
// A getter alone on the prototype: sloppy drops, strict throws.
Object.defineProperty(Array.prototype, "0", { get() { return "g"; }, configurable: true });
line("proto getter: " + show(fill(Array(3), 0)) + " " +
      attempt(function () { "use strict"; const a = Array(2); a[0] = 1; return a[0]; }));
delete Array.prototype[0];

// Arrays that refuse new elements.
const frozen = Object.freeze(Array(4)), sealed = Object.seal(Array(4)), fixed = Object.preventExtensions(Array(4));
for (const [name, a] of [["frozen", frozen], ["sealed", sealed], ["fixed", fixed]]) {
  fill(a, 0);
  line(name + ": " + show(a) + " " + attempt(function () { "use strict"; a[2] = 1; return show(a); }));
}
const shortLength = Array(4);
Object.defineProperty(shortLength, "length", { writable: false });
fill(shortLength, 0);
line("read-only length: " + show(shortLength) + " " + shortLength.length);

// Element descriptors elsewhere in the array, an accessor element, a backing object.
const described = Array(6);
Object.defineProperty(described, 5, { value: 50, writable: false, enumerable: true, configurable: false });
let calls = 0;
Object.defineProperty(described, 3, { get() { return "x"; }, set(v) { calls += v; }, configurable: true });
for (let j = 4; j >= 0; j--) described[j] = j * 10;
line("descriptors: " + show(described) + " calls " + calls + " " + Object.getOwnPropertyDescriptor(described, 4).writable);
const backed = Array(5);
backed.tag = "t";
fill(backed, 0);
line("backed: " + show(backed) + " " + backed.tag);

// A proxy and a subclass over the same stores.
const logged = [];
const proxied = new Proxy(Array(3), { set(t, k, v) { logged.push(k); t[k] = v; return true; } });
for (let j = 2; j >= 0; j--) proxied[j] = j;
line("proxy: " + show(proxied) + " " + logged.join(","));
class Row extends Array {}
const sub = new Row(4);
fill(sub, 0);
line("subclass: " + show(sub) + " " + (sub instanceof Row));
// A value that throws while it is computed leaves the hole as it was.
const partial = Array(4);
line("thrown: " + attempt(function () { for (let j = 3; j >= 0; j--) partial[j] = j === 1 ? null.x : j; }) + " " + show(partial));
print(lines.slice(0, -1));
