// A session's interpreter record with its predefined variables and namespaces, scripts run
// through the session with the trace written into the log stream (checked byte for byte
// against golden files), and the controller's return, continue and break built-ins.
#include "pendrax.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Built-ins are plain functions with a fixed signature that carries no session, so they reach it
// through this pointer. SetUp sets it and TearDown clears it.
yvinsession *g_session = nullptr;
// The folder that run_builtin puts in front of a script's name.
std::string g_folder;

void *atom_of(yvmmctx *context, const char *name) { return yvammk(context, g_session->record->atoms, name); }

// Builds a signal carrying the position of the call, with the file name taken from the stream. If
// none can be made, the built-in still returns a failure value and not null, which would mean
// VOID.
yvvl signal(yvmmctx *context, yvpsparser *parser, yvflstream *stream, int32_t line, const char *name, yvvl value)
{
    void *made = yvsnmk(context, atom_of(context, name), value, yvpsbf(context, stream), line);
    (void)parser;
    return made ? made : yvvlmf(context);
}

// The argument is copied because the signal's value is freed together with the signal. A plain
// return() has a count of 0 and carries no value.
yvvl return_builtin(yvmmctx *context, yvpsparser *parser, yvnsspace *, yvflstream *stream, int32_t line,
                    yvfnfunction *, int32_t count, yvvl *arguments)
{
    return signal(context, parser, stream, line, "{RETURN}", count ? yvvlcp(context, nullptr, arguments[0]) : nullptr);
}

// The text is prepared in advance and matters just when no loop takes the signal; yvsggn puts the
// file and line in front of it.
yvvl continue_builtin(yvmmctx *context, yvpsparser *parser, yvnsspace *, yvflstream *stream, int32_t line,
                      yvfnfunction *, int32_t, yvvl *)
{
    return signal(context, parser, stream, line, "{CONTINUE}",
                  yvvlms(context, yvsggn(context, stream, line, "Continue outside of block")));
}

// Inside a loop the signal ends that loop. Outside one it surfaces as {FAILURE} with this text, as
// the stray.ins script shows.
yvvl break_builtin(yvmmctx *context, yvpsparser *parser, yvnsspace *, yvflstream *stream, int32_t line,
                   yvfnfunction *, int32_t, yvvl *)
{
    return signal(context, parser, stream, line, "{BREAK}",
                  yvvlms(context, yvsggn(context, stream, line, "Break outside of block")));
}

yvvl nothing_builtin(yvmmctx *, yvpsparser *, yvnsspace *, yvflstream *, int32_t, yvfnfunction *, int32_t, yvvl *)
{
    return nullptr;
}

// Gives back its last argument, as a translating or password-checking built-in gives a text.
yvvl echo_builtin(yvmmctx *context, yvpsparser *, yvnsspace *, yvflstream *, int32_t, yvfnfunction *, int32_t count,
                  yvvl *arguments)
{
    // Needs at least one argument, which the parameter lists of the functions using it guarantee.
    // nls("key", "Welcome") gives "Welcome".
    return yvvlcp(context, nullptr, arguments[count - 1]);
}

yvvl fail_builtin(yvmmctx *context, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
                  yvfnfunction *, int32_t, yvvl *arguments)
{
    return yvinmi(context, parser, space, stream, line, int32_t(*yvnmrd(context, yvvlgd(context, arguments[0]))),
                  2000, "");
}

// Runs another script in the caller's own namespace, so what the inner script assigns is visible
// to the outer one. The result is passed up unchanged, signals included.
yvvl run_builtin(yvmmctx *context, yvpsparser *, yvnsspace *space, yvflstream *, int32_t, yvfnfunction *, int32_t,
                 yvvl *arguments)
{
    std::string path = g_folder + "/" + yvsgrd(context, yvvlgd(context, arguments[0]));
    yvvl result = yvinevp(g_session, space, path.c_str(), nullptr, 1, 0, 0, nullptr);
    return result;
}

