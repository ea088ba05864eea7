// Statements on an SQLite file and on the PostgreSQL test server: fetch sizing and stepping,
// maximum rows, long values in pieces, caller columns matched by name, lexical changes,
// database errors as message 300, and rewritten statements whose rows are compared with the
// same predicate run through the sqlite3 and psql tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qm_fixture.h"
#include "quendal_limits.h"

namespace {

using qmtest::Context;
using qmtest::Database;

// Takes statements through their whole life on both databases, from rosnew through rosbnd and
// rosnxt to rofree, and compares rows, executed texts and error arguments. The fixture logs on
// once in SetUp, and options() passes that logon to the statements; make() creates one, rows()
// reads it to its end and finish() frees it. Tables carry the process id in their names and are
// dropped in TearDown while the logon is still open. The callback tests at the end stand apart:
// they replace the session by one with callbacks and run on PostgreSQL only.
class Statements : public testing::TestWithParam<Database> {
protected:
    Context t;
    // The order of these members matters: dir is taken from folder, and connect from dir.
    // Destruction runs backwards, so the folder goes before the context, at a time when TearDown
    // has already logged off.
    TemporaryFolder folder{"zelbrod"};
    std::string dir = folder.str();
    std::string connect = qmtest::connect_string(GetParam(), dir);
    std::string suffix = "_" + std::to_string(getpid());
    upi_logon_area *logon = nullptr;

    void SetUp() override
    {
        // An empty string means that no PostgreSQL server was named. A fatal failure in SetUp
        // keeps the test body from running without a logon.
        ASSERT_FALSE(connect.empty());
        int32_t code = 0;
        ASSERT_EQ(rolgxin(t.session, t.c, connect.c_str(), &code, &logon, nullptr, 0), 0u);
    }
    void TearDown() override
    {
        // The drops need the open logon and are committed before the logoff. Their result is
        // ignored.
        for (const std::string &table : tables)
            qmtest::execute(logon, "DROP TABLE " + table);
        upicom(logon);
        int32_t code = 0;
        rolgxou(t.session, t.c, logon, nullptr, &code);
    }
    // Full names with the suffix, entered by table() and read by TearDown.
    std::vector<std::string> tables;
    // A table of this run (the PostgreSQL database is shared between test programs).
    std::string table(const std::string &name, const std::string &columns)
    {
        std::string full = name + suffix;
        // Removes a table that an earlier run with the same process id may have left. Normally
        // there is none, the drop fails, and its code is ignored.
        qmtest::execute(logon, "DROP TABLE " + full);
        EXPECT_EQ(qmtest::execute(logon, "CREATE TABLE " + full + " (" + columns + ")"), 0);
        tables.push_back(full);
        return full;
    }
    // A fatal assertion leaves only this helper: the calling test is marked as failed but goes on
    // with its next line.
    void sql(const std::string &text) { ASSERT_EQ(qmtest::execute(logon, text), 0) << text; }

