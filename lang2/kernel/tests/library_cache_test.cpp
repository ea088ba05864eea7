// The library cache's start-up, directory, handles and name lookup.
#include "library_cache_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST_F(LibraryCache, StartUpChecksItsArgumentsAndSizesTheDirectory)
{
    struct Case {
        int32_t latches, size_index;
        uint32_t error;
    } cases[] = {{0, 1, 17038}, {68, 1, 17038}, {1, 10, 17038}, {1, -1, 17038}, {67, 0, 0}};
    for (const Case &c : cases) {
        kg_test_host other;
        other.make_top(65536);
        kg_lru_area other_lru{};
        kghlru(&other.ctx, other.top(), &other_lru);
        other.global.shared_heap = other.top();
        other.table[5].routine = reinterpret_cast<kg_routine>(kghxcb);
        kg_context *o = &other.ctx;
        kghxrsvfl(o, 1 + 7 * KGL_MAX_LATCHES);
        int32_t pages = -1;
        uint32_t error = 0;
        if (kge_protected(o, [&] { pages = kglsgi(o, c.latches, c.size_index); }, [](int) {}) != 0) {
            int is_text;
            const char *p;
            kgegep(o, 1, 1, &is_text, &error, &p);
            kgeces(o);
        }
        EXPECT_EQ(error, c.error) << c.latches << " latches, size index " << c.size_index;
        if (!c.error) {
            EXPECT_EQ(pages, 1);
        }
    }
    int32_t pages = 0;
    kghxrsvfl(ctx, 8);
    ASSERT_EQ(raised([&] { pages = kglsgi(ctx, 1, 9); }), 0u);
    EXPECT_EQ(pages, 512);
    EXPECT_EQ(directory()->size, 131071u);
    EXPECT_EQ(directory()->multiplier, 1);
    EXPECT_EQ(host.global.library_cache->flags & 7, 7);
}

TEST_F(LibraryCache, SizesAndNameHashAgreeWithAnIndependentComputation)
{
    // The directory sizes are the largest primes below 256, 512, ... 131072; the hash
    // rotates left by five and adds the namespace.
    const char *script =
        "python3 -c '\n"
        "def prime(n):\n"
        "    return n > 1 and all(n % d for d in range(2, int(n ** 0.5) + 1))\n"
        "print(*[max(p for p in range(2 ** (8 + i)) if prime(p)) for i in range(10)])\n"
        "def h(parts, ns):\n"
        "    v = 0\n"
        "    for c in b\"\".join(parts):\n"
        "        v = (((v << 5) | (v >> 27)) & 0xFFFFFFFF) ^ c\n"
        "    return (v + ns) & 0xFFFFFFFF\n"
        "print(h([b\"EMP\"], 1), h([b\"EMP\", b\"SCOTT\"], 1), h([b\"x\" * 40, b\"O\", b\"L\"], 7),"
        " h([bytes(range(256))], 15))\n"
        "'";
    FILE *p = popen(script, "r");
    ASSERT_NE(p, nullptr);
    char line[512] = {};
    std::string expected;
    while (std::fgets(line, sizeof line, p))
        expected += line;
    ASSERT_EQ(pclose(p), 0);

    std::ostringstream ours;
    for (int i = 0; i < KGL_SIZE_INDEXES; ++i)
        ours << (i ? " " : "") << kglhts[i];
    EXPECT_EQ(kglhts[KGL_SIZE_INDEXES], -1);
    std::string x40(40, 'x');
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    const std::string e = "EMP", s = "SCOTT", o = "O";
    kgl_name emp = name(e), scott = name(e, s), linked = name(x40, o), bytes = name(all);
    linked.link_length = 1;
    linked.link = "L";
    ours << "\n" << kglhths(&emp, 1) << " " << kglhths(&scott, 1) << " " << kglhths(&linked, 7) << " "
         << kglhths(&bytes, 15) << "\n";
    EXPECT_EQ(ours.str(), expected);
}

