// Sessions whose program cannot find the ODBC adapter. A program linking the query manager's
// shared library has the adapter's folder on its run path, and whether the loader searches it
// depends on whose call to dlopen it takes the query manager's to be (the library's, or a
// sanitizer runtime's, or the program's own); this program holds the query manager's objects
// instead, so no run path of it names the adapter's folder, whoever the loader takes the caller to be.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "odbc_sources.h"
#include "qm_fixture.h"

namespace {

using qmtest::Context;

class SessionWithoutAdapter : public testing::Test {
protected:
    void SetUp() override
    {
        void *adapter = dlopen("libmesquor.so", RTLD_NOW | RTLD_LOCAL);
        if (adapter)
            dlclose(adapter);
        ASSERT_EQ(adapter, nullptr) << "the adapter is on this program's library path";
    }
};

// Without the adapter on the library path an ODBC logon ends in message 323, the logon made.
TEST_F(SessionWithoutAdapter, OdbcLogonIsMessage323)
{
    Context t;
    TemporaryFolder folder{"zelbrod"};
    OdbcSources &sources = OdbcSources::shared();
    const std::string name = sources.fresh_name("qm_source");
    sources.sqlite(name, folder.str() + "/odbc.db");
    const std::string connect = "scott@ODBC:" + name;
    int32_t code = 0;
    upi_logon_area *logon = nullptr;
    EXPECT_EQ(rolgxin(t.session, t.c, connect.c_str(), &code, &logon, nullptr, 0), uint32_t(ROS_MSG_ADAPTER));
    EXPECT_EQ(caxercode(t.c), uint32_t(ROS_MSG_ADAPTER));
    EXPECT_EQ(t.session->server.odbc, 1);
    upilof(rolgxghp(t.session));
}

TEST_F(SessionWithoutAdapter, AnAdapterThatCannotBeLoadedIsMessage323)
{
    Context t;
    int32_t case_sensitive = 7, adapter = 9;
    EXPECT_EQ(rosdbodbc(t.session, t.c, nullptr, &case_sensitive, &adapter), uint32_t(ROS_MSG_ADAPTER));
    EXPECT_EQ(case_sensitive, 7);
    EXPECT_EQ(adapter, 9);
    EXPECT_EQ(caxercode(t.c), uint32_t(ROS_MSG_ADAPTER));
}

}  // namespace
