// Where a form's text lies in its items for an operator whose locale is Arabic, on a private X
// server: a one-line item and a multi-line note with a scroll bar, both aligned to their start,
// show their text against the side they are read from (the left for a session in a character
// set read left to right, the right for one in an Arabic character set), and an item given the
// other direction by form code while it is on the screen moves its text to that side. The ink
// is read from `import` screenshots; a click just beyond the left end of the right-to-left
// note's first line, where its text is shown, puts the letter typed next at that line's end in
// the row the commit writes, read with sqlite3.
#include "key_and_field_form.h"
#include "operator_run.h"

namespace {

// The stored note: سلام, a line break, عالم.
const char kNote[] = "\u0633\u0644\u0627\u0645\n\u0639\u0627\u0644\u0645";

const std::vector<std::string> kRightToLeft = {"LANG=ar_EG.UTF-8", "USER_NLS_LANG=AMERICAN_AMERICA.AR8MSWIN1256"};
const std::vector<std::string> kLeftToRightArabicLocale = {"LANG=ar_EG.UTF-8",
                                                           "USER_NLS_LANG=AMERICAN_AMERICA.AL32UTF8"};

struct side_case {
    const char *name;
    std::vector<std::string> settings;
    bool form_right_to_left;  // the form is laid out from the right
    const char *set;          // the DIRECTION Print's key trigger gives C and M, or nullptr
    bool text_right;          // both texts stand against the right end
};

void PrintTo(const side_case &k, std::ostream *os) { *os << k.name; }

struct TextSide : ::testing::TestWithParam<side_case> {};

constexpr int kWidth = 300, kBar = 20;

// The form (key_and_field_form.h) with C the city beside the key and M the note under it, both
// aligned to their start; Print's key trigger gives both the case's direction.
key_and_field_form sides_form(forms_scratch &scratch, const side_case &k)
{
    std::vector<form_key_trigger> triggers;
    if (k.set)
        triggers.push_back({kKeyPrint, "BEGIN\n" + set_item_property("C", "DIRECTION", k.set) +
                                           set_item_property("M", "DIRECTION", k.set) + "END;"});
    return make_key_and_field_form(scratch, "Sides", 110, {{"C", 20}, {"M", 40, 40, 50, true}}, {"YORK", kNote},
                                   triggers);
}

// The first and last columns of dark ink inside a box of the window, its frame left out.
struct ink {
    int left = -1, right = -1;
    bool operator==(const ink &) const = default;
};

ink ink_in(const picture &p, int x0, int x1, int y0, int y1)
{
    ink found;
    for (int y = y0 + 3; y < y1 - 3; ++y)
        for (int x = x0 + 3; x < x1 - 3; ++x)
            if (p.dark(x, y)) {
                if (found.left < 0 || x < found.left)
                    found.left = x;
                found.right = std::max(found.right, x);
            }
    return found;
}

std::ostream &operator<<(std::ostream &os, const ink &i) { return os << i.left << " to " << i.right; }

TEST_P(TextSide, TheTextStandsAgainstTheSideItIsReadFrom)
{
    ASSERT_EQ(test_display().error, "");
    const side_case &k = GetParam();
    forms_scratch scratch;
    const key_and_field_form form = sides_form(scratch, k);
    ASSERT_FALSE(form.module.empty()) << form.errors;
    // The first click goes to the key, wherever the form lays it out.
    operator_run run(scratch, "scott/tiger@" + form.db, form.module, "Sides", k.settings,
                     k.form_right_to_left ? 260 : 40, 20);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    if (k.set) {
        ASSERT_TRUE(run.press("ctrl+F8", "Print"));
    }
    // The items' boxes: C's and the part of M's the scroll bar leaves its text.
    const int x0 = k.form_right_to_left ? kWidth - 290 : 90, x1 = x0 + 200;
    // The bar keeps the left edge of a right-to-left form's note, whose text was made on the
    // right, whichever side the text takes later.
    const bool bar_left = k.form_right_to_left;
    const int note0 = bar_left ? x0 + kBar : x0, note1 = bar_left ? x1 : x1 - kBar;
    const std::string shot = scratch.path("sides.png");
    ink city, note;
    // Ink within 12 pixels of the box's one end and short of its middle.
    const auto on_its_side = [&](const ink &i, int left, int right) {
        const int middle = (left + right) / 2;
        return i.left >= 0 &&
               (k.text_right ? i.left > middle && i.right >= right - 12 : i.right < middle && i.left <= left + 12);
    };
    const auto seen = [&] {
        picture p;
        forms_shell("import -window " + run.window + " " + shot);
        if (!p.load(shot))
            return false;
        city = ink_in(p, x0, x1, 10, 32);
        note = ink_in(p, note0, note1, 40, 90);
        return on_its_side(city, x0, x1) && on_its_side(note, note0, note1);
    };
    EXPECT_TRUE(wait_until(seen)) << "YORK " << city << " in " << x0 << " to " << x1 << ", the note " << note << " in "
                                  << note0 << " to " << note1 << " " << shot;
    std::string stored = "\u0633\u0644\u0627\u0645|\u0639\u0627\u0644\u0645";
    if (k.text_right && !k.set) {
        // The end of the note's first line as it reads is the left end of its ink there.
        picture p;
        ASSERT_TRUE(p.load(shot));
        const ink line = ink_in(p, note0, note1, 40, 58);
        ASSERT_GE(line.left, 0);
        const int clicks = run.count("^CLICK SIDES T M ");
        run.click(line.left - 3, 48);
        ASSERT_TRUE(wait_until([&] { return run.count("^CLICK SIDES T M ") > clicks; }))
            << forms_shell("cat " + run.events);
        ASSERT_TRUE(run.type("X"));
        ASSERT_TRUE(run.press("F8", "Commit_form"));
        stored = "\u0633\u0644\u0627\u0645X|\u0639\u0627\u0644\u0645";
    }
    const auto row = [&] {
        return forms_shell("sqlite3 " + form.db + " \"select c || ' ' || replace(m, char(10), '|') from t\"");
    };
    EXPECT_TRUE(wait_until([&] { return row() == "YORK " + stored; })) << row();
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

INSTANTIATE_TEST_SUITE_P(
    Alignment, TextSide,
    ::testing::Values(side_case{"LeftToRightUnderAnArabicLocale", kLeftToRightArabicLocale, false, nullptr, false},
                      side_case{"RightToLeft", kRightToLeft, true, nullptr, true},
                      side_case{"SetToReadRightToLeftWhileShown", kLeftToRightArabicLocale, false, "RIGHT_TO_LEFT",
                                true},
                      side_case{"SetToReadLeftToRightWhileShown", kRightToLeft, true, "LEFT_TO_RIGHT", false}),
    [](const ::testing::TestParamInfo<side_case> &info) { return std::string(info.param.name); });

}  // namespace
