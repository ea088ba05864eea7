// Phase 2 over real sources compiled through the compile interface: each case is a source
// with the messages it must give (number, kind, line, column, text) and its unit result; the
// driver's recovery, the message texts and images, and the front end's corpus analysed clean.
#include "semantic.h"
#include "host_slots.h"

#include "../../base/tests/engine_fixture.h"
#include "library_cache.h"
#include "numdate.h"

#include "db.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <strings.h>

namespace {

std::string read_source(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each case compiles in a session that holds STANDARD, analysed first as the host would.
struct Analysis : EngineFixture {
    void SetUp() override
    {
        EngineFixture::SetUp();
        hepcac(&ectx, 0);
        standard = new_unit("STANDARD", 9);
        standard->owner = const_cast<char *>("SYS");
        const std::string text = read_source(std::string(PH2_STDPKG_DIR) + "/standard.qro");
        ASSERT_FALSE(text.empty());
        standard_compiled = pcicmp(&ectx, standard, text.data(), static_cast<uint32_t>(text.size()));
        standard_messages = seen;
        plitblm = load("PLITBLM", read_source(std::string(PH2_STDPKG_DIR) + "/plitblm.qro"));
        // The tables the sources' embedded SQL names.
        load("EMP", "create table emp (empno number(4) not null, ename varchar2(10), sal number(7, 2));");
        load("ACCOUNTS_LIST", "create table accounts_list (id number, title varchar2(30), opened date);");
    }
    // A stored unit of the host's, compiled under its name and owner.
    pl_library_unit *load(const char *name, const std::string &text, const char *owner = "SYS")
    {
        pl_library_unit *stored = new_unit(name, 9);
        stored->owner = const_cast<char *>(owner);
        EXPECT_EQ(pcicmp(&ectx, stored, text.data(), static_cast<uint32_t>(text.size())), 0) << name << "\n" << listing();
        return stored;
    }
    pl_library_unit *plitblm = nullptr;
    pl_library_unit *standard = nullptr;
    int32_t standard_compiled = -1;
    std::vector<reported_message> standard_messages;
    pl_library_unit *unit = nullptr;
    int32_t compile(const std::string &text)
    {
        seen.clear();
        unit = new_unit("U", 0);
        return pci_analyse(&ectx, unit, text.data(), static_cast<uint32_t>(text.size()));
    }
    int16_t stored_result()
    {
        int16_t r = 0;
        std::memcpy(&r, pkdlrf(&ectx, unit, PK_SET_DIANA, PL_SEMRC)->data, sizeof r);
        return r;
    }
    std::string listing() const
    {
        std::string out;
        for (const reported_message &m : seen)
            out += std::to_string(m.number) + "/" + std::to_string(m.kind) + " " + std::to_string(m.line) + ":" +
                   std::to_string(m.column) + " " + m.text + "\n";
        return out + "last internal error " + std::to_string(ectx.internal_error) + "\n";
    }
};

struct Expected {
    int32_t number, kind, line, column;
};

TEST_F(Analysis, EachCheckGivesItsMessageAtItsPlace)
{
    load("ACCOUNTS", "create package accounts is\n  limit_value number;\nend;");
    struct Case {
        const char *source;
        int16_t result;
        std::vector<Expected> messages;
    } cases[] = {
        // A constant needs its value: the declaration is abandoned and the rest analysed.
        {"declare\n  c constant number;\n  d number;\nbegin null; end;", -101, {{322, 1, 2, 3}, {0, 1, 2, 3}}},
        // A NOT NULL variable without a value fails the unit but completes the declaration.
        {"declare\n  v number(3) not null;\nbegin null; end;", -101, {{218, 1, 2, 3}}},
        {"declare\n  v number(3) not null := 1;\nbegin null; end;", -1, {}},
        // A procedure declared in a block needs its body there.
        {"declare\n  procedure p;\nbegin null; end;", -101, {{328, 1, 2, 3}}},
        {"declare\n  procedure p;\n  procedure p is begin null; end;\nbegin p; end;", -1, {}},
        {"declare\n  procedure p is begin null; end;\n  procedure p is begin null; end;\nbegin null; end;", -101,
         {{305, 1, 3, 3}, {0, 1, 3, 3}}},
        // Record fields of one name, after the fields are analysed.
        {"declare\n  type r is record (a number, b number, a date);\nbegin null; end;", -101,
         {{410, 1, 2, 13}, {0, 1, 2, 3}}},
        {"declare\n  type r is record (a number, b date, c varchar2(3));\nbegin null; end;", -1, {}},
        // Index tables are indexed by the BINARY_INTEGER family only.
        {"declare\n  type t is table of number index by varchar2;\nbegin null; end;", -101,
         {{315, 1, 2, 38}, {0, 1, 2, 3}}},
        {"declare\n  type t is table of number index by binary_integer;\nbegin null; end;", -1, {}},
        {"declare\n  type t is table of number index by natural;\nbegin null; end;", -1, {}},
        {"declare\n  type t is table of number index by date;\nbegin null; end;", -101,
         {{315, 1, 2, 38}, {0, 1, 2, 3}}},
        // The database's own types are STANDARD's to define.
        {"declare\n  type t is number;\nbegin null; end;", -101, {{504, 1, 2, 13}, {0, 1, 2, 3}}},
        {"declare\n  type t is date;\n  subtype s is t;\n  v s;\nbegin null; end;", -101,
         {{504, 1, 2, 13}, {0, 1, 2, 3}}},
        // EXIT needs a loop; naming a block is refused.
        {"begin\n  exit;\nend;", -101, {{376, 1, 2, 3}, {0, 1, 2, 3}}},
        {"begin\n  loop exit; end loop;\nend;", -1, {}},
        {"<<b>> begin\n  loop exit b; end loop;\nend;", -101, {{373, 1, 2, 8}, {0, 1, 2, 8}}},
        // RAISE without a name only in a handler.
        {"begin\n  raise;\nend;", -101, {{367, 1, 2, 3}, {0, 1, 2, 3}}},
        {"begin null;\nexception when others then raise;\nend;", -1, {}},
        // RETURN against the enclosing subprogram.
        {"create function f return number is\nbegin\n  return;\n  return 1;\nend;", -101, {{503, 1, 3, 3}}},
        {"create procedure p is\nbegin\n  return 1;\nend;", -101, {{372, 1, 3, 3}, {0, 1, 3, 3}}},
        {"create procedure p is\nbegin\n  return;\nend;", -1, {}},
        // Character lengths, NUMBER precision and scale.
        {"declare\n  a varchar2(32767);\n  b number(42, 0);\n  c number(38);\n  d float(5);\n  e char;\n"
         "begin null; end;",
         -1, {}},
        {"declare\n  a varchar2(32768);\nbegin null; end;", -101, {{215, 1, 2, 14}, {0, 1, 2, 3}}},
        {"declare\n  a varchar2(0);\nbegin null; end;", -101, {{215, 1, 2, 14}, {0, 1, 2, 3}}},
        {"declare\n  a varchar2;\nbegin null; end;", -101, {{215, 1, 2, 5}, {0, 1, 2, 3}}},
        {"declare\n  n number(43, 0);\nbegin null; end;", -101, {{216, 1, 2, 12}, {0, 1, 2, 3}}},
        {"declare\n  n number(10, 128);\nbegin null; end;", -101, {{217, 1, 2, 16}, {0, 1, 2, 3}}},
        {"declare\n  n number(10, -84);\nbegin null; end;", -1, {}},
        // Parameters: their types are seen from outside the subprogram; OUT has no default.
        {"create procedure p (a number, b out number := 1) is\nbegin null; end;", -101, {{230, 1, 1, 31}}},
        {"create procedure p (a nothing_declared) is\nbegin null; end;", -101, {{201, 1, 1, 23}, {0, 1, 0, 0}}},
        {"declare\n  type r is record (x number);\n  procedure p (v in out r) is\n  begin\n    v.x := 1;\n"
         "  end;\nbegin null; end;",
         -1, {}},
        // A subprogram's name qualifies its own names only inside it.
        {"declare\n  procedure p is\n    v number;\n  begin\n    p.v := 1;\n  end;\nbegin\n  p.v := 2;\nend;", -101,
         {{225, 1, 8, 3}, {0, 1, 8, 3}}},
        // A package keeps no cursor variable of its own; its subprograms may.
        {"create package k is\n  type c is ref cursor;\n  type r is record (a number, b c);\n  v r;\nend;", -101,
         {{994, 1, 4, 3}, {0, 1, 4, 3}}},
        {"create package body accounts is\n  type c is ref cursor;\n  procedure p is\n    v c;\n  begin null; end;\n"
         "end;",
         -1, {}},
        // A type that holds itself stays incomplete.
        {"declare\n  type r is record (a number, b r);\nbegin null; end;", -101, {{311, 1, 2, 3}, {0, 1, 2, 3}}},
        {"declare\n  type r is record (a number);\n  type t is table of r index by binary_integer;\n"
         "  type s is record (x t, y r);\nbegin null; end;",
         -1, {}},
        // A record function without parameters is called before a field is selected.
        {"declare\n  type r is record (a number);\n  function f return r is\n    v r;\n  begin\n    f.a := 1;\n"
         "    return v;\n  end;\nbegin null; end;",
         -101, {{509, 1, 6, 5}, {0, 1, 6, 5}}},
        // A table's columns are declarations of their own.
        {"create table t (a number(43, 0), b varchar2(10));", -101, {{216, 1, 1, 26}, {0, 1, 0, 0}}},
        {"declare\n  n number(10, -85);\nbegin null; end;", -101, {{217, 1, 2, 16}, {0, 1, 2, 3}}},
        {"declare\n  f float(5, 2);\nbegin null; end;", -101, {{510, 1, 2, 5}, {0, 1, 2, 3}}},
        // GOTO: backward or forward within the lists around it; never into a loop or block.
        {"begin\n  <<again>> null;\n  loop\n    goto again;\n  end loop;\nend;", -1, {}},
        {"begin\n  goto done;\n  null;\n  <<done>> null;\nend;", -1, {}},
        {"begin\n  goto inside;\n  loop\n    <<inside>> null;\n  end loop;\nend;", -101,
         {{375, 1, 4, 7}, {0, 1, 2, 3}}},
        {"begin\n  goto nowhere;\nend;", -101, {{201, 1, 2, 8}, {0, 1, 2, 3}}},
        // The error numbers an exception may stand for: the binding is kept either way.
        {"declare\n  e exception;\n  pragma exception_init(e, -1403);\nbegin null; end;", -101, {{701, 1, 3, 25}}},
        {"declare\n  e exception;\n  pragma exception_init(e, -1000001);\nbegin null; end;", -101, {{701, 1, 3, 25}}},
        {"declare\n  e exception;\n  pragma exception_init(e, 1);\nbegin null; end;", -101, {{701, 1, 3, 25}}},
        {"declare\n  e exception;\n  f exception;\n  g exception;\n  pragma exception_init(e, 100);\n"
         "  pragma exception_init(f, -1);\n  pragma exception_init(g, -1000000);\n  pragma no_such_pragma(e);\n"
         "begin null; end;",
         -1, {}},
        {"declare\n  v number;\n  pragma exception_init(v, -20001);\nbegin null; end;", -101,
         {{704, 1, 3, 25}, {0, 1, 3, 3}}},
        // Handlers of one block: an exception handled twice, two bound to one number.
        {"declare\n  e exception;\nbegin null;\nexception\n  when e then null;\n  when e then null;\nend;", -101,
         {{483, 1, 6, 3}, {0, 1, 0, 0}}},
        {"declare\n  e exception;\n  f exception;\n  pragma exception_init(e, -1);\n  pragma exception_init(f, -1);\n"
         "begin null;\nexception\n  when e then null;\n  when f then null;\nend;",
         -101, {{484, 1, 9, 3}, {0, 1, 0, 0}}},
        {"declare\n  e exception;\n  f exception;\nbegin null;\nexception\n  when e or e then null;\n"
         "  when f then null;\n  when others then null;\nend;",
         -1, {}},
        {"begin null;\nexception\n  when others then null;\n  when no_data_found then null;\nend;", -101,
         {{370, 1, 3, 3}, {0, 1, 0, 0}}},
        // The reuse and purity pragmas belong in a package specification.
        {"create package body accounts is\n  pragma mts_reuse;\nbegin null; end;", -101, {{708, 1, 2, 10}}},
        {"create package k is\n  pragma mts_reuse;\nend;", -1, {}},
        // Constants, IN parameters and numeric loop indexes are not written; what a unit
        // declares twice in one region as variables cannot be named.
        {"declare\n  c constant number := 1;\nbegin\n  c := 2;\nend;", -101, {{363, 1, 4, 3}, {0, 1, 4, 3}}},
        {"create procedure p (a in number, b in out number) is\nbegin\n  b := 1;\n  a := 1;\nend;", -101,
         {{363, 1, 4, 3}, {0, 1, 4, 3}}},
        {"begin\n  for i in 1 .. 3 loop\n    i := 2;\n  end loop;\nend;", -101, {{363, 1, 3, 5}, {0, 1, 3, 5}}},
        {"declare\n  v number;\nbegin\n  declare\n    v constant number := 1;\n  begin null; end;\n  v := 2;\nend;",
         -1, {}},
        {"declare\n  v number;\n  v date;\nbegin\n  v := 2;\nend;", -101, {{371, 1, 5, 3}, {0, 1, 5, 3}}},
        {"declare\n  procedure p (a number) is begin null; end;\n  procedure p (a date) is begin null; end;\n"
         "  x number;\nbegin\n  x := 1;\nend;",
         -1, {}},
        // An OUT parameter is written, never read.
        {"create procedure p (a out number, b in out number) is\n  v number;\nbegin\n  v := b;\n  a := v;\n"
         "  v := a;\nend;",
         -101, {{365, 1, 6, 8}, {0, 1, 6, 3}}},
        // A string literal selects nothing, written or read.
        {"declare\n  v number;\nbegin\n  v := 'abc'.length;\nend;", -101, {{201, 1, 4, 8}, {0, 1, 4, 3}}},
        {"begin\n  'abc'.x := 1;\nend;", -101, {{201, 1, 2, 3}, {0, 1, 2, 3}}},
        // A FOR loop runs over numbers; a REVERSE loop's index is as read-only as any.
        {"declare\n  d date;\nbegin\n  for i in d .. d loop null; end loop;\nend;", -101,
         {{364, 1, 4, 12}, {0, 1, 4, 3}}},
        {"declare\n  n binary_integer;\nbegin\n  for i in -3 .. n loop null; end loop;\nend;", -1, {}},
        {"begin\n  for i in reverse 1 .. 3 loop\n    i := 2;\n  end loop;\nend;", -101,
         {{363, 1, 3, 5}, {0, 1, 3, 5}}},
        // A cursor's return type is a record type whose fields its query selects, one each.
        {"declare\n  type r is record (a number, b number, c number);\n"
         "  cursor k return r is select empno, ename from emp;\nbegin null; end;",
         -101, {{400, 1, 3, 3}, {0, 1, 3, 3}}},
        {"declare\n  type r is record (a number, b number);\n"
         "  cursor k return r is select empno, ename from emp;\nbegin\n  for x in k loop\n    x := x;\n"
         "  end loop;\nend;",
         -1, {}},
        {"declare\n  v number;\n  cursor k return v is select empno from emp;\nbegin null; end;", -101,
         {{125, 1, 3, 19}, {0, 1, 3, 3}}},
    };
    for (const Case &c : cases) {
        const int32_t compiled = compile(c.source);
        EXPECT_EQ(compiled, c.result == -1 ? 0 : 1) << c.source;
        EXPECT_EQ(stored_result(), c.result) << c.source << "\n" << listing();
        ASSERT_EQ(seen.size(), c.messages.size()) << c.source << "\n" << listing();
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].number, c.messages[i].number) << c.source << "\n" << listing();
            EXPECT_EQ(seen[i].kind, c.messages[i].kind) << c.source;
            EXPECT_EQ(seen[i].line, c.messages[i].line) << c.source << "\n" << listing();
            EXPECT_EQ(seen[i].column, c.messages[i].column) << c.source << "\n" << listing();
        }
    }
}

