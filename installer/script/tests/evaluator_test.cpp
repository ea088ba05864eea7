// Scripts run end to end over a small table of built-ins: right-grouped expressions, counts
// that never wrap, calls checked against parameter types, loops that re-read their text,
// handler lists that catch named signals, and the memory a long loop keeps.
#include "pendrax.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime supplies this function; C linkage keeps its name unmangled so that the
// linker finds it there.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

#include <fstream>
#include <string>

namespace {

// Calls of count() since SetUp. The mark test reads it to tell the first pass of a restarted body
// from the second.
int g_counter = 0;

// The memory the process holds: VmRSS, or under the address sanitizer (whose quarantine keeps
// freed blocks resident) the bytes still allocated.
long memory_in_use_kb()
{
#if defined(__SANITIZE_ADDRESS__)
    // Divided down to kB so that one limit in the memory test serves both ways of measuring.
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    std::ifstream status("/proc/self/status");
    std::string line;
    // The wanted line looks like "VmRSS:   5120 kB": substr(6) drops the six characters of the
    // label, and stol skips the blanks and stops before the unit, giving 5120.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
#endif
}

// Derives the signal from the name the built-in was registered under, so "break" raises {BREAK}
// and "gb2" raises {GB2}. The atom comes from the table of the record the parser was made with,
// the same table the script's names use.
yvvl raise_named(yvmmctx *context, yvpsparser *parser, yvfnfunction *function)
{
    std::string name = std::string("{") + yvsgrd(context, yvfngn(context, function)) + "}";
    for (char &c : name)
        c = char(toupper(c));
    return yvinsg(context, parser, yvammk(context, yvpsgi(context, parser)->atoms, name.c_str()));
}

// One entry point serves four built-ins: the function argument is what tells them apart, so a new
// signal needs just another add() line in SetUp.
yvvl signal_builtin(yvmmctx *context, yvpsparser *parser, yvnsspace *, yvflstream *, int32_t, yvfnfunction *function,
                    int32_t, yvvl *)
{
    return raise_named(context, parser, function);
}

// Reads arguments[0] as a number without a check of its own; the one_number parameter list in
// SetUp has a call with another type refused first. Status 22 comes back as FILE_NOT_FOUND with
// the 2000 passed here, status 8 as cancel with 5001.
yvvl status_builtin(yvmmctx *context, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
                    yvfnfunction *, int32_t, yvvl *arguments)
{
    return yvinmi(context, parser, space, stream, line, int32_t(*yvnmrd(context, arguments[0])), 2000, "");
}

// Incremented before use, so the first call in a test gives 1.
yvvl count_builtin(yvmmctx *context, yvpsparser *, yvnsspace *, yvflstream *, int32_t, yvfnfunction *, int32_t,
                   yvvl *)
{
    return yvvlmn(context, yvnmmk(context, uint32_t(++g_counter)));
}

// A null result is VOID, which run() reports as "".
yvvl nothing_builtin(yvmmctx *, yvpsparser *, yvnsspace *, yvflstream *, int32_t, yvfnfunction *, int32_t, yvvl *)
{
    return nullptr;
}

// Each test gets its own context, atom table, function table, variable space and parser. run()
// writes a script to a file, evaluates it and turns the outcome into text; get() and shown() then
// read the variables it left behind. The space lives until TearDown, so scripts run one after
// another in a test share their variables.
class Evaluator : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is a global and outlives a fixture, so it must go back to zero here.
        g_counter = 0;
        context = yvmmst();
        record.atoms = yvstmk(context, 251);
        record.functions = yvnsmk(context, nullptr, 57);
        space = yvnsmk(context, nullptr, 349);
        // Never read, since it is passed with a count of 0; it exists because a C++ array needs at
        // least one element.
        yvvl none[] = {nullptr};
        // The middle entry marks where the optional part starts: h() is refused, while h("a"),
        // h("a", "b") and h("a", "b", "c") are accepted.
        yvvl string_optional[] = {yvvlms(context, nullptr), yvvlmo(context), yvvlms(context, nullptr)};
        yvvl one_number[] = {yvvlmn(context, nullptr)};
        add("return", signal_builtin, none, 0);
        add("continue", signal_builtin, none, 0);
        add("break", signal_builtin, none, 0);
        add("gb2", signal_builtin, none, 0);
        add("fail", status_builtin, one_number, 1);
        add("count", count_builtin, none, 0);
        add("h", nothing_builtin, string_optional, 3);
        add("g", nothing_builtin, one_number, 1);
        // Made last because it takes the record and the space filled above. It is given the
        // record's address, so the fixture must outlive the parser.
        parser = yvpsmk(context, &record, space, 1);
    }
    // Releases run from the users to what they use: the parser first, then functions and
    // namespaces, then the atoms. The context goes last because the other release calls need it.
    void TearDown() override
    {
        yvpsds(context, parser);
        for (yvfnfunction *function : functions)
            yvfnds(context, function);
        // The space owns the values of the variables, so they are destroyed along with their
        // names.
        yvnsds(context, space, destroy_name, destroy);
        // No destroyer for the values: the functions in this table were already released through
        // the functions vector, and passing one would free them twice.
        yvnsds(context, record.functions, destroy_name, nullptr);
        yvamds(context, record.atoms);
        yvmmds(context);
    }
    static void destroy(yvmmctx *context, void *value) { yvvlds(context, value); }
    static void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }
    void add(const char *name, yvfn_entry entry, const yvvl *parameters, uint32_t count)
    {
        yvfnfunction *function = yvfnmk(context, entry, name);
        // Parameters are handed over last first: for h, index 2, then 1, then 0. The test comes
        // before the decrement, so a count of 0 skips the loop instead of wrapping the unsigned
        // index.
        for (uint32_t i = count; i-- > 0;)
            yvfnaa(context, function, parameters[i]);
        functions.push_back(function);
        yvnsbn(context, record.functions, yvvrmk(context, record.functions, name), function);
    }
    // Runs the script; the result is "" for VOID, the signal's name (and message number), or "FAILURE".
    std::string run(const std::string &text)
    {
        // The unnamed stream is closed at the end of this statement, so the whole text is on disk
        // before the evaluator opens the file.
        std::ofstream(folder.file("setup.ins"), std::ios::binary) << text;
        yvvl result = yvinrs(context, space, parser, folder.str().c_str(), "", "setup", "ins");
        last_line = 0;
        if (!result)
            return "";
        // A result that is neither null nor a signal holds no name or text to read, so it is
        // reported as a plain word.
        if (yvvltp(result) != YVVL_SIGNAL)
            return "FAILURE";
        std::string name = yvsgrd(context, yvsnga(context, result));
        // Message number 0 leaves the name bare, as in "TYPE_MISMATCH"; any other is appended, as
        // in "OVERFLOW 1803".
        if (uint32_t message = yvsngm(context, result))
            name += " " + std::to_string(message);
        // Line and text are copied into the fixture before yvsnds frees the signal that holds
        // them. A run that ends without a signal sets last_line to 0 but leaves last_text as it
        // was.
        last_line = yvsngl(context, result);
        last_text = yvsngv(context, result) ? yvsgrd(context, yvsngv(context, result)) : "";
        yvsnds(context, result, destroy);
        return name;
    }
    yvvl get(const char *name) { return yvnslu(context, space, yvvrmk(context, space, name)); }
    // Atoms get a leading quote so that 'abc and the string "abc" give different texts. Types
    // without a branch here come out as "?".
    std::string shown(const char *name)
    {
        yvvl value = get(name);
        if (yvvltp(value) == YVVL_NUMBER)
            return std::to_string(*yvnmrd(context, value));
        if (yvvltp(value) == YVVL_STRING)
            return yvsgrd(context, value);
        if (yvvltp(value) == YVVL_ATOM)
            return std::string("'") + yvsgrd(context, yvvlgd(context, value));
        if (yvvltp(value) == YVVL_BOOLEAN)
            return yvvlgd(context, value) ? "true" : "false";
        return "?";
    }
    TemporaryFolder folder{"pendrax-evaluator"};
    yvmmctx *context = nullptr;
    yvinrecord record{};
    yvnsspace *space = nullptr;
    yvpsparser *parser = nullptr;
    // Keeps the functions made by add() so that TearDown can release them.
    std::vector<yvfnfunction *> functions;
    int32_t last_line = 0;
    std::string last_text;
};

