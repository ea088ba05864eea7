// Execution contexts and form runs: a context per run of a form module, the run loop that
// also chains "NEW_FORM", calling a form, opening and closing forms beside others, switching
// between them, the reader of the operator's next action and the window events that came
// while triggers ran. The navigation engine's loop over the queue lives here too, until
// navigation carries out the steps it is handed.
#include <cstring>
#include <strings.h>

#include "ca_context.h"
#include "ca_check.h"
#include "ifkupd_records.h"
#include "ifkzqn.h"
#include "ifdb.h"
#include "ifz.h"
#include "iffix.h"
#include "it.h"
#include "iw.h"
#include "kolvane.h"
#include "media_items.h"
#include "im.h"
#include "ip.h"
#include "ifzmac.h"
#include "iftbf_status.h"
#include "iftmnu_menus.h"

namespace {

constexpr const char *kSource = "if/iff/ifzexe";

struct context_block {
    ifxc run;
    ifkint_session session;
};

bool same_session(const ifkint_session *a, const ifkint_session *b)
{
    return a && b && a->area == b->area && a->identity == b->identity && a->part == b->part;
}

}  // namespace

// ---- contexts

ifxc *ifzexe_new_context(pifgc c, uint32_t call_mode, int32_t inherit_leave, ifxc *parent, nnpm_list *list)
{
    auto *block = static_cast<context_block *>(ifzmsg_calloc(c, sizeof(context_block)));
    if (!block) return nullptr;
    ifxc *run = &block->run;
    run->parent = parent;
    run->session = &block->session;
    run->session_in_use = run->session;
    run->coordination_operation = -3;
    if (parent) {
        if (parent->flags & (IFXC_LEAVE | IFXC_INHERITED_CALL))
            run->flags |= IFXC_INHERITED_CALL;
        if (parent->flags & IFXC_QUERY_ONLY)
            run->flags |= IFXC_QUERY_ONLY;
        if (parent->flags & IFXC_NO_COMMIT)
            run->flags |= IFXC_NO_COMMIT;
        run->flags |= parent->flags & IFXC_OPENED;
        *run->session = *parent->session_in_use;
        run->session->owned = 0;
        run->message_level = parent->message_level;
    } else if (inherit_leave) {
        run->flags |= IFXC_LEAVE;
    }
    run->parameter_list = list;
    run->flags |= call_mode;
    return run;
}

void ifxc_reset_cursor_lists(pifgc, ifxc *run)
{
    for (void *&list : run->cursor_lists) list = nullptr;
}

void ifzexe_free_context(pifgc c, int32_t *leave, ifxc **reference)
{
    ifxc *run = *reference;
    if (!run) return;
    if (c->current_run == run) c->current_run = run->parent;
    if (run->form) ifdb_remove_form_node(c, run->form);
    ifzmsg_free(c, run->pending_name);
    iftmnu_release_menu_state(c, run);
    ifxc_reset_cursor_lists(c, run);
    for (ifztma_event *e = run->pending_events; e;) {
        ifztma_event *next = e->next;
        ifzmsg_free(c, e);
        e = next;
    }
    ifxc *parent = run->parent;
    if (parent) {
        if (!(run->flags & IFXC_INHERITED_CALL))
            parent->flags &= ~(IFXC_LEAVE | IFXC_INHERITED_CALL);
        if (run->flags & IFXC_LEAVE) {
            parent->flags |= IFXC_LEAVE;
            parent->leave = 1;
        }
    } else if ((run->flags & IFXC_LEAVE) && leave) {
        *leave = 1;
    }
    ifzmsg_free(c, reinterpret_cast<context_block *>(run));
    *reference = parent;
}

void **ifxc_find_shared_exec(pifgc, ifxc *run, int32_t purpose)
{
    IFZ_CHECK(purpose >= 87 && purpose <= 90, kSource);
    const int32_t at = purpose - 87;
    for (ifxc *a = run->parent; a; a = a->parent)
        if (same_session(a->session_in_use, run->session_in_use) && a->cursor_lists[at]) return &a->cursor_lists[at];
    return &run->cursor_lists[at];
}

