// Operand trees of the emission pass: every instruction's address operand is a chain of code
// nodes from a base register through displacement components and indirections to its value,
// and every literal is a constant operand naming an entry of the unit's constant pool. The
// encoder reads the trees into the operand bytes the machine decodes.
#include "codegen_internal.h"

#include <cstdlib>
#include <cstring>

using namespace pdt;
using emit_t = pdt_emission_state;

namespace {

enum {
    NOT_A_LITERAL = 74900, NOT_PERMITTED = 75900, OWNER_KIND = 75202, LITERAL_KIND = 75203, NO_NUMBER_BYTES = 75204, NOT_A_HANDLE = 75204,
    WRONG_NODE = 75901
};

[[noreturn]] void fail(emit_t *e, int32_t number)
{
    pppjmp(e->ectx, number, 0, 0);
    std::abort();
}

template <class T, class... A> T *make(emit_t *e, A... args)
{
    return pdt_new_node<T>(e, args...);
}

// The item-class table: three 32-bit words per IDM kind 0 to 54, bit c of the row set when an
// item of the kind may be used as class c.
struct class_table {
    uint32_t rows[55][3] = {};
    void allow(std::initializer_list<uint32_t> kinds, uint32_t cls)
    {
        for (uint32_t k : kinds)
            rows[k][cls / 32] |= 1u << (cls % 32);
    }
    class_table()
    {
        enum { LITERAL = 1, STATEMENT = 9, TYPE = 11, VALUE = 12, NOT_NULL = 63 };
        allow({50, 51, 52, 53, 54}, LITERAL);
        // The statement items the emission pass takes.
        allow({2, 3, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 22, 27, 28, 30, 31, 32, 35, 36, 38}, STATEMENT);
        // Type items: host variable, integer-valued, cursor base, cursor type, cursor context, date,
        // index table, element type, number, record, temporary mark, character.
        allow({4, 5, 12, 13, 14, 15, 21, 23, 24, 29, 33, 34, 39}, TYPE);
        allow({48, 50, 51, 52, 53, 54}, VALUE);
        // The scalar types a declaration may constrain NOT NULL.
        allow({5, 15, 23, 29, 39}, NOT_NULL);
    }
};
const class_table item_classes;

// The descriptor nodes' permission table: four 32-bit words per code-node kind 0 to 182, bit a
// of the row set when a node of the kind carries attribute a (0 to 107). The type descriptors
// (1 to 14) carry their size (2), a cursor's row and a date's part their link (5), the
// instruction-like nodes (15 to 160) their operand list (3) with the commonest pair (55, 97),
// and the unit, frame and item nodes (161 to 182) the fields of their layouts.
struct attribute_table {
    uint32_t rows[183][4] = {};
    void allow(uint32_t kind, std::initializer_list<uint32_t> attributes)
    {
        for (uint32_t a : attributes)
            rows[kind][a / 32] |= 1u << (a % 32);
    }
    attribute_table()
    {
        for (uint32_t k : {1, 2, 3, 4, 5, 6, 8, 9, 11, 12, 14})
            allow(k, {2});
        allow(7, {5});
        allow(10, {5});
        allow(13, {46, 48, 51, 61, 79, 88, 101, 107});
        for (uint32_t k = 15; k <= 160; ++k)
            allow(k, {3, 55, 97});
        allow(161, {1, 4, 84, 95, 104});
        allow(162, {6, 42, 50, 83});
        allow(163, {8, 51, 52, 64, 70, 75, 78, 100});
        allow(164, {9, 39, 40, 54, 62, 68, 82});
        allow(165, {7, 10, 33, 34});
        allow(166, {6});
        allow(167, {11, 71, 84});
        allow(168, {12, 41, 85});
        allow(169, {1, 50, 83, 90});
        allow(170, {2, 13, 35});
        allow(171, {7, 15, 51, 72, 81, 84, 95, 105});
        allow(172, {7, 59, 69});
        allow(173, {16, 17});
        allow(174, {16, 18});
        allow(175, {16, 31});
        allow(176, {16});
        allow(177, {16, 32});
        allow(178, {14, 19, 20, 22, 23, 24, 26, 28, 29, 30});
        allow(179, {16, 25, 36, 37, 106});
        allow(180, {16, 41});
        allow(181, {14, 21, 27});
        allow(182, {16, 41});
    }
};
const attribute_table node_attributes;

// The statement-item kind of each instruction the generation pass makes.
struct statement_kinds {
    uint16_t kinds[PMC_OPCODES] = {};
    void set(uint16_t kind, std::initializer_list<uint8_t> opcodes)
    {
        for (uint8_t op : opcodes)
            kinds[op] = kind;
    }
    statement_kinds()
    {
        set(2, {PMC_BINDC});
        set(3, {PMC_CONC3, PMC_ADDN, PMC_SUBN, PMC_MULN, PMC_DIVN, PMC_ADDI, PMC_SUBI, PMC_MULI, PMC_REMI, PMC_MODI,
                PMC_EXPI, PMC_XORI, PMC_ADDDN, PMC_SUBDN, PMC_SUBDD, PMC_ADDMDN, PMC_MBTD, PMC_NXTD, PMC_CVTNFC,
                PMC_CVTDFC, PMC_CVTCFD, PMC_TRNDC, PMC_RNDDC, uint8_t(163), uint8_t(164)});
        set(6, {PMC_CALL, PMC_XCAL, PMC_ICAL, PMC_RCAL, PMC_VCAL});
        set(7, {PMC_CLOSC, PMC_DRPX});
        set(8, {PMC_CLREX});
        // A test or a compare and the conditional branch that follows it.
        set(9, {PMC_TSTB, PMC_TSTN, PMC_TSTC, PMC_COPN, PMC_CFND, PMC_CSFND, PMC_BRZER, PMC_BRNE});
        set(10, {PMC_CMP3N, PMC_CMP3I, PMC_CMP3D, PMC_CMP4C, PMC_BRNUL, PMC_BRNEG, PMC_BRLE, PMC_BRGT, PMC_BRGE});
        // Moves, the host-variable gets and sets, and an index table's element reached for one.
        set(11, {PMC_MOVC, PMC_MOVN, PMC_MOVI, PMC_MOVD, PMC_MOVR, PMC_MOVM, PMC_MOVCT, PMC_MOVRAW, PMC_MOVX, PMC_MOVA,
                 PMC_MOVCR, PMC_CLRC, PMC_GBAC, PMC_GBAN, PMC_GBAI, PMC_GBAD, PMC_SBAC, PMC_SBAN, PMC_SBAI, PMC_SBAD,
                 PMC_GBAS, PMC_SBAS, PMC_GBAX, PMC_SBAX, PMC_GETFX, PMC_SETFX, PMC_GBAO, PMC_SBAO, PMC_GBAL, PMC_GBCR,
                 PMC_SBCR, PMC_GETX, PMC_PUTX});
        set(16, {PMC_DEFNC});
        set(17, {PMC_EXECC});
        set(18, {PMC_FTCHC});
        set(19, {PMC_BRNCH});
        set(20, {PMC_GRWM, PMC_GRWC});
        set(22, {PMC_INSTB, PMC_INSTS});
        set(30, {PMC_INSTC2, PMC_INSTC3, PMC_CRTX});
        set(31, {PMC_PRFTC});
        set(32, {PMC_RASIX, PMC_RASUX, PMC_RASRX});
        set(35, {PMC_RET});
        set(36, {PMC_RLSM});
        set(38, {PMC_CVTCN, PMC_CVTCI, PMC_CVTCD, PMC_CVTNI, PMC_CVTIN, PMC_CVTIC, PMC_CVTDC, PMC_CVTIE, PMC_CVTEI,
                 PMC_CVTHR, PMC_CVTRH, PMC_NEGN, PMC_NEGI, PMC_ABSI, PMC_RNDD, PMC_TRND, PMC_LSTD, PMC_EXCOD, PMC_EXMSG,
                 PMC_CRWC, PMC_CSRWC, uint8_t(161), uint8_t(162)});
    }
};
const statement_kinds instruction_kinds;

scaled_index_node *scaled(emit_t *e, int32_t count)
{
    auto *s = make<scaled_index_node>(e);
    s->type = e->word_type;
    s->count = count;
    return s;
}

record_field_node *cell_field(emit_t *e, uint32_t byte)
{
    auto *f = make<record_field_node>(e);
    f->field = static_cast<uint16_t>(byte);
    f->record = e->cell;
    return f;
}

link_node *link_to(emit_t *e, code_node *component, uint16_t continuation = 0)
{
    auto *l = make<link_node>(e);
    l->component = component;
    l->continuation = continuation;
    return l;
}

// An item's slot node; the offset is the item's from the register its home is reached by.
frame_slot_node *slot_node(emit_t *e, const item *it)
{
    auto found = e->slots.find(it);
    if (found != e->slots.end())
        return found->second;
    auto *s = make<frame_slot_node>(e);
    s->it = it;
    const bool argument = it->where == home::parameter || it->where == home::outgoing;
    s->offset = it->offset + (argument ? ARGUMENT_BASE : 0);
    e->slots[it] = s;
    return s;
}

// The next field of the chain's last node.
code_node **chain_end(emit_t *e, address_node *a)
{
    code_node **at = &a->next;
    while (*at && (*at)->kind != CN_VALUE_MARKER) {
        pdt_code_check(e, *at, CN_LINK);
        at = &static_cast<link_node *>(*at)->next;
    }
    return at;
}

int32_t displacement(emit_t *e, const code_node *c)
{
    if (!c)
        return 0;
    switch (c->kind) {
    case CN_FRAME_SLOT:
        return static_cast<const frame_slot_node *>(c)->offset;
    case CN_SCALED_INDEX: {
        auto *s = static_cast<const scaled_index_node *>(c);
        return s->count * static_cast<int32_t>(s->type ? s->type->size : 4);
    }
    case CN_RECORD_FIELD: {
        auto *f = static_cast<const record_field_node *>(c);
        if (!f->record)
            fail(e, WRONG_NODE);
        if (f->record->bytes)
            return f->field;
        if (f->field >= f->record->offsets.size())
            fail(e, WRONG_NODE);
        return static_cast<int32_t>(f->record->offsets[f->field]);
    }
    default:
        fail(e, WRONG_NODE);
    }
}

void put_word(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t cell_word(const item *it, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < it->bytes.size(); ++i)
        v |= static_cast<uint32_t>(it->bytes[at + i]) << (8 * i);
    return v;
}

} // namespace

