// The gauge pane painted into a real window raster: the dark pixels it adds are its filled
// share of the view, across for a lying gauge and up from the bottom for a standing one.
#include "deue.h"
#include "win.h"
#include "win_dc.h"
#include "../../ui/tests/ui_host.h"

#include <gtest/gtest.h>

namespace {

class GaugePane : public testing::Test {
protected:
    UiHost host;
    ut_context *t = host.toolkit;
    ui_window *window = nullptr;
    ui_view *view = nullptr;

    void SetUp() override
    {
        window = host.window(200, 100);
        ui_view_attrs va{};
        va.mask = 0x4 | 0x10;
        va.x = 10;
        va.y = 10;
        va.width = 100;
        va.height = 40;
        ui_drawn_attrs d{};
        view = uidnc(t, uiwngc(t, window), &va, &d);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(deupginit(host.ui, view, nullptr), 0u);
        uivwmp(t, view);
        ASSERT_EQ(uiwnsh(t, window), 0);
    }
    void TearDown() override
    {
        uiwnd(t, window);
        int quit = 0;
        uiwsrnb(t, &quit);
    }
    // Pixels of the window's raster that are black, after the gauge repainted.
    int32_t dark(int32_t orientation, int32_t percentage)
    {
        deupg_request r{};
        r.mask = 0x1 | 0x2;
        r.orientation = orientation;
        r.percentage = percentage;
        EXPECT_EQ(deupgset(t, view, &r), 0u);
        int quit = 0;
        for (int i = 0; i < 3; ++i)
            uiwsrnb(t, &quit);
        const win_dc *dc = win_window_raster(static_cast<win_window *>(ui0mgwh(t, window)));
        int32_t n = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                n += (win_dc_get_pixel(dc, x, y) & 0xFFFFFF) == 0;
        return n;
    }
};

TEST_F(GaugePane, FillsItsShareAcrossOrUpward)
{
    const int32_t none = dark(0, 0);
    EXPECT_EQ(dark(0, 50) - none, 50 * 40);
    EXPECT_EQ(dark(0, 100) - none, 100 * 40);
    EXPECT_EQ(dark(1, 25) - none, 100 * 10);
    EXPECT_EQ(dark(1, 1) - none, 0) << "less than a row paints nothing";
    deupg_request g{};
    g.mask = 0x1 | 0x2;
    ASSERT_EQ(deupgget(t, view, &g), 0u);
    EXPECT_EQ(g.orientation, 1);
    EXPECT_EQ(g.percentage, 1);
}

}  // namespace
