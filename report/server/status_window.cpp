// The status window on the headless toolkit. The client view paints both panes' sunken
// frames and the job rows and takes the mouse; the log pane is a child view showing the
// newest message-list entries. Menu commands arrive as the platform's command messages on
// the window, which a message hook hands to srv_wnd_proc as events of their own.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "status_window.h"

#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "ut_context.h"
#include "win.h"
#include "win_menu.h"

namespace {

// The headless screen's resolution, horizontal and vertical.
constexpr int32_t kPixelsPerInch = 96;
constexpr size_t kLogPaneBytes = 16383;
enum { PEN_MARKER, PEN_BLACK, PEN_GREY, PEN_LIGHT_GREY, PEN_WHITE };

srv_status_window *shown(server_state *state) { return state->window.shown; }

// The gathered changes of the jobs are marked for repainting at most this often while queued
// jobs run, by the window's timer of this id.
constexpr uint32_t kMarkInterval = 25;
constexpr uintptr_t kMarkTimer = 0x4B25;

// How far past the exposed box the clipped shapes still reach: their ends and edges fall
// outside the box, where the window system's clip discards them.
constexpr int32_t kClipMargin = 4;

// The box a paint may change (right and bottom exclusive), or everything.
struct paint_box {
    int32_t left = INT16_MIN, top = INT16_MIN, right = INT16_MAX, bottom = INT16_MAX;
};

win_window *system_of(srv_status_window *ui) { return static_cast<win_window *>(ui0mgwh(ui->toolkit, ui->window)); }

std::string title_text() { return srv_message(10053).substr(0, 30); }

ui_font *font_of(ut_context *tk) { return uiwsgf(tk); }

// A line is as high as the font's whole cell and its external leading (the platform's font
// height counts the internal leading the toolkit's height leaves out): rows so high hold their
// descenders and a capital's accent.
int32_t line_height(ut_context *tk)
{
    ui_font_metrics m{};
    m.mask = 0xFFFF;
    if (uifngm(tk, font_of(tk), &m) != 0 || m.line_spacing < 1)
        return 16;
    return m.line_spacing;
}

int32_t ascent(ut_context *tk)
{
    ui_font_metrics m{};
    m.mask = 0xFFFF;
    return uifngm(tk, font_of(tk), &m) == 0 ? m.ascent : 12;
}

int32_t text_width(ut_context *tk, const std::string &text)
{
    return uitxma(tk, text.data(), static_cast<int32_t>(text.size()), font_of(tk), 0, 0);
}

// A text whose line starts at `top`, its baseline `rise` (the font's ascent) below that: a
// paint asks the font's ascent once for all its texts.
void draw_text(ut_context *tk, const std::string &text, int32_t x, int32_t top, int32_t rise)
{
    uiotx(tk, text.data(), static_cast<int32_t>(text.size()), font_of(tk), static_cast<int16_t>(x),
          static_cast<int16_t>(top + rise), -1);
}

// A one-pixel line across or down, cut to the paint's box and a margin: inside the box its
// pixels are the whole line's, and the rest would be clipped away.
void line(srv_status_window *ui, int32_t pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
          const paint_box &box = {})
{
    const int32_t left = box.left - kClipMargin, top = box.top - kClipMargin;
    const int32_t right = box.right + kClipMargin, bottom = box.bottom + kClipMargin;
    auto cut = [](int32_t &from, int32_t &to, int32_t low, int32_t high) {
        if (std::max(from, to) < low || std::min(from, to) >= high)
            return false;
        from = std::clamp(from, low, high - 1);
        to = std::clamp(to, low, high - 1);
        return true;
    };
    if (y1 == y2) {
        if (y1 < top || y1 >= bottom || !cut(x1, x2, left, right))
            return;
    } else if (x1 == x2) {
        if (x1 < left || x1 >= right || !cut(y1, y2, top, bottom))
            return;
    }
    uigrsf(ui->toolkit, ui->pens[pen]);
    uiolin(ui->toolkit, static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
           static_cast<int16_t>(y2));
}

// A box (right and bottom exclusive) filled in the pen's colour, cut to the paint's box and a
// margin.
void fill(srv_status_window *ui, int32_t pen, int32_t left, int32_t top, int32_t right, int32_t bottom,
          const paint_box &box = {})
{
    left = std::max(left, box.left - kClipMargin);
    top = std::max(top, box.top - kClipMargin);
    right = std::min(right, box.right + kClipMargin);
    bottom = std::min(bottom, box.bottom + kClipMargin);
    if (right <= left || bottom <= top)
        return;
    uigrsf(ui->toolkit, ui->pens[pen]);
    // The toolkit's rectangle takes in its right and bottom edges: one short of the box, or a
    // selected row's band would cover the next row's top line.
    const ui_rect r{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right - left - 1),
                    static_cast<int16_t>(bottom - top - 1)};
    uiofrt(ui->toolkit, &r);
}

