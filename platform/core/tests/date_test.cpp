// DATE services of the core library: compiled masks both ways, RR years, validity, and a
// comparison with PostgreSQL's to_char and to_date over random dates from 1583 on (where
// both calendars are Gregorian) and Julian days across the 1582 change.
#include "core.h"
#include "postgres_connection.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Mask {
    uint8_t form[CORE_DATE_MASK_SIZE];
    explicit Mask(const char *mask) { EXPECT_EQ(core_date_mask_compile(mask, std::strlen(mask), form), 0) << mask; }
};

void make(uint8_t date[7], int y, int m, int d, int hh = 0, int mi = 0, int ss = 0)
{
    core_date_record r{static_cast<int16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d),
                       static_cast<uint8_t>(hh), static_cast<uint8_t>(mi), static_cast<uint8_t>(ss)};
    core_date_from_record(&r, date);
}

std::string format(const uint8_t date[7], const char *mask)
{
    uint8_t internal[8];
    core_date_to_internal(date, internal);
    char out[CORE_DATE_MASK_SIZE];
    const int n = core_internal_date_to_text(internal, mask ? Mask(mask).form : nullptr, out, sizeof out);
    return std::string(out, static_cast<size_t>(n));
}

std::string iso(const uint8_t date[7])
{
    return format(date, "YYYY-MM-DD HH24:MI:SS");
}

} // namespace

TEST(CoreDate, MasksBothWaysWithRrYears)
{
    uint8_t d[7];
    make(d, 1997, 3, 5, 13, 4, 5);
    EXPECT_EQ(format(d, nullptr), "05-MAR-97");
    EXPECT_EQ(format(d, "RR/MM/DD"), "97/03/05");
    EXPECT_EQ(format(d, "YYYY-MM-DD"), "1997-03-05");
    struct Rr {
        const char *text;
        int current_year;
        const char *date;
    } rr[] = {{"05-03-97", 2026, "1997-03-05 00:00:00"}, {"05-03-05", 2026, "2005-03-05 00:00:00"},
              {"05-03-49", 2026, "2049-03-05 00:00:00"}, {"05-03-50", 2026, "1950-03-05 00:00:00"},
              {"05-03-97", 2060, "2097-03-05 00:00:00"}, {"05-03-05", 2060, "2105-03-05 00:00:00"}};
    for (const auto &c : rr) {
        uint8_t out[7];
        ASSERT_EQ(core_text_to_date_at(c.text, std::strlen(c.text), Mask("DD-MM-RR").form, c.current_year, 1, out), 0);
        EXPECT_EQ(iso(out), c.date) << c.text << " in " << c.current_year;
    }
    uint8_t out[7];
    EXPECT_EQ(core_text_to_date("31-FEB-1997", 11, Mask("DD-MON-YYYY").form, out), 1839);
    EXPECT_EQ(core_text_to_date("05-MAR-97", 9, nullptr, out), 0);

    EXPECT_EQ(core_date_is_valid(d), 0);
    make(d, 1997, 2, 29);
    EXPECT_NE(core_date_is_valid(d), 0);
    make(d, 1582, 10, 10);
    EXPECT_NE(core_date_is_valid(d), 0);
    uint8_t junk[7] = {0, 0, 13, 40, 0, 99, 99};
    EXPECT_NE(core_date_is_valid(junk), 0);
    uint8_t internal[8] = {0x10, 0x27, 1, 1, 0, 0, 0, 0};  // year 10000
    char text[16];
    EXPECT_EQ(core_internal_date_to_text(internal, nullptr, text, sizeof text), 0);

    // A mask whose compiled form would pass 255 bytes is refused.
    const std::string huge(300, '-');
    uint8_t form[CORE_DATE_MASK_SIZE];
    EXPECT_NE(core_date_mask_compile(huge.data(), huge.size(), form), 0);
    core_date_record now;
    EXPECT_EQ(core_current_date(&now), 0);
    EXPECT_GE(now.year, 2024);
    uint8_t today[7];
    EXPECT_EQ(core_current_date_value(today), 0);
    EXPECT_EQ(core_date_is_valid(today), 0);
    uint8_t record_day[7];
    make(record_day, now.year, now.month, now.day);
    EXPECT_EQ(format(today, "YYYY-MM-DD"), format(record_day, "YYYY-MM-DD"));
}

