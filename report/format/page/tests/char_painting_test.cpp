// Painting text lines into character-mode pages: alignment (also mirrored), justification,
// clipping to the window, cell styles, double-width cells and text-box marking.
#include <gtest/gtest.h>

#include <vector>

#include "esv.h"
#include "page_fixture.h"

namespace {

// One line of text with the runs, segment and line record the painter walks. The segment and the
// line point into this object's own string and vector, so it has to outlive each paint, and a copy
// of it would still aim at the original's text.
struct Text {
    std::string text;
    // Style first, then length. The length counts characters and not bytes: {3, 3} below covers a
    // letter, one multibyte character and another letter.
    std::vector<chr_style_run> runs;
    chr_segment segment;
    chr_line line{};
    Text(const std::string &t, std::vector<chr_style_run> r, int32_t width, int32_t gaps = 0)
        : text(t), runs(std::move(r))
    {
        // The closing run of length 0 has to go in before any address is taken, since push_back
        // may move the vector's storage and leave the segment pointing at freed memory. It also
        // makes runs[0] valid when no runs are given.
        runs.push_back({0, 0});
        segment = {reinterpret_cast<const unsigned char *>(text.data()), runs.data()};
        line.byte_length = static_cast<uint16_t>(text.size());
        line.cursor = segment.text;
        line.run = 0;
        line.run_left = runs[0].length;
        // The width is in columns and is the caller's word: a justified line passes its stretched
        // width, not the length of its text.
        line.width = width;
        line.gaps = gaps;
    }
    // Paints the line as the only one of its segment. The painter writes the alignment offset into
    // the line, where a test can read it afterwards.
    uint32_t paint(run_context *rc, page_buffer *p, int32_t box, uint32_t flags, int32_t x, int32_t y,
                   int32_t direction = 1)
    {
        return chr_paint_text_lines(rc, p, &segment, &line, 1, box, flags, direction, x, y);
    }
};

}  // namespace

TEST(CharPainting, AlignmentOffsetsAndMirroredRows)
{
    // Seven characters in a box of 10 leave 3 columns: centred the offset is 3 / 2 = 1,
    // right-aligned it is 3. On a mirrored page the two sides swap, so right gives 0 and left
    // gives 3. With offset 0 the columns 0 to 6 land on 9 down to 3, which is why the reversed
    // text reads forwards again.
    struct Case {
        uint32_t flags;
        bool mirrored;
        int32_t offset;
        const char *row;
    } cases[] = {
        {CHR_TEXT_CENTRE, false, 1, " abcdefg  "},
        {CHR_TEXT_RIGHT, false, 3, "   abcdefg"},
        {0, false, 0, "abcdefg   "},
        {CHR_TEXT_RIGHT, true, 0, "   abcdefg"},  // reversed for printing, then mirrored
        {0, true, 3, "abcdefg   "},
    };
    for (const Case &c : cases) {
        // Each case has a run of its own, so the right-to-left settings of one cannot reach the
        // next.
        PageRun run;
        if (c.mirrored) {
            run.settings.nls_flags = CHR_NLS_RTL_LOCALE | CHR_NLS_LOGICAL_ORDER;
            run.settings.report_direction = 2;
        }
        page_buffer *p = run.page(10, 2);
        ASSERT_EQ(page_set_current(run.rc, p), 0u);
        Text t("abcdefg", {{1, 7}}, 7);
        ASSERT_EQ(t.paint(run.rc, p, 10, c.flags, 0, 1), 0u);
        EXPECT_EQ(t.line.offset, c.offset) << c.flags << c.mirrored;
        EXPECT_EQ(row_text(p, 1), c.row) << c.flags << c.mirrored;
        page_destroy(run.rc, p);
    }
}

