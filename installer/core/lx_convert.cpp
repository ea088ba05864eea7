// Character-set conversion: plain copies within one set, byte tables between single-byte
// sets, and otherwise a plan of steps found by cost in the step table and run over groups of
// at most 64 characters. Every table read goes through a bounds-checked view of its object.
#include "lx_convert.h"

#include "lx_objects.h"
#include "lx_tables.h"
#include "lx_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace ulsm {
namespace {

using namespace tables;

// ---- Auxiliary tables ----

struct Aux {
    // The view borrows bytes inside a loaded object and owns nothing, so the object has to stay
    // loaded as long as the view is used. A default view has count 0, and its lookups then give
    // the caller's fallback or report no match.
    const unsigned char *table = nullptr;
    size_t count = 0;   // 16-bit values

    uint16_t at(size_t i, uint16_t otherwise) const
    {
        // Values are stored low byte first whatever the host's order: bytes 0x34 0x12 read as
        // 0x1234. An index at or past count yields `otherwise`, which lets handlers pass computed
        // indexes without testing them first.
        return i < count ? uint16_t(table[2 * i] | table[2 * i + 1] << 8) : otherwise;
    }
    uint32_t at32(size_t i, uint32_t otherwise) const
    {
        // Here i counts 32-bit entries, each made of two 16-bit values with the low half first.
        // Entry 3 uses values 6 and 7, so it needs a count of at least 8; an entry cut in half by
        // the end of the table gives `otherwise`.
        return 2 * i + 1 < count ? uint32_t(at(2 * i, 0)) | uint32_t(at(2 * i + 1, 0)) << 16 : otherwise;
    }
    // Byte tables keep two bytes in each 16-bit value, the lower first.
    uint8_t byte_at(size_t i, uint8_t otherwise) const { return i < 2 * count ? table[i] : otherwise; }
    // Bisection over (low, high, difference) records sorted by low.
    bool range(uint16_t code, uint16_t *difference) const
    {
        // Dividing by 3 ignores an incomplete record at the end of the table.
        size_t low = 0, high = count / 3;
        while (low < high) {
            size_t mid = (low + high) / 2;
            if (at(3 * mid, 0) <= code)
                low = mid + 1;
            else
                high = mid;
        }
        // After the loop low is the number of records that start at or below the code, so the one
        // candidate is record low - 1. Zero means the code lies before the first range. The high
        // end still has to be checked, because there may be gaps between ranges.
        if (low == 0 || code > at(3 * (low - 1) + 1, 0))
            return false;
        *difference = at(3 * (low - 1) + 2, 0);
        return true;
    }
    // Bisection over (key, value) pairs sorted by key.
    bool pair(uint16_t key, uint16_t *value) const
    {
        // On a miss the value is left as the caller set it, so a caller may read it only after a
        // true result or after giving it a default.
        size_t low = 0, high = count / 2;
        while (low < high) {
            size_t mid = (low + high) / 2;
            uint16_t k = at(2 * mid, 0);
            if (k == key) {
                *value = at(2 * mid + 1, 0);
                return true;
            }
            if (k < key)
                low = mid + 1;
            else
                high = mid;
        }
        return false;
    }
};

// Steps over an object's header to its table. The data begins 116 bytes in, plus a 16-bit length
// kept at offset 104: with a length of 4 it starts at 120, and an object of 1000 bytes then holds
// 440 values. An odd last byte is left out.
Aux aux_view(const unsigned char *object, size_t size)
{
    size_t start = 116 + size_t(object[104] | object[105] << 8);
    return {object + start, (size - start) / 2};
}

// ---- Streams ----

struct Stream {
    const Charset *set;
    const unsigned char *start;
    size_t size;
    // Offset of the next unread byte. Handlers move it forward themselves, and it must never pass
    // size.
    size_t pos;
    bool single;
    bool shift;
    // For a set with shift bytes, whether the next character is a double-byte one. The handlers
    // that read such sets update it when they take a shift byte, and char_length relies on it.
    bool double_mode;
    const unsigned char *lengths;   // the multibyte set's length table, 16-bit entries
};

// Gives the length of the character at an offset without checking that its bytes exist; next_char
// does that. The caller must make sure that the offset itself is inside the input.
unsigned char_length(const Stream &s, size_t at)
{
    if (s.single)
        return 1;
    // A stated width of zero is raised to 1, since a zero length would look like the end of the
    // input to next_char.
    if (s.shift)
        return s.double_mode ? std::max(1u, max_bytes(s.set)) : 1;
    // The low two bits of the lead byte's entry hold the length less one, so the result is 1 to 4.
    return (s.lengths[2 * s.start[at]] & 3u) + 1;
}

struct Out {
    const Charset *set;
    // The put functions do not look at end. A handler has to ask room() before it takes a
    // character, and the loop macro does so for four bytes at a time.
    unsigned char *at, *end;
    bool double_mode;   // a shift-state target's mode, kept from group to group
    bool room(size_t n) const { return size_t(end - at) >= n; }
    void put(unsigned char b) { *at++ = b; }
    void put2(uint32_t v)
    {
        put(uint8_t(v >> 8));
        put(uint8_t(v));
    }
    // A code of one to four bytes, high byte first.
    void put_code(uint32_t v)
    {
        // Leading zero bytes are left out: 0x8EA2A1A1 writes four bytes, 0xA1A9 two and 0x41 one.
        // A value of 0 still writes a single zero byte, so callers that treat 0 as "no character"
        // test for it before the call.
        if (v > 0xFFFFFF)
            put(uint8_t(v >> 24));
        if (v > 0xFFFF)
            put(uint8_t(v >> 16));
        if (v > 0xFF)
            put(uint8_t(v >> 8));
        put(uint8_t(v));
    }
    // Writes one to three bytes, so the value has to be at most 0xFFFF; the 16-bit tables and the
    // fallback 0xFFFD keep to that. For example 0x20AC becomes 0xE2 0x82 0xAC.
    void put_utf8(uint32_t v)
    {
        if (v < 0x80) {
            put(uint8_t(v));
        } else if (v < 0x800) {
            put(uint8_t(0xC0 | v >> 6));
            put(uint8_t(0x80 | (v & 0x3F)));
        } else {
            put(uint8_t(0xE0 | v >> 12));
            put(uint8_t(0x80 | ((v >> 6) & 0x3F)));
            put(uint8_t(0x80 | (v & 0x3F)));
        }
    }
};

// The next character of the input: its bytes and their count, or 0 at the end or when the
// character would run past the input.
unsigned next_char(Stream &in, const unsigned char **bytes)
{
    if (in.pos >= in.size)
        return 0;
    // Shift bytes are not recognised here. A handler whose input has them must step over them and
    // set the stream's mode first, or a shift byte would be taken as a character.
    unsigned n = char_length(in, in.pos);
    // A character cut off by the end leaves both the position and the caller's pointer unchanged,
    // so its bytes do not count as read.
    if (in.pos + n > in.size)
        return 0;
    *bytes = in.start + in.pos;
    in.pos += n;
    return n;
}

// Joins the payload bits of a character whose length is already known from the set's table. The
// marker bits are masked off without being checked, so malformed continuation bytes give some
// value and no error.
uint32_t utf8_value(const unsigned char *b, unsigned n)
{
    switch (n) {
    case 1:
        return b[0];
    case 2:
        return uint32_t(b[0] & 0x1F) << 6 | (b[1] & 0x3F);
    case 3:
        return uint32_t(b[0] & 0x0F) << 12 | uint32_t(b[1] & 0x3F) << 6 | (b[2] & 0x3F);
    default:
        // A four-byte character therefore becomes a single replacement value, not one for each
        // byte.
        return 0xFFFD;   // beyond the 16-bit values of the set
    }
}

uint32_t two_bytes(const unsigned char *b) { return uint32_t(b[0]) << 8 | b[1]; }

struct Resolved {
    // Points into the step table or at the owning plan's synthetic step, so a plan must stay at
    // one address once it is built.
    const Step *step;
    // Views in the order of the step's own aux numbers; a number of 0 leaves the view empty.
    Aux aux[4];
    // For the steps into UTF-8 that most texts take, the UTF-8 form of every input character
    // worked out once when the plan is made: up to three bytes and, in the top byte, their count.
    std::vector<uint32_t> packed;
};

// The first output byte sits in the lowest bits, so the bytes come out by shifting right. The
// value 0xE9 gives 0x0200A9C3: count 2, then 0xC3 and 0xA9.
uint32_t pack_utf8(uint32_t v)
{
    if (v < 0x80)
        return 1u << 24 | v;
    if (v < 0x800)
        return 2u << 24 | (0x80 | (v & 0x3F)) << 8 | (0xC0 | v >> 6);
    return 3u << 24 | (0x80 | (v & 0x3F)) << 16 | (0x80 | ((v >> 6) & 0x3F)) << 8 | (0xE0 | v >> 12);
}

// Stores a packed character (four bytes, of which its count are kept) and moves past it.
inline unsigned char *put_packed(unsigned char *o, uint32_t packed)
{
    // Three bytes are stored whatever the count is, which avoids a branch. The caller must have
    // room for three, and the surplus is overwritten by the next character or lies beyond the
    // returned pointer.
    o[0] = uint8_t(packed);
    o[1] = uint8_t(packed >> 8);
    o[2] = uint8_t(packed >> 16);
    return o + (packed >> 24);
}

// A handler converts n characters of `in` into `out` and returns the bytes written; every
// character needs at most 4 bytes, and the loop stops when fewer are left.
using Handler = size_t (*)(Out &out, Stream &in, unsigned n, const Resolved &step);
// Gives all handlers one signature so that handler_of can return any of them. Not every handler
// reads its step, hence the attribute.
#define HANDLER(name) size_t name(Out &out, Stream &in, unsigned n, [[maybe_unused]] const Resolved &step)
// Room is tested before next_char, so no character is taken from the input that could not be
// written. The macro declares two variables ahead of its loop, so it can be used once in a scope,
// and DONE must follow in that same scope because it reads begin_.
#define EACH_CHARACTER(b, length) \
    const unsigned char *b = nullptr; \
    unsigned char *begin_ = out.at; \
    for (unsigned i_ = 0, length = 0; i_ < n && out.room(4) && (length = next_char(in, &b)) != 0; ++i_)
#define DONE return size_t(out.at - begin_)

// Goes from the source byte to a code that both sets share, then to the target's byte for that
// code.
HANDLER(h_single_byte)
{
    EACH_CHARACTER(b, length) out.put(code_byte(out.set, byte_code(in.set, b[0])));
    DONE;
}

HANDLER(h_double_high)
{
    // A byte of 0x80 or more is written twice, so 0xE9 becomes 0xE9 0xE9 and 0x41 stays one byte.
    EACH_CHARACTER(b, length) {
        out.put(b[0]);
        if (b[0] >= 0x80)
            out.put(b[0]);
    }
    DONE;
}

HANDLER(h_single_high)
{
    EACH_CHARACTER(b, length) {
        out.put(b[0]);
        // The byte that follows a high byte is skipped by moving the position by hand. The test
        // against size matters for text that ends in a lone high byte, where the position would
        // otherwise pass the end.
        if (b[0] >= 0x80 && in.pos < in.size)
            ++in.pos;
    }
    DONE;
}

HANDLER(h_utf8_to_single)
{
    // The pair table leads from the Unicode value to the shared code, and code_byte leads from
    // there to the target's byte. Without a pair the code 1999 is passed on, so the target set
    // decides which byte stands for an unmapped character.
    EACH_CHARACTER(b, length) {
        uint16_t code = 1999;
        uint32_t v = utf8_value(b, length);
        if (v > 0xFFFF || !step.aux[0].pair(uint16_t(v), &code))
            code = 1999;
        out.put(code_byte(out.set, code));
    }
    DONE;
}

// The two steps most texts take are written with local copies of the pointers, which the
// compiler must otherwise reload after every byte stored.
HANDLER(h_single_to_utf8)
{
    // The source has one byte per character, so the bytes can index the packed table directly,
    // without next_char.
    const unsigned char *text = in.start + in.pos;
    const uint32_t *packed = step.packed.data();
    unsigned char *o = out.at, *begin = o;
    size_t count = std::min<size_t>(n, in.size - in.pos);
    // Division by 3 matches the three bytes that put_packed stores each time. A 256-byte buffer
    // takes 85 characters, more than a group of 64, so a group is not cut short here.
    count = std::min<size_t>(count, size_t(out.end - o) / 3);
    for (size_t i = 0; i < count; ++i)
        o = put_packed(o, packed[text[i]]);
    in.pos += count;
    out.at = o;
    return size_t(o - begin);
}

// The UTF-8 value of one byte of a single-byte set.
uint32_t single_byte_value(const Charset *set, const Aux &unicode, unsigned char b)
{
    // The byte is first turned into its code, and the code is the index into the Unicode table.
    // Codes beyond the table give the replacement value 0xFFFD.
    return unicode.at(byte_code(set, b), 0xFFFD);
}

HANDLER(h_ascii_in)
{
    EACH_CHARACTER(b, length) out.put(b[0] < 0x80 ? b[0] : '?');
    DONE;
}

HANDLER(h_ascii_out)
{
    // A character of several bytes becomes one question mark, whatever its length. Single bytes go
    // through unchanged, including those of 0x80 and above.
    EACH_CHARACTER(b, length) out.put(length == 1 ? b[0] : '?');
    DONE;
}

HANDLER(h_copy_characters)
{
    EACH_CHARACTER(b, length) for (unsigned k = 0; k < length; ++k) out.put(b[k]);
    DONE;
}

HANDLER(h_copy_without_planes)
{
    EACH_CHARACTER(b, length) {
        // A lead of 0x8E or 0x8F marks the characters this step does not carry over. The whole
        // character is replaced by one 0xA1A9, not each of its bytes.
        if (b[0] == 0x8E || b[0] == 0x8F)
            out.put2(0xA1A9);
        else
            for (unsigned k = 0; k < length; ++k)
                out.put(b[k]);
    }
    DONE;
}

// JIS X 0208 row and cell to the Shift_JIS bytes, and back.
uint32_t sjis_of_jis(unsigned row, unsigned cell)
{
    // Two rows share a lead byte, the odd row taking the lower trail bytes. Row 0x30, cell 0x21
    // gives lead 0x18 + 0x70 = 0x88 and trail 0x21 + 0x7E = 0x9F. From row 0x5F the leads continue
    // at 0xE0, and from cell 0x60 of an odd row the trail moves up by one to skip 0x7F.
    unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    unsigned trail = (row & 1) ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
    return lead << 8 | trail;
}
uint32_t jis_of_sjis(unsigned lead, unsigned trail)
{
    // A trail below 0x9F belongs to the odd row of the pair, hence the subtraction of 1. 0x889F
    // gives row 0x30, cell 0x21 and 0x8140 gives row 0x21, cell 0x21. The bytes are not checked,
    // so callers that may hold invalid pairs test them separately.
    unsigned row = ((lead >= 0xE0 ? lead - 0xB0 : lead - 0x70) << 1) - (trail < 0x9F ? 1 : 0);
    unsigned cell = trail < 0x9F ? trail - (trail > 0x7F ? 0x20 : 0x1F) : trail - 0x7E;
    return row << 8 | cell;
}

HANDLER(h_euc_to_sjis)
{
    // The order of the tests matters: three-byte characters are replaced by 0x8148 before the lead
    // is looked at, and after a lead of 0x8E the second byte is itself the Shift_JIS byte. All
    // others lose their high bits to give row and cell, so 0xB0A1 becomes 0x3021 and then 0x889F.
    EACH_CHARACTER(b, length) {
        if (length == 1)
            out.put(b[0]);
        else if (length == 3)
            out.put2(0x8148);
        else if (b[0] == 0x8E)
            out.put(b[1]);
        else
            out.put2(sjis_of_jis(b[0] & 0x7F, b[1] & 0x7F));
    }
    DONE;
}

HANDLER(h_sjis_to_euc)
{
    EACH_CHARACTER(b, length) {
        if (length == 1) {
            // These single bytes are two-byte characters in the EUC set, where 0x8E comes before
            // them. h_euc_to_sjis takes the prefix off again.
            if (b[0] >= 0xA0 && b[0] <= 0xDF)
                out.put(0x8E);
            // Pairs above 0xEAA2 are replaced by 0xA1A9. For the rest, setting both high bits
            // turns row and cell into EUC bytes: 0x889F gives 0x3021 and then 0xB0A1.
            out.put(b[0]);
        } else if (two_bytes(b) > 0xEAA2) {
            out.put2(0xA1A9);
        } else {
            out.put2(jis_of_sjis(b[0], b[1]) | 0x8080);
        }
    }
    DONE;
}

// A Unicode value through a pair table and two direct tables; `otherwise` when unmapped.
uint32_t unicode_lookup(const Resolved &step, uint32_t v, uint32_t first, uint32_t split, uint16_t otherwise)
{
    // The value range decides which table is asked, and a miss in a direct table is not looked up
    // again among the pairs. The fallback covers a missing pair or an index past the table; a zero
    // stored in a direct table is returned as zero, so callers must expect it.
    if (v >= first && v < split)
        return step.aux[1].at(v - first, otherwise);
    if (v >= split && v < kDirectEnd)
        return step.aux[2].at(v - split, otherwise);
    uint16_t code;
    // The code variable has no value until pair succeeds, so pair has to run before it is read, as
    // the order of this expression ensures.
    return v <= 0xFFFF && step.aux[0].pair(uint16_t(v), &code) ? code : otherwise;
}

HANDLER(h_utf8_to_sjis)
{
    EACH_CHARACTER(b, length) {
        uint32_t v = utf8_value(b, length);
        if (v < 0x80) {
            out.put(uint8_t(v));
        } else if (v >= 0xFF61 && v <= 0xFF9F) {
            // Half-width katakana move by a fixed distance, and the cast keeps the low byte:
            // 0xFF61 + 0x40 is 0xFFA1, stored as 0xA1, and 0xFF9F ends at 0xDF.
            out.put(uint8_t(v + 0x40));
        } else {
            // The tables give row and cell, so the fallback is in that form too: 0x2129 comes out
            // of sjis_of_jis as 0x8148, the mark that the other steps into this set write.
            uint32_t jis = unicode_lookup(step, v, kJisDirectFirst, kJisDirectSplit, 0x2129);
            out.put2(sjis_of_jis(jis >> 8, jis & 0xFF));
        }
    }
    DONE;
}

// The value of one Shift_JIS character: single bytes are ASCII or half-width katakana, and
// two bytes are a JIS X 0208 row and cell.
uint32_t sjis_value(const Aux &unicode, unsigned lead, unsigned trail, bool two)
{
    // Byte 0xB1 gives 0xFF61 + 0x10 = 0xFF71. Bytes that are neither ASCII nor in the katakana
    // range give 0xFFFD.
    if (!two)
        return lead < 0x80 ? lead : lead >= 0xA1 && lead <= 0xDF ? 0xFF61u + (lead - 0xA1) : 0xFFFDu;
    bool lead_ok = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF);
    bool trail_ok = trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
    // build_plan calls this for all 65536 pairs, so row and cell are worked out for invalid bytes
    // as well. That result is plain unsigned arithmetic and is used only if both bytes pass their
    // range tests.
    uint32_t jis = jis_of_sjis(lead, trail);
    int index = lead_ok && trail_ok ? jis_index(jis >> 8, jis & 0xFF) : kUnmapped;
    return index < 0 ? 0xFFFD : unicode.at(size_t(index), 0xFFFD);
}

