// External-type conversions of bound and fetched values (see value_convert.h). The NUMBER
// form and its decimal text come from the shared NUMBER and DATE library (numdate).
#include "value_convert.h"

#include "db.h"
#include "numdate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace upi {

namespace {

constexpr int kBadNumber = UPI_BAD_VALUE;
constexpr int kOverflow = 1426;
constexpr int kBadType = UPI_BAD_DATATYPE;
constexpr int kBadDate = UPI_BAD_DATE;
constexpr int kTruncated = UPI_TRUNCATED;

const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// True when the whole text (blanks around it allowed) is a decimal number.
bool is_number(std::string_view text) {
    uint8_t value[numdate::EVN_VALUE_SIZE];
    size_t consumed = 0;
    return !trim(text).empty() && numdate::evn_from_text(text.data(), text.size(), value, &consumed) == numdate::EVN_OK &&
           consumed == text.size();
}

void put_le(void *p, uint64_t v, int width) {
    unsigned char *b = static_cast<unsigned char *>(p);
    for (int k = 0; k < width; ++k) b[k] = static_cast<unsigned char>(v >> (8 * k));
}

uint64_t get_le(const void *p, int width) {
    const unsigned char *b = static_cast<const unsigned char *>(p);
    uint64_t v = 0;
    for (int k = 0; k < width; ++k) v |= static_cast<uint64_t>(b[k]) << (8 * k);
    return v;
}

std::string format_double(double d) {
    char buf[64];
    return std::string(buf, static_cast<size_t>(double_text(d, buf)));
}

// Decimal text of a numeric cell, or empty with false when the cell holds no number.
bool cell_number_text(const Cell &c, std::string &out) {
    switch (c.kind) {
    case Cell::integer: out = std::to_string(c.i); return true;
    case Cell::real: out = format_double(c.d); return true;
    case Cell::text: {
        std::string_view t(c.p, c.n);
        if (!is_number(t)) return false;
        out.assign(trim(t));
        return true;
    }
    default: return false;
    }
}

bool cell_date(const Cell &c, DateTime &dt) {
    if (c.kind == Cell::text) return parse_datetime(std::string_view(c.p, c.n), dt);
    if (c.kind == Cell::blob && c.n == 7) return date_from_bytes(reinterpret_cast<const unsigned char *>(c.p), dt);
    return false;
}

// Integral value of a numeric cell, rounded half away from zero.
int cell_integer(const Cell &c, long double &v) {
    switch (c.kind) {
    case Cell::integer: v = static_cast<long double>(c.i); return 0;
    case Cell::real: v = std::round(static_cast<long double>(c.d)); return 0;
    case Cell::text: {
        std::string t(trim(std::string_view(c.p, c.n)));
        if (!is_number(t)) return kBadNumber;
        v = std::round(std::strtold(t.c_str(), nullptr));
        return 0;
    }
    default: return kBadNumber;
    }
}

int put_bytes(const char *p, size_t n, void *slot, int width, int *length) {
    size_t w = width < 0 ? 0 : static_cast<size_t>(width);
    size_t k = n < w ? n : w;
    if (k > 0) std::memcpy(slot, p, k);
    *length = static_cast<int>(k);
    return n > w ? kTruncated : 0;
}

// Most fetched doubles are short decimals (an amount of two places): the smallest number of
// places k whose integer s = d * 10^k gives d back exactly (at most 8 places, at most 15
// digits) names the decimal whose nearest double d is. With at most 15 digits that decimal is
// what "%.15g" prints, since d lies far nearer to it than half a unit of its 15th digit. False
// for zero, for what is not finite and for what is no such decimal.
bool short_decimal(double d, int64_t &s, int &k) {
    static constexpr double kTens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (d == 0 || !std::isfinite(d)) return false;
    // Two places are tried first: a decimal of fewer places passes that test too (as the same
    // decimal), and its trailing zeros are then dropped; only when it fails are more places
    // tried.
    s = 0;
    for (k = 2; k < 9; k = k == 2 ? 3 : k + 1) {
        const double scaled = d * kTens[k];
        if (!(std::fabs(scaled) < 1e15)) return false;
        // Any integer next to scaled does: a half way case is no short decimal of k places
        // whichever way it rounds, and the test below refuses it.
        s = static_cast<int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
        if (static_cast<double>(s) / kTens[k] == d) break;
    }
    if (k == 9) return false;
    if (k == 2)
        while (k > 0 && s % 10 == 0) {
            s /= 10;
            --k;
        }
    return true;
}

// A double that is a short decimal as the NUMBER value its text reads as, length byte first,
// into value (room for EVN_VALUE_SIZE bytes); false, value untouched, for any other double.
bool short_double_to_number(double d, unsigned char *value) {
    // A short decimal s * 10^-k is the integer s with its exponent moved down k / 2 base-100
    // places (an odd k made even by a tenfold s, which stays below 10^16): the value its
    // "%.15g" text reads as, without the text.
    int64_t s;
    int k;
    if (!short_decimal(d, s, k)) return false;
    if (k % 2 != 0) {
        s *= 10;
        ++k;
    }
    numdate::evn_from_int64(s, value);
    // The exponent byte of a negative value is complemented.
    value[1] = static_cast<unsigned char>(s < 0 ? value[1] + k / 2 : value[1] - k / 2);
    return true;
}

}  // namespace

