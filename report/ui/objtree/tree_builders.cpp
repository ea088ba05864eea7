// The builders of the report object tree: the node of one kind put under its heading, the
// Group heading in its flat and nested forms, and the layout part of a report (its objects
// under the four layout-structure headings, as the layout ordering places them, a cross-tab's
// grid under its matrix headings, with the anchors' cross-references), and the per-kind handlers that keep a built tree in step with the
// definition (nodes added, removed, relabelled and sorted again, the open structure built again
// with its open and selected nodes, program units marking their nodes). Every node made is
// entered in the object-tree table under its key, and every node deleted is forgotten there.
// The runner binds no navigator, so its views have no operations and nothing here makes a node.
//
// Entry points: objtree_add_node, objtree_build_report_tree, objtree_build_group_nodes,
// objtree_build_node_list, objtree_kind_handler_row, objtree_listen_for_additions.
#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ca_list.h"
#include "definition.h"
#include "definition_view.h"
#include "objtree.h"
#include "ymbsh.h"

namespace {

constexpr uint8_t kReportHeading = 59, kDataModelHeading = 62, kLayoutHeading = 63, kGroupNode = 30,
                  kDummyNode = 25, kReportNode = 26, kAnchorsHeading = 99;
// The layout-structure headings, each with the page region of the layout ordering it shows.
constexpr struct {
    uint8_t heading;
    int region;
} kStructure[] = {{88, 2}, {90, 0}, {91, 1}, {89, 3}};

bool pending(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) != 0;
}

void report(run_context *rc)
{
    if (pending(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
}

ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

const objtree_navigator_ops *ops(const objtree_view *view)
{
    static const objtree_navigator_ops none{};
    return view && view->ops ? view->ops : &none;
}

template <class T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

bool live(run_context *rc, defhandle *object)
{
    auto *h = object ? lock<defobj_header>(rc, object) : nullptr;
    if (!h)
        return false;
    const bool alive = (h->state & 0x1c) == 0;
    defmem_unlock(rc, object);
    return alive;
}

// A heading node of the module (the three top headings whatever the module).
void *heading_node(run_context *rc, objtree_view *view, defhandle *module, uint8_t kind, defhandle *object = nullptr)
{
    return tree_find_nodes(rc, view, module, object, kind);
}

// The first node of an object.
void *object_node(run_context *rc, objtree_view *view, defhandle *module, defhandle *object, uint8_t kind)
{
    auto *found = static_cast<ca_list *>(tree_find_nodes(rc, view, module, object, kind));
    if (!found)
        return nullptr;
    void *node = calpnitems(rc->ca, found) > 0 ? reinterpret_cast<void *>(calpitem(rc->ca, found, 0)) : nullptr;
    calpdestroy(rc->ca, found);
    return node;
}

// The label of an object's node: its name, for a module the name its document shows (with the
// copy number from the second copy on).
std::string label_of(run_context *rc, defhandle *module, defhandle *object, uint8_t kind)
{
    if (kind >= 26 && kind <= 28) {
        shell_record *shell = rc->ui_shell;
        for (int32_t i = 0; shell && shell->documents && i < calpnitems(rc->ca, shell->documents); ++i) {
            auto *document = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i));
            if (document->module != module)
                continue;
            char *name = fe_object_display_name(rc, document);
            std::string label = name ? name : "";
            if (name)
                rmem_free(rc, name);
            return label;
        }
        return defmod_name_text(rc, module);
    }
    auto *h = object ? lock<defobj_header>(rc, object) : nullptr;
    if (!h)
        return "";
    std::string name = defmem_text(rc, h->name);
    defmem_unlock(rc, object);
    return name;
}

void set_label(run_context *rc, objtree_view *view, defhandle *module, void *node, defhandle *object, uint8_t kind)
{
    const objtree_navigator_ops *o = ops(view);
    if (!node || !o->set_label)
        return;
    const std::string label = label_of(rc, module, object, kind);
    std::vector<char> sort(label.size() * 4 + 1);
    shell_text_upper(rc, sort.data(), sort.size(), label.c_str());
    o->set_label(toolkit(rc), view->handle, node, label.c_str(), sort.data());
}

// A node made through the navigator and entered under its key.
void *add(run_context *rc, objtree_view *view, defhandle *module, defhandle *object, uint8_t kind, void *given,
          int32_t placement, int32_t object_flag)
{
    const objtree_navigator_ops *o = ops(view);
    if (!o->add_node || !given || pending(rc))
        return nullptr;
    const char *tag = "";
    objtree_kind_tag(rc, view, kind, &tag);
    void *node = o->add_node(toolkit(rc), view->handle, tag, module, object, kind, given, placement, object_flag);
    if (!node)
        return nullptr;
    if (objtree_node_data *data = o->node_data ? o->node_data(toolkit(rc), view->handle, node) : nullptr) {
        data->object = object;
        data->kind = kind;
    }
    // A link's node carries no label here: its label is composed from the groups and columns it
    // joins, which this tree does not do.
    if ((object_flag && kind != OBJTREE_LINK) || (kind >= 26 && kind <= 28))
        set_label(rc, view, module, node, object, kind);
    if (tree_table_enter(rc, view, module, kind, object, node) != 0)
        err_set_pending(rc, 1, 65);
    return node;
}

// Deletes a node's children with their subtrees, forgetting their keys first.
void delete_children(run_context *rc, objtree_view *view, void *node)
{
    const objtree_navigator_ops *o = ops(view);
    if (!node || !o->first_child || !o->next_node || !o->delete_node)
        return;
    ut_context *tk = toolkit(rc);
    void *const end = o->next_node(tk, view->handle, node, 4);
    for (void *child = o->first_child(tk, view->handle, node); child && child != end && !pending(rc);) {
        void *const after = o->next_node(tk, view->handle, child, 4);
        for (void *n = child; n && n != after; n = o->next_node(tk, view->handle, n, 3))
            tree_table_forget(rc, view, n);
        if (const int32_t status = o->delete_node(tk, view->handle, child))
            err_set_pending(rc, 2, static_cast<uint32_t>(status));
        child = after;
    }
}

void set_pending_bit(run_context *rc, objtree_view *view, void *node, bool on)
{
    const objtree_navigator_ops *o = ops(view);
    objtree_node_data *data = node && o->node_data ? o->node_data(toolkit(rc), view->handle, node) : nullptr;
    if (data)
        data->flags = on ? data->flags | OBJTREE_NODE_PENDING : data->flags & ~OBJTREE_NODE_PENDING;
}

bool has_child(run_context *rc, objtree_view *view, void *node)
{
    const objtree_navigator_ops *o = ops(view);
    return node && o->first_child && o->first_child(toolkit(rc), view->handle, node) != nullptr;
}

uint8_t kind_of(run_context *rc, objtree_view *view, defhandle *object)
{
    uint8_t kind = 0;
    if (!object)
        return 0;
    objtree_node_kind(rc, view, object, &kind, nullptr);
    return kind;
}

// The kind of a group's column node by its source; parameters and other sources have none.
uint8_t column_kind(const defobj_column *c)
{
    switch (c->source) {
    case 0: return 32;
    case 1: return (c->flags & 0x10) ? 33 : 34;
    case 4: return 35;
    default: return 0;
    }
}

