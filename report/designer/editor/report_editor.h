// The report designer's editor bridge: the parameter form shown in a drawing window (window
// 102) whose boilerplate, fields and layout groups are graphic objects the user draws, moves,
// copies and deletes, kept in step with the form's definition; and the report documents'
// operations that tie the editor windows to the definition and the shell: committing a
// display, storing its view state, running from an editor, closing one or every document.
//
// Entry points by file:
//   pform_display.cpp    pform_open_editor_display, pform_display_event_handler,
//                        pform_change_listener, pform_build_display_objects,
//                        gob_insert_by_display_order, pform_adopt_new_objects,
//                        pform_apply_view_settings, gob_raise_object_window,
//                        pform_text_tool_finish, pform_field_tool_finish, pform_select_tool_event,
//                        disp_register_view_window, pform_selection_observer,
//                        pform_view_observer,
//                        pform_editor_of, pform_select_tool
//   documents.cpp        doc_close_all_reports, doc_close_report, editor_commit_layout_changes,
//                        layout_compute_object_page,
//                        editor_run_report_command, disp_show_layout_view
//   rulers.cpp           disp_update_selection_rulers,
//                        disp_page_setup_from_printer, disp_show_ole_geometry
//
// Failures follow the run context's pending-error protocol: kind 1 common area, 2 toolkit,
// 4 message number, 8 graphics status; every failure is shown once and ends the operation.
#pragma once

#include <stdint.h>

#include <vector>

#include "editor_classes.h"
#include "hfk_tools.h"
#include "kolvane.h"

struct run_context;
struct defhandle;
struct ca_list;
struct shell_document_record;
struct dlg_drawing_display;

enum {
    PFORM_WINDOW = 102,          // the parameter-form editor window's kind
    PFORM_TOOL_COUNT = 39,       // the display's tools: the graphics editor's and the field tool
    PFORM_TOOL_FIELD = 37,
    PFORM_TOOL_TEXT = 14,
    PFORM_TOOL_SELECT = 35,
    // The field tool's place in the tool palette: the symbol tool's, as symbols are no
    // parameter-form boilerplate.
    PFORM_FIELD_SLOT = 15,
};
// The field tool's icon in the tool palette.
#define PFORM_FIELD_ICON "ymlf"
// Makes the display's own tool icons known to the application (once); 0, or 1 when an icon
// could not be made.
int pform_register_tool_icons();

// The parameter-form editor record: the display's graphics context with the field class's
// record first (the class methods find it from the context), then what the display adds.
struct pform_editor {
    ymbff_editor field;
    shell_document_record *document;
    ui_window *window;           // the display's toolkit window (102)
    ui_view *view;               // the graphics editor's document view in it
    vg_object *drawing;          // the drawing's root, which holds the form's group
    vg_object *root;             // the group holding every object of the form
    ui_font *second_name_font;   // "ymbf_lp_name"
    int32_t char_height;
    int32_t form_size[2];        // the form's width and height last shown
    int32_t shown_pages;
    int32_t double_click;
    int32_t changed;             // changes since the last commit
    int32_t closing;
    ui_view *keeper;             // frees the record when the window's views are gone
    // The command manager's selection node, its class and the display's observer on it.
    zom_class *node_class;
    void *selection_node;
    zom_observer *observer;
    // The object navigator's observer on the selection node.
    zom_observer *navigator_observer;
    int32_t observers_started;
    // The view's observed node (the graphics document's observer list, which the drawing tools
    // notify), made with the command manager.
    void *view_node;
    void *window_entry;          // the window entry's record once the window is registered
    int32_t colours[16];
    vg_class classes[GOB_EDITOR_CLASS_COUNT];
    vg_mode_row tools[PFORM_TOOL_COUNT];
};

// ---- The display (pform_display.cpp) ----------------------------------------------------------

// Makes and shows the parameter form display of the document (window 102); 0, or the error
// code with the error shown and nothing of the display left.
int32_t pform_open_editor_display(run_context *rc, shell_document_record *document);
// The window's event entry (the toolkit's callback; data is the record).
int pform_display_event_handler(ut_context *toolkit, ui_event *event, void *data);
// What the field class and the display tell of a definition: 0 created, 1 added, 2 removed,
// 3 moved; keeps the form's lists in step. The listener's pending error code, or 0.
uint32_t pform_change_listener(run_context *rc, int32_t event, defhandle *definition, int32_t cls, void *document);
// The display's objects from the form's all-objects list, into the root group; 0 or an error.
int32_t pform_build_display_objects(run_context *rc, vg_context *ctx, vg_object *root, ca_list *objects);
// Inserts objects from *index on into the group, a layout group taking its NCHILDREN members;
// stops after `take` objects. 0 or the graphics status.
vg_status gob_insert_by_display_order(vg_context *ctx, vg_object *group, vg_object *const *objects, int32_t count,
                                      int32_t take, int32_t *index);
