// Dictionary and key queries answered from each database's own catalogue: server facts, type
// information, tables and columns, keys on both sides of a foreign key (with the cache that
// answers again without the database), and stored procedures with their parameters.
#include <string>
#include <vector>

#include "db/db_backend.h"
#include "db_store_fixture.h"

namespace {

using Dictionary = DbStoreTest;

// Closes the store when the scope ends. A failed ASSERT returns from the test body at once, so the
// destructor is what still closes the handle on that path. Build it after the null check on the
// store, and keep one per handle, since a copy would close the same store twice.
struct Opened {
    ut_context *ctx;
    ros_store *st;
    ~Opened() { roscls(ctx, st); }
};

// Renders the key's columns as "name:position " with a trailing space, so one string comparison
// checks names, order and positions together: a key on (B, A) gives "B:1 A:2 ". A null key gives
// the empty string. For an array of keys it reads the first one.
std::string columns(const rosDKey *k)
{
    std::string s;
    for (uint16_t i = 0; k && i < k->count; i++) s += std::string(k->columns[i].name) + ":" + std::to_string(k->columns[i].position) + " ";
    return s;
}

TEST_P(Dictionary, ServerFactsAndTypeInformation)
{
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    Opened o{ctx, st};
    // The buffer starts with other text, so a call that returns 1 without writing anything fails
    // the comparison.
    char text[256] = "unchanged";
    int32_t length = 0;
    EXPECT_EQ(rosdinfo(ctx, st, 1, text, nullptr, &length), 1);
    EXPECT_EQ(std::string(text), user());
    EXPECT_EQ(length, (int32_t)user().size());
    EXPECT_EQ(rosdinfo(ctx, st, 2, text, nullptr, nullptr), 1);
    // SQLite answers a fixed name, while PostgreSQL answers the database's name in capitals. The
    // cast to unsigned char is needed because toupper is undefined for negative char values.
    EXPECT_EQ(std::string(text), GetParam() == Kind::sqlite ? "TEST" : [&] {
        std::string n = pgdb_;
        for (char &c : n) c = (char)std::toupper((unsigned char)c);
        return n;
    }());
    EXPECT_EQ(rosdinfo(ctx, st, 4, text, nullptr, nullptr), 1);
    EXPECT_STREQ(text, "Quendal");
    EXPECT_EQ(rosdinfo(ctx, st, 8, text, nullptr, nullptr), 1);
    EXPECT_STREQ(text, "07.00.0003 QUENDAL 7.3.0.0.0 ");

    std::vector<rosDTypeInfo> types(8);
    // The return value is the number of rows written, so the vector must have room for eight.
    // Their order matters as well: the checks below index NUMBER as 4 and VARCHAR2 as 7.
    EXPECT_EQ(rosdtype(ctx, st, 40, types.data()), 8);
    std::string names;
    for (const rosDTypeInfo &t : types) names += std::string(t.type_name) + ",";
    EXPECT_EQ(names, "CHAR,FLOAT,LONG RAW,LONG,NUMBER,DATE,RAW,VARCHAR2,");
    EXPECT_EQ(types[7].precision, 2000);
    EXPECT_STREQ(types[4].create_params, "PRECISION,SCALE");
    // The third argument selects what is asked for. Here 14 is refused with rosUNSUPP, not
    // answered with a count of zero.
    EXPECT_EQ(rosdtype(ctx, st, 14, types.data()), rosUNSUPP);
}

TEST_P(Dictionary, TablesAndColumnsOfTheCatalogue)
{
    Session s;
    ASSERT_EQ(s.logon(connect()), 0);
    s.exec("CREATE TABLE PRICES (ITEM VARCHAR2(20) NOT NULL, AMOUNT NUMBER(8,2))");
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    Opened o{ctx, st};
    rosDTableList *tables = nullptr;
    // The list belongs to the caller. It goes back through rosdftns, which takes the address of
    // the pointer and sets it to null.
    ASSERT_EQ(rosdgtns(ctx, st, &tables, nullptr, user().c_str(), "PRICES"), 1);
    ASSERT_EQ(tables->count, 1u);
    EXPECT_STREQ(tables->entries[0].name, "PRICES");
    EXPECT_STREQ(tables->entries[0].type, "TABLE");
    EXPECT_EQ(rosdftns(ctx, &tables), 1);
    EXPECT_EQ(tables, nullptr);

    rosDColumnList *cols = nullptr;
    ASSERT_EQ(rosdgtcs(ctx, st, "PRICES", &cols), 1);
    ASSERT_EQ(cols->count, 2);
    EXPECT_EQ(std::string(cols->owner), user());
    std::string seen;
    // Each column becomes one "name type length nullable;" piece, and the pieces are searched for
    // rather than compared by index, so the test does not depend on the order of the list. NOT
    // NULL on ITEM shows as N, and NUMBER(8,2) reports a length of 22, not its precision.
    for (uint16_t i = 0; i < cols->count; i++)
        seen += std::string(cols->entries[i].name) + " " + cols->entries[i].datatype + " " +
                std::to_string(cols->entries[i].length) + " " + cols->entries[i].nullable + ";";
    EXPECT_NE(seen.find("ITEM VARCHAR2 20 N;"), std::string::npos) << seen;
    EXPECT_NE(seen.find("AMOUNT NUMBER 22 Y;"), std::string::npos) << seen;
    rosdftcs(ctx, &cols);
    // An unknown table is reported as rosNOTFOUND, not as a list with no entries.
    EXPECT_EQ(rosdgtcs(ctx, st, "NO_SUCH_TABLE", &cols), rosNOTFOUND);
}

// Both databases name a column's type in the same words, so ROSATTRIBS decodes the same
// struct type from it: an INTEGER is a NUMBER of scale 0 (sb4), a NUMBER without a scale is
// a float, and the name's last two characters pick the kind of text.
TEST_P(Dictionary, ColumnTypesReadBackAlikeOnBothDatabases)
{
    // One column per row: declared is the text put into the DDL, datatype is the name expected in
    // the column list, and type is the field type expected in the descriptor built from it.
    struct Case {
        const char *column, *declared, *datatype;
        uint32_t type;
    };
    const Case cases[] = {
        {"QTY", "INTEGER", "NUMBER", rosTYPE_SB4},
        {"CODE", "NUMBER(10)", "NUMBER", rosTYPE_SB4},
        {"AMOUNT", "NUMBER(8,2)", "NUMBER", rosTYPE_FLOAT},
        {"RATE", "NUMBER", "NUMBER", rosTYPE_FLOAT},
        {"ITEM", "VARCHAR2(20)", "VARCHAR2", rosTYPE_VARCHARP},
        {"NOTE_P", "VARCHAR2(40)", "VARCHAR2", rosTYPE_TEXTP},
        {"FLAG", "CHAR(1)", "CHAR", rosTYPE_TEXTCHAR},
        {"BORN", "DATE", "DATE", rosTYPE_DATEP},
    };
    const size_t n = sizeof cases / sizeof cases[0];
    std::string ddl = "CREATE TABLE STOCK (";
    // The address test is true for the first row alone, so a comma goes before each later column:
    // "STOCK (QTY INTEGER, CODE NUMBER(10), ...". The closing parenthesis is added when the
    // statement is run.
    for (const Case &c : cases) ddl += std::string(&c == cases ? "" : ", ") + c.column + " " + c.declared;
    Session s;
    ASSERT_EQ(s.logon(connect()), 0);
    s.exec(ddl + ")");
    ASSERT_EQ(create(), 1);
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    Opened o{ctx, st};

    rosDColumnList *cols = nullptr;
    ASSERT_EQ(rosdgtcs(ctx, st, "STOCK", &cols), 1);
    ASSERT_EQ(cols->count, n);
    rosStrcD *bd = nullptr;
    ASSERT_EQ(roscbd(ctx, st, "STOCK", nullptr, &bd), 1) << st->text;
    ASSERT_EQ(bd->sdnflds, n);
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(cases[i].declared);
        // The column list is searched by name because its order is not relied on, whereas the
        // descriptor's fields are compared by index and must follow the declared order. If no
        // entry matches, "<missing>" stays and shows up in the failure text.
        std::string datatype = "<missing>";
        for (uint16_t k = 0; k < cols->count; k++)
            if (std::string(cols->entries[k].name) == cases[i].column) datatype = cols->entries[k].datatype;
        EXPECT_EQ(datatype, cases[i].datatype);
        EXPECT_STREQ(bd->sdfldsP[i].fdnameP, cases[i].column);
        EXPECT_EQ(bd->sdfldsP[i].fdtype, cases[i].type);
    }
    roscbf(ctx, st, bd);
    rosdftcs(ctx, &cols);
}

