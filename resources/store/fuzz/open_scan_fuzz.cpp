// Fuzz target: opens arbitrary bytes as a page file and scans it: the header checks, every
// record of the tree in key order, the struct dictionary and the long fields it names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ros.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20)) return 0;
    // One scratch directory per process (the trace file lands in the current directory),
    // removed at exit.
    static char dir[] = "/tmp/ros-fuzz-XXXXXX";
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
    std::string file = std::string(dir) + "/input.ros";
    FILE *f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    ut_context *ctx = utcnc();
    ros_options o{};
    o.mask = rosOPT_FLAGS;
    o.flags = rosBE_FILE;
    rosini(ctx, &o);
    o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE;
    o.filename = file.c_str();
    o.openmode = "r";
    if (ros_store *st = rosopn(ctx, &o)) {
        rosQDesc all{0, 0, nullptr};
        rosRArr *arr = nullptr;
        if (rosfet(ctx, st, "ROSSTRUCTS", &arr, &rorCBind, &all) == 1) rosmaf(ctx, st, arr, &rorCBind);
        for (int32_t id = 1; id < 8; id++) {
            long len = roslen(ctx, st, "LF", 0, id);
            if (len > 0 && len < (1 << 20)) {
                std::string buf(len, '\0');
                roslrd(ctx, st, "LF", 0, id, 0, len, buf.data(), nullptr);
            }
        }
        rosObjMap m;
        roskfd(ctx, st, 1, "key", &m);
        roscls(ctx, st);
    }
    // Every entry of the tree in key order, through the record layer.
    if (roi_store *ps = roropn2(ctx, file.c_str(), "TS", "TV", 0, "r", "n", nullptr, nullptr, nullptr, nullptr)) {
        uint8_t entry[2016];
        if (roifst(ctx, ps) == 1)
            while (roinxt(ctx, ps, entry) == 1) {
            }
        roicls(ctx, ps);
    }
    rostrm(ctx);
    utcnd(ctx);
    return 0;
}
