// Views as drawing targets: backgrounds painted when the platform paints, drawing begun and
// ended in a view and clipped to it, checked on the screen's raster written as a PNG and
// read back through ImageMagick.
#include <cstdio>
#include <string>
#include <utility>

#include "gui_internal.h"
#include "png_pixels.h"
#include "temporary_folder.h"
#include "toolkit_fixture.h"
#include "win_dc.h"
#include "win_region.h"

namespace {

class ViewDrawing : public Toolkit {
protected:
    int32_t black = -1, white = -1, red = -1;

    // The colours are entries of the default colour map, which views are drawn with.
    void SetUp() override
    {
        Toolkit::SetUp();
        black = uiwsfc(context, 0, 0, 0);
        white = uiwsfc(context, 65535, 65535, 65535);
        red = uiwsfc(context, 65535, 0, 0);
        ASSERT_GE(black, 0);
        ASSERT_GE(white, 0);
        ASSERT_GE(red, 0);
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
        TemporaryFolder folder("kolvane-views");
        const std::string png = folder.file("screen.png");
        auto *system = static_cast<win_window *>(ui0mgvh(context, view));
        EXPECT_EQ(win_dc_write_png(win_window_raster(system), png.c_str()), 0);
        return read_png(png, crop);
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

// Drawing in a bordered view stays out of the border unless the whole view is the target.
TEST_F(ViewDrawing, TheWholeViewTargetReachesTheBorder)
{
    ui_view *top = uiwnzTopView(root);
    ui_view_attrs attrs{};
    attrs.mask = 0x4 | 0x10 | 0x4000 | 0x8000 | 0x40000 | 0x80000;
    attrs.x = attrs.y = 0;
    attrs.width = attrs.height = 20;
    attrs.foreground = black;
    attrs.background = white;
    attrs.bordered = 1;
    attrs.border_width = 2;
    ui_view *view = uivwc(context, uidnvc(), top, &attrs, nullptr);
    ASSERT_NE(view, nullptr);
    uivwmp(context, top);
    drain();
    const ui_rect all{0, 0, 19, 19};
    struct { int whole; uint32_t inside, border; } cases[] = {{0, 0x000000, 0xFFFFFF}, {1, 0x000000, 0x000000}};
    for (const auto &c : cases) {
        ASSERT_EQ(c.whole ? uivwzBeginWholeView(context, view) : uivwdb(context, view), 0);
        uiofrt(context, &all);
        win_dc *dc = uipmzDeviceContext(uigrgsu(context));
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(win_dc_get_pixel(dc, 15, 15), c.inside) << c.whole;
        EXPECT_EQ(win_dc_get_pixel(dc, 18, 18), c.border) << c.whole;
        // Only a clipped drawing answers whether a rectangle needs drawing.
        const ui_rect in_border{18, 18, 2, 2}, inner{10, 10, 8, 8};
        EXPECT_EQ(uivwrd(context, view, &in_border), 0) << c.whole;
        EXPECT_EQ(uivwrd(context, view, &inner), c.whole ? 0 : 1);
        EXPECT_EQ(uivwrd(context, top, &inner), 0);
        EXPECT_EQ(uivwde(context), 0);
    }
}

// A bordered view with a border style is framed after its paint, in bevels lit from its
// parent's grey: sunk for style 1 (light top and left, dark bottom and right), raised for
// style 2; without a style the edge keeps the view's own background.
TEST_F(ViewDrawing, BorderStylesFrameTheViewInItsParentsColours)
{
    const int32_t grey = uiwsfc(context, 0xC0C0, 0xC0C0, 0xC0C0);
    ASSERT_GE(grey, 0);
    const uint32_t light = 0xF5F5F5, dark = 0x5A5A5A;
    struct { int32_t style; uint32_t top_left, bottom_right; } cases[] = {
        {1, light, dark}, {2, dark, light}, {0, 0xFFFFFF, 0xFFFFFF}};
    for (const auto &c : cases) {
        ui_view *top = uiwnzTopView(root);
        ui_view *outer = make(top, 10, 10, 40, 30, grey);
        ui_view_attrs attrs{};
        attrs.mask = 0x4 | 0x10 | 0x4000 | 0x8000 | 0x40000 | 0x80000 | 0x100000;
        attrs.x = attrs.y = 5;
        attrs.width = 20;
        attrs.height = 16;
        attrs.foreground = black;
        attrs.background = white;
        attrs.bordered = 1;
        attrs.border_width = 1;
        attrs.border_style = c.style;
        ui_view *inner = uivwc(context, uidnvc(), outer, &attrs, nullptr);
        ASSERT_NE(inner, nullptr);
        uivwmt(context, outer);
        uivwmp(context, top);
        drain();
        auto pixels = screen(outer, "60x50+0+0");
        EXPECT_EQ(pixels[std::make_pair(15, 15)], c.top_left) << c.style;
        EXPECT_EQ(pixels[std::make_pair(15, 25)], c.top_left) << c.style;
        EXPECT_EQ(pixels[std::make_pair(34, 30)], c.bottom_right) << c.style;
        EXPECT_EQ(pixels[std::make_pair(34, 20)], c.bottom_right) << c.style;
        EXPECT_EQ(pixels[std::make_pair(20, 20)], 0xFFFFFFu) << c.style;
        EXPECT_EQ(pixels[std::make_pair(14, 14)], 0xC0C0C0u) << c.style;
        uivwd(context, outer);
        drain();
    }
}

// An exposure makes its view the drawing target for the handler, clipped to the exposed
// rectangle, and ends the drawing after it; a view that paints its own background (kind A)
// has it erased in the rectangle first.
struct expose_painter {
    int32_t colour;
    uint32_t before = 0x123456;   // a pixel of the rectangle as the handler finds it
    ui_view *target = nullptr;
};

int paint_on_expose(ut_context *context, ui_event *event, void *data)
{
    auto *painter = static_cast<expose_painter *>(data);
    if (event->word[0] != UIEV_EXPOSE)
        return 0;
    painter->target = uigrgvw(context);
    win_dc *dc = uipmzDeviceContext(uigrgsu(context));
    if (dc)
        painter->before = win_dc_get_pixel(dc, 7, 7);
    uigrsf(context, painter->colour);
    const ui_rect all{0, 0, 29, 19};
    uiofrt(context, &all);
    return 1;
}

TEST_F(ViewDrawing, AnExposureIsDrawnInsideItsRectangle)
{
    for (bool kind_a : {false, true}) {
        expose_painter painter{red};
        ui_view *top = uiwnzTopView(root);
        ui_view_attrs attrs{};
        attrs.mask = 0x1 | 0x4 | 0x10 | 0x20 | 0x4000 | 0x8000;
        attrs.flag_a = kind_a ? 1 : 0;
        attrs.callback = paint_on_expose;
        attrs.user_data = &painter;
        attrs.x = attrs.y = 0;
        attrs.width = 30;
        attrs.height = 20;
        attrs.foreground = black;
        attrs.background = white;
        ui_view *view = uivwc(context, uidnvc(), top, &attrs, nullptr);
        ASSERT_NE(view, nullptr);
        uivwmp(context, top);
        drain();
        // Paint the view black, so that an erase to its white background shows.
        ASSERT_EQ(uivwzBeginWholeView(context, view), 0);
        uigrsf(context, black);
        const ui_rect all{0, 0, 29, 19};
        uiofrt(context, &all);
        ASSERT_EQ(uivwde(context), 0);

        ui_event expose{};
        expose.word[0] = UIEV_EXPOSE;
        expose.word[1] = reinterpret_cast<uintptr_t>(view);
        expose.word[2] = 5u << 16 | 5u;
        expose.word[3] = 6u << 16 | 8u;
        ASSERT_EQ(uiezEnqueueDerived(context, &expose), 0);
        drain();
        EXPECT_EQ(painter.target, view) << kind_a;
        EXPECT_EQ(painter.before, kind_a ? 0xFFFFFFu : 0x000000u) << "erased first only for kind A";
        EXPECT_EQ(uigrgvw(context), nullptr) << "the drawing ends with the handler";

        auto *system = static_cast<win_window *>(ui0mgvh(context, view));
        win_dc *dc = win_get_dc(system);
        ASSERT_NE(dc, nullptr);
        // The device context answers colour references (red in the low byte).
        struct { int x, y; uint32_t rgb; } cases[] = {
            {5, 5, 0x0000FF}, {12, 10, 0x0000FF}, {13, 10, 0x000000}, {12, 11, 0x000000},
            {4, 5, 0x000000}, {20, 15, 0x000000}};
        for (const auto &c : cases)
            EXPECT_EQ(win_dc_get_pixel(dc, c.x, c.y), c.rgb) << c.x << "," << c.y << " " << kind_a;
        win_release_dc(system, dc);
        uivwd(context, view);
        drain();
    }
}

// A container's paint leaves the windows of its children to their own paints: the clip loses
// their areas, and a paint that only they cover does not reach the handler.
TEST_F(ViewDrawing, AContainersPaintLeavesItsChildWindowsAlone)
{
    expose_painter painter{red};
    ui_view *top = uiwnzTopView(root);
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x4 | 0x10 | 0x4000 | 0x8000;
    attrs.callback = paint_on_expose;
    attrs.user_data = &painter;
    attrs.width = 30;
    attrs.height = 20;
    attrs.foreground = black;
    attrs.background = white;
    ui_view *parent = uivwc(context, uidnvc(), top, &attrs, nullptr);
    ASSERT_NE(parent, nullptr);
    ui_view *child = make(parent, 10, 5, 8, 6, black);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(ui0mgvh(context, child), ui0mgvh(context, parent));
    uivwmt(context, parent);
    uivwmp(context, top);
    drain();
    painter.target = nullptr;

    auto expose = [&](uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
        ui_event event{};
        event.word[0] = UIEV_EXPOSE;
        event.word[1] = reinterpret_cast<uintptr_t>(parent);
        event.word[2] = uint32_t(y) << 16 | x;
        event.word[3] = uint32_t(height) << 16 | width;
        ASSERT_EQ(uiezEnqueueDerived(context, &event), 0);
        drain();
    };
    expose(11, 6, 4, 3);
    EXPECT_EQ(painter.target, nullptr) << "all it exposed is the child's";
    expose(0, 0, 30, 20);
    EXPECT_EQ(painter.target, parent);

    auto pixels = screen(parent, "30x20+0+0");
    ASSERT_EQ(pixels.size(), 30u * 20u);
    for (const auto &[xy, rgb] : pixels) {
        auto [x, y] = xy;
        bool in_child = x >= 10 && x < 18 && y >= 5 && y < 11;
        ASSERT_EQ(rgb, in_child ? 0x000000u : 0xFF0000u) << x << "," << y;
    }
    uivwd(context, parent);
    drain();
}

// The update region of an exposure is kept under the handler's own clips: a clip rectangle
// the handler sets reaches only where it meets the region.
TEST_F(ViewDrawing, TheUpdateRegionStaysUnderTheHandlersClip)
{
    ui_view *view = make(uiwnzTopView(root), 0, 0, 30, 20, white);
    ASSERT_NE(view, nullptr);
    uivwmp(context, uiwnzTopView(root));
    drain();
    // an L: the top band and the left column, less a notch
    win_region *update = win_region_create(0, 0, 30, 4);
    win_region *part = win_region_create(0, 4, 6, 20);
    win_region_combine(update, update, part, WIN_RGN_OR);
    win_region_set_rect(part, 2, 8, 4, 12);
    win_region_combine(update, update, part, WIN_RGN_DIFF);
    const ui_rect area{0, 0, 30, 20};
    ASSERT_EQ(uivwzBeginExpose(context, view, &area, update, UIEV_EXPOSE), 0);
    // the notch is outside the clip though inside the exposed rectangle
    const ui_rect in_notch{2, 8, 2, 4}, across_notch{2, 8, 3, 4};
    EXPECT_EQ(uivwrd(context, view, &in_notch), 0);
    EXPECT_EQ(uivwrd(context, view, &across_notch), 1);
    const int16_t clip[4] = {1, 1, 28, 18};
    ASSERT_EQ(uigrsc(context, clip), 0);
    uigrsf(context, red);
    const ui_rect all{0, 0, 29, 19};
    uiofrt(context, &all);
    ASSERT_EQ(uivwde(context), 0);

    auto pixels = screen(view, "30x20+0+0");
    ASSERT_EQ(pixels.size(), 30u * 20u);
    for (const auto &[xy, rgb] : pixels) {
        auto [x, y] = xy;
        bool inside = win_region_contains(update, x, y) && x >= 1 && x < 29 && y >= 1 && y < 19;
        ASSERT_EQ(rgb, inside ? 0xFF0000u : 0xFFFFFFu) << x << "," << y;
    }
    win_region_delete(update);
    win_region_delete(part);
    uivwd(context, view);
    drain();
}

// Damage is merged per view as a region: two areas far apart are drawn, the ground between
// them inside their bounding box is not.
int fill_on_damage(ut_context *context, ui_event *event, void *data)
{
    if (event->word[0] != UIEV_DAMAGE)
        return 0;
    ++*static_cast<int *>(data);
    const ui_rect all{0, 0, 29, 19};
    uiofrt(context, &all);
    return 1;
}

TEST_F(ViewDrawing, DamageIsDrawnInsideTheDamagedAreasOnly)
{
    int calls = 0;
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x4 | 0x10 | 0x4000 | 0x8000;
    attrs.callback = fill_on_damage;
    attrs.user_data = &calls;
    attrs.width = 30;
    attrs.height = 20;
    attrs.foreground = black;
    attrs.background = white;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    ASSERT_NE(view, nullptr);
    uivwmp(context, uiwnzTopView(root));
    drain();
    const ui_rect first{2, 2, 4, 3}, second{20, 12, 5, 6};
    ASSERT_EQ(uiezDamageRegion(context, view, 1, &first), 0);
    ASSERT_EQ(uiezDamageRegion(context, view, 1, &second), 0);
    drain();
    EXPECT_EQ(calls, 1) << "one damage event for both areas";
    auto pixels = screen(view, "30x20+0+0");
    ASSERT_EQ(pixels.size(), 30u * 20u);
    auto inside = [](const ui_rect &r, int x, int y) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    };
    for (const auto &[xy, rgb] : pixels) {
        auto [x, y] = xy;
        bool damaged = inside(first, x, y) || inside(second, x, y);
        ASSERT_EQ(rgb != 0xFFFFFFu, damaged) << x << "," << y;
    }
    uivwd(context, view);
    drain();
}

// The platform's paint reports what was really invalid: two areas far apart come as one
// exposure bounded by both, drawn only inside them, their background erased there first; the
// ground between them keeps its pixels. The areas are in view coordinates, at the scroll origin.
struct exposure_log {
    int calls = 0;
    uint32_t word2 = 0, word3 = 0;
    int32_t colour = 0;
};

int fill_on_expose(ut_context *context, ui_event *event, void *data)
{
    auto *log = static_cast<exposure_log *>(data);
    if (event->word[0] != UIEV_EXPOSE)
        return 0;
    ++log->calls;
    log->word2 = uint32_t(event->word[2]);
    log->word3 = uint32_t(event->word[3]);
    uigrsf(context, log->colour);
    const ui_rect all{-100, -100, 300, 300};
    uiofrt(context, &all);
    return 1;
}

TEST_F(ViewDrawing, APaintExposesOnlyWhatWasInvalidated)
{
    exposure_log log;
    log.colour = red;
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x4 | 0x10 | 0x20 | 0x4000 | 0x8000;
    attrs.callback = fill_on_expose;
    attrs.user_data = &log;
    attrs.flag_a = 1;
    attrs.width = 30;
    attrs.height = 20;
    attrs.foreground = black;
    attrs.background = white;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    ASSERT_NE(view, nullptr);
    uivwmt(context, view);
    uivwmp(context, uiwnzTopView(root));
    drain();
    EXPECT_EQ(log.word3, 20u << 16 | 30u) << "the first paint covers the view";
    log.calls = 0;
    // Black everywhere, so that what is erased (white) or drawn (red) shows.
    ASSERT_EQ(uivwzBeginWholeView(context, view), 0);
    uigrsf(context, black);
    const ui_rect all{0, 0, 29, 19};
    uiofrt(context, &all);
    ASSERT_EQ(uivwde(context), 0);

    const ui_rect first{2, 3, 4, 2}, second{20, 12, 5, 6};
    uivwad(context, view, &first);
    uivwad(context, view, &second);
    log.colour = white;   // the handler draws nothing visible: what is white was erased
    drain();
    EXPECT_EQ(log.calls, 1) << "one exposure for both areas";
    EXPECT_EQ(log.word2, 3u << 16 | 2u);
    EXPECT_EQ(log.word3, 15u << 16 | 23u) << "bounded by both areas";
    auto inside = [](const ui_rect &r, int x, int y) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    };
    auto pixels = screen(view, "30x20+0+0");
    ASSERT_EQ(pixels.size(), 30u * 20u);
    for (const auto &[xy, rgb] : pixels) {
        auto [x, y] = xy;
        bool exposed = inside(first, x, y) || inside(second, x, y);
        ASSERT_EQ(rgb, exposed ? 0xFFFFFFu : 0x000000u) << x << "," << y;
    }
    uivwd(context, view);
    drain();
}

// A paint that comes while another view's exposure is being handled waits on the exposure
// list with its update region, and is drawn from there inside that region only.
struct nested_painter {
    ui_view *other = nullptr;
    exposure_log *log = nullptr;
};

int paint_other_on_expose(ut_context *context, ui_event *event, void *data)
{
    auto *nested = static_cast<nested_painter *>(data);
    if (event->word[0] != UIEV_EXPOSE || !nested->other)
        return 0;
    ui_view *other = std::exchange(nested->other, nullptr);
    const ui_rect first{1, 1, 3, 3}, second{12, 8, 4, 2};
    uivwad(context, other, &first);
    uivwad(context, other, &second);
    win_send(static_cast<win_window *>(ui0mgvh(context, other)), WIN_PAINT, 0, 0);
    EXPECT_EQ(nested->log->calls, 0) << "it waits until this exposure is done";
    return 1;
}

TEST_F(ViewDrawing, APaintDuringAnExposureWaitsWithItsRegion)
{
    exposure_log log;
    log.colour = red;
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x4 | 0x10 | 0x20 | 0x4000 | 0x8000;
    attrs.callback = fill_on_expose;
    attrs.user_data = &log;
    attrs.x = 40;
    attrs.width = 20;
    attrs.height = 12;
    attrs.foreground = black;
    attrs.background = white;
    ui_view *other = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    nested_painter nested{nullptr, &log};
    attrs.callback = paint_other_on_expose;
    attrs.user_data = &nested;
    attrs.x = 0;
    ui_view *first = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    ASSERT_TRUE(other && first);
    uivwmt(context, other);
    uivwmt(context, first);
    uivwmp(context, uiwnzTopView(root));
    drain();
    ASSERT_EQ(uivwzBeginWholeView(context, other), 0);
    uigrsf(context, black);
    const ui_rect all{0, 0, 19, 11};
    uiofrt(context, &all);
    ASSERT_EQ(uivwde(context), 0);

    log.calls = 0;
    nested.other = other;
    uivwad(context, first, nullptr);
    drain();
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.word3, 9u << 16 | 15u) << "bounded by both areas";
    auto pixels = screen(other, "20x12+40+0 +repage");
    ASSERT_EQ(pixels.size(), 20u * 12u);
    for (const auto &[xy, rgb] : pixels) {
        auto [x, y] = xy;
        bool exposed = (x >= 1 && x < 4 && y >= 1 && y < 4) || (x >= 12 && x < 16 && y >= 8 && y < 10);
        ASSERT_EQ(rgb, exposed ? 0xFF0000u : 0x000000u) << x << "," << y;
    }
    uivwd(context, first);
    uivwd(context, other);
    drain();
}

