// Multimedia column references: recognition of VIR_IR.get_ref select items during
// rewriting, the check query against the database, marking of the select-list column, and
// the fetch descriptor made from a fetched reference text, whose row identifier is bound.
#include <gtest/gtest.h>

#include <string>

#include "qm_fixture.h"
#include "postgres_server.h"

namespace {

using qmtest::Context;

// Wraps a C string as a fetched character column. The length includes the terminating zero, so
// "get_ref:photos:body" with its 19 characters gives 20. The column borrows the pointer, so the
// text must outlive it.
ros_column text_column(const char *text)
{
    ros_column c{};
    c.type = ROS_TYPE_CHAR;
    c.value = const_cast<char *>(text);
    c.value_length = static_cast<uint32_t>(std::strlen(text) + 1);
    c.capacity = c.value_length;
    return c;
}

TEST(Multimedia, ReferenceTextsThatAreRefused)
{
    Context t;
    // Besides the missing third part and the wrong first word, the cases spoil a name: a table
    // with a semicolon and spaces, a column with a parenthesis, a table name of 31 characters.
    // Names must be checked because callers splice them into SQL text, as the fetch further down
    // does with the table.
    const char *texts[] = {
        "get_ref:photos:body",              // two colons only
        "get_ref2:photos:body:(0,1)",       // not the word get_ref
        "get_ref:photos;drop table x:body:(0,1)",  // a table that is no name
        "get_ref:photos:body):(0,1)",
        "get_ref:a_name_of_thirty_one_characters:body:(0,1)",
    };
    for (const char *text : texts) {
        ros_column c = text_column(text);
        ros_mm_descriptor d{};
        int32_t cursor = -1;
        EXPECT_EQ(rosmmdbs(t.session, t.c, nullptr, &d, &c, &cursor), uint32_t(ROS_MSG_MM_TEXT)) << text;
        // The descriptor is released even after a refusal, and the recorded error is cleared so
        // that the next text starts with none.
        rosmmdbf(nullptr, &t.memory, nullptr, &d, 0);
        caxerclear(t.c);
    }
    ros_mm_descriptor d{};
    int32_t cursor = -1;
    EXPECT_EQ(rosmmdbs(t.session, t.c, nullptr, &d, nullptr, &cursor), RO_ERR_MISSING);
}

TEST(Multimedia, MarkingFindsTheReferenceByItsExactName)
{
    Context t;
    ca_list *list = calpcreate(t.c, 0, nullptr);
    ros_mmref r{};
    r.column = const_cast<char *>("PIC");
    r.type = 24;
    calpinsert(t.c, list, -2, reinterpret_cast<uintptr_t>(&r));
    ros_mmref *found = nullptr;
    EXPECT_EQ(rosrftst(t.session, t.c, &t.memory, "PIC", list, &found), 0u);
    EXPECT_EQ(found, &r);
    // A name that matches nothing is no error: the call returns 0 and reports the miss through
    // found. That pointer still holds &r from the call before, so the null check shows that it is
    // overwritten.
    EXPECT_EQ(rosrftst(t.session, t.c, &t.memory, "pic", list, &found), 0u);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(rosrftst(t.session, t.c, &t.memory, nullptr, list, &found), RO_ERR_MISSING);
    calpdestroy(t.c, list);
}

class MultimediaOnDatabase : public ::testing::Test {
protected:
    Context t;
    TemporaryFolder folder{"zelbrod"};
    std::string dir = folder.str();
    upi_logon_area *logon = nullptr;
    // The process id keeps test runs that share one server from dropping each other's table.
    std::string table = "photos_" + std::to_string(getpid());

