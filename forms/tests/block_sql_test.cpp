// A block's own SQL run on SQLite and on the PostgreSQL server named by QUENDAL_PG: the
// statement texts, engine cursors, query-by-example, locking against a second session and
// commit, each checked against what sqlite3 or psql then sees in the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "ifksql.h"
#include "ifbkf.h"
#include "ifkcu_window.h"
#include "ifkupd_records.h"
#include "ifkupd_relocate.h"
#include "ifkzqn.h"
#include "ifrlf.h"
#include "ifzmac.h"
#include "iffix.h"
#include "ickds.h"
#include "iffrf_values.h"
#include "irm.h"
#include "ifzgch_properties.h"
#include "precomp.h"
#include "process_end.h"
#include "run_command.h"
#include "wait_until.h"

namespace {

std::string run(const std::string &command)
{
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "<no pipe>";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

struct item_desc {
    const char *name;
    uint32_t flags;
    int32_t datatype = ICT_CHAR;
    const char *mask = nullptr;
};

// A block over one table: its items in a ring whose head is the block's ROWID item (used
// only in UNIQUE_KEY mode).
struct test_block {
    test_block(const std::string &table_name, const std::vector<item_desc> &descs, bool rowid)
        : table(table_name)
    {
        for (const item_desc &s : descs) {
            items.push_back(std::make_unique<iffi_item>(iffi_item{s.name, 0, nullptr}));
            iffi_item &i = *items.back();
            i.iffi_flg |= s.flags;
            i.datatype = s.datatype;
            i.mask = s.mask;
            i.width = 40;
        }
        items.push_back(std::make_unique<iffi_item>(iffi_item{"ROWID", 0, nullptr}));
        items.back()->iffi_flg = IFFI_ROWID;
        items.back()->column = "ROWID";
        items.back()->width = 40;
        for (size_t k = 0; k < items.size(); ++k) items[k]->iffi_fdn = static_cast<int32_t>(k);
        std::vector<iffi_item *> ring{items.back().get()};
        for (size_t k = 0; k < descs.size(); ++k) ring.push_back(items[k].get());
        for (size_t k = 0; k < ring.size(); ++k) ring[k]->next = ring[(k + 1) % ring.size()];
        block.name = "B";
        block.items = ring.front();
        block.next = &block;
        block.runtime = &rt;
        rt.table = table.c_str();
        rt.key_mode = rowid ? IFBK_UNIQUE_KEY : IFBK_PRIMARY_KEY;
        rt.item_count = static_cast<int32_t>(items.size());
        rt.query_record.values.resize(items.size());
        rt.trigger = [](pifgc, ifbk *b, int32_t kind, iffi_item *, void *data) -> int32_t {
            auto *self = static_cast<test_block *>(data);
            self->fired.push_back(kind);
            const auto found = std::find_if(self->triggers.begin(), self->triggers.end(),
                                            [&](const std::pair<int32_t, int32_t> &t) { return t.first == kind; });
            (void)b;
            return found == self->triggers.end() ? -1 : found->second;
        };
        rt.trigger_data = this;
    }
    ~test_block()
    {
        if (engine) ifkupd_close_block_cursors(engine, &block);
        if (engine) ifkupd_set_block_where(engine, &block, nullptr);
        for (ifrc_record *r : rt.records) delete r;
        for (ifrc_record *r : rt.pending) delete r;
        for (ifrc_record *r : rt.deletes)
            if (std::find(rt.records.begin(), rt.records.end(), r) == rt.records.end()) delete r;
    }
    iffi_item *item(const char *name)
    {
        for (auto &i : items)
            if (std::string(i->name) == name) return i.get();
        return nullptr;
    }
    // A new record with values (empty text: NULL) for the items in order.
    ifrc_record *add_record(const std::vector<std::string> &values)
    {
        auto *r = new ifrc_record;
        r->values.resize(items.size());
        for (size_t k = 0; k < values.size(); ++k) {
            r->values[k].text = values[k];
            r->values[k].present = !values[k].empty();
            r->values[k].iffr_flg = 0x2;
        }
        rt.records.push_back(r);
        return r;
    }
    void criterion(const char *name, const std::string &text)
    {
        iffr_value &v = rt.query_record.values[static_cast<size_t>(item(name)->iffi_fdn)];
        v.text = text;
        v.present = true;
        v.iffr_flg = 0x1;
    }
    void clear_criteria()
    {
        for (iffr_value &v : rt.query_record.values) v = iffr_value{};
    }
    // The value of an item in each record.
    std::vector<std::string> column(const char *name)
    {
        std::vector<std::string> out;
        for (ifrc_record *r : rt.records) out.push_back(r->values[static_cast<size_t>(item(name)->iffi_fdn)].text);
        return out;
    }
    void change(ifrc_record *r, const char *name, const std::string &text)
    {
        iffr_value &v = r->values[static_cast<size_t>(item(name)->iffi_fdn)];
        v.text = text;
        v.present = !text.empty();
        ifkupd_mark_changed(engine, &block, r, item(name));
    }
    std::string table;
    std::vector<std::unique_ptr<iffi_item>> items;
    ifbk block{};
    ifbk_runtime rt;
    std::vector<int32_t> fired;
    std::vector<std::pair<int32_t, int32_t>> triggers;  // kind, status of the test's own bodies
    pifgc engine = nullptr;
};

// The text a block statement of a template builds for a record.
std::string built(pifgc c, test_block &t, int32_t number, ifrc_record *record)
{
    ifkr keys{}, select{};
    ifksql_dml_columns(c, &t.block, number, &keys, nullptr);
    select.ifkr_flg = IFKR_ITEMS | IFKR_BASE;
    ifkr_start(c, &select, &t.block, nullptr);
    t.rt.statement_record = record;
    ifksql_begin_statement(c, 64, 64);
    std::string out;
    if (ifksql_build(c, number, &select, &keys, &t.block, record) == 0) out = c->ifgc_csq->buffer;
    ifksql_pop_statement(c);
    return out;
}

std::string cursor_text(ifbk_runtime &rt, int32_t which)
{
    ifkzqn_record *r = rt.cursors[which].record;
    return r && r->text ? std::string(r->text, static_cast<size_t>(r->length)) : std::string();
}

// One engine and one session on each database: a SQLite file and the PostgreSQL server.
struct Forms : ::testing::TestWithParam<std::string> {
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        std::string database;
        if (GetParam() == "sqlite") {
            sqlite_file = scratch.path("forms.db");
            database = "sqlite:" + sqlite_file;
            check = "sqlite3 " + sqlite_file + " ";
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
            pg_connect = pg;
            database = "pg:" + pg_connect;
            check = "psql \"" + pg_connect + "\" -qAtc ";
        }
        const std::string user = "quendal@" + database;
        ASSERT_EQ(upilon(&lda, user.c_str(), -1, "", 0, 0), 0);
        c->common->connection = &lda;
        icgc_set_flags(c->common, ICGC_CONNECTED);
        c->common->connection_identity = 1;
        char banner[256];
        upivsn(&lda, banner, sizeof banner);
        ickds_detect_db_kind(c->common, banner, nullptr);
        form.blocks = nullptr;
        c->ifgc_cfm = &form;
    }
    void TearDown() override
    {
        if (!c) return;
        ifkdb_free_state(c);
        // The session ends first: its open transaction would hold the tables against the drop.
        if (lda.connection) {
            upirol(&lda);
            upilof(&lda);
        }
        c->common->connection = nullptr;
        for (const std::string &t : tables) sql("drop table if exists " + t);
    }
    // A table of this test process (tests run in parallel on one server).
    std::string make_table(const std::string &columns)
    {
        const std::string name = "forms_b" + std::to_string(getpid()) + "_" + std::to_string(tables.size());
        tables.push_back(name);
        sql("drop table if exists " + name);
        EXPECT_EQ(sql("create table " + name + " (" + columns + ")"), "") << columns;
        return name;
    }
    std::string sql(const std::string &text) { return run(check + "\"" + text + "\""); }
    void use(test_block &t)
    {
        t.engine = c;
        form.blocks = &t.block;
    }
    forms_contexts f;
    forms_scratch scratch;
    pifgc c = nullptr;
    iffm form{};
    upi_logon_area lda{};
    std::string sqlite_file, check, pg_connect;
    std::vector<std::string> tables;
};

TEST_P(Forms, BlockStatementsAndTheirEffects)
{
    const std::string t = make_table("a varchar(20), b varchar(20)");
    sql("insert into " + t + " values ('one', 'uno')");
    test_block b(t, {{"A", IFFI_BASE_TABLE}, {"B", IFFI_BASE_TABLE}}, true);
    use(b);
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0), 0) << c->last_message;
    ASSERT_EQ(b.rt.records.size(), 1u);
    EXPECT_EQ(iftmnu_last(c)->text, "SELECT A,B,ROWID FROM " + t + " ");
    ifrc_record *one = b.rt.records[0];
    EXPECT_FALSE(one->values[2].text.empty());  // its row address
    EXPECT_EQ(built(c, b, 8, one), "SELECT A,B FROM " + t + " WHERE ROWID=:1 FOR UPDATE OF A NOWAIT");
    EXPECT_EQ(built(c, b, 0, one), "SELECT /*+ first_rows */ 0 FROM " + t + " WHERE ROWID !=:1");

    // An update by row address and an insert named after its columns.
    ASSERT_EQ(ifkupd_begin_change(c, &b.block, one, b.item("B"), 1, 1, 1), 0) << c->last_message;
    b.change(one, "B", "eins");
    ifrc_record *two = b.add_record({"two", "dos"});
    ifkupd_mark_changed(c, &b.block, two, b.item("A"));
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message << " " << c->last_error;
    EXPECT_EQ(cursor_text(b.rt, IFBK_UPDATE_CURSOR), "UPDATE " + t + " SET A=:1,B=:2 WHERE ROWID=:3");
    EXPECT_EQ(cursor_text(b.rt, IFBK_INSERT_CURSOR), "INSERT INTO " + t + "(A,B) VALUES (:A,:B)");
    EXPECT_EQ(sql("select a || '=' || b from " + t + " order by a"), "one=eins\ntwo=dos");
    EXPECT_NE(std::string(c->last_message).find("2 records"), std::string::npos) << c->last_message;
    // Nothing left to post: the commit says so.
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0);
    EXPECT_STREQ(c->last_message, "No changes to save.");
}

TEST_P(Forms, PrimaryKeyStatementsFollowTheValues)
{
    const std::string t = make_table("k1 integer, k2 integer, v varchar(10)");
    sql("insert into " + t + " values (null, 2, 'gone'); insert into " + t + " values (1, 2, 'kept')");
    test_block b(t, {{"K1", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"K2", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY},
                     {"V", IFFI_BASE_TABLE}},
                 false);
    use(b);
    b.rt.key_mode = IFBK_PRIMARY_KEY;
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0x20000000), 0) << c->last_message;
    ASSERT_EQ(b.rt.records.size(), 2u);
    ifrc_record *gone = b.rt.records[0]->values[0].present ? b.rt.records[1] : b.rt.records[0];
    EXPECT_EQ(built(c, b, 12, gone), "DELETE FROM " + t + " WHERE K1 IS NULL AND K2=:1");
    b.rt.deletes.push_back(gone);
    b.rt.records.erase(std::find(b.rt.records.begin(), b.rt.records.end(), gone));
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message << " " << c->last_error;
    EXPECT_EQ(cursor_text(b.rt, IFBK_DELETE_CURSOR), "DELETE FROM " + t + " WHERE K1 IS NULL AND K2=:1");
    // The text depends on which key is empty, so it is not kept for the next record.
    EXPECT_FALSE(b.rt.cursors[IFBK_DELETE_CURSOR].record->state & IFKZ_TEMPLATE_CURRENT);
    EXPECT_EQ(sql("select v from " + t), "kept");
}

TEST_P(Forms, ChangedColumnsChooseTheirText)
{
    const std::string t = make_table("k integer, a varchar(10), b varchar(10)");
    for (int k = 1; k <= 5; ++k) sql("insert into " + t + " values (" + std::to_string(k) + ", 'a', 'b')");
    test_block b(t, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}, {"B", IFFI_BASE_TABLE}}, false);
    use(b);
    b.rt.update_changed_columns = 1;
    b.rt.order_by = "k";
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0x20000000), 0) << c->last_message;
    ASSERT_EQ(b.rt.records.size(), 5u);
    const struct {
        const char *item;
        const char *text;  // the UPDATE's text once posted
    } steps[] = {{"A", "UPDATE T SET A=:1 WHERE K=:2"},
                 {"B", "UPDATE T SET B=:1 WHERE K=:2"},
                 {"A", "UPDATE T SET A=:1 WHERE K=:2"},
                 {"A", "UPDATE T SET A=:1 WHERE K=:2"},
                 {nullptr, nullptr}};
    for (size_t k = 0; k < 5; ++k) {
        ifrc_record *r = b.rt.records[k];
        ASSERT_EQ(ifkupd_begin_change(c, &b.block, r, b.item("A"), 1, 1, 1), 0) << c->last_message;
        if (steps[k].item)
            b.change(r, steps[k].item, "x" + std::to_string(k));
        else
            ifkupd_mark_changed(c, &b.block, r, b.item("K"));  // no base-table column changed
        r->values[0].iffr_flg = 0;
        int32_t posted = 0;
        b.rt.updates = {r};
        ASSERT_EQ(ifkcom_post_updates(c, &b.block, &posted), 0) << c->last_message;
        std::string text = cursor_text(b.rt, IFBK_UPDATE_CURSOR);
        text.replace(text.find(t), t.size(), "T");
        if (steps[k].text) {
            EXPECT_EQ(text, steps[k].text) << k;
            EXPECT_EQ(posted, 1) << k;
        } else {
            EXPECT_EQ(posted, 0) << "a record without a changed column is not posted";
        }
    }
    upicom(&lda);
    EXPECT_EQ(sql("select k || a || b from " + t + " order by k"), "1x0b\n2ax1\n3x2b\n4x3b\n5ab");
}

