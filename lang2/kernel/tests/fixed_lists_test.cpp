// Fixed-size allocation lists and heap descriptor pools.
#include "kg_test_host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct FixedLists : testing::Test {
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    kg_lru_area lru{};
    void SetUp() override
    {
        host.make_top();
        kghlru(ctx, host.top(), &lru);
        host.global.shared_heap = host.top();
        host.table[5].routine = reinterpret_cast<kg_routine>(kghxcb);
        host.table[6].name = "fixed allocation";
    }
    // Free elements are chained through their first word, read with memcpy because an element need
    // not be aligned for a pointer. The walk does not suit lists with KGHX_KEEP_FIRST_WORD, where
    // that word belongs to the user.
    size_t free_count(const kghx_free_list *l)
    {
        size_t n = 0;
        for (void *e = l->free_list; e; std::memcpy(&e, e, sizeof e))
            ++n;
        return n;
    }
    // The signalled internal number, 0 when nothing was signalled.
    template <class Body>
    uint32_t raised(Body body)
    {
        // An internal error has its number as first argument. The stack is emptied afterwards so
        // that the next check starts afresh.
        if (kge_protected(ctx, body, [](int) {}) == 0)
            return 0;
        int is_text;
        uint32_t value = 0;
        const char *p;
        kgegep(ctx, 1, 1, &is_text, &value, &p);
        kgeces(ctx);
        return value;
    }
};

} // namespace

TEST_F(FixedLists, SmallElementsComeInPermanentBatches)
{
    kghx_free_list *l = kghxrg(ctx, host.top(), 100, KGH_KIND_FREEABLE, nullptr, "small", 0);
    EXPECT_EQ(l->callback, nullptr);
    void *a = nullptr;
    kghxal(ctx, l, &a, 0);
    ASSERT_NE(a, nullptr);
    // The first request brings a batch of 42 elements and hands out one of them.
    EXPECT_EQ(free_count(l), 41u);
    EXPECT_EQ(kghnsp(ctx, host.top()), 0u); // permanent memory only
    void *b = nullptr;
    kghxal(ctx, l, &b, 0);
    // Neighbours in a batch are handed out from the higher address to the lower, 100 bytes apart.
    EXPECT_EQ(static_cast<char *>(a) - static_cast<char *>(b), 100);
    kghxfr(ctx, l, &a, 0);
    EXPECT_EQ(a, nullptr);
    void *none = nullptr;
    // Freeing through a null variable does nothing: the count stays at 41, which is 40 after the
    // second allocation plus the returned a.
    kghxfr(ctx, l, &none, 0);
    EXPECT_EQ(free_count(l), 41u);
    kghchk(ctx, host.top());
}

TEST_F(FixedLists, LargeElementsTakeOneChunkEachBehindACallback)
{
    kghx_free_list *l = kghxrg(ctx, host.top(), 300, KGH_KIND_FREEABLE, nullptr, "large", 0);
    ASSERT_NE(l->callback, nullptr);
    EXPECT_EQ(lru.transient, 1u); // the callback chunk waits in the ring
    void *e[3] = {};
    // Taken by reference, because kghxal writes the element into the variable and kghxfr clears
    // it.
    for (void *&x : e) {
        kghxal(ctx, l, &x, 0);
        EXPECT_EQ(free_count(l), 0u);
    }
    for (void *&x : e)
        kghxfr(ctx, l, &x, 0);
    EXPECT_EQ(free_count(l), 3u);
    // Freed elements stay on the list and still count as used in the heap; the drop after the
    // flush is measured against this value.
    const uint32_t used = kghnsp(ctx, host.top());
    // A flush of the ring reaches the callback, which gives the free elements back.
    kghfsh(ctx, host.top());
    EXPECT_EQ(free_count(l), 0u);
    EXPECT_LT(kghnsp(ctx, host.top()), used);
    kghchk(ctx, host.top());
    kghxur(ctx, l);
    EXPECT_EQ(l->callback, nullptr);
    kghchk(ctx, host.top());
}