TEST_P(Dictionary, CatalogRowsOfTriggers)
{
    Session s;
    ASSERT_EQ(s.logon(connect()), 0);
    s.exec("CREATE TABLE PRICES (ITEM VARCHAR2(20), AMOUNT NUMBER(8,2))");
    const bool pg = GetParam() == Kind::postgres;
    // PostgreSQL wants a trigger function to exist before the trigger that runs it, while SQLite
    // takes the body inside the CREATE TRIGGER statement.
    if (pg) {
        s.exec("CREATE FUNCTION keep_row() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$");
        s.exec("CREATE TRIGGER PRICE_CHECK BEFORE UPDATE OF AMOUNT ON PRICES FOR EACH ROW EXECUTE FUNCTION keep_row()");
    } else {
        s.exec("CREATE TRIGGER PRICE_CHECK BEFORE UPDATE OF AMOUNT ON PRICES FOR EACH ROW BEGIN SELECT 1; END");
    }
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    Opened o{ctx, st};
    rosQPred p[1];
    rosQDesc qd{1, 0, p};
    rosqds(ctx, &qd, 1, "TABLE_NAME", 1, "PRICES", rosTYPE_TEXTP, 0);
    rosRArr *rows = nullptr;
    ASSERT_EQ(rosdgcat(ctx, st, 12, &rows, &qd), 1) << st->text;
    ASSERT_EQ(rows->count, 1);
    // This is laid over the raw record, so its members must keep the order and sizes of the rows
    // of catalogue 12: two pointers, 20 characters held inline, then a pointer.
    struct Trigger {
        char *owner, *name;
        char type[20];
        char *event;
    };
    const Trigger *t = static_cast<const Trigger *>(rows->recP[0]);
    EXPECT_STREQ(t->name, "PRICE_CHECK");
    EXPECT_STREQ(t->type, "BEFORE EACH ROW");
    EXPECT_STREQ(t->event, "UPDATE");
    // Rows are freed under the same catalogue number they were fetched with: 12 here, 13 below.
    EXPECT_EQ(rosdfcat(ctx, st, 12, rows), 1);
    rows = nullptr;
    // Catalogue 13 has a row for the column named in UPDATE OF, so the table's other column, ITEM,
    // does not appear.
    ASSERT_EQ(rosdgcat(ctx, st, 13, &rows, &qd), 1) << st->text;
    ASSERT_EQ(rows->count, 1);
    struct Column {
        char *owner, *name, *table_owner, *table, *column;
    };
    EXPECT_STREQ(static_cast<const Column *>(rows->recP[0])->column, "AMOUNT");
    rosdfcat(ctx, st, 13, rows);
    EXPECT_EQ(rosdgcat(ctx, st, 14, &rows, &qd), 0);
}