// Packed characters: single bytes at their value, two bytes at 256 + lead x 256 + trail.
HANDLER(h_sjis_to_utf8)
{
    const unsigned char *text = in.start, *lengths = in.lengths;
    size_t at = in.pos, size = in.size;
    const uint32_t *packed = step.packed.data();
    unsigned char *o = out.at, *begin = o, *end = out.end;
    // Three free bytes are needed because put_packed stores three each time. This loop does the
    // work of next_char itself, on local copies that are written back to the streams at the end.
    for (unsigned i = 0; i < n && end - o >= 3 && at < size; ++i) {
        unsigned char lead = text[at];
        if ((lengths[2 * lead] & 3u) == 0) {
            o = put_packed(o, packed[lead]);
            ++at;
        } else {
            // A lead byte without its trail ends the loop with the position still on the lead.
            if (at + 2 > size)
                break;
            // 0x889F is entry 256 + 34975 = 35231. The table has an entry for each of the 65536
            // pairs, invalid ones included, so no index can leave it.
            o = put_packed(o, packed[256 + (unsigned(lead) << 8 | text[at + 1])]);
            at += 2;
        }
    }
    in.pos = at;
    out.at = o;
    return size_t(o - begin);
}

HANDLER(h_utf8_to_ksc)
{
    EACH_CHARACTER(b, length) {
        uint32_t v = utf8_value(b, length);
        // The 16-bit range is split over four tables of 16384 values: the top two bits choose the
        // table and the other 14 are the index. For 0xAC00 that is table 2, index 0x2C00. A result
        // of 0 means no mapping, and the character is then left out of the output.
        uint16_t code = v <= 0xFFFF ? step.aux[v >> 14].at(v & 0x3FFF, 0) : 0;
        if (code)
            out.put_code(code);
    }
    DONE;
}

// A two-byte set to UTF-8 through one direct table and the set's index rule.
template <int (*Index)(unsigned, unsigned)>
HANDLER(h_double_to_utf8)
{
    EACH_CHARACTER(b, length) {
        if (length == 1) {
            out.put_utf8(b[0] < 0x80 ? b[0] : 0xFFFD);
            continue;
        }
        // Characters of three or four bytes have no index. kUnmapped joins the negative results of
        // the index rule, and both end as 0xFFFD.
        int index = length == 2 ? Index(b[0], b[1]) : kUnmapped;
        out.put_utf8(index < 0 ? 0xFFFD : step.aux[0].at(size_t(index), 0xFFFD));
    }
    DONE;
}

