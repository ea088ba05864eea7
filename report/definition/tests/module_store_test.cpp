// Saving a module into the definition tables and loading it back, on SQLite and PostgreSQL
// (the rows checked with sqlite3 and psql) and in a binary definition file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "graphics_context.h"
#include "kolvane.h"
#include "store_fixture.h"
#include "temporary_folder.h"

// Builds a report in memory, saves it to the database tables, a binary file or a text file, loads
// it back and compares both the stored rows and the loaded objects with what went in. The usual
// path is install_tables(), fill(), context(), a save, a commit, a look at the rows with tool()
// and a load, after which expect_links() checks that ids have become object links again. Tests
// that call defmod_save() or defmod_open() pass no load context and first set the store and logon
// in the run context. Row locks live on the fixture's own connection, so tests end its transaction
// or take the module off the run's list before they go on.
class ModuleStore : public DefStoreTest {
protected:
    defhandle *object(int32_t kind, const char *name = nullptr) { return run.create(kind, name); }
    // Writes a new text handle into the object's structure at a byte offset taken with offsetof.
    // The handle already there is overwritten without being freed, so a field that has a text must
    // be cleared first, as the tests that change a query text do.
    void set_text(defhandle *h, size_t offset, const char *text)
    {
        auto *o = static_cast<uint8_t *>(defmem_lock(run.rc, h));
        *reinterpret_cast<defhandle **>(o + offset) = defmem_strdup(run.rc, text);
        defmem_unlock(run.rc, h);
    }
    // Takes x and y in turn, four bytes each, so the object's num_points is half the number of
    // values: the group's six values fill 24 bytes and make 3 points.
    defhandle *points(std::vector<int32_t> xy)
    {
        defhandle *h = defmem_alloc(run.rc, xy.size() * 4);
        std::memcpy(defmem_lock(run.rc, h), xy.data(), xy.size() * 4);
        defmem_unlock(run.rc, h);
        return h;
    }
    // The run's own connection, on which the save locks the tables it writes.
    Session connection;
    void TearDown() override
    {
        // The run's pointer into connection is cleared before the connection is logged off. Tests
        // that never called context() have no logon, hence the check.
        run.rc->database = nullptr;
        if (upilgn(&connection.lda)) upilof(&connection.lda);
        DefStoreTest::TearDown();
    }
    // Gives a load context for one module and connects the run on the first call; later calls
    // reuse that connection. Tests that need only the connection call it with 0 and drop the
    // result.
    defdb_load_context context(uint32_t modid)
    {
        if (!run.rc->database) {
            // An EXPECT is used because a fatal assertion can only stand in a function that
            // returns nothing.
            EXPECT_EQ(connection.logon(logon), 0);
            run.rc->database = &connection.lda;
        }
        defdb_load_context lc;
        lc.ctx = ctx;
        lc.st = st;
        lc.store_kind = DEFDB_DATABASE;
        lc.owner = user();
        lc.modid = modid;
        return lc;
    }
    // A report with one object of every kind the writer stores.
    void fill()
    {
        auto *m = run.at<defobj_module>(run.module);
        // Number 41 is the id by which the tests find this module's rows again. The creator
        // differs from the owner, so a mix-up of the two columns shows.
        m->modid = 41;
        m->owner = defmem_strdup(run.rc, user().c_str());
        m->creator = defmem_strdup(run.rc, "ALICE");
        defmem_unlock(run.rc, run.module);
        defhandle *q = object(DEFK_QUERY, "Q_EMP");
        set_text(q, offsetof(defobj_query, query_text), "select ename, sal from emp");
        defhandle *g = object(DEFK_GROUP, "G_EMP");
        auto *gr = run.at<defobj_group>(g);
        // The values test the stored form: 0x01020304 shows the byte order and -5 the sign. Three
        // points are few enough to stay in the group's own row.
        gr->points = points({1, 2, 0x01020304, -5, 8192, 16384});
        gr->num_points = 3;
        gr->h.x = 100;
        defmem_unlock(run.rc, g);
        defhandle *c = object(DEFK_COLUMN, "ENAME");
        auto *co = run.at<defobj_column>(c);
        // 70000 does not fit in 16 bits, so a width cut short on the way to the table or back is
        // noticed; the negative y does the same for a lost sign.
        co->width = 70000;
        co->data_type = 1;
        co->h.y = -4096;
        defmem_unlock(run.rc, c);
        set_text(c, offsetof(defobj_column, input_mask), "NNN.NN");
        defhandle *b = object(DEFK_BOILERPLATE, "B_1");
        std::vector<int32_t> many;
        // 31 points are one more than a row holds, which sends them to a long value. Each value
        // follows from its index, so the last one, index 61, must read 60993 after the load.
        for (int i = 0; i < 31 * 2; ++i) many.push_back(i * 1000 - 7);
        auto *bp = run.at<defobj_boilerplate>(b);
        bp->points = points(many);
        bp->num_points = 31;
        defmem_unlock(run.rc, b);
        set_text(b, offsetof(defobj_boilerplate, linkedfile), "logo.png");
        defhandle *cm = object(DEFK_COMMENT);
        set_text(cm, offsetof(defobj_text, text), "Written for the payroll run.");
        // The comment knows its query only by item id here. Turning that id back into the query's
        // comment handle is work the load has to do, and expect_links() looks for it.
        run.at<defobj_text>(cm)->object_id = run.at<defobj_header>(q)->item_id;
        defmem_unlock(run.rc, q);
        defmem_unlock(run.rc, cm);
        // A text boilerplate with two segments, and a program unit with its source and its
        // encoded image, owned by the group (its second slot).
        defhandle *t = object(DEFK_BOILERPLATE, "B_TXT");
        for (const char *words : {"Pay slip for ", "the month"}) {
            defhandle *seg = object(DEFK_TEXT_SEGMENT);
            set_text(seg, offsetof(defobj_text, text), words);
            // Segments are appended, so their place in the list is their order in the text. A save
            // stores that order and a load must give it back.
            calpinsert(run.rc->ca, run.at<defobj_boilerplate>(t)->segments, -2, (uintptr_t)seg);
            defmem_unlock(run.rc, t);
        }
        defhandle *u = object(DEFK_PROGRAM_UNIT, "G_EMP_FILTER");
        set_text(u, offsetof(defobj_text, text), "function g_emp_filter return boolean is begin return true; end;");
        auto *pu = run.at<defobj_text>(u);
        // The type selects the owner's slot: a unit of type 2 whose object_id is the group has to
        // turn up in the group's units[1] after a load.
        pu->type = 2;
        auto *gq = run.at<defobj_group>(g);
        pu->object_id = gq->h.item_id;
        // The group likewise names its query by id only, and the query's own list of groups is
        // left empty; the load fills that list.
        gq->query_id = run.at<defobj_header>(q)->item_id;
        defmem_unlock(run.rc, q);
        defmem_unlock(run.rc, g);
        // The image starts with a zero byte and holds 0xFF and 0x80, so it survives only if it is
        // stored with its length and as bytes, not as text ending at the first zero.
        const uint8_t image[] = {0, 1, 0, 0, 0xFF, 0x80, 0, 7};
        pu->image = defmem_alloc(run.rc, sizeof image);
        std::memcpy(defmem_lock(run.rc, pu->image), image, sizeof image);
        defmem_unlock(run.rc, pu->image);
        pu->image_len = sizeof image;
        defmem_unlock(run.rc, u);
        auto *mm = run.at<defobj_module>(run.module);
        // The two grantees become two rows of the access table, which the test on side tables
        // counts.
        for (const char *who : {"BOB", "PUBLIC"})
            calpinsert(run.rc->ca, mm->grantees, -2, (uintptr_t)defmem_strdup(run.rc, who));
        calpinsert(run.rc->ca, mm->library_names, -2, (uintptr_t)defmem_strdup(run.rc, "payroll_lib"));
        defmem_unlock(run.rc, run.module);
        object(DEFK_ELEMENT);
        object(DEFK_LINK);
        object(DEFK_GRAPHICS, "D_1");
        object(DEFK_FRAME, "M_1");
        object(DEFK_MATRIX, "X_1");
        object(DEFK_FIELD, "F_1");
        defhandle *a = object(DEFK_ANCHOR);
        auto *an = run.at<defobj_anchor>(a);
        an->points = points({10, 20, 30, 40});
        an->num_points = 2;
        defmem_unlock(run.rc, a);
        object(DEFK_LAYOUT_GROUP);
        object(DEFK_BUTTON, "U_1");
        // A user parameter with a static list of values, and an element with its list.
        defhandle *p = object(DEFK_COLUMN, "P_DEPT");
        auto *pc = run.at<defobj_column>(p);
        pc->source = 3;
        pc->para_type = 1;
        // List ids are drawn in order. The new report already uses 1, so the parameter gets 2, the
        // element below gets 3 and the next free id is 4; expect_links() relies on these numbers,
        // so the two draws must not change places.
        pc->plov_slistid = defmod_next_list_id(run.rc, run.module);
        pc->values = calpcreate(run.rc->ca, 0, nullptr);
        // The values are not in sorted order, so a load that sorted them instead of following
        // their stored position would fail.
        for (const char *v : {"30", "10", "20"})
            calpinsert(run.rc->ca, pc->values, -2, (uintptr_t)defmem_strdup(run.rc, v));
        auto *el = run.at<defobj_element>(reinterpret_cast<defhandle *>(
            calpitem(run.rc->ca, run.at<defobj_module>(run.module)->kind_lists[DEFK_ELEMENT], 0)));
        el->reloplst = defmod_next_list_id(run.rc, run.module);
        el->values = calpcreate(run.rc->ca, 0, nullptr);
        calpinsert(run.rc->ca, el->values, -2, (uintptr_t)defmem_strdup(run.rc, "<>"));
        auto *l = run.at<defobj_layout>(run.at<defobj_module>(run.module)->layout);
        // The product is 65536, the first value that no longer fits in 16 bits, and the layout row
        // must show it in full.
        l->page_wid = 8 * 8192;
        defmem_unlock(run.rc, run.at<defobj_module>(run.module)->layout);
        defmem_unlock(run.rc, run.module);
    }

    // What fill() made, seen in a module read back from any store: the objects linked to
    // their owners again.
    void expect_links(defhandle *back, bool with_image);
};

namespace {

std::string text_of(run_context *rc, defhandle *h)
{
    if (!h) return "<none>";
    std::string s = static_cast<const char *>(defmem_lock(rc, h));
    defmem_unlock(rc, h);
    return s;
}

// A null list counts as empty, so a list that was not created and one without entries compare
// equal.
std::vector<std::string> texts_of(run_context *rc, ca_list *list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        out.push_back(text_of(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i))));
    return out;
}

// The entries of a name list are objects of their own, and the handle each one holds is the text
// read here.
std::vector<std::string> names_of_entries(run_context *rc, ca_list *list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
        out.push_back(text_of(rc, deflist_entry_handle(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)))));
    return out;
}

}  // namespace

// Checks links rather than single fields: comment to query, group to query, unit to group, values
// to their list ids, segments to their boilerplate. Callers pass false for a module read from a
// text definition file, where the unit returns with its source but no image.
void ModuleStore::expect_links(defhandle *back, bool with_image)
{
    run_context *rc = run.rc;
    auto *m = run.at<defobj_module>(back);
    EXPECT_EQ(texts_of(rc, m->grantees), (std::vector<std::string>{"BOB", "PUBLIC"}));
    EXPECT_EQ(texts_of(rc, m->library_names), std::vector<std::string>{"payroll_lib"});
    defhandle *q = defobj_find_by_name(rc, back, DEFK_QUERY, "Q_EMP");
    defhandle *g = defobj_find_by_name(rc, back, DEFK_GROUP, "G_EMP");
    defhandle *t = defobj_find_by_name(rc, back, DEFK_BOILERPLATE, "B_TXT");
    ASSERT_TRUE(q && g && t);
    auto *qr = run.at<defobj_query>(q);
    ASSERT_NE(qr->h.comment, nullptr);
    EXPECT_EQ(text_of(rc, run.at<defobj_text>(qr->h.comment)->text), "Written for the payroll run.");
    // The query's list was empty when the module was saved, so its single entry can only come from
    // the group's stored query id.
    ASSERT_EQ(calpnitems(rc->ca, qr->groups), 1);
    EXPECT_EQ(reinterpret_cast<defhandle *>(calpitem(rc->ca, qr->groups, 0)), g);
    auto *gr = run.at<defobj_group>(g);
    ASSERT_NE(gr->units[1], nullptr);
    auto *u = run.at<defobj_text>(gr->units[1]);
    EXPECT_EQ(text_of(rc, u->h.name), "G_EMP_FILTER");
    EXPECT_EQ(text_of(rc, u->text), "function g_emp_filter return boolean is begin return true; end;");
    if (with_image) {
        const uint8_t image[] = {0, 1, 0, 0, 0xFF, 0x80, 0, 7};
        // The length is checked with a fatal assertion first, because the comparison below reads
        // that many bytes.
        ASSERT_EQ(u->image_len, sizeof image);
        EXPECT_EQ(std::memcmp(defmem_lock(rc, u->image), image, sizeof image), 0);
    } else {
        EXPECT_EQ(u->image, nullptr);
    }
    auto *pd = run.at<defobj_column>(defobj_find_by_name(rc, back, DEFK_COLUMN, "P_DEPT"));
    // List id 1 is the new report's roles list (IDROLESLIST).
    EXPECT_EQ(pd->plov_slistid, 2u);
    EXPECT_EQ(texts_of(rc, pd->values), (std::vector<std::string>{"30", "10", "20"}));
    auto *el = run.at<defobj_element>(reinterpret_cast<defhandle *>(calpitem(rc->ca, m->kind_lists[DEFK_ELEMENT], 0)));
    EXPECT_EQ(el->reloplst, 3u);
    EXPECT_EQ(texts_of(rc, el->values), std::vector<std::string>{"<>"});
    // The counter has to be stored with the layout. If it started low again, the next list made in
    // the loaded module would take the id of an existing one.
    EXPECT_EQ(run.at<defobj_layout>(m->layout)->nextlistid, 4u);
    ca_list *segs = run.at<defobj_boilerplate>(t)->segments;
    std::vector<std::string> words;
    for (int32_t i = 0; i < calpnitems(rc->ca, segs); ++i)
        words.push_back(text_of(rc, run.at<defobj_text>(reinterpret_cast<defhandle *>(calpitem(rc->ca, segs, i)))->text));
    EXPECT_EQ(words, (std::vector<std::string>{"Pay slip for ", "the month"}));
    // No library is found in the tests: the load says so and goes on.
    for (const std::string &message : run.messages())
        EXPECT_EQ(message, "KVX-0756: Library payroll_lib is not found.");
}