TEST_F(Analysis, AnAbandonedElementIsNamedAndTheRestAnalysed)
{
    // Two faulty declarations: each gets its own report and "Declaration ignored".
    compile("create package k is\n  a constant number;\n  b constant date;\nend;");
    ASSERT_EQ(seen.size(), 4u) << listing();
    EXPECT_EQ(seen[1].text, "Declaration ignored");
    EXPECT_EQ(seen[3].text, "Declaration ignored");
    EXPECT_EQ(seen[2].line, 3);
    EXPECT_EQ(stored_result(), -101);
    // In a block the same fault is an item; in a statement list a statement.
    compile("declare\n  a constant number;\nbegin\n  exit;\nend;");
    ASSERT_EQ(seen.size(), 4u) << listing();
    EXPECT_EQ(seen[1].text, "Item ignored");
    EXPECT_EQ(seen[3].text, "Statement ignored");
    // An error outside every list ends the unit's analysis, at line 0, column 0.
    compile("create procedure p (a nothing_declared) is\nbegin null; end;");
    ASSERT_EQ(seen.size(), 2u) << listing();
    EXPECT_EQ(seen[0].number, 201);
    EXPECT_EQ(seen[1].text, "Compilation unit analysis terminated");
    EXPECT_EQ(seen[1].line, 0);
    EXPECT_EQ(seen[1].column, 0);
    EXPECT_EQ(stored_result(), -101);
}

TEST_F(Analysis, TheReportNamesTheOffendingIdentifier)
{
    compile("declare\n  limit_value constant number;\nbegin null; end;");
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen[0].text.find("limit_value"), std::string::npos) << seen[0].text;
    // Two exceptions of one number: both names and the number.
    compile("declare\n  first_error exception;\n  second_error exception;\n"
            "  pragma exception_init(first_error, -1);\n  pragma exception_init(second_error, -1);\n"
            "begin null;\nexception\n  when first_error then null;\n  when second_error then null;\nend;");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 484);
    for (const char *part : {"first_error", "second_error", "-1"})
        EXPECT_NE(seen[0].text.find(part), std::string::npos) << seen[0].text;
    // The number a refused binding names.
    compile("declare\n  e exception;\n  pragma exception_init(e, -1403);\nbegin null; end;");
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen[0].text.find("-1403"), std::string::npos) << seen[0].text;
}

struct SeverityReport {
    int32_t number, severity;
    std::string text;
};
std::vector<SeverityReport> severity_reports;

intptr_t severity_slot(psi_engine_context *, uint32_t handle, ...)
{
    va_list ap;
    va_start(ap, handle);
    SeverityReport s;
    s.number = va_arg(ap, int32_t);
    s.severity = va_arg(ap, int32_t);
    va_arg(ap, int32_t);
    va_arg(ap, int32_t);
    s.text = va_arg(ap, const char *);
    va_end(ap);
    severity_reports.push_back(s);
    return 0;
}

TEST_F(Analysis, ASecondSlotTakesTheSeverityAndOtherwiseTheKind)
{
    severity_reports.clear();
    std::vector<SeverityReport> &local = severity_reports;
    callbacks[13] = severity_slot;
    ASSERT_EQ(raised([&] { pcm_emit_message(&ectx, 0, 3, 4, 5, 0, "Item ignored", nullptr, nullptr, nullptr); }), 0);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].severity, 3);
    EXPECT_EQ(local[0].text, "Item ignored");
    EXPECT_TRUE(seen.empty());
    callbacks[13] = nullptr;
    ASSERT_EQ(raised([&] { pcm_emit_message(&ectx, 0, 0, 4, 5, 0, "note", nullptr, nullptr, nullptr); }), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, 2);
    EXPECT_EQ(seen[0].text, "note");
}

TEST_F(Analysis, AMessageThatWouldNotFitIsRefusedBeforeAnythingIsPrinted)
{
    char out[500];
    std::memset(out, 'x', sizeof out);
    uint32_t length = 0;
    // The format "%s" counts: 2 + 497 stays below the 500 bytes, 2 + 498 does not.
    const std::string fits(497, 'a'), too_long(498, 'a');
    ASSERT_EQ(raised([&] {
                  pcm_format_message(&ectx, out, &length, 0, 0, fits.c_str(), nullptr, nullptr, nullptr, 500);
              }),
              0);
    EXPECT_EQ(length, 497u);
    EXPECT_EQ(std::string(out), fits);
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(internal([&] {
                  pcm_format_message(&ectx, out, &length, 0, 0, too_long.c_str(), nullptr, nullptr, nullptr, 500);
              }),
              55201);
    EXPECT_EQ(out[0], 'x');
}

TEST_F(Analysis, ImagesOfNamesAndCompoundNames)
{
    // The trees come from the parser; each case's image is of the first statement's target
    // or called name.
    struct Case {
        const char *source, *image;
    } cases[] = {
        {"begin a.b.c := 1; end;", "a.b.c"},
        {"begin x@remote := 1; end;", "x@remote"},
        {"begin p(1); end;", "p"},
    };
    for (const Case &c : cases) {
        compile(c.source);
        ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
        std::string image;
        ASSERT_EQ(raised([&] {
                      const uint32_t root = pl_udp(&ectx, unit);
                      const uint32_t block = ptg_nd(&ectx, &pl_diana, root, A_UNIT_B);
                      const uint32_t stmt = static_cast<uint32_t>(
                          lis_first_value(&ectx, ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, block, AS_STM),
                                                        AS_LIST)));
                      const uint32_t kind = trekin(&ectx, stmt);
                      const uint32_t target = kind == D_ASSIGN ? ptg_nd(&ectx, &pl_diana, stmt, A_NAME) : stmt;
                      image = tre_image_text(&ectx, target);
                  }),
                  0);
        EXPECT_EQ(image, c.image) << c.source;
        hepcac(&ectx, 0);
    }
    // A compound image longer than one step of its buffer is built whole.
    std::string longer = "begin ";
    std::string expected;
    for (int i = 0; i < 30; ++i) {
        const std::string part = "name_part_" + std::to_string(i);
        longer += (i ? "." : "") + part;
        expected += (i ? "." : "") + part;
    }
    longer += " := 1; end;";
    ASSERT_GT(expected.size(), 300u);
    compile(longer);
    ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
    std::string image;
    ASSERT_EQ(raised([&] {
                  const uint32_t root = pl_udp(&ectx, unit);
                  const uint32_t block = ptg_nd(&ectx, &pl_diana, root, A_UNIT_B);
                  const uint32_t stmt = static_cast<uint32_t>(lis_first_value(
                      &ectx, ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, block, AS_STM), AS_LIST)));
                  image = tre_image_text(&ectx, ptg_nd(&ectx, &pl_diana, stmt, A_NAME));
              }),
              0);
    EXPECT_EQ(image, expected);
}

TEST_F(Analysis, TableColumnsAreNumberedFromZero)
{
    ASSERT_EQ(compile("create table t (a number, b varchar2(3), c date);"), 0) << listing();
    ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
    std::vector<uint32_t> offsets;
    ASSERT_EQ(raised([&] {
                  const uint32_t body = ptg_nd(&ectx, &pl_diana, pl_udp(&ectx, unit), A_UNIT_B);
                  const uint32_t table = ptg_nd(&ectx, &pl_diana, body, A_EXP);
                  for (lis_cell *c = ptglnd(&ectx, &pl_diana, table, AS_LIST); c; c = c->next) {
                      const auto id = static_cast<uint32_t>(
                          lis_first_value(&ectx, ptglnd(&ectx, &pl_diana, static_cast<uint32_t>(c->value), AS_ID)));
                      offsets.push_back(ptg_u4(&ectx, &pl_diana, id, C_OFFSET));
                  }
              }),
              0);
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1, 2}));
}

// The range an indication's bounds became, by the texts of its two bounds ("-" for none).
TEST_F(Analysis, WrittenAndDefaultBoundsBecomeTheIndicationsRange)
{
    struct Case {
        const char *declaration, *first, *second;
    } cases[] = {
        {"m number(5)", "5", "0"},      // NUMBER(p) is NUMBER(p, 0)
        {"m number(7, 2)", "7", "2"},
        {"f float(5)", "-", "5"},       // FLOAT's one bound is its precision alone
        {"s varchar2(20)", "-", "20"},
        {"c char", "-", "1"},           // CHAR without a length has length 1
        {"l mlslabel", "-", "255"},     // and the label type 255
        {"r rowid", "-", "-"},          // ROWID has its length through STANDARD
    };
    for (const Case &c : cases) {
        ASSERT_EQ(compile(std::string("declare\n  ") + c.declaration + ";\nbegin null; end;"), 0) << listing();
        ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
        std::string first = "-", second = "-";
        ASSERT_EQ(raised([&] {
                      const uint32_t block = ptg_nd(&ectx, &pl_diana, pl_udp(&ectx, unit), A_UNIT_B);
                      const auto decl = static_cast<uint32_t>(lis_first_value(
                          &ectx, ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, block, AS_ITEM), AS_LIST)));
                      const uint32_t spec = ptg_nd(&ectx, &pl_diana, decl, A_TYPE_S);
                      ASSERT_EQ(trekin(&ectx, spec), static_cast<uint32_t>(D_CONSTR));
                      const uint32_t range = ptg_nd(&ectx, &pl_diana, spec, A_CONSTT);
                      if (!range)
                          return;
                      ASSERT_EQ(trekin(&ectx, range), static_cast<uint32_t>(D_RANGE));
                      if (const uint32_t low = ptg_nd(&ectx, &pl_diana, range, A_EXP1))
                          first = ptg_tx(&ectx, &pl_diana, low, L_NUMREP);
                      if (const uint32_t high = ptg_nd(&ectx, &pl_diana, range, A_EXP2))
                          second = ptg_tx(&ectx, &pl_diana, high, L_NUMREP);
                  }),
                  0);
        EXPECT_EQ(first, c.first) << c.declaration;
        EXPECT_EQ(second, c.second) << c.declaration;
        hepcac(&ectx, 0);
    }
    // The CHAR compatibility option gives a VARCHAR2 without length the length 1.
    ectx.host_flags |= 1u << 23;
    EXPECT_EQ(compile("declare\n  a varchar2;\nbegin null; end;"), 0) << listing();
}

// A sign over a literal bound folds into a literal of BINARY_INTEGER with the sign's value.
TEST_F(Analysis, ASignedBoundFoldsIntoItsLiteral)
{
    ASSERT_EQ(compile("declare\n  subtype s is binary_integer range -5 .. +7;\nbegin null; end;"), 0) << listing();
    ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
    ASSERT_EQ(raised([&] {
                  const uint32_t block = ptg_nd(&ectx, &pl_diana, pl_udp(&ectx, unit), A_UNIT_B);
                  const auto decl = static_cast<uint32_t>(lis_first_value(
                      &ectx, ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, block, AS_ITEM), AS_LIST)));
                  const uint32_t range = ptg_nd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, decl, A_CONSTD), A_CONSTT);
                  ASSERT_EQ(trekin(&ectx, range), static_cast<uint32_t>(D_RANGE));
                  const uint32_t integer = ptg_nd(&ectx, &pl_diana, range, S_BASE_T);
                  const struct {
                      uint32_t attribute;
                      const char *text;
                      int32_t value;
                  } bounds[] = {{A_EXP1, "-5", -5}, {A_EXP2, "7", 7}};
                  for (const auto &b : bounds) {
                      const uint32_t bound = ptg_nd(&ectx, &pl_diana, range, b.attribute);
                      ASSERT_EQ(trekin(&ectx, bound), static_cast<uint32_t>(D_NUMERI));
                      EXPECT_STREQ(ptg_tx(&ectx, &pl_diana, bound, L_NUMREP), b.text);
                      EXPECT_EQ(static_cast<int32_t>(phd_node_value(&ectx, bound)), b.value);
                      EXPECT_EQ(ptg_nd(&ectx, &pl_diana, bound, S_EXP_TY), integer);
                      EXPECT_EQ(ptg_nd(&ectx, &pl_diana, bound, A_UP), range);
                  }
              }),
              0);
    hepcac(&ectx, 0);
}

// A body in a block completes the declaration before it: both share the declaration's header
// and name the body's block; a subprogram unit is its own specification.
TEST_F(Analysis, ABodyIsBoundToTheDeclarationItCompletes)
{
    ASSERT_EQ(compile("declare\n  procedure p (n number);\n  procedure p (n number) is begin null; end;\n"
                      "begin p(1); end;"),
              0)
        << listing();
    ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
    ASSERT_EQ(raised([&] {
                  const uint32_t block = ptg_nd(&ectx, &pl_diana, pl_udp(&ectx, unit), A_UNIT_B);
                  lis_cell *items = ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, block, AS_ITEM), AS_LIST);
                  const auto decl = static_cast<uint32_t>(items->value), body = static_cast<uint32_t>(items->next->value);
                  const uint32_t declared = ptg_nd(&ectx, &pl_diana, decl, A_D_), bodied = ptg_nd(&ectx, &pl_diana, body, A_D_);
                  EXPECT_EQ(ptg_nd(&ectx, &pl_diana, declared, S_BODY), ptg_nd(&ectx, &pl_diana, body, A_BLOCK_));
                  EXPECT_EQ(ptg_nd(&ectx, &pl_diana, bodied, S_BODY), ptg_nd(&ectx, &pl_diana, body, A_BLOCK_));
                  EXPECT_EQ(ptg_nd(&ectx, &pl_diana, bodied, S_SPEC), ptg_nd(&ectx, &pl_diana, declared, S_SPEC));
              }),
              0);
    hepcac(&ectx, 0);
    ASSERT_EQ(compile("create procedure q (n number) is\nbegin null; end;"), 0) << listing();
    ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
    ASSERT_EQ(raised([&] {
                  const uint32_t body = ptg_nd(&ectx, &pl_diana, pl_udp(&ectx, unit), A_UNIT_B);
                  const uint32_t id = ptg_nd(&ectx, &pl_diana, body, A_D_);
                  EXPECT_EQ(ptg_nd(&ectx, &pl_diana, id, S_SPEC), ptg_nd(&ectx, &pl_diana, body, A_HEADER));
                  EXPECT_EQ(ptg_nd(&ectx, &pl_diana, id, S_BODY), ptg_nd(&ectx, &pl_diana, body, A_BLOCK_));
              }),
              0);
    hepcac(&ectx, 0);
}

// An INTERFACE pragma gives its subprogram the entry it numbers, or the next of the package's
// own numbers, which a package body continues from its specification.
TEST_F(Analysis, InterfaceEntriesFollowThePackageItemCounter)
{
    ASSERT_EQ(compile("create package k is\n  procedure a;\n  pragma interface (c, a);\n  function b return number;\n"
                      "  pragma interface (c, b, -7);\n  procedure d;\n  pragma interface (c, d);\n"
                      "  procedure e;\n  pragma interface (c, e, 12);\nend;"),
              0)
        << listing();
    ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
    ASSERT_EQ(raised([&] {
                  const uint32_t body = ptg_nd(&ectx, &pl_diana, pl_udp(&ectx, unit), A_UNIT_B);
                  const uint32_t spec = ptg_nd(&ectx, &pl_diana, body, A_PACKAG);
                  std::string entries;
                  for (lis_cell *c = ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, spec, AS_DECL1), AS_LIST); c;
                       c = c->next)
                      if (trekin(&ectx, static_cast<uint32_t>(c->value)) == D_S_DECL) {
                          const uint32_t id = ptg_nd(&ectx, &pl_diana, static_cast<uint32_t>(c->value), A_D_);
                          entries += std::string(ptg_tx(&ectx, &pl_diana, id, L_SYMREP)) + "=" +
                                     std::to_string(static_cast<int32_t>(ptg_u4(&ectx, &pl_diana, id, S_LOCATI))) + " ";
                      }
                  EXPECT_EQ(entries, "a=1 b=-7 d=2 e=12 ");
                  EXPECT_EQ(ptg_s4(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, body, A_ID), S_ADDRES), 2);
              }),
              0);
    hepcac(&ectx, 0);
    // Subprograms defined by their entries need no body in the package body.
    load("KE", "create package ke is\n  procedure a;\n  pragma interface (c, a);\n  procedure b;\nend;");
    EXPECT_EQ(compile("create package body ke is\n  procedure b is begin null; end;\nend;"), 0) << listing();
}

