// Program units in the navigator: the program-unit list of a namespace ("deops", its units
// sorted by name, specifications before bodies, following the session as units come, go and
// are renamed), one node per unit ("deopu", following its unit), and the unit operations they
// run: every change goes to the interpreter as a command line; the model's observers then
// change the tree.
//
// Entry points: deopscreate, deopsallcopy, deopucreate, deopufind, deopuadd, deopudelete,
// deopuicompile, deopuduplicate, deopucopyselected, deopupaste, deopucandrop, deopudrop,
// deoseteditor, deopuopeneditor.
#include "navigator_internal.h"

#include "deud.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace deo;

namespace {

// The sizing, encoding and decoding calls below all pass this same pair, so change both values for
// copy and paste together.
constexpr uint32_t kEncodeOptions = 0x80011561u;
constexpr uint32_t kEncodeVersion = 260;

// The hook set by deoseteditor. While it is null, deopuopeneditor pushes an error instead of
// opening anything.
deo_open_editor_fn open_editor = nullptr;

// The order of a list: names under the session's comparison, then the smaller kind first.
int compare_units(dep_progunit *a, dep_progunit *b)
{
    ca_context *c = dep_cx(a->session)->context;
    const char *x = dep_unit_name(c, a);
    // Copied before the name of b is fetched, so the comparison does not rely on the first pointer
    // outliving a second dep_unit_name call. A missing name compares as an empty one.
    std::string first = x ? x : "";
    const char *y = dep_unit_name(c, b);
    if (int d = dep_casecmp(dep_cx(a->session), first.c_str(), y ? y : ""))
        return d;
    // Reached only when the names compare equal, as for a specification and its body.
    return static_cast<int>(dep_unit_kind(a)) - static_cast<int>(dep_unit_kind(b));
}

// One list node's data. The block comes from alloc, which runs no constructors, so the vector is
// made apart with new and must be deleted before the block is released. Once list_accept succeeds
// the node owns both, and the VUSK_FREED case of list_handler frees them.
struct list_data {
    dep_namespace *ns;
    std::vector<dep_progunit *> *units;  // the listed units, in the list's order
    deo_filter_fn filter;
    uintptr_t filter_data;
    uintptr_t library;
};

// Binary search for the first unit that does not sort before u; the vector must already be in
// order. With A, C, E and a new D: mid 1 finds C smaller, so low becomes 2; mid 2 finds E not
// smaller, so high becomes 2, and the result is 2. An empty vector gives 0, and a unit after all
// others gives the size.
size_t sorted_index(const std::vector<dep_progunit *> &units, dep_progunit *u)
{
    size_t low = 0, high = units.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (compare_units(units[mid], u) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

bool listed(ca_context *c, const list_data *d, dep_progunit *u)
{
    // The builtin field counts only when bit 0x200 of mask2 is set; without the bit the unit is
    // treated as not built in. A unit whose original is set is left out too.
    if (u->original || ((u->fields.mask2 & 0x200) && u->fields.builtin))
        return false;
    // Without a filter every unit that passed the test above is listed.
    if (d->filter && !d->filter(c, u, d->filter_data))
        return false;
    return true;
}

// Adds a unit to the list and its node at its sorted place: 0, or the error code.
uint32_t add_unit(deu_context *ui, ui_view *outliner, vusk_node *node, list_data *d, dep_progunit *u)
{
    ca_context *c = deucxsyscontext(ui);
    if (!listed(c, d, u))
        return 0;
    // The vector index doubles as the child position under the list node, so vector and nodes must
    // stay in step: each change to one needs the same change to the other.
    const size_t at = sorted_index(*d->units, u);
    d->units->insert(d->units->begin() + static_cast<std::ptrdiff_t>(at), u);
    uint8_t position = 0;
    vusk_node *anchor = deognrelnodepos(deucxtoolkit(ui), outliner, node, static_cast<int32_t>(at), &position);
    deo_argument a{0x1, reinterpret_cast<uintptr_t>(u), 0, 0};
    if (!anchor || !deopucreate(ui, outliner, anchor, position, &a)) {
        // The node could not be made, so the unit leaves the vector again; otherwise each later
        // position would be off by one.
        d->units->erase(d->units->begin() + static_cast<std::ptrdiff_t>(at));
        return caxercode(c);
    }
    return 0;
}

// The key is the list's node, the client its outliner and the argument the unit concerned. The
// observer hangs on the session, so it hears of units in other namespaces as well and drops those
// first.
uint32_t list_session_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<list_data>(t, outliner, node);
    auto *u = reinterpret_cast<dep_progunit *>(argument);
    if (!d || !u || u->ns != d->ns)
        return 0;
    deu_context *ui = deognuicontext(t, outliner, node);
    if (events & 0x1) {
        if (uint32_t status = add_unit(ui, outliner, node, d, u))
            return status;
        vuskrf(t, outliner, 0);
        return 0;
    }
    // A unit that was kept out when it appeared is not in the vector, so its later events end
    // here. The filter is not asked again after a rename.
    auto where = std::find(d->units->begin(), d->units->end(), u);
    if (where == d->units->end())
        return 0;
    const size_t old_index = static_cast<size_t>(where - d->units->begin());
    // Taken out before the new place is sought: the unit still sits where its old name put it, and
    // sorted_index needs the remaining units in order. Erasing ahead of the event tests is right
    // only because the list subscribes to 0x1, 0x10, 0x20 and 0x40 and nothing else; a further
    // event added to the subscription would drop the unit from the vector.
    d->units->erase(where);
    if (events & 0x10)
        return 0;  // the unit's node removes itself
    if (events & (0x20 | 0x40)) {
        // With A, B, C where A becomes D, old_index is 0, the vector shrinks to B, C and the new
        // index is 2, so the node moves. If B becomes BB, both indexes are 1 and the node stays
        // where it is.
        const size_t at = sorted_index(*d->units, u);
        d->units->insert(d->units->begin() + static_cast<std::ptrdiff_t>(at), u);
        if (at == old_index)
            return 0;
        vusk_node *moved = deopufind(t, outliner, node, u);
        if (!moved)
            return 0;
        // Detached before the position is worked out, so that the index counts the other children
        // only, just as it was found in the vector without this unit.
        vuskndt(t, outliner, moved);
        uint8_t position = 0;
        vusk_node *anchor = deognrelnodepos(t, outliner, node, static_cast<int32_t>(at), &position);
        // With no anchor the node goes in as the last child of the list itself.
        vusknat(t, outliner, anchor ? anchor : node, anchor ? position : uint8_t(DEO_LAST), moved);
        vuskrf(t, outliner, 0);
    }
    return 0;
}

// On event 0x4 of the namespace the list's node is destroyed. The list data goes with it through
// VUSK_FREED, so nothing of it may be used after that call.
uint32_t list_namespace_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    if (!(events & 0x4))
        return 0;
    ut_context *t = toolkit_of(c);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    vusknd(t, outliner, reinterpret_cast<vusk_node *>(key));
    vuskrf(t, outliner, 0);
    return 0;
}

// Fills a new list node. Returns 0 on success and 1 on failure, and a failure undoes everything
// made so far. In the argument, mask bit 0x1 gives the namespace in object, and bit 0x2 gives a
// filter in second with its data in third.
int list_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *node, void *argument, intptr_t user,
                vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    dep_session *s = session(ui);
    auto *d = static_cast<list_data *>(alloc(c, sizeof(list_data)));
    if (!d) {
        caxer0push(c, deoid("ps", 1));
        return 1;
    }
    std::memset(d, 0, sizeof *d);
    // The session's current namespace is used when bit 0x1 is absent and also when the object
    // given is null. If that is null as well, ok starts false and the code runs straight to the
    // failure branch.
    d->ns = (a->mask & 0x1) && a->object ? reinterpret_cast<dep_namespace *>(a->object) : dep_cx(s)->current;
    if (a->mask & 0x2) {
        d->filter = reinterpret_cast<deo_filter_fn>(a->second);
        d->filter_data = a->third;
    }
    d->units = new std::vector<dep_progunit *>();
    // The node is not yet the list's user data while it is made: the units go in by hand.
    bool ok = d->ns != nullptr;
    for (int32_t i = 0, n = ok ? calpnitems(c, d->ns->units) : 0; ok && i < n; ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, d->ns->units, i));
        if (!listed(c, d, u))
            continue;
        // An insertion sort: each unit goes to its place among those already taken, so the vector
        // is in order throughout.
        const size_t at = sorted_index(*d->units, u);
        d->units->insert(d->units->begin() + static_cast<std::ptrdiff_t>(at), u);
    }
    // The vector is complete and sorted by now, so adding each node last gives the display order
    // without looking for an anchor.
    for (size_t i = 0; ok && i < d->units->size(); ++i) {
        deo_argument ua{0x1, reinterpret_cast<uintptr_t>((*d->units)[i]), 0, 0};
        ok = deopucreate(ui, outliner, node, DEO_LAST, &ua) != nullptr;
    }
    // 113 is 0x71, that is 0x1, 0x10, 0x20 and 0x40, the events list_session_observer handles.
    // Observing comes last, when the children exist, and the && skips the session when the
    // namespace could not be observed.
    if (ok)
        ok = observe(c, d->ns->observers, 0x4, list_namespace_observer, node, outliner) == 0 &&
             observe(c, dep_cx(s)->observers, 113, list_session_observer, node, outliner) == 0;
    // One exit for every failure after the allocation, whichever step it was. The children are
    // destroyed while the vector still exists, and the block goes last.
    if (!ok) {
        if (d->ns)
            unobserve(c, d->ns->observers, node);
        unobserve(c, dep_cx(s)->observers, node);
        deogndchildren(t, outliner, node);
        delete d->units;
        release(c, d);
        // Some failures, such as a null namespace, push no error themselves; this makes sure that
        // the caller finds one.
        if (!caxernerrors(c))
            caxer0push(c, deoid("ps", 2));
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    // From here the node owns d, and data_of returns it to the handler and the observers.
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x208;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

// Insert on a unit list or a unit: the new-unit dialog for the namespace, then the
// program-unit editor on the unit it made. True when handled: a cancelled dialog is handled
// too, a dialog that made no unit is not.
bool new_unit(deu_context *ui, dep_namespace *ns)
{
    deunp_request r{};
    r.mask = 0x1;
    r.ns = ns;
    ui_window *dialog = deunpinstantiate(ui, &r);
    if (!dialog)
        return false;
    dep_progunit *unit = nullptr;
    int32_t cancelled = 0;
    // A nonzero result means the dialog failed, which is not the same as cancelled and counts as
    // not handled.
    if (deunprun(deucxtoolkit(ui), dialog, &unit, &cancelled))
        return false;
    if (cancelled)
        return true;
    // An editor that fails to open also makes the result false, although the unit already exists.
    return unit && deopuopeneditor(ui, unit, 0) == 0;
}

// The "deopu" children of a node in display order.
std::vector<vusk_node *> unit_children(ut_context *t, ui_view *outliner, vusk_node *list)
{
    std::vector<vusk_node *> out;
    for (vusk_node *n = vusknhn(t, outliner, list, kFirstChild); n; n = vusknhn(t, outliner, n, kNextSibling))
        out.push_back(n);
    return out;
}

// Every unit of a list in display order, each with its question; the first failure stops.
bool delete_all(deu_context *ui, ui_view *outliner, vusk_node *list)
{
    // A question answered no returns 0 from deopudelete, so it does not stop the loop: the result
    // can be true with units still in the list.
    for (vusk_node *n : unit_children(deucxtoolkit(ui), outliner, list))
        if (deopudelete(ui, outliner, n, 1))
            return false;
    return true;
}

// The listed units compiled one at a time in the compile progress window: true when the
// window opened (it runs until it is closed).
bool compile_listed(deu_context *ui, const std::vector<dep_progunit *> &units)
{
    ca_context *c = deucxsyscontext(ui);
    ca_list *list = calpcreate(c, 0, nullptr);
    if (!list)
        return false;
    for (dep_progunit *u : units)
        if (calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(u))) {
            calpdestroy(c, list);
            return false;
        }
    deplc_request j{};
    j.mask = 0x20;
    j.units = list;
    dep_compile_cursor *job = deplccreate(c, session(ui), &j);
    // The list serves only to pass the units to deplccreate, so it is destroyed whether or not a
    // job came back.
    calpdestroy(c, list);
    if (!job)
        return false;
    deuic_request r{};
    r.mask = 0x10;
    r.job = job;
    if (!deuicopen(ui, &r)) {
        // The job is destroyed here only when no window took it; once the window is open it must
        // not be touched from this function.
        deplcdestroy(c, job);
        return false;
    }
    return true;
}

