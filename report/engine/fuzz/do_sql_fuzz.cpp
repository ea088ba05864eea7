// Fuzz target: the cleaning of a DO_SQL statement and the scan of its INTO list. The cleaned
// text is never longer than the statement, and every INTO target is a token of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(1);
    if (!rc || size > 4096)
        return 0;
    std::string cleaned;
    guq_clean_sql(rc, &cleaned, reinterpret_cast<const char *>(data), size);
    if (cleaned.size() > size)
        __builtin_trap();
    std::vector<std::string> targets;
    guq_into_targets(rc, cleaned.c_str(), &targets);
    for (const std::string &t : targets)
        if (cleaned.find(t) == std::string::npos)
            __builtin_trap();
    caxerclear(rc->ca);
    return 0;
}
