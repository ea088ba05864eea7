// Differential test of NUMBER arithmetic, comparison and rounding against Python's decimal
// module: one python process writes random cases with exact expected results to a file,
// this test replays them through our base-100 code.
#include "numdate.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace numdate;

namespace {

// Replays a file of cases that a Python script writes: each line holds an operation, two operands
// and the expected result, as text that parse turns into stored values. Sums, differences,
// products and quotients must match in every stored byte. On a mismatch hex shows the bytes that
// follow the length byte.
std::string hex(const uint8_t *v)
{
    std::string s;
    char b[4];
    for (int i = 1; i <= v[0]; ++i) {
        std::snprintf(b, sizeof b, "%02X ", v[i]);
        s += b;
    }
    return s;
}

// The whole text must be used up, so a number followed by stray characters fails. It returns void
// because the ASSERT macros need that.
void parse(const std::string &t, uint8_t *v)
{
    size_t consumed = 0;
    ASSERT_EQ(evn_from_text(t.data(), t.size(), v, &consumed), EVN_OK) << t;
    ASSERT_EQ(consumed, t.size()) << t;
}

} // namespace

TEST(NumberDifferential, MatchesPythonDecimalOnRandomCases)
{
    TemporaryFolder folder("numdate-cases");
    const std::string path = folder.file("cases");
    const std::string cmd = std::string("/usr/bin/python3 ") + QUENDAL_TEST_DIR +
                            "/tests/decimal_cases.py " + path + " 20261217 20000";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    std::ifstream in(path);
    std::string line;
    int cases = 0, failures = 0;
    // Gives up after 20 failures to keep the output short.
    while (std::getline(in, line) && failures < 20) {
        std::istringstream f(line);
        std::string op, a_text, b_text, expected_text;
        f >> op >> a_text >> b_text >> expected_text;
        uint8_t a[EVN_VALUE_SIZE], b[EVN_VALUE_SIZE], got[EVN_VALUE_SIZE], want[EVN_VALUE_SIZE];
        parse(a_text, a);
        ++cases;
        if (op == "R" || op == "T") {
            // For rounding and truncation the second field is a count of places, not an operand.
            const int places = std::stoi(b_text);
            // As the ROUND and TRUNC built-ins do: only a value with more places is stored
            // under precision 44 and the wanted scale.
            evn_storage st;
            if (places < evn_scale(a))
                ASSERT_EQ(evnsto(a, evn_constraint(44, places), &st, false, op == "R"), EVN_OK) << line;
            else
                evnsto(a, 0, &st, false, false);
            parse(expected_text, want);
            // Equal value is not enough; the stored length must agree too.
            if (evncmp(st.value, want) != 0 || st.value[0] != want[0]) {
                ADD_FAILURE() << line << "\n got " << hex(st.value) << " want " << hex(want);
                ++failures;
            }
            continue;
        }
        parse(b_text, b);
        if (op == "C") {
            const int want_order = std::stoi(expected_text);
            // The order is compared exactly, not just by sign.
            if (evncmp(a, b) != want_order) {
                ADD_FAILURE() << line << " got " << evncmp(a, b);
                ++failures;
            }
            continue;
        }
        if (op == "+")
            evnadd(a, b, got);
        else if (op == "-")
            evnsub(a, b, got);
        else if (op == "*")
            evnmul(a, b, got);
        else
            ASSERT_EQ(evndiv(a, b, got), EVN_OK);
        parse(expected_text, want);
        // Compares the length byte and the bytes it counts, leaving out the rest of the buffer.
        if (std::string(got, got + got[0] + 1) != std::string(want, want + want[0] + 1)) {
            ADD_FAILURE() << line << "\n got " << hex(got) << " want " << hex(want);
            ++failures;
        }
    }
    // Keeps a short or empty case file from passing.
    EXPECT_GE(cases, 100000);
}
