// The data-model editor's diagram: the report's data model drawn as query boxes, group boxes
// listing their columns, boxes of report-level columns and parameters, cross-product groups
// framing their member groups, and data-link arrows from a parent group to the query of its
// child group. Each diagram object carries a client record tying it to its definition.
//
// Entry points by file:
//   diagram_objects.cpp  dme_*_create, dme_*_move, dme_*_scale, dme_*_bounds, picks, highlight,
//                        dme_find_diagram_object, dme_find_box_by_item_id, the geometry store-back
//                        and dme_store_diagram, dme_set_line_height, dme_add_diagram_object,
//                        dme_add_report_column_object, dme_collect_groups_in_rect, dme_build_diagram
//   diagram_links.cpp    link lists, link rows, link routing and group connectors
//   diagram_drawing.cpp  dme_*_draw with their steps, dmd_set_default_fonts
//   column_selection.cpp  the group hit test, column selection, auto-scroll, data-link tool
//   dictionary_lists.cpp  dbb_*: objects, columns and constraints from the database dictionary
//   foreign_key_links.cpp  dme_links_from_foreign_keys and its column and constraint readers
//   column_move_mode.cpp the column-move mode: press, drag, track and drop of selected rows
//   column_move.cpp      command 33: columns dragged into another group or a new break group
//   new_columns.cpp      commands 32, 35, 36: summary, formula and placeholder columns
//   cross_products.cpp   command 34: drawn objects' boxes, cross products and their members
//   creation_tool.cpp    the creation tools' finish, report-level columns, command 19 for links
//   editor_tools.cpp     dme_mode_list, the palette and the drawing tools' presses, drags and
//                        releases
//   removal.cpp          dme_remove_*, dme_restore_*, the delete command's do and undo
//   select_list.cpp      dmd_query_sync_columns and its helpers, dme_create_query_from_text
//   data_model_editor.cpp  the editor window (306): dme_open_editor, dme_close_editor, the
//                        diagram's graphics context with dme_command_table, through which its
//                        commands run, dme_class_table and the object tree (dme_tree_append,
//                        dme_tree_remove, dme_object_at, dme_draw_diagram)
//   toolbar_icons.cpp    dme_register_toolbar_icons: the icons of the window's toolbar
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hasquel.h"

struct run_context;
struct defhandle;
struct ui_font;
struct ui_window;
struct ui_view;
struct ui_surface;
struct shell_document_record;
struct qexec_description;
struct ut_context;
struct ui_event;
struct dme_pending_command;
struct vg_context;
struct vg_command_row;
struct dme_display;
struct vg_mode_row;

// Diagram classes: rows of the data-model class table.
enum { DME_QUERY = 12, DME_GROUP = 13, DME_COLUMN = 14, DME_PARAMETER = 15, DME_RECTANGLE = 16, DME_LINK = 17 };

// Lengths of the diagram, in drawing units (8192 to the inch).
enum {
    DME_DEFAULT_LINE = 1228,      // one row of a group box in batch runs and before any font
    DME_QUERY_MIN_WIDTH = 5734,
    DME_QUERY_MIN_HEIGHT = 1638,
    DME_COLUMN_MIN_WIDTH = 6553,
    DME_COLUMN_MIN_HEIGHT = 1638,
    DME_GROUP_MIN_WIDTH = 4505,
    DME_COLUMNS_PER_ROW = 20,
};

struct dme_point {
    int32_t x, y;
};
struct dme_rect {
    int32_t x, y, w, h;
};

// A diagram object: first its header on the diagram's object tree (the class byte the same as
// `cls`, the drawn extent following `bounds`), through which the graphics library draws it.
struct dme_object {
    vg_object node{};
    int32_t cls = 0;
    dme_rect rect{};        // the rectangle of a box (classes 12 to 16)
    dme_rect bounds{};      // the extent drawing touches
    dme_point points[4]{};  // the polyline of a link (class 17)
    int32_t fill = 0;       // fill pattern: 255 a cross-product group, 0 otherwise
    int32_t radius_x = 0, radius_y = 0;
    void *record = nullptr; // the client record of the class
};

// Whether the object is marked selected, and marking it: the selected bit of its tree header,
// which the library's selection commands set and clear.
inline bool dme_marked(const dme_object *o) { return (o->node.flags & 0x02) != 0; }
inline void dme_mark(dme_object *o, bool on) { o->node.flags = uint8_t(on ? o->node.flags | 0x02 : o->node.flags & ~0x02); }

struct dme_link_record {
    defhandle *definition = nullptr;
    uint32_t removed = 0;
    dme_object *parent_group = nullptr;
    dme_object *child_group = nullptr;
    dme_object *query = nullptr;
    uint32_t p_column = 0, c_column = 0;
    uint32_t parent_group_id = 0, child_group_id = 0;
};