// Scrolling a view's pixels moves what it shows and exposes only the strip the move
// uncovered; a scroll of the contents does the same with the view's origin.
TEST_F(ViewDrawing, ScrollingExposesOnlyTheUncoveredStrip)
{
    exposure_log log;
    log.colour = red;
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x4 | 0x10 | 0x20 | 0x4000 | 0x8000;
    attrs.callback = fill_on_expose;
    attrs.user_data = &log;
    attrs.width = 30;
    attrs.height = 20;
    attrs.foreground = black;
    attrs.background = white;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    ASSERT_NE(view, nullptr);
    uivwmt(context, view);
    uivwmp(context, uiwnzTopView(root));
    drain();
    // a black mark at (10..12, 5..7) on red
    ASSERT_EQ(uivwzBeginWholeView(context, view), 0);
    uigrsf(context, black);
    const ui_rect mark{10, 5, 2, 2};
    uiofrt(context, &mark);
    ASSERT_EQ(uivwde(context), 0);

    log.calls = 0;
    log.colour = white;
    uivwsh(context, view, nullptr, 0, 6);
    drain();
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.word2, 0u) << "the strip starts at the top";
    EXPECT_EQ(log.word3, 6u << 16 | 30u) << "six rows, the view's width";
    auto pixels = screen(view, "30x20+0+0");
    ASSERT_EQ(pixels.size(), 30u * 20u);
    for (const auto &[xy, rgb] : pixels) {
        auto [x, y] = xy;
        uint32_t expected = y < 6 ? 0xFFFFFFu : (x >= 10 && x <= 12 && y >= 11 && y <= 13) ? 0x000000u : 0xFF0000u;
        ASSERT_EQ(rgb, expected) << x << "," << y;
    }
    uivwd(context, view);
    drain();
}