// Runs the commands and events of a list node. Flag 0x1 is set on the event only when the command
// went through; on failure it stays clear and the error is left on the stack, apart from the one
// paste error popped below.
int list_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<list_data>(t, outliner, e->node);
    switch (e->code) {
    case VUSK_FREED:
        if (d) {
            // Both observers go before the data does, because they read the vector and the
            // namespace through this node. This mirrors the two observe calls in list_accept.
            unobserve(c, dep_cx(session(ui))->observers, e->node);
            unobserve(c, d->ns->observers, e->node);
            delete d->units;
        }
        release(c, d);
        return 0;
    case 0x802E:
    case 0x803B:
        if (delete_all(ui, outliner, e->node))
            e->flags |= 0x1;
        break;
    case 0x8039:
        // The copy must succeed before anything is deleted, so a failed copy leaves the units in
        // place.
        if (deopsallcopy(c, t, outliner, e->node) == 0 && delete_all(ui, outliner, e->node))
            e->flags |= 0x1;
        break;
    case 0x803A:
        if (deopsallcopy(c, t, outliner, e->node) == 0)
            e->flags |= 0x1;
        break;
    case 0x8048:
        if (context_menu(ui, outliner, e, "deumn_clip") == 0)
            e->flags |= 0x1;
        break;
    case 0x802D:
        if (new_unit(ui, d ? d->ns : nullptr))
            e->flags |= 0x1;
        break;
    case 0x803C:
        if (d && deopupaste(c, ui, d->ns) == 0)
            e->flags |= 0x1;
        else if (caxercode(c) == deoid("cl", 1))
            caxerpop(c);
        break;
    case 0x8044:
        if (d && compile_listed(ui, *d->units))
            e->flags |= 0x1;
        break;
    case 0x803D: {
        // Taken before the first duplicate, so units added by the loop are not duplicated in turn.
        // The loop runs from the last child to the first and stops at the first failure.
        std::vector<vusk_node *> children = unit_children(t, outliner, e->node);
        bool all = true;
        for (auto n = children.rbegin(); all && n != children.rend(); ++n)
            all = deopuduplicate(ui, outliner, *n) == 0;
        if (all)
            e->flags |= 0x1;
        break;
    }
    case 0x8003:
    case 0x8004:
        // Without a selection there is nothing to drop and the event counts as done. Code 0x8003
        // is the copying drop, 0x8004 the one that leaves units already in this list alone.
        if (!e->selection || deopudrop(ui, outliner, e->selection, d ? d->ns : nullptr, e->node, e->code == 0x8003) == 0)
            e->flags |= 0x1;
        break;
    case 0x8002:
        e->answer = deopucandrop(t, outliner, e->selection) ? 2 : 0;
        break;
    case VUSK_SENSITIVITY:
        // Bit 0x2000 is switched both ways, since the event may arrive with it set: on when the
        // clipboard matches the program-unit kind, off otherwise.
        if (deoclmatch(c, t, DEOPU_KIND))
            e->param[0] |= 0x2000;
        else
            e->param[0] &= ~static_cast<intptr_t>(0x2000);
        break;
    default:
        break;
    }
    return event_done(ui);
}

