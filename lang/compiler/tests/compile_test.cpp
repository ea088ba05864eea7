// Tests of the compile interface over a test host: the corpus of valid units parses through
// pcisyn with the class of each unit body; the phases that are not part of this build end
// cleanly; the current unit, the scope chain head and the unit table are left as they must be;
// and the shapes of a table of constructs, dumped through the tree walk.
#include "lurvick.h"
#include "quarro_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The host record with the unit's source, read through the system operations table.
struct SourceHost {
    pci_host_record record{};
    std::string text;
    size_t at = 0;
};

int32_t read_source(runtime_session *s, void *)
{
    auto *h = static_cast<SourceHost *>(const_cast<void *>(s->host_record));
    return h->at < h->text.size() ? static_cast<uint8_t>(h->text[h->at++]) : -1;
}

struct Compile : ::testing::Test {
    TestSession t{false};
    runtime_session *s = t.s;
    SourceHost host;

    Compile()
    {
        t.host.ops.source_reader = read_source;
        s->host_record = &host;
    }

    void source(const std::string &text)
    {
        host.text = text;
        host.at = 0;
    }
    library_unit *syntax(const std::string &text, library_unit *enclosing = nullptr, int8_t flags = 0)
    {
        source(text);
        return pcisyn(s, enclosing, flags);
    }
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const HostMessage &m : t.host.messages)
            if (m.kind >= 2)
                out.push_back(std::to_string(m.number) + ": " + m.text);
        return out;
    }
    int32_t units_in_use() const
    {
        int32_t n = 0;
        for (int32_t i = 1; i < s->units->count; ++i)
            if (s->units->slots[i] && s->units->slots[i]->state != UNIT_FREE)
                ++n;
        return n;
    }
    // Frees the units a syntax phase left half-built; their number.
    int32_t plpfre_building()
    {
        int32_t n = 0;
        for (int32_t i = 1; i < s->units->count; ++i) {
            library_unit *u = s->units->slots[i];
            if (u && u->state == UNIT_BUILDING && !u->root) {
                plpfre(s, u);
                ++n;
            }
        }
        return n;
    }
    std::string dump_body(const std::string &text)
    {
        library_unit *u = syntax(text);
        if (!u)
            return "no unit";
        std::string out = qro_guarded(s, std::string("dump failed"), [&] {
            return tre_dump(s, tregnn(s, u->root, 1, A_UNIT_BODY));
        });
        plifre(s, u);
        return out;
    }
};

std::string read_file(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(Compile, EveryUnitOfTheCorpusParsesWithItsClass)
{
    // The class of a unit body by the corpus file's prefix, and the units whose body is a
    // single statement, a subunit or a declaration-only block.
    const std::map<std::string, int32_t> by_prefix = {{"proc", 154},   {"func", 154},    {"pkgspec", 152},
                                                      {"pkgbody", 151}, {"trigger", 168}, {"block", 168}};
    const std::map<std::string, int32_t> special = {{"trigger_validate_item.qro", 159},
                                                    {"trigger_key_commit.qro", 161},
                                                    {"proc_subunit.qro", 153},
                                                    {"block_declarations_only.qro", 170}};
    std::filesystem::path dir = std::filesystem::path(QUENDAL_TEST_DIR) / "corpus";
    std::vector<std::filesystem::path> files;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".qro")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 50u);
    std::map<std::string, int> kinds;
    for (const auto &file : files) {
        std::string name = file.filename().string();
        std::string prefix = name.substr(0, name.find('_'));
        ASSERT_TRUE(by_prefix.count(prefix)) << name;
        ++kinds[prefix];
        t.host.messages.clear();
        library_unit *u = syntax(read_file(file));
        ASSERT_NE(u, nullptr) << name << "\n" << ::testing::PrintToString(errors());
        EXPECT_TRUE(errors().empty()) << name << "\n" << ::testing::PrintToString(errors());
        int32_t expected = special.count(name) ? special.at(name) : by_prefix.at(prefix);
        EXPECT_EQ(u->syntax_result, expected) << name;
        EXPECT_EQ(u->state, UNIT_BUILDING) << name;
        EXPECT_EQ(trekin(s, u->root), D_COMP_UNIT) << name;
        EXPECT_EQ(ptfudp(s, u), u->root);
        std::string tree = qro_guarded(s, std::string(), [&] { return tre_dump(s, u->root); });
        EXPECT_EQ(tree.rfind("D_COMP_UNIT\n  A_CONTEXT DS_CONTEXT\n", 0), 0u) << name << "\n" << tree;
        EXPECT_NE(tree.find("\n  A_UNIT_BODY "), std::string::npos) << name;
        EXPECT_EQ(plifre(s, u), 0);
    }
    for (const auto &k : by_prefix)
        EXPECT_GE(kinds[k.first], 6) << k.first;
    EXPECT_EQ(units_in_use(), 0);
}

