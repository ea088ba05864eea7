// The converter's loop over 500 report definitions in text files into the definition tables
// of a SQLite database (logon, each file read, the destination checked, the module's rows
// written), against sqlite3 loading a dump of the very rows the converter wrote in one
// transaction. The tables exist on both sides before the clock starts. Each side runs five
// times; the medians make the closing line "ratio sqlite3: X" (sqlite3's time over ours).
// The converter commits each module on its own, and a commit waits for the disk; so sqlite3
// also loads each module's rows in a commit of its own, each waiting as ours do (a file in WAL
// mode, synchronous FULL): "ratio sqlite3-commit-a-module: X".
#include "bench_ratio.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "conv.h"
#include "converter.h"
#include "db.h"
#include "definition.h"
#include "definition_store.h"
#include "ros.h"
#include "runctl.h"
#include "ut_context.h"

namespace {

constexpr int kReports = 500;
std::string g_dir;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "convert bench: %s failed\n", what);
    std::exit(1);
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Run {
    run_context *rc = run_context_create(3);
    ut_context *ctx = utcnc();
    Run()
    {
        rc->message_list = calpcreate(rc->ca, 0, nullptr);
        rc->logon = fe_logon;
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        if (rosini(ctx, &o) != 1) fail("rosini");
        rc->store_context = ctx;
    }
    ~Run()
    {
        fe_logoff(rc);
        rc->store_context = nullptr;
        run_context_destroy(rc);
        rostrm(ctx);
        utcnd(ctx);
    }
};

// A report of a query, a repeating frame, three fields with labels.
void write_report(Run &run, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "R%03d", n);
    defhandle *module = defmod_new(run.rc, name, 1);
    int32_t x = 0;
    auto make = [&](int32_t kind, const std::string &object_name) {
        defhandle *h = nullptr;
        defobj_create(run.rc, module, kind, &h);
        auto *o = static_cast<defobj_header *>(defmem_lock(run.rc, h));
        o->name = defmem_strdup(run.rc, object_name.c_str());
        o->x = x;
        o->wd = 8192;
        o->ht = 2048;
        x += 8192;
        defmem_unlock(run.rc, h);
        return h;
    };
    defhandle *q = make(DEFK_QUERY, "Q_EMP");
    static_cast<defobj_query *>(defmem_lock(run.rc, q))->query_text =
        defmem_strdup(run.rc, "select ename, job, sal from emp");
    defmem_unlock(run.rc, q);
    make(DEFK_FRAME, "R_EMP");
    for (const char *column : {"ENAME", "JOB", "SAL"}) {
        make(DEFK_FIELD, std::string("F_") + column);
        defhandle *label = make(DEFK_BOILERPLATE, std::string("B_") + column);
        defhandle *seg = nullptr;
        defobj_create(run.rc, module, DEFK_TEXT_SEGMENT, &seg);
        static_cast<defobj_text *>(defmem_lock(run.rc, seg))->text = defmem_strdup(run.rc, column);
        defmem_unlock(run.rc, seg);
        calpinsert(run.rc->ca, static_cast<defobj_boilerplate *>(defmem_lock(run.rc, label))->segments, -2,
                   reinterpret_cast<uintptr_t>(seg));
        defmem_unlock(run.rc, label);
    }
    const std::string path = g_dir + "/" + name + ".rex";
    if (defmod_save(run.rc, module, DEFDB_TEXT_FILE, path.c_str()) != 1) fail("writing a report file");
    defmod_free(run.rc, module);
}

// A fresh database with the definition tables as the installation makes them.
void install(Run &run, const std::string &path)
{
    unlink(path.c_str());
    const std::string logon = "bench/x@sqlite:" + path;
    ros_options c{};
    c.mask = rosOPT_FLAGS | rosOPT_LOGON;
    c.flags = rosBE_DATABASE;
    c.logon = logon.c_str();
    c.password = "";
    if (roscre(run.ctx, &c) != 1) fail("roscre");
    ros_store *st = rosopn(run.ctx, &c);
    if (!st) fail("rosopn");
    upi_logon_area lda{};
    std::string failed;
    if (upilon(&lda, logon.c_str(), -1, "", 0, 0) != 0) fail("logon");
    if (defdb_install_tables(run.ctx, st, &lda, &failed) != 1 || roscmt(run.ctx, st) != 1) {
        std::fprintf(stderr, "%s\n", failed.c_str());
        fail("the definition tables");
    }
    upilof(&lda);
    roscls(run.ctx, st);
}

// The report files (files true) or the module names they go to.
ca_list *texts(Run &run, bool files)
{
    ca_list *list = calpcreate(run.rc->ca, 0, nullptr);
    for (int n = 0; n < kReports; ++n) {
        char name[512];
        if (files)
            std::snprintf(name, sizeof name, "%s/R%03d.rex", g_dir.c_str(), n);
        else
            std::snprintf(name, sizeof name, "R%03d", n);
        calpinsert(run.rc->ca, list, -2, reinterpret_cast<uintptr_t>(rmem_strdup(run.rc, name)));
    }
    return list;
}

// One conversion of every report into the database; its time.
double convert(const std::string &path)
{
    Run run;
    install(run, path);
    conv_request r{};
    r.userid = rmem_strdup(run.rc, ("bench/x@sqlite:" + path).c_str());
    r.source_kind = CONV_REPORT_TEXT;
    r.destination_kind = CONV_REPORT_DB;
    r.overwrite = CONV_OVERWRITE;
    r.sources = texts(run, true);
    r.destinations = texts(run, false);
    const double t0 = now();
    const int32_t result = conv_main_loop(run.rc, &r);
    const double t1 = now();
    conv_free_request(run.rc, &r);
    if (result != 0) {
        for (int32_t i = 0; i < calpnitems(run.rc->ca, run.rc->message_list); ++i)
            std::fprintf(stderr, "%s\n", reinterpret_cast<const char *>(calpitem(run.rc->ca, run.rc->message_list, i)));
        fail("the conversion");
    }
    return t1 - t0;
}