TEST_F(LibraryCache, LookupTellsNamesApartByOwnerAndNamespaceAndCountsGets)
{
    start();
    kgl_handle *plain = lookup("EMP");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(counter(1, KGL_GETS), 1u);
    EXPECT_EQ(counter(1, KGL_GET_HITS), 0u);
    EXPECT_EQ(lookup("EMP"), plain);
    EXPECT_EQ(counter(1, KGL_GETS), 2u);
    EXPECT_EQ(counter(1, KGL_GET_HITS), 1u);
    kgl_handle *owned = lookup("EMP", 1, 0, "SCOTT");
    kgl_handle *other_space = lookup("EMP", 2);
    EXPECT_NE(owned, plain);
    EXPECT_NE(other_space, plain);
    EXPECT_NE(other_space, owned);
    EXPECT_EQ(directory()->count, 3u);
    EXPECT_EQ(lookup("EMP", 3, 1), nullptr); // find only: nothing made, nothing counted
    EXPECT_EQ(counter(3, KGL_GETS), 0u);
    EXPECT_EQ(directory()->count, 3u);
    EXPECT_TRUE(plain->flags & KGL_HANDLE_SML);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(owned->name + 1), 8), "EMPSCOTT");

    host.fixed_names.insert("DUAL");
    EXPECT_TRUE(lookup("DUAL")->flags & KGL_HANDLE_FIX);
    EXPECT_FALSE(lookup("DUAL", 2)->flags & KGL_HANDLE_FIX); // only namespace 1 asks the host

    // A handle found again by its hash; a wrong hash or a handle gone from the bucket is not.
    const uint32_t hash = plain->name->hash;
    EXPECT_EQ(kgl_find_handle_by_hash(ctx, plain, hash), plain);
    kgl_free_latches(ctx, 0, 0);
    EXPECT_EQ(kgl_find_handle_by_hash(ctx, plain, hash + 1), nullptr);
    EXPECT_FALSE(ctx->kgl_latches[0].held);
}

TEST_F(LibraryCache, ObsoleteHandlesAreNeverFound)
{
    start();
    kgl_handle *old = lookup("PKG");
    old->flags |= KGL_HANDLE_OBS;
    EXPECT_EQ(lookup("PKG", 1, 1), nullptr);
    kgl_handle *fresh = lookup("PKG");
    EXPECT_NE(fresh, old);
    EXPECT_EQ(lookup("PKG"), fresh);
}

TEST_F(LibraryCache, LongCursorNamesContinueInAChainAndAreFoundByTheirWholeText)
{
    start();
    std::string text(600, 'a');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    kgl_handle *h = lookup(text, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->name->name_length, 512u);
    ASSERT_NE(h->name->overflow, nullptr);
    EXPECT_EQ(h->name->overflow->length, 88u);
    EXPECT_EQ(h->name->overflow->next, nullptr);
    EXPECT_EQ(kglnao(ctx, h->name, nullptr, 0), 600u);
    EXPECT_EQ(lookup(text, 0, 1), h);
    std::string near = text;
    near[550] = '!';
    EXPECT_EQ(lookup(near, 0, 1), nullptr);
    EXPECT_EQ(lookup(text.substr(0, 512), 0, 1), nullptr);
    // Other namespaces keep the whole name in the handle.
    kgl_handle *table = lookup(text, 1);
    EXPECT_EQ(table->name->name_length, 600u);
    EXPECT_EQ(table->name->overflow, nullptr);
}

TEST_F(LibraryCache, GrowthKeepsEveryHandleFindableOnItsLatch)
{
    start(3, 1);
    constexpr int kNames = 100000;
    std::vector<kgl_handle *> made(kNames);
    for (int i = 0; i < kNames; ++i)
        made[i] = lookup("N" + std::to_string(i));
    EXPECT_EQ(directory()->count, static_cast<uint32_t>(kNames));
    EXPECT_EQ(directory()->multiplier, 128);
    for (int i = 0; i < kNames; i += 7) {
        kgl_handle *h = lookup("N" + std::to_string(i), 1, 1);
        ASSERT_EQ(h, made[i]) << i;
        EXPECT_EQ(static_cast<uint32_t>(h->latch_index), (h->name->hash % 509) % 3);
    }
    for (int i = 0; i <= ctx->kgl_latch_count; ++i)
        EXPECT_FALSE(ctx->kgl_latches[i].held);
}

