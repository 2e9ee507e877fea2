#!/usr/bin/env node
// Writes utf8_replacement_golden.txt: byte strings (hex) and what the Encoding
// standard's UTF-8 decoder gives for them (hex of the UTF-8 of the result), as
// node's TextDecoder sees it: one U+FFFD per maximal subpart of an ill-formed
// sequence. Run once; the output is committed.
const fs = require("fs");
const cases = [
  // well formed, each length and the edges of the ranges
  "41", "c280", "dfbf", "e0a080", "ed9fbf", "ee8080", "efbfbf", "f0908080", "f48fbfbf", "e29c93",
  // bytes that never begin a sequence
  "80", "bf", "8080", "c0", "c1", "c080", "c1bf", "f5", "f7bfbfbf", "f8", "fc", "fe", "ff", "41ff42",
  // overlongs
  "e08080", "e09fbf", "f0808080", "f08fbfbf", "c0af", "e080af", "f08080af",
  // surrogates, lone and paired
  "eda080", "edafbf", "edb080", "edbfbf", "eda0bdedb880", "41eda08042",
  // past U+10FFFF
  "f4908080", "f4bfbfbf",
  // cut sequences, at the end and before other bytes
  "c2", "e2", "e282", "f0", "f09f", "f09f98", "e28241", "f09f9841", "e2f09f9880", "c2c2", "e2e282",
  // a lead followed by a byte that is not a continuation
  "c241", "e241", "f041", "eddba5", "edc280", "e0c280", "f4c280", "c2e29c93",
  // mixed
  "61e282ac62c3", "e08041", "edbf41", "f49041", "ed80", "eda0", "eda041",
];
const decoder = new TextDecoder("utf-8", { fatal: false, ignoreBOM: true });
const lines = cases.map((hex) => {
  const out = Buffer.from(decoder.decode(Buffer.from(hex, "hex")), "utf8").toString("hex");
  return hex + " " + (out === "" ? "-" : out);
});
fs.writeFileSync(__dirname + "/utf8_replacement_golden.txt", lines.join("\n") + "\n");
