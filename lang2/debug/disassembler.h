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

// The source text of a unit is its source part (a 32-bit length, then the text, lines ending
// at line feeds); a wrapped unit's part opens with a control byte (below 9) and is not shown.

// The line annotation of a code offset (of the entries at that very offset when `exact`, else
// of the nearest lower one), with the source line: 1 when something was printed.
int pfrdisi(psi_engine_context *ectx, const pl_part_ref *descriptor, uint32_t offset, pl_library_unit *unit,
            pfr_output out, void *data, int exact, int quiet);

// Source lines first to last (last 0: to the end), or `context` lines around the current line
// (0: the line of `offset`), "->" marking it with `mark`; stops before passing `limit` bytes
// (when not 0), reporting where. 0 when the source is not available.
int pfrdlr(psi_engine_context *ectx, const pl_part_ref *descriptor, uint32_t offset, pl_library_unit *unit,
           pfr_output out, void *data, uint32_t first, uint32_t last, uint32_t context, int mark, uint32_t current,
           int check_source, uint32_t limit, uint32_t *stopped_at, uint32_t *last_asked);

#ifdef __cplusplus
}
#endif
