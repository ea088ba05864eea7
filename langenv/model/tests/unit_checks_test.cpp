// Program-unit bookkeeping around compiling: kinds read from unit headers, names and their
// length, the allowed kinds, name clashes between units and the size guards, with the
// session's confirmations answered by a test callback.
#include "host_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Asked {
    uint32_t message;
    std::vector<std::string> arguments;
};
std::vector<Asked> asked;
int32_t answer = 1;
uint32_t refused = 0;  // a message answered no whatever `answer` says

uint32_t confirm(ca_context *, dep_session *, uintptr_t, uint32_t message, int32_t count, const char *const *arguments,
                 int32_t *yes)
{
    Asked a{message, {}};
    for (int32_t i = 0; i < count; ++i)
        a.arguments.push_back(arguments[i] ? arguments[i] : "");
    asked.push_back(a);
    *yes = message == refused ? 0 : answer;
    return 0;
}

// A session with the compiler, the confirmations going to `confirm`; `clashes` switches the
// name-clash check on, `guard` the size guard.
struct CheckedSession : HostSession {
    CheckedSession(bool clashes, bool guard) : HostSession(nullptr)
    {
        asked.clear();
        answer = 1;
        refused = 0;
        depcx_request r{};
        r.mask0 = (1u << 18) | (1u << 30) | (guard ? static_cast<uint32_t>(DEPCX_MASK1_PRESENT) : 0u);
        r.mask1 = guard ? 1u << 15 : 0;
        r.mode_value = 1;
        r.confirm = confirm;
        r.flag08 = clashes;
        EXPECT_EQ(depcxset(session, &r), 0u);
    }
    uint32_t kind(dep_progunit *u)
    {
        deppu_request r{};
        r.mask1 = 0x10000;
        deppuget(context, u, &r);
        return r.kind;
    }
    dep_namespace *unit_namespace(dep_progunit *u)
    {
        deppu_request r{};
        r.mask1 = DEPCX_MASK1_PRESENT;
        r.mask2 = 0x800000;
        deppuget(context, u, &r);
        return r.target_namespace;
    }
    std::string name(dep_progunit *u)
    {
        char *text = nullptr;
        deppugname(context, session, u, &text);
        std::string copy = text ? text : "";
        depcxtfree(context, 0, text);
        return copy;
    }
};

TEST(UnitChecks, KindsComeFromTheUnitsHeader)
{
    struct Case {
        const char *text;
        uint32_t kind;
    } cases[] = {
        {"BEGIN NULL; END;", DEP_KIND_BLOCK},
        {"declare n number; begin null; end;", DEP_KIND_BLOCK},
        {"PACKAGE p IS x NUMBER; END;", DEP_KIND_PACKAGE_SPEC},
        {"PACKAGE BODY p IS END;", DEP_KIND_PACKAGE_BODY},
        {"-- a comment first\nFUNCTION f (a NUMBER) RETURN NUMBER;", DEP_KIND_FUNCTION_SPEC},
        {"FUNCTION f (a NUMBER) RETURN NUMBER IS BEGIN RETURN a; END;", DEP_KIND_FUNCTION_BODY},
        // AS does not end the header: the first semicolon at depth 0 (after RETURN a) does,
        // so a body written with AS reads as a specification.
        {"FUNCTION f (a NUMBER) RETURN NUMBER AS BEGIN RETURN a; END;", DEP_KIND_FUNCTION_SPEC},
        {"PROCEDURE p (a NUMBER; b NUMBER);", DEP_KIND_PROCEDURE_SPEC},
        {"PROCEDURE p (a NUMBER; b NUMBER) IS BEGIN NULL; END;", DEP_KIND_PROCEDURE_BODY},
        {"SELECT 1 FROM dual", DEP_KIND_UNKNOWN},
        {"", DEP_KIND_UNKNOWN},
    };
    CheckedSession h(false, false);
    for (const Case &k : cases) {
        EXPECT_EQ(depsptype(h.context, k.text), k.kind) << k.text;
        dep_progunit *u = h.unit(k.text);
        EXPECT_EQ(h.kind(u), k.kind) << k.text;
    }
}