template <uint16_t Unmapped>
HANDLER(h_utf8_to_double)
{
    EACH_CHARACTER(b, length) {
        uint32_t v = utf8_value(b, length);
        // A zero from the tables writes nothing, while a character missing from them writes the
        // mark given as `Unmapped`. The mark is a template argument so that one body can serve
        // several target sets.
        if (v < 0x80)
            out.put(uint8_t(v));
        else if (uint32_t code = unicode_lookup(step, v, kDirectFirst, kDirectSplit, Unmapped))
            out.put_code(code);
    }
    DONE;
}

// EUC-TW to Big5; with `FourBytePlane1` the first plane's characters come as 0x8E 0xA1 and
// their two bytes.
template <bool FourBytePlane1>
HANDLER(h_euctw_to_big5)
{
    EACH_CHARACTER(b, length) {
        if (length == 1) {
            out.put(b[0]);
            continue;
        }
        // In the two-byte form a first-plane character is its own index pair; in the four-byte
        // form the pair stands behind 0x8E 0xA1, and a plain two-byte character is unmapped. The
        // second plane is read from behind 0x8E 0xA2 in both forms.
        int index = length == 2 && !FourBytePlane1                  ? big5_of_cns_index(b[0], b[1])
                    : length == 4 && b[0] == 0x8E && b[1] == 0xA1 && FourBytePlane1 ? big5_of_cns_index(b[2], b[3])
                    : length == 4 && b[0] == 0x8E && b[1] == 0xA2 ? big5_of_cns_plane2_index(b[2], b[3])
                                                                  : kUnmapped;
        out.put2(index < 0 ? 0xA148 : step.aux[0].at(size_t(index), 0xA148));
    }
    DONE;
}

// Big5 to EUC-TW; with `FourBytePlane1` the first plane's characters (and the unmapped mark)
// are written behind 0x8E 0xA1.
template <bool FourBytePlane1>
HANDLER(h_big5_to_euctw)
{
    // Combined with a two-byte code this turns 0xA1A9 into 0x8EA1A1A9, which put_code writes as
    // four bytes. With zero the code stays at two bytes.
    constexpr uint32_t plane1 = FourBytePlane1 ? 0x8EA10000u : 0;
    EACH_CHARACTER(b, length) {
        if (length == 1) {
            out.put(b[0]);
            continue;
        }
        // The two index rules cover different parts of Big5, and the low one is preferred if both
        // apply. Its table holds two-byte codes that still need the prefix.
        int low = cns_of_big5_low_index(b[0], b[1]), high = cns_of_big5_high_index(b[0], b[1]);
        uint32_t code = 0;
        if (low >= 0) {
            code = step.aux[0].at(size_t(low), 0xA1A9);
            code = (code ? code : 0xA1A9) | plane1;
        } else if (high >= 0) {
            // An empty entry, the fallback and a stored 0xA1A9 all have to end as the same mark,
            // so they are folded into one case and given the prefix there.
            code = step.aux[1].at32(size_t(high), 0xA1A9);
            // The second table's results are whole characters, plane prefix included.
            code = code && code != 0xA1A9 ? code : 0xA1A9 | plane1;
        } else {
            code = 0xA1A9 | plane1;
        }
        out.put_code(code);
    }
    DONE;
}

// Line feed and carriage return change places in single bytes.
HANDLER(h_swap_line_ends)
{
    EACH_CHARACTER(b, length) {
        // Only one-byte characters are changed, so a trail byte of a longer character is never
        // altered. The exchange is its own inverse, which is why the steps in both directions use
        // this handler.
        if (length == 1)
            out.put(b[0] == '\n' ? '\r' : b[0] == '\r' ? '\n' : b[0]);
        else
            for (unsigned k = 0; k < length; ++k)
                out.put(b[k]);
    }
    DONE;
}

HANDLER(h_drop_plane_prefix)
{
    EACH_CHARACTER(b, length) {
        // Starting at byte 2 leaves out the prefix: 0x8E 0xA1 0xB0 0xC1 becomes 0xB0 0xC1.
        // Four-byte characters with another prefix are copied whole.
        unsigned k = length == 4 && b[0] == 0x8E && b[1] == 0xA1 ? 2 : 0;
        for (; k < length; ++k)
            out.put(b[k]);
    }
    DONE;
}

HANDLER(h_add_plane_prefix)
{
    EACH_CHARACTER(b, length) {
        // Each two-byte character is a first-plane one and grows to four bytes, the most that a
        // handler may write for one character.
        if (length == 2) {
            out.put(0x8E);
            out.put(0xA1);
        }
        for (unsigned k = 0; k < length; ++k)
            out.put(b[k]);
    }
    DONE;
}

// ASCII to EBCDIC and back for the single bytes of the double-byte sets with shift bytes.
constexpr uint8_t kAsciiToEbcdic[128] = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x15, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x22, 0x1D, 0x1E, 0x1F,
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0xB0, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1, 0x07,
};

// Built from the forward table on first use, and the language makes that initialisation happen
// once even with several threads. Bytes that no ASCII character maps to give a question mark.
const uint8_t *ebcdic_to_ascii()
{
    static const auto table = [] {
        static uint8_t t[256];
        std::fill(std::begin(t), std::end(t), uint8_t(0x3F));
        // Counting down lets the lowest ASCII byte win if two were ever to share an EBCDIC byte.
        for (unsigned b = 128; b-- > 0;)
            t[kAsciiToEbcdic[b]] = uint8_t(b);
        // Two more bytes are accepted on the way back: 0x25 reads as line feed besides 0x15, and
        // 0x6A as the vertical bar besides 0x4F. They must follow the loop, which fills the
        // regular entries.
        t[0x25] = 0x0A;
        t[0x6A] = 0x7C;
        return t;
    }();
    return table;
}

HANDLER(h_euctw_to_host)
{
    // The mode comes from the previous group, so a double-byte run that crosses a group border
    // gets no second start byte. A shift byte is written only when the kind of character changes,
    // which keeps the output at three bytes or fewer per character.
    bool mode = out.double_mode;
    EACH_CHARACTER(b, length) {
        if (length == 1) {
            if (mode)
                out.put(end_byte(out.set));
            mode = false;
            out.put(b[0] >= 0x80 ? 0x6F : kAsciiToEbcdic[b[0]]);
            continue;
        }
        // The result stays at this mark unless a range holds the code. The cast wraps at 16 bits,
        // so one stored difference can also move a code upwards: subtracting 0xF000 from 0x3000
        // gives 0x4000.
        uint32_t result = 0x426F;
        uint16_t difference;
        if (length == 2 && step.aux[0].range(uint16_t(two_bytes(b)), &difference))
            result = uint16_t(two_bytes(b) - difference);
        else if (length == 4 && b[0] == 0x8E && b[1] == 0xA2 && step.aux[1].range(uint16_t(two_bytes(b + 2)), &difference))
            result = uint16_t(two_bytes(b + 2) - difference);
        if (!mode)
            out.put(start_byte(out.set));
        mode = true;
        out.put2(result);
    }
    // Hands the mode back for the next group. The byte that closes a last double-byte run is not
    // written here; convert adds it at the end of the text.
    out.double_mode = mode;
    DONE;
}

HANDLER(h_host_to_euctw)
{
    unsigned char *begin = out.at;
    const uint8_t *t2 = ebcdic_to_ascii();
    // The loop macro does not fit here: shift bytes have to be taken before next_char, which uses
    // the mode to choose the length. In a run of shift bytes the last one decides.
    for (unsigned i = 0; i < n && out.room(4) && in.pos < in.size; ++i) {
        // A shift byte goes with the character after it.
        while (in.pos < in.size && (in.start[in.pos] == start_byte(in.set) || in.start[in.pos] == end_byte(in.set)))
            in.double_mode = in.start[in.pos++] == start_byte(in.set);
        const unsigned char *b;
        // Zero is possible even though input was left a moment ago, for example when the text ends
        // in a shift byte.
        unsigned length = next_char(in, &b);
        if (length == 0)
            break;
        if (length == 1) {
            out.put(t2[b[0]]);
            continue;
        }
        uint16_t code = uint16_t(two_bytes(b)), difference;
        // The code's own range tells the plane. Second-plane characters get the prefix 0x8E 0xA2,
        // while an unmapped one becomes the two-byte 0xA1A9 without a prefix. The ranges add their
        // difference here, where h_euctw_to_host subtracts it.
        if (code >= kHostPlane2First && code <= kHostPlane2Last) {
            if (step.aux[1].range(code, &difference)) {
                out.put(0x8E);
                out.put(0xA2);
                out.put2(uint16_t(code + difference));
            } else {
                out.put2(0xA1A9);
            }
        } else {
            out.put2(step.aux[0].range(code, &difference) ? uint16_t(code + difference) : 0xA1A9);
        }
    }
    return size_t(out.at - begin);
}

// A two-byte set into an EBCDIC set with shift bytes through ranges that subtract their
// difference; single bytes below 0x80 through the EBCDIC table.
template <uint16_t Unmapped>
HANDLER(h_double_to_shift)
{
    bool mode = out.double_mode;
    EACH_CHARACTER(b, length) {
        if (length == 1) {
            if (mode)
                out.put(end_byte(out.set));
            mode = false;
            out.put(b[0] >= 0x80 ? 0x6F : kAsciiToEbcdic[b[0]]);
            continue;
        }
        // The difference is set only when a range is found, and the conditional below reads it
        // only in that case.
        uint16_t difference;
        uint16_t code = uint16_t(two_bytes(b));
        if (!mode)
            out.put(start_byte(out.set));
        mode = true;
        out.put2(length == 2 && step.aux[0].range(code, &difference) ? uint16_t(code - difference) : Unmapped);
    }
    out.double_mode = mode;
    DONE;
}

// And back, the ranges adding their difference.
template <uint16_t Unmapped>
HANDLER(h_shift_to_double)
{
    unsigned char *begin = out.at;
    const uint8_t *t2 = ebcdic_to_ascii();
    for (unsigned i = 0; i < n && out.room(4) && in.pos < in.size; ++i) {
        // The target has no shift bytes, so those of the input are consumed and nothing is written
        // for them.
        while (in.pos < in.size && (in.start[in.pos] == start_byte(in.set) || in.start[in.pos] == end_byte(in.set)))
            in.double_mode = in.start[in.pos++] == start_byte(in.set);
        const unsigned char *b;
        unsigned length = next_char(in, &b);
        if (length == 0)
            break;
        if (length == 1) {
            out.put(t2[b[0]]);
            continue;
        }
        uint16_t code = uint16_t(two_bytes(b)), difference;
        out.put2(step.aux[0].range(code, &difference) ? uint16_t(code + difference) : Unmapped);
    }
    return size_t(out.at - begin);
}