// A unit's subprograms described for a host, argument by argument, in a library-cache object
// the host keeps for the unit.
struct ArgumentDescriptions : Analysis {
    kg_lru_area lru{};
    kgl_lock *lock = nullptr;
    kgl_pin *pin = nullptr;
    void SetUp() override
    {
        Analysis::SetUp();
        kg_context *k = &host.ctx;
        kghlru(k, host.top(), &lru);
        host.global.shared_heap = host.top();
        host.table[2].routine = reinterpret_cast<kg_routine>(kglhpd);
        host.table[3].routine = reinterpret_cast<kg_routine>(kglhdd);
        host.table[4].name = "KGL handles";
        host.table[5].routine = reinterpret_cast<kg_routine>(kghxcb);
        host.table[6].name = "fixed allocation";
        kghxrsvfl(k, 8);
        ASSERT_EQ(raised([&] { kglsgi(k, 1, 1); }), 0);
        kglpgi(k);
        host.loader = [k](kgl_handle *h, kgl_object *, uint8_t) { kglini(k, h, KGL_OBJ_EXS, KGL_VALD, 7, nullptr, 0); };
    }
    void TearDown() override
    {
        if (pin)
            kglunp(&host.ctx, &pin);
        if (lock)
            kglrls(&host.ctx, &lock);
        Analysis::TearDown();
    }
    // The unit compiled, with its object, and its descriptions: "name/overload" per subprogram,
    // then "name position level code length precision scale radix flags" per argument.
    std::string described(const std::string &source)
    {
        EXPECT_EQ(compile(source), 0) << listing();
        kgl_name n{};
        const std::string text = "U" + std::to_string(++objects);
        n.name = text.c_str();
        n.name_length = static_cast<uint32_t>(text.size());
        kgl_request r{};
        r.name_space = 1;
        r.name = &n;
        r.heaps = 1;
        if (pin)
            kglunp(&host.ctx, &pin);
        if (lock)
            kglrls(&host.ctx, &lock);
        kgl_handle *h = kglget(&host.ctx, &r, 3, KGL_OWNER_TRANSACTION, &lock);
        unit->object = kglpin(&host.ctx, &r, lock, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &pin);
        EXPECT_EQ(pcikar(&ectx, unit), 0) << ectx.internal_error;
        std::vector<std::string> entries;
        const kgl_data_block *block = unit->object->blocks[5];
        const kgl_error_list *list = block ? static_cast<const kgl_error_list *>(block->data) : nullptr;
        for (const kgl_subprogram *sp = list ? list->subprograms : nullptr; sp; sp = sp->next) {
            std::string entry = std::string(sp->name ? sp->name : "", sp->name_length) + "/" + std::to_string(sp->overload);
            // The cache keeps the newest argument first.
            std::vector<std::string> arguments;
            for (const kgl_argument *a = sp->first; a; a = a->next)
                arguments.insert(arguments.begin(), "\n" + std::string(a->name ? a->name : "-", a->name ? a->name_length : 1) + " " +
                         std::to_string(a->first_attribute) + " " + std::to_string(a->second_attribute) + " " +
                         std::to_string(a->third_attribute) + " " + std::to_string(a->fourth_attribute) + " " +
                         std::to_string(a->attribute_bytes[0]) + " " +
                         std::to_string(static_cast<int8_t>(a->attribute_bytes[1])) + " " +
                         std::to_string(a->attribute_bytes[2]) + " " + std::to_string(a->attribute_bytes[3]));
            for (const std::string &a : arguments)
                entry += a;
            entries.insert(entries.begin(), entry);
        }
        std::string out;
        for (const std::string &e : entries)
            out += e + "\n";
        return out;
    }
    int objects = 0;
};

TEST_F(ArgumentDescriptions, EachSubprogramIsDescribedArgumentByArgument)
{
    // Overloads are numbered; numbers carry length 22 and radix 10, FLOAT a scale of -127.
    EXPECT_EQ(described("create package k is\n  subtype money is number(10, 2);\n  subtype wide is float(63);\n"
                        "  procedure pay (m money, w in out wide);\n  procedure pay (d date, s out varchar2);\n"
                        "  function due (n binary_integer := 1) return boolean;\nend;"),
              "pay/1\nm 1 0 2 22 10 2 10 4\nw 2 0 2 22 63 -127 10 12\n"
              "pay/2\nd 1 0 12 0 0 0 0 4\ns 2 0 1 0 0 0 0 8\n"
              "due/0\n- 0 0 252 0 0 0 0 8\nn 1 0 29 0 0 0 0 5\n");
    // A record parameter is followed by its fields one level deeper, numbered from 1.
    EXPECT_EQ(described("create package r is\n  subtype code is varchar2(4);\n"
                        "  type pair is record (a code, b number);\n  procedure put (p pair, n number);\nend;"),
              "put/0\np 1 0 0 0 0 0 0 20\na 1 1 1 4 0 0 0 4\nb 2 1 2 0 0 0 0 4\nn 2 0 2 0 0 0 0 4\n");
    // Names stand as the source writes them. A stand-alone function without parameters
    // describes its result alone; a stand-alone
    // procedure without parameters nothing.
    EXPECT_EQ(described("create function today return date is\nbegin return null; end;"), "/0\n- 0 0 12 0 0 0 0 8\n");
    EXPECT_EQ(described("create procedure tick is\nbegin null; end;"), "");
    // A block offers nothing to callers.
    ASSERT_EQ(compile("begin null; end;"), 0);
    EXPECT_EQ(pcikar(&ectx, unit), 5);
}

// Stored units the host holds in its library cache are checked for the current unit: a unit
// the host's access check refuses is 904, an invalid one 905, and INSERT and UPDATE ask for
// the columns they write.
struct UnitAccess : ArgumentDescriptions {
    static std::set<std::string> refused;
    static std::vector<std::string> asked;   // "name code first-bitmap-byte"
    static std::map<kgl_object *, std::string> names;
    std::vector<std::pair<kgl_lock *, kgl_pin *>> held;
    static int32_t check(kg_context *, kgl_handle *, kgl_handle *referenced, const uint8_t *columns, uint16_t types,
                         uint16_t)
    {
        const std::string name = names[referenced->object];
        asked.push_back(name + " " + std::to_string(types) + " " + std::to_string(columns ? columns[0] : 0));
        return refused.count(name) ? 1 : 0;
    }
    void SetUp() override
    {
        ArgumentDescriptions::SetUp();
        host.vector.lc_access_check = check;
        refused.clear();
        asked.clear();
    }
    void TearDown() override
    {
        for (auto &h : held) {
            kglunp(&host.ctx, &h.second);
            kglrls(&host.ctx, &h.first);
        }
        ArgumentDescriptions::TearDown();
    }
    // The stored unit's object in the host's cache, built by the loader.
    void cache(pl_library_unit *stored)
    {
        kgl_name n{};
        n.name = stored->name;
        n.name_length = static_cast<uint32_t>(std::strlen(stored->name));
        n.owner = stored->owner;
        n.owner_length = static_cast<uint8_t>(std::strlen(stored->owner));
        kgl_request r{};
        r.name_space = 1;
        r.name = &n;
        r.heaps = 1;
        kgl_lock *l = nullptr;
        kgl_pin *p = nullptr;
        kgl_handle *h = kglget(&host.ctx, &r, 3, KGL_OWNER_TRANSACTION, &l);
        stored->object = kglpin(&host.ctx, &r, l, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &p);
        ASSERT_NE(stored->object, nullptr);
        names[stored->object] = stored->name;
        held.push_back({l, p});
    }
};
std::set<std::string> UnitAccess::refused;
std::vector<std::string> UnitAccess::asked;
std::map<kgl_object *, std::string> UnitAccess::names;

TEST_F(UnitAccess, ARefusedOrInvalidStoredUnitIsReportedAtThePartThatNamedIt)
{
    pl_library_unit *api = load("EMP_API", "create package emp_api is\n  procedure hire (n number);\nend;", "SCOTT");
    cache(api);
    const std::string call = "begin\n  emp_api.hire(1);\nend;";
    EXPECT_EQ(compile(call), 0) << listing();
    refused.insert("EMP_API");
    EXPECT_NE(compile(call), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 904);
    EXPECT_EQ(seen[0].line, 2);
    EXPECT_EQ(seen[0].column, 3);
    EXPECT_NE(seen[0].text.find("EMP_API.HIRE"), std::string::npos) << seen[0].text;
    refused.clear();
    api->object->status = KGL_INVL;
    EXPECT_NE(compile(call), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 905) << listing();
    api->object->status = KGL_VALD;
    // Owner.object fails at its second part.
    refused.insert("EMP_API");
    EXPECT_NE(compile("begin\n  scott.emp_api.hire(1);\nend;"), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 904) << listing();
    EXPECT_EQ(seen[0].column, 9);
    EXPECT_NE(seen[0].text.find("SCOTT.EMP_API"), std::string::npos) << seen[0].text;
    // A unit over a database link is never loaded here: 201 names owner.object@link.
    refused.clear();
    EXPECT_NE(compile("begin\n  delete from scott.emp_api@far;\nend;"), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 201) << listing();
    EXPECT_NE(seen[0].text.find("SCOTT.EMP_API@FAR"), std::string::npos) << seen[0].text;
    EXPECT_EQ(seen[0].column, 15);
}

// A library-cache request for owner.name@link of a kind in a namespace, found in the cache.
TEST_F(UnitAccess, ALookupRequestNamesTheObjectAsTheCacheKeepsIt)
{
    pl_library_unit *api = load("EMP_API", "create package emp_api is\n  procedure hire (n number);\nend;", "SCOTT");
    cache(api);
    kgl_request r{};
    kgl_name n{};
    pkmds(&ectx, &r, "EMP_API", &n, "SCOTT", nullptr, nullptr, 0, 1);
    EXPECT_EQ(std::string(n.name, n.name_length), "EMP_API");
    EXPECT_EQ(std::string(n.owner, n.owner_length), "SCOTT");
    EXPECT_EQ(n.link_length, 0);
    EXPECT_EQ(r.name, &n);
    EXPECT_EQ(r.name_space, 1);
    kgl_lock *lock = nullptr;
    kgl_handle *h = kglget(&host.ctx, &r, 1, KGL_OWNER_TRANSACTION, &lock);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->object, api->object);
    // The handle names its owner, and no link for an object of this database.
    char *owner = pkownm(&ectx, h);
    ASSERT_NE(owner, nullptr);
    EXPECT_STREQ(owner, "SCOTT");
    EXPECT_EQ(pkndnm(&ectx, h), nullptr);
    kghfrf(&host.ctx, ectx.session_heap, owner, "owner");
    kglrls(&host.ctx, &lock);

    kgl_request far{};
    kgl_name fn{};
    pkmds(&ectx, &far, "EMP_API", &fn, "SCOTT", "FAR", nullptr, 0, 1);
    kgl_handle *remote = kglget(&host.ctx, &far, 1, KGL_OWNER_TRANSACTION, &lock);
    ASSERT_NE(remote, nullptr);
    char *link = pkndnm(&ectx, remote);
    ASSERT_NE(link, nullptr);
    EXPECT_STREQ(link, "FAR");
    kghfrf(&host.ctx, ectx.session_heap, link, "link");
    kglrls(&host.ctx, &lock);
}

// PLITBLM is looked up once in a run, however many table methods the unit names.
TEST_F(UnitAccess, TheTableMethodsUnitIsLookedUpOncePerRun)
{
    cache(plitblm);
    ASSERT_EQ(compile("declare\n  type t is table of number index by binary_integer;\n  v t;\n  n number;\n"
                      "begin\n  n := v.count;\n  n := v.count + v.count;\n  v.delete;\nend;"),
              0)
        << listing();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "PLITBLM 4096 0"), 1) << asked.size();
}

TEST_F(UnitAccess, InsertAndUpdateAskForTheColumnsTheyWrite)
{
    pl_library_unit *emp = load("STAFF", "create table staff (empno number(4), ename varchar2(10), sal number(7, 2));");
    cache(emp);
    EXPECT_EQ(compile("begin\n  insert into staff (ename) values ('x');\n  update staff set sal = 1, empno = 2;\nend;"),
              0)
        << listing();
    // Bit k stands for the table's k-th column.
    EXPECT_EQ(asked, (std::vector<std::string>{"STAFF 64 4", "STAFF 1024 10"}));
    refused.insert("STAFF");
    EXPECT_NE(compile("begin\n  insert into staff values (1, 'a', 2);\nend;"), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 904) << listing();
    EXPECT_EQ(seen[0].text.find("SYS.STAFF") != std::string::npos, true) << seen[0].text;
    EXPECT_EQ(asked.back(), "STAFF 64 14");
}

// Indications are typed by what their marks declare in STANDARD: its subtypes carry their
// predefined type, a unit's subtype the type it names, and the checks follow the type.
TEST_F(Analysis, IndicationsAreTypedThroughStandard)
{
    ASSERT_EQ(compile("declare\n  subtype name_text is varchar2(30);\n  subtype big is name_text;\n"
                      "  a integer;\n  b character;\n  c long;\n  d big;\n  e natural;\n  f string(12);\n"
                      "  type t is table of date index by positive;\nbegin null; end;"),
              0)
        << listing();
    ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
    std::vector<int> entries;
    ASSERT_EQ(raised([&] {
                  const uint32_t block = ptg_nd(&ectx, &pl_diana, pl_udp(&ectx, unit), A_UNIT_B);
                  for (lis_cell *c = ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, block, AS_ITEM), AS_LIST); c;
                       c = c->next) {
                      const auto decl = static_cast<uint32_t>(c->value);
                      if (trekin(&ectx, decl) != D_VAR)
                          continue;
                      const uint32_t spec = ptg_nd(&ectx, &pl_diana, decl, A_TYPE_S);
                      int32_t entry = -1;
                      uint8_t predefined = 0;
                      phd_type_family_ext(&ectx, ptg_nd(&ectx, &pl_diana, spec, S_T_STRU), &entry, &predefined, nullptr,
                                          nullptr);
                      entries.push_back(predefined ? entry : -1);
                  }
              }),
              0);
    // NUMBER, CHAR, LONG, VARCHAR2, BINARY_INTEGER, VARCHAR2.
    EXPECT_EQ(entries, (std::vector<int>{2, 5, 6, 4, 3, 4}));
    hepcac(&ectx, 0);
    // A subtype of a subtype without a length still needs one.
    EXPECT_EQ(compile("declare\n  subtype s is string;\n  v s;\nbegin null; end;"), 1);
    ASSERT_FALSE(seen.empty()) << listing();
    EXPECT_EQ(seen[0].number, 215);
    EXPECT_EQ(seen[0].line, 3);
    // A mark that names an object is no type.
    EXPECT_EQ(compile("declare\n  x number;\n  y x;\nbegin null; end;"), 1);
    ASSERT_FALSE(seen.empty()) << listing();
    EXPECT_EQ(seen[0].number, 488);
}

const char *host_letters = "";
intptr_t letters_slot(psi_engine_context *, uint32_t, ...) { return reinterpret_cast<intptr_t>(host_letters); }