// ---- One program unit

struct unit_data {
    dep_progunit *unit;
    char *name;
};

// The compiled field means something only when bit 0x10 of mask1 is set; without the bit the unit
// counts as not compiled.
bool compiled(dep_progunit *u) { return (u->fields.mask1 & 0x10) && u->fields.compiled; }

// Adds the heading nodes below a compiled unit, in a fixed order, stopping at the first that
// fails. Those already made are not removed here: unit_accept clears them on failure.
uint32_t add_headings(deu_context *ui, ui_view *outliner, vusk_node *node, dep_progunit *u)
{
    ca_context *c = deucxsyscontext(ui);
    ut_context *t = deucxtoolkit(ui);
    deppu_request r{};
    // Asks for the dependants alone, which are needed to decide on the third heading.
    r.mask1 = 0x800000;
    if (deppuget(c, u, &r))
        return caxercode(c);
    deo_argument a{0x1, reinterpret_cast<uintptr_t>(u), 0, 0};
    // Set while the headings are added and put back below. Failures are therefore kept in ok
    // instead of returning early, which would leave the setting on.
    vuskuss(t, outliner, 0x10, 1);
    bool ok = deoshcreate(ui, outliner, node, DEO_LAST, &a) != nullptr &&
              deofhcreate(ui, outliner, node, DEO_LAST, &a) != nullptr;
    // A unit without dependants gets two headings, not an empty third one.
    if (ok && r.dependants && calpnitems(c, r.dependants) > 0)
        ok = deobhcreate(ui, outliner, node, DEO_LAST, &a) != nullptr;
    vuskuss(t, outliner, 0x10, 0);
    return ok ? 0 : caxercode(c);
}

