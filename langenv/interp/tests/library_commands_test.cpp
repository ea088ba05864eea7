// The library commands typed at the prompt: a library made from a script, compiled, saved to
// its file, closed, opened and attached again so that a block calls its function; save as,
// revert, rename and grant against the library tables of SQLite and PostgreSQL (the rows read
// back with sqlite3 and psql), and connect and disconnect of a stand-alone session.
#include "db_fixture.h"
#include "dea.h"
#include "dei.h"
#include "../../model/tests/model_fixture.h"
#include "model_internal.h"
#include "ros.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "ut_context.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct StoreContext {
    ut_context *ut = utcnc();
    ~StoreContext() { utcnd(ut); }
};

// A compiling session with a store context whose interpreter takes the lines, connected to
// `lda` when given, with the stand-alone commands when asked.
struct Prompt : StoreContext, ModelSession {
    int32_t yes = 0;
    explicit Prompt(upi_logon_area *lda = nullptr, bool stand_alone = false)
        : ModelSession(request(lda, stand_alone), true)
    {
        context->rem_context = ut;
        dedioregistericds(session);
        // Questions are answered, never asked on the terminal: yes to what the test sets.
        dep_cx(session)->confirm = [](ca_context *, dep_session *, uintptr_t data, uint32_t, int32_t,
                                      const char *const *, int32_t *answer) -> uint32_t {
            *answer = *reinterpret_cast<int32_t *>(data);
            return 0;
        };
        dep_cx(session)->confirm_data = reinterpret_cast<uintptr_t>(&yes);
    }
    static depcx_request *request(upi_logon_area *lda, bool stand_alone)
    {
        static depcx_request r;
        r = depcx_request{};
        r.mask0 = (lda ? 1u << 10 : 0u) | (stand_alone ? 1u << 26 : 0u);
        r.connection = lda;
        r.host_lookup = stand_alone ? 1 : 0;
        return &r;
    }
    uint32_t line(const std::string &text)
    {
        return deiininterpret(context, static_cast<dei_instance *>(dep_cx(session)->interpreter), text.c_str(), 1);
    }
    std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        ca_list *lines = deiinoutput(session);
        for (int32_t i = 0; i < calpnitems(context, lines); ++i)
            out.push_back(reinterpret_cast<const char *>(calpitem(context, lines, i)));
        return out;
    }
    bool said(const std::string &text)
    {
        for (const std::string &l : shown())
            if (l == text)
                return true;
        return false;
    }
    std::string top()
    {
        if (caxernerrors(context) == 0)
            return {};
        ca_error_entry *e = caxerget(context, caxernerrors(context) - 1);
        std::ostringstream s;
        s << std::hex << e->code << std::dec;
        for (int32_t i = 0; i < e->nparams; ++i)
            s << " " << e->params[i];
        return s.str();
    }
};

void write(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

const char kScript[] =
    "FUNCTION twice(n NUMBER) RETURN NUMBER IS\n"
    "BEGIN\n"
    "  RETURN n * 2;\n"
    "END;\n"
    "FUNCTION thrice(n NUMBER) RETURN NUMBER IS\n"
    "BEGIN\n"
    "  RETURN n * 3;\n"
    "END;\n";

const char kCall[] = "BEGIN TEXT_IO.PUT_LINE('got ' || TO_CHAR(twice(21) + thrice(1))); END;";

// Works in a folder of its own for as long as it lives.
struct InFolder {
    TemporaryFolder dir;
    fs::path was = fs::current_path();
    explicit InFolder(const char *name) : dir(name) { fs::current_path(dir.path()); }
    ~InFolder() { fs::current_path(was); }
};

class LibraryFile : public testing::Test {
protected:
    InFolder here_{"libcmd"};
};

TEST_F(LibraryFile, AScriptBecomesALibraryThatIsSavedClosedAndAttachedAgain)
{
    write("make.qrd", kScript);
    {
        Prompt p;
        ASSERT_EQ(p.line(".create library tools source make"), 0u) << p.top();
        EXPECT_TRUE(p.said("Inserted TWICE into library tools")) << testing::PrintToString(p.shown());
        // The script's functions are units of the library, not run, and not in the session's own namespace.
        EXPECT_NE(p.line(kCall), 0u);
        caxerclear(p.context);
        ASSERT_EQ(p.line(".save library tools"), 0u) << p.top();
        EXPECT_TRUE(fs::exists("tools.qrl"));
        ASSERT_EQ(p.line(".close library tools"), 0u) << p.top();
        EXPECT_EQ(p.line(".close library tools"), 1u);
        EXPECT_EQ(p.top(), "19042582 TOOLS");
        caxerclear(p.context);

        ASSERT_EQ(p.line(".attach library tools filesystem"), 0u) << p.top();
        ASSERT_EQ(p.line(kCall), 0u) << p.top();
        EXPECT_TRUE(p.said("got 45")) << testing::PrintToString(p.shown());
        // Attached twice from the file: the second is no error and attaches nothing more.
        EXPECT_EQ(p.line(".attach library tools filesystem"), 0u) << p.top();
        ASSERT_EQ(p.line(".detach library tools"), 0u) << p.top();
        EXPECT_NE(p.line(kCall), 0u);
        caxerclear(p.context);
        EXPECT_EQ(p.line(".detach library tools"), 1u);
        EXPECT_EQ(p.top(), "19043982 TOOLS");
    }
    // A session of its own opens the file into the root namespace and finds the units there.
    Prompt q;
    ASSERT_EQ(q.line(".open library tools filesystem namespace /"), 0u) << q.top();
    dep_open_library *o = depcx04ollfind(q.session, "TOOLS");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ns->parent, dep_cx(q.session)->root);
    EXPECT_EQ(dei_count(q.context, o->ns->units), 2);
    // Revert of two names stops at the one that is not open.
    EXPECT_EQ(q.line(".revert library tools, nothing"), 1u);
    EXPECT_EQ(q.top(), "19051a82 NOTHING");
}

