// The interpreter on a loop that sums 1..60000 with checked integer arithmetic (eleven
// instructions an iteration: loads, an add with a memory operand, a store, an increment in
// memory, a compare and a conditional jump), against Lua 5.4 running the same loop.
#include "runtime_session.h"
#include "bench_ratio.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>

namespace {

constexpr int32_t LIMIT = 60000;
constexpr int64_t SUM = static_cast<int64_t>(LIMIT) * (LIMIT + 1) / 2;

std::vector<uint8_t> summing_loop(std::vector<uint8_t> *constants)
{
    Assembler a;
    // s: indicator at B+40, value at B+44; i: indicator at B+48, value at B+52 (frames start
    // zeroed, so both begin as 0 and not NULL).
    a.enter(64, 64).label("loop");
    a.op(QOP_LOAD).u8(106).u8(44).op(QOP_PUSH_ZERO);
    a.op(QOP_LOAD).u8(106).u8(52).op(QOP_ADD_L).u8(106).u8(48);
    a.op(QOP_DROP).op(QOP_STORE).u8(106).u8(44);
    a.op(QOP_INC_L).u8(106).u8(48);
    a.op(QOP_LOAD).u8(106).u8(52).op(QOP_PUSH_ZERO).push_int(LIMIT).op(QOP_INT_CMP);
    a.op(QOP_JUMP_STRICT16 + 6).rel16("loop");  // while i <= LIMIT
    a.op(QOP_LOAD).u8(106).u8(44).op(QOP_TO_HOST);
    *constants = a.constants;
    return a.finish();
}

void Quarro(benchmark::State &state)
{
    RuntimeSession rs;
    std::vector<uint8_t> constants;
    std::vector<uint8_t> code = summing_loop(&constants);
    library_unit *u = rs.unit("SUM", code, {0}, constants);
    for (auto _ : state) {
        execution_record *er = peiacs(rs.s);
        peiics(rs.s, er, u, 0);
        int32_t status = peirrc(rs.s, er);
        int32_t sum = 0;
        qro_guarded(rs.s, 0, [&] { return sum = qrm_get32(er, er->sp); });
        peidcs(rs.s, er);
        if (status != PEI_FINISHED || sum != SUM)
            state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(sum);
    }
}

void Lua(benchmark::State &state)
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    char chunk[128];
    std::snprintf(chunk, sizeof chunk, "local s = 0 for i = 1, %d do s = s + i end return s", LIMIT);
    luaL_loadstring(L, chunk);
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 1, 0);
        if (lua_tointeger(L, -1) != SUM)
            state.SkipWithError("wrong sum");
        lua_pop(L, 1);
    }
    lua_close(L);
}

BENCHMARK(Quarro)->Unit(benchmark::kMicrosecond);
BENCHMARK(Lua)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratio line: the peer's time per loop divided by ours.
    if (reporter.time("Quarro") > 0)
        reporter.ratio("interpreter", "Lua", "Quarro");
    return 0;
}
