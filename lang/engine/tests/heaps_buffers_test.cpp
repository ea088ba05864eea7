// Pools, mark heaps, bam buffers and paged parts: sizes, growth steps and releases.
#include "quarro_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Heaps : ::testing::Test {
    TestSession t{false};
    runtime_session *s = t.s;
};

TEST_F(Heaps, PoolCallsFollowTheirLengthRules)
{
    size_t before = t.host.allocations;
    EXPECT_EQ(pmpalc(s, 0, 0), nullptr);
    EXPECT_EQ(t.host.allocations, before);
    EXPECT_EQ(pmpfre(s, nullptr, 10, 0), 0);
    void *p = pmprlc(s, nullptr, 0, 40, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pmprlc(s, p, 40, 0, 0), nullptr);
}

TEST_F(Heaps, PoolFailureSendsMessage996AndAborts)
{
    t.host.fail_after = t.host.allocations;
    EXPECT_EQ(qro_guarded(s, -1, [&] { return pmpalc(s, 16, 0) ? 1 : 0; }), -1);
    ASSERT_FALSE(t.host.messages.empty());
    EXPECT_EQ(t.host.messages.back().number, 996);
    EXPECT_EQ(t.host.messages.back().kind, 4);
    EXPECT_EQ(t.host.messages.back().text, "Quarro ran out of memory");
}

TEST_F(Heaps, BlocksGrowByTheirSizesAndLargeRequestsGetTheirOwn)
{
    mark_heap h;
    hepcre(s, &h, 1000, 1000);
    hepgro(s, &h, 8);
    EXPECT_EQ(h.block->size, 1000);
    hep_block *first = h.block;
    hepgro(s, &h, 5000);  // more than the growth size: a block of exactly its length + header
    EXPECT_EQ(h.block->size, static_cast<int32_t>(5000 + HEP_BLOCK_HEADER));
    EXPECT_EQ(h.block->previous, first);
    hepgro(s, &h, 16);  // the big block is full: a growth-sized block follows
    EXPECT_EQ(h.block->size, 1000);
    hepdes(s, &h);
    EXPECT_EQ(h.block, nullptr);

    // Package-instance heaps: every allocation starts a block of its own size + header.
    hepcre(s, &h, 10, 10);
    hepmar(s, &h);
    hepgro(s, &h, 64);
    EXPECT_EQ(h.block->size, static_cast<int32_t>(64 + HEP_BLOCK_HEADER));
    hepdes(s, &h);
}

TEST_F(Heaps, ReleaseToAnOlderMarkFreesNewerBlocksAndResumesAtTheMark)
{
    mark_heap h;
    hepcre(s, &h, 100, 100);
    hep_mark *m = hepmar(s, &h);
    auto *after = static_cast<uint8_t *>(hepgro(s, &h, 8));
    hep_block *first = h.block;
    hepgro(s, &h, 400);
    hepmar(s, &h);
    hepgro(s, &h, 400);
    ASSERT_NE(h.block, first);
    hep_release_keep(s, &h, m);
    EXPECT_EQ(h.block, first);
    EXPECT_EQ(h.mark, m);
    EXPECT_EQ(static_cast<uint8_t *>(hepgro(s, &h, 8)), after);  // right after the kept mark
    heprel(s, &h, m);
    EXPECT_EQ(h.mark, nullptr);
    EXPECT_EQ(h.free_ptr, reinterpret_cast<uint8_t *>(m));  // at the mark itself
    hepdes(s, &h);
}

