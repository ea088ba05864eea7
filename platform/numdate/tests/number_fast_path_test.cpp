// Differential test of the fast path of NUMBER add, subtract and multiply against the
// general path it falls back on: random operand pairs, from money and counts to 38- and
// 40-digit values, the ends of the exponent range, runs of 99s that round, zero and
// infinity spellings and damaged stored forms, must give the same bytes in the whole
// result buffer, operands aliased with the result included. Comparison is held to the sign
// of the difference. QUENDAL_NUMBER_PAIRS sets the number of pairs (four operations each);
// the default runs in seconds under the sanitizers.
#include "number_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace numdate;

namespace {

using Value = std::array<uint8_t, EVN_VALUE_SIZE>;

std::string hex(const uint8_t *v, size_t count)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(b, sizeof b, "%02X ", v[i]);
        s += b;
    }
    return s;
}

class Operands {
public:
    explicit Operands(uint64_t seed) : rng_(seed) {}

    void pair(Value &a, Value &b)
    {
        value(a);
        const unsigned relation = pick(33);
        if (relation >= 30)
            return product_edge(relation - 30, a, b);
        if (relation >= 20)
            return related(relation - 20, a, b);
        if (relation == 0) {
            b = a;
        } else if (relation == 1) {
            b = a;
            evnneg(b.data());
        } else if (relation <= 5) {
            // Same exponent, often the same length and leading digits: cancellation,
            // equal magnitudes and carries out of the first digit.
            uint8_t d[20];
            int n = 0, exp = 0;
            bool negative = false;
            if (!digits_of(a, d, n, exp, negative))
                return value(b);
            const int keep = static_cast<int>(pick(static_cast<unsigned>(n) + 1));
            for (int i = keep; i < n; ++i)
                d[i] = static_cast<uint8_t>(pick(100));
            if (d[0] == 0)
                d[0] = 1;
            encode(b, d, n, exp, pick(2) ? negative : !negative);
        } else if (relation <= 7) {
            // A few places apart, within and just beyond the reach of the row.
            uint8_t d[20];
            int n = 0, exp = 0;
            bool negative = false;
            if (!digits_of(a, d, n, exp, negative))
                return value(b);
            random_digits(d, n = 1 + static_cast<int>(pick(19)));
            exp += static_cast<int>(pick(49)) - 24;
            encode(b, d, n, std::clamp(exp, 1, 127), pick(2) != 0);
        } else {
            value(b);
        }
    }

    // Two values of 19 digits (38 decimal digits), mostly at one exponent, of any signs: b
    // of any digits, of a's digits up to some place (cancellation down to zero), a's nines'
    // or tens' complement (carries through every digit), a itself, or runs of
    // 99s, 50s and 49s that round at the 20th digit; first digits that carry out of the top
    // or cancel; exponents at both ends of the range (a carry past the top, a cancellation
    // below the bottom, the lowest exponent byte included) and one or two places apart. Now
    // and then a last digit of 0, leading digits of 0 as values from outside may have (all
    // 19 of them: a zero), a digit byte out of its range or a negative value's terminator
    // missing.
    void full_pair(Value &a, Value &b)
    {
        uint8_t d[19], e[19];
        random_digits(d, 19);
        random_digits(e, 19);
        const unsigned kind = pick(7);
        if (kind == 1) {
            const int keep = static_cast<int>(pick(20));
            std::memcpy(e, d, static_cast<size_t>(keep));
        } else if (kind == 2) {
            for (int i = 0; i < 19; ++i)
                e[i] = static_cast<uint8_t>(99 - d[i]);
            if (pick(2) && e[18] < 99)
                ++e[18];
        } else if (kind == 3) {
            std::memcpy(e, d, sizeof e);
        } else if (kind == 4) {
            static const uint8_t kRun[] = {99, 50, 49};
            std::fill(d + 1, d + 19, uint8_t{99});
            std::fill(e + static_cast<int>(pick(19)), e + 19, kRun[pick(3)]);
        } else if (kind == 5) {
            // First digits that carry out of the top, or that are one apart.
            d[0] = static_cast<uint8_t>(50 + pick(50));
            e[0] = pick(2) ? static_cast<uint8_t>(50 + pick(50)) : static_cast<uint8_t>(std::max(1, d[0] - 1));
        }
        if (e[0] == 0)
            e[0] = 1;
        if (pick(16) == 0)
            (pick(2) ? d : e)[18] = 0;
        if (pick(16) == 0) {
            uint8_t *const z = pick(2) ? d : e;
            std::fill(z, z + (pick(4) ? 1 + pick(3) : 1 + pick(19)), uint8_t{0});
        }
        const unsigned where = pick(8);
        const int exp = where == 0 ? static_cast<int>(pick(3)) : where == 1 ? 126 + static_cast<int>(pick(2))
                                                                                : 40 + static_cast<int>(pick(40));
        const int apart = pick(8) == 0 ? 1 + static_cast<int>(pick(2)) : 0;
        encode(a, d, 19, exp, pick(2) != 0);
        encode(b, e, 19, std::clamp(exp - apart, 0, 127), pick(2) != 0);
        Value &hurt = pick(2) ? a : b;
        if (pick(24) == 0)
            hurt[2 + pick(19)] = pick(2) ? static_cast<uint8_t>(rng_()) : static_cast<uint8_t>(pick(2) ? 0 : 102);
        if (pick(24) == 0 && hurt[0] == 21)
            hurt[21] = static_cast<uint8_t>(rng_());
        if (pick(2))
            std::swap(a, b);
    }

    // Products whose digits about the 20th are set by the operands' last digits: a of 19
    // digits ending in a run of 99s, 49s, 50s or 0s from some place, b of k, seventeen 0s
    // and e (19 digits; e 0 now and then, a stored trailing zero) or of k alone. The
    // product is k a with e a added 18 places lower, so that it rounds at a 49 or a 50 in
    // its 39th to 41st decimal digits, carries through kept 99s, into a new first digit
    // among them, or has the limb below its first 20 digits within a unit or two of a half
    // or of a whole; first digit pairs of 0 (k 1, a small) and not. Exponents mostly
    // inside, a sixth of them with a product at either end of the range.
    void product_boundary(Value &a, Value &b)
    {
        uint8_t d[19], e[19] = {};
        random_digits(d, 19);
        static const uint8_t kRun[] = {99, 49, 50, 0};
        std::fill(d + pick(19), d + 19, kRun[pick(4)]);
        if (d[0] == 0)
            d[0] = static_cast<uint8_t>(pick(2) ? 99 : 1 + pick(99));
        e[0] = static_cast<uint8_t>(pick(3) ? 1 : 1 + pick(99));
        e[18] = static_cast<uint8_t>(pick(8) ? 1 + pick(99) : 0);
        const int m = pick(8) ? 19 : 1;
        int ea = 40 + static_cast<int>(pick(50)), eb = 40 + static_cast<int>(pick(50));
        const unsigned range = pick(12);
        if (range <= 1) {
            // The product's first digit at exponent byte Ea + Eb - 64 or one below.
            ea = range ? 1 + static_cast<int>(pick(60)) : 68 + static_cast<int>(pick(60));
            const int target = range ? 1 : 127;
            eb = std::clamp(target + 64 - ea + static_cast<int>(pick(3)) - 1, 1, 127);
        }
        encode(a, d, 19, ea, pick(2) != 0);
        encode(b, e, m, eb, pick(2) != 0);
        if (pick(2))
            std::swap(a, b);
    }

private:
    unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

