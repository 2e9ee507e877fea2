#!/usr/bin/env python3
"""Writes compare_utf16_golden.txt: random WTF-8 text pairs (hex) and their
UTF-16 code-unit order as Python's codecs see it. Run once; the output is committed."""
import random

def wtf8(units):
    return bytes(units_to_str(units).encode('utf-8', 'surrogatepass'))

def units_to_str(units):
    # Pairs join, lone surrogates stay: decode UTF-16 with surrogatepass.
    raw = b''.join(u.to_bytes(2, 'little') for u in units)
    return raw.decode('utf-16-le', 'surrogatepass')

POOL = [0x61, 0x62, 0x7A, 0xE9, 0x3B1, 0xD000, 0xD7FF, 0xE000, 0xFF61, 0xFFFF,
        0xD83D, 0xDE00, 0xD800, 0xDBFF, 0xDC00, 0xDFFF]

def rand_units(rng):
    return [rng.choice(POOL) for _ in range(rng.randint(0, 6))]

def main():
    rng = random.Random(20261221)
    lines = []
    for _ in range(400):
        a = rand_units(rng)
        b = a[:rng.randint(0, len(a))] + rand_units(rng) if rng.random() < 0.6 else rand_units(rng)
        ua = [int.from_bytes(x, 'little') for x in [units_to_str(a).encode('utf-16-le', 'surrogatepass')[i:i+2] for i in range(0, 2*len(a), 2)]]
        ub = [int.from_bytes(x, 'little') for x in [units_to_str(b).encode('utf-16-le', 'surrogatepass')[i:i+2] for i in range(0, 2*len(b), 2)]]
        expected = (ua > ub) - (ua < ub)
        lines.append(f"{wtf8(a).hex()} {wtf8(b).hex()} {expected}")
    with open('compare_utf16_golden.txt', 'w') as f:
        f.write("\n".join(lines) + "\n")

main()
