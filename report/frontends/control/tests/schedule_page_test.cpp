// The Scheduling Options page: JobSchedule texts read into a start and a repetition, written
// again from what the page shows, and the apply's refusals.
#include <gtest/gtest.h>

#include <string>

#include "schedule_page.h"

namespace {

// Runs one table through ParseSchedule. A readable text has every part of its result compared, a
// refused one only the false answer and the untouched default. A text without "every" must give
// count 0 and unit -1, the pair that stands for no repetition.
TEST(SchedulePage, ReadsTheTextsItCanAndRefusesTheOthers)
{
    // The accepted rows mark what is tolerated: either letter case, one stray character between
    // month and day, day 00 and the year 1965. The refused rows sit just past the limits: 1964,
    // hour 24, minute 60, day 32, counts 0 and 1000, a singular "hour", a shortened month, a
    // missing year.
    struct row {
        const char *text;
        bool read;
        schedule_moment start;
        int count, unit;
    } rows[] = {
        {"every 2 hours from 09:05 March05,2031", true, {2031, 3, 5, 9, 5}, 2, 1},
        {"EVERY 2 HOURS FROM 09:05 MARCH05,2031", true, {2031, 3, 5, 9, 5}, 2, 1},
        {"09:05 Marchx05,2031", true, {2031, 3, 5, 9, 5}, 0, -1},
        {"23:59 december00,1965", true, {1965, 12, 0, 23, 59}, 0, -1},
        {"every 15 minutes from 10:00 May01,2030", true, {2030, 5, 1, 10, 0}, 15, 0},
        {"every 1 hour from 09:05 March05,2031", false, {}, 0, 0},
        {"every 0 hours from 09:05 March05,2031", false, {}, 0, 0},
        {"every 1000 days from 09:05 March05,2031", false, {}, 0, 0},
        {"09:05 Mar05,2031", false, {}, 0, 0},
        {"09:05 March05,1964", false, {}, 0, 0},
        {"24:00 March05,2031", false, {}, 0, 0},
        {"09:60 March05,2031", false, {}, 0, 0},
        {"09:05 March32,2031", false, {}, 0, 0},
        {"09:05 March05", false, {}, 0, 0},
    };
    for (const row &r : rows) {
        // A fresh page for each row, so that values left by an earlier text cannot hide what this
        // one did.
        CRunnerScdPropPage page;
        page.schedule_text = r.text;
        ASSERT_EQ(page.ParseSchedule(), r.read) << r.text;
        if (!r.read) {
            EXPECT_TRUE(page.start_immediately) << "unread, the members stay: " << r.text;
            continue;
        }
        EXPECT_FALSE(page.start_immediately);
        EXPECT_EQ(page.start.year, r.start.year) << r.text;
        EXPECT_EQ(page.start.month, r.start.month) << r.text;
        EXPECT_EQ(page.start.day, r.start.day) << r.text;
        EXPECT_EQ(page.start.hour, r.start.hour) << r.text;
        EXPECT_EQ(page.start.minute, r.start.minute) << r.text;
        EXPECT_EQ(page.repeat_count, r.count) << r.text;
        EXPECT_EQ(page.repeat_unit, r.unit) << r.text;
    }
}

// The page's fields after loading, an apply without a change, and one after a click on "At".
TEST(SchedulePage, WritesNothingUnchangedAndTheSameTextAfterAChange)
{
    CRunnerScdPropPage page;
    int count = 0, unit = 0;
    page.Load("", &count, &unit);
    EXPECT_TRUE(page.start_immediately);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(unit, 1) << "Hour(s)";

    CRunnerScdPropPage loaded;
    loaded.Load("every 2 hours from 09:05 March05,2031", &count, &unit);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(unit, 1);
    CLocaleTimeEdit time;
    CLocaleDateEdit date;
    time.SetTime(loaded.start.hour, loaded.start.minute);
    date.SetDate(loaded.start.day, loaded.start.month, loaded.start.year);
    // Leaves both fields as they are after loading, so the first Apply finds no edit in them.
    time.ClearModified();
    date.ClearModified();
    const schedule_moment now{2030, 6, 1, 12, 0, 30};
    // The "?" shows that Apply itself empties the string when it has nothing to write.
    std::string written = "?";
    EXPECT_EQ(loaded.Apply(false, true, count, unit, time, date, now, &written), 0);
    EXPECT_EQ(written, "") << "nothing changed: nothing written";
    loaded.changed = true;   // "At" clicked
    EXPECT_EQ(loaded.Apply(false, true, count, unit, time, date, now, &written), 0);
    EXPECT_EQ(written, "every 2 hours from 09:05 March05,2031");
    EXPECT_EQ(loaded.Apply(false, true, 3, unit, time, date, now, &written), 0);
    EXPECT_EQ(written, "every 3 hours from 09:05 March05,2031") << "only the count changed";

    // immediately, every 15 minutes: the moment of the apply is the start
    EXPECT_EQ(loaded.Apply(true, true, 15, 0, time, date, now, &written), 0);
    // The present is 12:00:30, but the text holds no seconds, so the start is written as 12:00.
    EXPECT_EQ(written, "every 15 minutes from 12:00 June01,2030");
    // a start in the present minute after its first second is past
    time.SetTime(12, 0);
    date.SetDate(1, 6, 2030);
    EXPECT_EQ(loaded.Apply(false, false, 1, 1, time, date, now, &written), 4556);
    // The start is still the past one that gave 4556, yet the answer is 1: the count is judged
    // before the start, even with the repetition switched off.
    EXPECT_EQ(loaded.Apply(false, false, 1000, 1, time, date, now, &written), 1) << "a count beyond 999";
}

// What the page writes it reads back, start and repetition alike.
TEST(SchedulePage, ReadsBackWhatItWrote)
{
    // -1 is no repetition, 0 to 4 are the units.
    for (int unit = -1; unit <= 4; ++unit) {
        CRunnerScdPropPage page;
        page.start_immediately = false;
        // One-digit day, hour and minute put the zero padding to the test: unit 1 should read
        // "every 7 hours from 08:03 November07,2031".
        page.start = schedule_moment{2031, 11, 7, 8, 3, 0};
        page.repeat_unit = unit;
        page.repeat_count = unit < 0 ? 0 : 7;
        CRunnerScdPropPage again;
        // The present passed here is all zeros, so the month and minute checked below can only
        // come from the page's own start.
        again.schedule_text = page.FormatSchedule(schedule_moment{});
        ASSERT_TRUE(again.ParseSchedule()) << again.schedule_text;
        EXPECT_EQ(again.start.month, 11);
        EXPECT_EQ(again.start.minute, 3);
        EXPECT_EQ(again.repeat_unit, unit) << again.schedule_text;
        EXPECT_EQ(again.repeat_count, page.repeat_count);
    }
}

}  // namespace
