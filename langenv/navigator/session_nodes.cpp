// The top of a session's tree and the informational branches below program units: the
// invisible session root with its fixed headings, the built-in packages heading with a node per
// package, the extension packages node (hidden until a host registers one), the references and
// referenced-by headings of a unit and their text leaves; with the helpers every class uses.
//
// Entry points: deocxclasscreate, deocxcreate, deobscreate, deobucreate, deoexcreate,
// deobhcreate, deofhcreate, deofncreate, deofnreferences.
#include "navigator_internal.h"

#include <cstdio>
#include <string>
#include <vector>

namespace deo {

namespace {
// Stores the caller's pointer in the item, not a copy, so the string must stay valid until the
// node attributes have been read. A null text becomes the empty string with value 0; otherwise
// value holds the byte length, so "SCOTT" gives 5.
void text_item(vusk_item &item, const char *text, uint32_t flags)
{
    item = vusk_item{};
    item.kind = 1;
    item.text = ui_string{const_cast<char *>(text ? text : ""), -1, 0};
    item.value = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    item.flags = flags;
}
// Assigning a fresh vusk_item first clears whatever the slot held before, so only kind and flags
// are non-zero afterwards.
void box_item(vusk_item &item)
{
    item = vusk_item{};
    item.kind = 3;
    item.flags = 0x1;
}
} // namespace

// Fills in the look of a heading row: the box, then the label, in font 1 where the other two row
// builders use font 0. The mask is OR-ed, so bits the accept routine has set before or sets later
// survive.
void heading_items(vusk_node_attrs *attrs, const char *label)
{
    attrs->mask |= 0x10 | 0x40;
    attrs->font_index = 1;
    attrs->item_count = 2;
    box_item(attrs->items[0]);
    text_item(attrs->items[1], label, 129);
}

// The three-item row: box, image, name. The image goes between the other two, so the name sits at
// index 2 here, while headings and leaves have their text at index 1. Callers pass a name owned by
// the node's own data.
void object_items(vusk_node_attrs *attrs, int32_t image_slot, const char *name)
{
    attrs->mask |= 0x10 | 0x40;
    attrs->font_index = 0;
    attrs->item_count = 3;
    box_item(attrs->items[0]);
    attrs->items[1] = vusk_item{};
    attrs->items[1].kind = 2;
    attrs->items[1].value = image_slot;
    attrs->items[1].flags = 0x1;
    text_item(attrs->items[2], name, 129);
}

void leaf_items(vusk_node_attrs *attrs, const char *text)
{
    attrs->mask |= 0x10 | 0x40;
    attrs->font_index = 0;
    attrs->item_count = 2;
    box_item(attrs->items[0]);
    text_item(attrs->items[1], text, 129);
}

// Asks the toolkit for the label of a class and falls back to "" both when the query fails and
// when the class has no label, so callers can hand the result on without a null check.
const char *class_label(ut_context *t, ui_view *outliner, vusk_class *cls)
{
    vusk_class_attrs a{};
    a.mask = 0x2;
    return vuskcg(t, outliner, cls, &a) == 0 && a.label ? a.label : "";
}

// Common path of the create functions for every class here except the session root: get the class,
// then create one node of it. A null result means that the class or the node could not be made.
vusk_node *create_node(deu_context *ui, ui_view *outliner, const char *name, vusk_init_fn accept,
                       vusk_handler_fn handler, vusk_node *relative, uint8_t position, deo_argument *a)
{
    // The two letters after "deo" select the message number that goes with the class: "deobs"
    // gives 'b','s'. A name therefore needs at least five characters. The array has no terminator,
    // so it must not be used as a C string.
    const char letters[2] = {name[3], name[4]};
    vusk_class *cls = deognclasscreate(ui, outliner, name, deoid(letters, 1), accept, handler);
    if (!cls)
        return nullptr;
    // The accept routines read a->mask without testing a, so a caller's null argument is replaced
    // by an empty one whose mask says that no field is present.
    deo_argument none{};
    return vusknc(deucxtoolkit(ui), outliner, cls, a ? a : &none, relative, position);
}

// Registers callback with the node as key and the outliner as client data, which is how the
// observers below get both back. The node is also what unobserve is given later. Without a list
// nothing is registered and 0 is returned, so callers carry on as if it had succeeded.
uint32_t observe(ca_context *c, ca_list *list, uint32_t events, caob_callback_fn callback, vusk_node *node,
                 ui_view *outliner)
{
    if (!list)
        return 0;
    caob_attributes o{};
    o.mask = 15;
    o.event_mask = events;
    o.callback = callback;
    o.key = reinterpret_cast<uintptr_t>(node);
    o.client = reinterpret_cast<uintptr_t>(outliner);
    return caobappend(c, list, &o);
}

// Looks up a message and returns a copy, or an empty string when it isn't found. The returned
// buffer belongs to this function, so it is copied by length first and released afterwards.
std::string message_text(deu_context *ui, uint32_t id)
{
    ca_context *c = deucxsyscontext(ui);
    char *text = nullptr;
    uint32_t length = 0;
    const int32_t before = caxernerrors(c);
    std::string out;
    if (depstfind(c, session(ui), 0, id, &text, &length) == 0 && text)
        out.assign(text, length);
    release(c, text);
    // A failed lookup must not leave errors behind for the caller, while errors that were already
    // there must stay. With 2 errors before and 3 after the lookup, one is popped and the count is
    // back at 2.
    while (caxernerrors(c) > before)
        caxerpop(c);
    return out;
}

// Builds a command line from up to two keyword arguments and has it interpreted. Keyword 0 means
// that the argument is absent, and a null value gives a keyword without a value. first_as_is
// affects the first argument alone.
uint32_t run_command(deu_context *ui, uint32_t command, uint32_t keyword, const char *value, uint32_t keyword2,
                     const char *value2, bool first_as_is)
{
    ca_context *c = deucxsyscontext(ui);
    deukd_argument args[2] = {};
    // n counts the arguments really filled in, so a call with keyword 0 and a non-zero keyword2
    // puts the second argument into args[0] and leaves no gap.
    uint32_t n = 0;
    const char *const v1[1] = {value};
    const char *const v2[1] = {value2};
    if (keyword) {
        args[n].keyword = keyword;
        args[n].values = value ? v1 : nullptr;
        args[n].count = value ? 1 : 0;
        args[n].flags = first_as_is ? 1u : 0u;
        ++n;
    }
    if (keyword2) {
        args[n].keyword = keyword2;
        args[n].values = value2 ? v2 : nullptr;
        args[n].count = value2 ? 1 : 0;
        ++n;
    }
    char line[256];
    // When the command can't be formatted into the buffer, nothing is interpreted and the error
    // code on the context is returned.
    if (deukdformatcmd(c, ui, line, sizeof line, command, args, n))
        return caxercode(c);
    return deucxinterpret(ui, line);
}

} // namespace deo

