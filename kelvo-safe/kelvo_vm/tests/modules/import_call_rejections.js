// What import() rejects with, never throwing at the call.
const cases = [
  () => import('./lib/dep.js', 5),
  () => import('./lib/dep.js', {with: 1}),
  () => import('./lib/dep.js', null),
  () => import('./lib/dep.js', {with: {zz: 'x'}}),
  () => import('./lib/dep.js', {with: {type: 1}}),
  () => import({toString() { throw new URIError('no text'); }}),
  () => import('./lib/dep.js', {get with() { throw new EvalError('no with'); }}),
];
let chain = Promise.resolve();
for (const c of cases) {
  chain = chain.then(() => c().then(() => print('fulfilled'), (e) => print(e.name + ': ' + e.message)));
}
chain.then(() => import('./lib/dep.js', {with: {type: 'js'}})).then((ns) => print('x ' + ns.x));
