// The small media utilities: toolkit-string copy and length, and a bit-by-bit copy between
// bit fields that start anywhere in a byte.
#include "mm_stream.h"

#include <cstring>

extern "C" uint32_t mmutstrlen(ut_context *, const mm_toolkit_string *string)
{
    if (!string || !string->text)
        return 0;
    return string->length < 0 ? uint32_t(std::strlen(string->text)) : uint32_t(string->length);
}

extern "C" int mmutcpystr(ut_context *context, mm_toolkit_string *destination, const mm_toolkit_string *source)
{
    if (!source || !source->text) {
        *destination = mm_toolkit_string{nullptr, 0, 0};
        return MM_OK;
    }
    uint32_t n = mmutstrlen(context, source);
    auto *text = static_cast<char *>(mmzapcal(context, n + 1));
    destination->text = text;
    destination->length = -1;
    destination->charset = source->charset;
    if (!text)
        return MM_NO_MEMORY;
    std::memcpy(text, source->text, n);
    text[n] = 0;
    return MM_OK;
}

// Bits are numbered 7 (most significant) down to 0 within a byte; a run continues at bit 7
// of the next byte after bit 0.
extern "C" void mmut_bits_copy(const uint8_t *source, uint8_t *destination, int source_bit, int destination_bit,
                               uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        int bit = (*source >> source_bit) & 1;
        if (bit)
            *destination |= uint8_t(1u << destination_bit);
        else
            *destination &= uint8_t(~(1u << destination_bit));
        if (--source_bit < 0) {
            source_bit = 7;
            ++source;
        }
        if (--destination_bit < 0) {
            destination_bit = 7;
            ++destination;
        }
    }
}
