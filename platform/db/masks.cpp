// Number format masks (see masks.h).
#include "masks.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace upi {

// Reads the mask into counts and a shape, rounds the number to the mask's decimals, then fills the
// shape from the left. 1234.5 with 9,999.99 gives " 1,234.50", the leading blank holding the place
// of a minus.
std::string format_number(std::string_view number, std::string_view mask) {
    bool fm = false, dollar = false, sign_mi = false, sign_s = false;
    int int_digits = 0, frac_digits = 0, zero_from = -1;
    bool after_point = false;
    std::string shape;  // 9, 0, ",", "." in mask order
    for (size_t i = 0; i < mask.size(); ++i) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(mask[i])));
        if (c == 'F' && i + 1 < mask.size() && std::toupper(static_cast<unsigned char>(mask[i + 1])) == 'M') { fm = true; ++i; }
        else if (c == 'M' && i + 1 < mask.size() && std::toupper(static_cast<unsigned char>(mask[i + 1])) == 'I') { sign_mi = true; ++i; }
        else if (c == 'S') sign_s = true;
        else if (c == '$') dollar = true;
        else if (c == '9' || c == '0') {
            if (after_point) ++frac_digits;
            else {
                // Remembers the first 0 among the integer places; places from there on print zeros
                // instead of blanks, so 12 with 0999 shows 0012.
                if (c == '0' && zero_from < 0) zero_from = int_digits;
                ++int_digits;
            }
            shape += c;
        } else if (c == '.' || c == 'D') { after_point = true; shape += '.'; }
        else if (c == ',' || c == 'G') shape += ',';
    }
    // strtod needs a terminated text, hence the copy. Text it cannot read counts as 0.
    double v = std::strtod(std::string(number).c_str(), nullptr);
    bool negative = v < 0;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*f", frac_digits, std::fabs(v));
    std::string digits(buf);
    std::string ipart = digits.substr(0, digits.find('.'));
    std::string fpart = frac_digits > 0 ? digits.substr(digits.find('.') + 1) : "";
    // Without a 0 in the integer part, a zero before the point is dropped: 0.5 with 9.99 shows
    // .50.
    if (ipart == "0" && (zero_from < 0 || zero_from >= int_digits) && frac_digits > 0) ipart.clear();
    // Tested after rounding: 9.96 with 9.9 becomes 10.0, needs two integer places and yields
    // "####".
    if (static_cast<int>(ipart.size()) > int_digits) {
        return std::string(shape.size() + 1 + (dollar ? 1 : 0), '#');
    }
    std::string r;
    int pad = int_digits - static_cast<int>(ipart.size());
    int digit = 0;
    size_t k = 0;
    for (; k < shape.size() && shape[k] != '.'; ++k) {
        if (shape[k] == ',') {
            if (digit > pad) r += ',';
            else if (!fm) r += ' ';
            continue;
        }
        if (digit < pad) {
            if (zero_from >= 0 && digit >= zero_from) r += '0';
            else if (!fm) r += ' ';
        } else {
            r += ipart[digit - pad];
        }
        ++digit;
    }
    if (k < shape.size()) r += '.' + fpart;
    // Splits off the padding so that the sign and the dollar stand next to the number: -5 with $99
    // gives " -$5".
    size_t first = r.find_first_not_of(' ');
    std::string lead = first == std::string::npos ? r : r.substr(0, first);
    std::string body = first == std::string::npos ? "" : r.substr(first);
    if (dollar) body = "$" + body;
    if (sign_s) body = (negative ? "-" : "+") + body;
    else if (sign_mi) body += negative ? "-" : (fm ? "" : " ");
    else body = (negative ? "-" : (fm ? "" : " ")) + body;
    return lead + body;
}

}  // namespace upi
