#!/usr/bin/env python3
"""Writes number_text_golden.txt from Python's own float formatting and decimal
arithmetic (an oracle independent of the engine). Run once; output committed.
Lines: 'S <hex bits> <Number::toString text>', 'F <hex bits> <digits> <toFixed text>',
'P <text> <hex bits of StringToNumber>'."""
import random, struct
from decimal import Decimal, ROUND_HALF_UP, getcontext

getcontext().prec = 400

def bits(x): return struct.unpack('<Q', struct.pack('<d', x))[0]
def from_bits(b): return struct.unpack('<d', struct.pack('<Q', b))[0]

def js_string(x):
    if x != x: return 'NaN'
    if x == 0: return '0'
    if x in (float('inf'), float('-inf')): return 'Infinity' if x > 0 else '-Infinity'
    sign = '-' if x < 0 else ''
    r = repr(abs(x))  # shortest round-trip digits
    mant, _, exp = r.partition('e')
    exp = int(exp) if exp else 0
    if '.' in mant:
        ip, fp = mant.split('.')
    else:
        ip, fp = mant, ''
    digits = (ip + fp).lstrip('0')
    lead_zeros = len(ip + fp) - len((ip + fp).lstrip('0'))
    n = len(ip) + exp - lead_zeros
    digits = digits.rstrip('0')
    k = len(digits)
    if k <= n <= 21: return sign + digits + '0' * (n - k)
    if 0 < n <= 21: return sign + digits[:n] + '.' + digits[n:]
    if -6 < n <= 0: return sign + '0.' + '0' * (-n) + digits
    e = n - 1
    return sign + digits[0] + ('.' + digits[1:] if k > 1 else '') + 'e' + ('+' if e >= 0 else '-') + str(abs(e))

def js_fixed(x, f):
    if abs(x) >= 1e21: return js_string(x)
    q = Decimal(x).copy_abs().quantize(Decimal(1).scaleb(-f), rounding=ROUND_HALF_UP)
    s = format(q, 'f')
    return ('-' if x < 0 else '') + s

def main():
    rng = random.Random(7)
    out = []
    special = [1e21, 1e20, 123e-20, 0.000001, 0.0000001, -1.5, 5e-324, 1.7976931348623157e308, 2.0**53 + 2, 0.1 + 0.2, 0.5, 100.0, 1e-7, 123456789012345680000.0]
    vals = special[:]
    for _ in range(3000):
        kind = rng.random()
        if kind < 0.5:
            vals.append(from_bits(rng.getrandbits(64)))
        elif kind < 0.8:
            vals.append(rng.uniform(-1e6, 1e6))
        else:
            vals.append(rng.randint(-10**22, 10**22) / 10 ** rng.randint(0, 25))
    for v in vals:
        if v != v or v in (float('inf'), float('-inf')): continue
        out.append(f"S {bits(v):016x} {js_string(v)}")
    fixed = [(1.25, 1), (1.005, 2), (0.5, 0), (2.5, 0), (-2.5, 0), (-0.0001, 2), (1e21, 2), (123.456, 25), (0.0, 2), (-0.0, 2), (1.45, 1), (8.345, 2)]
    for _ in range(3000):
        f = rng.randint(0, 25)
        if rng.random() < 0.5:
            x = rng.uniform(-1e4, 1e4)
        elif rng.random() < 0.5:
            x = rng.randint(-10**6, 10**6) / 2 ** rng.randint(0, 30)
        else:
            x = rng.uniform(-1e22, 1e22)
        fixed.append((x, f))
    for x, f in fixed:
        out.append(f"F {bits(x):016x} {f} {js_fixed(x, f)}")
    texts = ['12', '1.5', '.5', '5.', '+.5e1', '1e400', '-1e-400', '123456789012345678901234567890', '0.1',
             '2.2250738585072011e-308', '4.9406564584124654e-324', '2.4703282292062327e-324', '2.4703282292062328e-324',
             '1.7976931348623158e308', '1.7976931348623159e308', '9007199254740993', '-0.0e0', '0e5', '00012', '1E+2']
    for _ in range(1500):
        mant = str(rng.randint(0, 10 ** rng.randint(1, 25)))
        p = rng.randint(0, len(mant))
        t = mant[:p] + '.' + mant[p:] if rng.random() < 0.7 else mant
        if t == '.': t = '0'
        if rng.random() < 0.5: t += 'e' + str(rng.randint(-330, 310))
        if rng.random() < 0.3: t = '-' + t
        texts.append(t)
    for t in texts:
        out.append(f"P {t} {bits(float(t)):016x}")
    with open('number_text_golden.txt', 'w') as fh:
        fh.write('\n'.join(out) + '\n')

main()
