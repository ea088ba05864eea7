// The report definition model in memory (its handles are the run context's, definition_handles.h):
// definition objects of 23 kinds with their module lists, layout units and
// page geometry, display tags, object names and name lists, module file names and the
// font resolution of display tags.
//
// Entry points by file:
//   objects.cpp       defkind_*, defobj_create, defobj_find_*, defobj_attach, name lists
//   units.cpp         defunit_*, layout_* page geometry and fit checks
//   display_tags.cpp  defobj_find_display_tag, deftag_*
//   tag_fonts.cpp     layout_cell_font, deftag_pick_font, deftag_resolve_font, deftag_resolve_fonts
//   names.cpp         defname_*, defobj_add_list_name, defobj_rename_in_list
//   file_names.cpp    deffile_*, store descriptors
//   fonts.cpp         rtm_resolve_font, rtm_char_attribute_name
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ca_list.h"
#include "definition_handles.h"
#include "run_context.h"

#include <string>

// ---- Definition objects --------------------------------------------------------------

enum {
    DEFK_DISPLAY_TAG = 1, DEFK_COMMENT = 2, DEFK_PROGRAM_UNIT = 3, DEFK_ELEMENT = 4, DEFK_QUERY = 5,
    DEFK_GROUP = 6, DEFK_COLUMN = 7, DEFK_LINK = 8, DEFK_BOILERPLATE = 9, DEFK_TEXT_SEGMENT = 10,
    DEFK_GRAPHICS = 11, DEFK_COLUMN_MAP = 12, DEFK_FRAME = 13, DEFK_MATRIX = 14, DEFK_FIELD = 15,
    DEFK_ANCHOR = 16, DEFK_LAYOUT = 17, DEFK_DATA_MODEL = 18, DEFK_PARAM_FORM = 19, DEFK_MODULE = 20,
    DEFK_LAYOUT_GROUP = 21, DEFK_BUTTON = 23, DEFK_COUNT = 24,
};

enum { DEFS_CREATED = 0x01, DEFS_CHANGED = 0x02, DEFS_DETACHED = 0x04, DEFS_EXCLUDED = 0x18 };
enum { DEFF_CHANGED = 0x40, DEFF_CLOSING = 0x20, DEFF_NO_CREATE = 0x80 };
enum : uint32_t { DEF_PLACE_ALL = 0x8000, DEF_PLACE_HEADER = 0x4000000, DEF_PLACE_TRAILER = 0x8000000,
                  DEF_IN_PARAM_FORM = 0x10 };

// The fields every object record begins with.
struct defobj_header {
    uint8_t marks;
    uint8_t flags;
    uint8_t kind;
    uint8_t state;
    uint32_t item_id;
    defhandle *name;
    defhandle *comment;
    defhandle *name_entry;
    uint32_t tag;
    defhandle *display_tag;
    uint16_t disp_order;
    uint32_t format_flags;
    defhandle *format_trigger;
    defhandle *pre_code;
    defhandle *post_code;
    int32_t x, y, wd, ht;
    uint16_t page;
    // The stored columns of the object's row that the fields above and the kind's own
    // fields do not hold, as they were read, so that a save writes them back unchanged:
    // entries of the column name (NUL-ended), 'i' with a 32-bit value, 't' with a NUL-ended
    // text or 'n' (no text); an empty name ends the list.
    defhandle *stored_columns;
};

struct defobj_display_tag {
    defobj_header h;
    defhandle *cm_text, *cm_fill, *cm_bord;
    uint16_t attributes[20];
    int32_t penwid;
    uint32_t add_flags;
};
enum { DEFTAG_FONTFACE = 9, DEFTAG_FONTSIZE = 10, DEFTAG_FONTSTYLE = 11, DEFTAG_FONTWEIGHT = 12,
       DEFTAG_CHARSET = 13, DEFTAG_CHARWIDTH = 14 };

