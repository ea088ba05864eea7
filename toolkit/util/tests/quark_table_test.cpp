// Quark table: one quark per string value across related character sets, reference counts,
// dead quarks answered safely, block use per bucket, and copying strings back out.
#include "memory_layout.h"
#include "ut_memory.h"
#include "ut_quark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// By default the length is left to the terminator and the character set to the table's default id.
// The record borrows the text, so the text must outlive the call that uses it.
ut_tkstring str(const char *text, int32_t charset = 0, int32_t length = -1)
{
    return ut_tkstring{const_cast<char *>(text), length, charset};
}

// Starting the quark table brings up the memory manager as well, and the last shut-down takes it
// away again; the null slot in TearDown proves that no user is left over.
struct QuarkTest : ::testing::Test {
    ut_context *cx = utcnc();
    void SetUp() override { ASSERT_EQ(utqkst(cx, nullptr), 0); }
    void TearDown() override
    {
        EXPECT_EQ(utqksh(cx), 0);
        EXPECT_EQ(cx->slot[UT_SLOT_MEMORY], nullptr);
        EXPECT_EQ(utcnd(cx), 0);
    }
    // Drops the status, so a failure shows as a null quark. Each successful call raises the
    // quark's count, even when the result is just compared, and a test that wants a quark dead
    // must release it as often.
    ut_quark quark(ut_tkstring s, int create = 1)
    {
        ut_quark q = nullptr;
        utqks2q(cx, &s, &q, 1, create);
        return q;
    }
    // Blocks handed out by the memory manager right now.
    uint64_t blocks_in_use()
    {
        // Adds both ways of counting so that one number fits both builds: carved blocks are
        // counted per chunk, while the sanitizer build leaves the chunks empty and lists each
        // block in own_blocks.
        uint64_t n = 0;
        auto *m = static_cast<quistal::mm::Manager *>(cx->slot[UT_SLOT_MEMORY]);
        for (const quistal::mm::ChunkEntry &e : m->chunks)
            n += e.in_use;
        return n + m->own_blocks.size();
    }
    // Turns a failed lookup into a marker text that no test uses as a name. The copied string
    // belongs to the caller and is freed here.
    std::string text_of(ut_quark q)
    {
        ut_tkstring s{};
        if (utqkq2s(cx, nullptr, &s, &q, 1) != 0)
            return "<dead>";
        std::string out(s.text, size_t(s.length));
        utstfre(cx, nullptr, &s);
        return out;
    }
};

}  // namespace

