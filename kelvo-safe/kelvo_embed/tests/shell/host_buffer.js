var b = __host();
print([b instanceof ArrayBuffer, b.byteLength, new Uint8Array(b)[1]].join());
