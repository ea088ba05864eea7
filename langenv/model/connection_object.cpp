// The database connection object of a session: the connected user's name and the database's
// owners (schemas), each an owner node that holds the library nodes listed under it; and the
// table DE_ATTACHED_LIBS in which a host keeps, per module, the libraries to attach again.
//
// Entry points: depdbcreate, depdbget, depdbdestroy, depdbinvalidate, depdbosync, depdbuser,
// depdbobserver, depdbaddowner; depowcreate, depowfind, depowget, depowdestroy,
// depowinvalidate, depowlbinvalidate, depowlsync; depcxowner, depcxssave,
// depcxsrestore, depcxsdelete; deplbcreate,
// deplbset, deplbget, deplbdestroy, deplbfind, deplbcompnames.
#include "model_internal.h"

#include "db.h"
#include "ros.h"

#include <cstdio>
#include <cstring>
#include <string>

extern const rosStrcD dep_old_row_bd;

// A node owns its name and its observer list and only points back at its owner. It lives in the
// owner's nodes list, which deplbcreate keeps in strcmp order.
struct dep_library_node {
    dep_owner *owner;
    char *name;
    ca_list *observers;
};

namespace {

// DEPDB_VALID means the owners need not be read again; depdbinvalidate clears it. DEPDB_CHANGED
// records that an owner was added or removed since the last synchronisation began, and decides
// whether observers hear of it.
enum : uint32_t { DEPDB_VALID = 0x1, DEPDB_CHANGED = 0x2 };
enum : uint32_t {
    kNoConnection = 0x191E3081u, kNoStore = 0x191E3082u, kNoOpen = 0x191E3084u, kRows = 0x191E2B88u,
    kNoTable = 0x191E2B89u, kDuplicateOwner = 0x191EEB01u,
};
// The owner of modules in a file store.
char kFileOwner[] = "FILESYSTEM";

ut_context *store_context(ca_context *c) { return static_cast<ut_context *>(c->rem_context); }

uint32_t observe_handler(ca_context *c, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    return depdbobserver(c, reinterpret_cast<dep_connection_object *>(client), events);
}

// The record depcxsdelete passes as its key; the offsets of its members go into the field
// descriptions there.
struct row_key {
    char *owner;
    uint32_t modid;
};

// Frees the object without telling observers or destroying owners, which depdbdestroy must have
// done before. It accepts missing lists because depdbcreate also calls it on a half-built object.
void release(ca_context *c, dep_connection_object *d)
{
    for (ca_list *l : {d->owners, d->found})
        if (l)
            calpdestroy(c, l);
    if (d->observers)
        caobldestroy(c, d->observers);
    dep_free(c, d->user);
    dep_free(c, d);
}

}  // namespace

dep_connection_object *depdbcreate(ca_context *c, dep_session *s, depdb_request *r)
{
    auto *d = static_cast<dep_connection_object *>(dep_alloc(c, sizeof(dep_connection_object)));
    if (!d)
        return nullptr;
    d->session = s;
    if (r && (r->mask & 0x20)) {
        d->connection = r->connection;
    } else {
        depcx_request q{};
        q.mask0 = 1u << 10;
        depcxget(s, &q);
        d->connection = static_cast<upi_logon_area *>(q.connection);
    }
    d->owners = calpcreate(c, 0, nullptr);
    d->found = calpcreate(c, 0, nullptr);
    d->observers = calpcreate(c, 0, nullptr);
    // The object watches its connection so that it goes when the connection does. Its own address
    // serves as the key, by which depdbdestroy removes the observer, and as the client, which
    // observe_handler casts back.
    caob_attributes o{};
    o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    o.event_mask = 15;
    o.callback = observe_handler;
    o.key = reinterpret_cast<uintptr_t>(d);
    o.client = reinterpret_cast<uintptr_t>(d);
    // Registration comes last, after the lists are checked, so a failed create leaves no observer
    // pointing at freed memory.
    if (!d->owners || !d->found || !d->observers ||
        dephdaddobserver(c, s, reinterpret_cast<uintptr_t>(d->connection), &o)) {
        release(c, d);
        return nullptr;
    }
    return d;
}

