// DATE values: the mask reader, printing and reading dates under masks, the error numbers of
// bad masks and texts, the calendar across 1582, and date arithmetic.
#include "numdate.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace numdate;

namespace {

// Checks the DATE functions by tables of inputs and expected results, all under the English
// language data bound here. A Date wraps the stored bytes, and print, read and tokens turn the
// buffer-and-count calls into values that a table row can be compared with. Dates are mostly
// compared as the text Date::str makes, so a failure shows a readable date. The calendar is also
// counted through day by day, and ISO week numbers are held against Python. Error rows expect the
// exact error number, not just a failure.
const evd_language &en = evd_english();

// Stored date bytes built from plain fields. The constructor does not validate: the calendar test
// builds 31 February this way and then asks evd_is_valid about it, so a Date may hold a day that
// does not exist.
struct Date {
    uint8_t b[EVD_DATE_SIZE];
    Date(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0) { evd_make(b, y, m, d, hh, mi, ss); }
    Date() { evd_make(b, 2000, 1, 1, 0, 0, 0); }
    // The year is printed without padding and with its sign, so 44 BC reads "-44-03-01 00:00:00".
    // Expected texts in the tables must be spelled the same way.
    std::string str() const
    {
        int y, m, d, hh, mi, ss;
        evd_split(b, &y, &m, &d, &hh, &mi, &ss);
        char s[64];
        std::snprintf(s, sizeof s, "%d-%02d-%02d %02d:%02d:%02d", y, m, d, hh, mi, ss);
        return s;
    }
};

// The string is built from the returned count, not up to a terminator, so a conversion that
// returns 0 gives an empty string. The length is the room evdtoc is told of: it must stay within
// the 256 bytes of out, and a small one asks for a cut result.
std::string print(const Date &d, const char *mask, int *error = nullptr, size_t length = 200)
{
    char out[256];
    // Starts at 0, so a conversion that reports nothing reads as success.
    int e = 0;
    const int n = evdtoc(out, length, d.b, mask, en, &e);
    if (error)
        *error = e;
    return std::string(out, static_cast<size_t>(n));
}

// Reads with the current date fixed at March 1997 unless told otherwise.
int read(const char *text, const char *mask, Date *out, int year = 1997, int month = 3)
{
    // Year and month fill in what the mask leaves out, and a missing day is 1: "15" under "DD"
    // gives 1997-03-15, "1997" under "YYYY" gives 1997-03-01.
    return evdfrc(out->b, text, std::strlen(text), mask, en, year, month);
}

// One element of a mask; the modifier holds bits for letter case, padding and the TH and SP
// suffixes.
struct Tok {
    int code;
    uint8_t modifier;
    std::string text;
};

// Splits a whole mask by calling evdtok until EVD_END. Each call moves c past the element it
// returns, so the loop needs no position of its own.
std::vector<Tok> tokens(const char *mask)
{
    std::vector<Tok> r;
    const char *c = mask;
    uint8_t m;
    // Room for 255 characters and the terminator, which is where a longer quoted literal is cut.
    char text[256];
    int code;
    // The text is kept for quoted and literal elements only; for other codes it stays empty
    // whatever the buffer holds.
    while ((code = evdtok(&c, &m, text, en)) != EVD_END)
        r.push_back({code, m, (code == EVD_QUOTED || code == EVD_LITERAL) ? text : ""});
    return r;
}

} // namespace

