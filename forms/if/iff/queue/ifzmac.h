// A form at work: execution frames with their steps and argument nodes, the trigger kind
// table and the lookup of triggers at item, block and form level, the interpreter and the
// queue runner, execution contexts and form runs (call, "NEW_FORM", opening beside others),
// the input reader over the toolkit's events, the kernel's default operations (logon,
// sessions, key names) and the list of open forms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"
#include "ifmi.h"
#include "sif.h"

struct ui_event;
struct ut_context;

// ---- argument nodes and frames

enum : int32_t { IFMA_NUMBER = 1, IFMA_TEXT = 2, IFMA_OBJECT = 3, IFMA_POINTER = 4 };
struct ifma {
    ifma *ifma_nxt;
    int32_t ifma_typ;
    int32_t number;
    char *text;          // owned by a kind-2 node
    const void *object;  // kinds 3 and 4
};

// Frame flags.
enum : uint16_t {
    IFMC_JUMP = 0x0001, IFMC_MENU_CODE = 0x0002, IFMC_ENDED = 0x0004, IFMC_DISCARD = 0x0040,
    IFMC_ABANDON = 0x0080, IFMC_RESET_COORDINATION = 0x0100, IFMC_CLEAR_DETAILS = 0x0200,
    IFMC_MENU_START = 0x0400, IFMC_BEFORE_PUSHED = 0x0800,
};
// Frame kinds: the context in which a trigger was fired.
enum : int32_t { IFMC_LOGON = 0, IFMC_COMMIT = 1, IFMC_INTERACTIVE = 2, IFMC_OLD_POST_QUERY = 3, IFMC_FETCH = 4 };

// The key maps: a trigger kind per key function code, or one of these.
inline constexpr int32_t IFZMAC_DEFAULT_ACTION = 0x7FFFFFFF;
inline constexpr int32_t IFZMAC_NOT_AVAILABLE = 0x7FFFFFFE;
inline constexpr int32_t IFZMAC_KEY_CODES = 95;
extern const int32_t ifzmac_default_key_map[IFZMAC_KEY_CODES];
extern const int32_t ifzmac_restricted_key_map[IFZMAC_KEY_CODES];

// What a native trigger body answers: done (its status is the frame's), or suspended after
// queueing steps at the frame's head; it is called again once they have run.
inline constexpr int32_t IFZMAC_SUSPENDED = 7008;
using ifzmac_body_fn = int32_t (*)(pifgc context, ifmc *frame, void *data);
// Registers a body under a name (a trigger entry's body names it); 0, or 7.
int32_t ifzmac_register_body(pifgc context, const char *name, ifzmac_body_fn body, void *data);
void ifzmac_free_bodies(pifgc context);

// ---- steps (step insertion, argument nodes, freeing)

int32_t iftm_push_entry(pifgc context, ifmi **cursor, int32_t code, ifma *arguments);
ifmi *iftm_push(pifgc context, ifmi **cursor, int32_t code);
ifmi *iftm_push_text(pifgc context, ifmi **cursor, int32_t code, const char *text, size_t length);
ifmi *iftm_push_number(pifgc context, ifmi **cursor, int32_t code, int16_t number);
ifmi *iftm_push_quoted(pifgc context, ifmi **cursor, int32_t code, const char *text, size_t length);
ifma *ifma_new_number_arg(pifgc context, int32_t number);
ifma *ifma_new_int_arg(pifgc context, int32_t number);
ifma *ifma_new_text_arg(pifgc context, const char *text, size_t length);
ifma *ifma_new_object_arg(pifgc context, const void *object);
ifma *ifma_new_pointer_arg(pifgc context, const void *pointer);
void ifma_free_args(pifgc context, ifma *chain);
void ifma_copy(pifgc context, ifma *destination, const ifma *source);
ifmi *ifmi_free_first(pifgc context, ifmi **chain);
void ifmi_free_chain(pifgc context, ifmi **chain);
void ifmi_add_arg(pifgc context, ifmi *step, ifma *node);

// ---- triggers

