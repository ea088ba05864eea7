// 1,000,000 evaluations of the formula CF_PAY = :salary + nvl(:bonus, 0) through the engine's
// formula path: the report's formula entry runs the column's compiled unit, which reads the
// salary and bonus fields as bind variables, and stores its result in the CF_PAY field. In the
// same run PostgreSQL calls an equal PL/pgSQL function once per row of the same table. Both
// sums must agree. Ends with "ratio plpgsql: X" (PostgreSQL's time over ours).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "pg_session_end.h"
#include "bridge.h"
#include "engine.h"
#include "numdate.h"

namespace {

constexpr long kRows = 1000000;
std::string g_pg;
std::string g_engine_sum, g_plpgsql_sum;

// A row's values as the cache holds them: number bytes without their length byte, or null.
struct Row {
    std::string salary, bonus;
    bool bonus_null;
};
std::vector<Row> g_rows;

PGconn *connect()
{
    PGconn *c = PQconnectdb(g_pg.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "bench_formulas: %s", PQerrorMessage(c));
        std::exit(1);
    }
    return c;
}

void exec(PGconn *c, const char *sql)
{
    PGresult *r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "bench_formulas: %s", PQerrorMessage(c));
        std::exit(1);
    }
    PQclear(r);
}

std::string number_bytes(const char *text)
{
    uint8_t v[numdate::EVN_VALUE_SIZE] = {};
    size_t used = 0;
    if (numdate::evn_from_text(text, std::strlen(text), v, &used) != 0) {
        std::fprintf(stderr, "bench_formulas: bad number %s\n", text);
        std::exit(1);
    }
    return std::string(reinterpret_cast<const char *>(v + 1), v[0]);
}

// The table, the PL/pgSQL function, and the rows read once for the engine's side.
void prepare()
{
    PGconn *c = connect();
    exec(c, "DROP TABLE IF EXISTS bench_formula_rows");
    exec(c, "CREATE TABLE bench_formula_rows AS SELECT g AS id, (800 + (g::bigint * 7919) % 420000 / 100.0)::numeric(10, 2) AS salary, "
            "CASE WHEN g % 3 = 0 THEN NULL ELSE ((g::bigint * 104729) % 90000 / 100.0)::numeric(10, 2) END AS bonus "
            "FROM generate_series(1, 1000000) g");
    exec(c, "VACUUM ANALYZE bench_formula_rows");
    exec(c, "CREATE OR REPLACE FUNCTION bench_cf_pay(salary numeric, bonus numeric) RETURNS numeric AS $$ "
            "BEGIN RETURN salary + coalesce(bonus, 0); END $$ LANGUAGE plpgsql");
    PGresult *r = PQexec(c, "SELECT salary, bonus FROM bench_formula_rows ORDER BY id");
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != kRows) {
        std::fprintf(stderr, "bench_formulas: %s", PQerrorMessage(c));
        std::exit(1);
    }
    g_rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        Row row;
        row.salary = number_bytes(PQgetvalue(r, i, 0));
        row.bonus_null = PQgetisnull(r, i, 1);
        if (!row.bonus_null)
            row.bonus = number_bytes(PQgetvalue(r, i, 1));
        g_rows.push_back(std::move(row));
    }
    PQclear(r);
    PQfinish(c);
}

std::string number_text(const uint8_t *counted)
{
    std::string field(60, ' ');
    numdate::evnnuc(counted, field.data(), static_cast<int>(field.size()));
    return field.substr(field.find_first_not_of(' '));
}

// The engine's side: a report of three fields with CF_PAY computed by its formula unit.
struct Engine {
    run_context *rc = run_context_create(1);
    rtm_column salary, bonus, pay;
    rge_report report;
    qro_report_formulas formulas;

    Engine()
    {
        rc->message_list = calpcreate(rc->ca, 0, nullptr);
        report.rc = rc;
        salary.name = "SALARY";
        bonus.name = "BONUS";
        pay.name = "CF_PAY";
        for (rtm_column *c : {&salary, &bonus, &pay}) {
            // Units reach a column by its name in the report.
            c->display_name = c->name;
            c->value_type = 2;
            auto f = std::make_unique<rge_cache_field>();
            f->column = c;
            f->buffer.resize(22);
            f->binding.indicator = -1;
            if (c == &pay)
                f->op = RGO_FORMULA;
            report.fields.push_back(std::move(f));
        }
        int32_t previous;
        if (qroenv_init_runtime(rc) || qroenv_bind_report_fields(rc, &report, &formulas) ||
            qroenv_add_formula(rc, &formulas, report.fields[2].get(), "CF_PAYFORMULA", ":salary + nvl(:bonus, 0)") ||
            qroenv_switch_callbacks(rc, rc->bridge->session, QRO_MODE_RUN, &previous)) {
            std::fprintf(stderr, "bench_formulas: the formula unit did not compile\n");
            std::exit(1);
        }
        report.formula = qroenv_engine_formula;
        report.formula_data = &formulas;
    }
    ~Engine()
    {
        // The session takes the formula's execution context with it.
        qro_bridge_destroy(rc);
        formulas.rc = nullptr;
        run_context_destroy(rc);
    }
};

