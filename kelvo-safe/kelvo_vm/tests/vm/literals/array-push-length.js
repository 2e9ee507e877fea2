// expect: Return: "300,0,598,6,6,x,02468x,TypeError,2,,TypeError,3,,4294967295,4294967295,last,RangeError,4294967295,over,TypeError,9007199254740990,mine 7,2,33,49"
// oracle: node
// push keeps the length right on every path: growing past each storage class,
// arrays that shrank and grow again, a frozen array and a non-writable
// length (TypeError, nothing stored), a length reaching 2^32 - 1 (the
// element past it is stored, then the length throws RangeError), an
// array-like near 2^53 - 1 (TypeError), and push itself replaced and restored.
var out = [];
var a = [];
for (var i = 0; i < 300; i++) if (a.push(i * 2) !== i + 1) out.push('bad length at ' + i);
out.push(a.length, a[0], a[299]);
a.length = 5;
out.push(a.push('x'), a.length, a[5], a.join(''));
var f = Object.freeze([1, 2]);
try { f.push(3); out.push('no throw'); } catch (e) { out.push(e.name, f.length, f[2]); }
var n = [1, 2, 3];
Object.defineProperty(n, 'length', { writable: false });
try { n.push(4); out.push('no throw'); } catch (e) { out.push(e.name, n.length, n[3]); }
var big = [];
big.length = 4294967294;
out.push(big.push('last'), big.length, big[4294967294]);
try { big.push('over'); out.push('no throw'); } catch (e) { out.push(e.name, big.length, big[4294967295]); }
var like = { length: 9007199254740990 };
try { Array.prototype.push.call(like, 1, 2); out.push('no throw'); } catch (e) { out.push(e.name, like.length); }
var saved = Array.prototype.push;
Array.prototype.push = function (v) { return 'mine ' + v; };
out[out.length] = [].push(7);
Array.prototype.push = saved;
out.push([].push(7, 8));
var stack = [];
for (var k = 0; k < 50; k++) { stack.push([k, 0]); if (k % 3 === 0) stack.pop(); }
out.push(stack.length, stack[stack.length - 1][0]);
return out.join(',');
