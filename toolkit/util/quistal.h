// The toolkit's utility layer in one include: context block, memory manager, error stack,
// hash tables, string operations, quarks, property lists, key bindings and character sets.
#pragma once

#include "ut_charset.h"
#include "ut_context.h"
#include "ut_error.h"
#include "ut_hash.h"
#include "ut_keybind.h"
#include "ut_memory.h"
#include "ut_proplist.h"
#include "ut_quark.h"
#include "ut_string.h"
