// expect: Return: "[a1a106][bbundefined26]-[c3c346]|AB-C|a1b|aNaN|a4:b,b,1,ab|aobjectb|abb|a[object Generator]|a[object Promise]|TypeError|ABC|3|0|axx yyc|boom|aaaa|199"
// replace by a RegExp with a replacer function, called once per match
// through one prepared call: arrows, builtins, bound functions, proxies,
// generators, async functions and class constructors; a replacer reading
// arguments (so its extra ones), one replacing itself or RegExp's exec
// while the matches are replaced (they were all found before), one that
// replaces with the same RegExp inside, and one that throws.
var out = [];
var r = /(\w)(\d)?/g;
out.push('a1b-c3'.replace(r, function (m, x, d, pos, s) { return '[' + m + x + d + pos + s.length + ']'; }));
out.push('a1b-c3'.replace(r, (m, x) => x.toUpperCase()), 'a1b'.replace(r, String), 'ab'.replace(/b/g, Math.max.bind(null, 7)));
out.push('ab'.replace(/(b)/g, function () { return arguments.length + ':' + [].join.call(arguments, ','); }));
out.push('ab'.replace(/(?<n>b)/g, function () { return typeof arguments[arguments.length - 1] + arguments[arguments.length - 1].n; }));
out.push('ab'.replace(/b/g, new Proxy(function (m) { return m + m; }, {})));
out.push('ab'.replace(/b/g, function* () { yield 1; }), 'ab'.replace(/b/g, async function () {}));
try { 'ab'.replace(/b/g, class C {}); } catch (e) { out.push(e.constructor.name); }
var exec = RegExp.prototype.exec, calls = 0;
var f = function (m) { calls++; RegExp.prototype.exec = function () { return null; }; g.lastIndex = 0; return m.toUpperCase(); };
var g = /[a-z]/g;
out.push('abc'.replace(g, f), calls, g.lastIndex);
RegExp.prototype.exec = exec;
var n = /(\w)/g;
out.push('abc'.replace(n, function (m) { return m === 'b' ? 'x y'.replace(n, function (k) { return k + k; }) : m; }));
try { 'abc'.replace(/b/g, function () { throw new Error('boom'); }); } catch (e) { out.push(e.message); }
var big = [];
out.push(new Array(200).join('a').replace(/a/g, function (m, p) { big.push({ p: p, s: m + p }); return p % 50 ? '' : m; }), big.length);
return out.join('|');
