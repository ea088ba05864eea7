// The drawing window on an X display (a private Xvfb at 96 dots per inch), used with the
// pointer through xdotool: a drag in the rectangle tool makes one selected rectangle of the
// dragged size and the window then marquee-selects; the constraint key held through a line
// drag makes it horizontal; clicks and a double click in the polygon tool make one polygon;
// what the window shows is read back with ImageMagick's import.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "display_program.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

struct DrawWindow : display_program::DisplayProgram {
    explicit DrawWindow(const std::string &args) : DisplayProgram("hasquel-draw", "hasquel_draw") {
        launch("WIN_DISPLAY=x11 " + std::string(HASQUEL_DRAW) + " " + args + " >" + out + " 2>&1 & echo $!");
        wait_for("ready");
    }
    std::string at(int x, int y) const {
        return "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y);
    }
    // The colour of one pixel of the window, as ImageMagick reads it.
    std::string pixel(int x, int y) const {
        return run_command("import -window " + window + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                           " -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info: 2>/dev/null");
    }
};

class DrawWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(test_display().error, ""); }
};

} // namespace

TEST_F(DrawWindowTest, DragMakesOneRectangleThenTheWindowSelects) {
    DrawWindow w("rectangle");
    ASSERT_FALSE(w.window.empty());
    const std::string white = w.pixel(100, 80);
    w.act(w.at(50, 50) + " mousedown 1 " + w.at(150, 100) + " ; " + w.at(242, 146) +
          " ; mouseup 1");
    ASSERT_TRUE(w.wait_for("command 19")) << w.output();
    EXPECT_NE(w.output().find("rectangle 4267 4267 16384 8192 selected\n"), std::string::npos) << w.output();
    DrawWindow::settle();
    // A new figure is outlined in black on a white fill.
    EXPECT_NE(w.pixel(100, 50), white) << "the rectangle's outline is painted";
    EXPECT_EQ(w.pixel(100, 80), white) << "inside it the white fill";
    EXPECT_EQ(w.pixel(300, 300), white);
    // The tool was used once: a drag around the rectangle now selects it with the marquee.
    w.act(w.at(20, 20) + " mousedown 1 " + w.at(200, 150) + " ; " + w.at(300, 200) +
          " ; mouseup 1");
    ASSERT_TRUE(w.wait_for("command 12")) << w.output();
    const std::string text = w.output();
    EXPECT_NE(text.find("rectangle 4267 4267 16384 8192 selected\n", text.find("command 12")), std::string::npos)
        << text;
}

