// A form that names a menu module, run by the forms runtime with USERID on SQLite and on
// PostgreSQL: the runtime logs on as the form is entered, and the module's application row is
// read on that session, so the module loads (before, its row was asked for with no session).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "forms/menu_module_writer.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "iffix.h"
#include "sif.h"

namespace {

struct MenuFormRun : ::testing::TestWithParam<std::string> {
    forms_scratch scratch;
    std::string user, environment, shell, schema, psql;
    void SetUp() override
    {
        if (GetParam() == "sqlite") {
            const std::string db = scratch.path("objects.db");
            user = "scott/tiger@" + db;
            shell = "sqlite3 " + db + " ";
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
            schema = "menu_form_" + std::to_string(::getpid());
            psql = "psql '" + std::string(pg) + "' -q -v ON_ERROR_STOP=1";
            ASSERT_EQ(forms_shell(psql + " -c 'drop schema if exists " + schema + " cascade' -c 'create schema " +
                                  schema + "' 2>/dev/null && echo ok"),
                      "ok");
            environment = "PGOPTIONS='-c search_path=" + schema + "' ";
            user = "quendal/unused@pg:" + std::string(pg);
            shell = environment + psql + " -c ";
        }
        // The application row of the menu module: its directory is the scratch folder.
        const std::string row = "1=1431 = " + std::to_string(scratch.folder.size()) + "|" + scratch.folder +
                                "1=1428 = 6|Orders1=1434 = 10|orders.mmx";
        ASSERT_EQ(forms_shell(shell + "\"create table BVN45_OBJECT (NAME varchar(30), OBJECTTYPE integer, MODID "
                                      "integer, SCOPE2 integer, TEXTDATA1 varchar(255), TEXTDATA2 varchar(255), "
                                      "TEXTDATA3 varchar(255), TEXTDATA4 varchar(255))\" && " +
                              shell + "\"create table BVN45_ENABLED_ROLES (ROLE varchar(30), FLAG integer)\" && " +
                              shell + "\"insert into BVN45_OBJECT values ('ORDERS', 17, 1, null, '" + row +
                              "', null, null, null)\" && echo ok"),
                  "ok");
    }
    void TearDown() override
    {
        if (!schema.empty()) forms_shell(psql + " -c 'drop schema " + schema + " cascade' 2>/dev/null");
    }
};

TEST_P(MenuFormRun, TheMenuModuleLoadsOnTheSessionTheRuntimeOpened)
{
    menu_module_spec s;
    menu_spec bar;
    bar.name = "ORDERS";
    menu_entry_spec query;
    query.name = "RUN", query.label = "Run query", query.command = "1012", query.command_kind = 1;
    bar.entries = {query};
    s.menus = {bar};
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    form_spec spec;
    form_block_spec control;
    control.name = "CONTROL";
    form_item_spec item;
    item.name = "NOTE";
    control.items = {item};
    spec.blocks = {control};
    spec.menu_module = "orders";
    spec.menu_type = 3;  // pull-down
    const std::string module = module_writer().form(spec).write(scratch.path("menu_form.fmx"));
    const std::string script = scratch.path("leave.play");
    forms_shell("printf 'KEY Exit\\n' > " + script);
    const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module + " 'USERID=" +
                                           user + "' PLAY=" + script + " 2>&1");
    EXPECT_EQ(output.find("cannot be loaded"), std::string::npos) << output;
    EXPECT_EQ(output.find("not connected"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Databases, MenuFormRun, ::testing::Values("sqlite", "postgres"));

}  // namespace
