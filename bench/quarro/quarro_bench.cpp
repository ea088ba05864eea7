// Five kernels written in Quarro, compiled by the compiler and run by the runtime, against
// the same kernels as PL/pgSQL DO blocks that PostgreSQL runs and as Lua 5.4 chunks: an
// integer addition loop, NUMBER assignments with arithmetic, calls of a small function, a
// cursor loop summing a column and entries into a block with an exception handler. Lua's
// numbers are binary floats, so the NUMBER kernel is compared with PL/pgSQL only.
// The cursor kernel reads a table of the PostgreSQL server that scripts/bench starts, through
// the runtime's cursors on one connection of the database call interface.
#include "bench_ratio.h"
#include "database_host.h"
#include "lurvick.h"
#include "pg_session_end.h"
#include "process_end.h"
#include "runtime_session.h"
#include "sulvane.h"
#include "table_columns.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kAdds = 10000000;
constexpr int32_t kCalls = 10000000;
constexpr int32_t kNumbers = 10000000;
constexpr int32_t kRows = 100000;
constexpr int32_t kHandlers = 1000000;

// ---- Quarro

struct Host : pci_host_record {
    std::string text;
    size_t at = 0;
};

// The way a result gets out of a kernel: put stores it here and Quarro::run compares it. run
// clears it before each pass, so a kernel that never reaches put cannot pass on an earlier value.
int32_t last_report = 0;

void put(void *call, qaddr args)
{
    execution_record *er = static_cast<execution_record *>(call);
    std::memcpy(&last_report, qrm_read(er, args + 4, 4), 4);
}
// The builtin hook hands out the address of this object, so it has static storage rather than
// being a local of the hook.
const qro_host_entry put_row = put;

struct Quarro {
    DbHost db;  // first, so that it outlives the session that closes cursors through it
    RuntimeSession rs;
    Host host{};
    library_unit *unit = nullptr;
    // The hooks are lambdas without captures, as plain function pointers require, so
    // describe_table finds the database connection through this pointer. Each constructor
    // overwrites it, which means that only one Quarro with a database should be alive at a time.
    static Quarro *active;

    explicit Quarro(const std::string &declarations, const std::string &body, bool database = false)
    {
        active = this;
        if (database) {
            db.install(rs.host.ops);
            db.logon(test_connect_string("pg", ""));
            host.describe_table = [](runtime_session *, const char *schema, const char *table, pci_column *columns,
                                     int32_t capacity) -> int32_t {
                return describe_table_columns(&active->db.lda, schema, table, columns, capacity);
            };
        }
        rs.host.ops.source_reader = [](runtime_session *s, void *) -> int32_t {
            // The host record is stored as a pci_host_record pointer, so the void pointer goes
            // back to that type first and only then down to Host.
            auto *h = static_cast<Host *>(static_cast<pci_host_record *>(const_cast<void *>(s->host_record)));
            // The cast to uint8_t keeps bytes above 127 positive; -1 is left to mean the end of
            // the text.
            return h->at < h->text.size() ? static_cast<uint8_t>(h->text[h->at++]) : -1;
        };
        rs.host.ops.builtin = [](runtime_session *, void *, execution_record *, int32_t number) -> void * {
            return number == 0 ? const_cast<qro_host_entry *>(&put_row) : nullptr;
        };
        rs.host.options.assign(1, '[');  // subprogram bodies as units
        rs.s->host_record = static_cast<pci_host_record *>(&host);
        // The kernel is wrapped in a procedure that declares put as its external routine.
        // Declarations and body are pasted in as they are, so each must bring its own semicolons,
        // and the body has to end by calling put with the result.
        host.text.assign("PROCEDURE main IS\nPROCEDURE put (n QRO_INTEGER); PRAGMA INTERFACE (C, put, 1);\n");
        host.text.append(declarations).append("BEGIN\n").append(body).append("END;\n");
        // Compiling happens here, once and outside the timed loop, and needs the hooks and the
        // text above in place. A null unit is reported by run.
        unit = pcicmp(rs.s, nullptr, 0);
    }

    void run(benchmark::State &state, int32_t expect)
    {
        if (!unit) {
            state.SkipWithError("the kernel did not compile");
            return;
        }
        for (auto _ : state) {
            last_report = 0;
            // Only the execution of the finished unit is timed. A pass counts when the unit ran to
            // its end and also reported the expected number.
            RunResult r = run_unit(rs, unit, 1);
            if (r.state != PEI_FINISHED || last_report != expect)
                state.SkipWithError("wrong result");
        }
    }
};

Quarro *Quarro::active = nullptr;

