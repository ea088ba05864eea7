// Tests of the semantic pass over a test host whose tables come from real SQLite and
// PostgreSQL databases through the database stand-in: conversions and overloads, declaration
// limits, SQL against described tables, statement recovery, handler and EXIT rules, pragmas,
// and the corpus of valid units with a corpus of wrong ones.
#include "db.h"
#include "lurvick.h"
#include "numdate.h"
#include "semantic/semantic.h"
#include "tree/syntax_tree.h"
#include "tree/tree_walk.h"
#include "postgres_server.h"
#include "quarro_session.h"
#include "table_columns.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The analyser reaches its surroundings through this record: source text is handed over byte by
// byte, tables are described from the open database, and other units are found by name. A test
// puts source in the text with the position back at zero, runs the pass, and then compares either
// the messages the test host gathered or nodes walked in the resulting tree. The record derives
// from the compiler's own host record, so the session can hold it as that base.
struct SemanticHost : pci_host_record {
    std::string text;
    size_t at = 0;
    // One logon area serves the fixture's own statements and the table descriptions the compiler
    // asks for, so the compiler sees the tables made on the same connection.
    upi_logon_area lda{};
    // While this is false no table can be described, and the fixture's destructor leaves the logon
    // area alone.
    bool connected = false;
    // Keys are matched exactly as the compiler asks for them: upper case, with a unit of another
    // schema as SCHEMA.UNIT, for example SCOTT.TAX. Entries stay from one analysis to the next
    // within a test.
    std::map<std::string, std::string> units;
};

SemanticHost *host_of(runtime_session *s)
{
    // The session keeps the record as a void pointer made from the base type, so the cast goes
    // back to that base first and then down to the derived type. Going straight from void to the
    // derived type would assume that both start at the same address.
    return static_cast<SemanticHost *>(static_cast<pci_host_record *>(const_cast<void *>(s->host_record)));
}

int32_t read_source(runtime_session *s, void *)
{
    SemanticHost *h = host_of(s);
    // The cast to an unsigned byte keeps values of 0x80 and above positive: a 0xFF byte comes out
    // as 255 and can't be taken for the -1 that marks the end. The position stops at the end, so
    // further reads give -1 again.
    return h->at < h->text.size() ? static_cast<uint8_t>(h->text[h->at++]) : -1;
}

// Describes a table from the connected database (testing/table_columns.h).
int32_t describe_table(runtime_session *s, const char *schema, const char *table, pci_column *out, int32_t capacity)
{
    SemanticHost *h = host_of(s);
    // A test that has not called sqlite() or postgres() answers every description with -1 here,
    // before the unused logon area is touched.
    if (!h->connected)
        return -1;
    return describe_table_columns(&h->lda, schema, table, out, capacity);
}

const char *unit_source(runtime_session *s, const char *name)
{
    SemanticHost *h = host_of(s);
    auto it = h->units.find(name);
    // The pointer leads into the string held by the map. It holds as long as that entry is neither
    // replaced nor erased; adding other entries to a std::map does not move it. An unknown name
    // gives null.
    return it == h->units.end() ? nullptr : it->second.c_str();
}

// The SQL cases count on the order, number and types of these columns. A row of emp has eight
// fields and one of dept three, which is why an INSERT of two values into dept without a column
// list is expected to give 395.
const char *kSchema[] = {
    "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR(10), job VARCHAR(9), mgr NUMBER(4), hiredate DATE, "
    "sal NUMBER(7,2), comm NUMBER(7,2), deptno NUMBER(2))",
    "CREATE TABLE dept (deptno NUMBER(2), dname VARCHAR(14), loc VARCHAR(13))",
};

// Every test gets a fresh session, host record and folder. The helpers share t.host.messages: the
// ones that analyse text clear it first and leave the messages of their own run there, so a test
// can look at them again after the helper returns.
struct Semantic : ::testing::Test {
    TestSession t;
    // Initialised from the member above it, so the order of these declarations matters: members
    // are built in the order they are declared.
    runtime_session *s = t.s;
    SemanticHost host{};
    // The destructor's body runs before any member is destroyed, so the database in this folder
    // has been logged off by the time the folder goes.
    TemporaryFolder folder{"lurvick-semantic"};

    Semantic()
    {
        // The callbacks are plain function pointers, so a lambda used as one can capture nothing.
        // The message callback reaches its host through the pointer it is handed.
        t.host.ops.source_reader = read_source;
        // Syntax errors carry their place, which is what a failing case needs to show.
        t.host.ops.message = [](runtime_session *, void *h, int32_t number, int32_t kind, int32_t line, int32_t column,
                                const char *text) -> int32_t {
            std::string t = number == 103 ? "103 at " + std::to_string(line) + ":" + std::to_string(column) : text;
            static_cast<TestHost *>(h)->messages.push_back({number, kind, line, t});
            return 0;
        };
        // The tests show what two of these characters do: without "}" a declared QRO_INTEGER gives
        // warning 377, and without "[" a procedure declared in a block is refused with 380. Tests
        // that need another setting assign the options again before they analyse.
        t.host.options = "[{}";
        host.describe_table = describe_table;
        host.unit_source = unit_source;
        // Stored as a pointer to the base type on purpose; host_of undoes exactly this conversion.
        s->host_record = static_cast<pci_host_record *>(&host);
    }
    ~Semantic() override
    {
        // The flag is set as soon as the logon succeeds, so a fixture whose tables could not be
        // made still logs off.
        if (host.connected) {
            // The name is filled only on PostgreSQL. Dropping the schema takes its tables along,
            // and the commit has to follow before the logoff so that the drop lasts.
            if (!pg_schema.empty()) {
                run("DROP SCHEMA " + pg_schema + " CASCADE");
                upicom(&host.lda);
            }
            upilof(&host.lda);
        }
    }

    // Runs one statement on a cursor of its own and returns zero on success. There is no separate
    // execute step: the parse call is expected to carry the statement out, which suits the schema
    // statements passed here. The cursor is closed after a failed parse too, and the parse's
    // result is the one returned.
    int run(const std::string &stmt)
    {
        int c = 0;
        if (int r = upiopn(&host.lda, &c, 0))
            return r;
        int r = upipse(&host.lda, c, stmt.c_str(), -1);
        upicls(&host.lda, c);
        return r;
    }
    // Logs on and makes the tables; on PostgreSQL in a schema of this process's own, since
    // ctest runs test processes side by side on one database.
    void connect(const std::string &connect_string, const std::string &schema = "")
    {
        // ASSERT macros need a function returning void and leave only that function. After a
        // failed logon the failure is recorded, but the test that called this goes on with its
        // next line.
        ASSERT_EQ(upilon(&host.lda, connect_string.c_str(), -1, "", -1, 0), 0) << connect_string;
        host.connected = true;
        if (!schema.empty()) {
            // The result is ignored. This clears a schema left by an earlier process that happened
            // to have the same process number, so that the CREATE below does not meet an existing
            // one.
            run("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
            ASSERT_EQ(run("CREATE SCHEMA " + schema), 0);
            // From here on unqualified names such as emp lead to this process's schema, both for
            // the CREATE TABLE statements and for later lookups on the connection.
            ASSERT_EQ(run("SET search_path TO " + schema), 0);
            // Recorded only once the schema exists and is selected, as the destructor takes a name
            // here as its order to drop the schema.
            pg_schema = schema;
        }
        for (const char *stmt : kSchema)
            ASSERT_EQ(run(stmt), 0) << stmt;
        // SQLite and PostgreSQL both allow table creation inside a transaction, so this ends any
        // transaction that the statements above opened.
        upicom(&host.lda);
    }
    std::string pg_schema;
    void sqlite()
    {
        // The database file lies in the fixture's own folder, so each test starts from an empty
        // database and meets no tables of another.
        connect("scott/tiger@sqlite:" + folder.file("semantic.db"));
    }
    void postgres()
    {
        const char *pg = test_postgres();
        // Without a server the test fails here instead of being skipped.
        ASSERT_NE(pg, nullptr);
        // The process number keeps schemas apart: process 4711 works in semantic_4711.
        connect(std::string("quendal@pg:") + pg, "semantic_" + std::to_string(::getpid()));
    }

    // Compiles through the syntax and semantic phases; the messages of severity -1 and above,
    // as "number" or, for the recovery notes, their text.
    std::vector<std::string> analyse(const std::string &text)
    {
        // The source reader goes on from the stored position, so text and position are set
        // together. With the position left over from the last run, the compiler would begin in the
        // middle of the new text or at its end.
        host.text = text;
        host.at = 0;
        t.host.messages.clear();
        library_unit *u = pci_syntax_semantics(s, nullptr, 0);
        // No unit may come back when compilation stops early. The messages given up to then are
        // still in the host and are returned as usual.
        if (u)
            plifre(s, u);
        std::vector<std::string> out;
        for (const HostMessage &m : t.host.messages) {
            // Kinds below -1 are dropped here but stay in the host's list, where the tests of
            // tracing and flagging look for their texts.
            if (m.kind < -1)
                continue;
            // A recovery note has number zero and is told by its text, so assigning 5 to a DATE
            // comes out as two entries, "382" and "Statement ignored". Message 103 is shown by the
            // place stored as its text.
            out.push_back(m.number == 0 ? m.text : m.number == 103 ? m.text : std::to_string(m.number));
        }
        return out;
    }
    // The errors only (severity 2 and above), as "number" or "number: text".
    std::vector<std::string> errors(const std::string &text, bool with_text = false)
    {
        // Run only for the messages it leaves in the host: the list it returns no longer has the
        // severities that the filter below needs.
        analyse(text);
        std::vector<std::string> out;
        for (const HostMessage &m : t.host.messages)
            if (m.kind >= 2)
                out.push_back(std::to_string(m.number) + (with_text ? ": " + m.text : ""));
        return out;
    }
    // Runs the two phases one by one, where analyse uses the combined call, because only the
    // semantic pass called directly hands out its report of conversions, subprograms and
    // dependencies.
    ph2_report report(const std::string &text)
    {
        host.text = text;
        host.at = 0;
        t.host.messages.clear();
        ph2_report r;
        library_unit *u = pcisyn(s, nullptr, 0);
        // EXPECT stands here because an ASSERT can't be used in a function that returns a value;
        // the test after it returns an empty report instead.
        EXPECT_NE(u, nullptr);
        if (!u)
            return r;
        // The report is filled through its address, so whatever the pass has recorded is returned
        // even if the guarded call ends with an error.
        qro_guarded(s, 0, [&] { return ph2_analyse(s, u->root, &r); });
        // The tree is freed before the caller reads the report, so a report must not hold anything
        // that points into the unit.
        plifre(s, u);
        return r;
    }
    // The conversion calls reachable from the root of the analysed unit, by name, in tree order.
    std::vector<std::string> conversion_calls(const std::string &text)
    {
        host.text = text;
        host.at = 0;
        t.host.messages.clear();
        std::vector<std::string> out;
        library_unit *u = pci_syntax_semantics(s, nullptr, 0);
        // A marker in place of an empty list, so that a case expecting no conversion calls fails
        // too when there is no unit to look at.
        if (!u)
            return {"no unit"};
        // The walk used throughout these tests: create it, set it on a root, ask with 0 for the
        // first node and then with the last node for the next, until 0 comes back. The walk is
        // freed before the unit whose nodes it visits.
        ptf_walk *w = ptfcre(s);
        ptfbeg(s, u->root, w, -1, 0, 0);
        for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w))
            if (trekin(s, n) == D_CONVERSION_CALL) {
                // An attribute is read by its slot together with its identity: ptaa2b gives the
                // slot for the attribute, and the attribute itself is passed along as well.
                uint32_t name = tregnn(s, n, ptaa2b(A_NAME), A_NAME);
                uint32_t defn = tregnn(s, name, ptaa2b(S_DEFN), S_DEFN);
                const char *symbol = tregnt(s, name, ptaa2b(L_SYMREP), L_SYMREP);
                // The suffix makes a call whose name leads to no definition differ from the bare
                // name a test expects, so the missing link shows up in the comparison.
                out.push_back(std::string(symbol ? symbol : "?") + (defn ? "" : " without definition"));
            }
        ptffre(s, w);
        plifre(s, u);
        return out;
    }
    // Takes the conversions from the pass's report, in the form "TO_NUMBER(CHAR)", while
    // conversion_calls finds them in the tree by name alone. The table of implicit conversions
    // compares the two.
    std::vector<std::string> conversions(const std::string &text)
    {
        std::vector<std::string> out;
        for (const auto &c : report(text).conversions)
            out.push_back(c.function);
        return out;
    }
};

