// Built-in units and handler observers, two small services of the session context: the
// table of compiled images of the packages a host builds in, and the observers of host
// objects that depend on an engine or database handle and are told when it goes away.
//
// Entry points: depbuiregister, depburegister, depbucleanup, depbutable, dephdaddobserver,
// dephdremobserver, dephdinvalidate, dephdshutdown, dephdderegister.
#include "model_internal.h"

#include "db.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// One record per handle, allocated on the heap. The session's list holds its address as an
// integer, so whoever takes it off the list must destroy its observers and free it.
struct handler_pair {
    uintptr_t handle;
    ca_list *observers;
};

// Linear search by handle. A session with no list yet gives null, and `index` is written only on a
// match.
handler_pair *pair_of(ca_context *c, dep_session_context *cx, uintptr_t handle, int32_t *index)
{
    for (int32_t i = 0; cx->handler_observers && i < calpnitems(c, cx->handler_observers); ++i) {
        auto *p = reinterpret_cast<handler_pair *>(calpitem(c, cx->handler_observers, i));
        if (p->handle == handle) {
            if (index)
                *index = i;
            return p;
        }
    }
    return nullptr;
}

// Forgets the session's connection, ending it first when the session owns it: logged off,
// then freed (freeing alone would leave the server's session and the interface's record).
void release_connection(dep_session_context *cx)
{
    if (cx->connection_flag && cx->connection) {
        auto *lda = static_cast<upi_logon_area *>(cx->connection);
        if (upilgn(lda) & 0xFF)
            upilof(lda);
        dep_free(cx->context, cx->connection);
    }
    // A connection the session does not own skips the block above: it is forgotten here but
    // neither logged off nor freed.
    cx->connection = nullptr;
    cx->connection_flag = 0;
}

} // namespace

uint32_t depbuiregister(ca_context *c, void *session_context, const depbu_descriptor *d)
{
    auto *cx = static_cast<dep_session_context *>(session_context);
    // Bits 0x1, 0x4 and 0x8 must all be set, and the name and image pointers must be non-null. Bit
    // 0x2 is optional and says that `name_length` counts the name.
    if (!(d->flags & 0x1) || !d->name || !(d->flags & 0x4) || !(d->flags & 0x8) || !d->image) {
        caxer0push(c, DEPBU_ERR_DESCRIPTOR);
        return DEPBU_ERR_DESCRIPTOR;
    }
    char *name = dep_strdup(c, d->name, (d->flags & 0x2) ? static_cast<int64_t>(d->name_length) : -1);
    if (!name)
        return caxercode(c);
    if (cx->builtin_count == cx->builtin_capacity) {
        // Capacity runs 10, 20, 40 and so on. Growing may move the table, so a pointer obtained
        // from depbutable does not outlast the next registration.
        int32_t capacity = cx->builtin_capacity ? cx->builtin_capacity * 2 : 10;
        auto *grown = static_cast<depbu_entry *>(
            c->reallocate(c, cx->builtins, sizeof(depbu_entry) * static_cast<size_t>(capacity)));
        if (!grown) {
            // The copied name is not in the table yet, so depbucleanup would never reach it.
            dep_free(c, name);
            return caxercode(c);
        }
        // Only the new tail is cleared: growing from 10 to 20 zeroes entries 10 to 19 and keeps
        // the rest.
        std::memset(grown + cx->builtin_capacity, 0,
                    sizeof(depbu_entry) * static_cast<size_t>(capacity - cx->builtin_capacity));
        cx->builtins = grown;
        cx->builtin_capacity = capacity;
    }
    depbu_entry &e = cx->builtins[cx->builtin_count++];
    e.name = name;
    e.kind = (d->kind & DEP_KIND_ANY_SPEC) ? 2 : 3;
    // The image is kept by address, not copied, so it must stay valid as long as the table does.
    e.image = d->image;
    e.database = "DEFAULT_DATABASE";
    e.owner = "SYSTEM";
    e.source_file = "XXX.c";
    e.variable = "varName";
    return 0;
}

// Adds the table entry first, then the optional extension and program unit. The first failure ends
// the call with its status; an optional part whose flag or pointer is absent is passed over.
uint32_t depburegister(dep_session *session, const depbu_descriptor *d)
{
    dep_session_context *cx = dep_cx(session);
    ca_context *c = cx->context;
    if (uint32_t status = depbuiregister(c, cx, d))
        return status;
    if ((d->flags & 0x10) && d->extension) {
        if (uint32_t status = deplustdextension(c, session, dep_extension_name(d).c_str()))
            return status;
    }
    if ((d->flags & 0x20) && d->program_unit) {
        deppu_request u{};
        // The two masks differ only in bit 0x8000, which is set when the name comes with a length.
        u.mask1 = (d->flags & 0x2) ? 0x8001C000u : 0x80014000u;
        u.mask2 = 0x200;
        u.kind = d->kind;
        u.name = const_cast<char *>(d->name);
        u.name_length = (d->flags & 0x2) ? static_cast<uint32_t>(d->name_length) : 0;
        u.builtin = 1;
        if (!deppucreate(c, session, &u))
            return caxercode(c);
    }
    return 0;
}

