// What the XA tests share: a folder of their own as the current folder (the trace files of
// lines without a resource manager land there), a fresh database on the test server with a
// table t(id, v), open strings for it, XIDs, the trace text, and direct libpq queries that
// check what the database holds. Each test runs in a process of its own (ctest), so the
// library's process state starts afresh for each.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "postgres_server.h"
#include "temporary_folder.h"
#include "xa.h"
#include "xa_internal.h"

inline XID make_xid(int format, const std::string &gtrid, const std::string &bqual) {
    XID x{};
    x.formatID = format;
    x.gtrid_length = static_cast<int32_t>(gtrid.size());
    x.bqual_length = static_cast<int32_t>(bqual.size());
    std::memcpy(x.data, gtrid.data(), gtrid.size());
    std::memcpy(x.data + gtrid.size(), bqual.data(), bqual.size());
    return x;
}

class XaTest : public testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        for (const std::string &db : databases_) {
            // Prepared transactions keep a database from being dropped.
            for (const auto &row : query(db, "SELECT gid FROM pg_prepared_xacts WHERE database = current_database()"))
                exec(db, "ROLLBACK PREPARED '" + row + "'");
            admin("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
        }
    }

    // A new database with the table t(id integer primary key, v text); its name.
    std::string database() {
        const char *pg = test_postgres();
        if (pg == nullptr) return std::string();
        base_ = pg;
        std::string name = "xatest_" + std::to_string(getpid()) + "_" + std::to_string(databases_.size());
        admin("CREATE DATABASE " + name);
        databases_.push_back(name);
        exec(name, "CREATE TABLE t (id integer PRIMARY KEY, v text)");
        return name;
    }
    // The server's TCP port (the open string's connect text may not hold "=").
    std::string port() const {
        size_t at = base_.find("port=");
        return at == std::string::npos ? std::string("5432") : base_.substr(at + 5, base_.find(' ', at) - at - 5);
    }
    std::string linvar(const std::string &db) const { return "postgresql://127.0.0.1:" + port() + "/" + db; }
    // An open string for db under the name name, with more fields after it.
    std::string open_string(const std::string &db, const std::string &name, const std::string &more = "") const {
        return "Quendal_XA+ACC=P/quendal/secret-pw+SesTm=5+DB=" + name + "+Linvar=" + linvar(db) + "+LogDir=" +
               folder_.str() + more;
    }
    int open(const std::string &info, int rmid) {
        std::vector<char> text(info.begin(), info.end());
        text.push_back('\0');
        return xaoopen(text.data(), rmid, TMNOFLAGS);
    }
    int close(int rmid) {
        char text[] = "close";
        return xaoclose(text, rmid, TMNOFLAGS);
    }
    // Every trace file of the folder, one after the other.
    std::string trace() const {
        std::string all;
        for (const auto &entry : std::filesystem::directory_iterator(folder_.path())) {
            if (entry.path().extension() != ".trc") continue;
            std::ifstream in(entry.path());
            std::stringstream s;
            s << in.rdbuf();
            all += s.str();
        }
        return all;
    }
    std::vector<std::string> trace_files() const {
        std::vector<std::string> out;
        for (const auto &entry : std::filesystem::directory_iterator(folder_.path()))
            if (entry.path().extension() == ".trc") out.push_back(entry.path().string());
        return out;
    }
    // The slot the library keeps for rmid (null when none).
    xa::Slot *slot(int rmid) {
        xa::Slot *slots = nullptr;
        if (xa::xaogtlptr(&slots, nullptr, nullptr, nullptr) != 0) return nullptr;
        return xa::find_slot(slots, rmid);
    }
    // Runs a statement on the resource manager's connection, as the monitor's application
    // would: 0 or the call interface's error.
    int run(int rmid, const std::string &sql) {
        xa::Slot *s = slot(rmid);
        if (s == nullptr) return -1;
        int cursor = 0;
        if (int r = upiopn(&s->lda, &cursor, -1)) return r;
        int r = upipse(&s->lda, cursor, sql.c_str(), -1);
        upicls(&s->lda, cursor);
        return r;
    }

    PGconn *connect(const std::string &db) const { return PQconnectdb((base_ + " dbname=" + db).c_str()); }
    void exec(const std::string &db, const std::string &sql) const {
        PGconn *c = connect(db);
        PGresult *r = PQexec(c, sql.c_str());
        EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
    }
    // The first column of every row of a query, as text.
    std::vector<std::string> query(const std::string &db, const std::string &sql) const {
        std::vector<std::string> out;
        PGconn *c = connect(db);
        PGresult *r = PQexec(c, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(c);
        for (int i = 0; i < PQntuples(r); ++i) out.push_back(PQgetvalue(r, i, 0));
        PQclear(r);
        PQfinish(c);
        return out;
    }
    void admin(const std::string &sql) const { exec("postgres", sql); }

    TemporaryFolder folder_{"xa-test"};
    std::filesystem::path old_;
    std::string base_;
    std::vector<std::string> databases_;
};