namespace {

TEST_P(ModuleStore, SavesEveryKindToItsTableAndLoadsItBack)
{
    install_tables(*this, ctx, st);
    fill();
    defdb_load_context lc = context(41);
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    // tool() reads the database from outside this store, so the rows have to be committed before
    // they can be compared.
    ASSERT_EQ(roscmt(ctx, st), 1);

    // The type is stored as a word: module type 1 goes out as REPORT and is checked below to come
    // back as 1.
    EXPECT_EQ(tool("select MODNAME, MODTYPE, OWNER, CREATOR, MODID, TCS_VER from TOOL_MODULE"),
              std::vector<std::string>{"EMP|REPORT|" + user() + "|ALICE|41|16777217"});
    EXPECT_EQ(tool("select NAME, OWNER, MODID from GUQ2_QUERY"), std::vector<std::string>{"Q_EMP|" + user() + "|41"});
    EXPECT_EQ(tool("select NAME, WIDTH, DATA_TYPE, INPUT_MASK, Y from GUQ2_COLUMN where NAME = 'ENAME'"),
              std::vector<std::string>{"ENAME|70000|1|NNN.NN|-4096"});
    EXPECT_EQ(tool("select INTERN_VER, PAGE_WID from GUQ2_LAYOUT"), std::vector<std::string>{"115|65536"});
    // Points: 8 bytes a point, each coordinate most significant byte first.
    std::string hex = GetParam() == Kind::sqlite ? "select NUM_POINTS, hex(POINTS) from GUQ2_GROUP"
                                                 : "select NUM_POINTS, upper(encode(POINTS, 'hex')) from GUQ2_GROUP";
    // NUM_POINTS holds the length in bytes, 24 for three points. Cut into groups of eight digits,
    // the value reads 1, 2, 0x01020304, -5 as FFFFFFFB, 8192 as 00002000 and 16384 as 00004000.
    EXPECT_EQ(tool(hex), std::vector<std::string>{"24|000000010000000201020304FFFFFFFB0000200000004000"});
    // More than 30 points go to a long value and leave the row's points empty.
    EXPECT_EQ(tool("select NUM_POINTS, POINTSLFID > 0, LINKEDFILE from GUQ2_BOILERPLATE where NAME = 'B_1'"),
              std::vector<std::string>{GetParam() == Kind::sqlite ? "0|1|logo.png" : "0|t|logo.png"});
    // Both value lists share one table. List 2 belongs to the parameter and list 3 to the element,
    // and POSITION counts from 0 in the order in which the values were appended.
    EXPECT_EQ(tool("select LISTID, POSITION, CTYPE from GUQ2_LISTS where MODID = 41 order by LISTID, POSITION"),
              (std::vector<std::string>{"2|0|30", "2|1|10", "2|2|20", "3|0|<>"}));
    // The long values: the points and the unit's image; the query text, the comment and
    // the unit's source.
    EXPECT_EQ(tool("select count(*) from TOOL_LRAW")[0], "2");
    EXPECT_EQ(tool("select count(*) from TOOL_LTEXT")[0], "3");
    // fill() makes one object of each of these kinds and a report has one data model and one
    // parameter form, so a second row would mean that something was written twice.
    for (const char *table : {"GUQ2_ELEMENT", "GUQ2_LINK", "GUQ2_ZB_DOCUMENT", "GUQ2_FRAME", "GUQ2_MATRIX",
                              "GUQ2_FIELD", "GUQ2_ANCHOR", "GUQ2_LAYOUT_GROUP", "GUQ2_BUTTON", "TOOL_COMMENT",
                              "GUQ2_DATA_MODEL", "GUQ2_PARAM_FORM"})
        EXPECT_EQ(tool(std::string("select count(*) from ") + table + " where MODID = 41")[0], "1") << table;

    // A fresh context is used for the load, so nothing the save left in its own can help it.
    defdb_load_context in = context(41);
    defhandle *back = defdb_load_module(run.rc, &in, nullptr);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages()) << run.rc->pending_code;
    auto *m = run.at<defobj_module>(back);
    EXPECT_EQ(defmod_name_text(run.rc, back), "EMP");
    EXPECT_EQ(text_of(run.rc, m->creator), "ALICE");
    EXPECT_EQ(m->module_type, 1);
    defhandle *q = defobj_find_by_name(run.rc, back, DEFK_QUERY, "Q_EMP");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(text_of(run.rc, run.at<defobj_query>(q)->query_text), "select ename, sal from emp");
    defhandle *c = defobj_find_by_name(run.rc, back, DEFK_COLUMN, "ENAME");
    ASSERT_NE(c, nullptr);
    auto *co = run.at<defobj_column>(c);
    EXPECT_EQ(co->width, 70000u);
    EXPECT_EQ(co->h.y, -4096);
    EXPECT_EQ(text_of(run.rc, co->input_mask), "NNN.NN");
    defhandle *g = defobj_find_by_name(run.rc, back, DEFK_GROUP, "G_EMP");
    ASSERT_NE(g, nullptr);
    auto *gr = run.at<defobj_group>(g);
    ASSERT_EQ(gr->num_points, 3u);
    // Compared as integers in memory, so the load must have undone the byte order seen in the
    // table.
    const int32_t expect[] = {1, 2, 0x01020304, -5, 8192, 16384};
    EXPECT_EQ(std::memcmp(defmem_lock(run.rc, gr->points), expect, sizeof expect), 0);
    defhandle *b = defobj_find_by_name(run.rc, back, DEFK_BOILERPLATE, "B_1");
    ASSERT_NE(b, nullptr);
    auto *bp = run.at<defobj_boilerplate>(b);
    ASSERT_EQ(bp->num_points, 31u);
    // Index 61 is the y of the 31st point. Being the last value, it also shows that the long value
    // was read to its end.
    EXPECT_EQ(static_cast<int32_t *>(defmem_lock(run.rc, bp->points))[61], 61 * 1000 - 7);
    auto *cm = run.at<defobj_text>(reinterpret_cast<defhandle *>(calpitem(run.rc->ca, m->kind_lists[DEFK_COMMENT], 0)));
    EXPECT_EQ(text_of(run.rc, cm->text), "Written for the payroll run.");
    expect_links(back, true);
    // Stored at this system's table version, the module gains no system parameters beyond
    // the seven a new report has.
    EXPECT_EQ(calpnitems(run.rc->ca, m->kind_lists[DEFK_COLUMN]), 9);
    defmod_free(run.rc, back);
}

// Every row the database inserts into or deletes from the definition tables of the kinds,
// logged by triggers of the database itself.
void log_writes(DefStoreTest &t, Kind kind, const std::string &pg)
{
    std::vector<std::string> tables = {"GUQ2_DISPLAY_TAG", "TOOL_COMMENT", "GUQ2_ELEMENT", "GUQ2_QUERY", "GUQ2_GROUP",
                                       "GUQ2_COLUMN", "GUQ2_LINK", "GUQ2_BOILERPLATE", "GUQ2_ZB_DOCUMENT",
                                       "GUQ2_FRAME", "GUQ2_MATRIX", "GUQ2_FIELD", "GUQ2_ANCHOR",
                                       "GUQ2_LAYOUT_GROUP", "GUQ2_BUTTON", "TOOL_MODULE", "GUQ2_LAYOUT"};
    // A SQLite trigger serves one event, so each table gets one for inserts and one for deletes,
    // with the names written into its body. On PostgreSQL one function serves all tables and
    // learns table and operation from its trigger variables.
    if (kind == Kind::sqlite) {
        t.tool("create table WRITES (TAB varchar(30), OP varchar(10))");
        for (const std::string &n : tables)
            for (const char *op : {"insert", "delete"})
                t.tool("create trigger W_" + std::string(op) + "_" + n + " after " + op + " on " + n +
                       " begin insert into WRITES values ('" + n + "', '" + op + "'); end");
        return;
    }
    // The whole script goes to the server in one call over a connection of its own. PostgreSQL
    // folds unquoted names to lower case, so the function writes the table name in upper case and
    // the log reads the same on both databases.
    PGconn *c = PQconnectdb(pg.c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK);
    std::string script =
        "create table WRITES (TAB varchar(30), OP varchar(10));"
        "create function log_write() returns trigger language plpgsql as "
        "'begin insert into WRITES values (upper(TG_TABLE_NAME), lower(TG_OP)); return null; end';";
    for (const std::string &n : tables)
        script += "create trigger W_" + n + " after insert or delete on " + n +
                  " for each row execute function log_write();";
    PGresult *r = PQexec(c, script.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
}

// A new report as the databases hold it: its system parameters with their initial values
// and its page, body, panel and parameter form, read back by sqlite3 and psql.
TEST_P(ModuleStore, NewReportIsStoredWithItsSystemParametersAndPage)
{
    install_tables(*this, ctx, st);
    // fill() is left out on purpose: what is stored here is only what a new report contains by
    // itself.
    auto *m = run.at<defobj_module>(run.module);
    m->modid = 42;
    m->owner = defmem_strdup(run.rc, user().c_str());
    defmem_unlock(run.rc, run.module);
    defdb_load_context lc = context(42);
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    // Item ids and display order run against each other, from DESTYPE with id 99 and place 0 to
    // DECIMAL with id 93 and place 6. Missing initial values are printed as "-" to keep them apart
    // from empty ones.
    EXPECT_EQ(tool("select ITEMID, NAME, DISP_ORDER, SOURCE, GROUP_ID, coalesce(NULL_VALUE, '-'), DATA_TYPE, WIDTH, "
                   "FLAGS, PRECISION from GUQ2_COLUMN where MODID = 42 order by ITEMID"),
              (std::vector<std::string>{"93|DECIMAL|6|2|1|-|0|1|128|0", "94|THOUSANDS|5|2|1|-|0|1|128|0",
                                        "95|CURRENCY|4|2|1|-|0|1024|128|0", "96|COPIES|3|2|1|1|1|4|128|4",
                                        "97|DESFORMAT|2|2|1|dflt|0|1024|128|0", "98|DESNAME|1|2|1|-|0|1024|0|0",
                                        "99|DESTYPE|0|2|1|Screen|0|80|0|0"}));
    // The sizes are multiples of the 8192 that fill() uses too: 69632 is 8.5 times and 90112 is 11
    // times that number.
    EXPECT_EQ(tool("select UNITS, ORIENT, BODY_WID, BODY_HGT, PAGE_WID, PAGE_HGT, PRINT_WID, PRINT_HGT, UNITS_WID, "
                   "UNITS_HGT, CHAR_WID, CHAR_HGT, MAXBODY_ACR, SETTINGS from GUQ2_LAYOUT where MODID = 42"),
              std::vector<std::string>{"1|5|69632|81920|69632|90112|69632|90112|85000|110000|80|66|10|129681"});
    // The body starts at 4096, half of the 8192 by which the page height of 90112 exceeds the body
    // height of 81920.
    EXPECT_EQ(tool("select START_X, START_Y from GUQ2_BODY_LOCATION where MODID = 42"),
              std::vector<std::string>{"0|4096"});
    EXPECT_EQ(tool("select UNITS, FORM_WID, FORM_HGT, PAGE_TOT, DFLT_TITLE from GUQ2_PARAM_FORM where MODID = 42"),
              std::vector<std::string>{"1|32768|32768|1|Report Parameters"});
    EXPECT_EQ(tool("select DFLT_TYPE from GUQ2_DATA_MODEL where MODID = 42"), std::vector<std::string>{"32773"});
    // The save dates the module today, in the database's own reading of its date column.
    std::time_t now = std::time(nullptr);
    // The comparison uses local time and the form YYYY-MM-DD, the ten characters that the query
    // cuts from the date column.
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", &local);
    EXPECT_EQ(tool("select substr(cast(MOD_DATE as text), 1, 10) from TOOL_MODULE where MODID = 42"),
              std::vector<std::string>{today});

    // Loaded back, the parameters are the stored ones: none is made a second time.
    defdb_load_context in = context(42);
    defhandle *back = defdb_load_module(run.rc, &in, nullptr);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    // Seven again: the load found the parameters in the table and added none of its own.
    EXPECT_EQ(calpnitems(run.rc->ca, run.at<defobj_module>(back)->kind_lists[DEFK_COLUMN]), 7);
    defmod_free(run.rc, back);
}

TEST_P(ModuleStore, LayoutAndFormObjectsAreListedOnLoad)
{
    install_tables(*this, ctx, st);
    fill();
    // Two fields of the parameter form, and display orders that differ from the id order.
    for (auto [name, order] : {std::pair{"F_FORM2", 3}, std::pair{"F_FORM1", 2}}) {
        defhandle *h = object(DEFK_FIELD, name);
        auto *o = run.at<defobj_header>(h);
        // Flag 0x10 is what sends a field to the parameter form instead of the layout; F_1 from
        // fill() does not have it and must stay in the layout.
        o->format_flags = 0x10;
        o->disp_order = (uint16_t)order;
        defmem_unlock(run.rc, h);
    }
    // A button made without an order would be placed by other rules. With 9 it has to come last,
    // which is checked against the list of all layout objects.
    run.at<defobj_header>(defobj_find_by_name(run.rc, run.module, DEFK_BUTTON, "U_1"))->disp_order = 9;
    defdb_load_context lc = context(41);
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    defdb_load_context in = context(41);
    defhandle *back = defdb_load_module(run.rc, &in, nullptr);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    // Anchors and layout groups are made without a name, so they show as "-" and can still be
    // counted.
    auto names = [&](ca_list *list) {
        std::vector<std::string> out;
        for (int32_t i = 0; list && i < calpnitems(run.rc->ca, list); ++i) {
            auto *o = run.at<defobj_header>(reinterpret_cast<defhandle *>(calpitem(run.rc->ca, list, i)));
            out.push_back(o->name ? text_of(run.rc, o->name) : "-");
        }
        return out;
    };
    auto *m = run.at<defobj_module>(back);
    auto *l = run.at<defobj_layout>(m->layout);
    auto *f = run.at<defobj_param_form>(m->param_form);
    using V = std::vector<std::string>;
    EXPECT_EQ(names(l->lists[DEFLAYOUT_BOILERPLATE]), (V{"B_1", "B_TXT"}));
    EXPECT_EQ(names(l->lists[DEFLAYOUT_GRAPHICS]), V{"D_1"});
    EXPECT_EQ(names(l->lists[DEFLAYOUT_FRAMES]), V{"M_1"});
    EXPECT_EQ(names(l->lists[DEFLAYOUT_MATRICES]), V{"X_1"});
    EXPECT_EQ(names(l->lists[DEFLAYOUT_FIELDS]), V{"F_1"});
    EXPECT_EQ(names(l->lists[DEFLAYOUT_BUTTONS]), V{"U_1"});
    EXPECT_EQ(names(l->lists[DEFLAYOUT_ANCHORS]), V{"-"});
    EXPECT_EQ(names(l->lists[DEFLAYOUT_LAYOUT_GROUPS]), V{"-"});
    // All layout objects in display order; the button comes last.
    const V all = names(l->lists[DEFLAYOUT_ALL]);
    // Two boilerplates and one each of graphics, frame, matrix, field, button, anchor and layout
    // group make nine.
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all.back(), "U_1");
    // The list of fields keeps id order, and F_FORM2 was created first. The list of all form
    // objects goes by display order, where F_FORM1 with 2 precedes F_FORM2 with 3.
    EXPECT_EQ(names(f->lists[DEFFORM_FIELDS]), (V{"F_FORM2", "F_FORM1"}));
    EXPECT_EQ(names(f->lists[DEFFORM_ALL]), (V{"F_FORM1", "F_FORM2"}));
    EXPECT_EQ(calpnitems(run.rc->ca, f->lists[DEFFORM_BOILERPLATE]), 0);
    // The name lists of the layout and the form are filled from them, in name order.
    EXPECT_EQ(names_of_entries(run.rc, defobj_get_child_list(run.rc, back, 4)),
              (V{"B_1", "B_TXT", "D_1", "F_1", "M_1", "U_1", "X_1"}));
    EXPECT_EQ(names_of_entries(run.rc, defobj_get_child_list(run.rc, back, 5)), (V{"F_FORM1", "F_FORM2"}));
    EXPECT_TRUE(layout_has_objects(run.rc, back));
    defmod_free(run.rc, back);
}

TEST_P(ModuleStore, SavingAgainWritesOnlyWhatChanged)
{
    install_tables(*this, ctx, st);
    fill();
    defdb_load_context lc = context(41);
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    // The marks tell the next save which rows to write. They are cleared after the commit, when
    // the rows are certain to be in the database.
    defmod_reset_marks(run.rc, run.module, 0);
    // The triggers are made after the first save, so the log starts empty and shows only what the
    // later saves do.
    log_writes(*this, GetParam(), base_ + " dbname=" + pgdb_);

    // Nothing changed: the module row and the layout are rewritten, no definition row.
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select TAB, OP from WRITES order by TAB, OP"),
              (std::vector<std::string>{"GUQ2_LAYOUT|delete", "GUQ2_LAYOUT|insert", "TOOL_MODULE|delete",
                                        "TOOL_MODULE|insert"}));
    // The log is emptied so that the next comparison sees the second save alone.
    tool("delete from WRITES");

    // A changed column is deleted and inserted again; a detached matrix is only deleted.
    defhandle *c = defobj_find_by_name(run.rc, run.module, DEFK_COLUMN, "ENAME");
    // Writing a field through the locked pointer leaves no trace for the save; without this mark
    // the new width would stay in memory only.
    defobj_mark_modified(run.rc, c);
    run.at<defobj_column>(c)->width = 12;
    defmem_unlock(run.rc, c);
    auto *m = run.at<defobj_module>(run.module);
    auto *matrix = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, m->kind_lists[DEFK_MATRIX], 0));
    defmem_unlock(run.rc, run.module);
    // The bit is added to the state, leaving the other marks as they are. The object remains in
    // the module's lists until the marks are reset, so the save can still find it and delete its
    // row.
    run.at<defobj_header>(matrix)->state |= DEFS_DETACHED;
    defmem_unlock(run.rc, matrix);
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select TAB, OP from WRITES where TAB like 'GUQ2_%' and TAB <> 'GUQ2_LAYOUT' order by TAB, OP"),
              (std::vector<std::string>{"GUQ2_COLUMN|delete", "GUQ2_COLUMN|insert", "GUQ2_MATRIX|delete"}));
    EXPECT_EQ(tool("select WIDTH from GUQ2_COLUMN where NAME = 'ENAME'"), std::vector<std::string>{"12"});
    EXPECT_EQ(tool("select count(*) from GUQ2_MATRIX")[0], "0");
    defmod_reset_marks(run.rc, run.module, 0);
    m = run.at<defobj_module>(run.module);
    // Resetting the marks is the step that removes a detached object from its module.
    EXPECT_EQ(calpnitems(run.rc->ca, m->kind_lists[DEFK_MATRIX]), 0);
    defmem_unlock(run.rc, run.module);
}

