// Unit images from arbitrary bytes, as a library or a database hands them to the engine:
// pkrbf must end in internal error 56301 or 56317 or read a unit whose every node the
// accessors can visit. Each input gets a session of its own, so nothing carries over.
#include "diana.h"
#include "istrond.h"

#include "fuzz_engine.h"

#include <cstdlib>

namespace {

// Visits every node of the unit read: kinds, each attribute slot and every sequence.
void visit(psi_engine_context *ectx, pl_library_unit *unit)
{
    const uint32_t base = static_cast<uint32_t>(trel2d(ectx, unit)) << 16;
    const auto *nodes = static_cast<const par_array *>(unit->sets[PK_SET_DIANA].parts[PL_AT1].data);
    for (uint32_t n = 1; n < nodes->next_free; ++n) {
        const uint32_t id = base | n;
        const uint32_t kind = trekin(ectx, id);
        for (const uint8_t *a = pl_diana.kind_attributes + pl_diana.kind_offsets[kind]; *a; ++a) {
            if (pl_diana.attribute_names[*a][0] == 'L')
                ptg_tx(ectx, &pl_diana, id, *a);
            else
                trekin(ectx, ptg_nd(ectx, &pl_diana, id, *a));
            ptg_u4(ectx, &pl_diana, id, *a);
        }
        for (int32_t i = 0, count = ptgsln(ectx, id); i < count; ++i)
            trekin(ectx, ptgend(ectx, &pl_diana, id, i));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_engine engine;
    kg_test_host *host = engine.host.get();
    psi_engine_context &ectx = engine.ectx;
    const int code = kge_protected(
        &host->ctx,
        [&] {
            hepcas(&ectx);
            pl_library_unit *unit = pkalu(&ectx, nullptr);
            pk_image_reader in{data, data + size};
            pkrbf(&ectx, &in, pk_image_block, unit, 1u << PK_SET_DIANA, 0);
            if (unit->sets[PK_SET_DIANA].parts)
                visit(&ectx, unit);
        },
        [&](int) {});
    kgeres(&host->ctx);
    if (code != 0 && code != 6544)
        std::abort();
    if (code == 6544 && ectx.internal_error != 56301 && ectx.internal_error != 56317)
        std::abort();
    return 0;
}