// A library file is named by the path as given, its own extension kept (the report programs
// keep theirs), and opened again by that path, relative or full; the library takes the file's
// base name, and is found by it to be saved and closed.
TEST_F(LibraryFile, CreateAndOpenNameTheSameFileByItsPathAsGiven)
{
    write("make.qrd", kScript);
    fs::create_directory("sub");
    const std::string full = (fs::current_path() / "sub" / "Tally.doz").string();
    Prompt p;
    ASSERT_EQ(p.line(".create library \"sub/Tally.doz\" filesystem source make noconfirm nocompile"), 0u) << p.top();
    ASSERT_EQ(p.line(".save library \"Tally\""), 0u) << p.top();
    EXPECT_TRUE(fs::exists("sub/Tally.doz"));
    EXPECT_FALSE(fs::exists("Tally.qrl") || fs::exists("TALLY.qrl") || fs::exists("sub/Tally.doz.qrl"));
    ASSERT_EQ(p.line(".close library \"Tally\" discard"), 0u) << p.top();
    for (const std::string &name : {std::string("sub/Tally.doz"), full}) {
        ASSERT_EQ(p.line(".open library \"" + name + "\" filesystem namespace /"), 0u) << name << " " << p.top();
        EXPECT_TRUE(p.said("Opening library file " + name)) << testing::PrintToString(p.shown());
        dep_open_library *o = depcx04ollfind(p.session, "Tally");
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(dei_count(p.context, o->ns->units), 2) << name;
        // Listing the open libraries leaves their names with them.
        for (int listing = 0; listing < 2; ++listing) {
            ASSERT_EQ(p.line(".show libraries"), 0u) << p.top();
            EXPECT_TRUE(p.said("  Tally")) << testing::PrintToString(p.shown());
        }
        // A second open of the same library is refused and leaves the first one open.
        EXPECT_EQ(p.line(".open library \"" + name + "\" filesystem namespace /"), 1u) << name;
        caxerclear(p.context);
        ASSERT_EQ(p.line(".close library \"Tally\" discard"), 0u) << name << " " << p.top();
        EXPECT_EQ(depcx04ollfind(p.session, "Tally"), nullptr) << name;
    }
    // An untitled library is listed under the name it was given, as often as asked.
    ASSERT_EQ(p.line(".create library \"\""), 0u) << p.top();
    for (int listing = 0; listing < 2; ++listing)
        ASSERT_EQ(p.line(".show libraries"), 0u) << p.top();
    const std::vector<std::string> lines = p.shown();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.back()), 2) << testing::PrintToString(lines);
    // Without its extension the name gets the library files' own, which this file has not.
    EXPECT_EQ(p.line(".open library \"sub/Tally\" filesystem namespace /"), 1u);
    EXPECT_EQ(p.top().substr(0, 8), "1904e782") << p.top();
}

TEST_F(LibraryFile, CommandsRefuseWhatTheyCannotDo)
{
    write("make.qrd", kScript);
    write("compiled.qrl", "");
    Prompt p;
    const struct {
        const char *line;
        const char *error;
    } cases[] = {
        {".attach library tools start after other", "19040984"},
        {".attach library nowhere filesystem", "19040982 nowhere"},
        {".attach library nowhere", "19040982 nowhere"},
        {".attach library nowhere db", "19040985 nowhere"},
        {".open library nowhere db", "1910a784"},
        {".open library nowhere", "1904e782 NOWHERE"},
        {".create library x source compiled.qrl", "19042888"},
        {".create", "19042881"},
        {".save library none", "19052002 NONE"},
        {".grant library tools", "19046882"},
        {".rename library a to b", "19051684"},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(p.line(k.line), 1u) << k.line;
        EXPECT_EQ(p.top().substr(0, std::strlen(k.error)), k.error) << k.line;
        caxerclear(p.context);
    }
    // A create's script that fails leaves the statement command as it was: typed code runs.
    write("broken.qrd", "FUNCTION broken RETURN NUMBER IS BEGIN RETURN 1; END;\n");
    EXPECT_EQ(p.line(".create library broken source broken.qrd nocompile"), 0u) << p.top();
    EXPECT_EQ(p.line(".create library other source missing"), 1u);
    caxerclear(p.context);
    ASSERT_EQ(p.line("BEGIN TEXT_IO.PUT_LINE('still typed'); END;"), 0u) << p.top();
    EXPECT_TRUE(p.said("still typed"));
    // A library name that reads as more of a command stays one name of the file it makes.
    EXPECT_EQ(p.line(".create library \"a b.qrl\" noconfirm"), 0u) << p.top();
    EXPECT_NE(depcx04ollfind(p.session, "a b"), nullptr);
    ASSERT_EQ(p.line(".save library \"a b\""), 0u) << p.top();
    EXPECT_TRUE(fs::exists("a b.qrl"));
}

