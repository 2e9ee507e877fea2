// The value of script and eval code is that of its last statement with a
// value: the statements before its last expression statement are compiled
// without theirs, and must leave nothing that shows through, whatever they
// are (loops with updates, breaks and continues, labels, switch, try,
// declarations) and wherever the list ends (after declarations, a
// statement without value, a throw).
var cases = [
  'for (var i = 0; i < 3; i++) i; 5',
  'var x = 1; for (var i = 0; i < 3; i++) x += i; x',
  'var y = 0; for (;;) { if (++y > 2) break; y; } y * 10',
  'l: { for (var i = 0; ; i++) { if (i == 1) continue; if (i > 2) break l; i; } } 7',
  'var n = 0; do { n++; } while (n < 3); switch (n) { case 3: "three"; } "after"',
  'try { 1 } finally { 2 }; 3',
  'var s = 0; for (var k in { a: 1, b: 2 }) s++; for (var v of [1, 2]) s += v; s',
  '2; for (var i = 0; i < 2; i++) ; 3; var z = 4;',
  'for (var k = 0; k < 2; k++) k; 8; let q = 1; function f() {}',
  'var w = 0; while (w < 2) w++; 9; if (false) 10;',
  '11; while (false) ;',
  'for (var i = 0; i < 2; i++) i; 12; for (var j = 0; j < 2; j++) j;',
  'for (var i = 0; i < 2; i++) i; 13; for (var j = 0; j < 2; j++) ;',
];
for (var c = 0; c < cases.length; c++) print(cases[c] + ' -> ' + eval(cases[c]));
try { eval('for (;;) throw 9; 1'); } catch (e) { print('thrown ' + e); }
print(eval('var t = 0; try { for (;;) { t++; if (t > 1) throw t; } } catch (e) { e; } "end " + t'));
