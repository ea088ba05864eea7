// Fetches 100,000 rows of 6 columns from an ODBC data source (Debian's SQLite ODBC driver over
// a file made here) by array fetch through the call interface and, in the same run, the same
// query through unixODBC's own client "isql -b" on the same data source, its rows written to
// /dev/null. Both times include the logon. Ends with "ratio isql: X" (isql's time over ours).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "db.h"
#include "odbc_sources.h"

namespace {

// run compares the number of rows fetched with this value, so a side that stops early is reported
// instead of looking fast.
constexpr int kRows = 100000;
// Rows asked for in one upifcn call. The column arrays in fetch_ours have this many elements, so
// the two must stay equal or a fetch could write past them.
constexpr int kBatch = 1000;
// Bytes per text value in the fetch buffer. The longest value made here, "row 99999 column 4", has
// 18 characters.
constexpr int kText = 40;
const char *const kQuery = "SELECT c1, c2, c3, c4, c5, c6 FROM bench_rows";
// Column kinds: i integer, r real, t text.
const char kKinds[] = "irtitr";

// Set by main before the benchmarks run, because the fetch functions take no arguments.
std::string g_source, g_query_file;

void make_data(const std::string &path) {
    sqlite3 *db;
    sqlite3_open(path.c_str(), &db);
    // The string ends with BEGIN, so all the inserts share one transaction that the COMMIT below
    // closes, instead of committing one by one.
    sqlite3_exec(db, "CREATE TABLE bench_rows (c1 INTEGER, c2 REAL, c3 VARCHAR(40), c4 INTEGER, c5 VARCHAR(40), "
                     "c6 REAL); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *s;
    sqlite3_prepare_v2(db, "INSERT INTO bench_rows VALUES (?1, ?2, ?3, ?4, ?5, ?6)", -1, &s, nullptr);
    char text[64];
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < 6; ++c) {
            // SQLite numbers parameters from 1, hence c + 1. Row 2 gets the integers 2 and 8 in c1
            // and c4, and the reals 1.5 and 5.5 in c2 and c6.
            if (kKinds[c] == 'i') sqlite3_bind_int64(s, c + 1, static_cast<int64_t>(r) * (c + 1));
            else if (kKinds[c] == 'r') sqlite3_bind_double(s, c + 1, r * 0.25 + c);
            else {
                std::snprintf(text, sizeof text, "row %d column %d", r, c);
                // SQLITE_TRANSIENT makes SQLite copy the text at once. That is needed because c3
                // and c5 use the same buffer and c5 overwrites it before the row is stepped.
                sqlite3_bind_text(s, c + 1, text, -1, SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    // The statement has to go before the connection, since sqlite3_close refuses to close while
    // one is still open.
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

long fetch_ours() {
    upi_logon_area lda{};
    if (upilon(&lda, ("bench@ODBC:" + g_source).c_str(), -1, "", 0, 0) != 0) {
        char buf[512];
        upigem(&lda, buf, sizeof buf);
        std::fprintf(stderr, "logon failed: %s\n", buf);
        std::exit(1);
    }
    int cur;
    upiopn(&lda, &cur, -1);
    upiosq(&lda, cur, kQuery, -1);
    // One slot per column, of which just the vector matching the column's kind is sized. Their
    // addresses are given to upidfn, so they must not be resized or destroyed before the last
    // fetch.
    std::vector<int64_t> ints[6];
    std::vector<double> reals[6];
    std::vector<char> texts[6];
    std::vector<int16_t> ind[6];
    std::vector<uint16_t> len[6];
    for (int c = 0; c < 6; ++c) {
        ind[c].resize(kBatch);
        len[c].resize(kBatch);
        if (kKinds[c] == 'i') {
            ints[c].resize(kBatch);
            upidfn(&lda, cur, c + 1, ints[c].data(), 8, UPI_INTEGER, ind[c].data());
        } else if (kKinds[c] == 'r') {
            reals[c].resize(kBatch);
            upidfn(&lda, cur, c + 1, reals[c].data(), 8, UPI_FLOAT, ind[c].data());
        } else {
            // One flat block of 1000 * 40 = 40,000 bytes, in which the text of row k of a batch
            // starts at k * 40.
            texts[c].resize(static_cast<size_t>(kBatch) * kText);
            upidfn(&lda, cur, c + 1, texts[c].data(), kText, UPI_VARCHAR2, ind[c].data(), nullptr, -1, len[c].data());
        }
    }
    upiexe(&lda, cur);
    int r;
    long sum = 0;
    // Any nonzero return ends the loop, an error as well as the end of the data; the row count
    // checked in run tells the two apart. The sum gives the fetched data a use.
    do {
        r = upifcn(&lda, cur, kBatch);
        sum += ints[0][0];
    } while (r == 0);
    // Taken before the close and the logoff, which work on the same logon area.
    long rows = lda.rows_processed;
    benchmark::DoNotOptimize(sum);
    upicls(&lda, cur);
    upilof(&lda);
    return rows;
}

// isql's rows, counted from its output to make sure it read them all.
long fetch_isql() {
    // One line of output is counted as one row, so a heading or a message on standard output would
    // make the count differ from kRows.
    const std::string command = "isql -b -d'|' " + g_source + " < '" + g_query_file + "' | wc -l";
    FILE *p = popen(command.c_str(), "r");
    long rows = 0;
    // A pipe that did not open and output that is not a number both become -1, which run reports
    // as a wrong row count.
    if (p == nullptr || std::fscanf(p, "%ld", &rows) != 1) rows = -1;
    if (p != nullptr) pclose(p);
    return rows;
}

// The count is checked after the timed loop and is that of the last iteration, the sole one with
// Iterations(1).
void run(benchmark::State &state, long (*fn)()) {
    long rows = 0;
    for (auto _ : state) rows = fn();
    if (rows != kRows) state.SkipWithError(("wrong row count " + std::to_string(rows)).c_str());
    state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

int main(int argc, char **argv) {
    OdbcSources &sources = OdbcSources::shared();
    const std::string file = sources.folder() + "/bench.db";
    // The table is filled before any benchmark starts, so neither side's time includes it.
    make_data(file);
    g_source = sources.fresh_name("bench_sqlite");
    sources.sqlite(g_source, file);
    g_query_file = sources.folder() + "/query.sql";
    std::FILE *q = std::fopen(g_query_file.c_str(), "w");
    std::fprintf(q, "%s\n", kQuery);
    // Closing flushes the query to disk, where the shell opens it as isql's input.
    std::fclose(q);
    // The names given here are the ones the ratio call below looks up, so they must change
    // together.
    benchmark::RegisterBenchmark("odbc_ours", [](benchmark::State &s) { run(s, fetch_ours); })->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("odbc_isql", [](benchmark::State &s) { run(s, fetch_isql); })->Unit(benchmark::kMillisecond)->Iterations(1);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.ratio("isql", "odbc_isql", "odbc_ours", 3);
    return 0;
}
