// Named timers. Each timer of the list drives a one-shot toolkit timer; a fired timer calls
// its expiry callback and waits in the expiry ring; the engine takes the oldest expiry, runs
// the owner's trigger while the timer is current, then schedules it again (repeating) or
// pops it (a one-shot timer is deleted before its trigger runs).
// Entry points: ittl_create_timer_list, ittl_destroy_timer_list, ittl_add_timer,
// ittl_change_timer, ittl_delete_timer, ittl_reschedule_timer, ittl_timer_options,
// ittl_current_timer, ittl_find_timer, ittl_timer_name, ittl_next_expired,
// ittl_pop_current_timer, ittl_replay_timer_event, ittlft, ittl_restart_timers, ittl_expire.
//
// Invariants:
//  1. A name is used once per owner (compared upper-cased, at most 30 characters).
//  2. A timer is never queued and current at once, so the ring and the stack share its link.
//  3. A deleted timer has left the chain; only a current one survives, until it is popped.
//  4. While recorded events are replayed no toolkit timer runs: recorded expiries fire timers
//     by name. A runtime without a toolkit application keeps its timers the same way.
#include "ittl.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ic.h"
#include "ca_check.h"
#include "ifgc.h"
#include "kolvane.h"

namespace {

constexpr const char *kSource = "it/ittl";

ut_context *toolkit_of(const ittl_list *list) { return list->context ? list->context->application : nullptr; }

bool replaying(const ittl_list *list)
{
    const icgc *c = list->context;
    return c && c->engine && (c->engine->ifgc_flg & IFGC_PLAYING);
}

// Whether toolkit timers run for this list.
bool clocked(const ittl_list *list) { return toolkit_of(list) && !replaying(list); }

// The length is cut to 30 and a NUL is added, so out must hold 31 bytes. A 35-character name gives
// 30 characters and the result 30. The cast to unsigned char matters because toupper takes no
// negative char values.
size_t upper_copy(char *out, const char *name, size_t length)
{
    if (length > 30) length = 30;
    for (size_t i = 0; i < length; ++i) out[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
    out[length] = '\0';
    return length;
}

// Only timers on the chain are found. One deleted while current has left the chain, so its id no
// longer resolves although its record still exists. A null list gives nullptr.
ittlt *by_id(const ittl_list *list, int32_t id)
{
    for (ittlt *t = list ? list->first : nullptr; t; t = t->chain)
        if (t->id == id) return t;
    return nullptr;
}

// The sought name goes through the same upper-casing as the stored ones, so "tick" finds "TICK".
// The owner is compared too: two forms may each have a timer of the same name.
ittlt *by_name(const ittl_list *list, const char *name, size_t length, int32_t owner)
{
    if (!list || !name) return nullptr;
    char key[31];
    const size_t n = upper_copy(key, name, length);
    for (ittlt *t = list->first; t; t = t->chain)
        if (t->owner == owner && t->name_length == n && std::memcmp(t->name, key, n) == 0) return t;
    return nullptr;
}

// The ring is circular and list->ring is its newest entry, so the oldest is one link away and both
// ends are reached without a walk. Appending C to A, B sets C's link to A and B's link to C, then
// C becomes list->ring.
void ring_append(ittl_list *list, ittlt *t)
{
    if (!list->ring) {
        t->link = t->ring_back = t;
    } else {
        ittlt *oldest = list->ring->link;
        t->link = oldest;
        t->ring_back = list->ring;
        oldest->ring_back = t;
        list->ring->link = t;
    }
    list->ring = t;
    t->pflags_ittlt |= ITTL_QUEUED;
}

// The timer must be in the ring. When it is the newest, the one queued before it becomes
// list->ring. Both links are cleared at the end because the current stack uses link next.
void ring_remove(ittl_list *list, ittlt *t)
{
    if (t->link == t) {
        list->ring = nullptr;
    } else {
        t->ring_back->link = t->link;
        t->link->ring_back = t->ring_back;
        if (list->ring == t) list->ring = t->ring_back;
    }
    t->link = t->ring_back = nullptr;
    t->pflags_ittlt &= ~ITTL_QUEUED;
}

// The toolkit timer's user data is the ittlt record, so the toolkit timer has to be destroyed
// before that record is freed.
int fired(ut_context *, ui_event *, void *data)
{
    auto *t = static_cast<ittlt *>(data);
    ittl_expire(t->list, t);
    return 0;
}

// 0, or the status of a toolkit refusal.
int32_t make_toolkit_timer(ittl_list *list, ittlt *t)
{
    ut_context *tk = toolkit_of(list);
    // The record is filled in by hand and passed through uitmu before the timer is made. A mask
    // other than 1 afterwards counts as a failed preparation, and no toolkit timer is created.
    ui_timer_attrs attrs{};
    attrs.mask = UITMA_CALLBACK;
    attrs.callback = fired;
    attrs.user_data = t;
    uitmu(tk, &attrs);
    if (attrs.mask != 0x1) return ITTL_PREPARE_FAILED;
    t->toolkit = uitmc(tk, &attrs);
    return t->toolkit ? 0 : ITTL_CREATE_FAILED;
}

// Does nothing when the timer has no toolkit timer or while events are replayed, so callers need
// not test for either. The toolkit timer is one-shot: a repeating timer comes through here again
// for its next expiry.
void schedule(ittl_list *list, ittlt *t)
{
    if (t->toolkit && clocked(list)) uitmsc(toolkit_of(list), t->toolkit, uint32_t(t->interval));
}

// Cancels before destroying, then clears the pointer, so a second call returns 0 without touching
// the toolkit. ittl_delete_timer and ittl_pop_current_timer can therefore both call it for one
// timer.
int32_t destroy_toolkit_timer(ittl_list *list, ittlt *t)
{
    if (!t->toolkit) return 0;
    ut_context *tk = toolkit_of(list);
    uitmca(tk, t->toolkit);
    const int status = uitmd(tk, t->toolkit);
    t->toolkit = nullptr;
    return status ? ITTL_FAILED : 0;
}

// Walks the addresses of the chain pointers rather than the records, so the first timer needs no
// special case.
void unchain(ittl_list *list, ittlt *t)
{
    for (ittlt **at = &list->first; *at; at = &(*at)->chain)
        if (*at == t) {
            *at = t->chain;
            break;
        }
    t->chain = nullptr;
}

// The name and data pointers are copied as they stand. The expiry's name points into the timer's
// own allocation and is valid only while that record exists.
void fill_expiry(const ittlt *t, ittla *out)
{
    *out = {t->name, t->name_length, t->interval, t->options, t->callback, t->data, t->owner};
}

}  // namespace

int32_t ittl_create_timer_list(icgc *context, ittl_list **out)
{
    auto *list = static_cast<ittl_list *>(std::calloc(1, sizeof(ittl_list)));
    *out = list;
    if (!list) return ITTL_NO_MEMORY;
    // Ids start at 1, which leaves 0 free to mean no timer in ittl_add_timer and ittl_find_timer.
    list->next_id = 1;
    list->context = context;
    return ITTL_OK;
}

int32_t ittl_destroy_timer_list(ittl_list *list)
{
    if (!list) return ITTL_OK;
    int32_t result = ITTL_OK;
    for (ittlt *t = list->first; t;) {
        ittlt *next = t->chain;
        if (const int32_t s = destroy_toolkit_timer(list, t)) result = s;
        std::free(t);
        t = next;
    }
    // Current timers deleted earlier are off the chain and freed here.
    for (ittlt *t = list->stack; t;) {
        ittlt *next = t->link;
        if (t->pflags_ittlt & ITTL_DELETED) std::free(t);
        t = next;
    }
    std::free(list);
    return result;
}

int32_t ittl_add_timer(ittl_list *list, const ittla *a, int32_t *id)
{
    if (id) *id = 0;
    if (!list) return ITTL_NO_TIMER;
    if (a->name && a->name_length && by_name(list, a->name, a->name_length, a->frmid_ittla)) return ITTL_NAME_USED;
    if (a->name_length > 30) return ITTL_NAME_TOO_LONG;
    if (!a->name || a->name_length == 0) return ITTL_EMPTY_NAME;
    // One allocation holds the record and its name, the name starting right after the record.
    // Freeing the record frees the name. Zeroed memory also leaves the flags and links clear.
    auto *t = static_cast<ittlt *>(std::calloc(1, sizeof(ittlt) + a->name_length + 1));
    if (!t) return ITTL_NO_MEMORY;
    t->name = reinterpret_cast<char *>(t + 1);
    t->name_length = uint32_t(upper_copy(t->name, a->name, a->name_length));
    t->interval = a->interval;
    t->options = a->options;
    t->callback = a->callback;
    t->data = a->data;
    t->owner = a->frmid_ittla;
    t->list = list;
    // Without a running toolkit clock the timer is still added, just without a toolkit timer.
    // ittl_restart_timers can give it one later.
    if (clocked(list)) {
        if (const int32_t status = make_toolkit_timer(list, t)) {
            std::free(t);
            return status;
        }
        if (t->options & ITTL_SCHEDULE) schedule(list, t);
    }
    // The id is taken and the timer chained only after the toolkit part has succeeded, so a
    // failure above leaves the list as it was.
    t->id = list->next_id++;
    t->chain = list->first;
    list->first = t;
    if (id) *id = t->id;
    return ITTL_OK;
}

int32_t ittl_expire(ittl_list *list, ittlt *t)
{
    // An expiry is accepted only from an idle timer: appending a queued or current one would
    // overwrite the link that its ring or stack depends on.
    IFZ_CHECK(t && !(t->pflags_ittlt & ITTL_DELETED) && !(t->pflags_ittlt & ITTL_QUEUED) &&
                  !(t->pflags_ittlt & ITTL_CURRENT),
              kSource);
    if (t->callback) {
        ittla expiry;
        fill_expiry(t, &expiry);
        t->callback(&expiry);
    }
    // Without ITTL_QUEUE the callback is the whole effect of the expiry, and ittl_next_expired
    // does not report it.
    if (t->options & ITTL_QUEUE) ring_append(list, t);
    return ITTL_OK;
}

// Takes expiries in the order they fired. The record is filled in for the caller, and the timer
// leaves the ring before it can go on the stack, since both use link.
int32_t ittl_next_expired(ittl_list *list, ittla *expiry)
{
    if (!list || !list->ring) return ITTL_NONE_EXPIRED;
    ittlt *oldest = list->ring->link;
    fill_expiry(oldest, expiry);
    ring_remove(list, oldest);
    if (oldest->options & ITTL_BECOME_CURRENT) {
        oldest->pflags_ittlt |= ITTL_CURRENT;
        // The stack allows nesting: if a second expiry is taken while a first trigger still runs,
        // the second is on top, and popping it makes the first current again.
        oldest->link = list->stack;
        list->stack = oldest;
    }
    return ITTL_OK;
}

int32_t ittl_pop_current_timer(ittl_list *list)
{
    ittlt *t = list ? list->stack : nullptr;
    if (!t) return ITTL_NO_TIMER;
    list->stack = t->link;
    t->link = nullptr;
    // A timer deleted by its own trigger was kept because the stack still pointed at it. This pop
    // is the last reference, so the record is freed here.
    if (t->pflags_ittlt & ITTL_DELETED) {
        const int32_t status = destroy_toolkit_timer(list, t);
        std::free(t);
        return status;
    }
    t->pflags_ittlt &= ~ITTL_CURRENT;
    return ITTL_OK;
}

// With current set, the id is ignored and the top of the stack is scheduled, then popped.
// Otherwise the id must name a timer that is neither queued nor current.
int32_t ittl_reschedule_timer(ittl_list *list, int32_t id, int32_t current)
{
    ittlt *t = current ? (list ? list->stack : nullptr) : by_id(list, id);
    if (!t) return ITTL_NO_TIMER;
    IFZ_CHECK(!(t->pflags_ittlt & ITTL_QUEUED) && (current || !(t->pflags_ittlt & ITTL_CURRENT)) &&
                  (current || !(t->pflags_ittlt & ITTL_DELETED)),
              kSource);
    if (!(t->pflags_ittlt & ITTL_DELETED)) schedule(list, t);
    return current ? ittl_pop_current_timer(list) : ITTL_OK;
}

int32_t ittl_change_timer(ittl_list *list, int32_t id, int32_t set_interval, int32_t interval, int32_t set_repeat,
                          int32_t repeat)
{
    ittlt *t = by_id(list, id);
    if (!t) return ITTL_NO_TIMER;
    // The repeat option is changed before the interval is looked at, so it holds even when the
    // call then returns ITTL_BAD_INTERVAL for an interval of 0 or less.
    if (set_repeat == 1) t->options = repeat == 1 ? t->options | ITTL_REPEAT : t->options & ~ITTL_REPEAT;
    if (set_interval != 1) return ITTL_OK;
    if (interval <= 0) return ITTL_BAD_INTERVAL;
    t->interval = interval;
    if (t->toolkit && clocked(list)) {
        uitmca(toolkit_of(list), t->toolkit);
        schedule(list, t);
    }
    if (t->pflags_ittlt & ITTL_CURRENT) return ITTL_OK;
    // An expiry still waiting in the ring is dropped: it belonged to the old interval, and the
    // engine will not see it.
    if (t->pflags_ittlt & ITTL_QUEUED) ring_remove(list, t);
    return ittl_reschedule_timer(list, id, 0);
}

// A queued expiry goes with its timer. If the timer is current, the record stays allocated, marked
// ITTL_DELETED, until ittl_pop_current_timer frees it.
int32_t ittl_delete_timer(ittl_list *list, int32_t id)
{
    ittlt *t = by_id(list, id);
    if (!t) return ITTL_NO_TIMER;
    if (t->pflags_ittlt & ITTL_QUEUED) ring_remove(list, t);
    t->pflags_ittlt |= ITTL_DELETED;
    const int32_t status = destroy_toolkit_timer(list, t);
    unchain(list, t);
    if (!(t->pflags_ittlt & ITTL_CURRENT)) std::free(t);
    return status;
}

int32_t ittl_timer_options(ittl_list *list, int32_t id, uint32_t *options)
{
    const ittlt *t = by_id(list, id);
    if (!t) return ITTL_NO_TIMER;
    if (options) *options = t->options;
    return ITTL_OK;
}

// The outputs are set even when no timer is current: a null name and length 0. A returned name
// belongs to the timer and must not be freed.
int32_t ittl_current_timer(ittl_list *list, const char **name, uint32_t *length)
{
    const ittlt *t = list ? list->stack : nullptr;
    if (name) *name = t ? t->name : nullptr;
    if (length) *length = t ? t->name_length : 0;
    return t ? ITTL_OK : ITTL_NO_TIMER;
}

int32_t ittl_find_timer(ittl_list *list, const char *name, size_t length, int32_t owner, int32_t *id)
{
    const ittlt *t = by_name(list, name, length, owner);
    if (id) *id = t ? t->id : 0;
    return t ? ITTL_OK : 1;
}

int32_t ittl_timer_name(ittl_list *list, int32_t id, const char **name)
{
    const ittlt *t = by_id(list, id);
    if (!t) return 1;
    if (name) *name = t->name;
    return 0;
}

// Takes the place of the toolkit's clock during replay. It runs the same ittl_expire as a real
// expiry, so the callback and the ring behave alike.
int32_t ittl_replay_timer_event(ittl_list *list, int32_t owner, const char *name)
{
    IFZ_CHECK(list && replaying(list), kSource);
    ittlt *t = by_name(list, name, name ? std::strlen(name) : 0, owner);
    if (!t) return ITTL_NO_TIMER;
    return ittl_expire(list, t);
}

// Only tells whether the owner has a timer of that name; it fires nothing. It applies while events
// are being recorded.
int32_t ittlft(ittl_list *list, int32_t owner, const char *name)
{
    IFZ_CHECK(list && list->context && list->context->engine &&
                  (list->context->engine->ifgc_flg & IFGC_RECORDING),
              kSource);
    return by_name(list, name, name ? std::strlen(name) : 0, owner) ? ITTL_OK : ITTL_NO_TIMER;
}

// Gives the timers from first onwards fresh toolkit timers, with a full interval ahead for those
// with ITTL_SCHEDULE. It does nothing while replay is still on, and the first failure ends the
// walk, leaving later timers as they were.
int32_t ittl_restart_timers(ittl_list *list, ittlt *first)
{
    if (!list || !clocked(list)) return ITTL_OK;
    for (ittlt *t = first; t; t = t->chain) {
        destroy_toolkit_timer(list, t);
        if (const int32_t status = make_toolkit_timer(list, t)) return status;
        if (t->options & ITTL_SCHEDULE) schedule(list, t);
    }
    return ITTL_OK;
}
