// expect: Return: "RangeError: Too many arguments in function call (only 65535 allowed)|RangeError: Too many arguments in function call (only 65535 allowed)|RangeError: Too many arguments in function call (only 65535 allowed)|65535|65535|65535|RangeError: Too many arguments in function call (only 65535 allowed)|RangeError: Too many arguments in function call (only 65535 allowed)|RangeError: Too many arguments in function call (only 65535 allowed)|65535|65535|65535"
// The engine's limit of 65,535 arguments for a call whose list is made at
// run time: a spread, apply and Reflect.apply of 65,536 values is refused
// with its RangeError, of 65,535 values it runs, for a callee that reads
// `arguments` and one with a rest parameter. (A collection at every
// safepoint, or the stress pass's heap check at every stress point, walks
// the long lists for too long.)
// no-collect
// no-stress
var out = [];
function f() { return arguments.length; }
function r(a, ...rest) { return rest.length + 1; }
var over = new Array(65536).fill(1), limit = new Array(65535).fill(1);
for (const g of [f, r]) {
  for (const list of [over, limit]) {
    for (const call of [() => g(...list), () => g.apply(null, list), () => Reflect.apply(g, null, list)]) {
      try { out.push(call()); } catch (e) { out.push(e.constructor.name + ": " + e.message); }
    }
  }
}
return out.join("|");
