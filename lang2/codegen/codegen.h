// The code generator of istrond: an analysed unit's tree becomes items and statements of the
// generation pass, then instruction nodes with laid-out slots, then the unit's m-code part set
// that the machine in runtime/ runs.
#pragma once

#include "istrond.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pdt_generation_state pdt_generation_state;
typedef struct pdt_emission_state pdt_emission_state;
typedef struct pdt_sqltext pdt_sqltext;

// Generates the unit's m-code part set from its analysed tree: 0 done (also for a unit that
// has no code, such as a CREATE TABLE), 1 when the unit holds a construct the generator does
// not translate (the unit then has no m-code parts), 2 when the base unit STANDARD cannot be
// found. With `declarations_only` the generation pass runs and no parts are written. An
// impossible state ends the compile through an internal error of 74xxx-76xxx.
int32_t pdt_generate_unit(psi_engine_context *ectx, pl_library_unit *unit, int declarations_only);

// The generation pass over the unit's D_COMP_U node: frames, items and statements. The state
// is handed out through `out` before anything can fail, so that the caller frees it
// (pdt_free_states) however the pass ends.
pdt_generation_state *pdt_gen_comp_unit(psi_engine_context *ectx, uint32_t comp_unit, pdt_generation_state **out);
// Lowering of every frame of a generated unit: slots laid out, constants placed in the code
// descriptor, instruction nodes made; the state through `out` as above.
pdt_emission_state *pdt_gen_block(psi_engine_context *ectx, pdt_generation_state *gen, pdt_emission_state **out);
void pdt_free_states(pdt_generation_state *gen, pdt_emission_state *emit);
// Encodes the instruction nodes into 4096-byte pages (a page closed by a BRNCH to the next
// when an instruction and 7 bytes do not fit), binding jumps: the code's length.
uint32_t pdt_encode_instructions(psi_engine_context *ectx, pdt_emission_state *emit);
// Writes the MPCODE part set of the unit from the encoded code and the code descriptor.
void pdt_produce_unit_mcode(psi_engine_context *ectx, pl_library_unit *unit, pdt_emission_state *emit);

// The generation of one statement list, one condition (jumps to the true, false and null
// blocks), one loop, one call and one embedded SQL statement, on the generation state.
void pdt_gen_statements(pdt_generation_state *gen, uint32_t statement_list);
void pdt_gen_condition(pdt_generation_state *gen, uint32_t condition, uint32_t true_block, uint32_t false_block,
                       uint32_t null_block);
void pdt_gen_loop(pdt_generation_state *gen, uint32_t loop);
// A GOTO: the branch to its label's block, made at the first of the label and its GOTOs.
void pdt_gen_goto(pdt_generation_state *gen, uint32_t goto_statement);
void pdt_gen_call(pdt_generation_state *gen, uint32_t call);
void pdt_gen_sql_statement(pdt_generation_state *gen, uint32_t statement);
// Lowers statement `index` of frame `frame` into instruction nodes.
void pdt_lower_statement(pdt_emission_state *emit, uint32_t frame, uint32_t index);

// The SQL text builder: the statement's text rebuilt from its tree, each program value a bind
// ":bN" (N the bind's position, a repeated variable keeping its first number), character
// literals quoted with their quotes doubled.
pdt_sqltext *pdt_sqltext_init(psi_engine_context *ectx);
// Rebuilds the text of a query or DML statement; `is_variable` tells a program variable's
// name from a column's.
void pdt_sqltext_build(pdt_sqltext *builder, uint32_t statement, int (*is_variable)(void *, uint32_t), void *data);
// The text's length; copies it into `buffer` (room bytes, terminated) when given.
uint32_t pdt_sqltext_copy(pdt_sqltext *builder, char *buffer, uint32_t room);
// The bind expressions (tree nodes) in bind order and the INTO targets.
uint32_t pdt_sqltext_binds(pdt_sqltext *builder, const uint32_t **nodes);
uint32_t pdt_sqltext_into(pdt_sqltext *builder, const uint32_t **nodes);
// How many program values stood where a table's name belongs: such a statement is refused
// (950), since a value must never choose what a statement works on.
uint32_t pdt_sqltext_table_binds(pdt_sqltext *builder);
void pdt_sqltext_free(pdt_sqltext *builder);

#ifdef __cplusplus
}
#endif
