// A block query over 1,000,000 rows (number, text, date, two-decimal amount, a column with
// nulls): the engine builds the SELECT and fetches every row in arrays of 100 into the
// block's records, which live in its record buffer (100 kept in memory, the rest in the
// record buffer file). psql copies the same query's rows to /dev/null and sqlite3 writes them to
// /dev/null, each as its own process. Ends with "ratio psql: X" and "ratio sqlite3: Y".
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "forms/test_host.h"
#include "ict.h"
#include "ifksql.h"
#include "ifkzqn.h"
#include "irm.h"
#include "pg_session_end.h"
#include "precomp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// main has the same million rows made in PostgreSQL and in a SQLite file, and four benchmarks each
// read the whole table once: the engine on either database and each database's own command-line
// client. engine_query needs no form file: it logs on, links a form, a block and its items by
// hand, has the SELECT built and fetches until the query status changes. Its time includes that
// set-up and the log-on, as the clients' time includes starting a process. Each ratio pairs an
// engine run with the client of the same database.
constexpr int N = 1000000;
const char *kTable = "forms_bench_rows";
// The clients select these columns in the order in which specs lists the engine's items.
const char *kColumns = "n, t, d, amount, maybe";
std::string sqlite_file, pg_connect;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

int shell(const std::string &command) { return std::system(command.c_str()); }

// The engine's query of the whole table on one database; false when it failed.
bool engine_query(const std::string &database, uint64_t *rows)
{
    forms_contexts f;
    if (!f.ready()) return false;
    pifgc c = f.engine;
    // The engine's context points at this local until the log-off, so the pointer is cleared
    // before the function returns.
    upi_logon_area lda{};
    const std::string user = "quendal@" + database;
    if (upilon(&lda, user.c_str(), -1, "", 0, 0) != 0) return false;
    c->common->connection = &lda;
    icgc_set_flags(c->common, ICGC_CONNECTED);
    c->common->connection_identity = 1;
    iffm form{};
    c->ifgc_cfm = &form;

    const struct {
        const char *name;
        int32_t datatype;
        const char *mask;
        uint32_t width;
    } specs[] = {{"N", ICT_NUMBER, nullptr, 12}, {"T", ICT_CHAR, nullptr, 40},
                 {"D", ICT_DATETIME, "DD-MON-YYYY HH24:MI:SS", 20}, {"AMOUNT", ICT_NUMBER, nullptr, 14},
                 {"MAYBE", ICT_CHAR, nullptr, 20}};
    std::vector<std::unique_ptr<iffi_item>> items;
    // The ROWID item leads the ring but is numbered 5, after the 0 to 4 given to the columns. That
    // makes six items, matching item_count and the six values of query_record.
    items.push_back(std::make_unique<iffi_item>(iffi_item{"ROWID", 0, nullptr}));
    items[0]->iffi_flg = IFFI_ROWID;
    items[0]->column = "ROWID";
    items[0]->iffi_fdn = 5;
    for (int k = 0; k < 5; ++k) {
        items.push_back(std::make_unique<iffi_item>(iffi_item{specs[k].name, 0, nullptr}));
        iffi_item &i = *items.back();
        i.iffi_flg = IFFI_BASE_TABLE;
        i.datatype = specs[k].datatype;
        i.mask = specs[k].mask;
        i.width = specs[k].width;
        i.iffi_fdn = k;
    }
    // Items form a ring: the sixth, k = 5, links back to item 0. They are allocated one by one, so
    // these pointers do not depend on where the vector keeps its elements. The single block below
    // links to itself in the same way.
    for (size_t k = 0; k < items.size(); ++k) items[k]->next = items[(k + 1) % items.size()].get();
    ifbk_runtime rt;
    rt.table = kTable;
    rt.key_mode = IFBK_PRIMARY_KEY;
    rt.item_count = 6;
    rt.array_size = 100;
    rt.query_record.values.resize(6);
    ifbk block{"ROWS", 0, 0, items[0].get(), nullptr};
    block.next = &block;
    block.runtime = &rt;
    form.blocks = &block;

    // The block keeps 100 records in memory; the rest go to the record buffer file.
    block.records_buffered = 100;
    bool ok = iftmnu_prepare_query(c, &block, 0, 0, 0) == 0 &&
              iftmnu_default_select(c, &block, &rt.cursors[IFBK_QUERY_CURSOR]) == 0;
    if (ok) ifksql_pop_statement(c);
    // Room for all the record pointers is taken at once, so the vector does not have to grow and
    // copy during the fetch.
    rt.records.reserve(N);
    while (ok && rt.query_status == 0) {
        const int32_t status = ifkint_fetch_records(c, &block);
        // Running out of rows is the normal end, not a failure, and records still pending from
        // that last fetch are added below. At 100 rows a fetch, the million takes 10,000 fetches.
        if (status != 0 && status != ICCD_NO_MORE_ROWS) {
            ok = false;
            break;
        }
        rt.records.insert(rt.records.end(), rt.pending.begin(), rt.pending.end());
        // The pointers now belong to rt.records; left in pending, they would be added again in the
        // next round and deleted twice.
        rt.pending.clear();
    }
    const uint64_t count = rt.records.size();
    // The last row read back from the record buffer file, which took every record.
    if (ok && count == N) ok = rt.records.back()->values[0].text == std::to_string(N);
    // code stays 0 when there is no record buffer to ask, so only an error reported by the buffer
    // fails the run.
    uint32_t code = 0;
    if (c->records) irmerr(c->records, &code, nullptr, nullptr);
    ok = ok && code == 0;
    for (ifrc_record *r : rt.records) delete r;
    rt.records.clear();
    // The cursors are closed and the engine's database state freed while the session is still
    // logged on.
    ifkupd_close_block_cursors(c, &block);
    ifkdb_free_state(c);
    upilof(&lda);
    c->common->connection = nullptr;
    *rows = count;
    return ok && count == N;
}