// Only event bit 0x1 has an effect, which is to destroy the object; other events return 0.
uint32_t depdbobserver(ca_context *c, dep_connection_object *d, uint32_t events)
{
    return (events & 0x1) ? depdbdestroy(c, d) : 0;
}

uint32_t depdbdestroy(ca_context *c, dep_connection_object *d)
{
    if (!d)
        return 0;
    dephdremobserver(c, d->session, reinterpret_cast<uintptr_t>(d->connection), reinterpret_cast<uintptr_t>(d));
    // A nonzero result stops the destroy while the owners and lists are still in place.
    if (uint32_t e = caoblnotify(c, d->observers, reinterpret_cast<uintptr_t>(d), 1))
        return e;
    // The walk runs backwards because depowdestroy takes the owner out of this list, which would
    // shift the items after it.
    for (int32_t i = calpnitems(c, d->owners) - 1; i >= 0; --i)
        depowdestroy(c, reinterpret_cast<dep_owner *>(calpitem(c, d->owners, i)));
    // The session's pointer is cleared only if it names this object, so destroying a second one
    // does not unhook the first.
    if (dep_cx(d->session)->connection_object == d)
        dep_cx(d->session)->connection_object = nullptr;
    release(c, d);
    return 0;
}

// Nothing is read or freed here: the owners stay listed until the next depdbosync compares them
// with the dictionary. The first owner that fails ends the walk.
uint32_t depdbinvalidate(ca_context *c, dep_connection_object *d)
{
    d->state &= ~DEPDB_VALID;
    for (int32_t i = calpnitems(c, d->owners) - 1; i >= 0; --i)
        if (uint32_t e = depowinvalidate(c, reinterpret_cast<dep_owner *>(calpitem(c, d->owners, i))))
            return e;
    return caoblnotify(c, d->observers, reinterpret_cast<uintptr_t>(d), 2);
}

// Opens a store on the session's connection just to read the user's name. If *text is null the
// caller gets an allocated copy to free; otherwise *text is a buffer of *length bytes, and *length
// comes back as what was written. With SCOTT and a length of 4 the buffer holds SCO and the length
// becomes 3.
uint32_t depdbuser(ca_context *c, dep_session *s, char **text, uint32_t *length)
{
    ut_context *ctx = store_context(c);
    depcx_request q{};
    q.mask0 = 1u << 10;
    depcxget(s, &q);
    if (!q.connection)
        return dep_fail(c, kNoConnection);
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_CONNECTION;
    o.flags = rosBE_DATABASE;
    o.connection = q.connection;
    if (!ctx || rosini(ctx, &o) != 1)
        return dep_fail(c, kNoStore);
    ros_store *st = rosopn(ctx, &o);
    uint32_t result = 0;
    const std::string user = st ? dep_store_user(ctx, st) : std::string();
    if (!st)
        result = dep_fail(c, kNoOpen);
    else if (user.empty())
        result = dep_fail(c, kNoStore);
    else if (*text) {
        std::snprintf(*text, *length ? *length : 1, "%s", user.c_str());
        *length = static_cast<uint32_t>(std::strlen(*text));
    } else {
        *text = dep_strdup(c, user.c_str());
        *length = static_cast<uint32_t>(user.size());
    }
    // The store is closed before the context it was opened in is shut down, and every path after a
    // successful rosini passes here. The name was copied to a string beforehand, so it outlives
    // the store.
    if (st)
        roscls(ctx, st);
    rostrm(ctx);
    return result;
}

uint32_t depdbaddowner(ca_context *c, dep_connection_object *d, const char *name)
{
    dep_owner *o = depowfind(c, d, name);
    if (!o) {
        if (!(o = depowcreate(c, d, name)))
            return caxercode(c);
        d->state |= DEPDB_CHANGED;
    }
    // An owner enters found only once, even when the dictionary names it and it is also the
    // connected user. depdbosync compares the sizes of the two lists, and a duplicate would hide
    // an owner that is gone.
    if (calpfind(c, d->found, reinterpret_cast<uintptr_t>(o)) < 0 &&
        calpinsert(c, d->found, -2, reinterpret_cast<uintptr_t>(o)))
        return caxercode(c);
    return 0;
}

