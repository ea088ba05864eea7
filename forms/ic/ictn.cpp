// Number datatypes of the forms runtime: what the operator typed is checked before the core
// library reads it, typed input is rewritten to match a mask position by position, and
// double-quoted texts in number masks are taken out before and put back after the core's work.
#include "ict.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "core.h"
#include "ca_check.h"

namespace {

// Size of the work buffers for masked input, terminator included: a text that needs more than 63
// characters once merged or rewritten is refused.
constexpr size_t kWork = 64;

struct numeric_chars {
    char decimal;
    char group;
};

// Takes the first byte of a language item's text; the fallback serves when the lookup reports no
// text.
char language_char(hicgc c, uint32_t item, char fallback)
{
    char text[8];
    return ls_item_text(&c->language, item, text, sizeof text, c->language_area) ? text[0] : fallback;
}

numeric_chars language_chars(hicgc c) { return {language_char(c, 44, '.'), language_char(c, 45, ',')}; }

// The characters a conversion without a mask runs with: the built-in pair in program mode
// when one is set, else the language's.
numeric_chars conversion_chars(hicgc c, int32_t mode)
{
    // Both characters must be set for the built-in pair to count; with one missing, the whole pair
    // comes from the language, so the two sources are not mixed.
    if ((mode & ICT_MODE_PROGRAM) && c->app_numeric_chars && c->app_numeric_chars[0] && c->app_numeric_chars[1])
        return {c->app_numeric_chars[0], c->app_numeric_chars[1]};
    return language_chars(c);
}

// The cast matters: a plain char may be negative, and passing a negative value to isdigit is
// undefined behaviour.
bool is_digit(char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; }
bool is_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

// A negative length means that the text is zero-terminated and is to be measured here.
size_t text_length(const char *text, long length) { return length < 0 ? std::strlen(text) : static_cast<size_t>(length); }

// The core library speaks "." and ","; a text in other numeric characters is translated.
std::string to_core_chars(const char *text, size_t length, numeric_chars chars)
{
    std::string out(text, length);
    for (char &ch : out) {
        // One pass with else-if lets the two characters trade places: with decimal "," and group
        // ".", the text "1.234,5" becomes "1,234.5". Two successive replacements would merge them
        // into one character.
        if (ch == chars.decimal)
            ch = '.';
        else if (ch == chars.group)
            ch = ',';
    }
    return out;
}

// Reads a whole text without a mask (trailing white space allowed).
int32_t read_plain(const std::string &text, void *destination)
{
    // The value is built locally and copied out last, so a refused text leaves the destination
    // untouched.
    uint8_t value[CORE_NUMBER_SIZE];
    size_t value_length = 0, consumed = 0;
    size_t end = text.size();
    while (end > 0 && is_space(text[end - 1]))
        --end;
    size_t start = 0;
    while (start < end && is_space(text[start]))
        ++start;
    if (start == end)
        return -1;
    // The core may stop early, so a number counts only when every character between the trimmed
    // ends was consumed; otherwise a valid beginning would pass for the whole text.
    if (core_text_to_number(text.data() + start, end - start, value, &value_length, &consumed) != CORE_OK ||
        consumed != end - start || value_length == 0)
        return -1;
    // A null destination makes this a pure check: the length is still returned.
    if (destination)
        std::memcpy(destination, value, value_length);
    return static_cast<int32_t>(value_length);
}

// Returns -1 so that a reader can record the reason and leave in a single statement.
int32_t fail(hicgc c, int32_t error_number)
{
    c->error_number = error_number;
    return -1;
}

bool mask_given(const char *mask) { return mask && *mask; }

// A text the mask refuses is told why by the reader without a mask ("12..5" has two decimal
// characters whatever the mask), so that the message the caller reports is this text's.
int32_t masked_read(hicgc c, const char *text, size_t n, void *destination, const char *mask, int32_t mode,
                    int32_t (*plain)(hicgc, int32_t, const char *, long, void *, size_t, const char *, int32_t))
{
    // The second reading gets a null mask, so it cannot come back here, and a null destination, so
    // it stores nothing. Its result is ignored: a text that is fine without a mask still gives -1,
    // with the error number left at 0. A number already set is kept.
    const int32_t read = ictn_text_to_number(c, text, static_cast<long>(n), destination, mask, mode);
    if (read < 0 && c->error_number == 0) plain(c, 0, text, static_cast<long>(n), nullptr, 0, nullptr, mode);
    return read;
}

} // namespace

