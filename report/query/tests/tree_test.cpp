// Tree search, cutting and text output over parsed statements: clauses found by kind at the
// outermost level, clause texts reproduced byte for byte from the statement as written,
// the text between two nodes, cutting out set-operator tails and other clauses, and the
// normalised names of select-list items.
#include "parse_fixture.h"

#include <cstring>
#include <string>

namespace {

// Helpers that turn the C-style calls into values a test can compare. Each wrapper around a query
// call checks for status 0 with EXPECT, so a failure is recorded and the test still runs on.
// GoogleTest builds a new Tree for each test, so cuts made in one test cannot reach another.
struct Tree : qmtest::Parser {
    // Returns null when no node matches: that is a normal result with status 0, not an error.
    roa_node *last(roa_node *node, uint32_t kind)
    {
        roa_node *found = nullptr;
        EXPECT_EQ(roafndl(nullptr, c, &memory, node, kind, &found), 0u);
        return found;
    }
    // Takes over the text: it is copied first and then released through memory.free, so the caller
    // must not use the pointer again. Null becomes "(null)", which keeps "no text" distinct from
    // an empty string in comparisons.
    std::string take(char *text)
    {
        std::string out = text ? text : "(null)";
        if (text)
            memory.free(text);
        return out;
    }
    std::string source(roa_node *node)
    {
        // The bogus non-null start value makes the call prove that it writes its output. Were it
        // left untouched, a null start would pass for a null result, while address 1 fails at once
        // in take.
        char *text = reinterpret_cast<char *>(1);
        EXPECT_EQ(roaglf(nullptr, c, &memory, node, &text), 0u);
        return take(text);
    }
    std::string between(roa_node *first, roa_node *second)
    {
        char *text = reinterpret_cast<char *>(1);
        EXPECT_EQ(roagbnlf(nullptr, c, &memory, first, second, &text), 0u);
        return take(text);
    }
    // strip drops the double quotes and leaves quoted text as it was written; keep leaves the
    // letter case alone. With both off, everything is upper-cased. so_far is text already
    // collected, to which the item is appended.
    std::string normal(roa_node *node, bool strip, bool keep, const char *so_far = nullptr)
    {
        char *start = nullptr;
        if (so_far) {
            // The earlier text has to be a block from the context's allocator, not a literal,
            // because the call extends it. Only the text that comes back is released here, never
            // start itself.
            start = static_cast<char *>(c->allocate(c, std::strlen(so_far) + 1));
            std::strcpy(start, so_far);
        }
        char *text = nullptr;
        EXPECT_EQ(roaolf(nullptr, c, &memory, node, start, strip, keep, &text), 0u);
        return take(text);
    }
};

TEST_F(Tree, ClauseTextsAreReproducedByteForByte)
{
    // Odd spacing, comments and doubled quotes inside a clause must survive, while what lies
    // around it must not: the tab before GROUP BY and the closing semicolon belong to no clause
    // text.
    struct Case {
        const char *text;
        uint32_t dialect;
        uint32_t kind;
        const char *clause;
    } cases[] = {
        {"SELECT a\nFROM t\nWHERE  b = 1 /* keep */\n  AND c = 2\nORDER BY a", 0, ROA_K_WHE,
         "WHERE  b = 1 /* keep */\n  AND c = 2"},
        {"SELECT a FROM t WHERE x IN (SELECT y FROM u WHERE z = 1)\tGROUP BY a,\n b HAVING count(*) > 1", 0,
         ROA_K_GBY, "GROUP BY a,\n b HAVING count(*) > 1"},
        {"SELECT a FROM t START WITH p IS NULL -- root\nCONNECT BY PRIOR id = p", 0, ROA_K_OCBY,
         "START WITH p IS NULL -- root\nCONNECT BY PRIOR id = p"},
        {"SELECT a FROM t START WITH p IS NULL CONNECT BY PRIOR id = p", 0, ROA_K_OSTW, "START WITH p IS NULL"},
        {"SELECT a FROM t GROUP BY a HAVING  sum(b)>0", 0, ROA_K_HAV, "HAVING  sum(b)>0"},
        {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1 DESC ,  a", 0, ROA_K_OBY, "ORDER BY 1 DESC ,  a"},
        {"SELECT a FROM t ORDER BY 1 DESC ,  a", 0, ROA_K_EPL, "1 DESC ,  a"},
        {"SELECT /*+ RULE */ DISTINCT a,b   c FROM t", 0, ROA_K_SL, "DISTINCT a,b   c"},
        {"SELECT /*+ RULE */ a FROM t", 0, ROA_K_S, "SELECT /*+ RULE */ a FROM t"},
        {"SELECT a FROM scott.emp e, dept@lnk d WHERE 1 = 1", 0, ROA_K_TL, "scott.emp e, dept@lnk d"},
        {"SELECT a FROM t FOR UPDATE OF a , b NOWAIT;", 0, ROA_K_FCL, "FOR UPDATE OF a , b NOWAIT"},
        {"SELECT total = a + b FROM db.dbo.t HOLDLOCK WHERE t.c *= u.c FOR BROWSE", 1, ROA_K_WHE, "WHERE t.c *= u.c"},
        {"SELECT total = a + b FROM db.dbo.t HOLDLOCK", 1, ROA_K_TL, "db.dbo.t HOLDLOCK"},
        {"SELECT a FROM t WHERE x CONCAT y = 'ab' OPTIMIZE FOR 5 ROWS", 2, ROA_K_FCL, "OPTIMIZE FOR 5 ROWS"},
        {"SELECT a FROM t WHERE x CONCAT y = 'ab' FOR FETCH ONLY", 2, ROA_K_WHE, "WHERE x CONCAT y = 'ab'"},
        {"SELECT a FROM t WHERE s = 'it''s' AND \"Odd Col\" = :p", 0, ROA_K_WHE, "WHERE s = 'it''s' AND \"Odd Col\" = :p"},
    };
    for (const Case &k : cases) {
        // ASSERT leaves the whole test at the first statement that does not parse, since root
        // could not be trusted for the search; a wrong clause text only fails its own case.
        ASSERT_EQ(parse(k.text, k.dialect, -1, false), 0u) << k.text;
        EXPECT_EQ(source(last(root, k.kind)), k.clause) << k.text;
    }
}

TEST_F(Tree, SearchesFromTheLeftAndFromTheRight)
{
    ASSERT_EQ(parse("SELECT a FROM (SELECT b FROM t GROUP BY b) v WHERE x IN (SELECT y FROM u GROUP BY y) GROUP BY a", 0), 0u);
    roa_node *query = find(root, ROA_K_S);
    // The statement node is the root's first child; later tests reach it directly as
    // root->children[0].
    EXPECT_EQ(query, root->children[0]);
    // Three GROUP BY clauses compete here. From the right the statement's own is met first; from
    // the left the one inside the FROM subquery comes first. The one inside WHERE is returned by
    // neither.
    EXPECT_EQ(source(last(query, ROA_K_GBY)), "GROUP BY a");
    EXPECT_EQ(source(find(query, ROA_K_GBY)), "GROUP BY b");
    // The search includes the node it starts from, so a query looked up in itself is its own
    // answer.
    EXPECT_EQ(find(query, ROA_K_S), query);

    // Only the subquery in WHERE has the clause: not found; in FROM: found.
    ASSERT_EQ(parse("SELECT a FROM t WHERE x IN (SELECT y FROM u GROUP BY y)", 0), 0u);
    EXPECT_EQ(last(root, ROA_K_GBY), nullptr);
    // The WHERE clause itself can be found even though the search does not look for clauses inside
    // it.
    EXPECT_EQ(source(last(root, ROA_K_WHE)), "WHERE x IN (SELECT y FROM u GROUP BY y)");
    ASSERT_EQ(parse("SELECT a FROM (SELECT y FROM u GROUP BY y) v", 0), 0u);
    EXPECT_EQ(source(last(root, ROA_K_GBY)), "GROUP BY y");
    EXPECT_EQ(find(nullptr, ROA_K_S), nullptr);
    EXPECT_EQ(last(nullptr, ROA_K_S), nullptr);

    // The statement services' own look-ups: a direct child of a kind, else none.
    roa_node *found = nullptr;
    EXPECT_EQ(roafndch(nullptr, c, &memory, root->children[0], ROA_K_TL, &found), 0u);
    EXPECT_EQ(source(found), "(SELECT y FROM u GROUP BY y) v");
    // found still holds the table list from the call before, so null here shows that a miss clears
    // the output and still reports success.
    EXPECT_EQ(roafndch(nullptr, c, &memory, root->children[0], ROA_K_GBY, &found), 0u);
    EXPECT_EQ(found, nullptr);
    // The start node is tested as well: root has the wanted kind and is returned itself rather
    // than one of its children.
    EXPECT_EQ(roafndch(nullptr, c, &memory, root, ROA_K_SO, &found), 0u);
    EXPECT_EQ(found, root);
    // A child slot within the count that holds nothing is a missing node.
    roa_node broken{};
    broken.kind = ROA_K_S;
    // Slot 0 holds a node of another kind, so the look-up moves on to slot 1, which is null from
    // the braces although count covers it. That must give an error, not a plain "not found".
    broken.count = 2;
    broken.children[0] = root;
    EXPECT_EQ(roafndch(nullptr, c, &memory, &broken, ROA_K_TL, &found), RO_ERR_NONODE);
    EXPECT_EQ(found, nullptr);
}

TEST_F(Tree, LeavesChildrenAndTokenIndexes)
{
    ASSERT_EQ(parse("SELECT a FROM t WHERE b = 1", 0), 0u);
    roa_node *query = root->children[0];
    roa_node *leaf = nullptr;
    int32_t first = 0, final = 0;
    EXPECT_EQ(roalml(nullptr, c, &memory, query, &leaf), 0u);
    EXPECT_EQ(token_text(leaf), "SELECT");
    EXPECT_EQ(roarml(nullptr, c, &memory, query, &leaf), 0u);
    EXPECT_EQ(token_text(leaf), "1");
    roalmt(nullptr, c, &memory, query, &first);
    roarmt(nullptr, c, &memory, query, &final);
    // The statement has eight tokens, SELECT a FROM t WHERE b = 1, numbered from 0, so the query
    // spans 0 to 7.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(final, 7);
    // leaf is still the "1" from the rightmost look-up, so both ends of its range are token 7.
    roalmt(nullptr, c, &memory, leaf, &first);
    roarmt(nullptr, c, &memory, leaf, &final);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(final, 7);
    roalmt(nullptr, c, &memory, nullptr, &first);
    roarmt(nullptr, c, &memory, nullptr, &final);
    // Index 0 is a real token, so a missing node has to be reported as -1.
    EXPECT_EQ(first, -1);
    EXPECT_EQ(final, -1);
    roalml(nullptr, c, &memory, nullptr, &leaf);
    EXPECT_EQ(leaf, nullptr);

    uint32_t count = 9;
    roagnch(nullptr, c, &memory, query, &count);
    EXPECT_EQ(count, 5u);
    roagnch(nullptr, c, &memory, nullptr, &count);
    EXPECT_EQ(count, 0u);
    struct Pick {
        int number;
        // Child numbers start at 1, and both 0 and 6 lie outside the five children and give null.
        // The number is passed as one byte, so 256 + 3 wraps to 3 and picks FROM again. For a
        // child that is not a leaf, shape holds its kind as a decimal number.
        const char *shape;
    } picks[] = {{1, "SELECT"}, {3, "FROM"}, {5, "2"}, {0, "null"}, {6, "null"}, {256 + 3, "FROM"}};
    for (const Pick &p : picks) {
        roa_node *child = nullptr;
        EXPECT_EQ(roagch(nullptr, c, &memory, query, static_cast<uint8_t>(p.number), &child), 0u);
        std::string got = child && child->kind != ROA_K_LEAF ? std::to_string(child->kind) : shape(child);
        EXPECT_EQ(got, p.shape) << p.number;
    }
}

TEST_F(Tree, TextBetweenTwoNodes)
{
    ASSERT_EQ(parse("SELECT a, b\n  FROM t   WHERE b = 1 GROUP BY a", 0), 0u);
    roa_node *query = root->children[0];
    // The text runs from the first token of the first node up to the first token of the second, so
    // the three blanks before WHERE are part of it.
    EXPECT_EQ(between(query, last(query, ROA_K_S2)), "SELECT a, b\n  FROM t   ");
    EXPECT_EQ(between(last(query, ROA_K_WHE), last(query, ROA_K_GBY)), "WHERE b = 1 ");
    // An empty rule node where the second text should begin is dropped, and the text is
    // the whole first node.
    roa_node *empty = roaitr(nullptr, c, &memory, ROA_K_S6, query);
    ASSERT_EQ(query->count, 6u);
    EXPECT_EQ(between(query, empty), "SELECT a, b\n  FROM t   WHERE b = 1 GROUP BY a");
    // The call changed the tree: the empty sixth child is gone, so the pointer in empty must not
    // be used after this.
    EXPECT_EQ(query->count, 5u);
    EXPECT_EQ(between(nullptr, query), "(null)");
    EXPECT_EQ(between(query, nullptr), "(null)");
}

TEST_F(Tree, CuttingOutTheSetOperatorTail)
{
    ASSERT_EQ(parse("SELECT a FROM t WHERE b = 1 UNION SELECT c FROM u MINUS SELECT d FROM w", 0), 0u);
    roa_node *query = root->children[0];
    roa_node *tail = nullptr;
    ASSERT_EQ(roactnd(nullptr, c, &memory, query, ROA_K_S5, &tail), 0u);
    ASSERT_NE(tail, nullptr);
    // A cut node becomes the root of its own tree and belongs to the caller, who has to release it
    // with roafre.
    EXPECT_EQ(tail->parent, nullptr);
    EXPECT_EQ(source(tail), "UNION SELECT c FROM u MINUS SELECT d FROM w");
    EXPECT_EQ(source(query), "SELECT a FROM t WHERE b = 1");
    EXPECT_EQ(query->count, 5u);

    // The right operand has its own tail.
    roa_node *right = tail->children[1];
    roa_node *inner = nullptr;
    ASSERT_EQ(roactnd(nullptr, c, &memory, right, ROA_K_S5, &inner), 0u);
    EXPECT_EQ(source(right), "SELECT c FROM u");
    EXPECT_EQ(source(inner), "MINUS SELECT d FROM w");
    // inner was cut out of tail, so releasing tail no longer covers it; each piece needs its own
    // roafre.
    roafre(nullptr, c, &memory, inner);
    roafre(nullptr, c, &memory, tail);

    // Nothing to cut.
    ASSERT_EQ(roactnd(nullptr, c, &memory, query, ROA_K_S5, &tail), 0u);
    EXPECT_EQ(tail, nullptr);
}

TEST_F(Tree, CuttingANodeThatIsNotTheLastChild)
{
    // The WHERE clause is the first of two children: the GROUP BY part stays in the tree and
    // the cut clause is no longer linked from it (the tree and the clause are freed apart).
    ASSERT_EQ(parse("SELECT a FROM t WHERE b = 1 GROUP BY a", 0), 0u);
    roa_node *where = nullptr;
    ASSERT_EQ(roactnd(nullptr, c, &memory, root, ROA_K_WHE, &where), 0u);
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->parent, nullptr);
    roa_node *part = last(root, ROA_K_S2);
    // The remaining child moves down to slot 0. A gap left within count would be a missing node to
    // later look-ups.
    ASSERT_EQ(part->count, 1u);
    EXPECT_EQ(part->children[0]->kind, uint32_t(ROA_K_S3));
    EXPECT_EQ(source(part), "GROUP BY a");
    EXPECT_EQ(source(where), "WHERE b = 1");
    roafre(nullptr, c, &memory, where);
}

TEST_F(Tree, CuttingAnOnlyChildRemovesTheAncestorsLeftEmpty)
{
    ASSERT_EQ(parse("SELECT a FROM t ORDER BY a DESC", 0), 0u);
    roa_node *order = nullptr;
    ASSERT_EQ(roactnd(nullptr, c, &memory, root, ROA_K_OBY, &order), 0u);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->parent, nullptr);
    // Only the emptied nodes between the clause and the query go; the query still has children and
    // stays under the root.
    EXPECT_EQ(root->count, 1u);
    EXPECT_EQ(source(root), "SELECT a FROM t");
    EXPECT_EQ(source(order), "ORDER BY a DESC");
    roafre(nullptr, c, &memory, order);

