// INSTR, LIKE, SUBSTR, UPPER and RTRIM over 16384 text lines of 64 bytes (1 MB): an m-code loop
// takes each line from the host and calls the five handlers through ICAL on STANDARD's routine
// table; the peer is one SQLite query calling its instr, like, substr, upper and rtrim on the
// same lines in an in-memory table. Both sum INSTR's answers, which must agree. Ends with
// "ratio sqlite: X", SQLite's time divided by ours.
#include "bench_ratio.h"
#include "builtins.h"
#include "fuzz_engine.h"
#include "mcode.h"
#include "mcode_assembler.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int LINES = 16384, WIDTH = 64;

// Words of lower-case letters, "needle" now and then, blanks at the end of most lines.
std::vector<std::string> make_lines()
{
    std::mt19937 random(110);
    std::vector<std::string> lines;
    for (int i = 0; i < LINES; ++i) {
        std::string s;
        const size_t body = WIDTH - random() % 8;
        while (s.size() < body) {
            if (random() % 16 == 0)
                s += "needle ";
            const int n = 2 + static_cast<int>(random() % 7);
            for (int k = 0; k < n; ++k)
                s += static_cast<char>('a' + random() % 26);
            s += ' ';
        }
        s.resize(body);
        s.resize(WIDTH, ' ');
        lines.push_back(s);
    }
    return lines;
}

const std::vector<std::string> &lines()
{
    static const std::vector<std::string> all = make_lines();
    return all;
}

// The loop: host routine 2 puts the next line into the cell at FP[200]; FP[300] sums INSTR.
const char *const program = R"(
.int one 1
.int zero 0
.int ten 10
.int twenty 20
.int n 16384
.char needle 'needle'
.char pattern '%abc%'
.null none
main:
ENTER 512, 0
MOVI =zero, FP[100]
MOVI =zero, FP[300]
MOVA TP[0], FP[96]
loop:
ICAL 0, 0, 2, 0
MOVA FP[200], FP[4]
MOVA =needle, FP[8]
MOVA =one, FP[12]
MOVA =one, FP[16]
ICAL 0, 1, 1, 5
ADDI FP[300], FP[20]*, FP[300]
MOVA FP[200], FP[4]
MOVA =pattern, FP[8]
ICAL 0, 1, 2, 3
MOVA FP[200], FP[4]
MOVA =ten, FP[8]
MOVA =twenty, FP[12]
ICAL 0, 1, 3, 4
MOVA FP[200], FP[4]
ICAL 0, 1, 4, 2
MOVA FP[200], FP[4]
MOVA =none, FP[8]
ICAL 0, 1, 5, 3
RLSM TP, FP[96]*
ADDI FP[100], =one, FP[100]
CMP3I FP[100], =n, @out
BRNEG @loop
out:
MOVA FP[300], FP[4]
ICAL 0, 0, 1, 1
RET
.entry main
)";

int32_t reported, next_line;

intptr_t host(pei_context *ictx, uint32_t routine, uint32_t, uint8_t *args)
{
    if (routine == 2) {
        const std::string &s = lines()[static_cast<size_t>(next_line++ % LINES)];
        uint8_t *cell = pmc_at(ictx, ictx->live_registers[PMC_FP] + 200, 4 + WIDTH);
        const int16_t ind = 0;
        const uint16_t n = WIDTH;
        std::memcpy(cell, &ind, 2);
        std::memcpy(cell + 2, &n, 2);
        std::memcpy(cell + 4, s.data(), WIDTH);
        return 0;
    }
    uint32_t cell;
    std::memcpy(&cell, args, 4);
    if (const uint8_t *p = pmc_at(ictx, cell + 4, 4))
        std::memcpy(&reported, p, 4);
    return 0;
}

void *const standard[] = {reinterpret_cast<void *>(pesist), reinterpret_cast<void *>(peslik),
                          reinterpret_cast<void *>(pessub), reinterpret_cast<void *>(pesupp),
                          reinterpret_cast<void *>(pesrtr), nullptr};

int32_t expected_sum;

void Mcode_Builtins(benchmark::State &state)
{
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    callbacks[10] = reinterpret_cast<psi_host_callback>(reinterpret_cast<void *>(host));
    fuzz_engine engine(callbacks, 1u << 20);
    psi_interface_routine interfaces[2] = {};
    engine.ectx.process->interfaces1 = interfaces;
    engine.ectx.process->interface_count1 = 2;
    std::string error;
    pl_library_unit *unit = nullptr;
    kge_protected(&engine.host->ctx, [&] {
        hepcas(&engine.ectx);
        psiscp(&engine.ectx, 1, 0, "STANDARD", "SYS", const_cast<void **>(standard));
        unit = mcasm::assemble(&engine.ectx, program, error);
    }, [](int) {});
    if (!unit) {
        state.SkipWithError(("the program did not assemble: " + error).c_str());
        return;
    }
    static char name[] = "STANDARD", owner[] = "SYS";
    unit->name = name;
    unit->owner = owner;
    for (auto _ : state) {
        reported = -1;
        next_line = 0;
        pei_context *ictx = peicrc(&engine.ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
        const uint32_t status = ictx ? peicnt(&engine.ectx, ictx) : uint32_t{PEI_FAILED};
        if (ictx)
            peidcs(&engine.ectx, ictx);
        if (status != PEI_FINISHED || reported != expected_sum)
            state.SkipWithError("wrong result");
    }
    unit->name = unit->owner = nullptr;
    engine.ectx.process->interfaces1 = nullptr;
    engine.ectx.process->interface_count1 = 0;
}

sqlite3 *database()
{
    static sqlite3 *db = [] {
        sqlite3 *d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_exec(d, "create table lines(t text)", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(d, "insert into lines values (?)", -1, &insert, nullptr);
        sqlite3_exec(d, "begin", nullptr, nullptr, nullptr);
        for (const std::string &s : lines()) {
            sqlite3_bind_text(insert, 1, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(d, "commit", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        return d;
    }();
    return db;
}

void Sqlite_Builtins(benchmark::State &state)
{
    sqlite3_stmt *query = nullptr;
    sqlite3_prepare_v2(database(),
                       "select instr(t, 'needle'), t like '%abc%', substr(t, 10, 20), upper(t), rtrim(t) from lines",
                       -1, &query, nullptr);
    for (auto _ : state) {
        int64_t sum = 0;
        while (sqlite3_step(query) == SQLITE_ROW)
            sum += sqlite3_column_int(query, 0);
        sqlite3_reset(query);
        if (sum != expected_sum)
            state.SkipWithError("wrong result");
    }
    sqlite3_finalize(query);
}

BENCHMARK(Mcode_Builtins)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite_Builtins)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    for (const std::string &s : lines()) {
        const size_t at = s.find("needle");
        expected_sum += at == std::string::npos ? 0 : static_cast<int32_t>(at + 1);
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("sqlite", "Sqlite_Builtins", "Mcode_Builtins");
    return 0;
}
