// The previewer's drawing of a character page on a toolkit pixmap: characters in their cells,
// line cells as segments from the cell's centre, the clip, and the page size at a zoom.
#include "character_preview.h"
#include "memory_page.h"

#include "ui_image.h"
#include "ut_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int16_t kSide = 200;

class CharacterPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        tk = utcnc();
        ASSERT_NE(tk, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(tk, nullptr), 0);
        ui_colour colours[2]{};
        ui_colour *list[2] = {&colours[0], &colours[1]};
        colours[0].mask = colours[1].mask = 0x2;
        colours[1].red = colours[1].green = colours[1].blue = 65535;
        ui_palette_request request{0x1, list, 2};
        palette = uicpc(tk, &request);
        ASSERT_NE(palette, nullptr);
        ui_pixmap_request pm{0x3, kSide, kSide, palette, nullptr};
        pixmap = uipmc(tk, &pm);
        ASSERT_NE(pixmap, nullptr);
        ASSERT_EQ(uisfdb(tk, pixmap), 0);
        clear_to_white();
        for (int i = 0; i < 8; ++i) {
            ui_font_request r{};
            r.mask = UIFNR_SURFACE | UIFNR_FACE | UIFNR_SIZE | UIFNR_WEIGHT;
            r.surface = pixmap;
            r.face = {const_cast<char *>("Courier New"), -1, 0};
            r.size = 1000;
            r.weight = (i & 1) ? 7 : 4;
            fonts[i] = uifnlk(tk, &r);
            ASSERT_NE(fonts[i], nullptr);
        }
    }
    void TearDown() override
    {
        EXPECT_EQ(uisfde(tk), 0);
        EXPECT_EQ(uipmd(tk, pixmap), 0);
        EXPECT_EQ(uicpd(tk, palette), 0);
        EXPECT_EQ(uiapsh(tk), 0);
        EXPECT_EQ(utcnd(tk), 0);
    }
    // White ground, black ink.
    void clear_to_white()
    {
        const int32_t ink = uigrgf(tk);
        uigrsf(tk, uigrgb(tk));
        const ui_rect all{0, 0, kSide, kSide};
        uiofrt(tk, &all);
        uigrsf(tk, ink);
    }
    // The pixmap's pixels: true where ink was drawn.
    std::vector<std::vector<bool>> ink()
    {
        ui_image_source *source = uiimpsc(tk, pixmap);
        EXPECT_NE(source, nullptr);
        ui_image_format f{};
        EXPECT_EQ(uiimst(tk, source, &f), 0);
        size_t stride = f.kind == UI_IM_RGB ? size_t(f.width) * 3 : f.kind == UI_IM_BILEVEL ? (size_t(f.width) + 7) / 8
                                                                                            : size_t(f.width);
        std::vector<uint8_t> row(stride + 8);
        ui_image_rect all{0, 0, f.width, f.height};
        EXPECT_EQ(uiimsl(tk, source, &all), 0);
        EXPECT_EQ(uiimssi(tk, source), 0);
        std::vector<std::vector<bool>> out(size_t(f.height), std::vector<bool>(size_t(f.width)));
        for (int y = 0; y < f.height; ++y) {
            EXPECT_EQ(uiimsb(tk, source, row.data()), 0);
            for (int x = 0; x < f.width; ++x) {
                bool dark = f.kind == UI_IM_RGB       ? row[size_t(x) * 3] < 128
                            : f.kind == UI_IM_BILEVEL ? !(row[size_t(x) / 8] & (0x80 >> (x % 8)))
                                                      : row[size_t(x)] == row[0] ? false : true;
                out[size_t(y)][size_t(x)] = dark;
            }
        }
        uiimsn(tk, source);
        uiimsd(tk, source);
        return out;
    }
    static int count(const std::vector<std::vector<bool>> &p, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += p[size_t(y)][size_t(x)] ? 1 : 0;
        return n;
    }

    ut_context *tk = nullptr;
    ui_palette *palette = nullptr;
    ui_surface *pixmap = nullptr;
    ui_font *fonts[8] = {};
};