void Quarro_Add(benchmark::State &state)
{
    Quarro q("s QRO_INTEGER := 0;\n", "FOR i IN 1 .. " + std::to_string(kAdds) + " LOOP\n s := s + 1;\nEND LOOP;\nput(s);\n");
    q.run(state, kAdds);
}

void Quarro_Call(benchmark::State &state)
{
    // Each call takes the result of the one before, so the final value equals the number of calls,
    // and a lost call would show.
    Quarro q("s QRO_INTEGER := 0;\nFUNCTION f (n QRO_INTEGER) RETURN QRO_INTEGER IS\nBEGIN\n RETURN n + 1;\nEND;\n",
             "FOR i IN 1 .. " + std::to_string(kCalls) + " LOOP\n s := f(s);\nEND LOOP;\nput(s);\n");
    q.run(state, kCalls);
}

void Quarro_Number(benchmark::State &state)
{
    Quarro q("s NUMBER := 0; k QRO_INTEGER;\n",
             "FOR i IN 1 .. " + std::to_string(kNumbers) + " LOOP\n s := s + 12.34;\nEND LOOP;\nk := s;\nput(k);\n");
    // 10000000 * 12.34 is 123400000, which fits the 32-bit report. The 0.5 rounds to the nearest
    // integer, in case the binary product falls just below it before the cast truncates.
    q.run(state, static_cast<int32_t>(kNumbers * 12.34 + 0.5));
}

void Quarro_Cursor(benchmark::State &state)
{
    // The logon's server process, as the PL/pgSQL side's: the next kernel starts once it has ended.
    int server = 0;
    {
        Quarro q("s NUMBER := 0; k QRO_INTEGER;\nCURSOR c IS SELECT v FROM quarro_bench_rows;\n",
                 "FOR r IN c LOOP\n s := s + r.v;\nEND LOOP;\nk := s / 1000;\nput(k);\n", true);
        // The rows 1 to 100000 add up to 5000050000, too large for the 32-bit report, so both
        // sides divide by 1000 and compare 5000050. The widening to 64 bits has to come before the
        // multiplication, whose product is 10000100000.
        q.run(state, static_cast<int32_t>(static_cast<int64_t>(kRows) * (kRows + 1) / 2 / 1000));
        // The process number is read while the session is still logged on. It is kept outside the
        // block because q is destroyed at the brace, and the wait comes after that.
        server = q.db.logged_on ? pg_session_process(&q.db.lda) : 0;
    }
    wait_for_process_end(server);
}

void Quarro_Handler(benchmark::State &state)
{
    // Nothing in the block raises, so this times entering and leaving it. If the handler did run,
    // it would set s back to 0 and the final count would fall short.
    Quarro q("s QRO_INTEGER := 0;\n", "FOR i IN 1 .. " + std::to_string(kHandlers) +
                                          " LOOP\n BEGIN\n  s := s + 1;\n EXCEPTION\n  WHEN OTHERS THEN\n   s := 0;\n "
                                          "END;\nEND LOOP;\nput(s);\n");
    q.run(state, kHandlers);
}

// ---- PL/pgSQL

struct Pg {
    // Stays null when QUENDAL_PG is not set. PQconnectdb returns an object even when connecting
    // fails, so callers check both the pointer and PQstatus before they use exec.
    PGconn *connection = nullptr;
    Pg()
    {
        // scripts/bench starts a server and names it here.
        const char *conninfo = std::getenv("QUENDAL_PG");
        if (conninfo)
            connection = PQconnectdb(conninfo);
    }
    // The server's process for the connection goes with it, on the cores of the kernels
    // timed after it: they start once it has ended.
    ~Pg() { finish_pg_connection(connection); }
    bool exec(const std::string &sql)
    {
        PGresult *r = PQexec(connection, sql.c_str());
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok)
            std::fprintf(stderr, "%s", PQerrorMessage(connection));
        PQclear(r);
        return ok;
    }
};

void run_do(benchmark::State &state, const std::string &block, const std::string &setup = "")
{
    Pg pg;
    // The setup runs untimed and on the connection that later runs the block; a function in
    // pg_temp is visible to its own session only.
    if (!pg.connection || PQstatus(pg.connection) != CONNECTION_OK || (!setup.empty() && !pg.exec(setup))) {
        state.SkipWithError("no PostgreSQL");
        return;
    }
    // The server parses the block on every pass, so its compilation is part of the time. The block
    // itself must not contain $$, which would end the quoting.
    for (auto _ : state)
        if (!pg.exec("DO $$ " + block + " $$"))
            state.SkipWithError("the block failed");
}