using V = std::vector<std::string>;

TEST_F(Semantic, StandardAndASimpleBlockAnalyseClean)
{
    // The expected list is empty, which rules out warnings as well as errors, since analyse
    // returns messages from severity -1 upwards.
    EXPECT_EQ(analyse("DECLARE x NUMBER := 1; c CHAR(10) := 'a'; d DATE; b BOOLEAN := TRUE; "
                      "BEGIN x := x + 1; c := UPPER(c) || 'b'; d := SYSDATE; b := x > 2 AND NOT b; "
                      "IF x IS NULL THEN x := ROUND(x, 2); END IF; END;"),
              V{});
}

// What the code generator reads on the tree: the base type of every declared object, the
// header of every subprogram with the opcode words of built-in operations, interface numbers,
// the positions of enumeration literals, and the definitions of parameter uses and of GOTOs
// written before their label.
TEST_F(Semantic, TheTreeCarriesWhatTheCodeGeneratorReads)
{
    t.host.options = "[";
    host.text = "PROCEDURE p (n QRO_INTEGER) IS\n"
                "  v QRO_INTEGER := n + 1; b BOOLEAN := TRUE;\n"
                "  PROCEDURE q (k QRO_INTEGER); PRAGMA INTERFACE (C, q, 7);\n"
                "BEGIN\n  GOTO done;\n  q(v);\n  <<done>>\n  v := n;\nEND;\n";
    host.at = 0;
    library_unit *u = pci_syntax_semantics(s, nullptr, 0);
    ASSERT_NE(u, nullptr);
    // Follows an attribute that leads to another node; 0 means that the link is not set.
    auto attribute = [&](uint32_t n, int32_t a) { return tregnn(s, n, ptaa2b(a), a); };
    std::map<std::string, uint32_t> by_kind_and_name;
    ptf_walk *w = ptfcre(s);
    ptfbeg(s, u->root, w, -1, 0, 0);
    for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w)) {
        // The walk passes nodes of many kinds, and not all of them have a name in this slot.
        // Looking up what the slot holds for the node's kind comes first, so a name is read only
        // where there is one.
        const char *symbol = pta_slot(trekin(s, n), ptaa2b(L_SYMREP)).attribute == L_SYMREP
                                 ? tregnt(s, n, ptaa2b(L_SYMREP), L_SYMREP)
                                 : nullptr;
        std::string key = std::to_string(trekin(s, n)) + ":" + (symbol ? symbol : "");
        // The first node in tree order wins. A name used several times, such as N, is therefore
        // represented by its first use.
        if (!by_kind_and_name.count(key))
            by_kind_and_name[key] = n;
    }
    ptffre(s, w);
    // The map's index operator adds a zero for a key it lacks, so a node that was not found comes
    // back as 0. That is why found nodes are asserted to be non-zero before their attributes
    // matter.
    auto find = [&](int32_t kind, const char *name) { return by_kind_and_name[std::to_string(kind) + ":" + name]; };
    uint32_t v = find(DI_VAR, "V"), b = find(DI_VAR, "B"), n = find(DI_IN, "N");
    ASSERT_TRUE(v && b && n);
    EXPECT_EQ(trekin(s, attribute(v, S_OBJ_TYPE)), D_INTEGER);
    // BOOLEAN is an enumeration, so its base type leads to a list of literals rather than to a
    // type node such as D_INTEGER.
    EXPECT_EQ(trekin(s, attribute(b, S_OBJ_TYPE)), DS_ENUM_LITERAL);
    EXPECT_EQ(trekin(s, attribute(n, S_OBJ_TYPE)), D_INTEGER);
    // A use of the parameter in the body names its identifier in the header.
    uint32_t use = find(DI_USED_NAME, "N");
    ASSERT_NE(use, 0u);
    EXPECT_EQ(attribute(use, S_DEFN), n);
    // The forward GOTO names its label.
    uint32_t label = find(DI_LABEL, "DONE");
    ASSERT_NE(label, 0u);
    // The GOTO stands before its label in the source, so this link can be set only after the label
    // has been met.
    uint32_t goto_name = find(DI_USED_NAME, "DONE");
    EXPECT_EQ(attribute(goto_name, S_DEFN), label);
    // The interface procedure keeps its number; "+" on integers its opcodes, on its header.
    uint32_t q = find(DI_PROC, "Q");
    ASSERT_NE(q, 0u);
    EXPECT_EQ(tregns(s, q, ptaa2b(S_INTERFACE), S_INTERFACE), 7);
    uint32_t plus = attribute(find(D_USED_BLTN_OP, "+"), S_DEFN);
    ASSERT_NE(plus, 0u);
    uint32_t header = attribute(plus, S_SPEC);
    ASSERT_NE(header, 0u);
    EXPECT_EQ(tregnu(s, header, ptaa2b(S_OPERATOR), S_OPERATOR), 12u << 24 | 80u << 16);
    // TRUE is the second literal of BOOLEAN.
    uint32_t true_literal = attribute(find(DI_USED_NAME, "TRUE"), S_DEFN);
    ASSERT_NE(true_literal, 0u);
    // Positions count from zero, so FALSE is 0 and TRUE is 1.
    EXPECT_EQ(tregnu(s, true_literal, ptaa2b(S_POS), S_POS), 1u);
    plifre(s, u);
}

// Each declaration's identifier records its first declaration, its body and its nesting level.
TEST_F(Semantic, IdentifiersCarryTheirSpecificationBodyAndLevel)
{
    t.host.options = "[{}";
    auto attribute = [&](uint32_t n, int32_t a) { return tregnn(s, n, ptaa2b(a), a); };
    // Read as an unsigned number and not as a node, so a 0 here is a real level and not a missing
    // link.
    auto level = [&](uint32_t n) { return tregnu(s, n, ptaa2b(C_LEVEL), C_LEVEL); };
    // The identifiers of one kind and name, in tree order.
    auto all = [&](library_unit *u, int32_t kind, const char *name) {
        std::vector<uint32_t> out;
        ptf_walk *w = ptfcre(s);
        ptfbeg(s, u->root, w, -1, 0, 0);
        // The kind is compared first, so the name is read only from identifier nodes of the wanted
        // kind.
        for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w))
            if (trekin(s, n) == kind && std::string(tregnt(s, n, ptaa2b(L_SYMREP), L_SYMREP)) == name)
                out.push_back(n);
        ptffre(s, w);
        return out;
    };
    host.text = "PROCEDURE p IS\n  c CONSTANT NUMBER := 1;\n  PROCEDURE q;\n"
                "  PROCEDURE q IS BEGIN NULL; END;\nBEGIN\n  q;\nEND;\n";
    host.at = 0;
    library_unit *u = pci_syntax_semantics(s, nullptr, 0);
    ASSERT_NE(u, nullptr);
    std::vector<uint32_t> p = all(u, DI_PROC, "P"), q = all(u, DI_PROC, "Q"), c = all(u, DI_CONST, "C");
    ASSERT_EQ(p.size(), 1u);
    // The declaration and the body each have an identifier of their own. Tree order follows the
    // source, so q[0] is the declaration and q[1] the body.
    ASSERT_EQ(q.size(), 2u);
    ASSERT_EQ(c.size(), 1u);
    // An identifier declared once names itself as its first declaration. A reader can therefore
    // follow this link without checking for zero.
    EXPECT_EQ(attribute(p[0], S_FIRST), p[0]);
    EXPECT_NE(attribute(p[0], S_BODY), 0u);
    EXPECT_EQ(level(p[0]), 0u);
    EXPECT_EQ(attribute(c[0], S_FIRST), c[0]);
    // The nested body completes the declaration before it: both name the body's block.
    uint32_t body_block = attribute(q[1], S_BODY);
    EXPECT_EQ(trekin(s, body_block), D_BLOCK);
    EXPECT_EQ(attribute(q[1], S_FIRST), q[0]);
    EXPECT_EQ(attribute(q[0], S_FIRST), q[0]);
    EXPECT_EQ(attribute(q[0], S_BODY), body_block);
    // The bare declaration keeps level 0 although it stands inside P, and the identifier of the
    // nested body has level 1. The level should be read from the body's identifier.
    EXPECT_EQ(level(q[0]), 0u);
    EXPECT_EQ(level(q[1]), 1u);
    plifre(s, u);

    // A package body unit names its specification's identifier in the library unit and lies
    // one level below it.
    host.units["ACCOUNTS"] = "PACKAGE accounts IS PROCEDURE open_one; END;";
    // The specification comes through the host's unit source and is analysed as a unit of its own.
    // The links from this body therefore cross from one unit's tree to another's.
    host.text = "PACKAGE BODY accounts IS PROCEDURE open_one IS BEGIN NULL; END; END;";
    host.at = 0;
    u = pci_syntax_semantics(s, nullptr, 0);
    ASSERT_NE(u, nullptr);
    std::vector<uint32_t> body_id = all(u, DI_PACKAGE, "ACCOUNTS");
    ASSERT_EQ(body_id.size(), 1u);
    uint32_t spec_id = attribute(body_id[0], S_FIRST);
    ASSERT_NE(spec_id, 0u);
    // The upper 16 bits of a node number are the slot of the unit that owns it. Different upper
    // halves show that the specification's identifier lies in the library unit and was not copied
    // into this one.
    EXPECT_NE(spec_id >> 16, body_id[0] >> 16);
    EXPECT_EQ(trekin(s, spec_id), DI_PACKAGE);
    EXPECT_EQ(trekin(s, attribute(body_id[0], S_SPEC)), D_PACKAGE_SPEC);
    EXPECT_EQ(trekin(s, attribute(body_id[0], S_BODY)), D_BLOCK);
    // Levels count on from here: the package body's identifier is at 1 and the procedure body
    // inside it at 2.
    EXPECT_EQ(level(body_id[0]), 1u);
    std::vector<uint32_t> open_one = all(u, DI_PROC, "OPEN_ONE");
    ASSERT_EQ(open_one.size(), 1u);
    EXPECT_EQ(trekin(s, attribute(open_one[0], S_FIRST)), DI_PROC);
    // In contrast to an identifier declared once, this one names another node, the procedure's
    // declaration in the specification.
    EXPECT_NE(attribute(open_one[0], S_FIRST), open_one[0]);
    EXPECT_EQ(level(open_one[0]), 2u);
    plifre(s, u);
}

