// Boxes and lines as line cells of a character-mode page: masks of touching boxes combine,
// the panel window clips, and right-to-left pages mirror the columns.
#include <gtest/gtest.h>

#include "page_fixture.h"

namespace {

// The page's line cells as a picture: '.' for no line cell, else the mask in hex.
std::string picture(page_buffer *p, int32_t rows, int32_t columns)
{
    std::string out;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c)
            out += page_attribute_row(p, r)[c] == CHR_LINE_CELL ? "0123456789abcdef"[page_text_row(p, r)[c] & 15]
                                                                 : '.';
        out += '\n';
    }
    return out;
}

}  // namespace

TEST(CharBoxes, SideBySideBoxesShareTheirCornersAndEdges)
{
    PageRun run;
    page_buffer *p = run.page(12, 5);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    chr_rect a{0, 5, 0, 4}, b{4, 9, 0, 4};
    chr_draw_box(run.rc, p, &a);
    chr_draw_box(run.rc, p, &b);
    EXPECT_EQ(picture(p, 5, 10),
              "caaaeaaa6.\n"
              "5...5...5.\n"
              "5...5...5.\n"
              "9aaabaaa3.\n"
              "..........\n");
    EXPECT_EQ(page_text_row(p, 0)[4], 14);
    page_destroy(run.rc, p);
}

TEST(CharBoxes, TheWindowClipsBoxesAndLinesAndTheLastRowKeepsItsEdge)
{
    PageRun run;
    page_buffer *p = run.page(10, 6);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    p->first_column = 2;
    p->end_column = 8;
    p->first_row = 1;
    p->end_row = 5;
    chr_rect box{0, 5, 2, 5}, line{6, 10, 1, 2}, square{3, 5, 4, 6}, vertical{7, 8, 0, 6};
    chr_draw_box(run.rc, p, &box);
    chr_draw_line(run.rc, p, &line);
    chr_draw_line(run.rc, p, &square);  // as wide as high: horizontal, but row 4 is in the window
    chr_draw_line(run.rc, p, &vertical);
    EXPECT_EQ(picture(p, 6, 10),
              "..........\n"
              "......af..\n"
              "..aa6..5..\n"
              "....5..5..\n"
              "..aab..5..\n"
              "..........\n");
    chr_rect clear{3, 9, 1, 3};
    chr_clear_area(run.rc, p, &clear);
    EXPECT_EQ(picture(p, 3, 10), "..........\n..........\n..a.......\n");
    EXPECT_EQ(row_text(p, 1).substr(3, 5), "     ");
    page_destroy(run.rc, p);
}

TEST(CharBoxes, RightToLeftPagesMirrorColumnsButClipOnTheUnmirroredOnes)
{
    PageRun run;
    run.settings.nls_flags = CHR_NLS_RTL_LOCALE | CHR_NLS_LOGICAL_ORDER;
    run.settings.report_direction = 2;
    page_buffer *p = run.page(10, 3);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    p->end_column = 8;
    chr_rect box{6, 10, 0, 3};  // the right edge (column 9) lies outside the window
    chr_draw_box(run.rc, p, &box);
    EXPECT_EQ(picture(p, 3, 10),
              "ac........\n"
              ".5........\n"
              "a9........\n");
    run.settings.has_graphics_context = 1;
    chr_rect line{0, 3, 2, 3};
    chr_draw_line(run.rc, p, &line);
    EXPECT_EQ(picture(p, 3, 10).substr(22), "aba.......\n");
    page_destroy(run.rc, p);
}
