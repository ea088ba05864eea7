// property_sheet started as a person starts it (an empty environment but for PATH, HOME,
// DISPLAY and NLS_LANG) on a private X server: its rows found on the screenshot, a text row, a
// pop-list row and a combo row edited in place with xdotool, and the changes read from the file
// it writes; the name and value columns measured on the screenshot with ImageMagick.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "png_pixels.h"
#include "process_end.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

std::string quoted(const std::string &text) { return "'" + text + "'"; }

// A top-level property, then two categories whose properties are a level further in.
const char kRows[] = "# the sheet of the display tests\n"
                     "text\tTitle\tPay\n"
                     "category\tGeneral\n"
                     "text\tName\tEMP\n"
                     "list\tAlignment\tLeft\tLeft|Center|Right\n"
                     "category\tFont\n"
                     "combo\tFace\tCourier\tArial|Courier|Times\n";

// The ink of one row of the sheet on the screen (above and left of the scroll bars): from top to bottom, and its pieces from left
// to right (columns holding ink, pieces apart by more than a letter's gap).
struct shown_row {
    int top = 0, bottom = 0;
    std::vector<std::pair<int, int>> pieces;
    int separator = -1;   // the rightmost column grey from top to bottom
    int middle() const { return (top + bottom) / 2; }
};

bool ink(uint32_t rgb)
{
    const int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
    return r + g + b < 3 * 128;
}

bool grey(uint32_t rgb)
{
    const int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
    return r == g && g == b && r >= 96 && r <= 160;
}

std::vector<shown_row> rows_on(const std::string &png, int width, int height)
{
    const auto pixels = read_png(png, std::to_string(width) + "x" + std::to_string(height) + "+0+0");
    auto at = [&](int x, int y) {
        const auto found = pixels.find({x, y});
        return found != pixels.end() && ink(found->second);
    };
    std::vector<shown_row> rows;
    for (int y = 0; y < height; ++y) {
        bool any = false;
        for (int x = 0; x < width && !any; ++x)
            any = at(x, y);
        if (!any)
            continue;
        if (rows.empty() || rows.back().bottom < y - 1)
            rows.push_back(shown_row{y, y, {}});
        rows.back().bottom = y;
    }
    for (shown_row &r : rows)
        for (int x = 0; x < width; ++x) {
            bool any = false;
            for (int y = r.top; y <= r.bottom && !any; ++y)
                any = at(x, y);
            if (!any)
                continue;
            if (r.pieces.empty() || r.pieces.back().second < x - 6)
                r.pieces.push_back({x, x});
            r.pieces.back().second = x;
        }
    for (shown_row &r : rows)
        for (int x = width - 1; x >= 0 && r.separator < 0; --x) {
            bool all = true;
            for (int y = r.top; y <= r.bottom && all; ++y) {
                const auto found = pixels.find({x, y});
                all = found != pixels.end() && grey(found->second);
            }
            if (all)
                r.separator = x;
        }
    return rows;
}

struct sheet {
    TemporaryFolder folder{"property-sheet"};
    std::string window, out = folder.file("changes.txt");
    pid_t pid = -1;