void add_group(run_context *rc, objtree_view *view, defhandle *module, defhandle *group, void *parent,
               int32_t with_columns, void **made)
{
    void *node = add(rc, view, module, group, kGroupNode, parent, 1, 1);
    if (made)
        *made = node;
    if (!node || !with_columns)
        return;
    auto *g = lock<defobj_group>(rc, group);
    ca_list *columns = g->columns;
    defmem_unlock(rc, group);
    for (int32_t i = 0; columns && i < calpnitems(rc->ca, columns) && !pending(rc); ++i) {
        auto *column = reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, i));
        if (!live(rc, column))
            continue;
        auto *c = lock<defobj_column>(rc, column);
        const uint8_t kind = column_kind(c);
        defmem_unlock(rc, column);
        if (kind)
            add(rc, view, module, column, kind, node, 1, 1);
    }
}

std::vector<defhandle *> live_groups(run_context *rc, defhandle *module)
{
    std::vector<defhandle *> groups;
    auto *m = lock<defobj_module>(rc, module);
    ca_list *list = m ? m->kind_lists[DEFK_GROUP] : nullptr;
    if (m)
        defmem_unlock(rc, module);
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
        auto *group = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
        if (live(rc, group))
            groups.push_back(group);
    }
    return groups;
}

// A matrix in the walk: the ordering has put each cross-tab's generated grid in place of its
// repeating frames, each frame of the grid linked to the frame it copies (SOURCE_FRAME). The
// first one of a cross-tab met opens its Matrix Structure heading, keyed by the frame it
// copies; the repeating frames met in the grid are its dimensions, each once; every other
// object of the grid goes under the Matrix Frequency Frames heading of the pair of down and
// across frames it lies in. The grid's fillers (printing no way) stand for no dimension.
struct matrix_walk {
    void *structure = nullptr, *dimensions = nullptr;
    std::vector<uint32_t> met;  // the dimensions, in the order met
    std::map<std::pair<uint32_t, uint32_t>, void *> frequency;
};

// The walk's place: the cross-tabs opened so far by the frame that names each, and inside a
// grid its cross-tab with the down and across frames around.
struct walk_place {
    std::map<uint32_t, matrix_walk> *crosstabs = nullptr;
    matrix_walk *matrix = nullptr;
    uint32_t down = 0, across = 0;
};

constexpr uint8_t kMatrixStructure = 92, kMatrixDimensions = 93, kMatrixFrequency = 94, kRepeatingFrame = 42;

// The cross-tab of a repeating frame: the least item id of the frames that matrices join to
// it, directly or through other frames (0 when no matrix names it); `down` tells whether a
// matrix takes its rows from it.
uint32_t crosstab_of(const rtm_definition &def, uint32_t frame, bool *down)
{
    std::vector<uint32_t> joined{frame};
    bool named = false;
    for (size_t i = 0; i < joined.size(); ++i)
        for (uint32_t id : def.matrices) {
            const rtm_defobj *m = dm_find_live_object(def, id, DEFK_MATRIX);
            if (!m)
                continue;
            const auto d = static_cast<uint32_t>(m->n("DOWN_ID")), a = static_cast<uint32_t>(m->n("ACROSS_ID"));
            if (d != joined[i] && a != joined[i])
                continue;
            if (i == 0) {
                named = true;
                *down = *down || d == frame;
            }
            for (uint32_t f : {d, a})
                if (std::find(joined.begin(), joined.end(), f) == joined.end())
                    joined.push_back(f);
        }
    return named ? *std::min_element(joined.begin(), joined.end()) : 0;
}

void walk(run_context *rc, objtree_view *view, defhandle *module, const rtm_definition &def,
          const std::vector<uint32_t> &ids, void *parent, walk_place place);

// A frame of a generated grid: its cross-tab opened when it is the first of it, its repeating
// frame noted as a dimension, then what it encloses walked inside that dimension.
void walk_grid_frame(run_context *rc, objtree_view *view, defhandle *module, const rtm_definition &def,
                     const rtm_defobj &frame, const rtm_layout_links &links, void *parent, walk_place place)
{
    const uint32_t source = static_cast<uint32_t>(frame.n("SOURCE_FRAME"));
    bool down = false;
    const uint32_t crosstab = crosstab_of(def, source, &down);
    defhandle *copied = defobj_find_by_id(rc, module, source);
    if (!crosstab || !copied || !place.crosstabs)
        return;
    matrix_walk &m = (*place.crosstabs)[crosstab];
    if (!m.structure) {
        m.structure = add(rc, view, module, copied, kMatrixStructure, parent, 1, 0);
        m.dimensions = m.structure ? add(rc, view, module, copied, kMatrixDimensions, m.structure, 1, 0) : nullptr;
    }
    place.matrix = &m;
    if (frame.n("DIRECTION") != 0) {
        if (std::find(m.met.begin(), m.met.end(), source) == m.met.end()) {
            add(rc, view, module, copied, kRepeatingFrame, m.dimensions, 1, 1);
            m.met.push_back(source);
        }
        (down ? place.down : place.across) = source;
    }
    walk(rc, view, module, def, links.enclosed, parent, place);
}

// The layout ordering's walk of one list under a parent node: an object's node, its enclosed
// objects under it when it is a frame, then the objects anchored to it beside it.
void walk(run_context *rc, objtree_view *view, defhandle *module, const rtm_definition &def,
          const std::vector<uint32_t> &ids, void *parent, walk_place place)
{
    for (uint32_t id : ids) {
        if (pending(rc))
            return;
        const auto links = def.placement.find(id);
        const rtm_defobj *any = def.find(id);
        if (any && any->kind == DEFK_FRAME && (any->state & 0x08) && any->n("SOURCE_FRAME")) {
            if (links != def.placement.end()) {
                walk_grid_frame(rc, view, module, def, *any, links->second, parent, place);
                walk(rc, view, module, def, links->second.children, parent, place);
            }
            continue;
        }
        const rtm_defobj *o = dm_find_live_object(def, id);
        defhandle *object = o ? defobj_find_by_id(rc, module, id) : nullptr;
        if (!object || !live(rc, object))
            continue;
        const uint8_t kind = kind_of(rc, view, object);
        void *under = parent;
        if (place.matrix && place.matrix->structure) {
            void *&heading = place.matrix->frequency[{place.down, place.across}];
            if (!heading)
                heading = add(rc, view, module, object, kMatrixFrequency, place.matrix->structure, 1, 0);
            under = heading;
        }
        void *node = kind ? add(rc, view, module, object, kind, under, 1, 1) : nullptr;
        if (links == def.placement.end())
            continue;
        // Inside a frame of its own the grid's objects are that frame's.
        walk_place inside = place;
        inside.matrix = nullptr;
        if (node && o->kind == DEFK_FRAME)
            walk(rc, view, module, def, links->second.enclosed, node, inside);
        walk(rc, view, module, def, links->second.children, parent, place);
    }
}

