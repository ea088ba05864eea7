// A plain INSERT ... VALUES whose values are binds, literals, NULL and dates read with a
// mask, as PostgreSQL receives it after the rewrite, and the rows of an array execute of it
// as the text of one COPY FROM STDIN: the array execute of such a statement sends its rows
// in one COPY instead of one INSERT per row, with the same values in the same columns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "value_convert.h"

namespace upi {

struct InsertValue {
    enum Kind { bind, literal, number, null, masked_date };
    Kind kind = null;
    int param = 0;     // 1-based placeholder ($n) for bind and masked_date
    std::string text;  // the string literal's value, the number as written, or the mask
};

struct InsertShape {
    std::string table;                 // the table name as written (qualified, quotes kept)
    std::vector<std::string> columns;  // the column list as written (quotes kept); empty: none
    std::vector<InsertValue> values;
};

// Recognises "INSERT INTO name [(columns)] VALUES (value, ...)" and nothing else: a value is
// $n, a number, a plain string literal, NULL or [pg_temp.]upi_to_date($n, 'mask').
bool plain_insert_shape(std::string_view sql, InsertShape &out);

// The timestamp text "YYYY-MM-DD HH24:MI:SS" that the interface's TO_DATE(text, mask) gives
// for text (the digits of Y, YY and YYY a year of the current decade, century and millennium),
// for masks made of YYYY, YYY, YY, Y, MM, DD, HH24, MI and SS only and a text of exactly those
// digits. False whenever the server's answer might differ or be an error: the caller then
// leaves the conversion to the server.
bool masked_date_text(std::string_view text, std::string_view mask, std::string &out);

// The value as a field of COPY's text form, appended to out: escapes for backslash, tab,
// newline and carriage return, \N for a null. The text of a value is what the INSERT would
// have sent for it as a text parameter (ending at a NUL as such a parameter does). False for
// a blob, which the INSERT sends as bytea and which has no text form here.
bool append_copy_field(std::string &out, const Value &v);
// A text as a field of COPY's text form.
void append_copy_text(std::string &out, std::string_view text);

}  // namespace upi
