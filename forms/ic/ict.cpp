// The datatype table and its dispatch, the text and Boolean datatypes, character format
// masks and the general conversion between two datatypes. Each routine answers as its slot
// says; a conversion error leaves its number in the context for the caller to report.
#include "ict.h"

#include <cstring>

#include "ca_check.h"
#include "sif.h"

namespace {

const ict_row row(const char *name, ict_parse_fn s0, ict_format_fn s1, ict_compare_fn s2, ict_mask_fn s3,
                  ict_check_fn s4, ict_token_fn s5, ict_reformat_fn s6, uint32_t fixed, uint8_t cls)
{
    return ict_row{name, s0, s1, s2, s3, s4, s5, s6, fixed, cls};
}

// The table has one entry past ICT_TYPE_COUNT, a nameless closing row. This test keeps that row
// and negative numbers out of the dispatchers.
bool row_valid(int32_t type) { return type >= 0 && type < ICT_TYPE_COUNT; }

// A negative length means the text ends at its NUL; zero is a real length and gives an empty
// value.
size_t text_length(const char *text, long length) { return length < 0 ? std::strlen(text) : static_cast<size_t>(length); }

// Reads one character in the context's language. A sequence that cannot be decoded counts as one
// byte whose value is its code, so *bytes is never 0 and the loops that step by it move forward.
// The text must hold at least one byte, since that fallback reads it.
uint32_t decode(hicgc c, const char *text, size_t length, size_t *bytes)
{
    uint32_t code = 0;
    *bytes = ls_decode_char(&code, text, length, &c->language, c->language_area);
    if (*bytes == 0) {
        *bytes = 1;
        code = static_cast<unsigned char>(*text);
    }
    return code;
}

} // namespace

// The datatype number is the index into this table, so rows cannot be reordered or inserted
// without changing the numbers. The arguments are the name, then read, write, compare, default
// mask, mask check, special token and reformat, then fixed length and class. A null slot means the
// datatype lacks that operation. Two rows share the name DATE and differ in their default masks,
// so a name does not identify a datatype.
const ict_row ict_conversion_table[ICT_TYPE_COUNT + 1] = {
    row("ALPHA", ict_read_alpha, ict_write_text, ict_compare_text, nullptr, ictc_check_char_mask, nullptr, nullptr, 0, 1),
    row("CHAR", ict_read_text, ict_write_text, ict_compare_text, nullptr, ictc_check_char_mask, ict_special_token,
        nullptr, 0, 1),
    row("JDATE", ictd_read_date, ictd_write_date, ictd_compare_dates, ictd_jdate_masks, ictd_check_mask,
        ictd_special_token, nullptr, 4, 3),
    row("EDATE", ictd_read_date, ictd_write_date, ictd_compare_dates, ictd_edate_masks, ictd_check_mask,
        ictd_special_token, nullptr, 4, 3),
    row("INT", ictn_read_int, ictn_write_number, ictn_compare_numbers, nullptr, ictn_check_mask, nullptr, nullptr, 23, 2),
    row("MONEY", ictn_read_money, ictn_write_number, ictn_compare_numbers, nullptr, ictn_check_mask, nullptr,
        ictn_reformat_number, 23, 2),
    row("NUMBER", ictn_read_number, ictn_write_number, ictn_compare_numbers, nullptr, ictn_check_mask, nullptr,
        ictn_reformat_number, 23, 2),
    row("TIME", ictd_read_date, ictd_write_date, ictd_compare_dates, ictd_time_masks, ictd_check_mask,
        ictd_special_token, nullptr, 4, 3),
    row("YYMMDD", ictd_read_date, ictd_write_date, ictd_compare_dates, nullptr, nullptr, nullptr, nullptr, 4, 3),
    row("DATE", ictd_read_date, ictd_write_date, ictd_compare_dates, ictd_date_masks, ictd_check_mask,
        ictd_special_token, ictd_reformat_date, 7, 12),
    row("LONG", ict_read_text, nullptr, ict_compare_text, nullptr, nullptr, nullptr, nullptr, 0, 1),
    row("RINT", ictn_read_int, ictn_write_number, ictn_compare_numbers, nullptr, ictn_check_mask, nullptr, nullptr, 23, 2),
    row("RMONEY", ictn_read_money, ictn_write_number, ictn_compare_numbers, nullptr, ictn_check_mask, nullptr,
        ictn_reformat_number, 23, 2),
    row("RNUMBER", ictn_read_number, ictn_write_number, ictn_compare_numbers, nullptr, ictn_check_mask, nullptr,
        ictn_reformat_number, 23, 2),
    row("DATE", ictd_read_date, ictd_write_date, ictd_compare_dates, ictd_date4_masks, ictd_check_mask,
        ictd_special_token, ictd_reformat_date, 7, 12),
    row("DATETIME", ictd_read_date, ictd_write_date, ictd_compare_dates, ictd_datetime_masks, ictd_check_mask,
        ictd_special_token, ictd_reformat_date, 7, 12),
    row("GRAPHICS", ict_read_text, nullptr, ict_compare_text, nullptr, nullptr, nullptr, nullptr, 0, 1),
    row("BOOLEAN", ict_read_boolean, ict_write_boolean, ict_compare_boolean, nullptr, nullptr, nullptr, nullptr, 0, 1),
    row("IMAGE", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 95),
    row("SOUND", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 95),
    row("OLE", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 95),
    row(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0),
};

