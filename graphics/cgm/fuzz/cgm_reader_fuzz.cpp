// Reads the input as a CGM metafile through the whole reader: stream loading, the element
// loop, the precisions, the picture mapping, colours, clip groups and the objects built. The
// reader must build layers or refuse, and everything it hands out is freed again.
#include <cstdint>
#include <fstream>

#include "cgm.h"
#include "fuzz_scratch.h"
#include "hfk_objects.h"
#include "kolvane.h"
#include "ut_context.h"

namespace {

ut_context *started_toolkit() {
    static ut_context *toolkit = [] {
        ut_context *t = utcnc();
        ssuiapst(7, 0, 1);
        uiapst(t, nullptr);
        return t;
    }();
    return toolkit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 200000)
        return 0;
    FuzzScratch scratch;
    const std::string path = scratch.file("in.cgm");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    vg_context ctx{};
    vg_context_over_toolkit(&ctx, started_toolkit());
    const int32_t extent[2] = {32767, 32767};
    vg_object **layers = nullptr;
    int32_t count = 0;
    vgb_colour *colours = nullptr;
    uint16_t colour_count = 0;
    vgbi(&ctx, path.c_str(), extent, &layers, &count, &colours, &colour_count);
    for (int32_t i = 0; i < count; ++i)
        vg_destroy(&ctx, layers[i]);
    if (layers)
        ctx.util.release(ctx.util.user_data, layers);
    if (colours)
        ctx.util.release(ctx.util.user_data, colours);
    vgfnde(&ctx);
    return 0;
}
