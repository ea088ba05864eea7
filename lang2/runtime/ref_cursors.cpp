// Ref-cursor variables of the m-code machine: the cursor instantiation a variable carries (a
// copy of its cursor descriptor and header, a 20-byte descriptor and a buffer per column), the
// remote form a cursor returned by a remote call takes, the tie between a variable and the
// frame whose storage holds it, and the release of a frame's variables.
//
// Entry points: pfrsar (build), pfrsar_descriptors (fill column descriptors), pfrsar_remote,
// pfrcrf (free buffers), peircalc (allocate and tie), peircmov (tie), pmc_release_ref_cursors.
//
// Invariants:
//  1. Every address here is a machine address; a variable, its block, buffers, buffer vector,
//     define table and list cells lie in the context's memory, so m-code reaches them only
//     through the checked loads and stores.
//  2. Blocks of the call-heap mode come from the machine's block area and are given back by
//     pfrcrf; a block of another mode (instantiation memory, temporary stack) is never given
//     back there: the block area refuses an address it did not hand out.
//  3. A variable stands in at most one frame's ref-cursor list (frame word 17); its owning
//     frame field names that frame, and flag 0x200 marks one that stands in none yet.
//  4. The release steps (pfrcrf, pmc_release_ref_cursors) trust nothing they read, since m-code
//     can write frame records: a list cell or block that this file did not make ends the walk
//     or is left alone, and they never fault, because aborting a context runs them too.
#include "mcode.h"
#include "internal_errors.h"

#include <cstring>

namespace {

constexpr uint32_t DESCRIPTOR_BYTES = 20, COLUMN_BYTES = 12, BLOCK_HEAD = 48, HEADER_AT = 28,
                   FRAME_REF_CURSORS = 17 * 4, FRAME_SCOPE = 8, FRAME_SAVED_FP = 3 * 4;

[[noreturn]] void bad_address(pei_context *ictx)
{
    pppjmp(ictx->ectx, INTERNAL_RUNTIME_ADDRESS, 0, 0);
    __builtin_unreachable();
}

uint8_t *bytes(pei_context *ictx, uint32_t a, uint32_t n)
{
    uint8_t *p = pmc_at(ictx, a, n);
    if (!p)
        bad_address(ictx);
    return p;
}
uint8_t *writable(pei_context *ictx, uint32_t a, uint32_t n)
{
    if (a < ictx->memory.writable)
        bad_address(ictx);
    return bytes(ictx, a, n);
}
uint32_t ld(pei_context *ictx, uint32_t a)
{
    uint32_t v;
    std::memcpy(&v, bytes(ictx, a, 4), 4);
    return v;
}
void st(pei_context *ictx, uint32_t a, uint32_t v) { std::memcpy(writable(ictx, a, 4), &v, 4); }
uint16_t ld16(pei_context *ictx, uint32_t a)
{
    uint16_t v;
    std::memcpy(&v, bytes(ictx, a, 2), 2);
    return v;
}
void st16(pei_context *ictx, uint32_t a, uint16_t v) { std::memcpy(writable(ictx, a, 2), &v, 2); }

uint32_t round4(uint32_t n) { return (n + 3) & ~3u; }

// Loads and stores that answer false instead of faulting, for the release steps.
bool quiet_load(pei_context *ictx, uint32_t a, uint32_t &v)
{
    const uint8_t *p = pmc_at(ictx, a, 4);
    if (!p)
        return false;
    std::memcpy(&v, p, 4);
    return true;
}
void quiet_store(pei_context *ictx, uint32_t a, uint32_t v)
{
    if (a >= ictx->memory.writable)
        if (uint8_t *p = pmc_at(ictx, a, 4))
            std::memcpy(p, &v, 4);
}

// A cleared block of the call-heap mode; a full block area is a storage error of the run.
uint32_t take(pei_context *ictx, uint32_t n)
{
    const uint32_t block = pmc_block_take(ictx, n);
    if (!block)
        pppjmp(ictx->ectx, INTERNAL_RUNTIME_NO_MEMORY, 0, 0);
    return block;
}

// A column description's three fields, or type 0 for a cursor the code gives none.
struct column {
    uint32_t zero_length = 0, buffer_length = 0;
    uint16_t type = 0;
};
column description(pei_context *ictx, uint32_t at)
{
    column c;
    if (!at)
        return c;
    c.zero_length = ld(ictx, at);
    c.buffer_length = ld(ictx, at + 4);
    c.type = ld16(ictx, at + 8);
    return c;
}

// Fills one 20-byte descriptor over a buffer by the external type's table.
void fill_descriptor(pei_context *ictx, uint32_t d, const column &c, uint32_t buffer)
{
    std::memset(writable(ictx, d, DESCRIPTOR_BYTES), 0, DESCRIPTOR_BYTES);
    st16(ictx, d, c.type);
    st16(ictx, d + 2, 1);
    switch (c.type) {
    case 0:
        st(ictx, d + 4, c.zero_length);
        return;
    case 1: case 2: case 23: case 96: case 106:
        st(ictx, d + 4, c.buffer_length >= 4 ? c.buffer_length - 4 : 0);
        st(ictx, d + 8, buffer + 4);
        st(ictx, d + 12, buffer);
        st(ictx, d + 16, buffer + 2);
        return;
    case 3:
        st(ictx, d + 4, c.buffer_length >= 4 ? c.buffer_length - 4 : 0);
        st(ictx, d + 8, buffer + 4);
        st(ictx, d + 12, buffer);
        return;
    case 11:
        // A row identifier is 16 bytes whatever its buffer holds.
        st(ictx, d + 4, 16);
        st(ictx, d + 8, buffer);
        return;
    case 12:
        st(ictx, d + 4, 7);
        st(ictx, d + 8, buffer + 2);
        st(ictx, d + 12, buffer);
        return;
    default:
        return;
    }
}

// The FP a frame record stands for: the live one for the running frame, else the one it saved.
uint32_t frame_fp(pei_context *ictx, const uint32_t *regs, uint32_t record)
{
    return record == regs[PMC_ST] ? regs[PMC_FP] : ld(ictx, record + FRAME_SAVED_FP);
}

// Takes the variable's cell out of a frame's list; false when it is not there.
bool unlink(pei_context *ictx, uint32_t frame, uint32_t variable)
{
    uint32_t link = frame + FRAME_REF_CURSORS;
    for (uint32_t cell = ld(ictx, link), guard = 0; cell && guard < 1u << 20; cell = ld(ictx, link), ++guard) {
        if (ld(ictx, cell) == variable) {
            st(ictx, link, ld(ictx, cell + 4));
            pmc_block_give(ictx, cell);
            return true;
        }
        link = cell + 4;
    }
    return false;
}

void push_cell(pei_context *ictx, uint32_t frame, uint32_t variable)
{
    const uint32_t cell = take(ictx, 8);
    st(ictx, cell, variable);
    st(ictx, cell + 4, ld(ictx, frame + FRAME_REF_CURSORS));
    st(ictx, frame + FRAME_REF_CURSORS, cell);
}

} // namespace