namespace {

// Each owner the dictionary lists.
uint32_t found_owner(ca_context *c, dep_session *, uintptr_t data, const char *name)
{
    return depdbaddowner(c, reinterpret_cast<dep_connection_object *>(data), name);
}

}  // namespace

// Works by mark and sweep: depdbaddowner collects in found each owner that still exists, creating
// new ones on the way, and what is in owners but not in found is then destroyed.
uint32_t depdbosync(ca_context *c, dep_connection_object *d)
{
    if (d->state & DEPDB_VALID)
        return 0;
    // The valid bit is set before the dictionary is read. depowcreate notifies observers during
    // the run, and one that asks depdbget for the owners then gets the list as it stands instead
    // of starting a nested synchronisation.
    d->state = (d->state | DEPDB_VALID) & ~DEPDB_CHANGED;
    calpclear(c, d->found);
    if (uint32_t e = dedderun(c, d->session, 18, reinterpret_cast<dedde_callback>(found_owner),
                              reinterpret_cast<uintptr_t>(d)))
        return e;
    // The null pointer makes depdbuser allocate the name, which is freed below before the result
    // is tested.
    char *user = nullptr;
    uint32_t length = 0;
    if (uint32_t e = depdbuser(c, d->session, &user, &length))
        return e;
    // The connected user gets an owner even if the dictionary did not list one.
    uint32_t e = user && *user ? depdbaddowner(c, d, user) : 0;
    dep_free(c, user);
    if (e)
        return e;
    // Owners the database no longer has go, where the two lists part.
    if (calpnitems(c, d->found) < calpnitems(c, d->owners)) {
        int32_t i = 0;
        while (i < calpnitems(c, d->owners)) {
            auto *o = reinterpret_cast<dep_owner *>(calpitem(c, d->owners, i));
            // The index moves only past an owner that stays. With A, B, C in owners and A, C in
            // found, B is destroyed at index 1, C slides into its place and is examined at the
            // same index.
            if (calpfind(c, d->found, reinterpret_cast<uintptr_t>(o)) >= 0) {
                ++i;
                continue;
            }
            // The destroy takes the owner out of the list; an observer that keeps it ends the
            // synchronisation rather than leaving an owner outside every list.
            if (uint32_t e = depowdestroy(c, o))
                return e;
        }
        d->state |= DEPDB_CHANGED;
    }
    // Observers get event 8 only if the set of owners differs, so a re-read that finds the same
    // owners is silent.
    if (d->state & DEPDB_CHANGED)
        return caoblnotify(c, d->observers, reinterpret_cast<uintptr_t>(d), 8);
    return 0;
}

uint32_t depdbget(ca_context *c, dep_connection_object *d, depdb_request *r)
{
    if (r->mask & 0x1) {
        // The name is fetched on the first request and kept for the life of the object, which
        // saves opening a store each time; depdbinvalidate does not drop it.
        if (!d->user) {
            char *user = nullptr;
            uint32_t length = 0;
            if (uint32_t e = depdbuser(c, d->session, &user, &length))
                return e;
            d->user = user;
        }
        if ((r->mask & 0x2) && r->user) {
            std::snprintf(r->user, r->user_length ? r->user_length : 1, "%s", d->user);
        } else {
            // Without a buffer the caller receives its own copy and has to free it. The length set
            // below is that of the whole name, even when a buffer cut it short.
            r->user = dep_strdup(c, d->user);
        }
        r->user_length = static_cast<uint32_t>(std::strlen(d->user));
    }
    if (r->mask & 0x4)
        r->state = d->state;
    if (r->mask & 0x8) {
        if (uint32_t e = depdbosync(c, d))
            return e;
        // This is the object's own list, not a copy: the caller must not free it, and later
        // synchronisations change it.
        r->owners = d->owners;
    }
    if (r->mask & 0x10)
        r->observers = d->observers;
    if (r->mask & 0x20)
        r->connection = d->connection;
    if (r->mask & 0x40)
        r->session = d->session;
    return 0;
}