// ---- dispatch

int32_t ict_call_parse(hicgc c, int32_t type, const char *text, long length, void *destination, size_t size,
                       const char *mask, int32_t mode)
{
    // A datatype with no reader, such as IMAGE, gives -1 before the context is touched, so
    // error_number and last_failure keep their earlier values.
    if (!row_valid(type) || !ict_conversion_table[type].slot0)
        return -1;
    c->error_number = 0;
    const int32_t read = ict_conversion_table[type].slot0(c, type, text, length, destination, size, mask, mode);
    // The reason a read failed is left for the caller to report; a read that gives none (a
    // value refused by the caller's own mask) leaves none, not an earlier value's.
    if (read < 0) c->last_failure = c->error_number;
    return read;
}

int32_t ict_call_format(hicgc c, int32_t type, const void *value, size_t length, char *destination, size_t size,
                        const char *mask, int32_t mode)
{
    // Zero stands both for a datatype with no writer, such as LONG, and for a value that formats
    // to nothing; the caller cannot tell them apart from the result.
    if (!row_valid(type) || !ict_conversion_table[type].slot1)
        return 0;
    return ict_conversion_table[type].slot1(c, type, value, length, destination, size, mask, mode);
}

int32_t ict_call_slot2(hicgc c, int32_t type, const void *first, size_t first_length, const void *second,
                       size_t second_length, const char *first_text, const char *second_text, const char *mask,
                       uint32_t flags)
{
    // No comparison result could mean "not comparable", so asking for a datatype without a
    // comparer, such as IMAGE, breaks a precondition instead of returning a code.
    IFZ_CHECK(row_valid(type) && ict_conversion_table[type].slot2, "ic/ict");
    return ict_conversion_table[type].slot2(c, type, first, first_length, second, second_length, first_text,
                                            second_text, mask, flags);
}

const char *ict_default_mask(hicgc c, int32_t type, int32_t kind)
{
    if (!row_valid(type) || !ict_conversion_table[type].slot3)
        return nullptr;
    return ict_conversion_table[type].slot3(c, type, kind);
}

int32_t ict_check_mask(hicgc c, int32_t type, const char *mask)
{
    // A missing or empty mask is accepted first, before the datatype is looked at, so it passes
    // even for datatypes with no mask checker. A non-empty mask on one of those, YYMMDD for
    // example, is an error. Zero means acceptable and 1 means refused.
    if (!mask || !*mask)
        return 0;
    if (!row_valid(type) || !ict_conversion_table[type].slot4) {
        c->error_number = ICT_ERR_NO_MASK_CHECK;
        return 1;
    }
    return ict_conversion_table[type].slot4(c, type, mask);
}

