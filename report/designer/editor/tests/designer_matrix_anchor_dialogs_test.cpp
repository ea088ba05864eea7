// A matrix's and an anchor's dialogs stand beside the main window, which still answers while one
// is open, and what the dialog's OK takes reaches the saved report. The report is a small matrix
// (sales by department across years) with one anchor, from F_CS_YEAR's right edge to
// F_CS_DEPT's bottom edge. The designer runs on a private X server as a person starts it; the
// saved definition file is read back as text.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "designer_steps.h"
#include "matrix_layout.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

bool idle(const std::string &window)
{
    return wait_until_idle(uint32_t(std::strtoul(window.c_str(), nullptr, 10)));
}

// The block of the first definition object of a kind in a definition file; empty when none.
std::string block_of(const std::string &text, const std::string &kind)
{
    const size_t at = text.find("DEFINE  " + kind + "\n");
    if (at == std::string::npos)
        return "";
    const size_t end = text.find("\nEND", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A stored number of a definition block; -1 when the block has no such field.
long field_of(const std::string &block, const std::string &field)
{
    const size_t f = block.find("\n   " + field + " ");
    return f == std::string::npos ? -1 : std::atol(block.c_str() + block.find('=', f) + 1);
}

struct DesignerMatrixAnchorDialogs : MatrixLayoutFixture<::testing::Test> {
    DesignerMatrixAnchorDialogs() : MatrixLayoutFixture("designer-matrix-anchor") {}

    void SetUp() override
    {
        MatrixLayoutFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(idle(main));
    }

    // The dialog a double click at (x, y) of the layout opens, named by `title`, once it is
    // idle; empty when none opened.
    std::string dialog_at(int x, int y, const std::string &title)
    {
        run_command("xdotool mousemove --window " + main + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click --repeat 2 --delay 80 1");
        const std::string dialog = window_named(title, 20);
        return !dialog.empty() && idle(dialog) ? dialog : "";
    }
    // The main window answers while the dialog is open: its File menu opens and Layout (172)
    // is taken, and the dialog is still there afterwards.
    bool main_window_answers(const std::string &title)
    {
        return choose_from_menu(main, 20, 40, 172) && shown(title);
    }
    void click(const std::string &window, int x, int y)
    {
        run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click 1; " + kIdle);
    }
    std::string saved() { return saved_by_file_save(main, report); }
    // File > Exit after the save: the designer ends with nothing to ask and no leak.
    void exit_cleanly() { EXPECT_EQ(exited_cleanly(main, pid, dir), ""); }
};

// The matrix double-clicked inside both repeating frames below F_CS_CELL (160, 110): its dialog
// shows its frames and group; the main window answers; the matrix renamed X_SALES in its name
// field (230, 21), OK (117, 163): the saved matrix is X_SALES and keeps its frames.
TEST_F(DesignerMatrixAnchorDialogs, TheMatrixDialogLeavesTheMainWindowAnsweringAndItsOkIsSaved)
{
    const std::string before = block_of(slurp(report), "GUQ2_MATRIX");
    ASSERT_NE(before.find("<<\"X_MATRIX\">>"), std::string::npos) << "the report has no matrix X_MATRIX";
    const std::string matrix = dialog_at(160, 110, "^Matrix$");
    ASSERT_FALSE(matrix.empty()) << "the double click opened no matrix dialog";
    // The down frame's, across frame's and group's lists, 32 pixels apart from y 42.
    const char *names[3] = {"R_DEPT", "R_YEAR", "G_MATRIX"};
    for (int i = 0; i < 3; ++i) {
        const std::string row = dir.str() + "/matrix-" + std::to_string(i) + ".png";
        run_command("import -window " + matrix + " -crop 220x24+125+" + std::to_string(42 + 32 * i) +
                    " +repage -resize 300% -colorspace gray " + row);
        // The dialog's font sets "E" and "A" apart enough for a blank to be read between them.
        std::string words;
        for (char c : block_words(row))
            if (c != ' ')
                words += c;
        EXPECT_NE(words.find(names[i]), std::string::npos) << "the dialog's row " << i << " reads " << words;
    }
    EXPECT_TRUE(main_window_answers("^Matrix$")) << "the main window did not answer while the matrix dialog was open";
    retype(matrix, 230, 21, "X_SALES");
    click(matrix, 117, 163);
    ASSERT_TRUE(none_shown("^Matrix$", 15)) << "OK left the matrix dialog open";
    const std::string after = block_of(saved(), "GUQ2_MATRIX");
    ASSERT_FALSE(after.empty()) << "Save wrote no matrix";
    EXPECT_NE(after.find("<<\"X_SALES\">>"), std::string::npos) << after;
    for (const char *field : {"ITEMID", "DOWN_ID", "ACROSS_ID", "GROUP_ID"})
        EXPECT_EQ(field_of(after, field), field_of(before, field)) << field;
    exit_cleanly();
}

// The anchor double-clicked on its line (243, 117): its dialog names its tail and head; the main
// window answers; the head's percentage (295, 128) typed as 25 and Collapse vertically
// (20, 193) checked, OK (117, 235): the saved anchor has HEAD_PCT 25 and COLLAPSE 2 (the
// vertical bit), its ends and the tail's percentage as they were.
TEST_F(DesignerMatrixAnchorDialogs, TheAnchorDialogLeavesTheMainWindowAnsweringAndItsOkIsSaved)
{
    const std::string before = block_of(slurp(report), "GUQ2_ANCHOR");
    ASSERT_EQ(field_of(before, "HEAD_PCT"), 50) << "the report's anchor is not as this case expects";
    const std::string anchor = dialog_at(243, 117, "^Anchor$");
    ASSERT_FALSE(anchor.empty()) << "the double click opened no anchor dialog";
    const std::string ends = dir.str() + "/anchor.png";
    run_command("import -window " + anchor + " -crop 230x100+115+8 +repage -resize 300% -colorspace gray " + ends);
    const std::string words = block_words(ends);
    EXPECT_NE(words.find("F_CS_YEAR"), std::string::npos) << "the dialog reads " << words;
    EXPECT_NE(words.find("F_CS_DEPT"), std::string::npos) << "the dialog reads " << words;
    EXPECT_TRUE(main_window_answers("^Anchor$")) << "the main window did not answer while the anchor dialog was open";
    retype(anchor, 320, 128, "25");
    click(anchor, 20, 193);
    click(anchor, 117, 235);
    ASSERT_TRUE(none_shown("^Anchor$", 15)) << "OK left the anchor dialog open";
    const std::string after = block_of(saved(), "GUQ2_ANCHOR");
    ASSERT_FALSE(after.empty()) << "Save wrote no anchor";
    EXPECT_EQ(field_of(after, "HEAD_PCT"), 25) << after;
    EXPECT_EQ(field_of(after, "COLLAPSE"), 2) << after;
    for (const char *field : {"HEAD_ID", "TAIL_ID", "HEAD_EDGE", "TAIL_EDGE", "TAIL_PCT"})
        EXPECT_EQ(field_of(after, field), field_of(before, field)) << field;
    exit_cleanly();
}

}  // namespace