// The cross-references of an anchor from one end's nodes to the other end.
void cross_reference(run_context *rc, objtree_view *view, defhandle *module, defhandle *from, defhandle *to,
                     uint8_t kind)
{
    auto *found = static_cast<ca_list *>(tree_find_nodes(rc, view, module, from, kind_of(rc, view, from)));
    if (!found)
        return;
    for (int32_t i = 0; i < calpnitems(rc->ca, found) && !pending(rc); ++i) {
        void *node = reinterpret_cast<void *>(calpitem(rc->ca, found, i));
        void *heading = heading_node(rc, view, module, kAnchorsHeading, from);
        if (!heading)
            heading = add(rc, view, module, from, kAnchorsHeading, node, 1, 0);
        add(rc, view, module, to, kind, heading, 1, 1);
    }
    calpdestroy(rc->ca, found);
}

// Both ends of one anchor: the head under the tail's nodes as anchoring, the tail under the
// head's as anchored; an implicit anchor (flag 8) gets the implicit kinds.
void anchor_cross_references(run_context *rc, objtree_view *view, defhandle *module, uint32_t head_id,
                             uint32_t tail_id, uint8_t flags)
{
    defhandle *head = defobj_find_by_id(rc, module, head_id);
    defhandle *tail = defobj_find_by_id(rc, module, tail_id);
    if (!head || !tail)
        return;
    const bool implicit = (flags & 0x8) != 0;
    cross_reference(rc, view, module, tail, head, implicit ? 53 : 46);
    cross_reference(rc, view, module, head, tail, implicit ? 54 : 47);
}

void anchors(run_context *rc, objtree_view *view, defhandle *module, const rtm_definition &def)
{
    for (uint32_t id : def.anchors) {
        const rtm_defobj *a = dm_find_live_object(def, id);
        if (!a || pending(rc))
            continue;
        anchor_cross_references(rc, view, module, static_cast<uint32_t>(a->n("HEAD_ID")),
                                static_cast<uint32_t>(a->n("TAIL_ID")), a->flags);
    }
}

}  // namespace

void *objtree_add_node(run_context *rc, objtree_view *view, defhandle *module, uint8_t kind, defhandle *object)
{
    if (!rc || pending(rc))
        return nullptr;
    void *node = nullptr;
    if (kind >= 26 && kind <= 28) {
        node = add(rc, view, module, module, kind, heading_node(rc, view, module, uint8_t(kind + 33)), 1, 0);
    } else if (kind == 29 || (kind >= 32 && kind <= 45) || (kind >= 48 && kind <= 52) || (kind >= 55 && kind <= 58)) {
        // An object marked deleted has no node.
        if (live(rc, object)) {
            const char *tag = "";
            uint8_t heading = 0;
            objtree_kind_heading(rc, view, kind, &tag, &heading);
            node = add(rc, view, module, object, kind, heading_node(rc, view, module, heading), 1, 1);
        }
    } else if (kind == kDataModelHeading || kind == 64) {
        node = add(rc, view, module, object, kind, object_node(rc, view, module, module, kReportNode), 1, 0);
    } else if (kind == kLayoutHeading) {
        node = add(rc, view, module, object, kind, heading_node(rc, view, module, kDataModelHeading), 3, 0);
    } else if (kind == 65 || kind == 66 || (kind >= 68 && kind <= 91) || (kind >= 95 && kind <= 98)) {
        const char *tag = "";
        uint8_t parent = 0;
        objtree_kind_heading(rc, view, kind, &tag, &parent);
        node = add(rc, view, module, object, kind, heading_node(rc, view, module, parent, object), 1, 0);
    }
    report(rc);
    return node;
}

void objtree_build_group_nodes(run_context *rc, objtree_view *view, defhandle *module, void *heading,
                               int32_t with_columns)
{
    if (!rc || pending(rc) || !heading)
        return;
    for (defhandle *group : live_groups(rc, module))
        add_group(rc, view, module, group, heading, with_columns, nullptr);
    report(rc);
}

int32_t objtree_build_node_list(run_context *rc, objtree_view *view, defhandle *module, void *heading, int32_t reset,
                                int32_t with_columns, void *)
{
    if (!rc || pending(rc) || !heading)
        return 0;
    delete_children(rc, view, heading);
    const std::vector<defhandle *> groups = live_groups(rc, module);
    if (!reset && !pending(rc)) {
        // Each group goes under the node of its enclosing group once that one is made.
        std::map<uint32_t, defhandle *> by_id;
        for (defhandle *group : groups) {
            auto *g = lock<defobj_group>(rc, group);
            by_id[g->h.item_id] = group;
            defmem_unlock(rc, group);
        }
        std::map<uint32_t, void *> made;
        std::vector<defhandle *> left = groups;
        while (!left.empty() && !pending(rc)) {
            std::vector<defhandle *> later;
            for (defhandle *group : left) {
                auto *g = lock<defobj_group>(rc, group);
                const uint32_t id = g->h.item_id, parent = by_id.count(g->parent_id) ? g->parent_id : 0;
                defmem_unlock(rc, group);
                if (parent && !made.count(parent)) {
                    later.push_back(group);
                    continue;
                }
                void *node = nullptr;
                add_group(rc, view, module, group, parent ? made[parent] : heading, with_columns, &node);
                made[id] = node;
            }
            if (later.size() == left.size())
                break;
            left = std::move(later);
        }
        if (!pending(rc)) {
            report(rc);
            return 1;
        }
        // A walk that failed leaves the heading to be built again later.
        rc->pending_flags = 0;
        delete_children(rc, view, heading);
    }
    if (!groups.empty() && !has_child(rc, view, heading))
        add(rc, view, module, nullptr, kDummyNode, heading, 1, 0);
    set_pending_bit(rc, view, heading, true);
    report(rc);
    return 0;
}

int32_t objtree_build_report_tree(run_context *rc, objtree_view *view, defhandle *module, int32_t clear_only,
                                  int32_t report_errors)
{
    // Without a navigator there is no outline to fill.
    if (!rc || pending(rc) || !module || !view || !view->ops)
        return 0;
    const objtree_navigator_ops *o = ops(view);
    ut_context *tk = toolkit(rc);
    void *structure[4] = {};
    for (int i = 0; i < 4; ++i) {
        structure[i] = heading_node(rc, view, module, kStructure[i].heading);
        delete_children(rc, view, structure[i]);
    }
    void *layout_heading = heading_node(rc, view, module, kLayoutHeading);
    if (layout_heading && o->set_state)
        if (const int32_t status = o->set_state(tk, view->handle, layout_heading, 1))
            err_set_pending(rc, 2, static_cast<uint32_t>(status));
    bool walked = false;
    bool ordering_failed = false;
    if (!clear_only && !pending(rc)) {
        shell_busy_set(rc);
        const uint32_t options = o->class_options ? o->class_options(tk, view->handle, "SuperClass:Tarvex") : 0;
        // The layout as the formatter orders it, read from the module as it stands in memory,
        // unsaved edits included.
        rtm_definition def;
        int32_t status = rtm_definition_read_module(rc, module, def);
        if (status == 0)
            status = dm_build_group_hierarchy(rc, def, 0);
        if (status == 0)
            status = layout_order_objects(rc, def, (options & 0x4) ? 1 : 2, 1);
        if (status != 0) {
            caxer0push(rc->ca, static_cast<uint32_t>(status));
            ordering_failed = true;
            rc->pending_flags = 0;
        } else {
            const uint32_t flags = o->view_flags ? o->view_flags(tk, view->handle) : 0;
            if (!(flags & 16) && o->set_view_flags)
                o->set_view_flags(tk, view->handle, flags | 16);
            std::map<uint32_t, matrix_walk> crosstabs;
            for (int i = 0; i < 4 && !pending(rc); ++i)
                if (structure[i])
                    walk(rc, view, module, def, def.regions[kStructure[i].region], structure[i],
                         walk_place{&crosstabs});
            if (options & 0x4)
                anchors(rc, view, module, def);
            if (!(flags & 16) && o->set_view_flags)
                o->set_view_flags(tk, view->handle, flags);
            walked = !pending(rc);
        }
        shell_busy_clear(rc);
    }
    set_pending_bit(rc, view, layout_heading, !walked);
    if (ordering_failed) {
        if (report_errors) {
            err_pending_from_common_area(rc);
            report(rc);
        }
        caxerclear(rc->ca);
        rc->pending_flags = 0;
    }
    report(rc);
    return walked ? 1 : 0;
}