using namespace deo;

namespace {

// ---- The session root

struct root_data {
    dep_session *session;
};

// Builds the fixed first level of the tree at once, unlike the nodes below that wait to be opened.
// The session comes from the argument if bit 0x1 is set and the object is not null, otherwise from
// the UI context.
int root_accept(ut_context *t, ui_view *outliner, vusk_class *, vusk_node *node, void *argument, intptr_t user,
                vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    dep_session *s = (a->mask & 0x1) && a->object ? reinterpret_cast<dep_session *>(a->object) : session(ui);
    if (!s) {
        caxer0push(c, deoid("cx", 2));
        return 1;
    }
    auto *d = static_cast<root_data *>(alloc(c, sizeof(root_data)));
    if (!d) {
        caxer0push(c, deoid("cx", 1));
        return 1;
    }
    d->session = s;
    depcx_request r{};
    r.mask0 = 0x4000000u | DEPCX_MASK1_PRESENT;
    r.mask1 = 0x8;
    depcxget(s, &r);
    // A session without a root namespace falls back to its current one. The same namespace
    // argument serves the first child and the deoal node; the other children get an empty
    // argument.
    dep_namespace *main_ns = r.root_namespace ? r.root_namespace : dep_cx(s)->current;
    deo_argument ns_arg{0x1, reinterpret_cast<uintptr_t>(main_ns), 0, 0};
    deo_argument none{};
    // The first child is placed with DEO_FIRST and the later ones with DEO_LAST, so the order of
    // these calls is the order on screen. Each step runs only if ok is still true, so the first
    // failure skips the rest.
    bool ok = deopscreate(ui, outliner, node, DEO_FIRST, &ns_arg) != nullptr;
    // Only a session that keeps open libraries (its first flag) shows their heading.
    if (ok && r.host_lookup)
        ok = deolscreate(ui, outliner, node, DEO_LAST, &none) != nullptr;
    if (ok)
        ok = deoalcreate(ui, outliner, node, DEO_LAST, &ns_arg) != nullptr;
    if (ok)
        ok = deobscreate(ui, outliner, node, DEO_LAST, &none) != nullptr;
    if (ok)
        ok = deodacreate(ui, outliner, node, DEO_LAST, &none) != nullptr;
    if (ok)
        ok = deomscreate(ui, outliner, node, DEO_LAST, &none) != nullptr;
    if (ok)
        ok = deodbcreate(ui, outliner, node, DEO_LAST, &none) != nullptr;
    // Some children may already exist when a later one fails. They are removed here before the
    // root's data is released, and the non-zero result reports that the node was not accepted.
    if (!ok) {
        deogndchildren(t, outliner, node);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8 | 0x10;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 11;
    // No items means nothing is drawn for the root itself; only its children show.
    attrs->item_count = 0;
    return 0;
}

int root_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    // The data pointer is read back from the node and released when the node goes. The children
    // have their own handlers, so nothing else is cleaned up here.
    if (e->code == VUSK_FREED)
        release(deucxsyscontext(reinterpret_cast<deu_context *>(user)),
                reinterpret_cast<void *>(vuskngd(t, outliner, e->node)));
    return 0;
}

} // namespace

