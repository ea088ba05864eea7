# Writes random NUMBER arithmetic cases with their exact expected results, computed by
# Python's decimal module and rounded half up to the digits the base-100 form keeps
# (19 base-100 digits: 38 decimal digits, or 37 when the first base-100 digit is below 10).
#   decimal_cases.py OUTPUT SEED COUNT_PER_OPERATION
import random
import sys
from decimal import Decimal, Context, ROUND_HALF_UP, ROUND_DOWN, localcontext

out_path, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
wide = Context(prec=500, Emax=999999, Emin=-999999)


def keep(x):
    """x rounded as the base-100 pack step rounds it."""
    if x == 0:
        return Decimal(0)
    ae = x.adjusted()
    digits = 38 if ae % 2 else 37
    with localcontext(wide):
        return x.quantize(Decimal(1).scaleb(ae - digits + 1), rounding=ROUND_HALF_UP)


def operand(max_exp=60):
    kind = rng.random()
    if kind < 0.05:
        return Decimal(0)
    if kind < 0.15:
        d = Decimal(rng.randint(-10**9, 10**9))
    elif kind < 0.25:
        n = rng.randint(1, 38)
        d = Decimal(int('9' * n)).scaleb(rng.randint(-max_exp, max_exp // 2))
    else:
        n = rng.randint(1, 40)
        digits = ''.join(rng.choice('0123456789') for _ in range(n))
        d = Decimal(int(digits)).scaleb(rng.randint(-max_exp, max_exp // 2))
    if rng.random() < 0.5:
        d = -d
    return keep(d)


def full_length():
    """A value of 16 to 19 base-100 digits (36 to 38 decimal ones), held exactly: whole
    base-100 pairs, the first and the last not 0, often edge digits."""
    pairs = rng.randint(16, 19)
    edge = rng.random() < 0.5
    ds = [rng.choice((0, 1, 9, 10, 49, 50, 51, 98, 99)) if edge else rng.randint(0, 99)
          for _ in range(pairs)]
    ds[0] = ds[0] or rng.randint(1, 99)
    ds[-1] = ds[-1] or rng.randint(1, 99)
    d = Decimal(int(''.join('%02d' % x for x in ds))).scaleb(2 * rng.randint(-20, 10))
    return -d if rng.random() < 0.5 else d


def tie_pair():
    """Two values of 17 to 19 base-100 digits whose product is exact in 20 or 21 digits,
    the last of them 50: 4^t u times 2 5^(2t + 2) w, with u and w odd and prime to 5, is
    50 u w followed by t 00 digits, and 50 u w ends in 50."""
    while True:
        t = rng.randint(12, 18)
        f, g = 4**t, 2 * 5**(2 * t + 2)
        u = rng.randrange(-(-10**32 // f), 10**38 // f) | 1
        lo = max(-(-10**32 // g), -(-2 * 10**36 // u))
        hi = min(10**38 // g, 2 * 10**40 // u)
        if u % 5 == 0 or lo >= hi:
            continue
        w = rng.randrange(lo, hi) | 1
        x, y = f * u, g * w
        if w % 5 and 10**32 <= x < 10**38 and 10**32 <= y < 10**38:
            break
    # The integers keep their digits in whole pairs: an even power of ten moves them.
    a = Decimal(x).scaleb(-2 * rng.randint(0, 20))
    b = Decimal(y).scaleb(-2 * rng.randint(0, 20))
    return (-a if rng.random() < 0.5 else a), (-b if rng.random() < 0.5 else b)


def text(x):
    return format(x.normalize(wide), 'E') if x != 0 else '0'


with open(out_path, 'w') as out:
    for _ in range(count):
        a, b = operand(), operand()
        if rng.random() < 0.1:
            b = a if rng.random() < 0.5 else -a
        with localcontext(wide):
            out.write('+ %s %s %s\n' % (text(a), text(b), text(keep(a + b))))
            out.write('- %s %s %s\n' % (text(a), text(b), text(keep(a - b))))
            out.write('* %s %s %s\n' % (text(a), text(b), text(keep(a * b))))
            # Products of two 38-digit values, and of two whose product ties at its 20th
            # base-100 digit.
            x, y = full_length(), full_length()
            out.write('* %s %s %s\n' % (text(x), text(y), text(keep(x * y))))
            x, y = tie_pair()
            out.write('* %s %s %s\n' % (text(x), text(y), text(keep(x * y))))
            if b != 0:
                with localcontext(Context(prec=90, rounding=ROUND_DOWN, Emax=999999, Emin=-999999)):
                    q = a / b
                out.write('/ %s %s %s\n' % (text(a), text(b), text(keep(q))))
            out.write('C %s %s %d\n' % (text(a), text(b), (a > b) - (a < b)))
            r = operand(20)
            places = rng.randint(-5, 20)
            unit = Decimal(1).scaleb(-places)
            out.write('R %s %d %s\n' % (text(r), places, text(r.quantize(unit, rounding=ROUND_HALF_UP))))
            out.write('T %s %d %s\n' % (text(r), places, text(r.quantize(unit, rounding=ROUND_DOWN))))

# Sums and differences of short values (money, counts, small fractions: up to six base-100
# digits, a few places apart), the shapes the in-place sum of short positive values takes,
# and the edges around them: carries through 99s and out of the first digit, different
# scales, a zero on either side, negative results, 38- and 40-digit neighbours that round.
# Drawn from a generator of their own, so the cases above stay as they were.
short_rng = random.Random(seed + 1)


def short_value():
    kind = short_rng.random()
    if kind < 0.1:
        return Decimal(0)
    if kind < 0.3:
        d = Decimal(short_rng.choice((1, 9, 99, 100, 999, 9999, 99999, 999999, 10**6 - 1, 10**12 - 1)))
    else:
        digits = short_rng.randint(1, 12)
        d = Decimal(short_rng.randint(1, 10**digits - 1))
    d = d.scaleb(-short_rng.choice((0, 0, 1, 2, 2, 2, 3, 4, 6, 8)))
    if short_rng.random() < 0.1:
        d = -d
    return keep(d)


short_edges = [
    ('99.99', '0.01'), ('9999', '1'), ('999999999999', '1'), ('0.99', '0.01'), ('99', '1'),
    ('49.5', '50.5'), ('0.5', '0.5'), ('12.34', '0'), ('0', '12.34'), ('0', '0'),
    ('4987.23', '812.4'), ('1000000000.01', '4999.99'), ('0.0000000001', '123456'),
    ('1234567.89', '0.00000001'), ('12.34', '-12.35'), ('-0.01', '0.01'),
    ('9E125', '9E125'), ('1E-129', '1E-129'), ('5E-130', '5E-130'),
    ('9999999999999999999999999999999999999.9', '0.05'),
    ('1234567890123456789012345678901234567890', '0.5'),
    ('99999999999999999999999999999999999999', '1'),
]

with open(out_path, 'a') as out:
    with localcontext(wide):
        pairs = [(Decimal(x), Decimal(y)) for x, y in short_edges]
        pairs += [(short_value(), short_value()) for _ in range(count)]
        for a, b in pairs:
            a, b = keep(a), keep(b)
            out.write('+ %s %s %s\n' % (text(a), text(b), text(keep(a + b))))
            out.write('- %s %s %s\n' % (text(a), text(b), text(keep(a - b))))
