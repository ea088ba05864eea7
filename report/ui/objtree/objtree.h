// The report object tree's vocabulary: the node kinds with their navigator class tags and the
// headings they are shown under, and the node kind of a definition object. The runner has no
// navigator, so it holds no tree; the designer's navigator builds its outline from these.
//
// Entry points (object_kinds.cpp): objtree_node_kind, objtree_kind_tag, objtree_kind_heading,
// objtree_trigger_state_code; (navigator_follow.cpp) nav_follow_display_selection,
// nav_param_form_selection_listener; (tree_builders.cpp) objtree_add_node,
// objtree_build_report_tree, objtree_build_group_nodes, objtree_build_node_list,
// objtree_kind_handler_row, objtree_listen_for_additions.
#pragma once

#include <stdint.h>

#include "run_context.h"

struct defhandle;

// Node kinds: 24 to 58 stand for a definition object, 59 to 105 are headings; 31 and 67 are
// no kind.
enum : uint8_t {
    OBJTREE_FIRST_OBJECT = 24, OBJTREE_LAST_OBJECT = 58, OBJTREE_FIRST_HEADING = 59, OBJTREE_LAST_HEADING = 105,
    OBJTREE_USER_PARAMETER = 37, OBJTREE_LINK = 38,
};

// The node kind and tag of a locked definition object (view: the navigator view, unused by
// the mapping). *kind is changed only where the object's own fields decide it, and *tag is
// the tag of the kind that results ("" for a code that is no kind). With a pending error in
// the run context only that error is reported (once).
void objtree_node_kind(run_context *rc, void *view, defhandle *object, uint8_t *kind, const char **tag);
// The tag of a kind ("" for none); the heading a kind is shown under (for a heading its
// parent), with that heading's tag: code 0 and "" for none.
void objtree_kind_tag(run_context *rc, void *view, uint8_t kind, const char **tag);
void objtree_kind_heading(run_context *rc, void *view, uint8_t kind, const char **heading_tag, uint8_t *heading);
// The label message of a heading kind (0 for an object kind or no kind).
int32_t objtree_heading_label(uint8_t kind);
// The kind a report trigger's node takes when its unit is added (38) or removed (37).
uint8_t objtree_trigger_state_code(run_context *rc, int32_t present);

struct dlg_drawing_display;
struct vg_object;

// One object navigator bound to the shell (shell_record::navigators): its tree view and its
// state bits.
enum : uint32_t { OBJTREE_NAVIGATOR_BUSY = 0x40000 };
struct objtree_navigator {
    uint32_t flags;
    void *view;
};

// Looks up the navigator nodes of the objects selected under a graphic object of a display
// (the report's node when none is, the parameter form's heading when none has a node), for
// the first navigator of the shell; a call while that navigator is busy, or without one, does
// nothing. The number of lookups made; a graphics failure is pending error kind 8, reported.
int32_t nav_follow_display_selection(run_context *rc, const dlg_drawing_display *display, vg_object *object,
                                     int32_t display_number);
// The selection listener of a parameter-form display: events 1 and 2 come back unchanged;
// any other follows the selection of the current document's parameter-form display (0).
int32_t nav_param_form_selection_listener(int32_t event, run_context *rc);

// ---- Navigator operations and the builders (tree_builders.cpp) ---------------------------

struct ut_context;

// What a navigator keeps for each node: the object it stands for, its kind, its label and the
// label's sort copy, and its flags (OBJTREE_NODE_PENDING: the children are not built yet).
enum : uint32_t { OBJTREE_NODE_PENDING = 4 };
struct objtree_node_data {
    defhandle *object;
    uint8_t kind;
    const char *label;
    const char *sort_label;
    uint32_t flags;
};

