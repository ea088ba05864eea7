// Fuzz target: a text definition file of arbitrary content imported and loaded as a module.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "definition_store.h"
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
    const std::string path = dir.file("in.rex");
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        run_context *rc = run_context_create(1);
        defhandle *module = defmod_read_text_file(rc, ctx, path.c_str(), dir.path().c_str());
        defmod_free(rc, module);
        run_context_destroy(rc);
    }
    return 0;
}
