// The layout editor of a report document (Layout, 307): the report's layout objects shown as
// graphic objects of a display in four region groups (body, margin with its page panels,
// header, trailer), built from the definition and stored back into it, drawn with their
// names and markers by the layout classes' slot handlers.
//
// Entry points by file:
//   editor_setup.cpp       lay_get_editor, lay_open_layout_editor, lay_apply_layout_settings,
//                          lay_editor_window_handler, lay_set_object_rect, lay_close_editor,
//                          lay_editor_opener, lh_view_double_click, lay_selection_observer,
//                          lay_item_state_observer,
//                          lay_selection_changed, lay_selection_notify
//   class_tables.cpp       lay_class_table, lay_class_of_kind
//   commands.cpp           lay_command_table, lay_run_command, lay_undo, lay_detach_definitions,
//                          lay_attach_definitions, lay_finish_insertion
//   new_objects.cpp        lay_object_created, lay_kind_list_of_class, lay_frame_in_frame
//   default_layout_apply.cpp  lay_region_group, lay_rebuild_region, dflt_dialog_apply,
//                          dflt_text_attributes
//   anchors.cpp            lh_anchor_edge_percent, lh_anchor_edge_point, lh_anchor_round_to_quarter,
//                          lh_anchor_edge_hit, lh_anchor_validate, lh_anchor_attach,
//                          lay_anchors_follow_objects, lh_anchor_follow_object, lh_anchor_draw,
//                          lh_anchor_bounds, lh_anchor_handles, lh_anchor_set, lh_anchor_edit_begin,
//                          lh_anchor_edit_change, lh_anchor_edit_finish, lh_anchor_status_entries,
//                          lay_anchor_rejoin_command
//   push_resize.cpp        lay_cmd_push_direction, lay_cmd_push_collect, lay_cmd_record_new,
//                          lay_cmd_change_object, lay_cmd_resize_object, lay_push_follow_pointer,
//                          lay_cmd_draw_feedback, lay_cmd_push_objects, lay_cmd_push_undo,
//                          lay_push_mark_moved, lay_cmd_apply_pending, lay_cmd_free
//   matrices.cpp           lay_create_matrices, lay_frames_cross, lay_matrix_frames,
//                          lay_matrix_set_frames, lay_matrix_set_attrs, lay_matrices_follow_frames,
//                          lay_check_matrices,
//                          lay_matrix_follow_frames, lh_dependency_changed, lay_notify_dependents,
//                          lay_anchor_bind_ends, lay_matrix_bind_frames
//   slot_handlers.cpp      lh_layout_create, lh_layout_set, lh_layout_draw, lh_layout_move,
//                          lh_layout_scale, lh_layout_rotate, lh_layout_bounds, lh_field_draw,
//                          lh_field_shows_picture, lh_draw_picture_frame
//   drawing_services.cpp   lh_draw_object, lh_draw_rubber_rect, lh_draw_object_name,
//                          lh_draw_comment_marker, lh_draw_text_field, lh_set_pen_color
//   editor_markers.cpp     lay_draw_elasticity_marks, lay_draw_direction_marks,
//                          lay_draw_flow_mark_15 to lay_draw_flow_mark_18
//   build_store.cpp        lay_build_layout_objects, lay_build_region_objects,
//                          lay_store_layout_in_definition, lay_store_object, lay_text_attributes
//   page_panels.cpp        lay_panel_start_table, lay_rebuild_page_outlines, lay_relayout_margin,
//                          lay_draw_page_outline,
//                          lay_panel_cell_bounds, lay_panel_object_bounds,
//                          lay_page_cell_limit,
//                          lay_move_page_outline, lay_scale_page_outline, lay_limit_to_page_grid
//   frame_rules.cpp        lay_grid_round, lay_line_width_margins, lay_object_selected,
//                          lay_enclosing_frame, lay_compute_constraint_boxes, lay_move_limit,
//                          lay_scale_limit, lay_scale_correction, lay_move_pointer_range,
//                          lay_clamp_move_pointer, lay_scale_pointer_range, lay_limit_scale_pointer,
//                          lay_push_pointer_range, lay_limit_pushed_move
//   file_links.cpp         lh_file_link_find, lh_file_link_load, lh_file_link_reload,
//                          lh_file_link_fit_content, lh_file_link_set, lh_file_link_draw,
//                          lh_file_link_bounds, lh_file_link_move, lh_file_link_scale,
//                          lh_file_link_convert, lh_file_link_destroy, lh_field_set,
//                          lh_field_convert, lh_field_destroy, lh_apply_object_attrs,
//                          lh_image_display_word
//   layout_tools.cpp       lay_mode_list, lh_tool_create_finish, lh_tool_default_layout_finish,
//                          lh_object_line_box, lh_box_contains, lh_objects_inside_frame,
//                          lh_collect_moving_objects, lh_view_drawing_info, lay_palette_cells,
//                          lay_palette_mode_at, lay_palette_draw, lay_palette_picture
//   default_layout_dialog.cpp dflt_open_dialog, dflt_dialog_load_rows, dflt_dialog_create_rows,
//                          dflt_dialog_layout_group_rows, dflt_dialog_layout_column_rows,
//                          dflt_dialog_set_scrollbars, dflt_dialog_event, dflt_dialog_free
//   form_shapes.cpp        lay_form_class_table, lh_form_shape_create, lh_form_shape_convert,
//                          lh_form_shape_destroy, lh_form_shape_move, lh_form_shape_scale,
//                          lh_form_shape_rotate, lh_form_shape_set, lh_form_shape_draw,
//                          lh_form_shape_bounds
//   matrix_anchor_dialogs.cpp lay_open_editor_for_object, lh_dialog_layout_extra,
//                          lh_dialog_layout_anchor, lh_matrix_dialog_apply, lh_anchor_dialog_apply
//   definition_streams.cpp lay_stream_put16, lay_stream_get16, lay_stream_put_text,
//                          lay_stream_put_name_of_id, lay_stream_get_text,
//                          lay_stream_get_id_by_name, lay_stream_user_key,
//                          lay_stream_write, lay_stream_parse, lay_stream_make_definition,
//                          lay_stream_user_data
//
// Failures follow the run context's pending-error protocol: kind 1 common area, 2 toolkit,
// 8 graphics status. Class slots record a failure, show it, clear it and answer so that the
// graphics library goes on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hfk_objects.h"

struct run_context;
struct ca_list;
struct defhandle;
struct defobj_header;
struct shell_document_record;
struct ui_font;
struct ui_view;
struct ui_window;
struct ui_event;
struct ut_context;

// The layout class table's object classes past the graphics library's own (0 to 10).
enum {
    LAY_CLASS_FRAME = 11,
    LAY_CLASS_REPEATING_FRAME = 12,
    LAY_CLASS_FIELD = 13,
    LAY_CLASS_ANCHOR = 14,
    LAY_CLASS_PAGE_OUTLINE = 15,
    LAY_CLASS_MATRIX = 16,
    LAY_CLASS_FILE_LINK = 17,
    LAY_CLASS_GRAPHICS_DOCUMENT = 18,
    LAY_CLASS_BUTTON = 19,
    LAY_CLASS_OLE = 20,
    LAY_CLASS_COUNT = 21,
};

// Regions of the layout: the editor's index and the FORMATFLAG bits that place an object.
enum { LAY_REGION_BODY = 0, LAY_REGION_MARGIN = 1, LAY_REGION_HEADER = 2, LAY_REGION_TRAILER = 3 };

// Graphics statuses this program answers itself.
enum : uint32_t {
    LAY_REFUSED = 0x5FFF006Du,
    LAY_HIDDEN = 0x5FFF0065u,
    LAY_NO_TRACKING = 0x5FFF0001u,
};

// Default sizes of objects made with a click, in drawing units (8192 an inch).
enum {
    LAY_DEFAULT_WIDTH = 10649, LAY_DEFAULT_HEIGHT = 3276,       // 1.3 x 0.4 inch
    LAY_DEFAULT_LARGE_WIDTH = 16384, LAY_DEFAULT_LARGE_HEIGHT = 8192,  // 2 x 1 inch
    LAY_DEFAULT_FIELD_WIDTH = 8192, LAY_DEFAULT_FIELD_HEIGHT = 1638,   // 1 x 0.2 inch
};

struct lay_editor;

// The class part of a linked-file boilerplate, kept by the editor beside its text object.
struct lay_link_content {
    int32_t flag = 0;              // 1 when the file gave a text or a content object
    vg_object *content = nullptr;  // a metafile's pictures as one group, fitted into the box; owned
    uint16_t font = 0;             // the font handle of the text shown
    uint8_t size = 0;              // its point size
    uint32_t display = 0;          // the image display word
};

// The editor's graphics context with the way back to its editor: the context first, so that
// the class slots find the editor from the context they are given.
struct lay_display {
    vg_context graphics;
    lay_editor *editor;
};