// A sunken frame round a pane, filled white.
void sunken_frame(srv_status_window *ui, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  const paint_box &box)
{
    line(ui, PEN_GREY, left - 2, bottom + 1, left - 2, top - 2, box);
    line(ui, PEN_GREY, left - 2, top - 2, right + 2, top - 2, box);
    line(ui, PEN_BLACK, left - 1, bottom, left - 1, top - 1, box);
    line(ui, PEN_BLACK, left - 1, top - 1, right + 1, top - 1, box);
    line(ui, PEN_LIGHT_GREY, left - 1, bottom, right, bottom, box);
    line(ui, PEN_LIGHT_GREY, right, bottom, right, top - 2, box);
    line(ui, PEN_WHITE, left - 2, bottom + 1, right + 1, bottom + 1, box);
    line(ui, PEN_WHITE, right + 1, bottom + 1, right + 1, top - 3, box);
    fill(ui, PEN_WHITE, left, top, right, bottom, box);
}

void client_size(srv_status_window *ui, int32_t *width, int32_t *height)
{
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    uivwg(ui->toolkit, ui->client, &a);
    *width = a.width;
    *height = a.height;
}

void place_view(ut_context *tk, ui_view *view, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ui_view_attrs a{};
    a.mask = UIVA_POSITION | UIVA_SIZE;
    a.x = static_cast<int16_t>(x);
    a.y = static_cast<int16_t>(y);
    a.width = static_cast<int16_t>(std::max(width, 0));
    a.height = static_cast<int16_t>(std::max(height, 0));
    uivws(tk, view, &a);
}

// The panes' places for the client area's present size.
void layout(server_state *state)
{
    srv_status_window *ui = shown(state);
    int32_t w = 0, h = 0;
    client_size(ui, &w, &h);
    const int32_t e = h - 10;
    ui->client_width = w;
    ui->job_top = 10;
    if (state->window.log_shown) {
        ui->job_bottom = e / 2;
        ui->log_top = e / 2 + 10;
        ui->log_bottom = e;
        ui->resize_height[0] = e / 2 + 10;
        ui->resize_height[1] = h;
    } else {
        ui->job_bottom = e;
        ui->log_top = h;
        ui->log_bottom = 2 * e;
        ui->resize_height[0] = h;
        ui->resize_height[1] = 2 * e + 10;
    }
    place_view(ui->toolkit, ui->log_pane, 10, ui->log_top, w - 20, ui->log_bottom - ui->log_top);
    uivwad(ui->toolkit, ui->client, nullptr);
}

void replace_item(srv_status_window *ui, int position, uint32_t flags, uint32_t id, int32_t text)
{
    win_menu_delete(ui->first_popup, position);
    win_menu_insert(ui->first_popup, position, flags, id, nullptr, srv_message(text).c_str());
    win_draw_menu_bar(system_of(ui));
}

// The job pane's columns for its present width and font: the left and right ends of the
// number, name and status columns, from the headers' widths.
const srv_columns &columns(server_state *state)
{
    srv_status_window *ui = shown(state);
    ut_context *tk = ui->toolkit;
    srv_columns &c = ui->columns;
    const int32_t width = ui->client_width;
    if (c.width == width && c.font == font_of(tk))
        return c;
    c.width = width;
    c.font = font_of(tk);
    const int32_t d = kPixelsPerInch / 8;
    c.headers[0] = srv_message(15000);
    c.headers[1] = srv_message(15001);
    c.headers[2] = srv_message(15002);
    const int32_t number_left = d + 10, number_right = number_left + text_width(tk, c.headers[0]);
    const int32_t name_left = number_right + d;
    int32_t status_left = std::max(width / 2 - kPixelsPerInch / 2, name_left + text_width(tk, c.headers[1]) * 3 / 2);
    int32_t status_right = width - d - 10;
    int32_t name_right = status_left - d;
    if (status_right < name_right)
        name_right = status_left = status_right;
    c.lefts[0] = number_left;
    c.lefts[1] = name_left;
    c.lefts[2] = status_left;
    c.rights[0] = number_right;
    c.rights[1] = name_right;
    c.rights[2] = status_right;
    return c;
}

// Where a row's text in a column starts: numbers end at their column's right.
int32_t text_x(ut_context *tk, int32_t column, const std::string &text, const int32_t lefts[3],
               const int32_t rights[3])
{
    return column == 0 ? rights[0] - text_width(tk, text) : lefts[column];
}