    // Pairs built for the edges of the sums and products: kind 0 and 1 carry through every
    // digit (b the nines' or the tens' complement of a), 2 and 3 put b 0 to 20 places
    // below a, 4 cancels all but the last digit or all of them, 5 gives sums of 20 and 21
    // digits that round (runs of 99s, 50s and 49s), 6 runs past the top of the range and
    // 7 is a pair of negatives of full length, with and without their terminator. 8 and 9
    // are short pairs (money and counts) of 1 to 10 digits, 0 to 10 places apart, positive
    // more often than not: 8 of any digits, 9 a run of 99s with 1 to 99 at or past its last
    // digit (carries out of the first digit, sums of eight digits and of nine), or a and its
    // copy (a difference of zero, or a sum of equal values). In a quarter of kind 8 one of
    // the two is zero.
    void related(unsigned kind, Value &a, Value &b)
    {
        uint8_t d[20], e[20];
        if (kind >= 8) {
            const int n = 1 + static_cast<int>(pick(10)), exp = 60 + static_cast<int>(pick(10));
            const auto sign = [this] { return pick(3) == 0; };
            int m = 1 + static_cast<int>(pick(10));
            const int apart = static_cast<int>(pick(11));
            random_digits(d, n);
            random_digits(e, m);
            if (kind == 9) {
                if (pick(4) == 0) {
                    encode(a, d, n, exp, sign());
                    b = a;
                    if (pick(2))
                        evnneg(b.data());
                    return;
                }
                std::fill(d, d + n, uint8_t{99});
                m = 1;
                e[0] = static_cast<uint8_t>(1 + pick(99));
                // b's digit at a's last place or one to three below it.
                encode(a, d, n, exp, false);
                encode(b, e, m, exp - n + 1 - static_cast<int>(pick(4)), pick(4) == 0);
            } else {
                encode(a, d, n, exp, sign());
                encode(b, e, m, exp - apart, sign());
                // Now and then the one-byte zero (NVL's for a missing value) for b.
                if (pick(4) == 0)
                    b = Value{1, 0x80};
            }
            if (pick(2))
                std::swap(a, b);
            return;
        }
        int n = 19, exp = 50 + static_cast<int>(pick(30));
        bool negative = pick(2) != 0;
        if (kind == 6) {
            exp = 124 + static_cast<int>(pick(4));
            std::fill(d, d + n, uint8_t{99});
        } else {
            n = 1 + static_cast<int>(pick(19));
            random_digits(d, n);
        }
        if (kind <= 1) {
            d[n - 1] = static_cast<uint8_t>(1 + pick(99));
            for (int i = 0; i < n; ++i)
                e[i] = static_cast<uint8_t>(99 - d[i]);
            if (kind == 1)
                ++e[n - 1];
            if (e[0] == 0)
                e[0] = 1;
            encode(a, d, n, exp, negative);
            encode(b, e, n, exp - static_cast<int>(pick(2)), pick(4) ? negative : !negative);
            return;
        }
        if (kind == 7) {
            n = 19 + static_cast<int>(pick(2));
            random_digits(d, n);
            encode(a, d, n, exp, true);
            random_digits(e, n = 19 + static_cast<int>(pick(2)));
            encode(b, e, n, exp - static_cast<int>(pick(3)), true);
            return;
        }
        encode(a, d, n, exp, negative);
        int m = 1 + static_cast<int>(pick(19));
        int below = kind <= 3 ? static_cast<int>(pick(21)) : 0;
        random_digits(e, m);
        if (kind == 4) {
            // b as a, or a with its last digit one up or down, of either sign.
            std::memcpy(e, d, static_cast<size_t>(n));
            m = n;
            if (pick(2) && e[m - 1] > 1 && e[m - 1] < 99)
                e[m - 1] = static_cast<uint8_t>(e[m - 1] + (pick(2) ? 1 : -1));
        } else if (kind == 5) {
            static const uint8_t kRun[] = {99, 50, 49};
            m = 18 + static_cast<int>(pick(2));
            below = 1 + static_cast<int>(pick(2));
            const uint8_t fill = kRun[pick(3)];
            std::fill(d + 1, d + 19, uint8_t{99});
            encode(a, d, 19, exp, negative);
            std::fill(e, e + m, fill);
        } else if (kind == 6) {
            m = 19;
            std::fill(e, e + m, uint8_t{99});
            below = static_cast<int>(pick(3));
        }
        encode(b, e, m, std::max(1, exp - below), kind == 6 ? (pick(4) ? negative : !negative) : pick(2) != 0);
    }