// ---- starting and running forms

namespace {

bool logs_on_when_entered(pifgc c, const ifxc *run);

// A form's menu module waits for the run's logon: a fresh first run that names a user and
// is not connected yet.
bool menu_waits_for_logon(pifgc c, const ifxc *run)
{
    const char *module = run ? run->menu_texts[0] : nullptr;
    if (!module || !*module || strcasecmp(module, "default") == 0) return false;
    return logs_on_when_entered(c, run);
}

}  // namespace

int32_t ifzexe_start_form(pifgc c, iffm *form, nnpm_list *list, int32_t)
{
    if (c->form_loaded)
        if (const int32_t status = c->form_loaded(c, form, c->form_loaded_data)) return status;
    if (form->blocks)
        if (const int32_t status = ifkupd_create_block_records(c, form->blocks, 1)) return status;
    ifzmac_attach_trigger_lists(c, form);
    // The form's code joins the language session before anything can fire a trigger.
    if (const int32_t status = ipfbv_start_form_code(c->language, c, form)) return status;
    // The form's menu: its own, as its definition names it, or its caller's kept.
    if (form->record && form->runtime && form->runtime->run) {
        ifxc *run = form->runtime->run;
        if (const int32_t status = ifz_enter_form_run(c, run, !run->keeps_caller_menu)) return status;
        // A menu module reads its application row from the database: when the run logs on
        // only as the form is entered, the module is started then.
        if (!run->keeps_caller_menu && !menu_waits_for_logon(c, run) &&
            !iftmnu_start_form_menu(c, run, run->parent, 0, 1, 0))
            run->top_status = 0;
    }
    return ifkprg_apply_parameter_list(c, form->parameters, list, 1) ? 1 : 0;
}

namespace {

// Loads a form into a new context and gives it its two starting frames.
int32_t load_form(pifgc c, ifxc *run, const char *name)
{
    iffm *form = nullptr;
    const uint32_t saved = c->ifgc_flg;
    c->ifgc_flg |= IFGC_LOADING_FORM;
    int32_t status = iffix_load_form(c, &form, nullptr, name, run);
    c->ifgc_flg = (c->ifgc_flg & ~IFGC_LOADING_FORM) | (saved & IFGC_LOADING_FORM);
    if (status != 0) return status;
    run->form_identifier = ++c->run_counter;
    ifxc *previous = c->current_run;
    c->current_run = run;
    if (ifzmac_init_frames(c) != 0) status = 7;
    c->current_run = previous;
    return status;
}

// Closes a run's form and its frames.
int32_t close_form(pifgc c, ifxc *run)
{
    ifxc *previous = c->current_run;
    c->current_run = run;
    ifzmac_pop_all_frames(c);
    c->current_run = previous == run ? run->parent : previous;
    return iffix_close_form(c, run->form);
}

// Closes the forms opened from a run that are still open.
void close_opened_forms(pifgc c, ifxc *owner)
{
    for (bool again = true; again;) {
        again = false;
        for (ifpfd *n = c->ifgc_open_forms; n; n = n->next) {
            ifxc *run = n->form;
            if (run == owner) continue;
            bool below = false;
            for (ifxc *a = run->parent; a && !below; a = a->parent) below = a == owner;
            if (!below || !(run->flags & IFXC_OPENED))
                continue;
            ifzexe_close_request request{c, run->form, run, owner, 1};
            ifzexe_close_form(&request);
            again = true;
            break;
        }
    }
}

}  // namespace

