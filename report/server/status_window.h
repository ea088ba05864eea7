// The server's status window on the toolkit: one top-level window whose client area shows the
// job pane (number, name and status of each job) and, when asked, the log pane with the
// newest entries of the run's message list; a menu bar cancels or removes jobs, shows or
// hides the log pane, exits and shows the About box. Its events reach srv_wnd_proc, which
// hands them to the status window's model (server.h).
#pragma once

#include <string>
#include <vector>

#include "kolvane.h"
#include "server.h"

struct win_menu;

enum : int32_t {
    SRV_CMD_HELP = 3084,
    SRV_CMD_ABOUT = 3085,
    SRV_LOG_PANE_ID = 5678,
    SRV_ABOUT_TEXT_ID = 1000,
    SRV_EVENT_COMMAND = 0x200D,  // a menu command: word 2 holds its identifier
};

// What one job row shows: whether it is selected, and its number, name and status texts.
struct srv_row_key {
    bool selected = false;
    std::string texts[3];
    // What the number and status texts were made from: the number shown (0 for "S") and the
    // job's state and progress (kNoJob for an empty row). A refresh makes a text again only
    // when these differ.
    static constexpr int32_t kNoJob = INT32_MIN;
    int32_t number = -1, state = kNoJob, progress = kNoJob;
    bool operator==(const srv_row_key &other) const
    {
        return selected == other.selected && texts[0] == other.texts[0] && texts[1] == other.texts[1] &&
               texts[2] == other.texts[2];
    }
    bool operator!=(const srv_row_key &other) const { return !(*this == other); }
};

// The job pane's columns for one client width and font: the left and right ends of the
// number, name and status columns, and the headers they were measured from.
struct srv_columns {
    int32_t width = -1;
    ui_font *font = nullptr;
    int32_t lefts[3] = {}, rights[3] = {};
    std::string headers[3];
};

struct srv_status_window {
    ut_context *toolkit = nullptr;
    ui_window *window = nullptr;
    ui_view *client = nullptr;    // the whole client area: the panes' frames and the job rows
    ui_view *log_pane = nullptr;  // the log pane's text
    win_menu *menu = nullptr;
    win_menu *first_popup = nullptr;
    void *command_hook = nullptr;
    void *timer_hook = nullptr;  // takes the timer that marks the gathered changes of the jobs
    bool mark_pending = false;   // changes of the jobs wait for that timer
    bool launched = false;
    std::string product;
    uint32_t version = 0;
    int32_t client_width = 0;
    int32_t resize_height[2] = {};  // client heights with the log pane shown and hidden
    int32_t job_top = 0, job_bottom = 0, log_top = 0, log_bottom = 0;
    // Pens as colour indices: marker, black, grey, light grey, white.
    int32_t pens[5] = {};
    int32_t first_row = 0, row_height = 1, rows_bottom = 0, row_left = 0, row_right = 0;
    // What each visible job row showed when the job pane was last marked for repainting, and
    // the pane's geometry and drop marker then: a change of the jobs repaints only the rows
    // that differ. Empty: the whole pane is repainted.
    std::vector<srv_row_key> marked_rows;
    // The rows as they are now, read before they are compared with those marked.
    std::vector<srv_row_key> rows_now;
    int32_t marked_geometry[4] = {}, marked_drag = -1;
    // The columns' left and right ends at the last paint of rows.
    int32_t painted_lefts[3] = {}, painted_rights[3] = {};
    // The columns last laid out: every change of the jobs and every paint asks for them, and
    // they change only with the client's width or the font.
    srv_columns columns;
    std::string log_text;  // what the log pane shows, lines ended by CR LF
    int32_t log_first_line = 0;
    int32_t paints = 0;  // paints of the job pane so far
    std::string about_text;  // control 1000 of the last About box
};

// Starts the toolkit application and window system with the window in it: 0, or 1.
int32_t srv_start_ui(server_state *state, const char *product, uint32_t version, bool launched);
void srv_stop_ui(server_state *state);
// Dispatches the window events that wait on the status window's toolkit; a window system that
// quit ends the server.
void srv_dispatch_window_events(server_state *state);
int32_t srv_create_window(server_state *state, int32_t launched);
void srv_destroy_window(server_state *state);
int srv_wnd_proc(ut_context *toolkit, ui_event *event, void *server);
// Paints the job pane; only what falls in `exposed` (view coordinates; null: everything)
// is drawn, the rest being clipped away by the window system anyway.
void srv_paint_jobs(server_state *state, const ui_rect *exposed = nullptr);
int srv_about_dlg_proc(ut_context *toolkit, ui_event *event, void *server);
void srv_refuse_close(server_state *state);
