// The toolkit a batch run starts takes its memory from the run's memory context, and gives
// every block back by the run's end; run memory's answers to a request of no bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "kolvane.h"
#include "run_fixture.h"
#include "temporary_folder.h"
#include "test_report.h"
#include "ut_context.h"

namespace {

// The blocks a memory context handed out and has not had back, by the entries it had.
struct Counted {
    ca_alloc_fn allocate;
    ca_free_fn free;
    ca_realloc_fn reallocate;
    std::set<void *> live;
    bool refuse_next = false;  // the next request finds the memory gone
};
Counted *g_counted;

void *counted_alloc(ca_context *ca, size_t size)
{
    if (g_counted->refuse_next) {
        g_counted->refuse_next = false;
        return nullptr;
    }
    void *block = g_counted->allocate(ca, size);
    if (block)
        g_counted->live.insert(block);
    return block;
}
void *counted_free(ca_context *ca, void *block)
{
    g_counted->live.erase(block);
    return g_counted->free(ca, block);
}
void *counted_realloc(ca_context *ca, void *block, size_t size)
{
    if (g_counted->refuse_next) {
        g_counted->refuse_next = false;
        return nullptr;
    }
    void *moved = g_counted->reallocate(ca, block, size);
    if (moved) {
        g_counted->live.erase(block);
        g_counted->live.insert(moved);
    }
    return moved;
}
void count_blocks(run_context *rc, Counted &counted)
{
    counted = {rc->ca->allocate, rc->ca->free, rc->ca->reallocate, {}, false};
    g_counted = &counted;
    rc->ca->allocate = counted_alloc;
    rc->ca->free = counted_free;
    rc->ca->reallocate = counted_realloc;
}

// The output run: the toolkit is up with the run's callbacks, and what it allocates is a
// block of the run.
struct Seen {
    bool started = false, counted = false, freed = false;
};
Seen g_seen;
int32_t output(run_context *rc, const run_output_request *)
{
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    g_seen.started = toolkit->slot[UT_SLOT_APPLICATION] != nullptr;
    void *block = uiapcal(toolkit, 300);
    g_seen.counted = block && g_counted->live.count(block) == 1;
    uiapcfr(toolkit, block);
    g_seen.freed = block && g_counted->live.count(block) == 0;
    return 0;
}

TEST(RunToolkitMemory, TheBatchRunsToolkitTakesItsBlocksFromTheRunAndGivesThemAllBack)
{
    TemporaryFolder dir("toolkit-memory");
    ASSERT_TRUE(make_test_report(dir.file("emp")));
    const std::string db = dir.file("demo.db");
    std::ofstream{db};
    const run_program_services program{output, nullptr, nullptr, nullptr};
    Counted counted;
    {
        InitRun run({"report=" + dir.file("emp"), "userid=scott/tiger@" + db, "batch=yes", "destype=file",
                     "desname=" + dir.file("out"), "mode=character"});
        ASSERT_EQ(run.ready, 1) << run.joined();
        run.rc->program = &program;
        count_blocks(run.rc, counted);
        g_seen = {};
        EXPECT_EQ(run_batch(run.rc), 0) << run.joined();
        EXPECT_TRUE(g_seen.started);
        EXPECT_TRUE(g_seen.counted) << "the toolkit's block comes from the run's memory context";
        EXPECT_TRUE(g_seen.freed);
        auto *toolkit = static_cast<ut_context *>(run.rc->store_context);
        EXPECT_EQ(toolkit->slot[UT_SLOT_APPLICATION], nullptr) << "the run shut down what it started";
    }
    EXPECT_TRUE(counted.live.empty()) << counted.live.size() << " blocks left after run_cleanup";
}

// A block freed by the toolkit goes back through the run that is current, whichever started it.
TEST(RunToolkitMemory, FreeingGoesThroughTheCurrentRun)
{
    InitRun starter({"report=emp", "batch=yes"}), current({"report=emp", "batch=yes"});
    ASSERT_EQ(starter.ready, 1);
    ASSERT_EQ(current.ready, 1);
    void *block = tk_mem_alloc(starter.rc, 64);
    ASSERT_NE(block, nullptr);
    Counted counted;
    count_blocks(current.rc, counted);
    counted.live.insert(block);
    run_set_current(current.rc);
    tk_mem_free(nullptr, block);
    EXPECT_TRUE(counted.live.empty());
    current.rc->ca->allocate = counted.allocate;
    current.rc->ca->free = counted.free;
    current.rc->ca->reallocate = counted.reallocate;
}

// Run memory serves a request of no bytes like any other; only when the memory is gone is it
// refused, with 201 and the size.
TEST(RunToolkitMemory, NoBytesAreServedAndReportedOnlyWhenMemoryIsGone)
{
    InitRun run({"report=emp", "batch=yes"});
    ASSERT_EQ(run.ready, 1);
    void *block = tk_mem_alloc(run.rc, 0);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(run.messages().size(), 0u) << run.joined();
    block = tk_mem_realloc(run.rc, block, 0);
    EXPECT_NE(block, nullptr);
    rmem_free(run.rc, block);
    Counted counted;
    count_blocks(run.rc, counted);
    const struct {
        size_t size;
        const char *message;
    } cases[] = {{0, "KVX-0201"}, {100, "KVX-0200"}};
    for (const auto &c : cases) {
        run.drain();
        counted.refuse_next = true;
        EXPECT_EQ(tk_mem_alloc(run.rc, c.size), nullptr);
        const std::string said = run.joined();
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_NE(said.find(std::to_string(c.size) + " bytes"), std::string::npos) << said;
    }
    run.rc->ca->allocate = counted.allocate;
    run.rc->ca->free = counted.free;
    run.rc->ca->reallocate = counted.reallocate;
}

}  // namespace
