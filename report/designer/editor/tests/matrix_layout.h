// The layout of the small matrix report with one anchor, open in a designer started on a
// private X server as a person starts it: the fixture the layout tools' cases share.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/types.h>

#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

// The object tree's small matrix report with one anchor added, from the head of the down frame
// (item 122) at the middle of its bottom edge to the across frame (123) at the middle of its
// left edge, written to `to`; false when the report is not as the edit expects.
inline bool write_matrix_anchor_report(const std::string &to)
{
    std::string text = slurp(MATRIX_REPORT);
    const std::string next = "   NEXT_ITEMID      = 140\n", matrix_end = "   GROUP_ID         = 104\nEND\n";
    const size_t at_next = text.find(next);
    if (at_next == std::string::npos || text.find(next, at_next + 1) != std::string::npos)
        return false;
    text.replace(at_next, next.size(), "   NEXT_ITEMID      = 141\n");
    const size_t at_end = text.find(matrix_end);
    if (at_end == std::string::npos || text.find(matrix_end, at_end + 1) != std::string::npos)
        return false;
    text.insert(at_end + matrix_end.size(), "\nDEFINE  GUQ2_ANCHOR\nBEGIN\n"
                                            "   ITEMID           = 140\n"
                                            "   TAG              = 117\n"
                                            "   DISP_ORDER       = 0\n"
                                            "   HEAD_ID          = 122\n"
                                            "   HEAD_EDGE        = 4\n"
                                            "   HEAD_PCT         = 50\n"
                                            "   TAIL_ID          = 123\n"
                                            "   TAIL_EDGE        = 2\n"
                                            "   TAIL_PCT         = 50\n"
                                            "   NUM_POINTS       = 16\n"
                                            "   POINTS           = (BINARY) <<\"\n"
                                            "00003cc6 000022a6 00004ff7 00001d52\n"
                                            "\">>\n"
                                            "   COLLAPSE         = 0\n"
                                            "END\n");
    std::ofstream(to, std::ios::binary) << text;
    return slurp(to) == text;
}

// The fixture over a plain test or over a test of a table of cases (MatrixLayout below).
template <class Test>
class MatrixLayoutFixture : public Test {
protected:
    explicit MatrixLayoutFixture(const char *folder) : dir{folder} {}

    TemporaryFolder dir;
    std::string report = dir.str() + "/sales.rex";
    pid_t pid = -1;
    std::string main;

    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        ASSERT_TRUE(make_sample_database(dir));
        ASSERT_TRUE(write_matrix_anchor_report(report)) << "the matrix report is not as the anchor's edit expects";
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

template <class Case>
class MatrixLayout : public MatrixLayoutFixture<::testing::TestWithParam<Case>> {
protected:
    explicit MatrixLayout(const char *folder) : MatrixLayoutFixture<::testing::TestWithParam<Case>>(folder) {}
};