extern const struct ifzmac_trigger_row {
    const char *name;
    int32_t kind;
    uint8_t query_class, level_class, zero[2];
} ifzmac_trigger_table[121];
extern const struct ifzmac_alias_row {
    const char *name;
    int32_t kind;
    int32_t zero;
} ifzmac_trigger_alias_table[25];

// The kinds of the triggers the engine looks up or fires by kind (the trigger table's numbers).
enum : int32_t {
    IFTK_KEY_OTHERS = 33,
    IFTK_ON_LOGON = 53,
    IFTK_ON_LOGOUT = 54,
    IFTK_ON_SEQUENCE_NUMBER = 60,
    IFTK_WHEN_CUSTOM_ITEM_EVENT = 66,
    IFTK_POST_FORM = 67,
    IFTK_POST_LOGON = 70,
    IFTK_POST_LOGOUT = 71,
    IFTK_PRE_FORM = 81,
    IFTK_PRE_LOGON = 83,
    IFTK_PRE_LOGOUT = 84,
    IFTK_WHEN_BUTTON_PRESSED = 90,
    IFTK_WHEN_CHECKBOX_CHANGED = 91,
    IFTK_WHEN_NEW_BLOCK_INSTANCE = 99,
    IFTK_WHEN_NEW_FORM_INSTANCE = 100,
    IFTK_WHEN_NEW_ITEM_INSTANCE = 101,
    IFTK_WHEN_NEW_RECORD_INSTANCE = 103,
    IFTK_WHEN_RADIO_CHANGED = 104,
    IFTK_WHEN_VALIDATE_ITEM = 110,
    IFTK_WHEN_WINDOW_CLOSED = 112,  // the first of the four window triggers
    IFTK_WHEN_WINDOW_ACTIVATED = 113,
    IFTK_WHEN_WINDOW_DEACTIVATED = 114,
    IFTK_WHEN_WINDOW_RESIZED = 115,  // the last of them
};

const ifzmac_trigger_entry *ifzmac_find_trigger(pifgc context, int32_t kind, ifbk *block, iffi_item *item);
const ifzmac_trigger_entry *ifzmac_find_trigger_by_name(pifgc context, const char *name);
int32_t ifzmac_fire_trigger(pifgc context, int32_t frame_kind, int32_t kind, ifbk *block, iffi_item *item);
int32_t ifzmac_run_trigger(pifgc context, int32_t frame_kind, const ifzmac_trigger_entry *trigger);
int32_t ifbkf_pending_action_target(pifgc context, iffm *form);
ifmc *ifbkf_finish_pending_action(pifgc context);
void ifzmac_pop_all_frames(pifgc context);
int32_t ifzmac_init_frames(pifgc context);
// Pushes a frame on the current run: a trigger frame (inheriting the top frame's key map)
// or, without a trigger, a code frame with the key map given. None when memory runs out.
ifmc *ifdff_push_frame(pifgc context, int32_t frame_kind, const ifzmac_trigger_entry *trigger, const int32_t *key_map,
                       uint16_t flags);

// Trigger lists as a module stores them: a ring of holders of seven words (ring link, owning
// block's name, owning item's name, class name, trigger array, count, one more word), each
// array entry a reference to a trigger record of seven words (description, body name,
// run-time word, kind, definition flags, statistics identifier, one more word). A holder
// without block names the form's own list.
struct ifzmac_trigger_list {
    ifzmac_trigger_list *next;
    const char *block;
    const char *item;
    ifzmac_trigger_entry *entries;
    int32_t count;
};
int32_t ifzmac_relocate_trigger_lists(pifgc context, iffm *form, const sif_image *image, uint32_t first);
// Gives the form's blocks and items the lists stored for them (by name), once the block
// layer has built them.
void ifzmac_attach_trigger_lists(pifgc context, iffm *form);
int32_t ifzmac_release_trigger_lists(pifgc context, iffm *form);

// ---- the interpreter and the queue runner

int32_t ifzmac_run_queue(pifgc context);
int32_t ifzmac_interpret(pifgc context, ifmc *target);
ifmi *ifzmac_next_step(pifgc context, ifmc *frame);
void ifzmac_free_steps(pifgc context, ifmc *frame);
int32_t ifzmac_key_trigger(pifgc context, int32_t *code, int32_t no_fallback);
ifmi *ifzmac_skip_branch(pifgc context, ifmi *step);

