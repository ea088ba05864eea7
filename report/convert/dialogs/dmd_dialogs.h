// The data-model editor's object dialogs: the checks their fields go through before a change
// reaches the definition (the column width parser, the counts of the group and query dialogs).
//
// Entry points by file:
//   dialog_fields.cpp  dmd_parse_width, dmd_parse_group_count, dmd_parse_max_rows
//   group_dialog.cpp   the group dialog's fields, check and apply
//   query_dialog.cpp   the query dialog's fields, check and apply
//   column_dialog.cpp  the column dialog's fields, choice lists, check and apply
//   query_builder.cpp  the query builder's lists and the texts it puts into a query's SELECT
//   layout_properties.cpp  a layout object's property page: its items read and, checked, written
//   frame_link_dialogs.cpp a field's page-numbering settings; a data link's clause and condition
//   object_dialogs.cpp the column, query, group and link dialogs' windows; dmd_open_object_dialog
//   layout_property_dialog.cpp a layout object's property window
//   comment_dialogs.cpp  an object's comment and a layout object's printer codes
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

struct run_context;
struct defhandle;
struct dme_state;
struct qexec_description;
struct dlg_state;
struct dme_object;
struct ui_view;
struct lay_editor;
struct vg_object;
struct vg_context;
struct ui_window;
struct ut_context;
struct ui_event;

// Datatype codes of a column as the dialogs give them.
enum { DMD_TYPE_CHAR = 0, DMD_TYPE_NUMBER = 1, DMD_TYPE_DATE = 2, DMD_TYPE_LONG = 4, DMD_TYPE_LONG_RAW = 6 };

// The "width" text of a column: "n" or, for a Number, "precision,scale". 1 with the display
// width, precision and scale; 0 after message 505 (no number, 0, text after the number, a
// scale on another datatype, or a width over 65535 or scale outside -32767..32767 on any
// datatype but Long and Long Raw).
int32_t dmd_parse_width(run_context *rc, const char *text, int32_t datatype, int32_t *display_width,
                        uint16_t *precision, int16_t *scale);
// The group dialog's count: a whole number from 0 to 65535. 1 with the count; 0 after
// message 509 (not a number) or 500 (out of range).
int32_t dmd_parse_group_count(run_context *rc, const char *text, uint16_t *count);
// The query dialog's maximum rows: empty (after trimming) for no limit (0), else a whole
// number from 1 to 32767. 1 with the value; 0 after message 509 or 500.
int32_t dmd_parse_max_rows(run_context *rc, const char *text, int32_t *max_rows);

// The group dialog's items: the name, the filter choice (0 none, 1 first, 2 last, 3 condition;
// -1 when the stored filter shows no button on) and the two count fields.
struct dmd_group_fields {
    std::string name;
    int32_t choice = 0;
    std::string first, last;
};
// The fields as the dialog opens on the group.
void dmd_group_filter_open(run_context *rc, defhandle *group, dmd_group_fields *fields);
// Check (check 1) or apply (0) the fields to the group: a valid name unique among the groups, a
// count from 0 to 65535 for first and last, a filter program unit for a condition (else 1207).
// Applying sets GLF_TYPE 0, 2, 4 or 1 and GLF_ARG. 1 acceptable, 0 with the message pending.
int32_t dmd_group_apply(run_context *rc, defhandle *group, const dmd_group_fields *fields, defhandle *filter_unit,
                        int32_t check);

// The query dialog's items, with the description its last check made of a changed SELECT text
// and the lexical references found in it.
struct dmd_query_fields {
    std::string name, max_rows, ext_query, select;
    bool select_changed = false;
    std::unique_ptr<qexec_description> description;
    std::vector<std::string> references;
    // The SELECT item's caret and selection, and whether it takes text (an external query's
    // text is read-only).
    size_t caret = 0, selection_start = 0, selection_end = 0;
    bool select_editable = true;
    // The dialog's SELECT item when the fields belong to an open query dialog: the builder's
    // texts then go into the item itself, at its caret or over its selection.
    ui_view *select_view = nullptr;
    ~dmd_query_fields();
};
void dmd_query_dialog_open(run_context *rc, defhandle *query, dmd_query_fields *fields);
// Check (1) or apply (0): a valid, unique name; maximum rows empty or 1 to 32767; an external
// query that is found; a changed SELECT text that expands (else 583) and that the database
// describes. The apply stores them and brings the query's columns in line (with the diagram when
// given). 1 acceptable, 0 with the message pending.
int32_t dmd_query_apply(run_context *rc, defhandle *query, dmd_query_fields *fields, dme_state *diagram, int32_t check);

