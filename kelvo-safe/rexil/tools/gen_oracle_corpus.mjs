// Records node's ECMAScript RegExp answers for a seeded corpus of patterns and
// subjects into tests/data/oracle_corpus.jsonl (committed; tests never run node).
// Usage: node gen_oracle_corpus.mjs <output.jsonl>
// One JSON object a line: p pattern, f flags, s subject as UTF-16 units, li lastIndex,
// r the answer: "SyntaxError", null, or [[start,end] | null, ...] with the whole match first.
// Constructs whose meaning here deliberately differs from ECMA-262 are never generated:
// quantified \b and \B, \u{...} in legacy mode, supplementary characters in group names,
// duplicate group names, modifier groups, empty \q{} alternatives, and the 27 legacy
// case-folding code points. node 20 also errs on a bare character subtracted under the
// i and v flags ([[a-z]--b] matches b), so the corpus subtracts [b] instead.
import fs from 'node:fs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node gen_oracle_corpus.mjs <output.jsonl>');
  process.exit(2);
}
if (process.versions.unicode !== '17.0') console.warn(`warning: node has Unicode ${process.versions.unicode}`);

let seed = 20261221;
const rnd = () => {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed / 0x80000000;
};
const pick = (a) => a[Math.floor(rnd() * a.length)];
const chance = (p) => rnd() < p;

const FLAGS = ['', 'i', 'm', 's', 'u', 'v', 'iu', 'iv', 'im', 'is', 'ms'];

function gen(mode) {
  const uni = mode.includes('u') || mode.includes('v');
  const sets = mode.includes('v');
  let groups = 0;
  const names = [];
  const literal = () => pick(['a', 'a', 'b', 'b', 'A', '-', '\\n', 'é', uni ? '\\u{1F600}' : '\\uD83D\\uDE00', '😀', '\\uD800', 'x']);
  const klass = () => {
    if (sets && chance(0.5)) {
      return pick(['[\\w&&[a-c]]', '[\\w--\\d]', '[\\q{ab|c}]', '[[a-z]--[b]]', '[a&&a]', '[^\\d]', '[[^a]&&\\w]',
        '[\\q{abc|a}b]', '[\\p{L}--[a-z]]', '[a-c\\q{bb}]', '[^[a-b]]']);
    }
    const items = [];
    const n = 1 + Math.floor(rnd() * 3);
    for (let k = 0; k < n; k++) {
      items.push(pick(['a', 'b', 'a-z', 'A-Z', '\\d', '\\w', '\\s', 'é', '-', '\\n', uni ? '\\p{Ll}' : 'x',
        uni ? '\\u{1F600}' : '\\uD83D', '\\b', '0-9']));
    }
    return '[' + (chance(0.3) ? '^' : '') + items.join('') + ']';
  };
  const atom = (d) => {
    const r = rnd();
    if (r < 0.35) return literal();
    if (r < 0.42) return '.';
    if (r < 0.55) return klass();
    if (r < 0.62) return pick(['\\d', '\\s', '\\w', '\\D', '\\S', '\\W']);
    if (r < 0.66 && uni) return pick(['\\p{L}', '\\p{Lu}', '\\p{sc=Latin}', '\\P{Ll}', '\\p{Any}', '\\p{ASCII}']);
    if (d >= 3) return literal();
    if (r < 0.80) {
      const body = disj(d + 1);
      const kind = rnd();
      if (kind < 0.4) { groups++; return '(' + body + ')'; }
      if (kind < 0.55) { groups++; const nm = 'n' + names.length; names.push(nm); return `(?<${nm}>${body})`; }
      return '(?:' + body + ')';
    }
    return literal();
  };
  const quant = () => pick(['*', '+', '?', '{0}', '{1}', '{2,5}', '{6}', '{0,2}', '{2,}', '*?', '+?', '??', '{1,3}?']);
  const term = (d) => {
    const r = rnd();
    if (r < 0.06) return pick(['^', '$', '\\b', '\\B']);
    if (r < 0.12 && d < 3) {
      const body = disj(d + 1);
      return pick(['(?=', '(?!', '(?<=', '(?<!']) + body + ')';
    }
    if (r < 0.16 && groups > 0) return '\\' + (1 + Math.floor(rnd() * groups));
    if (r < 0.18 && names.length > 0) return `\\k<${pick(names)}>`;
    let a = atom(d);
    if (chance(0.35)) a += quant();
    return a;
  };
  const alt = (d) => {
    let s = '';
    const n = Math.floor(rnd() * 4);
    for (let k = 0; k < n; k++) s += term(d);
    return s;
  };
  const disj = (d) => {
    let s = alt(d);
    while (chance(0.2)) s += '|' + alt(d);
    return s;
  };
  return disj(0);
}

