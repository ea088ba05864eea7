// The two dialogs that name a library and where it lives (file system, database, or either):
// the open library dialog "deuol" (open a library, or save an open library under a new name)
// and the attach library dialog "deual". OK runs the open, save or attach command a person
// would type; Browse fills the name from the database's libraries or a file dialog. Run
// modally, each hands back the library the session reports.
//
// Entry points: deuolload, deuolfind, deuolinstantiate, deuolopen, deuolsyscontext, deuolset,
// deuolget, deuoldestroy, deuolshow, deuolaccept, deuolcancel, deuolrun, deuoleventproc,
// deuolhide, deuolbrowse; the same of deual* with deualattach in place of deuolrun.
#include <cstring>

#include "dialogs_internal.h"

namespace {

enum { V_NAME = 1, V_BROWSE = 2, V_PROMPT = 3, V_FILES = 4, V_DATABASE = 5, V_EITHER = 6, V_OK = 7, V_CANCEL = 8,
       V_HELP = 9 };

struct place_dialog {
    deud::base base;
    dep_namespace *ns;
    dep_open_library *library;  // the open dialog's save-as mode
    dep_attached *position;     // the attach dialog's
};

int open_events(ut_context *t, ui_event *event, void *data);
int attach_events(ut_context *t, ui_event *event, void *data);

const deud::family kOpen{"deuol", nullptr, DEUOL_MODULE, 10, DEUOL_ERR_NOMEM, sizeof(place_dialog), open_events};
const deud::family kAttach{"deual", nullptr, DEUAL_MODULE, 10, DEUAL_ERR_NOMEM, sizeof(place_dialog),
                           attach_events};

place_dialog *dialog(ut_context *t, ui_window *w, const deud::family &f)
{
    return reinterpret_cast<place_dialog *>(deud::of(t, w, f.module));
}

ui_view *sub(place_dialog *d, uint32_t i) { return deud::sub(&d->base, i); }

bool radio_on(ut_context *t, ui_view *v)
{
    ui_radio_attrs a{};
    a.mask = 0x2;
    return v && uirdg(t, v, &a) == 0 && a.value == 1;
}

void set_radio(ut_context *t, ui_view *v, bool on)
{
    if (!v)
        return;
    ui_radio_attrs a{};
    a.mask = 0x2;
    a.value = on ? 1 : 0;
    uirds(t, v, &a);
}

bool connected(deu_context *ui)
{
    depcx_request s{};
    s.mask0 = 1u << 10;
    return ui->session && depcxget(ui->session, &s) == 0 && s.connection;
}

// The location buttons: without a connection only the file system; else the UI context's
// default (0 either, 1 file system, 2 database), the save form never offering "either".
uint32_t set_places(ut_context *t, place_dialog *d, bool either_allowed)
{
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    if (!connected(ui)) {
        deud::enable(c, t, sub(d, V_DATABASE), false);
        deud::enable(c, t, sub(d, V_EITHER), false);
        set_radio(t, sub(d, V_FILES), true);
        set_radio(t, sub(d, V_DATABASE), false);
        set_radio(t, sub(d, V_EITHER), false);
        return 0;
    }
    deud::enable(c, t, sub(d, V_DATABASE), true);
    deud::enable(c, t, sub(d, V_EITHER), true);
    const uint32_t where = ui->library_location;
    set_radio(t, sub(d, V_FILES), where == 1 || (where == 0 && !either_allowed));
    set_radio(t, sub(d, V_DATABASE), where == 2);
    set_radio(t, sub(d, V_EITHER), where == 0 && either_allowed);
    return 0;
}

uint32_t put_name(ca_context *, deu_context *ui, const char *name, void *argument)
{
    auto *slot = static_cast<ui_view **>(argument);
    return deud::set_field(ui->context, ui->toolkit, *slot, name ? name : "");
}

uint32_t browse(ut_context *t, place_dialog *d, const char *file_dialog)
{
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    if (radio_on(t, sub(d, V_DATABASE))) {
        deudd_request r{};
        r.mask = 0x20 | 0x40 | 0x80;
        r.source = deudllist;
        r.accept = put_name;
        r.accept_data = &d->base.common.subviews[V_NAME];
        r.fill_on_show = 1;
        ui_window *w = deuddinstantiate(ui, &r);
        if (!w)
            return caxercode(c);
        int32_t cancelled = 1;
        return deuddrun(t, w, &cancelled);
    }
    ui_file_dialog *files = deucxffind(ui, file_dialog);
    if (!files)
        files = deucxfload(ui, file_dialog);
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
    std::string chosen = a.path.text ? std::string(a.path.text, a.path.length < 0 ? std::strlen(a.path.text)
                                                                                    : size_t(a.path.length))
                                     : std::string();
    uifdf(t, &a);
    return deud::set_field(c, t, sub(d, V_NAME), chosen);
}

uint32_t namespace_path(ca_context *c, dep_namespace *ns, std::string *path)
{
    depns_request n{};
    n.mask = 0x800;
    if (uint32_t e = depnsget(c, ns, &n))
        return e;
    *path = n.path ? n.path : "/";
    deu::release(c, n.path);
    return 0;
}

uint32_t busy(deu_context *ui, int on)
{
    if (!ui->context)
        return 0;
    if (int status = uiwsbs(ui->toolkit, on))
        return deud::toolkit_failed(ui->context, status);
    return 0;
}

uint32_t location_argument(ut_context *t, place_dialog *d, std::vector<deud::argument> *args)
{
    if (!radio_on(t, sub(d, V_EITHER)))
        args->push_back({radio_on(t, sub(d, V_DATABASE)) ? 0x1910AB0Fu : 0x1910AB49u, nullptr, false});
    return 0;
}

// The line runs busy; a command that succeeded closes the dialog.
uint32_t run_line(ut_context *t, place_dialog *d, uint32_t command, const std::vector<deud::argument> &args,
                  size_t room)
{
    deu_context *ui = d->base.common.ui;
    std::string line;
    if (uint32_t s = deud::command(ui, command, args, room, &line, false))
        return s;
    if (uint32_t s = busy(ui, -1))
        return s;
    uint32_t status = deucxinterpret(ui, line.c_str());
    if (!status)
        status = deud::hide(t, &d->base);
    const uint32_t cleared = busy(ui, 0);
    return status ? status : cleared;
}

uint32_t stored_result(ca_context *, uintptr_t, uint32_t, uintptr_t argument, uintptr_t client)
{
    *reinterpret_cast<void **>(client) = reinterpret_cast<void *>(argument);
    return 0;
}

// Runs the shown dialog modally, watching the session for the event: what it reported last.
void *run_watching(deu_context *ui, ui_window *w, uint32_t event)
{
    ca_context *c = ui->context;
    depcx_request s{};
    s.mask0 = 1u << 13;
    if (depcxget(ui->session, &s) != 0 || !s.observers)
        return nullptr;
    void *result = nullptr;
    caob_attributes o{};
    o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    o.event_mask = event;
    o.callback = stored_result;
    o.key = reinterpret_cast<uintptr_t>(w);
    o.client = reinterpret_cast<uintptr_t>(&result);
    if (caobappend(c, s.observers, &o) != 0)
        return nullptr;
    uiwnru(ui->toolkit, w);
    caobremove(c, s.observers, reinterpret_cast<uintptr_t>(w));
    return result;
}

int events(ut_context *t, ui_event *event, void *data, const deud::family &f)
{
    auto *d = static_cast<place_dialog *>(data);
    if (!d)
        return 0;
    deud::base *b = &d->base;
    deu_context *ui = b->common.ui;
    const bool open = &f == &kOpen;
    const auto own = [&](ui_event *, ui_view *view) -> std::optional<int> {
        switch (event->word[0]) {
        case UIEV_BUTTON_PRESSED:
            if (view == sub(d, V_OK))
                open ? deuolaccept(t, b->window) : deualaccept(t, b->window);
            else if (view == sub(d, V_CANCEL))
                deud::hide(t, b);
            else if (view == sub(d, V_BROWSE))
                browse(t, d, open ? "deuol_filedlg" : "deual_filedlg");
            else if (view == sub(d, V_HELP))
                deucxhelp(ui, b->window);
            break;
        default:
            break;
        }
        return std::nullopt;
    };
    return deud::frame_events(t, event, b, own, [&] { deud::hide(t, b); }, deud::nothing_more);
}

int open_events(ut_context *t, ui_event *event, void *data) { return events(t, event, data, kOpen); }
int attach_events(ut_context *t, ui_event *event, void *data) { return events(t, event, data, kAttach); }

// What sets the two dialogs apart in the entries they share: the family, the request's own
// word (0x20: the library to save under a new name, or the library to attach after), its
// place in the descriptor, the file dialog Browse offers, and the session event whose
// argument the modal run hands back.
struct open_kind {
    using request = deuol_request;
    using result = dep_open_library;
    static const deud::family &family() { return kOpen; }
    static constexpr dep_open_library *deuol_request::*own = &deuol_request::library;
    static constexpr dep_open_library *place_dialog::*kept = &place_dialog::library;
    static constexpr const char *file_dialog = "deuol_filedlg";
    static constexpr uint32_t reported = 0x10000;
    static uint32_t show(ut_context *t, ui_window *w) { return deuolshow(t, w); }
};

struct attach_kind {
    using request = deual_request;
    using result = dep_attached;
    static const deud::family &family() { return kAttach; }
    static constexpr dep_attached *deual_request::*own = &deual_request::position;
    static constexpr dep_attached *place_dialog::*kept = &place_dialog::position;
    static constexpr const char *file_dialog = "deual_filedlg";
    static constexpr uint32_t reported = 0x4;
    static uint32_t show(ut_context *t, ui_window *w) { return deualshow(t, w); }
};

template <class K> uint32_t set_place(ut_context *t, ui_window *w, const typename K::request *r)
{
    place_dialog *d = dialog(t, w, K::family());
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deud_request common{};
    common.mask = r->mask & 0x3;
    common.chained = r->chained;
    common.chained_data = r->chained_data;
    common.client = r->client;
    deud::set_common(&d->base, &common);
    if (r->mask & 0x10)
        d->ns = r->ns;
    if (r->mask & 0x20)
        d->*K::kept = r->*K::own;
    return 0;
}

template <class K> uint32_t get_place(ut_context *t, ui_window *w, typename K::request *r)
{
    place_dialog *d = dialog(t, w, K::family());
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deud_request common{};
    common.mask = r->mask & 0xF;
    deud::get_common(&d->base, &common);
    r->chained = common.chained;
    r->chained_data = common.chained_data;
    r->client = common.client;
    r->ui = common.ui;
    r->shown = common.shown;
    if (r->mask & 0x10)
        r->ns = d->ns;
    if (r->mask & 0x20)
        r->*K::own = d->*K::kept;
    return 0;
}

template <class K> ui_window *load_place(deu_context *ui, typename K::request *r)
{
    if (!ui->context)
        return nullptr;
    deud::base *b = deud::load(ui, K::family(), false);
    if (!b)
        return nullptr;
    if (r)
        set_place<K>(ui->toolkit, b->window, r);
    return deud::finish(ui, K::family(), b) ? b->window : nullptr;
}

template <class K> ui_window *find_place(deu_context *ui) { return deud::find_named(ui, K::family().name); }

// A dialog already loaded is given the request again, the namespace and the own word it
// leaves out cleared, so that nothing of its last use carries over.
template <class K> ui_window *instantiate_place(deu_context *ui, typename K::request *r)
{
    ui_window *w = find_place<K>(ui);
    if (!w)
        return load_place<K>(ui, r);
    typename K::request none{};
    if (!r)
        r = &none;
    if (!(r->mask & 0x10)) {
        r->mask |= 0x10;
        r->ns = nullptr;
    }
    if (!(r->mask & 0x20)) {
        r->mask |= 0x20;
        r->*K::own = nullptr;
    }
    if (set_place<K>(ui->toolkit, w, r) != 0 || deucxwinit(ui, w, K::family().module, 0) != 0)
        return nullptr;
    return w;
}

template <class K> ui_window *open_place(deu_context *ui, typename K::request *r)
{
    ui_window *w = instantiate_place<K>(ui, r);
    return w && K::show(ui->toolkit, w) == 0 ? w : nullptr;
}

template <class K> ca_context *place_syscontext(ut_context *t, ui_window *w)
{
    place_dialog *d = dialog(t, w, K::family());
    return d ? d->base.common.ui->context : nullptr;
}

template <class K> uint32_t destroy_place(ut_context *t, ui_window *w)
{
    place_dialog *d = dialog(t, w, K::family());
    return d ? deucxwremove(d->base.common.ui, w) : DEUCX_ERR_NO_SESSION;
}

template <class K> uint32_t cancel_place(ut_context *t, ui_window *w)
{
    place_dialog *d = dialog(t, w, K::family());
    return d ? deud::hide(t, &d->base) : DEUCX_ERR_NO_SESSION;
}

template <class K> uint32_t browse_place(ut_context *t, ui_window *w)
{
    place_dialog *d = dialog(t, w, K::family());
    return d ? browse(t, d, K::file_dialog) : DEUCX_ERR_NO_SESSION;
}

template <class K> typename K::result *run_place(deu_context *ui, typename K::request *r)
{
    ui_window *w = open_place<K>(ui, r);
    if (!w)
        return nullptr;
    return static_cast<typename K::result *>(run_watching(ui, w, K::reported));
}

}  // namespace