// The layout editor record of a report document.
// An OLE boilerplate's picture in the aspect it is shown in (1 content, 4 icon): a device-
// independent bitmap, and for a picture cached as a metafile its bits, played at the size drawn.
struct lay_ole_picture {
    std::vector<uint8_t> dib;
    uint32_t aspect = 1;
    std::vector<uint8_t> metafile;
};
struct lay_editor {
    lay_display *display;
    vg_object *root;                  // the current region's group
    ui_window *window;
    ui_view *view;                    // the drawn view that paints the region
    int32_t region;
    int32_t page_width, page_height;
    int32_t panels_across, panels_down;
    vg_object *groups[4];             // body, margin, header, trailer
    vg_object *panel_group;           // first member of the margin group
    uint16_t extents[4];              // MAXHEADERS, MAXTRAILERS, MAXBODY_ACR, MAXBODY_DWN
    int32_t body_width, body_height;
    int32_t char_width, char_height;
    uint32_t run_flags;
    int32_t intern_ver;
    ui_font *name_font;
    int16_t name_font_zoom;
    uint8_t suppress;                 // set while objects are built from the definition
    std::vector<defhandle *> new_objects;
    std::vector<std::pair<uint32_t, uint32_t>> copies;  // {source item id, new item id} of a paste
    uint8_t code_dropped;             // a paste left out code texts of a block this user did not write
    std::vector<vg_object *> pasted;  // the objects the pending paste made
    // The boxes of pasted fields, linked files and buttons by their new definitions, from the
    // clipboard until the pasted group is built: their stored form keeps no box of its own.
    std::map<defhandle *, vg_rect> paste_boxes;
    // The contents of the linked files shown, by boilerplate definition: the text of a text
    // file, empty for a picture; a boilerplate whose file was not found has none.
    std::map<defhandle *, std::string> link_texts;
    // The class parts of linked-file boilerplate and the display words of fields, by object.
    std::map<const vg_object *, lay_link_content> link_contents;
    std::map<const vg_object *, uint32_t> field_display;
    // The margin pages' copies of body objects and the definitions they show (drawing only:
    // the copies belong to no definition).
    std::map<const vg_object *, defhandle *> panel_copies;
    uint8_t layout_stored;
    uint32_t last_stored[2];
    uint8_t changed;
    uint8_t confine;
    uint32_t settings;                // SETTINGS as last applied
    uint8_t move_corrections_off, scale_corrections_off, correction_made;
    uint8_t push_active;              // set while a push-resize runs
    uint8_t push_mode;                // every move and stretch pushes (else only with Ctrl held)
    // The pointer's range for the drag under way (least x, least y, greatest x, greatest y) and
    // the drag's tracking points: where it started (a move) or the fixed point (a scaling), and
    // the scaling's start point.
    int32_t pointer_range[4];
    uint8_t tracking;
    vg_point track_anchor, track_start;
    struct lay_push_record *push;     // the push-resize record (one per editor)
    struct shell_listener_registry *listeners;  // the editor's listeners on the document's list
    uint32_t current_modifiers;       // the key state of the pointer event being handled
    ui_event *current_event;          // the event the move or stretch tool handles, or none
    uint8_t move_prepared;            // the move tool prepared the move command about to run
    int32_t grid_x, grid_y;           // grid steps while snapping (0: no snapping)
    // Host side: the run, the document, and the definitions the graphic objects stand for (a
    // graphic object's 32-bit user word n is definition n - 1; handles are wider).
    run_context *rc;
    shell_document_record *document;
    defhandle *module;
    defhandle *layout;
    std::vector<defhandle *> definitions;
    int32_t dpi;
    uint32_t pixels[2];               // black and white of the window's colour map
    void *drag;                       // the pointer's press-to-release state
    int32_t colours[16];              // the colour indices of the looks as window pixels
    vg_object *pending_matrix[2];     // the down and across frames of the matrix being made
    vg_object *anchor_ends[2];        // the anchor tool's start (tail) and end (head) objects
    int32_t anchor_start_percent;     // where along its edge the anchor tool started
    vg_object *pending_anchor[2];     // the head and tail of the anchor being made
    // Moving an anchor's end (mode 40): the head and tail as the pointer finds them, and the
    // re-attachment the set-attributes command that ends the move makes (anchor, head, tail;
    // flags 1 the head end moved, 2 the tail end).
    vg_object *edit_ends[2];
    vg_object *pending_rejoin[3];
    uint8_t pending_rejoin_flags;
    // The ends of the anchor the last command re-attached, before and after it (HEAD_ID,
    // TAIL_ID, HEAD_EDGE, TAIL_EDGE, HEAD_PCT, TAIL_PCT), for its undo and redo.
    const void *rejoin_command;
    vg_object *rejoin_anchor;
    uint32_t rejoin_before[6], rejoin_after[6];
    defhandle *property_request;      // the object whose property dialog was asked for last
    uint8_t double_click;             // the last press was a double click
    uint8_t mode;                     // the palette's current tool (13: select and drag)
    ui_view *palette;                 // the tool palette at the window's left edge
    uint8_t fills_client;             // placed over the main window's whole client area
    ui_view *magnify_content;         // the magnifier's stand-in content view under the pane's
    // The objects of new OLE layout objects (the compound file of each), until their
    // boilerplate holds them.
    std::map<vg_object *, std::vector<uint8_t>> ole_objects;
    // The pictures OLE boilerplate cache of the aspect they are shown in, read on first drawing.
    std::map<defhandle *, lay_ole_picture> ole_pictures;
    // The class of the object each OLE boilerplate keeps (16 bytes as stored), read on first
    // need: a tenant of another class was converted and gives the boilerplate its new form.
    std::map<defhandle *, std::vector<uint8_t>> ole_kept_classes;
    // The graphics editor's menus on the window: the menu observer (the view id), the command
    // manager's document record of the drawn view, and whether this editor started the
    // observer manager.
    zom_observer *view_id;
    struct vgi_document *menu_document;
    uint8_t observers_started;
    // The window's pane as the graphics editor knows one: the record that keeps the view's zoom
    // step, its scroll position in page pixels, the region's page at zoom 0 and the snap step,
    // on a view that carries it for the zoom rows, the menu handler and the align and size
    // dialogs, with a second view that carries the document record to them. Neither view is
    // ever shown: the drawn view paints at the pane's zoom and scroll position.
    struct vgi_layout_view *pane;
    ui_view *pane_view, *document_view;
    // The file named for Import Text or Export Text while the library reads or writes it.
    std::string text_file;
};

// ---- Selection observers (editor_setup.cpp) --------------------------------------------------

// What the selection allows, on the window's menu: items 203 and 210 while anything counts as
// selected (groups and page outlines do not; an anchor or matrix ends the count), 910 for
// exactly one object that is neither; the first OLE object selected gives the window its
// Object verbs; one field or linked file gives new texts its alignment and spacing. Events 1
// and 2 are not the selection's.
// Registered with the editor as data on the command manager's list.
void lay_selection_observer(ut_context *tk, zom_event *event, void *editor);
// The window's item list, event 5 with a current document: the state of item 9 inverted and
// set on items 9, 10, 32783 and 32769.
void lay_item_state_observer(ut_context *tk, zom_event *event, void *editor);
// The graphics context's selection callback: items 32771 and 32772 while something selected is
// neither an anchor nor a page outline, 32774 while something is no page outline.
void lay_selection_changed(vg_context *ctx, void *data);
// Both, after the selection changed (a press, a command).
void lay_selection_notify(lay_editor *editor);

// ---- OLE objects (ole_objects.cpp) -----------------------------------------------------------

// What the insert-object dialog chose (flags 2 a new object of the class named, 8 a link to
// the file named, else the file embedded), or, for a paste, the static object made of the
// picture on the clipboard.
struct lay_insert_request {
    uint32_t flags = 0;  // 2 create new, 8 link, 0x10 display as icon
    std::string name;
    std::vector<uint8_t> picture;
    void *icon = nullptr;  // with 0x10: the icon's metafile picture, freed with the request
};
// The create record of the OLE class: the rectangle's, with the dialog's result, which the
// creation uses up and frees.
struct lay_ole_record {
    vgor_record rect;
    lay_insert_request *dialog_result;
};
// The insert-object dialog: its choice, or none when the user cancels. A scripted dialog text
// answers for the user ("new CLASS", "file PATH" or "link PATH"; an empty text is Cancel);
// without one the OLE user-interface library's Insert Object dialog asks. 0.
int32_t conv_ole_insert_object_dialog(run_context *rc, lay_insert_request **out);
// The object chosen, as its compound file: a bitmap file embedded is a static object showing
// its picture, a compound file of a registered class is that class's object; a new object of
// a class, another file or a link needs an object server, which this system has none of (the
// mapped message with 4003). The request is freed and cleared
// in every case. 0 or the message shown.
int32_t conv_ole_create_from_dialog(vg_context *ctx, vg_object *site, lay_insert_request **block, uint32_t id,
                                    void *unused, std::vector<uint8_t> *out);
