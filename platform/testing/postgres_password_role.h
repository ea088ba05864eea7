// A role of the PostgreSQL test server that must give its password: the server lets every
// other role in without one, so a test of a refused password makes one that is asked for it
// over TCP (a line of its own at the head of the server's pg_hba.conf, read again at once).
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "postgres_hba.h"

// Makes the role (once per server) through the admin connection conninfo.
inline void make_postgres_password_role(const std::string &conninfo, const std::string &role, const std::string &password)
{
    PGconn *admin = PQconnectdb(conninfo.c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
    auto sql = [&](const std::string &text) {
        PGresult *r = PQexec(admin, text.c_str());
        const ExecStatusType status = PQresultStatus(r);
        EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << text << ": " << PQerrorMessage(admin);
        std::string first = status == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        return first;
    };
    if (put_postgres_hba_lines(sql("SHOW hba_file"), "host all " + role + " 127.0.0.1/32 scram-sha-256\n"))
        sql("SELECT pg_reload_conf()");
    sql("DO $$BEGIN CREATE ROLE " + role + " LOGIN PASSWORD '" + password +
        "'; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END$$");
    PQfinish(admin);
}