TEST_P(Forms, EngineCursorsNumbersAndTheKeptCache)
{
    ifkzqn_close_cursors(c, 1, 256);
    int32_t status = 0;
    ifkzqn_node *node = ifkzqn_find_sql_cursor(c, &status, -1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->record->number, 1001);
    EXPECT_EQ(ifkzqn_find_sql_cursor(c, &status, 1001), node);
    EXPECT_EQ(ifkzqn_find_sql_cursor(c, &status, 4242), nullptr);
    EXPECT_EQ(status, 3114);
    // Classification: the first word in any case; FOR UPDATE in any case marks a lock.
    const struct {
        const char *text;
        uint16_t kind;
    } kinds[] = {{"Select 1 from dual", IFKZ_KIND_QUERY},
                 {"select a from t for update", IFKZ_KIND_FOR_UPDATE},
                 {"select 'for update' from dual", IFKZ_KIND_QUERY},
                 {"UPDATE t set a = 1", IFKZ_KIND_UPDATE},
                 {"insert into t values (1)", IFKZ_KIND_INSERT},
                 {"delete from t", IFKZ_KIND_DELETE},
                 {"begin null; end;", IFKZ_KIND_OTHER}};
    for (const auto &k : kinds) {
        ASSERT_EQ(ifkzqn_prepare_statement(c, node, k.text, 0, IFKZ_KIND_UNKNOWN, IFKZ_MODE_OWNED, 0), 0);
        EXPECT_EQ(node->record->kind, k.kind) << k.text;
    }
    ifkzqn_cursor_reset(c, node, 2, 1);
    // Twenty-two cursors given back: twenty-one wait in the cache, the last is closed.
    ifkzqn_node nodes[22]{};
    for (ifkzqn_node &n : nodes) ASSERT_EQ(ifkzqn_open_cursor(c, &n, 0, &status), 0);
    const int32_t cached = ifkzqn_cursor_cache(c)->kept_count;
    for (ifkzqn_node &n : nodes) ifkzqn_cursor_reset(c, &n, 2, 1);
    EXPECT_EQ(ifkzqn_cursor_cache(c)->kept_count, 21);
    EXPECT_LE(cached, 1);
    // A reconnection makes every kept cursor stale: the next open takes none of them.
    icgc_bump_generation(c->common);
    ifkzqn_node fresh{};
    ASSERT_EQ(ifkzqn_open_cursor(c, &fresh, 0, &status), 0);
    EXPECT_EQ(ifkzqn_cursor_cache(c)->kept_count, 0);
    ifkzqn_cursor_reset(c, &fresh, 2, 1);
}


// Rows of a query table: key, amount, a word for the case-insensitive item, a word for the
// plain one and a day of January 2024 with a time.
struct query_row {
    int k;
    std::string n, c, e, d;
};
std::vector<query_row> query_rows()
{
    const char *words[] = {"ab", "AB", "aB", "Abc", "xyz", "abd", "b", "O'Hara", "Ab%", "zz"};
    std::vector<query_row> rows;
    for (int k = 1; k <= 40; ++k) {
        char n[32], d[32];
        std::snprintf(n, sizeof n, "%d.%02d", (k * 37) % 250 - 50, (k * 13) % 100);
        std::snprintf(d, sizeof d, "2024-01-%02d %02d:%02d:00", k % 5 + 3, (k * 7) % 24, (k * 11) % 60);
        rows.push_back({k, n, words[k % 10], words[(k * 3) % 10], d});
    }
    return rows;
}

// The keys a Python model of the table selects with a predicate over n, c, e and d.
std::string model_keys(const std::vector<query_row> &rows, const std::string &predicate)
{
    std::string data = "[";
    for (const query_row &r : rows) {
        std::string c = r.c, e = r.e;
        for (std::string *w : {&c, &e}) {
            for (size_t at = w->find('\''); at != std::string::npos; at = w->find('\'', at + 2)) w->replace(at, 1, "\\'");
        }
        data += "(" + std::to_string(r.k) + "," + r.n + ",'" + c + "','" + e + "','" + r.d + "'),";
    }
    data += "]";
    const std::string script = "import datetime\nrows = " + data +
                               "\nprint(' '.join(str(k) for (k, n, c, e, d) in rows if " + predicate + "))";
    const std::string file = "/tmp/forms_model_" + std::to_string(getpid()) + ".py";
    FILE *out = std::fopen(file.c_str(), "w");
    std::fputs(script.c_str(), out);
    std::fclose(out);
    const std::string keys = run("python3 " + file);
    std::remove(file.c_str());
    return keys;
}

TEST_P(Forms, QueryByExampleMatchesAModel)
{
    const std::string t = "forms_q" + std::to_string(getpid());
    tables.push_back(t);
    iccd_execute_text(c->common, ("drop table " + t).c_str(), nullptr);
    ASSERT_EQ(iccd_execute_text(c->common,
                                ("create table " + t + " (k integer, n number(10,2), c varchar2(20), e varchar2(20), d date)")
                                    .c_str(),
                                nullptr),
              0);
    const std::vector<query_row> rows = query_rows();
    for (const query_row &r : rows) {
        std::string c_text = r.c, e_text = r.e;
        for (std::string *w : {&c_text, &e_text}) {
            for (size_t at = w->find('\''); at != std::string::npos; at = w->find('\'', at + 2)) w->insert(at, "'");
        }
        const std::string insert = "insert into " + t + " values (" + std::to_string(r.k) + ", " + r.n + ", '" + c_text +
                                   "', '" + e_text + "', to_date('" + r.d + "', 'YYYY-MM-DD HH24:MI:SS'))";
        ASSERT_EQ(iccd_execute_text(c->common, insert.c_str(), nullptr), 0) << insert;
    }
    upicom(&lda);
    if (GetParam() == "sqlite") {
        ASSERT_EQ(iccd_execute_text(c->common, "PRAGMA case_sensitive_like=ON", nullptr), 0);
    }
    test_block b(t, {{"K", IFFI_BASE_TABLE, ICT_INT}, {"N", IFFI_BASE_TABLE, ICT_NUMBER},
                     {"C", IFFI_BASE_TABLE | IFFI_CASE_INSENSITIVE}, {"E", IFFI_BASE_TABLE},
                     {"D", IFFI_BASE_TABLE, ICT_DATETIME, "DD-MON-YYYY HH24:MI:SS"}},
                 true);
    use(b);
    b.rt.order_by = "k";
    b.rt.array_size = 7;
    const struct {
        const char *item;
        const char *criterion;
        const char *where;      // after the table name
        const char *predicate;  // the model's
    } cases[] = {
        {"C", "ab", " WHERE ( UPPER(C) = 'AB' and (C LIKE 'ab%' or C LIKE 'aB%' or C LIKE 'Ab%' or C LIKE 'AB%'))",
         "c.upper() == 'AB'"},
        {"N", ">= 100", " WHERE (N>= :1)", "n >= 100"},
        {"N", "> '100'", " WHERE (N> '100')", "n > 100"},
        {"N", "-13.13", " WHERE (N=:1)", "n == -13.13"},
        {"E", "A%", " WHERE (E LIKE 'A%')", "e.startswith('A')"},
        {"E", "O'H%", " WHERE (E LIKE 'O''H%')", "e.startswith(\"O'H\")"},
        {"E", "O'Hara", " WHERE (E=:1)", "e == \"O'Hara\""},
        {"E", "x'; delete from t; --", " WHERE (E=:1)", "False"},
        {"D", "05-JAN-2024", " WHERE (D between :1 and :2)", "d.startswith('2024-01-05')"},
        {"C", "12", " WHERE (C=:1)", "c == '12'"},
    };
    for (const auto &k : cases) {
        b.clear_criteria();
        b.criterion(k.item, k.criterion);
        const std::string expected = model_keys(rows, k.predicate);
        // A query that finds no row answers that none was shown.
        ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0x20000000), expected.empty() ? 1 : 0)
            << k.criterion << ": " << c->last_message;
        EXPECT_EQ(iftmnu_last(c)->text, "SELECT K,N,C,E,D,ROWID FROM " + t + k.where + " order by k") << k.criterion;
        std::string keys;
        for (const std::string &key : b.column("K")) keys += (keys.empty() ? "" : " ") + key;
        EXPECT_EQ(keys, expected) << k.criterion;
    }
    // The last query's bound values are kept as literals.
    b.clear_criteria();
    b.criterion("E", "O'Hara");
    b.criterion("N", ">= 100");
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0), 0);
    const iftmnu_last_query &last = *iftmnu_last(c);
    ASSERT_EQ(last.offsets.size(), 3u);
    EXPECT_EQ(last.offsets[0], 2u);
    EXPECT_EQ(last.literals.substr(last.offsets[1]), "'O''Hara'");
    // Criteria that are more than one condition, or a literal and more, are refused, and the
    // table keeps its rows.
    for (const char *refused : {"#= 1; delete from " , "#= 1 -- comment", "#= 1) or (1 = 1", "= 'a' or 'b' = 'b'",
                                "= 'open"}) {
        b.clear_criteria();
        b.criterion("E", refused);
        EXPECT_NE(iftmnu_execute_query(c, &b.block, 0), 0) << refused;
        EXPECT_EQ(c->ifgc_csq, nullptr) << "the statement is popped";
    }
    b.clear_criteria();
    b.criterion("N", "#between 10 and (20)");
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0x20000000), 0) << c->last_message;
    std::string keys;
    for (const std::string &key : b.column("K")) keys += (keys.empty() ? "" : " ") + key;
    EXPECT_EQ(keys, model_keys(rows, "10 <= n <= 20"));
    EXPECT_EQ(sql("select count(*) from " + t), "40");
    // COUNT_QUERY binds the same criteria.
    b.clear_criteria();
    b.criterion("C", "ab");
    ASSERT_EQ(iftmnu_count_query(c, &b.block), 0) << c->last_message << " " << c->last_error;
    const std::string ab = model_keys(rows, "c.upper() == 'AB'");
    EXPECT_EQ(b.rt.query_hits, static_cast<int32_t>(std::count(ab.begin(), ab.end(), ' ') + 1));
}

// The operator's scripted answers to the keep-waiting question: one per question asked.
struct scripted_answers {
    std::vector<int32_t> answers;
    std::vector<std::string> asked;
    static int32_t keep_waiting(pifgc, const char *question, void *data)
    {
        auto *self = static_cast<scripted_answers *>(data);
        self->asked.push_back(question);
        const size_t k = self->asked.size() - 1;
        return k < self->answers.size() ? self->answers[k] : 2;
    }
};

TEST_P(Forms, LockingComparesWithASecondSession)
{
    const std::string t = make_table("k integer, a varchar(10)");
    sql("insert into " + t + " values (1, 'x'); insert into " + t + " values (2, 'y'); insert into " + t +
        " values (3, 'z')");
    // By primary key: PostgreSQL's row address moves when another session updates the row.
    test_block b(t, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}}, false);
    use(b);
    b.rt.order_by = "k";
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0x20000000), 0) << c->last_message;
    ASSERT_EQ(b.rt.records.size(), 3u);
    upicom(&lda);
    // Another session changes the first row and deletes the second.
    sql("update " + t + " set a = 'other' where k = 1");
    sql("delete from " + t + " where k = 2");
    EXPECT_EQ(ifkupd_begin_change(c, &b.block, b.rt.records[0], b.item("A"), 1, 1, 1), 2);
    EXPECT_STREQ(b.rt.records[0]->failed_item, "A");
    EXPECT_NE(std::string(c->last_message).find("item A differs"), std::string::npos) << c->last_message;
    EXPECT_FALSE(b.rt.records[0]->flags & IFRC_LOCKED);
    // The failure is kept for the error report: the item, its value and the question's text.
    const ifbk_failure *failure = ifbk_failure_state(c);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->item, b.item("A"));
    EXPECT_EQ(failure->value, "x");
    EXPECT_NE(failure->message.find("changed by another user"), std::string::npos) << failure->message;
    EXPECT_EQ(c->failing_item, nullptr) << "the pending failure is reset once stored";
    EXPECT_EQ(ifkupd_begin_change(c, &b.block, b.rt.records[1], b.item("A"), 1, 1, 1), 1);
    EXPECT_STREQ(c->last_message, "The record was deleted by another user.");
    EXPECT_EQ(failure->item, nullptr);
    EXPECT_FALSE(failure->has_value);
    upirol(&lda);
    // A row another open transaction holds: the operator is asked after the second and the
    // fourth attempt, and stops at the fourth.
    const bool pg = GetParam() == "pg";
    const std::string hold =
        pg ? "psql \"" + pg_connect + "\" -qAtc \"begin; select k from " + t +
                 " where k = 3 for update; select pg_sleep(4); commit\""
           : "sqlite3 " + sqlite_file + " \"begin immediate; update " + t + " set a = 'z' where k = 3;\" \".system sleep 4\" \"commit;\"";
    const int holder = std::atoi(run_command(hold + " > /dev/null 2>&1 & echo $!").c_str());
    ASSERT_GT(holder, 0);
    // The other session holds the row once a third cannot take it at once (PostgreSQL), or
    // once it has gone on to its pause (SQLite, whose lock a probe would itself take).
    const std::string probe = "psql \"" + pg_connect + "\" -qAtc \"begin; select k from " + t +
                              " where k = 3 for update nowait; rollback\" > /dev/null 2>&1";
    auto held = [&] {
        return pg ? std::system(probe.c_str()) != 0 : !run_command("pgrep -P " + std::to_string(holder)).empty();
    };
    bool taken = false;
    for (int i = 0; i < 2000 && !(taken = held()) && process_running(holder); ++i)
        usleep(10000);
    ASSERT_TRUE(taken) << "the other session never took the row";
    scripted_answers operator_answers{{1, 2}, {}};
    ifz_operator_answers = {scripted_answers::keep_waiting, nullptr, &operator_answers};
    EXPECT_EQ(ifkupd_begin_change(c, &b.block, b.rt.records[2], b.item("A"), 1, 1, 1), 1);
    ifz_operator_answers = {nullptr, nullptr, nullptr};
    ASSERT_EQ(operator_answers.asked.size(), 2u);
    EXPECT_NE(operator_answers.asked[0].find("(2 attempts)"), std::string::npos) << operator_answers.asked[0];
    EXPECT_NE(operator_answers.asked[1].find("(4 attempts)"), std::string::npos) << operator_answers.asked[1];
    EXPECT_STREQ(c->last_message, "Unable to reserve the record for update or delete.");
    // The database's own word on the busy row.
    EXPECT_NE(failure->database_code, 0);
    EXPECT_FALSE(failure->message.empty());
    ASSERT_TRUE(wait_for_process_end(holder));
    // Once the other session is done the row locks and the change goes through.
    ASSERT_EQ(ifkupd_begin_change(c, &b.block, b.rt.records[2], b.item("A"), 1, 1, 1), 0) << c->last_message;
    EXPECT_TRUE(b.rt.records[2]->flags & IFRC_LOCKED);
    b.change(b.rt.records[2], "A", "mine");
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    EXPECT_EQ(sql("select a from " + t + " where k = 3"), "mine");
}

