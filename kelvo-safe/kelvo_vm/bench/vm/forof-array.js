// The for-of benchmark: 10^7 steps of a for-of loop over a 1,000-element
// array with untouched iteration, each adding the element to a sum; the
// steps run in the loop without an iterator object or a call
// (kelvo_bc --run --bench N --per 10000000 forof-array.js).
function list(...r) { return r; }
const a = list();
for (let i = 0; i < 1000; i = i + 1) a[i] = i;
let s = 0;
for (let k = 0; k < 10000; k = k + 1) {
  for (const x of a) s = s + x;
}
return s;
