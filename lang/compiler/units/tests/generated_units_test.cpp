// Generated units: table declaration units, sequence packages and user packages made from
// the dictionaries of SQLite and PostgreSQL, the nested compile that makes them, and the
// host's source, options and flagging that the outer compile finds again afterwards. A
// scripted database answers the cases a real one cannot be made to give (column type codes,
// no cursor left, links).
#include "db_fixture.h"
#include "lurvick.h"
#include "quarro_session.h"
#include "table_columns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct ScriptedColumn {
    std::string name;
    int16_t type;
    uint16_t size;
    uint8_t precision;
    int8_t scale;
};

// The host record the compiler reads, followed by what the test host's database operations use.
struct DbHost {
    pci_host_record record{};
    upi_logon_area *lda = nullptr;
    std::vector<std::string> parsed;
    int executes = 0, opens = 0, closes = 0, reallocations = 0;
    int open_result = 0;
    bool scripted = false;             // answer parse and describe from `columns`
    std::vector<ScriptedColumn> columns;
    std::string option_seen;           // the option text and flagging inside a generated compile
    int32_t flagging_seen = -1;
    std::string outer_source = "outer source";
};

DbHost *db_of(runtime_session *s) { return static_cast<DbHost *>(const_cast<void *>(s->host_record)); }

DbHost *seam_host = nullptr;
int32_t recording_code_step(runtime_session *s, uint32_t)
{
    seam_host->option_seen = s->globals->ops->option(s, s->host);
    seam_host->flagging_seen = db_of(s)->record.flagging;
    return 0;
}

void install(TestHost &h)
{
    h.ops.current_connection = [](runtime_session *, void *) -> uint32_t { return 1; };
    h.ops.open_cursor = [](runtime_session *s, void *, uint32_t, uint32_t *cursor) -> int32_t {
        DbHost *d = db_of(s);
        if (d->open_result)
            return d->open_result;
        ++d->opens;
        if (d->scripted) {
            *cursor = 1;
            return 0;
        }
        int c = 0;
        int r = upiopn(d->lda, &c, 0);
        *cursor = static_cast<uint32_t>(c);
        return r;
    };
    h.ops.close_cursor = [](runtime_session *s, void *, uint32_t, uint32_t cursor) -> int32_t {
        DbHost *d = db_of(s);
        ++d->closes;
        return d->scripted ? 0 : upicls(d->lda, static_cast<int>(cursor));
    };
    h.ops.parse = [](runtime_session *s, void *, uint32_t, uint32_t cursor, const char *text, int32_t length) -> int32_t {
        DbHost *d = db_of(s);
        d->parsed.emplace_back(text, static_cast<size_t>(length));
        return d->scripted ? 0 : upiosq(d->lda, static_cast<int>(cursor), text, length);
    };
    h.ops.execute = [](runtime_session *s, void *, uint32_t, uint32_t cursor, void *, int32_t) -> int32_t {
        DbHost *d = db_of(s);
        ++d->executes;
        return upiexe(d->lda, static_cast<int>(cursor));
    };
    h.ops.fetch = [](runtime_session *s, void *, uint32_t, uint32_t cursor, int32_t, void *, int32_t) -> int32_t {
        return upifch(db_of(s)->lda, static_cast<int>(cursor));
    };
    h.ops.reallocate = [](runtime_session *s, void *, void *p, uint32_t, uint32_t length, int32_t, int32_t) -> void * {
        ++db_of(s)->reallocations;
        return std::realloc(p, length);
    };
    // The database's codes mapped onto those of Quarro tables: a fixed-length character column
    // is a character column, and a number without precision has no scale.
    h.ops.describe_column = [](runtime_session *s, void *, uint32_t, uint32_t cursor, int32_t position, uint16_t *size,
                               void *, void *, int16_t *type, char *name, uint16_t *name_length, uint16_t *display,
                               uint8_t *precision, int8_t *scale, uint8_t *nullable) -> int32_t {
        DbHost *d = db_of(s);
        if (d->scripted) {
            if (position > static_cast<int32_t>(d->columns.size()))
                return 1007;
            const ScriptedColumn &c = d->columns[static_cast<size_t>(position - 1)];
            *size = c.size;
            *type = c.type;
            *name_length = static_cast<uint16_t>(c.name.size());
            std::memcpy(name, c.name.data(), c.name.size());
            *precision = c.precision;
            *scale = c.scale;
            return 0;
        }
        int sz = 0, length = *name_length, shown = 0;
        int16_t t = 0, p = 0, q = 0, nulls = 0;
        int r = upidsc(d->lda, static_cast<int>(cursor), position, &sz, &t, name, &length, &shown, &p, &q, &nulls);
        if (r)
            return r;
        *size = static_cast<uint16_t>(sz);
        *type = t == 96 ? 1 : t;
        *name_length = static_cast<uint16_t>(length);
        *display = static_cast<uint16_t>(shown);
        *precision = static_cast<uint8_t>(p);
        *scale = static_cast<int8_t>(t == 2 && p == 0 ? -127 : q);
        *nullable = static_cast<uint8_t>(nulls);
        return 0;
    };
}

