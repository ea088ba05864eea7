// The engine's SQL texts of privilege checks: for a unit that describes a table or view, the
// DELETE, INSERT, SELECT or UPDATE statement on it that the host parses to learn whether the
// session may do that.
#pragma once

#include "istrond.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Operation codes: 8 delete, 64 insert, 512 select, 1024 update; 256 and 4096 check nothing.
// The bitmap's bit 0 selects ROWLABEL, bit k the table's k-th column (bit k is bit k mod 8 of
// byte k / 8); it must hold a bit for every column. 0 allowed (or not checked), 1 refused for
// lack of privilege (1031), 2 another failure.
int32_t pssgpr(psi_engine_context *ectx, uint32_t unused, pl_library_unit *unit, const uint8_t *bitmap,
               uint16_t code);

#ifdef __cplusplus
}
#endif