    ros_options *options(uint32_t flags = 0)
    {
        // The options come from the context's allocator because a statement that is made takes
        // them over. Callers set fields such as max_rows or array_size together with their flag.
        ros_options *o = qmtest::options(t.c);
        o->logon = logon;
        o->flags = flags;
        return o;
    }
    // A statement; when rosnew fails the options stay the caller's and are released here.
    ros_statement *make(const std::string &text, ros_options *o, uint32_t expected = 0)
    {
        ros_statement *st = nullptr;
        uint32_t rc = rosnew(t.session, t.c, &t.memory, t.properties, text.c_str(), o, 0, nullptr, &st, 1);
        EXPECT_EQ(rc, expected) << text << " " << (t.errors().empty() ? "" : t.errors().back());
        // Ownership follows st and not rc, as rosnew can return a code and still make a statement,
        // which is what the ROS_MSG_NARROW warning does.
        if (!st)
            std::free(o);
        return st;
    }
    // Every row of a statement: the columns' values joined by "|", rows by newline.
    std::string rows(ros_statement *st)
    {
        std::string out;
        int32_t row = 0;
        for (;;) {
            EXPECT_EQ(rosnxt(t.session, st, &row), 0u);
            // The end of the rows is a negative row number with return code 0, so the code alone
            // cannot end the loop.
            if (row < 0)
                break;
            for (uint16_t i = 0; i < st->description->select_count; i++) {
                // The separator is written for a null value too, so a null in the middle shows as
                // two bars in a row and the columns stay in step.
                out += i ? "|" : "";
                out += qmtest::value_text(st->description->columns[i]);
            }
            out += "\n";
        }
        return out;
    }
    // Passes 1 to rofree. Tests that bring their own columns call rofree with 0 and free the
    // column buffers themselves.
    void finish(ros_statement *st) { EXPECT_EQ(rofree(t.session, st, 1, nullptr), 0u); }
};

TEST_P(Statements, ArraySizeFillsTheFetchBuffer)
{
    std::string tab = table("widths", "a VARCHAR2(10), b VARCHAR2(20), c VARCHAR2(2)");
    sql("INSERT INTO " + tab + " VALUES ('x', 'y', 'z')");
    ros_statement *st = make("SELECT a, b, c FROM " + tab, options());
    ASSERT_NE(st, nullptr);
    // 10 + 20 + 2 make the 32 bytes of a row, the divisor in the array size expected below.
    EXPECT_EQ(st->description->columns[0]->width + st->description->columns[1]->width +
                  st->description->columns[2]->width, 32u);
    // As many rows as the fetch buffer holds, and at least one.
    EXPECT_EQ(st->options->array_size, std::max(1u, quendal_limits::fetch_buffer / 32u));
    EXPECT_EQ(rows(st), "x|y|z\n");
    finish(st);

    ros_options *o = options(ROS_OPT_FETCH_BUFFER);
    o->fetch_buffer_size = 20;
    st = make("SELECT a, b, c FROM " + tab, o);
    ASSERT_NE(st, nullptr);
    // A 20-byte buffer holds no 32-byte row: 20 / 32 is 0, which is raised to 1 so that fetching
    // can advance at all.
    EXPECT_EQ(st->options->array_size, 1u);
    finish(st);
}

TEST_P(Statements, MaximumRowsAndSteppingBack)
{
    std::string tab = table("numbers", "n NUMBER(5)");
    for (int i = 1; i <= 12; i++)
        sql("INSERT INTO " + tab + " VALUES (" + std::to_string(i) + ")");
    ros_options *o = options(ROS_OPT_MAX_ROWS);
    // Fewer than the 12 rows in the table, so the end reached below is the maximum's and not the
    // table's.
    o->max_rows = 5;
    ros_statement *st = make("SELECT n FROM " + tab + " ORDER BY n", o);
    ASSERT_NE(st, nullptr);
    int32_t row = 0;
    ASSERT_EQ(rosnxt(t.session, st, &row), 0u);
    EXPECT_EQ(row, 1);
    // The maximum caps the rows the fetch buffer holds.
    EXPECT_EQ(st->options->array_size,
              std::min(5u, std::max(1u, quendal_limits::fetch_buffer / st->description->columns[0]->width)));
    // A row has been fetched by now, and the new maximum of 7 is refused. The loop below then
    // still ends after row 5.
    EXPECT_EQ(rossmr(nullptr, st, 7), uint32_t(ROS_MSG_MAX_ROWS));
    // One step back, and no further than the batch's first row.
    EXPECT_EQ(roskep(nullptr, st), 0u);
    EXPECT_EQ(roskep(nullptr, st), uint32_t(ROS_MSG_NO_ROW_BACK));
    // Stepping back makes the same row come again under the same number, which is why the loop
    // below starts at 2.
    ASSERT_EQ(rosnxt(t.session, st, &row), 0u);
    EXPECT_EQ(row, 1);
    for (int i = 2; i <= 5; i++) {
        ASSERT_EQ(rosnxt(t.session, st, &row), 0u);
        EXPECT_EQ(row, i);
    }
    ASSERT_EQ(rosnxt(t.session, st, &row), 0u);
    EXPECT_EQ(row, -1);
    // Once the end has been reported there is no current row left to step back from.
    EXPECT_EQ(roskep(nullptr, st), uint32_t(ROS_MSG_NO_ROW_BACK));
    finish(st);

    // Small batches: rows arrive three at a time and the count runs on across batches.
    o = options(ROS_OPT_ARRAY_SIZE);
    // Twelve rows in batches of three fill the last batch completely, so the end does not show as
    // a short batch.
    o->array_size = 3;
    st = make("SELECT n FROM " + tab + " ORDER BY n", o);
    std::string all = rows(st);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 12);
    EXPECT_EQ(all.substr(0, 6), "1\n2\n3\n");
    EXPECT_EQ(st->fetch->state, uint32_t(ROS_FETCH_FINISHED));
    // Bound again, the statement runs again from its first row.
    EXPECT_EQ(rosbnd(t.session, st), 0u);
    EXPECT_EQ(rows(st), all);
    finish(st);
}

TEST_P(Statements, TerminatorIsLeftOutAndTextIsCopiedUnchanged)
{
    std::string tab = table("terms", "a VARCHAR2(5)");
    sql("INSERT INTO " + tab + " VALUES ('q')");
    ros_statement *st = make("SELECT a FROM " + tab + " ;", options());
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(rows(st), "q\n");
    // The text kept for the caller still has its blank and semicolon, although the database
    // accepted the statement without them.
    EXPECT_EQ(std::string(st->description->executed), "SELECT a FROM " + tab + " ;");
    finish(st);
    // Without a property list the columns are only the statement's.
    ros_options *o = options();
    // Calls rosnew directly, because make() always passes the property list.
    ASSERT_EQ(rosnew(t.session, t.c, &t.memory, nullptr, ("SELECT a FROM " + tab).c_str(), o, 0, nullptr, &st, 0), 0u);
    EXPECT_EQ(rows(st), "q\n");
    finish(st);
}

