// Fuzz target: a mask text and NUMBER bytes from the input (split at the first zero byte);
// the mask is compiled and, when valid, the value formatted through it and in the default
// format. Malformed values must give 1815, never a crash or a write past the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ca_context.h"
#include "format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(2);
    if (!rc || size > 512)
        return 0;
    const uint8_t *split = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    size_t mask_length = split ? static_cast<size_t>(split - data) : size;
    std::string mask(reinterpret_cast<const char *>(data), mask_length);
    const uint8_t *value = split ? split + 1 : data + size;
    size_t value_length = size - mask_length - (split ? 1 : 0);
    if (value_length > 40)
        value_length = 40;
    fmask_compiled compiled;
    int32_t valid = 0;
    fmask_compile(rc, mask.c_str(), &compiled, &valid);
    char *buffer = nullptr;
    uint32_t capacity = 0;
    if (valid && value_length > 0) {
        if (fmask_format_value(rc, value, static_cast<uint16_t>(value_length), 8, 8, &compiled,
                               &capacity, &buffer) == 0 && buffer && !compiled.roman &&
            !compiled.no_mask && std::strlen(buffer) > compiled.output_width)
            __builtin_trap();
        fmask_format_number(rc, value, static_cast<uint16_t>(value_length), 8, 8, &capacity,
                            &buffer);
    }
    rc->ca->free(rc->ca, buffer);
    fmask_free_compiled(rc, &compiled);
    caxerclear(rc->ca);
    rc->pending_flags = 0;
    return 0;
}
