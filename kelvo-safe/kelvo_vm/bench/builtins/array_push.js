// 10^6 push(i) onto a fresh array (kelvo_shell --bench N --per 1000000).
var a = [];
for (var i = 0; i < 1000000; i++) a.push(i);
print("checksum " + (a.length + a[999999]));
