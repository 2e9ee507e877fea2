// The for-of benchmark over a generator: 10^7 values of a generator that
// yields in a loop, each added to a sum; the generator runs as an inline
// frame of the loop, with no result object and no call per value
// (kelvo_bc --run --bench N --per 10000000 forof-generator.js).
function* count(n) {
  for (let i = 0; i < n; i = i + 1) yield i;
}
let s = 0;
for (const x of count(10000000)) s = s + x;
return s;
