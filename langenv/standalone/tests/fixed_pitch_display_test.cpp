// The interpreter window's source pane and console set their text in columns, as a person
// reads them on a private X server with qdenv started with nothing set: a line of the source
// pane ends at the same pixel whether its gutter shows its number, a breakpoint's mark or the
// mark and the current line's arrow, and a line typed after the console's continuation prompt
// ends where the same text typed after the prompt does. Read from ImageMagick's screenshots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdenv_display_steps.h"

using namespace qdenv_steps;

namespace {

class FixedPitchOnADisplay : public QdenvDisplayCase {};

// The window's rows of text under its menu bar and toolbar (50 pixels), in its upper half (the
// source pane) or its lower half (the console).
std::vector<text_row> pane_rows(const dark_map &map, bool upper)
{
    std::vector<text_row> out;
    for (const text_row &row : rows_of(map, 0))
        if (row.top > 50 && (upper ? row.bottom < map.height / 2 : row.top > map.height / 2))
            out.push_back(row);
    return out;
}

int dark_in(const dark_map &map, const text_row &row)
{
    int n = 0;
    for (int y = row.top; y <= row.bottom; ++y)
        for (int x = row.left; x <= row.right; ++x)
            n += map.at(x, y);
    return n;
}

void type_lines(const std::string &window, const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        run_command("xdotool type --window " + window + " -- '" + line + "' && xdotool key --window " + window +
                    " Return");
}

// Both panes are given the toolkit's fixed-pitch face after their edit controls are made: when
// the new font did not reach the control, the three columns below differed by 8 to 18 pixels.
TEST_F(FixedPitchOnADisplay, SourceLinesAndConsoleInputStandInColumns)
{
    TemporaryFolder folder{"qdenv-columns"};
    bare_environment qdenv(folder);
    ASSERT_FALSE(qdenv.pid.empty());
    ASSERT_FALSE(started_navigator().empty()) << "the start-up did not end";
    const std::string interpreter =
        trimmed(run_command("xdotool search --onlyvisible --name ' - Interpreter$' 2>/dev/null | tail -1"));
    ASSERT_FALSE(interpreter.empty());
    run_command("xdotool windowraise " + interpreter + " mousemove --window " + interpreter +
                " 300 400 click 1 key --window " + interpreter + " ctrl+End");

    // The continuation prompt is as wide as the prompt: "begin" after each ends at one pixel.
    type_lines(interpreter, {"begin", "begin", "null;", "end;", "end;"});
    std::vector<text_row> console;
    ASSERT_TRUE(screen_until(interpreter, [&](const dark_map &map) {
        console = pane_rows(map, false);
        return console.size() >= 6;
    })) << console.size() << " rows in the console";
    EXPECT_GT(console[1].left, console[0].left + 20) << "the continuation prompt does not begin with blanks";
    EXPECT_EQ(console[1].right, console[0].right) << "\"begin\" after the continuation prompt ends elsewhere";

    // A unit compiled and listed: its four lines in the source pane, each behind its number.
    type_lines(interpreter, {"function twice(n number) return number is", "begin", "  return n * 2;", "end;",
                             ".compile function twice", ".list function twice"});
    std::vector<text_row> source;
    ASSERT_TRUE(screen_until(interpreter, [&](const dark_map &map) {
        source = pane_rows(map, true);
        return source.size() == 4;
    })) << source.size() << " rows in the source pane";
    const text_row numbered = source[2];

    // A double click on line 3 sets a breakpoint there: "B( 1)" stands over the line number.
    run_command("xdotool mousemove --window " + interpreter + " " + row_middle(numbered) +
                " click --repeat 2 --delay 80 1");
    text_row marked;
    int marked_dark = 0;
    ASSERT_TRUE(screen_until(interpreter, [&](const dark_map &map) {
        source = pane_rows(map, true);
        if (source.size() != 4 || (marked = source[2]).left >= numbered.left - 10)
            return false;
        marked_dark = dark_in(map, marked);
        return true;
    })) << "no breakpoint mark at the start of line 3";
    EXPECT_EQ(marked.right, numbered.right) << "line 3 moved when its gutter took the breakpoint's mark";

    // A block that calls the unit stops at the breakpoint: "=>" joins the mark in the gutter.
    run_command("xdotool mousemove --window " + interpreter + " 300 460 click 1 key --window " + interpreter +
                " ctrl+End");
    type_lines(interpreter, {"declare x number;", "begin", "x := twice(2);", "end;"});
    text_row stopped;
    ASSERT_TRUE(screen_until(interpreter, [&](const dark_map &map) {
        source = pane_rows(map, true);
        return source.size() == 4 && dark_in(map, stopped = source[2]) > marked_dark + 10;
    })) << "no current-line arrow on line 3";
    EXPECT_EQ(stopped.left, marked.left);
    EXPECT_EQ(stopped.right, numbered.right) << "line 3 moved when its gutter took the current line's arrow";
}

}  // namespace
