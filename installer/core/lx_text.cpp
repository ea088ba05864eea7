// Text walking by whole characters over the language data's character sets: single-byte sets,
// multibyte sets whose lead byte gives the length, and shift sets whose shift-out and shift-in
// bytes switch between single and double bytes.
#include "lx_text.h"

#include "language_internal.h"
#include "lx_convert.h"
#include "lx_objects.h"
#include "lx_tables.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace ulsm {
namespace {

// Walks characters: the length of the character at `at`, shift bytes taken as they come.
struct Walker {
    const Charset *set;
    // With a null set this stays false, so take_shift consumes nothing and length gives 1 for each
    // byte.
    bool shift;
    // Texts start in single-byte mode. A reader that resumes in the middle of a text has to put
    // its saved mode here before walking on.
    bool double_mode = false;

    explicit Walker(const Charset *s) : set(s), shift(s && is_shift_set(s)) {}

    // True when the byte is a shift byte (and the mode follows it).
    bool take_shift(unsigned char b)
    {
        // Shift bytes have this meaning in shift sets alone; elsewhere the same byte values are
        // ordinary characters and must be counted.
        if (!shift || (b != start_byte(set) && b != end_byte(set)))
            return false;
        double_mode = b == start_byte(set);
        return true;
    }
    // Shift bytes must have gone through take_shift first, or they would be measured as characters
    // of the current mode.
    size_t length(unsigned char lead) const
    {
        if (!set || !is_multibyte(set))
            return 1;
        // The mode, not the lead byte, decides the length here. The floor of 1 keeps callers
        // moving forward, since they advance by this result.
        if (shift)
            return double_mode ? std::max(1u, max_bytes(set)) : 1;
        // The class is one less than the length: a lead byte of class 0 stands alone, one of class
        // 2 starts three bytes.
        return length_class(set, lead) + 1;
    }
};

}  // namespace

size_t count_characters(const char *text, size_t limit, const lxhnd *handle, lxctx *context)
{
    Walker w(charset_of(handle));
    size_t at = 0, characters = 0;
    while (at < limit && text[at]) {
        unsigned char b = static_cast<unsigned char>(text[at]);
        // Shift bytes add to the bytes consumed but not to the characters: shift-out, two
        // double-byte characters and shift-in give 2 characters and 6 bytes.
        if (w.take_shift(b)) {
            ++at;
            continue;
        }
        size_t n = w.length(b);
        // A character cut by the limit is neither counted nor consumed, so the caller can go on
        // from it with the next piece of text.
        if (at + n > limit)
            break;
        at += n;
        ++characters;
    }
    if (context)
        context->consumed = uint32_t(at);
    return characters;
}

size_t character_bytes(const char *text, size_t count, const lxhnd *handle)
{
    Walker w(charset_of(handle));
    size_t at = 0;
    // The loop ends as soon as the count is reached, so a shift-in after the last counted
    // character is not included. For two double-byte characters after a shift-out the result is 5,
    // not 6.
    for (size_t c = 0; c < count && text[at];) {
        unsigned char b = static_cast<unsigned char>(text[at]);
        if (w.take_shift(b)) {
            ++at;
            continue;
        }
        // The length comes from the lead byte alone and may reach past the terminator; memchr
        // stops at the first zero, so nothing behind it is read.
        size_t n = w.length(b);
        // A character cut by the terminator ends the count before it.
        if (std::memchr(text + at, 0, n))
            break;
        at += n;
        ++c;
    }
    return at;
}

