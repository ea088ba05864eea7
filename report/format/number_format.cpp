// Numbers as text: a NUMBER value through a compiled format mask, in the default format, or as
// roman numerals; dates through a date mask. The work is on decimal digits, never on binary
// floating point: decode (dbnum_to_digits), round to the mask's positions
// (fmask_round_to_mask), write element by element (fmask_apply_elements; a mask of only digits,
// group separators and a point by a walk that needs to ask less of each element).
//
// A value too large for its mask shows asterisks across the output width; so does a scientific
// value whose exponent needs more than the element's two digits.
#include <cstring>

#include "ca_context.h"
#include "core.h"
#include "format.h"
#include "format_internal.h"

namespace {

// A value has at most 21 bytes, one for the exponent and 20 with two decimal digits each, so 40
// digits and the terminator fit.
constexpr size_t DIGIT_BUFFER = 42;

// Makes the caller's buffer hold at least size bytes and records what was allocated.
uint32_t reserve(run_context *rc, uint32_t *capacity, char **buffer, uint32_t size)
{
    // A buffer that is large enough is reused and does not shrink, so one buffer can serve many
    // values.
    if (*buffer && *capacity >= size)
        return 0;
    // The caller's pointer and capacity are changed only after the allocation has succeeded.
    char *grown = static_cast<char *>(fmt_realloc(rc, *buffer, size));
    if (!grown)
        return *buffer ? FMT_ERR_REALLOC : FMT_ERR_ALLOC;
    *buffer = grown;
    *capacity = size;
    return 0;
}

// Output that never runs past the room the mask's width gave it.
struct writer {
    // room does not include the terminator, so out must have room + 1 bytes. Characters beyond the
    // room are dropped without an error.
    char *out;
    size_t room;
    size_t length = 0;
    void put(char c)
    {
        if (length < room)
            out[length++] = c;
    }
    void put(const char *text)
    {
        while (*text)
            put(*text++);
    }
};

// Separators and points come in two families each: 11 to 14 and 31 to 34 take the language's
// texts, 16 to 19 and 51 to 54 the others. Without a state a comma and a full stop are used.
const char *run_text(const fmt_state *state, uint8_t e)
{
    if (e >= 11 && e <= 14)
        return state ? state->group : ",";
    if (e >= 16 && e <= 19)
        return state ? state->thousands : ",";
    if (e >= 31 && e <= 34)
        return state ? state->language_decimal : ".";
    return state ? state->decimal : ".";
}

// The elements of a mask of the default sign, digits, group separators and a point, as the
// general walk writes them (fill, alignment and every other sign absent, nothing depends on
// what came before but the digit place): without asking each element's kind among all of them.
// False at the first element of another kind, the output to be written again by the walk.
bool apply_plain(const fmt_state *state, const fmask_compiled *mask, bool negative, const char *digits,
                 int32_t first, int32_t last, char *out)
{
    // A mask with a sign of its own does not start with this element and is left to the general
    // walk at once.
    if (mask->element_count == 0 || mask->elements[0] != FMASK_DEFAULT_SIGN)
        return false;
    writer w{out, mask->output_width};
    w.put(negative ? '-' : ' ');
    const char *group = state ? state->group : ",", *thousands = state ? state->thousands : ",";
    const size_t digit_count = std::strlen(digits);
    size_t next_digit = 0;
    // g is the power of ten of the current digit place, from integer_digits - 1 down to minus the
    // number of fraction digits. The value has digits for the places first down to last.
    int32_t g = mask->integer_digits - 1;
    for (uint16_t i = 1; i < mask->element_count; ++i) {
        switch (const uint8_t e = mask->elements[i]) {
        case FMASK_ZERO:
        case FMASK_NINE:
            // With 999.99 and 12.5, first is 1 and last is -1: place 2 is blank, places 1, 0 and
            // -1 take the digits 1, 2 and 5, and place -2 gets a zero. With the sign's blank that
            // makes two blanks and 12.50.
            if (last <= g && g <= first)
                w.put(next_digit < digit_count ? digits[next_digit++] : '0');
            else
                w.put(e == FMASK_ZERO || g < 0 || g < last ? '0' : ' ');
            --g;
            break;
        case 11:
        case 16:
            w.put(e == 11 ? group : thousands);
            break;
        case 13:
        case 18:
            // g has already moved past the digit to the left, so g < first means that digit was
            // shown. In 9,999 the value 12 has first 1 and g is 2, giving a blank; 1234 has first
            // 3 and gets the separator.
            w.put(g < first ? (e == 13 ? group : thousands) : " ");
            break;
        case 31:
        case 51:
            w.put(run_text(state, e));
            break;
        case FMASK_POINT_IMPLIED:
            break;
        default:
            // Part of the output may already be written. That does no harm, because
            // fmask_apply_elements starts again at the beginning of the buffer.
            return false;
        }
    }
    out[w.length] = '\0';
    return true;
}

} // namespace

