// sort and toSorted: how many comparator calls each input shape costs (one
// per neighbouring pair for sorted and reversed input, close to the
// information bound for random input), stability, and what a comparator
// that throws, contradicts itself or changes the array leaves behind.
var seed = 12345;
function rnd() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; }
function make(kind, n) {
  var a = new Array(n), base = 0, i;
  for (i = 0; i < n; i++) {
    switch (kind) {
      case 'random': a[i] = Math.floor(rnd() * n * 10); break;
      case 'sorted': a[i] = i; break;
      case 'reversed': a[i] = n - i; break;
      case 'nearly': a[i] = i; break;
      case 'few': a[i] = Math.floor(rnd() * 5); break;
      case 'equal': a[i] = rnd() < 0.9 ? 7 : Math.floor(rnd() * n); break;
      case 'sawtooth': a[i] = i % 50; break;
      case 'organ': a[i] = i < n / 2 ? i : n - i; break;
      case 'runs': if (i === 0 || rnd() < 0.01) base = Math.floor(rnd() * n); a[i] = base++; break;
      case 'halves': a[i] = i < n / 2 ? 2 * i : 2 * (i - n / 2) + 1; break;
      case 'blocks': a[i] = Math.floor(i / 100) % 10; break;
      case 'appended': a[i] = i < n - 10 ? i : Math.floor(rnd() * n); break;
    }
  }
  if (kind === 'nearly') {
    for (i = 0; i < n / 20 + 1; i++) {
      var x = Math.floor(rnd() * n), y = Math.floor(rnd() * n), t = a[x];
      a[x] = a[y];
      a[y] = t;
    }
  }
  return a;
}
function digest(records) {
  var h = 0;
  for (var i = 0; i < records.length; i++) h = (h * 31 + records[i].i) | 0;
  return h;
}
var kinds = ['random', 'sorted', 'reversed', 'nearly', 'few', 'equal', 'sawtooth', 'organ', 'runs', 'halves', 'blocks',
             'appended'];
var sizes = [10, 50, 100, 1000, 3000];
kinds.forEach(function (kind) {
  var line = kind + ':';
  sizes.concat(kind === 'random' || kind === 'sawtooth' ? [10000] : []).forEach(function (n) {
    var records = make(kind, n).map(function (v, i) { return {v: v, i: i}; });
    var calls = 0;
    records.sort(function (x, y) { calls++; return x.v - y.v; });
    line += ' ' + n + '=' + calls + '/' + digest(records);
  });
  print(line);
});

// The first calls' arguments: the later element first while the runs are
// scanned, then the element being inserted.
var log = [];
[3, 1, 2, 5, 4].sort(function (x, y) { log.push(x + '' + y); return x - y; });
print(log.join(' '));

// toSorted makes the calls sort makes; undefined and holes are never passed.
var withGaps = make('random', 500);
for (var g = 0; g < 500; g += 7) withGaps[g] = undefined;
for (var g = 3; g < 500; g += 11) delete withGaps[g];
var passedUndefined = false, sortCalls = 0, toSortedCalls = 0;
var sortedCopy = withGaps.toSorted(function (x, y) { toSortedCalls++; if (x === undefined || y === undefined) passedUndefined = true; return x - y; });
var inPlace = withGaps.slice();
inPlace.sort(function (x, y) { sortCalls++; return x - y; });
var present = 0;
for (var p = 0; p < inPlace.length; p++) if (p in inPlace) present++;
print(sortCalls + ' ' + toSortedCalls + ' ' + passedUndefined + ' ' + present + ' ' + sortedCopy.length + ' ' +
      inPlace.indexOf(undefined) + ' ' + sortedCopy.indexOf(undefined) + ' ' + (sortedCopy[499] === undefined));

// The default order: each element's string once, whatever the shape (the
// engine converts up front; node converts at every comparison).
var conversions = 0;
function Item(v) { this.v = v; }
Item.prototype.toString = function () { conversions++; return String(this.v); };
['random', 'sorted', 'reversed', 'few'].forEach(function (kind) {
  conversions = 0;
  var items = make(kind, 2000).map(function (v) { return new Item(v); });
  items.sort();
  var ok = true;
  for (var i = 1; i < items.length; i++) if (String(items[i - 1].v) > String(items[i].v)) ok = false;
  print(kind + ' default ' + conversions + ' ' + ok);
});
print(make('random', 30).sort().join());
// Strings that agree in their first bytes, then differ in characters of
// every width, surrogates alone and in pairs, and NUL.
var tails = ['a', 'b', '', '\0', '\0a', '\u00e9', '\u00e8', '\u0800', '\ucfff', '\ud7ff', '\ue000', '\uff61', '\uffff',
             '\ud83d\ude00', '\ud83d\ude01', '\ud800', '\udc00', '\ud800x', '\udbff\udfff', 'aa', '\u00e9a', '\ud83d'];