// A module saved in the database, then written into a run's temporary store (a run of it),
// then saved again with its query's text changed: the query's row names a long value of its
// own and the comment and the unit keep theirs, as sqlite3 and psql read the rows. A run that
// gave the module its store's ids would have the save delete and overwrite another object's
// value under the same number.
TEST_P(ModuleStore, ARunsCopyOfTheModuleLeavesEachObjectItsLongValue)
{
    install_tables(*this, ctx, st);
    // Another module stored first takes the database's first long-value id, so that the
    // report's ids are not those a new store gives.
    defhandle *other = defmod_new(run.rc, "OTHER", 1);
    defhandle *other_query = nullptr;
    defobj_create(run.rc, other, DEFK_QUERY, &other_query);
    ASSERT_NE(other_query, nullptr);
    set_text(other_query, offsetof(defobj_query, query_text), "select 1 from dept");
    defdb_load_context lo = context(40);
    ASSERT_EQ(defdb_save_module(run.rc, &lo, other), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    defmod_free(run.rc, other);
    fill();
    defdb_load_context lc = context(41);
    run.rc->store_context = ctx;
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    defmod_reset_marks(run.rc, run.module, 0);
    // The three ids come back as one line of text, so a change of one of them fails the single
    // comparison at the end.
    const std::string ids = "select (select QUERYLFID from GUQ2_QUERY where MODID = 41) || ' ' || "
                            "(select CMTLFID_T from TOOL_COMMENT where MODID = 41) || ' ' || "
                            "(select QROLFID_ST from TOOL_QUARRO where MODID = 41)";
    const std::vector<std::string> saved = tool(ids);
    ASSERT_EQ(saved.size(), 1u);
    {
        // The copy's store lives only in this block and is gone before the module is saved again,
        // as it is when a run has ended.
        deftemp_store copy;
        ASSERT_EQ(defmod_write_temp_store(run.rc, run.module, &copy), 1) << testing::PrintToString(run.messages());
    }
    defhandle *q = defobj_find_by_name(run.rc, run.module, DEFK_QUERY, "Q_EMP");
    defobj_mark_modified(run.rc, q);
    auto *query = run.at<defobj_query>(q);
    // The old text is freed here because set_text() overwrites the handle without looking at it.
    defmem_free_clear(run.rc, &query->query_text);
    defmem_unlock(run.rc, q);
    set_text(q, offsetof(defobj_query, query_text), "select ename from emp");
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    // The changed query keeps the id it had, so its new text replaces the old one and no second
    // long value is left behind.
    EXPECT_EQ(tool(ids), saved);
    // Three distinct ids stand for query text, comment and unit source. Two would mean that one
    // object had overwritten the value of another.
    EXPECT_EQ(tool("select count(distinct ID) from TOOL_LTEXT where MODID = 41")[0], "3");
    run.rc->store_context = nullptr;
}

// A detached object's row goes with every long value it names: texts and binary values alike
// (a program unit's image, a boilerplate's points and drawing).
TEST_P(ModuleStore, DetachedObjectsTakeTheirLongValuesAlong)
{
    install_tables(*this, ctx, st);
    fill();
    defhandle *b = defobj_find_by_name(run.rc, run.module, DEFK_BOILERPLATE, "B_1");
    auto *bp = run.at<defobj_boilerplate>(b);
    const uint8_t drawing[] = {1, 2, 3, 4, 5};
    // fill() makes no drawing, so one is added here; the boilerplate then owns two binary values,
    // its points and this one.
    bp->drawing = defmem_alloc(run.rc, sizeof drawing);
    std::memcpy(defmem_lock(run.rc, bp->drawing), drawing, sizeof drawing);
    defmem_unlock(run.rc, bp->drawing);
    bp->drawing_len = sizeof drawing;
    defmem_unlock(run.rc, b);
    defdb_load_context lc = context(41);
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    defmod_reset_marks(run.rc, run.module, 0);
    // Distinct ids are counted rather than rows, because a long value may be stored in several
    // rows under one id.
    auto long_values = [&] {
        return tool("select count(distinct ID) from TOOL_LTEXT")[0] + " " + tool("select count(distinct ID) from TOOL_LRAW")[0];
    };
    // Query text, comment and unit source; unit image, points and drawing.
    EXPECT_EQ(long_values(), "3 3");
    EXPECT_EQ(tool("select GRAPH_LEN from GUQ2_BOILERPLATE where NAME = 'B_1'"), std::vector<std::string>{"5"});

    // Both objects are only marked here. Their rows and long values go when the save comes to
    // them.
    for (defhandle *h : {defobj_find_by_name(run.rc, run.module, DEFK_PROGRAM_UNIT, "G_EMP_FILTER"), b}) {
        ASSERT_NE(h, nullptr);
        run.at<defobj_header>(h)->state |= DEFS_DETACHED;
        defmem_unlock(run.rc, h);
    }
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    // Of the three texts the unit's source is gone, leaving the query text and the comment. The
    // three binary values, image, points and drawing, all belonged to the detached objects.
    EXPECT_EQ(long_values(), "2 0");
}

TEST_P(ModuleStore, RefusedTableLockFailsTheSave)
{
    install_tables(*this, ctx, st);
    fill();
    // A missing table is the simplest way to have its lock refused, since the save locks the
    // tables it writes before it starts.
    sql("drop table GUQ2_MATRIX");
    defdb_load_context lc = context(41);
    EXPECT_EQ(defdb_save_module(run.rc, &lc, run.module), 0);
    EXPECT_EQ(run.rc->pending_code, 1055u);
    // This stops the test when there is no message, as back() on an empty vector is undefined.
    ASSERT_FALSE(run.messages().empty());
    EXPECT_NE(run.messages().back().find("cannot be locked"), std::string::npos) << run.messages().back();
    // The module keeps its objects and their marks, ready to be saved again.
    auto *m = run.at<defobj_module>(run.module);
    auto *matrix = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, m->kind_lists[DEFK_MATRIX], 0));
    // The created mark must outlive the failed save. If it were cleared, the next save would take
    // the matrix for stored and leave it out.
    EXPECT_TRUE(run.at<defobj_header>(matrix)->state & DEFS_CREATED);
    defmem_unlock(run.rc, matrix);
    defmem_unlock(run.rc, run.module);
    EXPECT_EQ(rosrol(ctx, st), 1);
}

TEST_P(ModuleStore, OldModuleIsReadWithItsTableVersionsAndRepaired)
{
    install_tables(*this, ctx, st);
    std::string u = user();
    // MOD_VER 2.0.5.0.0: the layout is read with its 42 columns, which have no INTERN_VER,
    // so the store table version is 0 whatever the newer column holds.
    sql("insert into TOOL_MODULE (PRODUCT, MODTYPE, OWNER, MODNAME, MODID, TCS_VER, NEXT_ITEMID, MOD_VER) values "
        "('Dolbrin', 'REPORT', '" + u + "', 'OLD', 7, 16777217, 300, 33574912)");
    // The row does hold 115 in INTERN_VER. The test depends on that: the version must still come
    // out as 0, because a module this old is read without the column.
    sql("insert into GUQ2_LAYOUT (ITEMID, PAGE_WID, INTERN_VER, OWNER, MODID) values (1, 1000, 115, '" + u + "', 7)");
    sql("insert into GUQ2_DATA_MODEL (ITEMID, OWNER, MODID) values (2, '" + u + "', 7)");
    sql("insert into GUQ2_PARAM_FORM (ITEMID, OWNER, MODID) values (3, '" + u + "', 7)");
    sql("insert into GUQ2_COLUMN (ITEMID, NAME, SOURCE, DATA_TYPE, FLAGS, OPERATOR, INPUT_MASK, OWNER, MODID) values "
        "(200, 'OLDCOL', 1, 1, 264, 0, '99B.9S', '" + u + "', 7)");
    sql("insert into GUQ2_BUTTON (ITEMID, NAME, OWNER, MODID) values (201, 'NOT_YET', '" + u + "', 7)");
    // One system parameter is already in the table under its fixed id 91, so the repair has to add
    // the others around it without making this one twice.
    sql("insert into GUQ2_COLUMN (ITEMID, NAME, SOURCE, NULL_VALUE, OWNER, MODID) values "
        "(91, 'BACKGROUND', 2, 'Yes', '" + u + "', 7)");
    // Fields showing the number column, a character column and nothing, each with a mask in
    // the old number notation.
    for (const char *field : {"(202, 'F_NUM', 200", "(203, 'F_CHAR', 91", "(204, 'F_NONE', 0"})
        sql(std::string("insert into GUQ2_FIELD (ITEMID, NAME, SOURCE_ID, MASK, OWNER, MODID) values ") + field +
            ", '99B.9S', '" + u + "', 7)");
    // The designer with a document window.
    run.rc->program_type = 1;
    run.rc->mode_value = 1;
    defdb_load_context in = context(7);
    defhandle *old = defdb_load_module(run.rc, &in, nullptr);
    ASSERT_NE(old, nullptr) << testing::PrintToString(run.messages());
    // The load writes the version it found into the context, which is why the context is made anew
    // before the module is loaded a second time.
    EXPECT_EQ(in.version, 0u);
    auto *m = run.at<defobj_module>(old);
    // 33574912 is 0x02005000. Read as two, one, two, one and two hex digits it gives 2, 0, 5, 0
    // and 0, the version number named above.
    EXPECT_EQ(m->mod_ver, 0x02005000u);
    EXPECT_EQ(run.at<defobj_layout>(m->layout)->page_wid, 1000);
    defhandle *c = defobj_find_by_name(run.rc, old, DEFK_COLUMN, "OLDCOL");
    ASSERT_NE(c, nullptr);
    auto *co = run.at<defobj_column>(c);
    EXPECT_EQ(text_of(run.rc, co->input_mask), "NNK.N9Y");
    // Only the field that shows a number takes the new notation.
    for (auto [field, mask] : {std::pair<const char *, const char *>{"F_NUM", "NNK.N9Y"}, {"F_CHAR", "99B.9S"},
                               {"F_NONE", "99B.9S"}}) {
        defhandle *f = defobj_find_by_name(run.rc, old, DEFK_FIELD, field);
        ASSERT_NE(f, nullptr) << field;
        EXPECT_EQ(text_of(run.rc, run.at<defobj_field>(f)->mask), mask) << field;
    }
    // A database column without an operator computes nothing: bit 0x10 set, 0x08 and the
    // reference bit 0x100 cleared.
    EXPECT_EQ(co->flags, 0x10);
    // Modules from before buttons have none, whatever the table holds.
    EXPECT_EQ(calpnitems(run.rc->ca, m->kind_lists[DEFK_BUTTON]), 0);
    // The system parameters the old definition lacks are made; the one it has stays as stored.
    struct Parameter {
        uint32_t id;
        const char *name, *initial;
        uint16_t disp_order;
        int32_t at;
    } parameters[] = {{89, "PRINTJOB", "Yes", 0xFFF8, 8192},
                      {90, "MODE", "Default", 0xFFF7, 6144},
                      {91, "BACKGROUND", "Yes", 0, 0},
                      {92, "ORIENTATION", "Default", 0xFFF5, 2048}};
    ca_list *report_level = run.at<defobj_data_model>(m->data_model)->lists[3];
    for (const Parameter &p : parameters) {
        defhandle *h = defobj_find_by_id(run.rc, old, p.id);
        ASSERT_NE(h, nullptr) << p.id;
        auto *pc = run.at<defobj_column>(h);
        EXPECT_EQ(text_of(run.rc, pc->h.name), p.name);
        EXPECT_EQ(text_of(run.rc, pc->null_value), p.initial);
        EXPECT_EQ(pc->source, 2);
        EXPECT_EQ(pc->h.disp_order, p.disp_order);
        EXPECT_EQ(pc->h.x, p.at);
        EXPECT_EQ(pc->h.y, p.at);
        // Width and flags are checked for the made parameters only; the stored row left those
        // columns empty.
        if (p.at) {
            EXPECT_EQ(pc->width, 80u);
            EXPECT_EQ(pc->flags, 128);
        }
        // A parameter has to be linked into the data model's report-level list as well, not just
        // exist in the module.
        EXPECT_GE(calpfind(run.rc->ca, report_level, (uintptr_t)h), 0) << p.id;
    }
    // OLDCOL, the stored BACKGROUND and the three parameters made by the load.
    EXPECT_EQ(calpnitems(run.rc->ca, m->kind_lists[DEFK_COLUMN]), 5);
    defmod_free(run.rc, old);
    // A designer run without a document window makes none.
    run.rc->mode_value = 0;
    in = context(7);
    old = defdb_load_module(run.rc, &in, nullptr);
    ASSERT_NE(old, nullptr) << testing::PrintToString(run.messages());
    // Only the two stored columns are there. It also shows that the first load added its
    // parameters in memory and wrote nothing to the table.
    EXPECT_EQ(calpnitems(run.rc->ca, run.at<defobj_module>(old)->kind_lists[DEFK_COLUMN]), 2);
    defmod_free(run.rc, old);
}

