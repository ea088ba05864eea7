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
