// What the dialogs share: loading a dialog's window with its descriptor and subviews, the
// family's set and get of the common fields, showing and hiding, the frame of their event
// procedures, reading and writing the controls, and formatting one command line and running
// it through the UI context.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "deud.h"
#include "kolvane_controls.h"
#include "ui_internal.h"

namespace deud {

// The first fields of every dialog's descriptor: the family's, then its window.
struct base {
    deuwn_descriptor common;
    ui_window *window;
};

struct family {
    const char *name;
    const char *modal_name;  // null: no modal variant
    uint32_t module;
    uint32_t subviews;
    uint32_t no_memory;
    size_t size;  // the whole descriptor, zero-filled at load
    ui_event_callback handler;
};

// Loads the family's window and a descriptor of family.size bytes with its subviews and the
// handler on the window and every view of its content; null with the error pushed. The caller
// fills its own fields and the record, then calls finish.
base *load(deu_context *ui, const family &f, bool modal);
// The window-init call (first time) and the window list; false when either failed, and then
// the window and descriptor are gone.
bool finish(deu_context *ui, const family &f, base *d);
// Undoes load.
void discard(deu_context *ui, base *d);
// At the window's destruction: handlers off, subviews and descriptor freed.
void release(ut_context *t, base *d);

// The frame of every dialog's event procedure: the chained procedure sees each event first;
// `own` answers the dialog's own events (the event and its view; an answer it gives is the
// procedure's at once); a close of the shown dialog, from its frame or the session, runs
// `closing`; at the window's destruction `ending` frees what the dialog holds beside its
// descriptor, which is then released. The session's errors are shown after every event.
template <class Own, class Closing, class Ending>
int frame_events(ut_context *t, ui_event *event, base *d, Own own, Closing closing, Ending ending)
{
    if (d->common.chained)
        d->common.chained(t, event, reinterpret_cast<void *>(d->common.chained_data));
    deu_context *ui = d->common.ui;
    switch (event->word[0]) {
    case UIEV_WIN_CLOSED:
    case DEU_EV_CLOSE:
        if (d->common.flags & DEUWN_SHOWN)
            closing();
        break;
    case UIEV_WIN_DESTROY:
    case DEU_EV_DESTROY:
        ending();
        release(t, d);
        break;
    default:
        if (const std::optional<int> answer = own(event, reinterpret_cast<ui_view *>(event->word[1])))
            return *answer;
        break;
    }
    deucxperrors(ui, 1);
    return 0;
}
inline void nothing_more() {}

// The dialog of a window when it is of the module; null otherwise.
base *of(ut_context *t, ui_window *window, uint32_t module);
ui_window *find_named(deu_context *ui, const char *name);

inline ui_view *sub(const base *d, uint32_t i) { return i < d->common.subview_count ? d->common.subviews[i] : nullptr; }

// The family's request fields (chained 0x1, client 0x2, ui 0x4, shown 0x8, modal 0x10).
void set_common(base *d, const deud_request *r);
void get_common(const base *d, deud_request *r);

uint32_t show(ut_context *t, base *d);   // shown flag, uiwnsh, open in the UI context
uint32_t raise(ut_context *t, base *d);  // uiwnra
uint32_t hide(ut_context *t, base *d);   // when shown: flag off, uiwnhi, closed in the UI context

uint32_t toolkit_failed(ca_context *c, int status);

// A text field's text, at most `room` bytes cut on a character boundary when cut is true;
// *longer tells whether the field held more.
std::string field(ut_context *t, ui_view *v, size_t room = 0, bool *longer = nullptr);
uint32_t set_field(ca_context *c, ut_context *t, ui_view *v, const std::string &text);
bool checked(ut_context *t, ui_view *v);
uint32_t set_checked(ca_context *c, ut_context *t, ui_view *v, bool on);
uint32_t enable(ca_context *c, ut_context *t, ui_view *v, bool on);
std::string edit_text(ut_context *t, ui_view *v);
uint32_t set_edit_text(ca_context *c, ut_context *t, ui_view *v, const std::string &text);
std::string label(ut_context *t, ui_view *v);
uint32_t set_label(ca_context *c, ut_context *t, ui_view *v, const std::string &text);
// The text view of a scrolled text subview (the view itself when it is a text view).
ui_view *text_view_of(ut_context *t, ui_view *v);

// One argument of a command line: a keyword, its value (none when null), the quoting flag.
struct argument {
    uint32_t keyword;
    const char *value;
    bool as_is;
};

// Formats the command into `room` bytes (a line that does not fit fails with the
// formatter's message) and, when run is true, interprets it through the UI context. The
// formatted line is left in *line when given.
uint32_t command(deu_context *ui, uint32_t word, const std::vector<argument> &arguments, size_t room,
                 std::string *line = nullptr, bool run = true);

// The unit's name (empty for none).
std::string unit_name(ca_context *c, dep_progunit *unit);

// The program unit and line an active interpreter's source pane shows, when there is one.
bool stopped_place(deu_context *ui, dep_progunit **unit, int32_t *line);

// A log file's bytes as the session can show them: NULs, and in a UTF-8 session bytes that
// start no whole character, become "?".
std::string displayable(const std::string &bytes, bool utf8);

// A database server's banner with every line after the first indented three blanks.
std::string indented_banner(const std::string &banner);

// The command line a file command dialog's OK runs, from its fields as they stand.
uint32_t file_command_line(ut_context *t, ui_window *window, std::string *line);

}  // namespace deud
