// The status window on the headless toolkit: mouse input and menu commands through the
// platform's messages and the toolkit's event queue, the job list as painted on the window's
// raster.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "status_window.h"
#include "win.h"
#include "win_dc.h"
#include "win_menu.h"
#include "win_region.h"

namespace {

struct StatusWindowOnScreen : ::testing::Test {
    server_state state;
    srv_status_window *ui = nullptr;

    void SetUp() override
    {
        win_use_manual_clock();
        win_message_box_clear();
        srv_state_init(&state);
        state.clock = [] { return std::string("Thu Dec 17 10:00:00 2026\n"); };
        for (const char *name : {"a", "b", "c"}) {
            const std::string report = std::string("report=") + name;
            const char *argv[] = {report.c_str(), "userid=u/p@db"};
            ASSERT_EQ(srv_run_request(&state, 2, argv, false), SRV_HANDLED);
        }
        state.sync_job_running = true;
        state.sync_job.name = "s";
        state.sync_job.state = SRV_JOB_RUNNING;
        ASSERT_EQ(srv_start_ui(&state, "Tarvex", 0x02507301, false), 0);
        ui = state.window.shown;
        ASSERT_NE(ui, nullptr);
        drain();
    }
    void TearDown() override
    {
        srv_stop_ui(&state);
        EXPECT_EQ(state.window.shown, nullptr);
        state.sync_job_running = false;
        srv_state_free(&state);
    }
    void drain()
    {
        int quit = 0;
        uiwsrnb(ui->toolkit, &quit);
    }
    win_window *system() { return static_cast<win_window *>(ui0mgwh(ui->toolkit, ui->window)); }
    win_window *client() { return static_cast<win_window *>(ui0mgvh(ui->toolkit, ui->client)); }
    int32_t row_middle(int32_t line) const { return ui->first_row + line * ui->row_height + ui->row_height / 2; }
    int32_t boundary(int32_t b) const { return ui->first_row + b * ui->row_height; }
    void press(int32_t y, uint32_t message = WIN_LBUTTONDOWN)
    {
        win_mouse_input(client(), message, 40, y);
        drain();
    }
    void drag(int32_t line, int32_t boundary_y)
    {
        press(row_middle(line));
        win_mouse_input(client(), WIN_MOUSEMOVE, 40, boundary_y);
        win_mouse_input(client(), WIN_LBUTTONUP, 40, boundary_y);
        drain();
    }
    void choose(uint32_t id)
    {
        ASSERT_EQ(win_menu_choose(system(), id), 1);
        drain();
    }
    std::string order() const
    {
        std::string out;
        for (auto *job : state.queue)
            out += job->name;
        return out;
    }
    // Pixels across a row's columns on the window's raster that are not the row's ground; from
    // `skip` lines below its top, which a descender of the row above may reach.
    int ink_in_row(int32_t line, uint32_t ground, int32_t skip = 0)
    {
        win_dc *raster = win_window_raster(system());
        int n = 0;
        const int32_t bottom = std::min(ui->first_row + (line + 1) * ui->row_height, ui->job_bottom);
        for (int32_t y = ui->first_row + line * ui->row_height + skip; y < bottom; ++y)
            for (int32_t x = ui->row_left; x < ui->row_right; ++x)
                n += win_dc_get_pixel(raster, x, y) != ground;
        return n;
    }
    std::vector<uint32_t> window_pixels()
    {
        win_dc *raster = win_window_raster(system());
        std::vector<uint32_t> out;
        for (int y = 0; y < win_dc_height(raster); ++y)
            for (int x = 0; x < win_dc_width(raster); ++x)
                out.push_back(win_dc_get_pixel(raster, x, y));
        return out;
    }
    std::string cancel_item(uint32_t *flags)
    {
        const char *text = nullptr;
        uint32_t id = 0;
        EXPECT_EQ(win_menu_entry(ui->first_popup, 0, flags, &id, nullptr, &text), 1);
        EXPECT_EQ(id, static_cast<uint32_t>(SRV_CMD_CANCEL));
        return text ? text : "";
    }
};

TEST_F(StatusWindowOnScreen, PaintsOneRowPerJobAndTheSelectedRowInverted)
{
    ASSERT_GT(ui->row_height, 1);
    EXPECT_EQ(ui->row_height % 2, 0);
    for (int32_t line = 0; line < 4; ++line)
        EXPECT_GT(ink_in_row(line, 0xFFFFFF), 0) << line;
    EXPECT_EQ(ui->rows_bottom, boundary(4));
    ASSERT_LT(boundary(5), ui->job_bottom);
    EXPECT_EQ(ink_in_row(4, 0xFFFFFF, ui->row_height / 4), 0) << "nothing below the last job";

    press(row_middle(2));
    win_mouse_input(client(), WIN_LBUTTONUP, 40, row_middle(2));
    drain();
    EXPECT_EQ(state.window.selected, 2);
    const int all = (ui->row_right - ui->row_left) * ui->row_height;
    EXPECT_GT(ink_in_row(2, 0xFFFFFF), all / 2) << "the selected row is inverted";
    EXPECT_LT(ink_in_row(1, 0xFFFFFF), all / 2);

    press(ui->first_row - 2);
    EXPECT_EQ(state.window.selected, -1) << "a click above the rows selects nothing";
}

TEST_F(StatusWindowOnScreen, DraggingThroughTheWindowReordersTheQueue)
{
    drag(1, boundary(4) + 1);
    EXPECT_EQ(order(), "bca");
    EXPECT_EQ(state.window.selected, 3);
    EXPECT_EQ(state.window.drag, -1);
    EXPECT_EQ(win_get_capture(), nullptr);
    drag(3, boundary(1) - 2);
    EXPECT_EQ(order(), "abc");
    drag(2, boundary(0));  // above line 0: lands below it
    EXPECT_EQ(order(), "bac");
    drag(0, boundary(4));  // line 0 starts no drag
    EXPECT_EQ(order(), "bac");
}

TEST_F(StatusWindowOnScreen, CancelItemAndCommandsFromTheMenu)
{
    uint32_t flags = 0;
    EXPECT_EQ(cancel_item(&flags), srv_message(15101));
    EXPECT_EQ(flags & WIN_MF_GRAYED, static_cast<uint32_t>(WIN_MF_GRAYED));
    state.sync_job.state = SRV_JOB_PARAM_FORM;
    press(row_middle(0));
    EXPECT_EQ(cancel_item(&flags), srv_message(15102));
    EXPECT_EQ(flags & WIN_MF_GRAYED, static_cast<uint32_t>(WIN_MF_GRAYED)) << "a job in state 3";
    state.sync_job.state = SRV_JOB_RUNNING;
    press(row_middle(0));
    cancel_item(&flags);
    EXPECT_EQ(flags & WIN_MF_GRAYED, 0u);
    choose(SRV_CMD_CANCEL);
    EXPECT_EQ(state.cancel_request, 2);
    EXPECT_EQ(order(), "abc");

    press(row_middle(2));
    EXPECT_EQ(cancel_item(&flags), srv_message(15101));
    EXPECT_EQ(flags & WIN_MF_GRAYED, 0u);
    choose(SRV_CMD_CANCEL);
    EXPECT_EQ(order(), "ac");

    choose(SRV_CMD_ABOUT);
    EXPECT_EQ(ui->about_text, "Tarvex 2.5.7.3.1");
}

TEST_F(StatusWindowOnScreen, ExitWithARunningJobAndCancelKeepsEveryJob)
{
    win_script_dialog_answer(WIN_IDCANCEL);
    choose(SRV_CMD_EXIT);
    ASSERT_EQ(win_message_box_count(), 1u);
    const char *title = nullptr;
    EXPECT_EQ(std::string(win_message_box_text(0, &title)), srv_message(20190));
    EXPECT_EQ(std::string(title), srv_message(10053));
    EXPECT_EQ(order(), "abc");
    EXPECT_EQ(state.cancel_request, 0);
    EXPECT_FALSE(state.exit_when_empty);

    win_script_dialog_answer(WIN_IDOK);
    choose(SRV_CMD_EXIT);
    EXPECT_EQ(order(), "");
    EXPECT_EQ(state.cancel_request, 2);
    EXPECT_TRUE(state.exit_when_empty);

    const int beeps = win_beep_count();
    srv_refuse_close(&state);
    EXPECT_EQ(win_beep_count(), beeps + 1);
    EXPECT_EQ(std::string(win_message_box_text(win_message_box_count() - 1, &title)), srv_message(20191));
}

TEST_F(StatusWindowOnScreen, TogglingTheLogPaneTwiceKeepsTheJobPane)
{
    const int32_t job_bottom = ui->job_bottom;
    int x = 0, y = 0, width = 0, height = 0;
    win_get_rect(system(), &x, &y, &width, &height);
    srv_log_line(&state, "first line\nsecond line");
    choose(SRV_CMD_LOG);
    EXPECT_TRUE(state.window.log_shown);
    EXPECT_EQ(ui->job_bottom - ui->job_top, job_bottom - ui->job_top) << "the job pane keeps its height";
    EXPECT_GT(ui->log_bottom, ui->log_top);
    EXPECT_NE(ui->log_text.find("first line\r\nsecond line\r\n"), std::string::npos);
    const char *text = nullptr;
    win_menu_entry(ui->first_popup, 1, nullptr, nullptr, nullptr, &text);
    EXPECT_EQ(std::string(text), srv_message(15108));
    choose(SRV_CMD_LOG);
    EXPECT_FALSE(state.window.log_shown);
    EXPECT_EQ(ui->job_bottom, job_bottom);
    int height_after = 0;
    win_get_rect(system(), &x, &y, &width, &height_after);
    EXPECT_EQ(height_after, height);
}

// With the log pane shown, a job that fails shows its start, its failure and its end there as
// it ends, without the pane being toggled.
TEST_F(StatusWindowOnScreen, TheShownLogPaneShowsAFailedJobsMessageAsItEnds)
{
    choose(SRV_CMD_LOG);
    ASSERT_TRUE(state.window.log_shown);
    // The window's server has no runner to log on with: every job's logon fails.
    state.sync_job_running = false;
    srv_run_events(&state);
    drain();
    const std::string failure = "KVX-0501: " + srv_message(SRV_MSG_LOGON_FAILED) + "\r\n";
    EXPECT_NE(ui->log_text.find("Job a started"), std::string::npos) << ui->log_text;
    EXPECT_NE(ui->log_text.find(failure + "Job a ended"), std::string::npos) << ui->log_text;
}

TEST_F(StatusWindowOnScreen, RefreshesPaintWhatAWholeRepaintPaints)
{
    srv_log_line(&state, "first line\nsecond line");
    choose(SRV_CMD_LOG);
    press(row_middle(2));
    win_mouse_input(client(), WIN_LBUTTONUP, 40, row_middle(2));
    drain();
    const std::vector<uint32_t> before = window_pixels();
    // One job's state changes, then a log line arrives: each refresh paints what changed.
    state.queue[1]->state = SRV_JOB_SHOWN;
    srv_refresh_jobs(&state);
    drain();
    const std::vector<uint32_t> jobs_refreshed = window_pixels();
    EXPECT_NE(jobs_refreshed, before);
    srv_log_line(&state, "third line");
    srv_refresh_log(&state, 0);
    drain();
    const std::vector<uint32_t> refreshed = window_pixels();
    EXPECT_NE(refreshed, jobs_refreshed);
    uivwad(ui->toolkit, ui->client, nullptr);
    uivwad(ui->toolkit, ui->log_pane, nullptr);
    drain();
    EXPECT_EQ(window_pixels(), refreshed);
}

TEST_F(StatusWindowOnScreen, AChangeOfTheJobsRepaintsOnlyTheRowsThatDiffer)
{
    srv_refresh_jobs(&state);
    drain();
    // Lines: the synchronous job, then a, b and c. Each change leaves the band from its first
    // differing row to its last one, and half a row more each side for glyphs that reach
    // beyond their row, to repaint (none: nothing), across from the first column whose text
    // changed, with the same half row before it; what is painted then is what a whole repaint
    // paints.
    struct change {
        const char *what;
        std::function<void(server_state &)> make;
        int32_t first, last;  // rows of the band; first < 0: nothing
        int32_t column;       // the first column that changed; -1: the whole width
    };
    const change changes[] = {
        {"nothing", [](server_state &) {}, -1, -1, -1},
        {"b is shown", [](server_state &s) { s.queue[1]->state = SRV_JOB_SHOWN; }, 2, 2, 2},
        {"c shows its parameter form", [](server_state &s) { s.queue[2]->state = SRV_JOB_PARAM_FORM; }, 3, 3, 2},
        {"a leaves the queue", [](server_state &s) { srv_remove_job(&s, 1); }, 1, 3, -1},
        {"the synchronous job's progress", [](server_state &s) { s.sync_job.progress = 7; }, 0, 0, 2},
        {"b's name", [](server_state &s) { s.queue[1]->name = "renamed"; }, 2, 2, 1},
        {"b is selected", [](server_state &s) { s.window.selected = 2; }, 2, 2, -1},
        {"the synchronous job ends", [](server_state &s) { s.sync_job_running = false; }, 0, 2, -1},
    };
    for (const change &c : changes) {
        c.make(state);
        srv_refresh_jobs(&state);
        win_region *update = win_region_create(0, 0, 0, 0);
        const int kind = win_get_update_region(client(), update);
        int left = 0, top = 0, right = 0, bottom = 0;
        win_region_box(update, &left, &top, &right, &bottom);
        win_region_delete(update);
        if (c.first < 0) {
            EXPECT_EQ(kind, WIN_NULLREGION) << c.what;
        } else {
            EXPECT_EQ(top, boundary(c.first) - ui->row_height / 2) << c.what;
            EXPECT_EQ(bottom, boundary(c.last + 1) + ui->row_height / 2) << c.what;
            EXPECT_EQ(left, c.column < 0 ? 0 : ui->painted_lefts[c.column] - ui->row_height / 2) << c.what;
            EXPECT_LE(right, ui->client_width) << c.what;
        }
        drain();
        const std::vector<uint32_t> refreshed = window_pixels();
        // The whole repaint reads its rows anew, not from what the refreshes kept: no row
        // shows a text from before the change.
        ui->rows_now.clear();
        uivwad(ui->toolkit, ui->client, nullptr);
        drain();
        EXPECT_EQ(window_pixels(), refreshed) << c.what;
    }
}

}  // namespace