TEST_P(Forms, RowsOfAQueryForUpdateComeLocked)
{
    const std::string t = make_table("k integer, a varchar(10)");
    sql("insert into " + t + " values (1, 'x'); insert into " + t + " values (2, 'y')");
    test_block b(t, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}}, false);
    use(b);
    b.rt.order_by = "k";
    b.rt.marks |= 0x40;
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0x10000000 | 0x20000000), 0) << c->last_message;
    ASSERT_EQ(b.rt.records.size(), 2u);
    for (ifrc_record *r : b.rt.records) EXPECT_TRUE(r->flags & IFRC_LOCKED);
    // The select holds the rows: a change locks nothing more (no ON-LOCK) and posts.
    b.fired.clear();
    ASSERT_EQ(ifkupd_begin_change(c, &b.block, b.rt.records[0], b.item("A"), 1, 1, 1), 0) << c->last_message;
    EXPECT_EQ(std::count(b.fired.begin(), b.fired.end(), 52), 0);
    if (GetParam() == "pg") {
        EXPECT_NE(run(check + "\"select k from " + t + " where k = 2 for update nowait\"").find("could not obtain lock"),
                  std::string::npos);
    }
    b.change(b.rt.records[0], "A", "mine");
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    EXPECT_EQ(sql("select a from " + t + " where k = 1"), "mine");
    // After the commit the rows are free again, and so are the records.
    EXPECT_FALSE(b.rt.records[1]->flags & IFRC_LOCKED);
}

TEST_P(Forms, ExpressionsAndTheLastErrorGoThroughTheDatabase)
{
    test_block b(make_table("k integer"), {{"K", IFFI_BASE_TABLE}}, false);
    use(b);
    c->current_run = &f.run;
    f.run.block = &b.block;
    ifrc_record *record = b.add_record({""});
    char value[64];
    int32_t length = sizeof value;
    ASSERT_EQ(ifz_eval_expression(c, "upper('ab') || 'c'", value, &length, record, b.item("K")), 0) << c->last_error;
    EXPECT_STREQ(value, "ABc");
    EXPECT_EQ(length, 3);
    // ON-SEQUENCE-NUMBER takes the place of the database's answer.
    b.triggers = {{60, 0}};
    b.fired.clear();
    length = sizeof value;
    EXPECT_EQ(ifz_eval_expression(c, "1", value, &length, record, b.item("K")), 2011);
    EXPECT_EQ(b.fired, std::vector<int32_t>{60});
    b.triggers.clear();

    // "derror": nothing to show gives its message; a failed statement shows the server's text.
    c->last_error[0] = '\0';
    c->last_message[0] = '\0';
    c->last_issued = -1;
    EXPECT_EQ(ifkint_show_last_error(c), 0);
    EXPECT_EQ(c->last_issued, 55);
    length = sizeof value;
    EXPECT_NE(ifz_eval_expression(c, "no_such_function_here(1)", value, &length, record, b.item("K")), 0);
    EXPECT_EQ(length, 0);
    const std::string error = c->last_error;
    EXPECT_NE(error.find("no_such_function_here"), std::string::npos) << error;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ifkint_show_last_error(c), 0);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Database Error\nError: " + error), std::string::npos) << shown;
    f.run.block = nullptr;
}

TEST_P(Forms, RecordsAreShownCreatedAndRemovedInTheBlock)
{
    const std::string t = make_table("k integer, a varchar(10)");
    sql("insert into " + t + " values (1, 'w'); insert into " + t + " values (2, 'x'); insert into " + t +
        " values (3, 'y'); insert into " + t + " values (4, 'z')");
    test_block b(t, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}}, false);
    use(b);
    b.rt.order_by = "k";
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0), 0) << c->last_message;
    ASSERT_EQ(b.column("K"), (std::vector<std::string>{"1"}));
    ifrc_record *const here = b.rt.current;
    ifbk *const block_was = c->current_run->block;
    // Two more rows, and the cursor stays where it was.
    ifrc_record *first = nullptr;
    EXPECT_EQ(ifrg_fetch_records(c, &b.block, 2, &first), 0);
    EXPECT_EQ(b.column("K"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(first, b.rt.records[1]);
    EXPECT_EQ(b.rt.current, here);
    for (ifrc_record *r : b.rt.records) EXPECT_EQ((r->flags & 0x200) != 0, r == here) << "cached mark";
    EXPECT_EQ(c->current_run->block, block_was);
    // The rest ends the query; after that there is nothing to fetch.
    EXPECT_EQ(ifrg_fetch_records(c, &b.block, 0, &first), 1);
    EXPECT_EQ(first, b.rt.records[3]);
    EXPECT_FALSE(b.rt.persistent & 0x1);
    EXPECT_EQ(ifrg_fetch_records(c, &b.block, 0, &first), 1);
    EXPECT_EQ(first, nullptr);

    // A removed record waiting to be deleted is deleted by the commit; a new one taken out
    // with its pending status cleared is never inserted.
    ifrc_record *doomed = b.rt.records[1];
    EXPECT_EQ(ifrg_remove_record_deleted(c, &b.block, doomed, 2), 0);
    EXPECT_EQ(b.column("K"), (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_EQ(b.rt.changed, 1);
    ifrc_record *fresh = ifrg_create_record_at(c, &b.block, b.rt.records[0], 1, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(b.rt.records[1], fresh);
    EXPECT_EQ(b.rt.current, here);
    fresh->values[0].text = "9", fresh->values[0].present = true;
    ASSERT_EQ(ifdff_set_record_status(c, fresh, &b.block, 2, IFDFF_INSERT), 0);
    EXPECT_EQ(b.rt.changed, 2);
    EXPECT_EQ(ifrg_remove_record_cleared(c, &b.block, fresh, 2), 0);
    EXPECT_EQ(b.rt.changed, 1);
    EXPECT_TRUE(b.rt.inserts.empty());
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    EXPECT_EQ(sql("select k from " + t + " order by k"), "1\n3\n4");
}

// A block keeps few records in memory: the others live only in the record buffer file and are
// read back whenever they are used, changed or posted; with many rows, from the file itself as
// well as from what the manager still holds back for it.
TEST_P(Forms, RecordsOutOfMemoryAreReadBackFromTheRecordBufferFile)
{
    for (const int count : {25, 3000}) {
        SCOPED_TRACE(count);
        const std::string t = make_table("k integer, a varchar(20), n varchar(10)");
        sql("insert into " + t + " with recursive g(x) as (select 1 union all select x + 1 from g where x < " +
            std::to_string(count) +
            ") select x, 'row ''' || x || '''', case when x % 5 = 0 then null else 'n' || x end from g");
        test_block b(t, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}, {"N", IFFI_BASE_TABLE}},
                     false);
        use(b);
        b.rt.order_by = "k";
        b.rt.array_size = 5;
        b.block.records_buffered = 5;
        ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0), 0) << c->last_message;
        ifrc_record *first = nullptr;
        EXPECT_EQ(ifrg_fetch_records(c, &b.block, 0, &first), 1);
        ASSERT_EQ(b.rt.records.size(), size_t(count));
        int32_t in_memory = 0, out = 0;
        ifrc_buffer_counts(&b.block, &in_memory, &out);
        EXPECT_EQ(in_memory + out, count);
        EXPECT_GT(out, count / 2) << "most records are out of memory";
        ASSERT_NE(b.rt.record_class, nullptr);
        EXPECT_NE(b.rt.record_class->swapped.head, nullptr) << "images in the record buffer file";
        if (count > 25) {
            EXPECT_GT(uint64_t(count) * b.rt.record_class->slot_size, uint64_t(1) << 19)
                << "past the write-behind buffer";
        }
        uint32_t code = 0;
        const char *text = nullptr, *file = nullptr;
        irmerr(c->records, &code, &text, &file);
        EXPECT_EQ(code, 0u) << (text ? text : "");

        // Every value read back equals the database's row, nulls and quotes included.
        auto rows_of = [&] {
            std::string got;
            for (ifrc_record *r : b.rt.records) {
                if (!got.empty()) got += "\n";
                got += r->values[0].text + "|" + r->values[1].text + "|" + (r->values[2].present ? r->values[2].text : "");
            }
            return got;
        };
        EXPECT_EQ(rows_of(), sql("select k, a, n from " + t + " order by k"));
        EXPECT_FALSE(b.rt.records[4]->values[2].present);
        EXPECT_TRUE(b.rt.records[4]->values[2].iffr_flg & 0x10) << "null when fetched";

        // A change made to a record that was out survives its going out again, and posts.
        ifrc_buffer_trim(c, &b.block);
        ifrc_record *changed = b.rt.records[1];
        ASSERT_EQ(ifkupd_begin_change(c, &b.block, changed, b.item("A"), 1, 1, 1), 0) << c->last_message;
        b.change(changed, "A", "changed");
        ifrc_buffer_trim(c, &b.block);
        ifrc_buffer_counts(&b.block, &in_memory, &out);
        EXPECT_LE(in_memory, 5);
        EXPECT_EQ(changed->values[1].text, "changed");
        ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
        EXPECT_EQ(sql("select a from " + t + " where k = 2"), "changed");
        EXPECT_EQ(rows_of(), sql("select k, a, n from " + t + " order by k"));

        // A record that goes leaves the buffer; the rest still read back.
        delete b.rt.records[20];
        b.rt.records.erase(b.rt.records.begin() + 20);
        ifrc_buffer_counts(&b.block, &in_memory, &out);
        EXPECT_EQ(in_memory + out, count - 1);
        EXPECT_EQ(b.rt.records.back()->values[1].text, "row '" + std::to_string(count) + "'");
    }
}

// A record the engine makes at a place carries the mark of an engine-made record until the
// operator enters it; the repair after a rollback, which walks the posted records, leaves it be.
TEST_P(Forms, AnEngineMadeRecordKeepsItsMarkUntilItIsEntered)
{
    const std::string t = make_table("k integer, a varchar(10)");
    test_block b(t, {{"K", IFFI_BASE_TABLE}, {"A", IFFI_BASE_TABLE}}, true);
    use(b);
    ifrc_record *first = b.add_record({"1", "x"});
    ifrc_record *made = ifrg_create_record_at(c, &b.block, first, 1, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->flags & (IFRC_ENGINE_CREATED | 0x2), IFRC_ENGINE_CREATED | 0x2);
    EXPECT_EQ(ifdff_record_status(c, made, &b.block), IFDFF_NEW);
    ifkcom_repair_records(c, &form);
    EXPECT_TRUE(made->flags & IFRC_ENGINE_CREATED) << "not a posted record";
    EXPECT_EQ(made->status, 0);
    b.change(made, "K", "2");
    EXPECT_FALSE(made->flags & IFRC_ENGINE_CREATED);
    EXPECT_EQ(ifdff_record_status(c, made, &b.block), IFDFF_INSERT);
    // A place made without defaults and trigger (where a fetched row goes) is not marked.
    EXPECT_FALSE(ifrg_create_record_at(c, &b.block, made, 2, 0)->flags & IFRC_ENGINE_CREATED);
}

TEST_P(Forms, CommitPostsBlocksUnderOneSavepoint)
{
    const std::string t1 = make_table("k integer, a varchar(10)");
    const std::string t2 = make_table("k integer, a varchar(10)");
    const std::string t3 = make_table("k integer, a varchar(10) not null");
    sql("insert into " + t1 + " values (1, 'gone'); insert into " + t1 + " values (2, 'old')");
    test_block b1(t1, {{"K", IFFI_BASE_TABLE}, {"A", IFFI_BASE_TABLE}}, true);
    test_block b2(t2, {{"K", IFFI_BASE_TABLE}, {"A", IFFI_BASE_TABLE}}, true);
    test_block b3(t3, {{"K", IFFI_BASE_TABLE}, {"A", IFFI_BASE_TABLE}}, true);
    use(b1);
    b2.engine = b3.engine = c;
    b1.block.next = &b2.block;
    b2.block.next = &b3.block;
    b3.block.next = &b1.block;
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0);
    EXPECT_STREQ(c->last_message, "No changes to save.");
    b1.rt.order_by = "k";
    ASSERT_EQ(iftmnu_execute_query(c, &b1.block, 0x20000000), 0) << c->last_message;
    ASSERT_EQ(b1.rt.records.size(), 2u);
    // One delete, one update and one insert in the first block, an insert in the second and a
    // failing insert (a NULL into a NOT NULL column) in the third.
    ifrc_record *gone = b1.rt.records[0];
    ASSERT_EQ(ifkupd_begin_change(c, &b1.block, gone, nullptr, 1, 1, 0), 0);
    b1.rt.deletes.push_back(gone);
    b1.rt.records.erase(b1.rt.records.begin());
    ASSERT_EQ(ifkupd_begin_change(c, &b1.block, b1.rt.records[0], b1.item("A"), 1, 1, 1), 0);
    b1.change(b1.rt.records[0], "A", "new");
    b1.change(b1.add_record({"3", ""}), "A", "added");
    b2.change(b2.add_record({"1", ""}), "A", "two");
    b3.add_record({"1", "fine"});
    ifrc_record *failing = b3.add_record({"2", ""});
    b3.change(b3.rt.records[0], "A", "fine");
    b3.change(failing, "K", "2");
    EXPECT_NE(ifkcom_post_and_commit(c, 1), 0);
    EXPECT_EQ(c->savepoints, 0);
    ifkcom_state *state = ifkcom_form_state(c);
    EXPECT_EQ(state->failed_block, &b3.block);
    EXPECT_EQ(state->failed_record, failing);
    EXPECT_EQ(state->failed_position, 2);
    EXPECT_EQ(b3.rt.current, failing);
    upicom(&lda);
    EXPECT_EQ(sql("select k || a from " + t1 + " order by k"), "1gone\n2old");
    EXPECT_EQ(sql("select count(*) from " + t2), "0");
    EXPECT_EQ(sql("select count(*) from " + t3), "0");
    // Mended, the same records post: deletes, then updates, then inserts.
    b3.change(failing, "A", "mended");
    b1.fired.clear();
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message << " " << c->last_error;
    std::vector<int32_t> posts;
    for (int32_t kind : b1.fired)
        if (kind == 65 || kind == 76 || kind == 69) posts.push_back(kind);
    EXPECT_EQ(posts, (std::vector<int32_t>{65, 76, 69}));
    EXPECT_EQ(sql("select k || a from " + t1 + " order by k"), "2new\n3added");
    EXPECT_EQ(sql("select k || a from " + t3 + " order by k"), "1fine\n2mended");
    EXPECT_NE(std::string(c->last_message).find("6 records"), std::string::npos) << c->last_message;
}

