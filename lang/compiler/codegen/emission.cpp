// M-code emission: the code and constant buffers of a generation, address operands, small
// integers, jumps with their fixups, line markers, table-driven operations, and the type
// classes and slot sizes every generator routine asks for.
//
// Design notes:
//  1. Every multi-byte field of an instruction is big-endian; constant-pool items are in the
//     machine's order. Offsets take the fewest bytes that hold them.
//  2. Every opcode goes through cogins, which keeps the evaluation-stack depth by the
//     instruction table; an instruction of variable effect leaves the depth to its writer,
//     which corrects it (cog_adjust) before the next opcode.
//  3. A forward jump is written with a field of 0 and its opcode's offset joins a fixup list;
//     resolving writes target - opcode offset + 32765 (the displacement from the end of the
//     3-byte instruction plus 32768), which is what the interpreter's rel16 reads.
#include "codegen_internal.h"

#include <cstring>

// ---- Tree access

int32_t cog_kind(runtime_session *s, uint32_t n) { return n ? trekin(s, n) : 0; }

// Reads decimal digits up to the first other character, so "12.5" gives 12 and a text with no
// leading digit gives 0. Once v passes 10^14 further digits are dropped, which keeps the
// multiplication by 10 inside 64 bits.
int64_t cog_literal_value(runtime_session *s, uint32_t n)
{
    const char *text = tre_text_at(s, n, L_NUMREP);
    // A literal the analysis folded a sign into starts with its minus.
    bool negative = *text == '-';
    int64_t v = 0;
    // Digits past the range of any integer the generator writes only saturate.
    for (const char *c = text + (negative ? 1 : 0); *c >= '0' && *c <= '9'; ++c)
        v = v > INT64_C(100000000000000) ? v : v * 10 + (*c - '0');
    return negative ? -v : v;
}

// ---- Raw bytes

void cog_put8(cog_state &st, uint32_t v) { st.code.push_back(static_cast<uint8_t>(v)); }

void cog_put16(cog_state &st, uint32_t v)
{
    cog_put8(st, v >> 8);
    cog_put8(st, v);
}

void cog_put32(cog_state &st, uint32_t v)
{
    cog_put16(st, v >> 16);
    cog_put16(st, v);
}

// Overwrites two bytes already emitted and never grows the buffer; a field reaching past the end
// of the code stops with 30502.
void cog_patch16(cog_state &st, uint32_t at, uint32_t v)
{
    if (at + 2 > st.code.size())
        pppjmp(st.s, 30502);
    st.code[at] = static_cast<uint8_t>(v >> 8);
    st.code[at + 1] = static_cast<uint8_t>(v);
}

void cog_patch32(cog_state &st, uint32_t at, uint32_t v)
{
    cog_patch16(st, at, v >> 16);
    cog_patch16(st, at + 2, v & 0xFFFF);
}

// ---- Emission primitives

void cogins(cog_state &st, cog_block &bc, uint8_t opcode)
{
    // Field 9 of the instruction's row is its net stack effect in words, with 32767 marking an
    // effect the table cannot give.
    int32_t effect = cogitb(st.s, opcode, 9);
    // The previous opcode had a variable effect and cog_adjust has not run since, so the depth is
    // not known and no further opcode may be counted on it.
    if (bc.stack_unknown)
        pppjmp(st.s, 32004);
    if (effect == 32767) {
        bc.stack_unknown = true;
    } else {
        bc.depth += effect;
        if (bc.depth > static_cast<int32_t>(bc.max_depth))
            bc.max_depth = static_cast<uint32_t>(bc.depth);
        if (bc.depth < 0)
            pppjmp(st.s, 32086);
    }
    // The opcode byte goes out only after the depth is settled; the caller appends the operand
    // bytes straight after it.
    cog_put8(st, opcode);
}

// Settles the depth after a variable-effect opcode and lets cogins accept opcodes again. The
// caller supplies in `check` the number to stop with if the depth falls below zero, which tells
// the failing sites apart.
void cog_adjust(cog_state &st, cog_block &bc, int32_t words, int32_t check)
{
    bc.depth += words;
    if (bc.depth > static_cast<int32_t>(bc.max_depth))
        bc.max_depth = static_cast<uint32_t>(bc.depth);
    if (bc.depth < 0)
        pppjmp(st.s, check);
    bc.stack_unknown = false;
}

