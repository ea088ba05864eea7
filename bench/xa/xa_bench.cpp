// 10,000 cycles of start, one INSERT, end, prepare and commit through the XA switch against
// pgbench running BEGIN, the same INSERT, PREPARE TRANSACTION and COMMIT PREPARED as often on
// the same server in the same run. Ends with "ratio pgbench: X" (pgbench's time over ours).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_ratio.h"
#include "pg_session_end.h"
#include "db.h"
#include "precomp.h"
#include "xa.h"

namespace {

// Also handed to pgbench as its transaction count, which keeps both sides at the same amount of
// work.
constexpr int kCycles = 10000;

std::string g_base, g_db, g_port, g_dir;
// Numbers the branches. It never goes back, so no transaction id is used twice in a run.
int g_next = 0;

// Opens a connection of its own for each statement, outside any transaction block, as CREATE
// DATABASE and DROP DATABASE require. A failure is printed and the program carries on.
void admin(const std::string &db, const std::string &sql) {
    PGconn *c = PQconnectdb((g_base + " dbname=" + db).c_str());
    PGresult *r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(c));
    PQclear(r);
    finish_pg_connection(c);
}

// The resource manager's connection, as the application reaches it.
upi_logon_area *g_lda = nullptr;
int g_cursor = 0;
// Bound by address once and given a new value before each execution, so it must outlive the
// cursor; a local of the loop would not do.
int32_t g_id = 0;

void Switch(benchmark::State &state) {
    char info[256];
    std::snprintf(info, sizeof info, "Quendal_XA+ACC=P/quendal/pw+SesTm=10+DB=bench+Linvar=postgresql://127.0.0.1:%s/%s+LogDir=%s",
                  g_port.c_str(), g_db.c_str(), g_dir.c_str());
    if (xaoopen(info, 1, TMNOFLAGS) != XA_OK) {
        state.SkipWithError("xaoopen failed");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kCycles; ++i) {
            XID x{};
            x.formatID = 1;
            // The data field holds the global id followed directly by the branch qualifier,
            // without a terminator; the two lengths divide it. For the first cycle it is "ours-1b"
            // with lengths 6 and 1, the 'b' replacing snprintf's null.
            int n = std::snprintf(x.data, sizeof x.data, "ours-%d", ++g_next);
            x.gtrid_length = n;
            x.bqual_length = 1;
            x.data[n] = 'b';
            if (xaostart(&x, 1, TMNOFLAGS) != XA_OK) return state.SkipWithError("xaostart failed");
            if (g_lda == nullptr) {
                // The branches take turns on one kept session, so one parsed cursor serves them all.
                g_lda = precomp_current_connection();
                upiopn(g_lda, &g_cursor, -1);
                upiosq(g_lda, g_cursor, "INSERT INTO bench_xa VALUES (:1, 'x')", -1);
                upibnd(g_lda, g_cursor, 1, &g_id, sizeof g_id, UPI_INTEGER);
            }
            g_id = g_next;
            if (upiexe(g_lda, g_cursor) != 0) return state.SkipWithError("INSERT failed");
            // XA fixes this order: a branch is ended before it is prepared and prepared before it
            // is committed. Commit without TMONEPHASE asks for the second phase of a two-phase
            // commit.
            if (xaoend(&x, 1, TMSUCCESS) != XA_OK || xaoprepare(&x, 1, TMNOFLAGS) != XA_OK ||
                xaocommit(&x, 1, TMNOFLAGS) != XA_OK)
                return state.SkipWithError("a branch did not complete");
        }
    }
}

void Pgbench(benchmark::State &state) {
    const std::string script = g_dir + "/cycle.sql";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // pgbench reads it. The server must allow prepared transactions, or PREPARE TRANSACTION fails.
    std::ofstream(script) << "\\set n :n + 1\n"
                             "BEGIN;\n"
                             "INSERT INTO bench_xa VALUES (:n + 1000000000, 'x');\n"
                             "PREPARE TRANSACTION 'pgb_:n';\n"
                             "COMMIT PREPARED 'pgb_:n';\n";
    static int round = 0;
    for (auto _ : state) {
        // Each round numbers its rows and ids afresh above the last round's.
        const std::string command = "pgbench -n -c 1 -t " + std::to_string(kCycles) + " -D n=" + std::to_string(++round * kCycles * 10) +
                                    " -f " + script + " -h 127.0.0.1 -p " + g_port + " -U quendal " + g_db + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return state.SkipWithError("pgbench failed");
    }
}

// Most of the work happens in the server or in pgbench, outside this process's CPU time, so
// wall-clock time is used.
BENCHMARK(Switch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pgbench)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    const char *pg = std::getenv("QUENDAL_PG");
    if (pg == nullptr) {
        std::fprintf(stderr, "bench_xa: QUENDAL_PG names no server\n");
        return 1;
    }
    g_base = pg;
    // The connection string must contain "port=", whose length is the 5. In "host=h port=5433
    // user=u" it is found at 7 and the next space at 16, giving 4 characters, "5433". With the
    // port last, no space is found and the huge count takes the rest.
    size_t at = g_base.find("port=");
    g_port = g_base.substr(at + 5, g_base.find(' ', at) - at - 5);
    g_db = "bench_xa_" + std::to_string(getpid());
    char dir[] = "/tmp/bench-xa.XXXXXX";
    g_dir = mkdtemp(dir);
    admin("postgres", "CREATE DATABASE " + g_db);
    admin(g_db, "CREATE TABLE bench_xa (id integer, v text)");
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("pgbench", "Pgbench", "Switch");
    char close_string[] = "close";
    // Switch leaves the resource manager open, so it is closed here under the same id, 1.
    xaoclose(close_string, 1, TMNOFLAGS);
    // PostgreSQL refuses to drop a database that still has sessions; FORCE ends them first.
    admin("postgres", "DROP DATABASE " + g_db + " WITH (FORCE)");
    std::string rm = "rm -rf " + g_dir;
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