// ---- Per-kind handlers --------------------------------------------------------------------------
// They keep a built tree in step with the definition: an object added gets its node (or, for a
// part of the report, its headings and the nodes of what it holds, through the shell's listener
// list, which reaches the row of each kind), an object removed loses every node it has, and a
// change of the groups or links builds the Group heading again.

namespace {

constexpr uint8_t kGroupHeading = 66, kFormHeading = 64, kFormField = 56, kLinkHeading = 68, kAnchorHeading = 81;
// The parameter form's headings under its own, in the order they show.
constexpr uint8_t kFormHeadings[] = {96, 95, 97, 98};

// Deletes a node with its subtree, forgetting their keys first.
void delete_subtree(run_context *rc, objtree_view *view, void *node)
{
    const objtree_navigator_ops *o = ops(view);
    if (!node || !o->next_node || !o->delete_node)
        return;
    ut_context *tk = toolkit(rc);
    void *const after = o->next_node(tk, view->handle, node, 4);
    for (void *n = node; n && n != after; n = o->next_node(tk, view->handle, n, 3))
        tree_table_forget(rc, view, n);
    if (const int32_t status = o->delete_node(tk, view->handle, node))
        err_set_pending(rc, 2, static_cast<uint32_t>(status));
}

// The node kind an object of a handler row's kind has: the row's own for an object kind, else
// the kind the object's fields give.
uint8_t node_kind(run_context *rc, objtree_view *view, uint8_t kind, defhandle *object)
{
    return kind >= OBJTREE_FIRST_OBJECT && kind <= OBJTREE_LAST_OBJECT ? kind : kind_of(rc, view, object);
}

// The Group heading built again in the form the view shows it.
void rebuild_groups(run_context *rc, objtree_view *view, defhandle *module)
{
    void *heading = heading_node(rc, view, module, kGroupHeading);
    if (!heading)
        return;
    const int32_t columns = (view->options & OBJTREE_SHOW_COLUMNS_UNDER_GROUPS) ? 1 : 0;
    if (view->options & OBJTREE_NESTED_GROUPS) {
        objtree_build_node_list(rc, view, module, heading, 0, columns, nullptr);
        return;
    }
    delete_children(rc, view, heading);
    objtree_build_group_nodes(rc, view, module, heading, columns);
}

// Each object of a definition list told to the shell's listeners under a kind.
void fire_each(run_context *rc, defhandle *module, ca_list *list, uint8_t kind)
{
    shell_record *shell = rc->ui_shell;
    if (!shell || !shell->listeners || !list)
        return;
    for (int32_t i = 0; i < calpnitems(rc->ca, list) && !pending(rc); ++i) {
        objtree_notification note{module, reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i))};
        if (const uint32_t status = shell_listeners_fire(rc, shell->listeners, kind, &note); status != 0 && !pending(rc))
            err_set_pending(rc, 1, status);
    }
}

void updating(objtree_view *view, bool on)
{
    view->options = on ? view->options | OBJTREE_UPDATING : view->options & ~OBJTREE_UPDATING;
}

// ---- Building the structure again ----------------------------------------------------------
// An open structure keeps what the user had open and selected: those nodes, from the header
// heading up to the Parameter Form heading, are remembered by (object, kind), found again in
// the new structure, shown, and the selected ones selected again in their display order.

constexpr uint8_t kStructureHeader = 88;
constexpr int32_t kExpanded = 1, kCollapsed = 2, kForce = 0x2;
// The view flags that selecting through the navigator would change.
constexpr uint32_t kSelectionFlags = 2048 | 4096;

struct kept_node {
    defhandle *object;
    uint8_t kind;
    bool selected;
};

int32_t node_state(run_context *rc, objtree_view *view, void *node, int32_t *selected)
{
    const objtree_navigator_ops *o = ops(view);
    *selected = 0;
    return node && o->node_state ? o->node_state(toolkit(rc), view->handle, node, selected) : 0;
}

// The node found again for a remembered (object, kind): a heading by its key, an object's
// first node.
void *find_again(run_context *rc, objtree_view *view, defhandle *module, const kept_node &k)
{
    if (k.kind >= OBJTREE_FIRST_HEADING)
        return heading_node(rc, view, module, k.kind, k.object);
    return object_node(rc, view, module, k.object, k.kind);
}

void rebuild_structure(run_context *rc, objtree_view *view, defhandle *module, int32_t flags)
{
    void *layout = heading_node(rc, view, module, kLayoutHeading);
    if (!layout || pending(rc))
        return;
    const objtree_navigator_ops *o = ops(view);
    ut_context *tk = toolkit(rc);
    int32_t selected = 0;
    const int32_t state = node_state(rc, view, layout, &selected);
    if (!(view->options & OBJTREE_REBUILD_STRUCTURE) || (state == kCollapsed && !(flags & kForce))) {
        set_pending_bit(rc, view, layout, true);
        return;
    }
    std::vector<kept_node> kept;
    if (state == kExpanded && o->next_node) {
        void *end = heading_node(rc, view, module, 64);
        if (!end)
            end = o->next_node(tk, view->handle, layout, 4);
        for (void *n = heading_node(rc, view, module, kStructureHeader); n && n != end;
             n = o->next_node(tk, view->handle, n, 3)) {
            const int32_t open = node_state(rc, view, n, &selected);
            objtree_node_data *data = o->node_data ? o->node_data(tk, view->handle, n) : nullptr;
            if (data && (open == kExpanded || selected))
                kept.push_back({data->object, data->kind, selected != 0});
        }
    }
    const int32_t built = objtree_build_report_tree(rc, view, module, 0, 0);
    if (kept.empty() || pending(rc))
        return;
    const uint32_t saved = o->view_flags ? o->view_flags(tk, view->handle) : 0;
    if (!built) {
        if (o->make_visible)
            o->make_visible(tk, view->handle, layout);
        if (o->select_node)
            o->select_node(tk, view->handle, layout, 1);
    } else {
        bool first = true;
        for (const kept_node &k : kept) {
            void *node = find_again(rc, view, module, k);
            if (!node)
                continue;
            if (o->make_visible)
                o->make_visible(tk, view->handle, node);
            if (k.selected && o->select_node) {
                o->select_node(tk, view->handle, node, first ? 1 : 4);
                first = false;
            }
        }
    }
    if (o->view_flags && o->set_view_flags)
        o->set_view_flags(tk, view->handle,
                          (o->view_flags(tk, view->handle) & ~kSelectionFlags) | (saved & kSelectionFlags));
}

