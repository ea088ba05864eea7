// The database in the navigator: the heading of the session's connection, whose owners are read
// from the database only when it is first opened (again, later, by asking the connection to
// read them again), an owner's node with its libraries heading, and a stored library's node.
// A connection made after the tree was built arms the heading; a disconnect empties it.
//
// Entry points: deodbcreate, deoowcreate, deolhcreate, deolbcreate, deolbdelete, deolbsnotify.
#include "deud.h"
#include "navigator_internal.h"

using namespace deo;

namespace {

// Builds and serves the tree nodes for a database connection, its owners, each owner's libraries
// heading and each stored library. An accept function allocates the node's record, subscribes to
// the model object where the node follows one, and hands the record over in the attributes; the
// matching handler undoes this on VUSK_FREED. The two headings fill themselves only when opened,
// steered by a pending field that is 1 while there is something still to read. Changes in the
// model come back through observers, which get the node as key and the outliner as client.
dep_connection_object *connection_of(dep_session *s)
{
    depcx_request r{};
    r.mask0 = DEPCX_MASK1_PRESENT;
    r.mask1 = 0x100;
    depcxget(s, &r);
    return static_cast<dep_connection_object *>(r.connection_object);
}

// Gives null for a null connection as well as for a failed request.
ca_list *observers_of(ca_context *c, dep_connection_object *db)
{
    depdb_request r{};
    r.mask = 0x10;
    return db && depdbget(c, db, &r) == 0 ? r.observers : nullptr;
}

// The owners' reading goes under the busy pointer.
struct busy {
    ut_context *t;
    explicit busy(ut_context *toolkit) : t(toolkit) { uiwsbs(t, -1); }
    // Runs on every way out of the block, the break after a failed read included, so the pointer
    // can't stay busy.
    ~busy() { uiwsbs(t, 0); }
    busy(const busy &) = delete;
    busy &operator=(const busy &) = delete;
};

// ---- The database heading

struct db_data {
    // Null while the heading has no connection; the handler then neither reads nor unsubscribes
    // from one.
    dep_connection_object *db;
    // 1 when there is a connection whose owners haven't been read. 0 means either that the owners
    // were read or, with a null db, that there is nothing to read.
    int32_t pending;
    dep_session *session;
};

uint32_t db_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client);

// Only appends, so a heading that already has children must be emptied first. It stops at the
// first owner that can't be added and leaves the earlier ones in place.
uint32_t read_owners(deu_context *ui, ui_view *outliner, vusk_node *node, db_data *d)
{
    ca_context *c = deucxsyscontext(ui);
    depdb_request r{};
    r.mask = 0x8;
    if (depdbget(c, d->db, &r))
        return caxercode(c);
    for (int32_t i = 0, n = r.owners ? calpnitems(c, r.owners) : 0; i < n; ++i) {
        // The mask 0x1 marks the object as given; owner_accept refuses an argument without it.
        deo_argument a{0x1, calpitem(c, r.owners, i), 0, 0};
        if (!deoowcreate(ui, outliner, node, DEO_LAST, &a))
            return caxercode(c);
    }
    return 0;
}

// Arms the heading when the session gets a connection; no owners are read until it is opened.
uint32_t session_connected(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<db_data>(t, outliner, node);
    if (!d || !(events & 0x200))
        return 0;
    dep_connection_object *db = connection_of(d->session);
    // A report of the connection the heading already holds must change nothing, or the node would
    // be subscribed to it twice and a filled heading would be armed again.
    if (!db || db == d->db)
        return 0;
    d->db = db;
    d->pending = 1;
    // The node's attribute 0x10 moves together with pending: 1 when the heading is armed, 0 when
    // it is read or loses its connection.
    vusknsn(t, outliner, node, 0x10, 1);
    if (uint32_t status = observe(c, observers_of(c, db), 0x1 | 0x2 | 0x8, db_observer, node, outliner))
        return status;
    vuskrf(t, outliner, 0);
    return 0;
}

