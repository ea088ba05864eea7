// kg heaps: building, allocation and free with their size rules, growth, coalescing,
// reset and release, marks, size queries, recovery of recoverable heaps, checks and dumps.
#include "kg_test_host.h"
#include "library_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Indexed by kind >> 12, so a routine number in the low bits of a kind does not change the entry
// picked. A zero entry means nothing is subtracted, so header_of on such a kind would read the
// first bytes of the data itself.
constexpr uint32_t kHeader[] = {0, 0, 24, 48, 32};

// Chunk header word of a data pointer of a kind.
uint32_t header_of(const void *data, uint32_t kind)
{
    // The copy through memcpy reads the word without aliasing the chunk as another type. The word
    // packs several things: the low 24 bits are the chunk's size, the top three bits its state,
    // and single bits between them carry further marks that the tests below pick out.
    uint32_t h;
    std::memcpy(&h, static_cast<const char *>(data) - kHeader[kind >> 12], 4);
    return h;
}
// The size counts the whole chunk with its header, not the usable bytes: a freeable request of 176
// gives 176 + 24 = 200 here, while kghlen reports the data length alone.
uint32_t size_of(const void *data, uint32_t kind) { return header_of(data, kind) & 0xFFFFFF; }

// The internal number of the error that unwound from body, 0 when none did.
template <class Body>
uint32_t internal_number(kg_test_host &host, Body body)
{
    // The handler passed to kge_protected does nothing, so an error only ends body, and its code
    // comes back as the return value. The error stays recorded in the context, which is what lets
    // its first argument be read next.
    int code = kge_protected(&host.ctx, body, [](int) {});
    if (code == 0)
        return 0;
    int is_text;
    uint32_t value = 0;
    const char *p;
    // An error without a first argument yields its own code instead, so a plain error still gives
    // a result other than zero. On that path the error is left recorded.
    if (!kgegep(&host.ctx, 1, 1, &is_text, &value, &p))
        return static_cast<uint32_t>(code);
    // Clearing the recorded error lets one test call this several times: the next kgegep then
    // reads the new error and not one left from an earlier call.
    kgeces(&host.ctx);
    return value;
}

// Free chunks on the heap's lists: {bucket, size} pairs.
std::vector<std::pair<int, uint32_t>> free_lists(kg_heap *h)
{
    // The pairs come out in bucket order and, within a bucket, in list order. Comparing two
    // results therefore notices a chunk that returned to the right list at another position, which
    // the recovery tests rely on.
    std::vector<std::pair<int, uint32_t>> out;
    // The bucket array starts directly behind the heap structure, which is why storage for a heap
    // is sized with KGH_HEAP_SIZE(bucket count).
    auto *b = reinterpret_cast<kg_heap_bucket *>(h + 1);
    // Each bucket's list is a ring whose head lies in the bucket itself. An empty list points back
    // at its head, so the inner loop ends without a null test and adds nothing.
    for (int i = 0; i < h->bucket_count; ++i)
        for (kgh_list *l = b[i].list.forward; l != &b[i].list; l = l->forward) {
            uint32_t header;
            // The links lie 16 bytes into a free chunk, so stepping back 16 from the link reaches
            // the header word that holds the size.
            std::memcpy(&header, reinterpret_cast<char *>(l) - 16, 4);
            out.push_back({i, header & 0xFFFFFF});
        }
    return out;
}

// Keeps a heap structure with four buckets inside the object. The ring heads in the buckets are
// compared by address, so the object must stay where it was built. Its extents are not given back
// when it goes out of scope; a test that wants that calls kghfrh.
struct SubHeap {
    alignas(kg_heap) unsigned char storage[KGH_HEAP_SIZE(4)];
    kg_heap *h() { return reinterpret_cast<kg_heap *>(storage); }
    SubHeap(kg_context *ctx, kg_heap *parent, uint32_t extent_size = 512, const char *name = "sub heap")
    {
        const uint32_t sizes[4] = {0, 64, 256, 1024};
        const uint32_t kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};
        // A null parent is accepted as long as the heap only has to exist, as in the tests of the
        // stored extent size and of the header dump. Tests that allocate from the heap pass a real
        // parent for its extents to come from.
        kghini(ctx, h(), extent_size, parent, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4, sizes, kinds, 0,
               name);
    }
};

} // namespace

TEST(Heap, BuildingStoresTheExtentSizeAndMergesEqualBuckets)
{
    kg_test_host host;
    // The rows agree with raising the given size to at least 512 and then adding 64: 100 becomes
    // 512 + 64 = 576, 513 becomes 577 and 4096 becomes 4160. The pair 512 and 513 sits on the edge
    // of that minimum.
    struct { uint32_t given, stored; } cases[] = {{100, 576}, {512, 576}, {513, 577}, {4096, 4160}};
    for (auto c : cases) {
        SubHeap s(&host.ctx, nullptr, c.given);
        EXPECT_EQ(s.h()->extent_size, c.stored) << c.given;
        EXPECT_EQ(s.h()->flags & KGH_FLAG_INITIALISED, KGH_FLAG_INITIALISED);
    }
    alignas(kg_heap) unsigned char storage[KGH_HEAP_SIZE(16)];
    auto *h = reinterpret_cast<kg_heap *>(storage);
    uint32_t sizes[16], kinds[16];
    for (int i = 0; i < 16; ++i) {
        sizes[i] = 64u * static_cast<uint32_t>(i + 1);
        kinds[i] = KGH_KIND_FREEABLE;
    }
    // Entries 7 and 8 are now both 512, so sixteen bounds hold fifteen different values and the
    // two equal ones must share one bucket.
    sizes[8] = sizes[7];
    kghini(&host.ctx, h, 4096, nullptr, 28, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 16, sizes, kinds, 0,
           "a name longer than fourteen");
    EXPECT_EQ(h->bucket_count, 15);
    // Fourteen characters are kept, the last of them being the space after "longer", followed by
    // the terminator.
    EXPECT_STREQ(h->name, "a name longer ");
    auto *b = reinterpret_cast<kg_heap_bucket *>(h + 1);
    // The stored bound is the given size plus 24, the header of a freeable chunk, so it can be
    // compared with chunk sizes, which include the header.
    EXPECT_EQ(b[0].bound, 64u + 24);
    EXPECT_EQ(b[14].bound, 1024u + 24);
    // Bounds given out of order are sorted; a bad kind or count is an internal error.
    std::swap(sizes[0], sizes[15]);
    // The heap owns no extents yet, so building it again over the same storage loses nothing. The
    // given bounds now start with 1024 and end with 64.
    kghini(&host.ctx, h, 4096, nullptr, 28, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 16, sizes, kinds, 0, "x");
    EXPECT_EQ(h->bucket_count, 15);
    EXPECT_EQ(b[0].bound, 64u + 24);
    kinds[3] = 0x5000;
    EXPECT_EQ(internal_number(host, [&] { kghini(&host.ctx, h, 4096, nullptr, 28, 32767, 32767, 16, sizes, kinds, 0, "x"); }), 17102u);
    // The bad kind from the step before is still in the array, so this also shows that the bucket
    // count is judged before the kinds.
    EXPECT_EQ(internal_number(host, [&] { kghini(&host.ctx, h, 4096, nullptr, 28, 32767, 32767, 0, sizes, kinds, 0, "x"); }), 17100u);
}

TEST(Heap, SpareBytesDecideBetweenTakingAndSplitting)
{
    // A 200-byte free chunk, and requests that leave 0, 32 and 40 bytes over.
    struct { uint32_t request; bool split; } cases[] = {{176, false}, {144, false}, {136, true}};
    for (auto c : cases) {
        kg_test_host host;
        host.make_top();
        kg_heap *h = host.top();
        // Chunks are cut from the top of a free chunk, so this one ends up above a and the later
        // fence below it. With both neighbours in use, freeing a cannot merge it with anything and
        // leaves exactly 200 free bytes.
        kghalf(&host.ctx, h, 8, 0, nullptr, "fence above");
        void *a = kghalf(&host.ctx, h, 176, 0, nullptr, "a");
        void *fence = kghalf(&host.ctx, h, 8, 0, nullptr, "fence");
        (void)fence;
        kghfrf(&host.ctx, h, a, "a");
        void *b = kghalf(&host.ctx, h, c.request, 0, nullptr, "b");
        // A split hands out the upper part of the free chunk, so b then starts above a. Only when
        // the whole chunk is taken do the two addresses agree.
        EXPECT_EQ(b == a, !c.split) << c.request;
        if (c.split) {
            EXPECT_EQ(size_of(b, KGH_KIND_FREEABLE), c.request + 24);
            bool lower_free = false;
            // The free rest of the extent is on the lists as well, so the loop looks for one chunk
            // of 40 bytes and does not expect it to be alone.
            for (auto [bucket, size] : free_lists(h))
                lower_free |= size == 40;
            EXPECT_TRUE(lower_free);
        } else {
            // The spare bytes count as part of the chunk: a request for 144 still reports 200
            // here, not 168.
            EXPECT_EQ(size_of(b, KGH_KIND_FREEABLE), 200u);
        }
        kghchk(&host.ctx, h);
    }
}