// ---- Program units -----------------------------------------------------------------------------
// A unit added or removed marks the nodes it belongs to in their attribute group 16: a report
// trigger's heading, else the nodes of the object that owns the unit (the module for 0).

void mark_node(run_context *rc, objtree_view *view, void *node, int32_t code)
{
    const objtree_navigator_ops *o = ops(view);
    if (!node || !o->set_attribute16 || pending(rc))
        return;
    // A node the navigator keeps no record for is not marked.
    if (!o->node_data || !o->node_data(toolkit(rc), view->handle, node))
        return;
    if (const int32_t status = o->set_attribute16(toolkit(rc), view->handle, node, code))
        err_set_pending(rc, 2, static_cast<uint32_t>(status));
}

void unit_changed(run_context *rc, objtree_view *view, const objtree_notification *note, bool added)
{
    auto *unit = note->object ? lock<defobj_text>(rc, note->object) : nullptr;
    if (!unit)
        return;
    const uint8_t type = unit->type;
    const uint32_t owner_id = unit->object_id;
    defmem_unlock(rc, note->object);
    const int32_t code = objtree_trigger_state_code(rc, added ? 1 : 0);
    if (type >= DEFPU_REPORT_FIRST && type <= DEFPU_REPORT_LAST) {
        mark_node(rc, view, heading_node(rc, view, note->module, uint8_t(101 + type - DEFPU_REPORT_FIRST)), code);
        return;
    }
    if (type == 0 || type == 1 || type == 3 || type == DEFPU_FRAME)
        return;
    defhandle *owner = owner_id ? defobj_find_by_id(rc, note->module, owner_id) : note->module;
    auto *h = owner ? lock<defobj_header>(rc, owner) : nullptr;
    if (!h)
        return;
    bool keep = false;
    if (!added && h->kind == DEFK_BUTTON) {
        // A button keeps its mark while another of its units is left.
        const auto *b = reinterpret_cast<const defobj_button *>(h);
        keep = (b->h.format_trigger && b->h.format_trigger != note->object) || (b->action && b->action != note->object);
    }
    defmem_unlock(rc, owner);
    if (keep)
        return;
    auto *found = static_cast<ca_list *>(tree_find_nodes(rc, view, note->module, owner, kind_of(rc, view, owner)));
    if (!found)
        return;
    for (int32_t i = 0; i < calpnitems(rc->ca, found) && !pending(rc); ++i)
        mark_node(rc, view, reinterpret_cast<void *>(calpitem(rc->ca, found, i)), code);
    calpdestroy(rc->ca, found);
}

void added_unit(run_context *rc, objtree_view *view, uint8_t, const objtree_notification *note)
{
    unit_changed(rc, view, note, true);
}
void removed_unit(run_context *rc, objtree_view *view, uint8_t, const objtree_notification *note)
{
    unit_changed(rc, view, note, false);
}

void added_object(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    objtree_add_node(rc, view, note->module, node_kind(rc, view, kind, note->object), note->object);
}

void added_group_or_link(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    if (kind == DEFK_LINK || kind == OBJTREE_LINK)
        objtree_add_node(rc, view, note->module, OBJTREE_LINK, note->object);
    rebuild_groups(rc, view, note->module);
}

// The parameter form: its heading with its four headings, then its fields and boilerplate.
void added_form(run_context *rc, objtree_view *view, uint8_t, const objtree_notification *note)
{
    if (!objtree_add_node(rc, view, note->module, kFormHeading, nullptr))
        return;
    for (uint8_t heading : kFormHeadings)
        objtree_add_node(rc, view, note->module, heading, nullptr);
    auto *form = note->object ? lock<defobj_param_form>(rc, note->object) : nullptr;
    if (!form)
        return;
    ca_list *fields = form->lists[DEFFORM_FIELDS], *boilerplate = form->lists[DEFFORM_BOILERPLATE];
    defmem_unlock(rc, note->object);
    fire_each(rc, note->module, fields, kFormField);
    fire_each(rc, note->module, boilerplate, DEFK_BOILERPLATE);
}

// The Link heading emptied and a node made for each link of the list.
void rebuild_links(run_context *rc, objtree_view *view, defhandle *module, ca_list *links)
{
    void *heading = heading_node(rc, view, module, kLinkHeading);
    delete_children(rc, view, heading);
    for (int32_t i = 0; heading && links && i < calpnitems(rc->ca, links) && !pending(rc); ++i)
        objtree_add_node(rc, view, module, OBJTREE_LINK, reinterpret_cast<defhandle *>(calpitem(rc->ca, links, i)));
}

// The data model: its headings in their order, its queries and its columns and parameters told
// to the listeners, the Group heading built and a Link node for each link.
constexpr uint8_t kModelHeadings[] = {62, 73, 74, 65, 66, 69, 70, 71, 72, 68};

void added_data_model(run_context *rc, objtree_view *view, uint8_t, const objtree_notification *note)
{
    for (uint8_t heading : kModelHeadings)
        objtree_add_node(rc, view, note->module, heading, nullptr);
    auto *m = lock<defobj_module>(rc, note->module);
    if (!m)
        return;
    ca_list *queries = m->kind_lists[DEFK_QUERY], *columns = m->kind_lists[DEFK_COLUMN],
            *links = m->kind_lists[DEFK_LINK];
    defmem_unlock(rc, note->module);
    fire_each(rc, note->module, queries, 29);
    fire_each(rc, note->module, columns, DEFK_COLUMN);
    rebuild_groups(rc, view, note->module);
    rebuild_links(rc, view, note->module, links);
}

// The module is told to the listeners again as the report, query or library it is.
void added_module(run_context *rc, objtree_view *view, uint8_t, const objtree_notification *note)
{
    const uint8_t kind = kind_of(rc, view, note->module);
    shell_record *shell = rc->ui_shell;
    if (!kind || !shell || !shell->listeners)
        return;
    objtree_notification again{note->module, note->module};
    if (const uint32_t status = shell_listeners_fire(rc, shell->listeners, kind, &again); status != 0 && !pending(rc))
        err_set_pending(rc, 1, status);
}

// The report: its node, its data model, layout and parameter form told to the listeners in
// that order, and the Report Triggers heading with the five trigger headings under it.
constexpr uint8_t kTriggersHeading = 100, kTriggerHeadings[] = {101, 102, 103, 104, 105};