// ---- execution contexts and form runs

ifxc *ifzexe_new_context(pifgc context, uint32_t call_mode, int32_t inherit_leave, ifxc *parent, nnpm_list *list);
void ifzexe_free_context(pifgc context, int32_t *leave, ifxc **run);
void **ifxc_find_shared_exec(pifgc context, ifxc *run, int32_t purpose);
void ifxc_reset_cursor_lists(pifgc context, ifxc *run);
int32_t ifzexe_run_form(pifgc context, const char *name, uint32_t call_mode, int32_t menu_switch, ifxc *parent,
                        nnpm_list *list);
int32_t ifzexe_call_form(pifgc context, const char *name, uint32_t call_mode, int32_t display, int32_t menu_switch,
                         nnpm_list *list);
int32_t ifzexe_open_form(pifgc context, const char *name, uint32_t mode, int32_t display, int32_t menu_switch,
                         ifxc *opener, nnpm_list *list);
struct ifzexe_close_request {
    pifgc context;
    iffm *form;
    ifxc *run;
    ifxc *fallback;
    int32_t display;
};
int32_t ifzexe_close_form(ifzexe_close_request *request);
int32_t ifzexe_start_form(pifgc context, iffm *form, nnpm_list *list, int32_t new_session);
int32_t ifzexe_next_action(pifgc context);
void ifzexe_switch_form(pifgc context, ifxc *left, ifxc *target);
// The navigation engine's loop over the queue: runs a form until Exit; the codes it does not
// carry out yet go to the engine's navigation-step hook.
int32_t ifzent_run_form(pifgc context, int32_t fresh, int32_t menu_switch, int32_t *query_only);

// The navigation levels: each enters its target (form, block, record, item), fires its PRE-
// trigger by the form's validation unit, runs the level below until the step in hand asks to
// leave it, fires its POST- trigger and returns; 2003 when the form is aborted.
int32_t ifzent_form_level(pifgc context, ifmi *step);
int32_t ifzent_block_level(pifgc context, ifmi *step);
int32_t ifzent_record_level(pifgc context, ifmi *step);
int32_t ifzent_item_level(pifgc context, ifmi *step);
// Works off the steps in the item: the queue runs, keys that are no function are answered;
// returns when the step in hand needs the engine (or with an error).
int32_t ifzent_run_steps(pifgc context);
// The steps in the item and their targets: returns when the step in hand leaves the item.
int32_t ifzent_item_commands(pifgc context);
// The operator's next action in the enter-query loop: the cursor moves among the items of the
// block's query record as the keys and clicks ask, and what is typed there stays a criterion;
// returns the code of the first action the loop acts on (Exit when the input ran out).
int32_t ifzent_query_action(pifgc context, ifbk *block);
int32_t ifzent_fire_enter_trigger(pifgc context, ifmi *step, int32_t kind);
int32_t ifzent_fire_leave_trigger(pifgc context, ifmi *step, int32_t kind);
// After a failure: aim at the failure place or the starting place, or leave the form.
void ifzent_give_up_entry(pifgc context, ifmi *step);
int32_t ifzent_back_to_start(pifgc context);
int32_t ifzent_target_failure_or_start(pifgc context);
// Sets the step's bits for the levels its target makes the cursor leave (0x8 the item, 0x10
// the record, 0x20 the block).
void ifzent_levels_to_leave(pifgc context, ifmi *step);
int32_t ifzent_set_top_record(pifgc context, ifbk *block, int32_t number);
// The current block's record of a number (fetching from its open query as needed; beyond its
// records the last one, with the frame's status and the engine result 1); *walked when the
// walk went back from the first record.
int32_t ifzent_record_by_number(pifgc context, int32_t number, struct ifrc_record **node, int32_t *found,
                                int32_t *walked);
// Turns a step into CREATE_RECORD after a record node with its number.
int32_t ifzent_make_create_record(pifgc context, ifmi *step, int32_t number, struct ifrc_record *node);
void ifzent_target_start(pifgc context);