int double_text(double d, char *out) {
    int64_t s;
    int k;
    if (short_decimal(d, s, k)) {
        char digits[24];
        uint64_t u = s < 0 ? uint64_t(0) - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        // The decimal's exponent: "%.15g" writes it in this plain form from -4 to 14 only.
        const int exponent = n - 1 - k;
        if (exponent < -4 || exponent > 14)
            return static_cast<int>(std::to_chars(out, out + 32, d, std::chars_format::general, 15).ptr - out);
        char *at = out;
        if (s < 0) *at++ = '-';
        if (n <= k) {
            *at++ = '0';
            *at++ = '.';
            for (int z = 0; z < k - n; ++z) *at++ = '0';
            while (n > 0) *at++ = digits[--n];
        } else {
            while (n > k) *at++ = digits[--n];
            if (k > 0) {
                *at++ = '.';
                while (n > 0) *at++ = digits[--n];
            }
        }
        return static_cast<int>(at - out);
    }
    // Anything else as "%.15g" prints it, by to_chars, which is bound to the same text.
    return static_cast<int>(std::to_chars(out, out + 32, d, std::chars_format::general, 15).ptr - out);
}

std::string_view plain_number_view(std::string_view t) {
    std::string_view r = trim(t);
    // One pass for the point and any exponent: every fetched numeric's text passes here.
    bool point = false;
    for (char ch : r) {
        if (ch == 'e' || ch == 'E') return r;
        point = point || ch == '.';
    }
    if (point) {
        while (!r.empty() && r.back() == '0') r.remove_suffix(1);
        if (!r.empty() && r.back() == '.') r.remove_suffix(1);
        if (r.empty() || r == "-") return "0";
    }
    return r;
}

int number_from_text(std::string_view text, unsigned char *out, int *length) {
    uint8_t value[numdate::EVN_VALUE_SIZE];
    size_t consumed = 0;
    if (numdate::evn_from_text(text.data(), text.size(), value, &consumed) != numdate::EVN_OK || consumed != text.size())
        return kBadNumber;
    if (numdate::evn_is_infinity(value)) return kOverflow;
    *length = value[0];
    std::memcpy(out, value + 1, value[0]);
    return 0;
}

int number_to_text(const unsigned char *b, int length, std::string &out) {
    if (length < 1 || length > 21) return kBadNumber;
    uint8_t value[numdate::EVN_VALUE_SIZE];
    value[0] = static_cast<uint8_t>(length);
    std::memcpy(value + 1, b, static_cast<size_t>(length));
    char digits[48];
    int e = 0;
    bool negative = false;
    int n = numdate::evn_to_decimal(value, digits, &e, &negative);
    if (n < 0) return kBadNumber;
    if (n == 0) {
        out.assign(1, '0');
        return 0;
    }
    std::string d(digits, static_cast<size_t>(n));
    std::string r;
    if (e <= 0) r = "0." + std::string(static_cast<size_t>(-e), '0') + d;
    else if (static_cast<size_t>(e) >= d.size()) r = d + std::string(static_cast<size_t>(e) - d.size(), '0');
    else r = d.substr(0, static_cast<size_t>(e)) + "." + d.substr(static_cast<size_t>(e));
    out = negative ? std::string("-") + r : r;
    return 0;
}