TEST_F(LibraryCache, ShutDownFreesUnheldHandlesAndRefusesHeldOnes)
{
    start();
    lookup("A");
    lookup(std::string(700, 'c'), 0); // a chained cursor name
    kgl_handle *held = lookup("B");
    held->lock_mode = 2; // as a lock does: a mode, and the handle's chunk pinned
    kghpir(ctx, host.top(), held, 1);
    EXPECT_EQ(raised([&] { kglshu(ctx); }), 17066u);
    EXPECT_EQ(directory()->count, 1u); // the others were taken back by the flushes
    ASSERT_FALSE(host.dump_levels.empty());
    EXPECT_EQ(host.dump_levels.front(), 9999);

    // kglhdd refuses a held handle and says so (called as a flush calls it, latched).
    host.printed.clear();
    pthread_mutex_lock(static_cast<pthread_mutex_t *>(ctx->kgl_latches[0].latch));
    EXPECT_EQ(raised([&] { kglhdd(ctx, host.top(), held); }), 17070u);
    pthread_mutex_unlock(static_cast<pthread_mutex_t *>(ctx->kgl_latches[0].latch));
    EXPECT_NE(host.printed.find("*** KGL INTERNAL ERROR 17070 ***"), std::string::npos);
    EXPECT_FALSE(ctx->kgl_latches[0].held);

    held->lock_mode = 0;
    kghupr(ctx, host.top(), held, ctx->kgl_latches[0].latch);
    EXPECT_EQ(raised([&] { kglshu(ctx); }), 0u);
    EXPECT_EQ(directory()->count, 0u);
    kghchk(ctx, host.top());
}

TEST_F(LibraryCache, HandleAllocationNeedsItsLatch)
{
    start();
    const std::string x = "X";
    kgl_name n = name(x);
    EXPECT_EQ(raised([&] { kglhdal(ctx, &n, 1, 0, nullptr, 0, 0); }), 17031u);
}

} // namespace

namespace {

TEST_F(LibraryCache, ObjectHeapsHangUnderTheHeapTheirBlockNames)
{
    start();
    host.vector.lc_heap_check_event = 10998; // apart from the heaps' own check event
    struct Case {
        uint8_t block_flags;
        int32_t check_level;
        int16_t heap_routine;
        bool page_aligned;
    } cases[] = {{0, 0, KGH_CB_LC_SUBHEAP, false}, {2, 0, KGH_ROUTINE_NONE, false}, {0, 5, KGH_CB_LC_SUBHEAP, true},
                 {0, 10000, KGH_CB_LC_SUBHEAP, false}};
    for (const Case &c : cases) {
        host.set_event(10998, c.check_level);
        alignas(kg_heap) unsigned char storage[KGH_HEAP_SIZE(1)] = {};
        kgl_data_block block{};
        block.heap = reinterpret_cast<kg_heap *>(storage);
        block.flags = c.block_flags;
        kglhin(ctx, &block, 1024, "kgl test heap");
        EXPECT_EQ(block.heap->parent, host.top());
        EXPECT_EQ(block.heap->heap_routine, c.heap_routine) << int(c.block_flags) << " " << c.check_level;
        EXPECT_EQ((block.heap->flags & KGH_FLAG_PAGE_ALIGNED) != 0, c.page_aligned) << c.check_level;
        EXPECT_EQ(block.heap->bucket_count, 1);
    }
}

} // namespace

