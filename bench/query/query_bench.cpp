// Fetches 1,000,000 rows of 10 columns through the query manager (rosnew, then rosnxt row by
// row into the column records) and, in the same run, through the database call interface
// alone: the same query, the same external types and slot widths, the same array size,
// array fetches until the rows run out. On SQLite and on PostgreSQL.
// Ends with "ratio dbcall-sqlite: X" and "ratio dbcall-pg: X" (the interface's time over ours).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "db.h"
#include "ut_context.h"
#include "zelbrod.h"
#include "bench_ratio.h"
#include "pg_session_end.h"

namespace {

// Times the reading of one million-row table in two ways on two databases. main builds the same
// table in a temporary SQLite file and on the PostgreSQL server, registers four one-shot
// benchmarks and prints two time ratios. Each benchmark goes through run, which calls a wrapper
// that hands a connect string to fetch_query_manager or fetch_interface; both return the rows they
// saw, and run rejects a count other than kRows. The wrappers read g_sqlite_path and g_pg, so
// these must be set before a benchmark starts.
constexpr int kRows = 1000000;
const char *const kQuery = "SELECT c1, c2, c3, c4, c5, c6, c7, c8, c9, c10 FROM bench_query_rows";
// Column kinds: n number, t text of at most 40 characters.
const char kKinds[] = "nntnntntnn";

std::string g_sqlite_path;
std::string g_pg;

void make_sqlite()
{
    g_sqlite_path = (std::filesystem::temp_directory_path() / ("bench_query_" + std::to_string(getpid()) + ".db")).string();
    sqlite3 *db;
    sqlite3_open(g_sqlite_path.c_str(), &db);
    // The trailing BEGIN leaves a transaction open until the COMMIT after the loop; without it
    // SQLite would commit each of the 1,000,000 inserts on its own.
    sqlite3_exec(db, "CREATE TABLE bench_query_rows (c1 NUMBER(10), c2 NUMBER(10), c3 VARCHAR2(40), c4 NUMBER, "
                     "c5 NUMBER(10), c6 VARCHAR2(40), c7 NUMBER, c8 VARCHAR2(40), c9 NUMBER(10), c10 NUMBER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *s;
    sqlite3_prepare_v2(db, "INSERT INTO bench_query_rows VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)", -1, &s, nullptr);
    char text[64];
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < 10; ++c) {
            if (kKinds[c] == 'n') {
                sqlite3_bind_int64(s, c + 1, static_cast<int64_t>(r) * (c + 1));
            } else {
                // Must agree with make_pg, whose literals also count columns from zero: c3 of row
                // 3 is 'row 3 column 2' in both tables. The longest text, 'row 999999 column 7',
                // has 19 characters.
                std::snprintf(text, sizeof text, "row %d column %d", r, c);
                // SQLITE_TRANSIENT makes SQLite copy the text at once, since the next text column
                // of the same row overwrites the buffer before the step.
                sqlite3_bind_text(s, c + 1, text, -1, SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void make_pg()
{
    PGconn *c = PQconnectdb(g_pg.c_str());
    PQclear(PQexec(c, "DROP TABLE IF EXISTS bench_query_rows"));
    PQclear(PQexec(c, "CREATE TABLE bench_query_rows AS SELECT g::numeric(10) AS c1, (g * 2)::numeric(10) AS c2, "
                      "('row ' || g || ' column 2')::varchar(40) AS c3, (g * 4)::numeric AS c4, (g * 5)::numeric(10) AS c5, "
                      "('row ' || g || ' column 5')::varchar(40) AS c6, (g * 7)::numeric AS c7, "
                      "('row ' || g || ' column 7')::varchar(40) AS c8, (g * 9)::numeric(10) AS c9, (g * 10)::numeric AS c10 "
                      "FROM generate_series(0, 999999) g"));
    // Done here so that the first timed fetch does not pay for the housekeeping PostgreSQL leaves
    // to the first reader of new rows.
    PQclear(PQexec(c, "VACUUM ANALYZE bench_query_rows"));
    PQfinish(c);
}

void free_block(void *block) { std::free(block); }
void *resize_block(void *block, size_t size) { return std::realloc(block, size); }

// Through the query manager: a statement with its own columns, every row delivered.
long fetch_query_manager(const std::string &connect)
{
    ca_context *c = caxcreate(nullptr);
    ut_context *ut = utcnc();
    c->rem_context = ut;
    ro_memory memory{free_block, resize_block};
    ros_session *session = nullptr;
    rossesin(c, nullptr, nullptr, &session);
    int32_t code = 0;
    upi_logon_area *logon = nullptr;
    if (rolgxin(session, c, connect.c_str(), &code, &logon, nullptr, 0) != 0) {
        std::fprintf(stderr, "logon failed: %d\n", code);
        std::exit(1);
    }
    ca_property_list *properties = cauplcreate(c, 0, nullptr);
    auto *options = static_cast<ros_options *>(c->allocate(c, sizeof(ros_options)));
    options->logon = logon;
    ros_statement *st = nullptr;
    if (rosnew(session, c, &memory, properties, kQuery, options, 0, nullptr, &st, 0) != 0) {
        std::fprintf(stderr, "rosnew failed: %u\n", caxercode(c));
        std::exit(1);
    }
    long rows = 0, sum = 0;
    int32_t row = 0;
    // A failed fetch ends the loop just as the end of the rows does; run then notices it by the
    // short count.
    while (rosnxt(session, st, &row) == 0 && row > 0) {
        ++rows;
        sum += st->description->columns[0]->value_length;
    }
    benchmark::DoNotOptimize(sum);
    // Released in reverse: the statement first, then properties, logon and session. These calls
    // still take c, so the contexts go last.
    rofree(session, st, 1, nullptr);
    caupldestroy(c, properties);
    rolgxou(session, c, logon, nullptr, &code);
    rossesfr(session, nullptr, c);
    c->rem_context = nullptr;
    caxdestroy(c);
    utcnd(ut);
    return rows;
}

// The interface alone: the statement's own external types, slot widths and array size.
long fetch_interface(const std::string &connect)
{
    upi_logon_area lda{};
    if (upilon(&lda, connect.c_str(), -1, "", 0, 0) != 0) {
        std::fprintf(stderr, "logon failed\n");
        std::exit(1);
    }
    int cursor;
    upiopn(&lda, &cursor, -1);
    upiosq(&lda, cursor, kQuery, -1);
    int widths[10], total = 0;
    int16_t types[10];
    for (int p = 1; p <= 10; ++p) {
        char name[64];
        int name_length = sizeof name;
        upidsc(&lda, cursor, p, &widths[p - 1], &types[p - 1], name, &name_length, nullptr, nullptr, nullptr, nullptr);
        total += widths[p - 1];
    }
    // As many rows as fit in 10240 bytes by the described widths, but at least one: a total of 300
    // gives 34 rows, while a total of 20000 divides to 0 and becomes 1.
    int array = 10240 / total ? 10240 / total : 1;
    std::vector<std::vector<unsigned char>> data(10);
    std::vector<std::vector<int16_t>> indicators(10, std::vector<int16_t>(size_t(array)));
    std::vector<std::vector<uint16_t>> lengths(10, std::vector<uint16_t>(size_t(array))), codes = lengths;
    for (int p = 0; p < 10; ++p) {
        // Each slot is one byte wider than the described width, so a width of 40 with 34 rows
        // takes 41 * 34 = 1394 bytes. upidfn gets raw addresses into these vectors for the later
        // fetches, so none may be resized once its column is defined.
        int stride = widths[p] + 1;
        data[size_t(p)].resize(size_t(stride) * size_t(array));
        upidfn(&lda, cursor, p + 1, data[size_t(p)].data(), stride, types[p] == UPI_NUMBER ? UPI_NUMBER : UPI_STRING,
               indicators[size_t(p)].data(), nullptr, -1, lengths[size_t(p)].data(), codes[size_t(p)].data());
    }
    upiexe(&lda, cursor);
    long sum = 0;
    int r;
    // A non-zero return ends the loop, whether it comes from the end of the rows or from an error;
    // only run's check of the count tells the two apart.
    do {
        r = upifcn(&lda, cursor, array);
        sum += lengths[0][0];
    } while (r == 0);
    // Compared with kRows by run, so it has to be the total over all arrays and not the size of
    // the last one.
    long rows = lda.rows_processed;
    benchmark::DoNotOptimize(sum);
    upicls(&lda, cursor);
    upilof(&lda);
    return rows;
}

// Each side starts once the server's processes of the sessions before it (the set-up's, the last
// side's) have ended.
void run(benchmark::State &state, long (*fn)())
{
    wait_for_pg_sessions(g_pg.c_str());
    long rows = 0;
    for (auto _ : state)
        rows = fn();
    if (rows != kRows)
        state.SkipWithError("wrong row count");
    state.counters["rows"] = static_cast<double>(rows);
}

long qm_sqlite() { return fetch_query_manager("bench/x@sqlite:" + g_sqlite_path); }
long dbcall_sqlite() { return fetch_interface("bench/x@sqlite:" + g_sqlite_path); }
long qm_pg() { return fetch_query_manager("quendal/x@pg:" + g_pg); }
long dbcall_pg() { return fetch_interface("quendal/x@pg:" + g_pg); }

// Same order as fns in main, which pairs them by index; the ratio lines also rely on it, taking 1
// over 0 and 3 over 2.
constexpr const char *kNames[4] = {"sqlite_query_manager", "sqlite_dbcall", "pg_query_manager", "pg_dbcall"};

}  // namespace

int main(int argc, char **argv)
{
    const char *pg = std::getenv("QUENDAL_PG");
    if (pg == nullptr) {
        std::fprintf(stderr, "bench_query: QUENDAL_PG is not set (scripts/bench starts a server)\n");
        return 1;
    }
    g_pg = pg;
    make_sqlite();
    make_pg();
    long (*fns[4])() = {qm_sqlite, dbcall_sqlite, qm_pg, dbcall_pg};
    for (int i = 0; i < 4; ++i)
        benchmark::RegisterBenchmark(kNames[i], [f = fns[i]](benchmark::State &s) { run(s, f); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(g_sqlite_path.c_str());
    PGconn *c = PQconnectdb(g_pg.c_str());
    PQclear(PQexec(c, "DROP TABLE IF EXISTS bench_query_rows"));
    PQfinish(c);
    reporter.ratio("dbcall-sqlite", kNames[1], kNames[0], 3);
    reporter.ratio("dbcall-pg", kNames[3], kNames[2], 3);
    return 0;
}
