// The cursor cache's own constants beside the records and calls that runtime_internal.h
// shares with the interpreter: entry flags, the host status area's layout and the database
// answers the cache acts on.
#pragma once

#include "runtime_internal.h"

// Entry flags: the low seven bits say how the entry is used; bit 7 marks an entry made on
// demand outside the ring.
enum : uint8_t {
    CUH_FLAG_FREE = 1, CUH_FLAG_IN_USE = 2, CUH_FLAG_RELEASED = 3, CUH_FLAG_USE_MASK = 0x7F,
    CUH_FLAG_OFF_RING = 0x80,
};

// Datatypes whose length prefix the fetch check updates: 1 text (16-bit length just before
// the value), 2 number (length byte just before it).
enum : uint8_t { CUH_TEXT = 1, CUH_NUMBER = 2 };

// Host status area as the status entry returns it.
enum : uint32_t {
    CUH_STATUS_ROWS = 0, CUH_STATUS_CODE = 4, CUH_STATUS_FLAGS = 19, CUH_STATUS_ROW_ID = 20,
    CUH_STATUS_CHANGED = 0x02,
};

// Database answers the cache acts on, and how often a refused parse is retried.
enum : int32_t { CUH_NO_CURSOR_LEFT = 1000, CUH_PARSE_RETRY = 604, CUH_PARSE_RETRIES = 6 };
