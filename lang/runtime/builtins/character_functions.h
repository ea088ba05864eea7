// The work of the character built-ins on plain byte strings, apart from the argument cells:
// each function takes the text context (byte or character semantics, the language handle)
// and the argument values, and answers a result text, or no value for NULL.
//
// Texts come in as (bytes, length); an absent optional argument stands for a NULL one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ls_handle;
struct ls_env;

namespace qro_builtins {

// How the session's language handle has texts handled.
struct text_context {
    const ls_handle *handle = nullptr;
    ls_env *env = nullptr;
    bool bytewise = true;      // positions and lengths count bytes
    bool single_byte = true;   // every character is one byte
    int longest_character = 1; // bytes of the longest character of the set
    bool shift_bytes = false;  // the set uses shift-in/shift-out bytes
};

// The context of a handle: a single-byte set works bytewise, a multi-byte one by character.
text_context context_of(const ls_handle *handle, ls_env *env);

using text = std::optional<std::string>;
using integer = std::optional<int32_t>;

// A NULL character argument: no value, or an empty one.
inline bool is_null(const std::optional<std::string_view> &t) { return !t || t->empty(); }

// The characters of a text as byte ranges (one byte each with byte semantics).
std::vector<std::string_view> characters(const text_context &, std::string_view t);

integer blt_ascii(const text_context &, std::optional<std::string_view> t);
text blt_chr(const text_context &, integer code);
text blt_upper(const text_context &, std::optional<std::string_view> t);
text blt_lower(const text_context &, std::optional<std::string_view> t);
text blt_initcap(const text_context &, std::optional<std::string_view> t);
int32_t blt_length(const text_context &, std::optional<std::string_view> t);
int32_t blt_lengthb(std::optional<std::string_view> t);
integer blt_instr(const text_context &, std::optional<std::string_view> t,
                  std::optional<std::string_view> search, integer position, integer occurrence,
                  bool bytes);
text blt_substr(const text_context &, std::optional<std::string_view> t, integer position,
                integer length);
// SUBSTRB; capacity is the result slot's declared maximum (0: none). status gets 6502
// when that maximum is too small for the requested bytes.
text blt_substrb(const text_context &, std::optional<std::string_view> t, integer position,
                 integer length, int32_t capacity, int32_t *status);
text blt_pad(const text_context &, std::optional<std::string_view> t, integer length,
             std::optional<std::string_view> pad, bool left);
text blt_trim(const text_context &, std::optional<std::string_view> t,
              std::optional<std::string_view> set, bool left);
text blt_translate(const text_context &, std::optional<std::string_view> t,
                   std::optional<std::string_view> from, std::optional<std::string_view> to);
// LIKE, with an escape when escape is given; status gets 6502 for an escape that is not
// one byte. NULL when an operand is NULL or empty.
std::optional<bool> blt_like(const text_context &, std::optional<std::string_view> t,
                             std::optional<std::string_view> pattern,
                             std::optional<std::string_view> escape, bool with_escape,
                             int32_t *status);
// SOUNDEX: the first letter and three digits coding the consonants that follow; NULL for a
// text without letters.
text blt_soundex(std::optional<std::string_view> t);
text blt_sort_key(const text_context &, std::optional<std::string_view> t);
text blt_single_byte(const text_context &, std::optional<std::string_view> t);
text blt_multi_byte(const text_context &, std::optional<std::string_view> t);
// CONVERT to the set named destination from the set named source (absent: the session's);
// status gets 6502 for an unknown name or a failed conversion.
text blt_convert(const text_context &, std::optional<std::string_view> t,
                 std::optional<std::string_view> destination,
                 std::optional<std::string_view> source, int32_t *status);
// RAWTOHEX: two upper-case hexadecimal digits per byte. HEXTORAW: the bytes that pairs of
// hexadecimal digits name; status gets 6502 for an odd count or another character.
text blt_rawtohex(std::optional<std::string_view> t);
text blt_hextoraw(std::optional<std::string_view> t, int32_t *status);
// DUMP: "Typ=1 Len=n: " and the bytes from position (1-based, negative from the end) for
// length bytes, in octal (8), decimal (10), hexadecimal (16) or as characters (17); the
// text "NULL" for a NULL value; status gets 6502 for another format.
text blt_dump(std::optional<std::string_view> t, integer format, integer position, integer length,
              int32_t *status);

// The decimal and group characters of number masks (their D and G elements).
struct numeric_characters {
    char decimal = '.';
    char group = ',';
};

// Applies a parameter text ("NLS_SORT = BINARY", "NLS_DATE_LANGUAGE = AMERICAN", ...) of a
// parameter kind (1 sorting and case, 8 dates, 22 numbers) to a copy of the handle in copy,
// and for numbers the NLS_NUMERIC_CHARACTERS to numeric when given: false when the text is
// not understood (copy and numeric then unchanged).
bool apply_parameters(ls_handle *copy, ls_env *env, int kind, std::string_view parameters,
                      numeric_characters *numeric = nullptr);

} // namespace qro_builtins
