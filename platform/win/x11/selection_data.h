// What the clipboard's formats are as X selection targets and back: text in UTF-8 and
// Latin-1 against the clipboard's UTF-16 and 8-bit text, BMP files against device-independent
// bitmaps, and a bounded collector of the pieces another client sends. Shared by the window
// system (which converts) and its X11 module (which collects), and fuzzed by
// x11_selection_fuzz, since every byte of it comes from another program.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace win_selection {

// The most a selection from another client may bring: more is refused, not cut.
constexpr size_t most_bytes = size_t(64) << 20;

std::string utf16_to_utf8(const uint8_t *data, size_t size);     // little-endian, up to a NUL
std::string utf8_to_utf16(const uint8_t *data, size_t size);     // with its NUL; bad bytes as U+FFFD
std::string latin1_to_utf8(const uint8_t *data, size_t size);    // up to a NUL
std::string utf8_to_latin1(const uint8_t *data, size_t size);    // '?' for what Latin-1 lacks

// A BMP file of a bitmap (file header before it), and the bitmap of a BMP file: false when the
// file's headers do not describe bytes that are there.
bool dib_to_bmp(const uint8_t *data, size_t size, std::string &bmp);
bool bmp_to_dib(const uint8_t *data, size_t size, std::string &dib);

// The pieces of one transfer, refused whole once they pass `limit` bytes.
struct collector {
    size_t limit = most_bytes;
    std::string data;
    bool refused = false;
    bool add(const uint8_t *bytes, size_t size);
};

}  // namespace win_selection