TEST_P(Forms, WithoutSavepointsARollbackIsWhole)
{
    const std::string t = make_table("k integer, a varchar(10) not null");
    test_block b(t, {{"K", IFFI_BASE_TABLE}, {"A", IFFI_BASE_TABLE}}, true);
    use(b);
    // A kind without savepoints: the posts of this attempt are all undone, and the operator is
    // told so.
    ic_dbkind_set(c->common, nullptr, 0, 8);
    ASSERT_TRUE(ickds_db_capabilities(c->common) & ICKDS_NO_SAVEPOINTS);
    b.change(b.add_record({"1", ""}), "A", "fine");
    b.change(b.add_record({"2", ""}), "K", "2");
    EXPECT_NE(ifkcom_post_and_commit(c, 1), 0);
    EXPECT_NE(std::string(c->common->console.message).find("whole transaction was rolled back"), std::string::npos)
        << c->common->console.message;
    EXPECT_EQ(sql("select count(*) from " + t), "0");
    ic_dbkind_set(c->common, nullptr, 0, IC_DBKIND_QUENDAL);
}

TEST_P(Forms, AFailedRollbackRefusesEveryPost)
{
    if (GetParam() != "pg") GTEST_SKIP() << "ending the session from outside needs the server";
    const std::string t = make_table("k integer, a varchar(10)");
    test_block b(t, {{"K", IFFI_BASE_TABLE}, {"A", IFFI_BASE_TABLE}}, true);
    use(b);
    int32_t pid = 0, error = 0;
    int16_t indicator = 0;
    ASSERT_EQ(ifkzqn_select_into(c, nullptr, "select pg_backend_pid() from dual", 0, nullptr, &pid, 4, &indicator,
                                 &error, UPI_INTEGER),
              0);
    upicom(&lda);
    // PRE-INSERT ends the session from outside once the savepoint stands.
    static std::string kill;
    kill = check + "\"select pg_terminate_backend(" + std::to_string(pid) + ")\" > /dev/null";
    b.rt.trigger = [](pifgc, ifbk *, int32_t kind, iffi_item *, void *) -> int32_t {
        if (kind != 82) return -1;
        return std::system(kill.c_str()) == 0 ? 0 : 1;
    };
    b.change(b.add_record({"1", ""}), "A", "lost");
    EXPECT_NE(ifkcom_post_and_commit(c, 1), 0);
    EXPECT_TRUE(ifkcom_form_state(c)->marks & 0x20);
    for (int32_t commit : {1, 0}) {
        EXPECT_EQ(ifkcom_post_and_commit(c, commit), 2);
        EXPECT_STREQ(c->last_message,
                     "The state of the transaction is unknown after a failed rollback: changes cannot be posted.");
    }
}

// What the server ran for this session, from the cluster's log (the folder the connect
// string's host names, as scripts/pg lays it out): the statements logged for a process id.
std::vector<std::string> logged_statements(const std::string &connect, int32_t pid, size_t from)
{
    std::vector<std::string> out;
    const size_t at = connect.find("host=");
    if (at == std::string::npos) return out;
    const std::string host = connect.substr(at + 5, connect.find(' ', at) - at - 5);
    FILE *log = std::fopen((host + "/server.log").c_str(), "r");
    if (!log) return out;
    std::fseek(log, static_cast<long>(from), SEEK_SET);
    char line[8192];
    const std::string mark = "[" + std::to_string(pid) + "] LOG:  ";
    while (std::fgets(line, sizeof line, log)) {
        const std::string text = line;
        const size_t m = text.find(mark);
        if (m == std::string::npos) continue;
        const size_t colon = text.find(": ", m + mark.size());
        if (colon != std::string::npos) out.push_back(text.substr(colon + 2, text.size() - colon - 3));
    }
    std::fclose(log);
    return out;
}

size_t log_size(const std::string &connect)
{
    const size_t at = connect.find("host=");
    const std::string host = connect.substr(at + 5, connect.find(' ', at) - at - 5);
    FILE *log = std::fopen((host + "/server.log").c_str(), "r");
    if (!log) return 0;
    std::fseek(log, 0, SEEK_END);
    const size_t size = static_cast<size_t>(std::ftell(log));
    std::fclose(log);
    return size;
}

TEST_P(Forms, TheServerRunsOneSelectAndPostsInOrder)
{
    if (GetParam() != "pg") GTEST_SKIP() << "the statement log is the server's";
    const std::string t = make_table("k integer, a varchar(30)");
    sql("insert into " + t + " values (1, 'one'); insert into " + t + " values (2, 'two')");
    int32_t pid = 0, error = 0;
    int16_t indicator = 0;
    ASSERT_EQ(ifkzqn_select_into(c, nullptr, "select pg_backend_pid() from dual", 0, nullptr, &pid, 4, &indicator,
                                 &error, UPI_INTEGER),
              0);
    if (iccd_execute_text(c->common, "SET log_statement = 'all'", nullptr) != 0) GTEST_SKIP() << "not a superuser";
    const size_t from = log_size(pg_connect);
    if (from == 0) GTEST_SKIP() << "no server log beside the socket";
    test_block b(t, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}}, false);
    use(b);
    b.rt.order_by = "k";
    b.criterion("A", "x'; delete from t; --");
    EXPECT_EQ(iftmnu_execute_query(c, &b.block, 0x20000000), 1) << "no row has that text";
    b.clear_criteria();
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0x20000000), 0);
    ASSERT_EQ(b.rt.records.size(), 2u);
    ifrc_record *gone = b.rt.records[0];
    ASSERT_EQ(ifkupd_begin_change(c, &b.block, gone, nullptr, 1, 1, 0), 0);
    b.rt.deletes.push_back(gone);
    b.rt.records.erase(b.rt.records.begin());
    ASSERT_EQ(ifkupd_begin_change(c, &b.block, b.rt.records[0], b.item("A"), 1, 1, 1), 0);
    b.change(b.rt.records[0], "A", "changed");
    b.change(b.add_record({"3", ""}), "A", "new");
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    // The server's log collector writes the session's lines after it has run them; its COMMIT,
    // the last, is there once they all are.
    ASSERT_TRUE(wait_until([&] {
        const std::vector<std::string> logged = logged_statements(pg_connect, pid, from);
        return std::find(logged.begin(), logged.end(), "COMMIT") != logged.end();
    })) << "the server's log never showed the commit";
    // Of what the session ran, the statements that name the table, by their first word (a
    // query may run as a COPY or a cursor of its SELECT behind the interface's savepoint).
    std::vector<std::string> kinds;
    size_t criterion_statements = 0;
    for (std::string statement : logged_statements(pg_connect, pid, from)) {
        if (statement.find(t) == std::string::npos) continue;
        for (char &ch : statement) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (const char *prefix : {"SAVEPOINT UPI_S; ", "COPY (", "DECLARE "})
            if (statement.rfind(prefix, 0) == 0) statement.erase(0, std::strlen(prefix));
        if (statement.find("DELETE FROM T") != std::string::npos) criterion_statements += 1000;
        if (statement.find("(A=$1)") != std::string::npos) ++criterion_statements;
        kinds.push_back(statement.substr(0, statement.find(' ')));
    }
    // The criterion ran as one SELECT with its text bound, never as statement text.
    EXPECT_EQ(criterion_statements, 1u);
    std::vector<std::string> posts;
    for (const std::string &k : kinds)
        if (k == "DELETE" || k == "UPDATE" || k == "INSERT") posts.push_back(k);
    EXPECT_EQ(posts, (std::vector<std::string>{"DELETE", "UPDATE", "INSERT"}));
    EXPECT_EQ(sql("select k || a from " + t + " order by k"), "2changed\n3new");
}

TEST_P(Forms, EnterQueryLoopsUntilAQueryRuns)
{
    const std::string t = make_table("k integer, a varchar(10)");
    sql("insert into " + t + " values (1, 'one'); insert into " + t + " values (2, 'two')");
    test_block b(t, {{"K", IFFI_BASE_TABLE}, {"A", IFFI_BASE_TABLE}}, true);
    use(b);
    // The operator counts, executes a query that finds nothing (the criteria come back),
    // then executes again with a criterion that finds a row.
    struct script {
        test_block *b;
        std::vector<int32_t> actions;
        size_t next = 0;
        std::vector<std::string> criteria_seen;
    } s{&b, {80, 77, 77}, 0, {}};
    ifz_operator_answers.next_action = [](pifgc, ifbk *, void *data) -> int32_t {
        auto *self = static_cast<script *>(data);
        self->criteria_seen.push_back(self->b->rt.query_record.values[1].text);
        if (self->next == 0) self->b->criterion("A", "nothing");
        if (self->next == 2) self->b->criterion("A", "two");
        return self->next < self->actions.size() ? self->actions[self->next++] : 32;
    };
    ifz_operator_answers.data = &s;
    int32_t result = -1;
    ifzenq_enter_query(c, &result, &b.block);
    ifz_operator_answers = {nullptr, nullptr, nullptr};
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.criteria_seen, (std::vector<std::string>{"", "nothing", "nothing"}));
    EXPECT_EQ(b.rt.query_hits, 0);
    ASSERT_EQ(b.rt.records.size(), 1u);
    EXPECT_EQ(b.column("A"), (std::vector<std::string>{"two"}));
    EXPECT_EQ(b.rt.query_mode, 0);
    EXPECT_EQ(ifkcom_form_state(c)->form_mode, 0);
    // A cancel leaves query mode with status 1.
    ifzenq_enter_query(c, &result, &b.block);
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(c->last_message, "Query cancelled.");
    EXPECT_EQ(b.rt.query_mode, 0);
}

TEST_P(Forms, DefaultWhereReferencesComeFirst)
{
    const std::string t = make_table("k integer, a varchar(10)");
    for (int k = 1; k <= 4; ++k) sql("insert into " + t + " values (" + std::to_string(k) + ", 'a" + std::to_string(k % 2) + "')");
    test_block master("none", {{"MK", 0, ICT_NUMBER}}, true);
    test_block detail(t, {{"K", IFFI_BASE_TABLE, ICT_NUMBER}, {"A", IFFI_BASE_TABLE}}, true);
    use(detail);
    master.engine = c;
    master.block.name = "M";
    detail.block.name = "D";
    detail.block.next = &master.block;
    master.block.next = &detail.block;
    master.rt.current = master.add_record({"1"});
    detail.rt.default_where = "k > :M.MK and a <> 'x:y'";
    detail.rt.order_by = "k";
    detail.criterion("A", "a1");
    ASSERT_EQ(iftmnu_execute_query(c, &detail.block, 0x20000000), 0) << c->last_message << " " << c->last_error;
    EXPECT_EQ(iftmnu_last(c)->text,
              "SELECT K,A,ROWID FROM " + t + " WHERE k > :1 and a <> 'x:y' and (A=:2) order by k");
    EXPECT_EQ(detail.column("K"), (std::vector<std::string>{"3"}));
    // A name that is no item of the form is refused.
    detail.rt.default_where = "k > :M.NOTHING";
    EXPECT_EQ(iftmnu_execute_query(c, &detail.block, 0), 2000);
}