// ---- The open library dialog

ui_window *deuolload(deu_context *ui, deuol_request *r) { return load_place<open_kind>(ui, r); }

ui_window *deuolfind(deu_context *ui) { return find_place<open_kind>(ui); }

ui_window *deuolinstantiate(deu_context *ui, deuol_request *r) { return instantiate_place<open_kind>(ui, r); }

ui_window *deuolopen(deu_context *ui, deuol_request *r) { return open_place<open_kind>(ui, r); }

ca_context *deuolsyscontext(ut_context *t, ui_window *w) { return place_syscontext<open_kind>(t, w); }

uint32_t deuolset(ut_context *t, ui_window *w, const deuol_request *r) { return set_place<open_kind>(t, w, r); }

uint32_t deuolget(ut_context *t, ui_window *w, deuol_request *r) { return get_place<open_kind>(t, w, r); }

uint32_t deuoldestroy(ut_context *t, ui_window *w) { return destroy_place<open_kind>(t, w); }

uint32_t deuolshow(ut_context *t, ui_window *w)
{
    place_dialog *d = dialog(t, w, kOpen);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    if (d->base.common.flags & DEUWN_SHOWN)
        return deud::raise(t, &d->base);
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    const bool save = d->library != nullptr;
    std::string name;
    if (save) {
        depol_request q{};
        q.mask = 0x20;
        if (uint32_t s = depolget(c, d->library, &q))
            return s;
        name = q.name ? q.name : "";
    }
    if (uint32_t s = deud::set_field(c, t, sub(d, V_NAME), name))
        return s;
    char title[80] = {}, prompt[80] = {};
    deu::plain_text(ui, save ? DEUOL_TEXT_SAVE_TITLE : DEUOL_TEXT_OPEN_TITLE, title, sizeof title);
    deu::plain_text(ui, save ? DEUOL_TEXT_SAVE_PROMPT : DEUOL_TEXT_OPEN_PROMPT, prompt, sizeof prompt);
    ui_window_attrs a{};
    a.mask = UIWA_TITLE;
    a.title = ui_string{title, -1, 0};
    if (int status = uiwns(t, w, &a))
        return deud::toolkit_failed(c, status);
    if (uint32_t s = deud::set_label(c, t, sub(d, V_PROMPT), prompt))
        return s;
    if (ui_view *either = sub(d, V_EITHER))
        save ? uivwun(t, either) : uivwmp(t, either);
    set_places(t, d, !save);
    return deud::show(t, &d->base);
}

