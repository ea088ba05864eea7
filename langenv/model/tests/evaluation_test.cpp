// Evaluated text: definitions compiled into the current namespace (replacing a unit of the same
// name and kind after asking), compile errors printed, blocks run and gone with their context,
// and source files loaded along the search path.
#include "host_session.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Drives depspeval and depspfload against a session whose callbacks write into the file-level
// vectors and whose confirm callback replies with the file-level answer. The lambdas capture
// nothing, so this state has to live outside the fixture, and the fixture's constructor resets it
// before each test. A test evaluates text, then checks the status, the unit handed back, the
// source and code that unit now holds, and the number of units listed.
std::vector<std::string> printed;
std::vector<std::string> asked;
// Stored in *yes by the confirm callback: with 0 a replacement is dropped and depspeval returns 3,
// with 1 it goes ahead.
int32_t answer = 1;

struct Evaluating : HostSession {
    Evaluating() : HostSession(nullptr)
    {
        printed.clear();
        asked.clear();
        answer = 1;
        depcx_request r{};
        r.mask0 = (1u << 18) | (1u << 25);
        r.confirm = [](ca_context *, dep_session *, uintptr_t, uint32_t message, int32_t count,
                       const char *const *arguments, int32_t *yes) -> uint32_t {
            // Flattens the question into one string, the message number and then each argument
            // after a space, so a test can compare it whole.
            std::string line = std::to_string(message);
            for (int32_t i = 0; i < count; ++i)
                line += std::string(" ") + arguments[i];
            asked.push_back(line);
            *yes = answer;
            return 0;
        };
        r.message = [](ca_context *, dep_session *, uintptr_t, const char *text) -> uint32_t {
            printed.push_back(text);
            return 0;
        };
        EXPECT_EQ(depcxset(session, &r), 0u);
    }
    std::string source(dep_progunit *u)
    {
        deppu_request g{};
        g.mask1 = 0x1;
        deppuget(context, u, &g);
        // Copied before deppufreerequest, because the text is reached through the request; a null
        // main_text reads as an empty string.
        std::string text = g.main_text ? g.main_text : "";
        deppufreerequest(context, &g);
        return text;
    }
    library_unit *code(dep_progunit *u)
    {
        deppu_request g{};
        g.mask1 = 0x10;
        deppuget(context, u, &g);
        return g.compiled;
    }
    // Counts what the pattern matches; a null list counts as 0, and a list that was returned is
    // destroyed here once its length is read.
    int32_t units_here()
    {
        ca_list *all = deppumtch(session, "*", DEP_KIND_ANY | DEP_KIND_UNKNOWN);
        const int32_t n = all ? calpnitems(context, all) : 0;
        if (all)
            calpdestroy(context, all);
        return n;
    }
};

// Same name and kind but different text, so the unit's source tells which definition is in place.
const char *kFirst = "PROCEDURE p IS BEGIN NULL; END;";
const char *kSecond = "PROCEDURE p IS x NUMBER; BEGIN x := 2; END;";

} // namespace

TEST(Evaluation, ADefinitionIsCompiledAndReplacedOnlyWhenTheUserAgrees)
{
    Evaluating h;
    dep_progunit *unit = nullptr;
    // Starts at -1 so that the 0 expected below can only come from the call.
    int32_t suspended = -1;
    ASSERT_EQ(depspeval(h.context, h.session, kFirst, &unit, &suspended), 0u) << h.stack();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(suspended, 0);
    // The text says p, but the unit is found under the upper-case name P.
    EXPECT_EQ(deppufind(h.session, "P", DEP_KIND_PROCEDURE_BODY), unit);
    library_unit *first_code = h.code(unit);
    ASSERT_NE(first_code, nullptr);
    EXPECT_TRUE(asked.empty());

    answer = 0;
    dep_progunit *again = nullptr;
    EXPECT_EQ(depspeval(h.context, h.session, kSecond, &again, &suspended), 3u);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::to_string(DEPSP_ASK_REPLACE) + " " +
                            depputname(h.context, h.session, DEP_KIND_PROCEDURE_BODY) + " P");
    EXPECT_EQ(h.source(unit), kFirst);

    answer = 1;
    ASSERT_EQ(depspeval(h.context, h.session, kSecond, &again, &suspended), 0u) << h.stack();
    EXPECT_EQ(again, unit);  // the same unit, through an open copy
    EXPECT_EQ(h.source(unit), kSecond);
    EXPECT_NE(h.code(unit), nullptr);
    // Replacement keeps the dep_progunit handle but gives it another library_unit, so a code
    // pointer taken earlier must be fetched again.
    EXPECT_NE(h.code(unit), first_code);
    EXPECT_EQ(h.units_here(), 1);
    deppudestroy(h.context, unit);
}

