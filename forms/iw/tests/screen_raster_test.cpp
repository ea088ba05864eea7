// A form's windows and canvases on a private X server: the root window with its content canvas
// and two overlapping bevelled stacked canvases shows on the server exactly what its headless
// raster holds, and that is the reviewed picture, before and after the lower stacked canvas is
// raised (the raised canvas is drawn again over the other).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "iffix.h"
#include "iw.h"
#include "kolvane.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"

namespace {

TEST(ScreenRaster, TheServerShowsTheRasterBeforeAndAfterARaise)
{
    ASSERT_EQ(test_display().error, "");
    forms_contexts f;
    forms_scratch scratch;
    ASSERT_TRUE(f.ready());
    pifgc c = f.engine;
    ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Screen", nullptr, nullptr, 1), 0);
    ifxc run{};
    c->current_run = &run;
    form_spec spec;
    spec.windows = {{"ROOT_WINDOW", "Stacked Canvases", 0x800 | 0x2000, 0, 0, 400, 300},
                    {"DETAIL", "Detail", 0x2000, 440, 40, 200, 120}};
    spec.canvases = {{"MAIN", 0x2, 400, 300, 1},
                     {"COVER", 0x4 | 0x10, 0, 0, 1, 20, 20, 200, 100},
                     {"ABOVE", 0x4 | 0x10, 0, 0, 1, 120, 60, 200, 120},
                     {"LINES", 0x2, 200, 120, 2}};
    const std::string path = module_writer().form(spec).write(scratch.path("stacked.fmx"));
    iffm *form = nullptr;
    sif_image *image = nullptr;
    ASSERT_EQ(iffix_load_form(c, &form, &image, path.c_str(), &run), 0);
    c->ifgc_cfm = form;
    iwwnx_show_pending_windows(c);
    const auto pump = [&] {
        win_msg m{};
        for (int i = 0; i < 20; ++i) {
            for (int k = 0; k < 1000 && win_peek(&m, 0, 0, 1); ++k) win_dispatch(&m);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    const std::string id =
        forms_shell("timeout 20 xdotool search --sync --onlyvisible --name '^Stacked Canvases$' | head -1");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    win_window *system = uiwnzSystemWindow(form->screen->windows[0].window);
    ASSERT_NE(system, nullptr);
    const auto compare = [&](const std::string &name) {
        pump();
        const std::string raster = scratch.path(name + "-raster.png"), shot = scratch.path(name + "-shot.png");
        EXPECT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
        forms_shell("import -window " + id + " png:" + shot);
        const std::string size = forms_shell("identify -format '%wx%h' " + raster);
        EXPECT_EQ(forms_shell("convert " + shot + " -crop " + size + "+0+0 +repage png:- | compare -metric AE " +
                              raster + " - null: 2>&1"),
                  "0")
            << name;
        EXPECT_EQ(forms_shell("compare -metric AE " + raster + " " REFERENCES "/" + name + ".png null: 2>&1"), "0")
            << raster;
    };
    compare("stacked_canvases");
    iwvch &cover = form->screen->canvases[1];
    ASSERT_EQ(iwwn_raise_view(c, &cover, nullptr, 1), 0);
    EXPECT_EQ(form->screen->windows[0].stack_head, &cover);
    compare("stacked_canvases_raised");
    iffix_close_form(c, form);
    c->current_run = nullptr;
    icvbaf_shutdown_ui(f.common);
}

}  // namespace
