// Walking m-code: instruction lengths, the line of a position and executable lines; compiled
// units' kinds, program units, package state and built-in units; the line hook of a run.
#include "host_session.h"
#include "quarro_engine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Walk : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~Walk() override { caxdestroy(c); }
    uint32_t length(std::vector<uint8_t> bytes, uint32_t *n)
    {
        dep_code code{bytes.data(), static_cast<uint32_t>(bytes.size())};
        return depluinstrlen(c, &code, 0, n);
    }
};

} // namespace

TEST_F(Walk, InstructionLengths)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        uint32_t length;
    } cases[] = {
        {"no operands", {120}, 1},
        {"mode below 0x40", {5, 0x10}, 2},
        {"mode 0x69", {5, 0x69, 0}, 3},
        {"mode with a 2-byte field and a high 6", {5, 0xD0, 0, 0, 0, 0}, 2 + 2 + 2},
        {"escaped mode", {5, 0x40, 0x1B, 0, 0, 0, 0, 0}, 3 + 4 + 1},
        {"line instruction", {195, 0, 12}, 3},
        {"four operand bytes", {91, 1, 2, 3, 4}, 5},
        {"ten operand bytes", {138, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 11},
        {"counted table", {164, 0, 2, 9, 9}, 5},
        {"table of tens", {190, 0, 3}, 1 + 2 + 30},
    };
    for (const Case &k : cases) {
        std::vector<uint8_t> bytes = k.bytes;
        bytes.resize(40, 0);
        uint32_t n = 0;
        EXPECT_EQ(length(bytes, &n), 0u) << k.what;
        EXPECT_EQ(n, k.length) << k.what;
    }
    uint32_t n = 0;
    EXPECT_EQ(length({36, 0}, &n), DEPLU_ERR_OPCODE);
    EXPECT_EQ(length({248}, &n), DEPLU_ERR_OPCODE);
    // Operands that would lie past the end of the code are not read.
    EXPECT_EQ(length({190}, &n), DEPLU_ERR_OPCODE);
    EXPECT_EQ(length({5}, &n), DEPLU_ERR_OPCODE);
}

TEST_F(Walk, LineOfAPositionAndExecutableLines)
{
    std::vector<uint8_t> bytes = {195, 0, 12, 120, 120, 195, 0, 14, 120};
    dep_code code{bytes.data(), static_cast<uint32_t>(bytes.size())};
    uint32_t line = 0;
    EXPECT_EQ(deplupcline(c, &code, 3, &line), 0u);
    EXPECT_EQ(line, 12u);
    EXPECT_EQ(deplupcline(c, &code, 8, &line), 0u);
    EXPECT_EQ(line, 14u);
    EXPECT_EQ(deplupcline(c, &code, 0, &line), DEPLU_ERR_POSITION);
    EXPECT_EQ(deplupcline(c, &code, 9, &line), DEPLU_ERR_POSITION);
    dep_code none{nullptr, 0};
    EXPECT_EQ(deplupcline(c, &none, 1, &line), DEPLU_ERR_NO_CODE);
    int32_t executable = -1;
    EXPECT_EQ(depluexecutable(c, &code, 14, &executable), 0u);
    EXPECT_EQ(executable, 1);
    EXPECT_EQ(depluexecutable(c, &code, 13, &executable), 0u);
    EXPECT_EQ(executable, 0);
    EXPECT_EQ(depluexecutable(c, &code, 0, &executable), 0u);
    EXPECT_EQ(executable, 0);
}

TEST(LibraryUnits, LookupRefusesZeroThePastTheEndAndFreeUnits)
{
    ModelSession m;
    EXPECT_EQ(deplulookup(m.context, m.session, 0), nullptr);
    EXPECT_NE(deplulookup(m.context, m.session, 1), nullptr);
    EXPECT_EQ(deplulookup(m.context, m.session, m.session->units->count), nullptr);
    depcx_request q{};
    q.mask0 = DEPCX_MASK1_PRESENT;
    q.mask1 = 1u << 3;
    depcxget(m.session, &q);
    depns_request r{};
    r.mask = 0x5;
    r.name = const_cast<char *>("DOC");
    r.parent = q.root_namespace;
    dep_namespace *doc = depnscreate(m.context, m.session, &r);
    depns_request lib{};
    lib.mask = 0x80;
    depnsget(m.context, doc, &lib);
    const int32_t number = lib.runtime_library->slot;
    EXPECT_EQ(deplulookup(m.context, m.session, number), lib.runtime_library);
    depnsdestroy(m.context, doc);
    EXPECT_EQ(deplulookup(m.context, m.session, number), nullptr);
}