// The single bytes 0x41 to 0xFF of the two Japanese EBCDIC sets in each other: from the one
// with katakana in its single bytes (835) into the one with lower-case letters (833), and back.
constexpr uint8_t kKanaToLatinHost[191] = {
    0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x51, 0xB1, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50,
    0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x6F, 0x58, 0x6F, 0x5A, 0xB2, 0x5C, 0x5D, 0x5E, 0x5F, 0x60,
    0x61, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x6F, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0xAD,
    0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0xBD,
    0x59, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x70, 0x98, 0x71, 0x72, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x9A, 0x99, 0x6F, 0x9B, 0x9C, 0x9D, 0xA1,
    0xA0, 0x9E, 0x9F, 0xAA, 0xAB, 0xAC, 0xAE, 0xAF, 0xB3, 0xB4, 0xA2, 0xB5, 0xB6, 0xB7, 0xB8, 0xB0,
    0x4A, 0xE0, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xB9, 0xBA, 0xBB, 0xBC, 0xBE, 0xBF, 0xC0,
    0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0xD0,
    0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0x5B,
    0x6F, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0xF0,
    0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F,
};
// Undoes the table above where a character exists in both sets: byte 0x41 becomes 0x42 there, and
// 0x42 becomes 0x41 here. Bytes without a counterpart give 0x6F in either direction and cannot be
// restored.
constexpr uint8_t kLatinToKanaHost[191] = {
    0x6F, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0xB1, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50,
    0x49, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x58, 0x81, 0x5A, 0xE0, 0x5C, 0x5D, 0x5E, 0x5F, 0x60,
    0x61, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x6F, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x8A,
    0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x6F,
    0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x71, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x6F,
    0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x8B, 0x9B, 0x9A, 0x9D, 0x9E, 0x9F, 0xA2, 0xA3, 0xA1,
    0xA0, 0xAB, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xA4, 0xA5, 0xA6, 0x70, 0xA7, 0xA8, 0xB0,
    0x4A, 0x5B, 0xA9, 0xAA, 0xAC, 0xAD, 0xAE, 0xAF, 0xBA, 0xBB, 0xBC, 0xBD, 0x80, 0xBE, 0xBF, 0xC0,
    0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0xD0,
    0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0xB2,
    0x6F, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0xF0,
    0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F,
};

// Between the two Japanese EBCDIC sets: shift bytes and double-byte pairs as they are, single
// bytes from 0x41 through `Table`.
template <const uint8_t (&Table)[191]>
HANDLER(h_host_single_bytes)
{
    unsigned char *begin = out.at;
    for (unsigned i = 0; i < n && out.room(4) && in.pos < in.size; ++i) {
        // Three bytes are the shift byte and a two-byte character after it. The shift bytes are
        // copied even when they change nothing, and both modes follow them so that the next group
        // starts in the right one.
        while (in.pos < in.size && out.room(3) &&
               (in.start[in.pos] == start_byte(in.set) || in.start[in.pos] == end_byte(in.set))) {
            in.double_mode = in.start[in.pos++] == start_byte(in.set);
            out.double_mode = in.double_mode;
            out.put(in.double_mode ? start_byte(out.set) : end_byte(out.set));
        }
        const unsigned char *b;
        unsigned length = next_char(in, &b);
        if (length == 0)
            break;
        // The tables start at byte 0x41, hence the subtraction; lower bytes are the same in both
        // sets.
        if (length == 1)
            out.put(b[0] >= 0x41 ? Table[b[0] - 0x41] : b[0]);
        else
            for (unsigned k = 0; k < length; ++k)
                out.put(b[k]);
    }
    return size_t(out.at - begin);
}

// Johab and EUC-KR. Symbols and hanja move by arithmetic: two rows of EUC-KR share a Johab
// lead, the first row's cells 0xA1-0xEE and 0xEF-0xFE at 0x31-0x7E and 0x91-0xA0, the second's
// at their own values; the rows of own characters (0xC9 and 0xFE) share lead 0xD8. Syllables,
// in the same order in both sets, come from a table of pairs, the letters from another.
uint16_t johab_of_ksc(unsigned c1, unsigned c2, const Resolved &step)
{
    if (c2 < 0xA1 || c2 > 0xFE)
        return 0xD939;
    // The letters have a table of (EUC-KR, Johab) pairs ordered by the EUC-KR code, so the trail
    // byte gives the position and the odd value is the Johab side. Trails above 0xD3 in this row
    // go on to the arithmetic below.
    if (c1 == 0xA4 && c2 <= 0xD3)
        return step.aux[1].at(2 * (c2 - 0xA1) + 1, 0xD939);
    if (c1 >= 0xB0 && c1 <= 0xC8) {
        // The syllable pairs have Johab first, and the EUC-KR order of 94 cells per row gives the
        // pair's position without a search. For 0xB1A2 that is pair 94 + 1 = 95, value 190.
        uint16_t johab = step.aux[0].at(2 * (94 * (c1 - 0xB0) + (c2 - 0xA1)), 0);
        return johab ? johab : 0xD939;
    }
    unsigned lead, second;
    if (c1 >= 0xA1 && c1 <= 0xAC)
        lead = 0xD9 + (c1 - 0xA1) / 2, second = (c1 - 0xA1) & 1;
    else if (c1 >= 0xCA && c1 <= 0xFD)
        lead = 0xE0 + (c1 - 0xCA) / 2, second = (c1 - 0xCA) & 1;
    else if (c1 == 0xC9 || c1 == 0xFE)
        lead = 0xD8, second = c1 == 0xFE;
    else
        return 0xD939;
    // For 0xA1A9 the lead is 0xD9 and the trail 0xA9 - 0x70 = 0x39, which is 0xD939, the very code
    // returned for unmapped input. 0xA1EF takes the second stretch and ends in 0x91, and 0xA2A1
    // keeps its trail as 0xD9A1.
    unsigned trail = second ? c2 : c2 <= 0xEE ? c2 - 0x70 : c2 - 0x5E;
    return uint16_t(lead << 8 | trail);
}

uint16_t ksc_of_johab(unsigned j1, unsigned j2, const Resolved &step)
{
    uint16_t code = uint16_t(j1 << 8 | j2), ksc;
    if (j1 >= 0x84 && j1 <= 0xD3) {
        // The syllable table is sorted by its Johab side and can be bisected. The letter table is
        // sorted by the other side, so a Johab letter has to be searched for from the start.
        if (step.aux[0].pair(code, &ksc))
            return ksc;
        for (size_t i = 0; 2 * i + 1 < step.aux[1].count; ++i)
            if (step.aux[1].at(2 * i + 1, 0) == code)
                return step.aux[1].at(2 * i, 0xA1A9);
        return 0xA1A9;
    }
    unsigned first;
    // Finds the first of the two EUC-KR rows behind a lead; the trail then tells which row it is.
    // 0xD931 gives first row 0xA1 and trail 0x31 + 0x70, so 0xA1A1.
    if (j1 == 0xD8)
        first = 0xC9;
    else if (j1 >= 0xD9 && j1 <= 0xDE)
        first = 0xA1 + 2 * (j1 - 0xD9);
    else if (j1 >= 0xE0 && j1 <= 0xF9)
        first = 0xCA + 2 * (j1 - 0xE0);
    else
        return 0xA1A9;
    // The second row is normally the next one. Lead 0xD8 is the exception, because its rows 0xC9
    // and 0xFE are not neighbours.
    if (j2 >= 0xA1 && j2 <= 0xFE)
        return uint16_t((j1 == 0xD8 ? 0xFE : first + 1) << 8 | j2);
    if (j2 >= 0x31 && j2 <= 0x7E)
        return uint16_t(first << 8 | (j2 + 0x70));
    if (j2 >= 0x91 && j2 <= 0xA0)
        return uint16_t(first << 8 | (j2 + 0x5E));
    // Reached by trails outside the three stretches, such as 0x80.
    return 0xA1A9;
}

HANDLER(h_johab_to_ksc)
{
    EACH_CHARACTER(b, length) {
        if (length == 1)
            out.put(b[0]);
        else
            out.put2(length == 2 ? ksc_of_johab(b[0], b[1], step) : 0xA1A9);
    }
    DONE;
}

HANDLER(h_ksc_to_johab)
{
    EACH_CHARACTER(b, length) {
        if (length == 1)
            out.put(b[0]);
        else
            out.put2(length == 2 ? johab_of_ksc(b[0], b[1], step) : 0xD939);
    }
    DONE;
}

HANDLER(h_ksc_to_host)
{
    bool mode = out.double_mode;
    EACH_CHARACTER(b, length) {
        if (length == 1) {
            if (mode)
                out.put(end_byte(out.set));
            mode = false;
            out.put(b[0] >= 0x80 ? 0x6F : kAsciiToEbcdic[b[0]]);
            continue;
        }
        // The index rule and one direct table take the place of the ranges used by the other steps
        // into shift sets. A negative index or one past the table gives 0x4148.
        int index = host_of_ksc_index(b[0], b[1]);
        if (!mode)
            out.put(start_byte(out.set));
        mode = true;
        out.put2(index < 0 ? 0x4148 : step.aux[0].at(size_t(index), 0x4148));
    }
    out.double_mode = mode;
    DONE;
}

HANDLER(h_sjis_to_host)
{
    bool mode = out.double_mode;
    EACH_CHARACTER(b, length) {
        if (length == 1) {
            if (mode)
                out.put(end_byte(out.set));
            mode = false;
            unsigned char c = b[0];
            // 0x5C must be tested first: the ASCII table would give 0xE0 for it, while this target
            // uses 0xB2. Bytes 0xA1 to 0xDF index a byte table from 0xA1, and the remaining high
            // bytes give 0x6F.
            out.put(c == 0x5C                  ? 0xB2
                    : c >= 0xA1 && c <= 0xDF   ? step.aux[1].byte_at(c - 0xA1u, 0x6F)
                    : c >= 0x80                ? 0x6F
                                               : kAsciiToEbcdic[c]);
            continue;
        }
        int index = host_of_sjis_index(two_bytes(b));
        if (!mode)
            out.put(start_byte(out.set));
        mode = true;
        out.put2(index < 0 ? 0x426F : step.aux[0].at(size_t(index), 0x426F));
    }
    out.double_mode = mode;
    DONE;
}

HANDLER(h_host_to_sjis)
{
    unsigned char *begin = out.at;
    for (unsigned i = 0; i < n && out.room(4) && in.pos < in.size; ++i) {
        while (in.pos < in.size && (in.start[in.pos] == start_byte(in.set) || in.start[in.pos] == end_byte(in.set)))
            in.double_mode = in.start[in.pos++] == start_byte(in.set);
        const unsigned char *b;
        unsigned length = next_char(in, &b);
        if (length == 0)
            break;
        if (length == 1) {
            // Single bytes use a byte table of this step and not the general EBCDIC table, since
            // this set has its own single-byte characters.
            out.put(step.aux[0].byte_at(b[0], '?'));
            continue;
        }
        int index = sjis_of_host_index(two_bytes(b));
        // A negative index and an empty table entry are both folded to 0 and then replaced by
        // 0x8148.
        uint16_t code = index < 0 ? 0 : step.aux[1].at(size_t(index), 0);
        out.put2(code ? code : 0x8148);
    }
    return size_t(out.at - begin);
}