struct defobj_text {  // comment (2), program unit (3), text segment (10), column map (12)
    defobj_header h;
    defhandle *text;
    uint16_t seg_order;
    uint32_t lfid;       // CMTLFID_T of a comment, QROLFID_ST of a program unit
    uint32_t lfid_ep;    // QROLFID_EP of a program unit
    uint32_t object_id;  // the owner of a comment or program unit (0: the module)
    uint8_t type;        // TYPE of a program unit: the owner's slot it binds to
    defhandle *image;    // encoded unit of a program unit (image_len bytes)
    uint32_t image_len;
    uintptr_t live;      // the language environment's unit built from a program unit (0: none)
};
// Program-unit TYPE codes.
enum { DEFPU_GROUP_FIRST = 1, DEFPU_GROUP_LAST = 3, DEFPU_COLUMN_FORMULA = 4, DEFPU_FORMAT_TRIGGER = 5,
       DEFPU_FRAME = 6, DEFPU_REPORT_FIRST = 7, DEFPU_REPORT_LAST = 11, DEFPU_COLUMN_CODE = 12,
       DEFPU_BUTTON_ACTION = 13, DEFPU_LIBRARY_UNIT = 20 };
struct defobj_element {
    defobj_header h;
    defhandle *alias, *expr, *desc_expr;
    uint16_t sel_order;
    uint32_t query_id;
    uint32_t reloplst;      // list id of the element's values (GUQ2_LISTS), 0 none
    ca_list *values;        // text handles of that list
};
struct defobj_query {
    defobj_header h;
    defhandle *ext_query, *net_logon, *temp_table, *query_text;
    uint32_t querylfid;
    ca_list *elements;
    ca_list *groups;
};
struct defobj_group {
    defobj_header h;
    defhandle *points;      // num_points pairs of 32-bit x, y
    uint32_t num_points;
    ca_list *columns;
    ca_list *members;       // of a cross-product group: the groups whose PRODUCT_ID names it
    uint16_t dflt_dir;
    uint32_t ptag;
    defhandle *ptag_handle;
    uint32_t query_id;
    uint32_t parent_id;
    defhandle *units[3];    // program units of TYPE 1 to 3
};
struct defobj_column {
    defobj_header h;
    uint32_t group_id;
    uint16_t source;        // 2 system parameter, 3 user parameter
    defhandle *prod_order, *null_value, *input_mask, *dflt_lbl;
    uint8_t data_type;
    uint32_t width;
    uint16_t flags;
    defhandle *formula;     // program unit of TYPE 4 or 12
    uint32_t deref_id;      // bind number (DEREF_ID), 0 until first referenced
    uint16_t para_type;     // PARA_TYPE of a user parameter: 1 static list of values, 3 from a query
    uint8_t plov_rtype;     // PLOV_RTYPE: 0 the value must come from the list
    uint32_t plov_slistid;  // list id of its static list of values (GUQ2_LISTS), 0 none
    ca_list *values;        // text handles of that list
};
struct defobj_link {
    defobj_header h;
    defhandle *points;
    uint32_t num_points;
};
struct defobj_boilerplate {
    defobj_header h;
    defhandle *points, *linkedfile;
    uint32_t num_points;
    uint32_t pointslfid, graph_lfid, ole_lfid;
    // The boilerplate's drawing (GRAPH_LFID) and embedded object (OLE_LFID) as the bytes
    // stored for them, with their lengths; none when it has neither.
    defhandle *drawing, *embedded;
    uint32_t drawing_len, embedded_len;
    uint16_t min_widows, min_orphan;
    int32_t max_lines;
    uint8_t text_wrap, alignment;
    uint8_t type;           // 0 text, 2 line, 3 box, ...
    ca_list *segments;
};
struct defobj_graphics {
    defobj_header h;
    defhandle *zb_dname, *zb_qname;
    uint8_t zb_sloc;
    ca_list *maps;
};
struct defobj_frame {
    defobj_header h;
    uint16_t min_widows;
    int32_t max_lines;
    defhandle *unit;        // program unit of TYPE 6
    uint16_t direction;     // print direction (DIRECTION)
};
struct defobj_matrix {
    defobj_header h;
    uint32_t down_id;       // the frame that gives its rows (Y, HT)
    uint32_t across_id;     // the frame that gives its columns (X, WD)
};
struct defobj_field {
    defobj_header h;
    defhandle *mask, *null_value;
    uint16_t pgn_flags;
    int32_t pgn_start, pgn_incr, pgn_reset;
    uint8_t text_wrap;
    uint16_t min_widows;
    int32_t max_lines;
};
struct defobj_anchor {
    defobj_header h;
    defhandle *points;  // num_points pairs of 32-bit x, y
    uint32_t head_id;
    uint16_t num_points;
};
struct defobj_button {
    defobj_header h;
    defhandle *srcfile, *lookstr;
    uint8_t type;
    defhandle *action;      // program unit of TYPE 13
};
struct defobj_layout {
    defobj_header h;
    uint8_t units;
    int32_t body_wid, body_hgt, page_wid, page_hgt;
    int32_t x_panels, y_panels;
    defhandle *panel_origins;   // x_panels * y_panels pairs of 32-bit x, y
    uint16_t maxheaders, maxtrailers, maxbody_acr, maxbody_dwn;
    defhandle *title, *hint, *status;
    uint32_t uitag;
    defhandle *uitag_handle;
    ca_list *lists[10];         // DEFLAYOUT_*: six lists of named layout objects, name list 4,
                                // anchors, layout groups, all layout objects
    uint32_t nextlistid;        // the next list id of the module (NEXTLISTID)
};
struct defobj_data_model {
    defobj_header h;
    ca_list *lists[8];          // 0..2 name lists 1..3, 3 columns and parameters, 4 cross-product groups
    uint32_t bind_counter;      // the last bind number handed out
};
struct defobj_param_form {
    defobj_header h;
    uint8_t units;
    int32_t form_wid, form_hgt;
    uint16_t page_tot;
    defhandle *dflt_title, *dflt_hint, *dflt_status;
    uint32_t uitag;
    defhandle *uitag_handle;
    ca_list *lists[5];          // DEFFORM_*: boilerplate, fields, name list 5, layout groups,
                                // all form objects
};
// The lists of the layout record: one per named layout kind (the kinds with format code),
// the name list, then the unnamed kinds and the list of all layout objects.
enum {
    DEFLAYOUT_BOILERPLATE = 0,
    DEFLAYOUT_GRAPHICS = 1,
    DEFLAYOUT_FRAMES = 2,
    DEFLAYOUT_MATRICES = 3,
    DEFLAYOUT_FIELDS = 4,
    DEFLAYOUT_BUTTONS = 5,
    DEFLAYOUT_NAMES = 6,
    DEFLAYOUT_ANCHORS = 7,
    DEFLAYOUT_LAYOUT_GROUPS = 8,
    DEFLAYOUT_ALL = 9,
};
// The lists of the parameter-form record, laid out the same way for its three kinds.
enum {
    DEFFORM_BOILERPLATE = 0,
    DEFFORM_FIELDS = 1,
    DEFFORM_NAMES = 2,
    DEFFORM_LAYOUT_GROUPS = 3,
    DEFFORM_ALL = 4,
};
struct disp_surface;
struct defobj_module {
    defobj_header h;
    uint32_t next_itemid;
    int32_t module_type;
    // The module's row of TOOL_MODULE.
    uint32_t modid;
    defhandle *owner, *creator, *modifier, *copyright, *req_role;
    uint32_t create_ver, mod_ver;
    uint32_t definition_version;  // INTERN_VER the module was read with (0: made in memory)
    uint8_t create_date[7], mod_date[7];
    ca_list *kind_lists[DEFK_COUNT];
    ca_list *all_objects;
    ca_list *column_index;
    defhandle *data_model, *layout, *param_form;
    defhandle *store_descriptor;
    int32_t store_kind;     // 0 new, 1 database, 2 binary file, 3 text file
    ca_list *units;         // the module's own program units, sorted by name
    defhandle *triggers[5]; // report triggers, TYPE 7 to 11
    ca_list *grantees;      // text handles of TOOL_ACCESS
    ca_list *library_names; // text handles of TOOL_LIBRARY
    ca_list *libraries;     // qrolib_entry * of the attached libraries
    uint8_t stale_state;    // 0x02: compiled program units may be out of date
    disp_surface *palette;  // the module's colour palette (graphics_context.h), or none
    struct ole_object_holder *ole_holder;  // the module's OLE objects, none without OLE
    // The arena a loaded module's objects were made in, given back whole with the module.
    struct defmem_arena *arena;
};

