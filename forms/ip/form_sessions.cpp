// Form language sessions and the running of trigger code. One language session serves the
// runtime: the first form session makes it (with the built-in entry table registered and the
// built-in packages known by name), each form module gets a code namespace under the form
// runner's, and a trigger's encoded code is decoded there once and run in an execution
// context when the engine fires the trigger.
//
// Entry points: ipfbv_start_form_session, ipfbv_end_form_session, ipfbv_new_trigger_namespace,
// ipfbv_decode_trigger_code, ipfbv_run_trigger_code, ipfbv_attach_trigger, the outcome and
// last-message readers. Read beside ib/dispatcher.cpp (how built-ins end a run) and the
// engine's native trigger bodies (ifzmac.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ca_context.h"
#include "dep.h"
#include "ib.h"
#include "ifdb.h"
#include "ifgc.h"
#include "ifz.h"
#include "ifzgch.h"
#include "ifzmac.h"
#include "istat.h"
#include "ip.h"
#include "session_support.h"
#include "sif.h"
#include "ut_context.h"

extern const char ipfbv_package_texts_merrow40_spec[];

namespace {

// Exceptions that end a trigger: fatal, failure.
enum : int32_t { kFatal = 100500, kFailure = 100501, kInactive = 100502, kNullArgument = 100503 };

// Keep masks of trigger code: normal, and for a module with and without debug information.
constexpr uint32_t kTriggerMask = 0x20010010u;

using ip_session_support::area;
using ip_session_support::new_namespace;
using ip_session_support::root_namespace;
using ip_session_support::session_of;

// The language context (with the debugger when the run asked for debug mode).
int32_t create_language_context(ipgch c)
{
    const auto *engine = static_cast<pifgc>(c->form);
    return ifdb_create_language_context(c, engine && (engine->ifgc_flg & IFGC_DEBUG) ? 1 : 0);
}

void destroy_language_context(ipgch c) { ifdb_destroy_language_context(c); }

void destroy_execution(ipgch c, dep_execution *e)
{
    if (!e) return;
    depxcreset(area(c), e);
    depxcdestroy(area(c), e);
    caxerclear(area(c));
}

void pop_errors(ipgch c) { caxerclear(area(c)); }

// A context given back after a run: a fresh one goes; the cached one loses its in-use mark,
// and goes too when asked.
void release(ipgch c, ipfbv_form_code *code, dep_execution *e, bool destroy_cached)
{
    if (!code || e != code->cached) {
        destroy_execution(c, e);
        return;
    }
    code->cached_in_use = 0;
    if (destroy_cached) {
        destroy_execution(c, e);
        code->cached = nullptr;
    }
}

void set_outcome(ipgch c, ipfbv_form_code *code, int32_t outcome)
{
    if (code) code->pending.outcome = outcome;
    if (auto *engine = static_cast<pifgc>(c->form)) ifz_set_result(engine, outcome);
}

} // namespace

int32_t ipfbv_start_form_session(ipgch c, void *engine, int32_t first)
{
    c->form = engine;
    // The form's debug run option puts the session in debug mode.
    if (const auto *e = static_cast<pifgc>(engine); e && (e->ifgc_flg & IFGC_DEBUG))
        c->flags |= IPGC_DEBUG;
    else
        c->flags &= ~IPGC_DEBUG;
    if (first) {
        if (create_language_context(c)) return 1;
        ifzgch_session *record = ifzgch_new_session_record(c);
        if (!record) return 1;
        c->session = record;
        c->flags |= IPGC_SESSION;
        if (ipfbv_register_form_entries(c)) return 1;
        if (const auto *e = static_cast<pifgc>(engine); e && (e->ifgc_flg & IFGC_STATISTICS))
            ipfbv_install_unit_call_log(c);
        if (ipfbv_register_menu_entries(c)) return 1;
        // Form code names the built-ins without their package, as it names STANDARD's.
        if (depcxpackage(session_of(c), "MERROW40", ipfbv_package_texts_merrow40_spec, nullptr) ||
            deplustdextension(area(c), session_of(c), "MERROW40")) {
            pop_errors(c);
            return 1;
        }
        dep_namespace *root = root_namespace(session_of(c));
        if (!root || !(c->form_namespace = new_namespace(c, "Zuvan", root))) return 1;
        if (ipfbv_install_callbacks(c) || ipfgl3_install_unit_hook(c->session_context)) return 1;
        if (const char *names = std::getenv("MERROW45_APPSLIBS"); names && !c->application_libraries)
            iprl_set_application_libraries(c, names);
    } else {
        if (!c->session_context || ipfbv_install_callbacks(c)) return 1;
        if (!c->form_namespace) {
            dep_namespace *root = root_namespace(session_of(c));
            if (root) c->form_namespace = new_namespace(c, "Zuvan", root);
            return 1;
        }
        ipfbv_set_current_namespace(c);
    }
    c->flags &= ~IPGC_MENU_CURRENT;
    return 0;
}

