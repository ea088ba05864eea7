// Times the database formatter on one data file of 250,000 point events (four number
// items and a 40-character text) into PostgreSQL, against psql's \copy of the same rows from
// a CSV file that an independent reader (a Python script written from the record layout)
// made from the data file beforehand, into a table of the same shape on the same cluster.
// The copy runs twice: into a table like the event table without its reference to the
// collection, and into one with that reference, whose check on every row the formatter's
// table cannot leave out; and a third time into the referenced table in the formatter's own
// statements: one \copy per batch of the rows a batch of this event holds (812, the 32,512
// bytes of its bind arrays over its widest item) and a commit after every batch that passes
// 2,500 rows since the last. Ends with "ratio psql-copy-referenced: X", "ratio
// psql-copy-batches: X" and "ratio psql-copy: X" (the table without the reference).
//
// The server's speed for one session depends on where that session's memory lies, which is
// the same for every session of one cluster and differs between clusters: a program's figure
// is one cluster's, and its spread over runs on fresh clusters (scripts/bench) is the noise.
// Within the program the formatter and the referenced copies take turns, kRounds times, so
// that a change in the machine's state meets both; each ratio is of the medians. Each side's
// row of the table also splits its wall time: "client_ms" the CPU time of the side's own
// process (the formatter in this process; psql), "server_ms" the CPU time of the server
// processes that served it (read from the postmaster once they have ended), "other_ms" the
// rest: waiting, and whatever else the machine ran.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "collection_file.h"
#include "epcfc.h"
#include "pg_session_end.h"
#include "rastoke.h"

