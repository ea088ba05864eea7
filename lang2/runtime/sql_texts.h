// The engine's SQL texts of privilege checks (for a unit that describes a table or view, the
// DELETE, INSERT, SELECT or UPDATE statement on it that the host parses to learn whether the
// session may do that), and the flat files a unit's parts are kept in outside the database.
#pragma once

#include "istrond.h"

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Operation codes: 8 delete, 64 insert, 512 select, 1024 update; 256 and 4096 check nothing.
// The bitmap's bit 0 selects ROWLABEL, bit k the table's k-th column (bit k is bit k mod 8 of
// byte k / 8); it must hold a bit for every column. 0 allowed (or not checked), 1 refused for
// lack of privilege (1031), 2 another failure.
int32_t pssgpr(psi_engine_context *ectx, uint32_t unused, pl_library_unit *unit, const uint8_t *bitmap,
               uint16_t code);

// ---- Flat unit files. A file is a sequence of part records: a 32-bit element count and a
// 32-bit kind code (little-endian), then the elements: kind 8 or 24 one-byte, 25 two-byte and
// 29 four-byte elements, each little-endian. The first record (kind 8) is the unit's name, so
// that two units whose names share one 8.3 file name never take each other's file.

// The file name DIRECTORY + BASE + "." + EXTENSION: the directory given, else $EXD, else none;
// the unit name (default "DECLARE ") up to its first ".", at most 8 characters; the extension
// given, else the name's after its ".", at most 3. 0, or 1 (the buffer cleared) when it does
// not fit.
int32_t pssgfn(psi_engine_context *ectx, char *destination, uint32_t size, const char *directory, const char *name,
               const char *extension);
// Opens a unit's file for writing (its name record written) or for reading (its name record
// read and checked); null when the name cannot be built, the file cannot be opened, or the
// file there is another unit's (its contents then stay as they are).
FILE *pssouf(psi_engine_context *ectx, const char *directory, const char *name, const char *extension, int write);
// Writes one part record: 0, or 1 when the file refuses the bytes or the kind has no element
// size (its count is then written with no elements).
int32_t pssupw(FILE *file, uint32_t count, const void *elements, uint32_t kind);
// Reads one part record into a block from the call heap ("PSSIMB: bam buffer"): its element
// count. A record cut short, of an unknown kind or larger than what is left of the file raises
// internal error 60202 (its two words) or 60204 (its elements).
uint32_t pssupr(psi_engine_context *ectx, FILE *file, void **block);

// A unit's flat file holds, after its name record, the unit's image (the bytes pkwbf makes of
// the part sets in set_flags) in one-byte part records. The extension is "exs" for a unit of
// file type 9 and "exb" for one of file type 11. 0, or 1 when the file cannot be opened or
// written (a file of another unit of the same 8.3 name among them).
int32_t pss_write_unit_file(psi_engine_context *ectx, const char *directory, pl_library_unit *unit,
                            uint8_t file_type, uint32_t set_flags);

#ifdef __cplusplus
}
#endif
