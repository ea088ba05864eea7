// What the handler files of the built-in interface table share: the handler form, the
// result stores that set the pending error word, and the registration of each file's
// handlers in the table.
#pragma once

#include "builtin_cells.h"
#include "qro_builtins.h"

#include "quarro_engine.h"
#include "runtime_internal.h"

namespace qro_builtins {

// Stores a character result (no value: NULL) into the slot at cell i; a store that fails
// leaves its status in the pending error word.
void store_text(const cells &, int i, const text &value);
// Stores a number value (null: NULL) with rounding into the number slot at cell i.
void store_number(const cells &, int i, const uint8_t *value);

void register_character_builtins(qro_builtin_handler *table);
void register_numeric_builtins(qro_builtin_handler *table);
void register_host_builtins(qro_builtin_handler *table);

} // namespace qro_builtins