    void logon_to(qmtest::Database kind)
    {
        std::string connect = qmtest::connect_string(kind, dir);
        ASSERT_FALSE(connect.empty());
        int32_t code = 0;
        ASSERT_EQ(rolgxin(t.session, t.c, connect.c_str(), &code, &logon, nullptr, 0), 0u);
        qmtest::execute(logon, "DROP TABLE " + table);
        ASSERT_EQ(qmtest::execute(logon, "CREATE TABLE " + table + " (id NUMBER(4), body LONG RAW)"), 0);
        ASSERT_EQ(qmtest::execute(logon, "INSERT INTO " + table + " VALUES (1, NULL)"), 0);
        upicom(logon);
    }
    // A null logon means that logging on did not succeed, so there is nothing to drop. Otherwise
    // the table goes first, since dropping it needs the logon that rolgxou ends.
    ~MultimediaOnDatabase() override
    {
        if (logon) {
            qmtest::execute(logon, "DROP TABLE " + table);
            upicom(logon);
            int32_t code = 0;
            rolgxou(t.session, t.c, logon, nullptr, &code);
        }
    }
    // Options that force a rewrite by ordering on the first select item. When rosnew refuses the
    // statement, the test frees order_by and then the options; after a success it frees neither.
    ros_options *ordered()
    {
        ros_options *o = qmtest::options(t.c);
        o->logon = logon;
        o->flags = ROS_OPT_ORDER_BY;
        o->order_by = qmtest::text_of(t.c, "1");
        return o;
    }
};

TEST_F(MultimediaOnDatabase, ReferencedColumnIsCheckedAndTheRowIdentifierBound)
{
    logon_to(qmtest::Database::postgresql);
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    // Stands in for the server function by joining its arguments into
    // "get_ref:table:column:(0,1)". The dollar signs are escaped for the shell, which would
    // otherwise replace $$ inside double quotes with its process id.
    std::string setup = "CREATE SCHEMA IF NOT EXISTS vir_ir; CREATE OR REPLACE FUNCTION vir_ir.get_ref(t text, c text, r tid) "
                        "RETURNS text LANGUAGE sql AS \\$\\$ SELECT 'get_ref:' || t || ':' || c || ':' || r::text \\$\\$";
    run_command("psql -X -q \"" + std::string(pg) + "\" -c \"" + setup + "\" 2>&1");

    // Without rewriting no reference is kept; with an added ordering the item is recognised.
    std::string text = "SELECT id, vir_ir.GET_REF('" + table + "', 'body', ROWID) pic FROM " + table;
    ros_options *plain = qmtest::options(t.c);
    plain->logon = logon;
    ros_statement *st = nullptr;
    ASSERT_EQ(rosnew(t.session, t.c, &t.memory, t.properties, text.c_str(), plain, 0, nullptr, &st, 0), 0u)
        << t.errors().back();
    EXPECT_EQ(st->description->columns[1]->mm_reference, 0);
    EXPECT_EQ(rofree(t.session, st, 1, nullptr), 0u);

    ASSERT_EQ(rosnew(t.session, t.c, &t.memory, t.properties, text.c_str(), ordered(), 0, nullptr, &st, 0), 0u)
        << t.errors().back();
    ros_column *pic = st->description->columns[1];
    EXPECT_EQ(pic->mm_reference, 1);
    // The type is that of the body column the reference points to, not of the text which get_ref
    // returns.
    EXPECT_EQ(pic->reference_type, UPI_LONG_RAW);
    int32_t row = 0;
    // A row has to be fetched first, because rosmmdbs reads the reference text out of the column's
    // value.
    ASSERT_EQ(rosnxt(t.session, st, &row), 0u);
    ASSERT_EQ(row, 1);

    ros_mm_descriptor d{};
    int32_t cursor = -1;
    ASSERT_EQ(rosmmdbs(t.session, t.c, nullptr, &d, pic, &cursor), 0u) << t.errors().back();
    EXPECT_EQ(d.kind, 8u);
    EXPECT_EQ(d.fifth_word, 24);
    EXPECT_EQ(std::string(d.second_name), table);
    EXPECT_STREQ(d.first_name, "body");
    // The row identifier stays out of the SQL text. It travels in row_identifier and is bound to
    // REF_ROW below.
    EXPECT_STREQ(d.where_text, "where rowid = :REF_ROW");
    EXPECT_STREQ(d.row_identifier, "(0,1)");
    EXPECT_EQ(d.cursor, cursor);
    // The media code's statement: the where text with the row identifier bound.
    std::string fetch = "SELECT id FROM " + std::string(d.second_name) + " " + d.where_text;
    ASSERT_EQ(upiosq(d.logon, d.cursor, fetch.c_str(), -1), 0);
    ASSERT_EQ(upibrv(d.logon, d.cursor, "REF_ROW", -1, d.row_identifier, -1, UPI_STRING), 0);
    char id[8] = {};
    ASSERT_EQ(upidfn(d.logon, d.cursor, 1, id, sizeof id, UPI_STRING), 0);
    ASSERT_EQ(upiexe(d.logon, d.cursor), 0);
    EXPECT_EQ(upifch(d.logon, d.cursor), 0);
    EXPECT_STREQ(id, "1");
    rosmmdbf(nullptr, &t.memory, nullptr, &d, 1);
    EXPECT_EQ(d.where_text, nullptr);
    EXPECT_EQ(rofree(t.session, st, 1, nullptr), 0u);
}

TEST_F(MultimediaOnDatabase, RowArgumentThatIsNoRowIdentifierIsRefused)
{
    logon_to(qmtest::Database::sqlite);
    std::string text = "SELECT id, VIR_IR.get_ref('" + table + "', 'body', id) AS pic FROM " + table;
    ros_options *o = ordered();
    ros_statement *st = nullptr;
    EXPECT_EQ(rosnew(t.session, t.c, &t.memory, t.properties, text.c_str(), o, 0, nullptr, &st, 0),
              uint32_t(ROS_MSG_MM_ROWID));
    // The recorded error carries the offending argument, here the plain column id given where a
    // ROWID belongs.
    EXPECT_EQ(t.errors().back(), "332|id");
    std::free(o->order_by);
    std::free(o);
    caxerclear(t.c);
    // Four arguments are refused for their number, with a different code than a wrong third
    // argument.
    text = "SELECT id, VIR_IR.get_ref('" + table + "', 'body', id, id) AS pic FROM " + table;
    o = ordered();
    EXPECT_EQ(rosnew(t.session, t.c, &t.memory, t.properties, text.c_str(), o, 0, nullptr, &st, 0),
              uint32_t(ROS_MSG_MM_COUNT));
    std::free(o->order_by);
    std::free(o);
}

}  // namespace