// A request left over (the command that was to use it did not run) is freed.
void conv_local_free(lay_insert_request **block);
// Create slot of class 20: LAY_REFUSED without the run's OLE, without the report's object holder
// or without an object; the new object's boilerplate takes it when its definition is made.
vg_status lay_ole_object_create(vg_context *ctx, vg_object **out, void *record);
vg_status lay_ole_object_destroy(vg_context *ctx, vg_object *o);
// Convert slot: the rectangle's, then a copy for the clipboard (kinds 1, 4) keeps its tenant,
// a paste (2, 5) rebuilds the next kept one under the new boilerplate's item and a duplicate
// (3) clones the source's under it.
vg_status lay_ole_object_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind);
// A new OLE object whose object waits beside it (made before its definition) is attached.
int32_t lay_ole_object_follow(lay_editor *e, vg_object *o, defhandle *object);
// Draw of class 20: LAY_HIDDEN for a hidden object, else the rectangle, then the picture the
// object caches, scaled into its box in the view.
vg_status lay_draw_object(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t);
// Scale and highlight of class 20: the rectangle's (the picture follows the box).
vg_status lay_ole_object_scale(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from,
                               const vg_point *to);
vg_status lay_ole_object_highlight(vg_context *ctx, vg_object *o, const vg_point *size, int32_t kind,
                                   const vg_view_transform *t);
// The boilerplate of a new OLE object takes its object: its embedded bytes, OLE_LFID, and the
// report's object storage under its item. 1 on a failure, pending.
int32_t lay_ole_object_attach(lay_editor *e, vg_object *o, defhandle *object);
// The objects of OLE layout objects as tenants of the report's OLE container (the module's
// object holder), kept in the run's OLE state while their layout objects travel through a
// clipboard stream. Failures are said in the container's messages under the operation's
// (4006 keep or copy, 4007 rebuild); each answers 0 or that message.
struct ole_tenant;
struct ole_object_holder;
// The tenant's sub-storage as a new memory storage at the end of the kept list.
int32_t conv_ole_keep_tenant(run_context *rc, ole_object_holder *holder, ole_tenant *tenant);
// A tenant under the object identifier item made from the next kept storage: they come back
// in the order kept, and the sequence repeats.
int32_t conv_ole_create_object(run_context *rc, ole_object_holder *holder, uint32_t item, ole_tenant **out);
// A copy of the source tenant in the holder's storage under item; 0 and none without a holder.
int32_t conv_ole_clone_object(ole_object_holder *holder, uint32_t item, ole_tenant *source, ole_tenant **out);
// The same tenant with one more reference, for a copy that shares its definition.
void ole_addref_copy(ole_tenant *tenant, ole_tenant **out);
// The tenant drawn at the graphic object in the view's own window; one drawing at a time.
void conv_ole_draw_object(vg_context *ctx, vg_object *o, const vg_rect *area, ui_view *view, ole_tenant *tenant);
// The tenant's type name as narrow text (form 2 the application's name, 1 the short name,
// else the full name), at most 255 characters: its length, 0 (and an empty buffer) when none.
int32_t conv_ole_user_type_narrow(ole_tenant *tenant, int32_t form, char *buffer, uint32_t size);
// The OLE site of a layout object that left the drawing is marked released.
void conv_ole_release_view(ole_tenant *site);
// The tenant bound to an OLE layout object in the report's container (its OLE site); none
// when nothing shows it there. In the designer (a container in display mode) an object whose
// boilerplate holds an object is bound to its tenant on first use, and the editor's display
// becomes the container's.
ole_tenant *lay_ole_site_of(lay_editor *e, vg_object *o);
// The graphics context's context-menu hook of a layout editor (the editor as its data): the
// menu of the OLE object, of the selection or of the layout without one, shown by the shell.
int32_t lay_context_menu(ut_context *toolkit, ui_event *event, void *editor);
// The object leaves the drawing: its tenant is unbound and released (its sub-storage stays).
void lay_ole_release_site(lay_editor *e, vg_object *o);
// The OLE layout objects of a layout editor's display (its four regions), each with its
// tenant bound, as a new list: 0; 1 when the walk failed; -1 for a display that is no open
// layout editor's. The designer's container walks its tenants through it.
struct ca_list;
int32_t gob_collect_ole_objects(void *display, ca_list **list);
// The full type name of an OLE layout object's tenant, cut to size - 1 characters: its
// length, 0 (an empty buffer) when it names none, as a static picture does.
int32_t lay_ole_type_name(lay_editor *e, vg_object *o, char *buffer, uint32_t size);
// Each OLE layout object whose tenant's object is of another class than the one its
// boilerplate keeps (it was converted) gives the boilerplate the tenant's bytes: the number of
// boilerplates changed.
int32_t lay_ole_keep_objects(lay_editor *e);
// A press on an OLE layout object draws its tenant in the editor's view at once.
void lay_ole_draw_pressed(lay_editor *e, vg_object *o);
// A new copy to the clipboard starts a new kept list: a paste gives back what the last copy
// kept, not what an earlier one did.
void lay_ole_clipboard_begin(run_context *rc);
// The compound file of a static object showing the device-independent bitmap (its header
// and pixels); empty when the bytes are no bitmap.
std::vector<uint8_t> lay_ole_static_picture(const std::vector<uint8_t> &dib);
// Ctrl+V with a bitmap on the clipboard and no objects of the drawing: one create command of
// an OLE boilerplate holding the picture, at its size at 96 pixels an inch. 1 when the
// clipboard held a picture (made or refused and said), 0 to paste as the library does.
int32_t lay_paste_picture(lay_editor *e);

// ---- Editor set-up (editor_setup.cpp) --------------------------------------------------------

// The editor of the current report document, opened (and shown) on first use in the
// interactive program; null when opening failed.
lay_editor *lay_get_editor(run_context *rc);
// Opens the document's editor: display, region groups, objects built from the layout, the
// window "ymbl" shown when `show` is set. 0 or the pending error's code.
int32_t lay_open_layout_editor(run_context *rc, shell_document_record *document, int32_t show);
// Applies the layout's settings to the editor: region, confine flag, panels, body extents
// (0 kept as 10, in the layout too), page size. Null, or the failure's status.
void *lay_apply_layout_settings(vg_context *ctx, int32_t first_time);
int lay_editor_window_handler(ut_context *toolkit, ui_event *event, void *document);
// A press in the view (mode 35): a double click opens the dialog of
// the object under the pointer (lay_open_editor_for_object). 0, or the code of the error shown.
vg_status lh_view_double_click(vg_context *ctx, vg_object *root, ui_event *window_event, ui_event *event);
// The object's rectangle from the definition's X, Y, WD, HT.
vg_status lay_set_object_rect(run_context *rc, vg_context *ctx, vg_object *o, defobj_header *d);
void lay_close_editor(run_context *rc, lay_editor *editor);
// The window's placement, zoom and view options into the layout (WINDOW_X to WINDOW_HT,
// ZOOMPOWER, UIFLAGS bits 0 to 5), where the editor finds them when it opens the layout again.
void lay_store_view_state(lay_editor *editor);
// The designer's editor opener for Layout (307) and Data Model (306): 1 when it opened one.
int32_t lay_editor_opener(run_context *rc, shell_document_record *document, int32_t command);

// The editor of a graphics context, the user word of a definition and back.
lay_editor *lay_editor_of(vg_context *ctx);
uint32_t lay_user_word(lay_editor *editor, defhandle *definition);
defhandle *lay_definition_of(lay_editor *editor, const vg_object *o);
// The definition an object shows when drawn: its own, or for a margin page's copy of a body
// object, the body object's.
defhandle *lay_shown_definition(lay_editor *editor, const vg_object *o);
// The graphic object that shows a definition in the editor (null: none).
vg_object *lay_find_object_of_definition(lay_editor *editor, defhandle *definition);

// ---- Commands (commands.cpp) and new objects (new_objects.cpp) -------------------------------

enum { LAY_COMMAND_COUNT = 33 };
enum { LAY_CMD_CLEAR = 8, LAY_CMD_MOVE = 9, LAY_CMD_CUT = 14, LAY_CMD_PASTE = 23, LAY_CMD_COPY = 31, LAY_CMD_CREATE = 19, LAY_CMD_DUPLICATE = 20, LAY_CMD_FRAME_CONTENTS = 32 };
// The record of command 32: the frame whose contents are selected, and -1.
struct lay_frame_contents_record {
    vg_object *frame;
    int32_t level;
};
struct vg_command_row;
// The layout command table (33 rows) and its count.
const vg_command_row *lay_command_table(uint8_t *count);
// Runs a command (how: 0 do, 1 undo, 2 redo) on the current region through the graphics
// library's dispatcher and repaints the view.
vg_status lay_run_command(lay_editor *editor, uint32_t command, uint32_t how, void *argument);
// The definitions of objects a command removed leave their kind lists and the module; those of
// objects it brought back join them again.
vg_status lay_detach_definitions(vg_context *ctx, vg_object *const *objects, int32_t count);
vg_status lay_attach_definitions(vg_context *ctx, vg_object *const *objects, int32_t count);
// Undoes the last command, or redoes it when it was undone.
vg_status lay_undo(lay_editor *editor);
// Gives a graphic object made in the editor its definition object: kind and name prefix of its
// class, the layout's kind list, its region. Null for groups and page outlines.
defhandle *lay_object_created(vg_context *ctx, vg_object *o);
// The layout's kind list that new objects of a graphics class join (null for groups and page
// outlines).
ca_list *lay_kind_list_of_class(run_context *rc, defhandle *layout, uint8_t cls);
// 1 when the inner definition's stored rectangle lies inside the outer's, borders included.
int32_t lay_frame_in_frame(run_context *rc, defhandle *outer, defhandle *inner);

