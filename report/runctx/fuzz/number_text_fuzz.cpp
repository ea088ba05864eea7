// Fuzz target: the decimal-text parser and the fixed-decimal formatter over arbitrary text,
// with every number of allowed decimals from 0 to 9.
#include <cstddef>
#include <cstdint>
#include <string>

#include "run_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(1);
    if (!rc || size == 0 || size > 256)
        return 0;
    const int32_t decimals = data[0] % 10;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text.push_back('\0');
    int32_t value = 0;
    if (util_parse_number_text(rc, text.data(), &value, decimals) == 0 && value >= 0) {
        char buffer[64];
        util_format_fixed_decimal(buffer, static_cast<uint32_t>(value), decimals);
    }
    return 0;
}
