// Records node's answer for every property name the engine's tables accept:
// the code-point count and a hash of the interval list of \p{...} over all code
// points, into tests/data/property_golden.txt (committed; tests never run node).
// Properties of strings: every string of the engine's table must match node's
// ^\p{...}$ with the v flag; the string count is recorded.
// Usage: node gen_property_golden.mjs <unicode_tables.cpp> <output.txt>
import fs from 'node:fs';

const [tables, out] = process.argv.slice(2);
const src = fs.readFileSync(tables, 'utf8');
const KIND = ['gc', 'sc', 'scx', ''];
const fnv = (text) => {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h.toString(16).padStart(8, '0');
};
const lines = [];
const re = /^ {2}\{"([A-Za-z0-9_]+)",(\d),\d+,\d+\},$/gm;
const propSection = src.slice(src.indexOf('kPropertyTables[] = {'), src.indexOf('kPropertyTables_count'));
const strSection = src.slice(src.indexOf('kStringTables[] = {'), src.indexOf('kStringTables_count'));
let m;
while ((m = re.exec(propSection))) {
  const [, name, kind] = m;
  const prefix = KIND[+kind] ? KIND[+kind] + '=' : '';
  const rx = new RegExp(`^\\p{${prefix}${name}}$`, 'u');
  let count = 0, text = '', start = -1;
  for (let c = 0; c <= 0x110000; c++) {
    const inside = c < 0x110000 && rx.test(String.fromCodePoint(c));
    if (inside) count++;
    if (inside && start < 0) start = c;
    if (!inside && start >= 0) {
      text += `${start}-${c - 1},`;
      start = -1;
    }
  }
  lines.push(`${+kind} ${name} ${count} ${fnv(text)}`);
}
// Strings: decode the engine's string table and test each against node.
const strData = src.match(/kStringData\[\] = \{([^}]*)\}/)[1].split(',').filter((x) => x.trim()).map(Number);
const strTables = [...strSection.matchAll(/\{"([A-Za-z_]+)",(\d+),(\d+),(\d+)\},/g)];
const all = [];
for (const [, name, offset, size, count] of strTables) {
  const rx = new RegExp(`^\\p{${name}}$`, 'v');
  let i = +offset;
  const end = i + +size;
  let bad = 0;
  while (i < end) {
    const n = strData[i++];
    const s = String.fromCodePoint(...strData.slice(i, i + n));
    i += n;
    all.push(s);
    if (!rx.test(s)) bad++;
  }
  if (bad) throw new Error(`${name}: ${bad} strings node refuses`);
  lines.push(`s ${name} ${count}`);
}
const rgi = /^\p{RGI_Emoji}$/v;
if (!all.every((s) => rgi.test(s))) throw new Error('RGI_Emoji refuses a string');
lines.push(`s RGI_Emoji ${all.length}`);
fs.writeFileSync(out, lines.join('\n') + '\n');
console.log(`${lines.length} properties`);
