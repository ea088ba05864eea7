// Spot checks of NUMBER arithmetic against PostgreSQL numeric: PostgreSQL computes the
// exact sum, difference and product (and the quotient to 90 places), and the result read
// back through our text conversion, which rounds to the digits the form keeps, must be
// exactly what our arithmetic produced.
#include "numdate.h"
#include "postgres_connection.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace numdate;

namespace {

std::string random_number(std::mt19937_64 &rng)
{
    std::string s = (rng() & 1) ? "-" : "";
    const int digits = 1 + static_cast<int>(rng() % 38);
    const int point = static_cast<int>(rng() % (digits + 1));
    for (int i = 0; i < digits; ++i) {
        if (i == point && i > 0)
            s += '.';
        s += static_cast<char>('0' + (i == 0 ? 1 + rng() % 9 : rng() % 10));
    }
    if (rng() % 4 == 0)
        s += "e" + std::to_string(static_cast<int>(rng() % 41) - 20);
    return s;
}

// The exact value of a stored number as text PostgreSQL reads.
std::string exact_text(const uint8_t *v)
{
    char digits[48];
    int e = 0;
    bool negative = false;
    const int n = evn_to_decimal(v, digits, &e, &negative);
    if (n == 0)
        return "0";
    return std::string(negative ? "-" : "") + "0." + std::string(digits, static_cast<size_t>(n)) + "e" +
           std::to_string(e);
}

void read(const char *text, uint8_t *v)
{
    size_t consumed = 0;
    ASSERT_EQ(evn_from_text(text, std::strlen(text), v, &consumed), EVN_OK) << text;
    ASSERT_EQ(consumed, std::strlen(text)) << text;
}

} // namespace

TEST(NumberPostgres, ArithmeticAgreesWithNumeric)
{
    TestPgConnection connection = connect_test_postgres();
    ASSERT_NE(connection, nullptr);
    PGconn *pg = connection.get();
    std::mt19937_64 rng(1217);
    std::string values;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 300; ++i) {
        // Our own reading of the operands is what we compute with; PostgreSQL gets the
        // same values printed back in full.
        uint8_t a[EVN_VALUE_SIZE], b[EVN_VALUE_SIZE];
        evnchn(random_number(rng).c_str(), a, sizeof a);
        evnchn(random_number(rng).c_str(), b, sizeof b);
        pairs.emplace_back(exact_text(a), exact_text(b));
        values += (i ? "," : "") + std::string("('") + pairs.back().first + "'::numeric,'" +
                  pairs.back().second + "'::numeric," + std::to_string(i) + ")";
    }
    const std::string sql = "select a::text, b::text, (a + b)::text, (a - b)::text, (a * b)::text, "
                            "(a::numeric(300,120) / b::numeric(300,120))::text from (values " +
                            values + ") v(a, b, n) order by n";
    PGresult *res = PQexec(pg, sql.c_str());
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg);
    int checked = 0;
    for (int i = 0; i < PQntuples(res); ++i) {
        uint8_t a[EVN_VALUE_SIZE], b[EVN_VALUE_SIZE], want[EVN_VALUE_SIZE], got[EVN_VALUE_SIZE];
        read(PQgetvalue(res, i, 0), a);
        read(PQgetvalue(res, i, 1), b);
        for (int op = 0; op < 4; ++op) {
            read(PQgetvalue(res, i, 2 + op), want);
            switch (op) {
            case 0: evnadd(a, b, got); break;
            case 1: evnsub(a, b, got); break;
            case 2: evnmul(a, b, got); break;
            default: ASSERT_EQ(evndiv(a, b, got), EVN_OK); break;
            }
            EXPECT_EQ(std::string(got, got + got[0] + 1), std::string(want, want + want[0] + 1))
                << PQgetvalue(res, i, 0) << " op" << op << " " << PQgetvalue(res, i, 1) << " = "
                << PQgetvalue(res, i, 2 + op);
            ++checked;
        }
    }
    PQclear(res);
    EXPECT_EQ(checked, 1200);
}

