// The runner's dialog services: wrappers that read and write toolkit controls in run-memory
// texts and plain numbers, the text helpers beside them, the item and text utilities its
// dialogs and menu commands share, the About box's version lines with the product file
// search, and the module file dialog.
//
// Entry points by file:
//   item_wrappers.cpp  item_textlist_*, item_poplist_*, item_field_*, pform_field_get_text,
//                      item_text_*, item_checkbox_*, item_radio_*, item_label_*,
//                      item_show_version, item_pushbutton_set, item_tab_*, item_view_set_callback,
//                      fe_sprint_*, fe_strdup_array, fe_tkstring_array, fe_replace_string,
//                      fe_free_string, fe_parse_module_kind, fe_copy_entry_text,
//                      fe_decorate_text, fe_kind_flag, fe_dm_*
//   dialog_items.cpp   item_select_all_text, item_insert_file_text, item_write_text_to_file,
//                      item_has_value, item_field_get_text_cached, item_poplist_swap_index,
//                      item_fill_list_from_messages, rtm_fill_poplist,
//                      rtm_fill_poplist_texts, fe_collect_list_items, dlg_get_access_prefs,
//                      fe_label_from_name, fe_append_text, conv_report_error_stack_text
//   about.cpp          fe_about_versions, fe_version_status_text, fe_unpack_version,
//                      fe_db_client_version,
//                      fe_find_help_file, fe_find_file_by_search
//   file_dialog.cpp    dlg_file_dialog, dlg_file_filter, dlg_file_filter_by_extension
//   find_replace.cpp   find_search_* (the search record and its engines), dlg_find_state_*,
//                      dlg_find_next
//   alert_window.cpp   alert_window_run, alert_window_layout, alert_window_event,
//                      alert_find_view
//
// Every call takes the run context first: its toolkit (run_context::store_context, whose
// application the caller has started) and its run memory. Texts handed back are run-memory
// copies the caller frees with fe_free_string.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "definition.h"
#include "runctl.h"

struct ui_view;
struct ui_window;
struct ui_view_class;
struct ui_event;
struct ut_tkstring;
struct ui_file_dialog;

// ---- Control wrappers (item_wrappers.cpp) ----------------------------------------------

void item_textlist_set_list(run_context *rc, ui_view *view, const char *const *texts, int32_t count);
// The list, and when `selected` is not -1 a selection of that one entry.
void item_textlist_set_items(run_context *rc, ui_view *view, const char *const *texts, int32_t count,
                             int32_t selected);
void item_textlist_set_range(run_context *rc, ui_view *view, const int32_t *indexes, int32_t count);
void item_poplist_set_list(run_context *rc, ui_view *view, const char *const *texts, int32_t count);
void item_poplist_select_text(run_context *rc, ui_view *view, const char *text);
void item_poplist_set_index(run_context *rc, ui_view *view, int32_t index);
void item_field_set_text(run_context *rc, ui_view *view, const char *text);
// The whole value in decimal.
void item_field_set_int(run_context *rc, ui_view *view, uint32_t value);
void item_field_set_decimal(run_context *rc, ui_view *view, uint32_t value, int32_t decimals);
void item_text_set(run_context *rc, ui_view *view, const char *text);
void item_checkbox_set(run_context *rc, ui_view *view, int32_t state);
void item_radio_set(run_context *rc, ui_view *view, int32_t value);
void item_label_set(run_context *rc, ui_view *view, const char *text);
// The label "a.b.c.d.e" of a packed version word: bits 31-24, 23-20, 19-12, 11-8, 7-0.
void item_show_version(run_context *rc, ui_view *view, uint32_t version);
void item_pushbutton_set(run_context *rc, ui_view *view, const char *text);
// A tab control's labels and the names of its pages.
void item_tab_set_lists(run_context *rc, ui_view *view, const char *const *items, int32_t item_count,
                        const char *const *pages, int32_t page_count);

// Copies of every entry's text and their count (null and 0 for none).
void item_textlist_get_items(run_context *rc, ui_view *view, char ***texts, int32_t *count);
void item_textlist_get_selected_list(run_context *rc, ui_view *view, int32_t **indexes, int32_t *count);
// The first selected entry, -1 for none.
int32_t item_textlist_get_index(run_context *rc, ui_view *view);
int32_t item_textlist_get_count(run_context *rc, ui_view *view);
void item_poplist_get_list(run_context *rc, ui_view *view, char ***texts, int32_t *count);
int32_t item_poplist_get_index(run_context *rc, ui_view *view);
// Copies of a tab control's labels and page names with their counts (null and 0 for none).
void item_tab_get_lists(run_context *rc, ui_view *view, char ***items, int32_t *item_count, char ***pages,
                        int32_t *page_count);
