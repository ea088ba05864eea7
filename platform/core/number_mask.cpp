// Number format masks of the core-library stand-in: the database's number format models
// (9 0 . , D G $ L MI PR S EEEE FM RN rn V B X), compiled once into a plain record and
// applied both ways. Digits come from the NUMBER's own decimal digits; nothing passes
// through binary floating point.
//
// Entry points: core_number_mask_compile, core_number_mask_to_text,
// core_number_mask_from_text.
#include "core.h"

#include "numdate.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

using namespace numdate;

namespace {

// The zero values matter: core_number_mask_compile clears its record, so a new mask starts as
// decimal with the default sign, and a nonzero m.sign means that a sign element was already seen.
enum { KIND_DECIMAL = 0, KIND_ROMAN = 1, KIND_HEX = 2 };
enum { SIGN_DEFAULT = 0, SIGN_LEADING = 1, SIGN_TRAILING = 2, SIGN_MI = 3, SIGN_PR = 4 };

// The English language's decimal and group characters and currency symbol.
constexpr char kDecimalChar = '.';
constexpr char kGroupChar = ',';
constexpr char kLocalCurrency = '$';

// Tests for word at p without regard to case and without reading past end. Only the text is
// folded, so word must be given in capitals.
bool starts(const char *p, const char *end, const char *word)
{
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(end - p) < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(p[i])) != word[i])
            return false;
    return true;
}

// Width of the text the mask prints when it is not in fill mode.
size_t mask_width(const core_number_mask &m)
{
    // The longest numeral up to 3999 is MMMDCCCLXXXVIII (3888), with 15 letters.
    if (m.kind == KIND_ROMAN)
        return 15;
    if (m.kind == KIND_HEX)
        return static_cast<size_t>(m.integer_count) + 1;
    // integer_count includes the group characters, so 9,990.00 has 5 + 1 + 2 positions and, with
    // the sign, a width of 9. A V adds nothing, since it prints no character.
    size_t w = m.integer_count + (m.has_point ? 1 : 0) + m.fraction_count + (m.currency ? 1 : 0);
    if (m.scientific)
        w += 4;
    switch (m.sign) {
    case SIGN_PR: w += 2; break;
    default: w += 1; break;
    }
    return w;
}

