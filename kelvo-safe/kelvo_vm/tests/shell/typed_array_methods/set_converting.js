// set from a Float64Array into the 8-, 16- and 32-bit integer kinds
// converts the way the element writes do, in the vector blocks and past
// them: each edge value stands once among in-range fractions, then all of
// them in a row, then a short tail.
var edges = [NaN, 0, -0, Infinity, -Infinity, 0.5, 1.5, 2.5, 254.5, 255.5, -0.5, -1.5, -0.25, 127.5, 128,
             -128.5, 255, 256, 300, -1, -129.75, 32767.5, 32768, 65535.9, 65536, -32768.5, 2147483647,
             2147483647.99, -2147483647.99, -2147483648, -2147483648.5, 2147483648, 4294967297,
             9007199254740992, 9007199254740994, -9007199254740994, 1e300, -1e-300, 5e-324];
var n = 32 * 44 + 7;
var source = new Float64Array(n);
for (var i = 0; i < n; i++) source[i] = ((i * 7919) % 200003 - 100001) * 10.375;
for (var b = 0; b < edges.length; b++) source[b * 32 + b % 32] = edges[b];
for (var k = 0; k < edges.length; k++) source[32 * 40 + k] = edges[k];
source[n - 1] = -2.5;
[Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array].forEach(function (C) {
  var t = new C(n);
  t.set(source);
  var picked = [];
  for (var b = 0; b < edges.length; b++) picked.push(t[b * 32 + b % 32]);
  var sum = 0;
  for (var i = 0; i < n; i++) sum = (sum * 31 + t[i]) % 1000000007;
  print(C.name + ' ' + picked.join() + ' | ' + Array.prototype.join.call(t.subarray(32 * 40, 32 * 40 + edges.length)) +
        ' | ' + t[n - 1] + ' ' + sum);
});
