// Namespaces: paths with quoted names, duplicates, destroying the current one, lookup by a
// name object and matching units by kind.
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The mask1 bit picks the field that the call fills in, here bit 3 for the root; mask0 has to
// announce that mask1 is in use.
dep_namespace *root_of(ModelSession &m)
{
    depcx_request q{};
    q.mask0 = DEPCX_MASK1_PRESENT;
    q.mask1 = 1u << 3;
    depcxget(m.session, &q);
    return q.root_namespace;
}

// Asks the session anew on each call, so a test can compare the answers before and after a
// destroy.
dep_namespace *current_of(ModelSession &m)
{
    depcx_request q{};
    q.mask0 = DEPCX_MASK1_PRESENT;
    q.mask1 = 1u << 1;
    depcxget(m.session, &q);
    return q.current_namespace;
}

// The parent bit is set only for a non-null parent, while the name bit is always set. Requests
// that leave out the name therefore have to be built by hand, as CreationRules does.
dep_namespace *make(ModelSession &m, dep_namespace *parent, const char *name)
{
    depns_request r{};
    r.mask = 0x1 | (parent ? 0x4 : 0);
    r.name = const_cast<char *>(name);
    r.parent = parent;
    return depnscreate(m.context, m.session, &r);
}

// The path and its length come from two separate requests, so the tests check that the reported
// length agrees with the text by rule, not by strlen. A null path becomes an empty string.
std::string path_of(ModelSession &m, dep_namespace *ns, uint32_t *size)
{
    depns_request r{};
    r.mask = 0x800;
    EXPECT_EQ(depnsget(m.context, ns, &r), 0u);
    std::string path = r.path ? r.path : "";
    // The text has been copied into the std::string by now, so the buffer can be released.
    depcxtfree(m.context, 0, r.path);
    depns_request s{};
    s.mask = 0x2000;
    depnsget(m.context, ns, &s);
    *size = s.path_length;
    return path;
}

// The unit is placed by target_namespace, so callers need not make ns current first.
dep_progunit *unit(ModelSession &m, dep_namespace *ns, const char *name, uint32_t kind)
{
    deppu_request r{};
    r.mask1 = 0x80000000u | 0x4000 | 0x10000;
    r.mask2 = 0x800000;
    r.name = const_cast<char *>(name);
    r.kind = kind;
    r.target_namespace = ns;
    return deppucreate(m.context, m.session, &r);
}

} // namespace

TEST(Namespace, PathsQuoteNamesThatAreNotPlainSqlNames)
{
    ModelSession m;
    dep_namespace *sales = make(m, root_of(m), "SALES");
    dep_namespace *spaced = make(m, sales, "a b");
    ASSERT_NE(spaced, nullptr);
    struct Case {
        dep_namespace *ns;
        const char *path;
        // Each level counts 1 for the slash, 2 for possible quotes and the length of the name,
        // whether or not quotes are used. /SALES/EMP has 10 characters but reports 8 + 6 = 14, the
        // same as /SALES/"a b" with its 12. The root reports 0 although its path is one slash.
        uint32_t size;
    } cases[] = {
        {root_of(m), "/", 0},
        {sales, "/SALES", 1 + 2 + 5},
        {spaced, "/SALES/\"a b\"", 1 + 2 + 5 + 1 + 2 + 3},
        {make(m, sales, "EMP"), "/SALES/EMP", 1 + 2 + 5 + 1 + 2 + 3},
        {make(m, sales, "x$1#_"), "/SALES/x$1#_", 1 + 2 + 5 + 1 + 2 + 5},
        {make(m, sales, "SELECT"), "/SALES/\"SELECT\"", 1 + 2 + 5 + 1 + 2 + 6},
        {make(m, sales, "9LIVES"), "/SALES/\"9LIVES\"", 1 + 2 + 5 + 1 + 2 + 6},
        {make(m, sales, "a.b"), "/SALES/\"a.b\"", 1 + 2 + 5 + 1 + 2 + 3},
    };
    for (const Case &c : cases) {
        uint32_t size = 0;
        EXPECT_EQ(path_of(m, c.ns, &size), c.path);
        EXPECT_EQ(size, c.size) << c.path;
    }
    // A plain SQL name is one identifier token of name characters, and no keyword.
    for (const char *plain : {"EMP", "emp_2", "A$B#"})
        EXPECT_EQ(dexstissql(m.context, plain), 1) << plain;
    // Each entry breaks one part of the rule: no token at all, two tokens, a keyword, quotes
    // already present, or characters outside a name.
    for (const char *quoted : {"", "a b", "FROM", "\"EMP\"", "e-mail", "x;"})
        EXPECT_EQ(dexstissql(m.context, quoted), 0) << quoted;
    // Null gets the same answer as a name that needs quotes.
    EXPECT_EQ(dexstissql(m.context, nullptr), 0);
}

