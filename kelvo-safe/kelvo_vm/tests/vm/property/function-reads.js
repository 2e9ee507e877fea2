// expect: Return: "0:0:1,1:1:2,2:2:3,3:3:4,own4:undefined:4,5:4:5,6:5:6,7:6:7|1|fn,fn,fn,gotten,gotten,gotten|6|undefined|0,1,2,,1,100,101,-1,-1,-1|true000,true000,true000,true000,true000,true000|plain/undefined,Base/1,bound Base/0,max/2,Klass/0,Base/1,String/1|true|staticacc1,staticacc1,changedacc1,changedacc1"
// Reads of functions' properties at warm sites: call and apply found on
// Function.prototype, counters and "prototype" of constructors, and the
// changes those reads must see: Function.prototype.call replaced, an own
// "call" and an accessor on Function.prototype put while the loop runs, a
// counter deleted, re-added and turned into an accessor, fresh functions
// whose "prototype" is still to be made, and one site meeting ordinary
// objects, script, bound, built-in and class functions in turn.
var out = [];
function Base(n) { this.n = n; this.id = Base.made++; }
Base.made = 0;
function Kid(n) { Base.call(this, n); this.k = Base.made; }
var seen = [], realCall = Function.prototype.call, wrapped = 0;
for (var r = 0; r < 8; r++) {
  if (r === 2) Function.prototype.call = function (t, a) { wrapped++; return Reflect.apply(realCall, this, [t, a]); };
  if (r === 3) Function.prototype.call = realCall;
  if (r === 4) Base.call = function (t, a) { t.n = 'own' + a; };
  if (r === 5) delete Base.call;
  var kid = new Kid(r);
  seen.push(kid.n + ':' + kid.id + ':' + kid.k);
}
out.push(seen.join(','), wrapped);
var getterHits = 0;
function readApply(f) { return f.apply; }
var kinds = [];
for (var r = 0; r < 6; r++) {
  if (r === 3) Object.defineProperty(Function.prototype, 'apply', { get: function () { getterHits++; return 'gotten'; }, configurable: true });
  kinds.push(typeof readApply(Base) === 'function' ? 'fn' : readApply(Base));
}
delete Function.prototype.apply;
out.push(kinds.join(','), getterHits, typeof Base.apply);
function Counter() {}
Counter.count = 0;
var counts = [];
for (var r = 0; r < 10; r++) {
  if (r === 3) delete Counter.count;
  if (r === 5) Counter.count = 100;
  if (r === 7) Object.defineProperty(Counter, 'count', { get: function () { return -1; }, configurable: true });
  counts.push(Counter.count);
  if (r !== 7 && r < 7) Counter.count = (Counter.count || 0) + 1;
}
out.push(counts.join(','));
function make(i) { return function () { return i; }; }
var protos = [];
for (var i = 0; i < 6; i++) {
  var f = make(i);
  protos.push((f.prototype.constructor === f) + '' + Object.keys(f.prototype).length + f.length + f.name.length);
}
out.push(protos.join(','));
class Klass { static tag = 'static'; static get other() { return 'acc'; } }
var bound = Base.bind(null, 1);
var mixed = [{ name: 'plain' }, Base, bound, Math.max, Klass, Object.create(Base), String];
var names = [];
for (var r = 0; r < 3; r++) for (var i = 0; i < mixed.length; i++) names.push(mixed[i].name + '/' + mixed[i].length);
out.push(names.slice(0, mixed.length).join(','), names.slice(-mixed.length).join(',') === names.slice(0, mixed.length).join(','));
var tags = [];
for (var r = 0; r < 4; r++) {
  if (r === 2) Object.defineProperty(Klass, 'tag', { value: 'changed', writable: false });
  tags.push(Klass.tag + Klass.other + Klass.call.length);
}
out.push(tags.join(','));
return out.join('|');