TEST_F(DrawWindowTest, ConstraintKeyMakesALineHorizontal) {
    DrawWindow w("line lock");
    ASSERT_FALSE(w.window.empty());
    w.act("windowfocus --sync " + w.window + " " + w.at(50, 200) + " mousedown 1 " + w.at(100, 205) +
          " ; keydown shift " + w.at(150, 220) +
          " ; mouseup 1 keyup shift");
    ASSERT_TRUE(w.wait_for("command 19")) << w.output();
    // From (50, 200) px: 4267, 17067 units; a horizontal line has no height.
    EXPECT_NE(w.output().find("line 4267 17067 8533 0"), std::string::npos) << w.output();
    // A locked tool stays: the next drag draws a second line.
    w.act(w.at(50, 300) + " mousedown 1 " + w.at(80, 310) + " ; " + w.at(100, 320) + " ; mouseup 1");
    for (int i = 0; i < 100 && w.output().find("line 4267 25600") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string text = w.output();
    EXPECT_NE(text.find("command 19", text.find("command 19") + 1), std::string::npos) << text;
    EXPECT_NE(text.find("line 4267 25600 "), std::string::npos) << text;
}

TEST_F(DrawWindowTest, ClicksAndADoubleClickMakeOnePolygon) {
    DrawWindow w("polygon");
    ASSERT_FALSE(w.window.empty());
    w.act(w.at(60, 60) + " click --delay 0 1 ; " + w.at(160, 60) + " click --delay 0 1 ; " + w.at(160, 120) +
          " click --delay 0 1 ; " + w.at(60, 120) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(w.wait_for("command 19")) << w.output();
    const std::string text = w.output();
    EXPECT_NE(text.find("polygon "), std::string::npos) << text;
    EXPECT_EQ(text.find("command 19"), text.rfind("command 19")) << "one command for the whole polygon";
}

TEST_F(DrawWindowTest, TheSelectionIsMovedAndScaledByThePointer) {
    DrawWindow w("rectangle");
    ASSERT_FALSE(w.window.empty());
    w.act(w.at(96, 96) + " mousedown 1 " + w.at(150, 140) + " ; " + w.at(192, 192) +
          " ; mouseup 1");
    ASSERT_TRUE(w.wait_for("rectangle 8192 8192 8192 8192 selected")) << w.output();
    // Back in the selection mode: dragged by its inside, with Shift, it moves along the x axis.
    w.act(w.at(140, 140) + " mousedown 1 " + w.at(170, 150) + " ; keydown shift " + w.at(236, 160) +
          " ; mouseup 1 keyup shift");
    ASSERT_TRUE(w.wait_for("command 9")) << w.output();
    EXPECT_NE(w.output().find("rectangle 16384 8192 8192 8192 selected"), std::string::npos) << w.output();
    // Its bottom right handle doubles it.
    w.act(w.at(288, 192) + " mousedown 1 " + w.at(330, 240) + " ; " + w.at(384, 288) +
          " ; mouseup 1");
    ASSERT_TRUE(w.wait_for("command 25")) << w.output();
    EXPECT_NE(w.output().find("rectangle 16384 8192 16384 16384 selected"), std::string::npos) << w.output();
}

// Text typed with xdotool into a new text box becomes the text object's text, shown while it is
// typed; a click beside the box commits it.
TEST_F(DrawWindowTest, TypedTextBecomesTheTextObject) {
    DrawWindow w("text");
    ASSERT_FALSE(w.window.empty());
    const std::string white = w.pixel(60, 60);
    w.act(w.at(50, 50) + " mousedown 1 " + w.at(150, 80) + " ; " + w.at(250, 120) +
          " ; mouseup 1");
    ASSERT_TRUE(w.wait_for("command 11")) << w.output();
    // The letters past ASCII on keys of their own, taken by the program before they are typed:
    // a key xdotool lends for one press is bound to nothing again when the program reads it late.
    ASSERT_TRUE(put_characters_on_keyboard("Grüße – שלום"));
    w.settle();
    w.xdotool("windowfocus --sync " + w.window + " type --delay 40 'Grüße – שלום'");
    w.act("key Return type --delay 40 zwei");
    bool inked = false;
    for (int x = 52; x < 80 && !inked; x += 2)
        inked = w.pixel(x, 58) != white;
    EXPECT_TRUE(inked) << "the typed text is shown in the box";
    EXPECT_EQ(w.output().find("command 19"), std::string::npos) << "nothing is committed while typing";
    w.xdotool(w.at(500, 400) + " click --delay 0 1");
    ASSERT_TRUE(w.wait_for("command 19")) << w.output();
    EXPECT_NE(w.output().find("text: Grüße – שלום\\nzwei\n"), std::string::npos) << w.output();
    // Committed, the text shows its letters on the white fill of its box.
    DrawWindow::settle();
    bool ink = false, paper = false;
    for (int x = 52; x < 80; x += 2)
        (w.pixel(x, 58) == white ? paper : ink) = true;
    EXPECT_TRUE(ink) << "the committed text's letters";
    EXPECT_TRUE(paper) << "white between them";
}

// Blanks typed between two letters keep their width on the screen: the second letter is drawn
// where the layout put it, not pulled up against the first.
TEST_F(DrawWindowTest, TypedBlanksKeepTheirWidth) {
    DrawWindow w("text");
    ASSERT_FALSE(w.window.empty());
    w.xdotool(w.at(50, 50) + " click --delay 0 1");
    ASSERT_TRUE(w.wait_for("command 11")) << w.output();
    // Home takes the caret away from the second letter.
    w.xdotool("windowfocus --sync " + w.window + " type --delay 30 'x            x'");
    w.act("key Home");
    auto darkest = [&](int x, int width) {
        return run_command("import -window " + w.window + " -crop " + std::to_string(width) + "x24+" +
                           std::to_string(x) + "+46 -format '%[fx:int(255*minima.r)]' info: 2>/dev/null");
    };
    EXPECT_NE(darkest(50, 12), "255") << "the first letter";
    EXPECT_EQ(darkest(66, 20), "255") << "the blanks";
    EXPECT_NE(darkest(95, 30), "255") << "the second letter after the blanks";
    w.xdotool(w.at(500, 400) + " click --delay 0 1");
    ASSERT_TRUE(w.wait_for("command 19")) << w.output();
}

// The window with the editor's Edit menu on the application's bar (the top strip of the
// screen): while a text is edited, Undo and Duplicate, which act on the drawing, are greyed and
// Copy is live once text is selected; Copy (its Control+C) puts the selected text on the X
// clipboard, where xclip reads it; after the commit the greyed items are live again.
TEST_F(DrawWindowTest, TheEditMenuFollowsTheEditAndCopiesItsText) {
    DrawWindow w("--menu text");
    ASSERT_FALSE(w.window.empty());
    auto darkest = [](const std::string &box) {
        return std::stoi("0" + run_command("import -window root -crop " + box +
                                           " -format '%[fx:int(255*minima.r)]' info: 2>/dev/null"));
    };
    auto open_edit_menu = [&] {
        w.act("mousemove 20 10 click --delay 0 1");
    };
    const std::string undo = "80x12+22+25", copy = "80x12+22+61", duplicate = "80x12+22+133";
    w.act(w.at(50, 50) + " mousedown 1 " + w.at(150, 80) + " ; " + w.at(250, 120) + " ; mouseup 1");
    ASSERT_TRUE(w.wait_for("command 11")) << w.output();
    // The letters past ASCII on keys of their own, taken by the program before they are typed:
    // a key xdotool lends for one press is bound to nothing again when the program reads it late.
    ASSERT_TRUE(put_characters_on_keyboard("Grüße – שלום"));
    w.settle();
    w.xdotool("windowfocus --sync " + w.window + " type --delay 40 'Grüße – שלום'");
    // The whole text selected with the pointer.
    w.act(w.at(51, 58) + " mousedown 1 " + w.at(100, 58) + " ; " + w.at(240, 58) + " ; mouseup 1");
    open_edit_menu();
    EXPECT_GT(darkest(undo), 90) << "Undo is greyed while the text is edited";
    EXPECT_GT(darkest(duplicate), 90) << "Duplicate is greyed";
    EXPECT_LT(darkest(copy), 60) << "Copy is live with a selection";
    w.xdotool("key Escape");
    w.act("windowfocus --sync " + w.window + " key ctrl+c");
    EXPECT_EQ(run_command("timeout 5 xclip -selection clipboard -o 2>&1"), "Grüße – שלום");
    w.xdotool(w.at(500, 400) + " click --delay 0 1");
    ASSERT_TRUE(w.wait_for("command 19")) << w.output();
    EXPECT_NE(w.output().find("text: Grüße – שלום\n"), std::string::npos) << w.output();
    open_edit_menu();
    EXPECT_LT(darkest(undo), 60) << "Undo is live again after the commit";
    EXPECT_LT(darkest(duplicate), 60) << "Duplicate is live again";
    w.xdotool("key Escape");
}

// With bidirectional text right to left, a text started by a click grows to the left of the
// click as it is typed, and the text object is made where it was shown: its right edge at the
// click.
TEST_F(DrawWindowTest, ARightToLeftTextGrowsLeftOfTheClick) {
    DrawWindow w("--rtl text");
    ASSERT_FALSE(w.window.empty());
    const std::string white = w.pixel(200, 60);
    w.xdotool(w.at(300, 50) + " click --delay 0 1");
    ASSERT_TRUE(w.wait_for("command 11")) << w.output();
    // The Hebrew letters on keys of their own, as a Hebrew layout has them, and taken by the
    // program before they are typed.
    const std::string typed = "שלום abc 123 עולם";
    ASSERT_TRUE(put_characters_on_keyboard(typed));
    w.settle();
    w.act("windowfocus --sync " + w.window + " type --delay 40 '" + typed + "'");
    bool inked_left = false, inked_right = false;
    for (int x = 200; x < 296 && !inked_left; x += 2)
        for (int y = 50; y < 66 && !inked_left; y += 2)
            inked_left = w.pixel(x, y) != white;
    for (int x = 310; x < 400 && !inked_right; x += 4)
        inked_right = w.pixel(x, 58) != white;
    EXPECT_TRUE(inked_left) << "the text stands left of the click";
    EXPECT_FALSE(inked_right);
    w.xdotool(w.at(500, 400) + " click --delay 0 1");
    ASSERT_TRUE(w.wait_for("command 19")) << w.output();
    const std::string text = w.output();
    EXPECT_NE(text.find("text: שלום abc 123 עולם\n"), std::string::npos) << text;
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + text.find("text ", text.find("command 19")), "text %d %d %d %d", &x, &y, &width,
                          &height),
              4)
        << text;
    EXPECT_NEAR(x + width, 300 * 8192 / 96, 2 * 8192 / 96) << "its right edge at the click";
}
