// The dialogs opened from the layout work on its editor's objects and views: when the layout
// closes they close with it, so that nothing a person presses in them afterwards reaches what
// has gone. The small matrix report with one anchor runs in a designer started on a private X
// server as a person starts it; the designer is built with the address sanitizer, which ends it
// with a report on any use of freed memory.

#include <gtest/gtest.h>

#include <string>

#include "designer_steps.h"
#include "matrix_layout.h"
#include "run_command.h"
#include "window_manager.h"

namespace {

// An object of the layout double-clicked, the dialog it opens and that dialog's OK button.
struct dialog_case {
    const char *name;
    int x, y;
    const char *title;
    int ok_x, ok_y;
};

struct DesignerLayoutCloseDialogs : MatrixLayoutFixture<::testing::TestWithParam<dialog_case>> {
    DesignerLayoutCloseDialogs() : MatrixLayoutFixture("designer-layout-close") {}
};

// The object double-clicked: its dialog opens beside the layout. File > Close (67) closes the
// report and its layout (nothing was changed, nothing is asked); the dialog has gone with them
// (its OK pressed when it is still shown), and File > Exit ends the designer clean.
TEST_P(DesignerLayoutCloseDialogs, TheObjectsDialogClosesWithTheLayout)
{
    const dialog_case &c = GetParam();
    run_command("xdotool mousemove --window " + main + " " + std::to_string(c.x) + " " + std::to_string(c.y) +
                " click --repeat 2 --delay 80 1");
    const std::string dialog = window_named(c.title, 20);
    ASSERT_FALSE(dialog.empty()) << "the double click opened no dialog";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(dialog))));
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 67)) << "File > Close was not taken";
    const bool gone = none_shown(c.title, 10);
    EXPECT_TRUE(gone) << "the dialog stayed after the layout closed";
    if (!gone) {
        run_command("xdotool mousemove --window " + dialog + " " + std::to_string(c.ok_x) + " " +
                    std::to_string(c.ok_y) + " click 1; " + kIdle);
        int status = -1;
        if (designer_ended(pid, status, 10))
            ADD_FAILURE() << "OK ended the designer with " << status << ": " << slurp(dir.str() + "/said.txt");
    }
    EXPECT_EQ(exited_cleanly(main, pid, dir), "");
}

// The matrix inside both repeating frames below F_CS_CELL, and the anchor on its line.
INSTANTIATE_TEST_SUITE_P(Dialogs, DesignerLayoutCloseDialogs,
                         ::testing::Values(dialog_case{"Matrix", 160, 110, "^Matrix$", 117, 163},
                                           dialog_case{"Anchor", 243, 117, "^Anchor$", 117, 235}),
                         [](const ::testing::TestParamInfo<dialog_case> &info) { return info.param.name; });

}  // namespace
