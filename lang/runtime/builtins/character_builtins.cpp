// The character built-ins as handlers of the interface table: each reads its argument
// cells, runs the function of character_functions.cpp under the session's language
// handle, and stores the result; a failure goes to the record's pending error word.
#include "builtin_handlers.h"

#include "langsupport.h"

namespace qro_builtins {

namespace {

// The context under a parameter text applied to a copy of the session's handle; false
// (and VALUE_ERROR pending) when the text is not understood.
bool context_with(execution_record *er, std::optional<std::string_view> parameters, ls_handle *copy,
                  text_context *out)
{
    runtime_session *s = er->session;
    *out = session_context(er);
    // A blank text, the declarations' default, keeps the session's settings.
    if (is_null(parameters) || parameters->find_first_not_of(' ') == std::string_view::npos)
        return true;
    *copy = *s->language;
    if (!apply_parameters(copy, s->language_env, 1, *parameters)) {
        er->pending = QRO_VALUE_ERROR;
        return false;
    }
    *out = context_of(copy, s->language_env);
    return true;
}

void instr(execution_record *er, qaddr p, bool bytes)
{
    cells a(er, p);
    a.set_integer(6, blt_instr(session_context(er), a.chars(0), a.chars(1), a.integer_at(2), a.integer_at(4), bytes));
}

void pad(execution_record *er, qaddr p, bool left)
{
    cells a(er, p);
    store_text(a, 4, blt_pad(session_context(er), a.chars(0), a.integer_at(1), a.chars(3), left));
}

void trim(execution_record *er, qaddr p, bool left)
{
    cells a(er, p);
    store_text(a, 2, blt_trim(session_context(er), a.chars(0), a.chars(1), left));
}

// A function of one text into the result slot at cell 1.
void one_text(execution_record *er, qaddr p, text (*f)(const text_context &, std::optional<std::string_view>))
{
    cells a(er, p);
    store_text(a, 1, f(session_context(er), a.chars(0)));
}

void like(execution_record *er, qaddr p, bool with_escape)
{
    cells a(er, p);
    int32_t status = 0;
    std::optional<bool> match = blt_like(session_context(er), a.chars(0), a.chars(1),
                                         with_escape ? a.chars(2) : std::nullopt, with_escape, &status);
    if (status)
        er->pending = status;
    a.set_boolean(with_escape ? 3 : 2, match);
}

// NLSSORT and the case functions with a parameter text (kind 1).
void with_parameters(execution_record *er, qaddr p, text (*f)(const text_context &, std::optional<std::string_view>))
{
    cells a(er, p);
    std::optional<std::string_view> t = a.chars(0);
    if (is_null(t)) {
        store_text(a, 2, std::nullopt);
        return;
    }
    ls_handle copy;
    text_context c;
    if (context_with(er, a.chars(1), &copy, &c))
        store_text(a, 2, f(c, t));
}

} // namespace

void blt_ascii(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_integer(1, blt_ascii(session_context(er), a.chars(0)));
}

void blt_chr(execution_record *er, qaddr p)
{
    cells a(er, p);
    store_text(a, 2, blt_chr(session_context(er), a.integer_at(0)));
}

void blt_initcap(execution_record *er, qaddr p) { one_text(er, p, blt_initcap); }
void blt_upper(execution_record *er, qaddr p) { one_text(er, p, blt_upper); }
void blt_lower(execution_record *er, qaddr p) { one_text(er, p, blt_lower); }
void blt_to_single_byte(execution_record *er, qaddr p) { one_text(er, p, blt_single_byte); }
void blt_to_multi_byte(execution_record *er, qaddr p) { one_text(er, p, blt_multi_byte); }
void blt_instr(execution_record *er, qaddr p) { instr(er, p, false); }
void blt_instrb(execution_record *er, qaddr p) { instr(er, p, true); }
void blt_lpad(execution_record *er, qaddr p) { pad(er, p, true); }
void blt_rpad(execution_record *er, qaddr p) { pad(er, p, false); }
void blt_ltrim(execution_record *er, qaddr p) { trim(er, p, true); }
void blt_rtrim(execution_record *er, qaddr p) { trim(er, p, false); }
void blt_like(execution_record *er, qaddr p) { like(er, p, false); }
void blt_like_escape(execution_record *er, qaddr p) { like(er, p, true); }
void blt_nlssort(execution_record *er, qaddr p) { with_parameters(er, p, blt_sort_key); }
void blt_nls_upper(execution_record *er, qaddr p) { with_parameters(er, p, blt_upper); }
void blt_nls_lower(execution_record *er, qaddr p) { with_parameters(er, p, blt_lower); }
void blt_nls_initcap(execution_record *er, qaddr p) { with_parameters(er, p, blt_initcap); }

void blt_length(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_integer(1, blt_length(session_context(er), a.chars(0)));
}

void blt_lengthb(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_integer(1, blt_lengthb(a.chars(0)));
}

void blt_soundex(execution_record *er, qaddr p)
{
    cells a(er, p);
    store_text(a, 1, blt_soundex(a.chars(0)));
}

void blt_substr(execution_record *er, qaddr p)
{
    cells a(er, p);
    store_text(a, 5, blt_substr(session_context(er), a.chars(0), a.integer_at(1), a.integer_at(3)));
}

void blt_substrb(execution_record *er, qaddr p)
{
    cells a(er, p);
    int32_t status = 0;
    int32_t capacity = a.word(5);
    // -1 and 0 both mean no declared maximum.
    text t = blt_substrb(session_context(er), a.chars(0), a.integer_at(1), a.integer_at(3),
                         capacity > 0 ? capacity : 0, &status);
    if (status)
        er->pending = status;
    else
        store_text(a, 5, t);
}

void blt_translate(execution_record *er, qaddr p)
{
    cells a(er, p);
    store_text(a, 4, blt_translate(session_context(er), a.chars(0), a.chars(2), a.chars(3)));
}

void blt_convert(execution_record *er, qaddr p)
{
    cells a(er, p);
    int32_t status = 0;
    text t = blt_convert(session_context(er), a.chars(0), a.chars(1), a.chars(2), &status);
    if (status)
        er->pending = status;
    else
        store_text(a, 3, t);
}

// The STANDARD body's DUMP (value, format, position, length) and RAWTOHEX or HEXTORAW (value,
// 1 for HEXTORAW).
void blt_dump(execution_record *er, qaddr p)
{
    cells a(er, p);
    int32_t status = 0;
    text t = blt_dump(a.chars(0), a.integer_at(1), a.integer_at(3), a.integer_at(5), &status);
    if (status)
        er->pending = status;
    else
        store_text(a, 7, t);
}

void blt_hex(execution_record *er, qaddr p)
{
    cells a(er, p);
    int32_t status = 0;
    integer to_raw = a.integer_at(1);
    text t = to_raw && *to_raw ? blt_hextoraw(a.chars(0), &status) : blt_rawtohex(a.chars(0));
    if (status)
        er->pending = status;
    else
        store_text(a, 3, t);
}

} // namespace qro_builtins
