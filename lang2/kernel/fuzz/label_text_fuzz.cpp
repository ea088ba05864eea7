// Label texts and formats as a program's values bring them: the input up to its first newline
// is a format (none when empty), the rest a label text. Every label read is written again
// under the same format and must read back to the same 20 bytes.
#include "kernel_services.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void *take(void *, uint32_t size) { return std::malloc(size); }
void give(void *, void *memory) { std::free(memory); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const char *newline = static_cast<const char *>(std::memchr(text, '\n', size));
    const uint32_t format_length = newline ? static_cast<uint32_t>(newline - text) : 0;
    const char *label_text = newline ? newline + 1 : text;
    const uint32_t label_length = static_cast<uint32_t>(size - (label_text - text));
    lmz_context c{};
    if (!szlgul(&c) || !lmzini(&c, take, give, nullptr))
        std::abort();
    uint8_t format[LMZ_FORMAT_SIZE];
    const bool formatted = format_length > 0;
    if (!formatted || lmzpsf(&c, text, format_length, format)) {
        const uint8_t *f = formatted ? format : nullptr;
        uint8_t label[LMZ_LABEL_SIZE], again[LMZ_LABEL_SIZE];
        char out[LMZ_WORK_SIZE];
        uint32_t length = 0;
        if (lmzprs(&c, label_text, label_length, f, label)) {
            if (!lmzfmt(&c, label, f, out, sizeof out, &length) || !lmzprs(&c, out, length, f, again) ||
                std::memcmp(label, again, sizeof label) != 0)
                std::abort();
        } else if (c.error != LMZ_ERR_TEXT) {
            std::abort();
        }
    }
    lmzcls(&c);
    return 0;
}
