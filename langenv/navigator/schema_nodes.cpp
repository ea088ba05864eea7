// What stands below a database owner: the headings of its stored program units, tables and
// views, a table's triggers heading and the columns heading of a table or view, each reading
// its list from the database only when first opened (later opens ask the model to read it
// again, and the list's observer brings the differences), and the nodes of the stored units,
// tables, views, triggers and columns themselves. Stored units and triggers open their editors
// and send their statements through the interpreter, so that the console shows and logs them.
//
// Entry points: deosscreate, deothcreate, deovhcreate, deorhcreate, deochcreate, deococreate,
// deosocreate, deosoload, deosocompile, deosodrop, deosocandrop, deotacreate, deovwcreate,
// deotrcreate.
#include "deud.h"
#include "deue.h"
#include "navigator_internal.h"

#include <cstdio>
#include <string>

using namespace deo;

namespace {

// A read from the database goes under the busy pointer, cleared on every path.
struct busy {
    ut_context *t;
    int status;
    explicit busy(ut_context *toolkit) : t(toolkit), status(uiwsbs(toolkit, -1)) {}
    ~busy()
    {
        if (status == 0)
            uiwsbs(t, 0);
    }
    busy(const busy &) = delete;
    busy &operator=(const busy &) = delete;
};

// The text of a plain message of the session (kind 0), at most `room` characters.
std::string statement_text(deu_context *ui, uint32_t id, size_t room)
{
    std::string s = message_text(ui, id);
    return s.size() > room ? s.substr(0, room) : s;
}

// A statement of one or two arguments formatted into 256 bytes and typed to the interpreter.
uint32_t run_statement(deu_context *ui, uint32_t id, const char *first, const char *second = nullptr)
{
    ca_context *c = deucxsyscontext(ui);
    const std::string format = statement_text(ui, id, 79);
    // Null arguments become empty strings, so the formatter is handed two valid pointers; the
    // count it gets is 2 only when `second` was given. If formatting fails, nothing reaches the
    // interpreter.
    const char *strings[2] = {first ? first : "", second ? second : ""};
    char line[256] = {};
    if (uint32_t status = dexstprintf(c, line, sizeof line, format.c_str(), strings, second ? 2 : 1, nullptr, 0))
        return status;
    return deucxinterpret(ui, line);
}

// A name written as the database language reads it: double-quoted unless a plain identifier.
std::string sql_name(ca_context *c, const std::string &name)
{
    // The check may push errors of its own: the depth taken here lets the loop drop those and keep
    // older ones. With 2 errors before and 3 after, one is popped. An answer other than 1, a
    // failure included, leads to quoting.
    const int32_t before = caxernerrors(c);
    const bool plain = dexstissql(c, name.c_str()) == 1;
    while (caxernerrors(c) > before)
        caxerpop(c);
    return plain ? name : "\"" + name + "\"";
}


// Three answers: 1 for the named class, 0 for another, -1 when the class or its name cannot be
// read. Callers compare with 1 or test the sign, since -1 would pass as true.
int32_t class_is(ut_context *t, ui_view *outliner, vusk_node *node, const char *name)
{
    vusk_class *cls = vuskngc(t, outliner, node);
    vusk_class_attrs a{};
    a.mask = 0x1;
    if (!cls || vuskcg(t, outliner, cls, &a) != 0 || !a.name)
        return -1;
    return std::strcmp(a.name, name) == 0 ? 1 : 0;
}

// ---- The lazily filled headings

struct heading_kind {
    const char *letters;
    vusk_node *(*child)(deu_context *, ui_view *, vusk_node *, uint8_t, deo_argument *);
    // The list (read first) and the observer list it is announced on.
    uint32_t (*read)(ca_context *, uintptr_t, ca_list **list, ca_list **observers);
    // `mask` is what the heading registers for, `sync_bit` the event that calls `sync`,
    // `added_bit` the one that inserts a node. For the tables 72 is 0x8 plus 0x40, so the mask
    // must contain both bits.
    uint32_t mask, sync_bit, added_bit;
    uint32_t (*sync)(ca_context *, uintptr_t);
    uint32_t (*invalidate)(ca_context *, uintptr_t);
    // When set, VUSK_CLOSE leaves the children in place as long as one below the heading is still
    // expanded.
    bool keeps_while_expanded;
    uint32_t state;
};

struct heading_data {
    uintptr_t object;
    // 1 while the children have not been made: set at creation, cleared by the first open, set
    // again by a close. heading_observer ignores events while it is 1.
    int32_t pending;
    const heading_kind *kind;
    ca_list *observed;
};

// A heading's list and the observers of the object that holds it, read through the object's get
// entry with the list's mask bit and the observers' bit.
template <class Object, class Request, uint32_t (*Get)(ca_context *, Object *, Request *), uint32_t Mask,
          ca_list *Request::*List>
uint32_t object_list(ca_context *c, uintptr_t object, ca_list **list, ca_list **observers)
{
    // Both results are copied out whatever the status, so callers look at the status before using
    // them. A null list with status 0 is treated by them as empty.
    Request r{};
    r.mask = Mask;
    const uint32_t status = Get(c, reinterpret_cast<Object *>(object), &r);
    *list = r.*List;
    *observers = r.observers;
    return status;
}
constexpr auto owner_units = object_list<dep_owner, depow_request, depowget, 0x4 | 0x20, &depow_request::units>;
constexpr auto owner_tables = object_list<dep_owner, depow_request, depowget, 0x10 | 0x20, &depow_request::tables>;
constexpr auto owner_views = object_list<dep_owner, depow_request, depowget, 0x100 | 0x20, &depow_request::views>;
constexpr auto table_triggers =
    object_list<dep_db_table, depta_request, deptaget, 0x10 | 0x20, &depta_request::triggers>;
constexpr auto table_columns = object_list<dep_db_table, depta_request, deptaget, 0x8 | 0x20, &depta_request::columns>;
constexpr auto view_columns = object_list<dep_db_view, depvw_request, depvwget, 0x8 | 0x10, &depvw_request::columns>;

// Wraps a typed model function so that it fits the untyped pointers in heading_kind; the function
// is a template argument, so each pairing is a separate plain function.
template <typename T, uint32_t (*F)(ca_context *, T *)> uint32_t on(ca_context *c, uintptr_t object)
{
    return F(c, reinterpret_cast<T *>(object));
}
// A table's or view's columns are read again at once: their invalidation is announced to no
// heading that would read them.
uint32_t table_columns_again(ca_context *c, dep_db_table *t)
{
    const uint32_t status = deptaclinvalidate(c, t);
    return status ? status : deptacsync(c, t);
}
uint32_t view_columns_again(ca_context *c, dep_db_view *v)
{
    const uint32_t status = depvwclinvalidate(c, v);
    return status ? status : depvwcsync(c, v);
}

// 18 is 0x2 plus 0x10, the sync and added bits that follow it. The same sum holds for 3072, 0x400
// plus 0x800, in the views and 10, 0x2 plus 0x8, in the triggers.
const heading_kind kStoredUnits{"ss", deosocreate, owner_units, 18, 0x2, 0x10, on<dep_owner, depowssync>,
                                on<dep_owner, depowsoinvalidate>, true, 0x298};
const heading_kind kTables{"th", deotacreate, owner_tables, 72, 0x8, 0x40, on<dep_owner, depowtsync>,
                           on<dep_owner, depowtbinvalidate>, true, 0x98};
const heading_kind kViews{"vh", deovwcreate, owner_views, 3072, 0x400, 0x800, on<dep_owner, depowvsync>,
                          on<dep_owner, depowvwinvalidate>, true, 0x98};
const heading_kind kTriggers{"rh", deotrcreate, table_triggers, 10, 0x2, 0x8, on<dep_db_table, deptatsync>,
                             on<dep_db_table, deptatginvalidate>, false, 0x298};
// Columns have no sync function, so the sync bit is 0 and the mask holds the added bit alone; the
// refresh is done inside table_columns_again.
const heading_kind kTableColumns{"ch", deococreate, table_columns, 0x10, 0, 0x10, nullptr,
                                 on<dep_db_table, table_columns_again>, false, 152};
const heading_kind kViewColumns{"ch", deococreate, view_columns, 0x10, 0, 0x10, nullptr,
                                on<dep_db_view, view_columns_again>, false, 152};

// Called with the heading node as key and the outliner as client. It first lets the model
// synchronise its list, then places a node for an added element. A pending heading is skipped,
// since its next open reads the whole list anyway.
uint32_t heading_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t element, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<heading_data>(t, outliner, node);
    if (!d || d->pending)
        return 0;
    if ((events & d->kind->sync_bit) && d->kind->sync)
        if (uint32_t status = d->kind->sync(c, d->object))
            return status;
    if (events & d->kind->added_bit) {
        // The model has put the element in its sorted place already: its node goes there too.
        ca_list *list = nullptr, *observers = nullptr;
        if (uint32_t status = d->kind->read(c, d->object, &list, &observers))
            return status;
        // The index in the model's list is the number of nodes that should stand ahead: index 0
        // goes first below the heading, index 3 after the third child. This holds only while nodes
        // and list share one order. If fewer nodes exist than the index asks for, the anchor is
        // null and nothing is inserted.
        for (int32_t i = 0, n = list ? calpnitems(c, list) : 0; i < n; ++i) {
            if (calpitem(c, list, i) != element)
                continue;
            uint8_t position = DEO_FIRST;
            vusk_node *anchor = deognrelnodepos(t, outliner, node, i, &position);
            if (!anchor)
                break;
            deo_argument a{0x1, element, 0, 0};
            d->kind->child(deognuicontext(t, outliner, node), outliner, anchor, position, &a);
            vuskrf(t, outliner, 0);
            break;
        }
    }
    return 0;
}