int32_t ifzexe_run_form(pifgc c, const char *name, uint32_t call_mode, int32_t menu_switch, ifxc *parent,
                        nnpm_list *list)
{
    char *next = ifzmsg_strdup(c, name);
    if (!next) return 7;
    ifxc *previous_run = c->current_run;
    int32_t leave = 0, result = 0;
    uint32_t mode = call_mode;
    ifkint_session carried{};
    ifpfd *carried_node = nullptr;
    ifxc *previous_pass = nullptr;
    while (next) {
        ifxc *run = ifzexe_new_context(c, mode, leave, parent, list);
        if (!run) {
            ifzmsg_free(c, next);
            result = 7;
            break;
        }
        if (ifpfu_form_count(c, c->ifgc_open_forms) > 0)
            run->flags |= IFXC_AMONG_FORMS;
        int32_t status = load_form(c, run, next);
        ifzmsg_free(c, next);
        next = nullptr;
        const bool loaded = status == 0;
        int32_t query_only = 0;
        if (loaded) {
            if (carried_node) {
                *run->session = carried;
                carried_node->form = run;
                carried_node->identifier = run->form_identifier;
                ifpfu_reparent(c, c->ifgc_open_forms, previous_pass, run);
            } else {
                ifpfu_add(c, run);
            }
            c->current_run = run;
            c->ifgc_cfm = run->form;
            // A form opened beside others shows its own menu, unless a form call runs it.
            const int32_t own_menu =
                (run->flags & IFXC_OPENED) && !(parent && (parent->flags & IFXC_CALLING)) ? 1 : menu_switch;
            run->keeps_caller_menu = parent && !own_menu;
            status = ifzexe_start_form(c, run->form, list, parent == nullptr);
            if (status == 0) {
                ifz_show_form_window(c, run->form);
                status = ifzent_run_form(c, carried_node == nullptr, own_menu, &query_only);
                if (status == 0) c->message_buffer[0] = '\0';
            }
            // The run may have gone over to another open form; the one that ends is this one.
            // A form that could not start hands its caller's menus back all the same.
            ifxc *const now = c->current_run;
            c->current_run = run;
            ifz_leave_form(c, own_menu);
            c->current_run = now;
            close_opened_forms(c, run);
            if (const int32_t closed = close_form(c, run)) status = closed;
        } else if (parent) {
            // The main runtime reports the failure of the top-level form itself.
            ifzmac_run_failure_message(c, status, name);
        }
        result = status;
        if (status != 0) {
            ifzmsg_free(c, run->pending_name);
            run->pending_name = nullptr;
        }
        carried_node = nullptr;
        if (run->pending_name) {
            next = run->pending_name;
            run->pending_name = nullptr;
            carried = *run->session;
            carried_node = ifpfu_find_by_key(c, c->ifgc_open_forms, run->form_identifier);
            if (run->flags & IFXC_OPENED) {
                mode |= 0x01000000;
                parent = run->parent;
            }
        } else if (loaded) {
            ifpfu_remove(c, run);
        }
        list = run->parameter_list;
        previous_pass = run;
        ifxc *freed = run;
        ifzexe_free_context(c, &leave, &freed);
        IFZ_CHECK(freed == parent, kSource);
        if (query_only) mode |= 0x1000;
    }
    c->current_run = parent ? parent : previous_run;
    c->ifgc_cfm = c->current_run ? c->current_run->form : nullptr;
    if (parent) {
        int32_t error = 0;
        if (ifkint_switch_session(c, parent->session_in_use, &error, nullptr) != 0) return 1;
    } else {
        c->leave_flag = leave;
    }
    return result;
}

int32_t ifzexe_run_named_form(pifgc c, const char *module, size_t length, nnpm_list *parameters)
{
    char name[513];
    const size_t n = length < sizeof name - 1 ? length : sizeof name - 1;
    std::memcpy(name, module, n);
    name[n] = '\0';
    return ifzexe_run_form(c, name, 0, 1, nullptr, parameters);
}