void added_report(run_context *rc, objtree_view *view, uint8_t, const objtree_notification *note)
{
    void *report_node = objtree_add_node(rc, view, note->module, kReportNode, nullptr);
    if (!report_node)
        return;
    auto *m = lock<defobj_module>(rc, note->module);
    if (!m)
        return;
    defhandle *const parts[3] = {m->data_model, m->layout, m->param_form};
    defmem_unlock(rc, note->module);
    shell_record *shell = rc->ui_shell;
    const uint8_t kinds[3] = {DEFK_DATA_MODEL, DEFK_LAYOUT, DEFK_PARAM_FORM};
    for (int i = 0; i < 3 && shell && shell->listeners && !pending(rc); ++i) {
        objtree_notification part{note->module, parts[i]};
        if (const uint32_t status = shell_listeners_fire(rc, shell->listeners, kinds[i], &part);
            status != 0 && !pending(rc))
            err_set_pending(rc, 1, status);
    }
    void *triggers = add(rc, view, note->module, nullptr, kTriggersHeading, report_node, 1, 0);
    for (uint8_t heading : kTriggerHeadings)
        add(rc, view, note->module, nullptr, heading, triggers, 1, 0);
}

// The layout: its heading, then by kind its twelve headings and its objects told to the
// listeners kind by kind, or by structure the four structure headings, left to be built when
// the navigator opens the heading.
constexpr uint8_t kKindHeadings[] = {77, 78, 79, 75, 82, 83, 86, 76, 80, 81, 84, 85};
constexpr struct {
    int list;
    uint8_t kind;
} kLayoutLists[] = {{DEFLAYOUT_FRAMES, DEFK_FRAME}, {DEFLAYOUT_FIELDS, 43},   {DEFLAYOUT_BOILERPLATE, DEFK_BOILERPLATE},
                    {DEFLAYOUT_GRAPHICS, 40},       {DEFLAYOUT_MATRICES, 44}, {DEFLAYOUT_BUTTONS, 50},
                    {DEFLAYOUT_ANCHORS, 45}};

void layout_by_kind(run_context *rc, objtree_view *view, const objtree_notification *note)
{
    for (uint8_t heading : kKindHeadings)
        objtree_add_node(rc, view, note->module, heading, nullptr);
    auto *l = note->object ? lock<defobj_layout>(rc, note->object) : nullptr;
    if (!l)
        return;
    ca_list *lists[std::size(kLayoutLists)];
    for (size_t i = 0; i < std::size(kLayoutLists); ++i)
        lists[i] = l->lists[kLayoutLists[i].list];
    defmem_unlock(rc, note->object);
    for (size_t i = 0; i < std::size(kLayoutLists); ++i)
        fire_each(rc, note->module, lists[i], kLayoutLists[i].kind);
}

void added_layout(run_context *rc, objtree_view *view, uint8_t, const objtree_notification *note)
{
    void *layout = objtree_add_node(rc, view, note->module, kLayoutHeading, nullptr);
    if (!layout)
        return;
    if (view->modes & OBJTREE_MODE_BY_STRUCTURE) {
        for (uint8_t heading : {88, 89, 90, 91})
            objtree_add_node(rc, view, note->module, heading, nullptr);
        set_pending_bit(rc, view, layout, true);
        return;
    }
    layout_by_kind(rc, view, note);
}

// A layout object: a field or boilerplate that stands on the parameter form is told to the
// listeners as the form's; any other gets its node by kind, or, while the layout shows by
// structure with the structure open, the structure is built again.
void added_layout_object(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    const uint8_t node = node_kind(rc, view, kind, note->object);
    if (node >= 55 && node <= 58) {
        shell_record *shell = rc->ui_shell;
        objtree_notification again = *note;
        if (shell && shell->listeners)
            if (const uint32_t status = shell_listeners_fire(rc, shell->listeners, node, &again);
                status != 0 && !pending(rc))
                err_set_pending(rc, 1, status);
        return;
    }
    if (!(view->modes & OBJTREE_MODE_BY_STRUCTURE)) {
        if (node)
            objtree_add_node(rc, view, note->module, node, note->object);
        return;
    }
    if (node == 45) {
        // Shown by structure, an anchor is its two cross-references.
        auto *a = note->object ? lock<defobj_anchor>(rc, note->object) : nullptr;
        if (!a)
            return;
        uint32_t tail = 0;
        defobj_stored_int_get(rc, &a->h, "TAIL_ID", &tail);
        const uint32_t head = a->head_id;
        const uint8_t flags = a->h.flags;
        defmem_unlock(rc, note->object);
        anchor_cross_references(rc, view, note->module, head, tail, flags);
        return;
    }
    if (view->options & OBJTREE_STRUCTURE_EXPANDED)
        rebuild_structure(rc, view, note->module, 0);
}

// A column or parameter is told to the listeners again under the kind of its node.
void added_column(run_context *rc, objtree_view *view, uint8_t, const objtree_notification *note)
{
    const uint8_t kind = kind_of(rc, view, note->object);
    shell_record *shell = rc->ui_shell;
    if (!kind || !shell || !shell->listeners)
        return;
    objtree_notification again = *note;
    if (const uint32_t status = shell_listeners_fire(rc, shell->listeners, kind, &again); status != 0 && !pending(rc))
        err_set_pending(rc, 1, status);
}

void removed_object(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    auto *found = static_cast<ca_list *>(
        tree_find_nodes(rc, view, note->module, note->object, node_kind(rc, view, kind, note->object)));
    if (found) {
        for (int32_t i = 0; i < calpnitems(rc->ca, found) && !pending(rc); ++i)
            delete_subtree(rc, view, reinterpret_cast<void *>(calpitem(rc->ca, found, i)));
        calpdestroy(rc->ca, found);
    }
    if (kind == DEFK_GROUP || kind == kGroupNode || kind == DEFK_LINK || kind == OBJTREE_LINK)
        rebuild_groups(rc, view, note->module);
}

// The layout's code 2: shown by kind its headings are made again with their objects; shown by
// structure, and on code 3 while the structure is open, the structure is built again when it
// is open and left pending when it is not.
void changed_layout(run_context *rc, objtree_view *view, uint8_t, const objtree_notification *note, int32_t code)
{
    void *layout = heading_node(rc, view, note->module, kLayoutHeading);
    if (!layout)
        return;
    const bool by_structure = view->modes & OBJTREE_MODE_BY_STRUCTURE;
    if (code == 2 && !by_structure) {
        delete_children(rc, view, layout);
        layout_by_kind(rc, view, note);
        return;
    }
    if (code == 2 || (code == 3 && (view->options & OBJTREE_STRUCTURE_EXPANDED)))
        rebuild_structure(rc, view, note->module, 0);
}

// The parameter form changed: its headings emptied, its fields and boilerplate told again.
void changed_form(run_context *rc, objtree_view *view, uint8_t, const objtree_notification *note, int32_t)
{
    for (uint8_t heading : kFormHeadings)
        delete_children(rc, view, heading_node(rc, view, note->module, heading));
    auto *form = note->object ? lock<defobj_param_form>(rc, note->object) : nullptr;
    if (!form)
        return;
    ca_list *fields = form->lists[DEFFORM_FIELDS], *boilerplate = form->lists[DEFFORM_BOILERPLATE];
    defmem_unlock(rc, note->object);
    fire_each(rc, note->module, fields, kFormField);
    fire_each(rc, note->module, boilerplate, DEFK_BOILERPLATE);
}