// The blocks waiting for synchronisation (reason bits 0x8000, 0x10000, 0x10000000).
void ifxc_list_block(pifgc context, ifbk *block, uint32_t reason);
int32_t ifxc_sync_blocks(pifgc context, ifbk *first, int32_t all_blocks);
int32_t ifzexe_sync_form(pifgc context, iffm *form);

// ---- the input reader and pending window events

struct ifztma_event {
    ifztma_event *next;
    int32_t code;      // UIEV_RESIZE, UIEV_WIN_ACTIVATED, _DEACTIVATED, _CLOSED, IWVB_NAMED_EVENT
    int32_t window;    // the window's identifier
    iffi_item *item;   // IWVB_NAMED_EVENT, and the item of a trigger kind
    int32_t values[2];
    int32_t trigger_kind;  // a trigger to run at the item, block or form (0: by the code)
};
int32_t ifztma_next_action(pifgc context);
void ifztma_run_pending_events(pifgc context, ifztma_event **list);
// Notes a window event that came while triggers ran (the window layer's report); 0, or 7.
int32_t ifztma_note_window_event(pifgc context, int32_t code, int32_t window);

// ---- view events and key translation

// The event codes the runtime's windows are sent besides the toolkit's own (UIEV_*).
enum : uintptr_t {
    IFRG_EVENT_COMMAND = 3,              // a command, taken as command 32770
    IFRG_EVENT_COMMAND_VALUE = 7,        // a command whose number the event carries
    IFRG_EVENT_KEY_STROKE = 9,           // a key stroke, as UIEV_WS_KEY
    IFRG_EVENT_WINDOW_COMMAND = 8205,    // a menu or toolbar command of a window
    IFRG_EVENT_QUIT = 33176,             // handled as UIEV_WS_QUIT
};
int32_t ifrg_dispatch_view_event(void *view, ui_event *event, pifgc context);
int32_t ifrg_translate_key(pifgc context, ui_event *event, int32_t from_item);
// The toolkit's callback over ifrg_dispatch_view_event (user data: the engine context).
int ifrg_view_event_callback(ut_context *toolkit, ui_event *event, void *data);
void iftbf_refresh_and_poll(pifgc context, void *window);
// The page commands on canvas "PAGE_n": 0, or 1 after the message that says why.
int32_t ifz_page_show(pifgc context, int32_t page);
int32_t ifz_page_hide(pifgc context, int32_t page);
int32_t ifz_page_scroll(pifgc context, int32_t page, int32_t row, int32_t column);
int32_t ifz_page_move(pifgc context, int32_t page, int32_t row, int32_t column);
int32_t ifz_page_resize(pifgc context, int32_t page, int32_t width, int32_t height);
int32_t ifz_page_attribute(pifgc context, int32_t page, const char *attribute);

// The key bindings of group 4 as the engine reads them: a key (virtual key and modifiers)
// bound to a function (8000, with its code) or passed on (8001).
enum : int32_t { ITBT_FUNCTION = 8000, ITBT_PASS_ON = 8001 };
struct itbt_binding {
    uint32_t virtual_key;
    uint32_t modifiers;
    int32_t kind;
    int32_t code;
    const char *text;  // the key's name as the key list shows it
};
// Binds a key (replacing an earlier binding of it); 0, or 7.
int32_t itbt_bind_key(pifgc context, uint32_t virtual_key, uint32_t modifiers, int32_t kind, int32_t code,
                      const char *text);
const itbt_binding *itbt_find_binding(pifgc context, uint32_t virtual_key, uint32_t modifiers);
const char *ifrg_key_text(pifgc context, int32_t code);
void itbt_free_bindings(pifgc context);

// ---- run-service dialogs (the operator's answers headless: ifz_operator_answers.ask)

