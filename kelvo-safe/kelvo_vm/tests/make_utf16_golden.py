#!/usr/bin/env python3
"""Writes utf16_golden.txt: UTF-16 substrings and searches over random texts
with lone surrogates, computed with Python's UTF-16 codecs (surrogatepass).
Run once; the output is committed.
Lines: 'U <text hex> <from> <to> <substring hex>' and
       'I <haystack hex> <needle hex> <from> <index or -1>' (search over code units)."""
import random

POOL = [0x61, 0x62, 0x63, 0xE9, 0x3B1, 0x4E2D, 0xFF61, 0xD83D, 0xDE00, 0xD800, 0xDC00, 0x1F600, 0x10400]

def units_of(chars):
    u = []
    for c in chars:
        if c >= 0x10000:
            c -= 0x10000
            u += [0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF)]
        else:
            u.append(c)
    return u

def wtf8(units):
    raw = b''.join(x.to_bytes(2, 'little') for x in units)
    return raw.decode('utf-16-le', 'surrogatepass').encode('utf-8', 'surrogatepass')

def main():
    rng = random.Random(99)
    lines = []
    for _ in range(600):
        n = rng.randint(0, 40)
        chars = [rng.choice(POOL) for _ in range(n)]
        if rng.random() < 0.5:
            chars = [0x78] * rng.randint(60, 80) + chars  # long heap strings with a table
        u = units_of(chars)
        text = wtf8(u)
        a = rng.randint(0, len(u))
        b = rng.randint(a, len(u))
        lines.append(f"U {text.hex()} {a} {b} {wtf8(u[a:b]).hex()}")
        if len(u) > 0:
            s = rng.randint(0, len(u) - 1)
            needle = u[s:s + rng.randint(1, 3)]
            if rng.random() < 0.3:
                needle = [rng.choice([0xD83D, 0xDE00, 0x61, 0xDC00])]
            start = rng.randint(0, len(u))
            found = -1
            for i in range(start, len(u) - len(needle) + 1):
                if u[i:i + len(needle)] == needle:
                    found = i
                    break
            lines.append(f"I {text.hex()} {wtf8(needle).hex()} {start} {found}")
    with open('utf16_golden.txt', 'w') as f:
        f.write('\n'.join(lines) + '\n')

main()
