// Functions declared in blocks of sloppy code: the var binding of the name
// is written when the block is entered, unless a lexical binding or a
// parameter of the name is in the way. Expected output recorded from node 20.
{ function f() { return 1 } } { function f() { return 2 } } print(f());
if (true) function g() {} ; print(typeof g);
if (false) ; else function h() {} ; print(typeof h);
switch (1) { case 1: function s() {} } print(typeof s);
var v; { function v() {} } print(typeof v);
(function () { print(typeof early); { function early() {} } print(typeof early); })();
function param(x) { { function x() {} } return typeof x; } print(param(1));
function lexical() { let z = 1; { function z() {} } return typeof z; } print(lexical());
function outer_block() { { let w = 1; { function w() {} } } return typeof w; } print(outer_block());
function closure() { var read = () => c; var c; { function c() {} } return typeof read(); } print(closure());
function later() { { function k() { return 1 } } { function k() { return 2 } } return k(); } print(later());
function skipped() { if (false) { function n() {} } return typeof n; } print(skipped());
function strict_body() { 'use strict'; { function m() {} } return typeof m; } print(strict_body());
eval('{ function e1() {} }');
print(typeof e1, Object.getOwnPropertyDescriptor(globalThis, 'e1').configurable);
function in_eval() { eval('{ function e2() {} }'); return typeof e2; } print(in_eval());