// A name-list entry: the object it stands for and its own text, if any.
struct deflist_entry {
    defhandle *object;
    defhandle *text;
};

int defkind_has_name(uint32_t kind);
int defkind_has_format_code(uint32_t kind);
int defkind_is_model_or_layout(uint32_t kind);
size_t defkind_record_size(uint32_t kind);

// A new module of this program's version, dated now. A report or run-only report (types 1
// and 5) gets its data model, layout and parameter form, its page sizes in the layout unit
// (1 inch, 2 centimetre, 3 character, 4 point) and its system parameters (item ids 89 to 99);
// a query module (type 2) gets its one query and no parts; a library (type 4) neither.
// Not marked changed. Null on failure.
defhandle *defmod_new(run_context *rc, const char *name, int32_t module_type, int32_t units = 1);
// The bare record the store's loader fills: a report's three parts, no settings, no system
// parameters.
defhandle *defmod_new_record(run_context *rc, const char *name, int32_t module_type);
// A data model, layout or parameter form (by kind) made for the module and hung from it: the
// loader's for a query or library module that was stored with one. Null on failure.
defhandle *defmod_new_part(run_context *rc, defhandle *module, int32_t kind);
// A new text handle holding the text of a message.
defhandle *defmod_make_text_handle(run_context *rc, int32_t message);
void defmod_free(run_context *rc, defhandle *module);
std::string defmod_name_text(run_context *rc, defhandle *module);