TEST_P(Dictionary, KeysOnBothSidesOfAForeignKeyComeOnceFromTheDatabase)
{
    Session s;
    ASSERT_EQ(s.logon(connect()), 0);
    // The key is declared as (B, A), against the column order of the table. Code that listed the
    // columns in table order would give "A:1 B:2 " and fail.
    s.exec("CREATE TABLE PARENT (A INTEGER, B INTEGER, NAME VARCHAR2(10), CONSTRAINT PARENT_PK PRIMARY KEY (B, A))");
    s.exec("CREATE TABLE CHILD (X INTEGER, PB INTEGER, PA INTEGER, CONSTRAINT CHILD_FK FOREIGN KEY (PB, PA) "
           "REFERENCES PARENT (B, A) ON DELETE CASCADE)");
    s.exec("CREATE TABLE OTHER (Y INTEGER, QB INTEGER, QA INTEGER, CONSTRAINT OTHER_FK FOREIGN KEY (QB, QA) "
           "REFERENCES PARENT (B, A))");
    s.exec("CREATE TABLE TWICE (U INTEGER, V INTEGER, CONSTRAINT TWICE_U UNIQUE (U), CONSTRAINT TWICE_V UNIQUE (V))");
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    Opened o{ctx, st};
    const std::string pk_name = "PARENT_PK";

    rosDKey *pk = nullptr;
    ASSERT_EQ(rosdgtpk(ctx, st, "PARENT", &pk), 1);
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(std::string(pk->constraint), pk_name);
    EXPECT_EQ(columns(pk), "B:1 A:2 ");
    // The counter is noted before the second request. If it has not moved afterwards, the answer
    // came without going to the database.
    uint32_t trips = st->round_trips;
    rosDKey *again = nullptr;
    ASSERT_EQ(rosdgtpk(ctx, st, "PARENT", &again), 1);
    EXPECT_EQ(st->round_trips, trips);
    EXPECT_EQ(columns(again), "B:1 A:2 ");
    // Freeing the second answer must leave the first one whole, since pk is still used for the
    // lookup of referencing keys below.
    rosdftks(ctx, &again, 1);

    int32_t n = 0;
    rosDKey *fks = nullptr;
    ASSERT_EQ(rosdgtfk(ctx, st, "CHILD", &n, &fks), 1);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(columns(fks), "PB:1 PA:2 ");
    EXPECT_STREQ(fks[0].delete_rule, "CASCADE");
    EXPECT_STREQ(fks[0].constraint, "CHILD_FK");
    rosdftks(ctx, &fks, n);

    rosDKey *referencing = nullptr;
    // This goes from the primary key to the foreign keys that point at it: CHILD_FK and OTHER_FK,
    // hence two. Both lead back to PARENT, so taking element 1 for the reverse lookup works in
    // whichever order they come.
    ASSERT_EQ(rosdgrfk(ctx, st, pk, &n, &referencing), 1);
    ASSERT_EQ(n, 2);
    // The counter is read again here because the foreign key queries in between may have moved it.
    trips = st->round_trips;
    rosDKey *referenced = nullptr;
    ASSERT_EQ(rosdgrpk(ctx, st, &referencing[1], &referenced), 1);
    EXPECT_EQ(st->round_trips, trips);  // from the cache
    EXPECT_EQ(std::string(referenced->constraint), pk_name);
    EXPECT_EQ(columns(referenced), "B:1 A:2 ");
    rosdftks(ctx, &referenced, 1);
    rosdftks(ctx, &referencing, n);
    rosdftks(ctx, &pk, 1);

    rosDKey *unique = nullptr;
    // TWICE has two unique constraints and no primary key. The call succeeds but yields a null
    // key, so a result of 1 does not promise a key. The primary key query, in contrast, gives
    // rosNOTFOUND.
    EXPECT_EQ(rosdgtuk(ctx, st, "TWICE", &unique), 1);
    EXPECT_EQ(unique, nullptr);
    EXPECT_EQ(rosdgtpk(ctx, st, "TWICE", &unique), rosNOTFOUND);
}