// Command 29184: definitions for the selected objects made without one. 0 or the status.
vg_status pform_adopt_new_objects(vg_context *ctx, vg_object *selection, ui_view *view);
// The stored view settings of a layout, data-model or parameter-form definition applied to
// the display and its window; a window width or height of 0 keeps the display's defaults.
int32_t pform_apply_view_settings(run_context *rc, vg_context *ctx, defhandle *definition, ui_window *window);
// Brings forward the window that shows the object's definition; nothing when none does.
void gob_raise_object_window(vg_context *ctx, vg_object *o);
vg_status pform_text_tool_finish(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                 vg_readout *readout, uint8_t *command, void **argument);
vg_status pform_field_tool_finish(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                  vg_readout *readout, uint8_t *command, void **argument);
vg_status pform_select_tool_event(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event,
                                  uint8_t mode, vg_object *pressed, vg_readout *readout);
// The record of the document's parameter form display (null: none open).
pform_editor *pform_editor_of(shell_document_record *document);
// The drawing display of a document's parameter form window: 1 when window is one, else 0.
int32_t pform_drawing_display(run_context *rc, ui_window *window, dlg_drawing_display *display);
// Enters the display in the run's display list and makes its window entry the window's
// callback; the entry takes the display out and frees it when the window is destroyed. 0 or
// an error code (kind 1 list, 2 toolkit).
int32_t disp_register_view_window(run_context *rc, pform_editor *display);
// The observer of the display's commands: Properties (203) and the selection's program units
// (910) are enabled while a selected object is not a group.
void pform_selection_observer(ut_context *toolkit, zom_event *event, void *data);
// The observer of the display's view: while a polygon is drawn click by click (event 5 at its
// first click and again when it is finished), the form window's File, Edit, Window and Help
// menus (items 9, 10, 32783, 32769) are turned off, and then on again.
void pform_view_observer(ut_context *toolkit, zom_event *event, void *data);
// The display's current tool, as the tool palette's choice sets it.
void pform_select_tool(pform_editor *editor, int32_t tool);
// The definition an object of the display stands for (null: none).
defhandle *pform_definition_of(pform_editor *editor, const vg_object *o);

// ---- Documents (documents.cpp) -----------------------------------------------------------------

// Closes every document, asking about changes; null when one refused, else the quit result
// (1 when the window system was asked to quit).
void *doc_close_all_reports(run_context *rc);
// Closes the current document (asking about changes with the ask flag): 1 closed, 0 refused.
int32_t doc_close_report(run_context *rc, int32_t ask);
// The parameter form display committed into the definition: fields and all objects in
// display order, PAGE and FORMATFLAG set, the view state stored. 0 or an error code.
uint32_t editor_commit_layout_changes(run_context *rc, shell_document_record *document);
// editor_store_view_state is the runtime shell's (ymbsh.h), where the layout editor finds it too.
// PAGE of a parameter-form object from its position and the form's page height; 0 or an error.
uint32_t layout_compute_object_page(run_context *rc, int32_t page_height, defhandle *definition);
// Run (114) from an editor: commits the display and runs the report interactively.
void editor_run_report_command(run_context *rc, void *argument);
// The form's view sized to the form (its width, height times PAGE_TOT); 0 or an error code.
int32_t disp_show_layout_view(run_context *rc, shell_document_record *document, int32_t first);

// ---- Rulers and the page frame (rulers.cpp) ----------------------------------------------------
// The graphics contexts are this library's displays (the field class's record first).

// The bounds of every object of the document's display brought up to date, the rulers redrawn.
void disp_update_selection_rulers(run_context *rc, shell_document_record *document);

// The run's geometry display of OLE objects (ole_set_geometry_display): the graphic object's
// geometry to the rulers of the editor window whose display holds it (current_window: the
// shell's active window instead); nothing for a display of no open document.
void disp_show_ole_geometry(run_context *rc, void *display, void *graphic_object, int32_t current_window,
                            int32_t first, int32_t second);

// The shell's page frame from its printer: the printable area's origin and size in drawing
// units (8192 per inch), all zero without a printer; the open displays' rulers redrawn. 0 or
// an error code.
int32_t disp_page_setup_from_printer(run_context *rc);