TEST(DateMask, ReadsElementsWithCaseAndSuffixBits)
{
    // Separators are elements too: DD, "-", MON, "-" and YY make five.
    auto t = tokens("DD-MON-YY");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].code, EVD_DD);
    EXPECT_EQ(t[1].code, EVD_LITERAL);
    EXPECT_EQ(t[1].text, "-");
    EXPECT_EQ(t[2].code, EVD_MON);
    // Masked with the capitals bits, so that other bits such as padding do not matter here.
    EXPECT_EQ(t[2].modifier & EVD_ALL_CAPITALS, EVD_ALL_CAPITALS);
    EXPECT_EQ(t[4].code, EVD_YY);

    t = tokens("fmMonth");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].code, EVD_MONTH);
    // The fm prefix gives no element of its own but takes EVD_PAD off the month, which the same
    // mask without fm carries.
    EXPECT_EQ(t[0].modifier, EVD_INITIAL_CAPITAL);
    EXPECT_EQ(tokens("Month")[0].modifier, EVD_INITIAL_CAPITAL | EVD_PAD);
    EXPECT_EQ(tokens("FMDD")[0].code, EVD_DD);
    // The case bits come from the letters of DD, so a small th still leaves all capitals.
    EXPECT_EQ(tokens("DDth")[0].modifier, EVD_TH | EVD_ALL_CAPITALS);
    EXPECT_EQ(tokens("DDSPTH")[0].modifier, EVD_TH | EVD_SP | EVD_ALL_CAPITALS);
    EXPECT_EQ(tokens("HH")[0].code, EVD_HH);
    EXPECT_EQ(tokens("HH12")[0].code, EVD_HH);
    EXPECT_EQ(tokens("HH24")[0].code, EVD_HH24);
    // Here the S is an element by itself, with the code EVD_SYYYY, and YY is read separately after
    // it.
    t = tokens("SYY");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].code, EVD_SYYYY);
    EXPECT_EQ(t[1].code, EVD_YY);
    // The blank between the quoted text and Y is a literal element, t[1]. A quote that is never
    // closed runs to the end of the mask.
    t = tokens("\"of the\" Y\"open");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].code, EVD_QUOTED);
    EXPECT_EQ(t[0].text, "of the");
    EXPECT_EQ(t[2].code, EVD_Y);
    EXPECT_EQ(t[3].text, "open");
    EXPECT_TRUE(tokens("FM").empty());
    // The first FM acts as a switch; a second one straight after it comes back as an element,
    // which printing refuses with EVD_BAD_FORMAT_ELEMENT.
    EXPECT_EQ(tokens("FMFM")[0].code, EVD_FM);
    // An H that does not begin an hour element falls back to a literal of one character.
    t = tokens("Hx");
    EXPECT_EQ(t[0].code, EVD_LITERAL);
    EXPECT_EQ(t[0].text, "H");
    t = tokens("Y,YY");  // a comma without three more Y
    EXPECT_EQ(t[0].code, EVD_Y);
    EXPECT_EQ(tokens("Y,YYY")[0].code, EVD_Y_YYY);
    // A quoted literal longer than the text area is cut, and the mask still ends cleanly.
    const std::string long_mask = "\"" + std::string(400, 'x') + "\"DD";
    t = tokens(long_mask.c_str());
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text.size(), 255u);
    EXPECT_EQ(t[1].code, EVD_DD);
}

