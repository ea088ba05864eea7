// vg1mai's File > Import Image with a file the image library cannot read: a TIFF of 16 bits a
// sample, as ImageMagick writes a gradient by default. The person is told in an alert and the
// page stays as it was; the same gradient at 8 bits a sample comes in as an image.
#include <gtest/gtest.h>

#include <string>

#include "vg1mai_session.h"
#include "xvfb_server.h"

namespace {

using namespace vg1mai_session;

// The gradient's last rows, black at 8 bits a sample, lie above the page's one-inch grid line
// and left of its one-inch column.
const std::string kGradientFoot = page_box(40, 5, 30, 100);

TEST(ImageImportRefusal, AnUnreadableTiffIsToldInAnAlertAndImportsNothing) {
    ASSERT_EQ(test_display().error, "");
    Resources resources;
    ProgramRun run(resources, "x11");
    const std::string main = settled_main();
    ASSERT_FALSE(main.empty()) << slurp(run.out);

    const std::string deep = resources.folder.file("g16.tif"), shallow = resources.folder.file("g8.tif");
    int status = 0;
    run_command("convert -size 64x64 gradient: " + deep + " && convert -size 64x64 gradient: -depth 8 " + shallow,
                &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(run_command("identify -format '%z' " + deep), "16");

    ASSERT_FALSE(import_image(deep).empty());
    std::string shown;
    ASSERT_TRUE(once_idle([&] { return !(shown = other_windows(main)).empty(); })) << "no alert: " << slurp(run.out);
    const std::string alert = shown.substr(0, shown.find(' '));
    const std::string picture = resources.folder.file("alert.png");
    run_command("import -window " + alert + " -resize 300% -colorspace gray " + picture + " 2>/dev/null");
    const std::string said = without_newlines(run_command("OMP_THREAD_LIMIT=1 tesseract " + picture + " - 2>/dev/null"));
    EXPECT_NE(said.find("image file cannot be read"), std::string::npos) << "the alert says: " << said;
    act("key Return");
    EXPECT_TRUE(once_idle([&] { return other_windows(main).empty(); })) << "the alert stays: " << other_windows(main);
    EXPECT_GT(darkest(kGradientFoot), 200) << "the page took something in";

    ASSERT_FALSE(import_image(shallow).empty());
    EXPECT_TRUE(once_idle([&] { return darkest(kGradientFoot) < 60; })) << "the 8-bit gradient does not show";
    EXPECT_EQ(other_windows(main), "") << "and says nothing";
}

} // namespace