// The row identifier is the pseudo-column inside a query and the type elsewhere.
TEST_F(Analysis, TheRowIdentifierIsThePseudoColumnOnlyInsideSql)
{
    ASSERT_EQ(compile("declare\n  r rowid;\nbegin\n  select rowid into r from emp;\nend;"), 0)
        << listing();
    std::vector<std::string> defined;
    ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
    ASSERT_EQ(raised([&] {
                  const uint32_t root = pl_udp(&ectx, unit);
                  ptf_state *walk = ptf_state_new(&ectx);
                  ptf_state_set(&ectx, walk, root);
                  for (uint32_t n = ptf_state_next(&ectx, walk); n; n = ptf_state_next(&ectx, walk)) {
                      const char *text = trekin(&ectx, n) == DI_U_NAM ? ptg_tx(&ectx, &pl_diana, n, L_SYMREP) : nullptr;
                      if (!text || strcasecmp(text, "rowid") != 0)
                          continue;
                      const uint32_t d = ptg_nd(&ectx, &pl_diana, n, S_DEFN);
                      defined.push_back(d ? std::string(ptg_tx(&ectx, &pl_diana, d, L_SYMREP)) + "/" +
                                                std::to_string(trekin(&ectx, d))
                                          : "-");
                  }
                  ptf_state_free(&ectx, walk);
              }),
              0);
    hepcac(&ectx, 0);
    const std::string type = "ROWID/" + std::to_string(DI_SUBTY), column = "ROWID /" + std::to_string(DI_FUNCT);
    EXPECT_EQ(defined, (std::vector<std::string>{type, column})) << listing();
    // Outside SQL the word is the type, which is no value.
    EXPECT_NE(compile("declare\n  r rowid;\nbegin\n  r := rowid;\nend;"), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen[0].number, 201) << listing();
}

TEST_F(Analysis, ACaseStatementNeedsTheHostsBraceLetter)
{
    const char *source = "begin\n  case\n    when 1 = 1 then null;\n  end case;\nend;";
    callbacks[0] = letters_slot;
    host_letters = "P";
    EXPECT_EQ(compile(source), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 379);
    EXPECT_EQ(seen[0].line, 2);
    host_letters = "P{";
    EXPECT_EQ(compile(source), 0) << listing();
    callbacks[0] = nullptr;
    EXPECT_EQ(compile(source), 0) << listing();
}

// Letters the host gives without 6 or 8 leave constraining a subtype to STANDARD.
TEST_F(Analysis, AConstrainedSubtypeNeedsTheHostsSixOrEight)
{
    const char *constrained = "declare\n  subtype s is number(5);\nbegin null; end;";
    const char *plain = "declare\n  subtype s is number;\nbegin null; end;";
    callbacks[0] = letters_slot;
    host_letters = "P{";
    EXPECT_EQ(compile(constrained), 1);
    ASSERT_FALSE(seen.empty()) << listing();
    EXPECT_EQ(seen[0].number, 506);
    EXPECT_EQ(seen[0].line, 2);
    EXPECT_EQ(compile(plain), 0) << listing();
    for (const char *letters : {"P{6", "8"}) {
        host_letters = letters;
        EXPECT_EQ(compile(constrained), 0) << letters << "\n" << listing();
    }
    callbacks[0] = nullptr;
    EXPECT_EQ(compile(constrained), 0) << listing();
}

TEST_F(Analysis, StandardAnalysesCleanWithItsSixReservedNodes)
{
    EXPECT_EQ(standard_compiled, 0);
    EXPECT_TRUE(standard_messages.empty());
    int16_t result = 0;
    std::memcpy(&result, pkdlrf(&ectx, standard, PK_SET_DIANA, PL_SEMRC)->data, sizeof result);
    EXPECT_EQ(result, -1);
    // The analysis adds six applications to the parsed tree; the parse builds none.
    int applications = 0;
    const uint32_t slot = trel2d(&ectx, standard);
    for (uint32_t i = 1; i < 0x10000; ++i) {
        uint32_t kind = 0;
        if (raised([&] { kind = trekin(&ectx, (slot << 16) | i); }) != 0)
            break;
        applications += kind == D_APPLY;
    }
    EXPECT_EQ(applications, 6);
    // The twelve predefined types are known by their declarations in it.
    ASSERT_NE(ectx.instance->type_cache, nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_NE(ectx.instance->type_cache[i], 0) << i;
}

TEST_F(Analysis, TheFlaggingModeNotesALocalIntegerTypeAtEachUse)
{
    callbacks[0] = letters_slot;
    host_letters = "P{6";
    EXPECT_EQ(compile("declare\n  subtype integer is number(5);\n  a integer;\n  b integer;\n  c number;\n"
                      "begin null; end;"),
              0)
        << listing();
    ASSERT_EQ(seen.size(), 2u) << listing();
    for (const reported_message &m : seen) {
        EXPECT_EQ(m.number, 1407);
        EXPECT_EQ(m.kind, 2);
    }
    EXPECT_EQ(seen[0].line, 3);
    EXPECT_EQ(seen[1].line, 4);
    // STANDARD's own INTEGER is no note.
    EXPECT_EQ(compile("declare\n  a integer;\nbegin null; end;"), 0);
    EXPECT_TRUE(seen.empty()) << listing();
    callbacks[0] = nullptr;
}

TEST_F(Analysis, ThePackageOfTableMethodsAnalysesClean)
{
    std::ifstream in(std::string(PH2_STDPKG_DIR) + "/plitblm.qro");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(compile(text.str()), 0) << listing();
    EXPECT_EQ(stored_result(), -1);
}

// Names of stored units: a unit's own items by a selected name, an index table's methods in
// PLITBLM's region 1, and a name no unit declares.
TEST_F(Analysis, SelectedNamesFindStoredUnitsAndTableMethods)
{
    load("ACCOUNTS", "create package accounts is\n  subtype code is varchar2(4);\n  limit_value number;\nend;");
    EXPECT_EQ(compile("declare\n  c accounts.code;\nbegin\n  accounts.limit_value := 2;\nend;"), 0) << listing();
    EXPECT_EQ(compile("declare\n  c accounts.colour;\nbegin null; end;"), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 302);
    EXPECT_EQ(seen[0].column, 14);
    EXPECT_EQ(compile("declare\n  c ledger.code;\nbegin null; end;"), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 201);
    EXPECT_NE(seen[0].text.find("LEDGER"), std::string::npos) << seen[0].text;
    // A package body continues its stored specification, and needs one.
    EXPECT_EQ(compile("create package body accounts is\n  procedure reset is\n  begin\n    limit_value := 0;\n"
                      "  end;\nbegin\n  limit_value := 1;\nend;"),
              0)
        << listing();
    // Each subprogram of the specification needs its body, of the same profile.
    load("TELLER", "create package teller is\n  procedure pay (n number);\n  function due return date;\nend;");
    EXPECT_EQ(compile("create package body teller is\n  procedure pay (n number) is begin null; end;\n"
                      "  function due return date is begin return null; end;\nend;"),
              0)
        << listing();
    EXPECT_EQ(compile("create package body teller is\n  procedure pay (n varchar2) is begin null; end;\nend;"), 1);
    ASSERT_EQ(seen.size(), 2u) << listing();
    EXPECT_EQ(seen[0].number, 323);
    EXPECT_EQ(seen[0].line, 2);
    EXPECT_EQ(seen[1].number, 323);
    EXPECT_EQ(seen[1].line, 3);
    EXPECT_EQ(compile("create package body ledger is\nbegin null; end;"), 1);
    ASSERT_EQ(seen.size(), 3u) << listing();
    EXPECT_EQ(seen[0].number, 201);
    EXPECT_EQ(seen[1].number, 304);
    // A method is no variable: writing it finds COUNT in PLITBLM and refuses it there.
    const char *source = "declare\n  type t is table of number index by binary_integer;\n  v t;\n"
                         "begin\n  v.count := 1;\nend;";
    EXPECT_EQ(compile(source), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 363);
    ASSERT_EQ(raised([&] { hepcas(&ectx); }), 0);
    uint32_t method = 0;
    ASSERT_EQ(raised([&] {
                  const uint32_t block = ptg_nd(&ectx, &pl_diana, pl_udp(&ectx, unit), A_UNIT_B);
                  const auto stmt = static_cast<uint32_t>(
                      lis_first_value(&ectx, ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, block, AS_STM), AS_LIST)));
                  const uint32_t target = ptg_nd(&ectx, &pl_diana, stmt, A_NAME);
                  method = ptg_nd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, target, A_D_CHAR), S_DEFN);
              }),
              0);
    hepcac(&ectx, 0);
    EXPECT_EQ(method >> 16, trel2d(&ectx, plitblm));
    EXPECT_EQ(trekin(&ectx, method), static_cast<uint32_t>(DI_FUNCT));
    // Names compare in upper case whatever case they are written in.
    EXPECT_EQ(compile("declare\n  Limit constant number := 1;\nbegin\n  LIMIT := 2;\nend;"), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 363);
}

// Runs the body inside a semantic context of the last compiled unit, as the analysis has it.
template <class Body>
int in_context(Analysis &a, Body body)
{
    return a.raised([&] {
        pcpcas(&a.ectx, a.unit, nullptr, nullptr, 0);
        ph2_context ctx;
        std::memset(&ctx, 0, sizeof ctx);
        ph2_context_init(&a.ectx, &ctx, a.unit);
        body(ctx);
    });
}

// The first INTO target of the unit's first statement.
uint32_t first_target(Analysis &a)
{
    const uint32_t block = ptg_nd(&a.ectx, &pl_diana, pl_udp(&a.ectx, a.unit), A_UNIT_B);
    const auto stmt = static_cast<uint32_t>(
        lis_first_value(&a.ectx, ptglnd(&a.ectx, &pl_diana, ptg_nd(&a.ectx, &pl_diana, block, AS_STM), AS_LIST)));
    const uint32_t select = ptg_nd(&a.ectx, &pl_diana, stmt, A_STM);
    return static_cast<uint32_t>(
        lis_first_value(&a.ectx, ptglnd(&a.ectx, &pl_diana, ptg_nd(&a.ectx, &pl_diana, select, AS_INTO_), AS_LIST)));
}

TEST_F(Analysis, BindsAreMarkedByTheirUseAndTypedByTheHostsCodes)
{
    // An INTO target bind is written; what is not an object cannot be a target.
    ASSERT_EQ(compile("begin\n  select 1 into :total from accounts_list;\nend;"), 0) << listing();
    uint32_t use = 0;
    ASSERT_EQ(in_context(*this, [&](ph2_context &) { use = ptg_u4(&ectx, &pl_diana, first_target(*this), S_IN_OUT); }),
              0);
    hepcac(&ectx, 0);
    EXPECT_EQ(use, 1u);
    EXPECT_EQ(compile("declare\n  e exception;\nbegin\n  select 1 into e from accounts_list;\nend;"), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 321);
    // A bind the host flagged against writing: 902, the analysis goes on and the use is kept.
    ASSERT_EQ(compile("begin\n  select 1 into :total from accounts_list;\nend;"), 0) << listing();
    seen.clear();
    uint32_t declared = 0;
    int32_t status = 0;
    ASSERT_EQ(in_context(*this, [&](ph2_context &ctx) {
                  const uint32_t bind = first_target(*this);
                  const uint32_t declaration = pid_alloc_node(&ectx, &pl_diana, Q_BIND, bind >> 16);
                  pip_store_u4(&ectx, &pl_diana, declaration, S_IN_OUT, 128);
                  pip_store_nd(&ectx, &pl_diana, bind, S_DEFN, declaration);
                  ph2_analyse_into_target(&ctx, bind, nullptr);
                  declared = ptg_u4(&ectx, &pl_diana, declaration, S_IN_OUT);
                  status = ctx.status;
              }),
              0);
    hepcac(&ectx, 0);
    ASSERT_EQ(seen.size(), 1u) << listing();
    EXPECT_EQ(seen[0].number, 902);
    EXPECT_EQ(seen[0].line, 2);
    EXPECT_EQ(status, -101);
    EXPECT_EQ(declared, 129u);
    // A host bind of code 96 and length 10 is a CHAR bounded by 10; code 99 has no type.
    ASSERT_EQ(compile("begin null; end;"), 0);
    uint32_t member = 0, length = 0;
    ASSERT_EQ(in_context(*this, [&](ph2_context &ctx) {
                  const uint32_t spec = ph2_column_subtype(&ctx, 96, 10, 0, 0, 0);
                  member = ptg_nd(&ectx, &pl_diana, spec, S_T_STRU);
                  length = phd_node_value(&ectx, ptg_nd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, spec, S_CONSTR), A_EXP2));
              }),
              0);
    EXPECT_EQ(member, ptg_nd(&ectx, &pl_diana, (trel2d(&ectx, standard) << 16) | ectx.instance->type_cache[5], S_T_SPEC));
    EXPECT_EQ(length, 10u);
    hepcac(&ectx, 0);
    seen.clear();
    EXPECT_EQ(in_context(*this, [&](ph2_context &ctx) { ph2_column_subtype(&ctx, 99, 10, 0, 0, 0); }), 6540);
    hepcac(&ectx, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, 422);
}

namespace {
// The host's binds by position: type code, length, flags; what it was asked and told.
struct host_bind {
    uint32_t type, length;
    uint8_t flags;
};
std::map<uint32_t, host_bind> host_binds;
std::vector<std::string> described, modes;
intptr_t describe_bind(psi_engine_context *, uint32_t, uint32_t position, uint32_t *type, uint32_t *length,
                       uint8_t *flags, uint32_t *, int32_t *precision, int32_t *scale)
{
    described.push_back(std::to_string(position));
    const host_bind b = host_binds[position];
    *type = b.type;
    *length = b.length;
    *flags = b.flags;
    *precision = 0;
    *scale = 0;
    return 0;
}
intptr_t tell_mode(psi_engine_context *, uint32_t, uint32_t position, uint32_t mode)
{
    modes.push_back(std::to_string(position) + ":" + std::to_string(mode));
    return 0;
}
} // namespace

// The host describes each bind once, in the order the binds first stand in the unit, and
// hears how the unit uses them after a clean analysis only.
TEST_F(Analysis, TheHostDeclaresTheBindsAndHearsTheirModes)
{
    callbacks[40] = reinterpret_cast<psi_host_callback>(ph2_describe_bind_fn{&describe_bind});
    callbacks[43] = psi_slot_of<&tell_mode>();
    struct Case {
        const char *source;
        std::map<uint32_t, host_bind> binds;
        int32_t first_message;
        std::vector<std::string> described, modes;
    } cases[] = {
        // Written as INTO targets, read in values; a bind both is both.
        {"begin\n  select 1 into :a from accounts_list;\n  :a := :b;\n"
         "  select :c into :c from accounts_list where id = :c;\nend;",
         {{1, {2, 22, 0}}, {2, {96, 10, 0}}, {3, {2, 22, 0}}}, 0, {"1", "2", "3"}, {"1:1", "2:2", "3:3"}},
        // An INTO target the host flags against writing: 902, and no modes told.
        // A typed bind is an operand as any value of its type.
        {"begin\n  if :a > 1 then null; end if;\nend;", {{1, {2, 22, 0}}}, 0, {"1"}, {"1:2"}},
        {"begin\n  :a := 1;\n  select 2 into :b from accounts_list;\nend;", {{1, {2, 22, 0}}, {2, {2, 22, 2}}}, 902,
         {"1", "2"}, {}},
        // A severity-3 error in one item: the rest is analysed, and no modes are told.
        {"declare\n  c constant number;\nbegin\n  :a := 1;\nend;", {{1, {2, 22, 0}}}, 322, {"1"}, {}},
        // A code without a predefined type ends the unit.
        {"begin\n  :a := 1;\nend;", {{1, {99, 1, 0}}}, 422, {"1"}, {}},
    };
    for (const Case &c : cases) {
        host_binds = c.binds;
        described.clear();
        modes.clear();
        const int32_t r = compile(c.source);
        EXPECT_EQ(r != 0, c.first_message != 0) << c.source << "\n" << listing();
        if (c.first_message) {
            ASSERT_FALSE(seen.empty()) << c.source;
            EXPECT_EQ(seen[0].number, c.first_message) << c.source << "\n" << listing();
        }
        EXPECT_EQ(described, c.described) << c.source;
        EXPECT_EQ(modes, c.modes) << c.source;
    }
    callbacks[40] = nullptr;
    callbacks[43] = nullptr;
}

