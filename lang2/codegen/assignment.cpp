// Assignment emission: every assignment item becomes one move chosen by its target's type,
// behind the tests its constraints ask for (a NOT NULL target refuses a null, an integer range
// refuses a value outside it, both with 6502); a record's assignment is its fields'; a host
// variable is written and read through the bind area.
#include "codegen_internal.h"

#include <cstdlib>

using namespace pdt;
using emit_t = pdt_emission_state;
using node_t = pdt_emission_state::node;

namespace {

enum { NO_VALUE = 75101, MOVE_TYPE = 75102, HOST_ELEMENT = 75105, HOST_TYPE = 75106, HOST_TABLE = 75107,
       HOST_READ = 75109 };

[[noreturn]] void fail(emit_t *e, int32_t number)
{
    pppjmp(e->ectx, number, 0, 0);
    std::abort();
}

operand value_op(const item *it)
{
    operand o;
    o.kind = operand::value;
    o.it = const_cast<item *>(it);
    return o;
}

operand target_op(uint32_t block)
{
    operand o;
    o.kind = operand::target;
    o.block = block;
    return o;
}

operand number_op(int64_t n)
{
    operand o;
    o.kind = operand::number;
    o.n = n;
    return o;
}

void instruction(emit_t *e, uint8_t opcode, std::vector<operand> ops)
{
    statement s;
    s.opcode = opcode;
    s.ops = std::move(ops);
    pdt_emit_instruction(e, s);
}

// A label of the emission pass: a block of its own, started at the next slot.
uint32_t new_label(emit_t *e)
{
    return e->gen->next_block++;
}

void start_label(emit_t *e, uint32_t block)
{
    node_t &n = pdt_new_slot(e);
    n.block = true;
    n.block_number = block;
}

const item *literal_at(emit_t *e, const statement &s, size_t at)
{
    if (at >= s.ops.size() || !s.ops[at].it || s.ops[at].it->where != home::constant)
        fail(e, MOVE_TYPE);
    return pdt_check_type_op(e->ectx, s.ops[at].it, 1);
}

} // namespace

void pdt_emit_assign(pdt_emission_state *e, const statement &s)
{
    pdt_emit_assign_ex(e, s, nullptr, nullptr);
}

void pdt_emit_assign_ex(pdt_emission_state *e, const statement &s, const item *length, const item *default_length)
{
    if (!s.fields.empty()) {
        pdt_emit_assign_record(e, s);
        return;
    }
    if (s.ops.size() < 2 || !s.ops[1].it)
        fail(e, NO_VALUE);
    const item *target = s.ops[1].it;
    const item *value = s.ops[0].it;
    if (target->where == home::host) {
        pdt_emit_store_host(e, s);
        return;
    }
    if (value && value->where == home::host) {
        if (target->type == ty::table)
            pdt_emit_load_host_table(e, s);
        else
            pdt_emit_load_host(e, s);
        return;
    }
    if (!value) {
        // Only a cursor's record is cleared without a value.
        if (target->type != ty::cursor)
            fail(e, NO_VALUE);
        instruction(e, PMC_CLRC, {s.ops[1]});
        return;
    }
    const operand source = s.ops[0], to = s.ops[1];
    const bool null_literal = value->where == home::constant && value->literal == 53;
    if (s.checks & ASSIGN_NOT_NULL) {
        if (null_literal) {
            // A null can only be refused.
            pdt_emit_raise(e, 0, 0, 6502);
            return;
        }
        // A present value jumps past the raise to the checks and the move.
        const uint32_t present = new_label(e);
        instruction(e, target->type == ty::character ? PMC_TSTC : PMC_TSTN, {source, number_op(1), target_op(present)});
        pdt_emit_raise(e, 0, 0, 6502);
        start_label(e, present);
    }
    switch (target->type) {
    case ty::integer:
    case ty::boolean:
        if (s.checks & ASSIGN_RANGED) {
            // The value within the range, or 6502; a null value moves without a check.
            const item *low = literal_at(e, s, 2), *high = literal_at(e, s, 3);
            const uint32_t upper = new_label(e), store = new_label(e);
            instruction(e, PMC_CMP3I, {source, value_op(low), target_op(store)});
            instruction(e, PMC_BRGE, {target_op(upper)});
            pdt_emit_raise(e, 0, 0, 6502);
            start_label(e, upper);
            instruction(e, PMC_CMP3I, {source, value_op(high), target_op(store)});
            instruction(e, PMC_BRLE, {target_op(store)});
            pdt_emit_raise(e, 0, 0, 6502);
            start_label(e, store);
        }
        instruction(e, PMC_MOVI, {source, to});
        return;
    case ty::cursor:
        pdt_emit_assign_cursor(e, s);
        return;
    case ty::number:
        instruction(e, PMC_MOVN, {source, value_op(literal_at(e, s, 2)), value_op(literal_at(e, s, 3)), to});
        return;
    case ty::date:
        instruction(e, PMC_MOVD, {source, to});
        return;
    case ty::table:
        // The target gets a copy of the source's elements.
        instruction(e, PMC_MOVX, {source, to});
        return;
    case ty::character: {
        const item *n = length ? length : s.ops.size() > 2 ? literal_at(e, s, 2) : default_length;
        if (!n) {
            // A target without a maximum: a text kept as long as the run shares its address,
            // any other gets a copy of its own.
            operand slot = to;
            slot.slot = true;
            instruction(e, pdt_text_kept(value) ? PMC_MOVA : PMC_MOVCT, {source, slot});
            return;
        }
        // A CHAR target is filled with blanks to its length.
        instruction(e, PMC_MOVC, {source, value_op(n), number_op((s.checks & ASSIGN_PADDED) != 0), to});
        return;
    }
    default:
        fail(e, MOVE_TYPE);
    }
}