TEST(UnitChecks, NamesComeFromHeadersCutToThirtyCharacters)
{
    CheckedSession h(false, false);
    EXPECT_EQ(h.name(h.unit("procedure show_total is begin null; end;")), "SHOW_TOTAL");
    EXPECT_EQ(h.name(h.unit("PACKAGE BODY \"MixedCase\" IS END;")), "MixedCase");
    const std::string thirty(30, 'A');
    EXPECT_EQ(h.name(h.unit("PROCEDURE " + thirty + " IS BEGIN NULL; END;")), thirty);
    EXPECT_EQ(h.name(h.unit("PROCEDURE " + thirty + "B IS BEGIN NULL; END;")), thirty);
    // A block has no name in its text: it gets the session's next generated name, and keeps it.
    dep_progunit *block = h.unit("BEGIN NULL; END;");
    const std::string generated = h.name(block);
    EXPECT_EQ(generated.rfind("PU_", 0), 0u) << generated;
    EXPECT_EQ(generated.size(), 6u) << generated;
    EXPECT_EQ(h.name(block), generated);

    char small[4];
    uint32_t capacity = sizeof small;
    EXPECT_EQ(depspname(h.context, "PROCEDURE long_name;", small, &capacity), nullptr);
    EXPECT_EQ(caxercode(h.context), DEPSP_ERR_CAPACITY);
    EXPECT_EQ(capacity, 10u);
    EXPECT_EQ(depspname(h.context, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(caxercode(h.context), DEPSP_ERR_NO_TEXT);
}

// One unit of a name against another of the same name, each checked from its own side.
TEST(UnitChecks, OnlyASpecificationAndItsBodyShareAName)
{
    struct Case {
        const char *own;
        const char *other;
        bool clash;
    } cases[] = {
        {"PROCEDURE x IS BEGIN NULL; END;", "PROCEDURE x;", false},
        {"PROCEDURE x;", "PROCEDURE x IS BEGIN NULL; END;", false},
        {"PACKAGE BODY x IS END;", "PACKAGE x IS END;", false},
        {"FUNCTION x RETURN NUMBER IS BEGIN RETURN 1; END;", "PROCEDURE x IS BEGIN NULL; END;", true},
        {"PROCEDURE x IS BEGIN NULL; END;", "PROCEDURE x IS BEGIN NULL; END;", true},
        {"FUNCTION x RETURN NUMBER;", "PROCEDURE x;", true},
        {"PACKAGE x IS END;", "PROCEDURE x IS BEGIN NULL; END;", true},
        {"PROCEDURE x IS BEGIN NULL; END;", "PROCEDURE y IS BEGIN NULL; END;", false},
    };
    for (const Case &k : cases) {
        CheckedSession h(true, false);
        dep_progunit *own = h.unit(k.own);
        dep_progunit *other = h.unit(k.other);
        int32_t found = -1;
        ca_list *list = nullptr;
        EXPECT_EQ(deppugclashes(h.context, h.session, own, nullptr, 0, nullptr, &found, &list), 0u);
        EXPECT_EQ(found, k.clash ? 1 : 0) << k.own << " / " << k.other;
        if (k.clash) {
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(calpnitems(h.context, list), 1);
            EXPECT_EQ(calpitem(h.context, list, 0), reinterpret_cast<uintptr_t>(other));
        }
        if (list)
            calpdestroy(h.context, list);
    }
    // A block checked against a package specification of its name finds no clash; the
    // specification checked against the block does.
    CheckedSession h(true, false);
    dep_progunit *block = h.unit("BEGIN NULL; END;");
    dep_progunit *spec = h.unit("PACKAGE " + h.name(block) + " IS END;");
    int32_t found = -1;
    EXPECT_EQ(deppugclashes(h.context, h.session, block, nullptr, 0, nullptr, &found, nullptr), 0u);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(deppugclashes(h.context, h.session, spec, nullptr, 0, nullptr, &found, nullptr), 0u);
    EXPECT_EQ(found, 1);
}

TEST(UnitChecks, CompilingAClashingUnitAsksFirst)
{
    CheckedSession h(true, false);
    const char *text = "PROCEDURE twice IS BEGIN NULL; END;";
    dep_progunit *first = h.unit(text);
    ASSERT_EQ(deppucompile(h.context, first), 0u) << h.messages(first);
    EXPECT_TRUE(asked.empty());
    dep_progunit *second = h.unit(text);
    answer = 0;
    EXPECT_EQ(deppucompile(h.context, second), 3u);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, DEPPU_ASK_CLASH);
    EXPECT_EQ(asked[0].arguments, std::vector<std::string>{"TWICE"});
    answer = 1;
    EXPECT_EQ(deppucompile(h.context, second), 0u);

    // Removing the clash from the list: the user agrees once for all, the other unit goes.
    int32_t found = 0, declined = 0;
    ca_list *list = nullptr;
    ASSERT_EQ(deppugclashes(h.context, h.session, second, nullptr, 0, nullptr, &found, &list), 0u);
    ASSERT_NE(list, nullptr);
    asked.clear();
    EXPECT_EQ(deppurmclashes(h.context, h.session, list, h.unit_namespace(second), "TWICE", 1, &declined), 0u);
    EXPECT_EQ(declined, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, DEPPU_ASK_CLASH_HERE);
    calpdestroy(h.context, list);
    list = nullptr;
    ASSERT_EQ(deppugclashes(h.context, h.session, second, nullptr, 0, nullptr, &found, &list), 0u);
    EXPECT_EQ(found, 0);

    // Without the session's clash check units of one name compile side by side.
    CheckedSession plain(false, false);
    ASSERT_EQ(deppucompile(plain.context, plain.unit(text)), 0u);
    EXPECT_EQ(deppucompile(plain.context, plain.unit(text)), 0u);
    EXPECT_TRUE(asked.empty());
}

TEST(UnitChecks, AllowedKindsBoundWhatAUnitMayHold)
{
    CheckedSession h(false, false);
    deppu_request r{};
    const std::string text = "PROCEDURE p IS BEGIN NULL; END;";
    r.mask1 = 0x1 | DEPCX_MASK1_PRESENT;
    r.mask2 = 0x100000;
    r.allowed_kinds = DEP_KIND_FUNCTION_BODY | DEP_KIND_FUNCTION_SPEC;
    r.main_text = const_cast<char *>(text.c_str());
    r.main_length = static_cast<uint32_t>(text.size());
    dep_progunit *u = deppucreate(h.context, h.session, &r);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(deppucompile(h.context, u), 2u);
    EXPECT_EQ(caxercode(h.context), DEPPU_ERR_KIND);
    EXPECT_EQ(h.top_parameter(), "Function");
    r.allowed_kinds = DEP_KIND_PROCEDURE_BODY;
    dep_progunit *v = deppucreate(h.context, h.session, &r);
    EXPECT_EQ(deppucompile(h.context, v), 0u) << h.messages(v);
}

// A source of exactly 90000 characters compiles without a question; one more asks, with the
// name, the length and the limit, and a refusal leaves the unit uncompiled.
TEST(UnitChecks, LongSourcesAskBeforeCompiling)
{
    CheckedSession h(false, true);
    const std::string head = "PROCEDURE big IS BEGIN NULL; END;\n";
    std::string text = head + "--" + std::string(90000 - head.size() - 3, 'x') + "\n";
    ASSERT_EQ(text.size(), 90000u);
    dep_progunit *exact = h.unit(text);
    EXPECT_EQ(deppucompile(h.context, exact), 0u) << h.messages(exact);
    EXPECT_TRUE(asked.empty());

    text.insert(head.size() + 2, "x");
    dep_progunit *longer = h.unit(text);
    answer = 0;
    EXPECT_EQ(deppucompile(h.context, longer), 3u);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, DEPPU_ASK_LONG_SOURCE);
    EXPECT_EQ(asked[0].arguments, (std::vector<std::string>{"BIG", "90001", "90000"}));
    deppu_request r{};
    r.mask1 = 0x10;
    deppuget(h.context, longer, &r);
    EXPECT_EQ(r.compiled, nullptr);
    answer = 1;
    EXPECT_EQ(deppucompile(h.context, longer), 0u);
    // Without the guard nothing is asked.
    CheckedSession plain(false, false);
    EXPECT_EQ(deppucompile(plain.context, plain.unit(text)), 0u);
    EXPECT_TRUE(asked.empty());
}

