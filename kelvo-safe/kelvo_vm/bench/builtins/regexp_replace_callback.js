// 2,000 global replaces with a callback over a 2,006-unit subject that is
// not ASCII (412 matches each, two groups apiece)
// (kelvo_shell --bench N --per 824000: matches).
function run() {
  var line = 'caf\u00e9 na\u00efve stra\u00dfe \u65e5\u672c pair \ud83d\ude00 end, ';
  var text = '';
  while (text.length < 2000) text += line;
  var total = 0;
  for (var r = 0; r < 2000; r++) {
    total += text.replace(/(\S+) (\S)/g, function (m, a, b) { return b + a.length; }).length;
  }
  return total;
}
print("checksum " + run());
