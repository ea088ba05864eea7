// System variables read and set through references, the value stored into an item by
// reference, and items' initial values: literals, globals and the system's and database's
// date and time under an engine clock the test moves (on SQLite and PostgreSQL).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "db.h"
#include "forms/test_host.h"
#include "iccd.h"
#include "ickds.h"
#include "ict.h"
#include "ifdff.h"
#include "iffix.h"
#include "ifksql.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ifzsys.h"

namespace {

// A form of three blocks, each with one item and a runtime with one record slot.
struct three_blocks {
    // The pointers set here and in the constructor lead into this same object, so it must be used
    // in place: a copy would still point at the items, blocks and records of the original.
    iffi_item items[3] = {{"A", 0, nullptr}, {"B", 0, nullptr}, {"C", 0, nullptr}};
    ifbk blocks[3] = {{"ONE", 0, 0x100, &items[0], nullptr}, {"TWO", 0, 0x100, &items[1], nullptr},
                      {"THREE", 0, 0x100, &items[2], nullptr}};
    ifbk_runtime runtimes[3];
    ifrc_record records[3];
    iffm form{};
    three_blocks()
    {
        for (int k = 0; k < 3; ++k) {
            // Items and blocks are linked as rings with no null at the end. Each item is its
            // block's only one and so follows itself; for the blocks, (k + 1) % 3 leads from THREE
            // (k = 2) back to ONE.
            items[k].next = &items[k];
            items[k].iffi_own = &blocks[k];
            items[k].width = 10;
            blocks[k].next = &blocks[(k + 1) % 3];
            blocks[k].runtime = &runtimes[k];
            runtimes[k].item_count = 1;
            runtimes[k].idy = 0;
            // One value slot matches the item count of 1 and the item's index 0 (idy).
            records[k].values.resize(1);
            runtimes[k].records.push_back(&records[k]);
            runtimes[k].current = &records[k];
            // Record numbers count from 1, while the vector's first record has index 0.
            runtimes[k].current_number = 1;
        }
        form.name = "ORDERS";
        form.blocks = &blocks[0];
    }
};

// Puts the engine on item A of block ONE in a form that no file was loaded for. References are
// then read and set by name through read() and assign(), while tests change the form and the run
// directly to bring about a state.
struct Variables : ::testing::Test {
    forms_contexts f;
    pifgc c = nullptr;
    three_blocks form;
    void SetUp() override
    {
        // The contexts must be ready before f.engine is taken.
        ASSERT_TRUE(f.ready());
        c = f.engine;
        c->current_run = &f.run;
        c->ifgc_cfm = &form.form;
        f.run.form = &form.form;
        f.run.block = &form.blocks[0];
        f.run.item = &form.items[0];
        // last_issued is an index into ifzerm, where 0 is a valid entry, so -1 stands for no
        // message.
        c->last_issued = -1;
    }
    // A reference that can't be resolved gives "<failed>", which keeps it apart from a variable
    // that resolves to an empty text, such as SYSTEM.ERROR_ITEM below.
    std::string read(const std::string &reference)
    {
        char *value = nullptr;
        size_t length = 0;
        if (ifzprs_resolve_reference(c, reference.data(), reference.size(), &value, &length) != 0) return "<failed>";
        return std::string(value, length);
    }
    int32_t assign(const std::string &reference, const std::string &value)
    {
        // Cleared first so that issued() tells of this assignment alone and not of an earlier one.
        c->last_issued = -1;
        return ifzprs_assign_reference(c, reference.data(), reference.size(), value.data(), value.size(), 0);
    }
    // Turns the index of the last message into its number, or 0 if none was issued; index 97 gives
    // 730.
    uint32_t issued() const { return c->last_issued >= 0 ? ifzerm[c->last_issued].number : 0; }
};

// At most two digits are taken, whatever their value: "00" is 0, but "0025" is refused although it
// amounts to 25.
TEST_F(Variables, MessageLevelTakesWholeNumbersUpTo25)
{
    struct row {
        const char *value;
        int32_t level;  // -1: refused with message 97 (number 730)
    } rows[] = {{"25", 25}, {"00", 0}, {"7", 7}, {"26", -1}, {"-1", -1}, {"100", -1}, {"0025", -1}, {"", -1},
                {"x", -1}};
    for (const row &r : rows) {
        // The level starts at 3, a value no accepted row sets, so a refusal shows as an unchanged
        // 3 and an accepted value as a change.
        f.run.message_level = 3;
        assign("SYSTEM.MESSAGE_LEVEL", r.value);
        if (r.level < 0) {
            EXPECT_EQ(issued(), 730u) << r.value;
            EXPECT_EQ(f.run.message_level, 3) << r.value;
        } else {
            EXPECT_EQ(f.run.message_level, r.level) << r.value;
        }
    }
    f.run.message_level = 12;
    // The name is in lower case here: references are found without regard to case.
    EXPECT_EQ(read("system.message_level"), "12");
}

TEST_F(Variables, FormStatusModeAndNotSettableVariables)
{
    // NEW, QUERY, NEW: a fetched record makes its block QUERY.
    form.records[1].flags = IFRC_FROM_DATABASE;
    // The form's status is drawn from all its blocks, here from TWO, while the block status is
    // that of the current block ONE, which is still NEW.
    EXPECT_EQ(read("SYSTEM.FORM_STATUS"), "QUERY");
    EXPECT_EQ(read("SYSTEM.BLOCK_STATUS"), "NEW");
    // A record waiting in the updates of THREE outranks the fetched one in TWO, so CHANGED wins
    // over QUERY.
    form.runtimes[2].updates.push_back(&form.records[2]);
    EXPECT_EQ(read("SYSTEM.FORM_STATUS"), "CHANGED");
    form.runtimes[2].updates.clear();
    form.records[1].flags = 0;
    EXPECT_EQ(read("SYSTEM.FORM_STATUS"), "NEW");

    struct mode {
        int32_t state;
        const char *text;
    } modes[] = {{0, "NORMAL"}, {1, "ENTER-QUERY"}, {3, "ENTER-QUERY"}, {2, "QUERY"}};
    // States 1 and 3 read alike, so the text alone does not tell which of them the run is in.
    for (const mode &m : modes) {
        f.run.query_state = m.state;
        EXPECT_EQ(read("SYSTEM.MODE"), m.text) << m.state;
    }
    f.run.query_state = 0;
    // The refusal is for setting the variable at all: NORMAL is what it reads already, and the
    // answer is still 2.
    EXPECT_EQ(assign("SYSTEM.MODE", "NORMAL"), 2);
    EXPECT_EQ(issued(), 819u);
    EXPECT_EQ(assign("SYSTEM.NO_SUCH", "x"), 2);
    // An unknown name gives the same answer 2 as a variable that can't be set; the failure code
    // tells the two apart.
    EXPECT_EQ(f.run.failure_code, 818);
    EXPECT_EQ(read("SYSTEM.NO_SUCH"), "<failed>");
    EXPECT_EQ(read("SYSTEM.CURRENT_FORM"), "ORDERS");
    EXPECT_EQ(read("SYSTEM.CURSOR_ITEM"), "ONE.A");
    EXPECT_EQ(read("SYSTEM.ERROR_ITEM"), "");
    EXPECT_EQ(read("SYSTEM.COORDINATION_OPERATION"), "");
    f.run.coordination_operation = 77;
    EXPECT_EQ(read("SYSTEM.COORDINATION_OPERATION"), "EXECUTE_QUERY");
    EXPECT_EQ(assign("SYSTEM.SUPPRESS_WORKING", "TRUE"), 0);
    EXPECT_EQ(read("SYSTEM.SUPPRESS_WORKING"), "TRUE");
    // The answer 0 does not prove that a value was taken over: "yes" is answered with 0 and the
    // variable still reads TRUE.
    EXPECT_EQ(assign("SYSTEM.SUPPRESS_WORKING", "yes"), 0);
    EXPECT_EQ(read("SYSTEM.SUPPRESS_WORKING"), "TRUE");
}

TEST_F(Variables, TheHintIsShownOnceAndLookedAtAgainAfterAnInvalidation)
{
    form.items[0].hint = "first hint";
    form.items[0].iffi_flg |= IFFI_AUTO_HINT;
    form.items[1].hint = "no automatic hint";
    form.items[1].iffi_flg &= ~IFFI_AUTO_HINT;
    ifzsys_show_item_hint(c, &form.items[0]);
    EXPECT_STREQ(c->common->console.hint, "first hint");
    // The console's text is overwritten by hand so that a second writing of the hint would show.
    // It stays, because the same item's hint is not written again.
    std::snprintf(c->common->console.hint, sizeof c->common->console.hint, "%s", "other text");
    ifzsys_show_item_hint(c, &form.items[0]);
    EXPECT_STREQ(c->common->console.hint, "other text");
    // After the invalidation the next call looks again, and an item without the automatic flag
    // empties the line instead of showing its own hint.
    ifzsys_hint_invalidate(c, nullptr);
    ifzsys_show_item_hint(c, &form.items[1]);
    EXPECT_STREQ(c->common->console.hint, "");
    EXPECT_EQ(c->hint_state, 0);
    iffix_mark_item_pending(c, &form.items[1]);
    EXPECT_TRUE(form.items[1].iffi_flg & IFFI_PENDING);
}

TEST_F(Variables, ReferencesReachItemsThroughGlobals)
{
    // &GLOBAL.REF reads the name REF holds: here the current item's.
    ASSERT_EQ(assign("GLOBAL.REF", "SYSTEM.CURRENT_ITEM"), 0);
    // Two steps: GLOBAL.REF holds the text SYSTEM.CURRENT_ITEM, and that name is then read in
    // turn.
    EXPECT_EQ(read("&GLOBAL.REF"), "A");
    // Twelve characters into an item of ten: ten are stored, message 121 (831), answer 3.
    EXPECT_EQ(assign("ONE.A", "abcdefghijkl"), 3);
    EXPECT_EQ(issued(), 831u);
    EXPECT_EQ(read("ONE.A"), "abcdefghij");
    EXPECT_EQ(read("SYSTEM.CURRENT_VALUE"), "abcdefghij");
    char small[5];
    // Five bytes take four characters and the terminator; the item keeps its ten.
    EXPECT_STREQ(ifzprs_item_text(c, small, sizeof small, &form.records[0], &form.blocks[0], &form.items[0]), "abcd");
    // An image holds no value of its own: refused.
    form.items[2].kind_word = IFFI_IMAGE;
    EXPECT_EQ(ifzprs_set_item_text(c, nullptr, 0, "x", 1, 0, &form.items[2], 0), 1);
    // A null slot is a regular answer for such an item, so callers have to test for it.
    EXPECT_EQ(ifzprs_item_value_slot(c, nullptr, &form.blocks[2], &form.items[2]), nullptr);
}

// The allowed bits decide which forms a text may take: 0x1 a literal, 0x4 a global, 0x8 a
// sequence, 0x10 an item, 0x40 a date. The database's date needs 0x20 as well, and 0x80 lets a
// text that is no number stay a literal. A doubled "::" or "&&" starts a literal and is stored
// doubled; names after a single colon are stored in upper case. Blanks for a number are accepted
// as no default.
TEST_F(Variables, DefaultTextsParseByKind)
{
    ifdff_default d;
    struct row {
        const char *text;
        int32_t datatype;
        uint32_t maximum, allowed;
        int32_t status;
        uint8_t kind;
        const char *stored;
    } rows[] = {
        {":global.x", ICT_CHAR, 0, 0x4, 0, IFDFF_GLOBAL, "X"},
        {"::x", ICT_CHAR, 0, 0x1, 0, IFDFF_LITERAL, "::x"},
        {"&&y", ICT_CHAR, 0, 0x1, 0, IFDFF_LITERAL, "&&y"},
        {":global.x", ICT_CHAR, 0, 0x1, 1, IFDFF_NONE, nullptr},
        {":sequence.s", ICT_NUMBER, 0, 0x8, 0, IFDFF_SEQUENCE, "S"},
        {":b.i", ICT_CHAR, 0, 0x10, 0, IFDFF_ITEM, "B.I"},
        {"$$date$$", ICT_DATE, 0, 0x40, 0, IFDFF_DATE, nullptr},
        {"$$dbdate$$", ICT_DATE, 0, 0x40, 1, IFDFF_NONE, nullptr},
        {"$$dbdate$$", ICT_DATE, 0, 0x60, 0, IFDFF_DATE, nullptr},
        {"short", ICT_CHAR, 10, 0x1, 0, IFDFF_LITERAL, "short"},
        {"much too long", ICT_CHAR, 10, 0x1, 1, IFDFF_NONE, nullptr},
        {"12", ICT_NUMBER, 0, 0x1, 0, IFDFF_CONVERTED, "12"},
        {"twelve", ICT_NUMBER, 0, 0x1, 1, IFDFF_NONE, nullptr},
        {"twelve", ICT_NUMBER, 0, 0x81, 0, IFDFF_LITERAL, "twelve"},
        {"   ", ICT_NUMBER, 0, 0x1, 0, IFDFF_NONE, nullptr},
    };
    for (const row &r : rows) {
        EXPECT_EQ(ifdff_parse_default(c, &d, r.text, r.datatype, r.maximum, r.allowed), r.status) << r.text;
        // A refused row is checked by its status only; its kind and text are not compared. A null
        // stored text means that there is none to compare.
        if (r.status == 0) {
            EXPECT_EQ(d.kind, r.kind) << r.text;
            if (r.stored) {
                EXPECT_STREQ(d.text, r.stored) << r.text;
            }
        }
    }
    ifdff_free_default(&d);

    // Values: a literal as it stands, a global's text, and a missing global with message 316.
    char buffer[IFDFF_VALUE_SIZE];
    const char *value = nullptr;
    size_t length = 0;
    int32_t message = 0;
    ASSERT_EQ(ifdff_parse_default(c, &d, "hello", ICT_CHAR, 10, 0x5), 0);
    EXPECT_EQ(ifdff_item_default(c, &d, &form.items[0], nullptr, nullptr, buffer, &message, &value, &length, 1), 0);
    EXPECT_EQ(std::string(value, length), "hello");
    ASSERT_EQ(ifdff_parse_default(c, &d, ":GLOBAL.G", ICT_CHAR, 10, 0x5), 0);
    // Parsing ":GLOBAL.G" succeeds although no such global exists; its absence shows only when the
    // value is asked for.
    EXPECT_NE(ifdff_item_default(c, &d, &form.items[0], nullptr, nullptr, buffer, &message, &value, &length, 1), 0);
    EXPECT_EQ(message, 316);
    ickds_set_global(c, "G", 1, "from global", 11);
    // The same parsed default now gives a value without being parsed again, so a global is looked
    // up at each evaluation.
    EXPECT_EQ(ifdff_item_default(c, &d, &form.items[0], nullptr, nullptr, buffer, &message, &value, &length, 1), 0);
    EXPECT_EQ(std::string(value, length), "from global");
    ifdff_free_default(&d);
}

// The engine's clock: the test's own seconds.
int64_t test_clock(void *data) { return *static_cast<int64_t *>(data); }


// Runs the date defaults against a real connection, one instance for each database. It logs on
// itself and hands the connection to the engine, whose clock it replaces with the member now.
struct DatabaseDates : Variables, ::testing::WithParamInterface<std::string> {
    void SetUp() override
    {
        Variables::SetUp();
        std::string database;
        if (GetParam() == "sqlite") {
            database = "sqlite:" + scratch.path("dates.db");
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            // The skip leaves lda without a connection, which TearDown, run even so, takes as the
            // sign that there is nothing to log off.
            if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
            pg_connect = pg;
            database = "pg:" + pg_connect;
        }
        const std::string user = "quendal@" + database;
        ASSERT_EQ(upilon(&lda, user.c_str(), -1, "", 0, 0), 0);
        c->common->connection = &lda;
        icgc_set_flags(c->common, ICGC_CONNECTED);
        c->common->connection_identity = 1;
        // Starting from the real time lets the first fetched date agree with the engine's clock.
        now = std::time(nullptr);
        c->clock = test_clock;
        c->clock_data = &now;
    }
    void TearDown() override
    {
        // The engine belongs to the base class and outlives now and lda, so it must not keep
        // pointers to either.
        c->clock = nullptr;
        if (!lda.connection) return;
        // The database state is released while the connection is still open; only then comes the
        // logoff.
        ifkdb_free_state(c);
        upilof(&lda);
        c->common->connection = nullptr;
    }
    // A default's value for a DATETIME item of the mask given.
    std::string value(const char *text, int32_t datatype = ICT_DATETIME)
    {
        iffi_item item{"D", 0, nullptr};
        item.datatype = datatype;
        item.mask = datatype == ICT_DATETIME ? "YYYY-MM-DD HH24:MI:SS" : nullptr;
        item.width = 40;
        ifdff_default d;
        // 0x61 admits literals and both the system's and the database's dates.
        EXPECT_EQ(ifdff_parse_default(c, &d, text, datatype, 40, 0x61), 0) << text;
        char buffer[IFDFF_VALUE_SIZE];
        const char *out = nullptr;
        size_t length = 0;
        int32_t message = 0;
        EXPECT_EQ(ifdff_item_default(c, &d, &item, nullptr, nullptr, buffer, &message, &out, &length, 1), 0) << text;
        ifdff_free_default(&d);
        return std::string(out ? out : "", length);
    }
    // Writes seconds in local time in the same 19-character shape as the mask in value(), so that
    // the two can be compared as text.
    static std::string local(int64_t seconds)
    {
        const auto t = static_cast<time_t>(seconds);
        std::tm parts{};
        localtime_r(&t, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
        return text;
    }
    forms_scratch scratch;
    upi_logon_area lda{};
    std::string pg_connect;
    int64_t now = 0;
};

TEST_P(DatabaseDates, TheDatabaseDateIsFetchedAgainOnlyPastTheThreshold)
{
    const int64_t started = std::time(nullptr);
    const std::string first = value("$$dbdatetime$$");
    int64_t fetched = c->database_date;
    // One second is allowed for, as the clock may tick between the two readings.
    EXPECT_LE(std::llabs(fetched - started), 1) << first;
    EXPECT_EQ(first, local(fetched));
    if (GetParam() == "pg") {
        const std::string server =
            forms_shell("psql \"" + pg_connect + "\" -Atc \"select to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')\"");
        EXPECT_LE(std::abs(std::difftime(std::time(nullptr), started)), 2.0);
        // Fifteen characters reach to the tens of minutes, as in "2024-05-01 12:3", so the time
        // psql takes to start seldom matters.
        EXPECT_EQ(server.substr(0, 15), first.substr(0, 15)) << server << " " << first;
    }

    // Ten minutes later on the engine's clock: within a 15-minute threshold the last date
    // moves on by ten minutes; past a 5-minute one the server is asked again.
    now += 600;
    // The threshold is minutes and seconds: 15:00 is 900 seconds, more than the 600 passed, while
    // 05:00 is 300 and makes the date too old.
    ASSERT_EQ(assign("SYSTEM.DATE_THRESHOLD", "15:00"), 0);
    EXPECT_EQ(read("SYSTEM.DATE_THRESHOLD"), "15:00");
    EXPECT_EQ(value("$$dbdatetime$$"), local(fetched + 600));
    ASSERT_EQ(assign("SYSTEM.DATE_THRESHOLD", "05:00"), 0);
    const std::string again = value("$$dbdatetime$$");
    EXPECT_LE(std::llabs(c->database_date - std::time(nullptr)), 2) << again;
    // The engine's time of the fetch is kept beside the date, and the date's age counts from it.
    EXPECT_EQ(c->database_clock, now);
    EXPECT_NE(assign("SYSTEM.DATE_THRESHOLD", "5 minutes"), 0);

    // EFFECTIVE_DATE a day ahead moves the database dates, not the system's.
    const std::string tomorrow = [&] {
        // The day is added to the database's date, not to now, which runs ten minutes ahead of it.
        const auto t = static_cast<time_t>(c->database_date + 86400);
        std::tm parts{};
        localtime_r(&t, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%d-%b-%Y %H:%M:%S", &parts);
        // strftime writes a month such as "May"; the variable is given it as "MAY".
        for (char *p = text; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
        return std::string(text);
    }();
    ASSERT_EQ(assign("SYSTEM.EFFECTIVE_DATE", tomorrow), 0);
    // The offset is the distance in seconds from the database's time, which may have moved a
    // little since it was fetched.
    EXPECT_NEAR(double(c->effective_offset), 86400.0, 2.0);
    // Only the ten characters of the date are compared, so a few seconds' drift in the time of day
    // does not count.
    EXPECT_EQ(value("$$dbdatetime$$").substr(0, 10), local(c->database_date + 86400).substr(0, 10));
    EXPECT_EQ(value("$$datetime$$").substr(0, 10), local(now).substr(0, 10));

    // "$$date$$" on a character item: the date alone, no time of day.
    const std::string day = value("$$date$$", ICT_CHAR);
    EXPECT_FALSE(day.empty());
    EXPECT_EQ(day.find(':'), std::string::npos) << day;
}

// The "pg" instance is registered in any case and skips itself when QUENDAL_PG is not set.
INSTANTIATE_TEST_SUITE_P(Databases, DatabaseDates, ::testing::Values("sqlite", "pg"));

}  // namespace
