// Menu language sessions and menu code: the one language session switches to the menu for a
// chosen code entry of the menu module (the menu runner's namespace "Pelmira", the menu's code
// namespace "DMU-n"), runs the entry's stored command code there, shows how it ended on the
// menu's message line and switches back to the form.
//
// Menu code that calls a built-in which queues an engine command waits there and goes on once
// the engine carried the command out (see run_menu_unit).
//
// Entry points: ipfbv_start_menu_session, ipfbv_end_menu_session, ipfbv_new_menu_namespace,
// ipfbv_decode_menu_entry_code, ipfbv_decode_menu_startup, ipfbv_exec_menu_code, ipfbv_exec_menu_item,
// ipfbv_bind_menu_command.
#include <cstdio>

#include "ca_context.h"
#include "dep.h"
#include "ifdb.h"
#include "ifgc.h"
#include "ifz.h"
#include "im.h"
#include "ip.h"
#include "session_support.h"

namespace {

// Keep mask and style of a menu entry's command code outside debug mode.
constexpr uint32_t kEntryMask = 0xA0010010u, kEntryStyle = 96;
enum : int32_t { kFatal = 100500, kFailure = 100501, kInactive = 100502, kNullArgument = 100503 };
enum : int32_t { kInactiveMessage = 246, kNullMessage = 259, kUnhandledMessage = 21011 };

using ip_session_support::area;
using ip_session_support::new_namespace;
using ip_session_support::root_namespace;
using ip_session_support::session_of;

void destroy_execution(ipgch c, dep_execution *e)
{
    if (!e) return;
    depxcreset(area(c), e);
    depxcdestroy(area(c), e);
    caxerclear(area(c));
}

void show(ipgch c, int32_t number, const char *text)
{
    auto *menu = static_cast<pimgc>(c->menu);
    if (!menu) return;
    imad_set_message(menu, number, text ? text : "");
    imad_show_message(menu, menu->imgc_msg);
}

// The form's pending command record no longer waits on menu code.
void clear_pending(ipgch c)
{
    if (ipfbv_pending *p = ipfbv_menu_command_record(c); p && (p->flags & IPFBV_MENU_CODE)) {
        ipfbv_clear_menu_command(c);
        p->flags &= ~IPFBV_MENU_CODE;
    }
}

// Menu code that waits no longer: the contexts stacked above the bottom one go (the cached
// context stays), the cached one is free, and neither the form's record nor the menu's loop
// waits on it any more.
void forget_waiting(ipgch c)
{
    if (auto *menu = static_cast<pimgc>(c->menu)) {
        while (menu->imgc_mst && menu->imgc_mst->next) {
            auto *stacked = static_cast<dep_execution *>(imsc_pop_exec_context(menu));
            if (stacked != c->menu_cached) destroy_execution(c, stacked);
        }
        imsc_set_menu_flag19(menu, 0);
    }
    clear_pending(c);
    c->menu_cached_in_use = 0;
}

} // namespace

int32_t ipfbv_start_menu_session(ipgch c, void *menu, int32_t first)
{
    c->menu = menu;
    // A menu running alone makes the one session as a form's first start does.
    if (first && ipfbv_start_form_session(c, c->form, 1)) return 1;
    if (!c->session_context) return 1;
    {
        // The menu's code binds the menu module's variables.
        depcb_table table;
        depcbinit(&table, 0);
        ipfbv_bind_callbacks(&table);
        ipfbv_menu_bind_callbacks(&table);
        depcx_request r{};
        r.mask0 = 1u << 16;
        r.callbacks = &table;
        if (depcxset(session_of(c), &r)) {
            caxerclear(area(c));
            return 1;
        }
    }
    if (!c->menu_namespace) {
        dep_namespace *root = root_namespace(session_of(c));
        if (!root || !(c->menu_namespace = new_namespace(c, "Pelmira", root))) return 1;
    }
    dep_namespace *ns = c->menu_code_namespace ? c->menu_code_namespace : static_cast<dep_namespace *>(c->menu_namespace);
    if (depnscurrent(area(c), ns)) caxerclear(area(c));
    c->flags |= IPGC_MENU_CURRENT;
    return 0;
}

void ipfbv_end_menu_session(ipgch c)
{
    if (!c || !c->session_context) return;
    // Menu code still waiting for the engine goes with the session.
    forget_waiting(c);
    if (auto *menu = static_cast<pimgc>(c->menu)) imsc_clear_menu_stack(menu);
    if (c->menu_cached) destroy_execution(c, c->menu_cached);
    c->menu_cached = nullptr;
    c->menu_cached_in_use = 0;
    if (c->menu_code_namespace) depnsdestroy(area(c), c->menu_code_namespace);
    c->menu_code_namespace = nullptr;
    caxerclear(area(c));
}