// A form's specification analyses its declaration lists as a package's, each declaration
// guarded; its body without a block becomes a stub. Other nodes are internal errors.
TEST_F(Analysis, AFormsSpecificationAndBodyAreAnalysedAsAPackagesAre)
{
    ASSERT_NE(compile("create package k is\n  a constant number;\n  b number;\nend;"), 0);
    uint32_t id = 0, spec = 0, first = 0, spec_of = 0, body_kind = 0;
    std::vector<int32_t> numbers;
    std::vector<std::string> texts;
    ASSERT_EQ(in_context(*this, [&](ph2_context &ctx) {
                  const uint32_t root = pl_udp(&ectx, unit);
                  const uint32_t package = ptg_nd(&ectx, &pl_diana, root, A_UNIT_B);
                  const uint32_t decls = ptg_nd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, package, A_PACKAG), AS_DECL1);
                  const auto slot = static_cast<uint16_t>(root >> 16);
                  id = pid_alloc_node(&ectx, &pl_diana, DI_FORM, slot);
                  pip_store_tx(&ectx, &pl_diana, id, L_SYMREP, "ORDERS");
                  spec = pid_alloc_node(&ectx, &pl_diana, D_F_SPEC, slot);
                  pip_store_nd(&ectx, &pl_diana, spec, AS_DECL1, decls);
                  const uint32_t form = pid_alloc_node(&ectx, &pl_diana, D_F_DECL, slot);
                  pip_store_nd(&ectx, &pl_diana, form, A_ID, id);
                  pip_store_nd(&ectx, &pl_diana, form, A_HEADER, spec);
                  seen.clear();
                  ph2_analyse_f_decl(&ctx, form);
                  first = ptg_nd(&ectx, &pl_diana, id, S_FIRST);
                  spec_of = ptg_nd(&ectx, &pl_diana, id, S_SPEC);
                  for (const reported_message &m : seen) {
                      numbers.push_back(m.number);
                      texts.push_back(m.text);
                  }
                  // Its body, here without a block: a stub.
                  const uint32_t body = pid_alloc_node(&ectx, &pl_diana, D_F_BODY, slot);
                  pip_store_nd(&ectx, &pl_diana, body, A_ID, id);
                  ph2_analyse_f_body(&ctx, body);
                  body_kind = trekin(&ectx, ptg_nd(&ectx, &pl_diana, id, S_BODY));
              }),
              0)
        << listing();
    hepcac(&ectx, 0);
    EXPECT_EQ(first, id);
    EXPECT_EQ(spec_of, spec);
    ASSERT_EQ(numbers.size(), 2u) << listing();
    EXPECT_EQ(numbers[0], 322);
    EXPECT_EQ(texts[1], "Declaration ignored");
    EXPECT_EQ(body_kind, static_cast<uint32_t>(D_STUB));
    // Nodes of other kinds.
    struct Case {
        int which;
        int32_t internal;
    } cases[] = {{0, 20410}, {1, 20411}, {2, 20412}, {3, 20409}, {4, 20312}};
    for (const Case &c : cases) {
        ASSERT_NE(compile("create package k is\n  b number;\nend;"), 1) << listing();
        ectx.internal_error = 0;
        EXPECT_NE(in_context(*this, [&](ph2_context &ctx) {
                      const auto slot = static_cast<uint16_t>(pl_udp(&ectx, unit) >> 16);
                      const uint32_t form = pid_alloc_node(&ectx, &pl_diana, D_F_DECL, slot);
                      const uint32_t i = pid_alloc_node(&ectx, &pl_diana, c.which == 1 ? DI_VAR : DI_FORM, slot);
                      pip_store_tx(&ectx, &pl_diana, i, L_SYMREP, "F");
                      pip_store_nd(&ectx, &pl_diana, form, A_ID, i);
                      pip_store_nd(&ectx, &pl_diana, form, A_HEADER, pid_alloc_node(&ectx, &pl_diana, D_BLOCK, slot));
                      if (c.which == 0)
                          ph2_analyse_f_decl(&ctx, pid_alloc_node(&ectx, &pl_diana, D_F_SPEC, slot));
                      else if (c.which <= 2)
                          ph2_analyse_f_decl(&ctx, form);
                      else if (c.which == 3)
                          ph2_analyse_f_body(&ctx, form);
                      else {
                          // A body whose specification lies in its own unit.
                          const uint32_t other = pid_alloc_node(&ectx, &pl_diana, DI_FORM, slot);
                          pip_store_tx(&ectx, &pl_diana, other, L_SYMREP, "F");
                          pip_store_nd(&ectx, &pl_diana, i, S_FIRST, other);
                          const uint32_t body = pid_alloc_node(&ectx, &pl_diana, D_F_BODY, slot);
                          pip_store_nd(&ectx, &pl_diana, body, A_ID, i);
                          ph2_analyse_f_body(&ctx, body);
                      }
                  }),
                  0);
        hepcac(&ectx, 0);
        EXPECT_EQ(ectx.internal_error, c.internal) << c.which;
    }
}

// A name as the dictionary keeps it: upper case, cut to the buffer.
TEST_F(Analysis, ANameIsConvertedForTheDictionaryWithinItsBuffer)
{
    ASSERT_EQ(compile("begin null; end;"), 0);
    std::string whole, cut;
    uint32_t n = 0;
    ASSERT_EQ(in_context(*this, [&](ph2_context &) {
                  const uint32_t name = pid_alloc_node(&ectx, &pl_diana, DI_U_NAM, static_cast<uint16_t>(pl_udp(&ectx, unit) >> 16));
                  pip_store_tx(&ectx, &pl_diana, name, L_SYMREP, "Mixed_Case$1");
                  char buffer[32];
                  pk_convert_name(&ectx, buffer, sizeof buffer, name);
                  whole = buffer;
                  char small[6];
                  std::memset(small, 'x', sizeof small);
                  n = pk_convert_name(&ectx, small, sizeof small, name);
                  cut = small;
              }),
              0);
    hepcac(&ectx, 0);
    EXPECT_EQ(whole, "MIXED_CASE$1");
    EXPECT_EQ(cut, "MIXED");
    EXPECT_EQ(n, 5u);
}

// Runs each unit of a corpus file, opened by a line "-- unit NAME".
template <class Each>
int each_unit(const std::string &path, Each each)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::string line, source, title;
    int units = 0;
    auto run = [&] {
        if (!source.empty() && !title.empty()) {
            each(title, source);
            ++units;
        }
        source.clear();
    };
    while (std::getline(in, line)) {
        if (line.rfind("-- unit ", 0) == 0) {
            run();
            title = line;
            continue;
        }
        source += line + "\n";
    }
    run();
    return units;
}

// Correct units analyse with result 0 and not a message, STANDARD, PLITBLM and a stored
// package giving the names they do not declare.
TEST_F(Analysis, CorrectUnitsAnalyseClean)
{
    load("ACCOUNTS", "create package accounts is\n  subtype code is varchar2(4);\n  limit_value number;\nend;");
    const int units = each_unit(std::string(PH2_STDPKG_DIR) + "/../semantic/tests/corpus/correct.qro",
                                [&](const std::string &title, const std::string &source) {
                                    EXPECT_EQ(compile(source), 0) << title << "\n" << listing();
                                    EXPECT_EQ(stored_result(), -1) << title;
                                    EXPECT_TRUE(seen.empty()) << title << "\n" << listing();
                                });
    EXPECT_GE(units, 150);
}

// The front end's corpus parses cleanly but names variables and units it never declares:
// every unit ends in the analysis's own reports, never in an internal error.
TEST_F(Analysis, TheFrontEndsCorpusEndsInReports)
{
    int analysed = 0;
    for (const char *file : {"blocks", "case", "create_units", "cursors", "declarations", "expressions", "packages",
                             "sql", "statements", "subprograms"}) {
        std::ifstream in(std::string(PXN_CORPUS_DIR) + "/" + file + ".qro");
        EXPECT_TRUE(in) << file;
        std::string line, source, title;
        auto run = [&] {
            if (source.empty())
                return;
            compile(source);
            ++analysed;
            for (const reported_message &m : seen)
                EXPECT_NE(m.number, 801) << file << ": " << title << "\n" << listing();
            EXPECT_EQ(ectx.internal_error, 0) << file << ": " << title << "\n" << listing();
            source.clear();
        };
        while (std::getline(in, line)) {
            if (line.rfind("-- unit ", 0) == 0) {
                run();
                title = line;
                continue;
            }
            source += line + "\n";
        }
        run();
    }
    EXPECT_GE(analysed, 60);
}

} // namespace

namespace {

// Reading lists and walking a tree take cells and state from a call heap: a compile step on
// the unit holds one while a test looks at the analysed tree.
struct inspection {
    psi_engine_context *ectx;
    pl_library_unit *unit;
    char *name = nullptr;
    int32_t status = 0;
    inspection(psi_engine_context *e, pl_library_unit *u) : ectx(e), unit(u) { pcpcas(ectx, unit, &name, &status, 0); }
    ~inspection() { pcpcac(ectx, unit, 0, name, status); }
};

// The nodes of the unit's tree of one kind, in walk order.
std::vector<uint32_t> nodes_of(psi_engine_context *ectx, pl_library_unit *unit, uint32_t kind)
{
    std::vector<uint32_t> out;
    ptf_state *walk = ptf_state_new(ectx);
    ptf_state_set(ectx, walk, pl_udp(ectx, unit));
    for (uint32_t n = ptf_state_next(ectx, walk); n; n = ptf_state_next(ectx, walk))
        if (trekin(ectx, n) == kind)
            out.push_back(n);
    ptf_state_free(ectx, walk);
    return out;
}

// The node of the kind that starts at the line and column, 0 for none.
uint32_t node_at(psi_engine_context *ectx, pl_library_unit *unit, uint32_t kind, int line, int column)
{
    for (uint32_t n : nodes_of(ectx, unit, kind))
        if (phdgln(ectx, n) == line && phdgco(ectx, n) == column)
            return n;
    return 0;
}

// The standard-type-cache entry of a type's family, -1 for none.
int family(psi_engine_context *ectx, uint32_t type)
{
    int32_t f = -1;
    uint8_t has = 0;
    if (type)
        phd_type_family(ectx, type, &f, &has);
    return has ? f : -1;
}

uint32_t expr_type(psi_engine_context *ectx, uint32_t node)
{
    return node ? ptg_nd(ectx, &pl_diana, node, S_EXP_TY) : 0;
}

enum { BOOL = 0, DATE = 1, NUM = 2, BINT = 3, VC2 = 4, QINT = 10 };

} // namespace

// Numeric literals are BINARY_INTEGER up to 2147483647 (leading zeros skipped) and NUMBER past
// it or with a point or exponent; a sign folds into one literal; NUMBER literals take the
// unit's number pool slots in order, each a number form the numeric library reads back.
TEST_F(Analysis, LiteralsAreTypedAndFolded)
{
    ASSERT_EQ(compile("declare\n  a number;\nbegin\n"
                      "  a := 2147483647;\n"        // 4
                      "  a := 000002147483647;\n"   // 5
                      "  a := 2147483648;\n"        // 6
                      "  a := 12345678901;\n"       // 7
                      "  a := 1.0;\n"               // 8
                      "  a := 1E3;\n"               // 9
                      "  a := 00;\n"                // 10
                      "  a := -5;\n"                // 11
                      "  a := +5;\n"                // 12
                      "  a := -2147483648;\n"       // 13
                      "end;"),
              0)
        << listing();
    const inspection open(&ectx, unit);
    const struct {
        int line, entry;
    } typed[] = {{4, BINT}, {5, BINT}, {6, NUM}, {7, NUM}, {8, NUM}, {9, NUM}, {10, BINT}};
    for (const auto &t : typed) {
        const uint32_t literal = node_at(&ectx, unit, D_NUMERI, t.line, 8);
        ASSERT_NE(literal, 0u) << t.line;
        EXPECT_EQ(family(&ectx, expr_type(&ectx, literal)), t.entry) << "line " << t.line;
    }
    EXPECT_EQ(static_cast<int32_t>(phd_node_value(&ectx, node_at(&ectx, unit, D_NUMERI, 4, 8))), 2147483647);
    // Each sign became a literal of its own in the assignment's place.
    const struct {
        int line;
        const char *text;
        int entry;
    } folded[] = {{11, "-5", BINT}, {12, "5", BINT}, {13, "-2147483648", NUM}};
    for (const auto &f : folded) {
        const uint32_t assign = node_at(&ectx, unit, D_ASSIGN, f.line, 3);
        const uint32_t value = ptg_nd(&ectx, &pl_diana, assign, A_EXP);
        ASSERT_EQ(trekin(&ectx, value), static_cast<uint32_t>(D_NUMERI)) << f.line;
        EXPECT_STREQ(ptg_tx(&ectx, &pl_diana, value, L_NUMREP), f.text);
        EXPECT_EQ(family(&ectx, expr_type(&ectx, value)), f.entry) << f.line;
    }
    EXPECT_EQ(static_cast<int32_t>(phd_node_value(&ectx, ptg_nd(&ectx, &pl_diana, node_at(&ectx, unit, D_ASSIGN, 11, 3), A_EXP))), -5);
    // Pool slots in analysis order: 2147483648, 12345678901, 1.0, 1E3, 2147483648 again for the
    // operand of the sign, and the folded -2147483648.
    const char *pooled[] = {"2147483648", "12345678901", "1.0", "1E3", "2147483648", "-2147483648"};
    par_array *pool = static_cast<par_array *>(pkdlrf(&ectx, unit, PK_SET_DIANA, PL_NUM)->data);
    const uint32_t first = static_cast<uint32_t>(phd_node_value(&ectx, node_at(&ectx, unit, D_NUMERI, 6, 8)));
    for (uint32_t k = 0; k < 6; ++k) {
        const auto *form = *static_cast<unsigned char **>(bam_get_ptr(&ectx, pool, first + k));
        ASSERT_NE(form, nullptr) << k;
        uint8_t expected[48] = {};
        numdate::evnchn(pooled[k], expected, sizeof expected);
        EXPECT_EQ(numdate::evncmp(form, expected), 0) << pooled[k];
    }
}

// A NUMBER literal of 95 digits: its pool entry is its number form as the number library
// makes it, copied by the form's own length, never past the conversion area.
TEST_F(Analysis, ALongNumberLiteralKeepsItsFormOnly)
{
    const std::string digits(95, '7');
    ASSERT_EQ(compile("declare\n  a number;\nbegin\n  a := " + digits + ";\nend;"), 0) << listing();
    const inspection open(&ectx, unit);
    const uint32_t literal = node_at(&ectx, unit, D_NUMERI, 4, 8);
    par_array *pool = static_cast<par_array *>(pkdlrf(&ectx, unit, PK_SET_DIANA, PL_NUM)->data);
    const auto *form = *static_cast<unsigned char **>(bam_get_ptr(&ectx, pool, phd_node_value(&ectx, literal)));
    uint8_t expected[48] = {};
    numdate::evnchn(digits.c_str(), expected, sizeof expected);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form[0], expected[0]);
    EXPECT_EQ(numdate::evncmp(form, expected), 0);
}

