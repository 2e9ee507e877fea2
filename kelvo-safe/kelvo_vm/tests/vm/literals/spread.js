// expect: Return: "0,1,2,h,9"
// Spread copies enumerable own properties, getters read once; null and
// undefined copy nothing.
var reads = 0;
var s = {b: 1, get c() { reads = reads + 1; return 2; }};
var o = {a: 0, ...s, ...null, ...undefined, ..."h", z: 9};
return o.a + "," + o.b + "," + o.c + "," + o[0] + "," + o.z + (reads === 1 ? "" : " read " + reads + " times");
