// The image viewer on a private X server: the picture at 200 percent on the screen
// (ImageMagick's import) against ImageMagick's pixel replication of the same file.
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
    ui_point origin{0, 0}, screen{};
    std::string differ;
    // The window is mapped before its picture is drawn into it.
    for (int i = 0; i < 50 && differ != "0"; ++i) {
        pump([] { return false; }, 100);
        uivwtd(cx, view, &origin, &screen);
        const std::string shot = path("shot.png");
        run_command("import -window root -crop 140x92+" + std::to_string(screen.x) + "+" + std::to_string(screen.y) +
                    " +repage png:" + shot);
        differ = run_command("compare -metric AE " + shot + " " + want + " null: 2>&1");
        if (const char *keep = std::getenv("ABRENTH_SHOT")) run_command("cp " + shot + " " + want + " " + keep);
    }
    EXPECT_EQ(differ, "0");
}

} // namespace
