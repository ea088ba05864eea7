// The fixed headings below the session root beside the program units: the attached libraries
// of a namespace with a node per library (in the namespace's search order, following attach
// and detach) and the open libraries with a node per library, showing its units and attached
// libraries.

//
// Entry points: deoalcreate, deolicreate, deolccreate, deolifind, deolicandrop, deolidetach,
// deolimove, deolidrop, deolcload, deolscreate, deoolcreate.
#include "navigator_internal.h"

#include "deud.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace deo;

namespace {

// A heading's user data: the object it lists (namespace or session) and its session.
struct heading_data {
    // attached_accept puts a namespace here and plain_accept the session itself, so code that
    // casts it back must know which heading it serves. The session is kept beside it because
    // heading_handler needs it at the end to find the observer list.
    uintptr_t object;
    dep_session *session;
};

// Gives an empty string both for a missing library and for a library without a readable name, so
// callers can compare and format the result without a null check.
std::string library_name(dep_library *l)
{
    const char *name = l ? dep_counted_chars(l->header.modname) : "";
    return name ? name : "";
}

// ---- One attached library and the units stored in it

struct library_data {
    // Borrowed from the namespace: a detach frees the attachment and the node with it, so nothing
    // read through this pointer may be kept across a detach command. The name below is the node's
    // own copy.
    dep_attached *attached;
    char *name;
};

// The text stored with the attachment wins over the library's own name. The detach and attach
// commands are built from this result, so both use the name the library was attached under.
std::string attached_name(dep_attached *l)
{
    return l->text ? std::string(l->text) : library_name(l->library);
}

// Only the label belongs to this record and is released with it in item_handler. The attachment
// and the entry are borrowed from the library, and deolcload reads both when the unit is loaded.
struct item_data {
    dep_attached *attached;
    depli_entry *item;
    char *label;
    int32_t pending;
};

int item_accept(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t user,
                vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    // A unit node needs two objects, the attachment in object and the library's entry in second;
    // library_accept fills in both when it creates its children.
    if (!(a->mask & 0x1) || !a->object || !a->second) {
        caxer0push(c, deoid("lc", 2));
        return 1;
    }
    auto *item = reinterpret_cast<depli_entry *>(a->second);
    // At most the first 30 characters of the unit's name go into the label. The string is a named
    // local because texts keeps a bare pointer into it until the label has been formatted.
    const std::string name = item->name ? std::string(item->name).substr(0, 30) : "";
    const char *texts[2] = {name.c_str(), depputname(c, session(ui), item->type)};
    char label[81];
    // Emptied first so that there is still a terminated string to copy if the formatting writes
    // nothing.
    label[0] = '\0';
    // A label that cannot be formatted well does not refuse the node. Only the errors added by the
    // formatting are popped, down to the earlier count, so errors already waiting stay in place.
    const int32_t before = caxernerrors(c);
    dexstprintf(c, label, sizeof label, message_text(ui, deoid("lc", 2)).c_str(), texts, 2, nullptr, 0);
    while (caxernerrors(c) > before)
        caxerpop(c);
    auto *d = static_cast<item_data *>(alloc(c, sizeof(item_data)));
    if (!d || !(d->label = deo::strdup(c, label))) {
        release(c, d);
        caxer0push(c, deoid("lc", 1));
        return 1;
    }
    d->attached = reinterpret_cast<dep_attached *>(a->object);
    d->item = item;
    // The record is filled in only after both allocations have succeeded, and attrs is touched
    // last, so the early returns leave the caller's attributes as they were.
    d->pending = 1;
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 24;
    leaf_items(attrs, d->label);
    attrs->items[1].flags = 131;
    return 0;
}

int item_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<item_data>(t, outliner, e->node);
    // The node is going away: its data is released and the handler returns without event_done,
    // unlike the path for other events.
    if (e->code == VUSK_FREED) {
        if (d)
            release(c, d->label);
        release(c, d);
        return 0;
    }
    return event_done(ui);
}