struct dme_query_record {
    defhandle *definition = nullptr;
    uint32_t removed = 0;
    ui_font *font = nullptr;
    std::vector<dme_object *> incoming;   // links whose child group is of this query
    std::vector<defhandle *> link_rows;   // one per distinct child column (or child group)
    dme_rect saved{};
};

struct dme_column_record {
    defhandle *definition = nullptr;
    uint32_t removed = 0;
    ui_font *font = nullptr;
};

struct dme_group_record {
    defhandle *definition = nullptr;
    uint32_t removed = 0;
    dme_point connector[4]{};
    int32_t connector_count = 4;
    dme_rect connector_refresh{};
    uint32_t child_group = 0;
    int32_t first_visible = 0;
    int32_t visible_rows = 6;
    int32_t column_count = 0;
    ui_font *group_font = nullptr, *column_font = nullptr, *emphasised_font = nullptr;
    std::vector<dme_object *> outgoing;   // links whose parent group is this group
    std::vector<defhandle *> link_rows;   // parent columns (or the group) links leave from
    std::vector<uint8_t> selection;       // one byte per column; empty when nothing is selected
    int32_t hit_column = -1;
    uint32_t cross_product = 0;
    std::vector<dme_object *> members;    // cross-product groups only
    dme_rect saved{};
    int32_t thumb_top = 0, thumb_bottom = 0;
};

// The view a diagram is drawn in: drawing units to view pixels as num / den, after the origin.
struct dme_view {
    int32_t num = 96, den = 8192;
    int32_t origin_x = 0, origin_y = 0;
};

// The data-link tool's drag: where it started (1 a group, 0 a query), whether a link may be
// made, the source and target groups and column indexes (-1 none), the source query.
struct dme_link_drag_state {
    int16_t start_kind = 0;
    int32_t allowed = 0;
    dme_object *source = nullptr, *target = nullptr;
    int32_t source_column = -1, target_column = -1;
    dme_object *source_query = nullptr;
    bool active = false;
};

// The data-model editor state: its module, diagram (the root group's members in order), window,
// fonts and the counters its commands share.
struct dme_state {
    run_context *rc = nullptr;
    defhandle *module = nullptr;
    std::vector<std::unique_ptr<dme_object>> objects;
    shell_document_record *document = nullptr;
    ui_window *window = nullptr;
    ui_view *view = nullptr;
    dme_view transform;
    int32_t pixels[2] = {0, 1};             // the view's black and white
    dme_object *selection_group = nullptr;  // the group that holds the current column selection
    int32_t placement = 0;                  // the next grid place of a report-level column
    ui_font *query_font = nullptr, *group_font = nullptr, *column_font = nullptr, *summary_font = nullptr,
            *formula_font = nullptr, *parameter_font = nullptr, *emphasised_font = nullptr;
    int32_t font_zoom = -1;                 // the zoom power the fonts were looked up for (-1 none)
    int32_t zoom = 0;
    ui_font *palette_font = nullptr;        // the column font at zoom 0: the palette keeps its size
    dme_object *autoscroll = nullptr;       // the group being auto-scrolled
    void *scroll_request = nullptr;         // its pending timer's request
    int32_t scroll_delay = 0;               // the delay of the step last started, in ms
    dme_link_drag_state link_drag;
    void *mode_state = nullptr;             // the editor window's pointer modes (its own record)
    int32_t line_height = 0;
    int32_t changed = 0;                    // a move changed the diagram since it was stored
    int32_t undone = 0;                     // the pending command is being undone or stands undone
    dme_pending_command *pending = nullptr; // the last command, which Undo takes back (one level)
    dme_display *display = nullptr;         // the graphics context the commands run through
};

// A creation request: the class, the definition as client data, the creation rectangle.
struct dme_create_request {
    int32_t cls = 0;
    defhandle *definition = nullptr;
    dme_rect rect{};
};

