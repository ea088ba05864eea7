// Steps of the engine's action queue: a command code with its flags and arguments, and the
// command property table whose word for a code every new step carries.
#pragma once

#include <cstdint>

struct ifma;

struct ifmi {
    ifmi *next;
    int32_t ifmi_ccd;  // the command code
    uint32_t ifmi_flg;
    ifma *ifmi_arg;    // the first argument node
    char *text;        // owned, or none
};
using hifmi = ifmi *;

// The command codes of steps, by the names of the operator's built-ins, the key functions and the
// macro keywords for them; a code none of them names is named by what its step does.
enum ifmi_command : int32_t {
    IFMI_SYNCHRONIZE_FORM = -89,
    IFMI_CLOSE_FORM = -87,
    IFMI_OPEN_FORM = -86,
    IFMI_PREVIOUS_FORM = -85,
    IFMI_NEXT_FORM = -84,
    IFMI_GO_FORM = -83,
    IFMI_SET_ITEM_VALUE = -82,
    IFMI_VALIDATE = -81,
    IFMI_ENFORCE_COLUMN_SECURITY = -80,
    IFMI_SYNCHRONIZE_BLOCKS = -79,
    IFMI_SELECT_ALL = -78,
    IFMI_MENU_START = -76,
    IFMI_CONVERT_OTHER_VALUE = -75,  // an item type maps a value none of its elements has
    IFMI_CALL_FORM = -74,
    IFMI_TAKE_TIMER_EXPIRY = -72,
    IFMI_RESTART_TIMER = -71,
    IFMI_PUSH_TRIGGER = -70,
    IFMI_LOGON = -69,
    IFMI_SELECT_RECORDS = -66,
    IFMI_AUTONAVIGATE = -62,
    IFMI_FORM_ABORTED = -60,
    IFMI_HEAD = -59,
    IFMI_DO_KEY = -57,
    IFMI_DISPLAY_PAGE = -56,
    IFMI_MOUSE = -55,
    IFMI_SHOW_MENU = -54,
    IFMI_HIDE_MENU = -53,
    IFMI_REPLACE_MENU = -52,
    IFMI_POST = -50,
    IFMI_DISPLAY = -48,
    IFMI_SET = -47,
    IFMI_ANCHOR_VIEW = -46,
    IFMI_MOVE_VIEW = -45,
    IFMI_RESIZE_VIEW = -44,
    IFMI_HIDE_PAGE = -43,
    IFMI_SHOW_PAGE = -42,
    IFMI_TEXT = -41,
    IFMI_FIRST_RECORD = -40,
    IFMI_LAST_RECORD = -39,
    IFMI_DEFAULT = -38,
    IFMI_GO_RECORD = -36,
    IFMI_MACRO = -35,
    IFMI_HOST = -34,
    IFMI_ERASE = -33,
    IFMI_COPY = -32,
    IFMI_KEY_NOT_AVAILABLE = -31,
    IFMI_END_TRIGGER = -30,
    IFMI_GO_STEP = -29,
    IFMI_MESSAGE = -27,
    IFMI_BELL = -26,
    IFMI_END_STEP = -25,
    IFMI_RETURN_TO_START = -23,
    IFMI_GOTO = -22,
    IFMI_CALL_QUERY_ONLY = -21,
    IFMI_WHEN = -20,
    IFMI_CASE = -19,
    IFMI_SQL = -18,
    IFMI_APPEND = -17,
    IFMI_END = -16,
    IFMI_USER = -15,
    IFMI_LABEL = -14,
    IFMI_NEW_FORM = -12,
    IFMI_CALL_INPUT = -11,
    IFMI_ABORT_QUERY = -10,
    IFMI_CALL = -9,
    IFMI_FORM_START = -8,
    IFMI_EXECUTE_TRIGGER = -7,
    IFMI_GO_ITEM = -6,
    IFMI_VALUE = -5,
    IFMI_GO_BLOCK = -4,
    IFMI_NULL = -3,
    IFMI_NOOP = 0,
    IFMI_NEXT_ITEM = 1,
    IFMI_PREVIOUS_ITEM = 2,
    IFMI_CLEAR_ITEM = 3,
    IFMI_MOVE_LEFT = 4,
    IFMI_MOVE_RIGHT = 5,
    IFMI_UP = 6,
    IFMI_DOWN = 7,
    IFMI_BEGINNING_OF_LINE = 8,
    IFMI_END_OF_LINE = 9,
    IFMI_TOP = 10,
    IFMI_BOTTOM = 11,
    IFMI_SCROLL_UP = 12,
    IFMI_SCROLL_DOWN = 13,
    IFMI_SCROLL_LEFT = 14,
    IFMI_SCROLL_RIGHT = 15,
    IFMI_DELETE_BACKWARD = 16,
    IFMI_DELETE_CHARACTER = 17,
    IFMI_CUT = 19,
    IFMI_PASTE = 20,
    IFMI_COPY_TEXT = 21,
    IFMI_EDIT = 22,
    IFMI_RETURN_NEXT_ITEM = 27,  // Next_item as the Return key gives it
    IFMI_REFRESH_MENU = 28,
    IFMI_LIST_VALUES = 29,
    IFMI_HELP = 30,
    IFMI_REDISPLAY = 31,
    IFMI_EXIT = 32,
    IFMI_SHOW_KEYS = 35,
    IFMI_COMMIT = 36,
    IFMI_NEXT_KEY = 61,
    IFMI_CLEAR_RECORD = 62,
    IFMI_DELETE_RECORD = 63,
    IFMI_DUPLICATE_RECORD = 64,
    IFMI_CREATE_RECORD = 65,
    IFMI_NEXT_SET = 66,
    IFMI_NEXT_RECORD = 67,
    IFMI_PREVIOUS_RECORD = 68,
    IFMI_CLEAR_BLOCK = 69,
    IFMI_BLOCK_MENU = 70,
    IFMI_NEXT_BLOCK = 71,
    IFMI_PREVIOUS_BLOCK = 72,
    IFMI_CLEAR_FORM = 74,
    IFMI_ENTER = 75,
    IFMI_ENTER_QUERY = 76,
    IFMI_EXECUTE_QUERY = 77,
    IFMI_DISPLAY_ERROR = 78,
    IFMI_PRINT = 79,
    IFMI_COUNT_QUERY = 80,
    IFMI_CLEAR_TO_END_OF_LINE = 92,
    IFMI_QUERY_PARTICIPATION = 94,  // an item turns its part in enter-query mode over
};

