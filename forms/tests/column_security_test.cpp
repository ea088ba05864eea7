// Column security of a block. On a SQLite file, dictionary views made as tables: a public
// synonym leads to another user's table, whose per-column update privileges keep one item
// updateable and mark the other not. On the PostgreSQL server named by QUENDAL_PG, the
// database's own object view: the user's own table restricts nothing, an unknown one all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "db.h"
#include "forms/test_host.h"
#include "ickds.h"
#include "iffix.h"
#include "ifksql.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"

namespace {

// Each test runs with one engine context logged on to the database its parameter names, four
// dictionary tables filled there, and one block whose three items form a ring. A test arranges the
// privilege rows or the block's table name, calls ifksec_column_security and reads the outcome
// from the items' flags. SetUp must connect before it can create tables, and TearDown goes the
// other way, ending with the logoff. The flags are not reset between two calls in one test, so a
// later expectation builds on what the earlier call left.
struct ColumnSecurity : ::testing::TestWithParam<std::string> {
    forms_contexts f;
    forms_scratch scratch;
    pifgc c = nullptr;
    upi_logon_area lda{};
    char clerk[6] = "clerk";
    // Each item names the next: QTY leads to NOTE and NOTE to LABEL. The link from LABEL back to
    // QTY is made in SetUp.
    iffi_item label{"LABEL", 0, nullptr}, note{"NOTE", 0, &label}, qty{"QTY", 0, &note};
    ifbk block{"ORDERS", 0, 0x100, &qty, nullptr};
    ifbk_runtime rt;
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        // The engine's current run is the fixture's own, so a test that writes f.run.block changes
        // what a trigger sees through context->current_run.
        c->current_run = &f.run;
        std::string database;
        if (GetParam() == "sqlite") {
            database = "sqlite:" + scratch.path("dictionary.db");
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            // A skip here leaves out the test body but not TearDown, which then finds no
            // connection and returns early.
            if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
            database = "pg:" + std::string(pg);
        }
        const std::string user = "quendal@" + database;
        ASSERT_EQ(upilon(&lda, user.c_str(), -1, "", 0, 0), 0);
        c->common->connection = &lda;
        icgc_set_flags(c->common, ICGC_CONNECTED);
        c->common->user_name = clerk;
        ASSERT_EQ(ifzmac_init_frames(c), 0);
        // On a PostgreSQL server the tables of a run that was cut short would still stand, and the
        // creates below would fail on them.
        for (const char *t : {"ALL_OBJECTS", "ALL_SYNONYMS", "TABLE_PRIVILEGES", "COLUMN_PRIVILEGES"})
            run_sql(std::string("drop table if exists ") + t);
        run_sql("create table ALL_OBJECTS (OWNER varchar(30), OBJECT_NAME varchar(30), OBJECT_TYPE varchar(20))");
        run_sql("create table ALL_SYNONYMS (SYNONYM_NAME varchar(30), OWNER varchar(30), TABLE_NAME varchar(30), "
                "TABLE_OWNER varchar(30))");
        run_sql("create table TABLE_PRIVILEGES (TABLE_NAME varchar(30), OWNER varchar(30), UPDATE_PRIV varchar(1))");
        run_sql("create table COLUMN_PRIVILEGES (TABLE_NAME varchar(30), OWNER varchar(30), COLUMN_NAME varchar(30), "
                "UPDATE_PRIV varchar(1))");
        // CLERK owns only MINE. The name ORDERS therefore goes through the PUBLIC synonym to
        // BOSS.ORDERS, whose column rows allow QTY and refuse NOTE. TABLE_PRIVILEGES stays empty;
        // each test adds the row it needs.
        run_sql("insert into ALL_OBJECTS values ('BOSS', 'ORDERS', 'TABLE')");
        run_sql("insert into ALL_OBJECTS values ('PUBLIC', 'ORDERS', 'SYNONYM')");
        run_sql("insert into ALL_OBJECTS values ('CLERK', 'MINE', 'TABLE')");
        run_sql("insert into ALL_SYNONYMS values ('ORDERS', 'PUBLIC', 'ORDERS', 'BOSS')");
        run_sql("insert into COLUMN_PRIVILEGES values ('ORDERS', 'BOSS', 'QTY', 'Y')");
        run_sql("insert into COLUMN_PRIVILEGES values ('ORDERS', 'BOSS', 'NOTE', 'N')");
        ASSERT_EQ(upicom(&lda), 0);
        // Closes the item ring; the block is likewise a ring of one.
        label.next = &qty;
        block.next = &block;
        block.runtime = &rt;
        rt.table = "orders";
        // QTY and NOTE start as updateable base-table items, so a refusal shows as a change. LABEL
        // gets neither flag, to show that the check leaves such items alone.
        qty.iffi_flg |= IFFI_BASE_TABLE | IFFI_UPDATE_NULL;
        note.iffi_flg |= IFFI_BASE_TABLE | IFFI_UPDATE_NULL;
    }
    void TearDown() override
    {
        // The name points at an array the context does not own. In the server test that array is
        // local to the body and already gone by now.
        c->common->user_name = nullptr;
        if (!lda.connection) return;
        ifzmac_pop_all_frames(c);
        // The rollback comes before the drops: PostgreSQL refuses further statements in a
        // transaction where one has failed, until it is rolled back.
        upirol(&lda);
        for (const char *t : {"ALL_OBJECTS", "ALL_SYNONYMS", "TABLE_PRIVILEGES", "COLUMN_PRIVILEGES"})
            run_sql(std::string("drop table if exists ") + t);
        upicom(&lda);
        ifkdb_free_state(c);
        upilof(&lda);
        c->common->connection = nullptr;
    }
    void run_sql(const std::string &text)
    {
        ifkzqn_node node{};
        int32_t error = 0;
        ifkzqn_run_statement(c, &node, text.c_str(), int32_t(text.size()), nullptr, nullptr, nullptr, nullptr,
                             nullptr, &error, IFKZ_KIND_OTHER);
        ifkzqn_cursor_reset(c, &node, 2, 1);
    }
    static bool updateable(const iffi_item &item)
    {
        // All three conditions count: the no-update mark is clear and both bits are set. A false
        // result alone does not tell which one failed, so a test that cares about the mark checks
        // it separately.
        return !(item.iffi_flg & IFFI_NO_UPDATE) && (item.iffi_flg & 0x40) && (item.iffi_flg & 0x80);
    }
};

