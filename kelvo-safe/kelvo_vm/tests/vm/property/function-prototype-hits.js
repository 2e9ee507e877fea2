// expect: Return: "k00.k10.k20.k30.k40.k50.,k01.k11.k21.k31.k41.k51.,k02.k12.k22.k32.k42.k52.,k03.k13.k23.k33.k43.k53.,k04.k14.k24.k34.k44.k54.,k05.k15.k25.own5k45.k55.,k06.k16.k26.k36.k46.k56.|6|ccccccccccgotgotgotgotgotcccccccccc|10|undefined|m0,m0,m0,m0,m1,m1,m1,m1,m1,m1,m1,m1,m3,m3,m3,m3,undefined,undefined,undefined,undefined,back,other,back,back,back,other,own,back|true,true,patched|plain,A,inherited,A,A,plain,A,inherited,A,A,plain,A,inherited,A,A"
// Reads of inherited properties of functions at sites that meet many
// functions of one backing shape (`this.init.apply(this, arguments)` over
// many classes), where the answer comes from the prototype's slot read by
// address: every change to the holder must show. Function.prototype's apply
// and call written in place, deleted, turned into an accessor and moved by
// keys added to Function.prototype; a function whose prototype is an
// ordinary object, that object's value written, its values moved by new
// keys, the key deleted and the prototype swapped; an own key shadowing the
// inherited one on one function; a built-in constructor as the prototype;
// and a site meeting ordinary objects and functions in turn.
var out = [];
function klass(tag) {
  var init = function (a, b) { this.v = tag + a + b; };
  var C = function () { this.init.apply(this, arguments); };
  C.prototype.init = init;
  return C;
}
var classes = [];
for (var i = 0; i < 6; i++) classes.push(klass('k' + i));
function makeAll(a, b) {
  var s = '';
  for (var i = 0; i < classes.length; i++) s += new classes[i](a, b).v;
  return s;
}
var realApply = Function.prototype.apply, applied = 0;
var rounds = [];
for (var r = 0; r < 7; r++) {
  if (r === 2) Function.prototype.apply = function (t, args) { applied++; return Reflect.apply(this, t, args); };
  if (r === 3) Function.prototype.apply = realApply;
  if (r === 4) for (var k = 0; k < 40; k++) Function.prototype['extra' + k] = k;
  if (r === 5) classes[3].prototype.init.apply = function (t, args) { t.v = 'own' + args[0]; };
  if (r === 6) delete classes[3].prototype.init.apply;
  rounds.push(makeAll(r, '.'));
}
for (var k = 0; k < 40; k++) delete Function.prototype['extra' + k];
out.push(rounds.join(','), applied);
function readCall(f) { return f.call; }
var fns = [];
for (var i = 0; i < 5; i++) fns.push(function () { return i; });
var kinds = [], getter = 0, realCall = Function.prototype.call;
for (var r = 0; r < 6; r++) {
  if (r === 2) Object.defineProperty(Function.prototype, 'call', { get: function () { getter++; return 'got'; }, configurable: true });
  if (r === 3) Object.defineProperty(Function.prototype, 'call', { value: realCall, writable: true, configurable: true });
  for (var i = 0; i < fns.length; i++) kinds.push(readCall(fns[i]) === realCall ? 'c' : readCall(fns[i]));
  if (r === 4) delete Function.prototype.call;
}
out.push(kinds.join(''), getter, typeof fns[0].call);
Object.defineProperty(Function.prototype, 'call', { value: realCall, writable: true, configurable: true });
var holder = { m: 'm0' }, other = { m: 'other' };
var kids = [];
for (var i = 0; i < 4; i++) { var f = function () {}; Object.setPrototypeOf(f, holder); kids.push(f); }
function readM(f) { return f.m; }
var ms = [];
for (var r = 0; r < 7; r++) {
  if (r === 1) holder.m = 'm1';
  if (r === 2) for (var k = 0; k < 20; k++) holder['k' + k] = k;
  if (r === 3) holder.m = 'm3';
  if (r === 4) delete holder.m;
  if (r === 5) { holder.m = 'back'; Object.setPrototypeOf(kids[1], other); }
  if (r === 6) kids[2].m = 'own';
  for (var i = 0; i < kids.length; i++) ms.push(String(readM(kids[i])));
}
out.push(ms.join(','));
var arrayLike = function () {}, isArray = Array.isArray;
Object.setPrototypeOf(arrayLike, Array);
var statics = [];
for (var r = 0; r < 3; r++) {
  if (r === 2) Array.isArray = function () { return 'patched'; };
  statics.push(String(arrayLike.isArray([])));
}
Array.isArray = isArray;
out.push(statics.join(","));
var mixed = [{ apply: 'plain' }, fns[0], Object.create({ apply: 'inherited' }), fns[1], Math.max];
function readApply(o) { return o.apply; }
var seen = [];
for (var r = 0; r < 3; r++) for (var i = 0; i < mixed.length; i++) {
  var a = readApply(mixed[i]);
  seen.push(a === realApply ? 'A' : String(a));
}
out.push(seen.join(','));
return out.join('|');
