// The character built-ins as handlers of the interface table: each reads its argument
// cells, runs the function of character_functions.cpp under the session's language
// handle, and stores the result; a failure goes to the record's pending error word.
#include "builtin_handlers.h"

#include "langsupport.h"

#include <cstring>

namespace qro_builtins {

namespace {

text_context session_context(execution_record *er)
{
    runtime_session *s = qro_session_of(er);
    return context_of(s->language, s->language_env);
}

// The context under a parameter text applied to a copy of the session's handle; false
// (and 6502 pending) when the text is not understood.
bool context_with(execution_record *er, std::optional<std::string_view> parameters, int kind,
                  ls_handle *copy, text_context *out)
{
    runtime_session *s = qro_session_of(er);
    *out = context_of(s->language, s->language_env);
    if (is_null(parameters))
        return true;
    *copy = *s->language;
    if (!apply_parameters(copy, s->language_env, kind, *parameters)) {
        qro_set_pending(er, 6502);
        return false;
    }
    *out = context_of(copy, s->language_env);
    return true;
}

void blt_ascii_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    a.set_integer(1, blt_ascii(session_context(er), a.chars(0)));
}

void blt_chr_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    store_text(a, 2, blt_chr(session_context(er), a.integer_at(0)));
}

void blt_initcap_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    store_text(a, 1, blt_initcap(session_context(er), a.chars(0)));
}

void blt_upper_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    store_text(a, 1, blt_upper(session_context(er), a.chars(0)));
}

void blt_lower_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    store_text(a, 1, blt_lower(session_context(er), a.chars(0)));
}

void instr(execution_record *er, qro_cell *p, bool bytes)
{
    cells a(er, p);
    a.set_integer(6, blt_instr(session_context(er), a.chars(0), a.chars(1), a.integer_at(2), a.integer_at(4), bytes));
}

void blt_instr_handler(execution_record *er, qro_cell *p) { instr(er, p, false); }
void blt_instrb_handler(execution_record *er, qro_cell *p) { instr(er, p, true); }

void blt_length_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    a.set_integer(1, blt_length(session_context(er), a.chars(0)));
}

void blt_lengthb_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    a.set_integer(1, blt_lengthb(a.chars(0)));
}

void pad(execution_record *er, qro_cell *p, bool left)
{
    cells a(er, p);
    store_text(a, 4, blt_pad(session_context(er), a.chars(0), a.integer_at(1), a.chars(3), left));
}

void blt_lpad_handler(execution_record *er, qro_cell *p) { pad(er, p, true); }
void blt_rpad_handler(execution_record *er, qro_cell *p) { pad(er, p, false); }

void trim(execution_record *er, qro_cell *p, bool left)
{
    cells a(er, p);
    store_text(a, 2, blt_trim(session_context(er), a.chars(0), a.chars(1), left));
}

void blt_ltrim_handler(execution_record *er, qro_cell *p) { trim(er, p, true); }
void blt_rtrim_handler(execution_record *er, qro_cell *p) { trim(er, p, false); }

void blt_soundex_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    store_text(a, 1, blt_soundex(a.chars(0)));
}

void blt_substr_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    store_text(a, 5, blt_substr(session_context(er), a.chars(0), a.integer_at(1), a.integer_at(3)));
}

void blt_substrb_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    int32_t status = 0;
    int32_t capacity = a.char_result(5)->capacity;
    // -1 and 0 both mean no declared maximum.
    text t = blt_substrb(session_context(er), a.chars(0), a.integer_at(1), a.integer_at(3),
                         capacity > 0 ? capacity : 0, &status);
    if (status) {
        qro_set_pending(er, status);
        return;
    }
    store_text(a, 5, t);
}

void blt_translate_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    store_text(a, 4, blt_translate(session_context(er), a.chars(0), a.chars(2), a.chars(3)));
}

void like(execution_record *er, qro_cell *p, bool with_escape)
{
    cells a(er, p);
    int32_t status = 0;
    std::optional<bool> match = blt_like(session_context(er), a.chars(0), a.chars(1),
                                         with_escape ? a.chars(2) : std::nullopt, with_escape, &status);
    if (status)
        qro_set_pending(er, status);
    a.set_boolean(with_escape ? 3 : 2, match);
}

void blt_like_handler(execution_record *er, qro_cell *p) { like(er, p, false); }
void blt_like2_handler(execution_record *er, qro_cell *p) { like(er, p, true); }

// NLSSORT and the case functions with a parameter text.
template <text (*F)(const text_context &, std::optional<std::string_view>)>
void with_parameters(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    std::optional<std::string_view> t = a.chars(0);
    if (is_null(t)) {
        store_text(a, 2, std::nullopt);
        return;
    }
    ls_handle copy;
    text_context c;
    if (!context_with(er, a.chars(1), 1, &copy, &c))
        return;
    store_text(a, 2, F(c, t));
}

void blt_single_byte_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    store_text(a, 1, blt_single_byte(session_context(er), a.chars(0)));
}

void blt_multi_byte_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    store_text(a, 1, blt_multi_byte(session_context(er), a.chars(0)));
}

void blt_convert_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    int32_t status = 0;
    text t = blt_convert(session_context(er), a.chars(0), a.chars(1), a.chars(2), &status);
    if (status) {
        qro_set_pending(er, status);
        return;
    }
    store_text(a, 3, t);
}

} // namespace

void register_character_builtins(qro_builtin_handler *table)
{
    table[25] = blt_ascii_handler;
    table[26] = blt_chr_handler;
    table[27] = blt_initcap_handler;
    table[28] = blt_instr_handler;
    table[29] = blt_length_handler;
    table[30] = blt_lower_handler;
    table[31] = blt_lpad_handler;
    table[32] = blt_ltrim_handler;
    table[33] = blt_rpad_handler;
    table[34] = blt_rtrim_handler;
    table[35] = blt_soundex_handler;
    table[36] = blt_substr_handler;
    table[37] = blt_translate_handler;
    table[38] = blt_upper_handler;
    table[48] = blt_like_handler;
    table[59] = blt_like2_handler;
    table[60] = with_parameters<blt_sort_key>;
    table[61] = with_parameters<blt_upper>;
    table[62] = with_parameters<blt_lower>;
    table[63] = with_parameters<blt_initcap>;
    table[64] = blt_lengthb_handler;
    table[65] = blt_substrb_handler;
    table[66] = blt_instrb_handler;
    table[67] = blt_single_byte_handler;
    table[68] = blt_multi_byte_handler;
    table[69] = blt_convert_handler;
}

} // namespace qro_builtins