// A DEFAULT_WHERE is analysed once: its references become positional names bound first, a
// global is bound with the value it has at each query, the block's WHERE part reads the
// positional text and the block property shows the names again; a name that resolves to
// nothing fails the analysis.
TEST_P(Forms, DefaultWhereIsAnalysedOnceAndShownBackByName)
{
    const std::string t = make_table("k integer, a varchar(10)");
    for (int k = 1; k <= 6; ++k) sql("insert into " + t + " values (" + std::to_string(k) + ", 'a:" + std::to_string(k) + "')");
    test_block master("none", {{"MK", 0, ICT_NUMBER}}, true);
    test_block detail(t, {{"K", IFFI_BASE_TABLE, ICT_NUMBER}, {"A", IFFI_BASE_TABLE}}, true);
    use(detail);
    master.engine = c;
    master.block.name = "M";
    detail.block.name = "D";
    detail.block.next = &master.block;
    master.block.next = &detail.block;
    master.rt.current = master.add_record({"1"});
    ASSERT_EQ(ickds_set_global(c, "HIGH", 4, "5", 1), 0);
    const char where[] = "WHERE k > :M.MK and k < &global.high and a <> 'x:1' and k::integer >= 0";
    char text[160];
    size_t length = 0;
    if (GetParam() == "sqlite") {
        // SQLite has no casts of that form.
        ASSERT_EQ(ifzgch_set_block_property(c, &detail.block, 35, 0, where, std::strlen(where) - 20), 0)
            << c->last_message;
    } else {
        ASSERT_EQ(ifzgch_set_block_property(c, &detail.block, 35, 0, where, std::strlen(where)), 0) << c->last_message;
    }
    EXPECT_EQ(ifbk_block_part(c, &detail.block, 31), 2);
    const std::string positional = reinterpret_cast<const char *>(ifbk_block_part(c, &detail.block, 40));
    const std::string expected = "k > :1 and k < :2 and a <> 'x:1'";
    EXPECT_EQ(positional.substr(0, expected.size()), expected);
    ASSERT_EQ(ifzgch_block_property(c, &detail.block, 35, sizeof text, text, &length), 0);
    const std::string named = "k > :M.MK and k < :GLOBAL.high and a <> 'x:1'";
    EXPECT_EQ(std::string(text, length).substr(0, named.size()), named);
    // Cut to the buffer: the part that fits, and 3.
    EXPECT_EQ(ifbkf_where_text_named(c, &detail.block, text, &length, 10), 3);
    EXPECT_STREQ(text, "k > :M.MK");

    detail.rt.order_by = "k";
    ASSERT_EQ(iftmnu_execute_query(c, &detail.block, 0x20000000), 0) << c->last_message << " " << c->last_error;
    EXPECT_EQ(detail.column("K"), (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(sql("select k from " + t + " where k > 1 and k < 5 order by k"), "2\n3\n4");
    ASSERT_EQ(ickds_set_global(c, "HIGH", 4, "4", 1), 0);
    detail.criterion("A", "a:3");
    ASSERT_EQ(iftmnu_execute_query(c, &detail.block, 0x20000000), 0) << c->last_message;
    EXPECT_EQ(detail.column("K"), (std::vector<std::string>{"3"})) << "the global's value now, the criterion :3";
    EXPECT_NE(iftmnu_last(c)->text.find(" and (A=:3)"), std::string::npos) << iftmnu_last(c)->text;

    // A name that is neither an item, a global, a system variable nor a parameter.
    EXPECT_EQ(ifzgch_set_block_property(c, &detail.block, 35, 0, "k > :M.NOTHING", 14), 1);
    EXPECT_EQ(ifbk_block_part(c, &detail.block, 31), 0);
    EXPECT_FALSE(detail.rt.persistent & IFBK_WHERE_ANALYSED);
    // An empty text drops the analysis and the query has no DEFAULT_WHERE.
    EXPECT_EQ(ifzgch_set_block_property(c, &detail.block, 35, 0, "", 0), 0);
    detail.clear_criteria();
    ASSERT_EQ(iftmnu_execute_query(c, &detail.block, 0x20000000), 0) << c->last_message;
    EXPECT_EQ(detail.column("K").size(), 6u);
}

// The analysis keeps quoted literals and casts as they are and takes "&" references too; a
// parameter the form does not have fails it. A list of values' columns read by part number and
// set by column. A database error goes into the pending failure and from there into the form's.
// A block's record class holds a value per item.
TEST_P(Forms, WhereAnalysisListColumnsTheDatabaseErrorAndTheRecordClass)
{
    test_block master("none", {{"MK", 0, ICT_NUMBER}}, true);
    test_block detail("t", {{"A", IFFI_BASE_TABLE}, {"B", IFFI_BASE_TABLE}}, true);
    use(detail);
    master.engine = c;
    master.block.name = "M";
    detail.block.next = &master.block;
    master.block.next = &detail.block;
    ASSERT_EQ(ifkupd_set_block_where(c, &detail.block, "a = 'it''s :M.MK' and b = &M.MK and a::text = :M.MK"), 0)
        << c->last_message;
    EXPECT_EQ(detail.rt.analysed_where, "a = 'it''s :M.MK' and b = :1 and a::text = :2");
    EXPECT_EQ(ifbk_block_part(c, &detail.block, 31), 2);
    // A reference right after a colon does not make a cast of it.
    ASSERT_EQ(ifkupd_set_block_where(c, &detail.block, "b = ':':&M.MK"), 0);
    EXPECT_EQ(detail.rt.analysed_where, "b = ':': :1");
    EXPECT_EQ(ifkupd_set_block_where(c, &detail.block, "b = :parameter.region"), 1);
    EXPECT_NE(std::string(c->last_message).find("Parameter region is not in list"), std::string::npos) << c->last_message;
    EXPECT_EQ(ifbk_block_part(c, &detail.block, 40), 0) << "no DEFAULT_WHERE is left";

    iflvh list{};
    list.mappings = {{"ENAME", 10, "Name", nullptr, {}}, {"SAL", 8, nullptr, nullptr, {}}};
    const iflvh_mapping *first = &list.mappings[0];
    EXPECT_EQ(ifcm_list_part(&list, first, 1), &list.mappings[1]);
    EXPECT_EQ(ifcm_list_part(&list, &list.mappings[1], 1), nullptr);
    EXPECT_EQ(ifcm_number_part(&list, first, 7), 10);
    EXPECT_EQ(ifcm_number_part(&list, &list.mappings[1], 5), 2);
    EXPECT_STREQ(reinterpret_cast<const char *>(ifcm_part(&list, first, 8)), "Name");
    EXPECT_EQ(ifbkf_build_element_list(c, &list, 3, 5, nullptr, 0, 1), 1) << "no third column";
    EXPECT_EQ(ifbkf_build_element_list(c, &list, 2, 12, nullptr, 0, 1), 0);
    EXPECT_EQ(ifcm_number_part(&list, &list.mappings[1], 7), 12);
    EXPECT_EQ(ifbkf_build_element_list(c, &list, 1, 0, "Employee", 8, 0), 0);
    EXPECT_EQ(list.mappings[0].runtime_title, "Employee");
    EXPECT_EQ(ifbkf_build_element_list(c, &list, 1, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(list.mappings[0].runtime_title, "") << "the definition's title shows again";

    int cursor = -1;
    ASSERT_EQ(upiopn(&lda, &cursor, -1), 0);
    EXPECT_NE(upiosq(&lda, cursor, "select x from forms_no_such_table", -1), 0);
    ASSERT_EQ(ifbk_take_db_error(c, "while checking"), 0);
    const ifbk_failure *failure = ifbk_failure_state(c);
    EXPECT_NE(failure->pending_code, 0);
    const std::string database_text = c->message_buffer;
    EXPECT_NE(database_text.find("forms_no_such_table"), std::string::npos) << database_text;
    ASSERT_EQ(ifbk_record_failure(c), 0);
    EXPECT_EQ(failure->error_text, "while checking");
    EXPECT_EQ(failure->message, database_text);
    EXPECT_NE(failure->database_code, 0);
    EXPECT_EQ(failure->pending_code, 0) << "the pending state is reset";
    EXPECT_EQ(lda.return_code, 0);
    // An ON-FETCH that fails over the block's table leaves the database's error for the report.
    detail.triggers = {{50, 1}};
    EXPECT_NE(upiosq(&lda, cursor, "select x from forms_no_such_table", -1), 0);
    EXPECT_EQ(ifkint_fetch_records(c, &detail.block), 1);
    EXPECT_NE(failure->database_code, 0);
    EXPECT_EQ(failure->message, database_text);
    detail.triggers.clear();
    upicls(&lda, cursor);

    uint32_t failed = 0;
    c->records = irmini(c->common, &failed);
    ASSERT_NE(c->records, nullptr);
    irm_group *records = iffrf_record_class(c, &detail.block, 5);
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->columns, 3) << "one per item, the ROWID item too";
    EXPECT_EQ(records->fixed, IFFRF_RECORD_HEADER);
    irmrh *record = irmrcr(records);
    ASSERT_NE(record, nullptr);
    unsigned char *image = irmrlk(records, record);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(irmsto(records, image, 1, "kept", 5), nullptr);
    EXPECT_STREQ(static_cast<const char *>(irm_value_slot(records, image, 1)->address), "kept");
    irmrul(records, record);
    EXPECT_EQ(irmgdr(records), 0);
    irmres(c->records);
    c->records = nullptr;
}

// The key and locking modes set through the block property go through the block's own rules:
// a primary-key mode needs a key item (message 12, mode unchanged); NON_UPDATEABLE_PRIMARY_KEY
// reads back by name, takes the key items' updateable property, and an update leaves the key.
TEST_P(Forms, KeyModesSetThroughTheBlockPropertyKeepTheirRules)
{
    const std::string t = make_table("k integer, a varchar(10)");
    sql("insert into " + t + " values (1, 'one')");
    test_block b(t, {{"K", IFFI_BASE_TABLE | 0x40}, {"A", IFFI_BASE_TABLE | 0x40}}, true);
    use(b);
    char text[64];
    size_t length = 0;
    EXPECT_EQ(ifzgch_set_block_property(c, &b.block, 9, 30, nullptr, 0), 1);
    EXPECT_STREQ(c->last_message, "Block B has no primary key item.");
    EXPECT_EQ(ifbkf_key_mode_word(c, &b.block), IFBK_UNIQUE_KEY);
    b.item("K")->iffi_flg |= IFFI_PRIMARY_KEY;
    ASSERT_EQ(ifzgch_set_block_property(c, &b.block, 9, 30, nullptr, 0), 0);
    EXPECT_EQ(ifbkf_key_mode_word(c, &b.block), 8);
    ASSERT_EQ(ifzgch_block_property(c, &b.block, 9, sizeof text, text, &length), 0);
    EXPECT_EQ(std::string(text, length), "NON_UPDATEABLE_PRIMARY_KEY");
    EXPECT_FALSE(b.item("K")->iffi_flg & 0x40);
    ASSERT_EQ(ifzgch_set_block_property(c, &b.block, 10, 27, nullptr, 0), 0);
    EXPECT_EQ(ifbkf_locking_mode(c, &b.block), 3);
    EXPECT_EQ(ifzgch_set_block_property(c, &b.block, 10, 28, nullptr, 0), 1) << "no locking mode";
    ASSERT_EQ(ifzgch_set_block_property(c, &b.block, 10, 26, nullptr, 0), 0);
    EXPECT_EQ(ifbkf_locking_mode(c, &b.block), 2);

    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0x20000000), 0) << c->last_message;
    ASSERT_EQ(b.rt.records.size(), 1u);
    ASSERT_EQ(ifkupd_begin_change(c, &b.block, b.rt.records[0], b.item("A"), 1, 1, 1), 0) << c->last_message;
    b.change(b.rt.records[0], "A", "uno");
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    EXPECT_EQ(sql("select k, a from " + t), "1|uno");
    std::string update = cursor_text(b.rt, IFBK_UPDATE_CURSOR);
    update.replace(update.find(t), t.size(), "T");
    EXPECT_EQ(update, "UPDATE T SET A=:1 WHERE K=:2") << "the key is not written";
}

// A record changed again after POST posts again at the commit; a whole rollback gives the
// records posted since the last commit back to their lists, in every open form on the same
// session and in no other, and they post again.
TEST_P(Forms, PostedRecordsPostAgainAfterAChangeOrARollback)
{
    const std::string t = make_table("k integer, a varchar(10)");
    const std::string t2 = make_table("k integer, a varchar(10)");
    // Primary-key blocks: a posted insert knows its row by its key.
    test_block b(t, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}}, false);
    use(b);
    ifrc_record *r = b.add_record({"1", ""});
    b.change(r, "A", "first");
    ASSERT_EQ(ifkcom_post_and_commit(c, 0), 0) << c->last_message;
    b.change(r, "A", "second");
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    EXPECT_EQ(sql("select k || a from " + t), "1second");

    // Two forms on this session and a third on another each post a new record.
    test_block b2(t2, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}}, false);
    b2.engine = c;
    iffm form2{}, form3{};
    form2.blocks = &b2.block;
    ifrc_record *added = b.add_record({"2", ""});
    b.change(added, "A", "x");
    ASSERT_EQ(ifkcom_post_and_commit(c, 0), 0);
    c->ifgc_cfm = &form2;
    ifrc_record *other = b2.add_record({"5", ""});
    b2.change(other, "A", "y");
    ASSERT_EQ(ifkcom_post_and_commit(c, 0), 0);
    test_block b3(t2, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}}, false);
    form3.blocks = &b3.block;
    ifrc_record *elsewhere = b3.add_record({"7", "z"});
    elsewhere->flags |= IFRC_POSTED | IFRC_FROM_DATABASE;
    elsewhere->status_before_post = 1;
    upi_logon_area another{};
    ifzof_entry e3{nullptr, &form3, &form, &another};
    ifzof_entry e2{&e3, &form2, &form, &lda};
    ifzof_entry e1{&e2, &form, nullptr, &lda};
    c->ifgc_cfm = &form;
    ASSERT_EQ(ifkcom_rollback_forms(c, &e1, &e3), 0);
    EXPECT_EQ(c->ifgc_cfm, &form);
    EXPECT_EQ(sql("select k || a from " + t + " order by k"), "1second");
    EXPECT_EQ(sql("select count(*) from " + t2), "0");
    EXPECT_EQ(added->status, 1);
    EXPECT_EQ(b.rt.inserts, (std::vector<ifrc_record *>{added}));
    EXPECT_EQ(other->status, 1);
    EXPECT_EQ(b2.rt.inserts, (std::vector<ifrc_record *>{other}));
    EXPECT_TRUE(elsewhere->flags & IFRC_POSTED);
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    c->ifgc_cfm = &form2;
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    c->ifgc_cfm = &form;
    EXPECT_EQ(sql("select k || a from " + t + " order by k"), "1second\n2x");
    EXPECT_EQ(sql("select k || a from " + t2), "5y");
}

// A form run that walks the records of a query: EXECUTE_QUERY shows the first row, each
// Next_record fetches one more, Next_record on the last row of the finished query makes a new
// record and from that untouched one it is refused (message 31); Previous_record back from it
// removes it.
TEST_P(Forms, KeysWalkTheRecordsOfAQueryFetchingAsTheyGo)
{
    const std::string t = make_table("n integer, a varchar(10)");
    std::string rows;
    for (int i = 1; i <= 25; ++i)
        rows += (i > 1 ? "," : "") + ("(" + std::to_string(i) + ", 'r" + std::to_string(i) + "')");
    sql("insert into " + t + " values " + rows);
    test_block b(t, {{"N", IFFI_BASE_TABLE}, {"A", IFFI_BASE_TABLE}}, true);
    use(b);
    b.rt.order_by = "n";
    b.block.marks = 0x100;
    b.block.items->iffi_flg &= ~0x20u;  // the ROWID item is not entered
    ifxc &run = *c->current_run;
    run.form = &form;
    run.validation_unit = 2;
    forms_toolkit screen(c);
    ASSERT_NE(screen.view, nullptr);
    itbt_bind_key(c, 0x71, 0, ITBT_FUNCTION, 77, "F2");  // Execute_query
    itbt_bind_key(c, 0x73, 0, ITBT_FUNCTION, 67, "F4");  // Next_record
    itbt_bind_key(c, 0x74, 0, ITBT_FUNCTION, 68, "F5");  // Previous_record
    itbt_bind_key(c, 0x79, 0, ITBT_FUNCTION, 1002, "F10");  // Exit
    const auto walk = [&](const std::vector<uint32_t> &keys) {
        ASSERT_EQ(ifzmac_init_frames(c), 0);
        for (uint32_t k : keys) forms_toolkit::key(k);
        forms_toolkit::key(0x79);
        EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0) << c->last_message;
        ifzmac_pop_all_frames(c);
    };
    std::vector<uint32_t> keys{0x71};
    for (int i = 0; i < 26; ++i) keys.push_back(0x73);
    c->last_issued = -1;
    walk(keys);
    EXPECT_EQ(c->last_issued, 31);
    ASSERT_EQ(b.rt.records.size(), 26u);
    // Between the keys the records read back went out again: the walk kept few in memory (test
    // builds keep 3).
    int32_t in_memory = 0, out = 0;
    ifrc_buffer_counts(&b.block, &in_memory, &out);
    EXPECT_EQ(in_memory + out, 26);
#ifdef QUENDAL_TEST_LIMITS
    EXPECT_LT(in_memory, 10);
#endif
    std::string shown;
    for (size_t k = 0; k < 25; ++k)
        shown += (k ? "\n" : "") + b.rt.records[k]->values[0].text + "|" + b.rt.records[k]->values[1].text;
    EXPECT_EQ(shown, sql("select n, a from " + t + " order by n"));
    EXPECT_FALSE(b.rt.records.back()->flags & (IFRC_CHANGED | IFRC_FROM_DATABASE));

    // Previous_record from the untouched record at the end removes it.
    run.announced_block = nullptr;
    b.rt.current = b.rt.records.back();
    walk({0x74});
    EXPECT_EQ(b.rt.records.size(), 25u);
    itbt_free_bindings(c);
    c->common->application = nullptr;
}

