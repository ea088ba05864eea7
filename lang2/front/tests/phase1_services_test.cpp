// The services on a parsed unit's tree, over small trees made in the tree store: statement
// codes and body classes of each kind of unit, the identifier of a declaration, and the faults
// that wrong shapes raise.
#include "front.h"

#include "../../base/tests/engine_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Builds small trees by hand in a library unit of each test's own and checks what the
// classification services answer for them. The helpers make, link and sequence write nodes, child
// links and AS_LIST sequences into that unit, and unit_of, create_of, sql_of and labelled compose
// them into the shapes the services walk. A call under test goes through value, which hands the
// answer out by pointer and returns the number raised, so 0 means that no fault came. The tests
// then compare numbers from tables of shapes.
struct Phase1Services : EngineFixture {
    pl_library_unit *unit = nullptr;
    void SetUp() override
    {
        EngineFixture::SetUp();
        unit = new_unit("U");
    }
    uint32_t make(uint32_t kind) { return node(unit, kind); }
    void link(uint32_t from, uint32_t attribute, uint32_t to)
    {
        // In a helper ASSERT_EQ leaves the helper alone: the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(raised([&] { pip_store_nd(&ectx, &pl_diana, from, attribute, to); }), 0);
    }
    uint32_t sequence(uint32_t kind, const std::vector<uint32_t> &elements)
    {
        const uint32_t seq = make(kind);
        // This is EXPECT_EQ because ASSERT_EQ may not stand in a function that returns a value.
        EXPECT_EQ(raised([&] {
                      lis_cell *list = nullptr;
                      // Each new cell takes the list made so far as its tail, so the elements are
                      // walked backwards: {a, b} makes b's cell first and a's in front of it.
                      for (auto it = elements.rbegin(); it != elements.rend(); ++it)
                          list = lis_new_value_cell(&ectx, static_cast<lis_cell_store *>(ectx.list_cells), *it, list);
                      pip_store_ls(&ectx, &pl_diana, seq, AS_LIST, list);
                  }),
                  0);
        return seq;
    }
    uint32_t unit_of(uint32_t body)
    {
        const uint32_t root = make(D_COMP_U);
        link(root, A_UNIT_B, body);
        return root;
    }
    uint32_t create_of(uint32_t object_kind)
    {
        const uint32_t create = make(Q_CREATE);
        link(create, A_EXP, make(object_kind));
        return create;
    }
    uint32_t sql_of(uint32_t statement_kind)
    {
        const uint32_t sql = make(Q_SQL_ST);
        link(sql, A_STM, make(statement_kind));
        return sql;
    }
    uint32_t labelled(uint32_t statement)
    {
        // The label gets its statement alone, without the AS_ID names the parser adds; the
        // services asked here answer without them.
        const uint32_t label = make(D_LABELE);
        link(label, A_STM, statement);
        return label;
    }
    template <class Body>
    int32_t value(Body body, int32_t *out)
    {
        // When body raises, the assignment is not reached and *out keeps what the caller put
        // there, so callers give it a value first.
        return internal([&] { *out = static_cast<int32_t>(body()); });
    }
};

