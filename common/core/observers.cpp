// Reference handles and observers. A notification collects the interested observers first
// and calls them from that copy, skipping any that a callback removed from the real list in
// the meantime; observers appended during a walk wait for the next notification.
#include "ca_object.h"

#include <cstring>

extern "C" {

// Counts references on handles and calls observers chosen by event mask. A header starts with a
// count of 1, and the dereference that brings it to zero runs its destroy function. Observers are
// built from masked attributes and sit in a ca_list as pointers cast to integers, so the list
// functions here create, cast and free them. A notification selects the observers whose mask
// shares a bit with the events, then calls those still in the list until one returns
// DEPOB_ERR_STOP.
uint32_t camrinit(ca_context *, camr_header *h, const camr_attributes *a)
{
    h->destroy = a && (a->mask & 0x1) ? a->destroy : nullptr;
    h->count = 1;
    return 0;
}

// Unlike camrinit this needs non-null attributes, and it takes only the destroy function: a count
// passed in with bit 0x2 is ignored, since the count moves through camrref and camrdref.
uint32_t camrset(ca_context *, camr_header *h, const camr_attributes *a)
{
    if (a->mask & 0x1)
        h->destroy = a->destroy;
    return 0;
}

uint32_t camrget(ca_context *, camr_header *h, camr_attributes *a)
{
    if (a->mask & 0x1)
        a->destroy = h->destroy;
    if (a->mask & 0x2)
        a->count = h->count;
    return 0;
}

uint32_t camrref(ca_context *, camr_header *h)
{
    h->count++;
    return 0;
}

// With a count of 2 the first call leaves 1 and returns 0; the second reaches 0 and returns what
// the destroy function returned. The header must not be used after that, as the destroy function
// may have freed it.
uint32_t camrdref(ca_context *c, camr_header *h)
{
    if (--h->count <= 0)
        return camrdestroy(c, h);
    return 0;
}

uint32_t camrdestroy(ca_context *c, camr_header *h)
{
    return h->destroy ? h->destroy(c, h) : 0;
}

ca_observer *caobcreate(ca_context *c, const caob_attributes *a)
{
    // Both bits must be present, so a mask with only CAOB_ATTR_EVENTS is refused. Key and client
    // are optional and become 0 when their bits are missing.
    if (!a || (a->mask & (CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK)) != (CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK)) {
        caxer0push(c, DEPOB_ERR_INCOMPLETE);
        return nullptr;
    }
    auto *o = static_cast<ca_observer *>(c->allocate(c, sizeof(ca_observer)));
    if (!o)
        return nullptr;
    o->event_mask = a->event_mask;
    o->callback = a->callback;
    o->key = (a->mask & CAOB_ATTR_KEY) ? a->key : 0;
    o->client = (a->mask & CAOB_ATTR_CLIENT) ? a->client : 0;
    return o;
}

uint32_t caobdestroy(ca_context *c, ca_observer *o)
{
    c->free(c, o);
    return 0;
}

uint32_t caobget(ca_context *, ca_observer *o, caob_attributes *a)
{
    if (a->mask & CAOB_ATTR_EVENTS)
        a->event_mask = o->event_mask;
    if (a->mask & CAOB_ATTR_CALLBACK)
        a->callback = o->callback;
    if (a->mask & CAOB_ATTR_KEY)
        a->key = o->key;
    if (a->mask & CAOB_ATTR_CLIENT)
        a->client = o->client;
    return 0;
}

uint32_t caobset(ca_context *, ca_observer *o, const caob_attributes *a)
{
    if (a->mask & CAOB_ATTR_EVENTS)
        o->event_mask = a->event_mask;
    if (a->mask & CAOB_ATTR_CALLBACK)
        o->callback = a->callback;
    if (a->mask & CAOB_ATTR_KEY)
        o->key = a->key;
    if (a->mask & CAOB_ATTR_CLIENT)
        o->client = a->client;
    return 0;
}

uint32_t caobnotify(ca_context *c, ca_observer *o, uintptr_t argument, uint32_t events)
{
    return o->callback(c, o->key, events, argument, o->client);
}

uint32_t caobappend(ca_context *c, ca_list *list, const caob_attributes *a)
{
    ca_observer *o = caobcreate(c, a);
    if (!o)
        return caxercode(c);
    // Until the insert succeeds nothing but this function holds the observer, so a failure has to
    // free it here.
    if (calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(o))) {
        caobdestroy(c, o);
        return caxercode(c);
    }
    return 0;
}

