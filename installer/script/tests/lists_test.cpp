// Lists change in place and keep their first cell; the generic algorithms are checked on lists
// of numbers, and a long list round-trips through numbered keys of a profile file that an
// outside reader (crudini) reads back.
#include "pendrax.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The small static functions are callbacks for the generic list algorithms: they decide equality
// and order, and copy, combine or free the elements. Swapping one callback changes the outcome
// without touching the algorithm.
class Lists : public ::testing::Test {
protected:
    void SetUp() override { context = yvmmst(); }
    void TearDown() override { yvmmds(context); }
    yvvl number(uint32_t n) { return yvvlmn(context, yvnmmk(context, n)); }
    void *make(std::initializer_list<uint32_t> numbers)
    {
        void *list = yvlsmk(context);
        for (uint32_t n : numbers)
            yvlsad(context, number(n), list);
        return list;
    }
    // Advances its own copy of the pointer cell by cell up to the empty end cell, so the caller's
    // list is untouched; an empty list gives "".
    std::string shown(void *list)
    {
        std::string text;
        for (; !yvlsmt(context, list); list = yvlscd(context, list))
            text += (text.empty() ? "" : ",") + std::to_string(*yvnmrd(context, yvlsca(context, list)));
        return text;
    }
    static void drop(yvmmctx *context, void *value) { yvvlds(context, value); }
    static int32_t same(yvmmctx *context, yvvl a, yvvl b) { return yvvlsm(context, a, b); }
    // Finds no two elements equal, which switches off the removal of duplicates in the sort.
    static int32_t never(yvmmctx *, yvvl, yvvl) { return 0; }
    static int32_t after(yvmmctx *context, yvvl a, yvvl b) { return yvvlgr(context, nullptr, a, b); }
    static yvvl copy(yvmmctx *context, void *space, yvvl value) { return yvvlcp(context, space, value); }
    static yvvl add(yvmmctx *context, yvvl a, yvvl b)
    {
        return yvvlmn(context, yvnmpl(context, yvvlgd(context, a), yvvlgd(context, b)));
    }
    // A null difference is passed on as null instead of being wrapped into a number value.
    static yvvl subtract(yvmmctx *context, yvvl a, yvvl b)
    {
        void *n = yvnmmi(context, yvvlgd(context, a), yvvlgd(context, b));
        return n ? yvvlmn(context, n) : nullptr;
    }
    static int32_t zero(yvmmctx *context, yvvl value) { return yvnmzr(context, yvvlgd(context, value)); }
    // The key is the number itself cast to a pointer, so it must never be dereferenced.
    static int32_t equals(yvmmctx *context, void *key, yvvl value)
    {
        return *yvnmrd(context, yvvlgd(context, value)) == uint32_t(uintptr_t(key));
    }
    yvmmctx *context = nullptr;
};

TEST_F(Lists, InPlaceOperationsKeepTheFirstCell)
{
    void *empty = yvlsmk(context);
    EXPECT_EQ(yvlsrvs(context, empty), empty);
    yvlsad(context, number(7), empty);
    EXPECT_EQ(shown(empty), "7");  // the old end cell took the element
    // Removing the sole element must leave the same cell behind as a valid empty list, since the
    // caller still holds that pointer.
    yvlsrm(context, reinterpret_cast<void *>(uintptr_t(7)), empty, 1, equals, drop);
    EXPECT_TRUE(yvlsmt(context, empty));
    yvlsds(context, empty, 1, drop);

    void *list = make({1, 2, 3, 2});
    void *first = list;
    // Both 2s go in one call, the one in the middle and the one at the end.
    yvlsrm(context, reinterpret_cast<void *>(uintptr_t(2)), list, 1, equals, drop);
    EXPECT_EQ(shown(list), "1,3");
    EXPECT_EQ(list, first);
    list = yvlsrvs(context, list);
    EXPECT_EQ(shown(list), "3,1");
    list = yvlsin(context, number(2), list, after);  // 3 is after 2: 2 goes first
    EXPECT_EQ(shown(list), "2,3,1");
    EXPECT_EQ(yvlsln(context, list), 3u);
    yvlsds(context, list, 1, drop);
}

TEST_F(Lists, SortingWithAndWithoutDuplicates)
{
    // 3 occurs twice in the input. With same as the test the second copy is dropped; with never
    // both stay.
    const struct {
        yvls_pair same;
        const char *sorted;
    } cases[] = {{same, "1,2,3"}, {never, "1,2,3,3"}};
    for (const auto &row : cases) {
        void *list = make({3, 1, 3, 2});
        // The caller's pointer remains valid through the sort, and drop frees the elements that
        // are removed as duplicates.
        yvlssr(context, nullptr, list, 1, yvvlgr, row.same, drop);
        EXPECT_EQ(shown(list), row.sorted);
        yvlsds(context, list, 1, drop);
    }
}

