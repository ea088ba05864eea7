// A record group filled from a 1,000,000-row SQLite table (number, text, date) through the
// engine's populate, then 250 icrg_find_row lookups of text keys from the table's last
// tenth; against the SQLite library in this process copying the same query into an in-memory
// table and running the same lookups without an index. Ends with "ratio sqlite: X".
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_ratio.h"
#include "forms/test_host.h"
#include "icrg.h"
#include "ifksql.h"
#include "ifpfu_groups.h"

namespace {

// Times filling a record group from a 1,000,000-row table and finding rows in it by text, against
// plain SQLite doing the same. main makes the table file with the sqlite3 command-line tool, draws
// the keys and runs both benchmarks, which share sqlite_file, keys and kQuery. Groups sets up an
// engine and a connection off the clock, then times the populate and the lookups; Sqlite times the
// copy and an unindexed search for each key.
constexpr int kRows = 1000000;
constexpr int kLookups = 250;
std::string sqlite_file;
std::vector<std::string> keys;
const char *kQuery = "select n, t, d from group_rows order by n";

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void Groups(benchmark::State &state)
{
    for (auto _ : state) {
        forms_contexts f;
        pifgc c = f.engine;
        upi_logon_area lda{};
        const std::string user = "quendal@sqlite:" + sqlite_file;
        if (!f.ready() || upilon(&lda, user.c_str(), -1, "", 0, 0) != 0) {
            state.SkipWithError("no session");
            return;
        }
        // The group calls below get only c, so the logon has to hang on it before they run.
        c->common->connection = &lda;
        icgc_set_flags(c->common, ICGC_CONNECTED);
        c->common->connection_identity = 1;
        iffm form{};
        c->ifgc_cfm = &form;
        const double t0 = now();
        icrg_group *g = nullptr;
        int32_t error = 0;
        // Evaluated left to right: g is used only after its creation succeeded, and the row count
        // comes last, so a partly filled group is not timed as a good one.
        if (ifpfu_create_query_group(c, "ROWS", 4, &g, kQuery, std::strlen(kQuery)) != 0 ||
            ifpfu_populate_group(c, g, &error) != 0 || icrg_row_count(c->common, g) != kRows) {
            state.SkipWithError("the group was not filled");
            return;
        }
        int64_t found = 0;
        for (const std::string &key : keys) {
            // Starts at 0 for each key, so a lookup that leaves row alone adds nothing to found.
            int32_t row = 0;
            icrg_find_row(c->common, g, 2, key.data(), ICRG_CHAR, key.size(), &row);
            found += row;
        }
        state.SetIterationTime(now() - t0);
        benchmark::DoNotOptimize(found);
        if (found == 0) state.SkipWithError("no key was found");
        ifpfu_delete_group(c, g, 0);
        ifkdb_free_state(c);
        upilof(&lda);
        // lda is declared after f and so destroyed before it; the engine in f must not keep its
        // address.
        c->common->connection = nullptr;
    }
}

void Sqlite(benchmark::State &state)
{
    for (auto _ : state) {
        const double t0 = now();
        sqlite3 *db = nullptr;
        sqlite3_open(":memory:", &db);
        const std::string attach = "attach database '" + sqlite_file + "' as source";
        sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
        // kQuery names group_rows without a schema; it resolves to the attached file, since main
        // has no such table. The rows arrive ordered by n from 1, so m's rowid equals n.
        const std::string copy = std::string("create table main.m as ") + kQuery;
        if (sqlite3_exec(db, copy.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            return;
        }
        sqlite3_stmt *find = nullptr;
        // Without an index on t the scan passes at least 900,000 rows before it meets a key of the
        // last tenth; limit 1 stops it there.
        sqlite3_prepare_v2(db, "select rowid from m where t = ?1 limit 1", -1, &find, nullptr);
        int64_t found = 0;
        for (const std::string &key : keys) {
            sqlite3_bind_text(find, 1, key.data(), int(key.size()), SQLITE_STATIC);
            if (sqlite3_step(find) == SQLITE_ROW) found += sqlite3_column_int64(find, 0);
            sqlite3_reset(find);
        }
        sqlite3_finalize(find);
        sqlite3_close(db);
        state.SetIterationTime(now() - t0);
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(Groups)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    sqlite_file = "/tmp/record_groups_bench_" + std::to_string(getpid()) + ".db";
    const std::string make =
        "sqlite3 " + sqlite_file + " \"create table group_rows (n integer, t varchar(30), d date); "
        "with recursive g(x) as (select 1 union all select x + 1 from g where x < " + std::to_string(kRows) +
        ") insert into group_rows select x, 'text of row ' || x, datetime('2020-01-01', '+' || (x % 5000) || ' days') "
        "from g\"";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_record_groups: the table could not be made\n");
        return 1;
    }
    std::mt19937 random(42);
    // A remainder of 0 to 99999 added to 900001 gives row numbers 900001 to 1000000. The seed is
    // fixed, so the keys are the same on each run; a key may come up twice.
    for (int i = 0; i < kLookups; ++i)
        keys.push_back("text of row " + std::to_string(kRows - kRows / 10 + 1 + int(random() % (kRows / 10))));
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(sqlite_file.c_str());
    reporter.ratio("sqlite", "Sqlite", "Groups");
    return 0;
}