TEST(LibraryUnits, BuiltinNamesAndKinds)
{
    ModelSession m;
    const char *name = nullptr;
    uint32_t kind = 0;
    EXPECT_EQ(deplubuiltin(m.context, m.session, 0, &name, &kind), 0u);
    EXPECT_STREQ(name, "STANDARD");
    EXPECT_EQ(kind, DEP_KIND_ANY_SPEC);
    EXPECT_EQ(deplubuiltin(m.context, m.session, 1, &name, &kind), 0u);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(kind, DEP_KIND_UNKNOWN);
}

namespace {

library_unit *compiled(HostSession &h, dep_progunit *u)
{
    deppu_request r{};
    r.mask1 = 0x10;
    deppuget(h.context, u, &r);
    return r.compiled;
}

} // namespace

// A compiled unit's kind comes from its syntax tree, and its number leads back to its program
// unit.
TEST(LibraryUnits, KindsFromTheTreeAndProgramUnitsFromNumbers)
{
    HostSession h(nullptr);
    struct Case {
        const char *source;
        uint32_t kind;
    } cases[] = {
        {"PROCEDURE p IS BEGIN NULL; END;\n", DEP_KIND_PROCEDURE_BODY},
        {"FUNCTION f RETURN QRO_INTEGER IS BEGIN RETURN 1; END;\n", DEP_KIND_FUNCTION_BODY},
        {"PACKAGE k IS x QRO_INTEGER; END;\n", DEP_KIND_PACKAGE_SPEC},
    };
    for (const Case &k : cases) {
        dep_progunit *u = h.unit(k.source);
        ASSERT_EQ(deppucompile(h.context, u), 0u) << k.source << h.messages(u);
        library_unit *lu = compiled(h, u);
        ASSERT_NE(lu, nullptr);
        EXPECT_EQ(deplutype(h.session, lu), k.kind) << k.source;
        deplu_request r{};
        r.mask = 0x1 | 0x2;
        EXPECT_EQ(deplu0get(h.context, h.session, lu, &r), 0u);
        EXPECT_EQ(r.kind, k.kind);
        EXPECT_NE(r.tree, 0u);
        EXPECT_EQ(depluid2progunit(h.context, lu->slot, h.session), u) << k.source;
        int32_t count = 0;
        const int32_t *deps = depludependson(lu, &count);
        ASSERT_GT(count, 0);
        EXPECT_EQ(deps[0], lu->slot) << "a unit's first dependency is itself";
    }
    EXPECT_EQ(depluid2progunit(h.context, 0, h.session), nullptr);
    EXPECT_EQ(deplutype(h.session, nullptr), static_cast<uint32_t>(DEP_KIND_UNKNOWN));
    depcx_request current{};
    current.mask0 = DEPCX_MASK1_PRESENT;
    current.mask1 = 1u << 1;
    ASSERT_EQ(depcxget(h.session, &current), 0u);
    depns_request ns{};
    ns.mask = 0x80;
    ASSERT_EQ(depnsget(h.context, current.current_namespace, &ns), 0u);
    EXPECT_EQ(depludfltparent(h.session), ns.runtime_library);
}

