// Text on a memory context: a run drawn again, or at another whole-pixel place, or with part
// of it clipped away, or turned by a full turn (drawn as turned text), paints the pixels it
// painted where it was drawn first.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win_dc.h"
#include "win_font.h"

namespace {

constexpr int kWidth = 240, kHeight = 60;

std::vector<uint32_t> pixels_of(const win_dc *dc)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out.push_back(win_dc_get_pixel(dc, x, y));
    return out;
}

// The run drawn at x on a fresh white context, clipped to [clip_left, clip_right) when given.
std::vector<uint32_t> drawn_at(win_font *font, const std::u32string &text, int x, int clip_left = 0,
                               int clip_right = kWidth, int angle = 0)
{
    win_dc *dc = win_dc_create(kWidth, kHeight);
    win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
    win_dc_set_text_colour(dc, 0x000000);
    win_dc_set_clip(dc, clip_left, 0, clip_right, kHeight);
    win_dc_text_out(dc, font, x, 40, reinterpret_cast<const uint32_t *>(text.data()), text.size(), angle);
    std::vector<uint32_t> out = pixels_of(dc);
    win_dc_destroy(dc);
    return out;
}

TEST(Text, ARunPaintsTheSamePixelsWhereverAndHoweverOftenItIsDrawn)
{
    win_logfont lf{};
    lf.height = -17;
    lf.weight = 400;
    snprintf(lf.face, sizeof lf.face, "Arial");
    win_font *font = win_font_create(&lf, 96);
    ASSERT_NE(font, nullptr);
    // Fractional advances, a descender, an overhang and a character outside Latin-1.
    const std::u32string text = U"Jobs 15 \u00c5gfj\u0141W";
    const std::vector<uint32_t> first = drawn_at(font, text, 31);
    EXPECT_EQ(drawn_at(font, text, 31), first);
    EXPECT_EQ(drawn_at(font, text, 31, 0, kWidth, 3600), first);
    const std::vector<uint32_t> further = drawn_at(font, text, 71);
    const std::vector<uint32_t> clipped = drawn_at(font, text, 31, 60, 100);
    int ink = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = size_t(y) * kWidth + size_t(x);
            ink += first[at] != 0xFFFFFF;
            if (x >= 40) {
                ASSERT_EQ(further[at], first[at - 40]) << x << "," << y;
            }
            ASSERT_EQ(clipped[at], x >= 60 && x < 100 ? first[at] : 0xFFFFFFu) << x << "," << y;
        }
    EXPECT_GT(ink, 200);
    win_font_destroy(font);
}

}  // namespace

// A document's page end draws its texts through cairo with the font's own face: characters the
// font measures for the first time afterwards keep the font's size, on every later page.
TEST(Text, AdvancesMeasuredAfterADocumentPageKeepTheFontsSize)
{
    win_logfont lf{};
    lf.height = -13;
    lf.weight = 400;
    snprintf(lf.face, sizeof lf.face, "Courier New");
    win_font *fresh = win_font_create(&lf, 96), *used = win_font_create(&lf, 96);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(used, nullptr);
    const std::string path = testing::TempDir() + "advances.pdf";
    win_dc *dc = win_dc_create_document(path.c_str(), 1, 612, 792);
    ASSERT_NE(dc, nullptr);
    const std::u32string text = U"Total 5";
    for (int page = 0; page < 2; ++page) {
        win_dc_text_out(dc, used, 72, 72, reinterpret_cast<const uint32_t *>(text.data()), text.size(), 0);
        EXPECT_EQ(win_dc_end_page(dc), 0);
    }
    // Beyond the cached first 256 codes and within them, each asked for the first time now.
    for (uint32_t code : {0x20ACu, 0x00C7u, 0x0141u, uint32_t('#')})
        EXPECT_EQ(win_font_advance(used, code), win_font_advance(fresh, code)) << std::hex << code;
    win_dc_destroy(dc);
    std::remove(path.c_str());
    win_font_destroy(used);
    win_font_destroy(fresh);
}

// A text of bytes measured at once is the sum of its characters' advances, however many of
// them the font had measured before: a fresh font's table empty, then full, then holding
// every other character, texts of odd and even lengths, bytes above 127 among them.
TEST(Text, ATextOfBytesAdvancesAsItsCharactersOneByOne)
{
    win_logfont lf{};
    lf.height = -13;
    lf.weight = 400;
    snprintf(lf.face, sizeof lf.face, "Arial");
    win_font *reference = win_font_create(&lf, 96);
    ASSERT_NE(reference, nullptr);
    const std::string texts[] = {"", "W", "Wi", "Wil", "Hello, world", "caf\xe9 cr\xe8me", "1,234.50 \xa9\xff"};
    auto one_by_one = [&](const std::string &text) {
        int64_t sum = 0;
        for (unsigned char c : text)
            sum += win_font_advance(reference, c);
        return sum;
    };
    auto at_once = [](win_font *font, const std::string &text) {
        return win_font_byte_advances(font, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    };
    win_font *font = win_font_create(&lf, 96);
    ASSERT_NE(font, nullptr);
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string &text : texts)
            EXPECT_EQ(at_once(font, text), one_by_one(text)) << "pass " << pass << ": " << text;
    win_font_destroy(font);
    // Every other character measured: each step of two meets one the table does not hold yet.
    font = win_font_create(&lf, 96);
    ASSERT_NE(font, nullptr);
    const std::string text = "abcdefghijklmnopq\xe0\xe1";
    for (size_t i = 0; i < text.size(); i += 2)
        win_font_advance(font, static_cast<unsigned char>(text[i]));
    EXPECT_EQ(at_once(font, text), one_by_one(text));
    EXPECT_EQ(at_once(font, text.substr(1)), one_by_one(text.substr(1)));
    EXPECT_GT(one_by_one(text), 0);
    win_font_destroy(font);
    win_font_destroy(reference);
}