// Works greedily from the largest value down. The table must stay in descending order with the
// subtractive pairs in it: 1994 takes M, CM, XC and IV. Callers pass only 1 to 3999.
std::string roman(long v, bool lower)
{
    static const struct {
        int value;
        const char *text;
    } table[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"},
                 {50, "L"},   {40, "XL"},  {10, "X"},  {9, "IX"},   {5, "V"},   {4, "IV"}, {1, "I"}};
    std::string s;
    for (const auto &t : table)
        while (v >= t.value) {
            s += t.text;
            v -= t.value;
        }
    if (lower)
        for (char &c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Rounds the digit string (0.digits * 10^e) half up so that it keeps no digit below
// 10^-places; returns the digits of the rounded value (possibly empty for zero).
std::string round_at(std::string digits, int &e, int places)
{
    // Count of digits kept. For 9.95 to one place, "995" with e = 1 gives keep = 2 and the '5'
    // rounds up; "99" becomes "100" with e = 2, and stripping the zeros leaves "1", which is 0.1 *
    // 10^2 = 10.
    const long keep = static_cast<long>(e) + places;
    // The first dropped digit would be an implied zero before the significant ones, so nothing can
    // round up and the value becomes zero.
    if (keep < 0)
        return std::string();
    if (static_cast<size_t>(keep) >= digits.size())
        return digits;
    const bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
        long i = keep - 1;
        while (i >= 0 && digits[static_cast<size_t>(i)] == '9')
            digits[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            ++e;
        } else {
            ++digits[static_cast<size_t>(i)];
        }
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits;
}

// The whole-number value of v rounded half up, when it fits 64 bits.
bool whole_value(const uint8_t *v, long long *out, bool *negative)
{
    char digits[48];
    int e = 0;
    const int n = evn_to_decimal(v, digits, &e, negative);
    // Infinity has no whole value; the negative count must be caught before it is used as a string
    // length.
    if (n < 0)
        return false;
    std::string d = round_at(std::string(digits, static_cast<size_t>(n)), e, 0);
    // Eighteen digits always fit a long long, so the loop below cannot overflow. The test follows
    // the rounding because a carry can add a digit.
    if (e > 18)
        return false;
    long long r = 0;
    // Digits beyond the end of d are the trailing zeros that round_at stripped: 1200 is held as
    // "12" with e = 4.
    for (int i = 0; i < e; ++i)
        r = r * 10 + (i < static_cast<int>(d.size()) ? d[static_cast<size_t>(i)] - '0' : 0);
    *out = r;
    return true;
}

// Rounds the significant digits d[0..*n) (0.digits * 10^e) half up in place, as round_at
// does, keeping at most e + places of them: room for the carry's extra digit is at d[-1],
// so the digits may start one place earlier; returns where they start now.
char *round_in_place(char *d, int *n, int &e, int places)
{
    const long keep = static_cast<long>(e) + places;
    if (keep < 0) {
        *n = 0;
        return d;
    }
    // Nothing to drop. Returning here also keeps d[keep] below within the digits.
    if (keep >= *n)
        return d;
    const bool up = d[keep] >= '5';
    *n = static_cast<int>(keep);
    if (up) {
        long i = keep - 1;
        while (i >= 0 && d[i] == '9')
            d[i--] = '0';
        // The carry ran past the first digit, or no digit was kept. The new 1 goes into the spare
        // place before d, which the caller must provide, and the start moves with it.
        if (i < 0) {
            *--d = '1';
            ++*n;
            ++e;
        } else {
            ++d[i];
        }
    }
    while (*n > 0 && d[*n - 1] == '0')
        --*n;
    return d;
}

// The longest text a decimal mask writes: 63 integer and 63 fraction positions, the point,
// the currency, the exponent and two sign characters, with room to spare.
constexpr size_t kDecimalText = 160;

// Formats v under a decimal mask into out (kDecimalText bytes); the length written, or -1
// when the value does not fit the mask. Every part is built in fixed buffers: TO_CHAR with a
// mask runs once per row of a report column and per call in program loops.
int format_decimal(const core_number_mask &m, const uint8_t *v, char *out)
{
    // One byte more than evn_to_decimal is given, so that raw[0] is free for the carry of
    // round_in_place.
    char raw[49];
    int e = 0;
    bool negative = false;
    int n = evn_to_decimal(v, raw + 1, &e, &negative);
    // Infinity fits no mask; the caller fills the field with '#'.
    if (n < 0)
        return -1;
    const char *digits = raw + 1;
    char int_digits[64], frac_digits[64], exponent_text[16];
    int int_length = 0, frac_length = 0, exponent_length = 0;
    // Digit positions without the group characters: 9,999 has a count of 5 but only 4 positions
    // for digits.
    int int_positions = 0;
    for (int i = 0; i < m.integer_count; ++i)
        int_positions += m.integer[i] != ',';
    if (m.scientific) {
        int exponent = 0;
        if (n > 0) {
            // Mantissa with int_positions digits before the point.
            int me = int_positions;
            // The mantissa uses every integer position, and the exponent makes up the difference.
            // 12345 under 9.99EEEE has e = 5 and one position, so the exponent is 4 and the text
            // 1.23E+04.
            exponent = e - int_positions;
            digits = round_in_place(raw + 1, &n, me, m.fraction_count);
            if (me > int_positions)  // 9.99 rounded to 10.0
                ++exponent;
        }
        for (int i = 0; i < int_positions; ++i)
            int_digits[int_length++] = i < n ? digits[i] : '0';
        for (int i = 0; i < m.fraction_count; ++i) {
            const int k = int_positions + i;
            frac_digits[frac_length++] = k < n ? digits[k] : '0';
        }
        const int magnitude = exponent < 0 ? -exponent : exponent;
        exponent_length = std::snprintf(exponent_text, sizeof exponent_text, "E%c%02d", exponent < 0 ? '-' : '+',
                                        magnitude);
        if (n == 0)
            negative = false;
    } else {
        // Digits after a V scale the value by moving the point: 12.5 under 99V9 goes from e = 2 to
        // e = 3 and prints as 125.
        e += m.multiplier;
        digits = round_in_place(raw + 1, &n, e, m.fraction_count);
        // A value rounded away to nothing loses its minus sign, so -0.001 under 0.00 prints like
        // zero.
        if (n == 0) {
            negative = false;
            e = 0;
        }
        // Tested after rounding, since a carry can need another position: 999.6 under 999 becomes
        // 1000 and does not fit.
        if (e > int_positions)
            return -1;
        // A position past the last significant digit is a trailing zero that was not stored, as in
        // 1200, held as "12".
        for (int i = 0; i < e; ++i)
            int_digits[int_length++] = i < n ? digits[i] : '0';
        for (int i = 0; i < m.fraction_count; ++i) {
            // The index is negative for the zeros right after the point. In 0.05 the digit "5" has
            // e = -1, so the first place has k = -1 and prints 0, and the second has k = 0 and
            // prints 5.
            const long k = static_cast<long>(e) + i;
            frac_digits[frac_length++] = k >= 0 && k < n ? digits[k] : '0';
        }
    }
    const auto all_zero = [](const char *p, int count) {
        for (int i = 0; i < count; ++i)
            if (p[i] != '0')
                return false;
        return true;
    };
    // An empty integer part counts as zero, so a value below one is blanked only if its printed
    // fraction is zero too.
    if (m.blank_zero && all_zero(int_digits, int_length) && all_zero(frac_digits, frac_length)) {
        const size_t width = mask_width(m);
        std::memset(out, ' ', width);
        return static_cast<int>(width);
    }

    // Integer part right to left: digits, then forced zeros from the first '0' of the mask,
    // then blanks; group characters only between printed digits.
    int first_zero = m.integer_count;
    for (int i = 0; i < m.integer_count; ++i)
        if (m.integer[i] == '0') {
            first_zero = i;
            break;
        }
    // A value below one prints a single 0 when the mask has no fraction to show it.
    if (int_length == 0 && m.fraction_count == 0 && int_positions > 0)
        int_digits[int_length++] = '0';
    char integer[64];
    std::memset(integer, ' ', sizeof integer);
    // Digits are placed from the right and the commas skipped. 1234 under 9,999,999 puts 4, 3, 2
    // in positions 8 to 6 and 1 in position 4, which becomes leftmost_printed.
    int next = int_length - 1;
    int leftmost_printed = m.integer_count;
    for (int i = m.integer_count - 1; i >= 0; --i) {
        if (m.integer[i] == ',')
            continue;
        if (next >= 0) {
            integer[i] = int_digits[next--];
            leftmost_printed = i;
        } else if (i >= first_zero) {
            integer[i] = '0';
            leftmost_printed = i;
        }
    }
    // A second pass is needed because the leftmost printed digit is known only now. In the example
    // above the comma at position 5 is printed and the one at position 1 becomes a blank.
    for (int i = 0; i < m.integer_count; ++i)
        if (m.integer[i] == ',')
            integer[i] = i > leftmost_printed ? kGroupChar : ' ';

    if (m.fill_mode) {
        // Fill mode drops the trailing zeros that only '9' positions asked for.
        int last_forced = -1;
        for (int i = 0; i < m.fraction_count; ++i)
            if (m.fraction[i] == '0')
                last_forced = i;
        // 1.5 under FM990.99 loses its last zero and prints as 1.5, while FM990.00 keeps 1.50.
        // Only digits are dropped; the point stays, so 2 under FM990.99 prints as "2.".
        while (frac_length > last_forced + 1 && frac_digits[frac_length - 1] == '0')
            --frac_length;
    }
    // Body: currency, integer, point, fraction, exponent.
    int lead_blanks = 0;
    // Leading blanks are left out of the body so that sign and currency stand directly before the
    // first digit; the padding before the sign makes up for them.
    while (lead_blanks < m.integer_count && integer[lead_blanks] == ' ')
        ++lead_blanks;
    // In fill mode a value that would show no digit at all shows its zero.
    const bool zero_shown = m.fill_mode && lead_blanks == m.integer_count && frac_length == 0;

    // Sign characters; a blank stands for a positive sign except in fill mode.
    const char blank = m.fill_mode ? 0 : ' ';
    char lead = 0, trail = 0;
    switch (m.sign) {
    case SIGN_DEFAULT: lead = negative ? '-' : blank; break;
    case SIGN_LEADING: lead = negative ? '-' : '+'; break;
    case SIGN_TRAILING: trail = negative ? '-' : '+'; break;
    case SIGN_MI: trail = negative ? '-' : blank; break;
    case SIGN_PR:
        lead = negative ? '<' : blank;
        trail = negative ? '>' : blank;
        break;
    }
    // The text is measured first and written once, blanks before it out of fill mode.
    const size_t length = (lead ? 1 : 0) + (m.currency ? 1 : 0) +
                          (zero_shown ? 1 : static_cast<size_t>(m.integer_count - lead_blanks)) +
                          (m.has_point ? 1 + static_cast<size_t>(frac_length) : 0) +
                          static_cast<size_t>(exponent_length) + (trail ? 1 : 0);
    const size_t width = m.fill_mode ? 0 : mask_width(m);
    char *at = out;
    // Comparing before subtracting matters, since both are unsigned. In fill mode the width is 0
    // and no padding is written.
    if (length < width) {
        std::memset(at, ' ', width - length);
        at += width - length;
    }
    if (lead)
        *at++ = lead;
    if (m.currency)
        *at++ = kLocalCurrency;
    if (zero_shown) {
        *at++ = '0';
    } else {
        std::memcpy(at, integer + lead_blanks, static_cast<size_t>(m.integer_count - lead_blanks));
        at += m.integer_count - lead_blanks;
    }
    if (m.has_point) {
        *at++ = kDecimalChar;
        std::memcpy(at, frac_digits, static_cast<size_t>(frac_length));
        at += frac_length;
    }
    std::memcpy(at, exponent_text, static_cast<size_t>(exponent_length));
    at += exponent_length;
    if (trail)
        *at++ = trail;
    return static_cast<int>(at - out);
}

bool is_hex_digit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Returns 0 for a character that is no numeral; the parser uses that to find the end of the
// numeral.
int roman_value(char c)
{
    switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'I': return 1;
    case 'V': return 5;
    case 'X': return 10;
    case 'L': return 50;
    case 'C': return 100;
    case 'D': return 500;
    case 'M': return 1000;
    default: return 0;
    }
}

} // namespace

