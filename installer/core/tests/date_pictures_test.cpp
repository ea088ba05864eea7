// Date pictures compiled to their byte code, and dates read with them: texts that PostgreSQL
// wrote with to_char are read as its to_timestamp reads them, and each error of the reader
// and the compiler is raised where it belongs.
#include "date_pictures.h"
#include "language_internal.h"

#include "postgres_connection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ulsm;

struct Raised {
    std::vector<int32_t> numbers;
    static void routine(void *argument, int32_t number) { static_cast<Raised *>(argument)->numbers.push_back(number); }
};

class DatePictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        lxinitc(&language_context, nullptr, nullptr, 0);
        lxhlntoid("", 0, &language, &language_context);
        date_start(&context, &language, Raised::routine, &raised);
    }
    std::vector<uint8_t> compile(const std::string &picture)
    {
        std::vector<uint8_t> out(256);
        size_t length = 0;
        if (!compile_date_picture(&context, picture.data(), picture.size(), out.data(), out.size(), &length))
            return {};
        out.resize(length);
        return out;
    }
    // The date read, as "YYYY-MM-DD HH:MI:SS", or "error N".
    std::string read(const std::string &picture, const std::string &text, Date default_date = {2003, 6, 9, 0, 0, 0})
    {
        raised.numbers.clear();
        std::vector<uint8_t> compiled = compile(picture);
        if (!raised.numbers.empty())
            return "error " + std::to_string(raised.numbers.back());
        Date d;
        if (!read_date(&context, &d, default_date, text.data(), text.size(), compiled.data(), compiled.size()))
            return "error " + std::to_string(raised.numbers.empty() ? -1 : raised.numbers.back());
        char out[32];
        std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                      d.second);
        return out;
    }
    lxctx language_context{};
    lxhnd language{};
    Raised raised;
    DateContext context{};
};

TEST_F(DatePictures, CompiledForms)
{
    EXPECT_EQ(compile("DD-MON-YY"), (std::vector<uint8_t>{22, 24, 46, '-', 31, 24, 46, '-', 6, 24}));
    EXPECT_EQ(compile("MON-DD-YYYY AD"),
              (std::vector<uint8_t>{31, 24, 46, '-', 22, 24, 46, '-', 10, 24, 46, ' ', 36, 24}));
    EXPECT_EQ(compile("DD Month YYYY")[4], 30);
    EXPECT_EQ(compile("DD Month YYYY")[5], kFillMode | kInitialCapital);
    EXPECT_EQ(compile("DD month YYYY")[5], kFillMode);
    EXPECT_EQ(compile("DDTH")[1], kFillMode | kCapitals | kSuffixTh);
    EXPECT_EQ(compile("MONTHDD")[0], 30) << "the longest name";
    EXPECT_EQ(compile("FMDD")[1], kCapitals) << "FM switches fill mode off and is not kept";
    EXPECT_EQ(compile("DD \"of\" MM"), (std::vector<uint8_t>{22, 24, 46, ' ', 48, 'o', 'f', ' ', 17, 24}))
        << "white space opens a literal of its own; quotes are dropped";
    struct {
        const char *picture;
        int32_t error;
    } errors[] = {{"YYYY-YYYY", 1810}, {"YY YYYY", 1812}, {"Q", 1820}, {"DDD J", 1811}, {"HH HH24", 1813},
                  {"MM MON", 1816},    {"DY D", 1817},    {"AM HH24", 1818}, {"SYYYY BC", 1819}, {"DD XX", 1821}};
    for (const auto &e : errors) {
        raised.numbers.clear();
        EXPECT_TRUE(compile(e.picture).empty()) << e.picture;
        EXPECT_EQ(raised.numbers, std::vector<int32_t>{e.error}) << e.picture;
    }
    raised.numbers.clear();
    EXPECT_FALSE(compile("YYYY RR").empty()) << "RR is in no group";
    EXPECT_TRUE(compile("\"" + std::string(211, 'q') + "\"").empty());
    EXPECT_EQ(raised.numbers, std::vector<int32_t>{1800});
    std::vector<uint8_t> small(3);
    size_t length;
    raised.numbers.clear();
    EXPECT_FALSE(compile_date_picture(&context, "DD-MM", 5, small.data(), small.size(), &length));
    EXPECT_EQ(raised.numbers, std::vector<int32_t>{1801});
}

