// The previewer's page-number field: whatever the user types is parsed as a page number,
// and only a number from 1 up is a page to go to.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256)
        return 0;
    const std::string typed(reinterpret_cast<const char *>(data), size);
    int32_t page = 0;
    const int32_t verdict = prev_parse_page_number(typed.c_str(), &page);
    if (verdict == 1 && page < 1)
        __builtin_trap();
    return 0;
}
