// Generated expressions over unsigned 32-bit operands, evaluated here and by lua5.4 from a
// translation with the grouping made explicit: the results agree, and exactly the cases that
// Lua finds outside 0..4294967295 or dividing by zero raise OVERFLOW, UNDERFLOW or
// DIVIDE_BY_ZERO here.
#include "pendrax.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string *g_noted = nullptr;

yvvl note(yvmmctx *context, yvpsparser *, yvnsspace *, yvflstream *, int32_t, yvfnfunction *, int32_t,
          yvvl *arguments)
{
    yvvl value = arguments[0];
    switch (yvvltp(value)) {
    case YVVL_NUMBER: *g_noted += std::to_string(*yvnmrd(context, value)); break;
    case YVVL_BOOLEAN: *g_noted += yvvlgd(context, value) ? "true" : "false"; break;
    case YVVL_ATOM: *g_noted += yvsgrd(context, yvvlgd(context, value)); break;
    default: *g_noted += "?"; break;
    }
    *g_noted += "\n";
    return nullptr;
}

struct Expression {
    std::string script, lua;
};

class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    // A numeric expression: an operand, optionally an operator and the rest (right grouping).
    Expression number(int depth)
    {
        Expression left = operand(depth);
        if (depth > 3 || pick(3) == 0)
            return left;
        static const char *const kOps[][2] = {{"+", "add"}, {"-", "sub"}, {"*", "mul"}, {"/", "div"},
                                              {"&", "band"}, {"|", "bor"}, {"^", "bxor"}};
        const auto &op = kOps[pick(7)];
        Expression rest = number(depth + 1);
        return {left.script + " " + op[0] + " " + rest.script, std::string(op[1]) + "(" + left.lua + ", " + rest.lua + ")"};
    }

    // A boolean expression: comparisons in parentheses joined by && and ||.
    Expression boolean(int depth)
    {
        static const char *const kCompare[][2] = {{"<", "lt"}, {">", "gt"}, {"==", "eq"}, {"!=", "ne"}};
        const auto &cmp = kCompare[pick(4)];
        Expression left = operand(depth + 1), right = number(depth + 1);
        Expression atom{"(" + left.script + " " + cmp[0] + " " + right.script + ")",
                        std::string(cmp[1]) + "(" + left.lua + ", " + right.lua + ")"};
        if (depth > 2 || pick(2) == 0)
            return atom;
        bool conjunction = pick(2) == 0;
        Expression rest = boolean(depth + 1);
        return {atom.script + (conjunction ? " && " : " || ") + rest.script,
                std::string(conjunction ? "land(" : "lor(") + atom.lua + ", " + rest.lua + ")"};
    }

private:
    Expression operand(int depth)
    {
        if (depth < 3 && pick(4) == 0) {
            Expression inner = number(depth + 1);
            return {"(" + inner.script + ")", inner.lua};
        }
        static const uint32_t kEdges[] = {0, 1, 2, 3, 7, 255, 65535, 65536, 2147483648u, 4294967295u};
        uint32_t value = pick(3) == 0 ? kEdges[pick(10)] : pick(2) ? uint32_t(pick(100)) : uint32_t(random_());
        return {std::to_string(value), std::to_string(value)};
    }
    uint32_t pick(uint32_t count) { return uint32_t(random_() % count); }
    std::mt19937 random_;
};

// Lua's integers are 64 bits and wrap, so a product is checked against the limit by division.
const char kLuaPrelude[] = R"(local M = 4294967295
local function add(a, b) local v = a + b if v > M then error("OVERFLOW", 0) end return v end
local function sub(a, b) local v = a - b if v < 0 then error("UNDERFLOW", 0) end return v end
local function mul(a, b) if a ~= 0 and b > M // a then error("OVERFLOW", 0) end return a * b end
local function div(a, b) if b == 0 then error("DIVIDE_BY_ZERO", 0) end return a // b end
local function band(a, b) return a & b end
local function bor(a, b) return a | b end
local function bxor(a, b) return a ~ b end
local function lt(a, b) return a < b end
local function gt(a, b) return a > b end
local function eq(a, b) return a == b end
local function ne(a, b) return a ~= b end
local function land(a, b) return a and b end
local function lor(a, b) return a or b end
local function show(f) local ok, v = pcall(f) print(ok and tostring(v) or v) end
)";

void destroy(yvmmctx *context, void *value) { yvvlds(context, value); }
void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }

TEST(Differential, ExpressionsAgreeWithLua)
{
    if (std::system("command -v lua5.4 > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "lua5.4 is not installed";
    TemporaryFolder folder{"pendrax-differential"};
    yvmmctx *context = yvmmst();
    yvinrecord record{};
    record.atoms = yvstmk(context, 251);
    record.functions = yvnsmk(context, nullptr, 57);
    yvfnfunction *noting = yvfnmk(context, note, "note");
    yvfnaa(context, noting, yvvlmy(context));
    yvnsbn(context, record.functions, yvvrmk(context, record.functions, "note"), noting);

    Generator generator(20261229);
    std::string ours, lua_source = kLuaPrelude;
    std::vector<std::string> texts;
    g_noted = &ours;
    constexpr int kExpressions = 100000, kPerScript = 5000;
    int signals = 0;
    for (int first = 0; first < kExpressions; first += kPerScript) {
        std::string script = "{\n";
        std::string chunk = "do\n";
        for (int i = first; i < first + kPerScript; ++i) {
            Expression e = (i % 3 == 0) ? generator.boolean(0) : generator.number(0);
            texts.push_back(e.script);
            script += "{ r = " + e.script + "; note(r); } [ 'default(n): note(n); ]\n";
            chunk += "show(function() return " + e.lua + " end)\n";
        }
        lua_source += chunk + "end\n";
        std::ofstream(folder.file("exprs.ins"), std::ios::binary) << script << "}\n";
        yvnsspace *space = yvnsmk(context, nullptr, 349);
        yvpsparser *parser = yvpsmk(context, &record, space, 1);
        EXPECT_EQ(yvinrs(context, space, parser, folder.str().c_str(), "", "exprs", "ins"), nullptr);
        yvpsds(context, parser);
        yvnsds(context, space, destroy_name, destroy);
    }
    std::ofstream(folder.file("exprs.lua"), std::ios::binary) << lua_source;
    int status = 0;
    std::string theirs = run_command("lua5.4 " + folder.file("exprs.lua"), &status);
    ASSERT_EQ(status, 0);
    std::istringstream a(ours), b(theirs);
    std::string mine, lua;
    int line = 0, mismatches = 0;
    while (std::getline(b, lua)) {
        ++line;
        ASSERT_TRUE(std::getline(a, mine)) << "line " << line;
        signals += mine == "OVERFLOW" || mine == "UNDERFLOW" || mine == "DIVIDE_BY_ZERO";
        if (mine != lua && ++mismatches <= 5)
            ADD_FAILURE() << texts[size_t(line - 1)] << ": " << mine << " here, " << lua << " in Lua";
    }
    EXPECT_EQ(line, kExpressions);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(signals, kExpressions / 50);  // the limits are really exercised

    yvfnds(context, noting);
    yvnsds(context, record.functions, destroy_name, nullptr);
    yvamds(context, record.atoms);
    yvmmds(context);
}

}  // namespace