std::string g_schema, g_rows, g_rows_by_module;

// The rows of the database at path as insert statements, by the module id of each (0 for a
// row of a table without one), each table's in its order.
std::map<int64_t, std::string> rows_by_module(const std::string &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail("opening the dump");
    std::vector<std::string> tables;
    sqlite3_stmt *q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                               "ORDER BY rowid", -1, &q, nullptr) != SQLITE_OK)
        fail("listing the dump's tables");
    while (sqlite3_step(q) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
    sqlite3_finalize(q);
    std::map<int64_t, std::string> out;
    for (const std::string &table : tables) {
        std::string values, modid = "0";
        if (sqlite3_prepare_v2(db, ("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid").c_str(), -1, &q,
                               nullptr) != SQLITE_OK)
            fail("reading a table's columns");
        while (sqlite3_step(q) == SQLITE_ROW) {
            const std::string column = reinterpret_cast<const char *>(sqlite3_column_text(q, 0));
            values += (values.empty() ? "quote(\"" : " || ',' || quote(\"") + column + "\")";
            if (strcasecmp(column.c_str(), "modid") == 0) modid = "\"" + column + "\"";
        }
        sqlite3_finalize(q);
        const std::string select = "SELECT " + modid + ", 'INSERT INTO \"" + table + "\" VALUES(' || " + values +
                                   " || ');' FROM \"" + table + "\" ORDER BY rowid";
        if (sqlite3_prepare_v2(db, select.c_str(), -1, &q, nullptr) != SQLITE_OK) fail("reading a table's rows");
        while (sqlite3_step(q) == SQLITE_ROW)
            out[sqlite3_column_int64(q, 0)] += std::string(reinterpret_cast<const char *>(sqlite3_column_text(q, 1))) + "\n";
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return out;
}

void BM_dunmarr(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(convert(g_dir + "/ours.db"));
}

void BM_sqlite3(benchmark::State &state, const std::string *rows, const char *settings)
{
    for (auto _ : state) {
        const std::string path = g_dir + "/peer.db";
        unlink(path.c_str());
        unlink((path + "-wal").c_str());
        unlink((path + "-shm").c_str());
        sqlite3 *db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, settings, nullptr, nullptr, nullptr) ||
            sqlite3_exec(db, g_schema.c_str(), nullptr, nullptr, nullptr))
            fail("the peer's schema");
        const double t0 = now();
        if (sqlite3_exec(db, rows->c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail("the peer's rows");
        state.SetIterationTime(now() - t0);
        sqlite3_close(db);
    }
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QUENDAL_MSG_DIR", QUENDAL_SOURCE_DIR "/msg", 0);
    char tmpl[] = "/tmp/quendal-bench-convert.XXXXXX";
    g_dir = mkdtemp(tmpl);
    {
        Run run;
        for (int n = 0; n < kReports; ++n) write_report(run, n);
    }
    // The rows the converter writes, dumped by sqlite3: the statements that make the tables
    // are run before the peer's clock starts, its rows inside one transaction.
    convert(g_dir + "/dump.db");
    std::istringstream dump(
        [&] {
            std::string cmd = "sqlite3 " + g_dir + "/dump.db .dump > " + g_dir + "/dump.sql";
            if (std::system(cmd.c_str()) != 0) fail("sqlite3 .dump");
            std::ifstream in(g_dir + "/dump.sql");
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        }());
    int rows = 0;
    std::vector<std::string> inserts;
    for (std::string line; std::getline(dump, line);) {
        if (line.rfind("INSERT INTO", 0) == 0) {
            inserts.push_back(line);
            ++rows;
        } else if (line.rfind("BEGIN", 0) != 0 && line.rfind("COMMIT", 0) != 0 && line.rfind("PRAGMA", 0) != 0) {
            g_schema += line + "\n";
        }
    }
    g_rows = "BEGIN;\n";
    for (const std::string &line : inserts)
        g_rows += line + "\n";
    g_rows += "COMMIT;\n";
    // One commit a module holding that module's rows, as ours: a commit then writes the pages of
    // every table the module has rows in. Rows of no module go with the first.
    const std::map<int64_t, std::string> modules = rows_by_module(g_dir + "/dump.db");
    size_t module_rows = 0;
    for (const auto &[modid, statements] : modules) {
        g_rows_by_module += "BEGIN;\n" + statements + "COMMIT;\n";
        module_rows += static_cast<size_t>(std::count(statements.begin(), statements.end(), '\n'));
    }
    if (module_rows != inserts.size()) fail("sharing the rows out by module");
    std::printf("%d reports, %d rows\n", kReports, rows);
    RatioReporter::initialise(&argc, argv);
    benchmark::RegisterBenchmark("dunmarr", BM_dunmarr)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sqlite3", BM_sqlite3, &g_rows, "")
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sqlite3-commit-a-module", BM_sqlite3, &g_rows_by_module,
                                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL")
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("sqlite3", "sqlite3", "dunmarr");
    reporter.ratio("sqlite3-commit-a-module", "sqlite3-commit-a-module", "dunmarr");
    std::system(("rm -rf " + g_dir).c_str());
    return 0;
}