uint32_t deuolaccept(ut_context *t, ui_window *w)
{
    place_dialog *d = dialog(t, w, kOpen);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    ca_context *c = d->base.common.ui->context;
    const std::string name = deud::field(t, sub(d, V_NAME), 511);
    if (name.empty()) {
        caxerpush(c, DEUOL_ERR_NO_NAME, 0, nullptr);
        return DEUOL_ERR_NO_NAME;
    }
    std::string old_name, path;
    std::vector<deud::argument> args;
    uint32_t command = DEUAD_OPEN_COMMAND;
    if (d->library) {
        depol_request q{};
        q.mask = 0x20;
        if (uint32_t s = depolget(c, d->library, &q))
            return s;
        old_name = q.name ? q.name : "";
        command = DEUAD_SAVE_COMMAND;
        args.push_back({0x1910AB16u, old_name.c_str(), false});
        args.push_back({0x1910AB61u, name.c_str(), false});
    } else {
        args.push_back({0x1910AB16u, name.c_str(), false});
    }
    location_argument(t, d, &args);
    if (d->ns) {
        if (uint32_t s = namespace_path(c, d->ns, &path))
            return s;
        args.push_back({0x1910AB5Du, path.c_str(), false});
    }
    return run_line(t, d, command, args, 256);
}

