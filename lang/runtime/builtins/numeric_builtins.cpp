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

void blt_is_not_null_date(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_boolean(3, !a.is_null_cell(0));
}

void blt_is_not_null_integer(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_boolean(2, !a.is_null_cell(0));
}

void blt_is_not_null_text(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_boolean(1, !is_null(a.chars(0)));
}

void blt_is_not_null_number(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_boolean(1, a.number(0) != nullptr);
}

void blt_is_not_null_boolean(execution_record *er, qaddr p)
{
    cells a(er, p);
    a.set_boolean(2, !a.is_null_cell(0));
}

// ABS, CEIL, FLOOR, MOD and POWER on numbers, exact in the number library's arithmetic.
namespace {

// The largest integer not above v.
void number_floor(const uint8_t *v, uint8_t *out)
{
    uint8_t fraction[numdate::EVN_VALUE_SIZE] = {};
    numdate::evn_fraction(v, fraction);
    numdate::evnsub(v, fraction, out);
    if (numdate::evn_is_negative(v) && !numdate::evn_is_zero(fraction)) {
        uint8_t one[numdate::EVN_VALUE_SIZE], whole[numdate::EVN_VALUE_SIZE];
        numdate::evn_from_int64(1, one);
        std::memcpy(whole, out, sizeof whole);
        numdate::evnsub(whole, one, out);
    }
}

// The argument of a one-number function, or null (the result then is null too).
const uint8_t *only_number(cells &a, int result)
{
    const uint8_t *n = a.number(0);
    if (!n)
        store_number(a, result, nullptr);
    return n;
}

} // namespace

void blt_abs(execution_record *er, qaddr p)
{
    cells a(er, p);
    const uint8_t *n = only_number(a, 1);
    if (!n)
        return;
    uint8_t out[numdate::EVN_VALUE_SIZE] = {};
    std::memcpy(out, n, 1u + n[0]);
    if (numdate::evn_is_negative(out))
        numdate::evnneg(out);
    store_number(a, 1, out);
}

void blt_floor(execution_record *er, qaddr p)
{
    cells a(er, p);
    const uint8_t *n = only_number(a, 1);
    if (!n)
        return;
    uint8_t out[numdate::EVN_VALUE_SIZE] = {};
    number_floor(n, out);
    store_number(a, 1, out);
}

void blt_ceil(execution_record *er, qaddr p)
{
    cells a(er, p);
    const uint8_t *n = only_number(a, 1);
    if (!n)
        return;
    // CEIL(n) = -FLOOR(-n).
    uint8_t negated[numdate::EVN_VALUE_SIZE] = {}, out[numdate::EVN_VALUE_SIZE] = {};
    std::memcpy(negated, n, 1u + n[0]);
    numdate::evnneg(negated);
    number_floor(negated, out);
    numdate::evnneg(out);
    store_number(a, 1, out);
}

// MOD(m, n): m - n * TRUNC(m / n), so the result has the sign of m; MOD(m, 0) is m.
void blt_mod(execution_record *er, qaddr p)
{
    cells a(er, p);
    const uint8_t *m = a.number(0), *n = a.number(1);
    if (!m || !n) {
        store_number(a, 2, nullptr);
        return;
    }
    if (numdate::evn_is_zero(n)) {
        store_number(a, 2, m);
        return;
    }
    uint8_t quotient[numdate::EVN_VALUE_SIZE] = {}, fraction[numdate::EVN_VALUE_SIZE] = {};
    uint8_t whole[numdate::EVN_VALUE_SIZE] = {}, product[numdate::EVN_VALUE_SIZE] = {};
    uint8_t out[numdate::EVN_VALUE_SIZE] = {};
    if (int status = numdate::evndiv(m, n, quotient)) {
        set_pending(er, status);
        return;
    }
    numdate::evn_fraction(quotient, fraction);
    numdate::evnsub(quotient, fraction, whole);
    numdate::evnmul(n, whole, product);
    numdate::evnsub(m, product, out);
    store_number(a, 2, out);
}

