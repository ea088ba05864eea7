// Units found by name and kind in the current namespace, lines checked against a unit's code,
// and source and library files found along the session's search path.
#include "model_fixture.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>

namespace {

dep_progunit *unit(ModelSession &m, std::string text, std::string name = "")
{
    deppu_request r{};
    r.mask1 = 0x1;
    if (!name.empty()) {
        r.mask1 |= 0x4000;
        r.name = name.data();
        r.name_length = static_cast<uint32_t>(name.size());
    }
    r.main_text = text.data();
    r.main_length = static_cast<uint32_t>(text.size());
    return deppucreate(m.context, m.session, &r);
}

TEST(UnitServices, MatchAndFindByNameAndKind)
{
    ModelSession m;
    dep_progunit *spec = unit(m, "package k is end;", "K");
    dep_progunit *body = unit(m, "package body k is end;", "K");
    dep_progunit *other = unit(m, "procedure other is begin null; end;", "OTHER");
    ca_list *both = deppumtch(m.session, "K", DEP_KIND_PACKAGE_SPEC | DEP_KIND_PACKAGE_BODY);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(calpnitems(m.context, both), 2);
    calpdestroy(m.context, both);
    EXPECT_EQ(deppufind(m.session, "K", DEP_KIND_PACKAGE_BODY), body);
    EXPECT_EQ(deppufind(m.session, "K", DEP_KIND_PACKAGE_SPEC), spec);
    EXPECT_EQ(deppufind(m.session, "K", DEP_KIND_PROCEDURE_BODY), nullptr);
    EXPECT_EQ(deppufind(m.session, "OTHER", DEP_KIND_PROCEDURE_BODY), other);
    EXPECT_EQ(deppufind(m.session, "MISSING", DEP_KIND_PROCEDURE_BODY), nullptr);
    for (dep_progunit *u : {other, body, spec})
        deppudestroy(m.context, u);
}

// A text given at creation is taken to its end unless its second mask bit says that its length
// field holds the length.
TEST(UnitServices, CreationTakesATextsLengthOnlyWhenItsBitSaysSo)
{
    ModelSession m;
    const std::string text = "procedure p is begin null; end;--tail";
    struct Case {
        uint32_t mask1;
        uint32_t length;
        std::string source;
    } cases[] = {
        {0x1, 0, text},
        {0x1, 5, text},
        {0x1 | 0x2, static_cast<uint32_t>(text.size() - 6), text.substr(0, text.size() - 6)},
        {0x1 | 0x2, 0, ""},
    };
    for (const Case &k : cases) {
        deppu_request r{};
        r.mask1 = k.mask1;
        r.main_text = const_cast<char *>(text.c_str());
        r.main_length = k.length;
        dep_progunit *u = deppucreate(m.context, m.session, &r);
        ASSERT_NE(u, nullptr);
        deppu_request g{};
        g.mask1 = 0x1;
        ASSERT_EQ(deppuget(m.context, u, &g), 0u);
        EXPECT_EQ(std::string(g.main_text ? g.main_text : ""), k.source) << k.mask1 << " " << k.length;
        EXPECT_EQ(g.main_length, k.source.size());
        deppufreerequest(m.context, &g);
        deppudestroy(m.context, u);
    }
}

// The name a unit is asked for is the one it goes by: given at creation, else read from its
// source, else made up once for it; the length alone comes with the second bit alone.
TEST(UnitServices, TheNameAskedForIsTheDerivedOne)
{
    ModelSession m;
    dep_progunit *named = unit(m, "procedure inner is begin null; end;", "GIVEN");
    dep_progunit *parsed = unit(m, "procedure from_source is begin null; end;");
    dep_progunit *empty = unit(m, "");
    auto name_of = [&](dep_progunit *u) {
        deppu_request g{};
        g.mask1 = 0x4000;
        EXPECT_EQ(deppuget(m.context, u, &g), 0u);
        std::string name = g.name ? g.name : "";
        EXPECT_EQ(g.name_length, name.size());
        deppufreerequest(m.context, &g);
        deppu_request length_only{};
        length_only.mask1 = 0x8000;
        EXPECT_EQ(deppuget(m.context, u, &length_only), 0u);
        EXPECT_EQ(length_only.name, nullptr);
        EXPECT_EQ(length_only.name_length, name.size());
        return name;
    };
    EXPECT_EQ(name_of(named), "GIVEN");
    EXPECT_EQ(name_of(parsed), "FROM_SOURCE");
    std::string made = name_of(empty);
    EXPECT_EQ(made.rfind("PU_", 0), 0u) << made;
    EXPECT_EQ(name_of(empty), made);
    for (dep_progunit *u : {named, parsed, empty})
        deppudestroy(m.context, u);
}

TEST(UnitServices, LinesAreCheckedAgainstTheCompiledCode)
{
    ModelSession m(nullptr, true);
    dep_progunit *u = unit(m, "procedure p is\n  x number;\nbegin\n  x := 1;\n\n  x := 2;\nend;");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(deppuverifyline(m.context, u, 4), DEPPU_ERR_NO_CODE);  // not compiled yet
    ASSERT_EQ(deppucompile(m.context, u), 0u);
    struct Case {
        uint32_t line, status;
    } cases[] = {{4, 0}, {6, 0}, {5, DEPPU_ERR_NOT_EXECUTABLE},
                 {0, DEPPU_ERR_NOT_EXECUTABLE}, {99, DEPPU_ERR_NOT_EXECUTABLE}};
    for (const Case &k : cases) {
        caxerclear(m.context);
        EXPECT_EQ(deppuverifyline(m.context, u, k.line), k.status) << k.line;
        EXPECT_EQ(caxercode(m.context), k.status) << k.line;
    }
    EXPECT_EQ(deppuverifyline(m.context, nullptr, 4), DEPPU_ERR_NO_CODE);
    deppudestroy(m.context, u);
}

TEST(UnitServices, EntryPointsAreFoundByNameInTurn)
{
    ModelSession m(nullptr, true);
    dep_progunit *u = unit(m, "package k is\n  procedure run;\n  procedure stop;\n  procedure run(x number);\nend;");
    ASSERT_NE(u, nullptr);
    int32_t entry = 0;
    EXPECT_EQ(deppuentryfind(m.context, u, "RUN", &entry), DEPPU_ERR_NO_CODE);  // not compiled yet
    ASSERT_EQ(deppucompile(m.context, u), 0u);
    caxerclear(m.context);
    ASSERT_EQ(deppuentryfind(m.context, u, "RUN", &entry), 0u);
    const int32_t first = entry;
    EXPECT_GT(first, 0);
    ASSERT_EQ(deppuentryfind(m.context, u, "RUN", &entry), 0u);  // the next overload
    EXPECT_GT(entry, first);
    int32_t stop = 0;
    ASSERT_EQ(deppuentryfind(m.context, u, "STOP", &stop), 0u);
    EXPECT_NE(stop, first);
    EXPECT_NE(stop, entry);
    EXPECT_EQ(deppuentryfind(m.context, u, "RUN", &entry), DEPPU_ERR_NO_ENTRY);  // past the last
    EXPECT_EQ(entry, 0);
    int32_t none = 0;
    EXPECT_EQ(deppuentryfind(m.context, u, "WALK", &none), DEPPU_ERR_NO_ENTRY);
    EXPECT_EQ(caxercode(m.context), DEPPU_ERR_NO_ENTRY);
    deppudestroy(m.context, u);
}

TEST(UnitServices, AUnitChangesOwnerOnlyFromNoneOrTheOldOne)
{
    ModelSession m;
    dep_progunit *u = unit(m, "procedure p is begin null; end;");
    ASSERT_NE(u, nullptr);
    auto owner = [&] {
        deppu_request r{};
        r.mask1 = 0x80000000u;
        r.mask2 = 0x2000000;
        deppuget(m.context, u, &r);
        return r.host_user_data;
    };
    struct Case {
        uintptr_t old_owner, new_owner, after;
    } cases[] = {{7, 10, 10}, {7, 20, 10}, {10, 0, 0}, {0, 30, 30}};
    for (const Case &k : cases) {
        deppuchown(m.context, u, k.old_owner, k.new_owner);
        EXPECT_EQ(owner(), k.after) << k.old_owner << " -> " << k.new_owner;
    }
    deppuchown(m.context, nullptr, 0, 1);
    deppudestroy(m.context, u);
}

// The default search path ends with the current directory.
struct InFolder {
    TemporaryFolder folder{"elverash-paths"};
    std::filesystem::path saved = std::filesystem::current_path();
    InFolder() { std::filesystem::current_path(folder.path()); }
    ~InFolder() { std::filesystem::current_path(saved); }
    void touch(const std::string &name) { std::ofstream(folder.path() / name) << "x"; }
};

TEST(UnitServices, LibraryFilesByExtensionOrder)
{
    InFolder here;
    ModelSession m(nullptr, true);
    char out[256];
    EXPECT_EQ(deppalibrary(m.context, m.session, "lib1", out, sizeof out, 1), DEPPA_ERR_NOT_FOUND);
    EXPECT_EQ(caxercode(m.context), DEPPA_ERR_NOT_FOUND);
    here.touch("lib1.qrx");
    EXPECT_EQ(deppalibrary(m.context, m.session, "lib1", out, sizeof out, 1), DEPPA_ERR_NOT_FOUND);
    here.touch("lib1.qrl");
    ASSERT_EQ(deppalibrary(m.context, m.session, "lib1", out, sizeof out, 0), 0u);
    EXPECT_EQ(std::string(out), "lib1.qrl");

    // A run-only session asked to prefer tries the compiled library as well; without a
    // compiler it comes first.
    ModelSession run;
    depcx_request r{};
    r.mask0 = DEPCX_MASK1_PRESENT;
    r.mask1 = 1u << 11;
    r.mode_value = 0;
    ASSERT_EQ(depcxset(run.session, &r), 0u);
    ASSERT_EQ(deppalibrary(run.context, run.session, "lib1", out, sizeof out, 1), 0u);
    EXPECT_EQ(std::string(out), "lib1.qrx");
    ASSERT_EQ(deppalibrary(run.context, run.session, "lib1", out, sizeof out, 0), 0u);
    EXPECT_EQ(std::string(out), "lib1.qrl");

    caxerclear(m.context);
    ca_list *extensions = calpcreate(m.context, 0, nullptr);
    calpinsert(m.context, extensions, -2, reinterpret_cast<uintptr_t>("qro"));
    here.touch("unit.qro");
    ASSERT_EQ(deppanresolve(m.context, m.session, "unit", out, sizeof out, extensions), 0u);
    EXPECT_EQ(std::string(out), "unit.qro");
    calpdestroy(m.context, extensions);
}

} // namespace

