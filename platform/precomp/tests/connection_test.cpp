// The current connection: CONNECT, a second CONNECT replacing the first, logoff, and the
// answers of a refused CONNECT and of a logoff with nothing connected, on SQLite files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "precomp.h"
#include "temporary_folder.h"

namespace {

// Connects to SQLite files through one process-wide current connection and checks what a second
// connect, a logoff and a refused connect leave behind. The low byte of upilgn tells whether the
// area is logged on. Since the tests share that connection, TearDown logs off what a test leaves
// open.
class Connection : public testing::Test {
protected:
    TemporaryFolder folder{"precomp"};
    std::string dir = folder.str();
    void TearDown() override
    {
        // Asked first because a logoff with nothing connected answers a negative code.
        if (upilgn(precomp_current_connection()) & 0xFF)
            precomp_logoff();
    }
    int32_t connect(const std::string &text)
    {
        return precomp_connect(text.c_str(), static_cast<uint16_t>(text.size()));
    }
    std::string current_text()
    {
        char text[256] = {};
        upicst(precomp_current_connection(), text, sizeof text);
        return text;
    }
};

TEST_F(Connection, SecondConnectReplacesTheCurrentConnection)
{
    // Taken before any connect, to show that both connects reuse the same area.
    upi_logon_area *area = precomp_current_connection();
    ASSERT_EQ(connect("scott/tiger@sqlite:" + dir + "/first.db"), 0);
    EXPECT_NE(upilgn(area) & 0xFF, 0);
    EXPECT_NE(current_text().find("first.db"), std::string::npos);
    ASSERT_EQ(connect("scott/tiger@sqlite:" + dir + "/second.db"), 0);
    EXPECT_EQ(precomp_current_connection(), area);
    EXPECT_NE(current_text().find("second.db"), std::string::npos);
    // The text that describes the connection must not contain the password.
    EXPECT_EQ(current_text().find("tiger"), std::string::npos);
    EXPECT_EQ(precomp_logoff(), 0);
    EXPECT_EQ(upilgn(area) & 0xFF, 0);
}

TEST_F(Connection, RefusedConnectAndLogoffWithoutConnectionAnswerNegativeCodes)
{
    const std::string refused = "nobody/secret@pg:host=/nonexistent port=1 dbname=none";
    EXPECT_LT(connect(refused), 0);
    EXPECT_EQ(upilgn(precomp_current_connection()) & 0xFF, 0);
    EXPECT_LT(precomp_logoff(), 0);
}

}  // namespace