TEST_F(CharacterPreview, CellsCharactersAndLineSegments)
{
    int16_t width = 0, height = 0;
    ASSERT_EQ(page_get_cell_metrics(tk, fonts, 1, 1, &width, &height), 0);
    const int cw = width, lh = height;
    ASSERT_GT(cw, 3);
    ASSERT_GT(lh, 3);
    MemoryPage page(8, 4);
    page.put(0, 1, "H");
    page.line_cell(1, 0, 5);   // vertical
    page.line_cell(1, 1, 15);  // cross
    page.line_cell(1, 2, 12);  // corner: down and right
    page.line_cell(1, 3, 4);   // one segment: nothing
    page.put(3, 0, "X");
    // A clip that starts in the middle of line 0 and ends at the top of line 3 draws lines 0 to 3.
    const ui_rect clip{0, int16_t(lh / 2), int16_t(8 * cw), int16_t(3 * lh - lh / 2)};
    ASSERT_EQ(page_draw_on_toolkit_surface(tk, fonts, &page, 8, 4, clip), 0);
    auto p = ink();
    EXPECT_EQ(count(p, 0, 0, cw, lh), 0);
    EXPECT_GT(count(p, cw, 0, 2 * cw, lh), 0);
    // Vertical: the centre column through the whole cell, nothing at its left edge.
    EXPECT_GE(count(p, cw / 2, lh, cw / 2 + 1, 2 * lh), lh - 1);
    EXPECT_EQ(count(p, 0, lh, 1, 2 * lh), 0);
    // Cross: the centre row and column across the whole cell.
    EXPECT_GE(count(p, cw, lh + lh / 2, 2 * cw, lh + lh / 2 + 1), cw - 1);
    EXPECT_GE(count(p, cw + cw / 2, lh, cw + cw / 2 + 1, 2 * lh), lh - 1);
    // Corner: from the centre right and down only (the cross's line ends on the border).
    EXPECT_EQ(count(p, 2 * cw + 1, lh + lh / 2, 2 * cw + cw / 2 - 1, lh + lh / 2 + 1), 0);
    EXPECT_GE(count(p, 2 * cw + cw / 2, lh + lh / 2, 3 * cw, lh + lh / 2 + 1), cw / 2 - 1);
    EXPECT_EQ(count(p, 2 * cw + cw / 2, lh, 2 * cw + cw / 2 + 1, lh + lh / 2 - 1), 0);
    EXPECT_EQ(count(p, 3 * cw + 1, lh, 4 * cw, 2 * lh), 0);
    EXPECT_GT(count(p, 0, 3 * lh, cw, 4 * lh), 0);
}

// A multibyte page: each character is drawn at the cell it starts in, and the cell that holds
// the high-order bytes of a character of three or four bytes stays empty.
// The run's character set and the toolkit application's: UTF-8.
class MultibytePreview : public CharacterPreview {
protected:
    void SetUp() override
    {
        const char *was = std::getenv("NLS_LANG");
        saved = was ? was : "";
        setenv("NLS_LANG", "AMERICAN_AMERICA.UTF8", 1);
        CharacterPreview::SetUp();
    }
    void TearDown() override
    {
        CharacterPreview::TearDown();
        if (saved.empty())
            unsetenv("NLS_LANG");
        else
            setenv("NLS_LANG", saved.c_str(), 1);
    }
    std::string saved;
};