void add(yvmmctx *context, yvnsspace *table, const char *name, yvfn_entry entry, std::initializer_list<yvvl> types,
         bool secret = false)
{
    // Copied into a vector to walk it backwards: types are written in reading order but handed to
    // the function last first. An empty list adds no parameters.
    std::vector<yvvl> list(types);
    yvfnfunction *function = yvfnmk(context, entry, name);
    for (auto type = list.rbegin(); type != list.rend(); ++type)
        yvfnaa(context, function, *type);
    // Marks the function as hidden so that the trace does not show its texts; check_password is
    // registered this way.
    if (secret)
        yvfnhd(context, function);
    yvnsbn(context, table, yvvrmk(context, table, name), function);
}

// Passed to yvininit as a callback, which supplies the context and takes over the finished table.
yvnsspace *builtins(yvmmctx *context)
{
    yvnsspace *table = yvnsmk(context, nullptr, 251);
    yvvl any = yvvlmy(context), optional = yvvlmo(context), text = yvvlms(context, nullptr);
    // With the optional marker in front, the value may be left out: both return() and return(n)
    // are accepted.
    add(context, table, "return", return_builtin, {optional, any});
    add(context, table, "continue", continue_builtin, {});
    add(context, table, "break", break_builtin, {});
    add(context, table, "nothing", nothing_builtin, {});
    add(context, table, "nls", echo_builtin, {text, text});
    add(context, table, "check_password", echo_builtin, {text}, true);
    add(context, table, "copy_file", echo_builtin, {text});
    add(context, table, "run", run_builtin, {text});
    add(context, table, "fail", fail_builtin, {yvvlmn(context, nullptr)});
    return table;
}

