// Namespaces and open libraries in the navigator: a namespace node with its program units,
// attached libraries and nested namespaces, the nested-namespaces heading, and the operations
// on an open library's node (find, close, compile); with the store of a unit into the database.
// Every change goes to the interpreter as a command line.
//
// Entry points: deonscreate, deonacreate, deonsdelete, deoolfind, deooldelete, deoolcompile,
// deopustore.
#include "deud.h"
#include "navigator_internal.h"

#include <string>

using namespace deo;

namespace {

// Path the interpreter can use for the namespace. An empty result means the request failed; a
// namespace that reports no path yields "/" instead.
std::string path_of(ca_context *c, dep_namespace *ns)
{
    depns_request r{};
    r.mask = 0x800;
    if (depnsget(c, ns, &r))
        return std::string();
    // Copied into the string before the block behind r.path goes back to the common area.
    std::string path = r.path ? r.path : "/";
    release(c, r.path);
    return path;
}

struct namespace_data {
    // Must stay the first field: object_of reads the first word of a node's user data as its model
    // object.
    dep_namespace *ns;
    // The node's own copy of the label, released in the handler's VUSK_FREED branch.
    char *name;
};

// Takes the node out of the tree when its namespace reports event 0x4. The key is the node and the
// client is the outliner, as observe registered them.
uint32_t namespace_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<namespace_data>(t, outliner, node);
    // The argument has to be this node's own namespace; a notification about another one leaves
    // the node alone.
    if (!d || argument != reinterpret_cast<uintptr_t>(d->ns) || !(events & 0x4))
        return 0;
    // d is not read after this, since the handler releases it when the node is freed.
    vusknd(t, outliner, node);
    vuskrf(t, outliner, 0);
    return 0;
}

// Fills a new namespace node and builds its three children under it. Returns 0 to accept; on 1
// nothing allocated here is kept.
int namespace_accept(ut_context *t, ui_view *outliner, vusk_class *, vusk_node *node, void *argument, intptr_t user,
                     vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("ns", 2));
        return 1;
    }
    auto *ns = reinterpret_cast<dep_namespace *>(a->object);
    auto *d = static_cast<namespace_data *>(alloc(c, sizeof(namespace_data)));
    // A namespace without a name is shown as "/". If only the name copy fails, d is still released
    // below; release ignores null.
    if (!d || !(d->name = deo::strdup(c, ns->name ? ns->name : "/"))) {
        release(c, d);
        caxer0push(c, deoid("ns", 1));
        return 1;
    }
    d->ns = ns;
    deo_argument same{0x1, a->object, 0, 0};
    // The chain stops at the first creator that fails. The observer is registered last, so the
    // failure branch has children and memory to undo but never a registration.
    const bool ok = deopscreate(ui, outliner, node, DEO_LAST, &same) && deoalcreate(ui, outliner, node, DEO_LAST, &same) &&
                    deonacreate(ui, outliner, node, DEO_LAST, &same) &&
                    observe(c, ns->observers, 0x4, namespace_observer, node, outliner) == 0;
    if (!ok) {
        // The node has not received d yet, so the handler cannot release it and this branch must.
        deogndchildren(t, outliner, node);
        release(c, d->name);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    // From here the node owns d, and the handler gives it back on VUSK_FREED.
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x408;
    object_items(attrs, 5, d->name);
    attrs->items[2].flags = 131;
    return 0;
}

int namespace_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<namespace_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d) {
            // Goes through d->ns, so it must come before d is released, and the namespace must
            // still exist when its node is freed.
            unobserve(c, d->ns->observers, e->node);
            release(c, d->name);
        }
        release(c, d);
        return 0;
    }
    // A declined confirmation also returns 0, so the event is marked handled then too. The command
    // may have freed the node through namespace_observer, so nothing below reads it.
    if ((e->code == 0x802E || e->code == 0x803B) && deonsdelete(ui, outliner, e->node, 1) == 0)
        e->flags |= 0x1;
    return event_done(ui);
}

// ---- Nested namespaces

struct nested_data {
    // First field for the same reason as in namespace_data: object_of returns it.
    dep_namespace *ns;
};

// Namespaces with a non-zero host word are left out of the nested list, both when it is first
// filled and when one is added later.
bool library_namespace(dep_namespace *ns) { return ns->host_word != 0; }

// Adds a node at the end of the heading when the observed namespace reports a new child through
// event 0x8. Returns the error code if the node cannot be created.
uint32_t nested_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *child = reinterpret_cast<dep_namespace *>(argument);
    if (!(events & 0x8) || !child || library_namespace(child))
        return 0;
    deo_argument a{0x1, argument, 0, 0};
    if (!deonscreate(deognuicontext(t, outliner, node), outliner, node, DEO_LAST, &a))
        return caxercode(c);
    vuskrf(t, outliner, 0);
    return 0;
}

