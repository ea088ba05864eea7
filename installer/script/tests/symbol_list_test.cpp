// Symbol lists and the tables built on them: rebinding keeps one node and destroys the second
// key, emptied nodes are passed over, walks wrap round once, newest keys come first, and a table
// that cannot have its buckets finds nothing.
#include "pendrax_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace pendrax;

class SymbolLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = yvmmst();
        destroyed.clear();
    }
    void TearDown() override { yvmmds(context); }
    // Keys are strings compared without regard to case; the destructor notes what it was given.
    static int32_t same(yvmmctx *context, void *key, void *stored) { return yvsgsm(context, key, stored); }
    static void note(yvmmctx *context, void *key)
    {
        destroyed.push_back(yvsgrd(context, key));
        yvsgds(context, key);
    }
    std::string walk(symbol_list *list, bool values)
    {
        std::string seen;
        while (void *found = symbol_list_next(context, list, values))
            seen += values ? static_cast<const char *>(found) : yvsgrd(context, found);
        return seen;
    }
    static std::vector<std::string> destroyed;
    yvmmctx *context = nullptr;
};
std::vector<std::string> SymbolLists::destroyed;

TEST_F(SymbolLists, BindFindUnbindAndWalk)
{
    symbol_list *list = symbol_list_make(context);
    ASSERT_NE(list, nullptr);
    char one[] = "1", two[] = "2", three[] = "3", four[] = "4";
    void *a = yvsgmk(context, "a");
    symbol_list_bind(context, list, a, one, same, note);
    symbol_list_bind(context, list, yvsgmk(context, "b"), two, same, note);
    symbol_list_bind(context, list, yvsgmk(context, "c"), three, same, note);
    // Binding "A" again: the node keeps its key "a", takes the value, and "A" is destroyed.
    symbol_list_bind(context, list, yvsgmk(context, "A"), four, same, note);
    EXPECT_EQ(destroyed, std::vector<std::string>{"A"});
    void *probe = yvsgmk(context, "A");
    EXPECT_EQ(symbol_list_find_key(context, list, probe, same), a);
    EXPECT_EQ(symbol_list_find_value(context, list, probe, same), four);

    symbol_list_rewind(context, list);
    EXPECT_EQ(walk(list, false), "cba");  // newest first, one node per key
    EXPECT_EQ(walk(list, false), "cba");  // the end gave none once and went back to the start

    void *b = yvsgmk(context, "B");
    EXPECT_NE(symbol_list_unbind(context, list, b, same, note), nullptr);
    EXPECT_EQ(destroyed.back(), "b");
    EXPECT_EQ(symbol_list_unbind(context, list, b, same, note), nullptr);
    EXPECT_EQ(symbol_list_find_value(context, list, b, same), nullptr);
    symbol_list_rewind(context, list);
    EXPECT_EQ(walk(list, true), "34");  // the emptied node is passed over

    destroyed.clear();
    symbol_list_destroy(context, list, note);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a", "c"}));  // last node first
    yvsgds(context, probe);
    yvsgds(context, b);
}

TEST_F(SymbolLists, FailedContextOrNoListDoesNothing)
{
    symbol_list *list = symbol_list_make(context);
    char value[] = "v";
    void *key = yvsgmk(context, "k");
    context->state = 1;
    EXPECT_EQ(symbol_list_make(context), nullptr);
    EXPECT_EQ(symbol_list_bind(context, list, key, value, same, note), nullptr);
    context->state = 0;
    EXPECT_EQ(symbol_list_find_key(context, list, key, same), nullptr);
    EXPECT_EQ(symbol_list_bind(context, nullptr, key, value, same, note), nullptr);
    EXPECT_EQ(symbol_list_next(context, nullptr, true), nullptr);
    symbol_list_destroy(context, list, note);
    yvsgds(context, key);
    EXPECT_TRUE(destroyed.empty());
}

TEST_F(SymbolLists, TablesFindAndWalkEveryBindingOnce)
{
    // One bucket per first letter: "a1" and "a2" share theirs, "b1" has its own.
    auto by_letter = [](yvmmctx *c, void *key, uint32_t buckets) -> uint32_t {
        return uint32_t(yvsgrd(c, key)[0] - 'a') % buckets;
    };
    yvnsspace *space = yvnsmk(context, nullptr, 7);
    yvsytable *table = yvstmk(context, 7);
    std::vector<void *> keys;
    for (const char *name : {"a1", "b1", "a2"}) {
        keys.push_back(yvsgmk(context, name));
        EXPECT_EQ(yvstbn(context, table, keys.back(), keys.back(), by_letter, yvsgsm, nullptr), keys.back());
    }
    // The namespace walk goes through the same table walk over its bindings.
    for (void *key : keys)
        yvnsbn(context, space, yvvrmk(context, space, yvsgrd(context, key)), key);
    for (int round = 0; round < 2; ++round) {
        std::vector<void *> seen;
        yvnsrs(context, space);
        while (void *value = yvnsyd(context, space, 1))
            seen.push_back(value);
        std::sort(seen.begin(), seen.end());
        std::vector<void *> expected = keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);  // each binding once, then none, then the walk starts again
    }
    void *probe = yvsgmk(context, "A2");
    EXPECT_EQ(yvstlu(context, table, probe, by_letter, yvsgsm), keys[2]);

    // Too many buckets for the array's 16-bit size: a table that holds and finds nothing.
    yvsytable *huge = yvstmk(context, 16384);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(yvstbn(context, huge, probe, probe, yvsghs, yvsgsm, nullptr), nullptr);
    EXPECT_EQ(yvstlu(context, huge, probe, yvsghs, yvsgsm), nullptr);
    yvstds(context, huge, nullptr, nullptr);
    yvsgds(context, probe);
    yvstds(context, table, [](yvmmctx *c, void *key) { yvsgds(c, key); }, nullptr);
    yvnsds(context, space, [](yvmmctx *c, void *name) { yvsgds(c, name); }, nullptr);
}

TEST_F(SymbolLists, InterningKeepsTheFirstKeyAndUnbindingEmptiesTheWalk)
{
    yvsytable *table = yvstmk(context, 7);
    void *first = yvsgmk(context, "default");
    EXPECT_EQ(yvstin(context, table, first, yvsghs, same, note), first);
    EXPECT_TRUE(destroyed.empty());
    // Same name in another case: the stored key answers and the new one is destroyed.
    EXPECT_EQ(yvstin(context, table, yvsgmk(context, "Default"), yvsghs, same, note), first);
    EXPECT_EQ(destroyed, std::vector<std::string>{"Default"});
    void *other = yvsgmk(context, "other");
    EXPECT_EQ(yvstin(context, table, other, yvsghs, same, note), other);

    void *probe = yvsgmk(context, "OTHER");
    EXPECT_EQ(yvstlk(context, table, probe, yvsghs, same), other);
    EXPECT_EQ(yvstub(context, table, probe, yvsghs, same, note), 1);
    EXPECT_EQ(destroyed.back(), "other");
    EXPECT_EQ(yvstlk(context, table, probe, yvsghs, same), nullptr);
    EXPECT_EQ(yvstub(context, table, probe, yvsghs, same, note), 0);
    for (int round = 0; round < 2; ++round) {
        yvstrs(context, table);
        EXPECT_EQ(yvstyd(context, table, 0), first);  // the emptied entry is passed over
        EXPECT_EQ(yvstyd(context, table, 0), nullptr);
    }
    yvsgds(context, probe);
    yvstds(context, table, [](yvmmctx *c, void *key) { yvsgds(c, key); }, nullptr);
}

}  // namespace