uint32_t cogpos(const cog_state &st) { return static_cast<uint32_t>(st.code.size()); }

namespace {

// Gives a width code, not a byte count: codes 0 to 2 equal the bytes written, but code 3 stands
// for a four-byte offset.
uint32_t offset_width(uint32_t offset)
{
    if (offset == 0)
        return 0;
    if (offset <= 255)
        return 1;
    if (offset <= 65535)
        return 2;
    return 3;
}

}  // namespace

// Packs area and width code into one byte: the area (1 to 7) takes the low three bits, the width
// code the two above. A local at offset 300 has code 2, giving 96 + 16 + 2 = 114.
uint8_t cogdsc(uint32_t offset, uint8_t area) { return static_cast<uint8_t>(96 + 8 * offset_width(offset) + area); }

// Offset 0 is the descriptor byte alone. No level or unit byte is written here, so objects of
// enclosing frames and other units need cogvar.
void cogopd(cog_state &st, uint32_t offset, uint8_t area)
{
    uint32_t width = offset_width(offset);
    cog_put8(st, cogdsc(offset, area));
    if (width == 1)
        cog_put8(st, offset);
    else if (width == 2)
        cog_put16(st, offset);
    else if (width == 3)
        cog_put32(st, offset);
}

// Reserves n zeroed bytes in the pool, rounded up so the next item starts on a multiple of 4. The
// returned pointer is good only until the next reservation, since growing the vector may move it;
// fill the bytes at once and keep the offset instead.
uint8_t *cogcns(cog_state &st, uint32_t n, uint32_t *offset)
{
    *offset = static_cast<uint32_t>(st.pool.size());
    st.pool.resize(st.pool.size() + cog_rounded(n), 0);
    return st.pool.data() + *offset;
}

// Picks the shortest form: 0 is one opcode, 1 to 63 an opcode with a byte, and everything else,
// negatives included, a word in the pool. Equal values are not shared; each call adds its own
// word. The word has 32 bits, so n must fit in them.
void cogint(cog_state &st, cog_block &bc, int64_t n)
{
    if (n == 0) {
        cogins(st, bc, 71);
    } else if (n >= 1 && n <= 63) {
        cogins(st, bc, 2);
        cog_put8(st, static_cast<uint32_t>(n));
    } else {
        uint32_t at;
        auto v = static_cast<int32_t>(n);
        std::memcpy(cogcns(st, 4, &at), &v, 4);
        cogldw(st, bc, AREA_POOL, at);
    }
}

void cogldw(cog_state &st, cog_block &bc, uint8_t area, uint32_t offset)
{
    cogins(st, bc, 3);
    cogopd(st, offset, area);
}

void cogstw(cog_state &st, cog_block &bc, uint8_t area, uint32_t offset)
{
    cogins(st, bc, 9);
    cogopd(st, offset, area);
}

// With `slot` set the operand addresses the start of the slot; otherwise it skips the 4-byte
// indicator, if the object has one.
void cogvar(cog_state &st, cog_block &bc, const cog_var &v, bool slot)
{
    uint32_t offset = v.offset;
    if (!slot && !v.no_indicator)
        offset += 4;
    // The interpreter reads the byte of an enclosing frame's level count, or of another
    // unit's reference, right after the descriptor byte and before the offset.
    auto operand = [&](uint8_t area, int32_t extra) {
        // The width is taken after the indicator has been skipped, so it can grow: 252 fits one
        // byte, but 252 + 4 = 256 needs two.
        uint32_t width = offset_width(offset);
        cog_put8(st, cogdsc(offset, area));
        // Zero is a real count (the directly enclosing level), so a negative value marks the
        // absence of the byte.
        if (extra >= 0)
            cog_put8(st, static_cast<uint32_t>(extra));
        if (width == 1)
            cog_put8(st, offset);
        else if (width == 2)
            cog_put16(st, offset);
        else if (width == 3)
            cog_put32(st, offset);
    };
    if (v.unit == st.unit_slot || v.unit == 0) {
        uint8_t area = v.area;
        // Only parameters and locals live in frames, so only they depend on the level. Adding 2
        // turns their area into its enclosing-frame counterpart, and the count is one less than
        // the distance: code at level 3 reaching a level 1 local writes AREA_UP_LOCAL and 1.
        if ((area == AREA_PARAM || area == AREA_LOCAL) && bc.level != v.level) {
            int32_t up = bc.level - v.level;
            // The object belongs to a deeper level than the code using it, and no operand can
            // express that.
            if (up < 1)
                pppjmp(st.s, 30508);
            operand(static_cast<uint8_t>(area + 2), up - 1);
        } else {
            operand(area, -1);
        }
    } else {
        operand(AREA_OTHER_UNIT, scmaux(st.s, st.unit_slot, v.unit));
    }
}