TEST(CoreDate, SevenByteDatesAsText)
{
    const uint8_t noon_1997[7] = {119, 197, 3, 5, 13, 5, 6};
    const uint8_t last_second_1999[7] = {119, 199, 12, 31, 24, 60, 60};
    const uint8_t leap_2000[7] = {120, 100, 2, 29, 1, 1, 1};
    const uint8_t bc_44[7] = {100, 56, 3, 15, 1, 1, 1};
    struct Case {
        const uint8_t *date;
        const char *mask;
        const char *text;
    } cases[] = {
        {noon_1997, nullptr, "05-MAR-97"},
        {noon_1997, "HH24:MI:SS", "12:04:05"},
        {last_second_1999, "YYYY-MM-DD HH24:MI:SS", "1999-12-31 23:59:59"},
        {leap_2000, "DD-MON-YYYY", "29-FEB-2000"},
        {bc_44, "SYYYY-MM-DD", "-0044-03-15"},
    };
    for (const Case &c : cases) {
        char out[64];
        const int n = core_date_to_text(c.date, c.mask, out, sizeof out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.text) << (c.mask ? c.mask : "default");
    }
    // The text is cut at the room given.
    char room[5];
    EXPECT_EQ(std::string(room, static_cast<size_t>(core_date_to_text(noon_1997, nullptr, room, sizeof room))), "05-MA");
}