// Keeps the owners ordered by depowcompnames and refuses a name that compares equal to one
// present. If A and C are listed and B compares between them, the search passes A, stops at C and
// inserts at place 1.
dep_owner *depowcreate(ca_context *c, dep_connection_object *d, const char *name)
{
    int32_t place = 0;
    while (place < calpnitems(c, d->owners)) {
        const int32_t order =
            depowcompnames(reinterpret_cast<dep_owner *>(calpitem(c, d->owners, place))->name, name);
        if (order == 0) {
            caxer1push(c, kDuplicateOwner, name);
            return nullptr;
        }
        if (order > 0)
            break;
        ++place;
    }
    auto *o = static_cast<dep_owner *>(dep_alloc(c, sizeof(dep_owner)));
    if (!o)
        return nullptr;
    o->name = dep_strdup(c, name);
    for (ca_list **l : {&o->nodes, &o->observers, &o->units, &o->tables, &o->views, &o->fetched})
        *l = calpcreate(c, 0, nullptr);
    if (!o->name || !o->nodes || !o->observers || !o->units || !o->tables || !o->views || !o->fetched ||
        calpinsert(c, d->owners, place, reinterpret_cast<uintptr_t>(o))) {
        depowdestroy(c, o);
        return nullptr;
    }
    // The back pointer is set only once the owner is in the list. The cleanup above goes through
    // depowdestroy, which tests db before notifying or unlinking, so it counts on dep_alloc
    // returning cleared memory.
    o->db = d;
    // The argument is the new owner, not the connection object whose observers are called.
    caoblnotify(c, d->observers, reinterpret_cast<uintptr_t>(o), 4);
    return o;
}

// Uses the same comparison as depowcreate, so a name not found here is not refused there as a
// duplicate.
dep_owner *depowfind(ca_context *c, dep_connection_object *d, const char *name)
{
    for (int32_t i = 0; i < calpnitems(c, d->owners); ++i) {
        auto *o = reinterpret_cast<dep_owner *>(calpitem(c, d->owners, i));
        if (depowcompnames(o->name, name) == 0)
            return o;
    }
    return nullptr;
}

// Returned lists are the owner's own, not copies. Units, tables and views are brought up to date
// before they are handed out, and a failure there ends the call with the later fields unfilled.
uint32_t depowget(ca_context *c, dep_owner *o, depow_request *r)
{
    if ((r->mask & 0x3) == 0x3) {
        if (r->name && r->name_length)
            std::snprintf(r->name, r->name_length, "%s", o->name);
    } else if (r->mask & 0x1) {
        r->name = dep_strdup(c, o->name);
    }
    // The full length replaces the buffer size, so a caller can tell that its copy was cut: SCOTT
    // in a 4-byte buffer gives SCO and a length of 5.
    if (r->mask & 0x3)
        r->name_length = static_cast<uint32_t>(std::strlen(o->name));
    if (r->mask & 0x4) {
        if (uint32_t e = depowssync(c, o))
            return e;
        r->units = o->units;
    }
    // The library nodes come as they stand, without a synchronisation; a caller who needs them
    // current calls depowlsync first. That function reaches this line itself through deplbfind and
    // deplbcreate, so synchronising here would recurse.
    if (r->mask & 0x8)
        r->nodes = o->nodes;
    if (r->mask & 0x10) {
        if (uint32_t e = depowtsync(c, o))
            return e;
        r->tables = o->tables;
    }
    if (r->mask & 0x100) {
        if (uint32_t e = depowvsync(c, o))
            return e;
        r->views = o->views;
    }
    if (r->mask & 0x20)
        r->observers = o->observers;
    if (r->mask & 0x40)
        r->database = o->db;
    if (r->mask & 0x80) {
        // Passing a buffer makes depdbuser write in place, so there is nothing to free. If the
        // user cannot be read, is_user is simply false; each request opens a store.
        char user[31] = "";
        char *text = user;
        uint32_t length = sizeof user;
        r->is_user = o->db && depdbuser(c, o->db->session, &text, &length) == 0 && depowcompnames(user, o->name) == 0;
    }
    return 0;
}

// The first part that fails ends the call, and the parts after it keep their state.
uint32_t depowinvalidate(ca_context *c, dep_owner *o)
{
    if (uint32_t e = depowsoinvalidate(c, o))
        return e;
    if (uint32_t e = depowlbinvalidate(c, o))
        return e;
    if (uint32_t e = depowtbinvalidate(c, o))
        return e;
    return depowvwinvalidate(c, o);
}