uint32_t deuolcancel(ut_context *t, ui_window *w) { return cancel_place<open_kind>(t, w); }

uint32_t deuolhide(ut_context *t, ui_window *w) { return deuolcancel(t, w); }

uint32_t deuolbrowse(ut_context *t, ui_window *w) { return browse_place<open_kind>(t, w); }

int deuoleventproc(ut_context *t, ui_event *event, void *data) { return events(t, event, data, kOpen); }

dep_open_library *deuolrun(deu_context *ui, deuol_request *r) { return run_place<open_kind>(ui, r); }

// ---- The attach library dialog

ui_window *deualload(deu_context *ui, deual_request *r) { return load_place<attach_kind>(ui, r); }

ui_window *deualfind(deu_context *ui) { return find_place<attach_kind>(ui); }

ui_window *deualinstantiate(deu_context *ui, deual_request *r) { return instantiate_place<attach_kind>(ui, r); }

ui_window *deualopen(deu_context *ui, deual_request *r) { return open_place<attach_kind>(ui, r); }

ca_context *deualsyscontext(ut_context *t, ui_window *w) { return place_syscontext<attach_kind>(t, w); }

uint32_t deualset(ut_context *t, ui_window *w, const deual_request *r) { return set_place<attach_kind>(t, w, r); }