// The column dialog's varieties and items. A database column shows the first eight items, a
// formula or placeholder nine (the product order), a summary all (function, source, levels).
enum { DMD_COL_SUMMARY = 0, DMD_COL_FORMULA = 1, DMD_COL_PLACEHOLDER = 2, DMD_COL_DATABASE = 3 };
struct dmd_column_fields {
    int32_t variety = DMD_COL_DATABASE;
    std::string name;
    int32_t datatype = 0;        // position in the datatype list (0 Char, 1 Date, 2 Number, 3 Long ...)
    std::string width, value;    // "n" or "precision,scale"; the null value
    bool use_cb = false;
    int32_t use_pl = 0;
    bool read_cb = false;
    int32_t read_pl = 0;
    bool reference = false;      // a reference column (FLAGS bit 8) when the dialog opened
    std::string product;         // the chosen product order: group names one blank apart
    int32_t function = 0;        // position in the summary function list (0 Total ... 9 Std. error)
    std::string source;          // the chosen source column's name
    int32_t reset = 0, compute = 0;   // positions in the level choices (0 report, 1 page, then groups)
    std::vector<std::string> reset_choices, compute_choices;
};
// The fields as the dialog opens on the column in the given variety; a summary has no source
// or level choices while the data model cannot be planned (the fault told once).
void dmd_column_dialog_open(run_context *rc, defhandle *column, int32_t variety, dmd_column_fields *fields);
// Check (1) or apply (0) the fields to the column: the width through dmd_parse_width for a
// computed, Long or Long Raw column (an empty width of a Long stores 0); a database column's
// null value in its datatype (568); a valid name unique among the columns; a summary's source
// found and, for the functions that add or average, a Number (567); a formula with a program
// unit (588). Applying stores the flags, file format, width, kind, function, source, reset and
// compute levels, product order and datatype (Number for a count). 1 acceptable, 0 with the
// message pending and the column unchanged.
int32_t dmd_col_apply(run_context *rc, defhandle *column, const dmd_column_fields *fields, int32_t check);
// A summary's datatype list position and width as its source gives them: a count (function
// position 4) a Number of width 8; otherwise the source's datatype and width ("p,s" for a
// Number). Nothing changes when no column has that name.
void dmd_column_source_defaults(run_context *rc, const char *source, int32_t function, int32_t *datatype,
                                std::string *width);
// A summary's possible sources: every column of the groups its group may be reset at, but
// itself, sorted by name; the one whose item id is `current` is selected (found 1).
std::vector<std::string> dmd_col_source_choices(run_context *rc, defhandle *column, uint32_t current,
                                                int32_t *selected, int32_t *count, int32_t *found);
// The reset or compute levels: report, page, then the groups of the column's group for
// matrices; level 2 selects the page, a group's item id that group.
std::vector<std::string> dmd_col_level_choices(run_context *rc, defhandle *column, uint32_t level, int32_t *count,
                                               int32_t *selected);
// The product orders of a cross-product group: every ordering of every non-empty set of its
// member groups, where groups of several queries keep each query's groups together in their
// query's order, sorted by their names; `order` (item ids one blank apart) selects one.
std::vector<std::string> dmd_col_product_choices(run_context *rc, uint32_t group_id, const char *order,
                                                 int32_t *count, int32_t *selected);

// ---- The query builder (query_builder.cpp) -----------------------------------------------------
// Filter flags, one per check box: object kinds, then owner classes. The builder opens on
// tables and views of the user's own.
enum : uint32_t { QB_TABLES = 1, QB_VIEWS = 2, QB_SYNONYMS = 4, QB_OWN = 8, QB_OTHERS = 0x10, QB_SYSTEM = 0x20,
                  QB_OPEN_FILTER = 11 };
