// The m-code opcode table shared by the interpreter, the disassembler and the assembler, the
// length of one instruction, and the check that a unit's m-code must pass before it runs: the
// interpreter trusts the code it decodes, so nothing unchecked may reach it.
#include "mcode.h"

#include <cstring>
#include <vector>

namespace {

uint32_t word(const uint8_t *p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// The length of an address operand at p with room bytes left; 0 when it does not fit or its
// register is not one.
uint32_t address_length(const uint8_t *p, uint32_t room)
{
    if (room < 6 || p[0] >= PMC_REGISTERS)
        return 0;
    uint32_t n = 6;
    uint8_t flag = p[5];
    while (flag & 2) {
        if (room < n + 5)
            return 0;
        flag = p[n + 4];
        n += 5;
    }
    return n;
}

// Operands that are code addresses: every P, and the A operands the table calls one.
bool is_code_address(int opcode, int index, char kind)
{
    if (kind == 'P')
        return true;
    if (kind != 'A')
        return false;
    switch (opcode) {
    case 28: return index == 3;
    case 29: case 30: case 31: return index == 2;
    case 35: case 122: return index == 0;
    case 121: return index == 1;
    default: return false;
    }
}

} // namespace

extern "C" {

const pmc_opcode pmc_opcode_table[PMC_OPCODES] = {
    /*   0 */ {"BREAK", ""},
    /*   1 */ {nullptr, ""},
    /*   2 */ {nullptr, ""},
    /*   3 */ {nullptr, ""},
    /*   4 */ {"GRWM", "rIA"},
    /*   5 */ {"RLSM", "rA"},
    /*   6 */ {nullptr, ""},
    /*   7 */ {nullptr, ""},
    /*   8 */ {"BRNCH", "P"},
    /*   9 */ {"BRNUL", "P"},
    /*  10 */ {"BRZER", "P"},
    /*  11 */ {"BRNEG", "P"},
    /*  12 */ {"BRNE", "P"},
    /*  13 */ {"BRLE", "P"},
    /*  14 */ {"BRGT", "P"},
    /*  15 */ {"BRGE", "P"},
    /*  16 */ {"MOVM", "AIA"},
    /*  17 */ {"MOVC", "CIfC"},
    /*  18 */ {"MOVN", "NIIN"},
    /*  19 */ {"MOVI", "II"},
    /*  20 */ {"MOVD", "DD"},
    /*  21 */ {"MOVR", "RR"},
    /*  22 */ {"MOVCT", "CC"},
    /*  23 */ {"MOVA", "AA"},
    /*  24 */ {"TSTN", "AfP"},
    /*  25 */ {"TSTC", "CfP"},
    /*  26 */ {"TSTB", "BP"},
    /*  27 */ {nullptr, ""},
    /*  28 */ {"CMP4C", "CCcA"},
    /*  29 */ {"CMP3N", "NNA"},
    /*  30 */ {"CMP3I", "IIA"},
    /*  31 */ {"CMP3D", "DDA"},
    /*  32 */ {"ENTER", "lb"},
    /*  33 */ {"RET", ""},
    /*  34 */ {"RCAL", "A"},
    /*  35 */ {"CALL", "A"},
    /*  36 */ {"XCAL", "ww"},
    /*  37 */ {"ICAL", "wwww"},
    /*  38 */ {"INSTS", "w"},
    /*  39 */ {"INSTB", "wb"},
    /*  40 */ {"CVTCN", "CN"},
    /*  41 */ {"CVTCI", "CI"},
    /*  42 */ {"CVTCD", "CD"},
    /*  43 */ {"CVTCFD", "CCD"},
    /*  44 */ {"CVTNI", "NI"},
    /*  45 */ {"CVTNFC", "NCC"},
    /*  46 */ {"CVTIN", "IN"},
    /*  47 */ {"CVTIC", "IC"},
    /*  48 */ {"CVTDC", "DC"},
    /*  49 */ {"CVTDFC", "DCC"},
    /*  50 */ {"CVTIE", "DX"},
    /*  51 */ {"CVTEI", "XD"},
    /*  52 */ {"CVTHR", "CA"},
    /*  53 */ {"CVTRH", "AC"},
    /*  54 */ {nullptr, ""},
    /*  55 */ {nullptr, ""},
    /*  56 */ {nullptr, ""},
    /*  57 */ {nullptr, ""},
    /*  58 */ {nullptr, ""},
    /*  59 */ {"CONC3", "CCC"},
    /*  60 */ {"GRWC", "rIA"},
    /*  61 */ {nullptr, ""},
    /*  62 */ {nullptr, ""},
    /*  63 */ {nullptr, ""},
    /*  64 */ {"NEGN", "NN"},
    /*  65 */ {"ADDN", "NNN"},
    /*  66 */ {"SUBN", "NNN"},
    /*  67 */ {"MULN", "NNN"},
    /*  68 */ {"DIVN", "NNN"},
    /*  69 */ {nullptr, ""},
    /*  70 */ {nullptr, ""},
    /*  71 */ {nullptr, ""},
    /*  72 */ {"NEGI", "II"},
    /*  73 */ {"ABSI", "II"},
    /*  74 */ {"ADDI", "III"},
    /*  75 */ {"SUBI", "III"},
    /*  76 */ {"MULI", "III"},
    /*  77 */ {"REMI", "III"},
    /*  78 */ {"MODI", "III"},
    /*  79 */ {"EXPI", "III"},
    /*  80 */ {"XORI", "III"},
    /*  81 */ {nullptr, ""},
    /*  82 */ {nullptr, ""},
    /*  83 */ {nullptr, ""},
    /*  84 */ {nullptr, ""},
    /*  85 */ {nullptr, ""},
    /*  86 */ {nullptr, ""},
    /*  87 */ {nullptr, ""},
    /*  88 */ {"RNDD", "DD"},
    /*  89 */ {"RNDDC", "DCD"},
    /*  90 */ {"TRND", "DD"},
    /*  91 */ {"TRNDC", "DCD"},
    /*  92 */ {"LSTD", "DD"},
    /*  93 */ {"ADDDN", "DND"},
    /*  94 */ {"SUBDN", "DND"},
    /*  95 */ {"SUBDD", "DDN"},
    /*  96 */ {"ADDMDN", "DND"},
    /*  97 */ {"MBTD", "DDN"},
    /*  98 */ {"NXTD", "DCD"},
    /*  99 */ {nullptr, ""},
    /* 100 */ {nullptr, ""},
    /* 101 */ {nullptr, ""},
    /* 102 */ {nullptr, ""},
    /* 103 */ {nullptr, ""},
    /* 104 */ {"RASIX", "w"},
    /* 105 */ {"RASUX", "ww"},
    /* 106 */ {"RASRX", ""},
    /* 107 */ {"CLREX", ""},
    /* 108 */ {"EXCOD", "N"},
    /* 109 */ {"EXMSG", "NC"},
    /* 110 */ {nullptr, ""},
    /* 111 */ {nullptr, ""},
    /* 112 */ {"CLRC", "A"},
    /* 113 */ {"INSTC2", "AQAA"},
    /* 114 */ {"INSTC3", "AQAA"},
    /* 115 */ {"CLOSC", "Af"},
    /* 116 */ {"EXECC", "Ax"},
    /* 117 */ {"FTCHC", "AP"},
    /* 118 */ {"BINDC", "AbwA"},
    /* 119 */ {"DEFNC", "AbwAI"},
    /* 120 */ {"COPN", "A"},
    /* 121 */ {"CFND", "AA"},
    /* 122 */ {"CSFND", "A"},
    /* 123 */ {"CRWC", "AI"},
    /* 124 */ {"CSRWC", "I"},
    /* 125 */ {nullptr, ""},
    /* 126 */ {nullptr, ""},
    /* 127 */ {"TSTT", "A"},
    /* 128 */ {"GBAC", "IA"},
    /* 129 */ {"GBAN", "N"},
    /* 130 */ {"GBAI", "I"},
    /* 131 */ {"GBAD", "D"},
    /* 132 */ {"SBAC", "C"},
    /* 133 */ {"SBAN", "N"},
    /* 134 */ {"SBAI", "I"},
    /* 135 */ {"SBAD", "D"},
    /* 136 */ {"GBAS", "w"},
    /* 137 */ {"SBAS", "w"},
    /* 138 */ {"GBAX", "wI"},
    /* 139 */ {"SBAX", "wI"},
    /* 140 */ {"GETFX", "wAwI"},
    /* 141 */ {"SETFX", "wAw"},
    /* 142 */ {nullptr, ""},
    /* 143 */ {nullptr, ""},
    /* 144 */ {"CRTX", "AIAA"},
    /* 145 */ {"DRPX", "A"},
    /* 146 */ {"GETX", "AIA"},
    /* 147 */ {"PUTX", "AIA"},
    /* 148 */ {"MOVX", "AA"},
    /* 149 */ {nullptr, ""},
    /* 150 */ {nullptr, ""},
    /* 151 */ {nullptr, ""},
    /* 152 */ {nullptr, ""},
    /* 153 */ {nullptr, ""},
    /* 154 */ {nullptr, ""},
    /* 155 */ {nullptr, ""},
    /* 156 */ {nullptr, ""},
    /* 157 */ {nullptr, ""},
    /* 158 */ {nullptr, ""},
    /* 159 */ {nullptr, ""},
    /* 160 */ {"SCAL", "ww"},
    /* 161 */ {"CVTLC", "LC"},
    /* 162 */ {"CVTCL", "CL"},
    /* 163 */ {"CVTCFL", "CCL"},
    /* 164 */ {"CVTLFC", "LCC"},
    /* 165 */ {"VCAL", "bb"},
    /* 166 */ {"GBAO", "C"},
    /* 167 */ {"SBAO", "C"},
    /* 168 */ {"ENTHF", "lb"},
    /* 169 */ {"GBAL", "wA"},
    /* 170 */ {"GBCR", "wAA"},
    /* 171 */ {"SBCR", "A"},
    /* 172 */ {"MOVCR", "AQbA"},
    /* 173 */ {"MOVRAW", "CIC"},
    /* 174 */ {"PRFTC", "AQAP"},
};

} // extern "C"

namespace {

// Walks one instruction at p (room bytes readable); its length, or 0. Each code-address
// operand's displacement goes to targets when it is given.
uint32_t decode(const uint8_t *p, uint32_t room, uint32_t version, std::vector<int32_t> *targets)
{
    // The breakpoint byte belongs only in a running copy of the code. An unused opcode is one
    // byte: the interpreter stops at it, so nothing after it is decoded.
    if (room < 1 || p[0] == PMC_BREAKPOINT)
        return 0;
    if (p[0] >= PMC_OPCODES || !pmc_opcode_table[p[0]].mnemonic)
        return 1;
    const int opcode = p[0];
    const char *kinds = pmc_opcode_table[opcode].kinds;
    uint32_t n = 1;
    for (int i = 0; kinds[i]; ++i) {
        const char k = kinds[i];
        uint32_t len = 0;
        if (k >= 'A' && k <= 'Z') {
            len = address_length(p + n, room - n);
            if (len && is_code_address(opcode, i, k)) {
                if (len != 6 || p[n] != PMC_PC || p[n + 5] != 0)
                    return 0;
                if (targets)
                    targets->push_back(static_cast<int32_t>(word(p + n + 1, 4)));
            }
        } else if (k == 'l') {
            len = 4;
        } else if (k == 'w' || k == 'x') {
            len = 2;
        } else if (k == 'r') {
            len = room - n >= 1 && p[n] < PMC_REGISTERS ? 1 : 0;
        } else {
            len = 1;
        }
        if (!len || len > room - n)
            return 0;
        n += len;
        // The two instructions that carry more than their kind string shows.
        if (opcode == PMC_RASIX && k == 'w' && word(p + n - 2, 2) == 0)
            n += 4;
        if ((opcode == PMC_BINDC || opcode == PMC_DEFNC) && k == 'b' && p[n - 1] == 255 && version >= 2)
            n += 2;
        if (n > room)
            return 0;
    }
    return n;
}

uint32_t part_word(psi_engine_context *ectx, pl_library_unit *unit, uint32_t part, uint32_t fallback)
{
    const pl_part_ref *ref = pmc_part(ectx, unit, part);
    return ref && ref->size >= 4 ? word(static_cast<const uint8_t *>(ref->data), 4) : fallback;
}

// An instruction after which control never goes on to the next byte.
bool stops(uint8_t opcode)
{
    switch (opcode) {
    case PMC_BREAK: case PMC_BRNCH: case PMC_RET: case PMC_RASIX: case PMC_RASUX: case PMC_RASRX:
        return true;
    default:
        return opcode >= PMC_OPCODES || !pmc_opcode_table[opcode].mnemonic;
    }
}

} // namespace

extern "C" {

const char *const pmc_register_names[PMC_REGISTERS] = {"FP", "PC", "AP", "ST", "DL0", "DL1", "DPF", "DS",
                                                       "SP", "R9", "TP", "R11", "R12", "R13", "R14", "R15"};

const pl_part_ref *pmc_part(psi_engine_context *ectx, pl_library_unit *unit, uint32_t part)
{
    const pl_part_ref *ref = pkdlrf(ectx, unit, PK_SET_MPCODE, part);
    return ref && ref->data && ref->size ? ref : nullptr;
}

uint32_t pmc_length(const uint8_t *code, uint32_t room, uint32_t version)
{
    return decode(code, room, version, nullptr);
}

uint32_t pmc_check(psi_engine_context *ectx, pl_library_unit *unit, uint8_t *start_marks)
{
    const pl_part_ref *code = pmc_part(ectx, unit, PMC_PART_CODE);
    if (!code)
        return 1;
    const uint8_t *bytes = static_cast<const uint8_t *>(code->data);
    const uint32_t size = code->size;
    if (bytes[0] != PMC_BREAK)
        return 1;
    const uint32_t version = part_word(ectx, unit, PMC_PART_VERSION, 0);
    std::vector<uint8_t> starts(size, 0);
    std::vector<std::pair<uint32_t, int32_t>> jumps;
    std::vector<int32_t> targets;
    for (uint32_t page = 0; page < size; page += PMC_PAGE_SIZE) {
        const uint32_t end = size - page < PMC_PAGE_SIZE ? size : page + PMC_PAGE_SIZE;
        for (uint32_t at = page; at < end;) {
            targets.clear();
            const uint32_t n = decode(bytes + at, end - at, version, &targets);
            if (!n)
                return at + 1;
            starts[at] = 1;
            for (int32_t d : targets)
                jumps.push_back({at, d});
            // Execution never runs from one page into the next, nor past the code's end:
            // the interpreter keeps its page only across jumps.
            if (at + n == end && !stops(bytes[at]))
                return at + 1;
            at += n;
        }
    }
    // A call lands on its callee's ENTER: between a call and that ENTER the interrupt check
    // is off, so a call that could land elsewhere could loop without ever being interrupted.
    auto makes_frame = [&](uint32_t at) { return bytes[at] == PMC_ENTER || bytes[at] == PMC_ENTHF; };
    for (const auto &j : jumps) {
        const int64_t target = static_cast<int64_t>(j.first) + j.second;
        if (target < 0 || target >= size || !starts[static_cast<uint32_t>(target)])
            return j.first + 1;
        if (bytes[j.first] == PMC_CALL && !makes_frame(static_cast<uint32_t>(target)))
            return j.first + 1;
    }
    const pl_part_ref *entries = pmc_part(ectx, unit, PMC_PART_ENTRIES);
    const uint32_t count = part_word(ectx, unit, PMC_PART_RECORDS, 0);
    if (!entries || count == 0 || entries->size / 12 < count)
        return 1;
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t offset = word(static_cast<const uint8_t *>(entries->data) + 12 * e, 4);
        if (offset >= size || !starts[offset] || (offset != 0 && !makes_frame(offset)))
            return 1;
    }
    const pl_part_ref *desc = pmc_part(ectx, unit, PMC_PART_DESCRIPTOR);
    if (desc && desc->size >= PMC_DESCRIPTOR_HEADER) {
        const uint8_t *d = static_cast<const uint8_t *>(desc->data);
        if (word(d, 4) == PMC_DESCRIPTOR_VERSION) {
            const uint32_t handlers = word(d + 12, 2), handlers_at = word(d + 16, 4);
            const uint32_t lines = word(d + 20, 2), lines_at = word(d + 24, 4);
            if (handlers_at > desc->size || 20ull * handlers > desc->size - handlers_at || lines_at > desc->size ||
                8ull * lines > desc->size - lines_at || 30ull + 2 * word(d + 28, 2) > desc->size)
                return 1;
            for (uint32_t h = 0; h < handlers; ++h) {
                const uint8_t *e = d + handlers_at + 20 * h;
                const uint32_t first = word(e + 8, 4), last = word(e + 12, 4), handler = word(e + 16, 4);
                if (first > last || last >= size || handler >= size || !starts[handler])
                    return 1;
            }
        }
    }
    if (start_marks)
        std::memcpy(start_marks, starts.data(), size);
    return 0;
}

} // extern "C"
