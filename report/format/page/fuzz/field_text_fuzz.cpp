// Reads arbitrary bytes as the stored form of a page's field texts: the first four bytes
// name the top record, the fifth picks the stored-format version, the rest is laid into one
// pool block (from pool offset 4) as the record and the blocks it names. The reader must
// build an object or refuse, never read outside the pool; what it builds is stored again.
#include <cstdint>
#include <cstring>

#include "graphics_classes.h"
#include "kolvane.h"
#include "ut_context.h"

namespace {

constexpr uint32_t block_size = 65532;
constexpr int32_t versions[4] = {20006, 20008, 20014, VG_STORED_VERSION};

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
    if (size < 5 || size - 5 > block_size - 4)
        return 0;
    fmt_page_context page{};
    vg_context &ctx = page.graphics;
    vg_context_over_toolkit(&ctx, started_toolkit());
    disp_get_method_table(nullptr, &ctx.util.classes, &ctx.class_count);

    vgu_pool record{};
    vg_context pool{};
    if (vg_pool_context(&ctx, &pool, &record, block_size) != 0) {
        vg_pool_release(&pool);
        return 0;
    }
    pool.stored_version = versions[data[4] & 3];
    void *image = nullptr;
    const size_t n = size - 5;
    if (n && vg_alloc(&pool, &image, n) == 0 && image)
        std::memcpy(image, data + 5, n);
    uint32_t top = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    const auto *stored = static_cast<const uint8_t *>(vgumga(&record, &top));
    vg_object *o = nullptr;
    if (stored && vg_load(&pool, stored, &ctx, &o, (data[4] & 4) ? 2 : 5) == 0 && o) {
        vgu_pool again_record{};
        vg_context again{};
        uint8_t *out = nullptr;
        if (vg_pool_context(&ctx, &again, &again_record, block_size) == 0)
            vg_store(&ctx, o, &again, &out, 4);
        vg_pool_release(&again);
    }
    if (o)
        vg_destroy(&ctx, o);
    vg_pool_release(&pool);
    vgfnde(&ctx);
    return 0;
}
