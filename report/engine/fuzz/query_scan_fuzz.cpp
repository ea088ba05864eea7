// Fuzz target: the checks and the analysis of a query text before it is described (without a
// logon every describe fails cleanly with 300).
#include <cstddef>
#include <cstdint>
#include <string>

#include "query_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(1);
    if (!rc || size > 2048)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    std::unique_ptr<qexec_description> d;
    qexec_scan_query_text(rc, text.c_str(), nullptr, &d);
    caxerclear(rc->ca);
    return 0;
}
