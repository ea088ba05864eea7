// 10^6 iterations of TO_CHAR(n, '9,990.00'), TRUNC(d, 'MM') and TRANSLATE in a Quarro loop,
// compiled by the compiler and run by the runtime with STANDARD's body from coldrave, against
// the same loop in a PL/pgSQL DO block (to_char, date_trunc, translate) in the same run.
#include "bench_ratio.h"
#include "pg_session_end.h"
#include "coldrave.h"
#include "lurvick.h"
#include "runtime_session.h"
#include "sulvane.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs one loop of three standard functions in two engines and sets their times against each
// other. Quarro_Stdfuncs hands its program text to the compiler through the source_reader
// callback, compiles it once before the timed loop and then runs the unit. The program checks its
// own last results and passes 1 or 0 through put into last_report, which the benchmark tests after
// each run. Plpgsql_Stdfuncs sends a single DO block that raises an error on a wrong result.
constexpr int32_t kIterations = 1000000;

// The program text and the position of the next character to read. The reader callback reaches it
// through the session's host_record.
struct Host : pci_host_record {
    std::string text;
    size_t at = 0;
};

int32_t last_report = 0;

void put(void *call, qaddr args)
{
    execution_record *er = static_cast<execution_record *>(call);
    std::memcpy(&last_report, qrm_read(er, args + 4, 4), 4);
}
// The builtin callback returns the address of this entry, not the function itself, so the entry
// needs storage that outlives the call.
const qro_host_entry put_row = put;

const qro_builtin_row kBody[] = {
    {"STANDARD", "DEFAULT_DATABASE", nullptr, 3, reinterpret_cast<const unit_descriptor *>(STANDA_B)},
};
const psi_extras kExtras{kBody, 1, nullptr, nullptr};

void Quarro_Stdfuncs(benchmark::State &state)
{
    RuntimeSession rs(PSI_VERSION_DEFAULT, &kExtras);
    Host host{};
    rs.host.ops.source_reader = [](runtime_session *s, void *) -> int32_t {
        // The pointer was stored as a pci_host_record pointer, so it is cast back to that type
        // before going down to Host.
        auto *h = static_cast<Host *>(static_cast<pci_host_record *>(const_cast<void *>(s->host_record)));
        // Bytes go out as 0 to 255, so a character above 127 can't be mistaken for the -1 that
        // marks the end.
        return h->at < h->text.size() ? static_cast<uint8_t>(h->text[h->at++]) : -1;
    };
    rs.host.ops.builtin = [](runtime_session *, void *, execution_record *, int32_t number) -> void * {
        return number == 0 ? const_cast<qro_host_entry *>(&put_row) : nullptr;
    };
    rs.host.options.assign(1, '[');
    rs.s->host_record = static_cast<pci_host_record *>(&host);
    // The expected text follows from the format: 1234.5 becomes ' 1,234.50' with a blank for the
    // sign, and mapping 0-9 to a-j turns that into ' b,cde.fa'. k stays 0 unless both the text and
    // the truncated date match.
    host.text = "PROCEDURE main IS\nPROCEDURE put (n QRO_INTEGER); PRAGMA INTERFACE (C, put, 1);\n"
                "n NUMBER := 1234.5; d DATE := TO_DATE('1997-08-17 13:45', 'YYYY-MM-DD HH24:MI'); e DATE;\n"
                "s VARCHAR(40); t VARCHAR(40); k QRO_INTEGER := 0;\nBEGIN\n"
                "FOR i IN 1 .. " + std::to_string(kIterations) + " LOOP\n"
                " s := TO_CHAR(n, '9,990.00');\n e := TRUNC(d, 'MM');\n t := TRANSLATE(s, '0123456789', 'abcdefghij');\n"
                "END LOOP;\nIF t = ' b,cde.fa' AND e = TO_DATE('1997-08-01', 'YYYY-MM-DD') THEN k := 1; END IF;\n"
                "put(k);\nEND;\n";
    library_unit *unit = pcicmp(rs.s, nullptr, 0);
    if (!unit) {
        state.SkipWithError("the kernel did not compile");
        return;
    }
    for (auto _ : state) {
        // Cleared so that a 1 left by an earlier run can't pass for this one's result.
        last_report = 0;
        RunResult r = run_unit(rs, unit, 1);
        if (r.state != PEI_FINISHED || last_report != 1)
            state.SkipWithError("wrong result");
    }
}

void Plpgsql_Stdfuncs(benchmark::State &state)
{
    // scripts/bench starts a server and names it here.
    const char *conninfo = std::getenv("QUENDAL_PG");
    PGconn *pg = conninfo ? PQconnectdb(conninfo) : nullptr;
    if (!pg || PQstatus(pg) != CONNECTION_OK) {
        state.SkipWithError("no PostgreSQL");
        // PQfinish accepts a null pointer, so this also covers the case where the variable is not
        // set.
        PQfinish(pg);
        return;
    }
    const std::string block =
        "DO $$ DECLARE n numeric := 1234.5; d timestamp := timestamp '1997-08-17 13:45'; e timestamp; s text; t text; "
        "BEGIN FOR i IN 1 .. " + std::to_string(kIterations) +
        " LOOP s := to_char(n, '9,990.00'); e := date_trunc('month', d); t := translate(s, '0123456789', "
        "'abcdefghij'); END LOOP; IF t <> ' b,cde.fa' OR e <> timestamp '1997-08-01' THEN RAISE 'wrong'; END IF; "
        "END $$";
    for (auto _ : state) {
        PGresult *r = PQexec(pg, block.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            std::fprintf(stderr, "%s", PQerrorMessage(pg));
            state.SkipWithError("the block failed");
        }
        PQclear(r);
    }
    finish_pg_connection(pg);
}

BENCHMARK(Quarro_Stdfuncs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Plpgsql_Stdfuncs)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("plpgsql", "Plpgsql_Stdfuncs", "Quarro_Stdfuncs");
    return 0;
}
