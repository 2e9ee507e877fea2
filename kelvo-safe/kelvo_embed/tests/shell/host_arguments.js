__host(1, 'a', true);
__host('\u00e9\n', 1.5, -0, null, {}, 'x\ud800', 1e21, NaN, 'dropped');
__host(new Uint8Array([1, 2]));
print(__host() === undefined);
