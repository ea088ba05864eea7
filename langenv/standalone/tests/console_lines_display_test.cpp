// The interpreter window's console, a multi-line edit, as a person moves and chooses in it on a
// private X server with qdenv started with nothing set: the arrow keys cross from one line to
// the next at the ends of the lines as they are drawn, and the highlight of chosen letters keeps
// to its own line. Read from ImageMagick's screenshots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdenv_display_steps.h"

using namespace qdenv_steps;

namespace {

// A caret seen: its column and the rows it covers, a line's whole height.
struct caret_seen {
    int x = -1, top = -1, height = 0;
};

// The carets of a window's picture between rows `from` and `to`: dark columns at least as tall
// as the tallest letter of the console's face and then some (its letters are 12 rows high).
std::vector<caret_seen> carets_in(const dark_map &map, int from, int to)
{
    std::vector<caret_seen> out;
    for (int x = 0; x < map.width - 20; ++x) {
        caret_seen best;
        for (int y = from, run = 0; y <= to; ++y) {
            run = map.at(x, y) ? run + 1 : 0;
            if (run > best.height)
                best = {x, y - run + 1, run};
        }
        if (best.height >= 17)
            out.push_back(best);
    }
    return out;
}

// qdenv's interpreter with one command run in its console: the command's line, the line it
// printed ("hello world") and the prompt under it, each as its letters stand on the screen.
struct console_with_output {
    TemporaryFolder folder{"qdenv-console-lines"};
    bare_environment qdenv{folder};
    std::string interpreter;
    std::vector<text_row> rows;

    console_with_output()
    {
        if (qdenv.pid.empty() || started_navigator().empty())
            return;
        interpreter = trimmed(run_command("xdotool search --onlyvisible --name ' - Interpreter$' 2>/dev/null | tail -1"));
        if (interpreter.empty())
            return;
        run_command("xdotool windowraise " + interpreter + " mousemove --window " + interpreter + " 300 400 click --delay 0 1");
        idle();
        run_command("xdotool type --window " + interpreter + " \"BEGIN TEXT_IO.PUT_LINE('hello world'); END;\" && "
                    "xdotool key --window " + interpreter + " Return");
        idle();
        screen_until(interpreter, [&](const dark_map &map) {
            rows.clear();
            for (const text_row &r : rows_of(map, 0))
                if (r.top > 60)
                    rows.push_back(r);
            return rows.size() == 3;
        });
    }
    void idle() const { run_command(std::string(QUENDAL_WAIT_IDLE) + " " + interpreter); }
    void click(int x, const text_row &row) const
    {
        run_command("xdotool mousemove --window " + interpreter + " " + std::to_string(x) + " " +
                    std::to_string((row.top + row.bottom) / 2) + " click --delay 0 1");
        idle();
    }
    void keys(const std::string &keys) const
    {
        run_command("xdotool key --window " + interpreter + " " + keys);
        idle();
    }
    // The one caret of the console, or none when it shows none or more than one.
    caret_seen caret() const
    {
        const dark_map map = dark_pixels(interpreter);
        const std::vector<caret_seen> seen = carets_in(map, rows.front().top - 6, map.height - 1);
        return seen.size() == 1 ? seen[0] : caret_seen{};
    }
};

class ConsoleLinesOnADisplay : public QdenvDisplayCase {};

// From the end of the printed line Right goes to the prompt line's start at one press; from
// the prompt line's start Left goes to the printed line's end, and a second Left passes its
// last letter ("d", a cell of about 10 pixels). Each press moves the caret by one place as the
// lines are drawn; there is no place between a line's end and the next line's start.
TEST_F(ConsoleLinesOnADisplay, LeftAndRightCrossALinesEndAtOnePress)
{
    console_with_output console;
    ASSERT_EQ(console.rows.size(), 3u) << "the console does not show the command, its output and the prompt";
    const text_row printed = console.rows[1], prompt = console.rows[2];
    const auto on = [](const caret_seen &caret, const text_row &row) {
        return caret.top <= row.top && caret.top + caret.height > row.bottom;
    };

    console.click(printed.right + 40, printed);
    const caret_seen end = console.caret();
    ASSERT_TRUE(on(end, printed)) << "a click right of the printed line puts no caret on it";
    EXPECT_GT(end.x, printed.right);
    EXPECT_LE(end.x, printed.right + 6);

    console.keys("Right");
    const caret_seen right = console.caret();
    EXPECT_TRUE(on(right, prompt)) << "Right at the printed line's end did not go to the next line (caret at "
                                   << right.x << ", " << right.top << ")";
    EXPECT_LE(right.x, prompt.left);

    console.click(1, prompt);
    ASSERT_TRUE(on(console.caret(), prompt)) << "a click at the prompt line's start puts no caret on it";
    console.keys("Left");
    const caret_seen left = console.caret();
    EXPECT_TRUE(on(left, printed)) << "Left at the prompt line's start did not go to the line above";
    EXPECT_EQ(left.x, end.x) << "Left at a line's start did not go to the end of the line above";
    console.keys("Left");
    const caret_seen past = console.caret();
    EXPECT_TRUE(on(past, printed));
    EXPECT_LT(past.x, end.x - 5) << "the second Left did not pass the last letter";
    EXPECT_GT(past.x, end.x - 14) << "the second Left passed more than the last letter";
}

// Letters chosen with Shift+Left at the printed line's end are highlighted over the rows of
// their line, the rows the caret stood on, and not one row more: the prompt line under it
// stays white.
TEST_F(ConsoleLinesOnADisplay, TheHighlightOfChosenLettersKeepsToTheirLine)
{
    console_with_output console;
    ASSERT_EQ(console.rows.size(), 3u) << "the console does not show the command, its output and the prompt";
    const text_row printed = console.rows[1];
    console.click(printed.right + 40, printed);
    const caret_seen line = console.caret();
    ASSERT_GT(line.height, 0) << "no caret at the printed line's end";

    console.keys("shift+Left shift+Left shift+Left shift+Left");
    const dark_map chosen = highlighted_pixels(console.interpreter);
    int top = chosen.height, bottom = -1, left = chosen.width, right = -1;
    for (int y = 0; y < chosen.height; ++y)
        for (int x = 0; x < chosen.width; ++x)
            if (chosen.at(x, y) && y > 60) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0) << "nothing is highlighted";
    EXPECT_EQ(top, line.top) << "the highlight does not start at its line's top";
    EXPECT_EQ(bottom, line.top + line.height - 1) << "the highlight does not end at its line's bottom";
    EXPECT_NEAR(right, printed.right, 6);
    EXPECT_GT(left, printed.right - 45) << "more than four letters are highlighted";
}

}  // namespace