// There is no precedence, just grouping from the right: 10 - 4 - 3 is 10 - (4 - 3) = 9, and 2 * 3
// + 1 is 2 * (3 + 1) = 8. The message number also tells which operand was wrong: "a" + 1 gives
// 1801, 1 + "a" gives 1802. A false left side does not excuse the right one, as false && 1 is
// still a mismatch.
TEST_F(Evaluator, ExpressionsGroupFromTheRightAndNeverWrap)
{
    struct Case {
        const char *expression, *result;  // a signal's name and message, or x's value
    } cases[] = {
        {"10 - 4 - 3", "9"}, {"1 + 2 * 3", "7"}, {"2 * 3 + 1", "8"}, {"(10 - 4) - 3", "3"},
        {"4294967295 + 1", "OVERFLOW 1803"}, {"1 - 2", "UNDERFLOW 1806"}, {"5 / 0", "DIVIDE_BY_ZERO 1812"},
        {"7 / 2", "3"}, {"\"a\" + 1", "TYPE_MISMATCH 1801"}, {"1 + \"a\"", "TYPE_MISMATCH 1802"},
        {"true && 1", "TYPE_MISMATCH 1818"}, {"false && 1", "TYPE_MISMATCH 1818"}, {"6 & 3", "2"},
        {"6 ^ 3", "5"}, {"6 | 3", "7"}, {"\"abc\" < \"ABD\"", "true"}, {"\"abc\" < 1", "TYPE_MISMATCH 1813"},
        {"true < 1", "TYPE_MISMATCH 1814"}, {"\"Ab\" == \"aB\"", "true"}, {"1 == \"1\"", "false"},
        {"1 != 2", "true"}, {"true ^^ true", "false"}, {"'Cancel == 'cancel", "true"},
        {"65536 * 65536", "OVERFLOW 1809"}, {"y", "UNBOUND_VARIABLE"},
    };
    for (const Case &c : cases) {
        // An assignment yields VOID, so an empty outcome means that x now holds the result;
        // otherwise the signal itself is compared.
        std::string outcome = run(std::string("{ x = ") + c.expression + "; }");
        if (outcome.empty())
            outcome = shown("x");
        EXPECT_EQ(outcome, c.result) << c.expression;
    }
}