TEST(CoreDate, AgreesWithPostgresToCharAndToDate)
{
    TestPgConnection connection = connect_test_postgres();
    ASSERT_NE(connection, nullptr);
    PGconn *pg = connection.get();

    std::mt19937 rng(1997);
    std::vector<std::array<int, 6>> dates;
    std::string list;
    for (int i = 0; i < 400; ++i) {
        int y = std::uniform_int_distribution<int>(1583, 4712)(rng);
        if (i % 4 == 0)
            y = std::uniform_int_distribution<int>(1970, 2049)(rng);  // the RR window both share
        const int m = std::uniform_int_distribution<int>(1, 12)(rng);
        const int d = std::uniform_int_distribution<int>(1, 28)(rng) + (i % 7 == 0 ? 3 : 0);
        uint8_t probe[7];
        make(probe, y, m, d);
        if (core_date_is_valid(probe) != 0)
            continue;
        dates.push_back({y, m, d, std::uniform_int_distribution<int>(0, 23)(rng),
                         std::uniform_int_distribution<int>(0, 59)(rng),
                         std::uniform_int_distribution<int>(0, 59)(rng)});
    }
    // Julian days: both sides of the calendar change are printed by us; PostgreSQL only
    // knows the Gregorian side, so its rows start at 1582-10-15.
    dates.push_back({1582, 10, 15, 0, 0, 0});
    dates.push_back({1582, 10, 16, 0, 0, 0});
    for (const auto &t : dates) {
        char s[64];
        std::snprintf(s, sizeof s, "%s'%04d-%02d-%02d %02d:%02d:%02d'", list.empty() ? "" : ",", t[0], t[1],
                      t[2], t[3], t[4], t[5]);
        list += s;
    }
    const char *masks[] = {"DD-MON-YY", "MONTH", "Month", "fmMonth", "DDTH", "ddth", "J", "YYYY",
                           "HH24:MI:SS", "DD-MON-YYYY HH24:MI:SS", "Dy DD Mon YYYY",
                           "DAY", "fmDay", "DDD", "Q", "HH12 AM", "MM/DD/YYYY"};
    int compared = 0;
    for (const char *mask : masks) {
        const std::string sql = std::string("select to_char(t, '") + mask +
                                "') from unnest(array[" + list + "]::timestamp[]) with ordinality as u(t, n) order by n";
        PGresult *res = PQexec(pg, sql.c_str());
        ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg);
        ASSERT_EQ(PQntuples(res), static_cast<int>(dates.size()));
        for (size_t i = 0; i < dates.size(); ++i) {
            const auto &t = dates[i];
            uint8_t d[7];
            make(d, t[0], t[1], t[2], t[3], t[4], t[5]);
            EXPECT_EQ(format(d, mask), PQgetvalue(res, static_cast<int>(i), 0)) << iso(d) << " / " << mask;
            ++compared;
        }
        PQclear(res);
    }
    EXPECT_GT(compared, 5000);

    // Text back to dates: PostgreSQL prints, both read it.
    const char *read_masks[] = {"DD-MON-YYYY HH24:MI:SS", "J", "YYYYMMDD", "fmMonth DD, YYYY",
                                "DD-MON-RR", "DDTH Mon YYYY"};
    for (const char *mask : read_masks) {
        const std::string sql = std::string("select x, to_char(to_date(x, '") + mask +
                                "'), 'YYYY-MM-DD HH24:MI:SS') from (select to_char(t, '" + mask +
                                "') x, n from unnest(array[" + list +
                                "]::timestamp[]) with ordinality as u(t, n)) s order by n";
        PGresult *res = PQexec(pg, sql.c_str());
        ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg);
        const Mask compiled(mask);
        for (int i = 0; i < PQntuples(res); ++i) {
            const char *text = PQgetvalue(res, i, 0);
            const std::string theirs = PQgetvalue(res, i, 1);
            // PostgreSQL's to_date drops the time; read it back at midnight.
            if (std::strstr(mask, "RR") && (theirs < "1970" || theirs >= "2050"))
                continue;  // outside the shared window of the two RR rules
            uint8_t d[7];
            ASSERT_EQ(core_text_to_date_at(text, std::strlen(text), compiled.form, 2026, 6, d), 0)
                << text << " / " << mask;
            std::string ours = iso(d).substr(0, 10) + " 00:00:00";
            EXPECT_EQ(ours, theirs) << text << " / " << mask;
        }
        PQclear(res);
    }

    // The deliberate differences, one row each, with both sides' exact output.
    struct Difference {
        const char *sql;       // PostgreSQL's side
        const char *postgres;
        const char *text, *mask;  // our side: text read (or null: print 1997-03-21)
        const char *ours;
    } differences[] = {
        // YY takes the current century (2026: 2097); PostgreSQL the year nearest 2020.
        {"to_char(to_date('05-MAR-97','DD-MON-YY'),'YYYY-MM-DD')", "1997-03-05", "05-MAR-97",
         "DD-MON-YY", "2097-03-05 00:00:00"},
        // Julian days before 15 October 1582 are Julian-calendar dates; PostgreSQL's calendar
        // is Gregorian throughout.
        {"to_char(to_date('2299160','J'),'YYYY-MM-DD')", "1582-10-14", "2299160", "J",
         "1582-10-04 00:00:00"},
        // SP spells numbers; PostgreSQL does not implement SP.
        {"to_char(date '1997-03-21','DDSPTH')", "21TH", nullptr, "DDSPTH", "TWENTY-FIRST"},
        // Case follows the element's own letters: DDth prints 21ST; PostgreSQL takes the
        // suffix's case.
        {"to_char(date '1997-03-21','DDth')", "21st", nullptr, "DDth", "21ST"},
    };
    for (const auto &d : differences) {
        PGresult *res = PQexec(pg, (std::string("select ") + d.sql).c_str());
        ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg);
        EXPECT_EQ(std::string(PQgetvalue(res, 0, 0)), d.postgres) << d.sql;
        PQclear(res);
        if (d.text) {
            uint8_t date[7];
            ASSERT_EQ(core_text_to_date_at(d.text, std::strlen(d.text), Mask(d.mask).form, 2026, 6, date), 0);
            EXPECT_EQ(iso(date), d.ours) << d.text;
        } else {
            uint8_t date[7];
            make(date, 1997, 3, 21);
            EXPECT_EQ(format(date, d.mask), d.ours) << d.mask;
        }
    }
}