namespace {

TEST_F(StatusWindowOnScreen, AnyExposedAreaPaintsWhatAWholeRepaintPaints)
{
    // Names whose descenders and accented capitals reach as far beyond their rows as glyphs do.
    state.queue[0]->name = "gypjq";
    state.queue[1]->name = "\u00C9bypass";
    state.queue[2]->name = "\u00C5qy";
    srv_refresh_jobs(&state);
    srv_log_line(&state, "first line");
    choose(SRV_CMD_LOG);
    press(row_middle(2));
    win_mouse_input(client(), WIN_MOUSEMOVE, 40, boundary(4));
    drain();
    ASSERT_EQ(state.window.drag, 4) << "the drop marker is shown";
    const std::vector<uint32_t> whole = window_pixels();
    // Areas cutting through glyphs, the headers' rules, the frames' corners and edges, the
    // inverted row and the drop marker; each is erased and painted again alone.
    const int32_t r = ui->row_height;
    const ui_rect areas[] = {
        {0, 0, 512, 1},
        {8, 8, 3, 3},
        {0, static_cast<int16_t>(ui->first_row - 2), 512, 2},
        {30, static_cast<int16_t>(row_middle(1)), 7, 1},
        {0, static_cast<int16_t>(boundary(2) - 1), 512, 2},
        {0, static_cast<int16_t>(boundary(2) + r / 3), 512, static_cast<int16_t>(r / 3)},
        {static_cast<int16_t>(ui->row_right - 3), static_cast<int16_t>(boundary(2)), 6, static_cast<int16_t>(r)},
        {0, static_cast<int16_t>(boundary(4)), 512, 1},
        {static_cast<int16_t>(ui->client_width - 13), static_cast<int16_t>(ui->job_bottom - 2), 6, 6},
        {0, static_cast<int16_t>(ui->log_top - 3), 512, 5},
        {0, static_cast<int16_t>(ui->job_bottom), 512, static_cast<int16_t>(ui->log_top - ui->job_bottom)},
        // Lines and columns just inside and just outside half a row beyond a row's texts.
        {0, static_cast<int16_t>(boundary(1) - r / 2 - 1), 512, 1},
        {0, static_cast<int16_t>(boundary(1) - r / 2), 512, 1},
        {0, static_cast<int16_t>(boundary(2) + r / 2 - 1), 512, 1},
        {0, static_cast<int16_t>(boundary(2) + r / 2), 512, 1},
        {static_cast<int16_t>(ui->painted_lefts[1] - r / 2 - 1), static_cast<int16_t>(ui->first_row), 1,
         static_cast<int16_t>(4 * r)},
        {static_cast<int16_t>(ui->painted_lefts[1] - r / 2), static_cast<int16_t>(ui->first_row), 1,
         static_cast<int16_t>(4 * r)},
    };
    for (const ui_rect &area : areas) {
        uivwad(ui->toolkit, ui->client, &area);
        drain();
        EXPECT_EQ(window_pixels(), whole) << area.x << ',' << area.y << ' ' << area.width << 'x' << area.height;
    }
}

TEST_F(StatusWindowOnScreen, RefreshesBeforeOnePumpPaintOnceAndAsAWholeRepaint)
{
    srv_refresh_jobs(&state);
    drain();
    // Each case changes the jobs three times before the window's events are pumped once: one
    // paint shows the last state, as a whole repaint does.
    struct change {
        const char *what;
        std::function<void(server_state &)> make;
    };
    const change changes[] = {
        {"a job's state, three times",
         [](server_state &s) {
             s.queue[0]->state = SRV_JOB_SHOWN;
             srv_refresh_jobs(&s);
             s.queue[0]->state = SRV_JOB_PARAM_FORM;
             srv_refresh_jobs(&s);
             s.queue[0]->state = SRV_JOB_SHOWN;
             srv_refresh_jobs(&s);
         }},
        {"two rows apart and a selection",
         [](server_state &s) {
             s.queue[2]->state = SRV_JOB_SHOWN;
             srv_refresh_jobs(&s);
             s.sync_job.progress = 3;
             srv_refresh_jobs(&s);
             srv_select_line(&s, 1);
         }},
        {"a removal, a new job and a cancelled selection",
         [](server_state &s) {
             srv_remove_job(&s, 2);
             srv_refresh_jobs(&s);
             const char *argv[] = {"report=d", "userid=u/p@db"};
             srv_run_request(&s, 2, argv, false);
             srv_select_line(&s, -1);
         }},
    };
    for (const change &c : changes) {
        const std::vector<uint32_t> before = window_pixels();
        const int32_t paints = ui->paints;
        c.make(state);
        drain();
        EXPECT_EQ(ui->paints, paints + 1) << c.what;
        const std::vector<uint32_t> refreshed = window_pixels();
        EXPECT_NE(refreshed, before) << c.what;
        uivwad(ui->toolkit, ui->client, nullptr);
        drain();
        EXPECT_EQ(window_pixels(), refreshed) << c.what;
    }
}

TEST_F(StatusWindowOnScreen, ChangesWhileAQueuedJobRunsArePaintedTogetherOnTheTimer)
{
    srv_refresh_jobs(&state);
    drain();
    state.sync_job_running = false;
    srv_refresh_jobs(&state);
    drain();
    state.queue_job_running = true;
    const auto marked = [&] {
        win_region *update = win_region_create(0, 0, 0, 0);
        const int kind = win_get_update_region(client(), update);
        win_region_delete(update);
        return kind != WIN_NULLREGION;
    };
    // The running job's progress twice and its end, and a request arriving: none is marked
    // before the interval has passed, then one paint shows the last state.
    const std::vector<uint32_t> before = window_pixels();
    const int32_t paints = ui->paints;
    state.queue[0]->state = SRV_JOB_RUNNING;
    state.queue[0]->progress = 2;
    srv_refresh_jobs(&state);
    drain();
    state.queue[0]->progress = 3;
    srv_refresh_jobs(&state);
    win_advance_clock(24);
    drain();
    srv_remove_job(&state, 0);
    srv_refresh_jobs(&state);
    const char *argv[] = {"report=d", "userid=u/p@db"};
    ASSERT_EQ(srv_run_request(&state, 2, argv, false), SRV_HANDLED);
    EXPECT_FALSE(marked());
    drain();
    EXPECT_EQ(ui->paints, paints);
    EXPECT_EQ(window_pixels(), before);
    win_advance_clock(1);
    drain();
    EXPECT_EQ(ui->paints, paints + 1);
    const std::vector<uint32_t> refreshed = window_pixels();
    EXPECT_NE(refreshed, before);
    ui->rows_now.clear();
    uivwad(ui->toolkit, ui->client, nullptr);
    drain();
    EXPECT_EQ(window_pixels(), refreshed);
    // With no queued job running, a change is marked at once.
    state.queue_job_running = false;
    state.queue[0]->state = SRV_JOB_SHOWN;
    const int32_t whole = ui->paints;
    srv_refresh_jobs(&state);
    EXPECT_TRUE(marked());
    drain();
    EXPECT_EQ(ui->paints, whole + 1);
}

}  // namespace