int32_t ict_call_check(hicgc c, int32_t type, const char *text)
{
    if (!text || !row_valid(type) || !ict_conversion_table[type].slot5)
        return 0;
    return ict_conversion_table[type].slot5(c, text);
}

long ict_call_slot6(hicgc c, int32_t type, const char *text, long length, const char *input_mask, int32_t input_kind,
                    char *destination, size_t size, const char *output_mask, int32_t output_kind)
{
    // Here -1 means that the datatype has no reformat slot; INT and the text datatypes are among
    // those.
    if (!row_valid(type) || !ict_conversion_table[type].slot6)
        return -1;
    return ict_conversion_table[type].slot6(c, type, text, length, input_mask, input_kind, destination, size,
                                            output_mask, output_kind);
}

const char *ict_type_name(hicgc, int32_t type, int32_t query)
{
    IFZ_CHECK(query == ICT_QUERY_NAME && row_valid(type), "ic/ict");
    return ict_conversion_table[type].name;
}

intptr_t ict_type_property(hicgc, int32_t type, int32_t query)
{
    IFZ_CHECK(row_valid(type), "ic/ict");
    const ict_row &r = ict_conversion_table[type];
    switch (query) {
    case ICT_QUERY_SLOT0: return r.slot0 != nullptr;
    case ICT_QUERY_SLOT1: return r.slot1 != nullptr;
    // Narrower than the class: GRAPHICS and BOOLEAN carry the same class number as CHAR in the
    // table but answer no here.
    case ICT_QUERY_TEXT: return type == ICT_ALPHA || type == ICT_CHAR || type == ICT_LONG;
    case ICT_QUERY_FIXED_LENGTH: return r.fixed_length;
    case ICT_QUERY_CLASS: return r.type_class;
    case ICT_QUERY_NUMBER:
        return type == ICT_INT || type == ICT_MONEY || type == ICT_NUMBER || type == ICT_RINT || type == ICT_RMONEY ||
               type == ICT_RNUMBER;
    default: IFZ_CHECK(false, "ic/ict"); return 0;
    }
}

int32_t ict_types_differ(hicgc, int32_t first, int32_t second)
{
    if (!row_valid(first) || !row_valid(second))
        return 1;
    // The numbers are table positions: 0 to 6 run from ALPHA to NUMBER, 9 is DATE, and 11 to 15
    // run from RINT to DATETIME. Only the first datatype picks the rule, so argument order
    // matters: CHAR against LONG compares classes 1 and 1 and answers 0, while LONG against CHAR
    // compares the numbers 10 and 1 and answers 1.
    const bool by_class = (first >= 0 && first <= 6) || first == 9 || (first >= 11 && first <= 15);
    if (by_class)
        return ict_conversion_table[first].type_class != ict_conversion_table[second].type_class;
    return first != second;
}

// Converts in up to two steps, with text as the common form: the source is written as text, then
// the destination's reader parses it. Both datatypes must be valid table numbers. The result is
// the byte count stored, or a negative value when the reader refuses the text.
int32_t ict_convert_value(hicgc c, int32_t source_type, const void *value, size_t length, int32_t destination_type,
                          void *destination, size_t size)
{
    // Datatypes that do not differ share a representation, so INT to NUMBER copies the stored
    // bytes with no trip through text.
    if (!ict_types_differ(c, source_type, destination_type)) {
        // A size of 0 means no limit here, so the destination must then have room for the whole
        // length. With a limit, the excess is dropped without an error.
        const size_t n = size && length > size ? size : length;
        std::memcpy(destination, value, n);
        return static_cast<int32_t>(n);
    }
    char scratch[256];
    const char *text = static_cast<const char *>(value);
    size_t text_length = length;
    if (ict_conversion_table[source_type].type_class != ICT_CLASS_TEXT) {
        text_length = static_cast<size_t>(
            ict_call_format(c, source_type, value, length, scratch, sizeof scratch, nullptr, ICT_MODE_DISPLAY));
        // A writer reports a length but need not add a terminator; ict_write_boolean, for one,
        // does not. The text is closed here before it is handed on.
        scratch[text_length] = '\0';
        text = scratch;
    }
    // A text destination takes the characters as they are, cut to size and with no terminator, so
    // the returned count is the sole record of the length.
    if (ict_conversion_table[destination_type].type_class == ICT_CLASS_TEXT) {
        const size_t n = size && text_length > size ? size : text_length;
        std::memcpy(destination, text, n);
        return static_cast<int32_t>(n);
    }
    return ict_call_parse(c, destination_type, text, static_cast<long>(text_length), destination, size, nullptr,
                          ICT_MODE_DISPLAY);
}