// The chooser asked when several query dialogs are open: their names and the text waiting.
struct qb_chooser {
    std::vector<dmd_query_fields *> targets;
    std::vector<std::string> names;
    std::string text;
};
struct qb_builder {
    uint32_t filter = QB_OPEN_FILTER;
    std::vector<std::string> objects;   // the table list
    int32_t table = -1;                 // its selected entry
    std::vector<std::string> columns;   // "*", then the selected table's columns
    std::vector<int32_t> selected_columns;
    bool select_from_enabled = false, columns_enabled = false, table_enabled = false;
    std::vector<dmd_query_fields *> open_queries;   // the query dialogs open, which receive texts
    qb_chooser *chooser = nullptr;
    dlg_state *window = nullptr;                    // the builder's window "ymbmt", when it has one
    dlg_state *chooser_window = nullptr;            // the chooser's window "ymbmq"
};
// The builder over the run's store connection with the query dialogs open; none after message
// 824 when the run is not logged on, or with the dictionary's error pending.
qb_builder *qb_open(run_context *rc, std::vector<dmd_query_fields *> open_queries);
void qb_close_dialog(run_context *rc, qb_builder *builder);
// The check boxes changed to `flags`: with no object kind left, tables; with no owner class
// left, the user's own; then the lists again. 0 or the pending error's code.
int32_t qb_filter_changed(run_context *rc, qb_builder *builder, uint32_t flags);
int32_t qb_build_lists(run_context *rc, qb_builder *builder, uint32_t flags);
// A table chosen: its columns after "*" (the name a bound value of the dictionary query).
int32_t qb_table_selected(run_context *rc, qb_builder *builder, int32_t entry);
// Columns chosen: "*" with others is "*" alone.
void qb_column_selected(run_context *rc, qb_builder *builder, std::vector<int32_t> entries);
// The selected table's name, and the selected columns' names joined with ", ".
std::string qb_table_text(const qb_builder *builder);
std::string qb_column_text(const qb_builder *builder);
// The insert buttons are enabled only with a query dialog open and what they insert chosen.
void qb_update_buttons(run_context *rc, qb_builder *builder);
// "select COLUMNS from TABLE", the columns or the table into the one query dialog open, or
// through the chooser when several are; 1 when a text went in or waits in the chooser.
int32_t qb_insert_select(run_context *rc, qb_builder *builder);
int32_t qb_insert_columns(run_context *rc, qb_builder *builder);
int32_t qb_insert_table(run_context *rc, qb_builder *builder);
// The text at the caret, or over the selection, of a query's SELECT item, which counts as
// changed; 0 after message 616 when the item takes no text.
int32_t qb_insert_text(run_context *rc, dmd_query_fields *query, const char *text);
qb_chooser *qb_choose_query(run_context *rc, qb_builder *builder, const char *text);
// The chooser's Insert (stays open without a choice), Cancel and dismissal.
int32_t qb_choose_insert(run_context *rc, qb_builder *builder, int32_t entry);
int32_t qb_choose_cancel(run_context *rc, qb_builder *builder);
int32_t qb_dismiss_dialog(run_context *rc, qb_builder *builder);

// The builder's window "ymbmt" over the query dialogs open (raised when it is open already);
// none after message 824 or the dictionary's error, which is shown. Its check boxes, lists and
// buttons run the functions above; "dismiss" closes it, and its lists are let go of.
dlg_state *qb_open_window(run_context *rc);
// The builder's window event handler: 32769 answers the builder (into word 2), the items'
// events run the builder.
int qb_window_event(ut_context *toolkit, ui_event *event, void *state);
// The open builder, or none.
qb_builder *qb_find_open(run_context *rc);
// A query dialog opened or closed (`closing` the fields of the one closing): the builder takes
// the open query dialogs again and sets its insert buttons; a waiting chooser goes.
void qb_refresh_targets(run_context *rc, const dmd_query_fields *closing);
// A dialog's record let go of with its window. 0, or the pending error's code.
int32_t dmd_dialog_free(run_context *rc, dlg_state *state);

// ---- A layout object's property page (layout_properties.cpp) ------------------------------------
// One item of the page: its property number (-1 pruned), its text (names, numbers, files) and
// its value (pop-list entry, check box, radio button, or the item id a list chose).
struct lh_property_item {
    int32_t property = -1;
    std::string text;
    int32_t value = 0;
};
struct lh_column_map_editor;
struct lh_object_dialog_data {
    defhandle *definition = nullptr;
    lh_column_map_editor *column_map = nullptr;   // a graphics document's grid while its page is open
    int32_t layout_class = 0;      // the layout class of its graphic object (11 frame, 12 repeating frame ...)
    const char *resource = nullptr;
    int32_t title = 0;
    int32_t units = 1, decimals = 4;   // the layout's UNITS; 0 decimals in character cells
    std::vector<lh_property_item> items;
    bool print_on_changed = false;     // the print-on item was changed since the page opened
    bool layout_affected = false;      // the last apply changed what moves other objects
    int32_t focus_item = -1;           // the item a refused apply points at
};
// The page of the class with each item's property read; 0 for a class without a page. A
// widow count of 1 and a records-per-page limit of -1 show as empty items; spacings as
// decimals of the layout's unit.
int32_t lh_object_dialog_open(run_context *rc, defhandle *definition, int32_t layout_class, lh_object_dialog_data *data);
// OK and Apply: every item checked (a valid, unique name; widows empty or 1 to 32767; spacing
// from 0 to 512 inches or its like in the layout's unit, only 0 in character cells; records per
// page empty or 1 to 32767; a chosen group, source or column that still exists, else 650, 640 or
// 660; a file for a button that plays one, else 661), then every property written in page
// order and the listeners told (the whole layout when a sizing change or direction moves
// other objects). 1 written; 0 with the refusal told, focus_item set and nothing written.
int32_t lh_object_dialog_apply(run_context *rc, lh_object_dialog_data *data);