TEST(Evaluation, CompileErrorsArePrintedAndLeaveNothingNew)
{
    Evaluating h;
    dep_progunit *unit = nullptr;
    int32_t suspended = 0;
    ASSERT_EQ(depspeval(h.context, h.session, kFirst, &unit, &suspended), 0u);
    dep_progunit *none = nullptr;
    EXPECT_EQ(depspeval(h.context, h.session, "PROCEDURE q IS BEGIN x := ; END;", &none, &suspended), 1u);
    EXPECT_EQ(none, nullptr);
    ASSERT_FALSE(printed.empty());
    // Emptied so that the next check can only be met by messages from the second failure.
    printed.clear();
    // Here p already exists and answer is 1, so the replacement is agreed to and fails only when
    // it is compiled.
    EXPECT_EQ(depspeval(h.context, h.session, "PROCEDURE p IS BEGIN y := 1; END;", &none, &suspended), 1u);
    EXPECT_FALSE(printed.empty());
    EXPECT_EQ(h.source(unit), kFirst);  // the copy with the errors was cancelled
    EXPECT_NE(h.code(unit), nullptr);
    EXPECT_EQ(h.units_here(), 1);
    deppudestroy(h.context, unit);
}

TEST(Evaluation, ABlockRunsAndGoesWithItsContext)
{
    Evaluating h;
    struct Case {
        const char *text;
        uint32_t result;
    } cases[] = {
        {"BEGIN NULL; END;", 0},
        {"DECLARE x NUMBER; BEGIN x := 1 / 0; END;", 2},  // ZERO_DIVIDE unhandled
    };
    for (const Case &k : cases) {
        // A non-null marker that is never dereferenced: finding null afterwards proves that
        // depspeval wrote the result.
        dep_progunit *unit = reinterpret_cast<dep_progunit *>(1);
        int32_t suspended = -1;
        EXPECT_EQ(depspeval(h.context, h.session, k.text, &unit, &suspended), k.result) << k.text << h.stack();
        EXPECT_EQ(unit, nullptr) << k.text;
        EXPECT_EQ(suspended, 0) << k.text;
        EXPECT_EQ(h.units_here(), 0) << k.text;
        // Empties the error stack between cases, so h.stack() shows only the current case's
        // errors.
        caxerclear(h.context);
    }
}

TEST(Evaluation, SourceFilesAreFoundAlongTheSearchPath)
{
    TemporaryFolder folder{"elverash-eval"};
    // The current folder belongs to the whole process, so it is saved here and put back at the end
    // for later tests.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(folder.path() / "counter.qro") << "PACKAGE counter IS\n  n QRO_INTEGER := 0;\nEND;\n";
    {
        Evaluating h;
        dep_progunit *unit = nullptr;
        int32_t suspended = 0;
        ASSERT_EQ(depspfload(h.context, h.session, "counter", &unit, &suspended), 0u) << h.stack();
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(deppufind(h.session, "COUNTER", DEP_KIND_PACKAGE_SPEC), unit);
        EXPECT_NE(h.code(unit), nullptr);
        caxerclear(h.context);
        // unit still points at COUNTER going in, so the null check below shows that a failed load
        // resets it.
        EXPECT_EQ(depspfload(h.context, h.session, "missing", &unit, &suspended), DEPSP_ERR_FILE);
        EXPECT_EQ(h.top_parameter(), "missing");
        EXPECT_EQ(unit, nullptr);
    }
    std::filesystem::current_path(saved);
}

// A unit made from evaluated text comes from the session: its location is of the common area's
// default kind with object code 2, and the session holds the only reference to it.
TEST(Evaluation, ANewUnitsLocationIsTheSession)
{
    Evaluating h;
    dep_progunit *unit = nullptr;
    int32_t suspended = -1;
    ASSERT_EQ(depspeval(h.context, h.session, kFirst, &unit, &suspended), 0u) << h.stack();
    ASSERT_NE(unit, nullptr);
    deppu_request g{};
    // The flag in mask1 goes with the use of mask2, the next mask word.
    g.mask1 = DEPCX_MASK1_PRESENT;
    g.mask2 = 0x8;
    ASSERT_EQ(deppuget(h.context, unit, &g), 0u);
    ASSERT_NE(g.location, nullptr);
    cael_attributes where{};
    where.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS;
    ASSERT_EQ(caelget(h.context, g.location, &where), 0u);
    EXPECT_EQ(where.kind, CAELD_DEFAULT);
    EXPECT_EQ(where.element_class, DEPPU_LOCATION_SESSION);
    EXPECT_EQ(g.location->reference.count, 1);
    deppudestroy(h.context, unit);
}