size_t ict_cache_size(void) { return 18; }

// The array must have at least ict_cache_size() entries. Its strings are released and the entries
// cleared, so no stale pointer remains; the array itself still belongs to the caller.
void ict_cache_free(hicgc, char **array)
{
    for (size_t i = 0; i < ict_cache_size(); ++i) {
        sif_free(array[i]);
        array[i] = nullptr;
    }
}

// ---- text datatypes

int32_t ict_read_text(hicgc c, int32_t, const char *text, long length, void *destination, size_t size,
                      const char *mask, int32_t)
{
    if (!text)
        return 0;
    const size_t n = text_length(text, length);
    if (n == 0)
        return 0;
    // The mask is applied before the destination is tested, because the mask reader accepts a null
    // destination and still validates and measures the value. Without a mask, a null destination
    // simply gives 0.
    if (mask && *mask)
        return ictc_read_char_mask(c, text, n, static_cast<char *>(destination), size, mask);
    if (!destination)
        return 0;
    // Unmasked text that is too long is cut, not refused: 12 bytes into a size of 10 stores 10 and
    // returns 10. A size of 0 sets no limit, and no terminator is added.
    const size_t copied = size && n > size ? size : n;
    std::memcpy(destination, text, copied);
    return static_cast<int32_t>(copied);
}

int32_t ict_read_alpha(hicgc c, int32_t type, const char *text, long length, void *destination, size_t size,
                       const char *mask, int32_t mode)
{
    // With a mask, its own positions decide which characters are allowed, so the
    // letters-and-blanks test applies to unmasked text alone.
    if (text && !(mask && *mask)) {
        const size_t n = text_length(text, length);
        // The whole value is tested before anything is copied, so a refused value never leaves its
        // first part in the destination. The step is the decoded width, which keeps multibyte
        // letters whole.
        for (size_t at = 0; at < n;) {
            size_t bytes = 0;
            const uint32_t code = decode(c, text + at, n - at, &bytes);
            if (!ls_is_blank(code, &c->language, c->language_area) &&
                !ls_is_alpha(code, &c->language, c->language_area)) {
                c->error_number = ICT_ERR_NOT_ALPHA;
                if (destination && size)
                    static_cast<char *>(destination)[0] = '\0';
                return -1;
            }
            at += bytes;
        }
    }
    return ict_read_text(c, type, text, length, destination, size, mask, mode);
}

int32_t ict_write_text(hicgc c, int32_t, const void *value, size_t length, char *destination, size_t size,
                       const char *mask, int32_t)
{
    if (!value || !destination || !length || !size)
        return 0;
    if (mask && *mask)
        return ictc_write_char_mask(c, static_cast<const char *>(value), length, destination, size, mask);
    // One byte is kept for the terminator: 25 bytes into a size of 10 copies at most 9. The result
    // is then measured from the destination, so it is the length actually written, not n.
    const size_t n = length < size - 1 ? length : size - 1;
    ics_copy_fold(c, destination, static_cast<const char *>(value), n, 0, 1);
    return static_cast<int32_t>(std::strlen(destination));
}

int32_t ict_compare_text(hicgc c, int32_t, const void *first, size_t first_length, const void *second,
                         size_t second_length, const char *first_text, const char *second_text, const char *,
                         uint32_t flags)
{
    const char *a = static_cast<const char *>(first);
    const char *b = static_cast<const char *>(second);
    // If either value is missing, both sides switch to their text forms, so a stored value is
    // never compared with a display text. The lengths passed in belong to the values and must be
    // measured again; a missing text counts as empty.
    if (!a || !b) {
        a = first_text ? first_text : "";
        b = second_text ? second_text : "";
        first_length = std::strlen(a);
        second_length = std::strlen(b);
    }
    return ics_compare(c, a, first_length, b, second_length, (flags & ICT_COMPARE_IGNORE_CASE) != 0);
}

