// Reading subprogram headers without the compiler: owner and name, the specification, the
// return type, the parameters, comparing specifications and putting an owner into a header.
#include "model_fixture.h"
#include "../model_internal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies a text the library allocated into a string and frees it through the session's context, so
// that a test can compare it without leaking. A null becomes "<null>", which lets a table expect a
// missing result as plain text. The pointer is dead afterwards, so each text goes through here
// once.
std::string taken(ModelSession &m, char *text)
{
    std::string s = text ? text : "<null>";
    depcxtfree(m.context, 0, text);
    return s;
}

TEST(SourceHeaders, OwnerAndNameOfAHeader)
{
    ModelSession m;
    struct Case {
        const char *text;
        const char *owner;
        const char *name;
    } cases[] = {
        {"procedure scott.show is begin null; end;", "SCOTT", "SHOW"},
        {"PACKAGE BODY \"Lower\".pkg IS END;", "Lower", "PKG"},
        {"function total return number;", "", "TOTAL"},
        {"begin null; end;", "", ""},
    };
    for (const Case &k : cases) {
        char owner[31], name[31];
        // A capacity is the room on the way in and the length on the way out, so both are set
        // again for each row. Otherwise the second row would be offered no more than the length of
        // the first row's name.
        uint32_t owner_capacity = sizeof owner, name_capacity = sizeof name;
        ASSERT_EQ(depspownername(m.context, k.text, owner, &owner_capacity, name, &name_capacity), 0u) << k.text;
        // Building the string from the returned length checks that length along with the
        // characters: SCOTT must come back with 5, the terminator not counted. An absent owner has
        // length 0.
        EXPECT_EQ(std::string(owner, owner_capacity), k.owner) << k.text;
        EXPECT_EQ(std::string(name, name_capacity), k.name) << k.text;
    }
    char owner[31], name[3];
    uint32_t owner_capacity = sizeof owner, name_capacity = sizeof name;
    EXPECT_EQ(depspownername(m.context, "procedure a.show;", owner, &owner_capacity, name, &name_capacity),
              DEPSP_ERR_CAPACITY);
    // On failure the capacity tells the room needed, terminator included: SHOW takes 4 characters
    // and 1 more, against the 3 bytes offered.
    EXPECT_EQ(name_capacity, 5u);
    EXPECT_EQ(owner_capacity, 0u);
    EXPECT_EQ(depspownername(m.context, nullptr, owner, &owner_capacity, name, &name_capacity), DEPSP_ERR_NO_TEXT);
    // The name's capacity still held 5 from the call before, so its zero was written by this call.
    EXPECT_EQ(owner_capacity + name_capacity, 0u);
}

// The rows fix the layout of a specification: words keep their case, runs of blanks shrink to one,
// a blank stands before the opening parenthesis and after a comma, and the parts of
// scott.emp.ename%type are closed up. The text stops before IS and ends in a semicolon. The
// parameter type return_t shows that RETURN is matched as a whole word.
TEST(SourceHeaders, SpecificationAndReturnType)
{
    ModelSession m;
    struct Case {
        const char *text;
        const char *spec;
        const char *returns;
    } cases[] = {
        {"FUNCTION  total ( a IN  NUMBER,b varchar2 ) RETURN   number IS BEGIN RETURN 1; END;",
         "FUNCTION total (a IN NUMBER, b varchar2) RETURN number;", "number"},
        {"function f return scott.emp.ename % type is begin return null; end;",
         "function f return scott.emp.ename%type;", "scott.emp.ename%type"},
        {"procedure p(x out number);", "procedure p (x out number);", "<null>"},
        {"package body k is end;", "<null>", "<null>"},
        {"function g(r return_t) return t;", "function g (r return_t) return t;", "t"},
    };
    for (const Case &k : cases) {
        // With neither buffer nor capacity given, the result is allocated and has to be freed,
        // hence taken. A package body gives null here and for the return type, a procedure for the
        // return type alone.
        EXPECT_EQ(taken(m, depspspec(m.context, k.text, nullptr, nullptr)), k.spec) << k.text;
        EXPECT_EQ(taken(m, depspreturntype(m.context, k.text, nullptr, nullptr)), k.returns) << k.text;
    }
    char small[8];
    uint32_t capacity = sizeof small;
    EXPECT_EQ(depspspec(m.context, "procedure long_one;", small, &capacity), nullptr);
    EXPECT_EQ(caxercode(m.context), DEPSP_ERR_SPEC_CAPACITY);
    // "procedure long_one;" has 19 characters, and the terminator makes 20.
    EXPECT_EQ(capacity, 20u);
    // The failed call left 20 in the capacity. Without this reset the next call would be told of
    // 20 bytes in an array of 8.
    capacity = sizeof small;
    EXPECT_EQ(std::string(depspreturntype(m.context, "function f return date;", small, &capacity)), "date");
    EXPECT_EQ(capacity, 4u);
}

