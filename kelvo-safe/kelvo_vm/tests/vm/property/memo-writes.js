// expect: Return: "138/-66/12/yhitsx|2/-56/12/xyhits|68/-1/12/xyhits|18/15/6/xyhits|-5,-6,-7,-8,-9,-10,-11,-12|TypeError65,TypeError75,TypeError85|46186"
// Compound writes of existing properties at sites whose reads know the
// objects' layout (`o.x += d`, counters on instances), and the changes such
// a write must see while the loop runs: the property made read-only on one
// object of the layout (the others still take writes) or turned into an
// accessor, an object frozen, a key deleted and added again, a setter put on
// the prototype for the same key (the own property still takes the write),
// and strict code that must throw on a read-only slot.
var out = [];
function Body(x, y) { this.x = x; this.y = y; this.hits = 0; }
function step(b, d) { b.x += d; b.y -= d; b.hits++; return b.x; }
var bodies = [];
for (var i = 0; i < 4; i++) bodies.push(new Body(i, 10 * i));
var log = [];
for (var r = 0; r < 12; r++) {
  if (r === 2) Object.defineProperty(bodies[1], 'x', { writable: false });
  if (r === 4) Object.defineProperty(bodies[2], 'y', { get: function () { return -1; }, set: function (v) { log.push(v); }, configurable: true });
  if (r === 6) Object.freeze(bodies[3]);
  if (r === 8) { delete bodies[0].x; bodies[0].x = 100; }
  if (r === 9) Object.defineProperty(Body.prototype, 'hits', { set: function (v) { log.push('proto' + v); }, configurable: true });
  for (var i = 0; i < bodies.length; i++) step(bodies[i], r);
}
for (var i = 0; i < bodies.length; i++) out.push(bodies[i].x + '/' + bodies[i].y + '/' + bodies[i].hits + '/' + Object.keys(bodies[i]).join(''));
out.push(log.join(','));
var thrown = [];
(function () {
  'use strict';
  function bump(o) { o.n += 1; return o.n; }
  var a = { n: 0 }, b = { n: 0 };
  for (var i = 0; i < 5; i++) { bump(a); bump(b); }
  Object.defineProperty(b, 'n', { writable: false });
  for (var i = 0; i < 3; i++) {
    try { bump(a); bump(b); } catch (e) { thrown.push(e.constructor.name + a.n + b.n); }
  }
})();
out.push(thrown.join(','));
var grid = [];
for (var i = 0; i < 50; i++) grid.push({ v: i, w: 0 });
for (var r = 0; r < 20; r++) for (var i = 0; i < grid.length; i++) { grid[i].w += grid[i].v; grid[i].v = grid[i].v * 2 % 97; }
var total = 0;
for (var i = 0; i < grid.length; i++) total += grid[i].w;
out.push(total);
return out.join('|');
