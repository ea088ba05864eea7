// Units the compiler writes itself and the two ways a compiled unit leaves the compiler.
//
// Entry points: plst2d (compiles a generated Quarro text inside the running compile),
// pssgld with pssg_user_unit and pssg_sequence_unit (units for database users and sequences),
// pssgtb (the declaration unit of a table, from the database's description of its columns),
// psswrf, pssrdf, pssgfn, dllfopen, pss_open_unit_file (unit files) and plipcf (the C image).
#pragma once

#include "quarro_engine.h"

#include <stdint.h>
#include <stdio.h>

// ---- Compile pipeline for generated units

// The code-generation step of a generated compile: the code-generation driver (plscod), which
// generates the declaration-only unit and marks it loaded. Null leaves such a unit analysed
// (state 2) without code.
using plst2d_code_step = int32_t (*)(runtime_session *, uint32_t root);
extern plst2d_code_step plst2d_code_generator;

// Compiles `text` (NUL-terminated, single-byte) as a library unit while the host's source,
// option text and standards flagging are switched to the generated text, "PU" and off.
// A negative syntax result; else the unit slot, or -101 when the analysis failed.
int32_t plst2d(runtime_session *, const char *text, const char *name);

// The compile context's error words, current unit and pending unit, put back when the holder
// goes: a generated compile's errors and units do not outlive it. (The rest of the context,
// the message file it may have opened among it, stays as the nested compile left it.)
struct pss_saved_context {
    runtime_session *s;
    int32_t failure, status, check;
    library_unit *current, *pending;
    explicit pss_saved_context(runtime_session *s_)
        : s(s_), failure(s_->failure), status(s_->status), check(s_->check), current(s_->current), pending(s_->pending)
    {
    }
    ~pss_saved_context()
    {
        s->failure = failure;
        s->status = status;
        s->check = check;
        s->current = current;
        s->pending = pending;
    }
    pss_saved_context(const pss_saved_context &) = delete;
    pss_saved_context &operator=(const pss_saved_context &) = delete;
};

// ---- SQL-derived units

enum : int32_t {
    PSSG_KIND_USER = 1,
    PSSG_KIND_SEQUENCE = 3,
    PSSG_KIND_TABLE = 4,
    PSSG_NAME_MAX = 30,           // longest user, schema or sequence name put into a text
    PSSG_CHECK_LONG_SEQUENCE = 60301,
    PSSG_MSG_NO_CURSOR = 990,
    PSSG_MSG_COLUMN_TYPE = 901,
    PSSG_DESCRIBE_END = 1007,     // describe: the position lies past the last column
    PSSG_NO_CURSOR_LEFT = 1000,
};

// The slot (above 0) of the unit made for a name: a user package, else a sequence package,
// else a table declaration unit; -1 when the name is none of them.
int32_t pssgld(runtime_session *, const char *database, const char *schema, const char *name);
library_unit *pssg_user_unit(runtime_session *, const char *name);
library_unit *pssg_sequence_unit(runtime_session *, const char *schema, const char *name);
// The slot of the table's declaration unit, 0 when none could be built.
int32_t pssgtb(runtime_session *, const char *database, const char *schema, const char *table);

// ---- Unit image files and the C image

// The record pssrdf fills: the block (taken through the host's allocate operation), its
// size and its used length.
struct pss_file_buffer {
    uint8_t *data;
    uint32_t size;
    uint32_t length;
};

// Writes the 4-byte length (most significant byte first) and the bytes; closes the file and
// returns what closing returned.
int32_t psswrf(runtime_session *, FILE *, const pss_file_buffer *);
// Reads a unit file; the length read, 0 for a null file or one that is shorter than its
// length word says (then nothing is allocated). Closes the file.
uint32_t pssrdf(runtime_session *, FILE *, pss_file_buffer *);
// Composes directory + base (before the first ".", 8 characters at most) + "." + extension
// (given, else the name's own after its first ".", 3 characters at most). 0, or 1 when the
// result does not fit `capacity` (the destination is then empty).
int32_t pssgfn(runtime_session *, char *destination, uint32_t capacity, const char *directory, const char *name,
               const char *extension);
FILE *dllfopen(const char *path, const char *mode);
// Opens a unit file named as pssgfn names it ("w" when writing, else "r"); null when the
// name does not fit 80 bytes or the file does not open.
FILE *pss_open_unit_file(runtime_session *, const char *directory, const char *name, const char *extension,
                         int32_t write);

enum : int32_t { PLIPCF_TREE = 2, PLIPCF_PLAIN = 128 };
// Prints the unit as C source data under the exported table `table_name`; 0, or 1 for a null
// file. Flags: PLIPCF_TREE also writes the tree parts; PLIPCF_PLAIN drops the "_PTR" and
// "PTR_" decorations.
int32_t plipcf(runtime_session *, void *, library_unit *, FILE *, const char *table_name, int32_t flags);