// Emits one of the two accesses a table row may ask for: fields 3 and 4 hold the mode and opcode
// of the first, 6 and 7 those of the second. Mode 513 means no access.
void cogacc(cog_state &st, cog_block &bc, const cog_var *v, int32_t row, int32_t slot_number)
{
    if (slot_number != 1 && slot_number != 2)
        pppjmp(st.s, 30507);
    int32_t mode = cogitb(st.s, row, slot_number == 1 ? 3 : 6);
    int32_t access = cogitb(st.s, row, slot_number == 1 ? 4 : 7);
    if (mode == 513)
        return;
    // A mode 2 access addresses the slot's start, where the indicator lies, so it is dropped for
    // an object without one.
    if (mode == 2 && (!v || v->no_indicator))
        return;
    if (!v)
        pppjmp(st.s, 30512);
    int32_t opcode = access;
    // A value above 255 is no opcode but the row of a family whose member depends on the
    // variable's class. Field 0 of that row is the base; classes 1 to 3 add themselves, while 4
    // and 5 add 2 and 3, sharing the members of classes 2 and 3.
    if (access > 255) {
        int32_t base = cogitb(st.s, access, 0);
        if (v->cls >= 1 && v->cls <= 3)
            opcode = base + v->cls;
        else if (v->cls == 4 || v->cls == 5)
            opcode = base + v->cls - 2;
        else
            pppjmp(st.s, 30509);
    }
    cogins(st, bc, static_cast<uint8_t>(opcode));
    cogvar(st, bc, *v, mode != 1);
}

// Works down to a floor rather than to zero, so temporaries that were pending before the caller's
// own work stay alive.
void cog_release_to(cog_state &st, cog_block &bc, uint32_t pending)
{
    while (bc.pending_temps > pending) {
        cogins(st, bc, 189);
        --bc.pending_temps;
    }
}

// Generates a whole table-driven operation. `values` counts the operands passed here as node or
// variable, `extra` those the row counts but this call does not generate; together they must match
// the row. If the row takes an address, the last passed operand supplies it and the others are
// pushed first. For a row of two operands and one address, values 2 pushes the first and addresses
// the second, while values 1 with extra 1 only addresses the first.
void cogopr(cog_state &st, cog_block &bc, int32_t row, int32_t values, int32_t extra, uint32_t node1,
            const cog_var *var1, uint32_t node2, const cog_var *var2)
{
    // Noted before any operand is generated, so the release at the end covers just the temporaries
    // the operands create.
    uint32_t pending = bc.pending_temps;
    int32_t operands = cogitb(st.s, row, 1), addresses = cogitb(st.s, row, 2);
    if (values + extra != operands)
        pppjmp(st.s, 30505);
    if (values < addresses)
        pppjmp(st.s, 30506);
    if (addresses > 1)
        pppjmp(st.s, 30511);
    uint32_t nodes[2] = {node1, node2};
    const cog_var *vars[2] = {var1, var2};
    int32_t next = 0;
    for (; next < values - addresses; ++next) {
        if (nodes[next]) {
            cogval(st, bc, nodes[next], 0, 3, 0);
        } else if (vars[next]) {
            // Row 256 is the plain load of a variable; both of its accesses run so that value and
            // indicator are handled as that row prescribes.
            cogacc(st, bc, vars[next], 256, 1);
            cogacc(st, bc, vars[next], 256, 2);
        } else {
            pppjmp(st.s, 30510);
        }
    }
    cog_var target;
    const cog_var *t = nullptr;
    if (addresses == 1) {
        if (nodes[next]) {
            target = cog_describe(st, bc, nodes[next]);
            t = &target;
        } else if (vars[next]) {
            t = vars[next];
        } else {
            pppjmp(st.s, 30512);
        }
    }
    // With no address operand t is null, which cogacc accepts only where the row's mode allows the
    // access to be left out.
    cogacc(st, bc, t, row, 1);
    cogacc(st, bc, t, row, 2);
    cog_release_to(st, bc, pending);
}