TEST_P(ModuleStore, LoadedRowsAreLinkedToTheirOwners)
{
    install_tables(*this, ctx, st);
    // The end that the inserts below share: owner, module id 9 and the closing bracket. Each
    // statement therefore lists OWNER and MODID as its last columns.
    std::string k = "'" + user() + "', 9)";
    sql("insert into TOOL_MODULE (PRODUCT, MODTYPE, OWNER, MODNAME, MODID, TCS_VER, NEXT_ITEMID, MOD_VER) values "
        "('Dolbrin', 'REPORT', '" + user() + "', 'LINKS', 9, 16777217, 300, 50331648)");
    // Two panels across and one down give two panels, so the load must end up with two origins,
    // four numbers in all.
    sql("insert into GUQ2_LAYOUT (ITEMID, INTERN_VER, X_PANELS, Y_PANELS, OWNER, MODID) values (1, 115, 2, 1, " + k);
    sql("insert into GUQ2_DATA_MODEL (ITEMID, OWNER, MODID) values (2, " + k);
    sql("insert into GUQ2_PARAM_FORM (ITEMID, OWNER, MODID) values (3, " + k);
    // Panel origins stored out of order, and one whose order lies beyond every panel.
    for (const char *row : {"(500, 600, 1, ", "(100, 200, 0, ", "(7, 7, 9, "})
        sql(std::string("insert into GUQ2_BODY_LOCATION (START_X, START_Y, LOC_ORDER, OWNER, MODID) values ") + row + k);
    // Ids are spread by kind, groups from 201, columns from 210, units from 240 and so on, which
    // makes it easy to see what an id in a link column points to.
    sql("insert into GUQ2_QUERY (ITEMID, NAME, OWNER, MODID) values (200, 'Q', " + k);
    // The child group is stored first; a third group's parent is missing.
    sql("insert into GUQ2_GROUP (ITEMID, NAME, QUERY_ID, PARENT_ID, OWNER, MODID) values (202, 'G_CHILD', 200, 201, " + k);
    sql("insert into GUQ2_GROUP (ITEMID, NAME, QUERY_ID, PARENT_ID, OWNER, MODID) values (201, 'G_TOP', 200, 0, " + k);
    sql("insert into GUQ2_GROUP (ITEMID, NAME, QUERY_ID, PARENT_ID, OWNER, MODID) values (203, 'G_LOST', 200, 999, " + k);
    // A group id of 0 means that the column belongs to no group; the check below expects it at
    // report level with group id 1.
    sql("insert into GUQ2_COLUMN (ITEMID, NAME, GROUP_ID, DISP_ORDER, OWNER, MODID) values (210, 'C_TOP', 0, 3, " + k);
    sql("insert into GUQ2_COLUMN (ITEMID, NAME, GROUP_ID, DISP_ORDER, OWNER, MODID) values (211, 'C_G', 202, 0, " + k);
    sql("insert into GUQ2_FIELD (ITEMID, NAME, OWNER, MODID) values (220, 'F_1', " + k);
    // The two frames have different numbers in every position, so the matrix built from them shows
    // which frame each value came from.
    sql("insert into GUQ2_FRAME (ITEMID, NAME, X, Y, WD, HT, FORMATFLAG, OWNER, MODID) values (260, 'M_DOWN', 1, 2000, 3, 4000, 255, " + k);
    sql("insert into GUQ2_FRAME (ITEMID, NAME, X, Y, WD, HT, OWNER, MODID) values (261, 'M_ACROSS', 500, 6, 7000, 8, " + k);
    sql("insert into GUQ2_MATRIX (ITEMID, NAME, DOWN_ID, ACROSS_ID, OWNER, MODID) values (262, 'X_1', 260, 261, " + k);
    sql("insert into GUQ2_BOILERPLATE (ITEMID, NAME, TYPE, OWNER, MODID) values (230, 'B_T', 0, " + k);
    // The segments are stored in the order 3, 1, 2 under the boilerplate's own item id; only
    // SEG_ORDER tells them apart.
    for (int order : {3, 1, 2})
        sql("insert into GUQ2_TEXT_SEGMENT (ITEMID, SEG_ORDER, OWNER, MODID) values (230, " + std::to_string(order) +
            ", " + k);
    // Two of the three segment texts: the third segment is left empty with a word.
    for (int order : {3, 1}) {
        // The length column counts bytes, half the number of hex digits: ten digits give 5 and six
        // digits give 3.
        std::string hex = order == 3 ? "7468726565" : "6F6E65";
        sql("insert into ROSSTRINGS (owner, modid, groupid, stringid, lfid, len, cs, str) values ('" + user() +
            "', 9, 230, " + std::to_string(order) + ", 0, " + std::to_string(hex.size() / 2) + ", 0, " +
            (GetParam() == Kind::sqlite ? "x'" + hex + "')" : "decode('" + hex + "', 'hex'))"));
    }
    // A format trigger of the field, one whose owner is missing, a report trigger.
    sql("insert into TOOL_QUARRO (ITEMID, NAME, OBJECT_ID, TYPE, OWNER, MODID) values (240, 'F_1_FMT', 220, 5, " + k);
    sql("insert into TOOL_QUARRO (ITEMID, NAME, OBJECT_ID, TYPE, OWNER, MODID) values (241, 'ORPHAN', 777, 5, " + k);
    sql("insert into TOOL_QUARRO (ITEMID, NAME, OBJECT_ID, TYPE, OWNER, MODID) values (242, 'BEFORE', 0, 8, " + k);
    sql("insert into TOOL_QUARRO (ITEMID, NAME, OBJECT_ID, TYPE, OWNER, MODID) values (243, 'A_HELPER', 0, 14, " + k);
    // A comment of a missing object, and one without its text.
    sql("insert into TOOL_LTEXT (owner, modid, id, lpageid, lflen, n, datalen, data) values ('" + user() +
        "', 9, 5, 0, 10, 0, 10, 'For Alice.')");
    // The comment's CMTLFID_T of 5 is the id of the long text inserted just before. The second
    // comment has 0 there and so names no text.
    sql("insert into TOOL_COMMENT (ITEMID, OBJECT_ID, CMTLFID_T, OWNER, MODID) values (250, 888, 5, " + k);
    sql("insert into TOOL_COMMENT (ITEMID, OBJECT_ID, CMTLFID_T, OWNER, MODID) values (251, 200, 0, " + k);

    defdb_load_context in = context(9);
    defhandle *back = defdb_load_module(run.rc, &in, nullptr);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    run_context *rc = run.rc;
    auto name_at = [&](ca_list *list, int32_t i) {
        return text_of(rc, run.at<defobj_header>(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)))->name);
    };
    auto *m = run.at<defobj_module>(back);
    auto *l = run.at<defobj_layout>(m->layout);
    const int32_t origins[] = {100, 200, 500, 600};
    // Origins are placed by LOC_ORDER: the row with 0 gives 100 and 200, the row with 1 gives 500
    // and 600. The row with order 9 fits neither panel and is left out.
    EXPECT_EQ(std::memcmp(defmem_lock(rc, l->panel_origins), origins, sizeof origins), 0);
    auto *q = run.at<defobj_query>(defobj_find_by_name(rc, back, DEFK_QUERY, "Q"));
    ASSERT_EQ(calpnitems(rc->ca, q->groups), 3);
    // G_CHILD was stored first but must follow its parent G_TOP. G_LOST, whose parent 999 does not
    // exist, is kept in the list instead of being dropped.
    EXPECT_EQ(name_at(q->groups, 0), "G_LOST");
    EXPECT_EQ(name_at(q->groups, 1), "G_TOP");
    EXPECT_EQ(name_at(q->groups, 2), "G_CHILD");
    auto *top = run.at<defobj_column>(defobj_find_by_name(rc, back, DEFK_COLUMN, "C_TOP"));
    EXPECT_EQ(top->group_id, 1u);
    ca_list *report_level = run.at<defobj_data_model>(m->data_model)->lists[3];
    ASSERT_EQ(calpnitems(rc->ca, report_level), 1);
    EXPECT_EQ(name_at(report_level, 0), "C_TOP");
    ca_list *child_cols = run.at<defobj_group>(defobj_find_by_name(rc, back, DEFK_GROUP, "G_CHILD"))->columns;
    ASSERT_EQ(calpnitems(rc->ca, child_cols), 1);
    EXPECT_EQ(name_at(child_cols, 0), "C_G");
    ca_list *segs = run.at<defobj_boilerplate>(defobj_find_by_name(rc, back, DEFK_BOILERPLATE, "B_T"))->segments;
    std::vector<std::string> seg_texts;
    for (int32_t i = 0; i < calpnitems(rc->ca, segs); ++i) {
        auto *t = run.at<defobj_text>(reinterpret_cast<defhandle *>(calpitem(rc->ca, segs, i)));
        seg_texts.push_back(std::to_string(t->seg_order) + ":" + text_of(rc, t->text));
    }
    // The segments come back in SEG_ORDER. The second has no string and stays in the list with an
    // empty text, so the numbering of the others is unchanged.
    EXPECT_EQ(seg_texts, (std::vector<std::string>{"1:one", "2:", "3:three"}));
    auto *mx = run.at<defobj_matrix>(defobj_find_by_name(rc, back, DEFK_MATRIX, "X_1"));
    // The matrix takes x and width from the frame across, 500 and 7000, and y and height from the
    // frame down, 2000 and 4000. The remaining numbers of the two frames, 1, 3, 6 and 8, must not
    // appear.
    EXPECT_EQ(std::vector<int32_t>({mx->h.x, mx->h.y, mx->h.wd, mx->h.ht}), std::vector<int32_t>({500, 2000, 7000, 4000}));
    // A definition of this version keeps its frames' flags.
    EXPECT_EQ(run.at<defobj_frame>(defobj_find_by_name(rc, back, DEFK_FRAME, "M_DOWN"))->h.format_flags, 255u);
    auto *field = run.at<defobj_field>(defobj_find_by_name(rc, back, DEFK_FIELD, "F_1"));
    ASSERT_NE(field->h.format_trigger, nullptr);
    EXPECT_EQ(text_of(rc, run.at<defobj_header>(field->h.format_trigger)->name), "F_1_FMT");
    // Unit 242 has no owning object and type 8, which makes it a trigger of the report itself. It
    // goes to the module's slot 1 and not into the list of units checked next.
    ASSERT_NE(m->triggers[1], nullptr);
    EXPECT_EQ(text_of(rc, run.at<defobj_header>(m->triggers[1])->name), "BEFORE");
    // The module's own units by name; a unit of the module itself loses its type, one whose
    // owner is missing keeps it.
    ASSERT_EQ(calpnitems(rc->ca, m->units), 2);
    EXPECT_EQ(name_at(m->units, 0), "A_HELPER");
    EXPECT_EQ(name_at(m->units, 1), "ORPHAN");
    EXPECT_EQ(run.at<defobj_text>(reinterpret_cast<defhandle *>(calpitem(rc->ca, m->units, 0)))->type, 0);
    EXPECT_EQ(run.at<defobj_text>(reinterpret_cast<defhandle *>(calpitem(rc->ca, m->units, 1)))->type, 5);
    // The comment's object 888 does not exist, so the comment is attached to the module. The
    // second comment, on the query, was dropped for want of a text, which leaves one.
    ASSERT_NE(m->h.comment, nullptr);
    EXPECT_EQ(text_of(rc, run.at<defobj_text>(m->h.comment)->text), "For Alice.");
    EXPECT_EQ(calpnitems(rc->ca, m->kind_lists[DEFK_COMMENT]), 1);
    EXPECT_EQ(run.messages(),
              (std::vector<std::string>{"KVX-32751: A text segment of the module has no text; it is left empty.",
                                        "KVX-1066: A comment of the module has no text; it is dropped."}));
    defmod_free(rc, back);
}

TEST_P(ModuleStore, ChangingOneSegmentKeepsItsSiblings)
{
    install_tables(*this, ctx, st);
    fill();
    defdb_load_context lc = context(41);
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    // After this only the segment changed below carries a mark; its sibling has none and is the
    // one at risk.
    defmod_reset_marks(run.rc, run.module, 0);
    // Segments share their boilerplate's id: rewriting only the changed one would delete
    // the other one's row and string with it.
    defhandle *t = defobj_find_by_name(run.rc, run.module, DEFK_BOILERPLATE, "B_TXT");
    defhandle *second = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, run.at<defobj_boilerplate>(t)->segments, 1));
    auto *seg = run.at<defobj_text>(second);
    defmem_free_clear(run.rc, &seg->text);
    seg->text = defmem_strdup(run.rc, "the year");
    // Only the segment is marked, not its boilerplate, so the save has to work out by itself that
    // the other segment must be written again too.
    defobj_mark_modified(run.rc, second);
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    EXPECT_EQ(tool("select count(*) from GUQ2_TEXT_SEGMENT where MODID = 41")[0], "2");
    // The stored length includes the closing zero byte: the first text has 13 characters and gives
    // 14, the new one has 8 and gives 9.
    EXPECT_EQ(tool("select stringid, len from ROSSTRINGS where modid = 41 order by stringid"),
              (std::vector<std::string>{"0|14", "1|9"}));
    defdb_load_context in = context(41);
    defhandle *back = defdb_load_module(run.rc, &in, nullptr);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    ca_list *segs = run.at<defobj_boilerplate>(defobj_find_by_name(run.rc, back, DEFK_BOILERPLATE, "B_TXT"))->segments;
    ASSERT_EQ(calpnitems(run.rc->ca, segs), 2);
    EXPECT_EQ(text_of(run.rc, run.at<defobj_text>(reinterpret_cast<defhandle *>(calpitem(run.rc->ca, segs, 0)))->text),
              "Pay slip for ");
    EXPECT_EQ(text_of(run.rc, run.at<defobj_text>(reinterpret_cast<defhandle *>(calpitem(run.rc->ca, segs, 1)))->text),
              "the year");
    defmod_free(run.rc, back);
}

// Every definition row of module 41, column by column, in a stable order.
std::vector<std::string> definition_rows(DefStoreTest &t)
{
    std::vector<std::string> all;
    // The codes run through the definition kinds, and the strings and the module row are left out.
    // The table name comes from each kind's descriptor, so a renamed table needs no change here.
    for (int32_t code = 1; code <= 23; ++code) {
        if (code == DEFK_STRINGS || code == DEFK_MODULE) continue;
        std::string table = defdb_table_descriptor(code)->sdnameP;
        // Text segments of one boilerplate share an ITEMID, so SEG_ORDER is needed to make the
        // order of the rows fixed.
        std::string order = code == DEFK_TEXT_SEGMENT ? "ITEMID, SEG_ORDER" : "ITEMID";
        for (const std::string &row : t.tool("select * from " + table + " where MODID = 41 order by " + order))
            all.push_back(table + ": " + row);
    }
    return all;
}