TEST(DateCalendar, LeapYearsAndJulianDays)
{
    // From 1582 on a century year is leap only if 400 divides it, so 2000 is and 1900 is not;
    // before that, 1500 still is.
    EXPECT_TRUE(evdlpy(1600));
    EXPECT_TRUE(evdlpy(2000));
    EXPECT_FALSE(evdlpy(1700));
    EXPECT_FALSE(evdlpy(1900));
    EXPECT_TRUE(evdlpy(1500));
    // The first year is an exception to the rule of four: it has 365 days, so with 1 January as
    // day 1 the next year begins at day 366.
    EXPECT_FALSE(evdlpy(-4712));
    EXPECT_TRUE(evdlpy(-4708));

    // The 4th and the 15th of October 1582 are neighbouring days and get consecutive numbers.
    EXPECT_EQ(evdjul(1582, 10, 4), 2299160);
    EXPECT_EQ(evdjul(1582, 10, 15), 2299161);
    EXPECT_EQ(evdjul(-4712, 1, 1), 1);
    EXPECT_EQ(evdjul(1997, 1, 1), 2450450);
    EXPECT_EQ(evdjul(2000, 1, 1), 2451545);
    EXPECT_EQ(evdjul(4712, 12, 31), 3442447);
    int y, m, d;
    // Day numbers start at 1, so 0 is the nearest one below the range.
    EXPECT_EQ(evdfjl(0, &y, &m, &d), EVD_JULIAN_OUT_OF_RANGE);
    // Every day of the calendar converts to its Julian day and back.
    int32_t expected = 1;
    // Year 0 is passed through as an ordinary year between -1 and 1. The expected number is only
    // ever counted up, so one day too many or too few shifts every comparison after it.
    for (int year = -4712; year <= 4712; ++year)
        for (int month = 1; month <= 12; ++month) {
            int length = 31;
            // Finds the month's last day by going down from 31: for February 1997 the days 31, 30
            // and 29 are refused and 28 stays.
            while (!evd_is_valid(Date(year, month, length).b))
                --length;
            for (int day = 1; day <= length; ++day) {
                // The dropped days use up no number: after the 4th, expected is 2299161 and waits
                // for the 15th.
                if (year == 1582 && month == 10 && day > 4 && day < 15)
                    continue;
                ASSERT_EQ(evdjul(year, month, day), expected) << year << "-" << month << "-" << day;
                ASSERT_EQ(evdfjl(expected, &y, &m, &d), 0);
                // Packs the date into one number for a single comparison. Month and day make at
                // most 1231, below 10000, so two dates never share a number, negative years
                // included.
                ASSERT_EQ(y * 10000 + m * 100 + d, year * 10000 + month * 100 + day) << expected;
                ++expected;
            }
        }
    EXPECT_FALSE(evd_is_valid(Date(1582, 10, 10).b));
    EXPECT_FALSE(evd_is_valid(Date(1997, 2, 29).b));
    EXPECT_TRUE(evd_is_valid(Date(1996, 2, 29, 23, 59, 59).b));
    // 4712 is the last year; its 31 December is the highest day number checked above.
    EXPECT_FALSE(evd_is_valid(Date(4713, 1, 1).b));
    EXPECT_TRUE(evd_is_valid(Date(-44, 3, 15).b));
}

// Full names are padded to nine characters unless fm is given, so "March" gets four blanks. 5
// March 1997 is day 31 + 28 + 5 = 64 of its year, in week (64 - 1) / 7 + 1 = 10. Under HH the hour
// 0 prints as 12, and 2000 already counts as century 21.
TEST(DateToText, PrintsUnderTheMaskElements)
{
    struct Case {
        Date date;
        // A null mask stands for the default, DD-MON-YY.
        const char *mask;
        const char *out;
    } cases[] = {
        {Date(1997, 3, 5), "DD-MON-YY", "05-MAR-97"},
        {Date(1997, 3, 5), nullptr, "05-MAR-97"},
        {Date(1997, 3, 5), "Month", "March    "},
        {Date(1997, 3, 5), "fmMonth", "March"},
        {Date(1997, 3, 5), "month", "march    "},
        {Date(1997, 3, 1), "DDTH", "01ST"},
        {Date(1997, 3, 2), "DDTH", "02ND"},
        {Date(1997, 3, 3), "DDTH", "03RD"},
        {Date(1997, 3, 11), "DDTH", "11TH"},
        {Date(1997, 3, 22), "DDTH", "22ND"},
        {Date(1997, 3, 22), "ddth", "22nd"},
        {Date(1997, 3, 21), "DDSPTH", "TWENTY-FIRST"},
        {Date(1997, 3, 20), "DDSP", "TWENTY"},
        {Date(1997, 3, 20), "DdSpTh", "Twentieth"},
        {Date(1997, 3, 12), "ddspth", "twelfth"},
        {Date(1997, 1, 1), "DDDSPTH", "FIRST"},
        {Date(1997, 12, 31), "DDDSP", "THREE HUNDRED SIXTY-FIVE"},
        {Date(1997, 1, 1), "YEAR", "NINETEEN-NINETY-SEVEN"},
        {Date(2000, 1, 1), "YEAR", "TWO THOUSAND"},
        {Date(1900, 1, 1), "YEAR", "NINETEEN"},
        {Date(1905, 1, 1), "Year", "Nineteen-Five"},
        {Date(-44, 1, 1), "SYEAR", "-FORTY-FOUR"},
        {Date(-44, 1, 1), "SYYYY", "-0044"},
        {Date(1997, 1, 1), "SYYYY", " 1997"},
        {Date(-44, 1, 1), "YYYY", "0044"},
        {Date(1997, 1, 1), "Y,YYY", "1,997"},
        {Date(1997, 1, 1), "SY,YYY", " 1,997"},
        {Date(1997, 1, 1, 0, 0, 0), "HH", "12"},
        {Date(1997, 1, 1, 12, 0, 0), "HH", "12"},
        {Date(1997, 1, 1, 0, 0, 0), "HH24", "00"},
        {Date(1997, 1, 1, 13, 5, 9), "HH:MI:SS AM", "01:05:09 PM"},
        {Date(1997, 1, 1, 13, 5, 9), "HH24:MI:SS a.m.", "13:05:09 p.m."},
        {Date(1997, 1, 1, 0, 0, 0), "SSSSS", "00000"},
        {Date(1997, 1, 1, 23, 59, 59), "SSSSS", "86399"},
        {Date(1997, 1, 1), "CC", "20"},
        {Date(2000, 1, 1), "CC", "21"},
        {Date(-1, 1, 1), "SCC", "-01"},
        {Date(1997, 1, 1), "J", "2450450"},
        {Date(-4712, 1, 1), "J", "0000001"},
        {Date(1997, 3, 5), "Day, Dy D", "Wednesday, Wed 4"},
        {Date(1997, 3, 5), "DAY\"!\"", "WEDNESDAY!"},
        {Date(1997, 3, 5), "Q WW W DDD", "1 10 1 064"},
        {Date(-44, 3, 15), "YYYY BC", "0044 BC"},
        {Date(1997, 3, 15), "YYYY A.D.", "1997 A.D."},
        {Date(1997, 3, 15), "STD", "ADT"},
    };
    for (const auto &c : cases) {
        int error = -1;
        EXPECT_EQ(print(c.date, c.mask, &error), c.out) << (c.mask ? c.mask : "(default)");
        EXPECT_EQ(error, 0);
    }
    int error = 0;
    // The error comes in the middle of the mask, yet nothing of the day already passed is
    // returned.
    EXPECT_EQ(print(Date(1997, 3, 5), "DD FMFM YY", &error), "");
    EXPECT_EQ(error, EVD_BAD_FORMAT_ELEMENT);
    // A text longer than the room is cut, here after 5 of its nine characters.
    EXPECT_EQ(print(Date(1997, 3, 5), "DD-MON-YY", &error, 5), "05-MA");
}

