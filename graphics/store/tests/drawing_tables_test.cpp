// The drawing store's schema script on SQLite and on the PostgreSQL test server, run through
// the database call interface: every table and the module-id sequence are made, a module's
// header row takes its id from the sequence, and psql sees the tables on PostgreSQL.
#include "db_fixture.h"
#include "run_command.h"
#include "schema_script.h"

class DrawingTables : public DbTest {};

TEST_P(DrawingTables, ScriptMakesTheTablesAndTheSequence)
{
    Session s;
    ASSERT_EQ(s.logon(connect()), 0) << s.error();
    const auto all = schema_statements();
    ASSERT_GT(all.size(), 10u);
    for (const std::string &statement : all)
        s.exec(statement);
    for (const char *table : {"TOOL_MODULE", "TOOL_ACCESS", "VG_DRAWING", "VG_COLOR", "VG_FONT", "VG_IMAGE",
                              "ROSLFDESC", "TOSLFDESC", "ROSSTRINGS"})
        EXPECT_EQ(s.rows(std::string("select count(*) from ") + table), (std::vector<std::vector<std::string>>{{"0"}}))
            << table;
    // Module ids come from the sequence, one after another.
    const auto first = s.rows("select tool_modid.nextval from dual");
    const auto second = s.rows("select tool_modid.nextval from dual");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(std::stol(second[0][0]), std::stol(first[0][0]) + 1);
    s.exec("insert into TOOL_MODULE (PRODUCT, MODTYPE, OWNER, MODNAME, MODID, TCS_VER, HFK_VER, DE_VER, ROS_VER) "
           "values ('vg ', 'drawing', 'SALES', 'emp', " +
           first[0][0] + ", 16777216, 20112, 0, 33574912)");
    EXPECT_EQ(s.rows("select PRODUCT, MODTYPE, HFK_VER, ROS_VER from TOOL_MODULE where OWNER = 'SALES'"),
              (std::vector<std::vector<std::string>>{{"vg ", "drawing", "20112", "33574912"}}));
    // A module name is unique per product, owner and type.
    EXPECT_NE(s.run("insert into TOOL_MODULE (PRODUCT, MODTYPE, OWNER, MODNAME, MODID) values ('vg ', 'drawing', "
                    "'SALES', 'emp', 99)"),
              0);
    if (GetParam() == Kind::postgres) {
        int status = 0;
        const std::string out = run_command("psql -At '" + base_ + " dbname=" + pgdb_ +
                                                "' -c \"select count(*) from information_schema.tables where "
                                                "upper(table_name) in ('TOOL_MODULE','TOOL_ACCESS','VG_DRAWING',"
                                                "'VG_COLOR','VG_FONT','VG_IMAGE')\" 2>&1",
                                            &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, "6\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, DrawingTables, testing::Values(Kind::sqlite, Kind::postgres), kind_name);
