// The user-side SQL interface: host callbacks over the database call interface for a host
// that logs on itself. psuift fills a host callback table with them; the host registers its
// logon area with psu_register_logon and answers the handle from its call-handle slot (3).
#pragma once

#include "mcode.h"
#include "remote.h"

#include "db.h"

#ifdef __cplusplus
extern "C" {
#endif

// Clears the 52 slots of `table` and sets the interface's: 0 to 2, 12, 20, 23, 28 to 32, 34 to 37
// and 40.
void psuift(psi_host_callback *table);
// The call handle (1 and up) of a logon area, 0 when the process holds as many as it can.
uint32_t psu_register_logon(psi_engine_context *ectx, upi_logon_area *lda);
// Closes what the interface holds and gives back its table; the process tear-down calls it.
void psu_release_logons(kg_context *ctx, psi_process_record *process);

// What the library cache asks psuldx to load: the unit's kind, 1 (a specification or a
// stand-alone unit, file type 9) or 2 (a body, file type 11), and the part sets to read.
typedef struct psu_load_request {
    uint8_t kind;
    uint32_t set_flags;
} psu_load_request;
// Loads the unit from its flat file (pss_write_unit_file's): 1, or 0 for a unit of another
// kind or without a file. A file that does not read raises 60202, 60204 or the image
// reader's errors.
intptr_t psuldx(psi_engine_context *ectx, uint32_t host, pl_library_unit *unit, const psu_load_request *request);

// Slot 23: hands a unit's remote call to the database's remote procedure service with the
// fifteen words of the remote-call driver (the name area, its length, the third text's length
// and position, the signature and its word count, the transfer callback, the remote-call
// state, the out word, the error text, its length, the protocol level, the signature format,
// its copy and the carried-out flag). A debugger following a remote call made under one
// answers 3127 with the database's message in the error text and no call made. A third text
// that runs outside the name area raises 77701.
intptr_t psurpc(psi_engine_context *ectx, uint32_t host, uint32_t lda, const char *names, uint32_t names_length,
                uint32_t third_length, uint32_t third_position, const uint32_t *signature, uint32_t words,
                int32_t (*transfer)(uint32_t, per_remote_state *), per_remote_state *state, uint32_t *out_word,
                char *error_text, uint32_t *error_length, uint32_t level, uint32_t format, uint32_t *format_copy,
                uint32_t *carried_out);

intptr_t psudbf(psi_engine_context *ectx, uint32_t host);
intptr_t psumsg(psi_engine_context *ectx, uint32_t host, int32_t a, int32_t b, int32_t c, int32_t d, const char *text);
intptr_t psugml(psi_engine_context *ectx, uint32_t host, uint32_t lda, char *buffer, int32_t size);
intptr_t psusta(psi_engine_context *ectx, uint32_t host, uint32_t lda);
intptr_t psuopn(psi_engine_context *ectx, uint32_t host, uint32_t lda, uint32_t *cursor);
// Slots 29, 30, 35 and 36 first hand a statement record's database cursor over from its
// previous cursor when the record says it moved (cursor flags bit 0x40).
intptr_t psucls(psi_engine_context *ectx, uint32_t host, uint32_t lda, uint32_t cursor, pl_library_unit *unit,
                pmc_host_cursor *record);
intptr_t psuosq(psi_engine_context *ectx, uint32_t host, uint32_t lda, uint32_t cursor, const char *text,
                uint32_t length);
intptr_t psunal(psi_engine_context *ectx, uint32_t host, uint32_t lda, pmc_host_cursor *statement,
                pl_library_unit *unit);
// A statement's bind and define positions, from 1: the external type always; then, for a
// position with a value (buffer) address, kind 2, short length 0 and the address, length and
// indicator address (a define's returned-length address too); otherwise kind 1 and the short
// length the entry's length, the other outputs as they were. A statement without the array
// is internal error 60102, a position past its count 60103.
void pssbig(psi_engine_context *ectx, uint32_t unused, const pmc_host_cursor *statement, uint32_t position,
            uint16_t *type, uint8_t *kind, uint32_t *short_length, uint8_t **value, uint32_t *length,
            int16_t **indicator);
void pssdig(psi_engine_context *ectx, uint32_t unused, const pmc_host_cursor *statement, uint32_t position,
            uint16_t *type, uint8_t *kind, uint32_t *short_length, uint8_t **buffer, uint32_t *length,
            int16_t **indicator, uint16_t **returned_length, uint32_t *zero1, uint32_t *zero2);
intptr_t psuexe(psi_engine_context *ectx, uint32_t host, uint32_t lda, uint32_t cursor,
                const pmc_host_cursor *statement, uint32_t count);
intptr_t psufcn(psi_engine_context *ectx, uint32_t host, uint32_t lda, uint32_t cursor, uint32_t rows,
                const pmc_host_cursor *statement, uint32_t count);
intptr_t psuexf(psi_engine_context *ectx, uint32_t host, uint32_t lda, pmc_host_cursor *record);
intptr_t psufch(psi_engine_context *ectx, uint32_t host, uint32_t lda, pmc_host_cursor *record);
intptr_t psucan(psi_engine_context *ectx, uint32_t host, uint32_t lda, uint32_t cursor);
intptr_t psugbc(psi_engine_context *ectx, uint32_t host, uint32_t bind, int32_t *type, int32_t *size, uint8_t *byte,
                int32_t *count);
intptr_t psualc(psi_engine_context *ectx, uint32_t host, uint32_t size);
intptr_t psufre(psi_engine_context *ectx, uint32_t host, void *block);
intptr_t psurlc(psi_engine_context *ectx, uint32_t host, void *block, uint32_t unused, uint32_t size);
intptr_t psunoc(psi_engine_context *ectx, uint32_t host);
// The eighteen-word operation of the call interface with words 4 and 5, the low 16 bits of word
// 6, words 7 and 8, word 13 (1 when 0), 0 and words 9 to 12; the block it gives back is freed.
// Its status.
intptr_t psuall(psi_engine_context *ectx, uint32_t host, uintptr_t w3, uintptr_t w4, uintptr_t w5, uintptr_t w6,
                uintptr_t w7, uintptr_t w8, uintptr_t w9, uintptr_t w10, uintptr_t w11, uintptr_t w12, uintptr_t w13);
// Describes select item `position` of the statement parsed on `cursor`: its internal size and
// type, its name (capacity in *name_length, its length back), display size, precision, scale
// and whether it allows nulls; the last two words are reserved and must be 0. 1007 past the
// last item.
intptr_t psudsc(psi_engine_context *ectx, uint32_t host, uint32_t lda, uint32_t cursor, uint32_t position,
                int32_t *size, int16_t *type, char *name, int32_t *name_length, int32_t *display_size,
                int16_t *precision, int16_t *scale, int16_t *nulls_allowed, uintptr_t reserved1, uintptr_t reserved2);

#ifdef __cplusplus
}
#endif
