// Benchmarks of the common area's ordered lists (sorted insert, binary search, delete) and
// of fixed-string search over 100 MB of text: every occurrence counted by repeated
// lizmsearch calls, by memmem, and by grep -F on the same text in a file.
#include "ca_list.h"
#include "liz.h"

#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times the ca_list calls on random keys, and three ways of finding one fixed string in the same
// text. The list benchmarks get their values from keys and their order from by_value, which
// compares instead of subtracting because a difference of two such values need not fit an int. The
// searches share text() and pattern, and main stops unless count_liz and count_memmem agree, so
// their times stand for equal work. main registers the grep benchmark itself, since its command
// holds a file name made at run time.
int by_value(ca_context *, uintptr_t a, uintptr_t b, uintptr_t)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

std::vector<uintptr_t> keys(size_t n)
{
    // The fixed seed gives the same keys on each run. They are 32-bit values, and duplicates can
    // occur.
    std::mt19937 rng(1);
    std::vector<uintptr_t> v(n);
    for (auto &k : v)
        k = rng();
    return v;
}

void BM_ListSortedInsert(benchmark::State &state)
{
    ca_context *c = caxcreate(nullptr);
    auto v = keys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        ca_list *l = calpcreate(c, 0, nullptr);
        for (uintptr_t k : v) {
            int32_t at = 0;
            // The search sets at to the place where k belongs; inserting there keeps the list
            // sorted, which the next binary search relies on.
            calpsearch(c, l, k, by_value, 0, 0, &at);
            calpinsert(c, l, at, k);
        }
        benchmark::DoNotOptimize(l->count);
        calpdestroy(c, l);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    caxdestroy(c);
}
BENCHMARK(BM_ListSortedInsert)->Arg(1000)->Arg(20000);

void BM_ListSearch(benchmark::State &state)
{
    ca_context *c = caxcreate(nullptr);
    auto v = keys(static_cast<size_t>(state.range(0)));
    ca_list *l = calpcreate(c, static_cast<int32_t>(v.size()), v.data());
    // The search below needs the list sorted by this same comparison. v itself stays unsorted, so
    // the keys are looked up in random order, and each one is present.
    calpqsort(c, l, by_value, 0);
    size_t i = 0;
    for (auto _ : state) {
        int32_t at = 0;
        benchmark::DoNotOptimize(calpsearch(c, l, v[i++ % v.size()], by_value, 0, 0, &at));
    }
    state.SetItemsProcessed(state.iterations());
    calpdestroy(c, l);
    caxdestroy(c);
}
BENCHMARK(BM_ListSearch)->Arg(100000);

void BM_ListDeleteFront(benchmark::State &state)
{
    ca_context *c = caxcreate(nullptr);
    auto v = keys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Each pass empties the list, so a new one is built with the clock stopped.
        state.PauseTiming();
        ca_list *l = calpcreate(c, static_cast<int32_t>(v.size()), v.data());
        state.ResumeTiming();
        // The position passed alternates with the parity of the count: for 20000 entries the first
        // call passes -1, the next, at 19999, passes 0, and so on until the list is empty.
        while (l->count)
            calpdelete(c, l, l->count & 1 ? 0 : -1);
        state.PauseTiming();
        calpdestroy(c, l);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    caxdestroy(c);
}
BENCHMARK(BM_ListDeleteFront)->Arg(20000);

// 100 MB of words with line ends, the same every run.
const std::string &text()
{
    // Built once, on the first call. main makes that call before the benchmarks start, so the
    // building isn't timed.
    static const std::string s = [] {
        const char *words[] = {"the", "report", "runs", "theory", "thermal", "data", "cache",
                               "query", "column", "group", "frame", "field", "page", "format",
                               "trigger", "summary", "record", "layout", "printer", "output",
                               "parameter", "formula", "break", "repeating", "boilerplate"};
        std::mt19937 rng(3);
        std::string out;
        out.reserve(100u << 20);
        size_t line = 0;
        // 100u << 20 is 104,857,600 bytes. The last word can run a little past that mark.
        while (out.size() < (100u << 20)) {
            // 25 is the number of entries in words and must change with the list.
            out += words[rng() % 25];
            // Each twelfth word is followed by a line end. The pattern contains a blank, so it
            // can't match across two lines.
            out += ++line % 12 == 0 ? '\n' : ' ';
        }
        return out;
    }();
    return s;
}