// Calls resolve among the visible declarations: the exact pass, the conversion pass, the
// base unit's tie-breaks, and the reports of a named association or mode gone wrong.
TEST_F(Analysis, CallsResolveToTheOneSubprogramTheyMean)
{
    const char *overloads = "declare\n  n number;\n  d date;\n  s varchar2(10);\n  b boolean;\n  c constant number := 1;\n"
                            "  function f (x number) return number is begin return 1; end;\n"
                            "  function f (x varchar2) return varchar2 is begin return 'a'; end;\n"
                            "  procedure p (a number, b number := 2) is begin null; end;\n"
                            "  procedure g (x varchar2) is begin null; end;\n"
                            "  procedure g (x char) is begin null; end;\n"
                            "  procedure q (x out number) is begin x := 1; end;\n";
    struct Case {
        const char *statements;
        int16_t result;
        std::vector<Expected> messages;
    } cases[] = {
        {"  n := f(n);\n  s := f(d);\n  n := f(1) + 1;\n  p(1);\n  p(b => 1, a => 2);\n  q(n);\n", -1, {}},
        {"  p(a => 1, 2);\n", -101, {{312, 1, 14, 3}, {0, 1, 14, 3}}},
        {"  p(a => 1, a => 2);\n", -101, {{703, 1, 14, 3}, {0, 1, 14, 3}}},
        {"  p(z => 1);\n", -101, {{306, 1, 14, 3}, {0, 1, 14, 3}}},
        {"  p;\n", -101, {{306, 1, 14, 3}, {0, 1, 14, 3}}},
        {"  g(1);\n", -101, {{307, 1, 14, 3}, {0, 1, 14, 3}}},
        {"  q(c);\n", -101, {{363, 1, 14, 5}, {0, 1, 14, 3}}},
        {"  s := f(b);\n", -101, {{306, 1, 14, 8}, {0, 1, 14, 3}}},
        {"  n := nothing(1);\n", -101, {{201, 1, 14, 8}, {0, 1, 14, 3}}},
        {"  b := n;\n", -101, {{382, 1, 14, 8}, {0, 1, 14, 3}}},
        {"  if n then null; end if;\n", -101, {{382, 1, 14, 6}, {0, 1, 14, 3}}},
    };
    for (const Case &c : cases) {
        const std::string source = std::string(overloads) + "begin\n" + c.statements + "end;";
        compile(source);
        EXPECT_EQ(stored_result(), c.result) << source << "\n" << listing();
        ASSERT_EQ(seen.size(), c.messages.size()) << source << "\n" << listing();
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].number, c.messages[i].number) << source << "\n" << listing();
            EXPECT_EQ(seen[i].line, c.messages[i].line) << source << "\n" << listing();
            EXPECT_EQ(seen[i].column, c.messages[i].column) << source << "\n" << listing();
        }
    }
    // The first case: which f each call chose, and the arguments in formal order.
    compile(std::string(overloads) + "begin\n" + cases[0].statements + "end;");
    const inspection open(&ectx, unit);
    const struct {
        int line, column, result;
    } chosen[] = {{14, 8, NUM}, {15, 8, VC2}, {16, 8, NUM}};
    for (const auto &c : chosen) {
        const uint32_t call = node_at(&ectx, unit, D_F_CALL, c.line, c.column);
        ASSERT_NE(call, 0u) << c.line;
        EXPECT_EQ(family(&ectx, expr_type(&ectx, call)), c.result) << c.line;
        EXPECT_NE(ptg_nd(&ectx, &pl_diana, call, S_NORMARGLIST), 0u);
    }
    const uint32_t named = node_at(&ectx, unit, D_P_CALL, 18, 3);
    const lis_cell *normal = ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, named, S_NORMARGLIST), AS_LIST);
    ASSERT_TRUE(normal && normal->next);
    EXPECT_EQ(phd_node_value(&ectx, static_cast<uint32_t>(normal->value)), 2u);
    EXPECT_EQ(phd_node_value(&ectx, static_cast<uint32_t>(normal->next->value)), 1u);
    const uint32_t defaulted = node_at(&ectx, unit, D_P_CALL, 17, 3);
    normal = ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, defaulted, S_NORMARGLIST), AS_LIST);
    ASSERT_TRUE(normal && normal->next);
    EXPECT_EQ(phd_node_value(&ectx, static_cast<uint32_t>(normal->next->value)), 2u) << "the default fills the gap";
}

// STANDARD's SUBSTR and INSTR fill their trailing arguments from their defaults, and GREATEST
// and LEAST are chosen by their actuals' family.
TEST_F(Analysis, StandardCallsTakeTheirDefaultsAndTheirActualsFamilies)
{
    ASSERT_EQ(compile("declare\n  s varchar2(10);\n  n number;\n  d date;\nbegin\n"
                      "  s := substr(s, 2);\n"           // 6
                      "  n := instr(s, 'a');\n"          // 7
                      "  n := instr(s, 'a', 2);\n"       // 8
                      "  s := greatest('a', s);\n"       // 9
                      "  d := least(d, sysdate);\n"      // 10
                      "  n := greatest(1, n, 3);\n"      // 11
                      "  s := substrb(s, 1);\n"            // 12
                      "end;"),
              0)
        << listing();
    EXPECT_TRUE(seen.empty()) << listing();
    const inspection open(&ectx, unit);
    const struct {
        int line, column, result;
        size_t arguments;
    } calls[] = {{6, 8, VC2, 3}, {7, 8, BINT, 4}, {8, 8, BINT, 4}, {9, 8, VC2, 2},
                 {10, 8, DATE, 2}, {11, 8, NUM, 3}, {12, 8, VC2, 3}};
    for (const auto &c : calls) {
        const uint32_t call = node_at(&ectx, unit, D_F_CALL, c.line, c.column);
        ASSERT_NE(call, 0u) << c.line;
        EXPECT_EQ(family(&ectx, expr_type(&ectx, call)), c.result) << c.line;
        size_t count = 0;
        for (const lis_cell *a = ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, call, S_NORMARGLIST), AS_LIST); a;
             a = a->next)
            ++count;
        EXPECT_EQ(count, c.arguments) << c.line;
    }
}

// The base unit's operators: NULL = NULL takes the VARCHAR2 "=", a NUMBER and an integer take
// the NUMBER "+", two integers the BINARY_INTEGER one, and two QRO_INTEGERs give QRO_INTEGER.
TEST_F(Analysis, OperatorsOfTheBaseUnitAreChosenByTheirFamilies)
{
    ASSERT_EQ(compile("declare\n  n number;\n  i binary_integer;\n  q qro_integer;\n  r qro_integer;\n  b boolean;\n"
                      "begin\n"
                      "  b := null = null;\n"  // 8
                      "  n := n + i;\n"        // 9
                      "  i := i + 1;\n"        // 10
                      "  q := q + r;\n"        // 11
                      "  b := n < 3;\n"        // 12
                      "end;"),
              0)
        << listing();
    const inspection open(&ectx, unit);
    const uint32_t equal = node_at(&ectx, unit, D_F_CALL, 8, 8);
    const uint32_t op = phd_final_designator(&ectx, ptg_nd(&ectx, &pl_diana, equal, A_NAME));
    const uint32_t header = ptg_nd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, op, S_DEFN), S_SPEC);
    const uint32_t formal = static_cast<uint32_t>(ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, header, AS_P_), AS_LIST)->value);
    const uint32_t formal_id = static_cast<uint32_t>(ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, formal, AS_ID), AS_LIST)->value);
    EXPECT_EQ(family(&ectx, ptg_nd(&ectx, &pl_diana, formal_id, S_OBJ_TY)), VC2);
    EXPECT_EQ(family(&ectx, expr_type(&ectx, equal)), BOOL);
    EXPECT_EQ(family(&ectx, expr_type(&ectx, node_at(&ectx, unit, D_F_CALL, 9, 8))), NUM);
    EXPECT_EQ(family(&ectx, expr_type(&ectx, node_at(&ectx, unit, D_F_CALL, 10, 8))), BINT);
    EXPECT_EQ(family(&ectx, expr_type(&ectx, node_at(&ectx, unit, D_F_CALL, 11, 8))), QINT);
    EXPECT_EQ(family(&ectx, expr_type(&ectx, node_at(&ectx, unit, D_F_CALL, 12, 8))), BOOL);
}

// Each BUILTIN and FIPSFLAG pragma of STANDARD marks the header of the latest declaration of
// its name before it: worked out here by reading the declaration list up to each pragma, the
// operator words STANDARD's analysis left are those the pragmas give.
TEST_F(Analysis, StandardsPragmasMarkTheLatestDeclarationOfTheirName)
{
    ASSERT_EQ(standard_compiled, 0);
    const inspection open(&ectx, standard);
    const auto holds = [&](uint32_t n, uint32_t attribute) {
        return n && (pid_attr_slot(&ectx, &pl_diana, n, attribute) & 0xFF) == 1;
    };
    const auto text = [&](uint32_t n, uint32_t attribute) -> std::string {
        const char *t = holds(n, attribute) ? ptg_tx(&ectx, &pl_diana, n, attribute) : nullptr;
        return t ? t : "";
    };
    const auto text_of = [&](uint32_t n) { return text(n, L_SYMREP); };
    const auto number_of = [&](uint32_t n) { return text(n, L_NUMREP); };
    std::map<uint32_t, uint32_t> expected;  // header: the bits its pragmas give
    int pragmas = 0;
    for (const uint32_t pragma : nodes_of(&ectx, standard, D_PRAGMA)) {
        const std::string id = text_of(ptg_nd(&ectx, &pl_diana, pragma, A_ID));
        if (strcasecmp(id.c_str(), "BUILTIN") != 0 && strcasecmp(id.c_str(), "FIPSFLAG") != 0)
            continue;
        std::vector<uint32_t> arguments;
        for (const lis_cell *c = ptglnd(&ectx, &pl_diana, pragma, AS_P_ASS); c; c = c->next)
            arguments.push_back(static_cast<uint32_t>(c->value));
        ASSERT_GE(arguments.size(), 2u);
        const std::string name = text_of(arguments[0]);
        uint32_t target = 0;
        const uint32_t list = ptg_nd(&ectx, &pl_diana, pragma, A_UP);
        for (const lis_cell *c = ptglnd(&ectx, &pl_diana, list, AS_LIST); c; c = c->next) {
            const auto decl = static_cast<uint32_t>(c->value);
            if (decl == pragma)
                break;
            const uint32_t designator = holds(decl, A_D_) ? ptg_nd(&ectx, &pl_diana, decl, A_D_) : 0;
            if (designator && strcasecmp(text_of(designator).c_str(), name.c_str()) == 0 && holds(decl, A_HEADER))
                target = ptg_nd(&ectx, &pl_diana, decl, A_HEADER);
        }
        if (!target || !holds(target, S_OPERAT))
            continue;
        ++pragmas;
        if (strcasecmp(id.c_str(), "BUILTIN") == 0) {
            ASSERT_EQ(arguments.size(), 4u) << name;
            const uint32_t code = static_cast<uint32_t>(std::stoul(number_of(arguments[2])));
            const uint32_t group = static_cast<uint32_t>(std::stoul(number_of(arguments[3])));
            expected[target] |= ((group & 0xFF) << 24) | ((code & 0xFF) << 16);
        } else {
            const std::string digits = number_of(arguments[1]);
            ASSERT_GE(digits.size(), 4u) << name;
            expected[target] |= static_cast<uint32_t>(digits[3] - '0' + 1) << 12;
        }
    }
    EXPECT_GT(pragmas, 200);
    for (const auto &[header, bits] : expected)
        EXPECT_EQ(ptg_u4(&ectx, &pl_diana, header, S_OPERAT) & 0xFFFFF000u, bits) << "header " << std::hex << header;
}

// A call over STANDARD's operators met again in a unit resolves as it does the first time,
// also when a literal, NULL or a value of another family takes an operand in between: each
// statement of the mixed unit chooses the operator, result type and argument order that it
// chooses standing alone.
TEST_F(Analysis, ARepeatedOperatorCallResolvesAsItsFirst)
{
    const char *const declarations = "declare\n  n number;\n  i binary_integer;\n  q qro_integer;\n"
                                     "  s varchar2(5);\n  b boolean;\n  c constant binary_integer := 3;\nbegin\n";
    const char *const statements[] = {
        "n := n + i;", "n := n + 1;", "n := n + n;", "i := i + 1;", "i := i + i;", "q := q + q;",
        "n := n + 1.5;", "b := n < 3;", "b := i < 3;", "b := s = 'a';", "b := s = s;", "n := n + null;",
        "n := - n;", "i := - i;", "n := n + c;", "n := n + 1;", "b := n < c;", "b := n < 3;", "i := i + c;",
        "n := n + i;", "n := n + n;", "i := i + 1;", "b := n < 3;",
    };
    struct resolved {
        uint32_t definition, type;
        std::vector<uint32_t> argument_kinds;
    };
    // Each operator call of the unit, in walk order: its chosen definition, its result type and
    // the kinds of its arguments in formal order.
    const auto calls = [&] {
        std::vector<resolved> out;
        const inspection open(&ectx, unit);
        for (const uint32_t call : nodes_of(&ectx, unit, D_F_CALL)) {
            resolved r;
            r.definition = ptg_nd(&ectx, &pl_diana, phd_final_designator(&ectx, ptg_nd(&ectx, &pl_diana, call, A_NAME)), S_DEFN);
            r.type = expr_type(&ectx, call);
            for (const lis_cell *a = ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, call, S_NORMARGLIST), AS_LIST); a;
                 a = a->next)
                r.argument_kinds.push_back(trekin(&ectx, static_cast<uint32_t>(a->value)));
            out.push_back(r);
        }
        return out;
    };
    std::string mixed = declarations;
    std::vector<resolved> alone;
    for (const char *statement : statements) {
        mixed += std::string("  ") + statement + "\n";
        ASSERT_EQ(compile(std::string(declarations) + "  " + statement + "\nend;"), 0) << statement << "\n" << listing();
        const std::vector<resolved> one = calls();
        ASSERT_EQ(one.size(), 1u) << statement;
        alone.push_back(one[0]);
    }
    ASSERT_EQ(compile(mixed + "end;"), 0) << listing();
    const std::vector<resolved> together = calls();
    ASSERT_EQ(together.size(), alone.size());
    for (size_t k = 0; k < alone.size(); ++k) {
        EXPECT_NE(alone[k].definition, 0u) << statements[k];
        EXPECT_EQ(together[k].definition, alone[k].definition) << statements[k];
        EXPECT_EQ(together[k].type, alone[k].type) << statements[k];
        EXPECT_EQ(together[k].argument_kinds, alone[k].argument_kinds) << statements[k];
    }
}

// Membership and ranges unify their values' types; SQL-only names stay out of procedural code.
TEST_F(Analysis, ComparisonsAndSqlOnlyNamesGiveTheirMessages)
{
    struct Case {
        const char *statement;
        int32_t number;
        int column;
    } cases[] = {
        {"b := n in (1, 2, null);", 0, 0},
        {"b := s between 'a' and 'b';", 0, 0},
        {"b := b in (sysdate);", 383, 8},
        {"b := b between sysdate and sysdate;", 392, 8},
        {"n := rownum;", 204, 8},
        {"n := level;", 204, 8},
        {"n := sum(n);", 204, 8},
        {"n := decode(n, 1, 2);", 204, 8},
        {"n := sqlcode;", 0, 0},
    };
    for (const Case &c : cases) {
        const std::string source = std::string("declare\n  n number;\n  s varchar2(3);\n  b boolean;\nbegin\n  ") +
                                   c.statement + "\nend;";
        compile(source);
        if (!c.number) {
            EXPECT_TRUE(seen.empty()) << source << "\n" << listing();
            continue;
        }
        ASSERT_FALSE(seen.empty()) << source;
        EXPECT_EQ(seen[0].number, c.number) << source << "\n" << listing();
        EXPECT_EQ(seen[0].line, 6) << source;
        EXPECT_EQ(seen[0].column, c.column) << source << "\n" << listing();
    }
}

