// A visual attribute's font and fill pattern, as an operator sees them: form code gives an item
// of a control block the form's attribute as its own (SET_ITEM_PROPERTY with VISUAL_ATTRIBUTE,
// run by the Execute_query key); the item's text then stands in the attribute's font beside a
// neighbour in the canvas's, and its face shows the attribute's pattern.
#include <memory>

#include "attribute_pixels.h"
#include "operator_run.h"

#include "forms/form_code_compiler.h"
#include "forms/module_writer.h"
#include "iffix.h"

namespace {

struct box {
    int left, top, width, height;
};
// The text items LEFT and RIGHT, both showing "Hg", and the check box PAID.
const box kLeft{10, 10, 120, 40}, kRight{150, 10, 120, 40}, kPaid{10, 60, 120, 30};

// The form: BIG is a bold 18-point face on white; STRIPES black on the highlight colour in the
// pattern gray50 (every second pixel in the foreground).
std::string look_form(forms_scratch &scratch, const std::string &item, const std::string &attribute)
{
    form_code_compiler compiler;
    if (!compiler.ready()) return {};
    compiler.block = "PARTS";
    std::string errors;
    const std::vector<unsigned char> code = compiler.compile(
        "BEGIN\n"
        "MERROW40.SET_ITEM_PROPERTY(MERROW40.FIND_ITEM('PARTS." + item + "'), MERROW40.VISUAL_ATTRIBUTE, '" +
            attribute + "');\n"
        "END;",
        &errors);
    EXPECT_FALSE(code.empty()) << errors;
    if (code.empty()) return {};
    form_desc desc;
    desc.name = "PARTS";
    desc.windows = {{"ROOT_WINDOW", "Parts", 0x800 | 0x2000, 0, 0, 290, 100}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 290, 100, 1}};
    desc.colours = {{0, 0, 0}, {0x0000, 0x8080, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF}};
    form_visual_attribute_desc big;
    big.name = "BIG", big.foreground = 0, big.background = 2;
    big.font = "Liberation Sans", big.size = 1800, big.weight = 8;
    form_visual_attribute_desc stripes;
    stripes.name = "STRIPES", stripes.foreground = 0, stripes.background = 1, stripes.pattern = 17;
    desc.visual_attributes = {big, stripes};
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
    b.items = {text("LEFT", kLeft), text("RIGHT", kRight), paid};
    desc.blocks = {b};
    const int32_t key_execute_query = 13;
    desc.trigger_lists = {{"", "", {{key_execute_query, 0x02, "", {}, code}}}};
    desc.binds = compiler.binds;
    return module_writer().form(desc).write(scratch.path("parts.fmx"));
}

struct ink {
    int rows = 0, pixels = 0;  // rows holding dark pixels, and the dark pixels
    int lit = 0;               // pixels of the highlight colour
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

}  // namespace
