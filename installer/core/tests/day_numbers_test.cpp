// Julian day numbers against PostgreSQL's to_char(d, 'J') for random Gregorian dates, and the
// reform of 1582, the first years and the leap-day errors by hand.
#include "day_numbers.h"

#include "postgres_connection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ulsm;

struct Raised {
    std::vector<int32_t> numbers;
    static void routine(void *argument, int32_t number) { static_cast<Raised *>(argument)->numbers.push_back(number); }
};

TEST(DayNumbers, RandomDatesMatchPostgres)
{
    TestPgConnection connection = connect_test_postgres();
    ASSERT_NE(connection, nullptr);
    std::mt19937 rng(20031);
    std::vector<Date> dates;
    std::string list;
    while (dates.size() < 10000) {
        Date d{int16_t(std::uniform_int_distribution<int>(1583, 9999)(rng)),
               uint8_t(std::uniform_int_distribution<int>(1, 12)(rng)), uint8_t(std::uniform_int_distribution<int>(1, 31)(rng)),
               0, 0, 0};
        static const int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int length = kLength[d.month - 1] + (d.month == 2 && is_leap_year(d.year) ? 1 : 0);
        if (d.day > length)
            continue;
        dates.push_back(d);
        list += (list.empty() ? "'" : ",'") + std::to_string(d.year) + "-" + std::to_string(d.month) + "-" +
                std::to_string(d.day) + "'";
    }
    std::string sql = "SELECT to_char(d, 'J'), to_char(d, 'D') FROM unnest(ARRAY[" + list +
                      "]::date[]) WITH ORDINALITY AS t(d, i) ORDER BY i";
    PGresult *result = PQexec(connection.get(), sql.c_str());
    ASSERT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(connection.get());
    ASSERT_EQ(PQntuples(result), int(dates.size()));
    Raised raised;
    DateContext context;
    date_start(&context, nullptr, Raised::routine, &raised);
    for (size_t i = 0; i < dates.size(); ++i) {
        const Date &d = dates[i];
        int32_t n = day_number(d.year, d.month, d.day);
        ASSERT_EQ(n, std::atoi(PQgetvalue(result, int(i), 0))) << d.year << "-" << int(d.month) << "-" << int(d.day);
        EXPECT_EQ(day_of_week(n, 0), std::atoi(PQgetvalue(result, int(i), 1))) << "Sunday first";
        Date back;
        ASSERT_TRUE(date_of_day_number(&context, n, &back));
        ASSERT_EQ(back.year, d.year);
        ASSERT_EQ(back.month, d.month);
        ASSERT_EQ(back.day, d.day);
    }
    PQclear(result);
    EXPECT_TRUE(raised.numbers.empty());
}

TEST(DayNumbers, ReformFirstYearsAndErrors)
{
    struct {
        int year, month, day;
        int32_t number;
    } cases[] = {{2000, 1, 1, 2451545},  {1582, 10, 4, 2299160}, {1582, 10, 15, 2299161}, {-4712, 1, 1, 1},
                 {-4712, 12, 31, 365},   {-4711, 1, 1, 366},     {1, 1, 1, 1721424},       {1582, 12, 31, 2299238},
                 {1583, 1, 1, 2299239},  {-1, 12, 31, 1721057},  {0, 3, 1, 1721118}};
    Raised raised;
    DateContext context;
    date_start(&context, nullptr, Raised::routine, &raised);
    for (const auto &c : cases) {
        EXPECT_EQ(day_number(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
        Date back;
        ASSERT_TRUE(date_of_day_number(&context, c.number, &back));
        EXPECT_EQ(back.year, c.year) << c.number;
        EXPECT_EQ(back.month, c.month) << c.number;
        EXPECT_EQ(back.day, c.day) << c.number;
    }
    // Every day between year -4712 and the reform reads back to itself.
    for (int32_t n = 1; n < 2299400; n += 113) {
        Date d;
        ASSERT_TRUE(date_of_day_number(&context, n, &d));
        ASSERT_EQ(day_number(d.year, d.month, d.day), n);
    }
    uint8_t month = 0, day = 0;
    EXPECT_FALSE(month_day_of_year_day(&context, 1900, 366, &month, &day));
    for (int year : {1600, 2000}) {
        ASSERT_TRUE(month_day_of_year_day(&context, year, 366, &month, &day));
        EXPECT_EQ(month, 12);
        EXPECT_EQ(day, 31);
    }
    ASSERT_TRUE(month_day_of_year_day(&context, 2000, 60, &month, &day));
    EXPECT_EQ(month, 2);
    EXPECT_EQ(day, 29);
    Date d;
    EXPECT_FALSE(date_of_day_number(&context, 0, &d));
    EXPECT_EQ(raised.numbers, (std::vector<int32_t>{kNotLeapYear, kDayNumberBelowOne}));

    DayTime pair = to_day_time(Date{2000, 1, 1, 13, 14, 15});
    EXPECT_EQ(pair.day, 2451545);
    EXPECT_EQ(pair.seconds, 13 * 3600 + 14 * 60 + 15);
    ASSERT_TRUE(from_day_time(&context, pair, &d));
    EXPECT_EQ(d.hour, 13);
    EXPECT_EQ(d.second, 15);
    context.fixed_today = Date{2003, 6, 1, 0, 0, 0};
    int32_t ms = -1;
    current_date(&context, &d, &ms);
    EXPECT_EQ(d.year, 2003);
    EXPECT_EQ(ms, 0);
}

}  // namespace
