var n = 0;
for (var i = 0; i < 100000; i++) { n = n + i; }
if (n !== 4999950000) throw "wrong sum " + n;