// ---- Diagram objects (diagram_objects.cpp) ------------------------------------------------
// Each returns 0 or the run's pending error code.
int32_t dme_query_create(dme_state *state, dme_object **out, const dme_create_request *request);
int32_t dme_group_create(dme_state *state, dme_object **out, const dme_create_request *request);
int32_t dme_column_create(dme_state *state, dme_object **out, const dme_create_request *request);
int32_t dme_link_create(dme_state *state, dme_object **out, const dme_create_request *request);
int32_t dme_group_move(dme_state *state, dme_object *group, dme_point offset, const std::vector<dme_object *> *selected = nullptr);
int32_t dme_query_move(dme_state *state, dme_object *query, dme_point offset);
// Scales to the rectangle given (the library's fixed point and drag reduced to their result);
// while the command is being undone (`undone`) a group takes back the rectangle it had.
int32_t dme_group_scale(dme_state *state, dme_object *group, dme_rect to);
int32_t dme_query_scale(dme_state *state, dme_object *query, dme_rect to);
int32_t dme_group_bounds(dme_state *state, dme_object *group, int32_t mode);
int32_t dme_link_bounds(dme_state *state, dme_object *link, int32_t mode);
int32_t dme_box_bounds(dme_state *state, dme_object *box, int32_t mode);
// The bounds of any diagram object, by its class.
int32_t dme_object_bounds(dme_state *state, dme_object *object, int32_t mode);
int32_t dme_group_pick_inside(dme_state *state, dme_object *group, dme_point p, int32_t tolerance, dme_object **hit);
int32_t dme_group_pick_near(dme_state *state, dme_object *group, dme_point p, int32_t tolerance, dme_object **hit);
int32_t dme_link_pick(dme_state *state, dme_object *link, dme_point p, int32_t tolerance, dme_object **hit);
int32_t dme_group_highlight(dme_state *state, dme_object *group, int32_t on);
int32_t dme_link_highlight(dme_state *state, dme_object *link, int32_t on);
dme_object *dme_find_diagram_object(dme_state *state, uint32_t item_id);
dme_object *dme_find_box_by_item_id(dme_state *state, uint32_t item_id);
defhandle *dme_store_query_geometry(run_context *rc, dme_object *query);
defhandle *dme_store_group_geometry(run_context *rc, dme_object *group);
defhandle *dme_store_column_geometry(run_context *rc, dme_object *column);
defhandle *dme_store_link_geometry(run_context *rc, dme_object *link);
int32_t dme_store_diagram(dme_state *state);
void dme_set_line_height(run_context *rc, ui_font *font, dme_state *state);
int32_t dme_line_height(const dme_state *state);
// Creates the object of the request's class, computes its bounds and appends it to the diagram.
int32_t dme_add_diagram_object(dme_state *state, const dme_create_request *request, dme_object **out);
int32_t dme_add_report_column_object(dme_state *state, defhandle *column);
// Definition handles of the group boxes wholly inside the rectangle.
std::vector<defhandle *> dme_collect_groups_in_rect(dme_state *state, dme_rect rect);
// The whole diagram of the state's module: queries with their groups, cross products, links,
// report-level columns and parameters. Boxes without a stored size are laid out side by side.
int32_t dme_build_diagram(dme_state *state);
// Whether the object is held by a delete that has not been committed.
bool dme_is_removed(const dme_object *object);
// The item id and a stored integer column of a definition object.
uint32_t dme_item_id(run_context *rc, defhandle *object);
uint32_t dme_stored(run_context *rc, defhandle *object, const char *column);

// ---- Links, link rows, connectors (diagram_links.cpp) ---------------------------------------
int32_t dme_group_add_link(dme_state *state, dme_object *link, dme_object *group);
int32_t dme_group_remove_link(dme_state *state, dme_object *link, dme_object *group);
int32_t dme_group_add_link_row(dme_state *state, dme_object *group, dme_object *link);
int32_t dme_group_remove_link_row(dme_state *state, dme_object *group, dme_object *link);
int32_t dme_link_route_from_group(dme_state *state, dme_object *link, dme_object *group);
int32_t dme_query_add_link(dme_state *state, dme_object *link, dme_object *query);
int32_t dme_query_remove_link(dme_state *state, dme_object *link, dme_object *query);
int32_t dme_query_add_link_row(dme_state *state, dme_object *query, dme_object *link);
int32_t dme_query_remove_link_row(dme_state *state, dme_object *query, dme_object *link);
int32_t dme_link_route_to_query(dme_state *state, dme_object *link, dme_object *query);
int32_t dme_group_set_connector(dme_state *state, dme_object *group, dme_object *parent);
int32_t dme_query_attach_top_group(dme_state *state, dme_object *query);
int32_t dme_link_follow_columns(dme_state *state, dme_object *link);
int32_t dme_repaint_rect(dme_state *state, dme_rect rect);

int32_t dme_repaint_box_of_item(dme_state *state, uint32_t item_id);

// ---- Dictionary lists (dictionary_lists.cpp) --------------------------------------------------
// A table's constraint column (the table as the caller named it, its place in the key) and
// constraint.
struct dbb_constraint_column {
    std::string table, column, constraint;
    int32_t position = 0;
};
struct dbb_constraint {
    std::string constraint, table, type, referenced;
};
// The object filter's condition for the flags: 1 tables, 2 views, 4 synonyms (none: tables),
// 8 own objects, 0x10 other users' objects, 0x20 system objects; own objects sort first.
std::string dbb_object_filter(uint32_t flags);
// The objects the flags ask for, own objects bare and others as OWNER.NAME, on the run's store
// connection; a synonym only when it names a table or view. 1, or 0 with the error pending.
int32_t dbb_list_objects(run_context *rc, uint32_t flags, std::vector<std::string> *out);
// The columns of a table, view or synonym in their order; 0 after message 603 when none.
int32_t dbb_list_table_columns(run_context *rc, const char *object, std::vector<std::string> *out);
bool dbb_resolve_synonym(run_context *rc, const std::string &name, std::string *owner, std::string *table);
// A table's constraint columns and constraints (the name in upper case); empty when none.
int32_t dbb_list_constraint_columns(run_context *rc, const char *table, std::vector<dbb_constraint_column> *out);
int32_t dbb_list_constraints(run_context *rc, const char *table, std::vector<dbb_constraint> *out);
void dbb_free_constraint_columns(run_context *rc, std::vector<dbb_constraint_column> *list);
void dbb_free_constraints(run_context *rc, std::vector<dbb_constraint> *list);