bool parse_datetime(std::string_view text, DateTime &dt) {
    // The form the databases give, "YYYY-MM-DD HH:MM:SS", read by position; any other text
    // by the general reader below.
    if (text.size() == 19)
        if (const int read = parse_iso_datetime(text.data(), dt)) return read > 0;
    std::string_view s = trim(text);
    int v[6] = {0, 1, 1, 0, 0, 0};
    size_t i = 0;
    for (int f = 0; f < 6; ++f) {
        if (i >= s.size()) {
            if (f < 3) return false;
            break;
        }
        if (f > 0) {
            char sep = s[i];
            if (!((f < 3 && sep == '-') || (f == 3 && (sep == ' ' || sep == 'T')) || (f > 3 && sep == ':'))) return false;
            ++i;
        }
        size_t start = i;
        int x = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 4) x = x * 10 + (s[i++] - '0');
        if (i == start) return false;
        v[f] = x;
    }
    if (i < s.size() && s[i] == '.') {  // fractional seconds are dropped
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    }
    if (i != s.size()) return false;
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59) return false;
    dt = {v[0], v[1], v[2], v[3], v[4], v[5]};
    return true;
}

std::string iso_datetime(const DateTime &dt) {
    // Written digit by digit: every fetched timestamp passes here.
    if (dt.year >= 0 && dt.year <= 9999 && dt.month >= 0 && dt.month <= 99 && dt.day >= 0 && dt.day <= 99 &&
        dt.hour >= 0 && dt.hour <= 99 && dt.minute >= 0 && dt.minute <= 99 && dt.second >= 0 && dt.second <= 99) {
        std::string out(19, ' ');
        auto two = [&](size_t at, int v) {
            out[at] = char('0' + v / 10);
            out[at + 1] = char('0' + v % 10);
        };
        two(0, dt.year / 100);
        two(2, dt.year % 100);
        out[4] = '-';
        two(5, dt.month);
        out[7] = '-';
        two(8, dt.day);
        two(11, dt.hour);
        out[13] = ':';
        two(14, dt.minute);
        out[16] = ':';
        two(17, dt.second);
        return out;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", dt.year, dt.month, dt.day, dt.hour,
                  dt.minute, dt.second);
    return buf;
}

bool date_from_bytes(const unsigned char in[7], DateTime &dt) {
    if (!date_bytes_valid(in)) return false;
    dt = {(in[0] - 100) * 100 + (in[1] - 100), in[2], in[3], in[4] - 1, in[5] - 1, in[6] - 1};
    return true;
}

std::string default_date_text(const DateTime &dt) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%s-%02d", dt.day, kMonths[(dt.month - 1) % 12], dt.year % 100);
    return buf;
}

// A number the database gave as text ("-1234.50") in its plain form ("-1234.5").
std::string plain_number(std::string_view t) { return std::string(plain_number_view(t)); }

std::string cell_text(const Cell &c, int column_type) {
    switch (c.kind) {
    case Cell::null: return {};
    case Cell::integer: return std::to_string(c.i);
    case Cell::real: return format_double(c.d);
    case Cell::text:
    case Cell::blob: {
        DateTime dt;
        if (column_type == 12 && cell_date(c, dt)) return default_date_text(dt);
        if (column_type == 2 && c.kind == Cell::text) return plain_number(std::string_view(c.p, c.n));
        return std::string(c.p, c.n);
    }
    }
    return {};
}