TEST_P(Statements, EveryRowDeliversEachColumnsValueLengthAndNull)
{
    std::string tab = table("kinds", "k NUMBER(2), a VARCHAR2(3), n NUMBER(6), b VARCHAR2(4)");
    sql("INSERT INTO " + tab + " VALUES (1, 'h\xC3\xA9\xC3\xA9', 12, NULL)");
    sql("INSERT INTO " + tab + " VALUES (2, NULL, NULL, 'wxyz')");
    sql("INSERT INTO " + tab + " VALUES (3, 'a', -7, 'q')");
    ros_options *o = options(ROS_OPT_ARRAY_SIZE);
    o->array_size = 2;  // the third row comes in a second batch
    ros_statement *st = make("SELECT a, n, b FROM " + tab + " ORDER BY k", o);
    ASSERT_NE(st, nullptr);
    struct Expected {
        // A null pointer stands for an expected null value, which the indicator reports as 255; a
        // value present has indicator 0.
        const char *a, *n, *b;
        uint32_t a_length, b_length;  // 0: null
    };
    // Lengths are in bytes and include the terminator. The first text has three characters, but
    // each accented one takes two bytes in UTF-8, so it counts 1 + 2 + 2 + 1 = 6; "wxyz" counts 5.
    const Expected expected[] = {{"h\xC3\xA9\xC3\xA9", "12", nullptr, 6, 0},
                                 {nullptr, nullptr, "wxyz", 0, 5},
                                 {"a", "-7", "q", 2, 2}};
    // The second pass reads what the bind at the end of the first set up. The bind after the
    // second pass is followed by no fetch, so finish() also frees a statement that was bound again
    // but not run.
    for (int pass = 0; pass < 2; pass++) {
        for (const Expected &e : expected) {
            int32_t row = 0;
            // Fatal, since the columns hold no row to compare when the fetch fails.
            ASSERT_EQ(rosnxt(t.session, st, &row), 0u);
            ASSERT_GT(row, 0);
            ros_column **c = st->description->columns;
            EXPECT_EQ(c[0]->indicator, e.a ? 0 : 255) << row;
            EXPECT_EQ(c[1]->indicator, e.n ? 0 : 255) << row;
            EXPECT_EQ(c[2]->indicator, e.b ? 0 : 255) << row;
            if (e.a) {
                EXPECT_EQ(qmtest::value_text(c[0]), e.a);
                EXPECT_EQ(c[0]->value_length, e.a_length);
            }
            if (e.n)
                EXPECT_EQ(qmtest::value_text(c[1]), e.n);
            if (e.b) {
                EXPECT_EQ(qmtest::value_text(c[2]), e.b);
                EXPECT_EQ(c[2]->value_length, e.b_length);
            }
        }
        int32_t row = 0;
        EXPECT_EQ(rosnxt(t.session, st, &row), 0u);
        EXPECT_EQ(row, -1);
        // Bound again, the columns are defined again and the rows come once more.
        ASSERT_EQ(rosbnd(t.session, st), 0u);
    }
    finish(st);
}

TEST_P(Statements, LongValuesArriveInPiecesOfAtMostTheChunk)
{
    std::string tab = table("longs", "id NUMBER(4), body LONG");
    std::string small(300, 's');
    sql("INSERT INTO " + tab + " VALUES (1, '" + small + "')");
    std::string big;
    // A running alphabet over 25000 bytes makes damage visible: a missing piece changes the
    // length, and a shifted one changes the letters.
    for (int i = 0; i < 25000; i++)
        big += char('a' + i % 26);
    // Built by the database itself, so the stored length is its own.
    sql("INSERT INTO " + tab + " VALUES (2, '" + big + "')");
    sql("INSERT INTO " + tab + " VALUES (3, NULL)");
    // The third column is the database's own count of each body, so the received size is measured
    // against something the fetch code did not compute.
    ros_statement *st = make("SELECT id, body, length(body) FROM " + tab + " ORDER BY id", options());
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->description->has_long, 1);
    // With a long column in the select list, rows are fetched one at a time whatever the buffer
    // could hold.
    EXPECT_EQ(st->options->array_size, 1u);
    ros_column *body = st->description->columns[1];
    ros_column *length = st->description->columns[2];
    // The value lies in a segment, so it is copied out with roscvget below instead of being read
    // through the column's value pointer.
    EXPECT_EQ(body->in_segment, 1);
    std::vector<std::string> values;
    int32_t row = 0;
    // An error ends this loop just as the last row does. The count of three values checked
    // afterwards tells the two apart.
    while (rosnxt(t.session, st, &row) == 0 && row > 0) {
        std::string value;
        if (body->indicator == 0) {
            value.resize(body->value_length);
            // On the way in n is the room in the buffer, on return the bytes copied. The string is
            // sized by value_length first and then cut to n, so that a terminator counted in the
            // length does not stay in it.
            uint32_t n = body->value_length;
            EXPECT_EQ(roscvget(nullptr, t.c, nullptr, body, value.data(), &n, 0), 0u);
            value.resize(n);
            EXPECT_EQ(std::to_string(value.size()), qmtest::value_text(length));
        }
        values.push_back(value);
    }
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], small);
    EXPECT_EQ(values[1], big);
    EXPECT_EQ(values[2], "");
    EXPECT_GT(st->description->times[ROS_T_SINGLE_FETCH] + 1, 0u);
    finish(st);
}

TEST_P(Statements, CallerColumnsMatchByName)
{
    std::string tab = table("named", "first_name VARCHAR2(10), last_name VARCHAR2(10)");
    sql("INSERT INTO " + tab + " VALUES ('ada', 'king')");
    ros_column last{}, first{};
    for (ros_column *c : {&last, &first}) {
        c->type = ROS_TYPE_CHAR;
        c->width = 10;
        // One byte more than the width, for the terminator.
        c->capacity = 11;
        c->value = std::calloc(1, 11);
    }
    // Upper case and trailing blanks must not prevent the match. The caller's array is in the
    // opposite order to the select list, so only matching by name can give first position 1 and
    // last position 2.
    last.expression = const_cast<char *>("LAST_NAME  ");
    first.expression = const_cast<char *>("first_name");
    ros_column *caller[2] = {&last, &first};
    ros_options *o = options(ROS_OPT_COLUMN_FLAGS);
    o->column_flags = ROS_COL_BY_NAME;
    ros_statement *st = nullptr;
    ASSERT_EQ(rosnew(t.session, t.c, &t.memory, t.properties, ("SELECT first_name, last_name FROM " + tab).c_str(), o, 2,
                     caller, &st, 0),
              0u)
        << t.errors().back();
    EXPECT_EQ(first.position, 1);
    EXPECT_EQ(last.position, 2);
    int32_t row = 0;
    ASSERT_EQ(rosnxt(t.session, st, &row), 0u);
    EXPECT_STREQ(static_cast<char *>(first.value), "ada");
    EXPECT_STREQ(static_cast<char *>(last.value), "king");
    EXPECT_EQ(rofree(t.session, st, 0, nullptr), 0u);
    // The columns outlive the statement: the caller frees its own value buffers and also the fetch
    // arrays that were attached to them along the way.
    for (ros_column *c : {&last, &first}) {
        std::free(c->value);
        std::free(c->returned_lengths);
        std::free(c->fetch_array);
        std::free(c->return_codes);
        std::free(c->fetch_indicators);
    }

    // A caller column count that differs from the select list is refused.
    ros_column *one[1] = {&first};
    // The record still holds the pointers freed above, so it is zeroed before it is used again.
    first = ros_column{};
    o = options();
    EXPECT_EQ(rosnew(t.session, t.c, &t.memory, t.properties, ("SELECT first_name, last_name FROM " + tab).c_str(), o, 1,
                     one, &st, 0),
              uint32_t(ROS_MSG_COLUMN_COUNT));
    EXPECT_EQ(st, nullptr);
    // No statement was made, so the options are still the test's to free.
    std::free(o);
}