TEST_F(Heaps, OwnedObjectsFollowTheirKinds)
{
    mark_heap h;
    hepcre(s, &h, 200, 200);
    EXPECT_EQ(check_of(s, [&] { hepnew(s, &h, 8, 1); }), 302);
    hep_mark *only = hepmar(s, &h);
    void *a = hepnew(s, &h, 8, 2);  // kind 2 with a single mark goes to that mark
    EXPECT_EQ(only->objects, reinterpret_cast<hep_object *>(static_cast<uint8_t *>(a) - HEP_OBJECT_HEADER));
    EXPECT_EQ(check_of(s, [&] { hepnew(s, &h, 8, 7); }), 301);
    hep_mark *newer = hepmar(s, &h);
    void *b = hepnew(s, &h, 8, 2);
    EXPECT_EQ(newer->objects, nullptr);
    void *c = hepnew(s, &h, 8, 1);
    std::memset(c, 0x5A, 8);
    c = heprlc(s, &h, c, 8, 4000);
    EXPECT_EQ(static_cast<uint8_t *>(c)[7], 0x5A);
    EXPECT_EQ(hepfre(s, &h, nullptr), 0);
    EXPECT_EQ(hepfre(s, &h, b), 0);
    void *loose = hepnew(s, &h, 8, 3);
    hepfre(s, &h, loose);
    heprel(s, &h, newer);  // frees c with its mark
    hepfre(s, &h, a);
    EXPECT_EQ(only->objects, nullptr);
    void *orphan = hepnew(s, &h, 8, 1);
    only->objects = nullptr;  // the owner's list no longer holds it: it is still freed
    EXPECT_EQ(hepfre(s, &h, orphan), 0);
    hepdes(s, &h);
}

TEST_F(Heaps, BamBufferGrowsByAtLeastOneKilobyte)
{
    bam_buffer b;
    bamini(s, &b);
    EXPECT_EQ(b.capacity, 512u);
    std::vector<uint8_t> big(2000, 7);
    flat_part f{big.data(), big.data(), 2000, 2000, 1};
    bam_write_flat(s, &b, &f);  // 8 header bytes fit; the 2000 data bytes grow it once
    EXPECT_EQ(b.capacity, 2512u);
    bam_release(s, &b);

    bamini(s, &b);
    for (int i = 0; i < 128; ++i)
        bamsub(s, &b, 0x01020304, 4);
    EXPECT_EQ(b.capacity, 512u);
    bamsub(s, &b, 9, 1);
    EXPECT_EQ(b.capacity, 512u + 1024u);
    EXPECT_EQ(b.length, 513u);
    EXPECT_EQ(b.start[0], 1);
    EXPECT_EQ(b.start[3], 4);
    EXPECT_EQ(check_of(s, [&] { bamsub(s, &b, 1, 3); }), 204);
    bam_release(s, &b);
    EXPECT_EQ(check_of(s, [&] { bamsub(s, &b, 1, 1); }), 203);
    EXPECT_EQ(check_of(s, [&] { bam_write_text(s, &b, "x"); }), 201);
    EXPECT_EQ(check_of(s, [&] { bam_write_short_text(s, &b, nullptr); }), 202);
}

TEST_F(Heaps, PartRecordsAlignAndTextsRoundTrip)
{
    bam_buffer b;
    bamini(s, &b);
    bamsub(s, &b, 0xAA, 1);
    uint8_t data[3] = {1, 2, 3};
    flat_part f{data, data, 3, 3, 1};
    bam_write_flat(s, &b, &f);
    bam_write_text(s, &b, "");
    bam_write_text(s, &b, "SYS");
    const uint8_t counted[] = {0};
    bam_write_short_text(s, &b, counted);
    const uint8_t expected[] = {0xAA, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 1, 2, 3, 0, 0, 0, 3, 'S', 'Y', 'S', 0};
    ASSERT_EQ(b.length, sizeof expected);
    EXPECT_EQ(std::memcmp(b.start, expected, sizeof expected), 0);

    mark_heap h;
    hepcre(s, &h, 256, 256);
    hepmar(s, &h);
    qro_image_reader r{b.start, b.start + 1, b.start + b.length};
    flat_part in{};
    part_read_flat(s, &r, &in, &h, true);
    EXPECT_EQ(in.length, 3);
    EXPECT_EQ(in.data, b.start + 12);  // in place: no copy
    EXPECT_TRUE(in.flags & PART_IN_PLACE);
    EXPECT_STREQ(part_read_text(s, &h, &r), "");
    EXPECT_STREQ(part_read_text(s, &h, &r), "SYS");
    uint8_t *shortt = part_read_short_text(s, &h, &r);
    EXPECT_EQ(shortt[0], 0);
    EXPECT_EQ(check_of(s, [&] { image_read8(s, &r); }), QRO_CHECK_DAMAGED_IMAGE);
    hepdes(s, &h);
    bam_release(s, &b);
}