TEST_P(Dictionary, StoredProceduresAndTheirParameters)
{
    Session s;
    ASSERT_EQ(s.logon(connect()), 0);
    const bool pg = GetParam() == Kind::postgres;
    if (pg) {
        s.exec("CREATE FUNCTION proc(a numeric, OUT b varchar) LANGUAGE sql AS $$ SELECT 'x'::varchar $$");
        s.exec("CREATE FUNCTION keep(c upi_long_raw) RETURNS int LANGUAGE sql AS $$ SELECT 1 $$");
    }
    ros_store *st = open();
    ASSERT_NE(st, nullptr);
    Opened o{ctx, st};
    int32_t n = 0;
    rosDProc *procs = nullptr;
    if (!pg) {
        // SQLite keeps no stored procedures.
        EXPECT_EQ(rosdgprs(ctx, st, nullptr, nullptr, nullptr, &n, &procs), 0);
        EXPECT_EQ(n, 0);
        return;
    }
    // With the filters null, the answer is exactly the two functions created above.
    ASSERT_EQ(rosdgprs(ctx, st, nullptr, nullptr, nullptr, &n, &procs), 1);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(procs[0].type, "FUNCTION");
    EXPECT_EQ(rosdfprs(ctx, &procs, n), 1);
    ASSERT_EQ(rosdgprs(ctx, st, nullptr, user().c_str(), "PROC", &n, &procs), 1);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(procs[0].name, "PROC");
    rosdfprs(ctx, &procs, n);

    rosDParamList *params = nullptr;
    ASSERT_EQ(rosdgpcs(ctx, st, nullptr, nullptr, "PROC", nullptr, &params), 1);
    ASSERT_EQ(params->count, 2);
    EXPECT_STREQ(params->name, "PROC");
    EXPECT_STREQ(params->params[0].name, "a");
    EXPECT_STREQ(params->params[0].mode, "in");
    // The selectors are the same numbers that the parser test below expects for these types: 21
    // for number, 28 for varchar2 and 19 for long raw.
    EXPECT_EQ(params->params[0].selector, 21);
    EXPECT_STREQ(params->params[1].name, "b");
    EXPECT_STREQ(params->params[1].mode, "out");
    EXPECT_STREQ(params->params[1].type, "varchar2");
    EXPECT_EQ(params->params[1].selector, 28);
    EXPECT_EQ(rosdfpcs(ctx, &params), 1);
    ASSERT_EQ(rosdgpcs(ctx, st, nullptr, user().c_str(), "KEEP", nullptr, &params), 1);
    ASSERT_EQ(params->count, 1);
    EXPECT_STREQ(params->params[0].type, "long raw");
    EXPECT_EQ(params->params[0].selector, 19);
    rosdfpcs(ctx, &params);
    EXPECT_EQ(rosdgpcs(ctx, st, nullptr, nullptr, "NONE_SUCH", nullptr, &params), rosNOTFOUND);
    // After a failed lookup the output pointer is null, which leaves the caller nothing to free.
    EXPECT_EQ(params, nullptr);
}

