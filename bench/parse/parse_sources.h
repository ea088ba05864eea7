// The generated source both parse benchmarks read: about 1 MB of Quarro procedures, each its
// own unit, and a Lua chunk with the same statements for Lua's own parser.
#pragma once

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace parse_bench {

constexpr size_t kSourceBytes = 1 << 20;

struct Sources {
    std::vector<std::string> units;  // Quarro, one procedure each
    std::string lua;                 // the same statements as Lua functions
    size_t quarro_bytes = 0;
};

// One statement in both languages, chosen by the running counter.
inline void statement(unsigned n, std::string &q, std::string &l)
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

inline Sources make_sources()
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

inline const Sources &sources()
{
    static const Sources s = make_sources();
    return s;
}

// What luac5.4 -p does to its file, in this process as our parse is: the whole chunk read
// from memory, parsed and compiled into its function prototypes (lua_load), nothing written.
// The prototypes are dropped after each load and collected by Lua's own collector, as our
// side frees each unit's tree.
inline void run_luac(benchmark::State &state)
{
    const std::string &lua = sources().lua;
    lua_State *L = luaL_newstate();
    for (auto _ : state) {
        if (luaL_loadbufferx(L, lua.data(), lua.size(), "=parse", "t") != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lua.size()));
}

} // namespace parse_bench
