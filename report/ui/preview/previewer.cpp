// The runtime previewers of a screen or preview run: every previewer of the run shows the
// pages of one formatting run, formatted on demand the first time a page at or beyond the
// last formatted one is asked for. The first previewer starts the formatting run, later ones
// share it, and the last one to close finishes it.
//
// Entry points: prev_run_screen (run control's one-report run), prev_create, prev_close,
// prev_show_page, prev_go_to_typed_page, prev_fatal_result, run_message_alert_callback.
// The window itself is previewer_window.cpp; printing and mailing print_and_mail.cpp.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media_playback.h"
#include "preview_internal.h"

#include "format.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "run_context.h"
#include "runctl.h"
#include "win.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

void clear_pending(run_context *rc)
{
    rc->pending_flags = 0;
    rc->pending_kind = 0;
    rc->pending_code = 0;
}

void show_pending(run_context *rc)
{
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    clear_pending(rc);
}

void set_busy(run_context *rc, int32_t on)
{
    if (rc->busy)
        rc->busy(rc, 0, on);
}

void close_status(run_context *rc)
{
    if (rc->status_close)
        rc->status_close(rc);
}

void set_field_text(ut_context *tk, ui_view *field, const char *text)
{
    if (!field)
        return;
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    a.value = ui_string{const_cast<char *>(text), -1, 0};
    uifis(tk, field, &a);
}

std::string field_text(ut_context *tk, ui_view *field)
{
    if (!field)
        return {};
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    if (uifig(tk, field, &a) != 0)
        return {};
    std::string text = a.value.text ? std::string(a.value.text, a.value.length >= 0 ? size_t(a.value.length)
                                                                                   : std::strlen(a.value.text))
                                    : std::string();
    uifif(tk, &a);
    return text;
}

void enable(prev_record *p, int32_t control, int32_t on)
{
    p->enabled[control - 1] = on;
    if (ui_view *view = p->controls[control - 1]) {
        ui_view_attrs a{};
        a.mask = UIVA_ENABLED;
        a.enabled = on;
        uivws(prev_toolkit(p->rc), view, &a);
    }
}

// The close callback of the previewer's window record: the shell closes its document's windows.
void close_from_shell(run_context *rc, void *previewer) { prev_close(rc, static_cast<prev_record *>(previewer)); }

// The window goes into the current document's window list, so that the shell finds it by its
// kind (104, or 106 when modal) and closes it with its document.
int32_t enter_in_shell(run_context *rc, prev_record *p)
{
    shell_record *shell = rc->ui_shell;
    if (!shell || !shell->current || !p->window)
        return 0;
    p->document = shell->current;
    if (shell_open_window(rc, p->window, p->modal ? 106 : 104, p->document, nullptr, 10018, close_from_shell, p,
                          nullptr, nullptr) != 0) {
        p->document = nullptr;
        return 1;
    }
    return 0;
}

}  // namespace

const prev_page_source *prev_formatter_source()
{
    static const prev_page_source formatter{fmt_format_next_page, fmt_query_page_state, fmt_query_last_page};
    return &formatter;
}

ut_context *prev_toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }
prev_shared *prev_shared_of(run_context *rc) { return static_cast<prev_shared *>(rc->previewers); }

int32_t prev_fatal_result(int32_t code)
{
    if (code == 65 || code == 66 || code == 1800 || code == -1 || code > 4232)
        return code;
    return 0;
}

int32_t prev_open_count(run_context *rc)
{
    prev_shared *s = prev_shared_of(rc);
    return s ? int32_t(s->open.size()) : 0;
}

prev_record *prev_open_previewer(run_context *rc, int32_t index)
{
    prev_shared *s = prev_shared_of(rc);
    return s && index >= 0 && size_t(index) < s->open.size() ? s->open[size_t(index)] : nullptr;
}

int32_t prev_formatted_pages(run_context *rc)
{
    prev_shared *s = prev_shared_of(rc);
    return s ? s->formatted : 0;
}

uint32_t prev_format_page(run_context *rc, prev_shared *s, int32_t asked, int32_t *number, page_record **page)
{
    *number = 0;
    *page = nullptr;
    if (!s || !s->started)
        return 0;
    int32_t reached = 0;
    uint32_t result = s->source->format(rc, asked, &reached);
    s->formatted = std::max(s->formatted, reached);
    if (prev_fatal_result(int32_t(result)) || reached < 1)
        return result;
    if (uint32_t e = s->pages->bitmap_page(rc, s->pages->user, reached, page))
        return e;
    *number = reached;
    return result;
}

