// The runtime's built-in interface table: entry n (1 to 73) is what the built-in call
// instruction reaches with the operand -n. A handler reads its argument cells at the stack
// pointer, writes its result cells there, and reports failure only by setting the
// execution record's pending error word, which the interpreter then raises.
#pragma once

#include <stdint.h>

#include "runtime_internal.h"

enum { QRO_BUILTIN_COUNT = 73 };

// The handler of entry n, or null for an entry without one or a number outside 1 to 73.
qro_builtin_handler qro_builtin_entry(int32_t n);