// What each row the pane's last geometry has room for shows: selection and texts, read into
// `keys`, whose rows and strings keep the room they had: every change of the jobs and every
// paint reads them again. A row's number and status texts are made again only when the number
// or the job's state and progress they were made from changed; its name is copied each time,
// as another job may have come to the row.
void row_keys(server_state *state, std::vector<srv_row_key> &keys)
{
    srv_status_window *ui = shown(state);
    const int32_t lines = srv_line_count(state);
    const bool sync = state->sync_job_running;
    size_t shown_rows = 0;
    for (int32_t row = 0, top = ui->first_row; row < lines && top < ui->job_bottom;
         ++row, top += ui->row_height, ++shown_rows) {
        if (keys.size() == shown_rows)
            keys.emplace_back();
        srv_row_key &key = keys[shown_rows];
        // A queue's rows mostly wait alike: a row whose job's state and progress are those of
        // the row above takes that row's status text.
        const srv_row_key *above = shown_rows > 0 ? &keys[shown_rows - 1] : nullptr;
        key.selected = row == state->window.selected;
        const int32_t number = row == 0 && sync ? 0 : row + (sync ? 0 : 1);
        if (key.number != number) {
            key.texts[0] = number == 0 ? "S" : std::to_string(number);
            key.number = number;
        }
        const server_job *job = srv_line_job(state, row);
        key.texts[1] = job ? job->name : "";
        const int32_t job_state = job ? job->state : srv_row_key::kNoJob;
        const int32_t progress = job ? job->progress : srv_row_key::kNoJob;
        if (key.state != job_state || key.progress != progress) {
            if (above && above->state == job_state && above->progress == progress)
                key.texts[2] = above->texts[2];
            else
                key.texts[2] = job ? srv_status_text(*job) : "";
            key.state = job_state;
            key.progress = progress;
        }
    }
    keys.resize(shown_rows);
}

// Marks for repainting the rows that differ from those last marked: all the changes since then
// at once.
void mark_rows(server_state *state)
{
    srv_status_window *ui = shown(state);
    if (ui->mark_pending) {
        ui->mark_pending = false;
        win_kill_timer(system_of(ui), kMarkTimer);
    }
    std::vector<srv_row_key> &rows = ui->rows_now;
    row_keys(state, rows);
    const int32_t geometry[4] = {ui->first_row, ui->row_height, ui->job_bottom, ui->client_width};
    const srv_columns &laid = columns(state);
    const int32_t *lefts = laid.lefts, *rights = laid.rights;
    const bool same_columns = std::equal(lefts, lefts + 3, ui->painted_lefts) &&
                              std::equal(rights, rights + 3, ui->painted_rights);
    const bool same_pane = !ui->marked_rows.empty() && !rows.empty() && ui->first_row > 0 &&
                           std::equal(geometry, geometry + 4, ui->marked_geometry) &&
                           ui->marked_drag == state->window.drag;
    ui_rect area{0, 0, static_cast<int16_t>(ui->client_width), static_cast<int16_t>(ui->job_bottom + 2)};
    if (same_pane) {
        // Only the band from the first row that differs to the last one is repainted, with
        // half a row more above and below it, where a row's glyphs may reach into its
        // neighbours; and across, only from the leftmost text that changed to the rightmost
        // one, old and new, with the same half row each side. A changed selection inverts
        // the whole row.
        const int32_t margin = ui->row_height / 2;
        int32_t first = -1, last = -1, left = INT32_MAX, right = INT32_MIN;
        for (size_t row = 0; row < std::max(rows.size(), ui->marked_rows.size()); ++row) {
            const bool both = row < rows.size() && row < ui->marked_rows.size();
            if (both && rows[row] == ui->marked_rows[row])
                continue;
            if (first < 0)
                first = static_cast<int32_t>(row);
            last = static_cast<int32_t>(row);
            if (!both || !same_columns || rows[row].selected != ui->marked_rows[row].selected) {
                left = 0;
                right = ui->client_width;
                continue;
            }
            for (int32_t c = 0; c < 3; ++c) {
                const std::string &now = rows[row].texts[c], &was = ui->marked_rows[row].texts[c];
                if (now == was)
                    continue;
                for (const std::string *text : {&now, &was}) {
                    const int32_t x = text_x(ui->toolkit, c, *text, lefts, rights);
                    left = std::min(left, x - margin);
                    right = std::max(right, x + text_width(ui->toolkit, *text) + margin);
                }
            }
        }
        if (first < 0) {
            area.height = 0;
        } else {
            const int32_t top = std::max(ui->first_row + first * ui->row_height - margin, 0);
            const int32_t bottom = std::min(ui->first_row + (last + 1) * ui->row_height + margin, ui->job_bottom + 2);
            left = std::max(left, 0);
            right = std::min(right, ui->client_width);
            area.x = static_cast<int16_t>(left);
            area.y = static_cast<int16_t>(top);
            area.width = static_cast<int16_t>(std::max(right - left, 0));
            area.height = static_cast<int16_t>(area.width > 0 ? bottom - top : 0);
        }
    }
    std::copy(geometry, geometry + 4, ui->marked_geometry);
    ui->marked_drag = state->window.drag;
    ui->marked_rows.swap(rows);
    if (area.height > 0)
        uivwad(ui->toolkit, ui->client, &area);
}