void append_text(char *destination, const char *source, const lxhnd *handle, AppendResult *result)
{
    const Charset *set = charset_of(handle);
    size_t length = std::strlen(destination), from = 0;
    // The test of length keeps an empty destination from being read at index -1. Dropping both
    // bytes leaves the text in double-byte mode across the joint, so the characters still read
    // correctly.
    if (set && is_shift_set(set) && length && static_cast<unsigned char>(destination[length - 1]) == end_byte(set) &&
        static_cast<unsigned char>(source[0]) == start_byte(set)) {
        --length;
        from = 1;
    }
    // The length is taken before the move, which may overwrite the source when the two areas
    // overlap.
    size_t n = std::strlen(source + from);
    std::memmove(destination + length, source + from, n + 1);
    if (result) {
        // The skipped shift-out counts as consumed. A 4-byte destination ending in shift-in and a
        // 4-byte source starting with shift-out give length 3 + 3 = 6 and consumed 1 + 3 + 1 = 5.
        result->consumed = from + n + 1;
        result->length = length + n;
    }
}

size_t text_to_codes(uint32_t *codes, size_t capacity, const char *text, const char *end, const lxhnd *handle)
{
    Walker w(charset_of(handle));
    size_t written = 0;
    bool unlimited = capacity == 65535;
    for (const char *p = text; p < end && *p;) {
        unsigned char b = static_cast<unsigned char>(*p);
        if (w.take_shift(b)) {
            ++p;
            continue;
        }
        size_t n = w.length(b);
        // Both limits are tested before anything is stored, so a character is converted whole or
        // not at all.
        if (p + n > end || (!unlimited && written + 4 > capacity))
            break;
        // The bytes 0x82 0xA0 become 0x82A0. The shift mode is not kept in the code, only the
        // character's width shows in its value.
        uint32_t code = 0;
        for (size_t i = 0; i < n; ++i)
            code = code << 8 | static_cast<unsigned char>(p[i]);
        codes[written / 4] = code;
        written += 4;
        p += n;
    }
    // The terminator is not part of the returned size. With a capacity of 12 and three or more
    // characters, all 12 bytes hold codes and no terminator is written.
    if (unlimited || written + 4 <= capacity)
        codes[written / 4] = 0;
    return written;
}

// No terminating zero is added here, so the returned size is the only mark of the end. The status
// is written on truncation alone; the caller sets its starting value.
size_t codes_to_text(char *text, size_t size, const uint32_t *codes, const Charset *set, int32_t *status)
{
    auto *out = reinterpret_cast<unsigned char *>(text);
    bool shift = set && is_shift_set(set);
    CodeWriter w{out, out + size, shift, shift ? start_byte(set) : uint8_t(0), shift ? end_byte(set) : uint8_t(0),
                 false};
    for (const uint32_t *c = codes; *c; ++c) {
        // Room is kept for the shift-in that ends the text.
        unsigned char *keep = w.end;
        // The end is pulled in by one byte only while the code is emitted and restored afterwards,
        // so the closing shift-in can use that byte.
        if (shift && w.end > w.at)
            --w.end;
        size_t n = emit_code(*c, &w);
        w.end = keep;
        if (n == 0) {
            if (status)
                *status = LX_STATUS_TRUNCATED;
            break;
        }
    }
    if (shift && w.double_mode && w.at < w.end)
        *w.at++ = end_byte(set);
    return size_t(w.at - out);
}

namespace {

// A value of one of UTF8's case tables, or `code` when the table is missing or lacks it.
uint32_t case_entry(uint16_t object, int index, bool wide, uint32_t code, lxctx *context)
{
    // A negative index means that run_index found no place for the code, which therefore has no
    // other case.
    if (index < 0)
        return code;
    // A table given by the context goes before the current one.
    ObjectTable *table = context && context->objects ? static_cast<ObjectTable *>(const_cast<void *>(context->objects))
                                                     : current_table();
    bool missing;
    unsigned p = find_by_number(table, object, kAuxiliary, &missing);
    const unsigned char *o = missing ? nullptr : get_object(table, p, nullptr);
    if (!o)
        return code;
    // The entries start 116 bytes plus the 16-bit little-endian word at 104 into the object. With
    // a word of 0, index 3 of a wide table is read at 116 + 12 = 128.
    size_t start = 116 + size_t(o[104] | o[105] << 8), size = object_size(table, p);
    size_t at = start + size_t(index) * (wide ? 4 : 2);
    // The whole entry has to lie inside the object; an index past its end leaves the code as it
    // is.
    if (at + (wide ? 4 : 2) > size)
        return code;
    uint32_t value = uint32_t(o[at] | o[at + 1] << 8);
    if (wide)
        value |= uint32_t(o[at + 2] | o[at + 3] << 8) << 16;
    return value;
}

}  // namespace