// ---- reading

int32_t ictn_read_number(hicgc c, int32_t, const char *text, long length, void *destination, size_t,
                         const char *mask, int32_t mode)
{
    // Null or empty input is no error: the answer is 0, a length of nothing, and the destination
    // is not written.
    if (!text || text_length(text, length) == 0)
        return 0;
    const size_t n = text_length(text, length);
    if (mask_given(mask))
        return masked_read(c, text, n, destination, mask, mode, &ictn_read_number);
    // The scan walks the grammar blanks, sign, digits, decimal, digits, exponent, blanks, and
    // leaves i at the first character that does not fit. Group characters are not part of it, so
    // "1,234" stops at the comma when the decimal character is ".".
    const numeric_chars chars = conversion_chars(c, mode);
    size_t i = 0;
    while (i < n && is_space(text[i]))
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t integer_digits = 0, fraction_digits = 0;
    while (i < n && is_digit(text[i])) {
        ++i;
        ++integer_digits;
    }
    if (i < n && text[i] == chars.decimal) {
        ++i;
        while (i < n && is_digit(text[i])) {
            ++i;
            ++fraction_digits;
        }
    }
    bool exponent = false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // Exponent form needs exactly one digit before the decimal character: "1.5e3" passes,
        // "15e2" gives 429 and ".5e3" gives 414.
        if (integer_digits != 1)
            return fail(c, integer_digits == 0 ? 414 : 429);
        exponent = true;
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t digits = 0;
        while (i < n && is_digit(text[i])) {
            ++i;
            ++digits;
        }
        // An exponent that simply breaks off, as in "1e" or "1e+", gives 420; one followed by a
        // wrong character, as in "1ex", gives 414.
        if (digits == 0)
            return fail(c, i == n || is_space(text[i]) ? 420 : 414);
        if (digits > 3 || (i < n && !is_space(text[i])))
            return fail(c, 414);
    }
    bool trailing_space = false;
    while (i < n && is_space(text[i])) {
        ++i;
        trailing_space = true;
    }
    int32_t answer = -1;
    if (i == n) {
        const std::string core_text = to_core_chars(text, n, chars);
        // Exponent texts go through a mask built to fit them: with "." as the decimal character,
        // "1.25e3" has two fraction digits and yields the mask "9D99EEEE" and the text "1.25e+3".
        if (exponent) {
            // The core's scientific element is written "EEEE" and its exponent always
            // carries a sign.
            std::string scientific = "9";
            if (fraction_digits)
                scientific += "D" + std::string(fraction_digits, '9');
            scientific += "EEEE";
            size_t start = 0, end = core_text.size();
            while (start < end && is_space(core_text[start]))
                ++start;
            while (end > start && is_space(core_text[end - 1]))
                --end;
            std::string typed = core_text.substr(start, end - start);
            // The search cannot fail, since the scan has already passed an "e" or "E" with at
            // least one digit after it.
            const size_t e = typed.find_first_of("eE");
            if (e + 1 < typed.size() && typed[e + 1] != '+' && typed[e + 1] != '-')
                typed.insert(e + 1, 1, '+');
            answer = ictn_text_to_number(c, typed.c_str(), static_cast<long>(typed.size()), destination,
                                         scientific.c_str(), 0);
        } else {
            answer = read_plain(core_text, destination);
        }
    }
    if (answer >= 0)
        return answer;
    // From here on the text is refused and the stopping place picks the message. Blanks after the
    // number come first, so "12 3" gives 424 rather than a complaint about the "3".
    if (trailing_space)
        return fail(c, 424);
    // When the scan reached the end but the conversion failed, there is no stopping character; the
    // zero byte then leads to 416, as for a text of blanks alone.
    const char stop = i < n ? text[i] : '\0';
    if (stop == chars.decimal)
        return fail(c, 409);
    if (stop == '+' || stop == '-')
        return fail(c, 413);
    return fail(c, 416);
}