namespace {

// ---- Built-in packages

bool is_package_spec(const dep_progunit *u) { return dep_unit_kind(u) == DEP_KIND_PACKAGE_SPEC; }
// The builtin field is read only when bit 0x200 of mask2 is set; without that bit the unit counts
// as not built in.
bool is_builtin(const dep_progunit *u) { return (u->fields.mask2 & 0x200) && u->fields.builtin; }
// The host's own packages (depcxpackage) are the session's extension packages.
bool is_extension(dep_progunit *u)
{
    // The test goes by name: a unit is an extension if the host has package source under that
    // name. A unit without a name is not one.
    dep_session_context *cx = dep_cx(u->session);
    const char *name = dep_unit_name(cx->context, u);
    return name && dep_host_package_source(cx, name) != nullptr;
}

// Kept for the life of the heading because the observer needs the filter again for packages that
// appear later, and the handler needs the session to find the observer list.
struct packages_data {
    dep_session *session;
    deo_filter_fn filter;
    uintptr_t filter_data;
};

// No filter means that every unit passes; otherwise any non-zero answer lets the unit through.
bool accepted(ca_context *c, deo_filter_fn filter, uintptr_t data, dep_progunit *u)
{
    return !filter || filter(c, u, data) != 0;
}

// Adds a package node when a unit turns up after the heading was built. It applies the same tests
// as packages_accept, with extensions excluded because extensions_observer takes care of those.
// Events that don't concern the heading return 0, which is not an error.
uint32_t packages_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<packages_data>(t, outliner, node);
    auto *u = reinterpret_cast<dep_progunit *>(argument);
    if (!d || !(events & 0x1) || !u || !is_builtin(u) || !is_package_spec(u) || is_extension(u) ||
        !accepted(c, d->filter, d->filter_data, u))
        return 0;
    deu_context *ui = deognuicontext(t, outliner, node);
    deo_argument a{0x1, argument, 0, 0};
    if (!deobucreate(ui, outliner, node, DEO_LAST, &a))
        return caxercode(c);
    vuskrf(t, outliner, 0);
    return 0;
}