TEST_P(ColumnSecurity, PerColumnPrivilegesMarkTheItemsTheUserMayNotUpdate)
{
    if (GetParam() != "sqlite") GTEST_SKIP() << "the fixture's dictionary tables are for SQLite";
    const uint32_t label_before = label.iffi_flg;
    // Only a privilege row other than 'A' or 'G' makes the check go column by column.
    run_sql("insert into TABLE_PRIVILEGES values ('ORDERS', 'BOSS', 'S')");
    // "orders" resolves to BOSS.ORDERS, the 'S' row sends the check to the columns, and there QTY
    // has 'Y' and NOTE has 'N'.
    EXPECT_EQ(ifksec_column_security(c, &block, 0), 0);
    EXPECT_TRUE(updateable(qty));
    EXPECT_FALSE(updateable(note));
    EXPECT_TRUE(note.iffi_flg & IFFI_NO_UPDATE);
    EXPECT_EQ(label.iffi_flg, label_before);  // not a base-table item
}

TEST_P(ColumnSecurity, WholeTablePrivilegeOwnTableNoPrivilegeAndNoConnection)
{
    if (GetParam() != "sqlite") GTEST_SKIP() << "the fixture's dictionary tables are for SQLite";
    // The column row that refuses NOTE is still there, but 'A' covers the whole table and the
    // column rows no longer matter.
    run_sql("insert into TABLE_PRIVILEGES values ('ORDERS', 'BOSS', 'A')");
    EXPECT_EQ(ifksec_column_security(c, &block, 0), 0);
    EXPECT_TRUE(updateable(qty) && updateable(note));
    // The user's own table: nothing restricted, whatever the privilege views say.
    rt.table = "clerk.mine";
    EXPECT_EQ(ifksec_column_security(c, &block, 1), 0);
    EXPECT_TRUE(updateable(qty) && updateable(note));
    // Another user's table with no privilege row: no item may be updated.
    run_sql("delete from TABLE_PRIVILEGES");
    // QTY is refused too, although its column row still says 'Y': without a table row the column
    // rows give nothing.
    rt.table = "ORDERS";
    EXPECT_EQ(ifksec_column_security(c, &block, 0), 0);
    EXPECT_FALSE(updateable(qty));
    EXPECT_FALSE(updateable(note));
    // With no connection the check returns 1 instead of 0. The pointer is put back because
    // TearDown runs its statements through it.
    c->common->connection = nullptr;
    EXPECT_EQ(ifksec_column_security(c, &block, 0), 1);
    c->common->connection = &lda;
}

