// Statement rewriting: the exact executed texts for parameter conditions in WHERE, START
// WITH and HAVING, query branches of set operations, the added ordering, and the ORDER BY
// builder of the report's sort keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qm_fixture.h"

namespace {

using qmtest::Context;

// Runs the statement rewriter on literal query texts and compares the text to be executed
// character by character, blanks included, without logging on to a database. A test queues
// conditions with condition(), and rewrite() then hands all of them, with a fresh copy of the
// query, to ymosins and returns what it left in d.executed. Conditions stay queued until the
// fixture is destroyed, so a later rewrite() in the same test sees them again. The operator,
// select-list and ordering tests call their function directly and use the fixture only for its
// session, context and memory record.
struct Rewrite : ::testing::Test {
    Context t;
    std::vector<ros_condition> conditions;
    // Zeroed, so that rewrite() and the destructor may free its texts and test its lists even when
    // a test never filled them.
    ros_description d{};

    // The lists can only be taken apart with a live context; that holds because the member t is
    // destroyed after this body has run.
    ~Rewrite() override
    {
        for (ros_condition &c : conditions) {
            // The items are strdup'ed pointers stored as integers, so they are read back and freed
            // while the list still exists.
            for (int32_t i = 0; i < calpnitems(t.c, c.columns); i++)
                std::free(reinterpret_cast<void *>(calpitem(t.c, c.columns, i)));
            calpdestroy(t.c, c.columns);
            std::free(c.parameter);
        }
        std::free(d.substituted);
        std::free(d.executed);
        std::free(d.order_by);
        // Any of the three lists may still be null, as in tests that never call rewrite(), so both
        // the item loop and the destroy are guarded.
        for (ca_list *l : {d.where, d.start_with, d.having}) {
            for (int32_t i = 0; l && i < calpnitems(t.c, l); i++)
                std::free(reinterpret_cast<void *>(calpitem(t.c, l, i)));
            if (l)
                calpdestroy(t.c, l);
        }
    }
    // Takes one column for each query branch, in branch order. A clause of 0 means WHERE, 2 START
    // WITH and 3 HAVING; another value sets none of the three flags.
    void condition(const char *parameter, uint16_t op, std::vector<std::string> columns, int clause = 0)
    {
        ros_condition c{};
        c.columns = calpcreate(t.c, 0, nullptr);
        // Inserting at -2 keeps the vector's order, which the union test depends on: A1 goes with
        // the first branch and A2 with the second.
        for (const std::string &s : columns)
            calpinsert(t.c, c.columns, -2, reinterpret_cast<uintptr_t>(strdup(s.c_str())));
        c.parameter = strdup(parameter);
        c.op = op;
        c.where = clause == 0;
        c.start_with = clause == 2;
        c.having = clause == 3;
        // The record is copied with its pointers, so the vector's copy owns the list and the name
        // from here on.
        conditions.push_back(c);
    }
    // Gives "(none)" when no text was produced, since a std::string cannot be built from a null
    // pointer. A null order_by adds no ordering.
    std::string rewrite(const std::string &text, const char *order_by = nullptr)
    {
        // Texts of the previous call go first, because several tests rewrite more than once; on
        // the first call the pointers are null and free does nothing.
        std::free(d.substituted);
        std::free(d.executed);
        std::free(d.order_by);
        d.substituted = strdup(text.c_str());
        // Reset after the free, so a call that stores no text cannot leave the old pointer to be
        // read or freed a second time.
        d.executed = nullptr;
        d.order_by = order_by ? strdup(order_by) : nullptr;
        uint32_t rc = ymosins(t.session, t.c, &t.memory, nullptr, &d, static_cast<uint16_t>(conditions.size()),
                              conditions.empty() ? nullptr : conditions.data(), 0, nullptr, 0, nullptr);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failure is
        // recorded and the text is still returned.
        EXPECT_EQ(rc, 0u) << text;
        return d.executed ? d.executed : "(none)";
    }
};

TEST_F(Rewrite, ConditionsJoinTheWhereClause)
{
    condition("P1", ROS_OP_GT, {"X"});
    condition("P2", ROS_OP_NOT_EQ, {"Y"});
    // The parameter stands left of the operator, so ROS_OP_GT gives :P1 > X. The query's own
    // predicate is put in parentheses; an OR inside it would otherwise bind more loosely than the
    // added AND.
    EXPECT_EQ(rewrite("SELECT A FROM T WHERE B = 1"), "SELECT A FROM T  WHERE ( B = 1 ) AND ( :P1 > X) AND NOT( :P2 = Y) ");
    // With no predicate of its own the query gets the keyword, and the first condition follows
    // without a leading AND.
    EXPECT_EQ(rewrite("SELECT A FROM T"), "SELECT A FROM T  WHERE ( :P1 > X) AND NOT( :P2 = Y) ");
}

TEST_F(Rewrite, EveryOperatorText)
{
    // A negated code is its plain code plus 6: 0 and 6 are > and its negation, 5 and 11 are LIKE
    // and its negation.
    struct Case { uint16_t op; const char *text; } cases[] = {
        {0, "( :P > C) "}, {1, "( :P < C) "}, {2, "( :P = C) "}, {5, "( :P LIKE C) "},
        {6, "NOT( :P > C) "}, {7, "NOT( :P < C) "}, {8, "NOT( :P = C) "}, {11, "NOT( :P LIKE C) "},
    };
    for (const Case &k : cases) {
        // Each round queues one more condition, but roswhr gets only the last with a count of 1.
        // The address is taken anew through back(), as the vector may move when it grows.
        condition("P", k.op, {"C"});
        char *text = nullptr;
        uint16_t length = 0;
        EXPECT_EQ(roswhr(t.session, t.c, &t.memory, &conditions.back(), 1, &length, ROS_CLAUSE_WHERE, 0, &text), 0u);
        EXPECT_STREQ(text, k.text);
        // The length leaves out the terminating zero: "( :P > C) " counts 10.
        EXPECT_EQ(length, std::strlen(k.text));
        std::free(text);
        // Code 3 has no operator text, yet the call succeeds. As text still holds the freed
        // pointer here, the null check also shows that roswhr overwrites it.
        conditions.back().op = 3;
        EXPECT_EQ(roswhr(t.session, t.c, &t.memory, &conditions.back(), 1, &length, ROS_CLAUSE_WHERE, 0, &text), 0u);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(length, 0);
    }
}

TEST_F(Rewrite, ConditionWithoutTextStillCounts)
{
    condition("P1", ROS_OP_EQ, {"X"});
    condition("P2", 3, {"Y"});
    EXPECT_EQ(rewrite("SELECT A FROM T"), "SELECT A FROM T  WHERE ( :P1 = X) AND ");
}

TEST_F(Rewrite, EachUnionBranchTakesItsOwnColumn)
{
    condition("P", ROS_OP_EQ, {"A1", "A2"});
    // The trailing ORDER BY belongs to the whole union, so the second branch's condition has to go
    // in before it.
    EXPECT_EQ(rewrite("SELECT A1 FROM T1 UNION SELECT A2 FROM T2 WHERE C = 2 ORDER BY 1"),
              "SELECT A1 FROM T1  WHERE ( :P = A1)  UNION SELECT A2 FROM T2  WHERE ( C = 2 ) AND ( :P = A2)  ORDER BY 1");
}

TEST_F(Rewrite, BranchSelectListsGiveEachItemsExpressionWithoutItsAlias)
{
    // Expressions come back as their tokens joined by blanks, hence "e . deptno", while a string
    // literal is one token and keeps its inside.
    struct Case { const char *text; std::vector<std::vector<std::string>> branches; } cases[] = {
        {"SELECT e.deptno dno, ename FROM emp e", {{"e . deptno", "ename"}}},
        {"SELECT e.deptno AS dno, ename FROM emp e UNION SELECT d.deptno, dname || 'x' FROM dept d "
         "MINUS SELECT 10, 'y' FROM dual ORDER BY 1",
         {{"e . deptno", "ename"}, {"d . deptno", "dname || 'x'"}, {"10", "'y'"}}},
        {"( SELECT a FROM t ) UNION ALL SELECT b FROM u", {{"a"}, {"b"}}},
        {"SELECT * FROM t INTERSECT SELECT t.* FROM t", {{"*"}, {"t . *"}}},
    };
    for (const Case &k : cases) {
        std::vector<std::vector<std::string>> got;
        // Branches count from 0 and positions from 1. Growing with max keeps a call for a lower
        // index from shrinking what is already collected. Without captures the lambda converts to
        // a plain function pointer, so the result travels through user.
        auto collect = [](void *user, uint32_t branch, uint16_t position, const char *text) {
            auto &g = *static_cast<std::vector<std::vector<std::string>> *>(user);
            g.resize(std::max<size_t>(g.size(), branch + 1));
            g[branch].resize(std::max<size_t>(g[branch].size(), position));
            g[branch][position - 1] = text;
        };
        EXPECT_EQ(qm_branch_select_items(t.session, t.c, &t.memory, k.text, nullptr, 0, collect, &got), 0u) << k.text;
        EXPECT_EQ(got, k.branches) << k.text;
    }
    std::vector<std::vector<std::string>> none;
    EXPECT_NE(qm_branch_select_items(t.session, t.c, &t.memory, "SELECT FROM", nullptr, 0,
                                     [](void *, uint32_t, uint16_t, const char *) {}, &none), 0u);
}

TEST_F(Rewrite, CompoundSelectListsAreTheBranchListsAndNoneForOneQueryBlock)
{
    using Lists = std::vector<std::vector<std::string>>;
    auto collect = [](void *user, uint32_t branch, uint16_t position, const char *text) {
        auto &g = *static_cast<Lists *>(user);
        g.resize(std::max<size_t>(g.size(), branch + 1));
        g[branch].resize(std::max<size_t>(g[branch].size(), position));
        g[branch][position - 1] = text;
    };
    // Set words inside longer names, in quotes or in strings do not make a query compound, and
    // neither does a subquery; as operators they count in any letter case.
    struct Case { const char *text; bool compound; } cases[] = {
        {"SELECT e.deptno dno, ename FROM emp e", false},
        {"SELECT minus_one, union_id, \"UNION\", 'MINUS' FROM t WHERE x_except = 1", false},
        {"SELECT a FROM t WHERE b IN (SELECT c FROM u) ORDER BY 1", false},
        {"SELECT a FROM t union SELECT b FROM u", true},
        {"SELECT a FROM t Minus SELECT b FROM u", true},
        {"( SELECT a FROM t ) UNION ALL SELECT b FROM u INTERSECT SELECT c FROM v", true},
        {"SELECT a FROM t EXCEPT SELECT b FROM u", true},
    };
    for (const Case &k : cases) {
        Lists all, compound;
        // The full reading serves as the reference: the compound reading must return the same code
        // and, for a set operation, the same lists.
        const uint32_t r = qm_branch_select_items(t.session, t.c, &t.memory, k.text, nullptr, 0, collect, &all);
        EXPECT_EQ(qm_compound_select_items(t.session, t.c, &t.memory, k.text, nullptr, 0, collect, &compound), r)
            << k.text;
        if (k.compound)
            EXPECT_EQ(compound, all) << k.text;
        else
            EXPECT_TRUE(compound.empty()) << k.text;
        EXPECT_EQ(all.size() > 1, k.compound && r == 0) << k.text;
    }
    // A character no token begins with stops the tokenizer, which both tell alike; a parse
    // error of one query block is the caller's to ignore, and only the full reading parses.
    Lists none;
    const uint32_t stopped =
        qm_branch_select_items(t.session, t.c, &t.memory, "select a from t ` b", nullptr, 0, collect, &none);
    EXPECT_NE(stopped, 0u);
    EXPECT_EQ(qm_compound_select_items(t.session, t.c, &t.memory, "select a from t ` b", nullptr, 0, collect, &none),
              stopped);
    // With no set operator the broken select list is not parsed and gives 0; the dangling UNION in
    // the next text forces the parse and so its error.
    EXPECT_EQ(qm_compound_select_items(t.session, t.c, &t.memory, "SELECT FROM", nullptr, 0, collect, &none), 0u);
    EXPECT_NE(qm_compound_select_items(t.session, t.c, &t.memory, "SELECT FROM t UNION", nullptr, 0, collect, &none),
              0u);
    // All four readings share this list, so it also shows that no failed one called collect.
    EXPECT_TRUE(none.empty());
}

TEST_F(Rewrite, StartWithBeforeConnectBy)
{
    condition("P", ROS_OP_EQ, {"MGR"}, 2);
    // The query's START WITH comes out behind CONNECT BY, joined with the condition. The later
    // texts cover a query with CONNECT BY alone and one with neither clause.
    EXPECT_EQ(rewrite("SELECT E FROM T START WITH M IS NULL CONNECT BY PRIOR E = M"),
              "SELECT E FROM T  CONNECT BY PRIOR E = M START WITH ( M IS NULL ) AND ( :P = MGR) ");
    EXPECT_EQ(rewrite("SELECT E FROM T CONNECT BY PRIOR E = M"),
              "SELECT E FROM T  CONNECT BY PRIOR E = M START WITH ( :P = MGR) ");
    EXPECT_EQ(rewrite("SELECT E FROM T"), "SELECT E FROM T  START WITH ( :P = MGR) ");
}

TEST_F(Rewrite, HavingJoinsTheGroupBy)
{
    condition("P", ROS_OP_LT, {"COUNT(*)"}, 3);
    EXPECT_EQ(rewrite("SELECT D, COUNT(*) FROM T GROUP BY D HAVING SUM(S) > 1"),
              "SELECT D, COUNT(*) FROM T  GROUP BY D HAVING ( SUM(S) > 1 ) AND ( :P < COUNT(*)) ");
    // Only the clause that takes the condition is rebuilt: WHERE X = 1 keeps its form without
    // parentheses.
    EXPECT_EQ(rewrite("SELECT D, COUNT(*) FROM T WHERE X = 1 GROUP BY D"),
              "SELECT D, COUNT(*) FROM T  WHERE X = 1 GROUP BY D HAVING ( :P < COUNT(*)) ");
}

TEST_F(Rewrite, AddedOrderingGoesFirst)
{
    EXPECT_EQ(rewrite("SELECT A, B FROM T ORDER BY B DESC", "A"), "SELECT A, B FROM T  ORDER BY A , B DESC");
    // The terminator is dropped, as the added ORDER BY would otherwise stand behind it.
    EXPECT_EQ(rewrite("SELECT A, B FROM T;", "2"), "SELECT A, B FROM T  ORDER BY 2");
}

TEST_F(Rewrite, ClauseAfterACommentStaysOutsideIt)
{
    condition("P", ROS_OP_EQ, {"X"});
    // The newline that ends the comment has to survive, or the added WHERE would become part of
    // the comment.
    EXPECT_EQ(rewrite("SELECT A FROM T -- all rows\nWHERE B = 1"),
              "SELECT A FROM T -- all rows\n  WHERE ( B = 1 ) AND ( :P = X) ");
}

TEST_F(Rewrite, UnrewrittenTextIsACopy)
{
    EXPECT_EQ(rewrite("select a from t for update of a"), "select a from t for update of a");
}

TEST_F(Rewrite, OrderingBuilderDropsRepeatedKeys)
{
    ros_column a{}, b{};
    a.name = const_cast<char *>("A");
    b.name = const_cast<char *>("B");
    ros_column *columns[2] = {&a, &b};
    d.columns = columns;
    d.select_count = 2;
    // Keys are compared by the column they mean, by position or by name in any case. In "a, 1, b"
    // the 1 is dropped because a is already column 1. An expression such as upper(a), or a 7
    // beyond the two selected columns, matches none and passes through.
    struct Case { const char *ordering; const char *text; } cases[] = {
        {"2 DESC, 2", " ORDER BY  2 DESC "},
        {"2, B", " ORDER BY  2"},
        {"a, 1, b", " ORDER BY  a ,  b"},
        {"upper(a) , 7", " ORDER BY  upper(a) ,  7"},
    };
    for (const Case &k : cases) {
        char *text = nullptr;
        EXPECT_EQ(rosndord(t.session, t.c, &t.memory, &d, k.ordering, nullptr, &text), 0u) << k.ordering;
        EXPECT_STREQ(text, k.text) << k.ordering;
        std::free(text);
    }
    char *text = nullptr;
    EXPECT_EQ(rosndord(t.session, t.c, &t.memory, &d, "1 DESC 2", nullptr, &text), uint32_t(ROS_MSG_ORDER));
    // The array is local to the test while d lives on in the fixture, so the borrowed pointer is
    // taken out again.
    d.columns = nullptr;
}

TEST_F(Rewrite, OrderingBuilderAddsTheQuerysOwnKeys)
{
    ros_column a{}, b{};
    a.name = const_cast<char *>("A");
    b.name = const_cast<char *>("B");
    ros_column *columns[2] = {&a, &b};
    d.columns = columns;
    d.select_count = 2;
    ca_token_stream *tokens = nullptr;
    roa_node *tree = nullptr;
    ASSERT_EQ(rostkprs(t.session, t.c, &t.memory, "SELECT A, B FROM T ORDER BY a + 1 DESC, 1", 0, &tokens, &tree), 0u);
    roa_node *list = nullptr;
    roafnd(t.session, t.c, &t.memory, tree, ROA_K_EPL, &list);
    char *text = nullptr;
    // B leads and the query's keys follow. Although a + 1 mentions column a, it is an expression,
    // so the later 1 is not a repeat and stays. The list is a node inside the tree, which must
    // therefore outlive this call.
    EXPECT_EQ(rosndord(t.session, t.c, &t.memory, &d, "B", list, &text), 0u);
    EXPECT_STREQ(text, " ORDER BY  B ,  a+1 DESC ,  1");
    std::free(text);
    roafre(t.session, t.c, &t.memory, tree);
    cakpdestroy(t.c, tokens);
    d.columns = nullptr;
}

}  // namespace