namespace {

TEST(UnitServices, LineTextOfTheSource)
{
    ModelSession m;
    dep_progunit *u = unit(m, "first\nsecond\n\nlast\n");
    struct Case {
        int32_t line;
        uint32_t status;
        const char *text;
    } cases[] = {{1, 0, "first"}, {2, 0, "second"}, {3, 0, ""},          {4, 0, "last"},
                 {5, 0, ""},      {6, DEPPU_ERR_LINE, ""}, {0, DEPPU_ERR_LINE, ""}, {-1, DEPPU_ERR_LINE, ""}};
    for (const Case &k : cases) {
        caxerclear(m.context);
        deppu_request r{};
        r.mask1 = 0x20000;
        r.line_number = k.line;
        EXPECT_EQ(deppuget(m.context, u, &r), k.status) << k.line;
        EXPECT_EQ(std::string(r.line_text ? r.line_text : ""), k.text) << k.line;
        EXPECT_EQ(r.line_length, std::strlen(k.text)) << k.line;
        deppufreerequest(m.context, &r);
    }
    char small[4];
    deppu_request r{};
    r.mask1 = 0x20000 | 0x40000;
    r.line_number = 2;
    r.line_text = small;
    r.line_length = 3;
    ASSERT_EQ(deppuget(m.context, u, &r), 0u);
    EXPECT_EQ(std::string(small), "sec");
    deppu_request length_only{};
    length_only.mask1 = 0x40000;
    length_only.line_number = 2;
    ASSERT_EQ(deppuget(m.context, u, &length_only), 0u);
    EXPECT_EQ(length_only.line_length, 6u);
    EXPECT_EQ(length_only.line_text, nullptr);
    deppudestroy(m.context, u);
}

TEST(UnitServices, KindNameCounterpartAndPath)
{
    ModelSession m;
    dep_progunit *spec = unit(m, "package k is end;", "K");
    dep_progunit *body = unit(m, "package body k is end;", "K");
    dep_progunit *block = unit(m, "begin null; end;");
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x1 | 0x4000 | 0x8000000;
    ASSERT_EQ(deppuget(m.context, spec, &r), 0u);
    EXPECT_EQ(r.counterpart, body);
    EXPECT_STREQ(r.kind_name, depputname(m.context, m.session, DEP_KIND_PACKAGE_SPEC));
    const std::string path(r.path, r.path_length);
    EXPECT_EQ(path.substr(path.size() - 4), "/\"K\"") << path;
    deppufreerequest(m.context, &r);
    r = deppu_request{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x4000;
    ASSERT_EQ(deppuget(m.context, body, &r), 0u);
    EXPECT_EQ(r.counterpart, spec);
    ASSERT_EQ(deppuget(m.context, block, &r), 0u);
    EXPECT_EQ(r.counterpart, nullptr);
    for (dep_progunit *u : {block, body, spec})
        deppudestroy(m.context, u);
}

} // namespace
