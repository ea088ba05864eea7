// The number format mask compiler: a mask text becomes a list of one-byte elements, the
// literal texts they refer to and the counts that number formatting needs.
//
//   fmask_compile         reads the mask word by word, then checks and normalises the list
//   fmask_scan_element    one mask word
//   fmask_check_compiled  the checks of the list as a whole, the added elements and the widths
//   fmask_free_compiled   frees what a compile left in the record (also after an error)
//   fmask_parse_number_callback, fmask_release_number_callback  the run's mask parser for
//                         reading masked values back (util_parse_formatted_value)
//
// Reading errors are run messages (the pending error); check errors go on the common-area
// error stack and come back as the result. Masks are case-sensitive.
#include <cstring>

#include "ca_context.h"
#include "core.h"
#include "format.h"
#include "format_internal.h"

namespace {

// The four digit codes ZERO, STAR, NINE and N are the lowest, 0 to 3, so one compare is enough.
// fmask_check_compiled also relies on this order when it adds a digit's code to a separator's
// code.
bool is_digit_element(uint8_t e) { return e <= FMASK_N; }
bool is_point(uint8_t e) { return e >= FMASK_POINT_LANG && e <= FMASK_POINT_IMPLIED; }
// The range takes in the separators as scanned and also the variants 11 to 14 and 16 to 19 they
// are turned into later, so the test holds before and after that step.
bool is_separator(uint8_t e) { return e >= FMASK_GROUP_LANG && e <= 19; }
bool is_sign(uint8_t e) { return e >= FMASK_S && e <= FMASK_DB; }

// A mask word that is not complete: the run message with the offending character, if any.
uint8_t reading_error(run_context *rc, int32_t number, char character)
{
    // A character of 0 means the message takes no argument.
    if (character) {
        const char text[2] = {character, '\0'};
        err_set_message_arg(rc, 0, text, 1);
    }
    // The error is left pending and the return value is an element code, so a caller can assign it
    // directly as the scanned element.
    err_set_pending(rc, ERR_KIND_REPORT, static_cast<uint32_t>(number));
    return FMASK_ERROR;
}

// The copy belongs to the caller; null means the allocation failed.
char *copy_text(run_context *rc, const char *text)
{
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(fmt_alloc(rc, n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// The width an element adds to the output (step 21 of the compiler's description).
int32_t element_width(run_context *rc, const fmask_compiled *mask, uint8_t e, uint16_t *literal)
{
    // The bare numbers are the separator and point forms that fmask_check_compiled leaves behind.
    // A place counts as one column even if FM or an N digit later leaves it out, so the sum is the
    // widest the output can be, not its actual length.
    if (e <= FMASK_N || e == FMASK_BLANK_ZERO || (e >= 11 && e <= 14) || (e >= 16 && e <= 19) ||
        (e >= 31 && e <= 34) || (e >= 51 && e <= 54) || e == FMASK_S ||
        (e >= FMASK_PLUS && e <= FMASK_CLOSE) || e == FMASK_MI || e == FMASK_PR_OPEN ||
        e == FMASK_PR_CLOSE || e == FMASK_DEFAULT_SIGN)
        return 1;
    if (e == FMASK_CR || e == FMASK_DR || e == FMASK_DB)
        return 2;
    if (e == FMASK_EEEE)
        return 4;
    // Measured with the currency text in force at compile time. The text is fetched again when a
    // value is written, and a longer one is then cut by the room this width gave.
    if (e == FMASK_LOCAL || e == FMASK_INTERNATIONAL || e == FMASK_CURRENCY) {
        char text[16];
        fmt_currency_text(rc, e, text, sizeof text);
        return static_cast<int32_t>(std::strlen(text));
    }
    // Literal elements carry no index of their own: the n-th one in the list uses the n-th text.
    // The caller's counter therefore has to see the elements in order, once each.
    if (e == FMASK_LITERAL) {
        uint16_t i = (*literal)++;
        return i < mask->literal_count ? static_cast<int32_t>(std::strlen(mask->literals[i])) : 0;
    }
    return 0;
}

// Inserts an element at a position of the list (grown by one).
uint32_t insert_element(run_context *rc, fmask_compiled *mask, uint16_t at, uint8_t e)
{
    auto *grown = static_cast<uint8_t *>(fmt_realloc(rc, mask->elements, mask->element_count + 1u));
    if (!grown)
        return FMT_ERR_REALLOC;
    // The list may have moved, so a caller holding a pointer to the elements must reload it, and
    // its count, after this call.
    mask->elements = grown;
    // The tail moves up one place before the new code is stored. With at equal to the count
    // nothing moves and the element is appended.
    std::memmove(grown + at + 1, grown + at, mask->element_count - at);
    grown[at] = e;
    ++mask->element_count;
    return 0;
}

// Puts a check error on the error stack and returns the same number, so a check can report and
// leave in one statement. Allocation failures are returned directly and do not pass through here.
uint32_t check_error(run_context *rc, uint32_t number)
{
    if (number >= 1 && number <= 4232)
        caxer0push(rc->ca, number);
    return number;
}

} // namespace

// Works in two passes: the first finds the closing quote and counts the characters, the second
// copies them into an allocation of exactly that size. For a""b" the count is 3 and the literal
// becomes a"b. The caller owns the literal.
uint32_t fmask_read_quoted(run_context *rc, const char *text, char **literal, const char **next)
{
    // text is just after the opening quote; a doubled quote stands for one quote.
    size_t n = 0;
    const char *p = text;
    for (;;) {
        if (*p == '\0')
            break;
        if (*p == '"') {
            // A quote followed by anything but another quote closes the literal; otherwise the
            // pair is stepped over and counted as one character.
            if (p[1] != '"')
                break;
            ++p;
        }
        ++p;
        ++n;
    }
    // The text ended before a closing quote. The message is already pending here, so the returned
    // 1831 only tells the caller which failure it was.
    if (*p != '"') {
        *literal = nullptr;
        *next = p;
        reading_error(rc, 1831, 0);
        return 1831;
    }
    char *out = static_cast<char *>(fmt_alloc(rc, n + 1));
    if (!out)
        return FMT_ERR_ALLOC;
    size_t k = 0;
    for (const char *q = text; q < p; ++q) {
        // Up to p every quote is the first of a pair, so skipping it leaves the second one to be
        // copied.
        if (*q == '"')
            ++q;
        out[k++] = *q;
    }
    out[k] = '\0';
    *literal = out;
    *next = p + 1;
    return 0;
}

// Reads one word and reports in two ways: the status is nonzero only for a failed allocation,
// while a malformed word gives status 0, the code FMASK_ERROR and a pending message. The continue
// flag is 0 both at the end of the mask and on an error. A literal handed back belongs to the
// caller.
uint32_t fmask_scan_element(run_context *rc, const char *text, uint8_t *code, char **literal,
                            const char **next, int32_t *continue_flag)
{
    *literal = nullptr;
    // The second character is read only if the first is not the terminator, so an empty rest of
    // the mask is not read past.
    const char c = text[0], d = c ? text[1] : '\0';
    const char *after = c ? text + 1 : text;
    uint8_t e = FMASK_ERROR;
    uint32_t status = 0;
    // For words of two fixed letters: the second letter must match and is then consumed. Only
    // message 1832 names a character, so the others are given 0.
    auto pair = [&](char second, uint8_t element, int32_t message) {
        if (d == second) {
            ++after;
            return element;
        }
        return reading_error(rc, message, message == 1832 ? c : 0);
    };
    switch (c) {
    case '\0': e = FMASK_END; break;
    case '0': e = FMASK_ZERO; break;
    case '*': e = FMASK_STAR; break;
    case '9': e = FMASK_NINE; break;
    case 'N': e = FMASK_N; break;
    case 'B': e = FMASK_BLANK_ZERO; break;
    case 'G': e = FMASK_GROUP_LANG; break;
    case ',': e = FMASK_GROUP_RUN; break;
    case '.': e = FMASK_POINT_RUN; break;
    case 'S': e = FMASK_S; break;
    case '+': e = FMASK_PLUS; break;
    case '-': e = FMASK_MINUS; break;
    case '(': e = FMASK_OPEN; break;
    case ')': e = FMASK_CLOSE; break;
    case 'Y': e = FMASK_Y; break;
    case 'L': e = FMASK_LOCAL; break;
    case '$': e = FMASK_CURRENCY; break;
    case '<': e = FMASK_ALIGN_LEFT; break;
    case '>': e = FMASK_ALIGN_RIGHT; break;
    case 'V': e = FMASK_V; break;
    case 'M': e = pair('I', FMASK_MI, 1886); break;
    case 'P': e = pair('R', FMASK_PR, 1887); break;
    case 'R': e = pair('N', FMASK_RN, 1846); break;
    case 'r': e = pair('n', FMASK_RN_LOWER, 1846); break;
    case 'F': e = pair('M', FMASK_FM, 1832); break;
    case 'f': e = pair('m', FMASK_FM, 1832); break;
    case 'C':
        if (d == 'R') {
            e = FMASK_CR;
            ++after;
        } else {
            e = FMASK_INTERNATIONAL;
        }
        break;
    case 'D':
        if (d == 'B' || d == 'R') {
            e = d == 'B' ? FMASK_DB : FMASK_DR;
            ++after;
        } else {
            e = FMASK_POINT_LANG;
        }
        break;
    case 'E':
        // The compare stops at the terminator, so a mask ending in EE is refused without reading
        // beyond it.
        if (std::strncmp(text, "EEEE", 4) == 0) {
            e = FMASK_EEEE;
            after = text + 4;
        } else {
            e = reading_error(rc, 1830, 0);
        }
        break;
    case '"':
        status = fmask_read_quoted(rc, text + 1, literal, &after);
        e = status ? FMASK_ERROR : FMASK_LITERAL;
        // The unclosed quote has its message pending and is reported through the element code like
        // other reading errors; an allocation failure stays in the status.
        if (status == 1831)
            status = 0;
        break;
    case ' ':
    case 'K':
    case '%':
        *literal = copy_text(rc, c == '%' ? "%" : " ");
        if (!*literal)
            status = FMT_ERR_ALLOC;
        e = status ? FMASK_ERROR : FMASK_LITERAL;
        break;
    default:
        e = reading_error(rc, 1832, c);
        break;
    }
    *code = e;
    *next = after;
    *continue_flag = e != FMASK_END && e != FMASK_ERROR;
    return status;
}

// There are three outcomes: a nonzero status for a failed check or allocation, status 0 with valid
// 0 for a reading error that is pending, and status 0 with valid 1. In each case the record can
// own memory that fmask_free_compiled has to release.
uint32_t fmask_compile(run_context *rc, const char *mask, fmask_compiled *out, int32_t *valid)
{
    // The old contents are overwritten, not freed, so a record that was used before must be
    // released first. Zeroing also makes the record fit to be freed after a failure at any later
    // step.
    std::memset(out, 0, sizeof *out);
    *valid = 0;
    // A missing or empty mask is valid; it makes fmask_format_value use the default format.
    if (!mask || mask[0] == '\0') {
        out->no_mask = 1;
        *valid = 1;
        return 0;
    }
    const char *p = mask;
    int32_t more = 1;
    uint8_t last = FMASK_END;
    while (more) {
        char *literal = nullptr;
        const char *next = p;
        if (uint32_t status = fmask_scan_element(rc, p, &last, &literal, &next, &more))
            return status;
        p = next;
        if (last == FMASK_END || last == FMASK_ERROR)
            break;
        auto *grown = static_cast<uint8_t *>(fmt_realloc(rc, out->elements, out->element_count + 1u));
        if (!grown) {
            // The literal is not yet in the record, so fmask_free_compiled could not find it.
            fmt_free(rc, literal);
            return FMT_ERR_REALLOC;
        }
        out->elements = grown;
        grown[out->element_count++] = last;
        if (last == FMASK_LITERAL) {
            auto *texts = static_cast<char **>(
                fmt_realloc(rc, out->literals, (out->literal_count + 1u) * sizeof(char *)));
            if (!texts) {
                fmt_free(rc, literal);
                return FMT_ERR_REALLOC;
            }
            out->literals = texts;
            // From here the record owns the text. The count goes up only after the array has
            // grown, so it matches the texts actually stored.
            texts[out->literal_count++] = literal;
        }
        if (out->element_count == UINT16_MAX)
            break;
    }
    if (last == FMASK_ERROR)
        return 0;
    uint32_t result = fmask_check_compiled(rc, out);
    if (result == 0)
        *valid = 1;
    return result;
}

// The order of the steps matters: signs are settled first because they may insert elements at the
// front, then the point is fixed, and only then are separators, digit counts and widths worked out
// from final positions. The list is changed in place, so it must not be run twice on one record.
uint32_t fmask_check_compiled(run_context *rc, fmask_compiled *mask)
{
    uint8_t *el = mask->elements;
    uint16_t n = mask->element_count;
    // Roman numerals must be the whole mask. They get a core mask of their own and skip the
    // remaining steps, so digit counts and widths stay 0.
    if (n > 0 && (el[0] == FMASK_RN || el[0] == FMASK_RN_LOWER)) {
        if (n != 1)
            return check_error(rc, 1846);
        mask->roman = 1;
        auto *roman = static_cast<core_number_mask *>(fmt_alloc(rc, sizeof(core_number_mask)));
        if (!roman)
            return FMT_ERR_ALLOC;
        std::memset(roman, 0, sizeof *roman);
        mask->roman_mask = roman;
        const char *model = el[0] == FMASK_RN ? "FMRN" : "FMrn";
        core_number_mask_compile(model, 4, roman);
        return 0;
    }
    mask->roman = 0;
    int32_t digits = 0, fm = 0, signs = 0, opens = 0, closes = 0;
    bool digit_seen = false;
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t e = el[i];
        if (e == FMASK_RN || e == FMASK_RN_LOWER)
            return check_error(rc, 1846);
        digits += is_digit_element(e);
    }
    if (digits == 0)
        return check_error(rc, 1833);
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t e = el[i];
        // FM is accepted once and only ahead of the first digit: 9FM9 and FMFM9 both end with
        // 1832.
        if (e == FMASK_FM && (digit_seen || fm))
            return check_error(rc, 1832);
        fm += e == FMASK_FM;
        digit_seen = digit_seen || is_digit_element(e);
        if (e == FMASK_OPEN)
            ++opens;
        else if (e == FMASK_CLOSE)
            ++closes;
        else if (is_sign(e))
            ++signs;
    }
    // Parentheses count together as one sign, however many there are, so S(9) adds up to 2 and is
    // refused. Their own number and pairing are checked further down.
    if (signs + (opens + closes > 0 ? 1 : 0) > 1)
        return check_error(rc, 1888);
    // A mask without a sign gets one in front, which keeps a column for the minus. apply_plain in
    // number_format.cpp recognises its masks by this first element.
    if (signs == 0 && opens + closes == 0) {
        if (uint32_t status = insert_element(rc, mask, 0, FMASK_DEFAULT_SIGN))
            return status;
    }
    el = mask->elements;
    n = mask->element_count;
    // The last position is left out of the loop, since that is the only place where the elements
    // from Y to DB may stand.
    for (uint16_t i = 0; i + 1 < n; ++i)
        if (el[i] >= FMASK_Y && el[i] <= FMASK_DB)
            return check_error(rc, 1889);
    // S may stand first or last, so only the positions between are looked at.
    for (uint16_t i = 1; i + 1 < n; ++i)
        if (el[i] == FMASK_S)
            return check_error(rc, 1890);
    // A trailing PR becomes a pair around the number: 9PR turns into PR_OPEN, 9, PR_CLOSE, and the
    // writer can then handle each bracket where it stands.
    if (el[n - 1] == FMASK_PR) {
        if (uint32_t status = insert_element(rc, mask, 0, FMASK_PR_OPEN))
            return status;
        el = mask->elements;
        n = mask->element_count;
        el[n - 1] = FMASK_PR_CLOSE;
    }
    if (opens != closes)
        return check_error(rc, 1827);
    if (opens > 1)
        return check_error(rc, 1828);
    int32_t open_at = -1, close_at = -1, left_at = -1, right_at = -1, point_at = -1;
    int32_t lefts = 0, rights = 0, points = 0, vs = 0, v_at = -1, exps = 0;
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t e = el[i];
        if (e == FMASK_OPEN)
            open_at = i;
        if (e == FMASK_CLOSE)
            close_at = i;
        if (e == FMASK_ALIGN_LEFT) {
            ++lefts;
            left_at = i;
        }
        if (e == FMASK_ALIGN_RIGHT) {
            ++rights;
            right_at = i;
        }
        if (e == FMASK_POINT_LANG || e == FMASK_POINT_RUN) {
            ++points;
            point_at = i;
        }
        if (e == FMASK_V) {
            ++vs;
            v_at = i;
        }
        exps += e == FMASK_EEEE;
    }
    if (opens == 1) {
        if (close_at < open_at)
            return check_error(rc, 1829);
        // No default sign is inserted when there are parentheses, so index 0 is still the mask's
        // own first element.
        if (open_at != 0 || close_at != n - 1)
            return check_error(rc, 1891);
    }
    if (lefts > 1)
        return check_error(rc, 1834);
    if (rights > 1)
        return check_error(rc, 1835);
    if (lefts && rights && right_at < left_at)
        return check_error(rc, 1836);
    if (points > 1)
        return check_error(rc, 1837);
    if (points == 1) {
        if (lefts && (point_at < left_at || (rights && point_at > right_at)))
            return check_error(rc, 1845);
        // Fraction digits that are all N make the point optional. 9.NN gets the +4 form, which the
        // writer omits when the value has no fraction; 9.N0 and 9. get the +1 form, which is
        // written regardless.
        bool any = false, shown = false;
        for (uint16_t i = point_at + 1; i < n; ++i) {
            if (is_digit_element(el[i])) {
                any = true;
                shown = shown || el[i] != FMASK_N;
            }
        }
        uint8_t base = el[point_at];
        el[point_at] = static_cast<uint8_t>(base + (any && !shown ? 4 : 1));
    } else {
        // Without a written point one is implied after the last digit, so every later step and the
        // writer can count on a point element. At least one digit exists, as zero digits were
        // refused above.
        int32_t last_digit = -1;
        for (uint16_t i = 0; i < n; ++i)
            if (is_digit_element(el[i]))
                last_digit = i;
        if (uint32_t status = insert_element(rc, mask, static_cast<uint16_t>(last_digit + 1),
                                             FMASK_POINT_IMPLIED))
            return status;
        el = mask->elements;
        n = mask->element_count;
        point_at = last_digit + 1;
        // The insertion moved everything behind the last digit by one, so a V found there has
        // moved too.
        if (v_at > last_digit)
            ++v_at;
    }
    if (vs > 1)
        return check_error(rc, 1838);
    mask->scale_digits = 0;
    // Each digit after V multiplies the value by ten when it is formatted: 9V99 gives 2, so 1.5 is
    // shown as 150.
    if (vs == 1)
        for (uint16_t i = v_at + 1; i < n; ++i)
            mask->scale_digits = static_cast<uint16_t>(mask->scale_digits + is_digit_element(el[i]));
    // A separator needs a digit before it, so ,999 is refused. This also ensures that a digit kind
    // is known when the separators are given their variants below.
    for (uint16_t i = 0; i < n; ++i) {
        if (is_separator(el[i]))
            return check_error(rc, 1839);
        if (is_digit_element(el[i]))
            break;
    }
    // Going back from the end, no separator may come before the point is met. The message depends
    // on whether the point was implied, as in 9, or written, as in 9.9,9.
    for (int32_t i = n - 1; i >= 0; --i) {
        if (is_separator(el[i]))
            return check_error(rc, el[point_at] == FMASK_POINT_IMPLIED ? 1840 : 1841);
        if (is_point(el[i]))
            break;
    }
    // A separator takes on the kind of the digit before it, because that decides what stands in
    // its place ahead of the number: the separator itself after ZERO, an asterisk after STAR, a
    // blank after NINE. A comma after NINE becomes 18.
    int32_t kind = -1;
    for (uint16_t i = 0; i < n; ++i) {
        if (is_digit_element(el[i]))
            kind = el[i];
        else if ((el[i] == FMASK_GROUP_LANG || el[i] == FMASK_GROUP_RUN) && kind >= 0)
            el[i] = static_cast<uint8_t>(el[i] + 1 + kind);
    }
    if (exps > 1)
        return check_error(rc, 1842);
    mask->scientific = exps == 1;
    uint16_t before = 0, after = 0;
    for (uint16_t i = 0; i < n; ++i) {
        if (is_digit_element(el[i])) {
            if (i < point_at)
                ++before;
            else
                ++after;
        }
    }
    // The scientific form has exactly one integer digit; 99EEEE has two before its implied point
    // and is refused.
    if (mask->scientific && before != 1)
        return check_error(rc, 1843);
    mask->integer_digits = before;
    mask->fraction_digits = after;
    int32_t width = 0, left = 0, right = 0;
    uint16_t literal = 0;
    // left first holds where the left part starts and becomes a width at the point; right holds
    // the point's position and becomes a width at the right mark. For <999.99> with the default
    // sign, left goes from 1 to 4 - 1 = 3, right from 4 to 7 - 4 = 3, and the total is 7. The
    // right part includes the point.
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t e = el[i];
        if (is_point(e)) {
            left = width - left;
            right = width;
        }
        width += element_width(rc, mask, e, &literal);
        if (e == FMASK_ALIGN_LEFT) {
            left = width;
            right = width - right;
        } else if (e == FMASK_ALIGN_RIGHT) {
            right = width - right;
        }
    }
    // The total is held at the largest value the field can store.
    mask->output_width = static_cast<uint16_t>(width > UINT16_MAX ? UINT16_MAX : width);
    mask->left_width = static_cast<uint16_t>(left < 0 ? 0 : left);
    mask->right_width = static_cast<uint16_t>(right < 0 ? 0 : right);
    return 0;
}