// Twenty-five actuals and nine candidates are more than the fixed arrays hold.
TEST_F(Analysis, LongCallsAndManyCandidatesResolve)
{
    std::string source = "declare\n  procedure wide (";
    std::string call = "  wide(";
    for (int k = 1; k <= 25; ++k) {
        source += (k > 1 ? ", a" : "a") + std::to_string(k) + " number";
        call += (k > 1 ? ", " : "") + std::to_string(k);
    }
    source += ") is begin null; end;\n";
    for (int n = 1; n <= 9; ++n) {
        source += "  procedure many (";
        for (int k = 1; k <= n; ++k)
            source += (k > 1 ? ", b" : "b") + std::to_string(k) + " number";
        source += ") is begin null; end;\n";
    }
    source += "begin\n" + call + ");\n  many(1, 2, 3, 4, 5, 6, 7, 8, 9);\n  many(1);\nend;";
    ASSERT_EQ(compile(source), 0) << listing();
    const inspection open(&ectx, unit);
    for (uint32_t c : nodes_of(&ectx, unit, D_P_CALL)) {
        const lis_cell *normal = ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, c, S_NORMARGLIST), AS_LIST);
        const lis_cell *actual = ptglnd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, c, AS_P_ASS), AS_LIST);
        int counted = 0;
        for (; normal && actual; normal = normal->next, actual = actual->next, ++counted)
            EXPECT_EQ(normal->value, actual->value);
        EXPECT_TRUE(!normal && !actual);
        EXPECT_GT(counted, 0);
    }
}

// Overload lookups by name: a name past 49 characters is resolved only by a declaration of
// that whole name, never by another that shares its first 49.
TEST_F(Analysis, ALongNameNeverResolvesToAnotherThatSharesItsStart)
{
    ASSERT_EQ(compile("create package k is\n  procedure p (a number);\nend;"), 0) << listing();
    const inspection open(&ectx, unit);
    const uint32_t procedure = nodes_of(&ectx, unit, DI_PROC).at(0);
    const uint8_t codes[2] = {2, 0};
    const uint32_t flags[1] = {1};
    uint32_t chosen = 0;
    uint16_t positions[1] = {}, sql[1] = {}, formals = 0;
    uint32_t passing[1] = {};
    int32_t relation = 0;
    EXPECT_EQ(pciovl_lookup_name(&ectx, "P", 1, 2, &procedure, 1, 1, codes, nullptr, nullptr, flags, &chosen, positions,
                                 sql, passing, &formals, &relation),
              -1)
        << listing();
    EXPECT_EQ(chosen, procedure);
    EXPECT_EQ(formals, 1);
    // No unit carries a relation code: the chosen subprogram reports "none".
    EXPECT_EQ(relation, 3);
    // Sixty characters whose first 49 are another's: reported, not resolved.
    const std::string long_name = std::string(49, 'P') + std::string(11, 'Q');
    chosen = 0;
    seen.clear();
    EXPECT_EQ(pciovl_lookup_name(&ectx, long_name.c_str(), 60, 2, &procedure, 1, 1, codes, nullptr, nullptr, flags,
                                 &chosen, positions, sql, passing, &formals, &relation),
              3);
    EXPECT_EQ(chosen, 0u);
    EXPECT_FALSE(seen.empty());
}

// Every literal, call and operator of the correct corpus carries its type for the code
// generator.
TEST_F(Analysis, EveryExpressionOfTheCorpusIsTyped)
{
    load("ACCOUNTS", "create package accounts is\n  subtype code is varchar2(4);\n  limit_value number;\nend;");
    each_unit(std::string(PH2_STDPKG_DIR) + "/../semantic/tests/corpus/correct.qro",
              [&](const std::string &title, const std::string &source) {
                  ASSERT_EQ(compile(source), 0) << title;
                  const inspection open(&ectx, unit);
                  for (uint32_t kind : {D_NUMERI, D_STRING, D_F_CALL})
                      for (uint32_t n : nodes_of(&ectx, unit, kind)) {
                          // A type's own constraint literals are the declarations' business, a
                          // pragma's arguments are no expressions, and embedded SQL is typed by
                          // the SQL analysis.
                          bool skipped = false;
                          for (uint32_t up = ptg_nd(&ectx, &pl_diana, n, A_UP); up && !skipped;
                               up = ptg_nd(&ectx, &pl_diana, up, A_UP)) {
                              const uint32_t k = trekin(&ectx, up);
                              skipped = k == D_RANGE || k == D_CONSTR || k == D_PRAGMA || k == Q_SQL_ST;
                          }
                          if (skipped)
                              continue;
                          EXPECT_NE(expr_type(&ectx, n), 0u) << title << " at " << phdgln(&ectx, n) << ":" << phdgco(&ectx, n);
                      }
              });
}

namespace {

// A column as a database's dictionary describes it, in the dictionary's order.
struct dictionary_column {
    std::string name, type;
};

// The language's spelling of a database column type.
std::string quarro_type(std::string type, int length)
{
    for (char &c : type)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (type.find("char") != std::string::npos || type.find("text") != std::string::npos)
        return "varchar2(" + std::to_string(length > 0 ? length : 2000) + ")";
    if (type.find("date") != std::string::npos || type.find("time") != std::string::npos)
        return "date";
    return "number";
}

// The compile test host's load routine: the columns of a table from the dictionary of the
// database behind a logon, through the database call interface. The table's name travels as
// a bound parameter, so no name can change what the dictionary query does; the statement only
// reads.
std::vector<dictionary_column> dictionary_columns(upi_logon_area *lda, bool postgres, const std::string &table)
{
    const char *query = postgres ? "SELECT column_name, data_type, coalesce(character_maximum_length, 0) "
                                   "FROM information_schema.columns WHERE table_name = :1 ORDER BY ordinal_position"
                                 : "SELECT name, type, 0 FROM pragma_table_info(:1) ORDER BY cid";
    std::vector<dictionary_column> out;
    int c = 0;
    if (upiopn(lda, &c, 0) != 0)
        return out;
    char name[129] = {}, type[129] = {};
    int length = 0;
    if (upiosq(lda, c, query, -1) == 0 &&
        upibnd(lda, c, 1, table.c_str(), static_cast<int>(table.size()), UPI_VARCHAR2) == 0 &&
        upidfn(lda, c, 1, name, sizeof name, UPI_STRING) == 0 && upidfn(lda, c, 2, type, sizeof type, UPI_STRING) == 0 &&
        upidfn(lda, c, 3, &length, sizeof length, UPI_INTEGER) == 0 && upiexe(lda, c) == 0)
        while (upifch(lda, c) == 0) {
            // SQLite writes a column's length into its declared type: "varchar(20)".
            const std::string declared = type;
            const size_t open = declared.find('(');
            const int width = postgres || open == std::string::npos ? length : std::atoi(declared.c_str() + open + 1);
            out.push_back({name, quarro_type(declared, width)});
        }
    upicls(lda, c);
    return out;
}

// Runs a statement of the test's own (making and dropping its tables) on a logon.
void run(upi_logon_area *lda, const std::string &sql)
{
    int c = 0;
    upiopn(lda, &c, 0);
    upiosq(lda, c, sql.c_str(), -1);
    upiexe(lda, c);
    upicls(lda, c);
    upicom(lda);
}

std::string table_source(const std::string &table, const std::vector<dictionary_column> &columns)
{
    std::string source = "create table " + table + " (";
    for (size_t i = 0; i < columns.size(); ++i)
        source += (i ? ", " : "") + columns[i].name + " " + columns[i].type;
    return source + ");";
}

} // namespace

// Embedded SQL against tables a real database describes: PostgreSQL's information schema and
// SQLite's table_info give the stored table units the host loads, and each statement's checks
// follow the tables' columns in the databases' own order.
TEST_F(Analysis, EmbeddedSqlFollowsTheTablesOfRealDatabases)
{
    const std::string tag = std::to_string(getpid());
    // The unit names outlive the test body: the fixture's units keep pointing at them.
    static std::string names[4];
    names[0] = "PGA" + tag, names[1] = "PGB" + tag, names[2] = "LTA" + tag, names[3] = "LTB" + tag;
    const auto create = [](const std::string &first, const std::string &second) {
        return std::vector<std::string>{"CREATE TABLE " + first + " (id numeric(6), opened date, title varchar(20))",
                                        "CREATE TABLE " + second + " (code varchar(4), id numeric(6))"};
    };

    const char *connect = std::getenv("QUENDAL_PG");
    ASSERT_NE(connect, nullptr) << "QUENDAL_PG names the test server";
    // The host's own session logs every statement it runs (a setting of that session alone,
    // given when it connects: the shared server's other sessions log as they did), so that the
    // log shows what the compile asked of the database.
    upi_logon_area pg{};
    ASSERT_EQ(upilon(&pg, (std::string("quendal@pg:") + connect + " options='-c log_statement=all'").c_str(), -1,
                     nullptr, 0, 0),
              0);
    // PostgreSQL keeps unquoted names in lower case.
    const auto lower = [](std::string t) {
        for (char &c : t)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    const std::string hostile = "x'; drop table " + lower(names[0]) + "; --";
    for (const std::string &sql : create(names[0], names[1]))
        run(&pg, sql);
    run(&pg, "CREATE TABLE \"" + hostile + "\" (a numeric)");
    const std::vector<std::vector<dictionary_column>> from_postgres = {dictionary_columns(&pg, true, lower(names[0])),
                                                                      dictionary_columns(&pg, true, lower(names[1]))};
    // Reading the dictionary under that name only reads: the first table is still there.
    EXPECT_EQ(dictionary_columns(&pg, true, hostile).size(), 1u);
    EXPECT_EQ(dictionary_columns(&pg, true, lower(names[0])).size(), 3u);
    for (const std::string &table : {lower(names[0]), lower(names[1]), "\"" + hostile + "\""})
        run(&pg, "DROP TABLE " + table);
    upilof(&pg);

    upi_logon_area lite{};
    const std::string lite_file = "/tmp/istrond_dictionary_" + tag + ".db";
    std::remove(lite_file.c_str());
    ASSERT_EQ(upilon(&lite, ("quendal@sqlite:" + lite_file).c_str(), -1, nullptr, 0, 0), 0);
    for (const std::string &sql : create(names[2], names[3]))
        run(&lite, sql);
    const std::vector<std::vector<dictionary_column>> from_sqlite = {dictionary_columns(&lite, false, names[2]),
                                                                    dictionary_columns(&lite, false, names[3])};
    upilof(&lite);
    std::remove(lite_file.c_str());

    const std::string declare = "declare\n  n number;\n  d date;\n  s varchar2(20);\n  c varchar2(4);\n"
                                "  type r is record (a number, b date);\n  v r;\nbegin\n";
    struct Case {
        std::string statement;
        int32_t number;  // the first message, 0 for none
    };
    const auto cases = [](const std::string &first, const std::string &second) {
        return std::vector<Case>{
            // The star lists the first table's columns, then the second's, in the dictionary's order.
            {"select * into n, d, s, c, n from " + first + ", " + second + " where " + first + ".id = 1;", 0},
            {"select * into d, n, s, c, n from " + first + ", " + second + ";", 385},
            {"select * into n, d, s, c from " + first + ", " + second + ";", 393},
            {"select id into n from " + first + ", " + second + ";", 358},
            {"select title into s from " + first + ", " + second + " where code = 'a';", 0},
            {"update " + first + " set nothing = 1;", 417},
            {"update " + first + " set title = 'a', title = 'b';", 408},
            {"insert into " + first + " values (1, sysdate);", 395},
            {"insert into " + first + " values (1, sysdate, 'a');", 0},
            {"insert into " + first + " select code, id from " + second + ";", 396},
            {"insert into " + second + " (code, id) select title, id from " + first + ";", 0},
            {"select id into n from " + first + " union select code, id from " + second + ";", 398},
            {"select id, opened into v, n from " + first + ";", 385},
            {"select id, opened into v from " + first + ";", 0},
            {"delete from " + first + " where title = 'a';", 0},
        };
    };
    struct RowCase {
        std::string statement;
        int32_t number;
        std::vector<int> fields;  // the families of the selected fields' types in tree order, when clean
    };
    const auto row_cases = [](const std::string &first, const std::string &second) {
        return std::vector<RowCase>{
            {"n := v.a; d := v.b;", 0, {NUM, DATE}},
            {"for r in (select id, title from " + first + ") loop s := r.title; n := r.id; end loop;", 0, {VC2, NUM}},
            {"for r in (select opened when_opened from " + first + ") loop d := r.when_opened; end loop;", 0, {DATE}},
            {"for r in (select title from " + first + ") loop n := r.id; end loop;", 302, {}},
            {"for r in (select * from " + first + ", " + second + ") loop n := 1; end loop;", 402, {}},
            {"for r in (select nothing from " + first + ") loop n := 1; end loop;", 201, {}},
            {"declare\n  cursor k is select * from " + second + ";\nbegin\n  for x in k loop c := x.code; "
             "n := x.id; end loop;\nend;", 0, {VC2, NUM}},
            {"declare\n  cursor k is select code from " + second + ";\nbegin\n  for x in k loop n := x.id; "
             "end loop;\nend;", 302, {}},
            {"declare\n  cursor k is select * from " + first + ";\n  w k%rowtype;\nbegin\n  fetch k into w; "
             "s := w.title; w.opened := d;\nend;", 0, {VC2, DATE}},
            {"declare\n  w " + first + "%rowtype;\nbegin\n  select * into w from " + first + "; d := w.opened;"
             "\nend;", 0, {DATE}},
            {"declare\n  w " + first + "%rowtype;\nbegin\n  n := w.code;\nend;", 302, {}},
            {"declare\n  w n%rowtype;\nbegin\n  null;\nend;", 310, {}},
        };
    };
    const struct {
        const char *database;
        const std::vector<std::vector<dictionary_column>> &columns;
        const std::string &first, &second;
    } databases[] = {{"postgres", from_postgres, names[0], names[1]}, {"sqlite", from_sqlite, names[2], names[3]}};
    for (const auto &db : databases) {
        ASSERT_EQ(db.columns.size(), 2u);
        ASSERT_EQ(db.columns[0].size(), 3u) << db.database;
        load(db.first.c_str(), table_source(db.first, db.columns[0]));
        load(db.second.c_str(), table_source(db.second, db.columns[1]));
        for (const Case &c : cases(db.first, db.second)) {
            const std::string source = declare + "  " + c.statement + "\n  n := 1;\nend;";
            compile(source);
            if (!c.number) {
                EXPECT_TRUE(seen.empty()) << db.database << ": " << c.statement << "\n" << listing();
                continue;
            }
            ASSERT_FALSE(seen.empty()) << db.database << ": " << c.statement;
            EXPECT_EQ(seen[0].number, c.number) << db.database << ": " << c.statement << "\n" << listing();
            // A fault abandons its statement only, and the statements after it are analysed; a
            // warning leaves the statement standing.
            const bool ignored = std::any_of(seen.begin(), seen.end(), [](const reported_message &m) {
                return m.number == 0 && m.text == "SQL Statement ignored";
            });
            EXPECT_EQ(ignored, c.number != 408) << db.database << ": " << c.statement << "\n" << listing();
        }
        // Rows of queries, cursors and tables are records: a cursor FOR loop's index, a
        // cursor's or a table's %ROWTYPE; their fields take the columns' names and types.
        for (const RowCase &c : row_cases(db.first, db.second)) {
            compile(declare + "  " + c.statement + "\nend;");
            if (c.number) {
                ASSERT_FALSE(seen.empty()) << db.database << ": " << c.statement;
                EXPECT_EQ(seen[0].number, c.number) << db.database << ": " << c.statement << "\n" << listing();
                continue;
            }
            EXPECT_TRUE(seen.empty()) << db.database << ": " << c.statement << "\n" << listing();
            const inspection open(&ectx, unit);
            std::vector<int> fields;
            for (uint32_t n : nodes_of(&ectx, unit, D_S_ED)) {
                const uint32_t field = ptg_nd(&ectx, &pl_diana, ptg_nd(&ectx, &pl_diana, n, A_D_CHAR), S_DEFN);
                fields.push_back(field ? family(&ectx, phd_type_of(&ectx, field)) : -1);
            }
            EXPECT_EQ(fields, c.fields) << db.database << ": " << c.statement;
        }
    }
    // No statement of the compiled units reached the server: its log holds the test's own
    // statements and the dictionary reads only.
    const std::string where = connect;
    const size_t host = where.find("host=");
    ASSERT_NE(host, std::string::npos);
    const std::string log_path = where.substr(host + 5, where.find(' ', host) - host - 5) + "/server.log";
    std::ifstream log(log_path);
    ASSERT_TRUE(log) << log_path;
    int dictionary_reads = 0;
    for (std::string line; std::getline(log, line);) {
        line = lower(line);
        if (line.find("statement: ") == std::string::npos && line.find("execute ") == std::string::npos)
            continue;
        dictionary_reads += line.find("information_schema.columns") != std::string::npos;
        if (line.find(lower(names[0])) == std::string::npos && line.find(lower(names[1])) == std::string::npos)
            continue;
        for (const char *unit_word : {"update ", "insert into", "delete from", "select *", "select id", "union"})
            EXPECT_EQ(line.find(unit_word), std::string::npos) << line;
    }
    EXPECT_GE(dictionary_reads, 1);
}

// Purity: what a pragma allows, what a body does through what it calls, and a package body
// checked against its specification's assertions.
TEST_F(Analysis, PurityIsComputedAndCheckedAgainstTheAssertions)
{
    load("PURE", "create package pure is\n  function f return number;\n  pragma restrict_references(f, wnds, rnps);\n"
                 "  function g return date;\n  function h return number;\n  function loose return number;\n  n number;\nend;");
    struct Case {
        const char *function;
        uint32_t flags;
    } cases[] = {{"G", 0x4}, {"H", 0xC}, {"F", 0x1}};
    ASSERT_EQ(compile("create package body pure is\n"
                      "  function f return number is begin return n; end;\n"
                      "  function g return date is begin return sysdate; end;\n"
                      "  function h return number is d date := g; begin commit; return h; end;\n"
                      "  function loose return number is begin return 1; end;\n"
                      "end;"),
              1)
        << "f reads the package's own state against its RNPS\n" << listing();
    EXPECT_EQ(seen.at(0).number, 452) << listing();
    {
        const inspection open(&ectx, unit);
        for (const Case &c : cases)
            for (uint32_t body : nodes_of(&ectx, unit, D_S_BODY)) {
                const uint32_t id = ptg_nd(&ectx, &pl_diana, body, A_D_);
                if (strcasecmp(ptg_tx(&ectx, &pl_diana, id, L_SYMREP), c.function) == 0) {
                    EXPECT_EQ(ph2_purity_flags(&ectx, id), c.flags) << c.function;
                }
            }
    }
    // The specification's own view: the pragma allows 0x0F less 0x8 and 0x1, and a function
    // without a body may do anything.
    compile("create package pure2 is\n  function f return number;\n  pragma restrict_references(f, wnds, rnps);\nend;");
    {
        const inspection open(&ectx, unit);
        EXPECT_EQ(ph2_pragma_purity(&ectx, nodes_of(&ectx, unit, D_PRAGMA).at(0)), 0x06u);
        EXPECT_EQ(ph2_purity_flags(&ectx, nodes_of(&ectx, unit, DI_FUNCT).at(0)), 0x1Fu);
    }
    // A function within its assertion passes, until the package's initialisation breaks it.
    load("CLEAN", "create package clean is\n  function f return number;\n  pragma restrict_references(f, wnds);\nend;");
    EXPECT_EQ(compile("create package body clean is\n  function f return number is begin return 1; end;\nend;"), 0)
        << listing();
    compile("create package body clean is\n  function f return number is begin return 1; end;\n"
            "begin\n  delete from emp;\nend;");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 452);
    EXPECT_EQ(seen[0].line, 2) << "at the function's body";
}

