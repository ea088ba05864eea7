// Reading a value typed against a number format mask back into a plain number text:
// util_unformat_number walks the mask's compiled elements over the text, and
// util_parse_formatted_value first has the formatter's parser compile the mask.
//
// The element codes are the formatter's (report/format, which stands above this library and
// hands its parser in through the run context). The walk keeps three invariants:
//   1. at most one "-" is written, and always in front of the digits;
//   2. a digit place before the decimal marker takes a digit only once the places left are
//      no more than the digits the text has there, so short texts fill the right-hand places
//      (and a group separator stands only where the text's digits reach);
//   3. any element that finds something else than it expects makes the whole value invalid.
#include <cctype>
#include <cstring>
#include <string>

#include "run_context.h"

namespace {

enum : uint8_t {
    T_ZERO = 0, T_STAR = 1, T_NINE = 2, T_N = 3, T_BLANK_ZERO = 5,
    T_S = 70, T_PLUS = 72, T_MINUS = 73, T_OPEN = 74, T_CLOSE = 75, T_MI = 77, T_PR = 78,
    T_CR = 81, T_DR = 82, T_DB = 83, T_DEFAULT_SIGN = 84, T_EEEE = 100, T_LOCAL = 110, T_INTERNATIONAL = 111, T_DOLLAR = 112,
    T_LITERAL = 130, T_ALIGN_LEFT = 150, T_ALIGN_RIGHT = 151, T_IMPLIED = 60, T_V = 170,
};

bool digit_element(uint8_t t) { return t <= T_N; }
bool language_point(uint8_t t) { return t >= 30 && t <= 34; }
bool run_point(uint8_t t) { return t >= 50 && t <= 54; }
bool marker(uint8_t t) { return language_point(t) || run_point(t) || t == T_IMPLIED; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// What the mask holds (step 1 of the walk's preparation).
struct mask_facts {
    bool has[256] = {};
    int places_before = 0;  // digit places before the decimal marker
    int places_after_v = 0; // digit places behind V
};

mask_facts classify_mask(const util_number_mask *m)
{
    mask_facts f;
    bool past_marker = false, past_v = false;
    for (uint16_t i = 0; i < m->token_count; ++i) {
        const uint8_t t = m->tokens[i];
        f.has[t] = true;
        // A trailing PR is compiled into the pair 79 (in front) and 80 (behind).
        if (t == T_PR + 1 || t == T_PR + 2)
            f.has[T_PR] = true;
        if (marker(t))
            past_marker = true;
        if (t == T_V)
            past_v = true;
        if (digit_element(t)) {
            if (!past_marker)
                ++f.places_before;
            if (past_v)
                ++f.places_after_v;
        }
    }
    return f;
}

bool any_of(const mask_facts &f, uint8_t from, uint8_t to)
{
    for (int t = from; t <= to; ++t)
        if (f.has[t])
            return true;
    return false;
}

// What the text holds once the mask's literals are out of it (step 3).
struct text_facts {
    bool open = false, close = false, less = false, greater = false, cr = false, db = false;
    int sign = 0;
    int digits_before = 0;
    bool point = false;
};

text_facts classify_text(const std::string &t, const mask_facts &f, char decimal)
{
    text_facts x;
    const bool dot_counts = any_of(f, 50, 54), decimal_counts = any_of(f, 30, 34);
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == 'E')
            break;
        if (c == '(')
            x.open = true;
        else if (c == ')')
            x.close = true;
        else if (c == '<')
            x.less = true;
        else if (c == '>')
            x.greater = true;
        else if ((c == '+' || c == '-') && x.sign == 0)
            x.sign = c == '+' ? 1 : -1;
        else if (digit(c))
            x.digits_before += x.point ? 0 : 1;
        else if (!x.point && i > 0 && digit(t[i - 1]) && ((c == '.' && dot_counts) || (c == decimal && decimal_counts)))
            x.point = true;
        else if (c == 'C' && i + 1 < t.size() && t[i + 1] == 'R')
            x.cr = true;
        else if (c == 'D' && i + 1 < t.size() && t[i + 1] == 'B')
            x.db = true;
    }
    return x;
}

// Digit places of the mask from element `from` up to the decimal marker.
int places_from(const util_number_mask *m, uint16_t from)
{
    int n = 0;
    for (uint16_t i = from; i < m->token_count && !marker(m->tokens[i]); ++i)
        n += digit_element(m->tokens[i]);
    return n;
}

struct walker {
    const util_number_mask *m;
    const mask_facts &f;
    const text_facts &x;
    const std::string &in;
    size_t at = 0;
    std::string out;
    bool minus = false, first_digit = true, passed_s = false, passed_v = false, passed_marker = false, ok = true;
    uint16_t literal = 0;
    int exponent = 0;
    bool has_exponent = false;

    walker(const util_number_mask *mask, const mask_facts &mf, const text_facts &tf, const std::string &text)
        : m(mask), f(mf), x(tf), in(text) {}

