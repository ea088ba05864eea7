// A pixmap's pixels copied through the image layer into a surface sink's device-independent
// bitmap, which ImageMagick reads back once it is wrapped in a BMP file header.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "temporary_folder.h"
#include "toolkit_fixture.h"
#include "ui_image.h"
#include "win_dc.h"

namespace {

using DeviceImages = Toolkit;

TEST_F(DeviceImages, PixmapToDibReadByImageMagick)
{
    ui_pixmap_request request{0x1, 13, 7, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &request);
    ASSERT_NE(pixmap, nullptr);
    win_dc *dc = uipmzDeviceContext(pixmap);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            win_dc_set_pixel(dc, x, y, uint32_t(x * 19) | uint32_t(y * 36) << 8 | uint32_t((x + y) * 7) << 16);
    ui_image_source *source = uiimpsc(context, pixmap);
    ASSERT_NE(source, nullptr);
    ui_surface_sink_result result{};
    ui_image_sink *sink = uiimzSurfaceSink(context, 13, 7, &result);
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(uiimcp(context, sink, source, nullptr, nullptr, nullptr), 0);
    uiimkd(context, sink);
    uiimsd(context, source);
    ASSERT_EQ(result.form, 5);
    ASSERT_EQ(result.size, 40u + 40u * 7u);  // rows of 39 bytes padded to 40

    std::vector<uint8_t> file = {'B', 'M'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(v >> (8 * i)));
    };
    put32(uint32_t(14 + result.size));
    put32(0);
    put32(14 + 40);
    file.insert(file.end(), result.dib, result.dib + result.size);
    uiapcfr(context, result.dib);
    TemporaryFolder folder{"device-images"};
    std::string bmp = folder.file("pixels.bmp");
    {
        std::ofstream out(bmp, std::ios::binary);
        out.write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
        ASSERT_TRUE(out.good());
    }
    int status = -1;
    std::istringstream out(run_command("convert '" + bmp + "' -depth 8 txt:- 2>&1", &status));
    std::string line;
    int checked = 0;
    while (std::getline(out, line)) {
        int x, y;
        char hex[16];
        if (std::sscanf(line.c_str(), "%d,%d: %*s #%6s", &x, &y, hex) != 3)
            continue;
        uint32_t rgb = uint32_t(std::strtoul(hex, nullptr, 16));
        EXPECT_EQ(rgb, uint32_t(x * 19) << 16 | uint32_t(y * 36) << 8 | uint32_t((x + y) * 7)) << x << "," << y;
        ++checked;
    }
    EXPECT_EQ(status, 0) << "ImageMagick's convert must be installed (scripts/setup)";
    EXPECT_EQ(checked, 13 * 7);
    uipmd(context, pixmap);
}

TEST_F(DeviceImages, ImageSourcesAreDrawnScaledOnTheCurrentSurface)
{
    ui_pixmap_request request{0x1, 4, 4, nullptr, nullptr};
    ui_surface *from = uipmc(context, &request);
    request.width = request.height = 20;
    ui_surface *to = uipmc(context, &request);
    ASSERT_TRUE(from && to);
    win_dc *small = uipmzDeviceContext(from);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            win_dc_set_pixel(small, x, y, (x + y) % 2 ? 0x0000FFu : 0xFF0000u);
    ui_image_source *source = uiimpsc(context, from);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(uisfdb(context, to), 0);
    ui_image_rect destination{2, 3, 8, 8};
    EXPECT_EQ(uioim(context, source, nullptr, nullptr, &destination), 0);
    win_dc *big = uipmzDeviceContext(to);
    EXPECT_EQ(win_dc_get_pixel(big, 2, 3), 0xFF0000u);   // source (0, 0), doubled
    EXPECT_EQ(win_dc_get_pixel(big, 3, 4), 0xFF0000u);
    EXPECT_EQ(win_dc_get_pixel(big, 4, 3), 0x0000FFu);   // source (1, 0)
    EXPECT_EQ(win_dc_get_pixel(big, 9, 10), 0xFF0000u);  // source (3, 3)
    EXPECT_EQ(win_dc_get_pixel(big, 10, 10), 0xFFFFFFu); // outside the destination
    EXPECT_EQ(win_dc_get_pixel(big, 1, 3), 0xFFFFFFu);
    ASSERT_EQ(uisfde(context), 0);
    uiimsd(context, source);
    uipmd(context, from);
    uipmd(context, to);
}

}  // namespace
