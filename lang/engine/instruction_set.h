// The m-code instruction encodings: every opcode's name and the bytes that follow it. The
// code generator writes by this table and the interpreter reads by it, so the two cannot
// drift apart; an opcode without a row is not an instruction.
#pragma once

#include <stdint.h>

// Operand layouts (bytes after the opcode).
enum qro_operand_format : uint8_t {
    QOF_NONE,        // not an instruction
    QOF_PLAIN,       // no operand bytes
    QOF_SPEC,        // an operand specifier (mode byte and what it asks for)
    QOF_BYTE,        // one unsigned byte
    QOF_SBYTE,       // one signed byte
    QOF_HALF,        // 2-byte unsigned, big-endian
    QOF_SHALF,       // 2-byte signed
    QOF_REL8,        // byte r: target = after + r - 128
    QOF_REL16,       // 2-byte r: target = after + r - 32768 (0 for none where allowed)
    QOF_LOCAL_CALL,  // byte static-link count, rel16 target
    QOF_FRAME,       // 4-byte locals size, 4-byte stack size, 2-byte word
    QOF_LEAVE,       // rel16 target (or 0), byte block count
    QOF_LIST,        // byte operation, byte value type, 2-byte value count
    QOF_CASE,        // 2-byte entry count, then entries of 4-byte low, 4-byte high, rel16
    QOF_TYPES,       // 2-byte count n, then n type bytes
};

struct qro_instruction {
    const char *name;            // mnemonic; null when the opcode is not an instruction
    qro_operand_format format;
};