uint32_t defobj_create(run_context *rc, defhandle *module, int32_t kind, defhandle **out);
// A system parameter (kind 7, SOURCE 2) with the given item id below 100, named by its run
// keyword's message, at the front of the module's column and object lists; null on failure.
defhandle *defmod_new_system_parameter(run_context *rc, defhandle *module, uint32_t item_id);
// Frees an object with its texts and lists; it must be in no list any more.
void defobj_free(run_context *rc, defhandle *object);
defhandle *defobj_find_by_id(run_context *rc, defhandle *module, uint32_t item_id);
// The parameter form's fields before the form is shown (form_field_checks.cpp): 0, or 773
// (a live field shows no live parameter; argument 0 the field) or 772 (two live fields show
// one parameter; arguments 0 and 1 the fields) for the first invalid field in list order. The
// caller reports the message. pform_check_field_source checks one field.
int32_t pform_validate_fields(run_context *rc, defhandle *module);
int32_t pform_check_field_source(run_context *rc, defhandle *module, defhandle *field, const char *name,
                                 uint32_t source);
defhandle *defobj_get_name_handle(run_context *rc, defhandle *module, uint32_t item_id);
defhandle *defobj_find_by_name(run_context *rc, defhandle *module, int32_t kind, const char *name);
void *defobj_lock_parts(run_context *rc, defhandle *object);
void defobj_unlock_parts(run_context *rc, defhandle *object);
void defobj_mark_modified(run_context *rc, defhandle *object);
// 1 when the current module changed since its run began (run_context::run_record), so that a
// preview must format it again; 0 without a run under way.
int32_t defmod_is_changed_since_run(run_context *rc);
ca_list *defobj_get_linked_slot(run_context *rc, defhandle *module, int32_t kind);
uint32_t defobj_get_flags_resolved(run_context *rc, defhandle *module, defhandle *object);
ca_list *defobj_get_child_list(run_context *rc, defhandle *module, int32_t number);
void defobj_sort_child_lists(run_context *rc, defhandle *module, int32_t number);
defhandle *deflist_new_entry(run_context *rc, defhandle *object, defhandle *text);
defhandle *deflist_entry_handle(run_context *rc, defhandle *entry);
void deflist_insert_sorted(run_context *rc, ca_list *list, defhandle *entry);
void deflist_free_entry_text(run_context *rc, defhandle *entry);
void deflist_compact(run_context *rc, ca_list *list);
ca_list *defobj_rebuild_column_index(run_context *rc, defhandle *module);
void defobj_attach(run_context *rc, defhandle *module, defhandle *object, int32_t detach);
void defobj_attach_list(run_context *rc, defhandle *module, ca_list *list, int32_t detach);
// Compares two texts the run's way (language-aware); null texts sort last.
int defobj_compare_texts(run_context *rc, const char *a, const char *b);
// Entry text comparison for name-list searches (the entry's own text, else its object's name).
int deflist_compare_entries(ca_context *context, uintptr_t a, uintptr_t b, uintptr_t user);
// The list comparison of a name with a name-list entry's text (its own, else its object's
// name), the run's way; the key is a defobj_name_key.
struct defobj_name_key {
    run_context *rc;
    const char *name;
};
int defobj_compare_name(ca_context *context, uintptr_t key, uintptr_t entry, uintptr_t user);