uint32_t depbucleanup(ca_context *c, void *session_context)
{
    auto *cx = static_cast<dep_session_context *>(session_context);
    // Names are the only part of an entry that the table owns; images belong to the registrant and
    // the other strings are literals.
    for (int32_t i = 0; i < cx->builtin_count; ++i)
        dep_free(c, cx->builtins[i].name);
    dep_free(c, cx->builtins);
    cx->builtins = nullptr;
    cx->builtin_count = cx->builtin_capacity = 0;
    return 0;
}

// Takes the shortest of the string's length, the counted length and 30: "ABCDEF" counted as 3
// gives "ABC", and a 40-character name keeps its first 30. A negative count is ignored. The name
// must be null-terminated even when counted.
std::string dep_extension_name(const depbu_descriptor *d)
{
    size_t n = std::strlen(d->name);
    if ((d->flags & 0x2) && d->name_length >= 0 && static_cast<size_t>(d->name_length) < n)
        n = static_cast<size_t>(d->name_length);
    return std::string(d->name, std::min<size_t>(n, 30));
}

const depbu_entry *depbutable(dep_session *session, int32_t *count, int32_t *capacity)
{
    dep_session_context *cx = dep_cx(session);
    *count = cx->builtin_count;
    *capacity = cx->builtin_capacity;
    return cx->builtins;
}

// Creates the session's list and the handle's pair on first use; later observers of the same
// handle join the existing pair.
uint32_t dephdaddobserver(ca_context *c, dep_session *session, uintptr_t handle, const caob_attributes *observer)
{
    dep_session_context *cx = dep_cx(session);
    if (!cx->handler_observers && !(cx->handler_observers = calpcreate(c, 0, nullptr)))
        return caxercode(c);
    handler_pair *p = pair_of(c, cx, handle, nullptr);
    if (!p) {
        p = static_cast<handler_pair *>(dep_alloc(c, sizeof(handler_pair)));
        if (!p)
            return caxercode(c);
        p->handle = handle;
        p->observers = calpcreate(c, 0, nullptr);
        if (!p->observers || calpinsert(c, cx->handler_observers, -2, reinterpret_cast<uintptr_t>(p))) {
            // Until the insertion succeeds nothing else refers to the pair, so it is undone here.
            if (p->observers)
                calpdestroy(c, p->observers);
            dep_free(c, p);
            return caxercode(c);
        }
    }
    return caobappend(c, p->observers, observer);
}

uint32_t dephdremobserver(ca_context *c, dep_session *session, uintptr_t handle, uintptr_t data)
{
    dep_session_context *cx = dep_cx(session);
    handler_pair *p = pair_of(c, cx, handle, nullptr);
    // An unknown handle is not an error. A pair whose last observer leaves stays listed until its
    // handle is invalidated or the session shuts down.
    return p ? caobremove(c, p->observers, data) : 0;
}

uint32_t dephdinvalidate(ca_context *c, dep_session *session, uintptr_t handle)
{
    dep_session_context *cx = dep_cx(session);
    int32_t index = -1;
    if (handler_pair *p = pair_of(c, cx, handle, &index)) {
        // Observers are told before their list is destroyed, and before the connection below is
        // released.
        caoblnotify(c, p->observers, handle, 1);
        caobldestroy(c, p->observers);
        calpdelete(c, cx->handler_observers, index);
        dep_free(c, p);
    }
    if (cx->connection && handle == reinterpret_cast<uintptr_t>(cx->connection))
        release_connection(cx);
    // The results of the calls above are not tested one by one; the outcome is read from the
    // context's recorded errors.
    return caxernerrors(c) ? caxercode(c) : 0;
}

uint32_t dephdshutdown(ca_context *c, dep_session *session)
{
    dep_session_context *cx = dep_cx(session);
    if (ca_list *pairs = cx->handler_observers) {
        // Detached before anyone is notified, so an observer that calls dephdremobserver meanwhile
        // finds no pair and cannot alter the list being walked.
        cx->handler_observers = nullptr;
        for (int32_t i = 0; i < calpnitems(c, pairs); ++i) {
            auto *p = reinterpret_cast<handler_pair *>(calpitem(c, pairs, i));
            caoblnotify(c, p->observers, p->handle, 1);
            caobldestroy(c, p->observers);
            dep_free(c, p);
        }
        calpdestroy(c, pairs);
        release_connection(cx);
    }
    return caxernerrors(c) ? caxercode(c) : 0;
}

// Only marks the connection as owned by the session. Logging off and freeing wait for
// release_connection, reached through dephdinvalidate or dephdshutdown.
void dephdderegister(dep_session *session) { dep_cx(session)->connection_flag = 1; }
