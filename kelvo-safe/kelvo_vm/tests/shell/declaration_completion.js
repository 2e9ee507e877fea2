// Declarations complete with no value: the value of eval code is the last
// statement's that has one, whatever declarations follow it.
var cases = [
  '7; let a;',
  '7; let b = 8;',
  '7; const c = 8;',
  '7; var d = 8;',
  '7; var e;',
  '7; let [f, g] = [8, 9];',
  '7; var { h } = { h: 8 };',
  '7; class C {}',
  '7; let i; var j = 8; class D {}',
  'let k = 8;',
  'class E {}',
  '7; { let l = 8; }',
  '7; if (true) { let m = 8; }',
  '7; do { let n = 8; } while (false)',
  '7; for (let o = 0; o < 2; o++) { o; let p = 9; }',
  '7; try { let q = 8; } finally {}',
];
for (var i = 0; i < cases.length; i++) print(cases[i] + ' -> ' + eval(cases[i]));
// A throwing initialiser leaves nothing behind on the stack.
try { eval('7; let r = (() => { throw 5; })();'); } catch (e) { print('thrown ' + e); }
print(eval('try { 6; let s = null.x; } catch (e) { 4; }'));