// ---- Matrices (matrices.cpp) ------------------------------------------------------------------

// 1 when a down frame and an across frame cross: the across frame lies within the down frame
// across, the down frame within the across frame down.
int32_t lay_frames_cross(const vg_rect &down, const vg_rect &across);
// Menu command 401: a matrix, one undoable command each, wherever a selected repeating frame
// that prints down crosses one that prints across (message 3100 without both kinds, 3101
// when frames of one kind do not lie one inside the other).
void lay_create_matrices(vg_context *ctx, vg_object *root);
// The two repeating frames of a matrix (null when missing), and the matrix tied to two.
vg_status lay_matrix_frames(lay_editor *editor, vg_object *matrix, vg_object **down, vg_object **across);
vg_status lay_matrix_set_frames(lay_editor *editor, vg_object *matrix, vg_object *down, vg_object *across);
// The set record of a matrix at its own level (16): the rectangle's, then the down and across
// repeating frames it stands on.
struct lay_matrix_record {
    vgor_record rect;
    vg_object *down, *across;
};
// Set slot of class 16: a record of a level the matrix shares with another class goes to that
// class's set; at level 16 the rectangle part is set and the matrix takes its two frames (its
// definition's DOWN_ID, ACROSS_ID and cross-product group, its hold on both frames).
vg_status lay_matrix_set_attrs(vg_context *ctx, vg_object *matrix, void *record, uint8_t level);
// After a command moved or scaled frames: their unselected matrices take the frames' places.
void lay_matrices_follow_frames(lay_editor *editor);
// After a command moved or scaled frames: a matrix whose frames no longer cross asks once
// (20116): Cancel takes the command back, Yes deletes it, and the later ones without asking.
void lay_check_matrices(vg_context *ctx, vg_object *root, uint32_t command);
// The dependency callback of a matrix: codes 0 to 2 (a frame changed) put it back over its
// frames' crossing (on 1 not when it is selected itself), 100 (a frame is about to be deleted)
// selects it and adds it to the new-objects list.
vg_status lay_matrix_follow_frames(vg_context *ctx, vg_object *frame, vg_object *matrix, void *user, int32_t code,
                                   vg_rect *repaint);
// The dependency callback of anchors and matrices: their followers by class; failures are shown.
vg_status lh_dependency_changed(vg_context *ctx, vg_object *changed, vg_object *dependent, void *user, int32_t code,
                                vg_rect *repaint);
// Tells the anchors and matrices that hang on each object (but `skip`) of a change: codes 100
// before a clear, 103 after a frame's contents were selected.
void lay_notify_dependents(vg_context *ctx, vg_object *const *objects, int32_t count, int32_t code, vg_object *skip);

// ---- Editor services and the default layout (default_layout_apply.cpp) -------------------

// The region group of an index (0 to 3), else null.
vg_object *lay_region_group(vg_context *ctx, int32_t region);
// The region's graphic objects built again from the definition, after the default-layout
// generator changed it.
void lay_rebuild_region(run_context *rc, int32_t region);
// What the default-layout dialog hands its OK: the style index (0 tabular, 1 master/detail,
// 2 form, 3 form letter, 4 mailing label, 5 matrix), whether the new objects take the editor's
// drawing settings, whether the report-level entry is included, and the tool's rectangle (a
// click: width and height DFLT_OPEN).
struct dflt_dialog_settings {
    int32_t style;
    int32_t use_editor_attributes;
    int32_t include_report_level;
    int32_t rect[4];
};
// Writes the choices into the data model, stores the layout, runs the generator (offering
// the whole region once when the area is too small; message 1108 when even that does not
// fit) and rebuilds the region: the generator's result, 0 when nothing was made.
int32_t dflt_dialog_apply(run_context *rc, const dflt_dialog_settings *settings);
// The base display tag of the new objects and their character cell: the editor's drawing
// settings, or without them no edge and no fill (line pattern 255, join style 32).
defhandle *dflt_text_attributes(run_context *rc, lay_editor *editor, int32_t use_editor, int32_t *cell_width,
                                int32_t *cell_height, ui_font **font);

// ---- Tools (layout_tools.cpp) ---------------------------------------------------------------

struct vg_mode_row;
struct vg_tool_event;
enum { LAY_MODE_COUNT = 57, LAY_MODE_SELECT = 13, LAY_MODE_ANCHOR = 55 };
// The layout mode list (57 modes) and its count.
const vg_mode_row *lay_mode_list(uint8_t *count);
// Finish of the creation tools (modes 48 to 54): the library's rectangle finish with the class of
// the mode; fields, linked files and buttons get
// a text record of one blank in the context's font, boxed by the dragged rectangle.
vg_status lh_tool_create_finish(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                vgu_measurement_table *readout, uint8_t *command, void **argument);
// Finish of the default-layout area tool (mode 56): a click gives an open rectangle, a drag of
// zero width or height nothing; the dialog opens for the area, and nothing stays selected.
vg_status lh_tool_default_layout_finish(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                        vgu_measurement_table *readout, uint8_t *command, void **argument);
struct lh_box {
    int32_t left, top, right, bottom;
};
// The object under a tool event's point: the front-most one that picks it (inside, then near),
// none when it is refused (its header's flag bit 2, or not selectable).
vg_status lh_pick_object(vg_context *ctx, vg_object *root, vg_tool_event *te, vg_object **out);
// Modes 14 and 15: the library's move and stretch tools with the layout's push and, in confine
// mode, the pointer held in the range the frames allow (slots of the library's tools).
vg_status lh_move_tool_event(vg_context *ctx, vg_object *root, vg_tool_event *te, ui_event *event, uint8_t mode,
                             vg_object *pressed, vgu_measurement_table *readout);
vg_status lh_move_tool_begin(vg_context *ctx, vg_object *root, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                             void *scratch, vgu_measurement_table *readout);
vg_status lh_move_tool_change(vg_context *ctx, vg_object *root, vg_tool_event *te, void *scratch,
                              vgu_measurement_table *readout);
vg_status lh_move_tool_feedback(vg_context *ctx, vg_tool_event *te);
vg_status lh_move_tool_finish(vg_context *ctx, vg_object *root, vg_tool_event *te, void *scratch,
                              vgu_measurement_table *readout, uint8_t *command, void **argument);
vg_status lh_stretch_tool_event(vg_context *ctx, vg_object *root, vg_tool_event *te, ui_event *event, uint8_t mode,
                                vg_object *pressed, vgu_measurement_table *readout);
vg_status lh_stretch_tool_begin(vg_context *ctx, vg_object *root, vg_tool_event *te, uint8_t mode,
                                vg_object *pressed, void *scratch, vgu_measurement_table *readout);
vg_status lh_stretch_tool_change(vg_context *ctx, vg_object *root, vg_tool_event *te, void *scratch,
                                 vgu_measurement_table *readout);
vg_status lh_stretch_tool_feedback(vg_context *ctx, vg_tool_event *te);
vg_status lh_stretch_tool_finish(vg_context *ctx, vg_object *root, vg_tool_event *te, void *scratch,
                                 vgu_measurement_table *readout, uint8_t *command, void **argument);
// The event handler of mode 47: a press selects the contents of the frame under the pointer,
// or of the smallest frame around the object there (command 32).
vg_status lh_frame_select_event(vg_context *ctx, vg_object *root, vg_tool_event *te, ui_event *event, uint8_t mode,
                                vg_object *pressed, vgu_measurement_table *readout);
// An object's box with half its line width outside (inner 0) or inside (inner 1).
vg_status lh_object_line_box(vg_context *ctx, vg_object *o, lh_box *box, int32_t inner);
// 1 when the inner box lies inside the outer one, edges included (null boxes: the objects').
int32_t lh_box_contains(vg_context *ctx, vg_object *outer, const lh_box *outer_box, vg_object *inner,
                        const lh_box *inner_box);
// The objects in front of a frame whose boxes lie inside it (and, for a repeating frame, the
// matrices built on it), front-most last.
vg_status lh_objects_inside_frame(run_context *rc, vg_context *ctx, vg_object *root, vg_object *frame,
                                  std::vector<vg_object *> *out);
