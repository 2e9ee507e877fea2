// expect: Return: "3,3,11,undefined,undefined|3,8,16,undefined,undefined|5,10,17,number,number|4,true,true,12,undefined,50,false,7|4,true,true,13,undefined,50,false,8|106,115,124:3|206,215,224:3|3,14,3,16,3,18,118|012345678101112131415161718ab/012345678101112131415161799undefinedb"
// Call environments whose bindings sit in the record's own room until a
// fifth binding moves them into a block: a direct eval that declares vars
// past the room and deletes them, closures made before the move reading
// and writing after it, closures made in loops, a generator suspended
// while other calls make and drop environments, and tables past sixteen
// bindings (the index) grown and shrunk by eval.
var out = [];
function spill(a, src) {
  var b = a + 1, get = function () { return a + b + (typeof extra === "undefined" ? 0 : extra); };
  var before = get();
  eval(src);
  var after = get();
  b = 10;
  return [before, after, get(), typeof v1, typeof v4].join(",");
}
out.push(spill(1, ""), spill(1, "var extra = 5"), spill(2, "var v1 = 1, v2 = 2, v3 = 3, v4 = 4, extra = v1 + v4"));
// Eval-made vars are deletable: a delete moves the last binding into the
// freed place, the closures still find every name.
function deletes(n) {
  var keep = n, read = function (name) { return eval(name); };
  eval("var d0 = 0, d1 = 1, d2 = 2, d3 = 3, d4 = 4");
  var log = [read("d4"), delete d1, delete d4, read("d2") + read("d3") + read("keep")];
  eval("var d5 = 50");
  log.push(typeof d1, read("d5"), delete keep, keep);
  return log.join(",");
}
out.push(deletes(7), deletes(8));
// Closures made in a loop: one binding per iteration for a let, shared
// over the call's vars; each call gets fresh ones.
function loops(base) {
  var shared = base, count = 0, fns = [];
  for (let i = 0; i < 3; i++) {
    let j = i * 2, k = j + 1, m = k + 1, p = m + 1;
    fns.push(function () { count++; return shared + i + j + k + m + p; });
  }
  shared = base * 100;
  return fns.map(function (f) { return f(); }).join(",") + ":" + count;
}
out.push(loops(1), loops(2));
// A generator holds its environment across suspensions while other calls
// make and drop many environments (the records move under it).
function* holder(a, b) {
  var c = a + b, d = c * 2, e = 0;
  var bump = function (x) { e += x; return a + b + c + d + e; };
  while (e < 6) yield bump(yield c);
  return bump(100);
}
function churn(n) {
  var made = [];
  for (var i = 0; i < n; i++) made.push((function (x, y) { var z = x + y; return function () { return z; }; })(i, 1));
  return made[n - 1]();
}
var g = holder(1, 2), seen = [], r = g.next();
while (!r.done) { seen.push(r.value); churn(80); r = g.next(2); }
seen.push(r.value);
out.push(seen.join(","));
// Many captured bindings: the seventeenth builds the table's index; eval
// adds to it and deletes from it, a closure reads through it.
function wide(p0, p1, p2, p3, p4, p5, p6, p7, p8) {
  var v0 = 10, v1 = 11, v2 = 12, v3 = 13, v4 = 14, v5 = 15, v6 = 16, v7 = 17, v8 = 18;
  var all = function () { return [p0, p1, p2, p3, p4, p5, p6, p7, p8, v0, v1, v2, v3, v4, v5, v6, v7, v8].join(""); };
  eval("var w0 = 'a', w1 = 'b'");
  var mid = all() + w0 + w1;
  delete w0;
  v8 = 99;
  return mid + "/" + all() + typeof w0 + w1;
}
out.push(wide(0, 1, 2, 3, 4, 5, 6, 7, 8));
return out.join("|");