// Runs each Dictionary test once per database. The plain TEST cases below take no parameter and
// work on text alone.
INSTANTIATE_TEST_SUITE_P(Databases, Dictionary, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

TEST(ParameterText, ModesTypesAndDefaultsAsWritten)
{
    // The expected strings flatten a parameter to "name|mode|type|selector". A mode that is not
    // written stays empty, a default such as ":= 'x'" is dropped, and a type without a selector,
    // like blob, keeps its name and gets 0.
    struct Case {
        const char *text;
        std::vector<std::string> want;  // name|mode|type|selector
    } cases[] = {
        {"proc(a in number, b out varchar2 := 'x')", {"a|in|number|21", "b|out|varchar2|28"}},
        {"procedure p(c in long raw)", {"c|in|long raw|19"}},
        {"function f(d in out date, e blob)", {"d|in out|date|25", "e||blob|0"}},
        {"procedure q", {}},
        {"f(\n  x   char  ,\ny float)", {"x||char|13", "y||float|17"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got;
        for (const auto &p : ros::db::parse_parameters(c.text))
            got.push_back(p.name + "|" + p.mode + "|" + p.type + "|" + std::to_string(p.selector));
        EXPECT_EQ(got, c.want) << c.text;
    }
}

}  // namespace

// Pieces of statement text: the format takes the value in place of its "%s", except where a
// rule says to append nothing or the format alone.
TEST(StatementText, EachPieceIsAppendedAsItsFormatAndValueSay)
{
    struct Case {
        const char *format, *value, *text;
    } cases[] = {
        {"%s, ", "NAME", "select NAME, "},
        {"TO_CHAR(%s,'YY')", "D", "select TO_CHAR(D,'YY')"},
        {"", "NAME", "select "},
        {"%s", "?HIDDEN", "select "},
        {"order by ", "", "select order by "},
        {"order by ", nullptr, "select order by "},
    };
    for (const Case &c : cases) {
        std::string text = "select ";
        const size_t end = robapp(text, c.format, c.value);
        // The result is the length of the whole text after the append, not of the piece: "select "
        // plus "NAME, " gives 7 + 6 = 13.
        EXPECT_EQ(end, text.size());
        EXPECT_EQ(text, c.text) << c.format;
    }
}
