// The statement text buffers of the engine: a chain of growable texts hung on the engine
// context, into which the block statements are generated one append at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"

struct ifksq {
    uint32_t capacity;          // 0 when the buffer could not be obtained
    uint32_t growth;            // least growth; 0: exactly what is needed plus one
    char *buffer;
    size_t write;               // the write position (bytes)
    size_t start;               // the position the buffer was set up with
    ifksq *next;
    int32_t ifks_opn;           // 1 while the text takes appends
};

int32_t ifksql_begin_statement(pifgc c, uint32_t size, uint32_t growth);
int32_t ifksql_append(pifgc c, const char *text);
int32_t ifksql_append_counted(pifgc c, const char *text, size_t length);
int32_t ifksql_append_char(pifgc c, char character);
// Appends the character under scan (mode 0 unchanged, 1 upper-cased, 2 lower-cased),
// moving scan past it when advance is set.
int32_t ifksql_append_cursor_char(pifgc c, ls_scan *scan, int32_t mode, int32_t advance);
int32_t ifksql_truncate(pifgc c, size_t characters);
int32_t ifksql_end_statement(pifgc c, const char **text);
void ifksql_pop_statement(pifgc c);
void ifksql_free_statements(pifgc c);
// Frees the engine's cursors, its last query and transaction state (engine shutdown).
void ifkdb_free_state(pifgc c);
