// The body runs to its first await synchronously; the rest runs when the
// shell drains its jobs after the script. A rejected await throws at the
// await; uncaught, it only rejects the function's promise.
async function fails() { throw 1; }
async function catches() {
  try { await fails(); } catch (e) { print('caught ' + e); }
  return 2;
}
async function steps(x) {
  print('start ' + x);
  var y = await x;
  print('resumed ' + y);
  var z = await catches();
  print('then ' + z);
}
async function uncaught() { await fails(); print('not reached'); }
(async function () { await 1; print('after') })();
steps(7);
uncaught();
(async function () { throw new TypeError('x') })();
print('before');