    // Pairs built for the edges of 38-digit products, both of 16 to 20 digits (a negative
    // of 20 without its terminator), of either sign: kind 0 of random digits, 99s, or 01 00
    // ... 00 01 (products with every carry, and with runs of 99s and 00s past the 21st
    // digit, where a carry from the columns below decides), at mid exponents or with an
    // exponent sum at either end of the range, now and then a negative one without its
    // terminator; kind 1 a pair whose product is exact in 20
    // or 21 digits, the last 50 (a tie at the 20th digit, or none at the 21st), as
    // tie_operands() makes it; kind 2 a 38-digit value times one of one or two digits.
    void product_edge(unsigned kind, Value &a, Value &b)
    {
        uint8_t d[20], e[20];
        if (kind == 1) {
            int n = 0, m = 0;
            tie_operands(d, n, e, m);
            encode(a, d, n, 50 + static_cast<int>(pick(30)), pick(2) != 0);
            encode(b, e, m, 50 + static_cast<int>(pick(30)), pick(2) != 0);
            return;
        }
        const auto pattern = [this](uint8_t *digits, int count) {
            const unsigned form = pick(4);
            if (form == 0) {
                std::fill(digits, digits + count, uint8_t{99});
            } else if (form == 1) {
                std::fill(digits, digits + count, uint8_t{0});
                digits[0] = digits[count - 1] = 1;
            } else {
                random_digits(digits, count);
                digits[count - 1] = static_cast<uint8_t>(1 + pick(99));
            }
        };
        const int n = 16 + static_cast<int>(pick(5));
        pattern(d, n);
        if (kind == 2) {
            const int m = 1 + static_cast<int>(pick(2));
            random_digits(e, m);
            e[m - 1] = static_cast<uint8_t>(1 + pick(99));
            encode(a, d, n, 40 + static_cast<int>(pick(40)), pick(2) != 0);
            encode(b, e, m, 40 + static_cast<int>(pick(40)), pick(2) != 0);
            if (pick(2))
                std::swap(a, b);
            return;
        }
        const int m = 16 + static_cast<int>(pick(5));
        pattern(e, m);
        // The product's first digit stands at exponent Ea + Eb - 64 or one below: sums
        // that leave the range by a place or two, or just stay inside.
        int ea = 40 + static_cast<int>(pick(50)), eb = 40 + static_cast<int>(pick(50));
        const unsigned range = pick(3);
        if (range == 1) {
            ea = 1 + static_cast<int>(pick(40));
            eb = std::clamp(64 - ea + static_cast<int>(pick(5)) - 2, 1, 127);
        } else if (range == 2) {
            ea = 88 + static_cast<int>(pick(40));
            eb = std::clamp(191 - ea + static_cast<int>(pick(5)) - 2, 1, 127);
        }
        encode(a, d, n, ea, pick(2) != 0);
        encode(b, e, m, eb, pick(2) != 0);
        // Now and then a negative one stored without its terminator, which readers accept:
        // its last digit then stands where the terminator would.
        Value &v = pick(2) ? a : b;
        if (pick(4) == 0 && v[0] < 21 && v[v[0]] == 102)
            v[v[0]--] = 0xA5;
    }

    // Digits of two values of 17 to 19 digits whose product is exact in 20 or 21 digits,
    // the last of them 50: 4^t u times 2 * 5^(2t + 2) w, with u and w odd and prime to 5,
    // is 50 u w followed by t 00 digits, and 50 u w ends in 50.
    void tie_operands(uint8_t *d, int &n, uint8_t *e, int &m)
    {
        using u128 = unsigned __int128;
        const u128 low = u128{10000000000000000ull} * 10000000000000000ull;  // 10^32
        const u128 high = low * 1000000;                                     // 10^38
        const auto random_below = [this](u128 limit) {
            return ((u128{rng_()} << 64) | rng_()) % limit;
        };
        for (;;) {
            const int t = 12 + static_cast<int>(pick(7));
            u128 f = 1, g = 2;
            for (int i = 0; i < t; ++i)
                f *= 4;
            for (int i = 0; i < 2 * t + 2; ++i)
                g *= 5;
            const u128 u_low = (low + f - 1) / f, u_high = high / f;
            const u128 u = (u_low + random_below(u_high - u_low)) | 1;
            // 50 u w of 20 or 21 digits: u w from 2 * 10^36 to 2 * 10^40.
            const u128 uw_low = 2 * (high / 100), uw_high = uw_low * 10000;
            const u128 w_low = std::max((low + g - 1) / g, (uw_low + u - 1) / u);
            const u128 w_high = std::min(high / g, uw_high / u);
            if (u % 5 == 0 || w_low >= w_high)
                continue;
            const u128 w = (w_low + random_below(w_high - w_low)) | 1;
            const u128 x = f * u, y = g * w;
            if (w % 5 == 0 || x >= high || y >= high)
                continue;
            n = base100(x, d);
            m = base100(y, e);
            return;
        }
    }

    // x (not 0, below 10^38) as base-100 digits, the first not 0; returns how many.
    static int base100(unsigned __int128 x, uint8_t *d)
    {
        uint8_t r[20];
        int count = 0;
        for (; x; x /= 100)
            r[count++] = static_cast<uint8_t>(x % 100);
        for (int i = 0; i < count; ++i)
            d[i] = r[count - 1 - i];
        return count;
    }

    void random_digits(uint8_t *d, int n)
    {
        // Digits from a small set half of the time, so that 99s, 50s and 49s meet.
        static const uint8_t kEdge[] = {0, 1, 9, 10, 49, 50, 51, 98, 99};
        const bool edge = pick(2);
        for (int i = 0; i < n; ++i)
            d[i] = edge ? kEdge[pick(sizeof kEdge)] : static_cast<uint8_t>(pick(100));
        if (d[0] == 0)
            d[0] = static_cast<uint8_t>(1 + pick(99));
    }

    // Stored form of digits d[0..n) with exponent byte exp (65 + E); a negative value
    // gets its terminator while it fits.
    static void encode(Value &v, const uint8_t *d, int n, int exp, bool negative)
    {
        v.fill(0xA5);
        v[1] = static_cast<uint8_t>(negative ? ~(exp | 0x80) : (exp | 0x80));
        for (int i = 0; i < n; ++i)
            v[2 + i] = static_cast<uint8_t>(negative ? 101 - d[i] : d[i] + 1);
        int len = 1 + n;
        if (negative && len < 21)
            v[++len] = 102;
        v[0] = static_cast<uint8_t>(len);
    }

    static bool digits_of(const Value &v, uint8_t *d, int &n, int &exp, bool &negative)
    {
        if (!packed_form(v.data()))
            return false;
        Work w;
        unpack(v.data(), w);
        n = w.n;
        exp = w.exp;
        negative = w.negative;
        std::memcpy(d, w.d, static_cast<size_t>(n));
        return true;
    }