// Keeps one node in step with its unit. One call may carry several events, so the blocks are
// tested in turn; only 0x100, which destroys the node, ends the call at once.
uint32_t unit_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<unit_data>(t, outliner, node);
    if (!d)
        return 0;
    if (events & 0x100) {
        vusknd(t, outliner, node);
        vuskrf(t, outliner, 0);
        return 0;
    }
    deu_context *ui = deognuicontext(t, outliner, node);
    // The mask works out to 0x1002, so event 0x1000 or 0x2 leads here and 0x4 alone does not.
    if (events & 0x1006 & ~0x4u) {
        const char *name = dep_unit_name(c, d->unit);
        // Nothing is redrawn when the shown name is still right.
        if (name && !same_name(c, d->unit->session, name, d->name)) {
            char *copy = deo::strdup(c, name);
            if (!copy)
                return caxercode(c);
            vusk_node_attrs a{};
            vusk_item items[VUSK_ITEMS];
            a.mask = 0x10;
            a.items = items;
            // Reads the node's present items so that only item 2, the name, changes and the others
            // are written back as they were.
            vusknga(t, outliner, node, &a);
            a.items[2].text = ui_string{copy, -1, 0};
            a.items[2].value = static_cast<int32_t>(std::strlen(copy));
            a.mask = 0x10;
            vusknsa(t, outliner, node, &a);
            // The old name is released only after the node has been given the new one, so the node
            // is never left with released text in between.
            release(c, d->name);
            d->name = copy;
            vuskrf(t, outliner, 0);
        }
    }
    if (events & 0x4) {
        if (compiled(d->unit)) {
            // Built again on each compile, so that the users are those of the new code.
            deogndchildren(t, outliner, node);
            if (uint32_t status = add_headings(ui, outliner, node, d->unit))
                return status;
            // State bit 0x8 says that the unit has compiled code, the same bit unit_accept sets at
            // the start. It is set only once the headings are there.
            vusknsn(t, outliner, node, 0x8, 1);
        } else {
            // Without compiled code the headings no longer apply, so they go and the bit is
            // cleared.
            deogndchildren(t, outliner, node);
            vusknsn(t, outliner, node, 0x8, 0);
        }
        vuskrf(t, outliner, 0);
        vuskusm(t, outliner, 1);
    }
    if (events & 0x4000)
        if (vusknv(t, outliner, node) == 0)
            vuskns(t, outliner, node, 1, 0);
    return 0;
}

