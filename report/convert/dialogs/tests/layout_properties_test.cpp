// A layout object's property page over the shipped sample report: the repeating frame's
// widow, spacing and records-per-page items checked before anything is written, a field whose
// source column went away refused with 640, and what a written page reads back as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tests/dunmarr_fixture.h"
#include "dmd_dialogs.h"
#include "temporary_folder.h"
#include "ymbdlg.h"

namespace {

// Each test reads the sample report anew, so what one test writes to its objects does not reach
// the next.
class LayoutProperties : public ::testing::Test {
protected:
    ConverterRun run;
    TemporaryFolder folder{"lh-properties"};
    defhandle *module = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(msg_init(run.rc), 1);
        module = defmod_read_text_file(run.rc, run.ctx, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
        ASSERT_NE(module, nullptr) << run.all();
        run.rc->current_module = module;
    }
    void TearDown() override
    {
        run.rc->current_module = nullptr;
        // The module is null when the reading failed, as TearDown runs even after a fatal failure
        // in SetUp.
        if (module)
            defmod_free(run.rc, module);
    }
    std::vector<defhandle *> of_kind(int32_t kind)
    {
        // kind_lists is indexed by the object kind. The result is a copy of the handles, empty
        // when the module has no list for that kind.
        auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
        ca_list *list = m->kind_lists[kind];
        defmem_unlock(run.rc, module);
        std::vector<defhandle *> out;
        for (int32_t i = 0; list && i < calpnitems(run.rc->ca, list); ++i)
            out.push_back(reinterpret_cast<defhandle *>(calpitem(run.rc->ca, list, i)));
        return out;
    }
    defhandle *repeating_frame()
    {
        // A frame counts as repeating when property 300, its group, is not 0; the first such frame
        // is taken.
        for (defhandle *f : of_kind(DEFK_FRAME)) {
            int32_t group = 0;
            dlg_get_object_property(run.rc, f, 300, &group);
            if (group)
                return f;
        }
        return nullptr;
    }
    lh_property_item &item(lh_object_dialog_data &data, int32_t property)
    {
        // Returns a reference, so a test edits the dialog's own item. A property the page does not
        // have gives one shared static item, and a write to that reaches no dialog.
        for (lh_property_item &i : data.items)
            if (i.property == property)
                return i;
        static lh_property_item none;
        return none;
    }
    // The refusal's message: pending, or already shown.
    bool refused_with(uint32_t code)
    {
        const bool pending = (run.rc->pending_flags & ERR_PENDING_SET) && run.rc->pending_code == code;
        bool shown = false;
        // A shown message counts when its text contains the digits of the code. Both places are
        // cleared afterwards, so a second call for the same refusal returns false.
        for (const std::string &m : run.messages())
            shown = shown || m.find(std::to_string(code)) != std::string::npos;
        run.rc->pending_flags = 0;
        run.rc->pending_code = 0;
        run.clear_messages();
        return pending || shown;
    }
    int32_t property16(defhandle *object, int32_t number)
    {
        // The getter writes through an untyped pointer, so the variable must have the property's
        // own size: 23, 304, 407 and 408 are read as 16 bits, while 302, 400, 405 and 409 go
        // through property32.
        int16_t v = 0;
        dlg_get_object_property(run.rc, object, number, &v);
        return v;
    }
    int32_t property32(defhandle *object, int32_t number)
    {
        int32_t v = 0;
        dlg_get_object_property(run.rc, object, number, &v);
        return v;
    }
};

TEST_F(LayoutProperties, TheRepeatingFramesNumbersAreCheckedBeforeAnythingIsWritten)
{
    defhandle *frame = repeating_frame();
    ASSERT_NE(frame, nullptr);
    lh_object_dialog_data data;
    // Page 12 belongs to the repeating frame; the field test below opens 13.
    ASSERT_EQ(lh_object_dialog_open(run.rc, frame, 12, &data), 1) << run.all();
    EXPECT_STREQ(data.resource, "ymbwlr");
    ASSERT_EQ(data.items.size(), 16u);
    // Both values are read before any apply and serve as the baseline for every refused row.
    const int32_t widows_before = property16(frame, 23), spacing_before = property32(frame, 302);
    // Records per page (304) and widows (23) run from 1 to 32767, the spacings 302 and 303 from 0
    // to 512. The refused rows must stay ahead of the accepted ones: an accepted row writes to the
    // frame, and the baseline taken above would no longer hold for a refusal after it.
    const struct {
        int32_t property;
        const char *text;
        int32_t ok;
    } cases[] = {
        {304, "0", 0}, {304, "32768", 0}, {304, "x", 0}, {23, "0", 0}, {23, "40000", 0},
        {302, "512.0001", 0}, {302, "600", 0}, {302, "-1", 0}, {303, "513", 0},
        {302, "512", 1}, {304, "32767", 1}, {304, "1", 1}, {23, "32767", 1}, {302, "0", 1},
    };
    for (const auto &c : cases) {
        // Each row starts from the page as it was opened, so just one item differs from it.
        lh_object_dialog_data copy = data;
        item(copy, c.property).text = c.text;
        EXPECT_EQ(lh_object_dialog_apply(run.rc, &copy), c.ok) << c.property << " " << c.text;
        if (!c.ok) {
            // A refusal names the item at fault in focus_item, so it may not be negative.
            EXPECT_GE(copy.focus_item, 0) << c.text;
            EXPECT_TRUE((run.rc->pending_flags & ERR_PENDING_SET) || !run.messages().empty()) << c.text;
            EXPECT_EQ(property16(frame, 23), widows_before) << c.text;
            EXPECT_EQ(property32(frame, 302), spacing_before) << c.text;
        }
        run.rc->pending_flags = 0;
        run.clear_messages();
    }
    // Empty widow and records-per-page items: 1 and no limit.
    item(data, 23).text = "";
    item(data, 304).text = " ";
    item(data, 302).text = "0.25";
    ASSERT_EQ(lh_object_dialog_apply(run.rc, &data), 1) << run.all();
    // Empty widows are stored as 1 and blank records per page as -1, which means no limit. Spacing
    // is held in ten-thousandths: 0.25 becomes 2500, so the refused 512.0001 is one step above the
    // largest value.
    EXPECT_EQ(property16(frame, 23), 1);
    EXPECT_EQ(property16(frame, 304), -1);
    EXPECT_EQ(property32(frame, 302), 2500);
    lh_object_dialog_data again;
    ASSERT_EQ(lh_object_dialog_open(run.rc, frame, 12, &again), 1);
    // The stored 1 and -1 both read back as empty text, and 2500 as ".25" without a leading zero.
    EXPECT_EQ(item(again, 23).text, "");
    EXPECT_EQ(item(again, 304).text, "");
    EXPECT_EQ(item(again, 302).text, ".25");
    // Only the direction changed: the whole layout hears of it.
    item(again, 301).value = (item(again, 301).value + 1) % 4;
    ASSERT_EQ(lh_object_dialog_apply(run.rc, &again), 1) << run.all();
    EXPECT_TRUE(again.layout_affected);
    // The same data is applied again, so the apply must also take layout_affected back to false,
    // not just set it.
    ASSERT_EQ(lh_object_dialog_apply(run.rc, &again), 1) << run.all();
    EXPECT_FALSE(again.layout_affected) << "the same values written twice change nothing more";
}

TEST_F(LayoutProperties, InCharacterCellsOnlyNoSpacingIsTaken)
{
    defhandle *frame = repeating_frame();
    ASSERT_NE(frame, nullptr);
    auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
    defhandle *layout = m->layout;
    defmem_unlock(run.rc, module);
    // Units 3 makes the layout measure in character cells. It is set before the page is opened, so
    // both the open and the apply see it.
    static_cast<defobj_layout *>(defmem_lock(run.rc, layout))->units = 3;
    defmem_unlock(run.rc, layout);
    lh_object_dialog_data data;
    ASSERT_EQ(lh_object_dialog_open(run.rc, frame, 12, &data), 1);
    item(data, 302).text = "1";
    EXPECT_EQ(lh_object_dialog_apply(run.rc, &data), 0);
    EXPECT_TRUE(refused_with(630));
    // Both spacings are set to 0, so that neither is left to cause a refusal; 0 is the one value
    // shown to be taken in this unit.
    item(data, 302).text = "0";
    item(data, 303).text = "0";
    EXPECT_EQ(lh_object_dialog_apply(run.rc, &data), 1) << run.all();
}

TEST_F(LayoutProperties, AFieldWhoseSourceWentAwayIsRefusedWith640)
{
    const std::vector<defhandle *> fields = of_kind(DEFK_FIELD);
    ASSERT_FALSE(fields.empty());
    defhandle *field = nullptr;
    // Only a field whose source id is 100 or more will do, as its source must be a column that can
    // be deleted. The loop has no break, so the last match is used.
    for (defhandle *f : fields)
        if (property32(f, 400) >= 100)
            field = f;
    ASSERT_NE(field, nullptr);
    lh_object_dialog_data data;
    ASSERT_EQ(lh_object_dialog_open(run.rc, field, 13, &data), 1) << run.all();
    // The untouched page must pass first; the refusal further down can then come only from the
    // missing column.
    ASSERT_EQ(lh_object_dialog_apply(run.rc, &data), 1) << run.all();
    // Its column deleted while the page is open.
    defhandle *source = defobj_find_by_id(run.rc, module, static_cast<uint32_t>(property32(field, 400)));
    ASSERT_NE(source, nullptr);
    defobj_attach(run.rc, module, source, 1);
    // The page is not opened again: the apply itself has to look whether the source still exists.
    EXPECT_EQ(lh_object_dialog_apply(run.rc, &data), 0);
    EXPECT_TRUE(refused_with(640));
    EXPECT_EQ(data.focus_item, 3);
    // A built-in source is always there.
    item(data, 400).value = 2;
    EXPECT_EQ(lh_object_dialog_apply(run.rc, &data), 1) << run.all();
    EXPECT_EQ(property32(field, 400), 2);
    defobj_attach(run.rc, module, source, 0);
}

}  // namespace