// An array and not a pointer, so that sizeof pattern - 1 gives the length, 14.
const char pattern[] = "summary record";

size_t count_liz(ca_context *c, const std::string &t)
{
    size_t count = 0;
    uint32_t from = 0;
    const uint32_t m = sizeof pattern - 1;
    for (;;) {
        int found = 0;
        uint32_t at = 0, byte = 0;
        lizmsearch(c->langp, &c->global, t.data() + from, static_cast<uint32_t>(t.size() - from),
                   LIZ_FORM_C, pattern, m, LIZ_FORM_C, LIZ_MODE_EXACT, &found, &at, &byte);
        if (!found)
            return count;
        ++count;
        // byte is relative to the start of this call's text. With from at 100 and a hit at byte
        // 50, the next search starts at 100 + 50 + 14 = 164, so matches are counted without
        // overlap.
        from += byte + m;
    }
}

size_t count_memmem(const std::string &t)
{
    size_t count = 0;
    const char *p = t.data(), *end = t.data() + t.size();
    const size_t m = sizeof pattern - 1;
    while (const void *hit = memmem(p, static_cast<size_t>(end - p), pattern, m)) {
        ++count;
        // Steps over the whole match, as count_liz does, so the two counts can be compared.
        p = static_cast<const char *>(hit) + m;
    }
    return count;
}

// The caller owns the context and destroys it with caxdestroy.
ca_context *latin1_context()
{
    ca_context *c = caxcreate(nullptr);
    esv_lang_set(c->langp, ESV_CHARSET_LATIN1, 79, 0, &c->global);
    return c;
}

void BM_SearchLiz(benchmark::State &state)
{
    ca_context *c = latin1_context();
    const std::string &t = text();
    for (auto _ : state)
        benchmark::DoNotOptimize(count_liz(c, t));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
    caxdestroy(c);
}
BENCHMARK(BM_SearchLiz)->Unit(benchmark::kMillisecond);

void BM_SearchMemmem(benchmark::State &state)
{
    const std::string &t = text();
    for (auto _ : state)
        benchmark::DoNotOptimize(count_memmem(t));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_SearchMemmem)->Unit(benchmark::kMillisecond);

// Runs grep over the text file that main writes, with its matches going to a file, since
// grep stops at the first match when it writes to /dev/null.
void BM_GrepFixed(benchmark::State &state, const std::string &command)
{
    // The time includes starting the shell and grep, not the search alone.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("grep failed");
}

} // namespace

int main(int argc, char **argv)
{
    const std::string &t = text();
    ca_context *c = latin1_context();
    size_t ours = count_liz(c, t), peer = count_memmem(t);
    caxdestroy(c);
    if (ours != peer) {
        std::fprintf(stderr, "strings bench: lizmsearch found %zu, memmem %zu\n", ours, peer);
        return 1;
    }
    std::printf("occurrences: %zu in %zu bytes\n", ours, t.size());
    // The process number keeps the files of two runs at the same time apart.
    std::string file = "/tmp/ostwick-bench-" + std::to_string(getpid()) + ".txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before grep reads it.
    std::ofstream(file, std::ios::binary) << t;
    // grep prints every match with its offset.
    std::string grep = "LC_ALL=C grep -o -b -F -e '" + std::string(pattern) + "' " + file + " > " + file + ".out";
    // An untimed trial run. grep also returns nonzero when it finds nothing, so this stops the
    // program in that case too.
    if (std::system(grep.c_str()) != 0) {
        std::fprintf(stderr, "strings bench: %s failed\n", grep.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("BM_GrepFixed", BM_GrepFixed, grep)->Unit(benchmark::kMillisecond);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The files can go only after the benchmarks, as each grep pass reads one and rewrites the
    // other.
    std::remove(file.c_str());
    std::remove((file + ".out").c_str());
    reporter.ratio("memmem", "BM_SearchMemmem", "BM_SearchLiz");
    reporter.ratio("grep-fixed", "BM_GrepFixed", "BM_SearchLiz");
    return 0;
}