// The data model's code 2 (its groups changed) builds the Group heading again.
void changed_data_model(run_context *rc, objtree_view *view, uint8_t, const objtree_notification *note, int32_t code)
{
    if (code == 2)
        rebuild_groups(rc, view, note->module);
}

// ---- Relabelling -------------------------------------------------------------------------------
// A renamed object's nodes take the new name and move to their sorted place among their
// siblings: columns before groups, else by the sort copies of the labels, a node without a
// label first. Links and anchors keep the place they were given.

int32_t compare_nodes(run_context *rc, const objtree_node_data *a, const objtree_node_data *b)
{
    const auto column = [](uint8_t k) { return k >= 32 && k <= 35; };
    const auto group = [](uint8_t k) { return k == kGroupNode || k == 31; };
    if (column(a->kind) && group(b->kind))
        return -1;
    if (group(a->kind) && column(b->kind))
        return 1;
    if (!a->sort_label || !b->sort_label)
        return (a->sort_label ? 1 : 0) - (b->sort_label ? 1 : 0);
    return shell_text_collate(rc, a->sort_label, b->sort_label);
}

void resort(run_context *rc, objtree_view *view, void *node)
{
    const objtree_navigator_ops *o = ops(view);
    if (!o->parent || !o->first_child || !o->next_node || !o->move_node || !o->node_data || pending(rc))
        return;
    ut_context *tk = toolkit(rc);
    const objtree_node_data *data = o->node_data(tk, view->handle, node);
    void *parent = o->parent(tk, view->handle, node);
    if (!data || !parent || data->kind == OBJTREE_LINK || data->kind == 45)
        return;
    void *before = nullptr, *last = nullptr;
    for (void *s = o->first_child(tk, view->handle, parent); s && o->parent(tk, view->handle, s) == parent;
         s = o->next_node(tk, view->handle, s, 4)) {
        if (s == node)
            continue;
        const objtree_node_data *other = o->node_data(tk, view->handle, s);
        if (!other || compare_nodes(rc, data, other) <= 0) {
            before = s;
            break;
        }
        last = s;
    }
    const int32_t status = before ? o->move_node(tk, view->handle, node, before, 2)
                           : last ? o->move_node(tk, view->handle, node, last, 3)
                                  : 0;
    if (status)
        err_set_pending(rc, 2, static_cast<uint32_t>(status));
}

// Every node of the object takes its label again, and with sorted its sorted place.
void relabel(run_context *rc, objtree_view *view, defhandle *module, defhandle *object, uint8_t kind, bool sorted)
{
    auto *found = static_cast<ca_list *>(tree_find_nodes(rc, view, module, object, kind));
    if (!found)
        return;
    for (int32_t i = 0; i < calpnitems(rc->ca, found) && !pending(rc); ++i) {
        void *node = reinterpret_cast<void *>(calpitem(rc->ca, found, i));
        set_label(rc, view, module, node, object, kind);
        if (sorted)
            resort(rc, view, node);
    }
    calpdestroy(rc->ca, found);
}

// A query or group renamed: its nodes, then the link nodes, whose labels name them.
void changed_query_or_group(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note,
                            int32_t)
{
    relabel(rc, view, note->module, note->object, node_kind(rc, view, kind, note->object), true);
    auto *m = lock<defobj_module>(rc, note->module);
    if (!m)
        return;
    ca_list *links = m->kind_lists[DEFK_LINK];
    defmem_unlock(rc, note->module);
    rebuild_links(rc, view, note->module, links);
}

// A column given another group (code 2): its nodes under a group node move under the new
// group's node, at their sorted place.
void move_to_group(run_context *rc, objtree_view *view, defhandle *module, defhandle *column, uint8_t kind)
{
    const objtree_navigator_ops *o = ops(view);
    auto *c = lock<defobj_column>(rc, column);
    if (!c || !o->parent || !o->move_node || !o->node_data)
        return;
    const uint32_t group_id = c->group_id;
    defmem_unlock(rc, column);
    defhandle *group = group_id ? defobj_find_by_id(rc, module, group_id) : nullptr;
    void *target = group ? object_node(rc, view, module, group, kGroupNode) : nullptr;
    auto *found = target ? static_cast<ca_list *>(tree_find_nodes(rc, view, module, column, kind)) : nullptr;
    if (!found)
        return;
    ut_context *tk = toolkit(rc);
    for (int32_t i = 0; i < calpnitems(rc->ca, found) && !pending(rc); ++i) {
        void *node = reinterpret_cast<void *>(calpitem(rc->ca, found, i));
        void *parent = o->parent(tk, view->handle, node);
        const objtree_node_data *under = parent ? o->node_data(tk, view->handle, parent) : nullptr;
        if (!under || under->kind != kGroupNode || parent == target)
            continue;
        if (const int32_t status = o->move_node(tk, view->handle, node, target, 0)) {
            err_set_pending(rc, 2, static_cast<uint32_t>(status));
            break;
        }
        resort(rc, view, node);
    }
    calpdestroy(rc->ca, found);
}

void changed_column(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note, int32_t code)
{
    const uint8_t node = node_kind(rc, view, kind, note->object);
    constexpr uint32_t kMoving = OBJTREE_SHOW_COLUMNS_UNDER_GROUPS | OBJTREE_MOVE_CHANGED_COLUMNS;
    if (code == 1)
        relabel(rc, view, note->module, note->object, node, true);
    else if (code == 2 && (view->options & kMoving) == kMoving)
        move_to_group(rc, view, note->module, note->object, node);
}

void changed_form_object(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note, int32_t)
{
    relabel(rc, view, note->module, note->object, kind, true);
}

// A layout object: its nodes relabelled and sorted, the Anchor heading made again; one that
// stands on the parameter form is the form's to relabel.
void changed_layout_object(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note,
                           int32_t code)
{
    const uint8_t node = node_kind(rc, view, kind, note->object);
    if (node >= 55 && node <= 58) {
        changed_form_object(rc, view, node, note, code);
        return;
    }
    relabel(rc, view, note->module, note->object, node, true);
    void *heading = heading_node(rc, view, note->module, kAnchorHeading);
    if (!heading)
        return;
    delete_children(rc, view, heading);
    auto *m = lock<defobj_module>(rc, note->module);
    defhandle *layout_h = m ? m->layout : nullptr;
    if (m)
        defmem_unlock(rc, note->module);
    auto *l = layout_h ? lock<defobj_layout>(rc, layout_h) : nullptr;
    if (!l)
        return;
    ca_list *anchors = l->lists[DEFLAYOUT_ANCHORS];
    defmem_unlock(rc, layout_h);
    for (int32_t i = 0; anchors && i < calpnitems(rc->ca, anchors) && !pending(rc); ++i)
        objtree_add_node(rc, view, note->module, 45, reinterpret_cast<defhandle *>(calpitem(rc->ca, anchors, i)));
}