std::string read(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(LibraryFile, UnitsAreCompiledExportedInDependencyOrderAndDeletedByName)
{
    const std::string first = "PROCEDURE first IS BEGIN TEXT_IO.PUT_LINE('first'); END;";
    const std::string second = "PROCEDURE second IS BEGIN first; END;";
    Prompt p;
    ASSERT_EQ(p.line(first), 0u) << p.top();
    ASSERT_EQ(p.line(second), 0u) << p.top();
    ASSERT_EQ(p.line(".compile procedure second"), 0u) << p.top();
    EXPECT_TRUE(p.said("Compiling Procedure Body SECOND")) << testing::PrintToString(p.shown());
    // A name that matches nothing compiles nothing and is no error.
    EXPECT_EQ(p.line(".compile procedure nothing"), 0u) << p.top();
    EXPECT_EQ(p.line(".compile"), 1u);
    EXPECT_EQ(p.top(), "19042601");
    caxerclear(p.context);

    // The unit another calls comes first, each after two line ends, as stored.
    ASSERT_EQ(p.line(".export file units procedure second, first"), 0u) << p.top();
    EXPECT_EQ(read("units.qrd"), "\n\n" + first + "\n\n" + second);
    // Names that all fail to match are reported, the export succeeds and writes no file.
    EXPECT_EQ(p.line(".export file none procedure nowhere"), 0u) << p.top();
    EXPECT_FALSE(fs::exists("none.qrd"));
    // Read back, the file makes the same units.
    Prompt q;
    ASSERT_EQ(q.line(".include file units"), 0u) << q.top();
    ASSERT_EQ(q.line("BEGIN second; END;"), 0u) << q.top();
    EXPECT_TRUE(q.said("first"));

    ASSERT_EQ(p.line(".delete procedure first"), 0u) << p.top();
    EXPECT_TRUE(p.said("Deleting Procedure Body FIRST")) << testing::PrintToString(p.shown());
    EXPECT_EQ(p.line(".delete procedure first"), 1u);
    EXPECT_EQ(p.top().substr(0, 8), "1910a785");
    caxerclear(p.context);
    ASSERT_EQ(p.line(".delete procedure *"), 0u) << p.top();
    EXPECT_NE(p.line("BEGIN second; END;"), 0u);
    caxerclear(p.context);
    // Nothing named: nothing deleted, no error.
    EXPECT_EQ(p.line(".delete"), 0u) << p.top();
}

TEST_F(LibraryFile, NamespacesAreCreatedAndOnlyTheOnesOffTheCurrentPathDeleted)
{
    Prompt p;
    ASSERT_EQ(p.line(".create namespace left"), 0u) << p.top();
    ASSERT_EQ(p.line(".create namespace right"), 0u) << p.top();
    ASSERT_EQ(p.line(".create namespace left/inner"), 0u) << p.top();
    dep_session_context *cx = dep_cx(p.session);
    const char *path[] = {"LEFT", "INNER"};
    const dep_symbol_name inner{1, 2, path, 0x3};
    dep_namespace *ns = depnsfind(p.context, p.session, &inner);
    ASSERT_NE(ns, nullptr) << p.top();
    ASSERT_EQ(depnscurrent(p.context, ns), 0u);
    const struct {
        const char *line;
        const char *error;
    } refused[] = {
        {".delete namespace /", "19043588"},
        {".delete namespace /left/inner", "19043587"},
        {".delete namespace /left", "1904358e"},
        {".delete namespace /nowhere", "19043589"},
    };
    for (const auto &r : refused) {
        EXPECT_EQ(p.line(r.line), 1u) << r.line;
        EXPECT_EQ(p.top().substr(0, 8), r.error) << r.line;
        caxerclear(p.context);
    }
    ASSERT_EQ(p.line(".delete namespace /right"), 0u) << p.top();
    const char *gone[] = {"RIGHT"};
    const dep_symbol_name right{1, 1, gone, 0x1};
    EXPECT_EQ(depnsfind(p.context, p.session, &right), nullptr);
    caxerclear(p.context);
    EXPECT_EQ(cx->current, ns);
}

TEST_F(LibraryFile, AnAttachedLibraryIsExportedLastUnitFirst)
{
    write("make.qrd", kScript);
    Prompt p;
    ASSERT_EQ(p.line(".create library tools source make"), 0u) << p.top();
    ASSERT_EQ(p.line(".save library tools"), 0u) << p.top();
    ASSERT_EQ(p.line(".close library tools"), 0u) << p.top();
    ASSERT_EQ(p.line(".attach library tools"), 0u) << p.top();
    ASSERT_EQ(p.line(".export file back library tools"), 0u) << p.top();
    const std::string script = kScript;
    const size_t split = script.find("FUNCTION thrice");
    const std::string twice = script.substr(0, split), thrice = script.substr(split);
    EXPECT_EQ(read("back.qrd"), "\n\n" + thrice + "\n\n" + twice);
    EXPECT_EQ(p.line(".export file x library nothing"), 1u);
    EXPECT_EQ(p.top(), "19044b84 NOTHING");
}

TEST_F(LibraryFile, LoadBringsUnitsFromFilesAndAttachedLibrariesAndInsertCopiesThem)
{
    write("make.qrd", kScript);
    write("one.qro", "PROCEDURE one IS BEGIN TEXT_IO.PUT_LINE('one ran'); END;\n");
    Prompt p;
    // The first file loads, the second is not there: the load fails after the first.
    EXPECT_EQ(p.line(".load file one, missing"), 1u);
    caxerclear(p.context);
    ASSERT_EQ(p.line("BEGIN one; END;"), 0u) << p.top();
    EXPECT_TRUE(p.said("one ran"));
    EXPECT_EQ(p.line(".load file make.qrl"), 1u);
    caxerclear(p.context);

    ASSERT_EQ(p.line(".create library tools source make"), 0u) << p.top();
    ASSERT_EQ(p.line(".save library tools"), 0u) << p.top();
    ASSERT_EQ(p.line(".close library tools"), 0u) << p.top();
    ASSERT_EQ(p.line(".attach library tools"), 0u) << p.top();
    ASSERT_EQ(p.line(".create namespace work"), 0u) << p.top();
    ASSERT_EQ(p.line(".load library tools function twice namespace /work"), 0u) << p.top();
    EXPECT_TRUE(p.said("Loading TWICE from library tools")) << testing::PrintToString(p.shown());
    const char *path[] = {"WORK"};
    const dep_symbol_name work{1, 1, path, 0x1};
    dep_namespace *ns = depnsfind(p.context, p.session, &work);
    ASSERT_NE(ns, nullptr);
    ASSERT_EQ(dei_count(p.context, ns->units), 1);
    EXPECT_EQ(p.line(".load library tools function nothing"), 1u);
    EXPECT_EQ(p.top().substr(0, 8), "1910a785");
    caxerclear(p.context);

    // Insert copies the session's unit into the namespace; a clash with NEWNAME gives the copy
    // a name of its own, so both stay.
    ASSERT_EQ(p.line(".insert procedure one namespace /work"), 0u) << p.top();
    EXPECT_EQ(dei_count(p.context, ns->units), 2);
    ASSERT_EQ(p.line(".insert procedure one namespace /work newname"), 0u) << p.top();
    EXPECT_EQ(dei_count(p.context, ns->units), 3);
    EXPECT_EQ(p.line(".insert procedure one"), 1u);
    EXPECT_EQ(p.top(), "19048901");
    caxerclear(p.context);

    // Directories go into the search path before or after the others.
    ASSERT_EQ(p.line(".insert path directory \"/tmp/b\""), 0u) << p.top();
    ASSERT_EQ(p.line(".insert path directory \"/tmp/a\" before"), 0u) << p.top();
    ca_list *search = dep_cx(p.session)->search_path;
    ASSERT_GE(dei_count(p.context, search), 2);
    auto text_at = [&](int32_t i) {
        return std::string(reinterpret_cast<ca_element *>(calpitem(p.context, search, i))->text);
    };
    EXPECT_EQ(text_at(0), "/tmp/a");
    EXPECT_EQ(text_at(calpnitems(p.context, search) - 1), "/tmp/b");
    EXPECT_EQ(p.line(".insert path"), 1u);
    EXPECT_EQ(p.top(), "19048904");
    caxerclear(p.context);
    // Store needs a connection, and stores specifications of packages only.
    EXPECT_EQ(p.line(".store procedure one"), 1u);
    EXPECT_EQ(p.top(), "19052883");
}

TEST_F(LibraryFile, DescribeShowsAUnitALibraryAnActionAndTheSearchPath)
{
    write("make.qrd", kScript);
    Prompt p;
    const auto after = [&](const std::string &command) {
        const size_t before = p.shown().size();
        EXPECT_EQ(p.line(command), 0u) << command << ": " << p.top();
        const std::vector<std::string> all = p.shown();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    ASSERT_EQ(p.line("FUNCTION half(n IN NUMBER, note OUT VARCHAR2) RETURN NUMBER IS BEGIN note := 'x'; "
                     "RETURN n / 2; END;"),
              0u)
        << p.top();
    ASSERT_EQ(p.line("PROCEDURE uses IS v VARCHAR2(1); BEGIN TEXT_IO.PUT_LINE(TO_CHAR(half(4, v))); END;"), 0u)
        << p.top();
    EXPECT_EQ(after(".describe function half"),
              (std::vector<std::string>{"Function Body HALF", "  Parameters:", "    n IN NUMBER",
                                        "    note OUT VARCHAR2", "  Returns NUMBER", "  Location: unknown",
                                        "  compiled", "  not being edited", "  Uses:", "  Used by:",
                                        "    Procedure Body USES"}));
    // Sizes come before the rest: the source text, and the code and tree as encoded.
    const std::vector<std::string> sized = after(".describe function half sizecheck");
    ASSERT_GE(sized.size(), 5u) << testing::PrintToString(sized);
    int source = -1, beyond = -1, code = -1, total = -1;
    EXPECT_EQ(std::sscanf(sized[0].c_str(), "  Source: %d bytes", &source), 1) << sized[0];
    EXPECT_EQ(std::sscanf(sized[1].c_str(), "  Tree beyond the code: %d bytes", &beyond), 1) << sized[1];
    EXPECT_EQ(std::sscanf(sized[2].c_str(), "  Code: %d bytes", &code), 1) << sized[2];
    EXPECT_EQ(std::sscanf(sized[3].c_str(), "  Tree and source: %d bytes", &total), 1) << sized[3];
    EXPECT_EQ(sized[4], "Function Body HALF");
    EXPECT_GT(source, 60);
    EXPECT_GT(code, 0);
    EXPECT_EQ(total, source + beyond + code);
    // A unit without code counts its source only.
    ASSERT_EQ(p.line(".create library raw source make nocompile"), 0u) << p.top();
    const std::vector<std::string> uncompiled = after(".describe function \"raw\"/twice sizecheck");
    ASSERT_GE(uncompiled.size(), 4u) << testing::PrintToString(uncompiled);
    int raw_source = -1, raw_total = -1;
    EXPECT_EQ(std::sscanf(uncompiled[0].c_str(), "  Source: %d bytes", &raw_source), 1) << uncompiled[0];
    EXPECT_EQ(uncompiled[1], "  Tree beyond the code: 0 bytes");
    EXPECT_EQ(uncompiled[2], "  Code: 0 bytes");
    EXPECT_EQ(std::sscanf(uncompiled[3].c_str(), "  Tree and source: %d bytes", &raw_total), 1) << uncompiled[3];
    EXPECT_GT(raw_source, 60);
    EXPECT_EQ(raw_total, raw_source);
    // A package says whether it and its code are built in.
    ASSERT_EQ(p.line("PACKAGE mine IS n NUMBER; END;"), 0u) << p.top();
    const std::vector<std::string> own = after(".describe package mine spec");
    EXPECT_NE(std::find(own.begin(), own.end(), "  not built in"), own.end()) << testing::PrintToString(own);
    EXPECT_NE(std::find(own.begin(), own.end(), "  code of its own"), own.end());
    EXPECT_EQ(p.line(".describe function nothing"), 1u);
    EXPECT_EQ(p.top(), "19043205 Function NOTHING");
    caxerclear(p.context);

    ASSERT_EQ(p.line(".create library tools source make"), 0u) << p.top();
    const std::vector<std::string> open = after(".describe library tools");
    ASSERT_GE(open.size(), 4u) << testing::PrintToString(open);
    EXPECT_EQ(open[0], "Library tools");
    EXPECT_EQ(open[1], "  Open");
    EXPECT_EQ(open[2], "  Modified");
    ASSERT_EQ(p.line(".break function half line 1"), 0u) << p.top();
    EXPECT_EQ(after(".describe breakpoint 1"),
              (std::vector<std::string>{"Debug action 1: a breakpoint", "  in Function Body HALF", "  at line 1",
                                        "  Enabled"}));
    EXPECT_EQ(p.line(".describe action 0"), 1u);
    EXPECT_EQ(p.top(), "19043202 0");
    caxerclear(p.context);
    // Without a connection the data dictionary cannot be asked.
    EXPECT_EQ(p.line(".describe table scott.emp"), 1u);
    EXPECT_EQ(p.top(), "191e3081");
    caxerclear(p.context);
    EXPECT_EQ(p.line(".describe"), 1u);
    EXPECT_EQ(p.top(), "19043203");
    caxerclear(p.context);
    ASSERT_EQ(p.line(".insert path directory \"/tmp/x\""), 0u) << p.top();
    const std::vector<std::string> path = after(".describe path");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), "Search path:");
    EXPECT_EQ(path.back(), "  Location: /tmp/x");
}