// Reads the mask once from left to right and returns 0, or 1 when an element is unknown, repeated
// or out of place. The record is built in a local copy, so *out changes only on success.
extern "C" int core_number_mask_compile(const char *mask, size_t length, core_number_mask *out)
{
    core_number_mask m;
    std::memset(&m, 0, sizeof m);
    const char *p = mask;
    const char *end = mask + length;
    bool after_v = false, seen_digit = false, ended = false;
    while (p < end) {
        if (ended)
            return 1;  // nothing may follow MI, PR, a trailing S or EEEE's sign part
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        if (starts(p, end, "FM")) {
            if (m.fill_mode)
                return 1;
            m.fill_mode = 1;
            p += 2;
        } else if (starts(p, end, "RN")) {
            // A Roman mask takes no digits, currency or sign. The case of the first letter alone
            // decides the case of the output.
            if (m.kind != KIND_DECIMAL || seen_digit || m.currency || m.sign)
                return 1;
            m.kind = KIND_ROMAN;
            m.lower_case = p[0] == 'r';
            p += 2;
            ended = true;
        } else if (c == 'X') {
            // Zeros read before the first X were stored as decimal positions, so the kind may
            // still be decimal here; the loop below rejects a '9' or a comma among them. Once the
            // kind is hex, a further digit is refused in the next branch.
            if ((m.kind == KIND_DECIMAL && (m.has_point || m.currency || m.sign || after_v)) ||
                m.kind == KIND_ROMAN || m.integer_count >= 63)
                return 1;
            // Leading zeros before the X's ask for zero padding.
            for (int i = 0; i < m.integer_count; ++i)
                if (m.integer[i] != '0' && m.integer[i] != 'X')
                    return 1;
            m.kind = KIND_HEX;
            m.lower_case = *p == 'x';
            m.integer[m.integer_count++] = 'X';
            ++p;
        } else if (c == '9' || c == '0') {
            if (m.kind != KIND_DECIMAL || m.scientific)
                return 1;
            seen_digit = true;
            // A digit belongs to the fraction once the point was seen. Otherwise it is an integer
            // position, and after a V it also raises the multiplier: 99V99 is stored as "9999"
            // with multiplier 2. The limit of 63 keeps the positions within the 64-byte buffers of
            // format_decimal.
            if (m.has_point) {
                if (m.fraction_count >= 63)
                    return 1;
                m.fraction[m.fraction_count++] = c;
            } else {
                if (m.integer_count >= 63)
                    return 1;
                m.integer[m.integer_count++] = c;
                if (after_v)
                    ++m.multiplier;
            }
            ++p;
        } else if (c == ',' || c == 'G') {
            if (m.has_point || m.kind != KIND_DECIMAL || after_v || m.scientific ||
                m.integer_count >= 63)
                return 1;
            // G and the comma are stored alike, so later code has to look for ',' only.
            m.integer[m.integer_count++] = ',';
            ++p;
        } else if (c == '.' || c == 'D') {
            if (m.has_point || after_v || m.kind != KIND_DECIMAL || m.scientific)
                return 1;
            m.has_point = 1;
            ++p;
        } else if (c == 'V') {
            if (after_v || m.has_point || m.kind != KIND_DECIMAL)
                return 1;
            after_v = true;
            ++p;
        } else if (c == '$' || c == 'L') {
            if (m.currency || m.kind != KIND_DECIMAL)
                return 1;
            // Only the presence of a currency element is recorded, not its place; format_decimal
            // prints it between the sign and the first digit.
            m.currency = static_cast<uint8_t>(c);
            ++p;
        } else if (c == 'B') {
            if (m.blank_zero)
                return 1;
            m.blank_zero = 1;
            ++p;
        } else if (starts(p, end, "EEEE")) {
            // The exponent needs digits before it and excludes V and group characters. It does not
            // set ended, so S, MI or PR may still follow.
            if (m.scientific || !seen_digit || after_v || m.kind != KIND_DECIMAL)
                return 1;
            for (int i = 0; i < m.integer_count; ++i)
                if (m.integer[i] == ',')
                    return 1;
            m.scientific = 1;
            p += 4;
        } else if (starts(p, end, "MI")) {
            if (m.sign || m.kind != KIND_DECIMAL)
                return 1;
            m.sign = SIGN_MI;
            p += 2;
            ended = true;
        } else if (starts(p, end, "PR")) {
            if (m.sign || m.kind != KIND_DECIMAL)
                return 1;
            m.sign = SIGN_PR;
            p += 2;
            ended = true;
        } else if (c == 'S') {
            if (m.sign || m.kind != KIND_DECIMAL)
                return 1;
            // The same letter has two meanings: before any digit, point or currency it is a
            // leading sign, later a trailing one that closes the mask.
            if (!seen_digit && !m.has_point && !m.currency) {
                m.sign = SIGN_LEADING;
            } else {
                m.sign = SIGN_TRAILING;
                ended = true;
            }
            ++p;
        } else {
            return 1;
        }
    }
    // A decimal mask must have at least one digit position, so an empty mask, "FM" or "." alone is
    // refused.
    if (m.kind == KIND_DECIMAL && m.integer_count == 0 && m.fraction_count == 0)
        return 1;
    *out = m;
    return 0;
}

