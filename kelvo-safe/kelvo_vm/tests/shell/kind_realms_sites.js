// One site reads objects of two realms in turn: the caches and memos of a
// kind's standing shape keep each realm's answers apart.
const other = $262.createRealm().global;
other.Array.prototype.tag = 'theirs';
Array.prototype.tag = 'ours';
other.Map.prototype.tag = 'their map';
const pairs = [[[1, 2], other.eval('[3, 4, 5]')], [new Map([[1, 1]]), new other.Map()]];
const reads = [];
function read(o) {
  return `${o.tag}:${o.constructor === Array || o.constructor === Map}:${o.length ?? o.size}:${o[0]}`;
}
for (let i = 0; i < 6; i++) {
  for (const [ours, theirs] of pairs) reads.push(read(i % 2 ? theirs : ours));
}
for (let i = 0; i < reads.length; i += 4) print(reads.slice(i, i + 4).join(' '));
// Element reads, length and iteration at one site.
function sum(a) { let s = 0; for (const x of a) s += x; return s + a.length * 100 + a[1]; }
const sums = [];
for (let i = 0; i < 6; i++) sums.push(sum(i % 2 ? other.eval('[1, 2, 3]') : [4, 5]));
print(sums.join(' '));
// A hole reads through each realm's own prototype.
other.Array.prototype[1] = 'their hole';
Array.prototype[1] = 'our hole';
const holes = [];
function hole(a) { return a[1]; }
for (let i = 0; i < 4; i++) holes.push(hole(i % 2 ? other.eval('[0, , 2]') : [0, , 2]));
print(holes.join(' '));
delete other.Array.prototype[1];
delete Array.prototype[1];
// Promise resolution: a promise of the other realm is not this realm's.
const theirs = other.Promise.resolve(1);
const ours = Promise.resolve(2);
print(`resolve: ${Promise.resolve(theirs) === theirs} ${Promise.resolve(ours) === ours} ` +
      `${other.Promise.resolve(theirs) === theirs} ${other.Promise.resolve(ours) === ours}`);
const order = [];
(async () => { for (let i = 0; i < 2; i++) { order.push(`a${await (i ? ours : theirs)}`); } })();
Promise.resolve().then(() => order.push('t1')).then(() => order.push('t2')).then(() => order.push('t3'))
  .then(() => order.push('t4')).then(() => print(order.join(' ')));