// A zero stands for no table, and build_plan skips it. The step table that uses this is read up to
// the row whose source is 0, so that row must stay last. find_step takes the first row that fits,
// so the order of rows counts if a pair is ever entered twice.
#define NO_AUX {0, 0, 0, 0}

// The steps this data supports; the handler number is the row of the full table.
const Step kSteps[] = {
    {1, 1, 0, 99, 0, NO_AUX},
    {2, 997, 1, 5, 0, NO_AUX},
    {997, 2, 2, 10, 0, NO_AUX},
    {870, 799, 3, 8, 0, {kCodeOfUnicode, 0, 0, 0}},
    {799, 870, 4, 1, 0, {kUnicodeOfCode, 0, 0, 0}},
    {1, 829, 5, 1, 0, NO_AUX},   {1, 830, 6, 1, 0, NO_AUX},   {1, 832, 7, 1, 0, NO_AUX},
    {829, 1, 8, 10, 0, NO_AUX},  {830, 1, 9, 10, 0, NO_AUX},
    {830, 832, 10, 1, 0, NO_AUX},
    {832, 1, 11, 10, 0, NO_AUX},
    {832, 830, 12, 1, 0, NO_AUX},
    {832, 833, 13, 2, 0, {kHostOfSjis, kHostOfHalfWidth, 0, 0}},
    {833, 832, 14, 5, 0, {kSjisOfHostByte, kSjisOfHost, 0, 0}},
    {829, 830, 17, 1, 0, NO_AUX},
    {833, 835, 19, 1, 0, NO_AUX},
    {835, 833, 20, 1, 0, NO_AUX},
    {830, 829, 18, 2, 0, NO_AUX},
    {870, 832, 21, 1, 0, {kJisOfUnicodePairs, kJisOfUnicodeLow, kJisOfUnicodeHigh, 0}},
    {832, 870, 22, 1, 0, {kUnicodeOfJis, 0, 0, 0}},
    {836, 832, 23, 1, 0, NO_AUX},
    {832, 836, 24, 1, 0, NO_AUX},
    {1, 840, 25, 1, 0, NO_AUX},  {840, 1, 26, 10, 0, NO_AUX},
    {845, 840, 29, 10, 0, {kKscOfJohabSyllables, kJohabOfKscJamo, 0, 0}},
    {840, 845, 30, 1, 0, {kKscOfJohabSyllables, kJohabOfKscJamo, 0, 0}},
    {845, 1, 31, 10, 0, NO_AUX}, {1, 845, 32, 1, 0, NO_AUX},
    {840, 842, 27, 2, 0, {kHostOfKsc, 0, 0, 0}},
    {842, 840, 28, 5, 0, {kKscOfHostRanges, 0, 0, 0}},
    {870, 840, 33, 1, 0, {kKscOfUnicode0, kKscOfUnicode0 + 1, kKscOfUnicode0 + 2, kKscOfUnicode0 + 3}},
    {840, 870, 34, 1, 0, {kUnicodeOfKsc, 0, 0, 0}},
    {1, 850, 35, 1, 0, NO_AUX},  {850, 1, 36, 10, 0, NO_AUX},
    {851, 850, 39, 1, 0, NO_AUX},
    {850, 851, 40, 1, 0, NO_AUX},
    {870, 850, 37, 1, 0, {kGbOfUnicodePairs, kGbOfUnicodeLow, kGbOfUnicodeHigh, 0}},
    {850, 870, 38, 1, 0, {kUnicodeOfGb, 0, 0, 0}},
    {853, 850, 43, 1, 0, {kGbOfHostRanges, 0, 0, 0}},
    {850, 853, 44, 1, 0, {kHostOfGbRanges, 0, 0, 0}},
    {864, 865, 61, 3, 0, {kBig5OfHostRanges, 0, 0, 0}},
    {865, 864, 62, 4, 0, {kHostOfBig5Ranges, 0, 0, 0}},
    {870, 852, 41, 1, 0, {kGbkOfUnicodePairs, kGbkOfUnicodeLow, kGbkOfUnicodeHigh, 0}},
    {852, 870, 42, 1, 0, {kUnicodeOfGbk, 0, 0, 0}},
    {1, 860, 45, 1, 0, NO_AUX},  {860, 1, 46, 10, 0, NO_AUX},
    {865, 1, 47, 10, 0, NO_AUX}, {1, 865, 48, 1, 0, NO_AUX},
    {860, 865, 49, 7, 0, {kBig5OfCns, 0, 0, 0}},
    {865, 860, 50, 2, 0, {kCnsOfBig5Low, kCnsOfBig5High, 0, 0}},
    {864, 860, 63, 4, 0, {kCnsPlane1OfHostRanges, kCnsPlane2OfHostRanges, 0, 0}},
    {860, 864, 64, 7, 0, {kHostOfCnsPlane1Ranges, kHostOfCnsPlane2Ranges, 0, 0}},
    {1, 863, 51, 1, 0, NO_AUX},  {863, 1, 52, 10, 0, NO_AUX},
    {1, 861, 53, 1, 0, NO_AUX},  {861, 1, 54, 10, 0, NO_AUX},
    {1, 862, 55, 1, 0, NO_AUX},  {862, 1, 56, 10, 0, NO_AUX},
    {870, 865, 57, 1, 0, {kBig5OfUnicodePairs, kBig5OfUnicodeLow, kBig5OfUnicodeHigh, 0}},
    {865, 870, 58, 1, 0, {kUnicodeOfBig5, 0, 0, 0}},
    {863, 865, 65, 7, 0, {kBig5OfCns, 0, 0, 0}},
    {865, 863, 66, 2, 0, {kCnsOfBig5Low, kCnsOfBig5High, 0, 0}},
    {863, 860, 67, 1, 0, NO_AUX},
    {860, 863, 68, 1, 0, NO_AUX},
    {866, 1, 69, 10, 0, NO_AUX}, {1, 866, 70, 1, 0, NO_AUX},
    {0, 0, 0, 0, 0, NO_AUX},
};

// Rows share a handler where only the tables or the template arguments differ. A row without a
// handler gives null, which build_plan turns into status 23, so convert can call the result for a
// finished plan without testing it. A new row in the step table needs a case here.
Handler handler_of(uint16_t row)
{
    switch (row) {
    case 0: return h_single_byte;
    case 1: return h_double_high;
    case 2: return h_single_high;
    case 3: return h_utf8_to_single;
    case 4: return h_single_to_utf8;
    case 5: case 6: case 7: case 25: case 32: case 35: case 45: case 48: case 51: case 53: case 55: case 70:
        return h_ascii_in;
    case 8: case 9: case 11: case 26: case 31: case 36: case 46: case 47: case 52: case 54: case 56: case 69:
        return h_ascii_out;
    case 10: return h_euc_to_sjis;
    case 12: return h_sjis_to_euc;
    case 13: return h_sjis_to_host;
    case 14: return h_host_to_sjis;
    case 17: return h_copy_characters;
    case 19: return h_host_single_bytes<kLatinToKanaHost>;
    case 20: return h_host_single_bytes<kKanaToLatinHost>;
    case 18: return h_copy_without_planes;
    case 21: return h_utf8_to_sjis;
    case 22: return h_sjis_to_utf8;
    case 23: case 24: case 39: case 40: return h_swap_line_ends;
    case 27: return h_ksc_to_host;
    case 28: return h_shift_to_double<0xA1A9>;
    case 29: return h_johab_to_ksc;
    case 30: return h_ksc_to_johab;
    case 33: return h_utf8_to_ksc;
    case 34: return h_double_to_utf8<ksc_index>;
    case 37: case 41: return h_utf8_to_double<0xA3BF>;
    case 38: return h_double_to_utf8<gb_index>;
    case 43: return h_shift_to_double<0xA3BF>;
    case 44: return h_double_to_shift<0x426F>;
    case 61: return h_shift_to_double<0xA148>;
    case 62: return h_double_to_shift<0x426F>;
    case 42: return h_double_to_utf8<gbk_index>;
    case 49: return h_euctw_to_big5<false>;
    case 50: return h_big5_to_euctw<false>;
    case 65: return h_euctw_to_big5<true>;
    case 66: return h_big5_to_euctw<true>;
    case 57: return h_utf8_to_double<0xA148>;
    case 58: return h_double_to_utf8<big5_index>;
    case 63: return h_host_to_euctw;
    case 64: return h_euctw_to_host;
    case 67: return h_drop_plane_prefix;
    case 68: return h_add_plane_prefix;
    default: return nullptr;
    }
}

// ---- Resolved plans, kept in the context for the last pair of sets and its reverse ----

struct Plan {
    const ObjectTable *table = nullptr;
    uint16_t source = 0, target = 0;
    int count = 0;
    // A resolved step may point at this member, so a plan is built in place on the heap and handed
    // on by pointer, never copied.
    Step synthetic = {};                      // the hop a fallback route makes up
    Resolved steps[kMaxPlanSteps];
    const Charset *sets[kMaxPlanSteps + 1];   // the set at each end of each step
};

// Stands for "no connection" in the search for the cheapest chain. A chain whose costs add up to
// 127 or more counts as unreachable, so step costs have to stay well below it.
constexpr uint8_t kNoStep = 127;