// Clears only the flag; the nodes stay until depowlsync next compares them with the database.
uint32_t depowlbinvalidate(ca_context *c, dep_owner *o)
{
    o->state &= ~DEPOW_LIBS_READ;
    return caoblnotify(c, o->observers, reinterpret_cast<uintptr_t>(o), 4);
}

// The owner's library nodes follow the names the database's library list gives for the owner:
// a node whose library is gone is destroyed, a new name gets a node.
uint32_t depowlsync(ca_context *c, dep_owner *o)
{
    // An owner without a session has nothing to compare with, so its nodes stay and only the state
    // and the notification below apply.
    if (o->db && o->db->session) {
        depli_request r{};
        r.mask = 0x400;
        r.owner = o->name;
        ca_list *names = deplilist(c, o->db->session, &r);
        if (!names)
            return caxercode(c);
        const int32_t count = calpnitems(c, names);
        auto listed = [&](const char *name) {
            for (int32_t i = 0; i < count; ++i)
                if (depowcompnames(reinterpret_cast<const char *>(calpitem(c, names, i)), name) == 0)
                    return true;
            return false;
        };
        // Backwards, since deplbdestroy removes the node from this list. A node whose observers
        // refuse the destroy stays listed.
        for (int32_t i = o->nodes ? calpnitems(c, o->nodes) - 1 : -1; i >= 0; --i) {
            auto *n = reinterpret_cast<dep_library_node *>(calpitem(c, o->nodes, i));
            if (!listed(n->name))
                deplbdestroy(c, n);
        }
        for (int32_t i = 0; i < count; ++i) {
            char *name = reinterpret_cast<char *>(calpitem(c, names, i));
            // Looked up afresh for each name, so a name that appears twice in the list still gets
            // a single node.
            if (deplbfind(c, o, name))
                continue;
            deplb_request q{};
            q.mask = 0x2;
            q.name = name;
            if (!deplbcreate(c, o, &q)) {
                dep_free_texts(c, names);
                return caxercode(c);
            }
        }
        dep_free_texts(c, names);
    }
    // The function does not test this flag itself: each call reads the library list again.
    o->state = (o->state | DEPOW_LIBS_READ) & ~DEPOW_LIBS_CHANGED;
    return caoblnotify(c, o->observers, reinterpret_cast<uintptr_t>(o), 256);
}

uint32_t depowdestroy(ca_context *c, dep_owner *o)
{
    if (!o)
        return 0;
    // Observers are asked before anything is changed, so a refusal leaves the owner whole. A
    // half-built owner has no db yet and skips this.
    if (o->observers && o->db)
        if (uint32_t e = caoblnotify(c, o->observers, reinterpret_cast<uintptr_t>(o), 1))
            return e;
    if (o->db && o->db->owners)
        calpfdelete(c, o->db->owners, reinterpret_cast<uintptr_t>(o));
    for (int32_t i = o->nodes ? calpnitems(c, o->nodes) - 1 : -1; i >= 0; --i)
        deplbdestroy(c, reinterpret_cast<dep_library_node *>(calpitem(c, o->nodes, i)));
    // Units and tables are dropped while the lists that hold them still exist; the lists are freed
    // just after.
    dep_owner_drop_units(c, o);
    dep_owner_drop_tables(c, o);
    for (ca_list *l : {o->nodes, o->units, o->tables, o->views, o->fetched})
        if (l)
            calpdestroy(c, l);
    if (o->observers)
        caobldestroy(c, o->observers);
    dep_free(c, o->name);
    dep_free(c, o);
    return 0;
}

// The result is either the static kFileOwner, which must not be freed, or an allocated name, which
// must be. Callers tell them apart by address. Null means another kind of element or an unknown
// user.
char *depcxowner(ca_context *c, ca_element *store)
{
    const uint32_t kind = dep_element_kind(c, store);
    if (kind == CAELD_DIRECTORY)
        return kFileOwner;
    if (kind != CAELD_DATABASE)
        return nullptr;
    const std::string user = dep_store_user(store_context(c), reinterpret_cast<ros_store *>(store->client_a));
    if (user.empty()) {
        dep_fail(c, 0x191EB404u);
        return nullptr;
    }
    return dep_strdup(c, user.c_str());
}

