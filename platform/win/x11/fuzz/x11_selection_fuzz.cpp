// Selection data as another X client sends it: the first byte picks what it is taken as (text
// in UTF-8, UTF-16 or Latin-1, a BMP file, or INCR pieces of two-byte lengths), the rest is the
// data. Every conversion must stay inside the bytes given and every collection inside its bound.
#include "selection_data.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace win_selection;
    if (size == 0)
        return 0;
    const uint8_t kind = data[0] % 5;
    ++data;
    --size;
    switch (kind) {
    case 0: {
        std::string utf16 = utf8_to_utf16(data, size);
        // back to UTF-8 and again gives the same UTF-16: nothing was read past the data
        std::string utf8 = utf16_to_utf8(reinterpret_cast<const uint8_t *>(utf16.data()), utf16.size());
        std::string again = utf8_to_utf16(reinterpret_cast<const uint8_t *>(utf8.data()), utf8.size());
        if (!std::memchr(data, 0, size) && again != utf16)
            std::abort();
        break;
    }
    case 1:
        utf16_to_utf8(data, size);
        break;
    case 2:
        latin1_to_utf8(data, size);
        utf8_to_latin1(data, size);
        break;
    case 3: {
        std::string dib, bmp;
        if (bmp_to_dib(data, size, dib) && !dib_to_bmp(reinterpret_cast<const uint8_t *>(dib.data()), dib.size(), bmp))
            std::abort();
        break;
    }
    default: {
        collector pieces;
        pieces.limit = 4096;
        for (size_t at = 0; at + 2 <= size;) {
            size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
            at += 2;
            if (length > size - at)
                length = size - at;
            if (!pieces.add(data + at, length))
                break;
            at += length;
        }
        if (pieces.data.size() > pieces.limit)
            std::abort();
        break;
    }
    }
    return 0;
}
