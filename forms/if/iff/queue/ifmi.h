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

// The command codes of the steps the engine's navigation loops carry out or hand back, by the
// names of the operator's built-ins and of the macro keywords for them.
enum ifmi_command : int32_t {
    IFMI_VALIDATE = -81,
    IFMI_MOUSE = -55,
    IFMI_FIRST_RECORD = -40,
    IFMI_LAST_RECORD = -39,
    IFMI_GO_RECORD = -36,
    IFMI_KEY_NOT_AVAILABLE = -31,
    IFMI_GO_ITEM = -6,
    IFMI_GO_BLOCK = -4,
    IFMI_NEXT_ITEM = 1,
    IFMI_PREVIOUS_ITEM = 2,
    IFMI_UP = 6,
    IFMI_DOWN = 7,
    IFMI_SCROLL_UP = 12,
    IFMI_SCROLL_DOWN = 13,
    IFMI_EDIT = 22,
    IFMI_EXIT = 32,
    IFMI_SHOW_KEYS = 35,
    IFMI_COMMIT = 36,
    IFMI_NEXT_KEY = 61,
    IFMI_CLEAR_RECORD = 62,
    IFMI_DELETE_RECORD = 63,
    IFMI_CREATE_RECORD = 65,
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
    IFMI_PRINT = 79,
    IFMI_COUNT_QUERY = 80,
};

// Step flags the engine itself reads or sets.
inline constexpr uint32_t IFMI_QUERY_REFUSED = 0x01000000;
inline constexpr uint32_t IFMI_CHANGES_VALUE = 0x00000200;
inline constexpr uint32_t IFMI_FROM_PREVIOUS_ITEM = 0x10000000;

// The command property table's word for a code (0 outside -89 to 94).
uint32_t ifmi_command_flags(int32_t code);
// Makes the step carry another code, with that code's default flags.
void ifmi_recode(ifmi *step, int32_t code, uint32_t extra);