// Builds the child nodes while the library's own node is still being accepted. If one child fails,
// the children already made are removed and the node is refused as a whole.
int library_accept(ut_context *t, ui_view *outliner, vusk_class *, vusk_node *node, void *argument, intptr_t user,
                   vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    dep_session *s = session(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("li", 2));
        return 1;
    }
    auto *l = reinterpret_cast<dep_attached *>(a->object);
    auto *d = static_cast<library_data *>(alloc(c, sizeof(library_data)));
    if (!d || !(d->name = deo::strdup(c, attached_name(l).c_str()))) {
        release(c, d);
        caxer0push(c, deoid("li", 1));
        return 1;
    }
    d->attached = l;
    // The stored units by name, then the smaller kind first.
    std::vector<depli_entry *> items;
    // An attachment whose library is not there has no contents list; the node is still made, with
    // no children.
    ca_list *contents = l->library ? l->library->contents : nullptr;
    for (int32_t i = 0, n = contents ? calpnitems(c, contents) : 0; i < n; ++i)
        items.push_back(reinterpret_cast<depli_entry *>(calpitem(c, contents, i)));
    // A missing name sorts as an empty one, ahead of named units. For example, B of type 2, A of
    // type 4 and A of type 2 come out as A 2, A 4, B 2; entries equal in both keep the library's
    // order.
    std::stable_sort(items.begin(), items.end(), [&](const depli_entry *x, const depli_entry *y) {
        const int by_name = dep_casecmp(dep_cx(s), x->name ? x->name : "", y->name ? y->name : "");
        return by_name != 0 ? by_name < 0 : x->type < y->type;
    });
    vuskuss(t, outliner, 0x10, 1);
    bool ok = true;
    for (size_t i = 0; ok && i < items.size(); ++i) {
        // Carries the attachment along with the entry, since item_accept refuses an argument
        // lacking either.
        deo_argument one{0x1, a->object, reinterpret_cast<uintptr_t>(items[i]), 0};
        ok = deolccreate(ui, outliner, node, DEO_LAST, &one) != nullptr;
    }
    // Set back before ok is looked at, so the view setting is restored on the failing path too.
    vuskuss(t, outliner, 0x10, 0);
    if (!ok) {
        // The data has not been handed over through attrs yet, so the name and the record have to
        // be released here by hand.
        deogndchildren(t, outliner, node);
        release(c, d->name);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 1544;
    object_items(attrs, 4, d->name);
    attrs->items[2].flags = 131;
    // Cleared before it is filled so that the fourth item holds nothing but the three values set
    // here.
    attrs->items[3] = vusk_item{};
    attrs->items[3].kind = 2;
    attrs->items[3].value = 15;
    attrs->items[3].flags = 0x8 | 0x10;
    attrs->item_count = 4;
    return 0;
}

int library_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<library_data>(t, outliner, e->node);
    switch (e->code) {
    case VUSK_FREED:
        if (d)
            release(c, d->name);
        release(c, d);
        return 0;
    case 0x802E:
    // The node is not removed here. Detaching runs a command, and attached_observer drops the node
    // when the namespace reports the change; the flag is set only if the command succeeded.
    case 0x803B:
        if (deolidetach(ui, outliner, e->node) == 0)
            e->flags |= 0x1;
        break;
    case 0x8002:
        // Answers 2 when deolicandrop accepts the dragged nodes and 0 when it does not.
        e->answer = deolicandrop(t, outliner, e->selection) ? 2 : 0;
        break;
    case 0x8004:
        // Libraries dropped on a library go in front of it: this attachment is the anchor and the
        // node's parent is the heading they arrive at. A drop with nothing to move is marked as
        // done as well.
        if (!e->selection || !d)
            e->flags |= 0x1;
        else if (deolidrop(ui, outliner, e->selection, d->attached->ns, vuskngp(t, outliner, e->node), d->attached) == 0)
            e->flags |= 0x1;
        break;
    default:
        break;
    }
    return event_done(ui);
}

// ---- The attached libraries of a namespace