TEST(Namespace, CreationRules)
{
    ModelSession m;
    dep_namespace *root = root_of(m);
    ASSERT_NE(make(m, root, "FORM1"), nullptr);
    struct Case {
        const char *what;
        // 0x1 supplies the name and 0x4 the parent. Leaving one out competes with the root, which
        // already is the nameless and parentless namespace.
        uint32_t mask;
        const char *name;
        dep_namespace *parent;
        uint32_t error;
    } cases[] = {
        {"duplicate under one parent", 0x5, "FORM1", root, DEPNS_ERR_DUPLICATE},
        {"second nameless namespace", 0x4, nullptr, root, DEPNS_ERR_NAMELESS},
        {"second parentless namespace", 0x1, "LOOSE", nullptr, DEPNS_ERR_PARENTLESS},
    };
    for (const Case &c : cases) {
        depns_request r{};
        r.mask = c.mask;
        r.name = const_cast<char *>(c.name);
        r.parent = c.parent;
        // Clearing first makes the code read below belong to this case and not to the one before
        // it.
        caxerclear(m.context);
        EXPECT_EQ(depnscreate(m.context, m.session, &r), nullptr) << c.what;
        EXPECT_EQ(caxercode(m.context), c.error) << c.what;
    }
    // The same name under another parent is fine; a rename onto a sibling's name is not.
    int32_t before = caxernerrors(m.context);
    dep_namespace *other = make(m, root, "FORM2");
    // The last failing case left its error in the context, so success shows as an unchanged error
    // count, not as a zero code.
    EXPECT_EQ(caxernerrors(m.context), before);
    ASSERT_NE(other, nullptr) << std::hex << caxercode(m.context);
    EXPECT_NE(make(m, other, "FORM1"), nullptr);
    depns_request rename{};
    rename.mask = 0x1;
    rename.name = const_cast<char *>("FORM1");
    EXPECT_EQ(depnsset(m.context, other, &rename), DEPNS_ERR_DUPLICATE);
    // The parent is fixed at creation: a set request with the parent bit is refused, here with a
    // null parent.
    depns_request parent{};
    parent.mask = 0x4;
    EXPECT_EQ(depnsset(m.context, other, &parent), DEPNS_ERR_READ_ONLY);
    EXPECT_EQ(depnsset(m.context, nullptr, &rename), DEPNS_ERR_SET_NONE);
    EXPECT_EQ(depnsget(m.context, nullptr, &rename), DEPNS_ERR_GET_NONE);
}

