// The guard over a test's own objects on the throwaway server: a test that made a database, a
// schema and a role and then failed an assertion leaves none of them behind, as psql tells.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>

#include "postgres_objects.h"
#include "postgres_server.h"
#include "run_command.h"

namespace {

std::string psql(const std::string &server, const std::string &sql)
{
    return run_command("psql -X -q -At -d '" + server + "' -c \"" + sql + "\" 2>&1");
}

// Run only by the test below, in a process of its own: it makes its objects, says their names
// once they exist, and fails.
TEST(PostgresObjects, DISABLED_FailsHoldingItsObjects)
{
    const char *server = test_postgres();
    ASSERT_NE(server, nullptr);
    PostgresObjects made(server);
    const std::string suffix = std::to_string(getpid());
    const std::string &database = made.database("guarded_db_" + suffix), &schema = made.schema("guarded_s_" + suffix),
                      &role = made.role("guarded_r_" + suffix);
    ASSERT_EQ(psql(server, "CREATE DATABASE " + database), "");
    ASSERT_EQ(psql(server, "CREATE ROLE " + role + " LOGIN; CREATE SCHEMA " + schema + " AUTHORIZATION " + role +
                               "; CREATE TABLE " + schema + ".t (n integer); GRANT CONNECT ON DATABASE " +
                               database + " TO " + role),
              "");
    std::printf("made %s %s %s\n", database.c_str(), schema.c_str(), role.c_str());
    std::fflush(stdout);
    FAIL() << "failing as a test does, with its objects made";
}

TEST(PostgresObjects, WhatAFailedTestMadeIsDroppedAtItsEnd)
{
    const char *server = test_postgres();
    ASSERT_NE(server, nullptr);
    int status = -1;
    const std::string said = run_command("'/proc/" + std::to_string(getpid()) +
                                             "/exe' --gtest_filter=PostgresObjects.DISABLED_FailsHoldingItsObjects"
                                             " --gtest_also_run_disabled_tests 2>&1",
                                         &status);
    EXPECT_EQ(status, 1) << said;
    const size_t at = said.find("\nmade ");
    ASSERT_NE(at, std::string::npos) << said;
    std::istringstream names(said.substr(at + 6));
    std::string database, schema, role;
    ASSERT_TRUE(names >> database >> schema >> role) << said;
    EXPECT_EQ(psql(server, "SELECT count(*) FROM pg_database WHERE datname = '" + database + "'"), "0\n");
    EXPECT_EQ(psql(server, "SELECT count(*) FROM pg_namespace WHERE nspname = '" + schema + "'"), "0\n");
    EXPECT_EQ(psql(server, "SELECT count(*) FROM pg_roles WHERE rolname = '" + role + "'"), "0\n");
}

}  // namespace