// A part given twice must agree with itself: 3600 seconds are 01:00:00, so an hour of 02, a minute
// of 01 or, for 3601, a second of 02 each has its own error. Day 32 of 1997 is 1 February. MON
// takes three letters and leaves the "ch" of "March" over, while MONTH needs the whole name.
TEST(TextToDate, ReadsUnderTheMaskElements)
{
    struct Case {
        const char *text;
        const char *mask;
        const char *date;  // or nullptr when error applies
        int error;
    } cases[] = {
        {"5-mar-97", "DD-MON-YY", "1997-03-05 00:00:00", 0},
        {"05/03", "DD/MM", "1997-03-05 00:00:00", 0},
        {"15", "DD", "1997-03-15 00:00:00", 0},
        {"1997", "YYYY", "1997-03-01 00:00:00", 0},
        {"2450450", "J", "1997-01-01 00:00:00", 0},
        {"2299160", "J", "1582-10-04 00:00:00", 0},
        {"2299161", "J", "1582-10-15 00:00:00", 0},
        {"31-FEB-1997", "DD-MON-YYYY", nullptr, EVD_DAY_PAST_MONTH_END},
        {"29-FEB-1996", "DD-MON-YYYY", "1996-02-29 00:00:00", 0},
        {"05-MAR-97 extra", "DD-MON-YY", nullptr, EVD_INPUT_LEFT_OVER},
        {"05-MAR-97 .,;", "DD-MON-YY", "1997-03-05 00:00:00", 0},
        {"1997", "YYYY-MM", nullptr, EVD_INPUT_ENDED},
        {"12 AM", "HH AM", "1997-03-01 00:00:00", 0},
        {"12 PM", "HH AM", "1997-03-01 12:00:00", 0},
        {"1 PM", "HH AM", "1997-03-01 13:00:00", 0},
        {"44 BC", "YYYY BC", "-44-03-01 00:00:00", 0},
        {"x5", "DD", nullptr, EVD_LETTER_FOR_NUMBER},
        {"32", "DD", nullptr, EVN_VALUE_ERROR},
        {"01-01-1997", "Q-MM-YYYY", nullptr, EVD_ELEMENT_NOT_FOR_INPUT},
        {"1997 32", "YYYY DDD", "1997-02-01 00:00:00", 0},
        {"2450450 1997 32", "J YYYY DDD", nullptr, EVD_DAY_OF_YEAR_CONFLICTS},
        {"2450450 1998", "J YYYY", nullptr, EVD_YEAR_CONFLICTS_JULIAN},
        {"2450450 02", "J MM", nullptr, EVD_MONTH_CONFLICTS},
        {"2450450 02", "J DD", nullptr, EVD_DAY_CONFLICTS},
        {"0000000", "J", nullptr, EVN_VALUE_ERROR},
        {"05-03-1997 Tue", "DD-MM-YYYY DY", nullptr, EVD_WEEKDAY_CONFLICTS},
        {"05-03-1997 Wednesday", "DD-MM-YYYY DAY", "1997-03-05 00:00:00", 0},
        {"3600 02", "SSSSS HH24", nullptr, EVD_HOUR_CONFLICTS},
        {"3600 01", "SSSSS MI", nullptr, EVD_MINUTE_CONFLICTS},
        {"3601 02", "SSSSS SS", nullptr, EVD_SECOND_CONFLICTS},
        {"3661 01 01 01", "SSSSS HH24 MI SS", "1997-03-01 01:01:01", 0},
        {"13:45:07", "HH24:MI:SS", "1997-03-01 13:45:07", 0},
        {"1,997", "Y,YYY", "1997-03-01 00:00:00", 0},
        {"-0044", "SYYYY", "-44-03-01 00:00:00", 0},
        {"7", "Y", "1997-03-01 00:00:00", 0},
        {"15th March", "DDth Month", "1997-03-15 00:00:00", 0},
        {"March", "MON", nullptr, EVD_INPUT_LEFT_OVER},
        {"Mar", "MONTH", nullptr, EVN_VALUE_ERROR},
        {"12-XYZ-97", "DD-MON-YY", nullptr, EVN_VALUE_ERROR},
        {"5", "DD-MON-YY", nullptr, EVD_INPUT_ENDED},
        {"13 PM", "HH24 PM", nullptr, EVN_VALUE_ERROR},
        {"5 A.M.", "HH A.M.", "1997-03-01 05:00:00", 0},
    };
    for (const auto &c : cases) {
        // A start value that no row expects, so a result left unwritten cannot pass for a success.
        Date d(1, 1, 1);
        const Date before = d;
        const int error = read(c.text, c.mask, &d);
        EXPECT_EQ(error, c.error) << c.text << " / " << c.mask;
        // A null date marks a failing row, where the output must still hold what it held before
        // the call.
        if (c.date)
            EXPECT_EQ(d.str(), c.date) << c.text << " / " << c.mask;
        else
            EXPECT_EQ(d.str(), before.str()) << "result untouched on failure";
    }
    Date d;
    EXPECT_EQ(evdfrc(d.b, "05-MAR-97", 9, nullptr, en, 1997, 3), 0);
    EXPECT_EQ(d.str(), "1997-03-05 00:00:00");
    // YY takes the century of the current year.
    EXPECT_EQ(read("5-mar-97", "DD-MON-YY", &d, 2026, 12), 0);
    // 97 is simply added to 2000; it does not move to the nearer 1997.
    EXPECT_EQ(d.str(), "2097-03-05 00:00:00");
}