// Turns a stored NUMBER into decimal digits without leading or trailing zeros, and the power of
// ten of the first digit: 1234.5 gives 12345 and exponent 3. digit_text points into the caller's
// digits buffer, which must hold DIGIT_BUFFER bytes and outlive it. The text is not terminated at
// count, and the results are meaningful only when the status is 0.
uint32_t dbnum_to_digits(run_context *rc, const uint8_t *value, uint16_t length, char *digits,
                         uint16_t *kind, char **digit_text, int32_t *count, int32_t *exponent)
{
    const uint8_t *v = value;
    size_t n = length;
    // Length 0 means that the value carries its own length in its first byte.
    if (n == 0) {
        n = value[0];
        v = value + 1;
    }
    digits[0] = '\0';
    *digit_text = digits;
    *count = 0;
    *exponent = 0;
    auto bad = [&]() {
        // Without a context the error is only returned, which lets fmask_format_number try a value
        // without leaving an entry on the error stack.
        if (rc)
            caxer0push(rc->ca, FMT_ERR_BAD_NUMBER);
        return FMT_ERR_BAD_NUMBER;
    };
    // Zero and the two infinities have fixed forms with no digits to decode, so they are picked
    // out before the length check, which would refuse the one-byte ones.
    if (n == 1 && v[0] == 128) {
        *kind = DBNUM_ZERO;
        return 0;
    }
    if (n == 2 && v[0] == 255 && v[1] == 101) {
        *kind = DBNUM_POSITIVE_OVERFLOW;
        return 0;
    }
    if (n == 1 && v[0] == 0) {
        *kind = DBNUM_NEGATIVE_OVERFLOW;
        return 0;
    }
    if (n > 21 || n < 2)
        return bad();
    const bool positive = (v[0] & 0x80) != 0;
    size_t first = 1, end = n;
    int32_t exponent_byte = v[0];
    if (!positive) {
        // A negative value ends in the byte 102 unless it uses all 21 bytes. The terminator is not
        // a digit and is left out of the range.
        if (v[n - 1] == 102)
            end = n - 1;
        else if (n < 21)
            return bad();
        // The exponent byte of a negative value is stored complemented, so this brings it back to
        // the positive scale.
        exponent_byte = 255 - v[0];
        if (end <= first)
            return bad();
    }
    *kind = positive ? DBNUM_POSITIVE : DBNUM_NEGATIVE;
    // Each base-100 digit's two decimal digits read from a table, not divided out: every number
    // a report shows comes by here.
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    char *p = digits;
    for (size_t i = first; i < end; ++i) {
        // Digits are stored with an offset, and reversed for negative values: 35 means 34 in a
        // positive value, and 67 means 34 in a negative one.
        int32_t d = positive ? v[i] - 1 : 101 - v[i];
        if (d < 0 || d > 99)
            return bad();
        std::memcpy(p, kPairs + 2 * d, 2);
        p += 2;
    }
    *p = '\0';
    const int32_t pairs = static_cast<int32_t>(end - first);
    // The first pair may stand for one digit or two. For 5 the pair is 05, so the text starts at
    // its second character with exponent 0; for 12 both characters count and the exponent is 1.
    const int32_t big = digits[0] != '0' ? 1 : 0;
    *exponent = 2 * (exponent_byte - 193) + big;
    char *text = big ? digits : digits + 1;
    int32_t c = 2 * pairs - 1 + big;
    // A first pair of 00 still has a zero in front here; dropping it moves the first digit one
    // power of ten down.
    if (c > 0 && text[0] == '0') {
        ++text;
        --c;
        --*exponent;
    }
    // The last pair can end in a zero, as 50 does in 1234.5, and that zero is not significant.
    if (c > 0 && text[c - 1] == '0')
        --c;
    *digit_text = text;
    *count = c;
    return 0;
}

