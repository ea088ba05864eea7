// Linguistic comparison and sort keys: byte order, the Thai key that puts a vowel written
// before its consonant after it, the Japanese key that orders kana by sound before voicing,
// size and script, and the accent-reversed key of Latin-1 texts, whose accents count from the
// end of the word.
#include "lx_sort.h"

#include "language_internal.h"
#include "lx_objects.h"
#include "msb_format.h"
#include "lx_text.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstdlib>
#include <cstring>

namespace ulsm {
namespace {

// ---- Work areas ----

// A zero-filled block for the routine; without one the routine is not run and 0 is given.
template <typename Routine>
int with_work_area(size_t size, Routine routine)
{
    // At least one byte is requested because calloc may answer a size of zero with null, and here
    // null has to mean that memory ran out. The zero fill is relied on: accent_compare reads past
    // the end of the shorter key and expects zeros there.
    auto *area = static_cast<unsigned char *>(std::calloc(1, size ? size : 1));
    if (!area)
        return 0;
    int result = routine(area);
    std::free(area);
    return result;
}

// Gives the offset of the first zero byte, or `length` when there is none, so the result never
// exceeds `length` and the text needs no terminator.
size_t stop_at_zero(const unsigned char *text, size_t length)
{
    const void *zero = std::memchr(text, 0, length);
    return zero ? size_t(static_cast<const unsigned char *>(zero) - text) : length;
}

// Bytes are compared unsigned, so values from 128 up sort after ASCII. Both buffers must be
// readable for `length` bytes; a length of 0 gives 0.
int compare_keys(const unsigned char *a, const unsigned char *b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Copies `text` through the byte map the handle's single-byte set chooses, when the set has one.
void fold_into(unsigned char *out, const unsigned char *text, size_t length, const lxhnd *handle, bool fold)
{
    // Without folding, without a set, or when the set has no map, this is a plain copy. One byte
    // gives one byte, so `out` needs exactly `length` bytes.
    const Charset *set = charset_of(handle);
    const unsigned char *map = fold && set ? byte_map(set) : nullptr;
    for (size_t i = 0; i < length; ++i)
        out[i] = map ? map[text[i]] : text[i];
}

// ---- The Thai key ----

unsigned thai_class(unsigned char b)
{
    // The class decides how thai_key files a byte: 1 follows its letter without moving the mark
    // position, 2 is a vowel written before its consonant, 3 is a mark kept in the second half of
    // the key, 4 and 5 are replaced by fixed values, and 0 is everything else, including ASCII.
    // The values are TIS-620 positions.
    if (b == 209 || (b >= 212 && b <= 217) || b == 237)
        return 1;
    if (b >= 224 && b <= 228)
        return 2;
    if (b >= 231 && b <= 235)
        return 3;
    if (b == 236)
        return 4;
    if (b == 207)
        return 5;
    return 0;
}

// The key has two halves: base bytes from 0, and marks from `length`, each at the offset of the
// base byte it belongs to. A difference in a mark therefore counts only when the base bytes agree.
// For 224 161 232 the base half becomes 161 224 0, the mark 232 lands at 3 + 1 = 4, and the key is
// 161 224 0 0 232 0, six bytes long.
size_t thai_key(unsigned char *out, size_t room, const unsigned char *text, size_t length, const lxhnd *,
                lxctx *context)
{
    if (room < 2 * length + 1 || room < 2) {
        if (context)
            context->status = LX_STATUS_TRUNCATED;
        return 0;
    }
    // Base bytes without a mark must read as 0 in the second half, and swaps or marks leave the
    // first half shorter than `length`, so the whole of `out` is cleared first.
    std::memset(out, 0, room);
    // `base` is the next free place in the first half; `mark` is the place of the base byte that a
    // following mark attaches to.
    size_t base = 0, mark = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char b = text[i];
        switch (thai_class(b)) {
        case 1:
            out[base++] = b;
            break;
        case 2:
            // The vowel and the byte after it change places, and the extra ++i keeps that byte
            // from being filed twice. A vowel that ends the text has nothing to change places with
            // and is filed as an ordinary byte.
            if (i + 1 < length) {
                out[base] = text[i + 1];
                out[base + 1] = b;
                mark = base + 1;
                base += 2;
                ++i;
                break;
            }
            [[fallthrough]];
        case 0:
            mark = base;
            out[base++] = b;
            break;
        case 3:
            out[length + mark] = b;
            break;
        case 4:
            // 31 sorts below the space and all printing characters. `mark` stays where it was, so
            // a later mark still belongs to the letter before.
            out[base++] = 31;
            break;
        case 5:
            mark = base;
            // 127 sorts after the ASCII letters and before every byte from 128 up.
            out[base++] = 127;
            break;
        }
    }
    if (context)
        context->consumed = uint32_t(length);
    out[length + mark + 1] = 0;
    // The key ends one byte after the last possible mark. `mark` is at most length - 1, so the
    // result is at most 2 * length + 1, which is the room demanded at the top.
    return length + mark + 2;
}

int thai_compare(const unsigned char *a, size_t a_length, const unsigned char *b, size_t b_length, bool fold_case,
                 bool stop, const lxhnd *handle, lxctx *context)
{
    if (stop) {
        a_length = stop_at_zero(a, a_length);
        b_length = stop_at_zero(b, b_length);
    }
    // Only the common length is turned into keys, because the mark half starts at `length` and the
    // two keys line up only if both use the same one. What is left of the longer text is settled
    // by the length test at the end.
    size_t n = std::min(a_length, b_length);
    // The area holds the two keys of 2n + 1 bytes each and, when folding, the two folded texts of
    // n bytes each behind them, at 4n + 2 and 5n + 2.
    int order = with_work_area(4 * n + 2 + (fold_case ? 2 * n : 0), [&](unsigned char *area) {
        const unsigned char *ta = a, *tb = b;
        if (fold_case) {
            fold_into(area + 4 * n + 2, a, n, handle, true);
            fold_into(area + 5 * n + 2, b, n, handle, true);
            ta = area + 4 * n + 2;
            tb = area + 5 * n + 2;
        }
        size_t ka = thai_key(area, 2 * n + 1, ta, n, handle, context);
        thai_key(area + 2 * n + 1, 2 * n + 1, tb, n, handle, context);
        return compare_keys(area, area + 2 * n + 1, ka);
    });
    if (order == 0 && a_length != b_length)
        return a_length < b_length ? -1 : 1;
    return order;
}

// ---- The accent-reversed key ----

struct Weight {
    // A primary of 0 marks a character that is ignorable at first: it enters the key only through
    // `rank`, after all letters have been compared. Characters with a primary leave `rank` at 0.
    uint8_t primary, secondary, tertiary, rank;
};

// These are secondary weights, so their numeric order is the order of accents on the same letter.
// They must stay below 32, the smallest primary, and above 10, the largest tertiary, because
// accent_key puts no separator between those levels.
enum Accent : uint8_t {
    kPlain = 15, kOrdinal = 16, kLigature = 17, kAcute = 18, kGrave = 19, kCircumflex = 20, kRing = 21,
    kDiaeresis = 22, kTilde = 23, kStroke = 24, kCedilla = 25,
};

// Letters 0xC0 to 0xDF of Latin-1 (and 0x20 higher for their lower case): base letter and accent.
const struct {
    // A base of 0 marks the two places that hold no letter, the multiplication and division signs;
    // latin_weights skips them and later ranks them as symbols.
    char base;
    uint8_t accent;
} kLatinLetters[32] = {
    {'a', kGrave}, {'a', kAcute}, {'a', kCircumflex}, {'a', kTilde}, {'a', kDiaeresis}, {'a', kRing},
    {'a', kLigature}, {'c', kCedilla}, {'e', kGrave}, {'e', kAcute}, {'e', kCircumflex}, {'e', kDiaeresis},
    {'i', kGrave}, {'i', kAcute}, {'i', kCircumflex}, {'i', kDiaeresis}, {'d', kOrdinal}, {'n', kTilde},
    {'o', kGrave}, {'o', kAcute}, {'o', kCircumflex}, {'o', kTilde}, {'o', kDiaeresis}, {0, 0},
    {'o', kStroke}, {'u', kGrave}, {'u', kAcute}, {'u', kCircumflex}, {'u', kDiaeresis}, {'y', kAcute},
    {'t', kOrdinal}, {'s', kLigature},
};

const Weight *latin_weights()
{
    // The table is built once, on first use, and the language makes that initialisation
    // thread-safe. The array inside the lambda is static too, so the returned pointer stays valid.
    static const auto table = [] {
        static Weight w[256] = {};
        for (unsigned b = 'a'; b <= 'z'; ++b) {
            // Both cases share the lower-case letter as primary and differ only in the tertiary
            // weight: 7 for lower case, 9 for raised forms, 10 for upper case. Case thus decides
            // after base letters and accents.
            w[b] = {uint8_t(b), kPlain, 7, 0};
            w[b - 32] = {uint8_t(b), kPlain, 10, 0};
        }
        for (unsigned b = '0'; b <= '9'; ++b)
            w[b] = {uint8_t(b), kPlain, 7, 0};
        w[0xA0] = {32, kPlain, 7, 0};
        for (unsigned i = 0; i < 32; ++i) {
            if (!kLatinLetters[i].base)
                continue;
            w[0xC0 + i] = {uint8_t(kLatinLetters[i].base), kLatinLetters[i].accent, 10, 0};
            w[0xE0 + i] = {uint8_t(kLatinLetters[i].base), kLatinLetters[i].accent, 7, 0};
        }
        w[0xDF].tertiary = 7;   // sharp s has no upper case here
        w[0xE3].tertiary = 10;
        // The loop above has just filled 0xFF from the last row of kLatinLetters as a form of s,
        // so this has to come after it.
        w[0xFF] = {'y', kDiaeresis, 7, 0};
        w[0xAA] = {'a', kOrdinal, 9, 0};
        w[0xBA] = {'o', kOrdinal, 9, 0};
        w[0xB9] = {'1', kPlain, 9, 0};
        w[0xB2] = {'2', kPlain, 9, 0};
        w[0xB3] = {'3', kPlain, 9, 0};
        // The three fractions share the primary of the digit 0 (48) and are told apart by rising
        // secondary weights 20, 22 and 24.
        w[0xBC] = {48, kCircumflex, 7, 0};
        w[0xBD] = {48, kDiaeresis, 7, 0};
        w[0xBE] = {48, kStroke, 7, 0};
        // Punctuation and symbols are ranked; controls are not.
        uint8_t ascii_rank = 50, latin_rank = 101;
        for (unsigned b = 0x21; b < 0x7F; ++b)
            if (!w[b].primary && b != ',' && b != '-' && b != '.')
                w[b].rank = ascii_rank++;
        for (unsigned b = 0xA1; b < 0x100; ++b)
            if (!w[b].primary && b != 0xB5)
                w[b].rank = latin_rank++;
        w[' '].rank = 32;
        w['-'].rank = 36;
        w[','].rank = 37;
        w['.'].rank = 45;
        w[0xB5].rank = 100;
        return w;
    }();
    return table;
}

// The text in WE8ISO8859P1 (converted when the handle's set is another), into `latin`.
size_t as_latin1(unsigned char *latin, size_t room, const unsigned char *text, size_t length, const lxhnd *handle,
                 lxctx *context)
{
    // With no set on the handle, no Latin-1 set to be found, or the same set already, the bytes
    // are taken as they are, cut to `room`.
    const Charset *from = charset_of(handle);
    const Charset *to = charset_by_name("WE8ISO8859P1");
    if (!from || !to || from->number == to->number) {
        size_t n = std::min(length, room);
        std::memcpy(latin, text, n);
        return n;
    }
    // The status is put back after the conversion, so whatever convert reports there does not
    // reach the caller of the key routine.
    int32_t status = context ? context->status : 0;
    size_t n = convert(reinterpret_cast<char *>(latin), to, room, reinterpret_cast<const char *>(text), from, length,
                       context);
    if (context)
        context->status = status;
    return n;
}

// The key is all primaries in text order, secondaries from the last letter to the first,
// tertiaries in text order, a 0, then a position and rank pair for each ignorable character. For
// "côte" the secondaries read 15 15 20 15 and for "coté" 18 15 15 15; the primaries are equal, so
// "côte" sorts first.
size_t accent_key(unsigned char *out, size_t room, const unsigned char *text, size_t length, const lxhnd *handle,
                  lxctx *context)
{
    auto *latin = static_cast<unsigned char *>(std::malloc(length ? length : 1));
    if (!latin)
        return 0;
    size_t n = as_latin1(latin, length, text, length, handle, context);
    const Weight *w = latin_weights();
    size_t letters = 0, ignorable = 0;
    for (size_t i = 0; i < n; ++i)
        (w[latin[i]].primary ? letters : ignorable) += 1;
    // Each letter costs three bytes and each ignorable character two, plus the 0 between them. The
    // length is known before anything is written, so too little room leaves `out` untouched.
    size_t need = 3 * letters + 1 + 2 * ignorable;
    if (room < need) {
        std::free(latin);
        if (context)
            context->status = LX_STATUS_TRUNCATED;
        return 0;
    }
    size_t at = 0;
    for (size_t i = 0; i < n; ++i)
        if (w[latin[i]].primary)
            out[at++] = w[latin[i]].primary;
    // The levels run on without a separator because their ranges do not meet: primaries start at
    // 32, secondaries are 15 to 25, tertiaries 7 to 10. Where a shorter text runs out of letters,
    // its first secondary is therefore compared with a larger primary, and the shorter text sorts
    // first.
    for (size_t i = n; i-- > 0;)
        if (w[latin[i]].primary)
            out[at++] = w[latin[i]].secondary;
    for (size_t i = 0; i < n; ++i)
        if (w[latin[i]].primary)
            out[at++] = w[latin[i]].tertiary;
    out[at++] = 0;
    for (size_t i = 0; i < n; ++i)
        if (!w[latin[i]].primary) {
            // The position counts from 1 and keeps only its low byte. An ignorable character that
            // comes earlier in the text sorts first, before its rank is looked at.
            out[at++] = uint8_t(i + 1);
            out[at++] = w[latin[i]].rank;
        }
    std::free(latin);
    if (context)
        context->consumed = uint32_t(length);
    return at;
}

int accent_compare(const unsigned char *a, size_t a_length, const unsigned char *b, size_t b_length, bool fold_case,
                   bool stop, const lxhnd *handle, lxctx *context)
{
    if (stop) {
        a_length = stop_at_zero(a, a_length);
        b_length = stop_at_zero(b, b_length);
    }
    // A key takes at most three bytes per character plus one, so 8 * longest + 1 leaves ample room
    // for each. The two keys lie one after the other, with the folded texts behind them.
    size_t longest = std::max(a_length, b_length), area = 8 * longest + 1;
    return with_work_area(2 * area + (fold_case ? 2 * longest : 0), [&](unsigned char *work) {
        const unsigned char *ta = a, *tb = b;
        if (fold_case) {
            fold_into(work + 2 * area, a, a_length, handle, true);
            fold_into(work + 2 * area + longest, b, b_length, handle, true);
            ta = work + 2 * area;
            tb = work + 2 * area + longest;
        }
        size_t ka = accent_key(work, area, ta, a_length, handle, context);
        size_t kb = accent_key(work + area, area, tb, b_length, handle, context);
        // The longer key sets the length. The shorter one is continued by the zeros of the work
        // area, so a key that is a prefix of the other sorts first.
        return compare_keys(work, work + area, std::max(ka, kb));
    });
}

// ---- The Japanese key ----

// Primary index of a kana by its second byte (hiragana and katakana alike) from 161 on.
constexpr uint8_t kKanaIndex[86] = {
    0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 17, 18, 18, 19, 19, 20, 21, 22,
    23, 24, 25, 25, 25, 26, 26, 26, 27, 27, 27, 28, 28, 28, 29, 29, 29, 30, 31, 32, 33, 34,
    35, 35, 37, 37, 39, 39, 40, 41, 42, 43, 44, 45, 45, 46, 48, 49, 50, 2,  5,  8};

uint8_t kana_voicing(unsigned second)
{
    // The values are second bytes of two-byte JA16EUC kana, the same for hiragana and katakana.
    // The result is 1 for voiced, 2 for semi-voiced and 0 for plain, which is also their order.
    static const uint8_t voiced[] = {172, 174, 176, 178, 180, 182, 184, 186, 188, 190, 192,
                                     194, 197, 199, 201, 208, 211, 214, 217, 220, 244};
    static const uint8_t semi[] = {209, 212, 215, 218, 221};
    if (std::find(std::begin(voiced), std::end(voiced), second) != std::end(voiced))
        return 1;
    return std::find(std::begin(semi), std::end(semi), second) != std::end(semi) ? 2 : 0;
}

uint8_t kana_size(unsigned second)
{
    // Small kana give 0 and full-size ones 1, so with equal primaries and voicing the small form
    // sorts first.
    static const uint8_t small[] = {161, 163, 165, 167, 169, 195, 227, 229, 231, 238, 245, 246};
    return std::find(std::begin(small), std::end(small), second) != std::end(small) ? 0 : 1;
}

// Maps the one-row half-width layout to the indexes of kKanaIndex, so both widths get equal
// primaries: 182 gives 5, as do 171 and 172 there. The caller must pass 166 to 221 without 176;
// anything unmatched falls to the last return.
int half_width_index(unsigned second)
{
    if (second == 166)
        return 49;
    if (second >= 167 && second <= 171)
        return int(second - 167);
    if (second >= 172 && second <= 174)
        return 35 + 2 * int(second - 172);
    if (second == 175)
        return 17;
    if (second >= 177 && second <= 211)
        return int(second - 177);
    if (second >= 212 && second <= 214)
        return 35 + 2 * int(second - 212);
    if (second >= 215 && second <= 220)
        return 40 + int(second - 215);
    return 50;   // 221
}

struct KanaKey {
    // Each field is one level of the key, compared over the whole text before the next one counts.
    // Primary is never 0, voicing and script fit in two bits, size and prolonged in one.
    uint8_t primary, voicing, size, script, prolonged;
};

// The text in JA16EUC (converted when the handle's set is another), into `euc`.
size_t as_ja16euc(unsigned char *euc, size_t room, const unsigned char *text, size_t length, const lxhnd *handle,
                  lxctx *context)
{
    const Charset *from = charset_of(handle);
    const Charset *to = charset_by_name("JA16EUC");
    if (!from || !to || from->number == to->number) {
        size_t n = std::min(length, room);
        std::memcpy(euc, text, n);
        return n;
    }
    int32_t status = context ? context->status : 0;
    size_t n = convert(reinterpret_cast<char *>(euc), to, room, reinterpret_cast<const char *>(text), from, length,
                       context);
    if (context)
        context->status = status;
    return n;
}

// Works in two steps: the text becomes one KanaKey per sounding character, then the elements are
// written out level by level. A voicing mark changes the element before it instead of adding one,
// and a prolonged sound mark repeats that element's vowel.
size_t japanese_key(unsigned char *out, size_t room, const unsigned char *text, size_t length, const lxhnd *handle,
                    lxctx *context)
{
    // A single input byte, such as half-width katakana in Shift_JIS, can become two bytes in
    // JA16EUC.
    size_t work = 2 * length + 1;
    auto *euc = static_cast<unsigned char *>(std::malloc(work));
    auto *keys = static_cast<KanaKey *>(std::malloc(sizeof(KanaKey) * (length + 1)));
    if (!euc || !keys) {
        std::free(euc);
        std::free(keys);
        return 0;
    }
    size_t n_bytes = as_ja16euc(euc, work, text, length, handle, context);
    size_t n = 0;
    bool invalid = false, orphan = false;
    for (size_t at = 0; at < n_bytes && !orphan;) {
        unsigned lead = euc[at];
        // In JA16EUC a lead byte of 0x8F starts three bytes, and any other lead from 0x80 up
        // starts two.
        size_t width = lead < 0x80 ? 1 : lead == 0x8F ? 3 : 2;
        if (at + width > n_bytes) {
            invalid = true;   // cut off by the end: skipped
            break;
        }
        unsigned second = width >= 2 ? euc[at + 1] : 0;
        // The position moves on before the character is classified, because several cases below
        // leave through `continue`.
        at += width;
        KanaKey k{};
        int kind = 12;
        if (width == 1 && std::isalnum(lead))
            kind = 7;
        else if (lead == 163 && ((second >= 176 && second <= 185) || (second >= 193 && second <= 218) ||
                                 (second >= 225 && second <= 250)))
            kind = 4;
        else if (lead == 164 && second >= 161 && second <= 243)
            kind = 1;
        else if (lead == 165 && second >= 161 && second <= 246)
            kind = 2;
        else if (lead == 142 && second >= 166 && second <= 221 && second != 176)
            kind = 3;
        else if ((lead == 161 && second == 171) || (lead == 142 && second == 222))
            kind = 8;
        else if ((lead == 161 && second == 172) || (lead == 142 && second == 223))
            kind = 9;
        else if (lead == 142 && second == 176)
            kind = 10;
        else if (lead == 161 && second == 188)
            kind = 11;
        switch (kind) {
        case 1:
        case 2:
            // Kana primaries start at 101, above digits (1 to 10) and letters (11 to 36), so
            // alphanumerics sort before kana. The script is 1 for hiragana, 2 for katakana and 3
            // for half-width forms.
            k = {uint8_t(101 + kKanaIndex[second - 161]), kana_voicing(second), kana_size(second), uint8_t(kind), 0};
            break;
        case 3:
            k = {uint8_t(101 + half_width_index(second)), 0, uint8_t(second >= 167 && second <= 175 ? 0 : 1), 3, 0};
            break;
        case 4:
        case 7: {
            // Full-width digits and letters are brought back to ASCII first, so both widths share
            // a primary. The letter b in either width and case gives index 11 and primary 12; case
            // goes to the size level and width to the script level.
            unsigned c = kind == 7 ? lead : second >= 225 ? second - 225 + 'a' : second >= 193 ? second - 193 + 'A'
                                                                                             : second - 176 + '0';
            unsigned index = std::isdigit(int(c)) ? c - '0' : unsigned(std::tolower(int(c)) - 'a' + 10);
            k = {uint8_t(1 + index), 0, uint8_t(std::isupper(int(c)) ? 1 : 0), uint8_t(kind == 7 ? 3 : 2), 0};
            break;
        }
        case 8:
        case 9:
            // Half-width 182 followed by the mark 222 gives primary 106 with voicing 1, the same
            // as the single full-width character 165 172. A mark with no element before it ends
            // the scan, and no key is made.
            if (n == 0)
                orphan = true;
            else
                keys[n - 1].voicing = uint8_t(kind == 8 ? 1 : 2);
            continue;
        case 10:
        case 11: {
            if (n == 0) {
                orphan = true;
                continue;
            }
            uint8_t previous = keys[n - 1].primary;
            // After a kana of primary 107 the mark becomes (107 - 101) % 5 + 101 = 102, the vowel
            // of that kana. Alphanumerics, the first vowel (101) and the syllabic n (151) are
            // simply repeated.
            uint8_t primary = previous < 102 || previous == 151 ? previous : uint8_t((previous - 101) % 5 + 101);
            k = {primary, 0, 1, uint8_t(kind == 10 ? 3 : 2), 1};
            break;
        }
        default:
            continue;   // adds nothing to the key
        }
        keys[n++] = k;
    }
    std::free(euc);
    // One byte per primary, a 0, then two levels packed four elements to a byte and two packed
    // eight to a byte. Five elements need 5 + 1 + 2 * 2 + 2 * 1 = 12 bytes.
    size_t need = 2 * ((n + 7) / 8) + 2 * ((n + 3) / 4) + n + 1;
    if (orphan || room < need) {
        std::free(keys);
        if (context)
            context->status = orphan ? 20 : LX_STATUS_TRUNCATED;
        return 0;
    }
    // A character cut off by the end is reported, yet the key of everything before it is still
    // produced, unlike the misplaced mark above.
    if (invalid && context)
        context->status = 20;
    std::memset(out, 0, need);
    size_t at = 0;
    for (size_t i = 0; i < n; ++i)
        out[at++] = keys[i].primary;
    // Every primary is at least 1, so this 0 makes a text that runs out of elements sort before
    // one that goes on.
    out[at++] = 0;
    size_t quarter = (n + 3) / 4, eighth = (n + 7) / 8;
    unsigned char *voicing = out + at, *size = voicing + quarter, *script = size + eighth, *prolonged = script + quarter;
    for (size_t i = 0; i < n; ++i) {
        // Elements are packed from the high bits down, so comparing the packed bytes compares the
        // elements in text order. The bits are or-ed in, which needs the memset above.
        voicing[i / 4] = uint8_t(voicing[i / 4] | keys[i].voicing << (6 - 2 * (i % 4)));
        size[i / 8] = uint8_t(size[i / 8] | keys[i].size << (7 - i % 8));
        script[i / 4] = uint8_t(script[i / 4] | (keys[i].script & 3) << (6 - 2 * (i % 4)));
        prolonged[i / 8] = uint8_t(prolonged[i / 8] | keys[i].prolonged << (7 - i % 8));
    }
    std::free(keys);
    if (context)
        context->consumed = uint32_t(length);
    return need;
}

int japanese_compare(const unsigned char *a, size_t a_length, const unsigned char *b, size_t b_length, bool fold_case,
                     bool stop, const lxhnd *handle, lxctx *context)
{
    if (stop) {
        a_length = stop_at_zero(a, a_length);
        b_length = stop_at_zero(b, b_length);
    }
    size_t longest = std::max(a_length, b_length);
    // A key of one element is the tightest fit: it needs 6 bytes, exactly 2 * 1 + 4. Together the
    // two rooms never exceed the 4 * longest + 8 bytes set aside for keys.
    size_t a_room = 2 * a_length + 4, b_room = 2 * b_length + 4;
    int order = with_work_area(4 * longest + 8 + (fold_case ? 2 * longest : 0), [&](unsigned char *work) {
        const unsigned char *ta = a, *tb = b;
        if (fold_case) {
            fold_into(work + 4 * longest + 8, a, a_length, handle, true);
            fold_into(work + 4 * longest + 8 + longest, b, b_length, handle, true);
            ta = work + 4 * longest + 8;
            tb = ta + longest;
        }
        size_t ka = japanese_key(work, a_room, ta, a_length, handle, context);
        size_t kb = japanese_key(work + a_room, b_room, tb, b_length, handle, context);
        // The shorter length is enough: keys with different numbers of elements already differ by
        // the 0 after the primaries, and keys with the same number are equally long.
        return compare_keys(work, work + a_room, std::min(ka, kb));
    });
    // Equal keys can come from texts of different length, since characters that add nothing to the
    // key are dropped; the shorter text in bytes then comes first.
    if (order == 0 && a_length != b_length)
        return a_length < b_length ? -1 : 1;
    return order;
}

const struct {
    uint16_t id;
    SortKeyRoutine key;
    SortCompareRoutine compare;
} kRoutines[] = {
    {kThaiKey, thai_key, nullptr},     {kThaiCompare, nullptr, thai_compare},
    {kThaiKeyToo, thai_key, nullptr},  {kThaiCompareToo, nullptr, thai_compare},
    {kJapaneseKey, japanese_key, nullptr},     {kJapaneseCompare, nullptr, japanese_compare},
    {kAccentReversedKey, accent_key, nullptr}, {kAccentReversedCompare, nullptr, accent_compare},
};

}  // namespace

SortKeyRoutine sort_key_routine(uint16_t id)
{
    // An identifier that belongs to a comparison gives null as well, because its row has no key
    // function.
    for (const auto &r : kRoutines)
        if (r.id == id)
            return r.key;
    return nullptr;
}

SortCompareRoutine sort_compare_routine(uint16_t id)
{
    for (const auto &r : kRoutines)
        if (r.id == id)
            return r.compare;
    return nullptr;
}

namespace {

// ---- Table-driven sorts ----

// The tables of a sort object, every position and table checked against the object's size.
struct SortTables {
    // `major`, `minor` and `flags` hold one byte for each of `codes` character codes; the other
    // pointers bound runs of 6-byte entries. All point into the sort object, which must outlive
    // this struct.
    const unsigned char *major, *minor, *flags;
    const unsigned char *expansions, *expansions_end, *contractions, *contractions_end;
    size_t codes;
    bool not_plain;
};

// The run of 6-byte entries at `at`, up to the one whose first code is 0 or the object's end.
const unsigned char *entries_end(const unsigned char *object, size_t size, size_t at)
{
    for (; at + 6 <= size; at += 6)
        if (msb::get16(object + at) == 0)
            break;
    return object + std::min(at, size);
}

bool sort_tables(const unsigned char *object, size_t size, SortTables *t)
{
    // The header words read below, up to the one at 116, lie within the first 120 bytes, so this
    // test has to come first. Offsets and counts are 16-bit values, so their sums cannot overflow.
    if (size < 120)
        return false;
    t->codes = msb::get16(object + 106);
    size_t major = msb::get16(object + 108), minor = msb::get16(object + 110), flags = msb::get16(object + 112);
    size_t expansions = msb::get16(object + 114), contractions = msb::get16(object + 116);
    for (size_t at : {major, minor, flags})
        if (at + t->codes > size)
            return false;
    if (expansions > size || contractions > size)
        return false;
    t->major = object + major;
    t->minor = object + minor;
    t->flags = object + flags;
    t->expansions = object + expansions;
    t->expansions_end = entries_end(object, size, expansions);
    t->contractions = object + contractions;
    t->contractions_end = entries_end(object, size, contractions);
    t->not_plain = msb::get16(object + kSortFlags) & 3;
    return true;
}

// One text walked by sort elements in one pass (0 major values, 1 minor values).
struct SortWalk {
    const SortTables &t;
    const Charset *set;
    const unsigned char *text;
    size_t length, at = 0;
    int pass;
    bool plain_only;   // expansions and contractions left out
    bool pending = false;
    unsigned pending_value = 0;