extern "C" {

uint32_t pfrsar(pei_context *ictx, uint32_t *regs, uint32_t variable, uint32_t q, uint16_t mode)
{
    const uint32_t b = ld(ictx, q), d = ld(ictx, q + 4), x = ld(ictx, q + 8), y = ld(ictx, q + 12);
    const uint32_t ds = regs[PMC_DS];
    const uint32_t bind_at = ld(ictx, q + 16), define_at = ld(ictx, q + 20);
    const uint32_t header_code = ds + ld(ictx, q + 24);
    if (b > 0xffff || d > 0xffff || x > 0x100000 || y > 0x100000)
        bad_address(ictx);
    const uint32_t block_size = y + (b + d) * DESCRIPTOR_BYTES + x;
    const bool heap = mode == PMC_REFCUR_CALL_HEAP;
    uint32_t block;
    if (heap) {
        block = take(ictx, b * DESCRIPTOR_BYTES + d * 32 + BLOCK_HEAD);
    } else if (mode == PMC_REFCUR_TEMPORARY) {
        // The variable and its block as one region of the temporary stack.
        const uint32_t region = pmc_stack_push(ictx, &regs[PMC_TP], round4(PMC_REFCUR_OWNER_FRAME + BLOCK_HEAD + block_size));
        if (!region)
            pppjmp(ictx->ectx, INTERNAL_RUNTIME_NO_MEMORY, 0, 0);
        std::memset(writable(ictx, region, PMC_REFCUR_OWNER_FRAME + BLOCK_HEAD + block_size), 0,
                    PMC_REFCUR_OWNER_FRAME + BLOCK_HEAD + block_size);
        variable = region;
        block = region + PMC_REFCUR_OWNER_FRAME;
    } else {
        block = take(ictx, block_size + BLOCK_HEAD);
        st(ictx, variable + PMC_REFCUR_NEXT, ictx->package_ref_cursors);
        ictx->package_ref_cursors = variable;
    }
    if (mode != PMC_REFCUR_TEMPORARY) {
        st(ictx, variable + PMC_CURSOR_KERNEL_WORD, 0);
        st(ictx, variable + PMC_CURSOR_SINGLE, 0);
    }
    if (mode == PMC_REFCUR_INSTANTIATION)
        st(ictx, variable + PMC_CURSOR_KERNEL_NUMBER, 0);
    st(ictx, variable + PMC_CURSOR_INSTANTIATION, block);
    std::memcpy(writable(ictx, block, 28), bytes(ictx, q, 28), 28);
    std::memcpy(writable(ictx, block + HEADER_AT, 20), bytes(ictx, header_code, 20), 20);
    st(ictx, variable + PMC_CURSOR_HEADER, block + HEADER_AT);
    // The text stays in the opener's code, which the variable outlives the opener's frame in
    // (returned, or an OUT formal): its place counts from the copy, in 32 bits that may wrap.
    st(ictx, block + HEADER_AT + 16, ds + ld(ictx, header_code + 16) - (block + HEADER_AT));
    const uint16_t flags = ld16(ictx, variable + PMC_CURSOR_FLAGS);
    st16(ictx, variable + PMC_CURSOR_FLAGS, static_cast<uint16_t>((flags & (0x20 | 0x40 | 0x100 | 0x200)) | mode));
    // The define table: a copy of the header's entries.
    const uint32_t u = ld(ictx, block + HEADER_AT + 4);
    uint32_t table = 0;
    if (u) {
        if (u > 0xffff)
            bad_address(ictx);
        table = take(ictx, 4 * u);
        std::memcpy(writable(ictx, table, 4 * u), bytes(ictx, ds + ld(ictx, block + HEADER_AT + 8), 4 * u), 4 * u);
    }
    st(ictx, variable + PMC_REFCUR_DEFINE_TABLE, table);
    st(ictx, variable + PMC_REFCUR_BUILT, 1);
    st(ictx, variable + PMC_REFCUR_INSTANTIATION, regs[PMC_DL1]);
    uint32_t descriptor = block + BLOCK_HEAD;
    uint32_t buffers;
    const uint32_t first_define = define_at ? ds + define_at : 0, first_bind = bind_at ? ds + bind_at : 0;
    if (heap) {
        buffers = b + d ? take(ictx, 4 * (b + d)) : 0;
        // The define descriptions travel with the block, which the type match and the remote
        // exchange read.
        const uint32_t copies = block + BLOCK_HEAD + (b + d) * DESCRIPTOR_BYTES;
        if (first_define)
            std::memcpy(writable(ictx, copies, COLUMN_BYTES * d), bytes(ictx, first_define, COLUMN_BYTES * d), COLUMN_BYTES * d);
        else if (d)
            std::memset(writable(ictx, copies, COLUMN_BYTES * d), 0, COLUMN_BYTES * d);
        st(ictx, block + 20, copies - block);
        st(ictx, variable + PMC_CURSOR_BUFFERS, buffers);
    } else {
        buffers = block + BLOCK_HEAD + (b + d) * DESCRIPTOR_BYTES;
        st(ictx, variable + PMC_CURSOR_BUFFERS, buffers);
    }
    st(ictx, variable + PMC_CURSOR_DEFINES, descriptor);
    pfrsar_descriptors(ictx, first_define, &descriptor, &buffers, d, heap);
    st(ictx, variable + PMC_CURSOR_BINDS, descriptor);
    pfrsar_descriptors(ictx, first_bind, &descriptor, &buffers, b, heap);
    return variable;
}

void pfrsar_descriptors(pei_context *ictx, uint32_t first, uint32_t *descriptor, uint32_t *buffer, uint32_t count,
                        int heap)
{
    for (uint32_t i = 0; i < count; ++i) {
        const column c = description(ictx, first ? first + COLUMN_BYTES * i : 0);
        uint32_t at;
        if (heap) {
            at = c.type ? take(ictx, c.buffer_length) : 0;
            st(ictx, *buffer, at);
            *buffer += 4;
        } else {
            at = *buffer;
            *buffer += round4(c.buffer_length);
        }
        fill_descriptor(ictx, *descriptor, c, at);
        *descriptor += DESCRIPTOR_BYTES;
    }
}

void pfrsar_remote(pei_context *ictx, uint32_t variable, const uint32_t *words, uint32_t n)
{
    if (n > 0xffff)
        bad_address(ictx);
    const uint32_t block = take(ictx, 32 * n + BLOCK_HEAD);
    st(ictx, variable + PMC_CURSOR_INSTANTIATION, block);
    st(ictx, variable + PMC_CURSOR_HEADER, block + HEADER_AT);
    st(ictx, variable + PMC_CURSOR_KERNEL_WORD, 0);
    st(ictx, variable + PMC_CURSOR_SINGLE, 0);
    st(ictx, variable + PMC_REFCUR_DEFINE_TABLE, 0);
    st(ictx, variable + PMC_REFCUR_BUILT, 1);
    st(ictx, variable + PMC_REFCUR_INSTANTIATION, 0);
    uint32_t buffers = n ? take(ictx, 4 * n) : 0;
    st(ictx, variable + PMC_CURSOR_BUFFERS, buffers);
    st(ictx, block + 4, n);
    const uint32_t descriptions = block + BLOCK_HEAD + DESCRIPTOR_BYTES * n;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = descriptions + COLUMN_BYTES * i;
        st(ictx, at, words[i] & 0xffff);
        st(ictx, at + 4, words[i] & 0xffff);
        st(ictx, at + 8, words[i] >> 16);
    }
    st16(ictx, variable + PMC_CURSOR_FLAGS,
         static_cast<uint16_t>(ld16(ictx, variable + PMC_CURSOR_FLAGS) | (words[n] & 0xffff)));
    st(ictx, variable + PMC_CURSOR_ROWS, words[n + 1]);
    st(ictx, block + 20, descriptions - block);
    uint32_t descriptor = block + BLOCK_HEAD;
    st(ictx, variable + PMC_CURSOR_DEFINES, descriptor);
    pfrsar_descriptors(ictx, descriptions, &descriptor, &buffers, n, 1);
    st16(ictx, variable + PMC_CURSOR_STATE, 16);
}