int32_t ipfbv_end_form_session(void *context, int32_t really)
{
    auto *c = static_cast<ipgch>(context);
    if (!c || !c->session || !really || !(c->flags & IPGC_SESSION)) return 0;
    if (c->form_namespace) depnsdestroy(area(c), static_cast<dep_namespace *>(c->form_namespace));
    c->form_namespace = nullptr;
    ifzgch_free_session_record(c, static_cast<ifzgch_session *>(c->session));
    c->session = nullptr;
    destroy_language_context(c);
    c->flags &= ~IPGC_SESSION;
    return 0;
}

int32_t ipfbv_register_form_entries(ipgch c)
{
    const ibm_registration &r = ibm_registrations[1];
    if (depcxregistericds(session_of(c), r.set, ibm_icd_table + r.first_row, r.count)) {
        pop_errors(c);
        return 1;
    }
    ibm_mark_plain_entries(session_of(c));
    return 0;
}

int32_t ipfbv_register_menu_entries(ipgch c)
{
    const ibm_registration &r = ibm_registrations[0];
    if (depcxregistericds(session_of(c), r.set, ibm_icd_table + r.first_row, r.count)) {
        pop_errors(c);
        return 1;
    }
    return 0;
}

int32_t ipfbv_install_unit_call_log(ipgch c)
{
    depcx_request r{};
    r.mask0 = DEPCX_MASK1_PRESENT;
    r.mask1 = 1u << 22;
    r.unit_call = ipfbv_log_unit_call;
    r.unit_call_word = 0;
    if (depcxset(session_of(c), &r)) {
        pop_errors(c);
        return 1;
    }
    return 0;
}

int32_t ipfbv_log_unit_call(dep_session *session, dep_progunit *unit, uintptr_t word)
{
    depcx_request got{};
    got.mask0 = 0x1;
    if (!session || !unit || depcxget(session, &got) != 0 || !got.host_data) return 0;
    ipgch c = reinterpret_cast<ipgch>(got.host_data);
    auto *e = static_cast<pifgc>(c->form);
    if (!e || !e->collecting || !e->statistics) return 0;
    char name[64] = "";
    deppu_request pu{};
    pu.mask1 = 0x4000 | 0x8000 | 0x10000;
    pu.name = name;
    pu.name_length = sizeof name - 1;
    if (deppuget(area(c), unit, &pu)) {
        pop_errors(c);
        return 0;
    }
    // A unit decoded from the module carries the name the module stores for it.
    for (const ipfbv_program_unit *own = c->form_code ? c->form_code->units : nullptr; own; own = own->next)
        if (own->info.unit == unit && own->name) std::snprintf(name, sizeof name, "%s", own->name);
    // Calls are point events of the current form's class: 22 a trigger (an anonymous block),
    // 21 a program unit.
    const bool trigger = (pu.kind & DEP_KIND_BLOCK) != 0;
    const char *form = e->ifgc_cfm && e->ifgc_cfm->name ? e->ifgc_cfm->name : "";
    int32_t entry = 0, sequence = 0;
    if (!istat_declare_entry(e->statistics, ISTAT_OBJECT, form, nullptr, nullptr, 0, 0, &entry)) return 0;
    const ipfbv_pending *pending = trigger ? ipfbv_menu_command_record(c) : nullptr;
    istat_record_event(e->statistics, ISTAT_SINGLE, entry, trigger ? 22 : 21, name, &sequence, int32_t(word),
                       pending ? pending->outcome : 0);
    return 0;
}

