// Key-binding tables: matching sequences key by key, conflicts that leave the old bindings,
// the ignored key bit, states keeping a destroyed table alive, and getting bindings back.
#include "ut_keybind.h"
#include "ut_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ut_key key(uint32_t code, uint32_t third = 0, uint32_t fourth = 0)
{
    return ut_key{{code, 1, third, fourth}};
}

const ut_key A = key('A'), B = key('B'), C = key('C');

// Bindings described by key sequences, with actions 1, 2, ... and descriptions "b1", "b2", ...
struct Bindings {
    std::vector<std::vector<ut_key>> keys;
    std::vector<std::string> names;
    std::vector<ut_binding> records;
    std::vector<ut_binding *> pointers;
    ut_binding_desc desc{};

    explicit Bindings(std::vector<std::vector<ut_key>> sequences) : keys(std::move(sequences))
    {
        for (size_t i = 0; i < keys.size(); ++i)
            names.push_back("b" + std::to_string(i + 1));
        for (size_t i = 0; i < keys.size(); ++i)
            records.push_back(ut_binding{UTBN_KEYS | UTBN_DESCRIPTION | UTBN_ACTION, keys[i].data(),
                                         int32_t(keys[i].size()),
                                         ut_tkstring{names[i].data(), -1, 1}, int32_t(i + 1)});
        for (ut_binding &r : records)
            pointers.push_back(&r);
        desc = ut_binding_desc{UTBN_BINDINGS, pointers.data(), int32_t(pointers.size())};
    }
};

struct KeyBindingTest : ::testing::Test {
    ut_context *cx = utcnc();
    void SetUp() override { ASSERT_EQ(sutmmst(cx), 0); }
    void TearDown() override
    {
        auto *m = static_cast<char *>(cx->slot[UT_SLOT_MEMORY]);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(sutmmsh(cx), 0);
        EXPECT_EQ(utcnd(cx), 0);
    }
    int apply(ut_binding_state *s, const ut_key &k, int32_t *action = nullptr)
    {
        int32_t ignored = -1;
        return utbnsap(cx, s, &k, action ? action : &ignored);
    }
};

}  // namespace

TEST_F(KeyBindingTest, SequencesMatchKeyByKey)
{
    Bindings b({{A, B}, {A, C}});
    ut_binding_table *t = utbntc(cx, &b.desc);
    ASSERT_NE(t, nullptr);
    ut_binding_state *s = utbnsc(cx, t);
    int32_t action = 0;
    EXPECT_EQ(apply(s, A), UTBN_PARTIAL);
    EXPECT_EQ(apply(s, B, &action), UTBN_COMPLETE);
    EXPECT_EQ(action, 1);
    EXPECT_EQ(apply(s, B), UTBN_NO_MATCH);  // an end node has no children
    utbnsre(cx, s);
    EXPECT_EQ(apply(s, C), UTBN_NO_MATCH);
    EXPECT_EQ(utbnspc(cx, s), 0);
    EXPECT_EQ(apply(s, A), UTBN_PARTIAL);
    EXPECT_EQ(apply(s, C, &action), UTBN_COMPLETE);
    EXPECT_EQ(action, 2);
    utbnsd(cx, s);
    utbntd(cx, t);
}

