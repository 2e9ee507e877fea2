__host(new Uint8Array([1, 2]));
var buffer = new ArrayBuffer(8);
new Uint8Array(buffer).set([0, 1, 2, 3, 4, 5, 6, 7]);
__host(new Uint8Array(buffer, 2, 4), new Uint16Array(buffer, 6), new DataView(buffer), buffer);