// Fills the heading with one node per direct child. Each deonscreate comes back here through
// namespace_accept for the child's own heading, so the whole subtree is built at once: for A
// holding B holding C, C's nodes are finished before B's, and B's before A's. The recursion ends
// at a namespace without children.
int nested_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *node, void *argument, intptr_t user,
                  vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    // Without a namespace in the argument the heading stands for the session's current one.
    auto *ns = (a->mask & 0x1) && a->object ? reinterpret_cast<dep_namespace *>(a->object)
                                            : dep_cx(session(ui))->current;
    auto *d = static_cast<nested_data *>(alloc(c, sizeof(nested_data)));
    if (!d || !ns) {
        release(c, d);
        caxer0push(c, deoid("na", 1));
        return 1;
    }
    d->ns = ns;
    bool ok = true;
    ca_list *all = dep_cx(session(ui))->namespaces;
    // The list is flat and holds namespaces of every level, so children are picked by their parent
    // pointer. A missing list counts as empty.
    for (int32_t i = 0, n = all ? calpnitems(c, all) : 0; ok && i < n; ++i) {
        auto *child = reinterpret_cast<dep_namespace *>(calpitem(c, all, i));
        if (child->parent != ns || library_namespace(child))
            continue;
        deo_argument one{0x1, reinterpret_cast<uintptr_t>(child), 0, 0};
        ok = deonscreate(ui, outliner, node, DEO_LAST, &one) != nullptr;
    }
    // Registered only after the loop succeeded, so a failure needs no unobserve.
    if (ok)
        ok = observe(c, ns->observers, 0x8, nested_observer, node, outliner) == 0;
    if (!ok) {
        deogndchildren(t, outliner, node);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x8;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

int nested_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    if (e->code == VUSK_FREED) {
        auto *d = data_of<nested_data>(t, outliner, e->node);
        // An unaccepted node has no data: there is nothing to unobserve, and release ignores the
        // null.
        if (d)
            unobserve(c, d->ns->observers, e->node);
        release(c, d);
        return 0;
    }
    return event_done(ui);
}

} // namespace

vusk_node *deonscreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deons", namespace_accept, namespace_handler, r, p, a);
}
vusk_node *deonacreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deona", nested_accept, nested_handler, r, p, a);
}

// Returns 0 both when the command ran and when the user declined. The node is not removed here;
// namespace_observer does that once the namespace reports its deletion.
uint32_t deonsdelete(deu_context *ui, ui_view *outliner, vusk_node *node, int32_t confirm)
{
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<namespace_data>(deucxtoolkit(ui), outliner, node);
    if (!d) {
        caxer0push(c, deoid("ns", 2));
        return caxercode(c);
    }
    // Both strings are copies, so neither the dialog nor the command depends on the node's data
    // staying alive.
    const std::string name = d->name, path = path_of(c, d->ns);
    if (confirm) {
        const char *const args[1] = {name.c_str()};
        int32_t answer = 0;
        if (deucxconfirm(ui, deoid("ns", 1), 1, args, &answer))
            return caxercode(c);
        if (answer != 1)
            return 0;
    }
    return run_command(ui, caxidencode("decdl", 1), caxidencode("deikw", 93), path.c_str());
}

// Looks at the direct children of parent only and compares object pointers, not names. Null when
// none matches.
vusk_node *deoolfind(ut_context *t, ui_view *outliner, vusk_node *parent, dep_open_library *library)
{
    for (vusk_node *n = vuskngn(t, outliner, parent, kFirstChild); n; n = vuskngn(t, outliner, n, kNextSibling))
        if (object_of(t, outliner, n) == reinterpret_cast<uintptr_t>(library))
            return n;
    return nullptr;
}

uint32_t deooldelete(ca_context *c, deu_context *ui, ui_view *outliner, vusk_node *node)
{
    auto *library = reinterpret_cast<dep_open_library *>(object_of(deucxtoolkit(ui), outliner, node));
    if (!library || !library->ns) {
        caxer0push(c, deoid("ol", 2));
        return caxercode(c);
    }
    const std::string name = library->ns->name ? library->ns->name : "";
    depol_request state{};
    // Only the modified flag is asked for; it decides whether the user is questioned at all.
    state.mask = 0x80;
    if (depolget(c, library, &state))
        return caxercode(c);
    const bool modified = state.modified != 0;
    bool save = false;
    if (modified) {
        const char *const args[1] = {name.c_str()};
        int32_t answer = 0;
        if (deucx3confirm(ui, deoid("ol", 2), 1, args, &answer))
            return caxercode(c);
        // Answer 2 abandons the close and counts as success. Answer 1 saves, and any other answer
        // closes without saving.
        if (answer == 2)
            return 0;
        save = answer == 1;
    }
    // Keyword 96 is used only for a modified library the user chose not to save. Modified with
    // answer 1 gives 76, and so does an unmodified library, which never reaches the question.
    return run_command(ui, caxidencode("deccl", 1), caxidencode("deikw", 22), name.c_str(),
                       caxidencode("deikw", modified && !save ? 96 : 76), nullptr);
}