TEST_F(Lists, OrderedUnionAndDifferenceCombineEqualElements)
{
    // Volume maps combine sizes of the same volume; here equal numbers stand for one volume.
    void *a = make({1, 3, 5}), *b = make({3, 4});
    // Both inputs must be in ascending order. 1 comes from a, the two 3s are added to 6, then 4
    // and 5 follow; the sum stays in the place of the 3s, so the result need not be sorted.
    void *joined = yvlsun(context, a, b, same, after, nullptr, copy, add, drop);
    EXPECT_EQ(shown(joined), "1,6,4,5");
    // 1 and 5 have no partner in b and are copied; 4 exists just in b and adds nothing.
    void *left = yvlsdf(context, a, b, same, after, zero, copy, subtract, drop);
    EXPECT_EQ(shown(left), "1,5");  // 3 - 3 is dropped as empty
    void *copied = yvlscp(context, nullptr, a, copy, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(yvlssm(context, a, copied, same));
    EXPECT_FALSE(yvlssm(context, a, b, same));
    // The five lists are freed one by one, elements included, which works because the results hold
    // copies and share nothing with a and b.
    for (void *list : {a, b, joined, left, copied})
        yvlsds(context, list, 1, drop);
}

TEST_F(Lists, TextArraysRoundTrip)
{
    yvnsspace *space = yvnsmk(context, nullptr, 57);
    // Arrays and not literals, because the function takes pointers to writable characters.
    char one[] = "alpha", two[] = "beta";
    char *texts[] = {one, two};
    void *list = yvifsals(context, space, texts, 2);
    char **array = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(yviflssa(context, list, &array, &count), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(array[0], "alpha");
    EXPECT_STREQ(array[1], "beta");
    // The array and its strings belong to the caller and are released together, which needs the
    // count.
    yvtxfsa(array, int32_t(count));
    yvnsds(context, space, nullptr, [](yvmmctx *c, void *v) { yvvlds(c, v); });
}

TEST_F(Lists, LongListIsCutAtCommasAcrossNumberedKeys)
{
    TemporaryFolder folder("pendrax-lists");
    std::string path = folder.file("setup.ini");
    std::string text;
    // Items such as "itema1000" take nine characters plus a comma. The loop stops at 3009
    // characters, and cutting at the last comma leaves 300 whole items in 2999 characters.
    for (int i = 0; text.size() < 3000; ++i)
        text += (text.empty() ? "" : ",") + std::string("item") + char('a' + i % 26) + std::to_string(1000 + i);
    text.resize(text.rfind(','));
    ASSERT_EQ(yvlswv(context, path.c_str(), "Lists", text.c_str(), "count", "part"), 0);

    // Gives "" both when the key is absent and when crudini cannot be run, as its error output is
    // discarded. Trailing line breaks are stripped so that values compare exactly.
    auto outside = [&](const std::string &key) {
        std::string command = "crudini --get '" + path + "' Lists " + key + " 2>/dev/null";
        std::string value;
        if (FILE *pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            while (fgets(buffer, sizeof buffer, pipe))
                value += buffer;
            pclose(pipe);
        }
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    };
    // The key was just written, so an empty answer is taken to mean that the outside tool is
    // absent.
    if (outside("count").empty())
        GTEST_SKIP() << "crudini is not installed";
    // Two pieces of at most 1024 characters hold 2048, too few for 2999, so three are needed.
    EXPECT_EQ(outside("count"), "3");
    std::string joined;
    for (int i = 1; i <= 3; ++i) {
        std::string piece = outside("part" + std::to_string(i));
        EXPECT_LE(piece.size(), 1024u);
        // The comma at a cut is not stored in the piece; the join below puts it back.
        EXPECT_NE(piece.back(), ',');
        joined += (i > 1 ? "," : "") + piece;
    }
    EXPECT_EQ(joined, text);  // no item was cut

    // yvlsrd allocates the joined text, and the caller frees it with yvsdfm.
    char *back = nullptr;
    ASSERT_EQ(yvlsrd(context, path.c_str(), "Lists", &back, "count", "part"), 0);
    EXPECT_EQ(std::string(back), text);
    yvsdfm(back);
    // Writing an empty text must also clear the earlier pieces, or a reader could still find
    // part1.
    ASSERT_EQ(yvlswv(context, path.c_str(), "Lists", "", "count", "part"), 0);
    EXPECT_EQ(outside("part1"), "");
}

}  // namespace