// ---- Column selection, scrolling, the data-link tool (column_selection.cpp) -------------------
// The column row under a point (drawing units): its index, -2 on the scroll bar, -1 elsewhere.
// Kind 1 also works the scroll bar: an arrow steps one row and starts the auto-repeat, the track
// pages; kind 0 only locates. A point outside the rows clears the column selection.
int32_t dme_group_hit_column(dme_state *state, dme_object *group, dme_point point, int32_t kind, int32_t extra);
// Selects a row (counted from the first visible row); with toggle, flips it in the selection.
void dme_select_column_row(dme_state *state, dme_object *group, int32_t row, int32_t toggle);
void dme_clear_column_selection(dme_state *state, dme_object *group);
void dme_clear_selection_marks(dme_state *state);
// The auto-repeat timer's callback, and the end of the repeat when the button is released.
int dme_scroll_repeat(ut_context *toolkit, ui_event *event, void *request);
void dme_stop_autoscroll(dme_state *state);
// The data-link tool's press and release (UIEV_BUTTON_DOWN, UIEV_BUTTON_UP): a drag from a
// group or one of its columns to a group of another query makes a data link.
int32_t dme_link_tool_event(dme_state *state, int32_t event, dme_point point);
// Command 19's do for a link the tool made, recorded in the editor's pending command 19.
int32_t dme_run_create_link_command(run_context *rc, dme_state *state, defhandle *link);
// A new data link definition named "L_n" from a parent group (and column, 0 none) to a child
// group (and column): CLAUSE 1, OPERATOR 2. Null with the error pending.
defhandle *dme_new_link_definition(run_context *rc, defhandle *module, uint32_t parent_group, uint32_t p_column,
                                   uint32_t child_group, uint32_t c_column);

// ---- Links from foreign keys (foreign_key_links.cpp) --------------------------------------------
// A database column of a query: its report column, place in its group, group, and the table
// column the description ties it to (upper case).
struct dme_query_column_entry {
    defhandle *column = nullptr;
    int32_t index = 0;
    defhandle *group = nullptr;
    std::string column_name, table_name;
};
struct dme_table_constraints {
    std::string table_name;
    std::vector<dbb_constraint_column> columns;
    std::vector<dbb_constraint> constraints;
};
// The database columns of a query, by describing its SELECT text on the run's connection: the
// scanner's status (0 also when the query has no text).
int32_t dme_query_columns(run_context *rc, defhandle *query, std::vector<dme_query_column_entry> *out);
void dme_column_entries_from_scan(run_context *rc, defhandle *query, const qexec_description *description,
                                  std::vector<dme_query_column_entry> *out);
void dme_table_constraints_of(run_context *rc, const std::vector<dme_query_column_entry> &entries,
                              std::vector<dme_table_constraints> *out);
void dme_free_column_entries(run_context *rc, std::vector<dme_query_column_entry> *entries);
void dme_free_table_constraints(run_context *rc, std::vector<dme_table_constraints> *list);
// The data links the database's foreign keys imply from the parent query's columns to the
// child query's: one per key column pair, none into a cross-product group, none that a link
// already makes. 0, or the pending error code.
int32_t dme_links_from_foreign_keys(run_context *rc, defhandle *parent, defhandle *child, std::vector<defhandle *> *out);

// ---- Moving columns (column_move.cpp) -------------------------------------------------------
// Command 33: the selected columns of a source group into a target group of the same query
// (direction 0), or into a new group below (1, its child) or above (2, its parent) the source;
// with what its undo needs.
struct dme_move_columns_command {
    int32_t code = 33;
    int32_t direction = 0;
    dme_object *source = nullptr, *target = nullptr;
    dme_point drop{};
    std::vector<defhandle *> query_groups, source_columns, target_columns;
    std::vector<uint8_t> source_selection;
    uint32_t source_parent = 0, source_child = 0;
    defhandle *group = nullptr;  // the new group (directions 1 and 2)
    dme_object *box = nullptr;   // its box
    int32_t moved = 0;
    // What the undo found, which the redo puts back: every group of the query with its parent
    // and columns, the query's group list, the selections and the source's child group.
    struct group_state {
        defhandle *group = nullptr;
        uint32_t parent = 0;
        std::vector<defhandle *> columns;
    };
    std::vector<group_state> after_groups;
    std::vector<defhandle *> after_query_groups;
    std::vector<uint8_t> after_source_selection, after_target_selection, after_box_selection;
    uint32_t after_source_child = 0;
    int32_t state = 0;           // 0 done, 1 undone, 2 redone
};
// Moves the columns whose selection byte is set from the source group to the destination at the
// position (within one group: before the first unselected column at or after it, the position
// then being where the block starts). The number moved.
int32_t dme_move_group_columns(run_context *rc, defhandle *source, defhandle *destination,
                               const std::vector<uint8_t> &selection, int32_t *position);
