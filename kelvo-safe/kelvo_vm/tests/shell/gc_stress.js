var n = 0;
let m = 1;
function f(a) {}
for (var i = 0; i < 2000; i++) { n = n + i; m = m + 1; }
if (n !== 1999000 || m !== 2001) throw "wrong " + n;
if (typeof f !== "function") throw "no f";
