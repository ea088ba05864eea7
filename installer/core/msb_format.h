// The layout of message files (".MSB"): 512-byte blocks numbered from 1, a header block, a
// top-level index block, index blocks of up to 256 highest numbers and data blocks of entries
// and texts. All integers are little-endian. Shared by the reader and the compiler.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace msb {

constexpr size_t kBlock = 512;
constexpr size_t kHeaderRead = 240;
constexpr size_t kTypeOffset = 52;
constexpr size_t kIndexCountOffset = 64;
constexpr size_t kDataCountOffset = 68;
constexpr size_t kCharsetNameRoom = 52;
constexpr size_t kIndexEntries = 256;
constexpr size_t kEntrySize = 6;   // number, attribute, text offset
constexpr size_t kMaxText = 121;

inline uint16_t get16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(unsigned char *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Character-set names are stored with the 38 characters a-z, 0-9, "$" and "_" as the bytes 1
// to 38; 0 or 39 ends the name and any other byte stands for itself.
constexpr char kNameCode[] = "abcdefghijklmnopqrstuvwxyz0123456789$_";

}  // namespace msb