TEST_F(Compile, SyntaxErrorsLeaveNoUnitBehind)
{
    library_unit *before = s->current;
    EXPECT_EQ(syntax("BEGIN x := ; END;"), nullptr);
    EXPECT_FALSE(errors().empty());
    EXPECT_EQ(units_in_use(), 0);
    EXPECT_EQ(s->current, before);
}

TEST_F(Compile, PhasesEndCleanlyWhereTheUnitStops)
{
    // A unit whose analysis finds an error fails its semantic phase; pcicmp frees it, putting
    // the current unit back.
    library_unit *outer = syntax("BEGIN n := 1; END;");
    ASSERT_NE(outer, nullptr);
    s->current = outer;
    source("DECLARE n NUMBER; BEGIN n := nothing; END;");
    EXPECT_EQ(pcicmp(s, nullptr, 0), nullptr);
    EXPECT_EQ(s->current, outer);
    EXPECT_TRUE(t.host.saw("Statement ignored"));
    EXPECT_EQ(units_in_use(), 1);
    source("BEGIN x := 1; END;");
    EXPECT_EQ(pci_syntax_semantics(s, nullptr, 0), nullptr);
    EXPECT_EQ(units_in_use(), 1);
    // A clean unit passes its analysis and reaches code generation; one holding a construct
    // the generator does not translate (a precision that is not a literal) ends abnormally
    // and, compiled under an enclosing unit, is also taken off its child list.
    source("DECLARE TYPE pair IS RECORD (a NUMBER(2 + 3), b NUMBER); n pair;\nBEGIN NULL; END;");
    EXPECT_EQ(pcicmp(s, outer, 0), nullptr);
    EXPECT_TRUE(t.host.saw("COG Abnormal termination"));
    EXPECT_EQ(outer->first_child, nullptr);
    EXPECT_EQ(units_in_use(), 1);

    // A unit body that the tree store cannot classify ends the syntax phase in an internal
    // check: pcisyn leaves the half-built unit to its caller, pcicmp frees it.
    EXPECT_EQ(syntax("EXIT;"), nullptr);
    EXPECT_EQ(s->check, PCI_CHECK_SYNTAX_INTERNAL);
    EXPECT_EQ(units_in_use(), 2);
    EXPECT_EQ(plpfre_building(), 1);
    source("EXIT;");
    EXPECT_EQ(pcicmp(s, nullptr, 0), nullptr);
    EXPECT_EQ(units_in_use(), 1);
    EXPECT_EQ(s->current, outer);

    // A declaration-only block passes pcisyn with its own class, and pcicmp compiles it into a
    // loaded unit whose code initialises the declared object.
    library_unit *decl = syntax("DECLARE shared NUMBER;");
    ASSERT_NE(decl, nullptr);
    EXPECT_EQ(decl->syntax_result, PCI_CLASS_DECLARATION_BLOCK);
    EXPECT_EQ(plifre(s, decl), 0);
    source("DECLARE shared NUMBER;");
    decl = pcicmp(s, nullptr, 0);
    ASSERT_NE(decl, nullptr);
    EXPECT_EQ(decl->state, UNIT_LOADED);
    EXPECT_GT(decl->code.length, 0);
    EXPECT_EQ(plifre(s, decl), 0);

    // pcisem on the unit it was given records the failure.
    EXPECT_EQ(pcisem(s, outer), 2);
    EXPECT_EQ(outer->semantic_result, PCI_SEMANTIC_FAILED);
    EXPECT_EQ(outer->state, PCI_STATE_FAILED);
    EXPECT_EQ(s->current, outer);

    // Code generation refuses a unit whose analysis did not succeed, and ends one whose names
    // were never resolved with the abnormal-termination message.
    s->current = nullptr;
    EXPECT_EQ(pcicog(s, outer), 1);
    EXPECT_EQ(s->check, PCI_CHECK_NOT_ANALYSED);
    outer->state = PCI_STATE_ANALYSED;
    EXPECT_EQ(pcicog(s, outer), 1);
    EXPECT_TRUE(t.host.saw("COG Abnormal termination"));
    EXPECT_EQ(outer->state, PCI_STATE_FAILED);
    EXPECT_EQ(s->current, nullptr);
    EXPECT_EQ(plifre(s, outer), 0);
}