// The last day of a month stays a last day when months are added, so 28 February 1997 plus one is
// 31 March. A day the target month lacks becomes its last, as 30 January 1996 plus one gives 29
// February, and the time of day is kept.
TEST(DateArithmetic, AddMonthsMonthsBetweenAndIntervals)
{
    struct AddMonths {
        Date in;
        int months;
        Date out;
    } add_cases[] = {
        {Date(1997, 1, 31), 1, Date(1997, 2, 28)},   {Date(1997, 2, 28), 1, Date(1997, 3, 31)},
        {Date(1997, 3, 15), -3, Date(1996, 12, 15)}, {Date(1997, 1, 15), -1, Date(1996, 12, 15)},
        {Date(1996, 1, 30, 7, 8, 9), 1, Date(1996, 2, 29, 7, 8, 9)},
        {Date(1997, 12, 15), 1, Date(1998, 1, 15)},  {Date(2000, 2, 29), 12, Date(2001, 2, 28)},
    };
    for (const auto &c : add_cases) {
        Date r;
        ASSERT_EQ(evdadm(r.b, c.in.b, c.months), 0);
        EXPECT_EQ(r.str(), c.out.str()) << c.in.str() << " + " << c.months;
    }
    Date r;
    // The result would fall in January 4713, past the end of the calendar.
    EXPECT_EQ(evdadm(r.b, Date(4712, 12, 1).b, 1), EVD_JULIAN_OUT_OF_RANGE);

    // Months between two dates as text. The number is written into a field of 40 blanks, and the
    // blanks in front are dropped before comparing.
    auto mbw = [](const Date &a, const Date &b) {
        uint8_t n[EVN_VALUE_SIZE];
        evdmbw(n, a.b, b.b);
        std::string s(40, ' ');
        evnnuc(n, s.data(), 40);
        return s.substr(s.find_first_not_of(' '));
    };
    // Two last days of a month are whole months apart, although 31 and 28 differ.
    EXPECT_EQ(mbw(Date(1997, 3, 31), Date(1997, 2, 28)), "1");
    // With the same day of the month the time is ignored, so 10:00 against 03:00 adds no fraction.
    EXPECT_EQ(mbw(Date(1997, 3, 15, 10), Date(1997, 2, 15, 3)), "1");
    // The one extra day counts as 1/31 of a month, 0.032258 and so on.
    EXPECT_EQ(mbw(Date(1997, 3, 16), Date(1997, 2, 15)), "1.032258064516129032258064516129032258");

    uint8_t days[EVN_VALUE_SIZE];
    // Both times are 06:00, so the difference is whole: 30 days left in January, 28 and 5 make 63.
    evddif(days, Date(1997, 3, 5, 6).b, Date(1997, 1, 1, 6).b);
    int status;
    EXPECT_EQ(evnnb4(days, &status), 63);
    EXPECT_EQ(status, 0);

    uint8_t half[EVN_VALUE_SIZE];
    evnchn("-0.5", half, sizeof half);
    evd_interval iv;
    // Minus half a day, split into days and seconds, takes 06:00 back to 18:00 the day before.
    ASSERT_EQ(evdspt(half, &iv), 0);
    ASSERT_EQ(evdadd(r.b, Date(1997, 3, 5, 6).b, iv), 0);
    EXPECT_EQ(r.str(), Date(1997, 3, 4, 18).str());
    const evd_interval neg = evdngi({2, 3600});
    // Seconds stay non-negative, so minus 2 days and 3600 seconds becomes -3 days and 86400 - 3600
    // = 82800 seconds.
    EXPECT_EQ(neg.days, -3);
    EXPECT_EQ(neg.seconds, 82800);
    EXPECT_EQ(evdadd(r.b, Date(-4712, 1, 1).b, {-1, 0}), EVD_JULIAN_OUT_OF_RANGE);

    EXPECT_LT(evdcmp(Date(-44, 1, 1).b, Date(-43, 1, 1).b), 0);
    // Order must hold across the change of sign in the year as well.
    EXPECT_LT(evdcmp(Date(-1, 12, 31).b, Date(0, 1, 1).b), 0);
    EXPECT_GT(evdcmp(Date(1997, 1, 1, 0, 0, 1).b, Date(1997, 1, 1).b), 0);

    evdlsd(r.b, Date(1996, 2, 3, 4, 5, 6).b);
    EXPECT_EQ(r.str(), Date(1996, 2, 29, 4, 5, 6).str());
    // 1997-03-03 is a Monday.
    ASSERT_EQ(evdnxd(r.b, Date(1997, 3, 3).b, "MONDAY", 6, en), 0);
    // The search starts after the given day, so Monday asked for on a Monday is a week later.
    EXPECT_EQ(r.str(), Date(1997, 3, 10).str());
    // Weekday names may be short and in any case.
    ASSERT_EQ(evdnxd(r.b, Date(1997, 3, 3).b, "fri", 3, en), 0);
    EXPECT_EQ(r.str(), Date(1997, 3, 7).str());
    EXPECT_EQ(evdnxd(r.b, Date(1997, 3, 3).b, "xyz", 3, en), EVN_VALUE_ERROR);

    int from, to;
    ASSERT_EQ(evdzon("est", 3, &from), 0);
    ASSERT_EQ(evdzon("PST", 3, &to), 0);
    // 02:00 in EST is 23:00 of the day before in PST, three hours back across midnight.
    ASSERT_EQ(evdntm(r.b, Date(1997, 3, 5, 2).b, from, to), 0);
    EXPECT_EQ(r.str(), Date(1997, 3, 4, 23).str());
    EXPECT_EQ(evdzon("xx", 2, &from), EVN_VALUE_ERROR);
    // The whole name has to match, not just its first three letters.
    EXPECT_EQ(evdzon("ESTT", 4, &from), EVN_VALUE_ERROR);
}