// A font's average character width to a fraction of a pixel, as FreeType reads it from the
// font's own file: a fixed-pitch face's cell (12 pixels of a 0.6-em face are 7.2, which the
// text metric rounds to 7) and a proportional face's OS/2 average.
TEST(Text, AFontsAverageWidthKeepsItsFractionOfAPixel)
{
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const char *face : {"Courier New", "Arial"}) {
        SCOPED_TRACE(face);
        win_logfont lf{};
        lf.height = -12;
        lf.weight = 400;
        snprintf(lf.face, sizeof lf.face, "%s", face);
        win_font *font = win_font_create(&lf, 72);
        ASSERT_NE(font, nullptr);
        FT_Face file = nullptr;
        ASSERT_EQ(FT_New_Face(library, win_font_file(font), 0, &file), 0);
        const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(file, FT_SFNT_OS2));
        ASSERT_NE(os2, nullptr);
        const bool fixed = FT_IS_FIXED_WIDTH(file);
        EXPECT_EQ(fixed, std::string(face) == "Courier New");
        const double units = fixed ? file->max_advance_width : os2->xAvgCharWidth;
        const double pixels = units * 12 / file->units_per_EM;
        EXPECT_EQ(win_font_average_advance(font), std::llround(pixels * 65536));
        win_textmetric metrics{};
        win_font_metrics(font, &metrics);
        EXPECT_EQ(metrics.ave_char_width, std::lround(pixels));
        if (fixed) {
            EXPECT_NEAR(double(win_font_average_advance(font)), double(win_font_advance(font, '0')), 2);
            EXPECT_NE(win_font_average_advance(font) % 65536, 0);
        }
        FT_Done_Face(file);
        win_font_destroy(font);
    }
    FT_Done_FreeType(library);
}

namespace {

// The columns of black in a picture file (after ImageMagick's 50% threshold) as the widths of
// pieces of neighbouring columns.
std::vector<int> ink_pieces(const std::string &picture)
{
    std::vector<int> pieces;
    FILE *pipe = popen(("convert " + picture + " -colorspace gray -threshold 50% txt:- 2>/dev/null").c_str(), "r");
    if (!pipe)
        return pieces;
    std::vector<bool> ink;
    char line[256];
    while (fgets(line, sizeof line, pipe)) {
        int x = 0, y = 0;
        if (std::sscanf(line, "%d,%d:", &x, &y) != 2 || !std::strstr(line, "#000000"))
            continue;
        if (size_t(x) >= ink.size())
            ink.resize(size_t(x) + 1);
        ink[size_t(x)] = true;
    }
    pclose(pipe);
    for (size_t x = 0; x < ink.size(); ++x)
        if (ink[x]) {
            if (x > 0 && ink[x - 1])
                ++pieces.back();
            else
                pieces.push_back(1);
        }
    return pieces;
}

}  // namespace

// A word read right to left printed on a page is shaped as on the screen: the width the page
// gives it is its measure, and the page drawn at a pixel a unit (pdftoppm) shows the pieces of
// ink HarfBuzz's hb-view draws for the word in the font that holds its letters, at that size.
TEST(Text, AWordReadRightToLeftIsPrintedJoined)
{
    win_logfont lf{};
    lf.height = -16;
    lf.weight = 400;
    snprintf(lf.face, sizeof lf.face, "Arial");
    win_font *font = win_font_create(&lf, 96);
    ASSERT_NE(font, nullptr);
    const std::string path = testing::TempDir() + "word.pdf", page = testing::TempDir() + "word",
                      drawn = testing::TempDir() + "word-hb.png";
    win_dc *dc = win_dc_create_document(path.c_str(), 1, 612, 792);
    ASSERT_NE(dc, nullptr);
    const std::u32string word = U"\u0633\u0644\u0627\u0645";  // in the order it is read
    const auto *codes = reinterpret_cast<const uint32_t *>(word.data());
    EXPECT_EQ(win_dc_text_out(dc, font, 72, 72, codes, word.size(), 0), win_font_extent(font, codes, word.size()));
    EXPECT_EQ(win_dc_end_page(dc), 0);
    win_dc_destroy(dc);
    win_font_destroy(font);
    ASSERT_EQ(std::system(("pdftoppm -r 72 -gray -png -singlefile -x 60 -y 50 -W 120 -H 40 " + path + " " + page)
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("hb-view --font-funcs=ft --font-size=16 --margin=4 -O png -o " + drawn +
                           " --font-file=\"$(fc-match -f '%{file}' 'Liberation Sans:charset=633')\" " +
                           "\"$(printf '\\330\\263\\331\\204\\330\\247\\331\\205')\"")
                              .c_str()),
              0);
    const std::vector<int> got = ink_pieces(page + ".png"), want = ink_pieces(drawn);
    const auto widths = [](const std::vector<int> &pieces) {
        std::string out;
        for (int w : pieces) out += " " + std::to_string(w);
        return out;
    };
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.size(), want.size()) << widths(got) << " against" << widths(want);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_LE(std::abs(got[i] - want[i]), 1) << widths(got) << " against" << widths(want);
    std::remove(path.c_str());
    std::remove((page + ".png").c_str());
    std::remove(drawn.c_str());
}
