// Binary operators with undefined, null and boolean operands beside Numbers
// (ToNumber gives NaN, +0 and 0/1): each operator in its stack form, with a
// constant, on locals and as a compound assignment; objects with valueOf,
// symbols and BigInts beside them keep the general conversion and errors.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name); }
}
function text(v) { return Object.is(v, -0) ? '-0' : String(v); }
var operands = [undefined, null, true, false, 0, -0, 1, -1, 2.5, 0x7fffffff, -0x80000000, 4294967299, NaN, -Infinity];
var ops = ['+', '-', '*', '/', '%', '<<', '>>', '>>>', '|', '^', '&'];
for (var k = 0; k < ops.length; k++) {
  var stack = new Function('a', 'b', 'return a ' + ops[k] + ' b;');
  var row = [];
  for (var i = 0; i < operands.length; i++) {
    for (var j = 0; j < operands.length; j++) row.push(text(stack(operands[i], operands[j])));
  }
  print(ops[k] + ' ' + row.join(' '));
}
// The fused forms: a constant operand, a local beside the result, a compound
// assignment, in a loop so that each instruction runs many times.
(function () {
  var table = { a: 1, b: 4 }, text2 = 'abcab', bits = 0, sum = 0, held = undefined, flag = true, trace = [];
  for (var r = 0; r < 3; r++) {
    for (var i = 0; i < text2.length; i++) {
      var m = table[text2[i + 1]];
      bits = (bits << 1 | 1) & m | bits >>> 3;
      bits |= held;
      bits ^= m;
      sum += (m | 8) + (m & 5) + (flag << 2) + (null >> 1) + (m >>> 1);
      sum = sum - (held | 0) - (held >> 2);
      sum += m * 2 || 1;
      held = held >>> 0 === 0 ? undefined : held;
      trace.push(bits);
    }
  }
  print('fused ' + trace.join(',') + ' ' + [bits, sum, typeof held, undefined ^ true, null - false, true * true, false / null].map(text).join(' '));
})();
var log = [];
var counted = { valueOf() { log.push('valueOf'); return 6; } };
show('object and undefined', () => [counted & undefined, undefined | counted, null + counted, true - counted].join(' ') + ' ' + log.join(','));
show('symbol and undefined', () => Symbol('s') | undefined);
show('undefined and symbol', () => undefined & Symbol('s'));
show('bigint and null', () => 1n + null);
show('bigint and boolean', () => true & 1n);
show('string and undefined', () => 'u' + undefined + null + true);
show('undefined plus undefined', () => text(undefined + undefined) + ' ' + text(null + null) + ' ' + text(true + true));