// Selects what moves along with the selection: a frame's contents, a matrix's frames, an
// anchor's ends; their definitions become the editor's new-objects list.
void lh_collect_moving_objects(vg_context *ctx, vg_object *root);
struct lh_view_scaling {
    int32_t dots_across, units_across, dots_down, units_down;
    int16_t zoom;
};
vg_status lh_view_drawing_info(vg_context *ctx, ui_view *view, lh_view_scaling *out);
// The palette: cells LAY_PALETTE_CELL pixels high, each a position and the mode it selects;
// all 23 fit down the window's 600 pixels.
enum { LAY_PALETTE_CELL = 25, LAY_PALETTE_WIDTH = 32 };
struct lay_palette_cell {
    uint8_t position, mode;
};
const lay_palette_cell *lay_palette_cells(int32_t *count);
// The mode of the cell at a height of the palette, -1 for none.
int32_t lay_palette_mode_at(int32_t y);
void lay_palette_draw(ut_context *toolkit, lay_editor *editor, int16_t width, int16_t height);
// The picture of a mode's palette cell in a 24-pixel square at (x, y) of the current surface
// (the data model's palette shares the magnifier's).
void lay_palette_picture(ut_context *toolkit, uint8_t mode, int x, int y);

// ---- Default-layout dialog (default_layout_dialog.cpp) ---------------------------------------

struct dlg_state;
// What the dialog holds while it is open.
struct dflt_dialog {
    struct group_entry {
        defhandle *group;  // null for the report level
        int32_t include, direction;
    };
    struct column_entry {
        int32_t group_entry, include;
        defhandle *column;
        std::string label, width, height;
    };
    struct row {
        int32_t entry = -1, shown = 0;
        ui_view *name = nullptr, *direction = nullptr, *label = nullptr, *width = nullptr, *height = nullptr;
    };
    // The name view's event data: the dialog and the row it belongs to.
    struct row_ref {
        dflt_dialog *dialog;
        int32_t list, index;
    };
    run_context *rc = nullptr;
    dlg_state *state = nullptr;
    dflt_dialog_settings settings{};
    ui_view *panes[2]{}, *bars[2]{};
    int32_t colours[2]{};
    std::vector<group_entry> groups;
    std::vector<column_entry> columns;
    std::vector<row> group_rows, column_rows;
    std::vector<row_ref> refs[2];
    row_ref bar_refs[2];
    row_ref picture_refs[6];          // the style pictures, items 200 to 205
    int16_t direction_x = 0, label_x = 0, width_x = 0, height_x = 0;
    int16_t pane_heights[2]{}, scroll[2]{};
    int32_t style = 0;  // the style index the dialog opened with
    int32_t result = 0;
};

// Opens the default-layout dialog for the area tool's rectangle (open width and height
// DFLT_OPEN: up to the region's edge) and runs it modally; OK applies it (dflt_dialog_apply).
void dflt_open_dialog(run_context *rc, const vg_rect &area);
// The dialog opened and shown without waiting for it: its record, or null (the data model has
// no groups, 522; a widget could not be made, 3380).
dflt_dialog *dflt_dialog_open(run_context *rc, const vg_rect &area);
// The entries: the report level, then every group in tree order, with their columns (those
// that are no parameters), include flags, directions, labels and sizes as texts.
int32_t dflt_dialog_load_rows(run_context *rc, dflt_dialog *dialog);
// The rows of the two panes: as many as a pane shows (its height / 30 + 1), at most one each.
int32_t dflt_dialog_create_rows(run_context *rc, dflt_dialog *dialog);
void dflt_dialog_layout_group_rows(dflt_dialog *dialog);
// The columns of included groups only.
void dflt_dialog_layout_column_rows(dflt_dialog *dialog);
void dflt_dialog_set_scrollbars(dflt_dialog *dialog, int32_t opening);
int32_t dflt_dialog_event(int32_t event, dlg_state *state, int32_t item);
// OK: the sizes checked (3151 names a column whose width or height does not read), the choices
// written into the data model, the generator run (dflt_dialog_apply); 1 closes the dialog.
int32_t dflt_dialog_accept(dlg_state *state);
void dflt_dialog_free(dflt_dialog *dialog);
// The rows' widgets destroyed (after OK or Cancel).
void lay_free_dialog_views(dflt_dialog *dialog);

// ---- Parameter-form shape wrappers (form_shapes.cpp) --------------------------------------

// The form of an editor that uses the form class table: the report module and its parameter
// form, the definitions copied in (new objects) and the settings word of the decorations (0x80
// comment marker, 0x100 name, 0x400 outline).
struct lh_form_record {
    defhandle *module;
    defhandle *param_form;
    std::vector<defhandle *> new_objects;
    uint32_t settings;
};
// The host of such an editor: its run, its window, the callback told of creations (0), copies
// (1), destructions (2) and moves (3), the form, the name font, and the definitions its graphic
// objects stand for (an object's user word n is definition n - 1).
struct lh_form_host {
    run_context *rc;
    ui_view *window;
    void (*event)(run_context *rc, int32_t code, defhandle *definition, int32_t cls, lh_form_record *form);
    lh_form_record *form;
    int16_t zoom;
    ui_font *name_font;
    std::vector<defhandle *> definitions;
};
// Its graphics context: the context first, then no layout editor, then the host.
struct lh_form_display {
    vg_context graphics;
    lay_editor *editor;
    lh_form_host *host;
};
// The form and data-model class table's standard classes (0 to 10), the shape rows with the
// wrappers below.
const vg_class *lay_form_class_table(uint8_t *count);
// Each calls the graphics library's method of the class; after it the definition follows the
// object. A create whose library create fails leaves no definition behind.
vg_status lh_form_shape_create(vg_context *ctx, vg_object **out, void *record);
vg_status lh_form_shape_convert(vg_context *source, vg_object *o, vg_context *target, void **result, int32_t kind);
vg_status lh_form_shape_destroy(vg_context *ctx, vg_object *o);
vg_status lh_form_shape_move(vg_context *ctx, vg_object *o, const vg_point *delta);
vg_status lh_form_shape_scale(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from,
                              const vg_point *to);
vg_status lh_form_shape_rotate(vg_context *ctx, vg_object *o, const vg_point *centre, int32_t angle);
vg_status lh_form_shape_set(vg_context *ctx, vg_object *o, void *record, uint8_t level);
vg_status lh_form_shape_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t);
vg_status lh_form_shape_bounds(vg_context *ctx, vg_object *o, int32_t flags);

// ---- Matrix and anchor dialogs (matrix_anchor_dialogs.cpp) ----------------------------------

// The dialog of a double-clicked object: a matrix's "ymbwlx", an anchor's "ymbwla"; for the other
// objects the property window of their class, the request recorded in the editor
// (property_request). The dialog's state, or null.
dlg_state *lay_open_editor_for_object(vg_context *ctx, vg_object *o);
dlg_state *lh_dialog_layout_extra(vg_context *ctx, vg_object *matrix);
dlg_state *lh_dialog_layout_anchor(vg_context *ctx, vg_object *anchor);
// OK and Apply: a matrix's new name checked (a valid name, unique in the layout: 10554); an
// anchor's percentages read as whole numbers 0 to 100 (630), its edges and collapse bits
// written and its ends moved there. 1 applied, 0 refused (the dialog stays open).
int32_t lh_matrix_dialog_apply(dlg_state *state);
// The matrix dialog's item events (its comment button, 99), its close, and its listeners: the
// names of its frames and group follow their changes, a removed group shows as none, and the
// matrix's own name follows a rename (change mask 1317).
int32_t lh_matrix_dialog_event(int32_t event, dlg_state *state, int32_t item);
void lh_matrix_dialog_close(dlg_state *state);
void lh_matrix_dialog_object_changed(run_context *rc, void *state, int32_t event, void *object, uint32_t mask);
void lh_matrix_dialog_object_removed(run_context *rc, void *state, int32_t event, void *object);
void lh_matrix_dialog_name_follow(run_context *rc, void *state, int32_t event, void *object, uint32_t mask);
int32_t lh_anchor_dialog_apply(dlg_state *state);

// ---- Anchors (anchors.cpp) -------------------------------------------------------------------

// The edge (1 left, 2 right, 3 top, 4 bottom) of a point on an object's box and its place along
// it in percent (from the top or the left end, rounded half up, 50 on an edge of length 0);
// and back.
vg_status lh_anchor_edge_percent(vg_context *ctx, vg_object *o, const vg_point *p, uint8_t *edge, int32_t *percent);
vg_status lh_anchor_edge_point(vg_context *ctx, vg_object *o, uint8_t edge, int32_t percent, vg_point *out);
// A percentage held to the nearest quarter of the edge, as the constrain modifier does.
int32_t lh_anchor_round_to_quarter(int32_t percent);
// The front-most object of the root (no anchor) whose outline is within the tolerance of the
// point, and the point moved onto that outline; none leaves *out null.
vg_status lh_anchor_edge_hit(vg_context *ctx, vg_object *root, const vg_point *p, const vg_tolerance *t,
                             vg_object **out, vg_point *point);