// The block's ON-COLUMN-SECURITY trigger replaces the dictionary check, run with the block
// as the current block; the command reaches it through ENFORCE_COLUMN_SECURITY (-80).
TEST_P(ColumnSecurity, TheBlocksTriggerDecides)
{
    if (GetParam() != "sqlite") GTEST_SKIP() << "the fixture's dictionary tables are for SQLite";
    struct seen {
        ifbk *current = nullptr;
        int32_t kind = 0;
    } s;
    // The lambda captures nothing, so that it converts to a plain function pointer; what it sees
    // goes out through trigger_data. A call of another kind returns -1 and records nothing.
    rt.trigger = [](pifgc context, ifbk *, int32_t kind, iffi_item *, void *data) -> int32_t {
        auto *w = static_cast<seen *>(data);
        if (kind != 45) return -1;
        w->current = context->current_run->block;
        w->kind = kind;
        return 7;
    };
    rt.trigger_data = &s;
    // No block is current beforehand, so the block the trigger records can only have been set by
    // the check, which must also put the null back afterwards.
    f.run.block = nullptr;
    EXPECT_EQ(ifksec_column_security(c, &block, 0), 7);
    EXPECT_EQ(s.current, &block);
    EXPECT_EQ(f.run.block, nullptr);
    // TABLE_PRIVILEGES is empty here, which in the dictionary check would refuse both items. That
    // they stay updateable shows the trigger ran in its place.
    EXPECT_TRUE(updateable(qty) && updateable(note));

    // The command is given no block of its own, so the run's current block supplies it. The
    // trigger's 7 then arrives in the frame's status, while the command itself returns 1.
    f.run.block = &block;
    ifzmac_trigger_entry entry{41, 0, nullptr};
    ifmc *frame = ifdff_push_frame(c, IFMC_INTERACTIVE, &entry, nullptr, 0);
    ASSERT_NE(frame, nullptr);
    ifmi step{};
    step.ifmi_ccd = -80;
    EXPECT_EQ(ifzmac_builtin_command(c, frame, &step), 1);
    EXPECT_EQ(frame->status, 7);
    // f is declared before block and so is destroyed after it; the run must not keep a pointer to
    // a block that is gone.
    f.run.block = nullptr;
}

TEST_P(ColumnSecurity, TheServersOwnObjectView)
{
    if (GetParam() != "pg") GTEST_SKIP() << "the server's own dictionary";
    // The process id keeps test runs sharing one server from meeting on the same table name.
    const std::string table = "forms_cs" + std::to_string(getpid());
    // The tables SetUp made have to go first, so that the check meets the server's own object view
    // instead of them.
    for (const char *t : {"ALL_OBJECTS", "ALL_SYNONYMS", "TABLE_PRIVILEGES", "COLUMN_PRIVILEGES"})
        run_sql(std::string("drop table if exists ") + t);
    run_sql("create table " + table + " (qty integer, note varchar(20))");
    ASSERT_EQ(upicom(&lda), 0);
    char owner[] = "quendal";
    c->common->user_name = owner;
    rt.table = table.c_str();
    EXPECT_EQ(ifksec_column_security(c, &block, 0), 0);
    EXPECT_TRUE(updateable(qty) && updateable(note));
    // The table exists, but not under this owner, so the lookup finds nothing and both items are
    // refused.
    const std::string elsewhere = "nobody." + table;
    rt.table = elsewhere.c_str();
    EXPECT_EQ(ifksec_column_security(c, &block, 0), 0);
    EXPECT_FALSE(updateable(qty));
    EXPECT_FALSE(updateable(note));
    // The create was committed, so TearDown's rollback would not remove this table; it is dropped
    // and committed here.
    run_sql("drop table " + table);
    upicom(&lda);
}

// Each test is instantiated for both databases, and each body skips the one it is not written for.
INSTANTIATE_TEST_SUITE_P(Databases, ColumnSecurity, ::testing::Values("sqlite", "pg"));

}  // namespace