void pfrcrf(pei_context *ictx, uint32_t variable)
{
    // Frames and their lists lie in memory m-code can write, so nothing read here is trusted:
    // a variable or block that is not one is left alone, never a fault, because frame release
    // also runs when a context is aborted outside any run.
    uint32_t block = 0, vector = 0, table = 0;
    if (!quiet_load(ictx, variable + PMC_CURSOR_INSTANTIATION, block) ||
        !quiet_load(ictx, variable + PMC_CURSOR_BUFFERS, vector) ||
        !quiet_load(ictx, variable + PMC_REFCUR_DEFINE_TABLE, table))
        return;
    uint32_t binds = 0, defines = 0;
    if (vector && pmc_block_size(ictx, vector) && block && quiet_load(ictx, block, binds) &&
        quiet_load(ictx, block + 4, defines) && binds <= PMC_COLUMNS && defines <= PMC_COLUMNS &&
        binds + defines <= pmc_block_size(ictx, vector) / 4) {
        for (uint32_t i = 0; i < binds + defines; ++i) {
            uint32_t buffer = 0;
            if (quiet_load(ictx, vector + 4 * i, buffer) && buffer)
                pmc_block_give(ictx, buffer);
        }
    }
    if (vector) {
        pmc_block_give(ictx, vector);
        quiet_store(ictx, variable + PMC_CURSOR_BUFFERS, 0);
    }
    if (block) {
        pmc_block_give(ictx, block);
        quiet_store(ictx, variable + PMC_CURSOR_INSTANTIATION, 0);
    }
    if (table) {
        pmc_block_give(ictx, table);
        quiet_store(ictx, variable + PMC_REFCUR_DEFINE_TABLE, 0);
    }
}

