// Cell stores and lists, and paged sequences, over the kernel's test host.
#include "istrond.h"

#include "kg_test_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <random>
#include <vector>

namespace {

// Exercises cell lists, paged sequences, growing byte buffers, temporary heaps and paged arrays
// directly on a kernel heap, without an instance, session or process. The fixture makes one work
// heap and an engine context that knows little more than that heap, and the structures under test
// draw from it. Tests check contents against a plain model or a known pattern, and check memory
// from outside, by the heap's usage figures or by counting tagged chunks in its dump. Errors are
// caught by raised, which clears them so that the next call starts with a fresh error state.
const uint32_t sizes[4] = {0, 64, 256, 1024};
// Read side by side with sizes: entry i gives the kind for size i. Both have four entries,
// matching the count passed to kghini and the storage of KGH_HEAP_SIZE(4).
const uint32_t kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};

struct Base : ::testing::Test {
    kg_test_host host;
    alignas(kg_heap) unsigned char heap_storage[KGH_HEAP_SIZE(4)];
    kg_heap *heap = reinterpret_cast<kg_heap *>(heap_storage);
    // Starts out all zero and SetUp fills in only two members, so the session heap and the current
    // unit stay null until a test sets them.
    psi_engine_context ectx{};

    void SetUp() override
    {
        // The top heap has to exist before the work heap, which is made as its child.
        host.make_top();
        kghini(&host.ctx, heap, 4096, host.ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4,
               sizes, kinds, 0, "work heap");
        ectx.kctx = &host.ctx;
        ectx.call_heap = heap;
    }
    template <class Body>
    int raised(Body body)
    {
        int code = kge_protected(&host.ctx, body, [&](int) {});
        kgeres(&host.ctx);
        return code;
    }
    // Counts the chunks of the heap whose tag starts so, from its dump (which shows 15
    // characters of a tag).
    size_t tagged(const char *tag)
    {
        // The dump is added to printed, so text left from an earlier call would be counted again
        // without this.
        host.printed.clear();
        kghdmp(&host.ctx, heap, 0);
        size_t n = 0;
        for (size_t at = host.printed.find(tag); at != std::string::npos; at = host.printed.find(tag, at + 1))
            ++n;
        return n;
    }
};

TEST_F(Base, CellStoreUsesInlineCellsThenTwentyFiveAtATime)
{
    lis_cell_store store;
    lis_init_free_cells(&ectx, &store, LIS_CALL_HEAP);
    lis_cell *list = nullptr;
    // Each new cell goes in front of the list passed in and becomes its head, so the values end up
    // in descending order.
    for (uint32_t v = 1; v <= 50; ++v)
        list = lis_new_value_cell(&ectx, &store, v, list);
    EXPECT_EQ(tagged("\"LISIMA: Add cel"), 0u);
    // The first fifty cells lie inside the store object itself. A list built from them is valid
    // only as long as the store is.
    EXPECT_GE(list, &store.cells[0]);
    EXPECT_LT(list, &store.cells[50]);
    // The 51st cell finds the inline ones used up and brings the first chunk, which covers values
    // 51 to 75; value 76 needs the second.
    list = lis_new_value_cell(&ectx, &store, 51, list);
    EXPECT_EQ(tagged("\"LISIMA: Add cel"), 1u);
    for (uint32_t v = 52; v <= 75; ++v)
        list = lis_new_value_cell(&ectx, &store, v, list);
    EXPECT_EQ(tagged("\"LISIMA: Add cel"), 1u) << "25 cells to a refill";
    list = lis_new_value_cell(&ectx, &store, 76, list);
    EXPECT_EQ(tagged("\"LISIMA: Add cel"), 2u);
    EXPECT_EQ(lis_count(&ectx, list), 76);
    uint32_t expect = 76;
    for (const lis_cell *c = list; c; c = lislst(&ectx, c))
        EXPECT_EQ(lisfst(&ectx, c), expect--);
}