TEST_F(LibraryFile, GenerateWritesACImageThatGccCompilesAndARunTimeLibrary)
{
    Prompt p(nullptr, true);
    ASSERT_EQ(p.line("PROCEDURE gen_me IS BEGIN TEXT_IO.PUT_LINE('generated'); END;"), 0u) << p.top();
    // Neither or both of specification and body: refused before any file is touched.
    EXPECT_EQ(p.line(".generate builtin gen_image file image procedure gen_me"), 1u);
    EXPECT_EQ(p.top(), "19046203");
    caxerclear(p.context);
    EXPECT_FALSE(fs::exists("image.c"));
    ASSERT_EQ(p.line(".generate builtin gen_image file image procedure gen_me body"), 0u) << p.top();
    ASSERT_TRUE(fs::exists("image.c"));
    const std::string headers = std::string(QUENDAL_SOURCE_DIR) + "/lang/compiler/units/cimage";
    ASSERT_EQ(std::system(("gcc -c -Wall -Werror -I'" + headers + "' image.c -o image.o").c_str()), 0)
        << read("image.c").substr(0, 400);
    EXPECT_NE(run_command("nm image.o").find("gen_image"), std::string::npos) << run_command("nm image.o");

    write("make.qrd", kScript);
    ASSERT_EQ(p.line(".create library tools source make"), 0u) << p.top();
    ASSERT_EQ(p.line(".generate library tools file runtime"), 0u) << p.top();
    ASSERT_TRUE(fs::exists("runtime.qrx"));
    EXPECT_GT(fs::file_size("runtime.qrx"), 0u);
    EXPECT_FALSE(fs::exists("runtime.qrl"));
    EXPECT_EQ(p.line(".generate library nothing"), 1u);
    EXPECT_EQ(p.top(), "19046208 nothing");
    caxerclear(p.context);

    // The run-time library is refused where units are edited, and attaches and runs where
    // they only run.
    EXPECT_EQ(p.line(".attach library \"runtime.qrx\" filesystem"), 1u);
    EXPECT_EQ(p.top().substr(0, 8), "191e058f") << p.top();
    caxerclear(p.context);
    Prompt runner;
    depcx_request only{};
    only.mask0 = DEPCX_MASK1_PRESENT;
    only.mask1 = 1u << 11;
    only.mode_value = 0;
    ASSERT_EQ(depcxset(runner.session, &only), 0u);
    ASSERT_EQ(runner.line(".attach library runtime filesystem"), 0u) << runner.top();
    EXPECT_TRUE(runner.said("Attaching library file runtime.qrx (BEFORE the other libraries)")) << testing::PrintToString(runner.shown());
    ASSERT_EQ(runner.line(kCall), 0u) << runner.top();
    EXPECT_TRUE(runner.said("got 45")) << testing::PrintToString(runner.shown());
}

