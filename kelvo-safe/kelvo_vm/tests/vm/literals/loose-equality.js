// expect: Return: "1100000000000000000000000 1100000000000000000000000 00100010000100010000010T0 00011100011000100011000T0 00011100011000100011000T0 00011100011000100011000T0 00100010000100010000010T0 00000001000010000000000T0 00000000000000000000000T0 00011100010000100010000T0 00011100001000100001000T0 00100010000100010000010T0 00000001000010000000000T0 00000000000001000000001T0 00011100011000100011000T0 00100010000100010000010T0 00000000000000001000000T0 0000000000000000010000000 0001110001000010001000000 0001110000100010000100000 0000000000000000000010000 0010001000010001000001000 0000000000000100000000100 00TTTTTTTTTTTTTTT00000010 0000000000000000000000001 true true false true 1 true,true,false,false,false,false,false"
// Loose equality and inequality, as values and as jumps, over every pair of
// a table of values: undefined and null against each other and everything
// else, numbers, strings and big integers across forms, symbols, objects
// converted through valueOf and toString (counted), proxies; a nullish test.
var vals = [undefined, null, true, false, 0, -0, 1, 1.5, NaN, "", "0", "1", "1.5", "a", 0n, 1n, Symbol.iterator,
  {}, [], [0], function () {}, { valueOf: function () { return 1; } }, { toString: function () { return "a"; } },
  Object.create(null), new Proxy({}, {})];
var out = [];
for (var i = 0; i < vals.length; i++) {
  var row = "";
  for (var j = 0; j < vals.length; j++) {
    var a = vals[i], b = vals[j], r;
    try { r = (a == b ? "1" : "0") + (a != b ? "1" : "0"); if (a == b) r += "j"; if (a != b) r += "k"; } catch (e) { r = "T"; }
    row += r.length === 3 ? r[0] : r;
  }
  out.push(row);
}
var calls = 0, logged = { valueOf: function () { calls++; return 2; } };
out.push(logged == 2, logged != null, null == logged, undefined == null, calls);
function nullish(x) { return x == null; }
out.push([undefined, null, 0, "", false, NaN, {}].map(nullish).join());
return out.join(" ");