// The typed text, else the selected entry's text (empty for none), trimmed.
char *item_poplist_get_text(run_context *rc, ui_view *view);
char *item_field_get_text(run_context *rc, ui_view *view);   // trimmed
char *pform_field_get_text(run_context *rc, ui_view *view);  // untrimmed
char *item_field_get_selection(run_context *rc, ui_view *view);  // null when nothing is selected
char *item_text_get(run_context *rc, ui_view *view);
char *item_text_get_selection(run_context *rc, ui_view *view);
int32_t item_checkbox_get(run_context *rc, ui_view *view);
int32_t item_radio_get(run_context *rc, ui_view *view);
char *item_label_get(run_context *rc, ui_view *view);

typedef int (*item_event_fn)(ut_context *context, ui_event *event, void *data);
// Gives the view and every view below it the event handler and its data.
void item_view_set_callback(run_context *rc, ui_view *view, item_event_fn handler, void *data);

// ---- Text helpers (item_wrappers.cpp) --------------------------------------------------
// Run-memory copies: rmem_strdup; trimming: util_trim_blanks; fixed decimals:
// util_format_fixed_decimal (run_context.h).

char *fe_sprint_ushort(char *buffer, uint32_t value);  // "%u" of the low 16 bits
char *fe_sprint_long(char *buffer, long value);
// Run-memory copies of the strings' texts; null for none.
char **fe_strdup_array(run_context *rc, const ut_tkstring *strings, int32_t count);
// Toolkit strings {text, -1, 0} over the texts, in run memory; null for none.
ut_tkstring *fe_tkstring_array(run_context *rc, const char *const *texts, int32_t count);
// The string resized to a copy of the text (one empty byte for null); 0 when memory failed,
// the old string then kept.
int32_t fe_replace_string(run_context *rc, char **string, const char *text);
void fe_free_string(run_context *rc, char **string);
// "name:KIND" split in place: 1 with the kind flag (2 REPORT, 4 QUERY, 8 LIB, 14 any kind
// when none is named or the name is empty); 0 with message 531 for another kind.
int32_t fe_parse_module_kind(run_context *rc, char *text, int32_t *kind);
// "name:QUERY" for kind 2, "name:LIB" for 4, "name:REPORT" otherwise (null name: empty).
char *fe_copy_entry_text(run_context *rc, const char *name, int32_t kind);
// "text:REPORT", "text:QUERY" or "text:LIB" for module kinds 1, 2 and 4.
char *fe_decorate_text(run_context *rc, const char *text, int32_t kind);
int32_t fe_kind_flag(int32_t kind);
void fe_dm_free(run_context *rc, defhandle *handle);
// The handle resized and locked (a new one when none is given); null when memory failed.
defhandle *fe_dm_resize_locked(run_context *rc, defhandle *handle, size_t size);
defhandle *fe_dm_set_string(run_context *rc, defhandle *handle, const char *text);
void fe_dm_get_string(run_context *rc, char **string, defhandle *handle);

// ---- Item and text utilities (dialog_items.cpp) ---------------------------------------

// Selects the whole text of the window's focused field or text edit; else message 800.
void item_select_all_text(run_context *rc, ui_window *window);
// Puts a text file in place of the item's selection: 1, or 0 when it cannot be read (101).
// What does not fit the item's maximum length is left out with message 530.
int32_t item_insert_file_text(run_context *rc, const char *file_name, ui_view *item);
// Writes the item's selected text, or all of it, to a new file (102 when that fails); 1.
int32_t item_write_text_to_file(run_context *rc, const char *file_name, ui_view *item);
// The item's class when it holds a value (text in a field or text edit, a checked box).
ui_view_class *item_has_value(run_context *rc, ui_view *item);
char *item_field_get_text_cached(run_context *rc, ui_view *item, char **text);
// Selects entry `index` of a pop list and answers the entry selected before.
int32_t item_poplist_swap_index(run_context *rc, ui_view *item, int32_t index);
// Fills a text list with the objects' names and one message text per type code, and
// selects the first entry whose value (an object's item id, a code) equals `value`.
void item_fill_list_from_messages(run_context *rc, ui_view *item, const int32_t *codes, int32_t count,
                                  ca_list *objects, int32_t value);