// Decodes into local buffers and keeps only the status, so the check accepts exactly what
// formatting can decode.
uint32_t dbnum_decode_check(run_context *rc, const uint8_t *value, uint16_t length)
{
    char digits[DIGIT_BUFFER];
    char *text;
    uint16_t kind;
    int32_t count, exponent;
    return dbnum_to_digits(rc, value, length, digits, &kind, &text, &count, &exponent);
}

// Cuts the digits to the places the mask has, rounding half away from zero, and reports the places
// of the first and last digit. The digits are changed in place but not terminated when merely cut;
// the caller does that at count. kind changes if the value turns out too large or rounds to
// nothing.
void fmask_round_to_mask(const fmask_compiled *mask, uint16_t *kind, char *digits, int32_t *count,
                         int32_t *exponent, int32_t *first, int32_t *last)
{
    const int32_t ni = mask->integer_digits, nf = mask->fraction_digits;
    // In the scientific form the first digit stands in the single integer place whatever the
    // exponent is.
    int32_t f = mask->scientific ? 0 : *exponent;
    int32_t l = f - *count + 1;
    *first = f;
    *last = l;
    // The sign is lost here, which does not matter because both overflow kinds are shown the same
    // way.
    if (f >= ni) {
        *kind = DBNUM_POSITIVE_OVERFLOW;
        return;
    }
    // k is the number of digits the mask can keep. For 12.345 in 99.99 it is 1 + 1 + 2 = 4. A
    // negative k means that even the place next to the last one is empty: 0.001 in 9.9 gives -1
    // and becomes zero.
    const int32_t k = f + 1 + nf;
    if (k < 0) {
        *kind = DBNUM_ZERO;
        return;
    }
    if (*count <= k)
        return;
    *last = -nf;
    // k can be 0, when the first digit lies just beyond the last place: 0.04 in 9.9 becomes zero,
    // while 0.05 goes on below and becomes 0.1.
    if (digits[k] < '5') {
        if (k == 0)
            *kind = DBNUM_ZERO;
        *count = k;
        return;
    }
    // The carry runs left over nines. If it stops at a smaller digit, the exponent and first place
    // stay as they are.
    int32_t i = k - 1;
    for (; i >= 0; --i) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            break;
        }
    }
    *count = k;
    if (i >= 0)
        return;
    // All kept digits were nines, or none were kept, so the value is now a single 1 one place
    // higher. 9.96 becomes 10: in 99.9 it shows as 10.0, in 9.9 it no longer fits, and in 9.9EEEE
    // only the exponent grows.
    ++*exponent;
    if (*exponent > 99) {
        *kind = *kind == DBNUM_NEGATIVE ? DBNUM_NEGATIVE_OVERFLOW : DBNUM_POSITIVE_OVERFLOW;
        return;
    }
    digits[0] = '1';
    digits[1] = '\0';
    *count = 1;
    f = mask->scientific ? 0 : *exponent;
    *first = *last = f;
    if (!mask->scientific && f >= ni)
        *kind = DBNUM_POSITIVE_OVERFLOW;
}

