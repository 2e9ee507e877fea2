// expect: Return: "1,2#2T|#0|1,,3#3T|0,1,2,3,4,inh,6#7|1,g#2|#0T|1,2,3#3T|a,b#2|TypeError|TypeError|TypeError|TypeError|TypeError|TypeError|TypeError|1,2#2T|5|42|#0|1#1|142|1,2#2O|3,4,5#3O|a,b#2|1,2#2|0,1,,3,4#5|#0/#0T/#0O|1,2#2/1,2#2T/1,2#2O|TypeError|Error:true|TypeError:true|9240"
// Calls that take their arguments from a list: Reflect.apply of arrays
// (holes, an inherited element, a getter element), of arguments objects and
// of refused lists (a primitive, an array-like, undefined: the builtin's
// TypeError), a callee that is no function, a class constructor; spread
// calls of every call form with none to many arguments, entered as frames
// where the callee is a script function, forwards of a rest array by spread,
// apply and Reflect.apply, a spread of a non-iterable, and the errors of a
// callee that throws.
var out = [];
function list() { return Array.prototype.join.call(arguments, ",") + "#" + arguments.length + (this && this.tag ? this.tag : ""); }
var t = { tag: "T" };
out.push(Reflect.apply(list, t, [1, 2]), Reflect.apply(list, undefined, []), Reflect.apply(list, t, [1, , 3]));
Array.prototype[5] = "inh";
out.push(Reflect.apply(list, null, [0, 1, 2, 3, 4, , 6]));
delete Array.prototype[5];
var withGetter = [1, 2];
Object.defineProperty(withGetter, 1, { get: function () { return "g"; } });
out.push(Reflect.apply(list, null, withGetter));
function fwd() { return Reflect.apply(list, t, arguments); }
out.push(fwd(), fwd(1, 2, 3));
out.push(Reflect.apply(list, null, { length: 2, 0: "a", 1: "b" }));
for (const bad of [undefined, null, 3, "ab"]) {
  try { out.push(Reflect.apply(list, null, bad)); } catch (e) { out.push(e.constructor.name); }
}
try { Reflect.apply({}, null, []); } catch (e) { out.push(e.constructor.name); }
try { Reflect.apply(class K {}, null, []); } catch (e) { out.push(e.constructor.name); }
try { Reflect.apply(); } catch (e) { out.push(e.constructor.name); }
out.push(Reflect.apply(list, t, [1, 2], "extra"));
out.push(Reflect.apply(Math.max, null, [1, 5, 2]), Reflect.apply((a, b) => a * b, null, [6, 7]));
var arr = [];
for (var i = 0; i < 50; i++) arr.push(i);
var o = { tag: "O", m: list };
out.push(list(...[]), list(...[1]), list(...arr).length, o.m(...[1, 2]), o["m"](...[3], 4, ...[5]));
out.push(list(..."ab"), list(...new Set([1, 2])), list(0, ...[1, , 3], 4));
function restFwd(...r) { return list(...r) + "/" + list.apply(t, r) + "/" + Reflect.apply(list, o, r); }
out.push(restFwd(), restFwd(1, 2));
try { list(...5); } catch (e) { out.push(e.constructor.name); }
function thrower(a) { throw new Error("boom" + a); }
function where(f, args) { try { f(...args); } catch (e) { return e.constructor.name + ":" + (e instanceof Error && e.message.length > 0); } }
out.push(where(thrower, [1]), where(function (...r) { return r.x.y; }, [2]));
var total = 0;
for (var j = 0; j < 300; j++) total += Reflect.apply(list, null, [j, j]).length + list(...[j]).length + restFwd(j).length;
out.push(total);
return out.join("|");