int32_t ifzexe_call_form(pifgc c, const char *name, uint32_t call_mode, int32_t display, int32_t menu_switch,
                         nnpm_list *list)
{
    if (!name || !*name) return 0;
    ifxc *caller = c->current_run;
    iffm *calling = caller ? caller->form : nullptr;
    // HIDE (display 1) takes the caller off the screen until the called form ends; with
    // NO_HIDE it stays in view and its widgets take no input meanwhile.
    const auto suspend = [&] {
        if (!calling) return;
        if (display) ifz_suspend_form_display(c, menu_switch, calling);
        else iffix_disable_form_widgets(c, calling);
    };
    const auto resume = [&] {
        if (!calling) return;
        if (!display) iffix_enable_form_widgets(c, calling);
        ifz_resume_form_display(c, menu_switch, calling);
    };
    suspend();
    const bool query_only = (call_mode & IFXC_QUERY_ONLY) || (caller && (caller->flags & IFXC_QUERY_ONLY));
    int32_t savepoint = 0;
    if (!query_only && ifkzqn_connected(c)) {
        if (const int32_t status = ifzenq_issue_savepoint(c)) {
            resume();
            return status;
        }
        savepoint = 1;
    }
    if (caller)
        caller->flags |= IFXC_CALLING;
    // The caller's toolbars are kept while the called form runs: one without toolbars of its
    // own shows the caller's, and on return the caller's are back.
    ittb_set_toolbar_mode(c->common, nullptr, 1);
    ittb_push_toolbars(c->common, nullptr);
    ittb_set_toolbar_mode(c->common, nullptr, 0);
    const int32_t result =
        ifzexe_run_form(c, name, call_mode | IFXC_FORM_CALL | IFXC_AMONG_FORMS, menu_switch, caller, list);
    ittb_set_toolbar_mode(c->common, nullptr, 1);
    ittb_pop_toolbars(c->common, nullptr);
    ittb_set_toolbar_mode(c->common, nullptr, 0);
    if (caller)
        caller->flags &= ~IFXC_CALLING;
    if (savepoint) ifzenq_leave_savepoint(c);
    resume();
    return result;
}

int32_t ifzexe_open_form(pifgc c, const char *name, uint32_t mode, int32_t, int32_t, ifxc *opener, nnpm_list *list)
{
    ifxc *run = ifzexe_new_context(c, mode | IFXC_OPENED, 0, opener, list);
    if (!run) return 1;
    if (const int32_t status = load_form(c, run, name)) {
        ifzexe_free_context(c, nullptr, &run);
        if (opener) opener->pending_name = nullptr;
        ifzmac_run_failure_message(c, status, name);
        return status;
    }
    ifxc *previous = c->current_run;
    c->current_run = run;
    c->ifgc_cfm = run->form;
    int32_t status = ifzexe_start_form(c, run->form, list, 0);
    if (status == 0 && (mode & IFXC_OWN_SESSION)) {
        // A session of its own on the same database.
        int32_t error = 0;
        ifkint_session own{};
        status = ifkint_open_session(c, &own, &error, nullptr);
        if (status == 0) {
            *run->session = own;
            run->session->owned = 1;
        }
    }
    if (status != 0) {
        close_form(c, run);
        ifzexe_free_context(c, nullptr, &run);
        c->current_run = previous;
        c->ifgc_cfm = previous ? previous->form : nullptr;
        // The opener's menus, which the new form's start put aside, are shown again.
        if (previous) ifz_return_to_form(c, previous->form);
        return status;
    }
    ifpfu_add(c, run);
    iwwn_switch_form_windows(c, previous ? previous->form : nullptr, run->form);
    return 0;
}

int32_t ifzexe_close_form(ifzexe_close_request *request)
{
    pifgc c = request->context;
    ifxc *run = request->run;
    c->message_buffer[0] = '\0';
    ifkint_session *own = run->session && run->session->owned ? run->session : nullptr;
    close_form(c, run);
    if (own) {
        int32_t error = 0;
        ifkint_close_session(c, own, &error);
    }
    ifxc *parent = run->parent;
    ifpfu_remove(c, run);
    ifpfu_reparent(c, c->ifgc_open_forms, run, parent);
    ifzexe_free_context(c, nullptr, &run);
    ifxc *next = parent && !(parent->flags & IFXC_CALLING) ? parent : request->fallback;
    c->current_run = next;
    c->ifgc_cfm = next ? next->form : nullptr;
    if (next) iwwn_switch_form_windows(c, nullptr, next->form);
    if (next) ifz_return_to_form(c, next->form);
    if (next) {
        int32_t error = 0;
        ifkint_switch_session(c, next->session_in_use, &error, nullptr);
    }
    return 0;
}

