// Fuzz target: format masks and typed text for every datatype. The first byte picks the
// datatype and the mode; the rest is a mask, a newline and the typed text. The mask is
// checked, the text read with and without it, and what was read written back.
#include <cstdint>
#include <cstring>
#include <string>

#include "ict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static hicgc c = [] {
        hicgc context = nullptr;
        return icgc_create(nullptr, &context, 1) == IC_OK ? context : nullptr;
    }();
    if (!c || size < 1 || size > 512) return 0;
    const int32_t type = data[0] % ICT_TYPE_COUNT;
    const int32_t mode = (data[0] & 0x80) ? ICT_MODE_PROGRAM : ICT_MODE_DISPLAY;
    const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t newline = rest.find('\n');
    const std::string mask = rest.substr(0, newline);
    const std::string text = newline == std::string::npos ? std::string() : rest.substr(newline + 1);
    if (mask.find('\0') != std::string::npos) return 0;
    const bool mask_usable = ict_check_mask(c, type, mask.c_str()) == 0;
    uint8_t value[256];
    char out[256];
    for (const char *m : {static_cast<const char *>(nullptr), mask_usable ? mask.c_str() : nullptr}) {
        const int32_t n = ict_call_parse(c, type, text.data(), static_cast<long>(text.size()), value,
                                         ict_conversion_table[type].fixed_length ? sizeof value : 64, m, mode);
        if (n > 0) {
            ict_call_format(c, type, value, static_cast<size_t>(n), out, sizeof out, m, mode);
            ict_call_slot6(c, type, text.c_str(), static_cast<long>(text.size()), nullptr, 11, out, sizeof out, m, 10);
        }
    }
    ict_call_check(c, type, text.c_str());
    return 0;
}
