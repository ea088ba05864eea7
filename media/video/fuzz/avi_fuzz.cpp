// Fuzz target of the AVI reader: the input is written to a scratch file, opened as a video
// and its first and sixth frames taken out as images.
#include "fuzz_scratch.h"
#include "mm_image.h"
#include "mm_video.h"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    FuzzScratch scratch;
    const std::string file = scratch.path() + "/in.avi";
    if (std::FILE *f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ut_context *ctx = utcnc();
    ui_image_layer_start layer{};
    if (!ctx || uiimlst(ctx, &layer) != 0 || mmoist(ctx, nullptr) != 0 || mmovst(ctx, nullptr) != 0)
        return 0;
    mmov_attributes r{};
    r.mask = MMOV_ATTR_STREAM;
    r.stream.kind = MMRP_FILE;
    r.stream.u.path = mm_toolkit_string{const_cast<char *>(file.c_str()), -1, 0};
    if (mmov_video *v = mmovoc(ctx, &r)) {
        for (uint32_t n : {0u, 5u})
            uiimsd(ctx, mmovfex(ctx, v, n));
        mmovod(ctx, v);
    }
    mmovsd(ctx);
    mmoisd(ctx);
    uiimlsh(ctx);
    utcnd(ctx);
    return 0;
}
