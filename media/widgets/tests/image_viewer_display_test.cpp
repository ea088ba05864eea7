// The image viewer on a private X server: the picture at 200 percent on the screen
// (ImageMagick's import) against ImageMagick's scaling of the same file, a picture smaller
// than the view centred in it, the viewer's own scroll bars clicked, and its zoom tool.
#include "image_viewer_support.h"

#include "run_command.h"
#include "xvfb_server.h"

using mwtest::ImageViewer;

namespace {

class ImageViewerOnADisplay : public ImageViewer {
protected:
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        single_document = true;
        ImageViewer::SetUp();
    }
    // Pixels differing between the screen's rectangle at (x, y) of the view and the picture.
    std::string differ(ui_view *view, int x, int y, const std::string &want)
    {
        const std::string size = run_command("identify -format '%wx%h' '" + want + "'");
        ui_point origin{int16_t(x), int16_t(y)}, screen{};
        std::string differ;
        // The window is mapped before its picture is drawn into it.
        for (int i = 0; i < 50 && differ != "0"; ++i) {
            pump([] { return false; }, 100);
            uivwtd(cx, view, &origin, &screen);
            const std::string shot = path("shot.png");
            run_command("import -window root -crop " + size + "+" + std::to_string(screen.x) + "+" +
                        std::to_string(screen.y) + " +repage png:" + shot);
            differ = run_command("compare -metric AE " + shot + " " + want + " null: 2>&1");
            if (const char *keep = std::getenv("ABRENTH_SHOT")) run_command("cp " + shot + " " + want + " " + keep);
        }
        return differ;
    }
};

