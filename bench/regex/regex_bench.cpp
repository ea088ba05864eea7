// Regular-expression search over 100 MB of generated log-like text: every match counted by
// carfrun, and the same pattern searched by grep -E on the same text in a file. Beside it,
// tokenising a generated 50 MB SQL script with the SQL scanner.
#include "ca_regex.h"
#include "ca_sqltok.h"

#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

const std::string &text()
{
    static const std::string s = [] {
        const char *words[] = {"the", "report", "runs", "theory", "thermal", "data", "cache",
                               "query", "column", "group", "frame", "field", "page", "format",
                               "trigger", "summary", "record", "layout", "printer", "output",
                               "timer", "formula", "break", "timeout", "boilerplate"};
        std::mt19937 rng(3);
        std::string out;
        out.reserve(100u << 20);
        size_t line = 0;
        while (out.size() < (100u << 20)) {
            if (rng() % 200 == 0)
                out += "timeout " + std::to_string(rng() % 5000) + "ms";
            else
                out += words[rng() % 25];
            out += ++line % 12 == 0 ? '\n' : ' ';
        }
        return out;
    }();
    return s;
}

const char pattern[] = "timeout [0-9]+ms";

uint32_t count_match(ca_context *, uint32_t code, uintptr_t argument, uint32_t, uint32_t)
{
    if (code == CARF_ENTERED)
        ++*reinterpret_cast<size_t *>(argument);
    return CARF_ACCEPT;
}

struct Search {
    ca_context *c = caxcreate(nullptr);
    ca_char_table *table = carxcreate(c, nullptr);
    ca_automaton *a = carfcreate(c, table, pattern, sizeof pattern - 1, 0);
    ~Search()
    {
        carfdestroy(c, table, a);
        carxdestroy(c, table);
        caxdestroy(c);
    }
    size_t count(const std::string &t)
    {
        size_t n = 0;
        carfrun(c, table, a, t.data(), static_cast<uint32_t>(t.size()), 0, count_match,
                reinterpret_cast<uintptr_t>(&n));
        return n;
    }
};

void BM_RegexSearch(benchmark::State &state)
{
    Search s;
    const std::string &t = text();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.count(t));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_RegexSearch)->Unit(benchmark::kMillisecond);

const std::string &sql_script()
{
    static const std::string s = [] {
        std::mt19937 rng(5);
        std::string out;
        out.reserve(50u << 20);
        while (out.size() < (50u << 20)) {
            unsigned n = rng() % 1000;
            out += "select e.empno, e.ename, d.dname /* report */ from emp e, dept d\n"
                   "  where e.deptno = d.deptno and e.sal >= " + std::to_string(n) +
                   ".5e2 and e.ename like 'S%''s' -- line " + std::to_string(n) + "\n"
                   "  order by e.ename, d.dname;\n";
        }
        return out;
    }();
    return s;
}

void BM_SqlTokenise(benchmark::State &state)
{
    ca_context *c = caxcreate(nullptr);
    const std::string &t = sql_script();
    for (auto _ : state) {
        ca_token_stream *s = cakpcreate(c, t.c_str(), 1, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(cakosgnumtokens(c, s));
        cakpdestroy(c, s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
    caxdestroy(c);
}
BENCHMARK(BM_SqlTokenise)->Unit(benchmark::kMillisecond);

// Runs grep over the text file that main writes.
void BM_Grep(benchmark::State &state, const std::string &command)
{
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("grep failed");
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string &t = text();
    size_t ours = Search().count(t);
    std::string file = "/tmp/ostwick-regex-bench-" + std::to_string(getpid()) + ".txt";
    std::ofstream(file, std::ios::binary) << t;
    // grep prints every match; its output goes to a file, since grep stops at the first
    // match when it writes to /dev/null.
    std::string grep = "LC_ALL=C grep -o -E -e '" + std::string(pattern) + "' " + file + " > " + file + ".out";
    if (std::system(grep.c_str()) != 0) {
        std::fprintf(stderr, "regex bench: %s failed\n", grep.c_str());
        return 1;
    }
    size_t peer = 0;
    {
        std::ifstream in(file + ".out");
        std::string line;
        while (std::getline(in, line))
            ++peer;
    }
    if (ours != peer) {
        std::fprintf(stderr, "regex bench: carfrun found %zu matches, grep -E %zu\n", ours, peer);
        return 1;
    }
    std::printf("matches: %zu in %zu bytes\n", ours, t.size());
    // grep's time is a child's, which this process's CPU time, by which the repetitions are
    // counted, hardly sees: they are counted by the wall clock, the time both sides are compared by.
    benchmark::RegisterBenchmark("BM_Grep", BM_Grep, grep)->UseRealTime()->Unit(benchmark::kMillisecond);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(file.c_str());
    std::remove((file + ".out").c_str());
    reporter.ratio("grep", "BM_Grep", "BM_RegexSearch");
    return 0;
}
