// The forms engine core: the runtime's entries and start-up, engine messages, the command
// line, module loading, and the small named functions that stand where later parts of the
// runtime (form runs, the user interface, the language binding, item widgets, the console
// and menus) join it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "ifgc.h"
#include "it.h"
#include "sif.h"

extern "C" {
// Exported entries of the runtime libraries.
int32_t if4man(void *caller, void *engine_link, int32_t skip, int32_t count, char **vector);
int32_t if4cal(void *caller, void *engine_link, int32_t skip, int32_t count, char **vector);
int32_t ifzcal(char *command, int32_t length);
int32_t kafcal(const char *command);
int32_t exiterr(const char *text);
int32_t merrow_editor(void *service_context, int32_t quiet, int32_t request, void *unused, void **table);
}

// The current engine context of the process (one invocation at a time).
pifgc ifz_current_context();
// A host that runs the runtime in its own process (a test launcher) gives each new engine
// context what its seams need (an item type) before the first form runs; none by default.
void ifz_set_engine_start_hook(void (*hook)(pifgc engine));

int32_t if4_dispatch_entry(void *caller, void *engine_link, int32_t skip, int32_t count, char **vector,
                           int32_t ui_first);
int32_t ifz_main_runtime(void *caller, void *integration, int32_t count, char **vector, const char *command,
                         int32_t ui_first, void *engine_link);
int32_t ifz_start_user_interface(pifgc context, ut_context *application, int32_t count, char **vector,
                                 const char *terminal_file, const char *terminal_name);
void ifz_end_user_interface(pifgc context, int32_t shut_down);
int32_t ifz_user_exit_error(const char *text);
int32_t ifsy_indirect_ref(pifgc context, const char *name, size_t length, char **value, size_t *value_length);

// ---- engine messages

constexpr int32_t ifzner = 441;
struct ifzerm_row {
    uint32_t number;
    uint32_t flags;  // IFZERM_*
    int32_t result;
    uint32_t level;
    uint32_t logmsg;
    uint32_t kind;
};
extern const ifzerm_row ifzerm[ifzner];
// A message row's flags: no bell, and the console display's ring flag.
inline constexpr uint32_t IFZERM_NO_BELL = 0x1, IFZERM_RING = 0x2;

int32_t ifzmsg_issue(pifgc context, int32_t index, ...);
int32_t ifzmsg_vissue(pifgc context, int32_t index, va_list arguments);
int32_t ifzmsg_show(pifgc context, const char *text, uint32_t flags, int32_t result, va_list arguments, int32_t keep,
                    uint32_t kind);
int32_t ifzmsg_record(pifgc context, const char *text, int32_t result, va_list arguments, int32_t keep, uint32_t kind);
int32_t ifz_set_result(pifgc context, int32_t code);
void ifzmsg_keep_text(pifgc context, const char *text, uint32_t kind);
void ifzmsg_show_text(pifgc context, const char *text, int32_t redraw);
int32_t ifzmsg_show_plain(pifgc context, int32_t index, ...);
void ifzmsg_show_console(pifgc context, const char *text, int32_t ring, int32_t redraw);
void ifzmsg_refresh_console(pifgc context);
int32_t ifzmsg_format_error(pifgc context, int32_t datatype, const char *mask);
const char *ifz_message_text(pifgc context, uint32_t number);
const char *ifgc_message_text(pifgc context, uint32_t number, char *buffer, size_t size, size_t *length);
void *ifzmsg_calloc(pifgc context, size_t size);
char *ifzmsg_strdup(pifgc context, const char *text);
char *ifzmsg_append(pifgc context, char *owned, const char *text);
void *ifzmsg_replace_block(pifgc context, void **cell, size_t size);
char *ifzmsg_replace_string(pifgc context, char **cell, const char *text);
void ifzmsg_free(pifgc context, void *block);
void ifzmsg_free_cell(pifgc context, void **cell);
int32_t ifzmsg_note(pifgc context, int32_t number, char *buffer, const char *text);
int32_t ifz_open_message_file(pifgc context);
void ifz_close_message_file(pifgc context);
// The trigger a message row hands its text to (ON-ERROR 49, ON-MESSAGE 55), and running it.
void *ifzmac_find_trigger(pifgc context, int32_t kind);
int32_t ifzmac_run_trigger(pifgc context, void *trigger);