// Shared by the heading classes: refuses an argument without an object, then gives the node a
// heading_data that starts pending, so no list is read here. The object is taken from `second` for
// a view's columns and from `object` otherwise. A return of 1 means an error was pushed.
int heading_accept(const heading_kind *kind, ut_context *t, ui_view *outliner, vusk_class *cls, void *argument,
                   intptr_t user, vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    const uintptr_t object = kind == &kViewColumns ? a->second : a->object;
    if (!object) {
        caxer0push(c, deoid(kind->letters, 2));
        return 1;
    }
    auto *d = static_cast<heading_data *>(alloc(c, sizeof(heading_data)));
    if (!d) {
        caxer0push(c, deoid(kind->letters, 1));
        return 1;
    }
    *d = heading_data{object, 1, kind, nullptr};
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = kind->state;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

// The first open reads the list and makes its nodes; later opens have the model read again.
void heading_open(deu_context *ui, ut_context *t, ui_view *outliner, vusk_node *node, heading_data *d)
{
    ca_context *c = deucxsyscontext(ui);
    busy pointer(t);
    if (pointer.status) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, pointer.status);
        return;
    }
    if (!d->pending) {
        d->kind->invalidate(c, d->object);
        return;
    }
    // The counterpart of the call in heading_close that sets the same 0x10 to 1. If it fails,
    // `pending` is still 1 and the next open tries again.
    if (vusknsn(t, outliner, node, 0x10, 0))
        return;
    d->pending = 0;
    vuskrf(t, outliner, 0);
    ca_list *list = nullptr, *observers = nullptr;
    if (d->kind->read(c, d->object, &list, &observers))
        return;
    // Appending in list order gives the nodes the order heading_observer counts on when it turns a
    // list index into a position. The first child that cannot be made ends the loop, and the nodes
    // already there stay.
    for (int32_t i = 0, n = list ? calpnitems(c, list) : 0; i < n; ++i) {
        deo_argument a{0x1, calpitem(c, list, i), 0, 0};
        if (!d->kind->child(ui, outliner, node, DEO_LAST, &a))
            break;
    }
    // Registered after the nodes exist, so the observer works on a filled heading. `observed` is
    // set on success alone, which keeps it null when there is nothing to take back.
    if (observe(c, observers, d->kind->mask, heading_observer, node, outliner) == 0)
        d->observed = observers;
    vuskrf(t, outliner, 0);
}

