// Blocks, cells and the interning of boxes by type and by kind.
#include "hollvard.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// These tests check the block and cell allocators, and the boxes that yvmhtg1 and yvmhtg2 make
// through a context. A cell's four-byte header lies just before its payload, so header() and
// set_header() step back from the payload pointer to read or plant tag bits.
uint32_t header(void *payload)
{
    uint32_t h;
    std::memcpy(&h, static_cast<unsigned char *>(payload) - 4, 4);
    return h;
}

void set_header(void *payload, uint32_t h)
{
    std::memcpy(static_cast<unsigned char *>(payload) - 4, &h, 4);
}

TEST(Blocks, SizesAboveSixteenBitsAreRefusedNotWrapped)
{
    // 70,000 would be 4,464 bytes if cut to 16 bits.
    EXPECT_EQ(yvsdgm(70000), nullptr);
    void *largest = yvsdgm(65535);
    ASSERT_NE(largest, nullptr);
    // Writing to the whole block shows that the full size asked for can be used.
    std::memset(largest, 0xAB, 65535);
    EXPECT_EQ(yvsdfm(largest), largest);
    EXPECT_EQ(yvsdfm(nullptr), nullptr);
}

TEST(Cells, LargestPayloadFillsTheLargestBlockAndStartsAtHeaderZero)
{
    // 65,531 bytes and the 4 of the header make 65,535, the largest block. One byte more is
    // refused below.
    void *cell = yvmhml(nullptr, 65531, "x");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(header(cell), 0u);
    std::memset(cell, 1, 65531);
    EXPECT_EQ(yvmhfr(nullptr, cell), 2);
    EXPECT_EQ(yvmhml(nullptr, 65532, "x"), nullptr);
}

TEST(Cells, TaggingInPlaceReplacesOneNibbleAndClearsTheHighBits)
{
    void *cell = yvmhml(nullptr, 8, "x");
    // Of 0x1A5, yvmhtg1 replaces the lowest nibble (0xA2) and yvmhtg2 the next one (0x35). Both
    // drop the 0x100.
    set_header(cell, 0x1A5);
    EXPECT_EQ(yvmhtg1(nullptr, 2, cell, 0), cell);
    EXPECT_EQ(header(cell), 0xA2u);
    set_header(cell, 0x1A5);
    EXPECT_EQ(yvmhtg2(nullptr, 3, cell, 0), cell);
    EXPECT_EQ(header(cell), 0x35u);
    yvmhfr(nullptr, cell);
}

TEST(Boxes, OnePairGivesOneBoxAndBoxesAreFreedWithTheContext)
{
    yvmmctx *context = yvmmst();
    ASSERT_NE(context, nullptr);
    // Null and 1 serve as plain values here; 1 doesn't point to an object.
    for (void *datum : {static_cast<void *>(nullptr), reinterpret_cast<void *>(1)}) {
        void *a = yvmhtg1(context, 3, datum, 0);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(yvmhtg1(context, 3, datum, 0), a);
        EXPECT_EQ(header(a), 0x103u);
        void *other = yvmhtg1(context, 4, datum, 0);
        EXPECT_NE(other, a);
        EXPECT_EQ(header(other), 0x104u);
    }
    int value = 7;
    void *boxed = yvmhtg2(context, 5, &value, 1);
    // A box carries 0x100, and yvmhtg2 puts its 5 in the second nibble, which gives 0x150.
    EXPECT_EQ(header(boxed), 0x150u);
    void *inside;
    std::memcpy(&inside, boxed, sizeof inside);
    EXPECT_EQ(inside, &value);
    EXPECT_EQ(yvmhtg2(context, 5, &value, 1), boxed);
    // Same datum, same number, but tagged through the other function: that is a separate box.
    EXPECT_NE(yvmhtg1(context, 5, &value, 1), boxed);
    // 16 doesn't fit in a nibble.
    EXPECT_EQ(yvmhtg1(context, 16, nullptr, 1), nullptr);
    context->state = 2;
    EXPECT_EQ(yvmmre(context), context);
    EXPECT_EQ(context->state, 0u);
    EXPECT_EQ(yvmmre(nullptr), nullptr);
    EXPECT_EQ(yvmmds(context), 0);
}

TEST(Boxes, DefaultHashAndEquality)
{
    // With no context the hash is the remainder: 17 modulo 5 is 2.
    EXPECT_EQ(yvmhhs(nullptr, 17, 5), 2u);
    int x = 0;
    EXPECT_EQ(yvmheqfn(nullptr, &x, &x), 1);
    EXPECT_EQ(yvmheqfn(nullptr, nullptr, &x), 0);
}

}  // namespace