TEST(Heap, OneBucketFilesEverythingInIt)
{
    kg_test_host host;
    alignas(kg_heap) unsigned char storage[KGH_HEAP_SIZE(1)];
    auto *h = reinterpret_cast<kg_heap *>(storage);
    const uint32_t size = 500, kind = KGH_KIND_FREEABLE;
    kghini(&host.ctx, h, 1000, nullptr, 28, 32767, 32767, 1, &size, &kind, 0, "one");
    // The given 500 is not kept: a single bucket gets the bound 0, so no chunk is too small for
    // it.
    EXPECT_EQ(reinterpret_cast<kg_heap_bucket *>(h + 1)->bound, 0u);
    void *a = kghalf(&host.ctx, h, 40, 0, nullptr, "a");
    kghalf(&host.ctx, h, 40, 0, nullptr, "b");
    kghfrf(&host.ctx, h, a, "a");
    for (auto [bucket, s] : free_lists(h))
        EXPECT_EQ(bucket, 0);
    // The two are the freed a and the untouched rest of the extent. Chunk b lies between them and
    // keeps them from merging.
    EXPECT_EQ(free_lists(h).size(), 2u);
    kghchk(&host.ctx, h);
}

TEST(Heap, FreeingBetweenFreeNeighboursLeavesOneChunk)
{
    kg_test_host host;
    host.make_top();
    kg_heap *h = host.top();
    void *p[4];
    // Each request for 100 takes 104 bytes of data and a 24-byte header, 128 in all. The addresses
    // fall from p[0] to p[3], and p[3] stays in use so that the rest of the extent below it cannot
    // join the merge.
    for (void *&q : p)
        q = kghalo(&host.ctx, h, 100, 0x7FFFFFFF, nullptr, nullptr, KGH_KIND_FREEABLE, nullptr, "x");
    const size_t before = free_lists(h).size();
    // The two outer chunks go first, so that each stands alone on a list and freeing p[1] has to
    // merge upwards and downwards in one call.
    kghfre(&host.ctx, h, &p[0], KGH_KIND_FREEABLE, "x");
    kghfre(&host.ctx, h, &p[2], KGH_KIND_FREEABLE, "x");
    // kghfre takes the address of the caller's variable and clears it, so the same variable cannot
    // be used by mistake to free the chunk again.
    EXPECT_EQ(p[0], nullptr);
    kghfre(&host.ctx, h, &p[1], KGH_KIND_FREEABLE, "x");
    // p[1] sits between p[2] (below it: chunks are taken from the top of a free chunk) and p[0].
    auto lists = free_lists(h);
    // Freeing p[0] and p[2] adds two entries; freeing p[1] replaces both with one of 3 * 128 = 384
    // bytes. The net change is one entry.
    EXPECT_EQ(lists.size(), before + 1);
    bool merged = false;
    for (auto [bucket, size] : lists)
        merged |= size == 3 * 128u;
    EXPECT_TRUE(merged);
    kghchk(&host.ctx, h);
}

TEST(Heap, AllocationRulesAndTheirErrors)
{
    kg_test_host host;
    host.make_top();
    kg_heap *h = host.top();
    uint32_t got = 0;
    void *result = nullptr;
    // A minimum above the wanted size raises 17176 before anything changes.
    EXPECT_EQ(internal_number(host, [&] { kghalo(&host.ctx, h, 10, 20, &got, &result, KGH_KIND_FREEABLE, nullptr, "x"); }), 17176u);
    // The sizes are judged before the heap grows, so a refused call has not even asked the host
    // for a first extent.
    EXPECT_EQ(h->extents, nullptr);
    EXPECT_EQ(result, nullptr);
    // A size range takes what there is; a kind without header is 17103.
    void *a = kghalo(&host.ctx, h, 100, 0x7FFFFFFF, &got, &result, KGH_KIND_MARKED | KGH_ALLOC_ZERO, nullptr, "m");
    EXPECT_EQ(a, result);
    // The large maximum does not make the call swallow the whole free chunk: the length is the
    // minimum of 100 rounded up to a multiple of 8.
    EXPECT_EQ(got, 104u);
    EXPECT_EQ(header_of(a, KGH_KIND_MARKED) >> 29, 1u);
    // Zeroing covers all 104 bytes reported in got, not just the 100 that were asked for.
    for (uint32_t i = 0; i < got; ++i)
        ASSERT_EQ(static_cast<char *>(a)[i], 0);
    EXPECT_EQ(internal_number(host, [&] { kghalo(&host.ctx, h, 10, 10, nullptr, nullptr, 0x5000, nullptr, "x"); }), 17103u);
    // A result variable that is not empty is 17172.
    EXPECT_EQ(internal_number(host, [&] { kghalo(&host.ctx, h, 10, 10, nullptr, &result, KGH_KIND_FREEABLE, nullptr, "x"); }), 17172u);
    // Recreatable chunks start pinned; lengths come back by kind.
    void *r = kghalo(&host.ctx, h, 50, 50, nullptr, nullptr, KGH_KIND_RECREATABLE | 12, nullptr, "r");
    // The state in the top three bits is 4 for a pinned recreatable chunk, against 1 for the
    // marked chunk above and 0 for a freeable one.
    EXPECT_EQ(header_of(r, KGH_KIND_RECREATABLE) >> 29, 4u);
    EXPECT_EQ(static_cast<unsigned char *>(r)[-2], 8);
    // The length given back is the rounded one, 50 to 56 here and 10 to 16 below, so callers may
    // use more bytes than they asked for.
    EXPECT_EQ(kghlen(&host.ctx, h, r, KGH_KIND_RECREATABLE), 56u);
    void *f = kghalf(&host.ctx, h, 10, 1, nullptr, "f");
    EXPECT_EQ(kghlen(&host.ctx, h, f, KGH_KIND_FREEABLE), 16u);
    kghchk(&host.ctx, h);
}

TEST(Heap, GrowthAsksTheParentForAtLeastTheSmallestExtent)
{
    kg_test_host host;
    host.make_top();
    SubHeap sub(&host.ctx, host.top(), 100);
    // The constructor stored 576 for the given 100. Setting the field to zero afterwards is the
    // only way to get it, since kghini raises small sizes.
    sub.h()->extent_size = 0; // no extent size: the request alone decides
    void *p = kghalo(&host.ctx, sub.h(), 10, 10, nullptr, nullptr, KGH_KIND_FREEABLE, nullptr, "ten");
    ASSERT_NE(p, nullptr);
    EXPECT_GE(sub.h()->new_extent_size, 216u);
    // The first extent is a pinned recreatable chunk of the parent naming the sub-heap.
    void *e = sub.h()->extents;
    EXPECT_EQ(header_of(e, KGH_KIND_RECREATABLE) >> 29, 4u);
    // The first word of an extent names the heap that owns it. From the parent's side, this is how
    // a chunk can be recognised as a sub-heap's memory.
    EXPECT_EQ(*static_cast<kg_heap **>(e), sub.h());
    // A later extent is a freeable chunk whose comment is the parent.
    kghalo(&host.ctx, sub.h(), 400, 400, nullptr, nullptr, KGH_KIND_FREEABLE, nullptr, "more");
    // A new extent goes to the front of the list, so extents now points at the later one and the
    // first one has moved behind it.
    void *later = sub.h()->extents;
    ASSERT_NE(later, e);
    EXPECT_EQ(header_of(later, KGH_KIND_FREEABLE) >> 29, 0u);
    const void *comment;
    // The comment pointer is the last 8 bytes of the 24-byte freeable header, directly before the
    // data.
    std::memcpy(&comment, static_cast<char *>(later) - 8, sizeof comment);
    EXPECT_EQ(comment, host.top());
    kghchk(&host.ctx, host.top());
    kghchk(&host.ctx, sub.h());
    // Host extents take the extent size, or the request when it is larger.
    host.make_top(100);
    kghalf(&host.ctx, host.top(), 10, 0, nullptr, "x");
    // For a request of 10 the stored extent size decides: 576 less 24 bytes, so 552 are asked of
    // the host.
    EXPECT_EQ(host.last_extent_request, 576u - 24);
    kghalf(&host.ctx, host.top(), 2000, 0, nullptr, "x");
    // Here the request decides: 2000 bytes of data, the 24-byte chunk header and 16 more, the size
    // of the two words at the start of an extent.
    EXPECT_EQ(host.last_extent_request, 2000u + 24 + 16);
}

