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

// Step flags the engine itself reads or sets.
inline constexpr uint32_t IFMI_QUERY_REFUSED = 0x01000000;
inline constexpr uint32_t IFMI_CHANGES_VALUE = 0x00000200;
inline constexpr uint32_t IFMI_FROM_PREVIOUS_ITEM = 0x10000000;

// The command property table's word for a code (0 outside -89 to 94).
uint32_t ifmi_command_flags(int32_t code);
// Makes the step carry another code, with that code's default flags.
void ifmi_recode(ifmi *step, int32_t code, uint32_t extra);