// Opcodes the interpreter and the code generator name.
enum qro_opcode : uint8_t {
    QOP_LOAD = 0, QOP_LOAD_SBYTE = 1, QOP_LOAD_SHALF = 2, QOP_LOAD_WORD = 3, QOP_LOAD_BYTE = 4,
    QOP_LOAD_HALF = 5, QOP_STORE = 6, QOP_STORE_LAST = 11,
    QOP_ADD_B = 12, QOP_ADD_W = 13, QOP_ADD_L = 14, QOP_SUB_B = 15, QOP_SUB_W = 16, QOP_SUB_L = 17,
    QOP_MUL_B = 18, QOP_MUL_W = 19, QOP_MUL_L = 20, QOP_DIV_B = 21, QOP_DIV_W = 22, QOP_DIV_L = 23,
    QOP_CMP_B = 24, QOP_CMP_W = 25, QOP_CMP_L = 26, QOP_TST_B = 27, QOP_TST_W = 28, QOP_TST_L = 29,
    QOP_INC_B = 30, QOP_INC_H = 31, QOP_INC_L = 32, QOP_DEC_B = 33, QOP_DEC_H = 34, QOP_DEC_L = 35,
    QOP_COPY_TEXT = 41, QOP_COPY_NUMBER = 42, QOP_COPY_TEXT_NULL = 43, QOP_COPY_NUMBER_NULL = 44,
    QOP_JUMP_INDIRECT = 45, QOP_ADDRESS = 46, QOP_SLOT_TEXT = 47, QOP_LOAD_DATE = 49,
    QOP_PUSH_BYTES = 50, QOP_SLOT_NUMBER = 51, QOP_STORAGE_TEXT = 52, QOP_STORAGE_NUMBER = 53,
    QOP_INIT_TEXT = 55, QOP_INIT_NUMBER = 56, QOP_STORE_WORD = 57, QOP_DROP_STORE_TEXT = 58,
    QOP_STORE_DATE = 59, QOP_POP_BYTES = 60, QOP_STORE_NUMBER = 61, QOP_STORE_TEXT = 62,
    QOP_LAST_SPEC = 62,
    QOP_DUP2 = 70, QOP_ZERO = 71, QOP_INCR = 72, QOP_DECR = 73, QOP_AND = 74, QOP_OR = 75,
    QOP_XOR = 76, QOP_NOT = 77, QOP_ADD = 80, QOP_SUB = 81, QOP_MUL = 82, QOP_DIV = 83,
    QOP_NEG = 84, QOP_ABS = 85, QOP_MOD = 86, QOP_REM = 87, QOP_POW = 88, QOP_CHECK_LENGTH = 89,
    QOP_CONCAT = 90, QOP_LIST = 91,
    QOP_DATE_ADD = 95, QOP_DATE_ADD_R = 96, QOP_DATE_SUB = 97, QOP_DATE_SUB_R = 98,
    QOP_DATE_DIFF = 99, QOP_LAST_DAY = 100, QOP_DATE_CMP = 101, QOP_ADD_MONTHS = 102,
    QOP_ADD_MONTHS_R = 103, QOP_DATE_ROUND = 104, QOP_MONTHS_BETWEEN = 105, QOP_NEXT_DAY = 106,
    QOP_DATE_TO_CHAR_FMT = 107, QOP_TO_DATE_FMT = 108, QOP_NEW_TIME = 109, QOP_DATE_TRUNC = 110,
    QOP_DATE_TRUNC_UNIT = 111, QOP_DATE_ROUND_UNIT = 112,
    QOP_NUM_CHECK = 120, QOP_NUM_ADD = 121, QOP_NUM_SUB = 122, QOP_NUM_MUL = 123, QOP_NUM_DIV = 124,
    QOP_NUM_CMP = 125, QOP_NUM_TO_INT = 126, QOP_INT_TO_NUM = 127, QOP_NUM_NEG = 129,
    QOP_CALL_BUILTIN = 134, QOP_CALL_LOCAL = 135, QOP_CALL_BUILTIN_SHORT = 136, QOP_CALL_EXTERNAL = 137,
    QOP_ENTER = 138, QOP_ELABORATE = 139, QOP_RETURN = 140, QOP_RETURN_LONG = 141, QOP_TO_HOST = 142,
    QOP_END_ELABORATION = 143, QOP_RETURN_HOST = 144, QOP_ENTER_BLOCK = 145,
    QOP_CURSOR_RELEASE = 148, QOP_CURSOR_PREPARE = 149, QOP_CURSOR_IMPLICIT = 150,
    QOP_CURSOR_EXPLICIT = 151, QOP_BIND = 152, QOP_EXECUTE = 153, QOP_DEFINE = 154,
    QOP_FETCH_ONE = 155, QOP_FETCH = 156, QOP_FETCH_DEFINES = 157, QOP_CLOSE = 158,
    QOP_IS_OPEN = 159, QOP_ROW_COUNT = 160, QOP_IMPLICIT_CURSOR = 161, QOP_FOUND = 162,
    QOP_MARK_OPEN = 163, QOP_BIND_LIST = 164, QOP_DEFINE_LIST = 165,
    QOP_RAISE = 170, QOP_NEW_EXCEPTION = 171, QOP_SQLCODE = 172, QOP_SQLERRM = 173,
    QOP_DROP = 180, QOP_RELOAD = 181, QOP_CONTINUE_UNWINDING = 182, QOP_NOP = 183, QOP_PUSH_ZERO = 184,
    QOP_RESERVE = 185, QOP_DROP_BYTES = 186, QOP_PUSH_MINUS_ONE = 187, QOP_VALUE_MARK = 188,
    QOP_VALUE_RELEASE = 189, QOP_CASE = 190, QOP_ROW_ID = 191, QOP_REMOVE_HANDLER = 192,
    QOP_ADD_HANDLER = 193, QOP_LEAVE_BLOCKS = 194, QOP_LINE = 195, QOP_CHECK_NULL_VALUE = 196,
    QOP_CHECK_NULL_TEXT = 197, QOP_CHECK_NULL_INT = 198, QOP_CHECK_NULL_INT2 = 199,
    QOP_TEXT_TO_NUM = 203, QOP_TEXT_TO_DATE = 204, QOP_NUM_TO_CHAR = 205, QOP_INT_TO_TEXT = 206,
    QOP_DATE_TO_CHAR = 207, QOP_TEXT_TO_INT = 208,
    QOP_INT_CMP = 220, QOP_INT_TEST = 221, QOP_TEXT_CMP = 222, QOP_CONDITION = 224,
    QOP_JUMP_COND8 = 225, QOP_JUMP_COND16 = 233, QOP_NOP2 = 240, QOP_JUMP_STRICT8 = 241,
    QOP_JUMP8 = 247, QOP_JUMP_STRICT16 = 248, QOP_JUMP16 = 255,
};

// List operations and value types of QOP_LIST.
enum : uint8_t { QLIST_LEAST, QLIST_GREATEST, QLIST_IN, QLIST_NOT_IN, QLIST_BETWEEN, QLIST_NOT_BETWEEN };
enum : uint8_t { QLIST_INTEGER, QLIST_DATE, QLIST_NUMBER, QLIST_TEXT };

// The row of an opcode; every one of the 256 has a row.
const qro_instruction &qro_instruction_of(uint8_t opcode);

// Bytes of the operands that follow the opcode at code[0] when their length does not depend
// on an operand specifier (which only the interpreter decodes): -1 for QOF_SPEC and for an
// opcode that is not an instruction, -2 when `available` bytes do not reach the end.
int32_t qro_operand_length(const uint8_t *code, uint32_t available);
