// Conversion between the callers' external types and the values the databases hold. A
// fetched value arrives as a Cell (a view into the database's own row, no copy); a bound
// value is taken from the caller's buffer into a Value when the statement executes.
// The NUMBER form goes through number_to_text / number_from_text, which call the shared
// NUMBER and DATE library (platform/numdate); DATE bytes through the DateTime helpers.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace upi {

struct Cell {
    enum Kind : uint8_t { null, integer, real, text, blob };
    Kind kind = null;
    int64_t i = 0;
    double d = 0;
    const char *p = nullptr;
    size_t n = 0;
};

struct DateTime {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

struct Value {
    enum Kind : uint8_t { null, integer, real, number, text, blob, date };
    Kind kind = null;
    int64_t i = 0;
    double d = 0;
    std::string s;   // number (decimal text), text, blob bytes, date as "YYYY-MM-DD HH:MM:SS"
};

// The database's NUMBER form (exponent byte and base-100 digits, at most 21 bytes).
// number_from_text answers 0 and the length, or 1722 for text that is not a number.
int number_from_text(std::string_view text, unsigned char *out, int *length);
// Decimal text of a NUMBER form; 1722 when the bytes are not one.
int number_to_text(const unsigned char *bytes, int length, std::string &out);

bool parse_datetime(std::string_view text, DateTime &out);
// The form the databases give, "YYYY-MM-DD HH:MM:SS" (or with a "T"), read by position from its
// 19 characters: 1 read, -1 shaped so but out of range, 0 some other text.
inline int parse_iso_datetime(const char *t, DateTime &dt) {
    static constexpr int kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    bool shaped = t[4] == '-' && t[7] == '-' && (t[10] == ' ' || t[10] == 'T') && t[13] == ':' && t[16] == ':';
    for (int k : kDigits) shaped = shaped && t[k] >= '0' && t[k] <= '9';
    if (!shaped) return 0;
    auto two = [t](int at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
    const int y = two(0) * 100 + two(2), mo = two(5), d = two(8), h = two(11), mi = two(14), se = two(17);
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return -1;
    dt = {y, mo, d, h, mi, se};
    return 1;
}
std::string iso_datetime(const DateTime &dt);
inline void date_to_bytes(const DateTime &dt, unsigned char out[7]) {
    out[0] = static_cast<unsigned char>(dt.year / 100 + 100);
    out[1] = static_cast<unsigned char>(dt.year % 100 + 100);
    out[2] = static_cast<unsigned char>(dt.month);
    out[3] = static_cast<unsigned char>(dt.day);
    out[4] = static_cast<unsigned char>(dt.hour + 1);
    out[5] = static_cast<unsigned char>(dt.minute + 1);
    out[6] = static_cast<unsigned char>(dt.second + 1);
}
// Whether 7 bytes are a date in the database's form (date_from_bytes reads them then).
inline bool date_bytes_valid(const unsigned char in[7]) {
    return !(in[0] < 100 || in[1] < 100 || in[1] > 199 || in[2] < 1 || in[2] > 12 || in[3] < 1 || in[3] > 31 ||
             in[4] < 1 || in[4] > 24 || in[5] < 1 || in[5] > 60 || in[6] < 1 || in[6] > 60);
}
bool date_from_bytes(const unsigned char in[7], DateTime &out);
// Date in the default text form "DD-MON-YY".
std::string default_date_text(const DateTime &dt);

// Reads a caller's bound value of external type `type` (value_length bytes at value).
// Answers 0 or an error number (932 unknown type, 1722 bad number).
int value_from_external(const void *value, int value_length, int type, Value &out);

// Writes a fetched cell into a caller's slot of `width` bytes as external type `type`.
// column_type is the described internal type (12 tells that text holds a date).
// *length gets the bytes delivered; *full_length the value's length before any cut.
// Answers 0, 1406 when cut, or an error number (932, 1722, 1858).
// An integer as NUMBER (type 2) or as NUMBER with its length byte first (type 6), answering
// as cell_to_external does.
int integer_to_number(int64_t value, void *slot, int width, bool length_byte, int *length, int *full_length);
// A double as "%.15g" writes it, into out (room for 32 characters); answers the length.
int double_text(double d, char *out);
// A number the database gave as text ("-1234.50") in its plain form ("-1234.5"), as a view
// into the text (or of a constant "0").
std::string_view plain_number_view(std::string_view text);
// n bytes as a NUL-terminated string (external type 5) in a slot of width bytes, as
// cell_to_external answers (1406 when cut).
inline int deliver_string(const char *p, size_t n, void *slot, int width, int *length, int *full_length) {
    *full_length = static_cast<int>(n);
    *length = 0;
    if (width <= 0) return 1406;
    const size_t room = static_cast<size_t>(width - 1);
    const size_t k = n < room ? n : room;
    if (k > 0) std::memcpy(slot, p, k);
    static_cast<char *>(slot)[k] = '\0';
    *length = static_cast<int>(k);
    return n > room ? 1406 : 0;
}
int cell_to_external_general(const Cell &cell, int column_type, void *slot, int width, int type,
                             int *length, int *full_length);
// A fetched value as a string (external type 5), the engine's usual define: numbers written
// straight into the slot, plain text copied. -1 when the general conversion must answer.
inline int string_to_external(const Cell &cell, int column_type, void *slot, int width, int *length,
                              int *full_length) {
    char digits[32];
    switch (cell.kind) {
    case Cell::integer:
        return deliver_string(digits, static_cast<size_t>(std::to_chars(digits, digits + 32, cell.i).ptr - digits), slot,
                              width, length, full_length);
    case Cell::real:
        return deliver_string(digits, static_cast<size_t>(double_text(cell.d, digits)), slot, width, length, full_length);
    case Cell::text:
        if (column_type == 12) return -1;
        if (column_type == 2) {
            const std::string_view plain = plain_number_view(std::string_view(cell.p, cell.n));
            return deliver_string(plain.data(), plain.size(), slot, width, length, full_length);
        }
        return deliver_string(cell.p, cell.n, slot, width, length, full_length);
    default: return -1;
    }
}
// A date item's define (external type 12): the database's 7-byte form as it came (a valid one
// reads back as the same bytes), or its text in the usual form read by position. -1 when the
// general conversion must answer.
inline int date_to_external(const Cell &cell, void *slot, int width, int *length, int *full_length) {
    if (width < 7) return -1;
    auto *out = static_cast<unsigned char *>(slot);
    if (cell.kind == Cell::blob && cell.n == 7 && date_bytes_valid(reinterpret_cast<const unsigned char *>(cell.p))) {
        std::memcpy(out, cell.p, 7);
        *length = *full_length = 7;
        return 0;
    }
    DateTime dt;
    if (cell.kind == Cell::text && cell.n == 19 && parse_iso_datetime(cell.p, dt) == 1) {
        date_to_bytes(dt, out);
        *length = *full_length = 7;
        return 0;
    }
    return -1;
}
inline int cell_to_external(const Cell &cell, int column_type, void *slot, int width, int type,
                            int *length, int *full_length) {
    // The common cases of an array fetch, inline since every fetched value passes here:
    // values as strings and dates, integers (as integers or as NUMBER), doubles and plain text.
    auto *out = static_cast<unsigned char *>(slot);
    if (type == 5) {
        const int r = string_to_external(cell, column_type, slot, width, length, full_length);
        if (r >= 0) return r;
    } else if (type == 12) {
        const int r = date_to_external(cell, slot, width, length, full_length);
        if (r >= 0) return r;
    }
    if (cell.kind == Cell::integer && type == 3 && width == 8) {
        for (int k = 0; k < 8; ++k) out[k] = static_cast<unsigned char>(static_cast<uint64_t>(cell.i) >> (8 * k));
        *length = *full_length = 8;
        return 0;
    }
    if (cell.kind == Cell::integer && (type == 2 || type == 6))
        return integer_to_number(cell.i, slot, width, type == 6, length, full_length);
    if (cell.kind == Cell::real && type == 4 && width == 8) {
        std::memcpy(out, &cell.d, 8);
        *length = *full_length = 8;
        return 0;
    }
    if (cell.kind == Cell::text && type == 1 && column_type != 12 && column_type != 2 && width >= 0) {
        size_t k = cell.n < static_cast<size_t>(width) ? cell.n : static_cast<size_t>(width);
        if (k > 0) std::memcpy(out, cell.p, k);
        *length = static_cast<int>(k);
        *full_length = static_cast<int>(cell.n);
        return cell.n > k ? 1406 : 0;
    }
    return cell_to_external_general(cell, column_type, slot, width, type, length, full_length);
}

// Text form of a cell (numbers in plain decimal, dates by column_type), for text outputs.
std::string cell_text(const Cell &cell, int column_type);

}  // namespace upi
