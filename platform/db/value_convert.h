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
std::string iso_datetime(const DateTime &dt);
void date_to_bytes(const DateTime &dt, unsigned char out[7]);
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
inline int cell_to_external(const Cell &cell, int column_type, void *slot, int width, int type,
                            int *length, int *full_length) {
    // The common cases of an array fetch, inline since every fetched value passes here:
    // values as strings, integers (as integers or as NUMBER), doubles and plain text.
    auto *out = static_cast<unsigned char *>(slot);
    if (type == 5) {
        // A fetched value as a string, the engine's usual define: numbers written straight
        // into the slot, plain text copied.
        char digits[32];
        switch (cell.kind) {
        case Cell::integer:
            return deliver_string(digits, static_cast<size_t>(std::to_chars(digits, digits + 32, cell.i).ptr - digits),
                                  slot, width, length, full_length);
        case Cell::real:
            return deliver_string(digits, static_cast<size_t>(double_text(cell.d, digits)), slot, width, length,
                                  full_length);
        case Cell::text:
            if (column_type == 12) break;
            if (column_type == 2) {
                const std::string_view plain = plain_number_view(std::string_view(cell.p, cell.n));
                return deliver_string(plain.data(), plain.size(), slot, width, length, full_length);
            }
            return deliver_string(cell.p, cell.n, slot, width, length, full_length);
        default: break;
        }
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