void ifzexe_switch_form(pifgc c, ifxc *left, ifxc *target)
{
    if (left && !(left->frames && left->frames->hifmi_cmi->ifmi_ccd == IFMI_CLOSE_FORM)) {
        c->current_run = left;
        while (left->frames && left->frames->below) ifbkf_finish_pending_action(c);
        ifzmac_pop_all_frames(c);
        ifdff_push_frame(c, IFMC_INTERACTIVE, nullptr, ifzmac_default_key_map, 0);
    }
    if (left) c->previous_form = left->form_identifier;
    c->current_run = target;
    c->ifgc_cfm = target->form;
    if (left) iftmnu_save_menu_state(c, left);
    ifz_reenter_form(c, target->form);
    iwwn_switch_form_windows(c, left ? left->form : nullptr, target->form);
    if (target->session_in_use && target->session_in_use->area) {
        int32_t error = 0;
        if (ifkint_switch_session(c, target->session_in_use, &error, nullptr) != 0) ifkint_show_logon_error(c);
    }
}

// ---- the navigation engine's loop

namespace {

int32_t run_current_form(pifgc c, int32_t *query_only);

// The first form of a run reaches the database the command line named: its run-time session is
// a logon with the stored connect strings before the form is entered, and ends with the run.
// Without a display nobody could answer the logon dialog.
bool logs_on_when_entered(pifgc c, const ifxc *run)
{
    if (!run || run->parent || ifkzqn_connected(c)) return false;
    const hicgc common = c->common;
    const bool named = (common->user_name && *common->user_name) || (common->connect_string && *common->connect_string);
    return named && run->session;
}

bool log_on_for_run(pifgc c, ifxc *run, bool fresh)
{
    if (!fresh || !logs_on_when_entered(c, run)) return false;
    char error[81] = {};
    if (ifkint_logon(c, error, 0, c->logon_dialog ? 0 : 1, run->session) != 0) {
        ifkint_show_logon_error(c);
        if (run->session->area && run->session->owned) icgc_free(c->common, run->session->area);
        run->session->area = nullptr;
        run->session->owned = 0;
        return false;
    }
    return true;
}

}  // namespace

int32_t ifzent_run_form(pifgc c, int32_t fresh, int32_t, int32_t *query_only)
{
    ifxc *own = c->current_run;
    const bool logged_on = log_on_for_run(c, own, fresh != 0);
    if (logged_on && own && own->menu_texts[0] && *own->menu_texts[0] && strcasecmp(own->menu_texts[0], "default") != 0 &&
        c->menu_mode != IFTMNU_MODULE)
        iftmnu_start_form_menu(c, own, nullptr, 0, 1, 0);
    // In debug mode the debugger's window opens with the first form, so that a run stopping in
    // the form's code shows there, and its navigator shows the running forms.
    if (fresh && own && own->form && (c->ifgc_flg & IFGC_DEBUG)) {
        auto *language = static_cast<ipgc *>(c->language);
        if (ifdb_debugger_record *record = ifdb_debugger_of(language)) {
            if (!record->window && ifdb_open_debugger_window(language) != 0 && language->common_area)
                caxerclear(static_cast<ca_context *>(language->common_area));
            if (!record->navigator) ifdb_build_navigator(record, nullptr);
        }
    }
    // An open debugger navigator shows the form from its start.
    if (fresh && own && own->form && ifdb_debugger_active(c)) ifdb_build_form_navigator(c, own->form);
    // The blocks that enforce column security learn what the connected user may update.
    if (fresh && own && own->form && own->form->blocks) ifkupd_check_column_security(c, own->form->blocks, 1, 0);
    // The forms "NEW_FORM" chains after the first run on its logon (the session passes from
    // pass to pass): the run logs off once the last of them ends.
    const bool holds_logon =
        logged_on || (!fresh && own && !own->parent && own->session && own->session->owned && own->session->area);
    const int32_t status = run_current_form(c, query_only);
    if (holds_logon && ifkzqn_connected(c) && (status != 0 || !own->pending_name)) {
        ifxc *const current = c->current_run;
        c->current_run = own;
        ifkint_logout(c);
        c->current_run = current;
    }
    return status;
}