TEST_P(ModuleStore, ChangedObjectsOfALoadedModuleKeepEveryStoredColumn)
{
    install_tables(*this, ctx, st);
    fill();
    defdb_load_context lc = context(41);
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    // Columns the editor's objects do not hold, as the run reads them.
    for (const char *update :
         {"update GUQ2_GROUP set PRODUCT_ID = 77, CROSS_PROD = 1, QLF_TYPE = 2, QLF_ARG = 3, RLF_COLUMN = 9",
          "update GUQ2_COLUMN set SOURCE_ID = 5, RESET_ID = 2, COMPUTE_ID = 9, OPERATOR = 4, PRECISION = -2, "
          "SCALE = 3, PLOV_SELECT = 'select deptno from dept', DFLT_WID = 40000",
          "update GUQ2_LINK set PARENT_ID = 3, CHILD_ID = 4, P_COLUMN = 5, C_COLUMN = 6, CLAUSE = 2",
          "update GUQ2_FRAME set GROUP_ID = 8, CONTINUED = 1, BETWEEN_X = -5",
          "update GUQ2_ANCHOR set HEAD_EDGE = 1, TAIL_ID = 8, TAIL_EDGE = 2, TAIL_PCT = 50, COLLAPSE = 1",
          "update GUQ2_FIELD set SOURCE_ID = 6, CONTINUED = 1, SPACING = 2",
          "update GUQ2_QUERY set MAX_ROWS = 500, TEMP_FLAGS = 1",
          "update GUQ2_ELEMENT set DATA_TYPE = 2, WIDTH = 22, SCALE = -1",
          "update GUQ2_MATRIX set GROUP_ID = 12", "update GUQ2_ZB_DOCUMENT set GROUP_ID = 13",
          "update GUQ2_BUTTON set SOURCE = 14, ICONIC = 1", "update GUQ2_BOILERPLATE set ROTANGLE = -90, SPACING = 1",
          "update GUQ2_LAYOUT set SETTINGS = 3, ORIENT = 2", "update GUQ2_DATA_MODEL set DFLT_TYPE = 2",
          "update GUQ2_PARAM_FORM set SETTINGS = 4", "update GUQ2_LAYOUT_GROUP set NCHILDREN = 2"})
        sql(update);
    // The reference is taken after the updates and before the load, so it holds the exact rows
    // that the load is about to read.
    std::vector<std::string> stored = definition_rows(*this);

    defdb_load_context in = context(41);
    defhandle *back = defdb_load_module(run.rc, &in, nullptr);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    // Every object counts as changed, so every row is written again from memory.
    auto *m = run.at<defobj_module>(back);
    // A kind without objects may have no list at all, hence the check for null before the count.
    for (int32_t k = 1; k < DEFK_COUNT; ++k)
        for (int32_t i = 0; m->kind_lists[k] && i < calpnitems(run.rc->ca, m->kind_lists[k]); ++i)
            defobj_mark_modified(run.rc, reinterpret_cast<defhandle *>(calpitem(run.rc->ca, m->kind_lists[k], i)));
    defmem_unlock(run.rc, back);
    defhandle *c = defobj_find_by_name(run.rc, back, DEFK_COLUMN, "ENAME");
    // One real change proves that the rows were written again: had the save written nothing, the
    // comparison of the other columns would pass for the wrong reason.
    run.at<defobj_column>(c)->width = 12;
    defmem_unlock(run.rc, c);
    defdb_load_context out = context(41);
    ASSERT_EQ(defdb_save_module(run.rc, &out, back), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    defmod_free(run.rc, back);

    EXPECT_EQ(tool("select WIDTH from GUQ2_COLUMN where NAME = 'ENAME'"), std::vector<std::string>{"12"});
    // With the one change undone, every row holds what it held before, column by column.
    sql("update GUQ2_COLUMN set WIDTH = 70000 where NAME = 'ENAME'");
    EXPECT_EQ(definition_rows(*this), stored);
}

// A cross-product group is listed by the data model and holds the groups whose PRODUCT_ID
// names it; a PRODUCT_ID naming no group links nothing.
TEST_P(ModuleStore, CrossProductGroupsAreLinkedOnLoad)
{
    install_tables(*this, ctx, st);
    fill();
    defhandle *cross = object(DEFK_GROUP, "G_MATRIX");
    object(DEFK_GROUP, "G_STRAY");
    // The item id is needed later for PRODUCT_ID, which names the cross-product group by id.
    const uint32_t cross_id = run.at<defobj_header>(cross)->item_id;
    defmem_unlock(run.rc, cross);
    defdb_load_context lc = context(41);
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    // The links are set straight in the table after the save, so what is tested is how the load
    // reads them and not how the objects were built.
    sql("update GUQ2_GROUP set CROSS_PROD = 1 where NAME = 'G_MATRIX'");
    sql("update GUQ2_GROUP set PRODUCT_ID = " + std::to_string(cross_id) + " where NAME = 'G_EMP'");
    sql("update GUQ2_GROUP set PRODUCT_ID = 9999 where NAME = 'G_STRAY'");

    defdb_load_context in = context(41);
    defhandle *back = defdb_load_module(run.rc, &in, nullptr);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    auto names = [&](ca_list *list) {
        std::vector<std::string> out;
        for (int32_t i = 0; list && i < calpnitems(run.rc->ca, list); ++i)
            out.push_back(text_of(run.rc, run.at<defobj_header>(reinterpret_cast<defhandle *>(calpitem(run.rc->ca, list, i)))->name));
        return out;
    };
    auto *m = run.at<defobj_module>(back);
    EXPECT_EQ(names(run.at<defobj_data_model>(m->data_model)->lists[4]), std::vector<std::string>{"G_MATRIX"});
    EXPECT_EQ(names(run.at<defobj_group>(defobj_find_by_name(run.rc, back, DEFK_GROUP, "G_MATRIX"))->members),
              std::vector<std::string>{"G_EMP"});
    // Membership runs one way: G_EMP is a member and has no members. G_STRAY, whose PRODUCT_ID of
    // 9999 fits no group, appears in neither list.
    EXPECT_TRUE(names(run.at<defobj_group>(defobj_find_by_name(run.rc, back, DEFK_GROUP, "G_EMP"))->members).empty());

    // A member detached and dropped at the next reset leaves the cross-product group's list.
    defhandle *emp = defobj_find_by_name(run.rc, back, DEFK_GROUP, "G_EMP");
    // With a last argument of 1 the call detaches the group. It stays listed until the marks are
    // reset, and the reset must then take it off the other group's member list as well.
    defobj_attach(run.rc, back, emp, 1);
    defmod_reset_marks(run.rc, back, 0);
    EXPECT_TRUE(names(run.at<defobj_group>(defobj_find_by_name(run.rc, back, DEFK_GROUP, "G_MATRIX"))->members).empty());
    defmod_free(run.rc, back);
}

TEST_P(ModuleStore, ProgramUnitWhoseImageCannotBeWrittenFailsTheSave)
{
    install_tables(*this, ctx, st);
    fill();
    // The binary long values, the unit's image among them, have no table to go to any more; the
    // other tables are still there.
    sql("drop table TOOL_LRAW");
    defdb_load_context lc = context(41);
    // Leaving the unit out and reporting success would lose it when the module is closed.
    EXPECT_EQ(defdb_save_module(run.rc, &lc, run.module), 0);
    EXPECT_EQ(run.rc->pending_code, 1052u);
    auto *m = run.at<defobj_module>(run.module);
    auto *u = run.at<defobj_text>(reinterpret_cast<defhandle *>(calpitem(run.rc->ca, m->kind_lists[DEFK_PROGRAM_UNIT], 0)));
    // After the failure the unit still counts as new and still has its eight bytes, so the module
    // in memory is complete and can be saved elsewhere.
    EXPECT_TRUE(u->h.state & DEFS_CREATED);
    EXPECT_EQ(u->image_len, 8u);
    EXPECT_EQ(rosrol(ctx, st), 1);
}

TEST_P(ModuleStore, OpenAndSaveMoveAModuleBetweenStores)
{
    install_tables(*this, ctx, st);
    fill();
    // Called for its side effect only: the run needs a connection of its own before a module can
    // be locked in the database.
    context(0);
    // defmod_save() and defmod_open() take no store argument, so the run context has to carry the
    // store, its context and the logon.
    run.rc->store_context = ctx;
    run.rc->store = st;
    run.rc->connect_string = logon.c_str();
    TemporaryFolder folder{"definition-lifecycle"};
    const std::string dir = folder.str();
    auto file_exists = [](const std::string &p) { return access(p.c_str(), F_OK) == 0; };

    // Into the database: a fresh id from the sequence and the row lock.
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_DATABASE, "PAYROLL"), 1) << testing::PrintToString(run.messages());
    uint32_t id = run.at<defobj_module>(run.module)->modid;
    EXPECT_GT(id, 0u);
    EXPECT_EQ(tool("select MODNAME, OWNER from TOOL_MODULE where MODID = " + std::to_string(id)),
              std::vector<std::string>{"PAYROLL|" + user()});
    // calpfind() gives a position, so 0 says that the module is first in the list of open database
    // modules. A negative result, as expected after the save to a file, says that it is not
    // listed.
    EXPECT_EQ(calpfind(run.rc->ca, run.rc->database_modules, (uintptr_t)run.module), 0);

    // Out to a binary file: the database lock goes, the id is cleared.
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_BINARY_FILE, (dir + "/payroll").c_str()), 1)
        << testing::PrintToString(run.messages());
    // The name was passed without an ending; the save adds .rdf for a binary report file, and the
    // open below adds it the same way.
    EXPECT_TRUE(file_exists(dir + "/payroll.rdf"));
    auto *m = run.at<defobj_module>(run.module);
    EXPECT_EQ(m->modid, 0u);
    EXPECT_EQ(m->store_kind, DEFDB_BINARY_FILE);
    EXPECT_EQ(text_of(run.rc, m->h.name), "payroll");
    EXPECT_LT(calpfind(run.rc->ca, run.rc->database_modules, (uintptr_t)run.module), 0);

    defhandle *back = defmod_open(run.rc, DEFDB_BINARY_FILE, (dir + "/payroll").c_str(), 0, 1);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    EXPECT_EQ(run.at<defobj_module>(back)->store_kind, DEFDB_BINARY_FILE);
    EXPECT_EQ(defmod_name_text(run.rc, back), "payroll");
    // Database long-value ids mean nothing in a file.
    auto *q = run.at<defobj_query>(defobj_find_by_name(run.rc, back, DEFK_QUERY, "Q_EMP"));
    EXPECT_EQ(q->querylfid, 0u);
    EXPECT_EQ(text_of(run.rc, q->query_text), "select ename, sal from emp");
    expect_links(back, true);
    defmod_free(run.rc, back);

    // A run-only report is looked for as .rep, then as the report's .rdf.
    back = defmod_open(run.rc, DEFDB_BINARY_FILE, (dir + "/payroll").c_str(), 0, 5);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    defmod_free(run.rc, back);
    EXPECT_EQ(defmod_open(run.rc, DEFDB_BINARY_FILE, (dir + "/nothing").c_str(), 0, 1), nullptr);
    EXPECT_EQ(run.rc->pending_code, 1057u);
    ASSERT_FALSE(run.messages().empty());
    EXPECT_EQ(run.messages().back(), "KVX-1057: The definition file " + dir + "/nothing.rdf is missing or cannot be read.");
    run.rc->pending_flags = 0;
    // The message texts are freed one by one before the list is cleared, as the list holds bare
    // pointers. The messages have to go because expect_links() accepts only those about the
    // missing library.
    for (int32_t i = 0; i < calpnitems(run.rc->ca, run.rc->message_list); ++i)
        rmem_free(run.rc, reinterpret_cast<void *>(calpitem(run.rc->ca, run.rc->message_list, i)));
    calpclear(run.rc->ca, run.rc->message_list);

    // A text definition file, saved and opened again.
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_TEXT_FILE, (dir + "/payroll.rex").c_str()), 1)
        << testing::PrintToString(run.messages());
    back = defmod_open(run.rc, DEFDB_TEXT_FILE, (dir + "/payroll.rex").c_str(), 0, 1);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    EXPECT_EQ(run.at<defobj_module>(back)->store_kind, DEFDB_TEXT_FILE);
    // The text form carries the unit's source but not its encoded image, hence false.
    expect_links(back, false);
    defmod_free(run.rc, back);

    // Open from the database: locked and listed. A save that cannot write puts it back in
    // the database with its id, owner and lock.
    defhandle *stored = defmod_open(run.rc, DEFDB_DATABASE, "PAYROLL", id, 1);
    ASSERT_NE(stored, nullptr) << testing::PrintToString(run.messages());
    EXPECT_EQ(run.at<defobj_module>(stored)->store_kind, DEFDB_DATABASE);
    // The target folder does not exist, so the file cannot be made. By then the save has begun to
    // move the module, and the checks that follow make sure it is put back completely.
    EXPECT_EQ(defmod_save(run.rc, stored, DEFDB_BINARY_FILE, (dir + "/no/such/dir/payroll").c_str()), 0);
    EXPECT_EQ(run.rc->pending_code, 1051u);
    auto *sm = run.at<defobj_module>(stored);
    EXPECT_EQ(sm->store_kind, DEFDB_DATABASE);
    EXPECT_EQ(sm->modid, id);
    EXPECT_EQ(text_of(run.rc, sm->owner), user());
    EXPECT_EQ(text_of(run.rc, sm->h.name), "PAYROLL");
    EXPECT_EQ(calpfind(run.rc->ca, run.rc->database_modules, (uintptr_t)stored), 0);
    // The module has to leave the run's list before it is freed; the list would otherwise keep a
    // handle to freed memory for the next rollback to walk over.
    defdb_rollback_module(run.rc, stored);
    defmod_free(run.rc, stored);
}

TEST_P(ModuleStore, SavingOverAStoredModuleLeavesNoRowsOfTheOldOneBehind)
{
    install_tables(*this, ctx, st);
    fill();
    context(0);
    run.rc->store_context = ctx;
    run.rc->store = st;
    run.rc->connect_string = logon.c_str();
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_DATABASE, "PAYROLL"), 1) << testing::PrintToString(run.messages());
    const uint32_t old_id = run.at<defobj_module>(run.module)->modid;
    // This ends the run's hold on the module and does not undo the save: the rows are counted
    // right afterwards and are all there.
    defdb_rollback_module(run.rc, run.module);
    // Gives long texts, long binary values and module rows of one module as three numbers in a
    // single string.
    auto rows_of = [&](uint32_t id) {
        const std::string m = std::to_string(id);
        return tool("select (select count(*) from TOOL_LTEXT where modid = " + m +
                    ") || ' ' || (select count(*) from TOOL_LRAW where modid = " + m +
                    ") || ' ' || (select count(*) from TOOL_MODULE where MODID = " + m + ")")[0];
    };
    // Query text, comment and unit source; the unit image and the boilerplate's 31 points.
    EXPECT_EQ(rows_of(old_id), "3 2 1");

    // Saved over under the same name, as run control's save-as does: the old module's rows
    // are cleared, then the module is written under a fresh id.
    defhandle *stored = defmod_open(run.rc, DEFDB_DATABASE, "PAYROLL", old_id, 1);
    ASSERT_NE(stored, nullptr) << testing::PrintToString(run.messages());
    defdb_rollback_module(run.rc, stored);
    // With a last argument of 0 the module's own row is kept while its other rows go, which is why
    // the old id still shows one module row below.
    ASSERT_EQ(defdb_delete_module_rows(run.rc, user().c_str(), old_id, 0), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(defmod_save(run.rc, stored, DEFDB_DATABASE, "PAYROLL"), 1) << testing::PrintToString(run.messages());
    const uint32_t new_id = run.at<defobj_module>(stored)->modid;
    // A fresh id is what makes leftovers visible: rows of the old module can be counted apart from
    // the new ones.
    EXPECT_NE(new_id, old_id);
    EXPECT_EQ(rows_of(new_id), "3 2 1");
    EXPECT_EQ(rows_of(old_id), "0 0 1");
    // Counted over the whole table without a module id, so rows left under some third id would be
    // noticed too.
    EXPECT_EQ(tool("select count(*) from TOOL_LTEXT")[0] + " " + tool("select count(*) from TOOL_LRAW")[0], "3 2");
    defdb_rollback_module(run.rc, stored);
    defmod_free(run.rc, stored);

    // Read back from its new rows, the module holds every long value again.
    stored = defmod_open(run.rc, DEFDB_DATABASE, "PAYROLL", new_id, 1);
    ASSERT_NE(stored, nullptr) << testing::PrintToString(run.messages());
    expect_links(stored, true);
    if (GetParam() == Kind::postgres) {
        // Saved from the database into the database again (a SQLite row lock would hold the
        // whole file), the module is listed once among the run's open database modules.
        ASSERT_EQ(defmod_save(run.rc, stored, DEFDB_DATABASE, "PAYCOPY"), 1) << testing::PrintToString(run.messages());
        int32_t listed = 0;
        // The entries are counted instead of searched for, since a search would stop at the first
        // and miss a double entry.
        for (int32_t i = 0; i < calpnitems(run.rc->ca, run.rc->database_modules); ++i)
            listed += calpitem(run.rc->ca, run.rc->database_modules, i) == (uintptr_t)stored;
        EXPECT_EQ(listed, 1);
    }
    defdb_rollback_module(run.rc, stored);
    defmod_free(run.rc, stored);
    // Nothing freed is left in the list the next rollback walks.
    EXPECT_EQ(defdb_rollback_module(run.rc, run.module), 1);
}

// The module's colour palette as "name red green blue" per entry, in entry order.
std::vector<std::string> palette_of(run_context *rc, defhandle *module)
{
    std::vector<std::string> out;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    // A module without a palette gives an empty vector, not an error.
    for (int32_t i = 0; m->palette && i < m->palette->count; ++i) {
        const vg_string &n = m->palette->names[i];
        const ui_colour &c = m->palette->entries[i];
        // A missing text gives an empty name and a negative length means that the text ends at its
        // zero byte; otherwise exactly that many characters are taken, as the text need not be
        // terminated.
        const std::string name = !n.text ? "" : n.length < 0 ? n.text : std::string(n.text, size_t(n.length));
        out.push_back(name + " " +
                      std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue));
    }
    defmem_unlock(rc, module);
    return out;
}

// A report's palette lives in the graphics system's colour table beside its definition: rows
// written there by the database's own tool are read with the module, written again with a
// copy saved under another name and removed with its rows; a binary definition file carries
// it too. A module that never had a palette leaves the table alone.
TEST_P(ModuleStore, ColourPaletteTravelsWithTheModule)
{
    install_tables(*this, ctx, st);
    // The colour table is no part of install_tables(), so the test makes it before the first save.
    sql("create table VG_COLOR (OWNER varchar2(30) not null, MODID number(10) not null, ITEMID number(10) not null, "
        "CELLID number(10) not null, NAME_SET number(5), NAME_LENGTH number(5), COLOR_NAME raw(256), RED number(5), "
        "GREEN number(5), BLUE number(5))");
    fill();
    context(0);
    run.rc->store_context = ctx;
    run.rc->store = st;
    run.rc->connect_string = logon.c_str();
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_DATABASE, "PAYROLL"), 1) << testing::PrintToString(run.messages());
    const uint32_t id = run.at<defobj_module>(run.module)->modid;
    defmem_unlock(run.rc, run.module);
    defdb_rollback_module(run.rc, run.module);
    // The report has no palette yet, and saving it must leave the table empty even though the
    // table exists.
    EXPECT_EQ(tool("select count(*) from VG_COLOR")[0], "0");

    const bool lite = GetParam() == Kind::sqlite;
    // A binary literal is written as X'..' in SQLite and through decode() in PostgreSQL.
    auto bytes = [&](const char *hex) { return lite ? std::string("X'") + hex + "'" : std::string("decode('") + hex + "', 'hex')"; };
    // The cells are given out of order, as 1, 0, 2, and the last has no name. The length counts
    // bytes: 3 for six hex digits, 8 for sixteen.
    const struct {
        int cell;
        const char *hex;
        int length, red, green, blue;
    } rows[] = {{1, "536B79", 3, 34952, 52428, 65535}, {0, "4E617679426C7565", 8, 0, 0, 32896}, {2, "", 0, 65535, 0, 0}};
    for (const auto &r : rows)
        sql("insert into VG_COLOR values ('" + user() + "', " + std::to_string(id) + ", 0, " + std::to_string(r.cell) +
            ", 0, " + std::to_string(r.length) + ", " + bytes(r.hex) + ", " + std::to_string(r.red) + ", " +
            std::to_string(r.green) + ", " + std::to_string(r.blue) + ")");
    // The order is that of CELLID. The entry without a name starts with a space, because
    // palette_of() puts one after the name even when it is empty.
    const std::vector<std::string> palette{"NavyBlue 0 0 32896", "Sky 34952 52428 65535", " 65535 0 0"};

    defhandle *stored = defmod_open(run.rc, DEFDB_DATABASE, "PAYROLL", id, 1);
    ASSERT_NE(stored, nullptr) << testing::PrintToString(run.messages());
    EXPECT_EQ(palette_of(run.rc, stored), palette);
    disp_surface *s = run.at<defobj_module>(stored)->palette;
    defmem_unlock(run.rc, stored);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->colour_context, nullptr);
    // These fields have no column in the colour table. The load has to set them itself on every
    // entry for the entry to belong to the surface's colour mode.
    for (int32_t i = 0; i < s->count; ++i) {
        EXPECT_EQ(s->entries[i].mask & 0x15u, 0x15u);
        EXPECT_EQ(s->entries[i].kind, s->colour_mode);
        EXPECT_EQ(s->entries[i].extra, 0xFFFF);
        EXPECT_EQ(s->entries[i].tag, 1);
    }
    defdb_rollback_module(run.rc, stored);

    // Saving under another name writes the module as a new one with its own id, so the palette has
    // to be written again and the first module's rows must not be moved.
    ASSERT_EQ(defmod_save(run.rc, stored, DEFDB_DATABASE, "PAYCOPY"), 1) << testing::PrintToString(run.messages());
    const uint32_t copy = run.at<defobj_module>(stored)->modid;
    defmem_unlock(run.rc, stored);
    defdb_rollback_module(run.rc, stored);
    const std::string hex = lite ? "hex(COLOR_NAME)" : "upper(encode(COLOR_NAME, 'hex'))";
    // The names are compared as hex, because the two database tools print raw bytes differently.
    EXPECT_EQ(tool("select ITEMID, CELLID, NAME_LENGTH, " + hex + ", RED, GREEN, BLUE from VG_COLOR where MODID = " +
                   std::to_string(copy) + " order by CELLID"),
              (std::vector<std::string>{"0|0|8|4E617679426C7565|0|0|32896", "0|1|3|536B79|34952|52428|65535",
                                        "0|2|0||65535|0|0"}));

    // In a binary definition file the colour table is made beside the definition tables.
    TemporaryFolder folder{"palette-file"};
    const std::string file = folder.str() + "/emp.rdf";
    ASSERT_EQ(defmod_save(run.rc, stored, DEFDB_BINARY_FILE, file.c_str()), 1) << testing::PrintToString(run.messages());
    defhandle *back = defmod_open(run.rc, DEFDB_BINARY_FILE, file.c_str(), 0, 1);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    EXPECT_EQ(palette_of(run.rc, back), palette);
    defmod_free(run.rc, back);

    // The copy's rows go with it; the first module keeps its own.
    ASSERT_EQ(defdb_delete_module_rows(run.rc, user().c_str(), copy, 1), 1) << testing::PrintToString(run.messages());
    // Three rows remain under the first id. Had the delete gone by owner alone, the original's
    // palette would have gone too.
    EXPECT_EQ(tool("select MODID, count(*) from VG_COLOR group by MODID"),
              std::vector<std::string>{std::to_string(id) + "|3"});
    defmod_free(run.rc, stored);
}

