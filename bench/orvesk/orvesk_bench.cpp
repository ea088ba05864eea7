// The source wrapper end to end over a generated script of 500 packages, each a specification
// and a body of 20 procedures (10,000 procedures, about 60,000 lines), against psql -f creating
// the same 10,000 procedures as PL/pgSQL functions in a scratch database with
// check_function_bodies on, in the same run. Ends with "ratio psql: X" (psql's time over ours).
#include "bench_ratio.h"
#include "pg_session_end.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// 500 * 20 gives the 10,000 procedures. Each package makes two units, a specification and a body,
// so BM_orvesk expects 1000 wrapped ones.
constexpr int kPackages = 500, kProcedures = 20;
// Filled in by main before the benchmarks run, since a benchmark function receives nothing but its
// state.
std::string g_dir, g_psql, g_target, g_conninfo;

// Returns standard output; a command must add 2>&1 to have its errors included. The exit status is
// dropped, so callers judge by the text, which is empty if the command could not be started.
std::string run(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

// One procedure's statements, as Quarro and as PL/pgSQL: arithmetic and a condition.
const char *const kBody = "    total := total + n * 2;\n    IF total > n THEN total := total - 1; END IF;\n";

void write_scripts()
{
    // Both files are flushed and closed when the function returns, before main reads one back and
    // the benchmarks use them.
    std::ofstream q(g_dir + "/packages.sql"), pg(g_dir + "/functions.sql");
    pg << "SET check_function_bodies = on;\n";
    for (int k = 0; k < kPackages; ++k) {
        const std::string package = "PKG" + std::to_string(k);
        q << "create or replace package " << package << " is\n";
        for (int p = 0; p < kProcedures; ++p)
            q << "  procedure p" << p << " (n in number, total in out number);\n";
        q << "end;\n/\ncreate or replace package body " << package << " is\n";
        for (int p = 0; p < kProcedures; ++p) {
            q << "  procedure p" << p << " (n in number, total in out number) is\n  begin\n" << kBody << "  end;\n";
            // The package name becomes a prefix that keeps the function names unique, such as
            // PKG3_p7. The INOUT parameter defines the result, so no RETURNS clause is needed.
            pg << "CREATE OR REPLACE FUNCTION " << package << "_p" << p
               << " (n numeric, INOUT total numeric) AS $$\n  BEGIN\n" << kBody << "  END;\n$$ LANGUAGE plpgsql;\n";
        }
        q << "end;\n/\n";
    }
}

void BM_orvesk(benchmark::State &state)
{
    // ORVESK_PROGRAM must be a string literal, as it is joined to its neighbours at compile time.
    // The cd puts the wrapper's output files in the scratch directory.
    const std::string command = "cd '" + g_dir + "' && " ORVESK_PROGRAM " iname=packages >wrap.out 2>wrap.err";
    // Each side starts once the server's processes of the last psql sessions have ended.
    wait_for_pg_sessions(g_conninfo.c_str());
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the wrapper failed");
            return;
        }
    }
    const std::string wrapped = run("grep -c ' wrapped $' '" + g_dir + "/packages.plb'");
    // grep -c ends its count with a newline, hence the one added here. If the file is missing, the
    // text is empty and the check fails.
    if (wrapped != std::to_string(2 * kPackages) + "\n")
        state.SkipWithError(("wrapped units: " + wrapped).c_str());
}

void BM_psql(benchmark::State &state)
{
    for (auto _ : state) {
        // Replacing the schema and waiting for its session to end are left out of the time, and
        // each iteration starts with an empty schema.
        state.PauseTiming();
        run(g_psql + "-c 'DROP SCHEMA IF EXISTS wrap CASCADE' -c 'CREATE SCHEMA wrap' 2>&1");
        wait_for_pg_sessions(g_conninfo.c_str());
        state.ResumeTiming();
        // The search path puts the functions into the new schema without naming it in the script.
        const std::string out = run("PGOPTIONS='-c search_path=wrap' " + g_psql + "-v ON_ERROR_STOP=1 -f '" + g_dir +
                                    "/functions.sql' 2>&1");
        // A quiet psql prints nothing when the script succeeds, so any text at all is taken as an
        // error.
        if (!out.empty()) {
            state.SkipWithError(out.substr(0, 200).c_str());
            return;
        }
    }
}

// Real time is needed because the work happens in child processes and the server, which this
// process's own CPU time leaves out.
BENCHMARK(BM_orvesk)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_psql)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    const char *pg = std::getenv("QUENDAL_PG");
    if (!pg) {
        std::fprintf(stderr, "bench_orvesk: QUENDAL_PG is not set\n");
        return 1;
    }
    char pattern[] = "/tmp/quendal-bench-orvesk-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    g_dir = pattern;
    std::string conninfo = pg, target = conninfo;
    g_conninfo = conninfo;
    const size_t at = target.find("dbname=");
    // Cuts the setting and the space after it: "host=h dbname=x user=u" becomes "host=h user=u".
    // With no space after it, the cut runs to the end of the string.
    if (at != std::string::npos)
        target.erase(at, target.find(' ', at) == std::string::npos ? std::string::npos : target.find(' ', at) - at + 1);
    target += " dbname=bench_orvesk";
    // Administration keeps the database of the original connection, because PostgreSQL cannot drop
    // the one a session is connected to.
    const std::string admin = "PGOPTIONS='-c client_min_messages=warning' psql -qtAX '" + conninfo + "' ";
    // Clears what an interrupted run may have left, which would make the CREATE fail.
    run(admin + "-c 'DROP DATABASE IF EXISTS bench_orvesk' 2>&1");
    run(admin + "-c 'CREATE DATABASE bench_orvesk' 2>&1");
    g_psql = "psql -qtAX '" + target + "' ";
    write_scripts();
    std::ifstream script(g_dir + "/packages.sql");
    long lines = 0;
    for (std::string line; std::getline(script, line);)
        ++lines;
    std::printf("%d packages, %d procedures, %ld lines\n", kPackages, kPackages * kProcedures, lines);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("psql", "BM_psql", "BM_orvesk");
    benchmark::Shutdown();
    run(admin + "-c 'DROP DATABASE IF EXISTS bench_orvesk' 2>&1");
    std::filesystem::remove_all(g_dir);
    return 0;
}
