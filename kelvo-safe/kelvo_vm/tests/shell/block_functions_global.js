// Functions declared in blocks of sloppy scripts: a global var binding of the
// name is made when the script starts, unless the name is declared
// lexically in the script or by an earlier one, or the global object cannot
// take it; the binding takes the function when the declaration is
// evaluated. Each case runs as its own script. Expected output recorded from
// node 20, except where marked *: where node throws, ECMA-262 asks for no var
// binding and no error; a function declaration leaves the script's
// completion value as it was, where node gives the function.
function run(name, src) { try { print(name, $262.evalScript(src)); } catch (e) { print(name, 'threw', e.name); } }
run('block', '{ function g1() { return 1; } } typeof g1 + g1()');
run('before', 'var r = typeof g2; { function g2() {} } r + "," + typeof g2');
run('descriptor', '{ function g3() {} } JSON.stringify(Object.getOwnPropertyDescriptor(globalThis, "g3"), (k, v) => typeof v === "function" ? "fn" : v)');
run('if', 'if (true) function g4() {} typeof g4');
run('if else', 'if (true) { function g5() {} } else { function g5b() {} } typeof g5 + "," + typeof g5b + "," + ("g5b" in globalThis)');
run('switch', 'switch (2) { case 2: function g7() {} } typeof g7');
run('default', 'switch (0) { default: function g8() {} } typeof g8');
run('labelled in block', '{ l1: function g9() {} } typeof g9');
run('labelled block', 'l2: { function g10() {} } typeof g10');
run('called later', '{ function g11() { return 11; } } function use() { return g11(); } use()');
run('loop', 'for (var i = 0; i < 1; i++) { function g12() {} } typeof g12');
run('try', 'try { function g13() {} } finally {} typeof g13');
run('let in script', 'let g14 = 1; { function g14() {} } typeof g14');
$262.evalScript('let g15 = 1;');
run('let of earlier script *', '{ function g15() {} } typeof g15 + "," + ("g15" in globalThis)');
$262.evalScript('const g16 = 1;');
run('const of earlier script *', '{ function g16() {} } typeof g16 + "," + ("g16" in globalThis)');
$262.evalScript('class g17 {}');
run('class of earlier script *', '{ function g17() {} } String(g17).slice(0, 5) + "," + ("g17" in globalThis)');
run('inner let', '{ let g18 = 1; { function g18() {} } } typeof g18');
run('var', 'var g19 = 1; { function g19() {} } typeof g19');
Object.defineProperty(globalThis, 'g20', { value: 1, writable: false, configurable: false });
run('read-only', '{ function g20() {} } typeof g20');
run('NaN', '{ function NaN() {} } typeof NaN');
run('undefined', '{ function undefined() {} } typeof undefined');
run('strict', '"use strict"; { function g21() {} } typeof g21');
run('two blocks', '{ function g22() { return 1; } } { function g22() { return 2; } } g22()');
run('async', '{ async function g23() {} } typeof g23');
run('top level and block', 'function g24() { return 1; } { function g24() { return 2; } } g24()');
run('unreached case', 'switch (1) { case 0: function h1() {} } typeof h1 + "," + ("h1" in globalThis)');
run('closure before', 'var r1 = [], get1 = () => typeof h2; { r1.push(get1()); function h2() {} r1.push(get1()); } r1.join()');
run('assignment in block', '{ function h3() {} h3 = 1; } typeof h3');
run('catch parameter', 'try { throw 1; } catch (h4) { { function h4() {} } var i4 = h4; } i4 + "," + typeof h4');
run('property before', 'var d6 = JSON.stringify(Object.getOwnPropertyDescriptor(globalThis, "h6")); { function h6() {} } d6');
run('own at entry', 'var r7; { r7 = typeof h7; function h7() {} } r7');
run('completion value *', '1; { function h8() {} }');
run('captured in block', '{ function h9() {} var g9 = () => h9; h9 = 5; } typeof h9 + "," + g9()');
run('same block twice', '{ function h10() { return 1; } function h10() { return 2; } } h10()');
Object.defineProperty(globalThis, 'g25', { get() { return 5; }, configurable: true });
run('accessor', '{ function g25() {} } typeof g25');
Object.preventExtensions(globalThis);
run('not extensible *', '{ function g26() {} } typeof g26 + "," + ("g26" in globalThis)');
run('not extensible, top level', 'function g27() {} typeof g27');
run('not extensible, existing', '{ function g1() { return 2; } } g1()');