uint32_t case_code(uint32_t code, bool upper, const lxhnd *handle, lxctx *context)
{
    const Charset *set = charset_of(handle);
    if (!set)
        return code;
    // The case maps have one entry per byte value, so a code of 256 or more must not index them.
    if (!is_multibyte(set))
        return code < 256 ? (upper ? upper_map(set) : lower_map(set))[code] : code;
    if (set->number != 870)
        return code;
    if (code < 0x80)
        return upper ? uint32_t(std::toupper(int(code))) : uint32_t(std::tolower(int(code)));
    using namespace tables;
    // Codes are the character's own bytes, not code points: the two bytes C3 A9 arrive as 0xC3A9
    // and are looked up among the two-byte runs.
    if (code <= 0xFFFF)
        return case_entry(upper ? kUpperTwoByte : kLowerTwoByte, upper ? run_index(code, kUpperTwo) : run_index(code, kLowerTwo),
                          false, code, context);
    // Codes above 0xFFFF need more than 16 bits, so this table's entries are read as four bytes.
    return case_entry(upper ? kUpperThreeByte : kLowerThreeByte,
                      upper ? run_index(code, kUpperThree) : run_index(code, kLowerThree), true, code, context);
}

size_t case_map_text(char *destination, size_t capacity, const char *source, size_t limit, bool upper,
                     const lxhnd *handle, lxctx *context)
{
    const Charset *set = charset_of(handle);
    Walker w(set);
    auto *out = reinterpret_cast<unsigned char *>(destination);
    // The writer keeps its own double-byte mode, apart from the walker's: the source's shift bytes
    // are skipped and never copied as such.
    CodeWriter writer{out, out + capacity, w.shift, w.shift ? start_byte(set) : uint8_t(0),
                      w.shift ? end_byte(set) : uint8_t(0), false};
    size_t at = 0;
    while (at < limit && source[at]) {
        unsigned char b = static_cast<unsigned char>(source[at]);
        if (w.take_shift(b)) {
            ++at;
            continue;
        }
        size_t n = w.length(b);
        if (at + n > limit)
            break;
        uint32_t code = 0;
        for (size_t i = 0; i < n; ++i)
            code = code << 8 | static_cast<unsigned char>(source[at + i]);
        // Mapping may change the number of bytes, as in UTF8, so the bytes written and the bytes
        // consumed can differ.
        uint32_t mapped = case_code(code, upper, handle, context);
        // Shift sets keep each character's width: a code that would change it stays.
        if (w.shift && (mapped > 0xFF) != (code > 0xFF))
            mapped = code;
        // Room is kept for the shift-in that ends the text.
        unsigned char *keep = writer.end;
        if (w.shift && writer.end > writer.at)
            --writer.end;
        size_t written = emit_code(mapped, &writer);
        writer.end = keep;
        // The source position has not moved yet, so the consumed count ends before the character
        // that found no room.
        if (written == 0)
            break;
        at += n;
    }
    if (writer.double_mode && writer.at < writer.end)
        *writer.at++ = end_byte(set);
    if (context)
        context->consumed = uint32_t(at);
    return size_t(writer.at - out);
}

// All `length` bytes are compared and a zero byte does not stop the loop, so both areas must be
// that long. Letters follow the C locale; 'a' against 'B' gives 97 - 98 = -1.
int compare_ignoring_case(const char *a, const char *b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    return 0;
}

