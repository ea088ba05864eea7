// The second-generation parser: its tables agree with the scanner's token kinds, well-formed
// units of each form parse without a report, and each wrong unit gives one numbered report per
// error at the token that met it, the parse going on after the recovery.
#include "front.h"

#include "lalr_tables.h"

#include "../../base/tests/engine_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Source texts are run through pcisyn, and what it returns is checked together with the messages
// gathered in seen. A clean unit must return 0 and leave the list empty; a wrong one must return
// something else and leave the expected reports. Before that, the grammar's terminals are compared
// with what the scanner really gives, since the parser can only work if both use the same codes.
struct ParserTest : EngineFixture {
    int32_t parse(const std::string &text)
    {
        // No library unit is passed, as these tests look only at the result and the messages.
        return pcisyn(&ectx, nullptr, text.data(), static_cast<uint32_t>(text.size()));
    }
};

// Every terminal of the grammar is a kind the scanner gives, under the same code: a keyword
// from its word, a symbol from its spelling.
TEST_F(ParserTest, GrammarTerminalsAreTheScannersTokenKinds)
{
    const ph1_grammar_tables &g = *pxn_tables();
    // Counts the grammar's keywords so that the comparison after the loop works the other way
    // round too: a word reserved in the scanner but absent from the grammar would leave the count
    // short.
    int keywords = 0;
    for (int i = 0; i < g.counts.terminals; ++i) {
        const ph1_terminal &t = g.terminals[i];
        // The code ranges are tested from the highest down. A code from PXN_T_ESCAPE up would also
        // pass the keyword test below, so the order of the branches matters.
        if (t.code >= PXN_T_ESCAPE) {
            // No reserved words: the scanner gives an identifier, which the parser turns.
            std::string upper = t.name;
            for (char &c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(pxn_word_kind(upper.data(), static_cast<uint32_t>(upper.size())), PXN_T_IDENTIFIER) << t.name;
        } else if (t.code >= PXN_T_KEYWORDS) {
            std::string upper = t.name;
            for (char &c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(pxn_word_kind(upper.data(), static_cast<uint32_t>(upper.size())), t.code) << t.name;
            ++keywords;
        } else if (t.code >= PXN_T_PLUS) {
            EXPECT_EQ(raised([&] {
                          // A one-shot source: the first read hands over the whole spelling and
                          // sets the flag, the next returns 0 for the end of input. Without the
                          // flag the scanner would be given the same symbol over and over.
                          struct one {
                              const char *text;
                              bool given;
                          } source{t.name, false};
                          ph1_lexer_state lx;
                          // The lambda captures nothing, so it can be passed as the plain function
                          // the scanner expects. Its state comes in through the void pointer.
                          ph1_lexer_open(&lx, &ectx,
                                         [](void *s, char *into, uint32_t) -> uint32_t {
                                             auto *o = static_cast<one *>(s);
                                             if (o->given)
                                                 return 0;
                                             o->given = true;
                                             std::memcpy(into, o->text, std::strlen(o->text));
                                             return static_cast<uint32_t>(std::strlen(o->text));
                                         },
                                         &source, 64);
                          ph1_token tok;
                          // One token is enough: a spelling cut too short, such as "<" read from
                          // "<<", would already show the wrong kind here.
                          ph1_next_token(&lx, &tok);
                          EXPECT_EQ(tok.kind, t.code) << t.name;
                          ph1_lexer_close(&lx);
                      }),
                      0);
        }
    }
    EXPECT_EQ(keywords, pxn_keyword_count);
    // Nonterminals are numbered from PH1_NONTERMINAL_BASE, and the tables must start from the one
    // right after the base.
    EXPECT_EQ(g.start_symbol, PH1_NONTERMINAL_BASE + 1);
}

TEST_F(ParserTest, WellFormedUnitsParseWithoutAReport)
{
    // Only a comma ends a unit; neighbouring literals without one are joined into a single source.
    // Between them the units cover blocks, subprograms, types, cursors, loops, labels, exceptions
    // and SQL. The last one has no semicolon after its final "end", which must be accepted too.
    const char *const units[] = {
        "begin null; end;",
        "declare\n  v varchar2(10) := 'x';\n  n number(5, 2) not null default 0;\n  i binary_integer;\nbegin\n"
        "  v := v || 'y';\n  n := n * 2 ** 3 - (-1);\nend;",
        "create or replace procedure p(a in number, b out varchar2, c in out date default sysdate) is\n"
        "  e exception;\n  pragma exception_init(e, -1);\nbegin\n  if a > 0 and not (a = 1) then b := 'p';\n"
        "  elsif a is null then b := null;\n  else raise e;\n  end if;\nexception\n  when e or no_data_found then null;\n"
        "  when others then raise;\nend p;",
        "create function f(x number) return number as begin return x + 1; end;",
        "declare\n  type t is table of number index by binary_integer;\n  type r is record (a number, b varchar2(3));\n"
        "  type c is ref cursor return emp%rowtype;\n  cursor k(d number) return emp%rowtype is select * from emp where deptno = d;\n"
        "  x t;\n  y r;\n  z emp.ename%type;\nbegin\n  x(1) := 2;\n  y.a := x(1);\n  open k(10);\n  fetch k into y;\n"
        "  close k;\n  commit work;\nend;",
        "<<outer>> begin\n  for i in reverse 1..10 loop\n    exit outer when i = 5;\n  end loop;\n"
        "  while true loop exit; end loop;\n  <<inner>> loop null; end loop inner;\n  goto outer;\nend outer;",
        "declare\n  procedure q(a number);\n  function g return number is begin return 1; end;\n"
        "  procedure q(a number) is begin p(a => a, b => :h); end;\nbegin\n  q(g);\n"
        "  select count(*), max(sal) into :n, :m from emp where sal between 1 and 2 and ename like 'A%';\n"
        "  declare w number; begin w := 1; end;\n  begin null; end;\nrollback;\nend;",
        "begin \"Quoted Name\" := 1.5e3; end",
    };
    for (const char *unit : units) {
        seen.clear();
        EXPECT_EQ(parse(unit), 0) << unit;
        // Each unexpected message becomes a failure of its own with number, position and text,
        // which says more than a wrong count would. The loop then goes on with the next unit.
        for (const reported_message &m : seen)
            ADD_FAILURE() << unit << "\n  reported " << m.number << " at " << m.line << ":" << m.column << " " << m.text;
    }
}

TEST_F(ParserTest, EachSyntaxErrorIsReportedOnceAndParsingGoesOn)
{
    // What one message must look like. The position is that of the token the parser couldn't
    // accept, which may come after the actual mistake.
    struct report {
        int32_t number, line, column;
        std::string text;
    };
    struct Case {
        std::string source;
        std::vector<report> reports;
    } cases[] = {
        {"begin x := ; end;", {{103, 1, 12, "Encountered the symbol \";\""}}},
        {"begin\n  x := 1\n  y := 2;\nend;", {{103, 3, 3, "Encountered the symbol \"y\""}}},
        {"begin\n  if x then null; end;\n  a := 1 +;\n  b := 2;\n  c := * 3;\nend;",
         // The missing IF is put in, so the block's own "end" closes the block.
         {{103, 2, 22, "Encountered the symbol \";\""}, {103, 3, 11, "Encountered the symbol \";\""},
          {103, 5, 8, "Encountered the symbol \"*\""}}},
        {"create procedure p is begin null; end p; extra", {{103, 1, 42, "Encountered the symbol \"extra\""}}},
        {"begin null;", {{103, 1, 12, "Encountered the end of the input"}}},
        {"declare x number begin null; end;", {{103, 1, 18, "Encountered the symbol \"begin\""}}},
        // A query's WHERE, CONNECT BY, GROUP BY and HAVING come each once, in any order.
        {"select a from t where a > 1 connect by a = 1 where a < 2;", {{103, 1, 46, "Encountered the symbol \"where\""}}},
        {"select a from t group by a connect by a = 1 having a > 1 group by a;",
         {{103, 1, 58, "Encountered the symbol \"group\""}}},
        {"select a from t connect by a = 1 start with a = 2 having a > 1 connect by a = 3;",
         {{103, 1, 64, "Encountered the symbol \"connect\""}}},
        {"select a from t having a > 1 having a > 2;", {{103, 1, 30, "Encountered the symbol \"having\""}}},
    };
    for (const Case &c : cases) {
        seen.clear();
        // The parse counts as failed even when recovery carried it through to the end.
        EXPECT_NE(parse(c.source), 0) << c.source;
        // A different count ends the test here, because the loop below uses the same index for
        // both lists and would otherwise run past the shorter one.
        ASSERT_EQ(seen.size(), c.reports.size()) << c.source;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].number, c.reports[i].number) << c.source;
            EXPECT_EQ(seen[i].line, c.reports[i].line) << c.source;
            EXPECT_EQ(seen[i].column, c.reports[i].column) << c.source;
            EXPECT_EQ(seen[i].text, c.reports[i].text) << c.source;
        }
    }
}

TEST_F(ParserTest, DeepNestingEndsWithAMessage)
{
    // Every "begin" is matched by its own "null; end;", so the text is well formed and only its
    // depth of 10000 blocks can stop the parse.
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "begin ";
    for (int i = 0; i < 10000; ++i)
        text += "null; end; ";
    EXPECT_NE(parse(text), 0);
    // A full stack must end the parse with a single message and no trail of syntax errors after
    // it. The check also comes before seen[0] is read, which needs an entry to be there.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, PXN_MSG_STACK_FULL);
    EXPECT_EQ(seen[0].text, "Program too deeply nested: the parser's stack is full");
}

} // namespace