// Pick lists: a pop list of one message text per code (1 the report, 2 the page, 3 the
// current date, 10-15 the page numbers and totals, 16 a summary) followed by the objects'
// names; the first entry whose code or item id equals `current` is selected and its index
// answered, -1 when none matches or there is no entry (the list is then emptied).
int32_t rtm_fill_poplist(run_context *rc, ui_view *item, const int32_t *codes, int32_t count, ca_list *objects,
                         int32_t current);
// The same with given texts followed by the texts of the handles; entry count + offset is
// selected and answered, -1 when there is no entry.
int32_t rtm_fill_poplist_texts(run_context *rc, ui_view *item, const char *const *texts, int32_t count,
                               ca_list *handles, int32_t offset);
// A new list of the current module's objects of one kind list, sorted by name the run's way
// (equal names in their list order), leaving out detached, deleted and temporary objects and
// those the filter (may be null) refuses; null without a current module.
ca_list *fe_collect_list_items(run_context *rc, int32_t kind, defobj_filter_fn filter, void *data);
// The database flag and the file dialog's kind flags of the run's preference flags.
void dlg_get_access_prefs(const run_preferences *prefs, int32_t *database, uint32_t *kinds);
// "EMP_NAME" gives "Emp Name": words of letters and digits, capitalised, one blank apart.
char *fe_label_from_name(run_context *rc, const char *name);
// Appends the text (and a line feed when asked) to a growing run-memory text.
void fe_append_text(run_context *rc, char **text, const char *more, int32_t newline);
// Emits a message with the source line the error position points into, marked.
void conv_report_error_stack_text(run_context *rc, int32_t code, int32_t position, const char *source,
                                  const char *message);

// ---- About box and product files (about.cpp) ------------------------------------------

// 1 with the version lines of every component in a new run-memory text; 0 with the failure
// reported.
int32_t fe_about_versions(run_context *rc, char **text);
const char *fe_version_status_text(run_context *rc, int32_t status);
// The five numbers of a packed version word; with `decimal`, a word below 1000000 is read as
// major x 10000 + minor x 100 + release instead (as the database client may give it).
void fe_unpack_version(uint32_t word, int32_t decimal, uint16_t out[5]);
void fe_db_client_version(uint16_t *major, uint16_t *minor, uint16_t *release, uint16_t *patch, uint16_t *port,
                          uint16_t *status);
// The full name of a help file found for the run (names in the run's language first), or null.
char *fe_find_help_file(run_context *rc, char *buffer, size_t size, int32_t cue_cards, int32_t runner,
                        int32_t message_help);
// The full name of one of the product's files (a 512-byte buffer), or null.
char *fe_find_file_by_search(char *buffer, const char *name);

// ---- Module file dialog (file_dialog.cpp) ---------------------------------------------

enum : uint32_t {
    DLG_KIND_ALL = 0x1, DLG_KIND_RDF = 0x2, DLG_KIND_SQL = 0x4, DLG_KIND_DOZ = 0x8, DLG_KIND_REP = 0x10,
    DLG_KIND_REX = 0x20, DLG_KIND_OGD = 0x40, DLG_KIND_TEXT = 0x80, DLG_KIND_PLD = 0x100,
    DLG_KIND_CGM = 0x1000, DLG_KIND_ODF = 0x2000,
};
// Told the chosen name while the dialog runs: nonzero accepts it and closes the dialog.
struct dlg_chosen_name {
    const char *name;
    int32_t zero;
};
typedef int32_t (*dlg_accept_fn)(run_context *rc, const dlg_chosen_name *chosen, int32_t two, void *data);
// 1 when the callback accepted a name, 0 when the user cancelled or an error is pending.
int32_t dlg_file_dialog(run_context *rc, ui_file_dialog *dialog, int32_t dialog_type, uint32_t kinds,
                        dlg_accept_fn accept, void *data, const char *initial);
struct dlg_filter_record {
    run_context *rc;
    uint32_t kinds;
};
// 1 to show a file of the wanted kinds, by type and creator code (or by extension when it
// has none) or by extension alone.
int32_t dlg_file_filter(const dlg_filter_record *filter, const char *name, const char *type, const char *creator);
int32_t dlg_file_filter_by_extension(const dlg_filter_record *filter, const char *name, const char *type,
                                     const char *creator);

// ---- Find and replace (find_replace.cpp) ----------------------------------------------

