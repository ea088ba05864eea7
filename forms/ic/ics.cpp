// The text services of the forms runtime: every text operation of the engine, safe for the
// multi-byte sets of the language handle. A single-byte set takes plain byte loops; any other
// set is scanned character by character through the language-support layer.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ic.h"
#include "ca_check.h"

namespace {

constexpr const char *kSource = "ic/ics";

// One decoded character. Offsets count from the start of the scanned text, so a caller can go from
// a character position back to the bytes to copy, compare or cut.
struct ch {
    size_t at;     // byte offset
    size_t bytes;  // byte count
    uint32_t code;
};

bool single_byte(hicgc c) { return ls_is_single_byte(&c->language, c->language_area) != 0; }

// Splits a text into characters that follow one another without gaps. The length is taken
// literally, so 0 gives an empty list; callers that accept 0 for a terminated text pass it through
// whole() first.
std::vector<ch> chars_of(hicgc c, const char *text, size_t length)
{
    std::vector<ch> out;
    out.reserve(length);
    if (single_byte(c)) {
        for (size_t i = 0; i < length; ++i) out.push_back({i, 1, static_cast<unsigned char>(text[i])});
        return out;
    }
    for (size_t i = 0; i < length;) {
        uint32_t code = 0;
        size_t n = ls_decode_char(&code, text + i, length - i, &c->language, c->language_area);
        // Where nothing can be decoded, one byte is taken as a character of its own. Without this
        // the loop would stay at the same offset, and the byte would be lost from the result.
        if (n == 0) {
            n = 1;
            code = static_cast<unsigned char>(text[i]);
        }
        out.push_back({i, n, code});
        i += n;
    }
    return out;
}

// A length of 0 means that the text is terminated and is to be measured. An empty text therefore
// has to be a real "", not a zero count on unterminated bytes.
size_t whole(const char *text, size_t length) { return length ? length : std::strlen(text); }

uint32_t upper(hicgc c, uint32_t code) { return ls_to_upper(code, &c->language, c->language_area); }
uint32_t lower(hicgc c, uint32_t code) { return ls_to_lower(code, &c->language, c->language_area); }
bool is_alnum(hicgc c, uint32_t code) { return ls_is_alnum(code, &c->language, c->language_area) != 0; }
bool is_alpha(hicgc c, uint32_t code) { return ls_is_alpha(code, &c->language, c->language_area) != 0; }
bool is_space(hicgc c, uint32_t code)
{
    return code == ' ' || code == '\t' || (ls_char_class(code, &c->language, c->language_area) & LS_CLASS_SPACE);
}

// Appends the encoding of a code to a text.
void put(hicgc c, std::string &out, uint32_t code)
{
    char buffer[8];
    // The count includes one byte beyond the encoding, so 2 means a one-byte character. With 1 or
    // less there is no encoding to copy, and the low byte of the code is written instead.
    const size_t n = ls_encode_char(code, buffer, sizeof buffer, &c->language, c->language_area);
    if (n > 1)
        out.append(buffer, n - 1);
    else
        out.push_back(static_cast<char>(code));
}

// The case of every byte of a single-byte character set, made once for the handle in force:
// names are recased on every lookup, and asking the language support byte by byte costs more
// than the lookup. A byte whose other case takes more than one byte is left to the general
// path (-1).
struct case_table {
    // The handle and the area together are the key of the table: both must match the context
    // before the maps may be used.
    ls_handle handle{};
    const ls_env *area = nullptr;
    bool ready = false;
    int16_t upper[256], lower[256];
};

const case_table *single_byte_cases(hicgc c)
{
    // One table per thread, so no lock is needed. The pointer returned stays good until the same
    // thread asks with a different handle or area, which rebuilds the table in place.
    thread_local case_table t;
    if (t.ready && t.area == c->language_area && std::memcmp(&t.handle, &c->language, sizeof t.handle) == 0)
        return &t;
    // Tested after the cached table, since a table is filled only for a single-byte set and a
    // match already proves it.
    if (!single_byte(c)) return nullptr;
    auto one = [c](uint32_t code) -> int16_t {
        char buffer[8];
        // The count is one more than the encoded bytes: 2 gives the byte itself, above 2 the
        // character does not fit one byte, and below 2 the low byte of the code stands in.
        const size_t n = ls_encode_char(code, buffer, sizeof buffer, &c->language, c->language_area);
        if (n > 2) return -1;
        return n == 2 ? int16_t(static_cast<unsigned char>(buffer[0])) : int16_t(code & 0xFF);
    };
    for (uint32_t b = 0; b < 256; ++b) {
        t.upper[b] = one(upper(c, b));
        t.lower[b] = one(lower(c, b));
    }
    t.handle = c->language;
    t.area = c->language_area;
    t.ready = true;
    return &t;
}

// The result can differ in length from the text, because the other case of a character may take
// more or fewer bytes. Callers must use the size of the result, not the length they passed.
std::string recased(hicgc c, const char *text, size_t length, bool to_upper)
{
    std::string out;
    if (const case_table *t = single_byte_cases(c)) {
        const int16_t *map = to_upper ? t->upper : t->lower;
        out.resize(length);
        size_t i = 0;
        for (; i < length; ++i) {
            const int16_t m = map[static_cast<unsigned char>(text[i])];
            if (m < 0) break;
            out[i] = static_cast<char>(m);
        }
        if (i == length) return out;
        // One byte without a one-byte counterpart sends the whole text down the general path,
        // which appends; the part already mapped has to go or it would appear twice.
        out.clear();
    }
    for (const ch &k : chars_of(c, text, length)) put(c, out, to_upper ? upper(c, k.code) : lower(c, k.code));
    return out;
}

}  // namespace