TEST_F(ImageViewerOnADisplay, TwoHundredPercentShowsEachPixelTwiceEachWay)
{
    ui_view *view = viewer(140, 92);
    ASSERT_NE(view, nullptr);
    uiwnsh(cx, window);
    key(view, '+');
    EXPECT_EQ(zoom(view), 200);
    const std::string want = path("want.png");
    int status = 0;
    imtest::sh("convert '" + bmp + "' -scale 200% png:'" + want + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(differ(view, 0, 0, want), "0");
}

TEST_F(ImageViewerOnADisplay, APictureSmallerThanTheViewIsCentred)
{
    // The 70 x 46 rose in a 140 x 92 view stands at (35, 23); at 50 percent, 35 x 23 at (52, 34).
    ui_view *view = viewer(140, 92);
    ASSERT_NE(view, nullptr);
    uiwnsh(cx, window);
    const std::string want = path("want.png");
    int status = 0;
    imtest::sh("convert '" + bmp + "' png:'" + want + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(differ(view, 35, 23, want), "0");
    key(view, '-');
    EXPECT_EQ(zoom(view), 50);
    const std::string half = path("half.png");
    imtest::sh("convert '" + bmp + "' -scale 50% png:'" + half + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(differ(view, 52, 34, half), "0");
}

// The viewer's own bars: at 400 percent the rose is larger than the view both ways; a click
// on the horizontal bar's right arrow and one below the vertical bar's thumb scroll it, and the
// screen shows ImageMagick's 400 percent rose cut at the bars' positions.
TEST_F(ImageViewerOnADisplay, ItsScrollBarsScrollAZoomedPicture)
{
    ui_view *view = viewer(140, 92, MMIV_QUALITY, 3);
    ASSERT_NE(view, nullptr);
    uiwnsh(cx, window);
    key(view, '+');
    key(view, '+');
    ASSERT_EQ(zoom(view), 400);
    ui_view *bars[2] = {uivwgz(cx, view), nullptr};
    ASSERT_NE(bars[0], nullptr);
    bars[1] = uivwga(cx, bars[0]);
    ASSERT_NE(bars[1], nullptr);
    ui_view *across = bars[0], *down = bars[1];
    ui_view_attrs a{};
    a.mask = 0x4 | 0x10;
    ASSERT_EQ(uivwg(cx, across, &a), 0);
    const int area_w = a.width, area_h = a.y;
    ASSERT_EQ(uivwg(cx, down, &a), 0);
    EXPECT_EQ(a.x, area_w) << "the vertical bar at the right";
    EXPECT_EQ(a.height, area_h);
    auto at = [&](ui_view *bar) {
        ui_scrollbar_attrs b{};
        b.mask = UISBA_THUMBVALUE;
        uisbg(cx, bar, &b);
        return int(b.thumbvalue);
    };
    const int x0 = at(across), y0 = at(down);
    pump([] { return false; }, 300);
    auto click = [&](ui_view *bar, int x, int y) {
        ui_point p{int16_t(x), int16_t(y)}, screen{};
        uivwtd(cx, bar, &p, &screen);
        run_command("xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                    " sleep 0.1 click 1");
        pump([] { return false; }, 200);
    };
    ASSERT_EQ(uivwg(cx, across, &a), 0);
    click(across, a.width - 3, a.height / 2);
    EXPECT_EQ(at(across), x0 + 8) << "an arrow moves a line of 8 pixels";
    ASSERT_EQ(uivwg(cx, down, &a), 0);
    click(down, a.width / 2, a.height - a.width - 2);
    EXPECT_EQ(at(down), std::min(y0 + area_h, 184 - area_h)) << "below the thumb moves a page";
    const std::string want = path("want.png");
    int status = 0;
    imtest::sh("convert '" + bmp + "' -scale 400% -crop " + std::to_string(area_w) + "x" + std::to_string(area_h) +
                   "+" + std::to_string(at(across)) + "+" + std::to_string(at(down)) + " +repage png:'" + want + "'",
               &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(differ(view, 0, 0, want), "0");
}

// The palette as a person uses it: a click on the lens, then one on the picture, shows the rose
// at 200 percent (ImageMagick's scaling) in the area right of the palette.
TEST_F(ImageViewerOnADisplay, TheZoomToolClickedOnThePaletteAndThePictureDoublesIt)
{
    ui_view *view = viewer(174, 130, MMIV_PALETTE, 0, 1);
    ASSERT_NE(view, nullptr);
    uiwnsh(cx, window);
    const std::string rose = path("rose.png");
    int status = 0;
    imtest::sh("convert '" + bmp + "' png:'" + rose + "'", &status);
    ASSERT_EQ(status, 0);
    // The rose centred in the 140 x 130 area right of the palette: at (34 + 35, 42).
    ASSERT_EQ(differ(view, 69, 42, rose), "0");
    auto click = [&](ui_view *v, int x, int y) {
        ui_point p{int16_t(x), int16_t(y)}, screen{};
        uivwtd(cx, v, &p, &screen);
        run_command("xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                    " sleep 0.1 click 1");
        pump([] { return false; }, 200);
    };
    click(uivwgz(cx, view), 16, 48);
    click(view, 104, 65);
    EXPECT_EQ(zoom(view), 200);
    const std::string want = path("want.png");
    imtest::sh("convert '" + bmp + "' -scale 200% png:'" + want + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(differ(view, 34, 19, want), "0") << "the 140 x 92 picture fills the area's width, centred down";
    click(view, 104, 65);
    EXPECT_EQ(zoom(view), 200) << "the tool was lent for one click";
    // The click gave the viewer the keyboard: '-' typed zooms back out.
    run_command("xdotool key minus");
    pump([&] { return zoom(view) == 100; }, 2000);
    EXPECT_EQ(zoom(view), 100);
}

// A rectangle dragged with the mouse shows as a frame in the inverse of the picture under it,
// and is the viewer's selection.
TEST_F(ImageViewerOnADisplay, ADraggedSelectionShowsAsAnInvertedFrame)
{
    ui_view *view = viewer(70, 46);
    ASSERT_NE(view, nullptr);
    uiwnsh(cx, window);
    const std::string rose = path("rose.png");
    int status = 0;
    imtest::sh("convert '" + bmp + "' png:'" + rose + "'", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(differ(view, 0, 0, rose), "0");
    ui_point from{10, 10}, to{40, 30}, a{}, b{};
    uivwtd(cx, view, &from, &a);
    uivwtd(cx, view, &to, &b);
    run_command("xdotool mousemove " + std::to_string(a.x) + " " + std::to_string(a.y) + " sleep 0.1 mousedown 1 sleep 0.1 mousemove " +
                std::to_string(a.x + 15) + " " + std::to_string(a.y + 10) + " sleep 0.1 mousemove " + std::to_string(b.x) + " " +
                std::to_string(b.y) + " sleep 0.1 mouseup 1");
    pump([] { return false; }, 300);
    mmiv_attributes sel{};
    sel.mask = MMIV_SELECTION;
    ASSERT_EQ(mmivg(cx, view, &sel), 0);
    EXPECT_EQ(sel.selection.x, 10);
    EXPECT_EQ(sel.selection.y, 10);
    EXPECT_EQ(sel.selection.width, 30);
    EXPECT_EQ(sel.selection.height, 20);
    // ImageMagick's rose with the frame's pixels (10..39, 10..29) negated.
    const std::string framed = path("framed.png");
    imtest::sh("convert '" + bmp + "' -region 30x1+10+10 -negate -region 30x1+10+29 -negate -region 1x18+10+11 -negate "
               "-region 1x18+39+11 -negate +region png:'" + framed + "'",
               &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(differ(view, 0, 0, framed), "0");
}

} // namespace

// A rose that keeps half the screen's resolution, shown at its own resolution, takes two
// screen pixels a picture pixel each way: ImageMagick's 200 percent scaling, pixel for pixel.
TEST_F(ImageViewerOnADisplay, APictureAtHalfTheScreensResolutionShowsEachPixelTwice)
{
    ui_surface_info screen{};
    screen.mask = UISFI_RESOLUTION;
    ASSERT_EQ(uisfg(cx, nullptr, &screen), 0);
    ASSERT_EQ(screen.x_resolution, screen.y_resolution);
    const std::string half = path("half-resolution.bmp");
    int status = 0;
    imtest::sh("convert rose: -units PixelsPerInch -density " + std::to_string(screen.x_resolution / 2) + " BMP3:'" +
                   half + "'",
               &status);
    ASSERT_EQ(status, 0);
    bmp = half;
    ui_view *view = viewer(140, 92, MMIV_OWN_RESOLUTION);
    ASSERT_NE(view, nullptr);
    uiwnsh(cx, window);
    EXPECT_EQ(zoom(view), 100);
    const std::string want = path("want.png");
    imtest::sh("convert '" + half + "' -scale 200% png:'" + want + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(differ(view, 0, 0, want), "0");
}