// Checks character by character and reports the first one out of place, before any conversion.
// Blanks may only lead, so even "12 " gives 424; a tab is not a blank here and gives 410, as does
// a group character.
int32_t ictn_read_money(hicgc c, int32_t, const char *text, long length, void *destination, size_t,
                        const char *mask, int32_t mode)
{
    if (!text || text_length(text, length) == 0)
        return 0;
    const size_t n = text_length(text, length);
    if (mask_given(mask))
        return masked_read(c, text, n, destination, mask, mode, &ictn_read_money);
    const numeric_chars chars = conversion_chars(c, mode);
    bool sign = false, decimal = false, started = false;
    size_t digits = 0, fraction = 0;
    for (size_t i = 0; i < n; ++i) {
        const char ch = text[i];
        if (ch == ' ') {
            if (started)
                return fail(c, 424);
        } else if (ch == '+' || ch == '-') {
            // A sign has to precede digits and decimal character, and there can be one: "+-5" and
            // "5-" both give 413.
            if (sign || digits || decimal)
                return fail(c, 413);
            sign = started = true;
        } else if (is_digit(ch)) {
            started = true;
            ++digits;
            // The counter moves only after the decimal character, because && skips the increment
            // before it. "1.25" passes; "1.234" is refused at the "4".
            if (decimal && ++fraction > 2)
                return fail(c, 407);
        } else if (ch == chars.decimal) {
            if (decimal)
                return fail(c, 409);
            decimal = started = true;
        } else {
            return fail(c, 410);
        }
    }
    // Texts such as "-" or "." pass the loop without a digit and are turned away here with 410.
    const int32_t answer = digits ? read_plain(to_core_chars(text, n, chars), destination) : -1;
    return answer >= 0 ? answer : fail(c, 410);
}

// Leading white space of any kind is allowed, but none after a sign or digit: "- 5" and "5 " give
// 424. No decimal or group character gets through, which is why the text goes to the core
// untranslated.
int32_t ictn_read_int(hicgc c, int32_t, const char *text, long length, void *destination, size_t,
                      const char *mask, int32_t mode)
{
    if (!text || text_length(text, length) == 0)
        return 0;
    const size_t n = text_length(text, length);
    if (mask_given(mask))
        return masked_read(c, text, n, destination, mask, mode, &ictn_read_int);
    bool sign = false;
    size_t digits = 0;
    for (size_t i = 0; i < n; ++i) {
        const char ch = text[i];
        if (is_space(ch)) {
            if (sign || digits)
                return fail(c, 424);
        } else if (ch == '+' || ch == '-') {
            if (sign || digits)
                return fail(c, 413);
            sign = true;
        } else if (is_digit(ch)) {
            ++digits;
        } else {
            return fail(c, 406);
        }
    }
    const int32_t answer = digits ? read_plain(std::string(text, n), destination) : -1;
    return answer >= 0 ? answer : fail(c, 406);
}

// With a mask, the quoted texts leave the mask first, then the input; the input is next fitted to
// the stripped mask, translated to the core's characters and converted. Each step relies on the
// one before it. The mode is ignored, and no error number is set here: callers that want a reason
// must find it themselves. Without a mask the text must already be in the core's characters.
int32_t ictn_text_to_number(hicgc c, const char *text, long length, void *destination, const char *mask, int32_t)
{
    const size_t n = text_length(text, length);
    if (!mask_given(mask))
        return n ? read_plain(std::string(text, n), destination) : -1;
    char stripped[256];
    // Stripping never lengthens a mask, so this test on the full mask is what protects the fixed
    // buffer.
    if (std::strlen(mask) >= sizeof stripped)
        return -1;
    const int32_t literals = ictn_strip_literals(c, mask, stripped);
    if (literals < 0)
        return -1;
    core_number_mask compiled;
    if (core_number_mask_compile(stripped, std::strlen(stripped), &compiled) != 0)
        return -1;
    std::string input(text, n);
    if (literals > 0) {
        char merged[kWork];
        // Merging needs the original mask, since the stripped one no longer shows where the quoted
        // texts stood.
        const int32_t m = ictn_merge_literals(c, text, n, mask, merged, sizeof merged, 0, literals);
        if (m <= 0)
            return -1;
        input.assign(merged, static_cast<size_t>(m));
    }
    char rewritten[kWork];
    // Three outcomes: negative refuses the text, positive is the length of the rewritten text, and
    // 0 leaves the input as it is for the core to judge.
    const int32_t r = ictn_normalise_input(c, input.data(), input.size(), stripped, rewritten, sizeof rewritten);
    if (r < 0)
        return -1;
    if (r > 0)
        input.assign(rewritten, static_cast<size_t>(r));
    input = to_core_chars(input.data(), input.size(), language_chars(c));
    uint8_t value[CORE_NUMBER_SIZE];
    size_t value_length = 0;
    const size_t consumed = core_number_mask_from_text(&compiled, input.data(), input.size(), value, &value_length);
    if (consumed == 0 || consumed != input.size() || value_length == 0)
        return -1;
    if (destination)
        std::memcpy(destination, value, value_length);
    return static_cast<int32_t>(value_length);
}