// With the size guard the code is measured in encoded form; code the engine cannot encode
// at all fails the compile (the sanitizer checks that the half-written image is freed).
TEST(UnitChecks, CodeTooLargeToEncodeFailsTheGuardedCompile)
{
    CheckedSession h(false, true);
    std::string text = "PROCEDURE huge IS\n s VARCHAR2(300);\nBEGIN\n";
    for (int i = 0; i < 800; ++i)
        text += " s := '" + std::to_string(i) + std::string(290, 'x') + "';\n";
    text += "END;\n";
    dep_progunit *u = h.unit(text);
    EXPECT_EQ(deppucompile(h.context, u), 2u) << h.messages(u);
    EXPECT_EQ(caxercode(h.context), DEPLU_ERR_FLATTEN);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, DEPPU_ASK_LONG_SOURCE);
    deppu_request r{};
    r.mask1 = 0x10;
    deppuget(h.context, u, &r);
    EXPECT_EQ(r.compiled, nullptr);
}

} // namespace

namespace {

std::vector<uint32_t> unit_events;
uint32_t note_unit_event(ca_context *, uintptr_t, uint32_t event, uintptr_t, uintptr_t)
{
    unit_events.push_back(event);
    return 0;
}

// New text through a set call: classified again, the code it had let go, the unit marked
// modified, its observers told of the kind, the texts and the name changing.
TEST(UnitChecks, NewTextReclassifiesAndInvalidatesTheUnit)
{
    CheckedSession h(true, false);
    dep_progunit *u = h.unit("PROCEDURE first IS BEGIN NULL; END;");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    deppu_request g{};
    g.mask1 = 0x80000;
    deppuget(h.context, u, &g);
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    watch.event_mask = 0xFFFFFFFFu;
    watch.callback = note_unit_event;
    watch.key = 1;
    ASSERT_EQ(caobappend(h.context, g.observers, &watch), 0u);
    unit_events.clear();

    const std::string text = "FUNCTION second RETURN NUMBER IS BEGIN RETURN 2; END;";
    deppu_request r{};
    r.mask1 = 0x1;
    r.main_text = const_cast<char *>(text.c_str());
    EXPECT_EQ(deppuset(h.context, u, &r), 0u);
    EXPECT_EQ(h.kind(u), DEP_KIND_FUNCTION_BODY);
    EXPECT_EQ(h.name(u), "SECOND");
    deppu_request after{};
    after.mask1 = 0x10 | 0x100000;
    deppuget(h.context, u, &after);
    EXPECT_EQ(after.compiled, nullptr);
    EXPECT_EQ(after.modified, 1);
    // The set's events, then event 1 of each get that read the kind and the modified flag.
    EXPECT_EQ(unit_events, (std::vector<uint32_t>{1024, 4, 65536, 2, 32768, 1, 1}));

    // A text of a kind the unit may not hold is refused and leaves the unit as it was.
    deppu_request k{};
    k.mask1 = DEPCX_MASK1_PRESENT | 0x1;
    k.mask2 = 0x100000;
    k.allowed_kinds = DEP_KIND_FUNCTION_BODY;
    const std::string block = "BEGIN NULL; END;";
    k.main_text = const_cast<char *>(block.c_str());
    EXPECT_EQ(deppuset(h.context, u, &k), 2u);
    EXPECT_EQ(caxercode(h.context), DEPPU_ERR_KIND);
    EXPECT_EQ(h.kind(u), DEP_KIND_FUNCTION_BODY);

    // The refused call kept its allowed kinds (fields before the failure stay set). Taking the
    // name of another body asks; declined, nothing changes.
    dep_progunit *other = h.unit("PROCEDURE third IS BEGIN NULL; END;");
    ASSERT_NE(other, nullptr);
    const std::string clash = "FUNCTION third RETURN NUMBER IS BEGIN RETURN 3; END;";
    deppu_request c{};
    c.mask1 = 0x1;
    c.main_text = const_cast<char *>(clash.c_str());
    answer = 0;
    asked.clear();
    EXPECT_EQ(deppuset(h.context, u, &c), 3u);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, DEPPU_ASK_CLASH_HERE);
    EXPECT_EQ(h.name(u), "SECOND");
    caobremove(h.context, g.observers, 1);
}

} // namespace