TEST_F(Base, StoreSelectorsNameTheirHeaps)
{
    alignas(kg_heap) unsigned char other_storage[KGH_HEAP_SIZE(4)];
    kg_heap *other = reinterpret_cast<kg_heap *>(other_storage);
    kghini(&host.ctx, other, 4096, host.ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4, sizes,
           kinds, 0, "other heap");
    pl_library_unit unit{};
    // Selector 3 picks the entry with the same index in the current unit's heaps, so it works only
    // while a unit is set.
    unit.heaps[3] = other;
    ectx.session_heap = other;
    // Each row gives a selector and either the heap that has to serve it or the kernel and
    // internal error expected. Selector 3 appears twice, to show that a missing unit raises 50508
    // instead.
    struct Case {
        uint8_t selector;
        bool with_unit;
        int code;
        int32_t internal;
        kg_heap *expect;
    } cases[] = {
        {LIS_CALL_HEAP, false, 0, 0, heap},    {LIS_SESSION_HEAP, false, 0, 0, other},
        {LIS_OWN_HEAP, false, 0, 0, heap},     {3, true, 0, 0, other},
        {3, false, 6544, 50508, nullptr},      {253, false, 6544, 1004, nullptr},
        {8, false, 6544, 1005, nullptr},       {251, false, 6544, 1005, nullptr},
    };
    for (const Case &c : cases) {
        lis_cell_store store;
        lis_init_free_cells(&ectx, &store, c.selector);
        // LIS_OWN_HEAP takes the heap stored here, so it is filled in after the store is
        // initialised.
        store.heap = heap;
        store.free = nullptr;   // the inline cells are used up
        ectx.unit = c.with_unit ? &unit : nullptr;
        ectx.internal_error = 0;
        // Use is measured on the heap that should serve the cell; growth there shows where the
        // chunk came from. For rows that end in an error the figure is not used.
        const uint32_t before = kghnsp(&host.ctx, c.expect ? c.expect : heap);
        EXPECT_EQ(raised([&] { lis_new_value_cell(&ectx, &store, 1, nullptr); }), c.code) << int(c.selector);
        EXPECT_EQ(ectx.internal_error, c.internal) << int(c.selector);
        if (c.expect) {
            EXPECT_GT(kghnsp(&host.ctx, c.expect), before) << int(c.selector);
        }
    }
    // The heap's descriptor is a local array, so its extents go back before the function returns.
    kghfrh(&host.ctx, other);
}

TEST_F(Base, ListOperations)
{
    lis_cell_store store;
    lis_init_free_cells(&ectx, &store, LIS_CALL_HEAP);
    lis_cell *a = nullptr;
    // Pushing 3, 2, 1 at the front gives the list 1, 2, 3.
    for (uint32_t v : {3u, 2u, 1u})
        a = lis_new_value_cell(&ectx, &store, v, a);
    // 2 is already there, so the list keeps three cells; 9 is new and goes to the front, giving 9,
    // 1, 2, 3.
    a = lis_add_unique(&ectx, &store, 2, a);
    EXPECT_EQ(lis_count(&ectx, a), 3);
    a = lis_add_unique(&ectx, &store, 9, a);
    EXPECT_EQ(lis_first_value(&ectx, a), 9u);
    lis_cell *b = lis_new_ptr_cell(&ectx, &store, &store, nullptr);
    EXPECT_EQ(lisfst(&ectx, b), reinterpret_cast<uintptr_t>(&store));
    EXPECT_EQ(lis_concat(&ectx, nullptr, b), b);
    EXPECT_EQ(lis_concat(&ectx, a, nullptr), a);
    // Joining keeps the order within both lists, with the second following the last cell of the
    // first: four cells and one make five.
    lis_cell *joined = lis_concat(&ectx, a, b);
    EXPECT_EQ(lis_count(&ectx, joined), 5);
    std::vector<uintptr_t> values;
    for (const lis_cell *c = joined; c; c = c->next)
        values.push_back(c->value);
    EXPECT_EQ(values, (std::vector<uintptr_t>{9, 1, 2, 3, reinterpret_cast<uintptr_t>(&store)}));
    EXPECT_EQ(lis_count(&ectx, nullptr), 0);
    // Asking an empty list for its first value raises 1002 and for its rest 1003, while counting
    // it above simply gives 0.
    struct Case {
        int which;
        int32_t internal;
    } errors[] = {{0, 1002}, {1, 1003}, {2, 1002}};
    for (const Case &c : errors) {
        EXPECT_EQ(raised([&] {
                      if (c.which == 0)
                          lisfst(&ectx, nullptr);
                      else if (c.which == 1)
                          lislst(&ectx, nullptr);
                      else
                          lis_first_value(&ectx, nullptr);
                  }),
                  6544);
        EXPECT_EQ(ectx.internal_error, c.internal);
    }
}