namespace {

struct LinkName {
    const char *text;
    bool buffer;
    const char *out;          // expected output, or null
    uint32_t out_length, consumed;
    int32_t error;            // 0, or the message raised
    const char *argument;     // the character error A names
};

TEST_F(LibraryCache, LinkNamesAreCheckedAndCompletedWithTheLocalDomain)
{
    start();
    const LinkName cases[] = {
        {"abc", true, "ABC.DOMAIN", 10, 10, 0, nullptr},
        {"a.b@c", true, "A.B@C", 5, 3, 0, nullptr},
        {"site.domain", true, "SITE.DOMAIN", 0, 11, 0, nullptr},
        {"A.B", false, nullptr, 3, 3, 0, nullptr},
        {"x_1$#.Y@Z", true, "X_1$#.Y@Z", 9, 7, 0, nullptr},
        {".a", true, nullptr, 0, 0, 2013, nullptr},
        {"a..b", true, nullptr, 0, 0, 2013, nullptr},
        {"a.", true, nullptr, 0, 0, 2013, nullptr},
        {"a.b@", true, nullptr, 0, 0, 2013, nullptr},
        {"", true, nullptr, 0, 0, 2013, nullptr},
        {"AB", false, nullptr, 0, 0, 2013, nullptr},
        {"a-b.c", true, nullptr, 0, 0, 2012, "-"},
        {"a.b@c-d", true, nullptr, 0, 0, 2012, "-"},
        {"A.b", false, nullptr, 0, 0, 2012, "b"},
    };
    for (const LinkName &c : cases) {
        char out[64] = {};
        uint32_t out_length = 99, consumed = 99;
        const uint32_t length = static_cast<uint32_t>(std::strlen(c.text));
        const int code = kge_protected(
            ctx, [&] { kglpdn(ctx, c.text, length, c.buffer ? out : nullptr, &out_length, &consumed); }, [](int) {});
        if (!c.error) {
            EXPECT_EQ(code, 0) << c.text;
            if (c.out) {
                EXPECT_EQ(std::string(out, std::strlen(c.out)), c.out) << c.text;
            }
            EXPECT_EQ(out_length, c.out_length) << c.text;
            EXPECT_EQ(consumed, c.consumed) << c.text;
            continue;
        }
        ASSERT_NE(code, 0) << c.text;
        EXPECT_EQ(kgegec(ctx, 1), c.error) << c.text;
        EXPECT_EQ(out_length, 99u) << c.text;
        if (c.argument) {
            int is_text = 0;
            uint32_t value;
            const char *p = nullptr;
            kgegep(ctx, 1, 1, &is_text, &value, &p);
            EXPECT_TRUE(is_text);
            EXPECT_EQ(std::string(p, value), c.argument) << c.text;
        }
        kgeces(ctx);
    }
}

TEST_F(LibraryCache, MessagesQuoteTheObjectsName)
{
    start();
    const std::string n = "EMP", o = "SCOTT";
    kgl_name desc = name(n, o);
    desc.link_length = 4;
    desc.link = "FARS";
    kgl_handle *h = kgl_find_or_create_handle(ctx, &desc, 1, 0, 0, 0, 0);
    kgl_free_latches(ctx, 0, 0);
    char ours[256], expected[256];
    const size_t length = kgl_message_with_name(ctx, h, 4043, ours, sizeof ours);
    const size_t want = kgemem5(ctx, expected, sizeof expected, nullptr, 4043, 1, 5, "SCOTT", 1, 1, ".", 1, 3, "EMP",
                                1, 1, "@", 1, 4, "FARS");
    EXPECT_EQ(std::string(ours, length), std::string(expected, want));
    const size_t bare = kgl_message_with_name(ctx, nullptr, 4043, ours, sizeof ours);
    const size_t empty_want =
        kgemem5(ctx, expected, sizeof expected, nullptr, 4043, 1, 0, "", 1, 0, "", 1, 0, "", 1, 0, "", 1, 0, "");
    EXPECT_EQ(std::string(ours, bare), std::string(expected, empty_want));

    EXPECT_NE(kge_protected(ctx, [&] { kgl_signal_with_name(ctx, h, 4043); }, [](int) {}), 0);
    EXPECT_EQ(kgegec(ctx, 1), 4043);
    int is_text = 0;
    uint32_t value = 0;
    const char *p = nullptr;
    kgegep(ctx, 1, 5, &is_text, &value, &p);
    EXPECT_EQ(std::string(p, value), "FARS");
    kgeces(ctx);
}

} // namespace

namespace {

TEST_F(LibraryCache, InstanceLockIdentifiersNameTheNamespaceAndTellNamesApart)
{
    start();
    kgl_handle *before = lookup("T1", 1);
    EXPECT_EQ(before->name->lock_prefix[0], 0); // the switch is off: no identifiers
    kglilf(ctx);
    EXPECT_EQ(std::string(before->name->lock_prefix, 2), "LB");
    EXPECT_EQ(std::string(before->name->pin_prefix, 2), "NB");
    EXPECT_FALSE(ctx->kgl_latches[ctx->kgl_latch_count].held);
    host.global.kgl_instance_locks = 1;
    kgl_handle *cursor = lookup("T1", 0);
    kgl_handle *other = lookup("T2", 0);
    EXPECT_EQ(std::string(cursor->name->lock_prefix, 2), "LA");
    EXPECT_EQ(cursor->name->lock_words[0], before->name->lock_words[0]); // same text
    EXPECT_NE(cursor->name->lock_words[1], other->name->lock_words[1]);
}

} // namespace

