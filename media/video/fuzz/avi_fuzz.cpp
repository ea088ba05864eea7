// Fuzz target of the AVI reader: the input is written to a scratch file, opened as a video
// and its first and sixth frames taken out as images; then the media control device plays
// it into a memory context forwards and back (the decoder kept between frames).
#include "avi.h"
#include "fuzz_scratch.h"
#include "mm_image.h"
#include "mm_video.h"
#include "win_dc.h"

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
        if (avmciopen(file.c_str(), "AVIVideo", "fuzz") == AVF_OK) {
            win_dc *dc = win_dc_create(64, 48);
            const std::string hdc = std::to_string(avmcihandle(dc, 0));
            char reply[64];
            for (const char *command : {"status fuzz length", "where fuzz source", "seek fuzz to 5",
                                        "put fuzz destination at 0 0 64 48", "seek fuzz to 2", "step fuzz by 3"}) {
                avmcisend(command, reply, sizeof reply, nullptr);
                avmcisend(("update fuzz hdc " + hdc).c_str(), reply, sizeof reply, nullptr);
            }
            avmcisend("close fuzz", reply, sizeof reply, nullptr);
            avmcihandle(dc, 1);
            win_dc_destroy(dc);
        }
    }
    mmovsd(ctx);
    mmoisd(ctx);
    uiimlsh(ctx);
    utcnd(ctx);
    return 0;
}
