// Decimal text to NUMBER (evnchn and the checked form behind TO_NUMBER) and the default
// text form of a NUMBER in a field (evnnuc). Both work digit by digit on the base-100
// form; no binary floating point is involved.
#include "number_work.h"

#include <cstring>
#include <string>

namespace numdate {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Significant decimal digits kept from a text: enough for 20 base-100 digits after
// alignment, so that the rounding by the 20th digit sees every digit it needs.
constexpr int kTextDigits = 42;

struct Scanned {
    bool any_digit = false;
    size_t end = 0;  // characters that form the number, blanks before it included
};

// Reads blanks, sign, digits, point and exponent from text[0..length) into w (unpacked).
Scanned scan_decimal(const char *t, size_t length, Work &w)
{
    Scanned s;
    size_t i = 0;
    while (i < length && t[i] == ' ')
        ++i;
    bool negative = false;
    if (i < length && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
    char digits[kTextDigits];
    int nd = 0;
    long point = 0;  // decimal exponent: value = 0.digits * 10^point
    while (i < length && t[i] == '0') {
        ++i;
        s.any_digit = true;
    }
    while (i < length && is_digit(t[i])) {
        if (nd < kTextDigits)
            digits[nd++] = t[i];
        ++point;
        ++i;
        s.any_digit = true;
    }
    if (i < length && t[i] == '.') {
        ++i;
        while (i < length && is_digit(t[i])) {
            s.any_digit = true;
            if (nd == 0 && t[i] == '0')
                --point;
            else if (nd < kTextDigits)
                digits[nd++] = t[i];
            ++i;
        }
    }
    if (!s.any_digit)
        return s;
    if (i + 1 < length && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        bool exp_negative = false;
        if (j < length && (t[j] == '-' || t[j] == '+'))
            exp_negative = t[j++] == '-';
        if (j < length && is_digit(t[j])) {
            long e = 0;
            while (j < length && is_digit(t[j])) {
                if (e < 1000000)
                    e = e * 10 + (t[j] - '0');
                ++j;
            }
            point += exp_negative ? -e : e;
            i = j;
        }
    }
    while (i < length && t[i] == ' ')
        ++i;
    s.end = i;

    w = Work();
    w.negative = negative;
    while (nd > 0 && digits[nd - 1] == '0')
        --nd;
    if (nd == 0)
        return s;  // zero
    // Align to base 100: an odd decimal exponent gets a leading zero digit.
    int k = 0;
    char aligned[kTextDigits + 2];
    if (point % 2 != 0) {
        aligned[k++] = '0';
        ++point;
    }
    std::memcpy(aligned + k, digits, static_cast<size_t>(nd));
    k += nd;
    if (k % 2)
        aligned[k++] = '0';
    for (int p = 0; p < k; p += 2)
        w.d[w.n++] = static_cast<uint8_t>((aligned[p] - '0') * 10 + (aligned[p + 1] - '0'));
    const long exp = point / 2 + 64;
    if (exp <= 0) {
        w.n = 0;
        w.negative = false;
    } else if (exp >= 128) {
        w.infinite = true;
    } else {
        w.exp = static_cast<int>(exp);
    }
    return s;
}

} // namespace

int evn_from_text(const char *text, size_t length, uint8_t *out, size_t *consumed)
{
    Work w;
    const Scanned s = scan_decimal(text, length, w);
    if (!s.any_digit) {
        *consumed = 0;
        evn_set_zero(out);
        return EVN_VALUE_ERROR;
    }
    *consumed = s.end;
    pack(w, out);
    return EVN_OK;
}

int evnchn(const char *text, uint8_t *buffer, size_t buffer_length)
{
    uint8_t v[EVN_VALUE_SIZE];
    Work w;
    if (scan_decimal(text, std::strlen(text), w).any_digit)
        pack(w, v);
    else
        evn_set_zero(v);
    if (static_cast<size_t>(v[0]) + 1 > buffer_length)
        return 0;
    std::memcpy(buffer, v, static_cast<size_t>(v[0]) + 1);
    return v[0];
}

namespace {

void fill(char *field, int width, char c)
{
    std::memset(field, c, static_cast<size_t>(width));
}

// Right-justifies text in the field with blanks before it.
void place(char *field, int width, const std::string &text)
{
    const int pad = width - static_cast<int>(text.size());
    fill(field, pad, ' ');
    std::memcpy(field + pad, text.data(), text.size());
}

// Rounds the digit string to k digits: half up, dropping the zeros and nines that the
// rounding leaves at the end; a carry out of the first digit raises e.
void round_digits(std::string &digits, int k, int &e)
{
    if (k < 1)
        k = 1;
    if (static_cast<int>(digits.size()) <= k)
        return;
    const bool up = digits[static_cast<size_t>(k)] >= '5';
    digits.resize(static_cast<size_t>(k));
    if (up) {
        while (!digits.empty() && digits.back() == '9')
            digits.pop_back();
        if (digits.empty()) {
            digits.assign(1, '1');
            ++e;
        } else {
            ++digits.back();
        }
    } else {
        while (digits.size() > 1 && digits.back() == '0')
            digits.pop_back();
    }
}

// Fixed layout: integer digits, then the point and fraction digits when there are any.
std::string fixed_layout(const std::string &digits, int e, bool negative)
{
    std::string s;
    if (negative)
        s += '-';
    const int n = static_cast<int>(digits.size());
    if (e > 0) {
        s.append(digits, 0, static_cast<size_t>(e < n ? e : n));
        if (n < e)
            s.append(static_cast<size_t>(e - n), '0');
    }
    if (n > e) {
        s += '.';
        if (e < 0)
            s.append(static_cast<size_t>(-e), '0');
        s.append(digits, static_cast<size_t>(e > 0 ? e : 0), std::string::npos);
    }
    return s;
}

} // namespace

int evn_to_decimal(const uint8_t *v, char *digits, int *exponent, bool *negative)
{
    Work x;
    unpack(v, x);
    *negative = x.negative;
    *exponent = 0;
    if (x.infinite)
        return -1;
    if (x.n == 0)
        return 0;
    int n = 0;
    for (int i = 0; i < x.n; ++i) {
        digits[n++] = static_cast<char>('0' + x.d[i] / 10);
        digits[n++] = static_cast<char>('0' + x.d[i] % 10);
    }
    int e = 2 * x.exp - 128;
    int start = 0;
    if (digits[0] == '0') {
        start = 1;
        --e;
    }
    while (n > start && digits[n - 1] == '0')
        --n;
    if (start)
        std::memmove(digits, digits + 1, static_cast<size_t>(n - 1));
    *exponent = e;
    return n - start;
}

void evnnuc(const uint8_t *v, char *field, int width)
{
    const bool scientific_asked = width < 0;
    const int w = scientific_asked ? -width : width;
    if (w < 1)
        return;
    Work x;
    unpack(v, x);
    const bool negative = x.negative;
    const int room = negative ? w - 1 : w;
    if (negative && w == 1) {
        fill(field, w, '*');
        return;
    }
    if (x.infinite || x.n == 0) {
        std::string s = x.n == 0 ? "0" : (negative ? "-~" : "~");
        if (scientific_asked)
            s += "E+00";
        if (static_cast<int>(s.size()) > w)
            fill(field, w, '*');
        else
            place(field, w, s);
        return;
    }
    std::string digits;
    for (int i = 0; i < x.n; ++i) {
        digits += static_cast<char>('0' + x.d[i] / 10);
        digits += static_cast<char>('0' + x.d[i] % 10);
    }
    int e = 2 * x.exp - 128;
    if (digits.back() == '0')
        digits.pop_back();
    if (digits.front() == '0') {
        digits.erase(0, 1);
        --e;
    }
    if (scientific_asked || e > room || e < -6) {
        if (room < 7) {
            fill(field, w, '*');
            return;
        }
        round_digits(digits, room - 5, e);
        const int exponent = e - 1;
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude >= 100) {
            fill(field, w, '*');
            return;
        }
        std::string s = negative ? "-" : "";
        s += digits[0];
        s += '.';
        for (int i = 1; i <= room - 6; ++i)
            s += i < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(i)] : '0';
        s += 'E';
        s += exponent < 0 ? '-' : '+';
        s += static_cast<char>('0' + magnitude / 10);
        s += static_cast<char>('0' + magnitude % 10);
        place(field, w, s);
        return;
    }
    if (room - 2 < -e) {
        fill(field, w, '*');
        return;
    }
    for (;;) {
        const std::string s = fixed_layout(digits, e, negative);
        if (static_cast<int>(s.size()) <= w) {
            place(field, w, s);
            return;
        }
        if (static_cast<int>(digits.size()) <= e) {  // no fraction digits left to give up
            fill(field, w, '*');
            return;
        }
        const int leading_zeros = e < 0 ? -e : 0;
        int k = room - leading_zeros - 1;
        // With no room for the point the integer digits are all that can be kept.
        if (e > 0 && k < e)
            k = e;
        if (static_cast<int>(digits.size()) <= k) {
            fill(field, w, '*');
            return;
        }
        round_digits(digits, k, e);
    }
}

} // namespace numdate