// A boilerplate's drawing and embedded object are the bytes stored for them: written with the
// module (the drawing, larger than one piece, in pieces), read back whole, and carried into a
// binary and a text definition file and back into the database under a fresh module id.
TEST_P(ModuleStore, DrawingAndEmbeddedObjectTravelWithTheirBoilerplate)
{
    install_tables(*this, ctx, st);
    // The drawing is large enough to be cut into several pieces. Its pattern repeats every 251
    // bytes, so a lost or misplaced piece normally shifts it, and the 300 bytes of the embedded
    // object include every byte value from 255 down to 0.
    std::vector<uint8_t> drawing(150001), embedded(300);
    for (size_t i = 0; i < drawing.size(); ++i) drawing[i] = uint8_t(i * 7 % 251);
    for (size_t i = 0; i < embedded.size(); ++i) embedded[i] = uint8_t(255 - i % 256);
    defhandle *b = object(DEFK_BOILERPLATE, "B_DRAW");
    auto *bp = run.at<defobj_boilerplate>(b);
    bp->type = 4;
    // Each entry ties together the field for the handle, the field for the length and the bytes,
    // so both values are filled by the same steps.
    for (auto [slot, length, bytes] : {std::tuple<defhandle **, uint32_t *, const std::vector<uint8_t> *>{
                                           &bp->drawing, &bp->drawing_len, &drawing},
                                       {&bp->embedded, &bp->embedded_len, &embedded}}) {
        *slot = defmem_alloc(run.rc, bytes->size());
        std::memcpy(defmem_lock(run.rc, *slot), bytes->data(), bytes->size());
        defmem_unlock(run.rc, *slot);
        *length = uint32_t(bytes->size());
    }
    defmem_unlock(run.rc, b);
    // The lengths are checked with fatal assertions before the bytes are compared, so the
    // comparison cannot run past a shorter value. The label says which store the module came from
    // when a check fails.
    auto same = [&](defhandle *module, const char *where) {
        defhandle *h = defobj_find_by_name(run.rc, module, DEFK_BOILERPLATE, "B_DRAW");
        ASSERT_NE(h, nullptr) << where;
        auto *o = run.at<defobj_boilerplate>(h);
        ASSERT_EQ(o->drawing_len, drawing.size()) << where;
        ASSERT_EQ(o->embedded_len, embedded.size()) << where;
        EXPECT_EQ(std::memcmp(defmem_lock(run.rc, o->drawing), drawing.data(), drawing.size()), 0) << where;
        EXPECT_EQ(std::memcmp(defmem_lock(run.rc, o->embedded), embedded.data(), embedded.size()), 0) << where;
        defmem_unlock(run.rc, o->drawing);
        defmem_unlock(run.rc, o->embedded);
        defmem_unlock(run.rc, h);
    };

    context(0);
    run.rc->store_context = ctx;
    run.rc->store = st;
    run.rc->connect_string = logon.c_str();
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_DATABASE, "DRAWN"), 1) << testing::PrintToString(run.messages());
    const uint32_t id = run.at<defobj_module>(run.module)->modid;
    defmem_unlock(run.rc, run.module);
    defdb_rollback_module(run.rc, run.module);
    // The database's long-value table holds every byte under the ids the row names.
    for (const char *column : {"GRAPH_LFID", "OLE_LFID"})
        EXPECT_EQ(tool(std::string("select sum(DATALEN) from TOOL_LRAW where ID = (select ") + column +
                       " from GUQ2_BOILERPLATE where NAME = 'B_DRAW')")[0],
                  std::to_string(std::string(column) == "GRAPH_LFID" ? drawing.size() : embedded.size()))
            << column;

    defhandle *stored = defmod_open(run.rc, DEFDB_DATABASE, "DRAWN", id, 1);
    ASSERT_NE(stored, nullptr) << testing::PrintToString(run.messages());
    same(stored, "database");
    // The module leaves the run's list of open database modules before it is saved to a file.
    defdb_rollback_module(run.rc, stored);

    TemporaryFolder folder{"drawing-files"};
    const std::string binary = folder.str() + "/drawn.rdf", text = folder.str() + "/drawn.rex";
    ASSERT_NE(defmod_save(run.rc, stored, DEFDB_BINARY_FILE, binary.c_str()), 0) << testing::PrintToString(run.messages());
    // The module is freed and opened again from the file at each stage, so every comparison sees
    // bytes that have really been through that store.
    defmod_free(run.rc, stored);
    stored = defmod_open(run.rc, DEFDB_BINARY_FILE, binary.c_str(), 0, 1);
    ASSERT_NE(stored, nullptr) << testing::PrintToString(run.messages());
    same(stored, "binary file");
    ASSERT_EQ(defmod_write_text_file(run.rc, ctx, stored, text.c_str(), folder.str().c_str()), 1)
        << testing::PrintToString(run.messages());
    defmod_free(run.rc, stored);
    stored = defmod_read_text_file(run.rc, ctx, text.c_str(), folder.str().c_str());
    ASSERT_NE(stored, nullptr) << testing::PrintToString(run.messages());
    same(stored, "text file");

    // The module now comes from a text file and has no database id, so the save must draw a new
    // one, and the long values are stored a second time under it.
    ASSERT_EQ(defmod_save(run.rc, stored, DEFDB_DATABASE, "REDRAWN"), 1) << testing::PrintToString(run.messages());
    const uint32_t again = run.at<defobj_module>(stored)->modid;
    defmem_unlock(run.rc, stored);
    defdb_rollback_module(run.rc, stored);
    defmod_free(run.rc, stored);
    EXPECT_NE(again, id);
    stored = defmod_open(run.rc, DEFDB_DATABASE, "REDRAWN", again, 1);
    ASSERT_NE(stored, nullptr) << testing::PrintToString(run.messages());
    same(stored, "database again");
    defdb_rollback_module(run.rc, stored);
    defmod_free(run.rc, stored);
}

TEST_P(ModuleStore, StoreScriptRunsIntoANamedStore)
{
    fill();
    run.rc->store_context = ctx;
    TemporaryFolder folder{"definition-script"};
    std::string script = folder.str() + "/emp.rex", store = folder.str() + "/emp.ros";
    ASSERT_EQ(defmod_write_text_file(run.rc, ctx, run.module, script.c_str(), folder.str().c_str()), 1);
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_FILENAME;
    // The script needs a store that can be reached by its file name, so the store is made as a
    // named file before the script runs and opened again after it.
    o.flags = rosBE_FILE | rosBE_NAMED;
    o.filename = store.c_str();
    ASSERT_EQ(roscre(ctx, &o), 1);
    EXPECT_EQ(deffile_run_store_script(run.rc, script.c_str(), store.c_str(), nullptr), 1)
        << testing::PrintToString(run.messages());
    ros_store *fs = rosopn(ctx, &o);
    ASSERT_NE(fs, nullptr);
    // No owner and no module id are set: the store holds just the one module that the script
    // wrote.
    defdb_load_context in;
    in.ctx = ctx;
    in.st = fs;
    in.store_kind = DEFDB_TEXT_FILE;
    defhandle *back = defdb_load_module(run.rc, &in, nullptr);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    EXPECT_NE(defobj_find_by_name(run.rc, back, DEFK_GROUP, "G_EMP"), nullptr);
    // The module is freed before the store it was read from is closed.
    defmod_free(run.rc, back);
    EXPECT_EQ(roscls(ctx, fs), 1);
    // A script that is not there stops the run with the store's status.
    EXPECT_EQ(deffile_run_store_script(run.rc, (folder.str() + "/none.rex").c_str(), store.c_str(), nullptr), 0);
    EXPECT_EQ(run.rc->pending_kind, ERR_KIND_STORE);
}

TEST_P(ModuleStore, RunOnlyReportStoresShiftedIdsAndNoPeople)
{
    install_tables(*this, ctx, st);
    fill();
    run.at<defobj_module>(run.module)->module_type = 5;
    // The id is noted before the save, as the stored id is expected to be shifted while the one in
    // memory stays the same.
    uint32_t query_id = run.at<defobj_header>(defobj_find_by_name(run.rc, run.module, DEFK_QUERY, "Q_EMP"))->item_id;
    defdb_load_context lc = context(41);
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    // In a run-only report the ids of model and layout objects are stored 729 higher, and the load
    // takes the amount off again, as the binary file further down shows.
    EXPECT_EQ(tool("select ITEMID from GUQ2_QUERY where MODID = 41"), std::vector<std::string>{std::to_string(query_id + 729)});
    // Empty texts reach the database as no value; the owner stays, as the module is found by it.
    EXPECT_EQ(tool("select MODTYPE, coalesce(CREATOR, '-'), coalesce(PRODUCT, '-'), coalesce(OWNER, '-') from TOOL_MODULE"),
              std::vector<std::string>{"RUNONLY|-|-|" + user()});
    // Comments are no model or layout object: their ids stay.
    EXPECT_EQ(tool("select count(*) from TOOL_COMMENT where ITEMID < 729")[0], "1");
    // No dates: the database holds no value, which loads as zero bytes.
    EXPECT_EQ(tool("select count(*) from TOOL_MODULE where CREATE_DATE is null and MOD_DATE is null")[0], "1");
    // A stored date takes seven bytes in the module, and seven zero bytes stand for no date.
    const uint8_t none[7] = {};
    defdb_load_context in = context(41);
    defhandle *loaded = defdb_load_module(run.rc, &in, nullptr);
    ASSERT_NE(loaded, nullptr) << testing::PrintToString(run.messages());
    EXPECT_EQ(std::memcmp(run.at<defobj_module>(loaded)->create_date, none, 7), 0);
    EXPECT_EQ(std::memcmp(run.at<defobj_module>(loaded)->mod_date, none, 7), 0);
    EXPECT_EQ(defmem_text(run.rc, run.at<defobj_module>(loaded)->owner), user());
    defmod_free(run.rc, loaded);

    // Through a binary file the ids come back as they were.
    TemporaryFolder folder{"definition-runonly"};
    run.rc->store_context = ctx;
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_BINARY_FILE, (folder.str() + "/emp").c_str()), 1)
        << testing::PrintToString(run.messages());
    defhandle *back = defmod_open(run.rc, DEFDB_BINARY_FILE, (folder.str() + "/emp").c_str(), 0, 5);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    EXPECT_EQ(run.at<defobj_module>(back)->module_type, 5);
    // The id read back equals the one before the save, so the shift is undone exactly once.
    EXPECT_EQ(run.at<defobj_header>(defobj_find_by_name(run.rc, back, DEFK_QUERY, "Q_EMP"))->item_id, query_id);
    // The file keeps no dates and no owner of a run-only report.
    EXPECT_EQ(std::memcmp(run.at<defobj_module>(back)->create_date, none, 7), 0);
    EXPECT_EQ(std::memcmp(run.at<defobj_module>(back)->mod_date, none, 7), 0);
    // This differs from the database, where the owner had to stay because the module is found by
    // it; in a file it is not needed.
    EXPECT_EQ(defmem_text(run.rc, run.at<defobj_module>(back)->owner), "");
    defmod_free(run.rc, back);
}

// A run-only report saved to the database is the user's module like any other: listed,
// looked up by name and opened again, and saved again in place. Another user's module of
// the same name is reached only by its qualified name.
TEST_P(ModuleStore, RunOnlyReportInTheDatabaseOpensAgainByName)
{
    install_tables(*this, ctx, st);
    // The catalogue an installation keeps over the stored modules: the user's own under their
    // bare names, other users' qualified by their owner; a run-only report is a report to it.
    sql("drop table GUQ2_MODULE");
    // Anything that is neither a query nor a library counts as type 1, which is how RUNONLY comes
    // to be listed as a report.
    const std::string type = "case MODTYPE when 'QUERY' then 2 when 'LIBRARY' then 4 else 1 end";
    sql("create view GUQ2_MODULE as select MODNAME, " + type + " as MODTYPE, 0 as GENERIC, MODID, OWNER from "
        "TOOL_MODULE where OWNER = '" + user() + "' union all select OWNER || '.' || MODNAME, " + type +
        ", 0, MODID, OWNER from TOOL_MODULE where OWNER <> '" + user() + "'");
    // A second module called EMP with a different owner. In the view it appears as OTHER.EMP, so
    // the bare name can only mean the user's own.
    sql("insert into TOOL_MODULE (PRODUCT, MODTYPE, OWNER, MODNAME, MODID, TCS_VER) values "
        "('Dolbrin', 'REPORT', 'OTHER', 'EMP', 999, 16777217)");
    fill();
    context(0);
    run.rc->store_context = ctx;
    run.rc->store = st;
    run.rc->connect_string = logon.c_str();
    auto *m = run.at<defobj_module>(run.module);
    m->module_type = 5;
    // fill() has set the id to 41. It is cleared so that the save treats the module as new and
    // draws an id from the sequence.
    m->modid = 0;
    defmem_unlock(run.rc, run.module);
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_DATABASE, "EMP"), 1) << testing::PrintToString(run.messages());
    const uint32_t id = run.at<defobj_module>(run.module)->modid;
    // The module is taken off the list by its id, and the rollback that follows then ends the row
    // lock held on the run's connection.
    defdb_prune_save_list(run.rc, id, run.rc->database_modules);
    connection.exec("rollback");
    // Saved again, the module row is replaced, not added.
    ASSERT_EQ(defmod_write_store(run.rc, run.module), 1) << testing::PrintToString(run.messages());
    // One line means that the old module row was deleted before the new one was written.
    EXPECT_EQ(tool("select OWNER, MODNAME from TOOL_MODULE where MODID = " + std::to_string(id)),
              std::vector<std::string>{user() + "|EMP"});

    std::vector<void *> own = defmod_list_by_owner(run.rc, ctx, st, 0, 1);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(defrow_get(defdb_catalogue_descriptor(), own[0], "MODID"), id);
    defdb_free_module_list(run.rc, ctx, st, own);
    EXPECT_EQ(defdb_find_own_module_id(run.rc, ctx, st, "EMP", 2), id);

    struct Case {
        const char *name;
        uint32_t modid;
        int32_t own;
        const char *found_as;
    } cases[] = {{"emp", id, 1, "EMP"}, {"other.emp", 999, 0, "OTHER.EMP"}};
    // "other.emp" is found under its owner, id 999, and reported as not the user's own; both names
    // come back in their stored upper case.
    for (const Case &c : cases) {
        std::string connect_user = user(), name = c.name;
        uint32_t modid = 0, mask = 0;
        int32_t found = 0, own_module = 0;
        ASSERT_EQ(defdb_lookup_module(run.rc, ctx, st, connect_user, name, &modid, &found, &own_module, &mask), 1);
        EXPECT_EQ(found, 1) << c.name;
        EXPECT_EQ(modid, c.modid) << c.name;
        EXPECT_EQ(own_module, c.own) << c.name;
        EXPECT_EQ(name, c.found_as) << c.name;
        EXPECT_EQ(mask, 1u) << c.name;
    }

    // Opened as type 1, the module still comes back as 5: the stored type decides, not the one
    // asked for.
    defhandle *back = defmod_open(run.rc, DEFDB_DATABASE, "EMP", id, 1);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    EXPECT_EQ(run.at<defobj_module>(back)->module_type, 5);
    EXPECT_NE(defobj_find_by_name(run.rc, back, DEFK_QUERY, "Q_EMP"), nullptr);
    defdb_prune_save_list(run.rc, id, run.rc->database_modules);
    defmod_free(run.rc, back);
    connection.exec("rollback");
    // The other user's module is not opened under the user's own name.
    EXPECT_EQ(defmod_open(run.rc, DEFDB_DATABASE, "EMP", 999, 1), nullptr);
    EXPECT_EQ(run.rc->pending_code, 1070u);
}