TEST_F(DatePictures, ReadingRulesAndErrors)
{
    struct {
        const char *picture, *text, *result;
    } cases[] = {
        {"DD-MON-YY", "05-JAN-97", "2097-01-05 00:00:00"},
        {"DD-MON-RR", "05-JAN-97", "1997-01-05 00:00:00"},
        {"DD-MON-RR", "05-jan-05", "2005-01-05 00:00:00"},
        {"RRRR", "1850", "1850-06-01 00:00:00"},
        {"YYYY", "1999", "1999-06-01 00:00:00"},
        {"Month DD, YYYY", "february 28, 2001", "2001-02-28 00:00:00"},
        {"DD.RM.YYYY", "01.xii.1999", "1999-12-01 00:00:00"},
        {"HH:MI AM", "12:30 AM", "2003-06-01 00:30:00"},
        {"HH:MI P.M.", "01:05 P.M.", "2003-06-01 13:05:00"},
        {"SSSSS", "3723", "2003-06-01 01:02:03"},
        {"DY DD-MM-YYYY", "SAT 01-01-2000", "2000-01-01 00:00:00"},
        {"YYYY-MM-DD", "1582-10-10", "1582-10-15 00:00:00"},
        {"Y,YYY-MM-DD", "1,999-03-04", "1999-03-04 00:00:00"},
        {"SYYYY-MM-DD", "-0044-03-15", "-044-03-15 00:00:00"},
        {"FXDD-MM-YYYY", "05-03-2001", "2001-03-05 00:00:00"},
        {"FXDD", "5", "error 1862"},
        {"FXFMDD", "5", "2003-06-05 00:00:00"},
        {"YYYY DDD DD", "2001 032 02", "error 1834"},
        {"YYYY-MM-DD", "2001-02-30", "error 1839"},
        {"YYYY-MM-DD", "2001-02-03 x", "error 1830"},
        {"YYYY-MM-DD", "2001-02", "error 1840"},
        {"DD-MON-YYYY", "05-XYZ-2001", "error 1843"},
        {"YYYY-MM-DD", "2001-13-01", "error 1843"},
        {"DY DD-MM-YYYY", "SUN 01-01-2000", "error 1835"},
        {"J YYYY", "2451545 1999", "error 1831"},
        {"YYYY-MM-DD", "x", "error 1858"},
        {"YYYY", "0", "error 1841"},
        {"FXDD-MM", "05/03", "error 1861"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.picture, c.text), c.result) << c.picture << " / " << c.text;
    EXPECT_EQ(read("DD-MON-YY", "05-JAN-97", Date{1997, 1, 1, 0, 0, 0}), "1997-01-05 00:00:00");
}

TEST_F(DatePictures, DefaultFormatAndTheHandlesCalendar)
{
    DateContext c;
    ASSERT_TRUE(date_begin(&c, &language, Raised::routine, &raised));
    Date d;
    static const char kText[] = "05-jan-97";
    ASSERT_TRUE(read_date(&c, &d, Date{1999, 1, 1, 0, 0, 0}, kText, sizeof kText - 1, nullptr, 0))
        << "an empty picture is the handle's DD-MON-YY";
    EXPECT_EQ(d.year, 1997);
    EXPECT_EQ(d.day, 5);

    lxhnd hijrah = language;
    ASSERT_EQ(ulsm::set_parameter(&hijrah, "English Hijrah", 14, 81, false, false, nullptr), 1);
    ASSERT_TRUE(date_begin(&c, &hijrah, Raised::routine, &raised));
    std::vector<uint8_t> picture = compile("DD-MM-YYYY");
    static const char kHijrah[] = "01-01-1420";
    ASSERT_TRUE(read_date(&c, &d, Date{2003, 6, 9, 0, 0, 0}, kHijrah, sizeof kHijrah - 1, picture.data(),
                          picture.size()));
    // 1 Muharram 1420 of the arithmetic calendar is 17 April 1999.
    EXPECT_EQ(d.year, 1999);
    EXPECT_EQ(d.month, 4);
    EXPECT_EQ(d.day, 17);
    raised.numbers.clear();
    static const char kBad[] = "30-12-1421";
    EXPECT_FALSE(read_date(&c, &d, Date{2003, 6, 9, 0, 0, 0}, kBad, sizeof kBad - 1, picture.data(), picture.size()))
        << "the last month of a short year has 29 days";
    EXPECT_EQ(raised.numbers, std::vector<int32_t>{kNoLanguageData});
    raised.numbers.clear();
    std::vector<uint8_t> named = compile("DD MONTH YYYY");
    static const char kNamed[] = "01 january 1420";
    EXPECT_FALSE(read_date(&c, &d, Date{2003, 6, 9, 0, 0, 0}, kNamed, sizeof kNamed - 1, named.data(), named.size()))
        << "Gregorian month names are not the calendar's";
    EXPECT_EQ(raised.numbers, std::vector<int32_t>{kNoLanguageData});
}

TEST_F(DatePictures, TextsWrittenByPostgresReadAsItReadsThem)
{
    TestPgConnection connection = connect_test_postgres();
    ASSERT_NE(connection, nullptr);
    std::mt19937 rng(4242);
    std::string list;
    for (int i = 0; i < 500; ++i) {
        // DD-MON-YY reads two-digit years into the default century, which to_timestamp's rule
        // shares for 2000 to 2069.
        int year = std::uniform_int_distribution<int>(2000, 2069)(rng);
        int day = std::uniform_int_distribution<int>(0, 364)(rng);
        int seconds = std::uniform_int_distribution<int>(0, 86399)(rng);
        list += (list.empty() ? "" : ",") + ("((make_date(" + std::to_string(year) + ",1,1) + " + std::to_string(day) +
                                             ") + make_interval(secs => " + std::to_string(seconds) + "))");
    }
    for (const char *picture : {"DD-MON-YY", "YYYY-MM-DD HH24:MI:SS", "J", "YYYY DDD"}) {
        std::string sql = std::string("SELECT to_char(d, '") + picture + "'), to_char(to_timestamp(to_char(d, '" +
                          picture + "'), '" + picture + "'), 'YYYY-MM-DD HH24:MI:SS') FROM (VALUES " + list +
                          ") AS t(d)";
        PGresult *result = PQexec(connection.get(), sql.c_str());
        ASSERT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(connection.get());
        for (int row = 0; row < PQntuples(result); ++row) {
            std::string text = PQgetvalue(result, row, 0);
            std::string expected = PQgetvalue(result, row, 1);
            // to_timestamp of a text without a year puts the date in year 1; ours takes the
            // default date's year and month, which the comparison leaves aside for J.
            ASSERT_EQ(read(picture, text, Date{2030, 1, 1, 0, 0, 0}), expected) << picture << " / " << text;
        }
        PQclear(result);
    }
}

}  // namespace
