// The lowering and the encoder: each frame's items get their slots and each constant its place
// in the code descriptor; the statements become instruction nodes with register and
// displacement operands; the encoder lays them into 4096-byte pages, binds the jumps and
// writes the unit's m-code part set.
#include "codegen_internal.h"

#include <algorithm>
#include <cstdio>

#include <cstdlib>
#include <cstring>

using namespace pdt;
using emit_t = pdt_emission_state;
using node_t = pdt_emission_state::node;
using opnd_t = pdt_emission_state::node_operand;

namespace {

enum {
    OPERAND_SHAPE = 75101, TEST_CODE = 75601, COMPARE_TYPE = 75602, COMPARE_LITERAL = 75603, COMPARE_CODE = 75605,
    BINARY_CODE = 75501, UNARY_CODE = 75701, NOT_AN_ADDRESS = 76103, INSTRUCTION_TOO_LONG = 76108, ITEM_TOO_LARGE = 76120,
    TOO_MANY_FRAMES = 76121, UNBOUND_JUMP = 76130
};

[[noreturn]] void fail(emit_t *e, int32_t number)
{
    pppjmp(e->ectx, number, 0, 0);
    std::abort();
}

void put_le(std::vector<uint8_t> &out, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void set_le(std::vector<uint8_t> &out, size_t at, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void align(std::vector<uint8_t> &out)
{
    while (out.size() % 4)
        out.push_back(0);
}

// One entry of the descriptor table, written at the descriptor's end: a constant's cell, or a
// cursor descriptor with its header and statement text. The bytes written.
int32_t pdt_write_descriptor(emit_t *e, item *c)
{
    pdt_generation_state *g = e->gen;
    const uint32_t at = static_cast<uint32_t>(e->descriptor.size());
    if (c->cursor) {
        // A cursor descriptor: bind and define counts, its 20-byte header behind the seven
        // words, the statement's text behind the header.
        cursor_text &t = g->cursors[c->cursor - 1];
        put_le(e->descriptor, t.binds, 4);
        put_le(e->descriptor, t.defines, 4);
        e->descriptor.insert(e->descriptor.end(), 16, 0);
        put_le(e->descriptor, at + 28, 4);
        e->descriptor.insert(e->descriptor.end(), 12, 0);
        put_le(e->descriptor, t.text.size(), 4);
        put_le(e->descriptor, at + 48, 4);
        e->descriptor.insert(e->descriptor.end(), t.text.begin(), t.text.end());
        t.offset = static_cast<int32_t>(at);
    } else {
        e->descriptor.insert(e->descriptor.end(), c->bytes.begin(), c->bytes.end());
    }
    c->offset = static_cast<int32_t>(at);
    return static_cast<int32_t>(e->descriptor.size() - at);
}

// The descriptor's header, then the constants and cursor descriptors, each on a 4-byte
// boundary behind it.
void write_constants(emit_t *e)
{
    pdt_generation_state *g = e->gen;
    // The header ends with the package variables' count and each one's size.
    e->descriptor.assign(PMC_DESCRIPTOR_HEADER, 0);
    if (g->package_items.size() > 1) {
        e->descriptor.resize(30 + 2 * g->package_items.size(), 0);
        align(e->descriptor);
    }
    set_le(e->descriptor, 28, g->package_items.size(), 2);
    for (size_t k = 0; k < g->package_items.size(); ++k) {
        if (g->package_items[k]->size > 65535)
            fail(e, ITEM_TOO_LARGE);
        set_le(e->descriptor, 30 + 2 * k, g->package_items[k]->size, 2);
    }
    for (item *c : g->constants) {
        align(e->descriptor);
        pdt_write_descriptor(e, c);
    }
    align(e->descriptor);
}

// Each item's slot from `offset` on, on 4-byte boundaries: the aligned end.
uint32_t pdt_layout_items(emit_t *e, const std::vector<item *> &items, uint32_t offset)
{
    for (item *it : items) {
        if (it->size > 65535)
            fail(e, ITEM_TOO_LARGE);
        it->offset = static_cast<int32_t>(offset);
        offset += (it->size + 3) & ~3u;
    }
    return offset;
}

// A frame's slots behind its argument block: the frame's size.
uint32_t layout_frame(emit_t *e, frame &f)
{
    return pdt_layout_items(e, f.items, FRAME_FIRST_SLOT + ((f.outgoing + 3) & ~3u));
}

uint32_t block_offset(emit_t *e, uint32_t block)
{
    auto found = e->block_offsets.find(block);
    if (found == e->block_offsets.end())
        fail(e, UNBOUND_JUMP);
    return found->second;
}

struct fixup {
    uint32_t instruction, displacement, block;
};

// The instruction nodes of frame `fi` appended to the code, each page closed by a BRNCH to the
// next when an instruction and 7 bytes do not fit; its jumps wait in `fixups`, and the blocks and
// lines that start at its next instruction in the pending lists. The code's length after it.
uint32_t pdt_emit_frame_code(emit_t *e, size_t fi, std::vector<fixup> &fixups, std::vector<uint32_t> &pending_blocks,
                             std::vector<uint32_t> &pending_lines)
{
    std::vector<uint8_t> &code = e->code;
    bool first = true;
    // One instruction's bytes and jump targets at a time, their room kept from one to the next.
    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint32_t, uint32_t>> targets;   // displacement position, block
    bytes.reserve(64);
    for (const node_t &n : e->frames[fi]) {
        if (n.block) {
            pending_blocks.push_back(n.block_number);
            continue;
        }
        if (n.line) {
            pending_lines.push_back(n.line_number);
            continue;
        }
        const char *kinds = pmc_opcode_table[n.opcode].kinds;
        bytes.clear();
        targets.clear();
        bytes.push_back(n.opcode);
        for (size_t i = 0; kinds[i]; ++i) {
            const opnd_t &o = n.ops[i];
            const char k = kinds[i];
            if (o.kind == opnd_t::target) {
                bytes.push_back(PMC_PC);
                targets.push_back({static_cast<uint32_t>(bytes.size()), o.block});
                put_le(bytes, 0, 4);
                bytes.push_back(0);
            } else if (o.kind == opnd_t::address) {
                pdt_operand_bytes(e, o.tree, bytes);
            } else if (n.opcode == PMC_RASIX && (o.n > 0xfffe || o.n <= 0)) {
                // A number beyond 16 bits follows a 16-bit 0 in full.
                put_le(bytes, 0, 2);
                put_le(bytes, static_cast<uint32_t>(o.n), 4);
            } else {
                put_le(bytes, static_cast<uint64_t>(o.n), k == 'l' ? 4 : k == 'w' || k == 'x' ? 2 : 1);
            }
        }
        if (bytes.size() + 7 > PMC_PAGE_SIZE)
            fail(e, INSTRUCTION_TOO_LONG);
        const size_t in_page = code.size() % PMC_PAGE_SIZE;
        if (in_page + bytes.size() + 7 > PMC_PAGE_SIZE) {
            // The page ends in a BRNCH to the next page's first byte.
            const size_t next_page = code.size() - in_page + PMC_PAGE_SIZE;
            const uint32_t d = static_cast<uint32_t>(next_page - code.size());
            code.push_back(PMC_BRNCH);
            code.push_back(PMC_PC);
            put_le(code, d, 4);
            code.push_back(0);
            code.resize(next_page, 0);
        }
        const uint32_t at = static_cast<uint32_t>(code.size());
        if (first) {
            e->entry_offsets[fi] = at;
            first = false;
        }
        for (uint32_t b : pending_blocks)
            e->block_offsets[b] = at;
        pending_blocks.clear();
        for (uint32_t l : pending_lines)
            e->lines.push_back({at, static_cast<uint16_t>(l)});
        pending_lines.clear();
        for (const auto &t : targets)
            fixups.push_back({at, at + t.first, t.second});
        code.insert(code.end(), bytes.begin(), bytes.end());
    }
    return static_cast<uint32_t>(code.size());
}

} // namespace

node_t &pdt_new_slot(pdt_emission_state *e)
{
    e->frames[e->current].emplace_back();
    return e->frames[e->current].back();
}

void pdt_emit_goto(pdt_emission_state *e, uint32_t block)
{
    node_t &n = pdt_new_slot(e);
    n.opcode = PMC_BRNCH;
    opnd_t target;
    target.kind = opnd_t::target;
    target.block = block;
    n.ops = {target};
}

void pdt_emit_return(pdt_emission_state *e)
{
    pdt_new_slot(e).opcode = PMC_RET;
}

void pdt_emit_raise(pdt_emission_state *e, uint16_t exception, uint16_t unit, int64_t error)
{
    node_t &n = pdt_new_slot(e);
    opnd_t a, b;
    if (error != 0) {
        // An error number wins over an exception.
        n.opcode = PMC_RASIX;
        a.n = error;
        n.ops = {a};
    } else if (exception == 0) {
        // Neither: the exception being handled goes on.
        n.opcode = PMC_RASRX;
    } else {
        n.opcode = PMC_RASUX;
        a.n = unit;
        b.n = exception;
        n.ops = {a, b};
    }
}

namespace {

// An operand over an item: its address or constant tree.
opnd_t value_of(pdt_emission_state *e, const operand &o)
{
    opnd_t x;
    x.kind = opnd_t::address;
    if (o.reg >= 0) {
        // The register's value itself: its mode and no displacement.
        auto *a = pdt_new_node<address_node>(e);
        a->mode = static_cast<uint16_t>(o.reg);
        x.tree = a;
        return x;
    }
    if (!o.it)
        fail(e, NOT_AN_ADDRESS);
    if (o.handle) {
        x.tree = pdt_handle_operand(e, o.it);
    } else if (!o.plus && !o.through && !o.slot) {
        x.tree = pdt_value_operand(e, o.it);
    } else {
        address_node *a = pdt_address_operand(e, o.it, o.slot ? 1 : 0);
        if (o.plus) {
            auto *field = pdt_new_node<record_field_node>(e);
            field->field = static_cast<uint16_t>(o.plus);
            field->record = e->cell;
            pdt_add_field_link(e, a, field);
        }
        if (o.through) {
            code_node **end = &a->next;
            while (*end && (*end)->kind == CN_LINK)
                end = &static_cast<link_node *>(*end)->next;
            if (!*end)
                *end = pdt_new_node<code_node>(e, CN_VALUE_MARKER);
        }
        x.tree = a;
    }
    return x;
}

opnd_t target_of(uint32_t block)
{
    opnd_t x;
    x.kind = opnd_t::target;
    x.block = block;
    return x;
}

opnd_t number_of(int64_t n)
{
    opnd_t x;
    x.n = n;
    return x;
}

// A BRNCH to the block that starts right after it is no instruction: control falls through.
bool falls_into(const frame &f, uint32_t index, uint32_t block)
{
    if (block == f.entry_block)
        return false;
    for (uint32_t i = index + 1; i < f.statements.size(); ++i) {
        const statement &s = f.statements[i];
        if (s.kind == statement::block_start && s.block == block)
            return true;
        if (s.kind != statement::block_start && s.kind != statement::line_marker)
            return false;
    }
    return false;
}

// An instruction of the emitters of operations, tests, calls and moves: its operands built as
// the opcode's kinds ask, addresses and constants as operand trees.
// `slots`, when given, says per operand whether it is addressed at its slot (1), at its value
// (0), or as the generation pass gave it (-1).
void emit_instruction(pdt_emission_state *e, const statement &s, const int8_t *slots = nullptr)
{
    const char *kinds = pmc_opcode_table[s.opcode].kinds;
    if (std::strlen(kinds) != s.ops.size())
        fail(e, OPERAND_SHAPE);
    node_t n;
    n.opcode = s.opcode;
    for (size_t i = 0; i < s.ops.size(); ++i) {
        const operand &o = s.ops[i];
        const char k = kinds[i];
        opnd_t x;
        if (o.kind == operand::target) {
            if (k != 'P' && k != 'A')
                fail(e, OPERAND_SHAPE);
            x.kind = opnd_t::target;
            x.block = o.block;
        } else if (o.kind == operand::value) {
            if (!(k >= 'A' && k <= 'Z') || k == 'P')
                fail(e, OPERAND_SHAPE);
            if (slots && slots[i] >= 0 && o.slot != (slots[i] == 1)) {
                operand shaped = o;
                shaped.slot = slots[i] == 1;
                x = value_of(e, shaped);
            } else {
                x = value_of(e, o);
            }
        } else {
            if (k >= 'A' && k <= 'Z')
                fail(e, OPERAND_SHAPE);
            x.n = o.n;
        }
        n.ops.push_back(x);
    }
    pdt_new_slot(e) = std::move(n);
}

} // namespace

void pdt_emit_instruction(pdt_emission_state *e, const statement &s)
{
    emit_instruction(e, s);
}

namespace {

// The destination of each unary and binary operation: 1 where the instruction stores the
// address of the text it makes in the destination's slot, 0 where it writes the destination's
// cell; -1 for none of them.
struct destination_flags {
    int8_t unary[PMC_OPCODES], binary[PMC_OPCODES];
    destination_flags()
    {
        std::memset(unary, -1, sizeof unary);
        std::memset(binary, -1, sizeof binary);
        for (int op : std::initializer_list<int>{PMC_CVTCN, PMC_CVTCI, PMC_CVTCD, PMC_CVTNI, PMC_CVTIN, PMC_CVTIE, PMC_CVTEI, PMC_NEGN,
                           PMC_NEGI, PMC_ABSI, PMC_RNDD, PMC_TRND, PMC_LSTD, PMC_EXCOD, PMC_CRWC, PMC_CSRWC})
            unary[op] = 0;
        for (int op : std::initializer_list<int>{PMC_CVTIC, PMC_CVTDC, PMC_CVTHR, PMC_CVTRH, PMC_EXMSG, 161, 162})
            unary[op] = 1;
        for (int op : std::initializer_list<int>{PMC_CVTCFD, PMC_ADDN, PMC_SUBN, PMC_MULN, PMC_DIVN, PMC_ADDI, PMC_SUBI, PMC_MULI, PMC_REMI,
                           PMC_MODI, PMC_EXPI, PMC_XORI, PMC_RNDDC, PMC_TRNDC, PMC_ADDDN, PMC_SUBDN, PMC_SUBDD,
                           PMC_ADDMDN, PMC_MBTD, PMC_NXTD})
            binary[op] = 0;
        for (int op : std::initializer_list<int>{PMC_CVTNFC, PMC_CVTDFC, PMC_CONC3, 163, 164})
            binary[op] = 1;
    }
};
const destination_flags destinations;

// An operation whose destination, its last operand, is addressed as the table says.
void emit_operation(pdt_emission_state *e, const statement &s, int8_t flag, int32_t error)
{
    if (flag < 0)
        fail(e, error);
    if (s.ops.empty() || s.ops.back().kind != operand::value || s.ops.size() > 8)
        fail(e, OPERAND_SHAPE);
    int8_t slots[8];
    std::memset(slots, -1, sizeof slots);
    slots[s.ops.size() - 1] = flag;
    emit_instruction(e, s, slots);
}

} // namespace

void pdt_emit_unary(pdt_emission_state *e, const statement &s)
{
    emit_operation(e, s, destinations.unary[s.opcode], UNARY_CODE);
}

void pdt_emit_binary(pdt_emission_state *e, const statement &s)
{
    emit_operation(e, s, destinations.binary[s.opcode], BINARY_CODE);
}

namespace {

// An instruction the emitter of `kind` makes, its operands at `flags` addressed as given
// (operand index, flag), the others as the generation pass gave them.
void emit_shaped(pdt_emission_state *e, const statement &s, std::initializer_list<uint8_t> opcodes,
                 std::initializer_list<std::pair<size_t, bool>> flags)
{
    if (std::find(opcodes.begin(), opcodes.end(), s.opcode) == opcodes.end() || s.ops.size() > 8)
        fail(e, OPERAND_SHAPE);
    int8_t slots[8];
    std::memset(slots, -1, sizeof slots);
    for (auto [at, slot] : flags) {
        if (at >= s.ops.size() || s.ops[at].kind != operand::value)
            fail(e, OPERAND_SHAPE);
        slots[at] = slot ? 1 : 0;
    }
    emit_instruction(e, s, slots);
}

} // namespace

// The cursor statements: the bound value and the defined target are addressed at their cells,
// with the type code their value descriptor gives.
static void bind_or_define(pdt_emission_state *e, const statement &s, uint8_t opcode)
{
    if (s.opcode != opcode || s.ops.size() < 4 || !s.ops[3].it)
        fail(e, OPERAND_SHAPE);
    statement t = s;
    t.ops[2].kind = operand::number;
    t.ops[2].n = pdt_external_type_code(pdt_value_descriptor(e, s.ops[3].it, 0)->type);
    emit_shaped(e, t, {opcode}, {{3, false}});
}

void pdt_emit_bind(pdt_emission_state *e, const statement &s)
{
    bind_or_define(e, s, PMC_BINDC);
}

void pdt_emit_define(pdt_emission_state *e, const statement &s)
{
    bind_or_define(e, s, PMC_DEFNC);
}

void pdt_emit_execute(pdt_emission_state *e, const statement &s)
{
    emit_shaped(e, s, {PMC_EXECC}, {});
}

void pdt_emit_fetch(pdt_emission_state *e, const statement &s)
{
    emit_shaped(e, s, {PMC_FTCHC}, {});
}

void pdt_emit_prefetch(pdt_emission_state *e, const statement &s)
{
    emit_shaped(e, s, {PMC_PRFTC}, {});
}

// Closing an index table drops it.
void pdt_emit_close(pdt_emission_state *e, const statement &s)
{
    if (s.opcode == PMC_DRPX) {
        pdt_emit_drop_table(e, s);
        return;
    }
    emit_shaped(e, s, {PMC_CLOSC}, {});
}

// Storage set up for a value: GRWC for a text (a cell of the length the size operand gives),
// GRWM for any other (that many bytes, zero-filled), on the stack of the register operand, its
// address stored into the target's slot. A list item sets up each of its values in turn.
void pdt_emit_alloc(pdt_emission_state *e, const statement &s)
{
    if (!s.fields.empty()) {
        pdt_emit_alloc_list(e, s);
        return;
    }
    if (s.ops.size() != 3 || s.ops[0].kind != operand::number || s.ops[2].kind != operand::value || !s.ops[2].it)
        fail(e, OPERAND_SHAPE);
    statement t = s;
    t.opcode = s.ops[2].it->type == ty::character ? PMC_GRWC : PMC_GRWM;
    emit_shaped(e, t, {PMC_GRWM, PMC_GRWC}, {{1, false}, {2, true}});
}

void pdt_emit_alloc_list(pdt_emission_state *e, const statement &s)
{
    for (const statement &value : s.fields) {
        if (!value.fields.empty())
            fail(e, OPERAND_SHAPE);
        pdt_emit_alloc(e, value);
    }
}

// A mark: the register's value into the mark's slot.
void pdt_emit_move_addr(pdt_emission_state *e, const statement &s)
{
    if (s.ops.size() != 2 || s.ops[0].reg < 0)
        fail(e, OPERAND_SHAPE);
    emit_shaped(e, s, {PMC_MOVA}, {{1, true}});
}

// The register cut back to the address its mark holds.
void pdt_emit_release(pdt_emission_state *e, const statement &s)
{
    emit_shaped(e, s, {PMC_RLSM}, {{1, false}});
}

void pdt_emit_drop_table(pdt_emission_state *e, const statement &s)
{
    emit_shaped(e, s, {PMC_DRPX}, {{0, false}});
}

// Instantiating an index table creates it, empty, with its element's signature.
void pdt_emit_cursor_inst(pdt_emission_state *e, const statement &s)
{
    if (s.opcode == PMC_CRTX) {
        pdt_emit_create_table(e, s);
        return;
    }
    emit_shaped(e, s, {PMC_INSTC2, PMC_INSTC3}, {});
}

void pdt_emit_create_table(pdt_emission_state *e, const statement &s)
{
    emit_shaped(e, s, {PMC_CRTX}, {{0, false}});
}

void pdt_emit_instantiate(pdt_emission_state *e, const statement &s)
{
    emit_shaped(e, s, {PMC_INSTB, PMC_INSTS}, {});
}

// An element of an index table: the table at its cell, the element's block address stored in
// the element's slot.
void pdt_emit_row_read(pdt_emission_state *e, const statement &s)
{
    emit_shaped(e, s, {PMC_GETX}, {{0, false}, {2, true}});
}

void pdt_emit_row_write(pdt_emission_state *e, const statement &s)
{
    emit_shaped(e, s, {PMC_PUTX}, {{0, false}, {2, true}});
}

void pdt_emit_test(pdt_emission_state *e, const statement &s)
{
    if (s.ops.size() != 1 && s.code != 10)
        fail(e, OPERAND_SHAPE);
    switch (s.code) {
    case 10: {
        // The condition register already holds the outcome: equal fails.
        node_t &n = pdt_new_slot(e);
        n.opcode = PMC_BRZER;
        n.ops = {target_of(s.block)};
        return;
    }
    case TC_NOT_NULL:
    case TC_NULL:
    case TC_TEXT_NOT_NULL:
    case TC_TEXT_NULL: {
        // Flag 0 branches when the value is null, 4 when it is not.
        node_t &n = pdt_new_slot(e);
        n.opcode = s.code == TC_NOT_NULL || s.code == TC_NULL ? PMC_TSTN : PMC_TSTC;
        n.ops = {value_of(e, s.ops[0]), number_of(s.code & 4), target_of(s.block)};
        return;
    }
    case TC_TRUE: {
        // A null value goes to the null target, a false one to the false target.
        node_t &t = pdt_new_slot(e);
        t.opcode = PMC_TSTB;
        t.ops = {value_of(e, s.ops[0]), target_of(s.null_block)};
        node_t &b = pdt_new_slot(e);
        b.opcode = PMC_BRZER;
        b.ops = {target_of(s.block)};
        return;
    }
    default:
        fail(e, TEST_CODE);
    }
}

void pdt_emit_compare(pdt_emission_state *e, const statement &s)
{
    if (s.ops.size() != 2 || !s.ops[0].it || !s.ops[1].it)
        fail(e, OPERAND_SHAPE);
    const item *left = s.ops[0].it, *right = s.ops[1].it;
    // The comparison by the left value: its type, or a literal's kind.
    uint8_t opcode = 0;
    bool padded = false;
    if (left->where == home::constant && left->literal) {
        switch (left->literal) {
        case 50: opcode = PMC_CMP4C; padded = true; break;
        case 52: opcode = PMC_CMP3I; break;
        case 53: opcode = 0; break;
        case 54: opcode = PMC_CMP3N; break;
        default: fail(e, COMPARE_LITERAL);
        }
        if (left->literal == 53) {
            // A comparison with NULL is null whatever the other value holds.
            pdt_emit_goto(e, s.null_block);
            return;
        }
    } else {
        switch (left->type) {
        case ty::integer: case ty::boolean: opcode = PMC_CMP3I; break;
        case ty::date: opcode = PMC_CMP3D; break;
        case ty::number: opcode = PMC_CMP3N; break;
        case ty::character: opcode = PMC_CMP4C; padded = left->padded; break;
        default: fail(e, COMPARE_TYPE);
        }
    }
    static const uint8_t branches[] = {PMC_BRZER, PMC_BRNEG, PMC_BRNE, PMC_BRLE, PMC_BRGT, PMC_BRGE};
    if (s.code < CC_NE || s.code > CC_LT)
        fail(e, COMPARE_CODE);
    node_t &c = pdt_new_slot(e);
    c.opcode = opcode;
    c.ops = {value_of(e, s.ops[0]), value_of(e, s.ops[1])};
    if (opcode == PMC_CMP4C) {
        // Blank-padded when both are CHAR values or literals.
        const bool right_padded = (right->where == home::constant && right->literal == 50) || right->padded;
        c.ops.push_back(number_of(padded && right_padded ? 32 : 0));
    }
    c.ops.push_back(target_of(s.null_block));
    // The branch is taken when the condition that falls through fails.
    node_t &b = pdt_new_slot(e);
    b.opcode = branches[s.code - CC_NE];
    b.ops = {target_of(s.block)};
}

extern "C" {

void pdt_emit_stmt(pdt_emission_state *e, uint32_t frame_index, uint32_t index)
{
    frame &f = *e->gen->frames[frame_index];
    const statement &s = f.statements[index];
    e->current = frame_index;
    if (s.kind == statement::block_start) {
        node_t &n = pdt_new_slot(e);
        n.block = true;
        n.block_number = s.block;
        if (s.block == f.entry_block) {
            node_t &enter = pdt_new_slot(e);
            // The host variable frame has no lexical level of its own.
            enter.opcode = f.depth < 0 ? PMC_ENTHF : PMC_ENTER;
            opnd_t size, depth;
            size.n = e->frame_sizes[frame_index];
            depth.n = f.depth < 0 ? 0 : f.depth;
            enter.ops = {size, depth};
        }
        return;
    }
    if (s.kind == statement::line_marker) {
        node_t &n = pdt_new_slot(e);
        n.line = true;
        n.line_number = s.line;
        return;
    }
    if (s.kind == statement::test_branch) {
        pdt_emit_test(e, s);
        return;
    }
    if (s.kind == statement::compare_branch) {
        pdt_emit_compare(e, s);
        return;
    }
    if (s.kind == statement::assignment) {
        pdt_emit_assign(e, s);
        return;
    }
    switch (pdt_statement_kind(s.opcode)) {
    case 0:
        fail(e, OPERAND_SHAPE);
    case 19:
        if (s.ops.size() != 1 || s.ops[0].kind != operand::target)
            fail(e, OPERAND_SHAPE);
        if (!falls_into(f, index, s.ops[0].block))
            pdt_emit_goto(e, s.ops[0].block);
        return;
    case 32:
        if (s.opcode == PMC_RASIX && s.ops.size() == 1)
            pdt_emit_raise(e, 0, 0, s.ops[0].n);
        else if (s.opcode == PMC_RASUX && s.ops.size() == 2 && s.ops[1].n != 0)
            pdt_emit_raise(e, static_cast<uint16_t>(s.ops[1].n), static_cast<uint16_t>(s.ops[0].n), 0);
        else if (s.opcode == PMC_RASRX && s.ops.empty())
            pdt_emit_raise(e, 0, 0, 0);
        else
            fail(e, OPERAND_SHAPE);
        return;
    case 35:
        if (!s.ops.empty())
            fail(e, OPERAND_SHAPE);
        pdt_emit_return(e);
        return;
    case 2:
        pdt_emit_bind(e, s);
        return;
    case 7:
        pdt_emit_close(e, s);
        return;
    case 16:
        pdt_emit_define(e, s);
        return;
    case 17:
        pdt_emit_execute(e, s);
        return;
    case 18:
        pdt_emit_fetch(e, s);
        return;
    case 22:
        pdt_emit_instantiate(e, s);
        return;
    case 30:
        pdt_emit_cursor_inst(e, s);
        return;
    case 31:
        pdt_emit_prefetch(e, s);
        return;
    case 36:
        pdt_emit_release(e, s);
        return;
    case 20:
        pdt_emit_alloc(e, s);
        return;
    case 11:
        if (s.opcode == PMC_MOVA && !s.ops.empty() && s.ops[0].reg >= 0)
            pdt_emit_move_addr(e, s);
        else if (s.opcode == PMC_GETX)
            pdt_emit_row_read(e, s);
        else if (s.opcode == PMC_PUTX)
            pdt_emit_row_write(e, s);
        else
            emit_instruction(e, s);
        return;
    case 3:
        pdt_emit_binary(e, s);
        return;
    case 38:
        pdt_emit_unary(e, s);
        return;
    default:
        emit_instruction(e, s);
    }
}

pdt_emission_state *pdt_gen_block(psi_engine_context *ectx, pdt_generation_state *g, pdt_emission_state **out)
{
    emit_t *e = *out = new emit_t();
    e->ectx = ectx;
    e->gen = g;
    // Entry numbers are 16-bit: 65535 frames at most.
    if (g->frames.size() > 65535)
        fail(e, TOO_MANY_FRAMES);
    write_constants(e);
    e->word_type = pdt_new_node<value_type_node>(e);
    e->cell = pdt_new_node<record_descriptor_node>(e);
    e->cell->bytes = true;
    e->frames.resize(g->frames.size());
    pdt_lower_frame_items(e, g->external_list);
    for (auto &f : g->frames)
        e->frame_sizes.push_back(layout_frame(e, *f));
    for (auto &f : g->frames)
        pdt_lower_subprogram(e, *f);
    // The display holds a frame per level, 0 to the deepest.
    e->scope_count = static_cast<uint16_t>(e->greatest_depth + 1);
    return e;
}

uint32_t pdt_encode_instructions(psi_engine_context *, pdt_emission_state *e)
{
    std::vector<fixup> fixups;
    std::vector<uint32_t> pending_blocks;
    std::vector<uint32_t> pending_lines;
    std::vector<uint8_t> &code = e->code;
    // Byte 0 is a BREAK, so that no entry or return lands on offset 0 by accident.
    code.assign(1, PMC_BREAK);
    e->entry_offsets.assign(e->frames.size(), 0);
    for (size_t fi = 0; fi < e->frames.size(); ++fi)
        pdt_emit_frame_code(e, fi, fixups, pending_blocks, pending_lines);
    for (const fixup &f : fixups) {
        const uint32_t d = block_offset(e, f.block) - f.instruction;
        for (int i = 0; i < 4; ++i)
            code[f.displacement + i] = static_cast<uint8_t>(d >> (8 * i));
    }
    return static_cast<uint32_t>(code.size());
}

void pdt_produce_unit_mcode(psi_engine_context *ectx, pl_library_unit *unit, pdt_emission_state *e)
{
    std::vector<uint8_t> &d = e->descriptor;
    // The tables behind the constants: lines, then exceptions.
    align(d);
    const uint32_t lines_at = static_cast<uint32_t>(d.size());
    for (const auto &l : e->lines) {
        put_le(d, l.first, 4);
        put_le(d, l.second, 2);
        put_le(d, 0, 2);
    }
    const uint32_t handlers_at = static_cast<uint32_t>(d.size());
    uint32_t handler_count = 0;
    for (const lowered_frame_node *lf : e->lowered_frames)
        for (const handler_entry_node *h : lf->handlers) {
            const uint32_t first = block_offset(e, h->first), end = block_offset(e, h->after);
            if (end <= first)
                continue;   // statements that made no code protect nothing
            put_le(d, h->error, 2);
            put_le(d, h->unit, 2);
            // An error number past 16 bits is kept whole in the exception number.
            put_le(d, h->number > 65534 ? h->number : h->exception, 4);
            put_le(d, first, 4);
            put_le(d, end - 1, 4);
            put_le(d, block_offset(e, h->handler), 4);
            ++handler_count;
        }
    // Each frame's signature record, for callers from another engine: the slot count, the
    // flags (compact form), 0, and where its descriptor lies: the frame's name, then the
    // argument words (word 1 their number, word 2 the parameter count, then per argument
    // its type code, its cell's size and its mode).
    std::vector<uint32_t> signatures(e->frames.size(), 0);
    // An entry without a name (STANDARD's built-in entries) gets no signature record.
    for (const lowered_frame_node *lf : e->lowered_frames) {
        const auto *block = lf->entry ? static_cast<const parameter_block_node *>(lf->entry->entry) : nullptr;
        const auto *name = block ? static_cast<const entry_name_node *>(pdt_code_check(e, block->further, CN_ENTRY_NAME))
                                 : nullptr;
        if (!name)
            continue;
        const frame &f = *e->gen->frames[lf->frame];
        align(d);
        const uint32_t record = static_cast<uint32_t>(d.size());
        put_le(d, block->first.size(), 4);
        put_le(d, 1u << 24, 4);
        put_le(d, 0, 4);
        put_le(d, record + 16, 4);
        // The signature format: 2 when a cursor variable is among the arguments.
        bool cursor_variable = false;
        for (const frame_slot_node *a : block->first)
            cursor_variable = cursor_variable || pdt_signature_code(a->lowered->type) == 102;
        put_le(d, cursor_variable ? 2 : 1, 4);
        put_le(d, name->name.size(), 2);
        put_le(d, 0, 2);
        d.insert(d.end(), name->name.begin(), name->name.end());
        align(d);
        // An index table's word (type 251) is followed by its element's word.
        std::vector<uint32_t> words;
        for (const frame_slot_node *s : block->first) {
            const item *a = s->it;
            const lowered_type_node *t = s->lowered->type;
            const uint32_t mode = a == f.result ? 2 : a->mode;
            if (t && t->kind == LT_TABLE && a->table && a->table->record) {
                // A table of records: the element's size, then its record header and fields.
                const std::vector<uint32_t> element = record_element_words(a->table);
                words.push_back(pdt_signature_code(t) << 24 | (element[0] & 0xfffff) << 4 | mode);
                words.insert(words.end(), element.begin() + 1, element.end());
                continue;
            }
            words.push_back(pdt_signature_code(t) << 24 | (a->size & 0xfffff) << 4 | mode);
            if (t && t->kind == LT_TABLE) {
                const lowered_type_node *element = a->table->record || t->list.empty() ? nullptr : t->list[0]->lowered->type;
                words.push_back(pdt_signature_code(element) << 24 |
                                (cell_size(a->table->type, a->table->max_length) & 0xfffff) << 4);
            }
        }
        put_le(d, 0, 4);
        put_le(d, 3 + words.size(), 4);
        put_le(d, block->value, 4);
        for (uint32_t w : words)
            put_le(d, w, 4);
        signatures[lf->frame] = record;
    }
    set_le(d, 0, PMC_DESCRIPTOR_VERSION, 4);
    set_le(d, 4, 4u * (e->scope_count + 2u), 4);
    set_le(d, 8, 1, 2);
    set_le(d, 10, e->scope_count, 2);
    set_le(d, 12, handler_count, 4);
    set_le(d, 16, handlers_at, 4);
    set_le(d, 20, e->lines.size(), 4);
    set_le(d, 24, lines_at, 4);
    if (!unit->sets[PK_SET_MPCODE].parts)
        pkamh2(ectx, unit, 1u << PK_SET_MPCODE, 0, 0);
    auto part = [&](uint32_t number, const void *data, size_t n) {
        pl_part_ref *ref = pkdlrf(ectx, unit, PK_SET_MPCODE, number);
        void *bytes = kghalp(ectx->kctx, unit->sets[PK_SET_MPCODE].heap, static_cast<uint32_t>(n ? n : 4), 1, nullptr,
                             "PDTMPR: m-code part");
        if (n)
            std::memcpy(bytes, data, n);
        ref->data = bytes;
        ref->size = static_cast<uint32_t>(n);
    };
    std::vector<uint8_t> entries, count, version, texts;
    for (size_t n = 0; n < e->entry_offsets.size(); ++n) {
        put_le(entries, e->entry_offsets[n], 4);
        put_le(entries, 0, 4);
        put_le(entries, n < signatures.size() ? signatures[n] : 0, 4);
    }
    put_le(count, e->entry_offsets.size(), 4);
    put_le(version, 2, 4);
    // Whether every package variable is a cell holding its whole value, which a later run of
    // the session may take back as it is, or a cursor's record or pointer, which the run finds
    // as a new memory holds it: closed. Those are listed after the flags.
    std::vector<uint32_t> cursor_parts;
    bool cells = true;
    for (size_t k = 0; k < e->gen->package_items.size(); ++k) {
        const item *it = e->gen->package_items[k];
        if (it->cursor_state)
            cursor_parts.push_back(static_cast<uint32_t>(k));
        else if (!((it->type == ty::number || it->type == ty::integer || it->type == ty::boolean ||
                    it->type == ty::date || (it->type == ty::character && it->max_length)) &&
                   !it->indirect && !it->element && !it->set_up && !it->table && !it->cursor && !it->host))
            cells = false;
    }
    if (!e->gen->package_items.empty()) {
        put_le(version, cells ? PMC_STATE_CELLS | (cursor_parts.empty() ? 0 : PMC_STATE_CURSORS) : 0, 4);
        if (cells && !cursor_parts.empty()) {
            put_le(version, cursor_parts.size(), 4);
            for (uint32_t k : cursor_parts)
                put_le(version, k, 4);
        }
    }
    for (const cursor_text &t : e->gen->cursors) {
        put_le(texts, t.text.size(), 2);
        texts.insert(texts.end(), t.text.begin(), t.text.end());
    }
    // What a run kept of the package's state belongs to the code it replaces.
    pmc_forget_package_state(ectx, unit);
    part(PMC_PART_CODE, e->code.data(), e->code.size());
    part(PMC_PART_ENTRIES, entries.data(), entries.size());
    part(PMC_PART_RECORDS, count.data(), 4);
    part(PMC_PART_ENTRY_COUNT, count.data(), 4);
    part(PMC_PART_DESCRIPTOR, d.data(), d.size());
    part(PMC_PART_SQL, texts.data(), texts.size());
    part(PMC_PART_VERSION, version.data(), version.size());
    const std::vector<uint8_t> debug = pdt_debug_unit(e);
    if (!debug.empty())
        part(PMC_PART_DEBUG, debug.data(), debug.size());
}

void pdt_free_states(pdt_generation_state *g, pdt_emission_state *e)
{
    delete e;
    delete g;
}

int32_t pdt_generate_unit(psi_engine_context *ectx, pl_library_unit *unit, int declarations_only)
{
    if (!ectx->base_unit_slot)
        return 2;
    const uint32_t root = pl_udp(ectx, unit);
    const uint32_t body = root ? ptg_nd(ectx, &pl_diana, root, A_UNIT_B) : 0;
    if (!body || trekin(ectx, body) == Q_CREATE)
        return 0;
    // A unit compiled again must not keep the code of its earlier text, whatever becomes of
    // this compile.
    if (unit->sets[PK_SET_MPCODE].parts)
        for (uint32_t part = PMC_PART_CODE; part <= PMC_PART_DEBUG; ++part) {
            pl_part_ref *ref = pkdlrf(ectx, unit, PK_SET_MPCODE, part);
            ref->data = nullptr;
            ref->size = 0;
        }
    // The states die with this frame, also when an internal error unwinds through it.
    struct owner {
        pdt_generation_state *g = nullptr;
        pdt_emission_state *e = nullptr;
        ~owner() { pdt_free_states(g, e); }
    } states;
    const int32_t failed_before = ectx->compile_failed;
    try {
        pdt_gen_comp_unit(ectx, root, &states.g);
    } catch (const untranslated &u) {
        // A unit that would run without part of its code must not compile: the construct is
        // named at its place, unless the generator already reported why it stopped (950).
        if (ectx->compile_failed == failed_before) {
            const uint32_t kind = u.node ? trekin(ectx, u.node) : 0;
            char what[96];
            std::snprintf(what, sizeof what, "%d, %s", static_cast<int>(u.reason),
                          kind >= 1 && kind <= PL_KIND_COUNT ? pl_diana.kind_names[kind] : "unit");
            pcm_error_at_node(ectx, 707, 2, u.node ? u.node : body, what, nullptr, nullptr, nullptr);
        }
        return 1;
    }
    if (declarations_only)
        return 0;
    pdt_gen_block(ectx, states.g, &states.e);
    pdt_encode_instructions(ectx, states.e);
    pdt_produce_unit_mcode(ectx, unit, states.e);
    return 0;
}

} // extern "C"