// A control asks its parent's window for its colours: its view's, the text grey while a list
// is disabled; the brushes handed out stay until three newer ones exist.
TEST_F(ViewDrawing, ControlColoursComeFromTheViewAndKeepThreeBrushes)
{
    ui_view *panel = make(uiwnzTopView(root), 0, 0, 100, 100, white);
    ui_view_attrs view{};
    view.mask = 0x4 | 0x10 | 0x4000 | 0x8000;
    view.width = 60;
    view.height = 40;
    view.foreground = black;
    view.background = red;
    ui_tlist_attrs list_attrs{};
    ui_view *list = uitlc(context, panel, &view, &list_attrs);
    ASSERT_NE(list, nullptr);
    auto *parent = static_cast<win_window *>(ui0mgvh(context, panel));
    auto control = reinterpret_cast<intptr_t>(ui0mgvh(context, list));
    win_dc *dc = win_dc_create(4, 4);
    ASSERT_NE(dc, nullptr);

    const size_t before = win_brush_count();
    struct { int enabled; uint32_t text; } cases[] = {{1, 0x000000}, {0, 0x808080}, {1, 0x000000}, {0, 0x808080}};
    for (const auto &c : cases) {
        ui_view_attrs enable{};
        enable.mask = 0x1000;
        enable.enabled = c.enabled;
        ASSERT_EQ(uivws(context, list, &enable), 0);
        intptr_t answer = win_send(parent, WIN_CTLCOLOR, reinterpret_cast<uintptr_t>(dc), control);
        ASSERT_NE(answer, 0);
        const auto *brush = reinterpret_cast<const win_brush *>(answer);
        EXPECT_EQ(brush->kind, 1);
        EXPECT_EQ(brush->colour, 0x0000FFu) << "the view's red background";
        EXPECT_EQ(win_dc_text_colour(dc), c.text) << c.enabled;
        EXPECT_EQ(win_dc_bk_colour(dc), 0x0000FFu);
    }
    EXPECT_EQ(win_brush_count(), before + 3) << "the fourth brush deleted the first";
    win_dc_destroy(dc);
}