TEST_F(Compile, EntriesCheckWhatTheyAreGiven)
{
    struct {
        const char *what;
        std::function<int32_t()> call;
        int32_t result, check;
    } cases[] = {
        {"pcisem without unit", [&] { return pcisem(s, nullptr); }, 1, PCI_CHECK_NO_UNIT},
        {"plssem without root", [&] { int32_t slot; return plssem(s, 0, nullptr, 0, &slot); },
         PCI_SEMANTIC_FAILED, PCI_CHECK_NO_ROOT_NODE},
        {"pcicog without unit", [&] { return pcicog(s, nullptr); }, 1, PCI_CHECK_NO_UNIT},
        {"plscod of no root", [&] { return plscod(s, 0); }, 1, PCI_CHECK_NOT_ANALYSED},
    };
    for (auto &c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(s->check, c.check) << c.what;
    }
    library_unit *u = syntax("BEGIN NULL; END;");
    ASSERT_NE(u, nullptr);
    uint32_t body = tregnn(s, u->root, 1, A_UNIT_BODY);
    int32_t slot = 0;
    EXPECT_EQ(plssem(s, body, nullptr, 0, &slot), PCI_SEMANTIC_FAILED);
    EXPECT_EQ(s->check, PCI_CHECK_NOT_A_UNIT);
    uint32_t root = u->root;
    u->root = 0;
    EXPECT_EQ(pcisem(s, u), 1);
    EXPECT_EQ(s->check, PCI_CHECK_NO_ROOT);
    u->root = root;
    EXPECT_EQ(plifre(s, u), 0);
}

TEST_F(Compile, TheScopeChainHeadFollowsTheFlagsAndTheOptionS)
{
    symbol_table *head = s->units->standard;
    library_unit *u = syntax("PACKAGE std IS x NUMBER; END std;", nullptr, 1);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(s->units->standard, u->symbols);
    s->units->standard = head;
    EXPECT_EQ(plifre(s, u), 0);

    t.host.options = "xS";
    u = syntax("PACKAGE std IS x NUMBER; END std;");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(s->units->standard, u->symbols);
    s->units->standard = head;
    EXPECT_EQ(plifre(s, u), 0);

    // A unit that fails gives the head back before its table goes.
    source("PACKAGE std IS x NO_SUCH_TYPE; END std;");
    EXPECT_EQ(pcicmp(s, nullptr, 1), nullptr);
    EXPECT_EQ(s->units->standard, head);
    EXPECT_EQ(syntax("PACKAGE std IS x NUMBER END std;", nullptr, 1), nullptr);
    EXPECT_EQ(s->units->standard, head);
}

