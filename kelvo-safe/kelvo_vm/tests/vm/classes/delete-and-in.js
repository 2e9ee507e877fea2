// expect: Return: "true,false,true,false,ReferenceError: Invalid delete involving 'super'.,TypeError: right-hand side of 'in' should be an object, got number."
// delete of an own property, in along the prototype chain, and the errors
// of delete through super and of in with a primitive on the right.
const o = { a: 1, __proto__: { b: 2 } };
let out = (delete o.a) + "," + ("a" in o) + "," + ("b" in o) + "," + (delete o["b"] && "a" in o);
class C { static { try { delete super.x; } catch (e) { out += "," + e.name + ": " + e.message; } } }
try { "a" in 5; } catch (e) { out += "," + e.name + ": " + e.message; }
return out;
