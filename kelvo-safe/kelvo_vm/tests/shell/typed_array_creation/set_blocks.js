// The converting set over whole blocks of 16 elements and a tail: every
// target kind of Number elements against element-by-element assignment,
// from Float64 and Float32 sources whose blocks hold only small values
// (the 32-bit truncation) or also large ones and NaN (element by element).
var targets = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
               Float32Array, Float64Array];
var small = [-1.5, 255.7, 300, -129, 2147483647.5, -2147483647.5, -0, 0.5, 2.5, 3.5, 254.5, 65535.9, -65536.1, 1e-300,
             -7.25, 128];
var large = [2147483648.5, -2147483649, 1e20, -1e20, NaN, Infinity, -Infinity, 2 ** 63, -(2 ** 63), 2 ** 64 + 4096,
             4294967296.75, -0.999, 1.5, 99, 255.5, -255.5];
var values = small.concat(large, small.slice(0, 5));
var bad = [];
for (var S of [Float64Array, Float32Array]) {
  var source = new S(values);
  for (var T of targets) {
    var got = new T(values.length);
    got.set(source);
    var want = new T(values.length);
    for (var i = 0; i < values.length; i++) want[i] = source[i];
    for (var i = 0; i < values.length; i++) {
      if (!Object.is(got[i], want[i])) bad.push(S.name + ' -> ' + T.name + ' at ' + i + ': ' + got[i] + ' not ' + want[i]);
    }
  }
}
print(bad.length === 0 ? 'blocks ok' : bad.join('\n'));
