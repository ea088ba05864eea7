// Unit images from arbitrary bytes, as a library or a database hands them to the engine:
// pkrbf must end in internal error 56301 or 56317 or read a unit whose every node the
// accessors can visit. Each input gets a session of its own, so nothing carries over.
#include "diana.h"
#include "istrond.h"

#include "kg_test_host.h"
#include "langsupport.h"

#include <cstdlib>
#include <memory>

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
    static const uint32_t sizes[4] = {0, 64, 256, 1024};
    static const uint32_t kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};
    auto host = std::make_unique<kg_test_host>();
    host->make_top();
    alignas(kg_heap) static unsigned char instance_storage[KGH_HEAP_SIZE(4)];
    alignas(kg_heap) static unsigned char session_storage[KGH_HEAP_SIZE(4)];
    psi_kernel_instance kinst{reinterpret_cast<kg_heap *>(instance_storage), nullptr};
    psi_kernel_session ksess{reinterpret_cast<kg_heap *>(session_storage), nullptr};
    kghini(&host->ctx, kinst.heap, 4096, host->ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4,
           sizes, kinds, 0, "kernel instance");
    kghini(&host->ctx, ksess.heap, 4096, host->ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4,
           sizes, kinds, 0, "kernel session");
    std::unique_ptr<unsigned char[]> env_storage(new unsigned char[ls_env_size() + 16]);
    auto *env = reinterpret_cast<ls_env *>(env_storage.get());
    if (ls_env_init(env, "AMERICAN_AMERICA.US7ASCII") != 0)
        std::abort();
    psi_registration reg{};
    psi_engine_context ectx{};
    if (!psiins(&kinst, &host->ctx, env) || !psiinu(&ksess, &host->ctx) || !psiinp(&host->ctx, &reg) ||
        !psiini(&ectx, &host->ctx, 0, 0, nullptr, env))
        std::abort();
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
    if (ectx.call_heap)
        hepcac(&ectx, 0);
    psitrp(&host->ctx);
    psitru(&host->ctx, &ksess);
    psitrs(&host->ctx, &kinst);
    ls_env_end(env);
    return 0;
}
