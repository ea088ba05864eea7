// The checks of the data-model dialogs' typed fields. Each reads the whole text: a field that
// holds anything after its number is refused, so what is stored is what the user sees.
#include "dmd_dialogs.h"

#include <climits>
#include <cstdint>

#include "converter.h"
#include "run_context.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

const char *skip_blanks(const char *p)
{
    while (*p && blank(*p))
        ++p;
    return p;
}

// A decimal integer at p (an optional sign, then digits), kept to 64 bits so that a long run
// of digits is out of range instead of wrapping; false without a digit.
bool scan_integer(run_context *rc, const char *&p, int64_t *value)
{
    const char *q = p;
    const bool negative = *q == '-';
    if (negative || *q == '+')
        ++q;
    const char *digits = q;
    int64_t n = 0;
    while (*q && conv_char_is_digit(rc, q)) {
        if (n < INT64_C(1) << 40)
            n = n * 10 + (*q - '0');
        ++q;
    }
    if (q == digits)
        return false;
    *value = negative ? -n : n;
    p = q;
    return true;
}

int32_t refuse(run_context *rc, int32_t message)
{
    err_set_pending(rc, ERR_KIND_REPORT, static_cast<uint32_t>(message));
    return 0;
}

}  // namespace

int32_t dmd_parse_width(run_context *rc, const char *text, int32_t datatype, int32_t *display_width,
                        uint16_t *precision, int16_t *scale)
{
    const char *p = text ? skip_blanks(text) : "";
    int64_t number = 0, second = 0;
    if (!scan_integer(rc, p, &number) || number == 0)
        return refuse(rc, 505);
    p = skip_blanks(p);
    if (*p) {
        if (datatype != DMD_TYPE_NUMBER || *p != ',')
            return refuse(rc, 505);
        ++p;
        p = skip_blanks(p);
        if (!scan_integer(rc, p, &second))
            return refuse(rc, 505);
        p = skip_blanks(p);
        if (*p)
            return refuse(rc, 505);
    }
    const bool long_type = datatype == DMD_TYPE_LONG || datatype == DMD_TYPE_LONG_RAW;
    // A width is a count: a negative one is refused on every datatype.
    if (number < 0 || number > INT32_MAX)
        return refuse(rc, 505);
    if (!long_type && (number > 65535 || second < -32767 || second > 32767))
        return refuse(rc, 505);
    if (datatype == DMD_TYPE_NUMBER) {
        *display_width = static_cast<int32_t>(number + 2 + (second < 0 ? -second : 0));
    } else {
        *display_width = static_cast<int32_t>(number);
    }
    *precision = static_cast<uint16_t>(number);
    *scale = static_cast<int16_t>(second);
    return 1;
}

int32_t dmd_parse_group_count(run_context *rc, const char *text, uint16_t *count)
{
    const char *p = text ? skip_blanks(text) : "";
    int64_t n = 0;
    if (!scan_integer(rc, p, &n) || *skip_blanks(p))
        return refuse(rc, 509);
    if (n < 0 || n > 65535)
        return refuse(rc, 500);
    *count = static_cast<uint16_t>(n);
    return 1;
}

int32_t dmd_parse_max_rows(run_context *rc, const char *text, int32_t *max_rows)
{
    const char *p = text ? skip_blanks(text) : "";
    if (!*p) {
        *max_rows = 0;
        return 1;
    }
    int64_t n = 0;
    if (!scan_integer(rc, p, &n) || *skip_blanks(p))
        return refuse(rc, 509);
    if (n < 1 || n > 32767)
        return refuse(rc, 500);
    *max_rows = static_cast<int32_t>(n);
    return 1;
}
