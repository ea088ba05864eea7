// The session's global variables: named texts that every form of the invocation shares,
// kept on the engine context newest first and named without their "GLOBAL." prefix.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"

inline constexpr size_t ICKDS_GLOBAL_NAME_MAX = 30;

struct ickds_global {
    char name[ICKDS_GLOBAL_NAME_MAX];  // not terminated
    size_t length;
    char *value;                       // terminated
    ickds_global *next;                // older
    ickds_global *previous;            // newer
    void *navigator_node;              // the debugger's node, when it shows globals
};

// 0 with the record, or 2008.
int32_t ickds_find_global(pifgc context, const char *name, size_t length, ickds_global **global);
// 0, or 1 when the global cannot be created (failure code 816 on the run); a name longer
// than 30 characters is refused so that two long names never share one global.
int32_t ickds_set_global(pifgc context, const char *name, size_t length, const char *value, size_t value_length);
void ickds_erase_global(pifgc context, const char *name, size_t length);
void ickds_erase_all_globals(pifgc context);
int32_t ickds_global_count(pifgc context);
// The global at a position (0 the newest); *reached is the position reached.
ickds_global *ickds_global_at(pifgc context, int32_t position, int32_t *reached);
// 0 with the value, or 2008 after message 124 with the name.
int32_t ifz_global_value(pifgc context, const char *name, size_t length, const char **text);
// The parts of a global record by kind; the name's length by IFSY_GLOBAL_NAME_LENGTH.
enum : int32_t {
    IFSY_GLOBAL_NAME = 1, IFSY_GLOBAL_NAME_LENGTH = 2, IFSY_GLOBAL_VALUE = 3, IFSY_GLOBAL_NEXT = 4,
    IFSY_GLOBAL_PREVIOUS = 5, IFSY_GLOBAL_NODE = 6,
};
const void *ifsy_global_part(pifgc context, const ickds_global *global, int32_t kind);
size_t ifsy_global_length(pifgc context, const ickds_global *global, int32_t kind);