// Undoes heading_open: children deleted, observer removed, heading pending again. The next open
// then reads the list and makes the nodes anew instead of asking for an invalidation.
void heading_close(ca_context *c, ut_context *t, ui_view *outliner, vusk_event *e, heading_data *d)
{
    deogndchildren(t, outliner, e->node);
    unobserve(c, d->observed, e->node);
    d->observed = nullptr;
    e->flags |= 0x1;
    if (vusknsn(t, outliner, e->node, 0x10, 1) == 0) {
        d->pending = 1;
        vuskrf(t, outliner, 0);
    }
}

// The model objects of the heading's children in display order.
std::vector<uintptr_t> child_objects(ut_context *t, ui_view *outliner, vusk_node *node)
{
    // The objects are gathered before anything is dropped, because a drop can make an observer
    // delete the node the walk would stand on.
    std::vector<uintptr_t> out;
    for (vusk_node *n = vuskngn(t, outliner, node, kFirstChild); n; n = vuskngn(t, outliner, n, kNextSibling))
        out.push_back(object_of(t, outliner, n));
    return out;
}

dep_owner *unit_owner(ca_context *c, dep_stored_unit *u)
{
    depso_request r{};
    r.mask = 0x1;
    return u && depsoget(c, u, &r) == 0 ? r.owner : nullptr;
}

// Callers give either a trigger or a table, and the mask marks only the pointers that are not
// null. `new_window` chooses deutgopen over deutg1open, and a null window is turned into the
// current error code.
uint32_t open_trigger_editor(deu_context *ui, dep_db_trigger *trigger, dep_db_table *table, bool new_window)
{
    deutg_request r{};
    r.mask = (trigger ? 0x1 : 0) | (table ? 0x2 : 0) | 0x40;
    r.trigger = trigger;
    r.table = table;
    r.modal = 0;
    ui_window *w = new_window ? deutgopen(ui, &r) : deutg1open(ui, &r);
    return w ? 0 : caxercode(deucxsyscontext(ui));
}

uint32_t open_unit_editor(deu_context *ui, dep_stored_unit *unit, bool new_window)
{
    deusw_request r{};
    r.mask = 0x1 | 0x4;
    r.unit = unit;
    r.modal = 0;
    ui_window *w = new_window ? deuswopen(ui, &r) : deusw1open(ui, &r);
    return w ? 0 : caxercode(deucxsyscontext(ui));
}

// A new stored unit of the owner: the new-program-unit dialog for a stored unit, then the
// stored-unit editor on what it made; a cancelled dialog is done with.
uint32_t new_stored_unit(deu_context *ui, dep_owner *owner)
{
    ca_context *c = deucxsyscontext(ui);
    deunp_request r{};
    r.mask = 0x2 | 0x4;
    r.stored = 1;
    r.owner = owner;
    ui_window *dialog = deunpinstantiate(ui, &r);
    if (!dialog)
        return caxercode(c);
    dep_progunit *made = nullptr;
    int32_t cancelled = 0;
    if (uint32_t status = deunprun(deucxtoolkit(ui), dialog, &made, &cancelled))
        return status;
    // A cancelled dialog returns 0 like a success, so the calling handlers set flag 0x1 in both
    // cases.
    if (cancelled || !made)
        return 0;
    // A stored run hands back the stored unit it made.
    return open_unit_editor(ui, reinterpret_cast<dep_stored_unit *>(made), false);
}

// The access-rights dialog of a stored unit: its grantees from the dictionary, and each name
// added or removed at OK granted or revoked execution by a line typed to the interpreter.
uint32_t grantee_row(ca_context *c, dep_session *, uintptr_t data, const char *name)
{
    char *copy = dep_strdup(c, name ? name : "");
    // On success the list owns the copy, and unit_grantees frees it if the query fails later. If
    // the insert fails the copy is freed here. The status must be non-zero then, hence the
    // fallback to 1 when no error code is set.
    if (!copy || calpinsert(c, reinterpret_cast<ca_list *>(data), -2, reinterpret_cast<uintptr_t>(copy))) {
        dep_free(c, copy);
        return caxercode(c) ? caxercode(c) : 1;
    }
    return 0;
}

// `mask` also chooses the result: 0x2 returns the name, any other value the qualified name, so
// callers pass 0x2 or 0x1000. A failed read gives an empty string. The model's string is freed
// after it has been copied, and the copy is cut to `room` bytes.
std::string unit_text(ca_context *c, dep_stored_unit *u, uint32_t mask, size_t room)
{
    depso_request r{};
    r.mask = mask;
    std::string text;
    if (depsoget(c, u, &r) == 0) {
        const char *got = mask == 0x2 ? r.name : r.qualified;
        text = got ? got : "";
        dep_free(c, const_cast<char *>(got));
    }
    return text.size() > room ? text.substr(0, room) : text;
}

