// Interface-call arguments: argument sets, null and sized values of each type, and the
// interface-function directory.
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Args {
    ca_context *c = caxcreate(nullptr);
    dep_argset *set = depascreate(c, nullptr);
    ~Args()
    {
        depasdestroy(c, set);
        caxdestroy(c);
    }
    dep_argword *words() { return depasblock(set); }
};

depnu_request nu(uint32_t mask, int32_t null_flag = 0, uint8_t *value = nullptr)
{
    depnu_request r{};
    r.mask = mask;
    r.null_flag = null_flag;
    r.value = value;
    return r;
}

depch_request ch(uint32_t mask, int32_t null_flag = 0, char *text = nullptr, uint32_t length = 0)
{
    depch_request r{};
    r.mask = mask;
    r.null_flag = null_flag;
    r.text = text;
    r.length = length;
    return r;
}

depas_request as(uint32_t mask)
{
    depas_request r{};
    r.mask = mask;
    return r;
}

// Record value fields: a CHAR field without a size holds 80 characters in 23 words and reads
// an empty value as null; NUMBER fields take their words and maximum from the precision.
TEST(RecordFields, CharFieldsKeepTheirDeclaredSize)
{
    Args a;
    deprc_request r{};
    r.mask = 0x02;
    r.text = const_cast<char *>("");
    dep_arg_slot *slot = deprccreate(a.c, a.set, &r);
    ASSERT_NE(slot, nullptr);
    const uint32_t at = slot->index;
    deprc_request g{};
    g.mask = 0x01 | 0x08 | 0x10;
    EXPECT_EQ(deprcget(a.c, a.words(), at, &g), 0u);
    EXPECT_EQ(g.null_flag, 1);
    EXPECT_EQ(g.declared_size, 80u);
    EXPECT_EQ(g.words, 23u);

    const std::string eighty(80, 'q');
    deprc_request set{};
    set.mask = 0x02;
    set.text = const_cast<char *>(eighty.c_str());
    EXPECT_EQ(deprcset(a.c, a.words(), at, &set), 0u);
    const std::string longer = eighty + "q";
    set.text = const_cast<char *>(longer.c_str());
    EXPECT_EQ(deprcset(a.c, a.words(), at, &set), DEPRC_ERR_TOO_LONG);
    deprc_request read{};
    read.mask = 0x01 | 0x02;
    EXPECT_EQ(deprcget(a.c, a.words(), at, &read), 0u);
    EXPECT_EQ(read.null_flag, 0);
    ASSERT_NE(read.text, nullptr);
    EXPECT_EQ(std::string(read.text, read.length), eighty);
    depcxtfree(a.c, 0, read.text);
    // Into a small caller's buffer the value is cut without error.
    char small[5];
    deprc_request cut{};
    cut.mask = 0x02 | 0x04;
    cut.text = small;
    cut.length = 4;
    EXPECT_EQ(deprcget(a.c, a.words(), at, &cut), 0u);
    EXPECT_STREQ(small, "qqqq");
}