// Name-sorted lists of objects (the designer's pick lists). A filter answers 1 to keep an
// object; objects that are detached, deleted or temporary (state 0x04, 0x08, 0x10) are never
// listed. Names compare the run's way; equal names keep the order they were met in.
typedef int32_t (*defobj_filter_fn)(run_context *rc, defhandle *object, void *data);
// A new list of the module's objects of one kind, sorted by name.
ca_list *defmod_collect_kind_objects(run_context *rc, defhandle *module, int32_t kind, defobj_filter_fn filter,
                                     void *data);
// Inserts the object at its place by name: that position, or -1 when it is not listed.
int32_t defobj_list_position(run_context *rc, ca_list *list, defhandle *object, defobj_filter_fn filter, void *data);
// Removes the object; answers the current index as it stands after the removal (-1 for an
// emptied list), unchanged when the object was not there or stood after it.
int32_t deflist_remove_object(run_context *rc, ca_list *list, defhandle *object, int32_t current);

// The kept stored columns of an object (stored_columns): an integer column's value, 1 when
// the object keeps it; and a change of it, adding the column when the row had none, 1 done,
// 0 when memory failed. The object is locked by the caller.
int32_t defobj_stored_int_get(run_context *rc, defobj_header *object, const char *column, uint32_t *value);
int32_t defobj_stored_int_set(run_context *rc, defobj_header *object, const char *column, uint32_t value);
// A text column's kept value; empty when the object keeps none (or keeps it null).
std::string defobj_stored_text_get(run_context *rc, defobj_header *object, const char *column);

// ---- Display tags --------------------------------------------------------------------
defhandle *defobj_find_display_tag(run_context *rc, defhandle *module, const uint16_t attributes[20],
                                   const char *cm_text, const char *cm_fill, const char *cm_bord,
                                   int32_t penwid, uint32_t add_flags);
defhandle *defobj_default_display_tag(run_context *rc, defhandle *module, int32_t kind);
// Fonts of display tags on a bitmap device (tag_fonts.cpp; the toolkit is the run's
// store_context, the device a surface of it or null for the screen's fonts). The font of the
// character cell of a page of `columns` x `lines` cells (the page in layout units), its
// average character width: 1352 (pending) when the device has no font at all.
uint32_t layout_cell_font(run_context *rc, int32_t page_width, int32_t page_height, int32_t columns, int32_t lines,
                          struct ui_surface *device, struct ui_font **font, int32_t *cell_width);
// The device font of an attribute's marks: the font the device's alias file names after the
// attribute (with `search`), else the cell font `base` with the attribute's weight (7 bold,
// 5 else) and style (0x20 reverse, 0x04 underline), at last the device's default font;
// `base` itself without marks.
uint32_t deftag_pick_font(run_context *rc, int32_t bold, int32_t reverse, int32_t underline, struct ui_font *base,
                          struct ui_surface *device, int32_t search, struct ui_font **out);
// A tag naming a character attribute (CM_TEXT) takes the device font of the attribute: its
// face into CM_BORD, its size, set and width, the attribute's style and weight; CM_TEXT goes.
uint32_t deftag_resolve_font(run_context *rc, defhandle *module, defhandle *tag, struct ui_surface *device,
                             struct ui_font *cell);
// Every such tag of the module, the cell font measured first; the first failure is reported
// once and ends the walk.
uint32_t deftag_resolve_fonts(run_context *rc, defhandle *module, struct ui_surface *device);
void deftag_store_ids(run_context *rc, defhandle *module);
void deftag_resolve_ids(run_context *rc, defhandle *module);
int32_t deftag_resort(run_context *rc, defhandle *module);

