// A converter's run (program type 3) on a definition store in each test database (SQLite
// file, fresh PostgreSQL database) with the definition tables installed as an installation
// puts them, the databases' own tools to count what was stored, and a report to convert.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conv.h"
#include "db_fixture.h"
#include "definition.h"
#include "definition_store.h"
#include "run_command.h"

// Supplies a run context that collects its messages, a small report to convert, and a fixture that
// sets up a definition store in a test database. The store fixture starts the toolkit, creates and
// opens the store, installs the tables, and only then connects the run, since each step uses the
// result of the one before. Tests drive the converter through the run and count the stored rows
// through a separate database tool. Teardown undoes the steps in reverse and copes with a setup
// that stopped halfway.
struct ConvRun {
    run_context *rc = run_context_create(3);
    ConvRun() { rc->message_list = calpcreate(rc->ca, 0, nullptr); }
    ~ConvRun() { run_context_destroy(rc); }
    // Copies the texts out of the list, so the result stays usable after the run is destroyed.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < calpnitems(rc->ca, rc->message_list); ++i)
            out.push_back(reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i)));
        return out;
    }
    // Gives an empty string when no message was reported, so a test can print it beside any failed
    // check.
    std::string last() const
    {
        auto all = messages();
        return all.empty() ? "" : all.back();
    }
};

// A report with a query, a text boilerplate with its segments, a field and a frame.
inline defhandle *sample_report(run_context *rc, const char *name)
{
    defhandle *module = defmod_new(rc, name, 1);
    // Creates an object in the module and returns its handle. The object is written only between
    // lock and unlock, so callers that need to set more fields lock the handle again. Text
    // segments pass a null name and stay unnamed.
    auto make = [&](int32_t kind, const char *object_name) {
        defhandle *h = nullptr;
        defobj_create(rc, module, kind, &h);
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        if (object_name) o->name = defmem_strdup(rc, object_name);
        o->x = 8192;
        o->wd = 4096;
        defmem_unlock(rc, h);
        return h;
    };
    defhandle *q = make(DEFK_QUERY, "Q_EMP");
    auto *qr = static_cast<defobj_query *>(defmem_lock(rc, q));
    qr->query_text = defmem_strdup(rc, "select ename, sal from emp");
    defmem_unlock(rc, q);
    defhandle *b = make(DEFK_BOILERPLATE, "B_TITLE");
    for (const char *words : {"Salaries ", "by department"}) {
        defhandle *seg = make(DEFK_TEXT_SEGMENT, nullptr);
        auto *s = static_cast<defobj_text *>(defmem_lock(rc, seg));
        s->text = defmem_strdup(rc, words);
        defmem_unlock(rc, seg);
        // The segment's handle, not its text, goes into the boilerplate's list. The boilerplate is
        // locked just for this insertion.
        calpinsert(rc->ca, static_cast<defobj_boilerplate *>(defmem_lock(rc, b))->segments, -2, (uintptr_t)seg);
        defmem_unlock(rc, b);
    }
    make(DEFK_FIELD, "F_ENAME");
    make(DEFK_FRAME, "M_EMP");
    // The layout handle is read through the locked module, so the module is unlocked last.
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    l->units = DEFUNIT_INCH;
    // The page measures 65536 by 90112 units. The objects made above start at 8192, an eighth of
    // the page width, and are 4096 wide, a sixteenth of it.
    l->page_wid = 8 * 8192;
    l->page_hgt = 11 * 8192;
    defmem_unlock(rc, m->layout);
    defmem_unlock(rc, module);
    return module;
}