// Products of two 38-digit values (19 digit pairs each, the full-length shape read into
// limbs and rounded on the last one) against numeric's exact product: random pairs, and
// pairs whose product rounds at a 50 or 49 in the 39th and 40th digits, carries through
// kept 99s, or has a first digit pair of 0 (small first pairs) or not (large ones).
TEST(NumberPostgres, FullLengthProductsAgreeWithNumeric)
{
    TestPgConnection connection = connect_test_postgres();
    ASSERT_NE(connection, nullptr);
    PGconn *pg = connection.get();
    std::mt19937_64 rng(20270101);
    const auto pairs_text = [&rng](int kind, const int *first, int run_from) {
        std::string s = (rng() & 1) ? "-" : "";
        for (int i = 0; i < 19; ++i) {
            int d = static_cast<int>(rng() % 100);
            if (i == 0)
                d = first ? *first : 1 + static_cast<int>(rng() % 99);
            else if (kind == 1 && i >= run_from)
                d = 99;
            else if (kind == 2 && i >= run_from)
                d = (i & 1) ? 50 : 49;
            if (i == 18 && d == 0)
                d = 7;
            if (i == 9)
                s += '.';
            s += static_cast<char>('0' + d / 10);
            s += static_cast<char>('0' + d % 10);
        }
        return s;
    };
    std::string values;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 400; ++i) {
        const int kind = i % 4;
        const int small = 1 + static_cast<int>(rng() % 9), large = 50 + static_cast<int>(rng() % 50);
        const int *first = kind == 3 ? (i & 4 ? &small : &large) : nullptr;
        const int run_from = 1 + static_cast<int>(rng() % 18);
        uint8_t a[EVN_VALUE_SIZE], b[EVN_VALUE_SIZE];
        evnchn(pairs_text(kind, first, run_from).c_str(), a, sizeof a);
        evnchn(pairs_text(kind == 1 ? 0 : kind, first, run_from).c_str(), b, sizeof b);
        // Both stored with 19 digits: 20 bytes, 21 with a negative's terminator.
        ASSERT_EQ(a[0], 20 + (a[1] < 0x80));
        ASSERT_EQ(b[0], 20 + (b[1] < 0x80));
        pairs.emplace_back(exact_text(a), exact_text(b));
        values += (i ? "," : "") + std::string("('") + pairs.back().first + "'::numeric,'" +
                  pairs.back().second + "'::numeric," + std::to_string(i) + ")";
    }
    const std::string sql = "select (a * b)::text from (values " + values + ") v(a, b, n) order by n";
    PGresult *res = PQexec(pg, sql.c_str());
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg);
    ASSERT_EQ(PQntuples(res), 400);
    for (int i = 0; i < PQntuples(res); ++i) {
        uint8_t a[EVN_VALUE_SIZE], b[EVN_VALUE_SIZE], want[EVN_VALUE_SIZE], got[EVN_VALUE_SIZE];
        read(pairs[i].first.c_str(), a);
        read(pairs[i].second.c_str(), b);
        read(PQgetvalue(res, i, 0), want);
        evnmul(a, b, got);
        EXPECT_EQ(std::string(got, got + got[0] + 1), std::string(want, want + want[0] + 1))
            << pairs[i].first << " * " << pairs[i].second << " = " << PQgetvalue(res, i, 0);
    }
    PQclear(res);
}

// Products whose 39th to 41st decimal digits are set by the operands' last ones, against
// numeric's exact product: a of 38 digits ending in a run of 99s, 49s, 50s or 0s, times k
// (1 to 99, 1 most often) alone or with e (1 to 99) 36 decimal places below it, so that
// the product rounds at a 49 or a 50, carries through kept 99s into a new first digit, or
// has the digits below its 20th pair within a unit or two of a half or a whole.
TEST(NumberPostgres, FullLengthProductsAtTheirRoundingEdgesAgreeWithNumeric)
{
    TestPgConnection connection = connect_test_postgres();
    ASSERT_NE(connection, nullptr);
    PGconn *pg = connection.get();
    std::mt19937_64 rng(20270102);
    const auto pair_text = [](int d) {
        return std::string{static_cast<char>('0' + d / 10), static_cast<char>('0' + d % 10)};
    };
    constexpr int kPairs = 800;
    std::string values;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < kPairs; ++i) {
        static const int kRun[] = {99, 49, 50, 0};
        const int run = kRun[rng() % 4], run_from = static_cast<int>(rng() % 19);
        std::string a = (rng() & 1) ? "-" : "";
        for (int k = 0; k < 19; ++k) {
            int d = k >= run_from ? run : static_cast<int>(rng() % 100);
            if (k == 0 && d == 0)
                d = 99;
            if (k == 18 && d == 0)
                d = 1;
            a += pair_text(d);
            if (k == 8)
                a += '.';
        }
        const int first = rng() % 3 ? 1 : 1 + static_cast<int>(rng() % 99);
        std::string b = ((rng() & 1) ? "-" : "") + std::to_string(first);
        if (i % 8)
            b += "." + std::string(34, '0') + pair_text(1 + static_cast<int>(rng() % 99));
        uint8_t x[EVN_VALUE_SIZE], y[EVN_VALUE_SIZE];
        read(a.c_str(), x);
        read(b.c_str(), y);
        pairs.emplace_back(exact_text(x), exact_text(y));
        values += (i ? "," : "") + std::string("('") + pairs.back().first + "'::numeric,'" +
                  pairs.back().second + "'::numeric," + std::to_string(i) + ")";
    }
    const std::string sql = "select (a * b)::text from (values " + values + ") v(a, b, n) order by n";
    PGresult *res = PQexec(pg, sql.c_str());
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg);
    ASSERT_EQ(PQntuples(res), kPairs);
    for (int i = 0; i < PQntuples(res); ++i) {
        uint8_t a[EVN_VALUE_SIZE], b[EVN_VALUE_SIZE], want[EVN_VALUE_SIZE], got[EVN_VALUE_SIZE];
        read(pairs[i].first.c_str(), a);
        read(pairs[i].second.c_str(), b);
        read(PQgetvalue(res, i, 0), want);
        evnmul(a, b, got);
        EXPECT_EQ(std::string(got, got + got[0] + 1), std::string(want, want + want[0] + 1))
            << pairs[i].first << " * " << pairs[i].second << " = " << PQgetvalue(res, i, 0);
    }
    PQclear(res);
}