// Deletes every observer with this key, not just the first. The walk goes over a copy because each
// deletion shifts the real list, and an index into that would skip the neighbour of a deleted
// item. No match still returns 0.
uint32_t caobremove(ca_context *c, ca_list *list, uintptr_t key)
{
    ca_list *copy = calpcreate(c, 0, nullptr);
    if (!copy)
        return caxercode(c);
    if (calpconcat(c, copy, list)) {
        calpdestroy(c, copy);
        return caxercode(c);
    }
    uint32_t result = 0;
    for (int32_t i = 0; i < copy->count; ++i) {
        auto *o = reinterpret_cast<ca_observer *>(copy->items[i]);
        if (o->key != key)
            continue;
        // The pointer leaves the list before the observer is freed, so the list does not hold a
        // dangling item. A failure stops the walk, but observers removed earlier stay removed.
        if (calpfdelete(c, list, copy->items[i]) < 0) {
            result = caxercode(c);
            break;
        }
        caobdestroy(c, o);
    }
    calpdestroy(c, copy);
    return result;
}

// The first observer that equals all the masked attributes wins; a zero mask matches the first
// item. No match is not an error: the result is 0 with a null out, so callers must test out.
uint32_t caobfind(ca_context *, ca_list *list, const caob_attributes *a, ca_observer **out)
{
    *out = nullptr;
    for (int32_t i = 0; i < list->count; ++i) {
        auto *o = reinterpret_cast<ca_observer *>(list->items[i]);
        // The masks must be identical here, whereas a notification needs only one shared bit.
        if ((a->mask & CAOB_ATTR_EVENTS) && o->event_mask != a->event_mask)
            continue;
        if ((a->mask & CAOB_ATTR_CALLBACK) && o->callback != a->callback)
            continue;
        if ((a->mask & CAOB_ATTR_KEY) && o->key != a->key)
            continue;
        if ((a->mask & CAOB_ATTR_CLIENT) && o->client != a->client)
            continue;
        *out = o;
        break;
    }
    return 0;
}

uint32_t caoblnotify(ca_context *c, ca_list *list, uintptr_t argument, uint32_t events)
{
    // Most events have nobody listening: for those nothing is locked, copied or counted.
    int32_t first = 0;
    while (first < list->count && !(reinterpret_cast<ca_observer *>(list->items[first])->event_mask & events))
        ++first;
    if (first == list->count)
        return 0;
    const int32_t errors_before = caxernerrors(c);
    calplock(c, list);
    ca_list *chosen = nullptr;
    // The items before first had no matching bit, so the scan resumes there. With masks 1, 2, 4, 6
    // and events 4, first is 2 and the last two observers are chosen.
    for (int32_t i = first; i < list->count; ++i) {
        auto *o = reinterpret_cast<ca_observer *>(list->items[i]);
        if (!(o->event_mask & events))
            continue;
        if (!chosen && !(chosen = calpcreate(c, 1, nullptr))) {
            calpunlock(c, list);
            return caxercode(c);
        }
        if (calpinsert(c, chosen, -2, list->items[i])) {
            calpunlock(c, list);
            calpdestroy(c, chosen);
            return caxercode(c);
        }
    }
    // The list is unlocked before the callbacks run, because they may change it.
    calpunlock(c, list);
    if (!chosen)
        return caxernerrors(c) > errors_before ? DEPOB_ERR_PUSHED : 0;
    calplock(c, chosen);
    uint32_t result = 0;
    bool stopped = false;
    for (int32_t i = 0; i < chosen->count; ++i) {
        uintptr_t item = chosen->items[i];
        bool member = false;
        // Compares addresses only, since a removed observer may already be freed and must not be
        // read before it is found in the list.
        for (int32_t k = 0; k < list->count && !member; ++k)
            member = list->items[k] == item;
        if (!member)
            continue;
        // Other return values do not end the walk. Errors that callbacks push are noticed
        // afterwards by comparing the error count with errors_before.
        if (caobnotify(c, reinterpret_cast<ca_observer *>(item), argument, events) == DEPOB_ERR_STOP) {
            result = caxercode(c);
            stopped = true;
            break;
        }
    }
    if (!stopped && caxernerrors(c) > errors_before)
        result = DEPOB_ERR_PUSHED;
    calpunlock(c, chosen);
    calpdestroy(c, chosen);
    return result;
}

uint32_t caobldestroy(ca_context *c, ca_list *list)
{
    for (int32_t i = 0; i < list->count; ++i)
        caobdestroy(c, reinterpret_cast<ca_observer *>(list->items[i]));
    calpdestroy(c, list);
    return 0;
}
}