int32_t ipfbv_new_menu_namespace(ipgch c, char *error)
{
    if (error) *error = '\0';
    if (!c->menu_namespace) return 1;
    char name[32];
    std::snprintf(name, sizeof name, "DMU-%ld", long(c->menu_counter++));
    dep_namespace *ns = new_namespace(c, name, static_cast<dep_namespace *>(c->menu_namespace));
    if (!ns) return 1;
    c->menu_code_namespace = ns;
    if (depnscurrent(area(c), ns)) caxerclear(area(c));
    return 0;
}

int32_t ipfbv_decode_menu_units(ipgch c, void *menu_module)
{
    auto *m = static_cast<imin *>(menu_module);
    if (!c || !m || !c->session_context) return 0;
    dep_namespace *ns = c->menu_code_namespace ? c->menu_code_namespace : static_cast<dep_namespace *>(c->menu_namespace);
    for (ipfbv_program_unit *u = m->units; u; u = u->next) ipfbv_decode_units(c, u, ns, 0);
    ipfbv_decode_menu_startup(c, m);
    return 0;
}

int32_t ipfbv_decode_menu_startup(ipgch c, imin *m)
{
    if (!c || !m || m->startup_decoded || m->startup_image.empty() || !c->session_context) return 0;
    m->startup_decoded = true;
    dep_namespace *ns = c->menu_code_namespace ? c->menu_code_namespace : static_cast<dep_namespace *>(c->menu_namespace);
    // Startup code that does not decode stays without a unit: the menu then starts with none.
    m->startup_unit = depepn00decode(area(c), session_of(c), ns, m->startup_image.data(), m->startup_image.size(),
                                     kEntryMask, kEntryStyle, nullptr);
    caxerclear(area(c));
    return 0;
}

int32_t ipfbv_decode_menu_entry_code(ipgch c, imce *entry)
{
    if (!entry || (entry->decoded & 1) || !entry->encoded) return 0;
    entry->decoded |= 1;
    dep_namespace *ns = c->menu_code_namespace ? c->menu_code_namespace : static_cast<dep_namespace *>(c->menu_namespace);
    // Code that does not decode stays without a unit: the entry then runs nothing.
    entry->code = depepn00decode(area(c), session_of(c), ns, entry->encoded, entry->encoded_size, kEntryMask,
                                 kEntryStyle, nullptr);
    caxerclear(area(c));
    return 0;
}