int32_t dme_cmd_move_columns_do(dme_state *state, dme_move_columns_command *command);
int32_t dme_cmd_move_columns_undo(dme_state *state, dme_move_columns_command *command);
int32_t dme_cmd_move_columns_redo(dme_state *state, dme_move_columns_command *command);
// The end of a drag of the source box's selected rows from start to drop: under 200 units no
// command; onto a group of the same query into it; elsewhere into a new group below (drop lower)
// or above. 33 when the command ran, else 0.
int32_t dme_colmove_drop(dme_state *state, dme_object *source, dme_point start, dme_point drop,
                         dme_move_columns_command *command);
// The column-move mode's record: state (1 started, 2 moved, 3 finished), the box pressed, the
// start point, the rectangle of the dragged rows at the start and now.
struct dme_colmove_record {
    int32_t state = 0;
    dme_object *box = nullptr;
    dme_point start{};
    dme_rect start_rect{}, current{};
};
// The mode's steps: a press on a group box with selected rows starts (false elsewhere), a move
// drags the rows' rectangle, the track draws it, the release drops the rows (command 33: 33,
// else 0). A constrained point keeps to the nearest of horizontal, vertical and 45 degrees.
dme_point dme_colmove_constrain(dme_point start, dme_point point, int32_t constrained);
bool dme_colmove_init(dme_state *state, dme_point point, int32_t constrained, dme_colmove_record *record);
void dme_colmove_change(dme_state *state, dme_point point, int32_t constrained, dme_colmove_record *record);
int32_t dme_colmove_track(dme_state *state, const dme_colmove_record *record);
int32_t dme_colmove_finish(dme_state *state, dme_point point, int32_t constrained, dme_colmove_record *record,
                           dme_move_columns_command *command);

// ---- New columns in a group (new_columns.cpp) ------------------------------------------------
// Commands 32, 35 and 36: the command code, state (0 done, 1 undone, 2 redone), the group box,
// the new column, and the row to select again after an undo (-1 none).
struct dme_new_column_record {
    int32_t code = 0;
    int32_t state = 0;
    dme_object *group = nullptr;
    defhandle *column = nullptr;
    int32_t reselect = -1;
};
// A new summary (32: "CS_n", SOURCE 1, FLAGS 40), formula (35: "CF_n", SOURCE 1, FLAGS 48) or
// placeholder (36: "CP_n", SOURCE 4, FLAGS 48) column at the group box's last hit row.
int32_t dme_new_group_column(dme_state *state, int32_t code, dme_object *group, dme_new_column_record *record);
int32_t dme_cmd_new_summary_do(dme_state *state, dme_object *group, dme_new_column_record *record);
int32_t dme_cmd_new_formula_do(dme_state *state, dme_object *group, dme_new_column_record *record);
int32_t dme_cmd_new_placeholder_do(dme_state *state, dme_object *group, dme_new_column_record *record);
int32_t dme_cmd_new_column_undo(dme_state *state, dme_new_column_record *record);
int32_t dme_cmd_new_column_redo(dme_state *state, dme_new_column_record *record);
int32_t dme_cmd_new_column_commit(dme_state *state, dme_new_column_record *record);

// ---- Creating drawn objects and cross products (cross_products.cpp) ----------------------------
// Command 34's record: state (0 done, 1 undone, 2 redone), the new definition and its box (none
// when nothing was made), whether it is a cross-product group.
struct dme_cross_product_record {
    int32_t state = 0;
    defhandle *definition = nullptr;
    dme_object *box = nullptr;
    int32_t cross_product = 0;
};
// The box of the request's definition; a cross-product group (CROSS_PROD 1) takes the groups wholly
// inside the request's rectangle as members, and is refused (its definition detached, nothing
// recorded) when there are none or one is a cross product or a member of one.
int32_t dme_cmd_create_cross_product_do(dme_state *state, const dme_create_request *request,
                                        dme_cross_product_record *record);
int32_t dme_cmd_create_cross_product_undo(dme_state *state, dme_cross_product_record *record);
int32_t dme_cmd_create_cross_product_redo(dme_state *state, dme_cross_product_record *record);
int32_t dme_cmd_create_cross_product_commit(dme_state *state, dme_cross_product_record *record);