// Copies the mask without its leading blanks and quoted texts and returns how many texts were
// dropped, an empty pair of quotes included; an unclosed quote gives -1. For example, 999" kg"
// becomes 999 with a count of 1. The output needs room for the whole mask and its terminator.
int32_t ictn_strip_literals(hicgc, const char *mask, char *out)
{
    int32_t count = 0;
    const char *m = mask;
    while (*m == ' ')
        ++m;
    while (*m) {
        if (*m == '"') {
            const char *close = std::strchr(m + 1, '"');
            if (!close) {
                *out = '\0';
                return -1;
            }
            ++count;
            m = close + 1;
        } else {
            *out++ = *m++;
        }
    }
    *out = '\0';
    return count;
}

// Shifts what has been written to the right and fills the gap with blanks. The caller must have
// count spare bytes behind the writer; no terminator is added. With written at 0 the old writer
// position is disregarded and the text counts as empty.
size_t ictn_pad_front(hicgc, char *start, char **writer, int32_t written, size_t count)
{
    const size_t used = written ? static_cast<size_t>(*writer - start) : 0;
    // The two ranges can overlap, so memcpy would not do.
    std::memmove(start + count, start, used);
    std::memset(start, ' ', count);
    *writer = start + used + count;
    return count;
}

// Rewrites typed input so that each mask position has its character. With "." and "," as the
// language's pair, "12.5" under 9G999D99 becomes "0,012.50": zeros fill the front, the group
// character is supplied and the fraction is completed. A mask with an element not known here gives
// 0, meaning the input stays unchanged.
int32_t ictn_normalise_input(hicgc c, const char *text, size_t length, const char *stripped_mask, char *out,
                             size_t size)
{
    const numeric_chars lang = language_chars(c);
    const char *m = stripped_mask;
    if ((m[0] == 'F' || m[0] == 'f') && m[1])
        m += 2;
    const char *const walk_start = m;
    bool mi = false, pr = false, free_sign = true, integer_part = true;
    char group = lang.group, decimal = lang.decimal;
    size_t positions = 0;
    // First pass over the mask: it settles which characters the input must use, where a sign may
    // stand and how many integer positions there are. The walk below depends on all of these.
    for (const char *p = m; *p; ++p) {
        const char ch = *p;
        switch (ch) {
        case '$': case 'C': case 'L': break;
        case 'S': free_sign = false; break;
        case ',': group = ','; break;
        case 'G': group = lang.group; break;
        case '.': decimal = '.'; integer_part = false; break;
        case 'D': decimal = lang.decimal; integer_part = false; break;
        case '0': case '9': positions += integer_part; break;
        // These elements are two characters long, so the second is stepped over; a mask that ends
        // after the first is left to the core.
        case 'M': case 'P':
            if (!p[1])
                return 0;
            (ch == 'M' ? mi : pr) = true;
            free_sign = false;
            ++p;
            break;
        default: return 0;
        }
    }
    size_t in = 0;
    while (in < length && is_space(text[in]))
        ++in;
    char noted = 0;
    // The sign is typed in front although the mask shows it behind or as brackets, so it is taken
    // off here and put back after the walk: "-12" becomes "012-" under 999MI and "<012>" under
    // 999PR.
    if ((pr && in < length && (text[in] == '+' || text[in] == '-' || text[in] == '<')) ||
        (mi && in < length && (text[in] == '+' || text[in] == '-')))
        noted = text[in++];
    size_t integer_digits = 0;
    for (size_t i = in; i < length && text[i] != decimal; ++i)
        integer_digits += is_digit(text[i]);
    if (integer_digits > positions)
        return 0;
    // The number of zeros owed before the first typed digit. Knowing it in advance keeps
    // separators aligned: "1,234" under 99G999 owes one zero and becomes "01,234", with its comma
    // meeting the G.
    size_t pad = positions - integer_digits;
    const bool had_decimal = std::memchr(text + in, decimal, length - in) != nullptr;
    std::string o;
    if (pr && (noted == '-' || noted == '<'))
        o += '<';
    bool fraction = false, closed = false;
    for (const char *p = walk_start; *p && !closed;) {
        const char e = *p;
        if (e == 'M' || e == 'P') {
            p += 2;
            continue;
        }
        if (e == '$') {
            if (in < length && text[in] == '$')
                ++in;
            o += '$';
            ++p;
            continue;
        }
        if (e == 'C' || e == 'L') {
            char symbol[16];
            const size_t symbol_length =
                ls_item_text(&c->language, e == 'C' ? 53 : 54, symbol, sizeof symbol, c->language_area);
            size_t k = 0;
            while (k < symbol_length && in + k < length &&
                   std::toupper(static_cast<unsigned char>(text[in + k])) ==
                       std::toupper(static_cast<unsigned char>(symbol[k])))
                ++k;
            // The currency symbol may be missing altogether or typed in full, in either case; a
            // part of it is refused.
            if (k > 0 && k < symbol_length)
                return -1;
            in += k;
            const size_t room = e == 'C' ? 4 : 11;
            // The filling goes before everything written so far, not just before the symbol: a
            // one-character symbol puts 3 blanks at the front for C and 10 for L.
            if (symbol_length < room)
                o.insert(0, room - symbol_length, ' ');
            o.append(symbol, symbol_length);
            ++p;
            continue;
        }
        // Handled before the test for remaining input, so a sign position at the end of the mask
        // still gets its "+": "12" under 99S becomes "12+".
        if (e == 'S') {
            if (in < length && (text[in] == '-' || text[in] == '+'))
                o += text[in++];
            else
                o += '+';
            ++p;
            continue;
        }
        if (in < length) {
            const char ch = text[in];
            if (is_digit(ch) || ch == decimal) {
                // A group position met by a digit supplies the separator without using up the
                // digit: "1234" under 9G999 becomes "1,234".
                if (e == ',' || e == 'G') {
                    o += group;
                } else if (pad > 0 && !fraction && (e == '9' || e == '0')) {
                    o += '0';
                    --pad;
                } else {
                    o += ch;
                    ++in;
                    if (ch == decimal && (e == 'D' || e == '.'))
                        fraction = true;
                }
                // Every case of this branch uses one mask position, whether or not it used a typed
                // character.
                ++p;
            } else if (ch == group && e != ',' && e != 'G') {
                return -1;
            } else if (pr && ch == '>') {
                ++in;
                closed = true;
            } else if ((ch == '+' || ch == '-') && free_sign) {
                // A sign with no position of its own in the mask is copied without advancing the
                // mask, so "-12" under 9999 becomes "-0012".
                o += ch;
                ++in;
            } else {
                o += ch;
                ++in;
                ++p;
            }
            continue;
        }
        // The input has run out: a missing decimal character is supplied and the fraction
        // positions after it become zeros, so "12" under 99D99 becomes "12.00".
        if ((e == 'D' || e == '.') && !had_decimal) {
            o += decimal;
            fraction = true;
        } else if (fraction && (e == '9' || e == '0')) {
            o += '0';
        }
        ++p;
    }
    if (pr && (noted == '-' || noted == '<')) {
        // An opening bracket needs its closing one, and the branch below refuses a closing bracket
        // with no opening one. A typed "-" gets both brackets.
        if (noted == '<' && !closed)
            return -1;
        o += '>';
    } else if (pr && closed) {
        return -1;
    }
    if (mi)
        o += noted == '-' ? '-' : '+';
    // Characters left after the mask has ended mean that the text does not fit it.
    if (in < length)
        return -1;
    if (o.size() >= size)
        return -1;
    std::memcpy(out, o.data(), o.size());
    out[o.size()] = '\0';
    return static_cast<int32_t>(o.size());
}

