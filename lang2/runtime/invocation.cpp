// The invocation context and the run interface: a host creates a context for an entry point
// of a unit whose m-code passed the check, runs and continues it, aborts and destroys it. The
// pei operations run their work inside a kernel error frame so that no kernel error reaches
// the host; the per operations do the work.
#include "mcode.h"

#include <cstring>
#include <initializer_list>

namespace {

enum { NULL_GUARD = 16, STACK_BYTES = 256 * 1024, ELEMENT_BYTES = 1024 * 1024, DISPLAY_WORDS = 256, DEPENDENCY_WORDS = 64 };

uint32_t word_at(const void *p)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

void put_word(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

uint32_t align4(uint32_t n) { return (n + 3) & ~3u; }

// Lays the unit's code and descriptor into a new machine memory with its two stacks.
void build_memory(pei_context *ictx, pl_library_unit *unit)
{
    psi_engine_context *ectx = ictx->ectx;
    const pl_part_ref *code = pmc_part(ectx, unit, PMC_PART_CODE);
    const pl_part_ref *desc = pmc_part(ectx, unit, PMC_PART_DESCRIPTOR);
    const uint32_t code_size = code->size;
    const uint32_t pages = (code_size + PMC_PAGE_SIZE - 1) / PMC_PAGE_SIZE;
    const uint32_t desc_size = desc ? desc->size : 0;
    pmc_memory &m = ictx->memory;
    uint64_t at = NULL_GUARD;
    m.page_table = static_cast<uint32_t>(at);
    m.page_count = pages;
    at += 24ull * pages;
    const uint64_t code_at = at;
    at = align4(static_cast<uint32_t>(at + code_size));
    m.descriptor = static_cast<uint32_t>(at);
    at = align4(static_cast<uint32_t>(at + desc_size));
    m.starts = static_cast<uint32_t>(at);
    at = align4(static_cast<uint32_t>(at + code_size));
    m.writable = static_cast<uint32_t>(at);
    const uint64_t display_at = at;
    at += 4ull * (DISPLAY_WORDS + 1);
    const uint64_t dependencies_at = at;
    at += 8ull * DEPENDENCY_WORDS;
    // The unit's package variables: their address table, which DL0's word 0 names, then each
    // variable on a 4-byte boundary with the size the code descriptor gives it (the check made
    // sure the sizes lie inside the descriptor).
    const uint8_t *d = desc_size ? static_cast<const uint8_t *>(desc->data) : nullptr;
    const uint32_t packages = d && desc_size >= PMC_DESCRIPTOR_HEADER && word_at(d) == PMC_DESCRIPTOR_VERSION
                                  ? static_cast<uint32_t>(d[28] | d[29] << 8) : 0;
    const uint64_t packages_at = at;
    at += 4ull * packages;
    const uint64_t variables_at = at;
    for (uint32_t k = 0; k < packages; ++k)
        at += align4(static_cast<uint32_t>(d[30 + 2 * k] | d[31 + 2 * k] << 8));
    m.segments = m.segments_top = static_cast<uint32_t>(at);
    m.segments_end = static_cast<uint32_t>(at + 2 * STACK_BYTES);
    m.segment_count = 0;
    at += 2 * STACK_BYTES;
    m.elements = m.elements_top = static_cast<uint32_t>(at);
    m.elements_end = static_cast<uint32_t>(at + ELEMENT_BYTES);
    at += ELEMENT_BYTES;
    if (at > 0x7fffffff)
        pppjmp(ectx, 77111, 0, 0);
    m.size = static_cast<uint32_t>(at);
    m.bytes = static_cast<uint8_t *>(kghalf(ectx->kctx, ectx->session_heap, m.size, 1, nullptr, "m-code memory"));
    std::memcpy(m.bytes + code_at, code->data, code_size);
    if (desc_size)
        std::memcpy(m.bytes + m.descriptor, desc->data, desc_size);
    pmc_check(ectx, unit, m.bytes + m.starts);
    m.frame_stack = pfrsin(ictx, nullptr);
    m.temp_stack = pfrsin(ictx, nullptr);
    for (uint32_t p = 0; p < pages; ++p) {
        uint8_t *entry = m.bytes + m.page_table + 24 * p;
        const uint32_t first = p * PMC_PAGE_SIZE;
        put_word(entry, static_cast<uint32_t>(code_at) + first);
        put_word(entry + 8, first);
        put_word(entry + 12, code_size - first < uint32_t{PMC_PAGE_SIZE} ? code_size - first : uint32_t{PMC_PAGE_SIZE});
    }
    uint32_t *r = ictx->registers;
    std::memset(r, 0, sizeof ictx->registers);
    r[PMC_DPF] = static_cast<uint32_t>(display_at) + 4;   // the word before it is level -1's
    r[PMC_DL0] = static_cast<uint32_t>(dependencies_at);
    if (packages) {
        put_word(m.bytes + dependencies_at, static_cast<uint32_t>(packages_at));
        uint64_t variable = variables_at;
        for (uint32_t k = 0; k < packages; ++k) {
            put_word(m.bytes + packages_at + 4 * k, static_cast<uint32_t>(variable));
            variable += align4(static_cast<uint32_t>(d[30 + 2 * k] | d[31 + 2 * k] << 8));
        }
    }
    r[PMC_DL1] = static_cast<uint32_t>(dependencies_at) + 4 * DEPENDENCY_WORDS;
    r[PMC_DS] = m.descriptor;
    m.dl0 = r[PMC_DL0];
    m.dl1 = r[PMC_DL1];
    m.dpf = r[PMC_DPF];
    r[PMC_SP] = m.frame_stack;
    r[PMC_TP] = m.temp_stack;
}

// Points the registers at an entry: entry 0 is entry 1. An entry whose code offset is 0 is
// left as it is, like a call of an entry that does not exist.
void set_up_entry(pei_context *ictx, pl_library_unit *unit, uint16_t entry)
{
    psi_engine_context *ectx = ictx->ectx;
    if (entry == 0)
        entry = 1;
    const pl_part_ref *records = pmc_part(ectx, unit, PMC_PART_RECORDS);
    const uint32_t count = records ? word_at(records->data) : 0;
    if (entry > count)
        pppjmp(ectx, 77112, 0, 0);
    // No frame runs yet: the entry's frame is the first, called from none.
    ictx->registers[PMC_ST] = 0;
    ictx->registers[PMC_FP] = 0;
    const uint32_t offset = pfrxca(ictx, unit, ictx->registers, ictx->page, entry);
    if (offset == 0)
        return;
    const pmc_memory &m = ictx->memory;
    ictx->page = offset / PMC_PAGE_SIZE;
    const uint8_t *page_entry = m.bytes + m.page_table + 24 * ictx->page;
    ictx->registers[PMC_PC] = word_at(page_entry) + offset - word_at(page_entry + 8);
    const pl_part_ref *version = pmc_part(ectx, unit, PMC_PART_VERSION);
    ictx->version = version && version->size >= 4 ? word_at(version->data) : 0;
}

void free_memory(pei_context *ictx)
{
    pmc_close_cursors(ictx);
    if (ictx->index_tables) {
        pmc_itab_release(ictx, 0xffffffff);
        kghfrf(ictx->ectx->kctx, ictx->ectx->session_heap, ictx->index_tables, "m-code index tables");
        ictx->index_tables = nullptr;
    }
    if (ictx->cursors)
        kghfrf(ictx->ectx->kctx, ictx->ectx->session_heap, ictx->cursors, "m-code cursors");
    ictx->cursors = nullptr;
    if (ictx->memory.bytes)
        kghfrf(ictx->ectx->kctx, ictx->ectx->session_heap, ictx->memory.bytes, "m-code memory");
    std::memset(&ictx->memory, 0, sizeof ictx->memory);
}

template <class Body>
int guarded(psi_engine_context *ectx, Body body)
{
    const int code = kge_protected(ectx->kctx, body, [](int) {});
    if (code)
        kgeres(ectx->kctx);
    return code;
}

} // namespace

extern "C" {

uint32_t pfrins(pei_context *ictx, pl_library_unit *unit)
{
    free_memory(ictx);
    ictx->unit = unit;
    build_memory(ictx, unit);
    return word_at(ictx->memory.bytes + ictx->memory.dl0);
}

uint32_t pfrxca(pei_context *ictx, pl_library_unit *unit, uint32_t *regs, uint32_t page, uint16_t entry)
{
    psi_engine_context *ectx = ictx->ectx;
    const pl_part_ref *entries = pmc_part(ectx, unit, PMC_PART_ENTRIES);
    if (!entries || entry == 0 || 12ull * entry > entries->size)
        return 0;
    const uint32_t offset = word_at(static_cast<const uint8_t *>(entries->data) + 12 * (entry - 1));
    if (offset == 0)
        return 0;
    if (regs[PMC_ST]) {
        // The caller's registers and page go into its frame record, words 3 to 11.
        uint8_t *saved = pmc_at(ictx, regs[PMC_ST] + PMC_FRAME_SAVED_REGISTERS, 9 * 4);
        if (!saved || regs[PMC_ST] < ictx->memory.writable)
            pppjmp(ectx, 77110, 0, 0);
        std::memcpy(saved, regs, 8 * 4);
        std::memcpy(saved + 8 * 4, &page, 4);
    }
    const pmc_memory &m = ictx->memory;
    regs[PMC_AP] = regs[PMC_FP];
    regs[PMC_DL0] = m.dl0;
    regs[PMC_DL1] = m.dl1;
    regs[PMC_DPF] = m.dpf;
    regs[PMC_DS] = m.descriptor;
    return offset;
}

pei_context *percrc(psi_engine_context *ectx, pl_library_unit *unit, void *, pei_context *reuse, uint16_t entry,
                    uint8_t kind, int no_instantiate)
{
    pei_context *ictx = reuse;
    if (ictx) {
        if (ictx->kind != kind)
            pppjmp(ectx, 77904, 0, 0);
        perabo(ectx, ictx, unit);
    } else {
        ictx = static_cast<pei_context *>(kghalf(ectx->kctx, ectx->session_heap, sizeof(pei_context), 1, nullptr,
                                                 "PEIDEF"));
        ictx->language = ectx->language;
    }
    psi_host_callback *slots = ectx->process ? ectx->process->callbacks : nullptr;
    if (slots && slots[3])
        ictx->call_handle = static_cast<uint32_t>(slots[3](ectx, ectx->host_handle));
    if (slots && slots[20])
        ictx->host_call_data = reinterpret_cast<void *>(slots[20](ectx, ectx->host_handle, ictx->call_handle));
    ictx->host_call_extra = slots && slots[21] ? static_cast<uint32_t>(slots[21](ectx, ectx->host_handle)) : 0;
    if (kind == PEI_KIND_INDEPENDENT)
        ictx->call_heap = ictx->stack_heap = ectx->session_heap;
    ictx->ectx = ectx;
    ictx->pending_error = 0;
    ictx->kind = kind;
    ictx->state = PEI_READY;
    ictx->resume_skip = 0;
    ictx->saved_flags = 0;
    ictx->flags = 1;
    if (kind == PEI_KIND_REMOTE || no_instantiate == 1)
        return ictx;
    // A unit whose m-code fails the check is refused before anything of it runs.
    if (pmc_check(ectx, unit, nullptr) != 0)
        pppjmp(ectx, 77113, 0, 0);
    if (!ictx->memory.bytes || ictx->unit != unit)
        pfrins(ictx, unit);
    set_up_entry(ictx, unit, entry);
    return ictx;
}

pei_context *peicrc(psi_engine_context *ectx, pl_library_unit *unit, void *handle, pei_context *reuse,
                    uint16_t entry, uint8_t kind, int no_instantiate)
{
    pei_context *ictx = nullptr;
    if (guarded(ectx, [&] { ictx = percrc(ectx, unit, handle, reuse, entry, kind, no_instantiate); }))
        return nullptr;
    return ictx;
}

uint32_t perabo(psi_engine_context *ectx, pei_context *ictx, pl_library_unit *keep)
{
    ictx->ectx = ectx;
    pmc_close_cursors(ictx);
    // A run that a kernel error ended left its frames standing: their cursor variables' host
    // cursors are closed as the frames' ends would have closed them.
    if (ictx->memory.bytes)
        for (uint32_t frame = ictx->registers[PMC_ST], guard = 0; frame && guard < 1u << 16; ++guard) {
            const uint8_t *previous = pmc_at(ictx, frame + PMC_FRAME_PREVIOUS, 4);
            if (!previous)
                break;
            pmc_release_ref_cursors(ictx, frame, 1);
            std::memcpy(&frame, previous, 4);
        }
    ictx->registers[PMC_ST] = 0;
    ictx->active_calls = 0;
    if (ictx->unit && ictx->unit != keep) {
        free_memory(ictx);
        ictx->unit = nullptr;
    }
    // The stacks go back to their base segments; what they grew into goes back to the area.
    if (ictx->memory.bytes) {
        for (const uint32_t base : {ictx->memory.frame_stack, ictx->memory.temp_stack}) {
            pfrsrs(ictx, base);
            pfrsfm(ictx, base);
        }
    }
    ictx->registers[PMC_SP] = ictx->memory.frame_stack;
    ictx->registers[PMC_TP] = ictx->memory.temp_stack;
    if (ictx->kind == PEI_KIND_INDEPENDENT && ictx->state != PEI_READY && ictx->state != PEI_SUSPENDED)
        ictx->call_heap = nullptr;
    ictx->live_registers = nullptr;
    ictx->live_page = nullptr;
    ictx->state = PEI_ABORTED;
    return 0;
}

uint32_t peiabo(psi_engine_context *ectx, pei_context *ictx)
{
    guarded(ectx, [&] { perabo(ectx, ictx, nullptr); });
    return PEI_ABORTED;
}

void perdcs(pei_context *ictx, pl_library_unit *keep)
{
    if (!ictx)
        return;
    psi_engine_context *ectx = ictx->ectx;
    perabo(ectx, ictx, keep);
    free_memory(ictx);
    percac(ectx, ictx);
    // The debugger remote-call record and the remote-call state go with the context.
    for (void **record : {&ictx->debug_remote_record, &ictx->remote_state})
        if (*record) {
            kghfrf(ectx->kctx, ectx->session_heap, *record, "PEDRPC");
            *record = nullptr;
        }
    kghfrf(ectx->kctx, ectx->session_heap, ictx, "PEIDEF");
}

void peidcs(psi_engine_context *ectx, pei_context *ictx)
{
    guarded(ectx, [&] {
        if (ictx)
            ictx->ectx = ectx;
        perdcs(ictx, nullptr);
    });
}

intptr_t percas(psi_engine_context *ectx, pei_context *ictx)
{
    if (!ictx)
        pppjmp(ectx, 77902, 0, 0);
    if (ictx->kind == PEI_KIND_INDEPENDENT)
        return 2;
    if (ictx->kind > PEI_KIND_INDEPENDENT)
        pppjmp(ectx, 77903, 0, 0);
    ictx->call_heap = ectx->call_heap;
    return reinterpret_cast<intptr_t>(ictx->call_heap);
}

uint32_t percac(psi_engine_context *ectx, pei_context *ictx)
{
    if (!ictx)
        pppjmp(ectx, 77910, 0, 0);
    if (ictx->kind != PEI_KIND_INDEPENDENT)
        ictx->call_heap = nullptr;
    return 0;
}

uint32_t peicnt(psi_engine_context *ectx, pei_context *ictx)
{
    uint32_t status = PEI_FAILED;
    const int code = guarded(ectx, [&] {
        percas(ectx, ictx);
        ictx->ectx = ectx;
        const uint16_t state = ictx->state & 0xffef;
        if (state == PEI_FINISHED || state == PEI_FAILED || state == PEI_UNHANDLED || state == PEI_ABORTED ||
            !ictx->memory.bytes) {
            ictx->state = PEI_FAILED;
            status = PEI_FAILED;
        } else {
            ictx->state = PEI_READY;
            status = pmc_run(ictx);
        }
        percac(ectx, ictx);
    });
    if (code) {
        perabo(ectx, ictx, nullptr);
        status = ectx->pending_error ? PEI_FAILED : PEI_UNHANDLED;
        ictx->state = static_cast<uint16_t>(status);
        ictx->call_heap = ictx->kind == PEI_KIND_INDEPENDENT ? ictx->call_heap : nullptr;
    }
    return status;
}

uint32_t peirun(psi_engine_context *ectx, pl_library_unit *unit, void *handle)
{
    uint32_t status = PEI_FAILED;
    pei_context *ictx = nullptr;
    const int code = guarded(ectx, [&] {
        ictx = percrc(ectx, unit, handle, nullptr, 1, PEI_KIND_RUN, 0);
        percas(ectx, ictx);
        status = pmc_run(ictx);
        if (status == PEI_SUSPENDED || status == 4 || status > PEI_ABORTED)
            status = PEI_FAILED;
        perdcs(ictx, nullptr);
        ictx = nullptr;
    });
    if (code) {
        if (ictx)
            guarded(ectx, [&] { perdcs(ictx, nullptr); });
        status = PEI_FAILED;
    }
    return status;
}

pei_context *peisus(uint32_t, pei_context *ictx)
{
    ictx->state = PEI_SUSPENDED;
    return ictx;
}

pei_context *peisnd(uint32_t, pei_context *ictx)
{
    ictx->state = PEI_SUSPENDED;
    ictx->resume_skip = 1;
    return ictx;
}

pei_context *peirai(psi_engine_context *, pei_context *ictx, uint32_t error)
{
    ictx->error_recorded = 0;
    ictx->pending_error = error;
    return ictx;
}

pei_context *peipro(psi_engine_context *, pei_context *ictx, uint32_t error)
{
    ictx->error_recorded = 1;
    ictx->pending_error = error;
    return ictx;
}

} // extern "C"
