// The reviver walk, toJSON and replacer calls with a collection at every
// safepoint: each call allocates, so every value held across one moves.
var text = '{"a":[1,"two",{"b":[3,4],"c":"five"}],"d":{"e":null,"f":[{"g":6}]},"h":"eight"}';
var revived = JSON.parse(text, function (k, v) {
  var junk = {k: k + '!', list: [k, k, k]};
  if (typeof v === 'number') return v * 2 + junk.list.length - 3;
  if (k === 'c') return undefined;
  return v;
});
print(JSON.stringify(revived));
var calls = 0;
var out = JSON.stringify(revived, function (k, v) {
  calls++;
  var junk = [k, {v: v}, 'x' + k];
  if (typeof v === 'string') return v + junk.length;
  return v;
}, 1);
print(out.length + ' ' + calls);
var withToJSON = {a: {toJSON: function (k) { var j = {}; j[k] = [k, k]; return j; }}, b: [{toJSON: function (k) { var o = {}; o[k] = k; return 'i' + k + JSON.stringify(o); }}]};
print(JSON.stringify(withToJSON));
print(JSON.stringify({x: revived, y: [revived.d, revived.d]}, ['x', 'y', 'a', 'd', 'f', 'g', 0, 1]));