ca_list *unit_grantees(ca_context *c, deu_context *ui, const char *, void *argument)
{
    // Goes from the unit to its owner, takes both names, cut to 29 bytes, and lets the dictionary
    // query fill the list through grantee_row. Null means failure; a unit without grantees gives
    // an empty list.
    auto *u = static_cast<dep_stored_unit *>(argument);
    depso_request r{};
    r.mask = 0x1;
    if (depsoget(c, u, &r))
        return nullptr;
    depow_request o{};
    o.mask = 0x1;
    if (depowget(c, r.owner, &o))
        return nullptr;
    const std::string owner = o.name ? o.name : "";
    dep_free(c, o.name);
    const std::string name = unit_text(c, u, 0x2, 29);
    ca_list *list = calpcreate(c, 0, nullptr);
    if (!list)
        return nullptr;
    if (dedde4run(c, session(ui), 19, reinterpret_cast<dedde_callback>(grantee_row), reinterpret_cast<uintptr_t>(list),
                  owner.substr(0, 29).c_str(), name.c_str())) {
        // The names inserted before the failure belong to the list's entries, so they are freed
        // one by one before the list itself.
        for (int32_t i = calpnitems(c, list) - 1; i >= 0; --i)
            dep_free(c, reinterpret_cast<void *>(calpitem(c, list, i)));
        calpdestroy(c, list);
        return nullptr;
    }
    return list;
}

uint32_t unit_access(ca_context *c, deu_context *ui, const char *, const char *grantee, int32_t added, void *argument)
{
    const std::string qualified = unit_text(c, static_cast<dep_stored_unit *>(argument), 0x1000, 127);
    return run_statement(ui, deoid("so", added ? 2 : 3), qualified.c_str(), grantee);
}

uint32_t open_unit_access(deu_context *ui, dep_stored_unit *u)
{
    ca_context *c = deucxsyscontext(ui);
    std::string name = unit_text(c, u, 0x2, 29);
    deuac_request r{};
    r.mask = 0x1 | 0x4 | 0x8;
    r.subject = const_cast<char *>(name.c_str());
    r.list = unit_grantees;
    r.list_data = u;
    r.apply = unit_access;
    r.apply_data = u;
    return deuacopen(ui, &r) ? 0 : caxercode(c);
}

std::string table_name(ca_context *c, dep_db_table *table)
{
    depta_request r{};
    r.mask = 0x2;
    std::string name;
    if (deptaget(c, table, &r) == 0 && r.name)
        name = r.name;
    dep_free(c, r.name);
    return name;
}

// Serves the five heading classes; `kind` in the node's data decides which commands apply, and a
// command meant for another heading goes on to event_done without effect. A command that succeeds
// sets flag 0x1.
int heading_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<heading_data>(t, outliner, e->node);
    // Comes first because the block is released here. A heading can be freed while still open, so
    // the observer has to be removed before its data goes.
    if (e->code == VUSK_FREED) {
        if (d)
            unobserve(c, d->observed, e->node);
        release(c, d);
        return 0;
    }
    if (!d)
        return event_done(ui);
    const heading_kind *k = d->kind;
    switch (e->code) {
    case VUSK_OPEN:
    case 0x8031:
        heading_open(ui, t, outliner, e->node, d);
        break;
    case VUSK_CLOSE:
        // An ordinary close keeps the children if the kind asks for it and something below is
        // expanded; 0x8032 below discards them without that test. A pending heading has nothing to
        // discard.
        if (!d->pending && !(k->keeps_while_expanded && deognisexpanded(t, outliner, e->node)))
            heading_close(c, t, outliner, e, d);
        break;
    case 0x8032:
        if (!d->pending)
            heading_close(c, t, outliner, e, d);
        break;
    case 0x8002:
        if (k == &kStoredUnits)
            e->answer = deosocandrop(t, outliner, e->selection) ? 2 : 0;
        break;
    case 0x8003:
    case 0x8004:
        // `object` may be cast to an owner because the kind was tested first; for the triggers
        // heading it is a table. A null selection is accepted without storing anything.
        if (k == &kStoredUnits &&
            (!e->selection || deosodrop(ui, outliner, e->selection, reinterpret_cast<dep_owner *>(d->object)) == 0))
            e->flags |= 0x1;
        break;
    case 0x802D:
        if ((k == &kTriggers && open_trigger_editor(ui, nullptr, reinterpret_cast<dep_db_table *>(d->object), false) == 0) ||
            (k == &kStoredUnits && new_stored_unit(ui, reinterpret_cast<dep_owner *>(d->object)) == 0))
            e->flags |= 0x1;
        break;
    case 0x802E:
    case 0x803B:
        if (k == &kStoredUnits || k == &kTriggers) {
            uint32_t status = 0;
            for (uintptr_t object : child_objects(t, outliner, e->node)) {
                status = k == &kStoredUnits ? deuswpdrop(ui, reinterpret_cast<dep_stored_unit *>(object))
                                            : deutgpdrop(ui, reinterpret_cast<dep_db_trigger *>(object));
                if (status)
                    break;
            }
            if (!status)
                e->flags |= 0x1;
        }
        break;
    case 0x8042:
    case 0x8044:
        if (k == &kStoredUnits) {
            uint32_t status = 0;
            // deosocompile answers 0 for a unit it passes over, so unchanged units do not end this
            // loop; a failure does.
            for (vusk_node *n = vuskngn(t, outliner, e->node, kFirstChild); n && !status;
                 n = vuskngn(t, outliner, n, kNextSibling))
                status = deosocompile(c, ui, outliner, n, e->code);
            if (!status)
                e->flags |= 0x1;
        }
        break;
    case 0x8084:
    case 0x8085:
        if (k == &kTriggers) {
            // One statement naming the table serves the heading, in contrast to trigger_handler,
            // which sends one for its own trigger. 0x8084 selects message 2 and 0x8085 message 3.
            const std::string name = table_name(c, reinterpret_cast<dep_db_table *>(d->object));
            if (run_statement(ui, deoid("rh", e->code == 0x8084 ? 2 : 3), name.c_str()) == 0)
                e->flags |= 0x1;
        }
        break;
    default:
        break;
    }
    return event_done(ui);
}