TEST(Heap, PermanentMemoryBumpsAndMarksReleaseIt)
{
    kg_test_host host;
    host.make_top();
    kg_heap *h = host.top();
    char *a = static_cast<char *>(kghalp(&host.ctx, h, 10, 0, nullptr, "a"));
    char *b = static_cast<char *>(kghalp(&host.ctx, h, 10, 1, nullptr, "b"));
    // Permanent memory has no header for each piece: pieces follow one another upwards, and 10
    // bytes rounded to 16 is the whole distance between a and b.
    EXPECT_EQ(b, a + 16);
    kg_heap_mark *m = kghmrk(&host.ctx, h, nullptr);
    // This reading is taken after kghmrk, so it already counts the mark, which lives in permanent
    // memory itself.
    const uint32_t used = kghasp(&host.ctx, h);
    char *c = static_cast<char *>(kghalp(&host.ctx, h, 3000, 0, nullptr, "c"));
    for (int i = 0; i < 10; ++i)
        kghalp(&host.ctx, h, 1000, 0, nullptr, "more");
    void *assoc = kghalo(&host.ctx, h, 40, 40, nullptr, nullptr, KGH_KIND_MARKED, nullptr, "assoc");
    // Ties the marked chunk to m, so that releasing the mark frees it too. Without this the used
    // space after the release would still count the chunk and miss the expected figure.
    kghmkf(&host.ctx, h, m, assoc);
    kghchk(&host.ctx, h);
    // The permanent requests since the reading add up to 3000 + 10 * 1000 = 13000. The chunk for
    // assoc and the headers come on top, so the comparison can be strict.
    EXPECT_GT(kghasp(&host.ctx, h), used + 13000);
    kghrsp(&host.ctx, h, m);
    EXPECT_EQ(h->marks, nullptr);
    // Everything taken since the mark is gone, and the mark with it, hence its size is taken off
    // the earlier reading.
    EXPECT_EQ(kghasp(&host.ctx, h), used - sizeof(kg_heap_mark));
    char *again = static_cast<char *>(kghalp(&host.ctx, h, 8, 0, nullptr, "again"));
    // The bump position has gone back to where the mark itself began, so the next permanent piece
    // reuses that address. A pointer to a released mark therefore points into someone else's data.
    EXPECT_EQ(again, reinterpret_cast<char *>(m));
    (void)c;
    kghchk(&host.ctx, h);
    // A mark that is not the heap's is 17177.
    kg_heap_mark stray{};
    EXPECT_EQ(internal_number(host, [&] { kghrsp(&host.ctx, h, &stray); }), 17177u);
}

TEST(Heap, SizeQueriesAndWholeHeapRelease)
{
    kg_test_host host;
    host.make_top();
    SubHeap sub(&host.ctx, host.top());
    kg_heap *h = sub.h();
    void *p = kghalf(&host.ctx, h, 100, 0, nullptr, "p");
    kghalp(&host.ctx, h, 40, 0, nullptr, "perm");
    kghalf(&host.ctx, h, 2000, 0, nullptr, "big");
    // kghnsp leaves out permanent memory: 100 rounded to 104 plus 24 is 128, and 2000 plus 24 is
    // 2024.
    EXPECT_EQ(kghnsp(&host.ctx, h), 128u + 2024u);
    // kghasp adds the permanent chunk, 40 bytes of data and 32 of overhead.
    EXPECT_EQ(kghasp(&host.ctx, h), 128u + 2024u + 32u + 40u);
    const uint32_t total = kghghs(&host.ctx, h, 1);
    EXPECT_GT(total, 2600u);
    // One chunk is freed first, so the reset meets an extent that holds free, used and permanent
    // chunks together.
    kghfrf(&host.ctx, h, p, "p");
    // A reset keeps every extent as one free chunk of its size minus the extent header.
    kghrst(&host.ctx, h, 0);
    EXPECT_EQ(kghghs(&host.ctx, h, 0), total);
    int extents = 0;
    // The second word of an extent points to the next one, and the last extent holds null there.
    for (auto *e = static_cast<void **>(h->extents); e; e = static_cast<void **>(e[1]))
        ++extents;
    EXPECT_EQ(free_lists(h).size(), static_cast<size_t>(extents));
    // A reset ends the life of every chunk at once, the permanent one included, although none of
    // the remaining ones was freed singly.
    EXPECT_EQ(kghasp(&host.ctx, h), 0u);
    kghchk(&host.ctx, h);
    // Releasing the heap gives every extent back to the parent.
    kghfrh(&host.ctx, h);
    EXPECT_EQ(h->extents, nullptr);
    // This includes the pinned first extent, so releasing a sub-heap needs no unpinning by the
    // caller.
    EXPECT_EQ(kghasp(&host.ctx, host.top()), 0u);
    kghchk(&host.ctx, host.top());
    kghfrh(&host.ctx, host.top());
    EXPECT_TRUE(host.extents.empty());
}

TEST(Heap, AnExtentMadeEntirelyFreeGoesBack)
{
    kg_test_host host;
    host.make_top();
    SubHeap sub(&host.ctx, host.top());
    kg_heap *h = sub.h();
    kghalf(&host.ctx, h, 100, 0, nullptr, "first extent");
    // The stored extent size is 576, so 3000 bytes cannot fit beside the first chunk and a second
    // extent has to be fetched.
    void *big = kghalf(&host.ctx, h, 3000, 0, nullptr, "second extent");
    void *second = h->extents;
    kghfrempty(&host.ctx, h); // flag 1 not set: nothing happens
    EXPECT_EQ(h->extents, second);
    kghfrf(&host.ctx, h, big, "x");
    // Freeing the only chunk of an extent raises this flag and does no more: the extent stays with
    // the heap until kghfrempty looks for it.
    EXPECT_TRUE(h->flags & KGH_FLAG_EXTENT_FREE);
    kghfrempty(&host.ctx, h);
    // The first extent still holds a chunk in use and so stays behind as the head of the list.
    EXPECT_NE(h->extents, second);
    EXPECT_FALSE(h->flags & KGH_FLAG_EXTENT_FREE);
    kghchk(&host.ctx, h);
    kghchk(&host.ctx, host.top());
}

TEST(Heap, GrowingInPlaceOrMoving)
{
    kg_test_host host;
    host.make_top();
    kg_heap *h = host.top();
    char *a = static_cast<char *>(kghalf(&host.ctx, h, 40, 0, nullptr, "a"));
    std::memcpy(a, "grow me", 8);
    // Room: the free space below a is merged.
    char *b = static_cast<char *>(kghgrw(&host.ctx, h, a, KGH_KIND_FREEABLE, 400, nullptr, "a"));
    EXPECT_STREQ(b, "grow me");
    EXPECT_GE(kghlen(&host.ctx, h, b, KGH_KIND_FREEABLE), 400u);
    kghchk(&host.ctx, h);
    // Hemmed in on both sides: it moves.
    void *below = kghalf(&host.ctx, h, 8, 0, nullptr, "below");
    char *c = static_cast<char *>(kghalf(&host.ctx, h, 40, 0, nullptr, "c"));
    void *above = kghalf(&host.ctx, h, 8, 0, nullptr, "above");
    std::memcpy(c, "moved", 6);
    char *d = static_cast<char *>(kghgrw(&host.ctx, h, c, KGH_KIND_FREEABLE, 3000, nullptr, "c"));
    EXPECT_STREQ(d, "moved");
    (void)below;
    (void)above;
    kghchk(&host.ctx, h);
    // Permanent pieces have no header of their own from which a length could be read, and kghgrw
    // refuses the kind with 17185.
    EXPECT_EQ(internal_number(host, [&] { kghgrw(&host.ctx, h, d, KGH_KIND_PERMANENT, 10, nullptr, "c"); }), 17185u);
}

TEST(Heap, FreeingAnEnd)
{
    kg_test_host host;
    host.make_top();
    kg_heap *h = host.top();
    char *a = static_cast<char *>(kghalf(&host.ctx, h, 400, 0, nullptr, "a"));
    // The address just past the data is a valid end: there is nothing to give back, the chunk
    // keeps its 424 bytes, and the variable is cleared all the same.
    void *end = a + kghlen(&host.ctx, h, a, KGH_KIND_FREEABLE);
    kghfen(&host.ctx, h, a, KGH_KIND_FREEABLE, &end, "a");
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(size_of(a, KGH_KIND_FREEABLE), 424u);
    // The cut is rounded up so that bytes in use are kept: 100 becomes 104, and with the 24-byte
    // header the chunk shrinks from 424 to 128.
    end = a + 100;
    kghfen(&host.ctx, h, a, KGH_KIND_FREEABLE, &end, "a");
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(size_of(a, KGH_KIND_FREEABLE), 128u);
    char *p = static_cast<char *>(kghalp(&host.ctx, h, 64, 0, nullptr, "p"));
    end = p + 64;
    kghfen(&host.ctx, h, p, KGH_KIND_PERMANENT, &end, "p");
    EXPECT_EQ(end, nullptr);
    // For permanent memory a new end pulls the bump position back, so the next piece starts at p +
    // 16, inside what used to be p. This works here because p is the last piece taken.
    end = p + 16;
    kghfen(&host.ctx, h, p, KGH_KIND_PERMANENT, &end, "p");
    EXPECT_EQ(kghalp(&host.ctx, h, 8, 0, nullptr, "q"), p + 16);
    // An end before the start of the data cannot belong to the chunk, which gives 17154.
    end = a - 8;
    EXPECT_EQ(internal_number(host, [&] { kghfen(&host.ctx, h, a, KGH_KIND_FREEABLE, &end, "a"); }), 17154u);
    kghchk(&host.ctx, h);
}

