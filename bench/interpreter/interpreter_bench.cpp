// The interpreter against Lua 5.4 running the same loops in the same run: a summing loop
// with checked integer arithmetic (eleven instructions an iteration: loads, an add with a
// memory operand, a store, an increment in memory, a compare and a conditional jump), a
// loop calling a small procedure with two arguments, and a loop adding a money value (two
// decimals) to a NUMBER variable (Lua adds floats).
#include "bench_ratio.h"
#include "runtime_session.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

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

// The call loop: s = f(s, i) for i = 1..LIMIT, f storing a + b into the caller's s
// through its static link, as a nested procedure does.
std::vector<uint8_t> calling_loop(std::vector<uint8_t> *constants)
{
    Assembler a;
    a.enter(64, 64).label("loop");
    a.op(QOP_INC_L).u8(106).u8(48);
    a.op(QOP_LOAD).u8(106).u8(44).op(QOP_LOAD).u8(106).u8(52).op(QOP_CALL_LOCAL).u8(0).rel16("f");
    a.op(QOP_LOAD).u8(106).u8(52).op(QOP_PUSH_ZERO).push_int(LIMIT).op(QOP_INT_CMP);
    a.op(QOP_JUMP_STRICT16 + 4).rel16("loop");  // while i < LIMIT
    a.op(QOP_LOAD).u8(106).u8(44).op(QOP_TO_HOST);
    // f(a, b): a at I+4, b at I+0.
    a.label("f").enter(64, 64);
    a.op(QOP_LOAD).u8(105).u8(4).op(QOP_PUSH_ZERO).op(QOP_LOAD).u8(105).u8(0).op(QOP_PUSH_ZERO);
    a.op(QOP_ADD).op(QOP_DROP).op(QOP_STORE).u8(0x60 | 0x08 | 4).u8(0).u8(44);
    a.op(QOP_RETURN).u8(8);
    *constants = a.constants;
    return a.finish();
}

constexpr int32_t kMoneyCents = 1234;  // 12.34

// The NUMBER loop: s := s + 12.34 for i = 1..LIMIT, s a NUMBER variable of the frame (slot
// at B+40), the sum made in a slot on the stack and stored back. Ends with s as an integer.
std::vector<uint8_t> number_loop(std::vector<uint8_t> *constants)
{
    Assembler a;
    const std::vector<uint8_t> zero = {0, 0, 1, 0x80};
    const std::vector<uint8_t> money = {0, 0, 3, 0xC1, 13, 35};  // 12.34
    const uint32_t zero_at = a.constant_bytes(zero), money_at = a.constant_bytes(money);
    a.enter(96, 96);
    a.op(QOP_PUSH_ZERO).op(QOP_INIT_NUMBER).u8(106).u8(40);
    a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(zero_at).op(QOP_STORE_NUMBER).u8(106).u8(40);
    a.push_word(32).op(QOP_RESERVE).op(QOP_PUSH_ZERO).op(QOP_INIT_NUMBER).u8(0x68).u8(4);
    a.label("loop");
    a.op(QOP_STORAGE_NUMBER).u8(106).u8(40);
    a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(money_at).op(QOP_NUM_ADD);
    a.op(QOP_STORAGE_NUMBER).u8(0x68).u8(0).op(QOP_STORE_NUMBER).u8(106).u8(40);
    a.op(QOP_INC_L).u8(106).u8(80);
    a.op(QOP_LOAD).u8(106).u8(84).op(QOP_PUSH_ZERO).push_int(LIMIT).op(QOP_INT_CMP);
    a.op(QOP_JUMP_STRICT16 + 4).rel16("loop");  // while i < LIMIT
    a.op(QOP_STORAGE_NUMBER).u8(106).u8(40).op(QOP_NUM_TO_INT).op(QOP_DROP).op(QOP_TO_HOST);
    *constants = a.constants;
    return a.finish();
}

// Runs a loop unit and checks the word it leaves on top.
void run_loop(benchmark::State &state, std::vector<uint8_t> (*build)(std::vector<uint8_t> *), int64_t expect)
{
    RuntimeSession rs;
    std::vector<uint8_t> constants;
    std::vector<uint8_t> code = build(&constants);
    library_unit *u = rs.unit("LOOP", code, {0}, constants);
    for (auto _ : state) {
        execution_record *er = peiacs(rs.s);
        peiics(rs.s, er, u, 0);
        int32_t status = peirrc(rs.s, er);
        int32_t top = 0;
        qro_guarded(rs.s, 0, [&] { return top = qrm_get32(er, er->sp); });
        peidcs(rs.s, er);
        if (status != PEI_FINISHED || top != expect)
            state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(top);
    }
}

void Quarro_Add(benchmark::State &state) { run_loop(state, summing_loop, SUM); }
void Quarro_Call(benchmark::State &state) { run_loop(state, calling_loop, SUM); }
void Quarro_Number(benchmark::State &state)
{
    run_loop(state, number_loop, static_cast<int64_t>(LIMIT) * kMoneyCents / 100);
}

// Runs a Lua chunk (LIMIT as %d) and checks the number it returns.
void run_lua(benchmark::State &state, const char *source, double expect)
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    char chunk[256];
    std::snprintf(chunk, sizeof chunk, source, LIMIT);
    luaL_loadstring(L, chunk);
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 1, 0);
        if (std::fabs(lua_tonumber(L, -1) - expect) > 1e-3 * std::fabs(expect))
            state.SkipWithError("wrong sum");
        lua_pop(L, 1);
    }
    lua_close(L);
}

void Lua_Add(benchmark::State &state)
{
    run_lua(state, "local s = 0 for i = 1, %d do s = s + i end return s", static_cast<double>(SUM));
}
void Lua_Call(benchmark::State &state)
{
    run_lua(state,
            "local s = 0 local function f(a, b) s = a + b end "
            "for i = 1, %d do f(s, i) end return s",
            static_cast<double>(SUM));
}
void Lua_Number(benchmark::State &state)
{
    run_lua(state, "local s = 0.0 for i = 1, %d do s = s + 12.34 end return s", LIMIT * 12.34);
}

BENCHMARK(Quarro_Add)->Unit(benchmark::kMicrosecond);
BENCHMARK(Lua_Add)->Unit(benchmark::kMicrosecond);
BENCHMARK(Quarro_Call)->Unit(benchmark::kMicrosecond);
BENCHMARK(Lua_Call)->Unit(benchmark::kMicrosecond);
BENCHMARK(Quarro_Number)->Unit(benchmark::kMicrosecond);
BENCHMARK(Lua_Number)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("lua-add", "Lua_Add", "Quarro_Add");
    reporter.ratio("lua-call", "Lua_Call", "Quarro_Call");
    reporter.ratio("lua-number", "Lua_Number", "Quarro_Number");
    return 0;
}
