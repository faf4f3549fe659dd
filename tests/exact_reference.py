# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Writes exact_cases.inc: sums and cross products with their results
computed exactly, in rational arithmetic, and rounded once to the nearest
double (ties to even), as IEEE 754 says each operation must be. No
floating-point operation of this machine computes a result here.

    python3 tests/exact_reference.py > tests/exact_cases.inc
    python3 tests/exact_reference.py --check tests/exact_cases.inc
"""
import math
import random
import struct
import sys
from fractions import Fraction

SEED = 20270104
MAX = Fraction(2) ** 1024 - Fraction(2) ** 971  # DBL_MAX
# Halfway between DBL_MAX and 2^1024: from here on, nearest is infinity.
OVERFLOW = Fraction(2) ** 1024 - Fraction(2) ** 970
TINY = Fraction(1, 2 ** 1074)  # the least subnormal


def rounded(q):
    """The double nearest to the nonzero rational q, ties to even."""
    if abs(q) >= OVERFLOW:
        return math.inf if q > 0 else -math.inf
    # Integer steps of the spacing of q's binade (or of subnormals), then
    # round half to even among them.
    exponent = max(q.numerator.bit_length() - q.denominator.bit_length() - 53, -1074)
    while abs(q) >= Fraction(2) ** (exponent + 53):
        exponent += 1
    while exponent > -1074 and abs(q) < Fraction(2) ** (exponent + 52):
        exponent -= 1
    steps = q / Fraction(2) ** exponent
    whole = math.floor(steps)
    rest = steps - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    value = Fraction(whole) * Fraction(2) ** exponent
    if value == 0:
        return -0.0 if q < 0 else 0.0
    return _double_of(value)


def _double_of(value):
    """The double that is exactly the rational value, built from its bits."""
    sign = 1 if value < 0 else 0
    value = abs(value)
    if value < Fraction(2) ** -1022:
        exponent_field, mantissa = 0, int(value / TINY)
    else:
        exponent = value.numerator.bit_length() - value.denominator.bit_length()
        while value >= Fraction(2) ** (exponent + 1):
            exponent += 1
        while value < Fraction(2) ** exponent:
            exponent -= 1
        exponent_field = exponent + 1023
        mantissa = int(value / Fraction(2) ** (exponent - 52)) - 2 ** 52
    bits = sign << 63 | exponent_field << 52 | mantissa
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def add(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.nan
    if math.isinf(a) or math.isinf(b):
        if math.isinf(a) and math.isinf(b) and (a > 0) != (b > 0):
            return math.nan
        return a if math.isinf(a) else b
    q = Fraction(a) + Fraction(b)
    if q == 0:
        both_negative = math.copysign(1, a) < 0 and math.copysign(1, b) < 0
        return -0.0 if a == 0 and b == 0 and both_negative else 0.0
    return rounded(q)


def negated(a):
    """-a, by its sign bit, which a NaN keeps too."""
    bits = struct.unpack("<Q", struct.pack("<d", a))[0] ^ 1 << 63
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def multiply(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.nan
    negative = (math.copysign(1, a) < 0) != (math.copysign(1, b) < 0)
    if math.isinf(a) or math.isinf(b):
        if a == 0 or b == 0:
            return math.nan
        return -math.inf if negative else math.inf
    q = Fraction(a) * Fraction(b)
    if q == 0:
        return -0.0 if negative else 0.0
    return rounded(q)


def sum_of(a, b):
    return [add(x, y) for x, y in zip(a, b)]


def cross_of(a, b):
    def component(p, q, r, s):
        return add(multiply(p, q), negated(multiply(r, s)))

    return [component(a[1], b[2], a[2], b[1]),
            component(a[2], b[0], a[0], b[2]),
            component(a[0], b[1], a[1], b[0])]


def d(text):
    return float.fromhex(text)


# Cases chosen for what a wrong build gets wrong: a sum rounded twice (in
# x87's 64-bit mantissa, then to double), subnormal operands (which
# denormals-are-zero reads as zeros) and results (which flush-to-zero
# flushes), the edge of overflow, infinities and signed zeros.
CHOSEN = [
    ("sum_rounded_twice_half_ulp_and_more", "sum",
     [1, 1, -1], [d("0x1.0000000000001p-53"), d("0x1.0000000000001p-53"), d("-0x1.0000000000001p-53")]),
    ("sum_rounded_twice_below_x87_precision", "sum",
     [1, d("0x1p52"), 3], [d("0x1.0000000000800p-53"), d("0x1.0000000000001p-1"), d("0x1.8000000000001p-52")]),
    ("sum_of_subnormals", "sum",
     [d("0x1p-1074"), d("0x1.ffffffffffffep-1023"), d("-0x0.8p-1022")],
     [d("0x1p-1074"), d("0x1p-1074"), d("0x0.0000000000001p-1022")]),
    ("sum_subnormal_and_normal", "sum",
     [d("0x1p-1022"), 1, d("0x1p-1070")], [d("-0x1.0000000000001p-1022"), d("0x1p-1074"), d("-0x1p-1022")]),
    ("sum_signed_zeros", "sum", [-0.0, -0.0, 0.0], [-0.0, 0.0, -0.0]),
    ("sum_cancels_to_positive_zero", "sum", [d("0x1p-1074"), -1.5, d("-0x1.fffffffffffffp+1023")],
     [d("-0x1p-1074"), 1.5, d("0x1.fffffffffffffp+1023")]),
    ("sum_at_the_edge_of_overflow", "sum",
     [d("0x1.fffffffffffffp+1023"), d("0x1.fffffffffffffp+1023"), d("-0x1.fffffffffffffp+1023")],
     [d("0x1p970"), d("0x1.fffffffffffffp969"), d("-0x1p970")]),
    ("sum_infinities", "sum", [math.inf, math.inf, -math.inf], [1, -math.inf, d("-0x1.fffffffffffffp+1023")]),
    ("cross_subnormal_products", "cross",
     [d("0x1p-600"), d("0x1p-537"), 3], [d("0x1p-500"), d("0x1p-537"), d("0x1p-1074")]),
    ("cross_products_that_underflow", "cross",
     [d("0x1.8p-540"), d("-0x1p-540"), d("0x1p-1000")], [d("0x1p-540"), d("0x1.4p-540"), d("0x1p-100")]),
    ("cross_products_near_the_largest", "cross",
     [d("0x1.fffffffffffffp+511"), d("0x1p512"), d("0x1.fffffffffffffp+511")],
     [d("0x1p512"), d("0x1.fffffffffffffp+511"), d("0x1p511")]),
    ("cross_signed_zeros", "cross", [-0.0, 0.0, -0.0], [0.0, -0.0, -0.0]),
    ("cross_infinities", "cross", [math.inf, 1, 0], [1, -math.inf, 2]),
]


def random_double(rng):
    kind = rng.randrange(4)
    if kind == 0:  # any bits
        return struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
    if kind == 1:  # a subnormal
        return math.copysign(rng.randrange(1, 2 ** 52) * 2.0 ** -1074, rng.random() - 0.5)
    if kind == 2:  # near the largest or the least normal
        exponent = rng.choice([1023, 1022, 512, 511, -1022, -1021, -537])
        return math.ldexp(1 + rng.getrandbits(52) * 2.0 ** -52, exponent) * rng.choice([1, -1])
    mantissa = 1 + rng.getrandbits(52) * 2.0 ** -52  # an everyday magnitude
    return math.ldexp(mantissa, rng.randrange(-40, 40)) * rng.choice([1, -1])


def cases():
    rows = list(CHOSEN)
    rng = random.Random(SEED)
    for n in range(150):
        for op in ("sum", "cross"):
            rows.append((f"{op}_random_{n}", op,
                         [random_double(rng) for _ in range(3)],
                         [random_double(rng) for _ in range(3)]))
    return rows


def literal(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return float(x).hex()


def table():
    lines = ["// SPDX-FileCopyrightText: 2026 the xyz authors\n",
             "// SPDX-License-Identifier: MIT\n",
             "// Written by exact_reference.py, beside it: run it again to change this.\n"]
    for name, op, a, b in cases():
        result = sum_of(a, b) if op == "sum" else cross_of(a, b)
        vectors = ", ".join("{" + ", ".join(literal(x) for x in v) + "}" for v in (a, b, result))
        lines.append(f'{{"{name}", op::{op}, {vectors}}},\n')
    return "".join(lines)


def main(argv):
    if argv[1:2] == ["--check"]:
        with open(argv[2], encoding="utf-8") as f:
            if f.read() != table():
                sys.exit(f"{argv[2]} is not what exact_reference.py writes: run it again")
        return
    if argv[1:]:
        sys.exit(__doc__)
    sys.stdout.write(table())


if __name__ == "__main__":
    main(sys.argv)
