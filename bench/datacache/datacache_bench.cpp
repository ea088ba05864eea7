// Stores 1,000,000 rows under a two-level B-tree index (k1 ascending, k2 descending) in a
// data cache and walks them group by group in key order; SQLite inserts the same rows into
// an in-memory table with an index on (k1, k2 DESC) and reads them back in that order.
// Ends with "ratio sqlite: X" (SQLite's time / ours).
// The cache keeps its records and nodes in two temporary files read and written through a
// pool of 15 page buffers of 4096 bytes, as every cache does; so SQLite also does the same
// work on a temporary database file of 4096-byte pages with a cache of 15 pages, nothing
// journalled or synced ("ratio sqlite-15-pages: X").
#include "datacache/cadc.h"

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int N = 1000000;
std::string dir;
std::vector<int32_t> k1s, k2s;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void DataCacheWork(benchmark::State &state)
{
    for (auto _ : state) {
        ca_context *c = caxcreate(nullptr);
        ca_page_pool *pool = scafcreate(c, 15);
        int32_t v1 = 0, v2 = 0;
        char text[17] = "payload-payload";
        cadc_column k1{CADC_INTEGER, "K1", 4, &v1, 4, 0, 0, 0, 0};
        cadc_column k2{CADC_INTEGER, "K2", 4, &v2, 4, 0, 0, 0, 0};
        cadc_column payload{CADC_CHAR, "V", 16, text, 15, 0, 0, 0, 0};
        cadc_column *cols[] = {&k1, &k2, &payload};
        cadcbva keys[2]{};
        keys[0] = {&k1, nullptr, 4, CADC_ASCENDING, CADC_INTEGER, 0, 0, 0, 0, 0, 0};
        keys[1] = {&k2, nullptr, 4, CADC_DESCENDING, CADC_INTEGER, 1, 0, 0, 0, 0, 0};
        cadc_index_descriptor idx{CADC_RANDOM, 2, 2, keys, 0};
        cadc_thread_descriptor thread{3, 1, cols, &idx};
        cadc_file *cache = nullptr;
        std::string dp = dir + "/dat", ip = dir + "/idx";
        double t0 = now();
        if (cadcftcreate(c, c, pool, dp.c_str(), ip.c_str(), 1, &thread, &cache) != 0) {
            state.SkipWithError("create");
            return;
        }
        uint16_t words[] = {2};
        for (int i = 0; i < N; ++i) {
            v1 = k1s[i];
            v2 = k2s[i];
            if (cadcmrstr(cache, 0, words, 1, nullptr) != 0) {
                state.SkipWithError("store");
                return;
            }
        }
        cadc_cursor *cur;
        cadcfnwcurs(cache, nullptr, 0, 0, 0, -1, &cur);
        long seen = 0;
        int64_t sum = 0;
        int32_t st = 0;
        while (st == 0) {
            uint8_t end = 0;
            while (cadcmrnxt(cache, cur, 1, &end) == 0 && !end) {
                ++seen;
                sum += v2;
            }
            cadcmksrch(cache, cur, 1, 1, &st);
            if (st == -2)
                cadcmksrch(cache, cur, 0, 1, &st);
        }
        cadcfdestroy(cache);
        double t1 = now();
        benchmark::DoNotOptimize(sum);
        if (seen != N)
            state.SkipWithError("walk");
        state.SetIterationTime(t1 - t0);
        scafdestroy(c, pool);
        caxdestroy(c);
    }
}

void SqliteWork(benchmark::State &state, const char *name, const char *settings)
{
    for (auto _ : state) {
        sqlite3 *db;
        double t0 = now();
        sqlite3_open(name, &db);
        sqlite3_exec(db, settings, nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE TABLE t(k1 INTEGER, k2 INTEGER, v TEXT); CREATE INDEX ti ON t(k1, k2 DESC)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *ins, *scan;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &ins, nullptr);
        sqlite3_prepare_v2(db, "SELECT k1, k2, v FROM t ORDER BY k1, k2 DESC", -1, &scan, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < N; ++i) {
            sqlite3_bind_int(ins, 1, k1s[i]);
            sqlite3_bind_int(ins, 2, k2s[i]);
            sqlite3_bind_text(ins, 3, "payload-payload", 15, SQLITE_STATIC);
            if (sqlite3_step(ins) != SQLITE_DONE) {
                state.SkipWithError("insert");
                return;
            }
            sqlite3_reset(ins);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        long seen = 0;
        int64_t sum = 0;
        while (sqlite3_step(scan) == SQLITE_ROW) {
            ++seen;
            sum += sqlite3_column_int(scan, 1);
            benchmark::DoNotOptimize(sqlite3_column_text(scan, 2));
        }
        sqlite3_finalize(ins);
        sqlite3_finalize(scan);
        sqlite3_close(db);
        double t1 = now();
        benchmark::DoNotOptimize(sum);
        if (seen != N)
            state.SkipWithError("scan");
        state.SetIterationTime(t1 - t0);
    }
}

BENCHMARK(DataCacheWork)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteWork, memory, ":memory:", "")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// An empty name is a temporary database file of SQLite's own, deleted when it is closed.
BENCHMARK_CAPTURE(SqliteWork, pages, "",
                  "PRAGMA page_size = 4096; PRAGMA cache_size = 15; PRAGMA journal_mode = OFF; "
                  "PRAGMA synchronous = OFF")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    char tmpl[] = "/tmp/datacache-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::mt19937 rng(11);
    for (int i = 0; i < N; ++i) {
        k1s.push_back(static_cast<int32_t>(rng() % 1000));
        k2s.push_back(static_cast<int32_t>(rng() % 100000));
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.ratio("sqlite", "SqliteWork/memory", "DataCacheWork");
    reporter.ratio("sqlite-15-pages", "SqliteWork/pages", "DataCacheWork");
    return std::system(("rm -rf " + dir).c_str()) == 0 ? 0 : 1;
}
