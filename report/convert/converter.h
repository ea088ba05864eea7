// The report converter dunmarr: its service entry and per-module conversion loop with the
// overwrite question, the name services the design-time code shares, the text services of
// the language support, and the expansion of lexical references in query texts.
//
// Entry points by file:
//   converter_loop.cpp     conv_read_request, conv_service_entry, conv_main_loop,
//                          conv_confirm_overwrite, conv_feature_enabled, dunmarr_main,
//                          conv_ui_startup, conv_app_event, conv_show_message,
//                          conv_notify_object_windows, conv_find_window_for_object,
//                          dlg_report_creation
//   name_services.cpp      dmd_object_item_id, dmd_free_handle_list, dmd_find_by_name,
//                          conv_search_object_list, conv_set_text_object,
//                          dmd_external_source_ref, conv_handle_second_word,
//                          conv_show_object_name, conv_text_object_from_item,
//                          conv_object_of_list_choice, dmd_list_selection_object,
//                          conv_program_unit_source, conv_program_unit_new_name,
//                          conv_program_unit_qualified_name
//   text_services.cpp      conv_text_* (copy, append, compare, upper-case copy, number scan,
//                          character stepping and classes)
//   lexical_expansion.cpp  dflt_expand_lexical_references, dflt_parameter_value
//   copy_objects.cpp       dflt_copy_definition_object, dflt_unique_unit_name,
//                          dflt_unit_source_renamed
//   group_lists.cpp        dflt_group_list, dflt_matrix_group_list, dflt_attach_frame_node
//   default_layout.cpp     dflt_generate, dflt_unit_mode
#pragma once

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "ca_list.h"
#include "run_context.h"
#include "runctl.h"

struct defhandle;

// ---- Conversion request and loop (converter_loop.cpp) ------------------------------------

// Takes the run's parsed conversion request (run control fills it while parsing the command
// line of program type 3 or 4) and hands the log file, command file and batch flag to the
// run options; 1, or 0 without one. The request's lists and texts are freed by
// conv_free_request.
int32_t conv_read_request(run_context *rc, conv_request *request);
void conv_free_request(run_context *rc, conv_request *request);

// Answers 20132 (overwrite), 20133 (keep) or 10307 (cancel the run). Without a window
// system and without a terminal on standard input the answer is 10307 at once.
int32_t conv_confirm_overwrite(run_context *rc, const char *destination);
// 0 every module converted (or the run cancelled with none skipped), 1 otherwise.
int32_t conv_main_loop(run_context *rc, conv_request *request);
// One run of the service "zqn_ym20_conb": 0 success, CONV_HELP_LISTED when the command line
// asked for help (the listing is printed), another non-zero value otherwise. A program that owns
// the toolkit and was not asked for a batch run runs the interactive entry (null: none, every
// run is the batch loop).
struct ut_context;
enum { CONV_HELP_LISTED = 2 };
typedef int32_t (*conv_interactive_fn)(run_context *rc, conv_request *request);
int32_t conv_service_entry(void *host, void *host_data, int32_t toolkit_owner, int32_t argc, char **argv,
                           conv_interactive_fn interactive);
// The interactive run: the toolkit application, window system, resource manager and the
// runtime's shell record started, the conversion dialog shown when the application runs
// (without one among the run's dialog services the batch loop runs over the request),
// everything shut down again. 0 when every module was converted, 1 otherwise; start-up
// failures leave the pending error.
int32_t conv_ui_startup(run_context *rc, conv_request *request);
// The conversion dialog "ymbwcr" over the run's conversion request (run_context::conversion,
// which the interactive run lends it), with the logon dialog behind its Connect button; it
// runs the conversions the user confirms and returns when it closes: 0 when conversions were
// run from it and each converted every module, 1 otherwise.
int32_t dlg_report_creation(run_context *rc);
// The window-system events of the interactive run: the application running (1) shows the
// conversion dialog and quits the event loop; its end (2) clears the toolkit-active flag.
struct ui_event;
int conv_app_event(ut_context *toolkit, ui_event *event, void *data);
// The interactive run's message display: an alert with one button; the alert's answer.
int32_t conv_show_message(run_context *rc, const char *text);
// The object-changed event (8199) to every open window of the shell that shows the object,
// last opened first.
void conv_notify_object_windows(run_context *rc, defhandle *object);
// The shell's window callback for every open window that shows the object, first opened
// first, until one leaves a pending error; a pending error not yet shown is shown.
void conv_find_window_for_object(run_context *rc, defhandle *object);
// Every design-time feature is available in the converter.
int32_t conv_feature_enabled(int32_t feature, int32_t argument);
// The program: refuses more than 63 arguments, blanks the password of its userid argument
// once the run holds its copy, runs the service the first argument names (or the default)
// and answers the exit code (0, 1 failure, 3 a failed service run).
int32_t dunmarr_main(int argc, char **argv);
// Blanks the passwords of the converter's userid argument in place (keyword form anywhere, or
// the first value given without a keyword): the rule dunmarr's start applies to its arguments.
void conv_blank_password_arguments(int argc, char **argv);

