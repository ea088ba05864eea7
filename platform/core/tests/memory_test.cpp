// Zero-filled blocks, on either side of the size above which they come cleared from the C
// library.
#include "core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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
                size_t set = 0;
                for (size_t i = 0; i < size; ++i)
                    set += b[i] != 0;
                EXPECT_EQ(set, 0u);
                std::memset(b, 0xFF, size);
            }
            for (auto *b : block)
                std::free(b);
        }
    }
}
