// The runtime user interface on a private X server, as a person sees and uses it: the status
// line of the main window shows on the screen what the headless raster holds, and its strip
// is the reviewed picture; the list of values takes the keys xdotool types into it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "forms/test_host.h"
#include "icrg.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"
#include "rem.h"
#include "run_command.h"
#include "settled_raster.h"
#include "temporary_folder.h"
#include "utt.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"
#include "terminal_keys.h"

namespace {

// The runtime is driven on a real X display, and what the server shows is compared with what the
// window's own raster holds. Each test starts the interface, builds one window, finds it from
// outside by its title with xdotool, and then writes two pictures: the raster through
// win_dc_write_png and a screenshot through import. They must agree pixel for pixel with each
// other and, whole or cropped, with a stored reference picture. Painting reaches the screen
// through queued events, so events have to be pumped or settled before a screenshot is taken. The
// list test also types into its window from a second thread while the main thread runs the list's
// loop.
const itcn_field kFields[] = {{0, 19, 0}, {20, 3, 0}, {24, 11, 0}};

struct OnADisplay : ::testing::Test {
    forms_contexts f;
    hicgc c = nullptr;
    void SetUp() override
    {
        // A server that failed to start is reported here with its own message, before the
        // interface is started on it.
        ASSERT_EQ(test_display().error, "");
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Orders", nullptr, nullptr, 1), 0);
        // Without this check the interface could have come up headless, and the searches for a
        // window below would run into their timeouts.
        ASSERT_TRUE(win_on_display());
    }
    void TearDown() override
    {
        while (c->console_record) itcn_pop_console(c);
        icvbaf_shutdown_ui(c);
    }
    void settle(win_window *system) { settle_raster(c->application, system); }
    // Twenty rounds with a pause of 10 ms give the server at least 200 ms to answer, and events
    // that arrive during a pause are handled in the next round.
    void pump()
    {
        for (int i = 0; i < 20; ++i) {
            ittl_flush_events(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Writes the window's raster and its screenshot. On a loaded machine a window's last paints
    // can come after the first settle: the window is read again, for a few seconds at most,
    // until the screen shows the reference; the callers' comparisons stay exact.
    void settled_shot(win_window *system, const std::string &id, const std::string &reference,
                      const std::string &raster, const std::string &shot)
    {
        // After the thirtieth try the helper returns without failing. The exact comparisons in the
        // caller then report the mismatch.
        for (int attempt = 0; attempt < 30; ++attempt) {
            settle(system);
            // The raster is written again on each try, so the pair of files left behind comes from
            // the same round.
            ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
            int status = 0;
            run_command("import -window " + id + " png:" + shot, &status);
            // A fatal assertion in a helper leaves just the helper. That is why callers wrap the
            // call in ASSERT_NO_FATAL_FAILURE.
            ASSERT_EQ(status, 0);
            // ImageMagick's compare prints its count of differing pixels on the error stream,
            // hence the redirection. The text "0" means that no pixel differs.
            if (run_command("compare -metric AE " + shot + " " + reference + " null: 2>&1") == "0")
                return;
            pump();
        }
    }
};

TEST_F(OnADisplay, TheStatusLineShowsWhatTheHeadlessRasterHolds)
{
    ui_window *root = static_cast<ui_window *>(c->main_window);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(uiwnsh(c->application, root), 0);
    // The level is pushed once the root window is shown, and the repaint below draws into that
    // window.
    ASSERT_EQ(iwvc_push_console_level(c, nullptr, 3, kFields), 0);
    const char message[] = "Transaction complete: 2 records applied and saved.";
    // The array's size counts the terminating zero, so one is taken off to keep it out of the
    // message.
    itcn_set_message_text(c, message, sizeof message - 1, 0);
    itcn_set_record_field(c, 0, "Record: 1/2", 11);
    // "Enter Query" has 11 characters and fills its field exactly, while "Record: 1/2" leaves 8 of
    // its 19 columns blank.
    itcn_set_record_field(c, 2, "Enter Query", 11);
    ASSERT_EQ(itcn_repaint_console(c), 0);
    // The search waits up to 20 seconds for a visible window. The anchors in the pattern demand
    // the whole title, head keeps one match, and tr removes the line end because the id is pasted
    // into later command lines.
    const std::string id =
        run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Orders$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    // The window's first events are handled before the second repaint, and that repaint's own
    // output is pumped out before the screenshot. Without the second pump the screenshot could be
    // taken too early.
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
    // Sizes are compared apart from pixels, so a window of the wrong size is told from one that is
    // drawn wrongly.
    EXPECT_EQ(run_command("identify -format '%wx%h' " + shot), expected);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    // The strip's height comes from the console itself, so the crop follows the console and not a
    // fixed number of pixels.
    const int16_t height = itcn_console_height(c);
    ASSERT_GT(height, 0);
    const int shot_height = std::stoi(run_command("identify -format '%h' " + shot));
    // The strip is cut from the bottom left corner. For a shot 500 pixels high and a console of 40
    // the cut starts at row 460. The +repage drops the offset that a crop leaves in the picture,
    // which would otherwise enter the comparison.
    run_command("convert " + shot + " -crop 400x" + std::to_string(height) + "+0+" +
                std::to_string(shot_height - height) + " +repage " + strip);
    EXPECT_EQ(run_command("compare -metric AE " + strip + " " + std::string(REFERENCES) + "/status_line.png null: 2>&1"), "0");
}

TEST_F(OnADisplay, TheListOfValuesReducesAsAPersonTypesAndReturnChoosesTheRow)
{
    // The list group's keys in the terminal's resource file.
    ut_context *tk = c->application;
    forms_scratch scratch;
    const std::string path = scratch.path("terminal.res");
    rem_file_request file_request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
    auto *file = remfcr(tk, &file_request);
    ASSERT_NE(file, nullptr);
    // The runtime is given the file before the list window exists, so the key group is in place by
    // the time a key arrives.
    c->resource_file = file;
    store_key_group(tk, file, "listvalues", {{"RETURN", 1000, "Accept"}});

    icrg_group *g = nullptr;
    ASSERT_EQ(icrg_create(c, "KEYS", 4, &g), 0);
    ASSERT_EQ(icrg_add_column(c, g, ICRG_CHAR, "K", 1, 10, 0), 0);
    // The expected row is the second, not the first: a Return that arrived without the typed "A"
    // having reduced the list could not pass by luck on the top row.
    const char *keys[] = {"B77", "ABC1", "ABD2", "CQ"};
    // Rows and columns of a record group count from 1, hence i + 1. The address of one pointer
    // serves as the value array because the group has a single column.
    for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(icrg_add_row_values(c, g, i + 1, 1, &keys[i]), 0);
    const itbt_list_column columns[1] = {{10, "Key", 1}};
    itbt_list_request r{};
    r.x = 60, r.y = 60, r.width = 300, r.height = 200;
    r.group = g;
    r.title = "Keys";
    r.column_count = 1;
    r.columns = columns;
    itbt_list_window *w = nullptr;
    // This call shows the window and returns with it still up. The keys are handled later, in the
    // modal run, which leaves time to compare pictures of the untouched list.
    ASSERT_EQ(itbt_run_list_window(c, &r, &w, nullptr), 0);
    ASSERT_NE(itbt_list_window_shown(c, w), nullptr);
    {
        // Before anyone types: the screen shows what the window's raster holds.
        const std::string id =
            run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Keys$' | head -1 | tr -d '\\n'");
        ASSERT_FALSE(id.empty()) << "no window appeared";
        // The list hands out its toolkit window, and the raster belongs to the system window
        // beneath it, so one more step is needed.
        auto *system = static_cast<win_window *>(ui0mgwh(tk, itbt_list_window_shown(c, w)));
        TemporaryFolder folder("frtui-lov");
        const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
        const std::string reference = std::string(REFERENCES) + "/list_of_values.png";
        ASSERT_NO_FATAL_FAILURE(settled_shot(system, id, reference, raster, shot));
        EXPECT_EQ(run_command("identify -format '%wx%h' " + shot), "300x200");  // the size asked for
        EXPECT_EQ(run_command("identify -format '%wx%h' " + raster), "300x200");
        EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
        EXPECT_EQ(run_command("compare -metric AE " + shot + " " + reference + " null: 2>&1"), "0");
    }
    // The typing needs a thread of its own, because the modal run below holds the main thread
    // until a row is chosen. The thread works through outside commands alone and touches neither
    // the context nor the list.
    std::thread person([] {
        const std::string id =
            run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Keys$' | head -1 | tr -d '\\n'");
        if (id.empty()) return;
        // The window takes the server's focus first: a window gone before leaves it on the root.
        // Each key goes once the runtime has dealt with what came before it.
        const std::string idle = std::string(QUENDAL_WAIT_IDLE) + " " + id + "; ";
        // The order is wait, focus, "A", wait, Return. Without the second wait the Return could
        // arrive before the list was reduced, and the row chosen would depend on timing. Each
        // xdotool call is limited to 10 seconds.
        run_command(idle + "timeout 10 xdotool windowfocus --sync " + id + " key --window " + id +
                    " A; " + idle + "timeout 10 xdotool key --window " + id + " Return");
    });
    ASSERT_EQ(itbt_run_list_window_modally(c, w), 0);
    // The thread is joined before the assertions below, which can leave the test early: destroying
    // a thread that is still joinable ends the whole program.
    person.join();
    char key[16] = "";
    // Rows start at 1, so anything above 0 is a real row that can be passed to the cell lookup.
    ASSERT_GT(itbt_list_window_row(c, w), 0);
    icrg_get_cell(c, g, 1, itbt_list_window_row(c, w), key, sizeof key);
    EXPECT_STREQ(key, "ABC1");  // "A" left ABC1 and ABD2; Return chose the first
    EXPECT_EQ(icrgl_count(c, g), 4);  // every row selected again
    // The window goes before the record group that it was given to show.
    itbt_list_window_free(c, w);
    icrg_delete(c, g);
}

TEST_F(OnADisplay, TheEditorDialogShowsWhatTheHeadlessRasterHolds)
{
    // The editor group's keys in the terminal's resource file.
    ut_context *tk = c->application;
    forms_scratch scratch;
    const std::string path = scratch.path("terminal.res");
    rem_file_request file_request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
    auto *file = remfcr(tk, &file_request);
    ASSERT_NE(file, nullptr);
    c->resource_file = file;
    store_key_group(tk, file, "editor", {{"F10", 1000, "Accept"}});

    itbt_editor_request r{};
    r.x = 80, r.y = 60, r.width = 420, r.height = 220;
    // The text area is worked out from the dialog's outer size and written into the request, so
    // width and height have to be set before this call.
    itbt_dialog_extent(c, r.width, r.height, &r.text_width, &r.text_height, 1, 1);
    r.title = "Shipping note";
    r.title_length = 13;
    r.prompt = "Notes for the carrier";
    // Lengths are given apart from the texts and must be kept in step with them: 13 for the title
    // and 21 for the prompt.
    r.prompt_length = 21;
    const char text[] = "Leave at the loading dock.\nRing twice.";
    r.text = text;
    r.text_length = int32_t(sizeof text - 1);
    r.maximum_length = 2000;
    r.multi_line = 1;
    r.modal = 1;
    r.scroll_bar = 1;
    r.key_group = 1;
    itbt_editor_dialog *d = nullptr;
    ASSERT_EQ(itbt_editor_dialog_create(c, &r, &d), 0);
    const std::string id =
        run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Shipping note$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    // The dialog gives out its text view, and the window is found from the view.
    ui_window *window = uivwgw(c->application, itbt_editor_dialog_text_view(d));
    auto *system = static_cast<win_window *>(ui0mgwh(c->application, window));

    TemporaryFolder folder("frtui-editor");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    const std::string reference = std::string(REFERENCES) + "/editor_dialog.png";
    ASSERT_NO_FATAL_FAILURE(settled_shot(system, id, reference, raster, shot));
    EXPECT_EQ(run_command("identify -format '%wx%h' " + raster), "420x220");  // the size asked for
    EXPECT_EQ(run_command("identify -format '%wx%h' " + shot), "420x220");
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    EXPECT_EQ(run_command("compare -metric AE " + shot + " " + reference + " null: 2>&1"), "0");
    itbt_editor_dialog_close(d);
}

TEST_F(OnADisplay, TheKeyListShowsWhatTheHeadlessRasterHolds)
{
    ut_context *tk = c->application;
    forms_scratch scratch;
    const std::string path = scratch.path("terminal.res");
    rem_file_request file_request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
    auto *file = remfcr(tk, &file_request);
    ASSERT_NE(file, nullptr);
    c->resource_file = file;
    store_key_group(tk, file, "help", {{"F10", 1000, "Accept"}, {"ESCAPE", 1001, "Cancel"},
                     {"F1", 1003, "Show keys"}, {"DOWN", 1307, "Down"}});
    // The keymap is loaded after the group is stored, so the four bindings above are there to be
    // read. The list's rows are then built from it.
    ASSERT_EQ(ittb_load_keymap(c, 0), 0);

    icrg_group *g = nullptr;
    ASSERT_EQ(ittb_key_list_group(c, 0, &g), 0);
    // The last number of each entry is the group's column to show: functions from column 1, keys
    // from column 2. The widths add up to 320 and fit within the window's 400.
    static const itbt_list_column kColumns[2] = {{180, "Function", 1}, {140, "Key", 2}};
    itlm_list_request r{};
    r.x = 40, r.y = 40, r.width = 400, r.height = 240;
    r.group = g;
    r.title = "Key list";
    r.column_count = 2;
    r.columns = kColumns;
    r.binding_group = 0;
    r.titles = 1;
    itlm_list *l = nullptr;
    ASSERT_EQ(itlm_create_list(c, &r, &l), 0);
    const std::string id =
        run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Key list$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    TemporaryFolder folder("frtui-keys");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    const std::string reference = std::string(REFERENCES) + "/key_list.png";
    // The outer macro stops this test if a capture command failed in the helper; otherwise the
    // comparisons below would read missing or stale files.
    ASSERT_NO_FATAL_FAILURE(
        settled_shot(static_cast<win_window *>(ui0mgwh(tk, itlm_list_window(l))), id, reference, raster, shot));
    EXPECT_EQ(run_command("identify -format '%wx%h' " + raster), "400x240");
    EXPECT_EQ(run_command("identify -format '%wx%h' " + shot), "400x240");
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    EXPECT_EQ(run_command("compare -metric AE " + shot + " " + reference + " null: 2>&1"), "0");
    // The list is taken off the screen first and freed after that.
    itlm_hide_list(c, l);
    itlm_free_list(c, l);
}

}  // namespace
