// Records an independent engine's verdict on generated patterns: one JSON
// line per distinct (pattern, flags) pair, "r" being "SyntaxError" for a
// refused pattern and "ok" otherwise. Run once with node 20 and commit the
// output; the tests read the file and never run node.
//
//   node tools/gen_syntax_corpus.mjs tests/data/syntax_corpus.jsonl
//
// Constructs node 20 does not know yet (modifiers, duplicate group names) are
// left out of the generator.
import fs from 'node:fs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node gen_syntax_corpus.mjs OUT.jsonl');
  process.exit(2);
}

// xorshift32, seeded: the same file on every run.
let state = 20261227;
function next() {
  state ^= state << 13; state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5; state >>>= 0;
  return state;
}
const pick = (n) => next() % n;
const oneOf = (items) => items[pick(items.length)];

const atoms = ['a', 'b', 'z', '.', '\\d', '\\W', '\\b', '\\B', '^', '$', '\\1', '\\2', '\\01', '\\k<n>', '\\k',
  '\\u0041', '\\u{1F600}', '\\uD83D\\uDE00', '\\uD800', '\\x41', '\\x4', '\\cA', '\\c', '\\c1', '\\0', '\\8',
  '\\377', '\\p{L}', '\\p{sc=Greek}', '\\p{Script_Extensions=Latn}', '\\p{RGI_Emoji}', '\\P{Lu}', '\\p{Latin}',
  '\\p{Foo}', '\\p{ASCII}', '\\p', '\\q{ab}', '\\-', '\\/', '\\a', '\\', ']', '}', '{', '{1}', '\u{1F600}', '-',
  '&&', '--', '!', '\u00e9', '\uD800', 'x\uDC00', '\\t', '\\f', '\\u{110000}', '\\p{gc=Lu}', '\\p{General_Category=Letter}'];
const quantifiers = ['*', '+', '?', '{2}', '{2,}', '{2,3}', '{3,2}', '*?', '{,2}', '{2', '??'];
const openers = ['(', '(', '(?:', '(?=', '(?!', '(?<=', '(?<!', '(?<n>', '(?<\\u{1D49C}>', '(?<1>', '(?<$_>'];
const classPieces = ['a', 'z', 'a-z', 'z-a', '\\d', '\\d-z', '-', '\\b', '\\-', '&&', '--', '\\q{a|bc}', '\\q{}',
  '\\p{L}', '\\p{RGI_Emoji}', '^', '\\c', '\\cA', '\\k', '\\u{41}', '\\uD83D\\uDE00', '\u{1F600}', '!!', '\\!', '\\&',
  '(', '|', '\\w-\\W', '.', '\\0', '\\8', '&', '\\q{a}', 'a-\\u{1F600}'];

function classContents(depth) {
  let s = '';
  const count = pick(4);
  for (let i = 0; i < count; ++i) {
    if (depth < 3 && pick(8) === 0) s += (pick(3) ? '[' : '[^') + classContents(depth + 1) + ']';
    else s += oneOf(classPieces);
  }
  return s;
}

let named = false;
function term(depth) {
  const kind = pick(10);
  if (kind < 5 || depth >= 3) return oneOf(atoms);
  if (kind < 8) {
    let opener = oneOf(openers);
    // One named group at most: node 20 refuses every repeated name.
    if (opener.startsWith('(?<') && opener.endsWith('>')) {
      if (named) opener = '(';
      named = true;
    }
    return opener + alternatives(depth + 1) + (pick(12) ? ')' : '');
  }
  return (pick(3) ? '[' : '[^') + classContents(depth + 1) + (pick(12) ? ']' : '');
}

function terms(depth) {
  let s = '';
  const count = pick(5);
  for (let i = 0; i < count; ++i) {
    s += term(depth);
    if (pick(4) === 0) s += oneOf(quantifiers);
  }
  return s;
}

function alternatives(depth) {
  const count = 1 + (pick(4) === 0 ? pick(3) : 0);
  const parts = [];
  for (let i = 0; i < count; ++i) parts.push(terms(depth));
  return parts.join('|');
}