// ---- The creation tools and command 19 (creation_tool.cpp) -----------------------------------
// A new report-level column of a column tool (38 summary "CS_n", 41 formula "CF_n", 42
// placeholder "CP_n"), appended to the data model's report-level columns; and its removal.
int32_t dme_new_report_column(run_context *rc, defhandle *module, int32_t tool, defhandle **out);
int32_t dme_drop_report_column(run_context *rc, defhandle *module, defhandle *column);
// The finish of a creation tool over the rectangle drawn: 36 a query "Q_n", 40 a cross-product
// group (command 34's rules), 38, 41, 42 a report-level column; the new box, none for other modes.
int32_t dme_create_tool_finish(dme_state *state, int32_t mode, dme_rect rect, dme_object **out);
// Command 19 for a data link: its box made from the definition, taken out and put back.
struct dme_link_command {
    int32_t state = 0;
    dme_object *link = nullptr;
};
int32_t dme_link_command_do(dme_state *state, defhandle *link, dme_link_command *command);
int32_t dme_link_command_undo(dme_state *state, dme_link_command *command);
int32_t dme_link_command_redo(dme_state *state, dme_link_command *command);
int32_t dme_link_command_commit(dme_state *state, dme_link_command *command);

// ---- Removing and restoring (removal.cpp) ----------------------------------------------------
// What the delete command keeps of a removed group: how its columns went (1 to the parent
// group, 2 to the child group, 3 with its query, being the query's only group), the receiving
// group's columns and rows before the merge, the query's groups and (case 3) elements before.
struct dme_removal_record {
    dme_object *group = nullptr;
    int32_t removal_case = 0;
    dme_object *receiving = nullptr;
    std::vector<defhandle *> receiving_columns;
    std::vector<defhandle *> query_groups;
    std::vector<defhandle *> query_elements;
    int32_t first_visible = 0, visible_rows = 0, column_count = 0;
};
struct dme_removal_entry {
    dme_object *object = nullptr;
    std::unique_ptr<dme_removal_record> group;  // groups only
};
// The delete command's entries in removal order.
struct dme_delete_command {
    std::vector<dme_removal_entry> entries;
};
// A zoom step of the magnifier: the point it was given and the view before it.
struct dme_zoom_record {
    dme_point focus{};
    int32_t zoom_before = 0;
    dme_point origin_before{};
};
// The editor's pending command: the last one a person gave, which Undo takes back and Redo
// gives again until the next command commits it. Code 8 delete, 19 data links,
// 25 a box reshaped by a handle, 27 and 28 a zoom in and out, 32, 35 and 36 a group's new
// column, 33 columns moved, 34 an object drawn with a creation tool.
struct dme_pending_command {
    int32_t code = 0;
    int32_t state = 0;                     // 0 done, 1 undone, 2 redone
    std::vector<dme_object *> objects;     // 8: what was deleted; 25: the box reshaped; 34: a query or report-level column made
    dme_delete_command deleted;            // 8, and 34's undo of a query or report-level column
    dme_rect scaled{};                     // 25: the rectangle the box in `objects` was given
    std::vector<dme_link_command> links;   // 19
    dme_new_column_record column;          // 32, 35, 36
    dme_move_columns_command moved;        // 33
    dme_cross_product_record created;      // 34 for a cross-product group
    dme_zoom_record zoom;                  // 27, 28
    // The boxes' rectangles before the do and before the undo: an undo leaves the diagram as
    // the do found it (a query keeps the height a link row gave it otherwise), a redo as it was.
    std::vector<std::pair<dme_object *, dme_rect>> before, after;
};
// The data-model command table: 37 rows numbered by command code, the editor's own commands
// (8 delete, 19 data links, 25 a box reshaped, 27 and 28 zoom, 32 to 36) on theirs, and the
// library's move of the marked boxes on 9.
enum { DME_COMMAND_COUNT = 37 };
const vg_command_row *dme_command_table(uint8_t *count);
// The data-model class table: the library's classes with the diagram's classes 12 to 17, which
// draw their objects through the editor's drawing and answer the library's hit tests (handle,
// inside, near), bounds and moves through the editor's own.
const vg_class *dme_class_table(uint8_t *count);
// The diagram's object tree: an object made joins the root group at its end, one no command can
// bring back leaves it. 0 or a graphics status.
int32_t dme_tree_append(dme_state *state, dme_object *object);
void dme_tree_remove(dme_state *state, const std::vector<dme_object *> &objects);
// The topmost object under a point, found by the library's hit tests through the class
// table: inside a box (a member of a cross product before the cross product), within three
// pixels of a link's line, then near a group box's edge.
dme_object *dme_object_at(dme_state *state, dme_point point);
// Starts a command of the code, which the caller fills, as a do of the graphics context's
// dispatcher: the command before is committed and the new one becomes the pending one.
dme_pending_command *dme_begin_command(dme_state *state, int32_t code);
void dme_commit_command(dme_state *state);
// Undo of the pending command when it stands done or redone, Redo when it stands undone,
// through the dispatcher; each refused (0x5FFF00C9, 0x5FFF00CA) where it does not apply.
int32_t dme_undo_command(dme_state *state);
int32_t dme_redo_command(dme_state *state);
// The Edit menu's Undo item (32784, or 28711) on the editor: the last command undone, or
// redone when it stands undone (Ctrl+Z, the item's key, runs it); 0x19 redoes (Ctrl+Y). 1 when the command
// is one of them (taken, whatever was left to undo or redo), else 0. The bars' Undo item then
// says what it would do next (dme_label_undo_item).
int32_t dme_menu_command(dme_state *state, int32_t command);
// Select All (28682) marks every box and link; Properties (203) opens the dialog of the column
// selected, else of the box or link marked, as a double click does. 1 when the command is one
// of these two (the diagram then has the keyboard), else 0.
int32_t dme_window_command(dme_state *state, int32_t command);
void dme_label_undo_item(dme_state *state);

