// The pre-decoded form of a unit's m-code, which the interpreter runs in place of the code's
// bytes: one record per instruction, its operands split into register and displacement, its
// jump target turned into the index of the record it lands on. It is made from the unit's
// stored code (never from a running copy, which a debugger may have patched) the first time
// the unit runs, kept with the unit in its m-code part set's heap and freed with that heap.
// Internal to the runtime.
#pragma once

#include "mcode.h"

#include <stdint.h>

// What the interpreter does with an instruction: the integer moves, adds, compares and
// branches of plain operands (with variants whose second operand is a present integer
// constant of the code descriptor, its value held in the record), calls, the frames' ENTER and
// RET, and the text instructions CONC3, MOVC, MOVRAW and RLSM over operands that are plain or
// a pointer loaded from a plain address, each run from the record; every other instruction
// (and one of these whose operands are otherwise) runs in full from its bytes. The record
// after the last stands for the code's end (PMC_DK_LEAVE).
enum pmc_decoded_kind : uint8_t {
    PMC_DK_FULL, PMC_DK_ADDI, PMC_DK_SUBI, PMC_DK_ADDI_CONSTANT, PMC_DK_SUBI_CONSTANT, PMC_DK_MOVI, PMC_DK_MOVA,
    PMC_DK_CMP3I, PMC_DK_CMP3I_BRANCH, PMC_DK_CMP3I_CONSTANT, PMC_DK_CMP3I_CONSTANT_BRANCH, PMC_DK_BRANCH,
    PMC_DK_CALL, PMC_DK_ENTER, PMC_DK_RET, PMC_DK_CONC3, PMC_DK_MOVC, PMC_DK_RLSM, PMC_DK_LEAVE, PMC_DK_KINDS
};

enum : uint32_t { PMC_NO_RECORD = 0xffffffffu };

typedef struct pmc_decoded_op {
    const void *handler;    // the interpreter's handler for the kind, set at the unit's first run
    uint32_t offset;        // the instruction's code offset: the PC the m-code itself reports
    uint32_t target;        // the record a jump (or a compare's null target) lands on, or PMC_NO_RECORD
    uint32_t displacement[3];   // a constant operand's value in place of its displacement; ENTER's locals
    uint8_t reg[3];             // ENTER's level in reg[0]
    uint8_t opcode;         // the stored opcode
    uint8_t kind;
    uint8_t length;         // the instruction's bytes
    // A branch's conditions as a mask over the condition register's values (bit cond set when
    // taken); a compare fused with the branch after it holds that branch's mask.
    uint8_t taken;
    uint8_t deref;          // bit i: operand i is the pointer stored at its address
    uint8_t extra;          // MOVC's pad byte; RLSM's stack register
} pmc_decoded_op;

typedef struct pmc_decoded_code {
    const void *code;       // the code part's bytes and size it was made from
    uint32_t code_size;
    uint32_t count;         // records, with one more for the code's end after them
    pmc_decoded_op *ops;
    uint32_t *index;        // per code byte: the record of the instruction starting there, or PMC_NO_RECORD
    uint8_t threaded;       // the handlers are set
} pmc_decoded_code;

// The unit's decoded code, made at its first call (the code was checked when the unit was
// instantiated); null for a unit without code.
pmc_decoded_code *pmc_decoded(psi_engine_context *ectx, pl_library_unit *unit);
