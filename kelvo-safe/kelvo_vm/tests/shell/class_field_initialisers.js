// Field initialisers of a class with its own constructor run as code of
// their own: a direct eval there refuses `arguments`, new.target is
// undefined, and this is the new instance, all before the parameters bind.
let executed = false;
for (const make of [
  () => class { x = eval('executed = true; arguments;'); constructor() {} },
  () => class { x = () => eval('executed = true; arguments;'); constructor() { this.x(); } },
  () => class { #x = () => { const t = () => eval('executed = true; arguments'); t(); }; constructor() { this.#x(); } },
]) {
  try {
    new (make())(1, 2);
    print('no error');
  } catch (e) {
    print(`${e.constructor.name} ${executed}`);
  }
}
const order = [];
class C {
  self = (() => this)();
  target = (() => new.target)();
  seen = eval('typeof this.self');
  constructor(a = order.push('parameters')) {
    order.push(`body ${arguments.length} ${this.seen}`);
  }
  [(order.push('key'), 'k')] = order.push('field');
}
const c = new C();
print([c.self === c, c.target, order.join(',')].join(' '));
class D extends C {
  d = (() => this)();
  constructor(...args) { super(...args); order.push(`derived ${args.length}`); }
}
const d = new D(7, 8);
print([d.d === d, d.self === d, order.slice(-1)[0]].join(' '));
