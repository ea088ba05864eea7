// Character-mode pages kept compressed in virtual memory: the stored form's number codecs,
// block compression, and pages that keep their cells while other pages are current.
#include <gtest/gtest.h>

#include <vector>

#include "page_fixture.h"

TEST(PageCodec, SkipCountsAndRunLengthsTakeTheirBytes)
{
    struct Case {
        uint32_t value, skip_bytes, run_bytes;
    };
    const Case cases[] = {{0, 1, 1},        {63, 1, 1},          {64, 1, 2},         {127, 1, 2},
                          {128, 2, 2},      {8255, 2, 2},        {8256, 2, 3},       {16511, 2, 3},
                          {16512, 3, 3},    {1056831, 3, 3},     {1056832, 3, 4},    {2113663, 3, 4},
                          {2113664, 4, 4},  {100000000, 4, 4}};
    for (const Case &c : cases) {
        unsigned char out[4];
        uint32_t back = 0;
        ASSERT_EQ(page_put_skip(out, c.value), c.skip_bytes) << c.value;
        ASSERT_EQ(page_get_skip(out, 4, &back), c.skip_bytes) << c.value;
        EXPECT_EQ(back, c.value);
        int32_t literal = 0;
        ASSERT_EQ(page_put_run(out, 1, c.value), c.run_bytes) << c.value;
        ASSERT_EQ(page_get_run(out, 4, &literal, &back), c.run_bytes) << c.value;
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(literal, 1);
    }
}

TEST(PageCodec, TextKeepsSingleSpacesInsideARunAndSplitsAtTwo)
{
    std::string block(40, ' ');
    block.replace(3, 9, "ab cd  ef");
    block[39] = 'z';
    std::vector<unsigned char> out(block.size() + 10);
    uint32_t n = page_compress_block(PAGE_TEXT_NARROW, reinterpret_cast<const unsigned char *>(block.data()),
                                     block.size(), out.data());
    const unsigned char expected[] = {3, 0x85, 'a', 'b', ' ', 'c', 'd', 2, 0x82, 'e', 'f',
                                      27, 0x81, 'z', 0, 0};
    ASSERT_EQ(n, sizeof expected);
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + n),
              std::vector<unsigned char>(expected, expected + sizeof expected));
    std::string back(40, ' ');
    EXPECT_TRUE(page_expand_block(out.data(), n, reinterpret_cast<unsigned char *>(back.data()), back.size()));
    EXPECT_EQ(back, block);
}

TEST(PageCodec, AttributesMakeFillRunsAndLiteralsWithSingleZeros)
{
    const unsigned char block[] = {0, 0, 5, 5, 5, 1, 0, 2, 0, 0, 7, 7, 0, 0};
    unsigned char out[sizeof block + 10];
    uint32_t n = page_compress_block(PAGE_ATTRIBUTES, block, sizeof block, out);
    const unsigned char expected[] = {2, 0x03, 5, 0, 0x83, 1, 0, 2, 2, 0x02, 7, 0, 0};
    ASSERT_EQ(n, sizeof expected);
    EXPECT_EQ(0, std::memcmp(out, expected, n));
    unsigned char back[sizeof block] = {};
    EXPECT_TRUE(page_expand_block(out, n, back, sizeof back));
    EXPECT_EQ(0, std::memcmp(back, block, sizeof block));
}

TEST(PageCodec, BlankBlocksCompressToNothing)
{
    std::string text(100, ' ');
    std::vector<unsigned char> zeros(100), out(110);
    EXPECT_EQ(page_compress_block(PAGE_TEXT_NARROW, reinterpret_cast<const unsigned char *>(text.data()), 100,
                                  out.data()),
              0u);
    EXPECT_EQ(page_compress_block(PAGE_ATTRIBUTES, zeros.data(), 100, out.data()), 0u);
}

TEST(PageCodec, ExpanderRefusesRunsPastTheBlockOrPastTheInput)
{
    unsigned char block[8];
    const unsigned char past_block[] = {6, 0x83, 'a', 'b', 'c', 0, 0};
    const unsigned char past_input[] = {0, 0x85, 'a', 'b'};
    const unsigned char huge_skip[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 'x', 0, 0};
    const unsigned char cut_number[] = {0x80};
    EXPECT_FALSE(page_expand_block(past_block, sizeof past_block, block, sizeof block));
    EXPECT_FALSE(page_expand_block(past_input, sizeof past_input, block, sizeof block));
    EXPECT_FALSE(page_expand_block(huge_skip, sizeof huge_skip, block, sizeof block));
    EXPECT_FALSE(page_expand_block(cut_number, sizeof cut_number, block, sizeof block));
}

