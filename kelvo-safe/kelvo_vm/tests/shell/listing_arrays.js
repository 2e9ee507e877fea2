// The arrays of Object.keys, Object.values and Object.entries at the sizes
// where their element blocks change class: each is written with its
// listing and padded with holes, so reading, growing and pushing past the
// listing finds no stray slot. Run under the collector's stress mode (one
// stress point in four collects).
var out = typeof print === "function" ? print : function (s) { console.log(s); };
function made(n, at) {
  var o = {};
  for (var i = 0; i < n; i++) o["k" + (i + at)] = i * 10 + at;
  return o;
}
var sizes = [1, 2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65, 100];
for (var s = 0; s < sizes.length; s++) {
  var n = sizes[s];
  var o = made(n, s);
  var keys = Object.keys(o), values = Object.values(o), entries = Object.entries(o);
  var row = [n, keys.length, keys[0], keys[n - 1], String(keys[n]), n in keys,
             values.length, values[n - 1], String(values[n]),
             entries.length, entries[n - 1].join("="), String(entries[n])];
  keys.length = n + 3;
  values.length = n + 2;
  row.push((n + 1) in keys, String(keys[n + 1]), (n + 1) in values, keys.length, values.length);
  keys.push("pushed");
  values.push(-1);
  row.push(keys.length, keys[n + 3], (n + 2) in keys, values[n + 2], values.length);
  // A second listing of the same object answers the same and shares nothing.
  var again = Object.keys(o);
  again[0] = "changed";
  row.push(Object.keys(o)[0], again.length, keys.indexOf("pushed"));
  out(row.join(" "));
}
// Listings made one after another, each kept: none overwrites another.
var kept = [];
for (var i = 0; i < 40; i++) kept.push(Object.keys(made(1 + (i % 7), i)));
var bad = 0;
for (i = 0; i < kept.length; i++) {
  if (kept[i].length !== 1 + (i % 7) || kept[i][0] !== "k" + i) bad++;
}
out("kept listings: " + kept.length + " wrong " + bad + " last " + kept[39].join(","));
