// Creates 1,000,000 records of five columns (about 200 bytes) in a record group with a cache
// of 100, reads them in order and then in shuffled order; SQLite stores the same rows in a
// temporary table (journal and synchronous off) and reads them by rowid in the same orders.
// Ends with "ratio sqlite: X" (SQLite's time / ours).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "irm.h"
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures a record group against SQLite on one job: create N rows of five 40-byte texts, then
// read each row twice. Each benchmark function sets up its store, writes the rows with fill and
// hands a read lambda to read_both_orders, which walks the indices in order and then through
// shuffled. main fills shuffled before the benchmarks run, and both sides share it, so they follow
// the same sequence. The time is taken by hand, from the creation of the store to its release.
constexpr int N = 1000000;
constexpr int kColumns = 5;
constexpr uint32_t kWidth = 40;
std::vector<int> shuffled;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The format gives exactly kWidth characters while record has at most seven digits and column one:
// 8 + 3 + 1 + 28 = 40 for 'r0000042', '-c3', '-' and the fixed tail. value must hold kWidth + 1
// bytes for the terminator.
void fill(char *value, int record, int column)
{
    std::snprintf(value, kWidth + 1, "r%07d-c%d-abcdefghijklmnopqrstuvwxyz01", record, column);
}

// Reads every record in order, then in shuffled order; false after reporting a failed read.
template <typename Read> bool read_both_orders(benchmark::State &state, Read &read)
{
    for (int i = 0; i < N; ++i)
        if (!read(i)) {
            state.SkipWithError("read in order");
            return false;
        }
    for (int i : shuffled)
        if (!read(i)) {
            state.SkipWithError("read shuffled");
            return false;
        }
    return true;
}

void RecordBufferWork(benchmark::State &state)
{
    for (auto _ : state) {
        double t0 = now();
        irm_context *context = irmini(nullptr, nullptr);
        irmf columns[kColumns];
        for (auto &c : columns) c = {0, 0, 0, kWidth, 0, nullptr};
        irm_group *group = irmgcr(context, 100, columns, kColumns, 16);
        std::vector<irmrh *> records(N);
        char value[kWidth + 1];
        for (int i = 0; i < N; ++i) {
            records[size_t(i)] = irmrcr(group);
            unsigned char *image = irmrim(group, records[size_t(i)]);
            if (!image) {
                state.SkipWithError("create");
                return;
            }
            for (uint16_t k = 0; k < kColumns; ++k) {
                fill(value, i, k);
                irmsto(group, image, k, value, kWidth);
            }
        }
        uint64_t sum = 0;
        auto read = [&](int i) {
            unsigned char *image = irmrim(group, records[size_t(i)]);
            if (!image) return false;
            // Byte 1 is the first digit of the zero-padded record number, '0' (48) for all i below
            // N, so each record adds 5 * 48 = 240. The sum makes the read touch the data.
            for (uint16_t k = 0; k < kColumns; ++k) sum += static_cast<const unsigned char *>(irmget(group, image, k))[1];
            return true;
        };
        if (!read_both_orders(state, read)) return;
        irmres(context);
        double t1 = now();
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(t1 - t0);
    }
}

void SqliteWork(benchmark::State &state)
{
    for (auto _ : state) {
        double t0 = now();
        sqlite3 *db = nullptr;
        sqlite3_open("", &db);
        // temp_store has to be set before the temporary table exists, because changing it drops
        // the temporary tables there are.
        sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=FILE;"
                         "CREATE TEMP TABLE r(c1 TEXT, c2 TEXT, c3 TEXT, c4 TEXT, c5 TEXT)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr, *select = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO r(rowid, c1, c2, c3, c4, c5) VALUES(?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        sqlite3_prepare_v2(db, "SELECT c1, c2, c3, c4, c5 FROM r WHERE rowid = ?", -1, &select, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        // One buffer per column: SQLITE_STATIC makes SQLite keep the pointer instead of copying,
        // so all five texts must stay unchanged until the step.
        char value[kColumns][kWidth + 1];
        for (int i = 0; i < N; ++i) {
            // Rowids start at 1 here, so record i is stored and looked up under i + 1.
            sqlite3_bind_int(insert, 1, i + 1);
            for (int k = 0; k < kColumns; ++k) {
                fill(value[k], i, k);
                sqlite3_bind_text(insert, k + 2, value[k], int(kWidth), SQLITE_STATIC);
            }
            if (sqlite3_step(insert) != SQLITE_DONE) {
                state.SkipWithError("insert");
                return;
            }
            sqlite3_reset(insert);
        }
        uint64_t sum = 0;
        auto read = [&](int i) {
            sqlite3_bind_int(select, 1, i + 1);
            if (sqlite3_step(select) != SQLITE_ROW) return false;
            for (int k = 0; k < kColumns; ++k) sum += sqlite3_column_text(select, k)[1];
            // The reset lets the statement be bound again, and it ends the life of the pointers
            // from sqlite3_column_text, which are therefore read before it.
            sqlite3_reset(select);
            return true;
        };
        if (!read_both_orders(state, read)) return;
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // sqlite3_close fails with SQLITE_BUSY while a statement is still open, so both are
        // finalized first.
        sqlite3_finalize(insert);
        sqlite3_finalize(select);
        sqlite3_close(db);
        double t1 = now();
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(t1 - t0);
    }
}

BENCHMARK(RecordBufferWork)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteWork)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    shuffled.resize(N);
    for (int i = 0; i < N; ++i) shuffled[size_t(i)] = i;
    // The fixed seed gives the same order on each run with the same library.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.ratio("sqlite", "SqliteWork", "RecordBufferWork");
    return 0;
}
