// Fuzz target: the command-line keywords of a runtime run and of a conversion run (the common
// area's parser, the readers of the run options and of the conversion request, and their
// checks) over arbitrary command lines, run in a scratch folder that is also the product's
// temporary directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_scratch.h"
#include "runctl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048)
        return 0;
    FuzzScratch scratch(true);
    setenv("TARVEX25_TMP", scratch.path().c_str(), 1);
    static run_context *rc = [] {
        run_context *r = run_context_create(2);
        if (r)
            r->message_list = calpcreate(r->ca, 0, nullptr);
        return r;
    }();
    if (!rc)
        return 0;
    std::string line(reinterpret_cast<const char *>(data), size);
    for (int32_t type : {RUN_TYPE_RUNTIME, RUN_TYPE_CONVERT}) {
        cmdl_parse(rc, type, line.c_str());
        cmdl_free_options(rc);
    }
    while (calpnitems(rc->ca, rc->message_list) > 0) {
        rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, rc->message_list, 0)));
        calpdelete(rc->ca, rc->message_list, 0);
    }
    caxerclear(rc->ca);
    return 0;
}
