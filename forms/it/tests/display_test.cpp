// The runtime user interface on a private X server, as a person sees and uses it: the status
// line of the main window shows on the screen what the headless raster holds, and its strip
// is the reviewed picture; the bar menu takes the keys xdotool types into it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "forms/test_host.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"

namespace {

const itcn_field kFields[] = {{0, 19, 0}, {20, 3, 0}, {24, 11, 0}};

struct OnADisplay : ::testing::Test {
    forms_contexts f;
    hicgc c = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Orders", nullptr, nullptr, 1), 0);
        ASSERT_TRUE(win_on_display());
    }
    void TearDown() override
    {
        while (c->console_record) itcn_pop_console(c);
        icvbaf_shutdown_ui(c);
    }
    void pump()
    {
        for (int i = 0; i < 20; ++i) {
            ittl_flush_events(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

TEST_F(OnADisplay, TheStatusLineShowsWhatTheHeadlessRasterHolds)
{
    ui_window *root = static_cast<ui_window *>(c->main_window);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(uiwnsh(c->application, root), 0);
    ASSERT_EQ(iwvc_push_console_level(c, nullptr, 3, kFields), 0);
    const char message[] = "Transaction complete: 2 records applied and saved.";
    itcn_set_message_text(c, message, sizeof message - 1, 0);
    itcn_set_record_field(c, 0, "Record: 1/2", 11);
    itcn_set_record_field(c, 2, "Enter Query", 11);
    ASSERT_EQ(itcn_repaint_console(c), 0);
    const std::string id =
        run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Orders$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    pump();
    ASSERT_EQ(itcn_repaint_console(c), 0);
    pump();

    TemporaryFolder folder("frtui-display");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png"),
                      strip = folder.file("strip.png");
    auto *system = static_cast<win_window *>(ui0mgwh(c->application, root));
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    // The window's whole raster, its menu bar's strip included, is what the screen shows.
    const std::string expected = run_command("identify -format '%wx%h' " + raster);
    EXPECT_EQ(run_command("identify -format '%wx%h' " + shot), expected);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    const int16_t height = itcn_console_height(c);
    ASSERT_GT(height, 0);
    const int shot_height = std::stoi(run_command("identify -format '%h' " + shot));
    run_command("convert " + shot + " -crop 400x" + std::to_string(height) + "+0+" +
                std::to_string(shot_height - height) + " +repage " + strip);
    EXPECT_EQ(run_command("compare -metric AE " + strip + " " REFERENCES "/status_line.png null: 2>&1"), "0");
}

struct menu_owner {
    const char *labels[3] = {"Save", "Print", "Quit"};
};

int32_t items(void *data, itlm_bar_item *out, int32_t level)
{
    auto *o = static_cast<menu_owner *>(data);
    if (level != 0) return 0;
    if (!out) return 3;
    for (int i = 0; i < 3; ++i) {
        out[i].enabled = 1;
        out[i].text = o->labels[i];
        out[i].length = int32_t(std::strlen(o->labels[i]));
        out[i].hint = "";
    }
    return 1;
}

int32_t choice(void *, int32_t item) { return item + 100; }

int32_t key(void *, const ui_event *event)
{
    switch (event->word[3]) {
    case 0x0D: return 1000;
    case 0x1B: return 1001;
    case 0x25: return 1403;
    case 0x27: return 1404;
    default: return event->word[4] ? 1402 : 1400;
    }
}

TEST_F(OnADisplay, TheBarMenuTakesTheKeysAPersonTypes)
{
    menu_owner o;
    std::thread person([] {
        const std::string id =
            run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Actions$' | head -1 | tr -d '\\n'");
        if (id.empty()) return;
        run_command("sleep 0.3; xdotool key --window " + id + " Right Return");
    });
    const int32_t result = itlm_run_bar_menu(c, "Actions", 7, items, choice, key, &o, 40, 40, 400);
    person.join();
    EXPECT_EQ(result, 102);  // Right from Save to Print, Return confirms it
}

}  // namespace