// ---- Name services (name_services.cpp) ---------------------------------------------------

uint32_t dmd_object_item_id(run_context *rc, defhandle *module, int32_t kind, const char *name);
void dmd_free_handle_list(run_context *rc, ca_list *list);
// The entry of a name in a sorted name list, or null.
defhandle *dmd_find_by_name(run_context *rc, ca_list *sorted, const char *name);
// 1 when `name` may be given to `object` (null: a new object), 0 when refused (message
// 1012 naming the kind message, or 1013 for a reserved or keyword name).
int32_t conv_search_object_list(run_context *rc, ca_list *sorted, defhandle *object, const char *name,
                                int32_t message);
// Stores a text in a text object of the current module (created when null); an empty text
// detaches the object. The object, or null.
defhandle *conv_set_text_object(run_context *rc, const char *text, defhandle *object, uint32_t value);
// The reference text of an external source file: a copy of its name (modules carry no
// format level that would ask for the "F:" prefix).
defhandle *dmd_external_source_ref(run_context *rc, const char *file_name);
typedef struct dep_progunit dep_progunit;
// The source text of the unit's current version (its last open copy); null on a failure of
// the language environment (the run's pending error of kind 3). Run-memory texts.
char *conv_program_unit_source(run_context *rc, dep_progunit *unit);
// A name for a unit made for an object: the base and the suffix of unit kind `kind` (1 to
// 13; message 10364 + kind), cut to 30 characters, numbered apart while a unit of the
// session uses it, qualified with the owner of the unit's own name.
char *conv_program_unit_new_name(run_context *rc, dep_progunit *unit, const char *base, int32_t kind);
// The name (or, without one, a unit name made from the path's simple name) qualified with the
// owner the path names.
char *conv_program_unit_qualified_name(run_context *rc, const char *path, const char *name);
// The object a name-list entry refers to (null for none).
defhandle *conv_handle_second_word(run_context *rc, defhandle *entry);
struct ui_view;
// The object's name in a text item (an empty item for none).
void conv_show_object_name(run_context *rc, ui_view *item, defhandle *object);
// conv_set_text_object with the text item's trimmed text.
defhandle *conv_text_object_from_item(run_context *rc, ui_view *item, defhandle *object, uint32_t value);
// The object a pop list's choice stands for: the first `length` entries are the array's, the
// rest the name list's entries (none chosen counts as the first); null past them.
defhandle *conv_object_of_list_choice(run_context *rc, ui_view *item, defhandle *const *array, int32_t length,
                                      ca_list *list);
// The same for a text list whose name list's entries come first and the array's after them;
// null when nothing is chosen or the choice lies past the array's `length` entries.
defhandle *dmd_list_selection_object(run_context *rc, ui_view *item, defhandle *const *array, int32_t length,
                                     ca_list *list);

// ---- Text services (text_services.cpp) ----------------------------------------------------

void conv_text_copy(run_context *rc, char *destination, const char *source);
void conv_text_append(run_context *rc, char *destination, const char *source);
// 0 when equal.
int32_t conv_text_compare(run_context *rc, const char *a, const char *b);
// Upper-case copy; destination and source may be the same text.
void conv_text_upper_copy(run_context *rc, char *destination, const char *source);
// 1 with the value when the text starts with a decimal integer.
int32_t conv_text_scan_number(run_context *rc, const char *text, int32_t *value);
// Bytes of the character at `text` (1 at the terminator).
size_t conv_char_length(run_context *rc, const char *text);
int32_t conv_char_is_letter(run_context *rc, const char *text);
int32_t conv_char_is_digit(run_context *rc, const char *text);
int32_t conv_char_is_blank(run_context *rc, const char *text);

// ---- Lexical references (lexical_expansion.cpp) --------------------------------------------

