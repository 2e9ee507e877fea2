#!/usr/bin/env python3
"""Writes golden.txt: operands around every size threshold and the digests of
the results Python's integers give for them. Run once; the output is committed
and the tests read it without Python.

  python3 make_golden.py > golden.txt

Operand lines:   V <id> <sign +|-|0> <kind> <args>
  kind hex <hexdigits>          the value itself
  kind ones <n>                 2^(64n) - 1
  kind pow2 <k>                 2^k
  kind rand <n> <seed>          n random digits (splitmix64), top digit non-zero
  kind randtop <n> <seed>       the same with the top bit set
  kind topone <n> <seed>        n digits, random below a top digit of 1
Case lines:      <op> <args> <digest(s)>
Digests are FNV-1a 64 over the sign byte (Minus 0, NoSign 1, Plus 2) and the
little-endian digit bytes, or over the text bytes for radix cases.
"""
import struct
import sys

sys.set_int_max_str_digits(0)
M64 = (1 << 64) - 1


class SplitMix:
    def __init__(self, seed):
        self.state = seed & M64

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & M64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M64
        return z ^ (z >> 31)


def from_digits(ds):
    v = 0
    for d in reversed(ds):
        v = (v << 64) | d
    return v


def make(kind, args):
    if kind == "hex":
        return int(args[0], 16)
    if kind == "ones":
        return (1 << (64 * int(args[0]))) - 1
    if kind == "pow2":
        return 1 << int(args[0])
    n, seed = int(args[0]), int(args[1])
    g = SplitMix(seed)
    ds = [g.next() for _ in range(n)]
    if kind == "rand":
        if ds[-1] == 0:
            ds[-1] = 1
    elif kind == "randtop":
        ds[-1] |= 1 << 63
    elif kind == "topone":
        ds[-1] = 1
    return from_digits(ds)


def fnv(data):
    h = 0xCBF29CE484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) & M64
    return h


def digest(v):
    sign = 1 if v == 0 else (2 if v > 0 else 0)
    m = abs(v)
    data = bytearray([sign])
    while m:
        data += struct.pack("<Q", m & M64)
        m >>= 64
    return "%016x" % fnv(data)


def to_radix(n, r):
    if n == 0:
        return "0"
    chars = "0123456789abcdefghijklmnopqrstuvwxyz"
    # Divide and conquer over squared powers of the radix.
    pows = [r]
    while pows[-1] ** 2 <= n:
        pows.append(pows[-1] ** 2)

    def rec(x, k, pad):
        if k < 0:
            s = chars[x]
            return s.rjust(pad, "0") if pad else s
        hi, lo = divmod(x, pows[k])
        width = 1 << k
        if hi == 0:
            return rec(lo, k - 1, pad)
        return rec(hi, k - 1, pad - width if pad else 0) + rec(lo, k - 1, width)

    return rec(n, len(pows) - 1, 0)


vals = {}
order = []


def V(name, sign, kind, *args):
    v = make(kind, [str(a) for a in args])
    if sign == "-":
        v = -v
    if v == 0:
        sign = "0"
    vals[name] = v
    order.append("V %s %s %s %s" % (name, sign, kind, " ".join(str(a) for a in args)))
    return name


seed = [1000]


def rnd(n, sign="+", kind="rand"):
    seed[0] += 1
    return V("%s%d_%d%s" % (kind, n, seed[0], "n" if sign == "-" else ""), sign, kind, n, seed[0])


