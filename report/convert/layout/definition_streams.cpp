// Values of the layout objects' definition streams, which carry definitions through the
// clipboard: big-endian, signed values in sign-and-magnitude form (the top bit the sign).
#include "layout_editor.h"

void lay_stream_put16(std::vector<uint8_t> &stream, int16_t value)
{
    const int32_t v = value;
    // The magnitude has 15 bits: -32768 keeps the largest one.
    const uint16_t magnitude = uint16_t(v < 0 ? (-v > 0x7FFF ? 0x7FFF : -v) : v);
    const uint16_t word = uint16_t((v < 0 ? 0x8000 : 0) | magnitude);
    stream.push_back(uint8_t(word >> 8));
    stream.push_back(uint8_t(word & 0xFF));
}

int32_t lay_stream_get16(const uint8_t *stream, size_t length, size_t *offset, int16_t *value)
{
    if (!stream || *offset > length || length - *offset < 2)
        return 0;
    const uint16_t word = uint16_t(stream[*offset] << 8 | stream[*offset + 1]);
    const int16_t magnitude = int16_t(word & 0x7FFF);
    *value = (word & 0x8000) ? int16_t(-magnitude) : magnitude;
    *offset += 2;
    return 1;
}