// Fills a new unit node. Unlike a list it has no default object: a missing unit is an error.
// Returns 0 on success and 1 on failure.
int unit_accept(ut_context *t, ui_view *outliner, vusk_class *, vusk_node *node, void *argument, intptr_t user,
                vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("pu", 2));
        return 1;
    }
    auto *u = reinterpret_cast<dep_progunit *>(a->object);
    auto *d = static_cast<unit_data *>(alloc(c, sizeof(unit_data)));
    const char *name = dep_unit_name(c, u);
    // The name is copied only if the block was allocated. The block is not zeroed, so both fields
    // have to be assigned: name here, unit just below.
    if (!d || !(d->name = deo::strdup(c, name ? name : ""))) {
        release(c, d);
        caxer0push(c, deoid("pu", 1));
        return 1;
    }
    d->unit = u;
    const bool code = compiled(u);
    // An uncompiled unit skips the headings. Observing is the last step that can fail, so the
    // failure branch has no observer to remove. 20742 is 0x5106: 0x2, 0x4, 0x100, 0x1000 and
    // 0x4000, the events unit_observer tests.
    if ((code && add_headings(ui, outliner, node, u)) ||
        observe(c, u->fields.observers, 20742, unit_observer, node, outliner)) {
        deogndchildren(t, outliner, node);
        release(c, d->name);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x1E00 | (code ? 0x8 : 0);
    // The name lands in item 2, which unit_observer rewrites on a rename; keep the two in
    // agreement if the items are rearranged.
    object_items(attrs, 8, d->name);
    attrs->items[1].flags = 33;
    attrs->items[2].flags = 131;
    attrs->items[3] = vusk_item{};
    attrs->items[3].kind = 2;
    attrs->items[3].value = 13;
    attrs->items[3].flags = 24;
    attrs->item_count = 4;
    return 0;
}

// Null when the node has no unit data. deopuadd turns a null namespace into an error.
dep_namespace *namespace_of(ut_context *t, ui_view *outliner, vusk_node *node)
{
    auto *d = data_of<unit_data>(t, outliner, node);
    return d ? d->unit->ns : nullptr;
}

uint32_t list_unit(deu_context *ui, dep_progunit *u);

