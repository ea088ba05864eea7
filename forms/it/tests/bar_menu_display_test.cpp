// The bar menu on a private X server: the screen shows what its headless raster holds, and
// it takes the keys xdotool types into it. A program of
// its own, so that its modal run is the only one xdotool drives in the process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "forms/test_host.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"
#include "modal_raster.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win.h"
#include "xvfb_server.h"

namespace {

struct BarMenuOnADisplay : ::testing::Test {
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
    void TearDown() override { icvbaf_shutdown_ui(c); }
};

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

TEST_F(BarMenuOnADisplay, TheBarMenuTakesTheKeysAPersonTypes)
{
    menu_owner o;
    TemporaryFolder folder("frtui-bar-menu");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    modal_raster::watch("Actions", raster);
    std::thread person([shot] {
        const std::string id =
            run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Actions$' | head -1 | tr -d '\\n'");
        if (id.empty()) return;
        if (modal_raster::wait(20)) run_command("import -window " + id + " png:" + shot);
        // Each key goes once the runtime has dealt with what came before it.
        const std::string idle = std::string(QUENDAL_WAIT_IDLE) + " " + id + "; ";
        run_command(idle + "timeout 10 xdotool windowfocus --sync " + id + " key --window " + id + " Right Return");
    });
    const int32_t result = itlm_run_bar_menu(c, "Actions", 7, items, choice, key, &o, 40, 40, 400);
    person.join();
    EXPECT_EQ(result, 102);  // Right from Save to Print, Return confirms it
    ASSERT_TRUE(modal_raster::ready) << "the bar menu's raster never settled";
    const std::string size = run_command("identify -format '%wx%h' " + raster);
    EXPECT_EQ(size, "400x44");
    EXPECT_EQ(run_command("identify -format '%wx%h' " + shot), size);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    // Save, Print and Quit side by side with their mnemonics underlined, Save the current item.
    EXPECT_EQ(run_command("compare -metric AE " + shot + " " + std::string(REFERENCES) + "/bar_menu.png null: 2>&1"), "0");
}

}  // namespace
