// Calendar extension files: eras and adjustment entries continuing the built-in tables, files
// that are damaged or not extension files ignored, the lunar cycle's day split, and the
// generator's file of Japanese eras read as ICU counts them.
#include "calendar_files.h"
#include "calendars.h"

#include "run_command.h"
#include "temporary_folder.h"

#include <unicode/ucal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace ulsm;

const EraRecord kBuiltIn[] = {{"One", "1", "", "", 100, 199}, {"Two", "2", "", "", 200, 299}, {"Three", "3", "", "", 300, 0}};
const int32_t kAdjustments[][3] = {{7, 8, 9}};
const CalendarRecord kCalendar{"Testcal", kBuiltIn, 3, nullptr, 0, nullptr, 0, kAdjustments, 1};

class CalendarFiles : public ::testing::Test {
protected:
    void SetUp() override { setenv("KILVORAN", folder.str().c_str(), 1); }
    void TearDown() override { unsetenv("KILVORAN"); }
    void write(const std::string &bytes)
    {
        std::ofstream(folder.file("lxecalTestcal.nlb"), std::ios::binary | std::ios::trunc) << bytes;
    }
    TemporaryFolder folder{"ulsmere-calendar"};
};

TEST_F(CalendarFiles, FileErasAndAdjustmentsContinueTheBuiltInTables)
{
    EraFetch e;
    ASSERT_TRUE(fetch_era(&kCalendar, 2, &e));
    EXPECT_EQ(e.last_day, 0) << "without a file the last era runs on";
    EXPECT_FALSE(fetch_era(&kCalendar, 3, &e));

    const EraRecord file_eras[] = {{"Four", "4", "Quatre", "IV", 400, 499}, {"Five", "5", "", "", 500, 0}};
    const int32_t file_adjustments[][3] = {{-1, 2, -3}, {4, 5, 6}};
    write(calendar_file_bytes(file_eras, 2, file_adjustments, 2));
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(fetch_era(&kCalendar, i, &e)) << i;
    EXPECT_FALSE(fetch_era(&kCalendar, 5, &e));
    EXPECT_FALSE(fetch_era(&kCalendar, -1, &e));
    ASSERT_TRUE(fetch_era(&kCalendar, 2, &e));
    EXPECT_EQ(e.last_day, 399) << "the last built-in era ends the day before the file's first";
    ASSERT_TRUE(fetch_era(&kCalendar, 3, &e));
    EXPECT_EQ(e.name, "Four");
    EXPECT_EQ(e.abbreviation, "4");
    EXPECT_EQ(e.second_name, "Quatre");
    EXPECT_EQ(e.second_abbreviation, "IV");
    EXPECT_EQ(e.first_day, 400);
    EXPECT_EQ(e.last_day, 499);

    int32_t a[3];
    ASSERT_TRUE(fetch_adjustment(&kCalendar, 0, a));
    EXPECT_EQ(a[0], 7);
    ASSERT_TRUE(fetch_adjustment(&kCalendar, 1, a)) << "the file's first entry, after its eras";
    EXPECT_EQ(a[0], -1);
    EXPECT_EQ(a[2], -3);
    ASSERT_TRUE(fetch_adjustment(&kCalendar, 2, a));
    EXPECT_EQ(a[1], 5);
    EXPECT_FALSE(fetch_adjustment(&kCalendar, 3, a));

    const CalendarRecord no_eras{"Testcal", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};
    EXPECT_FALSE(fetch_era(&no_eras, 0, &e)) << "no built-in era: the file is not read";
}