    // The only child of the root: the root cannot go, so the tree stays whole.
    roa_node *query = nullptr;
    // Cutting the query would leave the root with no children, so the call refuses with an error,
    // returns null and changes nothing. Asking for the root's own kind fails the same way.
    EXPECT_EQ(roactnd(nullptr, c, &memory, root, ROA_K_S, &query), RO_ERR_MISSING);
    EXPECT_EQ(query, nullptr);
    EXPECT_EQ(root->count, 1u);
    EXPECT_EQ(source(root), "SELECT a FROM t");
    EXPECT_EQ(roactnd(nullptr, c, &memory, root, ROA_K_SO, &query), RO_ERR_MISSING);
    EXPECT_EQ(roarmnd(nullptr, c, &memory, nullptr), RO_ERR_NONODE);
}

TEST_F(Tree, NormalisedTextsOfSelectItems)
{
    struct Case {
        const char *text;
        // Blanks go even inside quotes and string literals: "Total Pay" becomes "TOTALPAY" with
        // its quotes, and 'a b' becomes 'AB'. Only strip keeps the inner blank and the case of a
        // quoted name.
        bool strip, keep;
        const char *name;
    } cases[] = {
        {"SELECT sum( a.sal ) FROM t", false, false, "SUM(A.SAL)"},
        {"SELECT \"Total Pay\" FROM t", true, false, "Total Pay"},
        {"SELECT \"Total Pay\" FROM t", false, false, "\"TOTALPAY\""},
        {"SELECT a.sal + 1 FROM t", false, true, "a.sal+1"},
        {"SELECT nvl(x, 'a b') FROM t", false, false, "NVL(X,'AB')"},
        {"SELECT \"q\".c FROM t", true, true, "q.c"},
    };
    for (const Case &k : cases) {
        ASSERT_EQ(parse(k.text, 0), 0u) << k.text;
        EXPECT_EQ(normal(find(root, ROA_K_SE), k.strip, k.keep), k.name) << k.text;
    }
    ASSERT_EQ(parse("SELECT a, b FROM t", 0), 0u);
    // The comma comes from the caller's text "A,"; the call adds just the item, here B, and no
    // separator.
    EXPECT_EQ(normal(last(root, ROA_K_SE), false, false, "A,"), "A,B");
    EXPECT_EQ(normal(nullptr, false, false), "(null)");
}

