// An alert of the runtime on a private X server, answered as a person answers it: the screen
// shows what its headless raster holds, and Return presses its default button. A program of
// its own, so that its modal run is the only one xdotool drives in the process.
#include <gtest/gtest.h>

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

TEST(AlertOnADisplay, ReturnPressesTheDefaultButton)
{
    ASSERT_EQ(test_display().error, "");
    forms_contexts f;
    ASSERT_TRUE(f.ready());
    hicgc c = f.common;
    ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Orders", nullptr, nullptr, 1), 0);
    ASSERT_TRUE(win_on_display());
    char title[128] = "";
    icgc_message_text(c, 223, title, sizeof title, nullptr);
    TemporaryFolder folder("frtui-alert");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    modal_raster::watch(title, raster);
    std::thread person([title = std::string(title), shot] {
        const std::string id = run_command("timeout 20 xdotool search --sync --onlyvisible --name '^" + title +
                                           "$' | head -1 | tr -d '\\n'");
        if (id.empty()) return;
        if (modal_raster::wait(20)) run_command("import -window " + id + " png:" + shot);
        // Each key goes once the runtime has dealt with what came before it.
        const std::string idle = std::string(QUENDAL_WAIT_IDLE) + " " + id + "; ";
        run_command(idle + "timeout 10 xdotool windowfocus --sync " + id + " key --window " + id + " Return");
    });
    int32_t answer = 0;
    // Continue, Cancel and OK, the second the default.
    ASSERT_EQ(ittb_run_alert_record(c, c->message_file, 2, 306, 104, 101, 100, 2, &answer, 0), 0);
    person.join();
    EXPECT_EQ(answer, 2);
    ASSERT_TRUE(modal_raster::ready) << "the alert's raster never settled";
    const std::string size = run_command("identify -format '%wx%h' " + raster);
    EXPECT_EQ(size, "400x140");
    EXPECT_EQ(run_command("identify -format '%wx%h' " + shot), size);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    EXPECT_EQ(run_command("compare -metric AE " + shot + " " + std::string(REFERENCES) + "/alert.png null: 2>&1"), "0");
    icvbaf_shutdown_ui(c);
}

}  // namespace