// Read-only and protected units, the keep flag, the owner library, the host words and the
// property list made on first request.
TEST(UnitChecks, AProtectedUnitTakesNewTextOnlyFromItsOwnerLibrary)
{
    CheckedSession h(false, false);
    deppu_request c{};
    const std::string first = "PROCEDURE first IS BEGIN NULL; END;";
    c.mask1 = DEPCX_MASK1_PRESENT | 0x1;
    c.mask2 = 0x400;
    c.main_text = const_cast<char *>(first.c_str());
    c.main_length = static_cast<uint32_t>(first.size());
    c.host_flag = 1;
    dep_progunit *u = deppucreate(h.context, h.session, &c);
    ASSERT_NE(u, nullptr);
    auto flags = [&] {
        deppu_request g{};
        g.mask1 = DEPCX_MASK1_PRESENT;
        g.mask2 = 0x400 | 0x800 | 0x80000 | 0x2000000 | 0x4000000;
        EXPECT_EQ(deppuget(h.context, u, &g), 0u);
        return std::vector<uintptr_t>{static_cast<uintptr_t>(g.host_flag), static_cast<uintptr_t>(g.keep),
                                      static_cast<uintptr_t>(g.host_flag2), g.host_user_data,
                                      g.host_attributes[0]};
    };
    auto set_text = [&](const std::string &text) {
        deppu_request s{};
        s.mask1 = 0x1;
        s.main_text = const_cast<char *>(text.c_str());
        return deppuset(h.context, u, &s);
    };
    auto source = [&] {
        deppu_request g{};
        g.mask1 = 0x1;
        deppuget(h.context, u, &g);
        std::string text = g.main_text ? g.main_text : "";
        deppufreerequest(h.context, &g);
        return text;
    };
    // Created read-only, the unit is protected too (host words default to 0x40000000).
    EXPECT_EQ(flags(), (std::vector<uintptr_t>{1, 0, 1, 0, 0x40000000u}));
    caxerclear(h.context);
    EXPECT_EQ(set_text("PROCEDURE second IS BEGIN NULL; END;"), 2u);
    EXPECT_EQ(caxercode(h.context), DEPPU_ERR_PROTECTED);
    EXPECT_EQ(source(), first);

    // Clearing read-only leaves it protected; keep and the host words are plain values.
    deppu_request s{};
    s.mask1 = DEPCX_MASK1_PRESENT;
    s.mask2 = 0x400 | 0x800 | 0x4000000;
    s.host_flag = 0;
    s.keep = 1;
    s.host_attributes[0] = 7;
    s.host_attributes[1] = 8;
    ASSERT_EQ(deppuset(h.context, u, &s), 0u);
    EXPECT_EQ(flags(), (std::vector<uintptr_t>{0, 1, 1, 0, 7}));
    EXPECT_EQ(set_text("PROCEDURE second IS BEGIN NULL; END;"), 2u);

    // Owned by a library it takes the text, and afterwards belongs to no library and is
    // no longer protected.
    deppu_request o{};
    o.mask1 = DEPCX_MASK1_PRESENT;
    o.mask2 = 0x2000000;
    o.host_user_data = 0x5150;
    ASSERT_EQ(deppuset(h.context, u, &o), 0u);
    EXPECT_EQ(flags(), (std::vector<uintptr_t>{0, 1, 1, 0x5150, 7}));
    EXPECT_EQ(set_text("PROCEDURE second IS BEGIN NULL; END;"), 0u);
    EXPECT_EQ(source(), "PROCEDURE second IS BEGIN NULL; END;");
    EXPECT_EQ(flags(), (std::vector<uintptr_t>{0, 1, 0, 0, 7}));

    // Setting read-only again protects it again.
    s.mask2 = 0x400;
    s.host_flag = 1;
    ASSERT_EQ(deppuset(h.context, u, &s), 0u);
    EXPECT_EQ(flags()[2], 1u);

    // The property list is made on the first request and kept, with its values, until the
    // unit goes.
    deppu_request p{};
    p.mask1 = DEPCX_MASK1_PRESENT;
    p.mask2 = 0x80;
    ASSERT_EQ(deppuget(h.context, u, &p), 0u);
    ASSERT_NE(p.properties, nullptr);
    ASSERT_EQ(dexprset(h.context, p.properties, 3, 33, nullptr), 0u);
    deppu_request again{};
    again.mask1 = DEPCX_MASK1_PRESENT;
    again.mask2 = 0x80;
    ASSERT_EQ(deppuget(h.context, u, &again), 0u);
    EXPECT_EQ(again.properties, p.properties);
    uintptr_t value = 0;
    int32_t found = 0;
    ASSERT_EQ(dexprget(h.context, again.properties, 3, &value, &found), 0u);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(value, 33u);
    EXPECT_EQ(deppudestroy(h.context, u), 0u);
}