TEST_F(KeyBindingTest, ConflictingBindingsKeepTheOldTable)
{
    Bindings old({{C}});
    ut_binding_table *t = utbntc(cx, &old.desc);
    ASSERT_NE(t, nullptr);
    std::vector<std::vector<std::vector<ut_key>>> conflicts = {
        {{A, B}, {A}},
        {{A}, {A, B}},
        {{A, B}, {A, B}},
        {{A}, {key('A', 2)}},  // the same key once bit 0x2 is ignored
    };
    for (auto &sequences : conflicts) {
        Bindings bad(sequences);
        EXPECT_EQ(utbnts(cx, t, &bad.desc), UTBN_BAD_ARGUMENT);
        EXPECT_EQ(utbntc(cx, &bad.desc), nullptr);
    }
    ut_binding_state *s = utbnsc(cx, t);
    int32_t action = 0;
    EXPECT_EQ(apply(s, C, &action), UTBN_COMPLETE);
    EXPECT_EQ(action, 1);
    utbnsd(cx, s);

    // Sequences that share only a prefix are no conflict.
    Bindings fine({{A, B}, {A, C}, {B}});
    EXPECT_EQ(utbnts(cx, t, &fine.desc), 0);
    // A description without its array flag changes nothing.
    Bindings ignored({{A}, {A}});
    ignored.desc.flags = 0;
    EXPECT_EQ(utbnts(cx, t, &ignored.desc), 0);
    utbntd(cx, t);
}

TEST_F(KeyBindingTest, BitTwoOfTheThirdWordIsIgnored)
{
    Bindings b({{key('K', 0x6, 44)}});
    ut_binding_table *t = utbntc(cx, &b.desc);
    ut_binding_state *s = utbnsc(cx, t);
    EXPECT_EQ(apply(s, key('K', 0x4)), UTBN_COMPLETE);
    ut_key seen{};
    EXPECT_EQ(utbnspf(cx, s, 0, &seen), 0);
    EXPECT_EQ(seen.word[2], 0x4u);
    EXPECT_EQ(seen.word[3], 44u);
    utbnsre(cx, s);
    EXPECT_EQ(apply(s, key('K', 0x5)), UTBN_NO_MATCH);
    utbnsd(cx, s);
    utbntd(cx, t);
}

TEST_F(KeyBindingTest, StatesPinTheTable)
{
    Bindings b({{A, B}});
    ut_binding_table *t = utbntc(cx, &b.desc);
    ut_binding_state *s = utbnsc(cx, t);
    EXPECT_EQ(utbnts(cx, t, &b.desc), UTBN_WRONG_STATE);
    utbntd(cx, t);  // only marked: the state still walks it
    EXPECT_EQ(apply(s, A), UTBN_PARTIAL);
    EXPECT_EQ(apply(s, B), UTBN_COMPLETE);
    utbnsd(cx, s);  // destroys the table now (the leak checker would see it otherwise)
}

TEST_F(KeyBindingTest, MatchedKeysAreReportedByPosition)
{
    Bindings b({{key('A', 0, 7), key('B', 0, 8), C}});
    ut_binding_table *t = utbntc(cx, &b.desc);
    ut_binding_state *s = utbnsc(cx, t);
    apply(s, A);
    apply(s, B);
    EXPECT_EQ(utbnspc(cx, s), 2);
    ut_key k{};
    EXPECT_EQ(utbnspf(cx, s, 0, &k), 0);
    EXPECT_EQ(k.word[0], uint32_t('A'));
    EXPECT_EQ(k.word[3], 7u);
    EXPECT_EQ(utbnspf(cx, s, 1, &k), 0);
    EXPECT_EQ(k.word[3], 8u);
    EXPECT_EQ(utbnspf(cx, s, 2, &k), UTBN_BAD_ARGUMENT);
    EXPECT_EQ(utbnspf(cx, s, -1, &k), UTBN_BAD_ARGUMENT);
    EXPECT_EQ(utbnspf(cx, s, 0, nullptr), UTBN_BAD_ARGUMENT);
    utbnsd(cx, s);
    utbntd(cx, t);

    ut_binding_table *empty = utbntc(cx, nullptr);
    ut_binding_state *e = utbnsc(cx, empty);
    EXPECT_EQ(utbnspc(cx, e), 0);
    EXPECT_EQ(apply(e, A), UTBN_NO_MATCH);
    utbnsd(cx, e);
    utbntd(cx, empty);
}

