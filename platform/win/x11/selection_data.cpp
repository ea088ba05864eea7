// Conversions between the clipboard's formats and X selection targets, each length checked
// against the bytes there are.
#include "selection_data.h"

#include <cstring>

namespace win_selection {

namespace {

// Takes any value up to 0x10FFFF and checks nothing, so callers replace lone surrogates first.
// U+20AC comes out as E2 82 AC.
void put_utf8(std::string &out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void put_utf16(std::string &out, uint32_t c)
{
    auto unit = [&out](uint32_t u) {
        out += char(u & 0xFF);
        out += char(u >> 8);
    };
    // Above the 16-bit range the character becomes a surrogate pair: U+1F600 less 0x10000 is
    // 0xF600, giving D83D then DE00.
    if (c >= 0x10000) {
        c -= 0x10000;
        unit(0xD800 | (c >> 10));
        unit(0xDC00 | (c & 0x3FF));
    } else {
        unit(c);
    }
}

// The next character of UTF-8 text, U+FFFD for a byte that starts none.
uint32_t next_utf8(const uint8_t *data, size_t size, size_t &at)
{
    // Needs at < size. This step past the first byte is the only one taken on failure, so callers'
    // loops still advance and the bytes after a bad one are decoded afresh.
    uint8_t b = data[at++];
    if (b < 0x80)
        return b;
    int extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    if (extra < 0 || at + size_t(extra) > size)
        return 0xFFFD;
    // Keeps the payload bits of the lead byte: five, four or three for one, two or three
    // continuation bytes.
    uint32_t c = b & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if ((data[at + size_t(i)] & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (data[at + size_t(i)] & 0x3F);
    }
    static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms are refused too: E0 80 80 decodes to 0, below the 0x800 that three bytes must
    // reach.
    if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return 0xFFFD;
    at += size_t(extra);
    return c;
}

uint32_t read32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void write32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// Where a bitmap's pixels start after its header and colour table, or 0 when the header
// does not hold together.
size_t pixel_offset(const uint8_t *data, size_t size)
{
    if (size < 40)
        return 0;
    uint32_t header = read32(data);
    if (header < 40 || header > size)
        return 0;
    uint16_t bits = uint16_t(data[14] | data[15] << 8);
    uint32_t compression = read32(data + 16);
    uint32_t used = read32(data + 32);
    // For 8 bits or fewer, a zero count means a full table, so 8 bits gives 256 entries.
    uint64_t colours = bits <= 8 ? (used ? used : (uint32_t(1) << bits)) : used;
    if (colours > 256)
        return 0;
    // With a 40-byte header, compression 3 puts three 4-byte channel masks after it. The 64-bit
    // sum cannot wrap before it is compared with the size.
    uint64_t offset = uint64_t(header) + colours * 4 + (header == 40 && compression == 3 ? 12 : 0);
    return offset <= size ? size_t(offset) : 0;
}

}  // namespace

std::string utf16_to_utf8(const uint8_t *data, size_t size)
{
    std::string out;
    // An odd last byte is ignored.
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint32_t c = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8;
        if (c == 0)
            break;
        // A high surrogate with no low one after it consumes only itself and becomes U+FFFD below;
        // the next unit is then read on its own.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < size) {
            uint32_t low = uint32_t(data[i + 2]) | uint32_t(data[i + 3]) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        put_utf8(out, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
    }
    return out;
}

std::string utf8_to_utf16(const uint8_t *data, size_t size)
{
    std::string out;
    // ASCII, the most of most text, is written in place, two bytes a character
    out.resize(size * 2);
    size_t ascii = 0;
    for (; ascii < size && data[ascii] < 0x80; ++ascii) {
        out[2 * ascii] = char(data[ascii]);
        out[2 * ascii + 1] = '\0';
    }
    out.resize(2 * ascii);
    for (size_t at = ascii; at < size;)
        put_utf16(out, next_utf8(data, size, at));
    // Added even for empty input, which gives two zero bytes. A zero byte inside the input does
    // not end the conversion, unlike in utf16_to_utf8.
    put_utf16(out, 0);
    return out;
}

std::string latin1_to_utf8(const uint8_t *data, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size && data[i]; ++i)
        put_utf8(out, data[i]);
    return out;
}

std::string utf8_to_latin1(const uint8_t *data, size_t size)
{
    std::string out;
    for (size_t at = 0; at < size;) {
        uint32_t c = next_utf8(data, size, at);
        // Malformed bytes arrive as U+FFFD and so become '?' as well.
        out += c < 0x100 ? char(c) : '?';
    }
    return out;
}

bool dib_to_bmp(const uint8_t *data, size_t size, std::string &bmp)
{
    size_t offset = pixel_offset(data, size);
    // The file header stores the total length in 32 bits, so the bitmap plus 14 must fit.
    if (!offset || size > 0xFFFFFFFFu - 14)
        return false;
    // From here bmp is overwritten, so data must not point into it; on failure it is left
    // untouched.
    bmp = "BM";
    write32(bmp, uint32_t(14 + size));
    write32(bmp, 0);
    write32(bmp, uint32_t(14 + offset));
    bmp.append(reinterpret_cast<const char *>(data), size);
    return true;
}

bool bmp_to_dib(const uint8_t *data, size_t size, std::string &dib)
{
    if (size < 14 + 40 || data[0] != 'B' || data[1] != 'M')
        return false;
    size_t offset = pixel_offset(data + 14, size - 14);
    uint32_t pixels_at = read32(data + 10);
    // Pixels may not start inside the headers or table, but may start later: with offset 40 and
    // pixels_at 70, bytes 54 to 69 are dropped.
    if (!offset || pixels_at < 14 + offset || pixels_at > size)
        return false;
    // The pixels follow the colour table directly in a bitmap, wherever the file put them.
    dib.assign(reinterpret_cast<const char *>(data + 14), offset);
    dib.append(reinterpret_cast<const char *>(data + pixels_at), size - pixels_at);
    return true;
}

bool collector::add(const uint8_t *bytes, size_t size)
{
    // The subtraction relies on data never exceeding limit, so limit must not be lowered below
    // what is held. With 4000 of 4096 bytes held, 96 more fit and 97 refuse the transfer.
    if (refused || size > limit - data.size()) {
        // The flag has to outlast the cleared data, or a later small piece would be accepted as if
        // it began the transfer.
        refused = true;
        data.clear();
        return false;
    }
    data.append(reinterpret_cast<const char *>(bytes), size);
    return true;
}

}  // namespace win_selection