namespace pdt {

bool pdt_item_class_allowed(uint32_t kind, uint32_t cls)
{
    return kind <= 54 && cls <= 94 && (item_classes.rows[kind][cls / 32] >> (cls % 32) & 1u);
}

uint16_t pdt_idm_kind(const item *it)
{
    if (!it)
        return 0;
    if (it->where == home::constant)
        return it->literal;
    return 48;
}

uint16_t pdt_statement_kind(uint8_t opcode)
{
    return opcode < PMC_OPCODES ? instruction_kinds.kinds[opcode] : 0;
}

} // namespace pdt

extern "C" {

bool pdt_type_op_allowed(psi_engine_context *, const item *it, uint32_t cls)
{
    return pdt_item_class_allowed(pdt_idm_kind(it), cls);
}

const item *pdt_check_type_op(psi_engine_context *ectx, const item *it, uint32_t cls)
{
    if (!pdt_type_op_allowed(ectx, it, cls)) {
        pppjmp(ectx, NOT_A_LITERAL, pdt_idm_kind(it), cls);
        std::abort();
    }
    return it;
}

bool pdt_type_op_allowed2(psi_engine_context *, const code_node *node, uint32_t attribute)
{
    const uint32_t k = node ? node->kind : 0;
    return k <= 182 && attribute <= 107 && (node_attributes.rows[k][attribute / 32] >> (attribute % 32) & 1u);
}

const code_node *pdt_check_type_op2(psi_engine_context *ectx, const code_node *node, uint32_t attribute)
{
    if (!pdt_type_op_allowed2(ectx, node, attribute)) {
        pppjmp(ectx, NOT_PERMITTED, node ? node->kind : 0, attribute);
        std::abort();
    }
    return node;
}

} // extern "C"