int32_t ict_special_token(hicgc c, const char *text)
{
    // The position in this list is the answer: "$$date$$" gives 1 and "$$dbdatetime$$" gives 6, so
    // the order must stay as it is. Case is ignored, and 0 means an ordinary text.
    static const char *const tokens[] = {"$$date$$", "$$time$$", "$$datetime$$",
                                         "$$dbdate$$", "$$dbtime$$", "$$dbdatetime$$"};
    if (!text)
        return 0;
    for (int i = 0; i < 6; ++i)
        if (ics_compare(c, text, std::strlen(text), tokens[i], std::strlen(tokens[i]), 1) == 0)
            return i + 1;
    return 0;
}

// ---- character format masks

namespace {

// Skips a leading "F" and its companion; answers whether the mask is in fill mode.
bool skip_fill(const char *&mask)
{
    // The second character is skipped unseen; ictc_check_char_mask is what insists that it be M. A
    // lone "F" is not taken as a prefix.
    if (mask[0] == 'F' && mask[1]) {
        mask += 2;
        return true;
    }
    return false;
}

} // namespace

int32_t ictc_check_char_mask(hicgc c, int32_t type, const char *mask)
{
    const char *m = mask;
    bool ok = true;
    if (m[0] == 'F') {
        ok = m[1] == 'M';
        m += ok ? 2 : 0;
    }
    // Quoted text may hold anything up to its closing quote. Outside quotes, commas, points and A
    // fit both datatypes, while digit and X positions need CHAR: "A99" passes for CHAR and fails
    // for ALPHA. An empty mask passes.
    while (ok && *m) {
        const char ch = *m++;
        if (ch == '"') {
            const char *close = std::strchr(m, '"');
            if (!close)
                ok = false;
            else
                m = close + 1;
        } else if (ch == ',' || ch == '.' || ch == 'A' || ch == 'a') {
        } else if (type == ICT_CHAR && (ch == '0' || ch == '9' || ch == 'X' || ch == 'x')) {
        } else {
            ok = false;
        }
    }
    if (ok)
        return 0;
    c->error_number = ICT_ERR_BAD_CHAR_MASK;
    return 1;
}

// Lays a stored value out under a mask. Quoted text is inserted, and each other mask character
// takes one character of the value: "5551234" under 999"-"9999 becomes "555-1234" and returns 8.
// The value is not tested against the kind of position, as that is the reader's work.
int32_t ictc_write_char_mask(hicgc c, const char *value, size_t length, char *destination, size_t size,
                             const char *mask)
{
    if (!size)
        return 0;
    const char *m = mask;
    // The fill answer is ignored, since fill mode changes only how input is read; the prefix must
    // still be stepped over or it would be taken for a mask position.
    skip_fill(m);
    size_t out = 0, in = 0;
    while (*m && out + 1 < size) {
        const char ch = *m++;
        if (ch == '"') {
            while (*m && *m != '"' && out + 1 < size)
                destination[out++] = *m++;
            if (*m == '"')
                ++m;
            continue;
        }
        // Commas and points are positions too: they take a character from the value instead of
        // inserting one, which fits the reader, where they are stored with the value.
        IFZ_CHECK(std::strchr("90AaXx,.", ch) != nullptr, "ic/ictc");
        if (in < length) {
            size_t bytes = 0;
            decode(c, value + in, length - in, &bytes);
            // A character that would leave no room for the terminator is not written at all, so a
            // multibyte character is never split.
            if (out + bytes >= size)
                break;
            std::memcpy(destination + out, value + in, bytes);
            out += bytes;
            in += bytes;
        } else {
            // Once the value runs out, the remaining positions become blanks: "AB" under XXXX
            // gives "AB" and two blanks, and returns 4.
            destination[out++] = ' ';
        }
    }
    destination[out] = '\0';
    // A value that did not fit completely, because the mask or the buffer was too short, answers
    // 0. The part already laid out remains in the destination, so the result must be checked
    // before it is used.
    return in >= length ? static_cast<int32_t>(out) : 0;
}

