function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.constructor.name); }
}
// `super[key]` reads the this binding before evaluating the key.
class Early extends Object { constructor() { super[super()]; } }
show('super[super()]', () => new Early());
var seen = [];
class Late extends Object { constructor() { super(); seen.push(super[(seen.push('key'), 'constructor')] === Object); } }
show('super[key] after super()', () => { new Late(); return seen.join(' '); });
class Literal { m() { return super['toString'] === Object.prototype.toString && super[0] === undefined; } }
show('literal keys', () => new Literal().m());
