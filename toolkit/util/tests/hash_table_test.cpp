// Hash tables: duplicates, removal, circular iteration in both documented pass forms, and
// the refusals of bad arguments.
#include "memory_layout.h"
#include "ut_hash.h"
#include "ut_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <vector>

namespace {

struct Item {
    int key;
    int tag;
    Item *link;
};

// The bucket is the key itself (keys are chosen below the bucket count), or key % 8.
int32_t hash_identity(ut_context *, const void *key)
{
    return *static_cast<const int *>(key);
}

int32_t hash_mod8(ut_context *, const void *key)
{
    return *static_cast<const int *>(key) % 8;
}

int32_t compare(ut_context *, const void *key, const void *element)
{
    return *static_cast<const int *>(key) != static_cast<const Item *>(element)->key;
}

int32_t users(ut_context *cx)
{
    auto *m = static_cast<quistal::mm::Manager *>(cx->slot[UT_SLOT_MEMORY]);
    return m ? m->use_count : 0;
}

struct HashTest : ::testing::Test {
    ut_context *cx = utcnc();
    void TearDown() override { EXPECT_EQ(utcnd(cx), 0); }
};

}  // namespace

TEST_F(HashTest, CreationRefusalsLeaveTheMemoryManagerAlone)
{
    ASSERT_EQ(sutmmst(cx), 0);
    const uint32_t link = offsetof(Item, link);
    EXPECT_EQ(uthac(cx, 8, link, nullptr, compare), nullptr);
    EXPECT_EQ(uthac(cx, 8, link, hash_mod8, nullptr), nullptr);
    EXPECT_EQ(uthac(cx, 0, link, hash_mod8, compare), nullptr);
    EXPECT_EQ(uthac(cx, 65536, link, hash_mod8, compare), nullptr);
    EXPECT_EQ(users(cx), 1);
    ut_hash_table *t = uthac(cx, 65535, link, hash_mod8, compare);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(users(cx), 2);
    uthad(cx, t);
    EXPECT_EQ(users(cx), 1);
    sutmmsh(cx);
    EXPECT_EQ(uthac(nullptr, 8, link, hash_mod8, compare), nullptr);
}

TEST_F(HashTest, DuplicatesAreFoundNewestFirstAndRemovedInTurn)
{
    ut_hash_table *t = uthac(cx, 8, offsetof(Item, link), hash_mod8, compare);
    Item a{3, 1, nullptr}, b{3, 2, nullptr}, c{11, 3, nullptr};
    uthain(cx, t, &a.key, &a);
    uthain(cx, t, &c.key, &c);
    uthain(cx, t, &b.key, &b);
    EXPECT_EQ(uthasz(cx, t), 3u);
    EXPECT_EQ(uthalk(cx, t, &a.key), &b);
    EXPECT_EQ(uthalk(cx, t, &c.key), &c);
    int missing = 19;
    EXPECT_EQ(uthalk(cx, t, &missing), nullptr);
    uthare(cx, t, &missing);
    EXPECT_EQ(uthasz(cx, t), 3u);
    uthare(cx, t, &a.key);
    EXPECT_EQ(uthalk(cx, t, &a.key), &a);
    uthare(cx, t, &a.key);
    EXPECT_EQ(uthalk(cx, t, &a.key), nullptr);
    EXPECT_EQ(uthalk(cx, t, &c.key), &c);
    EXPECT_EQ(uthasz(cx, t), 1u);
    uthad(cx, t);
}

TEST_F(HashTest, IterationWrapsRoundButNeverReturnsToItsOwnBucket)
{
    ut_hash_table *t = uthac(cx, 8, offsetof(Item, link), hash_identity, compare);
    EXPECT_EQ(uthagft(cx, t), nullptr);
    Item two{2, 0, nullptr}, five_a{5, 0, nullptr}, five_b{5, 1, nullptr};
    uthain(cx, t, &two.key, &two);
    uthain(cx, t, &five_a.key, &five_a);
    uthain(cx, t, &five_b.key, &five_b);
    EXPECT_EQ(uthagft(cx, t), &two);
    EXPECT_EQ(uthagnx(cx, t, &two, &two.key), &five_b);
    EXPECT_EQ(uthagnx(cx, t, &five_b, &five_b.key), &five_a);
    EXPECT_EQ(uthagnx(cx, t, &five_a, &five_a.key), &two);
    EXPECT_EQ(uthagnx(cx, t, nullptr, &two.key), nullptr);
    uthad(cx, t);

    ut_hash_table *one = uthac(cx, 1, offsetof(Item, link), hash_identity, compare);
    Item x{0, 0, nullptr}, y{0, 1, nullptr};
    uthain(cx, one, &x.key, &x);
    uthain(cx, one, &y.key, &y);
    EXPECT_EQ(uthagnx(cx, one, &y, &y.key), &x);
    EXPECT_EQ(uthagnx(cx, one, &x, &x.key), nullptr);
    uthad(cx, one);
}

TEST_F(HashTest, BothPassFormsVisitEveryElementOnce)
{
    ut_hash_table *t = uthac(cx, 8, offsetof(Item, link), hash_mod8, compare);
    std::vector<Item> items;
    for (int k : {1, 9, 17, 4, 12, 7, 31, 6})
        items.push_back({k, 0, nullptr});
    for (Item &i : items)
        uthain(cx, t, &i.key, &i);

    std::multiset<int> seen;
    auto *e = static_cast<Item *>(uthagft(cx, t));
    seen.insert(e->key);
    for (uint32_t n = 1; n < uthasz(cx, t); ++n) {
        e = static_cast<Item *>(uthagnx(cx, t, e, &e->key));
        seen.insert(e->key);
    }
    EXPECT_EQ(seen, (std::multiset<int>{1, 9, 17, 4, 12, 7, 31, 6}));

    seen.clear();
    e = static_cast<Item *>(uthagft(cx, t));
    while (e) {
        auto *next = static_cast<Item *>(uthagnx(cx, t, e, &e->key));
        seen.insert(e->key);
        uthare(cx, t, &e->key);
        e = next;
    }
    EXPECT_EQ(seen.size(), items.size());
    EXPECT_EQ(uthasz(cx, t), 0u);
    EXPECT_EQ(uthagft(cx, t), nullptr);
    uthad(cx, t);
}

TEST_F(HashTest, BadArgumentsAreIgnored)
{
    ut_hash_table *t = uthac(cx, 4, offsetof(Item, link), hash_identity, compare);
    Item far{9, 0, nullptr}, near{1, 0, nullptr};
    // A hash beyond the bucket count names no bucket.
    uthain(cx, t, &far.key, &far);
    EXPECT_EQ(uthasz(cx, t), 0u);
    EXPECT_EQ(uthalk(cx, t, &far.key), nullptr);
    uthare(cx, t, &far.key);
    uthain(cx, t, &near.key, nullptr);
    uthain(cx, nullptr, &near.key, &near);
    uthain(cx, t, &near.key, &near);
    EXPECT_EQ(uthalk(cx, t, nullptr), nullptr);
    EXPECT_EQ(uthalk(cx, nullptr, &near.key), nullptr);
    uthare(cx, t, nullptr);
    uthare(cx, nullptr, &near.key);
    EXPECT_EQ(uthasz(cx, nullptr), 0u);
    EXPECT_EQ(uthagft(cx, nullptr), nullptr);
    EXPECT_EQ(uthagnx(cx, nullptr, &near, &near.key), nullptr);
    EXPECT_EQ(uthasz(cx, t), 1u);
    uthad(cx, nullptr);
    uthad(cx, t);
}
