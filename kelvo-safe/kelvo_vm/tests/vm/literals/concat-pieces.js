// expect: Return: "1071 ~ a0:0|0/0a0:0|0/1a7:14|7/2a-42:-84|-42/3a1234567:2469134|1234 ~ 92:18014398509481984|9007199254740992/14 ~ x5y5z ~ xSySz ~ TypeError TypeError ~ 503,1006,1509,2012,2515,3018,3521,4024,4503,4503,4505,4505 ~ 7 ~ 55357 ~ 56832"
// Concatenations of several pieces and template substitutions with number
// pieces (integers, fractions, -0, NaN, infinities, exponent forms, long
// digit runs), objects converted with no hint or the string hint, a Symbol
// piece throwing, and results on both sides of the long-result checks.
var nums = [0, -0, 7, -42, 1234567, 12345678, -9007199254740991, 0.5, -1.25, 1e21, 1.5e-7, NaN, Infinity, -Infinity, 2 ** 53];
var parts = [];
for (var r = 0; r < 3; r++) {
  for (var i = 0; i < nums.length; i++) {
    var n = nums[i];
    parts.push("a" + n + ":" + (n * 2) + "|");
    parts.push(`${n}/${i}`);
  }
}
var joined = parts.join("");
var obj = { valueOf: function () { return 5; }, toString: function () { return "S"; } };
var hints = "x" + obj + "y" + obj + "z";
var tmpl = `x${obj}y${obj}z`;
var threw = "";
try { var s = "a" + 1 + Symbol("q") + "b"; } catch (e) { threw = e.constructor.name; }
try { var t = `a${1}${Symbol("q")}`; } catch (e) { threw += " " + e.constructor.name; }
var big = "";
var chunk = "";
for (var i = 0; i < 50; i++) chunk += "0123456789";
var lens = [];
for (var k = 0; k < 12; k++) {
  big = chunk + k + "-" + big.slice(0, 4000) + k;
  lens.push(big.length);
}
var uni = "\ud83d" + 1 + "\ude00" + "-" + "\ud83d" + "\ude00" + 2;
return [joined.length, joined.slice(0, 60), joined.slice(-40), hints, tmpl, threw, lens.join(","), uni.length, uni.charCodeAt(0), uni.charCodeAt(2)].join(" ~ ");
