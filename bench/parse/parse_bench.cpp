// Parsing speed of the Quarro parser (scanner, LALR driver and grammar actions building the
// syntax tree) on a 1 MB generated source of procedures, against Lua 5.4's `luac5.4 -p` on a
// Lua file with the same statements, timed in the same run. Each Quarro procedure is its own
// unit (a unit's tree has a bounded size), parsed the way the syntax driver parses it.
// Ends with "ratio luac: X", X being luac's time divided by ours.
#include "lurvick.h"
#include "quarro_session.h"
#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kSourceBytes = 1 << 20;

struct Sources {
    std::vector<std::string> units;  // Quarro, one procedure each
    std::string lua;                 // the same statements as Lua functions
    size_t quarro_bytes = 0;
};

// One statement in both languages, chosen by the running counter.
void statement(unsigned n, std::string &q, std::string &l)
{
    char a[512], b[512];
    switch (n % 6) {
    case 0:
        std::snprintf(a, sizeof a, "    x := a * %u + b - (y / 3) * count_%u;\n", n % 97, n % 13);
        std::snprintf(b, sizeof b, "    x = a * %u + b - (y / 3) * count_%u\n", n % 97, n % 13);
        break;
    case 1:
        std::snprintf(a, sizeof a,
                      "    IF x > %u AND y < 5 THEN\n      y := y + 1;\n    ELSIF x = 0 THEN\n      y := 0;\n"
                      "    ELSE\n      y := x;\n    END IF;\n", n % 50);
        std::snprintf(b, sizeof b,
                      "    if x > %u and y < 5 then\n      y = y + 1\n    elseif x == 0 then\n      y = 0\n"
                      "    else\n      y = x\n    end\n", n % 50);
        break;
    case 2:
        std::snprintf(a, sizeof a, "    FOR i IN 1..%u LOOP\n      x := x + i;\n    END LOOP;\n", n % 40 + 1);
        std::snprintf(b, sizeof b, "    for i = 1, %u do\n      x = x + i\n    end\n", n % 40 + 1);
        break;
    case 3:
        std::snprintf(a, sizeof a, "    WHILE x < %u LOOP\n      x := x * 2;\n    END LOOP;\n", n % 1000 + 10);
        std::snprintf(b, sizeof b, "    while x < %u do\n      x = x * 2\n    end\n", n % 1000 + 10);
        break;
    case 4:
        std::snprintf(a, sizeof a, "    helper_%u(x, y, 'text %u');\n", n % 31, n);
        std::snprintf(b, sizeof b, "    helper_%u(x, y, 'text %u')\n", n % 31, n);
        break;
    default:
        std::snprintf(a, sizeof a, "    y := f_%u(x + 1, y * 2) - g_%u(a);\n", n % 17, n % 11);
        std::snprintf(b, sizeof b, "    y = f_%u(x + 1, y * 2) - g_%u(a)\n", n % 17, n % 11);
        break;
    }
    q += a;
    l += b;
}

Sources make_sources()
{
    Sources s;
    unsigned n = 0;
    for (unsigned p = 0; s.quarro_bytes < kSourceBytes; ++p) {
        std::string q = "PROCEDURE proc_" + std::to_string(p) + "(a NUMBER, b NUMBER) IS\n  x NUMBER := 0;\n"
                        "  y NUMBER := 0;\nBEGIN\n";
        std::string l = "function proc_" + std::to_string(p) + "(a, b)\n  local x = 0\n  local y = 0\n";
        for (int k = 0; k < 60; ++k)
            statement(n++, q, l);
        q += "END proc_" + std::to_string(p) + ";\n";
        l += "end\n";
        s.quarro_bytes += q.size();
        s.units.push_back(std::move(q));
        s.lua += l;
    }
    return s;
}

const Sources &sources()
{
    static const Sources s = make_sources();
    return s;
}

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

std::string g_lua_path;

void BM_luac(benchmark::State &state)
{
    const std::string command = "luac5.4 -p " + g_lua_path;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("luac5.4 -p failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sources().lua.size()));
}

} // namespace

int main(int argc, char **argv)
{
    char tmpl[] = "/tmp/quendal-parse-bench.XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0)
        return 1;
    close(fd);
    g_lua_path = tmpl;
    std::ofstream(g_lua_path) << sources().lua;
    std::printf("quarro source: %zu bytes in %zu units; lua source: %zu bytes\n", sources().quarro_bytes,
                sources().units.size(), sources().lua.size());
    benchmark::RegisterBenchmark("quarro/parse", BM_quarro)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("luac/parse", BM_luac)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    RatioReporter::initialise(&argc, argv);
    RatioReporter c;
    benchmark::RunSpecifiedBenchmarks(&c);
    std::remove(g_lua_path.c_str());
    c.ratio("luac", "luac/parse", "quarro/parse");
    return 0;
}