uint32_t deoolcompile(ca_context *c, deu_context *ui, ui_view *outliner, vusk_node *node, int32_t changed_only)
{
    // The library's units compiled one at a time in the compile progress window, all of them
    // anew or only those without code.
    auto *library = reinterpret_cast<dep_open_library *>(object_of(deucxtoolkit(ui), outliner, node));
    if (!library || !library->ns) {
        caxer0push(c, deoid("ol", 2));
        return caxercode(c);
    }
    deucx_request u{};
    u.mask = 0x1;
    if (deucxget(ui, &u) != 0 || !u.session)
        return caxercode(c);
    deplc_request j{};
    j.mask = 0x1 | 0x40;
    j.library = library;
    j.compile_only = changed_only ? 1 : 0;
    dep_compile_cursor *job = deplccreate(c, u.session, &j);
    if (!job)
        return caxercode(c);
    std::string name = library->ns->name ? library->ns->name : "";
    deuic_request r{};
    r.mask = 0x10 | 0x400;
    r.job = job;
    // The title points into name, which therefore has to outlive the deuicopen call.
    r.title_object = name.data();
    r.title_object_length = uint32_t(name.size());
    if (!deuicopen(ui, &r)) {
        // The job is destroyed here only when the window did not open; after a successful open
        // this function no longer touches it.
        deplcdestroy(c, job);
        return caxercode(c);
    }
    return 0;
}

// Builds a store command for the unit behind the node and has the interpreter run it. A null owner
// is allowed and adds no owner keyword.
uint32_t deopustore(deu_context *ui, ui_view *outliner, vusk_node *node, dep_owner *owner)
{
    ca_context *c = deucxsyscontext(ui);
    ut_context *t = deucxtoolkit(ui);
    auto *unit = reinterpret_cast<dep_progunit *>(object_of(t, outliner, node));
    if (!unit) {
        caxer0push(c, deoid("pu", 2));
        return caxercode(c);
    }
    // Every path after this call must reach the matching uiwsbs(t, 0) at the end, so later
    // failures are carried in status or ignored rather than returned early.
    if (int status = uiwsbs(t, -1))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    const char *name = dep_unit_name(c, unit);
    const std::string unit_name = name ? name : "";
    const uint32_t kind = dep_unit_kind(unit);
    std::string user, owner_name;
    depcx_request q{};
    q.mask0 = DEPCX_MASK1_PRESENT;
    q.mask1 = 0x100;
    depcxget(session(ui), &q);
    // Without a connection user stays empty, and the store still goes on to the interpreter.
    if (auto *db = static_cast<dep_connection_object *>(q.connection_object)) {
        depdb_request r{};
        r.mask = 0x1;
        if (depdbget(c, db, &r) == 0 && r.user)
            user = r.user;
        dep_free(c, r.user);
    }
    if (owner) {
        depow_request r{};
        r.mask = 0x1;
        if (depowget(c, owner, &r) == 0 && r.name)
            owner_name = r.name;
        dep_free(c, r.name);
    }
    const char *const v_name[1] = {unit_name.c_str()};
    const char *const v_owner[1] = {owner_name.c_str()};
    // Three slots are the maximum: the unit name always, then at most one spec or body keyword and
    // one owner.
    deukd_argument args[3];
    uint32_t n = 0;
    args[n++] = {caxidencode("deikw", (kind & 0x0C) ? 28 : 46), v_name, 1, 0};
    const bool spec = (kind & 0x54) != 0, body = (kind & 0xAA) != 0;
    // The keyword is added only when the kind falls on one side. Kind 0x04 meets 0x54 but not 0xAA
    // and gives 44; 0x08 meets only 0xAA and gives 7; 0x0C meets both and adds none.
    if (spec != body)
        args[n++] = {caxidencode("deikw", spec ? 44 : 7), nullptr, 0, 0};
    // The connected user's own units are stored without naming the owner.
    if (!owner_name.empty() && !same_name(c, session(ui), owner_name.c_str(), user.c_str()))
        args[n++] = {caxidencode("deikw", 103), v_owner, 1, 0};
    char line[256];
    // args points into unit_name and owner_name, so both must live until the line is formatted. A
    // formatting error skips the interpreter and becomes the result.
    uint32_t status = deukdformatcmd(c, ui, line, sizeof line, caxidencode("decsr", 1), args, n);
    if (!status)
        status = deucxinterpret(ui, line);
    uiwsbs(t, 0);
    return status;
}
