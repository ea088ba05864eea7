// What the layers of the tracing library share beyond the public header: byte order helpers
// for the big-endian definition files and the mapping bookkeeping of a file handle.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "epcbase.h"

namespace epc {

// Bytes of the file that a reader has buffered and not yet taken (os_layer.cpp).
size_t read_ahead_left(const sepcffile *file);

inline void put_be32(uint8_t *p, int32_t v)
{
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u >> 24);
    p[1] = uint8_t(u >> 16);
    p[2] = uint8_t(u >> 8);
    p[3] = uint8_t(u);
}

inline int32_t get_be32(const uint8_t *p)
{
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

// Copies a text into a fixed field of width bytes, NUL-padded, cut to fit.
inline void put_field(char *field, size_t width, const char *text)
{
    std::memset(field, 0, width);
    if (text)
        std::memcpy(field, text, strnlen(text, width));
}

// A fixed field as a text: up to its first NUL or its full width.
inline std::string field_text(const char *field, size_t width)
{
    return std::string(field, strnlen(field, width));
}

// A copy of a text in a block from core_alloc, or null when memory is short.
inline char *copy_text(const std::string &text)
{
    char *copy = static_cast<char *>(core_alloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Keeps a view of file for release when the file closes.
bool keep_mapping(sepcffile *file, void *address, size_t length);

} // namespace epc
