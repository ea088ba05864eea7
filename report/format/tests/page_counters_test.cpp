// Page counters: logical and panel counting, restart and frozen states, save and restore, and
// the values of the page-source field kinds.
#include <gtest/gtest.h>

#include "format.h"

namespace {

// Checks how page counters advance over body and header pages, and which values fields read from
// them. Each case makes a fresh Counters, whose layout gives the body two panels across and two
// down, then steps its own counters through pgnum_advance and compares the values.
struct Counters {
    run_context *rc = run_context_create(2);
    pgnum_layout layout{{{1, 1}, {2, 2}, {1, 1}}, 40, 30, 40, 30, 0};
    ~Counters() { run_context_destroy(rc); }
};

TEST(PageCounters, LogicalCounterRestartsAtItsStart)
{
    Counters t;
    // State 2 makes the next advance set the start value, 1, instead of adding the step.
    pgnum_counter c{PGNUM_BODY, 1, 1, 0, 0, 2};
    pgnum_advance(t.rc, &c, 1, PGNUM_BODY, &t.layout);
    EXPECT_EQ(c.value, 1);
    pgnum_advance(t.rc, &c, 1, PGNUM_BODY, &t.layout);
    EXPECT_EQ(c.value, 2);
    // A header page leaves the counter alone, as its flags name only the body.
    pgnum_advance(t.rc, &c, 1, PGNUM_HEADER, &t.layout);
    EXPECT_EQ(c.value, 2);
    pgnum_set_state(t.rc, &c, 1, 2);
    pgnum_advance(t.rc, &c, 1, PGNUM_BODY, &t.layout);
    EXPECT_EQ(c.value, 1);
}

TEST(PageCounters, PanelCounterHoldsThePagesLastPanel)
{
    Counters t;
    pgnum_counter c{PGNUM_BODY | PGNUM_PANELS, 1, 1, 0, 0, 2};
    pgnum_advance(t.rc, &c, 1, PGNUM_BODY, &t.layout);
    EXPECT_EQ(c.value, 4);
    int32_t values[4];
    // One position in each panel. The counter holds the page's last number, 4, so a field in panel
    // 2 shows 4 - 4 + 2 = 2.
    const pgnum_position at[4] = {{5, 5, 3}, {45, 5, 3}, {5, 35, 3}, {45, 35, 3}};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(pgnum_field_value(t.rc, 128, &c, &at[i], &t.layout, &values[i]), 1);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 3);
    EXPECT_EQ(values[3], 4);
    // Counting down first, the left column takes 1 and 2, so the top right panel becomes 3.
    t.layout.down_first = 1;
    EXPECT_EQ(pgnum_panel_number(t.rc, &at[1], &t.layout), 3);
    pgnum_advance(t.rc, &c, 1, PGNUM_BODY, &t.layout);
    EXPECT_EQ(c.value, 8);
    int32_t panels = 0;
    ASSERT_EQ(pgnum_field_value(t.rc, 32, &c, &at[0], &t.layout, &panels), 1);
    EXPECT_EQ(panels, 4);
    // A value no call would give, to show that an answer of 0 leaves the result untouched.
    int32_t unset = -7;
    EXPECT_EQ(pgnum_field_value(t.rc, 2, &c, &at[0], &t.layout, &unset), 0);
    EXPECT_EQ(unset, -7);
}

TEST(PageCounters, FrozenCountersAndSaveRestore)
{
    Counters t;
    // The first counter is frozen by state 3 and stays at 5; the second goes from 10 by its step
    // of 2 to 12.
    pgnum_counter c[2] = {{PGNUM_BODY, 1, 1, 7, 5, 3}, {PGNUM_BODY, 1, 2, 0, 10, 1}};
    pgnum_saved *saved = nullptr;
    ASSERT_EQ(pgnum_save(t.rc, c, 2, &saved), 0u);
    pgnum_advance(t.rc, c, 2, PGNUM_BODY, &t.layout);
    EXPECT_EQ(c[0].value, 5);
    EXPECT_EQ(c[1].value, 12);
    pgnum_restore(t.rc, c, 2, saved);
    EXPECT_EQ(c[1].value, 10);
    EXPECT_EQ(c[1].state, 1);
}

} // namespace
