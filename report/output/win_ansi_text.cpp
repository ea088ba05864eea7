// UTF-8 text to the Windows ANSI set (code page 1252) for the writers whose fonts draw that set.
#include "win_ansi_text.h"

namespace {

// The characters 128 to 159 of the set; the rest of its upper half is Latin-1.
const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of a character, or 0 when the set lacks it.
unsigned char win_ansi_byte(uint32_t code)
{
    if (code < 128 || (code >= 160 && code < 256))
        return static_cast<unsigned char>(code);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] && kHigh[i] == code)
            return static_cast<unsigned char>(128 + i);
    return 0;
}

// The length of the well-formed UTF-8 character at text[0] with its value, 0 when the bytes
// there are not one (overlong forms and surrogates included).
size_t utf8_char(const unsigned char *text, size_t length, uint32_t *code)
{
    const unsigned char lead = text[0];
    size_t n;
    uint32_t value, least;
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2, value = lead & 0x1Fu, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3, value = lead & 0x0Fu, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        n = 4, value = lead & 0x07u, least = 0x10000;
    else
        return 0;
    if (length < n)
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (text[i] & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return n;
}

} // namespace

uint32_t out_win_ansi_code_point(int byte)
{
    return byte >= 128 && byte < 160 ? kHigh[byte - 128] : uint32_t(byte);
}

size_t out_next_char(const char *text, size_t length, unsigned char *byte, uint32_t *code)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    *code = 0;
    if (bytes[0] >= 0x80)
        if (size_t n = utf8_char(bytes, length, code)) {
            *byte = win_ansi_byte(*code);
            return n;
        }
    *byte = bytes[0];
    return 1;
}

size_t out_next_win_ansi(const char *text, size_t length, unsigned char *byte)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    uint32_t code = 0;
    if (bytes[0] >= 0x80)
        if (size_t n = utf8_char(bytes, length, &code)) {
            const unsigned char b = win_ansi_byte(code);
            *byte = b ? b : '?';
            return n;
        }
    *byte = bytes[0];
    return 1;
}

void out_append_win_ansi(const char *text, size_t length, std::string *out)
{
    for (size_t at = 0; at < length;) {
        unsigned char byte = 0;
        at += out_next_win_ansi(text + at, length - at, &byte);
        *out += static_cast<char>(byte);
    }
}

void out_append_utf8(uint32_t code, std::string *out)
{
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (code >> 18));
        *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void out_append_utf8_of_win_ansi(const std::string &text, std::string *out)
{
    for (char c : text) {
        const uint32_t code = out_win_ansi_code_point(static_cast<unsigned char>(c));
        // The five bytes the set leaves without a character have none in UTF-8 either.
        if (code || !c)
            out_append_utf8(code, out);
        else
            *out += '?';
    }
}