    void value(Value &v)
    {
        uint8_t d[20];
        const unsigned kind = pick(100);
        if (kind < 4) {
            // Zero and infinity in their spellings (negative infinity passes the zero test).
            static const Value kForms[] = {{1, 0x80}, {0}, {2, 0xC0, 0}, {2, 0xFF, 0x65}, {1, 0x00}};
            v = kForms[pick(5)];
        } else if (kind < 24) {
            // Money: up to 16 integer digits and two decimals.
            uint64_t cents = rng_() % 100000000000000000ull;
            cents /= uint64_t{1} << pick(56);
            evn_from_int64(static_cast<int64_t>(cents) * (pick(2) ? -1 : 1), v.data());
            Work w;
            unpack(v.data(), w);
            if (w.n)
                encode(v, w.d, w.n, w.exp - 1, w.negative);
        } else if (kind < 34) {
            evn_from_int64(static_cast<int64_t>(rng_() % 1000000) - 500000, v.data());
        } else if (kind < 64) {
            // Any length of 19 digits or fewer (38 decimal digits), mostly mid-range.
            const int n = 1 + static_cast<int>(pick(19));
            random_digits(d, n);
            encode(v, d, n, pick(4) ? 45 + static_cast<int>(pick(40)) : 1 + static_cast<int>(pick(127)),
                   pick(2) != 0);
        } else if (kind < 74) {
            // The full 19 digits, or 20 (40 decimal digits: 21 stored bytes, a negative
            // without its terminator).
            const int n = 19 + static_cast<int>(pick(2));
            random_digits(d, n);
            encode(v, d, n, 50 + static_cast<int>(pick(30)), pick(2) != 0);
        } else if (kind < 84) {
            // Huge and tiny exponents.
            const int n = 1 + static_cast<int>(pick(19));
            random_digits(d, n);
            const int exp = pick(2) ? 1 + static_cast<int>(pick(4)) : 124 + static_cast<int>(pick(4));
            encode(v, d, n, exp, pick(2) != 0);
        } else if (kind < 92) {
            // Zero digits where the packed form has none: leading, trailing, all.
            const int n = 1 + static_cast<int>(pick(19));
            random_digits(d, n);
            d[pick(2) ? 0 : n - 1] = 0;
            if (pick(8) == 0)
                std::memset(d, 0, static_cast<size_t>(n));
            encode(v, d, n, 30 + static_cast<int>(pick(60)), pick(2) != 0);
        } else {
            // Damaged: any bytes, any length byte, a negative without its terminator.
            for (auto &x : v)
                x = static_cast<uint8_t>(rng_());
            if (pick(2))
                v[0] = static_cast<uint8_t>(pick(2) ? pick(23) : pick(8));
            if (pick(2)) {
                v[1] &= 0x7F;
                v[v[0] > 21 ? 21 : v[0]] = 102;
            }
        }
    }

    std::mt19937_64 rng_;
};

using Operation = void (*)(const uint8_t *, const uint8_t *, uint8_t *);

void add_general(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    evnadd_general(a, b, out, 0);
}
void sub_general(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    evnadd_general(a, b, out, 4);
}
void add_fast(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    evnadd(a, b, out);
}
void sub_fast(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    evnadd(a, b, out, 4);
}

struct Differential {
    long operations = 0;
    int failures = 0;

    // Heap buffers of every length a value can have, two of each, made once: a copy of a
    // value in the one of its own length ends right after its last byte.
    std::vector<std::unique_ptr<uint8_t[]>> buffers[2];
    const uint8_t *own_length(int which, const Value &v)
    {
        auto &pool = buffers[which];
        if (pool.empty())
            for (size_t size = 1; size <= EVN_VALUE_SIZE; ++size)
                pool.emplace_back(new uint8_t[size]);
        uint8_t *buffer = pool[v[0]].get();
        std::memcpy(buffer, v.data(), size_t{v[0]} + 1);
        return buffer;
    }

    // One operation both ways, into a result buffer of its own or onto an operand.
    void check(const char *name, Operation fast, Operation general, const Value &a,
               const Value &b, unsigned alias)
    {
        ++operations;
        Value x = a, y = b, gx = a, gy = b;
        Value got, want;
        got.fill(0x5A);
        want.fill(0x5A);
        if (alias == 1) {
            fast(x.data(), y.data(), x.data());
            general(gx.data(), gy.data(), gx.data());
            got = x;
            want = gx;
        } else if (alias == 2) {
            fast(x.data(), y.data(), y.data());
            general(gx.data(), gy.data(), gy.data());
            got = y;
            want = gy;
        } else {
            fast(x.data(), y.data(), got.data());
            general(gx.data(), gy.data(), want.data());
        }
        if (got != want && ++failures <= 20)
            ADD_FAILURE() << name << " " << hex(a.data(), a.size()) << "| " << hex(b.data(), b.size())
                          << "\n fast    " << hex(got.data(), got.size()) << "\n general "
                          << hex(want.data(), want.size());
        // Operands in buffers that end right after their last byte, as values in machine
        // memory may: the sanitizer sees any read past them.
        if (alias == 0 && a[0] < EVN_VALUE_SIZE && b[0] < EVN_VALUE_SIZE) {
            Value exact;
            exact.fill(0x5A);
            fast(own_length(0, a), own_length(1, b), exact.data());
            if (exact != got && ++failures <= 20)
                ADD_FAILURE() << name << " " << hex(a.data(), a.size()) << "| " << hex(b.data(), b.size())
                              << " gives other bytes from buffers of the values' own length";
        }
        // The interpreter stores a result unconstrained without evnsto's packed-form test:
        // every result is zero or negative infinity in one byte, positive infinity, or packed.
        const bool one_byte = got[0] == 1 && (got[1] == 0x80 || got[1] == 0x00);
        const bool infinity = got[0] == 2 && got[1] == 0xFF && got[2] == 0x65;
        if (!one_byte && !infinity && !packed_form(got.data()) && ++failures <= 20)
            ADD_FAILURE() << name << " " << hex(a.data(), a.size()) << "| " << hex(b.data(), b.size())
                          << "\n gives a result not in packed form " << hex(got.data(), got.size());
    }

    // evncmp agrees with the sign of the difference where the difference cannot underflow
    // or saturate: packed finite values away from the ends of the exponent range.
    void check_compare(const Value &a, const Value &b)
    {
        const auto inside = [](const Value &v) {
            const int e = (evn_is_negative(v.data()) ? static_cast<uint8_t>(~v[1]) : v[1]) & 0x7F;
            return packed_form(v.data()) && e >= 22 && e <= 106;
        };
        if (!inside(a) || !inside(b))
            return;
        ++operations;
        Value d;
        evnsub(a.data(), b.data(), d.data());
        const int want = evn_is_zero(d.data()) ? 0 : (evn_is_negative(d.data()) ? -1 : 1);
        if (evncmp(a.data(), b.data()) != want && ++failures <= 20)
            ADD_FAILURE() << "compare " << hex(a.data(), a.size()) << "| " << hex(b.data(), b.size())
                          << " gives " << evncmp(a.data(), b.data()) << ", the difference " << want;
    }
};

long pairs_to_run()
{
    const char *count = std::getenv("QUENDAL_NUMBER_PAIRS");
    return count ? std::atol(count) : 100000;
}