namespace {

// A field's page numbering: start and increment from 1 to 32767; the frames that print in a
// direction, then the report, restart it.
TEST_F(LayoutProperties, PageNumberingTakesStartAndIncrementFrom1To32767)
{
    defhandle *field = of_kind(DEFK_FIELD).front();
    lh_frame_settings settings;
    ASSERT_EQ(lh_dialog_frame_settings(run.rc, field, &settings), 1) << run.all();
    ASSERT_FALSE(settings.frames.empty());
    // frames and frame_ids run in parallel; the last entry is the report, with id 1.
    EXPECT_EQ(settings.frames.back(), "Report");
    EXPECT_EQ(settings.frame_ids.back(), 1u);
    size_t directed = 0;
    for (defhandle *f : of_kind(DEFK_FRAME)) {
        // The comparison yields 0 or 1, so directed counts the frames with a direction; the list
        // must hold these and the report, hence the + 1.
        directed += static_cast<defobj_frame *>(defmem_lock(run.rc, f))->direction != 0;
        defmem_unlock(run.rc, f);
    }
    EXPECT_EQ(settings.frames.size(), directed + 1);
    // Empty text is refused here, unlike the widow item of the frame's page, where it means 1.
    for (const char *bad : {"0", "40000", "", "x"}) {
        lh_frame_settings copy = settings;
        copy.start = bad;
        EXPECT_EQ(lh_frame_settings_apply(run.rc, &copy), 0) << bad;
        EXPECT_EQ(copy.focus_item, 3) << bad;
        run.rc->pending_flags = 0;
        run.clear_messages();
    }
    settings.start = "32767";
    settings.increment = "1";
    settings.flags[1] = true;
    // selected is an index into frames; the id at the same place in frame_ids is what property 409
    // holds afterwards.
    settings.selected = 0;
    ASSERT_EQ(lh_frame_settings_apply(run.rc, &settings), 1) << run.all();
    EXPECT_EQ(static_cast<uint16_t>(property16(field, 407)), 32767u);
    EXPECT_EQ(property16(field, 408), 1);
    EXPECT_EQ(property32(field, 405), 1);
    EXPECT_EQ(static_cast<uint32_t>(property32(field, 409)), settings.frame_ids[0]);
}

// The sample's data link: a clause code 1 shows the third entry and the first stores 2; the
// parent's name goes empty once the parent group is gone.
TEST_F(LayoutProperties, TheLinkDialogStoresClauseAndConditionCodes)
{
    defhandle *link = of_kind(DEFK_LINK).front();
    auto *h = static_cast<defobj_header *>(defmem_lock(run.rc, link));
    // The codes are written past the dialog, so the read meets values the dialog did not store. 99
    // is an operator without an entry, and the read falls back to condition 0.
    defobj_stored_int_set(run.rc, h, "CLAUSE", 1);
    defobj_stored_int_set(run.rc, h, "OPERATOR", 99);
    defmem_unlock(run.rc, link);
    dmd_link_fields fields;
    ASSERT_EQ(dmd_link_fields_read(run.rc, link, &fields), 1);
    EXPECT_EQ(fields.clause, 2);
    EXPECT_EQ(fields.condition, 0);
    EXPECT_FALSE(fields.parent.empty());
    EXPECT_FALSE(fields.child.empty());
    EXPECT_FALSE(fields.parent_column.empty());
    fields.clause = 0;
    // The dialog's positions differ from the stored codes: condition 6 is stored as 16, and clause
    // 0 as 2.
    fields.condition = 6;
    ASSERT_EQ(dmd_link_apply(run.rc, link, &fields), 1);
    uint32_t clause = 0, condition = 0;
    // The link is locked again, as the earlier pointer was given up with its unlock and the apply
    // has run since.
    h = static_cast<defobj_header *>(defmem_lock(run.rc, link));
    defobj_stored_int_get(run.rc, h, "CLAUSE", &clause);
    defobj_stored_int_get(run.rc, h, "OPERATOR", &condition);
    uint32_t parent = 0;
    defobj_stored_int_get(run.rc, h, "PARENT_ID", &parent);
    defmem_unlock(run.rc, link);
    EXPECT_EQ(clause, 2u);
    EXPECT_EQ(condition, 16u);
    defhandle *group = defobj_find_by_id(run.rc, module, parent);
    ASSERT_NE(group, nullptr);
    // The link still stores the parent's id; only the group is detached, so the empty name comes
    // from looking that id up. Condition 16 reads back as 6, which closes the round trip.
    defobj_attach(run.rc, module, group, 1);
    ASSERT_EQ(dmd_link_fields_read(run.rc, link, &fields), 1);
    EXPECT_EQ(fields.parent, "");
    EXPECT_EQ(fields.condition, 6);
    defobj_attach(run.rc, module, group, 0);
}

}  // namespace
