// The global eval, direct eval and the declarations of eval code. Direct
// evals sit at the top level or in arrow functions, which make no
// arguments object.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ': ' + e.message); }
}
var indirect = eval;

// Values and completion values
show('1+1', () => eval('1+1'));
show('number', () => eval(42));
show('no argument', () => eval());
show('indirect no argument', () => indirect());
var object = new Error('kept');
show('object', () => eval(object) === object);
show('empty', () => eval(''));
show('blanks', () => eval('  \n '));
show('directive only', () => eval("'abc'"));
show('directive and var', () => eval("'a'; var x;"));
show('statement value', () => eval('if (true) 3; else 4;'));
show('indirect value', () => indirect('6 * 7'));

// Scopes
var g = 'global';
show('direct and indirect scope', () => { var g = 'local'; return eval('g') + ' ' + indirect('g'); });
eval('var sloppyGlobal = 1');
show('sloppy eval declares a global', () => typeof sloppyGlobal);
eval("'use strict'; var strictGlobal = 1");
show('strict eval declares no global', () => typeof strictGlobal);
show('direct eval declares in the function', () => { eval('var inner = 5'); return inner; });
show('no leak from the arrow', () => typeof inner);
show('strict caller', () => { 'use strict'; eval('var hidden = 1'); return typeof hidden; });
show('let stays in the eval', () => { eval('let scoped = 1; const k = 2;'); return typeof scoped + ' ' + typeof k; });
show('two declarations bind the second', () => { eval('function twice() { return 1 } function twice() { return 2 }'); return twice(); });
show('function declared globally', () => { indirect('function made() { return 7 }'); return made(); });
show('eval function sees the eval scope', () => { eval('var seen = 3; function look() { return seen; }'); return look(); });

// Context checks
show('new.target in indirect eval', () => indirect('new.target'));
show('new.target at top level', () => eval('new.target'));
show('super property outside a method', () => eval('super.x'));
show('super call outside a derived constructor', () => eval('super()'));

// Parse failures
show('lone parenthesis', () => eval('('));
var deep = '';
for (var i = 0; i < 3001; i++) deep += '(';
show('nests too deeply', () => eval(deep));
show('throwing eval', () => eval("throw new TypeError('five')"));
show('after a throwing eval', () => { try { eval('throw 1'); } catch (e) {} return eval('2'); });

// Declaration checks
let lexical = 1;
show('var over a global let', () => indirect('var lexical'));
show('var in an arrow beside a global let', () => eval('var lexical = 2; lexical'));
try { eval('var lexical'); } catch (e) { print('top-level var over a global let: ' + e.name + ': ' + e.message); }
show('var over an enclosing let', () => { let y = 1; { eval('var y'); } });
show('var over a block let', () => { { let y = 1; eval('var y'); } });
show('no binding made by a refused eval', () => { try { indirect('var fresh1; var lexical'); } catch (e) {} return typeof fresh1; });

// Private names: the enclosing classes decide the names the text uses
// outside classes of its own.
class Holder {
  #kept = 'kept';
  static #counter = 0;
  read() { return eval('this.#kept'); }
  has() { return eval('#kept in this'); }
  missing() { return eval('this.#absent'); }
  missingIn() { return eval('#absent in this'); }
  nested() { return eval('class Inner { #own = 4; get(o) { return o.#own; } } new Inner().get(new Inner())'); }
  static count() { return eval('++Holder.#counter'); }
}
var holder = new Holder();
show('private name of the enclosing class', () => holder.read());
show('private in', () => holder.has());
show('undeclared private name', () => holder.missing());
show('undeclared private name in', () => holder.missingIn());
show('private name of a class of the text', () => holder.nested());
show('static private name', () => Holder.count());
show('private name outside classes', () => eval('this.#kept'));
show('private name in an indirect eval', () => indirect('this.#kept'));

// Functions that make an arguments object, called without arguments.
function countArguments() { return arguments.length; }
show('arguments of a call without arguments', () => countArguments());
function evalInFunction() { return eval('typeof arguments'); }
show('direct eval in a function called without arguments', () => evalInFunction());