// The console's hint line for a kind of mode: 0, 1 and 13 the current item's hint (0 and 13
// only when the item shows it by itself), others the keys of the mode, 9 none.
void ifmc_show_hint(pifgc context, int32_t kind);
// Brings the window system in step; and switches its insert mode, redisplaying the current item.
void ifz_sync_window_system(pifgc context);
void ifz_toggle_insert_mode(pifgc context);
int32_t ifz_ask(pifgc context, const char *question, int32_t default_answer);
// The text-entry dialog on a display, offered with the text given: 0 with the text entered, 1
// when cancelled or when there is no display to ask on.
int32_t ifz_display_text_entry(pifgc context, const char *prompt, std::string *text);
int32_t ifz_ask_save_changes(pifgc context, ifbk *block, uint32_t block_flags);
int32_t ifz_confirm_number(pifgc context, int32_t number);
void ifz_acknowledge(pifgc context, int32_t number, int32_t full);
void ifz_show_message_box(pifgc context);
void ifz_show_note(pifgc context);
// The text entered (owned, line feeds made blanks) and its length; 0 when cancelled.
size_t ifz_enter_text(pifgc context, char **text, const char *prompt);

// ---- column buffers of a record group filled by a query

struct ifrg_column_buffer {
    int32_t datatype;  // 1 character, 2 number, 8 long, 12 date
    int32_t length;
    int32_t third;
    void *value;
    ifrg_column_buffer *next;
};
ifrg_column_buffer *ifrg_new_column_buffers(pifgc context, int32_t count);
int32_t ifrg_column_buffer_alloc(pifgc context, ifrg_column_buffer *node, size_t size);
void ifrg_free_column_buffers(pifgc context, ifrg_column_buffer *chain);
// A column buffer's properties by number; its datatype's class is read only.
enum : int32_t { IFRG_BUFFER_DATATYPE = 2, IFRG_BUFFER_LENGTH = 3, IFRG_BUFFER_THIRD = 4, IFRG_BUFFER_CLASS = 6 };
void ifrg_column_buffer_set(pifgc context, ifrg_column_buffer *node, int32_t property, int32_t value);
int32_t ifrg_column_buffer_get(pifgc context, const ifrg_column_buffer *node, int32_t property);
void *ifrg_column_buffer_value(pifgc context, const ifrg_column_buffer *node);
int32_t ifrg_release_record_manager(pifgc context);

// ---- kernel default operations

void ifkint_key_code(pifgc context, const char *name, int32_t *code);
int32_t ifkint_key_name(pifgc context, int32_t code, char **text);
int32_t ifkint_replay_key(pifgc context, const char *name);

// A database session: the logon area it runs on and its identity (kind and identifier).
struct ifkint_session {
    upi_logon_area *area;
    int32_t identity;
    int16_t part;
    int16_t owned;  // the area was opened for this session
};
int32_t ifkint_logon(pifgc context, char *database_error, int32_t force_dialog, int32_t no_dialog,
                     ifkint_session *session);
int32_t ifkint_logon_plain(pifgc context, char *database_error, int32_t force_dialog, int32_t no_dialog,
                           ifkint_session *session);
void ifkint_show_logon_error(pifgc context);
int32_t ifkint_logout(pifgc context);
int32_t ifkint_logout_plain(pifgc context);
int32_t ifkint_open_session(pifgc context, ifkint_session *session, int32_t *database_error,
                            void (*callback)(pifgc));
int32_t ifkint_switch_session(pifgc context, ifkint_session *session, int32_t *database_error,
                              void (*callback)(pifgc));
int32_t ifkint_close_session(pifgc context, ifkint_session *session, int32_t *database_error);

int32_t ifkint_sync_screen(pifgc context, int32_t toolkit_sync);
int32_t ifkint_clear_insert_pending(pifgc context, ifbk *block);
// The logon dialog (scripted answers headless): 0 with the strings, 34 cancelled.
using ifkint_dialog_fn = int32_t (*)(pifgc context, char *user, size_t user_size, char *password,
                                     size_t password_size, void *data);

// ---- open forms

