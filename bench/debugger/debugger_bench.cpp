// The debugger's line hook on a loop of a million iterations of three statements: the Quarro
// loop with one enabled breakpoint on a line it never reaches (the hook runs before every
// line), the same loop with no action (no hook), and Lua 5.4 running the same loop under
// debug.sethook with a line hook that looks its line up in a table of breakpoints.
#include "bench_ratio.h"
#include "dea.h"
#include "dep.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <string>

namespace {

// The Lua chunk spells this number out as a literal, and Lua_Hook compares the chunk's result with
// it, so the two must be changed together.
constexpr int kIterations = 1000000;

const std::string kQuarro = "PROCEDURE bench_loop IS\n"
                            "  i QRO_INTEGER := 0;\n"
                            "  a QRO_INTEGER := 0;\n"
                            "  b QRO_INTEGER := 0;\n"
                            "BEGIN\n"
                            "  WHILE i < " + std::to_string(kIterations) + " LOOP\n"
                            "    a := a + 1;\n"
                            "    b := a - b;\n"
                            "    i := i + 1;\n"
                            "  END LOOP;\n"
                            "  IF i < 0 THEN\n"
                            "    a := 0;\n"
                            "  END IF;\n"
                            "END;\n";
// Counting from the PROCEDURE line as 1, this is "a := 0;" inside the IF. i ends at 1000000, so i
// < 0 is false and the line never runs. Adding or removing a line above it in kQuarro means
// changing this number.
constexpr int32_t kNeverLine = 12;

const uint8_t standard_image[] = "STANDARD specification";

// Owns one context, one session and the compiled loop. A null unit is the only sign of a failed
// set-up, so callers must test it before run.
struct Quarro {
    ca_context *c = caxcreate(nullptr);
    dep_session *session = nullptr;
    dep_progunit *unit = nullptr;
    Quarro()
    {
        const depbu_descriptor standard{0x2D, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, standard_image, 0, 1, 0};
        depcx_request r{};
        r.mask0 = 0x4;
        r.builtins = &standard;
        r.builtin_count = 1;
        session = depcccreate(c, &r);
        deppu_request u{};
        u.mask1 = 0x1;
        u.main_text = const_cast<char *>(kQuarro.c_str());
        u.main_length = static_cast<uint32_t>(kQuarro.size());
        unit = session ? deppucreate(c, session, &u) : nullptr;
        // A unit that was created but does not compile is dropped to null too, so both failures
        // look the same to the caller.
        if (!unit || deppucompile(c, unit))
            unit = nullptr;
    }
    ~Quarro()
    {
        // The session was created from c, so it is destroyed before the context is.
        if (session)
            depcxdestroy(session);
        caxdestroy(c);
    }
    bool run()
    {
        // Every call gets a fresh execution, while the compiled unit is shared, so compiling stays
        // outside the timing. The && chain skips the later steps when one fails, and the execution
        // is destroyed either way.
        dep_execution *e = depxccreate(c, session, nullptr);
        const bool ok = e && depxcinit(c, e, unit) == 0 && depxcrun(c, e) == 0;
        if (e)
            depxcdestroy(c, e);
        return ok;
    }
};

void Quarro_Plain(benchmark::State &state)
{
    Quarro q;
    if (!q.unit) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    for (auto _ : state)
        if (!q.run())
            state.SkipWithError("the loop failed");
}

void Quarro_Hook(benchmark::State &state)
{
    Quarro q;
    if (!q.unit) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    deaac_request common{};
    common.mask = 0x1;
    common.context = dea_of(q.session);
    deabp_request where{};
    where.mask = 0x3;
    where.unit = q.unit;
    where.line = kNeverLine;
    // Set once, before the timed loop, on the session that q.run uses. Quarro_Plain builds a
    // session of its own and sets no breakpoint there.
    if (!deabpcreate(q.c, &common, &where)) {
        state.SkipWithError("no breakpoint");
        return;
    }
    for (auto _ : state)
        if (!q.run())
            state.SkipWithError("the loop failed");
}

const char *kLua = "local bp = {[12] = true}\n"
                   "debug.sethook(function(_, line) if bp[line] then error('hit') end end, 'l')\n"
                   "local i, a, b = 0, 0, 0\n"
                   "while i < 1000000 do\n"
                   "  a = a + 1\n"
                   "  b = a - b\n"
                   "  i = i + 1\n"
                   "end\n"
                   "debug.sethook()\n"
                   "return i\n";

void Lua_Hook(benchmark::State &state)
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, kLua) != LUA_OK) {
        state.SkipWithError("the chunk does not load");
        lua_close(L);
        return;
    }
    // luaL_ref pops the loaded function and keeps it in the registry, so the source is parsed
    // once, outside the timing.
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        // lua_pcall consumes the function it calls, so it must be pushed again for each run.
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK || lua_tointeger(L, -1) != kIterations)
            state.SkipWithError("the chunk failed");
        // Success leaves one result and failure one error message, so a single pop balances the
        // stack in both cases.
        lua_pop(L, 1);
    }
    lua_close(L);
}

BENCHMARK(Quarro_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(Quarro_Hook)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Hook)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Above 0.77 the hook adds less than 30% to the loop.
    reporter.ratio("plain-hook", "Quarro_Plain", "Quarro_Hook");
    // The first name's time is divided by the second's, so a value above 1 means that the Quarro
    // loop with its hook took less time than Lua's.
    reporter.ratio("lua-hook", "Lua_Hook", "Quarro_Hook");
    return 0;
}