// Sorts the package specifications of the root namespace into extensions and built-ins, creates
// the extension node and one node per built-in, then starts observing. All this happens on
// creation, not on opening.
int packages_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *node, void *argument, intptr_t user,
                    vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (deucxolninit(ui, outliner, node, nullptr, a, attrs) != 0)
        return 1;
    dep_session *s = (a->mask & 0x1) && a->object ? reinterpret_cast<dep_session *>(a->object) : session(ui);
    auto *d = static_cast<packages_data *>(alloc(c, sizeof(packages_data)));
    if (!d) {
        caxer0push(c, deoid("bs", 1));
        return 1;
    }
    d->session = s;
    d->filter = (a->mask & 0x2) ? reinterpret_cast<deo_filter_fn>(a->second) : nullptr;
    d->filter_data = (a->mask & 0x2) ? a->third : 0;
    ca_list *extensions = calpcreate(c, 0, nullptr);
    std::vector<dep_progunit *> builtins;
    // The root namespace is preferred and the current one is the fallback. If both are null, the
    // loop count is 0 and the heading has just the extension node.
    dep_namespace *ns = dep_cx(s)->root ? dep_cx(s)->root : dep_cx(s)->current;
    for (int32_t i = 0, n = ns ? calpnitems(c, ns->units) : 0; extensions && i < n; ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, ns->units, i));
        if (!is_package_spec(u) || !accepted(c, d->filter, d->filter_data, u))
            continue;
        // The extension test comes first, so a package that is both an extension and marked
        // built-in appears only under the extension node and not twice.
        if (is_extension(u))
            calpinsert(c, extensions, -2, reinterpret_cast<uintptr_t>(u));
        else if (is_builtin(u))
            builtins.push_back(u);
    }
    // Passes the list on together with the caller's filter, if there was one. With an incoming
    // mask of 0x2 or 0x3 the new mask is 0x3; with 0 or 0x1 it is 0x1 and the filter fields are
    // ignored.
    deo_argument ex{0x1 | (a->mask & 0x2), reinterpret_cast<uintptr_t>(extensions), a->second, a->third};
    // The node is created even for an empty list, since it must exist to be shown when a first
    // extension arrives. If the list itself could not be created, ok is false and the clean-up
    // below runs.
    bool ok = extensions && deoexcreate(ui, outliner, node, DEO_FIRST, &ex) != nullptr;
    for (size_t i = 0; ok && i < builtins.size(); ++i) {
        deo_argument b{0x1, reinterpret_cast<uintptr_t>(builtins[i]), 0, 0};
        ok = deobucreate(ui, outliner, node, DEO_LAST, &b) != nullptr;
    }
    // extensions_accept works on its own copy of the list, so this one can be destroyed whether or
    // not the node was made.
    if (extensions)
        calpdestroy(c, extensions);
    // Observing comes last, so the failure path below never has a registration to take back.
    if (ok)
        ok = observe(c, dep_cx(s)->observers, 0x1, packages_observer, node, outliner) == 0;
    if (!ok) {
        deogndchildren(t, outliner, node);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 8;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

int packages_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    if (e->code == VUSK_FREED) {
        ca_context *c = deucxsyscontext(ui);
        auto *d = data_of<packages_data>(t, outliner, e->node);
        // The observer reaches this data through the node, so the registration is removed before
        // the data is released. The reverse order would leave a window in which a callback finds
        // freed memory.
        if (d)
            unobserve(c, dep_cx(d->session)->observers, e->node);
        release(c, d);
        return 0;
    }
    return event_done(ui);
}

// ---- One built-in package

struct package_data {
    dep_progunit *unit;
    char *name;
    // Non-zero until the subprograms have been loaded. It is never set again, so closing and
    // reopening the node does not load them twice.
    int32_t pending;
};

int package_accept(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t user,
                   vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("bu", 2));
        return 1;
    }
    auto *u = reinterpret_cast<dep_progunit *>(a->object);
    auto *d = static_cast<package_data *>(alloc(c, sizeof(package_data)));
    const char *name = dep_unit_name(c, u);
    // Both allocation failures share one path. The name is copied because the node's row points at
    // d->name, which then lives as long as the node data; a unit without a name gets an empty
    // label.
    if (!d || !(d->name = deo::strdup(c, name ? name : ""))) {
        release(c, d);
        caxer0push(c, deoid("bu", 1));
        return 1;
    }
    d->unit = u;
    d->pending = 1;
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 24;
    object_items(attrs, 2, d->name);
    return 0;
}