// The query text with every "&name" replaced by the value of the column or parameter of
// that name and comments removed (common-area memory), or null: nothing to expand, an
// unterminated block comment, or an invalid name (message 306). The names met are appended
// to *names (created on first use) as definition string handles.
char *dflt_expand_lexical_references(run_context *rc, defhandle *module, const char *text, ca_list **names);
// The value handle of the column or parameter of that name (created empty when it has
// none), or null when there is no such object.
defhandle *dflt_parameter_value(run_context *rc, defhandle *module, const char *name);

// ---- Copies of layout objects (copy_objects.cpp) -------------------------------------------

// Copies a layout object (boilerplate with its text segments, graphics document with its
// column maps, frame, matrix, field, anchor, layout group, button) into the layout (list
// kind 4) or the parameter form (5) of the module under a unique name: the new item id
// with the copy in *out, or 0 with the pending error set and nothing of the copy left.
uint32_t dflt_copy_definition_object(run_context *rc, defhandle *module, int32_t list_kind, defhandle *source,
                                     defhandle **out);
// The name of a new unit of `type` (a format trigger's 5, a button action's 13) for an object
// named `owner`: unique among the module's units.
std::string dflt_unique_unit_name(run_context *rc, defhandle *module, const std::string &owner, uint8_t type);
// A unit's source with its own name (its first whole word equal to it, in any case) replaced.
std::string dflt_unit_source_renamed(const std::string &source, const std::string &old_name,
                                     const std::string &new_name);

// ---- Group lists (group_lists.cpp) -----------------------------------------------------------

// The groups a column of group `group_id` may be reset or computed at, in the order of the
// report's group hierarchy, each once (a new list of group handles): for id 1 (the report)
// every group, cross-product groups with their members; otherwise the group, its ancestors
// up to the top, then every group below it. Null with the pending error set, and the data
// model's fault reported, when the hierarchy cannot be built.
ca_list *dflt_group_list(run_context *rc, defhandle *module, uint32_t group_id);
// The groups a matrix group may be built across: walking up from the group, every group of
// each cross product it lies in (with their groups below) and each other group itself. Empty
// for id 1.
ca_list *dflt_matrix_group_list(run_context *rc, defhandle *module, uint32_t group_id);
// Nests a frame of the run's layout view in the first frame of `frames` (in their order) that
// comes before it in display order, lies in the same page region, encloses it allowing for
// both borders and is not the frame itself or one of its descendants: the frame joins that
// frame's enclosed objects and names it as its owner. Without one nothing changes. 1 when
// the frame was nested, else 0.
struct rtm_definition;
int32_t dflt_attach_frame_node(run_context *rc, rtm_definition &def, uint32_t frame, const std::vector<uint32_t> &frames);

// ---- Default layouts (default_layout.cpp) ---------------------------------------------------

// Styles of a default layout.
enum { DFLT_TABULAR = 2, DFLT_MAILING_LABEL = 3, DFLT_FORM = 4, DFLT_FORM_LETTER = 5, DFLT_MASTER_DETAIL = 6,
       DFLT_MATRIX = 8 };
// A width or height up to the edge of the region.
constexpr int32_t DFLT_OPEN = INT32_MAX;
struct dflt_rect {
    int32_t x, y, width, height;
};
// The unit mode of a run: 1 without a display (character cells), with one 2 when the
// layout's RUN_FLAGS has 0x100 (cells, scaled at the end), else 0 (layout units).
int16_t dflt_unit_mode(int32_t display, uint32_t run_flags);
// How label texts are measured in layout units: the toolkit measuring in the font, and the
// layout units a pixel of it spans (units_num / units_den).
struct ut_context;
struct ui_font;
struct dflt_font_record {
    ut_context *toolkit;
    int32_t units_num, units_den;
};
// Lays the selected groups and columns of the current module's data model out in the
// rectangle of the region (FORMATFLAG region bits) in the style: 1 generated, 2 the layout
// does not fit (nothing added), 0 a check failed (its message reported, nothing added).
// Without the run's display flag the layout is in character cells; with it in layout units,
// or in cells scaled at the end when the layout's RUN_FLAGS has 0x100. Labels are measured in
// the font in layout units; without a font (or in character cells) each character takes a
// cell.
int32_t dflt_generate(run_context *rc, int32_t style, const dflt_rect *rect, uint32_t region, defhandle *base_tag,
                      int32_t cell_width, int32_t cell_height, ui_font *font, const dflt_font_record *font_record);