TEST_F(Tree, NormalisedTextInAMultiByteCharacterSet)
{
    // The character set must be switched before parsing, and the check after it makes sure the
    // multi-byte path is the one under test.
    esv_lang_set(c->langp, ESV_CHARSET_UTF8, 79, 0, &c->global);
    ASSERT_FALSE(c->langp->flags & ESV_LANG_SINGLE_BYTE);
    ASSERT_EQ(parse("SELECT \"\xc3\xa9t\xc3\xa9  x\" , sum( a ) FROM t", 0), 0u);
    // Upper-casing works on whole characters: the two bytes C3 A9 become C3 89. In these literals
    // a hex escape ends only at a character that is not a hex digit, such as t or X; a letter from
    // a to f there would be read into the escape.
    EXPECT_EQ(normal(find(root, ROA_K_SE), false, false), "\"\xc3\x89T\xc3\x89X\"");
    EXPECT_EQ(normal(find(root, ROA_K_SE), false, true), "\"\xc3\xa9t\xc3\xa9x\"");
    EXPECT_EQ(normal(find(root, ROA_K_SE), true, false), "\xc3\xa9t\xc3\xa9  x");
    EXPECT_EQ(normal(last(root, ROA_K_SE), false, false), "SUM(A)");
}

// Stands in for a resize that runs out of memory, so growing a text fails every time.
void *no_resize(void *, size_t) { return nullptr; }

TEST_F(Tree, TextThatCannotGrowComesBackForRelease)
{
    ASSERT_EQ(parse("SELECT sum(a) FROM t", 0), 0u);
    // Only the normalising call gets this memory; the statement was parsed with the normal one, so
    // the failure can come from nowhere else.
    ro_memory fixed{qmtest::heap_free, no_resize};
    char *text = nullptr;
    EXPECT_EQ(roaolf(nullptr, c, &fixed, find(root, ROA_K_SE), nullptr, 0, 0, &text), RO_ERR_GROW);
    EXPECT_EQ(caxercode(c), RO_ERR_GROW);
    // SUM fitted before the text had to grow for the bracket. The partial text is handed back
    // despite the error, and the caller must still release it, which take does.
    EXPECT_EQ(take(text), "SUM");
}

}  // namespace