// Texts are freed by count, before the array that holds them. Pointers and counts are cleared, but
// the flags, digit counts and widths keep their old values.
uint32_t fmask_free_compiled(run_context *rc, fmask_compiled *mask)
{
    fmt_free(rc, mask->elements);
    mask->elements = nullptr;
    for (uint16_t i = 0; i < mask->literal_count; ++i)
        fmt_free(rc, mask->literals[i]);
    fmt_free(rc, mask->literals);
    mask->literals = nullptr;
    mask->literal_count = 0;
    mask->element_count = 0;
    fmt_free(rc, mask->roman_mask);
    mask->roman_mask = nullptr;
    return 0;
}

namespace {
// What the run's mask parser hands out: the compiled mask and the currency texts it names.
struct parsed_number_mask {
    fmask_compiled compiled;
    char local_currency[16];
    char international_currency[16];
};
}  // namespace

uint32_t fmask_parse_number_callback(run_context *rc, const char *mask, util_number_mask *out)
{
    std::memset(out, 0, sizeof *out);
    auto *made = static_cast<parsed_number_mask *>(fmt_alloc(rc, sizeof(parsed_number_mask)));
    if (!made)
        return FMT_ERR_ALLOC;
    // Stored before compiling, so the release callback can free whatever a failed compile has left
    // behind.
    out->made = made;
    int32_t valid = 0;
    const uint32_t status = fmask_compile(rc, mask, &made->compiled, &valid);
    // For a reading error or an empty mask the status is 0 and the token count stays 0; only the
    // record in made is set.
    if (status || !valid || made->compiled.no_mask)
        return status;
    char decimal[8], group[8];
    lang_item(rc, 65, decimal, sizeof decimal);
    lang_item(rc, 66, group, sizeof group);
    lang_item(rc, 69, made->local_currency, sizeof made->local_currency);
    lang_item(rc, 53, made->international_currency, sizeof made->international_currency);
    // These are borrowed from the record, not copied. The caller must not free them or use them
    // after the release.
    out->tokens = made->compiled.elements;
    out->token_count = made->compiled.element_count;
    out->literals = made->compiled.literals;
    out->literal_count = made->compiled.literal_count;
    // Only the first character of each text is kept, so the local buffers need not outlive the
    // call.
    out->decimal = decimal[0];
    out->group = group[0];
    out->local_currency = made->local_currency;
    out->international_currency = made->international_currency;
    return 0;
}

// Clearing made turns a second release into a no-op. The other pointers in the mask are not
// cleared and are dangling afterwards.
void fmask_release_number_callback(run_context *rc, util_number_mask *mask)
{
    auto *made = static_cast<parsed_number_mask *>(mask->made);
    if (!made)
        return;
    fmask_free_compiled(rc, &made->compiled);
    fmt_free(rc, made);
    mask->made = nullptr;
}
