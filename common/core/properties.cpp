// Context properties: a small table of (identifier, value, free function) in the context,
// through which libraries and hosts attach their own state to it. Linear lookup, table
// order kept; the table grows by 20 entries.
#include "ca_context.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps the context's property table as one array with a count and a capacity. caxprinit must run
// before the other calls; setting, reading and removing go through the same linear search, so an
// identifier has at most one entry. The table calls an entry's free function when the value is
// replaced or removed, or when the table is destroyed.
constexpr int32_t step = 20;

int32_t find(ca_context *c, uint32_t identifier)
{
    for (int32_t i = 0; i < c->property_count; ++i)
        if (c->properties[i].identifier == identifier)
            return i;
    return -1;
}

// A zero value is not passed to the free function, and a null free function means that the value's
// owner keeps responsibility for it.
void release(ca_context *c, ca_property_entry &e)
{
    if (e.free_fn && e.value)
        e.free_fn(c, e.value);
}

} // namespace

extern "C" {

uint32_t caxprinit(ca_context *c)
{
    c->properties = static_cast<ca_property_entry *>(caxbmalloc(sizeof(ca_property_entry) * step));
    if (!c->properties)
        return CAXNM_ERR_REALLOC;
    c->property_capacity = step;
    c->property_count = 0;
    return 0;
}

void caxprdestroy(ca_context *c)
{
    for (int32_t i = 0; i < c->property_count; ++i)
        release(c, c->properties[i]);
    caxbmfree(c->properties);
    c->properties = nullptr;
    c->property_count = c->property_capacity = 0;
}

uint32_t caxprset(ca_context *c, uint32_t identifier, uintptr_t value, ca_property_free_fn free_fn)
{
    int32_t i = find(c, identifier);
    if (i >= 0) {
        // The old value is freed before the new one is stored, so the new value must not depend on
        // the old one.
        release(c, c->properties[i]);
        c->properties[i].value = value;
        c->properties[i].free_fn = free_fn;
        return 0;
    }
    if (c->property_count == c->property_capacity) {
        auto *grown = static_cast<ca_property_entry *>(std::realloc(
            c->properties, sizeof(ca_property_entry) * static_cast<size_t>(c->property_capacity + step)));
        // On failure the old table is still valid and unchanged, and the new value has not been
        // taken over, so the caller still owns it.
        if (!grown) {
            caxer0push(c, CAXPR_ERR_GROW);
            return CAXPR_ERR_GROW;
        }
        c->properties = grown;
        c->property_capacity += step;
    }
    c->properties[c->property_count++] = {identifier, value, free_fn};
    return 0;
}

// A missing property and one stored as 0 both give 0; caxprexists tells them apart.
uintptr_t caxprget(ca_context *c, uint32_t identifier)
{
    int32_t i = find(c, identifier);
    return i < 0 ? 0 : c->properties[i].value;
}

int caxprexists(ca_context *c, uint32_t identifier)
{
    return find(c, identifier) >= 0;
}

void caxprremove(ca_context *c, uint32_t identifier)
{
    int32_t i = find(c, identifier);
    if (i < 0)
        return;
    release(c, c->properties[i]);
    // Closes the gap and keeps the order: removing index 1 of 5 moves the 3 entries behind it down
    // by one.
    std::memmove(&c->properties[i], &c->properties[i + 1],
                 sizeof(ca_property_entry) * static_cast<size_t>(c->property_count - i - 1));
    c->property_count--;
}

void caxpriterate(ca_context *c, ca_property_iterate_fn callback, uintptr_t user)
{
    // The count is read again on each pass, so a callback that removes its own entry makes the
    // walk skip the following one.
    for (int32_t i = 0; i < c->property_count; ++i)
        callback(c, c->properties[i].identifier, c->properties[i].value, user);
}
}