uint32_t attached_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client)
{
    // The key and the client are the node and the outliner that attached_accept gave to observe;
    // the argument is the attachment that the event is about.
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<heading_data>(t, outliner, node);
    auto *l = reinterpret_cast<dep_attached *>(argument);
    auto *ns = d ? reinterpret_cast<dep_namespace *>(d->object) : nullptr;
    // The observer list belongs to the session and not to one namespace, so a heading also hears
    // of attachments elsewhere and has to ignore those whose namespace is not its own.
    if (!ns || !l || l->ns != ns)
        return 0;
    if (events & 0x8) {
        for (vusk_node *n = vuskngn(t, outliner, node, kFirstChild); n; n = vuskngn(t, outliner, n, kNextSibling))
            if (object_of(t, outliner, n) == argument) {
                // The loop must stop here, because the destroyed node can no longer be asked for
                // its next sibling.
                vusknd(t, outliner, n);
                break;
            }
    } else if (events & 0x4) {
        // The new node goes where the attachment stands in the namespace's search order, not
        // simply at the end. When no neighbour is found to place it by, it becomes the last child
        // of the heading.
        uint8_t position = 0;
        vusk_node *anchor = deognrelnodepos(t, outliner, node, calpfind(c, ns->attached, argument), &position);
        deo_argument a{0x1, argument, 0, 0};
        if (!deolicreate(deognuicontext(t, outliner, node), outliner, anchor ? anchor : node,
                         anchor ? position : uint8_t(DEO_LAST), &a))
            return caxercode(c);
    }
    vuskrf(t, outliner, 0);
    return 0;
}

int attached_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *node, void *argument, intptr_t user,
                    vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    dep_session *s = session(ui);
    // Without a namespace in the argument the heading shows the session's current one, as it is at
    // this moment; the choice is stored and does not follow a later change.
    auto *ns = (a->mask & 0x1) && a->object ? reinterpret_cast<dep_namespace *>(a->object) : dep_cx(s)->current;
    auto *d = static_cast<heading_data *>(alloc(c, sizeof(heading_data)));
    if (!d) {
        caxer0push(c, deoid("al", 1));
        return 1;
    }
    d->object = reinterpret_cast<uintptr_t>(ns);
    d->session = s;
    // A missing namespace skips both the loop and the registration and falls into the common
    // failure path below.
    bool ok = ns != nullptr;
    for (int32_t i = 0, n = ok ? calpnitems(c, ns->attached) : 0; ok && i < n; ++i) {
        deo_argument la{0x1, calpitem(c, ns->attached, i), 0, 0};
        ok = deolicreate(ui, outliner, node, DEO_LAST, &la) != nullptr;
    }
    // Registered last, after the children exist, so that the failure path has only nodes and data
    // to undo and no registration to take back.
    if (ok)
        ok = observe(c, dep_cx(s)->observers, 0x4 | 0x8, attached_observer, node, outliner) == 0;
    if (!ok) {
        deogndchildren(t, outliner, node);
        release(c, d);
        // A child that failed may have pushed its own, more exact error; the general one is added
        // only when the stack is empty.
        if (!caxernerrors(c))
            caxer0push(c, deoid("al", 2));
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x8;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

int attached_handler(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_event *e, intptr_t user);

// ---- Headings whose entries come from the session as they open

int plain_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *, void *, intptr_t user,
                 vusk_node_attrs *attrs, const char *letters, uint32_t state)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = static_cast<heading_data *>(alloc(c, sizeof(heading_data)));
    if (!d) {
        caxer0push(c, deoid(letters, 1));
        return 1;
    }
    d->session = session(ui);
    // These headings list what belongs to the whole session, so the session stands in as the
    // object.
    d->object = reinterpret_cast<uintptr_t>(d->session);
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = state;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

// ---- An open library: its units and attached libraries, following its namespace

struct open_data {
    // The library and its namespace are borrowed; the name is this node's copy and is replaced
    // when the namespace is renamed.
    dep_open_library *library;
    char *name;
    dep_namespace *ns;
};

// Runs on events of the library's own namespace: 0x4 takes the node away and 0x10 gives it the new
// name. The node thus removes itself, and open_observer has only additions to deal with.
uint32_t open_library_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<open_data>(t, outliner, node);
    if (!d)
        return 0;
    if (events & 0x4) {
        // Freeing the node releases its data in open_library_handler, so d must not be used after
        // this call; hence the return straight away.
        vusknd(t, outliner, node);
        vuskrf(t, outliner, 0);
        return 0;
    }
    if (events & 0x10) {
        // The copy is made before anything is changed. If it fails, the node keeps its old name
        // and the error code is returned.
        char *copy = deo::strdup(c, d->ns->name ? d->ns->name : "");
        if (!copy)
            return caxercode(c);
        vusk_node_attrs a{};
        a.mask = 0x10;
        // The present items are read first, so that writing them back changes only the name and
        // leaves the others as they were.
        vusknga(t, outliner, node, &a);
        a.items[2].text = ui_string{copy, -1, 0};
        // The item's value follows the length of its text: a name such as ORDERS gives 6. It has
        // to be set again with each new name.
        a.items[2].value = static_cast<int32_t>(std::strlen(copy));
        a.mask = 0x10;
        vusknsa(t, outliner, node, &a);
        // The old name is released only after the node has been given the new text, so the node is
        // not left with a pointer to freed memory in between.
        release(c, d->name);
        d->name = copy;
        vuskrf(t, outliner, 0);
    }
    return 0;
}