// Attributes in expressions: the implicit cursor's ROWCOUNT is BINARY_INTEGER and a declared
// cursor's FOUND is BOOLEAN; FOUND of a procedure is 324 and any attribute inside SQL is 229.
// Flagging mode notes the SQL the language standard leaves out, and only there; ORDER BY after a
// set operation is refused either way.
TEST_F(Analysis, TheFlaggingModeNotesSqlOutsideTheStandard)
{
    load("DEPT", "create table dept (deptno number(2), dname varchar2(14));");
    const std::string declare = "declare\n  n number;\n  s varchar2(10);\n  e1 varchar2(1);\n  e2 varchar2(2);\n"
                                "  cursor locked is select empno from emp for update;\n"
                                "  cursor elsewhere is select deptno from dept for update;\n"
                                "  cursor loose is select empno from emp;\nbegin\n  ";
    struct Case {
        const char *statement;
        std::vector<int32_t> flagged;  // the messages in flagging mode, in order
        std::vector<int32_t> plain;    // and without it
    } cases[] = {
        {"select ename into s from emp order by 1;", {}, {}},
        {"select ename into s from emp order by sal desc, empno;", {}, {}},
        {"select ename who into s from emp order by who;", {}, {}},
        {"select ename into s from emp order by sal + 1;", {1704}, {}},
        {"select ename into s from emp union select dname from dept order by ename;", {423, 0}, {423, 0}},
        {"select ename into s from emp union select dname from dept order by 1;", {}, {}},
        {"select ename into s from emp where ename like 'a%';", {}, {}},
        {"select ename into s from emp where s like 'a%';", {1468}, {}},
        {"select ename into s from emp where ename like n;", {1469}, {}},
        // An escape character is one character long.
        {"select ename into s from emp where ename like 'a!%' escape '!';", {}, {}},
        {"select ename into s from emp where ename like 'a!%' escape '!!';", {1470}, {}},
        {"select ename into s from emp where ename like 'a!%' escape e1;", {}, {}},
        {"select ename into s from emp where ename like 'a!%' escape e2;", {1470}, {}},
        {"select ename into s from emp where ename like 'a!%' escape n;", {1470}, {}},
        {"select ename into s from emp where s like n escape '!!';", {1468, 1469, 1470}, {}},
        {"select ename into s from emp where empno in (1, n);", {}, {}},
        {"select ename into s from emp where empno in (1, sal);", {1467}, {}},
        {"update emp set sal = 1 where empno in (select deptno from dept);", {}, {}},
        {"update emp set sal = 1 where empno in (select empno from emp);", {1708}, {}},
        {"delete from emp where exists (select deptno from dept where deptno = 1 and "
         "deptno in (select empno from emp));", {1708}, {}},
        {"insert into emp select * from emp;", {1708}, {}},
        {"delete from emp where current of locked;", {}, {}},
        {"update emp set sal = 1 where current of locked;", {}, {}},
        {"delete from emp where current of elsewhere;", {1707}, {}},
        {"delete from emp where current of loose;", {404, 0}, {404, 0}},
        {"delete from emp where current of n;", {413, 0}, {413, 0}},
        {"insert into emp (empno, ename) values (1, 'a');", {}, {}},
        {"insert into emp (empno, ename) values (n, s);", {1451}, {}},
        {"insert into emp (empno, sal) values (2.5, 1);", {1451}, {}},
        {"insert into emp (ename, sal) values ('a', n + 1);", {1709}, {}},
        // After a DML statement its target no longer stands for a query's tables.
        {"update emp set sal = 1;\n  if n + 1 is null then null; end if;", {}, {}},
    };
    for (const char *letters : {"P", ""}) {
        ectx.session->option_p = *letters ? 1 : 0;
        for (const Case &c : cases) {
            compile(declare + c.statement + "\nend;");
            std::vector<int32_t> numbers;
            for (const reported_message &m : seen)
                numbers.push_back(m.number);
            EXPECT_EQ(numbers, *letters ? c.flagged : c.plain) << letters << ": " << c.statement << "\n" << listing();
        }
    }
    ectx.session->option_p = 0;
}

// Cursor statements find their cursor; OPEN ... FOR gives a cursor variable a query that must
// yield its type's row, and FETCH's targets must take the cursor's row.
TEST_F(Analysis, CursorStatementsCheckTheirCursorsAndRows)
{
    const std::string declare = "declare\n  n number;\n  s varchar2(10);\n  d date;\n"
                                "  type rc is ref cursor return emp%rowtype;\n  type any_rc is ref cursor;\n"
                                "  v rc;\n  w any_rc;\n  cursor k is select empno, ename from emp;\n"
                                "  cursor k2 (x number) is select ename from emp where empno = x;\nbegin\n  ";
    struct Case {
        const char *statement;
        int32_t number;  // the first message, 0 for none
    } cases[] = {
        {"open k; fetch k into n, s; close k;", 0},
        {"open k2(1); fetch k2 into s; close k2;", 0},
        {"fetch k into n;", 394},
        {"fetch k into n, s, n;", 394},
        {"fetch k into d, s;", 386},
        {"open v for select * from emp; fetch v into n, s, n; close v;", 0},
        {"open w for select empno from emp;", 0},
        {"open v for select empno from emp;", 382},
        {"open v for select empno, ename, sysdate from emp;", 382},
        {"open v;", 382},
        {"open k for select empno from emp;", 382},
        {"fetch v into n;", 394},
        {"open n;", 306},
        {"open nothing;", 201},
    };
    for (const Case &c : cases) {
        compile(declare + c.statement + "\nend;");
        if (!c.number) {
            EXPECT_TRUE(seen.empty()) << c.statement << "\n" << listing();
            continue;
        }
        ASSERT_FALSE(seen.empty()) << c.statement;
        EXPECT_EQ(seen[0].number, c.number) << c.statement << "\n" << listing();
    }
    // A cursor parameter is opened by the caller; an OUT parameter is not fetched or closed.
    const std::string type = "create package cursors is\n  type rc is ref cursor return emp%rowtype;\n";
    compile(type + "  procedure p (c in out rc);\nend;");
    EXPECT_TRUE(seen.empty()) << listing();
    compile("create procedure p (c out sys_refcursor) is begin close c; end;");
    compile("declare\n  type rc is ref cursor;\n  procedure p (c out rc) is\n  begin\n    close c;\n  end;\n"
            "  procedure q (c in rc) is\n  begin\n    open c for select empno from emp;\n  end;\nbegin\n  null;\nend;");
    ASSERT_GE(seen.size(), 2u) << listing();
    EXPECT_EQ(seen[0].number, 426) << listing();
    EXPECT_EQ(seen[2].number, 361) << listing();
}

// A single record takes a row field by field; a subquery assigned to a column yields one value
// of the column's type; GROUP BY and HAVING are expressions of the query.
TEST_F(Analysis, RowsMeetTheirTargetsFieldByField)
{
    const std::string declare = "declare\n  n number;\n  type r is record (a number, b varchar2(10));\n"
                                "  v r;\nbegin\n  ";
    struct Case {
        const char *statement;
        int32_t number;  // the first message, 0 for none
    } cases[] = {
        {"select empno, ename into v from emp;", 0},
        {"select * into v from emp;", 393},
        {"select empno into v from emp;", 393},
        {"select sysdate, ename into v from emp;", 385},
        {"update emp set sal = (select max(sal) from emp);", 0},
        {"update emp set sal = (select sal, empno from emp);", 406},
        {"update emp set sal = (select sysdate from emp);", 384},
        {"select count(*) into n from emp group by ename having max(sal) > 1;", 0},
        {"select count(*) into n from emp group by nothing;", 201},
        {"select count(*) into n from emp group by ename having nothing > 1;", 201},
        {"select count(*) into n from emp where emp = 1;", 389},
        // A stored table's column anchors a type; it once ended in a bare "Item ignored".
        {"declare\n    s emp.ename%type;\n  begin\n    s := 'x';\n  end;", 0},
        {"declare\n    s emp.nothing%type;\n  begin\n    null;\n  end;", 302},
    };
    for (const Case &c : cases) {
        compile(declare + c.statement + "\nend;");
        if (!c.number) {
            EXPECT_TRUE(seen.empty()) << c.statement << "\n" << listing();
            continue;
        }
        ASSERT_FALSE(seen.empty()) << c.statement;
        EXPECT_EQ(seen[0].number, c.number) << c.statement << "\n" << listing();
    }
}

// STANDARD's BUILTIN pragma writes its code and class into the operator word of the function
// it follows, bits 16 to 23 and 24 to 31, beside what FIPSFLAG set there.
TEST_F(Analysis, TheBuiltinPragmaSetsTheOperatorWordsBits)
{
    pl_library_unit *base = new_unit("STANDARD", 9);
    base->owner = const_cast<char *>("TEST");
    const std::string text = "create package standard is\n  function f (a number) return number;\n"
                             "  pragma fipsflag('F', 1452);\n  pragma builtin('F', 1, 5, 2);\n"
                             "  function g (a number) return number;\nend;";
    ASSERT_EQ(pcicmp(&ectx, base, text.data(), static_cast<uint32_t>(text.size())), 0) << listing();
    const inspection open(&ectx, base);
    std::map<std::string, uint32_t> words;
    for (uint32_t f : nodes_of(&ectx, base, DI_FUNCT)) {
        const uint32_t header = ptg_nd(&ectx, &pl_diana, f, S_SPEC);
        ASSERT_NE(header, 0u);
        words[ptg_tx(&ectx, &pl_diana, f, L_SYMREP)] = ptg_b4(&ectx, &pl_diana, header, S_OPERAT);
    }
    // The names keep the source's spelling.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words["f"] & 0xFFFFF000u, 0x02053000u);
    EXPECT_EQ(words["g"] & 0xFFFFF000u, 0u);
}

TEST_F(Analysis, AttributesAreTypedAndCheckedByTheirPrefixes)
{
    const char *declare = "declare\n  n number;\n  b boolean;\n  cursor c is select empno from emp;\n"
                          "  procedure p is begin null; end;\nbegin\n  ";
    struct Case {
        const char *statement;
        int32_t number;
        int entry;  // the attribute's type, for a clean case
    } cases[] = {
        {"n := sql%rowcount;", 0, BINT},
        {"b := c%found;", 0, BOOL},
        {"b := sql%notfound;", 0, BOOL},
        {"b := p%found;", 324, 0},
        {"b := sql%last;", 207, 0},
        {"b := c%nothing;", 208, 0},
        {"select count(*) into n from emp where c%isopen;", 229, 0},
    };
    // %TYPE takes a variable's type; a constant's is refused.
    compile("declare\n  k constant number := 1;\n  v k%type;\nbegin null; end;");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 206) << listing();
    EXPECT_EQ(compile("declare\n  k number := 1;\n  v k%type;\nbegin null; end;"), 0) << listing();
    for (const Case &c : cases) {
        compile(std::string(declare) + c.statement + "\nend;");
        if (c.number) {
            ASSERT_FALSE(seen.empty()) << c.statement;
            EXPECT_EQ(seen[0].number, c.number) << c.statement << "\n" << listing();
            continue;
        }
        EXPECT_TRUE(seen.empty()) << c.statement << "\n" << listing();
        const inspection open(&ectx, unit);
        const std::vector<uint32_t> attributes = nodes_of(&ectx, unit, D_ATTRIB);
        ASSERT_EQ(attributes.size(), 1u) << c.statement;
        EXPECT_EQ(family(&ectx, expr_type(&ectx, attributes[0])), c.entry) << c.statement;
    }
}