// Returns the number of characters written, without a terminator, or 0 when the value's length is
// outside 1 to 21 or the text exceeds capacity. A value that does not fit the mask still succeeds
// and gives a field of '#'.
extern "C" int core_number_mask_to_text(const core_number_mask *mask, const uint8_t *v,
                                        size_t length, char *out, size_t capacity)
{
    if (length == 0 || length > 21)
        return 0;
    uint8_t value[EVN_VALUE_SIZE];
    // The caller passes bare value bytes; the evn functions expect the length in front.
    value[0] = static_cast<uint8_t>(length);
    std::memcpy(value + 1, v, length);
    const core_number_mask &m = *mask;
    std::string text;
    bool overflow = false;
    if (m.kind == KIND_ROMAN) {
        long long n = 0;
        bool negative = false;
        // whole_value must run first, because it fills in n and negative for the tests after it.
        overflow = !whole_value(value, &n, &negative) || negative || n < 1 || n > 3999;
        if (!overflow) {
            text = roman(static_cast<long>(n), m.lower_case);
            if (!m.fill_mode)
                text.insert(0, 15 - text.size(), ' ');
        }
    } else if (m.kind == KIND_HEX) {
        long long n = 0;
        bool negative = false;
        overflow = !whole_value(value, &n, &negative) || negative;
        if (!overflow) {
            char hex[24];
            std::snprintf(hex, sizeof hex, m.lower_case ? "%llx" : "%llX", static_cast<unsigned long long>(n));
            text = hex;
            // The number has to fit the mask's positions, leading zeros included. 255 under 000X
            // gives "FF", is padded to "00FF" and gets one blank in front out of fill mode.
            overflow = text.size() > m.integer_count;
            int zeros = 0;
            while (zeros < m.integer_count && m.integer[zeros] == '0')
                ++zeros;
            if (!overflow && zeros > 0 && text.size() < m.integer_count)
                text.insert(0, m.integer_count - text.size(), '0');
            if (!overflow && !m.fill_mode)
                text.insert(0, mask_width(m) - text.size(), ' ');
        }
    } else {
        char decimal[kDecimalText];
        const int written = format_decimal(m, value, decimal);
        overflow = written < 0;
        if (!overflow) {
            // The text was built in a local buffer, so out is still untouched when it turns out to
            // be too small.
            if (static_cast<size_t>(written) > capacity)
                return 0;
            std::memcpy(out, decimal, static_cast<size_t>(written));
            return written;
        }
    }
    if (overflow)
        text.assign(mask_width(m), '#');
    if (text.size() > capacity)
        return 0;
    std::memcpy(out, text.data(), text.size());
    return static_cast<int>(text.size());
}