// A package's state exists once a client used it, goes with depludinstantiate (no other
// module keeps pointing at it) and is made again by depluallocmodules, with its body's state
// in its first slot.
TEST(LibraryUnits, PackageStateIsDroppedAndMadeAgain)
{
    HostSession h(nullptr);
    ASSERT_EQ(depcxpackage(h.session, "TALLY", "PACKAGE tally IS n QRO_INTEGER := 0; END;\n",
                           "PACKAGE BODY tally IS BEGIN n := 5; END;\n"),
              0)
        << h.stack();
    library_unit *spec = deplugetbuiltin(h.context, h.session, "Tally", DEP_KIND_ANY_SPEC, 0);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(deplutype(h.session, spec), static_cast<uint32_t>(DEP_KIND_PACKAGE_SPEC));
    EXPECT_EQ(deplunstantiated(h.session, spec), 0);
    const char *client = "PROCEDURE main IS BEGIN tally.n := tally.n + 1; END;\n";
    ASSERT_EQ(h.run(client).run, 0u);
    ASSERT_EQ(deplunstantiated(h.session, spec), 1);
    package_instance *old = pcmgmo(h.session, spec->slot);
    EXPECT_EQ(depludinstantiate(h.context, h.session, spec), 0u);
    EXPECT_EQ(deplunstantiated(h.session, spec), 0);
    const session_globals *g = h.session->globals;
    for (int32_t i = 0; i < g->instance_count; ++i) {
        const package_instance *m = g->instances[i];
        for (int32_t k = 0; m && m->unit && k < m->slot_count; ++k)
            EXPECT_NE(m->slots[k], old) << "module " << i << " slot " << k;
    }
    EXPECT_EQ(depluallocmodules(h.context, h.session, spec), 0u);
    ASSERT_EQ(deplunstantiated(h.session, spec), 1);
    EXPECT_EQ(pcmgmo(h.session, spec->slot)->slots[0], pcmgmo(h.session, spec->body_slot));
    EXPECT_EQ(depludinstantiate(h.context, h.session, spec), 0u);
    EXPECT_EQ(h.run(client).run, 0u) << "the package runs again from fresh state";
}