int stored_units_accept(ut_context *t, ui_view *o, vusk_class *cls, vusk_node *, void *a, intptr_t u,
                        vusk_node_attrs *attrs)
{
    return heading_accept(&kStoredUnits, t, o, cls, a, u, attrs);
}
int tables_accept(ut_context *t, ui_view *o, vusk_class *cls, vusk_node *, void *a, intptr_t u, vusk_node_attrs *attrs)
{
    return heading_accept(&kTables, t, o, cls, a, u, attrs);
}
int views_accept(ut_context *t, ui_view *o, vusk_class *cls, vusk_node *, void *a, intptr_t u, vusk_node_attrs *attrs)
{
    return heading_accept(&kViews, t, o, cls, a, u, attrs);
}
int triggers_accept(ut_context *t, ui_view *o, vusk_class *cls, vusk_node *, void *a, intptr_t u,
                    vusk_node_attrs *attrs)
{
    return heading_accept(&kTriggers, t, o, cls, a, u, attrs);
}
int columns_accept(ut_context *t, ui_view *o, vusk_class *cls, vusk_node *, void *argument, intptr_t u,
                   vusk_node_attrs *attrs)
{
    auto *a = static_cast<deo_argument *>(argument);
    // A view is chosen when `second` is marked and set and no table is given; with both, the table
    // wins. With both objects null the table kind is used, and heading_accept then refuses the
    // missing object.
    const bool view = (a->mask & 0x2) && a->second && !((a->mask & 0x1) && a->object);
    return heading_accept(view ? &kViewColumns : &kTableColumns, t, o, cls, argument, u, attrs);
}

// ---- The object nodes: the model object and its text, and the observer on its list

struct object_data {
    uintptr_t object;
    // Owned by the node and released with dep_free, unlike the block around it, which goes through
    // release.
    char *text;
    ca_list *observed;
};

// The node's object_data is freed when its handler gets VUSK_FREED. Observers therefore call this
// as their last step and do not touch the data afterwards.
void destroy_node(ut_context *t, ui_view *outliner, vusk_node *node)
{
    vusknd(t, outliner, node);
    vuskrf(t, outliner, 0);
}

// The node's text item replaced by `text` (owned from then on).
void set_text(ca_context *c, ut_context *t, ui_view *outliner, vusk_node *node, object_data *d, char *text)
{
    // The old text is kept until the end because the node's items can still point to it while they
    // are being exchanged.
    char *old = d->text;
    d->text = text;
    vusk_item items[VUSK_ITEMS];
    vusk_node_attrs a{};
    a.mask = 0x10;
    a.items = items;
    if (vusknga(t, outliner, node, &a) == 0) {
        // The node's own items: the text item takes the new text.
        for (int32_t i = 0; i < a.item_count; ++i)
            if (a.items[i].kind == 1) {
                a.items[i].text = ui_string{text, -1, 0};
                a.items[i].value = static_cast<int32_t>(std::strlen(text));
            }
        a.mask = 0x10;
        vusknsa(t, outliner, node, &a);
    }
    dep_free(c, old);
    vuskrf(t, outliner, 0);
}

void free_object(ca_context *c, vusk_node *node, object_data *d)
{
    if (d) {
        // `observed` is null until observe has succeeded, so this also serves the accept
        // functions' failure paths. Removing the observer first prevents a call for a node whose
        // data is gone.
        unobserve(c, d->observed, node);
        dep_free(c, d->text);
    }
    release(c, d);
}

// Stored unit
char *unit_display(ca_context *c, dep_stored_unit *u)
{
    depso_request r{};
    r.mask = 0x400;
    return depsoget(c, u, &r) == 0 ? r.display : nullptr;
}

// Registered with mask 7, the bits 0x1, 0x2 and 0x4 handled below. 0x2 synchronises the unit, 0x4
// refreshes the shown text, and 0x1 deletes the node, last because the data goes with it. A failed
// sync returns before the other two.
uint32_t unit_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<object_data>(t, outliner, node);
    if (!d)
        return 0;
    auto *u = reinterpret_cast<dep_stored_unit *>(d->object);
    if (events & 0x2)
        if (uint32_t status = depsosync(c, u))
            return status;
    if (events & 0x4)
        if (char *text = unit_display(c, u))
            set_text(c, t, outliner, node, d, text);
    if (events & 0x1)
        destroy_node(t, outliner, node);
    return 0;
}

int unit_accept(ut_context *, ui_view *outliner, vusk_class *, vusk_node *node, void *argument, intptr_t user,
                vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("so", 2));
        return 1;
    }
    auto *u = reinterpret_cast<dep_stored_unit *>(a->object);
    depso_request r{};
    r.mask = 0x400 | 0x200;
    auto *d = static_cast<object_data *>(alloc(c, sizeof(object_data)));
    if (!d || depsoget(c, u, &r)) {
        release(c, d);
        if (!caxernerrors(c))
            caxer0push(c, deoid("so", 1));
        return 1;
    }
    *d = object_data{a->object, r.display, nullptr};
    if (observe(c, r.observers, 7, unit_observer, node, outliner)) {
        free_object(c, node, d);
        return 1;
    }
    d->observed = r.observers;
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0xE80;
    object_items(attrs, 9, d->text ? d->text : "");
    attrs->items[1].flags = 33;
    attrs->items[2].flags = 131;
    // Slot 3 is cleared before use so that fields not named here are zero, and the count is then
    // set to 4 to take it in.
    attrs->items[3] = vusk_item{};
    attrs->items[3].kind = 2;
    attrs->items[3].value = 14;
    attrs->items[3].flags = 24;
    attrs->item_count = 4;
    return 0;
}