TEST_P(ModuleStore, SavingALibraryWritesNothingAndGivesItsFormerId)
{
    TemporaryFolder folder{"definition-library"};
    run.rc->store_context = ctx;
    defhandle *lib = defmod_new(run.rc, "PAYLIB", 4);
    ASSERT_NE(lib, nullptr);
    // The id is set by hand to have something to recognise, because the save is expected to return
    // it and then clear it.
    run.at<defobj_module>(lib)->modid = 77;
    EXPECT_EQ(defmod_save(run.rc, lib, DEFDB_BINARY_FILE, (folder.str() + "/paylib").c_str()), 77);
    // A result other than 0 from access() means that the file does not exist: the save has
    // reported its id without writing anything.
    EXPECT_NE(access((folder.str() + "/paylib.doz").c_str(), F_OK), 0);
    EXPECT_EQ(run.at<defobj_module>(lib)->modid, 0u);
    defmod_free(run.rc, lib);
}

// One side table of a module is cleared alone and only once committed; the module's other
// rows and another module's rows of that table stay.
TEST_P(ModuleStore, ClearingOneSideTableLeavesEveryOtherRow)
{
    install_tables(*this, ctx, st);
    fill();
    defdb_load_context lc = context(41);
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, st), 1);
    // This row belongs to module 42. It shares the table with the library of module 41 and must
    // still be there after that one is cleared.
    sql("insert into TOOL_LIBRARY (OWNER, MODID, LIBNAME) values ('" + user() + "', 42, 'other_lib')");
    // Without a store nothing can be cleared.
    EXPECT_EQ(defdb_delete_module_rows_of(run.rc, user().c_str(), 41, DEFDB_ACCESS), 0);
    run.rc->store_context = ctx;
    run.rc->store = st;
    auto count = [&](const char *table, int id) {
        return tool(std::string("select count(*) from ") + table + " where MODID = " + std::to_string(id))[0];
    };
    // The expected counts come from fill() and from the report itself: two grantees, one body
    // location and one library.
    struct Case {
        int32_t code;
        const char *table;
        const char *rows;
    } cases[] = {{DEFDB_ACCESS, "TOOL_ACCESS", "2"},
                 {DEFDB_BODY_LOCATION, "GUQ2_BODY_LOCATION", "1"},
                 // Any other code names the library table.
                 {7, "TOOL_LIBRARY", "1"}};
    for (const Case &c : cases) {
        ASSERT_EQ(count(c.table, 41), c.rows) << c.table;
        EXPECT_EQ(defdb_delete_module_rows_of(run.rc, user().c_str(), 41, c.code), 1)
            << c.table << testing::PrintToString(run.messages());
        // tool() reads from outside the transaction, so it sees the old rows until the commit. The
        // caller can therefore still take the deletion back.
        EXPECT_EQ(count(c.table, 41), c.rows) << c.table << ": nothing is committed";
        ASSERT_EQ(roscmt(ctx, st), 1);
        EXPECT_EQ(count(c.table, 41), "0") << c.table;
    }
    EXPECT_EQ(count("TOOL_LIBRARY", 42), "1");
    EXPECT_EQ(count("GUQ2_LAYOUT", 41), "1");
    // All column rows in the table belong to module 41, so equal counts show only that the two
    // queries agree; the layout row above is the one with a fixed number.
    EXPECT_EQ(count("GUQ2_COLUMN", 41), tool("select count(*) from GUQ2_COLUMN")[0]);
}

// A query module is its query: stored without a layout, data model or parameter form, it
// comes back without them, and a report stored without its layout row is refused.
TEST_P(ModuleStore, ExternalQueriesTakeTheirSourcesTextOnLoad)
{
    install_tables(*this, ctx, st);
    context(0);
    run.rc->store_context = ctx;
    run.rc->store = st;
    run.rc->connect_string = logon.c_str();
    // The lookup is what resolves a source written as "DB:" and a module name. It is taken away
    // again at the end of the test.
    run.rc->store_lookup = defdb_store_lookup;
    defhandle *stored = defmod_new(run.rc, "EMPQ", 2);
    // A new query module comes with its query object already made, so the first entry of the list
    // is filled in and no second one is created.
    auto *sq = run.at<defobj_query>(
        reinterpret_cast<defhandle *>(calpitem(run.rc->ca, run.at<defobj_module>(stored)->kind_lists[DEFK_QUERY], 0)));
    sq->query_text = defmem_strdup(run.rc, "select ename from emp where deptno = 10");
    // A source that names itself is read with its stored text.
    sq->ext_query = defmem_strdup(run.rc, "DB:EMPQ");
    ASSERT_EQ(defmod_save(run.rc, stored, DEFDB_DATABASE, "EMPQ"), 1) << testing::PrintToString(run.messages());
    const uint32_t stored_id = run.at<defobj_module>(stored)->modid;
    // The module is taken off the run's list while its id is still known, then freed, and the
    // rollback then gives up the row lock.
    defdb_prune_save_list(run.rc, stored_id, run.rc->database_modules);
    defmod_free(run.rc, stored);
    connection.exec("rollback");
    // The catalogue an installation keeps over the stored modules.
    sql("insert into GUQ2_MODULE (MODNAME, MODTYPE, GENERIC, MODID, OWNER) values ('EMPQ', 2, 0, " +
        std::to_string(stored_id) + ", '" + user() + "')");

    TemporaryFolder folder{"external-queries"};
    const std::string file = folder.str() + "/dept.sql";
    std::ofstream(file, std::ios::binary) << "select dname from dept";
    defhandle *from_db = object(DEFK_QUERY, "Q_STORED");
    set_text(from_db, offsetof(defobj_query, ext_query), "DB:EMPQ");
    set_text(from_db, offsetof(defobj_query, query_text), "select 1");
    defhandle *from_file = object(DEFK_QUERY, "Q_FILE");
    set_text(from_file, offsetof(defobj_query, ext_query), file.c_str());
    // This query has a source file that is never written and a stored text to fall back on, unlike
    // Q_FILE, which has a file and no stored text.
    defhandle *gone = object(DEFK_QUERY, "Q_GONE");
    set_text(gone, offsetof(defobj_query, ext_query), (folder.str() + "/gone.sql").c_str());
    set_text(gone, offsetof(defobj_query, query_text), "select 2");
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_DATABASE, "EXTQ"), 1) << testing::PrintToString(run.messages());
    const uint32_t id = run.at<defobj_module>(run.module)->modid;
    // Only the copy opened below holds the report's row lock.
    defdb_prune_save_list(run.rc, id, run.rc->database_modules);
    connection.exec("rollback");

    defhandle *back = defmod_open(run.rc, DEFDB_DATABASE, "EXTQ", id, 1);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    auto text = [&](const char *name) {
        defhandle *q = defobj_find_by_name(run.rc, back, DEFK_QUERY, name);
        return q ? defmem_text(run.rc, run.at<defobj_query>(q)->query_text) : std::string("<none>");
    };
    EXPECT_EQ(text("Q_STORED"), "select ename from emp where deptno = 10") << testing::PrintToString(run.messages());
    EXPECT_EQ(text("Q_FILE"), "select dname from dept");
    // A source that is gone leaves the stored text, with its message.
    EXPECT_EQ(text("Q_GONE"), "select 2");
    ASSERT_FALSE(run.messages().empty());
    EXPECT_NE(run.messages().back().find("gone.sql is not found"), std::string::npos) << run.messages().back();
    // Reading the stored query module left the report's row lock standing: another session
    // cannot open the report for change.
    EXPECT_EQ(calpnitems(run.rc->ca, run.rc->database_modules), 1);
    // A second run with its own session stands for another user of the same database. Its lock is
    // refused as long as the first run keeps the row.
    Session second;
    ASSERT_EQ(second.logon(logon), 0);
    DefRun other;
    other.rc->database = &second.lda;
    EXPECT_EQ(defdb_lock_module_version(other.rc, id, 1, 1), 0);
    EXPECT_EQ(other.rc->pending_code, 1096u);
    second.exec("rollback");
    defdb_prune_save_list(run.rc, id, run.rc->database_modules);
    defmod_free(run.rc, back);
    connection.exec("rollback");
    run.rc->store_lookup = nullptr;
    run.rc->store = nullptr;
}

TEST_P(ModuleStore, ASaveDropsUnusedTagsAndNumbersGroupColumnsInOrder)
{
    install_tables(*this, ctx, st);
    context(0);
    run.rc->store_context = ctx;
    run.rc->store = st;
    run.rc->connect_string = logon.c_str();
    const uint16_t look[20] = {};
    // The two tags differ in one number only, 1 and 2, which is stored as PENWID. That is enough
    // to make them separate tags, and it tells afterwards which one was kept.
    defhandle *used = defobj_find_display_tag(run.rc, run.module, look, "Plain", nullptr, "Arial", 1, 0);
    defhandle *unused = defobj_find_display_tag(run.rc, run.module, look, "Plain", nullptr, "Arial", 2, 0);
    ASSERT_NE(used, unused);
    defhandle *b = object(DEFK_BOILERPLATE, "B_TITLE");
    // This single reference is what makes the first tag count as used; nothing refers to the
    // second.
    run.at<defobj_header>(b)->display_tag = used;
    defmem_unlock(run.rc, b);
    defhandle *g = object(DEFK_GROUP, "G_EMP");
    for (const char *name : {"ENAME", "SAL", "COMM"}) {
        defhandle *c = object(DEFK_COLUMN, name);
        auto *col = run.at<defobj_column>(c);
        col->group_id = run.at<defobj_header>(g)->item_id;
        // All three columns get the same order 9, so the stored 0, 1 and 2 can only come from
        // their places in the group's list.
        col->h.disp_order = 9;
        defmem_unlock(run.rc, c);
        calpinsert(run.rc->ca, run.at<defobj_group>(g)->columns, -2, (uintptr_t)c);
    }
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_DATABASE, "TAGS"), 1) << testing::PrintToString(run.messages());
    const std::string id = std::to_string(run.at<defobj_module>(run.module)->modid);
    EXPECT_EQ(tool("select PENWID from GUQ2_DISPLAY_TAG where MODID = " + id), std::vector<std::string>{"1"});
    // The system parameters are stored with group id 1, so this condition leaves the three columns
    // of G_EMP.
    EXPECT_EQ(tool("select NAME, DISP_ORDER from GUQ2_COLUMN where MODID = " + id + " and GROUP_ID <> 1 order by 2"),
              (std::vector<std::string>{"ENAME|0", "SAL|1", "COMM|2"}));
    // The unused tag is gone from the module too.
    EXPECT_EQ(calpnitems(run.rc->ca, run.at<defobj_module>(run.module)->kind_lists[DEFK_DISPLAY_TAG]), 1);
    connection.exec("rollback");
    run.rc->store = nullptr;
}

TEST_P(ModuleStore, QueryModuleIsStoredAsItsQueryAlone)
{
    install_tables(*this, ctx, st);
    context(0);
    run.rc->store_context = ctx;
    run.rc->store = st;
    run.rc->connect_string = logon.c_str();
    defhandle *module = defmod_new(run.rc, "EMPQ", 2);
    ASSERT_NE(module, nullptr);
    auto *q = run.at<defobj_query>(
        reinterpret_cast<defhandle *>(calpitem(run.rc->ca, run.at<defobj_module>(module)->kind_lists[DEFK_QUERY], 0)));
    // The object was made with the module, so naming it here and giving it a text is enough for
    // the save to write one query row.
    q->h.name = defmem_strdup(run.rc, "Q_EMP");
    q->query_text = defmem_strdup(run.rc, "select ename from emp");
    ASSERT_EQ(defmod_save(run.rc, module, DEFDB_DATABASE, "EMPQ"), 1) << testing::PrintToString(run.messages());
    const std::string id = std::to_string(run.at<defobj_module>(module)->modid);
    // A module leaves the run's open database modules before it goes.
    auto close = [&](defhandle *h) {
        defdb_prune_save_list(run.rc, run.at<defobj_module>(h)->modid, run.rc->database_modules);
        defmod_free(run.rc, h);
    };
    close(module);
    EXPECT_EQ(tool("select MODTYPE from TOOL_MODULE where MODID = " + id), std::vector<std::string>{"QUERY"});
    for (const char *table : {"GUQ2_LAYOUT", "GUQ2_DATA_MODEL", "GUQ2_PARAM_FORM", "GUQ2_BODY_LOCATION"})
        EXPECT_EQ(tool(std::string("select count(*) from ") + table + " where MODID = " + id),
                  std::vector<std::string>{"0"})
            << table;
    EXPECT_EQ(tool("select count(*) from GUQ2_QUERY where MODID = " + id), std::vector<std::string>{"1"});

    defhandle *back = defmod_open(run.rc, DEFDB_DATABASE, "EMPQ", uint32_t(std::stoul(id)), 2);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    auto *m = run.at<defobj_module>(back);
    EXPECT_EQ(m->module_type, 2);
    // These parts were not stored, and the load must leave them null instead of making empty ones.
    // Code that handles a query module has to expect null here.
    EXPECT_EQ(m->layout, nullptr);
    EXPECT_EQ(m->data_model, nullptr);
    EXPECT_EQ(m->param_form, nullptr);
    defhandle *query = defobj_find_by_name(run.rc, back, DEFK_QUERY, "Q_EMP");
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(text_of(run.rc, run.at<defobj_query>(query)->query_text), "select ename from emp");
    close(back);
    // The run's row lock on a module ends with its transaction; on SQLite it holds the
    // database.
    connection.exec("rollback");

    // A query module that was stored with the parts gets each of them back under its stored
    // id, and its next item id stays as stored.
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_DATABASE, "PAYQ"), 1) << testing::PrintToString(run.messages());
    auto *report = run.at<defobj_module>(run.module);
    // The ids are read after the save, when the module has its database id, and are compared later
    // with those of the loaded copy.
    const uint32_t report_id = report->modid, next = report->next_itemid;
    const uint32_t layout_id = run.at<defobj_header>(report->layout)->item_id;
    const uint32_t model_id = run.at<defobj_header>(report->data_model)->item_id;
    connection.exec("rollback");
    // Only the type in the module row is changed, so a report with all its parts becomes a stored
    // query module that has them.
    sql("update TOOL_MODULE set MODTYPE = 'QUERY' where MODID = " + std::to_string(report_id));
    back = defmod_open(run.rc, DEFDB_DATABASE, "PAYQ", report_id, 2);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    m = run.at<defobj_module>(back);
    EXPECT_EQ(m->module_type, 2);
    ASSERT_NE(m->layout, nullptr);
    ASSERT_NE(m->data_model, nullptr);
    EXPECT_NE(m->param_form, nullptr);
    EXPECT_EQ(run.at<defobj_header>(m->layout)->item_id, layout_id);
    EXPECT_EQ(run.at<defobj_header>(m->data_model)->item_id, model_id);
    // An unchanged counter shows that the load made no new parts, as each would have taken an item
    // id.
    EXPECT_EQ(m->next_itemid, next);
    // The layout must be the same object whether it is reached through the module or by its id.
    EXPECT_EQ(defobj_find_by_id(run.rc, back, layout_id), m->layout);
    close(back);
}

TEST_P(ModuleStore, NewModuleDrawsItsIdFromTheSequence)
{
    // Without the sequence no id can be drawn.
    EXPECT_EQ(defdb_assign_module_id(run.rc, ctx, st, run.module), 0u);
    EXPECT_EQ(run.rc->pending_code, 1053u);
    // The pending error is cleared so that the calls below do not start with an old failure.
    run.rc->pending_flags = 0;
    install_tables(*this, ctx, st);
    uint32_t first = defdb_assign_module_id(run.rc, ctx, st, run.module);
    EXPECT_GT(first, 0u);
    EXPECT_EQ(run.at<defobj_module>(run.module)->modid, first);
    defmem_unlock(run.rc, run.module);
    // A module that has its id keeps it; the next new module gets the next one.
    EXPECT_EQ(defdb_assign_module_id(run.rc, ctx, st, run.module), first);
    defhandle *other = defmod_new(run.rc, "DEPT", 1);
    ASSERT_NE(other, nullptr);
    // Larger than the first is all that is asked for, as a sequence may leave gaps.
    EXPECT_GT(defdb_assign_module_id(run.rc, ctx, st, other), first);
    defmod_free(run.rc, other);
}