// Makes the node with two headings below it, the program units first and then the attached
// libraries, both for the library's own namespace.
int open_library_accept(ut_context *t, ui_view *outliner, vusk_class *, vusk_node *node, void *argument,
                        intptr_t user, vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("ol", 2));
        return 1;
    }
    auto *o = reinterpret_cast<dep_open_library *>(a->object);
    auto *d = static_cast<open_data *>(alloc(c, sizeof(open_data)));
    // The library must have a namespace, since the name, both child headings and the observer list
    // come from it. The tests run left to right, so o->ns is checked before it is followed.
    if (!d || !o->ns || !(d->name = deo::strdup(c, o->ns->name ? o->ns->name : ""))) {
        release(c, d);
        caxer0push(c, deoid("ol", 1));
        return 1;
    }
    d->library = o;
    d->ns = o->ns;
    deo_argument ns{0x1, reinterpret_cast<uintptr_t>(o->ns), 0, 0};
    vuskuss(t, outliner, 0x10, 1);
    bool ok = deopscreate(ui, outliner, node, DEO_LAST, &ns) && deoalcreate(ui, outliner, node, DEO_LAST, &ns);
    vuskuss(t, outliner, 0x10, 0);
    // The observer is added only once both headings exist, so a failure here or earlier needs no
    // unobserve.
    if (!ok || observe(c, o->ns->observers, 0x4 | 0x10, open_library_observer, node, outliner)) {
        deogndchildren(t, outliner, node);
        release(c, d->name);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x2E68;
    object_items(attrs, 6, d->name);
    attrs->items[1].flags = 33;
    attrs->items[2].flags = 131;
    return 0;
}

// Save as: the host's command handler is offered the request first; without one the open
// library dialog runs in its save-as mode for the library. 0, or the handler's error.
uint32_t save_library_as(ca_context *c, deu_context *ui, dep_open_library *library)
{
    deucx_request hook{};
    hook.mask = 0x2000000;
    deucxget(ui, &hook);
    if (hook.command) {
        deuad_request r{};
        r.library = library;
        r.operation = 2;
        // Tells whether the host's handler took the request on. If it returns no error but leaves
        // this at 0, the same request goes to deuadcommand.
        int32_t done = 0;
        if (uint32_t e = hook.command(c, ui, &r, &done, hook.command_data))
            return e;
        return done ? 0 : deuadcommand(ui, &r, nullptr);
    }
    deuol_request r{};
    r.mask = 0x20;
    r.library = library;
    deuolrun(ui, &r);
    return 0;
}

// The open library dialog in its open mode, for a library opened into the namespace.
void open_library_dialog(deu_context *ui, dep_namespace *ns)
{
    deuol_request r{};
    r.mask = 0x10;
    r.ns = ns;
    deuolrun(ui, &r);
}

// A namespace's path as the interpreter's commands name it ("/" for the root).
std::string namespace_path(ca_context *c, dep_namespace *ns)
{
    depns_request r{};
    r.mask = 0x800;
    if (!ns || depnsget(c, ns, &r))
        return std::string("/");
    // The path handed back belongs to the caller, so it is copied into the string before being
    // released.
    std::string path = r.path ? r.path : "/";
    release(c, r.path);
    return path;
}

// A new library in a namespace, through the interpreter's create command (the empty name is the
// command's own quotes, not a name to quote); true when the command ran.
bool new_library(ca_context *c, deu_context *ui, dep_namespace *ns)
{
    return run_command(ui, caxidencode("deccr", 1), caxidencode("deikw", 22), "\"\"", caxidencode("deikw", 93),
                       namespace_path(c, ns).c_str(), true) == 0;
}