// ---- command line

struct ifk_keyword_row {
    uint32_t keyword, fallback, allowed[3], allowed_count, parser_flags, field_kind, prompt;
};
inline constexpr uint32_t IFK_FIELD_HIDDEN = 0x10;  // with a field kind: the dialog hides its text
extern const ifk_keyword_row ifz_startup_keyword_table[12];
extern const ifk_keyword_row ifkprg_keyword_table[31];

// The parser request of the integration layer's command-line parser, and its option bits: those
// every request has, the second list wanted, the dialog allowed.
inline constexpr uint32_t ICRG_PARSE_COMPLETE = 0x01 | 0x02 | 0x08 | 0x20, ICRG_PARSE_SECOND_LIST = 0x10,
                          ICRG_PARSE_DIALOG = 0x04;
struct icrg_parser_request {
    uint32_t options;
    int32_t count;
    char **vector;
    const ifk_keyword_row *table;
    int32_t rows;
    uint32_t first_list_name, second_list_name;
    nnpm_list **first;
    nnpm_list **second;
    int32_t *failure;
};
int32_t icrg_resolve_data_parameter(hicgc context, icrg_parser_request *request, int32_t *ask);
int32_t icrg_refresh_data_parameter(hicgc context, icrg_parser_request *request);
int32_t icrg_is_reserved_name(hicgc context, const char *value, size_t length);
int32_t iczmcv_split_words(hicgc context, const char *text, int32_t *count, char ***words);
void ifz_free_words(int32_t count, char **words);

// A keyword's value in a parsed list (none when absent or without value; *present set).
const char *ifkprg_keyword_value(hicgc context, nnpm_list *list, uint32_t keyword, int32_t *present, int32_t *missing);
int32_t ifkprg_read_parameters(pifgc context, int32_t count, char **vector, int32_t dialog, char **module,
                               char **user, uint32_t *flags, nnpm_list **first, nnpm_list **second);
int32_t ifkprg_show_usage(pifgc context, const char *extra);
int32_t ifkprg_convert_old_switches(pifgc context, int32_t count, char **words, char ***out, int32_t *out_count);
const char *ifkprg_next_argument(int32_t *index, int32_t count, char **vector);

// A form parameter as loaded.
struct ifpm {
    const char *name;
    uint32_t name_length;
    uint32_t datatype;  // 1 character, 3 number, 4 date
    uint32_t maximum;
    int32_t set;
    ifpm *next;
};
int32_t ifkprg_parameter_type(pifgc context, uint32_t datatype, uint32_t *type);
int32_t ifkprg_assign_parameter(pifgc context, ifpm *parameter, struct nnpm_parameter *passed);
int32_t ifkprg_apply_parameter_list(pifgc context, ifpm *first, nnpm_list *passed, int32_t upper);
int32_t ifkprg_set_parameter_value(pifgc context, const char *name, size_t name_length, const char *value,
                                   size_t value_length);
int32_t ifkprg_put_parameter_value(pifgc context, struct nnpm_parameter *parameter, const char *value,
                                   size_t value_length, int32_t *out);
// Reads the stored parameter chain that begins at a reference into loaded parameters; 0, or
// 31 when a record or its name lies outside its piece.
int32_t ifkprg_relocate_parameters(pifgc context, const sif_image *image, uint32_t first, ifpm **parameters);

// ---- record-group fetch buffers

struct icrg_group;
// One column's fetch buffer: the external type and length handed to the database.
struct icrg_column;
struct ifkprg_column_buffer {
    ifkprg_column_buffer *next;
    const icrg_column *column;
    int32_t type;
    uint32_t length;
    unsigned char *buffer;
    size_t size;
};
// The fetch buffers of a group's columns, each of icrgf_row_size bytes: indicators, lengths,
// then the values.
int32_t ifkprg_make_column_buffers(pifgc context, ifkprg_column_buffer **holder, icrg_group *group);
void ifkprg_free_column_buffers(pifgc context, ifkprg_column_buffer **holder);

// ---- module loading