TEST(CharPainting, JustifiedLinesSpreadTheRemainderOverTheGaps)
{
    PageRun run;
    page_buffer *p = run.page(20, 3);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    // The text has 9 characters and the width is 15, so 6 spaces go over 4 gaps: each gets 6 / 4 =
    // 1 and 2 are left. Every second gap takes one of those, giving gaps of 2, 3, 2 and 3 spaces.
    Text few("a b c d e", {{1, 9}}, 15, 4);  // q = 1, r = 2: gaps 2 and 4 get one more
    ASSERT_EQ(few.paint(run.rc, p, 15, 0, 0, 0), 0u);
    EXPECT_EQ(row_text(p, 0), "a  b   c  d   e     ");
    Text most("a b c d e", {{1, 9}}, 14, 4);  // q = 1, r = 1 with step 4: only gap 4
    ASSERT_EQ(most.paint(run.rc, p, 14, 0, 0, 1), 0u);
    EXPECT_EQ(row_text(p, 1), "a  b  c  d   e      ");
    // Only 2 spaces go over 3 gaps, so q is 0. As more than half of the gaps get one, the step
    // picks the gap to leave out: the third keeps its single space.
    Text three("a b c d", {{1, 7}}, 9, 3);  // r = 2 of 3 gaps: most gaps, step 3
    ASSERT_EQ(three.paint(run.rc, p, 9, 0, 0, 2), 0u);
    EXPECT_EQ(row_text(p, 2), "a  b  c d           ");
    page_destroy(run.rc, p);
}

TEST(CharPainting, WindowClipsAndCellsTakeTheirRunsStyles)
{
    PageRun run;
    page_buffer *p = run.page(10, 4);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    // A bit already in a cell the text will cover: painting has to add the style to it, so style 2
    // gives 0x12 and not 2.
    page_attribute_row(p, 1)[4] = 0x10;
    p->first_column = 3;
    p->end_column = 8;
    p->first_row = 1;
    Text t("abcdef", {{1, 3}, {2, 3}}, 6);
    // Both lines show the same text, one on row 0 and one on row 1. Row 0 lies above the window,
    // and skipping it must not shift the second line.
    chr_line lines[2] = {t.line, t.line};
    ASSERT_EQ(chr_paint_text_lines(run.rc, p, &t.segment, lines, 2, 10, 0, 1, 0, 0), 0u);
    EXPECT_EQ(row_text(p, 0), std::string(10, ' '));  // above the window
    EXPECT_EQ(row_text(p, 1), "   def    ");
    const unsigned char *a = page_attribute_row(p, 1);
    // The clipped "abc" still uses up its run: the first visible character, "d" in column 3, has
    // style 2 and not 1.
    EXPECT_EQ(std::vector<unsigned char>(a, a + 7), (std::vector<unsigned char>{0, 0, 0, 2, 0x12, 2, 0}));
    page_destroy(run.rc, p);
}