// A cell list becomes a sequence of its values in list order, across pages.
TEST_F(Base, ASequenceTakesAListsValuesInOrder)
{
    idl_seq_heap sh;
    ptmm(&sh, &host.ctx, heap, &ectx);
    lis_cell cells[40];
    // The cells are linked by hand, without a store, since the conversion only follows next and
    // reads value.
    for (int i = 0; i < 40; ++i)
        cells[i] = {static_cast<uintptr_t>(1000 + 7 * i), i + 1 < 40 ? &cells[i + 1] : nullptr};
    idl_sequence *seq = idlseq_from_list(&sh, cells);
    ASSERT_NE(seq, nullptr);
    // last is an index and not a count: 39 for forty elements and -1 for none.
    ASSERT_EQ(seq->last, 39);
    for (int i = 0; i < 40; ++i) {
        uint32_t value = 0;
        // An element is four bytes, so it is read back as a 32-bit number. At 16 to a page, the
        // forty values fill two pages and half of a third.
        std::memcpy(&value, idlseq_element(seq, i), 4);
        EXPECT_EQ(value, static_cast<uint32_t>(1000 + 7 * i)) << i;
    }
    idl_sequence *empty = idlseq_from_list(&sh, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->last, -1);
}

TEST_F(Base, SequencesAgreeWithAVector)
{
    idl_seq_heap sh;
    ptmm(&sh, &host.ctx, heap, &ectx);
    EXPECT_EQ(sh.limit, 10000u);
    // The sizes lie on both sides of 64, the largest element that shares a page; 65 and 200 take a
    // page each.
    for (uint32_t size : {4u, 8u, 64u, 65u, 200u}) {
        idl_sequence *seq = idlseq_new(&sh, size);
        EXPECT_EQ(seq->last, -1);
        std::vector<std::vector<unsigned char>> model;
        std::mt19937 random(size);
        for (int step = 0; step < 2000; ++step) {
            // One step in four pops, so the sequence grows on the whole but often shrinks back
            // over a page boundary.
            if (random() % 4 == 0 && !model.empty()) {
                std::vector<unsigned char> out(size);
                // Pop answers the index the element had, which is the length after the removal.
                EXPECT_EQ(idlseq_pop(&sh, seq, out.data()), static_cast<int32_t>(model.size() - 1));
                EXPECT_EQ(out, model.back());
                model.pop_back();
            } else {
                std::vector<unsigned char> element(size);
                for (auto &b : element)
                    b = static_cast<unsigned char>(random());
                const bool empty = random() % 10 == 0;
                if (empty)
                    std::fill(element.begin(), element.end(), 0);
                // A null source appends an element of zero bytes, which is why the model's copy
                // was cleared first. The answer is the new element's index.
                EXPECT_EQ(idlseq_append(&sh, seq, empty ? nullptr : element.data()),
                          static_cast<int32_t>(model.size()));
                model.push_back(element);
            }
        }
        ASSERT_EQ(seq->last + 1, static_cast<int32_t>(model.size()));
        const uint32_t per_page = size <= 64 ? 16 : 1;
        for (size_t i = 0; i < model.size(); ++i) {
            // The address is worked out here independently of idlseq_element. For size 64, element
            // 17 is on page 1 at offset 64.
            const unsigned char *at = seq->pages[i / per_page] + (i % per_page) * size;
            ASSERT_EQ(std::memcmp(at, model[i].data(), size), 0) << size << " " << i;
            ASSERT_EQ(idlseq_element(seq, static_cast<int32_t>(i)), at);
        }
        // Source and target are the same, so the source grows while it is read. The length has to
        // be taken beforehand for the result to be exactly double.
        idlseq_append_all(&sh, seq, seq);
        ASSERT_EQ(seq->last + 1, static_cast<int32_t>(2 * model.size()));
        for (size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(std::memcmp(idlseq_element(seq, static_cast<int32_t>(model.size() + i)), model[i].data(), size), 0);
        EXPECT_GT(tagged("\"TALMEK"), 1u);
        idlseq_free(&sh, seq);
        EXPECT_EQ(tagged("\"TALMEK"), 0u) << "every page and the sequence are freed";
    }
    idl_sequence *empty = idlseq_new(&sh, 4);
    uint32_t out;
    // Popping an empty sequence answers -1 and raises nothing.
    EXPECT_EQ(idlseq_pop(&sh, empty, &out), -1);
    idlseq_free(&sh, empty);
}

TEST_F(Base, SequenceAppendAnswersMinusOneWhenTheHeapRefuses)
{
    idl_seq_heap sh;
    ptmm(&sh, &host.ctx, heap, &ectx);
    // At 1000 bytes an element has a page to itself, so each append needs new memory from the
    // heap.
    idl_sequence *seq = idlseq_new(&sh, 1000);
    std::vector<unsigned char> element(1000, 7);
    int32_t last = -1;
    host.refuse_extents = 1000000;
    // The heap may still serve some appends from extents it already holds, so the loop runs until
    // the first refusal and remembers the last index that worked.
    for (int i = 0; i < 100 && last != -1 - 1; ++i) {
        const int32_t at = idlseq_append(&sh, seq, element.data());
        if (at == -1)
            break;
        last = at;
    }
    EXPECT_EQ(idlseq_append(&sh, seq, element.data()), -1);
    EXPECT_EQ(seq->last, last) << "a refused append leaves the sequence as it was";
    EXPECT_EQ(host.ctx.error.count, 0) << "the heap's error is cleared";
    host.refuse_extents = 0;
    // Once extents are granted again the next index follows on directly, so the refusal left no
    // gap.
    EXPECT_EQ(idlseq_append(&sh, seq, element.data()), last + 1);
}

} // namespace

