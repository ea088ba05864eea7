// Type-ahead over a list of values of 100,000 rows (keys of eight random letters): the
// keystrokes "a", "b", "c", "d" each reduce the list, timed per keystroke, against SQLite in
// this process running the same prefix queries (LIKE 'a%', 'ab%', ...) over an indexed
// in-memory copy. Ends with "ratio sqlite: X".
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "forms/test_host.h"
#include "icrg.h"
#include "it.h"

namespace {

// main draws the keys once, and both sides load the same ones outside the clock: one into a record
// group shown by a list window, the other into an indexed SQLite table. Each iteration then feeds
// the four letters in order and reports the sum of their times. Typing narrows a list window, so
// every iteration opens a new one and frees it, while the SQLite side starts again from an empty
// prefix.
constexpr int kRows = 100000;
const char kTyped[] = "abcd";
std::vector<std::string> keys;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void ListOfValues(benchmark::State &state)
{
    forms_contexts f;
    hicgc c = f.common;
    icrg_group *g = nullptr;
    if (!f.ready() || icrg_create(c, "KEYS", 4, &g) != 0 || icrg_add_column(c, g, ICRG_CHAR, "K", 1, 8, 0) != 0) {
        state.SkipWithError("no group");
        return;
    }
    for (int i = 0; i < kRows; ++i) {
        const char *text = keys[size_t(i)].c_str();
        icrg_add_row_values(c, g, i + 1, 1, &text);
    }
    const itbt_list_column columns[1] = {{8, "Key", 1}};
    itbt_list_request r{};
    r.group = g;
    r.column_count = 1;
    r.columns = columns;
    for (auto _ : state) {
        itbt_list_window *w = nullptr;
        if (itbt_run_list_window(c, &r, &w, nullptr) != 0) {
            state.SkipWithError("no list");
            return;
        }
        double spent = 0;
        // With random letters about 3,846 of the 100,000 keys start with "a", 148 with "ab", 6
        // with "abc" and at most a few with "abcd", so the steps get smaller quickly.
        for (const char *k = kTyped; *k; ++k) {
            const double t0 = now();
            itbt_list_window_type_char(c, w, uint32_t(*k));
            spent += now() - t0;
        }
        benchmark::DoNotOptimize(itbt_list_window_row_count(c, w));
        itbt_list_window_free(c, w);
        state.SetIterationTime(spent);
    }
    icrg_delete(c, g);
}

void Sqlite(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    // SQLite's LIKE ignores ASCII case by default and can use an index for a prefix only if the
    // index does too, hence nocase. The keys are upper case and the typed letters lower case.
    sqlite3_exec(db, "create table t (k text collate nocase); create index t_k on t (k)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (?1)", -1, &insert, nullptr);
    for (const std::string &key : keys) {
        // SQLITE_STATIC makes no copy, which works because keys outlives the statement. The
        // pattern below is a local that ends while still bound, so it is passed as
        // SQLITE_TRANSIENT.
        sqlite3_bind_text(insert, 1, key.data(), int(key.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_stmt *query = nullptr;
    sqlite3_prepare_v2(db, "select k from t where k like ?1 order by k", -1, &query, nullptr);
    for (auto _ : state) {
        double spent = 0;
        int64_t rows = 0;
        std::string prefix;
        for (const char *k = kTyped; *k; ++k) {
            prefix += *k;
            const std::string like = prefix + "%";
            const double t0 = now();
            sqlite3_bind_text(query, 1, like.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(query) == SQLITE_ROW) rows += sqlite3_column_bytes(query, 0);
            // A statement has to be reset before the next pattern can be bound to it.
            sqlite3_reset(query);
            spent += now() - t0;
        }
        benchmark::DoNotOptimize(rows);
        state.SetIterationTime(spent);
    }
    // sqlite3_close refuses to close a database that still has an unfinalized statement.
    sqlite3_finalize(query);
    sqlite3_close(db);
}

BENCHMARK(ListOfValues)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // mt19937 gives the same sequence for a given seed everywhere, so each run searches the same
    // keys.
    std::mt19937 random(42);
    for (int i = 0; i < kRows; ++i) {
        std::string key(8, ' ');
        for (char &ch : key) ch = char('A' + random() % 26);
        keys.push_back(key);
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.ratio("sqlite", "Sqlite", "ListOfValues");
    return 0;
}
