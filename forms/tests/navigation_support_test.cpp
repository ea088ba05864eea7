// What navigation and the interpreter take from the data layer: navigation blocks, the
// block's navigation style applied to a step at the edge of a record, and whether a default
// action is called from inside its own trigger.
#include <gtest/gtest.h>

#include <string>

#include "forms/test_host.h"
#include "ifkzqn.h"
#include "ifmi.h"

namespace {

struct Navigation : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        rowid.iffi_flg = 0;  // the ring's head is never entered
        rowid.next = &a;
        a.next = &b;
        b.next = &last;
        last.next = &rowid;
        block.runtime = &rt;
        other.runtime = &rt_other;
        block.next = &other;
        other.next = &block;
        run.block = &block;
    }
    forms_contexts f;
    pifgc c = nullptr;
    iffi_item rowid{"ROWID", 0, nullptr}, a{"A", 0, nullptr}, b{"B", 0, nullptr}, last{"C", 0, nullptr};
    ifbk_runtime rt, rt_other;
    ifbk block{"ORDERS", 0, 0x100, &rowid, nullptr}, other{"LINES", 0, 0x100, nullptr, nullptr};
    ifxc run{};
};

TEST_F(Navigation, BlocksFollowExplicitNamesThenEnterableRingNeighbours)
{
    EXPECT_EQ(ifkupd_next_navigation_block(c, &block), &other);
    EXPECT_EQ(ifkupd_previous_navigation_block(c, &block), &other);
    other.marks = 0;  // not enterable: the block is its own neighbour
    EXPECT_EQ(ifkupd_next_navigation_block(c, &block), &block);
    block.next_navigation = &other;
    EXPECT_EQ(ifkupd_next_navigation_block(c, &block), &other);
    EXPECT_STREQ(ifkupd_navigation_style_name(c, 2), "CHANGE_BLOCK");
    EXPECT_STREQ(ifkupd_navigation_style_name(c, 3), "");
    EXPECT_EQ(iffrf_first_navigable_item(c, &block), &a);
    int32_t wrapped = 0;
    EXPECT_EQ(iffrf_next_navigable_item(c, &block, &last, &wrapped), &a);
    EXPECT_EQ(wrapped, 1);
    EXPECT_EQ(iffrf_next_navigable_item(c, &block, &a, &wrapped), &b);
    EXPECT_EQ(wrapped, 0);
    // Explicit next items that circle without the item itself end after a bounded walk.
    b.iffi_flg = last.iffi_flg = 0;
    b.next_navigation = &last;
    last.next_navigation = &b;
    a.next_navigation = &b;
    iffi_item *reached = iffrf_next_navigable_item(c, &block, &a, &wrapped);
    EXPECT_TRUE(reached == &b || reached == &last);
    EXPECT_EQ(wrapped, 0);
}