// Runs the commands and events of a unit node. Cut and copy work on the whole selection and then
// set flag 0x4 as well as 0x1; the other commands set only 0x1.
int unit_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<unit_data>(t, outliner, e->node);
    switch (e->code) {
    case VUSK_FREED:
        if (d) {
            // Reads the unit to reach its observers, so the unit must still exist when its node is
            // freed.
            unobserve(c, d->unit->fields.observers, e->node);
            release(c, d->name);
        }
        release(c, d);
        return 0;
    case VUSK_SELECTED:
        if (d) {
            depcx_request r{};
            r.mask0 = DEPCX_MASK1_PRESENT;
            r.mask1 = 0x80;
            // Selecting a node makes its unit the session's current one.
            r.current_unit = d->unit;
            depcxset(session(ui), &r);
        }
        break;
    case 0x802E:
    case 0x803B:
        if (deopudelete(ui, outliner, e->node, 1) == 0)
            e->flags |= 0x1;
        break;
    case 0x8039: {
        // The clipboard keeps every unit copied, whatever the deletes then do; a unit whose
        // question is answered no stays and the cut goes on, a failing delete stops it.
        vusk_node *one[2] = {e->node, nullptr};
        vusk_node **picked = e->selection ? e->selection : one;
        if (deopucopyselected(c, t, outliner, picked))
            break;
        // The nodes are copied out first, so the loop does not read the selection while the
        // deletes change the tree.
        std::vector<vusk_node *> nodes;
        for (vusk_node **n = picked; *n; ++n)
            nodes.push_back(*n);
        bool all = true;
        for (auto n = nodes.rbegin(); all && n != nodes.rend(); ++n)
            all = deopudelete(ui, outliner, *n, 1) == 0;
        if (all)
            e->flags |= 0x1 | 0x4;
        break;
    }
    case 0x803A: {
        vusk_node *one[2] = {e->node, nullptr};
        if (deopucopyselected(c, t, outliner, e->selection ? e->selection : one) == 0)
            e->flags |= 0x1 | 0x4;
        break;
    }
    case 0x8048:
        // Nothing of the node is read after the pop-up: its command may have removed it.
        if (context_menu(ui, outliner, e, "deumn_clip") == 0)
            e->flags |= 0x1;
        break;
    case 0x802D:
        if (new_unit(ui, namespace_of(t, outliner, e->node)))
            e->flags |= 0x1;
        break;
    case 0x803C:
        if (deopupaste(c, ui, namespace_of(t, outliner, e->node)) == 0)
            e->flags |= 0x1;
        else if (caxercode(c) == deoid("cl", 1))
            caxerpop(c);
        break;
    case 0x803D:
        if (deopuduplicate(ui, outliner, e->node) == 0)
            e->flags |= 0x1;
        break;
    case 0x8044:
        // Forced: an explicit compile command runs even on a unit that is already compiled.
        if (deopuicompile(ui, outliner, e->node, 1) == 0)
            e->flags |= 0x1;
        break;
    case 0x8047:
        // Modifier bit 0x1 asks for a new editor window.
        if (d && deopuopeneditor(ui, d->unit, (e->modifiers & 0x1) != 0) == 0)
            e->flags |= 0x1;
        break;
    case 0x8082:
        if (d && list_unit(ui, d->unit) == 0)
            e->flags |= 0x1;
        break;
    case 0x8002:
        e->answer = deopucandrop(t, outliner, e->selection) ? 2 : 0;
        break;
    case 0x8003:
    case 0x8004:
        // A drop on a unit counts as a drop on its list: the namespace is the unit's and the
        // target list is the node's parent.
        if (!e->selection || deopudrop(ui, outliner, e->selection, namespace_of(t, outliner, e->node),
                                       vuskngp(t, outliner, e->node), e->code == 0x8003) == 0)
            e->flags |= 0x1;
        break;
    default:
        break;
    }
    return event_done(ui);
}

// The name and kind keywords of a unit's command: first keyword with the name, second bare.
struct unit_words {
    std::string name;
    uint32_t first = 0, second = 0;
};
unit_words words_of(ca_context *c, dep_progunit *u)
{
    unit_words w;
    const char *name = dep_unit_name(c, u);
    w.name = name ? name : "";
    deucxputypes(dep_unit_kind(u), &w.first, &w.second);
    return w;
}

// The interpreter's list command on the unit, which prints its source into the interpreter.
uint32_t list_unit(deu_context *ui, dep_progunit *u)
{
    ca_context *c = deucxsyscontext(ui);
    unit_words w = words_of(c, u);
    const char *const name[1] = {w.name.c_str()};
    deukd_argument args[2] = {{w.first, name, 1, 0}, {w.second, nullptr, 0, 0}};
    char line[256];
    // The argument count drops to 1 when there is no second keyword, so the empty entry is not
    // formatted.
    if (deukdformatcmd(c, ui, line, sizeof line, caxidencode("decli", 1), args, w.second ? 2 : 1))
        return caxercode(c);
    return deucxinterpret(ui, line);
}

dep_progunit *unit_of(ut_context *t, ui_view *outliner, vusk_node *node)
{
    auto *d = data_of<unit_data>(t, outliner, node);
    return d ? d->unit : nullptr;
}

} // namespace

vusk_node *deopscreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deops", list_accept, list_handler, r, p, a);
}
vusk_node *deopucreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deopu", unit_accept, unit_handler, r, p, a);
}

// Searches the direct children of the list only. Null means that the unit has no node there.
vusk_node *deopufind(ut_context *t, ui_view *outliner, vusk_node *list, dep_progunit *unit)
{
    for (vusk_node *n = vuskngn(t, outliner, list, kFirstChild); n; n = vuskngn(t, outliner, n, kNextSibling))
        if (unit_of(t, outliner, n) == unit)
            return n;
    return nullptr;
}

