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
