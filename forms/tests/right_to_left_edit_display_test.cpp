// A multi-line item of two Arabic lines in an operator's hands on a private X server: Left at
// the end of a line as it is read and Right at the start of the next go across the line break
// the way the lines read, for an operator whose language reads right to left (an Arabic locale
// and an Arabic character set in USER_NLS_LANG), and stay on their line for one whose language
// reads left to right. The operator finds the item where the form's direction lays it out, its
// scroll bar on the side its text leaves free (the grey of an `import` screenshot) and the
// status line's record count whole, and where the caret stood is where the letter typed next
// lands in the row the commit writes, read with sqlite3. A direction form code gives the note
// while it is on the screen is the one its lines then read in.
#include "key_and_field_form.h"
#include "operator_run.h"

namespace {

// The stored note: سلام, a line break, عالم.
const char kNote[] = "\u0633\u0644\u0627\u0645\n\u0639\u0627\u0644\u0645";

struct across_case {
    const char *name;
    std::vector<std::string> settings;
    const char *keys;    // in the note, before X is typed
    const char *stored;  // the note the commit writes, its line break shown as |
    bool right_to_left;  // the form is laid out from the right
    // The note's DIRECTION form code sets before the keys: with the query (Execute_query's key
    // trigger), then by Print's key trigger; nullptr for none.
    const char *on_query = nullptr, *on_print = nullptr;
};

void PrintTo(const across_case &k, std::ostream *os) { *os << k.name; }

struct CaretAcrossLines : ::testing::TestWithParam<across_case> {};

const std::vector<std::string> kRightToLeft = {"LANG=ar_EG.UTF-8", "USER_NLS_LANG=AMERICAN_AMERICA.AR8MSWIN1256"};
const std::vector<std::string> kLeftToRight = {"LANG=C.UTF-8", "USER_NLS_LANG=AMERICAN_AMERICA.AL32UTF8"};

// The notes form (key_and_field_form.h), with key triggers that set the note's direction when
// asked.
key_and_field_form notes_form(forms_scratch &scratch, const across_case &k)
{
    std::vector<form_key_trigger> triggers;
    if (k.on_query) {
        const auto set = [](const char *direction) { return set_item_property("M", "DIRECTION", direction); };
        triggers = {{kKeyExecuteQuery, "BEGIN\n" + set(k.on_query) + "MERROW40.EXECUTE_QUERY;\nEND;"},
                    {kKeyPrint, "BEGIN\n" + set(k.on_print ? k.on_print : k.on_query) + "END;"}};
    }
    return make_key_and_field_form(scratch, "Notes", kNotesHeight, {kNotesField}, {kNote}, triggers);
}

// The grey columns of the note's place in the window: those grey from top to bottom of its
// text rows, the scroll bar's face.
std::vector<int> bar_columns(const picture &p)
{
    std::vector<int> columns;
    for (int x = 0; x < p.width && x < 300; ++x) {
        int grey = 0;
        for (int y = 14; y < 66; ++y) {
            const uint32_t c = p.at(x, y);
            const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            grey += r == g && g == b && r > 100 && r < 250;
        }
        if (grey > 40) columns.push_back(x);
    }
    return columns;
}

// The first and last columns of dark ink in the window's bottom 20 rows, the status line.
std::pair<int, int> status_ink(const picture &p)
{
    std::pair<int, int> ink{p.width, -1};
    for (int y = std::max(0, p.height - 20); y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.dark(x, y)) ink = {std::min(ink.first, x), std::max(ink.second, x)};
    return ink;
}

// The note's row queried, the note clicked where only the case's layout puts it (right to
// left at x 60, where the other layout has the key; left to right at 250, likewise), the keys
// pressed there (Up or Down first: the caret stands on the line they name wherever the click
// left it), X typed and the row committed.
TEST_P(CaretAcrossLines, TheLetterTypedLandsWhereTheKeysTookTheCaret)
{
    ASSERT_EQ(test_display().error, "");
    const across_case &k = GetParam();
    forms_scratch scratch;
    const key_and_field_form form = notes_form(scratch, k);
    ASSERT_FALSE(form.module.empty()) << form.errors;
    // The click lands in the note whichever side the form lays it out from.
    operator_run run(scratch, "scott/tiger@" + form.db, form.module, "Notes", k.settings, 150, 40);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    if (k.on_print) {
        ASSERT_TRUE(run.press("ctrl+F8", "Print"));
    }
    const int clicks = run.count("^CLICK NOTES T M ");
    run.click(k.right_to_left ? 60 : 250, 40);
    ASSERT_TRUE(wait_until([&] { return run.count("^CLICK NOTES T M ") > clicks; })) << forms_shell("cat " + run.events);
    // The bar takes the note's left end when its text starts from the right, else its right end.
    const std::string shot = scratch.path("notes.png");
    std::vector<int> bar;
    EXPECT_TRUE(wait_until([&] {
        picture p;
        forms_shell("import -window " + run.window + " " + shot);
        bar = p.load(shot) ? bar_columns(p) : std::vector<int>{};
        return !bar.empty();
    })) << shot;
    if (!bar.empty()) {
        EXPECT_GE(bar.front(), k.right_to_left ? 10 : 250) << shot;
        EXPECT_LT(bar.back(), k.right_to_left ? 50 : 290) << shot;
    }
    // The status line's record count is read whole by tesseract from the window's bottom band,
    // its ink inside the line and against the side the form reads from.
    const std::string line = scratch.path("status.png");
    const auto status = [&] {
        forms_shell("import -window " + run.window + " " + shot + " && convert " + shot +
                    " -gravity south -crop 0x20+0+0 +repage -scale 400% " + line);
        return forms_shell("tesseract " + line + " - 2>/dev/null");
    };
    EXPECT_TRUE(wait_until([&] { return status().find("Record:") != std::string::npos; })) << status();
    picture p;
    ASSERT_TRUE(p.load(shot)) << shot;
    const std::pair<int, int> ink = status_ink(p);
    EXPECT_GE(ink.first, 2) << shot;
    EXPECT_LE(ink.second, p.width - 2) << shot;
    EXPECT_TRUE(k.right_to_left ? ink.second >= p.width - 12 : ink.first <= 12) << ink.first << " to " << ink.second;
    forms_shell(std::string("xdotool key --delay 60 ") + k.keys);
    ASSERT_TRUE(run.type("X"));
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    const auto stored = [&] {
        return forms_shell("sqlite3 " + form.db + " \"select replace(m, char(10), '|') from t\"");
    };
    EXPECT_TRUE(wait_until([&] { return stored() == k.stored; })) << stored();
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    // Closing the form takes the note and its bar down cleanly.
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

// Right to left the end of a line as it is read is its left end: Left there goes on to the
// start of the next line, its right end; Right at a line's start goes back to the end of the
// line before. Left to right the same places are a line's two ends on the screen the other way
// about, and the keys find no line beyond them.
INSTANTIATE_TEST_SUITE_P(
    Keys, CaretAcrossLines,
    ::testing::Values(
        across_case{"LeftAtTheEndOfALineReadRightToLeftGoesToTheNextLinesStart", kRightToLeft, "Up End Left",
                    "\u0633\u0644\u0627\u0645|X\u0639\u0627\u0644\u0645", true},
        across_case{"RightAtTheStartOfALineReadRightToLeftGoesToTheEndOfTheLineBefore", kRightToLeft,
                    "Down Home Right", "\u0633\u0644\u0627\u0645X|\u0639\u0627\u0644\u0645", true},
        across_case{"LeftAtTheEndOfALineReadLeftToRightStaysOnIt", kLeftToRight, "Up End Left",
                    "\u0633\u0644\u0627\u0645X|\u0639\u0627\u0644\u0645", false},
        across_case{"RightAtTheStartOfALineReadLeftToRightStaysOnIt", kLeftToRight, "Down Home Right",
                    "\u0633\u0644\u0627\u0645|X\u0639\u0627\u0644\u0645", false},
        // Set while the note is on the screen, its direction is the one Left and Right follow.
        across_case{"LeftAtTheEndOfALineSetToReadLeftToRightStaysOnIt", kRightToLeft, "Up End Left",
                    "\u0633\u0644\u0627\u0645X|\u0639\u0627\u0644\u0645", true, "LEFT_TO_RIGHT"},
        across_case{"LeftAtTheEndOfALineSetBackToReadRightToLeftGoesToTheNextLinesStart", kRightToLeft,
                    "Up End Left", "\u0633\u0644\u0627\u0645|X\u0639\u0627\u0644\u0645", true, "LEFT_TO_RIGHT",
                    "RIGHT_TO_LEFT"}),
    [](const ::testing::TestParamInfo<across_case> &info) { return std::string(info.param.name); });

}  // namespace
