// Fuzz target: reads arbitrary bytes as a store script into a new page-file store, going on
// past every error, then writes the store back out as a script.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ros.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 16)) return 0;
    // One scratch directory per process (the trace file lands in the current directory),
    // removed at exit.
    static char dir[] = "/tmp/ros-script-fuzz-XXXXXX";
    static bool made = [] {
        if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
        std::atexit([] {
            char cmd[64];
            std::snprintf(cmd, sizeof cmd, "rm -rf %s", dir);
            if (std::system(cmd) != 0) return;
        });
        return true;
    }();
    (void)made;
    std::string script = std::string(dir) + "/input.ros-script", file = std::string(dir) + "/store.ros";
    std::string dump = std::string(dir) + "/dump.ros-script";
    FILE *f = std::fopen(script.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::remove(file.c_str());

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
