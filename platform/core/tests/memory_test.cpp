// Zero-filled blocks, on either side of the size above which they come cleared from the C
// library, and the per-thread store of freed blocks that serves them.
#include "core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
// A kept block stays out of bounds until it is handed out again, so a use after its free is
// still caught.
TEST(ZeroedMemoryDeathTest, AUseOfAKeptBlockAfterItsFreeIsCaught)
{
    EXPECT_DEATH(
        {
            auto *b = static_cast<volatile unsigned char *>(core_alloc_zeroed(100));
            core_free(const_cast<unsigned char *>(b));
            b[50] = 1;
        },
        "use-after-poison");
}
#endif