namespace {

using namespace formattest;

constexpr int32_t ROWS = 250000;
std::string g_dir, g_path, g_connect, g_psql, g_csv, g_batches, g_conninfo;
constexpr int32_t BATCH_ROWS = 32512 / 40, COMMIT_ROWS = 2500;
constexpr int kRounds = 3;
std::string g_postmaster;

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

// The server's processes that serve a connection, or did: the postmaster's children whose
// title names a client's address, and those that have ended (no title) but are not yet
// counted in the postmaster's times.
std::set<std::string> client_backends()
{
    std::set<std::string> out;
    std::ifstream children("/proc/" + g_postmaster + "/task/" + g_postmaster + "/children");
    std::string pid;
    while (children >> pid) {
        std::ifstream title("/proc/" + pid + "/cmdline");
        std::string text((std::istreambuf_iterator<char>(title)), std::istreambuf_iterator<char>());
        if (text.empty() || text.find("[local]") != std::string::npos || text.find('(') != std::string::npos)
            out.insert(pid);
    }
    return out;
}

// The CPU time in milliseconds of the postmaster's ended children, once every session has
// ended and been counted in it (the formatter's own ends with its logoff).
double server_cpu_ms()
{
    while (!client_backends().empty())
        usleep(1000);
    std::ifstream stat("/proc/" + g_postmaster + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's closing parenthesis, the third of them being field 3.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 17 && fields >> field; ++i)
        if (i == 16 || i == 17)
            ticks += std::stod(field);
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double cpu_ms(int who)
{
    rusage u = {};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// One timed side's split of its wall time; `who` whose CPU time is the side's own.
class Split {
public:
    explicit Split(int who) : who_(who) {}
    // Just before the clock starts and just after it stops.
    void start()
    {
        server_ = server_cpu_ms();
        client_ = cpu_ms(who_);
        wall_ = std::chrono::steady_clock::now();
    }
    void stop()
    {
        const auto wall = std::chrono::steady_clock::now();
        client_total_ += cpu_ms(who_) - client_;
        server_total_ += server_cpu_ms() - server_;
        wall_total_ += std::chrono::duration<double, std::milli>(wall - wall_).count();
    }
    void report(benchmark::State &state) const
    {
        state.counters["client_ms"] = client_total_;
        state.counters["server_ms"] = server_total_;
        state.counters["other_ms"] = wall_total_ - client_total_ - server_total_;
    }

private:
    int who_;
    double server_ = 0, client_ = 0, client_total_ = 0, server_total_ = 0, wall_total_ = 0;
    std::chrono::steady_clock::time_point wall_;
};

const char *const kReader = R"PY(
import struct, sys, time, datetime
dat = open(sys.argv[1], 'rb').read()
out = open(sys.argv[2], 'w')
at = 35
while at < len(dat):
    (n,) = struct.unpack_from('<I', dat, at)
    kind, epid, sec, ms, vendor, fac, eve, ctx = struct.unpack_from('<8i', dat, at + 4)
    a, b, c, d = struct.unpack_from('<4i', dat, at + 36)
    length = dat[at + 52]
    text = dat[at + 53:at + 53 + length].decode()
    stamp = datetime.datetime.fromtimestamp(sec).strftime('%Y-%m-%d %H:%M:%S')
    out.write('1,%d,%s,%d,%d,%d,%d,%d,"%s"\n' % (epid, stamp, ms, a, b, c, d, text.replace('"', '""')))
    at += 4 + n
)PY";

bool prepare()
{
    const char *pg = std::getenv("QUENDAL_PG");
    if (!pg)
        return false;
    std::string conninfo = pg, target = conninfo;
    g_conninfo = conninfo;
    const size_t at = target.find("dbname=");
    if (at != std::string::npos)
        target.erase(at, target.find(' ', at) == std::string::npos ? std::string::npos : target.find(' ', at) - at + 1);
    target += " dbname=bench_traceformat";
    const std::string admin = "PGOPTIONS='-c client_min_messages=warning' psql -qtAX '" + conninfo + "' ";
    run(admin + "-c 'DROP DATABASE IF EXISTS bench_traceformat' 2>&1");
    run(admin + "-c 'CREATE DATABASE bench_traceformat' 2>&1");
    std::string role = run(admin + "-c 'SELECT current_user'");
    role = role.substr(0, role.find('\n'));
    g_psql = "psql -qtAX '" + target + "' ";
    run(g_psql + "-c 'CREATE SCHEMA " + role + "' 2>&1");
    std::string data = run(admin + "-c 'SHOW data_directory'");
    data = data.substr(0, data.find('\n'));
    std::ifstream(data + "/postmaster.pid") >> g_postmaster;
    if (g_postmaster.empty()) {
        std::fprintf(stderr, "bench_traceformat: the server's process is not known (%s)\n", data.c_str());
        return false;
    }
    g_connect = role + "@pg:" + target;
    char message[512] = {};
    if (epcfc_create_tables(g_connect.c_str(), nullptr, TRACE_TABLES_SQL, message, sizeof message) != 0) {
        std::fprintf(stderr, "bench_traceformat: %s\n", message);
        return false;
    }
    const std::string home = g_dir + "/home";
    std::filesystem::create_directories(home + "/admin/cdf");
    setenv("rastoke", home.c_str(), 1);
    for (epcstatus *st : {epccol_create(), epcpro_create(), epcrid_create()})
        epcst_free(st);
    const std::string fdf = home + "/bench.fdf";
    const std::vector<Item> items = {{1, 3, 0, 4, "N1"}, {2, 3, 0, 4, "N2"}, {3, 3, 0, 4, "N3"},
                                     {4, 3, 0, 4, "N4"}, {5, 6, 0, 40, "TEXT"}};
    if (write_definition(fdf, items, {{1, FDF_EVE_POINT, "BENCH", {{13, 1}, {13, 2}, {13, 3}, {13, 4}, {13, 5}}}}) != 0)
        return false;
    vur_init(0, 192216243, 5, "7.3", nullptr, nullptr, nullptr, 16, 0);
    g_path = home + "/tf";
    if (vur_collect(0, 192216243, 5, "7.3", nullptr, g_path.c_str(), fdf.c_str(), nullptr, 0) != 0)
        return false;
    vur_cancel(0, 192216243, 5, "7.3", g_path.c_str(), nullptr);
    vur_exit_handler();
    std::vector<std::vector<uint8_t>> records;
    records.reserve(ROWS);
    for (int32_t i = 0; i < ROWS; ++i)
        records.push_back(record(30, 1000 + i % 7, 1700000000 + i / 1000, 1, 0,
                                 cat({num(i), num(i + 1), num(i + 2), num(i + 3),
                                      text6("text value of forty characters, row" + std::to_string(i % 100000), 40)})));
    append(g_path + ".dat", records);
    const std::string script = g_dir + "/reader.py";
    std::ofstream(script) << kReader;
    g_csv = g_dir + "/rows.csv";
    run("python3 " + script + " " + g_path + ".dat " + g_csv);
    // The same rows in the formatter's batches, for psql to copy one batch a statement.
    std::filesystem::create_directories(g_dir + "/batches");
    run("split -l " + std::to_string(BATCH_ROWS) + " -d -a 5 " + g_csv + " " + g_dir + "/batches/b");
    g_batches = g_dir + "/batches.sql";
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(g_dir + "/batches"))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        std::ofstream out(g_batches);
        out << "BEGIN;\n";
        int32_t since = 0;
        for (const std::string &name : names) {
            out << "\\copy copy_referenced from '" << name << "' csv\n";
            if ((since += BATCH_ROWS) > COMMIT_ROWS) {
                out << "COMMIT;\nBEGIN;\n";
                since = 0;
            }
        }
        out << "COMMIT;\n";
    }
    // The copy's table has the event table's shape, without its reference to the collection.
    run(g_psql + "-c 'CREATE TABLE copy_rows (collection_number numeric(4), epid numeric(9), \"timestamp\" "
                 "timestamp(0), timestamp_nano numeric, n1 numeric, n2 numeric, n3 numeric, n4 numeric, "
                 "text varchar(40))' 2>&1");
    run(g_psql + "-c 'CREATE TABLE copy_referenced (collection_number numeric(4) REFERENCES " + role +
        ".vur_collection (collection_id) ON DELETE CASCADE, epid numeric(9), \"timestamp\" timestamp(0), "
        "timestamp_nano numeric, n1 numeric, n2 numeric, n3 numeric, n4 numeric, text varchar(40))' 2>&1");
    return true;
}

void BM_format(benchmark::State &state)
{
    Split split(RUSAGE_SELF);
    for (auto _ : state) {
        state.PauseTiming();
        // Each run starts from an empty event table, as each copy does: rows deleted by the
        // collection's cascade would leave the table full of dead rows for the next run.
        run(g_psql + "-c 'TRUNCATE bench_7_3' -c 'DELETE FROM vur_collection' -c 'VACUUM ANALYZE' 2>&1");
        // The server's processes of psql's sessions end before the clock starts, as in each copy.
        wait_for_pg_sessions(g_conninfo.c_str());
        split.start();
        state.ResumeTiming();
        const int32_t code = epcst_take(epcfcdf_do_fmt(1, 0, g_path.c_str(), g_connect.c_str(), nullptr, nullptr,
                                                       nullptr, [](const char *) {}));
        state.PauseTiming();
        split.stop();
        if (code != 0) {
            state.SkipWithError(("format failed: " + std::to_string(code)).c_str());
            break;
        }
        if (run(g_psql + "-c 'SELECT count(*) FROM bench_7_3'") != std::to_string(ROWS) + "\n") {
            state.SkipWithError("the event table does not hold every row");
            break;
        }
        state.ResumeTiming();
    }
    split.report(state);
}

void copy_into(benchmark::State &state, const std::string &table, bool batches = false)
{
    Split split(RUSAGE_CHILDREN);
    for (auto _ : state) {
        state.PauseTiming();
        run(g_psql + "-c 'TRUNCATE bench_7_3' -c 'TRUNCATE " + table + "' -c 'DELETE FROM vur_collection' -c 'VACUUM ANALYZE' 2>&1");
        // The collection row that the formatter makes, for the reference to find.
        run(g_psql + "-c \"INSERT INTO vur_collection (collection_id, collection_name) VALUES (1, 'tf')\" 2>&1");
        wait_for_pg_sessions(g_conninfo.c_str());
        split.start();
        state.ResumeTiming();
        if (batches)
            run(g_psql + "-f " + g_batches + " 2>&1");
        else
            run(g_psql + "-c \"\\copy " + table + " from '" + g_csv + "' csv\" 2>&1");
        state.PauseTiming();
        split.stop();
        if (run(g_psql + "-c 'SELECT count(*) FROM " + table + "'") != std::to_string(ROWS) + "\n") {
            state.SkipWithError("the copy does not hold every row");
            break;
        }
        state.ResumeTiming();
    }
    split.report(state);
}

void BM_psql_copy(benchmark::State &state) { copy_into(state, "copy_rows"); }
void BM_psql_copy_referenced(benchmark::State &state) { copy_into(state, "copy_referenced"); }
void BM_psql_copy_batches(benchmark::State &state) { copy_into(state, "copy_referenced", true); }

// The formatter and its referenced peers in turns; the copy without the reference once.
void register_sides()
{
    auto side = [](const char *name, void (*fn)(benchmark::State &)) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    };
    for (int round = 0; round < kRounds; ++round) {
        side("BM_format", BM_format);
        side("BM_psql_copy_referenced", BM_psql_copy_referenced);
        side("BM_psql_copy_batches", BM_psql_copy_batches);
    }
    side("BM_psql_copy", BM_psql_copy);
}

} // namespace

int main(int argc, char **argv)
{
    char pattern[] = "/tmp/quendal-bench-traceformat-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    g_dir = pattern;
    std::filesystem::current_path(g_dir);
    if (!prepare()) {
        std::fprintf(stderr, "bench_traceformat: set-up failed (QUENDAL_PG, tables or collection)\n");
        std::filesystem::remove_all(g_dir);
        return 1;
    }
    RatioReporter::initialise(&argc, argv);
    register_sides();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("psql-copy-referenced", "BM_psql_copy_referenced", "BM_format");
    reporter.ratio("psql-copy-batches", "BM_psql_copy_batches", "BM_format");
    reporter.ratio("psql-copy", "BM_psql_copy", "BM_format");
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    return 0;
}