uint32_t db_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<db_data>(t, outliner, node);
    if (!d)
        return 0;
    // Clearing db matters beyond the display: it keeps VUSK_FREED from asking a vanished
    // connection for its observers, and it lets session_connected take up the next connection.
    if (events & 0x1) {
        // The connection goes with its observer list.
        deogndchildren(t, outliner, node);
        d->db = nullptr;
        d->pending = 0;
        vusknsn(t, outliner, node, 0x10, 0);
        vuskrf(t, outliner, 0);
        return 0;
    }
    // While pending is 1 the event is ignored, because opening the heading reads the owners
    // anyway.
    if ((events & 0x8) && !d->pending) {
        // The old children go first, since read_owners appends and would otherwise show each
        // remaining owner twice.
        deogndchildren(t, outliner, node);
        const uint32_t status = read_owners(deognuicontext(t, outliner, node), outliner, node, d);
        vuskrf(t, outliner, 0);
        return status;
    }
    return 0;
}

// Returns 0 to accept the node and 1 to refuse it; on refusal nothing stays allocated or
// subscribed.
int db_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *node, void *argument, intptr_t user,
              vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    auto *d = static_cast<db_data *>(alloc(c, sizeof(db_data)));
    if (!d) {
        caxer0push(c, deoid("db", 1));
        return 1;
    }
    d->session = session(ui);
    // A connection given in the argument wins over the session's own. With neither, the heading is
    // still created and waits for session_connected.
    d->db = (a->mask & 0x1) && a->object ? reinterpret_cast<dep_connection_object *>(a->object)
                                         : connection_of(d->session);
    d->pending = d->db ? 1 : 0;
    // The session is observed even when a connection is already there, so that a later one is
    // noticed.
    if ((d->db && observe(c, observers_of(c, d->db), 0x1 | 0x2 | 0x8, db_observer, node, outliner)) ||
        observe(c, dep_cx(d->session)->observers, 0x200, session_connected, node, outliner)) {
        // The connection's subscription may already stand when the session's fails. Left behind,
        // it would call db_observer for a node that was refused.
        if (d->db)
            unobserve(c, observers_of(c, d->db), node);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    // From here the record belongs to the node: data_of finds it again, and the handler releases
    // it on VUSK_FREED.
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    // 152 is 0x98 and 136 is 0x88. They differ only in 0x10, the value that goes to vusknsn
    // whenever pending changes.
    attrs->state = d->db ? 152 : 136;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

// Puts a filled heading back to its unread state, so that the next opening reads afresh. Callers
// check first that pending is 0.
void unload(ut_context *t, ui_view *outliner, vusk_event *e, int32_t *pending)
{
    deogndchildren(t, outliner, e->node);
    e->flags |= 0x1;
    // pending follows only if the node took the attribute, which keeps the two from disagreeing.
    if (vusknsn(t, outliner, e->node, 0x10, 1) == 0)
        *pending = 1;
    vusknsn(t, outliner, e->node, 0x1, 0);
    vuskrf(t, outliner, 0);
}

int db_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<db_data>(t, outliner, e->node);
    switch (e->code) {
    // The subscriptions must end before the record is released, because they are found through its
    // db and session fields.
    case VUSK_FREED:
        if (d) {
            if (d->db)
                unobserve(c, observers_of(c, d->db), e->node);
            unobserve(c, dep_cx(d->session)->observers, e->node);
        }
        release(c, d);
        return 0;
    case VUSK_OPEN:
    case 0x8031:
        if (d && d->db) {
            // Only 0x8031 asks first. A failed question counts like any answer other than 1: the
            // flags are set and nothing is read.
            if (e->code == 0x8031) {
                int32_t answer = 0;
                if (deucxconfirm(ui, deoid("db", 1), 0, nullptr, &answer) || answer != 1) {
                    e->flags |= 0x1 | 0x4;
                    break;
                }
            }
            // Declared after the question, so the busy pointer isn't shown while the user is being
            // asked.
            busy pointer(t);
            if (d->pending) {
                // Read first: the owners' arrival is not news to a heading still to be filled.
                if (depdbosync(c, d->db))
                    break;
                vusknsn(t, outliner, e->node, 0x10, 0);
                d->pending = 0;
                vuskrf(t, outliner, 0);
                read_owners(ui, outliner, e->node, d);
                vuskrf(t, outliner, 0);
            } else {
                // Opened again: the database is read again, and the observers follow it.
                if (depdbinvalidate(c, d->db) == 0)
                    depdbosync(c, d->db);
            }
        }
        break;
    case VUSK_CLOSE:
        // A close empties the heading only if the node is no longer expanded, while 0x8032 below
        // empties it either way.
        if (d && !d->pending && !deognisexpanded(t, outliner, e->node))
            unload(t, outliner, e, &d->pending);
        break;
    case 0x8032:
        if (d && !d->pending)
            unload(t, outliner, e, &d->pending);
        break;
    default:
        break;
    }
    return event_done(ui);
}

