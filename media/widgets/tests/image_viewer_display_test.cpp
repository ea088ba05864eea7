// The image viewer on a private X server: the picture at 200 percent on the screen
// (ImageMagick's import) against ImageMagick's scaling of the same file, and a picture smaller
// than the view centred in it.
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

} // namespace