// One step's outcome: a match handled, the end of the text reached, the filter stopped it.
enum { FIND_MATCHED = 0, FIND_END = 1, FIND_FILTERED = 2 };
// Search flags; the dialog's commands are 4 find next, 8 replace the selected match and
// select the replacement, 16 replace all, 32 find, replace and select.
enum : uint16_t {
    FIND_SELECT = 0x4, FIND_REPLACE_FIRST = 0x8, FIND_REPLACE_EACH = 0x10, FIND_REPLACE_SELECT = 0x20,
};
enum : uint32_t { FIND_OPT_REGEX = 0x1, FIND_OPT_CASE = 0x2 };
// Masks of a request: what it sets or reads.
enum : uint32_t {
    FIND_REQ_TEXT = 0x1, FIND_REQ_LENGTH = 0x2, FIND_REQ_FLAGS = 0x4, FIND_REQ_SELECT = 0x8,
    FIND_REQ_REPLACE_SELECT = 0x10, FIND_REQ_REPLACE = 0x20, FIND_REQ_FILTER = 0x40, FIND_REQ_DATA = 0x80,
    FIND_REQ_MATCH = 0x100, FIND_REQ_PATTERN = 0x200, FIND_REQ_PATTERN_LENGTH = 0x400,
    FIND_REQ_POSITION = 0x1000, FIND_REQ_NEXT = 0x2000, FIND_REQ_OPTIONS = 0x4000,
};
// Callbacks over a match [start, end) of the text (character offsets). A replacement
// answers the item's new text in run memory (the search takes it), or null.
typedef int32_t (*find_select_fn)(void *data, const char *text, int32_t length, int32_t start, int32_t end);
typedef char *(*find_replace_fn)(void *data, const char *text, int32_t length, int32_t start, int32_t end);
// 0 stops the search at this match.
typedef int32_t (*find_filter_fn)(void *data, int32_t start, int32_t end);
struct find_request {
    uint32_t mask;
    const char *text;
    int32_t length;
    uint16_t flags;
    find_select_fn select;
    find_replace_fn replace_select, replace;
    find_filter_fn filter;
    void *data;
    int32_t match_start, match_end;
    const char *pattern;
    int32_t pattern_length;
    int32_t position;    // sets the stop position, the next start and the match; reads the stop
    int32_t next_start;  // sets the next start alone
    uint32_t options;
};
struct find_search;
find_search *find_search_create(run_context *rc, const find_request *request);
int32_t find_search_set(run_context *rc, find_search *search, const find_request *request);
int32_t find_search_get(run_context *rc, find_search *search, find_request *request);
void find_search_destroy(run_context *rc, find_search *search);
// One step: FIND_MATCHED, FIND_END or FIND_FILTERED.
int32_t find_search_run(run_context *rc, find_search *search);

// The find dialog's state: the item searched, the replacement text and the search; flags
// 0x10 wrapped, 0x20 something found or replaced in this pass, 0x40 a selection is kept.
struct find_state {
    run_context *rc;
    ui_view *item;
    char *replacement;
    find_search *search;
    int32_t active;
    int32_t text_edit;
    uint32_t flags;
};
// Makes the state on first use and binds the search to the window's focused item: 1, or 0.
int32_t dlg_find_state_create(run_context *rc, ui_window *window, find_state **state);
void dlg_find_state_free(run_context *rc, find_state **state);
// Runs a command on the window's focused item (the state's item without a window): 1 when
// it finished, 0 when it failed or the user ended it.
int32_t dlg_find_next(run_context *rc, ui_window *window, find_state *state, int32_t command);

// ---- Alert window (alert_window.cpp) -----------------------------------------------------

// An alert shown in the runtime's own window: the message's text copy, the button pressed
// (1, 2 or 4; 0 when the window closed otherwise), the window, its content view and layout
// tree, the alert kind (1 stop, 2 caution, 3 note) and the message number for its help.
struct alert_record {
    run_context *rc;
    char *text;
    int32_t result;
    ui_window *window;
    ui_view *root;
    int32_t kind;
    int32_t message;
    run_layout_node *layout;
};
// Shows the alert until a button is pressed: 0 with the button's code in *result, or a
// toolkit code (the run's pending error of kind 2) with *result 0. While interactive window
// 46 is open it is raised instead and *result is left as it was. A button message 0 takes
// that button out; the default button is 1, 2 or 4.
int32_t alert_window_run(run_context *rc, int32_t kind, int32_t message, const char *text, int32_t button1,
                         int32_t button2, int32_t button3, int32_t default_button, int32_t *result);
// Labels the buttons (the default one taking the focus), takes out the unused ones, sizes
// the text area to the text's lines and has the window laid out again.
int32_t alert_window_layout(run_context *rc, alert_record *alert, const int32_t buttons[3], int32_t default_button);
int alert_window_event(ut_context *context, ui_event *event, void *data);
// The node of a view in a layout tree, depth first; null when absent.
run_layout_node *alert_find_view(ut_context *context, run_layout_node *node, ui_view *view);

