// The store kept in a database against the database's own API on the same work: 100,000
// records inserted 100 to a round trip and committed, then all of them fetched 100 at a time
// (libpq through a cursor, SQLite stepping, as it has no round trips).
// SQLite in a temporary file, PostgreSQL on the server named by QUENDAL_PG. Ends with
// "ratio sqlite-storedb: X" and "ratio pg-storedb: X" (the peer's time over ours).
//
// The peers' tables carry the index on the first column that the store makes for every table
// it creates, so both sides keep the same index up to date while inserting.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "pg_session_end.h"
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ros.h"

namespace {

// Puts the same records through the store and through a database's own API, on SQLite and, when
// QUENDAL_PG is set, on PostgreSQL. Each benchmark function prepares an empty database and calls
// run_store, run_sqlite or run_libpq. These create the table before starting the clock, insert N
// rows, read them back, check the count and return the seconds, which the caller reports as manual
// time. run_store serves both databases, told apart by the logon string alone. main sets dir
// first, since the SQLite paths are built from it.
constexpr int N = 100000;
// N has to stay a multiple of this, because run_libpq synchronises only after full batches: here
// 1000 of them. The FETCH statement there spells out the same 100 and must change with it.
constexpr int ROWS = 100;

// name has room to spare: the longest value, "n99999", takes 7 bytes with its terminator.
struct Rec {
    int32_t id;
    uint32_t val;
    char name[16];
};
rosFldD rec_fields[] = {
    {"id", offsetof(Rec, id), rosTYPE_SB4, 0, 4, 0, 0},
    {"val", offsetof(Rec, val), rosTYPE_UB4, 0, 4, 0, 0},
    {"name", offsetof(Rec, name), rosTYPE_TEXTARR, 0, 16, 0, 0},
};
rosStrcD rec_bind = {"BENCH", 3, sizeof(Rec), rec_fields};

// Stops the run with what failed: a benchmark that measured a failure would mislead.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "storedb bench: %s failed\n", what);
    std::exit(1);
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string dir;

std::string fresh_pg_database(const char *base, const char *name)
{
    PGconn *c = PQconnectdb(base);
    // DROP and CREATE DATABASE can't run inside a transaction, and statements sent together in one
    // PQexec share one, so each gets its own call.
    PQclear(PQexec(c, (std::string("DROP DATABASE IF EXISTS ") + name).c_str()));
    PQclear(PQexec(c, (std::string("CREATE DATABASE ") + name).c_str()));
    finish_pg_connection(c);
    // The last run's sessions, the store's logon among them, end before this run's clock starts.
    wait_for_pg_sessions(base);
    // This extends a connection string in keyword=value form; base has to be in that form.
    return std::string(base) + " dbname=" + name;
}

double run_store(const std::string &logon)
{
    ut_context *ctx = utcnc();
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_LOGON | rosOPT_ARRAYSIZE;
    o.flags = rosBE_DATABASE;
    o.logon = logon.c_str();
    o.arraysize = ROWS;
    // rosini gets this smaller set with the file flag, while the database flag, logon and array
    // size go to roscre and rosopn.
    ros_options start{};
    start.mask = rosOPT_FLAGS;
    start.flags = rosBE_FILE;
    if (rosini(ctx, &start) != 1 || roscre(ctx, &o) != 1) fail("roscre");
    ros_store *st = rosopn(ctx, &o);
    if (!st || rostcr(ctx, st, "BENCH", "", &rec_bind) != 1) fail("rosopn/rostcr");
    std::vector<Rec> recs(N);
    // A count followed by the record pointers. With 8-byte pointers it takes about 800 KB, so it
    // is put on the heap instead of the stack.
    struct List { long count; void *rec[N]; };
    auto *l = static_cast<List *>(std::malloc(sizeof(List)));
    l->count = N;
    for (int i = 0; i < N; i++) {
        recs[i] = Rec{i, (uint32_t)i * 7u, {}};
        std::snprintf(recs[i].name, sizeof recs[i].name, "n%d", i);
        // The pointers lead into recs, which has its full size from the start and must not grow
        // while the list is in use.
        l->rec[i] = &recs[i];
    }
    double t0 = now();
    if (rosain(ctx, st, "BENCH", reinterpret_cast<rosRArr *>(l), &rec_bind, ROWS, nullptr) != 1) fail("rosain");
    roscmt(ctx, st);
    rosQDesc all{0, 0, nullptr};
    rosRArr *arr = nullptr;
    if (rosaft(ctx, st, "BENCH", &arr, &rec_bind, &all, ROWS, nullptr) != 1 || arr->count != N) fail("rosaft");
    // The clock stops before the fetched records are released and the store is closed.
    double t1 = now();
    rosmaf(ctx, st, arr, &rec_bind);
    roscls(ctx, st);
    std::free(l);
    rostrm(ctx);
    utcnd(ctx);
    return t1 - t0;
}

double run_sqlite(const std::string &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE BENCH (id INTEGER, val INTEGER, name VARCHAR(15)); "
                 "CREATE INDEX iBENCH ON BENCH (id)",
                 nullptr, nullptr, nullptr);
    // The table and index exist by now, so the time covers inserting, committing and reading, as
    // in run_store.
    double t0 = now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO BENCH (id, val, name) VALUES (?1, ?2, ?3)", -1, &ins, nullptr);
    char name[16];
    for (int i = 0; i < N; i++) {
        std::snprintf(name, sizeof name, "n%d", i);
        sqlite3_bind_int(ins, 1, i);
        sqlite3_bind_int64(ins, 2, (int64_t)i * 7);
        // name is overwritten on the next turn; SQLITE_TRANSIENT makes SQLite take its own copy.
        sqlite3_bind_text(ins, 3, name, -1, SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt *sel = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, val, name FROM BENCH", -1, &sel, nullptr);
    std::vector<Rec> out;
    while (sqlite3_step(sel) == SQLITE_ROW) {
        Rec r{sqlite3_column_int(sel, 0), (uint32_t)sqlite3_column_int64(sel, 1), {}};
        // Each row is copied into a Rec, so this side also ends up with all records in memory, as
        // rosaft leaves them.
        std::snprintf(r.name, sizeof r.name, "%s", reinterpret_cast<const char *>(sqlite3_column_text(sel, 2)));
        out.push_back(r);
    }
    sqlite3_finalize(sel);
    double t1 = now();
    // An insert that failed above shows up here as a short count.
    if (out.size() != (size_t)N) fail("sqlite select");
    sqlite3_close(db);
    return t1 - t0;
}

double run_libpq(const std::string &conninfo)
{
    PGconn *c = PQconnectdb(conninfo.c_str());
    PQclear(PQexec(c, "CREATE TABLE BENCH (id INTEGER, val BIGINT, name VARCHAR(15))"));
    PQclear(PQexec(c, "CREATE INDEX iBENCH ON BENCH (id)"));
    double t0 = now();
    PQclear(PQexec(c, "BEGIN"));
    // Prepared before entering pipeline mode, where the blocking calls PQprepare and PQexec are
    // not allowed.
    PQclear(PQprepare(c, "ins", "INSERT INTO BENCH (id, val, name) VALUES ($1, $2, $3)", 3, nullptr));
    PQenterPipelineMode(c);
    char a[16], b[24], n[16];
    // The array keeps pointing at the same three buffers, which each turn refills. libpq has
    // written the values into its own message by the time the send call returns, so refilling them
    // is fine.
    const char *v[3] = {a, b, n};
    for (int i = 0; i < N; i++) {
        std::snprintf(a, sizeof a, "%d", i);
        std::snprintf(b, sizeof b, "%lld", (long long)i * 7);
        std::snprintf(n, sizeof n, "n%d", i);
        PQsendQueryPrepared(c, "ins", 3, v, nullptr, nullptr, 0);
        // True at i = 99, 199 and so on, after each hundredth insert.
        if (i % ROWS == ROWS - 1) {
            PQpipelineSync(c);
            // In pipeline mode a null only ends one statement's results. A batch of 100 gives a
            // result and a null for each insert, then the sync result, which ends the loop; the
            // status test keeps it going past the nulls.
            for (PGresult *r; (r = PQgetResult(c)) != nullptr || PQpipelineStatus(c) == PQ_PIPELINE_ON;) {
                if (!r) continue;
                bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
                PQclear(r);
                if (sync) break;
            }
        }
    }
    // Pipeline mode can be left only when all results have been read, which the loop above sees to
    // after each batch.
    PQexitPipelineMode(c);
    PQclear(PQexec(c, "COMMIT"));
    // Fetched as the store fetches: 100 rows to a round trip through a cursor.
    PQclear(PQexec(c, "BEGIN"));
    // A cursor declared without HOLD exists only inside its transaction, hence the BEGIN before it
    // and the COMMIT after the last fetch.
    PQclear(PQexec(c, "DECLARE rows NO SCROLL CURSOR FOR SELECT id, val, name FROM BENCH"));
    std::vector<Rec> out;
    for (;;) {
        PGresult *r = PQexec(c, "FETCH 100 FROM rows");
        int n = PQntuples(r);
        for (int i = 0; i < n; i++) {
            Rec x{std::atoi(PQgetvalue(r, i, 0)), (uint32_t)std::atoll(PQgetvalue(r, i, 1)), {}};
            std::snprintf(x.name, sizeof x.name, "%s", PQgetvalue(r, i, 2));
            out.push_back(x);
        }
        PQclear(r);
        // With 100,000 rows there are 1000 full fetches, then an empty one that ends the loop. A
        // failed fetch also has no rows and ends it, and the count check then catches the
        // shortfall.
        if (n < ROWS) break;
    }
    PQclear(PQexec(c, "COMMIT"));
    double t1 = now();
    if (out.size() != (size_t)N) fail("libpq select");
    finish_pg_connection(c);
    return t1 - t0;
}

void Store_SQLite(benchmark::State &state)
{
    for (auto _ : state) {
        std::string path = dir + "/store.db";
        unlink(path.c_str());
        state.SetIterationTime(run_store("bench/x@sqlite:" + path));
    }
}
void Peer_SQLite(benchmark::State &state)
{
    for (auto _ : state) {
        std::string path = dir + "/peer.db";
        unlink(path.c_str());
        state.SetIterationTime(run_sqlite(path));
    }
}
void Store_PostgreSQL(benchmark::State &state)
{
    for (auto _ : state) {
        // getenv can't return null here, because main registers the PostgreSQL benchmarks only
        // when the variable is set. The database is made anew before run_store starts its clock.
        std::string conn = fresh_pg_database(std::getenv("QUENDAL_PG"), "storedb_bench_store");
        state.SetIterationTime(run_store("quendal@pg:" + conn));
    }
}
void Peer_PostgreSQL(benchmark::State &state)
{
    for (auto _ : state) {
        std::string conn = fresh_pg_database(std::getenv("QUENDAL_PG"), "storedb_bench_peer");
        state.SetIterationTime(run_libpq(conn));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    char t[] = "/tmp/storedb-bench-XXXXXX";
    dir = mkdtemp(t);
    RatioReporter::initialise(&argc, argv);
    // The names registered here are the ones the ratio calls below look up, so they have to match.
    benchmark::RegisterBenchmark("store_sqlite", Store_SQLite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sqlite", Peer_SQLite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    bool pg = std::getenv("QUENDAL_PG") != nullptr;
    if (pg) {
        benchmark::RegisterBenchmark("store_pg", Store_PostgreSQL)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("libpq", Peer_PostgreSQL)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("sqlite-storedb", "sqlite", "store_sqlite");
    if (pg) reporter.ratio("pg-storedb", "libpq", "store_pg");
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
