// Decodes a unit's checked m-code once into the records the interpreter runs (decoded_code.h),
// and keeps them with the unit. The walk is the check's own: page by page, instruction by
// instruction, so that a record stands at every instruction start the check marked.
#include "decoded_code.h"

#include "narbolt.h"

#include <cstring>

namespace {

uint32_t word(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The conditions a branch is taken on, as bits of the condition register's values.
uint8_t taken_mask(uint8_t opcode)
{
    constexpr uint8_t greater = 1u << PMC_GREATER, less = 1u << PMC_LESS, equal = 1u << PMC_EQUAL,
                      null = 1u << PMC_NULL;
    switch (opcode) {
    case PMC_BRNCH: return greater | less | equal | null;
    case PMC_BRNUL: return null;
    case PMC_BRZER: return equal;
    case PMC_BRNEG: return less;
    case PMC_BRNE: return less | greater;
    case PMC_BRLE: return less | equal;
    case PMC_BRGT: return greater;
    default: return greater | equal;
    }
}

// n address operands from p on, each a register, a displacement and a flag: false unless every
// flag is 0 (a plain address, register + displacement).
bool plain_operands(const uint8_t *p, int n, pmc_decoded_op &op)
{
    for (int i = 0; i < n; ++i) {
        const uint8_t *o = p + 6 * i;
        if (o[5] != 0)
            return false;
        op.reg[i] = o[0];
        op.displacement[i] = word(o + 1);
    }
    return true;
}

// Whether address operand i of the record is a present integer constant of the code
// descriptor (DS + displacement, inside the descriptor, its indicator 0): then the record holds
// its value. The descriptor's copy in the machine's memory lies where m-code cannot write.
bool fold_constant(const pl_part_ref *descriptor, pmc_decoded_op &op, int i)
{
    const uint32_t d = op.displacement[i];
    if (op.reg[i] != PMC_DS || !descriptor || d < 16 || d > descriptor->size || descriptor->size - d < 8)
        return false;
    const uint8_t *slot = static_cast<const uint8_t *>(descriptor->data) + d;
    if (slot[0] != 0 || slot[1] != 0)
        return false;
    op.displacement[i] = word(slot + 4);
    return true;
}

// The address operand at o as the record's operand i, when it is plain or one pointer loaded
// from a plain address (a flag without the chain bit 2): false for a longer chain.
bool text_operand(const uint8_t *o, int i, pmc_decoded_op &op)
{
    if (o[5] & 2)
        return false;
    op.reg[i] = o[0];
    op.displacement[i] = word(o + 1);
    if (o[5])
        op.deref |= static_cast<uint8_t>(1u << i);
    return true;
}

// The record's kind and operands of the instruction at p, of `length` bytes.
void decode_one(const uint8_t *p, uint32_t length, const pl_part_ref *descriptor, pmc_decoded_op &op)
{
    op.opcode = p[0];
    op.length = static_cast<uint8_t>(length);
    op.kind = PMC_DK_FULL;
    op.target = PMC_NO_RECORD;
    switch (p[0]) {
    case PMC_ADDI:
    case PMC_SUBI:
        if (length == 19 && plain_operands(p + 1, 3, op)) {
            const bool constant = fold_constant(descriptor, op, 1);
            op.kind = p[0] == PMC_ADDI ? (constant ? PMC_DK_ADDI_CONSTANT : PMC_DK_ADDI)
                                       : (constant ? PMC_DK_SUBI_CONSTANT : PMC_DK_SUBI);
        }
        break;
    case PMC_MOVI:
    case PMC_MOVA:
        if (length == 13 && plain_operands(p + 1, 2, op))
            op.kind = p[0] == PMC_MOVI ? PMC_DK_MOVI : PMC_DK_MOVA;
        break;
    case PMC_CMP3I:
        // The null target is a code address: PC and a displacement from the instruction.
        if (length == 19 && plain_operands(p + 1, 2, op)) {
            op.displacement[2] = word(p + 14);
            op.kind = fold_constant(descriptor, op, 1) ? PMC_DK_CMP3I_CONSTANT : PMC_DK_CMP3I;
        }
        break;
    case PMC_BRNCH: case PMC_BRNUL: case PMC_BRZER: case PMC_BRNEG:
    case PMC_BRNE: case PMC_BRLE: case PMC_BRGT: case PMC_BRGE:
    case PMC_CALL:
        if (length == 7) {
            op.displacement[0] = word(p + 2);
            op.taken = taken_mask(p[0]);
            op.kind = p[0] == PMC_CALL ? PMC_DK_CALL : PMC_DK_BRANCH;
        }
        break;
    case PMC_ENTER:
        if (length == 6) {
            op.displacement[0] = word(p + 1);
            op.reg[0] = p[5];
            op.kind = PMC_DK_ENTER;
        }
        break;
    case PMC_RET:
        op.kind = PMC_DK_RET;
        break;
    case PMC_CONC3:
    case PMC_MOVRAW:
        if (length == 19 && text_operand(p + 1, 0, op) && text_operand(p + 7, 1, op) && text_operand(p + 13, 2, op))
            op.kind = p[0] == PMC_CONC3 ? PMC_DK_CONC3 : PMC_DK_MOVC;
        break;
    case PMC_MOVC:
        // The text, its maximum, the pad byte, the target.
        if (length == 20 && text_operand(p + 1, 0, op) && text_operand(p + 7, 1, op) && text_operand(p + 14, 2, op)) {
            op.extra = p[13];
            op.kind = PMC_DK_MOVC;
        }
        break;
    case PMC_RLSM:
        if (length == 8 && text_operand(p + 2, 0, op)) {
            op.extra = p[1];
            op.kind = PMC_DK_RLSM;
        }
        break;
    default:
        break;
    }
}

uint32_t version_of(psi_engine_context *ectx, pl_library_unit *unit)
{
    const pl_part_ref *ref = pmc_part(ectx, unit, PMC_PART_VERSION);
    return ref && ref->size >= 4 ? word(static_cast<const uint8_t *>(ref->data)) : 0;
}

} // namespace

pmc_decoded_code *pmc_decoded(psi_engine_context *ectx, pl_library_unit *unit)
{
    const pl_part_ref *code = pmc_part(ectx, unit, PMC_PART_CODE);
    kg_heap *heap = unit->sets[PK_SET_MPCODE].heap;
    // Code beyond 16 MB (whose records would not fit a heap block) runs from its bytes.
    if (!code || !heap || code->size > (16u << 20))
        return nullptr;
    auto *known = static_cast<pmc_decoded_code *>(unit->decoded_code);
    if (known && known->code == code->data && known->code_size == code->size)
        return known;
    // The unit's code was made again since it was decoded: new records replace the old ones,
    // which stay in the heap (a run of a context made before may still be using them) and go
    // with it.
    unit->decoded_code = nullptr;
    const uint8_t *bytes = static_cast<const uint8_t *>(code->data);
    const uint32_t size = code->size;
    const uint32_t version = version_of(ectx, unit);
    const pl_part_ref *descriptor = pmc_part(ectx, unit, PMC_PART_DESCRIPTOR);
    // First the instruction starts, as the check walks them; a byte the walk cannot decode
    // (which the check refused) ends its page's records.
    auto *index = static_cast<uint32_t *>(
        kghalf(ectx->kctx, heap, size * 4u, 0, nullptr, "decoded m-code index"));
    std::memset(index, 0xff, size * 4u);
    uint32_t count = 0;
    for (uint32_t page = 0; page < size; page += PMC_PAGE_SIZE) {
        const uint32_t end = size - page < PMC_PAGE_SIZE ? size : page + PMC_PAGE_SIZE;
        for (uint32_t at = page; at < end;) {
            const uint32_t n = pmc_length(bytes + at, end - at, version);
            if (!n)
                break;
            index[at] = count++;
            at += n;
        }
    }
    auto *ops = static_cast<pmc_decoded_op *>(
        kghalf(ectx->kctx, heap, (count + 1) * static_cast<uint32_t>(sizeof(pmc_decoded_op)), 1, nullptr,
               "decoded m-code"));
    for (uint32_t at = 0, k = 0; at < size && k < count; ++at) {
        if (index[at] == PMC_NO_RECORD)
            continue;
        pmc_decoded_op &op = ops[k++];
        op.offset = at;
        const uint32_t end = (at / PMC_PAGE_SIZE + 1) * PMC_PAGE_SIZE;
        decode_one(bytes + at, pmc_length(bytes + at, (end < size ? end : size) - at, version), descriptor, op);
    }
    ops[count].offset = size;
    ops[count].kind = PMC_DK_LEAVE;
    ops[count].target = PMC_NO_RECORD;
    // Jump targets become records; then a compare followed by its branch takes the branch's mask.
    for (uint32_t k = 0; k < count; ++k) {
        pmc_decoded_op &op = ops[k];
        const bool compare = op.kind == PMC_DK_CMP3I || op.kind == PMC_DK_CMP3I_CONSTANT;
        const uint32_t d = compare ? op.displacement[2] : op.displacement[0];
        if (compare || op.kind == PMC_DK_BRANCH || op.kind == PMC_DK_CALL) {
            const uint32_t target = op.offset + d;
            if (target < size)
                op.target = index[target];
            // A jump to no instruction start, which the check refused, runs in full and faults.
            if (op.target == PMC_NO_RECORD)
                op.kind = PMC_DK_FULL;
        }
    }
    for (uint32_t k = 0; k + 1 < count; ++k) {
        pmc_decoded_op &op = ops[k];
        const bool compare = op.kind == PMC_DK_CMP3I || op.kind == PMC_DK_CMP3I_CONSTANT;
        if (compare && ops[k + 1].kind == PMC_DK_BRANCH &&
            ops[k + 1].offset == op.offset + op.length) {
            op.kind = op.kind == PMC_DK_CMP3I ? PMC_DK_CMP3I_BRANCH : PMC_DK_CMP3I_CONSTANT_BRANCH;
            op.taken = ops[k + 1].taken;
        }
    }
    auto *d = static_cast<pmc_decoded_code *>(
        kghalf(ectx->kctx, heap, sizeof(pmc_decoded_code), 1, nullptr, "decoded m-code header"));
    d->code = code->data;
    d->code_size = size;
    d->count = count;
    d->ops = ops;
    d->index = index;
    unit->decoded_code = d;
    return d;
}