TEST(Heap, OutOfMemoryRaisesTheHostsNumberWithTheComment)
{
    kg_test_host host;
    host.make_top();
    host.refuse_extents = 100;
    kg_context *ctx = &host.ctx;
    int code = kge_protected(ctx, [&] { kghalf(ctx, host.top(), 100, 0, nullptr, "my buffer"); }, [](int) {});
    EXPECT_EQ(code, 4030);
    int is_text;
    uint32_t value;
    const char *p;
    ASSERT_TRUE(kgegep(ctx, 1, 1, &is_text, &value, &p));
    // The size reported is that of the chunk, not of the request: 100 rounded to 104 plus the
    // 24-byte header.
    EXPECT_EQ(value, 128u);
    // The comment the context holds as current gives way to the heap's name.
    ASSERT_TRUE(kgegep(ctx, 1, 2, &is_text, &value, &p));
    // For a text argument kgegep puts the length into value and the start into p, so the string is
    // built from both and needs no terminator.
    EXPECT_EQ(std::string(p, value), "top-most PGA");
    ASSERT_TRUE(kgegep(ctx, 1, 3, &is_text, &value, &p));
    EXPECT_EQ(std::string(p, value), "my buffer");
}

TEST(Heap, CheckFindsAdjacentFreeChunks)
{
    kg_test_host host;
    host.make_top();
    kg_heap *h = host.top();
    kghalf(&host.ctx, h, 100, 0, nullptr, "a");
    // b was cut from the free space directly below a, so what borders it from below is the free
    // rest of the extent.
    char *b = static_cast<char *>(kghalf(&host.ctx, h, 100, 0, nullptr, "b"));
    // Mark b free by hand: it now lies beside the free rest of the extent below it.
    uint32_t header;
    std::memcpy(&header, b - 24, 4);
    // The mask clears just the three state bits, and the new value sets the state to 6. Size and
    // the other bits stay valid, so the check can fail only over the two free neighbours and not
    // over a damaged header.
    header = (header & 0x1FFFFFFF) | 0xC0000000;
    std::memcpy(b - 24, &header, 4);
    EXPECT_EQ(internal_number(host, [&] { kghchk(&host.ctx, h); }), 17162u);
    EXPECT_NE(host.printed.find("********** Internal heap ERROR 17162 addr=0x"), std::string::npos);
    EXPECT_NE(host.printed.find("HEAP DUMP heap name=\"top-most PGA\""), std::string::npos);
}

// The whole output is compared, so every space and digit of the header format counts. The extent
// size shows as 0x240, which is 576, the stored form of the default 512, and 32767 stands for a
// routine that is not set.
TEST(Heap, DumpOfAHeapWithoutExtentsIsItsHeader)
{
    kg_test_host host;
    SubHeap sub(&host.ctx, nullptr);
    kghdmp(&host.ctx, sub.h(), 0);
    char want[512];
    std::snprintf(want, sizeof want,
                  "\n******************************************************\n"
                  "HEAP DUMP heap name=\"sub heap\"  desc=0x%lx\n"
                  " extent sz=0x240 alt=32767 het=32767 rec=0 flg=2 opc=0\n"
                  " parent=0 owner=0 nex=0 xsz=0x0\n",
                  reinterpret_cast<unsigned long>(sub.h()));
    EXPECT_EQ(host.printed, want);
    // Without extents the dump ends before the flush; the dump of a filled heap in the next test
    // flushes once.
    EXPECT_EQ(host.flushes, 0);
}

TEST(Heap, DumpShowsExtentsListsAndPermanentChunks)
{
    kg_test_host host;
    host.make_top();
    kg_heap *h = host.top();
    char *a = static_cast<char *>(kghalf(&host.ctx, h, 40, 0, nullptr, "alpha"));
    kghalp(&host.ctx, h, 40, 0, nullptr, "perm");
    kghdmp(&host.ctx, h, 0);
    const std::string &out = host.printed;
    char line[128];
    // Comments are padded or cut to 15 characters in a dump, hence the ten spaces after alpha. The
    // address is the chunk's, 24 below the data, and the size is 40 + 24 = 64.
    std::snprintf(line, sizeof line, "  Chunk %8lx sz=%9ld    freeable  \"alpha          \"\n",
                  reinterpret_cast<unsigned long>(a - 24), 64l);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_NE(out.find("EXTENT 0\n"), std::string::npos);
    // The figure is 40 bytes of data and 32 of overhead, as kghasp counts them.
    EXPECT_NE(out.find("perm      \"perm           \"  alo=72\n"), std::string::npos);
    EXPECT_NE(out.find("FREE LISTS:\n Bucket 0 size=24\n"), std::string::npos);
    EXPECT_NE(out.find("Permanent space    ="), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 55), "******************************************************\n");
    EXPECT_EQ(host.flushes, 1);
}

TEST(HeapRecovery, AnInterruptedAllocationIsUndoneOrKept)
{
    for (bool after_result : {false, true}) {
        kg_test_host host;
        host.make_top(4096, KGH_OPTION_RECOVERABLE);
        kg_heap *h = host.top();
        ASSERT_TRUE(h->recoverable);
        kghalo(&host.ctx, h, 100, 100, nullptr, nullptr, KGH_KIND_FREEABLE, nullptr, "first");
        const auto lists = free_lists(h);
        void *taken = &host;
        // Any pointer other than null makes the variable count as in use; the host's address is
        // merely a handy one to recognise afterwards.
        void *result = after_result ? nullptr : taken;
        if (after_result) {
            // Cut short after the variable was set: the notify routine raises.
            h->notify_routine = 44;
            // The unary plus turns the lambda without captures into a plain function pointer,
            // which reinterpret_cast needs. Number 44 refers to entry 11 of the host's table.
            host.table[11].routine = reinterpret_cast<kg_routine>(+[](kg_context *ctx, kg_heap *, void *, int,
                                                                      uint32_t, uint32_t, const char *) {
                kgesec0(ctx, nullptr, 99);
            });
        }
        // Cut short before: the chunk was unlinked and split when the variable turns out
        // to be in use (17172), whose report recovers the heap itself.
        int code = kge_protected(&host.ctx, [&] {
            kghalo(&host.ctx, h, 100, 100, nullptr, &result, KGH_KIND_FREEABLE, nullptr, "second");
        }, [](int) {});
        // An internal error always arrives as code 600 with its number as first argument; the
        // notify routine's own error keeps its code 99.
        EXPECT_EQ(code, after_result ? 99 : 600);
        // In the 99 case the error passed through the heap code with the latch still held.
        // Recovery must run before the latch is given up, or another user could meet a
        // half-changed heap. In the 600 case the report has already done both.
        if (host.ctx.latch_nesting > 0) {
            kghcln(&host.ctx, nullptr, nullptr);
            host.vector.latch_free(&host.ctx, &host.latch);
        }
        // With the routine still set, the next allocation would raise 99 again.
        h->notify_routine = KGH_ROUTINE_NONE;
        EXPECT_EQ(host.ctx.latch_nesting, 0);
        EXPECT_EQ(h->operation, 0);
        if (after_result) {
            // The variable was set before the cut, so the caller may already count on the chunk:
            // recovery keeps the allocation and the lists stay changed.
            EXPECT_NE(result, nullptr);
            EXPECT_NE(free_lists(h), lists);
        } else {
            EXPECT_EQ(result, taken);
            // The unlinked and split chunk is back as it was, at the same place in the same
            // bucket, and the caller's variable was not touched.
            EXPECT_EQ(free_lists(h), lists);
            EXPECT_NE(host.printed.find("Recovery state: ds="), std::string::npos);
        }
        kghchk(&host.ctx, h);
        // The nesting count alone could be wrong while the mutex is still locked, so the mutex is
        // tried directly and then unlocked again.
        EXPECT_EQ(pthread_mutex_trylock(&host.latch), 0);
        pthread_mutex_unlock(&host.latch);
    }
}

TEST(HeapRecovery, AnInterruptedFreeIsUndoneOrKept)
{
    kg_test_host host;
    host.make_top(4096, KGH_OPTION_RECOVERABLE);
    kg_heap *h = host.top();
    void *a = kghalo(&host.ctx, h, 100, 100, nullptr, nullptr, KGH_KIND_FREEABLE, nullptr, "a");
    h->notify_routine = 44;
    host.table[11].routine = reinterpret_cast<kg_routine>(+[](kg_context *ctx, kg_heap *, void *, int allocated,
                                                               uint32_t, uint32_t, const char *) {
        if (!allocated)
            kgesec0(ctx, nullptr, 98);
    });
    // Taken after the allocation and before the free, so equality later means the free left no
    // trace on the lists.
    const auto lists = free_lists(h);
    // The notify routine runs before the variable is cleared: the free is undone.
    int code = kge_protected(&host.ctx, [&] { kghfre(&host.ctx, h, &a, KGH_KIND_FREEABLE, "a"); }, [](int) {});
    EXPECT_EQ(code, 98);
    kghcln(&host.ctx, nullptr, nullptr);
    host.vector.latch_free(&host.ctx, &host.latch);
    // The variable still holding the pointer is what tells that the free did not finish. The chunk
    // is in use again, and the retry below with the same variable succeeds.
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(free_lists(h), lists);
    h->notify_routine = KGH_ROUTINE_NONE;
    kghchk(&host.ctx, h);
    kghfre(&host.ctx, h, &a, KGH_KIND_FREEABLE, "a");
    EXPECT_EQ(a, nullptr);
    kghchk(&host.ctx, h);
}