// Walks text and original mask together. When writing, quoted texts are inserted; when reading,
// they are skipped, so "Nr 12" under "Nr "999 yields "12". The result's length is returned, and 0
// stands for failure as well as for an empty result.
int32_t ictn_merge_literals(hicgc, const char *text, size_t length, const char *mask, char *out, size_t size,
                            int32_t writing, int32_t)
{
    const char *m = mask;
    while (*m == ' ')
        ++m;
    if (m[0] == 'F' && m[1]) {
        // Drops the leading blank that belongs to no digit position. For "  12" under 999" kg"
        // this gives " 12 kg"; were it kept, the three positions would take "  1" and the "2"
        // would land behind the quoted text.
        m += 2;
    } else if (writing && length && text[0] == ' ') {
        ++text;
        --length;
    }
    std::string o;
    size_t in = 0;
    // Blanks count as digits here, because a formatted number shows unused positions as blanks.
    auto shows_digit = [&] { return in < length && (is_digit(text[in]) || text[in] == ' '); };
    while (*m) {
        if (*m == '"') {
            const char *close = std::strchr(m + 1, '"');
            if (!close)
                return 0;
            const char *literal = m + 1;
            const size_t literal_length = static_cast<size_t>(close - literal);
            if (writing) {
                o.append(literal, literal_length);
            } else if (literal_length && in < length && text[in] == literal[0]) {
                // A quoted text is optional in the input. Skipping ends at the first difference,
                // and what remains is matched against the rest of the mask.
                size_t k = 0;
                while (k < literal_length && in < length && text[in] == literal[k]) {
                    ++in;
                    ++k;
                }
            }
            m = close + 1;
        } else if (*m == '9' || *m == '0') {
            if (shows_digit())
                o += text[in++];
            ++m;
        } else {
            // Any other mask character takes a whole run of signs, separators or symbols, possibly
            // an empty one, up to the next digit or blank.
            while (in < length && !is_digit(text[in]) && text[in] != ' ')
                o += text[in++];
            ++m;
        }
    }
    if (writing)
        o.append(text + in, length - in);
    else if (in < length)
        return 0;
    if (o.size() >= size)
        return 0;
    std::memcpy(out, o.data(), o.size());
    out[o.size()] = '\0';
    return static_cast<int32_t>(o.size());
}