code_node *pdt_value_operand(emit_t *e, const item *it)
{
    if (it && it->where != home::constant)
        return pdt_address_operand(e, it, 0);
    // A descriptor entry (a cursor's statement, a signature) is a constant as a literal is.
    if (it && it->literal == 0)
        return pdt_constant_operand(e, it);
    return pdt_constant_operand(e, pdt_check_type_op(e->ectx, it, 1));
}

address_node *pdt_address_operand(emit_t *e, const item *it, int flag)
{
    return pdt_address_operand_ex(e, it, flag, nullptr);
}

address_node *pdt_address_operand_ex(emit_t *e, const item *v, int flag, code_node *tail)
{
    if (!v)
        fail(e, OWNER_KIND);
    auto *a = make<address_node>(e);
    code_node **end = &a->next;
    auto then = [&](code_node *component, uint16_t continuation = 0) {
        link_node *l = link_to(e, component, continuation);
        *end = l;
        end = &l->next;
    };
    const frame &owner = *e->gen->frames[v->frame];
    const bool here = v->frame == e->current;
    // The value lies behind the slot when the slot holds the address of the item's cell.
    bool marker = v->indirect && flag == 0;
    switch (v->where) {
    case home::constant:
        // A descriptor entry reached at a displacement of its own.
        a->mode = PMC_DS;
        a->component = slot_node(e, v);
        marker = false;
        break;
    case home::package:
    case home::external:
        // DL0's word w is unit w's variable table (word 0 the unit's own); the table's word k
        // the variable's address.
        a->mode = PMC_DL0;
        a->component = scaled(e, v->where == home::package ? 0 : v->dependency);
        then(scaled(e, static_cast<int32_t>(v->package_index)));
        then(cell_field(e, 0));
        break;
    case home::outgoing:
        a->mode = PMC_FP;
        a->component = slot_node(e, v);
        break;
    case home::local:
    case home::cursor:
        if (v->element && flag == 0) {
            // An element's slot holds its block's address; the cell follows the block's header,
            // a record element's field past the element's start.
            const item *base = v->element_slot ? v->element_slot : v;
            if (!here || base->frame != e->current)
                fail(e, OWNER_KIND);
            a->mode = PMC_FP;
            a->component = slot_node(e, base);
            then(cell_field(e, 8 + v->element_offset));
            marker = false;
            break;
        }
        if (here) {
            a->mode = PMC_FP;
            a->component = slot_node(e, v);
        } else {
            // An outer frame's slot through the display, which holds each level's newest frame.
            a->mode = PMC_DPF;
            a->component = scaled(e, owner.depth);
            then(slot_node(e, v));
        }
        break;
    case home::parameter:
        if (here) {
            a->mode = PMC_AP;
            a->component = slot_node(e, v);
        } else {
            // An outer frame keeps its AP in its first word.
            a->mode = PMC_DPF;
            a->component = scaled(e, owner.depth);
            then(scaled(e, 0));
            then(slot_node(e, v));
        }
        break;
    default:
        fail(e, OWNER_KIND);
    }
    if (tail)
        *end = tail;
    else if (marker)
        *end = make<code_node>(e, CN_VALUE_MARKER);
    return a;
}

