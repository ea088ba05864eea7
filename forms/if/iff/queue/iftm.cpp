// Form timers: the engine side of the named timers (it/ittl.h), which turns the built-ins'
// requests into the timer list, its statuses into engine messages, and an expiry into a
// WHEN-TIMER-EXPIRED run of the timer's form.
// Entry points: iftm_timer_list, iftm_free_timers, iftm_create_timer, iftm_delete_timer,
// iftm_set_timer, iftm_current_timer_name, iftm_take_expired, iftm_restart_current,
// iftm_process_expired, iftm_timer_expired, iftm_timer_error.
#include <cstring>

#include "ca_check.h"

#include "iftm.h"
#include "ifz.h"
#include "ifzmac.h"
#include "iq.h"
#include "kolvane.h"

namespace {

// Ties named timers to the forms that created them. When one runs out, the callback
// iftm_timer_expired only notes it in the engine's state; iftm_process_expired does the work
// later, taking the expiry from the list, finding the owning form and pushing a frame for its
// trigger. Steps queued on the frame beneath then restart a repeating timer or take the expiry
// away. The list hangs on the engine context and is made on first use.
constexpr int32_t kWhenTimerExpired = 108;

}  // namespace

ittl_list *iftm_timer_list(pifgc c)
{
    if (!c->ifgc_ttl) {
        ittl_list *list = nullptr;
        ittl_create_timer_list(c->common, &list);
        c->ifgc_ttl = list;
    }
    return static_cast<ittl_list *>(c->ifgc_ttl);
}

void iftm_free_timers(pifgc c)
{
    ittl_destroy_timer_list(static_cast<ittl_list *>(c->ifgc_ttl));
    // Clearing the pointer lets iftm_timer_list make a new list later and makes
    // iftm_process_expired report that nothing has expired.
    c->ifgc_ttl = nullptr;
}

// ---- the engine side

int32_t iftm_timer_error(pifgc c, int32_t status, const char *name, size_t length)
{
    int32_t index = -1;
    switch (status) {
    case ITTL_NO_MEMORY: index = 61; break;
    case ITTL_NAME_TOO_LONG: index = 182; break;
    case ITTL_NAME_USED: index = 177; break;
    case ITTL_CREATE_FAILED: index = 179; break;
    case ITTL_PREPARE_FAILED: index = 180; break;
    case ITTL_FAILED: index = 181; break;
    case ITTL_BAD_INTERVAL: index = 184; break;
    // A status without a message of its own goes back to the caller silently.
    default: return status;
    }
    char cut[31] = "";
    if (name) {
        // The message takes at most 30 characters of the name, leaving the last of the 31 bytes
        // for the terminating zero.
        if (length > 30) length = 30;
        std::memcpy(cut, name, length);
        cut[length] = '\0';
    }
    ifzmsg_issue(c, index, cut);
    return status;
}

int32_t iftm_create_timer(pifgc c, const char *name, size_t length, int32_t interval, char repeat,
                          int32_t *identifier)
{
    uint32_t kind;
    // 'R' sets the repeat bit on top of the one for a single run, so later code tells the two
    // kinds apart by ITTL_REPEAT alone. Any other letter is refused with a message.
    if (repeat == 'R')
        kind = ITTL_ONCE | ITTL_REPEAT;
    else if (repeat == 'S')
        kind = ITTL_ONCE;
    else
        return ifzmsg_issue(c, 28);
    if (interval <= 0) return iftm_timer_error(c, ITTL_BAD_INTERVAL, name, length);
    // The descriptor carries the current form's identifier, by which an expiry finds its owner
    // again, or 0 when no form is running.
    const ittla desc{name, uint32_t(length), interval, kind, iftm_timer_expired, c,
                     c->current_run ? c->current_run->form_identifier : 0};
    const int32_t status = ittl_add_timer(iftm_timer_list(c), &desc, identifier);
    return status ? iftm_timer_error(c, status, name, length) : 0;
}