void jobs_changed(server_state *state, int32_t old_cancel_item)
{
    srv_status_window *ui = shown(state);
    const int32_t item = state->window.cancel_item;
    if (item != old_cancel_item)
        replace_item(ui, 0, item == 1 || item == 3 ? WIN_MF_GRAYED : 0, SRV_CMD_CANCEL, item <= 1 ? 15102 : 15101);
    // While the queue is worked off its rows change a few times a job, far faster than anyone
    // reads them, and each paint of them draws their texts anew: the changes are gathered and
    // marked together by the timer, whose mark after the last change shows the queue's last
    // state.
    if (state->queue_job_running) {
        if (!ui->mark_pending)
            ui->mark_pending = win_set_timer(system_of(ui), kMarkTimer, kMarkInterval) == 0;
        if (ui->mark_pending)
            return;
    }
    mark_rows(state);
}

int mark_timer_hook(ut_context *, const void *message, void *server)
{
    const auto *msg = static_cast<const win_msg *>(message);
    srv_status_window *ui = shown(static_cast<server_state *>(server));
    if (!ui || !ui->window || msg->window != system_of(ui) || msg->wparam != kMarkTimer)
        return 0;
    if (ui->mark_pending)
        mark_rows(static_cast<server_state *>(server));
    else
        win_kill_timer(msg->window, kMarkTimer);
    return 1;
}

// The newest entries whose lengths together stay within the pane's bound, each line ended by
// CR LF.
std::string log_pane_text(const std::vector<std::string> &log)
{
    size_t total = 0, first = log.size();
    while (first > 0 && total + log[first - 1].size() <= kLogPaneBytes)
        total += log[--first].size();
    std::string text;
    for (size_t i = first; i < log.size(); ++i) {
        for (char c : log[i]) {
            if (c == '\n')
                text += '\r';
            text += c;
        }
        text += "\r\n";
    }
    return text;
}

void log_changed(server_state *state, int32_t toggled)
{
    srv_status_window *ui = shown(state);
    if (toggled) {
        const int32_t difference = ui->resize_height[1] - ui->resize_height[0];
        const bool now_shown = state->window.log_shown;
        int32_t w = 0, h = 0;
        client_size(ui, &w, &h);
        h += now_shown ? difference : -difference;
        place_view(ui->toolkit, ui->client, 0, 0, w, h);
        int x = 0, y = 0, ww = 0, wh = 0;
        win_get_rect(system_of(ui), &x, &y, &ww, &wh);
        win_move(system_of(ui), x, y, ww, wh + (now_shown ? difference : -difference));
        layout(state);
        replace_item(ui, 1, 0, SRV_CMD_LOG, now_shown ? 15108 : 15107);
    }
    if (!state->window.log_shown || state->log.empty())
        return;
    ui->log_text = log_pane_text(state->log);
    const int32_t lines = static_cast<int32_t>(std::count(ui->log_text.begin(), ui->log_text.end(), '\n'));
    const int32_t fits = (ui->log_bottom - ui->log_top) / line_height(ui->toolkit);
    ui->log_first_line = std::max(lines - fits, 0);
    uivwad(ui->toolkit, ui->log_pane, nullptr);
}

void paint_log(srv_status_window *ui)
{
    int32_t index = 0, y = 0;
    size_t start = 0;
    const int32_t rise = ascent(ui->toolkit), height = line_height(ui->toolkit);
    while (start < ui->log_text.size()) {
        size_t end = ui->log_text.find("\r\n", start);
        if (end == std::string::npos)
            end = ui->log_text.size();
        if (index++ >= ui->log_first_line) {
            uigrsf(ui->toolkit, ui->pens[PEN_BLACK]);
            draw_text(ui->toolkit, ui->log_text.substr(start, end - start), 2, y, rise);
            y += height;
        }
        start = end + 2;
    }
}

// The row boundary nearest to the pointer.
int32_t boundary_at(srv_status_window *ui, int32_t y)
{
    return (y - ui->first_row + ui->row_height / 2) / ui->row_height;
}

void mouse_down(server_state *state, int32_t y, bool double_click)
{
    srv_status_window *ui = shown(state);
    if (double_click && y >= ui->first_row && y < ui->rows_bottom && (y - ui->first_row) / ui->row_height == 0)
        if (ui_window *modal = ssuiaptm_TopModal(ui->toolkit)) {
            uiwnra(ui->toolkit, modal);
            return;
        }
    int32_t line = -1;
    if (y >= ui->first_row && y < ui->rows_bottom)
        line = (y - ui->first_row) / ui->row_height;
    srv_select_line(state, line);
}