struct ifpfd {
    ifpfd *next;
    ifxc *form;
    int32_t identifier;
};
ifpfd *ifpfu_find_by_key(pifgc context, ifpfd *list, int32_t identifier);
ifpfd *ifpfu_next_form(pifgc context, ifpfd *list, int32_t identifier);
ifpfd *ifpfu_find_by_name(pifgc context, ifpfd *list, const char *name);
void ifpfu_reparent(pifgc context, ifpfd *list, ifxc *old_form, ifxc *new_form);
int32_t ifpfu_forms_related(pifgc context, const ifxc *a, const ifxc *b);
int32_t ifpfu_session_shared(pifgc context, const ifxc *form);
int32_t ifpfu_form_count(pifgc context, ifpfd *list);
int32_t ifpfu_has_next_form(pifgc context, const ifxc *form);
size_t ifpfu_node_size();
ifpfd *ifpfu_find_by_key_then_name(pifgc context, ifpfd *list, int32_t identifier, const char *name);
int32_t ifpfu_in_other_form(pifgc context, const iffi_item *item, const ifxc *form);
void ifpfu_refresh_sessions(pifgc context, ifpfd *list);
void ifpfu_clear_session_marks(pifgc context, ifpfd *list);
void ifpfu_share_session(pifgc context, const ifxc *form, const ifkint_session *identity, ifpfd *list);
int32_t ifpfu_session_alone(pifgc context, ifpfd *list, const ifxc *form);
void ifpfu_clear_posted(pifgc context, const ifxc *form);
void ifpfu_leave_forms(pifgc context, ifxc *form);
int32_t ifpfu_add(pifgc context, ifxc *form);
void ifpfu_remove(pifgc context, ifxc *form);

// ---- the macro step language

// One step of a macro text at the insertion cursor, the text position advanced: -3 after a
// step ended by ";", 0 at the end of the text, -20 or -16 for "when" and "end" (for the case
// parser), -2 on a syntax error (its number in the run's error slot).
int32_t ifkint_parse_steps(pifgc context, ifmi **cursor, const char **text);
// A whole text: steps while they end with ";"; an empty text is error 720.
int32_t ifkint_parse_all_steps(pifgc context, ifmi **cursor, const char **text);
// A value expression (literals and references joined by "||") as -5 and -17 steps: 0, or 2.
int32_t ifkint_parse_value(pifgc context, ifmi **cursor, const char **text);

// ---- old-style step triggers

// A trigger step as the module holds it: an SQL statement (flag 0x20) or a "#" command, with
// its failure message, its own label and the labels to go on at after success and failure.
enum : uint8_t {
    IFTS_OWN_CURSOR = 0x01, IFTS_REVERSE = 0x02, IFTS_END_ON_FAILURE = 0x04, IFTS_END_AS_SUCCESS = 0x08,
    IFTS_SQL = 0x20,
};
struct iftsdf {
    const iftsdf *next;
    uint8_t flags;
    const char *statement;
    const char *failure_message;
    const char *label;
    const char *success_label;
    const char *failure_label;
};
// The step's 1-based position in its trigger's list (it must be there).
int32_t iftsf_step_number(pifgc context, const iftsdf *step, const ifzmac_trigger_entry *trigger);
// The refresh routine of the Show_keys window (data: the engine context): lists the rows of the
// key list whose functions the operator can use at the current place; rebuilt only when the
// item, the query state, the menu mode or the console changed since the last time.
void iftsf_keys_list_refresh(void *data, struct icrg_group *group);
// 1 when steps were queued on the frame and must run first, 0 when the trigger has ended (its
// result is the frame's status). *reported keeps one error report per run.
int32_t ifzexe_run_step_trigger(pifgc context, ifmc *frame, int32_t *reported);
const iftsdf *ifzexe_next_trigger_step(pifgc context, ifmc *frame, int32_t *reported);
const iftsdf *ifzexe_find_step_label(pifgc context, const ifzmac_trigger_entry *trigger, const char *label);
void ifzexe_record_step_failure(pifgc context, const iftsdf *step, ifbk *block, iffi_item *item);
// A user exit by the command's first word: 0 success, 1 failure, 2 fatal (also the result of
// the step in hand).
int32_t ifsy_user_exit(pifgc context, const char *command, const char *error, int32_t mode);

// ---- built-in commands beside the interpreter's loop

// Carries out a step's command when it is one of these: 1 done, 0 not one (the interpreter
// goes on with it).
int32_t ifzmac_builtin_command(pifgc context, ifmc *frame, ifmi *step);
// "copy" and "default": the text slot into the reference the step names; the status.
int32_t iftbf_run_copy_step(pifgc context, ifmc *frame, const ifmi *step);
