/*
 * Reads a plain INSERT statement into a table name, a column list and value descriptions, and
 * writes values as fields of COPY's text form. Tokens splits the SQL on demand, and
 * plain_insert_shape walks the tokens once, left to right, giving up at the first one that does
 * not fit. masked_date_text turns a text and a mask, such as the one stored for a masked_date
 * value, into a timestamp text, and append_copy_field writes one value. A false result from any of
 * these three means the input is not handled here. The only state kept between calls is the
 * current year, held per thread.
 */
#include "insert_copy.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace upi {

namespace {

// A token left as constructed has kind end, which is how the end of the input is reported. No
// check in the parser accepts bad, so a single bad token makes the whole statement unrecognised.
struct Token {
    enum Kind { word, quoted, string, number, param, punct, end, bad };
    Kind kind = end;
    std::string text;  // as written (word, quoted, number, punct) or the value (string, param digits)
};

// Keeps a view of the SQL, not a copy, so the text must outlive this object. There is no way to
// step back: each token is read exactly once.
class Tokens {
public:
    explicit Tokens(std::string_view sql) : s_(sql) {}

    Token next() {
        while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
        Token t;
        if (at_ >= s_.size()) return t;
        const char c = s_[at_];
        const size_t start = at_;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (at_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_' || s_[at_] == '$'))
                ++at_;
            t.kind = Token::word;
            t.text.assign(s_.substr(start, at_ - start));
            return t;
        }
        if (c == '"' || c == '\'') {
            ++at_;
            std::string value;
            while (true) {
                // The input ran out before the closing quote.
                if (at_ >= s_.size()) {
                    t.kind = Token::bad;
                    return t;
                }
                // A doubled quote stands for one quote character and does not close the text:
                // 'it''s' gives the value it's.
                if (s_[at_] == c) {
                    if (at_ + 1 < s_.size() && s_[at_ + 1] == c) {
                        value += c;
                        at_ += 2;
                        continue;
                    }
                    ++at_;
                    break;
                }
                value += s_[at_++];
            }
            t.kind = c == '"' ? Token::quoted : Token::string;
            // A quoted name keeps its quotes and doubled quotes, so it can go back into SQL as
            // written; a string literal is reduced to its value.
            t.text = c == '"' ? std::string(s_.substr(start, at_ - start)) : value;
            return t;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && at_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_ + 1])))) {
            int dots = 0;
            while (at_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[at_])) || s_[at_] == '.'))
                dots += s_[at_++] == '.';
            if (dots > 1) {
                t.kind = Token::bad;
                return t;
            }
            // A number run into a word ("1e3", "12abc") is not a plain literal.
            if (at_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_')) {
                t.kind = Token::bad;
                return t;
            }
            t.kind = Token::number;
            t.text.assign(s_.substr(start, at_ - start));
            return t;
        }
        if (c == '$') {
            ++at_;
            while (at_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_]))) ++at_;
            // Needs one to five digits after the dollar sign, which keeps the later atoi far from
            // overflow: $99999 passes, $100000 is bad.
            if (at_ == start + 1 || at_ - start > 6) {
                t.kind = Token::bad;
                return t;
            }
            t.kind = Token::param;
            t.text.assign(s_.substr(start + 1, at_ - start - 1));
            return t;
        }
        // Comments and operators: not a plain insert.
        if (c == '(' || c == ')' || c == ',' || c == '.' || c == ';' || (c == '-' && !(at_ + 1 < s_.size() && s_[at_ + 1] == '-'))) {
            ++at_;
            t.kind = Token::punct;
            t.text.assign(1, c);
            return t;
        }
        t.kind = Token::bad;
        return t;
    }

private:
    std::string_view s_;
    size_t at_ = 0;
};

// w must be in capitals, since only the token's letters are raised. A quoted "INSERT" has another
// kind and never matches a key word.
bool is_word(const Token &t, const char *w) {
    if (t.kind != Token::word || t.text.size() != std::strlen(w)) return false;
    for (size_t i = 0; i < t.text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(t.text[i])) != w[i]) return false;
    return true;
}

bool is_punct(const Token &t, char c) { return t.kind == Token::punct && t.text[0] == c; }

bool is_name(const Token &t) {
    // The text includes both quotes, so a size above 2 means the name is not empty.
    if (t.kind == Token::quoted) return t.text.size() > 2;
    if (t.kind != Token::word) return false;
    // Key words that would change the statement are never names here.
    for (const char *k : {"VALUES", "SELECT", "DEFAULT", "WITH", "OVERRIDING", "TABLE", "RETURNING", "ON"})
        if (is_word(t, k)) return false;
    return true;
}

// n is written even when the result is false: $0 sets it to 0 and is then refused, because
// placeholders count from 1.
bool param_number(const Token &t, int &n) {
    if (t.kind != Token::param) return false;
    n = std::atoi(t.text.c_str());
    return n >= 1;
}