void mouse_move(server_state *state, int32_t y)
{
    srv_status_window *ui = shown(state);
    srv_window_model &w = state->window;
    if (w.drag < 0)
        return;
    const int32_t lines = srv_line_count(state);
    int32_t b = boundary_at(ui, y);
    int32_t marker = b > lines ? lines : b < 1 ? 1 : b == w.selected + 1 ? w.selected : b;
    if (marker == w.drag)
        return;
    srv_set_drag(state, marker);
    uivwad(ui->toolkit, ui->client, nullptr);
}

void mouse_up(server_state *state, int32_t y)
{
    srv_status_window *ui = shown(state);
    uiwnzReleaseCapture(ui->toolkit, ui->window);
    if (state->window.drag < 0)
        return;
    srv_drag_drop(state, boundary_at(ui, y));
}

// After a command: quit once the model asked for it.
void quit_if_asked(server_state *state)
{
    srv_status_window *ui = shown(state);
    if (!state->quit || !ui)
        return;
    // The status window goes through its own close first: destroying every window frees its
    // record under the pointer the window part keeps.
    srv_destroy_window(state);
    uiwsda(ui->toolkit);
    uiwsqu(ui->toolkit);
}

void about(server_state *state)
{
    srv_status_window *ui = shown(state);
    ui_window *dialog = uiwnzCreateDialog(ui->toolkit, srv_message(15106).c_str(), 260, 90);
    if (!dialog)
        return;
    uiwnzSetCallback(dialog, srv_about_dlg_proc, state);
    ui_event start{};
    start.word[0] = UIEV_WIN_SHOWN;
    start.word[1] = reinterpret_cast<uintptr_t>(dialog);
    srv_about_dlg_proc(ui->toolkit, &start, state);
    uiwnru(ui->toolkit, dialog);
    uiwnzCloseWindow(ui->toolkit, dialog);
}

int command_hook(ut_context *tk, const void *message, void *server)
{
    const auto *msg = static_cast<const win_msg *>(message);
    auto *state = static_cast<server_state *>(server);
    srv_status_window *ui = shown(state);
    if (!ui || msg->window != system_of(ui))
        return 0;
    const uint32_t id = static_cast<uint32_t>(msg->wparam & 0xFFFF);
    if (id < SRV_CMD_CANCEL || id > SRV_CMD_ABOUT)
        return 0;
    ui_event event{};
    event.word[0] = SRV_EVENT_COMMAND;
    event.word[1] = reinterpret_cast<uintptr_t>(ui->window);
    event.word[2] = id;
    srv_wnd_proc(tk, &event, state);
    return 1;
}

bool ask_exit(server_state *state)
{
    win_beep();
    const uint32_t ok_cancel_second_default = 0x1 | 0x100;
    return win_message_box(system_of(shown(state)), srv_message(20190).c_str(), title_text().c_str(),
                           ok_cancel_second_default | WIN_MB_ICONWARNING) == WIN_IDOK;
}

win_menu *build_menu(win_menu **first_popup)
{
    win_menu *bar = win_menu_create();
    win_menu *jobs = win_menu_create();
    win_menu *help = win_menu_create();
    if (!bar || !jobs || !help) {
        win_menu_destroy(bar);
        win_menu_destroy(jobs);
        win_menu_destroy(help);
        return nullptr;
    }
    win_menu_insert(jobs, -1, WIN_MF_GRAYED, SRV_CMD_CANCEL, nullptr, srv_message(15101).c_str());
    win_menu_insert(jobs, -1, 0, SRV_CMD_LOG, nullptr, srv_message(15107).c_str());
    win_menu_insert(jobs, -1, WIN_MF_SEPARATOR, 0, nullptr, "");
    win_menu_insert(jobs, -1, 0, SRV_CMD_EXIT, nullptr, srv_message(15103).c_str());
    win_menu_insert(help, -1, 0, SRV_CMD_HELP, nullptr, srv_message(15105).c_str());
    win_menu_insert(help, -1, 0, SRV_CMD_ABOUT, nullptr, srv_message(15106).c_str());
    win_menu_insert(bar, -1, WIN_MF_POPUP, 0, jobs, srv_message(15100).c_str());
    win_menu_insert(bar, -1, WIN_MF_POPUP, 0, help, srv_message(15104).c_str());
    *first_popup = jobs;
    return bar;
}

ui_view *drawn_view(ut_context *tk, ui_view *parent, server_state *state, int32_t width, int32_t height,
                    int32_t white)
{
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK | UIVA_SIZE | UIVA_BACKGROUND;
    a.callback = srv_wnd_proc;
    a.user_data = state;
    a.width = static_cast<int16_t>(width);
    a.height = static_cast<int16_t>(height);
    a.background = white;
    return uivwc(tk, uidnvc(), parent, &a, nullptr);
}

// The window system's events: the session may end only while no job runs.
int ws_event(ut_context *tk, ui_event *event, void *server)
{
    auto *state = static_cast<server_state *>(server);
    if (event->word[0] != UIEV_WS_QUIT || !shown(state))
        return 0;
    if (state->sync_job_running || state->queue_job_running)
        srv_refuse_close(state);
    else
        uiwsqu(tk);
    return 1;
}

}  // namespace