// ---- Layout units and page geometry --------------------------------------------------
enum { DEFUNIT_INCH = 1, DEFUNIT_CM = 2, DEFUNIT_CHAR = 3, DEFUNIT_POINT = 4 };
int32_t defunit_to_internal(int32_t unit, uint32_t value, int32_t decimals);
int32_t defunit_from_internal(int32_t unit, int32_t internal, int32_t decimals);
// `value` x now / before, rounded to the nearest unit; a length of an empty extent stays.
int32_t layout_scale_length(int32_t value, int32_t now, int32_t before);
// Moves a list of layout or form objects from an old page extent to a new one: positions and
// sizes, the points of boilerplate and anchors, and a frame's space between records, which
// the new page keeps in ten-thousandths of `unit`. The objects are marked changed.
void layout_convert_object_units(run_context *rc, ca_list *objects, int32_t unit, int32_t new_width,
                                 int32_t old_width, int32_t new_height, int32_t old_height);
int32_t layout_has_objects(run_context *rc, defhandle *module);
// 1 when the module's layout body holds any object at all (its list of all objects), which a
// run from an editor lays out; 0 for none or no layout.
int32_t layout_scan_body_objects(run_context *rc, defhandle *module);
// Character mode (character_cells): the report converted to a page of page_wid x page_hgt
// cells and a form of form_wid x form_hgt (0 or less: the layout's and form's CHAR_WID and
// CHAR_HGT, 80 x 66 and 80 x 24 when those are 0): every object rescaled from the old page,
// graphics other than text, lines and boxes turned into boxes when RUN_FLAGS has 0x0200 and
// dropped otherwise, anchors recomputed, form objects moved onto one form page and the
// display tags given character-mode texts. Failures leave the pending error set.
void conv_rescale_report(run_context *rc, defhandle *module, int32_t page_wid, int32_t page_hgt, int32_t form_wid,
                         int32_t form_hgt);
// X, Y, WD and HT moved from an old extent to a new one (a size never below 1).
void conv_rescale_box(run_context *rc, defhandle *module, defhandle *object, int32_t old_w, int32_t old_h,
                      int32_t new_w, int32_t new_h);
void conv_rescale_param_form(run_context *rc, defhandle *module, int32_t form_wid, int32_t form_hgt);
void conv_set_tag_texts(run_context *rc, defhandle *module);
// An anchor's two points set from the edges and percentages (millionths) of its ends.
void layout_compute_anchor_points(run_context *rc, defhandle *module, defhandle *anchor);
void layout_shift_body_origin(run_context *rc, defobj_layout *layout, int32_t width, int32_t height,
                              int32_t margin);
void layout_set_panel_counts(run_context *rc, defobj_layout *layout, int32_t across, int32_t down);
int32_t layout_check_page_fit(run_context *rc, defhandle *module, const defobj_layout *proposed);
int32_t paramform_check_objects_fit(run_context *rc, defhandle *module, const defobj_param_form *proposed);
// Places queries and their groups in the data model diagram, six query columns to a row.
// `bottoms` holds the lowest group bottom of each of the six columns; `placed` receives
// each query at its slot (grown with empty items as needed).
void dmdiag_place_queries(run_context *rc, ca_list *queries, int32_t first_slot, int32_t bottoms[6],
                          ca_list *placed, int32_t force);
// The queries of a loaded module in the order of its group hierarchy, each once: a new list
// of their handles, or null with the pending error set. The hierarchy is the run-time model's
// (report/runmodel, dm_collect_queries), a layer above this library, so the caller hands it in.
typedef ca_list *(*dmdiag_query_order_fn)(run_context *rc, defhandle *module);
// Places the whole data model diagram: queries without a size in hierarchy order, a matrix's
// queries moved into one row, and each matrix box without a size around its member groups.
// Marks the data model's objects and the module changed.
void dmdiag_place_objects(run_context *rc, defhandle *module, dmdiag_query_order_fn query_order);