    char here() const { return at < in.size() ? in[at] : '\0'; }
    void skip_blanks()
    {
        while (here() == ' ')
            ++at;
    }
    bool take(char c)
    {
        if (here() != c)
            return false;
        ++at;
        return true;
    }
    bool take_text(const char *text)
    {
        const size_t n = text ? std::strlen(text) : 0;
        if (in.compare(at, n, text ? text : "") != 0)
            return false;
        at += n;
        return true;
    }
    // The rules that put a "-" in front of the first digit.
    void before_first_digit()
    {
        if (!first_digit)
            return;
        first_digit = false;
        const bool no_sign_element = !f.has[T_S] && !f.has[T_PLUS] && !f.has[T_MINUS] && !f.has[T_MI];
        if ((f.has[T_CR] && x.cr) || (f.has[T_DB] && !x.db) || (f.has[T_MI] && x.sign < 0) ||
            (f.has[T_OPEN] && x.open && x.close) || (f.has[T_S] && x.sign < 0 && !passed_s) ||
            (f.has[T_PR] && x.less && x.greater))
            minus = true;
        if (no_sign_element && x.sign < 0 && (at == 0 || in[at - 1] != 'E') && take('-'))
            minus = true;
    }
    void put_digit()
    {
        before_first_digit();
        if (!digit(here())) {
            ok = false;
            return;
        }
        out.push_back(in[at++]);
    }
    void digit_place(uint8_t t, uint16_t index)
    {
        skip_blanks();
        const bool before_marker = !passed_marker;
        if (t <= T_STAR) {
            if (here() == 'E' || (passed_v && !digit(here())))
                return;
            put_digit();
        } else {
            if (here() == 'E' || here() == '\0')
                return;
            if (before_marker && places_from(m, index) > x.digits_before)
                return;
            if (!before_marker && !digit(here()))
                return;
            put_digit();
        }
    }
    // A group separator `sep` that a fill character stands for while the number is short.
    void group(uint8_t kind, char sep, uint16_t index)
    {
        const bool short_number = places_from(m, index) >= x.digits_before;
        switch (kind) {
        case 1: ok = take(sep); break;
        case 2:
        case 3:
            // The fill character of a short number may have been left out with the blanks.
            if (short_number)
                take(kind == 2 ? '*' : ' ');
            else
                ok = take(sep);
            break;
        case 4:
            if (!short_number)
                ok = take(sep);
            break;
        default: break;
        }
    }
    void point(char expected)
    {
        passed_marker = true;
        // A text without any decimal part may leave the point out.
        if (!take(expected) && x.point)
            ok = false;
        out.push_back(m->decimal);
    }
    void sign_character(bool required)
    {
        skip_blanks();
        if (take('-'))
            minus = true;
        else if (!take('+') && required)
            ok = false;
    }
    void exponent_part()
    {
        if (!take('E')) {
            ok = false;
            return;
        }
        int sign = 1;
        if (take('-'))
            sign = -1;
        else
            take('+');
        if (!digit(here()) || !digit(at + 1 < in.size() ? in[at + 1] : '\0')) {
            ok = false;
            return;
        }
        exponent = sign * ((in[at] - '0') * 10 + (in[at + 1] - '0'));
        at += 2;
        has_exponent = true;
    }
    void walk()
    {
        for (uint16_t i = 0; i < m->token_count && ok; ++i) {
            const uint8_t t = m->tokens[i];
            if (digit_element(t)) {
                digit_place(t, i);
            } else if (t == T_BLANK_ZERO) {
                // The blank may already have gone with the blanks in front of it.
                if ((ok = take(' ') || here() == '\0'))
                    out.push_back('0');
            } else if (t >= 11 && t <= 14) {
                group(static_cast<uint8_t>(t - 10), m->group, static_cast<uint16_t>(i + 1));
            } else if (t >= 16 && t <= 19) {
                group(static_cast<uint8_t>(t - 15), ',', static_cast<uint16_t>(i + 1));
            } else if (language_point(t)) {
                point(m->decimal);
            } else if (run_point(t)) {
                point('.');
            } else if (t == T_IMPLIED) {
                passed_marker = true;
                out.push_back(m->decimal);
            } else if (t == T_DEFAULT_SIGN) {
                // Where the formatter puts the sign of a mask without one: blanks or "-".
                skip_blanks();
                if (x.sign < 0 && take('-'))
                    minus = true;
            } else if (t == T_S) {
                sign_character(true);
                passed_s = true;
            } else if (t == T_PLUS) {
                sign_character(true);
            } else if (t == T_MINUS) {
                skip_blanks();
                if (here() == '+') {
                    ok = false;
                } else if (x.sign < 0) {
                    ok = take('-');
                    minus = true;
                }
            } else if (t == T_OPEN) {
                take('(');
            } else if (t == T_CLOSE) {
                if (x.open)
                    ok = take(')');
            } else if (t == T_MI) {
                if (x.sign < 0)
                    ok = take('-');
            } else if (t == T_CR) {
                take_text("CR");
            } else if (t == T_DB) {
                take_text("DB");
            } else if (t == T_DR) {
                // The formatter writes CR for a negative value here and DR for the others.
                if (take_text("CR"))
                    minus = true;
                else
                    take_text("DR");
            } else if (t == T_EEEE) {
                exponent_part();
            } else if (t == T_LOCAL) {
                ok = take_text(m->local_currency);
            } else if (t == T_INTERNATIONAL) {
                ok = take_text(m->international_currency);
            } else if (t == T_DOLLAR) {
                ok = take('$');
            } else if (t == T_LITERAL) {
                ok = literal < m->literal_count && take_text(m->literals[literal]);
                ++literal;
            } else if (t == T_ALIGN_LEFT) {
                take('<');
            } else if (t == T_ALIGN_RIGHT) {
                take('>');
            } else if (t == T_V) {
                passed_v = true;
            }
        }
        skip_blanks();
        if (at < in.size())
            ok = false;
    }
};

