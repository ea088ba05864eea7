#include "ut_context.h"

#include <gtest/gtest.h>

TEST(ContextBlock, NewBlockHasNullSlotsAndDestroys)
{
    ut_context *cx = utcnc();
    ASSERT_NE(cx, nullptr);
    for (void *slot : cx->slot)
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(utcnd(cx), 0);
}

TEST(ContextBlock, DestroyRefusedWhileASlotIsFilled)
{
    ut_context *cx = utcnc();
    int record = 0;
    cx->slot[UT_SLOT_QUARK] = &record;
    EXPECT_EQ(utcnd(cx), 1);
    cx->slot[UT_SLOT_QUARK] = nullptr;
    EXPECT_EQ(utcnd(cx), 0);
}

TEST(ContextBlock, NullBlockDestroysToZero)
{
    EXPECT_EQ(utcnd(nullptr), 0);
}
