// Splitting, joining and the set operations on string arrays and comma lists.
#include "hollvard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const char *text, char sep, int skip)
{
    uint16_t count = 99;
    char **array = nullptr;
    EXPECT_EQ(yvtxsa(text, sep, &count, &array, skip), 1);
    std::vector<std::string> out(array, array + count);
    if (count == 0) {
        EXPECT_EQ(array, nullptr);
    }
    yvtxfsa(array, count);
    return out;
}

using Items = std::vector<std::string>;

TEST(StringArrays, Splitting)
{
    EXPECT_EQ(split("a,,b", ',', 0), (Items{"a", "", "b"}));
    EXPECT_EQ(split("a,,b", ',', 1), (Items{"a", "b"}));
    EXPECT_EQ(split(",", ',', 0), (Items{"", ""}));
    EXPECT_EQ(split(",", ',', 1), Items{});
    EXPECT_EQ(split("", ',', 0), Items{});
    EXPECT_EQ(split(nullptr, ',', 1), Items{});
    EXPECT_EQ(split(" a ;b", ';', 0), (Items{" a ", "b"}));
}

TEST(StringArrays, MultiTextsAndJoins)
{
    char ab[] = "ab", c[] = "c";
    char *items[] = {ab, c};
    char *multi = nullptr;
    uint16_t size = 0;
    EXPECT_EQ(yvtxans(items, 2, &multi, &size), 1);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(std::string(multi, 6), std::string("ab\0c\0\0", 6));
    uint16_t count = 0;
    char **back = nullptr;
    EXPECT_EQ(yvtxnsa(multi, &count, &back), 1);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(back[0], "ab");
    EXPECT_STREQ(back[1], "c");
    yvtxfsa(back, count);
    yvsdfm(multi);
    EXPECT_EQ(yvtxans(nullptr, 0, &multi, &size), 1);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(multi[0], '\0');
    EXPECT_EQ(yvtxnsa(multi, &count, &back), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(back, nullptr);
    yvsdfm(multi);

    char x[] = "x", y[] = "y", z[] = "z";
    char *xyz[] = {x, y, z};
    char *joined = nullptr;
    EXPECT_EQ(yvtxas(xyz, 3, &joined, '/'), 1);
    EXPECT_STREQ(joined, "x/y/z");
    yvsdfm(joined);
    EXPECT_EQ(yvtxas(nullptr, 0, &joined, '/'), 1);
    EXPECT_STREQ(joined, "");
    yvsdfm(joined);
    // Items are joined with at most 1,024 bytes each.
    std::string long_item(1500, 'q');
    char *one[] = {long_item.data()};
    EXPECT_EQ(yvtxas(one, 1, &joined, ','), 1);
    EXPECT_EQ(std::string(joined), std::string(1024, 'q'));
    yvsdfm(joined);
}

TEST(StringArrays, UnionDifferenceAndMembership)
{
    char a[] = "a", b[] = "b", B[] = "B";
    char *first[] = {a};
    char *second[] = {b, b};
    uint16_t count = 0;
    char **out = nullptr;
    EXPECT_EQ(yvtxau(1, 2, first, second, &count, &out), 1);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(out[2], "b");
    yvtxfsa(out, count);
    char *ab[] = {a, b};
    char *justB[] = {B};
    EXPECT_EQ(yvtxad(2, 1, ab, justB, &count, &out), 1);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(out[0], "a");
    yvtxfsa(out, count);
    char *justA[] = {a};
    EXPECT_EQ(yvtxad(1, 1, justA, justA, &count, &out), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(yvtxima(ab, 2, "B"), 1);
    EXPECT_EQ(yvtxima(ab, 2, "ab"), 0);
    EXPECT_EQ(yvtxsai(ab, 2, "B"), 1);
    EXPECT_EQ(yvtxsai(ab, 2, "c"), -1);
    EXPECT_EQ(yvtximsa("x;;Y", "y", ';'), 1);
    EXPECT_EQ(yvtximsa("x;;Y", "", ';'), 0);
}

TEST(StringArrays, CommaLists)
{
    struct Case { const char *list, *item; bool add; const char *expected; int changed; } cases[] = {
        {"a,b", "B", true, "a,b", 0},
        {"a,b", "c", true, "a,b,c", 1},
        {"", "x", true, "x", 1},
        {"a,b,A", "A", false, "b", 1},
        {"a,b", "c", false, "a,b", 0},
        {"a", "a", false, "", 1},
    };
    for (const Case &c : cases) {
        char *result = nullptr;
        int32_t changed = -1;
        EXPECT_EQ((c.add ? yvtxla : yvtxlr)(c.list, c.item, &result, &changed), 1);
        EXPECT_STREQ(result, c.expected) << c.list << " " << c.item;
        EXPECT_EQ(changed, c.changed) << c.list << " " << c.item;
        yvsdfm(result);
    }
    EXPECT_EQ(yvtxse("a,b", "B,A"), 1);
    EXPECT_EQ(yvtxse("a,a", "a,b"), 1);
    EXPECT_EQ(yvtxse("a", "a,b"), 0);
}

}  // namespace