// The mantissa with its decimal character moved by the exponent.
std::string shift_point(const std::string &mantissa, char decimal, int exponent)
{
    std::string digits;
    size_t point = std::string::npos;
    for (char c : mantissa) {
        if (c == decimal)
            point = digits.size();
        else
            digits.push_back(c);
    }
    const long at = static_cast<long>(point == std::string::npos ? digits.size() : point) + exponent;
    if (at <= 0)
        return std::string("0") + decimal + std::string(static_cast<size_t>(-at), '0') + digits;
    if (static_cast<size_t>(at) >= digits.size())
        return digits + std::string(static_cast<size_t>(at) - digits.size(), '0');
    return digits.substr(0, static_cast<size_t>(at)) + decimal + digits.substr(static_cast<size_t>(at));
}

// The digits behind V stand after the decimal character: `scale` places from the right.
std::string place_implied_point(const std::string &number, char decimal, int scale)
{
    std::string digits;
    for (char c : number)
        if (c != decimal)
            digits.push_back(c);
    if (static_cast<int>(digits.size()) <= scale)
        digits = std::string(static_cast<size_t>(scale) - digits.size() + 1, '0') + digits;
    std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(scale));
    std::string part = digits.substr(digits.size() - static_cast<size_t>(scale));
    if (part.find_first_not_of('0') == std::string::npos)
        return whole;
    return whole + decimal + part;
}

}  // namespace

void util_unformat_number(run_context *, const util_number_mask *mask, const char *text, char *out, size_t size,
                          int32_t *valid)
{
    *valid = 0;
    if (size)
        out[0] = '\0';
    const mask_facts f = classify_mask(mask);
    std::string first = text ? text : "";
    if (f.has[T_PR]) {
        std::string kept;
        for (char c : first)
            if (c != '<' && c != '>')
                kept.push_back(c);
        first = kept;
    }
    // The literals come out of the second copy, so that their characters are not counted.
    std::string second = text ? text : "";
    for (uint16_t i = 0; i < mask->token_count; ++i) {
        if (mask->tokens[i] != T_LITERAL)
            continue;
        size_t n = 0;
        for (uint16_t k = 0; k < i; ++k)
            n += mask->tokens[k] == T_LITERAL;
        const char *literal = n < mask->literal_count ? mask->literals[n] : nullptr;
        const size_t found = literal ? second.find(literal) : std::string::npos;
        if (found == std::string::npos)
            return;
        second.erase(found, std::strlen(literal));
    }
    const text_facts x = classify_text(second, f, mask->decimal);
    if (f.places_before < x.digits_before)
        return;
    walker w(mask, f, x, first);
    w.walk();
    if (!w.ok)
        return;
    std::string number = w.out;
    if (w.has_exponent)
        number = shift_point(number, mask->decimal, w.exponent);
    if (!number.empty() && number.back() == mask->decimal)
        number.pop_back();
    if (f.has[T_V])
        number = place_implied_point(number, mask->decimal, f.places_after_v);
    if (w.minus)
        number.insert(number.begin(), '-');
    if (number.size() >= size)
        return;
    std::memcpy(out, number.c_str(), number.size() + 1);
    *valid = 1;
}

uint32_t util_parse_formatted_value(run_context *rc, const char *text, const char *mask, char *out, size_t size,
                                    int32_t *valid)
{
    *valid = 0;
    if (size)
        out[0] = '\0';
    if (!rc->parse_number_mask)
        return 1;
    util_number_mask compiled{};
    const uint32_t status = rc->parse_number_mask(rc, mask, &compiled);
    if (status == 0 && compiled.token_count > 0)
        util_unformat_number(rc, &compiled, text, out, size, valid);
    if (rc->release_number_mask)
        rc->release_number_mask(rc, &compiled);
    return status;
}