// ---- An owner

struct owner_data {
    // Refers to the model's owner, which this node doesn't free.
    dep_owner *owner;
    // Belongs to the node and is freed with dep_free, separately from the record.
    char *name;
};

// Uses only the key and the client and never looks at the node's record, which is why deolbsnotify
// can use it for library nodes too.
uint32_t owner_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    if (!(events & 0x1))
        return 0;
    ut_context *t = toolkit_of(c);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    vusknd(t, outliner, reinterpret_cast<vusk_node *>(key));
    vuskrf(t, outliner, 0);
    return 0;
}

ca_list *owner_observers(ca_context *c, dep_owner *o)
{
    depow_request r{};
    r.mask = 0x20;
    return o && depowget(c, o, &r) == 0 ? r.observers : nullptr;
}

int owner_accept(ut_context *t, ui_view *outliner, vusk_class *, vusk_node *node, void *argument, intptr_t user,
                 vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("ow", 2));
        return 1;
    }
    auto *o = reinterpret_cast<dep_owner *>(a->object);
    depow_request r{};
    r.mask = 0x1;
    auto *d = static_cast<owner_data *>(alloc(c, sizeof(owner_data)));
    // One exit serves both failures, so d may be null or allocated when it is released.
    if (!d || depowget(c, o, &r)) {
        release(c, d);
        // An error already on the stack, such as one from depowget, says more than the general
        // one, so that is pushed only when there is none.
        if (!caxernerrors(c))
            caxer0push(c, deoid("ow", 1));
        return 1;
    }
    d->owner = o;
    d->name = r.name;
    // Stored units, libraries, tables, views: each heading reads its list when first opened.
    deo_argument heading{0x1, a->object, 0, 0};
    // The order of the calls is the order of the headings under the owner, each being added last.
    // Observing comes at the end, so the undo below never has a subscription to remove: children,
    // name and record are all there is.
    if (!deosscreate(ui, outliner, node, DEO_LAST, &heading) || !deolhcreate(ui, outliner, node, DEO_LAST, &heading) ||
        !deothcreate(ui, outliner, node, DEO_LAST, &heading) || !deovhcreate(ui, outliner, node, DEO_LAST, &heading) ||
        observe(c, owner_observers(c, o), 0x1, owner_observer, node, outliner)) {
        deogndchildren(t, outliner, node);
        dep_free(c, d->name);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x88;
    object_items(attrs, 7, d->name ? d->name : "");
    attrs->items[2].flags = 131;
    return 0;
}

int owner_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<owner_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d) {
            unobserve(c, owner_observers(c, d->owner), e->node);
            dep_free(c, d->name);
        }
        release(c, d);
        return 0;
    }
    return event_done(ui);
}

