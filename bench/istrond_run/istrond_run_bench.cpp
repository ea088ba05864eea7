// The m-code machine's speed on three programs, assembled from m-code text and compiled from
// Quarro source by the code generator: a 10^7-iteration integer loop, a loop of 10^6 string
// concatenations that starts its string again every 1000 characters, and fib(27) by recursive
// calls. The peers run the same programs in the same run: Lua 5.4 chunks, PL/pgSQL DO blocks on
// the server that scripts/bench starts, and the first-generation machine (in a process of its
// own, its entry names being the same). Ends with "ratio plpgsql: X", "ratio sulvane: X" and
// "ratio lua: X", each the geometric mean over the three programs of the peer's time divided
// by ours over the assembled programs, then "ratio lua-compiled: X" over the compiled ones.
#include "bench_ratio.h"
#include "pg_session_end.h"
#include "host_slots.h"
#include "builtins.h"
#include "core.h"
#include "front.h"
#include "fuzz_engine.h"
#include "mcode.h"
#include "mcode_assembler.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// FP[8] counts passes and FP[16] holds the sum. The test stands after the body and branches back
// while the counter is below n, giving 10,000,000 passes. The result goes out as the address of
// its cell, put in FP[4] by MOVA, which is why report has to follow a reference to get the number.
const char *const loop_program = R"(
.int one 1
.int zero 0
.int n 10000000
main:
ENTER 64, 0
MOVI =zero, FP[8]
MOVI =zero, FP[16]
loop:
ADDI FP[16], =one, FP[16]
ADDI FP[8], =one, FP[8]
CMP3I FP[8], =n, @out
BRNEG @loop
out:
MOVA FP[16], FP[4]
ICAL 0, 0, 1, 1
RET
.entry main
)";

// The string lives in a slot of at most 1000 characters; each concatenation's result cell is
// taken back from the temporary stack once it is copied into the slot.
const char *const concat_program = R"(
.int one 1
.int zero 0
.int n 1000000
.int thousand 1000
.char x 'x'
.null none
main:
ENTER 1200, 0
MOVI =zero, FP[8]
MOVI =zero, FP[16]
MOVI =zero, FP[24]
MOVC =none, =thousand, 0, FP[40]
MOVA TP[0], FP[32]
loop:
CONC3 FP[40], =x, FP[36]
MOVC FP[36]*, =thousand, 0, FP[40]
RLSM TP, FP[32]*
ADDI FP[16], =one, FP[16]
CMP3I FP[16], =thousand, @next
BRNEG @next
MOVC =none, =thousand, 0, FP[40]
MOVI =zero, FP[16]
ADDI FP[24], =one, FP[24]
next:
ADDI FP[8], =one, FP[8]
CMP3I FP[8], =n, @out
BRNEG @loop
out:
MOVA FP[24], FP[4]
ICAL 0, 0, 1, 1
RET
.entry main
)";

// fib(n) reads n from its caller's FP[8] and leaves its result in the caller's FP[16].
const char *const fib_program = R"(
.int one 1
.int two 2
.int n 27
main:
ENTER 64, 0
MOVI =n, FP[8]
CALL @fib
MOVA FP[16], FP[4]
ICAL 0, 0, 1, 1
RET
fib:
ENTER 64, 1
CMP3I AP[8], =two, @small
BRNEG @small
SUBI AP[8], =one, FP[8]
CALL @fib
MOVI FP[16], FP[24]
SUBI AP[8], =two, FP[8]
CALL @fib
ADDI FP[24], FP[16], AP[16]
RET
small:
MOVI AP[8], AP[16]
RET
.entry main
)";

// Both result routes, report for assembled programs and store_result for compiled ones, write
// here. The run loops zero it before each execution, so the value of an earlier run cannot pass
// for a new one.
int32_t reported;

// The argument is a 4-byte machine address, not a C pointer, so pmc_at must translate it first.
// The integer lies 4 bytes into the cell. When no pointer comes back, reported stays 0 and the
// caller's comparison fails.
intptr_t report(pei_context *ictx, uint32_t, uint32_t, uint8_t *args)
{
    uint32_t cell;
    std::memcpy(&cell, args, 4);
    const uint8_t *p = pmc_at(ictx, cell + 4, 4);
    if (p)
        std::memcpy(&reported, p, 4);
    return 0;
}