namespace {

TEST_F(Base, ByteBuffersGrowAndKeepTheirContents)
{
    bam_buffer b;
    bamini(&ectx, LIS_CALL_HEAP, &b);
    EXPECT_EQ(b.capacity, 512u);
    EXPECT_EQ(b.filled, 0u);
    std::string written;
    // 3000 bytes overrun the first 512 several times over, and the repeating alphabet shows any
    // byte lost or moved when the buffer is enlarged.
    for (int i = 0; i < 3000; ++i) {
        const auto c = static_cast<uint8_t>('a' + i % 26);
        bamsub(&ectx, &b, c, 1);
        written += static_cast<char>(c);
    }
    EXPECT_EQ(b.cursor - b.start, 3000);
    EXPECT_EQ(b.filled, 3000u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b.start), 3000), written);
    EXPECT_GE(b.capacity, 3000u);

    // A small request is raised to 1024 bytes and a larger one is granted as asked. The rows run
    // on the same buffer, one after the other, so each growth is measured from the capacity before
    // it.
    struct Case {
        uint32_t grow, expect;
    } cases[] = {{1, 1024}, {1024, 1024}, {5000, 5000}};
    for (const Case &c : cases) {
        const uint32_t before = b.capacity;
        bamrlc(&ectx, &b, c.grow);
        EXPECT_EQ(b.capacity - before, c.expect) << c.grow;
        EXPECT_EQ(b.cursor - b.start, 3000) << "the cursor moves with the start";
        EXPECT_EQ(std::string(reinterpret_cast<char *>(b.start), 3000), written);
    }
    // Room at the cursor raises the filled length but leaves the cursor.
    b.cursor = b.start + 10;
    // 20 bytes from offset 10 end at 30, well inside the 3000 already filled, so the filled length
    // is not lowered.
    bamchk(&ectx, &b, 20);
    EXPECT_EQ(b.filled, 3000u);
    b.cursor = b.start + b.capacity - 4;
    // Kept as an offset, since the next call may move the block and change the capacity.
    const uint32_t at = b.capacity - 4;
    // Only four bytes are left at the cursor, so 100 bytes force a growth and the filled length
    // becomes the offset plus 100.
    bamchk(&ectx, &b, 100);
    EXPECT_EQ(b.filled, at + 100);
    EXPECT_GE(b.capacity, at + 100);
    EXPECT_EQ(static_cast<uint32_t>(b.cursor - b.start), at);
    // A growth past 32 bits is refused by the heap, not wrapped round.
    EXPECT_NE(raised([&] { bamrlc(&ectx, &b, UINT32_MAX - 100); }), 0);
    // The refused growth must not have given up or replaced the old block.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b.start), 3000), written);
}