TEST_F(MultibytePreview, MultibyteCharactersAreDrawnWhereTheyStart)
{
    int16_t width = 0, height = 0;
    ASSERT_EQ(page_get_cell_metrics(tk, fonts, 1, 1, &width, &height), 0);
    const int cw = width, lh = height;
    MemoryPage page(8, 2, true);
    page.put_char(0, 0, "\xC3\x89");          // E acute, two bytes
    page.put_char(0, 2, "\xE2\x82\xAC");      // euro sign, three bytes over cells 2 and 3
    page.put_char(1, 4, "W");
    const ui_rect clip{0, 0, int16_t(8 * cw), int16_t(2 * lh)};
    ASSERT_EQ(page_draw_on_toolkit_surface(tk, fonts, &page, 8, 2, clip), 0);
    auto p = ink();
    EXPECT_GT(count(p, 0, 0, cw, lh), 0);
    EXPECT_EQ(count(p, cw, 0, 2 * cw, lh), 0);
    EXPECT_GT(count(p, 2 * cw, 0, 3 * cw, lh), 0);
    EXPECT_EQ(count(p, 3 * cw, 0, 4 * cw, lh), 0);
    EXPECT_GT(count(p, 4 * cw, lh, 5 * cw, 2 * lh), 0);
}

// With bidirectional text only text runs and line cells are drawn: a run at its first cell on
// a left-to-right page, at its mirrored place on a right-to-left page, whose line cells are
// mirrored too.
TEST_F(CharacterPreview, BidirectionalRunsAndMirroredPages)
{
    int16_t width = 0, height = 0;
    ASSERT_EQ(page_get_cell_metrics(tk, fonts, 1, 1, &width, &height), 0);
    const int cw = width, lh = height;
    ASSERT_LE(10 * cw, kSide);
    MemoryPage page(10, 2);
    page.put(0, 0, "Z");                      // not in a run: not drawn
    page.put(0, 2, "HELLO", CHR_BIDI_RUN);    // columns 2 to 6
    page.line_cell(1, 0, 12);                 // corner: down and right
    const ui_rect clip{0, 0, int16_t(10 * cw), int16_t(2 * lh)};
    const int32_t direction = uigrge(tk);

    const chr_preview_bidi left_to_right{true, false};
    ASSERT_EQ(page_draw_on_toolkit_surface(tk, fonts, &page, 10, 2, clip, &left_to_right), 0);
    auto p = ink();
    EXPECT_EQ(count(p, 0, 0, cw, lh), 0);
    EXPECT_GT(count(p, 2 * cw, 0, 3 * cw, lh), 0);
    EXPECT_EQ(count(p, 7 * cw, 0, 10 * cw, lh), 0);
    EXPECT_GT(count(p, cw / 2, lh + lh / 2, cw, lh + lh / 2 + 1), 0);
    EXPECT_EQ(uigrge(tk), direction);

    clear_to_white();
    const chr_preview_bidi right_to_left{true, true};
    ASSERT_EQ(page_draw_on_toolkit_surface(tk, fonts, &page, 10, 2, clip, &right_to_left), 0);
    p = ink();
    // The run of columns 2 to 6 starts at column 10 - 0 - 1 - 6 + 2 = 5.
    EXPECT_EQ(count(p, 2 * cw, 0, 5 * cw, lh), 0);
    EXPECT_GT(count(p, 5 * cw, 0, 6 * cw, lh), 0);
    // The corner's right half-line is in the last cell's left half, its vertical at its middle.
    EXPECT_EQ(count(p, 0, lh, cw, 2 * lh), 0);
    EXPECT_GT(count(p, 9 * cw, lh + lh / 2, 9 * cw + cw / 2, lh + lh / 2 + 1), 0);
    EXPECT_EQ(uigrge(tk), direction);
}

TEST_F(CharacterPreview, ZoomDoublesThePageSize)
{
    int16_t width = 0, height = 0, zoomed_width = 0, zoomed_height = 0;
    ASSERT_EQ(page_get_cell_metrics(tk, fonts, 80, 66, &width, &height), 0);
    ui_font *scaled[8] = {};
    chr_preview_fonts(tk, fonts, 1, scaled);
    ASSERT_EQ(page_get_cell_metrics(tk, scaled, 80, 66, &zoomed_width, &zoomed_height), 0);
    // Twice the size, give or take the rounding of the font's own metrics.
    EXPECT_NEAR(zoomed_width, 2 * width, 2 * width / 10);
    EXPECT_NEAR(zoomed_height, 2 * height, 2 * height / 10);
    EXPECT_GT(zoomed_height, 2 * height * 9 / 10);
}

} // namespace