// Finds, loads and views the auxiliary objects and the sets between the steps; status 23
// when one is missing, 8 when there is no chain.
bool build_plan(ObjectTable *table, const Charset *from, const Charset *to, Plan *plan, lxctx *context)
{
    int16_t s = int16_t(from->number), t = int16_t(to->number);
    const Planner &planner = built_in_planner();
    const Step *chain[kMaxPlanSteps + 1] = {nullptr};
    int32_t status = 0;
    bool single_from = !is_multibyte(from), single_to = !is_multibyte(to);
    // UTF-8 to or from a single-byte set skips the search by cost and takes the one generic step
    // directly. The rest of the chain array is null, so the chain ends after it.
    if ((s == 870 && single_to) || (t == 870 && single_from)) {
        int16_t a = single_from ? kAnySingleByte : 870, b = single_to ? kAnySingleByte : 870;
        for (const Step *step = planner.steps; step->source; ++step)
            if (step->source == a && step->target == b) {
                chain[0] = step;
                break;
            }
        status = chain[0] ? 0 : 8;
    } else {
        // A single-byte set that no step names is planned as the single-byte end.
        int16_t a = single_from && position_in_list(s, planner.ids) < 0 ? kAnySingleByte : s;
        int16_t b = single_to && position_in_list(t, planner.ids) < 0 ? kAnySingleByte : t;
        // The target is passed before the source here and in the fallback. Only status 8, no
        // chain, leads on to the fallback; its made-up step is kept in the plan because the chain
        // refers to it.
        plan_steps(planner, b, a, chain, &status);
        if (status == 8)
            fallback_plan(planner, b, a, chain, &plan->synthetic, &status, [table](int16_t id) {
                // The generic single-byte end has no object of its own to load and always counts
                // as present. Other ids are looked up by their absolute value.
                return id == kAnySingleByte || charset_by_number(table, uint16_t(id < 0 ? -id : id), nullptr) != nullptr;
            });
    }
    if (status) {
        if (context)
            context->status = status;
        return false;
    }
    plan->table = table;
    plan->source = from->number;
    plan->target = to->number;
    plan->count = 0;
    plan->sets[0] = from;
    // Each pass relies on sets[k] from the pass before it, because the packed table for a
    // single-byte source reads that set. The set at the far end is therefore stored before the
    // next pass begins.
    for (int k = 0; chain[k]; ++k) {
        const Step *step = chain[k];
        Resolved &r = plan->steps[k];
        r.step = step;
        for (int a = 0; a < 4; ++a) {
            r.aux[a] = Aux{};
            if (!step->aux[a])
                continue;
            bool missing;
            unsigned p = find_by_number(table, step->aux[a], kAuxiliary, &missing);
            const unsigned char *object = missing ? nullptr : get_object(table, p, context);
            if (!object) {
                // Whether the number is not found or the object fails to load, the caller sees 23,
                // even if get_object has stored something else.
                if (context)
                    context->status = 23;
                return false;
            }
            r.aux[a] = aux_view(object, object_size(table, p));
        }
        if (step->handler == 4) {
            r.packed.resize(256);
            for (unsigned b = 0; b < 256; ++b)
                r.packed[b] = pack_utf8(single_byte_value(plan->sets[k], r.aux[0], uint8_t(b)));
        } else if (step->handler == 22) {
            // One entry for each single byte and each pair, 65792 in all or about 257 KB. The cost
            // is paid once per plan, and the conversion itself then needs one lookup per
            // character.
            r.packed.resize(256 + 65536);
            for (unsigned b = 0; b < 256; ++b)
                r.packed[b] = pack_utf8(sjis_value(r.aux[0], b, 0, false));
            for (unsigned c = 0; c < 65536; ++c)
                r.packed[256 + c] = pack_utf8(sjis_value(r.aux[0], c >> 8, c & 0xFF, true));
        }
        // The last step ends at the caller's set, even when the step names only the generic
        // single-byte end. In the middle of a chain that end names no particular set, so the plan
        // is refused.
        const Charset *end = !chain[k + 1] ? to
                             : step->target == kAnySingleByte ? nullptr
                                                               : charset_by_number(table, uint16_t(step->target), nullptr);
        if (!end || !handler_of(step->handler)) {
            if (context)
                context->status = 23;
            return false;
        }
        plan->sets[k + 1] = end;
        plan->count = k + 1;
    }
    // An empty chain counts as a failure, since convert needs at least one step to produce output.
    return plan->count > 0;
}

// A new plan, or null (status 5 when memory runs out).
std::unique_ptr<Plan> new_plan(ObjectTable *table, const Charset *from, const Charset *to, lxctx *context)
{
    // Both ways of running out of memory are covered: a null result from this allocation and the
    // exception thrown when the packed tables grow.
    std::unique_ptr<Plan> plan(new (std::nothrow) Plan);
    try {
        if (plan && build_plan(table, from, to, plan.get(), context))
            return plan;
    } catch (const std::bad_alloc &) {
        // Dropping the plan marks the memory failure for the test below. When build_plan returns
        // false the plan is still held there, so the status it has set is not overwritten.
        plan.reset();
    }
    if (!plan && context)
        context->status = LX_STATUS_NO_DATA;
    return nullptr;
}

// The context's plan for the pair, made (with its reverse) when neither entry holds it; without
// a context the plan lives in `temporary`.
const Plan *plan_for(ObjectTable *table, const Charset *from, const Charset *to, lxctx *context,
                     std::unique_ptr<Plan> *temporary)
{
    // The result belongs to the caller's pointer and is built anew on each such call, so callers
    // that convert often gain from passing a context.
    if (!context) {
        *temporary = new_plan(table, from, to, nullptr);
        return temporary->get();
    }
    for (void *entry : context->plans) {
        const auto *p = static_cast<const Plan *>(entry);
        // The object table is part of the key, because the same two set numbers may stand for
        // different objects in another table.
        if (p && p->table == table && p->source == from->number && p->target == to->number)
            return p;
    }
    // The new plan is made before the old ones are released, so a failure leaves the cached pair
    // usable. A pointer returned earlier ends its life at the release below.
    std::unique_ptr<Plan> plan = new_plan(table, from, to, context);
    if (!plan)
        return nullptr;
    release_plans(context);
    // The reverse is prepared without a context, so a direction that cannot be planned does not
    // disturb the status. The entry is then null, and the lookup above passes over it.
    context->plans[1] = new_plan(table, to, from, nullptr).release();
    context->plan_cache[0][0] = from->number;
    context->plan_cache[0][1] = to->number;
    context->plan_cache[1][0] = to->number;
    context->plan_cache[1][1] = from->number;
    context->plans[0] = plan.release();
    return static_cast<const Plan *>(context->plans[0]);
}

// ---- Counting and copying whole characters ----

Stream stream_over(const Charset *set, const unsigned char *bytes, size_t size)
{
    // The values follow the order of the members. The stream starts in single-byte mode, so
    // whoever continues inside a double-byte run has to set double_mode afterwards, as convert
    // does between steps.
    return {set, bytes, size, 0, !is_multibyte(set), is_shift_set(set), false, set->object + 760};
}

// Whole characters from the stream's position, at most `limit` of them; shift bytes switch
// the mode and count with the character after them. Returns the characters, and their bytes
// in `bytes`.
unsigned count_group(const Stream &s, unsigned limit, size_t *bytes, bool *end_mode)
{
    *end_mode = s.double_mode;
    size_t at = s.pos;
    unsigned n = 0;
    if (s.single) {
        // Every byte is a character here, so the count is just the smaller of the limit and what
        // is left.
        size_t k = std::min(size_t(limit), s.size - at);
        *bytes = k;
        return unsigned(k);
    }
    bool mode = s.double_mode;
    while (n < limit && at < s.size) {
        size_t length;
        if (s.shift && s.start[at] == start_byte(s.set)) {
            // A shift byte and its character are counted as one, so that a group never ends
            // between them. With a width of 2, a start byte, two double characters, an end byte
            // and a single one measure 3, 2 and 2 bytes: three characters in seven bytes.
            length = 1 + std::max(1u, max_bytes(s.set));
            mode = true;
        } else if (s.shift && s.start[at] == end_byte(s.set)) {
            length = 2;
            mode = false;
        } else if (s.shift) {
            length = mode ? std::max(1u, max_bytes(s.set)) : 1;
        } else {
            length = (s.lengths[2 * s.start[at]] & 3u) + 1;
        }
        // A character cut off by the end is not counted, nor does its shift byte change the mode
        // that is reported. If it is the first one the result is 0, which ends convert's loop.
        if (at + length > s.size)
            break;
        at += length;
        ++n;
        *end_mode = mode;
    }
    *bytes = at - s.pos;
    return n;
}

// Copies whole characters of one set, shift bytes kept consistent; status 6 when some did
// not fit.
size_t copy_characters(unsigned char *destination, size_t size, const unsigned char *source, size_t length,
                       const Charset *set, lxctx *context)
{
    size_t in = 0, out = 0;
    // Two modes are kept apart: what the source has announced and what has been written. A shift
    // byte goes out only when a character of the other kind follows, so repeated or empty shift
    // pairs disappear from the copy.
    bool shift = is_shift_set(set), source_double = false, written_double = false;
    unsigned width = std::max(1u, max_bytes(set));
    while (in < length) {
        if (shift && (source[in] == start_byte(set) || source[in] == end_byte(set))) {
            source_double = source[in] == start_byte(set);
            ++in;
            continue;
        }
        size_t n = shift ? (source_double ? width : 1) : length_class(set, source[in]) + 1;
        if (in + n > length)
            break;
        // Besides the character this counts the shift byte it may need and one byte kept free to
        // end double-byte mode. With a width of 2 the first double character needs 4 bytes and the
        // next one 3.
        size_t need = n + (shift && source_double != written_double ? 1 : 0) + (shift && source_double ? 1 : 0);
        if (out + need > size) {
            if (context)
                context->status = LX_STATUS_TRUNCATED;
            break;
        }
        if (shift && source_double != written_double) {
            destination[out++] = source_double ? start_byte(set) : end_byte(set);
            written_double = source_double;
        }
        // The two ranges must not overlap, as memcpy requires.
        std::memcpy(destination + out, source + in, n);
        out += n;
        in += n;
    }
    // Also reports a source that ends inside a character, since that character was not copied. A
    // status that is already set stays.
    if (in < length && context && context->status == 0)
        context->status = LX_STATUS_TRUNCATED;
    // The byte reserved for each double character guarantees room for this one.
    if (written_double && out < size)
        destination[out++] = end_byte(set);
    return out;
}

}  // namespace

// Bytes outside ASCII give 0x6F, which is also what the table gives for the question mark.
uint8_t ascii_to_ebcdic(unsigned char ascii) { return ascii < 128 ? kAsciiToEbcdic[ascii] : 0x6F; }
uint8_t ebcdic_to_ascii_byte(unsigned char ebcdic) { return ebcdic_to_ascii()[ebcdic]; }

const Step *step_table() { return kSteps; }

int build_identifier_list(int16_t *list, int count, const Step *steps)
{
    // The entries up to count are kept, so a list can be extended. Clearing the rest supplies the
    // zero that ends the list.
    for (int i = count; i < 64; ++i)
        list[i] = 0;
    // Ids are added in the order they first appear, source before target. At most 63 are taken so
    // that a zero remains at the end; further ids would be dropped without notice and their steps
    // could then not be planned.
    for (const Step *step = steps; step->source; ++step)
        for (int16_t id : {step->source, step->target})
            if (position_in_list(id, list) < 0 && count < 63)
                list[count++] = id;
    return count;
}

// The search stops at the first zero, so id 0 is never found.
int position_in_list(int16_t id, const int16_t *list)
{
    for (int i = 0; i < 63 && list[i]; ++i)
        if (list[i] == id)
            return i;
    return -1;
}

// Both arguments are positions in the planner's id list, not set numbers. The first matching row
// is returned, or null when the two sets are not directly connected.
const Step *find_step(const Planner &planner, int from, int to)
{
    for (const Step *step = planner.steps; step->source; ++step)
        if (step->source == planner.ids[from] && step->target == planner.ids[to])
            return step;
    return nullptr;
}