int unit_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<object_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        free_object(c, e->node, d);
        return 0;
    }
    auto *u = d ? reinterpret_cast<dep_stored_unit *>(d->object) : nullptr;
    // Without a unit the code becomes 0 and the default branch is taken; the cases can then use
    // `u` unchecked, and event_done still runs.
    switch (u ? e->code : 0) {
    case 0x8002:
        e->answer = deosocandrop(t, outliner, e->selection) ? 2 : 0;
        break;
    case 0x8003:
    case 0x8004:
        if (!e->selection || deosodrop(ui, outliner, e->selection, unit_owner(c, u)) == 0)
            e->flags |= 0x1;
        break;
    case 0x802D:
        if (new_stored_unit(ui, unit_owner(c, u)) == 0)
            e->flags |= 0x1;
        break;
    case 0x802E:
    case 0x803B:
        if (deuswpdrop(ui, u) == 0)
            e->flags |= 0x1;
        break;
    case 0x8042:
    case 0x8044:
        if (deosocompile(c, ui, outliner, e->node, e->code) == 0)
            e->flags |= 0x1;
        break;
    case 0x8045:
        if (open_unit_access(ui, u) == 0)
            e->flags |= 0x1;
        break;
    case 0x8047:
        if (open_unit_editor(ui, u, (e->modifiers & 0x1) != 0) == 0)
            e->flags |= 0x1;
        break;
    default:
        break;
    }
    return event_done(ui);
}

// Table and view
struct named_kind {
    const char *letters;
    int32_t image;
    bool table;
};
const named_kind kTable{"ta", 10, true};
const named_kind kView{"vw", 12, false};

uint32_t named_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    if (events & 0x1)
        destroy_node(toolkit_of(c), reinterpret_cast<ui_view *>(client), reinterpret_cast<vusk_node *>(key));
    return 0;
}

// Builds a whole table or view node: name and observers are read, then the headings are created
// below the node while it is still being accepted, and the observer is registered. Failure at a
// step undoes the earlier ones.
int named_accept(const named_kind *k, ut_context *t, ui_view *outliner, vusk_node *node, void *argument,
                 intptr_t user, vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid(k->letters, 2));
        return 1;
    }
    char *name = nullptr;
    ca_list *observers = nullptr;
    uint32_t status = 0;
    if (k->table) {
        depta_request r{};
        r.mask = 0x2 | 0x20;
        status = deptaget(c, reinterpret_cast<dep_db_table *>(a->object), &r);
        name = r.name;
        observers = r.observers;
    } else {
        depvw_request r{};
        r.mask = 0x2 | 0x10;
        status = depvwget(c, reinterpret_cast<dep_db_view *>(a->object), &r);
        name = r.name;
        observers = r.observers;
    }
    // Memory is asked for after a good read, so a null `d` stands for either failure and one
    // branch cleans up both.
    auto *d = status ? nullptr : static_cast<object_data *>(alloc(c, sizeof(object_data)));
    if (!d) {
        dep_free(c, name);
        if (!caxernerrors(c))
            caxer0push(c, deoid(k->letters, 1));
        return 1;
    }
    *d = object_data{a->object, name, nullptr};
    // A table's triggers heading, then the columns heading of the table or the view.
    deo_argument triggers{0x1, a->object, 0, 0};
    // A table travels in `object` with mask 0x1, a view in `second` with `object` 0, and this is
    // how columns_accept tells them apart. Mask 0x3 with a null object thus ends in the view
    // columns kind.
    deo_argument columns = k->table ? deo_argument{0x1, a->object, 0, 0} : deo_argument{0x1 | 0x2, 0, a->object, 0};
    if ((k->table && !deorhcreate(ui, outliner, node, DEO_LAST, &triggers)) ||
        !deochcreate(ui, outliner, node, DEO_LAST, &columns) ||
        observe(c, observers, 0x1, named_observer, node, outliner)) {
        deogndchildren(t, outliner, node);
        free_object(c, node, d);
        return 1;
    }
    d->observed = observers;
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x88;
    object_items(attrs, k->image, d->text ? d->text : "");
    return 0;
}

int table_accept(ut_context *t, ui_view *o, vusk_class *, vusk_node *n, void *a, intptr_t u, vusk_node_attrs *attrs)
{
    return named_accept(&kTable, t, o, n, a, u, attrs);
}
int view_accept(ut_context *t, ui_view *o, vusk_class *, vusk_node *n, void *a, intptr_t u, vusk_node_attrs *attrs)
{
    return named_accept(&kView, t, o, n, a, u, attrs);
}

// Tables, views and columns answer no commands of their own: the data is freed on VUSK_FREED and
// the rest goes to event_done.
int named_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    if (e->code == VUSK_FREED) {
        free_object(deucxsyscontext(ui), e->node, data_of<object_data>(t, outliner, e->node));
        return 0;
    }
    return event_done(ui);
}

// Column
int column_accept(ut_context *, ui_view *outliner, vusk_class *, vusk_node *node, void *argument, intptr_t user,
                  vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("co", 2));
        return 1;
    }
    depco_request r{};
    r.mask = 0x2 | 0x8;
    auto *d = static_cast<object_data *>(alloc(c, sizeof(object_data)));
    if (!d || depcoget(c, reinterpret_cast<dep_db_column *>(a->object), &r)) {
        release(c, d);
        if (!caxernerrors(c))
            caxer0push(c, deoid("co", 1));
        return 1;
    }
    *d = object_data{a->object, r.name, nullptr};
    if (observe(c, r.observers, 0x1, named_observer, node, outliner)) {
        free_object(c, node, d);
        return 1;
    }
    d->observed = r.observers;
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 128;
    leaf_items(attrs, d->text ? d->text : "");
    return 0;
}

// Trigger
char *trigger_display(ca_context *c, dep_db_trigger *tr)
{
    deptr_request r{};
    r.mask = 0x100;
    return deptrget(c, tr, &r) == 0 ? r.display : nullptr;
}

