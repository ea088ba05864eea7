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
// The built-in codes, by the name the descriptor table gives each. A built-in with several codes
// (overloads the language tells apart by their arguments) names each by its argument signature
// as the descriptor spells it, in capitals: IBFRUN_HOST_C is HOST (text), IBFRUN_HOST_CN is HOST
// (text, integer); the overload without arguments keeps the bare name. Where the arguments alone
// do not tell two apart, _TO_ and the result signature follow (FIND_COLUMN). Of a name that lists
// two spellings, the first is taken.
enum : int32_t {
    IBFRUN_ABORT_QUERY = 0, IBFRUN_BELL = 1, IBFRUN_BREAK = 2, IBFRUN_DELETE_PARAMETER = 3,
    IBFRUN_GET_RECORD_PROPERTY = 4, IBFRUN_CLEAR_FIELD = 5, IBFRUN_CLEAR_RECORD = 6, IBFRUN_COMMIT_FORM = 7,
    IBFRUN_COMMIT = 8, IBFRUN_COUNT_QUERY = 9, IBFRUN_CREATE_RECORD = 10, IBFRUN_DISPLAY_ERROR = 11,
    IBFRUN_SHOW_KEYS = 12, IBFRUN_DELETE_RECORD = 13, IBFRUN_DOWN = 14, IBFRUN_DUPLICATE_FIELD = 15,
    IBFRUN_DUPLICATE_RECORD = 16, IBFRUN_ENTER_QUERY = 17, IBFRUN_ENTER = 18, IBFRUN_LOGON_SCREEN = 19,
    IBFRUN_LOGOUT = 20, IBFRUN_EXECUTE_QUERY = 21, IBFRUN_FIRST_RECORD = 22, IBFRUN_HELP = 23, IBFRUN_CALL_INPUT = 24,
    IBFRUN_SELECT_RECORDS = 25, IBFRUN_LAST_RECORD = 26, IBFRUN_BLOCK_MENU = 27, IBFRUN_NO_OPERATION = 28,
    IBFRUN_NULL_COMMAND = 29, IBFRUN_NEXT_BLOCK = 30, IBFRUN_NEXT_FIELD = 31, IBFRUN_NEXT_KEY = 32,
    IBFRUN_NEXT_RECORD = 33, IBFRUN_NEXT_SET = 34, IBFRUN_PAUSE = 35, IBFRUN_POST = 36, IBFRUN_PRINT = 37,
    IBFRUN_PREVIOUS_BLOCK = 38, IBFRUN_PREVIOUS_FIELD = 39, IBFRUN_PREVIOUS_RECORD = 40, IBFRUN_ROLLBACK_NR = 41,
    IBFRUN_ROLLBACK_FORM = 42, IBFRUN_ROLLBACK_RL = 43, IBFRUN_ROLLBACK_SV = 44, IBFRUN_REDISPLAY = 45,
    IBFRUN_SCROLL_DOWN = 46, IBFRUN_SCROLL_UP = 47, IBFRUN_SYNCHRONIZE = 48, IBFRUN_UP = 49, IBFRUN_LOCK_RECORD = 50,
    IBFRUN_EDIT_FIELD = 51, IBFRUN_HIDE_MENU = 52, IBFRUN_SHOW_MENU = 53, IBFRUN_CLEAR_EOL = 54,
    IBFRUN_MESSAGE_CODE = 55, IBFRUN_MESSAGE_TEXT = 56, IBFRUN_MESSAGE_TYPE = 57, IBFRUN_COPY_REGION = 58,
    IBFRUN_CUT_REGION = 59, IBFRUN_SET_RECORD_PROPERTY = 60, IBFRUN_CALL_QUERY = 61, IBFRUN_ERASE = 62,
    IBFRUN_GO_BLOCK = 63, IBFRUN_GO_FIELD = 64, IBFRUN_HOST_C = 65, IBFRUN_MACRO = 66, IBFRUN_MESSAGE_C = 67,
    IBFRUN_CREATE_QUERIED_RECORD = 68, IBFRUN_EXECUTE_TRIGGER = 69, IBFRUN_USER_EXIT_C = 70,
    IBFRUN_SET_WINDOW_PROPERTY = 71, IBFRUN_DO_KEY = 72, IBFRUN_SET_INPUT_FOCUS = 73, IBFRUN_OHOST_C = 74,
    IBFRUN_FETCH_RECORDS = 75, IBFRUN_INSERT_RECORD = 76, IBFRUN_UPDATE_RECORD = 77, IBFRUN_LOGON = 78,
    IBFRUN_ADD_GROUP_COLUMN = 79, IBFRUN_COPY = 80, IBFRUN_DEFAULT_VALUE = 81, IBFRUN_DISPLAY_ITEM = 82,
    IBFRUN_USER_EXIT_CC = 83, IBFRUN_LIST_VALUES = 84, IBFRUN_GET_GROUP_SELECTION_COUNT = 85, IBFRUN_FIND_MENU = 86,
    IBFRUN_ADD_GROUP_ROW = 87, IBFRUN_CREATE_GROUP = 88, IBFRUN_CREATE_GROUP_FROM_QUERY = 89,
    IBFRUN_GET_LOV_PROPERTY = 90, IBFRUN_SET_LOV_PROPERTY = 91, IBFRUN_HOST_CN = 92, IBFRUN_NEW_FORM_CN = 93,
    IBFRUN_CLOSE_QUERY = 94, IBFRUN_GET_RADIO_BUTTON_PROPERTY = 95, IBFRUN_OHOST_CN = 96, IBFRUN_FIND_ALERT = 97,
    IBFRUN_FIND_COLUMN_C_TO_I = 98, IBFRUN_FIND_BLOCK = 99, IBFRUN_CALL = 100, IBFRUN_NEW_FORM_CNNI = 101,
    IBFRUN_DBMS_ERROR_CODE = 102, IBFRUN_SET_ALERT_BUTTON_PROPERTY = 103, IBFRUN_FIND_CANVAS = 104,
    IBFRUN_CHECKBOX_CHECKED = 105, IBFRUN_FIND_GROUP = 106, IBFRUN_SET_RADIO_BUTTON_PROPERTY = 107,
    IBFRUN_FIND_ITEM = 108, IBFRUN_FIND_LOV = 109, IBFRUN_CLEAR_BLOCK = 110, IBFRUN_FIND_COLUMN_C_TO_N = 111,
    IBFRUN_ENTER_QUERY_N = 112, IBFRUN_EXECUTE_QUERY_N = 113, IBFRUN_GO_RECORD = 114, IBFRUN_HIDE_PAGE = 115,
    IBFRUN_SHOW_PAGE = 116, IBFRUN_FIND_EDITOR = 117, IBFRUN_CLEAR_MESSAGE = 118, IBFRUN_GET_MESSAGE = 119,
    IBFRUN_ENTER_QUERY_NN = 120, IBFRUN_EXECUTE_QUERY_NN = 121, IBFRUN_CLEAR_FORM = 122, IBFRUN_EXIT_FORM = 123,
    IBFRUN_FIND_MENU_ITEM = 124, IBFRUN_SET_RELATION_PROPERTY = 125, IBFRUN_GET_PARAMETER_LIST = 126,
    IBFRUN_FIND_WINDOW = 127, IBFRUN_GET_BLOCK_PROPERTY = 128, IBFRUN_GET_RELATION_PROPERTY = 129,
    IBFRUN_ANCHOR_VIEW = 130, IBFRUN_MOVE_VIEW = 131, IBFRUN_RESIZE_VIEW = 132, IBFRUN_EXECUTE_QUERY_NNN = 133,
    IBFRUN_ENTER_QUERY_NNN = 134, IBFRUN_GET_GROUP_CHAR_CELL = 135, IBFRUN_GET_GROUP_DATE_CELL = 136,
    IBFRUN_MESSAGE_CN = 137, IBFRUN_GET_GROUP_NUMBER_CELL = 138, IBFRUN_GET_GROUP_ROW_COUNT = 139,
    IBFRUN_BLOCK_CHARACTERISTIC = 140, IBFRUN_FIND_RELATION = 141, IBFRUN_GET_FORM_PROPERTY_CN = 142,
    IBFRUN_GET_GROUP_SELECTION = 143, IBFRUN_GET_ITEM_PROPERTY = 144, IBFRUN_GET_MENU_ITEM_PROPERTY = 145,
    IBFRUN_POPULATE_GROUP = 146, IBFRUN_POPULATE_GROUP_WITH_QUERY = 147, IBFRUN_SHOW_ALERT = 148,
    IBFRUN_SHOW_EDITOR_IC = 149, IBFRUN_SHOW_EDITOR_ICFF = 150, IBFRUN_NAME_IN = 151, IBFRUN_FIND_VIEW = 152,
    IBFRUN_SET_ITEM_PROPERTY = 153, IBFRUN_SET_VIEW_PROPERTY = 154, IBFRUN_CHANGE_ALERT_MESSAGE = 155,
    IBFRUN_SET_CANVAS_PROPERTY = 156, IBFRUN_CONVERT_OTHER_VALUE = 157, IBFRUN_GET_WINDOW_PROPERTY = 158,
    IBFRUN_GET_CANVAS_PROPERTY = 159, IBFRUN_SET_BLOCK_PROPERTY_INN = 160, IBFRUN_SET_FORM_PROPERTY_CNN = 161,
    IBFRUN_RUN_PRODUCT = 162, IBFRUN_DELETE_GROUP = 163, IBFRUN_DELETE_GROUP_ROW = 164, IBFRUN_FIND_FORM = 165,
    IBFRUN_DELETE_TIMER = 166, IBFRUN_GET_FORM_PROPERTY_IN = 167, IBFRUN_SET_FORM_PROPERTY_INN = 168,
    IBFRUN_CALL_FORM = 169, IBFRUN_GET_VIEW_PROPERTY = 170, IBFRUN_DBMS_ERROR_TEXT = 171,
    IBFRUN_GET_PARAMETER_ATTR = 172, IBFRUN_SET_PARAMETER_ATTR = 173, IBFRUN_SET_FORM_PROPERTY_INC = 174,
    IBFRUN_ENFORCE_COLUMN_SECURITY = 175, IBFRUN_MERROW_DDL = 176, IBFRUN_GO_ITEM = 177,
    IBFRUN_UNSET_GROUP_SELECTION = 178, IBFRUN_IMAGE_ADD = 179, IBFRUN_FORM_FAILURE = 180, IBFRUN_FORM_FATAL = 181,
    IBFRUN_FORM_SUCCESS = 182, IBFRUN_IMAGE_AND = 183, IBFRUN_FIND_TIMER = 184, IBFRUN_IMAGE_SUBTRACT = 185,
    IBFRUN_VALIDATE = 186, IBFRUN_IMAGE_XOR = 187, IBFRUN_IMAGE_ZOOM = 188, IBFRUN_SET_ALERT_PROPERTY = 189,
    IBFRUN_ERROR_TEXT = 190, IBFRUN_ERROR_TYPE = 191, IBFRUN_SET_PROPERTY = 192, IBFRUN_SET_BLOCK_PROPERTY_INC = 193,
    IBFRUN_GET_PROPERTY = 194, IBFRUN_READ_IMAGE_FILE = 195, IBFRUN_FIRE_EVENT = 196, IBFRUN_SET_VALUE_PROPERTY = 197,
    IBFRUN_RESET_GROUP_SELECTION = 198, IBFRUN_GET_VALUE_PROPERTY = 199, IBFRUN_ERROR_CODE = 200,
    IBFRUN_SCROLL_CANVAS = 201, IBFRUN_SELECT_ALL = 202, IBFRUN_INVOKE_METHOD = 203, IBFRUN_SET_GROUP_CHAR_CELL = 204,
    IBFRUN_SET_GROUP_DATE_CELL = 205, IBFRUN_SET_GROUP_NUMBER_CELL = 207, IBFRUN_SET_GROUP_SELECTION = 208,
    IBFRUN_SET_LOV_COLUMN_PROPERTY = 209, IBFRUN_SET_MENU_ITEM_PROPERTY = 210, IBFRUN_SET_TIMER = 212,
    IBFRUN_REPLACE_CONTENT_CANVAS = 213, IBFRUN_SHOW_LOV_I = 214, IBFRUN_SHOW_LOV_IFF = 215,
    IBFRUN_WRITE_IMAGE_FILE = 216, IBFRUN_GET_GROUP_RECORD_NUMBER_ID = 217, IBFRUN_GET_GROUP_RECORD_NUMBER_IC = 218,
    IBFRUN_GET_GROUP_RECORD_NUMBER_IO = 219, IBFRUN_GET_APPLICATION_PROPERTY = 220, IBFRUN_SHOW_DOCUMENT = 221,
    IBFRUN_EDIT_FIELD_FFFF = 230, IBFRUN_FIND_OLE_VERB = 231, IBFRUN_GET_VERB_COUNT = 232, IBFRUN_GET_VERB_NAME = 233,
    IBFRUN_EXEC_VERB = 234, IBFRUN_SERVER_ACTIVE = 235, IBFRUN_CLOSE_SERVER = 236, IBFRUN_COLLECT = 237,
    IBFRUN_ADD_CLASS = 238, IBFRUN_ADD_EVENT = 239, IBFRUN_ENABLE_CLASS = 240, IBFRUN_DISABLE_CLASS = 241,
    IBFRUN_START_EVENT = 242, IBFRUN_END_EVENT = 243, IBFRUN_POINT_EVENT = 244, IBFRUN_INITIALIZE_CONTAINER = 245,
    IBFRUN_REPLACE_MENU = 250, IBFRUN_ADD_LIST_ELEMENT = 251, IBFRUN_GET_LIST_ELEMENT_LABEL = 252,
    IBFRUN_GET_LIST_ELEMENT_VALUE = 253, IBFRUN_GET_LIST_ELEMENT_COUNT = 254, IBFRUN_DELETE_LIST_ELEMENT = 255,
    IBFRUN_POPULATE_LIST = 256, IBFRUN_RETRIEVE_LIST = 257, IBFRUN_CLEAR_LIST = 258, IBFRUN_DISPLAY_PAGE = 260,
    IBFRUN_CHECK_RECORD_UNIQUENESS = 261, IBFRUN_GENERATE_SEQUENCE_NUMBER = 262, IBFRUN_GO_FORM = 263,
    IBFRUN_NEXT_FORM = 264, IBFRUN_PREVIOUS_FORM = 265, IBFRUN_OPEN_FORM = 266, IBFRUN_CLOSE_FORM = 267,
    IBFRUN_SET_APPLICATION_PROPERTY = 268, IBFRUN_PASTE_REGION = 270, IBFRUN_CREATE_PARAMETER_LIST = 271,
    IBFRUN_ADD_PARAMETER = 272, IBFRUN_DESTROY_PARAMETER_LIST = 273, IBFRUN_CREATE_TIMER = 276,
};
// The public constants of the built-in packages that the dispatcher's actions decide by, by
// their package names (the numbers are what compiled form code passes).
enum : int32_t {
    IBPC_PROPERTY_ON = 4, IBPC_PROPERTY_OFF = 5, IBPC_X_POS = 32, IBPC_Y_POS = 33, IBPC_CURRENT_FORM = 47,
    IBPC_CALLING_FORM = 48, IBPC_UNIQUE_KEY = 65, IBPC_IMMEDIATE = 66, IBPC_DELAYED = 67, IBPC_OPEN_AT_COMMIT = 70,
    IBPC_CLOSE_AT_COMMIT = 71, IBPC_SAVEPOINT_NAME = 72, IBPC_USERNAME = 73, IBPC_PASSWORD = 74,
    IBPC_CONNECT_STRING = 75, IBPC_UPDATEABLE_PRIMARY_KEY = 77, IBPC_NON_UPDATEABLE_PRIMARY_KEY = 78,
    IBPC_TIMER_NAME = 84, IBPC_GROUP_NAME = 143, IBPC_LOV_SIZE = 144, IBPC_AUTO_REFRESH = 145, IBPC_COORDINATED = 161,
    IBPC_NON_COORDINATED = 163, IBPC_SAME_RECORD = 192, IBPC_CHANGE_RECORD = 193, IBPC_CHANGE_BLOCK = 194,
    IBPC_OPERATING_SYSTEM = 251, IBPC_USER_INTERFACE = 252, IBPC_DATASOURCE = 253, IBPC_VERSION = 254,
    IBPC_DISPLAY_WIDTH = 255, IBPC_DISPLAY_HEIGHT = 256, IBPC_CURRENT_FORM_NAME = 257,
    IBPC_USER_NLS_CHARACTER_SET = 259, IBPC_USER_NLS_LANG = 260, IBPC_USER_NLS_LANGUAGE = 261,
    IBPC_USER_NLS_TERRITORY = 262, IBPC_CURSOR_STYLE = 263, IBPC_DEFAULT_SCOPE = 301, IBPC_FORM_SCOPE = 302,
    IBPC_BLOCK_SCOPE = 303, IBPC_RECORD_SCOPE = 304, IBPC_ITEM_SCOPE = 305, IBPC_FORM_NAME = 308, IBPC_FILE_NAME = 309,
    IBPC_GENERAL_EXCEPTION = 316, IBPC_NO_EXCEPTION = 317, IBPC_SPECIFIC_EXCEPTION = 318, IBPC_LEFT_TO_RIGHT = 576,
    IBPC_RIGHT_TO_LEFT = 577, IBPC_POSITION = 1402, IBPC_TITLE = 1412, IBPC_WIDTH = 1508, IBPC_HEIGHT = 1509,
    IBPC_APPLICATION_INSTANCE = 1537,
};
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
