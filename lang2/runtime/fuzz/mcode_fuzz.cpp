// Arbitrary m-code part sets, as a stored unit hands them to the machine: the check must
// refuse them or the run must end in a state, bounded by the host's interrupt answer after
// some thousands of instructions. Input: a 16-bit descriptor length, the descriptor's bytes,
// then the code after its leading BREAK byte; entry 1 starts at code offset 1.
#include "mcode.h"

#include "../../base/fuzz/fuzz_engine.h"

#include <cstdlib>
#include <cstring>

namespace {

int interrupt_answers;

intptr_t interrupt_slot(psi_engine_context *ectx, uint32_t, ...)
{
    if (++interrupt_answers < 20)
        return 0;
    kgerec0(ectx->kctx, nullptr, 1013);
    return 1;
}

intptr_t interface_slot(pei_context *, uint32_t, uint32_t, uint8_t *)
{
    return 0;
}

void set_part(psi_engine_context *ectx, pl_library_unit *unit, uint32_t part, const void *data, uint32_t n)
{
    pl_part_ref *ref = pkdlrf(ectx, unit, PK_SET_MPCODE, part);
    void *bytes = kghalp(ectx->kctx, unit->sets[PK_SET_MPCODE].heap, n ? n : 4, 1, nullptr, "m-code part");
    if (n)
        std::memcpy(bytes, data, n);
    ref->data = bytes;
    ref->size = n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 64 * 1024)
        return 0;
    const uint32_t desc = static_cast<uint32_t>(data[0] | data[1] << 8);
    if (desc > size - 2)
        return 0;
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    callbacks[10] = reinterpret_cast<psi_host_callback>(interface_slot);
    callbacks[22] = interrupt_slot;
    interrupt_answers = 0;
    fuzz_engine engine(callbacks);
    psi_engine_context &ectx = engine.ectx;
    kg_context *kctx = &engine.host->ctx;
    pl_library_unit *unit = nullptr;
    const int made = kge_protected(kctx, [&] {
        hepcas(&ectx);
        unit = pkalu(&ectx, nullptr);
        pkamh2(&ectx, unit, 1u << PK_SET_MPCODE, 0, 0);
        const uint32_t code_size = static_cast<uint32_t>(size - 2 - desc) + 1;
        uint8_t *code = static_cast<uint8_t *>(std::calloc(code_size, 1));
        std::memcpy(code + 1, data + 2 + desc, code_size - 1);
        set_part(&ectx, unit, PMC_PART_CODE, code, code_size);
        std::free(code);
        const uint8_t entry[12] = {1, 0, 0, 0};
        const uint8_t one[4] = {1, 0, 0, 0}, version[4] = {2, 0, 0, 0};
        set_part(&ectx, unit, PMC_PART_ENTRIES, entry, 12);
        set_part(&ectx, unit, PMC_PART_RECORDS, one, 4);
        set_part(&ectx, unit, PMC_PART_ENTRY_COUNT, one, 4);
        set_part(&ectx, unit, PMC_PART_DESCRIPTOR, data + 2, desc);
        set_part(&ectx, unit, PMC_PART_VERSION, version, 4);
    }, [](int) {});
    kgeres(kctx);
    if (made)
        std::abort();
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    if (ictx) {
        const uint32_t status = peicnt(&ectx, ictx);
        if (status != PEI_FINISHED && status != PEI_FAILED && status != PEI_UNHANDLED && status != PEI_ABORTED &&
            status != PEI_SUSPENDED)
            std::abort();
        peidcs(&ectx, ictx);
    }
    kgeres(kctx);
    return 0;
}