// Registered with 15, the bits 0x1, 0x2, 0x4 and 0x8. A 0x2 synchronises the trigger with the
// model; 0x4 or 0x8 then refreshes the text, and 0x1 removes the node last.
uint32_t trigger_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<object_data>(t, outliner, node);
    if (!d)
        return 0;
    auto *tr = reinterpret_cast<dep_db_trigger *>(d->object);
    if (events & 0x2) {
        // Its state, then its definition: a changed timing or events comes back as bit 0x8.
        if (uint32_t status = deptrsync(c, tr))
            return status;
        if (uint32_t status = deptrssync(c, tr))
            return status;
    }
    if (events & (0x4 | 0x8))
        if (char *text = trigger_display(c, tr)) {
            // The new text is ours either way: it is freed when it equals the old one apart from
            // case, sparing the item update, and passes to the node otherwise.
            if (d->text && dep_casecmp(nullptr, d->text, text) == 0)
                dep_free(c, text);
            else
                set_text(c, t, outliner, node, d, text);
        }
    if (events & 0x1)
        destroy_node(t, outliner, node);
    return 0;
}

int trigger_accept(ut_context *, ui_view *outliner, vusk_class *, vusk_node *node, void *argument, intptr_t user,
                   vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("tr", 2));
        return 1;
    }
    deptr_request r{};
    r.mask = 0x100 | 0x80;
    auto *d = static_cast<object_data *>(alloc(c, sizeof(object_data)));
    if (!d || deptrget(c, reinterpret_cast<dep_db_trigger *>(a->object), &r)) {
        release(c, d);
        if (!caxernerrors(c))
            caxer0push(c, deoid("tr", 1));
        return 1;
    }
    *d = object_data{a->object, r.display, nullptr};
    if (observe(c, r.observers, 15, trigger_observer, node, outliner)) {
        free_object(c, node, d);
        return 1;
    }
    d->observed = r.observers;
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x680;
    object_items(attrs, 11, d->text ? d->text : "");
    attrs->items[1].flags = 33;
    attrs->items[2].flags = 131;
    return 0;
}

int trigger_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<object_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        free_object(c, e->node, d);
        return 0;
    }
    auto *tr = d ? reinterpret_cast<dep_db_trigger *>(d->object) : nullptr;
    switch (tr ? e->code : 0) {
    case 0x802D: {
        deptr_request r{};
        r.mask = 0x1;
        if (deptrget(c, tr, &r) == 0 && open_trigger_editor(ui, nullptr, r.table, false) == 0)
            e->flags |= 0x1;
        break;
    }
    case 0x802E:
    case 0x803B:
        if (deutgpdrop(ui, tr) == 0)
            e->flags |= 0x1;
        break;
    case 0x8047:
        if (open_trigger_editor(ui, tr, nullptr, (e->modifiers & 0x1) != 0) == 0)
            e->flags |= 0x1;
        break;
    case 0x8048: {
        deptr_request r{};
        r.mask = 0x10;
        // Status 1 enables 25702 and status 2 enables 25703; with another status both are
        // disabled, yet the menu is still shown.
        if (deptrget(c, tr, &r) == 0 &&
            context_menu(ui, outliner, e, "deumn_disable", {{25702, r.status == 1}, {25703, r.status == 2}}) == 0)
            e->flags |= 0x1;
        break;
    }
    case VUSK_SENSITIVITY: {
        // An enabled trigger offers disable, a disabled one enable.
        deptr_request r{};
        r.mask = 0x10;
        if (deptrget(c, tr, &r) == 0)
            e->param[0] |= r.status == 1 ? 0x2000000 : r.status == 2 ? 0x4000000 : 0;
        break;
    }
    case 0x8084:
    case 0x8085: {
        deptr_request r{};
        r.mask = 0x2;
        if (deptrget(c, tr, &r))
            break;
        const std::string format = statement_text(ui, deoid("tr", e->code == 0x8084 ? 2 : 3), 79);
        // `strings` can point to r.name, so the name is freed after formatting, and before the
        // status is tested, which releases it on both paths.
        const char *strings[1] = {r.name ? r.name : ""};
        char line[256] = {};
        const uint32_t status = dexstprintf(c, line, sizeof line, format.c_str(), strings, 1, nullptr, 0);
        dep_free(c, r.name);
        if (status)
            break;
        // The pointer lives in this case's block, so it is cleared before event_done runs below.
        // If it could not be set, the statement is not sent.
        busy pointer(t);
        if (pointer.status)
            deucxepush(c, DEUCX_ERR_TOOLKIT, pointer.status);
        else if (deucxinterpret(ui, line) == 0)
            e->flags |= 0x1;
        break;
    }
    default:
        break;
    }
    return event_done(ui);
}

} // namespace

// ---- Stored-unit operations the other classes share

int32_t deosocandrop(ut_context *t, ui_view *outliner, vusk_node **nodes)
{
    // Accepts a null-terminated selection made of "deopu" and "deops" nodes: those two together
    // give 1, while a "deopu" with a "deota" gives 0. A class that cannot be read ends the scan
    // and the nodes before it decide. A null or empty selection gives 0.
    int32_t accepted = 0;
    for (vusk_node **n = nodes; n && *n; ++n) {
        const int32_t unit = class_is(t, outliner, *n, "deopu"), list = class_is(t, outliner, *n, "deops");
        if (unit < 0)
            return accepted ? 1 : 0;
        if (unit == 0 && list == 0)
            return 0;
        ++accepted;
    }
    return accepted ? 1 : 0;
}

// Stores program units one at a time for the owner; a "deops" heading stands for the units
// currently below it. The first failure returns its status and leaves the earlier units stored. A
// null selection returns 0.
uint32_t deosodrop(deu_context *ui, ui_view *outliner, vusk_node **nodes, dep_owner *owner)
{
    ut_context *t = deucxtoolkit(ui);
    for (vusk_node **n = nodes; n && *n; ++n) {
        if (class_is(t, outliner, *n, "deopu") == 1) {
            if (uint32_t status = deopustore(ui, outliner, *n, owner))
                return status;
        } else if (class_is(t, outliner, *n, "deops") == 1) {
            for (vusk_node *u = vuskngn(t, outliner, *n, kFirstChild); u; u = vuskngn(t, outliner, u, kNextSibling))
                if (uint32_t status = deopustore(ui, outliner, u, owner))
                    return status;
        } else {
            // Anything else ends the drop; what was stored stays stored.
            break;
        }
    }
    return 0;
}