uint32_t peircalc(pei_context *ictx, uint32_t *regs, uint8_t reg, uint32_t displacement)
{
    const uint32_t variable = take(ictx, PMC_REFCUR_VARIABLE);
    st16(ictx, variable + PMC_CURSOR_FLAGS, 0x340);
    peircmov(ictx, regs, reg, displacement, variable);
    return variable;
}

uint32_t peircmov(pei_context *ictx, uint32_t *regs, uint8_t reg, uint32_t displacement, uint32_t variable)
{
    if (reg == PMC_DL0)
        pppjmp(ictx->ectx, INTERNAL_CURSOR_REGISTER, 0, 0);
    if (reg >= PMC_REGISTERS)
        bad_address(ictx);
    const uint32_t owner_fp = reg == PMC_DPF ? ld(ictx, regs[PMC_DPF] + (displacement & ~3u)) : regs[reg];
    uint16_t flags = ld16(ictx, variable + PMC_CURSOR_FLAGS);
    const bool unbound = flags & 0x200;
    const uint32_t current = unbound ? 0 : ld(ictx, variable + PMC_REFCUR_OWNER_FRAME);
    bool passed_current = false;
    uint32_t guard = 0;
    for (uint32_t frame = regs[PMC_ST]; frame && guard < 1u << 16; frame = ld(ictx, frame + 4), ++guard) {
        if (frame_fp(ictx, regs, frame) == owner_fp) {
            if (unbound) {
                st16(ictx, variable + PMC_CURSOR_FLAGS, static_cast<uint16_t>(flags & ~0x200));
                push_cell(ictx, frame, variable);
                st(ictx, variable + PMC_REFCUR_OWNER_FRAME, frame);
                return ld(ictx, frame + FRAME_REF_CURSORS);
            }
            // Already in this frame's list, or in one further out that outlives this one.
            if (!passed_current)
                return 0;
            if (!unlink(ictx, current, variable))
                pppjmp(ictx->ectx, INTERNAL_CURSOR_NOT_LINKED, 0, 0);
            push_cell(ictx, frame, variable);
            st(ictx, variable + PMC_REFCUR_OWNER_FRAME, frame);
            return ld(ictx, frame + FRAME_REF_CURSORS);
        }
        if (frame == current)
            passed_current = true;
    }
    // Package or argument storage: no frame closes or frees the variable.
    if (unbound) {
        flags = static_cast<uint16_t>(flags & ~(0x200 | 0x100));
    } else {
        if (!unlink(ictx, current, variable))
            pppjmp(ictx->ectx, INTERNAL_CURSOR_NOT_LINKED_AT_FREE, 0, 0);
        flags = static_cast<uint16_t>(flags & ~0x100);
    }
    st16(ictx, variable + PMC_CURSOR_FLAGS, flags);
    st(ictx, variable + PMC_REFCUR_OWNER_FRAME, 0);
    return 0;
}