// The names the unit's tree holds, in order.
std::vector<std::string> texts_of(library_unit *u)
{
    std::vector<std::string> out;
    for (uint32_t i = 1; i < bpa_count(&u->tree[TREE_TEXTS]); ++i)
        if (auto *t = static_cast<const char *>(bpa_get_ptr(&u->tree[TREE_TEXTS], i)))
            out.push_back(t);
    return out;
}

bool has(const std::vector<std::string> &v, const std::string &x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

struct Generated : DbTest {
    TestSession t{true};
    runtime_session *s = t.s;
    DbHost host;
    Session db;

    void SetUp() override
    {
        DbTest::SetUp();
        install(t.host);
        host.record.source_position = host.outer_source.c_str();
        host.record.flagging = 1;
        t.host.options = "[{}";
        s->host_record = &host.record;
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        host.lda = &db.lda;
    }
    void TearDown() override
    {
        plst2d_code_generator = plscod;
        DbTest::TearDown();
    }
    // A name as the dictionary of each database keeps a name written in capitals.
    std::string quoted(const std::string &name) { return "\"" + name + "\""; }
};

TEST_P(Generated, ATableBecomesAnAnalysedDeclarationUnitWithoutRunningAnything)
{
    db.exec("CREATE TABLE " + quoted("ITEMS") + " (" + quoted("ID") + " NUMBER(6), " + quoted("NOTE") + " CHAR(20), " +
            quoted("PRICE") + " NUMBER(8,2), " + quoted("MADE") + " DATE, " + quoted("NAME") + " VARCHAR2(30), " +
            quoted("WEIGHT") + " NUMBER)");
    seam_host = &host;
    plst2d_code_generator = recording_code_step;
    int32_t slot = pssgtb(s, "DEFAULT_DATABASE", nullptr, "ITEMS");
    for (const HostMessage &m : t.host.messages)
        ADD_FAILURE() << m.number << " " << m.kind << " " << m.line << ": " << m.text;
    ASSERT_GT(slot, 0);
    library_unit *u = qro_unit(s, slot);
    EXPECT_EQ(u->state, PCI_STATE_ANALYSED);
    ASSERT_NE(u->name, nullptr);
    EXPECT_STREQ(u->name->owner, "");
    std::vector<std::string> names = texts_of(u);
    for (const char *column : {"ITEMS", "ID", "NOTE", "PRICE", "MADE", "NAME", "WEIGHT"})
        EXPECT_TRUE(has(names, column)) << column;
    EXPECT_EQ(host.parsed, std::vector<std::string>{"Select * from \"ITEMS\""});
    EXPECT_EQ(host.executes, 0);
    EXPECT_EQ(host.opens, host.closes);
    EXPECT_TRUE(t.host.texts(2).empty()) << t.host.texts(2).front();
    // Inside the nested compile the options were "PU" and flagging was off; outside both are
    // as the outer compile left them.
    EXPECT_EQ(host.option_seen, "PU");
    EXPECT_EQ(host.flagging_seen, 0);
    EXPECT_EQ(host.record.flagging, 1);
    EXPECT_EQ(host.record.source_position, host.outer_source.c_str());
    EXPECT_EQ(std::string(s->globals->ops->option(s, s->host)), "[{}");
    // A table that does not exist builds nothing.
    EXPECT_EQ(pssgtb(s, "DEFAULT_DATABASE", nullptr, "ABSENT"), 0);
    EXPECT_EQ(pssgld(s, "DEFAULT_DATABASE", nullptr, "ABSENT"), -1);
    EXPECT_EQ(host.opens, host.closes);
}

// With the compile's own code step, a table's declaration unit is generated: a unit of code
// kind 2 whose code is the unit entry instruction and the end of its initialisation, which
// pssgtb then marks analysed like any table unit.
TEST_P(Generated, ATableUnitIsGeneratedAsADescriptionWithoutCode)
{
    db.exec("CREATE TABLE " + quoted("ITEMS") + " (" + quoted("ID") + " NUMBER(6), " + quoted("NAME") + " VARCHAR2(30))");
    ASSERT_EQ(plst2d_code_generator, &plscod);
    int32_t slot = pssgtb(s, "DEFAULT_DATABASE", nullptr, "ITEMS");
    for (const HostMessage &m : t.host.messages)
        ADD_FAILURE() << m.number << " " << m.kind << " " << m.line << ": " << m.text;
    ASSERT_GT(slot, 0);
    library_unit *u = qro_unit(s, slot);
    EXPECT_EQ(u->state, PCI_STATE_ANALYSED);
    EXPECT_EQ(u->code_version, QRO_CODE_VERSION);
    EXPECT_EQ(u->kind, 2);
    ASSERT_EQ(u->code.length, 12);
    EXPECT_EQ(u->code.data[0], 139);
    EXPECT_EQ(u->code.data[11], 143);
    EXPECT_EQ(host.executes, 0);
    EXPECT_EQ(host.opens, host.closes);
}

TEST_P(Generated, NoNameChangesTheQueryOrTheDeclaration)
{
    db.exec("CREATE TABLE " + quoted("ITEMS") + " (" + quoted("ID") + " NUMBER(6))");
    db.exec("CREATE TABLE " + quoted("ODD") + " (" + quoted("A\"\"B") + " NUMBER)");
    const char *tables[] = {"ITEMS\" , \"ODD", "ITEMS@X; DROP TABLE ITEMS", "ITEMS@LNK\" --"};
    for (const char *name : tables)
        EXPECT_EQ(pssgtb(s, "DEFAULT_DATABASE", nullptr, name), 0) << name;
    EXPECT_EQ(pssgtb(s, "DEFAULT_DATABASE", "X, \"ODD\" , Y", "ITEMS"), 0);
    EXPECT_TRUE(host.parsed.empty());
    // A column whose name would end its quoted identifier builds no unit either.
    EXPECT_EQ(pssgtb(s, "DEFAULT_DATABASE", nullptr, "ODD"), 0);
    // A user name with quotes only finds no user, a sequence name with quotes is no sequence.
    host.parsed.clear();
    EXPECT_EQ(pssg_user_unit(s, "X' OR '1'='1"), nullptr);
    ASSERT_EQ(host.parsed.size(), 1u);
    EXPECT_EQ(host.parsed[0], "SELECT USER_ID FROM ALL_USERS WHERE USERNAME = 'X'' OR ''1''=''1'");
    db.exec("CREATE SEQUENCE " + quoted("REAL"));
    EXPECT_EQ(pssg_sequence_unit(s, nullptr, "x'),upi_nextval('REAL"), nullptr);
    EXPECT_EQ(pssg_sequence_unit(s, nullptr, "x\".nextval, \"REAL"), nullptr);
    EXPECT_EQ(db.one("SELECT COUNT(*) FROM " + quoted("ITEMS")), "0");
    EXPECT_EQ(db.one("SELECT " + quoted("REAL") + ".NEXTVAL FROM sys.dual"), "1");
    EXPECT_EQ(host.opens, host.closes);
}

TEST_P(Generated, SequencesAreOnlyParsedAndUsersComeFirst)
{
    db.exec("CREATE SEQUENCE " + quoted("SEQ1"));
    int32_t slot = pssgld(s, "DEFAULT_DATABASE", nullptr, "SEQ1");
    ASSERT_GT(slot, 0);
    library_unit *u = qro_unit(s, slot);
    EXPECT_EQ(u->kind, PSSG_KIND_SEQUENCE);
    std::vector<std::string> names = texts_of(u);
    EXPECT_TRUE(has(names, "NEXTVAL") && has(names, "CURRVAL") && has(names, "SEQ1"));
    EXPECT_TRUE(has(host.parsed, "Select \"SEQ1\".nextval from sys.dual"));
    EXPECT_EQ(db.one("SELECT " + quoted("SEQ1") + ".NEXTVAL FROM sys.dual"), "1");

    // The database's user: a user package, even when a sequence has the same name.
    db.exec("CREATE SEQUENCE " + quoted(user()));
    host.parsed.clear();
    host.executes = 0;
    int32_t user_slot = pssgld(s, "DEFAULT_DATABASE", nullptr, user().c_str());
    ASSERT_GT(user_slot, 0);
    library_unit *p = qro_unit(s, user_slot);
    EXPECT_EQ(p->kind, PSSG_KIND_USER);
    EXPECT_EQ(p->state, UNIT_LOADED);
    EXPECT_TRUE(has(texts_of(p), "P"));
    EXPECT_EQ(host.parsed.size(), 1u);
    EXPECT_EQ(host.executes, 1);  // the dictionary query, never the user's statements
    EXPECT_TRUE(t.host.texts(2).empty());

    // A sequence name of 31 characters ends the compile with its check.
    EXPECT_EQ(check_of(s, [&] { pssg_sequence_unit(s, nullptr, std::string(31, 'S').c_str()); }),
              PSSG_CHECK_LONG_SEQUENCE);
    EXPECT_EQ(host.opens, host.closes);
}

// The semantic pass asks for the unit of a name no declaration and no library unit gives:
// a sequence's package serves inside SQL, and neither it nor a table's declaration unit may be
// named outside SQL (357). Nothing the analysed unit says runs.
TEST_P(Generated, SequencesAndTablesAreNamedOnlyInsideSql)
{
    db.exec("CREATE SEQUENCE " + quoted("SEQ1"));
    db.exec("CREATE TABLE " + quoted("ITEMS") + " (" + quoted("ID") + " NUMBER(6))");
    db.exec("CREATE TABLE lines (id NUMBER(6))");
    host.record.describe_table = [](runtime_session *s, const char *schema, const char *table, pci_column *columns,
                                    int32_t capacity) {
        return describe_table_columns(db_of(s)->lda, schema, table, columns, capacity);
    };
    plst2d_code_generator = nullptr;
    auto errors = [&](const char *text) {
        t.host.messages.clear();
        int32_t slot = plst2d(s, text, "");
        std::vector<int32_t> out;
        for (const HostMessage &m : t.host.messages)
            if (m.kind >= 2)
                out.push_back(m.number);
        EXPECT_EQ(slot > 0, out.empty()) << text;
        return out;
    };
    EXPECT_EQ(errors("DECLARE n NUMBER; BEGIN SELECT seq1.NEXTVAL INTO n FROM lines; "
                     "SELECT seq1.CURRVAL + id INTO n FROM lines; END;"),
              std::vector<int32_t>{});
    EXPECT_EQ(errors("DECLARE n NUMBER; BEGIN n := seq1.NEXTVAL; n := seq1.CURRVAL + 1; n := 1; END;"),
              (std::vector<int32_t>{357, 357}));
    // PostgreSQL accepts a table's name in the sequence test's query, so there the table's
    // name gives a sequence package before its declaration unit is tried.
    if (GetParam() == Kind::sqlite) {
        EXPECT_EQ(errors("DECLARE n NUMBER; BEGIN n := items.id; END;"), std::vector<int32_t>{357});
    }
    // A name the database does not know either is still unknown, and the session goes on.
    EXPECT_EQ(errors("DECLARE n NUMBER; BEGIN n := nowhere.id; END;"), std::vector<int32_t>{303});
    EXPECT_EQ(db.one("SELECT COUNT(*) FROM " + quoted("ITEMS")), "0");
    EXPECT_EQ(db.one("SELECT " + quoted("SEQ1") + ".NEXTVAL FROM sys.dual"), "1");
    EXPECT_EQ(host.opens, host.closes);
}

INSTANTIATE_TEST_SUITE_P(Databases, Generated, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// ---- Scripted database

struct Scripted : ::testing::Test {
    TestSession t{true};
    runtime_session *s = t.s;
    DbHost host;

    Scripted()
    {
        install(t.host);
        host.scripted = true;
        host.record.flagging = 1;
        host.record.source_position = host.outer_source.c_str();
        s->host_record = &host.record;
    }
};

TEST_F(Scripted, ComponentTypesFollowTheTypeCodes)
{
    struct Case {
        ScriptedColumn column;
        const char *component;  // the type's name as the unit's tree holds it
    } cases[] = {
        {{"A", 1, 0, 0, 0}, "CHAR"},       {{"B", 1, 20, 0, 0}, "CHAR"},  {{"C", 2, 0, 0, -127}, "NUMBER"},
        {{"D", 2, 0, 10, 0}, "NUMBER"},    {{"E", 2, 0, 8, 2}, "NUMBER"}, {{"G", 3, 0, 0, 0}, "QRO_INTEGER"},
        {{"H", 8, 0, 0, 0}, "CHAR"},       {{"I", 24, 0, 0, 0}, "CHAR"},  {{"J", 11, 0, 0, 0}, "CHAR"},
        {{"K", 12, 0, 0, 0}, "DATE"},      {{"L", 23, 4, 0, 0}, "CHAR"},
    };
    for (const Case &c : cases)
        host.columns.push_back(c.column);
    int32_t slot = pssgtb(s, "DEFAULT_DATABASE", "STOCK", "ITEMS@LNK");
    ASSERT_GT(slot, 0) << (t.host.messages.empty() ? "" : t.host.messages.back().text);
    EXPECT_EQ(host.parsed, std::vector<std::string>{"Select * from STOCK.\"ITEMS\"@LNK"});
    library_unit *u = qro_unit(s, slot);
    EXPECT_STREQ(u->name->owner, "STOCK");
    std::vector<std::string> names = texts_of(u);
    EXPECT_TRUE(has(names, "ITEMS@LNK"));
    for (const Case &c : cases) {
        EXPECT_TRUE(has(names, c.column.name)) << c.column.name;
        EXPECT_TRUE(has(names, c.component)) << c.component;
    }
    EXPECT_TRUE(t.host.texts(2).empty());
    EXPECT_EQ(host.opens, host.closes);

    // Sizes and precisions are written as described even where the analysis then refuses them:
    // a type 23 column of size 0 is CHAR(0), a number of precision 0 and scale 3 NUMBER(0,3).
    struct Refused {
        ScriptedColumn column;
        int32_t message;
    } refused[] = {{{"R", 23, 0, 0, 0}, 215}, {{"N", 2, 0, 0, 3}, 216}};
    for (const Refused &r : refused) {
        t.host.messages.clear();
        host.columns = {r.column};
        EXPECT_EQ(pssgtb(s, "DEFAULT_DATABASE", nullptr, "T"), 0);
        bool said = false;
        for (const HostMessage &m : t.host.messages)
            said = said || (m.number == r.message && m.text.find('0') != std::string::npos);
        EXPECT_TRUE(said) << r.column.name;
    }
}

TEST_F(Scripted, DualLosesItsSchemaAndDualDoesNot)
{
    host.columns = {{"DUMMY", 1, 1, 0, 0}};
    int32_t slot = pssgtb(s, "DEFAULT_DATABASE", "SYS", "DUAL");
    ASSERT_GT(slot, 0);
    EXPECT_STREQ(qro_unit(s, slot)->name->owner, "");
    EXPECT_GT(pssgtb(s, "DEFAULT_DATABASE", "SYS", "dual"), 0);
    EXPECT_EQ(host.parsed, (std::vector<std::string>{"Select * from \"DUAL\"", "Select * from SYS.\"dual\""}));
}

TEST_F(Scripted, AnUnsupportedLastColumnBuildsNothingAndNamesTheColumn)
{
    host.columns = {{"ID", 2, 0, 6, 0}, {"NOTE", 1, 20, 0, 0}, {"ODD", 96, 4, 0, 0}};
    EXPECT_EQ(pssgtb(s, "DEFAULT_DATABASE", nullptr, "ITEMS"), 0);
    ASSERT_FALSE(t.host.messages.empty());
    const HostMessage &m = t.host.messages.back();
    EXPECT_EQ(m.number, PSSG_MSG_COLUMN_TYPE);
    EXPECT_EQ(m.kind, 3);
    EXPECT_NE(m.text.find("ODD"), std::string::npos);
    EXPECT_NE(m.text.find("ITEMS"), std::string::npos);
    EXPECT_EQ(host.opens, host.closes);
}

TEST_F(Scripted, NoCursorLeftAbandonsTheCompileWithMessage990)
{
    host.open_result = PSSG_NO_CURSOR_LEFT;
    int32_t r = qro_guarded(s, -1, [&] { return pssgtb(s, "DEFAULT_DATABASE", nullptr, "ITEMS"); });
    EXPECT_EQ(r, -1);
    ASSERT_FALSE(t.host.messages.empty());
    EXPECT_EQ(t.host.messages.back().number, PSSG_MSG_NO_CURSOR);
    EXPECT_NE(t.host.messages.back().text.find("1000"), std::string::npos);
    // Any other failure to open is only "not a table".
    host.open_result = 1001;
    EXPECT_EQ(pssgtb(s, "DEFAULT_DATABASE", nullptr, "ITEMS"), 0);
}

TEST_F(Scripted, SixtyLongColumnNamesGrowTheTextInStepsAndKeepItWhole)
{
    for (int i = 0; i < 60; ++i) {
        std::string name = "COLUMN_WITH_A_LONG_NAME_NO_" + std::to_string(100 + i);
        host.columns.push_back({name, 2, 0, 9, 0});
    }
    int32_t slot = pssgtb(s, "DEFAULT_DATABASE", nullptr, "WIDE");
    ASSERT_GT(slot, 0);
    EXPECT_GE(host.reallocations, 60 * 30 / 100);
    std::vector<std::string> names = texts_of(qro_unit(s, slot));
    for (const ScriptedColumn &c : host.columns)
        EXPECT_TRUE(has(names, c.name)) << c.name;
}

TEST_F(Scripted, TheOuterCompileFindsItsSourceOptionsAndFlaggingAfterEveryOutcome)
{
    t.host.options = "[{}";
    for (const char *text : {"PACKAGE IS", "PACKAGE Q IS X UNKNOWN_TYPE; END;", "PACKAGE Q IS X NUMBER; END;"}) {
        int32_t r = plst2d(s, text, "");
        EXPECT_EQ(host.record.flagging, 1) << text;
        EXPECT_EQ(host.record.source_position, host.outer_source.c_str()) << text;
        EXPECT_EQ(std::string(s->globals->ops->option(s, s->host)), "[{}") << text;
        if (std::strcmp(text, "PACKAGE Q IS X NUMBER; END;") == 0)
            EXPECT_GT(r, 0);
        else
            EXPECT_LT(r, 0) << text;
    }
    // An internal error of the syntax phase (here: the host refuses memory) is a failure
    // too, never taken for a unit slot.
    t.host.fail_after = t.host.allocations;
    EXPECT_EQ(plst2d(s, "PACKAGE Q IS X NUMBER; END;", ""), -PCI_SYNTAX_INTERNAL);
    t.host.fail_after = SIZE_MAX;
    EXPECT_EQ(host.record.source_position, host.outer_source.c_str());
    EXPECT_EQ(std::string(s->globals->ops->option(s, s->host)), "[{}");

    // The generated compile sees "PU" whatever the host's options: a subprogram body in a
    // declarative part is refused there (380).
    t.host.messages.clear();
    EXPECT_EQ(plst2d(s, "DECLARE PROCEDURE X IS BEGIN NULL; END; BEGIN NULL; END;", ""), PCI_SEMANTIC_FAILED);
    bool refused = false;
    for (const HostMessage &m : t.host.messages)
        refused = refused || m.number == 380;
    EXPECT_TRUE(refused);
}

}  // namespace