TEST_F(Navigation, StyleAtTheEdgeOfARecord)
{
    const struct {
        int32_t style;
        bool alone;       // the block is its own next and previous navigation block
        int32_t code;
        iffi_item Navigation::*from;
        int32_t result, new_code;
        uint32_t new_flags;
    } cases[] = {
        {IFBK_SAME_RECORD, false, 1, &Navigation::last, 0, 1, 0x0000000C},
        {IFBK_CHANGE_RECORD, false, 1, &Navigation::last, 0, 67, 0x05001010},
        {IFBK_CHANGE_RECORD, false, 1, &Navigation::a, 0, 1, 0x0000000C},
        {IFBK_CHANGE_BLOCK, false, 1, &Navigation::last, 0, 71, 0x01000020},
        {IFBK_CHANGE_BLOCK, true, 1, &Navigation::last, 2013, 1, 0x0000000C},
        {IFBK_CHANGE_RECORD, false, 2, &Navigation::a, 0, 68, 0x15000010},
        {IFBK_CHANGE_BLOCK, false, 2, &Navigation::a, 0, 72, 0x11000020},
        {IFBK_CHANGE_BLOCK, true, 2, &Navigation::a, 2013, 2, 0x0000000A},
        {IFBK_CHANGE_RECORD, false, 2, &Navigation::b, 0, 2, 0x0000000A},
        {IFBK_SAME_RECORD, true, 71, &Navigation::a, 2013, 71, 0x01000020},
        {IFBK_SAME_RECORD, true, 72, &Navigation::a, 2013, 72, 0x01000020},
        {IFBK_SAME_RECORD, false, 71, &Navigation::a, 0, 71, 0x01000020},
    };
    for (const auto &k : cases) {
        block.navigation_style = k.style;
        other.marks = k.alone ? 0 : 0x100;
        run.item = &(this->*k.from);
        ifmi step{nullptr, 0, 0, nullptr, nullptr};
        ifmi_recode(&step, k.code, 0);
        c->last_message[0] = '\0';
        EXPECT_EQ(ifkupd_navigation_wrap(c, &block, &run, &step), k.result) << k.style << " " << k.code;
        EXPECT_EQ(step.ifmi_ccd, k.new_code) << k.style << " " << k.code;
        EXPECT_EQ(step.ifmi_flg, k.new_flags) << k.style << " " << k.code;
        if (k.result == 2013)
            EXPECT_EQ(std::string(c->last_message).find(k.code == 72 || k.code == 2 ? "no previous" : "no next") !=
                          std::string::npos,
                      true)
                << c->last_message;
        else
            EXPECT_STREQ(c->last_message, "");
    }
    // Not in enter-query mode.
    rt.query_mode = 1;
    block.navigation_style = IFBK_CHANGE_RECORD;
    run.item = &last;
    ifmi step{nullptr, 1, 0xC, nullptr, nullptr};
    EXPECT_EQ(ifkupd_navigation_wrap(c, &block, &run, &step), 0);
    EXPECT_EQ(step.ifmi_ccd, 1);
}

TEST_F(Navigation, DefaultActionsRunOnlyInsideTheirOwnTrigger)
{
    // ON-INSERT (51) on the item and on the block, ON-UPDATE (61) on the block only,
    // ON-COMMIT (46) on the form.
    const ifzmac_trigger_entry item_triggers[] = {{51, 0x8}};
    const ifzmac_trigger_entry block_triggers[] = {{51, 0x8}, {61, 0x8}};
    const ifzmac_trigger_entry form_triggers[] = {{46, 0x8}};
    a.triggers = item_triggers;
    a.trigger_count = 1;
    block.triggers = block_triggers;
    block.trigger_count = 2;
    iffm form{};
    form.triggers = form_triggers;
    form.trigger_count = 1;
    run.form = &form;
    ifmc bottom{}, updating{}, inserting{};
    updating.below = &bottom;
    updating.trigger = &block_triggers[1];
    inserting.below = &updating;
    inserting.trigger = &block_triggers[0];
    run.frames = &inserting;
    // The item's own ON-INSERT is the one found, and no frame runs it.
    EXPECT_EQ(iftmnu_trigger_in_frames(c, &run, 51, &block, &a, 0), nullptr);
    EXPECT_EQ(iftmnu_trigger_in_frames(c, &run, 51, &block, &b, 0), &block_triggers[0]);
    EXPECT_EQ(iftmnu_trigger_in_frames(c, &run, 61, &block, &b, 0), &block_triggers[1]);
    EXPECT_EQ(iftmnu_trigger_in_frames(c, &run, 61, &block, &b, 1), nullptr);
    EXPECT_EQ(iftmnu_trigger_in_frames(c, &run, 46, &block, &b, 0), nullptr);
    inserting.trigger = &form_triggers[0];
    EXPECT_EQ(iftmnu_trigger_in_frames(c, &run, 46, &block, &a, 1), &form_triggers[0]);
    EXPECT_EQ(iftmnu_trigger_in_frames(c, &run, 48, &block, &a, 0), nullptr);
    EXPECT_EQ(iftmnu_trigger_in_frames(c, nullptr, 46, &block, &a, 0), nullptr);
}

} // namespace