TEST(RecordFields, NumberFieldsTakeTheirSizeFromThePrecision)
{
    EXPECT_EQ(deprnsize(0), 9u);
    EXPECT_EQ(deprnsize(5), 4u);
    Args a;
    deprn_request p{};
    p.mask = 0x40;
    p.precision = 5;
    dep_arg_slot *slot = deprncreate(a.c, a.set, &p);
    ASSERT_NE(slot, nullptr);
    const uint32_t at = slot->index;
    uint8_t five[5] = {0xC3, 1, 2, 3, 4}, six[6] = {0xC3, 1, 2, 3, 4, 5};
    deprn_request raw{};
    raw.mask = 0x02 | 0x20;
    raw.bytes = five;
    raw.length = 5;
    EXPECT_EQ(deprnset(a.c, a.words(), at, &raw), 0u);
    raw.bytes = six;
    raw.length = 6;
    EXPECT_EQ(deprnset(a.c, a.words(), at, &raw), DEPRN_ERR_TOO_LONG);
    // Raw and length-prefixed forms read back the same bytes, the prefixed one a byte longer.
    uint8_t back[8] = {};
    deprn_request g{};
    g.mask = 0x02 | 0x04 | 0x20;
    g.bytes = back;
    g.length = sizeof back;
    EXPECT_EQ(deprnget(a.c, a.words(), at, &g), 0u);
    EXPECT_EQ(g.length, 5u);
    EXPECT_EQ(std::memcmp(back, five, 5), 0);
    uint8_t prefixed[8] = {};
    g.mask = 0x02 | 0x04;
    g.bytes = prefixed;
    g.length = sizeof prefixed;
    EXPECT_EQ(deprnget(a.c, a.words(), at, &g), 0u);
    EXPECT_EQ(prefixed[0], 5);
    EXPECT_EQ(std::memcmp(prefixed + 1, five, 5), 0);
    g.length = 5;  // room for the bytes but not the length byte
    EXPECT_EQ(deprnget(a.c, a.words(), at, &g), DEPRN_ERR_BUFFER);
    // Scale and precision are set apart.
    deprn_request scale{};
    scale.mask = 0x80;
    scale.scale = 2;
    EXPECT_EQ(deprnset(a.c, a.words(), at, &scale), 0u);
    deprn_request both{};
    both.mask = 0x08 | 0x10 | 0x40 | 0x80;
    EXPECT_EQ(deprnget(a.c, a.words(), at, &both), 0u);
    EXPECT_EQ(both.precision, 5u);
    EXPECT_EQ(both.scale, 2u);
    EXPECT_EQ(both.words, 4u);
    EXPECT_EQ(both.maximum, 5u);
}

TEST(RecordFields, HandleValues)
{
    Args a;
    deppt_request r{};
    r.mask = 0x02;
    r.value = 17;
    dep_arg_slot *slot = depptcreate(a.c, a.set, 1, &r);
    ASSERT_NE(slot, nullptr);
    deppt_request g{};
    g.mask = 0x01 | 0x02 | 0x04;
    EXPECT_EQ(depptget(a.c, a.words(), slot->index, 1, &g), 0u);
    EXPECT_EQ(g.null_flag, 0);
    EXPECT_EQ(g.value, 17u);
    EXPECT_EQ(g.words, 2u);
    deppt_request null{};
    null.mask = 0x01;
    null.null_flag = 1;
    depptset(a.c, a.words(), slot->index, 1, &null);
    deppt_request h{};
    h.mask = 0x01 | 0x02;
    h.value = 99;
    depptget(a.c, a.words(), slot->index, 1, &h);
    EXPECT_EQ(h.null_flag, 1);
    EXPECT_EQ(h.value, 99u);  // left alone for a null handle
}

} // namespace

TEST(CallArguments, IntegersAndBooleansWithNulls)
{
    Args a;
    depbi_request seven{0x2, 0, 7, 0};
    dep_arg_slot *i = depbicreate(a.c, a.set, DEP_MODE_IN, &seven);
    depbi_request null{0x1, 1, 0, 0};
    dep_arg_slot *b = depbocreate(a.c, a.set, DEP_MODE_IN_OUT, &null);
    ASSERT_TRUE(i && b);
    depbi_request g{0x7, 9, 9, 0};
    depbiget(a.c, a.words(), i->index, DEP_MODE_IN, &g);
    EXPECT_EQ(g.null_flag, 0);
    EXPECT_EQ(g.value, 7);
    EXPECT_EQ(g.words, 2);
    depbi_request h{0x3, 0, 42, 0};
    depboget(a.c, a.words(), b->index, DEP_MODE_IN_OUT, &h);
    EXPECT_EQ(h.null_flag, 1);
    EXPECT_EQ(h.value, 42);  // a null value leaves the value slot alone
    depbi_request neg{0x2, 0, -5, 0};
    depbiset(a.c, a.words(), i->index, DEP_MODE_IN, &neg);
    depbiget(a.c, a.words(), i->index, DEP_MODE_IN, &g);
    EXPECT_EQ(g.value, -5);
}