namespace {

int32_t run_current_form(pifgc c, int32_t *query_only)
{
    ifxc *own = c->current_run;
    if (query_only) *query_only = 0;
    // A form with blocks to enter runs through the navigation levels from outside all blocks;
    // a cursor the host placed itself works its queue where it stands.
    iffm *form = own->form;
    if (form && !own->block && (form->first_navigation || ifkupd_first_enterable_block(c, form->blocks))) {
        ifmi *step = own->frames->hifmi_cmi;
        step->ifmi_flg |= IFMI_NOT_ENTERED;
        if (const int32_t refused = ifzent_fire_enter_trigger(c, step, IFTK_PRE_FORM))
            return refused;
        if (const int32_t status = ifzent_form_level(c, step)) return status;
        return ifzent_fire_leave_trigger(c, own->frames->hifmi_cmi, IFTK_POST_FORM);
    }
    for (;;) {
        ifxc *run = c->current_run;
        if (own->leave) return 0;
        const int32_t status = ifzmac_run_queue(c);
        if (status == 2002) return 0;
        if (status) return status;
        run = c->current_run;
        ifmi *step = run->frames->hifmi_cmi;
        switch (step->ifmi_ccd) {
        case IFMI_EXIT:
            if (run != own) {
                ifzexe_close_request request{c, run->form, run, own, 1};
                ifzexe_close_form(&request);
                continue;
            }
            return 0;
        case IFMI_SHOW_KEYS:
            // Show_keys: the key list of the runtime's key bindings, narrowed to this place.
            ittb_key_list_window(c->common, 4, 1, iftsf_keys_list_refresh, c, 0);
            continue;
        case IFMI_OPEN_FORM: {
            const ifma *a = step->ifmi_arg;
            const char *name = a && a->ifma_typ == IFMA_TEXT ? a->text : "";
            uint32_t mode = 0;
            for (a = a ? a->ifma_nxt : nullptr; a; a = a->ifma_nxt)
                if (a->ifma_typ == IFMA_NUMBER && a->number == 1)
                    mode |= IFXC_OWN_SESSION;
            run->flags |= IFXC_SWITCHING;
            if (run->flags & IFXC_VALIDATION)
                run->flags = (run->flags & ~IFXC_VALIDATION) | IFXC_VALIDATION_AGAIN;
            ifzexe_open_form(c, name, mode, 1, 1, run, nullptr);
            continue;
        }
        default:
            if (c->navigation_step) c->navigation_step(c, step, c->navigation_data);
            continue;
        }
    }
}

}  // namespace

// ---- the operator's next action

namespace {

// Code of the form's menu waits for the engine on the current form's record.
bool menu_code_waits(pifgc c)
{
    auto *language = static_cast<ipgch>(c->language);
    return c->menu && language && language->menu == c->menu && ipfbv_menu_code_waits(language);
}

// The steps that waiting menu code queued on the top frame run from its head, as a trigger's
// do, before the operator is asked for more: whether there were some. The code saw how its
// last command ended and queued these after it, so an earlier failure skips none of them.
bool run_queued_menu_steps(pifgc c)
{
    ifxc *run = c->current_run;
    ifmc *top = run ? run->frames : nullptr;
    if (!top || top->position || !top->hifmi_head || !top->hifmi_head->next || !menu_code_waits(c)) return false;
    top->position = top->hifmi_head;
    top->hifmi_cmi->ifmi_flg = 0;
    top->status = 0;
    return true;
}

} // namespace

