// Fuzz target: opens arbitrary bytes as a page file and scans it: the header checks, the
// replay of a commit journal left beside it, every record of the tree in key order, the
// struct dictionary and the long fields it names.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_scratch.h"
#include "ros.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20)) return 0;
    // The trace file lands in the current folder.
    FuzzScratch dir(true);
    std::string file = dir.file("input.ros");
    // Input bytes from a journal tag on (past the header) are a commit journal beside the
    // store, whose header then says a commit is pending, so the open replays the journal.
    static const char tag[] = "ROSJRNL1";
    const uint8_t *journal = size > 512 ? std::search(data + 512, data + size, tag, tag + 8) : data + size;
    std::vector<uint8_t> store(data, journal);
    if (journal != data + size) {
        store[35] = 1;
        FILE *j = std::fopen((file + "-rsj").c_str(), "wb");
        if (!j) return 0;
        std::fwrite(journal, 1, size_t(data + size - journal), j);
        std::fclose(j);
    }
    FILE *f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(store.data(), 1, store.size(), f);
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