prev_record *prev_create(run_context *rc, const char *destination_name, const char *destination_format,
                         int32_t destination, int32_t mode, int32_t modal)
{
    prev_shared *s = prev_shared_of(rc);
    if (!s || !s->pages) {
        err_report_message(rc, K25_DESTINATION_TYPE_CANNOT_BE_USED_FOR, nullptr);
        return nullptr;
    }
    rc->run_record |= RUN_RECORD_OUTPUT;
    if (mode != PREV_MODE_BITMAP && mode != PREV_MODE_CHARACTER)
        mode = rc->mode_value == 1 ? PREV_MODE_BITMAP : PREV_MODE_CHARACTER;
    auto *p = new prev_record{};
    p->rc = rc;
    p->shared = s;
    p->destination = destination;
    p->destination_name = destination_name;
    p->destination_format = destination_format;
    p->mode = mode;
    p->modal = modal ? 1 : 0;
    p->page_width = p->page_height = 350;
    set_busy(rc, 1);
    bool failed = false;
    uint32_t result = 0;
    if (s->open.empty()) {
        if (!modal)
            stw_open(rc, 0);
        // The pages are formatted for the screen here: the preview destination's printer
        // metrics are the printer's own once one is chosen (a preview printer is the shell's).
        if (!s->started) {
            if (uint32_t e = s->pages->start(rc, s->pages->user)) {
                failed = true;
                result = e;
            } else {
                s->started = true;
            }
        }
    }
    int32_t number = 0;
    page_record *page = nullptr;
    if (!failed) {
        result = prev_format_page(rc, s, 1, &number, &page);
        if (prev_fatal_result(int32_t(result)) || !page) {
            if (s->open.empty()) {
                s->pages->finish(rc, s->pages->user);
                s->started = false;
                s->finished = true;
            }
            if (!prev_fatal_result(int32_t(result)))
                err_report_message(rc, K25_NO_PAGE_OF_REPORT_FALLS_WITHIN, nullptr);
            s->result = 594;
            failed = true;
        }
    }
    if (!failed && rc->first_page_ready)
        rc->first_page_ready(rc, rc->first_page_data);
    if (!failed) {
        p->page_width = prev_page_pixels(page->across, page->panel_width, s->resolution, 0);
        p->page_height = prev_page_pixels(page->down, page->panel_height, s->resolution, 0);
        s->open.push_back(p);
        if (!s->owner)
            s->owner = p;
        if (prev_build_window(rc, p) != 0 || enter_in_shell(rc, p) != 0)
            failed = true;
    }
    if (failed) {
        close_status(rc);
        show_pending(rc);
        set_busy(rc, 0);
        prev_close(rc, p);
        if (modal)
            set_busy(rc, 1);
        return nullptr;
    }
    prev_show_page(rc, p, -2);
    close_status(rc);
    if (!modal)
        return p;
    // Modal: the caller waits until every previewer of the run has closed, since a further
    // previewer opened from this one goes on showing the same run. Help meanwhile is the
    // modal previewer's.
    ut_context *tk = prev_toolkit(rc);
    if (rc->ui_shell)
        rc->ui_shell->help_kind_override = 106;
    while (!s->open.empty()) {
        int quit = 0;
        uiwsrnb(tk, &quit);
        if (quit || s->open.empty())
            break;
        // What the pass drew goes to the screen before the loop waits for the user.
        win_display_flush();
        // Headless nobody is there to close the window: the run ends with the pages shown.
        if (!win_on_display())
            break;
        win_msg msg{};
        if (!win_wait(&msg))
            break;
        win_dispatch(&msg);
    }
    while (!s->open.empty())
        prev_close(rc, s->open.back());
    if (rc->ui_shell)
        rc->ui_shell->help_kind_override = 0;
    return nullptr;
}

void prev_close(run_context *rc, prev_record *p)
{
    if (!p)
        return;
    prev_shared *s = p->shared;
    auto at = std::find(s->open.begin(), s->open.end(), p);
    const bool listed = at != s->open.end();
    if (listed)
        s->open.erase(at);
    if (p->document)
        shell_release_window(rc, p->window, p->document);
    p->document = nullptr;
    prev_destroy_window(rc, p);
    if (!s->open.empty() && s->owner == p)
        s->owner = s->open.front();
    if (s->open.empty()) {
        s->owner = nullptr;
        // What a live button started goes with the last previewer, and the media libraries
        // with it.
        media_stop(rc);
        media_stop_libraries(rc);
        if (s->started) {
            s->pages->finish(rc, s->pages->user);
            s->started = false;
            s->finished = true;
        }
    }
    if (listed && s->open.empty() && !p->modal)
        run_interactive_finish(rc);
    delete p;
}

int32_t prev_show_page(run_context *rc, prev_record *p, int32_t request)
{
    ut_context *tk = prev_toolkit(rc);
    if ((request == -2 || request == -4) && p->current_page_number == 1) {
        win_beep();
        return 0;
    }
    int32_t asked = request == -4   ? p->current_page_number - 1
                    : request == -3 ? p->current_page_number + 1
                    : request == -2 ? 1
                                    : request;
    int32_t number = 0;
    page_record *page = nullptr;
    const uint32_t result = prev_format_page(rc, p->shared, asked, &number, &page);
    const int32_t interrupted = rc->interrupt_flag != 0 ? 1 : 0;
    if (prev_fatal_result(int32_t(result)) || !number || !page) {
        prev_close(rc, p);
        return interrupted;
    }
    const std::string text = std::to_string(number);
    set_field_text(tk, p->page_field, text.c_str());
    int32_t more = 0;
    p->shared->source->last_page(rc, number + 1, &more);
    enable(p, 2, more);
    enable(p, 4, more);
    enable(p, 1, number > 1);
    enable(p, 3, number > 1);
    const int32_t either = more || number > 1;
    enable(p, 5, either);
    enable(p, 6, either);
    set_busy(rc, 0);
    prev_set_page(rc, p, page, number);
    return interrupted;
}