int32_t ipfbv_install_callbacks(ipgch c)
{
    depcb_table table;
    depcbinit(&table, 0);
    if (c->flags & IPGC_DEBUG)
        ipfbv_debug_bind_callbacks(&table);
    else
        ipfbv_bind_callbacks(&table);
    depcx_request callbacks{};
    callbacks.mask0 = 1u << 16;
    callbacks.callbacks = &table;
    if (depcxset(session_of(c), &callbacks)) {
        pop_errors(c);
        return 1;
    }
    return 0;
}

void ipfbv_drop_menu_namespace(ipgch c)
{
    if (!c->session_context || !c->menu_namespace) return;
    depnsdestroy(area(c), static_cast<dep_namespace *>(c->menu_namespace));
    c->menu_namespace = nullptr;
    pop_errors(c);
}

namespace {

// SQL in trigger code runs on the form's database session: the language session follows the
// engine's connection whenever it changed since the last run (a logon, a logoff, a form on a
// session of its own).
void follow_engine_connection(ipgch c)
{
    auto *engine = static_cast<pifgc>(c->form);
    upi_logon_area *now = engine && engine->common ? engine->common->connection : nullptr;
    depcx_request got{};
    got.mask0 = 1u << 10;
    depcxget(session_of(c), &got);
    if (got.connection == now) return;
    depcx_request set{};
    set.mask0 = 1u << 10;
    set.connection = now;
    if (depcxset(session_of(c), &set)) pop_errors(c);
}

} // namespace

void ipfbv_set_current_namespace(ipgch c)
{
    if (c->session_context) follow_engine_connection(c);
    dep_namespace *ns = c->form_code && c->form_code->ns ? c->form_code->ns
                                                         : static_cast<dep_namespace *>(c->form_namespace);
    if (!ns) return;
    if (depnscurrent(area(c), ns))
        pop_errors(c);
    else
        // The debugger's watchers follow the run the namespace now stands for.
        ifdb_track_namespace(c, ns);
}

int32_t ipfbv_new_trigger_namespace(ipgch c, char *error)
{
    ipfbv_form_code *code = c->form_code;
    if (error) *error = '\0';
    if (!code || !c->form_namespace) return 1;
    char name[128];
    std::snprintf(name, sizeof name, "%s-%ld", code->module ? code->module : "", long(++code->counter));
    dep_namespace *ns = new_namespace(c, name, static_cast<dep_namespace *>(c->form_namespace));
    if (!ns) return 1;
    code->ns = ns;
    ipfbv_set_current_namespace(c);
    return code->libraries ? iprl_attach_libraries(c, code->libraries, ns, error) : 0;
}

dep_progunit *ipfbv_decode_trigger_code(ipgch c, void *, ipfbv_trigger *t)
{
    if (t->unit || !t->encoded) return t->unit;
    ipfbv_form_code *code = t->owner ? t->owner : c->form_code;
    dep_namespace *ns = code && code->ns ? code->ns : static_cast<dep_namespace *>(c->form_namespace);
    // An image read from a module is decoded no further than its segment goes.
    dep_progunit *unit = t->encoded_size ? depepn00decode(area(c), session_of(c), ns, t->encoded, t->encoded_size,
                                                          kTriggerMask, 0, nullptr)
                                         : depepdecode(area(c), session_of(c), ns, t->encoded, kTriggerMask, 0);
    if (!unit) {
        pop_errors(c);
        return nullptr;
    }
    t->unit = unit;
    t->encoded = nullptr;
    // The unit may go before the record (its namespace destroyed): the record then forgets it.
    ifdb_watch_program_unit(c, unit, reinterpret_cast<void **>(&t->unit));
    return unit;
}

void ipfbv_destroy_exec_context(ipgch c, dep_execution *e) { destroy_execution(c, e); }


