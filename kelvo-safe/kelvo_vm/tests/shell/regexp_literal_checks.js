// Invalid regular-expression literals are SyntaxErrors when the source is
// parsed: in eval code and in the Function constructor nothing runs.
var cases = ['/(?<a>x)(?<a>y)/', '/a{2,1}/', '/(/', '/[b-a]/', '/\\p{Nope}/u', '/a/gg', '/a/x', '/a/uv',
             '/(?<a>.)|(?<a>.)/', '/[(]/v', '/\\u{110000}/u'];
for (var c of cases) {
  try {
    eval('print("ran"); (function () { return ' + c + '; })');
    print(c, 'accepted');
  } catch (e) {
    print(c, e.name, e.message);
  }
  try {
    Function('print("ran"); return ' + c + ';');
    print(c, 'accepted by Function');
  } catch (e) {
    print(c, e.name);
  }
}
try { new RegExp('a{2,1}'); } catch (e) { print('new RegExp', e.name, e.message); }