const abStrings = [''];
for (let len = 1; len <= 5; len++) {
  const next = [];
  for (const s of abStrings.filter((x) => x.length === len - 1)) next.push(s + 'a', s + 'b');
  abStrings.push(...next);
}
const SPECIAL = ['A', 'aA', 'Ab', '\n', 'a\nb', 'é', 'Éa', '😀', 'a😀b', '😀😀', '\uD800', '\uDC00a', 'a\uD83D',
  '-a-', 'ab ab', 'aaaa', 'ba_b1', 'x', 'abc', 'bb', 'a-z', '1a2', 'K', 'ſ', 'AB\nab'];

// Hand-written cases first: features the random grammar reaches rarely.
const FIXED = [
  ['(a*)*b', ''], ['(?:a|)*?b', ''], ['(a?)*$', ''], ['(a)\\1', 'i'], ['(a)\\1', 'iu'], ['(a)?\\1b', ''],
  ['^.$', 'u'], ['^.$', ''], ['^..$', ''], ['(?<=\\u{1F600})x', 'u'], ['^(.+)(.)$', 'u'], ['$', ''],
  ['(?<=(?<a>x)(?<b>y))z', ''], ['(?<=a(b)?)c', ''], ['(?<!a)b', ''], ['(?=(a))a\\1', ''], ['(?!(a))\\1b', ''],
  ['\\2(a)(b)', ''], ['\\8', ''], ['\\18', ''], ['\\c1', ''], ['\\c*', ''], ['a{2', ''], ['x{', ''],
  ['{2}', ''], ['a{3,2}', ''], ['^*', ''], ['(?=a)*', ''], ['(?=a)*', 'u'], ['(?<=a)?', ''],
  ['[\\d-z]', ''], ['[\\d-z]', 'u'], ['[z-a]', ''], ['[\\c1]', ''], ['[\\c.]', ''], ['[\\b]', 'u'],
  ['[a&b]', 'v'], ['[a&&b]', 'v'], ['[a!!b]', 'v'], ['[a-z&&b--c]', 'v'], ['[!#]', 'v'], ['[\\q{abc]', 'v'],
  ['[^\\p{RGI_Emoji}]', 'v'], ['[\\p{RGI_Emoji}]', 'v'], ['\\p{RGI_Emoji}', 'v'], ['\\p{Foo}', 'u'],
  ['\\p{Script=}', 'u'], ['\\p{gc=L=L}', 'u'], ['\\p', 'u'], ['\\p{Script=Greek}', 'u'], ['\\p{Letter}', 'u'],
  ['\\-', 'u'], ['\\-', ''], ['\\k<a>', ''], ['\\k<a>(?<a>b)', ''], ['\\k<a>', 'u'], ['\\u12', ''],
  ['\\u{110000}', 'u'], ['\\uD83D\\uDE00', ''], ['\\uD83D\\uDE00', 'u'], ['\\uD83D', 'u'], ['[\\\\](a)\\1', ''],
  ['[\\\\](?<a>x)\\k<a>', ''], ['(?<a>x)|(?<b>y)', ''], ['[ſ]', 'i'], ['[K]', 'i'], ['[ſ]', 'iu'], ['[K]', 'iu'],
  ['\\b\\u017F', 'iu'], ['\\b\\u017F', 'i'], ['(\\u017F)\\1', 'i'], ['(\\u017F)\\1', 'iu'], ['[^]', ''], ['[]', ''],
  ['a|[]', ''], ['([])|a', ''], ['(?:a{0})b', ''], ['(a){0}b', ''], ['(?:a*){2}b', ''], ['(a){2}', ''],
  ['a{6}', ''], ['x{2,5}', ''], ['\\w+', 'iu'], ['\\W', 'iu'], ['[\\w--\\d]+', 'v'], 
  ['(?:(?:a|ab){6}c)*$', ''], ['^(?:(a|ab){2,3}?c)+$', ''], ['(a|ab)(c|bcd)(d*)', ''], ['((a)|b)+', ''],
  ['(z)((a+)?(b+)?(c))*', ''], ['(?:(a)|b)*', ''], ['(a*)+', ''], ['(a*?)+?b', ''], ['(?:a+){2,}?', ''],
  ['\\0', ''], ['\\00', ''], ['\\07', ''], ['\\377', ''], ['\\400', ''], ['\\x4', ''], ['\\x41', 'u'],
  ['[\\u{1F600}-\\u{1F64F}]', 'u'], ['[😀-😂]', ''], ['\\p{Lu}', 'iu'], ['\\P{Lu}', 'iu'], ['[^\\P{Lu}]', 'u'],
];
const FIXED_SUBJECTS = ['', 'b', 'ab', 'aab', 'aaaa', 'aA', 'Aa', 'xyz', 'xz', '😀x', '😀😀', '\\aa', '\\a',
  'ſS', 'ſ', 's', 'K', 'k', '\u212A', 'abcd', 'aabc', 'ababc', 'abababc', 'zaacbbbcac', '\u0001', '8', '\u00018',
  'k<a>', 'u12', '{2', 'a{2', 'x{', 'c', '\\c', '\\ccc', 'abc', 'd', 'a-', '[]', 'xyz'];