TEST(CharPainting, DoubleWidthCellsAndNarrowCharactersOverTheirRightHalf)
{
    std::vector<uint16_t> row(8, 0x0020);
    std::vector<unsigned char> attributes(8, 0);
    // The low 16 bits of the character go into its own cell and the remaining high byte into the
    // next one. The left attribute is the style plus 0x40, the right one is 0x80 without a style.
    EXPECT_EQ(chr_store_wide_cell(row.data(), attributes.data(), 0xE4B8AD, 2, 2, 1, 8), 1);
    EXPECT_EQ(row[2], 0xB8AD);
    EXPECT_EQ(row[3], 0x00E4);
    EXPECT_EQ(attributes[2], 0x40 + 1);
    EXPECT_EQ(attributes[3], 0x80);
    // A narrow character over the right half breaks the pair, so the left half has to become a
    // plain space with attribute 0; otherwise half a character would stay on the page.
    EXPECT_EQ(chr_store_wide_cell(row.data(), attributes.data(), 'x', 1, 3, 2, 8), 0);
    EXPECT_EQ(row[2], 0x0020);
    EXPECT_EQ(attributes[2], 0);
    EXPECT_EQ(row[3], 'x');
    EXPECT_EQ(attributes[3], 2);

    // Wide pages hold characters of the run's set, stepped and measured as the language-support
    // library steps and measures them: a three-byte character takes its cell and the next
    // one's low byte, a two-byte one its cell; both are two columns wide.
    struct Case {
        uint32_t set;
        // The literals are split before the "b" because it is a hex digit and would be read as
        // part of the escape before it.
        std::string text;
        std::vector<uint16_t> cells;
        std::vector<unsigned char> attributes;
    } cases[] = {
        {ESV_CHARSET_UTF8, "a\xe4\xb8\xad" "b", {0x20, 'a', 0xB8AD, 0x00E4, 'b', 0x20}, {0, 3, 0x43, 0x80, 3, 0}},
        {830, "a\xc3\xe6" "b", {0x20, 'a', 0xC3E6, 0x20, 'b', 0x20}, {0, 3, 0x23, 0x80, 3, 0}},
        {832, "a\x92\x86" "b", {0x20, 'a', 0x9286, 0x20, 'b', 0x20}, {0, 3, 0x23, 0x80, 3, 0}},
    };
    for (const Case &k : cases) {
        PageRun run;
        ASSERT_NE(esv_lang_set(run.rc->ca->langp, k.set, 0, 0, &run.rc->ca->global), 0) << k.set;
        page_buffer *p = run.page(10, 1, 1);
        ASSERT_EQ(page_set_current(run.rc, p), 0u);
        // Three characters but four columns, as the middle one is two wide. Painting starts in
        // column 1, so cell 0 has to stay blank. The left half's attribute tells the lengths
        // apart: 0x40 + 3 for three bytes, 0x20 + 3 for two.
        Text t(k.text, {{3, 3}}, 4);
        ASSERT_EQ(t.paint(run.rc, p, 10, 0, 1, 0), 0u);
        const auto *cells = reinterpret_cast<const uint16_t *>(page_text_row(p, 0));
        EXPECT_EQ(std::vector<uint16_t>(cells, cells + 6), k.cells) << k.set;
        const unsigned char *a = page_attribute_row(p, 0);
        EXPECT_EQ(std::vector<unsigned char>(a, a + 6), k.attributes) << k.set;
        page_destroy(run.rc, p);
    }
}

TEST(CharPainting, TextBoxMarkingMarksTheBoxAndItsFirstColumn)
{
    PageRun run;
    run.settings.text_box_marking = 1;
    page_buffer *p = run.page(10, 1);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    // Style 0 leaves the marking alone in the attributes.
    Text t("abc", {{0, 3}}, 3);
    ASSERT_EQ(t.paint(run.rc, p, 5, 0, 2, 0), 0u);
    const unsigned char *a = page_attribute_row(p, 0);
    // The marks follow the box and not the text: the box covers columns 2 to 6 though the text
    // ends in column 4. The first column has 0x40 in place of 0x20.
    EXPECT_EQ(std::vector<unsigned char>(a, a + 8), (std::vector<unsigned char>{0, 0, 0x40, 0x20, 0x20, 0x20, 0x20, 0}));
    page_destroy(run.rc, p);
}

TEST(CharPainting, ReorderedCellsKeepTheStyleOfTheCharacterShownThere)
{
    PageRun run;
    run.settings.nls_flags = CHR_NLS_RTL_LOCALE | CHR_NLS_HEBREW | CHR_NLS_LOGICAL_ORDER;
    // The report itself runs left to right, so the page is not mirrored; only the direction 2
    // given to the paint below turns the line.
    run.settings.report_direction = 1;
    page_buffer *p = run.page(6, 1);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    Text t("\xe0\xe1 x", {{1, 2}, {2, 2}}, 4);
    ASSERT_EQ(t.paint(run.rc, p, 6, 0, 0, 0, 2), 0u);
    EXPECT_EQ(row_text(p, 0), "x \xe1\xe0  ");
    const unsigned char *a = page_attribute_row(p, 0);
    // In the order of the text the styles are 1, 1, 2, 2. Shown, "x" and the space come first and
    // bring their 2s along, so styles have to be looked up by the character and not by the column.
    EXPECT_EQ(std::vector<unsigned char>(a, a + 4), (std::vector<unsigned char>{2, 2, 1, 1}));
    page_destroy(run.rc, p);
}
