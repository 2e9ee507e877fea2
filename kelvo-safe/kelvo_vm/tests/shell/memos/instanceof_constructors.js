// instanceof of constructors that construct in loops (their construction
// memo is what instanceof reads), while the loops change what it must see:
// "prototype" replaced, made a primitive, an own Symbol.hasInstance, a new
// prototype of the constructor with one, and another realm's objects.
function El() {}
function Text() {}
var log = [];
for (var i = 0; i < 12; i++) {
  var e = new El(), t = new Text();
  if (i === 3) El.prototype = { kind: "second" };
  if (i === 5) { try { El.prototype = 1; e instanceof El; } catch (x) { log.push("throws " + x.constructor.name); } El.prototype = {}; }
  if (i === 7) Object.defineProperty(Text, Symbol.hasInstance, { value: function (v) { return v === 7; }, configurable: true });
  if (i === 9) delete Text[Symbol.hasInstance];
  log.push(i + ":" + (e instanceof El) + (t instanceof Text) + (t instanceof El) + (7 instanceof Text) + ("s" instanceof El));
}
print(log.join(" "));

function Base() {}
var hooks = { [Symbol.hasInstance]: function () { return "yes"; } };
var seen = [];
for (i = 0; i < 6; i++) {
  var b = new Base();
  if (i === 2) Object.setPrototypeOf(Base, hooks);
  if (i === 4) Object.setPrototypeOf(Base, Function.prototype);
  seen.push(b instanceof Base, ({}) instanceof Base);
}
print(seen.join(" "));

// An own Symbol.hasInstance that is the builtin, then written over.
function Own() {}
Object.defineProperty(Own, Symbol.hasInstance, { value: Function.prototype[Symbol.hasInstance], writable: true });
var owns = [];
for (i = 0; i < 6; i++) {
  var w = new Own();
  if (i === 3) Own[Symbol.hasInstance] = function () { return false; };
  owns.push(w instanceof Own);
}
print(owns.join(" "));

// The same constructor asked from code of another realm, and a bound one.
var other = typeof $262 === "object" ? $262.createRealm().global : null;
var crossed = [];
if (other) {
  var check = other.eval("(function (v, F) { return v instanceof F; })");
  for (i = 0; i < 4; i++) crossed.push(check(new El(), El), new El() instanceof El);
}
var Bound = El.bind(null);
for (i = 0; i < 3; i++) crossed.push(new El() instanceof Bound, new Bound() instanceof El);
print(crossed.join(" "));