TEST_F(CalendarFiles, DamagedFilesAreIgnored)
{
    const EraRecord file_eras[] = {{"Four", "4", "", "", 400, 0}};
    const std::string good = calendar_file_bytes(file_eras, 1, nullptr, 0);
    struct {
        const char *what;
        size_t at;
        unsigned char value;
    } cases[] = {{"a magic number other than 12345678", 0, 0x4F},
                 {"more eras than the file holds", 4, 2},
                 {"more adjustments than the file holds", 6, 1},
                 {"a name length past its slot", 8 + 94, 31},
                 {"a length longer than its text", 8 + 95, 5}};
    for (const auto &c : cases) {
        std::string bad = good;
        bad[c.at] = char(c.value);
        write(bad);
        EraFetch e;
        EXPECT_FALSE(fetch_era(&kCalendar, 3, &e)) << c.what;
        ASSERT_TRUE(fetch_era(&kCalendar, 2, &e));
        if (c.at < 8) {
            EXPECT_EQ(e.last_day, 0) << c.what;
        }
    }
    write(good.substr(0, good.size() - 1));
    EraFetch e;
    EXPECT_FALSE(fetch_era(&kCalendar, 3, &e)) << "a file one byte short";

    // No day comes before the lowest day number, so the last built-in era cannot end on it.
    const EraRecord first_day_lowest[] = {{"Four", "4", "", "", INT32_MIN, 0}};
    write(calendar_file_bytes(first_day_lowest, 1, nullptr, 0));
    EXPECT_FALSE(fetch_era(&kCalendar, 3, &e)) << "an era beginning on the lowest day number";
    ASSERT_TRUE(fetch_era(&kCalendar, 2, &e));
    EXPECT_EQ(e.last_day, 0) << "the last built-in era keeps its own end";
}

TEST(LunarDays, CycleSplit)
{
    const LunarYear years[] = {{1, 1, 354}, {2, 355, 709}};
    const LunarMonth months[] = {{1, 1, 30}, {2, 31, 59}, {12, 326, 355}};
    const CalendarRecord lunar{"Lunar", nullptr, 0, years, 2, months, 3, nullptr, 0};
    uint8_t month;
    uint16_t day, year;
    int32_t error = 0;
    ASSERT_TRUE(lunar_day_split(&lunar, 1948440, 0, &month, &day, &year, &error));
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 1);
    EXPECT_EQ(year, 1);
    ASSERT_TRUE(lunar_day_split(&lunar, 1948440 + 10631, 0, &month, &day, &year, &error));
    EXPECT_EQ(year, 31);
    ASSERT_TRUE(lunar_day_split(&lunar, 1948440, 31, &month, &day, nullptr, &error));
    EXPECT_EQ(month, 2);
    EXPECT_EQ(day, 2);
    EXPECT_FALSE(lunar_day_split(&lunar, 1948440 + 800, 0, &month, &day, &year, &error));
    EXPECT_EQ(error, 84);
    EXPECT_FALSE(lunar_day_split(&lunar, 1948440 + 100, 0, &month, &day, &year, &error));
    EXPECT_EQ(error, 82);
    EXPECT_FALSE(lunar_day_split(&lunar, 1948439, 0, &month, &day, &year, &error)) << "before the cycle";
    EXPECT_EQ(error, 84);
}

TEST(GeneratedCalendarFiles, JapaneseErasAfterHeiseiAgreeWithIcu)
{
    TemporaryFolder folder("ulsmere-lxgen");
    int status = -1;
    run_command(std::string("'") + LXGEN + "' calendars " + folder.str(), &status);
    ASSERT_EQ(status, 0);
    setenv("KILVORAN", folder.str().c_str(), 1);
    EXPECT_EQ(calendar_era_abbreviation(kJapaneseImperial, 3), "H");
    EXPECT_FALSE(calendar_era_abbreviation(kJapaneseImperial, 4).empty()) << "ICU knows the era after Heisei";
    UErrorCode icu_status = U_ZERO_ERROR;
    const UChar utc[] = {'U', 'T', 'C', 0};
    UCalendar *cal = ucal_open(utc, -1, "en@calendar=japanese", UCAL_DEFAULT, &icu_status);
    ASSERT_TRUE(U_SUCCESS(icu_status));
    for (int32_t day = day_number(2019, 4, 25); day < day_number(2040, 1, 1); day += 97) {
        DateContext context;
        date_start(&context, nullptr, nullptr, nullptr);
        Date g, ours;
        ASSERT_TRUE(date_of_day_number(&context, day, &g));
        int32_t era = -5, error = 0;
        ASSERT_TRUE(calendar_convert(kJapaneseImperial, &ours, g, 0, &era, &error)) << error;
        ucal_setMillis(cal, double(day - 2440588) * 86400000.0, &icu_status);
        EXPECT_EQ(era + 232, ucal_get(cal, UCAL_ERA, &icu_status)) << g.year << "-" << int(g.month) << "-" << int(g.day);
        EXPECT_EQ(ours.year, ucal_get(cal, UCAL_YEAR, &icu_status));
    }
    ucal_close(cal);
    unsetenv("KILVORAN");
}

}  // namespace
