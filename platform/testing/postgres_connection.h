// A direct libpq connection to the PostgreSQL test server, for tests that compare our results
// with the server's own. Tests that include it link libpq themselves.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>

#include "postgres_server.h"

struct TestPgFinish {
    void operator()(PGconn *connection) const { PQfinish(connection); }
};
using TestPgConnection = std::unique_ptr<PGconn, TestPgFinish>;

// The connection, or null with the running test failed when there is no server or it refuses.
inline TestPgConnection connect_test_postgres()
{
    const char *conninfo = test_postgres();
    if (!conninfo)
        return nullptr;
    TestPgConnection connection(PQconnectdb(conninfo));
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        ADD_FAILURE() << PQerrorMessage(connection.get());
        return nullptr;
    }
    return connection;
}
