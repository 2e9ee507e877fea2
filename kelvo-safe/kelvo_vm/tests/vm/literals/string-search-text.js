// expect: Return: "0,0,258,21,516,38,774,-1,1032,9,1285,28,1543,-1,322,9,true,1733|40,40,298,40,556,40,771,-1,1029,40,1287,40,1545,-1,41,2,false,1693|7,7,265,36,523,36,781,-1,1039,36,1297,36,1555,-1,81,3,false,1573|6,6,264,-1,522,-1,780,-1,1038,-1,1296,-1,1554,-1,41,2,false,1613|11,11,269,-1,527,-1,785,-1,1043,11,1301,-1,1559,-1,41,2,false,1573|23,23,281,23,539,-1,797,-1,1055,23,1313,-1,1571,-1,41,2,false,1653|33,33,291,33,549,-1,807,-1,1065,33,1323,33,1581,-1,41,2,false,1613|27,27,285,27,543,-1,801,-1,1059,27,1317,27,1575,-1,41,2,false,1493|1727,-1,1727,-1,1727,-1,1727,-1,1727,-1,1727,-1,1727,-1,2,1,true,1728|-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,1,1,false,1733|-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,1,1,false,1733|8|2|3|401|1720|-1|1733"
// oracle: node
// indexOf, includes, split and replaceAll over stored text with needles of
// one to eight bytes, in texts shorter and longer than a kilobyte, from
// several starts: ASCII, non-ASCII, a needle at the very end or one byte
// past it, a needle longer than the rest, and pairs split by a start index.
var out = [];
var short = 'alpha beta gamma delta \u00e9t\u00e9 na\u00efve \u65e5\u672c eta mu ';
var long = short.repeat(40) + 'needle-at-end';
var needles = ['a', 'mu', 'eta', 'beta', 'gamma', '\u00e9t\u00e9', '\u65e5\u672c e', 'na\u00efve \u65e5', 'at-end', 'needle-at-end!', 'zz'];
for (var n = 0; n < needles.length; n++) {
  var w = needles[n], row = [];
  for (var from = 0; from < long.length; from += 257) row.push(long.indexOf(w, from), short.indexOf(w, from % 60));
  row.push(long.split(w).length, short.split(w).length, long.includes(w, long.length - 13), long.replaceAll(w, '#').length);
  out.push(row.join(','));
}
var pair = 'x\uD83D\uDE00y\uD83D\uDE00z'.repeat(200);
out.push(pair.indexOf('\uD83D\uDE00y', 2), pair.indexOf('\uDE00y'), pair.indexOf('y\uD83D', 3), pair.split('\uD83D\uDE00').length);
out.push(long.indexOf('needle-at-end', long.length - 13), long.indexOf('needle-at-end', long.length - 12), long.indexOf('', long.length + 5));
return out.join('|');
