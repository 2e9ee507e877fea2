// expect: Return: "7,12,2.5,ab,a2,2,vo:a,vo:b,31,x7,8,7,TypeError,-0"
// `a OP b` with both operands in registers: the result kept, pushed or
// stored to a register, the integer and double paths inline, and strings,
// conversions (left before right), overflow to a double and a big-integer
// mix on the general path.
function f(a, b) {
  const out = [];
  out.push(a + b, a * (b + 1), b / a, "a" + "b", "a" + a);
  let t = a * b - a - b;
  out.push(t - 1);
  const order = [];
  const l = { valueOf() { order.push("vo:a"); return 1; } };
  const r = { valueOf() { order.push("vo:b"); return 30; } };
  const lr = l + r;
  out.push(...order, lr);
  const s = "x", n = 7;
  out.push(s + n);
  const big = 2 ** 52, one = 1;
  out.push((big * one + big) / big * 4, Math.sqrt(a * a + b * b + 32) | 0);
  const bi = 1n;
  try { a + bi; } catch (e) { out.push(e.name); }
  const z = 0, m = -1;
  out.push(Object.is(z * m, -0) ? "-0" : "+0");
  return out;
}
let last;
for (let i = 0; i < 3; i++) last = f(2, 5);
return last.join();