// ---- Object names and name lists -----------------------------------------------------
enum { DEFNAME_BAD_CHAR = 1010, DEFNAME_EMPTY = 1011, DEFNAME_TOO_LONG = 1014, DEFNAME_MAX = 30 };
int32_t defname_is_valid(run_context *rc, const char *name, int32_t kind_message, int32_t *message);
// Normalises in place; the buffer holds at least two bytes (an empty text becomes "A").
void defname_normalise(run_context *rc, char *name);
defhandle *defname_make_unique(run_context *rc, ca_list *list, defhandle *text, int32_t rename,
                               int32_t *position);
defhandle *defobj_add_list_name(run_context *rc, ca_list *list, const char *text);
defhandle *defobj_rename_in_list(run_context *rc, ca_list *list, defhandle *text);
void deflist_rename_entry(run_context *rc, ca_list *list, defhandle *entry, const char *text);
void defobj_move_attachment(run_context *rc, defhandle *entry, defhandle *object);

// ---- Module file names ---------------------------------------------------------------
struct defstore_descriptor {
    defhandle *directory;
    defhandle *name;
    defhandle *extension;
    int32_t number;
};
enum { DEFFILE_KEEP = 1, DEFFILE_SPLIT = 2 };
void deffile_split_name(run_context *rc, defhandle *descriptor, const char *file_name, int32_t module_type,
                        int32_t how);
char *deffile_compose_name(run_context *rc, defhandle *descriptor);
defhandle *defmod_copy_store_descriptor(run_context *rc, defhandle *descriptor);
void defmod_free_store_descriptor(run_context *rc, defhandle *descriptor);
int32_t defmod_location_number(run_context *rc, defhandle *module);
char *deffile_make_temp_name(run_context *rc, char *buffer);
char *deffile_make_backup_name(run_context *rc, const char *file_name, char *buffer);
// The next list id of a module's lists of values (the layout's NEXTLISTID, 0 counting as 1).
uint32_t defmod_next_list_id(run_context *rc, defhandle *module);
// Clears the long-field ids of queries, comments, program units and boilerplate, so that
// the next save writes every long field anew.
void defmod_reset_long_ids(run_context *rc, defhandle *module);

// ---- Fonts of display tags -----------------------------------------------------------
// The toolkit's nearest-font lookup: 0 and the face name when a font is found and read
// back, nonzero when none is found; a font found that the toolkit cannot read back leaves the
// toolkit's status in *read_status (0 otherwise). Installed by the host that has a toolkit;
// without one every lookup finds nothing.
struct rtm_font_request {
    const char *face;
    uint16_t size, style, weight, charwidth, charset;
    int32_t device;
};
typedef int32_t (*rtm_font_lookup_fn)(run_context *rc, const rtm_font_request *request, char *face,
                                      size_t face_size, int32_t *read_status);
void rtm_set_font_lookup(rtm_font_lookup_fn lookup);
uint32_t rtm_resolve_font(run_context *rc, const defobj_display_tag *tag, int32_t device, char **name);
char *rtm_char_attribute_name(run_context *rc, const defobj_display_tag *tag, char **name);
// The message whose text names the character attribute of the marks (11950 plain, 11958
// normal without marks).
int32_t rtm_char_attribute_message(bool bold, bool reverse, bool underline, bool normal);

// ---- Run parameters (run_params.cpp) ----------------------------------------------------
void run_param_build_list(run_context *rc, defhandle *module);
void run_param_apply_system_params(run_context *rc, defhandle *module);
int32_t run_param_apply_command_line(run_context *rc, defhandle *module);
run_param_entry *run_param_find(run_context *rc, defhandle *module, const char *name);
const char *run_param_get(run_context *rc, defhandle *module, const char *name);
void run_param_set(run_context *rc, defhandle *module, const char *name, const char *text);
const char *run_param_value_of_object(run_context *rc, defhandle *module, defhandle *object);
// Makes a module current (null: none): the previous module and its parts are unlocked, the
// new one locked with its layout, data model, parameter form and store descriptor, which
// stay reachable through current_module_record and current_parts while it is current.
void run_set_current_module_parts(run_context *rc, defhandle *module);
// Non-zero when the value is one of the parameter's list of values. A list from a query
// (PARA_TYPE 3, its PLOV_SELECT) runs on the run's connection and offers its first column.
int32_t fe_value_in_list_of_values(run_context *rc, defhandle *parameter, const char *value);