// Reverses ictc_write_char_mask: quoted text is matched and dropped, and all other characters are
// checked and stored, so "555-1234" under 999"-"9999 stores "5551234" and returns 7. No terminator
// is added. On -1 the destination may already hold the first characters; with a null destination
// the value is checked and measured only.
int32_t ictc_read_char_mask(hicgc c, const char *text, size_t length, char *destination, size_t size,
                            const char *mask)
{
    const char *m = mask;
    const bool fill = skip_fill(m);
    size_t in = 0, out = 0;
    while (in < length && *m) {
        const char ch = *m++;
        if (ch == '"') {
            const char *close = std::strchr(m, '"');
            if (!close)
                return -1;
            const size_t quoted = static_cast<size_t>(close - m);
            // While input remains, quoted text may be left out: "5551234" under the same mask also
            // reads as 7 characters, because "5" does not start the literal. If only its beginning
            // matches, that much is consumed and reading goes on at the next position.
            if (quoted && text[in] == m[0]) {
                size_t k = 0;
                while (k < quoted && in < length && text[in] == m[k]) {
                    ++in;
                    ++k;
                }
            }
            m = close + 1;
            continue;
        }
        size_t bytes = 0;
        const uint32_t code = decode(c, text + in, length - in, &bytes);
        bool ok;
        switch (ch) {
        case '9': case '0': ok = ls_is_digit(code, &c->language, c->language_area); break;
        case 'A': case 'a': ok = ls_is_alpha(code, &c->language, c->language_area); break;
        case 'X': case 'x': ok = true; break;
        case ',': case '.': ok = code == static_cast<unsigned char>(ch); break;
        default: return -1;
        }
        if (!ok)
            return -1;
        if (destination) {
            // Masked input that does not fit is refused, unlike unmasked text, which ict_read_text
            // cuts. A size of 0 again means no limit.
            if (size && out + bytes > size)
                return -1;
            std::memcpy(destination + out, text + in, bytes);
        }
        out += bytes;
        in += bytes;
    }
    // Input left over after the mask has ended is an error in both modes.
    if (in < length)
        return -1;
    // Without fill mode the mask must be used up as well: "12" under 999 is refused, while under
    // FM999 it is accepted and returns 2. A closing literal still unread counts as unused mask.
    if (!fill && *m)
        return -1;
    return static_cast<int32_t>(out);
}

// ---- Boolean

int32_t ict_read_boolean(hicgc, int32_t, const char *text, long length, void *destination, size_t,
                         const char *, int32_t)
{
    if (!text || text_length(text, length) == 0)
        return 0;
    // Only the first character is judged, and in upper case: "TRUE" reads as 1, "t" is refused.
    // Empty input has already returned 0, so it is neither true nor false.
    if (text[0] != 'T' && text[0] != 'F')
        return -1;
    if (destination)
        *static_cast<uint8_t *>(destination) = text[0] == 'T' ? 1 : 0;
    return 1;
}

int32_t ict_write_boolean(hicgc, int32_t, const void *value, size_t, char *destination, size_t size, const char *,
                          int32_t)
{
    if (!destination || !size)
        return 0;
    // Exactly 1 is true; a null value or any other byte is written as F. One character is stored
    // with no terminator, so the returned 1 is the length.
    destination[0] = value && *static_cast<const uint8_t *>(value) == 1 ? 'T' : 'F';
    return 1;
}

int32_t ict_compare_boolean(hicgc c, int32_t, const void *, size_t, const void *, size_t, const char *first_text,
                            const char *second_text, const char *, uint32_t)
{
    // The stored values are ignored and the display texts decide, without regard to case; a
    // missing text counts as empty.
    const char *a = first_text ? first_text : "";
    const char *b = second_text ? second_text : "";
    return ics_compare(c, a, std::strlen(a), b, std::strlen(b), 1);
}
