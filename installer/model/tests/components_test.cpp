// The bidirectional list's walks and changes while walked, system components' rewriting and
// expansion, and components' copies and equality.
#include "pendrax_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class Components : public ::testing::Test {
protected:
    void SetUp() override { context = yvmmst(); }
    void TearDown() override { yvmmds(context); }
    static void *item(int n) { return reinterpret_cast<void *>(uintptr_t(n) * 16); }
    static int number(void *element) { return int(reinterpret_cast<uintptr_t>(element) / 16); }
    std::vector<int> walk(void *list)
    {
        std::vector<int> seen;
        while (void *element = yvbiyd(context, list))
            seen.push_back(number(element));
        return seen;
    }
    yvmmctx *context = nullptr;
};

TEST_F(Components, BidirectionalListsWalkBothWaysAndChangeWhileWalked)
{
    void *list = yvbimk(context, nullptr);
    EXPECT_EQ(yvbiyd(context, list), nullptr);
    EXPECT_EQ(yvbiyd(context, list), nullptr) << "an empty list yields none every time";
    for (int n : {1, 2, 3})
        yvbiar(context, list, item(n));
    yvbirr(context, list);
    EXPECT_EQ(walk(list), (std::vector<int>{3, 2, 1}));
    yvbirf(context, list);
    EXPECT_EQ(walk(list), (std::vector<int>{1, 2, 3}));
    for (int n : {1, 2, 3})
        EXPECT_EQ(number(yvbiyd(context, list)), n);
    yvbiar(context, list, item(4));
    EXPECT_EQ(number(yvbiyd(context, list)), 4) << "a walk past its last element yields what is appended";
    EXPECT_EQ(yvbiyd(context, list), nullptr);

    // Yield, step back, remove: the element just yielded goes, the walk goes on after it.
    yvbirf(context, list);
    EXPECT_EQ(number(yvbiyd(context, list)), 1);
    EXPECT_EQ(number(yvbiyd(context, list)), 2);
    yvbisb(context, list);
    yvbirc(context, list, nullptr);
    EXPECT_EQ(number(yvbiyd(context, list)), 3);
    yvbirf(context, list);
    EXPECT_EQ(walk(list), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(yvbiln(context, list), 3);

    void *other = yvbimk(context, nullptr);
    for (int n : {1, 4, 3})
        yvbiar(context, other, item(n));
    auto same = [](yvmmctx *, void *a, void *b) -> int32_t { return a == b; };
    EXPECT_FALSE(yvbieq(context, list, other, same)) << "the same elements in another order";
    void *empty1 = yvbimk(context, nullptr), *empty2 = yvbimk(context, nullptr);
    EXPECT_TRUE(yvbieq(context, empty1, empty2, same));
    EXPECT_TRUE(yvbimt(context, empty1));

    // The first of two nodes removed: a backward walk yields just the other one.
    void *two = yvbimk(context, nullptr);
    yvbiar(context, two, item(7));
    yvbiar(context, two, item(8));
    yvbirf(context, two);
    yvbirc(context, two, nullptr);
    yvbirr(context, two);
    EXPECT_EQ(walk(two), (std::vector<int>{8}));
    for (void *l : {list, other, empty1, empty2, two})
        yvbids(context, l, nullptr);
}

TEST_F(Components, BidirectionalNodesLinkBothWays)
{
    void *a = yvbnmk(context, item(1)), *b = yvbnmk(context, item(2)), *c = yvbnmk(context, item(3));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(yvbngn(context, a), nullptr);
    EXPECT_EQ(yvbngp(context, a), nullptr);
    yvbnsn(context, a, b);  // a b
    yvbnsp(context, c, b);  // a b c
    EXPECT_EQ(yvbngn(context, a), b);
    EXPECT_EQ(yvbngp(context, b), a);
    EXPECT_EQ(yvbngn(context, b), c);
    EXPECT_EQ(yvbngp(context, c), b);
    yvbnsn(context, c, nullptr);  // linking none sets no back link
    EXPECT_EQ(yvbngn(context, c), nullptr);
    EXPECT_EQ(yvbnsv(context, b, item(5)), b);
    EXPECT_EQ(number(yvbngv(context, b)), 5);
    EXPECT_EQ(yvbngv(context, nullptr), nullptr);
    static std::vector<int> released;
    released.clear();
    for (void *node : {a, b, c})
        yvbnds(context, node, [](yvmmctx *, void *value) { released.push_back(number(value)); });
    EXPECT_EQ(released, (std::vector<int>{1, 5, 3}));
}

TEST_F(Components, SystemComponentTextsAreRewrittenAndExpanded)
{
    void *system = yvscmk(context, yvnmmk(context, 1), yvnmmk(context, 2), yvnmmk(context, 0),
                          yvsgmk(context, "Quendal Tools"), yvsgmk(context, "Old Viewer (old)"),
                          yvsgmk(context, "OLD.exe -old"));
    yvnsspace *space = yvnsmk(context, nullptr, 7);
    yvscread read{};
    yvscrd(context, system, &read);
    EXPECT_EQ(read.start_disk, 1u);
    EXPECT_EQ(read.total_disks, 2u);
    ASSERT_EQ(yvscin(context, space, &read, nullptr), 0);
    yvscro(context, &read, "old", "new", 1, 1);
    EXPECT_STREQ(read.group, "Shared Quendal Tools");
    EXPECT_STREQ(read.item, "new Viewer (new)");
    EXPECT_STREQ(read.command, "new.exe -new");
    yvscro(context, &read, "x", "y", 0, 1);
    EXPECT_STREQ(read.group, "Shared Quendal Tools") << "a group that is shared already stays";
    yvscui(context, system, &read);
    yvscrl(context, system);

    void *empty = yvscmz(context);
    yvscread blank{};
    yvscrd(context, empty, &blank);
    ASSERT_EQ(yvscin(context, space, &blank, nullptr), 0);
    ASSERT_NE(blank.command, nullptr) << "an empty command becomes a new empty text";
    EXPECT_STREQ(blank.command, "");
    yvscui(context, empty, &blank);

    void *upper = yvscmk(context, yvnmmk(context, 1), yvnmmk(context, 2), yvnmmk(context, 0),
                         yvsgmk(context, "QUENDAL TOOLS"), yvsgmk(context, "old viewer (OLD)"),
                         yvsgmk(context, "old.EXE -OLD"));
    EXPECT_TRUE(yvscsm(context, system, upper)) << "texts differing only in case";
    EXPECT_FALSE(yvscsm(context, system, empty));
    for (void *s : {system, empty, upper})
        yvscds(context, s);
    yvnsds(context, space, nullptr, nullptr);
}

TEST_F(Components, CopiesKeepTheFieldsAndClearTheMarks)
{
    void *component = yvcmmd(context, yvsgmk(context, "A"), yvsgmk(context, "disk1/a.exe  \t"),
                             yvsgmk(context, "%HOME%/bin/a.exe"), yvnmmk(context, 1000));
    EXPECT_STREQ(yvsgrd(context, yvcmgs(context, component)), "disk1\\a.exe") << "tidied as a path";
    EXPECT_EQ(yvcmgi(context, component), 0u);
    EXPECT_TRUE(yvbimt(context, yvcmgl(context, component)));
    yvcmas(context, component, yvnmmk(context, 5));
    yvcmvi(context, component);
    yvcmsz(context, component, yvnmmk(context, 9), 1);
    void *copy = yvcmcp(context, component);
    EXPECT_TRUE(yvcmsm(context, component, copy)) << "the second size takes no part";
    EXPECT_EQ(yvcmvs(context, copy), 0u);
    EXPECT_EQ(yvcmvs(context, component), 1u);
    EXPECT_EQ(yvbiln(context, yvcmgl(context, copy)), 1);
    yvcmsp(context, copy, 1);
    EXPECT_FALSE(yvcmsm(context, component, copy));
    yvcmds(context, copy);
    yvcmds(context, component);
}

}  // namespace
