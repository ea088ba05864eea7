// The built-in entries of the forms runtime: the entry table that compiled code calls by
// interface number, the dispatcher every forms built-in reaches, and the helpers through
// which built-ins queue engine commands for after the current trigger step.
//
// Entry points: ibm_icd_table, ibm_builtin_forwarder, ibm_find_entry, ibm_register, icci
// (entry_table.cpp); ibfrun_run_builtin (dispatcher.cpp); ibf_* (command_helpers.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ip.h"

struct depcd_row;
struct runtime_session;
struct ifma;

enum : int32_t {
    IBM_ROWS = 303, IBM_MENU_SET = 21, IBM_MENU_ROWS = 40, IBM_FORMS_SET = 8, IBM_FORMS_ROWS = 263,
};

// Language exceptions of the built-ins (raised with the positive number).
enum : int32_t {
    FORM_FATAL_ERROR = -100500, FORM_TRIGGER_FAILURE = -100501, FORM_INACTIVE = -100502,
    FORM_NULL_ARGUMENT = -100503,
};

extern const depcd_row ibm_icd_table[IBM_ROWS];

struct ibm_registration {
    int32_t set;
    int32_t first_row;
    int32_t count;
};
extern const ibm_registration ibm_registrations[2];

// The row a call of interface number N reaches among the registered sets, as the session
// finds it; none for an unregistered set, an index past the set's count or an empty row.
const depcd_row *ibm_find_entry(const ibm_registration *sets, int32_t set_count, uint32_t number);
// Registers both slices with a language session: 0, or the session's error.
uint32_t ibm_register(runtime_session *session);
// Tells the session's runtime which entries never re-enter a run (qro_mark_plain_entry).
void ibm_mark_plain_entries(runtime_session *session);
// 1 when the session's host data is the language-integration context.
int32_t icci(const void *host);

// ---- the dispatcher

enum : int32_t { IBFRUN_CODES = 277 };
struct ibfrun_descriptor {
    const char *name;       // none: the code has no action
    const char *arguments;  // C text, N integer, O number, F double, B boolean, I object id, D date
    const char *results;
    int32_t key_code;       // engine function code, 0 for none
    int32_t report;         // a failure is reported naming the built-in
    int32_t long_text;      // a text result of unknown length may hold 32767 bytes
};
extern const ibfrun_descriptor ibfrun_descriptors[IBFRUN_CODES];

void ibm_builtin_forwarder(void *call, uint32_t arguments, int32_t code);
// 0 when the built-in succeeded, else 1 (the language sees raised exceptions and results).
int32_t ibfrun_run_builtin(void *call, uint32_t arguments, int32_t code);
// A menu built-in by its row of the menu slice.
void ibm_menu_builtin(void *call, uint32_t arguments, int32_t row);

// ---- the menu built-ins' helpers

// What the menu runtime offers the menu built-ins: running a macro command text now or
// queueing it for its menu loop (nonzero when taken), its message line, and its entries by
// menu and entry name (nonzero when found).
struct ibm_menu_runtime {
    int32_t (*run_now)(void *menu, const char *text);
    int32_t (*queue)(void *menu, const char *text);
    void (*show_message)(void *menu, const char *text);
    int32_t (*entry_on)(void *menu, const char *menu_name, const char *entry);
    int32_t (*entry_off)(void *menu, const char *menu_name, const char *entry);
    int32_t (*entry_enabled)(void *menu, const char *menu_name, const char *entry);
    uint32_t (*mode)(const void *menu);  // the menu context's mode bits; none: a bare context record
    // An entry's 1-based position in the loaded module's entry list (0: none), and a state of
    // the entry at a position: 0 shown, 1 enabled, 2 checked (1 or 0), 3 its label into the
    // text; -1 when no entry is there.
    int32_t (*find_entry)(void *menu, const char *menu_name, const char *entry);
    int32_t (*entry_state)(void *menu, int32_t position, int32_t which, const char **label);
    // Changes a state of the entry at a position (which as above; the label from the text):
    // nonzero when the entry took it.
    int32_t (*set_entry_state)(void *menu, int32_t position, int32_t which, int32_t value, const char *text,
                               int32_t length);
};
// Mode bits of the menu context that decide whether a menu built-in may act.
enum : uint32_t { IBM_MENU_FOR_FORM = 1u << 17, IBM_MENU_STARTING = 1u << 18, IBM_MENU_STARTED = 1u << 22 };

