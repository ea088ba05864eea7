// A text assembler for the second-generation m-code, for tests and benchmarks that run the
// machine without a compiler: it lays instructions into pages as the code generator does and
// stores the result as a library unit's m-code part set.
#pragma once

#include "mcode.h"

#include <string>

namespace mcasm {

// Assembles `source` into the m-code part set of `unit` (made when null). Returns the unit,
// or null with `error` set to "line N: what" when the text is not valid.
//
// One statement a line; ";" starts a comment.
//   name:                        a label at the next instruction
//   MNEMONIC op, op, ...         operands in the opcode's kind order
//   .entry label                 the next entry (entries number from 1)
//   .version N                   the m-code version (default 2)
//   .int name V | .null name     an integer constant slot (value V, or null)
//   .char name 'text'            a character constant slot; .raw name HEX a raw one
//   .num name 'text'             a number constant slot (the text read as a number)
//   .package N                   the next package variable, N bytes (before any constant)
//   .space name N                N zero bytes in the code descriptor
//   .cursor name B D 'SQL'       a cursor descriptor of B binds and D defines for the statement
//   .byte N                      one byte of code as it stands (to build code the check refuses)
//   .handler A, B, C, @f, @e, @h an exception-table entry covering [@f, @e) with handler @h
//   .line N                      the next instruction begins source line N
// The code descriptor opens with its 32-byte header (and the package variables' sizes behind it);
// constants follow it, then the tables.
// Operands: an address is REG[disp] (flag 0), REG[disp]* (the pointer stored there, flag 1),
// REG[disp]*[d2]... (flag 3, then the next link); =name is a constant (DS[offset]); @label a
// code address; numbers for b, c, f, l, r, w and x, 'c' for a character, a register name for r.
pl_library_unit *assemble(psi_engine_context *ectx, const std::string &source, std::string &error,
                          pl_library_unit *unit = nullptr);

} // namespace mcasm
