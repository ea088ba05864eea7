// vg1mai's File > Import Image with a store file of the system's own format that holds an image
// module: the image library reads no such file, so the import reads the module's image through
// the store, and the image shows on the page with nothing said.
#include <gtest/gtest.h>

#include <string>

#include "vg1mai_session.h"
#include "xvfb_server.h"

namespace {

using namespace vg1mai_session;

// The gradient's last rows, black, lie above the page's one-inch grid line and left of its
// one-inch column.
const std::string kGradientFoot = page_box(40, 5, 30, 100);

TEST(ImageImportStore, AnImageModuleOfAStoreFileComesInAsItsImage) {
    ASSERT_EQ(test_display().error, "");
    Resources resources;
    ProgramRun run(resources, "x11");
    const std::string main = settled_main();
    ASSERT_FALSE(main.empty()) << slurp(run.out);

    const std::string gradient = resources.folder.file("g8.tif"), store = resources.folder.file("logo.qif");
    int status = 0;
    const std::string made = run_command("convert -size 64x64 gradient: -depth 8 " + gradient + " && " +
                                             std::string(IMAGE_MODULE_FILE) + " " + gradient + " " + store + " logo 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << made;
    EXPECT_GT(darkest(kGradientFoot), 200) << "the page shows something before the import";

    ASSERT_FALSE(import_image(store).empty());
    EXPECT_TRUE(once_idle([&] { return darkest(kGradientFoot) < 60; }))
        << "the module's image does not show: " << other_windows(main);
    EXPECT_EQ(other_windows(main), "") << "and says nothing";
}

} // namespace
