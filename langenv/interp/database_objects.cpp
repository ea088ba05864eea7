// The database's stored program units, tables, views and their triggers as the session sees
// them below each owner. The session does not read them from the data dictionary yet, so every
// owner answers as an empty database: no stored unit, table or view is ever found, reads find
// nothing new and invalidation only tells the owner's observers.
#include "dei.h"
#include "model_internal.h"

#include <cstring>
#include <string>

namespace {

// Answers queries on the database's stored units, tables, views and triggers with fixed results,
// since there is nothing behind them. Finds return null and syncs and sets return 0, so callers
// take their ordinary not-found or nothing-to-do path. Only the four owner invalidations do any
// work: they pass through tell_owner, which asks the owner for its observer list and notifies it
// with the event given. The comparison and naming routines at the end need no database and give
// real answers.
uint32_t tell_owner(ca_context *c, dep_owner *owner, uint32_t event)
{
    depow_request r{};
    r.mask = 0x20;
    // No owner, a failed depowget and an owner without observers all count as nobody to tell and
    // give 0, so a nonzero result comes from the notification itself.
    if (!owner || depowget(c, owner, &r) || !r.observers)
        return 0;
    return caoblnotify(c, r.observers, reinterpret_cast<uintptr_t>(owner), event);
}

int32_t by_name(const char *a, const char *b)
{
    // A null name compares as the empty string, so null and "" are equal and both sort before
    // other names. The order is by bytes and case matters.
    return std::strcmp(a ? a : "", b ? b : "");
}

// A display name from the session's texts, or the routine's own error text.
std::string named(ca_context *c, dep_session *s, uint32_t code, const char *fallback)
{
    const std::string text = dep_message_text(c, s, code, 0);
    return text.empty() ? fallback : text;
}

} // namespace

// Each kind of object has an event bit of its own (2, 4, 8, 1024), so an observer can tell which
// of the owner's lists went stale.
uint32_t depowsoinvalidate(ca_context *c, dep_owner *owner) { return tell_owner(c, owner, 2); }
uint32_t depowlbinvalidate(ca_context *c, dep_owner *owner) { return tell_owner(c, owner, 4); }
uint32_t depowtbinvalidate(ca_context *c, dep_owner *owner) { return tell_owner(c, owner, 8); }
uint32_t depowvwinvalidate(ca_context *c, dep_owner *owner) { return tell_owner(c, owner, 1024); }
uint32_t depowssync(ca_context *, dep_owner *) { return 0; }
uint32_t depowlsync(ca_context *, dep_owner *) { return 0; }
uint32_t depowtsync(ca_context *, dep_owner *) { return 0; }
uint32_t depowvsync(ca_context *, dep_owner *) { return 0; }

dep_stored_unit *depsofind(ca_context *, dep_owner *, const char *, uint32_t) { return nullptr; }
uint32_t depsoget(ca_context *, dep_stored_unit *, depso_request *request)
{
    // The call reports success, so both fields are cleared for a caller that reads them without
    // having preset them.
    request->kind = 0;
    request->source = nullptr;
    return 0;
}
uint32_t depsoinvalidate(ca_context *, dep_stored_unit *) { return 0; }
uint32_t depsosync(ca_context *, dep_stored_unit *) { return 0; }
uint32_t depsossync(ca_context *, dep_stored_unit *) { return 0; }
uint32_t depsomsync(ca_context *, dep_stored_unit *) { return 0; }
uint32_t depsorsync(ca_context *, dep_stored_unit *) { return 0; }

dep_db_table *deptafind(ca_context *, dep_owner *, const char *) { return nullptr; }
uint32_t deptaset(ca_context *, dep_db_table *, void *) { return 0; }
uint32_t deptacsync(ca_context *, dep_db_table *) { return 0; }
uint32_t deptaclinvalidate(ca_context *, dep_db_table *) { return 0; }
uint32_t deptatginvalidate(ca_context *, dep_db_table *) { return 0; }
int32_t deptacompnames(const char *a, const char *b) { return by_name(a, b); }

dep_db_view *depvwcreate(ca_context *, dep_owner *, const char *) { return nullptr; }
dep_db_view *depvwfind(ca_context *, dep_owner *, const char *) { return nullptr; }
uint32_t depvwget(ca_context *, dep_db_view *, void *) { return 0; }
uint32_t depvwset(ca_context *, dep_db_view *, void *) { return 0; }
uint32_t depvwdestroy(ca_context *, dep_db_view *) { return 0; }
uint32_t depvwinvalidate(ca_context *, dep_db_view *) { return 0; }
uint32_t depvwclinvalidate(ca_context *, dep_db_view *) { return 0; }
uint32_t depvwcsync(ca_context *, dep_db_view *) { return 0; }
int32_t depvwcompnames(const char *a, const char *b) { return by_name(a, b); }

uint32_t deptrsync(ca_context *, dep_db_trigger *) { return 0; }
int32_t deptrcompnames(const char *owner_a, const char *name_a, const char *owner_b, const char *name_b)
{
    // The owner decides first and the name only breaks a tie: A.Z sorts before B.A.
    const int32_t owners = by_name(owner_a, owner_b);
    return owners ? owners : by_name(name_a, name_b);
}

std::string deptrtname(ca_context *c, dep_session *s, int32_t timing)
{
    // Timings other than 1, 2, 5 and 6, such as 3, get the general code 0x191F3880.
    const uint32_t code = timing == 1   ? 0x191F3881u
                          : timing == 2 ? 0x191F3882u
                          : timing == 5 ? 0x191F3883u
                          : timing == 6 ? 0x191F3884u
                                        : 0x191F3880u;
    return named(c, s, code, "deptrtname ERROR");
}

std::string deptrename(ca_context *c, dep_session *s, int32_t events)
{
    // Indexed by events itself. The values 1, 2 and 4 use 0x191F3885 to 0x191F3887 and the values
    // 3, 5, 6 and 7 use 0x191F3888 to 0x191F388B, which is why entry 3 holds a higher code than
    // entry 4.
    static const uint32_t codes[8] = {0x191F3880u, 0x191F3885u, 0x191F3886u, 0x191F3888u,
                                      0x191F3887u, 0x191F3889u, 0x191F388Au, 0x191F388Bu};
    // The range test guards the table read: -1 or 8 gets the same code as 0.
    const uint32_t code = events >= 0 && events < 8 ? codes[events] : 0x191F3880u;
    return named(c, s, code, "deptrename ERROR");
}
