// The sample items form's list of values for an operator whose language reads right to left
// (an Arabic locale and an Arabic character set in USER_NLS_LANG), on a private X server beside
// the same list for an English operator: the list is the mirror image of the English one (its
// vertical bar on the left, its key column on the right) and the status line's texts stand
// against the right end, read from the pixels of `import` screenshots; the row taken in the
// mirrored list is what the commit writes, read with sqlite3. The logon dialog and the
// command-line dialog are mirrored too.
#include "operator_run.h"

namespace {

constexpr int kCategoryX = 340, kCategoryY = 40, kWindowWidth = 520;

std::string items_database(forms_scratch &scratch)
{
    const std::string db = scratch.path("items.db");
    forms_shell("rm -f " + db + " && sqlite3 " + db + " < " + kSamples + "/items.sql");
    return db;
}

// What the screenshots show of one operator's list and status line.
struct seen {
    int width = 0;                  // of the list's window
    int band_x0 = -1, band_x1 = -1;  // the current row's black band, x1 not included
    int first_text = -1, last_text = -1;  // the band's first and last white (text) pixels
    int status_text = -1;           // the leftmost dark pixel of the form's status texts
};

// The current row's inverted band: found by the first run of at least 50 black pixels whose
// next eight rows are black over more than half of it (a button's border is one row high).
void find_band(const picture &p, seen *s)
{
    const auto black_in = [&](int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += p.at(x, y) == 0;
        return n;
    };
    int band_y = -1, run0 = 0, run1 = 0;
    for (int y = 0; y + 10 < p.height && band_y < 0; ++y)
        for (int x = 0; x < p.width && band_y < 0;) {
            int end = x;
            while (end < p.width && p.at(end, y) == 0) ++end;
            bool band = end - x >= 50;
            for (int dy = 1; band && dy <= 8; ++dy) band = 2 * black_in(y + dy, x, end) > end - x;
            if (band) band_y = y, run0 = x, run1 = end;
            x = end + 1;
        }
    if (band_y < 0) return;
    // Across its middle the band is black with white text, between the window's grey and the
    // scroll bar's grey.
    const int middle = band_y + 6;
    for (int x = 0; x < p.width;) {
        int end = x;
        while (end < p.width && (p.at(end, middle) == 0 || p.at(end, middle) == 0xFFFFFF)) ++end;
        if (end - x > s->band_x1 - s->band_x0 && x < run1 && end > run0) s->band_x0 = x, s->band_x1 = end;
        x = end + 1;
    }
    for (int y = band_y; y < band_y + 10; ++y)
        for (int x = s->band_x0; x < s->band_x1; ++x)
            if (p.at(x, y) == 0xFFFFFF) {
                if (s->first_text < 0 || x < s->first_text) s->first_text = x;
                s->last_text = std::max(s->last_text, x);
            }
}

// The leftmost dark pixel on the form window's lowest rows (the status line), leaving out the
// rows of its frame, which are dark from end to end.
int status_text(const picture &p)
{
    int leftmost = -1;
    for (int y = std::max(0, p.height - 30); y < p.height; ++y) {
        int n = 0, first = -1;
        for (int x = 1; x + 2 < p.width; ++x)
            if (p.dark(x, y)) {
                ++n;
                if (first < 0) first = x;
            }
        if (n && n < p.width / 2 && (leftmost < 0 || first < leftmost)) leftmost = first;
    }
    return leftmost;
}

// One operator with the given settings: the first product queried, its category's list
// opened with F11 and looked at, the row under the current one taken with Down and Return and
// committed with F8. The first product and its category are clicked where the form lays them
// out: mirrored on the window's width for an operator whose form reads right to left.
seen run_list(forms_scratch &scratch, const std::string &db, const std::vector<std::string> &settings,
              const std::string &tag, bool mirrored)
{
    seen s;
    std::vector<std::string> all = {"MERROW45_PATH=" + kSamples};
    all.insert(all.end(), settings.begin(), settings.end());
    operator_run run(scratch, "scott/tiger@" + db, kSamples + "/items.fmx", "Items", all, mirrored ? kWindowWidth - 40 : 40,
                     40);
    EXPECT_FALSE(run.window.empty());
    if (run.window.empty()) return s;
    EXPECT_TRUE(run.press("F3", "Execute_query"));
    const int clicks = run.count("^CLICK ITEMS PRODUCTS CATEGORY ");
    run.click(mirrored ? kWindowWidth - kCategoryX : kCategoryX, kCategoryY);
    EXPECT_TRUE(wait_until([&] { return run.count("^CLICK ITEMS PRODUCTS CATEGORY ") > clicks; }));
    forms_shell("xdotool key F11");
    const std::string list = find_window("^Categories$", 30000);
    EXPECT_FALSE(list.empty()) << "the list of values";
    if (list.empty()) return s;
    EXPECT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == list; }));
    // Taken as it maps, the list may show its rows before its scroll bar, and a band that
    // still runs over the bar's place reads the same from either side. The list and the form
    // are one program's: once it has dealt with the list's showing both are drawn, and two
    // pictures in a row that agree show no repaint under way.
    EXPECT_TRUE(wait_until_idle(uint32_t(std::stoul(list)))) << "the list of values did not settle";
    const std::string shot = scratch.path("list_" + tag + ".png");
    const std::string form_shot = scratch.path("form_" + tag + ".png");
    seen before;
    EXPECT_TRUE(wait_until([&] {
        picture p, f;
        forms_shell("import -window " + list + " " + shot + " && import -window " + run.window + " " + form_shot);
        if (!p.load(shot) || !f.load(form_shot)) return false;
        before = s;
        s = seen{};
        s.width = p.width;
        find_band(p, &s);
        s.status_text = status_text(f);
        return s.band_x1 - s.band_x0 > 50 && s.first_text >= 0 && s.status_text >= 0 && s.width == before.width &&
               s.band_x0 == before.band_x0 && s.band_x1 == before.band_x1 && s.first_text == before.first_text &&
               s.last_text == before.last_text && s.status_text == before.status_text;
    })) << shot;
    forms_shell("xdotool key Down Return");
    EXPECT_TRUE(wait_until([&] { return forms_shell("xdotool search --onlyvisible --name '^Categories$'").empty(); }));
    EXPECT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == run.window; }));
    EXPECT_TRUE(run.press("F8", "Commit_form"));
    EXPECT_TRUE(wait_until([&] {
        return forms_shell("sqlite3 " + db + " 'select category from products where product_id = 1'") == "KITCHEN";
    })) << tag;
    EXPECT_TRUE(run.press("F9", "Exit"));
    EXPECT_TRUE(run.ended());
    return s;
}

