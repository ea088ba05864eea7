// The argument vector of a graphics display run, element by element, and the run itself
// while the graphics batch service is not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_display.h"
#include "page_fixture.h"

namespace {

std::vector<std::string> arguments(run_context *rc, const gdisp_display &d, uint32_t options, int32_t destination)
{
    int32_t count = 0;
    char **vector = nullptr;
    EXPECT_EQ(gdisp_build_arguments(rc, &d, options, destination, "ann/secret@demo", &count, &vector), 0u);
    std::vector<std::string> out(vector, vector + count);
    gdisp_free_arguments(rc, count, vector);
    return out;
}

}  // namespace

TEST(GraphicsDisplay, TheArgumentVectorIsExact)
{
    PageRun run;
    gdisp_query_binding queries[] = {{"Q_SALES", "Q_1"}, {"Q_REGION", "Q_2"}};
    std::string long_value(70000, 'x');
    gdisp_column_binding columns[] = {{"P_NAME", 1, "North", 5, 0},
                                      {"P_YEAR", 2, "2026", 4, 0},
                                      {"P_GONE", 1, nullptr, 0, 1},
                                      {"P_NOTE", 8, long_value.c_str(), 70000, 0}};
    gdisp_display d{"sales.ogd", 0, queries, 2, columns, 4};
    std::vector<std::string> got = arguments(run.rc, d, 7, CHR_DEST_FILE);
    ASSERT_EQ(got.size(), 12u);
    const std::vector<std::string> head = {"zqn_zb20_batch",
                                           "USERID=ann/secret@demo",
                                           "OPENFILE=sales.ogd",
                                           "CLOSE=Yes",
                                           "CONFIRMCLOSE=Yes",
                                           "QUENDAL_VIEWPORT='0 0 0 0 1'",
                                           "HIDEWINDOW=No",
                                           "BATCH=No",
                                           "QUERIES=(Q_SALES,Q_1,Q_REGION,Q_2)",
                                           "P_NAME='North'",
                                           "P_YEAR=2026"};
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 11), head);
    EXPECT_EQ(got[11], "P_NOTE='" + std::string(65034, 'x') + "'");

    gdisp_display stored{"sales", 1, nullptr, 0, nullptr, 0};
    EXPECT_EQ(arguments(run.rc, stored, 0, 22051),
              (std::vector<std::string>{"OPENSTORED=sales", "CLOSE=Yes", "CONFIRMCLOSE=Yes",
                                        "QUENDAL_VIEWPORT='0 0 0 0 1'", "SHOWWINDOW=Yes"}));
}

TEST(GraphicsDisplay, AMissingValueEndsTheRunAndTheServiceAnswers73)
{
    PageRun run;
    gdisp_column_binding missing[] = {{"P_X", 2, nullptr, 0, 0}};
    gdisp_display d{"chart.ogd", 0, nullptr, 0, missing, 1};
    int32_t count = 5;
    char **vector = reinterpret_cast<char **>(1);
    EXPECT_EQ(gdisp_build_arguments(run.rc, &d, 0, CHR_DEST_FILE, nullptr, &count, &vector), uint32_t(-1));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(vector, nullptr);
    gdisp_display plain{"chart.ogd", 0, nullptr, 0, nullptr, 0};
    vg_object *drawing = reinterpret_cast<vg_object *>(1);
    EXPECT_EQ(gdisp_run(run.rc, &plain, 0, CHR_DEST_FILE, nullptr, &drawing), 73u);
    EXPECT_EQ(drawing, nullptr);
    EXPECT_EQ(caxerget(run.rc->ca, -1)->code, 73u);
}
