// Open copies: edited and compiled apart from the unit that runs, following it until edited,
// applied, accepted, cancelled and reverted, and chains of copies of copies.
#include "host_session.h"
#include "quarro_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Copies : HostSession {
    Copies() : HostSession(nullptr) {}
    std::string source(dep_progunit *u)
    {
        deppu_request g{};
        g.mask1 = 0x1;
        EXPECT_EQ(deppuget(context, u, &g), 0u);
        std::string text = g.main_text ? g.main_text : "";
        deppufreerequest(context, &g);
        return text;
    }
    uint32_t set_source(dep_progunit *u, const std::string &text)
    {
        deppu_request s{};
        s.mask1 = 0x1;
        s.main_text = const_cast<char *>(text.c_str());
        return deppuset(context, u, &s);
    }
    library_unit *code(dep_progunit *u)
    {
        deppu_request g{};
        g.mask1 = 0x10;
        return deppuget(context, u, &g) ? nullptr : g.compiled;
    }
    deppu_request links(dep_progunit *u)
    {
        deppu_request g{};
        g.mask1 = 0x4 | 0x2000000 | 0x4000000 | 0x100000;
        EXPECT_EQ(deppuget(context, u, &g), 0u);
        return g;
    }
    // Runs the unit's code to its end: the context's final state.
    uint32_t run(dep_progunit *u)
    {
        dep_execution *e = depxccreate(context, session, nullptr);
        EXPECT_EQ(depxcinit(context, e, u), 0u) << stack();
        const uint32_t ran = depxcrun(context, e);
        EXPECT_EQ(ran, 0u) << stack();
        depxc_request got{};
        got.mask = 0x200;
        depxcget(context, e, &got);
        depxcdestroy(context, e);
        return got.state;
    }
    int32_t units_here()
    {
        ca_list *all = deppumtch(session, "*", DEP_KIND_ANY | DEP_KIND_UNKNOWN);
        const int32_t n = all ? calpnitems(context, all) : 0;
        if (all)
            calpdestroy(context, all);
        return n;
    }
};

const std::string kFirst = "PROCEDURE p IS BEGIN NULL; END;";
const std::string kSecond = "PROCEDURE p IS x NUMBER; BEGIN x := 1; END;";
const std::string kThird = "PROCEDURE p IS y NUMBER; BEGIN y := 2; END;";

} // namespace

TEST(OpenCopies, ACopyIsEditedAndCompiledApartUntilApplied)
{
    Copies h;
    dep_progunit *base = h.unit(kFirst);
    ASSERT_EQ(deppucompile(h.context, base), 0u) << h.messages(base);
    library_unit *before = h.code(base);
    dep_progunit *copy = deppuopen(h.context, base);
    ASSERT_NE(copy, nullptr) << h.stack();
    EXPECT_EQ(h.links(base).copy_count, 1);
    EXPECT_EQ(h.links(base).open_copy, copy);
    EXPECT_EQ(h.links(copy).original, base);
    EXPECT_EQ(h.units_here(), 1);  // only the base unit is in its namespace
    EXPECT_EQ(h.source(copy), kFirst);
    caxerclear(h.context);
    EXPECT_EQ(deppuopen(h.context, base), nullptr);
    EXPECT_EQ(caxercode(h.context), DEPPU_ERR_HAS_COPY);

    // The copy's edits and code stay its own.
    ASSERT_EQ(h.set_source(copy, kSecond), 0u);
    ASSERT_EQ(deppucompile(h.context, copy), 0u) << h.messages(copy);
    EXPECT_EQ(h.source(base), kFirst);
    EXPECT_EQ(h.code(base), before);
    caxerclear(h.context);
    EXPECT_EQ(h.code(copy), nullptr);  // the compiled unit is the base's field
    EXPECT_EQ(caxercode(h.context), DEPPU_ERR_BASE_ONLY);

    // Applied, the base has the copy's text and code, and runs it.
    caxerclear(h.context);
    ASSERT_EQ(deppuapply(h.context, copy), 0u) << h.stack();
    EXPECT_EQ(h.source(base), kSecond);
    ASSERT_NE(h.code(base), nullptr);
    EXPECT_NE(h.code(base), before);
    EXPECT_EQ(h.run(base), DEPXC_COMPLETED);
    int32_t modified = -1;
    deppummodified(h.context, base, 1, &modified);
    EXPECT_EQ(modified, 0);

    // Accepted, the copy goes.
    ASSERT_EQ(h.set_source(copy, kThird), 0u);
    deppummodified(h.context, base, 1, &modified);
    EXPECT_EQ(modified, 1);
    ASSERT_EQ(deppuaccept(h.context, copy), 0u) << h.stack();
    EXPECT_EQ(h.links(base).copy_count, 0);
    EXPECT_EQ(h.source(base), kThird);
    EXPECT_EQ(h.code(base), nullptr);  // the copy was not compiled after its last edit
    EXPECT_EQ(deppudestroy(h.context, base), 0u);
}