// Writes one element after the other while g follows the digit places. digits must be terminated,
// out needs output_width + 1 bytes, and values that do not fit must have been dealt with before,
// as they are in fmask_format_value.
void fmask_apply_elements(run_context *rc, const fmask_compiled *mask, uint16_t kind,
                          const char *digits, int32_t exponent, int32_t first, int32_t last,
                          char *out)
{
    const fmt_state *state = fmt_current_state(rc);
    writer w{out, mask->output_width};
    const bool negative = kind == DBNUM_NEGATIVE;
    const size_t digit_count = std::strlen(digits);
    size_t next_digit = 0;
    int32_t g = mask->integer_digits - 1;
    // 0 means no FM so far; after FM it is 2 when the output ends in a blank and 1 otherwise.
    // Padding is left out only at 2, so FM reduces a run of blanks to one.
    int32_t fill = 0;
    // Where the current alignment part starts in the output, or -1 before an alignment mark or a
    // point has been met.
    long region = -1;
    uint16_t literal = 0;
    auto inside = [&]() { return last <= g && g <= first; };
    auto digit = [&]() { w.put(next_digit < digit_count ? digits[next_digit++] : '0'); };
    auto padding = [&]() {
        if (fill < 2)
            w.put(' ');
    };
    // Brings the part since region up to its full width. At the point the blanks go in front,
    // pushing the integer part right; at the right mark they go behind. This gives back the
    // columns that N digits or a floating sign left out.
    auto pad_region = [&](size_t width, bool at_start) {
        size_t written = w.length - static_cast<size_t>(region);
        if (written >= width)
            return;
        size_t missing = width - written;
        // The missing blanks are held to the room that is left, since memmove and memset do not go
        // through the writer's own limit.
        if (missing > w.room - w.length)
            missing = w.room - w.length;
        if (at_start) {
            std::memmove(out + region + missing, out + region, written);
            std::memset(out + region, ' ', missing);
        } else {
            std::memset(out + w.length, ' ', missing);
        }
        w.length += missing;
    };
    for (uint16_t i = 0; i < mask->element_count; ++i) {
        const uint8_t e = mask->elements[i];
        switch (e) {
        case FMASK_ZERO:
            inside() ? digit() : w.put('0');
            break;
        case FMASK_STAR:
            // Places ahead of the number are filled with asterisks; places behind its last digit,
            // and all fraction places without a digit, get zeros.
            if (inside())
                digit();
            else
                w.put(g < 0 || g < last ? '0' : '*');
            break;
        case FMASK_NINE:
            if (inside())
                digit();
            else if (g < 0 || g < last)
                w.put('0');
            else
                padding();
            break;
        case FMASK_N:
            if (inside())
                digit();
            else if (g < 0) {
                // N writes only the zeros the value needs. For 0.05 in N.NN, first is -2, so place
                // -1 needs its zero; for 0.5, place -2 stays empty because nothing follows it.
                if (first < g)
                    w.put('0');
            } else if (g < last)
                w.put('0');
            else if (region >= 0)
                padding();
            break;
        case FMASK_BLANK_ZERO:
            // Zero discards what was written so far and ends the walk, leaving one blank, or
            // nothing if FM was active after a blank.
            if (kind == DBNUM_ZERO) {
                w.length = 0;
                padding();
                out[w.length] = '\0';
                return;
            }
            if (region >= 0)
                padding();
            break;
        case 11: case 12: case 13: case 14:
        case 16: case 17: case 18: case 19: {
            const int32_t sort = e > 15 ? e - 16 : e - 11;
            // A separator is written when the digit to its left was, or after a ZERO place
            // regardless. Otherwise it is filled like that digit, so a STAR mask has no gap in its
            // asterisks.
            if (sort == 0 || g < first)
                w.put(run_text(state, e));
            else if (sort == 1)
                w.put('*');
            else if (sort == 2 || region >= 0)
                padding();
            break;
        }
        case 31: case 32: case 33: case 34:
        case 51: case 52: case 53: case 54:
        case FMASK_POINT_IMPLIED:
            // The integer part is complete here, so it is padded before the point is written; the
            // point then begins the right part.
            if (region >= 0)
                pad_region(mask->left_width, true);
            region = static_cast<long>(w.length);
            // The optional point is written only if the value has a digit behind it: with 9.NN, 5
            // has last 0 and gets no point, while 5.1 has last -1 and does.
            if (e == 34 || e == 54) {
                if (last < 0)
                    w.put(run_text(state, e));
            } else if (e != FMASK_POINT_IMPLIED) {
                w.put(run_text(state, e));
            }
            break;
        case FMASK_ALIGN_LEFT:
            region = static_cast<long>(w.length);
            break;
        case FMASK_ALIGN_RIGHT:
            if (region >= 0)
                pad_region(mask->right_width, false);
            break;
        case FMASK_S:
        case FMASK_PLUS:
            w.put(negative ? '-' : '+');
            break;
        case FMASK_MINUS:
            // Unlike MI, this sign takes no column when the value is not negative.
            if (negative)
                w.put('-');
            break;
        case FMASK_OPEN:
        case FMASK_CLOSE:
        case FMASK_PR_OPEN:
        case FMASK_PR_CLOSE: {
            // Indexed by the distance from FMASK_OPEN; the zero entries belong to codes in between
            // that do not reach this case.
            static const char shown[] = {'(', ')', 0, 0, 0, '<', '>'};
            if (negative)
                w.put(shown[e - FMASK_OPEN]);
            else
                padding();
            break;
        }
        case FMASK_MI:
        case FMASK_DEFAULT_SIGN:
            if (negative)
                w.put('-');
            else
                padding();
            break;
        case FMASK_CR:
        case FMASK_DB:
            // Zero is neither negative nor positive here, so it gets neither text.
            if ((e == FMASK_CR && negative) || (e == FMASK_DB && kind == DBNUM_POSITIVE)) {
                w.put(e == FMASK_CR ? "CR" : "DB");
            } else {
                // Noted before padding is called: without FM two blanks keep the columns of the
                // two letters, with FM there is one at most.
                const bool second = fill == 0;
                padding();
                if (second)
                    w.put(' ');
            }
            break;
        case FMASK_DR:
            w.put(negative ? "CR" : "DR");
            break;
        case FMASK_EEEE: {
            // Only the last two digits of the exponent are written, so the caller has to turn away
            // exponents beyond 99 first.
            int32_t x = exponent < 0 ? -exponent : exponent;
            w.put('E');
            w.put(exponent < 0 ? '-' : '+');
            w.put(static_cast<char>('0' + x / 10 % 10));
            w.put(static_cast<char>('0' + x % 10));
            break;
        }
        case FMASK_LOCAL:
        case FMASK_INTERNATIONAL:
        case FMASK_CURRENCY: {
            char text[16];
            fmt_currency_text(rc, e, text, sizeof text);
            w.put(text);
            break;
        }
        case FMASK_LITERAL:
            if (literal < mask->literal_count)
                w.put(mask->literals[literal++]);
            break;
        case FMASK_FM:
            fill = 1;
            break;
        default:
            break;
        }
        // Done after the element is written, so a separator that follows compares the next place
        // with first.
        if (e <= FMASK_N)
            --g;
        // Looks at the output itself, so a blank from a literal also suppresses the padding that
        // follows it.
        if (fill != 0 && w.length > 0)
            fill = out[w.length - 1] == ' ' ? 2 : 1;
    }
    out[w.length] = '\0';
}