int32_t iftm_delete_timer(pifgc c, int32_t identifier)
{
    const int32_t status = ittl_delete_timer(iftm_timer_list(c), identifier);
    return status ? iftm_timer_error(c, status, nullptr, 0) : 0;
}

int32_t iftm_set_timer(pifgc c, int32_t identifier, int32_t change_interval, int32_t interval,
                       int32_t change_repeat, int32_t repeat)
{
    ittl_list *list = iftm_timer_list(c);
    const int32_t status = ittl_change_timer(list, identifier, change_interval, interval, change_repeat, repeat);
    if (!status) return 0;
    const char *name = nullptr;
    // The name is looked up for the message only if the timer exists; otherwise the error is
    // handled without one.
    if (status != ITTL_NO_TIMER) ittl_timer_name(list, identifier, &name);
    return iftm_timer_error(c, status, name, name ? std::strlen(name) : 0);
}

const char *iftm_current_timer_name(pifgc c)
{
    const char *name = nullptr;
    return ittl_current_timer(iftm_timer_list(c), &name, nullptr) == 0 ? name : nullptr;
}

int32_t iftm_take_expired(pifgc c)
{
    const int32_t status = ittl_pop_current_timer(iftm_timer_list(c));
    // Finding no current timer is returned without a message, as there is simply nothing to take.
    return status == ITTL_NO_TIMER ? status : status ? iftm_timer_error(c, status, nullptr, 0) : 0;
}

int32_t iftm_restart_current(pifgc c, const char *name, size_t length)
{
    const int32_t status = ittl_reschedule_timer(iftm_timer_list(c), 0, 1);
    IFZ_CHECK(status != ITTL_NO_TIMER, "if/iff/iftm");
    return status ? iftm_timer_error(c, status, name, length) : 0;
}

void iftm_timer_expired(const ittla *expiry)
{
    auto c = static_cast<pifgc>(expiry->data);
    if (!c) return;
    c->pending_kind = IFGC_ACTION_NOTHING;
    c->pending_code = 0;
    ut_context *toolkit = c->common ? c->common->application : nullptr;
    if (toolkit && !(c->common->icgc_flg & ICGC_MODAL_UP))
        uiwsqu(toolkit);
    if (c->ifgc_flg & IFGC_RECORDING) iqfint_record_timer(c, expiry->frmid_ittla, expiry->name);
}

namespace {

bool queue_step(pifgc c, ifmc *frame, int32_t code, const char *text, size_t length, int32_t number, bool numeric)
{
    // Walks to the last step so that the new one runs after those already queued; the frame must
    // therefore have a head step. A frame without a position is set to its head so that it has
    // somewhere to run from.
    ifmi *cursor = frame->hifmi_head;
    while (cursor->next) cursor = cursor->next;
    const ifmi *pushed = numeric ? iftm_push_number(c, &cursor, code, int16_t(number))
                         : text  ? iftm_push_text(c, &cursor, code, text, length)
                                 : iftm_push(c, &cursor, code);
    if (!pushed) return false;
    if (!frame->position) frame->position = frame->hifmi_head;
    return true;
}

}  // namespace