    explicit sheet(const std::string &rows)
    {
        const std::string file = folder.file("rows.txt");
        std::ofstream(file) << rows;
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.str().c_str()) != 0 || !freopen(folder.file("said.txt").c_str(), "w", stdout) ||
                dup2(1, 2) < 0)
                _exit(126);
            const std::string home = "HOME=" + folder.str(), display = "DISPLAY=" + test_display().name;
            char *const env[] = {const_cast<char *>("PATH=/usr/bin:/bin"), const_cast<char *>(home.c_str()),
                                 const_cast<char *>(display.c_str()),
                                 const_cast<char *>("NLS_LANG=AMERICAN_AMERICA.UTF8"), nullptr};
            execle(PROPERTY_SHEET, PROPERTY_SHEET, "-o", out.c_str(), file.c_str(), static_cast<char *>(nullptr), env);
            _exit(127);
        }
        if (pid > 0)
            window = find_window("^Properties$");
    }
    ~sheet()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The window closed as a person closes it; the program's exit status, -1 when it did not end.
    int close()
    {
        if (!send_delete_window(uint32_t(std::stoul(window))) || !wait_for_process_end(pid))
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void idle() { run_command(quoted(QUENDAL_WAIT_IDLE) + " " + window); }
    void click(int x, int y)
    {
        run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click 1");
        idle();
    }
    void keys(const std::string &what)
    {
        run_command("xdotool " + what);
        idle();
    }
    std::vector<std::string> changes()
    {
        std::vector<std::string> lines;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string said() { return run_command("cat " + quoted(folder.file("said.txt"))); }
    std::string shot(const std::string &name)
    {
        const std::string png = folder.file(name);
        run_command("import -window " + window + " " + png);
        return png;
    }
};

// Each property's value starts at one column whatever its level, and each name at its level's
// indent: the top-level Title left of Name and Alignment, which stand one indent further in.
TEST(PropertySheetOnADisplay, TheValuesStandInOneColumnAndTheNamesAtTheirLevels)
{
    ASSERT_EQ(test_display().error, "");
    sheet s(kRows);
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::vector<shown_row> rows = rows_on(s.shot("sheet.png"), 340, 240);
    ASSERT_EQ(rows.size(), 6u) << s.said();
    // Title, General, Name, Alignment, Font, Face: properties have a name and a value
    for (size_t i : {0, 2, 3, 5})
        ASSERT_EQ(rows[i].pieces.size(), 2u) << i;
    const int value = rows[0].pieces[1].first;
    for (size_t i : {2, 3, 5})
        EXPECT_EQ(rows[i].pieces[1].first, value) << i;
    // (a letter's ink starts a pixel either side of where it is drawn)
    EXPECT_NEAR(rows[2].pieces[0].first, rows[3].pieces[0].first, 1);
    EXPECT_NEAR(rows[2].pieces[0].first, rows[5].pieces[0].first, 1);
    EXPECT_GT(rows[2].pieces[0].first, rows[0].pieces[0].first + 8);
    // the line after the names stands at one column on every property's row, between the
    // longest name and the values
    for (size_t i : {0, 2, 3, 5}) {
        EXPECT_EQ(rows[i].separator, rows[0].separator) << i;
        EXPECT_LT(rows[i].pieces[0].second, rows[0].separator) << i;
    }
    EXPECT_LE(rows[0].separator, value);
    EXPECT_EQ(s.close(), 0) << s.said();
}

// A person's edits, each read from what the host writes: a text longer than the old one typed
// over the selected value and Return, the field still showing it; a pop list stepped twice with Return; a combo box's text selected with the keys
// and typed over, handed over when the person clicks another row. Leaving the pop list hands
// over nothing more: its last entry was handed over already.
TEST(PropertySheetOnADisplay, TextPopListAndComboRowsEditedInPlaceReachTheOwner)
{
    ASSERT_EQ(test_display().error, "");
    sheet s(kRows);
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::vector<shown_row> rows = rows_on(s.shot("sheet.png"), 340, 240);
    ASSERT_EQ(rows.size(), 6u) << s.said();
    const int value = rows[0].pieces.back().first + 4;
    s.click(value, rows[2].middle());
    s.keys("type DEPARTMENT");
    s.keys("key Return");
    // the field stays open over the row the sheet drew again, and still shows the text: ink in
    // the letters' rows from where the old value ended on
    const int from = rows[2].pieces[1].second + 2, top = rows[2].top, height = rows[2].bottom - rows[2].top;
    int inked = 0;
    for (const auto &[at, rgb] : read_png(s.shot("typed.png"), std::to_string(330 - from) + "x" +
                                                                   std::to_string(height) + "+" + std::to_string(from) +
                                                                   "+" + std::to_string(top)))
        inked += ink(rgb);
    EXPECT_GT(inked, 40) << "the typed text is not shown";
    s.click(value, rows[3].middle());
    s.keys("key Return");
    s.keys("key Return");
    s.click(value, rows[5].middle());
    s.keys("key Home shift+End");
    s.keys("type Helvetica");
    s.click(value, rows[0].middle());
    EXPECT_EQ(s.changes(), (std::vector<std::string>{"Name\tDEPARTMENT", "Alignment\tCenter\t1",
                                                     "Alignment\tRight\t2", "Face\tHelvetica\t-1"}))
        << s.said();
    EXPECT_EQ(s.close(), 0) << s.said();
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

struct hebrew_case {
    const char *name;
    const char *typed;   // in UTF-8, in the order it is typed
};

void PrintTo(const hebrew_case &k, std::ostream *os) { *os << k.name; }

struct HebrewInAnEditField : ::testing::TestWithParam<hebrew_case> {};

// Hebrew typed into the Title row's field shows in the order it is read: the field's ink is
// exactly that of ImageMagick's unsmoothed drawing, in the font fontconfig names for Hebrew, of
// the text as fribidi puts it in visual order (ImageMagick draws characters in the order given);
// Return hands the typed text, in typing order, to the owner.
TEST_P(HebrewInAnEditField, ShowsInTheOrderItIsRead)
{
    ASSERT_EQ(test_display().error, "");
    const std::string typed = GetParam().typed;
    ASSERT_TRUE(put_characters_on_keyboard(typed));
    const std::string font =
        trimmed(run_command("fc-match 'Liberation Sans:charset=5d0' file | sed 's/^:file=//'"));
    ASSERT_FALSE(font.empty()) << "no font of the machine holds Hebrew";
    int status = 0;
    const std::string visual = trimmed(run_command("printf '%s' " + quoted(typed) + " | fribidi --ltr --nopad --nobreak",
                                                   &status));
    ASSERT_EQ(status, 0) << "fribidi must be installed (scripts/setup)";
    ASSERT_NE(visual, typed);
    sheet s("text\tTitle\tPay\n");
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    std::vector<shown_row> rows = rows_on(s.shot("before.png"), 340, 240);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].pieces.size(), 2u);
    const int value = rows[0].pieces[1].first;
    s.click(value + 2, rows[0].middle());
    s.keys("type " + quoted(typed));
    // the field's text, from where the value stood to the field's right, above the line that
    // marks the edited row (the height of the row's letters less their descent)
    const std::string shot = s.shot("typed.png"), got = s.folder.file("got.png"),
                      expected = s.folder.file("expected.png");
    const int top = rows[0].top, height = rows[0].bottom - rows[0].top - 1;
    run_command("convert " + shot + " -crop " + std::to_string(300 - value) + "x" + std::to_string(height) + "+" +
                    std::to_string(value - 3) + "+" + std::to_string(top) +
                    " +repage -threshold 50% -trim +repage " + got,
                &status);
    ASSERT_EQ(status, 0);
    run_command("convert -font '" + font + "' -density 72 -pointsize 11 +antialias label:" + quoted(visual) +
                    " -threshold 50% -trim +repage " + expected,
                &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("identify -format '%wx%h' " + got), run_command("identify -format '%wx%h' " + expected));
    EXPECT_EQ(trimmed(run_command("compare -metric AE " + got + " " + expected + " null: 2>&1")), "0");
    s.keys("key Return");
    EXPECT_EQ(s.changes(), std::vector<std::string>{"Title\t" + typed}) << s.said();
    EXPECT_EQ(s.close(), 0) << s.said();
}

INSTANTIATE_TEST_SUITE_P(Words, HebrewInAnEditField,
                         ::testing::Values(hebrew_case{"Shalom", "\u05E9\u05DC\u05D5\u05DD"},
                                           hebrew_case{"Olam", "\u05E2\u05D5\u05DC\u05DD"}),
                         [](const ::testing::TestParamInfo<hebrew_case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