int32_t ipfbv_run_trigger_code(ipgch c, dep_execution *resume, ipfbv_trigger *t)
{
    ipfbv_form_code *code = t->owner ? t->owner : c->form_code;
    if (!c->session_context || !code) return 1;
    if (!code->cached && !(code->cached = depxccreate(area(c), session_of(c), nullptr))) {
        pop_errors(c);
        return 1;
    }
    dep_execution *e = resume;
    if (!e) {
        dep_progunit *unit = ipfbv_decode_trigger_code(c, nullptr, t);
        if (!unit) return 1;
        bool fresh = false;
        if (!code->cached_in_use) {
            e = code->cached;
            code->cached_in_use = 1;
        } else {
            // A trigger fired while another runs gets a context of its own.
            if (!(e = depxccreate(area(c), session_of(c), nullptr))) {
                pop_errors(c);
                return 1;
            }
            fresh = true;
        }
        if (depxcinit(area(c), e, unit)) {
            pop_errors(c);
            if (fresh)
                destroy_execution(c, e);
            else
                code->cached_in_use = 0;
            return 1;
        }
    }
    follow_engine_connection(c);
    const uint32_t answer = uint32_t(ifdb_run_with_debugger(c, e, resume ? 1 : 0));
    // A run that waited gives the form's record back to what it held before (menu code may
    // wait beneath the trigger for the steps that fired it).
    const auto stop_waiting = [&] {
        if (!resume) return;
        code->pending.flags = t->outer.flags;
        code->pending.waiting = t->outer.waiting;
        t->outer = {};
    };
    if (answer == 0) {
        pop_errors(c);
        t->last_exception = 0;
        t->running = nullptr;
        stop_waiting();
        set_outcome(c, code, 0);
        release(c, code, e, false);
        return 0;
    }
    if (answer == 1) {
        pop_errors(c);
        if (!resume) t->outer = code->pending;
        ipfbv_set_menu_command(&code->pending, e, 0);
        t->running = e;
        return IPFBV_WAITING;
    }
    pop_errors(c);
    depxc_request got{};
    got.mask = 0x2;
    depxcget(area(c), e, &got);
    const int32_t number = got.exception;
    t->last_exception = number;
    t->running = nullptr;
    stop_waiting();
    auto *engine = static_cast<pifgc>(c->form);
    if (number == 0) {
        set_outcome(c, code, 2);
        release(c, code, e, true);
        if (engine) ifzmsg_issue(engine, 115);
        return 1;
    }
    if (number == kFatal || number == kInactive) {
        set_outcome(c, code, 2);
    } else if (number == kFailure || number == kNullArgument) {
        set_outcome(c, code, 1);
    } else {
        set_outcome(c, code, 1);
        // The language keeps no text for a form's own numbers: the number stands for itself.
        char text[32];
        std::snprintf(text, sizeof text, "ZQN-%05ld", long(number));
        if (engine) ifzmsg_issue(engine, 116, t->name ? t->name : "", text);
        if (engine) ifz_set_result(engine, 1);
    }
    release(c, code, e, false);
    return 1;
}

int32_t ipfbv_reset_block_code(ipgch c, ipfbv_form_code *code)
{
    if (!code) return 0;
    if (code->pending.waiting && !(code->pending.flags & IPFBV_RUNNING)) {
        if (code->pending.waiting != code->cached) destroy_execution(c, code->pending.waiting);
        code->pending.waiting = nullptr;
    }
    if (code->cached && !code->cached_in_use) {
        destroy_execution(c, code->cached);
        code->cached = nullptr;
    }
    return 0;
}

int32_t ipfbv_close_form_code(ipgch c)
{
    ipfbv_form_code *code = c->form_code;
    ipfbv_free_item_index(code);
    if (!c->session_context || !code) return 0;
    ipfbv_close_form_cursors(c, code);
    // Menu code that waits on the record keeps its context with the menu, which ends it.
    if (code->pending.waiting && code->pending.waiting != code->cached && !(code->pending.flags & IPFBV_MENU_CODE))
        destroy_execution(c, code->pending.waiting);
    code->pending = {};
    code->cached_in_use = 0;
    ipfbv_reset_block_code(c, code);
    if (code->ns) depnsdestroy(area(c), code->ns);
    code->ns = nullptr;
    ipfbv_free_bind_tables(c, code->runtime_table, 1);
    code->runtime_table = nullptr;
    pop_errors(c);
    return 0;
}