size_t read_number(const char *text, size_t length, int32_t *number, int base)
{
    if (base == 0)
        base = 10;
    size_t at = 0;
    while (at < length && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < length && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    // The prefix is skipped only when a hexadecimal digit follows. For "0x" alone the 0 is read as
    // the number and the result is 1 byte, with the x left over.
    if (base == 16 && at + 2 < length && text[at] == '0' && (text[at + 1] | 0x20) == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[at + 2])))
        at += 2;
    int64_t value = 0;
    size_t digits = 0;
    for (; at < length; ++at, ++digits) {
        int c = static_cast<unsigned char>(text[at]);
        // Letters go on from 10, so F is 15; any other character gets 99 and ends the number in
        // every base up to 36.
        int d = std::isdigit(c) ? c - '0' : std::isalpha(c) ? (c | 0x20) - 'a' + 10 : 99;
        if (d >= base)
            break;
        // A value beyond 32 bits is held at the limit.
        value = std::min(value * base + d, int64_t(INT32_MAX) + 1);
    }
    // The number is left untouched when there was no digit. Otherwise the limit one above
    // INT32_MAX lets -2147483648 through, while 2147483648 without a sign becomes 2147483647.
    if (digits == 0)
        return 0;
    *number = int32_t(negative ? -value : std::min<int64_t>(value, INT32_MAX));
    return at;
}

// ---- Readers ----

TextReader open_reader(const char *text, size_t size, const lxhnd *handle)
{
    // The reader keeps pointers only, so the text and the handle must outlive it.
    return {handle, charset_of(handle), reinterpret_cast<const unsigned char *>(text), size, 0, false};
}

// Not a pure query: the position moves past shift bytes and the mode is stored back, so that a
// later call starts in the right mode. Calling it again without advancing gives the same length.
size_t reader_length(TextReader *r)
{
    Walker w(r->set);
    w.double_mode = r->double_mode;
    while (r->pos < r->size && w.take_shift(r->start[r->pos]))
        ++r->pos;
    r->double_mode = w.double_mode;
    if (r->pos >= r->size)
        return 0;
    size_t n = w.length(r->start[r->pos]);
    return r->pos + n <= r->size ? n : 0;
}

uint32_t character_code(TextReader *r)
{
    // At the end of the text the length is 0 and so is the code, the same as for a zero byte;
    // callers that must tell them apart ask reader_length.
    size_t n = reader_length(r);
    uint32_t code = 0;
    for (size_t i = 0; i < n; ++i)
        code = code << 8 | r->start[r->pos + i];
    return code;
}

uint32_t upper_case_code(TextReader *r, lxctx *context) { return case_code(character_code(r), true, r->handle, context); }
uint32_t lower_case_code(TextReader *r, lxctx *context) { return case_code(character_code(r), false, r->handle, context); }

bool advance(TextReader *r, size_t count, lxctx *context)
{
    for (; count > 0; --count) {
        // Characters passed before the text ran out stay passed: a false result does not put the
        // reader back.
        size_t n = reader_length(r);
        if (n == 0) {
            if (context)
                context->status = 14;
            return false;
        }
        r->pos += n;
    }
    return true;
}

bool equals_character(TextReader *r, unsigned char ascii)
{
    // A character of several bytes never equals an ASCII one, and neither does the end of the
    // text.
    if (reader_length(r) != 1)
        return false;
    unsigned char want = ascii;
    if (r->set && !is_multibyte(r->set))
        want = code_byte(r->set, ascii);
    else if (r->set && is_shift_set(r->set))
        want = ascii_to_ebcdic(ascii);
    return r->start[r->pos] == want;
}

size_t prefix_match(TextReader *text, TextReader *prefix, lxctx *context)
{
    size_t characters = 0;
    for (;;) {
        size_t np = reader_length(prefix);
        // An empty prefix also gives 0, so 0 does not tell it from a mismatch.
        if (np == 0 || prefix->start[prefix->pos] == 0)
            return characters;
        size_t nt = reader_length(text);
        // Both readers are moved as the match goes on and are not put back on a mismatch. After a
        // full match the text reader stands just behind the prefix.
        if (nt == 0 || text->start[text->pos] == 0 || lower_case_code(text, context) != lower_case_code(prefix, context))
            return 0;
        text->pos += nt;
        prefix->pos += np;
        ++characters;
    }
}

