// A grid fluid solver: relaxation and advection over flat numeric arrays.
var N = 64, size = (N + 2) * (N + 2);
function IX(i, j) { return i + (N + 2) * j; }
function mk() { var a = new Array(size); for (var i = 0; i < size; i++) a[i] = 0; return a; }
var u = mk(), v = mk(), u0 = mk(), v0 = mk(), d = mk(), d0 = mk();
function setBnd(b, x) {
  for (var i = 1; i <= N; i++) {
    x[IX(0, i)] = b === 1 ? -x[IX(1, i)] : x[IX(1, i)];
    x[IX(N + 1, i)] = b === 1 ? -x[IX(N, i)] : x[IX(N, i)];
    x[IX(i, 0)] = b === 2 ? -x[IX(i, 1)] : x[IX(i, 1)];
    x[IX(i, N + 1)] = b === 2 ? -x[IX(i, N)] : x[IX(i, N)];
  }
}
function linSolve(b, x, x0, a, c) {
  for (var k = 0; k < 20; k++) {
    for (var j = 1; j <= N; j++) {
      var row = j * (N + 2);
      for (var i = 1; i <= N; i++) {
        var p = row + i;
        x[p] = (x0[p] + a * (x[p - 1] + x[p + 1] + x[p - N - 2] + x[p + N + 2])) / c;
      }
    }
    setBnd(b, x);
  }
}
function advect(b, dd, dd0, uu, vv, dt) {
  var dt0 = dt * N;
  for (var j = 1; j <= N; j++) for (var i = 1; i <= N; i++) {
    var x = i - dt0 * uu[IX(i, j)], y = j - dt0 * vv[IX(i, j)];
    if (x < 0.5) x = 0.5; if (x > N + 0.5) x = N + 0.5;
    if (y < 0.5) y = 0.5; if (y > N + 0.5) y = N + 0.5;
    var i0 = x | 0, i1 = i0 + 1, j0 = y | 0, j1 = j0 + 1;
    var s1 = x - i0, s0 = 1 - s1, t1 = y - j0, t0 = 1 - t1;
    dd[IX(i, j)] = s0 * (t0 * dd0[IX(i0, j0)] + t1 * dd0[IX(i0, j1)]) + s1 * (t0 * dd0[IX(i1, j0)] + t1 * dd0[IX(i1, j1)]);
  }
  setBnd(b, dd);
}
for (var step = 0; step < 40; step++) {
  u0[IX(N >> 1, N >> 1)] = 10; v0[IX(N >> 1, N >> 1)] = 5; d0[IX(N >> 2, N >> 2)] = 100;
  linSolve(1, u, u0, 0.1, 1.4); linSolve(2, v, v0, 0.1, 1.4);
  advect(0, d, d0, u, v, 0.1); linSolve(0, d0, d, 0.1, 1.4);
}
var sum = 0; for (var i = 0; i < size; i++) sum += d[i] + u[i];
print(sum.toFixed(6));
