// Fuzz target: number and date mask compilation, then both directions of each compiled
// mask (mask and text split at the first newline).
#include "core.h"

#include <cstring>
#include <string>

// Feeds one input to the number mask and the date mask compilers, and runs fixed values and the
// input's text through whichever mask compiles. Conversion results are dropped, since the aim is
// to reach the code; apart from crashes, one property is tested, the count returned by number
// parsing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t split = input.find('\n');
    // Without a newline, split is npos: the whole input is the mask and the text is empty.
    const std::string mask = input.substr(0, split);
    const std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);

    core_number_mask nm;
    if (core_number_mask_compile(mask.data(), mask.size(), &nm) == 0) {
        uint8_t v[CORE_NUMBER_SIZE];
        size_t n = 0, consumed = 0;
        char out[256];
        for (const char *value : {"0", "-1234.5678", "1E125", "-1E-100", "3999", "0.5"}) {
            core_text_to_number(value, std::strlen(value), v, &n, &consumed);
            core_number_mask_to_text(&nm, v, n, out, sizeof out);
        }
        // The return value counts characters used, so it can never exceed the text's length.
        if (core_number_mask_from_text(&nm, text.data(), text.size(), v, &n) > text.size())
            __builtin_trap();
    }
    uint8_t form[CORE_DATE_MASK_SIZE];
    if (core_date_mask_compile(mask.data(), mask.size(), form) == 0) {
        uint8_t date[7];
        const core_date_record r{1997, 3, 5, 13, 4, 5};
        core_date_from_record(&r, date);
        uint8_t internal[8];
        core_date_to_internal(date, internal);
        char out[CORE_DATE_MASK_SIZE];
        core_internal_date_to_text(internal, form, out, sizeof out);
        core_text_to_date_at(text.data(), text.size(), form, 2026, 12, date);
    }
    return 0;
}