TEST_P(Statements, LexicalChangeParsesAgainAtBindButABindValueDoesNot)
{
    std::string tab = table("lex", "a NUMBER(3), b VARCHAR2(5)");
    sql("INSERT INTO " + tab + " VALUES (1, 'one')");
    sql("INSERT INTO " + tab + " VALUES (2, 'two')");
    // ORD is used as &ord, which puts its text into the statement, and LOW as :LOW, which passes a
    // value at execution. That is why bind_count is 1 and why only ORD can change the executed
    // text. The name is found although the query writes it in lower case.
    ros_column *order = t.parameter("ORD", "a");
    ros_column *low = t.parameter("LOW", "0");
    ros_statement *st = make("SELECT b FROM " + tab + " WHERE a > :LOW ORDER BY &ord", options());
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->description->bind_count, 1);
    ASSERT_EQ(rosbnd(t.session, st), 0u);
    EXPECT_EQ(rows(st), "one\ntwo\n");
    char *executed = st->description->executed;
    t.set(low, "1");
    ASSERT_EQ(rosbnd(t.session, st), 0u);
    // Compares addresses, not contents: the same buffer after the bind shows that a new value for
    // :LOW did not build the text again.
    EXPECT_EQ(st->description->executed, executed);
    EXPECT_EQ(rows(st), "two\n");
    t.set(order, "b desc");
    // Back to 0, so both rows qualify again and the new descending order can be seen.
    t.set(low, "0");
    ASSERT_EQ(rosbnd(t.session, st), 0u);
    // The value is set in with a blank of its own, hence the two blanks after ORDER BY.
    EXPECT_NE(std::string(st->description->executed).find("ORDER BY  b desc"), std::string::npos);
    EXPECT_EQ(rows(st), "two\none\n");
    finish(st);
}

TEST_P(Statements, SyntaxErrorIsMessage300WithFourArguments)
{
    std::string tab = table("syntax", "a NUMBER(3)");
    std::string text = "SELECT a FROM " + tab + " WHERE a = = 1";
    ros_statement *st = make(text, options(), ROS_MSG_DATABASE);
    EXPECT_EQ(st, nullptr);
    ca_error_entry *e = caxerget(t.c, -1);
    ASSERT_EQ(e->code, uint32_t(ROS_MSG_DATABASE));
    ASSERT_EQ(e->nparams, 4);
    EXPECT_STRNE(e->params[0], "0");
    EXPECT_EQ(std::string(e->params[1]), text);
    EXPECT_GT(std::stoi(e->params[2]), 0);
    EXPECT_EQ(std::string(e->params[3]).rfind("ZQN-", 0), 0u) << e->params[3];
    // Cleared, so that the newest entry read further down belongs to the next failing statement.
    caxerclear(t.c);

    // A statement that is no query has no select list.
    st = make("UPDATE " + tab + " SET a = 1", options(), ROS_MSG_NOT_QUERY);
    EXPECT_EQ(st, nullptr);
    caxerclear(t.c);
    // A bind variable without a parameter.
    st = make("SELECT a FROM " + tab + " WHERE a = :NOBODY", options(), ROS_MSG_NO_BIND_VALUE);
    // The argument is the variable's name without its colon.
    EXPECT_EQ(t.errors().back(), "302|NOBODY");
}

TEST_P(Statements, FailedParsesGiveTheirCursorsBack)
{
    std::string tab = table("cursors", "a NUMBER(3)");
    // More failures than the interface has cursors for one logon.
    for (int i = 0; i < UPI_MAX_CURSORS + 5; i++) {
        ros_statement *st = make("SELECT a FROM " + tab + " WHERE a = = 1", options(), ROS_MSG_DATABASE);
        ASSERT_EQ(st, nullptr);
        // Keeps the entries of the failed rounds from piling up in the error level.
        caxerclear(t.c);
    }
    sql("INSERT INTO " + tab + " VALUES (4)");
    // Needs a free cursor on the same logon. If the failed parses had kept theirs, none would be
    // left for it.
    ros_statement *st = make("SELECT a FROM " + tab, options());
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(rows(st), "4\n");
    finish(st);
}