uint32_t deualget(ut_context *t, ui_window *w, deual_request *r) { return get_place<attach_kind>(t, w, r); }

uint32_t deualdestroy(ut_context *t, ui_window *w) { return destroy_place<attach_kind>(t, w); }

uint32_t deualshow(ut_context *t, ui_window *w)
{
    place_dialog *d = dialog(t, w, kAttach);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    if (d->base.common.flags & DEUWN_SHOWN)
        return deud::raise(t, &d->base);
    if (uint32_t s = deud::set_field(d->base.common.ui->context, t, sub(d, V_NAME), ""))
        return s;
    set_places(t, d, true);
    return deud::show(t, &d->base);
}

uint32_t deualaccept(ut_context *t, ui_window *w)
{
    place_dialog *d = dialog(t, w, kAttach);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    ca_context *c = d->base.common.ui->context;
    const std::string name = deud::field(t, sub(d, V_NAME), 511);
    if (name.empty()) {
        caxerpush(c, DEUAL_ERR_NO_NAME, 0, nullptr);
        return DEUAL_ERR_NO_NAME;
    }
    std::vector<deud::argument> args{{0x1910AB16u, name.c_str(), false}};
    location_argument(t, d, &args);
    std::string path, position;
    if (d->ns) {
        if (uint32_t s = namespace_path(c, d->ns, &path))
            return s;
        args.push_back({0x1910AB5Du, path.c_str(), false});
    }
    if (d->position) {
        char room[256] = {};
        depal_request a{};
        a.mask = 0x40 | 0x100;
        a.name = room;
        a.name_length = sizeof room - 1;
        if (uint32_t s = depalget(c, d->position, &a))
            return s;
        position = room;
        args.push_back({0x1910AB03u, position.c_str(), false});
    } else {
        args.push_back({0x1910AB68u, nullptr, false});
    }
    return run_line(t, d, DEUAD_ATTACH_COMMAND, args, 512);
}

uint32_t deualcancel(ut_context *t, ui_window *w) { return cancel_place<attach_kind>(t, w); }

uint32_t deualhide(ut_context *t, ui_window *w) { return deualcancel(t, w); }

uint32_t deualbrowse(ut_context *t, ui_window *w) { return browse_place<attach_kind>(t, w); }

int deualeventproc(ut_context *t, ui_event *event, void *data) { return events(t, event, data, kAttach); }

dep_attached *deualattach(deu_context *ui, deual_request *r) { return run_place<attach_kind>(ui, r); }
