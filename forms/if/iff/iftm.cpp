// Form timers. The timer layer keeps a form's named timers, the expiries that came and the
// ones being handled; the engine side turns the built-ins' requests into it, its statuses
// into engine messages, and an expiry into a WHEN-TIMER-EXPIRED run of the timer's form.
// Entry points: iftm_create_timer, iftm_delete_timer, iftm_set_timer, iftm_current_timer_name,
// iftm_take_expired, iftm_restart_current, iftm_process_expired, iftm_timer_expired,
// iftm_timer_error; the timer layer's ittl_* below them.
//
// Invariants of the timer layer:
//  1. A name is used once per list (compared upper-cased, at most 30 characters).
//  2. An expiry keeps its own copy of the timer's data, so a timer deleted while its expiry is
//     handled leaves the expiry readable; taking the expiry then deletes nothing.
//  3. While play is on no toolkit timer runs: expiries come from the play file only, and every
//     timer starts again when play ends (ittl_restart_timers).
#include <cctype>
#include <cstring>
#include <new>

#include "ic_check.h"

#include "iftm.h"
#include "ifz.h"
#include "ifzmac.h"
#include "iq.h"
#include "kolvane.h"

namespace {

// The trigger code iftm_process_expired looks up in the form's trigger entries.
constexpr int32_t kWhenTimerExpired = 108;

// Works on counted bytes, so neither name needs a terminator. The casts to unsigned char matter
// because toupper is undefined for a negative char, which a letter outside ASCII may be.
bool same_name(const char *a, size_t a_length, const char *b, size_t b_length)
{
    if (a_length != b_length) return false;
    for (size_t i = 0; i < a_length; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A null list gives no timer, so callers may hand on what ittl_list_of returned without a test.
ittl_timer *by_identifier(ittl_list *list, int32_t identifier)
{
    for (ittl_timer *t = list ? list->timers : nullptr; t; t = t->next)
        if (t->identifier == identifier) return t;
    return nullptr;
}

// A timer without an engine counts as not playing and may therefore start.
bool playing(const ittl_timer *timer) { return timer->engine && (timer->engine->ifgc_flg & IFGC_PLAYING); }

// Drops all expiries of one timer from a chain. Walking by the address of the link lets the head
// go like any other element; after a removal the walk stays put, since the link already holds the
// next expiry.
void unlink_expiries(ittl_expiry **chain, int32_t identifier)
{
    while (*chain) {
        if ((*chain)->identifier == identifier) {
            ittl_expiry *gone = *chain;
            *chain = gone->next;
            delete gone;
        } else {
            chain = &(*chain)->next;
        }
    }
}

void free_expiries(ittl_expiry *e)
{
    while (e) {
        ittl_expiry *next = e->next;
        delete e;
        e = next;
    }
}

}  // namespace

// ---- the timer layer

ittl_list *ittl_list_of(pifgc c)
{
    // The list is made on first use. Out of memory leaves the slot null, so the next call tries
    // again and this one returns null, which the ittl_* routines report as a status.
    if (!c->timers) c->timers = new (std::nothrow) ittl_list{};
    return static_cast<ittl_list *>(c->timers);
}

void ittl_free_list(pifgc c)
{
    auto *list = static_cast<ittl_list *>(c->timers);
    if (!list) return;
    for (ittl_timer *t = list->timers; t;) {
        ittl_timer *next = t->next;
        delete t;
        t = next;
    }
    free_expiries(list->pending);
    free_expiries(list->handled);
    delete list;
    // Clearing the slot keeps the context from pointing at freed memory; a later ittl_list_of
    // starts an empty list.
    c->timers = nullptr;
}

// Checks the whole description before it allocates, so a refused timer changes nothing in the
// list. The interval is not checked here; iftm_create_timer does that first.
int32_t ittl_add_timer(hicgc, ittl_list *list, const ittl_timer_desc *desc, int32_t *identifier)
{
    if (!list) return ITTL_NO_MEMORY;
    if (!desc->name || desc->length == 0) return ITTL_EMPTY_NAME;
    if (desc->length > 30) return ITTL_NAME_TOO_LONG;
    // The form is compared too: two forms may each own a timer of the same name, and only a second
    // one within a form is refused.
    for (ittl_timer *t = list->timers; t; t = t->next)
        if (t->form == desc->form && same_name(t->name, t->length, desc->name, desc->length)) return ITTL_NAME_USED;
    auto *t = new (std::nothrow) ittl_timer{};
    if (!t) return ITTL_NO_MEMORY;
    // At most 30 bytes go into the 31 of a zeroed structure, so the name stays terminated and may
    // be read as a C string.
    std::memcpy(t->name, desc->name, desc->length);
    t->length = desc->length;
    t->interval = desc->interval;
    t->kind = desc->kind;
    t->callback = desc->callback;
    t->engine = desc->engine;
    t->form = desc->form;
    // Counts up from 1 and does not take back the number of a deleted timer, so an old expiry
    // cannot be mistaken for a new timer that has the same name.
    t->identifier = ++list->next_identifier;
    t->started = !playing(t);
    ittl_timer **at = &list->timers;
    while (*at) at = &(*at)->next;
    *at = t;
    if (identifier) *identifier = t->identifier;
    return ITTL_OK;
}

int32_t ittl_change_timer(hicgc, ittl_list *list, int32_t identifier, int32_t change_interval, int32_t interval,
                          int32_t change_repeat, int32_t repeat)
{
    ittl_timer *t = by_identifier(list, identifier);
    if (!t) return ITTL_NO_TIMER;
    // Only the repeat bit changes: 7 becomes 263 (7 + 0x100) and back.
    if (change_repeat) t->kind = repeat ? t->kind | ITTL_REPEAT : t->kind & ~ITTL_REPEAT;
    if (change_interval) {
        if (interval <= 0) return ITTL_BAD_INTERVAL;
        t->interval = interval;
        t->started = !playing(t);
        // Expiries of the old interval that nobody has begun to handle are dropped. One already on
        // the handled chain stays, as its handler still reads it.
        unlink_expiries(&list->pending, identifier);
    }
    return ITTL_OK;
}

int32_t ittl_current_timer(hicgc, ittl_list *list, const char **name, int32_t *identifier)
{
    // The head of the handled chain is the oldest expiry not yet taken. The name returned points
    // into it and is valid only until ittl_take_expired frees it.
    const ittl_expiry *e = list ? list->handled : nullptr;
    if (!e) return ITTL_NO_TIMER;
    if (name) *name = e->name;
    if (identifier) *identifier = e->identifier;
    return ITTL_OK;
}

int32_t ittl_delete_timer(hicgc, ittl_list *list, int32_t identifier)
{
    if (!list) return ITTL_NO_TIMER;
    for (ittl_timer **at = &list->timers; *at; at = &(*at)->next) {
        if ((*at)->identifier != identifier) continue;
        ittl_timer *gone = *at;
        *at = gone->next;
        delete gone;
        // Only waiting expiries go with the timer. A handled one keeps its copy, so a trigger can
        // delete its own timer and still ask for its name.
        unlink_expiries(&list->pending, identifier);
        return ITTL_OK;
    }
    return ITTL_NO_TIMER;
}

ittl_timer *ittl_find_timer(hicgc, ittl_list *list, const char *name, size_t length, int32_t form)
{
    if (!name) return nullptr;
    // A longer name is cut, not refused, so a name of 35 characters finds the timer that matches
    // its first 30. Creation rejects such a name instead.
    if (length > 30) length = 30;
    for (ittl_timer *t = list ? list->timers : nullptr; t; t = t->next)
        if (t->form == form && same_name(t->name, t->length, name, length)) return t;
    return nullptr;
}

// Moves the oldest pending expiry to the end of the handled chain and describes it in out. The
// expiry remains the list's: out's name points into it and must be copied if it is needed after
// the expiry is taken.
int32_t ittl_next_expired(hicgc, ittl_list *list, ittl_timer_desc *out)
{
    ittl_expiry *e = list ? list->pending : nullptr;
    if (!e) return ITTL_NONE_EXPIRED;
    list->pending = e->next;
    e->next = nullptr;
    ittl_expiry **at = &list->handled;
    while (*at) at = &(*at)->next;
    *at = e;
    *out = e->data;
    out->name = e->name;
    return ITTL_OK;
}

// Queues a copy of the timer's data behind the earlier expiries, so they are handled in the order
// they came.
int32_t ittl_fire(ittl_list *list, ittl_timer *t)
{
    if (!list || !t) return ITTL_NO_TIMER;
    auto *e = new (std::nothrow) ittl_expiry{};
    if (!e) return ITTL_NO_MEMORY;
    e->identifier = t->identifier;
    std::memcpy(e->name, t->name, t->length);
    // The description's name points at the expiry's own array, not the timer's, so it outlives the
    // timer.
    e->data = {e->name, t->length, t->interval, t->kind, t->callback, t->engine, t->form};
    ittl_expiry **at = &list->pending;
    while (*at) at = &(*at)->next;
    *at = e;
    // A one-shot timer's toolkit timer has run out; a repeating one runs on until restarted.
    if (!(t->kind & ITTL_REPEAT)) t->started = 0;
    // Called last, when the expiry is already pending and the started mark is up to date, so the
    // callback sees the finished state.
    if (t->callback) t->callback(t);
    return ITTL_OK;
}

int32_t ittl_replay_timer_event(ittl_list *list, int32_t form, const char *name)
{
    ittl_timer *t = ittl_find_timer(nullptr, list, name, name ? std::strlen(name) : 0, form);
    if (!t) return ITTL_NO_TIMER;
    // A replayed expiry is legitimate only while the timer's engine plays; otherwise expiries come
    // from the running timer.
    IFZ_CHECK(t->engine && (t->engine->ifgc_flg & IFGC_PLAYING), "if/iff/iftm");
    return ittl_fire(list, t);
}

void ittl_restart_timers(ittl_list *list)
{
    for (ittl_timer *t = list ? list->timers : nullptr; t; t = t->next) t->started = 1;
}

// Ends the handling of the oldest handled expiry and, for a one-shot timer, deletes the timer as
// well.
int32_t ittl_take_expired(hicgc context, ittl_list *list)
{
    ittl_expiry *e = list ? list->handled : nullptr;
    if (!e) return ITTL_NO_TIMER;
    list->handled = e->next;
    // Identifier and kind are read before the expiry is freed. The kind is the one copied when the
    // timer fired, not the timer's present one.
    const int32_t identifier = e->identifier;
    const bool once = !(e->data.kind & ITTL_REPEAT);
    delete e;
    // The status is ignored because the timer may already be gone, for instance when
    // iftm_process_expired deleted it before its trigger.
    if (once) ittl_delete_timer(context, list, identifier);
    return ITTL_OK;
}

// With current zero, marks the identified timer as stopped and leaves its expiries alone. With
// current set, ignores the identifier, starts the timer of the oldest handled expiry again and
// takes that expiry.
int32_t ittl_stop_timer(hicgc context, ittl_list *list, int32_t identifier, int32_t current)
{
    if (!current) {
        ittl_timer *t = by_identifier(list, identifier);
        if (!t) return ITTL_NO_TIMER;
        t->started = 0;
        return ITTL_OK;
    }
    const ittl_expiry *e = list ? list->handled : nullptr;
    if (!e) return ITTL_NO_TIMER;
    // The timer may have been deleted during handling; the expiry is taken all the same. During
    // play the mark stays 0, and ittl_restart_timers sets it later.
    if (ittl_timer *t = by_identifier(list, e->identifier)) t->started = !playing(t);
    return ittl_take_expired(context, list);
}

// Answers 0 or 1, not a timer-layer status. The name belongs to the timer and goes with it.
int32_t ittl_timer_name(hicgc, ittl_list *list, int32_t identifier, const char **name)
{
    const ittl_timer *t = by_identifier(list, identifier);
    if (!t) return 1;
    if (name) *name = t->name;
    return 0;
}

int32_t ittlft(ittl_list *list, int32_t form, const char *name)
{
    return ittl_find_timer(nullptr, list, name, name ? std::strlen(name) : 0, form) ? 0 : ITTL_NO_TIMER;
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
    // Statuses without a message, such as ITTL_NO_TIMER and ITTL_EMPTY_NAME, go back to the caller
    // silently.
    default: return status;
    }
    // The caller's name has a length and perhaps no terminator, so a terminated copy of at most 30
    // characters goes into the message.
    char cut[31] = "";
    if (name) {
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
    // 'R' gives kind 263 and 'S' gives 7; any other letter is refused with message 28 before a
    // timer is made.
    if (repeat == 'R')
        kind = ITTL_ONCE | ITTL_REPEAT;
    else if (repeat == 'S')
        kind = ITTL_ONCE;
    else
        return ifzmsg_issue(c, 28);
    if (interval <= 0) return iftm_timer_error(c, ITTL_BAD_INTERVAL, name, length);
    // The timer belongs to the form run current at creation, or to form 0 without one. That
    // identifier later decides whose trigger iftm_process_expired looks for.
    const ittl_timer_desc desc{name, uint32_t(length), interval, kind, iftm_timer_expired, c,
                               c->current_run ? c->current_run->form_identifier : 0};
    const int32_t status = ittl_add_timer(c->common, ittl_list_of(c), &desc, identifier);
    return status ? iftm_timer_error(c, status, name, length) : 0;
}

int32_t iftm_delete_timer(pifgc c, int32_t identifier)
{
    const int32_t status = ittl_delete_timer(c->common, ittl_list_of(c), identifier);
    return status ? iftm_timer_error(c, status, nullptr, 0) : 0;
}

int32_t iftm_set_timer(pifgc c, int32_t identifier, int32_t change_interval, int32_t interval,
                       int32_t change_repeat, int32_t repeat)
{
    ittl_list *list = ittl_list_of(c);
    const int32_t status = ittl_change_timer(c->common, list, identifier, change_interval, interval, change_repeat, repeat);
    if (!status) return 0;
    const char *name = nullptr;
    // The caller knows only the identifier, so the name for the message is fetched from the timer,
    // which still exists unless the status says otherwise.
    if (status != ITTL_NO_TIMER) ittl_timer_name(c->common, list, identifier, &name);
    return iftm_timer_error(c, status, name, name ? std::strlen(name) : 0);
}

const char *iftm_current_timer_name(pifgc c)
{
    const char *name = nullptr;
    return ittl_current_timer(c->common, ittl_list_of(c), &name, nullptr) == 0 ? name : nullptr;
}

int32_t iftm_take_expired(pifgc c)
{
    const int32_t status = ittl_take_expired(c->common, ittl_list_of(c));
    // Having nothing to take is an ordinary answer here and issues no message.
    return status == ITTL_NO_TIMER ? status : status ? iftm_timer_error(c, status, nullptr, 0) : 0;
}

int32_t iftm_restart_current(pifgc c, const char *name, size_t length)
{
    const int32_t status = ittl_stop_timer(c->common, ittl_list_of(c), 0, 1);
    // Restarting makes sense only while an expiry is being handled, so an empty handled chain is a
    // broken precondition, not an operator's error.
    IFZ_CHECK(status != ITTL_NO_TIMER, "if/iff/iftm");
    return status ? iftm_timer_error(c, status, name, length) : 0;
}

// The callback ittl_fire calls. It runs no trigger itself: it leaves a note in the context, and
// the expiry waits on the pending chain for iftm_process_expired.
void iftm_timer_expired(ittl_timer *timer)
{
    pifgc c = timer->engine;
    if (!c) return;
    c->pending_kind = 2;
    c->pending_code = 0;
    ut_context *toolkit = c->common ? c->common->application : nullptr;
    if (toolkit && !(c->common->icgc_flg & 0x20)) uiwsqu(toolkit);
    if (c->ifgc_flg & IFGC_RECORDING) iqfint_record_timer(c, timer);
}

namespace {

// Appends one step to a frame's list; the list must already have a head. A numeric step takes the
// number, otherwise a text step takes the text, otherwise the code goes alone.
bool queue_step(pifgc c, ifmc *frame, int32_t code, const char *text, size_t length, int32_t number, bool numeric)
{
    ifmi *cursor = frame->hifmi_head;
    while (cursor->next) cursor = cursor->next;
    const ifmi *pushed = numeric ? iftm_push_number(c, &cursor, code, int16_t(number))
                         : text  ? iftm_push_text(c, &cursor, code, text, length)
                                 : iftm_push(c, &cursor, code);
    if (!pushed) return false;
    // A frame without a position starts at the head of its list, not at the new step, so earlier
    // steps are not skipped.
    if (!frame->position) frame->position = frame->hifmi_head;
    return true;
}

}  // namespace

// Handles one pending expiry per call: finds the form run that owns it, queues the step that
// finishes it, then pushes the trigger's frame. handled becomes 1 only once the finishing step is
// queued.
int32_t iftm_process_expired(pifgc c, iffm *form, int32_t *handled)
{
    if (handled) *handled = 0;
    // Read directly, not through ittl_list_of, so a form without timers does not get a list just
    // by being polled.
    ittl_list *list = static_cast<ittl_list *>(c->timers);
    if (!list || !list->pending) return ITTL_NONE_EXPIRED;
    ittl_timer_desc expiry{};
    int32_t status = ittl_next_expired(c->common, list, &expiry);
    if (status == ITTL_NONE_EXPIRED) return status;
    if (status) return iftm_timer_error(c, status, nullptr, 0);
    // The description's name lies inside the expiry, which iftm_take_expired may free below, so
    // later lookups need this copy.
    char name[31] = "";
    std::memcpy(name, expiry.name, expiry.length);
    const size_t length = expiry.length;

    ifxc *before = c->current_run;
    ifxc *owner = before;
    bool switched = false;
    // The timer's form is not the current one. A current run in a query is not left for it.
    if (before && expiry.form != before->form_identifier && !before->query_state) {
        ifpfd *node = ifpfu_find_by_key(c, c->ifgc_open_forms, expiry.form);
        if (!node || !node->form) return 0;
        if (ifpfu_forms_related(c, before, node->form)) {
            owner = node->form;
            c->current_run = owner;
            c->ifgc_cfm = owner->form;
            ifmc *frame = ifdff_push_frame(c, IFMC_INTERACTIVE, nullptr, ifzmac_default_key_map, 0);
            if (!frame || !queue_step(c, frame, -83, nullptr, 0, owner->form_identifier, true) ||
                !queue_step(c, frame, -89, nullptr, 0, 0, false)) {
                iftm_take_expired(c);
                c->current_run = before;
                c->ifgc_cfm = before->form;
                return ifzmsg_issue(c, 61);
            }
            switched = true;
            // From here on the trigger is looked up among the owner's triggers, not those of the
            // form the caller passed.
            form = owner->form;
        }
    }
    const bool own_form = owner && owner->form_identifier == expiry.form;
    const ifzmac_trigger_entry *trigger =
        form ? iffm_find_trigger_entry(c, form->triggers, form->trigger_count, kWhenTimerExpired, 0) : nullptr;
    const bool in_query = owner && owner->query_state;
    // During a query the trigger runs only if its definition has the 0x08 flag; outside one,
    // finding it is enough.
    const bool may_run = trigger && (!in_query || (trigger->definition_flags & 0x08));
    if (!trigger && own_form && in_query) {
        iftm_take_expired(c);
        if (!(expiry.kind & ITTL_REPEAT))
            if (ittl_timer *t = ittl_find_timer(c->common, list, name, length, expiry.form))
                ittl_delete_timer(c->common, list, t->identifier);
        ifzmsg_issue(c, 89, "WHEN-TIMER-EXPIRED");
        return 0;
    }
    // Read before the trigger's frame is pushed, so the finishing step goes into the frame beneath
    // the trigger's.
    ifmc *top = owner ? owner->frames : nullptr;
    bool queued = false;
    if (top) {
        // A repeating timer's step carries its name and the timer stays. A one-shot timer is
        // deleted at once, so its trigger can create a timer of the same name; the expiry keeps
        // the old identifier, and taking it leaves the new timer alone.
        if (expiry.kind & ITTL_REPEAT) {
            queued = queue_step(c, top, -71, name, length, 0, false);
        } else {
            if (ittl_timer *t = ittl_find_timer(c->common, list, name, length, expiry.form))
                ittl_delete_timer(c->common, list, t->identifier);
            queued = queue_step(c, top, -72, nullptr, 0, 0, false);
        }
    }
    if (!queued) {
        iftm_take_expired(c);
        return ifzmsg_issue(c, 61);
    }
    if (handled) *handled = 1;
    // An expiry of some other form, not switched to, has its finishing step queued but runs no
    // trigger.
    if (!switched && !own_form) return 0;
    if (may_run && !ifdff_push_frame(c, IFMC_INTERACTIVE, trigger, nullptr, 0)) status = ifzmsg_issue(c, 61);
    // The earlier run becomes current again even if the trigger's frame could not be pushed. Its
    // own frame gets a -83 step with its identifier, the counterpart of the one queued for the
    // owner above.
    if (switched) {
        c->current_run = before;
        c->ifgc_cfm = before->form;
        if (before->frames) queue_step(c, before->frames, -83, nullptr, 0, before->form_identifier, true);
    }
    return status;
}