// Returns how many characters were read, blanks on both sides included, or 0 when the text does
// not match the mask. Other text may remain after the part read, so a result above 0 does not mean
// that all of it was used.
extern "C" size_t core_number_mask_from_text(const core_number_mask *mask, const char *text,
                                             size_t length, uint8_t *out, size_t *out_length)
{
    const core_number_mask &m = *mask;
    const char *p = text;
    const char *end = text + length;
    while (p < end && *p == ' ')
        ++p;
    uint8_t value[EVN_VALUE_SIZE];
    // Common end of all three kinds: skips trailing blanks and stores the value's bytes without
    // their length byte.
    auto finish = [&](const char *at) -> size_t {
        while (at < end && *at == ' ')
            ++at;
        std::memcpy(out, value + 1, value[0]);
        *out_length = value[0];
        return static_cast<size_t>(at - text);
    };
    if (m.kind == KIND_ROMAN) {
        long total = 0;
        const char *start = p;
        while (p < end && roman_value(*p)) {
            const int v = roman_value(*p);
            const int next = p + 1 < end ? roman_value(p[1]) : 0;
            // A numeral smaller than its right neighbour is subtracted: XIV gives 10 - 1 + 5 = 14.
            total += v < next ? -v : v;
            ++p;
        }
        // The total is written out again and its length compared, which refuses forms such as
        // IIII: it adds up to 4, but IV has two letters. The range test comes first so that roman
        // gets only values it can handle.
        if (p == start || total < 1 || total > 3999 || roman(total, false).size() != static_cast<size_t>(p - start))
            return 0;
        evn_from_int64(total, value);
        return finish(p);
    }
    if (m.kind == KIND_HEX) {
        unsigned long long total = 0;
        const char *start = p;
        // Sixteen digits fill 64 bits, so the loop stops there before the total could overflow.
        // Both letter cases are read, whatever the mask's own case.
        while (p < end && is_hex_digit(*p) && p - start < 16) {
            total = total * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(*p))
                                                           ? *p - '0'
                                                           : std::toupper(static_cast<unsigned char>(*p)) - 'A' + 10);
            ++p;
        }
        if (p == start || static_cast<size_t>(p - start) > m.integer_count)
            return 0;
        evn_from_int64(static_cast<int64_t>(total), value);
        return finish(p);
    }
    bool negative = false;
    // A leading S demands a sign in the text, while the default takes an optional minus and no
    // plus. For PR the opening '<' is noted here and its partner checked after the digits.
    if (m.sign == SIGN_LEADING || m.sign == SIGN_DEFAULT) {
        if (p < end && (*p == '-' || (m.sign == SIGN_LEADING && *p == '+')))
            negative = *p++ == '-';
        else if (m.sign == SIGN_LEADING)
            return 0;
    } else if (m.sign == SIGN_PR && p < end && *p == '<') {
        negative = true;
        ++p;
    }
    // The currency symbol may be missing from the text even when the mask has one.
    if (m.currency && p < end && *p == kLocalCurrency)
        ++p;
    std::string plain;
    int int_digits = 0, frac_digits = 0;
    const int int_positions = [&] {
        int c = 0;
        for (int i = 0; i < m.integer_count; ++i)
            c += m.integer[i] != ',';
        return c;
    }();
    bool has_group = std::memchr(m.integer, ',', m.integer_count) != nullptr;
    // Group characters are accepted only if the mask has any and a digit came before; they are
    // dropped, so they do not count toward int_digits.
    while (p < end && (std::isdigit(static_cast<unsigned char>(*p)) || (has_group && *p == kGroupChar && int_digits > 0))) {
        if (*p != kGroupChar) {
            plain += *p;
            ++int_digits;
        }
        ++p;
    }
    if (p < end && *p == kDecimalChar && (m.has_point || m.scientific)) {
        plain += '.';
        ++p;
        while (p < end && std::isdigit(static_cast<unsigned char>(*p))) {
            plain += *p++;
            ++frac_digits;
        }
    }
    // At least one digit is needed, and no more than the mask has positions: 12.345 under 99.99 is
    // refused for its third decimal. With EEEE the number of decimals is free.
    if (int_digits + frac_digits == 0 || int_digits > int_positions ||
        (!m.scientific && frac_digits > m.fraction_count))
        return 0;
    if (m.scientific) {
        // The exponent must carry a sign and one to three digits, so 1.2E+05 is read and 1.2E5 is
        // not.
        if (p + 1 < end && (*p == 'E' || *p == 'e') && (p[1] == '+' || p[1] == '-')) {
            const char *q = p + 2;
            std::string exponent;
            while (q < end && std::isdigit(static_cast<unsigned char>(*q)) && exponent.size() < 3)
                exponent += *q++;
            if (exponent.empty())
                return 0;
            plain += 'E';
            plain += p[1];
            plain += exponent;
            p = q;
        } else {
            return 0;
        }
    }
    // Undoes the scaling of a V: 1234 under 99V99 becomes "1234E-2", which is 12.34. A compiled
    // mask never has both EEEE and a multiplier, so plain gets at most one exponent.
    if (m.multiplier)
        plain += "E-" + std::to_string(m.multiplier);
    switch (m.sign) {
    case SIGN_TRAILING:
        // A trailing S demands a sign, just as a leading one does; for MI a missing minus simply
        // means a positive value.
        if (p < end && (*p == '-' || *p == '+'))
            negative = *p++ == '-';
        else
            return 0;
        break;
    case SIGN_MI:
        if (p < end && *p == '-') {
            negative = true;
            ++p;
        }
        break;
    case SIGN_PR:
        // The closing '>' is required only when '<' was read, so a positive value needs no
        // brackets.
        if (negative) {
            if (p < end && *p == '>')
                ++p;
            else
                return 0;
        }
        break;
    default:
        break;
    }
    size_t consumed = 0;
    // The conversion has to use all of plain; a partial read would store a different number than
    // the text shows.
    if (evn_from_text(plain.data(), plain.size(), value, &consumed) != EVN_OK || consumed != plain.size())
        return 0;
    // The sign is applied last because plain holds only the magnitude, wherever the mask places
    // the sign.
    if (negative)
        evnneg(value);
    return finish(p);
}
