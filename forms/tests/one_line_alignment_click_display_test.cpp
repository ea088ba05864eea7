// Where a click lands in a one-line item whose text is not drawn from its left end, on a private
// X server: an item aligned to its right or its centre by form code while it is on the screen,
// and an item aligned to its start for an operator who reads right to left. The gap between the
// first two letters is found in an `import` screenshot; a click there puts the letter typed next
// between them in the row the commit writes, read with sqlite3.
#include "key_and_field_form.h"
#include "operator_run.h"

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

// The form (key_and_field_form.h) with C the name beside the key; Print's key trigger gives C
// the case's alignment.
key_and_field_form clicks_form(forms_scratch &scratch, const click_case &k)
{
    std::vector<form_key_trigger> triggers;
    if (k.alignment)
        triggers.push_back({kKeyPrint, "BEGIN\n" + set_item_property("C", "ALIGNMENT", k.alignment) + "END;"});
    return make_key_and_field_form(scratch, "Clicks", 50, {{"C", 20}}, {"HIJK"}, triggers);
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
    const key_and_field_form form = clicks_form(scratch, k);
    ASSERT_FALSE(form.module.empty()) << form.errors;
    // The first click goes to the key, wherever the form lays it out.
    operator_run run(scratch, "scott/tiger@" + form.db, form.module, "Clicks", k.settings,
                     k.form_right_to_left ? 260 : 40, 20);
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
    const auto row = [&] { return forms_shell("sqlite3 " + form.db + " \"select c from t\""); };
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
