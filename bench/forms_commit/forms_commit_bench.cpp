// 5,000 orders typed into a form by a play file (four VALUE events and Next_record each) and
// committed once, state log off: the launcher runs the form on PostgreSQL as its own process.
// psql runs the same 5,000 INSERT statements as one transaction (-1 -f), on the same cluster.
// Ends with "ratio psql: X".
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "forms/module_writer.h"
#include "ict.h"
#include "iffix.h"
#include "pg_session_end.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// main takes the connection from QUENDAL_PG, makes a temporary folder and has prepare create the
// table and fill the folder with the form, the play file and the INSERT script. Each benchmark
// then empties the table, waits for earlier sessions to end, times one child process and counts
// the rows it left. One loop writes both scripts, so the two sides store the same values. The
// strings below carry the paths and the connection into the benchmarks, so prepare has to succeed
// first.
constexpr int N = 5000;
const char *kTable = "forms_commit_orders";
std::string pg_connect, folder, module, play, inserts;

// Seconds as a double, the unit SetIterationTime takes, from a clock that does not jump when the
// system time is set.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

int shell(const std::string &command) { return std::system(command.c_str()); }

// With -At psql prints the bare number, and the newline is cut so that it compares equal to
// "5000". A failed psql gives an empty text, which never matches.
std::string count_rows()
{
    std::string text;
    if (FILE *p = popen(("psql \"" + pg_connect + "\" -Atc \"select count(*) from " + kTable + "\"").c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, p)) text = line;
        pclose(p);
    }
    while (!text.empty() && (text.back() == '\n')) text.pop_back();
    return text;
}

// Both sides insert order_id 1 to 5000 under a primary key, so rows left by the other side would
// make the inserts collide.
bool empty_table()
{
    return shell("psql \"" + pg_connect + "\" -qc \"truncate " + kTable + "\"") == 0;
}

void EnginePg(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        if (!empty_table()) state.SkipWithError("truncate");
        // psql's server process for the truncate, and the last count's, end before the clock starts.
        wait_for_pg_sessions(pg_connect.c_str());
        state.ResumeTiming();
        const double t0 = now();
        // Single quotes keep a connection string with spaces in one argument. The time runs from
        // the launcher's start to its exit, so loading the form counts as well as the commit.
        if (shell(std::string(AMBERVIK_PATH) + " " + module + " 'USERID=quendal/unused@pg:" + pg_connect +
                  "' PLAY=" + play + " >/dev/null 2>&1") != 0)
            state.SkipWithError("ambervik");
        state.SetIterationTime(now() - t0);
        if (count_rows() != std::to_string(N)) state.SkipWithError("the form committed another number of rows");
    }
}

void Psql(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        if (!empty_table()) state.SkipWithError("truncate");
        // psql's server process for the truncate, and the last count's, end before the clock starts.
        wait_for_pg_sessions(pg_connect.c_str());
        state.ResumeTiming();
        const double t0 = now();
        if (shell("psql \"" + pg_connect + "\" -q -1 -f " + inserts + " >/dev/null") != 0) state.SkipWithError("psql");
        state.SetIterationTime(now() - t0);
        // psql run with -f can exit with 0 although a statement failed, so the row count is what
        // proves the inserts went in.
        if (count_rows() != std::to_string(N)) state.SkipWithError("psql inserted another number of rows");
    }
}

BENCHMARK(EnginePg)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Psql)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The table, the form (one block of four base-table items), the play file and the INSERTs.
bool prepare()
{
    if (shell("psql \"" + pg_connect + "\" -qc \"drop table if exists " + kTable + "; create table " + kTable +
              " (order_id integer primary key, customer_id integer not null, amount numeric(8,2) not null,"
              " status char(1) not null)\"") != 0)
        return false;
    form_desc desc;
    desc.name = "ORDERS";
    desc.validation_unit = 1;
    form_block_desc block;
    block.name = "ORDERS";
    block.table = kTable;
    block.key_mode = 1;
    // The flags a new item description starts with are kept, and the base-table bit is added to
    // them.
    const uint32_t base = form_item_desc{}.flags | IFFI_BASE_TABLE;
    auto item = [&](const char *name, uint32_t datatype, uint32_t flags, uint32_t width, const char *column) {
        form_item_desc i;
        i.name = name, i.datatype = datatype, i.flags = flags, i.width = width, i.column = column;
        return i;
    };
    block.items = {item("ORDER_ID", ICT_NUMBER, base | IFFI_PRIMARY_KEY, 6, "order_id"),
                   item("CUSTOMER_ID", ICT_NUMBER, base, 6, "customer_id"),
                   item("AMOUNT", ICT_NUMBER, base | IFFI_REQUIRED, 10, "amount"),
                   item("STATUS", ICT_CHAR, base | IFFI_REQUIRED, 1, "status")};
    desc.blocks = {block};
    module = module_writer().form(desc).write(folder + "/orders.fmx");
    if (module.empty()) return false;
    play = folder + "/orders.play";
    inserts = folder + "/orders.sql";
    std::ofstream events(play), sql(inserts);
    for (int k = 1; k <= N; ++k) {
        // The cents run from 10 to 99, so they have two digits without padding: k = 1234 gives
        // 234.74 and k = 5000 gives 0.60. The largest possible amount, 999.99, fits numeric(8,2).
        const std::string amount = std::to_string(k % 1000) + "." + std::to_string(10 + k % 90);
        const char *status = k % 3 ? "O" : "C";
        events << "VALUE ORDERS ORDERS ORDER_ID 1 " << k << "\nVALUE ORDERS ORDERS CUSTOMER_ID 1 " << (k % 20 + 1)
               << "\nVALUE ORDERS ORDERS AMOUNT 1 " << amount << "\nVALUE ORDERS ORDERS STATUS 1 " << status << "\n";
        // The last order gets no Next_record, so the commit key arrives while the form is still on
        // order 5000.
        if (k < N) events << "KEY Next_record\n";
        sql << "insert into " << kTable << " (order_id, customer_id, amount, status) values (" << k << ", "
            << (k % 20 + 1) << ", " << amount << ", '" << status << "');\n";
    }
    events << "KEY Commit_form\nKEY Exit\n";
    // Both streams close as the function returns, before a benchmark reads the files.
    return bool(events) && bool(sql);
}

}  // namespace

int main(int argc, char **argv)
{
    const char *pg = std::getenv("QUENDAL_PG");
    if (!pg) {
        std::fprintf(stderr, "bench_forms_commit: QUENDAL_PG is not set (scripts/bench starts a server)\n");
        return 1;
    }
    pg_connect = pg;
    char dir[] = "/tmp/forms_commit_bench.XXXXXX";
    // mkdtemp writes the folder's real name over the X's, so dir has to be a writable array.
    if (!mkdtemp(dir)) return 1;
    folder = dir;
    if (!prepare()) {
        std::fprintf(stderr, "bench_forms_commit: the table, form or scripts could not be made\n");
        return 1;
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    shell("psql \"" + pg_connect + "\" -qc \"drop table " + kTable + "\"");
    shell("rm -rf " + folder);
    reporter.ratio("psql", "Psql", "EnginePg");
    return 0;
}