// ---- An owner's libraries

struct libraries_data {
    dep_owner *owner;
    // Works as in db_data: 1 until the libraries have been read, and 1 again after unload.
    int32_t pending;
};

// Subscribes to nothing, so a library added later appears only after the heading has been closed
// and opened again.
int libraries_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *, void *argument, intptr_t user,
                     vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    auto *d = static_cast<libraries_data *>(alloc(c, sizeof(libraries_data)));
    if (!d) {
        caxer0push(c, deoid("lh", 1));
        return 1;
    }
    // The object isn't checked here. owner_accept passes one it has checked itself, and with a
    // null owner the heading would open without reading anything.
    d->owner = reinterpret_cast<dep_owner *>(a->object);
    d->pending = 1;
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 152;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

int libraries_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<libraries_data>(t, outliner, e->node);
    switch (e->code) {
    case VUSK_FREED:
        release(c, d);
        return 0;
    case VUSK_OPEN:
    case 0x8031:
        // A heading that is already filled ignores another opening, so its libraries aren't added
        // twice.
        if (d && d->pending && d->owner) {
            busy pointer(t);
            vusknsn(t, outliner, e->node, 0x10, 0);
            // Cleared before the read, unlike in the database heading: if the read fails the
            // heading stays empty until a close or 0x8032 sets pending again.
            d->pending = 0;
            vuskrf(t, outliner, 0);
            depow_request r{};
            r.mask = 0x8;
            // The libraries are synchronised first and the list is fetched only after that
            // succeeds, so an unsynchronised list is never shown.
            if (depowlsync(c, d->owner) == 0 && depowget(c, d->owner, &r) == 0)
                for (int32_t i = 0, n = r.nodes ? calpnitems(c, r.nodes) : 0; i < n; ++i) {
                    deo_argument a{0x1, calpitem(c, r.nodes, i), 0, 0};
                    if (!deolbcreate(ui, outliner, e->node, DEO_LAST, &a))
                        break;
                }
            vuskrf(t, outliner, 0);
        }
        break;
    case VUSK_CLOSE:
    case 0x8032:
        if (d && !d->pending)
            unload(t, outliner, e, &d->pending);
        break;
    case 0x802E:
    case 0x803B: {
        // Each library is asked about on its own; the first refusal or failure stops.
        std::vector<vusk_node *> libraries;
        // The nodes are collected before any is deleted, because a removal can reach deolbsnotify,
        // which destroys the node; a walk standing on it would lose its way to the next sibling.
        for (vusk_node *n = vuskngn(t, outliner, e->node, kFirstChild); n; n = vuskngn(t, outliner, n, kNextSibling))
            libraries.push_back(n);
        uint32_t status = 0;
        for (vusk_node *n : libraries)
            if ((status = deolbdelete(ui, outliner, n, 1)))
                break;
        if (!status)
            e->flags |= 0x1;
        break;
    }
    default:
        break;
    }
    return event_done(ui);
}

// ---- A stored library

struct library_data {
    dep_library_node *library;
    char *name;
};

ca_list *library_observers(ca_context *c, dep_library_node *l)
{
    deplb_request r{};
    r.mask = 0x8;
    return l && deplbget(c, l, &r) == 0 ? r.observers : nullptr;
}

// Follows owner_accept without the headings: the argument must carry a library, and the name
// fetched here belongs to the node from then on.
int library_accept(ut_context *, ui_view *outliner, vusk_class *, vusk_node *node, void *argument, intptr_t user,
                   vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("lb", 2));
        return 1;
    }
    auto *l = reinterpret_cast<dep_library_node *>(a->object);
    deplb_request r{};
    r.mask = 0x2;
    auto *d = static_cast<library_data *>(alloc(c, sizeof(library_data)));
    if (!d || deplbget(c, l, &r)) {
        release(c, d);
        if (!caxernerrors(c))
            caxer0push(c, deoid("lb", 1));
        return 1;
    }
    d->library = l;
    d->name = r.name;
    // This is the last step that can fail, so only the name and the record have to be undone.
    if (observe(c, library_observers(c, l), 0x1, deolbsnotify, node, outliner)) {
        dep_free(c, d->name);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 1152;
    object_items(attrs, 3, d->name ? d->name : "");
    return 0;
}