int32_t ic_form_file_version();
int32_t ic_form_file_min_version();
int32_t iffix_load_form(pifgc context, iffm **form, sif_image **image, const char *module, ifxc *run);
int32_t iffix_close_form(pifgc context, iffm *form);
int32_t iffix_trigger_kind_by_name(pifgc context, const iffm *form, const char *name, int32_t *kind);
int32_t iffix_lookup_item(pifgc context, const iffm *form, const char *name, size_t length, iffih *item,
                          int32_t *position);
ifbk *iffix_first_navigation_block(pifgc context, const iffm *form);
ifxc *iffix_find_open_form(pifgc context, const char *name, size_t length);
int32_t iffix_cell_size_text(pifgc context, char *text, int32_t height);
int32_t iffix_decode_form_units(pifgc context, iffm *form);
int32_t iffix_clear_form(pifgc context, int32_t create_records, int32_t skip_rollback, int32_t clear_mode, int32_t full);
// The image whose pieces a reference resolves against, and the check itself: the address of
// `size` bytes at a stored reference, none for a reference outside its piece.
const unsigned char *iffix_resolve(const sif_image *image, uint32_t reference, uint32_t size);
// A reference that names no object: a word into an empty piece at offset 0 (piece 0 is kept
// empty for that).
bool iffix_names_nothing(const sif_image *image, uint32_t reference);
// A stored 32-bit little-endian word.
uint32_t iffix_word(const unsigned char *p);
// A text reference: none for a reference that names nothing; false when the text does not end
// inside its piece.
bool iffix_resolve_text(const sif_image *image, uint32_t reference, const char **text);
// The current file image of the invocation.
sif_image *ifz_current_image(hicgc context);
void ifz_set_current_image(hicgc context, sif_image *image);

// ---- where later parts of the runtime join

int32_t ifzexe_run_named_form(pifgc context, const char *module, size_t length, nnpm_list *parameters);
void ifzmac_run_failure_message(pifgc context, int32_t status, const char *module);
int32_t icvbaf_start_ui(hicgc context, int32_t options, int32_t count, char **vector, const char *title,
                        const char *terminal_file, const char *terminal_name, int32_t mode);
void icvbaf_shutdown_ui(hicgc context);
int32_t ipgc_create(void **out, hicgc context);
void ipgc_destroy(void *language);
int32_t ipfbv_end_form_session(void *language, int32_t which);
int32_t ifdb_debug_hook_true();
int32_t iwwn_relocate_chain(pifgc context, iffm *form, const sif_image *image, uint32_t first);
// An attribute of an item's view (11: its display attribute); 0 while items have no views.
int32_t iwvc_view_attribute(pifgc context, const iffi_item *item, int32_t attribute);
int32_t itcn_insert_mode(hicgc context, int32_t *mode);
int32_t itcn_create_console(hicgc context);
const char *ict_default_mask(hicgc context, int32_t datatype, int32_t which);
// A reference's value (kept by the engine until the next read), and assigning one; 0, or 1
// when it does not resolve (after the message that says why).
int32_t ifzprs_resolve_reference(pifgc context, const char *name, size_t length, char **value, size_t *value_length);
int32_t ifzprs_assign_reference(pifgc context, const char *name, size_t length, const char *value,
                                size_t value_length, int32_t option);
// Stores a text into an item of its block's current record: 0, 1 refused (after the message
// that says why), 3 stored cut to the item's width (after message 121), 7 out of memory.
int32_t ifzprs_set_item_text(pifgc context, const char *reference, size_t reference_length, const char *text,
                             size_t length, int32_t unused, iffi_item *item, int32_t internal);
// An item's value in a record (none without a record), and its text (a new buffer of the
// item's width plus one when none is given).
struct iffr_value *ifzprs_item_value_slot(pifgc context, struct ifrc_record *record, ifbk *block,
                                          const iffi_item *item);
char *ifzprs_item_text(pifgc context, char *buffer, size_t size, struct ifrc_record *record, ifbk *block,
                       iffi_item *item);