// A unit already in the session is found by name in any letter case and by kind without the
// engine; a name the engine does not know either is refused with the kind and the name.
TEST(LibraryUnits, BuiltinUnitsByNameAndKind)
{
    HostSession h(nullptr);
    ASSERT_EQ(depcxpackage(h.session, "TALLY", "PACKAGE tally IS n QRO_INTEGER := 0; END;\n",
                           "PACKAGE BODY tally IS BEGIN n := 5; END;\n"),
              0)
        << h.stack();
    library_unit *spec = deplugetbuiltin(h.context, h.session, "tally", DEP_KIND_ANY_SPEC, 0);
    library_unit *body = deplugetbuiltin(h.context, h.session, "TaLLy", DEP_KIND_ANY_BODY, 0);
    ASSERT_NE(spec, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(deplutype(h.session, body), static_cast<uint32_t>(DEP_KIND_PACKAGE_BODY));
    EXPECT_EQ(caxernerrors(h.context), 0);
    EXPECT_EQ(deplugetbuiltin(h.context, h.session, "no_such", DEP_KIND_ANY_SPEC, 0), nullptr);
    EXPECT_EQ(caxercode(h.context), DEPLU_ERR_BUILTIN);
    EXPECT_EQ(h.stack(), std::to_string(DEPLU_ERR_BUILTIN) + " 84 no_such\n");
}

// The host's line hook sees each line of a running unit with the unit; cleared, it sees none.
TEST(LibraryUnits, LineHookSeesTheLinesOfTheRunningUnit)
{
    HostSession h(nullptr);
    dep_progunit *u = h.unit("PROCEDURE main IS\n"
                             "  n QRO_INTEGER := 0;\n"
                             "BEGIN\n"
                             "  n := n + 1;\n"
                             "  IF n > 5 THEN\n"
                             "    n := 0;\n"
                             "  END IF;\n"
                             "  n := n * 2;\n"
                             "END;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    static std::vector<int32_t> lines;
    static std::vector<dep_progunit *> units;
    lines.clear();
    units.clear();
    depcx_request r{};
    r.mask0 = 1u << 22;
    r.line_hook = [](ca_context *, dep_session *, dep_progunit *unit, int32_t line) {
        lines.push_back(line);
        units.push_back(unit);
    };
    ASSERT_EQ(depcxset(h.session, &r), 0u);
    auto run = [&] {
        dep_execution *e = depxccreate(h.context, h.session, nullptr);
        EXPECT_EQ(depxcinit(h.context, e, u), 0u);
        EXPECT_EQ(depxcrun(h.context, e), 0u);
        depxcdestroy(h.context, e);
    };
    run();
    EXPECT_EQ(lines, (std::vector<int32_t>{2, 4, 5, 8}));
    EXPECT_EQ(units, std::vector<dep_progunit *>(lines.size(), u));
    r.line_hook = nullptr;
    ASSERT_EQ(depcxset(h.session, &r), 0u);
    lines.clear();
    run();
    EXPECT_TRUE(lines.empty());
}

namespace {

const char *kTallySpec = "PACKAGE tally IS n QRO_INTEGER := 0; END;\n";
const char *kTallyBody = "PACKAGE BODY tally IS BEGIN n := 5; END;\n";

// A placeholder unit for `name` beside `like` (its library and class), as the engine makes one
// for a dependency named but not yet loaded.
library_unit *placeholder(runtime_session *s, const library_unit *like, name_record *name)
{
    library_unit *parent = like->parent;
    int32_t slot = qro_guarded(s, 0, [&] { return scmalu(s); });
    library_unit *p = qro_unit(s, slot);
    p->state = UNIT_PLACEHOLDER;
    p->kind = like->kind;
    p->name = name;
    qro_guarded(s, 0, [&] { return plpaia(s, parent, p) ? 0 : 1; });
    return p;
}

} // namespace

// Placeholders give way to the real unit of their library and name (any letter case) and the
// dependencies of other units follow; one without a real unit is named by a resolve, and goes
// with its references cleared.
TEST(LibraryUnits, PlaceholdersGiveWayToRealUnits)
{
    HostSession h(nullptr);
    runtime_session *s = h.session;
    ASSERT_EQ(depcxpackage(s, "TALLY", kTallySpec, kTallyBody), 0) << h.stack();
    dep_progunit *client = h.unit("PROCEDURE main IS BEGIN tally.n := tally.n + 1; END;\n");
    ASSERT_EQ(deppucompile(h.context, client), 0u) << h.messages(client);
    library_unit *cu = compiled(h, client);
    const int32_t k = 1;  // the client's dependency on the package
    ASSERT_GT(cu->dep_count, k);
    const int32_t dependency = cu->deps[k];
    library_unit *real = deplugetbuiltin(h.context, s, "TALLY", DEP_KIND_ANY_SPEC, 0);
    ASSERT_NE(real, nullptr);

    static name_record upper{"TALLY", "DEFAULT_DATABASE", "", 0, 2, 0};
    int32_t held = placeholder(s, real, &upper)->slot;
    cu->deps[k] = held;
    EXPECT_EQ(depluxresolve(h.context, s, cu, 1), 0u) << h.stack();
    EXPECT_EQ(cu->deps[k], real->slot);
    EXPECT_EQ(deplulookup(h.context, s, held), nullptr);

    static name_record lower{"tally", "DEFAULT_DATABASE", "", 0, 2, 0};
    held = placeholder(s, real, &lower)->slot;
    cu->deps[k] = held;
    EXPECT_EQ(deplurmplaceholders(h.context, s), 0u);
    EXPECT_EQ(cu->deps[k], real->slot);
    EXPECT_EQ(deplulookup(h.context, s, held), nullptr);

    static name_record gone{"GONE", "DEFAULT_DATABASE", "", 0, 2, 0};
    held = placeholder(s, real, &gone)->slot;
    cu->deps[k] = held;
    EXPECT_EQ(depluxresolve(h.context, s, cu, 0), DEPLU_ERR_UNRESOLVED);
    EXPECT_EQ(h.top_parameter(), "GONE");
    caxerpop(h.context);
    EXPECT_EQ(deplurmplaceholders(h.context, s), 0u);
    EXPECT_EQ(cu->deps[k], 0);
    EXPECT_EQ(deplulookup(h.context, s, held), nullptr);
    cu->deps[k] = dependency;
}

// The references to a unit move to another number, in one unit or in all, and with the flag
// the module slots of the moved dependencies are cleared.
TEST(LibraryUnits, PatchingReferencesMovesDependenciesAndClearsModules)
{
    HostSession h(nullptr);
    runtime_session *s = h.session;
    ASSERT_EQ(depcxpackage(s, "TALLY", kTallySpec, kTallyBody), 0) << h.stack();
    dep_progunit *client = h.unit("PROCEDURE main IS BEGIN tally.n := tally.n + 1; END;\n");
    ASSERT_EQ(deppucompile(h.context, client), 0u) << h.messages(client);
    library_unit *cu = compiled(h, client);
    ASSERT_EQ(depluallocmodules(h.context, s, cu), 0u);
    const int32_t k = 1;  // the client's dependency on the package
    ASSERT_GT(cu->dep_count, k);
    library_unit *real = deplulookup(h.context, s, cu->deps[k]);
    ASSERT_NE(real, nullptr);
    package_instance *module = pcmgmo(s, cu->slot);
    ASSERT_LT(k, module->slot_count);
    module->slots[k] = module;  // stands for the package's state the client reached
    EXPECT_EQ(deplupatchrefs(s, real->slot, 999, 0, real), s->units->count);
    EXPECT_EQ(cu->deps[k], real->slot) << "only the unit given";
    EXPECT_EQ(deplupatchrefs(s, real->slot, 999, 1, nullptr), s->units->count);
    EXPECT_EQ(cu->deps[k], 999);
    EXPECT_EQ(module->slots[k], nullptr);
    deplupatchrefs(s, 999, real->slot, 0, cu);
    EXPECT_EQ(cu->deps[k], real->slot);
}

// A body found links the first specification of its library and name, which takes its entry
// points.
TEST(LibraryUnits, BodyFoundLinksItsSpecification)
{
    HostSession h(nullptr);
    ASSERT_EQ(depcxpackage(h.session, "TALLY", kTallySpec, kTallyBody), 0) << h.stack();
    library_unit *spec = deplugetbuiltin(h.context, h.session, "tally", DEP_KIND_ANY_SPEC, 0);
    library_unit *body = deplugetbuiltin(h.context, h.session, "tally", DEP_KIND_ANY_BODY, 0);
    ASSERT_NE(spec, nullptr);
    ASSERT_NE(body, nullptr);
    // As a specification loaded before its body.
    spec->body_slot = 0;
    spec->entries = nullptr;
    spec->entry_count = spec->entry_capacity = 0;
    EXPECT_EQ(deplufixspecofbody(h.context, h.session, body), 0u);
    EXPECT_EQ(spec->body_slot, body->slot);
    EXPECT_EQ(spec->entry_count, body->entry_count);
    for (int32_t i = 0; i < body->entry_count; ++i)
        EXPECT_EQ(spec->entries[i], body->entries[i]);
    // Freeing the body leaves the specification without it.
    EXPECT_EQ(deplufree(h.context, h.session, body), 0u);
    EXPECT_EQ(spec->body_slot, 0);
    // The specification's code is made again for it alone; a client that needs the package
    // state now hears that the body is missing instead of running the freed body's code.
    EXPECT_EQ(spec->state, UNIT_LOADED);
    EXPECT_GT(spec->code.length, 0);
    HostSession::Outcome o = h.run("PROCEDURE main IS BEGIN IF tally.n != 0 THEN RAISE VALUE_ERROR; END IF; END;\n");
    EXPECT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.exception, 6501) << h.stack();
}

// The library-level compile runs the bound compiler on the session's current source; without
// a compile under way there is no source and no unit, and without a compiler nothing runs.
TEST(LibraryUnits, LibraryCompileNeedsACompilerAndASource)
{
    HostSession plain(nullptr, false);
    EXPECT_EQ(deplucompile(plain.session, nullptr, 0), nullptr);
    HostSession h(nullptr);
    EXPECT_EQ(deplucompile(h.session, nullptr, 0), nullptr);
}

// A unit of the session becomes a standard extension of the engine once; a name that cannot
// be loaded is refused with it, a descriptor's name cut to 30 characters first.
TEST(LibraryUnits, StandardExtensions)
{
    HostSession h(nullptr);
    ASSERT_EQ(depcxpackage(h.session, "TALLY", kTallySpec, kTallyBody), 0) << h.stack();
    library_unit *spec = deplugetbuiltin(h.context, h.session, "TALLY", DEP_KIND_ANY_SPEC, 0);
    deplu_request r{};
    r.mask = 0x4;
    ASSERT_EQ(deplu0get(h.context, h.session, spec, &r), 0u);
    EXPECT_EQ(r.extension, 0);
    EXPECT_EQ(deplustdextension(h.context, h.session, "TALLY"), 0u) << h.stack();
    ASSERT_EQ(deplu0get(h.context, h.session, spec, &r), 0u);
    EXPECT_EQ(r.extension, 1);

    EXPECT_EQ(deplustdextension(h.context, h.session, "NOPE"), DEPLU_ERR_EXTENSION_LOAD);
    EXPECT_EQ(h.top_parameter(), "NOPE");
    static const uint8_t image[4] = {1, 2, 3, 4};
    std::string long_name(40, 'X');
    depbu_descriptor d{0x1 | 0x4 | 0x8 | 0x10, long_name.c_str(), 0, DEP_KIND_PACKAGE_SPEC, image, 1, 0, 0};
    EXPECT_EQ(depburegister(h.session, &d), DEPLU_ERR_EXTENSION_LOAD);
    EXPECT_EQ(h.top_parameter(), std::string(30, 'X'));
}
