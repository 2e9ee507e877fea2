// Math.abs, ceil, floor, max and min called in place on Integers, inline and
// heap doubles, zeros of both signs, NaN and the infinities (two operands
// equal, one NaN, mixed kinds), in a loop so that each call site runs many
// times; then Math.floor and Math.max replaced mid-loop by script functions.
function text(v) { return Object.is(v, -0) ? '-0' : String(v); }
var values = [0, -0, 1, -1, 7, -7, 2.5, -2.5, 0.5, -0.5, -0.25, 0.1 + 0.2, -(0.1 + 0.2), 4503599627370495.5,
              -4503599627370495.5, 9007199254740991, -9007199254740991, 9007199254740992, 1e300, -1e-300,
              NaN, Infinity, -Infinity, 2147483648.5, -2147483649.5];
function unary(f) {
  var row = [];
  for (var r = 0; r < 3; r++) {
    for (var i = 0; i < values.length; i++) {
      var v = values[i];
      if (f === 0) row.push(text(Math.abs(v)));
      else if (f === 1) row.push(text(Math.ceil(v)));
      else row.push(text(Math.floor(v)));
    }
  }
  return row.slice(0, values.length).join(' ') + (row.join() === row.slice(0, values.length).join() + ',' + row.slice(0, values.length).join() + ',' + row.slice(0, values.length).join() ? '' : ' (runs differ)');
}
print('abs ' + unary(0));
print('ceil ' + unary(1));
print('floor ' + unary(2));
function binary(max) {
  var row = [];
  for (var i = 0; i < values.length; i++) {
    for (var j = 0; j < values.length; j++) {
      row.push(text(max ? Math.max(values[i], values[j]) : Math.min(values[i], values[j])));
    }
  }
  return row.join(' ');
}
print('max ' + binary(true));
print('min ' + binary(false));
// The bit search's forms: bounds and a running threshold.
(function () {
  var lo = 0, hi = 37, threshold = 0.6, trace = [];
  for (var k = 0; k < 12; k++) {
    var mid = Math.floor((hi - lo) / 2 + lo);
    var start = Math.max(1, 20 - mid + 1), finish = Math.min(20 + mid, 30) + 4;
    threshold = Math.min(k / 7 + Math.abs(20 - mid) / 100, threshold);
    if (k % 2) hi = mid; else lo = mid;
    trace.push(mid + ':' + start + ':' + finish + ':' + text(threshold));
  }
  print('search ' + trace.join(' '));
})();
// Replaced mid-loop: the script functions answer from then on.
(function () {
  var out = [], realFloor = Math.floor, realMax = Math.max;
  for (var i = 0; i < 6; i++) {
    if (i === 3) {
      Math.floor = function (x) { return 'f' + x; };
      Math.max = function (a, b) { return 'm' + a + b; };
    }
    out.push(Math.floor(i + 0.5), Math.max(i, 2));
  }
  Math.floor = realFloor;
  Math.max = realMax;
  out.push(Math.floor(-1.5), Math.max(-1, -2));
  print('replaced ' + out.join(' '));
})();
// Arguments other than two inline Numbers still convert in order.
(function () {
  var log = [], o = { valueOf() { log.push('o'); return 3; } };
  print('converted ' + [Math.max(o, 1), Math.min(1, o), Math.max(1, 2, 3), Math.min(5), Math.floor(o), Math.abs('-4'),
                        text(Math.ceil(null)), Math.max(), Math.min(), Math.max(true, 0.5)].join(' ') + ' ' + log.join(''));
})();