void cogjmp(cog_state &st, cog_block &bc, cog_fixups &list, uint8_t opcode, bool negate, bool flip)
{
    // The offset must be taken before cogins appends the opcode, because cogpat finds the field
    // one byte after it.
    list.push_back(cogpos(st));
    uint8_t op = opcode;
    // Both changes are XORs, so applying one twice restores the opcode: negation inverts the low
    // three bits, the flip inverts bit 4.
    if (negate)
        op ^= 7;
    if (flip)
        op ^= 16;
    cogins(st, bc, op);
    cog_put16(st, 0);
}

// With the opcode at 100 and the target at 150, the instruction ends at 103, the displacement is
// 47 and the field gets 47 + 32768 = 32815.
void cogpat(cog_state &st, uint32_t target, uint32_t opcode_offset)
{
    cog_patch16(st, opcode_offset + 1, target - opcode_offset + 32765);
}

void cogfxt(cog_state &st, uint32_t target, const cog_fixups &list)
{
    for (uint32_t at : list)
        cogpat(st, target, at);
}

// Binds the jumps to the next byte to be emitted. The list is emptied so that its reuse does not
// redirect jumps already resolved; cogfxt leaves its list as it was.
void cogfix(cog_state &st, cog_fixups &list)
{
    cogfxt(st, cogpos(st), list);
    list.clear();
}

void cog_jump_back(cog_state &st, cog_block &bc, uint32_t target)
{
    // Measured from the end of the two-byte short form. From position 500 to target 400, d is -102
    // and the byte is 26.
    int64_t d = static_cast<int64_t>(target) - (static_cast<int64_t>(cogpos(st)) + 2);
    if (d >= -128 && d <= 127) {
        cogins(st, bc, 247);
        cog_put8(st, static_cast<uint32_t>(d + 128));
    } else {
        cogins(st, bc, 255);
        // The long form is one byte longer, so the displacement is d - 1 and the bias of 32768
        // becomes 32767.
        cog_put16(st, static_cast<uint32_t>(d + 32767));
    }
}

// The marker is written without cogins, so it leaves the depth alone and may follow an opcode
// whose effect is still unsettled.
void coglin(cog_state &st, uint32_t line)
{
    if (st.line_written) {
        // A separate flag is needed because 0 is also the offset of a marker at the very start of
        // the code.
        if (st.last_line >= st.code.size() || st.code[st.last_line] != 195)
            pppjmp(st.s, 30977);
        uint32_t marked = static_cast<uint32_t>(st.code[st.last_line + 1]) << 8 | st.code[st.last_line + 2];
        // No code follows the last marker, so it is reused and keeps the highest line: after 10, a
        // request for 12 rewrites it and one for 11 then changes nothing.
        if (st.last_line + 3 == st.code.size()) {
            if (line > marked)
                cog_patch16(st, st.last_line + 1, line);
            return;
        }
        if (marked == line)
            return;
    }
    st.last_line = cogpos(st);
    st.line_written = true;
    cog_put8(st, 195);
    cog_put16(st, line);
}

// Reports position 0, 0 when there is no node. It leaves by exception rather than through pppjmp,
// so the caller's unwinding runs and no code after the call is reached.
void cogbad(cog_state &st, const char *text, uint32_t node)
{
    int32_t line = node ? static_cast<int32_t>(tresln(st.s, node)) : 0;
    int32_t column = node ? static_cast<int32_t>(tresco(st.s, node)) : 0;
    pcmsg2(st.s, 1, -2, line, column, 1, text);
    throw cog_abandon{};
}

