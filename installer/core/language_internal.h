// What the core services' own parts use of the language data beyond the exported calls:
// character-set objects by handle and by name, and the conversion of a text between them.
#pragma once

#include "ulsmere.h"

#include <stddef.h>

namespace ulsm {

// A character-set object of the language data as the services read it: its number, its name
// in the directory and its bytes, whose size the loader has checked against the layout.
struct Charset {
    uint16_t number;
    const char *name;
    const unsigned char *object;
    size_t size;
    uint16_t position;
};

inline bool is_multibyte(const Charset *set) { return set->object[10] | set->object[11]; }
inline uint16_t charset_get16(const Charset *set, size_t offset)
{
    return uint16_t(set->object[offset] | (set->object[offset + 1] << 8));
}
// Single-byte layout.
inline const unsigned char *upper_map(const Charset *set) { return set->object + 112; }
inline const unsigned char *lower_map(const Charset *set) { return set->object + 368; }
inline uint16_t byte_code(const Charset *set, unsigned char byte) { return charset_get16(set, 624 + 2 * byte); }
constexpr size_t kCodes = 2000;
// Class words: 4 upper case, 8 lower case, 32 digit, 64 space, 128 punctuation, 256 control,
// 512 hexadecimal digit, 1024 blank, 2048 alphabetic.
enum : uint16_t {
    kClassUpper = 4, kClassLower = 8, kClassDigit = 32, kClassSpace = 64, kClassPunct = 128, kClassControl = 256,
    kClassHex = 512, kClassBlank = 1024, kClassAlpha = 2048,
};
// The class words of the codes 0 to 127.
inline uint16_t ascii_class(unsigned c)
{
    if (c >= 128)
        return 0;
    if (c == ' ')
        return kClassBlank | kClassSpace;
    if (c < 32 || c == 127)
        return uint16_t(kClassControl | (c >= 9 && c <= 13 ? kClassSpace : 0));
    if (c >= '0' && c <= '9')
        return kClassHex | kClassDigit;
    if ((c | 32) >= 'a' && (c | 32) <= 'z')
        return uint16_t(kClassAlpha | ((c | 32) <= 'f' ? kClassHex : 0) | (c >= 'a' ? kClassLower : kClassUpper));
    return kClassPunct;
}
// A single-byte set's class words follow its byte map.
constexpr size_t kPropertyWords = 3408;
// The single-byte set's flags byte: its basic characters are EBCDIC's rather than ASCII's.
constexpr uint8_t kEbcdicBased = 4;
inline uint16_t byte_class(const Charset *set, unsigned char byte)
{
    if (set->size >= kPropertyWords + 512)
        return charset_get16(set, kPropertyWords + 2 * size_t(byte));
    return ascii_class(byte);
}
inline unsigned char code_byte(const Charset *set, uint16_t code)
{
    return set->object[1136 + (code < kCodes ? code : kCodes - 1)];
}
// The byte map a single-byte set chooses for its handles, at 3152 plus the offset at 3136;
// null when the object does not hold one.
inline const unsigned char *byte_map(const Charset *set)
{
    if (is_multibyte(set))
        return nullptr;
    size_t at = 3152 + charset_get16(set, 3136);
    return at + 256 <= set->size ? set->object + at : nullptr;
}
// Multibyte layout: a lead byte's character length less one, and the shift bytes.
inline unsigned length_class(const Charset *set, unsigned char lead) { return charset_get16(set, 760 + 2 * lead) & 3; }
inline bool is_shift_set(const Charset *set) { return is_multibyte(set) && (set->object[112] & 2); }
inline unsigned char start_byte(const Charset *set) { return set->object[105]; }
inline unsigned char end_byte(const Charset *set) { return set->object[104]; }
inline unsigned max_bytes(const Charset *set) { return set->object[106]; }

struct ObjectTable;
// The process's object table, or the built-in data when no context has loaded one.
ObjectTable *current_table();
// Makes the character set at `position` the handle's, with the flags and width it implies.
bool install_charset(lxhnd *handle, unsigned position, ObjectTable *table, lxctx *context);

const Charset *charset_of(const lxhnd *handle);
// Compared without regard to ASCII case; null when the data has no such set.
const Charset *charset_by_name(const char *name);

// Converts `source` from one set to the other into at most `size` bytes and returns the bytes
// written; a missing set gives status 8 and a plain copy, a source that does not fit status 6.
size_t convert(char *destination, const Charset *to, size_t size, const char *source, const Charset *from,
               size_t length, lxctx *context);

// Sets one parameter of a handle from a text value (not terminated) by its item code: 69
// currency, 70 ISO currency, 71 numeric characters, 72 monetary characters, 73 list
// separator, 74 debit, 75 credit, 76 date format, 77 date language, 78 territory, 79
// character set, 80 sort, 81 calendar, 85 language, 108 storage order. With `take_part` a
// name is taken from its part of a language_territory.charset text; with `allow_default` a
// name not in the data falls back and an empty text restores the territory's value.
// Returns 1 when set, 0 when refused.
int set_parameter(lxhnd *handle, const char *value, size_t length, int code, bool take_part, bool allow_default,
                  lxctx *context);

// Forgets that the process's language settings were read.
void clear_settings_read();

}  // namespace ulsm