# Small values and values around 2^64.
zero = V("zero", "0", "hex", "0")
one = V("one", "+", "hex", "1")
mone = V("mone", "-", "hex", "1")
two = V("two", "+", "hex", "2")
mtwo = V("mtwo", "-", "hex", "2")
three = V("three", "+", "hex", "3")
max64 = V("max64", "+", "hex", "ffffffffffffffff")
mmax64 = V("mmax64", "-", "hex", "ffffffffffffffff")
p64 = V("p64", "+", "pow2", 64)
mp64 = V("mp64", "-", "pow2", 64)
p64p1 = V("p64p1", "+", "hex", "10000000000000001")
max128 = V("max128", "+", "ones", 2)
p31 = V("p31", "+", "pow2", 31)
mp31 = V("mp31", "-", "pow2", 31)
mp31p1 = V("mp31p1", "-", "hex", "80000001")
max32 = V("max32", "+", "hex", "ffffffff")
p32 = V("p32", "+", "pow2", 32)
p40 = V("p40", "+", "pow2", 40)
m7 = V("m7", "-", "hex", "7")
big_pow = V("p4095", "+", "pow2", 4095)
mbig_pow = V("mp16391", "-", "pow2", 16391)

ones = {n: V("ones%d" % n, "+", "ones", n) for n in (3, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 511, 513)}
mones = {n: V("mones%d" % n, "-", "ones", n) for n in (32, 33, 256, 257)}
r = {n: rnd(n) for n in (2, 3, 17, 31, 32, 40, 80, 100, 128, 129, 200, 255, 300, 500, 700, 1000, 2000, 5000)}
rn = {n: rnd(n, "-") for n in (3, 33, 129, 300, 1000)}
rt = {n: rnd(n, "+", "randtop") for n in (2, 64, 65, 100, 128, 129, 255, 256, 1024, 2000)}
to = {n: rnd(n, "+", "topone") for n in (2, 70, 130)}

cases = []


def case(op, *args):
    cases.append(op + " " + " ".join(str(a) for a in args))


# Addition, subtraction and bit operations over a mixed set.
mixed = [zero, one, mone, two, max64, mmax64, p64, mp64, max128, ones[3], ones[33], mones[33], ones[257],
         mones[256], r[2], r[17], r[300], rn[3], rn[33], rn[300], r[1000], rn[1000], big_pow, mbig_pow]
for a in mixed:
    for b in mixed:
        x, y = vals[a], vals[b]
        case("add", a, b, digest(x + y))
        case("sub", a, b, digest(x - y))
        case("and", a, b, digest(x & y))
        case("or", a, b, digest(x | y))
        case("xor", a, b, digest(x ^ y))

# Products across the method thresholds (and their signs).
mulset = [zero, one, mone, max64, p64, mp64, max128, ones[31], ones[32], ones[33], mones[32], mones[33], ones[63],
          ones[127], ones[255], ones[256], ones[257], mones[256], mones[257], ones[511], ones[513], r[3], r[17],
          r[40], r[80], r[100], r[129], r[200], r[255], r[300], rn[300], r[500], r[700], r[1000], rn[1000],
          r[2000], r[5000], big_pow]
for i, a in enumerate(mulset):
    for b in mulset[i:]:
        case("mul", a, b, digest(vals[a] * vals[b]))

# Division: every dividend by every smaller-or-comparable divisor.
dividends = [zero, one, max64, p64, max128, ones[33], ones[65], ones[128], ones[129], ones[255], ones[257],
             r[3], r[31], r[129], r[200], r[255], r[300], r[1000], r[2000], r[5000], rt[64], rt[65], rt[100],
             rt[128], rt[129], rt[255], rt[256], rt[1024], rt[2000], to[130], big_pow]
divisors = [one, two, three, max32, p32, max64, p64, p64p1, max128, ones[3], ones[33], ones[63], ones[64],
            ones[65], ones[127], ones[128], ones[129], ones[257], r[2], r[17], r[100], r[129], r[1000], rt[2],
            rt[64], rt[65], rt[100], rt[128], rt[129], rt[255], rt[256], rt[1024], to[2], to[70], to[130]]
for a in dividends:
    for b in divisors:
        x, y = vals[a], vals[b]
        q, rem = divmod(x, y)
        case("divrem", a, b, digest(q), digest(rem))

