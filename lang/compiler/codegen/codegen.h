// The code generator of the compiler: turns the analysed tree of one unit into the unit's
// m-code, constant pool and entry points, which the runtime (sulvane) executes.
//
// Entry points: cog_generate_unit (the code-generation phase of a unit), cogtyp and cogsiz
// (type and slot size queries a host may ask without a generation), cog_loop_record (the
// layout of a cursor FOR loop's record, for a debugger).
#pragma once

#include "quarro_engine.h"

#include <stdint.h>

#include <vector>

// Generates the unit whose D_COMP_UNIT is `root` (the unit must have passed its semantic
// phase) and hands its code, constants and entry points to the unit's record. Answers 0 on
// success; 1 when the generator met a construct it cannot translate (reported to the host as
// message 1 with the construct's description, then "COG Abnormal termination"). An internal
// check ends the call through the engine's exit like any other phase.
int32_t cog_generate_unit(runtime_session *, uint32_t root);

// The base type of a type node (through a constrained subtype), with its constraint into
// `constraint` when asked (0 when none); and the size in bytes of a value slot of a type.
// Neither needs a generation in progress, so a host may size a variable with them.
uint32_t cogtyp(runtime_session *, uint32_t type, uint32_t *constraint);
uint32_t cogsiz(runtime_session *, uint32_t type, uint32_t constraint);
// The base type a declaration's type spec names (a type mark, or a mark with a constraint,
// which goes into `constraint`): what a record component or a variable is sized by.
uint32_t cog_spec_type(runtime_session *, uint32_t spec, uint32_t *constraint);

// The record of a cursor FOR loop as the generator lays it out in the frame: its fields one
// after another from the offset kept on the loop's index, each a select item of the loop's
// query with the name a program uses for it (null for an unnamed expression), the kind of
// slot the loop fetches it into and the slot's bytes. Empty for a loop of another kind, or one
// whose cursor's query another unit holds. `loop` is the D_LOOP statement.
enum cog_field_kind : uint8_t { COG_FIELD_NUMBER, COG_FIELD_TEXT, COG_FIELD_DATE };
struct cog_loop_field {
    const char *name;
    cog_field_kind kind;
    uint32_t size;
};
std::vector<cog_loop_field> cog_loop_record(runtime_session *, uint32_t loop);