TEST_F(Phase1Services, StatementCodesAndBodyClassesOfEachUnit)
{
    // The code is asked of the body itself, the class of a D_COMP_U over it. INSERT and SAVEPOINT
    // differ in code (2 and 46) but share class 6, and a statement under one or two labels answers
    // with its own code.
    struct Case {
        const char *what;
        uint32_t body;
        int32_t code, body_class;
    } cases[] = {
        {"CREATE TABLE", create_of(Q_TABLE), 157, 1},
        {"CREATE VIEW", create_of(Q_VIEW), 171, 4},
        {"CREATE SEQUENCE", create_of(Q_SEQUE), 172, 3},
        {"CREATE SYNONYM", create_of(Q_SYNON), 173, 2},
        {"anonymous block", make(D_BLOCK), 168, 5},
        {"INSERT", sql_of(Q_INSERT), 2, 6},
        {"SAVEPOINT", sql_of(Q_SAVEPO), 46, 6},
        {"labelled IF", labelled(make(D_IF)), 159, 6},
        {"labelled labelled NULL", labelled(labelled(make(D_NULL_S))), 163, 6},
        {"package specification", make(D_P_DECL), 152, 7},
        {"package body", make(D_P_BODY), 151, 8},
        {"subprogram declaration", make(D_S_DECL), 155, 9},
        {"subprogram body", make(D_S_BODY), 154, 10},
        {"declaration", make(D_DECL), 170, 11},
    };
    for (const Case &c : cases) {
        int32_t code = 0, body_class = 0;
        EXPECT_EQ(value([&] { return ph1_kind_code(&ectx, c.body); }, &code), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        const uint32_t root = unit_of(c.body);
        EXPECT_EQ(value([&] { return ph2_unit_body_kind(&ectx, root); }, &body_class), 0) << c.what;
        EXPECT_EQ(body_class, c.body_class) << c.what;
    }
}

TEST_F(Phase1Services, ADeclarationOfATableRowIsATableUnit)
{
    // The variable has a type but no identifier, which is enough: a D_DECL that would be class 11
    // becomes class 1, as CREATE TABLE is, through the Q_TABLE in A_TYPE_S.
    const uint32_t var = make(D_VAR);
    link(var, A_TYPE_S, make(Q_TABLE));
    const uint32_t decl = make(D_DECL);
    link(decl, AS_ITEM, sequence(DS_ITEM, {var}));
    int32_t body_class = 0;
    EXPECT_EQ(value([&] { return ph2_unit_body_kind(&ectx, unit_of(decl)); }, &body_class), 0);
    EXPECT_EQ(body_class, 1);
}

TEST_F(Phase1Services, OnlyTheOperatorsSqlPrintsByNameAreBuiltInNames)
{
    // The text must match exactly, so "decode" and "DECODE " give 0, and the node must be a
    // D_DEF_OP, so a DI_FUNCT named DECODE gives 0 too.
    const struct {
        uint32_t kind;
        const char *text;
        int32_t expected;
    } cases[] = {
        {D_DEF_OP, "GREATEST", 1}, {D_DEF_OP, "LEAST", 1}, {D_DEF_OP, "DECODE", 1}, {D_DEF_OP, "=", 1},
        {D_DEF_OP, "GLB", 1},      {D_DEF_OP, "LUB", 1},   {D_DEF_OP, "!=", 1},     {D_DEF_OP, "+", 0},
        {D_DEF_OP, "decode", 0},   {D_DEF_OP, "DECODE ", 0}, {DI_FUNCT, "DECODE", 0},
    };
    for (const auto &c : cases) {
        const uint32_t n = make(c.kind);
        pip_store_tx(&ectx, &pl_diana, n, L_SYMREP, c.text);
        // No row expects -1, so a call that gives no answer cannot pass for a 0.
        int32_t got = -1;
        EXPECT_EQ(value([&] { return static_cast<int32_t>(ph2_is_builtin_name(&ectx, n)); }, &got), 0) << c.text;
        EXPECT_EQ(got, c.expected) << c.text << " of kind " << c.kind;
    }
}

TEST_F(Phase1Services, DeclarationIdentifiersAndTheirFaults)
{
    const uint32_t id = make(DI_VAR);
    const uint32_t var = make(D_VAR);
    link(var, AS_ID, sequence(DS_ID, {id}));
    const uint32_t decl = make(D_DECL);
    link(decl, AS_ITEM, sequence(DS_ITEM, {var}));
    int32_t got = 0;
    EXPECT_EQ(value([&] { return ph2_decl_id(&ectx, decl); }, &got), 0);
    EXPECT_EQ(static_cast<uint32_t>(got), id);

    // The same D_VAR twice will do, since the fault is about the number of items and not about
    // what they are.
    const uint32_t two = make(D_DECL);
    link(two, AS_ITEM, sequence(DS_ITEM, {var, var}));
    const uint32_t not_var = make(D_DECL);
    link(not_var, AS_ITEM, sequence(DS_ITEM, {make(D_IF)}));
    const uint32_t two_ids = make(D_VAR);
    link(two_ids, AS_ID, sequence(DS_ID, {id, make(DI_VAR)}));
    struct Fault {
        const char *what;
        int32_t number;
        // The calls are kept as functions so that they raise inside value, one at a time; building
        // the table runs none of them.
        std::function<int32_t()> body;
    } faults[] = {
        {"a D_DECL of two declarations", 1502, [&] { return static_cast<int32_t>(ph2_decl_id(&ectx, two)); }},
        {"a D_DECL of no D_VAR", 1503, [&] { return static_cast<int32_t>(ph2_decl_id(&ectx, not_var)); }},
        {"a D_VAR of two identifiers", 1504, [&] { return static_cast<int32_t>(ph2_decl_id(&ectx, two_ids)); }},
        {"another kind", 1505, [&] { return static_cast<int32_t>(ph2_decl_id(&ectx, make(D_IF))); }},
        {"CREATE of another object", 1509, [&] { return static_cast<int32_t>(ph1_kind_code(&ectx, create_of(D_IF))); }},
        {"SQL of another statement", 1508, [&] { return static_cast<int32_t>(ph1_kind_code(&ectx, sql_of(Q_COMMIT))); }},
        {"body of another kind", 1510, [&] { return static_cast<int32_t>(ph1_kind_code(&ectx, make(D_EXIT))); }},
        {"root that is no D_COMP_U", 1601, [&] { return static_cast<int32_t>(ph2_unit_body_kind(&ectx, make(D_BLOCK))); }},
        {"unit of CREATE of another object", 1602,
         [&] { return static_cast<int32_t>(ph2_unit_body_kind(&ectx, unit_of(create_of(D_IF)))); }},
        {"unit of another body", 1603, [&] { return static_cast<int32_t>(ph2_unit_body_kind(&ectx, unit_of(make(Q_EXP)))); }},
    };
    for (const Fault &f : faults) {
        int32_t ignored = 0;
        EXPECT_EQ(value(f.body, &ignored), f.number) << f.what;
    }
}

TEST_F(Phase1Services, KindPredicatesAndBuiltinNames)
{
    // These two predicates take a kind code and need no tree; those further down take the context
    // and a node, so nodes are made for them.
    EXPECT_TRUE(tre_is_expr_kind(D_BINARY));
    EXPECT_TRUE(tre_is_expr_kind(Q_SUBQUE));
    EXPECT_FALSE(tre_is_expr_kind(D_IF));
    EXPECT_TRUE(tre_is_named_kind(QI_CURSO));
    EXPECT_FALSE(tre_is_named_kind(DI_VAR));
    const uint32_t var = make(DI_VAR), proc = make(DI_PROC), call = make(D_P_CALL), op = make(D_DEF_OP);
    EXPECT_TRUE(tre_is_object_kind(&ectx, var));
    EXPECT_FALSE(tre_is_object_kind(&ectx, proc));
    EXPECT_TRUE(tre_is_target_kind(&ectx, var));
    EXPECT_TRUE(tre_is_call_kind(&ectx, call));
    EXPECT_FALSE(tre_is_call_kind(&ectx, var));
    EXPECT_TRUE(tre_is_overloadable_kind(&ectx, proc));
    EXPECT_TRUE(tre_is_name_kind(&ectx, op));
    EXPECT_FALSE(tre_is_name_kind(&ectx, var));
    // One node is written again for each text, so every round also shows that the answer follows
    // the text the node holds now. "greatest" checks that case counts.
    for (const char *text : {"GREATEST", "!=", "DECODE", "greatest", "MAX"}) {
        ASSERT_EQ(raised([&] { pip_store_tx(&ectx, &pl_diana, op, L_SYMREP, text); }), 0);
        const bool builtin = std::string(text) == "GREATEST" || std::string(text) == "!=" || std::string(text) == "DECODE";
        EXPECT_EQ(ph2_builtin_name_code(&ectx, op), builtin ? 1 : 0) << text;
    }
    // This node was given no text at all, and the answer is still 0 and no fault.
    EXPECT_EQ(ph2_builtin_name_code(&ectx, proc), 0);
}

} // namespace