// Pushes precision and scale as one integer, precision times 65536 plus scale, or 0 when
// unconstrained. Precision 10 with scale 2 gives 655362; a lone second expression is the
// precision, so 5 gives 327680.
void cogpsc(cog_state &st, cog_block &bc, uint32_t constraint)
{
    int32_t kind = cog_kind(st.s, constraint);
    if (!constraint || kind == D_NUMBER_TYPE || kind == D_UNIVERSAL_REAL) {
        cogint(st, bc, 0);
        return;
    }
    uint32_t first = tre_node_at(st.s, constraint, A_EXP1), second = tre_node_at(st.s, constraint, A_EXP2);
    if (first)
        cogint(st, bc, cog_literal_value(st.s, first) * 65536 + (second ? cog_literal_value(st.s, second) : 0));
    else
        cogint(st, bc, second ? cog_literal_value(st.s, second) * 65536 : 0);
}

// ---- Types

bool cog_handle_record(runtime_session *s, uint32_t type)
{
    if (cog_kind(s, type) != D_RECORD)
        return false;
    std::vector<uint32_t> components = tre_list_at(s, type, AS_LIST);
    // One declaration can name several components, so both the declarations and the names within
    // the single one are counted.
    if (components.size() != 1 || tre_list_at(s, tre_node_at(s, components[0], AS_ID), AS_LIST).size() != 1)
        return false;
    // The component's type mark names its type (BOOLEAN and enumerations are not handles).
    uint32_t mark = tre_node_at(s, components[0], A_TYPE_SPEC);
    if (cog_kind(s, mark) == D_CONSTRAINED)
        mark = tre_node_at(s, mark, A_NAME);
    uint32_t declared = tre_node_at(s, mark, S_DEFN);
    uint32_t component = declared ? cogtyp(s, tre_node_at(s, declared, S_TYPE_SPEC), nullptr) : 0;
    return cog_kind(s, component) == D_INTEGER;
}

uint8_t cogcls(runtime_session *s, uint32_t type)
{
    switch (cog_kind(s, type)) {
    case DS_ENUM_LITERAL:
    case D_INTEGER:
    case D_UNIVERSAL_INTEGER:
        return CLS_INTEGER;
    case D_NULL_ACCESS:
    case D_CHAR_TYPE:
        // Character types share the class of the null literal, whose value is CLS_NULL.
        return 8;
    case D_RECORD:
        // A record of one integer (a handle of a host object) is that integer's value and
        // indicator, as the hosts' interface functions take it.
        return cog_handle_record(s, type) ? CLS_INTEGER : CLS_RECORD;
    case Q_TABLE_TYPE:
        return CLS_RECORD;
    case D_UNIVERSAL_REAL:
    case D_NUMBER_TYPE:
        return CLS_NUMBER;
    case D_DATE_TYPE:
        return CLS_DATE;
    default:
        pppjmp(s, 30513);
    }
}

uint32_t cog_rounded(uint32_t size) { return (size + 3) & ~3u; }

namespace {

// Indexed by type class, so a new class above 10 needs an entry here.
constexpr uint32_t kHeaderSize[11] = {0, 1, 2, 4, 1, 2, 4, 8, 8, 7, 0};

}  // namespace

// Unwraps at most one node of kind 42 and then one constraint. Node 0 comes back as 0 with no
// constraint, and `constraint` may be null.
uint32_t cogtyp(runtime_session *s, uint32_t type, uint32_t *constraint)
{
    uint32_t t = type;
    if (cog_kind(s, t) == 42)
        t = tregnn(s, t, 1);
    if (cog_kind(s, t) == D_CONSTRAINED) {
        if (constraint)
            *constraint = tregnn(s, t, 5);
        return tregnn(s, t, 3);
    }
    if (constraint)
        *constraint = 0;
    return t;
}

