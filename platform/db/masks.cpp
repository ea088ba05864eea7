// Format masks for dates and numbers (see masks.h). Mask words are matched longest first and
// without regard to case; the case of a name-producing word (MON, MONTH, DY, DAY) sets the
// case of the name: all capitals, first capital, or small letters.
#include "masks.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace upi {

namespace {

const char *const kMonthNames[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                   "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char *const kDayNames[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};

const char *const kWords[] = {"YYYY", "RRRR", "MONTH", "HH24", "HH12", "YY", "RR", "MM", "MON", "DD",
                              "DY", "DAY", "HH", "MI", "SS", "AM", "PM", "FM"};

bool match_word(std::string_view mask, size_t at, std::string_view word) {
    if (mask.size() - at < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(mask[at + k])) != word[k]) return false;
    return true;
}

std::string cased(std::string_view name, std::string_view as_written) {
    std::string r(name);
    bool first_upper = std::isupper(static_cast<unsigned char>(as_written[0]));
    bool second_upper = as_written.size() > 1 && std::isupper(static_cast<unsigned char>(as_written[1]));
    for (size_t k = 0; k < r.size(); ++k) {
        bool up = k == 0 ? first_upper : second_upper;
        r[k] = static_cast<char>(up ? std::toupper(static_cast<unsigned char>(r[k]))
                                    : std::tolower(static_cast<unsigned char>(r[k])));
    }
    return r;
}

int weekday(const DateTime &dt) {
    int y = dt.year, m = dt.month;
    if (m < 3) { m += 12; --y; }
    int k = y % 100, j = y / 100;
    int h = (dt.day + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // 0 = Saturday
    return (h + 6) % 7;  // 0 = Sunday
}

std::string two(int v, bool fill) {
    char b[16];
    std::snprintf(b, sizeof b, fill ? "%02d" : "%d", v);
    return b;
}

}  // namespace

std::string format_date(const DateTime &dt, std::string_view mask) {
    std::string out;
    bool fill = true;
    for (size_t i = 0; i < mask.size();) {
        if (mask[i] == '"') {
            size_t end = mask.find('"', i + 1);
            if (end == std::string_view::npos) end = mask.size();
            out.append(mask.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        std::string_view word;
        for (const char *w : kWords)
            if (match_word(mask, i, w)) { word = w; break; }
        if (word.empty()) {
            out += mask[i++];
            continue;
        }
        std::string_view written = mask.substr(i, word.size());
        i += word.size();
        char b[16];
        if (word == "FM") fill = !fill;
        else if (word == "YYYY" || word == "RRRR") { std::snprintf(b, sizeof b, fill ? "%04d" : "%d", dt.year); out += b; }
        else if (word == "YY" || word == "RR") out += two(dt.year % 100, true);
        else if (word == "MM") out += two(dt.month, fill);
        else if (word == "MON") out += cased(std::string(kMonthNames[dt.month - 1]).substr(0, 3), written);
        else if (word == "MONTH") {
            std::string n = cased(kMonthNames[dt.month - 1], written);
            if (fill) n.resize(9, ' ');
            out += n;
        } else if (word == "DD") out += two(dt.day, fill);
        else if (word == "DY") out += cased(std::string(kDayNames[weekday(dt)]).substr(0, 3), written);
        else if (word == "DAY") {
            std::string n = cased(kDayNames[weekday(dt)], written);
            if (fill) n.resize(9, ' ');
            out += n;
        } else if (word == "HH24") out += two(dt.hour, fill);
        else if (word == "HH" || word == "HH12") out += two(dt.hour % 12 == 0 ? 12 : dt.hour % 12, fill);
        else if (word == "MI") out += two(dt.minute, fill);
        else if (word == "SS") out += two(dt.second, fill);
        else if (word == "AM" || word == "PM") out += cased(dt.hour < 12 ? "AM" : "PM", written);
    }
    return out;
}

bool parse_date(std::string_view text, std::string_view mask, DateTime &out) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    DateTime dt{tm.tm_year + 1900, tm.tm_mon + 1, 1, 0, 0, 0};
    bool pm = false, twelve = false;
    size_t t = 0;
    auto skip_blanks = [&] { while (t < text.size() && text[t] == ' ') ++t; };
    auto number = [&](int max_digits, int &v) {
        skip_blanks();
        size_t start = t;
        v = 0;
        while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t])) && static_cast<int>(t - start) < max_digits)
            v = v * 10 + (text[t++] - '0');
        return t > start;
    };
    auto name = [&](const char *const *names, int count, bool abbreviated, int &v) {
        skip_blanks();
        for (int k = 0; k < count; ++k) {
            std::string_view n = names[k];
            if (abbreviated) n = n.substr(0, 3);
            if (match_word(text, t, n)) { t += n.size(); v = k; return true; }
        }
        return false;
    };
    for (size_t i = 0; i < mask.size();) {
        if (mask[i] == '"') {
            size_t end = mask.find('"', i + 1);
            if (end == std::string_view::npos) end = mask.size();
            t += end - i - 1;
            i = end + 1;
            continue;
        }
        std::string_view word;
        for (const char *w : kWords)
            if (match_word(mask, i, w)) { word = w; break; }
        if (word.empty()) {
            if (t < text.size() && !std::isalnum(static_cast<unsigned char>(text[t]))) ++t;
            ++i;
            continue;
        }
        i += word.size();
        int v = 0;
        if (word == "FM") continue;
        if (word == "YYYY" || word == "RRRR") {
            size_t start = t;
            if (!number(4, v)) return false;
            if (word == "RRRR" && t - start <= 2) v += v < 50 ? 2000 : 1900;
            dt.year = v;
        } else if (word == "YY") {
            if (!number(2, v)) return false;
            dt.year = dt.year / 100 * 100 + v;
        } else if (word == "RR") {
            if (!number(2, v)) return false;
            dt.year = v < 50 ? 2000 + v : 1900 + v;
        } else if (word == "MM") {
            if (!number(2, v)) return false;
            dt.month = v;
        } else if (word == "MON" || word == "MONTH") {
            if (!name(kMonthNames, 12, word == "MON", v)) return false;
            dt.month = v + 1;
        } else if (word == "DD") {
            if (!number(2, v)) return false;
            dt.day = v;
        } else if (word == "DY" || word == "DAY") {
            if (!name(kDayNames, 7, word == "DY", v)) return false;
        } else if (word == "HH24") {
            if (!number(2, v)) return false;
            dt.hour = v;
        } else if (word == "HH" || word == "HH12") {
            if (!number(2, v)) return false;
            dt.hour = v % 12;
            twelve = true;
        } else if (word == "MI") {
            if (!number(2, v)) return false;
            dt.minute = v;
        } else if (word == "SS") {
            if (!number(2, v)) return false;
            dt.second = v;
        } else if (word == "AM" || word == "PM") {
            skip_blanks();
            if (match_word(text, t, "PM")) pm = true;
            else if (!match_word(text, t, "AM")) return false;
            t += 2;
        }
    }
    skip_blanks();
    if (t < text.size()) return false;
    if (twelve && pm) dt.hour += 12;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > days[dt.month - 1] || dt.hour > 23 ||
        dt.minute > 59 || dt.second > 59)
        return false;
    bool leap = (dt.year % 4 == 0 && dt.year % 100 != 0) || dt.year % 400 == 0;
    if (dt.month == 2 && dt.day == 29 && !leap) return false;
    out = dt;
    return true;
}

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
                if (c == '0' && zero_from < 0) zero_from = int_digits;
                ++int_digits;
            }
            shape += c;
        } else if (c == '.' || c == 'D') { after_point = true; shape += '.'; }
        else if (c == ',' || c == 'G') shape += ',';
    }
    double v = std::strtod(std::string(number).c_str(), nullptr);
    bool negative = v < 0;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*f", frac_digits, std::fabs(v));
    std::string digits(buf);
    std::string ipart = digits.substr(0, digits.find('.'));
    std::string fpart = frac_digits > 0 ? digits.substr(digits.find('.') + 1) : "";
    if (ipart == "0" && (zero_from < 0 || zero_from >= int_digits) && frac_digits > 0) ipart.clear();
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