// A record moves whole (MOVM of the bytes its fields take) when its assignment allows it and
// both records' fields lie one after another in their frame; else field by field. An index
// table among the fields always moves by itself: the target gets a copy of the elements, not
// the source's table.
void pdt_emit_assign_record(pdt_emission_state *e, const statement &s)
{
    bool whole = s.code == 0 && s.ops.size() == 3;
    for (size_t i = 0; whole && i < s.fields.size(); ++i) {
        const item *from = s.fields[i].ops[0].it, *to = s.fields[i].ops[1].it;
        const item *first_from = s.fields[0].ops[0].it, *first_to = s.fields[0].ops[1].it;
        whole = from && to && to->type != ty::table &&
                to->offset - first_to->offset == from->offset - first_from->offset &&
                (i == 0 || to->offset == s.fields[i - 1].ops[1].it->offset +
                                             static_cast<int32_t>((s.fields[i - 1].ops[1].it->size + 3) & ~3u));
    }
    if (!whole) {
        pdt_emit_assign_fields(e, s);
        return;
    }
    instruction(e, PMC_MOVM, {s.ops[0], value_op(literal_at(e, s, 2)), s.ops[1]});
}

void pdt_emit_assign_fields(pdt_emission_state *e, const statement &s)
{
    for (const statement &field : s.fields)
        pdt_emit_assign_ex(e, field, nullptr, nullptr);
}

// A cursor variable's copy is its cursor record's address: both name one cursor. MOVCR then ties
// the cursor to the frame whose storage holds the target, so that a cursor assigned out of the
// frame that opened it outlives that frame.
void pdt_emit_assign_cursor(pdt_emission_state *e, const statement &s)
{
    if (s.ops.size() < 3)
        fail(e, MOVE_TYPE);
    instruction(e, PMC_MOVI, {s.ops[0], s.ops[1]});
    if (s.ops[0].it->type != ty::cursor)
        return;
    operand from = s.ops[0], to_word = s.ops[1];
    from.plus = to_word.plus = 4;
    instruction(e, PMC_MOVCR, {from, value_op(literal_at(e, s, 2)), number_op(0), to_word});
}

// The datatype code of a host array's elements, by the element type of its table: a number
// 2, a text its own code (1, or 96 for CHAR). The machine moves a host array's elements as
// bytes with their length, so only these two, whose cells are such bytes, are taken.
int64_t host_element_code(emit_t *e, const item *table, int32_t error)
{
    if (!table->table)
        fail(e, error);
    switch (table->table->type) {
    case ty::number: return 2;
    case ty::character: return table->table->padded ? 96 : 1;
    default: fail(e, error);
    }
}

void pdt_emit_host_set(pdt_emission_state *e, ty type, const operand &value, const item *host)
{
    if (type == ty::table) {
        // The whole table into the host's array, element by element at its key.
        instruction(e, PMC_SETFX, {number_op(host->host), value, number_op(host_element_code(e, host, HOST_ELEMENT))});
        return;
    }
    switch (type) {
    case ty::character: instruction(e, PMC_SBAC, {value}); return;
    case ty::number: instruction(e, PMC_SBAN, {value}); return;
    case ty::integer: instruction(e, PMC_SBAI, {value}); return;
    case ty::date: instruction(e, PMC_SBAD, {value}); return;
    default: fail(e, HOST_TYPE);
    }
}

void pdt_emit_store_host(pdt_emission_state *e, const statement &s)
{
    const item *host = s.ops[1].it;
    if (host->host_key) {
        pdt_emit_store_host_elem(e, s);
        return;
    }
    pdt_emit_host_set(e, host->type, s.ops[0], host);
    // SETFX stores each element itself.
    if (host->type != ty::table)
        instruction(e, PMC_SBAS, {number_op(host->host)});
}

// An element of a host array written by its key: the value set in the bind area as a value of
// the element's type, then stored at the key (SBAX), which the host checks against the array's
// capacity (6512 beyond it).
void pdt_emit_store_host_elem(pdt_emission_state *e, const statement &s)
{
    const item *element = s.ops[1].it;
    pdt_emit_host_set(e, element->type, s.ops[0], element);
    instruction(e, PMC_SBAX, {number_op(element->host), value_op(element->host_key)});
}

// A host array read whole into an index table (GETFX): the table made anew, an element per
// element the host holds, keyed from 1; a text longer than the element's maximum raises 6502.
void pdt_emit_load_host_table(pdt_emission_state *e, const statement &s)
{
    const item *host = s.ops[0].it, *target = s.ops[1].it;
    const int64_t code = host_element_code(e, target, HOST_TABLE);
    // The element's longest value (a text's maximum, a number's bytes), which the assignment names.
    instruction(e, PMC_GETFX, {number_op(host->host), s.ops[1], number_op(code), value_op(literal_at(e, s, 2))});
}

void pdt_emit_load_host(pdt_emission_state *e, const statement &s)
{
    const item *host = s.ops[0].it, *target = s.ops[1].it;
    instruction(e, PMC_GBAS, {number_op(host->host)});
    switch (target->type) {
    case ty::number: instruction(e, PMC_GBAN, {s.ops[1]}); return;
    case ty::integer: instruction(e, PMC_GBAI, {s.ops[1]}); return;
    case ty::date: instruction(e, PMC_GBAD, {s.ops[1]}); return;
    case ty::character:
        // A text longer than the target raises 6502.
        instruction(e, PMC_GBAC, {value_op(literal_at(e, s, 2)), s.ops[1]});
        return;
    default: fail(e, HOST_READ);
    }
}