TEST(HeapRecovery, EmptyStateAndBadOperationCodes)
{
    kg_test_host host;
    host.make_top(4096, KGH_OPTION_RECOVERABLE);
    kghing(&host.ctx);
    host.set_event(10235, 3);
    kghcln(&host.ctx, nullptr, nullptr);
    // By the end of the call the level of event 10235 stands in the context as its check flags.
    // With no heap recorded there was otherwise nothing to recover.
    EXPECT_EQ(host.ctx.check_flags, 3u);
    EXPECT_EQ(host.ctx.latch_nesting, 0);
    host.events.clear();
    // Recovery works on whichever heap is recorded here and on that heap's operation code, so both
    // have to be planted for the bad code to be seen.
    host.global.recovery.heap = host.top();
    host.top()->operation = 12;
    pthread_mutex_lock(&host.latch); // held, as by a host cleaning up after an error
    EXPECT_EQ(internal_number(host, [&] { kghcln(&host.ctx, nullptr, nullptr); }), 17108u);
    EXPECT_NE(host.printed.find("\nBad heap recovery opcode: 12\n"), std::string::npos);
    // The unknown code is cleared despite the error. Otherwise each later recovery would stumble
    // over the same one.
    EXPECT_EQ(host.top()->operation, 0);
}

TEST(HeapRecovery, InternalErrorDumpsMemoryAroundTheAddress)
{
    kg_test_host host;
    SubHeap sub(&host.ctx, nullptr);
    // Address 0x100: the dump runs from 0 to 0x300, all of it unreadable.
    EXPECT_EQ(internal_number(host, [&] { kgh_internal_error(&host.ctx, sub.h(), 17999, reinterpret_cast<void *>(0x100)); }), 17999u);
    std::string stars;
    // Eight groups of eight digits show 32 bytes in a line. From 0 to 0x300 are 768 bytes or 24
    // lines: one is printed and the other 23, being equal, are folded into the repeat line.
    for (int i = 0; i < 8; ++i)
        stars += " ********";
    EXPECT_NE(host.printed.find("***** Dump of memory around addr 0x100: \n000" + stars + "\n Repeat 23 times\n"),
              std::string::npos)
        << host.printed;
}

// Each live chunk is filled with one random byte value, so a chunk handed out twice or overwritten
// by the heap's own words shows up as a wrong byte. The generator starts from a fixed seed, so a
// failure comes back at the same operation when the test is run again.
TEST(HeapTorture, RandomOperationsOverNestedSubHeapsStayConsistent)
{
    kg_test_host host;
    host.make_top();
    host.ctx.check_flags = 3;
    SubHeap s1(&host.ctx, host.top(), 2048, "sub one");
    // The nesting is top, s1, s2: growth of s2 may make s1 grow, which may make the top heap ask
    // the host. One allocation can thus work in three heaps.
    SubHeap s2(&host.ctx, s1.h(), 1024, "sub two");
    kg_heap *heaps[3] = {host.top(), s1.h(), s2.h()};
    struct live {
        int heap;
        char *data;
        uint32_t size;
        uint32_t kind;
        unsigned char tag;
    };
    std::vector<live> chunks;
    std::vector<std::pair<kg_heap_mark *, size_t>> marks; // mark of heap 2, chunks then live
    std::mt19937 rng(12345);
    const int operations = 1000000;
    auto verify = [&](const live &c) {
        // Only the requested size is looked at, since the rounding bytes behind it were never
        // filled. A failed ASSERT leaves just this lambda; the operation loop goes on.
        for (uint32_t i = 0; i < c.size; ++i)
            ASSERT_EQ(static_cast<unsigned char>(c.data[i]), c.tag);
    };
    for (int op = 0; op < operations; ++op) {
        const uint32_t choice = rng() % 100;
        const int hi = static_cast<int>(rng() % 3);
        // With no chunk alive this branch is taken whatever the choice, because the next two draw
        // an index modulo chunks.size(), which must not be zero.
        if (choice < 45 || chunks.empty()) {
            // Usually 8 to 257 bytes; about one request in a hundred may reach 4007, which is more
            // than one ordinary extent of either sub-heap.
            const uint32_t size = 8 + rng() % (rng() % 100 == 0 ? 4000 : 250);
            const uint32_t kind = (rng() & 1) ? KGH_KIND_FREEABLE : KGH_KIND_MARKED;
            char *d = static_cast<char *>(kind == KGH_KIND_FREEABLE && (rng() & 1)
                                              ? kghalf(&host.ctx, heaps[hi], size, 0, nullptr, "torture")
                                              : kghalo(&host.ctx, heaps[hi], size, 0x7FFFFFFF, nullptr, nullptr, kind,
                                                       nullptr, "torture"));
            unsigned char tag = static_cast<unsigned char>(rng());
            std::memset(d, tag, size);
            chunks.push_back({hi, d, size, kind, tag});
        } else if (choice < 85) {
            size_t i = rng() % chunks.size();
            live c = chunks[i];
            verify(c);
            void *v = c.data;
            kghfre(&host.ctx, heaps[c.heap], &v, c.kind, "torture");
            // Filling the gap with the last entry keeps removal cheap. The order of the vector
            // means nothing to the other branches, which pick at random.
            chunks[i] = chunks.back();
            chunks.pop_back();
        } else if (choice < 95) {
            size_t i = rng() % chunks.size();
            live &c = chunks[i];
            verify(c);
            // The new size is never below the old one: between 0 and 299 bytes are added, so
            // growth by nothing is tried too.
            const uint32_t size = c.size + rng() % 300;
            // c refers to the entry in the vector, so a moved chunk updates the record that later
            // checks and frees will use.
            c.data = static_cast<char *>(kghgrw(&host.ctx, heaps[c.heap], c.data, c.kind, size, nullptr, "torture"));
            std::memset(c.data, c.tag, size);
            c.size = size;
        } else if (choice < 98 && marks.size() < 4) {
            // Marks on the innermost heap, whose chunks then all belong to the newest mark.
            kg_heap_mark *m = kghmrk(&host.ctx, s2.h(), nullptr);
            marks.push_back({m, chunks.size()});
            kghalp(&host.ctx, s2.h(), 8 + rng() % 200, 0, nullptr, "perm");
        } else if (!marks.empty()) {
            // Marks are released newest first. With four marks set, a choice meant for another
            // mark also ends up here. The chunks recorded in the vector outlive the release, as
            // later steps still verify and free them.
            kghrsp(&host.ctx, s2.h(), marks.back().first);
            marks.pop_back();
        }
        // A full walk after each of a million operations would take too long, so the heaps are
        // walked once in a thousand, and about one live chunk in sixteen has its bytes checked.
        if (op % 1000 == 999) {
            for (kg_heap *h : heaps)
                kghchk(&host.ctx, h);
            for (const live &c : chunks)
                if (rng() % 16 == 0)
                    verify(c);
        }
    }
    for (kg_heap *h : heaps)
        kghchk(&host.ctx, h);
    // The error stack must be empty: not one of the operations may have left an error recorded.
    EXPECT_EQ(host.ctx.error.count, 0);
    // The innermost heap goes first, because its extents are chunks of s1, whose own extents are
    // chunks of the top heap. Releasing the top first would take the memory from under the others.
    kghfrh(&host.ctx, s2.h());
    kghfrh(&host.ctx, s1.h());
    kghfrh(&host.ctx, host.top());
    EXPECT_TRUE(host.extents.empty());
}

namespace {

// A heap with an lru area whose recreatable chunks use the routine at slot 44 (byte offset
// 44): it frees its chunk when the host allows it.
struct LruHeap {
    kg_test_host host;
    // Handed to the heap by address, so it has to stay in place for as long as the heap is used.
    kg_lru_area lru{};
    // These are static because the routine is a plain function without access to the object. The
    // constructor resets both, so one test's setting does not reach the next.
    static inline bool refuse = false;
    static inline int calls = 0;
    LruHeap()
    {
        host.make_top();
        kghlru(&host.ctx, host.top(), &lru);
        // The return value tells the flush whether the chunk was freed: 1 after freeing it, 0 when
        // refusing. A refused chunk stays in the ring and is asked again on the next pass. The
        // call is counted in both cases.
        host.table[11].routine = reinterpret_cast<kg_routine>(+[](kg_context *ctx, kg_heap *h, void *data) -> uint32_t {
            ++calls;
            if (refuse)
                return 0;
            kghfre(ctx, h, &data, KGH_KIND_RECREATABLE, "recreate");
            return 1;
        });
        refuse = false;
        calls = 0;
    }
    // The chunk comes back pinned, and the flush will not ask for it until kghupr has unpinned it.
    void *chunk(uint32_t size = 64)
    {
        return kghalo(&host.ctx, host.top(), size, size, nullptr, nullptr, KGH_KIND_RECREATABLE | 44, nullptr, "rc");
    }
    // The recurrent mark is the lowest bit of the 32-bit word 8 bytes before the data.
    bool recurrent(void *data) { return static_cast<uint32_t *>(data)[-2] & 1; }
};

} // namespace