// ---- writing

int32_t ictn_write_number(hicgc c, int32_t, const void *value, size_t length, char *destination, size_t size,
                          const char *mask, int32_t mode)
{
    if (!destination || size == 0)
        return 0;
    const uint8_t *v = static_cast<const uint8_t *>(value);
    // A length of 0 announces a value that carries its length in its first byte.
    if (v && length == 0) {
        length = v[0];
        ++v;
    }
    // Cleared before anything can fail, so that every later return of 0 leaves an empty text
    // behind.
    destination[0] = '\0';
    if (!v || length == 0)
        return 0;
    std::string text;
    if (mask_given(mask)) {
        char stripped[256];
        if (std::strlen(mask) >= sizeof stripped)
            return 0;
        const int32_t literals = ictn_strip_literals(c, mask, stripped);
        IFZ_CHECK(literals >= 0, "ic/ictn");
        if (literals < 0)
            return 0;
        core_number_mask compiled;
        if (core_number_mask_compile(stripped, std::strlen(stripped), &compiled) != 0)
            return 0;
        char formatted[128];
        const int n = core_number_mask_to_text(&compiled, v, length, formatted, sizeof formatted);
        // A result beginning with "#" is no readable number and is treated as a failure, not
        // shown.
        if (n <= 0 || formatted[0] == '#')
            return 0;
        if (literals > 0) {
            char merged[256];
            const int32_t m = ictn_merge_literals(c, formatted, static_cast<size_t>(n), mask, merged, sizeof merged, 1,
                                                  literals);
            if (m <= 0)
                return 0;
            text.assign(merged, static_cast<size_t>(m));
        } else {
            text.assign(formatted, static_cast<size_t>(n));
            // Only leading blanks are given up to make the text fit. Digits are not cut: a text
            // that is still too long is refused further down.
            while (text.size() > size - 1 && !text.empty() && text[0] == ' ')
                text.erase(0, 1);
        }
    } else {
        char buffer[100];
        const int n = core_number_to_text(v, length, buffer);
        // Without a mask the text may have at most 47 characters, fewer in a smaller buffer.
        const size_t field = (size < 48 ? size : 48) - 1;
        // The core places its text at the right end of the 100-byte buffer, so the start is
        // counted back from the end.
        text.assign(buffer + 100 - n, static_cast<size_t>(n));
        if (text.size() > field || text[0] == '#')
            return 0;
        if (c->icgc_flg & ICGC_DECIMAL_PREFIX) {
            // Turns ".5" into "0.5" and "-.5" into "-0.5" if there is room for one more character.
            // It has to run before the decimal character is translated, since it looks for ".".
            const size_t at = text[0] == '-' ? 1 : 0;
            if (at < text.size() && text[at] == '.' && text.size() + 1 <= field)
                text.insert(at, 1, '0');
        }
        const numeric_chars chars = conversion_chars(c, mode);
        for (char &ch : text)
            if (ch == '.')
                ch = chars.decimal;
    }
    if (text.size() > size - 1)
        return 0;
    std::memcpy(destination, text.data(), text.size());
    destination[text.size()] = '\0';
    return static_cast<int32_t>(text.size());
}

