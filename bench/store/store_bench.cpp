// The object store against SQLite on the same work: 1,000,000 keyed inserts in key order with
// a commit every 10,000, point fetches of every key in random order, and an ordered scan.
// SQLite keeps one table with an integer primary key and synchronous=FULL, matching the
// store's durable shadowed commits. Ends with "ratio sqlite-NAME: X" (SQLite's time / ours).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "record_layer.h"
#include "ros.h"

namespace {

// StoreWork and SqliteWork go through the same three phases over N rows, read the clock between
// phases, and append the seconds to the maps ours and peer under the names insert, fetch and scan.
// Both use keys 0 to N - 1 with values from value_of, so a row read back can be checked without a
// table of expected values. main fills dir and shuffled before the benchmarks run, because both
// functions read them, and afterwards prints medians and ratios from the maps. Creating and
// closing the databases stay outside the timed span.
constexpr int N = 1000000;
constexpr int COMMIT = 10000;
constexpr int BATCH = 1000;

struct Row {
    int32_t key;
    uint32_t val;
};
rosFldD row_fields[] = {
    {"key", offsetof(Row, key), rosTYPE_SB4, 0, 4, 0, 1},
    {"val", offsetof(Row, val), rosTYPE_UB4, 0, 4, 0, 0},
};
// The 2 is the number of entries in row_fields, so a new field means changing both.
rosStrcD row_bind = {"ROW", 2, sizeof(Row), row_fields};

// Each phase's times, one per repetition.
std::map<std::string, std::vector<double>> ours, peer;
std::string dir;
std::vector<int32_t> shuffled;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
// The product wraps modulo 2^32: key 1 gives 2654435761 and key 2 gives 1013904226. The multiplier
// is odd, so different keys get different values.
uint32_t value_of(int32_t key) { return (uint32_t)key * 2654435761u; }

void StoreWork(benchmark::State &state)
{
    for (auto _ : state) {
        ut_context *ctx = utcnc();
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        rosini(ctx, &o);
        std::string file = dir + "/bench.ros";
        // Removes the file of an earlier pass; that there may be none yet does no harm.
        unlink(file.c_str());
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME;
        o.filename = file.c_str();
        // The store is opened only if creating it returned 1; otherwise st is null and the next
        // test ends the benchmark.
        ros_store *st = roscre(ctx, &o) == 1 ? rosopn(ctx, &o) : nullptr;
        if (!st || rorssc(ctx, st->pfs, "ROW", "bench rows", nullptr) <= 0) {
            state.SkipWithError("cannot make the store");
            return;
        }
        roscmt(ctx, st);
        // Keys arrive in order, so pages are split at their end and fill completely (the
        // store's own mode for ordered loads; SQLite does the same for appends by itself).
        rospks(ctx, st);

        Row r{};
        // A list of one record, laid out as a count followed by a pointer. It points at r, so the
        // loop changes r in place and passes the same list for each insert.
        struct { long count; void *rec; } one{1, &r};
        double t0 = now();
        for (int i = 0; i < N; i++) {
            r.key = i;
            r.val = value_of(i);
            // The first commit comes at i = 9999. N is a multiple of COMMIT, so the last insert is
            // committed here too and no commit is needed after the loop.
            if (rosins(ctx, st, "ROW", reinterpret_cast<rosRArr *>(&one), &row_bind) != 1 ||
                ((i + 1) % COMMIT == 0 && roscmt(ctx, st) != 1)) {
                state.SkipWithError("insert");
                return;
            }
        }
        double t1 = now();
        rosQPred p{};
        rosQDesc qd{1, 0, &p};
        int32_t key;
        // The predicate is given the address of key, and the loop below stores each wanted key
        // there, so one descriptor serves all the fetches.
        rosqds(ctx, &qd, 1, "key", 1, &key, rosTYPE_SB4, 0);
        for (int32_t k : shuffled) {
            key = k;
            rosRArr *arr = nullptr;
            if (rosfet(ctx, st, "ROW", &arr, &row_bind, &qd) != 1 ||
                static_cast<Row *>(arr->recP[0])->val != value_of(k)) {
                state.SkipWithError("fetch");
                return;
            }
            // The list that rosfet returned goes back to the store on each turn, within the timed
            // phase.
            rosmaf(ctx, st, arr, &row_bind);
        }
        double t2 = now();
        rosQDesc all{0, 0, nullptr};
        int32_t cursor;
        rosRArr *arr = nullptr;
        long seen = 0, expect = 0;
        int32_t rc = rosuaso(ctx, st, &cursor, "ROW", &arr, &row_bind, &all, BATCH);
        while (rc == 1) {
            // A mismatch clears rc: the batch is still released below, but no further batch is
            // asked for.
            for (long i = 0; i < arr->count; i++, seen++)
                if (const Row *row = static_cast<Row *>(arr->recP[i]); row->key != expect++ || row->val != value_of(row->key))
                    rc = 0;
            rosmaf(ctx, st, arr, &row_bind);
            // The old list has just been released, so the pointer must not be carried into the
            // next call.
            arr = nullptr;
            if (rc == 1) rc = rosuasn(ctx, st, cursor, "ROW", &arr, &row_bind, BATCH);
        }
        rosuasc(ctx, st, cursor);
        double t3 = now();
        if (seen != N) state.SkipWithError("scan");
        ours["insert"].push_back(t1 - t0);
        ours["fetch"].push_back(t2 - t1);
        ours["scan"].push_back(t3 - t2);
        // The reported time covers the three phases with their checks, but not the setup above or
        // the closing below.
        state.SetIterationTime(t3 - t0);
        // Taken down in the reverse order of the setup: store, layer, context.
        roscls(ctx, st);
        rostrm(ctx);
        utcnd(ctx);
    }
}

void SqliteWork(benchmark::State &state)
{
    for (auto _ : state) {
        std::string file = dir + "/bench.db";
        unlink(file.c_str());
        sqlite3 *db;
        sqlite3_open(file.c_str(), &db);
        // An INTEGER PRIMARY KEY is SQLite's own row id, so the table needs no separate index for
        // the lookups by key.
        sqlite3_exec(db, "PRAGMA synchronous=FULL; CREATE TABLE t(key INTEGER PRIMARY KEY, val INTEGER)", nullptr,
                     nullptr, nullptr);
        sqlite3_stmt *ins, *sel, *scan;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &ins, nullptr);
        sqlite3_prepare_v2(db, "SELECT val FROM t WHERE key = ?", -1, &sel, nullptr);
        sqlite3_prepare_v2(db, "SELECT key, val FROM t ORDER BY key", -1, &scan, nullptr);
        double t0 = now();
        // Without an open transaction SQLite would commit each insert by itself.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < N; i++) {
            sqlite3_bind_int64(ins, 1, i);
            sqlite3_bind_int64(ins, 2, value_of(i));
            if (sqlite3_step(ins) != SQLITE_DONE) { state.SkipWithError("insert"); return; }
            // A statement must be reset before new values can be bound to it.
            sqlite3_reset(ins);
            // The last turn, i = 999999, also opens a new transaction, which the COMMIT after the
            // loop ends while still empty.
            if ((i + 1) % COMMIT == 0) sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        double t1 = now();
        for (int32_t k : shuffled) {
            sqlite3_bind_int64(sel, 1, k);
            // Values are bound as 64-bit integers, so those above 2^31 stay positive in the table
            // and the cast gets the same 32 bits back.
            if (sqlite3_step(sel) != SQLITE_ROW || (uint32_t)sqlite3_column_int64(sel, 0) != value_of(k)) {
                state.SkipWithError("fetch");
                return;
            }
            sqlite3_reset(sel);
        }
        double t2 = now();
        // Serves as both the row count and the next expected key. A wrong row doesn't advance it,
        // so the total then falls short of N.
        long seen = 0;
        // Both columns of every row, as the store's scan hands both fields back.
        while (sqlite3_step(scan) == SQLITE_ROW)
            if (sqlite3_column_int64(scan, 0) == seen && (uint32_t)sqlite3_column_int64(scan, 1) == value_of(seen))
                seen++;
        sqlite3_reset(scan);
        double t3 = now();
        if (seen != N) state.SkipWithError("scan");
        peer["insert"].push_back(t1 - t0);
        peer["fetch"].push_back(t2 - t1);
        peer["scan"].push_back(t3 - t2);
        state.SetIterationTime(t3 - t0);
        // sqlite3_close refuses to close a connection that still has unfinalized statements.
        sqlite3_finalize(ins);
        sqlite3_finalize(sel);
        sqlite3_finalize(scan);
        sqlite3_close(db);
    }
}

BENCHMARK(StoreWork)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteWork)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    char tmpl[] = "/tmp/store-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    char cwd[4096];
    // The starting directory is kept because main moves into the temporary folder and has to leave
    // it again before deleting it.
    std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (chdir(dir.c_str()) != 0) return 1;
    shuffled.resize(N);
    std::iota(shuffled.begin(), shuffled.end(), 0);
    // The fixed seed gives the same fetch order on each run with the same library, and both sides
    // walk this one vector.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char *name : {"insert", "fetch", "scan"})
        std::printf("%s: ours %.3f s, sqlite %.3f s (medians)\n", name, RatioReporter::median(ours[name]),
                    RatioReporter::median(peer[name]));
    for (const char *name : {"insert", "fetch", "scan"})
        RatioReporter::ratio((std::string("sqlite-") + name).c_str(), RatioReporter::median(peer[name]),
                             RatioReporter::median(ours[name]));
    if (chdir(old.c_str()) != 0) return 1;
    return std::system(("rm -rf " + dir).c_str()) == 0 ? 0 : 1;
}
