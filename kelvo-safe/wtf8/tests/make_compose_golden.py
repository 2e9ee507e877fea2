#!/usr/bin/env python3
"""Writes compose_golden.txt from Python's own Unicode database: for every
canonical two-code-point decomposition it knows, the pair and what NFC makes
of it (a single code point, or 'none'). Run once; the output is committed.
Python's database may be older than the engine's; the test skips nothing,
since every pair it lists has the same composition in later versions."""
import sys, unicodedata

lines = [f"# unicodedata {unicodedata.unidata_version}"]
for c in range(0x110000):
    d = unicodedata.decomposition(chr(c))
    if not d or d.startswith('<'):
        continue
    parts = d.split()
    if len(parts) != 2:
        continue
    a, b = int(parts[0], 16), int(parts[1], 16)
    n = unicodedata.normalize('NFC', chr(a) + chr(b))
    # NFC of the pair: composed when it is one code point equal to c.
    result = f"{c:X}" if n == chr(c) else "none"
    lines.append(f"{a:X} {b:X} {result}")
open('compose_golden.txt', 'w').write("\n".join(lines) + "\n")