namespace {

// Gathers what the three functions below need to address a module's rows: store, module id and
// owner. It frees the owner at the end of its scope, so rows and predicates may borrow the pointer
// only until then, and it must not be copied, or the name would be freed twice.
struct saved_store {
    uint32_t kind = 0;
    ros_store *store = nullptr;
    uint32_t modid = 0;
    char *owner = nullptr;
    ca_context *c;
    explicit saved_store(ca_context *context, ca_element *e) : c(context)
    {
        kind = dep_element_kind(c, e);
        store = e ? reinterpret_cast<ros_store *>(e->client_a) : nullptr;
        modid = e ? static_cast<uint32_t>(e->client_b) : 0;
        owner = depcxowner(c, e);
    }
    ~saved_store()
    {
        // This compares addresses, not text: a database user whose name reads FILESYSTEM has an
        // allocated string and is freed as usual.
        if (owner != kFileOwner)
            dep_free(c, owner);
    }
    bool table_missing() const
    {
        // Only a file store is checked; for a database the answer is false without a look.
        return kind == CAELD_DIRECTORY && rostfd(static_cast<ut_context *>(c->rem_context), store, "DE_ATTACHED_LIBS") <= 0;
    }
};

}  // namespace

// Only inserts rows: those of an earlier save of the same module stay until depcxsdelete removes
// them.
uint32_t depcxssave(dep_session *s, depcx_request *r, ca_element *where)
{
    ca_context *c = dep_cx(s)->context;
    ut_context *ctx = store_context(c);
    saved_store st(c, where);
    if (!st.owner || !ctx)
        return dep_fail(c, kRows);
    // The list is fetched into a copy of the request, so the caller's own request is not filled
    // in.
    depcx_request q = *r;
    if (depcxget(s, &q))
        return caxercode(c);
    if (!(r->mask0 & (1u << 14)))
        return 0;
    // In a file store the table is created on the first save that asks for attached libraries.
    if (st.table_missing() && rostcr(ctx, st.store, "DE_ATTACHED_LIBS", "DE Attached Libs", &dep_old_row_bd) <= 0)
        return dep_fail(c, kRows);
    const int32_t n = q.attached ? calpnitems(c, q.attached) : 0;
    for (int32_t i = n - 1; i >= 0; --i) {
        char name[64] = "";
        depal_request a{};
        a.mask = 0x40 | 0x100;
        a.name = name;
        a.name_length = sizeof name;
        if (depalget(c, reinterpret_cast<dep_attached *>(calpitem(c, q.attached, i)), &a))
            return dep_fail(c, kRows);
        depli_row row{};
        row.owner = st.owner;
        row.modid = st.modid;
        // The walk goes from the last library to the first while the item number rises from 1: of
        // three libraries, index 2 gets 1, index 1 gets 2 and index 0 gets 3.
        row.itemid = static_cast<uint32_t>(n - i);
        row.libname = name;
        // Laid out like a rosRArr with a single record, which spares allocating an array for each
        // row.
        struct {
            long count;
            void *record;
        } one{1, &row};
        if (rosins(ctx, st.store, "DE_ATTACHED_LIBS", reinterpret_cast<rosRArr *>(&one), &dep_old_row_bd) != 1)
            return dep_fail(c, kRows);
    }
    return 0;
}