// Kind 0 asks for a multi-byte character, kind 1 whether all characters are alphanumeric, kind 2
// whether there is no letter. "AB1" gives 0, 1 and 0 in that order; an empty text gives 0, 1 and
// 1.
int32_t ics_check_chars(hicgc c, const char *text, size_t length, int32_t kind)
{
    IFZ_CHECK(kind >= 0 && kind <= 2, kSource);
    const auto all = chars_of(c, text, whole(text, length));
    for (const ch &k : all) {
        if (kind == 0 && k.bytes > 1) return 1;
        if (kind == 1 && !is_alnum(c, k.code)) return 0;
        if (kind == 2 && is_alpha(c, k.code)) return 0;
    }
    return kind == 0 ? 0 : 1;
}

int32_t ics_has_alnum(hicgc c, const char *text, size_t length)
{
    for (const ch &k : chars_of(c, text, whole(text, length)))
        if (is_alnum(c, k.code)) return 1;
    return 0;
}

// Cuts a terminated buffer to at most length bytes without splitting a character: with two-byte
// characters and length 3 the text ends after 2 bytes. The new length is returned.
size_t ics_terminate_nls(hicgc c, char *buffer, size_t length)
{
    size_t end = 0;
    for (const ch &k : chars_of(c, buffer, std::strlen(buffer))) {
        if (k.at + k.bytes > length) break;
        end = k.at + k.bytes;
    }
    buffer[end] = '\0';
    return end;
}

// The character after the first single "&" is the mnemonic; "&&" stands for a plain ampersand and
// is stepped over as a pair. "Save && &Exit" gives E. Without a mark the first letter is taken,
// and 0 means there is none.
uint32_t ics_mnemonic_char(hicgc c, const char *label, size_t length)
{
    const auto all = chars_of(c, label, whole(label, length));
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].code == '&' && i + 1 < all.size()) {
            // A doubled ampersand must be skipped whole, or its second half would be read as the
            // mark of the next character.
            if (all[i + 1].code != '&') return all[i + 1].code;
            ++i;
        }
    for (const ch &k : all)
        if (is_alpha(c, k.code)) return k.code;
    return 0;
}

// The size is that of the whole buffer with its terminator. A text that does not fit leaves the
// string unchanged rather than cut.
void ics_prepend(hicgc, char *string, const char *text, size_t size)
{
    const size_t a = std::strlen(string), b = std::strlen(text);
    if (a + b > size - 1) return;
    // Moves the terminator along with the string, and needs memmove because the two ranges may
    // overlap.
    std::memmove(string + b, string, a + 1);
    std::memcpy(string, text, b);
}