// A shortest-path search from the source over all known sets. The plan array needs room for
// kMaxPlanSteps pointers and a closing null. It stays empty with status 8 on any early return,
// because the steps are written only once the whole chain is known to fit.
void plan_steps(const Planner &planner, int16_t target, int16_t source, const Step **plan, int32_t *status)
{
    *status = 8;
    plan[0] = nullptr;
    int s = position_in_list(source, planner.ids), t = position_in_list(target, planner.ids);
    if (s < 0 || t < 0)
        return;
    int n = planner.count;
    unsigned distance[64];
    int before[64];
    bool done[64] = {false};
    for (int i = 0; i < n; ++i) {
        const Step *step = find_step(planner, s, i);
        // Starts with the direct connections. From 870, set 832 begins at 1, while 833 begins at
        // kNoStep because no row leads there directly.
        distance[i] = step ? step->cost : kNoStep;
        before[i] = s;
    }
    done[s] = true;
    for (int round = 0; round < n - 1; ++round) {
        int best = -1;
        for (int i = 0; i < n; ++i)
            if (!done[i] && distance[i] < kNoStep && (best < 0 || distance[i] < distance[best]))
                best = i;
        // The sets that remain cannot be reached from the source.
        if (best < 0)
            break;
        done[best] = true;
        for (int i = 0; i < n; ++i) {
            if (done[i])
                continue;
            const Step *step = find_step(planner, best, i);
            // With 832 settled at 1 and a step of cost 2 from there to 833, the candidate is 3 and
            // replaces 127. A missing step adds 127 and so stays beyond the limit tested after the
            // loops.
            unsigned candidate = distance[best] + (step ? step->cost : kNoStep);
            // Greater or equal: among equal totals the chain found last wins.
            if (distance[i] >= candidate) {
                before[i] = best;
                distance[i] = candidate;
            }
        }
    }
    if (distance[t] >= kNoStep)
        return;
    const Step *reversed[kMaxPlanSteps];
    int count = 0;
    // Walks back from the target over the recorded predecessors, so the steps are collected in
    // reverse and turned round below. For 870 to 833 it finds 832 to 833 first and then 870 to
    // 832.
    for (int at = t; at != s;) {
        const Step *step = find_step(planner, before[at], at);
        if (!step)
            return;
        // A step between an id and its own negative is walked over but not put in the plan, and it
        // does not count towards the limit.
        if (step->target != -step->source) {
            if (count == kMaxPlanSteps)
                return;
            reversed[count++] = step;
        }
        at = before[at];
    }
    for (int i = 0; i < count; ++i)
        plan[i] = reversed[count - 1 - i];
    plan[count] = nullptr;
    *status = 0;
}

namespace {

// The array must end in a null pointer.
int plan_length(const Step *const *plan)
{
    int n = 0;
    while (plan[n])
        ++n;
    return n;
}

int16_t absolute(int16_t id)
{
    return int16_t(id < 0 ? -id : id);
}

}  // namespace

// Joins a chain from the step table to one made-up step through a set in the middle. For source
// 840 and target 37 the middle is 1, so the plan is the table's step 840 to 1 followed by a
// made-up 1 to 37. The plan keeps a pointer to the synthetic step, which therefore has to live as
// long as the plan.
void fallback_plan(const Planner &planner, int16_t target, int16_t source, const Step **plan, Step *synthetic,
                   int32_t *status, const std::function<bool(int16_t)> &loadable)
{
    // Only positive ids are checked at this point; negative ones are settled further down, once it
    // is known where the chain ends.
    if ((source > 0 && !loadable(source)) || (target > 0 && !loadable(target))) {
        *status = 7;
        return;
    }
    // Between two sets of 800 and above no step can be made up, and the status is left as the
    // caller had it.
    const int16_t at = absolute(target), as = absolute(source);
    if (at >= 800 && as >= 800)
        return;
    // The cheapest step that leaves the source for a set below 800 (or, towards a target of
    // 800 and above, that reaches the target from one), the first of equal cost; set 1 without.
    int16_t middle = 1;
    unsigned best = 256;
    for (const Step *step = planner.steps; step->source; ++step) {
        const bool fits = at < 800 ? step->source == as && absolute(step->target) < 800
                                   : step->target == at && absolute(step->source) < 800;
        // The strict comparison keeps the first of several equal costs, so the order of the table
        // decides ties.
        if (fits && step->cost < best) {
            best = step->cost;
            middle = at < 800 ? step->target : step->source;
        }
    }
    *synthetic = Step{};
    // Runs again only when the chosen middle set cannot be loaded. It is then replaced by set 1,
    // and if that fails as well the function ends with status 8, so the loop cannot go on for
    // ever.
    for (;;) {
        int32_t st = 8;
        if (at < 800) {
            plan_steps(planner, middle, source, plan, &st);
            const int n = st == 0 ? plan_length(plan) : kMaxPlanSteps;
            // One place has to stay free for the made-up step, so a chain that already fills the
            // plan is refused like a missing one.
            if (n >= kMaxPlanSteps) {
                *status = 8;
                return;
            }
            // The set where the table's chain ends. With an empty chain that is the source itself,
            // and the made-up step is then the whole plan.
            const int16_t last = n > 0 ? plan[n - 1]->target : source;
            int16_t from = last, to = target;
            // When the ends of the made-up step differ in sign, one of them is replaced by a set
            // that can be loaded: the middle set for a negative source, or the target's absolute
            // value for a negative target, with the negative middle as the last resort.
            if (source < 0 && target > 0 && last <= 0) {
                if (!loadable(middle)) {
                    if (middle == 1) {
                        *status = 8;
                        return;
                    }
                    middle = 1;
                    continue;
                }
                from = middle;
            } else if (source > 0 && target < 0 && last > 0) {
                if (loadable(at))
                    to = at;
                else
                    from = int16_t(-middle);
            }
            synthetic->source = from;
            synthetic->target = to;
            plan[n] = synthetic;
            plan[n + 1] = nullptr;
        } else {
            const Step *tail[kMaxPlanSteps + 1] = {nullptr};
            // Towards a target of 800 and above the made-up step comes first, so the chain is
            // planned into a separate array and then moved up by one place.
            plan_steps(planner, target, middle, tail, &st);
            const int n = st == 0 ? plan_length(tail) : kMaxPlanSteps;
            if (n >= kMaxPlanSteps) {
                *status = 8;
                return;
            }
            // The range includes the closing null, so the moved chain is still ended properly.
            for (int i = 0; i <= n; ++i)
                plan[i + 1] = tail[i];
            const int16_t first = n > 0 ? plan[1]->source : target;
            int16_t from = source, to = first;
            if (source > 0 && target < 0 && first < 0) {
                if (!loadable(middle)) {
                    if (middle == 1) {
                        *status = 8;
                        return;
                    }
                    middle = 1;
                    continue;
                }
                to = middle;
            } else if (source < 0 && target > 0 && first > 0) {
                if (loadable(as))
                    from = as;
                else
                    to = int16_t(-middle);
            }
            synthetic->source = from;
            synthetic->target = to;
            plan[0] = synthetic;
        }
        *status = 0;
        return;
    }
}

const Planner &built_in_planner()
{
    // Made on first use and shared from then on; the language guards the initialisation against
    // several threads. It is not changed afterwards.
    static const Planner planner = [] {
        Planner p{};
        p.steps = kSteps;
        p.count = build_identifier_list(p.ids, 0, kSteps);
        return p;
    }();
    return planner;
}

void release_plans(lxctx *context)
{
    // The context stores untyped pointers, so the cast is needed for the plan's destructor to run.
    // Clearing the entries makes a second call harmless. The set numbers in plan_cache are left as
    // they are.
    for (void *&entry : context->plans) {
        delete static_cast<Plan *>(entry);
        entry = nullptr;
    }
}

namespace {

// The sets of the compatibility table, and the pairs it holds beyond each set with itself and
// the ASCII set with every set but those listed.
const int16_t kCompatibleIds[] = {
    1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 31, 32, 33, 34, 35, 36, 37,
    38, 39, 40, 41, 42, 43, 44, 50, 61, 70, 72, 81, 82, 90, 91, 92, 93, 94, 95, 110, 113, 114, 140, 150, 152, 153,
    154, 155, 156, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 170, 171, 172, 173, 174, 175, 176, 177, 178,
    179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 190, 191, 192, 193, 194, 195, 196, 197, 201, 202, 203, 204,
    205, 206, 207, 210, 211, 221, 222, 223, 224, 225, 231, 235, 239, 241, 251, 261, 262, 263, 264, 265, 266, 267,
    277, 278, 279, 351, 352, 353, 354, 368, 380, 381, 382, 383, 384, 385, 386, 390, 401, 500, 504, 505, 506, 507,
    508, 509, 511, 514, 554, 555, 556, 557, 558, 559, 560, 561, 563, 565, 566, 567, 590, 797, 829, 830, 832, 836,
    840, 845, 850, 851, 860, 861, 862, 863, 865, 866, 870, 997};
// Exceptions to the rule that the first row, set 1, accepts every listed set.
const int16_t kNotAscii[] = {5,   6,   8,   42,  70,  72,  90,  91,  92,  93,  94,  95,  180, 181, 182, 183, 184, 185,
                             186, 187, 188, 194, 210, 211, 221, 222, 223, 224, 225, 231, 235, 239, 277, 278, 381};
// Each pair holds in the written direction only: 2 with 82 is listed but 82 with 2 is not, so a
// relation that holds both ways needs two entries. Both numbers must appear in the id list, since
// their positions are used as indexes without a test.
const int16_t kCompatiblePairs[][2] = {
    {2, 82},    {2, 251},   {31, 178},  {36, 61},   {36, 500},  {92, 187},  {158, 159}, {159, 158}, {162, 262},
    {163, 263}, {164, 264}, {165, 265}, {166, 266}, {176, 191}, {187, 92},  {191, 176}, {193, 195}, {251, 2},
    {251, 82},  {262, 162}, {263, 163}, {264, 164}, {265, 165}, {266, 166}, {277, 184}, {277, 210}, {277, 211},
    {277, 381}, {351, 352}, {352, 351}, {353, 354}, {354, 353}, {380, 382}, {505, 555}, {506, 556}, {508, 558},
    {554, 504}, {555, 505}, {556, 506}, {557, 507}, {558, 508}, {559, 509}, {561, 511}, {565, 566}, {566, 565},
    {832, 836}, {836, 832}, {850, 851}, {851, 850}, {860, 861}, {860, 863}, {861, 860}, {861, 863}, {863, 860},
    {863, 861}};
constexpr size_t kIdCount = sizeof kCompatibleIds / sizeof kCompatibleIds[0];
// One bit for each of the 177 ids, rounded up to whole bytes: 23 bytes hold 184 bits. A list
// longer than that would need wider rows.
constexpr size_t kRowBytes = 23;

int id_index(int id)
{
    // Bisection, so the id list must stay in ascending order. Its first entry must also remain 1,
    // because the matrix treats row 0 as that set.
    const int16_t *found = std::lower_bound(std::begin(kCompatibleIds), std::end(kCompatibleIds), id);
    return found != std::end(kCompatibleIds) && *found == id ? int(found - kCompatibleIds) : -1;
}

// One row of bits per set, the lowest bit of a byte first.
const std::vector<uint8_t> &compatibility_matrix()
{
    static const std::vector<uint8_t> matrix = [] {
        std::vector<uint8_t> m(kIdCount * kRowBytes, 0);
        // Row a, column b: column 10 is bit 2 of the row's second byte. compatible reads the bits
        // by the same rule.
        auto set = [&m](int a, int b) { m[size_t(a) * kRowBytes + size_t(b) / 8] |= uint8_t(1u << (b % 8)); };
        for (size_t i = 0; i < kIdCount; ++i) {
            set(int(i), int(i));
            if (std::find(std::begin(kNotAscii), std::end(kNotAscii), kCompatibleIds[i]) == std::end(kNotAscii))
                set(0, int(i));
        }
        for (const auto &pair : kCompatiblePairs)
            set(id_index(pair[0]), id_index(pair[1]));
        return m;
    }();
    return matrix;
}

}  // namespace

