// Text on a memory context: a run drawn again, or at another whole-pixel place, or with part
// of it clipped away, or turned by a full turn (drawn as turned text), paints the pixels it
// painted where it was drawn first.
#include <gtest/gtest.h>

#include <cstdio>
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
