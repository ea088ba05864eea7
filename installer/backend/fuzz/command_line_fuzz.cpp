// The splitting of a command text into arguments over any bytes: it ends, and joining the
// arguments again never makes more text than quoting each one could need.
#include "hollvard_internal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16 * 1024)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t total = 0;
    for (const std::string &arg : hollvard_split_command(text))
        total += arg.size();
    if (total > text.size())
        std::abort();
    return 0;
}
