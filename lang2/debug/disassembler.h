// The m-code disassembler of istrond: a unit's code as text, one instruction a line, for
// traces, dumps and the debugger.
#pragma once

#include "mcode.h"

#ifdef __cplusplus
extern "C" {
#endif

// An output routine in the manner of printf; with none, the kernel's print is used.
typedef void (*pfr_output)(void *data, const char *format, ...);

// Lists every instruction of the unit's code.
void pfrdisall(psi_engine_context *ectx, pl_library_unit *unit, pfr_output out, void *data);

// Lists the instruction at `address`, a byte of page `page` of the unit's stored code, with
// its entry annotation; returns the address after it (the page's end when the page ends
// inside it).
const uint8_t *pfrdis(psi_engine_context *ectx, pl_library_unit *unit, uint32_t page, const uint8_t *address,
                      pfr_output out, void *data);

#ifdef __cplusplus
}
#endif
