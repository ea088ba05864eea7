// Walking texts of any character set of the language data by whole characters: counting and
// measuring them, appending texts of shift sets without a needless shift pair, characters to
// 32-bit codes and back, and the small readers of numbers and case-blind comparison.
#pragma once

#include "ulsmere.h"

#include <cstddef>
#include <cstdint>

namespace ulsm {

struct Charset;

// Whole characters within `limit` bytes, stopping at a zero byte; the context's consumed field
// gets the bytes they take.
size_t count_characters(const char *text, size_t limit, const lxhnd *handle, lxctx *context);
// The bytes of the first `count` characters, stopping at a zero byte.
size_t character_bytes(const char *text, size_t count, const lxhnd *handle);

struct AppendResult {
    size_t consumed;   // source bytes taken, the terminator included
    size_t length;     // the destination's new length
};
// Appends the terminated `source` to the terminated `destination`; in a shift set a shift-in
// ending the destination and a shift-out starting the source are both left out.
void append_text(char *destination, const char *source, const lxhnd *handle, AppendResult *result);

// One 32-bit code per character (its bytes big-endian), 0-terminated when there is room;
// `capacity` in bytes, 65535 meaning no limit. Returns the bytes written.
size_t text_to_codes(uint32_t *codes, size_t capacity, const char *text, const char *end, const lxhnd *handle);
// The characters of a 0-terminated code array, shift bytes written where a shift set needs
// them and a final shift-in when the text ends in double-byte mode. Returns the bytes written;
// status 6 when `size` is too small.
size_t codes_to_text(char *text, size_t size, const uint32_t *codes, const Charset *set, int32_t *status);

// The other case of a character code: single-byte sets through their case maps, UTF8 through
// its case tables; any other code is its own.
uint32_t case_code(uint32_t code, bool upper, const lxhnd *handle, lxctx *context);
// Copies a text character by character in the other case, never splitting one: the copy stops
// at a zero byte, at `limit` source bytes or when the next character would not fit. The
// context's consumed field gets the source bytes taken; returns the bytes written.
size_t case_map_text(char *destination, size_t capacity, const char *source, size_t limit, bool upper,
                     const lxhnd *handle, lxctx *context);

// A reader over a text of the handle's character set, standing on one character at a time.
struct TextReader {
    const lxhnd *handle;
    const Charset *set;
    const unsigned char *start;
    size_t size, pos;
    bool double_mode;   // in a shift set, between shift-out and shift-in
};
TextReader open_reader(const char *text, size_t size, const lxhnd *handle);
// The bytes of the character under the reader (shift bytes before it are taken first); 0 at
// the end of the text or when the character would run past it.
size_t reader_length(TextReader *reader);
// The character's bytes read big-endian; its upper- and lower-case codes.
uint32_t character_code(TextReader *reader);
uint32_t upper_case_code(TextReader *reader, lxctx *context);
uint32_t lower_case_code(TextReader *reader, lxctx *context);
// Moves on by `count` characters; false with status 14 when fewer remain.
bool advance(TextReader *reader, size_t count, lxctx *context);
// Whether the character under the reader is the ASCII character `ascii` in the reader's set.
bool equals_character(TextReader *reader, unsigned char ascii);
// The number of characters of the second text when all of them equal, without regard to
// case, the characters at the start of the first; 0 otherwise.
size_t prefix_match(TextReader *text, TextReader *prefix, lxctx *context);
// -1, 0 or 1 after both codes are taken to upper case.
int compare_codes(uint32_t a, uint32_t b, const lxhnd *handle, lxctx *context);
// The class tests of the character under the reader.
enum class CharacterClass { kSpace, kAlphanumeric, kLower, kAlphabetic, kUpper, kGraphic, kBlank };
bool has_class(TextReader *reader, CharacterClass kind);
// 1 for a set whose basic characters are ASCII's, 0 for one based on EBCDIC.
int charset_family(const lxhnd *handle);
// The identifier of the handle's set in the boot directory.
uint16_t charset_identifier(const lxhnd *handle);
// Every byte through the handle's byte map; the areas may overlap.
void map_bytes(char *destination, const char *source, size_t length, const lxhnd *handle);
// A plain copy of the terminated `source`; returns its length.
size_t copy_text(char *destination, const char *source);

// Bytes compared with the C library's upper-case letters taken as lower case; the first
// difference, or 0.
int compare_ignoring_case(const char *a, const char *b, size_t length);
// Leading white space, a sign, "0x" in base 16, then digits below `base` (0 for 10). Returns
// the bytes read, 0 when no digit was read.
size_t read_number(const char *text, size_t length, int32_t *number, int base);

}  // namespace ulsm