int32_t srv_start_ui(server_state *state, const char *product, uint32_t version, bool launched)
{
    ut_context *tk = utcnc();
    if (!tk)
        return 1;
    if ((!tk->slot[UT_SLOT_APPLICATION] && ssuiapst(0x400000, 0, 1) != 0) || uiapst(tk, nullptr) != 0) {
        utcnd(tk);
        return 1;
    }
    // Single-document mode: the toolkit's root stands for the desktop and is never shown, so
    // the status window is the server's only window on the screen.
    ui_ws_attrs attrs{};
    attrs.mask = 0x31;
    attrs.callback = ws_event;
    attrs.user_data = state;
    attrs.single_document = 1;
    attrs.second_mode = 0;
    if (uiwsst(tk, &attrs) != 0) {
        uiapsh(tk);
        utcnd(tk);
        return 1;
    }
    auto *ui = new srv_status_window;
    ui->toolkit = tk;
    ui->product = product ? product : "";
    ui->version = version;
    state->window.shown = ui;
    // The toolkit reports its start before it can make windows, so the window is made here.
    if (!srv_create_window(state, launched ? 1 : 0)) {
        uiwsqu(tk);
        srv_stop_ui(state);
        return 1;
    }
    return 0;
}

void srv_stop_ui(server_state *state)
{
    srv_status_window *ui = shown(state);
    if (!ui)
        return;
    srv_destroy_window(state);
    uiwssh(ui->toolkit);
    uiapsh(ui->toolkit);
    utcnd(ui->toolkit);
    state->window.shown = nullptr;
    delete ui;
}

void srv_dispatch_window_events(server_state *state)
{
    srv_status_window *ui = shown(state);
    if (!ui)
        return;
    int quit = 0;
    uiwsrnb(ui->toolkit, &quit);
    if (quit)
        state->quit = true;
}

int32_t srv_create_window(server_state *state, int32_t launched)
{
    srv_status_window *ui = shown(state);
    ut_context *tk = ui->toolkit;
    ui->columns = {};
    ui->menu = build_menu(&ui->first_popup);
    if (!ui->menu)
        return 0;
    const int32_t width = win_system_metric(WIN_METRIC_SCREEN_WIDTH) / 2;
    const int32_t height = win_system_metric(WIN_METRIC_SCREEN_HEIGHT) / 4;
    ui->window = uiwnzCreatePopup(tk, 7, title_text().c_str(), width, height);
    if (!ui->window) {
        win_menu_destroy(ui->menu);
        ui->menu = nullptr;
        return 0;
    }
    win_set_menu(system_of(ui), ui->menu, nullptr);
    uiwnzSetCallback(ui->window, srv_wnd_proc, state);
    ui->pens[PEN_MARKER] = uiwsfc(tk, 0, 0, 0);
    ui->pens[PEN_BLACK] = ui->pens[PEN_MARKER];
    ui->pens[PEN_GREY] = uiwsfc(tk, 0x8080, 0x8080, 0x8080);
    ui->pens[PEN_LIGHT_GREY] = uiwsfc(tk, 0xC4C4, 0xC4C4, 0xC4C4);
    ui->pens[PEN_WHITE] = uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF);
    ui->client = drawn_view(tk, uiwnzContentView(ui->window), state, width, height, ui->pens[PEN_LIGHT_GREY]);
    ui->log_pane = ui->client ? drawn_view(tk, ui->client, state, 0, 0, ui->pens[PEN_WHITE]) : nullptr;
    const ui_hook_range commands{WIN_COMMAND, WIN_COMMAND};
    ui->command_hook = ui->log_pane ? ui0mcbr(tk, command_hook, state, &commands) : nullptr;
    const ui_hook_range timers{WIN_TIMER, WIN_TIMER};
    ui->timer_hook = ui->command_hook ? ui0mcbr(tk, mark_timer_hook, state, &timers) : nullptr;
    ui->mark_pending = false;
    if (!ui->timer_hook) {
        srv_destroy_window(state);
        return 0;
    }
    ui->launched = launched != 0;
    state->window.selected = -1;
    state->window.drag = -1;
    state->window.cancel_item = 3;
    state->window.log_shown = false;
    ui->row_height = 1;
    state->window.jobs_changed = jobs_changed;
    state->window.log_changed = log_changed;
    state->confirm_exit = ask_exit;
    uivwmt(tk, ui->client);
    layout(state);
    if (ui->launched)
        win_show_as(system_of(ui), WIN_SW_SHOWMINNOACTIVE);
    uiwnsh(tk, ui->window);
    return 1;
}

