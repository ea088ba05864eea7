// Parsing speed of the Quarro parser (scanner, LALR driver and grammar actions building the
// syntax tree) on a 1 MB generated source of procedures, against the work of Lua 5.4's
// `luac5.4 -p` (Lua's parser and compiler on a chunk of the same statements), both in this
// process and timed in the same run. Each Quarro procedure is its own unit (a unit's tree has
// a bounded size), parsed the way the syntax driver parses it.
// Ends with "ratio luac: X", X being luac's time divided by ours.
#include "lurvick.h"
#include "quarro_session.h"
#include "bench_ratio.h"
#include "parse_sources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using parse_bench::Sources;
using parse_bench::sources;

struct Text {
    const std::string *text;
    size_t at;
};

int32_t read_text(runtime_session *, void *host)
{
    auto *t = static_cast<Text *>(host);
    return t->at < t->text->size() ? static_cast<uint8_t>((*t->text)[t->at++]) : -1;
}

void *allocate(syntax_pass_state *st, uint32_t size) { return pmpalc(st->context, size, 2); }
void release(syntax_pass_state *st, void *block, uint32_t size) { pmpfre(st->context, block, size, 2); }

// Parses one unit into its tree; returns the root (0 on failure), then frees the unit.
uint32_t parse_unit(runtime_session *s, const std::string &text)
{
    uint32_t root = 0;
    check_of(s, [&] {
        syntax_pass_state st{};
        Text src{&text, 0};
        st.unit_slot = scmalu(s);
        library_unit *u = scmidb(s, st.unit_slot);
        st.context = s;
        st.symbols = hshnew(s, st.unit_slot, 100, 20);
        u->symbols = st.symbols;
        ph1_init_lexer(s, &st.lexer, &u->heap, read_text, &src);
        uintptr_t value = 0;
        ph1_parse(nullptr, &st, 1, allocate, release, &st.lexer, 0, nullptr, &value, sizeof value, 0);
        root = st.result == 0 ? st.root : 0;
        plpfre(s, u);
    });
    return root;
}

void BM_quarro(benchmark::State &state)
{
    TestSession t(false);
    pci_host_record host{};
    t.s->host_record = &host;
    const Sources &src = sources();
    for (auto _ : state) {
        size_t trees = 0;
        for (const std::string &unit : src.units)
            trees += parse_unit(t.s, unit) != 0;
        if (trees != src.units.size()) {
            state.SkipWithError("a unit did not parse");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.quarro_bytes));
}

void BM_luac(benchmark::State &state) { parse_bench::run_luac(state); }

} // namespace

int main(int argc, char **argv)
{
    std::printf("quarro source: %zu bytes in %zu units; lua source: %zu bytes\n", sources().quarro_bytes,
                sources().units.size(), sources().lua.size());
    benchmark::RegisterBenchmark("quarro/parse", BM_quarro)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("luac/parse", BM_luac)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    RatioReporter::initialise(&argc, argv);
    RatioReporter c;
    benchmark::RunSpecifiedBenchmarks(&c);
    c.ratio("luac", "luac/parse", "quarro/parse");
    return 0;
}