int package_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<package_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d)
            release(c, d->name);
        release(c, d);
        return 0;
    }
    if ((e->code == VUSK_OPEN || e->code == 0x8031) && d && d->pending) {
        // Cleared before the load, so another open event finds nothing to do and the subprograms
        // are not added a second time.
        d->pending = 0;
        vusknsn(t, outliner, e->node, 0x10, 0);
        vuskrf(t, outliner, 0);
        // The last argument asks for prepared call texts, so these subprogram nodes hold finished
        // strings and don't go back to the package's syntax tree when one is pasted.
        deosbsubprograms(ui, outliner, e->node, d->unit, 1);
        vuskrf(t, outliner, 0);
    }
    return event_done(ui);
}

// ---- The host's extension packages

struct extensions_data {
    ca_list *packages;
    char *title;
    int32_t pending;
    deo_filter_fn filter;
    uintptr_t filter_data;
    dep_session *session;
};

// Records a newly arrived extension package in the node's list. It creates no child node itself;
// the list is turned into subprogram nodes when the node is opened.
uint32_t extensions_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<extensions_data>(t, outliner, node);
    auto *u = reinterpret_cast<dep_progunit *>(argument);
    if (!d || !(events & 0x1) || !u || !is_package_spec(u) || !is_extension(u))
        return 0;
    // Must be read before the insert, because afterwards the list is never empty. Only the step
    // from no package to one has to make the node visible.
    const bool was_empty = calpnitems(c, d->packages) == 0;
    if (calpinsert(c, d->packages, -2, argument))
        return caxercode(c);
    if (was_empty)
        vusknsn(t, outliner, node, 0x2, 0);
    vuskrf(t, outliner, 0);
    return 0;
}

// Expects a list of packages as its object, copies it and builds the row. Unlike the single
// package node, the title comes from the UI context if one is set there, and from the class label
// otherwise.
int extensions_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *node, void *argument,
                      intptr_t user, vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (deucxolninit(ui, outliner, node, nullptr, a, attrs) != 0)
        return 1;
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("ex", 2));
        return 1;
    }
    auto *d = static_cast<extensions_data *>(alloc(c, sizeof(extensions_data)));
    if (!d) {
        caxer0push(c, deoid("ex", 1));
        return 1;
    }
    // The failure path below looks at packages and title, so both must be null until they have
    // been set.
    std::memset(d, 0, sizeof *d);
    d->session = session(ui);
    d->pending = 1;
    d->filter = (a->mask & 0x2) ? reinterpret_cast<deo_filter_fn>(a->second) : nullptr;
    d->filter_data = (a->mask & 0x2) ? a->third : 0;
    d->packages = calpcpy(c, reinterpret_cast<ca_list *>(a->object));
    deucx_request title{};
    title.mask = 0x400000;
    deucxget(ui, &title);
    const char *text = title.navigator_label && *title.navigator_label ? title.navigator_label
                                                                        : class_label(t, outliner, cls);
    // The text may point into the label fetched above, so it is copied before that label is
    // released.
    d->title = deo::strdup(c, text);
    release(c, title.navigator_label);
    if (!d->packages || !d->title ||
        observe(c, dep_cx(d->session)->observers, 0x1, extensions_observer, node, outliner) != 0) {
        if (d->packages)
            calpdestroy(c, d->packages);
        release(c, d->title);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    // 26 is 24 plus bit 0x2, the bit that extensions_observer switches off on the first insert. An
    // empty list thus starts hidden, and ends up in state 24 like a node that had packages from
    // the start.
    attrs->state = calpnitems(c, d->packages) ? 24 : 26;
    object_items(attrs, 2, d->title);
    return 0;
}