int open_library_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<open_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d) {
            // Has to come before the data is released, because d->ns leads to the list the node
            // was registered on. The namespace must therefore still exist when its node is freed,
            // also when its own event 0x4 caused that.
            unobserve(c, d->ns->observers, e->node);
            release(c, d->name);
        }
        release(c, d);
        return 0;
    }
    if (!d)
        return event_done(ui);
    switch (e->code) {
    case 0x802D:
        // A new library beside this one, in the parent of its namespace.
        handled(e, new_library(c, ui, d->ns->parent));
        break;
    case 0x802E:
    case 0x8039:
    case 0x803B:
    case 0x8040:
        // Four event codes share this one deletion; the event is marked as handled only if
        // deooldelete returns 0.
        handled(e, deooldelete(c, ui, outliner, e->node) == 0);
        break;
    case 0x803C:
        // One particular error of the paste, number 1 of cl, is taken off the stack again and the
        // event goes on unmarked; other errors stay for event_done.
        if (deopupaste(c, ui, d->ns) == 0)
            e->flags |= 0x1;
        else if (caxercode(c) == deoid("cl", 1))
            caxerpop(c);
        break;
    case 0x803E:
    case 0x8041:
        // Both commands take the same single argument, the path of the library's namespace; only
        // the command's name depends on the event code.
        handled(e, run_command(ui, caxidencode(e->code == 0x803E ? "decsa" : "decrv", 1), caxidencode("deikw", 22),
                               namespace_path(c, d->ns).c_str()) == 0);
        break;
    case 0x803F:
        save_library_as(c, ui, d->library);
        e->flags |= 0x1;
        break;
    case 0x8042:
    case 0x8043:
    case 0x8044:
        // The last argument is true for 0x8042 alone; 0x8043 and 0x8044 ask for the same thing.
        handled(e, deoolcompile(c, ui, outliner, e->node, e->code == 0x8042) == 0);
        break;
    case VUSK_SENSITIVITY:
        // The bit is written both ways, set when the clipboard holds program units and cleared
        // when it does not, so that a value left from an earlier query does not survive.
        if (deoclmatch(c, t, DEOPU_KIND))
            e->param[0] |= 0x2000;
        else
            e->param[0] &= ~static_cast<intptr_t>(0x2000);
        break;
    case 0x8086:
        open_library_dialog(ui, d->ns->parent);
        e->flags |= 0x1;
        break;
    default:
        break;
    }
    return event_done(ui);
}

// ---- The open libraries of the session

uint32_t open_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    // Only the opening of a library is handled here. Its removal is seen by the observer that the
    // library's own node keeps on its namespace.
    if (events & 0x10000) {
        deo_argument a{0x1, argument, 0, 0};
        vuskuss(t, outliner, 0x4, 1);
        vusk_node *made = deoolcreate(deognuicontext(t, outliner, node), outliner, node, DEO_LAST, &a);
        vuskuss(t, outliner, 0x4, 0);
        if (!made)
            return caxercode(c);
    }
    // A library saved with no place to go: its name is asked for instead of the save failing;
    // the first heading to hear it answers for all, so that the name is asked once.
    if (events & 0x100000) {
        auto *library = reinterpret_cast<dep_open_library *>(argument);
        // A library that already has somewhere to be saved is left alone, and its error keeps its
        // place on the stack.
        if (!library || library->library)
            return 0;
        // The error of the failed save is removed before the name is asked for, since the request
        // is now being answered in another way.
        caxerpop(c);
        if (save_library_as(c, deognuicontext(t, outliner, node), library) != 0)
            return 0;
        // Stops the event from reaching further headings. When save_library_as fails, 0 is
        // returned instead and the others still hear it.
        return DEPOB_ERR_STOP;
    }
    // The observer is also registered for 0x1000, which has no branch of its own and comes
    // straight down to this call.
    vuskrf(t, outliner, 0);
    return 0;
}

int open_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *node, void *a, intptr_t user,
                vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    if (plain_accept(t, outliner, cls, node, a, user, attrs, "ls", 520))
        return 1;
    dep_session *s = session(ui);
    depcx_request r{};
    r.mask0 = DEPCX_MASK1_PRESENT;
    r.mask1 = 1u << 5;
    depcxget(s, &r);
    // The request starts out zeroed, so if it is not filled in, the list is null and the heading
    // begins without children.
    ca_list *open = r.open_libraries;
    bool ok = true;
    for (int32_t i = 0, n = open ? calpnitems(c, open) : 0; ok && i < n; ++i) {
        deo_argument la{0x1, calpitem(c, open, i), 0, 0};
        ok = deoolcreate(ui, outliner, node, DEO_LAST, &la) != nullptr;
    }
    if (ok)
        ok = observe(c, dep_cx(s)->observers, 0x10000 | 0x1000 | 0x100000, open_observer, node, outliner) == 0;
    if (!ok) {
        deogndchildren(t, outliner, node);
        // Here plain_accept has already stored the heading's data in attrs, so it is released from
        // there and not from a local pointer.
        release(c, reinterpret_cast<void *>(attrs->user_data));
        return 1;
    }
    return 0;
}

