// The argument vector of a graphics display run, element by element, and the run itself
// in a program without the graphics batch service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_display.h"
#include "page_fixture.h"

namespace {

// Copies the built vector into strings and frees it at once, so the tests compare values and own
// nothing. The number of elements comes from count, not from a closing null.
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
    // Each binding gives name, type, value, length and a null flag. Types 1 and 8 are sent in
    // quotes, type 2 without them. P_GONE has its null flag set and is left out of the vector,
    // which makes 12 elements: nine fixed ones and three parameters.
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
    // A long text is cut, not refused: 65034 of the 70000 characters remain, and the closing quote
    // is still there.
    EXPECT_EQ(got[11], "P_NOTE='" + std::string(65034, 'x') + "'");

    // The second member marks a display stored by name, so OPENSTORED takes the place of OPENFILE.
    // Without query bindings there is no QUERIES element either.
    gdisp_display stored{"sales", 1, nullptr, 0, nullptr, 0};
    EXPECT_EQ(arguments(run.rc, stored, 0, 22051),
              (std::vector<std::string>{"OPENSTORED=sales", "CLOSE=Yes", "CONFIRMCLOSE=Yes",
                                        "QUENDAL_VIEWPORT='0 0 0 0 1'", "SHOWWINDOW=Yes"}));
}

TEST(GraphicsDisplay, AMissingValueEndsTheRunAndWithoutTheBatchProgramTheDisplayFails)
{
    PageRun run;
    // A null value whose null flag is 0 is an error, unlike P_GONE in the test above, which is
    // flagged as null and skipped.
    gdisp_column_binding missing[] = {{"P_X", 2, nullptr, 0, 0}};
    gdisp_display d{"chart.ogd", 0, nullptr, 0, missing, 1};
    // Both outputs start with values other than zero and null, so the checks show that the failing
    // call resets them.
    int32_t count = 5;
    char **vector = reinterpret_cast<char **>(1);
    EXPECT_EQ(gdisp_build_arguments(run.rc, &d, 0, CHR_DEST_FILE, nullptr, &count, &vector), uint32_t(-1));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(vector, nullptr);
    // This program has no graphics batch entry: the start fails with 74, the display with 1811.
    gdisp_display plain{"chart.ogd", 0, nullptr, 0, nullptr, 0};
    vg_object *drawing = reinterpret_cast<vg_object *>(1);
    EXPECT_EQ(gdisp_run(run.rc, &plain, 0, CHR_DEST_FILE, nullptr, &drawing), 1811u);
    EXPECT_EQ(drawing, nullptr);
    // The newest error comes last: the display's 1811 lies on top of the start's 74, which caused
    // it.
    const int32_t n = caxernerrors(run.rc->ca);
    ASSERT_GE(n, 2);
    EXPECT_EQ(caxerget(run.rc->ca, n - 1)->code, 1811u);
    EXPECT_EQ(caxerget(run.rc->ca, n - 2)->code, 74u);
}

// A text value holding a quote and a keyword stays one parameter's value: its quotes are
// doubled inside the quotes around it. A number is sent as it stands.
TEST(GraphicsDisplay, AQuoteInsideATextValueIsDoubled)
{
    PageRun run;
    gdisp_column_binding columns[] = {{"P_NAME", 1, "x' DESNAME='y", 13, 0}, {"P_NOTE", 8, "'", 1, 0},
                                      {"P_N", 2, "4'2", 3, 0}};
    gdisp_display d{"chart", 0, nullptr, 0, columns, 3};
    std::vector<std::string> got = arguments(run.rc, d, 0, CHR_DEST_FILE);
    // Five fixed elements come first, so the parameters start at index 5.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[5], "P_NAME='x'' DESNAME=''y'");
    // One quote becomes two, and the enclosing pair makes four.
    EXPECT_EQ(got[6], "P_NOTE=''''");
    EXPECT_EQ(got[7], "P_N=4'2");
}