// Loads the subprograms on open and throws them away on close, so each opening reads the package
// list afresh and includes packages added in between.
int extensions_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<extensions_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d) {
            unobserve(c, dep_cx(d->session)->observers, e->node);
            calpdestroy(c, d->packages);
            release(c, d->title);
        }
        release(c, d);
        return 0;
    }
    if ((e->code == VUSK_OPEN || e->code == 0x8031) && d && d->pending) {
        d->pending = 0;
        vusknsn(t, outliner, e->node, 0x10, 0);
        vuskrf(t, outliner, 0);
        // One list is passed for all packages and deosbappend inserts in name order, so the
        // subprograms of different packages are mixed alphabetically instead of being grouped by
        // package.
        std::vector<deo_subprogram> all;
        uint32_t status = 0;
        for (int32_t i = 0, n = calpnitems(c, d->packages); i < n && !status; ++i)
            status = deosbappend(c, d->session, all, reinterpret_cast<dep_progunit *>(calpitem(c, d->packages, i)), 1,
                                 nullptr, 0);
        for (size_t i = 0; i < all.size() && !status; ++i) {
            // Mask 0x7 marks all three values as present: the unit, the declaration's tree node,
            // and 1 to have the call texts prepared while the tree is at hand.
            deo_argument a{0x7, reinterpret_cast<uintptr_t>(all[i].unit), all[i].node, 1};
            if (!deosbcreate(ui, outliner, e->node, DEO_LAST, &a))
                status = caxercode(c);
        }
        vuskrf(t, outliner, 0);
    } else if ((e->code == VUSK_CLOSE || e->code == 0x8032) && d && !d->pending) {
        deogndchildren(t, outliner, e->node);
        e->flags |= 0x1;
        vusknsn(t, outliner, e->node, 0x10, 1);
        vusknsn(t, outliner, e->node, 0x1, 0);
        // Set again after the children are gone, so that the next open rebuilds them. Without it
        // the node would open empty.
        d->pending = 1;
        vuskrf(t, outliner, 0);
    }
    return event_done(ui);
}

// ---- References and referenced-by headings, text leaves

struct reference_data {
    dep_progunit *unit;
    int32_t pending;
};

// Shared by both headings, which differ only in the class label and in the letters that select the
// error message. It stores the unit; the references themselves are looked up on the first open.
int references_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *, void *argument, intptr_t user,
                      vusk_node_attrs *attrs, const char *letters)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid(letters, 2));
        return 1;
    }
    auto *d = static_cast<reference_data *>(alloc(c, sizeof(reference_data)));
    if (!d) {
        caxer0push(c, deoid(letters, 1));
        return 1;
    }
    d->unit = reinterpret_cast<dep_progunit *>(a->object);
    d->pending = 1;
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 24;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

int referenced_by_accept(ut_context *t, ui_view *o, vusk_class *cls, vusk_node *n, void *a, intptr_t u,
                         vusk_node_attrs *attrs)
{
    return references_accept(t, o, cls, n, a, u, attrs, "bh");
}
int refers_to_accept(ut_context *t, ui_view *o, vusk_class *cls, vusk_node *n, void *a, intptr_t u,
                     vusk_node_attrs *attrs)
{
    return references_accept(t, o, cls, n, a, u, attrs, "fh");
}

// With users true the children are the units that depend on this one, otherwise the units it
// depends on. They are read once, at the first open, and kept through later closes.
int references_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user, bool users)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<reference_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        release(c, d);
        return 0;
    }
    if ((e->code == VUSK_OPEN || e->code == 0x8031) && d && d->pending) {
        vusknsn(t, outliner, e->node, 0x10, 0);
        d->pending = 0;
        vuskrf(t, outliner, 0);
        if (users)
            deorbreferences(ui, outliner, e->node, d->unit);
        else
            deofnreferences(ui, outliner, e->node, d->unit);
        vuskrf(t, outliner, 0);
    }
    return event_done(ui);
}
int referenced_by_handler(ut_context *t, ui_view *o, vusk_class *cls, vusk_event *e, intptr_t u)
{
    (void)cls;
    return references_handler(t, o, cls, e, u, true);
}
int refers_to_handler(ut_context *t, ui_view *o, vusk_class *cls, vusk_event *e, intptr_t u)
{
    return references_handler(t, o, cls, e, u, false);
}

