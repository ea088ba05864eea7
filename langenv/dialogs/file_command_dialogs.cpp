// The file command dialogs: include ("deuin"), load ("deuld") and log ("deulg"). Each takes a
// file name (typed or chosen with Browse) and option boxes, and runs one command on the file:
// the file argument first, then the checked options' keywords in the order of the boxes.
// Every open starts with an empty name and no options. The load dialog watches the session
// while its command runs and reports the first unit the load made when it did not compile.
//
// Entry points: deuin*, deuld*, deulg* (load, find, instantiate, open, syscontext, set, get,
// destroy, show, accept, cancel, sfile).
#include <cstring>

#include "dei.h"
#include "dialogs_internal.h"

namespace {

// Drives three file dialogs from one set of functions, each working from a constant member record
// that holds what differs between them. Opening finds or loads the window, then show clears its
// fields; Browse fills the name field, and OK runs accept, which turns the fields into a command
// line through build_line and hands it to the interpreter. What the user has entered lives in the
// window's own fields until then. While a load command runs, watch_load also writes into a
// load_watch on accept's stack. The macro at the end generates the public functions for each
// record.
struct member {
    deud::family family;
    const char *file_dialog;
    uint32_t command;
    uint32_t no_name;
    // These view ids come right after the last box, so they move with boxes: three boxes take
    // views 3 to 5 and put ok at 6, one box takes view 3 and puts ok at 4.
    uint32_t ok, cancel, help;
    uint32_t boxes;          // v3 onwards
    uint32_t keywords[3];    // 0: the box adds no keyword
};

// Declared ahead because the records below store them as plain function pointers.
int deuineventproc(ut_context *t, ui_event *event, void *data);
int deuldeventproc(ut_context *t, ui_event *event, void *data);
int deulgeventproc(ut_context *t, ui_event *event, void *data);

const member kInclude{{"deuin", nullptr, DEUIN_MODULE, 9, DEUIN_ERR_NOMEM, sizeof(deud::base), deuineventproc},
                      "deuin_filedlg", DEUIN_COMMAND, DEUIN_ERR_NO_NAME, 6, 7, 8, 3,
                      {0x1910AB10u, 0x1910AB47u, 0x1910AB4Cu}};
const member kLoad{{"deuld", nullptr, DEULD_MODULE, 7, DEULD_ERR_NOMEM, sizeof(deud::base), deuldeventproc},
                   "deuld_filedlg", DEULD_COMMAND, DEULD_ERR_NO_NAME, 4, 5, 6, 1, {0x1910AB4Cu, 0, 0}};
// The third box has keyword 0, so checking it leaves the command as it is and makes accept open
// the log window afterwards.
const member kLog{{"deulg", nullptr, DEULG_MODULE, 9, DEULG_ERR_NOMEM, sizeof(deud::base), deulgeventproc},
                  "deulg_filedlg", DEULG_COMMAND, DEULG_ERR_NO_NAME, 6, 7, 8, 3, {0x1910AB48u, 0x1910AB3Eu, 0}};

enum { V_NAME = 1, V_BROWSE = 2, V_FIRST_BOX = 3 };
constexpr size_t kNameRoom = 512;

deud::base *dialog(ut_context *t, ui_window *w, const member &m) { return deud::of(t, w, m.family.module); }

// Common settings go in between deud::load and deud::finish; a null r leaves them as loaded.
// Returns null when either step fails.
ui_window *load(deu_context *ui, deud_request *r, const member &m)
{
    deud::base *d = deud::load(ui, m.family, false);
    if (!d)
        return nullptr;
    if (r)
        deud::set_common(d, r);
    return deud::finish(ui, m.family, d) ? d->window : nullptr;
}

ui_window *find(deu_context *ui, const member &m) { return deud::find_named(ui, m.family.name); }

// Reuses the window already registered under the member's name, refreshing its common settings
// from r, and loads a new one only when none is found.
ui_window *instantiate(deu_context *ui, deud_request *r, const member &m)
{
    ui_window *w = find(ui, m);
    if (!w)
        return load(ui, r, m);
    if (r)
        if (deud::base *d = dialog(ui->toolkit, w, m))
            deud::set_common(d, r);
    return deucxwinit(ui, w, m.family.module, 0) == 0 ? w : nullptr;
}

uint32_t show(ut_context *t, ui_window *w, const member &m)
{
    deud::base *d = dialog(t, w, m);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    // A dialog already on screen is just raised, so a name or option the user has entered is not
    // wiped by a second open.
    if (d->common.flags & DEUWN_SHOWN)
        return deud::raise(t, d);
    ca_context *c = d->common.ui->context;
    if (uint32_t s = deud::set_field(c, t, deud::sub(d, V_NAME), ""))
        return s;
    for (uint32_t k = 0; k < m.boxes; ++k)
        if (uint32_t s = deud::set_checked(c, t, deud::sub(d, V_FIRST_BOX + k), false))
            return s;
    return deud::show(t, d);
}

// Null means that loading or showing failed; a window that loaded but could not be shown is not
// destroyed here.
ui_window *open(deu_context *ui, deud_request *r, const member &m)
{
    ui_window *w = instantiate(ui, r, m);
    return w && show(ui->toolkit, w, m) == 0 ? w : nullptr;
}

// Callers pass -1 to turn the busy state on and 0 to turn it off.
uint32_t busy(deu_context *ui, int on)
{
    if (int status = uiwsbs(ui->toolkit, on))
        return deud::toolkit_failed(ui->context, status);
    return 0;
}

// What the load dialog learns of the units its command makes.
struct load_watch {
    // The unit being followed, or null while none is; watch_load adopts a new one only when this
    // is null.
    dep_progunit *unit;
    // 0 while nothing has gone wrong, otherwise the error accept will push.
    uint32_t code;
};

// Event 1 adopts a unit, 0x4000 marks the followed unit as failed, and 16 settles it. Events for
// other units are ignored, so units made while one is followed do not disturb the result.
uint32_t watch_load(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *w = reinterpret_cast<load_watch *>(client);
    auto *unit = reinterpret_cast<dep_progunit *>(argument);
    if ((events & 1) && !w->unit) {
        w->unit = unit;
    } else if ((events & 0x4000) && unit && unit == w->unit) {
        w->code = DEULD_ERR_UNIT;
    } else if ((events & 16) && unit && unit == w->unit) {
        // When deppuzero names a different unit, following moves on to that one. When it names the
        // unit itself, a recorded failure is checked against the compiled flag: a unit that
        // compiled after all clears the code, any other turns it into the file error.
        dep_progunit *first = deppuzero(c, unit);
        if (first == unit) {
            if (w->code) {
                deppu_request r{};
                r.mask1 = 0x10;
                deppuget(c, unit, &r);
                w->code = r.compiled ? 0u : uint32_t(DEULD_ERR_FILE);
            }
            w->unit = nullptr;
        } else {
            w->unit = first;
        }
    }
    return 0;
}

// The member's command line from the dialog's fields: the file, then the checked boxes'
// keywords in the order of the boxes.
uint32_t build_line(ut_context *t, deud::base *d, const member &m, std::string *line, std::string *name,
                    bool *open_log_window)
{
    ca_context *c = d->common.ui->context;
    *name = deud::field(t, deud::sub(d, V_NAME), kNameRoom);
    // The error is pushed here as well as returned, so callers just pass the status on.
    if (name->empty()) {
        caxerpush(c, m.no_name, 0, nullptr);
        return m.no_name;
    }
    // The argument keeps a pointer into *name, so that string must stay unchanged until
    // deud::command below has built the line.
    std::vector<deud::argument> args{{0x1910AB11u, name->c_str(), false}};
    *open_log_window = false;
    // In the log dialog, with the first and third boxes checked, args becomes the file and
    // 0x1910AB48, and *open_log_window is true.
    for (uint32_t k = 0; k < m.boxes; ++k) {
        if (!deud::checked(t, deud::sub(d, V_FIRST_BOX + k)))
            continue;
        if (m.keywords[k])
            args.push_back({m.keywords[k], nullptr, false});
        else
            *open_log_window = true;
    }
    return deud::command(d->common.ui, m.command, args, 256, line, false);
}

// Null for a module that belongs to none of the three dialogs.
const member *member_of(uint32_t module)
{
    for (const member *m : {&kInclude, &kLoad, &kLog})
        if (m->family.module == module)
            return m;
    return nullptr;
}

// Builds the line first, so an empty name returns with the dialog still open and nothing run.
// After that the log command takes its own path, while include and load share the busy state and
// the final hide.
uint32_t accept(ut_context *t, ui_window *window, const member &m)
{
    deud::base *d = dialog(t, window, m);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->common.ui;
    ca_context *c = ui->context;
    std::string line, name;
    bool open_log_window = false;
    if (uint32_t s = build_line(t, d, m, &line, &name, &open_log_window))
        return s;
    // Members are told apart by address, so m must refer to the constants themselves and not to a
    // copy.
    if (&m == &kLog) {
        if (uint32_t s = deucxinterpret(ui, line.c_str()))
            return s;
        // The command's success is not taken as proof that a log is open: the interpreter instance
        // is asked for its log, and without one the dialog stays up and 0 is returned.
        depcx_request q{};
        q.mask0 = 1u << 12;
        depcxget(ui->session, &q);
        deiin_request r{};
        r.mask = 0x80000;
        if (!q.interpreter || deiinget(c, static_cast<dei_instance *>(q.interpreter), &r) != 0 || !r.log)
            return 0;
        uint32_t s = deud::hide(t, d);
        // The log window opens only once the dialog has been hidden without error.
        if (!s && open_log_window)
            deulwopen(ui, nullptr);
        return s;
    }
    if (uint32_t s = busy(ui, -1))
        return s;
    if (&m == &kInclude) {
        deucxinterpret(ui, line.c_str());
    } else {
        load_watch watch{nullptr, 0};
        depcx_request q{};
        q.mask0 = 1u << 13;
        depcxget(ui->session, &q);
        caob_attributes o{};
        o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        o.event_mask = 1 | 16 | 0x4000;
        o.callback = watch_load;
        // The address of watch serves as the key too, which lets caobremove take out exactly this
        // registration.
        o.key = reinterpret_cast<uintptr_t>(&watch);
        o.client = reinterpret_cast<uintptr_t>(&watch);
        // Without an observer list, or when registering fails, the load still runs but nothing is
        // reported from watch.
        const bool watching = q.observers && caobappend(c, q.observers, &o) == 0;
        deucxinterpret(ui, line.c_str());
        // Must happen before watch goes out of scope, since the observer holds its address.
        if (watching)
            caobremove(c, q.observers, reinterpret_cast<uintptr_t>(&watch));
        // A unit still followed means the failure was never settled by event 16, so the message
        // names that unit, cut to 30 characters. A settled failure has cleared unit and names the
        // file instead.
        if (watch.code && watch.unit)
            caxer1push(c, DEULD_ERR_UNIT, deud::unit_name(c, watch.unit).substr(0, 30).c_str());
        else if (watch.code)
            caxer1push(c, DEULD_ERR_FILE, name.c_str());
    }
    busy(ui, 0);
    return deud::hide(t, d);
}

// Loads the file dialog on first use and finds it again later. Cancelling returns 0 and leaves the
// name field as it was.
uint32_t browse(ut_context *t, ui_window *window, const member &m)
{
    deud::base *d = dialog(t, window, m);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->common.ui;
    ca_context *c = ui->context;
    ui_file_dialog *files = deucxffind(ui, m.file_dialog);
    if (!files)
        files = deucxfload(ui, m.file_dialog);
    if (!files)
        return caxercode(c);
    int32_t cancelled = 0;
    if (int status = uifdru(t, files, &cancelled))
        return deud::toolkit_failed(c, status);
    if (cancelled)
        return 0;
    ui_file_dialog_attrs a{};
    a.mask = 0x20;
    if (int status = uifdg(t, files, &a))
        return deud::toolkit_failed(c, status);
    // A negative length marks text that ends in a NUL. The path is copied before uifdf is called
    // on the attributes that hold it.
    std::string chosen = a.path.text ? std::string(a.path.text, a.path.length < 0 ? std::strlen(a.path.text)
                                                                                    : size_t(a.path.length))
                                     : std::string();
    uifdf(t, &a);
    return deud::set_field(c, t, deud::sub(d, V_NAME), chosen);
}

int events(ut_context *t, ui_event *event, void *data, const member &m)
{
    auto *d = static_cast<deud::base *>(data);
    if (!d)
        return 0;
    deu_context *ui = d->common.ui;
    // Returns no result in any case, even for a button it handled; the statuses of the actions are
    // dropped here because their errors are already pushed where they arise.
    const auto own = [&](ui_event *, ui_view *view) -> std::optional<int> {
        switch (event->word[0]) {
        case UIEV_BUTTON_PRESSED:
            if (view == deud::sub(d, m.ok))
                accept(t, d->window, m);
            else if (view == deud::sub(d, m.cancel))
                deud::hide(t, d);
            else if (view == deud::sub(d, V_BROWSE))
                browse(t, d->window, m);
            else if (view == deud::sub(d, m.help))
                deucxhelp(ui, d->window);
            break;
        default:
            break;
        }
        return std::nullopt;
    };
    return deud::frame_events(t, event, d, own, [&] { deud::hide(t, d); }, deud::nothing_more);
}

// The family record has no room for a member argument, so each dialog needs its own procedure to
// bind its record.
int deuineventproc(ut_context *t, ui_event *event, void *data) { return events(t, event, data, kInclude); }
int deuldeventproc(ut_context *t, ui_event *event, void *data) { return events(t, event, data, kLoad); }
int deulgeventproc(ut_context *t, ui_event *event, void *data) { return events(t, event, data, kLog); }

ca_context *context_of(ut_context *t, ui_window *w, const member &m)
{
    deud::base *d = dialog(t, w, m);
    return d ? d->common.ui->context : nullptr;
}

// A window that is not this dialog is passed over and still gives 0, as in get; destroy and
// hide_member return DEUCX_ERR_NO_SESSION instead.
uint32_t set(ut_context *t, ui_window *w, const deud_request *r, const member &m)
{
    if (deud::base *d = dialog(t, w, m))
        deud::set_common(d, r);
    return 0;
}

uint32_t get(ut_context *t, ui_window *w, deud_request *r, const member &m)
{
    if (deud::base *d = dialog(t, w, m))
        deud::get_common(d, r);
    return 0;
}

uint32_t destroy(ut_context *t, ui_window *w, const member &m)
{
    deud::base *d = dialog(t, w, m);
    return d ? deucxwremove(d->common.ui, w) : DEUCX_ERR_NO_SESSION;
}

uint32_t hide_member(ut_context *t, ui_window *w, const member &m)
{
    deud::base *d = dialog(t, w, m);
    return d ? deud::hide(t, d) : DEUCX_ERR_NO_SESSION;
}

// The macro below forms these names as prefix##hide for its cancel function, so a new prefix needs
// its own hide function here.
uint32_t deuinhide(ut_context *t, ui_window *w) { return hide_member(t, w, kInclude); }
uint32_t deuldhide(ut_context *t, ui_window *w) { return hide_member(t, w, kLoad); }
uint32_t deulghide(ut_context *t, ui_window *w) { return hide_member(t, w, kLog); }

}  // namespace

