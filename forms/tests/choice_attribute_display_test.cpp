// A visual attribute of the form given by form code to the current record of a block of a
// check box and a radio group, as an operator sees it: each control's face takes the attribute's
// background colour from the form's colour table; until then they show their own.
#include "attribute_pixels.h"
#include "operator_run.h"

#include "iffix.h"

namespace {

// A form of a control block with the check box PAID (x 10 to 100) and the radio group ANSWER
// of two buttons (x 110 to 180 and 190 to 260), whose Execute_query key gives the block the form's
// visual attribute HILITE as its current-record attribute.
std::string choices_form(forms_scratch &scratch)
{
    hilite_form form(
        "CHOICES", "Choices", 280, 60, "CHOICES",
        "BEGIN\n"
        "MERROW40.SET_BLOCK_PROPERTY(MERROW40.FIND_BLOCK('CHOICES'), MERROW40.CURRENT_RECORD_ATTRIBUTE, 'HILITE');\n"
        "END;");
    form_block_desc b;
    b.name = "CHOICES";
    form_item_desc paid;
    paid.name = "PAID", paid.kind = 0, paid.width = 1, paid.canvas = "MAIN";
    paid.x = 10, paid.y = 10, paid.display_width = 90, paid.display_height = 28;
    paid.label = "Paid", paid.initial = "Checked";
    paid.elements = {{"", "", "Y"}, {"", "", "N"}};
    form_item_desc answer;
    answer.name = "ANSWER", answer.kind = 6, answer.width = 3, answer.canvas = "MAIN", answer.initial = "no";
    answer.x = 110, answer.y = 10, answer.display_width = 150, answer.display_height = 28;
    answer.elements = {{"YES", "Yes", "Y", 110, 10, 70, 28}, {"NO", "No", "N", 190, 10, 70, 28}};
    b.items = {paid, answer};
    form.desc.blocks = {b};
    const int32_t key_execute_query = 13;
    return form.write(key_execute_query, scratch.path("choices.fmx"));
}

// Before the key neither control shows the colour; after it the check box's face and both
// radio buttons' faces do.
TEST(ChoiceAttributeOnADisplay, ACheckBoxAndARadioGroupTakeTheAttributesColour)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = scratch.path("empty.db");
    ASSERT_EQ(forms_shell("sqlite3 '" + db + "' 'create table t (x integer)' && echo ok"), "ok");
    const std::string module = choices_form(scratch);
    ASSERT_FALSE(module.empty());
    operator_run run(scratch, "scott/tiger@" + db, module, "Choices");
    ASSERT_FALSE(run.window.empty());
    const std::string shot = scratch.path("choices.png");
    const auto paid = [&] { return highlighted_in(run.window, shot, 10, 10, 90, 28); };
    const auto yes = [&] { return highlighted_in(run.window, shot, 110, 10, 70, 28); };
    const auto no = [&] { return highlighted_in(run.window, shot, 190, 10, 70, 28); };
    EXPECT_EQ(paid(), 0) << shot;
    EXPECT_EQ(yes() + no(), 0) << shot;
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    // Most of each face: the box or circle and the label take the rest.
    EXPECT_TRUE(wait_until([&] { return paid() > 90 * 28 / 2; })) << shot;
    EXPECT_GT(yes(), 70 * 28 / 2) << shot;
    EXPECT_GT(no(), 70 * 28 / 2) << shot;
}

}  // namespace
