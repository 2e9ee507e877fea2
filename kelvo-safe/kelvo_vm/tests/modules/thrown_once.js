// The first error of a module is every later import's error too.
const seen = [];
const note = (e) => { seen.push(e); };
import('./lib/thrower.js').then(null, note);
import('./lib/thrower.js').then(null, note).then(() => {
  print(seen.length + ' ' + seen[0].message + ' ' + (seen[0] === seen[1]));
});
