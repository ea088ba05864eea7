// The PostgreSQL test server's connection string for the tests.
#include "postgres_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

const char *test_postgres()
{
    const char *conninfo = std::getenv("QUENDAL_PG");
    if (!conninfo || !*conninfo) {
        ADD_FAILURE() << "QUENDAL_PG is not set: the PostgreSQL tests need the test server (scripts/test)";
        return nullptr;
    }
    return conninfo;
}
