// The table of m-code encodings shared by the code generator and the interpreter: one row
// per opcode with its mnemonic and operand layout, and the length of fixed-layout operands.
#include "instruction_set.h"

namespace {

// Gives each opcode value its mnemonic and operand format, and from the format works out how many
// bytes follow the opcode. The constructor first marks all 256 rows as not an instruction, then
// fills in the known ones. qro_instruction_of indexes the finished rows, and qro_operand_length
// switches on the format it finds there, reading the code bytes themselves only for the two
// layouts that carry a count.
struct table {
    qro_instruction rows[256];

    // A second call for the same opcode silently replaces the first. An op outside 0 to 255 does
    // not compile, because the one table object is a constant expression.
    constexpr void set(int op, const char *name, qro_operand_format format) { rows[op] = {name, format}; }
    // Both ends are included, and the rows share one mnemonic, so the name alone does not tell
    // these opcodes apart.
    constexpr void range(int first, int last, const char *name, qro_operand_format format)
    {
        for (int op = first; op <= last; ++op)
            rows[op] = {name, format};
    }

    // Before C++20 a constexpr constructor has to initialize every member, hence rows{} ahead of
    // the loop.
    constexpr table() : rows{}
    {
        // Opcodes not set below, such as 36 to 40, 48 and 54, keep this row, and
        // qro_operand_length answers -1 for them.
        for (auto &r : rows)
            r = {nullptr, QOF_NONE};
        set(0, "LOAD", QOF_SPEC);
        set(1, "LOAD.SB", QOF_SPEC);
        set(2, "LOAD.SH", QOF_SPEC);
        set(3, "LOAD.W", QOF_SPEC);
        set(4, "LOAD.UB", QOF_SPEC);
        set(5, "LOAD.UH", QOF_SPEC);
        // Covers QOP_STORE to QOP_STORE_LAST, six opcodes. Opcode 57 carries the same mnemonic, so
        // a name cannot be mapped back to a single opcode.
        range(6, 11, "STORE", QOF_SPEC);
        set(12, "ADD.B", QOF_SPEC);
        set(13, "ADD.W", QOF_SPEC);
        set(14, "ADD.L", QOF_SPEC);
        set(15, "SUB.B", QOF_SPEC);
        set(16, "SUB.W", QOF_SPEC);
        set(17, "SUB.L", QOF_SPEC);
        set(18, "MUL.B", QOF_SPEC);
        set(19, "MUL.W", QOF_SPEC);
        set(20, "MUL.L", QOF_SPEC);
        set(21, "DIV.B", QOF_SPEC);
        set(22, "DIV.W", QOF_SPEC);
        set(23, "DIV.L", QOF_SPEC);
        set(24, "CMP.B", QOF_SPEC);
        set(25, "CMP.W", QOF_SPEC);
        set(26, "CMP.L", QOF_SPEC);
        set(27, "TST.B", QOF_SPEC);
        set(28, "TST.W", QOF_SPEC);
        set(29, "TST.L", QOF_SPEC);
        set(30, "INC.B", QOF_SPEC);
        set(31, "INC.H", QOF_SPEC);
        set(32, "INC.L", QOF_SPEC);
        set(33, "DEC.B", QOF_SPEC);
        set(34, "DEC.H", QOF_SPEC);
        set(35, "DEC.L", QOF_SPEC);
        set(41, "COPY.TEXT", QOF_SPEC);
        set(42, "COPY.NUMBER", QOF_SPEC);
        set(43, "COPY.TEXT.NULL", QOF_SPEC);
        set(44, "COPY.NUMBER.NULL", QOF_SPEC);
        set(45, "JUMP.INDIRECT", QOF_SPEC);
        set(46, "ADDRESS", QOF_SPEC);
        set(47, "SLOT.TEXT", QOF_SPEC);
        set(49, "LOAD.DATE", QOF_SPEC);
        set(50, "PUSH.BYTES", QOF_SPEC);
        set(51, "SLOT.NUMBER", QOF_SPEC);
        set(52, "STORAGE.TEXT", QOF_SPEC);
        set(53, "STORAGE.NUMBER", QOF_SPEC);
        set(55, "INIT.TEXT", QOF_SPEC);
        set(56, "INIT.NUMBER", QOF_SPEC);
        set(57, "STORE", QOF_SPEC);
        set(58, "DROP.STORE.TEXT", QOF_SPEC);
        set(59, "STORE.DATE", QOF_SPEC);
        set(60, "POP.BYTES", QOF_SPEC);
        set(61, "STORE.NUMBER", QOF_SPEC);
        set(62, "STORE.TEXT", QOF_SPEC);
        set(70, "DUP2", QOF_PLAIN);
        set(71, "ZERO", QOF_PLAIN);
        set(72, "INCR", QOF_PLAIN);
        set(73, "DECR", QOF_PLAIN);
        set(74, "AND", QOF_PLAIN);
        set(75, "OR", QOF_PLAIN);
        set(76, "XOR", QOF_PLAIN);
        set(77, "NOT", QOF_PLAIN);
        set(80, "ADD", QOF_PLAIN);
        set(81, "SUB", QOF_PLAIN);
        set(82, "MUL", QOF_PLAIN);
        set(83, "DIV", QOF_PLAIN);
        set(84, "NEG", QOF_PLAIN);
        set(85, "ABS", QOF_PLAIN);
        set(86, "MOD", QOF_PLAIN);
        set(87, "REM", QOF_PLAIN);
        set(88, "POW", QOF_PLAIN);
        set(89, "CHECK.LENGTH", QOF_PLAIN);
        set(90, "CONCAT", QOF_PLAIN);
        set(91, "LIST", QOF_LIST);
        set(95, "DATE.ADD", QOF_PLAIN);
        set(96, "DATE.ADD.R", QOF_PLAIN);
        set(97, "DATE.SUB", QOF_PLAIN);
        set(98, "DATE.SUB.R", QOF_PLAIN);
        set(99, "DATE.DIFF", QOF_PLAIN);
        set(100, "LAST_DAY", QOF_PLAIN);
        set(101, "DATE.CMP", QOF_PLAIN);
        set(102, "ADD_MONTHS", QOF_PLAIN);
        set(103, "ADD_MONTHS.R", QOF_PLAIN);
        set(104, "DATE.ROUND", QOF_PLAIN);
        set(105, "MONTHS_BETWEEN", QOF_PLAIN);
        set(106, "NEXT_DAY", QOF_PLAIN);
        set(107, "DATE.TO_CHAR.FMT", QOF_PLAIN);
        set(108, "TO_DATE.FMT", QOF_PLAIN);
        set(109, "NEW_TIME", QOF_PLAIN);
        set(110, "DATE.TRUNC", QOF_PLAIN);
        set(111, "DATE.TRUNC.UNIT", QOF_PLAIN);
        set(112, "DATE.ROUND.UNIT", QOF_PLAIN);
        set(120, "NUM.CHECK", QOF_PLAIN);
        set(121, "NUM.ADD", QOF_PLAIN);
        set(122, "NUM.SUB", QOF_PLAIN);
        set(123, "NUM.MUL", QOF_PLAIN);
        set(124, "NUM.DIV", QOF_PLAIN);
        set(125, "NUM.CMP", QOF_PLAIN);
        set(126, "NUM.TO_INT", QOF_PLAIN);
        set(127, "INT.TO_NUM", QOF_PLAIN);
        set(129, "NUM.NEG", QOF_PLAIN);
        set(134, "CALL.BUILTIN", QOF_SHALF);
        set(135, "CALL", QOF_LOCAL_CALL);
        set(136, "CALL.BUILTIN.S", QOF_SBYTE);
        set(137, "CALL.EXTERNAL", QOF_HALF);
        set(138, "ENTER", QOF_FRAME);
        set(139, "ELABORATE", QOF_FRAME);
        set(140, "RETURN", QOF_BYTE);
        set(141, "RETURN.L", QOF_HALF);
        set(142, "TO_HOST", QOF_PLAIN);
        set(143, "END_ELABORATION", QOF_PLAIN);
        set(144, "RETURN.HOST", QOF_BYTE);
        set(145, "ENTER_BLOCK", QOF_REL16);
        set(148, "CURSOR.RELEASE", QOF_PLAIN);
        set(149, "CURSOR.PREPARE", QOF_PLAIN);
        set(150, "CURSOR.IMPLICIT", QOF_PLAIN);
        set(151, "CURSOR.EXPLICIT", QOF_PLAIN);
        set(152, "BIND", QOF_PLAIN);
        set(153, "EXECUTE", QOF_PLAIN);
        set(154, "DEFINE", QOF_PLAIN);
        set(155, "FETCH.ONE", QOF_PLAIN);
        set(156, "FETCH", QOF_PLAIN);
        set(157, "FETCH.DEFINES", QOF_PLAIN);
        set(158, "CLOSE", QOF_PLAIN);
        set(159, "ISOPEN", QOF_PLAIN);
        set(160, "ROWCOUNT", QOF_PLAIN);
        set(161, "IMPLICIT_CURSOR", QOF_PLAIN);
        set(162, "FOUND", QOF_BYTE);
        set(163, "MARK_OPEN", QOF_PLAIN);
        set(164, "BIND.LIST", QOF_TYPES);
        set(165, "DEFINE.LIST", QOF_TYPES);
        set(170, "RAISE", QOF_PLAIN);
        set(171, "NEW_EXCEPTION", QOF_PLAIN);
        set(172, "SQLCODE", QOF_PLAIN);
        set(173, "SQLERRM", QOF_PLAIN);
        set(180, "DROP", QOF_PLAIN);
        set(181, "RELOAD", QOF_PLAIN);
        set(182, "CONTINUE_UNWINDING", QOF_PLAIN);
        set(183, "NOP", QOF_PLAIN);
        set(184, "PUSH0", QOF_PLAIN);
        set(185, "RESERVE", QOF_PLAIN);
        set(186, "DROP.BYTES", QOF_PLAIN);
        set(187, "PUSH-1", QOF_PLAIN);
        set(188, "VALUE.MARK", QOF_PLAIN);
        set(189, "VALUE.RELEASE", QOF_PLAIN);
        set(190, "CASE", QOF_CASE);
        set(191, "ROWID", QOF_PLAIN);
        set(192, "REMOVE_HANDLER", QOF_PLAIN);
        set(193, "ADD_HANDLER", QOF_REL16);
        set(194, "LEAVE_BLOCKS", QOF_LEAVE);
        set(195, "LINE", QOF_HALF);
        set(196, "CHECK_NULL.VALUE", QOF_PLAIN);
        set(197, "CHECK_NULL.TEXT", QOF_PLAIN);
        set(198, "CHECK_NULL.INT", QOF_PLAIN);
        set(199, "CHECK_NULL.INT", QOF_PLAIN);
        set(203, "TEXT.TO_NUM", QOF_PLAIN);
        set(204, "TEXT.TO_DATE", QOF_PLAIN);
        set(205, "NUM.TO_CHAR", QOF_PLAIN);
        set(206, "INT.TO_TEXT", QOF_PLAIN);
        set(207, "DATE.TO_CHAR", QOF_PLAIN);
        set(208, "TEXT.TO_INT", QOF_PLAIN);
        set(220, "INT.CMP", QOF_PLAIN);
        set(221, "INT.TEST", QOF_PLAIN);
        set(222, "TEXT.CMP", QOF_PLAIN);
        set(224, "CONDITION", QOF_BYTE);
        // The displacement byte is biased by 128: by the header's formula 130 leads to after + 2
        // and 100 to after - 28.
        range(225, 230, "JUMP.C8", QOF_REL8);
        // Six opcodes again, each 8 above the one in the same place of the 8-bit range: 225 pairs
        // with 233 and 230 with 238.
        range(233, 238, "JUMP.C16", QOF_REL16);
        set(240, "NOP", QOF_PLAIN);
        range(241, 246, "JUMP.S8", QOF_REL8);
        set(247, "JUMP8", QOF_REL8);
        range(248, 254, "JUMP.S16", QOF_REL16);
        set(255, "JUMP16", QOF_REL16);
    }
};

// Built at compile time, so code running during static initialization can already read it, and
// nothing changes it later.
constexpr table instructions;

// Bytes 1 and 2 give 258. The caller must have checked that both can be read.
uint32_t be16(const uint8_t *p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

}  // namespace

// The uint8_t parameter cannot index past the 256 rows, so there is no range check. The reference
// stays valid for the life of the program; an opcode that is not an instruction yields a row with
// a null name.
const qro_instruction &qro_instruction_of(uint8_t opcode) { return instructions.rows[opcode]; }

// The format sets n, and the last line checks it against the bytes present. The opcode is not
// counted, so the next instruction starts 1 + n bytes on. For CALL n is 3: with 4 bytes available
// the result is 3, with 3 available it is -2.
int32_t qro_operand_length(const uint8_t *code, uint32_t available)
{
    // Must come before the subtraction, which would wrap to a huge unsigned value, and before
    // code[0] is read.
    if (available == 0)
        return -2;
    uint32_t left = available - 1;
    const uint8_t *p = code + 1;
    int32_t n = 0;
    // Each format has a case and there is no default; a format added without one would pass as
    // having no operand bytes.
    switch (qro_instruction_of(code[0]).format) {
    case QOF_NONE:
    case QOF_SPEC:
        // Returned whatever `available` is, so -1 does not tell whether the operand is complete.
        return -1;
    case QOF_PLAIN:
        n = 0;
        break;
    case QOF_BYTE:
    case QOF_SBYTE:
    case QOF_REL8:
        n = 1;
        break;
    case QOF_HALF:
    case QOF_SHALF:
    case QOF_REL16:
        n = 2;
        break;
    case QOF_LOCAL_CALL:
    case QOF_LEAVE:
        // One byte and a 2-byte target in both layouts, only in opposite order.
        n = 3;
        break;
    case QOF_FRAME:
        // 4 bytes of locals size, 4 of stack size and a 2-byte word.
        n = 10;
        break;
    case QOF_LIST:
        // The count inside this operand adds nothing to the length, unlike the counts of the two
        // layouts below.
        n = 4;
        break;
    case QOF_CASE:
        // The count itself must be present before be16 reads it.
        if (left < 2)
            return -2;
        // An entry takes 4 + 4 + 2 bytes, so 3 entries give 32. The largest count, 65535, gives
        // 655352, well within int32_t.
        n = 2 + 10 * static_cast<int32_t>(be16(p));
        break;
    case QOF_TYPES:
        if (left < 2)
            return -2;
        // One byte per type: a count of 5 gives 7, and a count of 0 leaves just the count's own 2
        // bytes.
        n = 2 + static_cast<int32_t>(be16(p));
        break;
    }
    // n is not negative here, so the cast keeps its value. Operands that end exactly at the last
    // available byte are accepted.
    return static_cast<uint32_t>(n) <= left ? n : -2;
}
