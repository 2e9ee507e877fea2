// expect: Return: "6|10|5|10|inner,inner,inner|outer|outer,outer,outer|5|15|15|2|5|6,102|5|undefined|arrow"
// Functions around a direct eval keep their bindings by name while their
// own references stay static: the eval's writes and var declarations must
// be seen where they land, and only there.
var scale = 3, tag = "outer";
function f(x) { return x * scale; }
function evalIn(src) { return eval(src); }
var out = [f(2)];
evalIn("scale = 5");
out.push(f(2), scale);
evalIn("var scale = 7");
out.push(f(2));
function declares(src) {
  var early = function () { return tag; };
  { eval(src); }
  return [tag, early(), (function () { return tag; })()].join();
}
out.push(declares("var tag = 'inner'"), tag, declares(""));
var makers = [];
for (var i = 0; i < 3; i++) {
  let j = i;
  makers.push(function (src) { if (src) eval(src); return j + scale; });
}
out.push(makers[0](), makers[1]("j = 10"), makers[1](), makers[2]("var scale = 0"), scale);
function* gen() { var g = 1; yield g + scale; eval("var scale = 100; g = 2"); yield g + scale; }
out.push(Array.from(gen()).join(), scale);
var arrow = (src) => eval(src);
arrow("var arrowOwn = 1; tag = 'arrow'");
out.push(typeof arrowOwn, tag);
return out.join("|");
