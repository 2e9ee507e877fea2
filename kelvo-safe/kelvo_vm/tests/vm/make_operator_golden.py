#!/usr/bin/env python3
"""Writes operators_golden.txt: every binary operator and comparison over a
set of operands covering the value encodings, with the outcome kelvo_bc
prints. Expectations come from Python's IEEE floats and integers, with the
language's own rules where they differ (exponentiation, string to number,
UTF-16 ordering, BigInt limits).

Line format: OPERATOR<TAB>LEFT<TAB>RIGHT<TAB>OUTCOME, operands in the .kbc
constant syntax. Run: python3 make_operator_golden.py > operators_golden.txt
"""
import math
import re
import sys
from decimal import Decimal

LS = "\ud800"  # a lone lead surrogate, written as WTF-8

# (kbc constant text, python value). Numbers are floats, BigInts ints wrapped
# in BI, strings str, symbols SYM.
class BI(int):
    pass

class Sym:
    pass

SYM = Sym()
UNDEF = object()
NULL = object()

OPERANDS = [
    ("0", 0.0), ("-0", -0.0), ("1", 1.0), ("-1", -1.0), ("5", 5.0), ("-7", -7.0),
    ("9007199254740991", 9007199254740991.0), ("-9007199254740991", -9007199254740991.0),
    ("4294967301", 4294967301.0), ("0.5", 0.5), ("1.1", 1.1), ("-2.5", -2.5), ("1e+300", 1e300),
    ("NaN", math.nan), ("Infinity", math.inf), ("-Infinity", -math.inf),
    ("0n", BI(0)), ("1n", BI(1)), ("-1n", BI(-1)), ("36028797018963967n", BI(2**55 - 1)),
    ("36028797018963968n", BI(2**55)), ("-36028797018963969n", BI(-(2**55) - 1)),
    ('""', ""), ('"a"', "a"), ('"b"', "b"), ('" 12 "', " 12 "), ('"0x1F"', "0x1F"), ('"1.5e1"', "1.5e1"),
    ('"-Infinity"', "-Infinity"), ('"a longer string"', "a longer string"), ('"36028797018963968"', "36028797018963968"),
    ('"\uff61"', "\uff61"), ('"\U00010000"', "\U00010000"), ('"' + LS + '"', LS),
    ("undefined", UNDEF), ("null", NULL), ("true", True), ("false", False),
    ("Symbol(Symbols(0))", SYM),
]

ARITH = ["Add", "Subtract", "Multiply", "Divide", "Remainder", "Exponent", "ShiftLeft", "ShiftRight",
         "ShiftRightZeroFill", "BitwiseOR", "BitwiseXOR", "BitwiseAnd"]
RELATIONAL = ["LessThan", "LessThanEquals", "GreaterThan", "GreaterThanEquals"]
EQUALITY = ["IsLooselyEqual", "IsStrictlyEqual"]


class JsError(Exception):
    def __init__(self, kind, message):
        self.text = f"Throw: {kind}: {message}"


def type_error(m):
    return JsError("TypeError", m)


def range_error(m):
    return JsError("RangeError", m)


MIXED = "The left and right-hand sides do not have the same type."
MAX_BITS = 1 << 20


def is_num(v):
    return isinstance(v, float)


def is_big(v):
    return isinstance(v, BI)


def is_str(v):
    return isinstance(v, str)


# --- Number to text (the shortest round-trip digits, the language's layout) --
def num_text(x):
    if math.isnan(x):
        return "NaN"
    if x == 0:
        return "0"
    if math.isinf(x):
        return "Infinity" if x > 0 else "-Infinity"
    sign = "-" if x < 0 else ""
    t = Decimal(repr(abs(x))).normalize().as_tuple()
    digits = "".join(map(str, t.digits))
    k = len(digits)
    n = t.exponent + k
    if k <= n <= 21:
        body = digits + "0" * (n - k)
    elif 0 < n <= 21:
        body = digits[:n] + "." + digits[n:]
    elif -6 < n <= 0:
        body = "0." + "0" * (-n) + digits
    else:
        e = n - 1
        es = ("+" if e >= 0 else "-") + str(abs(e))
        body = digits[0] + ("." + digits[1:] if k > 1 else "") + "e" + es
    return sign + body


WHITE = " \t\n\v\f\r\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff"