TEST_P(Statements, TextAsWrittenIsParsedFirstWhenAsked)
{
    std::string tab = table("first", "a NUMBER(3)");
    // Gives the condition's parameter a value, so the only thing wrong with the statement is its
    // doubled equals sign.
    t.parameter("P", "1");
    ros_options *o = options(ROS_OPT_COLUMN_FLAGS);
    // Sends the text as written to the server before any rewriting takes place.
    o->column_flags = ROS_COL_PARSE_FIRST;
    o->condition_count = 1;
    o->conditions = static_cast<ros_condition *>(t.c->allocate(t.c, sizeof(ros_condition)));
    o->conditions[0].columns = calpcreate(t.c, 0, nullptr);
    calpinsert(t.c, o->conditions[0].columns, -2, reinterpret_cast<uintptr_t>(qmtest::text_of(t.c, "a")));
    o->conditions[0].parameter = qmtest::text_of(t.c, "P");
    o->conditions[0].where = 1;
    // The server's error on the text as written comes before the rewriter's own refusal (496).
    std::string text = "SELECT a FROM " + tab + " WHERE a = = 1";
    ros_statement *st = nullptr;
    EXPECT_EQ(rosnew(t.session, t.c, &t.memory, t.properties, text.c_str(), o, 0, nullptr, &st, 0),
              uint32_t(ROS_MSG_DATABASE));
    ca_error_entry *e = caxerget(t.c, -1);
    ASSERT_EQ(e->nparams, 4);
    // The reported text has no added condition in it, which shows that the first parse failed and
    // not one of a rewritten text.
    EXPECT_EQ(std::string(e->params[1]), text);
    EXPECT_EQ(st, nullptr);
    // With no statement to take them over, the options are released by hand from the inside out:
    // the column texts, their list, the parameter name, the condition array and last the options.
    for (int32_t i = 0; i < calpnitems(t.c, o->conditions[0].columns); i++)
        std::free(reinterpret_cast<void *>(calpitem(t.c, o->conditions[0].columns, i)));
    calpdestroy(t.c, o->conditions[0].columns);
    std::free(o->conditions[0].parameter);
    std::free(o->conditions);
    std::free(o);
}

TEST_P(Statements, ParseFirstScanCutsAtTheTerminatorNotAtOnesInsideStringsOrComments)
{
    // The scan of the parse of the text as written is handed on to the rewrite and to the
    // final parse, so the cut it found must be the real terminator's.
    std::string tab = table("cuts", "a VARCHAR2(5)");
    // The stored value holds both terminator characters as well, so they also have to come through
    // as data.
    sql("INSERT INTO " + tab + " VALUES ('x;/')");
    sql("INSERT INTO " + tab + " VALUES ('y')");
    // Semicolons and slashes stand in both strings and both comments, and only the semicolon after
    // the newline ends the statement. A cut at an earlier one would leave a string or comment open
    // or lose the WHERE clause.
    std::string text = "SELECT a, ';' AS b FROM " + tab + " /* ; / */ WHERE a <> '/;' -- ;\n;";
    // The first round runs the text as it stands, the second appends an ordering to it. A wrong
    // cut handed on by the first parse would spoil either one.
    for (bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "rewritten with an ordering" : "executed as written");
        ros_options *o = options(ROS_OPT_COLUMN_FLAGS | (ordered ? ROS_OPT_ORDER_BY : 0));
        o->column_flags = ROS_COL_PARSE_FIRST;
        if (ordered)
            o->order_by = qmtest::text_of(t.c, "a DESC");
        ros_statement *st = make(text, o);
        ASSERT_NE(st, nullptr);
        // Both values differ from '/;', so both rows come back; the second column is the constant
        // semicolon from the select list.
        EXPECT_EQ(rows(st), ordered ? "y|;\nx;/|;\n" : "x;/|;\ny|;\n");
        if (!ordered) {
            // Holds only without an ordering, since the other round executes a rewritten text.
            EXPECT_EQ(std::string(st->description->executed), text);
        }
        finish(st);
    }
}

TEST_P(Statements, NarrowCallerColumnIsAWarningAndColumnsLeaveThePropertyList)
{
    std::string tab = table("narrow", "a VARCHAR2(10)");
    sql("INSERT INTO " + tab + " VALUES ('abcdefghij')");
    ros_column caller{};
    caller.type = ROS_TYPE_CHAR;
    // Four characters for a database column of ten, so the value is cut to "abcd" in a buffer of
    // five bytes.
    caller.width = 4;
    caller.capacity = 5;
    caller.value = std::calloc(1, 5);
    caller.caller_position = 1;
    caller.display_name = const_cast<char *>("Short");
    ros_column *columns[1] = {&caller};
    ros_options *o = options(ROS_OPT_COLUMN_FLAGS);
    o->column_flags = ROS_COL_BY_NAME | ROS_COL_WARN_NARROW;
    caller.expression = const_cast<char *>("A");
    ros_statement *st = nullptr;
    ASSERT_EQ(rosnew(t.session, t.c, &t.memory, t.properties, ("SELECT a FROM " + tab).c_str(), o, 1, columns, &st, 0),
              uint32_t(ROS_MSG_NARROW));
    // The code is a warning: a usable statement comes back along with it and has to be freed like
    // any other.
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(t.errors().back(), "491|Short");
    int32_t row = 0;
    ASSERT_EQ(rosnxt(t.session, st, &row), 0u);
    EXPECT_STREQ(static_cast<char *>(caller.value), "abcd");
    EXPECT_EQ(rofree(t.session, st, 0, nullptr), 0u);
    std::free(caller.value);
    std::free(caller.returned_lengths);
    std::free(caller.fetch_array);
    std::free(caller.return_codes);
    std::free(caller.fetch_indicators);

    // Columns made by the statement are entered under their names and leave with it.
    st = make("SELECT a AS col_made FROM " + tab, options());
    ASSERT_NE(st, nullptr);
    // Copied, because the name belongs to a column that finish() frees before the last lookup.
    std::string name = st->description->columns[0]->name;
    EXPECT_EQ(cauplsget(t.c, t.properties, name.c_str()), reinterpret_cast<uintptr_t>(st->description->columns[0]));
    finish(st);
    EXPECT_FALSE(cauplsexists(t.c, t.properties, name.c_str()));
}