// Declared ahead because open_heading_handler, which comes first, passes its freed event on to it.
int heading_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user);

// The open libraries heading: a new library, and the closing, compiling and opening of libraries
// in the session's root namespace, where its libraries are opened.
int open_heading_handler(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    // Dealt with before the session is asked for its root namespace, which a heading being freed
    // has no need of.
    if (e->code == VUSK_FREED)
        return heading_handler(t, outliner, cls, e, user);
    depcx_request r{};
    r.mask0 = DEPCX_MASK1_PRESENT;
    r.mask1 = 1u << 3;
    // Null when the request fails. A new library is then created under "/", since namespace_path
    // turns a missing namespace into that path.
    dep_namespace *root = depcxget(session(ui), &r) == 0 ? r.root_namespace : nullptr;
    // Every library the heading shows, in its order; the first failure stops.
    auto each = [&](auto &&step) {
        // The nodes are gathered before the first step because deooldelete may remove the very
        // node the walk would continue from. With no libraries shown the result is true, and the
        // event counts as handled.
        std::vector<vusk_node *> shown;
        for (vusk_node *n = vusknhn(t, outliner, e->node, kFirstChild); n; n = vusknhn(t, outliner, n, kNextSibling))
            shown.push_back(n);
        for (vusk_node *n : shown)
            if (step(n) != 0)
                return false;
        return true;
    };
    switch (e->code) {
    case 0x802D:
        handled(e, new_library(c, ui, root));
        break;
    case 0x802E:
    case 0x8039:
    case 0x803B:
    case 0x8040:
        // Libraries closed before a failure stay closed; those after it are not tried.
        handled(e, each([&](vusk_node *n) { return deooldelete(c, ui, outliner, n); }));
        break;
    case 0x8042:
    case 0x8043:
    case 0x8044:
        handled(e, each([&](vusk_node *n) { return deoolcompile(c, ui, outliner, n, e->code == 0x8042); }));
        break;
    case 0x8086:
        open_library_dialog(ui, root);
        e->flags |= 0x1;
        break;
    default:
        break;
    }
    return event_done(ui);
}

int heading_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    if (e->code == VUSK_FREED) {
        auto *d = data_of<heading_data>(t, outliner, e->node);
        // The heading was registered under its node as the key, so the node alone is enough to
        // find the registration; the session in the data leads to the list.
        if (d)
            unobserve(c, dep_cx(d->session)->observers, e->node);
        release(c, d);
        return 0;
    }
    return event_done(ui);
}

int attached_handler(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    auto *d = data_of<heading_data>(t, outliner, e->node);
    switch (e->code) {
    case 0x802E:
    case 0x803B: {
        // Collected first, since a successful detach makes attached_observer destroy the node
        // while the loop is still running.
        std::vector<vusk_node *> libraries;
        for (vusk_node *l = vusknhn(t, outliner, e->node, kFirstChild); l; l = vusknhn(t, outliner, l, kNextSibling))
            libraries.push_back(l);
        // Stays true for a heading without libraries, so detaching all of nothing counts as done.
        bool all = true;
        for (vusk_node *l : libraries)
            if (!(all = deolidetach(ui, outliner, l) == 0))
                break;
        if (all)
            e->flags |= 0x1;
        break;
    }
    case 0x8002:
        e->answer = deolicandrop(t, outliner, e->selection) ? 2 : 0;
        break;
    case 0x8004:
        // Dropped on the heading itself, libraries go to the end of the search order, hence the
        // null anchor. The heading is also the parent, which tells a move within it from a copy
        // out of another one.
        if (!e->selection || !d ||
            deolidrop(ui, outliner, e->selection, reinterpret_cast<dep_namespace *>(d->object), e->node, nullptr) == 0)
            e->flags |= 0x1;
        break;
    // The freed event comes through here too, so this default is what unregisters the heading and
    // releases its data.
    default:
        return heading_handler(t, outliner, cls, e, user);
    }
    return event_done(ui);
}

} // namespace