void EnginePg(benchmark::State &state)
{
    for (auto _ : state) {
        // The server's processes of the last side's sessions end before the clock starts.
        wait_for_pg_sessions(pg_connect.c_str());
        const double t0 = now();
        uint64_t rows = 0;
        if (!engine_query("pg:" + pg_connect, &rows)) state.SkipWithError("engine query on PostgreSQL");
        state.SetIterationTime(now() - t0);
    }
}

void EngineSqlite(benchmark::State &state)
{
    for (auto _ : state) {
        // The SQLite sides wait as well, so that PostgreSQL processes still ending do not take
        // processor time from them.
        wait_for_pg_sessions(pg_connect.c_str());
        const double t0 = now();
        uint64_t rows = 0;
        if (!engine_query("sqlite:" + sqlite_file, &rows)) state.SkipWithError("engine query on SQLite");
        state.SetIterationTime(now() - t0);
    }
}

void Psql(benchmark::State &state)
{
    for (auto _ : state) {
        wait_for_pg_sessions(pg_connect.c_str());
        const double t0 = now();
        // \copy sends the rows to psql, which throws them away, so their transfer is timed. A
        // plain COPY to a file would leave them on the server.
        if (shell("psql \"" + pg_connect + "\" -qc \"\\copy (select " + kColumns + " from " + kTable +
                  ") to '/dev/null'\"") != 0)
            state.SkipWithError("psql");
        state.SetIterationTime(now() - t0);
    }
}

void Sqlite3(benchmark::State &state)
{
    for (auto _ : state) {
        wait_for_pg_sessions(pg_connect.c_str());
        const double t0 = now();
        if (shell("sqlite3 " + sqlite_file + " \".output /dev/null\" \"select " + kColumns + " from " + kTable +
                  "\"") != 0)
            state.SkipWithError("sqlite3");
        state.SetIterationTime(now() - t0);
    }
}

BENCHMARK(EnginePg)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Psql)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EngineSqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same million rows in both databases: every fifth row has no value in MAYBE.
bool make_tables()
{
    // Row 8, for example, is dated 296 seconds after the start, 00:04:56, with amount 1.14 and
    // 'maybe 8'; row 5 has amount 0.71 and a null. Writing 7.0 instead of 7 keeps the division
    // from dropping the fraction.
    const std::string rows = "select g, 'text of row ' || g, timestamp '2020-01-01 00:00:00' + g * interval '37 second',"
                             " round((g % 100000) / 7.0, 2), case when g % 5 = 0 then null else 'maybe ' || (g % 97) end"
                             " from generate_series(1, " + std::to_string(N) + ") g";
    if (shell("psql \"" + pg_connect + "\" -qc \"drop table if exists " + kTable + "; create table " + kTable +
              " (n bigint, t varchar(40), d timestamp(0), amount numeric(12,2), maybe varchar(20)); insert into " +
              kTable + " " + rows + "\"") != 0)
        return false;
    // A file left under the same name would make the create table fail.
    std::remove(sqlite_file.c_str());
    // The recursive query counts up from 1 and takes its last step at x = 999,999, so it ends with
    // row 1,000,000. The column expressions follow the PostgreSQL ones, with the date built from a
    // text of x * 37 seconds.
    const std::string sqlite_rows =
        "with recursive g(x) as (select 1 union all select x + 1 from g where x < " + std::to_string(N) +
        ") insert into " + kTable + " select x, 'text of row ' || x, datetime('2020-01-01 00:00:00', '+' || (x * 37) || "
        "' seconds'), round((x % 100000) / 7.0, 2), case when x % 5 = 0 then null else 'maybe ' || (x % 97) end from g";
    return shell("sqlite3 " + sqlite_file + " \"create table " + kTable +
                 " (n integer, t varchar(40), d date, amount number(12,2), maybe varchar(20)); " + sqlite_rows + "\"") ==
           0;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *pg = std::getenv("QUENDAL_PG");
    if (!pg) {
        std::fprintf(stderr, "bench_forms_query: QUENDAL_PG is not set (scripts/bench starts a server)\n");
        return 1;
    }
    pg_connect = pg;
    // The process number in the name keeps the files of two runs apart.
    sqlite_file = "/tmp/forms_query_bench_" + std::to_string(getpid()) + ".db";
    if (!make_tables()) {
        std::fprintf(stderr, "bench_forms_query: the tables could not be made\n");
        return 1;
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    shell("psql \"" + pg_connect + "\" -qc \"drop table " + kTable + "\"");
    std::remove(sqlite_file.c_str());
    reporter.ratio("psql", "Psql", "EnginePg");
    reporter.ratio("sqlite3", "Sqlite3", "EngineSqlite");
    return 0;
}