// 1 when the head and tail may be joined (by a new anchor, or by the one being edited); else
// the refusal is shown (744 the same object, 740 an anchor, 742 a page outline, 741 a matrix,
// 743 a repeating frame of a matrix, 745 already the tail of another anchor) and 0.
int32_t lh_anchor_validate(run_context *rc, vg_object *anchor, vg_object *head, vg_object *tail);
// The anchor's definition tied to its head (first point) and tail (last point).
vg_status lh_anchor_attach(lay_editor *editor, vg_object *anchor, vg_object *head, vg_object *tail);
// After a command moved or scaled objects: the unselected anchors' end points keep their
// edges and percentages on their objects.
void lay_anchors_follow_objects(lay_editor *editor);
// The anchor tool (mode 55): a press on an object's edge starts an anchor there (its tail),
// each click adds a point, and the double click on another object's edge ends it there (its
// head); joins that may not be made are refused (740 to 745) and nothing is made.
vg_status lh_anchor_tool_event(vg_context *ctx, vg_object *root, vg_tool_event *te, ui_event *event, uint8_t mode,
                               vg_object *pressed, vgu_measurement_table *readout);
vg_status lh_anchor_tool_begin(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                               void *scratch, vgu_measurement_table *readout);
vg_status lh_anchor_tool_change(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                vgu_measurement_table *readout);
vg_status lh_anchor_tool_finish(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                vgu_measurement_table *readout, uint8_t *command, void **argument);
// With the constrain key held, an end on an object's edge is held to a quarter of the edge.
vg_status lh_anchor_constrain_point(vg_context *ctx, vg_object *root, vg_tool_event *te);
// The objects an anchor joins (null for one that is gone).
void lh_anchor_ends(lay_editor *editor, vg_object *anchor, vg_object **head, vg_object **tail);
// An anchor built from its definition, or a matrix, made a dependant of the objects it joins
// among those built so far, so that it follows every change of them.
vg_status lay_anchor_bind_ends(vg_context *ctx, vg_object *const *objects, int32_t count, vg_object *anchor,
                               defhandle *definition);
vg_status lay_matrix_bind_frames(vg_context *ctx, vg_object *const *objects, int32_t count, vg_object *matrix,
                                 defhandle *definition);
// The anchor attribute record (level 14): the polygon record, then which ends it gives (bit 0
// the head, bit 1 the tail, bit 2 keep the old joins) and the end objects.
struct lay_anchor_record {
    vgop_record polygon;
    uint32_t anchor_flags;
    vg_object *head, *tail;
};
enum { LAY_ANCHOR_LEVEL = 14 };
vg_status lh_anchor_set(vg_context *ctx, vg_object *anchor, void *record, uint8_t level);
// The anchor manipulation mode (40): one end of an anchor dragged onto another object's edge
// re-attaches that end; an inner point only moves.
vg_status lh_anchor_edit_begin(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode,
                               vg_object *pressed, void *scratch, vgu_measurement_table *readout);
vg_status lh_anchor_edit_change(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                vgu_measurement_table *readout);
vg_status lh_anchor_edit_finish(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                vgu_measurement_table *readout, uint8_t *command, void **argument);
// The ends of an anchor as the status line shows them.
struct lay_anchor_ends_record {
    vg_object *head, *tail;
    int32_t head_percent, tail_percent;
};
vg_status lh_anchor_status_entries(vg_context *ctx, vgu_measurement_table *status, const lay_anchor_ends_record *ends);
// The undo side of a re-attachment: the anchor definition's joins before (how 1) or after
// (how 2) the command that changed them, or, for a new command (how 0), the pending one made.
void lay_anchor_rejoin_command(lay_editor *editor, const void *command, int how);
// The anchor's end on a changed object follows it (codes 0 attributes set, 1 moved, 2 scaled;
// a selected anchor moves with the selection on 1), with the area to draw again; code 100 (its
// object is about to be cleared) selects the anchor and adds it to the new-objects list.
vg_status lh_anchor_follow_object(vg_context *ctx, vg_object *changed, vg_object *anchor, void *user, int32_t code,
                                  vg_rect *repaint);
vg_status lh_anchor_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t);
// The handles slot of class 14: a handle on every point, whatever kind is asked for.
vg_status lh_anchor_handles(vg_context *ctx, vg_object *o, const vg_point *size, int32_t kind,
                            const vg_view_transform *t);
vg_status lh_anchor_bounds(vg_context *ctx, vg_object *o, int32_t flags);

// The selected objects under the root and every member, at all depths, of each selected group.
std::vector<vg_object *> lay_selected_leaves(vg_object *root);
// Sets aside what may not be copied alone: of the selection, page outlines, and anchors and
// matrices with a related object left out, deselected; their definitions become the
// new-objects list.
void lay_set_aside_objects(vg_context *ctx, vg_object *root);
// Selects (on) or deselects the objects of the new-objects list.
void lay_select_pending_objects(vg_context *ctx, int32_t on);
// After a paste, its redo or a duplicate: first_before is the first selected object before
// it. When nothing new is selected the definitions the insertion made leave the layout;
// otherwise every inserted object has its definition, fields and linked files lose their
// stale-text bit (a linked file shows its file at once), and a pasted anchor or matrix is tied
// to the pasted copies of what it joins (its ids mapped through the copy list). The new-objects
// and copy lists are emptied.
void lay_finish_insertion(vg_context *ctx, vg_object *root, vg_object *first_before);

// ---- Push-resize (push_resize.cpp) ---------------------------------------------------------

enum { LAY_PUSH_HORIZONTAL = 1, LAY_PUSH_VERTICAL = 2 };
// The push-resize record: what a push of a move (tool 14) or a stretch (tool 15) collected,
// from its start until the next push or the editor's close, so that undo and redo of the
// command that applied it can take it back and bring it again.
struct lay_push_record {
    uint8_t active = 0;                   // a push is under way or kept for its command
    uint8_t tool = 0;                     // 14 move, 15 stretch by handle
    uint8_t direction = 0;                // LAY_PUSH_HORIZONTAL, LAY_PUSH_VERTICAL
    std::vector<vg_object *> selection;   // the edited objects
    std::vector<vg_object *> stretch;     // the frames around them, which grow
    std::vector<vg_object *> moved;       // the objects beyond the moved edge, which move
    std::vector<vg_object *> grow;        // the outermost frame around each edited object
    std::vector<vg_rect> rects;           // the feedback rectangles, one per grow-list frame
    vg_rect union_rect{};                 // the moved objects' union (stretch only)
    vg_point start{};                     // where the pointer started
    vg_point offset{};                    // the last offset applied
    vg_point current{};                   // the pointer's offset from its start during the drag
    const void *command = nullptr;        // the pending command that applied it
};
// The document's listener of changed columns (event 7): the fields whose source (property 400)
// is the changed column are drawn again.
void lay_object_changed_listener(run_context *rc, void *editor, int32_t event, void *object, uint32_t mask);
int32_t lay_field_source_matches(vg_context *ctx, vg_object *o, defhandle *changed);
void lay_field_redraw(vg_context *ctx, vg_object *o);
// The editor view's transform: drawing units to pixels at the screen's resolution and the
// pane's zoom step, less the pane's scroll position.
vg_view_transform lay_view_transform(const lay_editor *editor);
// The pane's zoom step (0: 96 pixels an inch; each step in doubles the size).
int16_t lay_view_zoom(const lay_editor *editor);
// A new cleared push-resize record, owned by the editor.
lay_push_record *lay_cmd_record_new(run_context *rc);
// The tool event's point in drawing units, converted once through the view's transform.
vg_status lay_cmd_apply_pending(vg_context *ctx, vg_tool_event *te, vg_point *out);
// Starts a push of the selection when push mode is on or the push modifier (Ctrl) is held: by
// the offset pair when given, else by the pointer's way from the push's start point.
vg_status lay_cmd_change_object(vg_context *ctx, vg_object *o, vg_tool_event *te, const vg_point *offset,
                                int32_t tool);
// Follows the pointer during a push: the feedback rectangles grow by its way on the push axis.
vg_status lay_push_follow_pointer(vg_context *ctx, vg_object *o, vg_tool_event *te);
// Draws the push's feedback rectangles in the view, dashed.
vg_status lay_cmd_draw_feedback(vg_context *ctx, ui_view *view);
// Ends a push: the record cleared.
void lay_cmd_free(vg_context *ctx);
// Applies a push: the frames of the stretch list grow by the offset (the offset of the record
// when repeating), and for a stretch the moved list moves by it.
vg_status lay_cmd_push_objects(vg_context *ctx, vg_object *o, vg_rect *rect, const vg_point *offset,
                               int32_t repeat);
// Takes a push back (and, called again, brings it again): the stored offset negated and applied.
vg_status lay_cmd_push_undo(vg_context *ctx, vg_object *o, vg_rect *rect);
// Selects (flag non-zero) or deselects the push's moved list.
void lay_push_mark_moved(vg_context *ctx, int32_t flag);
// The start of a stretch by a handle with push on: the stretched object alone is the selection.
vg_status lay_cmd_resize_object(vg_context *ctx, vg_object *o, vg_tool_event *te);

