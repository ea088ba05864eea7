// The editor class table of the report programs' editor displays (18 rows: the graphics
// system's classes, the parameter-form field class ymbff and rows that only keep their
// parents' attribute calls), the field class's methods, the naming of new layout objects and
// the translations between drawing-tool types, boilerplate kinds and graphics classes.
#pragma once

#include <stdint.h>

#include <vector>

#include "hfk_objects.h"

struct run_context;
struct defhandle;
struct defobj_header;
struct ui_font;
struct fmt_page;

enum { GOB_EDITOR_CLASS_COUNT = 18, GOB_EDITOR_CLASS_YMBFF = 11 };

// Events the document's change listener is told: a field object made, removed, moved.
enum { YMBFF_CREATED = 0, YMBFF_REMOVED = 2, YMBFF_MOVED = 3 };
typedef void (*ymbff_listener_fn)(run_context *rc, int32_t event, defhandle *definition, int32_t cls,
                                  void *document);

// An editor display's graphics context with its user record: the graphics context first, so
// that the class methods find the record from the context they are given. A graphic object's
// user word n stands for definition n - 1 of `definitions` (the word is 32 bits; handles are
// not).
struct ymbff_editor {
    vg_context graphics;
    run_context *rc;
    ymbff_listener_fn listener;
    void *document;
    defhandle *module;         // the document's module
    int16_t zoom_power;        // the zoom power the name font was made for
    ui_font *name_font;
    std::vector<defhandle *> duplicates;  // field definitions made by duplication or reading
    std::vector<defhandle *> definitions;
};

// Readies the context over the toolkit at 8192 units an inch with the editor class table,
// for the run and the document's module.
void ymbff_editor_init(ymbff_editor *editor, ut_context *toolkit, run_context *rc, defhandle *module);
// Releases the context's fonts and images (the record stays the caller's).
void ymbff_editor_release(ymbff_editor *editor);
// The user word standing for a definition (0 when the table cannot grow), and back (null: none).
uint32_t ymbff_user_word(ymbff_editor *editor, defhandle *definition);
defhandle *ymbff_definition(ymbff_editor *editor, const vg_object *o);

void disp_get_editor_table(run_context *rc, const vg_class **table, uint8_t *count);

// Puts the parameter-form field's own methods into a class row (create, set, convert,
// destroy, draw, move, scale, bounds); every table with a field row takes them from here.
void pform_field_class_methods(vg_class *row);
vg_status ymbff_create(vg_context *ctx, vg_object **out, void *record);
vg_status ymbff_set(vg_context *ctx, vg_object *o, void *record, uint8_t record_class);
vg_status ymbff_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t mode);
vg_status ymbff_destroy(vg_context *ctx, vg_object *o);
vg_status ymbff_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view);
vg_status ymbff_move(vg_context *ctx, vg_object *o, const vg_point *offset);
vg_status ymbff_scale(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from, const vg_point *to);
vg_status ymbff_bounds(vg_context *ctx, vg_object *o, int32_t mode);

// A text record made ready for ymbly_create: the text keeps no edge and takes its fill as
// background; with `shared_only` clear the text part gets its fixed settings too. 0.
vg_status gob_text_fit_state(vg_context *ctx, vgot_record *record, int32_t shared_only);

// The OLE objects (class row 20) of a page's panel groups, as a new list from the context's
// memory (null: none). The report programs' tables have no such row, so the list stays empty.
vg_status gob_collect_ole_objects(vg_context *ctx, const fmt_page *page, vg_object_node **list);

// A new definition object of the kind a drawing-tool type makes (3 to 9 boilerplate, 11
// field, 12 query, 13 group, 14 column, 17 data link), named from the kind's prefix ("B_",
// "F_" in a layout, list kind 4; "PB_", "PF_" elsewhere) and the next free number in the
// module's name list; null for other types or on failure (pending).
defhandle *shell_default_object_name(run_context *rc, int32_t tool_type, int32_t list_kind);
defhandle *pform_create_named_object(run_context *rc, int32_t kind, const char *prefix, int32_t list_kind);
// Drawing-tool type to boilerplate kind code; boilerplate kind code to graphics class.
uint32_t shell_object_kind_code(run_context *rc, int32_t tool_type);
int32_t disp_kind_graphics_class(void *ignored, int32_t kind_code);
// The field's rectangle set from (and read back into) its definition's X, Y, WD, HT.
vg_status disp_set_object_rect(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o);
vg_status disp_get_object_rect(run_context *rc, vg_context *ctx, defobj_header *d, vg_object *o);