TEST_F(Semantic, ImplicitConversionsAsATable)
{
    // A single entry can stand for a conversion of the result: GREATEST(1, 2) takes its integer
    // form and only its value is converted to NUMBER. In c IN (n, 2, '3') the common type is
    // NUMBER, so c and '3' give two conversions, n needs none, and the literal 2 is re-typed
    // without a call.
    struct Case {
        const char *source;
        V expected;
    } cases[] = {
        {"DECLARE x NUMBER; BEGIN x := '12'; END;", {"TO_NUMBER(CHAR)"}},
        {"DECLARE c CHAR(10); n NUMBER; BEGIN c := n; END;", {"TO_CHAR(NUMBER)"}},
        {"DECLARE c CHAR(10); d DATE; BEGIN c := d; END;", {"TO_CHAR(DATE)"}},
        {"DECLARE d DATE; BEGIN d := '01-JAN-90'; END;", {"TO_DATE(CHAR)"}},
        {"DECLARE i QRO_INTEGER; n NUMBER; BEGIN i := n; END;", {"TO_QRO_INTEGER(NUMBER)"}},
        {"DECLARE x NUMBER; BEGIN x := 5; END;", {}},
        {"DECLARE x NUMBER; BEGIN x := UPPER('1'); END;", {"TO_NUMBER(CHAR)"}},
        {"DECLARE n NUMBER; BEGIN n := ABS('2.5'); END;", {"TO_NUMBER(CHAR)"}},
        {"DECLARE n NUMBER; BEGIN n := GREATEST(1, 2); END;", {"TO_NUMBER(QRO_INTEGER)"}},
        {"DECLARE x NUMBER := '3'; BEGIN NULL; END;", {"TO_NUMBER(CHAR)"}},
        {"DECLARE n NUMBER; BEGIN FOR i IN 1 .. n LOOP NULL; END LOOP; END;", {"TO_QRO_INTEGER(NUMBER)"}},
        {"DECLARE PROCEDURE q (a NUMBER := '4') IS BEGIN NULL; END; BEGIN q; END;", {"TO_NUMBER(CHAR)"}},
        // Membership tests convert each member that lacks the common type; literals are re-typed.
        {"DECLARE i QRO_INTEGER; n NUMBER; BEGIN IF i BETWEEN 1 AND n THEN NULL; END IF; END;",
         {"TO_NUMBER(QRO_INTEGER)"}},
        {"DECLARE n NUMBER; c CHAR(3); BEGIN IF n BETWEEN c AND 10 THEN NULL; END IF; END;", {"TO_NUMBER(CHAR)"}},
        {"DECLARE n NUMBER; c CHAR(3); BEGIN IF c IN (n, 2, '3') THEN NULL; END IF; END;",
         {"TO_NUMBER(CHAR)", "TO_NUMBER(CHAR)"}},
        {"DECLARE n NUMBER; BEGIN IF n IN (1, 2) THEN NULL; END IF; END;", {}},
    };
    for (const Case &c : cases) {
        // Each of the three checks analyses the source again from the start: the report must list
        // the conversions with their argument types, there must be no errors, and the tree must
        // hold the same calls.
        EXPECT_EQ(conversions(c.source), c.expected) << c.source;
        EXPECT_EQ(errors(c.source), V{}) << c.source;
        V calls;
        // The tree knows a call by its name alone, so the argument type is cut off:
        // "TO_NUMBER(CHAR)" becomes "TO_NUMBER".
        for (const std::string &f : c.expected)
            calls.push_back(f.substr(0, f.find('(')));
        EXPECT_EQ(conversion_calls(c.source), calls) << c.source;
    }
}

