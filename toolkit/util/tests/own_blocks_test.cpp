// The sanitizer build's pool: every block an allocation of its own, so that the sanitizer
// checks each block's bounds and its use after free, and its leak check names the call that
// asked for a leaked block. What callers see of the pool is unchanged.
#include "memory_layout.h"
#include "ut_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)

using namespace quistal::mm;

namespace {

struct OwnBlocks : ::testing::Test {
    ut_context *cx = utcnc();
    void SetUp() override { ASSERT_EQ(sutmmst(cx), 0); }
    void TearDown() override
    {
        while (cx->slot[UT_SLOT_MEMORY])
            sutmmsh(cx);
        EXPECT_EQ(utcnd(cx), 0);
    }
    Manager *manager() { return static_cast<Manager *>(cx->slot[UT_SLOT_MEMORY]); }
};

}  // namespace

TEST_F(OwnBlocks, NoChunkIsCarvedAndABlockHoldsWhatACarvedOneWould)
{
    // 1 to 16 bytes are 16 usable, 17 to 32 are 32: the carved block less its header.
    auto *small = static_cast<char *>(sutmmal(cx, 1));
    auto *wider = static_cast<char *>(sutmmal(cx, 17));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(wider, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % ALIGN, 0u);
    std::memset(small, 1, 16);
    std::memset(wider, 2, 32);
    EXPECT_TRUE(manager()->chunks.empty());
    EXPECT_EQ(manager()->own_blocks.size(), 2u);
    EXPECT_EQ(sutmmal(cx, size_t(UINT32_MAX)), nullptr);
    sutmmfr(cx, small);
    sutmmfr(cx, wider);
    EXPECT_TRUE(manager()->own_blocks.empty());
}

TEST_F(OwnBlocks, FreeAndResizeIgnoreWhatThePoolDidNotHandOut)
{
    auto *a = static_cast<char *>(sutmmal(cx, 64));
    int local = 0;
    void *heap = std::malloc(32);
    sutmmfr(cx, &local);
    sutmmfr(cx, heap);
    sutmmfr(cx, a + 16);
    EXPECT_EQ(sutmmrl(cx, heap, 10), nullptr);
    EXPECT_EQ(sutmmrl(cx, a + 16, 10), nullptr);
    EXPECT_EQ(manager()->own_blocks.size(), 1u);
    sutmmfr(cx, a);
    sutmmfr(cx, a);  // already free
    EXPECT_EQ(sutmmrl(cx, a, 10), nullptr);
    EXPECT_TRUE(manager()->own_blocks.empty());
    std::free(heap);
}

TEST_F(OwnBlocks, ResizeCopiesTheSmallerOfOldUsableAndNewSize)
{
    auto *p = static_cast<unsigned char *>(sutmmal(cx, 20));  // 32 usable
    for (int i = 0; i < 32; ++i)
        p[i] = static_cast<unsigned char>(i + 1);
    auto *grown = static_cast<unsigned char *>(sutmmrl(cx, p, 100));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(grown[i], i + 1) << i;
    auto *shrunk = static_cast<unsigned char *>(sutmmrl(cx, grown, 5));  // 16 usable, 5 kept
    ASSERT_NE(shrunk, nullptr);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(shrunk[i], i + 1) << i;
    auto *minimal = static_cast<unsigned char *>(sutmmlr(cx, shrunk, 0, __FILE__, __LINE__));
    ASSERT_NE(minimal, nullptr);
    EXPECT_EQ(manager()->own_blocks.size(), 1u);
    sutmmlf(cx, minimal, __FILE__, __LINE__);
}

// Blocks left at the last shut-down go with it (the leak check at the program's end would
// name them otherwise), and the budget of the out-of-memory tests still holds.
TEST_F(OwnBlocks, TheLastShutDownFreesWhatIsLeftAndTheBudgetHolds)
{
    ASSERT_EQ(sutmmst(cx), 0);
    auto *p = static_cast<char *>(sutmmal(cx, 30000));
    ASSERT_NE(sutmmal(cx, 8), nullptr);
    EXPECT_EQ(sutmmsh(cx), 0);
    std::memset(p, 1, 30000);  // still held: one user is left
    manager()->budget = 1;
    EXPECT_NE(sutmmal(cx, 8), nullptr);
    EXPECT_EQ(sutmmal(cx, 8), nullptr);
    EXPECT_EQ(sutmmrl(cx, p, 40000), nullptr);
    EXPECT_EQ(manager()->own_blocks.size(), 3u);
    EXPECT_EQ(sutmmsh(cx), 0);
    EXPECT_EQ(cx->slot[UT_SLOT_MEMORY], nullptr);
}

TEST_F(OwnBlocks, TouchingMemoryNotHeldStopsTheProgram)
{
    EXPECT_DEATH(
        {
            auto *p = static_cast<char *>(sutmmal(cx, 40));
            sutmmfr(cx, p);
            p[0] = 1;
        },
        "heap-use-after-free");
    EXPECT_DEATH(
        {
            auto *p = static_cast<char *>(sutmmal(cx, 40));  // 48 usable
            std::printf("%d\n", p[48]);
        },
        "heap-buffer-overflow");
}

#if defined(QUISTAL_LEAK_PROBE)
// A block its caller lost while the pool lives on is named by the leak check after the call
// that asked for it, not after whoever first made the pool ask the C library for memory.
TEST(OwnBlocksLeakCheck, ALeakedBlockIsNamedAfterTheCallThatAskedForIt)
{
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=1 '") + QUISTAL_LEAK_PROBE + "' 2>&1 >/dev/null";
    FILE *child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string report;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;)
        report.append(buffer, n);
    const int status = pclose(child);
    EXPECT_NE(status, 0);
    EXPECT_NE(report.find("LeakSanitizer"), std::string::npos) << report;
    EXPECT_NE(report.find("leaky_toolkit_step"), std::string::npos) << report;
    EXPECT_EQ(report.find("warm_the_pool_elsewhere"), std::string::npos) << report;
}
#endif

#endif