int library_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<library_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d) {
            unobserve(c, library_observers(c, d->library), e->node);
            dep_free(c, d->name);
        }
        release(c, d);
        return 0;
    }
    if ((e->code == 0x802E || e->code == 0x803B) && deolbdelete(ui, outliner, e->node, 1) == 0)
        e->flags |= 0x1;
    // The code is tested before d, and that order counts: after a deletion above, the node and its
    // record may be gone, but the code then can't be 0x8045, so d isn't read.
    if (e->code == 0x8045 && d && d->name) {
        // The library's access list, granted and revoked through the library commands.
        deuac_request r{};
        r.mask = 0x1 | 0x4 | 0x8;
        r.subject = d->name;
        r.list = deudlalist;
        r.apply = deudlaccess;
        if (deuacopen(ui, &r))
            e->flags |= 0x1;
    }
    return event_done(ui);
}

} // namespace

// Serves the library's own node and, once for each child, the libraries heading. With confirm at 0
// it removes without asking.
uint32_t deolbdelete(deu_context *ui, ui_view *outliner, vusk_node *node, int32_t confirm)
{
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<library_data>(deucxtoolkit(ui), outliner, node);
    if (!d || !d->name) {
        caxer0push(c, deoid("lb", 2));
        return caxercode(c);
    }
    // A copy is needed because the removal can notify deolbsnotify, which destroys the node and
    // with it d->name, while the requests below still point to the text.
    const std::string name = d->name;
    if (confirm) {
        const char *const arguments[1] = {name.c_str()};
        int32_t answer = 0;
        if (deucxconfirm(ui, deoid("lb", 1), 1, arguments, &answer))
            return caxercode(c);
        if (answer != 1)
            return 0;
    }
    // The library is named where the session's connection keeps it.
    cael_attributes where{};
    where.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH | CAEL_ATTR_VALUE;
    where.element_class = 1;
    where.kind = CAELD_DATABASE;
    where.text = const_cast<char *>(name.c_str());
    where.length = static_cast<uint32_t>(name.size());
    where.value = reinterpret_cast<uintptr_t>(dep_cx(session(ui))->connection);
    ca_element *element = caelcreate(c, &where);
    if (!element)
        return caxercode(c);
    depli_request r{};
    r.mask = 0x20 | 0x4;
    r.name = const_cast<char *>(name.c_str());
    r.location = element;
    // The status is kept until the element, which only this function owns, has been destroyed,
    // whether the removal succeeded or not.
    const uint32_t status = depallremove(session(ui), &r);
    caeldestroy(c, element);
    return status;
}

// Called with a library node as key; a library that goes takes its node out of the tree.
uint32_t deolbsnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    // Only event 0x1 is passed on, so anything else leaves the node alone.
    return owner_observer(c, key, events & 0x1, 0, client);
}

// The four creators differ only in the class name and in the accept and handler pair they give to
// create_node. Callers here take a null result as failure.
vusk_node *deodbcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deodb", db_accept, db_handler, r, p, a);
}
// The argument must carry an owner with mask 0x1, or owner_accept refuses the node.
vusk_node *deoowcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deoow", owner_accept, owner_handler, r, p, a);
}
vusk_node *deolhcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deolh", libraries_accept, libraries_handler, r, p, a);
}
// The argument must carry a library node with mask 0x1, as the libraries heading passes it.
vusk_node *deolbcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deolb", library_accept, library_handler, r, p, a);
}
