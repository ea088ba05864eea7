// The code generator's own records and the emission primitives every generator routine
// stands on. Shared by the files of codegen/ only.
//
// Files: emission.cpp (operands, constants, jumps and fixups, line markers, table-driven
// operations, type classes and sizes), instruction_table.cpp (the instruction table with
// stack effects and composite operations), generator.cpp (a unit's top level, bodies,
// blocks, declarations, statements and expressions, the hand-over).
#pragma once

#include "codegen.h"
#include "lurvick.h"
#include "tree/syntax_tree.h"

#include <map>
#include <string>
#include <vector>

// Abandons the generation of a unit after an untranslatable node was reported.
struct cog_abandon {};

// A list of forward jumps: the code offsets of their opcodes.
using cog_fixups = std::vector<uint32_t>;

// One block or subprogram being generated.
struct cog_block {
    uint32_t frame_offset = 0;
    int32_t depth = 0;
    uint32_t max_depth = 0;
    uint8_t level = 0;
    uint32_t param_offset = 0;
    uint32_t return_size = 0;
    uint8_t return_descriptor = 0;
    uint8_t return_class = 0;
    uint32_t return_type = 0;
    uint32_t max_frame = 0;
    uint32_t current_block = 0;
    uint32_t pending_temps = 0;
    bool stack_unknown = false;
};

// Areas of an address operand.
enum : uint8_t { AREA_PARAM = 1, AREA_LOCAL = 2, AREA_UP_PARAM = 3, AREA_UP_LOCAL = 4, AREA_STATIC = 5,
                 AREA_POOL = 6, AREA_OTHER_UNIT = 7 };

// Type classes.
enum : uint8_t { CLS_INTEGER = 3, CLS_NULL = 8, CLS_RECORD = 10, CLS_NUMBER = 7, CLS_DATE = 9 };

// How an instruction addresses one object.
struct cog_var {
    int32_t unit = 0;
    uint8_t level = 0;
    uint32_t offset = 0;
    uint8_t area = 0;
    uint8_t cls = 0;
    uint32_t type = 0;
    uint32_t constraint = 0;
    uint32_t node = 0;
    bool no_indicator = false;
    bool not_null = false;
};

struct cog_state {
    runtime_session *s = nullptr;
    int32_t unit_slot = 0;
    std::vector<uint8_t> code;
    std::vector<uint8_t> pool;
    uint32_t frame_size = 32;
    uint32_t max_depth = 0;
    uint32_t root = 0;
    uint32_t last_line = 0;  // offset of the last line marker, 0 while none
    bool line_written = false;

    // What the generator learns of the tree as it lays it out (offsets, levels, entries,
    // fixup lists, labels), by node.
    std::map<uint32_t, uint32_t> offsets;
    std::map<uint32_t, uint8_t> levels;
    std::map<uint32_t, int32_t> entries;
    std::map<uint32_t, cog_fixups> fixups;
    std::map<uint32_t, uint32_t> labels;
    std::map<uint32_t, uint32_t> owners;     // declared object -> its level's owner
    std::map<uint32_t, uint32_t> enclosing;  // statement -> enclosing statement (blocks, loops)
    std::map<uint32_t, uint32_t> label_of;   // label identifier -> the statement it labels
    std::map<uint32_t, uint32_t> sql_slots;  // SQL wrapper -> static slot of its cursor number
    std::map<uint32_t, uint32_t> cursor_slots;  // cursor identifier -> its static slot
};

// ---- Tree access by attribute id (0 or empty when the node's kind lacks the attribute)
int32_t cog_kind(runtime_session *, uint32_t n);
// The value of an integer literal node (a sign folded in where the tree holds one).
int64_t cog_literal_value(runtime_session *, uint32_t n);

// ---- Emission primitives
void cogins(cog_state &, cog_block &, uint8_t opcode);
uint32_t cogpos(const cog_state &);
uint8_t cogdsc(uint32_t offset, uint8_t area);
void cogopd(cog_state &, uint32_t offset, uint8_t area);
uint8_t *cogcns(cog_state &, uint32_t n, uint32_t *offset);
void cogint(cog_state &, cog_block &, int64_t n);
// Opcode 3 (push the word) and opcode 9 (pop into the word) with the word's operand.
void cogldw(cog_state &, cog_block &, uint8_t area, uint32_t offset);
void cogstw(cog_state &, cog_block &, uint8_t area, uint32_t offset);
void cogvar(cog_state &, cog_block &, const cog_var &, bool slot);
void cogacc(cog_state &, cog_block &, const cog_var *, int32_t row, int32_t slot_number);
void cogopr(cog_state &, cog_block &, int32_t row, int32_t values, int32_t extra, uint32_t node1,
            const cog_var *var1, uint32_t node2, const cog_var *var2);
void cogjmp(cog_state &, cog_block &, cog_fixups &, uint8_t opcode, bool negate, bool flip);
void cogfix(cog_state &, cog_fixups &);
void cogfxt(cog_state &, uint32_t target, const cog_fixups &);
void cogpat(cog_state &, uint32_t target, uint32_t opcode_offset);
// A jump back to an offset already written: the short form when it reaches.
void cog_jump_back(cog_state &, cog_block &, uint32_t target);
void coglin(cog_state &, uint32_t line);
[[noreturn]] void cogbad(cog_state &, const char *text, uint32_t node);
void cogpsc(cog_state &, cog_block &, uint32_t constraint);
// Raises the depth by `words` after an instruction of variable stack effect.
void cog_adjust(cog_state &, cog_block &, int32_t words, int32_t check);
void cog_put8(cog_state &, uint32_t v);
void cog_put16(cog_state &, uint32_t v);
void cog_put32(cog_state &, uint32_t v);
void cog_patch16(cog_state &, uint32_t at, uint32_t v);
void cog_patch32(cog_state &, uint32_t at, uint32_t v);
// Writes the temporaries' releases down to `pending` (one 189 each).
void cog_release_to(cog_state &, cog_block &, uint32_t pending);

// ---- Types
uint8_t cogcls(runtime_session *, uint32_t type);
// A record of exactly one integer-class component: generated as that integer.
bool cog_handle_record(runtime_session *, uint32_t type);
uint32_t cog_rounded(uint32_t size);

// ---- Instruction table
int32_t cogitb(runtime_session *, int32_t row, int32_t field);

// ---- Expressions and objects (generator.cpp)
cog_var cog_describe(cog_state &, cog_block &, uint32_t node);
void cogval(cog_state &, cog_block &, uint32_t node, uint32_t type, int32_t mode, uint32_t constraint);
