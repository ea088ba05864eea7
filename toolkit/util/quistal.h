// The toolkit's utility layer in one include: context block, memory manager and the
// modules that stand on them.
#pragma once

#include "ut_context.h"
#include "ut_memory.h"