int value_from_external(const void *value, int len, int type, Value &out) {
    const char *p = static_cast<const char *>(value);
    // Emptied in place: a text's memory serves the next value given into the same place.
    out.kind = Value::null;
    out.i = 0;
    out.d = 0;
    out.s.clear();
    if (p == nullptr) return 0;
    auto text = [&](const char *q, size_t n) {
        if (n == 0) return 0;  // an empty text is null
        out.kind = Value::text;
        out.s.assign(q, n);
        return 0;
    };
    auto blob = [&](const char *q, size_t n) {
        out.kind = Value::blob;
        out.s.assign(q, n);
        return 0;
    };
    switch (type) {
    case 1: case 8: case 11: case 96: case 105:
        return text(p, len < 0 ? 0 : static_cast<size_t>(len));
    case 5: case 97: {
        size_t n = len < 0 ? std::strlen(p) : strnlen(p, static_cast<size_t>(len));
        return text(p, n);
    }
    // A length-prefixed value: its count never reaches past the buffer the caller gave.
    case 9: case 94: case 15: case 95: {
        const int prefix = type == 9 || type == 15 ? 2 : 4;
        if (len >= 0 && len < prefix) return kBadType;
        size_t n = static_cast<size_t>(get_le(p, prefix));
        if (len >= 0) n = std::min(n, static_cast<size_t>(len - prefix));
        return type == 9 || type == 94 ? text(p + prefix, n) : blob(p + prefix, n);
    }
    case 23: case 24: case 106: return blob(p, len < 0 ? 0 : static_cast<size_t>(len));
    case 2: case 6: {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(p);
        int n = len;
        if (type == 6) {
            if (len < 1) return kBadType;
            n = std::min<int>(b[0], len - 1);
            ++b;
        }
        std::string t;
        int rc = number_to_text(b, n, t);
        if (rc != 0) return rc;
        out.kind = Value::number;
        out.s = t;
        return 0;
    }
    case 3: case 68: {
        if (len != 1 && len != 2 && len != 4 && len != 8) return kBadType;
        uint64_t u = get_le(p, len);
        if (type == 3 && len < 8 && (u >> (8 * len - 1)) != 0) u |= ~uint64_t{0} << (8 * len);
        if (type == 68 && len == 8 && u > static_cast<uint64_t>(INT64_MAX)) {
            out.kind = Value::number;
            out.s = std::to_string(u);
            return 0;
        }
        out.kind = Value::integer;
        out.i = static_cast<int64_t>(u);
        return 0;
    }
    case 4: {
        if (len == 4) { float f; std::memcpy(&f, p, 4); out.d = f; }
        else if (len == 8) std::memcpy(&out.d, p, 8);
        else return kBadType;
        out.kind = Value::real;
        return 0;
    }
    case 91: {
        std::string_view t = trim(std::string_view(p, len < 0 ? std::strlen(p) : static_cast<size_t>(len)));
        if (t.empty()) return 0;
        if (!is_number(t)) return kBadNumber;
        out.kind = Value::number;
        out.s.assign(t);
        return 0;
    }
    case 12: {
        if (len < 7) return kBadDate;
        DateTime dt;
        if (!date_from_bytes(reinterpret_cast<const unsigned char *>(p), dt)) return kBadDate;
        out.kind = Value::date;
        out.s = iso_datetime(dt);
        return 0;
    }
    default: return kBadType;
    }
}

int integer_to_number(int64_t value, void *slot, int width, bool length_byte, int *length, int *full_length) {
    // Straight from the integer: the form its decimal text reads as, without the text. The
    // value comes with its length byte first, which is the length-prefixed form itself.
    unsigned char b[numdate::EVN_VALUE_SIZE];
    numdate::evn_from_int64(value, b);
    const int n = b[0], need = length_byte ? n + 1 : n;
    *full_length = need;
    if (width < need) {
        *length = 0;
        return kTruncated;
    }
    std::memcpy(slot, length_byte ? b : b + 1, static_cast<size_t>(need));
    *length = need;
    return 0;
}