address_node *pdt_handle_operand(emit_t *e, const item *v)
{
    if (!v || v->type != ty::cursor)
        fail(e, NOT_A_HANDLE);
    address_node *a = pdt_address_operand_ex(e, v, 0, nullptr);
    pdt_add_field_link(e, a, cell_field(e, 4));
    code_node **end = chain_end(e, a);
    if (!*end)
        *end = make<code_node>(e, CN_VALUE_MARKER);
    return a;
}

void pdt_add_field_link(emit_t *e, address_node *a, record_field_node *field)
{
    pdt_code_check(e, a, CN_ADDRESS);
    code_node **end = chain_end(e, a);
    link_node *l = link_to(e, field, 1);
    l->next = *end;   // a final marker stays last
    *end = l;
}

constant_node *pdt_constant_operand(emit_t *e, const item *x)
{
    auto known = e->constants.find(x);
    if (known != e->constants.end())
        return known->second;
    // Equal integers, and nulls of one cell, are one constant: the first of the pool's.
    const int64_t key = x->literal == 52 ? static_cast<int64_t>(static_cast<int32_t>(cell_word(x, 4)))
                                         : (int64_t{1} << 40) + x->size;
    if (x->literal == 52 || x->literal == 53) {
        auto found = e->shared.find(key);
        if (found != e->shared.end())
            return e->constants[x] = found->second;
    }
    auto *c = make<constant_node>(e);
    c->location = static_cast<uint32_t>(x->offset);
    switch (x->literal) {
    case 0: {
        // A descriptor entry: a block over no slots, its value the cursor's number.
        auto *b = make<parameter_block_node>(e);
        b->value = static_cast<uint16_t>(x->cursor);
        c->entry = b;
        break;
    }
    case 50: {
        auto *t = make<character_constant_node>(e);
        const uint32_t length = cell_word(x, 0) >> 16;
        t->null = length == 0;
        if (x->bytes.size() >= 4 + length)
            t->text.assign(x->bytes.begin() + 4, x->bytes.begin() + 4 + length);
        c->entry = t;
        break;
    }
    case 52: {
        auto *w = make<word_constant_node>(e, CN_INTEGER);
        w->value = static_cast<int32_t>(cell_word(x, 4));
        c->entry = w;
        break;
    }
    case 53: {
        auto *n = make<null_constant_node>(e);
        n->size = x->size;
        c->entry = n;
        break;
    }
    case 54: {
        const uint32_t length = cell_word(x, 0) >> 16;
        if (length == 0 || x->bytes.size() < 4 + length)
            fail(e, NO_NUMBER_BYTES);
        auto *n = make<number_constant_node>(e);
        n->bytes.push_back(static_cast<uint8_t>(length));
        n->bytes.insert(n->bytes.end(), x->bytes.begin() + 4, x->bytes.begin() + 4 + length);
        c->entry = n;
        break;
    }
    default:
        fail(e, LITERAL_KIND);
    }
    e->pool.push_back(c);
    e->constants[x] = c;
    if (x->literal == 52 || x->literal == 53)
        e->shared.emplace(key, c);
    return c;
}