namespace {

// A host that keeps trigger bodies as bare statements: its wrapper hook makes each a
// procedure named after the unit's client value; a text holding "forbidden" is refused.
uint32_t wrap_trigger(ca_context *c, dep_progunit *, const char *source, char **prefix, char **suffix)
{
    if (std::string(source).find("forbidden") != std::string::npos)
        return 1;
    const std::string head = "PROCEDURE trig IS\nBEGIN\n";
    const std::string tail = "END;\n";
    *prefix = static_cast<char *>(c->allocate(c, head.size() + 1));
    *suffix = static_cast<char *>(c->allocate(c, tail.size() + 1));
    std::memcpy(*prefix, head.c_str(), head.size() + 1);
    std::memcpy(*suffix, tail.c_str(), tail.size() + 1);
    return 0;
}

// The base unit's wrapper hook puts every new source text into its prefix and suffix: on
// create and set, for an open copy too; the unit is classified and compiled whole.
TEST(UnitChecks, WrapperHookWrapsEveryNewSourceText)
{
    HostSession h(nullptr);
    deppu_request r{};
    r.mask1 = 0x1 | DEPCX_MASK1_PRESENT;
    r.mask2 = 0x100;
    r.main_text = const_cast<char *>(" NULL;\n");
    r.main_length = 7;
    r.wrapper_hook = wrap_trigger;
    dep_progunit *u = deppucreate(h.context, h.session, &r);
    ASSERT_NE(u, nullptr) << h.stack();
    auto texts = [&](dep_progunit *unit) {
        deppu_request g{};
        g.mask1 = 0x1 | 0x100 | 0x400 | 0x10000 | DEPCX_MASK1_PRESENT;
        g.mask2 = 0x100;
        EXPECT_EQ(deppuget(h.context, unit, &g), 0u);
        char *name = nullptr;
        deppugname(h.context, h.session, unit, &name);
        std::string all = std::string(g.head_text ? g.head_text : "") + "|" + (g.main_text ? g.main_text : "") + "|" +
                          (g.tail_text ? g.tail_text : "") + "|" + (name ? name : "") + "|" + std::to_string(g.kind);
        EXPECT_EQ(g.wrapper_hook, wrap_trigger);
        for (char *t : {g.head_text, g.main_text, g.tail_text, name})
            if (t)
                h.context->free(h.context, t);
        return all;
    };
    EXPECT_EQ(texts(u), "PROCEDURE trig IS\nBEGIN\n| NULL;\n|END;\n|TRIG|128");
    EXPECT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);