// Random pairs made by `make`, each handed to `check` with the operand its result is written
// over (none for three pairs in five, then either), until 20 differ.
template <typename Check>
void compare_pairs(uint64_t seed, void (Operands::*make)(Value &, Value &), Check check)
{
    Operands gen(seed);
    Differential diff;
    const long pairs = pairs_to_run();
    Value a, b;
    for (long i = 0; i < pairs && diff.failures < 20; ++i) {
        (gen.*make)(a, b);
        const unsigned alias = static_cast<unsigned>(i % 5) < 3 ? 0 : static_cast<unsigned>(i % 5) - 2;
        check(diff, a, b, alias);
    }
    std::printf("%ld operations compared\n", diff.operations);
    EXPECT_EQ(diff.failures, 0);
}

} // namespace

TEST(NumberFastPath, MatchesTheGeneralPathBitForBit)
{
    compare_pairs(20261218, &Operands::pair, [](Differential &diff, Value &a, Value &b, unsigned alias) {
        diff.check("add", add_fast, add_general, a, b, alias);
        diff.check("subtract", sub_fast, sub_general, a, b, alias);
        diff.check("multiply", evnmul, evnmul_general, a, b, alias);
        diff.check_compare(a, b);
    });
}

// Sums and differences of 38-digit values at one exponent, the shape read and written
// without shifts, and the edges around it.
TEST(NumberFastPath, FullLengthSumsMatchTheGeneralPath)
{
    compare_pairs(20261220, &Operands::full_pair, [](Differential &diff, Value &a, Value &b, unsigned alias) {
        diff.check("add", add_fast, add_general, a, b, alias);
        diff.check("subtract", sub_fast, sub_general, a, b, alias);
        diff.check_compare(a, b);
    });
}

// Products of 38-digit values, the shape read into limbs and written back by the vector
// unit, on the same pairs: every sign, runs of 99s, 50s and 49s that round at the 20th
// digit or carry through the kept ones, first digits that give a product of one digit
// more or fewer, exponent sums that leave the range at either end, damaged digit bytes
// and missing terminators.
TEST(NumberFastPath, FullLengthProductsMatchTheGeneralPath)
{
    compare_pairs(20261221, &Operands::full_pair, [](Differential &diff, Value &a, Value &b, unsigned alias) {
        diff.check("multiply", evnmul, evnmul_general, a, b, alias);
#ifdef __SSE2__
        diff.check("multiply (SSE2)", evnmul_sse2, evnmul_general, a, b, alias);
#endif
    });
}

// Products of 38-digit values built to round at the 20th digit's edges (see
// product_boundary()): the full-length product rounds on its limbs.
TEST(NumberFastPath, FullLengthProductsAtTheirRoundingEdgesMatchTheGeneralPath)
{
    compare_pairs(20270102, &Operands::product_boundary, [](Differential &diff, Value &a, Value &b, unsigned alias) {
        diff.check("multiply", evnmul, evnmul_general, a, b, alias);
#ifdef __SSE2__
        diff.check("multiply (SSE2)", evnmul_sse2, evnmul_general, a, b, alias);
#endif
    });
}

