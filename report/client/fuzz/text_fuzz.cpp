// Feeds arbitrary text to the text parsers of the client utilities: the six-bit decoder, the
// UTF-8 to UCS-2 conversion and the language-setting parser, with output buffers of the sizes
// the utilities promise to stay within.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mospren.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<char> bytes(size * 6 / 8 + 2);
    const int32_t n = yulencb_EncodeBase64(0, text.data(), static_cast<int32_t>(size), bytes.data());
    if (n < 0 || static_cast<size_t>(n) >= bytes.size())
        __builtin_trap();
    std::vector<char> encoded(size * 8 / 6 + 4);
    yulencb_EncodeBase64(1, text.data(), static_cast<int32_t>(size), encoded.data());
    std::vector<uint16_t> units(size + 1);
    yuluutc_UTF8toUCS2(text.c_str(), units.data());
    std::vector<char> back(size * 3 + 1);
    yuluuct_UCS2toUTF8(units.data(), back.data());
    syullon_NLSLANGtoLocaleA(text.c_str());
    return 0;
}