// Compares the two stored values when both are given; otherwise both texts are read with the mask.
// The answer 0 means equal, but also that a text could not be read, so callers cannot tell these
// apart.
int32_t ictn_compare_numbers(hicgc c, int32_t, const void *first, size_t first_length, const void *second,
                             size_t second_length, const char *first_text, const char *second_text,
                             const char *mask, uint32_t)
{
    uint8_t a[CORE_NUMBER_SIZE + 1], b[CORE_NUMBER_SIZE + 1];
    const uint8_t *x = static_cast<const uint8_t *>(first);
    const uint8_t *y = static_cast<const uint8_t *>(second);
    if (x && y) {
        if (first_length == 0) {
            first_length = x[0];
            ++x;
        }
        if (second_length == 0) {
            second_length = y[0];
            ++y;
        }
        return core_number_compare(x, first_length, y, second_length);
    }
    const int32_t na = ictn_text_to_number(c, first_text ? first_text : "", -1, a, mask, 0);
    const int32_t nb = ictn_text_to_number(c, second_text ? second_text : "", -1, b, mask, 0);
    if (na <= 0 || nb <= 0)
        return 0;
    return core_number_compare(a, static_cast<size_t>(na), b, static_cast<size_t>(nb));
}

// Gives 0 for a usable mask, 1 with the error number set for a refused one, and a separate answer
// for masks that serve output alone. The mask must not be null.
int32_t ictn_check_mask(hicgc c, int32_t type, const char *mask)
{
    char stripped[256];
    if (std::strlen(mask) >= sizeof stripped || ictn_strip_literals(c, mask, stripped) < 0) {
        c->error_number = 427;
        return 1;
    }
    core_number_mask compiled;
    if (core_number_mask_compile(stripped, std::strlen(stripped), &compiled) != 0) {
        c->error_number = 427;
        return 1;
    }
    // Has to come before the search for a decimal element: the "D" of "DATE" would be found there
    // and the mask refused for integer types.
    if (strncasecmp(stripped, "DATE", 4) == 0 || strncasecmp(stripped, "EDATE", 5) == 0)
        return ICT_MASK_OUTPUT_ONLY;
    const char *point = std::strpbrk(stripped, ".D");
    if ((type == ICT_INT || type == ICT_RINT) && point) {
        c->error_number = 427;
        return 1;
    }
    if ((type == ICT_MONEY || type == ICT_RMONEY) && point) {
        // Counts the run of 9s directly behind the decimal element: 9D99 passes, 9D999 gives 427.
        size_t nines = 0;
        for (const char *p = point + 1; *p == '9'; ++p)
            ++nines;
        if (nines > 2) {
            c->error_number = 427;
            return 1;
        }
    }
    if (std::strstr(stripped, "EEEE") || std::strstr(stripped, "eeee")) {
        // Measures the first run of 9s, matching the reader's rule of one digit before the decimal
        // character: 9D99EEEE has a run of 1 and passes, 99EEEE gives 429.
        const char *nine = std::strchr(stripped, '9');
        size_t run = 0;
        while (nine && nine[run] == '9')
            ++run;
        if (run > 1) {
            c->error_number = 429;
            return 1;
        }
    }
    return 0;
}

