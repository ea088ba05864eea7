// Where Ctrl+V puts a copy in the layout: an eighth of an inch right of and below the selection's
// corner, and never past the page the layout shows. The designer runs on a private X server as
// a person starts it, on the small matrix report; the copy's place is read from the saved
// definition file (8192 drawing units an inch).

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "designer_steps.h"
#include "matrix_layout.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

struct Box {
    long x, y, width, height;
};

// The place of the layout object named NAME in a definition file.
Box box_of(const std::string &text, const std::string &name)
{
    const size_t at = text.find("<<\"" + name + "\">>");
    if (at == std::string::npos)
        return {-1, -1, -1, -1};
    const std::string block = text.substr(at, text.find("\nEND", at) - at);
    auto field = [&](const char *f) {
        const size_t i = block.find(std::string("\n   ") + f + " ");
        return i == std::string::npos ? -1L : std::atol(block.c_str() + block.find('=', i) + 1);
    };
    return {field("X"), field("Y"), field("WD"), field("HT")};
}

// What is copied and pasted: the steps that make and select it (after the layout shows), its
// name and its copy's.
struct PasteCase {
    const char *name;
    bool zoom_to_fit;       // View > Zoom to Fit first
    int tool_y;             // the palette cell chosen before the gesture (0: the pointer stays)
    int from_x, from_y, to_x, to_y;
    const char *original, *copy;
};

void PrintTo(const PasteCase &c, std::ostream *os) { *os << c.name; }

class DesignerPaste : public MatrixLayout<PasteCase> {
protected:
    DesignerPaste() : MatrixLayout("designer-paste") {}
};

// The object made or clicked, Ctrl+C and Ctrl+V, File > Save. A copy of a field well inside the
// page lands 1024 units (an eighth of an inch) right of and below it; a copy of a rectangle drawn
// at the far corner of what Zoom to Fit shows is kept inside the body's ten pages across and
// down (MAXBODY_ACR and MAXBODY_DWN of a 61440 x 81920 body).
TEST_P(DesignerPaste, ACopyLandsBesideTheSelectionInsideThePage)
{
    const PasteCase &c = GetParam();
    if (c.zoom_to_fit) {
        ASSERT_TRUE(choose_from_menu(main, 93, 120, 147)) << "View > Zoom to Fit was not taken";
    }
    if (c.tool_y)
        at(16, c.tool_y, "click 1");
    if (c.to_x != c.from_x || c.to_y != c.from_y) {
        at(c.from_x, c.from_y, "mousedown 1");
        at((c.from_x + c.to_x) / 2, (c.from_y + c.to_y) / 2, "");
        at(c.to_x, c.to_y, "mouseup 1");
    } else {
        at(c.from_x, c.from_y, "click 1");
    }
    run_command("xdotool key ctrl+c; " + kIdle + "; xdotool key ctrl+v; " + kIdle);
    const std::string saved = saved_by_file_save(main, report);
    ASSERT_FALSE(saved.empty()) << "File > Save wrote nothing";
    const Box original = box_of(saved, c.original), copy = box_of(saved, c.copy);
    ASSERT_GE(original.x, 0) << c.original << " was not saved";
    ASSERT_GE(copy.x, 0) << "no copy " << c.copy << " was saved";
    EXPECT_EQ(copy.width, original.width);
    EXPECT_EQ(copy.height, original.height);
    if (!c.zoom_to_fit) {
        EXPECT_EQ(copy.x, original.x + 1024);
        EXPECT_EQ(copy.y, original.y + 1024);
    } else {
        EXPECT_GE(copy.x, 0);
        EXPECT_GE(copy.y, 0);
        EXPECT_LE(copy.x + copy.width, 10 * (61440 - 1)) << copy.x << " + " << copy.width;
        EXPECT_LE(copy.y + copy.height, 10 * (81920 - 1)) << copy.y << " + " << copy.height;
    }
    EXPECT_EQ(exited_cleanly(main, pid, dir), "");
}

INSTANTIATE_TEST_SUITE_P(
    Places, DesignerPaste,
    ::testing::Values(PasteCase{"AFieldInsideThePage", false, 0, 160, 40, 160, 40, "F_YR", "F_YR1"},
                      PasteCase{"ARectangleAtTheFarCorner", true, 207, 590, 560, 639, 600, "B_1", "B_2"}),
    [](const ::testing::TestParamInfo<PasteCase> &info) { return std::string(info.param.name); });

}  // namespace