// Flag 1 drops leading blanks, 2 turns each run of blanks into one space, 4 widens what counts as
// blank, 8 folds to upper case and 16 to lower, with 8 winning over 16. With flags 1 and 2, "  A
// B  " becomes "A B" and 3 is returned.
size_t ics_trim_fold(hicgc c, char *destination, char *text, size_t length, uint32_t flags)
{
    const auto all = chars_of(c, text, whole(text, length));
    auto blank = [&](uint32_t code) { return code == ' ' || code == '\t' || ((flags & 4) && is_space(c, code)); };
    std::string out;
    size_t i = 0;
    if (flags & 1)
        while (i < all.size() && blank(all[i].code)) ++i;
    // A blank is held back until another character follows, which is how flag 2 also removes
    // blanks at the end.
    bool pending_blank = false;
    for (; i < all.size(); ++i) {
        const uint32_t code = all[i].code;
        if ((flags & 2) && blank(code)) {
            pending_blank = true;
            continue;
        }
        if (pending_blank) {
            out.push_back(' ');
            pending_blank = false;
        }
        if (code == '\'' || code == '"') {
            // A quoted part is copied as it stands.
            size_t j = i + 1;
            while (j < all.size() && all[j].code != code) ++j;
            // An unclosed quote protects everything up to the end of the text. A doubled quote
            // inside a quoted part needs no special care: it reads as two quoted parts side by
            // side.
            const size_t end = j < all.size() ? all[j].at + all[j].bytes : whole(text, length);
            out.append(text + all[i].at, end - all[i].at);
            i = j;
            continue;
        }
        const uint32_t folded = (flags & 8) ? upper(c, code) : (flags & 16) ? lower(c, code) : code;
        // Characters that folding leaves alone keep their original bytes, so bytes that could not
        // be decoded pass through unaltered.
        if (folded == code)
            out.append(text + all[i].at, all[i].bytes);
        else
            put(c, out, folded);
    }
    // Without a destination the text is overwritten. The result was built apart, so reading and
    // writing do not collide, but the target must have room for characters that grow when folded.
    char *target = destination ? destination : text;
    std::memcpy(target, out.data(), out.size());
    target[out.size()] = '\0';
    return out.size();
}

// Direction 1 means upper case and other values lower case. A null destination changes the text in
// place, and the buffer must allow for a result longer than the text.
size_t ics_change_case(hicgc c, char *destination, char *text, int32_t direction)
{
    const std::string out = recased(c, text, std::strlen(text), direction == 1);
    char *target = destination ? destination : text;
    std::memcpy(target, out.data(), out.size());
    target[out.size()] = '\0';
    return out.size();
}

// Mode 0 ends the text at its first newline and returns that offset; mode 1 turns every newline
// into a blank and returns the full length.
size_t ics_handle_newlines(hicgc, char *buffer, size_t count, int32_t mode)
{
    IFZ_CHECK(mode == 0 || mode == 1, kSource);
    const size_t n = whole(buffer, count);
    for (size_t i = 0; i < n; ++i)
        if (buffer[i] == '\n') {
            if (mode == 0) {
                buffer[i] = '\0';
                return i;
            }
            buffer[i] = ' ';
        }
    return n;
}

// The positions count characters, with to exclusive, while the result is the new length in bytes:
// "ABCDE" from 1 to 3 leaves "ADE" and returns 3. A start past the end or an empty range changes
// nothing.
size_t ics_delete_chars(hicgc c, char *text, size_t from, size_t to)
{
    const size_t n = std::strlen(text);
    const auto all = chars_of(c, text, n);
    if (from >= all.size() || to <= from) return n;
    const size_t a = all[from].at, b = to < all.size() ? all[to].at : n;
    // The extra byte brings the terminator down with the tail.
    std::memmove(text + a, text + b, n - b + 1);
    return n - (b - a);
}

size_t ics_ltrim(hicgc c, char *text)
{
    const size_t n = std::strlen(text);
    size_t skip = 0;
    for (const ch &k : chars_of(c, text, n)) {
        // In a single-byte set just the space is trimmed, so a leading tab stays; in other sets
        // whatever is_space accepts goes as well.
        if (!(k.code == ' ' || (!single_byte(c) && is_space(c, k.code)))) break;
        skip = k.at + k.bytes;
    }
    std::memmove(text, text + skip, n - skip + 1);
    return n - skip;
}

size_t ics_skip_blanks(hicgc, const char *text, size_t length)
{
    const size_t n = whole(text, length);
    size_t i = 0;
    while (i < n && text[i] == ' ') ++i;
    return i;
}

// An empty text counts as blank.
int32_t ics_is_blank(hicgc c, const char *text)
{
    for (const ch &k : chars_of(c, text, std::strlen(text)))
        if (!is_space(c, k.code)) return 0;
    return 1;
}

size_t ics_length_rtrim(hicgc, const char *text, size_t length)
{
    while (length > 0 && text[length - 1] == ' ') --length;
    return length;
}

// The terminator is written at the trimmed length. When nothing is trimmed from a counted text,
// that is the byte just after it, which must belong to the buffer.
size_t ics_rtrim(hicgc c, char *text, size_t length)
{
    const size_t n = ics_length_rtrim(c, text, whole(text, length));
    text[n] = '\0';
    return n;
}