// ---- A graphics document's column mapping grid (column_map_grid.cpp) ---------------------------
// Every report column is a row of both lists of the document's page: a row marked in a list is
// passed to the chart (list 1 as a column, list 2 as a parameter), under the name typed beside
// it. Only as many row widgets exist as fit in a list's area; scrolling gives them other rows.
struct lh_column_map_row {
    defhandle *column = nullptr;
    bool deleted = false;
    bool passed2 = false, passed1 = false;
    std::string name1, name2;
};
struct lh_column_map_line {
    int32_t row = -1;
    bool used = false;
    ui_view *label = nullptr;   // the column's name; a click marks or clears the row
    ui_view *text = nullptr;    // the row's name in this list
};
struct lh_column_map_editor {
    run_context *rc = nullptr;
    defhandle *document = nullptr;
    ui_view *area1 = nullptr, *area2 = nullptr, *bar1 = nullptr, *bar2 = nullptr;
    int32_t colour_a = 0, colour_b = 0;   // the content's foreground and background; a passed row swaps them
    void *font = nullptr;                 // item 0's font, given to the row widgets
    int32_t background = 0;
    std::vector<lh_column_map_row> rows;  // by column name
    std::vector<lh_column_map_line> lines1, lines2;
    int16_t width1 = 0, width2 = 0, height1 = 0, height2 = 0;
    int16_t position2 = 0, position1 = 0;
};
constexpr int32_t LH_COLUMN_MAP_ROW_HEIGHT = 25;
// The rows from the module's columns (by name) and the document's maps: types 1 and 3 mark and
// name a row in list 1, 2 and 4 in list 2. A report without columns has none.
int32_t lh_column_map_load(run_context *rc, lh_column_map_editor *grid);
// One list's row widgets in its area: as many as fit (area height / 25 + 1), no more than there
// are rows. 0 with error 3380 (kind 4) when a view cannot be made.
int32_t lh_column_map_create_lines(run_context *rc, lh_column_map_editor *grid, ui_view *content, int32_t list);
// The list's bar over 25 units a row not deleted, its position back to 0.
void lh_column_map_scroll_range(run_context *rc, lh_column_map_editor *grid, int32_t list);
// The rows under the list's scroll position given to its widgets, the rest hidden at y -50.
void lh_column_map_layout(run_context *rc, lh_column_map_editor *grid, int32_t list);
// The line's typed name kept as its row's name in that list.
void lh_column_map_take_name(run_context *rc, lh_column_map_editor *grid, lh_column_map_line *line, int32_t list);
// A column created (0), changed (1: its place by name again) or deleted (2) while the page is open.
void lh_column_map_column_changed(run_context *rc, lh_column_map_editor *grid, defhandle *column, int32_t how);
// A click on a row's label marks or clears it and gives its name field the input; a scroll of a
// list's area moves its rows. 1 when the event was the grid's.
int32_t lh_column_map_event(ui_event *event, dlg_state *state, ui_view *item);
// The document's maps made again from the rows (called by the apply).
int32_t lh_column_map_store(run_context *rc, lh_column_map_editor *grid);
// The grid of a graphics document's page: rows, widgets, bars (called as the page fills).
lh_column_map_editor *lh_column_map_open(run_context *rc, dlg_state *state, defhandle *document);
// The widgets destroyed (the page closing), and the record freed.
void lh_column_map_close(run_context *rc, lh_column_map_editor *grid);
void lh_column_map_free(lh_column_map_editor *grid);
// The grid of the graphics document page that state shows, or none.
lh_column_map_editor *lh_object_dialog_grid(dlg_state *state);
int16_t lh_view_width(run_context *rc, ui_view *view);
void lh_line_show(run_context *rc, lh_column_map_line *line);
void lh_line_hide(run_context *rc, lh_column_map_line *line);