TEST_F(Semantic, RefusedAssignmentsAndOverloadsAsATable)
{
    // Where a source holds several statements, one expected pair also proves that the others pass.
    // With F taking NUMBER or CHAR, f(NULL) fits both and gives 307, while f(1) and f('x') each
    // find their overload. ROUND('2.5') is ambiguous in the same way, but ABS('2.5') simply
    // converts.
    struct Case {
        const char *source;
        V expected;
    } cases[] = {
        {"DECLARE d DATE; BEGIN d := 5; END;", {"382", "Statement ignored"}},
        {"DECLARE b BOOLEAN; BEGIN b := 'x'; END;", {"382", "Statement ignored"}},
        {"DECLARE c CHAR(5); BEGIN c := 'a' || 5; END;", {"306", "Statement ignored"}},
        {"DECLARE n NUMBER; FUNCTION f (a NUMBER) RETURN NUMBER IS BEGIN RETURN a; END; "
         "FUNCTION f (a CHAR) RETURN NUMBER IS BEGIN RETURN 1; END; "
         "BEGIN n := f(NULL); n := f(1); n := f('x'); END;",
         {"307", "Statement ignored"}},
        {"DECLARE PROCEDURE p (a NUMBER, b NUMBER := 0) IS BEGIN NULL; END; "
         "BEGIN p(1); p(b => 2, a => 1); p(1, 2, 3); END;",
         {"306", "Statement ignored"}},
        {"DECLARE FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END; BEGIN f; END;", {"221", "Statement ignored"}},
        {"DECLARE x NUMBER; BEGIN x := DECODE(x, 1, 2); END;", {"204", "Statement ignored"}},
        {"DECLARE x NUMBER; BEGIN x := undeclared; END;", {"201", "Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN n := ROUND('2.5'); END;", {"307", "Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN n := GREATEST(1, 'x'); END;", {}},
        {"DECLARE PROCEDURE p (a NUMBER, b NUMBER) IS BEGIN NULL; END; BEGIN p(a => 1, 2); END;",
         {"312", "Statement ignored"}},
        {"DECLARE PROCEDURE p (a NUMBER, b NUMBER := 0) IS BEGIN NULL; END; BEGIN p(a => 1, a => 2); END;",
         {"703"}},
        {"DECLARE d DATE; b BOOLEAN; BEGIN b := d BETWEEN 1 AND 2; END;", {"392", "Statement ignored"}},
        {"DECLARE b BOOLEAN; BEGIN b := b IN (1, 2); END;", {"397", "Statement ignored"}},
        {"DECLARE n NUMBER; b BOOLEAN; BEGIN b := n BETWEEN 1 AND '5'; b := n IN (1, '2', 3.5); END;", {}},
        {"DECLARE n NUMBER; BEGIN IF n%ISOPEN THEN NULL; END IF; END;", {"324", "Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN n := SQL%ROWCOUNT; IF SQL%FOUND THEN NULL; END IF; END;", {}},
        {"DECLARE TYPE t IS RECORD (a NUMBER); v t%TYPE; BEGIN NULL; END;", {"206", "Item ignored"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(analyse(c.source), c.expected) << c.source;
}

TEST_F(Semantic, DeclarationLimitsAsATable)
{
    // The accepted rows sit next to refused ones to fix the limits: CHAR(32767) passes and
    // CHAR(32768) does not. A number without "Item ignored" after it, as 218 for NOT NULL without
    // a value, is reported without that recovery note.
    struct Case {
        const char *declaration;
        V expected;
    } cases[] = {
        {"c CHAR(0);", {"215", "Item ignored"}},
        {"c CHAR(32768);", {"215", "Item ignored"}},
        {"c CHAR(32767);", {}},
        {"n NUMBER(43);", {"216", "Item ignored"}},
        {"n NUMBER(10, 128);", {"217", "Item ignored"}},
        {"n NUMBER(10, -84);", {}},
        {"n NUMBER(0, 2);", {"216", "Item ignored"}},
        {"n NUMBER NOT NULL;", {"218"}},
        {"n NUMBER NOT NULL := 1;", {}},
        {"k CONSTANT NUMBER;", {"322", "Item ignored"}},
        {"k CONSTANT NUMBER := 3;", {}},
        {"i QRO_INTEGER := 2147483647;", {}},
        {"TYPE r IS RECORD (a NUMBER, a CHAR);", {"410", "Item ignored"}},
        {"TYPE p IS PRIVATE; x p;", {"450", "Item ignored"}},
        {"x NUMBER; PROCEDURE x IS BEGIN NULL; END;", {"305", "Item ignored"}},
        {"PROCEDURE x; PROCEDURE x IS BEGIN NULL; END;", {}},
        {"TYPE p IS PRIVATE; SUBTYPE q IS p; y NUMBER;", {"450", "Item ignored"}},
    };
    // Each declaration is put into a block with an empty body, so whatever is reported comes from
    // the declaration.
    for (const Case &c : cases)
        EXPECT_EQ(analyse(std::string("DECLARE ") + c.declaration + " BEGIN NULL; END;"), c.expected)
            << c.declaration;
}

TEST_F(Semantic, IntegerLiteralLimitDecidesTheLiteralsType)
{
    // A literal beyond QRO_INTEGER's range is a general number: passed to a QRO_INTEGER
    // formal it fits only once literals may be re-typed.
    t.host.options = "[{}O";
    // Tells from the compiler's trace whether a literal was re-typed to fit the formal. With the
    // added option letter, overload resolution describes its attempts in messages numbered 800.
    auto retyped = [&](const char *literal) {
        analyse(std::string("DECLARE PROCEDURE p (a QRO_INTEGER) IS BEGIN NULL; END; BEGIN p(") + literal +
                "); END;");
        // The host's own list is searched, since analyse gives only the number of such a message
        // and this test needs its text.
        for (const HostMessage &m : t.host.messages)
            if (m.number == 800 && m.text.find("Try conversions with n->i for literals") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_FALSE(retyped("2147483647"));
    // The value decides and not the count of digits: thirteen digits with leading zeros are still
    // 2147483647.
    EXPECT_FALSE(retyped("0002147483647"));
    EXPECT_TRUE(retyped("2147483648"));
    // A decimal point makes the literal a general number even when its value is whole.
    EXPECT_TRUE(retyped("1.0"));
}

TEST_F(Semantic, NamesAsATable)
{
    // The options belong to the case, as some messages depend on them. Two rules are easily
    // missed: a name declared twice is reported where it is used, with 371, and not where it is
    // declared; and a subtype of an enumeration can be assigned to its base, while the enumeration
    // does not fit BOOLEAN.
    struct Case {
        const char *options;
        const char *source;
        V expected;
    } cases[] = {
        // An integer type named is a warning unless the host lifts it.
        {"[{", "DECLARE i QRO_INTEGER; BEGIN i := 1; END;", {"377"}},
        {"[{}", "DECLARE i QRO_INTEGER; BEGIN i := 1; END;", {}},
        // A literal taken as QRO_INTEGER must fit it.
        {"[{}", "DECLARE i QRO_INTEGER; BEGIN i := 2147483648; i := 2147483647; i := 1E10; END;",
         {"325", "Statement ignored", "325", "Statement ignored"}},
        // VARCHAR2 is taken as CHAR.
        {"[{}", "DECLARE v VARCHAR2(10) := 'x'; BEGIN v := UPPER(v); END;", {}},
        {"[{}", "DECLARE TYPE t IS RECORD (a NUMBER); r t; n NUMBER; BEGIN n := r.a; n := r.b; END;",
         {"302", "Statement ignored"}},
        {"[{}", "DECLARE n NUMBER; BEGIN n := STANDARD_NOT_HERE.x; END;", {"303", "Statement ignored"}},
        {"[{}", "DECLARE n NUMBER; n NUMBER; BEGIN n := 1; END;", {"371", "Statement ignored"}},
        // An enumeration is a type of its own, its subtypes too.
        {"[{}", "DECLARE TYPE color IS (red, green); SUBTYPE warm IS color; c color := red; w warm := green; "
                "b BOOLEAN; BEGIN c := w; IF c = red THEN NULL; END IF; b := c; END;",
         {"382", "Statement ignored"}},
        {"[{}", "DECLARE e EXCEPTION; n NUMBER; BEGIN n := e; END;", {"705", "Statement ignored"}},
        {"[{}", "BEGIN IF EXISTS (SELECT 1 FROM dual) THEN NULL; END IF; END;", {"204", "Statement ignored"}},
        {"{}", "DECLARE PROCEDURE p IS BEGIN NULL; END; BEGIN p; END;",
         {"380", "Item ignored", "201", "Statement ignored"}},
    };
    for (const Case &c : cases) {
        // Set before each case, so nothing carries over from the one before. The options are not
        // put back afterwards, because the fixture is built anew for the next test.
        t.host.options = c.options;
        EXPECT_EQ(analyse(c.source), c.expected) << c.source;
    }
}

TEST_F(Semantic, FlaggingNoticesOnlyWhenTheHostAsks)
{
    const char *source = "DECLARE c CHAR(5); n NUMBER; BEGIN n := ABS('1'); c := NVL(c, 'x'); END;";
    // The first run works with flagging off. The same source is then analysed again, and since
    // each run clears the messages, the difference comes from the flag alone.
    analyse(source);
    EXPECT_FALSE(t.host.saw("Non-standard usage: implicit conversion"));
    host.flagging = 1;
    analyse(source);
    EXPECT_TRUE(t.host.saw("Non-standard usage: CHAR, CHARACTER or INTEGER as a type name"));
    EXPECT_TRUE(t.host.saw("Non-standard usage: implicit conversion"));
    EXPECT_TRUE(t.host.saw("Non-standard usage: function outside the standard"));
    // The units the pass reads for the unit, STANDARD among them, raise none of their own.
    EXPECT_FALSE(t.host.saw("Non-standard usage: double-quoted identifier"));
}

TEST_F(Semantic, PragmasWriteOperatorWordsAndInterfaceNumbers)
{
    ph2_report r = report("PACKAGE p IS FUNCTION f (a NUMBER) RETURN NUMBER; PRAGMA BUILTIN (f, 1, 2, 3); "
                          "PRAGMA FIPSFLAG (f, 1450); FUNCTION g RETURN NUMBER; PRAGMA BUILTIN ('=', 0, 0, 0); "
                          "PROCEDURE h1; PRAGMA INTERFACE (C, h1); PROCEDURE h2; PRAGMA INTERFACE (C, h2); "
                          "PROCEDURE h3; PRAGMA INTERFACE (C, h3, -5); END p;");
    std::map<std::string, std::pair<uint32_t, int32_t>> by_name;
    for (const auto &sp : r.subprograms)
        by_name[sp.name] = {sp.operator_word, sp.interface_number};
    // The three numbers of BUILTIN (f, 1, 2, 3) are shifted by 12, 16 and 24 bits: 0x1000, 0x20000
    // and 0x3000000, together 0x03021000.
    EXPECT_EQ(by_name["F"].first, 0x03021000u);
    EXPECT_EQ(by_name["H1"].second, 1);
    EXPECT_EQ(by_name["H2"].second, 2);
    EXPECT_EQ(by_name["H3"].second, -5);
    // Checks the host's full list, so even messages of the low severities that analyse leaves out
    // would fail this.
    EXPECT_EQ(t.host.messages.size(), 0u);
}

// Follows bind variables from the host's description, through the checks on their use and the
// usage kept on the tree, to the usage reported back to the host. Numbering starts again with each
// unit, so :a is number 1 in every source here whose first bind variable it is.
TEST_F(Semantic, BindVariablesTakeTheTypesTheHostGives)
{
    // Bind variables are numbered in the order the unit names them: the first is a number the
    // unit must not write, the second a date, any other a character value.
    t.host.ops.extended_describe_variable = [](runtime_session *, void *, int32_t number, int32_t *type,
                                               int32_t *size, int32_t *flags, int32_t *) -> int32_t {
        *type = number == 1 ? 2 : number == 2 ? 12 : 1;
        *size = 7;
        *flags = number == 1 ? 2 : 0;
        return 0;
    };
    EXPECT_EQ(analyse("BEGIN IF :a > 2 THEN :b := SYSDATE; END IF; :c := 'x'; END;"), V{});
    // Writing the protected variable gives 902 alone, without the note that the statement was
    // ignored.
    EXPECT_EQ(analyse("BEGIN :a := 1; END;"), V{"902"});
    EXPECT_EQ(analyse("BEGIN IF :a > 2 THEN :b := TRUE; END IF; END;"), (V{"382", "Statement ignored"}));
    // The number fits and the date does not, so the two assignments together give just one pair of
    // messages.
    EXPECT_EQ(analyse("DECLARE n NUMBER; BEGIN n := :a; n := :b; END;"), (V{"382", "Statement ignored"}));
    // Each bind variable carries how it is used: 1 written, 2 read, 3 both (an IN OUT actual).
    host.text = "DECLARE PROCEDURE p (x IN OUT CHAR) IS BEGIN NULL; END; BEGIN IF :a > 0 THEN :b := SYSDATE; END IF; p(:c); END;";
    host.at = 0;
    library_unit *u = pci_syntax_semantics(s, nullptr, 0);
    ASSERT_NE(u, nullptr);
    V seen;
    ptf_walk *w = ptfcre(s);
    ptfbeg(s, u->root, w, -1, 0, 0);
    for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w))
        if (trekin(s, n) == Q_BIND)
            seen.push_back(std::string(tregnt(s, n, ptaa2b(L_SYMREP), L_SYMREP)) + " " +
                           std::to_string(tregnu(s, n, ptaa2b(S_BIND_NUMBER), S_BIND_NUMBER)));
    ptffre(s, w);
    plifre(s, u);
    // A is only compared, so it is read; B is only assigned; C is passed to an IN OUT formal,
    // which counts as both.
    EXPECT_EQ(seen, (V{"A 2", "B 1", "C 3"}));
    // After a clean analysis the host hears each bind variable's usage word, the modes of all its
    // uses ORed, with 0x80 on the one it must not write; after errors it hears nothing.
    static std::vector<std::pair<int32_t, int32_t>> told;
    // The list is static because the callback below can't capture a local variable. It would keep
    // entries from an earlier run in the same process, so it is emptied before use.
    told.clear();
    t.host.ops.bind_usage = [](runtime_session *, void *, int32_t number, int32_t usage) -> int32_t {
        told.emplace_back(number, usage);
        return 0;
    };
    EXPECT_EQ(analyse("DECLARE PROCEDURE p (x IN OUT CHAR) IS BEGIN NULL; END; "
                      "BEGIN IF :a > 0 THEN :b := SYSDATE; END IF; :b := :b + 1; p(:c); END;"),
              V{});
    // The order in which the host hears of the variables is not part of what is tested, so the
    // pairs are sorted by number.
    std::sort(told.begin(), told.end());
    // For number 1 the word is 0x80 for the protected variable plus 2 for being read, hence 0x82.
    // Number 2 is written twice and read once, and 1 ORed with 2 gives 3. Number 3 gets 3 from a
    // single IN OUT use.
    EXPECT_EQ(told, (std::vector<std::pair<int32_t, int32_t>>{{1, 0x82}, {2, 3}, {3, 3}}));
    told.clear();
    EXPECT_EQ(analyse("BEGIN :a := 1; END;"), V{"902"});
    EXPECT_TRUE(told.empty());
}

TEST_F(Semantic, RecoveryReportsEachBadStatementAndGoesOn)
{
    // The two bad statements stand between good ones. Both are reported, each with its own note,
    // and the good ones add nothing.
    EXPECT_EQ(analyse("DECLARE x NUMBER; d DATE; BEGIN x := 1; d := 5; x := nothing; x := 2; END;"),
              (V{"382", "Statement ignored", "201", "Statement ignored"}));
    // The bad assignment lies inside an IF, and there is one note and not two: only the innermost
    // statement is given up, and the IF around it stands.
    EXPECT_EQ(analyse("DECLARE x NUMBER; BEGIN IF x = 1 THEN x := bad; END IF; x := 1; END;"),
              (V{"201", "Statement ignored"}));
}

TEST_F(Semantic, StatementRulesAsATable)
{
    // Most refusals cost one statement, but a wrong set of handlers ends the analysis of the whole
    // unit. Naming an exception twice within one WHEN is accepted, while two handlers for it give
    // 483. Two different exceptions with the same number, -20001 here, clash as well and give 484.
    // A GOTO may leave an IF but not enter one, whether the label stands before or after it.
    struct Case {
        const char *source;
        V expected;
    } cases[] = {
        {"BEGIN EXIT; END;", {"376", "Statement ignored"}},
        {"BEGIN <<b>> BEGIN EXIT b; END; END;", {"373", "Statement ignored"}},
        {"BEGIN <<l>> LOOP EXIT l WHEN 1 = 1; END LOOP; END;", {}},
        {"BEGIN LOOP EXIT; END LOOP; END;", {}},
        {"BEGIN RAISE; END;", {"367", "Statement ignored"}},
        {"BEGIN GOTO l; IF 1 = 1 THEN <<l>> NULL; END IF; END;", {"375", "Statement ignored"}},
        {"BEGIN IF 1 = 1 THEN <<l>> NULL; END IF; GOTO l; END;", {"375", "Statement ignored"}},
        {"BEGIN <<l>> NULL; IF 1 = 1 THEN GOTO l; END IF; GOTO m; <<m>> NULL; END;", {}},
        {"DECLARE n NUMBER; BEGIN GOTO n; END;", {"201", "Statement ignored"}},
        {"BEGIN NULL; EXCEPTION WHEN OTHERS THEN RAISE; END;", {}},
        {"DECLARE x NUMBER; BEGIN RAISE x; END;", {"485", "Statement ignored"}},
        {"BEGIN RETURN 1; END;", {"372", "Statement ignored"}},
        {"DECLARE k CONSTANT NUMBER := 1; BEGIN k := 2; END;", {"363", "Statement ignored"}},
        {"BEGIN FOR i IN 1 .. 3 LOOP i := 2; END LOOP; END;", {"363", "Statement ignored"}},
        {"DECLARE e EXCEPTION; BEGIN NULL; EXCEPTION WHEN OTHERS THEN NULL; WHEN e THEN NULL; END;", {"370", "Compilation unit analysis terminated"}},
        {"DECLARE e EXCEPTION; BEGIN NULL; EXCEPTION WHEN e OR OTHERS THEN NULL; END;", {"369", "Compilation unit analysis terminated"}},
        {"DECLARE e EXCEPTION; BEGIN NULL; EXCEPTION WHEN e THEN NULL; WHEN e THEN NULL; END;", {"483", "Compilation unit analysis terminated"}},
        {"DECLARE e EXCEPTION; BEGIN NULL; EXCEPTION WHEN e OR e THEN NULL; END;", {}},
        {"DECLARE a EXCEPTION; b EXCEPTION; PRAGMA EXCEPTION_INIT(a, -20001); PRAGMA EXCEPTION_INIT(b, -20001); "
         "BEGIN NULL; EXCEPTION WHEN a THEN NULL; WHEN b THEN NULL; END;",
         {"484", "Compilation unit analysis terminated"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(analyse(c.source), c.expected) << c.source;
}

TEST_F(Semantic, PragmasAsATable)
{
    // Builds the text of a failed internal check. Such messages reach the test with number zero,
    // so analyse returns their text and the table has to hold the same words.
    auto check = [](int n) {
        return "Quarro Check #" + std::to_string(n) + ". Please inform your Quendal Representative";
    };
    const std::string ended = "terminated due to previous errors";
    struct Case {
        const char *source;
        V expected;
    } cases[] = {
        {"DECLARE e EXCEPTION; PRAGMA EXCEPTION_INIT(e, -1476); BEGIN NULL; END;", {}},
        {"DECLARE e EXCEPTION; PRAGMA EXCEPTION_INIT(e, 100); BEGIN NULL; END;", {}},
        {"DECLARE e EXCEPTION; PRAGMA EXCEPTION_INIT(e, 5); BEGIN NULL; END;", {"701"}},
        {"DECLARE x NUMBER; PRAGMA EXCEPTION_INIT(x, -1); BEGIN NULL; END;", {"704", "Item ignored"}},
        {"DECLARE e EXCEPTION; PRAGMA EXCEPTION_INIT(e, 'x'); BEGIN NULL; END;", {"702", "701"}},
        {"DECLARE e EXCEPTION; BEGIN DECLARE PRAGMA EXCEPTION_INIT(e, -1); BEGIN NULL; END; END;",
         {"700", "Item ignored"}},
        {"DECLARE PRAGMA NO_SUCH_PRAGMA(1, 2); BEGIN NULL; END;", {}},
        // Names resolved while parsing: what the pragma's place does not see stops the parse.
        {"DECLARE PRAGMA EXCEPTION_INIT(nothing, -1); BEGIN NULL; END;", {"109"}},
        {"PACKAGE p IS PRAGMA BUILTIN (nothing, 1, 2, 3); END p;", {"115", check(1002), ended}},
        {"PACKAGE p IS PROCEDURE q; PRAGMA INTERFACE (C, nothing); END p;", {"115", check(1002), ended}},
        {"PACKAGE p IS PROCEDURE q; PRAGMA INTERFACE (PASCAL, q); END p;", {check(10710), ended}},
        {"PACKAGE p IS PROCEDURE q; FUNCTION f RETURN NUMBER; PRAGMA PARM_FUNCTION (q, f); END p;",
         {check(10714), ended}},
        {"PACKAGE p IS v NUMBER; PRAGMA BUILTIN (v, 1, 2, 3); END p;", {check(10706), ended}},
        // Only the standard package asks for the environment call.
        {"DECLARE PRAGMA ENVIRON_CALL1 (1); BEGIN NULL; END;", {check(10718), ended}},
        {"DECLARE PRAGMA ENVIRON_CALL1 (x); BEGIN NULL; END;", {check(10717), ended}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(analyse(c.source), c.expected) << c.source;
}

// The first unit of a session is parsed before STANDARD is read: a pragma naming one of its
// exceptions is left to the semantic pass then, and gives the same messages as later.
TEST_F(Semantic, PragmaOnAStandardNameBeforeStandardIsRead)
{
    const char *unit = "DECLARE PRAGMA EXCEPTION_INIT(NO_DATA_FOUND, 100); BEGIN NULL; END;";
    // The fixture has just made the session, so this is truly its first unit. The second,
    // identical call runs after STANDARD has been read.
    EXPECT_EQ(analyse(unit), (V{"700", "Item ignored"}));
    EXPECT_EQ(analyse(unit), (V{"700", "Item ignored"}));
}

TEST_F(Semantic, PackageBodySeesItsSpecificationAndNeedsItsBodies)
{
    // A bad declaration of a specification is ignored without a place; the rest stands.
    EXPECT_EQ(analyse("PACKAGE s IS c CHAR(0); v NUMBER; PROCEDURE q (a NUMBER := v); END s;"),
              (V{"215", "Declaration ignored"}));
    host.units["P"] = "PACKAGE p IS v NUMBER; PROCEDURE q (a NUMBER); PROCEDURE r; END p;";
    // The specification declares Q and R but the body has only Q, which gives 323. The next body
    // adds R and comes out clean, so the missing body was the sole reason.
    EXPECT_EQ(analyse("PACKAGE BODY p IS PROCEDURE q (a NUMBER) IS BEGIN v := a; END q; END p;"), V{"323"});
    EXPECT_EQ(analyse("PACKAGE BODY p IS PROCEDURE q (a NUMBER) IS BEGIN v := a; END q; "
                      "PROCEDURE r IS BEGIN q(v); END r; END p;"),
              V{});
    // The host knows no unit of this name, so there is no specification to complete and the
    // analysis ends at once.
    EXPECT_EQ(analyse("PACKAGE BODY nowhere IS END nowhere;"), (V{"304", "Compilation unit analysis terminated"}));
    // The same specification serves an ordinary block: its variable is read and its procedure
    // called without any body being there.
    EXPECT_EQ(analyse("DECLARE n NUMBER; BEGIN n := p.v; p.q(n); END;"), V{});
    // A form: its parameters are seen by its declarations and its body; it is called as a
    // procedure.
    host.units["FP"] = "PACKAGE fp IS FORM f (a NUMBER) IS v NUMBER := a; PROCEDURE show; END f; END fp;";
    EXPECT_EQ(analyse("PACKAGE BODY fp IS FORM BODY f (a NUMBER) IS PROCEDURE show IS BEGIN v := a + 1; END show; "
                      "END f; END fp;"),
              V{});
    // Both the form itself and a procedure declared inside it can be called from outside, the
    // latter through the form's name.
    EXPECT_EQ(analyse("BEGIN fp.f(1); fp.f.show; END;"), V{});
    EXPECT_EQ(analyse("PACKAGE BODY fp IS FORM BODY f (a NUMBER) IS BEGIN RETURN 1; END f; END fp;"),
              (V{"372", "Statement ignored"}));
    // A unit of another schema, named schema.unit.item.
    host.units["SCOTT.TAX"] = "PACKAGE tax IS rate NUMBER; END tax;";
    EXPECT_EQ(analyse("DECLARE n NUMBER; BEGIN n := scott.tax.rate; END;"), V{});
    // The host has an entry for SCOTT.TAX but none for this schema, so the name is not found. The
    // schema counts in the lookup; the unit's name alone is not enough.
    EXPECT_EQ(analyse("DECLARE n NUMBER; BEGIN n := adams.tax.rate; END;"), (V{"303", "Statement ignored"}));
    // A body of the package nested in a body of the same package still ends.
    EXPECT_EQ(errors("PACKAGE BODY p IS PROCEDURE q (a NUMBER) IS BEGIN NULL; END q; PROCEDURE r IS BEGIN NULL; END r; "
                     "PACKAGE BODY p IS PROCEDURE q (a NUMBER) IS BEGIN v := a; END q; END p; END p;"),
              V{});
}

// Kept outside the tests so that the same table runs against SQLite and PostgreSQL, with the same
// messages expected from both. The fixture passed in must already be connected and have the emp
// and dept tables.
void sql_cases(Semantic &f)
{
    // INTO targets are counted against the selected columns, so two columns into a row of emp,
    // with its eight fields, give 393. A column that two tables share, such as deptno, gives 358
    // until an alias qualifies it. A row without a note, such as 408 alone, means that the
    // statement is kept. When the query of a cursor loop fails, the body is still analysed, and
    // uses of its record give messages of their own.
    struct Case {
        const char *source;
        V expected;
    } cases[] = {
        {"DECLARE r emp%ROWTYPE; BEGIN SELECT * INTO r FROM emp WHERE empno = 1; END;", {}},
        {"DECLARE r emp%ROWTYPE; BEGIN SELECT empno, ename INTO r FROM emp; END;", {"393", "SQL Statement ignored"}},
        {"DECLARE n emp.ename%TYPE; BEGIN SELECT ename INTO n FROM emp WHERE empno = 7; END;", {}},
        {"DECLARE d emp.hiredate%TYPE; BEGIN d := 5; END;", {"382", "Statement ignored"}},
        {"DECLARE a NUMBER; b NUMBER; BEGIN SELECT empno INTO a, b FROM emp; END;", {"393", "SQL Statement ignored"}},
        {"DECLARE d DATE; BEGIN SELECT hiredate INTO d FROM emp; END;", {}},
        {"DECLARE c CHAR(18); BEGIN SELECT ROWID INTO c FROM emp, dept; END;", {"358", "SQL Statement ignored"}},
        {"DECLARE c CHAR(18); BEGIN SELECT ROWID INTO c FROM emp; END;", {}},
        {"DECLARE n NUMBER; BEGIN SELECT ROWNUM INTO n FROM emp, dept; END;", {}},
        {"BEGIN INSERT INTO emp (empno, empno) VALUES (1, 2); INSERT INTO dept VALUES (1, 'x', 'y'); END;", {"408"}},
        {"BEGIN INSERT INTO dept VALUES (1, 'x'); END;", {"395", "SQL Statement ignored"}},
        {"BEGIN INSERT INTO emp (nosuch) VALUES (1); END;", {"390", "SQL Statement ignored"}},
        {"BEGIN UPDATE emp SET sal = sal * 2, nosuch = 1; END;", {"391", "SQL Statement ignored"}},
        {"BEGIN DELETE FROM nosuch WHERE 1 = 1; END;", {"356", "SQL Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN SELECT deptno INTO n FROM emp, dept; n := 1; END;", {"358", "SQL Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN SELECT e.deptno INTO n FROM emp e, dept d WHERE e.deptno = d.deptno; END;", {}},
        {"DECLARE CURSOR c IS SELECT empno, ename FROM emp; a NUMBER; BEGIN OPEN c; FETCH c INTO a; CLOSE c; END;",
         {"394", "SQL Statement ignored"}},
        {"DECLARE CURSOR c IS SELECT empno, ename FROM emp; r c%ROWTYPE; BEGIN OPEN c; FETCH c INTO r; CLOSE c; "
         "FOR x IN c LOOP r.ename := x.ename; END LOOP; END;",
         {}},
        {"DECLARE n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM emp; END;", {}},
        // Tables and their columns mean something only inside SQL; a row declared from the
        // table is a variable like any other.
        {"DECLARE n NUMBER; BEGIN n := emp.sal; END;", {"357", "Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN IF dept IS NULL THEN NULL; END IF; END;", {"357", "Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN n := UPPER(dept.dname); n := nosuch.x; END;",
         {"357", "Statement ignored", "303", "Statement ignored"}},
        {"DECLARE r emp%ROWTYPE; n NUMBER; BEGIN n := r.sal; END;", {}},
        {"DECLARE n NUMBER; BEGIN SELECT sal INTO emp.sal FROM emp; SELECT sal, comm INTO n, emp.comm FROM emp; END;",
         {"387", "387"}},
        {"BEGIN SELECT * INTO emp FROM emp; END;", {"387", "SQL Statement ignored"}},
        {"DECLARE n NUMBER; c CHAR(10); BEGIN SELECT (empno, ename) INTO n, c FROM emp; END;", {"486"}},
        {"DECLARE n NUMBER; BEGIN SELECT (empno, ename) INTO n FROM emp; END;", {"486", "393", "SQL Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM emp WHERE deptno IN (SELECT deptno FROM dept) "
         "AND (empno, ename) IN (SELECT deptno, dname FROM dept); END;",
         {}},
        {"DECLARE n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM emp WHERE (deptno, ename) = "
         "(SELECT deptno, dname FROM dept); END;",
         {}},
        {"DECLARE n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM emp WHERE (deptno, ename, job) != "
         "(SELECT deptno, dname FROM dept); END;",
         {"411"}},
        {"DECLARE n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM emp WHERE (hiredate, ename) = "
         "(SELECT deptno, dname FROM dept); END;",
         {"381", "SQL Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM emp WHERE hiredate IN (SELECT deptno FROM dept); END;",
         {"383", "SQL Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM emp WHERE (empno, ename) IN (SELECT deptno FROM dept); "
         "END;",
         {"326", "SQL Statement ignored"}},
        {"DECLARE CURSOR c (d NUMBER, j CHAR := 'x') IS SELECT ename FROM emp WHERE deptno = d AND job = j; "
         "BEGIN OPEN c('10'); CLOSE c; OPEN c(10, 'y'); CLOSE c; FOR r IN c(20) LOOP NULL; END LOOP; END;",
         {}},
        {"DECLARE CURSOR c (d NUMBER) IS SELECT ename FROM emp WHERE deptno = d; BEGIN OPEN c(SYSDATE); END;",
         {"306", "SQL Statement ignored"}},
        {"DECLARE CURSOR c (d NUMBER) IS SELECT ename FROM emp WHERE deptno = d; BEGIN FOR r IN c LOOP NULL; END LOOP; "
         "END;",
         {"306", "Statement ignored"}},
        {"BEGIN UPDATE emp SET (sal, hiredate) = (SELECT loc, deptno FROM dept); END;", {"384", "SQL Statement ignored"}},
        {"BEGIN UPDATE emp SET (sal, ename) = (SELECT deptno, loc FROM dept); END;", {}},
        {"DECLARE r emp%ROWTYPE; BEGIN SELECT e.* INTO r FROM emp e; END;", {}},
        {"DECLARE r emp%ROWTYPE; BEGIN SELECT x.* INTO r FROM emp e; END;", {"209", "393", "SQL Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN SELECT empno INTO n FROM emp UNION SELECT deptno, dname FROM dept; END;",
         {"398", "SQL Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN SELECT empno INTO n FROM emp UNION SELECT dname FROM dept; END;",
         {"399", "SQL Statement ignored"}},
        {"BEGIN INSERT INTO dept (deptno, dname) SELECT empno FROM emp; END;", {"396", "SQL Statement ignored"}},
        {"BEGIN UPDATE emp SET sal = 1, sal = 2; END;", {"408"}},
        {"DECLARE CURSOR c IS SELECT empno FROM emp; BEGIN UPDATE emp SET sal = 1 WHERE CURRENT OF c; END;",
         {"404", "SQL Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN DELETE FROM emp WHERE CURRENT OF n; END;", {"413", "SQL Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN SELECT e.nosuch INTO n FROM emp e; END;", {"414", "SQL Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN FOR r IN (SELECT nosuch FROM emp) LOOP n := r; n := r.x; END LOOP; END;",
         {"201", "SQL Statement ignored", "364", "Statement ignored", "311", "Statement ignored"}},
        {"DECLARE n NUMBER; BEGIN FOR r IN (SELECT sal FROM emp) LOOP n := r.sal; END LOOP; END;", {}},
        {"DECLARE CURSOR c RETURN emp%ROWTYPE IS SELECT * FROM emp ORDER BY ename; BEGIN NULL; END;", {}},
        {"DECLARE CURSOR c RETURN emp%ROWTYPE IS SELECT empno FROM emp; BEGIN NULL; END;", {"400", "Item ignored"}},
        {"DECLARE CURSOR c RETURN dept%ROWTYPE IS SELECT hiredate, ename, job FROM emp; BEGIN NULL; END;",
         {"401", "Item ignored"}},
        {"DECLARE n NUMBER; BEGIN SELECT empno INTO n FROM emp ORDER BY nosuch; END;", {"201", "SQL Statement ignored"}},
        {"DECLARE x NUMBER; BEGIN SELECT DECODE(empno, 1) INTO x FROM emp; END;", {"203", "SQL Statement ignored"}},
        {"DECLARE c CHAR(9); BEGIN SELECT DECODE(empno, 1, 'a', 2, 'b', 'c') INTO c FROM emp; "
         "SELECT DECODE(empno, 1, 'a', 2, hiredate) INTO c FROM emp; SELECT DECODE(job, 'x', 1) INTO c FROM emp; END;",
         {}},
        {"DECLARE b BOOLEAN; n NUMBER; BEGIN SELECT DECODE(hiredate, b, 1) INTO n FROM emp; END;",
         {"306", "SQL Statement ignored"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.analyse(c.source), c.expected) << c.source;
}

TEST_F(Semantic, DependenciesOnUnitsAndTables)
{
    sqlite();
    host.units["P"] = "PACKAGE p IS v NUMBER; END p;";
    host.units["F"] = "FUNCTION f RETURN NUMBER;";
    // The source names P and EMP twice and reaches DEPT through a database link, so the list shows
    // how repeated and remote names are recorded.
    ph2_report r = report("DECLARE n NUMBER; BEGIN n := p.v + f; SELECT COUNT(*) INTO n FROM emp, dept@far d; "
                          "SELECT COUNT(*) INTO n FROM emp; n := p.v; END;");
    std::vector<std::string> seen;
    for (const auto &d : r.dependencies)
        seen.push_back(std::to_string(d.kind) + " " + d.name + " " + d.database);
    // Each unit or table is listed once, in the order of its first use. The linked table keeps the
    // link in its name and has FAR as its database, while the others have the default one.
    EXPECT_EQ(seen, (V{"1 P DEFAULT_DATABASE", "2 F DEFAULT_DATABASE", "5 EMP DEFAULT_DATABASE", "5 DEPT@FAR FAR"}));
}

// Each used name carries its definition in the tree: a node of the unit itself, of STANDARD
// (the session's slot-1 unit, read once for the session) or of a library unit that stays
// with the unit; a second unit sees the same STANDARD.
TEST_F(Semantic, UsedNamesCarryTheirDefinitions)
{
    host.units["P"] = "PACKAGE p IS v NUMBER; END p;";
    uint32_t standard_root = 0;
    // The second round compiles the same text in the same session after the first unit has been
    // freed. STANDARD must still be there, and the names must lead to the same places.
    for (int round = 0; round < 2; ++round) {
        host.text = "DECLARE x NUMBER; c CHAR(10); BEGIN x := x + p.v; c := UPPER(c); END;";
        host.at = 0;
        t.host.messages.clear();
        library_unit *u = pci_syntax_semantics(s, nullptr, 0);
        ASSERT_NE(u, nullptr);
        library_unit *slot1 = plproo(s);
        ASSERT_NE(slot1, nullptr);
        if (round == 0)
            standard_root = slot1->root;
        EXPECT_NE(standard_root, 0u);
        // The same root in both rounds means that STANDARD was not read again and that definitions
        // pointing into it stay valid across units.
        EXPECT_EQ(slot1->root, standard_root);
        auto where = [&](uint32_t d) -> std::string {
            // The owner of a node is read from the upper 16 bits of its number, the slot of its
            // unit.
            int32_t slot = static_cast<int32_t>(d >> 16);
            if (slot == u->slot)
                return "unit";
            if (slot == static_cast<int32_t>(standard_root >> 16))
                return "STANDARD";
            // Library units that this unit uses hang below it as its children, so a definition in
            // P is found by comparing slots along that list.
            for (library_unit *c = u->first_child; c; c = c->next_sibling)
                if (c->slot == slot)
                    return "library";
            return "elsewhere";
        };
        std::vector<std::string> seen;
        ptf_walk *w = ptfcre(s);
        ptfbeg(s, u->root, w, -1, 0, 0);
        for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w)) {
            int32_t slot = ptaa2b(S_DEFN);
            // Many kinds have no definition attribute in this slot and are passed over. A name
            // that has the attribute but no definition is kept and shown with "-", so it can't go
            // unnoticed.
            if (pta_slot(trekin(s, n), slot).attribute != S_DEFN)
                continue;
            uint32_t d = tregnn(s, n, slot, S_DEFN);
            const char *text = tregnt(s, n, ptaa2b(L_SYMREP), L_SYMREP);
            seen.push_back(std::string(text ? text : "?") + " " + (d ? tre_kind_name(trekin(s, d)) : "-") + " " +
                           (d ? where(d) : ""));
        }
        ptffre(s, w);
        // In the tree an operator or function name comes before its arguments, and the target of
        // an assignment before its value. Hence X, then "+", then X again for x := x + p.v.
        EXPECT_EQ(seen, (V{"NUMBER DI_TYPE STANDARD", "CHAR DI_TYPE STANDARD", "X DI_VAR unit",
                           "+ DI_FUNCTION STANDARD", "X DI_VAR unit", "P DI_PACKAGE library", "V DI_VAR library",
                           "C DI_VAR unit", "UPPER DI_FUNCTION STANDARD", "C DI_VAR unit"}))
            << "round " << round;
        plifre(s, u);
    }
}

// A resolved call carries its actuals in the order of the formals, defaults filling the
// formals no actual names; an actual that needed an implicit conversion is wrapped in the call
// of that conversion, in the call's own list as in its normalised one.
TEST_F(Semantic, CallsCarryNormalisedArgumentsAndConversionCalls)
{
    struct Case {
        const char *source;
        V expected;  // per call with a normalised list: name: list | actuals as written
    } cases[] = {
        {"DECLARE n NUMBER; BEGIN n := ABS('2.5'); END;",
         {"ABS: TO_NUMBER('2.5') | TO_NUMBER('2.5')", "TO_NUMBER: '2.5' | '2.5'"}},
        {"DECLARE n NUMBER; PROCEDURE q (a NUMBER, b NUMBER := 5, c CHAR := 'z') IS BEGIN NULL; END; "
         "BEGIN q(n, c => 'y'); q(c => 'x', a => n); END;",
         {"Q: N 5 'y' | N C=>'y'", "Q: N 5 'x' | C=>'x' A=>N"}},
        {"DECLARE n NUMBER; PROCEDURE q (a NUMBER) IS BEGIN NULL; END; BEGIN q(a => '7'); END;",
         {"Q: TO_NUMBER('7') | A=>TO_NUMBER('7')", "TO_NUMBER: '7' | '7'"}},
        {"DECLARE n NUMBER; BEGIN n := GREATEST(1, 2, n); END;", {"GREATEST: 1 2 N | 1 2 N"}},
    };
    // Turns an argument back into short source-like text so that lists can be compared as strings.
    // It is a std::function because it calls itself for the argument inside a conversion or a
    // named association.
    std::function<std::string(uint32_t)> show = [&](uint32_t n) -> std::string {
        int32_t k = trekin(s, n);
        auto attr = [&](uint32_t at, int32_t id) { return tregnn(s, at, ptaa2b(id), id); };
        auto text = [&](uint32_t at, int32_t id) -> std::string {
            if (pta_slot(trekin(s, at), ptaa2b(id)).attribute != id)
                return "";
            const char *t = tregnt(s, at, ptaa2b(id), id);
            return t ? t : "";
        };
        if (k == D_CONVERSION_CALL) {
            auto *args = reinterpret_cast<lis_cell *>(tregnl(s, attr(n, AS_PARAM_ASSOC), ptaa2b(AS_LIST), AS_LIST));
            // An element of a list holds a node number, which is narrowed before it is followed.
            // Only the first argument is shown, as a conversion takes one value.
            return text(attr(n, A_NAME), L_SYMREP) + "(" + (args ? show(static_cast<uint32_t>(args->element)) : "") + ")";
        }
        if (k == D_ASSOC)
            return text(attr(n, A_DESIGNATOR), L_SYMREP) + "=>" + show(attr(n, A_ACTUAL));
        if (k == D_STRING)
            return "'" + text(n, L_SYMREP) + "'";
        std::string t = text(n, L_SYMREP);
        // A numeric literal has no name; its digits are kept in an attribute of their own, which
        // is tried last.
        return t.empty() ? text(n, L_NUMREP) : t;
    };
    // Writes a list with single spaces between its elements. A list without cells gives an empty
    // string.
    auto elements = [&](uint32_t list_node) {
        std::string out;
        auto *c = reinterpret_cast<lis_cell *>(tregnl(s, list_node, ptaa2b(AS_LIST), AS_LIST));
        for (; c; c = c->next)
            out += (out.empty() ? "" : " ") + show(static_cast<uint32_t>(c->element));
        return out;
    };
    for (const Case &c : cases) {
        host.text = c.source;
        host.at = 0;
        t.host.messages.clear();
        library_unit *u = pci_syntax_semantics(s, nullptr, 0);
        ASSERT_NE(u, nullptr) << c.source;
        V seen;
        ptf_walk *w = ptfcre(s);
        ptfbeg(s, u->root, w, -1, 0, 0);
        for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w)) {
            int32_t slot = ptaa2b(S_NORMARGLIST);
            if (pta_slot(trekin(s, n), slot).attribute != S_NORMARGLIST)
                continue;
            uint32_t norm = tregnn(s, n, slot, S_NORMARGLIST);
            // Calls without a normalised list are left out. A fitted conversion is a call with
            // such a list too, so it appears as an entry of its own, after the call around it:
            // first ABS, then TO_NUMBER.
            if (!norm)
                continue;
            uint32_t name = tregnn(s, n, ptaa2b(A_NAME), A_NAME);
            const char *text = tregnt(s, name, ptaa2b(L_SYMREP), L_SYMREP);
            // The two halves show the same call in both forms. For q(c => 'x', a => n) the
            // normalised half is N 5 'x', in the order of the formals with the default 5 for B,
            // and the other keeps C=>'x' A=>N as written.
            seen.push_back(std::string(text ? text : "?") + ": " + elements(norm) + " | " +
                           elements(tregnn(s, n, ptaa2b(AS_PARAM_ASSOC), AS_PARAM_ASSOC)));
        }
        ptffre(s, w);
        EXPECT_EQ(seen, c.expected) << c.source;
        plifre(s, u);
    }
}

// Expressions carry their type as the definition of their base type, a conversion call the
// type of the conversion's result.
TEST_F(Semantic, ExpressionsCarryTheirTypes)
{
    // Literals in declarations are listed too: the D_NUMERIC_LITERAL in the case with CHAR(5) is
    // the length 5. The last case sets the largest QRO_INTEGER value against the next one up,
    // which becomes a real literal.
    struct Case {
        const char *source;
        V expected;  // expression kind: kind of its S_EXP_TYPE, in tree order
    } cases[] = {
        {"DECLARE n NUMBER; BEGIN n := ABS('2.5'); END;",
         {"D_FUNCTION_CALL: D_NUMBER_TYPE", "D_CONVERSION_CALL: D_NUMBER_TYPE", "D_STRING: D_CHAR_TYPE"}},
        {"DECLARE c CHAR(5); d DATE; BEGIN c := d; END;",
         {"D_NUMERIC_LITERAL: D_UNIVERSAL_INTEGER", "D_CONVERSION_CALL: D_CHAR_TYPE"}},
        // A literal compared with a NUMBER is taken as a real one.
        {"DECLARE b BOOLEAN; n NUMBER; BEGIN b := (n > 1); END;",
         {"D_PARENTHESIZED: DS_ENUM_LITERAL", "D_FUNCTION_CALL: DS_ENUM_LITERAL", "D_NUMERIC_LITERAL: D_UNIVERSAL_REAL"}},
        {"DECLARE i QRO_INTEGER; n NUMBER; BEGIN i := 2147483647; n := 2147483648; END;",
         {"D_NUMERIC_LITERAL: D_UNIVERSAL_INTEGER", "D_NUMERIC_LITERAL: D_UNIVERSAL_REAL"}},
    };
    for (const Case &c : cases) {
        host.text = c.source;
        host.at = 0;
        t.host.messages.clear();
        library_unit *u = pci_syntax_semantics(s, nullptr, 0);
        ASSERT_NE(u, nullptr) << c.source;
        V seen;
        ptf_walk *w = ptfcre(s);
        ptfbeg(s, u->root, w, -1, 0, 0);
        for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w)) {
            int32_t slot = ptaa2b(S_EXP_TYPE);
            if (pta_slot(trekin(s, n), slot).attribute != S_EXP_TYPE)
                continue;
            // An expression node may have the attribute without a type set; such nodes are passed
            // over.
            if (uint32_t type = tregnn(s, n, slot, S_EXP_TYPE))
                seen.push_back(std::string(tre_kind_name(trekin(s, n))) + ": " + tre_kind_name(trekin(s, type)));
        }
        ptffre(s, w);
        EXPECT_EQ(seen, c.expected) << c.source;
        plifre(s, u);
    }
    // An actual that a call's resolution wrapped in a conversion carries as its type set the
    // type of the formal it is passed for, as its S_EXP_TYPE does.
    for (const char *source : {"DECLARE n NUMBER; BEGIN n := ABS('2.5'); END;",
                               "DECLARE PROCEDURE p (x NUMBER, y QRO_INTEGER) IS BEGIN NULL; END; "
                               "BEGIN p(y => 2, x => '1'); END;"}) {
        host.text = source;
        host.at = 0;
        library_unit *u = pci_syntax_semantics(s, nullptr, 0);
        ASSERT_NE(u, nullptr) << source;
        int conversions = 0;
        ptf_walk *w = ptfcre(s);
        ptfbeg(s, u->root, w, -1, 0, 0);
        for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w)) {
            if (trekin(s, n) != D_CONVERSION_CALL)
                continue;
            ++conversions;
            const uint32_t type = tregnn(s, n, ptaa2b(S_EXP_TYPE), S_EXP_TYPE);
            const lis_cell *set = tre_long_list(s, n, ptaa2b(S_EXP_TYPES));
            // The set must exist before its cells are read, hence the ASSERT. The checks after it
            // then require exactly one cell, holding the same type node as S_EXP_TYPE.
            ASSERT_NE(set, nullptr) << source;
            EXPECT_EQ(set->next, nullptr) << source;
            EXPECT_EQ(set->element, type) << source;
            EXPECT_EQ(trekin(s, type), D_NUMBER_TYPE) << source;
        }
        ptffre(s, w);
        // Guards against a loop that found nothing to check. In the second source only '1' needs
        // converting, since 2 already fits its QRO_INTEGER formal.
        EXPECT_EQ(conversions, 1) << source;
        plifre(s, u);
    }
    // An integer literal carries its value, and every expression its one-type set.
    host.text = "DECLARE i QRO_INTEGER; BEGIN i := 40000; i := i; END;";
    host.at = 0;
    library_unit *u = pci_syntax_semantics(s, nullptr, 0);
    ASSERT_NE(u, nullptr);
    V seen;
    ptf_walk *w = ptfcre(s);
    ptfbeg(s, u->root, w, -1, 0, 0);
    for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w)) {
        int32_t k = trekin(s, n);
        if (k == D_NUMERIC_LITERAL)
            seen.push_back("value " + std::to_string(tregns(s, n, ptaa2b(S_VALUE), S_VALUE)));
        if (k == D_NUMERIC_LITERAL || k == DI_USED_NAME) {
            std::string set;
            for (lis_cell *c = tre_long_list(s, n, ptaa2b(S_EXP_TYPES)); c; c = c->next)
                set += std::string(" ") + tre_kind_name(trekin(s, static_cast<uint32_t>(c->element)));
            if (!set.empty())
                seen.push_back(std::string(tre_kind_name(k)) + ":" + set);
        }
    }
    ptffre(s, w);
    EXPECT_EQ(seen, (V{"value 40000", "D_NUMERIC_LITERAL: D_INTEGER", "DI_USED_NAME: D_INTEGER"}));
    plifre(s, u);

    // A real literal's value is a stored number of the unit's number pool.
    host.text = "DECLARE n NUMBER; c CHAR(3); BEGIN n := 12.5; c := 'a''b'; END;";
    host.at = 0;
    u = pci_syntax_semantics(s, nullptr, 0);
    ASSERT_NE(u, nullptr);
    w = ptfcre(s);
    ptfbeg(s, u->root, w, -1, 0, 0);
    std::vector<uint8_t> stored;
    for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w))
        if (trekin(s, n) == D_STRING) {
            // A string's value is its text in the unit's text pool.
            uint32_t index = static_cast<uint32_t>(tregns(s, n, ptaa2b(S_VALUE), S_VALUE));
            ASSERT_GT(index, 0u);
            // The text is stored with the doubled quote already reduced to one, and the literal
            // keeps an index into the pool rather than the text itself.
            EXPECT_STREQ(static_cast<const char *>(bpa_get_ptr(&u->tree[TREE_TEXTS], index)), "a'b");
        } else if (trekin(s, n) == D_NUMERIC_LITERAL &&
                   trekin(s, tregnn(s, n, ptaa2b(S_EXP_TYPE), S_EXP_TYPE)) == D_UNIVERSAL_REAL) {
            // Only a literal of the real type keeps its value as an index into the number pool.
            // The 3 of CHAR(3) is an integer literal, whose value is stored directly, so the
            // condition above keeps it from being used as an index.
            auto *p = static_cast<const uint8_t *>(bpa_get_ptr(&u->numbers, tregns(s, n, ptaa2b(S_VALUE), S_VALUE)));
            ASSERT_NE(p, nullptr);
            // The first byte gives the count of the bytes after it, so count plus one bytes are
            // copied. The copy is needed because the comparison comes after the walk, and the pool
            // belongs to the unit.
            stored.assign(p, p + 1 + p[0]);
        }
    ptffre(s, w);
    uint8_t expected[numdate::EVN_VALUE_SIZE] = {};
    size_t consumed = 0;
    // The expected bytes come from converting the same text directly, so the test does not have to
    // spell out the stored form. The 4 is the length of "12.5".
    ASSERT_EQ(numdate::evn_from_text("12.5", 4, expected, &consumed), 0);
    EXPECT_EQ(stored, std::vector<uint8_t>(expected, expected + 1 + expected[0]));
    plifre(s, u);

    // A called name carries every overload it could have named, the chosen one among them.
    host.text = "DECLARE c CHAR(9); n NUMBER; BEGIN c := TO_CHAR(n); END;";
    host.at = 0;
    u = pci_syntax_semantics(s, nullptr, 0);
    ASSERT_NE(u, nullptr);
    w = ptfcre(s);
    ptfbeg(s, u->root, w, -1, 0, 0);
    size_t count = 0;
    bool chosen = false;
    // Both kinds are accepted because the name in a call of a built-in is re-kinded once the call
    // is resolved.
    for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w))
        if (trekin(s, n) == DI_USED_BLTN || trekin(s, n) == DI_USED_NAME) {
            if (std::string(tregnt(s, n, ptaa2b(L_SYMREP), L_SYMREP)) != "TO_CHAR")
                continue;
            // The count goes up in the loop header, once per overload. Comparing each cell with
            // the name's definition shows that the chosen overload is one of the candidates.
            for (lis_cell *c = tre_long_list(s, n, ptaa2b(S_CANDIDATES)); c; c = c->next, ++count)
                chosen = chosen || c->element == tregnn(s, n, ptaa2b(S_DEFN), S_DEFN);
        }
    ptffre(s, w);
    // The exact number of TO_CHAR overloads is left open; the test asks only that the list holds
    // more than the chosen one or two.
    EXPECT_GT(count, 4u);
    EXPECT_TRUE(chosen);
    plifre(s, u);
}

// The name in a call of a built-in operation is re-kinded as a built-in's name; other calls
// keep theirs (NUMBER's ">" is no built-in, QRO_INTEGER's is).
TEST_F(Semantic, CallsOfBuiltInsNameThemAsBuiltIns)
{
    struct Case {
        const char *source;
        V expected;  // kind and text of each used name with a definition, in tree order
    } cases[] = {
        {"DECLARE i QRO_INTEGER; c CHAR(4); b BOOLEAN; BEGIN b := NOT b; b := i > 2; b := c LIKE 'a%'; END;",
         {"DI_USED_NAME QRO_INTEGER", "DI_USED_NAME CHAR", "DI_USED_NAME BOOLEAN", "DI_USED_NAME B",
          "D_USED_BLTN_OP NOT", "DI_USED_NAME B", "DI_USED_NAME B", "D_USED_BLTN_OP >", "DI_USED_NAME I",
          "DI_USED_NAME B", "D_USED_OP LIKE", "DI_USED_NAME C"}},
        {"DECLARE FUNCTION f (a NUMBER) RETURN NUMBER; PRAGMA BUILTIN (f, 1, 9, 9); "
         "FUNCTION g (a NUMBER) RETURN NUMBER; n NUMBER; BEGIN n := f(1); n := g(2); END;",
         // The pragma's own argument has its definition from the parse.
         {"DI_USED_NAME NUMBER", "DI_USED_NAME NUMBER", "DI_USED_NAME F", "DI_USED_NAME NUMBER", "DI_USED_NAME NUMBER",
          "DI_USED_NAME NUMBER", "DI_USED_NAME N", "DI_USED_BLTN F", "DI_USED_NAME N", "DI_USED_NAME G"}},
    };
    for (const Case &c : cases) {
        host.text = c.source;
        host.at = 0;
        t.host.messages.clear();
        library_unit *u = pci_syntax_semantics(s, nullptr, 0);
        ASSERT_NE(u, nullptr) << c.source;
        V seen;
        ptf_walk *w = ptfcre(s);
        ptfbeg(s, u->root, w, -1, 0, 0);
        for (uint32_t n = ptfnxt(s, 0, w); n; n = ptfnxt(s, n, w)) {
            int32_t k = trekin(s, n);
            if (k != DI_USED_NAME && k != DI_USED_BLTN && k != D_USED_OP && k != D_USED_BLTN_OP)
                continue;
            // Names without a definition are left out, so a name that lost its definition would be
            // missing from the list and fail the comparison.
            if (!tregnn(s, n, ptaa2b(S_DEFN), S_DEFN))
                continue;
            const char *text = tregnt(s, n, ptaa2b(L_SYMREP), L_SYMREP);
            seen.push_back(std::string(tre_kind_name(k)) + " " + (text ? text : "?"));
        }
        ptffre(s, w);
        EXPECT_EQ(seen, c.expected) << c.source;
        plifre(s, u);
    }
}

TEST_F(Semantic, SqlAgainstSqliteTables)
{
    sqlite();
    // Runs the table shared with PostgreSQL first; the checks after it run on SQLite only.
    sql_cases(*this);
    // Inside SQL the database converts: no conversion call is fitted in.
    EXPECT_EQ(conversion_calls("DECLARE n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM emp WHERE ename BETWEEN 1 AND 2 "
                               "AND job IN (1, empno); END;"),
              V{});
    // The mixed types of this BETWEEN must not be refused either. The check before it shows that
    // no conversion call is added, and this one that no error is given.
    EXPECT_EQ(errors("DECLARE n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM emp WHERE ename BETWEEN 1 AND 2; END;"), V{});
    // A table named with its schema.
    EXPECT_EQ(analyse("DECLARE n NUMBER; BEGIN SELECT e.empno INTO n FROM main.emp e; END;"), V{});
}

TEST_F(Semantic, SqlAgainstPostgresTables)
{
    postgres();
    sql_cases(*this);
}

// Reads in binary mode so that line ends reach the compiler as they are in the file. A file that
// can't be opened gives an empty string.
std::string read_file(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each wrong unit opens with a line "-- expect: N N ..." naming the messages it must give.
TEST_F(Semantic, WrongUnitsGiveTheirMessages)
{
    // The connection comes first so that units naming emp or dept find their columns.
    sqlite();
    std::filesystem::path dir = std::filesystem::path(QUENDAL_TEST_DIR) / "tests" / "wrong_units";
    int seen = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".qro")
            continue;
        std::string text = read_file(e.path());
        std::string first = text.substr(0, text.find('\n'));
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for the prefix. A file without the line stops the test, as there is nothing to compare
        // its messages with.
        ASSERT_EQ(first.rfind("-- expect:", 0), 0u) << e.path();
        // The prefix is 10 characters long. A first line of "-- expect: 201 382" leaves the two
        // words "201" and "382".
        std::istringstream want(first.substr(10));
        V expected;
        for (std::string w; want >> w;)
            expected.push_back(w);
        // The whole text is compiled, the first line included, since it is a comment in the
        // language too. Number, order and repetition of the errors must all match.
        EXPECT_EQ(errors(text), expected) << e.path().filename();
        ++seen;
    }
    // An empty or wrongly set folder would otherwise let the loop pass without testing anything.
    EXPECT_GE(seen, 5);
}

}  // namespace

namespace {

// The schema and the library that the corpus units name without declaring: tables of the
// target database, form built-ins and other units of the library.
const char *kCorpusSchema[] = {
    "ALTER TABLE dept ADD COLUMN budget NUMBER(12,2)",
    "CREATE TABLE run_log (run_at DATE, runs NUMBER)",
    "CREATE TABLE settings (key_name VARCHAR(30), value NUMBER)",
    ("CREATE TABLE emp_archive (empno NUMBER(4), ename VARCHAR(10), job VARCHAR(9), mgr NUMBER(4), hiredate DATE, "
     "sal NUMBER(7,2), comm NUMBER(7,2), deptno NUMBER(2))"),
    "CREATE TABLE dept_totals (deptno NUMBER(2), total NUMBER)",
    "CREATE TABLE payroll (period_end DATE, closed CHAR(1))",
    "CREATE TABLE grades (grade_no NUMBER, rate NUMBER)",
    "CREATE TABLE old_emp (empno NUMBER(4), hiredate DATE)",
    "CREATE TABLE audit_log (action VARCHAR(10), target VARCHAR(20))",
    "CREATE TABLE orders (id NUMBER, customer NUMBER)",
    "CREATE TABLE order_lines (order_id NUMBER, qty NUMBER)",
    "CREATE TABLE stock (item NUMBER, price NUMBER(9,2))",
    "CREATE TABLE price_history (item NUMBER, price NUMBER(9,2))",
    "CREATE TABLE suppliers (id NUMBER)",
    "CREATE TABLE squares (n NUMBER, sq NUMBER)",
    "CREATE TABLE stats (name VARCHAR(20), value NUMBER)",
    "CREATE TABLE contractors (id NUMBER)",
    "CREATE TABLE retired (id NUMBER)",
    "CREATE TABLE sessions (id NUMBER, last_seen DATE)",
    "CREATE TABLE \"Order Totals\" (\"Order Id\" NUMBER, \"Total Amount\" NUMBER)",
    "CREATE TABLE accounts (acct NUMBER, bal NUMBER)",
    "CREATE TABLE closed_depts (deptno NUMBER(2))",
    "CREATE TABLE customers (id NUMBER, credit_limit NUMBER, balance NUMBER)",
    "CREATE TABLE bonus (ename VARCHAR(10), comm NUMBER)",
    "CREATE TABLE queue (id NUMBER, taken CHAR(1))",
    "CREATE TABLE ledger_entries (cents NUMBER)",
    "CREATE TABLE postings (acct NUMBER, amount NUMBER, memo VARCHAR(40))",
};

// Specifications are enough for the corpus units to be analysed, so no bodies are given. The keys
// are in upper case, the form in which the compiler asks for a name. The exception is supplied by
// a block that declares it.
const std::map<std::string, std::string> kCorpusLibrary = {
    {"MESSAGE", "PROCEDURE message (text CHAR);"},
    {"GO_ITEM", "PROCEDURE go_item (item CHAR);"},
    {"COMMIT_FORM", "PROCEDURE commit_form;"},
    {"FORM_TRIGGER_FAILURE", "DECLARE form_trigger_failure EXCEPTION;"},
    {"READY", "FUNCTION ready RETURN BOOLEAN;"},
    {"DONE", "FUNCTION done (n NUMBER) RETURN BOOLEAN;"},
    {"REPORT_LINE", "PROCEDURE report_line (who CHAR, pay NUMBER);"},
    {"TAX_PKG", "PACKAGE tax_pkg IS FUNCTION compute (amount NUMBER, year NUMBER) RETURN NUMBER; END tax_pkg;"},
};

// Messages that units of the corpus, written for the syntax phase, give by the rules of the
// semantic phase.
const std::map<std::string, V> kCorpusRefused = {
    // A function of the unit called inside an SQL statement.
    {"proc_nested.qro", {"231"}},
};

TEST_F(Semantic, EveryUnitOfTheCorpusAnalysesClean)
{
    sqlite();
    // These statements come after the fixture's own tables, since the first one alters dept.
    for (const char *stmt : kCorpusSchema)
        ASSERT_EQ(run(stmt), 0) << stmt;
    upicom(&host.lda);
    std::filesystem::path dir = std::filesystem::path(QUENDAL_TEST_DIR) / "corpus";
    // This replaces the host's units with a copy, so the specifications added below do not change
    // the shared constant.
    host.units = kCorpusLibrary;
    std::vector<std::filesystem::path> files;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".qro")
            files.push_back(e.path());
    // A first pass over the files only registers package specifications. Folder order is not
    // defined, so a body could otherwise be analysed before the specification it completes is
    // known.
    for (const auto &f : files) {
        std::string text = read_file(f);
        size_t at = text.find("\nPACKAGE ");
        if (f.filename().string().rfind("pkgspec_", 0) == 0 && at != std::string::npos) {
            // The search text is 9 characters long, newline and space included. For "PACKAGE
            // ledger IS" with the newline at 40, the name starts at 49, the next space is at 55,
            // and 55 - 49 leaves the 6 letters of the name.
            std::string name = text.substr(at + 9, text.find(' ', at + 9) - at - 9);
            // Names are asked for in upper case. The cast to unsigned char is needed because
            // toupper is undefined for negative values, which a plain char may have.
            for (char &c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The whole file is the unit's source, so comments before the package line come along
            // with it.
            host.units[name] = text;
        }
    }
    // Keeps the test from passing when the folder is missing most of its units.
    ASSERT_GE(files.size(), 60u);
    for (const auto &f : files) {
        std::vector<std::string> bad = errors(read_file(f));
        auto refused = kCorpusRefused.find(f.filename().string());
        // A file listed as refused must give exactly its listed errors, so a rule that stops
        // refusing it shows up as well. Any other file must give none; warnings do not count, as
        // errors leaves them out.
        EXPECT_EQ(bad, refused == kCorpusRefused.end() ? V{} : refused->second) << f.filename();
    }
}

}  // namespace