class LibraryDatabase : public DbTest {
protected:
    std::string user_name() const { return GetParam() == Kind::sqlite ? "scott" : "quendal"; }
    Session db;
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        ut_context *ut = utcnc();
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_CONNECTION;
        o.flags = rosBE_DATABASE;
        o.connection = &db.lda;
        ASSERT_EQ(rosini(ut, &o), 1);
        ASSERT_EQ(roscre(ut, &o), 1);
        rostrm(ut);
        utcnd(ut);
        db.exec("create table TOOL_MODULE (PRODUCT varchar(30), MODTYPE varchar(30), OWNER varchar(30), "
                "MODNAME varchar(30), MODID integer, TCS_VER integer, NEXT_ITEMID integer, CREATOR varchar(30), "
                "CREATE_DATE date, CREATE_VER integer, MODIFIER varchar(30), MOD_DATE date, MOD_VER integer, "
                "COPYRIGHT varchar(80), REQ_ROLE varchar(30), HFK_VER integer, DE_VER integer, ROS_VER integer)");
        db.exec("create table TOOL_QUARRO (MODID integer, NAME varchar(30), TYPE integer, OWNER varchar(30), "
                "ITEMID integer, QROLFID_EP integer, QROLFID_ST integer, OBJECT_ID integer)");
        db.exec("create table DE_ATTACHED_LIBS (MODID integer, OWNER varchar(30), LIBNAME varchar(255), "
                "ITEMID integer, LOCATION varchar(30))");
        db.exec("create table TOOL_LRAW (owner varchar(30), modid decimal(10), id decimal(10) not null, lpageid "
                "decimal(10) not null, lflen decimal(10), n decimal(10), datalen decimal(10) not null, data long raw)");
        db.exec("create sequence TOOL_LRAW_ID maxvalue 1073741824 cache 40");
        db.exec("create sequence tool_modid");
        db.exec("create table TOOL_ACCESS (PRODUCT varchar(30), OWNER varchar(30), MODID integer, GRANTEE varchar(30))");
        db.exec("commit");
    }
    std::string tool(const std::string &sql)
    {
        if (GetParam() == Kind::sqlite)
            return run_command("sqlite3 -batch -list '" + database_.substr(7) + "' \"" + sql + "\" 2>&1");
        return run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -Atc \"" + sql + "\" 2>&1");
    }
};

TEST_P(LibraryDatabase, ALibrarySavedIntoTheDatabaseIsOpenedAttachedRenamedAndGranted)
{
    InFolder here("libcmddb");
    write("make.qrd", kScript);
    {
        Prompt p(&db.lda);
        ASSERT_EQ(p.line(".create library tools filesystem source make"), 0u) << p.top();
        ASSERT_EQ(p.line(".save library tools as dbtools db noconfirm"), 0u) << p.top();
        EXPECT_TRUE(p.said("Saving library tools as DBTOOLS")) << testing::PrintToString(p.shown());
        EXPECT_EQ(tool("SELECT count(*) FROM TOOL_QUARRO q JOIN TOOL_MODULE m ON m.MODID = q.MODID "
                       "WHERE upper(m.MODNAME) = 'DBTOOLS'"),
                  "2\n");
        ASSERT_EQ(p.line(".close library dbtools"), 0u) << p.top();

        // Each change is committed as it is reported: the database's own tool sees it.
        ASSERT_EQ(p.line(".grant library dbtools user scott"), 0u) << p.top();
        EXPECT_EQ(tool("SELECT GRANTEE FROM TOOL_ACCESS"), "SCOTT\n");
        ASSERT_EQ(p.line(".revoke library dbtools user scott"), 0u) << p.top();
        EXPECT_EQ(tool("SELECT count(*) FROM TOOL_ACCESS"), "0\n");

        // Open from the database into the root namespace, then attach it instead and call it.
        ASSERT_EQ(p.line(".open library dbtools db namespace /"), 0u) << p.top();
        EXPECT_EQ(p.line(".rename library dbtools to other"), 1u);
        EXPECT_EQ(p.top().substr(0, 8), "19051688");
        caxerclear(p.context);
        ASSERT_EQ(p.line(".close library dbtools discard"), 0u) << p.top();
        ASSERT_EQ(p.line(".attach library dbtools db"), 0u) << p.top();
        ASSERT_EQ(p.line(kCall), 0u) << p.top();
        EXPECT_TRUE(p.said("got 45"));
        ASSERT_EQ(p.line(".detach library dbtools"), 0u) << p.top();
        ASSERT_EQ(p.line(".rename library dbtools to newtools"), 0u) << p.top();
        EXPECT_EQ(tool("SELECT upper(MODNAME) FROM TOOL_MODULE"), "NEWTOOLS\n");
        // The delete it reports is in the database's tables as well.
        ASSERT_EQ(p.line(".delete library newtools"), 0u) << p.top();
        EXPECT_EQ(tool("SELECT count(*) FROM TOOL_MODULE"), "0\n");
        EXPECT_EQ(tool("SELECT count(*) FROM TOOL_QUARRO"), "0\n");
    }
}

