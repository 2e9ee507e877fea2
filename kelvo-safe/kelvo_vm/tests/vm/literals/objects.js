// expect: Return: "1,two,2,3,7,8,last,k"
// Static and computed keys, a key converted through toString, and a later
// definition of the same key replacing the earlier one.
var k = "x";
var n = 0;
var o = {a: 1, b: "two", [k]: 2, [k + "y"]: 3, 1.5: 7, [2 * 4]: 8, d: "first", ["d"]: "last",
         [{toString() { n = n + 1; return "t"; }}]: "k"};
return o.a + "," + o.b + "," + o.x + "," + o.xy + "," + o["1.5"] + "," + o[8] + "," + o.d + "," + o.t +
    (n === 1 ? "" : " converted " + n + " times");