// Sums and differences of short values against PostgreSQL numeric: money and counts with
// up to eight decimals, a few places apart, a zero on either side, and the edges of the sum
// of short positive values (carries through 99s and out of the first digit, different
// scales, the widest pair one word holds and the first it does not, negative results).
// Each operand is added from a heap buffer of its own length, so that the sanitizer sees
// any read past it.
TEST(NumberPostgres, ShortSumsAgreeWithNumeric)
{
    TestPgConnection connection = connect_test_postgres();
    ASSERT_NE(connection, nullptr);
    PGconn *pg = connection.get();
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"99.99", "0.01"},         {"9999", "1"},          {"999999999999", "1"},     {"0.99", "0.01"},
        {"49.5", "50.5"},          {"0.5", "0.5"},         {"12.34", "0"},            {"0", "12.34"},
        {"0", "0"},                {"4987.23", "812.4"},   {"1000000000.01", "4999.99"},
        {"123456", "0.0000000001"}, {"123456", "0.000001"}, {"1234567.89", "0.00000001"},
        {"12.34", "-12.35"},       {"-0.01", "0.01"},      {"0.01", "99999999999999"},
        {"999999.99", "0.01"},     {"1", "0.0000000000001"}};
    std::mt19937_64 rng(20261220);
    const auto money = [&rng]() {
        static const int scales[] = {0, 0, 1, 2, 2, 2, 3, 4, 6, 8};
        if (rng() % 10 == 0)
            return std::string("0");
        const int digits = 1 + static_cast<int>(rng() % 12);
        uint64_t limit = 1;
        for (int i = 0; i < digits; ++i)
            limit *= 10;
        std::string s = std::to_string(1 + rng() % (limit - 1));
        const int scale = scales[rng() % 10];
        if (scale > 0) {
            if (static_cast<int>(s.size()) <= scale)
                s.insert(0, static_cast<size_t>(scale + 1) - s.size(), '0');
            s.insert(s.size() - static_cast<size_t>(scale), ".");
        }
        return rng() % 10 == 0 ? "-" + s : s;
    };
    for (int i = 0; i < 2000; ++i)
        pairs.emplace_back(money(), money());
    std::string values;
    for (size_t i = 0; i < pairs.size(); ++i)
        values += (i ? "," : "") + std::string("('") + pairs[i].first + "'::numeric,'" + pairs[i].second +
                  "'::numeric," + std::to_string(i) + ")";
    const std::string sql = "select a::text, b::text, (a + b)::text, (a - b)::text from (values " + values +
                            ") v(a, b, n) order by n";
    PGresult *res = PQexec(pg, sql.c_str());
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg);
    ASSERT_EQ(static_cast<size_t>(PQntuples(res)), pairs.size());
    int checked = 0;
    for (int i = 0; i < PQntuples(res); ++i) {
        uint8_t a[EVN_VALUE_SIZE], b[EVN_VALUE_SIZE], want[EVN_VALUE_SIZE], got[EVN_VALUE_SIZE];
        read(pairs[static_cast<size_t>(i)].first.c_str(), a);
        read(pairs[static_cast<size_t>(i)].second.c_str(), b);
        const std::vector<uint8_t> own_a(a, a + a[0] + 1), own_b(b, b + b[0] + 1);
        for (int op = 0; op < 2; ++op) {
            read(PQgetvalue(res, i, 2 + op), want);
            evnadd(own_a.data(), own_b.data(), got, op == 0 ? 0 : 4);
            EXPECT_EQ(std::string(got, got + got[0] + 1), std::string(want, want + want[0] + 1))
                << PQgetvalue(res, i, 0) << (op == 0 ? " + " : " - ") << PQgetvalue(res, i, 1) << " = "
                << PQgetvalue(res, i, 2 + op);
            ++checked;
        }
    }
    PQclear(res);
    EXPECT_EQ(checked, static_cast<int>(pairs.size()) * 2);
}