// A module keeps the libraries attached when it was saved in DE_ATTACHED_LIBS: restored, the
// interpreter attaches them again (one from the database, one from its file) and a block calls
// both; a disconnect detaches the database's library and keeps the file's.
TEST_P(LibraryDatabase, LibrariesRestoredForAModuleAreCalledAndTheDatabaseOnesGoWithTheConnection)
{
    InFolder here("libcmdsaved");
    write("make.qrd", kScript);
    write("more.qrd", "FUNCTION nine RETURN NUMBER IS\nBEGIN\n  RETURN 9;\nEND;\n");
    Prompt p(&db.lda, true);
    ASSERT_EQ(p.line(".create library tools filesystem source make"), 0u) << p.top();
    ASSERT_EQ(p.line(".save library tools as dbtools db noconfirm"), 0u) << p.top();
    ASSERT_EQ(p.line(".close library dbtools"), 0u) << p.top();
    ASSERT_EQ(p.line(".create library more filesystem source more"), 0u) << p.top();
    ASSERT_EQ(p.line(".save library more"), 0u) << p.top();
    ASSERT_EQ(p.line(".close library more"), 0u) << p.top();
    ASSERT_EQ(p.line(".attach library dbtools db"), 0u) << p.top();
    ASSERT_EQ(p.line(".attach library more filesystem"), 0u) << p.top();

    // The module: a database element of the definition store, module number 77.
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_CONNECTION;
    o.flags = rosBE_DATABASE;
    o.connection = &db.lda;
    ASSERT_EQ(rosini(p.ut, &o), 1);
    ros_store *st = rosopn(p.ut, &o);
    ASSERT_NE(st, nullptr);
    cael_attributes a{};
    a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLIENT_A | CAEL_ATTR_CLIENT_B;
    a.kind = CAELD_DATABASE;
    a.client_a = reinterpret_cast<uintptr_t>(st);
    a.client_b = 77;
    ca_element *module = caelcreate(p.context, &a);
    depcx_request all{};
    all.mask0 = 1u << 14;
    ASSERT_EQ(depcxssave(p.session, &all, module), 0u) << p.top();
    ASSERT_EQ(roscmt(p.ut, st), 1);
    EXPECT_EQ(tool("select upper(LIBNAME) from DE_ATTACHED_LIBS order by ITEMID"), "DBTOOLS\nMORE\n");

    ASSERT_EQ(p.line(".detach library dbtools"), 0u) << p.top();
    ASSERT_EQ(p.line(".detach library more"), 0u) << p.top();
    const char call[] = "BEGIN TEXT_IO.PUT_LINE('got ' || TO_CHAR(twice(21) + nine)); END;";
    EXPECT_NE(p.line(call), 0u);
    caxerclear(p.context);
    ASSERT_EQ(depcxsrestore(p.session, &all, module), 0u) << p.top();
    ASSERT_EQ(p.line(call), 0u) << p.top();
    EXPECT_TRUE(p.said("got 51")) << testing::PrintToString(p.shown());

    ASSERT_EQ(p.line(".disconnect"), 0u) << p.top();
    EXPECT_EQ(dep_cx(p.session)->connection, nullptr);
    EXPECT_EQ(depallfind(p.session, "DBTOOLS"), nullptr);
    EXPECT_NE(depallfind(p.session, "MORE"), nullptr);
    ASSERT_EQ(p.line("BEGIN TEXT_IO.PUT_LINE('nine ' || TO_CHAR(nine)); END;"), 0u) << p.top();
    EXPECT_TRUE(p.said("nine 9")) << testing::PrintToString(p.shown());
    EXPECT_NE(p.line("BEGIN TEXT_IO.PUT_LINE(TO_CHAR(twice(1))); END;"), 0u);
    caxerclear(p.context);
    caeldestroy(p.context, module);
    roscls(p.ut, st);
    rostrm(p.ut);
}

// A procedure summing salaries through a cursor loop over 25 rows, debugged on the database:
// the breakpoint inside the loop shows the running total of the rows fetched so far, and the
// run let go gives the database's own sum.
TEST_P(LibraryDatabase, ACursorLoopIsDebuggedStepByStepOverTheRowsItFetches)
{
    db.exec("create table staff (id integer, salary integer)");
    for (int i = 1; i <= 25; ++i)
        db.exec("insert into staff values (" + std::to_string(i) + ", " + std::to_string(100 + (i * 37) % 400) + ")");
    db.exec("commit");
    Prompt p(&db.lda, true);
    ASSERT_EQ(p.line("PROCEDURE payroll(total OUT NUMBER) IS\n"
                     "  CURSOR c IS SELECT id, salary FROM staff ORDER BY id;\n"
                     "  v_id NUMBER;\n"
                     "  v_sal NUMBER;\n"
                     "BEGIN\n"
                     "  total := 0;\n"
                     "  OPEN c;\n"
                     "  LOOP\n"
                     "    FETCH c INTO v_id, v_sal;\n"
                     "    EXIT WHEN c%NOTFOUND;\n"
                     "    total := total + v_sal;\n"
                     "  END LOOP;\n"
                     "  CLOSE c;\n"
                     "END;"),
              0u)
        << p.top();
    ASSERT_EQ(p.line(".break procedure payroll line 11"), 0u) << p.top();
    ASSERT_EQ(p.line("DECLARE t NUMBER; BEGIN payroll(t); TEXT_IO.PUT_LINE('sum ' || TO_CHAR(t)); END;"), 0u)
        << p.top();
    EXPECT_TRUE(p.said("Breakpoint 1: line 11 of PAYROLL")) << testing::PrintToString(p.shown());
    EXPECT_EQ(dei_prompt(static_cast<dei_instance *>(dep_cx(p.session)->interpreter)), "(debug 1)Quarro> ");
    // Stopped at the third row: the row just fetched, and the total of the two before it.
    ASSERT_EQ(p.line(".go"), 0u) << p.top();
    ASSERT_EQ(p.line(".go"), 0u) << p.top();
    ASSERT_EQ(p.line(".show items"), 0u) << p.top();
    EXPECT_TRUE(p.said("TOTAL = " + tool("select sum(salary) from staff where id <= 2"))) << testing::PrintToString(p.shown());
    EXPECT_TRUE(p.said("V_ID = 3\n")) << testing::PrintToString(p.shown());
    EXPECT_TRUE(p.said("V_SAL = " + tool("select salary from staff where id = 3"))) << testing::PrintToString(p.shown());
    // Three lines on (the fetch, the exit test, the sum) the fourth row is fetched and the third
    // added. The step ends on the breakpoint's line, and the breakpoint, hit first, is the reason.
    ASSERT_EQ(p.line(".step count 3"), 0u) << p.top();
    EXPECT_EQ(p.shown().back(), "Breakpoint 1: line 11 of PAYROLL");
    ASSERT_EQ(p.line(".show items"), 0u) << p.top();
    EXPECT_TRUE(p.said("TOTAL = " + tool("select sum(salary) from staff where id <= 3"))) << testing::PrintToString(p.shown());
    EXPECT_TRUE(p.said("V_ID = 4\n")) << testing::PrintToString(p.shown());
    ASSERT_EQ(p.line(".disable breakpoint 1"), 0u) << p.top();
    ASSERT_EQ(p.line(".go"), 0u) << p.top();
    std::string all = tool("select sum(salary) from staff");
    all.pop_back();
    EXPECT_TRUE(p.said("sum " + all)) << all << testing::PrintToString(p.shown());
    // Three runs stopped at the breakpoint; a reset with -1 keeps the two oldest.
    ASSERT_EQ(p.line(".enable breakpoint 1"), 0u) << p.top();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(p.line("DECLARE t NUMBER; BEGIN payroll(t); END;"), 0u) << p.top();
    EXPECT_EQ(dei_prompt(static_cast<dei_instance *>(dep_cx(p.session)->interpreter)), "(debug 3)Quarro> ");
    ASSERT_EQ(p.line(".reset keep -1"), 0u) << p.top();
    EXPECT_EQ(p.shown().back(), "Stopped runs kept: 2");
    ASSERT_EQ(p.line(".reset"), 0u) << p.top();
}