// Decodes, scales, rounds, and then writes the text or fills the width with asterisks.
// overflow_width and maximum_length matter only for the default format; a compiled mask brings its
// own width. The buffer can be moved by the call, so the caller must use the updated pointer.
uint32_t fmask_format_value(run_context *rc, const uint8_t *value, uint16_t length,
                            uint16_t overflow_width, uint16_t maximum_length,
                            const fmask_compiled *mask, uint32_t *capacity, char **buffer)
{
    if (mask->no_mask)
        return fmask_format_number(rc, value, length, overflow_width, maximum_length, capacity,
                                   buffer);
    if (mask->roman) {
        if (uint32_t status = reserve(rc, capacity, buffer, 65))
            return status;
        // Here too, length 0 means that the length is in the value's first byte.
        const uint8_t *v = length ? value : value + 1;
        size_t n = length ? length : value[0];
        int written = mask->roman_mask
                          ? core_number_mask_to_text(mask->roman_mask, v, n, *buffer, 64)
                          : 0;
        (*buffer)[written > 0 && written < 65 ? written : 0] = '\0';
        return 0;
    }
    char digits[DIGIT_BUFFER];
    char *text;
    uint16_t kind;
    int32_t count, exponent, first = -1, last = 0;
    if (uint32_t status = dbnum_to_digits(rc, value, length, digits, &kind, &text, &count, &exponent))
        return status;
    if (kind == DBNUM_POSITIVE || kind == DBNUM_NEGATIVE) {
        // Scaling comes before rounding, because V changes which digits the mask can keep. With
        // 9V99, 1.5 goes from exponent 0 to 2 and fills places 2 and 1.
        exponent += mask->scale_digits;
        fmask_round_to_mask(mask, &kind, text, &count, &exponent, &first, &last);
        text[count] = '\0';
    }
    // A value that rounded to zero is treated like a stored zero and loses its sign. With first -1
    // and last 0 no place lies in the digit range, so the elements write only their fillers.
    if (kind == DBNUM_ZERO) {
        text[0] = '\0';
        exponent = 0;
        first = -1;
        last = 0;
    }
    if (uint32_t status = reserve(rc, capacity, buffer, mask->output_width + 1u))
        return status;
    // The exponent element has two digits; a value that needs three shows as not fitting.
    const bool wide_exponent = mask->scientific && (exponent > 99 || exponent < -99);
    if (kind == DBNUM_POSITIVE_OVERFLOW || kind == DBNUM_NEGATIVE_OVERFLOW || wide_exponent) {
        std::memset(*buffer, '*', mask->output_width);
        (*buffer)[mask->output_width] = '\0';
        return 0;
    }
    // Both walks write the same text for the masks the short one accepts; the general one takes
    // over when it returns false.
    if (!apply_plain(fmt_current_state(rc), mask, kind == DBNUM_NEGATIVE, text, first, last, *buffer))
        fmask_apply_elements(rc, mask, kind, text, exponent, first, last, *buffer);
    return 0;
}