// Weeks under DAY start on Sunday, while WW counts from 1 January and W from the 1st of the month.
// Rounding goes up from 1 July for a year, from the 16th for a month, from the year 50 for a
// century, and from noon, minute 30 or second 30 for the smaller units. The carry may reach the
// year: 20 December 1997 under MM gives 1998-01-01.
TEST(DateArithmetic, TruncAndRound)
{
    struct Case {
        // Chooses evdrnf when true and evdtrf when false.
        bool round;
        Date in;
        const char *unit;
        const char *out;  // nullptr: error
        int error;
    } cases[] = {
        {false, Date(1997, 7, 16, 5), "YYYY", "1997-01-01 00:00:00", 0},
        {false, Date(1997, 7, 16, 5), "YEAR", "1997-01-01 00:00:00", 0},
        {false, Date(1997, 7, 16, 5), "Yyyy", "1997-01-01 00:00:00", 0},
        {false, Date(1997, 3, 5, 5), "DAY", "1997-03-02 00:00:00", 0},
        {false, Date(1997, 3, 5, 5), "DDTH", "1997-03-05 00:00:00", 0},
        {false, Date(1997, 3, 5, 5), "SS", nullptr, EVD_UNKNOWN_UNIT},
        {false, Date(1997, 3, 5, 5), "FOO", nullptr, EVD_UNKNOWN_UNIT},
        {false, Date(1997, 3, 5, 5), "DDDDDDDDDD", nullptr, EVD_UNKNOWN_UNIT},
        {false, Date(1997, 8, 5, 5), "Q", "1997-07-01 00:00:00", 0},
        {false, Date(1997, 3, 5, 5, 6, 7), "HH", "1997-03-05 05:00:00", 0},
        {false, Date(1997, 3, 5, 5, 6, 7), "MI", "1997-03-05 05:06:00", 0},
        {false, Date(1997, 1, 9), "WW", "1997-01-08 00:00:00", 0},
        {false, Date(1997, 3, 9), "W", "1997-03-08 00:00:00", 0},
        {false, Date(1997, 3, 9), "CC", "1900-01-01 00:00:00", 0},
        {true, Date(1997, 7, 16), "YYYY", "1998-01-01 00:00:00", 0},
        {true, Date(1997, 6, 30), "YYYY", "1997-01-01 00:00:00", 0},
        {true, Date(1999, 7, 1), "YYYY", "2000-01-01 00:00:00", 0},
        {true, Date(1997, 7, 15), "MM", "1997-07-01 00:00:00", 0},
        {true, Date(1997, 7, 16), "MM", "1997-08-01 00:00:00", 0},
        {true, Date(1997, 12, 20), "MM", "1998-01-01 00:00:00", 0},
        {true, Date(1949, 5, 5), "CC", "1900-01-01 00:00:00", 0},
        {true, Date(1950, 5, 5), "CC", "2000-01-01 00:00:00", 0},
        {true, Date(1997, 3, 5, 12), "DD", "1997-03-06 00:00:00", 0},
        {true, Date(1997, 3, 5, 11, 59, 59), "J", "1997-03-05 00:00:00", 0},
        {true, Date(1997, 3, 5, 11, 30), "HH", "1997-03-05 12:00:00", 0},
        {true, Date(1997, 3, 5, 11, 29, 30), "MI", "1997-03-05 11:30:00", 0},
        {true, Date(1997, 11, 20), "Q", "1998-01-01 00:00:00", 0},
        {true, Date(1997, 3, 5, 5), "SYYYY", "1997-01-01 00:00:00", 0},
    };
    for (const auto &c : cases) {
        Date r(1, 1, 1);
        const int error = c.round ? evdrnf(r.b, c.in.b, c.unit, std::strlen(c.unit), en)
                                  : evdtrf(r.b, c.in.b, c.unit, std::strlen(c.unit), en);
        EXPECT_EQ(error, c.error) << c.in.str() << " " << c.unit;
        // On an error only the number is checked, not what is left in r.
        if (c.out) {
            EXPECT_EQ(r.str(), c.out) << (c.round ? "ROUND " : "TRUNC ") << c.in.str() << " " << c.unit;
        }
    }
    // Elements that TRUNC and ROUND do not take; SS is not even a unit text.
    Date r;
    // These codes go straight to evdtru and evdrnd, past the reading of a unit text. The int{}
    // casts give the list one element type, which the range loop needs.
    for (int code : {int{EVD_SS}, int{EVD_SSSSS}, int{EVD_Y_YYY}, int{EVD_SY_YYY}, int{EVD_AM}, 0}) {
        EXPECT_EQ(evdtru(r.b, Date(1997, 3, 5).b, code, en), EVD_BAD_TRUNC_UNIT) << code;
        EXPECT_EQ(evdrnd(r.b, Date(1997, 3, 5).b, code, en), EVD_BAD_TRUNC_UNIT) << code;
    }
}