    struct Case {
        const char *source;
        uint32_t result;
        const char *main;  // the source the unit keeps
    } cases[] = {{" DBMS_NOTHING := 1;\n", 0, " DBMS_NOTHING := 1;\n"}, {" forbidden;\n", 2, " DBMS_NOTHING := 1;\n"}};
    for (const Case &k : cases) {
        deppu_request s{};
        s.mask1 = 0x1;
        s.main_text = const_cast<char *>(k.source);
        EXPECT_EQ(deppuset(h.context, u, &s), k.result) << k.source;
        EXPECT_EQ(texts(u), std::string("PROCEDURE trig IS\nBEGIN\n|") + k.main + "|END;\n|TRIG|128");
    }

    // An open copy is wrapped by its base unit's hook.
    dep_progunit *copy = deppuopen(h.context, u);
    ASSERT_NE(copy, nullptr) << h.stack();
    deppu_request s{};
    s.mask1 = 0x1;
    s.main_text = const_cast<char *>(" RETURN;\n");
    ASSERT_EQ(deppuset(h.context, copy, &s), 0u) << h.stack();
    EXPECT_EQ(texts(copy), "PROCEDURE trig IS\nBEGIN\n| RETURN;\n|END;\n|TRIG|128");
    EXPECT_EQ(deppucancel(h.context, copy), 0u);

    // Without the hook a new text stands as given, between the prefix and suffix it has.
    deppu_request off{};
    off.mask1 = 0x1 | DEPCX_MASK1_PRESENT;
    off.mask2 = 0x100;
    off.main_text = const_cast<char *>(" NULL;\n");
    ASSERT_EQ(deppuset(h.context, u, &off), 0u);
    deppu_request g{};
    g.mask1 = DEPCX_MASK1_PRESENT;
    g.mask2 = 0x100;
    ASSERT_EQ(deppuget(h.context, u, &g), 0u);
    EXPECT_EQ(g.wrapper_hook, nullptr);
    deppudestroy(h.context, u);
}

} // namespace

namespace {

// A unit's one-line description names it and its kind, marked while it has no code; it
// comes whole, into a caller's buffer cut to its room, or as its length alone.
TEST(UnitChecks, DescriptionNamesTheUnitAndItsKindAndMarksOneWithoutCode)
{
    HostSession h(nullptr);
    dep_progunit *u = h.unit("PROCEDURE p IS\nBEGIN\n NULL;\nEND;\n");
    auto described = [&](uint32_t mask2, uint32_t capacity) {
        char buffer[64] = {};
        deppu_request g{};
        g.mask1 = DEPCX_MASK1_PRESENT;
        g.mask2 = mask2;
        if (mask2 & 0x400000) {
            g.description = buffer;
            g.description_length = capacity;
        }
        EXPECT_EQ(deppuget(h.context, u, &g), 0u) << h.stack();
        std::string text = g.description ? g.description : "";
        if (g.description && g.description != buffer)
            h.context->free(h.context, g.description);
        return text + "|" + std::to_string(g.description_length);
    };
    struct Case {
        bool compiled;
        uint32_t mask2, capacity;
        const char *expected;
    } cases[] = {
        {false, 0x200000, 0, "*P (not compiled), Procedure Body|33"},
        {false, 0x200000 | 0x400000, 4, "*P (|4"},
        {false, 0x400000, 0, "|33"},
        {true, 0x200000, 0, "P, Procedure Body|17"},
    };
    for (const Case &k : cases) {
        if (k.compiled) {
            ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
        }
        EXPECT_EQ(described(k.mask2, k.capacity), k.expected);
    }
    deppudestroy(h.context, u);
}

} // namespace