// Step flags (ifmi_flg): what the command property table gives a step, what its producer adds
// and what the interpreter marks while it runs it. The high bits mean one thing to one command
// and another to the next (a query's modes follow).
inline constexpr uint32_t IFMI_NO_VALIDATE = 0x00000001;   // leave without validating
inline constexpr uint32_t IFMI_BACKWARD = 0x00000002;      // a backward move (Previous_item)
inline constexpr uint32_t IFMI_FORWARD = 0x00000004;       // a forward move (Next_item, Next_key)
inline constexpr uint32_t IFMI_LEAVE_ITEM = 0x00000008;    // the cursor must leave the current item,
inline constexpr uint32_t IFMI_LEAVE_RECORD = 0x00000010;  // record,
inline constexpr uint32_t IFMI_LEAVE_BLOCK = 0x00000020;   // block
inline constexpr uint32_t IFMI_DISCARDS_CHANGES = 0x00000040;  // asks whether to save them first
inline constexpr uint32_t IFMI_CHANGES_VALUE = 0x00000200;
inline constexpr uint32_t IFMI_NOT_ENTERED = 0x00004000;   // the level entered has not run its pre-trigger
inline constexpr uint32_t IFMI_LOWER_DONE = 0x00010000;    // the lower level already ran for this step
// The old-style failure rule: a step with TOLERANT and without INTOLERANT clears its frame's
// failure status and runs.
inline constexpr uint32_t IFMI_TOLERANT = 0x00040000, IFMI_INTOLERANT = 0x00200000;
inline constexpr uint32_t IFMI_DO_COMMIT = 0x00080000;      // post without asking the save question
inline constexpr uint32_t IFMI_NO_COMMIT = 0x00100000;      // never ask the save question
inline constexpr uint32_t IFMI_FULL_ROLLBACK = 0x00400000;  // FULL_ROLLBACK; clear: to the savepoint
inline constexpr uint32_t IFMI_QUERY_REFUSED = 0x01000000;
inline constexpr uint32_t IFMI_DETAILS_CLEARED = 0x02000000;
inline constexpr uint32_t IFMI_MAY_CHANGE_RECORD = 0x04000000;  // moves a block's record: its details follow
inline constexpr uint32_t IFMI_OWNS_ARGUMENTS = 0x08000000;
inline constexpr uint32_t IFMI_FROM_PREVIOUS_ITEM = 0x10000000;
inline constexpr uint32_t IFMI_NO_ROLLBACK = 0x20000000;
inline constexpr uint32_t IFMI_QUERY_ONLY = 0x40000000;     // "NEW_FORM" in QUERY_ONLY mode
inline constexpr uint32_t IFMI_PASSED_OVER = 0x80000000u;   // skipped when its frame's status is set
// The modes of a query step, and a host command's without screen handling.
inline constexpr uint32_t IFMI_FOR_UPDATE = 0x10000000, IFMI_ALL_RECORDS = 0x20000000, IFMI_NO_WAIT = 0x40000000;
inline constexpr uint32_t IFMI_NO_SCREEN = 0x10000000;

// The command property table's word for a code (0 outside -89 to 94).
uint32_t ifmi_command_flags(int32_t code);
// Makes the step carry another code, with that code's default flags.
void ifmi_recode(ifmi *step, int32_t code, uint32_t extra);