// With a mask on either side the text is read into a value and written again; with none, it is
// copied with just its decimal character adapted. Kind 30 marks a side whose decimal character is
// "." whatever the language.
long ictn_reformat_number(hicgc c, int32_t type, const char *text, long length, const char *input_mask,
                          int32_t input_kind, char *destination, size_t size, const char *output_mask,
                          int32_t output_kind)
{
    if (!text || size == 0)
        return -1;
    const numeric_chars lang = language_chars(c);
    std::string input(text, text_length(text, length));
    // Reading below expects the language's decimal character, so a "." is replaced first; the
    // reverse exchange follows after writing.
    if (lang.decimal != '.' && input_kind == 30) {
        const size_t at = input.find('.');
        if (at != std::string::npos)
            input[at] = lang.decimal;
    }
    std::string written;
    if (mask_given(input_mask) || mask_given(output_mask)) {
        uint8_t value[CORE_NUMBER_SIZE];
        const int32_t n = mask_given(input_mask)
                              ? ictn_text_to_number(c, input.c_str(), static_cast<long>(input.size()), value,
                                                    input_mask, 0)
                              : ictn_read_number(c, type, input.c_str(), static_cast<long>(input.size()), value,
                                                 sizeof value, nullptr, 0);
        // An empty text reads as 0 rather than -1, and it too is refused here, as there is no
        // value to write.
        if (n <= 0)
            return -1;
        char out[256];
        const int32_t w = ictn_write_number(c, type, value, static_cast<size_t>(n), out,
                                            size < sizeof out ? size : sizeof out, output_mask, 0);
        if (w <= 0)
            return -1;
        written.assign(out, static_cast<size_t>(w));
        if (!mask_given(output_mask))
            written.erase(0, written.find_first_not_of(' ') == std::string::npos ? 0 : written.find_first_not_of(' '));
    } else {
        written = input;
    }
    if (lang.decimal != '.' && output_kind == 30) {
        const size_t at = written.find(lang.decimal);
        if (at != std::string::npos)
            written[at] = '.';
    }
    // Cuts a text that was copied without masks; the writer has already kept a masked result
    // within size.
    if (written.size() > size - 1)
        written.resize(size - 1);
    std::memcpy(destination, written.data(), written.size());
    destination[written.size()] = '\0';
    return static_cast<long>(written.size());
}

int32_t ictn_number_to_text(hicgc, double value, char *destination, size_t size)
{
    if (!destination || size == 0)
        return 0;
    char literal[64];
    // Fifteen significant digits hide the binary remainder of a double: 0.1 is printed as "0.1".
    std::snprintf(literal, sizeof literal, "%.15g", value);
    uint8_t number[CORE_NUMBER_SIZE];
    size_t number_length = 0, consumed = 0;
    destination[0] = '\0';
    if (core_text_to_number(literal, std::strlen(literal), number, &number_length, &consumed) != CORE_OK)
        return 0;
    char buffer[100];
    const int n = core_number_to_text(number, number_length, buffer);
    // The text may have at most 15 characters, sign and decimal character included; a longer one
    // gives 0 and an empty destination instead of a shortened number.
    const size_t field = size - 1 < 15 ? size - 1 : 15;
    if (static_cast<size_t>(n) > field)
        return 0;
    std::memcpy(destination, buffer + 100 - n, static_cast<size_t>(n));
    destination[n] = '\0';
    return n;
}