namespace {

// An editor holding a unit's text apart writes it back when it hears event 1.
std::string edited;
int32_t write_backs = 0;
uint32_t write_back(ca_context *c, uintptr_t key, uint32_t event, uintptr_t unit, uintptr_t)
{
    if (event != 1 || edited.empty())
        return 0;
    ++write_backs;
    const std::string text = std::move(edited);
    edited.clear();
    deppu_request s{};
    s.mask1 = 0x1 | 0x8000000;
    s.main_text = const_cast<char *>(text.c_str());
    s.suppressed_events = 1;  // its own write is no reason to be asked again
    return key && deppuset(c, reinterpret_cast<dep_progunit *>(unit), &s) == 0 ? 0 : 1;
}

// A get that reads the unit's text, name or kind lets an open editor write its text back
// first; a get of other fields does not ask it.
TEST(UnitChecks, GetLetsAnEditorWriteItsTextBackFirst)
{
    HostSession h(nullptr);
    dep_progunit *u = h.unit("PROCEDURE p IS\nBEGIN\n NULL;\nEND;\n");
    deppu_request g{};
    g.mask1 = 0x80000;
    ASSERT_EQ(deppuget(h.context, u, &g), 0u);
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    watch.event_mask = 1;
    watch.callback = write_back;
    watch.key = 1;
    ASSERT_EQ(caobappend(h.context, g.observers, &watch), 0u);
    struct Case {
        uint32_t mask1;
        int32_t write_backs;
    } cases[] = {{0x40, 0}, {0x80, 0}, {0x10000, 1}, {0x2, 1}};
    for (const Case &k : cases) {
        edited = "PROCEDURE q IS\nBEGIN\n NULL;\nEND;\n";
        write_backs = 0;
        deppu_request r{};
        r.mask1 = k.mask1;
        ASSERT_EQ(deppuget(h.context, u, &r), 0u) << k.mask1;
        EXPECT_EQ(write_backs, k.write_backs) << k.mask1;
    }
    char *name = nullptr;
    deppugname(h.context, h.session, u, &name);
    EXPECT_STREQ(name, "Q");
    h.context->free(h.context, name);
    edited.clear();
    caobremove(h.context, g.observers, 1);
    deppudestroy(h.context, u);
}

} // namespace

namespace {

// A location record of the common area: where a unit was loaded from.
ca_element *location(ca_context *c, uint32_t kind, uint32_t object_code)
{
    cael_attributes a{};
    a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS;
    a.kind = kind;
    a.element_class = object_code;
    return caelcreate(c, &a);
}

int32_t references(ca_context *c, ca_element *e)
{
    camr_attributes a{};
    a.mask = 0x2;
    camrget(c, &e->reference, &a);
    return a.count;
}

ca_element *location_of(ca_context *c, dep_progunit *u)
{
    deppu_request g{};
    g.mask1 = DEPCX_MASK1_PRESENT;
    g.mask2 = 0x8;
    g.location = reinterpret_cast<ca_element *>(1);
    EXPECT_EQ(deppuget(c, u, &g), 0u);
    return g.location;
}

uint32_t set_location(ca_context *c, dep_progunit *u, ca_element *e)
{
    deppu_request s{};
    s.mask1 = DEPCX_MASK1_PRESENT;
    s.mask2 = 0x8;
    s.location = e;
    return deppuset(c, u, &s);
}

int32_t relocations = 0;
uint32_t count_relocation(ca_context *, uintptr_t, uint32_t event, uintptr_t, uintptr_t)
{
    relocations += event == 4096;
    return 0;
}

} // namespace

