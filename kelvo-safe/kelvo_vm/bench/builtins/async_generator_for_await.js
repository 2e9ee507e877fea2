// for await over an async generator yielding 100000 values: each step is a
// next request, an awaited yield and the reaction jobs that settle it.
async function* values(n) { for (var i = 0; i < n; i++) yield i; }
(async function () {
  var sum = 0;
  for await (var v of values(100000)) sum += v;
  print("checksum " + sum);
})();