TEST_F(Compile, NestedUnitsAndDeclaredNames)
{
    library_unit *enclosing = syntax("BEGIN NULL; END;");
    ASSERT_NE(enclosing, nullptr);
    library_unit *u = syntax("PROCEDURE Raise_Salary (pct NUMBER) IS \"Mixed\" NUMBER; BEGIN NULL; END;",
                             enclosing);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->parent, enclosing);
    EXPECT_EQ(enclosing->first_child, u);
    EXPECT_EQ(pcidcl(s, "raise_salary", u), 0);
    EXPECT_EQ(pcidcl(s, "PCT", u), 0);
    EXPECT_EQ(pcidcl(s, "\"Mixed\"", u), 0);
    EXPECT_EQ(pcidcl(s, "mixed", u), 1);
    EXPECT_EQ(pcidcl(s, "bonus", u), 1);
    EXPECT_EQ(plifre(s, enclosing), 0);
    EXPECT_EQ(units_in_use(), 0);

    EXPECT_EQ(pcirsv(0, "begin"), 0);
    EXPECT_EQ(pcirsv(3, "Commit"), 0);
    EXPECT_EQ(pcirsv(0, "salary"), 1);
    ph1_skip_record record{[]() -> int32_t { return 42; }};
    EXPECT_EQ(ph1psk(&record), 42);
}

TEST_F(Compile, ConstructsHaveTheirTreeShapes)
{
    // Boolean chains, unary minus and exponent, IF / ELSIF / ELSE, loops, cursors,
    // SELECT ... INTO ... UNION and packages.
    std::istringstream table(read_file(std::filesystem::path(QUENDAL_TEST_DIR) / "tests" / "tree_shapes.txt"));
    std::vector<std::pair<std::string, std::string>> shapes;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line.rfind("#", 0) == 0)
            continue;
        if (line.rfind("==== ", 0) == 0)
            shapes.push_back({line.substr(5), ""});
        else if (!shapes.empty())
            shapes.back().second += line + "\n";
    }
    ASSERT_EQ(shapes.size(), 8u);
    for (const auto &[text, expected] : shapes)
        EXPECT_EQ(dump_body(text), expected) << text;
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST_F(Compile, TreesSurviveTheEnginesUnitImage)
{
    // The engine base writes a unit's tree into its image and reads it back by the same
    // description tables the compiler wrote it with: the loaded tree dumps the same.
    std::filesystem::path dir = std::filesystem::path(QUENDAL_TEST_DIR) / "corpus";
    for (const char *name : {"pkgbody_payroll.qro", "proc_cursor_loop.qro", "trigger_indicator.qro",
                             "func_union.qro", "pkgspec_types.qro"}) {
        library_unit *u = syntax(read_file(dir / name));
        ASSERT_NE(u, nullptr) << name;
        std::string before = qro_guarded(s, std::string(), [&] { return tre_dump(s, u->root); });
        // What the unit manager gives every unit before it is written: a name and the unit
        // itself as dependency 0.
        u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
        *u->name = {"CORPUS_UNIT", "DEFAULT_DATABASE", "", 0, 3, 0};
        EXPECT_EQ(qro_guarded(s, -1, [&] { return scmado(s, u->slot, u->slot); }), 0);
        uint8_t *image = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(pliget(s, u, 2, &image, &length), 0) << name;
        library_unit *loaded = plilob(s, nullptr, image, length, 0, 7);
        pmpfre(s, image, length, 0);
        ASSERT_NE(loaded, nullptr) << name << " check " << s->check << ::testing::PrintToString(errors());
        EXPECT_NE(loaded->slot, u->slot);
        std::string after = qro_guarded(s, std::string(), [&] { return tre_dump(s, loaded->root); });
        EXPECT_EQ(after, before) << name;
        EXPECT_GT(before.size(), 100u);
        EXPECT_EQ(plifre(s, loaded), 0);
        EXPECT_EQ(plifre(s, u), 0);
    }
}

}  // namespace