// SetUp builds a complete session around a fresh interpreter record. Tests write scripts into the
// folder, open the log if they want a trace, and run the scripts through traced(), which gives the
// log back in a form that does not depend on the folder's path.
class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.context = yvmmst();
        // Language and home must be in place before yvininit runs, because the predefined
        // variables and the record's home path are taken from them.
        std::strcpy(session.language, "AMERICAN_AMERICA.WE8ISO8859P1");
        std::strcpy(session.home, "C:\\QUENDAL");
        g_session = &session;
        g_folder = folder.str();
        ASSERT_EQ(yvininit(&session, builtins), 0);
    }
    void TearDown() override
    {
        // The record is released through the context, so the context has to go second.
        yvinds(session.context, session.record);
        yvmmds(session.context);
        g_session = nullptr;
    }
    yvvl global(const char *name)
    {
        yvnsspace *space = yvingg(session.context, session.record);
        return yvnslu(session.context, space, yvvrmk(session.context, space, name));
    }
    std::string text_of(yvvl value) { return yvsgrd(session.context, yvvlgd(session.context, value)); }
    void write(const char *name, const std::string &text) { std::ofstream(folder.file(name), std::ios::binary) << text; }
    // Tracing needs both steps: an open stream in the record and the session's logging flag.
    void open_log()
    {
        ASSERT_EQ(yvflow(&session.record->log, "", folder.str().c_str(), "trace", "log"), 0);
        session.logging = 1;
    }
    // Runs the script in the product namespace and gives the log written so far.
    std::string traced(const char *name, yvvl *outcome = nullptr)
    {
        std::string path = folder.file(name);
        yvvl result = yvinevp(&session, yvingp(session.context, session.record), path.c_str(), nullptr, 1, 0, 0,
                              nullptr);
        // Given an outcome pointer, the caller takes over the result and must free a signal
        // itself; without one, a signal is freed here.
        if (outcome)
            *outcome = result;
        else if (yvvltp(result) == YVVL_SIGNAL)
            yvsnds(session.context, result, [](yvmmctx *c, void *v) { yvvlds(c, v); });
        // The log is read back through a second stream, so what is still buffered must reach the
        // file first.
        yvflfl(session.record->log);
        std::ifstream in(folder.file("trace.log"), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::string log = all.str();
        std::string dir = folder.str();
        // The trace writes paths with backslashes. A folder /tmp/x appears as \tmp\x, so it is
        // converted the same way before the search; the two loops then turn "\tmp\x\a.ins" into
        // "DIR/a.ins", the form the golden files use.
        for (char &c : dir)
            c = c == '/' ? '\\' : c;
        for (size_t at; (at = log.find(dir)) != std::string::npos;)
            log.replace(at, dir.size(), "DIR");
        for (size_t at; (at = log.find("DIR\\")) != std::string::npos;)
            log.replace(at, 4, "DIR/");
        return log;
    }
    // Read in binary mode like the log, so line endings count in the comparison too.
    std::string golden(const char *name)
    {
        std::ifstream in(std::string(QUENDAL_TEST_DIR) + "/tests/golden/" + name, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    TemporaryFolder folder{"pendrax-session"};
    yvinsession session{};
};

TEST_F(Session, PredefinedVariablesHoldTheirValues)
{
    // The system name may be null; the expected text is then "" and the platform prefix "nt".
    const char *os = yvsdgos();
    const struct {
        const char *name;
        const char *text;
    } strings[] = {
        {"installer_version", "3.2.2.0.0"}, {"operating_system", os ? os : ""}, {"script_os", "win32"},
        {"product_prefix", "w32"}, {"platform_prefix", os && std::string(os) == "win95" ? "w95" : "nt"},
        {"nls_abbreviation", "AMERICAN_AMERICA.WE8ISO8859P1"}, {"quotation_mark", "\""}, {"tab_character", "\t"},
        {"carriage_return", "\n"},
    };
    for (const auto &row : strings) {
        ASSERT_EQ(yvvltp(global(row.name)), uint32_t(YVVL_STRING)) << row.name;
        EXPECT_EQ(text_of(global(row.name)), row.text) << row.name;
    }
    // The same limits the lexer keeps: 2048 characters in a string and the largest 32-bit unsigned
    // number.
    EXPECT_EQ(*yvnmrd(session.context, global("maximum_string_length")), 2048u);
    EXPECT_EQ(*yvnmrd(session.context, global("maximum_number")), 4294967295u);
    EXPECT_FALSE(text_of(global("startup_group")).empty());
    EXPECT_STREQ(yvsgrd(session.context, yvingz(session.context, session.record)), "C:\\QUENDAL");
    EXPECT_STREQ(yvsgrd(session.context, yvingx(session.context, session.record)), ".");
    EXPECT_STREQ(yvsgrd(session.context, yvingq(session.context, session.record)), "zqninst");
    EXPECT_EQ(session.record->indentation, -2);
    EXPECT_EQ(yvingm(session.context, session.record), 0);
}

TEST_F(Session, ResettingTheProductNamespaceKeepsTheGlobalOnes)
{
    yvmmctx *context = session.context;
    // One variable through each setter: a string, a boolean and an atom.
    yvinssv(context, session.record, yvingp(context, session.record), "product_name", "Reports");
    yvinsbv(context, session.record, yvingp(context, session.record), "chosen", 1);
    yvinsav(context, session.record, yvingp(context, session.record), "kind", "Typical");
    yvnsspace *product = yvingp(context, session.record);
    EXPECT_EQ(text_of(yvnslu(context, product, yvvrmk(context, product, "product_name"))), "Reports");
    EXPECT_EQ(yvvltp(yvnslu(context, product, yvvrmk(context, product, "kind"))), uint32_t(YVVL_ATOM));
    yvinrp(context, session.record);
    // Fetched again after the reset, because the earlier pointer belongs to the namespace that was
    // replaced.
    product = yvingp(context, session.record);
    EXPECT_TRUE(yvvliv(context, yvnslu(context, product, yvvrmk(context, product, "product_name"))));
    // script_os was never set in the product namespace, yet it is found through it, so lookups go
    // on to the global variables.
    EXPECT_EQ(text_of(yvnslu(context, product, yvvrmk(context, product, "script_os"))), "win32");

    // The text is cut at commas: the empty piece between two commas is dropped, but blanks stay,
    // so the second item is " b ".
    yvvl pieces = yvinpp(context, product, " a, b ,,c");
    ASSERT_EQ(yvvltp(pieces), uint32_t(YVVL_LIST));
    EXPECT_EQ(yvlsln(context, pieces), 3u);
    EXPECT_EQ(text_of(yvlsca(context, yvlscd(context, pieces))), " b ");
    EXPECT_EQ(yvinpsh(&session), 0);
}

TEST_F(Session, ControllerBuiltinsEndTheirBlocks)
{
    // n reaches 3 through two continue() calls, then break() ends the loop without ending the
    // script, so return(n) still runs.
    write("loop.ins", "{ n = 0; while (true) { n = n + 1; if (n == 3) break(); continue(); } return(n); }");
    yvvl outcome = nullptr;
    open_log();
    traced("loop.ins", &outcome);
    ASSERT_EQ(yvvltp(outcome), uint32_t(YVVL_SIGNAL));
    EXPECT_STREQ(yvsgrd(session.context, yvsnga(session.context, outcome)), "{RETURN}");
    EXPECT_EQ(*yvnmrd(session.context, yvsngv(session.context, outcome)), 3u);
    yvsnds(session.context, outcome, [](yvmmctx *c, void *v) { yvvlds(c, v); });

    // break() stands on the second line, which is the number shown in the expected text.
    write("stray.ins", "{\n break(); }");
    traced("stray.ins", &outcome);
    EXPECT_STREQ(yvsgrd(session.context, yvsnga(session.context, outcome)), "{FAILURE}");
    EXPECT_STREQ(yvsgrd(session.context, yvsngv(session.context, outcome)), "stray.ins(2): Break outside of block");
    yvsnds(session.context, outcome, [](yvmmctx *c, void *v) { yvvlds(c, v); });
}

TEST_F(Session, TraceMatchesGoldenLogs)
{
    const struct {
        const char *script;
        const char *log;
    } cases[] = {
        {"assign.ins", "assign.log"}, {"outer.ins", "nested.log"}, {"flow.ins", "flow.log"},
        {"hidden.ins", "hidden.log"}, {"signal.ins", "signal.log"},
    };
    // The scripts are written once, before the loop. inner.ins has no row of its own, as it is run
    // by outer.ins.
    write("signal.ins", "{\n  { fail(22); } [ 'default: x = 1; ]\n}");
    write("assign.ins", "{ x = 5;\n}\n");
    write("inner.ins", "{ y = \"in\"; }");
    write("outer.ins", "{\nrun(\"inner.ins\");\n}");
    // x is 2 after the loop, so the if takes its else branch and the trace shows an assignment
    // from a call that returns nothing.
    write("flow.ins", "{\nx = 1;\nwhile (x < 2) {\n  x = x + 1;\n}\nif (x == 1) nothing(); else { v = nothing(); }\n"
                      "return(x);\n}");
    // The password text travels on from check_password into p, then q, a comparison, copy_file and
    // the returned value; it must stay out of the log at every one of these steps.
    write("hidden.ins", "{\nt = nls(\"key\", \"Welcome\");\np = check_password(\"tiger\");\n"
                        "copy_file(\"a.txt\");\nq = p;\nif (q == \"x\") nothing();\nreturn(copy_file(p));\n}");
    for (const auto &row : cases) {
        SCOPED_TRACE(row.script);
        // Restarting the fixture gives each script a new record, so variables and indentation do
        // not carry over. The folder is a member and survives, along with the scripts in it.
        TearDown();
        SetUp();
        open_log();
        std::string log = traced(row.script);
        EXPECT_EQ(log, golden(row.log));
        // Checked apart from the golden files, so that a golden log regenerated with a hidden text
        // in it would still fail here.
        EXPECT_EQ(log.find("tiger"), std::string::npos);
        EXPECT_EQ(log.find("Welcome"), std::string::npos);
    }
}

TEST_F(Session, NothingIsTracedWithLoggingOff)
{
    write("assign.ins", "{ x = 5; }");
    open_log();
    // The stream stays open and just the flag is cleared, so an empty log shows that the flag
    // alone stops the trace.
    session.logging = 0;
    EXPECT_EQ(traced("assign.ins"), "");
}

}  // namespace
