// Icons drawn as the platform draws them (mask, then colour XORed in) and stretched block
// transfers by their ternary raster operations.
#include <gtest/gtest.h>

#include "win_dc.h"
#include "win_icon.h"

namespace {

TEST(Icons, MaskThenColourDecidesEachPixel)
{
    // Columns: mask 0 colour 0 -> black; mask 0 colour 1 -> white; mask 1 colour 0 -> raster;
    // mask 1 colour 1 -> raster inverted.
    const uint8_t mask[] = {0x30}, colour[] = {0x50};
    size_t before = win_icon_count();
    win_icon *icon = win_icon_create_mono(8, 1, mask, colour);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(win_icon_count(), before + 1);
    win_dc *dc = win_dc_create(8, 1);
    for (int x = 0; x < 8; ++x)
        win_dc_set_pixel(dc, x, 0, 0x123456);
    win_draw_icon(dc, 0, 0, icon);
    EXPECT_EQ(win_dc_get_pixel(dc, 0, 0), 0x000000u);
    EXPECT_EQ(win_dc_get_pixel(dc, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(win_dc_get_pixel(dc, 2, 0), 0x123456u);
    EXPECT_EQ(win_dc_get_pixel(dc, 3, 0), 0x123456u ^ 0xFFFFFFu);
    win_dc_destroy(dc);
    win_icon_destroy(icon);
    EXPECT_EQ(win_icon_count(), before);
    EXPECT_EQ(win_icon_create_mono(12, 1, mask, colour), nullptr);

    // Shared icons survive a destroy.
    win_icon *stop = win_load_system_icon(WIN_IDI_HAND);
    ASSERT_NE(stop, nullptr);
    win_icon_destroy(stop);
    EXPECT_EQ(win_load_system_icon(WIN_IDI_HAND), stop);
    EXPECT_EQ(win_icon_width(stop), 32);
    EXPECT_EQ(win_load_system_icon(1), nullptr);
}

TEST(Icons, ModuleResourcesMatchInAnyCaseAndScaleOnLoad)
{
    const uint8_t mask[4] = {0x00, 0x00, 0xFF, 0xFF}, colour[4] = {0xFF, 0xFF, 0x00, 0x00};
    win_icon *icon = win_icon_create_mono(16, 2, mask, colour);
    ASSERT_EQ(win_add_icon_resource(7, "Tool", icon), 1);
    win_icon_destroy(icon);
    win_icon *small = win_load_icon(7, "TOOL", 4, 4);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(win_icon_width(small), 4);
    win_dc *dc = win_dc_create(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            win_dc_set_pixel(dc, x, y, 0x123456);
    win_draw_icon(dc, 0, 0, small);
    EXPECT_EQ(win_dc_get_pixel(dc, 0, 1), 0xFFFFFFu);   // the first source row
    EXPECT_EQ(win_dc_get_pixel(dc, 3, 3), 0x123456u);   // the second: the raster shows through
    win_dc_destroy(dc);
    win_icon_destroy(small);
    EXPECT_EQ(win_load_icon(8, "Tool", 0, 0), nullptr);
    win_add_icon_resource(7, "Tool", nullptr);
    EXPECT_EQ(win_load_icon(7, "Tool", 0, 0), nullptr);

    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(win_add_resource(7, "APIICON", "Bits", bytes, 3), 1);
    size_t size = 0;
    auto *found = static_cast<const uint8_t *>(win_find_resource(7, "apiicon", "BITS", &size));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(found[2], 3);
    win_add_resource(7, "APIICON", "Bits", nullptr, 0);
    EXPECT_EQ(win_find_resource(7, "APIICON", "Bits", &size), nullptr);
}

TEST(Icons, StretchedTransfersCombineByTheirOperation)
{
    win_dc *source = win_dc_create(2, 1);
    win_dc_set_pixel(source, 0, 0, 0xFFFFFF);
    win_dc_set_pixel(source, 1, 0, 0x000000);
    const uint32_t d = 0x0F0F0F;
    struct { uint32_t rop; uint32_t white, black; } cases[] = {
        {0xCC0020, 0xFFFFFF, 0x000000},      // copy
        {0xEE0086, 0xFFFFFF, d},             // source OR destination
        {0x8800C6, d, 0x000000},             // source AND destination
        {0x660046, d ^ 0xFFFFFF, d},         // source XOR destination
        {0x990066, d, d ^ 0xFFFFFF},         // NOT (source XOR destination)
    };
    for (const auto &c : cases) {
        win_dc *dc = win_dc_create(4, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                win_dc_set_pixel(dc, x, y, d);
        win_dc_stretch_blt(dc, 0, 0, 4, 2, source, 0, 0, 2, 1, c.rop);
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(win_dc_get_pixel(dc, 1, y), c.white) << std::hex << c.rop;
            EXPECT_EQ(win_dc_get_pixel(dc, 2, y), c.black) << std::hex << c.rop;
        }
        win_dc_destroy(dc);
    }
    win_dc_destroy(source);
}

}  // namespace
