#!/usr/bin/env python3
"""Writes bigint_golden.txt: BigInt operator results computed with Python's
integers (truncating division, remainder with the dividend's sign, shifts
rounding toward minus infinity), for random mixes of inline and heap values.
Each line: op x y result  (result "E" for a thrown error)."""
import random

rng = random.Random(20261221)


def operand():
    kind = rng.randrange(6)
    if kind == 0:
        v = rng.randrange(-16, 17)
    elif kind == 1:
        v = rng.randrange(-(1 << 55), 1 << 55)
    elif kind == 2:
        v = rng.choice([(1 << 55) - 1, 1 << 55, -(1 << 55), -(1 << 55) - 1, (1 << 63), -(1 << 63), (1 << 64) - 1])
    elif kind == 3:
        v = rng.randrange(1 << 55, 1 << 64)
    else:
        v = rng.getrandbits(rng.randrange(65, 400))
    return -v if rng.random() < 0.5 else v


def trunc_div(x, y):
    q = abs(x) // abs(y)
    return q if (x < 0) == (y < 0) else -q


def compute(op, x, y):
    if op == '+':
        return x + y
    if op == '-':
        return x - y
    if op == '*':
        return x * y
    if op == '/':
        return 'E' if y == 0 else trunc_div(x, y)
    if op == '%':
        return 'E' if y == 0 else x - trunc_div(x, y) * y
    if op == '**':
        return x ** y
    if op == '<<':
        return x << y if y >= 0 else x >> -y
    if op == '>>':
        return x >> y if y >= 0 else x << -y
    if op == '&':
        return x & y
    if op == '|':
        return x | y
    if op == '^':
        return x ^ y
    raise ValueError(op)


lines = []
for op in ['+', '-', '*', '/', '%', '&', '|', '^']:
    for _ in range(120):
        x, y = operand(), operand()
        if op in '/%' and rng.random() < 0.05:
            y = 0
        lines.append(f"{op} {x} {y} {compute(op, x, y)}")
for op in ['<<', '>>']:
    for _ in range(120):
        x = operand()
        y = rng.randrange(-200, 201)
        lines.append(f"{op} {x} {y} {compute(op, x, y)}")
for _ in range(60):
    x = operand() if rng.random() < 0.3 else rng.randrange(-40, 41)
    y = rng.randrange(0, 12)
    lines.append(f"** {x} {y} {compute('**', x, y)}")

with open('bigint_golden.txt', 'w') as f:
    f.write('\n'.join(lines) + '\n')