// Rows of the rewritten statement against the same predicate run by the database's own tool.
TEST_P(Statements, RewrittenStatementReturnsTheRowsOfThePredicate)
{
    std::string tab = table("staff", "id NUMBER(4), dept VARCHAR2(10), pay NUMBER(8)");
    const char *rows_in[] = {"1, 'sales', 100", "2, 'sales', 250", "3, 'ops', 300", "4, 'ops', 50",
                             "5, 'dev', 400", "6, 'dev', 120", "7, 'sales', 90"};
    for (const char *r : rows_in)
        sql("INSERT INTO " + tab + " VALUES (" + r + ")");
    // Commits, because sqlite3 and psql read the table over a connection of their own.
    upicom(logon);

    // Stored in the database's number form, so the bind compares numbers with pay. SKIP stays a
    // character value.
    t.parameter("MINPAY", "95", ROS_TYPE_NUMBER);
    t.parameter("SKIP", "ops");
    ros_options *o = options(ROS_OPT_ORDER_BY);
    o->order_by = qmtest::text_of(t.c, "pay DESC");
    o->condition_count = 2;
    o->conditions = static_cast<ros_condition *>(t.c->allocate(t.c, 2 * sizeof(ros_condition)));
    const char *names[2] = {"MINPAY", "SKIP"};
    const char *columns[2] = {"pay", "dept"};
    // The parameter is the left operand, so ROS_OP_LT gives :MINPAY < pay and keeps the rows that
    // pay more than 95.
    uint16_t ops[2] = {ROS_OP_LT, ROS_OP_EQ};
    for (int i = 0; i < 2; i++) {
        ros_condition &c = o->conditions[i];
        c.columns = calpcreate(t.c, 0, nullptr);
        calpinsert(t.c, c.columns, -2, reinterpret_cast<uintptr_t>(qmtest::text_of(t.c, columns[i])));
        c.parameter = qmtest::text_of(t.c, names[i]);
        c.op = ops[i];
        c.where = 1;
    }
    // Replaces the ROS_OP_EQ set in the loop, so the second condition becomes NOT( :SKIP = dept)
    // and leaves the ops rows out.
    o->conditions[1].op = ROS_OP_NOT_EQ;
    std::string text = "SELECT id, dept, pay FROM " + tab + " WHERE id > 1";
    ros_statement *st = make(text, o);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(std::string(st->description->executed),
              "SELECT id, dept, pay FROM " + tab + "  WHERE ( id > 1 ) AND ( :MINPAY < pay) AND NOT( :SKIP = dept)  ORDER BY pay DESC");
    ASSERT_EQ(rosbnd(t.session, st), 0u);
    std::string ours = rows(st);
    finish(st);

    // The executed text with the bind values written in as literals, 95 and 'ops'.
    std::string predicate = "SELECT id, dept, pay FROM " + tab + " WHERE ( id > 1 ) AND ( 95 < pay) AND NOT( 'ops' = dept) ORDER BY pay DESC";
    std::string theirs;
    if (GetParam() == Database::sqlite) {
        // The separator makes the tool print rows in the same form as rows(), so the two strings
        // can be compared directly.
        theirs = run_command("sqlite3 -separator '|' " + dir + "/query.db \"" + predicate + "\"");
    } else {
        const char *pg = test_postgres();
        ASSERT_NE(pg, nullptr);
        // Unaligned output without headings, and without the user's start-up file, whose settings
        // could change the format.
        theirs = run_command("psql -X -A -t -F '|' \"" + std::string(pg) + "\" -c \"" + predicate + "\"");
    }
    // Row 1 fails id > 1, rows 4 and 7 pay 50 and 90, and row 3 is in ops. That leaves 5, 2 and 6,
    // ordered by their pay of 400, 250 and 120.
    EXPECT_EQ(ours, "5|dev|400\n2|sales|250\n6|dev|120\n");
    EXPECT_EQ(ours, theirs);
}