TEST(HeapLru, UsedChunksBecomeRecurrentOnlyBesideManyTransientOnes)
{
    // The two values lie on either side of the limit: beside 32 transient chunks a chunk used
    // again stays transient, beside 33 it becomes recurrent.
    for (int transient : {32, 33}) {
        LruHeap l;
        for (int i = 0; i < transient; ++i)
            kghupr(&l.host.ctx, l.host.top(), l.chunk(), nullptr);
        EXPECT_EQ(l.lru.transient, static_cast<uint32_t>(transient));
        void *c = l.chunk();
        // A new chunk is pinned already; this counts as a further use, and that is what makes the
        // chunk a candidate. The chunks from the loop above, which were unpinned without it, all
        // stayed transient.
        kghpir(&l.host.ctx, l.host.top(), c, 2);
        kghupr(&l.host.ctx, l.host.top(), c, nullptr);
        EXPECT_EQ(l.recurrent(c), transient == 33);
        EXPECT_EQ(l.lru.recurrent, transient == 33 ? 1u : 0u);
        kghchk(&l.host.ctx, l.host.top());
    }
}

TEST(HeapLru, ManyRecurrentChunksAreRebalanced)
{
    LruHeap l;
    kg_context *ctx = &l.host.ctx;
    kg_heap *h = l.host.top();
    std::vector<void *> transient;
    // The 33 transient chunks are only there to let the next sixteen become recurrent. They are
    // freed afterwards to leave a ring that is out of balance.
    for (int i = 0; i < 33; ++i) {
        transient.push_back(l.chunk());
        kghupr(ctx, h, transient.back(), nullptr);
    }
    for (int i = 0; i < 16; ++i) {
        void *c = l.chunk();
        kghpir(ctx, h, c, 2);
        kghupr(ctx, h, c, nullptr);
    }
    // c is a copy, so kghfre clears the copy and the vector keeps stale pointers, which are not
    // used again.
    for (void *c : transient)
        kghfre(ctx, h, &c, KGH_KIND_RECREATABLE, "rc");
    ASSERT_EQ(l.lru.recurrent, 16u);
    ASSERT_EQ(l.lru.transient, 0u);
    kghchk(ctx, h);
    // The next unpin moves the oldest recurrent chunks over first: 3 stay recurrent.
    void *c = l.chunk();
    kghupr(ctx, h, c, nullptr);
    EXPECT_EQ(l.lru.recurrent, 3u);
    // Thirteen of the sixteen recurrent chunks moved over, and c joined them: 13 + 1 = 14.
    EXPECT_EQ(l.lru.transient, 14u);
    EXPECT_FALSE(l.recurrent(c));
    // The links of a recreatable chunk lie 32 bytes before its data. The separator divides the
    // ring into its two parts, and the chunk unpinned last stands directly before it.
    EXPECT_EQ(l.lru.separator.back, reinterpret_cast<kgh_list *>(static_cast<char *>(c) - 32));
    kghchk(ctx, h);
    // A full flush frees every unpinned chunk.
    kghfsh(ctx, h);
    EXPECT_EQ(l.lru.recurrent + l.lru.transient, 0u);
    kghchk(ctx, h);
}

TEST(HeapLru, AFlushWhoseRoutinesRefuseStopsAfterSixPasses)
{
    LruHeap l;
    for (int i = 0; i < 4; ++i)
        kghupr(&l.host.ctx, l.host.top(), l.chunk(1000), nullptr);
    // With the host refusing, flushing unpinned chunks is the only way left to find room for the
    // request.
    l.host.refuse_extents = 1000;
    LruHeap::refuse = true;
    int code = kge_protected(&l.host.ctx, [&] { l.chunk(60000); }, [](int) {});
    EXPECT_EQ(code, 4030);
    // Each pass over the ring asks all four chunks; the seventh end of the ring stops it.
    EXPECT_EQ(LruHeap::calls, 4 * 7);
    EXPECT_EQ(l.lru.flush_failures, 1u);
    // With the routines freeing, the same request is met by flushing.
    LruHeap::refuse = false;
    LruHeap::calls = 0;
    l.host.refuse_extents = 0;
    // The 4030 raised above is still recorded and is cleared before the heap is used again.
    kgeces(&l.host.ctx);
    void *big = l.chunk(3000);
    EXPECT_NE(big, nullptr);
    kghchk(&l.host.ctx, l.host.top());
}

TEST(HeapLru, MaximumFlushSizeRefusesLargeRequests)
{
    LruHeap l;
    kghsmf(&l.host.ctx, l.host.top(), 100);
    // The wanted 100 is raised to 2048, the smallest limit the heap takes.
    EXPECT_EQ(l.lru.maximum_flush, 2048u);
    kghupr(&l.host.ctx, l.host.top(), l.chunk(1000), nullptr);
    l.host.refuse_extents = 1000;
    int code = kge_protected(&l.host.ctx, [&] { l.chunk(5000); }, [](int) {});
    EXPECT_EQ(code, 4030);
    // The request for 5000 is above the limit, so the flush is refused before any chunk is asked,
    // although an unpinned one is there.
    EXPECT_EQ(LruHeap::calls, 0);
    EXPECT_EQ(l.lru.refused, 1u);
}

TEST(HeapLru, ReservedExtentsAndTheStoppersInTheSizes)
{
    LruHeap l;
    kg_heap *h = l.host.top();
    kghrsv(&l.host.ctx, h, 1, 30000);
    EXPECT_EQ(l.lru.reserved_threshold, 30000u);
    ASSERT_NE(l.lru.reserved_extents, nullptr);
    kghchk(&l.host.ctx, h);
    // The large chunk starts 40 bytes into the reserved extent, behind the first stopper. The
    // further 24 only turn that into a data address, as size_of takes them off again.
    const uint32_t middle = size_of(static_cast<char *>(l.lru.reserved_extents) + 40 + 24, KGH_KIND_FREEABLE);
    EXPECT_GE(middle, 65328u);
    // The stoppers are used space for kghasp but not for kghnsp.
    EXPECT_EQ(kghasp(&l.host.ctx, h), 80u);
    EXPECT_EQ(kghnsp(&l.host.ctx, h), 0u);
    // A large request comes from the reserved list.
    l.host.refuse_extents = 1000;
    // 40000 is above the threshold of 30000 set with kghrsv, so the reserved list may serve it,
    // and with the host refusing, it must.
    void *big = kghalo(&l.host.ctx, h, 40000, 40000, nullptr, nullptr, KGH_KIND_FREEABLE, nullptr, "big");
    EXPECT_NE(big, nullptr);
    EXPECT_EQ(l.lru.reserved_requests, 1u);
    // This header bit marks chunks of reserved extents and stays set while they are in use. It
    // lies above the 24 size bits, so size_of is not affected, and the dump shows it as the prefix
    // R-.
    EXPECT_TRUE(header_of(big, KGH_KIND_FREEABLE) & 0x08000000);
    kghchk(&l.host.ctx, h);
    kghdmp(&l.host.ctx, h, 0);
    EXPECT_NE(l.host.printed.find("RESERVED FREE LIST:\n"), std::string::npos);
    EXPECT_NE(l.host.printed.find("R-freeable  \"reserved stoppe\"\n"), std::string::npos);
}

TEST(HeapGuardDeathTest, AOneByteOverrunHitsTheGuardPage)
{
    // The statement runs in a child process that is meant to die, so the host is built inside it.
    // The request of 10 is rounded up, so the write goes by the returned length: the byte at
    // length - 1 must still be writable and the one at length must fault. Volatile keeps the
    // compiler from dropping the two stores.
    EXPECT_DEATH({
        kg_test_host host;
        host.make_top();
        host.ctx.check_flags = KGH_CHECK_GUARD_ALL;
        uint32_t length = 0;
        char *p = static_cast<char *>(
            kghalo(&host.ctx, host.top(), 10, 10, &length, nullptr, KGH_KIND_FREEABLE, nullptr, "guarded"));
        static_cast<volatile char *>(p)[length - 1] = 1;
        static_cast<volatile char *>(p)[length] = 1;
    }, "");
}

