// Property lists: bucket counts and the default hash, hiding and removing entries, inline
// words, texts of name/value pairs, and shared references.
#include "ca_plist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct PropertyList : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~PropertyList() override { caxdestroy(c); }
};

int32_t four(ca_context *, const char *, int32_t)
{
    return 3;
}

TEST_F(PropertyList, BucketsAndHash)
{
    ca_property_list *l = cauplcreate(c, 0, nullptr);
    EXPECT_EQ(l->bucket_count, 37);
    caupldestroy(c, l);
    l = cauplcreate(c, 100, nullptr);
    EXPECT_EQ(l->bucket_count, 211);
    caupldestroy(c, l);
    l = cauplcreate(c, 4, four);
    EXPECT_EQ(l->bucket_count, 4);
    caupldestroy(c, l);
    EXPECT_EQ(caupzprime(10), 23);
    EXPECT_EQ(caupzhash(c, "ab", 37), 30);
    caxer0push(c, 0x10160001u);
    EXPECT_EQ(cauplcreate(c, 0, nullptr), nullptr);  // an error already on the level
    caxerclear(c);
}

int freed = 0;
void count_free(ca_context *, const char *, uintptr_t, uintptr_t)
{
    freed++;
}

TEST_F(PropertyList, PutsHideRemovesRevealAndWordsStayInline)
{
    ca_property_list *l = cauplcreate(c, 0, nullptr);
    cauplsput(c, l, count_free, 0, "x", 1);
    cauplsput(c, l, count_free, 0, "x", 2);
    EXPECT_EQ(cauplsget(c, l, "x"), 2u);
    cauplsremove(c, l, "x");
    EXPECT_EQ(cauplsget(c, l, "x"), 1u);
    EXPECT_EQ(freed, 1);
    cauplxput(c, l, "n", 5);
    uintptr_t word = 0;
    cauplxget(c, l, "n", &word);
    EXPECT_EQ(word, 5u);
    EXPECT_EQ(*reinterpret_cast<uintptr_t *>(cauplsget(c, l, "n")), 5u);
    ca_property_list *shared = cauplcopy(c, l);
    caupldestroy(c, l);
    EXPECT_TRUE(cauplsexists(c, shared, "x"));
    caupldestroy(c, shared);
    EXPECT_EQ(freed, 2);
}

// A loose entry answers its name, value and free function, each output optional; an inline
// entry's value is the address of its stored word; destroying it calls its free function.
TEST_F(PropertyList, EntriesAnswerTheirFields)
{
    freed = 0;
    caup_entry *p = caupecreate(c, "pic", 0, 0x1234, 0, count_free, 9);
    caup_entry *w = caupecreate(c, "n", 1, 0, 77, nullptr, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(w, nullptr);
    const char *name = nullptr;
    uintptr_t value = 0;
    caup_free_fn fn = nullptr;
    EXPECT_EQ(caupeget(c, p, &name, &value, &fn), 0u);
    EXPECT_STREQ(name, "pic");
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(fn, count_free);
    EXPECT_EQ(caupeget(c, p, nullptr, nullptr, nullptr), 0u);
    EXPECT_STREQ(caupegname(c, w), "n");
    EXPECT_EQ(*reinterpret_cast<uintptr_t *>(caupegvalue(c, w)), 77u);
    EXPECT_EQ(caupegfreefun(c, w), nullptr);
    EXPECT_EQ(caupegfreefun(c, p), count_free);

    // The entry a list holds reports what the list's get does.
    ca_property_list *l = cauplcreate(c, 0, nullptr);
    cauplxput(c, l, "k", 5);
    caup_entry *found = caupzsearch(c, l, "k");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(caupegvalue(c, found), cauplsget(c, l, "k"));
    EXPECT_EQ(caupzentry(c, l->buckets[caupzhash(c, "k", l->bucket_count)], "k"), 0);
    EXPECT_EQ(caupzentry(c, l->buckets[caupzhash(c, "k", l->bucket_count)], "absent"), -1);
    caupldestroy(c, l);

    EXPECT_EQ(caupedestroy(c, p), 0u);
    EXPECT_EQ(freed, 1);
    caupedestroy(c, w);
    EXPECT_EQ(freed, 1);
}

TEST_F(PropertyList, TextsOfPairs)
{
    ca_property_list *l = cauplcreate(c, 0, nullptr);
    EXPECT_EQ(cauplmget(c, l, "a b c"), nullptr);
    EXPECT_EQ(cauplmput(c, l, "a 1 c 3"), 4);
    EXPECT_FALSE(cauplsexists(c, l, "1"));
    char *text = cauplmget(c, l, "a b c");
    EXPECT_STREQ(text, "a 1 c 3");
    c->free(c, text);
    EXPECT_EQ(cauplmremove(c, l, "a b"), 1);
    EXPECT_FALSE(cauplsexists(c, l, "a"));
    caupldestroy(c, l);
}

}  // namespace