namespace {

// The menu's session bound, with its code namespace and the module's code decoded into it on
// first use: 0, or 1.
int32_t bind_menu(ipgch c)
{
    if (!(c->flags & IPGC_SESSION) && ipfbv_start_form_session(c, c->form, 1)) return 1;
    if (ipfbv_start_menu_session(c, c->menu, 0)) return 1;
    if (!c->menu_code_namespace) {
        if (ipfbv_new_menu_namespace(c, nullptr)) return 1;
        // The module's own units and its entries' code come into the new namespace before any
        // of its code runs.
        if (auto *menu = static_cast<pimgc>(c->menu)) imzlts_decode_menu_code(c, menu);
    }
    return 0;
}

// A context given back after menu code ended: a fresh one goes, the cached one is free again.
void release(ipgch c, dep_execution *e)
{
    if (e == c->menu_cached)
        c->menu_cached_in_use = 0;
    else
        destroy_execution(c, e);
}

// Menu code ended: the menu's loop may take its next command again.
void end_menu_code(ipgch c)
{
    if (auto *menu = static_cast<pimgc>(c->menu)) imsc_set_menu_flag19(menu, 0);
}

// One run of menu code, started (unit) or resumed (none: the menu's current execution
// context, on top of its stack): 0 ended, 1 failed (its menu message shown) or nothing to
// run, 7008 waiting, 7009 when the menu's execution context cannot be made.
//
// Code that calls a built-in which queues an engine command waits there (answer 1 of the
// run): its context keeps its in-use mark, goes on top of the menu's stack and into the
// form's pending command record, and the menu's loop leaves after the running command, so
// that the engine carries the queued command out first; the engine then has the code go on
// with the same context (imad_rebind_sessions).
int32_t run_menu_unit(ipgch c, dep_progunit *unit)
{
    auto *menu = static_cast<pimgc>(c->menu);
    if (!c->menu_cached && !(c->menu_cached = depxccreate(area(c), session_of(c), nullptr))) {
        caxerclear(area(c));
        return IPFBV_MENU_NO_CONTEXT;
    }
    // The cached context is the bottom of the menu's stack of waiting contexts.
    if (menu && !imsc_has_menu_stack(menu)) imsc_push_exec_context(menu, c->menu_cached);
    dep_execution *e = nullptr;
    const bool resume = !unit;
    if (resume) {
        if (!ipfbv_menu_code_waits(c) || !menu) return 1;
        e = static_cast<dep_execution *>(imsc_pop_exec_context(menu));
        if (!e) {
            forget_waiting(c);
            return 1;
        }
    } else {
        e = c->menu_cached;
        if (c->menu_cached_in_use) {
            // Menu code started while other menu code runs takes a context of its own.
            e = depxccreate(area(c), session_of(c), nullptr);
            if (!e) {
                caxerclear(area(c));
                return 1;
            }
        }
        if (depxcinit(area(c), e, unit)) {
            caxerclear(area(c));
            if (e != c->menu_cached) destroy_execution(c, e);
            return 1;
        }
        if (e == c->menu_cached) c->menu_cached_in_use = 1;
    }
    const uint32_t answer = uint32_t(ifdb_run_with_debugger(c, e, resume ? 1 : 0));
    caxerclear(area(c));
    if (answer == 1) {
        ipfbv_set_menu_command(ipfbv_menu_command_record(c), e, 1);
        if (menu) {
            imsc_push_exec_context(menu, e);
            imsc_set_menu_flag19(menu, 1);
        }
        return IPFBV_WAITING;
    }
    if (answer == 0) {
        clear_pending(c);
        release(c, e);
        end_menu_code(c);
        return 0;
    }
    depxc_request got{};
    got.mask = 0x2;
    depxcget(area(c), e, &got);
    const int32_t number = got.exception;
    char text[32];
    std::snprintf(text, sizeof text, "ZQN-%05ld", long(number));
    if (number == kInactive) show(c, kInactiveMessage, nullptr);
    else if (number == kNullArgument) show(c, kNullMessage, nullptr);
    else if (number && number != kFatal && number != kFailure) show(c, kUnhandledMessage, text);
    release(c, e);
    // Whatever else of the menu's code waited goes with it, down to the cached context.
    forget_waiting(c);
    return 1;
}

} // namespace

int32_t ipfbv_exec_menu_code(ipgch c, imce *entry)
{
    if (!c) return 1;
    // Nothing to start and nothing waiting: the attached form no longer waits on the menu.
    if (!entry && !ipfbv_menu_code_waits(c)) {
        clear_pending(c);
        return 0;
    }
    void *form = c->form;
    if (bind_menu(c)) {
        // Waiting code that cannot go on is given up rather than waited on for ever.
        if (!entry) forget_waiting(c);
        return 1;
    }
    dep_progunit *unit = nullptr;
    if (entry) {
        ipfbv_decode_menu_entry_code(c, entry);
        // An entry whose code does not decode runs nothing.
        if (!(unit = static_cast<dep_progunit *>(entry->code))) {
            ipfbv_start_form_session(c, form, 0);
            return 1;
        }
    }
    const int32_t result = run_menu_unit(c, unit);
    // The form's session again: its triggers run in its own namespace with its callbacks.
    ipfbv_start_form_session(c, form, 0);
    return result;
}

int32_t ipfbv_exec_menu_item(ipgch c, void *menu_module, int32_t run_code)
{
    auto *m = static_cast<imin *>(menu_module);
    if (!c || !m) return 1;
    void *form = c->form;
    if (bind_menu(c)) return 1;
    if (run_code) ipfbv_decode_menu_startup(c, m);
    int32_t result = 0;
    if (run_code && m->startup_unit) {
        result = run_menu_unit(c, m->startup_unit);
    } else {
        // Nothing to start: the attached form no longer waits on the menu.
        clear_pending(c);
    }
    ipfbv_start_form_session(c, form, 0);
    return result;
}

int32_t ipfbv_bind_menu_command(ipgch c)
{
    ipfbv_form_code *code = c ? c->form_code : nullptr;
    if (!code || !(code->pending.flags & IPFBV_RUNNING) || !code->pending.waiting) return 1;
    depxc_request r{};
    r.mask = 0x2;
    r.exception = kFatal;
    depxcset(area(c), code->pending.waiting, &r);
    caxerclear(area(c));
    return 0;
}
