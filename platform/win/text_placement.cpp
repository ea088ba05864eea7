// The reading order of bidirectional text, as the platform's character placement gives it:
// ICU's bidirectional algorithm resolves the levels and the visual order of a paragraph, and
// each character's bidirectional class becomes the placement class.
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <vector>

#include "win_font.h"

namespace {

uint8_t placement_class(uint32_t code)
{
    switch (u_charDirection(UChar32(code))) {
    case U_LEFT_TO_RIGHT: return 1;
    case U_RIGHT_TO_LEFT: case U_RIGHT_TO_LEFT_ARABIC: return 2;
    case U_ARABIC_NUMBER: return 4;
    case U_EUROPEAN_NUMBER: return 5;
    case U_EUROPEAN_NUMBER_TERMINATOR: return 6;
    case U_EUROPEAN_NUMBER_SEPARATOR: return 7;
    case U_COMMON_NUMBER_SEPARATOR: return 8;
    default: return 3;
    }
}

}  // namespace

extern "C" int win_character_placement(const uint32_t *codes, size_t count, int rtl, uint32_t *order,
                                       uint8_t *classes)
{
    if (!codes || count == 0 || count > 0x7FFFFFF)
        return 1;
    // one UTF-16 unit per character: characters beyond the basic plane stand as a neutral
    std::vector<UChar> units(count);
    for (size_t i = 0; i < count; ++i)
        units[i] = codes[i] <= 0xFFFF && !(codes[i] >= 0xD800 && codes[i] <= 0xDFFF) ? UChar(codes[i]) : UChar(0xFFFD);
    UErrorCode status = U_ZERO_ERROR;
    UBiDi *bidi = ubidi_openSized(int32_t(count), 0, &status);
    if (U_FAILURE(status))
        return 1;
    ubidi_setPara(bidi, units.data(), int32_t(count), rtl ? UBIDI_RTL : UBIDI_LTR, nullptr, &status);
    std::vector<int32_t> map(count);
    if (U_SUCCESS(status))
        ubidi_getLogicalMap(bidi, map.data(), &status);
    ubidi_close(bidi);
    if (U_FAILURE(status))
        return 1;
    for (size_t i = 0; i < count; ++i) {
        if (order)
            order[i] = uint32_t(map[i]);
        if (classes)
            classes[i] = placement_class(codes[i]);
    }
    return 0;
}