// Checks nothing itself: the caller must have made sure that n decimal digits stand at that place.
int digits(std::string_view text, size_t at, size_t n) {
    int v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + (text[at + i] - '0');
    return v;
}

// Gregorian rule: 2000 and 2024 are leap years, 1900 is not.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// out is cleared first and filled along the way, so after a false result it may hold part of a
// statement and must not be used.
bool plain_insert_shape(std::string_view sql, InsertShape &out) {
    out = InsertShape{};
    Tokens in(sql);
    Token t = in.next();
    if (!is_word(t, "INSERT") || !is_word(in.next(), "INTO")) return false;
    t = in.next();
    if (!is_name(t)) return false;
    out.table = t.text;
    t = in.next();
    // schema.table or database.schema.table
    for (int parts = 1; is_punct(t, '.'); ++parts) {
        Token n = in.next();
        // parts counts the names read so far, so a.b.c is accepted and the dot of a fourth name is
        // refused.
        if (parts == 3 || !is_name(n)) return false;
        out.table += "." + n.text;
        t = in.next();
    }
    if (is_punct(t, '(')) {
        while (true) {
            Token c = in.next();
            if (!is_name(c)) return false;
            out.columns.push_back(c.text);
            Token p = in.next();
            if (is_punct(p, ')')) break;
            if (!is_punct(p, ',')) return false;
        }
        t = in.next();
    }
    if (!is_word(t, "VALUES") || !is_punct(in.next(), '(')) return false;
    while (true) {
        InsertValue v;
        t = in.next();
        // $0 fails here and matches no later branch either, so it ends in the final refusal.
        if (param_number(t, v.param)) {
            v.kind = InsertValue::bind;
        } else if (t.kind == Token::number) {
            v.kind = InsertValue::number;
            v.text = t.text;
        } else if (is_punct(t, '-')) {
            // The minus is a token of its own, so "- 5" and "-5" both give the text "-5". A minus
            // before anything but a number, such as -$1, is refused.
            Token n = in.next();
            if (n.kind != Token::number) return false;
            v.kind = InsertValue::number;
            v.text = "-" + n.text;
        } else if (t.kind == Token::string) {
            v.kind = InsertValue::literal;
            v.text = t.text;
        } else if (is_word(t, "NULL")) {
            // Has to come before the general word branch, which accepts nothing but the date
            // function.
            v.kind = InsertValue::null;
        } else if (t.kind == Token::word) {
            if (is_word(t, "PG_TEMP")) {
                if (!is_punct(in.next(), '.')) return false;
                t = in.next();
            }
            if (!is_word(t, "UPI_TO_DATE") || !is_punct(in.next(), '(') || !param_number(in.next(), v.param) ||
                !is_punct(in.next(), ','))
                return false;
            Token mask = in.next();
            if (mask.kind != Token::string || !is_punct(in.next(), ')')) return false;
            v.kind = InsertValue::masked_date;
            v.text = mask.text;
        } else {
            return false;
        }
        out.values.push_back(std::move(v));
        t = in.next();
        if (is_punct(t, ')')) break;
        if (!is_punct(t, ',')) return false;
    }
    t = in.next();
    // One closing semicolon is allowed. Whatever else follows is refused, be it a second row of
    // values, RETURNING, ON CONFLICT or another statement.
    if (is_punct(t, ';')) t = in.next();
    if (t.kind != Token::end) return false;
    // A column list must have as many names as there are values. Without a list the table's
    // columns are not known here, so the count goes unchecked.
    return !out.columns.empty() ? out.columns.size() == out.values.size() : !out.values.empty();
}

// The local date's year, worked out again when the year it was worked out for has passed.
static int current_year() {
    // Zero makes the first call in each thread work the year out; being per thread, the pair needs
    // no lock.
    thread_local std::time_t until = 0;
    thread_local int year = 0;
    const std::time_t now = std::time(nullptr);
    if (now >= until) {
        std::tm tm{};
        localtime_r(&now, &tm);
        year = tm.tm_year + 1900;
        std::tm next{};
        next.tm_year = tm.tm_year + 1;
        next.tm_mday = 1;
        // Lets mktime decide whether summer time applies at that midnight. If mktime fails it
        // returns -1, and the next call simply works the year out again.
        next.tm_isdst = -1;
        until = std::mktime(&next);
    }
    return year;
}

