// Fuzz target: a text definition file of arbitrary content run into a new record store and
// read back as the run's definition view, the way a report from a definition file is read
// when the store holds that one module. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "definition.h"
#include "definition_store.h"
#include "definition_view.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    static ut_context *ctx = [] {
        ut_context *c = utcnc();
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        rosini(c, &o);
        return c;
    }();
    // The store writes its log and temporary files where it stands: a scratch folder per input.
    FuzzScratch dir(true);
    const std::string script = dir.file("in.rex"), store = dir.file("in.ros");
    std::FILE *f = std::fopen(script.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    run_context *rc = run_context_create(1);
    if (!rc)
        return 0;
    rc->store_context = ctx;
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_FILENAME;
    o.flags = rosBE_FILE | rosBE_NAMED;
    o.filename = store.c_str();
    if (roscre(ctx, &o) == 1 && deffile_run_store_script(rc, script.c_str(), store.c_str(), nullptr) == 1)
        if (ros_store *st = rosopn(ctx, &o)) {
            rtm_definition def;
            rtm_definition_read(rc, ctx, st, nullptr, 0, def);
            roscls(ctx, st);
        }
    run_context_destroy(rc);
    return 0;
}
