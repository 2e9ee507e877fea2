// Lengths far beyond the stored elements reserve nothing: the run stays
// under a 16 MiB heap limit. Expected output recorded from node 20.
var a = [1, 2, 3];
a.length = 100000000;
print(a.length, a.indexOf(3), a[2], a.slice(0, 4).length, a.lastIndexOf(1, 5), a.at(-1));
a.length = 2;
print(a.join(), a.length);
var b = []; b.length = 4294967295; print(b.length, b.includes(1, 4294967290), b.at(4294967294));
b.length = 0; b.push(7); print(b.length, b[0]);
