// Heap descriptors that the engine makes over the kernel's heaps, and the engine's slots of a
// kernel context. The kernel context has no slot of its own for the engine, so the slots
// live here, one set per kernel context, for as long as the process runs.
#include "base_internal.h"
#include "internal_errors.h"

#include <map>
#include <mutex>

namespace {

std::mutex slot_lock;
std::map<kg_context *, psi_kernel_slots> &slots()
{
    static std::map<kg_context *, psi_kernel_slots> table;
    return table;
}

const uint32_t bucket_sizes[4] = {0, 64, 256, 1024};
const uint32_t bucket_kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};

// The heap that stands for a kind when the caller names none: only the process heap (the
// kernel context's top heap) can be found from the kernel context alone.
kg_heap *heap_of_kind(kg_context *ctx, kg_heap *given, int kind)
{
    if (given)
        return given;
    if (kind == HEP_KIND_PROCESS && ctx->top_heap)
        return ctx->top_heap;
    kgesec0(ctx, nullptr, 17999);
}

} // namespace

kg_heap *hep_heap_by_index(psi_engine_context *ectx, uint8_t index, kg_heap *own)
{
    kg_heap *heap = nullptr;
    if (index <= 7) {
        ph2_require_ptr(ectx, ectx->unit);
        heap = ectx->unit->heaps[index];
    } else if (index == 252) {
        heap = own;
    } else if (index == 254) {
        heap = ectx->session_heap;
    } else if (index == 255) {
        heap = ectx->call_heap;
    } else {
        pppjmp(ectx, index == 253 ? 1004 : 1005, 0, 0);
    }
    ph2_require_ptr(ectx, heap);
    return heap;
}

extern "C" {

psi_kernel_slots *psi_slots(kg_context *ctx)
{
    std::lock_guard<std::mutex> hold(slot_lock);
    return &slots()[ctx];
}

void psi_slots_release(kg_context *ctx)
{
    std::lock_guard<std::mutex> hold(slot_lock);
    auto found = slots().find(ctx);
    if (found != slots().end() && !found->second.process && !found->second.instance && !found->second.session)
        slots().erase(found);
}

kg_heap *hep_alloc_desc(kg_context *ctx, kg_heap *heap, int kind)
{
    return static_cast<kg_heap *>(
        kghalf(ctx, heap_of_kind(ctx, heap, kind), KGH_HEAP_SIZE(4), 1, nullptr, "QRO cca hp desc"));
}

void hep_init_desc(kg_context *ctx, kg_heap *desc, kg_heap *parent, int kind, uint32_t extent)
{
    kghini(ctx, desc, extent, heap_of_kind(ctx, parent, kind), KGH_ROUTINE_NONE, KGH_ROUTINE_NONE,
           KGH_ROUTINE_NONE, 4, bucket_sizes, bucket_kinds, 0, "QRO non-lib hp");
}

void hep_free_desc(kg_context *ctx, kg_heap *desc, kg_heap *parent, int kind)
{
    kghfrf(ctx, heap_of_kind(ctx, parent, kind), desc, "QRO cca hp desc");
}

} // extern "C"

extern "C" {

void hepcas(psi_engine_context *ectx)
{
    if (ectx->call_heap)
        pppjmp(ectx, INTERNAL_CALL_HEAP_EXISTS, 0, 0);
    ph2_require_ptr(ectx, ectx->session_heap);
    kg_heap *heap = hep_alloc_desc(ectx->kctx, ectx->session_heap, HEP_KIND_SESSION);
    hep_init_desc(ectx->kctx, heap, ectx->session_heap, HEP_KIND_SESSION, 16384);
    auto *cells = static_cast<lis_cell_store *>(
        kghalp(ectx->kctx, heap, sizeof(lis_cell_store), 1, nullptr, "HEPCAS: list cells"));
    lis_init_free_cells(ectx, cells, LIS_CALL_HEAP);
    ectx->call_heap = heap;
    ectx->list_cells = cells;
}

kg_heap *hepcra(psi_engine_context *ectx, kg_heap *parent)
{
    kg_heap *from = parent ? parent : ectx->call_heap;
    ph2_require_ptr(ectx, from);
    kg_heap *heap = hep_alloc_desc(ectx->kctx, from, HEP_KIND_CALL);
    hep_init_desc(ectx->kctx, heap, from, HEP_KIND_CALL, 512);
    return heap;
}

kg_heap_mark *hepmrk(psi_engine_context *ectx, kg_heap *heap)
{
    return kghmrk(ectx->kctx, heap, nullptr);
}

void hepcri(psi_engine_context *ectx, kg_heap *heap, kg_heap_mark *mark)
{
    kghrsp(ectx->kctx, heap, mark);
}

void heprel(psi_engine_context *ectx, kg_heap *heap, kg_heap *parent)
{
    kg_heap *from = parent ? parent : ectx->call_heap;
    ph2_require_ptr(ectx, from);
    kghfrh(ectx->kctx, heap);
    hep_free_desc(ectx->kctx, heap, from, HEP_KIND_CALL);
}

void hepcac(psi_engine_context *ectx, int keep)
{
    if (!ectx->call_heap)
        pppjmp(ectx, INTERNAL_NO_CALL_HEAP, 0, 0);
    if (!ectx->call_heap)
        return;
    const uint8_t suppressed = ectx->raise_suppressed;
    if (!keep)
        ectx->raise_suppressed = 1;
    kg_heap *heap = ectx->call_heap;
    ectx->call_heap = nullptr;
    ectx->list_cells = nullptr;
    kghfrh(ectx->kctx, heap);
    hep_free_desc(ectx->kctx, heap, ectx->session_heap, HEP_KIND_SESSION);
    ectx->raise_suppressed = suppressed;
}

} // extern "C"