void Plpgsql_Add(benchmark::State &state)
{
    run_do(state, "DECLARE s integer := 0; BEGIN FOR i IN 1 .. " + std::to_string(kAdds) +
                      " LOOP s := s + 1; END LOOP; IF s <> " + std::to_string(kAdds) +
                      " THEN RAISE 'wrong'; END IF; END");
}

void Plpgsql_Number(benchmark::State &state)
{
    run_do(state, "DECLARE s numeric := 0; BEGIN FOR i IN 1 .. " + std::to_string(kNumbers) +
                      " LOOP s := s + 12.34; END LOOP; END");
}

void Plpgsql_Call(benchmark::State &state)
{
    run_do(state,
           "DECLARE s integer := 0; BEGIN FOR i IN 1 .. " + std::to_string(kCalls) +
               " LOOP s := pg_temp.bench_f(s); END LOOP; IF s <> " + std::to_string(kCalls) +
               " THEN RAISE 'wrong'; END IF; END",
           "CREATE FUNCTION pg_temp.bench_f(n integer) RETURNS integer AS 'BEGIN RETURN n + 1; END' LANGUAGE plpgsql");
}

void Plpgsql_Cursor(benchmark::State &state)
{
    run_do(state, "DECLARE s numeric := 0; r record; BEGIN FOR r IN SELECT v FROM quarro_bench_rows LOOP "
                  "s := s + r.v; END LOOP; END");
}

void Plpgsql_Handler(benchmark::State &state)
{
    // PL/pgSQL opens a subtransaction each time it enters a block with an EXCEPTION clause, so
    // that cost is measured a million times here.
    run_do(state, "DECLARE s integer := 0; BEGIN FOR i IN 1 .. " + std::to_string(kHandlers) +
                      " LOOP BEGIN s := s + 1; EXCEPTION WHEN OTHERS THEN s := 0; END; END LOOP; END");
}

// ---- Lua 5.4

void run_lua(benchmark::State &state, const std::string &chunk, double expect)
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadstring(L, chunk.c_str());
    for (auto _ : state) {
        // lua_pcall consumes the function it calls, so a copy is pushed and the compiled chunk
        // stays at the bottom of the stack for the next pass.
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 1, 0);
        // This one comparison also catches failures: after an error the top of the stack holds a
        // message, which lua_tonumber turns into 0.
        if (lua_tonumber(L, -1) != expect)
            state.SkipWithError("wrong result");
        lua_pop(L, 1);
    }
    lua_close(L);
}

void Lua_Add(benchmark::State &state)
{
    run_lua(state, "local s = 0 for i = 1, " + std::to_string(kAdds) + " do s = s + 1 end return s", kAdds);
}

void Lua_Call(benchmark::State &state)
{
    run_lua(state,
            "local function f(n) return n + 1 end local s = 0 for i = 1, " + std::to_string(kCalls) +
                " do s = f(s) end return s",
            kCalls);
}

BENCHMARK(Quarro_Add)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Plpgsql_Add)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Lua_Add)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Quarro_Number)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Plpgsql_Number)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Quarro_Call)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Plpgsql_Call)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Lua_Call)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Quarro_Cursor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Plpgsql_Cursor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Quarro_Handler)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Plpgsql_Handler)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    {
        // The table of the cursor kernel, seen by both connections.
        Pg pg;
        // Without a server this step is passed over silently, and the PL/pgSQL kernels then report
        // the missing connection themselves. The connection closes at the end of the block, before
        // any timing.
        if (pg.connection && PQstatus(pg.connection) == CONNECTION_OK)
            pg.exec("DROP TABLE IF EXISTS quarro_bench_rows; CREATE TABLE quarro_bench_rows AS SELECT g AS v FROM "
                    "generate_series(1, " + std::to_string(kRows) + ") g");
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    {
        Pg pg;
        if (pg.connection && PQstatus(pg.connection) == CONNECTION_OK)
            pg.exec("DROP TABLE IF EXISTS quarro_bench_rows");
    }
    reporter.ratio("plpgsql-add", "Plpgsql_Add", "Quarro_Add");
    reporter.ratio("plpgsql-number", "Plpgsql_Number", "Quarro_Number");
    reporter.ratio("plpgsql-call", "Plpgsql_Call", "Quarro_Call");
    reporter.ratio("plpgsql-cursor", "Plpgsql_Cursor", "Quarro_Cursor");
    reporter.ratio("plpgsql-handler", "Plpgsql_Handler", "Quarro_Handler");
    reporter.ratio("lua-add", "Lua_Add", "Quarro_Add");
    reporter.ratio("lua-call", "Lua_Call", "Quarro_Call");
    return 0;
}