// Sends a command naming the node's unit and the path of the target namespace. No node is made
// here: list_session_observer adds it when the session reports the new unit.
uint32_t deopuadd(deu_context *ui, ui_view *outliner, vusk_node *node, dep_namespace *target)
{
    ca_context *c = deucxsyscontext(ui);
    dep_progunit *u = unit_of(deucxtoolkit(ui), outliner, node);
    if (!u || !target) {
        caxer0push(c, deoid("pu", 2));
        return caxercode(c);
    }
    unit_words w = words_of(c, u);
    depns_request r{};
    r.mask = 0x800;
    if (depnsget(c, target, &r))
        return caxercode(c);
    // The path is copied so that the fetched string can be released at once, ahead of the exits
    // below. A namespace without a path is written as "/".
    std::string path = r.path ? r.path : "/";
    release(c, r.path);
    const char *const name[1] = {w.name.c_str()};
    const char *const where[1] = {path.c_str()};
    deukd_argument args[3] = {{w.first, name, 1, 0}, {w.second, nullptr, 0, 0}, {caxidencode("deikw", 93), where, 1, 0}};
    // Closes the gap left by a missing second keyword: the path moves from the third place to the
    // second, and only 2 arguments are formatted instead of 3.
    if (!w.second)
        args[1] = args[2];
    char line[256];
    if (deukdformatcmd(c, ui, line, sizeof line, caxidencode("decis", 9), args, w.second ? 3 : 2))
        return caxercode(c);
    return deucxinterpret(ui, line);
}

// Returns 0 both when the delete command succeeds and when the user declines, so callers cannot
// tell the two apart. With confirm at 0 no question is asked.
uint32_t deopudelete(deu_context *ui, ui_view *outliner, vusk_node *node, int32_t confirm)
{
    ca_context *c = deucxsyscontext(ui);
    dep_progunit *u = unit_of(deucxtoolkit(ui), outliner, node);
    if (!u) {
        caxer0push(c, deoid("pu", 2));
        return caxercode(c);
    }
    unit_words w = words_of(c, u);
    if (confirm) {
        const char *const args[1] = {w.name.c_str()};
        int32_t answer = 0;
        if (deucxconfirm(ui, deoid("pu", 1), 1, args, &answer))
            return caxercode(c);
        // Only answer 1 goes on to the delete.
        if (answer != 1)
            return 0;
    }
    return run_command(ui, caxidencode("decdl", 1), w.first, w.name.c_str(), w.second, nullptr);
}

// With force at 0 a unit that is already compiled is left alone and 0 is returned.
uint32_t deopuicompile(deu_context *ui, ui_view *outliner, vusk_node *node, int32_t force)
{
    ca_context *c = deucxsyscontext(ui);
    dep_progunit *u = unit_of(deucxtoolkit(ui), outliner, node);
    if (!u) {
        caxer0push(c, deoid("pu", 2));
        return caxercode(c);
    }
    if (!force && compiled(u))
        return 0;
    unit_words w = words_of(c, u);
    // A status of 0 says that the command ran, not that the unit compiled, so the unit's own state
    // is looked at afterwards. The result is then the editor's status, and 0 may mean an
    // uncompiled unit now open in its editor.
    if (uint32_t status = run_command(ui, caxidencode("deccm", 1), w.first, w.name.c_str(), w.second, nullptr))
        return status;
    // A unit that did not compile opens in its editor, where its messages are.
    return compiled(u) ? 0 : deopuopeneditor(ui, u, 0);
}

// Adds the unit to the namespace it is already in.
uint32_t deopuduplicate(deu_context *ui, ui_view *outliner, vusk_node *node)
{
    return deopuadd(ui, outliner, node, namespace_of(deucxtoolkit(ui), outliner, node));
}

// Works in two passes, since deoclopen wants the total size and the count before the first item is
// written. The nodes must end with a null; those without a unit are skipped, and a null array
// counts as empty.
uint32_t deopucopyselected(ca_context *c, ut_context *t, ui_view *outliner, vusk_node **nodes)
{
    std::vector<dep_progunit *> units;
    int64_t total = 0;
    for (vusk_node **n = nodes; n && *n; ++n)
        if (dep_progunit *u = unit_of(t, outliner, *n)) {
            units.push_back(u);
            total += depepsize(c, u, kEncodeOptions, kEncodeVersion);
        }
    // The sizing loop checks no call by itself, so the error stack is looked at once here, before
    // the clipboard is opened.
    if (caxernerrors(c))
        return caxercode(c);
    int32_t size = static_cast<int32_t>(total), count = static_cast<int32_t>(units.size());
    if (deoclopen(c, t, 1, &size, &count, DEOPU_KIND))
        return caxercode(c);
    for (dep_progunit *u : units) {
        uint32_t length = 0;
        uint8_t *image = depepencode(c, u, nullptr, &length, kEncodeOptions, kEncodeVersion);
        if (!image)
            break;
        const uint32_t status = deoclwrite(c, t, image, static_cast<int32_t>(length));
        // Released before the write status is tested, so a failed write does not leak the image.
        release(c, image);
        if (status)
            break;
    }
    // A break above still leads here, so an opened clipboard is closed on failure too. An error
    // from the loop or from the close itself makes the result nonzero.
    const int32_t before = caxernerrors(c);
    deoclclose(c, t, 1);
    return before ? caxercode(c) : (caxernerrors(c) ? caxercode(c) : 0);
}