// The push a tool's drag starts: the reshape tool (15) by its handle (6 the bottom middle pushes
// down, 8 the right middle across, a corner none); other tools only from 300 units of drag,
// across when the drag is wider than high, else down. 0: no push.
int32_t lay_cmd_push_direction(int32_t tool, int32_t handle, int32_t dx, int32_t dy);
// The objects (indexes) a push of the edited one moves: those beyond its far edge that meet the
// span across the push, which each of them widens, taken nearest first.
std::vector<size_t> lay_cmd_push_collect(const std::vector<vg_rect> &objects, size_t edited, int32_t direction);

// ---- Class table (class_tables.cpp) -----------------------------------------------------------

// The layout class table (21 classes) and its count.
const vg_class *lay_class_table(uint8_t *count);
// The graphics class a definition object is shown with (property 1).
int32_t lay_class_of_kind(run_context *rc, defhandle *object);

// ---- Class slots (slot_handlers.cpp) ----------------------------------------------------------

vg_status lh_layout_create(vg_context *ctx, vg_object **out, void *record);
vg_status lh_layout_set(vg_context *ctx, vg_object *o, void *record, uint8_t level);
vg_status lh_layout_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t);
vg_status lh_layout_move(vg_context *ctx, vg_object *o, const vg_point *delta);
vg_status lh_layout_scale(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from,
                          const vg_point *to);
vg_status lh_layout_rotate(vg_context *ctx, vg_object *o, const vg_point *centre, int32_t angle);
vg_status lh_layout_bounds(vg_context *ctx, vg_object *o, int32_t flags);
// A field's text in its box: its name, its format mask (SETTINGS 0x20) or nothing (0x40).
vg_status lh_field_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t);
// A field whose column holds pictures (FILE_TYPE other than text, FLAGS 0x140 or DATA_TYPE 4 to
// 6) shows a picture frame: an inner rectangle a tenth of the shorter side inside the box.
int32_t lh_field_shows_picture(run_context *rc, defhandle *module, defhandle *field);
vg_status lh_draw_picture_frame(vg_context *ctx, const vg_rect &box, const vg_view_transform *t);

// ---- Drawing services (drawing_services.cpp) -------------------------------------------------

vg_status lh_draw_object(run_context *rc, vg_context *ctx, vg_object *o, const vg_rect *bounds,
                         const vg_view_transform *t, ui_view *window);
vg_status lh_draw_rubber_rect(run_context *rc, vg_context *ctx, vg_object *o, const vg_view_transform *t);
vg_status lh_draw_object_name(run_context *rc, vg_context *ctx, vg_object *o, const vg_view_transform *t,
                              ui_font *font, defhandle *definition);
vg_status lh_draw_comment_marker(run_context *rc, vg_context *ctx, vg_object *o, const vg_view_transform *t,
                                 defhandle *definition);
// The bounds record widened for the decorations drawn around an object.
vg_status lh_draw_text_field(run_context *rc, vg_context *ctx, vg_rect *bounds, defhandle *definition,
                             uint32_t settings, ui_font *font);
vg_status lh_set_pen_color(vg_context *ctx, int32_t pattern, int32_t foreground, int32_t background);
// A field's text (its name) drawn inside its box with the font given.
vg_status lh_draw_text(run_context *rc, vg_context *ctx, vg_object *o, const vg_rect *clip, const char *text,
                       uint32_t alignment, int32_t direction, ui_font *font, int32_t colour,
                       const vg_view_transform *t);

// ---- Editor markers (editor_markers.cpp) -----------------------------------------------------

vg_status lay_draw_elasticity_marks(run_context *rc, vg_context *ctx, vg_object *o, const vg_view_transform *t,
                                    defhandle *definition);
vg_status lay_draw_direction_marks(run_context *rc, vg_context *ctx, vg_object *o, const vg_view_transform *t,
                                   defhandle *definition);
// The page-flow marks of properties 15 to 18 along the bottom edge, at a sixth, a third, two
// thirds and five sixths of the width.
vg_status lay_draw_flow_mark_15(vg_context *ctx, vg_object *o, const vg_view_transform *t);
vg_status lay_draw_flow_mark_16(vg_context *ctx, vg_object *o, const vg_view_transform *t);
vg_status lay_draw_flow_mark_17(vg_context *ctx, vg_object *o, const vg_view_transform *t);
vg_status lay_draw_flow_mark_18(vg_context *ctx, vg_object *o, const vg_view_transform *t);

// ---- Build and store (build_store.cpp) -------------------------------------------------------

void lay_build_layout_objects(run_context *rc, shell_document_record *document);
vg_status lay_build_region_objects(vg_context *ctx, ca_list *objects, int32_t region);
// A button's label made again from its LOOKSTR (one blank when it has none) in the context's
// default font, set through the button's set; its box stays.
vg_status lay_text_attributes(vg_context *ctx, vg_object *button, defhandle *definition);
void *lay_store_layout_in_definition(run_context *rc, shell_document_record *document, int32_t handler);
// In confine mode the layout definition is brought in line with the drawing (after confine
// mode is switched on, after a create, when a move or stretch starts); nothing otherwise.
void lay_sync_layout_objects(vg_context *ctx);
vg_status lay_store_object(vg_context *ctx, vg_object *o, void *walk);

// ---- Page panels (page_panels.cpp) -----------------------------------------------------------

// The start of each panel: entry i = (column x page width + body x, row x page height + body y)
// with column = i mod across, row = i div across.
std::vector<vg_point> lay_panel_start_table(int32_t across, int32_t down, int32_t page_width, int32_t page_height,
                                            const int32_t *body_locations);
// The draw slot of the page outline: the panel's body rectangle and, dashed, its page.
// The margin's page decoration made again from the panel start table: one page group per panel,
// in row order, whose first member is the panel's body rectangle.
vg_status lay_rebuild_page_outlines(vg_context *ctx, const vg_point *table, int32_t count);
// Each page group shows again the body objects that fall on its page (their copies, moved by
// where the panel's body rectangle lies on its page).
vg_status lay_relayout_margin(vg_context *ctx);
// Holds a move of the selected body rectangles inside their page cells (far edge 1), or until
// their far edges reach the cells' borders (0).
vg_status lay_page_cell_limit(vg_context *ctx, vg_object *margin, vg_point *move, int32_t far_edge);
// The move and scale slots of the page outline class: a body rectangle moves inside its cell;
// resized, it gives the report its body size, which every panel takes inside its own cell.
vg_status lay_move_page_outline(vg_context *ctx, vg_object *o, const vg_point *delta);
vg_status lay_scale_page_outline(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from,
                                 const vg_point *to);
// The move tool's pointer held so that the moved body rectangles keep to their cells.
vg_status lay_limit_to_page_grid(vg_context *ctx, vg_object *root, vg_tool_event *te, int32_t far_edge);
vg_status lay_draw_page_outline(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t);
// The page cell of a panel's body rectangle: panel i of the panel group lies in column
// i mod panels across and row i div panels across, a page wide and high; *made is 0 for an
// object that is no panel's (or without a page size).
vg_status lay_panel_cell_bounds(vg_context *ctx, vg_object *o, int32_t *made, vg_rect *out);
// Bounds slot of class 15: the rectangle's, and with bit 1 of the mode the drawn box joined
// with the panel's page cell, which its outline draws.
vg_status lay_panel_object_bounds(vg_context *ctx, vg_object *o, int32_t mode);

// ---- Frame rules (frame_rules.cpp) -----------------------------------------------------------

// A value rounded to a multiple of the step: a remainder beyond half the step (half rounded
// up) away from zero, any other toward zero.
int32_t lay_grid_round(int32_t value, int32_t step);
void lay_line_width_margins(int32_t line_width, int32_t *half_down, int32_t *half_up);
// The area an object must stay inside (empty: nothing encloses it) and, for a frame, the area
// it must keep covering (the union of its unselected contents); empty boxes are all zero.
struct lay_constraint_boxes {
    vg_rect enclosing, content;
};
// 1 when the object, or a group that holds it, is selected.
int32_t lay_object_selected(vg_context *ctx, vg_object *o);
// The smallest frame or repeating frame of the object's region whose box holds the object's.
vg_object *lay_enclosing_frame(lay_editor *editor, vg_object *o);
// The boxes of an object; objects in list A do not enclose or count as contents.
vg_status lay_compute_constraint_boxes(vg_context *ctx, vg_object *o, const std::vector<vg_object *> *list_a,
                                       const std::vector<vg_object *> *list_b, lay_constraint_boxes *boxes);
// The move of an object the frame rules allow: rounded to the grid, kept inside its enclosing
// frame less the line widths, and with the content flag keeping a frame over its contents.
vg_status lay_move_limit(vg_context *ctx, vg_object *o, const vg_point *proposed, vg_point *allowed,
                         int32_t content_flag);