// The class name is more than a label: deolicandrop and deolidrop compare it to recognise a
// heading dragged with all its libraries, so it must stay the same in all three places.
vusk_node *deoalcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deoal", attached_accept, attached_handler, r, p, a);
}
vusk_node *deolccreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deolc", item_accept, item_handler, r, p, a);
}

// Looks only at the direct children of parent and gives null when none of them stands for the
// attachment.
vusk_node *deolifind(ut_context *t, ui_view *outliner, vusk_node *parent, dep_attached *library)
{
    for (vusk_node *n = vuskngn(t, outliner, parent, kFirstChild); n; n = vuskngn(t, outliner, n, kNextSibling))
        if (object_of(t, outliner, n) == reinterpret_cast<uintptr_t>(library))
            return n;
    return nullptr;
}

// Accepts a list made up of attached libraries and their headings. Two such nodes give 1, while a
// library followed by a unit node gives 0; so does a null or empty list.
int32_t deolicandrop(ut_context *t, ui_view *outliner, vusk_node **nodes)
{
    int32_t accepted = 0;
    for (vusk_node **n = nodes; n && *n; ++n) {
        vusk_class *cls = vuskngc(t, outliner, *n);
        vusk_class_attrs a{};
        a.mask = 0x1;
        // A node whose class cannot be read ends the scan without refusing the drop; the nodes
        // accepted before it still count.
        if (!cls || vuskcg(t, outliner, cls, &a) != 0 || !a.name)
            break;
        if (std::strcmp(a.name, "deoli") != 0 && std::strcmp(a.name, "deoal") != 0)
            return 0;
        ++accepted;
    }
    return accepted ? 1 : 0;
}

uint32_t deolidetach(deu_context *ui, ui_view *outliner, vusk_node *node)
{
    auto *d = data_of<library_data>(deucxtoolkit(ui), outliner, node);
    if (!d) {
        caxer0push(deucxsyscontext(ui), deoid("li", 2));
        return caxercode(deucxsyscontext(ui));
    }
    // Copied because the command frees the node's data, with the name in it, before run_command
    // returns.
    const std::string name = d->name;
    return run_command(ui, caxidencode("decdt", 1), caxidencode("deikw", 22), name.c_str());
}

// Moves by detaching and attaching again, with commands for the interpreter. A non-zero
// other_heading leaves out the detach, so the library stays attached where it was and is attached
// to ns as well.
uint32_t deolimove(deu_context *ui, ui_view *outliner, vusk_node *node, dep_namespace *ns, dep_attached *anchor,
                   int32_t other_heading)
{
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<library_data>(deucxtoolkit(ui), outliner, node);
    if (!d || !ns) {
        caxer0push(c, deoid("li", 2));
        return caxercode(c);
    }
    // A library dropped on itself is already in its place; carrying on would detach the very
    // anchor that the attach names.
    if (anchor == d->attached)
        return 0;
    // All that the attachment tells is taken before the detach, which frees it and the node.
    const std::string name = d->name;
    const bool in_database = d->attached->library && d->attached->library->location &&
                             dep_element_kind(c, d->attached->library->location) == CAELD_DATABASE;
    // Only the anchor's name is needed, for the command text; with no anchor the string stays
    // empty and is not passed on.
    const std::string before = anchor ? attached_name(anchor) : std::string();
    if (!other_heading)
        if (uint32_t status = run_command(ui, caxidencode("decdt", 1), caxidencode("deikw", 22), name.c_str()))
            return status;
    // Attached again where it goes: before the anchor, else at the end, from where it was stored.
    depns_request r{};
    r.mask = 0x800;
    if (depnsget(c, ns, &r))
        return caxercode(c);
    const std::string path = r.path ? r.path : "/";
    release(c, r.path);
    const char *const library[1] = {name.c_str()};
    const char *const anchor_name[1] = {before.c_str()};
    const char *const where[1] = {path.c_str()};
    // The argument records hold pointers into the arrays and strings above, so those must live
    // until the command line has been formatted.
    deukd_argument args[4] = {{caxidencode("deikw", 22), library, 1, 0},
                              {caxidencode("deikw", in_database ? 15 : 73), nullptr, 0, 0},
                              {caxidencode("deikw", 5), anchor_name, 1, 0},
                              {caxidencode("deikw", 93), where, 1, 0}};
    if (!anchor)
        args[2] = args[3];
    char line[256];
    if (deukdformatcmd(c, ui, line, sizeof line, caxidencode("decat", 1), args, anchor ? 4 : 3))
        return caxercode(c);
    return deucxinterpret(ui, line);
}

