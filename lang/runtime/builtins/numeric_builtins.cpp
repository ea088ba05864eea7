// The numeric, conversion and null-test built-ins: ROUND, TRUNC, SIGN, SQRT, the IS NULL
// tests of every type, TO_DATE, TO_NUMBER, TO_CHAR of a date and of a number, and the
// small internal entries 11, 15, 16 and 17. Number masks are the core library's; date
// masks are the runtime's own.
#include "builtin_handlers.h"

#include "core.h"
#include "langsupport.h"
#include "numdate.h"

#include <cstring>
#include <string>

namespace qro_builtins {

static constexpr int32_t kValueError = QRO_VALUE_ERROR;

static void set_pending(execution_record *er, int32_t status) { er->pending = status; }

// A number value made from the core library's stored bytes.
static void from_core(const uint8_t *bytes, size_t length, uint8_t *value)
{
    value[0] = static_cast<uint8_t>(length);
    std::memcpy(value + 1, bytes, length);
}

static void round_or_truncate(execution_record *er, qaddr p, bool round)
{
    cells a(er, p);
    const uint8_t *n = a.number(0);
    integer places = a.integer_at(1);
    if (!n || !places) {
        store_number(a, 3, nullptr);
        return;
    }
    if (*places >= evn_scale(er, n)) {
        store_number(a, 3, n);
        return;
    }
    // Storing under precision 44 and the wanted scale does the rounding or cutting.
    numdate::evn_storage temporary;
    int32_t constraint = numdate::evn_constraint(44, *places);
    if (int status = numdate::evnsto(n, constraint, &temporary, false, round)) {
        set_pending(er, status);
        return;
    }
    store_number(a, 3, temporary.value);
}

void blt_round(execution_record *er, qaddr p) { round_or_truncate(er, p, true); }
void blt_trunc(execution_record *er, qaddr p) { round_or_truncate(er, p, false); }

void blt_sign(execution_record *er, qaddr p)
{
    cells a(er, p);
    const uint8_t *n = a.number(0);
    a.set_integer(1, n ? integer(evn_sign(n + 1, n[0])) : std::nullopt);
}

void blt_sqrt(execution_record *er, qaddr p)
{
    cells a(er, p);
    const uint8_t *n = a.number(0);
    if (!n) {
        store_number(a, 1, nullptr);
        return;
    }
    uint8_t root[numdate::EVN_VALUE_SIZE];
    if (int32_t status = evn_sqrt(n + 1, n[0], root)) {
        set_pending(er, status);
        return;
    }
    store_number(a, 1, root);
}

void blt_is_null_date(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_boolean(3, a.is_null_cell(0));
}

void blt_is_null_integer(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_boolean(2, a.is_null_cell(0));
}

void blt_is_null_text(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_boolean(1, is_null(a.chars(0)));
}

void blt_is_null_number(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_boolean(1, a.number(0) == nullptr);
}

void blt_is_null_boolean(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_boolean(2, a.is_null_cell(0));
}

// Installs a copy of the session's language handle, with the parameter text applied, for
// the length of a conversion, and puts the saved handle back on every path.
namespace {

class language_scope {
public:
    language_scope(execution_record *er, std::string_view parameters, int kind) : s_(er->session)
    {
        saved_ = s_->language;
        copy_ = *saved_;
        ok_ = apply_parameters(&copy_, s_->language_env, kind, parameters);
        if (ok_)
            s_->language = &copy_;
    }
    ~language_scope() { s_->language = saved_; }
    bool ok() const { return ok_; }
    const ls_handle *handle() const { return &copy_; }

private:
    runtime_session *s_;
    const ls_handle *saved_;
    ls_handle copy_;
    bool ok_;
};

} // namespace

void blt_to_date(execution_record *er, qaddr p)
{
    cells a(er, p);
    auto t = a.chars(0), mask = a.chars(1), parameters = a.chars(2);
    if (is_null(t) || is_null(mask) || is_null(parameters)) {
        a.set_date(3, nullptr);
        return;
    }
    uint8_t date[numdate::EVD_DATE_SIZE];
    int status = kValueError;
    {
        language_scope scope(er, *parameters, 8);
        if (scope.ok()) {
            core_date_record now{};
            core_current_date(&now);
            std::string m(*mask);
            status = numdate::evdfrc(date, t->data(), t->size(), m.c_str(), *er->date_language, now.year,
                                     now.month);
        }
    }
    // Whatever went wrong, the caller sees VALUE_ERROR and a NULL date.
    if (status) {
        a.set_date(3, nullptr);
        set_pending(er, kValueError);
        return;
    }
    a.set_date(3, date);
}

void blt_date_to_char(execution_record *er, qaddr p)
{
    cells a(er, p);
    const uint8_t *date = a.date(0);
    auto mask = a.chars(3), parameters = a.chars(4);
    if (!date || is_null(mask) || is_null(parameters)) {
        store_text(a, 5, std::nullopt);
        return;
    }
    char out[255];
    int error = kValueError, length = 0;
    {
        language_scope scope(er, *parameters, 8);
        if (scope.ok()) {
            error = 0;
            std::string m(*mask);
            length = numdate::evdtoc(out, sizeof out, date, m.c_str(), *er->date_language, &error);
        }
    }
    if (error) {
        store_text(a, 5, std::nullopt);
        set_pending(er, kValueError);
        return;
    }
    store_text(a, 5, length ? text(std::string(out, static_cast<size_t>(length))) : std::nullopt);
}

// Compiles a number mask with the session's handle and applies an optional parameter text
// (kind 22) to a copy: false, with VALUE_ERROR pending, when either is refused. numeric
// gets the decimal and group characters the D and G elements stand for.
static bool number_mask(execution_record *er, std::string_view mask, std::optional<std::string_view> parameters,
                        core_number_mask *compiled, numeric_characters *numeric)
{
    runtime_session *s = er->session;
    bool ok = core_number_mask_compile(mask.data(), mask.size(), compiled) == 0;
    if (ok && !is_null(parameters)) {
        ls_handle copy = *s->language;
        ok = apply_parameters(&copy, s->language_env, 22, *parameters, numeric);
    }
    if (!ok)
        set_pending(er, kValueError);
    return ok;
}

// The core library reads and writes '.' and ',' for both spellings of the point and the
// group separator; under a mask that uses D or G they are the parameter's characters.
static bool uses_separator_elements(std::string_view mask)
{
    return mask.find_first_of("DdGg") != std::string_view::npos;
}

static void swap_separators(std::string &text, char from_decimal, char from_group, char to_decimal, char to_group)
{
    for (char &ch : text) {
        if (ch == from_decimal)
            ch = to_decimal;
        else if (ch == from_group)
            ch = to_group;
    }
}

void blt_to_number(execution_record *er, qaddr p)
{
    cells a(er, p);
    auto t = a.chars(0), mask = a.chars(1);
    if (is_null(t) || is_null(mask)) {
        store_number(a, 3, nullptr);
        return;
    }
    core_number_mask compiled;
    numeric_characters numeric;
    if (!number_mask(er, *mask, a.chars(2), &compiled, &numeric))
        return;
    std::string input(*t);
    if (uses_separator_elements(*mask))
        swap_separators(input, numeric.decimal, numeric.group, '.', ',');
    uint8_t bytes[CORE_NUMBER_SIZE];
    size_t length = 0;
    size_t consumed = core_number_mask_from_text(&compiled, input.data(), input.size(), bytes, &length);
    uint8_t value[numdate::EVN_VALUE_SIZE];
    if (consumed == t->size())
        from_core(bytes, length, value);
    if (consumed != t->size() || numdate::evn_is_infinity(value)) {
        set_pending(er, kValueError);
        return;
    }
    store_number(a, 3, value);
}

void blt_number_to_char(execution_record *er, qaddr p)
{
    cells a(er, p);
    const uint8_t *n = a.number(0);
    auto mask = a.chars(1), parameters = a.chars(2);
    if (!n || is_null(mask) || is_null(parameters)) {
        store_text(a, 3, std::nullopt);
        return;
    }
    core_number_mask compiled;
    numeric_characters numeric;
    if (!number_mask(er, *mask, parameters, &compiled, &numeric))
        return;
    char out[255];
    int length = core_number_mask_to_text(&compiled, n + 1, n[0], out, sizeof out);
    if (length <= 0) {
        set_pending(er, kValueError);
        return;
    }
    std::string formatted(out, static_cast<size_t>(length));
    formatted.erase(0, std::min(formatted.find_first_not_of(' '), formatted.size()));
    if (uses_separator_elements(*mask))
        swap_separators(formatted, '.', ',', numeric.decimal, numeric.group);
    store_text(a, 3, formatted.empty() ? std::nullopt : text(formatted));
}

// Entry 11: the unsigned 16-bit value in the low half of the first cell, widened.
void blt_widen(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.put(1, a.word(0) & 0xFFFF);
}

// Entry 14 has no effect; entry 15 formats a date without a mask into an area of length 0,
// which writes nothing, so neither has anything to do.
void blt_no_effect(execution_record *, qaddr) {}

// Entry 16: the number value the first cell addresses, as a 32-bit integer in the second;
// a failed conversion is ignored.
void blt_number_to_integer(execution_record *er, qaddr p)
{
    cells a(er, p);
    auto v = static_cast<qaddr>(a.word(0));
    const uint8_t *value = qrm_read(er, v, 1u + *qrm_read(er, v, 1));
    int32_t status = 0;
    a.put(1, evnnb4(er, value, &status));
}

// Entry 17: the 32-bit integer of the first cell as a number value where the third points.
void blt_integer_to_number(execution_record *er, qaddr p)
{
    cells a(er, p);
    uint8_t value[numdate::EVN_VALUE_SIZE];
    numdate::evn_from_int64(a.word(0), value);
    std::memcpy(qrm_at(er, static_cast<qaddr>(a.word(2)), 1u + value[0]), value, 1u + value[0]);
}

} // namespace qro_builtins