// A cursor FOR loop's implicit record, for a named cursor and for a SELECT of the loop's own:
// stopped inside the loop, the record shows the row fetched last, a field the loop adds up as
// a number and one it never uses as the text it is fetched as.
TEST_P(LibraryDatabase, ACursorForLoopShowsItsRecordAsTheRowFetched)
{
    db.exec("create table staff (id integer, salary integer)");
    for (int i = 1; i <= 5; ++i)
        db.exec("insert into staff values (" + std::to_string(i) + ", " + std::to_string(100 + (i * 37) % 400) + ")");
    db.exec("commit");
    const struct {
        const char *declaration;
        const char *range;
    } kLoops[] = {
        {"  CURSOR c IS SELECT id, salary FROM staff ORDER BY id;\n", "c"},
        {"  k NUMBER;\n", "(SELECT id, salary FROM staff ORDER BY id)"},
    };
    for (const auto &loop : kLoops) {
        SCOPED_TRACE(loop.range);
        Prompt p(&db.lda, true);
        ASSERT_EQ(deddbregistericds(p.session), 0);
        ASSERT_EQ(p.line(std::string("PROCEDURE payroll(total OUT NUMBER) IS\n") + loop.declaration +
                         "BEGIN\n"
                         "  total := 0;\n"
                         "  FOR r IN " + loop.range + " LOOP\n"
                         "    total := total + r.salary;\n"
                         "  END LOOP;\n"
                         "END;"),
                  0u)
            << p.top();
        ASSERT_EQ(p.line(".break procedure payroll line 6"), 0u) << p.top();
        ASSERT_EQ(p.line("DECLARE t NUMBER; BEGIN payroll(t); TEXT_IO.PUT_LINE('sum ' || TO_CHAR(t)); END;"), 0u)
            << p.top();
        EXPECT_EQ(p.shown().back(), "Breakpoint 1: line 6 of PAYROLL");
        ASSERT_EQ(p.line(".go"), 0u) << p.top();
        ASSERT_EQ(p.line(".go"), 0u) << p.top();
        ASSERT_EQ(p.line(".show items"), 0u) << p.top();
        EXPECT_TRUE(p.said("R (record)\n")) << testing::PrintToString(p.shown());
        EXPECT_TRUE(p.said("TOTAL = " + tool("select sum(salary) from staff where id <= 2")))
            << testing::PrintToString(p.shown());
        // The record's fields by name, through the debugger's variable functions.
        ASSERT_EQ(p.line("BEGIN TEXT_IO.PUT_LINE('row ' || DEBUG.GETC('R.ID') || ' ' || "
                         "TO_CHAR(DEBUG.GETN('r.salary'))); END;"),
                  0u)
            << p.top();
        std::string salary = tool("select salary from staff where id = 3");
        salary.pop_back();
        EXPECT_TRUE(p.said("row 3 " + salary)) << testing::PrintToString(p.shown());
        ASSERT_EQ(p.line(".disable breakpoint 1"), 0u) << p.top();
        ASSERT_EQ(p.line(".go"), 0u) << p.top();
        std::string all = tool("select sum(salary) from staff");
        all.pop_back();
        EXPECT_TRUE(p.said("sum " + all)) << all << testing::PrintToString(p.shown());
    }
}

// The same loop adding each row through a call: a step over the call stops at a breakpoint
// inside it, with the callee's parameters as the row gives them.
TEST_P(LibraryDatabase, AStepOverACallInTheCursorLoopStopsAtABreakpointInsideIt)
{
    db.exec("create table staff (id integer, salary integer)");
    for (int i = 1; i <= 5; ++i)
        db.exec("insert into staff values (" + std::to_string(i) + ", " + std::to_string(100 + (i * 37) % 400) + ")");
    db.exec("commit");
    Prompt p(&db.lda, true);
    ASSERT_EQ(p.line("PROCEDURE add_pay(total IN OUT NUMBER, s NUMBER) IS\n"
                     "BEGIN\n"
                     "  total := total + s;\n"
                     "END;"),
              0u)
        << p.top();
    ASSERT_EQ(p.line("PROCEDURE payroll(total OUT NUMBER) IS\n"
                     "  CURSOR c IS SELECT id, salary FROM staff ORDER BY id;\n"
                     "  v_id NUMBER;\n"
                     "  v_sal NUMBER;\n"
                     "BEGIN\n"
                     "  total := 0;\n"
                     "  OPEN c;\n"
                     "  LOOP\n"
                     "    FETCH c INTO v_id, v_sal;\n"
                     "    EXIT WHEN c%NOTFOUND;\n"
                     "    add_pay(total, v_sal);\n"
                     "  END LOOP;\n"
                     "  CLOSE c;\n"
                     "END;"),
              0u)
        << p.top();
    ASSERT_EQ(p.line(".break procedure payroll line 11"), 0u) << p.top();
    ASSERT_EQ(p.line("DECLARE t NUMBER; BEGIN payroll(t); TEXT_IO.PUT_LINE('sum ' || TO_CHAR(t)); END;"), 0u)
        << p.top();
    EXPECT_EQ(p.shown().back(), "Breakpoint 1: line 11 of PAYROLL");
    ASSERT_EQ(p.line(".go"), 0u) << p.top();
    ASSERT_EQ(p.line(".break procedure add_pay line 3"), 0u) << p.top();
    ASSERT_EQ(p.line(".step over"), 0u) << p.top();
    EXPECT_EQ(p.shown().back(), "Breakpoint 2: line 3 of ADD_PAY");
    ASSERT_EQ(p.line(".show items"), 0u) << p.top();
    EXPECT_TRUE(p.said("TOTAL = " + tool("select salary from staff where id = 1"))) << testing::PrintToString(p.shown());
    EXPECT_TRUE(p.said("S = " + tool("select salary from staff where id = 2"))) << testing::PrintToString(p.shown());
    EXPECT_EQ(dea_of(p.session)->step->enabled, 0);
    ASSERT_EQ(p.line(".disable breakpoint 1"), 0u) << p.top();
    ASSERT_EQ(p.line(".disable breakpoint 2"), 0u) << p.top();
    ASSERT_EQ(p.line(".go"), 0u) << p.top();
    std::string all = tool("select sum(salary) from staff");
    all.pop_back();
    EXPECT_TRUE(p.said("sum " + all)) << all << testing::PrintToString(p.shown());
    EXPECT_EQ(dei_prompt(static_cast<dei_instance *>(dep_cx(p.session)->interpreter)), "Quarro> ");
}