// Moves the nodes one by one before the same anchor, which keeps their order: A and B dropped on X
// end up as A, B, X. The first failure ends the drop, and libraries moved by then stay moved.
uint32_t deolidrop(deu_context *ui, ui_view *outliner, vusk_node **nodes, dep_namespace *ns, vusk_node *parent,
                   dep_attached *anchor)
{
    ut_context *t = deucxtoolkit(ui);
    ca_context *c = deucxsyscontext(ui);
    for (vusk_node **n = nodes; n && *n; ++n) {
        vusk_class *cls = vuskngc(t, outliner, *n);
        vusk_class_attrs a{};
        a.mask = 0x1;
        if (!cls || vuskcg(t, outliner, cls, &a) != 0 || !a.name)
            break;
        if (std::strcmp(a.name, "deoli") == 0) {
            // A library that comes from under another heading is attached here without being
            // detached there; one from this heading is moved.
            if (uint32_t status = deolimove(ui, outliner, *n, ns, anchor, vuskngp(t, outliner, *n) != parent))
                return status;
        } else if (std::strcmp(a.name, "deoal") == 0) {
            // A dragged heading stands for all its libraries. They are listed before the first
            // move, as a move within the heading destroys their nodes.
            std::vector<vusk_node *> libraries;
            for (vusk_node *l = vusknhn(t, outliner, *n, kFirstChild); l; l = vusknhn(t, outliner, l, kNextSibling))
                libraries.push_back(l);
            for (vusk_node *l : libraries)
                if (uint32_t status = deolimove(ui, outliner, l, ns, anchor, *n != parent))
                    return status;
        } else {
            break;
        }
    }
    // An error still on the stack makes the drop fail even when the moves themselves returned 0.
    return caxernerrors(c) ? caxercode(c) : 0;
}

uint32_t deolcload(deu_context *ui, ui_view *outliner, vusk_node *node, dep_namespace *ns)
{
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<item_data>(deucxtoolkit(ui), outliner, node);
    if (!d || !ns) {
        caxer0push(c, deoid("lc", 2));
        return caxercode(c);
    }
    // Copied into strings that last to the end of the function, because the argument records below
    // keep only pointers to the characters.
    const std::string item = d->item->name ? d->item->name : "", library = attached_name(d->attached);
    const std::string space = ns->name ? ns->name : "";
    const uint32_t kind = d->item->type;
    const char *const v1[1] = {item.c_str()}, *const v2[1] = {library.c_str()}, *const v3[1] = {space.c_str()};
    std::vector<deukd_argument> args = {{caxidencode("deikw", 37), v1, 1, 0}, {caxidencode("deikw", 22), v2, 1, 0}};
    // A namespace without a name cannot be given in the command, so the argument is left out.
    if (!space.empty())
        args.push_back({caxidencode("deikw", 93), v3, 1, 0});
    // The two masks share no bit, and a keyword is added only if the type lies in one of them
    // alone. Type 4 adds keyword 44 and type 2 adds keyword 7, while 6 touches both masks and adds
    // neither.
    if ((kind & 0x54) && !(kind & 0xAA))
        args.push_back({caxidencode("deikw", 44), nullptr, 0, 0});
    else if ((kind & 0xAA) && !(kind & 0x54))
        args.push_back({caxidencode("deikw", 7), nullptr, 0, 0});
    char line[256];
    if (deukdformatcmd(c, ui, line, sizeof line, caxidencode("declo", 1), args.data(), uint32_t(args.size())))
        return caxercode(c);
    return deucxinterpret(ui, line);
}
// The argument's object must be the attachment itself. Nodes of this class are what deolidetach
// and deolimove expect, since both read library_data from the node.
vusk_node *deolicreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deoli", library_accept, library_handler, r, p, a);
}
vusk_node *deoolcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deool", open_library_accept, open_library_handler, r, p, a);
}
// Unlike deoolcreate, this needs no object in its argument: open_accept takes the libraries from
// the session behind ui.
vusk_node *deolscreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deols", open_accept, open_heading_handler, r, p, a);
}
