// Compiled code kept between sessions: a later session with the same source and the same
// answers about its bind variables runs the kept code with its own values; any other answer,
// or a compile that read another unit, compiles afresh.
#include "host_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test lets a first session compile a unit on a shared cache and then gives the same text to
// a later session, so what the later one reuses comes through the cache. The hit counter tells
// reuse from a fresh compile, and the value of C or the messages tell whether the outcome is
// right. Where a case must not reuse code, the same steps run in a session without a cache, and
// the two outcomes have to be equal.
const char *const kJoin = "PROCEDURE main IS\nBEGIN\n  :C := :A || :B;\nEND;\n";

// Sessions hold the bare cache pointer, so a Cache is declared before them and is destroyed after
// them.
struct Cache {
    dep_code_cache *cache = depcodecachecreate();
    ~Cache() { depcodecachedestroy(cache); }
};

struct Variable {
    const char *name;
    int32_t type;
    uint32_t capacity;
    const char *value;  // null: no value
};

// A compiling session on the cache with the variables made in the order given.
struct Session : HostSession {
    // A null cache gives a session that compiles everything itself, which the tests use as the
    // reference. Variables are made in list order, so {b, a, c} makes B before A.
    Session(dep_code_cache *cache, std::initializer_list<Variable> variables) : HostSession(nullptr)
    {
        depcxusecodecache(session, cache);
        for (const Variable &v : variables) {
            depbv_request r{};
            r.mask = 0x1 | 0x4 | 0x100;
            r.name = const_cast<char *>(v.name);
            r.type = v.type;
            r.capacity = v.capacity;
            dep_bindvar *made = depbvcreate(context, session, &r, nullptr);
            EXPECT_NE(made, nullptr) << v.name;
            // A null value leaves the variable unset. A given value is passed without its
            // terminating zero, and one mask bit covers both value and length.
            if (made && v.value) {
                depbv_request s{};
                s.mask = 0x800;
                s.value = reinterpret_cast<uint8_t *>(const_cast<char *>(v.value));
                s.length = static_cast<uint32_t>(std::strlen(v.value));
                depbvset(context, made, &s);
            }
        }
    }
    // A variable that is missing, cannot be read or holds null comes back as the text <null>, so a
    // comparison with a real value fails instead of crashing.
    std::string value(const char *name)
    {
        dep_bindvar *v = depbvfind(context, session, name, nullptr);
        depbv_request r{};
        r.mask = 0x8 | 0x40 | 0x200;
        if (!v || depbvget(context, v, &r) != 0 || r.indicator != 0)
            return "<null>";
        return std::string(reinterpret_cast<const char *>(r.value), r.length);
    }
};

} // namespace

TEST(CodeCache, ALaterSessionRunsTheKeptCodeWithItsOwnValues)
{
    Cache c;
    {
        Session first(c.cache, {{"A", DEP_BV_STRING, 20, "ab"}, {"B", DEP_BV_STRING, 20, "cd"},
                                {"C", DEP_BV_STRING, 20, nullptr}});
        HostSession::Outcome o = first.run(kJoin);
        EXPECT_EQ(o.run, 0u) << first.stack();
        EXPECT_EQ(first.value("C"), "abcd");
        EXPECT_EQ(depcodecachehits(c.cache), 0u);
    }
    // The new values differ from ab and cd, so the results must be xy and xzz. A result baked into
    // the kept code would still show abcd.
    for (const char *b : {"y", "zz"}) {
        Session later(c.cache, {{"A", DEP_BV_STRING, 20, "x"}, {"B", DEP_BV_STRING, 20, b},
                                {"C", DEP_BV_STRING, 20, nullptr}});
        HostSession::Outcome o = later.run(kJoin);
        EXPECT_EQ(o.run, 0u) << later.stack();
        EXPECT_EQ(later.value("C"), std::string("x") + b);
    }
    EXPECT_EQ(depcodecachehits(c.cache), 2u);
}