// Shows as many digits as fit in maximum_length characters, rounding the rest, and fills
// overflow_width with asterisks when the integer part does not fit. Unlike in dbnum_to_digits,
// length 0 here gives an empty text.
uint32_t fmask_format_number(run_context *rc, const uint8_t *value, uint16_t length,
                             uint16_t overflow_width, uint16_t maximum_length, uint32_t *capacity,
                             char **buffer)
{
    if (length == 0)
        return reserve(rc, capacity, buffer, 1) ? FMT_ERR_ALLOC : ((*buffer)[0] = '\0', 0u);
    const int32_t w = maximum_length;
    // Reserved before the asterisks are considered; the overflow case reserves again, since
    // overflow_width can be the larger of the two.
    if (uint32_t status = reserve(rc, capacity, buffer, w + 1u))
        return status;
    auto overflow = [&]() -> uint32_t {
        if (uint32_t status = reserve(rc, capacity, buffer, overflow_width + 1u))
            return status;
        std::memset(*buffer, '*', overflow_width);
        (*buffer)[overflow_width] = '\0';
        return 0;
    };
    if ((length == 2 && value[0] == 255 && value[1] == 101) ||
        (length >= 2 && value[0] == 1 && value[1] == 1))
        return overflow();
    char digit_buffer[DIGIT_BUFFER];
    char *text;
    uint16_t kind;
    int32_t count, exponent;
    // A value that does not decode cannot be shown; it gets the overflow fill.
    if (dbnum_to_digits(nullptr, value, length, digit_buffer, &kind, &text, &count, &exponent) ||
        kind == DBNUM_POSITIVE_OVERFLOW || kind == DBNUM_NEGATIVE_OVERFLOW)
        return overflow();
    const char *decimal = fmt_current_state(rc) ? fmt_current_state(rc)->language_decimal : ".";
    const bool negative = kind == DBNUM_NEGATIVE;
    int32_t e;
    if (kind == DBNUM_ZERO) {
        text[0] = '0';
        text[1] = '\0';
        count = 1;
        e = 1;
    } else {
        // e is the number of digits before the point: 3 for 500, 0 for 0.5 and -1 for 0.05, which
        // is then shown as .05 without a leading zero.
        e = exponent + 1;
        text[count] = '\0';
    }
    // Each pass writes the text from the start. If digits are left over and the next one is 5 or
    // more, they are rounded away and the shorter number is written again.
    for (;;) {
        if (e > w - (negative ? 1 : 0))
            return overflow();
        char *out = *buffer;
        int32_t at = 0, used = 0;
        if (negative)
            out[at++] = '-';
        for (int32_t i = 0; i < e; ++i)
            out[at++] = used < count ? text[used++] : '0';
        // A negative e needs that many zeros after the point before the first digit.
        if ((used < count || e < 0) && at < w) {
            out[at++] = decimal[0];
            for (int32_t z = 0; z < -e && at < w; ++z)
                out[at++] = '0';
            while (used < count && at < w)
                out[at++] = text[used++];
        }
        out[at] = '\0';
        // For 0.66667 in five characters the first pass gives .6666 and stops at a 6; the digits
        // become 6667 and the second pass writes .6667 with none left over.
        if (used >= count || text[used] < '5')
            return 0;
        int32_t i = used - 1;
        for (; i >= 0; --i) {
            if (text[i] == '9') {
                text[i] = '0';
            } else {
                ++text[i];
                break;
            }
        }
        count = used;
        // A carry through all digits adds an integer place, which the test at the top of the loop
        // checks again: 9.6 in one character becomes 10 and ends as overflow.
        if (i < 0) {
            text[0] = '1';
            count = 1;
            ++e;
        }
        text[count] = '\0';
    }
}