TEST(PageBuffers, PagesKeepTheirCellsWhileOthersAreCurrent)
{
    PageRun run;
    ASSERT_NE(run.vm, nullptr);
    std::vector<page_buffer *> pages;
    for (int i = 0; i < 5; ++i) {
        page_buffer *p = run.page(132, 66);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(page_set_current(run.rc, p), 0u);
        for (int row = 0; row < 66; row += 3)
            put_text(p, row, 2 + i, "page " + std::to_string(i) + " row " + std::to_string(row) + "  total 12.50");
        page_attribute_row(p, 5)[7] = 3;
        pages.push_back(p);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 4; i >= 0; --i) {
            page_buffer *p = pages[i];
            ASSERT_EQ(page_set_current(run.rc, p), 0u);
            for (int row = 0; row < 66; ++row) {
                std::string expected(132, ' ');
                if (row % 3 == 0)
                    expected.replace(2 + i, std::string::npos,
                                     ("page " + std::to_string(i) + " row " + std::to_string(row) + "  total 12.50") +
                                         std::string(132, ' '),
                                     0, 130 - i);
                ASSERT_EQ(row_text(p, row), expected) << "page " << i << " row " << row;
            }
            EXPECT_EQ(page_attribute_row(p, 5)[7], 3);
            EXPECT_EQ(page_attribute_row(p, 5)[8], 0);
        }
    }
    for (page_buffer *p : pages)
        page_destroy(run.rc, p);
    EXPECT_EQ(page_current(), nullptr);
}

TEST(PageBuffers, BlankAndReleasedPagesReadBackBlank)
{
    PageRun run;
    page_buffer *blank = run.page(80, 24);
    page_buffer *other = run.page(80, 24);
    ASSERT_EQ(page_set_current(run.rc, blank), 0u);
    ASSERT_EQ(page_set_current(run.rc, other), 0u);
    EXPECT_EQ(blank->text_store.pieces, nullptr);  // nothing was stored
    put_text(other, 0, 0, "written");
    ASSERT_EQ(page_set_current(run.rc, blank), 0u);
    EXPECT_EQ(row_text(blank, 0), std::string(80, ' '));

    ASSERT_EQ(page_release(run.rc, other, 0), 0u);
    ASSERT_EQ(page_set_current(run.rc, other), 0u);
    EXPECT_EQ(row_text(other, 0), std::string(80, ' '));
    put_text(other, 1, 0, "again");
    ASSERT_EQ(page_release(run.rc, other, 0), 0u);
    EXPECT_EQ(page_current(), nullptr);
    ASSERT_EQ(page_set_current(run.rc, other), 0u);
    EXPECT_EQ(row_text(other, 1), std::string(80, ' '));
    page_destroy(run.rc, blank);
    page_destroy(run.rc, other);
}

TEST(PageBuffers, ReleasingAnotherPageKeepsTheCurrentPagesCells)
{
    PageRun run;
    page_buffer *a = run.page(40, 10);
    page_buffer *b = run.page(40, 10);
    ASSERT_EQ(page_set_current(run.rc, b), 0u);
    put_text(b, 0, 0, "stored b");
    ASSERT_EQ(page_set_current(run.rc, a), 0u);
    put_text(a, 0, 0, "current a");
    ASSERT_EQ(page_release(run.rc, b, 0), 0u);
    EXPECT_EQ(page_current(), a);
    ASSERT_EQ(page_set_current(run.rc, b), 0u);
    ASSERT_EQ(page_set_current(run.rc, a), 0u);
    EXPECT_EQ(row_text(a, 0).substr(0, 9), "current a");

    // Keeping a page that is not current brings it in and stores the current one.
    put_text(a, 1, 0, "more of a");
    ASSERT_EQ(page_release(run.rc, b, 1), 0u);
    EXPECT_EQ(page_current(), b);
    ASSERT_NE(b->text_blocks[0], nullptr);
    ASSERT_EQ(page_set_current(run.rc, a), 0u);
    EXPECT_EQ(row_text(a, 1).substr(0, 9), "more of a");
    page_destroy(run.rc, a);
    page_destroy(run.rc, b);
}

TEST(PageBuffers, WidePagesOfSeveralBlocksReadBackBlank)
{
    PageRun run;
    page_buffer *p = run.page(200, 400, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p->block_count, 3u);
    page_buffer *q = run.page(200, 400, 1);
    ASSERT_EQ(page_set_current(run.rc, q), 0u);
    uint16_t cell = 0x4E2D;
    std::memcpy(page_text_row(q, 399) + 2 * 10, &cell, 2);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    for (int row = 0; row < 400; ++row) {
        const unsigned char *cells = page_text_row(p, row);
        for (int c = 0; c < 201; ++c) {
            uint16_t v;
            std::memcpy(&v, cells + 2 * c, 2);
            ASSERT_EQ(v, 0x0020) << row << "," << c;
        }
    }
    ASSERT_EQ(page_set_current(run.rc, q), 0u);
    uint16_t back;
    std::memcpy(&back, page_text_row(q, 399) + 2 * 10, 2);
    EXPECT_EQ(back, 0x4E2D);
    page_destroy(run.rc, p);
    page_destroy(run.rc, q);
}