// ---- A layout object's property window (layout_property_dialog.cpp) -----------------------------
// The page of the object's layout class as an object window of its definition: the items
// filled from the object, OK and Apply through lh_object_dialog_apply (a refusal is shown, the
// item it points at takes the focus, the window stays). None for layout groups, the page
// outline, anchors and matrices, when the object's window is open already (it is raised) or
// when the page cannot open (told, no error left behind).
dlg_state *lh_dialog_layout_object(lay_editor *editor, vg_object *object);
// The field page for a field of the parameter form, whose source list offers the report's
// parameters (system and user) in place of the built-in sources and the columns.
dlg_state *lh_dialog_form_field(run_context *rc, defhandle *field);
// The page's event handler before the common one: a button's action radio buttons exclude
// each other, a field's source shows its datatype, a button's column its kind.
int lh_object_dialog_event(ut_context *toolkit, ui_event *event, void *state);
// Closing: the page's listeners go, then its record (lh_object_dialog_free); the window's close
// callback, however it closes (OK, Close, the window's own close), runs it.
void lh_object_dialog_close(dlg_state *state);
void lh_object_dialog_closed(dlg_state *state);
void lh_object_dialog_free(dlg_state *state);
// The report changed under an open page: a group or column list is made again (a choice that
// left it stays chosen, and the check refuses it), a repeating frame's spacing units follow
// the layout's; a rename of the page's object shows in its name item.
void lh_refresh_source_list(run_context *rc, dlg_state *state, int32_t kind, defhandle *object);
void lh_model_object_changed(run_context *rc, void *state, int32_t kind, void *object);
void lh_model_object_created(run_context *rc, void *state, int32_t kind, void *object);
void lh_model_object_deleted(run_context *rc, void *state, int32_t kind, void *object);
void lh_object_name_changed(run_context *rc, void *state, int32_t kind, void *object, uint32_t mask);
// Item 101: the object's format trigger in the program-unit editor (made for the object when it
// has none); item 100 then names the trigger the editor left.
void lh_trigger_button(run_context *rc, dlg_state *state);
// A program unit changed or gone: when the page's format trigger has gone, the page forgets it
// and item 100 shows two blanks.
void lh_trigger_deleted(run_context *rc, void *state, int32_t kind, void *object);
// The file dialog's answers to the browse buttons: the chosen name into item 1 of a linked
// file's (109) or graphics document's page (110), item 5 of a button's (111). 1, or 0 with the
// pending error told.
struct dlg_chosen_name;
int32_t lh_linked_file_chosen(run_context *rc, const dlg_chosen_name *chosen, int32_t two, void *data);
int32_t lh_file_name_chosen(run_context *rc, const dlg_chosen_name *chosen, int32_t two, void *data);
int32_t lh_button_file_chosen(run_context *rc, const dlg_chosen_name *chosen, int32_t two, void *data);
// A copy of the name item's text (the caller frees it).
char *lh_object_dialog_title(run_context *rc, dlg_state *state);
// The columns a field may show (not a file-like column of FILE_TYPE 11 or 12) and a button
// may play (only file-like columns, not of FILE_TYPE 1, 2, 3 or 13).
bool lh_field_source_filter(run_context *rc, defhandle *column);
bool lh_button_source_filter(run_context *rc, defhandle *column);
// Item 201 names the datatype of a field's source; the mask list (item 4) is enabled for
// numbers and dates, the page-numbering button (107) for the page-number sources.
void lh_field_mask_type_update(run_context *rc, dlg_state *state, uint32_t source);
// The field page's mask list (item 4): the report's number or date masks for the source's
// datatype (item 201), the empty mask first; `text` (none: the mask shown) selected.
void lh_mask_list_fill(run_context *rc, dlg_state *state, const char *text);
// The button page: its action's radio button alone on, the items of that action enabled.
void lh_button_source_update(run_context *rc, dlg_state *state, lh_object_dialog_data *data);
// Item 205: the kind of the button's column.
void lh_button_column_type_update(run_context *rc, dlg_state *state);
// Items 203 and 204: the layout's unit beside the spacing fields.
void lh_spacing_unit_labels(run_context *rc, dlg_state *state);

// ---- The comment and printer-code windows (comment_dialogs.cpp) -------------------------------
struct dmd_comment_record;
struct dmd_property_pair_record;
// The graphic object that shows a commented object, in its graphics context and window; all
// none when the comment is opened from no drawing.
struct dmd_comment_shown {
    vg_context *graphics = nullptr;
    vg_object *object = nullptr;
    ui_window *window = nullptr;
};
// The comment of the object (none: the report's) in "ymbwcm", a window of kind 3 for it (raised
// when open); OK and Apply store the trimmed text as the comment, an empty text removes it;
// `refresh`, when given, is repainted after, and the rulers of the window that shows the object
// hear where it lies.
dlg_state *dmd_open_comment_dialog(run_context *rc, defhandle *object, const dmd_comment_shown &shown, ui_view *refresh);
void dmd_comment_page_close(run_context *rc, dlg_state *state);
// The comment as a page of a property window: shown in the page's item 99 (the data model's
// object dialogs; the record goes into *slot, replacing one kept there) or item 30 (a layout
// object's window; the record is handed back). Applying stores the item's trimmed text as the
// comment window's OK does, and keeps the record; 1, or 0 with the failure pending.
void dmd_sheet_comment_setup(run_context *rc, defhandle *object, ui_view *refresh, ui_view *page,
                             dmd_comment_record **slot);
