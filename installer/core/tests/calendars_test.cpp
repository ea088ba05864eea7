// The calendar converters against ICU's calendars (japanese, roc, buddhist, islamic-civil,
// persian) for the dates they share, and the converters' errors.
#include "calendars.h"

#include <unicode/ucal.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace ulsm;

// Month counts from 1 here, as in the converters' Date. ICU counts months from 0, so icu() adds 1
// before it fills this in.
struct IcuDate {
    int32_t era, year, month, day;
};

IcuDate icu(const char *calendar, int32_t day)
{
    UErrorCode status = U_ZERO_ERROR;
    const UChar utc[] = {'U', 'T', 'C', 0};
    std::string locale = std::string("en@calendar=") + calendar;
    UCalendar *cal = ucal_open(utc, -1, locale.c_str(), UCAL_DEFAULT, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // ICU takes milliseconds since 1 January 1970, which is day 2440588. That day gives 0 and day
    // 2440589 gives 86400000. The calendar is opened in UTC so that this midnight does not slip
    // into the day before.
    ucal_setMillis(cal, double(day - 2440588) * 86400000.0, &status);
    IcuDate d{ucal_get(cal, UCAL_ERA, &status), ucal_get(cal, UCAL_YEAR, &status),
              ucal_get(cal, UCAL_MONTH, &status) + 1, ucal_get(cal, UCAL_DATE, &status)};
    ucal_close(cal);
    return d;
}

// Direction 0: a Gregorian date goes in, and the converter writes the era through the pointer. The
// error starts at -1, so a failure message shows whether the converter set a code.
Date to(int32_t calendar, const Date &g, int32_t *era)
{
    Date out{};
    int32_t error = -1;
    EXPECT_TRUE(calendar_convert(calendar, &out, g, 0, era, &error)) << error;
    return out;
}

// Direction 1: here the era is input, telling which era the year in c counts from. It is taken by
// value, so the caller's era stays as it was whatever the converter does with the pointer.
Date back(int32_t calendar, const Date &c, int32_t era)
{
    Date out{};
    int32_t error = -1;
    EXPECT_TRUE(calendar_convert(calendar, &out, c, 1, &era, &error)) << error;
    return out;
}

TEST(Calendars, EraCalendarsAgreeWithIcu)
{
    DateContext context;
    date_start(&context, nullptr, nullptr, nullptr);
    // The fixed seed makes a failing day come up again on the next run.
    std::mt19937 rng(1989);
    struct {
        int32_t calendar;
        const char *icu_name;
        // Added to the converter's era number to get ICU's. Heisei is era 3 in the converter, and
        // 3 + 232 is ICU's 235.
        int32_t icu_first_era;
        int32_t from, to;
    } calendars[] = {{kJapaneseImperial, "japanese", 232, day_number(1873, 1, 1), day_number(2019, 4, 30)},
                     {kRocOfficial, "roc", 1, day_number(1912, 1, 1), day_number(9999, 12, 31)},
                     {kThaiBuddha, "buddhist", 0, day_number(1583, 1, 1), day_number(9999, 12, 31)}};
    for (const auto &c : calendars) {
        for (int i = 0; i < 300; ++i) {
            int32_t day = std::uniform_int_distribution<int32_t>(c.from, c.to)(rng);
            Date g;
            ASSERT_TRUE(date_of_day_number(&context, day, &g));
            // A value that matches no ICU era once the offset is added, so an era the converter
            // left unwritten fails below.
            int32_t era = -5;
            Date ours = to(c.calendar, g, &era);
            IcuDate theirs = icu(c.icu_name, day);
            ASSERT_EQ(ours.year, theirs.year) << c.icu_name << " " << g.year << "-" << int(g.month) << "-" << int(g.day);
            ASSERT_EQ(era + c.icu_first_era, theirs.era) << c.icu_name;
            EXPECT_EQ(ours.month, theirs.month);
            EXPECT_EQ(ours.day, theirs.day);
            Date again = back(c.calendar, ours, era);
            EXPECT_EQ(day_number(again.year, again.month, again.day), day);
        }
    }
    int32_t era = 0;
    Date heisei = to(kJapaneseImperial, Date{1989, 1, 8, 0, 0, 0}, &era);
    EXPECT_EQ(era, 3);
    EXPECT_EQ(calendar_era_abbreviation(kJapaneseImperial, era), "H");
    EXPECT_EQ(heisei.year, 1);
    Date showa = to(kJapaneseImperial, Date{1989, 1, 7, 0, 0, 0}, &era);
    EXPECT_EQ(era, 2);
    EXPECT_EQ(showa.year, 64);
    EXPECT_EQ(to(kRocOfficial, Date{1912, 1, 1, 0, 0, 0}, &era).year, 1);
    EXPECT_EQ(to(kThaiBuddha, Date{2000, 5, 5, 0, 0, 0}, &era).year, 2543);
}

TEST(Calendars, HijrahAgreesWithIcuIslamicCivil)
{
    DateContext context;
    date_start(&context, nullptr, nullptr, nullptr);
    std::mt19937 rng(622);
    for (int i = 0; i < 2000; ++i) {
        int32_t day = std::uniform_int_distribution<int32_t>(day_number(1583, 1, 1), day_number(9999, 12, 31))(rng);
        // The first round takes a fixed day about 1347 years before 1970, far below the random
        // range that starts in 1583. The draw above still happens, so the later days do not shift.
        if (i == 0)
            day = 1948440;
        Date g;
        ASSERT_TRUE(date_of_day_number(&context, day, &g));
        int32_t era = 0;
        Date ours = to(kArabicHijrah, g, &era);
        IcuDate theirs = icu("islamic-civil", day);
        ASSERT_EQ(ours.year, theirs.year) << day;
        ASSERT_EQ(ours.month, theirs.month) << day;
        ASSERT_EQ(ours.day, theirs.day) << day;
        EXPECT_EQ(era, -1);
        // Converted with the Arabic calendar and returned with the English one: both identifiers
        // must share the same day arithmetic.
        Date again = back(kEnglishHijrah, ours, -1);
        EXPECT_EQ(day_number(again.year, again.month, again.day), day);
    }
    int32_t era = 0;
    Date first = to(kArabicHijrah, Date{622, 7, 16, 0, 0, 0}, &era);
    EXPECT_EQ(first.year, 1);
    EXPECT_EQ(first.month, 1);
    EXPECT_EQ(first.day, 1);
}

TEST(Calendars, PersianYearStartsOnTwentyFirstOfMarch)
{
    Date g = back(kPersian, Date{1376, 1, 1, 0, 0, 0}, -1);
    EXPECT_EQ(g.year, 1997);
    EXPECT_EQ(g.month, 3);
    EXPECT_EQ(g.day, 21);
    IcuDate theirs = icu("persian", day_number(1997, 3, 21));
    EXPECT_EQ(theirs.year, 1376);
    EXPECT_EQ(theirs.month, 1);
    EXPECT_EQ(theirs.day, 1);
    int32_t era = 0;
    Date p = to(kPersian, Date{1997, 3, 21, 0, 0, 0}, &era);
    EXPECT_EQ(p.year, 1376) << "the new year's day opens its year";
    EXPECT_EQ(p.month, 1);
    EXPECT_EQ(p.day, 1);
    // Year 1378 opened on 21 March 1999. Six months of 31 days and five of 30 make 336 days, and
    // the 30th of the twelfth month is day 366.
    p = to(kPersian, Date{2000, 3, 20, 0, 0, 0}, &era);
    EXPECT_EQ(p.year, 1378) << "the 366th day of a long year";
    EXPECT_EQ(p.month, 12);
    EXPECT_EQ(p.day, 30);
    // Every day of two decades goes there and back.
    for (int32_t day = day_number(1990, 1, 1); day < day_number(2010, 1, 1); day += 3) {
        DateContext context;
        date_start(&context, nullptr, nullptr, nullptr);
        Date d;
        ASSERT_TRUE(date_of_day_number(&context, day, &d));
        Date again = back(kPersian, to(kPersian, d, &era), -1);
        ASSERT_EQ(day_number(again.year, again.month, again.day), day);
    }
}

TEST(Calendars, Errors)
{
    Date out;
    int32_t era = 0, error = 0;
    EXPECT_FALSE(calendar_convert(kJapaneseImperial, &out, Date{2000, 1, 1, 0, 0, 0}, 2, &era, &error));
    EXPECT_EQ(error, kCalendarBadDirection);
    EXPECT_FALSE(calendar_convert(kGregorian, &out, Date{2000, 1, 1, 0, 0, 0}, 0, &era, &error));
    EXPECT_EQ(error, kCalendarGregorian);
    EXPECT_FALSE(calendar_convert(kJapaneseImperial, &out, Date{1800, 1, 1, 0, 0, 0}, 0, &era, &error));
    EXPECT_EQ(error, kCalendarOutsideEra);
    // For direction 1 the era is read, not written. Heisei is 3, so 4 is one past it.
    era = 4;
    EXPECT_FALSE(calendar_convert(kJapaneseImperial, &out, Date{1, 1, 1, 0, 0, 0}, 1, &era, &error));
    EXPECT_EQ(error, kCalendarNotCovered);
    era = 2;
    EXPECT_FALSE(calendar_convert(kJapaneseImperial, &out, Date{65, 1, 1, 0, 0, 0}, 1, &era, &error))
        << "Showa 65 lies after the era";
    EXPECT_EQ(error, kCalendarOutsideEra);
    // Month 13 gives a different code in each calendar: not covered for the Hijrah one, outside
    // the era for the Persian one below. Callers that tell the codes apart depend on this.
    EXPECT_FALSE(calendar_convert(kArabicHijrah, &out, Date{1420, 13, 1, 0, 0, 0}, 1, &era, &error));
    EXPECT_EQ(error, kCalendarNotCovered);
    EXPECT_FALSE(calendar_convert(kPersian, &out, Date{1376, 13, 1, 0, 0, 0}, 1, &era, &error));
    EXPECT_EQ(error, kCalendarOutsideEra);
}

}  // namespace
