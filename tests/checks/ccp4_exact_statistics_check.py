"""Checks the statistics of CCP4 maps' headers against exact sums of their values.

    ccp4_exact_statistics_check.py MAP...

DMIN and DMAX must be the least and greatest value, DMEAN the exact mean and RMS the square root
of the exact mean square deviation from it, each rounded once to the nearest float (ties to
even), as Python's fractions and integer square root give them. Prints what differs; the exit
status is 1 then.
"""
import math
import struct
import sys
from fractions import Fraction


def _nearest(x, root_of):
    """The float nearest x, or the float nearest sqrt(root_of) when x is None."""
    target = root_of if x is None else x
    negative = target < 0
    target = abs(target)
    # The exponent of the leading bit: of sqrt(target) when rooting.
    approx = math.sqrt(target) if x is None else float(target)
    e = math.frexp(approx)[1] - 1
    for guess in (e - 1, e, e + 1):
        k = 23 - guess
        if x is None:
            scaled = target * Fraction(2) ** (2 * k)  # (m + f)^2
            m = math.isqrt(math.floor(scaled))
            half = Fraction(2 * m + 1, 2) ** 2
            above = scaled > half
            tie = scaled == half
        else:
            scaled = target * Fraction(2) ** k
            m = math.floor(scaled)
            above = scaled - m > Fraction(1, 2)
            tie = scaled - m == Fraction(1, 2)
        if 2**23 <= m < 2**24:
            if above or (tie and m % 2 == 1):
                m += 1
            value = math.ldexp(m, -k)
            return -value if negative else value
    raise ValueError("no exponent found")


def check(path):
    data = open(path, "rb").read()
    nc, nr, ns = struct.unpack_from("<3i", data, 0)
    nsymbt = struct.unpack_from("<i", data, 92)[0]
    count = nc * nr * ns
    values = struct.unpack_from(f"<{count}f", data, 1024 + nsymbt)
    dmin, dmax, dmean = struct.unpack_from("<3f", data, 76)
    rms = struct.unpack_from("<f", data, 216)[0]
    exact = [Fraction(v) for v in values]
    total = sum(exact)
    mean = total / count
    variance = sum((v - mean) ** 2 for v in exact) / count
    expected = {
        "DMIN": min(values),
        "DMAX": max(values),
        "DMEAN": 0.0 if mean == 0 else _nearest(mean, None),
        "RMS": 0.0 if variance == 0 else _nearest(None, variance),
    }
    found = {"DMIN": dmin, "DMAX": dmax, "DMEAN": dmean, "RMS": rms}
    wrong = [f"{k} {found[k]!r} where the exact value rounds to {expected[k]!r}"
             for k in expected if found[k] != expected[k]]
    for line in wrong:
        print(f"{path}: {line}")
    return not wrong


if __name__ == "__main__":
    ok = all([check(p) for p in sys.argv[1:]])
    sys.exit(0 if ok else 1)