// A form the module writer builds: its blocks, items, relation and canvas come from the file.
// Keys query the master and walk its records with the stored triggers firing in their order; a
// value stored through a reference is committed and the database holds it.
TEST_P(Forms, AModulesBlocksAreQueriedWalkedAndCommitted)
{
    const std::string dept = make_table("deptno integer, dname varchar(14)");
    const std::string emp = make_table("empno integer, deptno integer, ename varchar(10)");
    sql("insert into " + dept + " values (10, 'ACCOUNTING'), (20, 'RESEARCH'), (30, 'SALES')");
    sql("insert into " + emp + " values (1, 10, 'CLARK'), (2, 20, 'SMITH')");
    constexpr uint32_t kItem = 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x1000 | 0x4000000;
    form_desc desc;
    desc.name = "ORDERS";
    desc.validation_unit = 2;
    form_block_desc d;
    d.name = "DEPT", d.table = dept, d.order_by = "deptno", d.records_displayed = 3;
    const auto item = [](const char *name, uint32_t datatype, uint32_t flags, uint32_t width) {
        form_item_desc i;
        i.name = name, i.datatype = datatype, i.flags = flags, i.width = width;
        if (!(flags & IFFI_ROWID)) i.canvas = "PAGE_1";
        return i;
    };
    const form_item_desc rowid = item("ROWID", 1, IFFI_ROWID, 40);
    d.items = {rowid, item("DEPTNO", ICT_NUMBER, kItem | IFFI_BASE_TABLE | IFFI_PRIMARY_KEY, 10),
               item("DNAME", 1, kItem | IFFI_BASE_TABLE, 14)};
    d.relations = {{"DEPT_EMP", "EMP", IFRL_ISOLATED, IFRL_PREVENT_MASTERLESS}};
    form_block_desc e;
    e.name = "EMP", e.table = emp, e.order_by = "empno", e.records_displayed = 5, e.navigation_style = 2;
    e.items = {rowid, item("ENAME", 1, kItem | IFFI_BASE_TABLE, 10)};
    desc.blocks = {d, e};
    desc.canvases = {{"PAGE_1"}};
    desc.trigger_lists = {{"DEPT", "", {{99, 0, "log"}, {103, 0, "log"}}}, {"DEPT", "DEPTNO", {{101, 0, "log"}}}};
    const std::string path = module_writer().form(desc).write(scratch.path("orders.fmx"));

    ifxc &run = *c->current_run;
    iffm *loaded = nullptr;
    ASSERT_EQ(iffix_load_form(c, &loaded, nullptr, path.c_str(), &run), 0);
    ASSERT_EQ(ifzexe_start_form(c, loaded, nullptr, 1), 0);
    ifbk *master = loaded->blocks;
    ASSERT_NE(master, nullptr);
    ifbk *detail = master->next;
    EXPECT_STREQ(master->name, "DEPT");
    EXPECT_STREQ(detail->name, "EMP");
    EXPECT_EQ(detail->next, master) << "a ring";
    EXPECT_EQ(detail->navigation_style, IFBK_CHANGE_BLOCK);
    EXPECT_EQ(master->window.count, 3);
    EXPECT_EQ(master->runtime->array_size, 4) << "records displayed + 1 rows a fetch";
    ASSERT_NE(detail->detail_relations, nullptr);
    EXPECT_EQ(detail->detail_relations[0], master->relations);
    EXPECT_EQ(master->relations->detail, detail);
    char text[32];
    size_t length = 0;
    ASSERT_EQ(ifrlf_relation_property(c, "DEPT_EMP", 8, nullptr, loaded, master, 7, text, sizeof text, &length), 0);
    EXPECT_STREQ(text, "ISOLATED");
    ASSERT_EQ(loaded->canvas_count, 1);
    EXPECT_STREQ(loaded->canvas_names[0], "PAGE_1");
    EXPECT_EQ(ifz_page_show(c, 1), 0);

    std::vector<int32_t> fired;
    ASSERT_EQ(ifzmac_register_body(
                  c, "log",
                  [](pifgc, ifmc *frame, void *data) {
                      static_cast<std::vector<int32_t> *>(data)->push_back(frame->trigger->kind);
                      return 0;
                  },
                  &fired),
              0);
    run.validation_unit = 2;
    forms_toolkit screen(c);
    ASSERT_NE(screen.view, nullptr);
    itbt_bind_key(c, 0x71, 0, ITBT_FUNCTION, 77, "F2");     // Execute_query
    itbt_bind_key(c, 0x73, 0, ITBT_FUNCTION, 67, "F4");     // Next_record
    itbt_bind_key(c, 0x79, 0, ITBT_FUNCTION, 1002, "F10");  // Exit
    ASSERT_EQ(ifzmac_init_frames(c), 0);
    for (uint32_t k : {0x71u, 0x73u, 0x73u, 0x79u}) forms_toolkit::key(k);
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0) << c->last_message;
    ifzmac_pop_all_frames(c);
    ASSERT_GE(fired.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(fired.begin(), fired.begin() + 3), (std::vector<int32_t>{99, 103, 101}))
        << "entering the block: block, record, item";
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 99), 1) << "the cursor stays in the block";
    std::string shown;
    for (ifrc_record *r : master->runtime->records)
        shown += (shown.empty() ? "" : "\n") + r->values[1].text + "|" + r->values[2].text;
    EXPECT_EQ(shown, sql("select deptno, dname from " + dept + " order by deptno"));
    EXPECT_EQ(master->runtime->current, master->runtime->records.at(2));

    ASSERT_EQ(ifzprs_assign_reference(c, "DEPT.DNAME", 10, "OPERATIONS", 10, 0), 0) << c->last_message;
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    EXPECT_EQ(sql("select dname from " + dept + " order by deptno"), "ACCOUNTING\nRESEARCH\nOPERATIONS");
    itbt_free_bindings(c);
    ifzmac_free_bodies(c);
    c->common->application = nullptr;
    EXPECT_EQ(iffix_close_form(c, loaded), 0);
    c->ifgc_cfm = &form;
    c->current_run = &f.run;
}

// A module's block that enforces column security learns, when the form starts, what the
// connected user may update: on the server another role's table with an update grant on one
// column only; on a SQLite file the user's own table, where nothing is restricted. While the
// cursor works in a record (RECORD_SCOPE), that record's values, and no other's, carry the
// current-unit mark.
TEST_P(Forms, ColumnSecurityAndTheCurrentUnitWhenAModuleRuns)
{
    const std::string suffix = std::to_string(getpid());
    const std::string boss = "forms_boss" + suffix, clerk = "forms_clerk" + suffix;
    std::string table;
    upi_logon_area clerk_lda{};
    std::string user_name = "QUENDAL";
    if (GetParam() == "pg") {
        const auto psql = [&](const std::string &text) { return sql(text); };
        psql("drop schema if exists " + boss + " cascade; drop role if exists " + clerk + "; drop role if exists " + boss);
        psql("create role " + boss + " nologin; create role " + clerk + " login");
        psql("create schema " + boss + " authorization " + boss);
        table = boss + ".orders";
        psql("create table " + table + " (qty integer, note varchar(20)); alter table " + table + " owner to " + boss);
        psql("insert into " + table + " values (1, 'first'), (2, 'second'), (3, 'third')");
        psql("grant usage on schema " + boss + " to " + clerk + "; grant select, update (qty) on " + table + " to " + clerk);
        // The clerk logs on for the form; the server's own user word is left out.
        std::string database = "pg:";
        std::istringstream words{pg_connect};
        for (std::string w; words >> w;)
            if (w.rfind("user=", 0) != 0) database += w + " ";
        database.pop_back();
        ASSERT_EQ(upilon(&clerk_lda, (clerk + "@" + database).c_str(), -1, "", 0, 0), 0);
        c->common->connection = &clerk_lda;
        user_name = clerk;
    } else {
        table = make_table("qty integer, note varchar(20)");
        sql("insert into " + table + " values (1, 'first'), (2, 'second'), (3, 'third')");
    }
    std::vector<char> user(user_name.begin(), user_name.end());
    user.push_back('\0');
    char *const user_before = c->common->user_name;
    c->common->user_name = user.data();
    constexpr uint32_t kItem = 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x1000 | 0x4000000;
    const auto item = [](const char *name, uint32_t datatype, uint32_t flags, uint32_t width) {
        form_item_desc i;
        i.name = name, i.datatype = datatype, i.flags = flags, i.width = width;
        if (!(flags & IFFI_ROWID)) i.canvas = "PAGE_1";
        return i;
    };
    form_desc desc;
    desc.name = "SECURE";
    desc.validation_unit = 2;
    form_block_desc b;
    b.name = "ORDERS", b.table = table, b.order_by = "qty", b.records_displayed = 3, b.flags = 0x10;
    b.items = {item("ROWID", 1, IFFI_ROWID, 40), item("QTY", ICT_NUMBER, kItem | IFFI_BASE_TABLE, 10),
               item("NOTE", 1, kItem | IFFI_BASE_TABLE, 20)};
    desc.blocks = {b};
    desc.canvases = {{"PAGE_1"}};
    desc.trigger_lists = {{"ORDERS", "", {{101, 0, "marks"}}}};
    const std::string path = module_writer().form(desc).write(scratch.path("secure.fmx"));

    ifxc &run = *c->current_run;
    iffm *loaded = nullptr;
    ASSERT_EQ(iffix_load_form(c, &loaded, nullptr, path.c_str(), &run), 0);
    ASSERT_EQ(ifzexe_start_form(c, loaded, nullptr, 1), 0);
    ifbk *orders = loaded->blocks;
    ASSERT_EQ(orders->runtime->column_security, 1) << "the module asks for it";
    struct seen {
        ifbk *block;
        std::vector<std::string> marks;  // per WHEN-NEW-ITEM-INSTANCE: a 1 for each record whose values are marked
    } s{orders, {}};
    ASSERT_EQ(ifzmac_register_body(
                  c, "marks",
                  [](pifgc, ifmc *, void *data) {
                      auto *w = static_cast<seen *>(data);
                      std::string m;
                      for (ifrc_record *r : w->block->runtime->records) {
                          bool all = !r->values.empty();
                          for (const iffr_value &v : r->values) all = all && (v.iffr_flg & IFFR_CURRENT_UNIT);
                          m += all ? '1' : '0';
                      }
                      w->marks.push_back(m);
                      return 0;
                  },
                  &s),
              0);
    run.validation_unit = 2;
    forms_toolkit screen(c);
    ASSERT_NE(screen.view, nullptr);
    itbt_bind_key(c, 0x71, 0, ITBT_FUNCTION, 77, "F2");     // Execute_query
    itbt_bind_key(c, 0x73, 0, ITBT_FUNCTION, 67, "F4");     // Next_record
    itbt_bind_key(c, 0x79, 0, ITBT_FUNCTION, 1002, "F10");  // Exit
    ASSERT_EQ(ifzmac_init_frames(c), 0);
    for (uint32_t k : {0x71u, 0x73u, 0x73u, 0x79u}) forms_toolkit::key(k);
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0) << c->last_message;
    ifzmac_pop_all_frames(c);

    iffi_item *qty = orders->items->next, *note = qty->next;
    const auto updateable = [](const iffi_item *i) { return !(i->iffi_flg & IFFI_NO_UPDATE) && (i->iffi_flg & 0x40); };
    EXPECT_TRUE(updateable(qty));
    if (GetParam() == "pg") {
        EXPECT_FALSE(updateable(note)) << "the clerk may update QTY only";
        EXPECT_EQ(sql("select has_column_privilege('" + clerk + "', '" + table + "', 'note', 'UPDATE')"), "f");
    } else {
        EXPECT_TRUE(updateable(note)) << "the user's own table";
    }
    EXPECT_EQ(orders->runtime->column_security, 1);
    // The rows in order, and the current record alone marked as the cursor walks them.
    std::string shown;
    for (ifrc_record *r : orders->runtime->records) shown += (shown.empty() ? "" : "\n") + r->values[1].text;
    EXPECT_EQ(shown, "1\n2\n3");
    ASSERT_GE(s.marks.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(s.marks.end() - 3, s.marks.end()),
              (std::vector<std::string>{"100", "010", "001"}));

    // Without a connection the check answers 1 and the block no longer asks for it.
    upi_logon_area *connection = c->common->connection;
    c->common->connection = nullptr;
    EXPECT_EQ(ifkupd_check_column_security(c, orders, 1, 0), 0);
    EXPECT_EQ(orders->runtime->column_security, 0);
    c->common->connection = connection;

    itbt_free_bindings(c);
    ifzmac_free_bodies(c);
    c->common->application = nullptr;
    EXPECT_EQ(iffix_close_form(c, loaded), 0);
    c->ifgc_cfm = &form;
    c->current_run = &f.run;
    c->common->user_name = user_before;
    if (GetParam() == "pg") {
        upirol(&clerk_lda);
        upilof(&clerk_lda);
        c->common->connection = &lda;
        sql("drop schema " + boss + " cascade; drop owned by " + clerk + "; drop role " + clerk + "; drop role " + boss);
    }
}

// The uniqueness check of the current record, and the passes over items about to receive
// values: only selected entries are visited, the first pass locks the row, the second not.
TEST_P(Forms, CurrentRecordChecksAndItemPasses)
{
    const std::string t = make_table("k integer, a varchar(10), b varchar(10)");
    sql("insert into " + t + " values (1, 'one', 'x'); insert into " + t + " values (2, 'two', 'y')");
    test_block b(t, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}, {"B", IFFI_BASE_TABLE}},
                 true);
    use(b);
    b.rt.order_by = "k";
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0x20000000), 0) << c->last_message;
    ASSERT_EQ(b.rt.records.size(), 2u);
    c->current_run->block = &b.block;
    EXPECT_EQ(ifkcu_for_current_block(c), 0);  // no current record
    ifrc_record *second = b.rt.records[1];
    b.rt.current = second;
    EXPECT_EQ(ifkcu_for_current_block(c), 0) << c->last_message;
    ifrc_record *fresh = b.add_record({"1", "new", ""});
    b.change(fresh, "K", "1");
    b.rt.current = fresh;
    EXPECT_EQ(ifkcu_for_current_block(c), 1);
    EXPECT_STREQ(c->last_message, "This record has the same primary key as one already in the table.");
    b.change(fresh, "K", "9");
    EXPECT_EQ(ifkcu_for_current_block(c), 0) << c->last_message;

    const ifzenq_item_entry entries[] = {{b.item("K"), 0}, {b.item("A"), 0x20}, {b.item("B"), 0x20}};
    ASSERT_EQ(ifzenq_begin_change_items(c, &b.block, second, entries, 3, 1), 0) << c->last_message;
    EXPECT_FALSE(second->flags & IFRC_LOCKED);
    EXPECT_TRUE(second->flags & IFRC_HAS_IMAGE);
    ASSERT_EQ(ifzenq_begin_change_query_items(c, &b.block, second, entries, 3, 1), 0) << c->last_message;
    EXPECT_TRUE(second->flags & IFRC_LOCKED);
    second->values[2].text = "changed";
    ifzenq_mark_query_items_changed(c, &b.block, second, entries, 3);
    EXPECT_EQ(second->status, 5);
    EXPECT_EQ(b.rt.updates, (std::vector<ifrc_record *>{second}));
    EXPECT_FALSE(second->values[0].iffr_flg & 0x2);
    EXPECT_TRUE(second->values[1].iffr_flg & 0x2);
    // An item its definition keeps from updates is passed over on a queried record.
    b.item("B")->iffi_flg |= IFFI_NO_UPDATE;
    b.rt.permissions = 0x2;
    EXPECT_EQ(ifzenq_begin_change_items(c, &b.block, second, entries + 2, 1, 1), 0);
    EXPECT_NE(ifzenq_begin_change_items(c, &b.block, second, entries, 3, 1), 0);
    b.rt.permissions = 0;
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    EXPECT_EQ(sql("select k || a || coalesce(b, '-') from " + t + " order by k"), "1onex\n2twochanged\n9new-");
}