uint32_t deopsallcopy(ca_context *c, ut_context *t, ui_view *outliner, vusk_node *list)
{
    std::vector<vusk_node *> nodes = unit_children(t, outliner, list);
    // The terminator deopucopyselected stops at; an empty list then passes just the null.
    nodes.push_back(nullptr);
    return deopucopyselected(c, t, outliner, nodes.data());
}

uint32_t deopupaste(ca_context *c, deu_context *ui, dep_namespace *target)
{
    std::vector<std::pair<uint8_t *, int32_t>> items;
    if (deo_read_items(c, deucxtoolkit(ui), items))
        return caxercode(c);
    dep_session *s = session(ui);
    uint32_t result = 0;
    // Stops at the first item that does not decode. Units decoded before it stay, and the loop
    // below releases every buffer in either case.
    for (const auto &item : items)
        if (!depepn00decode(c, s, target, item.first, static_cast<size_t>(item.second), kEncodeOptions,
                            kEncodeVersion, nullptr)) {
            result = caxercode(c);
            break;
        }
    for (const auto &item : items)
        release(c, item.first);
    return result;
}

// Judges nodes by their class name. A single node of a class outside the list refuses the whole
// selection, and an empty or null selection is refused as well.
int32_t deopucandrop(ut_context *t, ui_view *outliner, vusk_node **nodes)
{
    int32_t accepted = 0;
    for (vusk_node **n = nodes; n && *n; ++n) {
        vusk_class *cls = vuskngc(t, outliner, *n);
        vusk_class_attrs a{};
        a.mask = 0x1;
        if (!cls || vuskcg(t, outliner, cls, &a) != 0 || !a.name)
            return accepted ? 1 : 0;
        bool ok = false;
        for (const char *name : {"deopu", "deops", "deoso", "deoss", "deolc", "deoli"})
            ok = ok || std::strcmp(a.name, name) == 0;
        if (!ok)
            return 0;
        ++accepted;
    }
    return accepted ? 1 : 0;
}

// Handles each dropped node by its class and stops at the first failure; what was added before it
// stays. The sources are not deleted here, whatever copy says.
uint32_t deopudrop(deu_context *ui, ui_view *outliner, vusk_node **nodes, dep_namespace *target,
                   vusk_node *target_list, int32_t copy)
{
    ca_context *c = deucxsyscontext(ui);
    ut_context *t = deucxtoolkit(ui);
    for (vusk_node **n = nodes; n && *n; ++n) {
        vusk_class *cls = vuskngc(t, outliner, *n);
        vusk_class_attrs a{};
        a.mask = 0x1;
        const bool known = cls && vuskcg(t, outliner, cls, &a) == 0 && a.name;
        if (known && std::strcmp(a.name, "deopu") == 0) {
            // A unit dropped back on its own list is left alone unless a copy is wanted; in every
            // other case it is added to the target.
            if ((vuskngp(t, outliner, *n) != target_list || copy) && deopuadd(ui, outliner, *n, target))
                return caxercode(c);
        } else if (known && std::strcmp(a.name, "deops") == 0) {
            if (*n == target_list && !copy)
                continue;
            // The snapshot matters when a list is copied onto itself: each unit added gives that
            // list another child, which a live walk could reach and add again.
            for (vusk_node *child : unit_children(t, outliner, *n))
                if (deopuadd(ui, outliner, child, target))
                    return caxercode(c);
        } else if (known && std::strcmp(a.name, "deoso") == 0) {
            // A stored unit dragged into a namespace is loaded there from the database.
            if (deosoload(ui, outliner, *n, target))
                return caxercode(c);
        } else if (known && std::strcmp(a.name, "deoss") == 0) {
            // A whole list of stored units is loaded child by child, as if each had been dropped.
            for (vusk_node *child : unit_children(t, outliner, *n))
                if (deosoload(ui, outliner, child, target))
                    return caxercode(c);
        } else {
            caxer0push(c, caxidencode("deogn", 1));
            return caxercode(c);
        }
    }
    return 0;
}

// Passing null takes the hook away again.
void deoseteditor(deo_open_editor_fn open) { open_editor = open; }

// Every way to the editor in this code ends here: the open command, a newly made unit and a failed
// compile. The result is the hook's own status, or an error when no hook is set.
uint32_t deopuopeneditor(deu_context *ui, dep_progunit *unit, int32_t new_window)
{
    if (open_editor)
        return open_editor(ui, unit, new_window);
    ca_context *c = deucxsyscontext(ui);
    caxer0push(c, deoid("pu", 3));
    return caxercode(c);
}