std::vector<frame_slot_node *> pdt_frame_slots(emit_t *e, const std::vector<const item *> &items)
{
    std::vector<frame_slot_node *> out;
    out.reserve(items.size());
    for (const item *it : items)
        out.push_back(slot_node(e, it));
    return out;
}

constant_node *pdt_param_block_constant(emit_t *e, const std::vector<const item *> *first,
                                        const std::vector<const item *> *second)
{
    auto *b = make<parameter_block_node>(e);
    if (second)
        b->second = pdt_frame_slots(e, *second);
    if (first)
        b->first = pdt_frame_slots(e, *first);
    auto *c = make<constant_node>(e);
    c->entry = b;
    e->pool.push_back(c);
    return c;
}

constant_node *pdt_entry_block_constant(emit_t *e, const std::vector<const item *> &list, uint16_t value)
{
    constant_node *c = pdt_param_block_constant(e, &list, nullptr);
    static_cast<parameter_block_node *>(c->entry)->value = value;
    return c;
}

void pdt_operand_bytes(emit_t *e, const code_node *op, std::vector<uint8_t> &bytes)
{
    if (!op)
        fail(e, WRONG_NODE);
    if (op->kind == CN_CONSTANT) {
        bytes.push_back(PMC_DS);
        put_word(bytes, static_cast<const constant_node *>(op)->location);
        bytes.push_back(0);
        return;
    }
    auto *a = static_cast<const address_node *>(pdt_code_check(e, op, CN_ADDRESS));
    bytes.push_back(static_cast<uint8_t>(a->mode));
    int32_t d = displacement(e, a->component);
    const code_node *at = a->next;
    while (at && at->kind == CN_LINK) {
        auto *l = static_cast<const link_node *>(at);
        if (l->continuation == 1) {
            d += displacement(e, l->component);
        } else {
            put_word(bytes, static_cast<uint32_t>(d));
            bytes.push_back(3);
            d = displacement(e, l->component);
        }
        at = l->next;
    }
    pdt_code_check(e, at, CN_VALUE_MARKER);
    put_word(bytes, static_cast<uint32_t>(d));
    bytes.push_back(at ? 1 : 0);
}