int32_t dmd_sheet_comment_apply(run_context *rc, ui_view *page, dmd_comment_record *record);
dmd_comment_record *dmd_comment_page_create(run_context *rc, defhandle *object, const dmd_comment_shown &shown,
                                            ui_view *refresh, ui_view *page);
int32_t dmd_comment_page_apply(run_context *rc, ui_view *page, dmd_comment_record *record);
void dmd_comment_record_free(dmd_comment_record *record);
// The printer codes before and after a layout object (properties 20 and 21) in "ymbwlc", a
// window of kind 6 for it.
dlg_state *dmd_open_property_pair_dialog(run_context *rc, defhandle *object);
// The same as a page: items 20 and 21 of the page filled from the object's properties.
dmd_property_pair_record *dmd_property_pair_page_create(run_context *rc, defhandle *object, ui_view *page);
// Writes back the codes of the window's items 0 and 1, or of a page's 20 and 21. 1, or 0.
int32_t dmd_property_pair_page_apply(run_context *rc, ui_view *page, dmd_property_pair_record *record);
void dmd_property_pair_page_free(run_context *rc, dmd_property_pair_record *record);

// ---- The program unit a dialog edits (unit_references.cpp) --------------------------------------
struct ui_window;
// The unit of a kind (a format trigger's 5, a button action's 13) that belongs to an object,
// and the editor window last opened for it.
struct dmd_unit_ref {
    run_context *rc = nullptr;
    defhandle *unit = nullptr;     // the program unit, none while the object has none
    defhandle *owner = nullptr;    // the object it belongs to
    int32_t kind = 0;
    ui_window *window = nullptr;
    int32_t data_type = -1;        // the datatype a column's dialog is about to give it (-1: its own)
};
dmd_unit_ref *dmd_alloc_unit_ref(run_context *rc);
void dmd_free_unit_ref(dmd_unit_ref *ref);
// The close step of a dialog that owns a unit reference: the reference goes. 0.
int32_t dmd_free_record_on_close(run_context *rc, dmd_unit_ref *record);
// Before a dialog stores its object: the reference's unit made to answer with the type its
// owner needs (a column's datatype, else boolean). 1 when nothing had to be done or the unit
// took the type; 0 when the program-unit editor was opened on it, or on a failure (pending,
// kind 3).
int32_t dmd_check_program_units(run_context *rc, dmd_unit_ref *ref);
// The program-unit editor on *unit, or, when that is none, on a new unit of the kind made for
// the owner (*unit then names it). The editor window, or none when it did not open (shown).
ui_window *dlg_program_unit_list(run_context *rc, defhandle **unit, int32_t kind, defhandle *owner);
// The editor for the reference's unit; the reference keeps the unit the editor leaves. 0.
int32_t dmd_open_unit_editor(run_context *rc, dmd_unit_ref *ref);

// ---- Page-numbering settings and the data link dialog (frame_link_dialogs.cpp) ------------------
// A field's page numbering: three flags, the start and increment as typed, and the frame whose
// instances restart it: the frames that print in a direction by name, then the report (id 1).
struct lh_frame_settings {
    defhandle *object = nullptr;
    bool flags[3] = {false, false, false};
    std::string start, increment;
    int32_t reset = 1;
    std::vector<std::string> frames;
    std::vector<uint32_t> frame_ids;
    int32_t selected = 0;
    int32_t focus_item = -1;    // the number item a refused apply points at (3 or 4)
};
int32_t lh_dialog_frame_settings(run_context *rc, defhandle *field, lh_frame_settings *settings);
// The frame list again (a frame changed), keeping the chosen frame.
void lh_frame_settings_refresh(run_context *rc, lh_frame_settings *settings);
// Start and increment from 1 to 32767 (the range message otherwise, nothing written); then
// the six properties. 1 written, 0 refused.
int32_t lh_frame_settings_apply(run_context *rc, lh_frame_settings *settings);
// The field's page numbering in "ymbwln", a window of kind 5 for it (raised when open): OK and
// Apply write the settings (a start or increment out of range keeps it open), the frame list
// follows the report's frames. None when it did not open.
dlg_state *lh_frame_settings_window(run_context *rc, defhandle *field);
// A data link's items: the clause entry (0 code 2, 1 code 8, 2 code 1 and any other) and the
// condition entry (codes 2, 4, 6, 3, 8, 10, 16, 17; another code shows the first), and the
// names of its parent and child groups and columns (empty for what no longer exists).
struct dmd_link_fields {
    int32_t clause = 0, condition = 0;
    std::string parent, child, parent_column, child_column;
};
int32_t dmd_link_fields_read(run_context *rc, defhandle *link, dmd_link_fields *fields);
// The data link dialog "ymbdl" as an object window of the link: the clause and condition
// lists, the names of what the link joins (kept current while groups, columns, queries and
// links change); OK and Apply store the clause and condition.
dlg_state *dmd_dialog_link(run_context *rc, defhandle *link, dme_state *editor);
// The four names shown again (a group, column, query or link changed).
void dmd_link_names_refresh(run_context *rc, dlg_state *state);
int32_t dmd_link_apply(run_context *rc, defhandle *link, const dmd_link_fields *fields);

