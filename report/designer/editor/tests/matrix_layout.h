// The layout of the small matrix report with one anchor, open in a designer started on a
// private X server as a person starts it: the fixture the layout tools' cases share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>

#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

template <class Case>
class MatrixLayout : public ::testing::TestWithParam<Case> {
protected:
    explicit MatrixLayout(const char *folder) : dir{folder} {}

    TemporaryFolder dir;
    std::string report = dir.str() + "/sales.rex";
    pid_t pid = -1;
    std::string main;

    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        ASSERT_TRUE(make_sample_database(dir));
        run_command("cp " + std::string(MATRIX_ANCHOR_REPORT) + " " + report);
        pid = launch_designer(dir);
        main = window_named("^Tarvex Designer$");
        ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
        ASSERT_TRUE(through_location(main, 48, report, "^Open$")) << "the report did not open";
        ASSERT_TRUE(choose_from_menu(main, 20, 40, 172)) << "File > Layout was not taken";
        ASSERT_TRUE(layout_drawn(main, dir.str() + "/layout.png")) << "the layout did not draw";
    }
    void TearDown() override { end_designer(pid); }

    // The pointer moved to (x, y) in the main window, THEN done there (an xdotool action or
    // nothing), and the designer left to deal with it.
    void at(int x, int y, const std::string &then)
    {
        run_command("xdotool mousemove --window " + main + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                    then + "; " + kIdle);
    }
};
