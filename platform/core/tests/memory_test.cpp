// Zero-filled blocks, on either side of the size above which they come cleared from the C
// library, and the per-thread store of freed blocks that serves them.
#include "core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool cleared(const unsigned char *block, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (block[i] != 0)
            return false;
    return true;
}

}  // namespace

TEST(ZeroedMemory, EveryBlockComesClearedEvenWhereADirtyOneWasFreed)
{
    for (size_t size : {size_t(1), size_t(24), size_t(100), size_t(1000), size_t(4096), size_t(64 * 1024),
                        size_t(64 * 1024 + 1), size_t(1 << 20)}) {
        SCOPED_TRACE(size);
        // Blocks of the size just freed full of ones are what the C library hands out next.
        for (int round = 0; round < 3; ++round) {
            unsigned char *dirty[8];
            for (auto &d : dirty) {
                d = static_cast<unsigned char *>(std::malloc(size));
                ASSERT_NE(d, nullptr);
                std::memset(d, 0xFF, size);
            }
            for (auto *d : dirty)
                std::free(d);
            unsigned char *block[8];
            for (auto &b : block) {
                b = static_cast<unsigned char *>(core_alloc_zeroed(size));
                ASSERT_NE(b, nullptr);
                EXPECT_TRUE(cleared(b, size));
                std::memset(b, 0xFF, size);
            }
            for (auto *b : block)
                std::free(b);
        }
    }
}

// Blocks freed through the store come back for requests of every size they can hold, always
// cleared and never smaller than asked (the checked build would catch a write past one);
// the largest sizes pass straight through.
TEST(ZeroedMemory, KeptBlocksServeLaterRequestsClearedAndLargeEnough)
{
    const size_t sizes[] = {1, 8, 23, 24, 25, 40, 41, 100, 512, 1000, 2040, 2048, 2049, 5000, 70000};
    for (int round = 0; round < 4; ++round)
        for (size_t size : sizes) {
            SCOPED_TRACE(size);
            unsigned char *blocks[16];
            for (auto &b : blocks) {
                b = static_cast<unsigned char *>(core_alloc_zeroed(size));
                ASSERT_NE(b, nullptr);
                EXPECT_TRUE(cleared(b, size));
                std::memset(b, 0xA5, size);
            }
            // Some go back through the store by their size or with it, some straight to the
            // C library.
            for (size_t i = 0; i < 16; ++i) {
                if (i % 3 == 0)
                    std::free(blocks[i]);
                else if (i % 3 == 1)
                    core_free(blocks[i]);
                else
                    core_free_sized(blocks[i], size);
            }
        }
    // Blocks of the C library's own making are taken too, and a null block is nothing.
    core_free(std::malloc(64));
    core_free(nullptr);
    core_free_sized(nullptr, 10);
    // A plain block is as large as asked and keeps what is written in it.
    auto *plain = static_cast<unsigned char *>(core_alloc(300));
    ASSERT_NE(plain, nullptr);
    std::memset(plain, 7, 300);
    EXPECT_EQ(plain[299], 7);
    core_free_sized(plain, 300);
}

// A thread's kept blocks go back to the C library when it ends (the leak check at exit
// would name them otherwise), and a block it freed is not used by another thread.
TEST(ZeroedMemory, AThreadsKeptBlocksAreGivenBackWhenItEnds)
{
    void *handed = core_alloc_zeroed(200);
    std::thread worker([handed] {
        for (int i = 0; i < 100; ++i)
            core_free(core_alloc_zeroed(size_t(16 + i * 8)));
        core_free(handed);
    });
    worker.join();
    void *mine = core_alloc_zeroed(200);
    EXPECT_NE(mine, nullptr);
    core_free(mine);
}

#if defined(__SANITIZE_ADDRESS__)
// A block is out of bounds from its free on (the checked build keeps none for reuse), so a use
// after its free is caught.
TEST(ZeroedMemoryDeathTest, AUseOfABlockAfterItsFreeIsCaught)
{
    EXPECT_DEATH(
        {
            auto *b = static_cast<volatile unsigned char *>(core_alloc_zeroed(100));
            core_free(const_cast<unsigned char *>(b));
            b[50] = 1;
        },
        "heap-use-after-free");
}
#endif

#if defined(__SANITIZE_ADDRESS__) && defined(CORE_LEAK_PROBE)
// A block leaked after the store served others of its size is named by the leak check after
// the call that asked for it, not after whoever first asked the C library for its memory.
TEST(ZeroedMemory, ALeakedBlockIsNamedAfterTheCallThatAskedForIt)
{
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=1 '") + CORE_LEAK_PROBE + "' 2>&1 >/dev/null";
    FILE *child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string report;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;)
        report.append(buffer, n);
    const int status = pclose(child);
    EXPECT_NE(status, 0);
    EXPECT_NE(report.find("LeakSanitizer"), std::string::npos) << report;
    EXPECT_NE(report.find("leaky_default_layout_step"), std::string::npos) << report;
    EXPECT_EQ(report.find("warm_the_store_elsewhere"), std::string::npos) << report;
}
#endif