TEST_F(QuarkTest, EqualValuesShareOneCountedQuark)
{
    ut_quark a = quark(str("name"));
    ut_quark b = quark(str("name"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(quark(str("namex", 0, 4)), a);  // explicit length, same bytes
    EXPECT_EQ(quark(str("name", 1)), a);      // 0 is the table's default id, 1
    EXPECT_NE(quark(str("Name")), a);
    // Four references: three releases leave it alive, the fourth kills it.
    EXPECT_EQ(utqkd(cx, a), 0);
    EXPECT_EQ(utqkd(cx, a), 0);
    EXPECT_EQ(utqkd(cx, a), 0);
    EXPECT_EQ(text_of(a), "name");
    EXPECT_EQ(utqkd(cx, a), 0);
    EXPECT_EQ(utqkcp(cx, a), nullptr);
    EXPECT_EQ(utqkd(cx, a), UTQK_NOT_FOUND);
    EXPECT_EQ(text_of(a), "<dead>");
}

TEST_F(QuarkTest, RelatedCharacterSetsShareAQuarkUnrelatedOnesDoNot)
{
    ut_quark one = quark(str("key", 1));
    EXPECT_EQ(quark(str("key", 2)), one);  // 1 is a subset of 2
    ut_quark five = quark(str("key", 5));
    EXPECT_NE(five, one);
    // Sets 5 and 6 are related neither to each other nor to 1, so the same three bytes end up in
    // three separate quarks.
    ut_quark six = quark(str("key", 6));
    EXPECT_NE(six, five);
    EXPECT_NE(six, one);
}

TEST_F(QuarkTest, LookupWithoutCreateStopsAtTheFirstUnknown)
{
    ut_quark known = quark(str("known"));
    ut_tkstring strings[] = {str("known"), str("unknown"), str("known")};
    // Filled with a live quark so that the nulls in the last two places must have been written.
    // The third string is known, yet its place is null, because the lookup ended at the second.
    ut_quark quarks[3] = {known, known, known};
    EXPECT_EQ(utqks2q(cx, strings, quarks, 3, 0), UTQK_NOT_FOUND);
    EXPECT_EQ(quarks[0], known);
    EXPECT_EQ(quarks[1], nullptr);
    EXPECT_EQ(quarks[2], nullptr);
    // The failed lookup still raised the count for its first string, to 2. This release leaves 1,
    // the copy makes it 2 again, and the two releases below end it.
    EXPECT_EQ(utqkd(cx, known), 0);
    EXPECT_EQ(utqkcp(cx, known), known);  // the raised count kept it alive
    EXPECT_EQ(utqkd(cx, known), 0);
    EXPECT_EQ(utqkd(cx, known), 0);
    EXPECT_EQ(utqkcp(cx, known), nullptr);
}

TEST_F(QuarkTest, DeadAndForeignQuarksAreAnsweredNotRead)
{
    // The only quark of its block: releasing it releases the block itself.
    ut_quark q = quark(str("lonely"));
    EXPECT_EQ(utqkd(cx, q), 0);
    EXPECT_EQ(utqkcp(cx, q), nullptr);
    EXPECT_EQ(utqkd(cx, q), UTQK_NOT_FOUND);
    int local = 0;
    // An address the table never handed out must be recognised by comparing addresses; reading it
    // as an entry would read past the int.
    auto foreign = reinterpret_cast<ut_quark>(&local);
    EXPECT_EQ(utqkcp(cx, foreign), nullptr);
    EXPECT_EQ(utqkd(cx, foreign), UTQK_NOT_FOUND);
    ut_quark live = quark(str("live"));
    // Lies within a block the table does own, so a check of the block's range alone would accept
    // it. Only the start of an entry counts as a quark.
    auto inside = reinterpret_cast<ut_quark>(reinterpret_cast<char *>(live) + 4);
    EXPECT_EQ(utqkcp(cx, inside), nullptr);
    EXPECT_EQ(utqkcp(cx, nullptr), nullptr);
    EXPECT_EQ(utqkd(cx, nullptr), UTQK_NOT_FOUND);
    utqkd(cx, live);
}

TEST_F(QuarkTest, ThirtyThreeStringsOfOneBucketUseTwoBlocks)
{
    std::vector<std::string> names;
    // Tries n0, n1 and so on until 33 names share the remainder 7 modulo 101, and so share a
    // bucket. The number is one more than a block of 32 entries holds, which forces a second
    // block.
    for (int i = 0; names.size() < 33; ++i) {
        std::string name = "n" + std::to_string(i);
        ut_tkstring s = str(name.c_str());
        if (utstha(cx, nullptr, &s) % 101 == 7)
            names.push_back(name);
    }
    uint64_t before = blocks_in_use();
    std::vector<ut_quark> quarks;
    for (const std::string &n : names)
        quarks.push_back(quark(str(n.c_str())));
    // 33 texts, two entry blocks and the table's sorted block array.
    EXPECT_EQ(blocks_in_use(), before + 33 + 2 + 1);
    for (size_t i = 0; i < quarks.size(); ++i)
        EXPECT_EQ(text_of(quarks[i]), names[i]);
    for (ut_quark q : quarks)
        EXPECT_EQ(utqkd(cx, q), 0);
    // The texts and both entry blocks are gone with their last quark; the one block left over is
    // the sorted array, which the table keeps until it is shut down.
    EXPECT_EQ(blocks_in_use(), before + 1);
}

TEST_F(QuarkTest, StringsComeBackThroughTheGivenContext)
{
    ut_quark qs[3] = {quark(str("alpha", 2)), quark(str("beta")), nullptr};
    // The context's id 870 differs from both stored ids, so getting 2 and 1 back shows that copies
    // keep the quark's character set and don't take the context's.
    ut_string_context_desc d{UTST_DESC_CHARSET, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 870, 1};
    ut_string_context *sc = utstcnc(cx, &d);
    ut_tkstring out[3];
    ASSERT_EQ(utqkq2s(cx, sc, out, qs, 2), 0);
    EXPECT_STREQ(out[0].text, "alpha");
    EXPECT_EQ(out[0].charset, 2);
    EXPECT_EQ(out[1].charset, 1);  // stored with the table's default id, which the copy keeps
    utstfre(cx, sc, &out[0]);
    utstfre(cx, sc, &out[1]);
    // Moves the live quark behind a null one. The copy stops at the null, so the last place is
    // cleared although its quark is alive, and the first place holds a new copy to free.
    qs[2] = qs[1];
    qs[1] = nullptr;
    EXPECT_EQ(utqkq2s(cx, sc, out, qs, 3), UTQK_NOT_FOUND);
    EXPECT_STREQ(out[0].text, "alpha");
    EXPECT_EQ(out[1].text, nullptr);
    EXPECT_EQ(out[2].text, nullptr);
    EXPECT_EQ(out[2].length, 0);
    EXPECT_EQ(out[2].charset, 0);
    utstfre(cx, sc, &out[0]);
    utstcnd(cx, sc);
    utqkd(cx, qs[0]);
    utqkd(cx, qs[2]);
}

TEST_F(QuarkTest, StartCountsUsersAndTheLastShutDownFreesLiveEntries)
{
    ut_quark_desc d{UTQK_DESC_CHARSET, 870};
    EXPECT_EQ(utqkst(cx, &d), 0);  // already started: only a user, the default id stays
    ut_quark kept = quark(str("kept"));
    // The table has two users, one from SetUp and one from this test, so this shut-down just
    // lowers the count and "kept" survives.
    EXPECT_EQ(utqksh(cx), 0);
    EXPECT_EQ(text_of(kept), "kept");
    EXPECT_EQ(utqks2q(cx, nullptr, nullptr, 1, 1), UTQK_BAD_ARGUMENT);
    EXPECT_EQ(utqks2q(cx, nullptr, nullptr, -1, 1), UTQK_BAD_ARGUMENT);
    // TearDown's shut-down releases "kept" with its block; the leak checker watches.
}

TEST(Quark, DefaultCharacterSetFromTheDescriptorAndCallsWhenNotStarted)
{
    ut_context *cx = utcnc();
    ut_tkstring s = str("x");
    // Any non-null value will do: it shows that the call clears the output even when the table
    // isn't started. It is not used as a quark.
    ut_quark q = reinterpret_cast<ut_quark>(&s);
    EXPECT_EQ(utqks2q(cx, &s, &q, 1, 1), UTQK_FAILED);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(utqksh(cx), UTQK_FAILED);
    EXPECT_EQ(utqkd(cx, q), UTQK_NOT_FOUND);
    ut_quark_desc d{UTQK_DESC_CHARSET, 870};
    ASSERT_EQ(utqkst(cx, &d), 0);
    ASSERT_EQ(utqks2q(cx, &s, &q, 1, 1), 0);
    ut_tkstring out{};
    ASSERT_EQ(utqkq2s(cx, nullptr, &out, &q, 1), 0);
    EXPECT_EQ(out.charset, 870);
    utstfre(cx, nullptr, &out);
    // The quark is still referenced; the last shut-down frees it, and utcnd finds nothing left.
    EXPECT_EQ(utqksh(cx), 0);
    EXPECT_EQ(utcnd(cx), 0);
    EXPECT_EQ(utqkst(nullptr, nullptr), UTQK_FAILED);
}