// POWER(m, e) for a whole exponent, by repeated squaring (a negative one divides 1 by the
// positive power); a fractional exponent or a result beyond the number range is VALUE_ERROR.
void blt_power(execution_record *er, qaddr p)
{
    cells a(er, p);
    const uint8_t *m = a.number(0), *e = a.number(1);
    if (!m || !e) {
        store_number(a, 2, nullptr);
        return;
    }
    uint8_t fraction[numdate::EVN_VALUE_SIZE] = {};
    numdate::evn_fraction(e, fraction);
    int status = 0;
    int64_t exponent = numdate::evn_is_zero(fraction) ? numdate::evnnb4(e, &status) : 0;
    if (!numdate::evn_is_zero(fraction) || status) {
        set_pending(er, kValueError);
        return;
    }
    const bool inverse = exponent < 0;
    uint64_t left = static_cast<uint64_t>(inverse ? -exponent : exponent);
    uint8_t result[numdate::EVN_VALUE_SIZE] = {}, base[numdate::EVN_VALUE_SIZE] = {};
    uint8_t work[numdate::EVN_VALUE_SIZE] = {};
    numdate::evn_from_int64(1, result);
    std::memcpy(base, m, 1u + m[0]);
    while (left) {
        if (left & 1) {
            numdate::evnmul(result, base, work);
            std::memcpy(result, work, sizeof result);
        }
        left >>= 1;
        if (left) {
            numdate::evnmul(base, base, work);
            std::memcpy(base, work, sizeof base);
        }
        if (numdate::evn_is_infinity(result) || numdate::evn_is_infinity(base)) {
            set_pending(er, kValueError);
            return;
        }
    }
    if (inverse) {
        uint8_t one[numdate::EVN_VALUE_SIZE];
        numdate::evn_from_int64(1, one);
        if (int divided = numdate::evndiv(one, result, work)) {
            set_pending(er, divided);
            return;
        }
        std::memcpy(result, work, sizeof result);
    }
    store_number(a, 2, result);
}

// TO_CHAR of a number without a mask: its plain decimal text, as many digits as it holds.
void blt_number_text(execution_record *er, qaddr p)
{
    cells a(er, p);
    const uint8_t *n = a.number(0);
    if (!n) {
        store_text(a, 1, std::nullopt);
        return;
    }
    char digits[48] = {};
    int exponent = 0;
    bool negative = false;
    const int count = numdate::evn_to_decimal(n, digits, &exponent, &negative);
    if (count < 0) {
        set_pending(er, kValueError);
        return;
    }
    std::string d(digits, static_cast<size_t>(count)), out;
    if (count == 0)
        out = "0";
    else if (exponent <= 0)
        out = "0." + std::string(static_cast<size_t>(-exponent), '0') + d;
    else if (exponent >= count)
        out = d + std::string(static_cast<size_t>(exponent - count), '0');
    else
        out = d.substr(0, static_cast<size_t>(exponent)) + "." + d.substr(static_cast<size_t>(exponent));
    store_text(a, 1, text((negative && count ? "-" : "") + out));
}

// TO_CHAR of a QRO_INTEGER: its decimal text, a minus sign before a negative one.
void blt_integer_text(execution_record *er, qaddr p)
{
    cells a(er, p);
    integer v = a.integer_at(0);
    store_text(a, 2, v ? text(std::to_string(*v)) : std::nullopt);
}

// The identity "+" of a number: its operand's value, a NULL one included.
void blt_number_identity(execution_record *er, qaddr p)
{
    cells a(er, p);
    store_number(a, 1, a.number(0));
}

void blt_sysdate(execution_record *er, qaddr p)
{
    cells a(er, p);
    core_date_record now{};
    uint8_t date[7];
    if (core_current_date(&now) != 0) {
        set_pending(er, kValueError);
        return;
    }
    core_date_from_record(&now, date);
    a.set_date(0, date);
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

// NVL of two numbers and of two character values: the first unless it is null.
void blt_nvl_number(execution_record *er, qaddr p)
{
    cells a(er, p);
    const uint8_t *first = a.number(0);
    store_number(a, 2, first ? first : a.number(1));
}

void blt_nvl_text(execution_record *er, qaddr p)
{
    cells a(er, p);
    std::optional<std::string_view> first = a.chars(0);
    std::optional<std::string_view> chosen = first && !is_null(first) ? first : a.chars(1);
    store_text(a, 2, chosen && !is_null(chosen) ? text(std::string(*chosen)) : text());
}

// NVL of two dates (three cells each), two integers and two booleans (two cells each).
void blt_nvl_date(execution_record *er, qaddr p)
{
    cells a(er, p);
    const uint8_t *first = a.date(0);
    uint8_t chosen[7];
    const uint8_t *from = first ? first : a.date(3);
    if (from)
        std::memcpy(chosen, from, sizeof chosen);
    a.set_date(6, from ? chosen : nullptr);
}

void blt_nvl_integer(execution_record *er, qaddr p)
{
    cells a(er, p);
    const integer first = a.integer_at(0);
    a.set_integer(4, first ? first : a.integer_at(2));
}

void blt_nvl_boolean(execution_record *er, qaddr p)
{
    cells a(er, p);
    const int chosen = a.is_null_cell(0) ? 2 : 0;
    a.set_boolean(4, a.is_null_cell(chosen) ? std::nullopt : std::optional<bool>(a.word(chosen + 1) != 0));
}

} // namespace qro_builtins