int32_t ifzexe_next_action(pifgc c)
{
    ifxc *run = c->current_run;
    for (;;) {
        int32_t action;
        if (menu_code_waits(c)) {
            // The menu's code goes on now that the engine carried out what it queued.
            imad_rebind_sessions(static_cast<pimgc>(c->menu), c);
            action = run && run->query_state ? -5 : -3;
        } else {
            action = ifztma_next_action(c);
        }
        // A menu choice whose code waits again: the steps it queued come first.
        if (action != -5 && run_queued_menu_steps(c)) return -3;
        if (action == -5) {
            ifmc *top = run ? run->frames : nullptr;
            if (!top) return -3;
            ifmi *step = top->position ? top->position : top->hifmi_head;
            if (step->ifmi_ccd == IFMI_HEAD) step = step->next;
            if (!step) return -3;
            action = step->ifmi_ccd;
            step->ifmi_ccd = IFMI_NULL;
            ifma **at = &top->event_args;
            for (const ifma *a = step->ifmi_arg; a; a = a->ifma_nxt) {
                auto *node = static_cast<ifma *>(ifzmsg_calloc(c, sizeof(ifma)));
                if (!node) break;
                ifma_copy(c, node, a);
                *at = node;
                at = &node->ifma_nxt;
            }
            return action;
        }
        if (action < -5 && action != -60) return 0;
        if (action == 27) return 1;
        if (action == 33 || action == 34) continue;
        return action;
    }
}

int32_t ifztma_note_window_event(pifgc c, int32_t code, int32_t window)
{
    ifxc *run = c->current_run;
    if (!run) return 0;
    auto *e = static_cast<ifztma_event *>(ifzmsg_calloc(c, sizeof(ifztma_event)));
    if (!e) return 7;
    e->code = code;
    e->window = window;
    ifztma_event **at = &run->pending_events;
    while (*at) at = &(*at)->next;
    *at = e;
    return 0;
}

void ifztma_run_pending_events(pifgc c, ifztma_event **list)
{
    ifxc *run = c->current_run;
    while (ifztma_event *e = *list) {
        *list = e->next;
        int32_t kind = -1;
        switch (e->code) {
        case UIEV_RESIZE: kind = IFTK_WHEN_WINDOW_RESIZED; break;
        case UIEV_WIN_ACTIVATED: kind = IFTK_WHEN_WINDOW_ACTIVATED; break;
        case UIEV_WIN_DEACTIVATED: kind = IFTK_WHEN_WINDOW_DEACTIVATED; break;
        case UIEV_WIN_CLOSED: kind = IFTK_WHEN_WINDOW_CLOSED; break;
        case IWVB_NAMED_EVENT: kind = IFTK_WHEN_CUSTOM_ITEM_EVENT; break;
        default: break;
        }
        const ifzmac_trigger_entry *t = nullptr;
        if (e->trigger_kind) {
            // Mouse triggers: the item's, its block's, else the form's.
            const int32_t query = run ? run->query_state : 0;
            const ifbk *block = e->item ? iffix_item_block(c, e->item) : nullptr;
            if (e->item) t = iffm_find_trigger_entry(c, e->item->triggers, e->item->trigger_count, e->trigger_kind, query);
            if (!t && block) t = iffm_find_trigger_entry(c, block->triggers, block->trigger_count, e->trigger_kind, query);
            if (!t && run && run->form)
                t = iffm_find_trigger_entry(c, run->form->triggers, run->form->trigger_count, e->trigger_kind, query);
        } else if (kind == IFTK_WHEN_CUSTOM_ITEM_EVENT && e->item)
            t = iffm_find_trigger_entry(c, e->item->triggers, e->item->trigger_count, IFTK_WHEN_CUSTOM_ITEM_EVENT,
                                        run->query_state);
        else if (kind >= 0)
            t = run->form ? iffm_find_trigger_entry(c, run->form->triggers, run->form->trigger_count, kind, 0) : nullptr;
        if (t) {
            if (ifmc *f = ifdff_push_frame(c, IFMC_INTERACTIVE, t, nullptr, 0))
                f->window = e->window;
            else
                ifzmsg_issue(c, 61);
        }
        ifzmsg_free(c, e);
    }
}