void srv_destroy_window(server_state *state)
{
    srv_status_window *ui = shown(state);
    if (!ui || !ui->window)
        return;
    state->window.jobs_changed = nullptr;
    state->window.log_changed = nullptr;
    state->confirm_exit = nullptr;
    if (ui->command_hook)
        ui0mcbu(ui->toolkit, ui->command_hook);
    if (ui->timer_hook)
        ui0mcbu(ui->toolkit, ui->timer_hook);
    if (ui->mark_pending)
        win_kill_timer(system_of(ui), kMarkTimer);
    ui->mark_pending = false;
    win_menu *old = nullptr;
    win_set_menu(system_of(ui), nullptr, &old);
    win_menu_destroy(old ? old : ui->menu);
    uiwnzCloseWindow(ui->toolkit, ui->window);
    ui->window = nullptr;
    ui->client = ui->log_pane = nullptr;
    ui->menu = ui->first_popup = nullptr;
    ui->command_hook = ui->timer_hook = nullptr;
}

int srv_wnd_proc(ut_context *, ui_event *event, void *server)
{
    auto *state = static_cast<server_state *>(server);
    srv_status_window *ui = shown(state);
    if (!ui || !ui->window)
        return 0;
    const auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    const int32_t y = static_cast<int16_t>(event->word[3]);
    switch (event->word[0]) {
    case UIEV_EXPOSE:
        if (view == ui->client) {
            // What the window system exposed, in the view's own coordinates: nothing outside
            // it reaches the screen.
            const ui_rect area{static_cast<int16_t>(event->word[2] & 0xFFFF),
                               static_cast<int16_t>(event->word[2] >> 16),
                               static_cast<int16_t>(event->word[3] & 0xFFFF),
                               static_cast<int16_t>(event->word[3] >> 16)};
            srv_paint_jobs(state, &area);
        }
        else if (view == ui->log_pane)
            paint_log(ui);
        return 1;
    case UIEV_RESIZE:
        if (view != ui->client)
            return 0;
        layout(state);
        return 1;
    case UIEV_BUTTON_DOWN:
        if (view != ui->client || event->word[4] != 1)
            return 0;
        mouse_down(state, y, event->word[5] == 2);
        return 1;
    case UIEV_MOTION:
        if (view != ui->client)
            return 0;
        mouse_move(state, y);
        return 1;
    case UIEV_BUTTON_UP:
        if (view != ui->client || event->word[4] != 1)
            return 0;
        mouse_up(state, y);
        return 1;
    case UIEV_WIN_CLOSED:
        srv_command(state, SRV_CMD_EXIT);
        quit_if_asked(state);
        return 1;
    case SRV_EVENT_COMMAND:
        switch (event->word[2]) {
        case SRV_CMD_CANCEL:
        case SRV_CMD_LOG:
        case SRV_CMD_EXIT:
            srv_command(state, static_cast<int32_t>(event->word[2]));
            quit_if_asked(state);
            break;
        case SRV_CMD_ABOUT: about(state); break;
        default: break;
        }
        return 1;
    default: return 0;
    }
}