// A failure while the cache's latch is held leaves an operation's code in the latch's
// recovery record; the latch clean-up completes or undoes it. A growth that cannot get its
// pages keeps its multiplier and count, and the next growth reuses the pages it made; a named
// handle whose long name cannot be filled in waits on the anonymous list for a flush; a break
// cut short leaves the handle showing only the locks it still has; a reference entry joins
// its handle's list once; an unkeep leaves no kept flag without kept heaps.
TEST_F(LibraryCache, TheCleanUpCompletesOrUndoesAnOperationCutShort)
{
    start(1, 1);
    kgl_area *a = host.global.library_cache;
    const int32_t parent = ctx->kgl_latch_count;
    for (int i = 0; i < 100; ++i)
        lookup("G" + std::to_string(i));
    const uint32_t count = directory()->count;
    // Growth: each doubles the pages, so one of the first few needs a new extent, and fails.
    uint32_t code = 0;
    for (int tries = 0; tries < 6 && !code; ++tries) {
        host.signal_in_extent = 20001;
        code = raised([&] { kgl_grow_hash_directory(ctx); });
    }
    host.signal_in_extent = 0;
    ASSERT_EQ(code, 20001u);
    const uint32_t multiplier = directory()->multiplier;
    EXPECT_EQ(a->records[parent].slots[0].code, KGL_RECOVER_GROWTH);
    kgllcu(ctx, 1, ctx->kgl_latches[parent].latch);
    kgl_free_latches(ctx, parent, parent);
    EXPECT_EQ(a->records[parent].slots[0].code, 0);
    EXPECT_EQ(directory()->multiplier, multiplier);
    EXPECT_EQ(directory()->count, count);
    kgl_grow_hash_directory(ctx);
    EXPECT_EQ(directory()->multiplier, 2 * multiplier);
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(lookup("G" + std::to_string(i), 1, 1), nullptr) << i;
    EXPECT_EQ(directory()->count, count);

    // A named handle allocated and set up whose name could not be filled in (its continuation
    // chunk failed): it is in no bucket yet.
    kgl_handle *unnamed = lookup("UNNAMED");
    take_and(unnamed, [&] {
        unnamed->chain.previous->next = unnamed->chain.next;
        unnamed->chain.next->previous = unnamed->chain.previous;
        unnamed->chain.next = unnamed->chain.previous = &unnamed->chain;
        --directory()->count;
        kgl_recovery_slot &slot = a->records[unnamed->latch_index].slots[0];
        slot.code = KGL_RECOVER_HANDLE;
        slot.operands[0] = unnamed;
        kgllcu(ctx, 1, ctx->kgl_latches[unnamed->latch_index].latch);
        EXPECT_EQ(slot.code, 0);
    });
    EXPECT_EQ(unnamed->name, nullptr);
    EXPECT_EQ(a->anonymous[unnamed->latch_index].next, &unnamed->chain);
    EXPECT_EQ(lookup("UNNAMED", 1, 1), nullptr);
    EXPECT_EQ(directory()->count, count);
    // Nothing holds it: a flush takes it back.
    kghfsh(ctx, host.top());
    EXPECT_EQ(a->anonymous[0].next, &a->anonymous[0]);

    // A break: the null locks went into transit, the handle's mode was not yet cleared.
    kgl_handle *h = lookup("BROKEN");
    take_and(h, [&] {
        kgl_recovery_slot &slot = a->records[h->latch_index].slots[0];
        slot.code = KGL_RECOVER_BREAK;
        slot.operands[0] = h;
        h->lock_mode = KGL_MODE_SHARE;
        kgllcu(ctx, 1, ctx->kgl_latches[h->latch_index].latch);
        EXPECT_EQ(slot.code, 0);
    });
    EXPECT_EQ(h->lock_mode, 0);

    // A reference entry whose handle was set but that was not yet linked, in the second slot.
    kgl_reference e{};
    take_and(h, [&] {
        kgl_recovery_slot &slot = a->records[h->latch_index].slots[1];
        slot.code = KGL_RECOVER_REFERENCE;
        slot.operands[0] = &e;
        slot.operands[1] = h;
        kgllcu(ctx, 1, ctx->kgl_latches[h->latch_index].latch);
        kgllcu(ctx, 1, ctx->kgl_latches[h->latch_index].latch);
        EXPECT_EQ(slot.code, 0);
    });
    EXPECT_EQ(e.handle, h);
    EXPECT_EQ(h->references.next, &e.link);
    EXPECT_EQ(e.link.next, &h->references);
    take_and(h, [&] {
        e.link.previous->next = e.link.next;
        e.link.next->previous = e.link.previous;
    });

    // An unkeep cut short after the kept heaps were cleared shows no kept flag.
    take_and(h, [&] {
        kgl_recovery_slot &slot = a->records[h->latch_index].slots[0];
        slot.code = KGL_RECOVER_KEEP;
        slot.operands[0] = h;
        h->flags |= KGL_HANDLE_KEP;
        h->kept_heaps = 0;
        kgllcu(ctx, 1, ctx->kgl_latches[h->latch_index].latch);
        EXPECT_EQ(slot.code, 0);
    });
    EXPECT_FALSE(h->flags & KGL_HANDLE_KEP);
}