int32_t ics_compare(hicgc c, const char *first, size_t first_length, const char *second, size_t second_length,
                    int32_t ignore_case)
{
    // Here a length of 0 means an empty text, unlike in the functions that measure. Two empty
    // texts are equal, and an empty one sorts before the other.
    if (first_length == 0 || second_length == 0)
        return first_length == second_length ? 0 : first_length == 0 ? -1 : 1;
    std::string a(first, first_length), b(second, second_length);
    if (ignore_case) {
        a = recased(c, first, first_length, true);
        b = recased(c, second, second_length, true);
    }
    // The order is that of the bytes, with a shorter text before a longer one that begins with it:
    // "AB" against "ABC" gives -1. Ignoring case compares the upper-cased copies, whose lengths
    // may differ from those passed in.
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = std::memcmp(a.data(), b.data(), common);
    if (order != 0) return order < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The position counts characters, and a multi-byte character does not match even when its first
// byte equals the one asked for.
int32_t ics_char_at_equals(hicgc c, const char *text, size_t position, char byte)
{
    const auto all = chars_of(c, text, std::strlen(text));
    return position < all.size() && all[position].bytes == 1 && text[all[position].at] == byte;
}

// The result points into the text, or is null when the character is absent. A length of 0 measures
// the text, so the terminator is not part of the search.
const char *ics_strchr(hicgc c, const char *text, size_t length, uint32_t character)
{
    // In a single-byte set a character is its byte: names are searched for their dot on
    // every lookup of a built-in, and decoding them first costs more than the search.
    if (single_byte(c) && character < 256) {
        const auto *at = static_cast<const char *>(std::memchr(text, int(character), whole(text, length)));
        return at;
    }
    for (const ch &k : chars_of(c, text, whole(text, length)))
        if (k.code == character) return text + k.at;
    return nullptr;
}

const char *ics_strstr(hicgc c, const char *text, const char *pattern)
{
    const long at = ls_find(text, std::strlen(text), pattern, std::strlen(pattern), &c->language, c->language_area);
    return at < 0 ? nullptr : text + at;
}

// Start, end and result are character positions, but pattern_length counts bytes and the
// comparison is exact. A negative end sets no limit; otherwise a match must begin before end,
// though it may run past it.
long ics_find_from(hicgc c, const char *text, size_t length, size_t start, long end, const char *pattern,
                   size_t pattern_length)
{
    const auto all = chars_of(c, text, whole(text, length));
    for (size_t i = start; i < all.size(); ++i) {
        if (end >= 0 && long(i) >= end) return -1;
        if (all[i].at + pattern_length <= whole(text, length) &&
            std::memcmp(text + all[i].at, pattern, pattern_length) == 0)
            return long(i);
    }
    return -1;
}

// Finds the character that contains the byte at position, by taking the first one that ends beyond
// it. A position at the terminator comes back as it is.
const char *ics_char_start(hicgc c, const char *text, const char *position)
{
    for (const ch &k : chars_of(c, text, std::strlen(text)))
        if (text + k.at + k.bytes > position) return text + k.at;
    return position;
}

// A length of 0 or less measures the text. In a single-byte set the byte count is the answer,
// without a scan.
size_t ics_char_count(hicgc c, const char *text, long length)
{
    const size_t n = length <= 0 ? std::strlen(text) : size_t(length);
    return single_byte(c) ? n : ls_char_count(text, n, &c->language, c->language_area);
}

const char *ics_strstr_unquoted(hicgc c, const char *text, const char *pattern)
{
    const char *found = ics_strstr(c, text, pattern);
    if (!found) return nullptr;
    size_t quotes = 0;
    // An odd number of apostrophes before the match puts it inside a quoted part. A doubled
    // apostrophe adds two and so leaves the answer as it was.
    for (const char *p = text; p < found; ++p) quotes += *p == '\'';
    return quotes % 2 == 0 ? found : nullptr;
}

long ics_atoi(hicgc, const char *text) { return std::strtol(text, nullptr, 10); }

void ics_set_string(hicgc c, char **field, const char *text, size_t limit, int32_t to_upper)
{
    // The old block is freed before the text is read, so the text must not lie inside the field's
    // present value. A null text just clears the field, and a failed allocation leaves it null.
    icgc_free(c, *field);
    *field = nullptr;
    if (!text) return;
    size_t n = std::strlen(text);
    if (limit && limit < n + 1) n = limit + 1 > n ? n : limit + 1;
    const std::string copy = to_upper ? recased(c, text, n, true) : std::string(text, n);
    auto *block = static_cast<char *>(icgc_alloc(c, copy.size() + 1));
    if (!block) return;
    std::memcpy(block, copy.data(), copy.size());
    *field = block;
}

// Kind 8 folds to upper case and 16 to lower, the same values as the flags of ics_trim_fold. The
// text ends after the character, and the offset returned is where the next one goes, so calls can
// be chained.
size_t ics_put_char(hicgc c, char *text, size_t position, uint32_t character, int32_t kind)
{
    const uint32_t code = kind == 8 ? upper(c, character) : kind == 16 ? lower(c, character) : character;
    std::string out;
    put(c, out, code);
    std::memcpy(text + position, out.data(), out.size());
    text[position + out.size()] = '\0';
    return position + out.size();
}

// Removes the last character whole, whatever its byte count, and returns the bytes that remain; an
// empty text is left as it is.
size_t ics_drop_last_char(hicgc c, char *text, size_t length)
{
    const size_t n = whole(text, length);
    if (n == 0) return 0;
    const auto all = chars_of(c, text, n);
    const size_t end = all.back().at;
    text[end] = '\0';
    return end;
}

// Measures in bytes the leading run of name characters, the dot included: "EMP.NAME = 1" gives 8.
// It does not ask for a letter first; ics_valid_name_length applies that stricter rule.
size_t ics_name_length(hicgc c, const char *text, size_t count)
{
    size_t end = 0;
    for (const ch &k : chars_of(c, text, whole(text, count))) {
        if (!(is_alnum(c, k.code) || k.code == '#' || k.code == '$' || k.code == '.' || k.code == '@' ||
              k.code == '_'))
            break;
        end = k.at + k.bytes;
    }
    return end;
}

// Returns how many bytes of the pattern were matched, so a full match is a result equal to the
// pattern's length and a smaller one shows where it stopped. Text left over after the pattern does
// not count against it: pattern "AB" on "ABC" gives 2.
size_t ics_like_match(hicgc c, const char *text, size_t length, const char *pattern, size_t pattern_length)
{
    const auto t = chars_of(c, text, whole(text, length));
    const auto p = chars_of(c, pattern, whole(pattern, pattern_length));
    const size_t plen = whole(pattern, pattern_length);
    auto same = [&](uint32_t a, uint32_t b) { return upper(c, a) == upper(c, b); };
    // The pattern bytes matched when pattern character pi meets text character ti.
    auto matched_bytes = [&](size_t pi) { return pi < p.size() ? p[pi].at : plen; };
    // Matches from pattern character pi and text character ti; the pattern bytes matched.
    auto match = [&](auto &&self, size_t pi, size_t ti) -> size_t {
        while (pi < p.size()) {
            if (p[pi].code == '%') {
                // A "%" at the end accepts the rest of the text, even when nothing is left.
                if (pi + 1 == p.size()) return plen;
                const uint32_t next = p[pi + 1].code;
                // When no continuation succeeds, the answer is the furthest point that one of them
                // reached, and at least the offset of the "%" itself.
                size_t best = matched_bytes(pi);
                // Tries the places where the character after the "%" could stand. For "A%C" on
                // "ABC", B is passed over and C at position 2 completes the pattern, giving 3.
                for (size_t k = ti; k < t.size(); ++k)
                    if (next == '_' || same(t[k].code, next)) {
                        const size_t got = self(self, pi + 1, k);
                        if (got == plen) return plen;
                        if (got > best) best = got;
                    }
                return best;
            }
            if (ti >= t.size()) return matched_bytes(pi);
            if (p[pi].code != '_' && !same(p[pi].code, t[ti].code)) return matched_bytes(pi);
            ++pi;
            ++ti;
        }
        return plen;
    };
    if (!p.empty() && p[0].code == '%') {
        // A leading "%" first compares the rest as plain characters with the text's start.
        size_t i = 1;
        while (i < p.size() && i - 1 < t.size() && same(p[i].code, t[i - 1].code)) ++i;
        const bool mismatch = i < p.size() && i - 1 < t.size();
        if (!mismatch && p.size() - i == 1) return plen;
    }
    return match(match, 0, 0);
}

void ics_copy_fold(hicgc c, char *destination, const char *source, size_t length, int32_t to_upper,
                   int32_t terminate)
{
    if (to_upper) {
        // Names are folded on every lookup: in a single-byte set each byte maps straight into
        // the destination when every byte has a one-byte other case.
        if (const case_table *t = single_byte_cases(c)) {
            // All bytes are tested before the first is written, so the destination is still
            // untouched if the general path has to take over.
            size_t i = 0;
            while (i < length && t->upper[static_cast<unsigned char>(source[i])] >= 0) ++i;
            if (i == length) {
                for (i = 0; i < length; ++i)
                    destination[i] = static_cast<char>(t->upper[static_cast<unsigned char>(source[i])]);
                // Termination needs one byte more than length in the destination.
                if (terminate) destination[length] = '\0';
                return;
            }
        }
        const std::string out = recased(c, source, length, true);
        // Upper-casing may change a character's byte count; the copy keeps the length asked.
        const size_t n = out.size() < length ? out.size() : length;
        std::memcpy(destination, out.data(), n);
        if (terminate) destination[n] = '\0';
        return;
    }
    std::memcpy(destination, source, length);
    if (terminate) destination[length] = '\0';
}

// Without the delimiter the whole source is copied. No size is passed, so the destination must
// hold the copied part and its terminator.
void ics_copy_until_char(hicgc c, char *destination, const char *source, char delimiter)
{
    const char *end = ics_strchr(c, source, 0, static_cast<unsigned char>(delimiter));
    const size_t n = end ? size_t(end - source) : std::strlen(source);
    std::memcpy(destination, source, n);
    destination[n] = '\0';
}

// The capacity includes the terminator, and 0 means no limit. A text that does not fit is cut
// between characters: "ABCDE" with capacity 8 and "XYZ" becomes "ABCDEXY", and 7 is returned.
size_t ics_append(hicgc c, char *string, size_t capacity, const char *text, size_t text_length)
{
    const size_t have = std::strlen(string);
    size_t n = text_length;
    if (capacity && have + n + 1 > capacity) {
        n = 0;
        for (const ch &k : chars_of(c, text, text_length)) {
            if (have + k.at + k.bytes + 1 > capacity) break;
            n = k.at + k.bytes;
        }
    }
    std::memcpy(string + have, text, n);
    string[have + n] = '\0';
    return have + n;
}

// Brings a number up to two decimals: "12" becomes "12.00" and "12.5" becomes "12.50", while
// longer fractions stay as they are. The decimal character comes from the language, with "." when
// that gives nothing or a blank.
void ics_fix_decimals(hicgc c, char *number, size_t maximum)
{
    char decimal = '.';
    char characters[8];
    if (ls_item_text(&c->language, 81, characters, sizeof characters, c->language_area) >= 1 &&
        characters[0] != '\0' && characters[0] != ' ')
        decimal = characters[0];
    size_t n = std::strlen(number);
    auto add = [&](char ch) {
        // Digits beyond the maximum are dropped silently. The maximum leaves out the terminator,
        // so a buffer filled to it needs one more byte.
        if (n < maximum) number[n++] = ch;
    };
    const char *point = std::strchr(number, decimal);
    if (!point) {
        add(decimal);
        add('0');
        add('0');
    } else {
        const size_t after = n - size_t(point - number) - 1;
        if (after == 0) {
            add('0');
            add('0');
        } else if (after == 1) {
            add('0');
        }
    }
    number[n] = '\0';
}

// Returns the length of the full text even when the destination got less, so a result of at least
// size tells the caller it was cut: "ABCDEFG" into 5 bytes stores "ABCD" and returns 7. A
// formatting error gives an empty text and 0.
size_t ics_bounded_vsprintf(hicgc, char *destination, size_t size, const char *format, va_list arguments)
{
    va_list copy;
    // Measuring uses up an argument list, so it works on a copy and leaves the caller's for the
    // real formatting.
    va_copy(copy, arguments);
    const int full = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (full < 0) {
        if (size) destination[0] = '\0';
        return 0;
    }
    // The text is completed here before the destination is touched, so an argument may point into
    // the destination.
    std::string whole_text(size_t(full) + 1, '\0');
    std::vsnprintf(whole_text.data(), whole_text.size(), format, arguments);
    if (size) {
        const size_t n = size_t(full) < size - 1 ? size_t(full) : size - 1;
        std::memcpy(destination, whole_text.data(), n);
        destination[n] = '\0';
    }
    return size_t(full);
}

size_t ics_bounded_sprintf(hicgc c, char *destination, size_t size, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const size_t n = ics_bounded_vsprintf(c, destination, size, format, arguments);
    va_end(arguments);
    return n;
}

// Picks a part of a setting shaped like "AMERICAN_AMERICA.UTF8": kind 1 the whole, 2 "AMERICAN", 3
// "UTF8", 4 "AMERICA". The result is 0 when the separator it depends on is absent. Kind 1 must be
// asked without a language.
size_t ics_language_name(hicgc, char *destination, size_t size, const char *language, int32_t kind)
{
    IFZ_CHECK(kind >= 1 && kind <= 4, kSource);
    IFZ_CHECK(kind != 1 || !language, kSource);
    char own[128] = "";
    // Without a language the configured value is tried first and the default setting after it;
    // when neither gives one, the result is 0.
    if (!language) {
        if (ic_config_text("USER_NLS_LANG", own, sizeof own) <= 0 && ls_default_setting(own, sizeof own) != 0)
            return 0;
        language = own;
    }
    const std::string text = language;
    std::string part;
    const size_t under = text.find('_'), dot = text.find('.');
    if (kind == 1) part = text;
    if (kind == 2) {
        if (under == std::string::npos) return 0;
        part = text.substr(0, under);
    }
    if (kind == 3) {
        if (dot == std::string::npos) return 0;
        part = text.substr(dot + 1);
    }
    if (kind == 4) {
        if (under == std::string::npos || dot == std::string::npos || dot < under) return 0;
        part = text.substr(under + 1, dot - under - 1);
    }
    // A part that does not fit with its terminator is refused whole, and the destination stays as
    // it was.
    if (part.size() + 1 > size) return 0;
    std::memcpy(destination, part.c_str(), part.size() + 1);
    return part.size();
}

// Replaces a token where it stands as a whole word outside apostrophes, matching case exactly. The
// text also comes back with its blanks reduced, even when no token was found. A result of 1 leaves
// it unchanged.
int32_t ics_replace_token(hicgc c, char *text, size_t length, size_t size, const char *token, size_t token_length,
                          const char *replacement, size_t replacement_length, size_t *length_out)
{
    auto *clean = static_cast<char *>(icgc_pool_alloc(c, size + 1));
    if (!clean) return 1;
    std::memcpy(clean, text, length);
    clean[length] = '\0';
    // Folding the blanks first means that a word is followed by at most one of them, which the
    // test after a candidate relies on. Quoted parts keep theirs.
    const size_t n = ics_trim_fold(c, nullptr, clean, length, 1 | 2 | 4);
    const auto all = chars_of(c, clean, n);
    std::string out;
    auto word_char = [&](uint32_t code) { return is_alnum(c, code) || code == '$' || code == '#' || code == '_'; };
    // Guards against a token starting in the middle of a word: an ordinary alphanumeric character
    // turns it off, and a quoted part or another character turns it on again.
    bool may_start = true;
    for (size_t i = 0; i < all.size();) {
        const uint32_t code = all[i].code;
        if (code == '\'') {
            size_t j = i + 1;
            while (j < all.size() && all[j].code != '\'') ++j;
            const size_t end = j < all.size() ? all[j].at + all[j].bytes : n;
            out.append(clean + all[i].at, end - all[i].at);
            i = j + 1;
            may_start = true;
            continue;
        }
        if (may_start && is_alpha(c, code) && all[i].bytes == 1 && token_length &&
            static_cast<unsigned char>(clean[all[i].at]) == static_cast<unsigned char>(token[0])) {
            size_t j = i;
            while (j < all.size() && word_char(all[j].code)) ++j;
            const size_t from = all[i].at, to = j < all.size() ? all[j].at : n;
            const bool dot_after = j < all.size() && all[j].code == '.';
            // The whole word has to equal the token. With token "ID", the word in "ID = 5" is
            // replaced, while "IDX" and the qualifier in "ID.X" are copied.
            if (to - from == token_length && std::memcmp(clean + from, token, token_length) == 0 && !dot_after)
                out.append(replacement, replacement_length);
            else
                out.append(clean + from, to - from);
            // After a candidate followed by a blank or a "." no candidate starts until the next
            // character that is not alphanumeric.
            may_start = !(j < all.size() && (all[j].code == ' ' || all[j].code == '.'));
            i = j;
            if (!may_start && i < all.size()) {
                // The blank or dot is copied here because the general branch below would allow a
                // new candidate right after it.
                out.append(clean + all[i].at, all[i].bytes);
                ++i;
            }
            continue;
        }
        out.append(clean + all[i].at, all[i].bytes);
        may_start = !is_alnum(c, code);
        ++i;
    }
    icgc_pool_release(c, clean);
    // The test leaves room for the terminator and comes before the text is written, so a result
    // that is too long does no damage to it.
    if (out.size() >= size) return 1;
    std::memcpy(text, out.data(), out.size());
    text[out.size()] = '\0';
    if (length_out) *length_out = out.size();
    return 0;
}

// Stores the codes of up to count characters after the first skip ones and returns how many there
// were. The codes can be handed to ics_match_at.
size_t ics_get_chars(hicgc c, uint32_t *codes, const char *text, size_t length, size_t skip, size_t count,
                     const ls_handle *language)
{
    const ls_handle saved = c->language;
    // Decoding reads the language from the context, so another one is put there for the scan and
    // taken out straight after; the language area stays the same.
    if (language) c->language = *language;
    const auto all = chars_of(c, text, whole(text, length));
    c->language = saved;
    size_t stored = 0;
    for (size_t i = skip; i < all.size() && stored < count; ++i) codes[stored++] = all[i].code;
    return stored;
}

// Counts the codes that agree with the text from character position start, ignoring case; a full
// match is a result equal to count. With wildcard set, "_" among the codes accepts one character
// of whatever kind.
size_t ics_match_at(hicgc c, const uint32_t *codes, size_t count, const char *text, size_t length, size_t start,
                    int32_t wildcard)
{
    const auto all = chars_of(c, text, whole(text, length));
    size_t matched = 0;
    while (matched < count && start + matched < all.size()) {
        const uint32_t code = codes[matched];
        if (!(wildcard && code == '_') && upper(c, code) != upper(c, all[start + matched].code)) break;
        ++matched;
    }
    return matched;
}

// The distance counts from 1, so that 0 can mean not found: a byte at the current position gives
// 1. The scanner moves on success alone, and then stands on the byte, not after it.
size_t ics_skip_to_char(hicgc, ls_scan *scanner, char byte, int32_t move)
{
    const size_t from = scanner->position;
    // The search runs on a copy, which leaves the caller's position intact when the byte is absent
    // or no move was asked for.
    ls_scan probe = *scanner;
    for (size_t step; probe.position < probe.size; ) {
        if (probe.bytes[probe.position] == static_cast<unsigned char>(byte)) {
            const size_t distance = probe.position - from + 1;
            if (move) *scanner = probe;
            return distance;
        }
        if ((step = ls_scan_step(&probe)) == 0) break;
    }
    return 0;
}

// Returns the length of the whole text, leading blanks included, or 0 when it is not a name: "
// AB" gives 4. With dot set, "EMP.NAME" is checked as two names and gives 8; a second dot fails,
// as does a blank at the end.
size_t ics_valid_name_length(hicgc c, const char *text, size_t length, int32_t dot)
{
    const size_t n = whole(text, length);
    size_t start = ics_skip_blanks(c, text, n);
    auto valid = [&](size_t from, size_t to) {
        // Rejects an empty part, as in ".NAME", and ensures there is a first character to test.
        if (to <= from) return false;
        const auto all = chars_of(c, text + from, to - from);
        if (!is_alpha(c, all[0].code)) return false;
        for (const ch &k : all)
            if (!(is_alnum(c, k.code) || k.code == '_' || k.code == '$' || k.code == '#')) return false;
        return true;
    };
    const char *point = dot ? static_cast<const char *>(std::memchr(text + start, '.', n - start)) : nullptr;
    if (point) {
        const size_t at = size_t(point - text);
        return valid(start, at) && valid(at + 1, n) ? n : 0;
    }
    return valid(start, n) ? n : 0;
}

// Hands back the part of the pattern that the text did not reach: pattern "ABC" on "ABX" gives 2
// and "C". The destination must have room for that remainder.
size_t ics_like_match_splice(hicgc c, const char *pattern, const char *text, char *destination)
{
    const size_t matched = ics_like_match(c, text, 0, pattern, 0);
    std::strcpy(destination, pattern + matched);
    return matched;
}

// Reduces the string to what it shares with the text, ignoring case but in the spelling of the
// text: "Empno" and "EMPTY" give "EMP". Repeating the call over a list narrows the string to the
// prefix common to all of it.
size_t ics_common_prefix(hicgc c, char *string, const char *text)
{
    const auto a = chars_of(c, string, std::strlen(string));
    const auto b = chars_of(c, text, std::strlen(text));
    size_t i = 0;
    while (i < a.size() && i < b.size() && upper(c, a[i].code) == upper(c, b[i].code)) ++i;
    const size_t bytes = i < b.size() ? b[i].at : std::strlen(text);
    std::memmove(string, text, bytes);
    string[bytes] = '\0';
    return bytes;
}

// Steps over one relational operator and blanks before it. Without an operator the original
// pointer comes back, blanks included, so comparing it with the argument tells whether one was
// found. With skip_blanks, "  <= 5" leaves "5".
const char *ic_parse_relop(hicgc, const char *text, int32_t skip_blanks)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t') ++p;
    // In the tests below strchr also finds the terminator, so the character itself is checked for
    // zero; otherwise the end of the text would pass for an operator.
    const char *after = nullptr;
    if (p[0] == '!' && p[1] == '=')
        after = p + 2;
    else if (p[0] == '#')
        after = p + 1;
    else if (std::strchr("<=>", p[0]) && p[0])
        after = p + ((p[1] && std::strchr("<=>", p[1])) ? 2 : 1);
    if (!after) return text;
    if (skip_blanks)
        while (*after == ' ' || *after == '\t') ++after;
    return after;
}