TEST(HeapGuard, GuardedChunksEndOnAPageAndComeBackWhenFreed)
{
    kg_test_host host;
    host.make_top();
    host.ctx.check_flags = KGH_CHECK_GUARD_ALL;
    kg_heap *h = host.top();
    const uintptr_t page = host.ctx.page_size;
    uint32_t got = 0;
    char *p = static_cast<char *>(kghalo(&host.ctx, h, 100, 100, &got, nullptr, KGH_KIND_FREEABLE, nullptr, "g"));
    EXPECT_EQ(got, 104u);
    // The data is pushed against the end of a page so that the first byte past it lies on the
    // unreadable guard page. For this to work the returned length has to be the exact end of the
    // chunk.
    EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + got) % page, 0u);
    EXPECT_TRUE(h->flags & KGH_FLAG_GUARDED);
    EXPECT_EQ(kg_memory_unreadable(p + got, 1), 1);
    std::memset(p, 7, got);
    void *v = p;
    host.ctx.check_flags = KGH_CHECK_GUARD_ALL | 2; // freed bytes are filled, the old guard page too
    kghfre(&host.ctx, h, &v, KGH_KIND_FREEABLE, "g");
    // Freeing must make the guard page accessible before anything is written there, since with
    // flag 2 the fill runs over it. Afterwards it is ordinary heap memory again.
    EXPECT_EQ(kg_memory_unreadable(p + got, 1), 0);
    host.ctx.check_flags = 0;
    kghchk(&host.ctx, h);
}

TEST(HeapGuard, PageAlignedHeapsAreProtectedWhole)
{
    kg_test_host host;
    host.make_top();
    alignas(kg_heap) unsigned char storage[KGH_HEAP_SIZE(1)];
    auto *sub = reinterpret_cast<kg_heap *>(storage);
    const uint32_t size = 0, kind = KGH_KIND_FREEABLE;
    kghini(&host.ctx, sub, 8000, host.top(), KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 1, &size, &kind,
           KGH_OPTION_PAGE_ALIGNED, "aligned");
    char *p = static_cast<char *>(kghalf(&host.ctx, sub, 100, 0, nullptr, "in aligned"));
    // Allocate until a second extent exists (the first one's size depends on page placement).
    for (int i = 0; i < 8 && !static_cast<void **>(sub->extents)[1]; ++i)
        kghalf(&host.ctx, sub, 9000, 0, nullptr, "second extent");
    ASSERT_NE(static_cast<void **>(sub->extents)[1], nullptr);
    const uintptr_t page = host.ctx.page_size;
    // A later extent starts on a page; the first one's chunks do, behind its owner and next words.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(sub->extents) % page, 0u);
    void *oldest = sub->extents;
    // The newest extent is at the front, so the first one fetched is found by following the next
    // words to the end.
    while (static_cast<void **>(oldest)[1])
        oldest = static_cast<void **>(oldest)[1];
    EXPECT_EQ((reinterpret_cast<uintptr_t>(oldest) + 16) % page, 0u);
    kghchk(&host.ctx, host.top());
    kghchk(&host.ctx, sub);
    // The modes as seen here: 2 leaves the memory readable, 1 takes all access away, and 3 allows
    // writing again.
    kgh_protect_heap(&host.ctx, sub, 2, nullptr);
    EXPECT_EQ(kg_memory_unreadable(p, 8), 0);
    kgh_protect_heap(&host.ctx, sub, 1, nullptr);
    EXPECT_EQ(kg_memory_unreadable(p, 8), 1);
    // The newest extent's own words went too: giving access back reads nothing of it first.
    EXPECT_EQ(kg_memory_unreadable(sub->extents, 8), 1);
    // Full access has to be back before the heap is released, because the release walks the
    // extents through words stored in them.
    kgh_protect_heap(&host.ctx, sub, 3, nullptr);
    p[0] = 1;
    kghfrh(&host.ctx, sub);
    kghchk(&host.ctx, host.top());
    // A private object heap left inaccessible is made accessible again as its block releases it.
    kghini(&host.ctx, sub, 8000, host.top(), KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 1, &size, &kind,
           KGH_OPTION_PAGE_ALIGNED, "aligned");
    kghalf(&host.ctx, sub, 100, 0, nullptr, "in aligned");
    for (int i = 0; i < 8 && !static_cast<void **>(sub->extents)[1]; ++i)
        kghalf(&host.ctx, sub, 9000, 0, nullptr, "second extent");
    kgh_protect_heap(&host.ctx, sub, 1, nullptr);
    // Only the heap is set in the zeroed block. The release gets this heap while its extents are
    // still inaccessible.
    kgl_data_block block{};
    block.heap = sub;
    kgl_release_private_heap(&host.ctx, &block, 1, 0);
    kghchk(&host.ctx, host.top());
    uint32_t sizes[1] = {0}, kinds[1] = {KGH_KIND_FREEABLE};
    alignas(kg_heap) unsigned char plain_storage[KGH_HEAP_SIZE(1)];
    auto *plain = reinterpret_cast<kg_heap *>(plain_storage);
    kghini(&host.ctx, plain, 1000, host.top(), KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 1, sizes, kinds, 0, "plain");
    // A heap built without the page-aligned option shares its pages with the parent's other
    // chunks, so protecting it is refused with 17168.
    EXPECT_EQ(internal_number(host, [&] { kgh_protect_heap(&host.ctx, plain, 1, nullptr); }), 17168u);
}

TEST(HeapScan, EveryChunkIsHandedOutClassified)
{
    kg_test_host host;
    host.make_top();
    SubHeap sub(&host.ctx, host.top());
    kghalf(&host.ctx, sub.h(), 100, 0, nullptr, "in sub");
    kghalp(&host.ctx, host.top(), 40, 0, nullptr, "p");
    kghalo(&host.ctx, host.top(), 40, 40, nullptr, nullptr, KGH_KIND_MARKED, nullptr, "m");
    kghalf(&host.ctx, host.top(), 40, 0, nullptr, "named chunk");
    std::string seen;
    // The scan takes a plain function, so the string is passed through the argument pointer. A
    // chunk that holds a sub-heap's extent comes with that heap as last parameter and is shown
    // with a star.
    auto routine = [](kg_context *, kg_heap *, void *argument, void *, uint32_t, const char *type,
                      const char *description, uint16_t, kg_heap *sub_heap) {
        auto &out = *static_cast<std::string *>(argument);
        out += std::string(type) + ":" + description + (sub_heap ? "*" : "") + " ";
    };
    kghscn(&host.ctx, host.top(), routine, &seen);
    // The sub-heap's first extent is a recreatable chunk of the top heap and is described by the
    // sub-heap's name, not by a comment of its own.
    EXPECT_NE(seen.find("recr:sub heap* "), std::string::npos) << seen;
    EXPECT_NE(seen.find("perm:permanent memory "), std::string::npos);
    EXPECT_NE(seen.find("mark:mark "), std::string::npos);
    EXPECT_NE(seen.find("freeable:named chunk "), std::string::npos);
    EXPECT_NE(seen.find("free:free memory "), std::string::npos);
    seen.clear();
    kghrsc(&host.ctx, host.top(), routine, &seen);
    // Without a reserved list the routine is still called, exactly once, with this placeholder.
    EXPECT_EQ(seen, "Empty:No Reserved ");
}

TEST(HeapScan, EmptyExtentsOfSubHeapsGoBackBeforeTheHeapsOwn)
{
    kg_test_host host;
    host.make_top();
    SubHeap outer(&host.ctx, host.top(), 512, "outer");
    SubHeap inner(&host.ctx, outer.h(), 512, "inner");
    kghalf(&host.ctx, inner.h(), 50, 0, nullptr, "a");
    void *big = kghalf(&host.ctx, inner.h(), 3000, 0, nullptr, "b");
    void *inner_second = inner.h()->extents;
    kghfrf(&host.ctx, inner.h(), big, "b");
    std::vector<std::string> order;
    // This callback has neither captures nor an argument pointer, so it reaches the local vector
    // through a static variable.
    static std::vector<std::string> *log;
    log = &order;
    kghrcappl(&host.ctx, host.top(), [](kg_context *, kg_heap *h) { log->push_back(h->name); }, 1);
    // The innermost heap is visited first: an extent that inner gives back becomes free space in
    // outer and may empty an extent there, which outer can then return in the same walk.
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer", "top-most PGA"}));
    kghrcfrmt(&host.ctx, host.top(), 1);
    EXPECT_NE(inner.h()->extents, inner_second);
    kghchk(&host.ctx, host.top());
}

TEST(HeapCheck, PreOperationChecksCoverTheTopHeaps)
{
    kg_test_host host;
    host.make_top();
    SubHeap sub(&host.ctx, host.top());
    // Makes the sub-heap take an extent, so the top heap has an extent too and with it a free
    // chunk to damage.
    void *a = kghalf(&host.ctx, sub.h(), 100, 0, nullptr, "a");
    (void)a;
    // Break the top heap, then work on the sub-heap with top-heap checks asked.
    uint32_t *free_list_size = nullptr;
    for (auto [bucket, size] : free_lists(host.top()))
        (void)bucket, (void)size;
    auto *b = reinterpret_cast<kg_heap_bucket *>(host.top() + 1);
    // The first list that is not empty supplies the chunk, whose header word lies 16 bytes before
    // its links. The flipped bit is the lowest one above the size, so the size stays right, and
    // flipping it again restores the word exactly.
    for (int i = 0; i < host.top()->bucket_count && !free_list_size; ++i)
        if (b[i].list.forward != &b[i].list)
            free_list_size = reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(b[i].list.forward) - 16);
    ASSERT_NE(free_list_size, nullptr);
    *free_list_size ^= 0x01000000; // bad magic
    host.ctx.check_flags = KGH_CHECK_FULL | 0x10;
    // The allocation touches only the sub-heap, so an error here can come only from the check of
    // its parent. Which number is raised is left open.
    EXPECT_NE(internal_number(host, [&] { kghalo(&host.ctx, sub.h(), 10, 10, nullptr, nullptr, KGH_KIND_FREEABLE, nullptr, "x"); }), 0u);
    *free_list_size ^= 0x01000000;
    host.ctx.check_flags = 0;
}