TEST(CallArguments, DatesIntoCallersOrNewBuffers)
{
    Args a;
    uint8_t date[7] = {120, 124, 12, 17, 17, 30, 1};
    depda_request r{0x2, 0, date, 0};
    dep_arg_slot *d = depdacreate(a.c, a.set, DEP_MODE_IN, &r);
    depda_request g{0x1 | 0x2 | 0x8, 1, nullptr, 0};
    ASSERT_EQ(depdaget(a.c, a.words(), d->index, DEP_MODE_IN, &g), 0u);
    EXPECT_EQ(g.null_flag, 0);
    EXPECT_EQ(std::memcmp(g.date, date, 7), 0);
    EXPECT_EQ(g.words, 3);
    depcxtfree(a.c, 0, g.date);
    depda_request null{0x2, 0, nullptr, 0};
    depdaset(a.c, a.words(), d->index, DEP_MODE_IN, &null);
    depda_request h{0x3, 0, reinterpret_cast<uint8_t *>(1), 0};
    depdaget(a.c, a.words(), d->index, DEP_MODE_IN, &h);
    EXPECT_EQ(h.null_flag, 1);
    EXPECT_EQ(h.date, nullptr);
    EXPECT_EQ(depdaget(a.c, a.words(), d->index, 3, &h), DEPNU_ERR_NO_BLOCK);
}

TEST(CallArguments, NumbersSizesAndNulls)
{
    Args a;
    depnu_request empty = nu(0);
    dep_arg_slot *n = depnucreate(a.c, a.set, DEP_MODE_IN_OUT, &empty);
    ASSERT_NE(n, nullptr);
    depnu_request cap = nu(0x8 | 0x10);
    ASSERT_EQ(depnuget(a.c, a.words(), n->index, DEP_MODE_IN_OUT, &cap), 0u);
    EXPECT_EQ(cap.maximum, 22u);  // no size and no value: room for 22 bytes
    EXPECT_EQ(cap.words, 2);

    uint8_t six[7] = {6, 0xC1, 2, 3, 4, 5, 6};
    depnu_request set = nu(0x2);
    set.value = six;
    ASSERT_EQ(depnuset(a.c, a.words(), n->index, DEP_MODE_IN_OUT, &set), 0u);
    uint8_t small[6];
    depnu_request into = nu(0x2 | 0x4);
    into.value = small;
    into.length = 5;
    EXPECT_EQ(depnuget(a.c, a.words(), n->index, DEP_MODE_IN_OUT, &into), DEPNU_ERR_SHORT);
    depnu_request fresh = nu(0x1 | 0x2 | 0x20);
    ASSERT_EQ(depnuget(a.c, a.words(), n->index, DEP_MODE_IN_OUT, &fresh), 0u);
    EXPECT_EQ(fresh.length, 6u);
    EXPECT_EQ(std::memcmp(fresh.value, six + 1, 6), 0);
    depcxtfree(a.c, 0, fresh.value);

    depnu_request null = nu(0x1, 1);
    depnuset(a.c, a.words(), n->index, DEP_MODE_IN_OUT, &null);
    depnu_request g = nu(0x1 | 0x2);
    depnuget(a.c, a.words(), n->index, DEP_MODE_IN_OUT, &g);
    EXPECT_EQ(g.null_flag, 1);
    EXPECT_EQ(g.value, nullptr);
    EXPECT_EQ(g.length, 0u);

    // An IN number has no maximum size, and its own block is never overrun.
    uint8_t two[3] = {2, 0xC1, 5};
    depnu_request in = nu(0x2);
    in.value = two;
    dep_arg_slot *i = depnucreate(a.c, a.set, DEP_MODE_IN, &in);
    depnu_request max = nu(0x8);
    EXPECT_EQ(depnuget(a.c, a.words(), i->index, DEP_MODE_IN, &max), DEPNU_ERR_IN_SIZE);
    depnu_request longer = nu(0x2);
    longer.value = six;
    EXPECT_EQ(depnuset(a.c, a.words(), i->index, DEP_MODE_IN, &longer), DEPNU_ERR_TOO_LONG);
    depnu_request out = nu(0x2);
    out.value = two;
    EXPECT_EQ(depnuset(a.c, a.words(), i->index, DEP_MODE_OUT, &out), DEPNU_ERR_NO_STORE_FLAG);
}