TEST_F(Evaluator, CallsAreCheckedAgainstTheirParameters)
{
    // Values with no comma between them count as one argument: g(1 2) fails on type, while g(1, 2)
    // fails on number. A trailing comma is accepted where the next parameter is optional. The last
    // row shows that a skipped block does not evaluate its arguments, or the unbound name would
    // raise a signal.
    struct Case {
        const char *call, *result;
    } cases[] = {
        {"h(\"a\")", ""}, {"h(\"a\", \"b\")", ""}, {"h(\"a\", \"b\", \"c\")", ""}, {"h(\"a\", \"b\" \"c\")", ""},
        {"h(\"a\",)", ""}, {"h(\"a\", \"b\",)", ""}, {"h()", "ARGUMENT_MISMATCH"},
        {"h(\"a\", 1)", "TYPE_MISMATCH"}, {"g(1, 2)", "ARGUMENT_MISMATCH"}, {"g(,1)", "ARGUMENT_MISMATCH"},
        {"g(1 2)", "TYPE_MISMATCH"}, {"g(\"1\")", "TYPE_MISMATCH"}, {"g(1)", ""},
        {"if (false) { g(undefined_variable); }", ""},
    };
    for (const Case &c : cases) {
        // The row that starts with 'i' is an if block, which takes no semicolon after it; the
        // calls need one.
        std::string script = std::string("{ ") + c.call + (c.call[0] == 'i' ? " }" : "; }");
        EXPECT_EQ(run(script), c.result) << c.call;
    }
    run("{ h(); }");
    EXPECT_NE(last_text.find("Too few arguments to 'h'"), std::string::npos) << last_text;
    // The message counts arguments from zero, so '1' is the second one.
    run("{ h(\"a\", 1); }");
    EXPECT_NE(last_text.find("Type mismatch in argument '1' when calling 'h'"), std::string::npos) << last_text;
}