TEST_F(Heaps, PagedPartElementsNeverStraddlePages)
{
    mark_heap h;
    hepcre(s, &h, 1000, 1000);
    hepmar(s, &h);
    paged_part p;
    bpanew(s, &p, &h, 1);
    bphchk(s, &p, 250);
    p.write = 250;
    bphchk(s, &p, 6);  // fits the page: no move, no new page
    EXPECT_EQ(p.write, 250u);
    EXPECT_EQ(p.length, 256u);
    p.write = 256 - 6 + 0;
    p.length = 250;
    p.write = 250;
    uint8_t **table = p.pages;
    bphchk(s, &p, 8);  // would cross: moves to 256 and takes a second page
    EXPECT_EQ(p.write, 256u);
    EXPECT_EQ(p.length, 264u);
    EXPECT_EQ(p.pages, table);
    EXPECT_NE(p.pages[1], nullptr);
    EXPECT_EQ(bphba(&p, 256), p.pages[1]);

    // The page table grows in blocks of 32 entries.
    paged_part q;
    bpanew(s, &q, &h, 4);
    bpagro(s, &q, 64 * 40);
    EXPECT_EQ(q.length, 64u * 40 * 4);
    for (uint32_t i = 0; i < q.length / 256; ++i)
        EXPECT_NE(q.pages[i], nullptr);
    hepdes(s, &h);
}

TEST_F(Heaps, PagedPartReadInPlaceCopiesNothing)
{
    bam_buffer b;
    bamini(s, &b);
    std::vector<uint8_t> data(600);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    flat_part f{data.data(), data.data(), 600, 600, 2};
    bam_write_flat(s, &b, &f);
    mark_heap h;
    hepcre(s, &h, 100, 100);
    hepmar(s, &h);
    qro_image_reader r{b.start, b.start, b.start + b.length};
    paged_part p{};
    part_read_paged(s, &r, &p, &h, true);
    EXPECT_EQ(p.length, 600u);
    EXPECT_EQ(p.flags & PART_SIZE_MASK, 2);
    EXPECT_EQ(bphba(&p, 0), b.start + 8);
    EXPECT_EQ(*bphba(&p, 513), 513 % 256);
    // Written back page by page it gives the same bytes.
    bam_buffer out;
    bamini(s, &out);
    bam_write_paged(s, &out, &p);
    EXPECT_EQ(out.length, b.length);
    EXPECT_EQ(std::memcmp(out.start, b.start, b.length), 0);
    bam_release(s, &out);
    hepdes(s, &h);
    bam_release(s, &b);
}

// Growing a run at once leaves a part as growing it element by element through bphchk does:
// the same length and write position, a page for every byte, no element across a page.
TEST_F(Heaps, GrowingARunMatchesGrowingItElementByElement)
{
    for (uint32_t size : {1u, 2u, 3u, 4u, 8u})
        for (uint32_t before : {0u, 1u, 127u, 128u, 300u})
            for (uint32_t n : {0u, 1u, 2u, 255u, 256u, 700u}) {
                mark_heap h;
                hepcre(s, &h, 100, 100);
                hepmar(s, &h);
                paged_part bulk, single;
                bpanew(s, &bulk, &h, size);
                bpanew(s, &single, &h, size);
                bpagro(s, &bulk, before);
                bpagro(s, &bulk, n);
                for (uint32_t i = 0; i < before + n; ++i) {
                    bphchk(s, &single, size);
                    single.write += size;
                }
                SCOPED_TRACE(testing::Message() << size << " " << before << " " << n);
                EXPECT_EQ(bulk.length, single.length);
                EXPECT_EQ(bulk.write, single.write);
                EXPECT_EQ(bpa_count(&bulk), bpa_count(&single));
                for (uint32_t at = 0; at < bulk.length; at += BPH_PAGE)
                    EXPECT_EQ(*bphba(&bulk, at), 0);
                hepdes(s, &h);
            }
}