// Walks the mask and the text side by side, each mask element taking its fixed number of digits.
// Mask YYYYMMDD with text 20240229 gives "2024-02-29 00:00:00". out is written only on success.
bool masked_date_text(std::string_view text, std::string_view mask, std::string &out) {
    // For the date parts -1 means not yet read, which also catches an element given twice. The
    // time parts default to 0, a valid value, so they need the seen flags for that.
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
    bool seen_hour = false, seen_minute = false, seen_second = false;
    size_t at = 0, m = 0;
    // Compares the mask at m with p, ignoring case; p must be in capitals. Longer elements have to
    // be tried before their own prefixes, or YYYY would be read as Y.
    auto starts = [&](const char *p) {
        const size_t n = std::strlen(p);
        if (m + n > mask.size()) return false;
        for (size_t i = 0; i < n; ++i)
            if ((mask[m + i] >= 'a' && mask[m + i] <= 'z' ? mask[m + i] - 'a' + 'A' : mask[m + i]) != p[i]) return false;
        return true;
    };
    // Takes exactly width digits and moves at past them; signs, blanks and short texts fail.
    auto field = [&](size_t width, int &value) {
        if (at + width > text.size()) return false;
        for (size_t i = 0; i < width; ++i)
            if (text[at + i] < '0' || text[at + i] > '9') return false;
        value = digits(text, at, width);
        at += width;
        return true;
    };
    while (m < mask.size()) {
        if (starts("YYYY")) {
            if (year >= 0 || !field(4, year) || year < 1) return false;
            m += 4;
        } else if (starts("YYY") || starts("YY") || starts("Y")) {
            // One, two or three digits name a year of the current decade, century or
            // millennium.
            const size_t width = starts("YYY") ? 3 : starts("YY") ? 2 : 1;
            if (year >= 0 || !field(width, year)) return false;
            // now - now % span is the start of the current span. In 2024, YY has span 100 and
            // start 2000, so the text 31 becomes 2031; Y has span 10 and start 2020, so 5 becomes
            // 2025.
            const int now = current_year(), span = width == 3 ? 1000 : width == 2 ? 100 : 10;
            year += now - now % span;
            m += width;
        } else if (starts("MM")) {
            if (month >= 0 || !field(2, month)) return false;
            m += 2;
        } else if (starts("MI")) {
            if (seen_minute || !field(2, minute)) return false;
            seen_minute = true;
            m += 2;
        } else if (starts("DD")) {
            if (day >= 0 || !field(2, day)) return false;
            m += 2;
        } else if (starts("HH24")) {
            if (seen_hour || !field(2, hour)) return false;
            seen_hour = true;
            m += 4;
        } else if (starts("SS")) {
            if (seen_second || !field(2, second)) return false;
            seen_second = true;
            m += 2;
        } else {
            // Separators and other elements, such as HH without 24, end up here.
            return false;
        }
    }
    // The text must be used up, and year, month and day must all have been read; an unread month
    // or day is still -1 and fails its lower bound.
    if (at != text.size() || year < 0 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0)) return false;
    // Written digit by digit: a formatted print of each of a million rows' dates was most of
    // the client's time in a large array insert.
    char buf[19];
    auto put = [&buf](size_t at, int value, size_t width) {
        // Fills from the last digit backwards, so unused places on the left become zeros: month 2
        // in width 2 gives 02.
        for (size_t i = width; i-- > 0; value /= 10) buf[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, hour, 2);
    put(14, minute, 2);
    put(17, second, 2);
    buf[4] = buf[7] = '-';
    buf[10] = ' ';
    buf[13] = buf[16] = ':';
    out.assign(buf, sizeof buf);
    return true;
}

void append_copy_text(std::string &out, std::string_view text) {
    // A text parameter ends at its first NUL.
    if (const void *nul = std::memchr(text.data(), '\0', text.size()))
        text = text.substr(0, static_cast<size_t>(static_cast<const char *>(nul) - text.data()));
    // from marks the start of the run not yet copied. Runs are appended whole and the input is
    // passed over once, so backslashes added as escapes are not escaped again.
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char *esc = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
        if (esc == nullptr) continue;
        out.append(text.data() + from, i - from);
        out += esc;
        from = i + 1;
    }
    out.append(text.data() + from, text.size() - from);
}

// Appends the field alone, with no column separator or line end. A blob returns false and leaves
// out unchanged.
bool append_copy_field(std::string &out, const Value &v) {
    switch (v.kind) {
    case Value::null:
        // Written straight to out, since append_copy_text would double the backslash. That
        // doubling keeps a text value of the same two characters distinct from a null.
        out += "\\N";
        return true;
    case Value::integer: {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v.i);
        out.append(buf, static_cast<size_t>(r.ptr - buf));
        return true;
    }
    case Value::real: {
        char buf[64];
        // Seventeen significant digits are enough to read the same double back.
        std::snprintf(buf, sizeof buf, "%.17g", v.d);
        out += buf;
        return true;
    }
    case Value::blob:
        return false;
    default:
        append_copy_text(out, v.s);
        return true;
    }
}

}  // namespace upi