// One query text run by several statements, as by the jobs of a server: its parse is kept
// after the first and only read after it, so each statement's own conditions, ordering and
// bind values decide its executed text and rows, also while another statement of the text is
// still open. The rows are the database's own answer to the literal predicate.
TEST_P(Statements, OneTextRunsWithEachStatementsConditionsAndBindValues)
{
    std::string tab = table("crew", "id NUMBER(4), dept VARCHAR2(10), pay NUMBER(8)");
    const char *rows_in[] = {"1, 'sales', 100", "2, 'sales', 250", "3, 'ops', 300", "4, 'ops', 50",
                             "5, 'dev', 400", "6, 'dev', 120", "7, 'sales', 90"};
    for (const char *r : rows_in)
        sql("INSERT INTO " + tab + " VALUES (" + r + ")");
    // Makes the rows visible to the database tool, which connects separately.
    upicom(logon);
    ros_column *minpay = t.parameter("MINPAY", "95", ROS_TYPE_NUMBER);
    t.parameter("SKIP", "ops");
    const std::string text = "SELECT id, dept, pay FROM " + tab + " WHERE id > 1";
    // One column is enough for a condition here, because the query has a single branch.
    struct Condition {
        const char *parameter, *column;
        uint16_t op;
    };
    // Builds new options on every call: a statement that is made takes over its options with their
    // conditions and ordering text, so two statements cannot share them.
    auto statement = [&](std::vector<Condition> conditions, const char *order_by) {
        ros_options *o = options(order_by ? ROS_OPT_ORDER_BY : 0);
        if (order_by)
            o->order_by = qmtest::text_of(t.c, order_by);
        o->condition_count = static_cast<uint16_t>(conditions.size());
        o->conditions = static_cast<ros_condition *>(t.c->allocate(t.c, conditions.size() * sizeof(ros_condition)));
        for (size_t i = 0; i < conditions.size(); i++) {
            ros_condition &c = o->conditions[i];
            c.columns = calpcreate(t.c, 0, nullptr);
            calpinsert(t.c, c.columns, -2, reinterpret_cast<uintptr_t>(qmtest::text_of(t.c, conditions[i].column)));
            c.parameter = qmtest::text_of(t.c, conditions[i].parameter);
            c.op = conditions[i].op;
            c.where = 1;
        }
        return make(text, o);
    };
    // Without a server it returns a sentence that matches no rows, so the comparison fails with a
    // readable message.
    auto theirs = [&](const std::string &predicate) {
        const std::string query = "SELECT id, dept, pay FROM " + tab + " WHERE " + predicate;
        if (GetParam() == Database::sqlite)
            return run_command("sqlite3 -separator '|' " + dir + "/query.db \"" + query + "\"");
        const char *pg = test_postgres();
        return pg ? run_command("psql -X -A -t -F '|' \"" + std::string(pg) + "\" -c \"" + query + "\"")
                  : std::string("no PostgreSQL server");
    };

    ros_statement *first = statement({{"MINPAY", "pay", ROS_OP_LT}}, "pay DESC");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->description->executed),
              "SELECT id, dept, pay FROM " + tab + "  WHERE ( id > 1 ) AND ( :MINPAY < pay)  ORDER BY pay DESC");
    // Made while the first statement is open and has not fetched yet. If either changed the shared
    // parse, the other's text or rows would show it.
    ros_statement *second = statement({{"SKIP", "dept", ROS_OP_EQ}}, "id");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(second->description->executed),
              "SELECT id, dept, pay FROM " + tab + "  WHERE ( id > 1 ) AND ( :SKIP = dept)  ORDER BY id");
    // Both are bound before either is read, so their cursors and bind values have to be separate.
    ASSERT_EQ(rosbnd(t.session, first), 0u);
    ASSERT_EQ(rosbnd(t.session, second), 0u);
    const std::string by_pay = rows(first), ops = rows(second);
    // Rows 4 and 7 fall below the limit of 95 and row 1 fails id > 1. Row 3 from ops stays this
    // time, as the SKIP condition belongs to the other statement only.
    EXPECT_EQ(by_pay, "5|dev|400\n3|ops|300\n2|sales|250\n6|dev|120\n");
    EXPECT_EQ(by_pay, theirs("( id > 1 ) AND ( 95 < pay) ORDER BY pay DESC"));
    EXPECT_EQ(ops, "3|ops|300\n4|ops|50\n");
    EXPECT_EQ(ops, theirs("( id > 1 ) AND ( 'ops' = dept) ORDER BY id"));
    finish(second);
    finish(first);

    // A later statement of the text with another bind value.
    t.set(minpay, "200");
    ros_statement *third = statement({{"MINPAY", "pay", ROS_OP_LT}}, "pay DESC");
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(rosbnd(t.session, third), 0u);
    const std::string high = rows(third);
    // Compared with the first run, row 6 with its pay of 120 is gone, so the value 200 was used
    // and not the 95 of the earlier statement of this text.
    EXPECT_EQ(high, "5|dev|400\n3|ops|300\n2|sales|250\n");
    EXPECT_EQ(high, theirs("( id > 1 ) AND ( 200 < pay) ORDER BY pay DESC"));
    finish(third);
}

INSTANTIATE_TEST_SUITE_P(Databases, Statements, testing::Values(Database::sqlite, Database::postgresql),
                         qmtest::database_name);

}  // namespace