// handled becomes 1 only once the follow-up step has been queued. Until then a return of 0 means
// the expiry led to no trigger run.
int32_t iftm_process_expired(pifgc c, iffm *form, int32_t *handled)
{
    if (handled) *handled = 0;
    ittl_list *list = static_cast<ittl_list *>(c->ifgc_ttl);
    if (!list || !list->ring) return ITTL_NONE_EXPIRED;
    ittla expiry{};
    int32_t status = ittl_next_expired(list, &expiry);
    if (status == ITTL_NONE_EXPIRED) return status;
    if (status) return iftm_timer_error(c, status, nullptr, 0);
    char name[31] = "";
    std::memcpy(name, expiry.name, expiry.name_length);
    const size_t length = expiry.name_length;

    ifxc *before = c->current_run;
    ifxc *owner = before;
    bool switched = false;
    // An expiry of another form makes that form current for a while, unless the present one is in
    // query state.
    if (before && expiry.frmid_ittla != before->form_identifier && !before->query_state) {
        ifpfd *node = ifpfu_find_by_key(c, c->ifgc_open_forms, expiry.frmid_ittla);
        if (!node || !node->form) return 0;
        if (ifpfu_forms_related(c, before, node->form)) {
            owner = node->form;
            c->current_run = owner;
            c->ifgc_cfm = owner->form;
            ifmc *frame = ifdff_push_frame(c, IFMC_INTERACTIVE, nullptr, ifzmac_default_key_map, 0);
            if (!frame || !queue_step(c, frame, IFMI_GO_FORM, nullptr, 0, owner->form_identifier, true) ||
                !queue_step(c, frame, IFMI_SYNCHRONIZE_FORM, nullptr, 0, 0, false)) {
                // If the steps cannot be queued, the expiry is consumed and both current-form
                // pointers go back together, leaving the caller in the form it came from.
                iftm_take_expired(c);
                c->current_run = before;
                c->ifgc_cfm = before->form;
                return ifzmsg_issue(c, 61);
            }
            switched = true;
            form = owner->form;
        }
    }
    const bool own_form = owner && owner->form_identifier == expiry.frmid_ittla;
    const ifzmac_trigger_entry *trigger =
        form ? iffm_find_trigger_entry(c, form->triggers, form->trigger_count, kWhenTimerExpired, 0) : nullptr;
    const bool in_query = owner && owner->query_state;
    // In query state the trigger runs only if its definition allows it there. Otherwise the timer
    // is still restarted or taken, just without the trigger.
    const bool may_run = trigger && (!in_query || (trigger->definition_flags & IFZMAC_TRIGGER_IN_QUERY));
    if (!trigger && own_form && in_query) {
        iftm_take_expired(c);
        if (!(expiry.options & ITTL_REPEAT))
            if (int32_t id = 0; ittl_find_timer(list, name, length, expiry.frmid_ittla, &id) == 0)
                ittl_delete_timer(list, id);
        ifzmsg_issue(c, 89, "WHEN-TIMER-EXPIRED");
        return 0;
    }
    ifmc *top = owner ? owner->frames : nullptr;
    bool queued = false;
    if (top) {
        if (expiry.options & ITTL_REPEAT) {
            queued = queue_step(c, top, IFMI_RESTART_TIMER, name, length, 0, false);
        } else {
            // A timer that runs once is deleted before its trigger starts, so its name is already
            // free by then; the queued step removes the expiry itself.
            if (int32_t id = 0; ittl_find_timer(list, name, length, expiry.frmid_ittla, &id) == 0)
                ittl_delete_timer(list, id);
            queued = queue_step(c, top, IFMI_TAKE_TIMER_EXPIRY, nullptr, 0, 0, false);
        }
    }
    // Without a frame to hold the follow-up step nothing would take the expiry later, so it is
    // taken here.
    if (!queued) {
        iftm_take_expired(c);
        return ifzmsg_issue(c, 61);
    }
    if (handled) *handled = 1;
    if (!switched && !own_form) return 0;
    // The trigger's frame goes on top of the one holding the follow-up step, so the trigger runs
    // first and the timer is restarted or taken after it.
    if (may_run && !ifdff_push_frame(c, IFMC_INTERACTIVE, trigger, nullptr, 0)) status = ifzmsg_issue(c, 61);
    if (switched) {
        c->current_run = before;
        c->ifgc_cfm = before->form;
        // The other form was entered through queued steps, so the way back is queued too, on the
        // top frame of the form that was current before.
        if (before->frames) queue_step(c, before->frames, IFMI_GO_FORM, nullptr, 0, before->form_identifier, true);
    }
    return status;
}