// A copy's code is kept encoded with its syntax tree and comes back with it when the copy is
// applied: every node reference of the tree, those into STANDARD's declarations among them,
// leads to a node of a unit whose tree is loaded.
TEST(OpenCopies, AnAppliedCopysCodeKeepsItsSyntaxTree)
{
    Copies h;
    dep_progunit *base = h.unit(kFirst);
    ASSERT_EQ(deppucompile(h.context, base), 0u) << h.messages(base);
    dep_progunit *copy = deppuopen(h.context, base);
    ASSERT_NE(copy, nullptr) << h.stack();
    ASSERT_EQ(h.set_source(copy, "PROCEDURE p IS\n x NUMBER := 1;\n s VARCHAR(5);\nBEGIN\n x := x + 1;\n"
                                 " s := TO_CHAR(x);\n IF s IS NULL THEN RAISE VALUE_ERROR; END IF;\nEND;"),
              0u);
    ASSERT_EQ(deppucompile(h.context, copy), 0u) << h.messages(copy);
    ASSERT_EQ(deppuapply(h.context, copy), 0u) << h.stack();
    library_unit *code = h.code(base);
    ASSERT_NE(code, nullptr);
    ASSERT_NE(code->root, 0u);
    const paged_part *refs = &code->tree[TREE_REFS];
    int elsewhere = 0;
    for (uint32_t i = 1; i < refs->length / 4; ++i) {
        const uint32_t v = bpa_get32(refs, i);
        if ((v >> 16) == 0xFFFF)
            continue;
        library_unit *target = qro_unit(h.session, static_cast<int32_t>(v >> 16));
        ASSERT_NE(target, nullptr) << std::hex << v;
        EXPECT_NE(target->root, 0u) << std::hex << v;
        EXPECT_LT(v & 0xFFFF, bpa_count(&target->tree[TREE_KINDS])) << std::hex << v;
        elsewhere += static_cast<int32_t>(v >> 16) != code->slot;
    }
    EXPECT_GT(elsewhere, 0);
    EXPECT_EQ(h.run(base), DEPXC_COMPLETED);
    EXPECT_EQ(deppudestroy(h.context, base), 0u);
}

TEST(OpenCopies, ACopyFollowsItsOriginalUntilItIsEdited)
{
    Copies h;
    dep_progunit *base = h.unit(kFirst);
    dep_progunit *copy = deppuopen(h.context, base);
    ASSERT_NE(copy, nullptr) << h.stack();
    ASSERT_EQ(h.set_source(base, kSecond), 0u);
    EXPECT_EQ(h.source(copy), kSecond);
    int32_t modified = -1;
    deppummodified(h.context, copy, 0, &modified);
    EXPECT_EQ(modified, 0);

    ASSERT_EQ(h.set_source(copy, kThird), 0u);
    ASSERT_EQ(h.set_source(base, kFirst), 0u);
    EXPECT_EQ(h.source(copy), kThird);  // its own edit stays

    ASSERT_EQ(deppurevert(h.context, copy), 0u) << h.stack();
    EXPECT_EQ(h.source(copy), kFirst);
    deppummodified(h.context, copy, 0, &modified);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(deppudestroy(h.context, base), 0u);  // takes its copy with it
}

