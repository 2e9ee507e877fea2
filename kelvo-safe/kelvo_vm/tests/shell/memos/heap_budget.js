// Run under a heap limit of 2,000,000 bytes (see the .args file): garbage of
// many times the limit is collected before the limit is reached, while the
// live heap grows and the collections come further apart; a live heap over
// the limit is then refused with out of memory (after a collection, which
// frees the garbage dropped just before).
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
var kept = [], sum = 0;
for (var round = 0; round < 20; round++) {
  // About 320 KB of garbage a round, 6.4 MB in all.
  var junk = [];
  for (var i = 0; i < 10; i++) junk.push(new Array(4000).fill(round));
  sum += junk[9][3999];
  // About 16 KB kept a round, 320 KB in all.
  kept.push(new Array(2000).fill(round));
}
out("garbage rounds: " + sum + " kept " + kept.length);
var p = Promise.resolve(0);
for (var j = 0; j < 200; j++) p = p.then(function (v) { return v + 1; });
p.then(function (v) {
  out("promise chain: " + v);
  kept = null;
  var more = [];
  try {
    for (;;) more.push(new Array(2500).fill(1));
  } catch (e) {
    out("caught " + e);
  }
});