TEST(CodeCache, OtherAnswersAboutTheBindVariablesCompileAgain)
{
    struct Case {
        const char *what;
        // An initializer_list does not own its elements. Written in place inside the braces of
        // cases, the elements live as long as cases does; a Case built elsewhere and copied in
        // would not bring its elements along.
        std::initializer_list<Variable> variables;
    };
    const Variable a{"A", DEP_BV_STRING, 20, "p"}, b{"B", DEP_BV_STRING, 20, "q"}, c{"C", DEP_BV_STRING, 20, nullptr};
    const Case cases[] = {
        {"other numbers", {b, a, c}},
        {"another capacity", {{"A", DEP_BV_STRING, 3, "p"}, b, c}},
        {"another type", {{"A", DEP_BV_DATE, 0, nullptr}, b, c}},
        {"a number", {{"A", DEP_BV_NUMBER, 0, nullptr}, b, c}},
    };
    for (const Case &k : cases) {
        // A new cache for each case keeps the code compiled by one case from serving the next and
        // makes the count of zero hits belong to this case alone.
        Cache cache;
        {
            Session first(cache.cache, {a, b, c});
            EXPECT_EQ(first.run(kJoin).run, 0u) << k.what;
        }
        // Each comes out as it does in a session without the cache.
        std::string outcome[2];
        for (dep_code_cache *used : {cache.cache, static_cast<dep_code_cache *>(nullptr)}) {
            Session later(used, k.variables);
            dep_progunit *u = later.unit(kJoin);
            const uint32_t compiled = deppucompile(later.context, u);
            // 99 stands for not run. When the compile is refused, both outcomes carry it, and they
            // can still differ in status or messages.
            uint32_t run = 99;
            if (compiled == 0) {
                dep_execution *e = depxccreate(later.context, later.session, nullptr);
                EXPECT_EQ(depxcinit(later.context, e, u), 0u);
                run = depxcrun(later.context, e);
                depxcdestroy(later.context, e);
            }
            // Index 0 is the session with the cache, index 1 the one without. With the other
            // numbers, C must be pq in both; code that reached the variables by their earlier
            // places would give qp.
            outcome[used ? 0 : 1] = std::to_string(compiled) + " " + later.messages(u) + " " +
                                    std::to_string(run) + " " + later.value("C");
        }
        EXPECT_EQ(outcome[0], outcome[1]) << k.what;
        EXPECT_EQ(depcodecachehits(cache.cache), 0u) << k.what;
    }
}

TEST(CodeCache, AnUnknownBindVariableIsReportedAsWithoutTheCache)
{
    Cache cache;
    {
        Session first(cache.cache, {{"A", DEP_BV_STRING, 20, "p"}, {"B", DEP_BV_STRING, 20, "q"},
                                    {"C", DEP_BV_STRING, 20, nullptr}});
        EXPECT_EQ(first.run(kJoin).run, 0u);
    }
    std::string messages[2];
    for (dep_code_cache *used : {cache.cache, static_cast<dep_code_cache *>(nullptr)}) {
        Session later(used, {{"A", DEP_BV_STRING, 20, "p"}, {"C", DEP_BV_STRING, 20, nullptr}});
        dep_progunit *u = later.unit(kJoin);
        EXPECT_NE(deppucompile(later.context, u), 0u);
        messages[used ? 0 : 1] = later.messages(u);
    }
    // Without this check two empty texts would also count as equal messages.
    EXPECT_FALSE(messages[1].empty());
    EXPECT_EQ(messages[0], messages[1]);
    EXPECT_EQ(depcodecachehits(cache.cache), 0u);
}

TEST(CodeCache, KeptCodeIsFoundByItsCallersWhoseCodeIsNotKept)
{
    struct Case {
        const char *what;
        std::vector<const char *> units;  // compiled in this order before the caller
        const char *caller;
        uint32_t hits;                    // in the second session
    };
    const Case cases[] = {
        {"a function",
         {"FUNCTION suffix RETURN CHAR IS\nBEGIN\n  RETURN 'z';\nEND;\n"},
         "PROCEDURE main IS\nBEGIN\n  :C := :A || suffix;\nEND;\n",
         1},
        // The body reads its specification: only the specification is kept.
        {"a package",
         {"PACKAGE tail IS\n  FUNCTION suffix RETURN CHAR;\nEND;\n",
          "PACKAGE BODY tail IS\n  FUNCTION suffix RETURN CHAR IS\n  BEGIN\n    RETURN 'y';\n  END;\nEND;\n"},
         "PROCEDURE main IS\nBEGIN\n  :C := :A || tail.suffix;\nEND;\n",
         1},
    };
    for (const Case &k : cases) {
        Cache cache;
        // The first pass fills the cache and the second may use it. In the function case the
        // second session reuses suffix and compiles main afresh, which gives 1 hit; had the caller
        // been kept too, the count would be 2.
        for (const char *a : {"1", "2"}) {
            Session s(cache.cache, {{"A", DEP_BV_STRING, 20, a}, {"C", DEP_BV_STRING, 20, nullptr}});
            for (const char *text : k.units) {
                dep_progunit *u = s.unit(text);
                ASSERT_EQ(deppucompile(s.context, u), 0u) << k.what << s.messages(u);
            }
            EXPECT_EQ(s.run(k.caller).run, 0u) << k.what << s.stack();
            // The number of units tells the cases apart: one unit is the function, giving 1z and
            // 2z, and two are the package, giving 1y and 2y.
            EXPECT_EQ(s.value("C"), std::string(a) + (k.units.size() == 1 ? "z" : "y")) << k.what;
        }
        EXPECT_EQ(depcodecachehits(cache.cache), k.hits) << k.what;
    }
}