// A number viewed where the set keeps it gives what depnuget copies out, with no copy: the
// bytes of the value set last, none for a null, and the same refusal of a mode with no block.
TEST(CallArguments, NumbersAreViewedWhereTheSetKeepsThem)
{
    Args a;
    depnu_request empty = nu(0);
    dep_arg_slot *n = depnucreate(a.c, a.set, DEP_MODE_IN_OUT, &empty);
    ASSERT_NE(n, nullptr);
    const uint8_t *bytes = nullptr;
    uint32_t length = 99;
    int32_t null = 0;
    ASSERT_EQ(depnuview(a.c, a.words(), n->index, DEP_MODE_IN_OUT, &bytes, &length, &null), 0u);
    EXPECT_EQ(null, 1);
    EXPECT_EQ(length, 0u);
    for (const std::vector<uint8_t> &value : {std::vector<uint8_t>{3, 0xC2, 13, 51}, std::vector<uint8_t>{1, 0x80}}) {
        depnu_request set = nu(0x2);
        set.value = const_cast<uint8_t *>(value.data());
        ASSERT_EQ(depnuset(a.c, a.words(), n->index, DEP_MODE_IN_OUT, &set), 0u);
        ASSERT_EQ(depnuview(a.c, a.words(), n->index, DEP_MODE_IN_OUT, &bytes, &length, &null), 0u);
        EXPECT_EQ(null, 0);
        ASSERT_EQ(length, value[0]);
        EXPECT_EQ(std::memcmp(bytes, value.data() + 1, length), 0);
    }
    depnu_request null_value = nu(0x1, 1);
    depnuset(a.c, a.words(), n->index, DEP_MODE_IN_OUT, &null_value);
    ASSERT_EQ(depnuview(a.c, a.words(), n->index, DEP_MODE_IN_OUT, &bytes, &length, &null), 0u);
    EXPECT_EQ(null, 1);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(depnuview(a.c, a.words(), n->index, 3, &bytes, &length, &null), DEPNU_ERR_NO_BLOCK);
}

TEST(CallArguments, CharsCountedCutAndNull)
{
    Args a;
    depch_request hello = ch(0x2, 0, const_cast<char *>("hello"));
    dep_arg_slot *in = depchcreate(a.c, a.set, DEP_MODE_IN, &hello);
    ASSERT_NE(in, nullptr);
    depch_request counted = ch(0x2 | 0x40);
    ASSERT_EQ(depchget(a.c, a.words(), in->index, DEP_MODE_IN, &counted), 0u);
    EXPECT_EQ(counted.length, 7u);
    EXPECT_EQ(std::string(counted.text + 2, 5), "hello");
    depcxtfree(a.c, 0, counted.text);
    char buffer[4];
    depch_request cut = ch(0x2 | 0x4, 0, buffer, 3);
    ASSERT_EQ(depchget(a.c, a.words(), in->index, DEP_MODE_IN, &cut), 0u);
    EXPECT_STREQ(buffer, "hel");

    // Length 0 is null whatever the indicator says.
    depch_request empty = ch(0x2 | 0x4, 0, const_cast<char *>(""), 0);
    ASSERT_EQ(depchset(a.c, a.words(), in->index, DEP_MODE_IN, &empty), 0u);
    depch_request g = ch(0x1 | 0x2);
    depchget(a.c, a.words(), in->index, DEP_MODE_IN, &g);
    EXPECT_EQ(g.null_flag, 1);
    EXPECT_EQ(g.text, nullptr);

    depch_request too_long = ch(0x2, 0, const_cast<char *>("hello world"));
    EXPECT_EQ(depchset(a.c, a.words(), in->index, DEP_MODE_IN, &too_long), DEPCH_ERR_TOO_LONG);
    depch_request size = ch(0x8);
    EXPECT_EQ(depchget(a.c, a.words(), in->index, DEP_MODE_IN, &size), DEPCH_ERR_IN_SIZE);
    depch_request out = ch(0x2, 0, const_cast<char *>("x"));
    dep_arg_slot *o = depchcreate(a.c, a.set, DEP_MODE_OUT, nullptr);
    EXPECT_EQ(depchset(a.c, a.words(), o->index, DEP_MODE_OUT, &out), DEPCH_ERR_NO_FRAME);
}