TEST_P(LibraryDatabase, ConnectShowsTheDatabaseWithoutItsPasswordAndDisconnectDropsIt)
{
    Prompt p(nullptr, true);
    ASSERT_EQ(p.line(".connect db \"" + connect() + "\""), 0u) << p.top();
    // The connection's text is shown without its password and cut at 78 characters.
    EXPECT_TRUE(p.said(("Connected to " + user_name() + "@" + database_).substr(0, 13 + 78)))
        << testing::PrintToString(p.shown());
    ASSERT_NE(dep_cx(p.session)->connection, nullptr);
    ASSERT_EQ(p.line("SELECT 7 AS n FROM TOOL_ACCESS WHERE 1 = 0;"), 0u) << p.top();
    for (const std::string &l : p.shown())
        EXPECT_EQ(l.find("tiger"), std::string::npos) << l;
    ASSERT_EQ(p.line(".disconnect"), 0u) << p.top();
    EXPECT_EQ(dep_cx(p.session)->connection, nullptr);
    EXPECT_EQ(p.line(".connect"), 1u);
    EXPECT_EQ(p.top(), "1910a783");
    caxerclear(p.context);
    ASSERT_EQ(p.line(".connect db \"" + connect() + "\" quiet"), 0u) << p.top();
    EXPECT_EQ(p.shown().back(), "Connected to ");
    EXPECT_EQ(p.line(".store specification function nothing"), 1u);
    EXPECT_EQ(p.top(), "19052887");
    caxerclear(p.context);
    // A stored unit the database does not hold is not loaded.
    EXPECT_EQ(p.line(".load stored function " + user_name() + ".nothing"), 1u);
    caxerclear(p.context);
}

TEST_P(LibraryDatabase, LoadStoredReadsTheSourceTheServerKeeps)
{
    if (GetParam() == Kind::postgres) {
        PGconn *c = PQconnectdb((base_ + " dbname=" + pgdb_).c_str());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK);
        PGresult *r = PQexec(c, "CREATE PROCEDURE touch_it(n integer) LANGUAGE plpgsql AS $$\nBEGIN\n  NULL;\nEND;\n$$");
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
    }
    Prompt p(nullptr, true);
    ASSERT_EQ(p.line(".connect db \"" + connect() + "\" quiet"), 0u) << p.top();
    if (GetParam() == Kind::sqlite) {
        // SQLite keeps no stored units.
        EXPECT_EQ(p.line(".load stored procedure scott.touch_it"), 1u);
        return;
    }
    ASSERT_EQ(p.line(".show procedures stored"), 0u) << p.top();
    EXPECT_TRUE(p.said("  Procedure QUENDAL.TOUCH_IT")) << testing::PrintToString(p.shown());
    ASSERT_EQ(p.line(".load stored procedure quendal.touch_it"), 0u) << p.top();
    ca_list *units = depns03pumtch(p.session, dep_cx(p.session)->current, "TOUCH_IT", 0xC0);
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(calpnitems(p.context, units), 1);
    auto *u = reinterpret_cast<dep_progunit *>(calpitem(p.context, units, 0));
    const std::string text(u->fields.main_text, u->fields.main_length);
    calpdestroy(p.context, units);
    EXPECT_EQ(text, "procedure touch_it(n in number) is\n\nBEGIN\n  NULL;\nEND;\n\n");
}

TEST_P(LibraryDatabase, DescribeShowsATablesColumnsAndTriggersAndAViewsColumns)
{
    db.exec("CREATE TABLE emp (empno INTEGER, ename VARCHAR(10))");
    db.exec("CREATE VIEW emp_names AS SELECT ename FROM emp");
    if (GetParam() == Kind::postgres)
        db.exec("CREATE FUNCTION emp_check() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END;'");
    db.exec(GetParam() == Kind::postgres
                ? "CREATE TRIGGER emp_bu BEFORE UPDATE ON emp FOR EACH ROW EXECUTE FUNCTION emp_check()"
                : "CREATE TRIGGER emp_bu BEFORE UPDATE ON emp BEGIN SELECT 1; END");
    ASSERT_EQ(upicom(&db.lda), 0);
    Prompt p(nullptr, true);
    ASSERT_EQ(p.line(".connect db \"" + connect() + "\" quiet"), 0u) << p.top();
    ASSERT_EQ(p.line(".describe table " + user_name() + ".emp"), 0u) << p.top();
    const std::string all = testing::PrintToString(p.shown());
    EXPECT_TRUE(p.said("    EMPNO NUMBER")) << all;
    EXPECT_TRUE(p.said("    ENAME VARCHAR2")) << all;
    EXPECT_TRUE(p.said("    EMP_BU (before each row update)")) << all;
    ASSERT_EQ(p.line(".describe view " + user_name() + ".emp_names"), 0u) << p.top();
    EXPECT_TRUE(p.said("    ENAME VARCHAR2")) << testing::PrintToString(p.shown());
    EXPECT_EQ(p.line(".describe table " + user_name() + ".nothing"), 1u);
    EXPECT_EQ(p.top(), GetParam() == Kind::postgres ? "19043206 QUENDAL.NOTHING" : "19043206 SCOTT.NOTHING");
    caxerclear(p.context);
}

INSTANTIATE_TEST_SUITE_P(Databases, LibraryDatabase, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

} // namespace
