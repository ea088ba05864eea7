// Fuzz target: reads arbitrary bytes as a store script into a new page-file store, going on
// past every error, then writes the store back out as a script.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz_scratch.h"
#include "ros.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 16)) return 0;
    // The trace file lands in the current folder.
    FuzzScratch dir(true);
    std::string script = dir.file("input.ros-script"), file = dir.file("store.ros");
    std::string dump = dir.file("dump.ros-script");
    FILE *f = std::fopen(script.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    ut_context *ctx = utcnc();
    ros_options o{};
    o.mask = rosOPT_FLAGS;
    o.flags = rosBE_FILE;
    rosini(ctx, &o);
    o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_NODUP | rosOPT_SHADOW;
    o.filename = file.c_str();
    o.nodup = 1;
    o.shadowing = 0;
    if (roscre(ctx, &o) == 1) {
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE;
        o.flags = rosBE_FILE | rosBE_NAMED;
        o.openmode = "w";
        if (ros_store *st = rosopn(ctx, &o)) {
            if (ros_script *sc = rosgin(ctx, st, -47, 1)) {
                if (rosgfop(ctx, sc, script.c_str(), "r") == 1) {
                    rosgpr(ctx, sc, -47, nullptr);
                    rosgfcl(ctx, sc);
                }
                if (rosgfoh(ctx, sc, dump.c_str(), "w", nullptr) == 1) {
                    rosgsm(ctx, sc);
                    rosgfcl(ctx, sc);
                }
                rosgtm(ctx, sc);
            }
            roscls(ctx, st);
        }
    }
    rostrm(ctx);
    utcnd(ctx);
    return 0;
}