// ---- The column dialog's windows (object_dialogs.cpp) -------------------------------------------
// The column dialog of the variety (0 summary "ymbdcs", 1 formula and 2 placeholder "ymbdcfp",
// 3 database column "ymbdcd") as an object window of the column, its items filled from the
// column; OK and Apply check, then apply (a refusal is shown and the window stays), Close
// closes. None when the column's dialog is already open (it is raised) or the window cannot be
// made (pending).
dlg_state *dmd_dialog_column(run_context *rc, defhandle *column, dme_state *editor, int32_t variety);
// The items a column dialog enables as it opens: a database column's null value (and a Long's
// width), a formula's or placeholder's datatype, a summary's function, source and reset (and
// its compute level for the standard deviation only).
void dmd_col_initial_enable(run_context *rc, dlg_state *state, defhandle *column);
// The column dialog's items from the column as it opens: the values, the choice lists, what
// the column's kind and datatype enable.
void dmd_column_fill(run_context *rc, dlg_state *state);
void dmd_col_enable_items(run_context *rc, dlg_state *state, int32_t variety);
// The query dialog "ymbdq" (name, maximum rows, external query, SELECT text: a changed text is
// described and the query's columns follow it in the diagram) and the group dialog "ymbdg"
// (name and filter), in the same way.
dlg_state *dmd_dialog_query(run_context *rc, defhandle *query, dme_state *editor);
dlg_state *dmd_dialog_group(run_context *rc, defhandle *group, dme_state *editor);
// The property dialog of a diagram object, or of the column given: the column's variety is
// taken from its kind. A failure is shown and leaves no error behind.
void dmd_open_object_dialog(dme_state *editor, dme_object *object, defhandle *column);
// The dialogs' handlers. OK checks, applies and closes; Apply checks and applies; dismissing
// closes without applying; closing lets the dialog's record and rename listener go. A dialog's
// name item follows renames of its object made elsewhere (change mask 1317).
void dmd_query_ok_pressed(run_context *rc, dlg_state *state);
void dmd_query_apply_pressed(run_context *rc, dlg_state *state);
void dmd_query_dismiss_pressed(run_context *rc, dlg_state *state);
// A SELECT typed counts as changed: the next OK or Apply describes it again.
void dmd_query_select_edited(run_context *rc, dlg_state *state);
// The external query left: its text stands read-only in the SELECT item; emptied, the SELECT
// item takes typing again.
void dmd_query_ext_left(run_context *rc, dlg_state *state);
// "List...": the run's file chooser picks an external query's file, which then stands in the
// external query field and its text in the SELECT item.
void dmd_query_list_pressed(run_context *rc, dlg_state *state);
int32_t dmd_query_source_chosen(run_context *rc, const char *name, int32_t kind, dlg_state *state);
void dmd_query_dialog_closed(run_context *rc, dlg_state *state);
void dmd_query_name_follow(run_context *rc, void *state, int32_t event, void *object, uint32_t mask);
void dmd_group_ok_pressed(run_context *rc, dlg_state *state);
void dmd_group_apply_pressed(run_context *rc, dlg_state *state);
void dmd_group_dismiss_pressed(run_context *rc, dlg_state *state);
// The filter chosen: the count field of "first" or "last" takes a count, the other is emptied.
void dmd_group_filter_chosen(ut_context *toolkit, dlg_state *state, int32_t choice);
void dmd_group_filter_show(ut_context *toolkit, dlg_state *state, int32_t choice);
void dmd_group_dialog_closed(run_context *rc, dlg_state *state);
void dmd_group_name_follow(run_context *rc, void *state, int32_t event, void *object, uint32_t mask);
// A copy of the dialog's name item (the caller frees it).
char *dmd_dialog_window_name(run_context *rc, dlg_state *state);
void dmd_column_ok(run_context *rc, dlg_state *state);
void dmd_column_apply_button(run_context *rc, dlg_state *state);
void dmd_column_dismiss(run_context *rc, dlg_state *state);
// A summary's function chosen: the compute level is offered for the standard deviation only, and
// the datatype and width follow the source. A source chosen: the same datatype and width.
void dmd_col_function_changed(run_context *rc, dlg_state *state);
// 1 when the run-time plan of the module's data model can be made; 0 when the data model is
// at fault (told when `report` is set, then cleared).
int32_t dmd_prepare_plan(run_context *rc, defhandle *module, int32_t report);
// The datatype code of a position in the datatype list (0 Char, 1 Date, 2 Number, 3 Long ...).
int32_t dmd_datatype_code(int32_t position);
// What the datatype allows: "read_cb" (a file named by the value) only for Char, Varchar and
// Varchar2 of a column that is no reference; "read_pl" (the file's format) while that is on,
// for a reference, and for Long, Raw and Long Raw, which hold the contents.
void dmd_property_sheet_page(run_context *rc, dlg_state *state, int32_t code);
// The datatype or width changed: the page follows the datatype, and the column's program unit
// is compiled again.
void dmd_col_datatype_changed(run_context *rc, dlg_state *state);
// "edit" of a formula or placeholder: its program unit in the program-unit editor, made for the
// column with its default text when it has none.
void dmd_col_edit_pressed(run_context *rc, dlg_state *state);
// A program unit changed: the dialog's "edit" follows the column's unit as it now is.
void dmd_column_unit_listener(run_context *rc, void *state, int32_t kind, void *unit);
void dmd_column_source_changed(run_context *rc, dlg_state *state);
// The report's columns, groups or links changed: the source, reset, compute choices made again,
// each keeping what it shows.
void dmd_column_refresh(run_context *rc, void *state, int32_t kind, void *object);
// The "use" check box: its order list is offered while it is on.
void dmd_col_use_check_changed(run_context *rc, dlg_state *state);
void dmd_col_dialog_closed(run_context *rc, dlg_state *state);
// The column as its open dialog would make it: its item id, the name typed, the datatype chosen,
// the width, precision and scale the width text gives (all 0 for an empty width of a Long or
// Long Raw), and the source kind (1 for a summary or formula, 4 for a placeholder, 0 for a
// database column).
struct dmd_column_description {
    uint32_t item_id = 0;
    std::string name;
    int32_t data_type = 0;
    int32_t width = 0;
    uint16_t precision = 0;
    int16_t scale = 0;
    int32_t source = 0;
};
// Fills the description from the open column dialog; 0, or 1 when the width cannot be read
// (its message left pending).
int32_t dmd_col_describe_pending(run_context *rc, dlg_state *state, intptr_t unused, dmd_column_description *out);
// The column dialog's window description: copies of the "name" text and of the datatype's
// name (run memory, the caller frees them); the datatype's code goes into `record`.
void dmd_column_describe(run_context *rc, dlg_state *state, dmd_column_description *record, char **name,
                         char **datatype_text);