void pmc_release_ref_cursors(pei_context *ictx, uint32_t frame, int by_exception)
{
    psi_engine_context *ectx = ictx->ectx;
    uint32_t scope_word = 0, cell = 0;
    if (!quiet_load(ictx, frame + FRAME_SCOPE, scope_word) || !quiet_load(ictx, frame + FRAME_REF_CURSORS, cell))
        return;
    const int16_t scope = static_cast<int16_t>(scope_word & 0xffff);
    quiet_store(ictx, frame + FRAME_REF_CURSORS, 0);
    // Each cell is a block this file made: anything else ends the list.
    for (uint32_t guard = 0; cell && pmc_block_size(ictx, cell) >= 8 && guard < 1u << 20; ++guard) {
        uint32_t variable = 0, next = 0;
        quiet_load(ictx, cell, variable);
        quiet_load(ictx, cell + 4, next);
        uint32_t number = 0, flags_word = 0;
        if (pmc_at(ictx, variable, PMC_REFCUR_VARIABLE) && variable >= ictx->memory.writable &&
            quiet_load(ictx, variable + PMC_CURSOR_NUMBER, number) &&
            quiet_load(ictx, variable + PMC_CURSOR_STATE, flags_word)) {
            const uint16_t flags = static_cast<uint16_t>(flags_word >> 16);
            pfrcrf(ictx, variable);
            if (static_cast<int32_t>(number) > 0 && (scope != -1 || (by_exception && (flags & 0x20)))) {
                psi_host_callback close =
                    ectx->process && ectx->process->callbacks ? ectx->process->callbacks[29] : nullptr;
                if (close)
                    close(ectx, ectx->host_handle, ictx->call_handle, number, ictx->unit, nullptr);
                quiet_store(ictx, variable + PMC_CURSOR_NUMBER, 0);
                quiet_store(ictx, variable + PMC_CURSOR_KERNEL_NUMBER, 0);
            }
            quiet_store(ictx, variable + PMC_REFCUR_OWNER_FRAME, 0);
            if (flags & 0x100)
                pmc_block_give(ictx, variable);
        }
        pmc_block_give(ictx, cell);
        cell = next;
    }
}

} // extern "C"
