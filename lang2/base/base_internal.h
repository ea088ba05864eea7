// Helpers shared by the engine base's files, not exported.
#pragma once

#include "istrond.h"

// The heap a heap index names: 0 to 7 the current unit's heaps, 252 the caller's own heap,
// 254 the session heap, 255 the call heap; 253 is internal error 1004, any other 1005.
kg_heap *hep_heap_by_index(psi_engine_context *ectx, uint8_t index, kg_heap *own);