void dmd_col_name_follow(run_context *rc, dlg_state *state, defhandle *column);
void dmd_column_rename_listener(run_context *rc, void *state, int32_t event, void *object, uint32_t mask);
// The fields of every query dialog open, in window order (`except` left out).
std::vector<dmd_query_fields *> dmd_open_select_list(run_context *rc, const dmd_query_fields *except);
// The query dialog's SELECT item takes no typing while an external query's text stands in it.
void dmd_query_select_lock(run_context *rc, dlg_state *state, int32_t read_only);
// The "tables/columns" button of a query dialog: the query builder opens.
int32_t dmd_query_builder_pressed(run_context *rc, dlg_state *state);
// An object window of `object` in the resource window: its record holds `data`, OK and Apply
// run `accept` (a refusal keeps it open), Close closes, `release` lets the data go with the
// window; `fill` shows the data first, `events` hears the items' events (the common handler
// after its own), `title_message` names the object's kind in the title (0: the resource's).
// `describe`, when given, is the window's description call (the shell's user call of the
// window, with the state as its data). None with the failure pending (the data then released).
dlg_state *dmd_object_window_open(run_context *rc, const char *resource, defhandle *object, void *data,
                                  int32_t (*accept)(dlg_state *), void (*release)(dlg_state *),
                                  void (*fill)(run_context *, dlg_state *),
                                  int (*events)(ut_context *, ui_event *, void *), int32_t title_message,
                                  void (*describe)(run_context *, void *, intptr_t, intptr_t, intptr_t) = nullptr);
// The item of a dialog window whose resource name is `name`, depth first; none when missing.
ui_view *dmd_item_named(ut_context *toolkit, ui_view *root, const char *name);