uint32_t depcxsrestore(dep_session *s, depcx_request *r, ca_element *where)
{
    ca_context *c = dep_cx(s)->context;
    ut_context *ctx = store_context(c);
    saved_store st(c, where);
    if (!st.owner || !ctx)
        return dep_fail(c, kRows);
    if (!(r->mask0 & (1u << 14)))
        return 0;
    if (st.table_missing())
        return dep_fail(c, kNoTable);
    // Both predicates must hold, so only the rows of this owner and this module are fetched.
    rosQPred preds[2];
    rosQDesc qd{2, 0, preds};
    rosqds(ctx, &qd, 1, "OWNER", 1, st.owner, rosTYPE_TEXTP, 9);
    rosqds(ctx, &qd, 2, "MODID", 1, &st.modid, rosTYPE_UB4, 0);
    rosRArr *arr = nullptr;
    const int32_t found = rosfet(ctx, st.store, "DE_ATTACHED_LIBS", &arr, &dep_old_row_bd, &qd);
    // A result of -101 is not treated as a failure: the loop below does not run and the restore
    // returns 0.
    if (found != 1 && found != -101) {
        if (arr)
            rosmaf(ctx, st.store, arr, &dep_old_row_bd);
        return dep_fail(c, kRows);
    }
    uint32_t result = 0;
    for (long i = 0; found == 1 && arr && i < arr->count && !result; ++i) {
        // The name is one quoted name of the line, whatever it holds: a blank, a keyword or a
        // separator in a stored name never makes the command another one.
        std::string name;
        // A quote inside the name is doubled so that it does not end the quoted name: a"b gives
        // .ATTACH LIB "a""b" START.
        for (const char *p = static_cast<depli_row *>(arr->recP[i])->libname; p && *p; ++p)
            name += *p == '"' ? std::string("\"\"") : std::string(1, *p);
        const std::string command = ".ATTACH LIB \"" + name + "\" START";
        // A result of 1 counts as failure. The code is kept in result, which ends the loop, so
        // later libraries are not attached but the earlier ones stay.
        if (deiininterpret(c, dep_cx(s)->interpreter, command.c_str(), 1) == 1)
            result = caxercode(c);
    }
    // The names read in the loop lie in this array, so it is freed only after the last command has
    // run, on success and failure alike.
    if (arr)
        rosmaf(ctx, st.store, arr, &dep_old_row_bd);
    return result;
}

uint32_t depcxsdelete(ca_context *c, ca_element *where)
{
    ut_context *ctx = store_context(c);
    saved_store st(c, where);
    if (!st.owner || !ctx || st.table_missing())
        return dep_fail(c, kRows);
    // Describes just the two key columns, so the delete needs no full row.
    rosFldD fields[] = {{"OWNER", static_cast<int32_t>(offsetof(row_key, owner)), rosTYPE_TEXTP, 0, 0, 0, 0},
                        {"MODID", static_cast<int32_t>(offsetof(row_key, modid)), rosTYPE_UB4, 0, 0, 0, 0}};
    const rosStrcD bd{"DE_ATTACHED_LIBS", 2, sizeof(row_key), fields};
    row_key key{st.owner, st.modid};
    rosQPred preds[2];
    rosQDesc qd{2, 0, preds};
    // Unlike in depcxsrestore the predicates carry no values; these go in with the key record,
    // whose layout bd gives.
    rosqds(ctx, &qd, 1, "OWNER", 1, nullptr, rosTYPE_TEXTP, 9);
    rosqds(ctx, &qd, 2, "MODID", 1, nullptr, rosTYPE_UB4, 0);
    struct {
        long count;
        void *record;
    } one{1, &key};
    // Deleting no row is an error too, so a module without saved libraries returns kRows rather
    // than 0.
    return rosdel(ctx, st.store, bd.sdnameP, reinterpret_cast<rosRArr *>(&one), &bd, &qd) > 0 ? 0 : dep_fail(c, kRows);
}

// Takes only the name from the request, and a missing one becomes an empty string. Unlike
// depowcreate it does not refuse a name already present.
dep_library_node *deplbcreate(ca_context *c, dep_owner *owner, deplb_request *r)
{
    auto *n = static_cast<dep_library_node *>(dep_alloc(c, sizeof(dep_library_node)));
    if (!n)
        return nullptr;
    n->owner = owner;
    n->name = dep_strdup(c, r && r->name ? r->name : "");
    n->observers = calpcreate(c, 0, nullptr);
    depow_request q{};
    q.mask = 0x8 | 0x20;
    int32_t place = 0;
    bool ok = n->name && n->observers && depowget(c, owner, &q) == 0;
    if (ok) {
        // Finds the place that keeps the nodes in strcmp order, on which the binary search in
        // deplbfind depends.
        while (place < calpnitems(c, q.nodes) &&
               deplbcompnames(c, reinterpret_cast<dep_library_node *>(calpitem(c, q.nodes, place)), n) < 0)
            ++place;
        ok = calpinsert(c, q.nodes, place, reinterpret_cast<uintptr_t>(n)) == 0;
    }
    // The node is taken apart by hand because deplbdestroy would notify an observer list that may
    // not exist.
    if (!ok) {
        if (n->observers)
            caobldestroy(c, n->observers);
        dep_free(c, n->name);
        dep_free(c, n);
        return nullptr;
    }
    caoblnotify(c, q.observers, reinterpret_cast<uintptr_t>(n), 0x20);
    return n;
}

