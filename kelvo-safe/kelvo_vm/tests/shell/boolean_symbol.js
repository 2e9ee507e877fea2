// Boolean and Symbol: conversions, wrappers, the global symbol registry.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ': ' + e.message); }
}

show('Boolean calls', function () { return Boolean(0) + ' ' + Boolean('false') + ' ' + Boolean() + ' ' + Boolean({}); });
show('new Boolean', function () { var b = new Boolean(false); return typeof b + ' ' + b.valueOf() + ' ' + b.toString(); });
show('Boolean toString of 1', function () { return Boolean.prototype.toString.call(1); });
show('Boolean valueOf of object', function () { return Boolean.prototype.valueOf.call({}); });
show('Boolean subclass', function () {
  class B extends Boolean {}
  var b = new B(1);
  return (b instanceof B) + ' ' + b.valueOf();
});

show('new Symbol', function () { return new Symbol({toString: function () { throw new Error('read'); }}); });
show('Symbol descriptions', function () {
  return String(Symbol().description) + ' ' + Symbol().toString() + ' [' + Symbol('').description + '] ' +
         Symbol('d').toString() + ' ' + Symbol(undefined).toString();
});
show('Symbol of symbol', function () { return Symbol(Symbol('x')); });
show('Symbol.for', function () {
  var long = 'abcdefghij';
  return (Symbol.for('x') === Symbol.for('x')) + ' ' + (Symbol.for('ab') === Symbol.for('a' + 'b')) + ' ' +
         (Symbol.for(long) === Symbol.for('abcde' + 'fghij')) + ' ' + (Symbol.for('x') === Symbol('x'));
});
show('Symbol.keyFor', function () {
  return Symbol.keyFor(Symbol.for('k')) + ' ' + Symbol.keyFor(Symbol.iterator) + ' ' + Symbol.keyFor(Symbol('k'));
});
show('Symbol.keyFor string', function () { return Symbol.keyFor('k'); });
show('Symbol valueOf', function () {
  var s = Symbol('w');
  return (Object(s).valueOf() === s) + ' ' + (Object(s)[Symbol.toPrimitive]('number') === s) + ' ' +
         Object(s).description;
});
show('Symbol valueOf of object', function () { return Symbol.prototype.valueOf.call({}); });
show('Symbol description of object', function () { return Object.getOwnPropertyDescriptor(Symbol.prototype, 'description').get.call(1); });

