// The help entry point, the splash-screen refresh and the upper-case copy that the font
// lookup uses to compare face names.
#include <cstring>

#include "kolvane.h"

namespace {

// Upper case as the ANSI code page has it: ASCII, the Latin-1 letters and the few
// letters the code page keeps in its 0x80..0x9F row.
unsigned char upper_ansi(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
    }
}

}  // namespace

extern "C" {

int uihpin(void)
{
    return 14;
}

void uisssh(void)
{
}

int32_t uitmzUpperCaseCopy(ut_context *, const char *text, int32_t length, int32_t,
                           char *buffer, int32_t size)
{
    if (!text || !buffer || size <= 0)
        return 0;
    size_t given = length < 0 ? std::strlen(text) : size_t(length);
    // The closing zero byte takes the buffer's last place, so at most size - 1 bytes are copied.
    size_t count = given < size_t(size) - 1 ? given : size_t(size) - 1;
    for (size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<char>(upper_ansi(static_cast<unsigned char>(text[i])));
    buffer[count] = '\0';
    return int32_t(count);
}

}  // extern "C"