TEST(CoreDate, AddsSecondsAcrossDaysMonthsAndLeapYears)
{
    struct Case {
        core_date_record from;
        int32_t seconds;
        core_date_record to;
    } cases[] = {
        {{2026, 12, 31, 23, 59, 50}, 11, {2027, 1, 1, 0, 0, 1}},
        {{2024, 2, 28, 12, 0, 0}, 86400, {2024, 2, 29, 12, 0, 0}},
        {{2023, 2, 28, 12, 0, 0}, 86400, {2023, 3, 1, 12, 0, 0}},
        {{1970, 1, 1, 0, 0, 0}, 1767225600, {2026, 1, 1, 0, 0, 0}},
        {{2000, 3, 1, 0, 0, 0}, -1, {2000, 2, 29, 23, 59, 59}},
    };
    for (const Case &c : cases) {
        core_date_record out{};
        ASSERT_EQ(core_date_add_seconds(&out, &c.from, c.seconds), 0);
        EXPECT_EQ(out.year, c.to.year);
        EXPECT_EQ(out.month, c.to.month);
        EXPECT_EQ(out.day, c.to.day);
        EXPECT_EQ(out.hour, c.to.hour);
        EXPECT_EQ(out.minute, c.to.minute);
        EXPECT_EQ(out.second, c.to.second) << c.seconds;
    }
}

// Compiled masks of plain elements take a short road of their own; over every kind of date
// (leap days, year 0, the last year, the days of the 1582 change, years before 0, damaged
// times) and masks in each case and with cut room, it must write what the general formatter
// writes from the mask's text.
TEST(CoreDate, CompiledPlainMasksWriteAsTheGeneralFormatter)
{
    const char *masks[] = {"DD-MON-YYYY HH24:MI:SS", "dd-mon-yyyy", "Dd Mon Yy", "mon", "Mon", "YYYY-MM-DD",
                           "HH:MI:SS", "HH24\"h\"MI", "DD.MM.YYYY", "DD-MON-YYYY HH24:MI", "MM/DD/YY",
                           "\"day \"DD\" of \"MON", "DD-MONTH-YYYY", "DDTH MON", "SYYYY-MM-DD", "Day DD", nullptr};
    // A mask whose rows fill the whole compiled area, one with room for a short program only.
    std::string full, near_full;
    for (int k = 0; k < 35; ++k) full += "DD-";
    near_full = full + "YYYY";
    full += "YYYYMISS";
    masks[std::size(masks) - 1] = full.c_str();
    const std::string more[] = {near_full};
    struct When {
        int y, m, d, hh, mi, ss;
    } dates[] = {{2020, 1, 1, 0, 0, 37},  {2000, 2, 29, 23, 59, 59}, {1900, 2, 28, 12, 0, 0}, {0, 1, 1, 0, 0, 0},
                 {4712, 12, 31, 11, 30, 1}, {1582, 10, 4, 1, 2, 3},  {1582, 10, 15, 1, 2, 3}, {-44, 3, 15, 0, 0, 0},
                 {1999, 12, 31, 13, 5, 6}, {2023, 7, 9, 0, 1, 0}};
    for (const When &w : dates) {
        uint8_t date[7];
        make(date, w.y, w.m, w.d, w.hh, w.mi, w.ss);
        uint8_t internal[8];
        core_date_to_internal(date, internal);
        std::vector<const char *> all(std::begin(masks), std::end(masks));
        for (const std::string &m : more) all.push_back(m.c_str());
        for (const char *mask : all) {
            const Mask compiled(mask);
            for (size_t room : {size_t(256), size_t(5), size_t(0)}) {
                char general[256] = {}, fast[256] = {};
                int error = 0;
                const int g = numdate::evdtoc(general, room, date, mask, numdate::evd_english(), &error);
                const int f = core_internal_date_to_text(internal, compiled.form, fast, room);
                EXPECT_EQ(std::string(fast, static_cast<size_t>(f)), error ? std::string() : std::string(general, size_t(g)))
                    << mask << " " << w.y << "-" << w.m << "-" << w.d << " room " << room;
            }
        }
    }
    // A time of day out of range is refused whichever road the mask takes.
    uint8_t damaged[8] = {};
    const int16_t year = 2020;
    std::memcpy(damaged, &year, 2);
    damaged[2] = 1;
    damaged[3] = 1;
    damaged[4] = 24;
    char out[64];
    EXPECT_EQ(core_internal_date_to_text(damaged, Mask("DD-MON-YYYY HH24:MI:SS").form, out, sizeof out), 0);
    damaged[4] = 0;
    damaged[3] = 32;
    EXPECT_EQ(core_internal_date_to_text(damaged, Mask("DD-MON-YYYY").form, out, sizeof out), 0);
}