// A module changed is the report's or the query's change; those relabel their nodes.
void changed_module_node(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note, int32_t)
{
    relabel(rc, view, note->module, note->module, kind, false);
}

void changed_module(run_context *rc, objtree_view *view, uint8_t, const objtree_notification *note, int32_t code)
{
    const uint8_t kind = kind_of(rc, view, note->module);
    if (kind == kReportNode || kind == 27)
        changed_module_node(rc, view, kind, note, code);
}

// Every entry brackets its work with the view's update bit and reports what failed once.
template <auto entry, class... A> void framed(run_context *rc, objtree_view *view, A... a)
{
    if (!rc || !view || pending(rc))
        return;
    // An entry reached through another one's listeners leaves the outer one's bit set.
    const bool outer = (view->options & OBJTREE_UPDATING) != 0;
    updating(view, true);
    entry(rc, view, a...);
    if (!outer)
        updating(view, false);
    report(rc);
}

void on_added_object(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    framed<added_object>(rc, view, kind, note);
}
void on_added_group(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    framed<added_group_or_link>(rc, view, kind, note);
}
void on_added_form(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    framed<added_form>(rc, view, kind, note);
}
void on_added_data_model(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    framed<added_data_model>(rc, view, kind, note);
}
void on_added_module(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    framed<added_module>(rc, view, kind, note);
}
void on_added_report(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    framed<added_report>(rc, view, kind, note);
}
void on_added_layout(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    framed<added_layout>(rc, view, kind, note);
}
void on_added_layout_object(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    framed<added_layout_object>(rc, view, kind, note);
}
void on_added_column(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    framed<added_column>(rc, view, kind, note);
}
void on_removed(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    framed<removed_object>(rc, view, kind, note);
}
void on_added_unit(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    framed<added_unit>(rc, view, kind, note);
}
void on_removed_unit(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note)
{
    framed<removed_unit>(rc, view, kind, note);
}
void on_changed_data_model(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note,
                           int32_t code)
{
    framed<changed_data_model>(rc, view, kind, note, code);
}
void on_changed_layout(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note,
                       int32_t code)
{
    framed<changed_layout>(rc, view, kind, note, code);
}
void on_changed_form(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note,
                     int32_t code)
{
    framed<changed_form>(rc, view, kind, note, code);
}
void on_changed_query_or_group(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note,
                               int32_t code)
{
    framed<changed_query_or_group>(rc, view, kind, note, code);
}
void on_changed_column(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note,
                       int32_t code)
{
    framed<changed_column>(rc, view, kind, note, code);
}
void on_changed_form_object(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note,
                            int32_t code)
{
    framed<changed_form_object>(rc, view, kind, note, code);
}
void on_changed_layout_object(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note,
                              int32_t code)
{
    framed<changed_layout_object>(rc, view, kind, note, code);
}
void on_changed_module(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note,
                       int32_t code)
{
    framed<changed_module>(rc, view, kind, note, code);
}
void on_changed_module_node(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note,
                            int32_t code)
{
    framed<changed_module_node>(rc, view, kind, note, code);
}

const objtree_kind_handler kHandlers[] = {
    {DEFK_PROGRAM_UNIT, on_added_unit, nullptr, on_removed_unit},
    {DEFK_QUERY, on_added_object, on_changed_query_or_group, on_removed},
    {DEFK_GROUP, on_added_group, on_changed_query_or_group, on_removed},
    {DEFK_COLUMN, on_added_column, on_changed_column, on_removed},
    {DEFK_LINK, on_added_group, nullptr, on_removed},
    {DEFK_DATA_MODEL, on_added_data_model, on_changed_data_model, nullptr},
    {DEFK_PARAM_FORM, on_added_form, on_changed_form, nullptr},
    {DEFK_LAYOUT, on_added_layout, on_changed_layout, nullptr},
    {DEFK_BOILERPLATE, on_added_layout_object, on_changed_layout_object, on_removed},
    {DEFK_GRAPHICS, on_added_layout_object, on_changed_layout_object, on_removed},
    {DEFK_FRAME, on_added_layout_object, on_changed_layout_object, on_removed},
    {DEFK_MATRIX, on_added_layout_object, on_changed_layout_object, on_removed},
    {DEFK_FIELD, on_added_layout_object, on_changed_layout_object, on_removed},
    {DEFK_ANCHOR, on_added_layout_object, on_changed_layout_object, on_removed},
    {39, on_added_layout_object, on_changed_layout_object, on_removed},
    {40, on_added_layout_object, on_changed_layout_object, on_removed},
    {41, on_added_layout_object, on_changed_layout_object, on_removed},
    {42, on_added_layout_object, on_changed_layout_object, on_removed},
    {43, on_added_layout_object, on_changed_layout_object, on_removed},
    {44, on_added_layout_object, on_changed_layout_object, on_removed},
    {45, on_added_layout_object, on_changed_layout_object, on_removed},
    {48, on_added_layout_object, on_changed_layout_object, on_removed},
    {49, on_added_layout_object, on_changed_layout_object, on_removed},
    {50, on_added_layout_object, on_changed_layout_object, on_removed},
    {51, on_added_layout_object, on_changed_layout_object, on_removed},
    {52, on_added_layout_object, on_changed_layout_object, on_removed},
    {DEFK_MODULE, on_added_module, on_changed_module, nullptr},
    {kReportNode, on_added_report, on_changed_module_node, on_removed},
    {27, on_added_object, on_changed_module_node, on_removed},
    {29, on_added_object, on_changed_query_or_group, on_removed},
    {kGroupNode, on_added_group, on_changed_query_or_group, on_removed},
    {32, on_added_object, on_changed_column, on_removed},
    {33, on_added_object, on_changed_column, on_removed},
    {34, on_added_object, on_changed_column, on_removed},
    {35, on_added_object, on_changed_column, on_removed},
    {36, on_added_object, on_changed_column, on_removed},
    {OBJTREE_USER_PARAMETER, on_added_object, on_changed_column, on_removed},
    {OBJTREE_LINK, on_added_group, nullptr, on_removed},
    {55, on_added_object, on_changed_form_object, on_removed},
    {kFormField, on_added_object, on_changed_form_object, on_removed},
    {57, on_added_object, on_changed_form_object, on_removed},
    {58, on_added_object, on_changed_form_object, on_removed},
};

}  // namespace

const objtree_kind_handler *objtree_kind_handler_row(uint8_t kind)
{
    for (const objtree_kind_handler &row : kHandlers)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

namespace {

void heard_addition(run_context *rc, void *view, int32_t event, void *argument)
{
    const objtree_kind_handler *row = objtree_kind_handler_row(uint8_t(event));
    if (row && row->added && argument)
        row->added(rc, static_cast<objtree_view *>(view), uint8_t(event), static_cast<const objtree_notification *>(argument));
}

}  // namespace

uint32_t objtree_listen_for_additions(run_context *rc, objtree_view *view, shell_listener_list *list,
                                      shell_listener_registry *registry)
{
    for (const objtree_kind_handler &row : kHandlers)
        if (row.added)
            if (const uint32_t status = shell_listeners_add_c(rc, list, registry, heard_addition, view, row.kind))
                return status;
    return 0;
}

