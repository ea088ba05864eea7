// The grip between two panes of the designer's interpreter and of its program-unit editor, seen
// on a private X server: its box at the right end of the panes' border is drawn as a scroll
// bar's box, in the face grey, and leaves no black mark beside the panes' text. The pixels are
// read from `import`'s picture of the window.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "designer_steps.h"
#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

struct box_pixels {
    int black = 0;  // every channel below 48
    int face = 0;   // the scroll bar's grey, 0xC0C0C0
};

// The pixels of a picture inside a box, by kind.
box_pixels pixels_in(const std::string &png, int x1, int y1, int x2, int y2)
{
    box_pixels n;
    for (const auto &[at, rgb] : read_png(png)) {
        if (at.first < x1 || at.first >= x2 || at.second < y1 || at.second >= y2)
            continue;
        n.black += ((rgb >> 16) & 0xFF) < 48 && ((rgb >> 8) & 0xFF) < 48 && (rgb & 0xFF) < 48;
        n.face += rgb == 0xC0C0C0;
    }
    return n;
}

bool idle(const std::string &window)
{
    return wait_until_idle(uint32_t(std::strtoul(window.c_str(), nullptr, 10)));
}

struct DesignerSplitBox : ::testing::Test {
    TemporaryFolder dir{"designer-split"};
    pid_t pid = -1;
    std::string main;
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        ASSERT_TRUE(make_sample_database(dir));
        pid = launch_designer(dir);
        main = window_named("^Tarvex Designer$");
        ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    }
    void TearDown() override { end_designer(pid); }
};

// File > New Report, Layout, then Tools > Interpreter... (240; 270, 49): the interpreter stands
// in the main window, its source pane over its console. The right 16 pixels of the panes, where
// the grip's box ends their border, hold no black pixel and some of the face grey.
TEST_F(DesignerSplitBox, TheInterpretersGripIsAScrollBarsBoxNotABlackMark)
{
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 30));
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 172));
    ASSERT_TRUE(choose_from_menu(main, 240, 270, 49));
    ASSERT_TRUE(idle(main));
    const std::string png = dir.str() + "/interpreter.png";
    // The console's prompt is drawn once the window has laid out its panes.
    ASSERT_TRUE(wait_until([&] {
        run_command("import -window " + main + " " + png);
        return dark_in(png, 0, 60, 100, 470) > 30;
    })) << "the interpreter did not show";
    const box_pixels column = pixels_in(png, 624, 50, 640, 470);
    EXPECT_EQ(column.black, 0) << "black beside the interpreter's panes";
    EXPECT_GT(column.face, 40) << "no box at the end of the panes' border";
}

// The sample report opened, F_PAY clicked in its layout (540, 157) and Tools > Program Unit
// Editor... (290, 31): the editor's source pane over its message pane. The same column of the
// editor's window, above its status line, holds no black pixel and the box's grey.
TEST_F(DesignerSplitBox, TheUnitEditorsGripIsAScrollBarsBoxNotABlackMark)
{
    const std::string report = dir.str() + "/demo.rex";
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + report);
    ASSERT_TRUE(through_location(main, 48, report, "^Open$")) << "the report did not open";
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 172));
    ASSERT_TRUE(layout_drawn(main, dir.str() + "/layout.png")) << "the layout did not draw";
    run_command("xdotool mousemove --window " + main + " 540 157 click 1");
    ASSERT_TRUE(idle(main));
    ASSERT_TRUE(choose_from_menu(main, 240, 290, 31));
    const std::string editor = window_named("Program Unit Editor", 20);
    ASSERT_FALSE(editor.empty()) << "Tools gave no editor";
    ASSERT_TRUE(idle(editor));
    const std::string png = dir.str() + "/editor.png";
    run_command("import -window " + editor + " " + png);
    const box_pixels column = pixels_in(png, 624, 70, 640, 395);
    EXPECT_EQ(column.black, 0) << "black beside the editor's panes";
    EXPECT_GT(column.face, 40) << "no box at the end of the panes' border";
}

}  // namespace
