// The data-model tools' dictionary lists on a PostgreSQL schema of 5,000 tables and 5,000 views
// with one table of 200 columns: the builder's object list (tables and views of the user's own)
// and that table's columns on the run's open store connection, against psql listing the same
// with \dt, \dv and \d T on the same server in the same run (what a user of the database's own
// tool waits for, its start and log-on included). Five repetitions each; the medians make the
// closing line "ratio psql: X" (psql's time over ours).
#include "bench_ratio.h"
#include "pg_session_end.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datamodel.h"
#include "ros.h"
#include "run_context.h"
#include "ut_context.h"

namespace {

constexpr int kTables = 5000, kViews = 5000, kColumns = 200;
std::string g_base, g_conninfo, g_database;

[[noreturn]] void fail(const char *what, PGconn *c = nullptr)
{
    std::fprintf(stderr, "dictionary bench: %s failed%s%s\n", what, c ? ": " : "", c ? PQerrorMessage(c) : "");
    std::exit(1);
}

void exec(PGconn *c, const std::string &sql)
{
    PGresult *r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(sql.substr(0, 60).c_str(), c);
    PQclear(r);
}

// The schema, made in batches so that no one transaction holds too many locks.
void make_schema()
{
    PGconn *admin = PQconnectdb(g_base.c_str());
    if (PQstatus(admin) != CONNECTION_OK)
        fail("connect", admin);
    g_database = "dictbench_" + std::to_string(getpid());
    exec(admin, "CREATE DATABASE " + g_database);
    finish_pg_connection(admin);
    g_conninfo = g_base + " dbname=" + g_database;
    PGconn *c = PQconnectdb(g_conninfo.c_str());
    if (PQstatus(c) != CONNECTION_OK)
        fail("connect", c);
    for (int first = 1; first <= kTables; first += 500) {
        char sql[512];
        std::snprintf(sql, sizeof sql,
                      "DO $$ BEGIN FOR i IN %d..%d LOOP EXECUTE format('CREATE TABLE t%%s (a integer, b text)', i); "
                      "IF i <= %d THEN EXECUTE format('CREATE VIEW v%%s AS SELECT a FROM t%%s', i, i); END IF; "
                      "END LOOP; END $$",
                      first, first + 499, kViews);
        exec(c, sql);
    }
    std::string wide = "CREATE TABLE wide (";
    for (int i = 0; i < kColumns; ++i)
        wide += (i ? ", c" : "c") + std::to_string(i) + " integer";
    exec(c, wide + ")");
    finish_pg_connection(c);
}

void drop_schema()
{
    PGconn *admin = PQconnectdb(g_base.c_str());
    if (PQstatus(admin) == CONNECTION_OK)
        exec(admin, "DROP DATABASE IF EXISTS " + g_database + " WITH (FORCE)");
    PQfinish(admin);
}

struct Run {
    run_context *rc = run_context_create(3);
    ut_context *ctx = utcnc();
    ros_store *store = nullptr;
    std::string logon;
    Run()
    {
        rc->message_list = calpcreate(rc->ca, 0, nullptr);
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        if (rosini(ctx, &o) != 1)
            fail("rosini");
        rc->store_context = ctx;
        logon = "quendal/tiger@pg:" + g_conninfo;
        ros_options d{};
        d.mask = rosOPT_FLAGS | rosOPT_LOGON;
        d.flags = rosBE_DATABASE;
        d.logon = logon.c_str();
        d.password = "";
        store = rosopn(ctx, &d);
        if (!store)
            fail("rosopn");
        rc->store = store;
        rc->connect_string = logon.c_str();
    }
    ~Run()
    {
        rc->store = nullptr;
        rc->connect_string = nullptr;
        roscls(ctx, store);
        rc->store_context = nullptr;
        run_context_destroy(rc);
        rostrm(ctx);
        utcnd(ctx);
    }
};

// Each side starts once the server's processes of the last one's sessions (its store logon, or
// psql's) have ended.
void BM_DictionaryLists(benchmark::State &state)
{
    wait_for_pg_sessions(g_base.c_str());
    Run run;
    for (auto _ : state) {
        std::vector<std::string> objects, columns;
        if (dbb_list_objects(run.rc, 0x0B, &objects) != 1 || objects.size() < size_t(kTables + kViews))
            fail("dbb_list_objects");
        // The table as the list names it, as the builder passes it on.
        std::string wide;
        for (const std::string &o : objects)
            if (o == "WIDE" || o == "wide")
                wide = o;
        if (dbb_list_table_columns(run.rc, wide.c_str(), &columns) != 1 || columns.size() != size_t(kColumns))
            fail("dbb_list_table_columns");
        benchmark::DoNotOptimize(objects.data());
    }
}

void BM_Psql(benchmark::State &state)
{
    const std::string psql = "psql -X -q -At '" + g_conninfo + "'";
    const std::string command = psql + " -c '\\dt' > /dev/null && " + psql + " -c '\\dv' > /dev/null && " + psql +
                                " -c '\\d wide' > /dev/null";
    wait_for_pg_sessions(g_base.c_str());
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            fail("psql");
}

BENCHMARK(BM_DictionaryLists)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Psql)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    const char *pg = std::getenv("QUENDAL_PG");
    if (!pg)
        fail("QUENDAL_PG");
    g_base = pg;
    make_schema();
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("psql", "BM_Psql", "BM_DictionaryLists");
    drop_schema();
    return 0;
}