// A commit settles what the other forms on its session posted; their changes not yet posted
// stay to be posted, and the forms on another session are left alone.
TEST_P(Forms, ACommitSettlesTheOtherFormsOnItsSession)
{
    const std::string t = make_table("k integer, a varchar(10)");
    const std::string t2 = make_table("k integer, a varchar(10)");
    test_block b(t, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}}, false);
    test_block b2(t2, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}}, false);
    test_block b3(t2, {{"K", IFFI_BASE_TABLE | IFFI_PRIMARY_KEY}, {"A", IFFI_BASE_TABLE}}, false);
    use(b);
    b2.engine = b3.engine = c;
    iffm form2{}, form3{};
    form2.blocks = &b2.block;
    form3.blocks = &b3.block;
    upi_logon_area another{};
    ifzof_entry e3{nullptr, &form3, &form, &another};
    ifzof_entry e2{&e3, &form2, &form, &lda};
    ifzof_entry e1{&e2, &form, nullptr, &lda};
    c->open_forms = &e1;
    c->ifgc_cfm = &form2;
    ifrc_record *posted = b2.add_record({"1", ""});
    b2.change(posted, "A", "posted");
    ASSERT_EQ(ifkcom_post_and_commit(c, 0), 0) << c->last_message;
    ifrc_record *waiting = b2.add_record({"2", ""});
    b2.change(waiting, "A", "waiting");
    ifrc_record *elsewhere = b3.add_record({"7", "z"});
    elsewhere->flags |= IFRC_POSTED | IFRC_FROM_DATABASE;
    c->ifgc_cfm = &form;
    b.change(b.add_record({"5", ""}), "A", "mine");
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    EXPECT_EQ(sql("select k || a from " + t), "5mine");
    EXPECT_EQ(sql("select k || a from " + t2), "1posted");
    EXPECT_FALSE(posted->flags & IFRC_POSTED);
    EXPECT_EQ(posted->status, 0);
    EXPECT_EQ(waiting->status, 1);
    EXPECT_EQ(b2.rt.inserts, (std::vector<ifrc_record *>{waiting}));
    EXPECT_TRUE(elsewhere->flags & IFRC_POSTED);
    // What was committed is not given back by a later rollback; the waiting record posts.
    ASSERT_EQ(ifkcom_rollback_forms(c, &e1, &e3), 0);
    EXPECT_EQ(posted->status, 0);
    c->ifgc_cfm = &form2;
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    c->ifgc_cfm = &form;
    c->open_forms = nullptr;
    EXPECT_EQ(sql("select k || a from " + t2 + " order by k"), "1posted\n2waiting");
}

// A master block DEPT and its detail EMP: Execute_query and Next_record in the master clear
// the details with ON-CLEAR-DETAILS and fill them with ON-POPULATE-DETAILS, whose body queries
// EMP for the master's key; DELETE_RECORD runs ON-CHECK-DELETE-MASTER first.
TEST_P(Forms, MasterAndDetailStayCoordinated)
{
    const std::string dept = make_table("deptno integer, dname varchar(10)");
    const std::string emp = make_table("empno integer, deptno integer, ename varchar(10)");
    sql("insert into " + dept + " values (10, 'ACCOUNTING'), (20, 'RESEARCH'), (30, 'SALES')");
    sql("insert into " + emp + " values (1, 10, 'CLARK'), (2, 20, 'SMITH'), (3, 20, 'JONES'), (4, 30, 'ALLEN'), "
        "(5, 20, 'FORD'), (6, 10, 'KING')");
    test_block d(dept, {{"DEPTNO", IFFI_BASE_TABLE}, {"DNAME", IFFI_BASE_TABLE}}, true);
    test_block e(emp, {{"EMPNO", IFFI_BASE_TABLE}, {"DEPTNO", IFFI_BASE_TABLE}, {"ENAME", IFFI_BASE_TABLE}}, true);
    use(d);
    e.engine = c;
    d.block.name = "DEPT", e.block.name = "EMP";
    d.block.next = &e.block, e.block.next = &d.block;
    d.block.marks = 0x100;
    d.block.items->iffi_flg &= ~0x20u;
    d.rt.order_by = "deptno";
    e.rt.order_by = "empno";
    ifrl relation;
    relation.name = "DEPT_EMP", relation.master = &d.block, relation.detail = &e.block;
    ifrl *details[] = {&relation, nullptr};
    d.block.relations = &relation;
    e.block.detail_relations = details;
    const ifzmac_trigger_entry triggers[] = {{43, 0, "clear"}, {56, 0, "populate"}, {111, 0, "check delete"}};
    d.block.triggers = triggers, d.block.trigger_count = 3;
    ifxc &run = *c->current_run;
    run.form = &form;
    run.validation_unit = 2;
    std::vector<std::string> log;
    std::string where;
    struct body {
        std::function<void()> fn;
    };
    std::list<body> bodies;
    const auto add = [&](const char *name, std::function<void()> fn) {
        bodies.push_back({std::move(fn)});
        ASSERT_EQ(ifzmac_register_body(
                      c, name, [](pifgc, ifmc *, void *data) { return static_cast<body *>(data)->fn(), 0; },
                      &bodies.back()),
                  0);
    };
    const auto status = [&] { return std::to_string(c->current_run->coordination_status); };
    add("clear", [&] {
        log.push_back("clear " + status());
        for (ifrc_record *r : e.rt.records) delete r;
        e.rt.records.clear();
        e.rt.current = nullptr;
    });
    add("populate", [&] {
        const std::string key = d.rt.current->values[0].text;
        log.push_back("populate " + status() + " " + key);
        where = "deptno = " + key;
        e.rt.default_where = where.c_str();
        EXPECT_EQ(iftmnu_execute_query(c, &e.block, 0x20000000), 0) << c->last_message;
    });
    add("check delete", [&] { log.push_back("check delete " + status()); });
    forms_toolkit screen(c);
    ASSERT_NE(screen.view, nullptr);
    itbt_bind_key(c, 0x71, 0, ITBT_FUNCTION, 77, "F2");     // Execute_query
    itbt_bind_key(c, 0x73, 0, ITBT_FUNCTION, 67, "F4");     // Next_record
    itbt_bind_key(c, 0x75, 0, ITBT_FUNCTION, 63, "F6");     // DELETE_RECORD
    itbt_bind_key(c, 0x79, 0, ITBT_FUNCTION, 1002, "F10");  // Exit
    ASSERT_EQ(ifzmac_init_frames(c), 0);
    for (uint32_t k : {0x71u, 0x73u, 0x75u, 0x79u}) forms_toolkit::key(k);
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0) << c->last_message;
    ifzmac_pop_all_frames(c);
    // Each step clears (1) and populates (2) for the master record it reaches; the clearing
    // step waits marked as cleared (3) until the clearing trigger has run. The deleted master
    // (20, the last fetched) leaves the block, the query's next row (30) comes in its place and
    // the details follow it.
    EXPECT_EQ(log, (std::vector<std::string>{"clear 1", "populate 2 10", "clear 1", "populate 2 20", "check delete 1",
                                             "clear 1", "populate 2 30"}));
    ASSERT_EQ(d.rt.records.size(), 2u);
    EXPECT_EQ(d.rt.records[0]->values[0].text, "10");
    EXPECT_EQ(d.rt.records[1]->values[0].text, "30");
    EXPECT_EQ(d.rt.deletes.size(), 1u) << "the deleted master waits for the commit";
    EXPECT_EQ(c->current_run->coordination_status, 0);
    EXPECT_EQ(c->current_run->coordination_operation, -3);
    std::string shown;
    for (ifrc_record *r : e.rt.records) shown += (shown.empty() ? "" : "\n") + r->values[0].text + "|" + r->values[2].text;
    EXPECT_EQ(shown, sql("select empno, ename from " + emp + " where deptno = 30 order by empno"));
    itbt_free_bindings(c);
    ifzmac_free_bodies(c);
    c->common->application = nullptr;

    // The relation's properties, by name and through the detail's list.
    hifrl found = nullptr;
    int32_t position = 0;
    ifbk *in = nullptr;
    ASSERT_EQ(ifrlf_find_relation(c, "dept.dept_emp", 13, 0, &form, nullptr, &found, &position, &in), 0);
    EXPECT_EQ(found, &relation);
    EXPECT_EQ(ifrlf_find_relation(c, "EMP.DEPT_EMP", 12, 0, &form, nullptr, &found, &position, &in), 1)
        << "a relation belongs to its master";
    EXPECT_EQ(ifrlf_next_relation(c, nullptr, &e.block), &relation);
    EXPECT_EQ(ifrlf_next_relation(c, &relation, nullptr), nullptr);
    EXPECT_EQ(ifrlf_is_detail_of(c, &d.block, &e.block), 1);
    EXPECT_EQ(ifrlf_is_detail_of(c, &e.block, &d.block), 0);
    char text[32];
    size_t length = 0;
    ASSERT_EQ(ifrlf_set_relation_property(c, "DEPT_EMP", 8, nullptr, &form, &d.block, 7, 4), 0);
    ASSERT_EQ(ifrlf_relation_property(c, nullptr, 0, &relation, nullptr, nullptr, 7, text, sizeof text, &length), 0);
    EXPECT_STREQ(text, "ISOLATED");
    c->last_issued = -1;
    EXPECT_EQ(ifrlf_set_relation_property(c, nullptr, 0, &relation, nullptr, nullptr, 7, 9), 1);
    EXPECT_EQ(c->last_issued, 278);
    EXPECT_EQ(ifrlf_set_relation_property(c, nullptr, 0, &relation, nullptr, nullptr, 2, 1), 0);
    EXPECT_EQ(c->last_issued, 194);
    ASSERT_EQ(ifrlf_relation_property(c, nullptr, 0, &relation, nullptr, nullptr, 3, text, sizeof text, &length), 0);
    EXPECT_STREQ(text, "EMP");
    EXPECT_EQ(ifrlf_master_record_status(c, &relation), IFDFF_QUERY);

    // A detail whose relation prevents masterless operation refuses records and queries while
    // its master stands on a NEW record, and queries while it stands on an INSERT one.
    relation.flags |= IFRL_PREVENT_MASTERLESS;
    EXPECT_EQ(ifbkf_operation_allowed(c, &e.block, 0, 1), 1) << "the master is on a fetched record";
    ifrc_record fresh;
    d.rt.current = &fresh;
    c->last_issued = -1;
    EXPECT_EQ(ifbkf_operation_allowed(c, &e.block, 0, 1), 0);
    EXPECT_EQ(c->last_issued, 319);
    EXPECT_EQ(ifbkf_operation_allowed(c, &e.block, 1, 1), 0);
    EXPECT_EQ(c->last_issued, 318);
    fresh.flags = IFRC_CHANGED;
    EXPECT_EQ(ifbkf_operation_allowed(c, &e.block, 0, 1), 1);
    EXPECT_EQ(ifbkf_operation_allowed(c, &e.block, 1, 0), 0);
    d.rt.current = nullptr;
    // Key modes: a primary-key mode needs a primary-key item.
    c->last_issued = -1;
    EXPECT_EQ(ifbkf_key_mode_primary(c, &d.block, 0), 1);
    EXPECT_EQ(c->last_issued, 12);
    EXPECT_EQ(ifbkf_key_mode_word(c, &d.block), IFBK_UNIQUE_KEY);
    d.item("DEPTNO")->iffi_flg |= IFFI_PRIMARY_KEY;
    EXPECT_EQ(ifbkf_key_mode_primary(c, &d.block, 0), 0);
    EXPECT_EQ(ifbkf_key_mode_word(c, &d.block), IFBK_NON_UPDATEABLE_PRIMARY_KEY);
    EXPECT_EQ(d.item("DEPTNO")->iffi_flg & 0x40u, 0u) << "its key items are not updateable";
    EXPECT_EQ(ifbk_block_position(c, &e.block), 2);
}

// A rollback to a savepoint the database does not know (here an ON-SAVEPOINT trigger took
// none) rolls the whole transaction back and says so: the row posted before is gone, its
// record is to be inserted again, and the next commit stores both rows.
TEST_P(Forms, ARollbackToAnUnknownSavepointRollsBackTheWholeTransaction)
{
    const std::string t = make_table("k integer, a varchar(10) not null");
    test_block b(t, {{"K", IFFI_BASE_TABLE}, {"A", IFFI_BASE_TABLE}}, true);
    use(b);
    b.triggers = {{58, 0}};
    ifrc_record *first = b.add_record({"1", ""});
    b.change(first, "A", "fine");
    ASSERT_EQ(ifkcom_post_and_commit(c, 0), 0) << c->last_message;
    EXPECT_EQ(ifdff_record_status(c, first, &b.block), IFDFF_QUERY) << "posted";
    ifrc_record *second = b.add_record({"2", ""});
    b.change(second, "K", "2");
    EXPECT_NE(ifkcom_post_and_commit(c, 1), 0);
    EXPECT_NE(std::string(c->common->console.message).find("Savepoint FM_1 is not known to the database"),
              std::string::npos)
        << c->common->console.message;
    EXPECT_EQ(ifdff_record_status(c, first, &b.block), IFDFF_INSERT) << "its row went with the transaction";
    EXPECT_EQ(b.rt.inserts, (std::vector<ifrc_record *>{first, second}));
    upicom(&lda);
    EXPECT_EQ(sql("select count(*) from " + t), "0");
    b.triggers.clear();
    b.change(second, "A", "mended");
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    EXPECT_EQ(sql("select k || a from " + t + " order by k"), "1fine\n2mended");
}

