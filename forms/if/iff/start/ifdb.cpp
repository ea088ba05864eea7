// The binding of a form or menu session to the language environment and the debugger hookup.
// One language context serves the runtime: a common area with the engine's allocator, the
// program model with the compiler attached (trigger code arrives as source or encoded units),
// and in debug mode the debugger's UI context and its built-in DEBUG package. The release
// library has no debugger: there debug mode is refused by the command line (message 1838) and
// every debugger entry answers that none is present.
#include "ifdb.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ca_context.h"
#include "dei.h"
#include "dep.h"
#include "deu.h"
#include "deue.h"
#include "ic.h"
#include "ca_check.h"
#include "iffix.h"
#include "ifz.h"
#include "ip.h"
#include "jorvane.h"
#include "ca_list.h"
#include "ca_object.h"
#include "kolvane_dialogs.h"
#include "sif.h"
#include "ut_context.h"

extern const int ifz_checks_on;

namespace {

// Unit events: its code released (1024) and the unit destroyed (256).
constexpr uint32_t kUnitCodeReleased = 1024, kUnitGone = 256;
// What the window watcher hears of a run: its resumes, its stops and its end.
constexpr uint32_t kWindowEvents = DEPXC_EVENT_ENDED | DEPXC_EVENT_RESUME | DEPXC_EVENT_STOPPED;

ca_context *area_of(ipgch c) { return static_cast<ca_context *>(c->common_area); }
dep_session *session_of(ipgch c) { return static_cast<dep_session *>(c->session_context); }

// The built-in packages the engine registers beyond STANDARD: the debugger's own only when a
// debugger is attached, so that code calling it fails to compile in a normal run.
struct builtin_package {
    const char *name;
    int32_t (*register_package)(dep_session *);
    bool debugger_only;
};
constexpr builtin_package kPackages[] = {{"DEBUG", deddbregistericds, true}};

// The debugger exists only in the debug library and only when asked for.
bool debugger_wanted(int32_t debug) { return debug && ifz_checks_on; }

std::string engine_message(pifgc engine, uint32_t number)
{
    if (!engine) return std::string();
    char buffer[1024];
    size_t length = 0;
    const char *text = ifgc_message_text(engine, number, buffer, sizeof buffer, &length);
    return text ? std::string(text, length) : std::string();
}

void copy_text(char *out, size_t size, const char *text, size_t length)
{
    const size_t n = length < size - 1 ? length : size - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

ifdb_debugger_record *record_of_engine(pifgc engine)
{
    if (!engine || !engine->language) return nullptr;
    return ifdb_debugger_of(static_cast<ipgch>(engine->language));
}

ifdb_node *new_node(ifdb_navigator *n, int32_t kind, const char *name, size_t name_length, const char *full_name,
                    int32_t modifiable, void *object)
{
    auto *node = static_cast<ifdb_node *>(sif_alloc(sizeof(ifdb_node)));
    if (!node) return nullptr;
    std::memset(static_cast<void *>(node), 0, sizeof *node);
    node->kind = kind;
    copy_text(node->name, sizeof node->name, name, name_length);
    copy_text(node->full_name, sizeof node->full_name, full_name, std::strlen(full_name));
    node->modifiable = modifiable;
    node->object = object;
    node->next = n->nodes;
    n->nodes = node;
    return node;
}

void unlink_node(ifdb_navigator *n, ifdb_node *node)
{
    for (ifdb_node **p = &n->nodes; *p; p = &(*p)->next)
        if (*p == node) {
            *p = node->next;
            sif_free(node);
            return;
        }
}

// A node's value as the engine resolves its full name now (empty when it does not resolve).
void read_value(pifgc engine, ifdb_node *node)
{
    char *value = nullptr;
    size_t length = 0;
    node->value[0] = '\0';
    if (node->kind == IFDB_NODE_PARAMETER) {
        const auto *p = static_cast<const nnpm_parameter *>(node->object);
        if (p && nnpmgv(p)) copy_text(node->value, sizeof node->value, nnpmgv(p), nnpmgvl(p));
        return;
    }
    if (node->kind == IFDB_NODE_GLOBAL) {
        const auto *g = static_cast<const ickds_global *>(node->object);
        if (g && g->value) copy_text(node->value, sizeof node->value, g->value, std::strlen(g->value));
        return;
    }
    if (ifzprs_resolve_reference(engine, node->full_name, std::strlen(node->full_name), &value, &length) == 0 && value)
        copy_text(node->value, sizeof node->value, value, length);
}

// The watchers the binding keeps on the model's object lists, told apart by their keys.
// Each tag is its own object, so its address is a key no other watcher has.
char window_watcher_tag, step_watcher_tag, debugger_watcher_tag, unit_run_watcher_tag;
uintptr_t key_of(const char &tag) { return reinterpret_cast<uintptr_t>(&tag); }

uint32_t append_watcher(ca_context *ca, ca_list *list, const char &tag, uint32_t events, caob_callback_fn callback,
                        uintptr_t client)
{
    caob_attributes w{};
    w.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    w.event_mask = events;
    w.callback = callback;
    w.key = key_of(tag);
    w.client = client;
    return caobappend(ca, list, &w);
}

bool has_watcher(ca_context *ca, ca_list *list, const char &tag)
{
    caob_attributes w{};
    w.mask = CAOB_ATTR_KEY;
    w.key = key_of(tag);
    ca_observer *found = nullptr;
    return caobfind(ca, list, &w, &found) == 0 && found;
}

ca_list *observers_of(ca_context *ca, dep_execution *exec)
{
    depxc_request got{};
    got.mask = 0x800;
    return exec && depxcget(ca, exec, &got) == 0 ? got.observers : nullptr;
}

// Ends the modal show of the debugger window: there is no stopped run left to look at, or the
// run went on waiting for the engine. The window goes and the runtime's modal run hands back.
void end_show(ifdb_debugger_record *record)
{
    if (!(record->flags & IFDB_IN_SHOW) || !record->window || !record->ui) return;
    ut_context *toolkit = deucxtoolkit(record->ui);
    deuiwhide(toolkit, record->window);
    uiwsqu(toolkit);
}

// A run the debugger stopped is on the session's list of suspended runs; one that waits for
// the engine (a built-in of its code queued a command) suspended itself and is not.
bool stopped_by_debugger(ca_context *ca, dep_session *session, dep_execution *exec)
{
    depcx_request got{};
    got.mask0 = 1u << 6;
    return session && depcxget(session, &got) == 0 && got.suspended &&
           calpismember(ca, got.suspended, reinterpret_cast<uintptr_t>(exec));
}

// The window watcher: while a stopped run is resumed the window is busy, and when it ends the
// navigator shows what the run left. A run the user's ".GO" took on from the window ends the
// window's modal show when it ends, and when it waits for the engine: then the user told it to
// go on, and the engine works off what the code queued before the code goes on.
uint32_t watch_window(ca_context *ca, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *record = reinterpret_cast<ifdb_debugger_record *>(client);
    if (!record) return 0;
    if (record->window && record->ui) {
        deuiw_request r{};
        r.mask = 0x800000;
        r.active = (events & DEPXC_EVENT_RESUME) ? 1 : 0;
        deuiwset(deucxtoolkit(record->ui), record->window, &r);
    }
    if (events & DEPXC_EVENT_ENDED) {
        ifdb_refresh_navigator(record);
        end_show(record);
    }
    auto *run = reinterpret_cast<dep_execution *>(argument);
    if ((events & DEPXC_EVENT_STOPPED) && (record->flags & IFDB_IN_SHOW) &&
        !stopped_by_debugger(ca, static_cast<dep_session *>(record->model), run)) {
        record->flags |= IFDB_GO_ON;
        end_show(record);
    }
    return 0;
}

// The step watcher: a run resumed while the debugger window is up was resumed by the user's
// step command, so the run stops again in the debugger.
uint32_t watch_step(ca_context *, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *record = reinterpret_cast<ifdb_debugger_record *>(client);
    if (!record) return 0;
    if ((events & DEPXC_EVENT_RESUME) && (record->flags & IFDB_IN_SHOW)) record->flags |= IFDB_STEP;
    // A run that goes away takes its watchers with it.
    if ((events & DEPXC_EVENT_DESTROYED) && record->watched == reinterpret_cast<dep_execution *>(argument))
        record->watched = nullptr;
    return 0;
}

// A unit watcher without a reference: the navigator's values follow the form's units as their
// code and state go.
uint32_t watch_unit_running(ca_context *, uintptr_t, uint32_t, uintptr_t, uintptr_t client)
{
    if (auto *record = reinterpret_cast<ifdb_debugger_record *>(client)) ifdb_refresh_navigator(record);
    return 0;
}

// The debugger UI watcher: the shown window carries the runtime's debugger title, and the
// record's owner hears that the window is up.
uint32_t watch_debugger(ca_context *, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *record = reinterpret_cast<ifdb_debugger_record *>(client);
    if (!record || !(events & DEUCX_OB_IW_SHOWN)) return 0;
    auto *window = reinterpret_cast<ui_window *>(argument);
    if (!window) window = record->window;
    const std::string title = engine_message(record->engine, 2422);
    if (window && !title.empty()) deucxwsettitle(record->ui, window, title.c_str(), nullptr, nullptr);
    if (record->show_callback) record->show_callback(record, 1);
    return 0;
}

// A unit watcher with the caller's reference: the reference goes with the unit.
uint32_t watch_unit(ca_context *, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    if ((events & kUnitGone) && client) *reinterpret_cast<void **>(client) = nullptr;
    return 0;
}

// The debugger UI's error display: the same alert, with the integration context as its data.
uint32_t report_ui_errors(ca_context *ca, deu_context *, uintptr_t data, int32_t clear)
{
    return ifdb_show_language_errors(ca, 0, reinterpret_cast<ipgch>(data), clear);
}

// The commands that would change the form's libraries or the database's grants behind the
// running form: the interpreter refuses each with the engine's text.
void disable_form_commands(ipgch c, dei_instance *interpreter)
{
    ca_context *ca = area_of(c);
    if (!interpreter || !ca) return;
    deiin_request got{};
    got.mask = 0x8;
    if (deiinget(ca, interpreter, &got) != 0 || !got.table) {
        caxerclear(ca);
        return;
    }
    const std::string text = engine_message(static_cast<pifgc>(c->form), 223);
    for (const char *word : {"attach", "close", "create", "detach", "grant", "open", "rename", "revert", "revoke", "save"}) {
        dei_descriptor *command = deictfind(ca, session_of(c), got.table, word);
        if (!command) continue;
        deicd_request off{};
        off.mask = 0xC000;
        off.disabled = const_cast<char *>(text.c_str());
        off.disabled_length = uint32_t(text.size());
        deicdset(ca, command, &off);
    }
    caxerclear(ca);
}

// The session's error display, with the integration context as its data.
uint32_t show_errors(ca_context *ca, dep_session *, uintptr_t data, int clear)
{
    return ifdb_show_language_errors(ca, 0, reinterpret_cast<ipgch>(data), clear);
}

} // namespace

ifdb_debugger_record *ifdb_debugger_of(ipgch c) { return c ? static_cast<ifdb_debugger_record *>(c->debugger) : nullptr; }

int32_t ifdb_create_language_context(ipgch c, int32_t debug)
{
    ca_context *ca = caxcreate(nullptr);
    if (!ca) return 1;
    // Library files are stores: the session reads them through a store context of its own.
    ca->rem_context = utcnc();
    static const uint8_t no_image[4] = {};
    const depbu_descriptor standard = {0x1 | 0x4 | 0x8, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, no_image, 0, 0, 0};
    depcx_request create{};
    create.mask0 = 0x1 | 0x4;
    create.host_data = reinterpret_cast<uintptr_t>(c);
    create.builtins = &standard;
    create.builtin_count = 1;
    dep_session *s = depcccreate(ca, &create);
    const bool attach = debugger_wanted(debug);
    bool failed = !s || caxernerrors(ca) > 0;
    for (const builtin_package &p : kPackages)
        if (!failed && (attach || !p.debugger_only) && p.register_package(s)) failed = true;
    ifdb_debugger_record *record = nullptr;
    if (!failed && attach) {
        record = static_cast<ifdb_debugger_record *>(sif_alloc(sizeof(ifdb_debugger_record)));
        ut_context *toolkit = c->services ? c->services->application : nullptr;
        if (!record || !toolkit) {
            failed = true;
        } else {
            std::memset(static_cast<void *>(record), 0, sizeof *record);
            deucx_request r{};
            r.mask = 0x1 | 0x2 | 0x4 | 0x8000 | 0x10000;
            r.session = s;
            r.toolkit = toolkit;
            r.host_data = reinterpret_cast<uintptr_t>(c);
            r.product = const_cast<char *>("MERROW");
            r.product_length = 6;
            // The debugger's resources come through the application's resource manager; the
            // session keeps its own store context for library files.
            void *store = ca->rem_context;
            ca->rem_context = toolkit;
            if (!(record->ui = deucxcreate(ca, &r))) failed = true;
            ca->rem_context = store;
            record->model = s;
            record->flags = IFDB_ATTACHED;
            record->engine = static_cast<pifgc>(c->form);
            ifdb_set_form_session(record->engine, record);
        }
    }
    if (failed) {
        if (record && record->ui) deucxdestroy(record->ui);
        sif_free(record);
        if (s) depcxdestroy(s);
        if (ca->rem_context) utcnd(static_cast<ut_context *>(ca->rem_context));
        caxdestroy(ca);
        return 1;
    }
    depcx_request display{};
    display.mask0 = 1u << 24;
    display.perrors = show_errors;
    display.perrors_data = reinterpret_cast<uintptr_t>(c);
    depcxset(s, &display);
    c->common_area = ca;
    c->session_context = s;
    c->debugger = record;
    if (record) c->flags |= IPGC_DEBUG;
    return 0;
}

int32_t ifdb_destroy_language_context(ipgch c)
{
    if (ifdb_debugger_record *record = ifdb_debugger_of(c)) {
        // A run that outlives the debugger must not call back into its record.
        if (ca_list *watchers = record->watched ? observers_of(area_of(c), record->watched) : nullptr) {
            caobremove(area_of(c), watchers, key_of(step_watcher_tag));
            caobremove(area_of(c), watchers, key_of(window_watcher_tag));
            caxerclear(area_of(c));
        }
        record->watched = nullptr;
        ifdb_close_debugger_window(c);
        ifdb_forget_navigator(record);
        if (record->ui) deucxdestroy(record->ui);
        sif_free(record);
        c->debugger = nullptr;
        c->flags &= ~IPGC_DEBUG;
    }
    if (c->session_context) depcxdestroy(session_of(c));
    if (c->common_area) {
        auto *store = static_cast<ut_context *>(area_of(c)->rem_context);
        caxdestroy(area_of(c));
        if (store) utcnd(store);
    }
    c->session_context = nullptr;
    c->common_area = nullptr;
    return 0;
}

int32_t ifdb_open_debugger_window(ipgch c)
{
    ifdb_debugger_record *record = ifdb_debugger_of(c);
    if (!record || !record->ui) return 1;
    depcx_request model{};
    model.mask0 = 4098;
    if (session_of(c)) depcxget(session_of(c), &model);
    // What goes wrong in the debugger's windows reaches the operator in the engine's alert.
    deucx_request errors{};
    errors.mask = 0x800;
    errors.perrors = report_ui_errors;
    errors.perrors_data = reinterpret_cast<uintptr_t>(c);
    deucxset(record->ui, &errors);
    if (record->window) return 0;
    // The unit editor's views that mean nothing while a form runs stay out of the window.
    for (uint32_t view : {1u, 2u, 4u, 8u, 10u, 11u, 7u, 9u})
        if (deusuvwsuppress(record->ui, DEUPW_MODULE, view) != 0) return 1;
    deuiw_request r{};
    r.mask = 0x100000;
    r.modal = 1;
    // The window's resources come through the application's resource manager, as when the
    // debugger's context was made; the session keeps its own store context for library files.
    ca_context *ca = deucxsyscontext(record->ui);
    void *store = ca ? ca->rem_context : nullptr;
    if (ca) ca->rem_context = deucxtoolkit(record->ui);
    record->window = deuiwinstantiate(record->ui, &r);
    if (ca) ca->rem_context = store;
    if (!record->window) return 1;
    disable_form_commands(c, static_cast<dei_instance *>(model.interpreter));
    return 0;
}

void ifdb_close_debugger_window(ipgch c)
{
    ifdb_debugger_record *record = ifdb_debugger_of(c);
    if (!record || !record->window) return;
    deuiwdestroy(deucxtoolkit(record->ui), record->window);
    record->window = nullptr;
    if (record->close_callback) record->close_callback(record);
}

// A form's code runs with a database session, so the debugger offers the database objects.
void ifdb_set_form_session(pifgc, ifdb_debugger_record *record)
{
    if (!record || !record->ui || !(record->flags & IFDB_ATTACHED)) return;
    deucx_request r{};
    r.mask = 0x2000;
    r.dbobject_option = 1;
    deucxset(record->ui, &r);
}

int32_t ifdb_show_debugger(ipgch c)
{
    ifdb_debugger_record *record = ifdb_debugger_of(c);
    if (!record || !record->window) return 1;
    ut_context *toolkit = deucxtoolkit(record->ui);
    ca_context *ca = area_of(c);
    deucx_request ui{};
    ui.mask = 0x200;
    ca_list *ui_watchers = deucxget(record->ui, &ui) == 0 ? ui.observers : nullptr;
    bool watching = ui_watchers && append_watcher(ca, ui_watchers, debugger_watcher_tag, DEUCX_OB_IW_SHOWN,
                                                  watch_debugger, reinterpret_cast<uintptr_t>(record)) == 0;
    record->flags &= ~IFDB_GO_ON;
    record->flags |= IFDB_IN_SHOW;
    deuiwshow(toolkit, record->window);
    if (record->flags & IFDB_NEW_PROMPT) {
        deuiw_request got{};
        got.mask = 0x1;
        if (deuiwget(toolkit, record->window, &got) == 0 && got.command_pane) deuipnewprompt(toolkit, got.command_pane);
        record->flags &= ~IFDB_NEW_PROMPT;
    }
    if (record->show_callback) record->show_callback(record, 1);
    // The run stays stopped while the window is up: the user goes on, steps or stops it there.
    int32_t result = c->services ? icgc_show_window(c->services, record->window, 1) : 0;
    // Whatever the show left there, the slot no longer names the debugger's window.
    if (c->services && c->services->modal_window == record->window) c->services->modal_window = nullptr;
    record->flags &= ~IFDB_IN_SHOW;
    if (record->flags & IFDB_GO_ON) {
        record->flags |= IFDB_NEW_PROMPT;
        result = IFDB_STOPPED_BY_USER;
    }
    if (watching && caobremove(ca, ui_watchers, key_of(debugger_watcher_tag)) != 0) result = 1;
    return result;
}

int32_t ifdb_debugger_go(ipgch c)
{
    ifdb_debugger_record *record = ifdb_debugger_of(c);
    if (!record) return 0;
    record->flags &= ~IFDB_GO_ON;
    ifdb_interpret(c, ".GO");
    return (record->flags & IFDB_GO_ON) ? IFDB_STOPPED_BY_USER : 0;
}

int32_t ifdb_interpret(ipgch c, const char *command)
{
    if (!ifdb_debugger_of(c) || !session_of(c)) return 0;
    depcx_request r{};
    r.mask0 = 1u << 12;
    if (depcxget(session_of(c), &r) == 0 && r.interpreter) deiininterpret(area_of(c), r.interpreter, command, 1);
    return 0;
}

int32_t ifdb_run_with_debugger(ipgch c, dep_execution *exec, int32_t resume)
{
    ca_context *ca = area_of(c);
    ifdb_debugger_record *record = ifdb_debugger_of(c);
    if (!record || !(record->flags & IFDB_ATTACHED)) {
        const int32_t result = int32_t(depxcrun(ca, exec));
        caxerclear(ca);
        return result;
    }
    if (!record->window) return 2;
    ut_context *toolkit = deucxtoolkit(record->ui);
    auto busy = [&](int32_t on) {
        deuiw_request r{};
        r.mask = 0x800000;
        r.active = on;
        deuiwset(toolkit, record->window, &r);
    };
    auto state_of = [&]() {
        depxc_request got{};
        got.mask = 0x200;
        return depxcget(ca, exec, &got) == 0 ? got.state : DEPXC_FAILED;
    };
    int32_t result;
    busy(1);
    if (resume && !stopped_by_debugger(ca, session_of(c), exec) && state_of() == DEPXC_SUSPENDED) {
        // The engine has worked off what the code waited for: the code goes on.
        result = int32_t(depxcrun(ca, exec));
    } else if (resume) {
        if (depcxrsume(session_of(c)) == 1) {
            result = 1;
        } else {
            const uint32_t state = state_of();
            result = state == DEPXC_SUSPENDED ? 1 : state == DEPXC_COMPLETED ? 0 : 2;
        }
    } else {
        result = int32_t(depxcrun(ca, exec));
    }
    busy(0);
    // Code waiting for the engine went on as far as it could: no stop for the debugger to show.
    if (result == 1 && !stopped_by_debugger(ca, session_of(c), exec)) record->flags |= IFDB_GO_ON;
    ca_list *watchers = nullptr;
    if (result == 1 && (!(record->flags & IFDB_GO_ON) || (record->flags & IFDB_STEP))) {
        // While stopped, the run's resumes and its end reach the window.
        watchers = observers_of(ca, exec);
        if (!watchers || append_watcher(ca, watchers, window_watcher_tag, kWindowEvents,
                                        watch_window, reinterpret_cast<uintptr_t>(record)) != 0) {
            deuiwhide(toolkit, record->window);
            caxerclear(ca);
            return result;
        }
        while (result == 1 && (!(record->flags & IFDB_GO_ON) || (record->flags & IFDB_STEP))) {
            // The debugger's views read the stack of the run it shows.
            depxcstopped(exec, 1);
            record->flags &= ~(IFDB_GO_ON | IFDB_STEP);
            if (ifdb_show_debugger(c) == IFDB_STOPPED_BY_USER) break;
            // The user's ".GO" may have taken the run to its end from the window: a run that
            // completed there finished, one that failed or was reset ended with an error.
            if (const uint32_t state = state_of(); state != DEPXC_SUSPENDED) {
                result = state == DEPXC_COMPLETED ? 0 : 2;
                break;
            }
            busy(1);
            if (depcxrsume(session_of(c)) == 1 || state_of() == DEPXC_SUSPENDED) {
                result = 1;
                record->flags |= IFDB_NEW_PROMPT;
            } else {
                result = state_of() == DEPXC_COMPLETED ? 0 : 2;
            }
            busy(0);
            // Headless nobody answers the window: a run that stopped again goes on only when
            // the user said so.
            if (result == 1 && !(record->flags & (IFDB_GO_ON | IFDB_STEP))) break;
        }
    } else if (result == 1) {
        record->flags &= ~IFDB_GO_ON;
    }
    record->flags &= ~IFDB_GO_ON;
    // A run that went wrong has no stack a debugger may read any more.
    if (result == 2) depxcstopped(exec, 0);
    caxerclear(ca);
    if (watchers) caobremove(ca, watchers, key_of(window_watcher_tag));
    return result;
}

int32_t ifdb_suspend(ipgch c, dep_execution *exec)
{
    ifdb_debugger_record *record = ifdb_debugger_of(c);
    if (!record) return int32_t(depxcsuspend(area_of(c), exec, 1));
    record->flags |= IFDB_GO_ON;
    const int32_t status = int32_t(depcxsuspend(session_of(c), 0));
    // The run waits for the engine now, not for the user: a modal show of the window ends.
    end_show(record);
    if (record->window) deuiwhide(deucxtoolkit(record->ui), record->window);
    return status;
}

uint32_t ifdb_show_language_errors(ca_context *ca, uintptr_t, ipgch c, int32_t clear)
{
    if (!ca) return 0;
    std::string text;
    for (int32_t i = caxernerrors(ca) - 1; i >= 0; --i) {
        const ca_error_entry *entry = caxerget(ca, i);
        if (!entry) continue;
        char buffer[511];
        int32_t length = 510, truncated = 0;
        if (deperformat(ca, c ? session_of(c) : nullptr, entry, buffer, &length, &truncated) != 0) continue;
        if (!text.empty()) text += '\n';
        text.append(buffer, size_t(length > 0 ? length : 0));
    }
    if (!text.empty()) {
        auto *engine = c ? static_cast<pifgc>(c->form) : nullptr;
        ut_context *toolkit = c && c->services ? c->services->application : nullptr;
        if (toolkit) {
            const std::string button = engine_message(engine, 100);
            ui_alert_attrs a{};
            a.mask = UIALA_BUTTONS | UIALA_YESLABEL | UIALA_MESSAGE;
            a.buttons = 1;
            const char *caption = button.empty() ? "OK" : button.c_str();
            a.yes_label = ui_string{const_cast<char *>(caption), int32_t(std::strlen(caption)), 0};
            a.message = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
            if (ui_alert *alert = uialc(toolkit, &a)) {
                if (c->services)
                    c->services->icgc_flg |= ICGC_MODAL_UP;
                int32_t answer = 0;
                uialru(toolkit, alert, &answer);
                if (c->services)
                    c->services->icgc_flg &= ~ICGC_MODAL_UP;
                uiald(toolkit, alert);
            }
        } else {
            sif_message_box(text.c_str());
        }
    }
    if (clear) caxerclear(ca);
    return 0;
}

int32_t ifdb_track_namespace(ipgch c, dep_namespace *ns)
{
    ifdb_debugger_record *record = ifdb_debugger_of(c);
    if (!record || !(record->flags & IFDB_ATTACHED) || !session_of(c)) return 0;
    ca_context *ca = area_of(c);
    // The run the debugger stops in is the session's last suspended one.
    depcx_request got{};
    got.mask0 = 1u << 6;
    if (depcxget(session_of(c), &got) != 0 || !got.suspended || calpnitems(ca, got.suspended) == 0) return 0;
    auto *exec = reinterpret_cast<dep_execution *>(calplast(ca, got.suspended));
    depxc_request run{};
    run.mask = 0x010 | 0x800;
    if (depxcget(ca, exec, &run) != 0 || !run.observers) return 0;
    dep_namespace *own = nullptr;
    if (run.unit) {
        deppu_request unit{};
        unit.mask1 = 0x80000000u;  // the second mask is read
        unit.mask2 = 0x800000;
        if (deppuget(ca, run.unit, &unit) == 0) own = unit.target_namespace;
    }
    const auto client = reinterpret_cast<uintptr_t>(record);
    if (own == ns) {
        if (has_watcher(ca, run.observers, step_watcher_tag)) caobremove(ca, run.observers, key_of(step_watcher_tag));
        if (has_watcher(ca, run.observers, window_watcher_tag)) caobremove(ca, run.observers, key_of(window_watcher_tag));
        if (record->watched == exec) record->watched = nullptr;
    } else {
        // The watchers sit on one run only: the one the debugger stops in now.
        if (record->watched && record->watched != exec)
            if (ca_list *old = observers_of(ca, record->watched)) {
                caobremove(ca, old, key_of(step_watcher_tag));
                caobremove(ca, old, key_of(window_watcher_tag));
            }
        if (!has_watcher(ca, run.observers, step_watcher_tag))
            append_watcher(ca, run.observers, step_watcher_tag, DEPXC_EVENT_RESUME | DEPXC_EVENT_DESTROYED, watch_step, client);
        if (!has_watcher(ca, run.observers, window_watcher_tag))
            append_watcher(ca, run.observers, window_watcher_tag, kWindowEvents, watch_window, client);
        record->watched = exec;
    }
    caxerclear(ca);
    return 0;
}

// ---- the navigator

int32_t ifdb_build_navigator(ifdb_debugger_record *record, void *)
{
    if (!record) return 1;
    if (!record->navigator) {
        record->navigator = static_cast<ifdb_navigator *>(sif_alloc(sizeof(ifdb_navigator)));
        if (!record->navigator) return IPGC_NO_MEMORY;
        std::memset(static_cast<void *>(record->navigator), 0, sizeof *record->navigator);
    }
    pifgc engine = record->engine;
    if (!engine) return 0;
    if (engine->ifgc_cfm) ifdb_build_form_navigator(engine, engine->ifgc_cfm);
    ifdb_navigator *n = record->navigator;
    hicgc common = engine->common;
    if (!n->system_built && common) {
        for (int32_t row = 0; row < icgc_system_var_count(common); ++row) {
            const char *name = icgc_system_var_sorted_name(common, row);
            if (!name || !*name) continue;
            const int32_t number = icgc_system_var_sorted_number(common, row);
            char full[72];
            std::snprintf(full, sizeof full, "System.%.30s", name);
            ifdb_node *node = new_node(n, IFDB_NODE_SYSTEM, name, std::strlen(name), full,
                                       icgc_system_var_settable(common, number), nullptr);
            if (!node) return IPGC_NO_MEMORY;
            read_value(engine, node);
        }
        n->system_built = 1;
    }
    // "Parameter Lists": the form's list and its parameters, each known as PARAMETER.name.
    if (!n->parameters_built && engine->parameters && common) {
        ca_context *ca = common->common_area;
        const char *list_name = nnpmlm(engine->parameters) ? nnpmlm(engine->parameters) : "";
        if (!new_node(n, IFDB_NODE_PARAMETER_LIST, list_name, std::strlen(list_name), list_name, 0,
                      engine->parameters))
            return IPGC_NO_MEMORY;
        ca_list *parameters = nnpmlp(engine->parameters);
        const int32_t count = parameters ? calpnitems(ca, parameters) : 0;
        for (int32_t i = 0; i < count; ++i) {
            auto *p = reinterpret_cast<nnpm_parameter *>(calpitem(ca, parameters, i));
            const char *key = p ? nnpmgk(p) : nullptr;
            if (!key) continue;
            char full[72];
            std::snprintf(full, sizeof full, "PARAMETER.%.30s", key);
            ifdb_node *node = new_node(n, IFDB_NODE_PARAMETER, key, std::strlen(key), full, 1, p);
            if (!node) return IPGC_NO_MEMORY;
            node->list = engine->parameters;
            read_value(engine, node);
        }
        n->parameters_built = 1;
    }
    for (ickds_global *g = engine->globals; g; g = g->next)
        if (!g->navigator_node)
            if (const int32_t status = ifdb_navigator_globals(engine, g)) return status;
    return 0;
}

int32_t ifdb_build_form_navigator(pifgc engine, iffm *form)
{
    ifdb_debugger_record *record = record_of_engine(engine);
    if (!record || !record->navigator || !form) return 1;
    ifdb_navigator *n = record->navigator;
    for (const ifdb_node *node = n->nodes; node; node = node->next)
        if (node->kind == IFDB_NODE_FORM && node->object == form) return 0;
    const char *form_name = form->name ? form->name : "";
    if (!new_node(n, IFDB_NODE_FORM, form_name, std::strlen(form_name), form_name, 0, form)) return IPGC_NO_MEMORY;
    const bool current = engine->ifgc_cfm == form;
    const ifbk *first = form->blocks;
    for (const ifbk *b = first; b; b = b->next == first ? nullptr : b->next) {
        const iffi_item *start = b->items;
        for (const iffi_item *i = start; i; i = i->next == start ? nullptr : i->next) {
            if (!(i->iffi_flg & IFFI_DISPLAYED) || !i->name) continue;
            char full[72];
            std::snprintf(full, sizeof full, "%.30s.%.30s", b->name ? b->name : "", i->name);
            // Only the current form's values may be changed, and only where the operator could.
            const int32_t modifiable = current && (i->iffi_flg & IFFI_UPDATEABLE) ? 1 : 0;
            ifdb_node *node = new_node(n, IFDB_NODE_ITEM, i->name, std::strlen(i->name), full, modifiable,
                                       const_cast<iffi_item *>(i));
            if (!node) return IPGC_NO_MEMORY;
            node->object = form;  // the form the item belongs to: its node goes with the form's
            read_value(engine, node);
        }
    }
    return 0;
}

int32_t ifdb_refresh_navigator(ifdb_debugger_record *record)
{
    if (!record || !record->navigator) return 0;
    for (ifdb_node *node = record->navigator->nodes; node; node = node->next)
        if (node->kind == IFDB_NODE_SYSTEM || node->kind == IFDB_NODE_GLOBAL || node->kind == IFDB_NODE_ITEM ||
            node->kind == IFDB_NODE_PARAMETER)
            read_value(record->engine, node);
    ++record->navigator->refreshes;
    return 0;
}

int32_t ifdb_navigator_globals(pifgc engine, ickds_global *g)
{
    ifdb_debugger_record *record = record_of_engine(engine);
    if (!record || !record->navigator || !g) return 1;
    char full[72];
    std::snprintf(full, sizeof full, "Global.%.30s", std::string(g->name, g->length).c_str());
    ifdb_node *node = new_node(record->navigator, IFDB_NODE_GLOBAL, g->name, g->length, full, 1, g);
    if (!node) return IPGC_NO_MEMORY;
    read_value(engine, node);
    g->navigator_node = node;
    return 0;
}

void ifdb_remove_global_node(pifgc engine, ickds_global *g)
{
    ifdb_debugger_record *record = record_of_engine(engine);
    if (!g || !g->navigator_node) return;
    if (record && record->navigator) unlink_node(record->navigator, static_cast<ifdb_node *>(g->navigator_node));
    g->navigator_node = nullptr;
}

// A list made by form code: its node, and one node per parameter it already holds. The list
// belongs to the current form and goes with it.
int32_t ifdb_add_parameter_list_node(pifgc engine, void *list)
{
    ifdb_debugger_record *record = record_of_engine(engine);
    if (!record || !record->navigator || !list) return 1;
    ifdb_navigator *n = record->navigator;
    for (const ifdb_node *node = n->nodes; node; node = node->next)
        if (node->kind == IFDB_NODE_PARAMETER_LIST && node->object == list) return 0;
    auto *l = static_cast<nnpm_list *>(list);
    const char *name = nnpmlm(l) ? nnpmlm(l) : "";
    ifdb_node *node = new_node(n, IFDB_NODE_PARAMETER_LIST, name, std::strlen(name), name, 0, list);
    if (!node) return IPGC_NO_MEMORY;
    node->form = engine->ifgc_cfm;
    ca_list *parameters = nnpmlp(l);
    ca_context *ca = engine->common ? engine->common->common_area : nullptr;
    const int32_t count = parameters && ca ? calpnitems(ca, parameters) : 0;
    for (int32_t i = 0; i < count; ++i)
        if (const int32_t status = ifdb_add_parameter_node(engine, list, reinterpret_cast<void *>(calpitem(ca, parameters, i))))
            return status;
    return 0;
}

void ifdb_remove_parameter_list_node(pifgc engine, void *list)
{
    ifdb_debugger_record *record = record_of_engine(engine);
    if (!record || !record->navigator || !list) return;
    for (ifdb_node **p = &record->navigator->nodes; *p;) {
        ifdb_node *node = *p;
        if ((node->kind == IFDB_NODE_PARAMETER_LIST && node->object == list) ||
            (node->kind == IFDB_NODE_PARAMETER && node->list == list)) {
            *p = node->next;
            sif_free(node);
        } else {
            p = &node->next;
        }
    }
}

int32_t ifdb_add_parameter_node(pifgc engine, void *list, void *parameter)
{
    ifdb_debugger_record *record = record_of_engine(engine);
    if (!record || !record->navigator || !parameter) return 1;
    ifdb_navigator *n = record->navigator;
    for (const ifdb_node *node = n->nodes; node; node = node->next)
        if (node->kind == IFDB_NODE_PARAMETER && node->object == parameter) return 0;
    auto *p = static_cast<nnpm_parameter *>(parameter);
    const char *key = nnpmgk(p) ? nnpmgk(p) : "";
    char full[72];
    std::snprintf(full, sizeof full, "PARAMETER.%.30s", key);
    ifdb_node *node = new_node(n, IFDB_NODE_PARAMETER, key, std::strlen(key), full, 1, parameter);
    if (!node) return IPGC_NO_MEMORY;
    node->list = list;
    if (list != engine->parameters) node->form = engine->ifgc_cfm;
    read_value(engine, node);
    return 0;
}

void ifdb_remove_parameter_node(pifgc engine, void *parameter)
{
    ifdb_debugger_record *record = record_of_engine(engine);
    if (!record || !record->navigator || !parameter) return;
    for (ifdb_node *node = record->navigator->nodes; node; node = node->next)
        if (node->kind == IFDB_NODE_PARAMETER && node->object == parameter) {
            unlink_node(record->navigator, node);
            return;
        }
}

// The parameter-list built-ins tell the navigator of what they made; without an open
// navigator there is nothing to keep in step.
int32_t ifdb_parameter_list_added(pifgc engine, void *list)
{
    return ifdb_debugger_active(engine) ? ifdb_add_parameter_list_node(engine, list) : 0;
}

int32_t ifdb_parameter_added(pifgc engine, void *list, void *parameter)
{
    if (!ifdb_debugger_active(engine)) return 0;
    ifdb_debugger_record *record = record_of_engine(engine);
    // A parameter of a list the navigator does not show gets no node of its own.
    for (const ifdb_node *node = record->navigator->nodes; node; node = node->next)
        if (node->kind == IFDB_NODE_PARAMETER_LIST && node->object == list)
            return ifdb_add_parameter_node(engine, list, parameter);
    return 0;
}

int32_t ifdb_refresh_parameters(pifgc engine, ifdb_node *nodes)
{
    for (ifdb_node *node = nodes; node; node = node->next)
        if (node->kind == IFDB_NODE_PARAMETER) read_value(engine, node);
    return 0;
}

int32_t ifdb_debugger_active(pifgc engine)
{
    ifdb_debugger_record *record = record_of_engine(engine);
    return record && record->navigator && record->navigator->nodes ? 1 : 0;
}

void ifdb_remove_form_node(pifgc engine, iffm *form)
{
    ifdb_debugger_record *record = record_of_engine(engine);
    if (!record || !record->navigator) return;
    for (ifdb_node **p = &record->navigator->nodes; *p;) {
        ifdb_node *node = *p;
        if (((node->kind == IFDB_NODE_FORM || node->kind == IFDB_NODE_ITEM) && node->object == form) ||
            ((node->kind == IFDB_NODE_PARAMETER_LIST || node->kind == IFDB_NODE_PARAMETER) && node->form == form)) {
            *p = node->next;
            sif_free(node);
        } else {
            p = &node->next;
        }
    }
}

int32_t ifdb_navigator_changed(void *callback_data, ifdb_node *node, int32_t kind, void *, const char *value)
{
    auto *record = static_cast<ifdb_debugger_record *>(callback_data);
    if (!record || !node) return 1;
    if (kind >= 5 && kind <= 8 && node->kind == IFDB_NODE_PARAMETER) {
        const char *text = value ? value : "";
        // A parameter of a list the form's code made is that list's, not the form's own
        // parameter of the same name.
        int32_t ignored = 0;
        const int32_t status =
            node->list && node->list != record->engine->parameters && node->object
                ? ifkprg_put_parameter_value(record->engine, static_cast<nnpm_parameter *>(node->object), text,
                                             std::strlen(text), &ignored)
                : ifkprg_set_parameter_value(record->engine, node->name, std::strlen(node->name), text, std::strlen(text));
        if (status != 0) return 1;
        ifdb_refresh_navigator(record);
        return 0;
    }
    if (kind >= 5 && kind <= 8) {
        const char *text = value ? value : "";
        if (ifzprs_assign_reference(record->engine, node->full_name, std::strlen(node->full_name), text,
                                    std::strlen(text), 0) != 0)
            return 1;
        ifdb_refresh_navigator(record);
        return 0;
    }
    if (kind >= 9 && kind <= 12) {
        if (kind == 10 && node->object) static_cast<ickds_global *>(node->object)->navigator_node = nullptr;
        node->object = nullptr;
        return 0;
    }
    IFZ_CHECK(false, "if/iff/ifdb");
    return 1;
}

int32_t ifdb_forget_navigator(ifdb_debugger_record *record)
{
    if (!record || !record->navigator) return 0;
    while (ifdb_node *node = record->navigator->nodes) {
        if (node->kind == IFDB_NODE_GLOBAL && node->object)
            static_cast<ickds_global *>(node->object)->navigator_node = nullptr;
        record->navigator->nodes = node->next;
        sif_free(node);
    }
    sif_free(record->navigator);
    record->navigator = nullptr;
    return 0;
}

int32_t ifdb_watch_program_unit(ipgch c, dep_progunit *unit, void **data)
{
    if (!c || !unit || !c->common_area) return 1;
    ca_context *ca = area_of(c);
    deppu_request got{};
    got.mask1 = 0x80000;
    if (deppuget(ca, unit, &got) != 0 || !got.observers) {
        caxerclear(ca);
        return 1;
    }
    if (data) {
        // Keyed by the reference itself, so that its holder can take this watcher off alone.
        caob_attributes w{};
        w.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        w.event_mask = kUnitGone;
        w.callback = watch_unit;
        w.key = w.client = reinterpret_cast<uintptr_t>(data);
        return int32_t(caobappend(ca, got.observers, &w));
    }
    ifdb_debugger_record *record = ifdb_debugger_of(c);
    if (!record) return 0;
    return int32_t(append_watcher(ca, got.observers, unit_run_watcher_tag, kUnitGone | kUnitCodeReleased,
                                  watch_unit_running, reinterpret_cast<uintptr_t>(record)));
}

int32_t ifdb_unwatch_program_unit(ipgch c, dep_progunit *unit, void **data)
{
    if (!c || !unit || !data || !c->common_area) return 1;
    ca_context *ca = area_of(c);
    deppu_request got{};
    got.mask1 = 0x80000;
    if (deppuget(ca, unit, &got) != 0 || !got.observers) {
        caxerclear(ca);
        return 1;
    }
    if (caobremove(ca, got.observers, reinterpret_cast<uintptr_t>(data)) != 0) caxerclear(ca);
    return 0;
}

void ifdb_stub_event_value() {}
void ifdb_stub_event_release() {}
void ifdb_stub_free_prop() {}
void ifdb_stub_get_prop() {}
void ifdb_stub_free_list() {}
void ifdb_stub_get_list() {}
void ifdb_stub_find_entry() {}
void ifdb_stub_read_entry() {}
void ifdb_stub_write_entry() {}
void ifdb_stub_get_text() {}
void ifdb_stub_free_text() {}
