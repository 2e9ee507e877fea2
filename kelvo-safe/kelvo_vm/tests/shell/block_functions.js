// Functions declared in blocks of sloppy code: the block has its own binding
// of the name, set on entering the block, and the var binding of the name
// takes its value when the declaration is evaluated, unless a lexical
// binding or a parameter of the name is in the way (a simple catch parameter
// is not). Expected output recorded from node 20.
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
function unreached_case() { switch (1) { case 0: function f() {} } return typeof f; } print('unreached case', unreached_case());
function after_break() { switch (1) { case 1: break; function f() {} } return typeof f; } print('after break', after_break());
function closure_before() { var r = [], get = () => typeof f; { r.push(get()); function f() {} r.push(get()); } return r.join(); } print('closure before', closure_before());
function own_at_entry() { var r; { r = typeof f; function f() {} } return r; } print('own at entry', own_at_entry());
function closure_in_block() { var g; { g = () => f; function f() {} f = 2; } return g() + ',' + typeof f; } print('closure in block', closure_in_block());
function both_captured() { var outer = () => typeof f, inner; { inner = () => f; function f() {} f = 2; } return outer() + ',' + inner(); } print('both captured', both_captured());
function assign_after() { { function f() {} f = 1; } return typeof f; } print('assign after', assign_after());
function assign_before() { { f = 1; function f() {} } return typeof f; } print('assign before', assign_before());
function block_then_var() { var r = []; { function f() {} r.push(typeof f); f = 2; r.push(typeof f); } r.push(typeof f); return r.join(); } print('block then var', block_then_var());
function self_assign() { { function f() { f = 3; } f(); var r = f; } return r + ',' + typeof f; } print('self assign', self_assign());
function loop_twice() { var r = []; for (var i = 0; i < 2; i++) { r.push(typeof f); { function f() {} } } return r.join(); } print('loop twice', loop_twice());
function catch_param() { try { throw 1; } catch (f) { { function f() { return 2; } } var inner = f; } return inner + ',' + typeof f; } print('catch parameter', catch_param());
function catch_captured() { var get = () => typeof f; try { throw 1; } catch (f) { { function f() {} } var inner = typeof f; } return inner + ',' + get(); } print('catch captured', catch_captured());
function catch_pattern() { try { throw [1]; } catch ([cp]) { { function cp() {} } } return typeof cp; } print('catch pattern', catch_pattern());
function later_let_block() { { { function ll() {} } let ll = 1; } return typeof ll; } print('later let in block', later_let_block());
function later_let_top() { { function f() {} } let f = 1; return typeof f; } print('later let at top', later_let_top());
function same_block_twice() { { function f() { return 1; } function f() { return 2; } } return f(); } print('same block twice', same_block_twice());
function parameter_expressions(a = 1) { var get = () => typeof f; { get.before = get(); function f() {} } return get.before + ',' + get(); } print('parameter expressions', parameter_expressions());
function* generator_body() { var get = () => typeof f; { yield get(); function f() {} } yield get(); } print('generator body', [...generator_body()].join());
function with_eval() { var r = typeof f; { function f() {} } return r + ',' + eval('typeof f'); } print('with eval', with_eval());
function eval_in_block() { { function f() { return 1; } eval('{ function f() { return 2; } }'); var r = f(); } return r + ',' + f(); } print('eval in block', eval_in_block());
function eval_in_catch() { try { throw 1; } catch (f) { eval('{ function f() { return 2; } }'); var inner = f; } return inner + ',' + typeof f; } print('eval in catch', eval_in_catch());
function eval_var_in_catch() { try { throw 1; } catch (f) { eval('var f = 3'); var inner = f; } return inner + ',' + f; } print('eval var in catch', eval_var_in_catch());
var arrow = () => { var r = typeof f; { function f() {} } return r + ',' + typeof f; }; print('arrow', arrow());
function switch_closure(x) { var get = () => typeof f; switch (x) { case 1: var a = get(); function f() {} return a + ',' + get(); default: return get(); } } print('switch closure', switch_closure(1), switch_closure(2));