def string_to_number(s):
    t = s.strip(WHITE)
    if t == "":
        return 0.0
    m = re.fullmatch(r"0[xX]([0-9a-fA-F]+)|0[oO]([0-7]+)|0[bB]([01]+)", t)
    if m:
        if m.group(1):
            return float(int(m.group(1), 16))
        if m.group(2):
            return float(int(m.group(2), 8))
        return float(int(m.group(3), 2))
    if re.fullmatch(r"[+-]?Infinity", t):
        return -math.inf if t[0] == "-" else math.inf
    if re.fullmatch(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", t):
        return float(t)
    return math.nan


def string_to_bigint(s):
    t = s.strip(WHITE)
    if t == "":
        return BI(0)
    m = re.fullmatch(r"0[xX]([0-9a-fA-F]+)|0[oO]([0-7]+)|0[bB]([01]+)|([+-]?\d+)", t)
    if not m:
        return None
    v = int(t, 0) if m.group(4) is None else int(m.group(4))
    if abs(v).bit_length() > MAX_BITS:
        return None
    return BI(v)


def to_number(v):
    if is_num(v):
        return v
    if v is UNDEF:
        return math.nan
    if v is NULL:
        return 0.0
    if isinstance(v, bool):
        return 1.0 if v else 0.0
    if is_str(v):
        return string_to_number(v)
    if v is SYM:
        raise type_error("cannot convert symbol to number")
    raise type_error("cannot convert bigint to number")


def to_numeric(v):
    return v if is_big(v) else to_number(v)


def to_string(v):
    if is_str(v):
        return v
    if v is UNDEF:
        return "undefined"
    if v is NULL:
        return "null"
    if isinstance(v, bool):
        return "true" if v else "false"
    if is_num(v):
        return num_text(v)
    if is_big(v):
        return str(int(v))
    raise type_error("Cannot turn Symbol into string")


# --- Number operators ----------------------------------------------------------
def to_int32(x):
    if math.isnan(x) or math.isinf(x):
        return 0
    n = int(x) % 2**32
    return n - 2**32 if n >= 2**31 else n


def to_uint32(x):
    return to_int32(x) % 2**32


def divide(x, y):
    if y == 0:
        if x == 0 or math.isnan(x):
            return math.nan
        neg = (math.copysign(1, x) < 0) != (math.copysign(1, y) < 0)
        return -math.inf if neg else math.inf
    return x / y


def remainder(x, y):
    if math.isnan(x) or math.isnan(y) or math.isinf(x) or y == 0:
        return math.nan
    if math.isinf(y):
        return x
    return math.fmod(x, y)


def is_odd_integer(y):
    return math.isfinite(y) and y == math.floor(y) and abs(y) % 2 == 1


def exponentiate(b, e):
    if math.isnan(e):
        return math.nan
    if e == 0:
        return 1.0
    if math.isnan(b):
        return math.nan
    if math.isinf(e) and abs(b) == 1:
        return math.nan
    if b == 0:
        negative = math.copysign(1, b) < 0 and is_odd_integer(e)
        r = 0.0 if e > 0 else math.inf
        return -r if negative else r
    try:
        return math.pow(b, e)
    except OverflowError:
        return -math.inf if b < 0 and is_odd_integer(e) else math.inf
    except ValueError:
        return math.nan  # a negative finite base with a non-integral exponent


def number_op(op, x, y):
    if op == "Add":
        return x + y
    if op == "Subtract":
        return x - y
    if op == "Multiply":
        return x * y
    if op == "Divide":
        return divide(x, y)
    if op == "Remainder":
        return remainder(x, y)
    if op == "Exponent":
        return exponentiate(x, y)
    s = to_uint32(y) & 31
    if op == "ShiftLeft":
        return float(to_int32(float((to_int32(x) << s) % 2**32)))
    if op == "ShiftRight":
        return float(to_int32(x) >> s)
    if op == "ShiftRightZeroFill":
        return float(to_uint32(x) >> s)
    a, b = to_int32(x), to_int32(y)
    r = a | b if op == "BitwiseOR" else a ^ b if op == "BitwiseXOR" else a & b
    return float(r)


def check_size(v):
    if abs(v).bit_length() > MAX_BITS:
        raise range_error("BigInt is too large to allocate")
    return BI(v)


def bigint_op(op, x, y):
    if op == "Add":
        return check_size(x + y)
    if op == "Subtract":
        return check_size(x - y)
    if op == "Multiply":
        return check_size(x * y)
    if op in ("Divide", "Remainder"):
        if y == 0:
            raise range_error("Division by zero")
        q = abs(x) // abs(y)
        q = q if (x >= 0) == (y >= 0) else -q
        return BI(q) if op == "Divide" else BI(x - q * y)
    if op == "Exponent":
        if y < 0:
            raise range_error("exponent must be positive")
        if y >= 2**32:
            raise range_error("exponent over bounds")
        b = abs(x).bit_length()
        if y != 1 and b >= 2 and (b - 1) * y >= MAX_BITS:
            raise range_error("BigInt is too large to allocate")
        return check_size(x ** y)
    if op == "ShiftLeft":
        return check_size(x << y if y >= 0 else x >> -y)
    if op == "ShiftRight":
        return check_size(x >> y if y >= 0 else x << -y)
    if op == "ShiftRightZeroFill":
        raise type_error("BigInts have no unsigned right shift, use >> instead")
    return BI(x | y if op == "BitwiseOR" else x ^ y if op == "BitwiseXOR" else x & y)


def arith(op, l, r):
    if op == "Add":
        if is_str(l) or is_str(r):
            ls, rs = to_string(l), to_string(r)
            return ls + rs
    ln, rn = to_numeric(l), to_numeric(r)
    if is_big(ln) and is_big(rn):
        return bigint_op(op, ln, rn)
    if is_big(ln) or is_big(rn):
        raise type_error(MIXED)
    return number_op(op, ln, rn)


# --- Comparisons ---------------------------------------------------------------
def utf16(s):
    b = s.encode("utf-16-be", "surrogatepass")
    return [int.from_bytes(b[i:i + 2], "big") for i in range(0, len(b), 2)]


def less_than(x, y):
    """IsLessThan of primitives: True, False or None (undefined)."""
    if is_str(x) and is_str(y):
        return utf16(x) < utf16(y)
    if is_big(x) and is_str(y):
        ny = string_to_bigint(y)
        return None if ny is None else x < ny
    if is_str(x) and is_big(y):
        nx = string_to_bigint(x)
        return None if nx is None else nx < y
    nx, ny = to_numeric(x), to_numeric(y)
    if (is_num(nx) and math.isnan(nx)) or (is_num(ny) and math.isnan(ny)):
        return None
    if is_num(nx) and is_num(ny):
        return nx < ny
    # A BigInt against a Number (or two BigInts): exact comparison.
    return Decimal(nx) < Decimal(ny) if math.isfinite(nx) and math.isfinite(ny) else nx < ny


def relational(op, l, r):
    if op == "LessThan":
        return less_than(l, r) is True
    if op == "GreaterThan":
        return less_than(r, l) is True
    if op == "LessThanEquals":
        return less_than(r, l) is False
    return less_than(l, r) is False


def same_type(x, y):
    kinds = [(is_num, 0), (is_big, 1), (is_str, 2), (lambda v: isinstance(v, bool), 3)]
    for test, _ in kinds:
        if test(x) and test(y):
            return True
    return x is y and (x is UNDEF or x is NULL or x is SYM)


def strict_equal(x, y):
    if is_num(x) and is_num(y):
        return x == y
    if not same_type(x, y):
        return False
    if isinstance(x, bool) != isinstance(y, bool):
        return False
    return x == y if not (x is SYM) else True


def loose_equal(x, y):
    if isinstance(x, bool) and isinstance(y, bool):
        return x == y
    if same_type(x, y) or (x is y):
        return strict_equal(x, y)
    if (x is UNDEF or x is NULL) and (y is UNDEF or y is NULL):
        return True
    if isinstance(x, bool):
        return loose_equal(1.0 if x else 0.0, y)
    if isinstance(y, bool):
        return loose_equal(x, 1.0 if y else 0.0)
    if is_num(x) and is_str(y):
        return x == string_to_number(y)
    if is_str(x) and is_num(y):
        return string_to_number(x) == y
    if is_big(x) and is_str(y):
        b = string_to_bigint(y)
        return b is not None and b == x
    if is_str(x) and is_big(y):
        b = string_to_bigint(x)
        return b is not None and b == y
    if is_big(x) and is_num(y):
        return math.isfinite(y) and Decimal(y) == Decimal(int(x))
    if is_num(x) and is_big(y):
        return math.isfinite(x) and Decimal(x) == Decimal(int(y))
    return False


# --- Outcome text -------------------------------------------------------------
def value_text(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if is_big(v):
        return f"{int(v)}n"
    if is_num(v):
        return num_text(v)
    return '"' + v.replace("\\", "\\\\").replace('"', '\\"') + '"'


def outcome(op, l, r):
    try:
        if op in ARITH:
            v = arith(op, l, r)
        elif op in RELATIONAL:
            v = relational(op, l, r)
        elif op == "IsLooselyEqual":
            v = loose_equal(l, r)
        else:
            v = strict_equal(l, r)
    except JsError as e:
        return e.text
    return "Return: " + value_text(v)


def skipped(op, l, r):
    # BigInt shift counts past 32 bits are left out: their outcome is the
    # size limit's, not arithmetic.
    if op in ("ShiftLeft", "ShiftRight") and is_big(l) and is_big(r) and abs(r) >= 2**32:
        return True
    return False


def main():
    out = sys.stdout.buffer
    out.write(b"# Generated by make_operator_golden.py; do not edit.\n")
    for op in ARITH + RELATIONAL + EQUALITY:
        for lt, lv in OPERANDS:
            for rt, rv in OPERANDS:
                if skipped(op, lv, rv):
                    continue
                line = "\t".join([op, lt, rt, outcome(op, lv, rv)]) + "\n"
                out.write(line.encode("utf-8", "surrogatepass"))


if __name__ == "__main__":
    main()