// A part grown a page at a time takes pages ahead; each page it takes into use reads as
// zero, also one it had used before it was cut back, and every page keeps its own bytes.
TEST_F(Heaps, PagesTakenIntoUseReadAsZeroAndKeepTheirBytes)
{
    mark_heap h;
    hepcre(s, &h, 100, 100);
    hepmar(s, &h);
    paged_part p;
    bpanew(s, &p, &h, 1);
    auto grow_to = [&](uint32_t end, uint8_t mark) {
        while (p.write < end) {
            bphchk(s, &p, 1);
            uint8_t *at = bphba(&p, p.write);
            ASSERT_EQ(*at, 0) << p.write;
            *at = static_cast<uint8_t>(mark ^ p.write % 251);
            ++p.write;
        }
    };
    const uint32_t end = 40 * BPH_PAGE;  // past the page table's first block
    grow_to(end, 0x5A);
    p.length = p.write = 3 * BPH_PAGE;
    grow_to(end, 0xA5);
    for (uint32_t i = 0; i < end; ++i)
        ASSERT_EQ(*bphba(&p, i), static_cast<uint8_t>((i < 3 * BPH_PAGE ? 0x5A : 0xA5) ^ i % 251)) << i;
    hepdes(s, &h);
}

// A part built over bytes of its own (as a built-in unit's refs are) grows as a part made
// empty does: past the data's last partial page and past its page table's first block, with
// the data's bytes kept and the data itself never written past its end.
TEST_F(Heaps, APartBuiltOverItsBytesGrowsWithoutWritingPastThem)
{
    for (uint32_t length : {0u, 4u, 300u, 2 * BPH_PAGE, 33 * BPH_PAGE + 8}) {
        SCOPED_TRACE(length);
        mark_heap h;
        hepcre(s, &h, 100, 100);
        hepmar(s, &h);
        std::vector<uint8_t> data(length);
        for (uint32_t i = 0; i < length; ++i)
            data[i] = static_cast<uint8_t>(i % 251);
        paged_part p{};
        p.heap = &h;
        p.flags = 4;
        part_build_pages(s, &p, &h, data.data(), length);
        p.write = p.length;
        const uint32_t end = length + 40 * BPH_PAGE;
        while (p.write < end) {
            bphchk(s, &p, 4);
            uint8_t *at = bphba(&p, p.write);
            ASSERT_EQ(at[0] | at[1] | at[2] | at[3], 0) << p.write;
            std::memset(at, 0x6B, 4);
            p.write += 4;
        }
        for (uint32_t i = 0; i < length; ++i)
            ASSERT_EQ(*bphba(&p, i), static_cast<uint8_t>(i % 251)) << i;
        hepdes(s, &h);
    }
}

TEST_F(Heaps, ProgramTooLargeEndsTheCall)
{
    paged_part p{};
    p.length = UINT32_MAX - 2;
    p.flags = 4;
    EXPECT_EQ(qro_guarded(s, -1, [&] {
                  bphchk(s, &p, 4);
                  return 0;
              }),
              -1);
    EXPECT_TRUE(t.host.saw("Quarro Error - Program Too Large"));
    EXPECT_EQ(t.host.messages.back().kind, 4);
}

}  // namespace

namespace {

TEST_F(Heaps, PagedPartsOf64KilobytesOrMoreKeepTheirLength)
{
    // A 16-bit length would cut such a part to its remainder after 65536 bytes.
    bam_buffer b;
    bamini(s, &b);
    std::vector<uint8_t> data(70000, 0x42);
    data[69999] = 0x17;
    flat_part f{data.data(), data.data(), 70000, 70000, 2};
    bam_write_flat(s, &b, &f);
    mark_heap h;
    hepcre(s, &h, 100, 100);
    hepmar(s, &h);
    qro_image_reader r{b.start, b.start, b.start + b.length};
    paged_part p{};
    part_read_paged(s, &r, &p, &h, false);
    EXPECT_EQ(p.length, 70000u);
    EXPECT_EQ(*bphba(&p, 69999), 0x17);
    hepdes(s, &h);
    bam_release(s, &b);
}

}  // namespace
