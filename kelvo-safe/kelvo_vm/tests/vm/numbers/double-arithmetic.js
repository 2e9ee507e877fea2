// expect: Return: "3101:3575286672:0.2,0,0.010000000000000002,1ef;1.6,-1.4,0.15000000000000002,:-98.87314993868112:true"
// The interpreter's arithmetic and relations on two Numbers: heap doubles,
// small doubles, Integers past the safe range, NaN, -0 and the infinities,
// through the operator forms (locals, constants, the accumulator, the stack)
// and through array elements, with results that must keep their one word.
// Few values and short loops: the stress runs collect at every safepoint.
const values = [0.1, 1.5, -2.75, 2 ** 53 - 1, 1e308, -0, NaN, -Infinity, 1 / 3];
const text = (x) => (Object.is(x, -0) ? '-0' : String(x));
let out = '';
for (let i = 0; i < values.length; i++) {
  for (let j = 0; j < values.length; j++) {
    const a = values[i], b = values[j];
    const sum = a + b, diff = a - b, prod = a * b, quot = a / b;
    out += text(sum) + ',' + text(diff) + ',' + text(prod) + ',' + text(quot);
    out += (a < b ? 'l' : '') + (a <= b ? 'e' : '') + (a > b ? 'g' : '') + (a >= b ? 'f' : '') + ';';
  }
}
// Chains whose intermediates live on the stack and in the accumulator.
const grid = [];
for (let i = 0; i < 16; i++) grid[i] = i * 0.37 - 5.1;
let t = 0;
for (let k = 0; k < 2; k++)
  for (let i = 1; i < 15; i++) grid[i] = (grid[i] + 0.25 * (grid[i - 1] + grid[i + 1] - grid[i] * 2)) / 1.01;
for (let i = 0; i < 16; i++) t += grid[i] * (i % 5 + 1);
// The same double twice is the same word: strict equality and Map keys.
const m = new Map();
m.set(0.1 + 0.2, 'x');
const same = (0.1 + 0.2 === 0.30000000000000004) && m.get(0.3 * 1 + 0.00000000000000004) === 'x' &&
  (2 ** 53 - 1) + 2 === 9007199254740992 && (0.5 * 4 === 2) && Object.is(-1 * 0, -0) && 1.5 + 1.5 === 3;
let h = 0;
for (let i = 0; i < out.length; i++) h = (h * 31 + out.charCodeAt(i)) >>> 0;
return out.length + ':' + h + ':' + out.slice(0, 60) + ':' + t + ':' + same;