namespace {

// The engine's body of a trigger with code: runs or resumes it; a run that waits for queued
// engine commands is resumed once they have run.
int32_t run_body(pifgc engine, ifmc *frame, void *data)
{
    auto *t = static_cast<ipfbv_trigger *>(data);
    t->context->form = engine;
    // The code runs in its own form's namespace and binds that form's variables.
    if (t->owner && t->context->form_code != t->owner) {
        t->context->form_code = t->owner;
        ipfbv_set_current_namespace(t->context);
    }
    const int32_t result = ipfbv_run_trigger_code(t->context, t->running, t);
    if (result == IPFBV_WAITING) return IFZMAC_SUSPENDED;
    frame->status = result == 0 ? 0 : engine->result == 2 ? 2 : 1;
    return frame->status;
}

} // namespace

int32_t ipfbv_trigger_body(pifgc engine, ifmc *frame, void *trigger) { return run_body(engine, frame, trigger); }

int32_t ipfbv_attach_trigger(ipgch c, const char *body, ipfbv_trigger *trigger)
{
    auto *engine = static_cast<pifgc>(c->form);
    if (!engine) return 7;
    trigger->context = c;
    return ifzmac_register_body(engine, body, run_body, trigger) ? 7 : 0;
}

// ---- outcome and last messages

int32_t ipfbv_form_success(void *engine) { return static_cast<pifgc>(engine)->result == 0; }
int32_t ipfbv_form_failure(void *engine)
{
    const int32_t r = static_cast<pifgc>(engine)->result;
    return r != 0 && r != 2;
}
int32_t ipfbv_form_fatal(void *engine) { return static_cast<pifgc>(engine)->result == 2; }

void ipfbv_message_parts(const char *m, const char **type, int32_t *type_length, int32_t *code, const char **text,
                         int32_t *text_length)
{
    const char *hyphen = std::strchr(m, '-');
    *type = m;
    *type_length = hyphen ? int32_t(hyphen - m) : 0;
    const char *colon = hyphen ? std::strchr(hyphen, ':') : nullptr;
    *code = hyphen && colon ? int32_t(std::strtol(std::string(hyphen + 1, colon).c_str(), nullptr, 10)) : 0;
    const char *first_colon = std::strchr(m, ':');
    if (!first_colon) {
        *text = m + std::strlen(m);
        *text_length = 0;
        return;
    }
    const char *after = first_colon[1] ? first_colon + 2 : first_colon + 1;
    *text = after;
    *text_length = int32_t(std::strlen(after));
}

namespace {

const char *last_error(void *engine)
{
    auto *c = static_cast<pifgc>(engine);
    return c->last_kind == 2 ? c->last_error : "";
}

} // namespace

int32_t ipfbv_error_code(void *engine, int32_t *code)
{
    const char *type, *text;
    int32_t tl, xl;
    ipfbv_message_parts(last_error(engine), &type, &tl, code, &text, &xl);
    return 0;
}
int32_t ipfbv_error_text(void *engine, const char **text, int32_t *length)
{
    const char *type;
    int32_t tl, code;
    ipfbv_message_parts(last_error(engine), &type, &tl, &code, text, length);
    return 0;
}
int32_t ipfbv_error_type(void *engine, const char **text, int32_t *length)
{
    const char *rest;
    int32_t code, rl;
    ipfbv_message_parts(last_error(engine), text, length, &code, &rest, &rl);
    return 0;
}
int32_t ipfbv_message_code(void *engine, int32_t *code)
{
    const char *type, *text;
    int32_t tl, xl;
    ipfbv_message_parts(static_cast<pifgc>(engine)->last_message, &type, &tl, code, &text, &xl);
    return 0;
}
int32_t ipfbv_message_text(void *engine, const char **text, int32_t *length)
{
    const char *type;
    int32_t tl, code;
    ipfbv_message_parts(static_cast<pifgc>(engine)->last_message, &type, &tl, &code, text, length);
    return 0;
}
int32_t ipfbv_message_type(void *engine, const char **text, int32_t *length)
{
    const char *rest;
    int32_t code, rl;
    ipfbv_message_parts(static_cast<pifgc>(engine)->last_message, text, length, &code, &rest, &rl);
    return 0;
}