// The tests defined further down belong to this suite as well: GoogleTest combines tests and
// parameters when the program starts, so this line need not come last.
INSTANTIATE_TEST_SUITE_P(Databases, ModuleStore, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace

namespace {

TEST_P(ModuleStore, BinaryDefinitionFileHoldsTheModuleAndReopens)
{
    fill();
    TemporaryFolder folder{"definition-file"};
    std::string file = folder.str() + "/emp.rdf";
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_FILENAME;
    o.flags = rosBE_FILE;
    o.filename = file.c_str();
    // The same options serve to create the file and to open it, first for writing and then again
    // for reading.
    ASSERT_EQ(roscre(ctx, &o), 1);
    ros_store *fs = rosopn(ctx, &o);
    ASSERT_NE(fs, nullptr);
    defdb_load_context lc;
    lc.ctx = ctx;
    lc.st = fs;
    // Neither owner nor module id is given: the file holds a single module, so there is nothing to
    // choose between.
    lc.store_kind = DEFDB_BINARY_FILE;
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    ASSERT_EQ(roscmt(ctx, fs), 1);
    ASSERT_EQ(roscls(ctx, fs), 1);

    // The file was closed and is opened anew, so the load reads what was really written and not
    // what the first store still held in memory.
    fs = rosopn(ctx, &o);
    ASSERT_NE(fs, nullptr);
    defdb_load_context in;
    in.ctx = ctx;
    in.st = fs;
    in.store_kind = DEFDB_BINARY_FILE;
    defhandle *back = defdb_load_module(run.rc, &in, nullptr);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    // 115 is the table version that the save wrote with the layout; the load hands it back in the
    // context.
    EXPECT_EQ(in.version, 115u);
    defhandle *g = defobj_find_by_name(run.rc, back, DEFK_GROUP, "G_EMP");
    ASSERT_NE(g, nullptr);
    auto *gr = run.at<defobj_group>(g);
    ASSERT_EQ(gr->num_points, 3u);
    const int32_t expect[] = {1, 2, 0x01020304, -5, 8192, 16384};
    EXPECT_EQ(std::memcmp(defmem_lock(run.rc, gr->points), expect, sizeof expect), 0);
    defhandle *b = defobj_find_by_name(run.rc, back, DEFK_BOILERPLATE, "B_1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(run.at<defobj_boilerplate>(b)->num_points, 31u);
    auto *m = run.at<defobj_module>(back);
    // Boilerplates are missing from the list because fill() makes two of them, and columns because
    // the system parameters are added to them.
    for (int32_t kind : {DEFK_ELEMENT, DEFK_LINK, DEFK_GRAPHICS, DEFK_FRAME, DEFK_MATRIX, DEFK_FIELD, DEFK_ANCHOR,
                         DEFK_LAYOUT_GROUP, DEFK_BUTTON, DEFK_COMMENT, DEFK_QUERY})
        EXPECT_EQ(calpnitems(run.rc->ca, m->kind_lists[kind]), 1) << kind;
    EXPECT_EQ(calpnitems(run.rc->ca, m->kind_lists[DEFK_COLUMN]), 9) << "two columns, seven system parameters";
    auto *cm = run.at<defobj_text>(reinterpret_cast<defhandle *>(calpitem(run.rc->ca, m->kind_lists[DEFK_COMMENT], 0)));
    EXPECT_EQ(text_of(run.rc, cm->text), "Written for the payroll run.");
    expect_links(back, true);
    defmod_free(run.rc, back);
    EXPECT_EQ(roscls(ctx, fs), 1);
}

}  // namespace

namespace {

std::string file_text(const std::string &path)
{
    // Read in binary mode, so line ends stay as they are in the file and the sizes can be
    // compared.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text without its MOD_DATE line: the one value that is the time of the save.
std::string without_save_date(const std::string &text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // A last line without a newline is still taken, and the copy ends it with one.
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        // A line goes only when it has both the column name and an equals sign, that is, when it
        // gives a value. A line that merely names the column, as in a table definition, stays in
        // the comparison.
        if (line.find("MOD_DATE") == std::string::npos || line.find('=') == std::string::npos) out += line + "\n";
        at = nl + 1;
    }
    return out;
}

TEST_P(ModuleStore, TextDefinitionFileSavesTheSameTextTwiceAndReopens)
{
    fill();
    TemporaryFolder folder{"definition-text"};
    std::string first = folder.str() + "/emp.rex", second = folder.str() + "/emp2.rex";
    ASSERT_EQ(defmod_write_text_file(run.rc, ctx, run.module, first.c_str(), folder.str().c_str()), 1)
        << testing::PrintToString(run.messages());
    ASSERT_EQ(defmod_write_text_file(run.rc, ctx, run.module, second.c_str(), folder.str().c_str()), 1)
        << testing::PrintToString(run.messages());
    std::string a = file_text(first), b = file_text(second);
    EXPECT_NE(a.find("DEFINE  GUQ2_COLUMN"), std::string::npos);
    EXPECT_NE(a.find("Written for the payroll run."), std::string::npos);
    // Writing a module must not change it: a second write that differed would point to ids or
    // marks altered by the first.
    EXPECT_EQ(without_save_date(a), without_save_date(b));
    // The sizes are compared with the date line included, which shows that its length does not
    // depend on the time.
    EXPECT_EQ(a.size(), b.size());

    defhandle *back = defmod_read_text_file(run.rc, ctx, first.c_str(), folder.str().c_str());
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    defhandle *g = defobj_find_by_name(run.rc, back, DEFK_GROUP, "G_EMP");
    ASSERT_NE(g, nullptr);
    auto *gr = run.at<defobj_group>(g);
    ASSERT_EQ(gr->num_points, 3u);
    const int32_t expect[] = {1, 2, 0x01020304, -5, 8192, 16384};
    EXPECT_EQ(std::memcmp(defmem_lock(run.rc, gr->points), expect, sizeof expect), 0);
    defhandle *b1 = defobj_find_by_name(run.rc, back, DEFK_BOILERPLATE, "B_1");
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(run.at<defobj_boilerplate>(b1)->num_points, 31u);
    defhandle *q = defobj_find_by_name(run.rc, back, DEFK_QUERY, "Q_EMP");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(text_of(run.rc, run.at<defobj_query>(q)->query_text), "select ename, sal from emp");
    expect_links(back, false);
    defmod_free(run.rc, back);

    // A kept import stays open for a second reader. Being temporary it lives in memory:
    // neither it nor a journal is ever made at its name, and it goes with its holder.
    std::string kept_path;
    {
        deftemp_store kept;
        // With the last argument given, the imported store is handed to the caller instead of
        // being closed, and kept owns it until the block ends.
        defhandle *again = defmod_read_text_file(run.rc, ctx, first.c_str(), folder.str().c_str(), &kept);
        ASSERT_NE(again, nullptr) << testing::PrintToString(run.messages());
        ASSERT_NE(kept.st, nullptr);
        kept_path = kept.path;
        EXPECT_FALSE(kept_path.empty());
        EXPECT_FALSE(std::filesystem::exists(kept_path));
        EXPECT_FALSE(std::filesystem::exists(kept_path + "-rsj"));
        defdb_load_context lc;
        lc.ctx = ctx;
        lc.st = kept.st;
        lc.store_kind = DEFDB_TEXT_FILE;
        // The second module is read from the kept store directly and not from the text file, so
        // the store must still be complete after the first load.
        defhandle *reread = defdb_load_module(run.rc, &lc, nullptr);
        ASSERT_NE(reread, nullptr) << testing::PrintToString(run.messages());
        defhandle *query = defobj_find_by_name(run.rc, reread, DEFK_QUERY, "Q_EMP");
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(text_of(run.rc, run.at<defobj_query>(query)->query_text), "select ename, sal from emp");
        // Both modules are freed inside the block, before kept releases the store.
        defmod_free(run.rc, reread);
        defmod_free(run.rc, again);
    }
    EXPECT_FALSE(std::filesystem::exists(kept_path));

    // A missing file says so.
    EXPECT_EQ(defmod_read_text_file(run.rc, ctx, (folder.str() + "/none.rex").c_str(), folder.str().c_str()), nullptr);
    EXPECT_EQ(run.rc->pending_code, 1057u);
}

// With a text definition cache the first load of a file keeps the rows it decoded and the
// later ones copy them: each must give the module a load from the store gives, and a file
// written again between two loads is read again.
TEST_P(ModuleStore, TextDefinitionFileLoadsFromKeptRowsAsFromItsStoreAndSeesTheFileChange)
{
    fill();
    TemporaryFolder folder{"definition-kept"};
    const std::string file = folder.str() + "/emp.rex";
    ASSERT_EQ(defmod_write_text_file(run.rc, ctx, run.module, file.c_str(), folder.str().c_str()), 1)
        << testing::PrintToString(run.messages());
    // Each loaded module written out again, field by field as the store holds it.
    int written = 0;
    // Writes the module to a text file and returns the text without its save date, which allows
    // two modules to be compared in full. The number in the name gives each call a file of its
    // own, so emp.rex is left alone.
    auto as_text = [&](defhandle *module) {
        const std::string out = folder.str() + "/out" + std::to_string(++written) + ".rex";
        EXPECT_EQ(defmod_write_text_file(run.rc, ctx, module, out.c_str(), folder.str().c_str()), 1)
            << testing::PrintToString(run.messages());
        return without_save_date(file_text(out));
    };
    // Loaded before a cache exists, so it comes from the store itself and serves as the reference
    // for the loads that follow.
    defhandle *fresh = defmod_read_text_file(run.rc, ctx, file.c_str(), folder.str().c_str());
    ASSERT_NE(fresh, nullptr) << testing::PrintToString(run.messages());
    const std::string expected = as_text(fresh);
    EXPECT_NE(expected.find("select ename, sal from emp"), std::string::npos);

    // The cache that was there before is remembered and put back at the end, since this test
    // destroys its own.
    deftext_cache *outer = run.rc->text_definitions;
    run.rc->text_definitions = deftext_cache_create();
    std::vector<defhandle *> loads;
    // The first round decodes the file and keeps the rows; the second and third take theirs from
    // what was kept. All three modules stay open to be compared later.
    for (int i = 0; i < 3; ++i) {
        deftemp_store lent;
        defhandle *back = defmod_read_text_file(run.rc, ctx, file.c_str(), folder.str().c_str(), &lent);
        ASSERT_NE(back, nullptr) << i << testing::PrintToString(run.messages());
        ASSERT_NE(lent.lent, nullptr) << i;
        EXPECT_NE(lent.lent->rows, nullptr) << "the first load keeps its rows for the next";
        loads.push_back(back);
    }
    // The columns no object field holds come back on every object as the store's load
    // gives them, the later loads making their objects from the images the first kept.
    auto stored_columns = [&](defhandle *module) {
        std::vector<std::string> out;
        ca_list *all = run.at<defobj_module>(module)->all_objects;
        for (int32_t i = 0; i < calpnitems(run.rc->ca, all); ++i) {
            auto *o = run.at<defobj_header>(reinterpret_cast<defhandle *>(calpitem(run.rc->ca, all, i)));
            std::string text = std::to_string(o->kind) + "/" + std::to_string(o->item_id) + ":";
            const char *p = o->stored_columns ? static_cast<const char *>(defmem_lock(run.rc, o->stored_columns)) : "";
            // Entries of a name, a type letter and a value, up to an empty name.
            while (*p) {
                // An entry is a name with its zero byte, a type letter and a value: four bytes for
                // 'i', a text with its zero byte for 't', nothing for other letters. A two-letter
                // name of type 'i' takes 3 + 1 + 4 = 8 bytes, and the pointer moves on by that
                // much.
                const size_t name = std::strlen(p) + 1;
                const char type = p[name];
                const size_t value = type == 'i' ? 4 : type == 't' ? std::strlen(p + name + 1) + 1 : 0;
                text.append(p, name + 1 + value);
                p += name + 1 + value;
            }
            out.push_back(text);
        }
        return out;
    };
    const std::vector<std::string> columns = stored_columns(fresh);
    // An object without such columns ends in a colon. At least one must go further, or the
    // comparisons below would only compare empty lists.
    EXPECT_TRUE(std::any_of(columns.begin(), columns.end(), [](const std::string &c) { return c.back() != ':'; }))
        << "the store's tables have columns no object field holds";
    {
        deftemp_store lent;
        defhandle *back = defmod_read_text_file(run.rc, ctx, file.c_str(), folder.str().c_str(), &lent);
        ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
        ASSERT_NE(lent.lent, nullptr);
        ASSERT_NE(lent.lent->rows, nullptr);
        EXPECT_FALSE(lent.lent->rows->objects.empty());
        EXPECT_FALSE(lent.lent->rows->long_values.empty()) << "the comment's text and the long point list";
        EXPECT_EQ(stored_columns(back), columns);
        defmod_free(run.rc, back);
    }
    for (defhandle *h : loads) EXPECT_EQ(stored_columns(h), columns);

    // A load changes its own module only: the kept rows give the next one the stored values.
    defhandle *q = defobj_find_by_name(run.rc, loads[1], DEFK_QUERY, "Q_EMP");
    ASSERT_NE(q, nullptr);
    defmem_free_clear(run.rc, &run.at<defobj_query>(q)->query_text);
    run.at<defobj_query>(q)->query_text = defmem_strdup(run.rc, "select 1 from dual");
    for (size_t i = 0; i < loads.size(); ++i) {
        // The load that was changed on purpose is left out of the comparison.
        if (i == 1) continue;
        EXPECT_EQ(as_text(loads[i]), expected) << i;
        expect_links(loads[i], false);
    }
    // Loaded after the change, so it would carry the altered text if the module had shared memory
    // with the kept rows.
    defhandle *after = defmod_read_text_file(run.rc, ctx, file.c_str(), folder.str().c_str());
    ASSERT_NE(after, nullptr) << testing::PrintToString(run.messages());
    EXPECT_EQ(as_text(after), expected);
    defmod_free(run.rc, after);

    // The file written again with another query text: the next load reads it.
    q = defobj_find_by_name(run.rc, run.module, DEFK_QUERY, "Q_EMP");
    ASSERT_NE(q, nullptr);
    defmem_free_clear(run.rc, &run.at<defobj_query>(q)->query_text);
    run.at<defobj_query>(q)->query_text = defmem_strdup(run.rc, "select ename, sal, comm from emp");
    // The file keeps its path and gets new contents, so a cache that went by the name alone would
    // still hand out the old rows.
    ASSERT_EQ(defmod_write_text_file(run.rc, ctx, run.module, file.c_str(), folder.str().c_str()), 1)
        << testing::PrintToString(run.messages());
    defhandle *changed = defmod_read_text_file(run.rc, ctx, file.c_str(), folder.str().c_str());
    ASSERT_NE(changed, nullptr) << testing::PrintToString(run.messages());
    q = defobj_find_by_name(run.rc, changed, DEFK_QUERY, "Q_EMP");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(text_of(run.rc, run.at<defobj_query>(q)->query_text), "select ename, sal, comm from emp");
    // Read twice after the change: the first load replaces the kept rows, and this one has to get
    // the new ones from there.
    defhandle *again = defmod_read_text_file(run.rc, ctx, file.c_str(), folder.str().c_str());
    ASSERT_NE(again, nullptr) << testing::PrintToString(run.messages());
    EXPECT_EQ(as_text(again), as_text(changed));
    EXPECT_NE(as_text(again), expected);
    defmod_free(run.rc, again);
    defmod_free(run.rc, changed);

    // The modules are freed before the cache whose rows they were made from is destroyed.
    for (defhandle *h : loads) defmod_free(run.rc, h);
    defmod_free(run.rc, fresh);
    deftext_cache_destroy(run.rc->text_definitions);
    run.rc->text_definitions = outer;
}

}  // namespace

// A definition file that cannot be opened is named where its message names the file, the
// store's account below; the other store errors carry the store's account as their argument.
TEST_P(ModuleStore, AFileThatCannotBeOpenedIsNamedAndTheStoresAccountFollows)
{
    // The same failure is reported in three ways. Number 110 with a file names it and puts the
    // store's account on the next line; 1059 does not name the file it was given; 110 without a
    // file gets the store's account where the name would stand.
    const struct {
        int32_t number;
        const char *file, *said;
    } cases[] = {
        {110, "/reports/pay.rdf",
         "KVX-0110: Report or file /reports/pay.rdf could not be opened.\nKVX-1070: Object store error. - "},
        {1059, "/reports/pay.rdf", "KVX-1059: The module cannot be read from its file. KVX-1070: Object store error. - "},
        {110, nullptr, "KVX-0110: Report or file KVX-1070: Object store error. - "},
    };
    for (const auto &c : cases) {
        // The file name is set as the first message argument before the report, which decides from
        // it what to put into the text.
        err_set_message_arg(run.rc, 0, c.file, 1);
        const size_t before = run.messages().size();
        defdb_report_store_error(run.rc, ctx, nullptr, c.number, -200, nullptr);
        // The account has to be part of the one message and not a second one in the list.
        ASSERT_EQ(run.messages().size(), before + 1) << c.number;
        // Position 0 means that the message starts with the expected text. What follows is the
        // store's own wording and is left open.
        EXPECT_EQ(run.messages().back().find(c.said), 0u) << run.messages().back();
        EXPECT_EQ(run.rc->pending_code, static_cast<uint32_t>(c.number));
        // Cleared after each case, so that the next one reports as a first error and sets its own
        // code.
        run.rc->pending_flags = 0;
    }
}