TEST(OpenCopies, CancellingTheOnlyCopyOfANewUnitRemovesBoth)
{
    for (int32_t keep : {0, 1}) {
        Copies h;
        deppu_request r{};
        r.mask1 = DEPCX_MASK1_PRESENT;
        r.mask2 = 0x800;
        r.keep = keep;
        dep_progunit *base = deppucreate(h.context, h.session, &r);
        ASSERT_NE(base, nullptr);
        dep_progunit *copy = deppuopen(h.context, base);
        ASSERT_NE(copy, nullptr) << h.stack();
        ASSERT_EQ(h.set_source(copy, kFirst), 0u);
        ASSERT_EQ(deppucancel(h.context, copy), 0u) << h.stack();
        EXPECT_EQ(h.units_here(), keep) << keep;
        if (keep) {
            EXPECT_EQ(h.source(base), "");
            EXPECT_EQ(deppudestroy(h.context, base), 0u);
        }
    }
}

TEST(OpenCopies, ACopyOfACopyHandsItsCodeUpOneLevel)
{
    Copies h;
    dep_progunit *base = h.unit(kFirst);
    ASSERT_EQ(deppucompile(h.context, base), 0u) << h.messages(base);
    dep_progunit *copy = deppuopen(h.context, base);
    ASSERT_NE(copy, nullptr);
    dep_progunit *inner = deppuopen(h.context, copy);
    ASSERT_NE(inner, nullptr) << h.stack();
    EXPECT_EQ(h.links(base).copy_count, 2);
    EXPECT_EQ(h.links(copy).copy_count, 1);
    caxerclear(h.context);
    EXPECT_EQ(deppucancel(h.context, copy), DEPPU_ERR_HAS_COPY);  // its own copy is in the way
    EXPECT_EQ(deppuapply(h.context, copy), 2u);

    ASSERT_EQ(h.set_source(inner, kSecond), 0u);
    ASSERT_EQ(deppucompile(h.context, inner), 0u) << h.messages(inner);
    ASSERT_EQ(deppumaccept(h.context, base, 0), 0u) << h.stack();
    EXPECT_EQ(h.links(base).copy_count, 0);
    EXPECT_EQ(h.source(base), kSecond);
    ASSERT_NE(h.code(base), nullptr);
    EXPECT_EQ(h.run(base), DEPXC_COMPLETED);

    // Cancelling down to a level leaves the copies up to it.
    dep_progunit *one = deppuopen(h.context, base);
    ASSERT_NE(deppuopen(h.context, one), nullptr);
    ASSERT_EQ(deppumcancel(h.context, base, 1), 0u) << h.stack();
    EXPECT_EQ(h.links(base).copy_count, 1);
    EXPECT_EQ(deppudestroy(h.context, base), 0u);
}

TEST(OpenCopies, OpenCopiesRefuseWhatBelongsToTheirBase)
{
    Copies h;
    dep_progunit *base = h.unit(kFirst);
    for (uint32_t bit : {0x1000u, 0x10u}) {
        deppu_request r{};
        r.mask1 = 0x2000000 | bit;
        r.original = base;
        caxerclear(h.context);
        EXPECT_EQ(deppucreate(h.context, h.session, &r), nullptr) << bit;
        EXPECT_EQ(caxercode(h.context), DEPPU_ERR_BASE_ONLY) << bit;
    }
    EXPECT_EQ(h.links(base).copy_count, 0);
    EXPECT_EQ(deppudestroy(h.context, base), 0u);
}