// Hand-picked edge cases, then the generated patterns.
const fixed = ['', 'a)', 'a|', '*a', '{2}', '(?=a)*', '(?!a){2}', '(?<=a)*', '\\b+', '^*', 'a**', ']', '}', '{',
  'a{,5}', 'x{2,', '\\c', '\\c1', '\\', '\\a', '(\\a)', 'a{2,1}', 'a{9007199254740991}',
  'a{9007199254740992}', 'a{1,9007199254740992}', 'a{18446744073709551616}', 'a??', '(a)\\1', '(a)\\2', '\\1',
  '(a)(b)(c)\\9', '\\8', '\\1(a)', '(a)\\01', '\\00', '\\k<x>', '(?<b>x)(?<a>y)\\k<c>', '\\kx',
  '(?<a>.)\\k', '(?<$>a)', '(?<_x1>a)', '(?<1a>a)', '(?<>a)', '(?<\\u0061b>x)', '(?<a\\u0020>x)',
  '(?<\\u{1D49C}>x)', '(?<\u{1D49C}>x)', '(?<\u{1F600}>x)', '(?<\\u0061>x)\\k<a>', '\\u{110000}',
  '\\u{100000000}', '\\u{0000000041}', '\\uD83D\\uDE00', '\\uD83D', '\\u{41}', '\\cJ', '\\08', '\\377',
  '\\477', '\\p{L}', '\\p{gc=Lu}', '\\p{General_Category=Letter}', '\\p{Script=Greek}', '\\p{scx=Grek}',
  '\\p{ASCII}', '\\p{C}', '\\p{l}', '\\p{Greek}', '\\p{Script=Foo}', '\\p{sc=}', '\\p{RGI_Emoji}',
  '\\P{RGI_Emoji}', '\\p{L', '\\pL', '\\p{}', '\\p{Script=Latin', '\\p{sc=Latin}', '\\p{Latin}', '[]',
  '[^]', '[a-z]', '[z-a]', '[z--]', '[a-]', '[-a]', '[a-c-e]', '[\\d-z]', '[\\b]', '[\\-]', '[\\c]',
  '[\\c1]', '[\\cA]', '[\\a]', '[\\k]', '(?<n>.)[\\k]', '[a', '[\\p{RGI_Emoji}]', '[^\\p{RGI_Emoji}]',
  '[^[\\p{RGI_Emoji}]]', '[[^\\p{RGI_Emoji}]]', '[^\\p{RGI_Emoji}--\\p{RGI_Emoji_Flag_Sequence}]',
  '[^\\p{RGI_Emoji}&&\\p{ASCII}]', '[\\q{abc|d}]', '[^\\q{a|b}]', '[^\\q{}]', '[^\\q{a|}]', '[a&&&b]',
  '[a&&b--c]', '[a--b&&c]', '[a--]', '[a-z&&b]', '[(]', '[&&a]', '[\\q{a]', '[a!!b]', '[\\!]', '[\\&]',
  '[\\q]', '[]]', '\uD800', 'a\uDC00', '[\uD800-\uDBFF]', '\\p{sc=Hrkt}', '\\p{Script=Katakana_Or_Hiragana}'];

const seen = new Set();
const lines = [];
const patterns = [...fixed];
for (let i = 0; i < 1500; ++i) {
  named = false;
  patterns.push(alternatives(0));
}
for (const p of patterns) {
  for (const f of ['', 'u', 'v', 'gi']) {
    const key = JSON.stringify([p, f]);
    if (seen.has(key)) continue;
    seen.add(key);
    let r = 'ok';
    try {
      new RegExp(p, f);
    } catch (e) {
      if (!(e instanceof SyntaxError)) throw e;
      r = 'SyntaxError';
    }
    lines.push(JSON.stringify({ p, f, r }));
  }
}
fs.writeFileSync(out, lines.join('\n') + '\n');
console.log(`${lines.length} pairs written to ${out}`);
