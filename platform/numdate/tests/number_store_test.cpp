// The store of a value that is already in packed form skips the round trip through the
// working form. Checked bit for bit against that general path (unpack, then pack) on random
// stored forms, well formed and damaged, with and without a terminator.
#include "number_work.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace numdate;

namespace {

constexpr int kCases = 400000;

// A random stored form: mostly well formed, sometimes with a zero digit at either end, a
// digit byte out of range, a missing terminator or a length past 19 digits.
void random_form(std::mt19937_64 &rng, uint8_t *v)
{
    const bool negative = rng() & 1;
    const int n = 1 + static_cast<int>(rng() % 20);
    v[1] = static_cast<uint8_t>(rng());
    v[1] = negative ? (v[1] & 0x7F) : (v[1] | 0x80);
    for (int i = 0; i < n; ++i) {
        int d = static_cast<int>(rng() % 100);
        if (rng() % 64 == 0)
            d = static_cast<int>(rng() % 104) - 2;  // out of range now and then
        if ((i == 0 || i == n - 1) && rng() % 8 == 0)
            d = 0;
        v[2 + i] = static_cast<uint8_t>(negative ? 101 - d : d + 1);
    }
    int len = 1 + n;
    if (negative && len < 21 && rng() % 16 != 0)
        v[++len] = 102;
    v[0] = static_cast<uint8_t>(len);
}

// The unconstrained store as the general path makes it: a form past 19 digits normalised
// first, zero for a zero value, otherwise the kept bytes through unpack() and pack().
int general_store(const uint8_t *v, uint8_t *out)
{
    const uint8_t *value = v;
    uint8_t normal[EVN_VALUE_SIZE];
    if (evn_significant_length(v) > EVN_MAX_DIGITS + 1) {
        Work w;
        unpack(v, w);
        pack(w, normal);
        value = normal;
    }
    const int sig = evn_significant_length(value);
    if (sig == 0)
        return EVN_VALUE_ERROR;
    if (evn_is_zero(value) || sig == 1) {
        evn_set_zero(out);
        return EVN_OK;
    }
    uint8_t t[EVN_VALUE_SIZE];
    std::memcpy(t + 1, value + 1, static_cast<size_t>(sig));
    int len = sig;
    if (evn_is_negative(value))
        t[++len] = 102;
    t[0] = static_cast<uint8_t>(len);
    Work w;
    unpack(t, w);
    pack(w, out);
    return EVN_OK;
}

// The packed form as it is defined, byte by byte: 1 to 19 digits in range, the first and
// the last not 0, a negative value ended by its terminator.
bool packed_by_definition(const uint8_t *v)
{
    const int len = v[0];
    if (len < 2 || len > 21)
        return false;
    const bool negative = !(v[1] & 0x80);
    const int n = len - 1 - (negative ? 1 : 0);
    if (n < 1 || n > EVN_MAX_DIGITS || (negative && v[len] != 102))
        return false;
    for (int i = 2; i < 2 + n; ++i) {
        const int d = negative ? 101 - v[i] : v[i] - 1;
        if (d < 0 || d > 99)
            return false;
    }
    return v[2] != (negative ? 101 : 1) && v[1 + n] != (negative ? 101 : 1);
}

} // namespace

TEST(NumberStore, PackedFormFollowsItsDefinition)
{
    std::mt19937_64 rng(20261218);
    int packed = 0;
    for (int c = 0; c < kCases; ++c) {
        uint8_t v[EVN_VALUE_SIZE] = {};
        random_form(rng, v);
        if (c % 2) {
            // One byte anywhere changed, the length byte included (up to past 21).
            const size_t at = rng() % EVN_VALUE_SIZE;
            v[at] = static_cast<uint8_t>(at == 0 ? rng() % 24 : rng());
        }
        const bool want = packed_by_definition(v);
        packed += want;
        ASSERT_EQ(packed_form(v), want) << "case " << c << ", length " << int(v[0]);
    }
    EXPECT_GT(packed, kCases / 8);
}

TEST(NumberStore, PackedFormsStoreAsTheGeneralPathStoresThem)
{
    std::mt19937_64 rng(20261217);
    int packed = 0;
    for (int c = 0; c < kCases; ++c) {
        uint8_t v[EVN_VALUE_SIZE] = {};
        random_form(rng, v);
        if (packed_form(v)) {
            ++packed;
            Work w;
            uint8_t again[EVN_VALUE_SIZE];
            unpack(v, w);
            pack(w, again);
            ASSERT_EQ(0, std::memcmp(again, v, static_cast<size_t>(v[0]) + 1)) << "case " << c;
        }
        uint8_t want[EVN_VALUE_SIZE] = {};
        const int want_status = general_store(v, want);
        for (bool round : {false, true}) {
            evn_storage got{};
            ASSERT_EQ(evnsto(v, 0, &got, false, round), want_status) << "case " << c;
            if (want_status == EVN_OK) {
                ASSERT_EQ(got.indicator, 0);
                ASSERT_EQ(0, std::memcmp(got.value, want, static_cast<size_t>(want[0]) + 1)) << "case " << c;
            }
        }
    }
    // Both paths must have been taken often.
    EXPECT_GT(packed, kCases / 4);
    EXPECT_LT(packed, kCases - kCases / 8);
}
