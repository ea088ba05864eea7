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

// The test of a value in room for the longest accepts what packed_form() accepts at every
// length byte, on forms well made and damaged around the edges of each digit's range.
TEST(NumberStore, PackedFormInRoomAcceptsWhatPackedFormAccepts)
{
    std::mt19937_64 rng(20261220);
    // Digit bytes at and around the ends of both signs' ranges, and any byte.
    const uint8_t edges[] = {0, 1, 2, 3, 50, 99, 100, 101, 102, 127, 128, 129, 228, 255};
    int short_accepted = 0;
    for (int length = 0; length < 32; ++length) {
        for (int c = 0; c < 20000; ++c) {
            uint8_t v[EVN_VALUE_SIZE] = {};
            random_form(rng, v);
            v[0] = static_cast<uint8_t>(length == 31 ? rng() : length);
            const int changes = static_cast<int>(rng() % 3);
            for (int k = 0; k < changes; ++k)
                v[1 + rng() % (EVN_VALUE_SIZE - 1)] =
                    rng() % 2 ? edges[rng() % sizeof edges] : static_cast<uint8_t>(rng());
            const bool want = packed_form(v);
            ASSERT_EQ(want, packed_by_definition(v)) << "length " << int(v[0]) << ", case " << c;
            ASSERT_EQ(packed_form_in_room(v), want) << "length " << int(v[0]) << ", case " << c;
            short_accepted += want && v[0] >= 2 && v[0] <= 8 && (v[1] & 0x80);
        }
    }
    // The short positive values were tested both ways often.
    EXPECT_GT(short_accepted, 20000);

    // Named forms at the short test's edges, bytes past each value left as they fell.
    struct Case {
        std::vector<uint8_t> bytes;
        bool packed;
    } const cases[] = {
        {{2, 0xC1, 2}, true},                          // 1
        {{2, 0xC1, 100}, true},                        // 99
        {{2, 0xC1, 1}, false},                         // a digit 0 only
        {{2, 0xC1, 0}, false},                         // a byte below the range
        {{2, 0xC1, 101}, false},                       // a byte above it
        {{3, 0xC2, 13, 1}, false},                     // the last digit 0
        {{3, 0xC2, 1, 13}, false},                     // the first digit 0
        {{5, 0xC3, 9, 1, 1, 51, 7, 7, 7}, true},       // 80000.50
        {{8, 0xC4, 2, 3, 4, 5, 6, 7, 8, 1}, true},     // seven digits, a 0 byte after
        {{8, 0xC4, 2, 3, 4, 5, 6, 7, 228, 2}, false},  // the last digit out of range
        {{8, 0xC4, 2, 255, 4, 5, 6, 7, 8}, false},     // one inside it
        {{9, 0xC4, 2, 3, 4, 5, 6, 7, 8, 9}, true},     // eight digits: packed_form()'s
        {{1, 0x80}, false},                            // zero is stored the general way
        {{3, 0x3E, 100, 102}, true},                   // -1: negative values go on
    };
    for (const Case &c : cases) {
        uint8_t v[EVN_VALUE_SIZE] = {};
        std::memcpy(v, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(packed_form(v), c.packed) << "length " << int(v[0]) << ", " << int(v[2]);
        EXPECT_EQ(packed_form_in_room(v), c.packed) << "length " << int(v[0]) << ", " << int(v[2]);
    }
}