// Gives the line OK would run without running it. The window's descriptor tells which of the three
// dialogs it is, so the caller need not know; a null or foreign window gives DEUCX_ERR_NO_SESSION.
uint32_t deud::file_command_line(ut_context *t, ui_window *window, std::string *line)
{
    deuwn_descriptor *w = window ? deuwnearg(t, window) : nullptr;
    const member *m = w ? member_of(w->module) : nullptr;
    deud::base *d = m ? dialog(t, window, *m) : nullptr;
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    std::string name;
    bool open_log_window = false;
    return build_line(t, d, *m, line, &name, &open_log_window);
}

// The unprefixed calls in the bodies reach the shared functions in the unnamed namespace above.
#define DEUD_FILE_MEMBER(prefix, m)                                                                                  \
    ui_window *prefix##load(deu_context *ui, deud_request *r) { return load(ui, r, m); }                           \
    ui_window *prefix##find(deu_context *ui) { return find(ui, m); }                                               \
    ui_window *prefix##instantiate(deu_context *ui, deud_request *r) { return instantiate(ui, r, m); }             \
    ui_window *prefix##open(deu_context *ui, deud_request *r) { return open(ui, r, m); }                           \
    ca_context *prefix##syscontext(ut_context *t, ui_window *w) { return context_of(t, w, m); }                   \
    uint32_t prefix##set(ut_context *t, ui_window *w, const deud_request *r) { return set(t, w, r, m); }         \
    uint32_t prefix##get(ut_context *t, ui_window *w, deud_request *r) { return get(t, w, r, m); }               \
    uint32_t prefix##destroy(ut_context *t, ui_window *w) { return destroy(t, w, m); }                           \
    uint32_t prefix##show(ut_context *t, ui_window *w) { return show(t, w, m); }                                 \
    uint32_t prefix##accept(ut_context *t, ui_window *w) { return accept(t, w, m); }                             \
    uint32_t prefix##cancel(ut_context *t, ui_window *w) { return prefix##hide(t, w); }                        \
    uint32_t prefix##sfile(ut_context *t, ui_window *w) { return browse(t, w, m); }

DEUD_FILE_MEMBER(deuin, kInclude)
DEUD_FILE_MEMBER(deuld, kLoad)
DEUD_FILE_MEMBER(deulg, kLog)