int leaf_accept(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t user,
                vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("fn", 2));
        return 1;
    }
    // The text is copied because callers may pass a temporary; deofnreferences hands over a local
    // buffer that it rewrites for each line.
    char *text = deo::strdup(c, reinterpret_cast<const char *>(a->object));
    if (!text) {
        caxer0push(c, deoid("fn", 1));
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    // The string itself is the node data, with no struct around it, so leaf_handler releases the
    // pointer just as it reads it from the node.
    attrs->user_data = reinterpret_cast<intptr_t>(text);
    attrs->state = 0;
    leaf_items(attrs, text);
    return 0;
}

int leaf_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    if (e->code == VUSK_FREED)
        release(deucxsyscontext(reinterpret_cast<deu_context *>(user)),
                reinterpret_cast<void *>(vuskngd(t, outliner, e->node)));
    return 0;
}

} // namespace

vusk_class *deocxclasscreate(deu_context *ui, ui_view *outliner)
{
    ut_context *t = deucxtoolkit(ui);
    // The class is looked up first, so repeated calls for one outliner share a single class and
    // only the first creates it.
    if (vusk_class *found = vuskcfd(t, outliner, "deocx"))
        return found;
    vusk_class_attrs a{};
    a.mask = 0x1 | 0x8 | 0x10 | 0x20;
    a.name = "deocx";
    // This value comes back as the user argument of root_accept and root_handler, which cast it to
    // the UI context.
    a.user_data = reinterpret_cast<intptr_t>(ui);
    a.init = root_accept;
    a.handler = root_handler;
    return vuskcc(t, outliner, &a);
}

// Does for the root what create_node does for the other classes, including the empty argument in
// place of a null one, because root_accept reads the mask unchecked.
vusk_node *deocxcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a)
{
    vusk_class *cls = deocxclasscreate(ui, outliner);
    if (!cls)
        return nullptr;
    deo_argument none{};
    return vusknc(deucxtoolkit(ui), outliner, cls, a ? a : &none, relative, position);
}

vusk_node *deobscreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deobs", packages_accept, packages_handler, r, p, a);
}
vusk_node *deobucreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deobu", package_accept, package_handler, r, p, a);
}
vusk_node *deoexcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deoex", extensions_accept, extensions_handler, r, p, a);
}
vusk_node *deobhcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deobh", referenced_by_accept, referenced_by_handler, r, p, a);
}
vusk_node *deofhcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deofh", refers_to_accept, refers_to_handler, r, p, a);
}
vusk_node *deofncreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deofn", leaf_accept, leaf_handler, r, p, a);
}

// Adds one text leaf per unit that the given unit depends on. A failure part-way leaves the leaves
// created so far under the node and returns the error code.
uint32_t deofnreferences(deu_context *ui, ui_view *outliner, vusk_node *node, dep_progunit *unit)
{
    ca_context *c = deucxsyscontext(ui);
    deppu_request r{};
    r.mask1 = 0x400000;
    if (deppuget(c, unit, &r))
        return caxercode(c);
    for (int32_t i = 0, n = r.depends_on ? calpnitems(c, r.depends_on) : 0; i < n; ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, r.depends_on, i));
        const char *name = dep_unit_name(c, u);
        // STANDARD is left out because PL/SQL units refer to it implicitly, so listing it would
        // tell the user nothing. Extension packages and units without a name are skipped too.
        if (!name || is_extension(u) || same_name(c, u->session, name, "STANDARD"))
            continue;
        char line[160];
        // A line shows the name with the unit's kind in brackets. The buffer holds 159 characters
        // and the terminator; snprintf cuts off anything longer.
        std::snprintf(line, sizeof line, "%s (%s)", name, depputname(c, u->session, dep_unit_kind(u)));
        deo_argument a{0x1, reinterpret_cast<uintptr_t>(line), 0, 0};
        if (!deofncreate(ui, outliner, node, DEO_LAST, &a))
            return caxercode(c);
    }
    return 0;
}
