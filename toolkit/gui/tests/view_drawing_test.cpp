// Views as drawing targets: backgrounds painted when the platform paints, drawing begun and
// ended in a view and clipped to it, checked on the screen's raster written as a PNG and
// read back through ImageMagick.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "png_pixels.h"
#include "toolkit_fixture.h"
#include "win_dc.h"

namespace {

class ViewDrawing : public Toolkit {
protected:
    int32_t black = -1, white = -1, red = -1;

    // The colours are entries of the palette that views are drawn with.
    void SetUp() override
    {
        Toolkit::SetUp();
        ui_view *probe = make(uiwnzTopView(root), 0, 0, 1, 1, 0);
        ASSERT_NE(probe, nullptr);
        ASSERT_EQ(uivwdb(context, probe), 0);
        ui_palette *palette = uigrgcp(context);
        ASSERT_NE(palette, nullptr);
        ui_colour colours[3]{};
        const uint16_t rgb[3][3] = {{0, 0, 0}, {65535, 65535, 65535}, {65535, 0, 0}};
        int32_t *index[3] = {&black, &white, &red};
        for (int i = 0; i < 3; ++i) {
            colours[i].mask = 0x2;
            colours[i].red = rgb[i][0];
            colours[i].green = rgb[i][1];
            colours[i].blue = rgb[i][2];
            ASSERT_EQ(uicoad(context, palette, &colours[i], index[i]), 0);
        }
        ASSERT_EQ(uivwde(context), 0);
        ASSERT_EQ(uivwd(context, probe), 0);
    }

    ui_view *make(ui_view *parent, int16_t x, int16_t y, int16_t width, int16_t height,
                  int32_t background)
    {
        ui_view_attrs attrs{};
        attrs.mask = 0x4 | 0x10 | 0x4000 | 0x8000;
        attrs.x = x;
        attrs.y = y;
        attrs.width = width;
        attrs.height = height;
        attrs.foreground = black;
        attrs.background = background;
        return uivwc(context, uidnvc(), parent, &attrs, nullptr);
    }

    std::map<std::pair<int, int>, uint32_t> screen(ui_view *view, const std::string &crop)
    {
        char name[] = "/tmp/kolvane_viewsXXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        close(fd);
        std::string png = std::string(name) + ".png";
        std::remove(name);
        auto *system = static_cast<win_window *>(ui0mgvh(context, view));
        EXPECT_EQ(win_dc_write_png(win_window_raster(system), png.c_str()), 0);
        auto pixels = read_png(png, crop);
        std::remove(png.c_str());
        return pixels;
    }
};

TEST_F(ViewDrawing, ATreeIsPaintedAndDrawingStaysInsideTheView)
{
    ui_view *top = uiwnzTopView(root);
    ui_view *outer = make(top, 10, 10, 40, 30, black);
    ui_view *inner = make(outer, 5, 5, 12, 10, white);
    ASSERT_NE(inner, nullptr);
    uivwmt(context, outer);
    uivwmp(context, top);
    drain();

    // A rectangle wider than the inner view: it ends at the inner view's edge.
    ASSERT_EQ(uivwdb(context, inner), 0);
    EXPECT_EQ(uigrgvw(context), inner);
    ASSERT_EQ(uigrsf(context, red), 0);
    const ui_rect box{2, 2, 30, 4};
    uiofrt(context, &box);
    // Another surface cannot be begun while a view is drawn; uisfde leaves views alone.
    EXPECT_EQ(uisfde(context), 9);
    EXPECT_EQ(uivwde(context), 0);
    EXPECT_EQ(uigrgvw(context), nullptr);

    auto pixels = screen(outer, "60x50+0+0");
    ASSERT_EQ(pixels.size(), 60u * 50u);
    struct expected { int x, y; uint32_t rgb; const char *what; };
    const expected cases[] = {
        {5, 5, 0xFFFFFF, "the root's screen outside the views"},
        {10, 10, 0x000000, "the outer view's corner"},
        {49, 39, 0x000000, "the outer view's far corner"},
        {50, 40, 0xFFFFFF, "just past the outer view"},
        {15, 15, 0xFFFFFF, "the inner view's corner"},
        {26, 24, 0xFFFFFF, "the inner view's far corner"},
        {17, 17, 0xFF0000, "the rectangle's start in the inner view"},
        {26, 20, 0xFF0000, "the rectangle at the inner view's edge"},
        {27, 18, 0x000000, "the rectangle clipped at the inner view's edge"},
        {17, 22, 0xFFFFFF, "below the rectangle, whose bottom edge is filled too"},
    };
    for (const expected &c : cases)
        EXPECT_EQ(pixels[std::make_pair(c.x, c.y)], c.rgb) << c.what;
}

TEST_F(ViewDrawing, EndingWithoutDrawingAndBeginningTwice)
{
    EXPECT_EQ(uivwde(context), 0);
    ui_view *view = make(uiwnzTopView(root), 0, 0, 10, 10, white);
    ASSERT_NE(view, nullptr);
    // A view drawn again after its first drawing ended gets a fresh target.
    ASSERT_EQ(uivwdb(context, view), 0);
    ASSERT_EQ(uivwdb(context, view), 0);
    EXPECT_EQ(uivwde(context), 0);
    EXPECT_EQ(uivwde(context), 0);
}

// The erase request paints the background; the deferred erase of views of the other kind
// paints nothing and says so.
TEST_F(ViewDrawing, EraseBackgroundFollowsTheViewsKind)
{
    ui_view *view = make(uiwnzTopView(root), 0, 0, 10, 10, black);
    ASSERT_NE(view, nullptr);
    win_dc *dc = win_dc_create(10, 10);
    ASSERT_NE(dc, nullptr);
    const ui_rect none{0, 0, 0, 0};
    EXPECT_EQ(uivwzEraseBackground(context, view, dc, &none, 1), 0);
    EXPECT_EQ(uivwzEraseBackground(context, view, dc, nullptr, 1), 1);
    EXPECT_EQ(win_dc_get_pixel(dc, 9, 9), 0x000000u);

    ui_view_attrs attrs{};
    attrs.mask = 0x20;
    attrs.flag_a = 0;
    ASSERT_EQ(uivws(context, view, &attrs), 0);
    ui_view *white_view = make(uiwnzTopView(root), 0, 0, 10, 10, white);
    ASSERT_EQ(uivws(context, white_view, &attrs), 0);
    EXPECT_EQ(uivwzEraseBackground(context, white_view, dc, nullptr, 0), 0);
    EXPECT_EQ(win_dc_get_pixel(dc, 5, 5), 0x000000u);
    EXPECT_EQ(uivwzEraseBackground(context, white_view, dc, nullptr, 1), 1);
    EXPECT_EQ(win_dc_get_pixel(dc, 5, 5), 0xFFFFFFu);
    win_dc_destroy(dc);
}

}  // namespace