// A ready compiled mask takes precedence over the mask text, which is otherwise compiled for this
// call alone. out must hold 256 bytes, 255 for the text and one for the terminator.
uint32_t fmask_format_date(run_context *rc, const uint8_t date[7], const char *mask_text,
                           const uint8_t *compiled_mask, char *out, int32_t *done)
{
    *done = 0;
    uint8_t own[CORE_DATE_MASK_SIZE];
    const uint8_t *compiled = compiled_mask;
    bool ok = true;
    if (!compiled && mask_text) {
        ok = core_date_mask_compile(mask_text, std::strlen(mask_text), own) == 0;
        compiled = own;
    }
    int written = 0;
    if (ok) {
        uint8_t internal[8];
        core_date_to_internal(date, internal);
        written = core_internal_date_to_text(internal, compiled, out, 255);
        // An empty result counts as a failure, just like a mask that does not compile.
        ok = written > 0;
    }
    if (!ok) {
        const char *empty[] = {""};
        caxerpush(rc->ca, 1895, 1, empty);
        // The code is also set in the error frame when there is one, beside the entry on the error
        // stack.
        if (rc->error_frame)
            errfr_set_code(rc, rc->error_frame, 1895);
        out[0] = '\0';
        return 1895;
    }
    out[written] = '\0';
    *done = 1;
    return 0;
}

// Converts number text, formats it through the mask and copies the result only if it is complete
// and fits with its terminator. On failure out stays an empty string, provided size is not 0.
uint32_t fmask_format_number_callback(run_context *rc, const char *mask, const char *number, char *out, size_t size)
{
    if (size)
        out[0] = '\0';
    uint8_t value[32];
    size_t length = 0, consumed = 0;
    const size_t given = number ? std::strlen(number) : 0;
    // The whole text has to be a number; 12x is refused because only part of it is consumed.
    if (!given || core_text_to_number(number, given, value, &length, &consumed) != 0 || consumed != given)
        return FMT_ERR_BAD_NUMBER;
    fmask_compiled compiled{};
    int32_t valid = 0;
    uint32_t status = fmask_compile(rc, mask ? mask : "", &compiled, &valid);
    // A reading error leaves the status at 0, so it is turned into a failure here and formatting
    // is skipped.
    if (status == 0 && !valid)
        status = FMT_ERR_BAD_NUMBER;
    char *buffer = nullptr;
    uint32_t capacity = 0;
    // The default format is given room for every digit a number has, so that what comes out
    // is the whole number and the caller decides whether it fits.
    constexpr uint16_t kWidest = 64;
    if (status == 0)
        status = fmask_format_value(rc, value, static_cast<uint16_t>(length), kWidest, kWidest, &compiled, &capacity,
                                    &buffer);
    const size_t written = buffer ? std::strlen(buffer) : 0;
    // A number too large for its mask comes out as asterisks: that is not the number.
    const bool overflow = written > 0 && std::strspn(buffer, "*") == written && !compiled.no_mask;
    if (status == 0 && (written >= size || overflow))
        status = FMT_ERR_BAD_NUMBER;
    if (status == 0)
        std::memcpy(out, buffer ? buffer : "", written + 1);
    // After compiling starts there is no early return, so the buffer and the mask are released on
    // success and on failure.
    fmt_free(rc, buffer);
    fmask_free_compiled(rc, &compiled);
    return status;
}