// A unit holds a reference of its own on the location it was given; its open copies report
// the base unit's; a new location is referenced before the old one is let go (so setting the
// same record again keeps it), observers hear event 4096, and the unit's end releases it.
TEST(UnitChecks, AUnitHoldsItsLocationByReference)
{
    HostSession h(nullptr);
    ca_context *c = h.context;
    ca_element *file = location(c, CAELD_DIRECTORY, DEPPU_LOCATION_LIBRARY);
    ca_element *typed = location(c, CAELD_DEFAULT, DEPPU_LOCATION_SESSION);
    const std::string source = "PROCEDURE p IS\nBEGIN\n NULL;\nEND;\n";
    deppu_request r{};
    r.mask1 = 0x1 | DEPCX_MASK1_PRESENT;
    r.mask2 = 0x8;
    r.main_text = const_cast<char *>(source.c_str());
    r.location = file;
    dep_progunit *u = deppucreate(c, h.session, &r);
    ASSERT_NE(u, nullptr) << h.stack();
    EXPECT_EQ(references(c, file), 2);
    EXPECT_EQ(location_of(c, u), file);

    dep_progunit *copy = deppuopen(c, u);
    ASSERT_NE(copy, nullptr) << h.stack();
    EXPECT_EQ(location_of(c, copy), file);
    caxerclear(c);
    EXPECT_EQ(set_location(c, copy, typed), 2u);
    EXPECT_EQ(caxercode(c), DEPPU_ERR_BASE_ONLY);
    EXPECT_EQ(references(c, typed), 1);
    ASSERT_EQ(deppucancel(c, copy), 0u) << h.stack();

    deppu_request g{};
    g.mask1 = 0x80000;
    ASSERT_EQ(deppuget(c, u, &g), 0u);
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    watch.event_mask = 4096;
    watch.callback = count_relocation;
    watch.key = 1;
    ASSERT_EQ(caobappend(c, g.observers, &watch), 0u);
    relocations = 0;
    struct Step {
        ca_element *given;
        int32_t file_references, typed_references;
    } steps[] = {{typed, 1, 2}, {typed, 1, 2}, {nullptr, 1, 1}, {file, 2, 1}};
    int32_t heard = 0;
    for (const Step &k : steps) {
        ASSERT_EQ(set_location(c, u, k.given), 0u) << h.stack();
        EXPECT_EQ(relocations, ++heard);
        EXPECT_EQ(location_of(c, u), k.given);
        EXPECT_EQ(references(c, file), k.file_references);
        EXPECT_EQ(references(c, typed), k.typed_references);
    }
    ASSERT_EQ(deppudestroy(c, u), 0u);
    EXPECT_EQ(references(c, file), 1);

    // A built-in unit keeps the location it has.
    deppu_request b{};
    b.mask1 = 0x1 | DEPCX_MASK1_PRESENT;
    b.mask2 = 0x200;
    b.main_text = const_cast<char *>(source.c_str());
    b.builtin = 1;
    dep_progunit *builtin = deppucreate(c, h.session, &b);
    ASSERT_NE(builtin, nullptr) << h.stack();
    caxerclear(c);
    EXPECT_EQ(set_location(c, builtin, file), 2u);
    EXPECT_EQ(caxercode(c), DEPPU_ERR_BUILTIN);
    EXPECT_EQ(location_of(c, builtin), nullptr);
    EXPECT_EQ(references(c, file), 1);
    deppudestroy(c, builtin);
    caeldestroy(c, file);
    caeldestroy(c, typed);
}

// A unit whose location has object code 1 (loaded from a library) says so at the end of its
// description, whatever the location's kind; other units do not.
TEST(UnitChecks, DescriptionNotesAUnitLoadedFromALibrary)
{
    HostSession h(nullptr);
    ca_context *c = h.context;
    dep_progunit *u = h.unit("PACKAGE k IS\n x NUMBER;\nEND;\n");
    ASSERT_NE(u, nullptr) << h.stack();
    struct Case {
        uint32_t kind, object_code;
        bool given;
        const char *expected;
    } cases[] = {
        {0, 0, false, "*K (not compiled), Package Spec"},
        {CAELD_DIRECTORY, DEPPU_LOCATION_LIBRARY, true, "*K (not compiled), Package Spec (from a library)"},
        {CAELD_DATABASE, DEPPU_LOCATION_LIBRARY, true, "*K (not compiled), Package Spec (from a library)"},
        {CAELD_DEFAULT, DEPPU_LOCATION_SESSION, true, "*K (not compiled), Package Spec"},
        {CAELD_DIRECTORY, CAELC_REPORT, true, "*K (not compiled), Package Spec"},
    };
    for (const Case &k : cases) {
        ca_element *e = k.given ? location(c, k.kind, k.object_code) : nullptr;
        ASSERT_EQ(set_location(c, u, e), 0u) << h.stack();
        if (e)
            caeldestroy(c, e);
        deppu_request g{};
        g.mask1 = DEPCX_MASK1_PRESENT;
        g.mask2 = 0x200000;
        ASSERT_EQ(deppuget(c, u, &g), 0u) << h.stack();
        EXPECT_EQ(std::string(g.description ? g.description : ""), k.expected) << k.object_code;
        c->free(c, g.description);
    }
    deppudestroy(c, u);
}
