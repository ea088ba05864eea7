// Test fixture of the call interface, for its own tests and the store's database back end:
// one parameter per database. SQLite gets a temporary file; PostgreSQL a fresh database on
// the test server named by QUENDAL_PG (the tests fail when it is not set), dropped again at
// the end.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "postgres_server.h"
#include "temporary_folder.h"

enum class Kind { sqlite, postgres };

inline std::string kind_name(const testing::TestParamInfo<Kind> &i) {
    return i.param == Kind::sqlite ? "SQLite" : "PostgreSQL";
}

// A logon area with helpers that fail the test on any unexpected answer.
struct Session {
    upi_logon_area lda{};
    int cursor = 0;

    int logon(const std::string &connect) {
        int r = upilon(&lda, connect.c_str(), -1, "", 0, 0);
        if (r == 0) upiopn(&lda, &cursor, -1);
        return r;
    }
    ~Session() {
        if (upilgn(&lda)) upilof(&lda);
    }
    std::string error() {
        char buf[512];
        upigem(&lda, buf, sizeof buf);
        return buf;
    }
    // Parses and executes; answers the return code.
    int run(const std::string &sql) { return upipse(&lda, cursor, sql.c_str(), -1); }
    void exec(const std::string &sql) { ASSERT_EQ(run(sql), 0) << sql << ": " << error(); }
    // Every row of a query as texts ("<null>" for nulls), fetched two rows at a time.
    std::vector<std::vector<std::string>> rows(const std::string &sql) {
        std::vector<std::vector<std::string>> out;
        int c;
        EXPECT_EQ(upiopn(&lda, &c, -1), 0);
        EXPECT_EQ(upiosq(&lda, c, sql.c_str(), -1), 0) << sql << ": " << error();
        int n = 0;
        upisct(&lda, c, &n, nullptr);
        std::vector<char> buf(static_cast<size_t>(n) * 2 * 4001);
        std::vector<int16_t> ind(static_cast<size_t>(n) * 2);
        for (int i = 0; i < n; ++i)
            upidfn(&lda, c, i + 1, &buf[static_cast<size_t>(i) * 2 * 4001], 4001, UPI_STRING, &ind[static_cast<size_t>(i) * 2]);
        EXPECT_EQ(upiexe(&lda, c), 0) << sql << ": " << error();
        int seen = 0;
        while (true) {
            int r = upifcn(&lda, c, 2);
            int got = lda.rows_processed - seen;
            seen = lda.rows_processed;
            for (int k = 0; k < got; ++k) {
                std::vector<std::string> row;
                for (int i = 0; i < n; ++i) {
                    size_t at = static_cast<size_t>(i) * 2 + static_cast<size_t>(k);
                    row.push_back(ind[at] < 0 ? "<null>" : std::string(&buf[at * 4001]));
                }
                out.push_back(row);
            }
            if (r == UPI_NO_DATA) break;
            EXPECT_EQ(r, 0) << error();
            if (r != 0) break;
        }
        upicls(&lda, c);
        return out;
    }
    std::string one(const std::string &sql) {
        auto r = rows(sql);
        return r.empty() || r[0].empty() ? std::string("<none>") : r[0][0];
    }
};

class DbTest : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::sqlite) {
            dir_ = folder_.emplace("upi_test").path();
            database_ = "sqlite:" + (dir_ / "test.db").string();
            return;
        }
        const char *pg = test_postgres();
        ASSERT_NE(pg, nullptr);
        base_ = pg;
        pgdb_ = "upitest_" + std::to_string(getpid()) + "_" + unique();
        admin("CREATE DATABASE " + pgdb_);
        database_ = "pg:" + base_ + " dbname=" + pgdb_;
    }
    void TearDown() override {
        folder_.reset();
        if (GetParam() == Kind::postgres && !pgdb_.empty()) {
            admin("DROP DATABASE IF EXISTS " + pgdb_ + " WITH (FORCE)");
        }
    }
    // A connect string: the PostgreSQL test server knows the role "quendal" only.
    std::string connect() { return (GetParam() == Kind::sqlite ? "scott" : "quendal") + std::string("/tiger@") + database_; }
    std::string user() const { return GetParam() == Kind::sqlite ? "SCOTT" : "QUENDAL"; }

    void admin(const std::string &sql) {
        PGconn *c = PQconnectdb(base_.c_str());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PGresult *r = PQexec(c, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
    }

    static std::string unique() {
        static int n = 0;
        return std::to_string(++n) + std::to_string(std::rand() % 100000);
    }

    std::optional<TemporaryFolder> folder_;
    std::filesystem::path dir_;
    std::string base_, pgdb_, database_;
};
