// Listener lists: the user interface's publish-and-subscribe channel. A list holds the records
// in registration order (it does not own them); each subscriber's registration list owns the
// records it added, so one call withdraws them all when the subscriber closes.
#include "ca_list.h"
#include "ymbsh.h"

// Delivers events to callbacks through records that two lists point at. Adding puts one record
// into the listener list and then into the subscriber's registry. Firing walks the listener list
// and calls the records whose layout and event match. Removing walks the registry, takes each
// record out of the listener list and then frees it. Functions that return a code use 0 for
// success, so a failure must never yield 0.
struct shell_listener_list {
    ca_list *records;
};
struct shell_listener_registry {
    ca_list *records;
};

namespace {

struct listener_record {
    int32_t layout;  // 0, 1 or 2: the callback's form and the fire that reaches it
    void *callback;
    void *user_data;
    uint8_t event;  // codes are one byte
    uint32_t mask;  // layout 1 only
};

// Callers read 0 as success, so a failure with no code set is reported as 1.
uint32_t pending_code(run_context *rc)
{
    return rc->pending_code ? rc->pending_code : 1;
}

bool has_pending(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) != 0;
}

// A common-area failure becomes pending kind 1 with the area's stack saved.
uint32_t list_failed(run_context *rc)
{
    // If the conversion leaves nothing pending, a plain error is set below, so the failure is not
    // lost.
    err_pending_from_common_area(rc);
    if (!has_pending(rc))
        err_set_pending(rc, 1, 1);
    return pending_code(rc);
}

// A null list or registry returns 1 without setting a pending error; the other failures return the
// pending code.
uint32_t add(run_context *rc, shell_listener_list *list, shell_listener_registry *registry, int32_t layout,
             void *callback, void *user_data, int32_t event, uint32_t mask)
{
    if (!list || !registry)
        return 1;
    auto *record = static_cast<listener_record *>(rmem_alloc(rc, sizeof(listener_record)));
    if (!record)
        return pending_code(rc);
    *record = listener_record{layout, callback, user_data, static_cast<uint8_t>(event), mask};
    if (calpinsert(rc->ca, list->records, -2, reinterpret_cast<uintptr_t>(record)) != 0) {
        // Neither list refers to the record yet, so it can be freed here. After the second insert
        // that no longer holds, since the listener list points at it.
        rmem_free(rc, record);
        return list_failed(rc);
    }
    // The record is in the listener list already; the registration list owns it from here.
    if (calpinsert(rc->ca, registry->records, -2, reinterpret_cast<uintptr_t>(record)) != 0)
        return list_failed(rc);
    return 0;
}

uint32_t fire(run_context *rc, shell_listener_list *list, int32_t layout, int32_t event, void *argument,
              uint32_t mask)
{
    if (!list)
        return 0;
    // The count is taken once, so a record that a callback appends during the walk waits for a
    // later fire.
    const int32_t n = calpnitems(rc->ca, list->records);
    for (int32_t i = 0; i < n; ++i) {
        auto *record = reinterpret_cast<listener_record *>(calpitem(rc->ca, list->records, i));
        if (!record)
            return list_failed(rc);
        // Both sides are cut to one byte, so events 258 and 2 match each other. The callback still
        // receives the event uncut.
        if (record->layout != layout || record->event != static_cast<uint8_t>(event))
            continue;
        if (layout == 1) {
            // One shared bit is enough: a record with mask 6 is called for 4 but not for 1. A
            // record with mask 0 is never called.
            if ((record->mask & mask) == 0)
                continue;
            reinterpret_cast<shell_listener_mask_fn>(record->callback)(rc, record->user_data, event, argument, mask);
        } else {
            reinterpret_cast<shell_listener_fn>(record->callback)(rc, record->user_data, event, argument);
        }
        // The first callback that leaves an error pending ends the walk, and later listeners do
        // not hear the event. An error already pending before the fire has the same effect after
        // the first callback.
        if (has_pending(rc))
            return pending_code(rc);
    }
    return 0;
}

}  // namespace

