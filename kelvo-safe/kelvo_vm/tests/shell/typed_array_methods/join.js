// Separators: default, empty, undefined, converted once.
var t = new Int8Array([1, 2, 3]);
print(t.join() + '|' + t.join('') + '|' + t.join(undefined) + '|' + t.join(null) + '|' + t.join(0));
print(new Float64Array([-0, NaN, Infinity, 1.5]).join() + ' ' + new BigInt64Array([-1n, 2n]).join(''));
print(new Float32Array([0.1, -Infinity, 1e21]).join(';') + ' ' + new BigUint64Array([2n ** 64n - 1n]).join() + ' ' + new Int32Array([-2147483648]).join());
print('[' + new Int8Array(0).join({ toString() { print('converted'); return '-'; } }) + ']');

// A separator that detaches gives len - 1 separators; one that shrinks
// gives empty texts past the new end.
var d = new Int8Array(3);
print('[' + d.join({ toString() { $262.detachArrayBuffer(d.buffer); return '-'; } }) + ']');
var b = new ArrayBuffer(4, { maxByteLength: 4 });
var u = new Uint8Array(b);
for (var i = 0; i < 4; i++) u[i] = i + 1;
print('[' + u.join({ toString() { b.resize(2); return '.'; } }) + ']');

// A separator ending in a lone lead and starting with a lone trail joins
// into one character wherever two separators meet.
var g = new Int8Array(3);
var joined = g.join({ toString() { $262.detachArrayBuffer(g.buffer); return '\uDE00\uD83D'; } });
print(joined.length + ' ' + joined.codePointAt(1).toString(16) + ' ' + (joined === '\uDE00\uD83D\uDE00\uD83D'));
try { new Int8Array(1).join(Symbol()); } catch (e) { print(e.name); }
