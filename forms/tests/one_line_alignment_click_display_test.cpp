// Where a click lands in a one-line item whose text is not drawn from its left end, on a private
// X server: an item aligned to its right or its centre by form code while it is on the screen,
// and an item aligned to its start for an operator who reads right to left. The gap between the
// first two letters is found in an `import` screenshot; a click there puts the letter typed next
// between them in the row the commit writes, read with sqlite3.
#include "operator_run.h"

#include "forms/form_code_compiler.h"
#include "forms/module_writer.h"
#include "ict.h"
#include "iffix.h"

namespace {

struct click_case {
    const char *name;
    std::vector<std::string> settings;
    bool form_right_to_left;  // the form is laid out from the right
    const char *alignment;    // the ALIGNMENT Print's key trigger gives C, or nullptr
};

void PrintTo(const click_case &k, std::ostream *os) { *os << k.name; }

struct OneLineClick : ::testing::TestWithParam<click_case> {};

constexpr int kWidth = 300;

// The block T over table t: N its key at x 10 to 70 and C the name at 90 to 290 (mirrored: 230 to
// 290, 10 to 210).
std::string items_form(forms_scratch &scratch, const click_case &k)
{
    form_desc desc;
    desc.name = "CLICKS";
    desc.windows = {{"ROOT_WINDOW", "Clicks", 0x800 | 0x2000, 0, 0, kWidth, 50}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, kWidth, 50, 1}};
    form_block_desc b;
    b.name = "T", b.table = "t";
    form_item_desc n;
    n.name = "N", n.column = "N", n.canvas = "MAIN", n.x = 10, n.y = 10, n.display_width = 60, n.display_height = 22;
    n.datatype = ICT_NUMBER, n.width = 6;
    n.flags |= IFFI_BASE_TABLE | IFFI_PRIMARY_KEY;
    form_item_desc name = n;
    name.name = "C", name.column = "C", name.x = 90, name.display_width = 200;
    name.datatype = ICT_CHAR, name.width = 20;
    name.flags &= ~IFFI_PRIMARY_KEY;
    b.items = {n, name};
    desc.blocks = {b};
    if (k.alignment) {
        form_code_compiler compiler;
        if (!compiler.ready())
            return {};
        compiler.block = "T";
        std::string errors;
        const std::vector<unsigned char> print = compiler.compile(
            std::string("BEGIN\nMERROW40.SET_ITEM_PROPERTY(MERROW40.FIND_ITEM('T.C'), MERROW40.ALIGNMENT, NULL, "
                        "MERROW40.") + k.alignment + ");\nEND;",
            &errors);
        EXPECT_FALSE(print.empty()) << errors;
        const int32_t key_print = 35;
        desc.trigger_lists = {{"", "", {{key_print, 0x02, "", {}, print}}}};
        desc.binds = compiler.binds;
    }
    return module_writer().form(desc).write(scratch.path("clicks.fmx"));
}

// The ink inside a box of the window, its frame left out: the columns holding any, from the
// left, and its top and bottom rows. The letters' thin strokes are grey, so any pixel well short
// of the white background counts.
struct ink {
    std::vector<int> columns;
    int top = -1, bottom = -1;
};

ink ink_in(const picture &p, int x0, int x1, int y0, int y1)
{
    ink found;
    for (int x = x0 + 3; x < x1 - 3; ++x) {
        bool inked = false;
        for (int y = y0 + 3; y < y1 - 3; ++y)
            if (const uint32_t c = p.at(x, y); (c >> 16) < 192 && ((c >> 8) & 0xFF) < 192 && (c & 0xFF) < 192) {
                inked = true;
                if (found.top < 0 || y < found.top)
                    found.top = y;
                found.bottom = std::max(found.bottom, y);
            }
        if (inked)
            found.columns.push_back(x);
    }
    return found;
}

TEST_P(OneLineClick, AClickBetweenTwoLettersPutsTheCaretBetweenThem)
{
    ASSERT_EQ(test_display().error, "");
    const click_case &k = GetParam();
    forms_scratch scratch;
    const std::string db = scratch.path("clicks.db");
    ASSERT_EQ(forms_shell("sqlite3 " + db +
                          " \"create table t (n integer primary key, c varchar(20)); insert into t values (1, 'HIJK')\""
                          " && echo ok"),
              "ok");
    const std::string module = items_form(scratch, k);
    ASSERT_FALSE(module.empty());
    // The first click goes to the key, wherever the form lays it out.
    operator_run run(scratch, "scott/tiger@" + db, module, "Clicks", k.settings, k.form_right_to_left ? 260 : 40, 20);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    if (k.alignment) {
        ASSERT_TRUE(run.press("ctrl+F8", "Print"));
    }
    const int x0 = k.form_right_to_left ? kWidth - 290 : 90, x1 = x0 + 200;
    // The text stands well away from the box's left end, and its first letter, H, is followed by
    // a column without ink before I.
    const std::string shot = scratch.path("clicks.png");
    int gap = -1;
    ink text;
    const auto seen = [&] {
        picture p;
        forms_shell("import -window " + run.window + " " + shot);
        if (!p.load(shot))
            return false;
        text = ink_in(p, x0, x1, 0, 32);
        const std::vector<int> &columns = text.columns;
        if (columns.empty() || columns.front() < x0 + 40)
            return false;
        for (size_t i = 1; i < columns.size() && gap < 0; ++i)
            if (columns[i] > columns[i - 1] + 1)
                gap = columns[i - 1] + 1;
        return gap >= 0;
    };
    ASSERT_TRUE(wait_until(seen)) << text.columns.size() << " inked columns from "
                                  << (text.columns.empty() ? -1 : text.columns.front()) << " " << shot;
    const int clicks = run.count("^CLICK CLICKS T C ");
    run.click(gap, (text.top + text.bottom) / 2);
    ASSERT_TRUE(wait_until([&] { return run.count("^CLICK CLICKS T C ") > clicks; })) << forms_shell("cat " + run.events);
    ASSERT_TRUE(run.type("X"));
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    const auto row = [&] { return forms_shell("sqlite3 " + db + " \"select c from t\""); };
    EXPECT_TRUE(wait_until([&] { return row() == "HXIJK"; })) << row() << " after a click at " << gap << " " << shot;
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

const std::vector<std::string> kRightToLeft = {"LANG=ar_EG.UTF-8", "USER_NLS_LANG=AMERICAN_AMERICA.AR8MSWIN1256"};

INSTANTIATE_TEST_SUITE_P(
    Alignment, OneLineClick,
    ::testing::Values(click_case{"AlignedRight", {}, false, "ALIGNMENT_RIGHT"},
                      click_case{"Centred", {}, false, "ALIGNMENT_CENTER"},
                      click_case{"StartReadRightToLeft", kRightToLeft, true, nullptr}),
    [](const ::testing::TestParamInfo<click_case> &info) { return std::string(info.param.name); });

}  // namespace