// The mode is 0 for IN or no word, 1 for OUT and 2 for both words in either order. A type is kept
// as a bare name: varchar2(30) := 'x' gives varchar2, and emp.ename%type gives emp.ename. Commas
// and semicolons both separate parameters, and a comment between them is skipped.
TEST(SourceHeaders, ParametersWithModesAndTypeNames)
{
    ModelSession m;
    struct Param {
        std::string name, type;
        uint32_t mode;
        bool operator==(const Param &o) const { return name == o.name && type == o.type && mode == o.mode; }
    };
    struct Case {
        const char *text;
        std::vector<Param> params;
    } cases[] = {
        {"procedure p(a number, b in out varchar2, c out date) is begin null; end;",
         {{"a", "number", 0}, {"b", "varchar2", 2}, {"c", "date", 1}}},
        {"function f(s varchar2(30) := 'x', n in number default 5, e emp.ename%type) return number;",
         {{"s", "varchar2", 0}, {"n", "number", 0}, {"e", "emp.ename", 0}}},
        {"procedure q(x out in number; y in /* c */ integer);", {{"x", "number", 2}, {"y", "integer", 0}}},
        {"procedure none is begin null; end;", {}},
        {"function f return number;", {}},
    };
    for (const Case &k : cases) {
        ca_list *list = depspparams(m.context, k.text);
        // A subprogram without parameters still gives a list, with no items in it. Null means that
        // the text is no subprogram, as with the package below.
        ASSERT_NE(list, nullptr) << k.text;
        std::vector<Param> got;
        for (int32_t i = 0; i < calpnitems(m.context, list); ++i) {
            // The list stores plain words, and each one here is the address of a depsp_parameter.
            auto *p = reinterpret_cast<depsp_parameter *>(calpitem(m.context, list, i));
            EXPECT_EQ(p->name_length, std::string(p->name).size());
            EXPECT_EQ(p->type_length, std::string(p->type).size());
            got.push_back({p->name, p->type, p->mode});
        }
        EXPECT_TRUE(got == k.params) << k.text;
        EXPECT_EQ(depspfreeparms(m.context, list), 0u);
    }
    EXPECT_EQ(depspparams(m.context, "package k is end;"), nullptr);
    EXPECT_EQ(caxercode(m.context), DEPSP_ERR_NOT_SUBPROGRAM);
}

// The result is 0 for equal texts and 1 for different ones. Blanks and letter case do not count,
// but a missing final semicolon does, and an empty text equals one of blanks.
TEST(SourceHeaders, SpecificationsCompareWithoutSpacingOrCase)
{
    ModelSession m;
    struct Case {
        const char *a, *b;
        int32_t different;
    } cases[] = {
        {"procedure p(a number);", "PROCEDURE  P ( A NUMBER ) ;", 0},
        {"procedure p(a number);", "procedure p(a number)", 1},
        {"procedure p(a number);", "procedure p(b number);", 1},
        {"", "  \n", 0},
    };
    for (const Case &k : cases)
        EXPECT_EQ(depspdifferent(m.context, k.a, k.b), k.different) << k.a << " / " << k.b;
}

