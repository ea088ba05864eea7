// The parser across the three dialects: accepted and refused statements, the exact tree of
// a small query, the node shapes the statement services rely on, direct application of one
// rule, the node primitives, and failures (no memory, nesting too deep).
#include "parse_fixture.h"

#include <string>
#include <vector>

namespace {

using qmtest::Parser;

// Accepted (true) or refused with 496 (false) in dialects 0, 1 and 2, each tokenized in the
// dialect it is parsed in, as the statement services do.
struct Case {
    const char *text;
    bool ok[3];
};

// The texts are tokenized with comments kept, which is why a note between select item and FROM is
// refused here. Many rows come in pairs that differ in one detail, such as FOR UPDATE OF with and
// without NOWAIT, to show which detail a dialect turns down.
const Case statements[] = {
    {"SELECT * FROM t", {true, true, true}},
    {"SELECT DISTINCT * FROM t", {true, true, true}},
    {"SELECT ALL a, b FROM t", {true, true, true}},
    {"SELECT a FROM t x", {true, true, true}},
    {"SELECT a FROM t x y", {false, false, false}},
    {"SELECT a FROM t WHERE", {false, false, false}},
    {"SELECT a FROM t GROUP BY a HAVING count(*) > 1", {true, true, true}},
    {"SELECT a FROM t HAVING count(*) > 1 GROUP BY a", {true, true, true}},
    {"SELECT a FROM t HAVING count(*) > 1", {false, false, false}},
    // Hierarchical clauses: native only once tokenized; the DB2 tokenizer makes CONNECT,
    // START and PRIOR plain names (the grammar itself has them, see below).
    {"SELECT a FROM t START WITH p IS NULL CONNECT BY PRIOR id = p", {true, false, false}},
    {"SELECT a FROM t CONNECT BY PRIOR id = p START WITH p IS NULL", {true, false, false}},
    {"SELECT a FROM t WHERE x = 1 CONNECT BY PRIOR id = p GROUP BY a", {true, false, false}},
    // FOR UPDATE.
    {"SELECT a FROM t FOR UPDATE", {false, false, false}},
    {"SELECT a FROM t FOR UPDATE OF a, b NOWAIT", {true, false, false}},
    {"SELECT a FROM t FOR UPDATE OF a, b", {true, false, true}},
    {"SELECT a FROM t FOR BROWSE", {false, true, false}},
    {"SELECT a FROM t FOR FETCH ONLY", {false, false, true}},
    {"SELECT a FROM t OPTIMIZE FOR 10 ROWS", {false, false, true}},
    {"SELECT a FROM t OPTIMIZE FOR 1 ROW", {false, false, true}},
    // Terminators.
    {"SELECT a FROM t;", {true, true, true}},
    {"SELECT a FROM t /", {true, true, true}},
    {"SELECT a FROM t ; /", {false, false, false}},
    {"SELECT a FROM t ORDER BY a;", {true, true, true}},
    // Comments are no part of any rule; a hint right after SELECT belongs to SELECT.
    {"SELECT a /* note */ FROM t", {false, false, false}},
    {"SELECT a FROM t -- note", {false, false, false}},
    {"SELECT /*+ RULE */ a FROM t", {true, true, true}},
    {"SELECT --+ RULE\n a FROM t", {true, true, true}},
    {"SELECT a /*+ RULE */ FROM t", {false, false, false}},
    // Outer joins.
    {"SELECT a FROM t, u WHERE t.c(+) = u.c", {true, false, true}},
    {"SELECT a FROM t, u WHERE t.c *= u.c", {false, true, false}},
    {"SELECT a FROM t, u WHERE t.c =* u.c", {false, true, false}},
    // Dialect 1 forms.
    {"SELECT db.dbo.t.* FROM db.dbo.t HOLDLOCK", {false, true, false}},
    {"SELECT a FROM t HOLDLOCK", {true, true, true}},
    {"SELECT total = a + b FROM t", {false, true, false}},
    {"SELECT s.t.* FROM s.t", {true, true, true}},
    // Subqueries, set operators, INTO, ORDER BY.
    {"SELECT a FROM (SELECT a FROM t) v", {true, false, true}},
    {"SELECT a INTO :x, :y FROM t", {true, true, true}},
    {"SELECT a FROM t UNION ALL SELECT b FROM u MINUS SELECT c FROM w", {true, false, false}},
    {"SELECT a FROM t UNION SELECT b FROM u INTERSECT SELECT c FROM w", {true, true, false}},
    {"(SELECT a FROM t) UNION (SELECT b FROM u) ORDER BY 1", {true, true, true}},
    {"SELECT a FROM t ORDER BY 2 DESC, a ASC, 1.5", {true, true, true}},
    {"SELECT a FROM t ORDER BY -2", {true, true, true}},
    {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1 FOR UPDATE OF a", {true, false, true}},
    // Conditions.
    {"SELECT a FROM t WHERE a = 1 AND b = 2 OR NOT c = 3", {true, true, true}},
    {"SELECT a FROM t WHERE x NOT BETWEEN 1 AND 2", {true, true, true}},
    {"SELECT a FROM t WHERE x IS NOT NULL", {true, true, true}},
    {"SELECT a FROM t WHERE x NOT LIKE 'a%'", {true, true, true}},
    {"SELECT a FROM t WHERE x LIKE 'a%' ESCAPE '\\'", {false, false, false}},
    {"SELECT a FROM t WHERE x NOT IN (SELECT y FROM u)", {true, true, true}},
    {"SELECT a FROM t WHERE x IN (1, 2)", {true, true, true}},
    {"SELECT a FROM t WHERE EXISTS (SELECT 1 FROM u)", {true, true, true}},
    {"SELECT a FROM t WHERE x > ALL (SELECT y FROM u)", {true, true, true}},
    {"SELECT a FROM t WHERE x = ANY (1, 2)", {true, true, true}},
    {"SELECT a FROM t WHERE (a = 1) OR b = 2", {true, true, true}},
    {"SELECT a FROM t WHERE (a) = 1", {true, true, true}},
    {"SELECT a FROM t WHERE a <> 1 AND b != 2 AND c ^= 3 AND d <= 4 AND e >= 5", {true, true, true}},
    // Expressions.
    {"SELECT s.CURRENT, s.NEXT, s.NEXTVAL FROM t", {true, true, true}},
    {"SELECT ROWID, ROWNUM, LEVEL, UID, NULL, SYSDATE, USER FROM t", {true, true, true}},
    {"SELECT date FROM t", {false, true, true}},
    {"SELECT acos FROM t", {false, false, false}},
    {"SELECT -(a + b) * 2, -5, .5, 'x' || b FROM t", {true, true, true}},
    {"SELECT a + b * c / d - e FROM t", {true, true, true}},
    {"SELECT :p FROM t WHERE b = :q", {true, true, true}},
    {"SELECT e.ename FROM scott.emp e", {true, true, true}},
    {"SELECT scott.emp.ename FROM scott.emp@lnk", {true, true, true}},
    // Function calls.
    {"SELECT SUBSTR(a, 1, 2) FROM t", {true, true, true}},
    {"SELECT pkg.fn(1) FROM t", {true, false, false}},
    {"SELECT sch.pkg.fn@lnk(1) FROM t", {true, false, false}},
    {"SELECT myfn(1) FROM t", {true, true, true}},
    {"SELECT count(DISTINCT x), sum(ALL y), max(DISTINCT(z)) FROM t", {true, true, true}},
    // The dialect tokenizers make CHAR, LONG and DOUBLE plain names.
    {"SELECT CAST(x AS CHAR(10)) FROM t", {true, false, false}},
    {"SELECT CONVERT(x AS VARCHAR2(20) CHARACTER SET name) FROM t", {true, false, false}},
    {"SELECT CAST(x AS LONG VARCHAR), CAST(y AS DOUBLE PRECISION) FROM t", {true, false, false}},
    {"SELECT CAST(x AS CHAR(10), y) FROM t", {false, false, false}},
    // Not SELECT, or broken.
    {"DELETE FROM t", {false, false, false}},
    {"SELECT a FROM t WHERE a = 'open", {false, false, false}},
    {"SELECT a # b FROM t", {false, false, false}},
};

TEST_F(Parser, StatementsAcrossTheThreeDialects)
{
    for (const Case &k : statements) {
        for (uint32_t d = 0; d < 3; d++) {
            // Each parse begins with the fixture's reset, which frees the previous tree and stream
            // and clears the error. What is checked below therefore belongs to this statement and
            // dialect alone.
            uint32_t r = parse(k.text, d);
            if (k.ok[d]) {
                EXPECT_EQ(r, 0u) << "dialect " << d << ": " << k.text;
                EXPECT_NE(root, nullptr) << "dialect " << d << ": " << k.text;
            } else {
                // A refusal shows in three places that have to agree: the return value, a null
                // root and the code recorded in the context.
                EXPECT_EQ(r, RO_MSG_NOPARSE) << "dialect " << d << ": " << k.text;
                EXPECT_EQ(root, nullptr) << "dialect " << d << ": " << k.text;
                EXPECT_EQ(caxercode(c), RO_MSG_NOPARSE);
            }
        }
    }
}

// The grammar's own dialect switches, seen with the native tokenizer's codes so that no
// word is reclassified.
TEST_F(Parser, GrammarDialectSwitchesOnNativeTokens)
{
    // Read the flags against the table above. START WITH is refused there in dialect 2 but
    // accepted here, because with native codes the words remain keywords; the refusal comes from
    // the tokenizer, not the grammar. Dialect 1 refuses it in both tables, so there the grammar
    // itself lacks the clause.
    const Case grammar[] = {
        {"SELECT a FROM t START WITH p IS NULL CONNECT BY PRIOR id = p", {true, false, true}},
        {"SELECT a FROM t FOR UPDATE OF a NOWAIT", {true, false, true}},
        {"SELECT a FROM (SELECT a FROM t) v", {true, false, true}},
        {"SELECT sch.pkg.fn(1) FROM t", {true, false, false}},
        {"SELECT a FROM t, u WHERE t.c(+) = u.c", {true, false, true}},
        {"SELECT CAST(x AS CHAR(10)), CAST(y AS DOUBLE PRECISION) FROM t", {true, true, true}},
    };
    for (const Case &k : grammar)
        for (uint32_t d = 0; d < 3; d++)
            EXPECT_EQ(parse(k.text, d, 0) == 0, k.ok[d]) << "dialect " << d << ": " << k.text;
}

// A return of 0 does not promise a tree. Empty text, blanks alone and a null stream all succeed
// with a null root, so a caller has to test the root as well before walking it.
TEST_F(Parser, EmptyStatementAndNoStreamGiveNoTree)
{
    EXPECT_EQ(parse("", 0), 0u);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(parse("   \n ", 0), 0u);
    EXPECT_EQ(root, nullptr);
    reset();
    EXPECT_EQ(roaslt(nullptr, c, &memory, nullptr, 0, &root), 0u);
    EXPECT_EQ(root, nullptr);
}

TEST_F(Parser, ExactTreeOfASmallQuery)
{
    ASSERT_EQ(parse("SELECT a FROM t WHERE b = 1", 0), 0u);
    // The numbers are node kinds; the next test pairs several with their names, for example 0 with
    // ROA_K_SO, 1 with ROA_K_S, 23 with ROA_K_WHE, 24 with ROA_K_CN and 42 with ROA_K_EX. Nodes
    // with a single child are not folded away: the plain column a sits below 42, 43, 55 and 56.
    // Code that walks down by child position depends on these levels.
    EXPECT_EQ(shape(root),
              "0(1(SELECT 10(11(12(14(15(42(43(55(56(a))))))))) FROM 18(19(20(48(49(t))))) "
              "2(23(WHERE 24(42(43(55(56(b)))) 65(=) 67(42(43(68(1)))))))))");
}

// Operators chain to the right in the order of the text, whatever their precedence. In a = 1 AND b
// = 2 OR NOT c = 3 the node for AND holds everything after it, the OR included. The tree is thus
// fit for finding and rewriting parts of a statement, but its nesting must not be read as the
// order of evaluation.
TEST_F(Parser, TreeShapesTheStatementServicesRelyOn)
{
    struct Shape {
        const char *text;
        uint32_t dialect;
        uint32_t kind;  // the first node of this kind from the left is rendered
        // Expected rendering of that node. Small differences in the text can change the kinds: in
        // ORDER BY 2, -2 DESC the bare 2 becomes node 70, while -2 becomes an ordinary expression,
        // 42 with a sign node 45. Likewise s.NEXT gets the nodes 57 and 58, but s.NEXTVAL is built
        // like any qualified column.
        const char *shape;
    } cases[] = {
        // Set operators chain to the right; ORDER BY and FOR belong to the statement.
        {"SELECT a FROM t UNION SELECT b FROM u MINUS SELECT c FROM w ORDER BY 1 FOR UPDATE OF a", 0, ROA_K_SO,
         "0(1(SELECT 10(11(12(14(15(42(43(55(56(a))))))))) FROM 18(19(20(48(49(t))))) "
         "5(30(UNION) 1(SELECT 10(11(12(14(15(42(43(55(56(b))))))))) FROM 18(19(20(48(49(u))))) "
         "5(30(MINUS) 1(SELECT 10(11(12(14(15(42(43(55(56(c))))))))) FROM 18(19(20(48(49(w)))))))))) "
         "6(31(ORDER BY 32(33(34(70(1))))) 7(37(FOR 38(39(UPDATE OF 40(55(56(a)))))))))"},
        {"(SELECT a FROM t) UNION SELECT b FROM u;", 0, ROA_K_S,
         "1(( 1(SELECT 10(11(12(14(15(42(43(55(56(a))))))))) FROM 18(19(20(48(49(t)))))) ) "
         "5(30(UNION) 1(SELECT 10(11(12(14(15(42(43(55(56(b))))))))) FROM 18(19(20(48(49(u))))))))"},
        {"SELECT a FROM t START WITH p IS NULL CONNECT BY PRIOR id = p", 0, ROA_K_OCBY,
         "25(26(START WITH 24(42(43(55(56(p)))) IS 77(NULL))) CONNECT BY "
         "24(42(45(PRIOR) 43(55(56(id)))) 65(=) 67(42(43(55(56(p)))))))"},
        {"SELECT a FROM t HAVING count(*) > 1 GROUP BY a", 0, ROA_K_GBY,
         "27(29(HAVING 24(42(59(count ( * ))) 65(>) 67(42(43(68(1)))))) GROUP BY 28(42(43(55(56(a))))))"},
        {"SELECT a FROM t ORDER BY 2, -2 DESC", 0, ROA_K_EPL,
         "32(33(34(70(2))) , 32(33(34(42(45(-) 43(68(2)))) 36(DESC))))"},
        {"SELECT a INTO :x, :y FROM t", 0, ROA_K_INC, "78(INTO 71(72(: x) , 71(72(: y))))"},
        {"SELECT ALL a FROM t", 0, ROA_K_SL, "10(13(ALL) 11(12(14(15(42(43(55(56(a)))))))))"},
        {"SELECT a + b * c FROM t", 0, ROA_K_EX,
         "42(43(55(56(a))) 44(46(+) 42(43(55(56(b))) 44(46(*) 42(43(55(56(c))))))))"},
        {"SELECT x FROM t WHERE a = 1 AND b = 2 OR NOT c = 3", 0, ROA_K_CN,
         "24(42(43(55(56(a)))) 65(=) 67(42(43(68(1)))) 62(64(AND) 24(42(43(55(56(b)))) 65(=) "
         "67(42(43(68(2)))) 62(64(OR) 24(63(NOT) 24(42(43(55(56(c)))) 65(=) 67(42(43(68(3))))))))))"},
        {"SELECT count(DISTINCT x) FROM t", 0, ROA_K_FN, "59(60(count) ( 28(42(59(DISTINCT 42(43(55(56(x))))))) ))"},
        {"SELECT sch.pkg.fn@lnk(1) FROM t", 0, ROA_K_FN,
         "59(83(84(86(sch) . 86(pkg) .) 86(fn) 85(@ 53(lnk))) ( 28(42(43(68(1)))) ))"},
        {"SELECT SUBSTR(a, 1) FROM t", 1, ROA_K_FN, "59(61(SUBSTR) ( 28(42(43(55(56(a)))) 80(, 42(43(68(1))))) ))"},
        {"SELECT myfn(a) FROM t", 2, ROA_K_FN, "59(61(myfn) ( 28(42(43(55(56(a))))) ))"},
        {"SELECT CAST(x AS CHAR(10)) FROM t", 0, ROA_K_EXL,
         "28(42(43(55(56(x)))) 80(AS 89(90(CHAR) 91(( 42(43(68(10))) )))))"},
        {"SELECT s.NEXT, s.NEXTVAL FROM t", 0, ROA_K_SL3,
         "12(14(15(42(43(57(58(s) . NEXT))))) 79(, 14(15(42(43(55(49(s) . 56(NEXTVAL))))))))"},
        {"SELECT t.c FROM t, u WHERE t.c(+) = u.c", 0, ROA_K_WHE,
         "23(WHERE 24(42(54(55(49(t) . 56(c)) (+))) 65(=) 67(42(43(55(49(u) . 56(c)))))))"},
        {"SELECT db.dbo.t.* FROM db.dbo.t HOLDLOCK", 1, ROA_K_TL,
         "18(19(21(52(db) . 51(dbo) . 48(49(t))) HOLDLOCK))"},
        {"SELECT total = a FROM t", 1, ROA_K_SE, "14(17(47(total) =) 42(43(55(56(a)))))"},
        {"SELECT a x, b AS y FROM t", 0, ROA_K_SL3,
         "12(14(15(42(43(55(56(a)))) 16(47(x)))) 79(, 14(15(42(43(55(56(b)))) 16(AS 47(y))))))"},
        {"SELECT a FROM (SELECT a FROM t) v", 0, ROA_K_TL,
         "18(19(20(( 1(SELECT 10(11(12(14(15(42(43(55(56(a))))))))) FROM 18(19(20(48(49(t)))))) ) 22(47(v)))))"},
    };
    for (const Shape &k : cases) {
        // If the kind does not occur, find leaves null and shape renders it as "null", so a
        // missing node fails as a readable mismatch instead of a crash.
        ASSERT_EQ(parse(k.text, k.dialect), 0u) << k.text;
        EXPECT_EQ(shape(find(root, k.kind)), k.shape) << k.text;
    }
}

TEST_F(Parser, EveryBuiltInFunctionNameIsACallInDialectsZeroAndTwo)
{
    const char *names[] = {
        "ABS", "ACOS", "ADD_MONTHS", "ASCII", "ASIN", "ATAN", "ATAN2", "AVG", "CEIL", "CHARTOROWID",
        "CHR", "CONVERT", "COS", "COSH", "COUNT", "DECODE", "DUMP", "EXP", "FLOOR", "GLB", "GREATEST",
        "GREATEST_LB", "HEXTORAW", "INITCAP", "INSTR", "INSTRB", "LAST_DAY", "LEAST", "LEAST_UB",
        "LENGTH", "LENGTHB", "LN", "LOG", "LOWER", "LPAD", "LTRIM", "LUB", "MAX", "MIN", "MOD",
        "MONTHS_BETWEEN", "NEW_TIME", "NEXT_DAY", "NLSSORT", "NLS_INITCAP", "NLS_LOWER", "NLS_UPPER",
        "NVL", "POWER", "RAWTOHEX", "REPLACE", "ROUND", "ROWIDTOCHAR", "RPAD", "RTRIM", "SIGN", "SIN",
        "SINH", "SOUNDEX", "SQRT", "STDDEV", "SUBSTR", "SUBSTRB", "SUM", "TAN", "TANH",
        "TO_CHAR", "TO_DATE", "TO_LABEL", "TO_MULTI_BYTE", "TO_NUMBER", "TO_SINGLE_BYTE", "TRANSLATE",
        "TRUNC", "UID", "UPPER", "USERENV", "VARIANCE", "VSIZE"};
    // SYSDATE and USER are literals first: the literal alternative comes before the call, so
    // SYSDATE(a) leaves "(a)" over.
    ASSERT_EQ(std::size(names), 79u);
    for (const char *name : names) {
        std::string text = std::string("SELECT ") + name + "(a) FROM t";
        for (uint32_t d : {0u, 2u}) {
            // Tokens are made with the native tokenizer for both dialects, so that no name is
            // reclassified before the grammar sees it. Dialect 1 is left out because it gives even
            // SUBSTR the general name node 61, as the shapes above show.
            ASSERT_EQ(parse(text.c_str(), d, 0), 0u) << text;
            roa_node *fn = find(root, ROA_K_FN);
            ASSERT_NE(fn, nullptr) << text;
            // The first child of a call is its name node. Kind 60 marks a built-in name, so ABS(a)
            // must give "60(ABS)"; a name that is not recognised would appear under another kind.
            EXPECT_EQ(shape(fn->children[0]), std::string("60(") + name + ")") << text;
        }
    }
    EXPECT_EQ(parse("SELECT SYSDATE(a) FROM t", 0), RO_MSG_NOPARSE);
    EXPECT_EQ(parse("SELECT USER(a) FROM t", 0), RO_MSG_NOPARSE);
    // A name outside the list is a stored function in dialect 0.
    ASSERT_EQ(parse("SELECT NVL2(a) FROM t", 0), 0u);
    EXPECT_NE(find(root, ROA_K_OPLSF), nullptr);
}

TEST_F(Parser, OneRuleAppliedAtAChosenPosition)
{
    stream = tokenize("SELECT a FROM t WHERE b = 1 AND c = 2 ORDER BY a", 0);
    // A bare parent node without a tree around it. Rules attach what they build to the node they
    // are given, so holder shows what each call added.
    roa_node *holder = roaitr(nullptr, c, &memory, ROA_K_S, nullptr);
    // Token 4 is WHERE. The clause covers tokens 4 to 11, from WHERE to the 2, and a successful
    // rule leaves the index on the first token it did not use, here 12 at ORDER.
    int32_t index = 4;
    roa_node *where = roawhe(nullptr, c, &memory, stream, 0, &index, holder);
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(index, 12);
    EXPECT_EQ(holder->count, 1u);
    EXPECT_EQ(holder->children[0], where);
    EXPECT_EQ(where->parent, holder);

    // Not on its keyword: no node, index unchanged.
    index = 12;
    EXPECT_EQ(roawhe(nullptr, c, &memory, stream, 0, &index, holder), nullptr);
    EXPECT_EQ(index, 12);
    EXPECT_EQ(holder->count, 1u);

    // An optional rule that finds nothing gives the matched mark and builds nothing.
    index = 1;
    // roa_matched is a mark and not a node: it says that an optional part is absent and parsing
    // may go on, whereas null says that the rule failed. Code that receives a rule's result must
    // tell the two apart before using it as a node.
    EXPECT_EQ(roahav(nullptr, c, &memory, stream, 0, &index, holder), roa_matched);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(holder->count, 1u);
    index = 15;
    EXPECT_EQ(roaasd(nullptr, c, &memory, stream, 0, &index, holder), roa_matched);

    // roafnn tells whether the token is a built-in function name.
    index = 1;
    // Null is the plain answer "no" here, so no error is recorded. The call also shows that this
    // rule works without a parent.
    EXPECT_EQ(roafnn(nullptr, c, &memory, stream, 0, &index, nullptr), nullptr);
    EXPECT_EQ(caxercode(c), 0u);
    // Freeing holder takes the attached WHERE node with it. The stream stays with the fixture,
    // which destroys it after the test.
    roafre(nullptr, c, &memory, holder);
}

TEST_F(Parser, NodePrimitives)
{
    stream = tokenize("a DATE rowid \"Q\" acos 1", 0);
    int32_t index = 0;
    roa_node *parent = roaitr(nullptr, c, &memory, ROA_K_EX, nullptr);
    // True asks for two things at once: the node is no leaf and it has no children. A fresh node
    // qualifies; the same node with six children and the leaf checked below do not.
    EXPECT_TRUE(roanlfnch(nullptr, c, &memory, parent));
    // Identifiers: plain names, non-reserved keywords and quoted names; not reserved words
    // nor the trigonometric keywords.
    EXPECT_NE(roaidm(nullptr, c, &memory, stream, &index, parent), nullptr);
    // DATE is reserved and so no identifier. The failed attempt leaves the index where it was and
    // adds no child, which lets the next call match the same token by its code. The refusals of
    // rowid and acos below work the same way.
    EXPECT_EQ(roaidm(nullptr, c, &memory, stream, &index, parent), nullptr);
    EXPECT_NE(roamch(nullptr, c, &memory, TK_DATE, stream, &index, parent), nullptr);
    EXPECT_EQ(roaidm(nullptr, c, &memory, stream, &index, parent), nullptr);
    EXPECT_NE(roamch(nullptr, c, &memory, TK_ROWID, stream, &index, parent), nullptr);
    EXPECT_NE(roaidm(nullptr, c, &memory, stream, &index, parent), nullptr);
    EXPECT_EQ(roaidm(nullptr, c, &memory, stream, &index, parent), nullptr);
    EXPECT_NE(roamch(nullptr, c, &memory, 413, stream, &index, parent), nullptr);
    EXPECT_NE(roamch(nullptr, c, &memory, TK_NUMBER, stream, &index, parent), nullptr);
    EXPECT_EQ(index, 6);
    EXPECT_EQ(roamch(nullptr, c, &memory, TK_NUMBER, stream, &index, parent), nullptr);
    ASSERT_EQ(parent->count, 6u);
    // A leaf records its stream and the token's position rather than a copy of the text. The
    // stream must therefore live as long as the tree is read, and the fixture's reset frees the
    // tree before the stream.
    EXPECT_EQ(parent->children[3]->token, 3);
    EXPECT_EQ(parent->children[3]->stream, stream);
    EXPECT_FALSE(roanlfnch(nullptr, c, &memory, parent));
    EXPECT_FALSE(roanlfnch(nullptr, c, &memory, parent->children[0]));

    // Removing a child that is not the last one keeps the others in order.
    roa_node *third = parent->children[2];
    // The pointers are saved before the removal because the positions shift: what was at 2 and 3
    // is expected at 1 and 2 afterwards.
    roa_node *fourth = parent->children[3];
    roaftr(nullptr, c, &memory, parent->children[1]);
    ASSERT_EQ(parent->count, 5u);
    EXPECT_EQ(parent->children[1], third);
    EXPECT_EQ(parent->children[2], fourth);

    EXPECT_EQ(caxercode(c), 0u);
    // False is also the answer for a null node, so just the recorded code tells this case from a
    // node that has children. The code from roaftr then replaces it without a clear in between.
    EXPECT_FALSE(roanlfnch(nullptr, c, &memory, nullptr));
    EXPECT_EQ(caxercode(c), RO_ERR_NONODE);
    roaftr(nullptr, c, &memory, nullptr);
    EXPECT_EQ(caxercode(c), RO_ERR_MISSING);
    roaftr(nullptr, c, &memory, parent);

    EXPECT_TRUE(roaidi(nullptr, '0') && roaidi(nullptr, '9'));
    // The slash is the character right before '0' in ASCII, which checks the lower edge of the
    // range.
    EXPECT_FALSE(roaidi(nullptr, 'a') || roaidi(nullptr, '.') || roaidi(nullptr, '/'));
}

// An allocator that fails from the n-th block on; the tokens are made before it is set.
struct Failing {
    static inline int left = 0;
    static void *allocate(ca_context *context, size_t size)
    {
        // With left at 2, two requests succeed and the third fails. The counter keeps falling
        // below zero, so later requests fail too until it is set again, and cleanup after the
        // first failure has to manage without new memory.
        if (left-- <= 0)
            return nullptr;
        return caxdnalloc(context, size);
    }
};

TEST_F(Parser, RunningOutOfMemoryLeavesNoTree)
{
    const char *text = "SELECT a FROM t WHERE c IN (1, 2) ORDER BY a";
    bool whole = false;
    // Each round lets one more allocation through than the last, so the failure moves step by step
    // through the whole parse. The loop ends at the first n that is enough for the complete tree.
    for (int n = 0; !whole; n++) {
        reset();
        stream = tokenize(text, 0);
        ca_context_attributes attributes{};
        attributes.mask = CAX_ATTR_ALLOC;
        attributes.allocate = Failing::allocate;
        caxset(c, &attributes);
        Failing::left = n;
        uint32_t r = roaslt(nullptr, c, &memory, stream, 0, &root);
        // The normal allocator has to be back before the next round, whose tokenize call would
        // otherwise draw on the failing one.
        attributes.allocate = caxdnalloc;
        caxset(c, &attributes);
        if (r == 0) {
            whole = true;
            EXPECT_NE(root, nullptr);
        } else {
            EXPECT_TRUE(r == RO_ERR_NOMEM || r == RO_ERR_MISSING) << n << ": " << std::hex << r;
            // A partly built tree must have been freed by the parser itself. The test gets no
            // pointer to it and could not release it.
            EXPECT_EQ(root, nullptr);
        }
    }
}

// Nesting is bounded so that a hostile statement cannot run the stack out.
TEST_F(Parser, DeepNestingIsRefusedInsteadOfOverflowingTheStack)
{
    // None of the parentheses is closed, so the text could not parse at any limit. What matters is
    // that the call returns with an ordinary refusal instead of recursing 20,000 levels deep.
    std::string text(20000, '(');
    text += "SELECT a FROM t";
    EXPECT_EQ(parse(text.c_str(), 0), RO_MSG_NOPARSE);
    EXPECT_EQ(root, nullptr);

    // One hundred properly closed levels must still parse, so a change to the depth limit has to
    // stay above what this statement needs.
    std::string fine = "SELECT a FROM t WHERE " + std::string(100, '(') + "a = 1" + std::string(100, ')');
    EXPECT_EQ(parse(fine.c_str(), 0), 0u);

    // A long IN list stays well inside the bound.
    std::string list = "SELECT a FROM t WHERE a IN (0";
    // Builds 1000 entries, the 0 above and 1 to 999. The limit is meant for depth, and a long flat
    // list must not use it up.
    for (int i = 1; i < 1000; i++)
        list += ", " + std::to_string(i);
    list += ")";
    EXPECT_EQ(parse(list.c_str(), 0), 0u);
}

// Backtracking doubles the work with each level of a nested operand that does not parse;
// the parse gives up with 496 once its work budget is spent instead of running for hours.
TEST_F(Parser, ExponentialBacktrackingIsCutOffByTheWorkBudget)
{
    // The operand "a +" lacks its right side, so the failure in the innermost of 40 levels sends
    // the parser back at each level around it. Doubling 40 times makes about 10 to the power of 12
    // attempts, which is why a depth limit alone would not stop this text.
    std::string text = "SELECT a FROM t WHERE x = " + std::string(40, '(') + "a +" + std::string(40, ')');
    EXPECT_EQ(parse(text.c_str(), 0), RO_MSG_NOPARSE);
    EXPECT_EQ(root, nullptr);

    // The same nesting of a well-formed operand parses.
    text = "SELECT a FROM t WHERE x = " + std::string(40, '(') + "a + 1" + std::string(40, ')');
    EXPECT_EQ(parse(text.c_str(), 0), 0u);

    // Rules applied directly have no budget and still work.
    reset();
    stream = tokenize("(((a + 1)))", 0);
    int32_t index = 0;
    roa_node *expression = roaex(nullptr, c, &memory, stream, 0, &index, nullptr);
    EXPECT_NE(expression, nullptr);
    // All nine tokens are used: three opening parentheses, a, + and 1, and three closing ones.
    EXPECT_EQ(index, 9);
    // This tree was built without a parent and is not stored in root, so the fixture would not
    // free it.
    roafre(nullptr, c, &memory, expression);
}

}  // namespace
