// A visual attribute of the form given by form code to one item as its own, as an operator
// sees it: SET_ITEM_PROPERTY with VISUAL_ATTRIBUTE and the attribute's name, run by a key
// trigger; the item's face then takes the attribute's background from the form's colour table.
#include "attribute_pixels.h"
#include "operator_run.h"

#include "iffix.h"

namespace {

// A form of a control block with the text item NOTE (x 10 to 100) and the check box PAID
// (x 120 to 220), whose Execute_query key gives the item named its own visual attribute HILITE.
std::string attribute_form(forms_scratch &scratch, const std::string &item)
{
    hilite_form form(
        "PARTS", "Parts", 240, 60, "PARTS",
        "BEGIN\n"
        "MERROW40.SET_ITEM_PROPERTY(MERROW40.FIND_ITEM('PARTS." + item + "'), MERROW40.VISUAL_ATTRIBUTE, 'HILITE');\n"
        "END;");
    form_block_desc b;
    b.name = "PARTS";
    form_item_desc note;
    note.name = "NOTE", note.width = 10, note.canvas = "MAIN";
    note.x = 10, note.y = 10, note.display_width = 90, note.display_height = 26;
    form_item_desc paid;
    paid.name = "PAID", paid.kind = IFFI_CHECKBOX, paid.width = 1, paid.canvas = "MAIN";
    paid.x = 120, paid.y = 10, paid.display_width = 100, paid.display_height = 26;
    paid.label = "Paid", paid.initial = "Y";
    paid.elements = {{"", "", "Y"}, {"", "", "N"}};
    b.items = {note, paid};
    form.desc.blocks = {b};
    const int32_t key_execute_query = 13;
    return form.write(key_execute_query, scratch.path("parts.fmx"));
}

// Before the key the item shows none of the colour; after it most of its face does, and the
// other item still none.
TEST(ItemAttributeOnADisplay, SetItemPropertyGivesAnItemTheAttributesColour)
{
    ASSERT_EQ(test_display().error, "");
    struct box {
        int left, top, width, height;
    };
    const box note{10, 10, 90, 26}, paid{120, 10, 100, 26};
    const struct {
        std::string item;
        box given, other;
    } cases[] = {{"NOTE", note, paid}, {"PAID", paid, note}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.item);
        forms_scratch scratch;
        const std::string db = scratch.path("empty.db");
        ASSERT_EQ(forms_shell("sqlite3 '" + db + "' 'create table t (x integer)' && echo ok"), "ok");
        const std::string module = attribute_form(scratch, k.item);
        ASSERT_FALSE(module.empty());
        operator_run run(scratch, "scott/tiger@" + db, module, "Parts");
        ASSERT_FALSE(run.window.empty());
        const std::string shot = scratch.path("parts.png");
        const auto lit = [&](const box &b) { return highlighted_in(run.window, shot, b.left, b.top, b.width, b.height); };
        EXPECT_EQ(lit(k.given), 0) << shot;
        ASSERT_TRUE(run.press("F3", "Execute_query"));
        // Most of the face: the frame, the box and the text take the rest.
        EXPECT_TRUE(wait_until([&] { return lit(k.given) > k.given.width * k.given.height / 2; })) << shot;
        EXPECT_EQ(lit(k.other), 0) << shot;
    }
}

}  // namespace