// A null owner adds no prefix and a null name keeps the header's own: k with A and K2 becomes
// A.K2, while show with SCOTT alone becomes SCOTT.show. The rest of the text stays as written, and
// a text without a header comes back unchanged.
TEST(SourceHeaders, OwnerGoesBeforeTheHeadersName)
{
    ModelSession m;
    struct Case {
        const char *text, *owner, *name, *result;
    } cases[] = {
        {"procedure show is begin null; end;", "SCOTT", nullptr, "procedure SCOTT.show is begin null; end;"},
        {"PACKAGE BODY k IS END;", "A", "K2", "PACKAGE BODY A.K2 IS END;"},
        {"function f return number;", nullptr, "g", "function g return number;"},
        {"begin null; end;", "A", "B", "begin null; end;"},
    };
    for (const Case &k : cases) {
        char *result = nullptr;
        ASSERT_EQ(depspaddowner(m.context, k.text, k.owner, k.name, &result), 0u) << k.text;
        // Even an unchanged text comes back as a copy that the caller frees, not as the pointer
        // passed in.
        EXPECT_EQ(taken(m, result), k.result);
    }
    char *result = nullptr;
    EXPECT_EQ(depspaddowner(m.context, nullptr, "A", nullptr, &result), DEPSP_ERR_NO_TEXT);
    EXPECT_EQ(result, nullptr);
}

} // namespace

namespace {

TEST(SourceHeaders, SpecificationUnitOfABody)
{
    ModelSession m;
    deppu_request r{};
    // The mask says which fields of the request count: 0x1 is the source text, and 0x10000 in the
    // get below is the kind.
    r.mask1 = 0x1;
    std::string body = "function total(a number) return number is begin return a; end;";
    r.main_text = body.data();
    r.main_length = static_cast<uint32_t>(body.size());
    dep_progunit *unit = deppucreate(m.context, m.session, &r);
    ASSERT_NE(unit, nullptr);
    // The specification is a unit of its own beside the body, so it needs its own destroy.
    dep_progunit *spec = deppuextractspec(m.context, m.session, unit);
    ASSERT_NE(spec, nullptr);
    deppu_request got{};
    got.mask1 = 0x1 | 0x10000;
    ASSERT_EQ(deppuget(m.context, spec, &got), 0u);
    EXPECT_EQ(got.kind, DEP_KIND_FUNCTION_SPEC);
    EXPECT_EQ(taken(m, got.main_text), "function total (a number) return number;");
    char *name = nullptr;
    deppugname(m.context, m.session, spec, &name);
    EXPECT_EQ(taken(m, name), "TOTAL");

    std::string package = "package body k is end;";
    // The request is used a second time, so pointer and length must both move to the new text.
    r.main_text = package.data();
    r.main_length = static_cast<uint32_t>(package.size());
    dep_progunit *other = deppucreate(m.context, m.session, &r);
    EXPECT_EQ(deppuextractspec(m.context, m.session, other), nullptr);
    deppudestroy(m.context, other);
    deppudestroy(m.context, spec);
    deppudestroy(m.context, unit);
}

} // namespace