// Stored code with its syntax tree read back by a session that has compiled nothing yet: the
// tree's references into STANDARD's declarations lead to STANDARD's tree, which such a session
// has not loaded until something needs it.
TEST(OpenCopies, AStoredTreeReadInAFreshSessionLeadsIntoStandardsTree)
{
    std::vector<uint8_t> bytes;
    {
        Copies a;
        dep_progunit *u = a.unit("PROCEDURE p IS\n x NUMBER := 1;\n s VARCHAR(5);\nBEGIN\n x := x + 1;\n"
                                 " s := TO_CHAR(x);\n IF s IS NULL THEN RAISE VALUE_ERROR; END IF;\nEND;");
        ASSERT_EQ(deppucompile(a.context, u), 0u) << a.messages(u);
        uint32_t size = 0;
        uint8_t *out = depepencode(a.context, u, nullptr, &size, 0x40000000u, 0);
        ASSERT_NE(out, nullptr) << a.stack();
        bytes.assign(out, out + size);
        depcxtfree(a.context, 0, out);
    }
    Copies b;
    dep_progunit *u = depepdecode(b.context, b.session, nullptr, bytes.data(), 0, 0);
    ASSERT_NE(u, nullptr) << b.stack();
    library_unit *code = b.code(u);
    ASSERT_NE(code, nullptr);
    ASSERT_NE(code->root, 0u);
    const paged_part *refs = &code->tree[TREE_REFS];
    int elsewhere = 0;
    for (uint32_t i = 1; i < refs->length / 4; ++i) {
        const uint32_t v = bpa_get32(refs, i);
        if ((v >> 16) == 0xFFFF)
            continue;
        library_unit *target = qro_unit(b.session, static_cast<int32_t>(v >> 16));
        ASSERT_NE(target, nullptr) << std::hex << v;
        EXPECT_NE(target->root, 0u) << std::hex << v;
        EXPECT_LT(v & 0xFFFF, bpa_count(&target->tree[TREE_KINDS])) << std::hex << v;
        elsewhere += static_cast<int32_t>(v >> 16) != code->slot;
    }
    EXPECT_GT(elsewhere, 0);
    EXPECT_EQ(b.run(u), DEPXC_COMPLETED);
    // The session's later compiles analyse against the tree the image was read with.
    const HostSession::Outcome later = b.HostSession::run(
        "DECLARE x NUMBER := 2; s VARCHAR(5);\nBEGIN\n s := TO_CHAR(x + 1);\n"
        " IF s <> '3' THEN RAISE VALUE_ERROR; END IF;\nEND;");
    EXPECT_EQ(later.compiled, 0u);
    EXPECT_EQ(later.state, DEPXC_COMPLETED);
    EXPECT_EQ(deppudestroy(b.context, u), 0u);
}

// Applying text to a unit loaded from a file makes it the session's: it lets the file location
// go for a new one of the common area's default kind with object code 2, which the next apply
// keeps.
TEST(OpenCopies, AnAppliedUnitComesFromTheSession)
{
    Copies h;
    ca_context *c = h.context;
    cael_attributes made{};
    made.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS;
    made.kind = CAELD_DIRECTORY;
    made.element_class = DEPPU_LOCATION_LIBRARY;
    ca_element *file = caelcreate(c, &made);
    deppu_request r{};
    r.mask1 = 0x1 | DEPCX_MASK1_PRESENT;
    r.mask2 = 0x8;
    r.main_text = const_cast<char *>(kFirst.c_str());
    r.location = file;
    dep_progunit *base = deppucreate(c, h.session, &r);
    ASSERT_NE(base, nullptr) << h.stack();
    auto where = [&](uint32_t &kind, uint32_t &object_code) {
        deppu_request g{};
        g.mask1 = DEPCX_MASK1_PRESENT;
        g.mask2 = 0x8;
        EXPECT_EQ(deppuget(c, base, &g), 0u);
        cael_attributes a{};
        a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS;
        if (g.location)
            caelget(c, g.location, &a);
        kind = a.kind;
        object_code = a.element_class;
        return g.location;
    };
    ca_element *session_location = nullptr;
    for (const std::string &text : {kSecond, kThird}) {
        dep_progunit *copy = deppuopen(c, base);
        ASSERT_NE(copy, nullptr) << h.stack();
        ASSERT_EQ(h.set_source(copy, text), 0u);
        ASSERT_EQ(deppuaccept(c, copy), 0u) << h.stack();
        uint32_t kind = 0, object_code = 0;
        ca_element *now = where(kind, object_code);
        EXPECT_EQ(kind, CAELD_DEFAULT);
        EXPECT_EQ(object_code, DEPPU_LOCATION_SESSION);
        EXPECT_EQ(now->reference.count, 1);
        if (session_location) {
            EXPECT_EQ(now, session_location);
        }
        session_location = now;
        EXPECT_EQ(h.source(base), text);
    }
    EXPECT_EQ(file->reference.count, 1);
    EXPECT_EQ(deppudestroy(c, base), 0u);
    caeldestroy(c, file);
}