int32_t ifztma_next_action(pifgc c)
{
    ifxc *run = c->current_run;
    if (run && run->pending_events) {
        ifztma_run_pending_events(c, &run->pending_events);
        return -3;
    }
    if (c->pending_kind == IFGC_ACTION_NONE_YET || c->pending_kind == IFGC_ACTION_NOTHING) {
        // The default menu's entries follow the mode the operator acts in.
        ifz_refresh_after_menu(c);
        iftbf_request_status_update(c, IFTBF_QUERY);
        ifkint_sync_screen(c, 0);
        iftbf_refresh_and_poll(c, nullptr);
        // Window events reported meanwhile come before the action that ended the wait.
        if (run && run->pending_events) return -3;
    }
    const int32_t kind = c->pending_kind, code = c->pending_code;
    c->pending_kind = IFGC_ACTION_NOTHING;
    switch (kind) {
    case IFGC_ACTION_NONE_YET:
    case IFGC_ACTION_NOTHING:
        // Headless, a wait that ends with nothing to hand on means the scripted input ran out.
        return IFMI_FORM_ABORTED;
    case IFGC_ACTION_OPERATOR:
        // A key passed on, one that is no function and one taken as a mnemonic hand on nothing.
        return code == 0 || code == -1 || code == -2 ? IFMI_NULL : code;
    case IFGC_ACTION_MENU:
        return run && run->query_state ? -5 : IFMI_NULL;
    case IFGC_ACTION_STOP:
        return IFMI_FORM_ABORTED;
    default:
        IFZ_CHECK(!"pending action kind", kSource);
        return IFMI_NULL;
    }
}

// ---- blocks waiting for synchronisation

void ifxc_list_block(pifgc c, ifbk *block, uint32_t reason)
{
    iffm *form = c->ifgc_cfm;
    if (!form || !block) return;
    if (!(block->pending_state & IFBK_LISTED)) {
        block->pending_next = form->pending_blocks;
        form->pending_blocks = block;
    }
    block->pending_state |= IFBK_LISTED | reason;
}

int32_t ifxc_sync_blocks(pifgc c, ifbk *first, int32_t all_blocks)
{
    for (ifbk *b = first; b;) {
        if (all_blocks) b->pending_state |= IFBK_LISTED | IFBK_REFRESH_VALUES;
        // The items of the block are brought in line with its records by the block layer, and
        // their widgets with their state by their item types.
        ++b->refreshed;
        for (iffi_item *item = b->items; item; item = item->next == b->items ? nullptr : item->next)
            iwwn_set_widget(c, item);
        b->pending_state &= ~(IFBK_REFRESH_VALUES | 0x10000u | IFBK_LISTED | 0x400000u | IFBK_REFRESH_STATES);
        if (all_blocks) {
            b = b->next == first ? nullptr : b->next;
        } else {
            ifbk *next = b->pending_next;
            b->pending_next = nullptr;
            b->pending_state &= ~IFBK_LISTED;
            b = next;
        }
    }
    return 0;
}

int32_t ifzexe_sync_form(pifgc c, iffm *form)
{
    ifxc *run = c->current_run;
    if (!form || !run) return 0;
    run->flags2 &= ~IFXC2_MENU_AGAIN;
    int32_t status = 0;
    if (run->flags & IFXC_SYNC_ALL_BLOCKS) {
        status = ifxc_sync_blocks(c, form->blocks, 1);
        for (ifbk *b = form->pending_blocks; b;) {
            ifbk *next = b->pending_next;
            b->pending_next = nullptr;
            b->pending_state &= ~IFBK_LISTED;
            b = next;
        }
    } else if (form->pending_blocks) {
        status = ifxc_sync_blocks(c, form->pending_blocks, 0);
    }
    form->pending_blocks = nullptr;
    run->flags &= ~IFXC_SYNC_ALL_BLOCKS;
    return status;
}
