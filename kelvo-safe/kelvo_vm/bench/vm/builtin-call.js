// The builtin call benchmark: 10^6 iterations, each calling a builtin with a
// fast path (Math.abs, answered in the call instruction) and one without
// (String.fromCharCode, a builtin call through the call machinery)
// (kelvo_bc --run --bench N --per 1000000 builtin-call.js).
let s = 0;
for (let i = 0; i < 1000000; i = i + 1) {
  s = s + Math.abs(-i) + String.fromCharCode(65 + (i & 15)).length;
}
return s;