namespace {

// Operation codes the dispatcher hands to the callbacks, and the answer before each call.
struct Calls {
    std::vector<uint32_t> before;
    // 0 lets each call go ahead and 2 cancels it; the test changes it while the statement is open.
    uint32_t answer = 0;
    uint32_t after = 0;
};
// The user value is the address of the test's Calls record, handed back unchanged with each
// operation.
uint32_t before_call(uintptr_t user, uint32_t operation)
{
    auto *calls = reinterpret_cast<Calls *>(user);
    calls->before.push_back(operation);
    return calls->answer;
}
void after_call(uintptr_t user, uint32_t) { reinterpret_cast<Calls *>(user)->after++; }

// PostgreSQL runs calls without blocking, so a session's callbacks see every long call.
TEST(StatementCallbacks, PiecesAreFetchedThroughTheDispatcherAndACancelIsMessage502)
{
    qmtest::Context t;
    Calls calls;
    ros_session_settings settings{1, before_call, reinterpret_cast<uintptr_t>(&calls), nullptr, 0, after_call,
                                  reinterpret_cast<uintptr_t>(&calls)};
    // The fixture's own session has no callbacks. It is freed and its pointer set to the new one,
    // which the fixture's destructor then frees in its place.
    rossesfr(t.session, nullptr, t.c);
    ASSERT_EQ(rossesin(t.c, nullptr, &settings, &t.session), 0u);
    TemporaryFolder folder{"zelbrod"};
    std::string dir = folder.str();
    std::string connect = qmtest::connect_string(Database::postgresql, dir);
    ASSERT_FALSE(connect.empty());

    upi_logon_area setup{};
    ASSERT_EQ(upilon(&setup, connect.c_str(), -1, "", 0, 0), 0);
    std::string table = "pieces_" + std::to_string(getpid());
    qmtest::execute(&setup, "DROP TABLE " + table);
    ASSERT_EQ(qmtest::execute(&setup, "CREATE TABLE " + table + " (body LONG)"), 0);
    ASSERT_EQ(qmtest::execute(&setup, "INSERT INTO " + table + " SELECT repeat('abcdefghij', 1000) FROM DUAL"), 0);
    // The statement reads over a logon of its own and would not see the table before this commit.
    upicom(&setup);

    // The statement logs on by itself from the connect string and off again when freed.
    ros_options *o = qmtest::options(t.c);
    o->connect = qmtest::text_of(t.c, connect);
    o->flags = ROS_OPT_LONG_CHUNK;
    // The body is 10 letters repeated 1000 times, so chunks of 4000 split it into 4000, 4000 and
    // 2000 bytes: the first comes with the row and the other two as pieces.
    o->long_chunk = 4000;
    ros_statement *st = nullptr;
    ASSERT_EQ(rosnew(t.session, t.c, &t.memory, t.properties, ("SELECT body FROM " + table).c_str(), o, 0, nullptr,
                     &st, 1),
              0u)
        << t.errors().back();
    EXPECT_EQ(st->own_logon, 1);
    int32_t row = 0;
    ASSERT_EQ(rosnxt(t.session, st, &row), 0u) << t.errors().back();
    EXPECT_EQ(row, 1);
    ros_column *body = st->description->columns[0];
    // The 10000 bytes of the body and the terminator.
    EXPECT_EQ(body->value_length, 10001u);
    // Execute, one row whose slot holds the first 4000 bytes, then pieces of at most 4000.
    std::vector<uint32_t> expected = {ROS_OP_EXECUTE, ROS_OP_FETCH_ONE, ROS_OP_FETCH_PIECE, ROS_OP_FETCH_PIECE};
    // Fatal, because the next line copies the first four entries. More operations may follow them,
    // so only a minimum is required.
    ASSERT_GE(calls.before.size(), expected.size());
    EXPECT_EQ(std::vector<uint32_t>(calls.before.begin(), calls.before.begin() + 4), expected);
    // Nothing has been cancelled so far, so each announced operation was also reported as
    // finished.
    EXPECT_EQ(calls.after, calls.before.size());

    // A before-call answer of 2 cancels: the call is not made.
    ASSERT_EQ(rosbnd(t.session, st), 0u);
    // Set only after the bind, so that the cancel meets the fetch. The row is then -1, the same as
    // at the end of the rows, and only the return code tells the two apart.
    calls.answer = 2;
    EXPECT_EQ(rosnxt(t.session, st, &row), uint32_t(ROS_MSG_CANCELLED));
    EXPECT_EQ(row, -1);
    ros_time_record statistics{};
    statistics.word1 = 0x1FFFF | 0x400000;
    EXPECT_EQ(rofree(t.session, st, 1, &statistics), 0u);
    // Freeing the statement also ended the logon it had made, which leaves the session's logon
    // area without a connection.
    EXPECT_EQ(rolgxghp(t.session)->connection, nullptr);
    // Comes after the statement's logon is gone, so that no open read of the table can hold up the
    // drop.
    qmtest::execute(&setup, "DROP TABLE " + table);
    upicom(&setup);
    upilof(&setup);
}

}  // namespace

namespace {

// Answers 0 to the first two calls and 2 from the third on; user is the address of the counter.
uint32_t give_up(uintptr_t user, uint32_t)
{
    return ++*reinterpret_cast<uint32_t *>(user) >= 3 ? 2 : 0;
}

// A long call is polled: the while-waiting callback runs between polls and can break it off.
TEST(StatementCallbacks, WaitingCallbackBreaksOffALongCall)
{
    qmtest::Context t;
    uint32_t polls = 0;
    // Only the while-waiting callback is given, so a cancel can come from nowhere else.
    ros_session_settings settings{1, nullptr, 0, give_up, reinterpret_cast<uintptr_t>(&polls), nullptr, 0};
    rossesfr(t.session, nullptr, t.c);
    ASSERT_EQ(rossesin(t.c, nullptr, &settings, &t.session), 0u);
    TemporaryFolder folder{"zelbrod"};
    std::string dir = folder.str();
    std::string connect = qmtest::connect_string(Database::postgresql, dir);
    ASSERT_FALSE(connect.empty());
    int32_t code = 0;
    upi_logon_area *logon = nullptr;
    ASSERT_EQ(rolgxin(t.session, t.c, connect.c_str(), &code, &logon, nullptr, 0), 0u);
    ros_options *o = qmtest::options(t.c);
    o->logon = logon;
    ros_statement *st = nullptr;
    // The callback gives up at its third poll; the sleep is long enough that no slowness of
    // the machine lets the statement end first.
    ASSERT_EQ(rosnew(t.session, t.c, &t.memory, t.properties, "SELECT 1 AS one FROM pg_sleep(120)", o, 0, nullptr, &st, 0),
              0u)
        << t.errors().back();
    ros_get_request request{0x2 | 0x4 | 0x8, nullptr, 0, 0};
    EXPECT_EQ(rosget(nullptr, st, &request), 0u);
    EXPECT_EQ(request.count, 1);
    EXPECT_EQ(request.columns, st->description->columns);
    // No maximum was asked for, and that reads back as the largest 32-bit value.
    EXPECT_EQ(request.max_rows, 0xFFFFFFFFu);
    int32_t row = 0;
    // The sleep takes place while the row is being fetched, so this is the call that gets polled
    // and broken off.
    EXPECT_EQ(rosnxt(t.session, st, &row), uint32_t(ROS_MSG_CANCELLED));
    EXPECT_EQ(row, -1);
    // The counter runs from the session's start and stops at three: after the answer of 2 the call
    // is not polled again.
    EXPECT_EQ(polls, 3u);
    EXPECT_EQ(rofree(t.session, st, 1, nullptr), 0u);
    // The logon still works after the break.
    EXPECT_EQ(qmtest::execute(logon, "SELECT 1 FROM DUAL"), 0);
    // This logon was handed in through the options and is not the statement's own, so the test
    // ends it after the statement has been freed.
    rolgxou(t.session, t.c, logon, nullptr, &code);
}

}  // namespace