TEST(PageBuffers, ShorterTextReusesItsStoredPiece)
{
    PageRun run;
    page_buffer *p = run.page(100, 5);
    page_buffer *q = run.page(100, 5);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    put_text(p, 0, 0, "a long line of text that takes room");
    ASSERT_EQ(page_set_current(run.rc, q), 0u);
    ca_memory_handle *piece = p->text_store.pieces[0];
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    put_text(p, 0, 0, std::string(35, ' '));
    put_text(p, 0, 0, "short");
    ASSERT_EQ(page_set_current(run.rc, q), 0u);
    EXPECT_EQ(p->text_store.pieces[0], piece);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    EXPECT_EQ(row_text(p, 0), "short" + std::string(95, ' '));
    page_destroy(run.rc, p);
    page_destroy(run.rc, q);
}

// Lines are spread evenly over the fewest blocks of at most 65495 bytes.
TEST(PageBuffers, BlockSizesSpreadTheLinesEvenly)
{
    struct Case {
        int32_t width, height, wide;
        uint32_t blocks, lines, bytes;
    } cases[] = {
        {80, 2000, 0, 3, 667, 54027},
        {80, 2000, 1, 5, 400, 64800},
        {80, 808, 0, 1, 808, 65448},
        {80, 809, 0, 2, 405, 32805},
        {80, 66, 0, 1, 66, 5346},
        {65494, 3, 0, 3, 1, 65495},
    };
    for (const Case &c : cases) {
        uint32_t blocks = 0, lines = 0, bytes = 0;
        ASSERT_TRUE(page_buffer_block_sizes(nullptr, c.width, c.height, c.wide, &blocks, &lines, &bytes)) << c.height;
        EXPECT_EQ(blocks, c.blocks) << c.width << "x" << c.height;
        EXPECT_EQ(lines, c.lines) << c.width << "x" << c.height;
        EXPECT_EQ(bytes, c.bytes) << c.width << "x" << c.height;
    }
    uint32_t blocks = 0, lines = 0, bytes = 0;
    EXPECT_FALSE(page_buffer_block_sizes(nullptr, 65495, 3, 0, &blocks, &lines, &bytes));
    EXPECT_FALSE(page_buffer_block_sizes(nullptr, 32747, 3, 1, &blocks, &lines, &bytes));
}

// A page far longer than one block keeps every line's cells.
TEST(PageBuffers, LinesOfEveryBlockReadBack)
{
    PageRun run;
    page_buffer *p = run.page(80, 2000);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    for (int32_t row : {0, 666, 667, 1333, 1334, 1999})
        put_text(p, row, 0, "line " + std::to_string(row));
    page_buffer *other = run.page(80, 10);
    ASSERT_EQ(page_set_current(run.rc, other), 0u);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    for (int32_t row : {0, 666, 667, 1333, 1334, 1999})
        EXPECT_EQ(row_text(p, row).substr(0, 10), ("line " + std::to_string(row) + "     ").substr(0, 10)) << row;
    page_destroy(run.rc, other);
    page_destroy(run.rc, p);
}

// A cell's codes come back in list order: those before and inside an object, then the ones
// after an object that ends in the column before; equal ones in the order they came.
TEST(PageBuffers, ACellsPrinterCodesComeBackInListOrder)
{
    PageRun run;
    page_buffer *p = run.page(80, 10);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(page_set_current(run.rc, p), 0u);
    struct mark { uint16_t code; int32_t row, column, order; };
    for (const mark &m : {mark{7, 2, 79, 0}, mark{1, 2, 79, 1}, mark{2, 2, 79, 1}, mark{3, 2, 78, 0},
                          mark{4, 2, 79, 2}, mark{5, 3, 79, 1}, mark{6, 2, 79, 0}})
        ASSERT_EQ(page_insert_sorted(run.rc, p, m.code, m.row, m.column, m.order), 0u);
    std::vector<std::pair<int32_t, uint16_t>> found;
    int32_t order = 0;
    uint16_t code = 0;
    for (int32_t i = page_find_first_mark(run.rc, p, 2, 79, &order, &code); i >= 0;
         page_find_next_mark(run.rc, p, 2, 79, &i, &order, &code))
        found.emplace_back(order, code);
    const std::vector<std::pair<int32_t, uint16_t>> expected{{1, 1}, {1, 2}, {2, 4}, {0, 7}, {0, 6}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(page_find_first_mark(run.rc, p, 2, 5, &order, &code), -1);
    EXPECT_NE(page_attribute_row(p, 2)[79] & 0x10, 0);
    page_destroy(run.rc, p);
}