bool has_class(TextReader *r, CharacterClass kind)
{
    size_t n = reader_length(r);
    if (n == 0 || !r->set)
        return false;
    // Only single bytes carry class words: a single-byte set's own, the ASCII ones in the
    // multibyte sets (in EBCDIC for the shift sets).
    uint16_t word = 0;
    // For shift sets '?' is taken as the mark of a byte without an ASCII partner, except at 0x6F,
    // which is the EBCDIC question mark itself. Characters of several bytes keep the word 0 and
    // belong to no class.
    unsigned char b = r->start[r->pos];
    if (!is_multibyte(r->set))
        word = byte_class(r->set, b);
    else if (n == 1 && !is_shift_set(r->set))
        word = ascii_class(b);
    else if (n == 1 && (ebcdic_to_ascii_byte(b) != '?' || b == 0x6F))
        word = ascii_class(ebcdic_to_ascii_byte(b));
    const uint16_t graphic = kClassAlpha | kClassBlank | kClassPunct | kClassDigit;
    switch (kind) {
    case CharacterClass::kSpace: return word & kClassSpace;
    case CharacterClass::kAlphanumeric: return word & (kClassAlpha | kClassDigit);
    case CharacterClass::kLower: return word & kClassLower;
    case CharacterClass::kAlphabetic: return word & kClassAlpha;
    case CharacterClass::kUpper: return word & kClassUpper;
    case CharacterClass::kGraphic: return word & graphic;
    // Blank needs both the space bit and a graphic bit, so white space without a graphic bit, such
    // as a pure control character, fails here though it passes kSpace.
    case CharacterClass::kBlank: return (word & kClassSpace) && (word & graphic);
    }
    return false;
}

int compare_codes(uint32_t a, uint32_t b, const lxhnd *handle, lxctx *context)
{
    a = case_code(a, true, handle, context);
    b = case_code(b, true, handle, context);
    // The two tests give the sign without subtracting the codes, which are unsigned: 1 - 2 would
    // wrap to a large value.
    return (a > b) - (a < b);
}

int charset_family(const lxhnd *handle)
{
    const Charset *set = charset_of(handle);
    if (!set)
        return 1;
    if (is_multibyte(set))
        return is_shift_set(set) ? 0 : 1;
    return (set->object[104] & kEbcdicBased) ? 0 : 1;
}

uint16_t charset_identifier(const lxhnd *handle)
{
    const Charset *set = charset_of(handle);
    if (!set)
        return 0;
    // The number is looked up in the current table, whatever table a context might carry.
    ObjectTable *table = current_table();
    return uint16_t(object_number(table, set->position));
}

void map_bytes(char *destination, const char *source, size_t length, const lxhnd *handle)
{
    const Charset *set = charset_of(handle);
    const unsigned char *map = set ? byte_map(set) : nullptr;
    // Byte by byte from the front, each read before its own place is written: overlapping
    // areas come out as if copied first when the destination starts at or before the source.
    if (destination > source && destination < source + length) {
        // The destination starts inside the source, so the copy runs from the back; from the front
        // it would overwrite source bytes not yet read. The test before the decrement ends the
        // loop at 0 without wrapping.
        for (size_t i = length; i-- > 0;) {
            unsigned char b = static_cast<unsigned char>(source[i]);
            destination[i] = char(map ? map[b] : b);
        }
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        unsigned char b = static_cast<unsigned char>(source[i]);
        destination[i] = char(map ? map[b] : b);
    }
}

size_t copy_text(char *destination, const char *source)
{
    size_t n = std::strlen(source);
    // The terminator moves along, so the destination needs n + 1 bytes; overlapping areas are
    // allowed.
    std::memmove(destination, source, n + 1);
    return n;
}

}  // namespace ulsm