TEST(Namespace, DestroyingTheCurrentNamespaceMakesItsParentCurrentFirst)
{
    ModelSession m;
    dep_namespace *report = make(m, root_of(m), "REPORT");
    dep_namespace *inner = make(m, report, "INNER");
    // The inner namespace has to be current, or destroying it would have no reason to move the
    // current one.
    ASSERT_EQ(depnscurrent(m.context, inner), 0u);
    ASSERT_EQ(current_of(m), inner);
    std::vector<std::pair<uintptr_t, uint32_t>> events;
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_CLIENT;
    watch.event_mask = 0xFF;
    // The lambda captures nothing, so that it can serve as a plain function pointer; the vector
    // reaches it through the client value.
    watch.callback = [](ca_context *, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client) -> uint32_t {
        reinterpret_cast<std::vector<std::pair<uintptr_t, uint32_t>> *>(client)->push_back({argument, events});
        return 0;
    };
    watch.client = reinterpret_cast<uintptr_t>(&events);
    depns_request obs{};
    obs.mask = 0x8;
    depnsget(m.context, report, &obs);
    // The observer joins the list of the parent, not of the namespace being destroyed, and only
    // after inner became current. The first recorded event therefore comes from the destroy below.
    caobappend(m.context, obs.observers, &watch);

    EXPECT_EQ(depnsdestroy(m.context, inner), 0u);
    EXPECT_EQ(current_of(m), report);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].second, 2u);  // the parent was made current
    // Destroying a parent takes its children with it.
    dep_namespace *a = make(m, report, "A");
    make(m, a, "B");
    // REPORT is current and holds A, which holds B, so the whole subtree goes and the root becomes
    // current.
    EXPECT_EQ(depnsdestroy(m.context, report), 0u);
    EXPECT_EQ(current_of(m), root_of(m));
    EXPECT_EQ(depnsdestroy(m.context, nullptr), 0u);
}

TEST(Namespace, FindFollowsANameObjectFoldingOnlyTheMarkedParts)
{
    ModelSession m;
    dep_namespace *sales = make(m, root_of(m), "SALES");
    dep_namespace *q1 = make(m, sales, "q1");
    const char *parts[] = {"sales", "q1"};
    // Bit i of the last field folds part i. With 0x1 "sales" becomes SALES and "q1" stays as it
    // is, which matches; 0x3 below also turns it into Q1, which does not exist.
    dep_symbol_name folded{1, 2, parts, 0x1};
    EXPECT_EQ(depnsfind(m.context, m.session, &folded), q1);
    dep_symbol_name all_folded{1, 2, parts, 0x3};
    EXPECT_EQ(depnsfind(m.context, m.session, &all_folded), nullptr);
    const char *relative[] = {"q1"};
    depnscurrent(m.context, sales);
    // With the first field 0 the search starts at the current namespace, so SALES must be made
    // current before this lookup.
    dep_symbol_name from_current{0, 1, relative, 0};
    EXPECT_EQ(depnsfind(m.context, m.session, &from_current), q1);
}

TEST(Namespace, ANamespacesNameObjectFindsItFromAnywhere)
{
    ModelSession m;
    dep_namespace *sales = make(m, root_of(m), "SALES");
    dep_namespace *q1 = make(m, sales, "q1");
    dep_namespace *other = make(m, root_of(m), "OTHER");
    struct Case {
        dep_namespace *ns;
        std::vector<std::string> parts;
    } cases[] = {{q1, {"SALES", "q1"}}, {sales, {"SALES"}}, {root_of(m), {}}};
    // With OTHER current, a name resolved relative to the current namespace would miss SALES and
    // q1.
    depnscurrent(m.context, other);
    for (const Case &k : cases) {
        dep_symbol_name *name = depns2sn(m.context, k.ns);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->absolute, 1);
        EXPECT_EQ(name->fold, 0u);
        // The parts are copied into strings for the comparison. The root has a count of 0, which
        // gives an empty vector.
        EXPECT_EQ(std::vector<std::string>(name->parts, name->parts + name->count), k.parts);
        EXPECT_EQ(depnsfind(m.context, m.session, name), k.ns);
        EXPECT_EQ(deisndestroy(m.context, name), 0u);
    }
}