TEST(HeapRecovery, EveryLoggedStepOfAnOperationCanBeCutShort)
{
    // Each operation is cut short after its k-th logged word, for every k it reaches; after
    // kghcln the heap checks clean and goes on working.
    static int cut_at;
    static int steps;
    enum { kAllocate, kFree, kCount };
    for (int operation = 0; operation < kCount; ++operation) {
        // No upper limit is written down: the loop ends when the operation runs through, which
        // happens at the first cut_at above the number of words it logs.
        for (cut_at = 1;; ++cut_at) {
            kg_test_host host;
            host.make_top(4096, KGH_OPTION_RECOVERABLE);
            kg_heap *h = host.top();
            // The three chunks lie side by side, and freeing the middle one leaves a hole of 224
            // bytes. Freeing keep[0] later therefore has to merge with it, which makes for more
            // logged steps than a lone free.
            void *keep[3];
            for (void *&k : keep)
                k = kghalo(&host.ctx, h, 200, 200, nullptr, nullptr, KGH_KIND_FREEABLE, nullptr, "keep");
            void *a = nullptr;
            kghfre(&host.ctx, h, &keep[1], KGH_KIND_FREEABLE, "hole");
            steps = 0;
            // Installed after the setup, so only the words logged by the operation under test are
            // counted.
            host.global.step_hook = [](kg_context *ctx, int32_t) {
                if (++steps == cut_at)
                    kgesec0(ctx, nullptr, 55);
            };
            int code = kge_protected(&host.ctx, [&] {
                if (operation == kAllocate)
                    kghalo(&host.ctx, h, 100, 100, nullptr, &a, KGH_KIND_FREEABLE, nullptr, "cut");
                else
                    kghfre(&host.ctx, h, &keep[0], KGH_KIND_FREEABLE, "cut");
            }, [](int) {});
            // Removed before recovery, which must run without being cut short itself.
            host.global.step_hook = nullptr;
            if (code == 0)
                break; // the operation logged fewer words than cut_at
            ASSERT_EQ(code, 55);
            // The error left the latch held once, and kghcln is called in that state, as a host
            // would do it.
            ASSERT_EQ(host.ctx.latch_nesting, 1);
            kghcln(&host.ctx, nullptr, nullptr);
            host.vector.latch_free(&host.ctx, &host.latch);
            SCOPED_TRACE(testing::Message() << "operation " << operation << " cut at " << cut_at);
            EXPECT_EQ(internal_number(host, [&] { kghchk(&host.ctx, h); }), 0u) << host.printed;
            // Holds after every cut: an allocation stopped at a logged step is undone and its
            // result variable stays empty.
            EXPECT_EQ(a, nullptr);
            // The heap still serves and frees.
            void *b = kghalo(&host.ctx, h, 300, 300, nullptr, nullptr, KGH_KIND_FREEABLE, nullptr, "after");
            kghfre(&host.ctx, h, &b, KGH_KIND_FREEABLE, "after");
            kghchk(&host.ctx, h);
        }
        // The loop ends one past the number of logged words, so this asks for at least three. It
        // guards against a hook that is never called, with which the test would pass without
        // cutting anything.
        EXPECT_GT(cut_at, 3) << operation;
    }
}

TEST(HeapRecovery, UndoLogOverflowIsRefused)
{
    kg_test_host host;
    host.make_top(4096, KGH_OPTION_RECOVERABLE);
    kg_heap *h = host.top();
    kghalo(&host.ctx, h, 100, 100, nullptr, nullptr, KGH_KIND_FREEABLE, nullptr, "x");
    pthread_mutex_lock(&host.latch);
    // Latch and nesting count are set together, so the heap code takes the latch as already held
    // by this context.
    host.ctx.latch_nesting = 1;
    host.global.recovery.heap = h;
    // A full header log of an operation in progress (its words are a stand-in's).
    static uint32_t word = 7;
    // Each entry names the same word with the value 7 it already holds, so undoing the log writes
    // back what is there and harms nothing.
    for (int i = 0; i < KGH_HEADER_LOG; ++i)
        host.global.recovery.header_log[i] = {&word, 7, 4};
    host.global.recovery.header_count = KGH_HEADER_LOG;
    h->operation = 2;
    // One more header word would go past the log's end.
    EXPECT_EQ(internal_number(host, [&] {
        kghalo(&host.ctx, h, 100, 100, nullptr, nullptr, KGH_KIND_FREEABLE, nullptr, "y");
    }), 17115u);
    // The report of the error has emptied the log and given up the latch, so the heap is not left
    // stuck in recovery.
    EXPECT_EQ(host.global.recovery.header_count, 0);
    EXPECT_EQ(host.ctx.latch_nesting, 0);
}

TEST(Heap, UnusedExtentsAndTailsGoBackToTheParent)
{
    kg_test_host host;
    host.make_top();
    SubHeap sub(&host.ctx, host.top(), 512, "giver");
    kg_heap *h = sub.h();
    kghalf(&host.ctx, h, 100, 0, nullptr, "stays");
    void *big = kghalf(&host.ctx, h, 3000, 0, nullptr, "goes");
    // A third extent whose lower part stays used and whose free tail is large.
    void *third_low = kghalf(&host.ctx, h, 6000, 0, nullptr, "low");
    void *extent3 = h->extents;
    const uint32_t before = kghghs(&host.ctx, h, 0);
    kghfrf(&host.ctx, h, big, "goes");
    kghfru(&host.ctx, h);
    int extents = 0;
    for (auto *e = static_cast<void **>(h->extents); e; e = static_cast<void **>(e[1]))
        ++extents;
    EXPECT_EQ(extents, 2);
    // The returned extent was in the middle of the list, so the head is unchanged and the link
    // around the gap had to be repaired.
    EXPECT_EQ(h->extents, extent3);
    EXPECT_LT(kghghs(&host.ctx, h, 0), before);
    kghchk(&host.ctx, h);
    kghchk(&host.ctx, host.top());
    // The used chunk of the third extent keeps its bytes.
    std::memset(third_low, 3, 6000);
    kghfrf(&host.ctx, h, third_low, "low");
    kghfru(&host.ctx, h);
    kghchk(&host.ctx, h);
    kghchk(&host.ctx, host.top());
}

TEST(HeapLru, ARebalanceCutShortIsDoneAgainByRecovery)
{
    kg_test_host host;
    host.make_top(4096, KGH_OPTION_RECOVERABLE);
    kg_heap *h = host.top();
    kg_context *ctx = &host.ctx;
    kg_lru_area lru{};
    kghlru(ctx, h, &lru);
    auto chunk = [&] { return kghalo(ctx, h, 64, 64, nullptr, nullptr, KGH_KIND_RECREATABLE | 44, nullptr, "rc"); };
    std::vector<void *> transient;
    for (int i = 0; i < 33; ++i) {
        transient.push_back(chunk());
        kghupr(ctx, h, transient.back(), nullptr);
    }
    for (int i = 0; i < 16; ++i) {
        void *c = chunk();
        kghpir(ctx, h, c, 2);
        kghupr(ctx, h, c, nullptr);
    }
    for (void *c : transient)
        kghfre(ctx, h, &c, KGH_KIND_RECREATABLE, "rc");
    ASSERT_EQ(lru.recurrent, 16u);
    // Still pinned, so it is on neither side of the ring when the unpin below starts.
    void *next = chunk();
    static kg_heap *heap;
    heap = h;
    host.global.step_hook = [](kg_context *c, int32_t) {
        // The hook raises only while the operation code is 9, so earlier steps of the unpin pass
        // and the cut falls into the rebalance.
        if (heap->operation == 9)
            kgesec0(c, nullptr, 56);
    };
    EXPECT_EQ(kge_protected(ctx, [&] { kghupr(ctx, h, next, nullptr); }, [](int) {}), 56);
    host.global.step_hook = nullptr;
    kghcln(ctx, nullptr, nullptr);
    host.vector.latch_free(ctx, &host.latch);
    EXPECT_EQ(lru.recurrent, 3u);
    // Thirteen chunks moved over as in an uncut rebalance, 16 - 3 = 13. The unpin itself did not
    // take place, so the count is one lower than the 14 of the test without a cut.
    EXPECT_EQ(lru.transient, 13u);
    kghchk(ctx, h);
}
