// Program units of a report rebuilt from their encoded records (qrounit_create_unit).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "dep.h"

// Statuses pushed on the common-area error stack.
enum : uint32_t {
    QROUNIT_NO_RECORD = 0x191E4781u,     // no record
    QROUNIT_PART_MISSING = 0x191E4782u,  // a requested part is missing, or the unit cannot be made
    QROUNIT_BREAKPOINT = 0x191E4783u,    // the breakpoint list cannot be read
    QROUNIT_VERSION = 0x191E4786u,       // the record's version is 2 or above
};
// Request bits: 0x3000 name, 0x0003 first text, 0xC000 second text, 0x30000 third text,
// 0x10 large object, 0x100000 value, 0x10000000 and 0x20000000 passed on, 0x80000000 the
// breakpoints, QROUNIT_ALL_PARTS every part the record holds.
enum : uint32_t { QROUNIT_ALL_PARTS = 0x40000000u };

// Decodes `length` bytes of an encoded unit record into a new program unit of the session
// (in namespace `ns` when given; its large object is loaded into `library`). Null with a
// status pushed on failure.
dep_progunit *qrounit_create_unit(ca_context *context, dep_session *session, dep_namespace *ns,
                                  library_unit *library, const uint8_t *record, size_t length, uint32_t request,
                                  uint32_t breakpoint_mask);

// The display line of a program unit (a library's list shows one per unit): the session's
// message 0x191CB102 formatted with `text` and the name of the unit kind, at most 79
// characters. Empty, with the status pushed, when the message cannot be had.
enum : uint32_t { QROUNIT_DISPLAY_LINE = 0x191CB102u };
std::string qrounit_format_name(ca_context *context, dep_session *session, const char *text, uint32_t kind);