# Long division where the first estimate is 2^64 - 1, and where the estimate
# is one too large after refinement so the divisor is added back.
est_u = V("estmax_u", "+", "hex", "ffffffffffffffff00000000000000007fffffffffffffffa516a27384aa0116fffffffffffffffe")
est_v = V("estmax_v", "+", "hex", "ffffffffffffffff44873bea7d786d240000000000000001")
back_u = V("addback_u", "+", "hex", "ffffffffffffffff0000000000000001d2a243c2ba04dee78000000000000000")
back_v = V("addback_v", "+", "hex", "80000000000000000000000000000000fffffffffffffffe")
for a, b in ((est_u, est_v), (back_u, back_v)):
    q, rem = divmod(vals[a], vals[b])
    case("divrem", a, b, digest(q), digest(rem))

# Dividends whose high blocks equal the divisor's, so that the recursive
# division takes its estimate shortcut (quotient block B^n - 1).
for dv in (rt[65], rt[129], rt[256]):
    d = vals[dv]
    nd = len(hex(d)) // 16 + 1
    for u in (d * (1 << (64 * nd)) - 1, d * ((1 << (64 * nd)) - 1), d * d - 1, (d + 1) * (1 << (64 * (nd + 3))) - 1):
        name = V("near_%s_%d" % (dv, len(order)), "+", "hex", "%x" % u)
        q, rem = divmod(u, d)
        case("divrem", name, dv, digest(q), digest(rem))

# Signed remainders (truncated division), small and large divisors.
remdivs = [one, two, mtwo, three, m7, p31, mp31, mp31p1, max32, p32, p40, max64, mmax64, p64, r[17], rn[33]]
for a in [zero, one, mone, m7, max64, mmax64, p64, mp64, r[17], rn[33], r[300], rn[300], mbig_pow]:
    for b in remdivs:
        x, y = vals[a], vals[b]
        rem = abs(x) % abs(y)
        if x < 0:
            rem = -rem
        case("rem", a, b, digest(rem))

# Shifts; the right shift floors.
for a in [zero, one, mone, mtwo, m7, max64, mmax64, p64, mp64, r[17], rn[33], r[300], rn[300], mbig_pow]:
    for n in (0, 1, 2, 63, 64, 65, 127, 128, 1000, 4097, 20000):
        case("shl", a, n, digest(vals[a] << n))
        case("shr", a, n, digest(vals[a] >> n))

# Powers.
for a in [zero, one, mone, two, mtwo, three, max64, mmax64, p64p1, r[3], rn[3], ones[33]]:
    for e in (0, 1, 2, 3, 4, 5, 7, 8, 13, 31, 64):
        if abs(vals[a]).bit_length() * e > 70000:
            continue
        case("pow", a, e, digest(vals[a] ** e))

# Radix text of magnitudes, every radix.
for a in [one, two, max64, p64, max128, ones[31], ones[32], r[31], r[32], r[100], ones[257], r[1000], big_pow]:
    for rad in range(2, 37):
        case("radix", a, rad, "%016x" % fnv(to_radix(abs(vals[a]), rad).encode()))
for a in [r[2000], r[5000]]:
    for rad in (7, 10, 36):
        case("radix", a, rad, "%016x" % fnv(to_radix(abs(vals[a]), rad).encode()))

# Doubles truncated toward zero.
doubles = [0.0, -0.0, 0.5, -0.75, 1.0, -1.0, 2.9, -2.9, 2.0 ** 52, 2.0 ** 53 + 2, 2.0 ** 63, -2.0 ** 63, 2.0 ** 64,
           1.5 * 2.0 ** 64, 1e300, -1e300, 1.7976931348623157e308, 5e-324, 123456789.987654321, 2.0 ** 1000 + 2 ** 948]
for d in doubles:
    bits = struct.unpack("<Q", struct.pack("<d", d))[0]
    case("f64", "%016x" % bits, digest(int(d)))

print("\n".join(order))
print("\n".join(cases))