int32_t iigc_set_context_part(void *integration, int32_t part, void *value);
ifbk *ifkupd_first_enterable_block(pifgc context, ifbk *ring);
// The form's code in the language session: started with the form (40 when the session cannot
// start, 35 when a library fails), its program units and triggers decoded, released at close.
// A module without code starts nothing.
struct ipfbv_program_unit;
int32_t ipfbv_start_form_code(void *language, pifgc context, iffm *form);
void ipfbv_release_form_code(void *language, pifgc context, iffm *form);
// Decodes one program unit into the namespace (none: the current form's code namespace).
int32_t ipfbv_decode_units(void *language, ipfbv_program_unit *unit, void *ns, uint32_t debug_information);
// Gives a trigger with stored code its decoded code record.
int32_t ipfbv_decode_trigger_entry(void *language, iffm *form, struct ifzmac_trigger_entry *entry);
// Before a connection goes: the language session's cursors on it are closed and the
// session no longer uses it.
void ipfbv_close_connection_cursors(void *language, pifgc context, void *connection);
// The engine's body of a trigger with code: runs or resumes it.
int32_t ipfbv_trigger_body(pifgc context, ifmc *frame, void *trigger);
int32_t ifzmac_decode_trigger_lists(pifgc context, iffm *form);
int32_t ifz_post_command(pifgc context, int32_t code);
void *iflv_menu_command_record(pifgc context);
void iflv_clear_menu_command(pifgc context);
void iflv_set_menu_command(pifgc context, int32_t code);
int32_t iflv_set_form_option(pifgc context, int32_t code);
// The busy indication while the engine works, with a text for the message line (none: the
// line stays). A form run that keeps its own busy display (run flag 0x100) is left alone:
// clearing then answers 1, else 0.
void ifmc_show_working(pifgc context, const char *text);
int32_t ifmc_clear_busy(pifgc context);
// The menu a form run shows: its module, starting menu and group texts (none: empty) and its
// type, 1 for no module or the default menu, 2 for type 53. 0, or 7 with nothing kept.
int32_t ifz_set_form_menu_texts(pifgc context, iffm *form, const char *module, const char *menu, const char *group,
                                int32_t type);
void ifz_free_form_menu_texts(pifgc context, iffm *form);
// Stops the form's menus and frees the current form's menu texts.
void ifz_drop_form_menus(pifgc context, iffm *form);
// The current form's menu replaced: its menus dropped, the new texts and type kept and its
// menu started with the option as menu flag; the run is marked as having its menu replaced
// (until it is left). 0, 1 when the menu could not be started, or 7.
int32_t ifz_replace_form_menu(pifgc context, const char *module, const char *menu, const char *group, int32_t type,
                              int32_t option);
// Switching the display and the menus between forms (ifz_form_display.cpp). A form run starts
// with its own menu (its definition's) or, called to keep its caller's, with the caller's texts;
// its console level is pushed. 0, or 7 with nothing kept. ifz_enter_form_run does it for a run
// that need not be current yet (the form being started).
int32_t ifz_enter_form(pifgc context, int32_t own_menu);
int32_t ifz_enter_form_run(pifgc context, ifxc *run, int32_t own_menu);
// The current form ends: with restore its caller's menus come back, without it the caller takes
// over the menu the form showed; a top-level form stops its menus with restore. Its menu texts
// and console level go.
void ifz_leave_form(pifgc context, int32_t restore);
// A form current again after the one over it closed, and an open form made current again.
void ifz_return_to_form(pifgc context, iffm *form);
void ifz_reenter_form(pifgc context, iffm *form);
// A caller hidden while the form it called runs (its windows, with menus its menus), and shown
// again, marked for a full redisplay.
void ifz_suspend_form_display(pifgc context, int32_t with_menus, iffm *form);
void ifz_resume_form_display(pifgc context, int32_t with_menus, iffm *form);
void ifz_show_form_window(pifgc context, iffm *form);
// After the cursor moved: the canvas of the current item shown (the content of its window or a
// stacked canvas on top), a window that hides on exit hidden once the cursor left it, and the
// window the cursor came into brought forward.
void ifz_sync_after_navigation(pifgc context);
// The default menu's entries set for the current form's mode (nothing for other menus).
void ifz_refresh_after_menu(pifgc context);
// A text for the window system's text request (shown in the display's character set).
void ifz_window_system_text(pifgc context, const char *text);
// The bell with a message: counted on the console, and the window system's when one runs.
void ifz_ring_bell(hicgc context);
