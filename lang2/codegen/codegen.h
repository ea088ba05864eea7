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
void pdt_gen_stmts(pdt_generation_state *gen, uint32_t statement_list);
void pdt_gen_cond(pdt_generation_state *gen, uint32_t condition, uint32_t true_block, uint32_t false_block,
                       uint32_t null_block);
void pdt_gen_loop(pdt_generation_state *gen, uint32_t loop);
// A GOTO: the branch to its label's block, made at the first of the label and its GOTOs.
void pdt_gen_goto(pdt_generation_state *gen, uint32_t goto_statement);
void pdt_gen_call(pdt_generation_state *gen, uint32_t call);
void pdt_gen_sql_statement(pdt_generation_state *gen, uint32_t statement);
// Lowers statement `index` of frame `frame` into instruction nodes.
void pdt_emit_stmt(pdt_emission_state *emit, uint32_t frame, uint32_t index);

// The SQL text builder: the statement's text rebuilt from its tree, each program value a bind
// ":bN" (N the bind's position, a repeated value keeping its first number), character
// literals quoted with their quotes doubled. The caller owns the builder; its lists' cells
// come from the caller's cell store and outlive it. Calling order: PUNALC, pun_init,
// pun_sql_text, pun_table_bind_check, pun_copy_text (into length + 1 bytes), PUNFRE.
typedef struct pun_text_builder {
    psi_engine_context *ectx;
    lis_cell_store *cells;
    char *text;               // the buffer while the capacity is at most 2048 bytes
    lis_cell *chunks;         // past that, the 2048-byte chunks in text order
    int32_t capacity;
    int32_t length;
    const char *separator;    // "," between the elements of every list
    uint32_t state;           // 1 value, 2 INTO, 3 condition, 4 table, 5 name
    uint32_t into_count;
    uint32_t placeholder_count;
    uint32_t table_count;     // program values where a table's name belongs
    lis_cell *bound;          // the nodes behind the placeholders, newest first
    lis_cell *into;           // the INTO targets, newest first
    lis_cell *table_names;    // the values in table position, newest first
    uint32_t subquery;        // 2 while a subquery is written
    // 1: the query's own select list is followed by the row identifier, so that a positioned
    // UPDATE or DELETE can name the row a fetch gave (2 once written); of the FROM item named
    // row_identifier_of when that is set (a join's).
    uint32_t row_identifier;
    const char *row_identifier_of;
} pun_text_builder;

void PUNALC(psi_engine_context *ectx, lis_cell_store *cells, pun_text_builder *builder);
void pun_init(pun_text_builder *builder);
// Writes the whole statement; pun_node one node and its subtree. A shape the builder does
// not write ends the unit's generation (707 at the construct).
void pun_sql_text(pun_text_builder *builder, uint32_t statement);
void pun_node(pun_text_builder *builder, uint32_t node);
void pun_append(pun_text_builder *builder, const char *text);
// Appends a text with every single quote doubled, without a terminator.
void pun_append_quoted(pun_text_builder *builder, const char *text);
// Makes room for `extra` more characters and the terminator.
void PUNRLC(pun_text_builder *builder, int32_t extra);
// The address of character `offset`; in chunk mode also its chunk's cell.
char *pun_text_position(pun_text_builder *builder, int32_t offset, lis_cell **cell);
// The placeholder of a node that refers to a program value, or an INTO target recorded.
void pun_bind(pun_text_builder *builder, uint32_t node);
uint32_t pun_bind_definition(pun_text_builder *builder, uint32_t node);
// 1 when no program value stood where a table's name belongs; else 2 for a DELETE without
// WHERE, 3 for any other statement: such a statement is refused (950), since a value must
// never choose what a statement works on.
uint32_t pun_table_bind_check(psi_engine_context *ectx, uint32_t statement, pun_text_builder *builder);
// Copies the text without its trailing blanks, terminated.
void pun_copy_text(pun_text_builder *builder, char *destination);
void PUNFRE(pun_text_builder *builder);

#ifdef __cplusplus
}
#endif