// A record component's type from its declaration's type spec (a type mark, or a mark with a
// constraint), as the generator lays records out.
uint32_t cog_spec_type(runtime_session *s, uint32_t spec, uint32_t *constraint)
{
    // Unlike in cogtyp, `constraint` must not be null. It receives only a constraint written in
    // the spec itself; one belonging to the named subtype is not passed on.
    const bool constrained = cog_kind(s, spec) == D_CONSTRAINED;
    *constraint = constrained ? tre_node_at(s, spec, A_CONSTRAINT) : 0;
    const uint32_t mark = constrained ? tre_node_at(s, spec, A_NAME) : spec;
    const uint32_t declared = tre_node_at(s, mark, S_DEFN);
    // A mark without a definition is taken to be the type node itself.
    return declared ? cogtyp(s, tre_node_at(s, declared, S_TYPE_SPEC), nullptr) : cogtyp(s, spec, nullptr);
}

uint32_t cogsiz(runtime_session *s, uint32_t type, uint32_t constraint)
{
    int32_t kind = cog_kind(s, type);
    switch (kind) {
    case DS_ENUM_LITERAL:
    case D_INTEGER:
    case D_UNIVERSAL_INTEGER:
    case D_DATE_TYPE:
        // Gives 8 bytes for an integer and 11 for a date; rounding is left to whoever places the
        // slot.
        return kHeaderSize[cogcls(s, type)] + 4;
    case D_NULL_ACCESS:
        return 12;
    case D_RECORD:
    case Q_TABLE_TYPE: {
        if (cog_handle_record(s, type))
            return kHeaderSize[CLS_INTEGER] + 4;
        uint32_t size = 0;
        for (uint32_t decl : tre_list_at(s, type, AS_LIST)) {
            uint32_t component_constraint = 0;
            uint32_t component = cog_spec_type(s, tre_node_at(s, decl, A_TYPE_SPEC), &component_constraint);
            size_t ids = tre_list_at(s, tre_node_at(s, decl, AS_ID), AS_LIST).size();
            // Each component is rounded up by itself, so every one starts on a multiple of 4: two
            // dates in one declaration take 2 * 12 = 24 bytes, not 22. Nested records recurse
            // through cogsiz.
            size += static_cast<uint32_t>(ids) * cog_rounded(cogsiz(s, component, component_constraint));
        }
        return size;
    }
    case D_UNIVERSAL_REAL:
    case D_NUMBER_TYPE: {
        int32_t ckind = cog_kind(s, constraint);
        // NUMBER(p, s) keeps room for any number, as the generator's slots do.
        if (!constraint || ckind == D_NUMBER_TYPE || ckind == D_UNIVERSAL_REAL || ckind == DS_APPLY)
            return 8 + 25;
        uint32_t second = ckind == D_RANGE ? tre_node_at(s, constraint, A_EXP2) : 0;
        // The second expression must be present in a range: alone it is the precision, after a
        // first one it is the scale.
        if (!second)
            pppjmp(s, 30611);
        uint32_t first = tre_node_at(s, constraint, A_EXP1);
        int64_t p = first ? cog_literal_value(s, first) : cog_literal_value(s, second);
        int64_t sc = first ? cog_literal_value(s, second) : 0;
        // Digits are counted two to a byte, rounded up, and an odd scale counts as one digit more.
        // Precision 10 with scale 2 gives 8 + 5 + 5 = 18, with scale 3 it gives 19.
        return static_cast<uint32_t>(8 + (p + (sc & 1) + 1) / 2 + 5);
    }
    case D_CHAR_TYPE: {
        // The length stays 1 when the constraint supplies none. A range gives it as its second
        // expression, an applied form as its first argument; a length of 20 makes a slot of 8 + 20
        // + 4 = 32 bytes.
        uint32_t length = 1;
        if (cog_kind(s, constraint) == D_CHAR_TYPE)
            length = 255;
        else if (cog_kind(s, constraint) == D_RANGE && tre_node_at(s, constraint, A_EXP2))
            length = static_cast<uint32_t>(cog_literal_value(s, tre_node_at(s, constraint, A_EXP2)));
        else if (cog_kind(s, constraint) == DS_APPLY && !tre_list_at(s, constraint, AS_LIST).empty())
            length = static_cast<uint32_t>(cog_literal_value(s, tre_list_at(s, constraint, AS_LIST)[0]));
        return 8 + length + 4;
    }
    default:
        pppjmp(s, 30612);
    }
}