TEST_F(ViewDrawing, ScreenQueries)
{
    ui_surface *screen = uiwsgs(context);
    ASSERT_NE(screen, nullptr);
    ui_surface_info info{};
    info.mask = UISFI_TYPE | UISFI_SIZE;
    ASSERT_EQ(uisfg(context, screen, &info), 0);
    EXPECT_EQ(info.type, 1);
    EXPECT_EQ(info.width, win_system_metric(WIN_METRIC_SCREEN_WIDTH));

    // A colour already in the map is found, a new one is added once.
    EXPECT_EQ(uiwsfc(context, 0, 0, 0), black);
    EXPECT_NE(red, black);
    EXPECT_NE(red, white);
    EXPECT_EQ(uiwsfc(context, 65535, 0, 0), red);
    ui_colour found{};
    found.mask = UICLA_RGB;
    ASSERT_EQ(uicofi(context, uiwsdp(context), red, &found), 0);
    EXPECT_EQ(found.red, 65535);
    EXPECT_EQ(found.green, 0);

    ui_font *font = uiwsgf(context);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(uiwsgf(context), font);
    EXPECT_EQ(uiwsgd(context), win_display_depth() == 1 ? 1 : 3);
}

}  // namespace

namespace {

// A scrolled view is drawn in its contents: what is drawn at a point of the contents lands at
// that point plus the view's origin, clips given in the contents too, and a drawing begun in
// the view covers all of its window, whatever the origin.
TEST_F(ViewDrawing, AScrolledViewDrawsItsContentsAtItsOrigin)
{
    ui_view_attrs attrs{};
    attrs.mask = 0x4 | 0x10 | 0x40 | 0x4000 | 0x8000;
    attrs.scrollable = 1;
    attrs.width = 30;
    attrs.height = 20;
    attrs.foreground = black;
    attrs.background = white;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    ASSERT_NE(view, nullptr);
    uivwmt(context, view);
    uivwmp(context, uiwnzTopView(root));
    drain();
    uiwnsh(context, root);   // only a shown view moves its origin at once
    drain();
    uivwshc(context, view, 3, 6, 0);
    drain();
    ui_view_attrs got{};
    got.mask = 0x80;
    uivwg(context, view, &got);
    ASSERT_EQ(got.scroll_x, 3);
    ASSERT_EQ(got.scroll_y, 6);

    ASSERT_EQ(uivwdb(context, view), 0);
    // the surface keeps the rectangle drawing began with, and each clip rectangle set (the
    // preparation's included, no clipping not) advances its offsets by the origin
    ui_surface *surface = uigrgsu(context);
    EXPECT_EQ(surface->paint[0], -3);
    EXPECT_EQ(surface->paint[1], -6);
    EXPECT_EQ(surface->offset_x, 3);
    EXPECT_EQ(surface->offset_y, 6);
    const int16_t none[4] = {0, 0, -1, -1};
    ASSERT_EQ(uigrsc(context, none), 0);
    EXPECT_EQ(surface->offset_x, 3);
    uigrsf(context, black);
    const ui_rect all{-100, -100, 300, 300};
    uiofrt(context, &all);
    uigrsf(context, red);
    const ui_rect mark{0, 0, 3, 2};
    uiofrt(context, &mark);
    const int16_t corner[4] = {-3, -6, 2, 2};
    ASSERT_EQ(uigrsc(context, corner), 0);
    EXPECT_EQ(surface->offset_x, 6);
    EXPECT_EQ(surface->offset_y, 12);
    uigrsf(context, white);
    uiofrt(context, &all);
    ASSERT_EQ(uivwde(context), 0);

    auto pixels = screen(view, "30x20+0+0");
    ASSERT_EQ(pixels.size(), 30u * 20u);
    for (const auto &[xy, rgb] : pixels) {
        auto [x, y] = xy;
        bool in_mark = x >= 3 && x <= 6 && y >= 6 && y <= 8;
        bool in_corner = x < 2 && y < 2;
        uint32_t expected = in_corner ? 0xFFFFFFu : in_mark ? 0xFF0000u : 0x000000u;
        ASSERT_EQ(rgb, expected) << x << "," << y;
    }
    uivwd(context, view);
    drain();
}

// With the application's off-screen flag, rectangles are drawn in a kept raster (or, when
// larger than it, a temporary one) and copied onto the window: the pixels are the same as
// drawn directly, patterns included.
TEST_F(ViewDrawing, OffScreenRectanglesLandOnTheSamePixels)
{
    ui_view *view = make(uiwnzTopView(root), 3, 2, 230, 40, white);
    ASSERT_NE(view, nullptr);
    uivwmt(context, view);
    uivwmp(context, uiwnzTopView(root));
    drain();
    ui_application *app = gui::application(context);
    auto scene = [&] {
        EXPECT_EQ(uivwdb(context, view), 0);
        uigrsf(context, white);
        const ui_rect all{0, 0, 229, 39};
        uiofrt(context, &all);
        uigrsf(context, red);
        const ui_rect fill{2, 3, 20, 10};
        uiofrt(context, &fill);
        uigrsw(context, 3);
        const ui_rect frame{30, 4, 15, 9};
        uiort(context, &frame);
        uigrsw(context, 0);
        const ui_rect several[2] = {{50, 2, 4, 4}, {60, 2, 6, 3}};
        uiors(context, several, 2);
        ui_string grey{const_cast<char *>("gray50"), 6, 0};
        uigrsp(context, &grey);
        const ui_rect patterned{71, 3, 13, 11};
        uiofrt(context, &patterned);
        uigrsb(context, black);
        const ui_rect wide{5, 20, 210, 12};
        uiofrs(context, &wide, 1);
        EXPECT_EQ(uivwde(context), 0);
        return screen(view, "240x45+0+0");
    };
    auto direct = scene();
    ASSERT_EQ(app->offscreen, nullptr);
    app->draw_flags |= 0x800;
    auto offscreen = scene();
    app->draw_flags &= ~0x800u;
    ASSERT_NE(app->offscreen, nullptr);
    ASSERT_EQ(direct.size(), 240u * 45u);
    EXPECT_EQ(direct[std::make_pair(5, 5)], 0xFF0000u);
    uint32_t a = direct[std::make_pair(100, 30)], b = direct[std::make_pair(101, 30)];
    EXPECT_TRUE((a == 0xFF0000u && b == 0u) || (a == 0u && b == 0xFF0000u)) << "the wide fill's grey";
    for (const auto &[xy, rgb] : direct)
        ASSERT_EQ(offscreen[xy], rgb) << xy.first << "," << xy.second;
    uivwd(context, view);
    drain();
}

// A view's window context asked for clipped draws only where the window shows: inside its
// parent and outside the sibling stacked above it; the ordinary one covers the whole window.
TEST_F(ViewDrawing, ClippedWindowContextsStayInsideTheParentAndOutOfSiblingsAbove)
{
    ui_view *top = uiwnzTopView(root);
    ui_view *parent = make(top, 0, 0, 40, 30, white);
    ui_view *lower = make(parent, 10, 10, 40, 10, white);
    ui_view *upper = make(parent, 20, 5, 5, 20, white);
    ASSERT_NE(upper, nullptr);
    uivwmt(context, parent);
    uivwmp(context, top);
    drain();
    for (int flag : {1, 0}) {
        SCOPED_TRACE(flag);
        auto *system = static_cast<win_window *>(ui0mgvh(context, lower));
        win_dc *dc = uigrzWindowDC(lower, flag);
        ASSERT_NE(dc, nullptr);
        win_region *clip = win_region_create(0, 0, 40, 10);
        win_dc_select_clip_region(dc, clip);
        win_region_delete(clip);
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_set_brush_solid(dc, flag ? 0x0000FF : 0x00FF00);
        win_dc_rectangle(dc, 0, 0, 40, 10);
        win_release_dc(system, dc);
        auto pixels = screen(parent, "60x30+0+0");
        uint32_t fill = flag ? 0xFF0000u : 0x00FF00u;
        EXPECT_EQ((pixels[{12, 12}]), fill) << "the lower view where it shows";
        EXPECT_EQ((pixels[{22, 12}]), flag ? 0xFFFFFFu : fill) << "under the upper sibling";
        EXPECT_EQ((pixels[{45, 12}]), flag ? 0xFFFFFFu : fill) << "past the parent's edge";
    }
    uivwd(context, parent);
    drain();
}

}  // namespace