void put(rge_cache_field *f, const std::string &bytes, bool null)
{
    f->binding.indicator = null ? -1 : 0;
    f->binding.value_length = null ? 0 : static_cast<uint32_t>(bytes.size());
    std::memcpy(f->buffer.data(), bytes.data(), null ? 0 : bytes.size());
}

long run_engine()
{
    static Engine engine;
    rge_report &r = engine.report;
    rge_cache_field *salary = r.fields[0].get(), *bonus = r.fields[1].get(), *pay = r.fields[2].get();
    uint8_t sum[numdate::EVN_VALUE_SIZE] = {1, 0x80};
    for (const Row &row : g_rows) {
        put(salary, row.salary, false);
        put(bonus, row.bonus, row.bonus_null);
        pay->binding.indicator = -1;
        if (r.formula(engine.rc, &r, pay, r.formula_data) != 0 || pay->binding.indicator != 0) {
            std::fprintf(stderr, "bench_formulas: CF_PAY failed\n");
            std::exit(1);
        }
        uint8_t value[numdate::EVN_VALUE_SIZE] = {};
        value[0] = static_cast<uint8_t>(pay->binding.value_length);
        std::memcpy(value + 1, pay->buffer.data(), pay->binding.value_length);
        uint8_t next[numdate::EVN_VALUE_SIZE] = {};
        numdate::evnadd(sum, value, next);
        std::memcpy(sum, next, sizeof sum);
    }
    g_engine_sum = number_text(sum);
    return static_cast<long>(g_rows.size());
}

long run_plpgsql()
{
    PGconn *c = connect();
    PGresult *r = PQexec(c, "SELECT sum(bench_cf_pay(salary, bonus)), count(*) FROM bench_formula_rows");
    if (PQresultStatus(r) != PGRES_TUPLES_OK || std::atol(PQgetvalue(r, 0, 1)) != kRows) {
        std::fprintf(stderr, "bench_formulas: %s", PQerrorMessage(c));
        std::exit(1);
    }
    uint8_t v[numdate::EVN_VALUE_SIZE] = {};
    size_t used = 0;
    numdate::evn_from_text(PQgetvalue(r, 0, 0), std::strlen(PQgetvalue(r, 0, 0)), v, &used);
    g_plpgsql_sum = number_text(v);
    PQclear(r);
    PQfinish(c);
    return kRows;
}

// Each side starts once the server's processes of the sessions before it (the set-up's, the last
// side's) have ended.
void run(benchmark::State &state, long (*fn)())
{
    wait_for_pg_sessions(g_pg.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(fn());
}

}  // namespace

int main(int argc, char **argv)
{
    const char *pg = std::getenv("QUENDAL_PG");
    if (pg == nullptr) {
        std::fprintf(stderr, "bench_formulas: QUENDAL_PG is not set (scripts/bench starts a server)\n");
        return 1;
    }
    g_pg = pg;
    setenv("QUENDAL_MSG_DIR", QUENDAL_SOURCE_DIR "/msg", 0);
    prepare();
    benchmark::RegisterBenchmark("formulas", [](benchmark::State &s) { run(s, run_engine); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("plpgsql", [](benchmark::State &s) { run(s, run_plpgsql); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PGconn *c = connect();
    exec(c, "DROP TABLE IF EXISTS bench_formula_rows");
    exec(c, "DROP FUNCTION IF EXISTS bench_cf_pay(numeric, numeric)");
    PQfinish(c);
    if (g_engine_sum != g_plpgsql_sum) {
        std::fprintf(stderr, "bench_formulas: sums differ: %s against %s\n", g_engine_sum.c_str(), g_plpgsql_sum.c_str());
        return 1;
    }
    reporter.ratio("plpgsql", "plpgsql", "formulas");
    return 0;
}