int cell_to_external_general(const Cell &c, int column_type, void *slot, int width, int type, int *length,
                             int *full_length) {
    char *out = static_cast<char *>(slot);
    *length = 0;
    *full_length = 0;
    auto text_value = [&](std::string &holder, const char *&p, size_t &n) {
        if (c.kind == Cell::text || c.kind == Cell::blob) {
            DateTime dt;
            if (column_type == 12 && cell_date(c, dt)) {
                holder = default_date_text(dt);
                p = holder.data(); n = holder.size();
            } else if (column_type == 2 && c.kind == Cell::text) {
                const std::string_view plain = plain_number_view(std::string_view(c.p, c.n));
                p = plain.data(); n = plain.size();
            } else {
                p = c.p; n = c.n;
            }
        } else {
            holder = cell_text(c, column_type);
            p = holder.data(); n = holder.size();
        }
    };
    switch (type) {
    case 1: case 8: case 11: case 105: case 23: case 24: case 106: {
        std::string h; const char *p; size_t n;
        text_value(h, p, n);
        *full_length = static_cast<int>(n);
        return put_bytes(p, n, out, width, length);
    }
    case 96: {
        std::string h; const char *p; size_t n;
        text_value(h, p, n);
        *full_length = static_cast<int>(n);
        int rc = put_bytes(p, n, out, width, length);
        if (*length < width) std::memset(out + *length, ' ', static_cast<size_t>(width - *length));
        *length = width;
        return rc;
    }
    case 5: case 97: {
        std::string h; const char *p; size_t n;
        text_value(h, p, n);
        *full_length = static_cast<int>(n);
        if (width <= 0) return kTruncated;
        int rc = put_bytes(p, n, out, width - 1, length);
        if (type == 97) {
            std::memset(out + *length, ' ', static_cast<size_t>(width - 1 - *length));
            *length = width - 1;
        }
        out[*length] = '\0';
        return rc;
    }
    case 9: case 15: case 94: case 95: {
        int prefix = (type == 9 || type == 15) ? 2 : 4;
        std::string h; const char *p; size_t n;
        text_value(h, p, n);
        *full_length = static_cast<int>(n);
        if (width < prefix) return kTruncated;
        int rc = put_bytes(p, n, out + prefix, width - prefix, length);
        put_le(out, static_cast<uint64_t>(*length), prefix);
        *length += prefix;
        return rc;
    }
    case 2: case 6: {
        if (c.kind == Cell::integer) return integer_to_number(c.i, slot, width, type == 6, length, full_length);
        unsigned char b[numdate::EVN_VALUE_SIZE];
        int n;
        unsigned char value[numdate::EVN_VALUE_SIZE];
        if (c.kind == Cell::real && short_double_to_number(c.d, value)) {
            n = value[0];
            std::memcpy(b, value + 1, value[0]);
        } else {
            std::string t;
            if (!cell_number_text(c, t)) return kBadNumber;
            if (int rc = number_from_text(t, b, &n)) return rc;
        }
        int need = type == 6 ? n + 1 : n;
        *full_length = need;
        if (width < need) {
            // A number wider than its buffer keeps its most significant digits, as a text keeps
            // its first characters: the variable it goes to rounds it to its own scale.
            if (width < (type == 6 ? 2 : 1)) return kTruncated;
            const int kept = type == 6 ? width - 1 : width;
            if (type == 6) { out[0] = static_cast<char>(kept); std::memcpy(out + 1, b, kept); }
            else std::memcpy(out, b, kept);
            *length = width;
            return kTruncated;
        }
        if (type == 6) { out[0] = static_cast<char>(n); std::memcpy(out + 1, b, n); }
        else std::memcpy(out, b, n);
        *length = need;
        return 0;
    }
    case 3: case 68: {
        if (width != 1 && width != 2 && width != 4 && width != 8) return kBadType;
        long double v;
        int rc = cell_integer(c, v);
        if (rc != 0) return rc;
        long double lo = type == 3 ? -std::ldexp(1.0L, 8 * width - 1) : 0;
        long double hi = type == 3 ? std::ldexp(1.0L, 8 * width - 1) - 1 : std::ldexp(1.0L, 8 * width) - 1;
        // NaN (a PostgreSQL float8 can hold one) lies in no range either.
        if (!(v >= lo && v <= hi)) return kOverflow;
        uint64_t u = type == 3 ? static_cast<uint64_t>(static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
        put_le(out, u, width);
        *length = *full_length = width;
        return 0;
    }
    case 4: {
        double d;
        if (c.kind == Cell::integer) d = static_cast<double>(c.i);
        else if (c.kind == Cell::real) d = c.d;
        else {
            std::string t;
            if (!cell_number_text(c, t)) return kBadNumber;
            d = std::strtod(t.c_str(), nullptr);
        }
        if (width == 4) { float f = static_cast<float>(d); std::memcpy(out, &f, 4); }
        else if (width == 8) std::memcpy(out, &d, 8);
        else return kBadType;
        *length = *full_length = width;
        return 0;
    }
    case 91: {
        std::string t;
        if (!cell_number_text(c, t)) return kBadNumber;
        *full_length = static_cast<int>(t.size());
        return put_bytes(t.data(), t.size(), out, width, length);
    }
    case 12: {
        DateTime dt;
        if (!cell_date(c, dt)) return kBadDate;
        *full_length = 7;
        if (width < 7) return kTruncated;
        date_to_bytes(dt, reinterpret_cast<unsigned char *>(out));
        *length = 7;
        return 0;
    }
    default: return kBadType;
    }
}

}  // namespace upi