['', 'x', 'prefix', 'prefix_', 'a longer shared prefix '].forEach(function (head) {
  var words = [];
  tails.forEach(function (t, i) { words.push(head + t, head + t + tails[(i * 7) % tails.length]); });
  var sorted = words.slice().sort();
  print(JSON.stringify(head) + ' ' + sorted.map(function (w) { return words.indexOf(w); }).join());
});

// Stable with many equal keys, in both directions of comparator.
var pairs = make('few', 5000).map(function (v, i) { return {v: v, i: i}; });
pairs.sort(function (x, y) { return y.v - x.v; });
var stable = true;
for (var s = 1; s < pairs.length; s++) {
  if (pairs[s - 1].v < pairs[s].v || (pairs[s - 1].v === pairs[s].v && pairs[s - 1].i > pairs[s].i)) stable = false;
}
print('stable ' + stable);

// A throw at any call leaves the array as it was and reaches the caller.
[1, 20, 150, 900, 4000, 9000].forEach(function (stop) {
  var a = make('random', 1000), before = a.join(), n = 0;
  try {
    a.sort(function (x, y) { if (++n === stop) throw new Error('at ' + stop); return x - y; });
    print('no throw ' + n);
  } catch (e) {
    print(e.message + ' ' + (a.join() === before));
  }
});

// Contradicting comparators give a permutation of the elements.
['random', 'sorted', 'few'].forEach(function (kind) {
  var a = make(kind, 2000), expected = a.slice().sort(function (x, y) { return x - y; }).join();
  a.sort(function () { return rnd() < 0.5 ? -1 : 1; });
  var b = a.slice().sort(function (x, y) { return x - y; }).join();
  a.sort(function () { return -1; });
  var c = a.slice().sort(function (x, y) { return x - y; }).join();
  print(kind + ' permutation ' + (b === expected) + ' ' + (c === expected));
});

// A comparator that changes the array: the sort works on the values read
// first and writes the sorted ones back over whatever the comparator left.
var grow = make('random', 200), calls = 0;
grow.sort(function (x, y) { if (++calls === 50) { grow.push(-1, -2); grow[0] = 'x'; } return x - y; });
print(grow.length + ' ' + grow.slice(0, 5).join() + ' ' + grow.slice(-3).join());
var shrink = make('random', 200);
calls = 0;
shrink.sort(function (x, y) { if (++calls === 50) shrink.length = 10; return x - y; });
print(shrink.length + ' ' + shrink.slice(0, 5).join() + ' ' + shrink.slice(-3).join());
var frozenLater = make('random', 100);
calls = 0;
try {
  frozenLater.sort(function (x, y) { if (++calls === 10) Object.freeze(frozenLater); return x - y; });
} catch (e) {
  print(e.name + ' ' + frozenLater.slice(0, 3).join());
}

// A comparator that sorts the same array again, inside the outer sort.
var nested = [5, 3, 8, 1, 9, 2, 7], depth = 0, inner;
nested.sort(function (x, y) {
  if (depth++ < 3) {
    inner = nested.slice().sort(function (u, v) { return v - u; }).join();
    nested.sort();
  }
  return x - y;
});
print(nested.join() + ' ' + inner + ' ' + depth);
var emptied = [3, 2, 1];
emptied.sort(function (x, y) { emptied.length = 0; return x - y; });
print(JSON.stringify(emptied));

// A proxy sees every read before the first call and every write after the last.
var trapLog = [];
var target = [4, 2, , 9, 1];
var proxy = new Proxy(target, {
  get: function (t, k) { if (typeof k === 'string') trapLog.push('get ' + k); return t[k]; },
  has: function (t, k) { trapLog.push('has ' + k); return k in t; },
  set: function (t, k, v) { trapLog.push('set ' + k + '=' + v); t[k] = v; return true; },
  deleteProperty: function (t, k) { trapLog.push('delete ' + k); return delete t[k]; }
});
Array.prototype.sort.call(proxy, function (x, y) { trapLog.push('cmp ' + x + ',' + y); return x - y; });
print(trapLog.join('; '));