TEST_F(KeyBindingTest, GettingBindingsWalksNewestBranchFirst)
{
    Bindings b({{A}, {B, C}, {}});
    b.records[0].flags = UTBN_KEYS | UTBN_ACTION;  // no description
    ut_binding_table *t = utbntc(cx, &b.desc);
    ut_binding_desc got{UTBN_BINDINGS | 0x30, nullptr, 99};
    ASSERT_EQ(utbntg(cx, t, &got), 0);
    ASSERT_EQ(got.count, 2);  // the binding without keys adds nothing
    ut_binding *first = got.bindings[0], *second = got.bindings[1];
    EXPECT_EQ(first->flags, uint32_t(UTBN_KEYS | UTBN_DESCRIPTION | UTBN_ACTION));
    ASSERT_EQ(first->count, 2);
    EXPECT_EQ(first->keys[0].word[0], uint32_t('B'));
    EXPECT_EQ(first->keys[1].word[0], uint32_t('C'));
    EXPECT_STREQ(first->description.text, "b2");
    EXPECT_EQ(first->description.length, 2);
    EXPECT_EQ(first->action, 2);
    ASSERT_EQ(second->count, 1);
    EXPECT_EQ(second->keys[0].word[0], uint32_t('A'));
    EXPECT_EQ(second->description.text, nullptr);
    EXPECT_EQ(second->description.length, 0);
    EXPECT_EQ(second->description.charset, 0);
    EXPECT_EQ(second->action, 1);
    utbntu(cx, &got);
    EXPECT_EQ(got.flags, uint32_t(UTBN_BINDINGS));
    utbntf(cx, &got);
    EXPECT_EQ(got.bindings, nullptr);
    EXPECT_EQ(got.count, 0);

    // Without the array flag nothing is asked; an empty table gives an empty array.
    ut_binding_desc none{0, nullptr, 5};
    EXPECT_EQ(utbntg(cx, t, &none), 0);
    EXPECT_EQ(none.count, 5);
    utbntd(cx, t);
    ut_binding_table *empty = utbntc(cx, nullptr);
    ut_binding_desc nothing{UTBN_BINDINGS, nullptr, 3};
    EXPECT_EQ(utbntg(cx, empty, &nothing), 0);
    EXPECT_EQ(nothing.count, 0);
    EXPECT_EQ(nothing.bindings, nullptr);
    utbntd(cx, empty);
}

TEST_F(KeyBindingTest, BadArgumentsAreRefused)
{
    ut_binding *null_binding = nullptr;
    ut_binding_desc with_null{UTBN_BINDINGS, &null_binding, 1};
    EXPECT_EQ(utbntc(cx, &with_null), nullptr);
    ut_binding_desc negative{UTBN_BINDINGS, nullptr, -1};
    EXPECT_EQ(utbntc(cx, &negative), nullptr);
    ut_binding missing_keys{UTBN_KEYS, nullptr, 2, {}, 0};
    ut_binding *p = &missing_keys;
    ut_binding_desc d{UTBN_BINDINGS, &p, 1};
    EXPECT_EQ(utbntc(cx, &d), nullptr);
    EXPECT_EQ(utbnts(cx, nullptr, &d), UTBN_BAD_ARGUMENT);
    EXPECT_EQ(utbntg(cx, nullptr, &d), UTBN_BAD_ARGUMENT);
    EXPECT_EQ(utbnsc(cx, nullptr), nullptr);
    EXPECT_EQ(utbnsap(cx, nullptr, &A, nullptr), UTBN_NO_MATCH);
    EXPECT_EQ(utbnspc(cx, nullptr), 0);
    utbnsre(cx, nullptr);
    utbnsd(cx, nullptr);
    utbntd(cx, nullptr);
    utbntf(cx, nullptr);
    utbntu(cx, nullptr);

    // Without a started memory manager there is no memory for a table.
    ut_context *bare = utcnc();
    Bindings b({{A}});
    EXPECT_EQ(utbntc(bare, &b.desc), nullptr);
    EXPECT_EQ(utcnd(bare), 0);
}