// The navigator operations the builders drive. A missing operation does nothing and yields
// no node, no record and no error, as every one does in the runner, which binds no navigator.
struct objtree_navigator_ops {
    // A new node of a class: placement 1 the last child of `given`, 3 the sibling after it.
    void *(*add_node)(ut_context *tk, void *view, const char *tag, defhandle *module, defhandle *object,
                      uint8_t kind, void *given, int32_t placement, int32_t object_flag);
    void *(*first_child)(ut_context *tk, void *view, void *node);
    // The next node in display order (how 3) or the first one after the node's subtree (4).
    void *(*next_node)(ut_context *tk, void *view, void *node, int32_t how);
    // Deletes a node with its subtree; a non-zero navigator status on failure.
    int32_t (*delete_node)(ut_context *tk, void *view, void *node);
    objtree_node_data *(*node_data)(ut_context *tk, void *view, void *node);
    // Sets a node's state; a non-zero navigator status on failure.
    int32_t (*set_state)(ut_context *tk, void *view, void *node, int32_t state);
    uint32_t (*view_flags)(ut_context *tk, void *view);
    void (*set_view_flags)(ut_context *tk, void *view, uint32_t flags);
    // The options word of the navigator class with the tag, 0 when there is none.
    uint32_t (*class_options)(ut_context *tk, void *view, const char *tag);
    // The expansion state of a node (1 expanded, 2 collapsed) and, through *selected, whether
    // it is selected (1) or not (0).
    int32_t (*node_state)(ut_context *tk, void *view, void *node, int32_t *selected);
    // Sets the value of a node's attribute group 16; a non-zero navigator status on failure.
    int32_t (*set_attribute16)(ut_context *tk, void *view, void *node, int32_t value);
    // Selects a node: mode 1 alone, 4 added to the selection.
    void (*select_node)(ut_context *tk, void *view, void *node, int32_t mode);
    // Scrolls and opens the outline so that the node shows.
    void (*make_visible)(ut_context *tk, void *view, void *node);
    // The parent of a node, null for a top node.
    void *(*parent)(ut_context *tk, void *view, void *node);
    // Moves a node with its subtree: how 0 the first child of `relative`, 2 the sibling before
    // it, 3 the sibling after it; a non-zero navigator status on failure.
    int32_t (*move_node)(ut_context *tk, void *view, void *node, void *relative, int32_t how);
    // Sets the label of a node and its sort copy; the navigator keeps its own copies, which
    // the node data record then points at.
    void (*set_label)(ut_context *tk, void *view, void *node, const char *label, const char *sort_label);
};

// The navigator view record of one navigator window: its display options and view modes,
// the navigator's own view handle and its operations (null: none, as in the runner).
// OBJTREE_REBUILD_STRUCTURE: a change of the layout builds the open structure again at once
// instead of leaving it pending; OBJTREE_MOVE_CHANGED_COLUMNS: with the columns shown under
// their groups, a column given another group moves under that group's node.
enum : uint32_t {
    OBJTREE_SHOW_COLUMNS_UNDER_GROUPS = 0x1, OBJTREE_REBUILD_STRUCTURE = 0x40, OBJTREE_MOVE_CHANGED_COLUMNS = 0x80,
    OBJTREE_NESTED_GROUPS = 0x10000, OBJTREE_STRUCTURE_EXPANDED = 0x20000, OBJTREE_UPDATING = 0x40000,
};
enum : uint8_t { OBJTREE_MODE_BY_STRUCTURE = 0x2 };
struct objtree_view {
    uint32_t options;
    uint8_t modes;
    void *handle;
    const objtree_navigator_ops *ops;
};

// Adds the node of one kind under its heading (Report, External Query and External Library
// under the view's top headings, object kinds under their heading, headings under their
// parent); an object marked deleted gets none. The new node, or null.
void *objtree_add_node(run_context *rc, objtree_view *view, defhandle *module, uint8_t kind, defhandle *object);
// Builds the layout part of a report's tree: the four layout-structure headings emptied and,
// unless clear_only, filled from the layout's header, body, margin and trailer objects with
// the frames' enclosed objects under their frame and the anchors' cross-references. 1 when
// the walks ran, else 0 (the Layout heading then stays pending).
int32_t objtree_build_report_tree(run_context *rc, objtree_view *view, defhandle *module, int32_t clear_only,
                                  int32_t report_errors);
// The flat Group heading: a node for each live group, and with with_columns one for each live
// column of its group.
void objtree_build_group_nodes(run_context *rc, objtree_view *view, defhandle *module, void *heading,
                               int32_t with_columns);
// The nested Group heading: the groups under their enclosing groups (1); with reset, or when
// the walk fails, a placeholder keeps the heading expandable while the module has a live
// group, and the heading is marked pending (0).
int32_t objtree_build_node_list(run_context *rc, objtree_view *view, defhandle *module, void *heading, int32_t reset,
                                int32_t with_columns, void *walk_argument);

// ---- Per-kind handlers (tree_builders.cpp) ----------------------------------------------------
// What a handler is told: the module and the object added, changed or removed.
struct objtree_notification {
    defhandle *module;
    defhandle *object;
};
typedef void (*objtree_added_fn)(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note);
typedef void (*objtree_changed_fn)(run_context *rc, objtree_view *view, uint8_t kind, const objtree_notification *note,
                                   int32_t code);
// One row per kind: the entries that keep a navigator's tree in step when an object of that
// kind is added, changed or removed (none where the kind has nothing to do). A host that binds
// a navigator registers them with its listener lists; the runner registers none.
struct objtree_kind_handler {
    uint8_t kind;
    objtree_added_fn added;
    objtree_changed_fn changed;
    objtree_added_fn removed;
};
// The row of a kind, or null for a kind without one.
const objtree_kind_handler *objtree_kind_handler_row(uint8_t kind);
// Registers the rows' on-added entries with a listener list under their kinds, so that firing
// the list with a kind and a notification reaches the row of that kind: 0, or the listener
// list's error code.
struct shell_listener_list;
struct shell_listener_registry;
uint32_t objtree_listen_for_additions(run_context *rc, objtree_view *view, shell_listener_list *list,
                                      shell_listener_registry *registry);