// A CHAR viewed where the set keeps it reads as depchget reads it: its text, null for the
// null indicator and for length 0 whatever the indicator, and the same error for a bad mode.
TEST(CallArguments, CharsAreViewedAsTheyAreRead)
{
    Args a;
    depch_request start = ch(0x2, 0, const_cast<char *>("a 40-byte text, longer than one word ..."));
    dep_arg_slot *in = depchcreate(a.c, a.set, DEP_MODE_IN, &start);
    ASSERT_NE(in, nullptr);
    const struct {
        const char *text;
        uint32_t length;
        int32_t null_flag;
    } cases[] = {{"a 40-byte text, longer than one word ...", 40, 0}, {"x", 1, 0}, {"kept", 4, 1}, {"", 0, 0}};
    for (const auto &k : cases) {
        depch_request set = ch(0x1 | 0x2 | 0x4, k.null_flag, const_cast<char *>(k.text), k.length);
        ASSERT_EQ(depchset(a.c, a.words(), in->index, DEP_MODE_IN, &set), 0u) << k.text;
        char buffer[64];
        depch_request got = ch(0x1 | 0x2 | 0x4, 0, buffer, sizeof buffer - 1);
        ASSERT_EQ(depchget(a.c, a.words(), in->index, DEP_MODE_IN, &got), 0u);
        const char *text = nullptr;
        uint32_t length = 99;
        int32_t null = 99;
        ASSERT_EQ(depchview(a.c, a.words(), in->index, DEP_MODE_IN, &text, &length, &null), 0u);
        EXPECT_EQ(null, got.null_flag) << k.text;
        EXPECT_EQ(length, got.length) << k.text;
        EXPECT_EQ(std::string(text, length), std::string(buffer, got.length)) << k.text;
    }
    const char *text = nullptr;
    uint32_t length = 0;
    int32_t null = 0;
    depch_request bad = ch(0x1);
    const uint32_t refused = depchget(a.c, a.words(), in->index, 3, &bad);
    EXPECT_EQ(refused, DEPCH_ERR_NO_BLOCK);
    caxerclear(a.c);
    EXPECT_EQ(depchview(a.c, a.words(), in->index, 3, &text, &length, &null), refused);
    EXPECT_EQ(caxercode(a.c), refused);
}

TEST(CallArguments, ReservingGrowsTheWordBufferAndKeepsSlots)
{
    Args a;
    depas_request r = as(0x20);
    r.word_capacity = 2;
    dep_argset *set = depascreate(a.c, &r);
    depbi_request one{0x2, 0, 1, 0};
    depbicreate(a.c, set, DEP_MODE_IN, &one);
    dep_arg_slot *s = depasreserve(a.c, set, 3);
    ASSERT_NE(s, nullptr);
    depas_request g = as(0x1 | 0x10 | 0x20);
    depasget(a.c, set, &g);
    EXPECT_EQ(g.word_capacity, 2 + 3 + 10);
    EXPECT_EQ(g.words_used, 5);
    EXPECT_EQ(g.slot_count, 2);
    depbi_request v{0x2, 0, 0, 0};
    depbiget(a.c, depasblock(set), 0, DEP_MODE_IN, &v);
    EXPECT_EQ(v.value, 1);
    depasdestroy(a.c, set);
}

TEST(CallArguments, DirectoryRegistersAndFindsEntries)
{
    Args a;
    dep_directory *d = depcdcreate(a.c);
    depcd_row table[16] = {};
    EXPECT_EQ(depcdregister(a.c, d, 1, table, 16), 0u);
    EXPECT_EQ(depcdfind(nullptr, d, 513), table + 1);
    EXPECT_EQ(depcdfind(nullptr, d, 512 + 15), table + 15);
    EXPECT_EQ(depcdfind(nullptr, d, 512 + 16), nullptr);
    EXPECT_EQ(depcdfind(nullptr, d, 7), nullptr);
    EXPECT_EQ(depcdregister(a.c, d, 128, table, 1), DEPCD_ERR_PACKAGE);
    EXPECT_EQ(depcdregister(a.c, d, 2, table, 511), DEPCD_ERR_COUNT);
    depcddestroy(a.c, d);
}
