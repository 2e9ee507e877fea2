// map stores its results straight into the slots of a result array that
// %Array% made: under collections that move records the stores must reach
// the result's current storage.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
var src = [];
for (var i = 0; i < 200; i++) src.push(i);
delete src[7];
// Each result an allocated object: collections run between the stores.
var objects = src.map(function (x, k) { return { v: x, k: k, s: "n" + x }; });
var ok = true;
for (var j = 0; j < 200; j++) {
  if (j === 7) { ok = ok && !(7 in objects); continue; }
  ok = ok && objects[j].v === j && objects[j].k === j && objects[j].s === "n" + j;
}
out("objects: " + objects.length + " " + ok + " " + JSON.stringify(objects[199]));
// The source grown and shrunk by the callback while results are stored.
var walked = [1, 2, 3, 4, 5, 6, 7, 8];
var seen = "";
var changed = walked.map(function (x, k, a) {
  seen += x;
  if (k === 1) { a.push([x]); a.length = 6; }
  if (k === 2) delete a[4];
  return [x, k];
});
out("changed: " + changed.length + " " + JSON.stringify(changed) + " " + seen);
// A callback that throws after some stores, then a map of the same source.
try {
  src.map(function (x) { if (x === 120) throw new RangeError("at " + x); return { x: x }; });
} catch (e) {
  out("thrown: " + e.name + " " + e.message);
}
out("again: " + src.map(function (x) { return x + 1; }).slice(195).join(","));
// A species subclass's result is written through the full define.
class Sub extends Array {}
var sub = Sub.from(src.slice(0, 5)).map(function (x) { return { x: x }; });
out("subclass: " + (sub instanceof Sub) + " " + sub.map(function (o) { return o.x; }).join(","));
