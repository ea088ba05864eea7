// English calendar words: the built-in language's month and day names and the number
// spelling record (cardinal, ordinal, tens and scale words) used by SP and YEAR elements.
#include "date_tables.h"

#include <cstring>

namespace numdate {

// Supplies the built-in English word tables and spells digit strings as words. evdspl takes the
// digits from the left in groups of three, writes each nonzero group followed by its scale word
// and, when an ordinal is asked for, changes the ending of the last word. evd_english hands out a
// reference to one static record, built at the first call, with its names in lower case. Each
// spelling word ends in one blank, and endings are cut and joined on that basis, so a new word has
// to keep it.
const evd_language &evd_english()
{
    static const evd_language english = {
        {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"},
        {"sun", "mon", "tue", "wed", "thu", "fri", "sat"},
        {"january", "february", "march", "april", "may", "june", "july", "august",
         "september", "october", "november", "december"},
        {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"},
        0,
        false,
        false,
        0,
    };
    return english;
}

namespace {

const char *const kOrdinalEnding = "th ";
const char *const kTensOrdinalEnding = "ieth ";
const char *const kOverflow = "overflow ";
// Indexed by group number: 1 for thousands up to 7 for sextillions. Entry 0 would belong to the
// units group, which has no scale word, and serves the hundreds digit of every group instead.
const char *const kScaleWords[] = {"hundred ", "thousand ", "million ", "billion ", "trillion ",
                                   "quadrillion ", "quintillion ", "sextillion "};
const char *const kOrdinals[20] = {
    "zeroeth ", "first ", "second ", "third ", "fourth ", "fifth ", "sixth ", "seventh ",
    "eighth ", "ninth ", "tenth ", "eleventh ", "twelfth ", "thirteenth ", "fourteenth ",
    "fifteenth ", "sixteenth ", "seventeenth ", "eighteenth ", "nineteenth "};
const char *const kCardinals[20] = {
    "zero ", "one ", "two ", "three ", "four ", "five ", "six ", "seven ", "eight ", "nine ",
    "ten ", "eleven ", "twelve ", "thirteen ", "fourteen ", "fifteen ", "sixteen ",
    "seventeen ", "eighteen ", "nineteen "};
// The first two entries are not read: a tens digit of 1 goes through the teens, and 0 writes
// nothing.
const char *const kTens[10] = {nullptr, nullptr, "twenty ", "thirty ", "forty ", "fifty ",
                               "sixty ", "seventy ", "eighty ", "ninety "};
constexpr int kHighestGroup = 7;

} // namespace

// Appends to out; digits must hold n characters '0' to '9' without sign or point. "1021" as an
// ordinal splits into "1" and "021" and gives "one thousand twenty-first ".
void evdspl(const char *digits, size_t n, bool ordinal, std::string &out)
{
    const int groups = static_cast<int>((n + 2) / 3);
    // Group 7 is the last with a scale word, so 24 digits still fit and 25 give the overflow word.
    if (groups - 1 > kHighestGroup) {
        out += kOverflow;
        return;
    }
    const size_t start = out.size();
    // Kind of the last word written: 0 none, 1 ordinal word, 2 tens word, 3 other.
    int last_kind = 0;
    size_t pos = 0;
    for (int g = groups - 1; g >= 0; --g) {
        // The leading group takes what the full groups leave: 7 digits make 3 groups, the first of
        // 7 - 6 = 1 digit.
        const size_t len = (g == groups - 1) ? n - static_cast<size_t>(3 * (groups - 1)) : 3;
        int h = 0, t = 0, u = 0;
        if (len == 3)
            h = digits[pos] - '0';
        if (len >= 2)
            t = digits[pos + len - 2] - '0';
        u = digits[pos + len - 1] - '0';
        pos += len;
        const bool last_group = g == 0;
        bool printed = false;
        if (h) {
            out += kCardinals[h];
            out += kScaleWords[0];
            printed = true;
            last_kind = 3;
        }
        if (t == 1) {
            const int v = 10 + u;
            out += (ordinal && last_group) ? kOrdinals[v] : kCardinals[v];
            last_kind = (ordinal && last_group) ? 1 : 3;
            printed = true;
        } else {
            if (t >= 2) {
                out += kTens[t];
                if (u)
                    out.back() = '-';
                printed = true;
                last_kind = 2;
            }
            if (u) {
                out += (ordinal && last_group) ? kOrdinals[u] : kCardinals[u];
                last_kind = (ordinal && last_group) ? 1 : 3;
                printed = true;
            }
        }
        // A group of zeros gets no scale word, so 1000005 does not mention thousands.
        if (printed && g > 0) {
            out += kScaleWords[g];
            last_kind = 3;
        }
    }
    // Nothing was written because all digits were zero or there were none.
    if (out.size() == start) {
        out += ordinal ? kOrdinals[0] : kCardinals[0];
        return;
    }
    // An ordinal whose last group ended in a unit or a teen is already complete. Otherwise the
    // last word is changed: "twenty " loses "y " and becomes "twentieth ", and "hundred " loses
    // its blank and becomes "hundredth ".
    if (ordinal && last_kind != 1) {
        if (last_kind == 2) {
            out.resize(out.size() - 2);  // "y "
            out += kTensOrdinalEnding;
        } else {
            out.pop_back();
            out += kOrdinalEnding;
        }
    }
}

} // namespace numdate