namespace {

// Both holder types keep their list in a member named records, which is all this template relies
// on. On failure nothing stays allocated and null is returned.
template <typename Holder>
Holder *holder_create(run_context *rc)
{
    auto *holder = static_cast<Holder *>(rmem_alloc(rc, sizeof(Holder)));
    if (!holder)
        return nullptr;
    holder->records = calpcreate(rc->ca, 0, nullptr);
    if (!holder->records) {
        rmem_free(rc, holder);
        list_failed(rc);
        return nullptr;
    }
    return holder;
}

}  // namespace

shell_listener_list *shell_listeners_create(run_context *rc)
{
    return holder_create<shell_listener_list>(rc);
}

shell_listener_registry *shell_listener_registry_create(run_context *rc)
{
    return holder_create<shell_listener_registry>(rc);
}

// Frees the list but not its records, which belong to the registries. A registry removed after
// this must be given a null list, or it would search a destroyed one.
uint32_t shell_listeners_destroy(run_context *rc, shell_listener_list *list)
{
    if (!list)
        return 0;
    calpdestroy(rc->ca, list->records);
    rmem_free(rc, list);
    return 0;
}

// The callback's type is lost in the cast and restored in fire from the layout, so the layout
// number must always fit the callback's form.
uint32_t shell_listeners_add_c(run_context *rc, shell_listener_list *list, shell_listener_registry *registry,
                               shell_listener_fn callback, void *user_data, int32_t event)
{
    return add(rc, list, registry, 0, reinterpret_cast<void *>(callback), user_data, event, 0);
}

uint32_t shell_listeners_add(run_context *rc, shell_listener_list *list, shell_listener_registry *registry,
                             shell_listener_mask_fn callback, void *user_data, int32_t event, uint32_t mask)
{
    return add(rc, list, registry, 1, reinterpret_cast<void *>(callback), user_data, event, mask);
}

// Takes the same callback form as layout 0 but is reached only by shell_listeners_fire_b, so the
// same event code can be used in both without mixing.
uint32_t shell_listeners_add_b(run_context *rc, shell_listener_list *list, shell_listener_registry *registry,
                               shell_listener_fn callback, void *user_data, int32_t event)
{
    return add(rc, list, registry, 2, reinterpret_cast<void *>(callback), user_data, event, 0);
}

// Frees the registry as well as its records, so the caller's pointer is dead after a return of 0.
// A null list skips the withdrawal.
uint32_t shell_listeners_remove(run_context *rc, shell_listener_list *list, shell_listener_registry *registry)
{
    if (!registry)
        return 0;
    const int32_t n = calpnitems(rc->ca, registry->records);
    for (int32_t i = 0; i < n; ++i) {
        const uintptr_t record = calpitem(rc->ca, registry->records, i);
        if (!record)
            return list_failed(rc);
        if (list) {
            // The record leaves the listener list before it is freed, or the next fire would read
            // freed memory. A record that is not found there is no error.
            const int32_t at = calpfind(rc->ca, list->records, record);
            if (at >= 0 && calpdelete(rc->ca, list->records, at) != 0)
                return list_failed(rc);
        }
        rmem_free(rc, reinterpret_cast<void *>(record));
    }
    calpdestroy(rc->ca, registry->records);
    rmem_free(rc, registry);
    return 0;
}

uint32_t shell_listeners_fire(run_context *rc, shell_listener_list *list, int32_t event, void *argument)
{
    return fire(rc, list, 0, event, argument, 0);
}

uint32_t shell_listeners_fire_arg(run_context *rc, shell_listener_list *list, int32_t event, void *argument,
                                  uint32_t mask)
{
    return fire(rc, list, 1, event, argument, mask);
}

uint32_t shell_listeners_fire_b(run_context *rc, shell_listener_list *list, int32_t event, void *argument)
{
    return fire(rc, list, 2, event, argument, 0);
}
