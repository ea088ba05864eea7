// Arbitrary bytes as a unit's code, listed whole by the disassembler: it must stay inside the
// code whatever the bytes are. The first bytes are also read as the code descriptor, so that
// constants are looked up in arbitrary bytes too.
#include "disassembler.h"

#include "../../base/fuzz/fuzz_engine.h"

#include <cstdlib>
#include <cstring>

namespace {

void discard(void *, const char *, ...) {}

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
    if (size == 0 || size > 64 * 1024)
        return 0;
    fuzz_engine engine;
    psi_engine_context &ectx = engine.ectx;
    kg_context *kctx = &engine.host->ctx;
    const int code = kge_protected(kctx, [&] {
        hepcas(&ectx);
        pl_library_unit *unit = pkalu(&ectx, nullptr);
        pkamh2(&ectx, unit, 1u << PK_SET_MPCODE, 0, 0);
        const uint32_t n = static_cast<uint32_t>(size);
        set_part(&ectx, unit, PMC_PART_CODE, data, n);
        set_part(&ectx, unit, PMC_PART_DESCRIPTOR, data, n < 256 ? n : 256);
        set_part(&ectx, unit, PMC_PART_ENTRIES, data, n < 24 ? n : 24);
        set_part(&ectx, unit, PMC_PART_RECORDS, data, n < 4 ? n : 4);
        pfrdisall(&ectx, unit, discard, nullptr);
    }, [](int) {});
    kgeres(kctx);
    if (code)
        std::abort();
    return 0;
}