// Writes a load command from up to four keyword arguments, the size of `args`, and sends it to the
// interpreter. A target whose path cannot be read or is empty is treated like no target, and the
// path argument is left out.
uint32_t deosoload(deu_context *ui, ui_view *outliner, vusk_node *node, dep_namespace *target)
{
    ca_context *c = deucxsyscontext(ui);
    ut_context *t = deucxtoolkit(ui);
    auto *u = reinterpret_cast<dep_stored_unit *>(object_of(t, outliner, node));
    if (!u) {
        caxer0push(c, deoid("so", 2));
        return caxercode(c);
    }
    busy pointer(t);
    if (pointer.status)
        return deucxepush(c, DEUCX_ERR_TOOLKIT, pointer.status);
    std::string path;
    if (target) {
        depns_request r{};
        r.mask = 0x800;
        if (depnsget(c, target, &r) == 0 && r.path)
            path = r.path;
        release(c, r.path);
    }
    depso_request r{};
    r.mask = 0x1000 | 0x8;
    if (depsoget(c, u, &r))
        return caxercode(c);
    const std::string qualified = r.qualified ? r.qualified : "";
    dep_free(c, r.qualified);
    // The arguments keep pointers to these arrays, and these point into the two strings, so all of
    // them must live until deukdformatcmd has returned.
    const char *const v_name[1] = {qualified.c_str()};
    const char *const v_path[1] = {path.c_str()};
    deukd_argument args[4];
    uint32_t n = 0;
    args[n++] = {caxidencode("deikw", 90), nullptr, 0, 0};
    args[n++] = {caxidencode("deikw", 37), v_name, 1, 0};
    if (!path.empty())
        args[n++] = {caxidencode("deikw", 93), v_path, 1, 0};
    // 0x54 covers bits 0x4, 0x10 and 0x40; 0xAA covers 0x2, 0x8, 0x20 and 0x80. Kind 0x4 adds
    // keyword 44 and kind 0x8 keyword 7, but 0xC has bits from both and adds neither.
    const bool spec = (r.kind & 0x54) != 0, body = (r.kind & 0xAA) != 0;
    if (spec != body)
        args[n++] = {caxidencode("deikw", spec ? 44 : 7), nullptr, 0, 0};
    char line[256];
    if (deukdformatcmd(c, ui, line, sizeof line, caxidencode("declo", 1), args, n))
        return caxercode(c);
    return deucxinterpret(ui, line);
}

// Returns 0 both for a statement that went through and for a unit that needs none, so a loop over
// units carries on. 0x8044 compiles whatever the status; another event needs status 2.
uint32_t deosocompile(ca_context *c, deu_context *ui, ui_view *outliner, vusk_node *node, uint32_t event)
{
    auto *u = reinterpret_cast<dep_stored_unit *>(object_of(deucxtoolkit(ui), outliner, node));
    if (!u) {
        caxer0push(c, deoid("so", 2));
        return caxercode(c);
    }
    depso_request r{};
    r.mask = 0x1 | 0x2 | 0x8 | 0x10;
    if (depsoget(c, u, &r))
        return caxercode(c);
    std::string name = r.name ? r.name : "";
    dep_free(c, r.name);
    if (name.size() > 127)
        name.resize(127);
    // Compile changed compiles only the units the database marks as needing it.
    if (event != 0x8044 && r.status != 2)
        return 0;
    depow_request o{};
    o.mask = 0x1 | 0x80;
    if (depowget(c, r.owner, &o))
        return caxercode(c);
    std::string owner = o.name ? o.name : "";
    dep_free(c, o.name);
    if (owner.size() > 262)
        owner.resize(262);
    std::string qualified;
    // The owner is written only for someone else's unit: unit B of owner A becomes A.B, and plain
    // B if A is the user. Each part goes through sql_name on its own, so the joining dot stays
    // outside the quotes.
    if (!o.is_user)
        qualified = sql_name(c, owner) + ".";
    qualified += sql_name(c, name);
    // A kind with bit 0x4 or 0x8 is looked up as 12, so kind 8 gets the same type word as kind 4.
    // The message then sets kind 8 apart, with number 5 instead of 4.
    const char *type = depputname(c, session(ui), (r.kind & 0x0C) ? 12 : r.kind);
    return run_statement(ui, deoid("so", r.kind == 8 ? 5 : 4), type ? type : "", qualified.c_str());
}

// ---- Class creators

vusk_node *deosscreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    // The class name must also stand in deo_forget's list. The creators have the signature of
    // heading_kind's `child`, so those for listed objects can be put into that table directly.
    return create_node(ui, o, "deoss", stored_units_accept, heading_handler, r, p, a);
}
vusk_node *deothcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deoth", tables_accept, heading_handler, r, p, a);
}
vusk_node *deovhcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deovh", views_accept, heading_handler, r, p, a);
}
vusk_node *deorhcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deorh", triggers_accept, heading_handler, r, p, a);
}
vusk_node *deochcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deoch", columns_accept, heading_handler, r, p, a);
}
// Columns reuse named_handler, because their data is the same object_data and needs nothing beyond
// being freed.
vusk_node *deococreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deoco", column_accept, named_handler, r, p, a);
}
vusk_node *deosocreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deoso", unit_accept, unit_handler, r, p, a);
}
vusk_node *deotacreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deota", table_accept, named_handler, r, p, a);
}
vusk_node *deovwcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deovw", view_accept, named_handler, r, p, a);
}
vusk_node *deotrcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deotr", trigger_accept, trigger_handler, r, p, a);
}