int32_t prev_parse_page_number(const char *text, int32_t *page)
{
    *page = 0;
    const char *c = text ? text : "";
    while (*c == ' ' || *c == '\t')
        ++c;
    bool negative = false;
    if (*c == '+' || *c == '-')
        negative = *c++ == '-';
    if (*c < '0' || *c > '9')
        return -1;
    int64_t value = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        value = value * 10 + (*c - '0');
        if (value > INT32_MAX)
            return -1;
    }
    while (*c == ' ' || *c == '\t')
        ++c;
    if (*c)
        return -1;
    if (negative || value == 0)
        return 0;
    *page = int32_t(value);
    return 1;
}

void prev_go_to_typed_page(run_context *rc, prev_record *p)
{
    ut_context *tk = prev_toolkit(rc);
    const std::string text = field_text(tk, p->page_field);
    int32_t page = 0;
    const int32_t verdict = prev_parse_page_number(text.c_str(), &page);
    if (verdict < 0) {
        // The run's number parser says what is wrong with the text.
        int32_t ignored = 0;
        if (fe_parse_decimal_value(rc, text.c_str(), &ignored, 0))
            err_report_message(rc, K25_VALUE_IS_NOT_DECIMAL_NUMBER, nullptr);
        set_field_text(tk, p->page_field, "");
        return;
    }
    // Zero, and a negative number (which would otherwise ask for the last, first, next or
    // previous page), are no page.
    if (verdict == 0) {
        err_report_message(rc, K25_VALUE_IS_NOT_DECIMAL_NUMBER, nullptr);
        set_field_text(tk, p->page_field, "");
        return;
    }
    int32_t formatted = 0;
    p->shared->source->page_state(rc, page, &formatted);
    set_busy(rc, 1);
    if (!formatted)
        stw_open(rc, 1);
    const int32_t interrupted = prev_show_page(rc, p, page);
    close_status(rc);
    // The previewer is gone when the page could not be shown.
    if (std::find(p->shared->open.begin(), p->shared->open.end(), p) == p->shared->open.end())
        return;
    if (!interrupted && p->current_page_number < page) {
        char shown[16];
        std::snprintf(shown, sizeof shown, "%u", static_cast<unsigned>(p->current_page_number));
        err_set_message_arg(rc, 0, shown, 1);
        err_report_message(rc, K25_REPORT_HAS_ONLY_PAGES, nullptr);
    }
}

void prev_navigate(run_context *rc, prev_record *p, int32_t request)
{
    // The next and the last page may have to be formatted first: the status window shows it,
    // with Interrupt for the last page, which may be far.
    if (request == -3 || request == -1) {
        int32_t ready = 0;
        p->shared->source->page_state(rc, request == -1 ? -1 : p->current_page_number + 1, &ready);
        set_busy(rc, 1);
        if (!ready)
            stw_open(rc, request == -1 ? 1 : 0);
        prev_show_page(rc, p, request);
        close_status(rc);
        return;
    }
    prev_show_page(rc, p, request);
}

void run_message_alert_callback(run_context *rc, const char *text)
{
    set_busy(rc, 0);
    fe_alert(rc, 1, 0, text, 10306, 0, 0, 1, 0, nullptr);
    if (rc->shell && rc->busy)
        set_busy(rc, 1);
}

int32_t prev_run_screen(run_context *rc, out_formatter *pages, const run_output_request *request)
{
    ut_context *tk = prev_toolkit(rc);
    if (!tk) {
        err_report_message(rc, K25_WINDOW_SYSTEM_CANNOT_BE_STARTED, nullptr);
        return 3000;
    }
    // The window system runs for the previewer's time when nobody started it before.
    const bool own_windows = shell_start_run_windows(tk) != 0;
    prev_shared shared{};
    shared.pages = pages;
    shared.request = request;
    void *outer = rc->previewers;
    rc->previewers = &shared;
    // While the pages are on the screen the run's messages come in alerts.
    const run_message_hook hook = rc->message_hook;
    const int32_t active = rc->hook_active;
    rc->message_hook = run_message_alert_callback;
    rc->hook_active = 1;
    prev_create(rc, request->desname, request->desformat, request->destype, PREV_MODE_BITMAP, 1);
    rc->message_hook = hook;
    rc->hook_active = active;
    if (shared.started) {
        pages->finish(rc, pages->user);
        shared.started = false;
    }
    rc->previewers = outer;
    if (own_windows)
        uiwssh(tk);
    return shared.result;
}
