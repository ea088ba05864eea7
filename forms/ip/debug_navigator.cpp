// The runtime's part of the language debugger's object navigator: the navigator record with its
// four group nodes under the outline's root, the column (a node class of the outline) through
// which every node shows its name and value and reports deletions and edits, and the list
// mapping parameter lists and their parameters to their nodes.
//
// Entry points: ipdb_nav_open, ipdb_nav_refresh, ipdb_nav_close, ipdb_nav_set_value,
// ipdb_nav_add_list, ipdb_nav_add_param, ipdb_nav_find_param, ipdb_nav_find_list,
// ipdb_nav_forget, ipdb_nav_new_node.
#include <cstring>
#include <new>

#include "dostrim.h"
#include "ic.h"
#include "ip.h"
#include "sif.h"

namespace {

// The same name serves to look the column up and to create it in ipdb_nav_open; if the two
// differed, a reopened navigator would miss the column left in the outline.
constexpr const char *kColumn = "Merrow_Debugger";
enum : uint32_t { kDeleted = 32786, kEdited = 32788 };

// Null text becomes an allocated empty string, so a null result means that allocation failed. The
// caller owns the copy and releases it with sif_free.
char *copy_of(const char *text)
{
    const size_t n = text ? std::strlen(text) : 0;
    auto *copy = static_cast<char *>(sif_alloc(n + 1));
    if (copy) {
        if (n) std::memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

ut_context *toolkit_of(hicgc services) { return services ? services->application : nullptr; }

ui_string text_of(const char *text) { return ui_string{const_cast<char *>(text ? text : ""), -1, 0}; }

// The node's cells by its kind: a label alone, or name, " = " and value (an item first shows
// its expand box); the value cell takes edits when the node is editable.
void fill_cells(const ipdb_nav_node *d, vusk_node_attrs *attrs)
{
    // The caller must point attrs->items at an array with room for four cells, the most a node
    // takes. An item fills expand box, name, separator and value, giving item_count 4; a parameter
    // gives 3, and a kind outside the range tested below gives 1.
    attrs->mask |= 0x10 | 0x01;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    int32_t n = 0;
    const auto cell = [&](uint8_t kind, const char *text, uint32_t flags) {
        attrs->items[n] = vusk_item{};
        attrs->items[n].kind = kind;
        attrs->items[n].flags = flags;
        attrs->items[n].text = text_of(text);
        ++n;
    };
    if (d->kind == IPDB_NAV_ITEM) cell(3, nullptr, 0x1);
    // This is a range test, so it relies on the order of the IPDB_NAV_ constants: a new kind
    // placed between these two gets a value cell as well.
    if (d->kind >= IPDB_NAV_ITEM && d->kind <= IPDB_NAV_PARAMETER) {
        cell(1, d->name, 0x1 | 0x80);
        cell(1, d->separator ? d->separator : " = ", 0x1);
        cell(1, d->value, 0x1 | (d->editable ? 0x4u : 0u));
    } else {
        cell(1, d->name, 0x1 | 0x80);
    }
    attrs->item_count = n;
}

int init_node(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t, vusk_node_attrs *attrs)
{
    // The argument is the node record that the creating call passed to vusknc. Storing it as the
    // node's user data is what lets later events and ipdb_nav_set_value get it back through
    // vuskngd.
    if (argument) fill_cells(static_cast<const ipdb_nav_node *>(argument), attrs);
    return 0;
}

// The record owns its four strings, so whatever is stored in them must come from sif_alloc. The
// function also takes records built in part, whose remaining pointers are still null.
void free_node_data(ipdb_nav_node *d)
{
    if (!d) return;
    sif_free(d->name);
    sif_free(d->value);
    sif_free(d->key);
    sif_free(d->separator);
    sif_free(d);
}

// Gives the callback code for a deleted node; 0 means that the deletion is not reported.
int32_t change_code(int32_t kind)
{
    switch (kind) {
    case IPDB_NAV_ITEM: return 9;
    case IPDB_NAV_GLOBAL: return 11;
    case IPDB_NAV_SYSTEM: return 10;
    case IPDB_NAV_MODULE: return 12;
    default: return 0;
    }
}

int32_t edit_code(int32_t kind) { return kind == IPDB_NAV_ITEM ? 5 : kind == IPDB_NAV_SYSTEM ? 6 : 7; }

void rewrite_cells(ut_context *ctx, ui_view *outline, vusk_node *node, const ipdb_nav_node *d)
{
    vusk_item items[VUSK_ITEMS];
    vusk_node_attrs attrs{};
    // fill_cells writes through this pointer, so it has to be set before the call.
    attrs.items = items;
    fill_cells(d, &attrs);
    vusknsa(ctx, outline, node, &attrs);
}

// The column outlives a closed navigator (the outline keeps its nodes): it reaches the record
// through a holder that a close empties and the column's destruction frees.
struct column_holder {
    ipdb_navigator *nav;
};

int destroy_column(ut_context *, ui_view *, vusk_class *, intptr_t user)
{
    // Pairs with the new in ipdb_nav_open, hence delete here and not sif_free.
    delete reinterpret_cast<column_holder *>(user);
    return 0;
}

int column_event(ut_context *ctx, ui_view *view, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *holder = reinterpret_cast<column_holder *>(user);
    ipdb_navigator *nav = holder ? holder->nav : nullptr;
    // After a close the node data still belongs to the nodes, so a deletion must free it even
    // though there is no navigator left to tell.
    if (!nav && e->code == kDeleted && e->node) {
        free_node_data(reinterpret_cast<ipdb_nav_node *>(vuskngd(ctx, view, e->node)));
        return 0;
    }
    if (!nav || !e->node) return 0;
    auto *d = reinterpret_cast<ipdb_nav_node *>(vuskngd(ctx, view, e->node));
    if (!d) return 0;
    if (e->code == kDeleted) {
        const int32_t kind = d->kind;
        const int32_t code = change_code(kind);
        // A deleted group is recognised by its node pointer. Clearing the field keeps the record
        // from holding a dead node and makes the next ipdb_nav_open on this record create that
        // group again.
        vusk_node **groups[] = {&nav->globals, &nav->system, &nav->parameters, &nav->modules};
        bool group = false;
        for (vusk_node **g : groups)
            if (*g == e->node) {
                *g = nullptr;
                group = true;
            }
        if (group && !nav->system) {
            sif_free(nav->system_values);
            nav->system_values = nullptr;
        }
        // Parameters and lists leave the mapping instead of being reported, so later lookups
        // cannot return the deleted node.
        if (!group && (kind == IPDB_NAV_PARAMETER || kind == IPDB_NAV_LIST)) {
            ipdb_nav_forget(nullptr, nav, e->node, kind);
        } else if (!group && code && nav->callback) {
            nav->callback(nav, nav->callback_word, code, d->value, nullptr);
        }
        // The record goes last, because the callback above is handed d->value.
        free_node_data(d);
        return 0;
    }
    if (e->code == kEdited) {
        const char *typed = reinterpret_cast<const char *>(e->param[1]);
        // The new text is copied before the old value is released, so a failed allocation leaves
        // the node as it was.
        char *value = copy_of(typed);
        if (!value) return 0;
        sif_free(d->value);
        d->value = value;
        rewrite_cells(ctx, view, e->node, d);
        // The callback runs after the record and cells hold the new value, and gets the node's own
        // key and value strings. Editing an item, for example, reports code 5 with its key and the
        // typed text.
        if (nav->callback) nav->callback(nav, nav->callback_word, edit_code(d->kind), d->key, d->value);
        vuskrf(ctx, view, 0);
    }
    return 0;
}

vusk_node *group_node(ut_context *ctx, ipdb_navigator *nav, const char *name)
{
    ipdb_nav_node *d = ipdb_nav_new_node(IPDB_NAV_GROUP, name, nullptr, nullptr);
    if (!d) return nullptr;
    vusk_node *n = vusknc(ctx, nav->outline, nav->column, d, nav->root, 1);
    // Without a node there will be no deletion event to free the record, so it is freed here.
    if (!n) free_node_data(d);
    return n;
}

// Returns the first entry with this handle. The pointer leads into nav->lists, so use it before
// lists are added or removed.
ipdb_nav_list *list_of(ipdb_navigator *nav, uintptr_t list)
{
    for (ipdb_nav_list &l : nav->lists)
        if (l.handle == list) return &l;
    return nullptr;
}

} // namespace

// A null name or value is stored as an empty string, while a null key stays null. The result is a
// complete record or null, never one with a string missing.
ipdb_nav_node *ipdb_nav_new_node(int32_t kind, const char *name, const char *value, const char *key)
{
    auto *d = static_cast<ipdb_nav_node *>(sif_alloc(sizeof(ipdb_nav_node)));
    if (!d) return nullptr;
    *d = {};
    d->kind = kind;
    d->name = copy_of(name);
    d->value = copy_of(value);
    d->key = key ? copy_of(key) : nullptr;
    if (!d->name || !d->value || (key && !d->key)) {
        free_node_data(d);
        return nullptr;
    }
    return d;
}

// Returns 0 on success, 1 for a missing request, outline or toolkit context, and 7 when something
// cannot be created. The record pointer itself must be valid: a null *record asks for a new
// navigator, any other is reused with the new outline and callback.
int32_t ipdb_nav_open(hicgc services, const ipdb_nav_request *request, ipdb_navigator **record)
{
    ut_context *ctx = toolkit_of(services);
    if (!request || !request->outline || !ctx) return 1;
    ipdb_navigator *nav = *record;
    if (!nav) {
        nav = new (std::nothrow) ipdb_navigator;
        if (!nav) return 7;
        *record = nav;
    }
    nav->outline = request->outline;
    nav->callback = request->callback;
    nav->callback_word = request->word;
    // A column left by a closed navigator is found by name and its emptied holder is pointed at
    // this record, which brings its event handler back to work.
    if (!nav->column && (nav->column = vuskcfd(ctx, nav->outline, kColumn))) {
        vusk_class_attrs got{};
        got.mask = 0x8;
        vuskcg(ctx, nav->outline, nav->column, &got);
        if (auto *holder = reinterpret_cast<column_holder *>(got.user_data)) holder->nav = nav;
    }
    if (!nav->column) {
        auto *holder = new (std::nothrow) column_holder{nav};
        vusk_class_attrs a{};
        a.mask = 57 | 0x40;  // name, user data, init, handler (and the holder's release)
        a.name = kColumn;
        a.user_data = reinterpret_cast<intptr_t>(holder);
        a.init = init_node;
        a.handler = column_event;
        a.destroy = destroy_column;
        nav->column = holder ? vuskcc(ctx, nav->outline, &a) : nullptr;
        // The holder passes to the column only once that exists; until then it has to be freed
        // here.
        if (!nav->column) delete holder;
    }
    nav->root = vuskgr(ctx, nav->outline);
    if (!nav->column || !nav->root) {
        delete nav;
        *record = nullptr;
        return 7;
    }
    struct {
        vusk_node **field;
        const char *name;
    } groups[] = {{&nav->modules, "Modules"},
                  {&nav->globals, "Global Variables"},
                  {&nav->system, "System Variables"},
                  {&nav->parameters, "Command Line Parameters"}};
    // Groups that already have a node are skipped, so opening again adds just the missing ones. If
    // one fails, the record stays with the caller and a later open can carry on from there.
    for (auto &g : groups)
        if (!*g.field && !(*g.field = group_node(ctx, nav, g.name))) return 7;
    vuskrf(ctx, nav->outline, 0);
    return 0;
}

int32_t ipdb_nav_refresh(hicgc services, ipdb_navigator *nav)
{
    if (!nav) return 1;
    if (ut_context *ctx = toolkit_of(services)) vuskrf(ctx, nav->outline, 0);
    return 0;
}

int32_t ipdb_nav_close(hicgc services, ipdb_navigator *nav)
{
    if (!nav) return 1;
    ut_context *ctx = toolkit_of(services);
    if (ctx && nav->column) {
        vusk_class_attrs got{};
        got.mask = 0x8;
        // The holder is emptied before the record is deleted, since nodes left in the outline can
        // still send events to column_event.
        if (vuskcg(ctx, nav->outline, nav->column, &got) == 0)
            if (auto *holder = reinterpret_cast<column_holder *>(got.user_data)) holder->nav = nullptr;
    }
    sif_free(nav->system_values);
    delete nav;
    return 0;
}

// With replace zero the value text is ignored and only the editable state changes. The cells are
// rewritten in both cases, because the edit flag is part of the value cell.
int32_t ipdb_nav_set_value(hicgc services, ipdb_navigator *nav, vusk_node *node, const char *value, int32_t editable,
                           int32_t replace)
{
    ut_context *ctx = toolkit_of(services);
    if (!nav || !nav->outline || !node || !ctx) return 1;
    auto *d = reinterpret_cast<ipdb_nav_node *>(vuskngd(ctx, nav->outline, node));
    if (!d) return 1;
    if (replace) {
        // Copying before freeing also keeps this correct when the caller passes the node's present
        // value.
        char *copy = copy_of(value);
        if (!copy) return 1;
        sif_free(d->value);
        d->value = copy;
    }
    d->editable = editable ? 1 : 0;
    rewrite_cells(ctx, nav->outline, node, d);
    return 0;
}

// A zero handle is refused with 1. Duplicates are not checked: lookups find the earlier entry
// until it is forgotten.
int32_t ipdb_nav_add_list(hicgc, ipdb_navigator *nav, uintptr_t list, vusk_node *node)
{
    if (!nav || !list) return 1;
    try {
        nav->lists.push_back({list, node, {}});
    } catch (const std::bad_alloc &) {
        return 7;
    }
    return 0;
}

// The list must have been added with ipdb_nav_add_list first; an unknown one gives 1, and running
// out of memory gives 7.
int32_t ipdb_nav_add_param(hicgc, ipdb_navigator *nav, uintptr_t parameter, uintptr_t list, vusk_node *node)
{
    ipdb_nav_list *l = nav ? list_of(nav, list) : nullptr;
    if (!l) return 1;
    try {
        l->entries.push_back({parameter, node});
    } catch (const std::bad_alloc &) {
        return 7;
    }
    return 0;
}

// The search stays within the given list, so the same parameter handle may appear under several
// lists with different nodes. Null means that either the list or the parameter is unknown.
vusk_node *ipdb_nav_find_param(hicgc, ipdb_navigator *nav, uintptr_t parameter, uintptr_t list)
{
    ipdb_nav_list *l = nav ? list_of(nav, list) : nullptr;
    if (!l) return nullptr;
    for (const ipdb_nav_entry &e : l->entries)
        if (e.parameter == parameter) return e.node;
    return nullptr;
}

vusk_node *ipdb_nav_find_list(hicgc, ipdb_navigator *nav, uintptr_t list)
{
    ipdb_nav_list *l = nav ? list_of(nav, list) : nullptr;
    return l ? l->node : nullptr;
}

// The first argument is unused, which lets column_event pass null for it. A node that is not in
// the mapping is ignored.
void ipdb_nav_forget(hicgc, ipdb_navigator *nav, vusk_node *node, int32_t kind)
{
    if (!nav || !node) return;
    if (kind == IPDB_NAV_LIST) {
        for (auto it = nav->lists.begin(); it != nav->lists.end(); ++it)
            if (it->node == node) {
                // Erasing a list drops its parameter entries too, so a later call for one of those
                // parameters finds nothing and does no harm.
                nav->lists.erase(it);
                return;
            }
        return;
    }
    if (kind == IPDB_NAV_PARAMETER)
        for (ipdb_nav_list &l : nav->lists)
            for (auto it = l.entries.begin(); it != l.entries.end(); ++it)
                if (it->node == node) {
                    // The erase invalidates the iterator, so the function has to return at once
                    // instead of continuing the loop.
                    l.entries.erase(it);
                    return;
                }
}