// The first text field of a dialog (titled `title`) that ambervik run with `args` brings up
// for an operator with the given settings: the first run of at least 100 white pixels on a row
// of its screenshot, and the dialog's width.
struct field_seen {
    int x0 = -1, x1 = -1, width = 0;
};
field_seen dialog_field(forms_scratch &scratch, const std::vector<std::string> &settings,
                        std::vector<std::string> args, const std::string &title)
{
    std::string program = AMBERVIK_PATH;
    std::string path = "PATH=/usr/bin:/bin", display = "DISPLAY=" + test_display().name;
    std::vector<char *> argv = {program.data()};
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char *> envp = {path.data(), display.data()};
    for (const std::string &setting : settings) envp.push_back(const_cast<char *>(setting.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    field_seen field;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return field;
    const std::string dialog = find_window("^" + title + "$", 30000);
    const std::string shot = scratch.path("dialog.png");
    // Pictured once the program has dealt with the dialog's showing, and read again until two
    // pictures agree: a dialog caught before its captions and frames are drawn shows a white
    // run where the field is not.
    if (!dialog.empty() && wait_until_idle(uint32_t(std::stoul(dialog))))
        wait_until([&] {
            picture p;
            forms_shell("import -window " + dialog + " " + shot);
            if (!p.load(shot)) return false;
            const field_seen before = field;
            field = {};
            for (int y = 0; y < p.height && field.x0 < 0; ++y)
                for (int x = 0; x < p.width && field.x0 < 0; ++x) {
                    int end = x;
                    while (end < p.width && p.at(end, y) == 0xFFFFFF) ++end;
                    if (end - x >= 100) field = {x, end, p.width};
                    x = end;
                }
            return field.x0 >= 0 && field.x0 == before.x0 && field.x1 == before.x1 && field.width == before.width;
        });
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
    return field;
}

struct dialog_case {
    const char *name, *title;
    bool logon;  // a refused logon brings the logon dialog; no module the command-line dialog
};

struct RightToLeftDialogs : ::testing::TestWithParam<dialog_case> {};

}  // namespace

// The logon dialog and the command-line dialog (whose first field is the module's): each
// field right of its caption stands, right to left, where its mirror image would.
TEST_P(RightToLeftDialogs, TheDialogIsTheMirrorOfTheLeftToRightOne)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::vector<std::string> args =
        GetParam().logon ? std::vector<std::string>{kSamples + "/orders.fmx", "USERID=scott/tiger@" + scratch.path("none/x.db")}
                         : std::vector<std::string>{};
    const field_seen english = dialog_field(scratch, {"LANG=C.UTF-8"}, args, GetParam().title);
    const field_seen arabic =
        dialog_field(scratch, {"LANG=ar_EG.UTF-8", "USER_NLS_LANG=.AR8MSWIN1256"}, args, GetParam().title);
    ASSERT_GE(english.x0, 0);
    ASSERT_GE(arabic.x0, 0);
    ASSERT_EQ(arabic.width, english.width);
    const int w = english.width;
    EXPECT_GT(english.x0, w - english.x1);
    EXPECT_NEAR(arabic.x0, w - english.x1, 1);
    EXPECT_NEAR(arabic.x1, w - english.x0, 1);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, RightToLeftDialogs,
                         ::testing::Values(dialog_case{"Logon", "Logon", true},
                                           dialog_case{"CommandLine", "Options of the forms runtime", false}),
                         [](const ::testing::TestParamInfo<dialog_case> &info) { return std::string(info.param.name); });

