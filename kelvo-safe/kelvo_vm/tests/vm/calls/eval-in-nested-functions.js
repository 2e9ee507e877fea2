// expect: Return: "4,5,undefined,30,30|5,5,undefined,30,30|2,SyntaxError|7,1,3,number|7,object"
// A direct eval in a function inside another reaches the outer call's
// bindings by name but declares its vars in its own call: the outer call
// needs no environment of its own for its lexical declarations. An eval of
// the function's own code still gets one (a var it declares that a let
// holds is an error), and so does a catch block's eval (its var of the
// parameter's name writes the parameter).
function outer(a) {
  let lex = 1; var v = 2;
  var inner = function (src) { return eval(src); };
  return [inner("a + lex + v"), inner("var q = 5; q"), typeof q, inner("lex = 10; v = 20; lex + v"), lex + v].join(",");
}
function own() {
  let x = 1;
  eval("var y = x + 1");
  var clash;
  try { eval("var x = 2"); clash = "none"; } catch (err) { clash = err.name; }
  return y + "," + clash;
}
function caught() {
  try { throw 1; } catch (e) {
    var f = function () { return eval("var e = 7; e"); };
    var first = f() + "," + e;
    eval("var e = 3");
    return first + "," + e + "," + typeof e;
  }
}
function arrowEval(a) {
  let l = 4;
  var g = (src) => eval(src);
  return g("a + l") + "," + g("this === undefined ? 's' : typeof this");
}
return [outer(1), outer(2), own(), caught(), arrowEval(3)].join("|");