int32_t ibm_menu_ready(ipgch context);
// The command text "WORD ARGUMENT;" (or "WORD ;"): a semicolon inside the argument is
// doubled, so that the menu runtime reads it as one character of the argument and never as
// the end of the command. Allocated with sif_alloc; none when memory is short.
char *ibm_macro_text(ipgch context, const char *word, const char *argument, size_t length);
void ibm_submit_macro(ipgch context, char *text, int32_t mode);
int32_t ibm_fetch_text_arg(ipgch context, void *call, uint32_t arguments, int32_t slot, int32_t count, char **text);
void ibm_run_macro(ipgch context, void *call, uint32_t arguments, const char *word, int32_t mode);
void ibm_run_macro_arg(ipgch context, void *call, uint32_t arguments, const char *word, int32_t mode);
void ibm_set_boolean_result(ipgch context, void *call, uint32_t arguments, int32_t slot, int32_t value);
void ibm_status_success(ipgch context, int32_t *out);
void ibm_status_failure(ipgch context, int32_t *out);
// The integration context a call's session carries, and the session's current execution.
ipgch ibfrun_integration_of(void *call, void **execution);

// ---- engine command helpers

// One argument slot of the dispatcher as the command helpers read it.
struct ibfrun_slot {
    int32_t null;
    intptr_t value;      // integer, number or object pointer
    const char *text;
    int32_t length;
};

enum : int32_t {
    IBF_ALL_RECORDS = 1, IBF_FOR_UPDATE = 2, IBF_NO_SCREEN = 3, IBF_PROPERTY_ON = 4, IBF_PROPERTY_OFF = 5,
    IBF_HIDE = 6, IBF_NO_HIDE = 7, IBF_ASK_COMMIT = 8, IBF_NO_COMMIT = 9, IBF_DO_COMMIT = 10,
    IBF_NO_VALIDATE = 11, IBF_DO_REPLACE = 38, IBF_NO_REPLACE = 39, IBF_RESTRICT = 49, IBF_NO_RESTRICT = 50,
    IBF_NO_WAIT = 55, IBF_TO_SAVEPOINT = 56, IBF_FULL_ROLLBACK = 57, IBF_QUERY_ONLY = 501, IBF_NO_QUERY_ONLY = 502,
};

int32_t ibf_add_arg(ipgch context, int32_t kind, const ibfrun_slot *slot, ifma **chain);
int32_t ibf_push_args(ipgch context, int32_t code, ifma *chain);
int32_t ibf_push_command1(ipgch context, int32_t code, int32_t k1, const ibfrun_slot *s1);
int32_t ibf_push_command2(ipgch context, int32_t code, int32_t k1, const ibfrun_slot *s1, int32_t k2,
                          const ibfrun_slot *s2);
int32_t ibf_push_command3(ipgch context, int32_t code, int32_t k1, const ibfrun_slot *s1, int32_t k2,
                          const ibfrun_slot *s2, int32_t k3, const ibfrun_slot *s3);
int32_t ibf_push_command4(ipgch context, int32_t code, int32_t k1, const ibfrun_slot *s1, int32_t k2,
                          const ibfrun_slot *s2, int32_t k3, const ibfrun_slot *s3, int32_t k4,
                          const ibfrun_slot *s4);
int32_t ibf_push_command5(ipgch context, int32_t code, int32_t k1, const ibfrun_slot *s1, int32_t k2,
                          const ibfrun_slot *s2, int32_t k3, const ibfrun_slot *s3, int32_t k4,
                          const ibfrun_slot *s4, int32_t k5, const ibfrun_slot *s5);
int32_t ibf_on_off_value(ipgch context, int32_t constant, int32_t *value);
// The flags the modes of CLEAR_BLOCK, CLEAR_FORM, ENTER_QUERY and EXECUTE_QUERY give.
uint32_t ibf_mode_flags(int32_t first, int32_t second, int32_t third);
int32_t ibf_push_mode_command(ipgch context, int32_t code, int32_t first, int32_t second, int32_t third);
int32_t ibf_push_flagged(ipgch context, int32_t code, uint32_t flags);
int32_t ibf_push_text(ipgch context, int32_t code, const char *text, int32_t length);
int32_t ibf_push_with_text(ipgch context, int32_t code, const char *text, int32_t length);
int32_t ibf_push_host(ipgch context, int32_t code, const char *text, int32_t length, int32_t screen_mode);
// A user exit by the command's first word, with the failure text when both its address and
// length are given: no command answers 0; 2 out of memory; else the exit's result (0, 1, 2).
int32_t ibf_call_user_exit(ipgch context, const char *command, int32_t command_length, const char *error,
                           int32_t error_length);