class ConvStore : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx = utcnc();
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        ASSERT_EQ(rosini(ctx, &o), 1);
        // The logon text is kept in a member because the store options and the run's
        // connect_string point into it. It must not change while the store is in use.
        logon = connect();
        ros_options c{};
        c.mask = rosOPT_FLAGS | rosOPT_LOGON;
        c.flags = rosBE_DATABASE;
        c.logon = logon.c_str();
        c.password = "";
        // The same options serve to create the store and then to open it.
        ASSERT_EQ(roscre(ctx, &c), 1);
        st = rosopn(ctx, &c);
        ASSERT_NE(st, nullptr);
        // The tables need the open store and the logon text, so they are installed after both are
        // set.
        install_tables();
        ASSERT_EQ(connection.logon(logon), 0);
        run.rc->database = &connection.lda;
        run.rc->store_context = ctx;
        run.rc->store = st;
        run.rc->connect_string = logon.c_str();
    }
    void TearDown() override
    {
        // The run lets go of the connection before it is logged off, and so holds no pointer to a
        // closed one.
        run.rc->database = nullptr;
        // Setup may have stopped before the logon or before the store was opened, so both are
        // checked first.
        if (upilgn(&connection.lda)) upilof(&connection.lda);
        if (st) roscls(ctx, st);
        EXPECT_EQ(rostrm(ctx), 1);
        EXPECT_EQ(utcnd(ctx), 0);
        DbTest::TearDown();
    }
    // Runs one statement in a session of its own and commits it, so that the store's and the run's
    // connections can see the change.
    void sql(const std::string &text)
    {
        Session s;
        ASSERT_EQ(s.logon(logon), 0);
        s.exec(text);
        s.exec("commit");
    }
    // One value of a query run by sqlite3 or psql.
    std::string tool(const std::string &query)
    {
        std::string cmd = GetParam() == Kind::sqlite
                              ? "sqlite3 '" + database_.substr(7) + "' \"" + query + "\" 2>&1"
                              : "psql '" + base_ + " dbname=" + pgdb_ + "' -Atc \"" + query + "\" 2>&1";
        std::string out = run_command(cmd);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The definition tables with the owner and module id of each row, the long-value
    // tables and the sequences.
    void install_tables()
    {
        std::vector<const rosStrcD *> tables;
        // The descriptors come from two code ranges, both including their last code; DEFK_STRINGS
        // is left out of the first.
        for (int32_t code = 1; code <= 23; ++code)
            if (code != DEFK_STRINGS) tables.push_back(defdb_table_descriptor(code));
        for (int32_t code = DEFDB_BODY_LOCATION; code <= DEFDB_LISTS; ++code) tables.push_back(defdb_table_descriptor(code));
        for (const rosStrcD *bd : tables) {
            ASSERT_GT(rostcr(ctx, st, bd->sdnameP, "", bd), 0) << bd->sdnameP;
            std::string name = bd->sdnameP;
            // These two get no added columns. TOOL_MODULE has its own OWNER and MODID, which the
            // view below selects.
            if (name == "TOOL_MODULE" || name == "GUQ2_MODULE") continue;
            sql("alter table " + name + " add OWNER varchar2(30)");
            sql("alter table " + name + " add MODID integer");
            if (name == "TOOL_ACCESS") sql("alter table TOOL_ACCESS add PRODUCT varchar2(30)");
        }
        // The two long-value tables differ only in the type of their data column, long for text
        // and long raw for bytes. Each gets a sequence named after it, such as TOOL_LTEXT_ID.
        for (const char *lf : {"TOOL_LTEXT", "TOOL_LRAW"}) {
            sql(std::string("create table ") + lf + " (owner varchar(30), modid decimal(10), id decimal(10) not null, "
                    "lpageid decimal(10) not null, lflen decimal(10), n decimal(10), datalen decimal(10) not null, data " +
                    (std::strcmp(lf, "TOOL_LTEXT") == 0 ? "long" : "long raw") + ")");
            sql(std::string("create sequence ") + lf + "_ID maxvalue 1073741824 cache 40");
        }
        sql("create sequence tool_modid");
        // The catalogue as a view of the module rows: each module by its name and by its
        // owner-qualified name, as modules of other users are looked up.
        const std::string type = "case MODTYPE when 'REPORT' then 1 when 'QUERY' then 2 when 'LIBRARY' then 4 else 5 end";
        // A module EMP of owner U appears as EMP and as U.EMP with the same MODID, so a count over
        // this view is twice the number of modules. The column names come from the first select.
        sql("create view GUQ2_MODULE as select MODNAME, " + type + " as MODTYPE, 0 as GENERIC, MODID, OWNER from "
            "TOOL_MODULE union all select OWNER || '.' || MODNAME, " + type + ", 0, MODID, OWNER from TOOL_MODULE");
    }

    // Declared first and therefore destroyed last, after the connection and the logon text it was
    // given.
    ConvRun run;
    ut_context *ctx = nullptr;
    ros_store *st = nullptr;
    std::string logon;
    Session connection;
};