int compatible(int a, int b)
{
    // A set matches itself even when its number is not in the list.
    if (a == b)
        return 1;
    // A zero stands in no list. Set 1 in first place accepts it, so (1, 0) gives 1 while (0, 1)
    // gives 0.
    if (a == 0 || b == 0)
        return a == 1;
    int row = id_index(a), column = id_index(b);
    if (row < 0 || column < 0)
        return 0;
    return (compatibility_matrix()[size_t(row) * kRowBytes + size_t(column) / 8] >> (column % 8)) & 1;
}

unsigned max_character_width(const Charset *set, const Charset *second, int32_t *status)
{
    // The second set only has to be present; the width is taken from the first alone. The status
    // is written on this failure and otherwise left untouched.
    if (!set || !second) {
        *status = 7;
        return 0;
    }
    if (!is_multibyte(set))
        return 1;
    // The extra byte is for the shift byte that may precede a character.
    return max_bytes(set) + (is_shift_set(set) ? 1 : 0);
}

size_t emit_code(uint32_t code, CodeWriter *w)
{
    // Five bytes hold the longest case, a shift byte and a four-byte code.
    unsigned char bytes[5];
    size_t n = 0;
    if (w->shift && code < 256 && w->double_mode)
        bytes[n++] = w->shift_in;
    else if (w->shift && code >= 256 && !w->double_mode)
        bytes[n++] = w->shift_out;
    // Leading zero bytes are skipped, and the lowest byte is written after the loop in any case.
    // With shift bytes in use and the writer in single mode, 0x4142 gives the shift-out byte, 0x41
    // and 0x42, and returns 3.
    for (int shift = 24; shift > 0; shift -= 8)
        if (code >> shift)
            bytes[n++] = uint8_t(code >> shift);
    bytes[n++] = uint8_t(code);
    // Everything is put together first, so a code that does not fit writes nothing and leaves the
    // mode alone. The caller can tell by the result 0, because a written code has at least one
    // byte.
    if (size_t(w->end - w->at) < n)
        return 0;
    std::memcpy(w->at, bytes, n);
    w->at += n;
    if (w->shift)
        w->double_mode = code >= 256;
    return n;
}

size_t copy_in_set(char *destination_text, size_t size, const char *source_text, size_t length, const lxhnd *handle,
                   lxctx *context)
{
    auto *destination = reinterpret_cast<unsigned char *>(destination_text);
    const auto *source = reinterpret_cast<const unsigned char *>(source_text);
    if (context)
        context->consumed = 0;
    if (size == 0)
        return 0;
    // An empty source still yields a terminator, so 1 is returned while consumed stays 0.
    if (length == 0 || !source) {
        destination[0] = 0;
        return 1;
    }
    const Charset *set = charset_of(handle);
    const void *zero = std::memchr(source, 0, length);
    // Text ends at the first zero byte, or at the given length if there is none.
    size_t text = zero ? size_t(static_cast<const unsigned char *>(zero) - source) : length;
    size_t out, taken;
    if (set && is_shift_set(set)) {
        // The copy reports truncation in a context of its own, so the caller's status is not
        // changed.
        lxctx quiet{};
        out = copy_characters(destination, size, source, text, set, &quiet);
        taken = text;
    } else {
        out = std::min(text, size);
        if (set && is_multibyte(set)) {
            // Whole characters only.
            lxctx counted{};
            // Measures how many of the bytes that fit make up whole characters, so that the cut
            // does not fall inside one.
            count_characters(source_text, out, handle, &counted);
            out = counted.consumed;
        }
        taken = out;
        std::memmove(destination, source, out);
    }
    if (zero && taken == text)
        ++taken;   // the terminator reached counts as consumed
    // The terminator is added only if there is room and is included in the result. For "abc" with
    // its zero, a size of 10 returns 4 and a size of 3 returns 3 without a terminator; 4 bytes
    // count as consumed in both cases.
    if (out < size)
        destination[out++] = 0;
    if (context)
        context->consumed = uint32_t(taken);
    return out;
}

size_t convert(char *destination_text, const Charset *to, size_t size, const char *source_text, const Charset *from,
               size_t length, lxctx *context)
{
    auto *destination = reinterpret_cast<unsigned char *>(destination_text);
    const auto *source = reinterpret_cast<const unsigned char *>(source_text);
    if (context)
        context->status = LX_STATUS_GOOD;
    if (size == 0) {
        if (length && context)
            context->status = LX_STATUS_TRUNCATED;
        return 0;
    }
    size_t n = std::min(length, size);
    // Without both sets the bytes are copied as they are, cut to the smaller of length and size.
    // The same happens further down when no plan can be made, so the status and not the result
    // tells that nothing was converted.
    if (!to || !from) {
        if (context)
            context->status = LX_STATUS_MISSING_SET;
        std::memmove(destination, source, n);
        return n;
    }
    if (to->number == from->number) {
        if (!is_multibyte(to)) {
            if (n < length && context)
                context->status = LX_STATUS_TRUNCATED;
            std::memmove(destination, source, n);
            return n;
        }
        return copy_characters(destination, size, source, length, to, context);
    }
    if (!is_multibyte(to) && !is_multibyte(from)) {
        if (n < length && context)
            context->status = LX_STATUS_TRUNCATED;
        // Conversion in place works without a copy, because each byte is read before its own
        // position is written. When the ranges are merely shifted against each other, writing
        // could destroy bytes not yet read.
        if (destination != source && destination < source + n && source < destination + n) {
            std::vector<unsigned char> copy(source, source + n);
            for (size_t i = 0; i < n; ++i)
                destination[i] = code_byte(to, byte_code(from, copy[i]));
        } else {
            for (size_t i = 0; i < n; ++i)
                destination[i] = code_byte(to, byte_code(from, source[i]));
        }
        return n;
    }
    ObjectTable *table = context && context->objects ? static_cast<ObjectTable *>(const_cast<void *>(context->objects))
                                                     : current_table();
    std::unique_ptr<Plan> temporary;
    const Plan *plan = plan_for(table, from, to, context, &temporary);
    if (!plan) {
        std::memmove(destination, source, n);
        return n;
    }
    constexpr unsigned kGroup = 64;
    // Four bytes for each of 64 characters, the most a handler may write. Each step has its own
    // buffer because its output is the input of the next one.
    constexpr size_t kBuffer = 4 * kGroup;
    unsigned char buffers[kMaxPlanSteps][kBuffer];
    bool step_mode[kMaxPlanSteps] = {false};   // each step's output mode, group to group
    Stream in = stream_over(from, source, length);
    bool target_shift = is_shift_set(to), target_double = false;
    size_t out = 0;
    bool full = false;
    while (!full && in.pos < in.size) {
        size_t group_bytes;
        bool end_mode;
        unsigned group = count_group(in, kGroup, &group_bytes, &end_mode);
        // Input remains but holds no whole character, so the conversion ends before it.
        if (group == 0)
            break;
        // The steps work on a copy of the stream that ends with the group, so the first step
        // cannot read into the next one. The real stream moves on after all the steps are done.
        Stream step_in = in;
        step_in.size = in.pos + group_bytes;
        size_t produced = 0;
        for (int k = 0; k < plan->count; ++k) {
            const Resolved &r = plan->steps[k];
            bool start_mode = step_mode[k];
            Out o{plan->sets[k + 1], buffers[k], buffers[k] + kBuffer, start_mode};
            produced = handler_of(r.step->handler)(o, step_in, group, r);
            if (produced == 0)
                return out;
            // Keeps the mode in which this step's output ended, for its next group.
            step_mode[k] = o.double_mode;
            step_in = stream_over(plan->sets[k + 1], buffers[k], produced);
            // The next step reads this output from its beginning, so it needs the mode in which
            // the output began and not the one in which it ended. For a run carried over from the
            // previous group there is no start byte in the buffer to tell it.
            step_in.double_mode = start_mode;
        }
        in.pos += group_bytes;
        in.double_mode = end_mode;
        // The group goes out whole when it fits, else unit by unit, never split: a shift byte
        // goes with the character after it, and room is kept for the byte that ends
        // double-byte mode.
        if (!target_shift && out + produced <= size) {
            std::memcpy(destination + out, buffers[plan->count - 1], produced);
            out += produced;
            continue;
        }
        Stream last = step_in;
        while (last.pos < last.size) {
            size_t unit = 0;
            bool mode = target_double;
            if (target_shift)
                while (last.pos + unit < last.size &&
                       (last.start[last.pos + unit] == start_byte(to) || last.start[last.pos + unit] == end_byte(to)))
                    mode = last.start[last.pos + unit++] == start_byte(to);
            // The mode has to be set before the length is asked for, since char_length depends on
            // it for a shift set.
            last.double_mode = mode;
            size_t c = last.pos + unit < last.size ? char_length(last, last.pos + unit) : 0;
            if (last.pos + unit + c > last.size)
                c = 0;
            unit += c;
            // With a size of 4, a start byte and a double character take 3 bytes and one stays
            // reserved, so they fit. The next double character would need 3 + 2 + 1 = 6 and stops
            // the conversion; the closing byte then fills the fourth place.
            if (unit == 0 || out + unit + (target_shift && mode ? 1 : 0) > size) {
                if (context)
                    context->status = LX_STATUS_TRUNCATED;
                full = true;
                break;
            }
            std::memcpy(destination + out, last.start + last.pos, unit);
            out += unit;
            last.pos += unit;
            // The mode is taken over only after the unit is written, so a unit that did not fit
            // cannot cause a wrong closing byte below.
            target_double = mode;
        }
    }
    // Ends an open double-byte run; no terminator is added to the result.
    if (target_double && out < size)
        destination[out++] = end_byte(to);
    return out;
}

}  // namespace ulsm
