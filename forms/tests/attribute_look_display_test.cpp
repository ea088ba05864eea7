// A visual attribute's font and fill pattern, as an operator sees them: form code gives an item
// of a control block the form's attribute as its own (SET_ITEM_PROPERTY with VISUAL_ATTRIBUTE,
// run by the Execute_query key); the item's text then stands in the attribute's font beside a
// neighbour in the canvas's, and its face shows the attribute's pattern.
#include <memory>

#include "attribute_pixels.h"
#include "iffix.h"

namespace {

struct box {
    int left, top, width, height;
};
// The text items LEFT and RIGHT, both showing "Hg", the check box PAID and the radio group
// ANSWER of the buttons YES and NO.
const box kLeft{10, 10, 120, 40}, kRight{150, 10, 120, 40}, kPaid{10, 60, 120, 30}, kYes{150, 60, 60, 30},
    kNo{215, 60, 60, 30};

// The form: HILITE (black on the highlight colour) and, beside it, BIG, a bold 18-point face
// on white, and STRIPES, black on the highlight colour in the pattern gray50 (every second
// pixel in the foreground). The Execute_query key gives the item the attribute, the Print key
// takes it away again.
std::string look_form(forms_scratch &scratch, const std::string &item, const std::string &attribute)
{
    const auto setting = [&](const std::string &name) {
        return "BEGIN\nMERROW40.SET_ITEM_PROPERTY(MERROW40.FIND_ITEM('PARTS." + item +
               "'), MERROW40.VISUAL_ATTRIBUTE, '" + name + "');\nEND;";
    };
    hilite_form form("PARTS", "Parts", 290, 100, "PARTS", setting(attribute));
    std::string errors;
    const std::vector<unsigned char> back = form.compiler.compile(setting("DEFAULT"), &errors);
    EXPECT_FALSE(back.empty()) << errors;
    if (form.code.empty() || back.empty()) return {};
    form_desc &desc = form.desc;
    desc.colours.push_back({0xFFFF, 0xFFFF, 0xFFFF});
    form_visual_attribute_desc big;
    big.name = "BIG", big.foreground = 0, big.background = 2;
    big.font = "Liberation Sans", big.size = 1800, big.weight = 8;
    form_visual_attribute_desc stripes;
    stripes.name = "STRIPES", stripes.foreground = 0, stripes.background = 1, stripes.pattern = 17;
    desc.visual_attributes.push_back(big);
    desc.visual_attributes.push_back(stripes);
    form_block_desc b;
    b.name = "PARTS";
    const auto text = [](const char *name, const box &at) {
        form_item_desc t;
        t.name = name, t.width = 10, t.canvas = "MAIN", t.initial = "Hg";
        t.x = at.left, t.y = at.top, t.display_width = at.width, t.display_height = at.height;
        return t;
    };
    form_item_desc paid;
    paid.name = "PAID", paid.kind = IFFI_CHECKBOX, paid.width = 1, paid.canvas = "MAIN";
    paid.x = kPaid.left, paid.y = kPaid.top, paid.display_width = kPaid.width, paid.display_height = kPaid.height;
    paid.label = "Paid", paid.initial = "Y";
    paid.elements = {{"", "", "Y"}, {"", "", "N"}};
    form_item_desc answer;
    answer.name = "ANSWER", answer.kind = 6, answer.width = 3, answer.canvas = "MAIN", answer.initial = "no";
    answer.x = kYes.left, answer.y = kYes.top, answer.display_width = kNo.left + kNo.width - kYes.left;
    answer.display_height = kYes.height;
    answer.elements = {{"YES", "Yes", "Y", 150, 60, 60, 30}, {"NO", "No", "N", 215, 60, 60, 30}};  // kYes, kNo
    b.items = {text("LEFT", kLeft), text("RIGHT", kRight), paid, answer};
    desc.blocks = {b};
    const int32_t key_execute_query = 13, key_print = 35;
    desc.trigger_lists = {{"", "", {{key_execute_query, 0x02, "", {}, form.code}, {key_print, 0x02, "", {}, back}}}};
    desc.binds = form.compiler.binds;
    return module_writer().form(desc).write(scratch.path("parts.fmx"));
}

struct ink {
    int rows = 0, pixels = 0;  // rows holding dark pixels, and the dark pixels
    int lit = 0;               // pixels of the highlight colour
    int face = 0;              // pixels of a control's own grey face
};

ink ink_in(const picture &p, const box &b)
{
    ink found;
    // Inside the item's frame.
    for (int y = b.top + 2; y < b.top + b.height - 2; ++y) {
        int dark = 0;
        for (int x = b.left + 2; x < b.left + b.width - 2; ++x) {
            dark += p.dark(x, y) ? 1 : 0;
            found.lit += highlight(p.at(x, y)) ? 1 : 0;
            found.face += p.at(x, y) == 0xC0C0C0 ? 1 : 0;
        }
        found.rows += dark ? 1 : 0;
        found.pixels += dark;
    }
    return found;
}

struct run_of_form {
    forms_scratch scratch;
    std::string shot = scratch.path("parts.png");
    std::unique_ptr<operator_run> run;
    run_of_form(const std::string &item, const std::string &attribute)
    {
        const std::string db = scratch.path("empty.db");
        if (forms_shell("sqlite3 '" + db + "' 'create table t (x integer)' && echo ok") != "ok") return;
        const std::string module = look_form(scratch, item, attribute);
        if (module.empty()) return;
        run = std::make_unique<operator_run>(scratch, "scott/tiger@" + db, module, "Parts");
    }
    bool snap(picture *p) const
    {
        forms_shell("import -window " + run->window + " " + shot);
        return p->load(shot);
    }
};

// After the key LEFT's text is taller and bolder than RIGHT's, which keeps its own.
TEST(AttributeLookOnADisplay, AnItemsTextTakesTheAttributesFont)
{
    ASSERT_EQ(test_display().error, "");
    run_of_form form("LEFT", "BIG");
    ASSERT_TRUE(form.run && !form.run->window.empty());
    picture p;
    ASSERT_TRUE(wait_until([&] { return form.snap(&p) && ink_in(p, kRight).rows > 0; })) << form.shot;
    const ink right = ink_in(p, kRight);
    ASSERT_TRUE(form.run->press("F3", "Execute_query"));
    ink left;
    EXPECT_TRUE(wait_until([&] {
        if (!form.snap(&p)) return false;
        left = ink_in(p, kLeft);
        return left.rows * 2 > right.rows * 3;
    })) << form.shot << ": " << left.rows << " rows of text against " << right.rows;
    EXPECT_GT(left.pixels, 3 * right.pixels) << form.shot;
    EXPECT_EQ(ink_in(p, kRight).rows, right.rows) << form.shot;
}

// The check box's face in gray50: about as many pixels of the foreground as of the background,
// where a plain fill leaves the foreground to the box and the label.
TEST(AttributeLookOnADisplay, ACheckBoxsFaceTakesTheAttributesPattern)
{
    ASSERT_EQ(test_display().error, "");
    run_of_form form("PAID", "STRIPES");
    ASSERT_TRUE(form.run && !form.run->window.empty());
    ASSERT_TRUE(form.run->press("F3", "Execute_query"));
    picture p;
    const int inside = (kPaid.width - 4) * (kPaid.height - 4);
    ink paid;
    EXPECT_TRUE(wait_until([&] {
        if (!form.snap(&p)) return false;
        paid = ink_in(p, kPaid);
        return paid.lit > inside / 4 && paid.pixels > inside / 4;
    })) << form.shot << ": " << paid.lit << " lit and " << paid.pixels << " dark of " << inside;
}

// A check box's and a radio group's faces take the attribute's colour and, when it goes again,
// their own grey face back, not the canvas's white.
TEST(AttributeLookOnADisplay, AChoiceGivesBackItsAttributeAndShowsItsOwnFace)
{
    ASSERT_EQ(test_display().error, "");
    const struct {
        const char *item;
        box face;
    } cases[] = {{"PAID", kPaid}, {"ANSWER", kNo}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.item);
        run_of_form form(k.item, "HILITE");
        ASSERT_TRUE(form.run && !form.run->window.empty());
        const int inside = (k.face.width - 4) * (k.face.height - 4);
        picture p;
        ink seen;
        const auto shows = [&](bool lit) {
            return wait_until([&] {
                if (!form.snap(&p)) return false;
                seen = ink_in(p, k.face);
                return lit ? seen.lit > inside / 2 : seen.face > inside / 2 && seen.lit == 0;
            });
        };
        EXPECT_TRUE(shows(false)) << form.shot << ": " << seen.face << " of " << inside << " grey";
        ASSERT_TRUE(form.run->press("F3", "Execute_query"));
        EXPECT_TRUE(shows(true)) << form.shot << ": " << seen.lit << " of " << inside << " lit";
        ASSERT_TRUE(form.run->press("ctrl+F8", "Print"));
        EXPECT_TRUE(shows(false)) << form.shot << ": " << seen.face << " of " << inside << " grey, " << seen.lit
                                  << " lit";
    }
}

}  // namespace