// The order of two values against PostgreSQL numeric's, through the inline comparison and
// the whole one alike: random values of every length, and beside each 38-digit value the
// ones that catch a comparison of too few bytes (the last digit one up or down, the value
// cut short so that one is the other's start, the other sign, itself, an exponent apart).
// Each operand is compared from a heap buffer of its own length, so that the sanitizer sees
// any read past it.
TEST(NumberPostgres, OrderAgreesWithNumeric)
{
    TestPgConnection connection = connect_test_postgres();
    ASSERT_NE(connection, nullptr);
    PGconn *pg = connection.get();
    std::mt19937_64 rng(20270101);
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"0", "-0"}, {"0", "1e-130"}, {"-1e-130", "0"}, {"1", "1.00000000000000000000000000000000000001"},
        {"-1.5", "-1"}, {"99", "100"}, {"-99", "-100"}, {"0.01", "0.1"}, {"1e125", "9.9e125"}};
    for (int i = 0; i < 200; ++i) {
        pairs.emplace_back(random_number(rng), random_number(rng));
        std::string s = (rng() & 1) ? "-" : "";
        s += static_cast<char>('1' + rng() % 9);
        for (int k = 1; k < 38; ++k)
            s += static_cast<char>('0' + rng() % 10);
        s.insert(s.size() - 1 - static_cast<size_t>(rng() % 37), ".");
        std::string up = s, down = s;
        up.back() = up.back() == '9' ? '8' : static_cast<char>(up.back() + 1);
        down.back() = down.back() == '0' ? '1' : static_cast<char>(down.back() - 1);
        const std::string cut = s.substr(0, s.size() - 1 - rng() % 20);
        const std::string other = s[0] == '-' ? s.substr(1) : "-" + s;
        for (const std::string &t : {up, down, cut, other, s, s + "e2"})
            pairs.emplace_back(s, t.back() == '.' ? t + "0" : t);
    }
    // PostgreSQL is given the values as we hold them (a 38-digit text may round to 37).
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> held;
    std::string values;
    for (size_t i = 0; i < pairs.size(); ++i) {
        uint8_t a[EVN_VALUE_SIZE], b[EVN_VALUE_SIZE];
        read(pairs[i].first.c_str(), a);
        read(pairs[i].second.c_str(), b);
        held.emplace_back(std::vector<uint8_t>(a, a + a[0] + 1), std::vector<uint8_t>(b, b + b[0] + 1));
        values += (i ? "," : "") + std::string("('") + exact_text(a) + "'::numeric,'" + exact_text(b) +
                  "'::numeric," + std::to_string(i) + ")";
    }
    const std::string sql =
        "select (a > b)::int - (a < b)::int from (values " + values + ") v(a, b, n) order by n";
    PGresult *res = PQexec(pg, sql.c_str());
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg);
    ASSERT_EQ(static_cast<size_t>(PQntuples(res)), pairs.size());
    for (int i = 0; i < PQntuples(res); ++i) {
        const auto &[ta, tb] = pairs[static_cast<size_t>(i)];
        const auto &[own_a, own_b] = held[static_cast<size_t>(i)];
        const int want = std::atoi(PQgetvalue(res, i, 0));
        EXPECT_EQ(evncmp(own_a.data(), own_b.data()), want) << ta << " <=> " << tb;
        EXPECT_EQ(evncmp_general(own_a.data(), own_b.data()), want) << ta << " <=> " << tb;
        EXPECT_EQ(evncmp(own_b.data(), own_a.data()), -want) << tb << " <=> " << ta;
    }
    PQclear(res);
}