// Assembles the program once, then times creating a context, running it and destroying it. Work
// done before the loop is not measured, so set-up belongs there.
void run_mcode(benchmark::State &state, const char *program, int32_t expect)
{
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    callbacks[10] = reinterpret_cast<psi_host_callback>(report);
    fuzz_engine engine(callbacks, 1u << 20);
    std::string error;
    pl_library_unit *unit = nullptr;
    // The handler does nothing, so an error raised in the body shows up merely as a unit that is
    // still null, which the test below turns into a skipped benchmark.
    kge_protected(&engine.host->ctx, [&] {
        hepcas(&engine.ectx);
        unit = mcasm::assemble(&engine.ectx, program, error);
    }, [](int) {});
    if (!unit) {
        state.SkipWithError(("the program did not assemble: " + error).c_str());
        return;
    }
    for (auto _ : state) {
        reported = 0;
        pei_context *ictx = peicrc(&engine.ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
        // A context that could not be created is mapped to PEI_FAILED, so the single test on
        // status covers both that case and a failed run, and peidcs is reached with a real context
        // only.
        const uint32_t status = ictx ? peicnt(&engine.ectx, ictx) : static_cast<uint32_t>(PEI_FAILED);
        if (ictx)
            peidcs(&engine.ectx, ictx);
        if (status != PEI_FINISHED || reported != expect)
            state.SkipWithError("wrong result");
    }
}

// ---- The same programs compiled from Quarro source by the code generator, their result stored
// into the block's bind.

const char *const quarro_loop =
    "declare s binary_integer := 0; begin for i in 1 .. 10000000 loop s := s + 1; end loop; :r := s; end;";
const char *const quarro_concat =
    "declare s varchar2(1000); k binary_integer := 0; n binary_integer := 0;\n"
    "begin for i in 1 .. 1000000 loop s := s || 'x'; k := k + 1;\n"
    "  if k = 1000 then s := null; k := 0; n := n + 1; end if; end loop; :r := n; end;";
const char *const quarro_fib =
    "declare function fib(n binary_integer) return binary_integer is\n"
    "  begin if n < 2 then return n; end if; return fib(n - 1) + fib(n - 2); end;\n"
    "begin :r := fib(27); end;";

// The bind's value arrives as a number in its stored form and is converted to a 4-byte integer. A
// non-zero indicator or a failed conversion leaves reported at 0, which the check in run_quarro
// rejects, since no program expects 0.
intptr_t store_result(psi_engine_context *, uint32_t, uint32_t, const uint8_t *data, uint32_t length,
                      const int16_t *indicator)
{
    int32_t n = 0;
    if (*indicator == 0 && core_number_to_int(data, length, &n, 4, 1) == 0)
        reported = n;
    return 0;
}

// Builds an engine with the two library packages, compiles the block against it once and then
// times execution only, as run_mcode does, so that the two sets of times can be compared.
void run_quarro(benchmark::State &state, const char *source, int32_t expect)
{
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    callbacks[42] = psi_slot_of<&store_result>();
    fuzz_engine engine(callbacks, 1u << 20);
    // Lives on this function's stack while the engine's process record points at it, so the
    // pointer must be taken out again before the function returns.
    psi_interface_routine interfaces[4] = {};
    kge_protected(&engine.host->ctx, [&] { hepcas(&engine.ectx); }, [](int) {});
    hepcac(&engine.ectx, 0);
    engine.ectx.process->interfaces1 = interfaces;
    engine.ectx.process->interface_count1 = 4;
    bool compiled = true;
    // From here on compiled gathers the outcome of every step. Each step is joined with &&, so
    // after the first failure the later compiles and registrations are not attempted, and one test
    // at the end reports them all.
    for (const char *name : {"STANDARD", "PLITBLM"}) {
        pl_library_unit *package = fuzz_new_unit(engine.ectx, name);
        package->kind = 9;
        // The first letter is enough to choose between the two files. Another package in the list
        // would need a different test, as any name not starting with S gets the second file.
        const std::string &text =
            fuzz_source_file(std::string(ISTROND_STDPKG_DIR) + (name[0] == 'S' ? "/standard.qro" : "/plitblm.qro"));
        compiled = compiled && pcicmp(&engine.ectx, package, text.data(), static_cast<uint32_t>(text.size())) == 0;
    }
    // The two registrations are checked against different results, 0 for STANDARD and 1 for
    // PLITBLM, so the second test is no slip and should not be changed to match the first.
    compiled = compiled && psiscp(&engine.ectx, 1, 0, "STANDARD", "SYS", pes_standard_vector()) == 0 &&
               psiscp(&engine.ectx, 1, 0, "PLITBLM", "SYS", pet_plitblm_vector()) == 1;
    pl_library_unit *unit = fuzz_new_unit(engine.ectx, nullptr);
    compiled = compiled && pcicmp(&engine.ectx, unit, source, static_cast<uint32_t>(std::strlen(source))) == 0;
    if (!compiled) {
        state.SkipWithError("the program did not compile");
    } else {
        for (auto _ : state) {
            reported = 0;
            pei_context *ictx = peicrc(&engine.ectx, unit, nullptr, nullptr, 2, PEI_KIND_INDEPENDENT, 0);
            const uint32_t status = ictx ? peicnt(&engine.ectx, ictx) : static_cast<uint32_t>(PEI_FAILED);
            if (ictx)
                peidcs(&engine.ectx, ictx);
            if (status != PEI_FINISHED || reported != expect)
                state.SkipWithError("wrong result");
        }
    }
    // Locals are destroyed in reverse order, so interfaces is gone before engine's destructor
    // runs. Clearing the pointer and count first keeps the engine from holding on to a dead array.
    // The failure path comes through here too, as it does not return early.
    engine.ectx.process->interfaces1 = nullptr;
    engine.ectx.process->interface_count1 = 0;
}

// The expected values follow from the programs: 10,000,000 increments of 1, then 1,000,000 appends
// divided by 1000 for the number of restarts, and 196418 for fib(27).
void Quarro_Loop(benchmark::State &state) { run_quarro(state, quarro_loop, 10000000); }
void Quarro_Concat(benchmark::State &state) { run_quarro(state, quarro_concat, 1000); }
void Quarro_Fib(benchmark::State &state) { run_quarro(state, quarro_fib, 196418); }

void Mcode_Loop(benchmark::State &state) { run_mcode(state, loop_program, 10000000); }
void Mcode_Concat(benchmark::State &state) { run_mcode(state, concat_program, 1000); }
void Mcode_Fib(benchmark::State &state) { run_mcode(state, fib_program, 196418); }

// ---- PL/pgSQL

void run_do(benchmark::State &state, const std::string &block, const std::string &setup = "")
{
    const char *conninfo = std::getenv("QUENDAL_PG");
    // An unset variable gives a null connection, which the test below catches before PQstatus or
    // the set-up statement is tried.
    PGconn *pg = conninfo ? PQconnectdb(conninfo) : nullptr;
    // Accepts PGRES_COMMAND_OK only, the status of statements that return no rows, such as DO and
    // CREATE FUNCTION. A SELECT would be counted as a failure here. The server's message is
    // printed before the result is cleared, and the result is cleared on both paths.
    auto exec = [&](const std::string &sql) {
        PGresult *r = PQexec(pg, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            std::fprintf(stderr, "%s", PQerrorMessage(pg));
        PQclear(r);
        return ok;
    };
    // The set-up statement runs as part of this condition, so it is over before the timed loop and
    // its cost stays out of the result.
    if (!pg || PQstatus(pg) != CONNECTION_OK || (!setup.empty() && !exec(setup))) {
        state.SkipWithError("no PostgreSQL");
    } else {
        for (auto _ : state)
            if (!exec("DO $$ " + block + " $$"))
                state.SkipWithError("the block failed");
    }
    // The connection's server process ends before the next program's clock starts.
    finish_pg_connection(pg);
}

void Plpgsql_Loop(benchmark::State &state)
{
    // A DO block cannot return a value, so it compares the sum itself and raises an error when it
    // is wrong; exec then sees a failed statement.
    run_do(state, "DECLARE s integer := 0; BEGIN FOR i IN 1 .. 10000000 LOOP s := s + 1; END LOOP; "
                  "IF s <> 10000000 THEN RAISE 'wrong'; END IF; END");
}

void Plpgsql_Concat(benchmark::State &state)
{
    // The string starts again as '' and not as NULL, because in PostgreSQL NULL || 'x' is NULL and
    // the string would never grow again.
    run_do(state, "DECLARE s text := ''; k integer := 0; n integer := 0; BEGIN FOR i IN 1 .. 1000000 LOOP "
                  "s := s || 'x'; k := k + 1; IF k = 1000 THEN s := ''; k := 0; n := n + 1; END IF; END LOOP; "
                  "IF n <> 1000 THEN RAISE 'wrong'; END IF; END");
}

void Plpgsql_Fib(benchmark::State &state)
{
    // The function lives in the session's temporary schema and vanishes with the connection, so
    // repeated runs do not collide. PostgreSQL does not search that schema for function names, so
    // each call, the recursive ones included, must spell out pg_temp.
    run_do(state, "BEGIN IF pg_temp.bench_fib(27) <> 196418 THEN RAISE 'wrong'; END IF; END",
           "CREATE FUNCTION pg_temp.bench_fib(n integer) RETURNS integer AS 'BEGIN IF n < 2 THEN RETURN n; END IF; "
           "RETURN pg_temp.bench_fib(n - 1) + pg_temp.bench_fib(n - 2); END' LANGUAGE plpgsql");
}

// ---- Lua 5.4

void run_lua(benchmark::State &state, const char *chunk, double expect)
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    // Compiles the chunk and leaves the function on the stack for the whole loop, so parsing is
    // not timed.
    luaL_loadstring(L, chunk);
    for (auto _ : state) {
        // lua_pcall removes the function it calls, so a copy is pushed for each run and the
        // original stays beneath it.
        lua_pushvalue(L, -1);
        // On success or error exactly one value is left. An error message that is not numeric
        // reads as 0 in lua_tonumber and fails the comparison, and the single pop below balances
        // the stack in both cases.
        lua_pcall(L, 0, 1, 0);
        if (lua_tonumber(L, -1) != expect)
            state.SkipWithError("wrong result");
        lua_pop(L, 1);
    }
    lua_close(L);
}

void Lua_Loop(benchmark::State &state)
{
    run_lua(state, "local s = 0 for i = 1, 10000000 do s = s + 1 end return s", 10000000);
}

void Lua_Concat(benchmark::State &state)
{
    run_lua(state,
            "local s, k, n = '', 0, 0 for i = 1, 1000000 do s = s .. 'x' k = k + 1 if k == 1000 then s = '' k = 0 "
            "n = n + 1 end end return n",
            1000);
}

void Lua_Fib(benchmark::State &state)
{
    run_lua(state, "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(27)",
            196418);
}

// One iteration is enough, as each program carries its own long loop or recursion. main looks the
// times up by names joined from a prefix and a program, such as "Mcode_" and "Loop", so renaming
// one of these functions means changing the tables there.
BENCHMARK(Quarro_Loop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Quarro_Concat)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Quarro_Fib)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Mcode_Loop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Plpgsql_Loop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Lua_Loop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Mcode_Concat)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Plpgsql_Concat)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Lua_Concat)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Mcode_Fib)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Plpgsql_Fib)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Lua_Fib)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first generation's median milliseconds by program, from its own process.
std::map<std::string, double> first_generation()
{
    std::map<std::string, double> out;
    // popen starts a shell, so a missing program usually still gives a stream, one with nothing in
    // it. The map is then empty, and main treats each absent entry as a time of 0.
    FILE *p = popen(FIRST_GENERATION, "r");
    if (!p)
        return out;
    char name[32];
    char value[32];
    // The width 31 leaves room for the terminating zero in the 32-byte buffers.
    while (std::fscanf(p, "%31s %31s", name, value) == 2) {
        std::printf("first generation %s: %s\n", name, value);
        // For a line such as "loop failed" strtod finds no number and gives 0, so the failure
        // becomes a ratio of 0 instead of stopping the benchmark.
        out[name] = std::strtod(value, nullptr);
    }
    pclose(p);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Started once the benchmarks in this process are over, so that the two do not compete for the
    // processor while being timed.
    const std::map<std::string, double> sulvane = first_generation();
    const char *programs[3][2] = {{"Loop", "loop"}, {"Concat", "concat"}, {"Fib", "fib"}};
    const char *peers[2][2] = {{"plpgsql", "Plpgsql_"}, {"lua", "Lua_"}};
    // Running products of the ratios: index 0 for plpgsql, 1 for sulvane and 2 for lua. They start
    // at 1 so that the first factor is kept as it is.
    double product[3] = {1, 1, 1};
    for (const auto &program : programs) {
        const double ours = reporter.time(std::string("Mcode_") + program[0]);
        for (int k = 0; k < 2; ++k) {
            const double peer = reporter.time(peers[k][1] + std::string(program[0]));
            RatioReporter::ratio((std::string(peers[k][0]) + "-" + program[1]).c_str(), peer, ours);
            // The peers table has two rows, so k = 1 is sent to index 2, leaving index 1 for the
            // first generation. If our own time is 0 the factor is 0, which pulls the mean down to
            // 0 instead of dividing by zero.
            product[k == 0 ? 0 : 2] *= ours > 0 ? peer / ours : 0;
        }
        const auto s = sulvane.find(program[1]);
        const double peer = s == sulvane.end() ? 0 : s->second;
        RatioReporter::ratio((std::string("sulvane-") + program[1]).c_str(), peer, ours);
        product[1] *= ours > 0 ? peer / ours : 0;
    }
    // Lua against the programs the code generator compiled from Quarro source.
    double compiled = 1;
    for (const auto &program : programs) {
        const double ours = reporter.time(std::string("Quarro_") + program[0]);
        const double peer = reporter.time(std::string("Lua_") + program[0]);
        RatioReporter::ratio((std::string("lua-compiled-") + program[1]).c_str(), peer, ours);
        compiled *= ours > 0 ? peer / ours : 0;
    }
    // With three programs the geometric mean is the cube root of the product: ratios of 4, 2 and 1
    // multiply to 8 and give 2. Passing 1 as our time lets the mean through unchanged. A fourth
    // program would need a fourth root.
    RatioReporter::ratio("lua-compiled", std::cbrt(compiled), 1);
    RatioReporter::ratio("plpgsql", std::cbrt(product[0]), 1);
    RatioReporter::ratio("sulvane", std::cbrt(product[1]), 1);
    RatioReporter::ratio("lua", std::cbrt(product[2]), 1);
    return 0;
}