// A frame's new box widened so that it still covers the content box it had before the change.
vg_rect lay_scale_limit(vg_context *ctx, vg_object *o, const vg_rect &proposed, const lay_constraint_boxes &boxes);
// The pointer correction that keeps a scaled object inside its frame and a scaled frame around
// its contents: `correction` (in/out) takes each axis's new value when it is at least as large.
// The tool event, when given, brings the drawing's extent.
vg_status lay_scale_correction(vg_context *ctx, vg_tool_event *te, vg_object *o, const vg_point *current,
                               const vg_point *fixed, const vg_point *start, vg_point *correction);
// The range the pointer may take in a move of the selection that keeps every selected object
// inside its frame (from the tool event's point, the move's start).
vg_status lay_move_pointer_range(vg_context *ctx, vg_object *root, vg_tool_event *te);
// Holds the tool event's point inside the move's range; LAY_NO_TRACKING without a drag.
vg_status lay_clamp_move_pointer(vg_context *ctx, vg_object *root, vg_tool_event *te);
// The range of a scaling's pointer that keeps the selection inside its frames and around its
// contents; scale corrections are switched off, as the pointer now keeps the rules.
vg_status lay_scale_pointer_range(vg_context *ctx, vg_object *root, vg_tool_event *te);
// Corrects a scaling's pointer by the selection's scale corrections; LAY_NO_TRACKING without a drag.
vg_status lay_limit_scale_pointer(vg_context *ctx, vg_object *root, vg_tool_event *te);
// The least point of a push's pointer (the frames keep what they hold; a stretch never below
// its contents); LAY_NO_TRACKING when a tool event is given but no drag is under way.
vg_status lay_push_pointer_range(vg_context *ctx, vg_object *root, vg_tool_event *te);
// Shortens a pushed move so that the pushed objects keep their frame rules.
vg_status lay_limit_pushed_move(vg_context *ctx, vg_object *root, vg_point *move);

// ---- Linked files (file_links.cpp) -----------------------------------------------------------

// The full name of a boilerplate's linked file, found beside the report or along the reports'
// search path: 1, or 0 when there is none there or it lies outside the report's folder and the
// search path's folders.
int32_t lh_file_link_find(run_context *rc, defhandle *module, const char *name, uint32_t graph_type,
                          std::string *full);
// Loads the file of a boilerplate: 0, with a text file's contents in *text, or, given a context
// and a place for it, a CGM metafile's pictures as one group in *content (its colours mapped
// onto the context's); 0x80000000 when it is not found (message 119 when `report_missing` is
// set) or cannot be read (606). Other pictures are the runner's to draw: nothing is loaded.
uint32_t lh_file_link_load(run_context *rc, defhandle *module, defhandle *definition, const char *name,
                           uint32_t graph_type, int32_t report_missing, defhandle **text,
                           vg_context *ctx = nullptr, vg_object **content = nullptr);
// Loads the boilerplate's contents again from its LINKEDFILE: the text into the editor's
// link_texts, a metafile's pictures as its content object, fitted into the box.
vg_status lh_file_link_reload(vg_context *ctx, vg_object *o, int32_t report_missing);
// The content object scaled into the box less its line width, keeping its proportions, its
// extent's corner at the box's corner plus half the line width. 0 without a content object.
vg_status lh_file_link_fit_content(vg_context *ctx, vg_object *o);
// The class-17 methods: set (a face given alone becomes the font handle, a size alone the size;
// a line width fits the content again; the display word follows the image settings), draw (the
// text, a cross when the file gave nothing, then the content), bounds (widened by a text
// content's line width), move (the content goes along), scale (the content is fitted again),
// convert (the file's text is never written; a read or a duplicate starts without content, a
// duplicate or a read of kind 5 reloads it) and destroy (the content goes with it). Draw, move
// and scale answer LAY_HIDDEN for a hidden object.
vg_status lh_file_link_set(vg_context *ctx, vg_object *o, void *record, uint8_t level);
vg_status lh_file_link_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t);
vg_status lh_file_link_bounds(vg_context *ctx, vg_object *o, int32_t flags);
vg_status lh_file_link_move(vg_context *ctx, vg_object *o, const vg_point *delta);
vg_status lh_file_link_scale(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from,
                             const vg_point *to);
vg_status lh_file_link_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind);
vg_status lh_file_link_destroy(vg_context *ctx, vg_object *o);
// The class-13 methods beyond draw: set (the display word follows the image settings) and
// convert (a duplicate keeps the display word, anything else starts at 0); the field's
// destroy forgets its display word.
vg_status lh_field_set(vg_context *ctx, vg_object *o, void *record, uint8_t level);
vg_status lh_field_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind);
vg_status lh_field_destroy(vg_context *ctx, vg_object *o);
// The button's set (class 19): the text part of a text-level record, or the shape part of a
// shape-level one, put through the runner's button attribute rule and set; the stale-text bit
// of the option word cleared. The merged status.
vg_status lh_apply_object_attrs(vg_context *ctx, vg_object *o, void *record, uint8_t level);
// The image display word of a context: twice its image quality, or its dither flag.
uint32_t lh_image_display_word(const vg_context *ctx);

// ---- Definition streams (definition_streams.cpp) ---------------------------------------------

// A 16-bit signed value as the streams keep it: sign bit and magnitude, big-endian.
void lay_stream_put16(std::vector<uint8_t> &stream, int16_t value);
// Reads one at *offset; 0 when the stream is too short (the offset stays), else 1.
int32_t lay_stream_get16(const uint8_t *stream, size_t length, size_t *offset, int16_t *value);

// A text as the blocks carry it: 2-byte length, characters (a text beyond 65535 bytes is cut).
void lay_stream_put_text(std::vector<uint8_t> &stream, const std::string &text);
// The name of the object with that item id in the module as a text (empty for none).
void lay_stream_put_name_of_id(run_context *rc, defhandle *module, std::vector<uint8_t> &stream, uint32_t id);
// Reads a text at *offset: 1, or 0 when its length runs past the stream (the offset stays).
int32_t lay_stream_get_text(const uint8_t *stream, size_t length, size_t *offset, std::string *text);
// The item id of the module's object of that kind and name; 0 when it has none.
uint32_t lay_stream_get_id_by_name(run_context *rc, defhandle *module, int32_t kind, const std::string &name);

// A definition block as read, every value checked; references to other objects by name.
struct lay_stream_record {
    struct column_map {
        std::string column_name, map_name;
        uint16_t column_type = 0;
    };
    uint8_t kind = 0;
    uint32_t source_id = 0;
    std::string name, comment;
    uint32_t format_flags = 0;
    std::string trigger, pre_code, post_code;  // code texts: empty unless the block is trusted
    uint8_t type = 0;
    uint16_t graph_type = 0, direction = 0, zb_sloc = 0, pgn_start = 0, pgn_incr = 0, collapse = 0;
    int16_t min_widows = 0, max_lines = 0;
    std::string linkedfile, zb_dname, zb_qname, group_name;
    std::vector<column_map> maps;
    uint32_t between_x = 0, between_y = 0, down_id = 0, across_id = 0;
    uint32_t source_raw = 0, pgn_reset = 0;
    std::string source_name, pgn_reset_name, mask;
    uint8_t pgn_flags = 0, alignment = 0, text_wrap = 0, iconic = 0;
    int32_t spacing = 0;
    uint32_t head_id = 0, tail_id = 0, head_pct = 0, tail_pct = 0;
    uint8_t head_edge = 0, tail_edge = 0;
    std::string srcfile, action, lookstr;
    bool trusted = false;       // sealed with this user's key
    bool code_dropped = false;  // an unsealed block carried code texts that were left out
};
// This user's stream key (made on first use, readable by the user alone): 1, or 0 without one.
int32_t lay_stream_user_key(uint8_t key[32]);
// The block of a definition object: 1, or 0 without one. Sealed with `key` when given.
int32_t lay_stream_write(run_context *rc, defhandle *module, defhandle *definition, const uint8_t *key,
                         std::vector<uint8_t> &out);
// Reads a block: 1 when every length, count and the format number hold, else 0. Code texts
// are kept only when the seal matches `key`.
int32_t lay_stream_parse(const uint8_t *block, size_t length, const uint8_t *key, lay_stream_record *record);
// A new definition object of the editor's report made from a block as read, in its kind's
// layout list and the editor's region, names of ids resolved in this report; null (with the
// pending error) when it could not be made, and then nothing of it is left.
defhandle *lay_stream_make_definition(lay_editor *editor, const lay_stream_record &record);
// The editor's user-data conversion: a definition written into a block of the target (1, 4),
// read back into a new definition (2, 5); a duplicate (3) gets its definition from the
// duplicate command.
vg_status lay_stream_user_data(vg_context *source, uint32_t value, vg_context *target, uint32_t *result,
                               int32_t operation);
// The editor's paste-in hook: the pasted fields, linked files and buttons get the boxes they
// were copied with.
vg_status lay_stream_paste_in(vg_context *derived, const uint8_t *record, vg_context *ctx, vg_object *group);