// Each takes the command (null: nothing recorded) and returns 0 or the pending error code.
int32_t dme_remove_query(dme_state *state, dme_delete_command *command, dme_object *query);
int32_t dme_restore_query(dme_state *state, dme_delete_command *command, dme_object *query);
int32_t dme_remove_group(dme_state *state, dme_delete_command *command, dme_object *group);
int32_t dme_restore_group(dme_state *state, dme_delete_command *command, dme_removal_record *removal);
int32_t dme_remove_link(dme_state *state, dme_delete_command *command, dme_object *link);
int32_t dme_restore_link(dme_state *state, dme_delete_command *command, dme_object *link);
int32_t dme_remove_report_column(dme_state *state, dme_delete_command *command, dme_object *column);
int32_t dme_restore_report_column(dme_state *state, dme_delete_command *command, dme_object *column);
// The delete command's do over the selected objects, and its undo (last entry first).
int32_t dme_delete_do(dme_state *state, dme_delete_command *command, const std::vector<dme_object *> &objects);
int32_t dme_delete_undo(dme_state *state, dme_delete_command *command);

// ---- Select-list reconciliation (select_list.cpp) -----------------------------------------
// A copy of the text in a new definition text handle (empty for none); null after an error.
defhandle *dmd_text_handle(run_context *rc, const char *text);
// Names a query's new first group: message 24001's text and the query's name without its
// leading message-24000 text, made unique among the groups.
void dmd_default_group_name(run_context *rc, defhandle *query, defhandle *group);
void dmd_element_operator_list(run_context *rc, const std::vector<std::string> &operators, defhandle *element);
// Brings the query's elements, columns, first group and bind parameters in line with the
// description of its SELECT text; with a diagram the boxes follow. 0 or the pending error code.
int32_t dmd_query_sync_columns(run_context *rc, defhandle *query, qexec_description *description,
                               const std::vector<std::string> *lexical, const char *select_text, dme_state *diagram,
                               dme_object *query_box);
// The query tool's end: a new query of the SELECT text, described on the run's connection,
// with its box at the rectangle, its first group and columns. 0 or the pending error code
// (504 without a connection, 583 for a text that expands to nothing, the describe's error).
int32_t dme_create_query_from_text(dme_state *state, const char *select_text, dme_rect rect, dme_object **out);

// ---- Drawing (diagram_drawing.cpp) ---------------------------------------------------------
// Draw on the toolkit's current surface (the run's store_context) through the state's view.
// Pen colour index 0 is black, 1 white.
int32_t dme_group_draw(dme_state *state, dme_object *group);
int32_t dme_query_draw(dme_state *state, dme_object *query);
int32_t dme_column_draw(dme_state *state, dme_object *column);
int32_t dme_link_draw(dme_state *state, dme_object *link);
// The whole diagram, drawn by the graphics library from the object tree's root, then the
// handles of the objects marked selected, through their classes' highlight slots.
int32_t dme_draw_diagram(dme_state *state);
// Their steps: a group's name, column row (counted in the column list), link row j and scroll
// bar; a query's name and link row j; a report-level column's or parameter's name.
void dme_group_draw_name(dme_state *state, dme_object *group);
void dme_group_draw_column_row(dme_state *state, dme_object *group, int32_t row);
void dme_group_draw_link_row(dme_state *state, dme_object *group, int32_t j);
void dme_group_draw_scroll_bar(dme_state *state, dme_object *group);
void dme_query_draw_name(dme_state *state, dme_object *query);
void dme_query_draw_link_row(dme_state *state, dme_object *query, int32_t j);
void dme_column_draw_name(dme_state *state, dme_object *column, const std::string &name);
void dmd_set_default_fonts(run_context *rc, dme_state *state, int32_t zoom);

// ---- The editor's tools (editor_tools.cpp) ----------------------------------------------------
// The modes the palette offers, by their rows of the mode list.
enum { DME_TOOL_SELECT = 12, DME_TOOL_MAGNIFY = 18, DME_TOOL_QUERY = 36, DME_TOOL_LINK = 37, DME_TOOL_SUMMARY = 38,
       DME_TOOL_CROSS_PRODUCT = 40, DME_TOOL_FORMULA = 41, DME_TOOL_PLACEHOLDER = 42 };