TEST_F(Evaluator, StatementsAndSyntaxErrors)
{
    // Broken syntax ends as {FAILURE}, text that stops too early as {EOF}. A skipped branch is not
    // type checked, yet a malformed number in a handler that never runs is still found. 'default
    // catches a syntax failure but lets {RETURN} through, and a handler for another signal leaves
    // FILE_NOT_FOUND untouched.
    struct Case {
        const char *script, *result;
    } cases[] = {
        {"{ if (1) { x = 1; } }", "TYPE_MISMATCH"},
        {"{ if (false) { if (1) { x = 1; } } }", ""},
        {"{ x = 1 }", "{FAILURE}"},
        {"{ x = 1; } y", "{FAILURE}"},
        {"{ x = 1;", "{EOF}"},
        {"{ x = 12ab; }", "{FAILURE}"},
        {"{ x = 4294967296; }", "{FAILURE}"},
        {"{ x = !x; }", "{FAILURE}"},
        {"{ break(); }", "{FAILURE}"},
        {"{ continue(); }", "{FAILURE}"},
        {"{ return(); }", "{RETURN}"},
        {"{ { return(); } [ 'default: { x = 1; } ] }", "{RETURN}"},
        {"{ { x = 1 } [ 'default: { x = 2; } ] }", ""},
        {"{ { x = 1; } [ 'default: { x = 12ab; } ] }", "{FAILURE}"},
        {"{ { fail(22); } [ 'READ_ERROR: x = 1; ] }", "FILE_NOT_FOUND 2000"},
        {"{ fail(8); }", "cancel 5001"},
        {"{ { fail(22); } [ 'file_not_found: continue(); ] }", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run(c.script), c.result) << c.script << " " << last_text;
    run("{\n  x = 1\n}");
    EXPECT_NE(last_text.find("End statement marker"), std::string::npos) << last_text;
}

TEST_F(Evaluator, LoopsReReadTheirTextAndStrings)
{
    // s grows from its own old value, with x already raised: "" becomes "1", then "12", then
    // "123". Expanding the string just once would repeat the first text.
    EXPECT_EQ(run("{ x = 0; s = \"\"; while (x < 3) { x = x + 1; s = \"%s%%x%\"; } }"), "");
    EXPECT_EQ(shown("x"), "3");
    EXPECT_EQ(shown("s"), "123");
    EXPECT_EQ(run("{ x = 0; while (true) { x = x + 1; if (x == 5) { break(); } } }"), "");
    EXPECT_EQ(shown("x"), "5");
    // continue() at x == 2 skips the last statement, so y counts three of the four passes.
    EXPECT_EQ(run("{ x = 0; y = 0; while (x < 4) { x = x + 1; if (x == 2) continue(); y = y + 1; } }"), "");
    EXPECT_EQ(shown("y"), "3");
    // A {GB2} raised in an inner mark leaves it as {GB1} and restarts the outer body.
    EXPECT_EQ(run("{ mark { n = count(); mark { if (n == 1) { gb2(); } } } }"), "");
    // The first pass gets n = 1 and raises the signal; the restarted body calls count() again,
    // gets 2 and runs to its end.
    EXPECT_EQ(shown("n"), "2");
    // Every variable keeps a value of its own, however its value was made.
    EXPECT_EQ(run("{ if ((1 + 2) == 3) { z = 5; } y = z; z = 6; a = 1 + 1; b = a; a = a + 1; c = (2 * 3) - 1; }"), "");
    // y was copied from z before z became 6; b likewise keeps the 2 that a had before it grew to
    // 3.
    EXPECT_EQ(shown("y"), "5");
    EXPECT_EQ(shown("z"), "6");
    EXPECT_EQ(shown("a"), "3");
    EXPECT_EQ(shown("b"), "2");
    EXPECT_EQ(shown("c"), "5");
}

TEST_F(Evaluator, HandlersBindTheSignal)
{
    // The four names receive the signal's name, text, file and line in that order. fail(22) stands
    // on the third line of the script, hence l = 3.
    EXPECT_EQ(run("{\n  {\n    fail(22);\n  } [ 'FILE_NOT_FOUND(n, v, f, l): x = 1; ]\n}"), "");
    EXPECT_EQ(shown("n"), "'FILE_NOT_FOUND");
    EXPECT_EQ(shown("f"), "setup.ins");
    EXPECT_EQ(shown("l"), "3");
    EXPECT_NE(shown("v").find("message 2000"), std::string::npos);
    EXPECT_EQ(shown("x"), "1");
    // Two labels share one body here, and 'default is the one that matches. Binding fewer than
    // four names is allowed.
    EXPECT_EQ(run("{ { x = 1 } [ 'other, 'default(n): y = 2; ] }"), "");
    EXPECT_EQ(shown("n"), "'{FAILURE}");
}

TEST_F(Evaluator, LongLoopsKeepTheirMemory)
{
    // Each pass replaces x's value; nothing piles up in the namespace or the lexer.
    auto resident = [] { return memory_in_use_kb(); };
    ASSERT_EQ(run("{ x = 0; while (x < 1000) { x = x + 1; s = \"%x%\"; } }"), "");
    // Taken after a first run, so that one-time allocations are already part of the baseline.
    long after_thousand = resident();
    ASSERT_EQ(run("{ x = 0; while (x < 100000) { x = x + 1; s = \"%x%\"; } }"), "");
    EXPECT_EQ(shown("x"), "100000");
    // 512 kB over 100000 passes is about 5 bytes a pass, so even one tiny block left behind by
    // each pass breaks the limit.
    EXPECT_LT(resident() - after_thousand, 512) << "kB";
}

}  // namespace
