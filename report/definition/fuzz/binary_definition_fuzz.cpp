// Fuzz target: a binary definition file of arbitrary content opened as a report, the way the
// runner and the converter open one: the page file's checks, every table's rows, the long
// values and the link-up with its reference checks. A file either loads whole or is refused;
// nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "definition_store.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    static ut_context *ctx = [] {
        ut_context *c = utcnc();
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        rosini(c, &o);
        return c;
    }();
    FuzzScratch dir(true);
    const std::string path = dir.file("in.rdf");
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    run_context *rc = run_context_create(1);
    if (!rc)
        return 0;
    rc->store_context = ctx;
    defmod_free(rc, defmod_open(rc, DEFDB_BINARY_FILE, path.c_str(), 0, 1, nullptr));
    rc->store_context = nullptr;
    run_context_destroy(rc);
    return 0;
}