TEST(Namespace, MatchWithSpecificationSelectorPutsSpecificationsFirst)
{
    ModelSession m;
    dep_namespace *ns = make(m, root_of(m), "LIB");
    // The body is created before its specification on purpose. The list grows as body; spec, body;
    // spec, body, block; and finally fspec, spec, body, block.
    dep_progunit *body = unit(m, ns, "PKG", DEP_KIND_PACKAGE_BODY);
    dep_progunit *spec = unit(m, ns, "PKG", DEP_KIND_PACKAGE_SPEC);
    dep_progunit *block = unit(m, ns, "ANON", DEP_KIND_BLOCK);
    dep_progunit *fspec = unit(m, ns, "F", DEP_KIND_FUNCTION_SPEC);
    ca_list *all = depns03pumtch(m.session, ns, "*", 512);
    ASSERT_NE(all, nullptr);
    std::vector<dep_progunit *> order;
    for (int32_t i = 0; i < calpnitems(m.context, all); ++i)
        order.push_back(reinterpret_cast<dep_progunit *>(calpitem(m.context, all, i)));
    // Specifications enter a namespace at its front, the newest first.
    EXPECT_EQ(order, (std::vector<dep_progunit *>{fspec, spec, body, block}));
    // Only the list is given up here; the units stay in the namespace, as the next lookup shows.
    calpdestroy(m.context, all);
    // The specification of the same name stands earlier in the namespace, so the selector 256 and
    // not the position decides.
    EXPECT_EQ(depns05pufind(m.session, ns, "PKG", 256), body);
    EXPECT_EQ(depns05pufind(m.session, ns, "pkg", 254), nullptr);  // names compare exactly
    // No match gives a null list, not an empty one.
    EXPECT_EQ(depns03pumtch(m.session, ns, "NONE", 254), nullptr);
}

TEST(Namespace, FreeLibraryNameSkipsNamesThatUnitsUse)
{
    ModelSession m;
    // The identifier counter gives 2 first, so LIB_002 is the first candidate.
    unit(m, root_of(m), "LIB_002", DEP_KIND_PACKAGE_SPEC);
    // LIB_002 is taken, so the counter moves on to 3, written with three digits.
    char *name = depnsgname(m.context, m.session);
    EXPECT_STREQ(name, "LIB_003");
    depcxtfree(m.context, 0, name);
}

// A namespace's runtime library tells its kind, name and the kind's text; a child's library
// is made with kind 0 under a generated name.
TEST(Namespaces, RuntimeLibrariesTellKindNameAndKindText)
{
    ModelSession m;
    dep_namespace *child = make(m, root_of(m), "SALES");
    ASSERT_NE(child, nullptr);
    // Fetches the library handle that the namespace holds, so both cases query the library made
    // for them.
    auto library_of = [&](dep_namespace *ns) {
        depns_request r{};
        r.mask = 0x80;
        depnsget(m.context, ns, &r);
        return r.runtime_library;
    };
    struct Case {
        dep_namespace *ns;
        uint32_t kind;
        const char *text;
    } cases[] = {{root_of(m), 3, "Library"}, {child, 0, "Other"}};
    for (const Case &k : cases) {
        // The kind text is written into this caller's buffer, whose size goes along in the
        // request; "Library" needs 8 bytes with its terminator.
        char text[16];
        depdr_request r{};
        r.mask = 0x01 | 0x02 | 0x08;
        r.kind_text = text;
        r.kind_text_length = sizeof text;
        ASSERT_EQ(depdrget(m.context, m.session, library_of(k.ns), &r), 0u);
        EXPECT_EQ(r.kind, k.kind);
        EXPECT_STREQ(text, k.text);
        ASSERT_NE(r.name, nullptr);
        // A second request asks for the lengths alone, with no buffer. They match strlen, so the
        // terminator is not counted.
        depdr_request lengths{};
        lengths.mask = 0x04 | 0x10;
        ASSERT_EQ(depdrget(m.context, m.session, library_of(k.ns), &lengths), 0u);
        EXPECT_EQ(lengths.name_length, std::strlen(r.name));
        EXPECT_EQ(lengths.kind_text_length, std::strlen(k.text));
        if (k.ns == child) {
            // A result of 0 from rfind with start position 0 means that the name begins with the
            // prefix.
            EXPECT_EQ(std::string(r.name).rfind("__DE_GEN_NS_", 0), 0u) << r.name;
        }
        // The name, unlike the kind text, is allocated for the caller and goes back through the
        // context's own free.
        m.context->free(m.context, r.name);
    }
}