uint32_t deplbset(ca_context *c, dep_library_node *n, deplb_request *r)
{
    if (r->mask & 0x2) {
        // The new name is copied before the old one is freed, so a failed copy keeps the old name
        // and r->name may even point at it. Without bit 0x4 the length is -1 in place of a count.
        char *name = dep_strdup(c, r->name ? r->name : "", (r->mask & 0x4) ? static_cast<int64_t>(r->name_length) : -1);
        if (!name)
            return caxercode(c);
        dep_free(c, n->name);
        n->name = name;
    }
    return 0;
}

uint32_t deplbget(ca_context *c, dep_library_node *n, deplb_request *r)
{
    // One rule for the three texts: with both bits and a buffer the value is copied and cut to
    // fit; with the text bit otherwise, the caller gets an allocated string to free; the buffer
    // bit alone yields just the length. The length is always that of the whole value.
    auto copy = [&](uint32_t text_bit, uint32_t buffer_bit, char *&text, uint32_t &length, const std::string &value) {
        if ((r->mask & text_bit) && (r->mask & buffer_bit) && text)
            std::snprintf(text, length ? length : 1, "%s", value.c_str());
        else if (r->mask & text_bit)
            text = dep_strdup(c, value.c_str());
        if (r->mask & (text_bit | buffer_bit))
            length = static_cast<uint32_t>(value.size());
    };
    copy(0x2, 0x4, r->name, r->name_length, n->name);
    copy(0x10, 0x20, r->second_name, r->second_name_length, n->name);
    if (r->mask & (0x40 | 0x80)) {
        char owner[31] = "";
        depow_request q{};
        q.mask = 0x1 | 0x2;
        q.name = owner;
        q.name_length = sizeof owner;
        depowget(c, n->owner, &q);
        char qualified[256];
        // Owner and library are joined by a dot, so owner SCOTT and library UTIL give SCOTT.UTIL
        // with length 10. The owner part is cut at 30 characters and the whole at 255.
        std::snprintf(qualified, sizeof qualified, "%s.%s", owner, n->name);
        copy(0x40, 0x80, r->qualified, r->qualified_length, qualified);
    }
    if (r->mask & 0x1)
        r->owner = n->owner;
    if (r->mask & 0x8)
        r->observers = n->observers;
    return 0;
}

uint32_t deplbdestroy(ca_context *c, dep_library_node *n)
{
    if (!n)
        return 0;
    // As with owners, a nonzero result ends the destroy before the node is unlinked or freed.
    if (uint32_t e = caoblnotify(c, n->observers, reinterpret_cast<uintptr_t>(n), 1))
        return e;
    if (n->owner && n->owner->nodes)
        calpfdelete(c, n->owner->nodes, reinterpret_cast<uintptr_t>(n));
    dep_free(c, n->name);
    caobldestroy(c, n->observers);
    dep_free(c, n);
    return 0;
}

dep_library_node *deplbfind(ca_context *c, dep_owner *owner, const char *name)
{
    depow_request q{};
    q.mask = 0x8;
    depowget(c, owner, &q);
    // An empty list makes high -1, so the loop is skipped and null is returned. For D among A, B,
    // C, D the middle runs over index 1, 2 and 3, where it matches.
    int32_t low = 0, high = calpnitems(c, q.nodes) - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        auto *n = reinterpret_cast<dep_library_node *>(calpitem(c, q.nodes, mid));
        // Upper and lower case differ here. The comparison has to stay the same as in
        // deplbcompnames, which orders the list; changing one alone would make the search miss
        // nodes.
        const int order = std::strcmp(n->name, name);
        if (order == 0)
            return n;
        if (order < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}

int32_t deplbcompnames(ca_context *, dep_library_node *a, dep_library_node *b)
{
    return std::strcmp(a->name, b->name);
}