// A block showing 10 records pages down over a query of 25 rows, fetching as the window runs
// past the rows it holds, and up again; the window keeps its lines in step with the records.
TEST_P(Forms, TheDisplayWindowPagesThroughTheQuery)
{
    const std::string t = make_table("n integer, a varchar(10)");
    std::string rows;
    for (int i = 1; i <= 25; ++i)
        rows += (i > 1 ? "," : "") + ("(" + std::to_string(i) + ", 'r" + std::to_string(i) + "')");
    sql("insert into " + t + " values " + rows);
    test_block b(t, {{"N", IFFI_BASE_TABLE}, {"A", IFFI_BASE_TABLE}}, true);
    use(b);
    b.rt.order_by = "n";
    b.block.marks = 0x100;
    b.block.items->iffi_flg &= ~0x20u;
    b.block.window.count = 10;
    ifxc &run = *c->current_run;
    run.form = &form;
    run.validation_unit = 2;
    std::vector<std::string> log;
    const ifzmac_trigger_entry triggers[] = {{103, 0, "new record"}};
    form.triggers = triggers, form.trigger_count = 1;
    std::pair<test_block *, std::vector<std::string> *> logged(&b, &log);
    ASSERT_EQ(ifzmac_register_body(
                  c, "new record",
                  [](pifgc c, ifmc *, void *data) {
                      auto *self = static_cast<std::pair<test_block *, std::vector<std::string> *> *>(data);
                      ifbk_runtime &rt = self->first->rt;
                      const auto at = std::find(rt.records.begin(), rt.records.end(), rt.current);
                      std::string line = std::to_string(self->first->block.window.first) + " " +
                                         std::to_string(at - rt.records.begin() + 1) + " " +
                                         std::to_string(rt.records.size());
                      if (c->last_issued >= 0) line += " message " + std::to_string(c->last_issued);
                      c->last_issued = -1;
                      self->second->push_back(line);
                      return 0;
                  },
                  &logged),
              0);
    forms_toolkit screen(c);
    ASSERT_NE(screen.view, nullptr);
    itbt_bind_key(c, 0x71, 0, ITBT_FUNCTION, 77, "F2");    // Execute_query
    itbt_bind_key(c, 0x22, 0, ITBT_FUNCTION, 13, "Next");  // SCROLL_DOWN
    itbt_bind_key(c, 0x21, 0, ITBT_FUNCTION, 12, "Prior"); // SCROLL_UP
    itbt_bind_key(c, 0x79, 0, ITBT_FUNCTION, 1002, "F10"); // Exit
    ASSERT_EQ(ifzmac_init_frames(c), 0);
    for (uint32_t k : {0x71u, 0x22u, 0x22u, 0x21u, 0x21u, 0x79u}) forms_toolkit::key(k);
    c->last_issued = -1;
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0) << c->last_message;
    ifzmac_pop_all_frames(c);
    // The window starts on record 1 (its first is not set yet); page down shows 9 to 18 having fetched up to row 18; the
    // next reaches the end of the query (message 37) and shows the last ten; a page up keeps
    // the cursor on its line, the next starts at record 1 and brings the cursor to line 10.
    EXPECT_EQ(log, (std::vector<std::string>{"0 1 1", "0 1 1", "9 9 18", "16 16 25 message 37", "1 10 25"}));
    std::string shown;
    for (size_t k = 8; k < 18; ++k) shown += (shown.empty() ? "" : "\n") + b.rt.records[k]->values[0].text;
    EXPECT_EQ(shown, sql("select n from " + t + " where n between 9 and 18 order by n"));
    itbt_free_bindings(c);
    ifzmac_free_bodies(c);
    c->common->application = nullptr;

    // With array processing a block showing 5 records fetches 6 rows at a time; one with a
    // long item one row.
    b.block.window.count = 5;
    ASSERT_EQ(ifkupd_create_block_records(c, &b.block, 1), 0);
    EXPECT_EQ(b.rt.array_size, 6);
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0), 0) << c->last_message;
    EXPECT_EQ(b.rt.rows_taken, 6);
    EXPECT_EQ(b.rt.records.size(), 5u) << "the block shows as many records as it displays";
    b.item("A")->iffi_flg |= 0x10000000;
    ASSERT_EQ(ifkupd_create_block_records(c, &b.block, 1), 0);
    EXPECT_EQ(b.rt.array_size, 1);
    b.item("A")->iffi_flg &= ~0x10000000u;
    ASSERT_EQ(ifkupd_create_block_records(c, &b.block, 0), 0);
    EXPECT_EQ(b.rt.array_size, 1) << "without array processing";
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0x20000000), 0) << c->last_message;
    ASSERT_EQ(b.rt.records.size(), 25u);
    b.block.window.count = 10;
    // Page up from a window at record 3 starts at record 1.
    b.block.window.first = 3;
    int32_t first = 0, current = 5;
    EXPECT_EQ(ifkcu_scroll_up_target(c, &b.block, &first, &current), b.rt.records[4]);
    EXPECT_EQ(first, 1);
    // A window's lines follow the records: a record deleted above it only renumbers them.
    ifkcu_window *w = ifkcu_new_window(&b.block, 3);
    ifkcu_show_window(c, w);
    ifkcu_set_first(c, w, 4);
    EXPECT_EQ(w->lines[0].record, b.rt.records[3]);
    EXPECT_EQ(w->last, 6);
    EXPECT_TRUE(ifkcu_window_holds(w, 5));
    for (ifkcu_line &line : w->lines) line.marks = 0;
    ifrc_record *removed = b.rt.records[0];
    b.rt.records.erase(b.rt.records.begin());
    ifkcu_record_deleted(c, w, 1);
    EXPECT_EQ(w->first, 3);
    EXPECT_EQ(w->lines[0].record, b.rt.records[2]);
    for (const ifkcu_line &line : w->lines) EXPECT_EQ(line.marks, 0u) << "no line is redrawn";
    // One deleted on the window's second line: the lines below move up and the last refills.
    ifrc_record *second = b.rt.records[3];
    b.rt.records.erase(b.rt.records.begin() + 3);
    ifkcu_record_deleted(c, w, 4);
    EXPECT_EQ(w->lines[1].record, b.rt.records[3]);
    EXPECT_EQ(w->lines[2].record, b.rt.records[4]);
    ifkcu_reset_window(c, w);
    EXPECT_EQ(w->first, 1);
    EXPECT_EQ(w->lines[0].record, b.rt.records[0]);
    ifkcu_free_window(w);
    delete removed;
    delete second;
    EXPECT_EQ(ifkcu_page_size(10), 8);
    EXPECT_EQ(ifkcu_page_size(5), 4);
    EXPECT_EQ(ifkcu_page_size(1), 1);
}

// Check boxes, radio groups and list items write their own conditions where one shown state
// stands for several values; the rows each query finds equal what Python selects from the same
// rows as the database hands them out.
TEST_P(Forms, ItemTypesWriteTheirOwnQueryConditions)
{
    const std::string t = make_table("k integer, flag varchar(5), kind varchar(5), status varchar(5)");
    const char *flags[] = {"Y", "N", "X", nullptr, "Q"};
    const char *kinds[] = {"a", "b", "z", nullptr, "q", "a"};
    const char *statuses[] = {"O", "C", "X", nullptr, "W", "C", "O"};
    std::string inserts;
    auto quoted = [](const char *v) { return v ? "'" + std::string(v) + "'" : std::string("null"); };
    for (int k = 1; k <= 30; ++k)
        inserts += "insert into " + t + " values (" + std::to_string(k) + ", " + quoted(flags[k % 5]) + ", " +
                   quoted(kinds[k % 6]) + ", " + quoted(statuses[k % 7]) + ");";
    EXPECT_EQ(sql(inserts), "");
    const std::string dump = sql("select k, coalesce(flag, '~'), coalesce(kind, '~'), coalesce(status, '~') from " +
                                 t + " order by k");
    // The model: the rows as the database lists them, "~" for NULL.
    auto model = [&](const std::string &predicate) {
        const std::string file = scratch.path("model.py");
        FILE *out = std::fopen(file.c_str(), "w");
        std::fputs(("import sys\nrows = [l.split('|') for l in open(sys.argv[1]).read().split('\\n') if l]\n"
                    "none = lambda v: None if v == '~' else v\n"
                    "print(' '.join(k for (k, flag, kind, status) in ((r[0], none(r[1]), none(r[2]), none(r[3])) "
                    "for r in rows) if " + predicate + "))\n").c_str(), out);
        std::fclose(out);
        FILE *data = std::fopen(scratch.path("rows.txt").c_str(), "w");
        std::fputs(dump.c_str(), data);
        std::fclose(data);
        return run("python3 " + file + " " + scratch.path("rows.txt"));
    };
    test_block b(t, {{"K", IFFI_BASE_TABLE, ICT_INT}, {"FLAG", IFFI_BASE_TABLE}, {"KIND", IFFI_BASE_TABLE},
                     {"STATUS", IFFI_BASE_TABLE}},
                 true);
    use(b);
    b.rt.order_by = "k";
    b.rt.array_size = 7;
    // FLAG: a check box checked Y, unchecked N; KIND: buttons A (a), B (b) and the other-values
    // button (z); STATUS: a pop list Open (O), Closed (C) and the other-values element Other (X).
    std::vector<iffi_type_element> flag_values(2), buttons(3), elements(3);
    iffi_type_definition check_box, radio, list;
    check_box.kind = IFFI_CHECKBOX, check_box.elements = flag_values.data(), check_box.element_count = 2;
    radio.kind = IFFI_RADIO_GROUP, radio.elements = buttons.data(), radio.element_count = 3, radio.other_index = 2;
    list.kind = IFFI_LIST, list.flags = 0x1 | 0x4, list.elements = elements.data(), list.element_count = 3;
    list.other_index = 2;
    buttons[0] = {"A", "A", "a"}, buttons[1] = {"B", "B", "b"}, buttons[2] = {"OTHER", "Other", "z"};
    elements[0] = {nullptr, "Open", "O"}, elements[1] = {nullptr, "Closed", "C"}, elements[2] = {nullptr, "Other", "X"};
    const std::pair<const char *, iffi_type_definition *> typed[] = {{"FLAG", &check_box}, {"KIND", &radio},
                                                                     {"STATUS", &list}};
    auto retype = [&]() {
        for (const auto &[name, definition] : typed) {
            iffi_item *i = b.item(name);
            if (i->type_data) iffix_item_type_of(c, i)->free(c, i);
            i->kind_word = definition->kind;
            i->type_definition = definition;
            ASSERT_EQ(iffix_item_type_of(c, i)->load(c, i), 0);
        }
    };
    struct query_case {
        const char *checked, *unchecked;
        uint32_t others;              // the check box's other-values setting
        const char *a, *b;            // the radio buttons' values
        const char *item, *criterion;
        const char *where, *predicate;
        std::vector<std::string> binds;
    };
    const query_case cases[] = {
        // The checked state finds every value that is not N: other values show as checked.
        {"Y", "N", 0x01, "a", "b", "FLAG", "Y", " WHERE (FLAG <> :1)", "flag is not None and flag != 'N'", {"N"}},
        // The unchecked state, other values shown unchecked and no checked value: any value.
        {"", "N", 0x02, "a", "b", "FLAG", "N", " WHERE (FLAG IS NOT NULL )", "flag is not None", {}},
        // Other values not allowed: the plain condition.
        {"Y", "N", 0x00, "a", "b", "FLAG", "Y", " WHERE (FLAG=:1)", "flag == 'Y'", {"Y"}},
        // The other-values button: none of the other buttons' values.
        {"Y", "N", 0x01, "a", "b", "KIND", "q", " WHERE (KIND <> :1) and (KIND <> :2)",
         "kind is not None and kind not in ('a', 'b')", {"a", "b"}},
        {"Y", "N", 0x01, "", "", "KIND", "q", " WHERE (KIND IS NOT NULL )", "kind is not None", {}},
        {"Y", "N", 0x01, "a", "b", "KIND", "b", " WHERE (KIND=:1)", "kind == 'b'", {"b"}},
        // Other chosen in the pop list's query row: none of Open's and Closed's values.
        {"Y", "N", 0x01, "a", "b", "STATUS", "X", " WHERE (STATUS <> :1) and (STATUS <> :2)",
         "status is not None and status not in ('O', 'C')", {"O", "C"}},
        {"Y", "N", 0x01, "a", "b", "STATUS", "C", " WHERE (STATUS=:1)", "status == 'C'", {"C"}},
    };
    for (const query_case &k : cases) {
        flag_values[0] = {nullptr, nullptr, k.checked}, flag_values[1] = {nullptr, nullptr, k.unchecked};
        check_box.flags = k.others;
        buttons[0].value = k.a, buttons[1].value = k.b;
        retype();
        b.clear_criteria();
        b.criterion(k.item, k.criterion);
        const std::string expected = model(k.predicate);
        ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0x20000000), expected.empty() ? 1 : 0)
            << k.criterion << ": " << c->last_message;
        EXPECT_EQ(iftmnu_last(c)->text, "SELECT K,FLAG,KIND,STATUS,ROWID FROM " + t + k.where + " order by k")
            << k.item << " " << k.criterion;
        const ifbk_bind_slot &slot = b.rt.binds[size_t(b.item(k.item)->iffi_fdn)];
        EXPECT_EQ(std::vector<std::string>(slot.values.begin(), slot.values.begin() + slot.count), k.binds)
            << k.item << " " << k.criterion;
        std::string keys;
        for (const std::string &key : b.column("K")) keys += (keys.empty() ? "" : " ") + key;
        EXPECT_EQ(keys, expected) << k.item << " " << k.criterion;
    }
    // A group of one button is left out of the condition.
    radio.element_count = 1;
    retype();
    b.clear_criteria();
    b.criterion("KIND", "q");
    ASSERT_EQ(iftmnu_execute_query(c, &b.block, 0x20000000), 0) << c->last_message;
    EXPECT_EQ(iftmnu_last(c)->text, "SELECT K,FLAG,KIND,STATUS,ROWID FROM " + t + "  order by k");
    for (const auto &[name, definition] : typed) iffix_item_type_of(c, b.item(name))->free(c, b.item(name));
}

INSTANTIATE_TEST_SUITE_P(Databases, Forms, ::testing::Values("sqlite", "pg"));

} // namespace
