// Colour index maps between two colour tables: every source colour goes to the target entry of
// the same colour, else to the nearest one.
//
//   vgioca  build a map
#include "kolvane.h"
#include "objects_internal.h"

namespace {

// The distance of two colours: each channel's difference halved, squared and summed in 32-bit
// signed arithmetic; a sum that would wrap there is the largest distance, which no entry is ever
// chosen at (so a colour that differs by the whole range in every channel is never taken).
uint32_t distance(const ui_colour &a, const ui_colour &b)
{
    uint64_t sum = 0;
    for (int32_t d : {int32_t(a.red) - int32_t(b.red), int32_t(a.green) - int32_t(b.green),
                      int32_t(a.blue) - int32_t(b.blue)}) {
        const int64_t half = d >> 1;
        sum += uint64_t(half * half);
    }
    return sum > 0x7FFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
}

bool same(const ui_colour &a, const ui_colour &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

uint16_t nearest(const ui_colour *target, uint16_t target_count, const ui_colour &c)
{
    uint32_t best = 0xFFFFFFFFu;
    uint16_t taken = 0;
    for (uint16_t j = 0; j < target_count; ++j) {
        if (!target[j].mask)
            continue;
        if (same(target[j], c))
            return j;
        const uint32_t d = distance(c, target[j]);
        if (d < best) {
            best = d;
            taken = j;
        }
    }
    return taken;
}

}  // namespace

extern "C" vg_status vgioca(vg_context *ctx, const ui_colour *target, uint16_t target_count, const ui_colour *source,
                            uint16_t source_count, uint16_t **map)
{
    *map = nullptr;
    if (!source_count)
        return 0;
    void *block = nullptr;
    if (vg_status s = vg_alloc(ctx, &block, size_t(source_count) * sizeof(uint16_t)))
        return s;
    auto *m = static_cast<uint16_t *>(block);
    for (uint16_t i = 0; i < source_count; ++i) {
        const ui_colour &c = source[i];
        if (!c.mask)
            m[i] = 0;
        else if (i < target_count && target[i].mask && same(target[i], c))
            m[i] = i;
        else
            m[i] = nearest(target, target_count, c);
    }
    *map = m;
    return 0;
}
