// Reads arbitrary bytes as the long field of a drawing module: laid into 64,000-byte pool blocks
// as the store's reader lays a field it reads, then built into a tree from the root's record at
// byte 8. The loader must build a tree or refuse, never read outside the pool; what it builds is
// flattened again and freed.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "hfk_objects.h"
#include "kolvane.h"
#include "ut_context.h"
#include "vgit.h"

namespace {

constexpr uint32_t block_size = 64000;

ut_context *started_toolkit()
{
    static ut_context *toolkit = [] {
        ut_context *t = utcnc();
        ssuiapst(7, 0, 1);
        uiapst(t, nullptr);
        return t;
    }();
    return toolkit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 3 * block_size)
        return 0;
    vg_context ctx{};
    vg_context_over_toolkit(&ctx, started_toolkit());

    vgu_pool pool{};
    vg_context derived{};
    bool laid = vg_pool_context(&ctx, &derived, &pool, block_size) == 0;
    // The pool keeps its first bytes back; the rest of each block is taken whole, so that the
    // next block starts at offset 0 as a block read from the store does.
    void *p = nullptr;
    laid = laid && vg_alloc(&derived, &p, block_size - 4) == 0 && p;
    if (laid)
        std::memcpy(pool.first->data, data, std::min(size, size_t(block_size)));
    for (size_t at = block_size; laid && at < size; at += block_size) {
        const size_t n = std::min(size_t(block_size), size - at);
        laid = vg_alloc(&derived, &p, n) == 0 && p;
        if (laid)
            std::memcpy(p, data + at, n);
    }
    // The runs' texts come from the module's strings by place: a few are there, and places past
    // them must be refused.
    int32_t index = 0;
    for (const char *text : {"first", "", "third run"})
        vgtxgh(&ctx, text, -1, 0, &index);
    vg_object *root = nullptr;
    if (laid && vgit_tree_from_field(&ctx, &derived, uint32_t(size), &root) == 0 && root) {
        vgu_pool again_pool{};
        vg_context again{};
        uint8_t *out = nullptr;
        if (vg_pool_context(&ctx, &again, &again_pool, block_size) == 0)
            vg_store(&ctx, root, &again, &out, 4);
        vg_pool_release(&again);
    }
    if (root)
        vg_destroy(&ctx, root);
    vg_pool_release(&derived);
    vgtxde(&ctx);
    vgfnde(&ctx);
    return 0;
}
