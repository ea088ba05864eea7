// 1,000,000 rows breaking on department (1,000 of them) and job (10 per department) walked
// through the report engine as the formatter walks them: every record with rgnext, every value
// with rgcol_get_value, and the sums and averages per job, per department and for the report.
// In the same run PostgreSQL computes the same sums and averages with sum() and avg() over
// (partition by ...) and sends every row with them through COPY to this program.
// Ends with "ratio postgresql: X" (PostgreSQL's time over ours).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_ratio.h"
#include "pg_session_end.h"
#include "definition.h"
#include "engine.h"
#include "ut_context.h"

namespace {

std::string g_pg;
const char *const kTable = "bench_engine_rows";

void make_pg()
{
    PGconn *c = PQconnectdb(g_pg.c_str());
    PQclear(PQexec(c, "DROP TABLE IF EXISTS bench_engine_rows"));
    PQclear(PQexec(c, "CREATE TABLE bench_engine_rows AS SELECT (g / 1000)::numeric(6) AS dept, "
                      "((g / 100) % 10)::numeric(4) AS job, ((g::bigint * 7919) % 100000 / 100.0)::numeric(10, 2) AS amount "
                      "FROM generate_series(0, 999999) g"));
    PQclear(PQexec(c, "VACUUM ANALYZE bench_engine_rows"));
    PQfinish(c);
}

void free_block(void *block) { std::free(block); }
void *resize_block(void *block, size_t size) { return std::realloc(block, size); }

// The report's definition: one query broken by department and job, its amounts summed and
// averaged per job, per department and for the report.
void define(rtm_definition &def)
{
    def.layout.units = DEFUNIT_INCH;
    def.layout.page_wid = def.layout.print_wid = 8 * 8192;
    def.layout.page_hgt = def.layout.print_hgt = 11 * 8192;
    def.layout.body_wid = 7 * 8192;
    def.layout.body_hgt = 10 * 8192;
    def.layout.panel_origins = {{0, 0}};
    def.decurref_id = 1000;
    uint32_t next = 100;
    rtm_defobj &q = def.add(DEFK_QUERY, next++, "Q_ROWS");
    q.text["QUERY_TEXT"] = std::string("select dept, job, amount from ") + kTable;
    def.queries.push_back(q.item_id);
    const uint32_t qid = q.item_id;
    std::vector<uint32_t> elements;
    int order = 1;
    for (const char *item : {"dept", "job", "amount"}) {
        rtm_defobj &e = def.add(DEFK_ELEMENT, next++, item);
        e.num = {{"QUERYID", qid}, {"SEL_ORDER", order++}};
        e.text["EXPR"] = item;
        def.find(qid)->parts.push_back(e.item_id);
        elements.push_back(e.item_id);
    }
    uint32_t parent = 0;
    std::vector<uint32_t> groups;
    for (const char *name : {"G_DEPT", "G_JOB", "G_ROW"}) {
        rtm_defobj &g = def.add(DEFK_GROUP, next++, name);
        g.num = {{"QUERY_ID", qid}, {"PARENT_ID", parent}};
        def.find(qid)->groups.push_back(g.item_id);
        parent = g.item_id;
        groups.push_back(g.item_id);
    }
    for (size_t i = 0; i < 3; ++i) {
        rtm_defobj &c = def.add(DEFK_COLUMN, next++, def.find(elements[i])->text["EXPR"].c_str());
        c.num = {{"GROUP_ID", groups[i]}, {"SOURCE", 0},  {"SOURCE_ID", elements[i]}, {"DATA_TYPE", 1},
                 {"WIDTH", 12},          {"FLAGS", i < 2}, {"FILE_TYPE", 1}};
        def.find(groups[i])->parts.push_back(c.item_id);
    }
    const uint32_t amount = next - 1;
    // Sums (operator 1) and averages (2) restarting at the job, the department and the report.
    const struct {
        const char *name;
        uint32_t group;
        int op;
    } summaries[] = {{"CS_JOB_SUM", groups[1], 1}, {"CS_JOB_AVG", groups[1], 2}, {"CS_DEPT_SUM", groups[0], 1},
                     {"CS_DEPT_AVG", groups[0], 2}, {"CS_SUM", 1, 1},           {"CS_AVG", 1, 2}};
    for (const auto &s : summaries) {
        rtm_defobj &c = def.add(DEFK_COLUMN, next++, s.name);
        c.num = {{"GROUP_ID", s.group}, {"SOURCE", 1}, {"SOURCE_ID", amount}, {"OPERATOR", s.op},
                 {"RESET_ID", s.group}, {"DATA_TYPE", 1}, {"WIDTH", 40},        {"FILE_TYPE", 1}};
        if (s.group == 1)
            def.report_columns.push_back(c.item_id);
        else
            def.find(s.group)->parts.push_back(c.item_id);
    }
}

// Every value's length, so that nothing read can be left out.
long take(rge_report *r, rge_cache_field *f, rge_instance *at)
{
    std::vector<uint8_t> v;
    uint8_t null = 0;
    if (rgcol_get_value(r->rc, r, f, at, &v, &null)) {
        std::fprintf(stderr, "bench_engine: no value of %s\n", f->column->name.c_str());
        std::exit(1);
    }
    return static_cast<long>(v.size());
}

// The engine: the model built over a logon, the rows fetched into the data cache as the walk
// needs them, every record and value read.
long run_engine()
{
    run_context *rc = run_context_create(1);
    if (!rc) {
        std::fprintf(stderr, "bench_engine: no run context\n");
        std::exit(1);
    }
    ca_context *c = caxcreate(nullptr);
    ut_context *ut = utcnc();
    c->rem_context = ut;
    ro_memory memory{free_block, resize_block};
    ros_session *session = nullptr;
    rossesin(c, nullptr, nullptr, &session);
    int32_t code = 0;
    upi_logon_area *logon = nullptr;
    if (rolgxin(session, c, ("quendal/x@pg:" + g_pg).c_str(), &code, &logon, nullptr, 0) != 0) {
        std::fprintf(stderr, "bench_engine: logon failed: %d\n", code);
        std::exit(1);
    }
    ca_property_list *values = cauplcreate(c, 0, nullptr);
    rtm_build_settings settings;
    settings.session = session;
    settings.context = c;
    settings.memory = &memory;
    settings.logon = logon;
    settings.parameters = values;
    rtm_definition def;
    define(def);
    long sum = 0;
    {
        std::unique_ptr<rtm_model> model;
        std::unique_ptr<rge_report> r;
        const std::string folder = (std::filesystem::temp_directory_path() /
                                    ("bench_engine_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        if (rtm_build_runtime_model(rc, def, settings, model) ||
            rge_report_create(rc, model.get(), folder.c_str(), r)) {
            std::fprintf(stderr, "bench_engine: the report cannot be built (%u)\n", rc->pending_code);
            std::exit(1);
        }
        rge_report *rep = r.get();
        rge_cache_field *dept = rge_find_field(rep, "dept"), *job = rge_find_field(rep, "job"),
                        *amount = rge_find_field(rep, "amount");
        rge_cache_field *job_sum = rge_find_field(rep, "CS_JOB_SUM"), *job_avg = rge_find_field(rep, "CS_JOB_AVG"),
                        *dept_sum = rge_find_field(rep, "CS_DEPT_SUM"), *dept_avg = rge_find_field(rep, "CS_DEPT_AVG"),
                        *all_sum = rge_find_field(rep, "CS_SUM"), *all_avg = rge_find_field(rep, "CS_AVG");
        rge_instance *di, *ji, *ri;
        rge_instance_create(rep, rge_find_group(rep, "G_DEPT"), nullptr, &di);
        rge_instance_create(rep, rge_find_group(rep, "G_JOB"), di, &ji);
        rge_instance_create(rep, rge_find_group(rep, "G_ROW"), ji, &ri);
        long records = 0;
        uint8_t more = 0;
        while (rgnext(rc, di, &more) == 0 && more) {
            sum += take(rep, dept, di);
            while (rgnext(rc, ji, &more) == 0 && more) {
                sum += take(rep, job, ji);
                while (rgnext(rc, ri, &more) == 0 && more) {
                    sum += take(rep, amount, ri);
                    ++records;
                }
                sum += take(rep, job_sum, ji) + take(rep, job_avg, ji);
            }
            sum += take(rep, dept_sum, di) + take(rep, dept_avg, di);
        }
        sum += take(rep, all_sum, nullptr) + take(rep, all_avg, nullptr);
        if (records != 1000000) {
            std::fprintf(stderr, "bench_engine: %ld records walked\n", records);
            std::exit(1);
        }
        r.reset();
        model.reset();
        std::filesystem::remove_all(folder);
    }
    caupldestroy(c, values);
    rolgxou(session, c, logon, nullptr, &code);
    rossesfr(session, nullptr, c);
    c->rem_context = nullptr;
    caxdestroy(c);
    utcnd(ut);
    run_context_destroy(rc);
    return sum;
}

// PostgreSQL: the same sums and averages by window functions, every row sent through COPY.
long run_postgresql()
{
    PGconn *c = PQconnectdb(g_pg.c_str());
    PGresult *started = PQexec(c, "COPY (SELECT dept, job, amount, "
                                  "sum(amount) OVER (PARTITION BY dept, job), avg(amount) OVER (PARTITION BY dept, job), "
                                  "sum(amount) OVER (PARTITION BY dept), avg(amount) OVER (PARTITION BY dept), "
                                  "sum(amount) OVER (), avg(amount) OVER () "
                                  "FROM bench_engine_rows ORDER BY dept, job) TO STDOUT");
    if (PQresultStatus(started) != PGRES_COPY_OUT) {
        std::fprintf(stderr, "bench_engine: %s", PQerrorMessage(c));
        std::exit(1);
    }
    PQclear(started);
    long sum = 0, rows = 0;
    char *line = nullptr;
    int n = 0;
    while ((n = PQgetCopyData(c, &line, 0)) > 0) {
        sum += n;
        ++rows;
        PQfreemem(line);
    }
    PQclear(PQgetResult(c));
    PQfinish(c);
    if (rows != 1000000) {
        std::fprintf(stderr, "bench_engine: %ld rows copied\n", rows);
        std::exit(1);
    }
    return sum;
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
        std::fprintf(stderr, "bench_engine: QUENDAL_PG is not set (scripts/bench starts a server)\n");
        return 1;
    }
    g_pg = pg;
    // The run's messages, from the source tree unless the caller points elsewhere.
    setenv("QUENDAL_MSG_DIR", QUENDAL_SOURCE_DIR "/msg", 0);
    make_pg();
    benchmark::RegisterBenchmark("engine", [](benchmark::State &s) { run(s, run_engine); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("postgresql", [](benchmark::State &s) { run(s, run_postgresql); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PGconn *c = PQconnectdb(g_pg.c_str());
    PQclear(PQexec(c, "DROP TABLE IF EXISTS bench_engine_rows"));
    PQfinish(c);
    reporter.ratio("postgresql", "postgresql", "engine");
    return 0;
}