// The data-model mode list: 44 rows, the library's standard modes 0 to 35 off the palette, the
// selection (12) and the magnifier (18), and the diagram's tools 36 to 43. A row's palette slot
// (the top byte of its flags, 255 none) places its tool on the palette, its cursor is the
// pointer over the diagram while the tool is current.
enum { DME_MODE_COUNT = 44, DME_PALETTE_SLOTS = 8 };
const vg_mode_row *dme_mode_list(uint8_t *count);
// A drawing tool's drag from its press to the pointer, in drawing units.
struct dme_tool_gesture {
    bool active = false;
    dme_point start{}, end{};
    bool line = false;      // the link tool's rubber line rather than a rectangle
};
// The smallest drag, in drawing units, that moves or reshapes a box or moves columns.
constexpr int32_t DME_DRAG_THRESHOLD = 200;
// The side of a selection handle, in view pixels.
constexpr int32_t DME_HANDLE_PIXELS = 6;
constexpr int32_t DME_PALETTE_WIDTH = 32;
// Whether a new object's dialog opens once it is made (and made again by Redo): not while the
// designer's preference "suppress_define" is set.
bool dme_define_after_create(dme_state *state);
// The tool of the palette cell at a height of the palette (pixels), -1 below the last cell.
int32_t dme_palette_tool_at(int32_t y);
// The palette on the toolkit's current surface, the current tool's cell pressed.
void dme_palette_draw(dme_state *state, int32_t tool, int32_t width, int32_t height);
// A pointer event in a drawing tool's mode (press, drag, release); 1 when the tool is done and
// the palette goes back to the selection. The new object's dialog opens; a failure is told.
int32_t dme_tool_event(dme_state *state, int32_t tool, const ui_event *event, dme_point point, dme_tool_gesture *gesture);
// A column tool's release: a new summary, formula or placeholder column at the row pressed of
// the group box under `end`, or a report-level column in the box from `start` to `end`.
int32_t dme_column_tool_event(dme_state *state, int32_t tool, int32_t event, dme_point start, dme_point end);
// The rectangle being drawn, or the link tool's line, over the diagram.
void dme_tool_draw_gesture(dme_state *state, const dme_tool_gesture *gesture);
// The link tool's rubber line: started at its press (the link tool told), moved with the
// pointer, finished at the release (the link made between what it joins), drawn.
void dme_link_line_init(dme_state *state, dme_tool_gesture *gesture, dme_point point);
void dme_link_line_change(dme_state *state, dme_tool_gesture *gesture, dme_point point);
int32_t dme_link_line_finish(dme_state *state, dme_tool_gesture *gesture, dme_point point);
void dme_link_line_track(dme_state *state, const dme_tool_gesture *gesture);
// The rubber line's end point held to the horizontal, the vertical or a diagonal when
// `constrained` (Shift): whichever is nearest, parted at 0.2414 of the other offset.
dme_point dme_link_line_constrain(dme_point start, dme_point point, int32_t constrained);
// A box dragged in the selection mode, moved by the drag's offset: a query takes its groups'
// links along, a group its rows and links; a drag under DME_DRAG_THRESHOLD moves nothing. A
// cross-product group takes its members along except those `selected` (moved by themselves).
int32_t dme_move_tool_finish(dme_state *state, dme_object *box, dme_point offset,
                             const std::vector<dme_object *> *selected = nullptr);
// The magnifier's release at a point of the diagram: command 27, one zoom step in (up to 16
// times), or with `out` command 28, one step out (none once the whole diagram fits in the
// view); the point is brought to the view's middle as far as the diagram reaches. Undone and
// redone like any command, and no change of the report.
int32_t dme_zoom_command(dme_state *state, int32_t out, dme_point focus);
// The editor window's palette view, and its current tool.
ui_view *dme_palette_view(dme_state *state);
int32_t dme_current_tool(dme_state *state);

// ---- The editor window (data_model_editor.cpp) ----------------------------------------------
struct ui_event;
// The diagram view's pointer events in the selection mode (press, motion, release): a column
// row is selected and a selected one dragged, the scroll bar scrolls, a box is marked and
// dragged, a handle of a marked box reshapes it (command 25), a rectangle drawn on empty diagram
// selects what it holds (with Shift adds it), a double click opens the object's dialog; a
// drawing tool's gesture goes to the tool.
int dme_select_event(dme_state *state, ui_event *event);
// Opens the document's data-model editor: the diagram of its module in the window "ymbm",
// entered in the document's window list as kind 101. 0 or the pending error code.
int32_t dme_open_editor(run_context *rc, shell_document_record *document);
// The toolbar's icons added to the application's once; false when one cannot be made.
bool dme_register_toolbar_icons();
void dme_close_editor(run_context *rc, dme_state *state);
// The shell's hook for the designer's editor commands (306 the data model): opens the editor.
int32_t dme_editor_opener(run_context *rc, shell_document_record *document, int32_t command);