TEST_F(Base, ABufferOfItsOwnSizeIsTrimmedToWhatItHolds)
{
    bam_buffer b;
    bam_init_buffer(&ectx, LIS_CALL_HEAP, &b, 4096);
    EXPECT_EQ(b.capacity, 4096u);
    const std::string text = "kept across the trim";
    for (char c : text)
        bamsub(&ectx, &b, static_cast<uint8_t>(c), 1);
    const uint32_t used = kghnsp(ectx.kctx, ectx.call_heap);
    bam_realloc_buffer(&ectx, &b, LIS_CALL_HEAP);
    // The text is 20 bytes long, so the capacity drops from 4096 to 20 and the buffer is exactly
    // full.
    EXPECT_EQ(b.capacity, text.size());
    EXPECT_EQ(b.cursor - b.start, static_cast<ptrdiff_t>(text.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b.start), b.filled), text);
    EXPECT_LT(kghnsp(ectx.kctx, ectx.call_heap), used) << "the larger block went back to the heap";
    // It grows again as before.
    bamsub(&ectx, &b, '!', 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b.start), b.filled), text + "!");
}

TEST_F(Base, ATemporaryHeapIsReleasedToAMarkAndDestroyed)
{
    // The baseline for the last check: once the temporary heap is destroyed, the call heap must be
    // back at exactly this figure.
    const uint32_t before = kghnsp(ectx.kctx, ectx.call_heap);
    kg_heap *t = hepcra(&ectx, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_GT(kghnsp(ectx.kctx, ectx.call_heap), before) << "the descriptor lives in the parent";
    auto *kept = static_cast<char *>(kghalp(ectx.kctx, t, 100, 1, nullptr, "kept"));
    ASSERT_NE(kept, nullptr);
    std::memset(kept, 'k', 100);
    // Taken after the first allocation, so that one lies before the mark and survives the release,
    // while those made later do not.
    kg_heap_mark *m = hepmrk(&ectx, t);
    const uint32_t used = kghasp(ectx.kctx, t);
    // Past the mark, more than one 512-byte extent holds.
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(kghalp(ectx.kctx, t, 300, 1, nullptr, "released"), nullptr);
    // Twenty pieces of 300 bytes are 6000 before any overhead of the heap, so the use has to rise
    // by more than that.
    EXPECT_GT(kghasp(ectx.kctx, t), used + 6000);
    hepcri(&ectx, t, m);
    EXPECT_LE(kghasp(ectx.kctx, t), used);
    EXPECT_EQ(std::string(kept, 100), std::string(100, 'k'));
    // Everything in the temporary heap ends here, including kept, which must not be read
    // afterwards.
    heprel(&ectx, t, nullptr);
    EXPECT_EQ(kghnsp(ectx.kctx, ectx.call_heap), before);
}

} // namespace

