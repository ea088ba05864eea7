// Machine heaps: a block's exit releases to its own mark and then to its enclosing block's,
// and qrm_release_block does the two at once where they come to one, leaving the heap as the
// two releases leave it, and nothing at all where they do not.
#include "runtime_session.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace {

struct After {
    bool combined = false;
    std::vector<int64_t> offsets;  // of later takes from the heap's first take
    bool has_mark = false;
};

// Takes 8 bytes, then runs `steps` ('m' a mark, 't' a take of 16 bytes, 'T' one of 100 bytes,
// more than a block), releases (at once when `at_once` and qrm_release_block allows), and
// then looks: a take, the newest mark released, another take.
After run(const std::string &steps, qaddr mark, qaddr enclosing, bool at_once)
{
    RuntimeSession rs;
    execution_record *er = peiacs(rs.s);
    machine_heap *h = qrm_heap_create(rs.s, 64);
    After after;
    qro_guarded(rs.s, 0, [&] {
        const qaddr first = qrm_take(er, h, 8);
        for (char step : steps) {
            if (step == 'm')
                qrm_mark(er, h);
            else
                qrm_take(er, h, step == 'T' ? 100 : 16);
        }
        after.combined = at_once && qrm_release_block(er, h, mark, enclosing);
        if (!at_once) {
            qrm_release(er, h, mark);
            qrm_release(er, h, enclosing, true);
        }
        after.offsets.push_back(static_cast<int64_t>(qrm_take(er, h, 8)) - first);
        after.has_mark = qrm_has_mark(h);
        qrm_release(er, h, 0);
        after.offsets.push_back(static_cast<int64_t>(qrm_take(er, h, 8)) - first);
        return 0;
    });
    qrm_heap_destroy(rs.s, h);
    peidcs(rs.s, er);
    return after;
}

TEST(MachineHeaps, ABlocksTwoReleasesAtOnceLeaveTheHeapAsOneByOne)
{
    struct Case {
        const char *steps;
        qaddr mark, enclosing;
        bool at_once;
    } cases[] = {
        {"mtmt", 2, 1, true},    {"mtmtmt", 3, 1, true}, {"mtmtmt", 3, 2, true}, {"mm", 2, 1, true},
        {"tmtmt", 2, 1, true},   {"mtmt", 2, 0, false},  {"mtmt", 2, 2, false},  {"mtmt", 1, 2, false},
        {"mt", 3, 1, false},     {"mtmT", 2, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.steps) + " " + std::to_string(c.mark) + " " + std::to_string(c.enclosing));
        const After at_once = run(c.steps, c.mark, c.enclosing, true);
        EXPECT_EQ(at_once.combined, c.at_once);
        if (c.at_once) {
            const After one_by_one = run(c.steps, c.mark, c.enclosing, false);
            EXPECT_EQ(at_once.offsets, one_by_one.offsets);
            EXPECT_EQ(at_once.has_mark, one_by_one.has_mark);
        } else {
            // Nothing released: the heap goes on as it stood.
            const After untouched = run(c.steps, 1u << 30, 1, true);
            EXPECT_EQ(at_once.offsets, untouched.offsets);
            EXPECT_EQ(at_once.has_mark, untouched.has_mark);
        }
    }
}

// Live bytes of the host's allocations, for the tests below.
int64_t live_bytes = 0;

void count_live_bytes(TestHost &host)
{
    host.ops.allocate = [](runtime_session *, void *, uint32_t length, int32_t, int32_t) -> void * {
        live_bytes += length;
        return std::calloc(1, length);
    };
    host.ops.free = [](runtime_session *, void *, void *p, uint32_t length, int32_t, int32_t) -> int32_t {
        live_bytes -= length;
        std::free(p);
        return 0;
    };
}

// A heap that grows until the address space has no index left for another block: the take
// that finds no room is the check, and the block it allocated goes back with it, so that
// the host holds what it held before once the heap is gone.
TEST(MachineHeaps, ABlockTheSpaceHasNoRoomForIsFreed)
{
    for (uint32_t n : {16u, 64u, 100u}) {
        SCOPED_TRACE(n);
        RuntimeSession rs(PSI_VERSION_DEFAULT, nullptr, count_live_bytes);
        execution_record *er = peiacs(rs.s);
        machine_heap *h = qrm_heap_create(rs.s, 64);
        const uint64_t before = qrm_heap_bytes(rs.s);
        const int64_t live = live_bytes;
        int32_t taken = 0;
        while (qro_guarded(rs.s, 0, [&] { return qrm_take(er, h, n) != 0; }))
            ASSERT_LT(++taken, 1 << 16);
        EXPECT_EQ(rs.s->check, QRT_CHECK_SPACE_FULL);
        EXPECT_GT(taken, 1000);
        uint64_t held = 0;
        for (const machine_heap::block &b : h->blocks)
            held += b.size;
        EXPECT_EQ(qrm_heap_bytes(rs.s) - before, held);
        qrm_heap_destroy(rs.s, h);
        EXPECT_EQ(qrm_heap_bytes(rs.s), before);
        EXPECT_EQ(live_bytes, live);
        peidcs(rs.s, er);
    }
}

// A record's first run when another has filled the address space: the run ends in the
// check before it has a region for its scratch words, and the area it allocated for them
// goes back, so that the host is left holding what a first run in an empty space leaves.
TEST(MachineHeaps, ARecordsFirstRunInAFullSpaceGivesBackWhatItAllocated)
{
    const auto left_after = [](bool full) {
        const int64_t start = live_bytes;
        {
            RuntimeSession rs(PSI_VERSION_DEFAULT, nullptr, count_live_bytes);
            std::vector<uint8_t> code;
            {
                Assembler a;
                code = a.enter().finish();
            }
            library_unit *u = rs.unit("T", code);
            execution_record *filler = peiacs(rs.s);
            machine_heap *h = qrm_heap_create(rs.s, 64);
            for (int32_t taken = 0; full && qro_guarded(rs.s, 0, [&] { return qrm_take(filler, h, 64) != 0; });)
                EXPECT_LT(++taken, 1 << 16);
            execution_record *er = peiacs(rs.s);
            EXPECT_EQ(peiics(rs.s, er, u, 0) != 0, full);
            EXPECT_EQ(rs.s->check, full ? QRT_CHECK_SPACE_FULL : 0);
            peidcs(rs.s, er);
            qrm_heap_destroy(rs.s, h);
            peidcs(rs.s, filler);
        }
        return live_bytes - start;
    };
    EXPECT_EQ(left_after(true), left_after(false));
}

}  // namespace