const lines = [];
function record(p, f, s, li) {
  let r;
  try {
    const re = new RegExp(p, f + 'd');
    re.lastIndex = li;
    const m = re.exec(s);
    r = m === null ? null : m.indices.map((x) => (x === undefined ? null : [x[0], x[1]]));
  } catch (e) {
    if (!(e instanceof SyntaxError)) throw e;
    r = 'SyntaxError';
  }
  // node's engine may report a match starting between the halves of a pair in
  // u/v mode, which ECMA-262's exec never does: such answers are not recorded.
  if (Array.isArray(r) && /[uv]/.test(f) && r[0][0] > 0 && r[0][0] < s.length &&
      /[\uD800-\uDBFF]/.test(s[r[0][0] - 1]) && /[\uDC00-\uDFFF]/.test(s[r[0][0]])) return;
  const units = [];
  for (let k = 0; k < s.length; k++) units.push(s.charCodeAt(k));
  lines.push(JSON.stringify({ p, f, s: units, li, r }));
}

for (const [p, f] of FIXED) for (const s of FIXED_SUBJECTS) record(p, f, s, 0);

const seen = new Set();
let made = 0;
while (made < 1500) {
  const f = pick(FLAGS);
  const p = gen(f);
  if (seen.has(f + '/' + p)) continue;
  seen.add(f + '/' + p);
  made++;
  let ok = true;
  try { new RegExp(p, f); } catch { ok = false; }
  if (!ok) {
    record(p, f, '', 0);
    continue;
  }
  const subjects = new Set();
  while (subjects.size < 10) subjects.add(chance(0.6) ? pick(abStrings) : pick(SPECIAL));
  for (const s of subjects) record(p, f, s, 0);
  // Sticky and global runs from a later start.
  const s = pick(SPECIAL.concat(abStrings.slice(20)));
  record(p, f + 'y', s, 1);
  record(p, f + 'g', s, 1);
}
// Counted loops nested in loops, with minimums too large to unroll, over longer subjects:
// backtracking into an earlier run of the inner loop must see that run's count.
for (let k = 0; k < 120; k++) {
  const p = '^(?:' + pick(['(?:a|ab)', '(?:ab|a)', '(a|ab)', '(?:a|b)', '(?:b|ab|a)', '(?:a?b)']) +
    pick(['{6}', '{6,7}', '{6,}', '{0,7}', '{6}?', '{6,8}?', '{7,}?']) + pick(['c', '', 'b', 'c?']) + ')' +
    pick(['*', '+', '{2}', '*?', '+?', '{1,3}']) + pick(['$', 'c$', 'x|$']);
  for (let j = 0; j < 6; j++) {
    let s = '';
    const n = 7 + Math.floor(rnd() * 16);
    for (let i = 0; i < n; i++) s += pick(['a', 'a', 'b', 'c']);
    record(p, '', s, 0);
  }
}
record('^(?:(?:a|ab){6}c?)*$', '', 'aaaaaab', 0);

fs.writeFileSync(out, lines.join('\n') + '\n');
console.log(`${lines.length} cases`);