// Full-length operands whose first digit byte is out of range or stands for 0 (each sign's
// spellings of digits 0 and 100, and bytes 0 and 255), on either side and on both, against
// values of every sign: the product is the general path's.
TEST(NumberFastPath, DamagedFirstDigitsOfFullLengthProductsGiveTheGeneralPathsBytes)
{
#ifdef __SSE2__
    static const Operation kFullLengthProducts[] = {evnmul, evnmul_sse2};
#else
    static const Operation kFullLengthProducts[] = {evnmul};
#endif
    Value good[2];
    for (int negative = 0; negative < 2; ++negative) {
        Value &v = good[negative];
        v.fill(0xA5);
        v[0] = static_cast<uint8_t>(20 + negative);
        v[1] = static_cast<uint8_t>(negative ? ~0xC1 : 0xC1);
        for (int i = 0; i < 19; ++i)
            v[2 + i] = static_cast<uint8_t>(negative ? 101 - (37 + i) : 37 + i + 1);
        if (negative)
            v[21] = 102;
    }
    // First digit bytes: digit 0 and digit 100 of a positive value, then of a negative
    // one, then bytes no digit has.
    static const uint8_t kFirst[] = {1, 101, 101, 1, 0, 255};
    int failures = 0;
    for (const Value &base : good) {
        for (const uint8_t first : kFirst) {
            Value damaged = base;
            damaged[2] = first;
            for (const Value &other : good) {
                for (int both = 0; both < 2; ++both) {
                    Value b = both ? damaged : other;
                    for (int swap = 0; swap < 2; ++swap) {
                        const Value &x = swap ? b : damaged, &y = swap ? damaged : b;
                        Value want;
                        want.fill(0x5A);
                        evnmul_general(x.data(), y.data(), want.data());
                        for (const Operation mul : kFullLengthProducts) {
                            Value got;
                            got.fill(0x5A);
                            mul(x.data(), y.data(), got.data());
                            if (got != want && ++failures <= 10)
                                ADD_FAILURE() << hex(x.data(), x.size()) << "| " << hex(y.data(), y.size())
                                              << "\n fast    " << hex(got.data(), got.size()) << "\n general "
                                              << hex(want.data(), want.size());
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// The packed-form test against its definition byte by byte, on the same operands (damaged
// ones included), each also in a buffer that ends right after its last byte.
TEST(NumberFastPath, PackedFormMatchesItsDefinition)
{
    const auto defined = [](const uint8_t *v) {
        const int len = v[0];
        if (len < 2 || len > 21)
            return false;
        const bool negative = !(v[1] & 0x80);
        const int n = len - 1 - negative;
        if (n < 1 || n > EVN_MAX_DIGITS || (negative && v[len] != 102))
            return false;
        for (int i = 0; i < n; ++i) {
            const int d = negative ? 101 - v[2 + i] : v[2 + i] - 1;
            if (d < 0 || d > 99 || ((i == 0 || i == n - 1) && d == 0))
                return false;
        }
        return true;
    };
    Operands gen(20261219);
    Value pair[2];
    int failures = 0;
    for (long i = 0; i < pairs_to_run() && failures < 20; ++i) {
        gen.pair(pair[0], pair[1]);
        for (Value &v : pair) {
            // A digit byte moved to either side of its range now and then.
            if (i % 7 == 0 && v[0] >= 2 && v[0] <= 21)
                v[2 + i % (v[0] - 1)] += (i & 8) ? 1 : -1;
            const bool want = defined(v.data());
            const std::vector<uint8_t> exact(v.begin(), v.begin() + std::min<int>(v[0], 21) + 1);
            if ((packed_form(v.data()) != want || packed_form(exact.data()) != want) && ++failures <= 20)
                ADD_FAILURE() << hex(v.data(), v.size()) << " packed form should be " << want;
        }
    }
    EXPECT_EQ(failures, 0);
}

// Cases the fast path hands to the general path at its edges, each with the bytes the
// general path has always given.
TEST(NumberFastPath, EdgesGiveTheGeneralPathsBytes)
{
    const auto number = [](const char *text) {
        Value v{};
        size_t consumed = 0;
        EXPECT_EQ(evn_from_text(text, std::strlen(text), v.data(), &consumed), EVN_OK) << text;
        return v;
    };
    const auto text = [](const uint8_t *v) {
        char digits[48];
        int e = 0;
        bool negative = false;
        const int n = evn_to_decimal(v, digits, &e, &negative);
        if (n < 0)
            return std::string(negative ? "-inf" : "inf");
        if (n == 0)
            return std::string("0");
        return (negative ? "-0." : "0.") + std::string(digits, static_cast<size_t>(n)) + "E" +
               std::to_string(e);
    };
    struct Case {
        const char *a, *b;
        char op;
        const char *result;
    };
    const Case cases[] = {
        // A round of the 20th digit that carries through 99s out of the first digit.
        {"99999999999999999999999999999999999999", "0.6", '+', "0.1E39"},
        {"12345678901234567890123456789012345678", "0.5", '+', "0.12345678901234567890123456789012345679E38"},
        {"12345678901234567890123456789012345678", "0.49", '+', "0.12345678901234567890123456789012345678E38"},
        // Cancellation of every leading digit but the last.
        {"123456789012345678901234567890123456.78", "123456789012345678901234567890123456.77", '-', "0.1E-1"},
        {"12.34", "12.34", '-', "0"},
        {"-12.34", "12.34", '+', "0"},
        // Money and counts, and money with a zero on either side.
        {"123456.78", "-0.01", '+', "0.12345677E6"},
        {"123456.78", "0", '+', "0.12345678E6"},
        {"0", "0.01", '+', "0.1E-1"},
        {"99999999999999", "0", '-', "0.99999999999999E14"},
        {"0", "123456.78", '-', "-0.12345678E6"},
        {"0", "-123456.78", '-', "0.12345678E6"},
        {"-0.01", "0", '+', "-0.1E-1"},
        {"0", "0", '-', "0"},
        {"0.05", "0.03", '-', "0.2E-1"},
        // Short positive sums: last digits that make 100, a carry out of the first digit,
        // the lowest exponent text reaches, a pair the widest apart that one word holds.
        {"0.5", "0.5", '+', "0.1E1"},
        {"99.99", "0.01", '+', "0.1E3"},
        {"5E-128", "5E-128", '+', "0.1E-126"},
        {"1", "0.00000000000001", '+', "0.100000000000001E1"},
        {"19.99", "3", '*', "0.5997E2"},
        {"9999.9999", "9999.9999", '*', "0.9999999800000001E8"},
        {"-99999999", "99999999", '*', "-0.9999999800000001E16"},
        {"-0.01", "-0.01", '*', "0.1E-3"},
        {"999999.99", "9999.9999", '*', "0.9999999800000001E10"},
        // A negative value of six digits fills eight bytes with its terminator last; a
        // short pair too far apart for one word; the largest column sums of a product.
        {"-123456789012", "1234567890123456789012345678.9", '+', "0.12345678901234566655555566669E28"},
        {"-123456789012", "-98765432109.8", '-', "-0.246913569022E11"},
        {"123456", "0.0000000001", '+', "0.1234560000000001E6"},
        {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999", '*',
         "0.99999999999999999999999999999999999998E76"},
        {"-9999999999999999999999999999999999.9999", "0.99999999999999999999999999999999999999", '*',
         "-0.99999999999999999999999999999999999998E34"},
        {"-123456789012", "98765432109876543210987654321098765432", '*',
         "-0.12193263113668038396566803839656680384E50"},
        // Pairs of 16 to 19 digits: two negatives of 16 (18 bytes each), a sum that gains a
        // digit and is rounded, operands four places apart (the last in reach) and five.
        {"-12345678901234567890123456789012", "-98765432109876543210987654321098", '+', "-0.11111111101111111110111111111011E33"},
        {"98765432109876543210987654321098765432", "12345678901234567890123456789012345678", '+', "0.1111111110111111111011111111101111111E39"},
        {"98765432109876543210987654321098765432", "-98765432109876543210987654321098765431", '+', "0.1E1"},
        {"12345678901234567890123456789012345678", "123456789012345678901234567890.12345678", '-', "0.12345678777777778877777777887777777788E38"},
        {"12345678901234567890123456789012345678", "1234567890123456789012345678.9012345678", '+', "0.12345678902469135780246913578024691357E38"},
        // Past the top and the bottom of the range.
        {"9E125", "9E125", '*', "inf"},
        {"-9E125", "9E125", '*', "-inf"},
        {"1E-120", "1E-120", '*', "0"},
        {"4E125", "4E125", '+', "0.8E126"},
        {"6E125", "6E125", '+', "inf"},
    };
    for (const Case &c : cases) {
        const Value a = number(c.a), b = number(c.b);
        Value got{}, want{};
        got.fill(0x5A);
        want.fill(0x5A);
        if (c.op == '*') {
            evnmul(a.data(), b.data(), got.data());
            evnmul_general(a.data(), b.data(), want.data());
        } else {
            evnadd(a.data(), b.data(), got.data(), c.op == '-' ? 4 : 0);
            evnadd_general(a.data(), b.data(), want.data(), c.op == '-' ? 4 : 0);
        }
        EXPECT_EQ(got, want) << c.a << " " << c.op << " " << c.b;
        EXPECT_EQ(text(got.data()), c.result) << c.a << " " << c.op << " " << c.b;
    }
}

// Short positive sums and sums with zero at the ends of the exponent range, from stored
// bytes, since text below the range reads as zero: at the bottom (exponent byte 0x80) a sum
// is written as the general path writes it, with the exponent it has, and a value there
// beside a zero is the general path's too; at the top a carry out of the first digit is
// infinity.
TEST(NumberFastPath, ShortSumsAtTheEndsOfTheRange)
{
    struct Case {
        Value a, b;
        int flags;
        std::vector<uint8_t> want;
    };
    const uint8_t inf[] = {2, 0xFF, 0x65};
    const Case cases[] = {
        {{2, 0x80, 6}, {2, 0x80, 6}, 0, {2, 0x80, 11}},
        {{3, 0x80, 6, 2}, {2, 0x80, 96}, 0, {4, 0x81, 2, 1, 2}},
        {{2, 0x80, 6}, {1, 0x80}, 0, {2, 0x80, 6}},
        {{1, 0x80}, {2, 0x80, 6}, 0, {2, 0x80, 6}},
        {{2, 0xFF, 0x5B}, {2, 0xFF, 0x0B}, 0, {2, 0xFF, 0x65}},
        {{2, 0xFF, 0x5B}, {2, 0xFF, 0x5B}, 0, {inf, inf + 3}},
        {{2, 0xFF, 0x5B}, {1, 0x80}, 4, {2, 0xFF, 0x5B}},
    };
    for (const Case &c : cases) {
        Value got, want;
        got.fill(0x5A);
        want.fill(0x5A);
        evnadd(c.a.data(), c.b.data(), got.data(), c.flags);
        evnadd_general(c.a.data(), c.b.data(), want.data(), c.flags);
        EXPECT_EQ(got, want) << hex(c.a.data(), 4) << "| " << hex(c.b.data(), 4);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + got[0] + 1), c.want) << hex(got.data(), 4);
    }
}

// Short positive stored forms damaged in one byte (a digit above the range or below it, a
// first digit of 0, a last digit of 0) beside a well-formed short value and beside a zero
// stored in one byte, both ways round, added and subtracted: the general path's bytes, from
// buffers of the operands' own lengths too.
TEST(NumberFastPath, DamagedShortValuesGiveTheGeneralPathsBytes)
{
    const Value damaged[] = {
        {3, 0xC1, 101, 5}, {3, 0xC1, 1, 5},  {3, 0xC1, 0, 5},    {4, 0xC1, 5, 101, 5}, {4, 0xC1, 5, 0, 5},
        {3, 0xC1, 5, 1},   {3, 0xC1, 5, 101}, {3, 0xC1, 0x85, 5}, {2, 0xC1, 101},       {2, 0xC1, 1},
        {7, 0xC3, 2, 3, 4, 5, 6, 101},        {7, 0xC3, 101, 3, 4, 5, 6, 7},            {2, 0x41, 5},
    };
    const Value others[] = {{3, 0xC1, 50, 50}, {2, 0xC2, 100}, {1, 0x80}, {1, 0x00}, {1, 0x81}};
    Differential diff;
    for (const Value &x : damaged)
        for (const Value &y : others) {
            diff.check("add", add_fast, add_general, x, y, 0);
            diff.check("add", add_fast, add_general, y, x, 0);
            diff.check("subtract", sub_fast, sub_general, x, y, 0);
            diff.check("subtract", sub_fast, sub_general, y, x, 0);
        }
    EXPECT_EQ(diff.failures, 0);
}

// The short sum that loops call with their operands where they lie: on the random pairs
// and on pairs of money and counts, each operand followed by bytes that are no part of it,
// it gives evnadd's bytes for every sum it takes, and takes most sums of money; the edges
// it must leave (more digits, too far apart, past the top of the range, a negative, zero)
// are left to evnadd.
TEST(NumberFastPath, ShortSumGivesTheAddsBytes)
{
    Operands gen(20261220);
    std::mt19937_64 rng(20261220);
    int failures = 0;
    long taken = 0, money = 0, money_taken = 0;
    const auto check = [&](const Value &a, const Value &b) {
        // Eight bytes at each operand at least, those past it anything.
        uint8_t x[24], y[24];
        for (size_t k = 0; k < sizeof x; ++k)
            x[k] = static_cast<uint8_t>(rng()), y[k] = static_cast<uint8_t>(rng());
        std::memcpy(x, a.data(), std::min<size_t>(a[0] + 1u, a.size()));
        std::memcpy(y, b.data(), std::min<size_t>(b[0] + 1u, b.size()));
        const evn_short_value sum = evnadd_short(x, y);
        if (!sum.lo)
            return false;
        Value want;
        evnadd(a.data(), b.data(), want.data());
        uint8_t got[16];
        std::memcpy(got, &sum.lo, 8);
        std::memcpy(got + 8, &sum.hi, 8);
        if ((want[0] > 15 || std::memcmp(got, want.data(), want[0] + 1u) != 0) && ++failures <= 20)
            ADD_FAILURE() << hex(a.data(), a.size()) << "| " << hex(b.data(), b.size()) << "\n short "
                          << hex(got, 16) << "\n add   " << hex(want.data(), want.size());
        return true;
    };
    const long pairs = pairs_to_run();
    Value a, b;
    for (long i = 0; i < pairs && failures < 20; ++i) {
        gen.pair(a, b);
        taken += check(a, b);
        // Money of up to six figures and counts, now and then of more.
        char text[2][32];
        for (auto &t : text) {
            const unsigned whole = static_cast<unsigned>(rng() % (rng() % 8 ? 1000000 : 4000000000u));
            if (rng() % 6 == 0)
                std::snprintf(t, sizeof t, "0");  // NVL's zero for a missing amount
            else if (rng() % 4)
                std::snprintf(t, sizeof t, "%u.%02u", whole, static_cast<unsigned>(rng() % 100));
            else
                std::snprintf(t, sizeof t, "%u", whole);
        }
        size_t consumed = 0;
        if (evn_from_text(text[0], std::strlen(text[0]), a.data(), &consumed) != EVN_OK ||
            evn_from_text(text[1], std::strlen(text[1]), b.data(), &consumed) != EVN_OK)
            continue;
        ++money;
        money_taken += check(a, b);
    }
    std::printf("%ld of %ld pairs and %ld of %ld sums of money taken\n", taken, pairs, money_taken, money);
    EXPECT_EQ(failures, 0);
    EXPECT_GT(money_taken, money / 2);

    struct Edge {
        const char *a, *b;
        bool taken;
    };
    const Edge edges[] = {
        {"12.34", "0.01", true},
        {"99.99", "0.01", true},              // a carry out of the first digit
        {"999999999999", "1", true},          // a carry through every digit
        {"99999999999999.99", "0.01", false}, // eight digits, stored in ten bytes
        {"1234567.89", "0.00000001", false},  // too far apart for one word
        {"9E125", "9E125", false},            // past the top of the range
        {"-12.34", "12.34", false},
        {"12.34", "-0.01", false},
        {"0", "12.34", false},
        {"12.34", "0", false},
    };
    for (const Edge &e : edges) {
        size_t consumed = 0;
        ASSERT_EQ(evn_from_text(e.a, std::strlen(e.a), a.data(), &consumed), EVN_OK) << e.a;
        ASSERT_EQ(evn_from_text(e.b, std::strlen(e.b), b.data(), &consumed), EVN_OK) << e.b;
        EXPECT_EQ(check(a, b), e.taken) << e.a << " + " << e.b;
    }
    EXPECT_EQ(failures, 0);
}

// A kept sum s + k + k + ... (evn_short_run) against the sums done one by one in decimal by
// the host's integers and read from text, and against evnadd: every sum the run takes is the
// same bytes and is stored in places + 2 bytes, every one it refuses has another leading
// place or a last digit 0, and a run started again after a refusal goes on from the sum done
// the ordinary way. Money, small steps, halves (a last digit 0 every other sum), counts and
// steps with more decimals than s; starts the run cannot take.
TEST(NumberFastPath, KeptSumGivesTheAddsBytes)
{
    // Decimal texts of value / 10^scale.
    const auto text = [](int64_t value, int scale) {
        std::string t = std::to_string(value);
        if (scale > 0) {
            t.insert(0, static_cast<size_t>(std::max(0, scale + 1 - static_cast<int>(t.size()))), '0');
            t.insert(t.size() - static_cast<size_t>(scale), ".");
        }
        return t;
    };
    const auto number = [](const std::string &t) {
        Value v{};
        size_t consumed = 0;
        EXPECT_EQ(evn_from_text(t.c_str(), t.size(), v.data(), &consumed), EVN_OK) << t;
        return v;
    };
    // s and k as integers at one scale; rounds of s + k.
    struct Case {
        int64_t s, k;
        int scale;
        int rounds;
        bool starts;
    };
    std::vector<Case> cases = {
        {1234, 1234, 2, 6000, true},       // s := s + 12.34, a last digit 0 every 50 sums
        {9990, 1, 2, 30, true},            // 99.90 on by 0.01: a new leading place at 100.00
        {5, 5, 1, 400, true},              // halves
        {1, 1, 0, 20000, true},            // counts: 1 to 20001
        {1, 1, 4, 3000, true},             // 0.0001 steps
        {123456, 1, 3, 500, true},         // k's last place below s's
        {100, 2525, 2, 500, true},         // k above s at first
        {99999999999900, 101, 2, 10, false},  // eight places in s: 1000000000000.01
        {99999999999900, 1, 2, 10, true},     // seven places: 999999999999.01 on
    };
    std::mt19937_64 rng(20261220);
    for (int n = 0; n < 40; ++n)
        cases.push_back({static_cast<int64_t>(rng() % 1000000), static_cast<int64_t>(1 + rng() % 100000),
                         static_cast<int>(rng() % 5), 2000, true});
    int failures = 0;
    for (const Case &c : cases) {
        const Value k = number(text(c.k, c.scale));
        int64_t s = c.s + c.k;
        Value first_s = number(text(c.s, c.scale));
        // Eight bytes at k at least, as the caller keeps them.
        uint8_t kbytes[16] = {};
        std::memcpy(kbytes, k.data(), k[0] + 1u);
        const evn_short_value first = evnadd_short(first_s.data(), kbytes);
        ASSERT_NE(first.lo, 0u) << c.s << " + " << c.k;
        evn_short_run run = evn_short_run_start(first, kbytes);
        bool kept = run.places != 0;
        EXPECT_EQ(kept, c.starts) << c.s << " + " << c.k;
        long taken = 0, refused = 0;
        for (int r = 0; r < c.rounds && failures < 20; ++r) {
            const Value before = number(text(s, c.scale));
            s += c.k;
            const Value want = number(text(s, c.scale));
            Value added{};
            evnadd(before.data(), k.data(), added.data());
            ASSERT_EQ(std::memcmp(want.data(), added.data(), want[0] + 1u), 0) << text(s, c.scale);
            if (!kept)
                continue;
            const evn_short_run was = run;
            if (evn_short_run_add(run)) {
                ++taken;
                uint8_t got[16];
                const evn_short_value v = evn_short_run_value(run);
                std::memcpy(got, &v.lo, 8);
                std::memcpy(got + 8, &v.hi, 8);
                if ((want[0] != run.places + 1 || std::memcmp(got, want.data(), want[0] + 1u) != 0) && ++failures <= 20)
                    ADD_FAILURE() << text(s, c.scale) << "\n kept " << hex(got, 16) << "\n want "
                                  << hex(want.data(), want.size());
                continue;
            }
            ++refused;
            // Refused: the run as it was, the sum with a new leading place or a last digit 0.
            EXPECT_EQ(std::memcmp(&was, &run, sizeof run), 0);
            const evn_short_value v = evn_short_run_value(run);
            uint8_t had[16];
            std::memcpy(had, &v.lo, 8);
            std::memcpy(had + 8, &v.hi, 8);
            EXPECT_EQ(std::memcmp(had, before.data(), before[0] + 1u), 0) << text(s - c.k, c.scale);
            EXPECT_TRUE(want[1] != before[1] || want[0] < run.places + 1) << text(s, c.scale);
            uint8_t sbytes[16] = {};
            std::memcpy(sbytes, before.data(), before[0] + 1u);
            const evn_short_value again = evnadd_short(sbytes, kbytes);
            if (again.lo)
                run = evn_short_run_start(again, kbytes);
            kept = again.lo && run.places != 0;
        }
        if (c.starts && c.rounds >= 400) {
            EXPECT_GE(taken, refused) << c.s << " + " << c.k;
        }
    }
    EXPECT_EQ(failures, 0);

    // Starts that make no run: k negative, zero or long, or with a damaged digit.
    const Value twelve = number("12.34");
    uint8_t sbytes[16] = {};
    std::memcpy(sbytes, twelve.data(), twelve[0] + 1u);
    const evn_short_value s = evnadd_short(sbytes, sbytes);
    ASSERT_NE(s.lo, 0u);
    for (const char *k : {"-0.01", "0", "123456789012.5"}) {
        const Value kv = number(k);
        uint8_t kbytes[24] = {};
        std::memcpy(kbytes, kv.data(), kv[0] + 1u);
        EXPECT_EQ(evn_short_run_start(s, kbytes).places, 0) << k;
    }
    uint8_t damaged[16] = {};
    std::memcpy(damaged, twelve.data(), twelve[0] + 1u);
    damaged[3] = 101;
    EXPECT_EQ(evn_short_run_start(s, damaged).places, 0);
    // k read by its length: a k that ends its buffer (the sanitizer sees any read past it).
    const std::unique_ptr<uint8_t[]> tight(new uint8_t[twelve[0] + 1u]);
    std::memcpy(tight.get(), twelve.data(), twelve[0] + 1u);
    evn_short_run run = evn_short_run_start(s, tight.get());
    ASSERT_NE(run.places, 0);
    ASSERT_TRUE(evn_short_run_add(run));
    const evn_short_value v = evn_short_run_value(run);
    const Value want = number("37.02");
    EXPECT_EQ(std::memcmp(&v.lo, want.data(), want[0] + 1u), 0);
}