TEST(DateToText, RefusesDamagedDateBytes)
{
    // Bytes from outside that are no date (month 13, day 40) must not index the name
    // tables; the conversion fails instead.
    const uint8_t damaged[EVD_DATE_SIZE] = {119, 197, 13, 40, 1, 1, 1};
    char out[64];
    int error = 0;
    // The result is a count of 0 together with the error, even though the mask asks for a month
    // and a weekday name.
    EXPECT_EQ(evdtoc(out, sizeof out, damaged, "DD-MON-YYYY Day", en, &error), 0);
    EXPECT_EQ(error, EVN_VALUE_ERROR);
    uint8_t r[EVD_DATE_SIZE];
    evdlsd(r, damaged);  // stays inside its tables
    // Only the lower bound is checked, as a damaged date has no right week number.
    EXPECT_EQ(evdiwk(damaged) >= 1, true);
}

TEST(DateCalendar, IsoWeeksAgreeWithPython)
{
    // Python's date.isocalendar() numbers every day of 1990 to 2030.
    TemporaryFolder folder("numdate-weeks");
    const std::string path = folder.file("weeks");
    // The script stands in double quotes for the shell, so its own strings use single quotes, and
    // the path must contain neither. The line breaks and leading blanks are Python's block
    // structure.
    const std::string cmd = std::string("/usr/bin/python3 -c \"import datetime\nd=datetime.date(1990,1,1)\n"
                                        "with open('") + path + "','w') as f:\n"
                            " while d.year<=2030:\n"
                            "  f.write('%d %d %d %d\\n'%(d.year,d.month,d.day,d.isocalendar()[1])); d+=datetime.timedelta(1)\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    int y, m, d, week, days = 0;
    while (std::fscanf(f, "%d %d %d %d", &y, &m, &d, &week) == 4) {
        // Stops at the first day that differs, naming it.
        ASSERT_EQ(evdiwk(Date(y, m, d).b), week) << y << "-" << m << "-" << d;
        ++days;
    }
    std::fclose(f);
    // 41 years of 365 days and 10 leap days make 14975, so an empty or shortened file cannot pass.
    EXPECT_EQ(days, 14975);
}