void srv_paint_jobs(server_state *state, const ui_rect *exposed)
{
    srv_status_window *ui = shown(state);
    srv_window_model &w = state->window;
    ut_context *tk = ui->toolkit;
    ui->paints += 1;
    paint_box box;
    if (exposed)
        box = {exposed->x, exposed->y, exposed->x + exposed->width, exposed->y + exposed->height};
    const int32_t width = ui->client_width;
    const int32_t right = width - 10;
    sunken_frame(ui, 10, ui->job_top, right, ui->job_bottom, box);
    if (w.log_shown)
        sunken_frame(ui, 10, ui->log_top, right, ui->log_bottom, box);
    const int32_t lines = srv_line_count(state);
    if (lines == 0) {
        w.selected = -1;
        ui->row_height = 1;
        ui->first_row = ui->rows_bottom = 0;
        return;
    }
    ui->row_height = (line_height(tk) + 1) & ~1;
    const srv_columns &laid = columns(state);
    const int32_t *lefts = laid.lefts, *rights = laid.rights;
    const std::string *headers = laid.headers;
    std::copy(lefts, lefts + 3, ui->painted_lefts);
    std::copy(rights, rights + 3, ui->painted_rights);
    const int32_t number_left = lefts[0], status_right = rights[2];

    // A row's glyphs reach at most half a row beyond its box, as far as a change of the jobs
    // marks around the rows that differ: a line of text whose box with that half row round it
    // misses the exposed box cannot reach it.
    const int32_t reach = ui->row_height / 2;
    const auto text_reaches = [&](int32_t top) {
        return top + ui->row_height + reach > box.top && top - reach < box.bottom;
    };
    const auto text_reaches_across = [&](int32_t x, const std::string &text) {
        return x + text_width(tk, text) + reach > box.left && x - reach < box.right;
    };
    const int32_t rise = ascent(tk);
    const int32_t header_top = ui->job_top + kPixelsPerInch / 8;
    const int32_t header_bottom = header_top + ui->row_height;
    for (int i = 0; i < 3; ++i) {
        if (text_reaches(header_top) && text_reaches_across(lefts[i], headers[i])) {
            uigrsf(tk, ui->pens[PEN_BLACK]);
            draw_text(tk, headers[i], lefts[i], header_top, rise);
        }
        line(ui, PEN_BLACK, lefts[i], header_bottom - 1, rights[i], header_bottom - 1, box);
    }
    ui->first_row = header_bottom + 1;
    ui->row_left = number_left;
    ui->row_right = status_right;
    // The rows' texts as a change of the jobs reads them, for the rows this geometry has room
    // for: the same rows the loop below paints.
    row_keys(state, ui->rows_now);
    int32_t top = ui->first_row;
    for (int32_t row = 0; row < lines && top < ui->job_bottom; ++row, top += ui->row_height) {
        const int32_t bottom = std::min(top + ui->row_height, ui->job_bottom);
        const bool selected = row == w.selected;
        if (selected)
            fill(ui, PEN_BLACK, number_left, top, status_right, bottom, box);
        if (!text_reaches(top))
            continue;
        const std::string *texts = ui->rows_now[static_cast<size_t>(row)].texts;
        uigrsf(tk, ui->pens[selected ? PEN_WHITE : PEN_BLACK]);
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t x = text_x(tk, c, texts[c], lefts, rights);
            if (text_reaches_across(x, texts[c]))
                draw_text(tk, texts[c], x, top, rise);
        }
    }
    ui->rows_bottom = top;
    // A paint that showed other rows than the last marking expected (a change nobody marked)
    // leaves the next change to repaint the whole pane.
    const int32_t geometry[4] = {ui->first_row, ui->row_height, ui->job_bottom, ui->client_width};
    if (!std::equal(geometry, geometry + 4, ui->marked_geometry) || ui->marked_drag != w.drag ||
        ui->rows_now != ui->marked_rows)
        ui->marked_rows.clear();
    if (w.drag >= 0 && w.drag != w.selected && w.drag != w.selected + 1) {
        const int32_t y = ui->first_row + w.drag * ui->row_height;
        line(ui, PEN_MARKER, ui->row_left, y, ui->row_right, y, box);
    }
}

int srv_about_dlg_proc(ut_context *tk, ui_event *event, void *server)
{
    srv_status_window *ui = shown(static_cast<server_state *>(server));
    auto *dialog = reinterpret_cast<ui_window *>(event->word[1]);
    switch (event->word[0]) {
    case UIEV_WIN_SHOWN: {
        const uint32_t v = ui->version;
        char text[160];
        snprintf(text, sizeof text, "%s %u.%u.%u.%u.%u", ui->product.c_str(), v >> 24, (v >> 20) & 0xF,
                 (v >> 12) & 0xFF, (v >> 8) & 0xF, v & 0xFF);
        ui->about_text = text;
        ui_view_attrs at{};
        at.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
        at.x = 10;
        at.y = 30;
        at.width = 240;
        at.height = 20;
        at.mask2 = UIVA2_MAPPED;
        at.mapped = 1;
        ui_label_attrs label{};
        label.mask = UILBA_ALIGNMENT | UILBA_LABEL;
        label.label = ui_string{text, -1, 0};
        uilbc(tk, uiwnzContentView(dialog), &at, &label);
        // One button ends the box from the keyboard too: Return presses it as OK, Escape as Cancel.
        ui_view_attrs place{};
        place.mask = UIVA_POSITION | UIVA_SIZE | UIVA_CALLBACK | UIVA_MASK2;
        place.callback = srv_about_dlg_proc;
        place.user_data = server;
        place.x = 90;
        place.y = 58;
        place.width = 80;
        place.height = 26;
        place.mask2 = UIVA2_MAPPED;
        place.mapped = 1;
        ui_pushb_attrs ok{};
        ok.mask = UIPBA_LABEL | UIPBA_ISDEFAULT | UIPBA_ISCANCEL;
        ok.label = ui_string{const_cast<char *>("OK"), -1, 0};
        ok.isdefault = 1;
        ok.iscancel = 1;
        uipbc(tk, uiwnzContentView(dialog), &place, &ok);
        return 1;
    }
    case UIEV_BUTTON_PRESSED:
        uiwnzEndModal(tk, uivwzWindow(reinterpret_cast<ui_view *>(event->word[1])));
        return 1;
    case UIEV_WIN_CLOSED: uiwnzEndModal(tk, dialog); return 1;
    default: return 0;
    }
}

void srv_refuse_close(server_state *state)
{
    srv_status_window *ui = shown(state);
    win_window *system = system_of(ui);
    win_show_as(system, WIN_SW_RESTORE);
    uivwad(ui->toolkit, ui->client, nullptr);
    win_beep();
    win_message_box(system, srv_message(20191).c_str(), title_text().c_str(), 0x40);
}
