// Large objects used as maps: deletes from the front, the back, the middle
// and in scattered runs, interleaved with reads of every key, re-adds of
// deleted keys and fresh adds. After each phase every remaining key must
// still find its own value, and Object.keys, for-in and JSON.stringify must
// list the keys in creation order. The key position index of a large object
// is kept across many deletes before it is renumbered, so the phases run
// past that point several times. Also for-in over values that are not plain
// objects and walks begun, broken off and nested.
function check(o, label) {
  var keys = Object.keys(o), bad = 0, walked = [];
  for (var i = 0; i < keys.length; i++) if (o[keys[i]] !== "v" + keys[i]) bad++;
  for (var k in o) walked.push(k);
  var h = 0, s = keys.join(",");
  for (i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) >>> 0;
  print(label + ": " + keys.length + " keys, " + bad + " wrong, for-in " +
        (walked.join(",") === s ? "same" : "DIFFERENT") + ", json " +
        (Object.keys(JSON.parse(JSON.stringify(o))).join(",") === s ? "same" : "DIFFERENT") + ", order " + h);
}
function put(o, k) { o[k] = "v" + k; }
function make(n, prefix) {
  var o = {};
  for (var i = 0; i < n; i++) put(o, prefix + i);
  return o;
}

[40, 150].forEach(function (n) {
  var o = make(n, "k");
  for (var i = 0; i < 10; i++) delete o["k" + i];
  check(o, n + " front");
  for (i = n - 1; i >= n - 10; i--) delete o["k" + i];
  check(o, n + " back");
  // A read of a later key between deletes uses the kept index.
  for (i = 10; i < n - 11; i += 3) {
    delete o["k" + i];
    if (o["k" + (i + 1)] !== "vk" + (i + 1)) print("lost k" + (i + 1) + " after deleting k" + i);
  }
  check(o, n + " every third");
  for (i = 10; i < n - 10; i += 6) put(o, "k" + i);
  check(o, n + " half re-added at the end");
  for (i = 0; i < n / 2; i++) put(o, "x" + i);
  for (i = 0; i < n / 2; i += 2) delete o["x" + i];
  check(o, n + " fresh keys added, half deleted");
  for (i = 0; i < n; i++) { if (i % 5 !== 0) delete o["k" + i]; }
  check(o, n + " most deleted");
  var left = Object.keys(o);
  for (i = 0; i < left.length; i++) delete o[left[i]];
  check(o, n + " emptied");
  put(o, "again");
  check(o, n + " one added to the emptied object");
});

// Deletes and adds alternating on one key set, with "in" and hasOwnProperty.
var m = make(60, "m"), wrong = 0;
for (var round = 0; round < 30; round++) {
  var k = "m" + ((round * 37) % 60);
  if (k in m) delete m[k]; else put(m, k);
  if ((k in m) !== m.hasOwnProperty(k)) wrong++;
  for (var j = 0; j < 60; j += 7) {
    var q = "m" + j;
    if (q in m && m[q] !== "v" + q) wrong++;
  }
}
print("toggled: " + wrong + " wrong");
check(m, "toggled");

// Keys deleted during a for-in over a large object are skipped.
var d = make(64, "d"), seen = [];
for (var key in d) {
  seen.push(key);
  if (key === "d0") for (var i = 1; i < 64; i += 2) delete d["d" + i];
}
print("deleted during the walk: " + seen.length + " " + seen.slice(0, 5).join(","));

// For-in over values other than plain objects, and walks left early, nested
// and begun again.
var kinds = [null, undefined, "ab", 7, [5, 6], function f() {}, new String("xy"), Object.create(null)];
print("kinds: " + kinds.map(function (v) { var r = []; for (var k in v) r.push(k); return r.join("+") || "-"; }).join(" "));
var p = { a: 1, b: 2, c: 3 }, outer = [];
for (var a in p) {
  for (var b in p) { if (b === "b") break; outer.push(a + b); }
  if (a === "b") continue;
  outer.push(a);
}
print("nested: " + outer.join(","));
function firstKey(o) { for (var k in o) return k; return "-"; }
var fk = [];
for (var i = 0; i < 5; i++) fk.push(firstKey(i % 2 ? p : {}));
print("first keys: " + fk.join(","));
function* gen(o) { for (var k in o) yield k; }
var g1 = gen({ s: 1, t: 2, u: 3 }), g2 = gen({ v: 1 });
print("generators: " + [g1.next().value, g2.next().value, g1.next().value, g2.next().done, g1.next().value, g1.next().done].join(","));
