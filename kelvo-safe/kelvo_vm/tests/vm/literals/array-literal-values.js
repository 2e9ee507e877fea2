// expect: Return: "5:0/1/s0/o/0:3false|5:300/301/s300/o/300:3false|5:600/601/s600/o/600:3false|3|true|897|897|5000|2|1|2|4|2|4002000"
// Array literals of values computed as they run: each made anew with its
// elements in order, holes among values, nested and spread literals, one
// past the size made without asking the heap limit, and many made in a loop.
var out = [];
var made = [];
for (var i = 0; i < 300; i++) {
  var v = i * 3;
  var a = [v, v + 1, "s" + v, { k: v }, [v]];
  var holes = [v, , v + 2];
  made.push(a);
  if (i % 100 === 0) out.push(a.length + ":" + a.join("/").replace("[object Object]", "o") + ":" + holes.length + (1 in holes));
}
made[0][0] = "changed";
out.push(made[1][0], made[0] !== made[1], made[299][3].k, made[299][4][0]);
var v = 1;
var huge = Function("v", "return [" + Array(5000).join("v + 1, ") + "v];")(1);
out.push(huge.length, huge[0], huge[4999], huge[2500]);
var nested = [[v], [[v, v]], [...[v, v, v], v]];
out.push(nested[2].length, nested[1][0].length);
var sum = 0;
for (var i = 0; i < 2000; i++) { var pair = [i, [i, i]]; sum += pair[0] + pair[1][1] + pair.length; }
out.push(sum);
return out.join("|");
