// LIKE of the Quarro character built-ins over many short texts and a few patterns, against
// SQLite's GLOB matcher on the same texts with the wildcards renamed ('%' to '*', '_' to
// '?'): both answer whether a case-sensitive wildcard pattern matches the whole text.
#include "character_functions.h"

#include "langsupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench_ratio.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The patterns use only letters and the two wildcards. None contains *, ?, or [, which GLOB would
// treat as special, so renaming the wildcards keeps their meaning.
const char *const patterns[] = {"%ab%c_d%", "a%", "%dd", "_b%a%c", "%a%b%c%d%a%"};

const std::vector<std::string> &texts()
{
    // The fixed seed gives the same 20000 texts of 40 letters on every run. They are built at the
    // first call, which is main's check, and so before timing starts.
    static const std::vector<std::string> t = [] {
        std::mt19937 random(7);
        std::vector<std::string> out(20000);
        for (auto &s : out)
            for (int i = 0; i < 40; ++i)
                s.push_back("abcd"[random() % 4]);
        return out;
    }();
    return t;
}

struct Context {
    // env points into this buffer, whose size is known only at run time. It must stay declared
    // before env, because members are initialised in that order, and a copied Context would still
    // point into the original's buffer.
    std::vector<unsigned char> memory;
    ls_env *env;
    qro_builtins::text_context c;
    Context() : memory(ls_env_size()), env(reinterpret_cast<ls_env *>(memory.data()))
    {
        ls_env_init(env, "AMERICAN_AMERICA.US7ASCII");
        c = qro_builtins::context_of(ls_env_default_handle(env), env);
    }
    ~Context() { ls_env_end(env); }
};

size_t count_ours(const qro_builtins::text_context &c)
{
    size_t n = 0;
    int32_t status = 0;
    for (const char *p : patterns)
        for (const auto &t : texts())
            n += qro_builtins::blt_like(c, t, p, std::nullopt, false, &status).value_or(false);
    return n;
}

size_t count_sqlite()
{
    size_t n = 0;
    for (const char *p : patterns) {
        std::string glob(p);
        std::replace(glob.begin(), glob.end(), '%', '*');
        std::replace(glob.begin(), glob.end(), '_', '?');
        // sqlite3_strglob returns 0 for a match, hence the comparison.
        for (const auto &t : texts())
            n += sqlite3_strglob(glob.c_str(), t.c_str()) == 0;
    }
    return n;
}

void BM_LikeOurs(benchmark::State &state)
{
    Context ctx;
    for (auto _ : state)
        benchmark::DoNotOptimize(count_ours(ctx.c));
}
BENCHMARK(BM_LikeOurs)->Unit(benchmark::kMillisecond);

void BM_GlobSqlite(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(count_sqlite());
}
BENCHMARK(BM_GlobSqlite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    {
        Context ctx;
        size_t ours = count_ours(ctx.c), peer = count_sqlite();
        // Both matchers must agree on the number of matches among the 20000 * 5 = 100000 pairs
        // before anything is timed; otherwise the ratio would compare different work.
        if (ours != peer) {
            std::fprintf(stderr, "quarro_like bench: LIKE matched %zu, GLOB %zu\n", ours, peer);
            return 1;
        }
        std::printf("matches: %zu of %zu\n", ours, texts().size() * std::size(patterns));
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.ratio("sqlite-glob", "BM_GlobSqlite", "BM_LikeOurs");
    return 0;
}