TEST(RightToLeftOnADisplay, TheListOfValuesIsTheMirrorOfTheLeftToRightOne)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string english_db = items_database(scratch);
    const seen english = run_list(scratch, english_db, {"LANG=C.UTF-8"}, "english", false);
    forms_scratch arabic_scratch;
    const std::string arabic_db = items_database(arabic_scratch);
    const seen arabic =
        run_list(arabic_scratch, arabic_db, {"LANG=ar_EG.UTF-8", "USER_NLS_LANG=AMERICAN_AMERICA.AR8MSWIN1256"}, "arabic",
                 true);
    ASSERT_GE(english.band_x0, 0);
    ASSERT_GE(arabic.band_x0, 0);
    ASSERT_EQ(arabic.width, english.width);
    const int w = english.width;
    // Left to right the vertical bar stands right of the rows and the key column's text starts
    // the row; right to left the bar stands left of them and the key's text ends the row.
    EXPECT_LT(english.band_x0, w - english.band_x1);
    EXPECT_LE(english.first_text - english.band_x0, 4);
    EXPECT_GT(arabic.band_x0, w - arabic.band_x1);
    EXPECT_LE(arabic.band_x1 - 1 - arabic.last_text, 4);
    // The band is the other's mirror image on the window's width.
    EXPECT_NEAR(arabic.band_x0, w - english.band_x1, 1);
    EXPECT_NEAR(arabic.band_x1, w - english.band_x0, 1);
    // The status line's texts start at its left end, right to left they end at its right end.
    EXPECT_GE(english.status_text, 0);
    EXPECT_LT(english.status_text, 8);
    EXPECT_GT(arabic.status_text, 40);
}