TEST_F(FixedLists, FirstWordSurvivesWithOptionOneAndChecksCatchMisuse)
{
    // Zeroing on allocation clears a reused element except for its first word. The option depends
    // on it: the registration without KGH_ALLOC_ZERO below raises 17157.
    kghx_free_list *l = kghxrg(ctx, host.top(), 40, KGH_KIND_FREEABLE | KGH_ALLOC_ZERO, nullptr, "kept",
                               KGHX_KEEP_FIRST_WORD);
    void *a = nullptr;
    kghxal(ctx, l, &a, 0);
    std::memcpy(a, "firstwd", 8);
    kghxfr(ctx, l, &a, 0);
    kghxal(ctx, l, &a, 0);
    EXPECT_STREQ(static_cast<char *>(a), "firstwd");
    EXPECT_EQ(raised([&] { kghxrg(ctx, host.top(), 40, KGH_KIND_FREEABLE, nullptr, "bad", KGHX_KEEP_FIRST_WORD); }),
              17157u);

    // With checks on, a free element written after its free is found when it is reused.
    ctx->check_flags = 2;
    kghx_free_list *c = kghxrg(ctx, host.top(), 64, KGH_KIND_FREEABLE, nullptr, "checked", 0);
    void *x = nullptr;
    kghxal(ctx, c, &x, 0);
    // y still holds an element when it is passed to kghxal, which the checks refuse; x is left as
    // it was for the proper free.
    void *y = x;
    EXPECT_EQ(raised([&] { kghxal(ctx, c, &y, 0); }), 17157u);
    kghxfr(ctx, c, &x, 0);
    void *next = c->free_list;
    // Byte 20 lies beyond the link in the first word, so the chain stays intact and it is the
    // changed content that raises 17159.
    static_cast<char *>(next)[20] = 1;
    void *z = nullptr;
    EXPECT_EQ(raised([&] { kghxal(ctx, c, &z, 0); }), 17159u);
    ctx->check_flags = 0;
}

TEST_F(FixedLists, RepairPutsAnElementInFlightBack)
{
    int owner;
    kghx_free_list *l = kghxrg(ctx, host.top(), 64, KGH_KIND_FREEABLE, &owner, "repair", 0);
    void *a = nullptr;
    kghxal(ctx, l, &a, 0);
    const size_t before = free_count(l);
    // A free cut short after the variable was cleared.
    l->operation_variable = &a;
    l->operation_element = a;
    void *element = a;
    a = nullptr;
    kghxcu(ctx, nullptr, &owner);
    EXPECT_EQ(free_count(l), before + 1);
    EXPECT_EQ(l->free_list, element);
    EXPECT_EQ(l->operation_variable, nullptr);
}

TEST_F(FixedLists, HeapPoolsHandOutDescriptorsAndCountThem)
{
    alignas(kg_heap) unsigned char storage[KGH_HEAP_SIZE(1)];
    auto *t = reinterpret_cast<kg_heap *>(storage);
    const uint32_t size = 0, kind = KGH_KIND_FREEABLE;
    kghini(ctx, t, 1000, nullptr, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 1, &size, &kind, 0, "template");
    kghx_heap_pool *pool = kghxhrg(ctx, host.top(), t, KGH_HEAP_SIZE(1), "pool");
    kg_heap *a = kghxhal(ctx, pool);
    kg_heap *b = kghxhal(ctx, pool);
    EXPECT_EQ(a->parent, host.top());
    kghalf(ctx, a, 10, 0, nullptr, "in a");
    // A heap that still has an allocation is refused and stays usable, so kghfrh can empty it and
    // the second attempt succeeds.
    EXPECT_EQ(raised([&] { kghxhfr(ctx, pool, a); }), 17303u);
    kghfrh(ctx, a);
    kghxhfr(ctx, pool, a);
    // b is still handed out, so 17302 is raised; once it is back the same call passes.
    EXPECT_EQ(raised([&] { kghxhdr(ctx, pool); }), 17302u);
    kghxhfr(ctx, pool, b);
    EXPECT_EQ(raised([&] { kghxhdr(ctx, pool); }), 0u);
    // The pool goes on working after kghxhdr and hands out the descriptor returned last.
    EXPECT_EQ(kghxhal(ctx, pool), b);
    kghchk(ctx, host.top());
}

TEST_F(FixedLists, ReservationsOnlyBeforeTheTableExists)
{
    kghxrsvfl(ctx, 2);
    EXPECT_EQ(ctx->fixed_capacity, 2u);
    kghxrg(ctx, host.top(), 16, KGH_KIND_FREEABLE, nullptr, "one", 0);
    // The first registration creates the table, with 8 places on top of the 2 reserved. Together
    // with the loop below that makes ten lists, and the eleventh raises 17300.
    EXPECT_EQ(ctx->fixed_capacity, 10u);
    EXPECT_EQ(raised([&] { kghxrsvfl(ctx, 1); }), 17301u);
    for (int i = 1; i < 10; ++i)
        kghxrg(ctx, host.top(), 16, KGH_KIND_FREEABLE, nullptr, "more", 0);
    EXPECT_EQ(raised([&] { kghxrg(ctx, host.top(), 16, KGH_KIND_FREEABLE, nullptr, "full", 0); }), 17300u);
}