namespace {

TEST_F(Base, PagedArraysHoldTheirElementsInPagesOf256)
{
    for (uint32_t size : {1u, 2u, 4u, 8u, 12u}) {
        par_array a;
        parini(&ectx, &a, LIS_CALL_HEAP, 0, size);
        // Elements are stored at a power of two so that an index becomes an offset by shifting; 12
        // bytes take 16. The low four bits of shift hold that power.
        const uint32_t stored = size == 12 ? 16 : size;
        EXPECT_EQ(1u << (a.shift & 0xF), stored);
        EXPECT_EQ(bam_get_ptr(&ectx, &a, 0), nullptr);
        std::vector<uint8_t> model;
        for (uint32_t i = 0; i < 3000; ++i) {
            // Asks for room for one element past next_free and raises the count to cover it.
            // Advancing next_free is left to the caller, which does so after writing.
            parchk(&ectx, &a, 1);
            EXPECT_EQ(a.count, i + 1);
            auto *at = static_cast<uint8_t *>(bam_get_ptr(&ectx, &a, a.next_free));
            ASSERT_NE(at, nullptr);
            ASSERT_EQ(at[0], 0) << "new elements are zero";
            at[0] = static_cast<uint8_t>(i * 7);
            model.push_back(at[0]);
            ++a.next_free;
        }
        for (uint32_t i = 0; i < 3000; ++i) {
            auto *at = static_cast<uint8_t *>(bam_get_ptr(&ectx, &a, i));
            // For 12-byte elements, index 300 is on page 1 at offset 44 * 16 = 704.
            ASSERT_EQ(at, a.pages[i / 256] + (i % 256) * stored);
            ASSERT_EQ(*at, model[i]) << size << " " << i;
        }
        // 3000 elements at 256 to a page need twelve pages, the last one partly filled.
        EXPECT_GE(a.page_count, 12u);
        // Room ahead raises the count; less room than the count leaves it.
        parchk(&ectx, &a, 600);
        EXPECT_EQ(a.count, 3600u);
        parchk(&ectx, &a, 2);
        EXPECT_EQ(a.count, 3600u);
        EXPECT_NE(bam_get_ptr(&ectx, &a, 3599), nullptr);
        // Index 3600 falls on the same page as 3599, so the null comes from the count and not from
        // a missing page.
        EXPECT_EQ(bam_get_ptr(&ectx, &a, 3600), nullptr);
    }
}

} // namespace

namespace {

TEST_F(Base, NewBufferHoldsItsBlocksAtItsStart)
{
    bam_buffer *b = nullptr;
    ASSERT_EQ(raised([&] { b = bamnew(&ectx, 255); }), 0);
    // 255 blocks of 512 bytes are 130560, more than 16 bits can hold, so the size has to be
    // computed in a wider type.
    EXPECT_EQ(b->capacity, 255u * 512u);
    EXPECT_EQ(b->cursor, b->start);
    EXPECT_EQ(b->filled, 0u);
    ASSERT_EQ(raised([&] {
                  for (int i = 0; i < 3; ++i)
                      bamsub(&ectx, b, static_cast<uint8_t>('a' + i), 1);
              }),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b->start), 3), "abc");
    EXPECT_EQ(b->capacity, 255u * 512u) << "no growth while it has room";
}

} // namespace
