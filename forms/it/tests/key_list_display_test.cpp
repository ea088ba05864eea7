// The key list on a private X server, run modally as the key function runs it: the keys of
// its group that a person presses close it. A program of its own, so that its modal run is
// the only one xdotool drives in the process.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "forms/test_host.h"
#include "icrg.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"
#include "rem.h"
#include "run_command.h"
#include "utt.h"
#include "win.h"
#include "xvfb_server.h"
#include "terminal_keys.h"

namespace {

void seen(void *data, icrg_group *group) { *static_cast<icrg_group **>(data) = group; }

TEST(KeyListOnADisplay, TheGroupsCancelKeyClosesIt)
{
    ASSERT_EQ(test_display().error, "");
    forms_contexts f;
    forms_scratch scratch;
    ASSERT_TRUE(f.ready());
    hicgc c = f.common;
    ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Orders", nullptr, nullptr, 1), 0);
    ASSERT_TRUE(win_on_display());
    ut_context *tk = c->application;
    const std::string path = scratch.path("terminal.res");
    rem_file_request request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
    auto *file = remfcr(tk, &request);
    ASSERT_NE(file, nullptr);
    c->resource_file = file;
    store_key_group(tk, file, "help", {{"F10", 1000, "Accept"}, {"ESCAPE", 1001, "Cancel"}});
    ASSERT_EQ(ittb_load_keymap(c, 0), 0);

    std::thread person([] {
        const std::string id =
            run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Keys$' | head -1 | tr -d '\\n'");
        if (id.empty()) return;
        // Each key goes once the runtime has dealt with what came before it.
        const std::string idle = std::string(QUENDAL_WAIT_IDLE) + " " + id + "; ";
        run_command(idle + "timeout 10 xdotool windowfocus --sync " + id + " key --window " + id + " Escape");
    });
    icrg_group *shown = nullptr;
    EXPECT_EQ(ittb_key_list_window(c, 0, 1, seen, &shown, 0), 0);  // returns once Escape closed it
    person.join();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(icrgl_count(c, shown), 2);
    EXPECT_EQ(c->modal_window, nullptr);
    icvbaf_shutdown_ui(c);
}

}  // namespace
