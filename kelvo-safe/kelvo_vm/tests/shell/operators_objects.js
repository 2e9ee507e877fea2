// Operators over objects: ToPrimitive runs the object's methods (with the
// hint the operator gives) while the interpreter is parked.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ': ' + e.message); }
}
var log = '';
function note(text) { log = log === '' ? text : log + ', ' + text; }
function tracked(name, value) {
  return { valueOf() { note(name + '.valueOf'); return value; }, toString() { note(name + '.toString'); return 'S' + name; } };
}
function hinted() {
  var o = {};
  o[Symbol.toPrimitive] = function (hint) { note('hint ' + hint); return hint === 'number' ? 7 : 'h'; };
  return o;
}
function run(label, f) {
  log = '';
  show(label, () => { var r = f(); return r + ' [' + log + ']'; });
}

run('string plus object', () => '' + {});
run('object plus number', () => tracked('a', 1) + 2);
run('left converts first', () => tracked('a', 1) + tracked('b', 'x'));
run('minus', () => tracked('a', 10) - tracked('b', 3));
run('times a hinted object', () => hinted() * 2);
run('plus a hinted object', () => hinted() + 1);
run('template substitution', () => `${hinted()}|${tracked('a', 1)}`);
run('unary minus', () => -tracked('a', 4));
run('unary plus', () => +hinted());
run('bitwise not', () => ~tracked('a', 5));
run('increment a local', () => { var o = tracked('a', 41); o++; return o; });
run('increment a property', () => { var h = { p: tracked('a', 1) }; h.p += 1; return h.p; });
run('less than', () => tracked('a', 1) < tracked('b', 2));
run('greater than converts the left first', () => tracked('a', 3) > tracked('b', 2));
run('loose equality with a number', () => tracked('a', 3) == 3);
run('loose equality with a string', () => 'Sa' == { toString() { note('toString'); return 'Sa'; }, valueOf: undefined });
run('loose equality of two objects', () => tracked('a', 1) == tracked('b', 1));
run('loop bound an object', () => { var n = 0; for (var i = 0; i < tracked('a', 3); i++) n++; return n; });
run('a date-like toString first', () => { var o = { toString() { return 'T'; }, valueOf() { return 1; } }; return `${o}` + (o + ''); });
show('valueOf and toString both objects', () => ({ valueOf() { return {}; }, toString() { return {}; } }) + 1);
show('symbol in a template', () => `${Symbol('s')}`);
show('a throwing valueOf', () => { var o = { valueOf() { throw new RangeError('from valueOf'); } }; return o * 2; });
show('bigint and an object', () => 1n + { valueOf() { return 2n; } });
show('bigint mixed through an object', () => 1n + { valueOf() { return 2; } });
