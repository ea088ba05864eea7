// The converter's tests: a run of program type 3 with its own store context, a small report
// (a query, a frame and two fields) to convert, and definition stores in the test databases
// (a SQLite file, a fresh PostgreSQL database) with the definition tables as an installation
// puts them. The databases' own tools count what was stored.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conv.h"
#include "converter.h"
#include "db_fixture.h"
#include "definition.h"
#include "definition_store.h"
#include "ros.h"
#include "run_command.h"
#include "runctl.h"
#include "ut_context.h"

struct ConverterRun {
    run_context *rc = run_context_create(3);
    ut_context *ctx = utcnc();
    ConverterRun()
    {
        rc->message_list = calpcreate(rc->ca, 0, nullptr);
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        EXPECT_EQ(rosini(ctx, &o), 1);
        rc->store_context = ctx;
    }
    ~ConverterRun()
    {
        clear_messages();
        rc->store_context = nullptr;
        run_context_destroy(rc);
        rostrm(ctx);
        utcnd(ctx);
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < calpnitems(rc->ca, rc->message_list); ++i)
            out.push_back(reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i)));
        return out;
    }
    // Empties the run's message list (run-memory texts).
    void clear_messages()
    {
        while (calpnitems(rc->ca, rc->message_list) > 0) {
            rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, rc->message_list, 0)));
            calpdelete(rc->ca, rc->message_list, 0);
        }
    }
    std::string all() const
    {
        std::string text;
        for (const std::string &m : messages()) text += m + "\n";
        return text;
    }
};

// A report with a query, a repeating frame and two fields; with an owner, the owner created
// and last changed it, as a module stored by that user records.
inline defhandle *small_report(run_context *rc, const char *name, const char *owner = nullptr,
                               const char *query = "select ename, sal from emp")
{
    defhandle *module = defmod_new(rc, name, 1);
    if (owner) {
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        m->owner = defmem_strdup(rc, owner);
        m->creator = defmem_strdup(rc, owner);
        m->modifier = defmem_strdup(rc, owner);
        defmem_unlock(rc, module);
    }
    auto make = [&](int32_t kind, const char *object_name, int32_t x) {
        defhandle *h = nullptr;
        defobj_create(rc, module, kind, &h);
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        o->name = defmem_strdup(rc, object_name);
        o->x = x;
        o->wd = 8192;
        o->ht = 2048;
        defmem_unlock(rc, h);
        return h;
    };
    defhandle *q = make(DEFK_QUERY, "Q_EMP", 0);
    auto *qr = static_cast<defobj_query *>(defmem_lock(rc, q));
    qr->query_text = defmem_strdup(rc, query);
    defmem_unlock(rc, q);
    make(DEFK_FRAME, "R_EMP", 0);
    make(DEFK_FIELD, "F_ENAME", 0);
    make(DEFK_FIELD, "F_SAL", 16384);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    l->units = DEFUNIT_INCH;
    l->page_wid = 8 * 8192;
    l->page_hgt = 11 * 8192;
    defmem_unlock(rc, m->layout);
    defmem_unlock(rc, module);
    return module;
}

// Writes the small report as a text definition file.
inline bool write_small_report(ConverterRun &run, const std::string &path, const char *name = "PAYROLL",
                               const char *owner = nullptr, const char *query = "select ename, sal from emp")
{
    defhandle *module = small_report(run.rc, name, owner, query);
    const bool ok = defmod_save(run.rc, module, DEFDB_TEXT_FILE, path.c_str()) == 1;
    defmod_free(run.rc, module);
    return ok;
}

class ConverterStore : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        logon = connect();
        ros_options c{};
        c.mask = rosOPT_FLAGS | rosOPT_LOGON;
        c.flags = rosBE_DATABASE;
        c.logon = logon.c_str();
        c.password = "";
        ASSERT_EQ(roscre(run.ctx, &c), 1);
        ros_store *st = rosopn(run.ctx, &c);
        ASSERT_NE(st, nullptr);
        install_tables(st);
        roscls(run.ctx, st);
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
    // The definition tables as the installation step makes them.
    void install_tables(ros_store *st)
    {
        Session s;
        ASSERT_EQ(s.logon(logon), 0) << s.error();
        std::string failed;
        ASSERT_EQ(defdb_install_tables(run.ctx, st, &s.lda, &failed), 1) << failed;
    }

    ConverterRun run;
    std::string logon;
};