namespace {

// What one reader made of a text: its result and the error codes it left on the stack.
struct Read {
    uint32_t kind;
    std::string name, spec;
    std::vector<uint32_t> errors;
    bool operator==(const Read &) const = default;
};

std::string block(ca_context *c, char *text)
{
    std::string s = text ? text : "<null>";
    dep_free(c, text);
    return s;
}

// Empties the error stack from the top down and returns the codes in that order. Emptying it
// matters as much as reading it, since a code left behind would be counted against the next read.
std::vector<uint32_t> drained(ca_context *c)
{
    std::vector<uint32_t> codes;
    while (caxernerrors(c) > 0) {
        codes.push_back(caxercode(c));
        caxerpop(c);
    }
    return codes;
}

// The session's readers take a text from its last tokenization when they can; whatever the
// text, well formed or broken, and whatever was read before it, they answer as the plain
// readers do, errors included.
TEST(SourceHeaders, TheSessionsReadersAnswerAsThePlainOnesForEveryText)
{
    ModelSession m;
    ca_context *c = m.context;
    dep_session_context *cx = dep_cx(m.session);
    // The checks on expected below pick rows 1, 2 and the last by position, so a new text must not
    // move them.
    const char *texts[] = {
        "procedure show is begin null; end;",
        "PROCEDURE show (a IN OUT number, b varchar2);",
        "function f(a number) return number is begin return 'unterminated; end;",
        "FUNCTION g /* a comment that never ends",
        "package body k is end;",
        "PACKAGE",
        "package body",
        "function",
        "procedure p (a in number",
        "procedure \"Quoted\".x as begin null; end;",
        "-- only a comment",
        "declare x number; begin null; end;",
        "",
        nullptr,
    };
    auto plain = [&](const char *text) {
        Read r;
        r.kind = depsptype(c, text);
        // Draining here keeps the errors of the kind ahead of those of the name and specification,
        // which are drained together.
        r.errors = drained(c);
        r.name = block(c, depspname(c, text, nullptr, nullptr));
        uint32_t capacity = 0;
        r.spec = block(c, depspspec(c, text, nullptr, &capacity));
        auto more = drained(c);
        r.errors.insert(r.errors.end(), more.begin(), more.end());
        return r;
    };
    // Makes the same calls and drains in the same order as plain. The error lists are compared in
    // order, so a change to one lambda needs the same change in the other.
    auto session = [&](const char *text) {
        Read r;
        r.kind = dep_header_type(cx, c, text);
        r.errors = drained(c);
        r.name = block(c, dep_header_name(cx, c, text));
        uint32_t capacity = 0;
        r.spec = block(c, dep_header_spec(cx, c, text, &capacity));
        auto more = drained(c);
        r.errors.insert(r.errors.end(), more.begin(), more.end());
        return r;
    };
    std::vector<Read> expected;
    for (const char *text : texts)
        expected.push_back(plain(text));
    // Fixed answers for a few rows, so that the two sets of readers cannot pass by being wrong in
    // the same way.
    EXPECT_EQ(expected[1].kind, DEP_KIND_PROCEDURE_SPEC);
    EXPECT_EQ(expected[2].kind, DEP_KIND_FUNCTION_BODY);
    // The null text goes through three calls but leaves two codes, so not every call reports it.
    EXPECT_EQ(expected.back().errors, (std::vector<uint32_t>{DEPSP_ERR_NO_TEXT, DEPSP_ERR_NO_TEXT}));
    // Each text twice in a row (the second from what the first kept), then the whole list
    // again backwards, so that every text follows a different one.
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(session(texts[i]), expected[i]) << (texts[i] ? texts[i] : "<null>");
        EXPECT_EQ(session(texts[i]), expected[i]) << (texts[i] ? texts[i] : "<null>");
    }
    // The index is tested before it is lowered, so the loop covers 13 down to 0 without the
    // unsigned value wrapping in the body.
    for (size_t i = std::size(texts); i-- > 0;)
        EXPECT_EQ(session(texts[i]), expected[i]) << (texts[i] ? texts[i] : "<null>");
    // The session reset, as a server does between two jobs: its next readers answer the same.
    for (size_t i = 0; i < std::size(texts); ++i) {
        // This read gives the session a tokenization to hold when the reset comes; its answer is
        // not needed.
        session(texts[i]);
        ASSERT_EQ(depcxreset(m.session), 0u);
        EXPECT_EQ(session(texts[i]), expected[i]) << (texts[i] ? texts[i] : "<null>");
    }
    // A text changed in place after it was read is read again.
    std::string text = "procedure one is begin null; end;";
    EXPECT_EQ(block(c, dep_header_name(cx, c, text.c_str())), "ONE");
    // "procedure " is 10 characters long, so this overwrites "one". The new name has the same
    // length, which leaves the address and size of the text as they were, and only the characters
    // tell the two apart.
    text.replace(10, 3, "two");
    EXPECT_EQ(block(c, dep_header_name(cx, c, text.c_str())), "TWO");
}

} // namespace