    // A byte of the text as the tables know it: through the lower-case map to its code.
    unsigned code(size_t i) const { return byte_code(set, lower_map(set)[text[i]]); }
    // Codes beyond the tables count as 0, which next() skips as ignorable.
    unsigned value(unsigned code, int of_pass) const
    {
        if (code >= t.codes)
            return 0;
        return (of_pass ? t.minor : t.major)[code];
    }
    unsigned flags(unsigned code) const { return code < t.codes ? t.flags[code] : 1; }

    // The next element's value; 0 once the text is exhausted.
    unsigned next()
    {
        // The second half of an expansion is delivered before the end of the text is tested, so an
        // expansion of the last character is not cut short.
        if (pending) {
            pending = false;
            return pending_value;
        }
        // Ignorable characters are judged by their major value in both passes, so the minor pass
        // visits the same characters as the major pass.
        while (at < length && value(code(at), 0) == 0)
            ++at;
        if (at >= length)
            return 0;
        unsigned c = code(at++);
        if (!t.not_plain || plain_only)
            return value(c, pass);
        unsigned f = flags(c);
        // Flag 2 says the code has an expansion. Its entry is the code in two bytes, then major
        // and minor of the first element and major and minor of the second, hence the offsets 2 +
        // pass and 4 + pass.
        if (f & 2)
            for (const unsigned char *e = t.expansions; e + 6 <= t.expansions_end; e += 6)
                if (msb::get16(e) == c) {
                    pending = true;
                    pending_value = e[4 + pass];
                    return e[2 + pass];
                }
        // Flag 4 lets a code start a contraction and flag 8 lets one end it; only then is the list
        // searched. An entry is the two codes, then one major and one minor value. Without a match
        // the second character stays for the next call.
        if ((f & 4) && at < length) {
            unsigned second = code(at);
            if (flags(second) & 8)
                for (const unsigned char *e = t.contractions; e + 6 <= t.contractions_end; e += 6)
                    if (msb::get16(e) == c && msb::get16(e + 2) == second) {
                        ++at;
                        return e[4 + pass];
                    }
        }
        return value(c, pass);
    }
};

// Major values first, then minor values; the first difference decides.
int compare_by_tables(const SortTables &t, const Charset *set, const unsigned char *a, size_t a_length,
                      const unsigned char *b, size_t b_length, bool plain_only = false)
{
    for (int pass = 0; pass < 2; ++pass) {
        // Both walks start afresh in each pass. The 0 that next() gives at the end makes the text
        // that runs out first sort first.
        SortWalk wa{t, set, a, a_length, 0, pass, plain_only}, wb{t, set, b, b_length, 0, pass, plain_only};
        for (;;) {
            unsigned va = wa.next(), vb = wb.next();
            if (va != vb)
                return int(va) - int(vb);
            if (va == 0)
                break;
        }
    }
    return 0;
}

// Multibyte texts, character by character: a text that ends first sorts first, a longer
// character after a shorter one, else by their lower-case codes.
int compare_multibyte(const Charset *set, const unsigned char *a, size_t a_length, const unsigned char *b,
                      size_t b_length, const lxhnd *handle, lxctx *context)
{
    if (a_length == 0 || b_length == 0)
        return (a_length > 0) - (b_length > 0);
    TextReader ra = open_reader(reinterpret_cast<const char *>(a), a_length, handle);
    TextReader rb = open_reader(reinterpret_cast<const char *>(b), b_length, handle);
    // The readers are opened from the handle, then set to the caller's set, so both step through
    // their texts by the same rules.
    ra.set = rb.set = set;
    auto length = [](TextReader *r) {
        size_t n = reader_length(r);
        // A zero byte at the current position counts as the end of the text, just as running out
        // of bytes does.
        return n && r->start[r->pos] ? n : 0;
    };
    for (;;) {
        size_t na = length(&ra), nb = length(&rb);
        if (na == 0 || nb == 0)
            return (na > 0) - (nb > 0);
        if (na != nb)
            return na > nb ? 1 : -1;
        uint32_t ca = lower_case_code(&ra, context), cb = lower_case_code(&rb, context);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ra.pos += na;
        rb.pos += nb;
    }
}

}  // namespace

bool compare_by_sort(const unsigned char *sort, size_t sort_size, const Charset *set, const unsigned char *a,
                     size_t a_length, const unsigned char *b, size_t b_length, const lxhnd *handle, lxctx *context,
                     int *result)
{
    SortTables tables;
    // The tables must fit even when the set is multibyte, although that comparison does not use
    // them. On failure *result is left unwritten.
    if (!sort_tables(sort, sort_size, &tables))
        return false;
    a_length = stop_at_zero(a, a_length);
    b_length = stop_at_zero(b, b_length);
    *result = is_multibyte(set) ? compare_multibyte(set, a, a_length, b, b_length, handle, context)
                                : compare_by_tables(tables, set, a, a_length, b, b_length);
    return true;
}

int compare_texts(const char *a_text, size_t a_length, const char *b_text, size_t b_length, const lxhnd *handle,
                  lxctx *context)
{
    const auto *a = reinterpret_cast<const unsigned char *>(a_text);
    const auto *b = reinterpret_cast<const unsigned char *>(b_text);
    if (handle && handle->sort) {
        ObjectTable *table = current_table();
        const unsigned char *sort = object_kind(table, handle->sort) == kSort ? get_object(table, handle->sort, context)
                                                                               : nullptr;
        // A special sort whose identifier has no comparison routine is not given up: it goes on to
        // the table-driven order and, if that fails too, to byte order.
        if (sort && (msb::get16(sort + kSortFlags) & kSortSpecial))
            if (SortCompareRoutine compare = sort_compare_routine(msb::get16(sort + kSortCompareRoutine)))
                return compare(a, a_length, b, b_length, true, true, handle, context);
        const Charset *set = charset_of(handle);
        int result = 0;
        if (sort && set && compare_by_sort(sort, object_size(table, handle->sort), set, a, a_length, b, b_length,
                                           handle, context, &result))
            return result;
    }
    // Byte order: a zero byte ends a text, and a text that ends first sorts first.
    for (size_t i = 0;; ++i) {
        // A text past its length reads as 0, so the loop stops even without a terminator. "ab"
        // against "abc" gives 0 - 99 = -99.
        unsigned ca = i < a_length ? a[i] : 0, cb = i < b_length ? b[i] : 0;
        if (ca != cb)
            return int(ca) - int(cb);
        if (ca == 0)
            return 0;
    }
}

int compare_equal_lengths(const char *a_text, const char *b_text, size_t length, const lxhnd *handle, lxctx *context)
{
    const auto *a = reinterpret_cast<const unsigned char *>(a_text);
    const auto *b = reinterpret_cast<const unsigned char *>(b_text);
    if (handle && handle->sort) {
        ObjectTable *table = current_table();
        const unsigned char *sort = object_kind(table, handle->sort) == kSort ? get_object(table, handle->sort, context)
                                                                               : nullptr;
        if (sort && (msb::get16(sort + kSortFlags) & kSortSpecial)) {
            if (SortCompareRoutine compare = sort_compare_routine(msb::get16(sort + kSortCompareRoutine)))
                return compare(a, length, b, length, true, true, handle, context);
        } else if (const Charset *set = charset_of(handle)) {
            SortTables tables;
            if (sort && !is_multibyte(set) && sort_tables(sort, object_size(table, handle->sort), &tables))
                return compare_by_tables(tables, set, a, length, b, length, true);
        }
    }
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i] || a[i] == 0)
            return int(a[i]) - int(b[i]);
    return 0;
}

}  // namespace ulsm
