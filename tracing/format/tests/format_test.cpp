// The database formatter against real databases: a collection written by the runtime (its
// definition) and by hand (its event records) is formatted into SQLite, and into PostgreSQL
// when QUENDAL_PG names a server, and the tables are read back with sqlite3 and psql.
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "collection_file.h"
#include "epcfc.h"
#include "run_command.h"
#include "trace_fixture.h"

using namespace tracetest;
using namespace formattest;

namespace {

std::vector<std::string> g_lines;
void keep_line(const char *text)
{
    g_lines.emplace_back(text);
}

// A database of one kind with the formatter's tables, and its command-line reader.
struct Database {
    std::string connect;  // for the formatter
    std::function<std::string(const std::string &)> query;
};

class Format : public TraceHome, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        TraceHome::SetUp();
        if (HasFailure())
            return;
        g_lines.clear();
        if (GetParam() == "sqlite") {
            const std::string file = home_.file("trace.db");
            db_.connect = "scott@sqlite:" + file;
            db_.query = [file](const std::string &sql) { return run_command("sqlite3 " + file + " \"" + sql + "\""); };
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            if (!pg)
                GTEST_SKIP() << "QUENDAL_PG is not set";
            const std::string conninfo = pg;
            const std::string admin = "PGOPTIONS='-c client_min_messages=warning' psql -qtAX '" + conninfo + "' ";
            // A database of this test process's own: the tests run side by side.
            pg_name_ = "tracectl_fmt_" + std::to_string(getpid());
            pg_admin_ = admin;
            run_command(admin + "-c 'DROP DATABASE IF EXISTS " + pg_name_ + "' 2>&1");
            ASSERT_EQ(run_command(admin + "-c 'CREATE DATABASE " + pg_name_ + "' 2>&1"), "");
            std::string target = conninfo;
            const size_t at = target.find("dbname=");
            if (at != std::string::npos)
                target.erase(at, target.find(' ', at) == std::string::npos ? std::string::npos
                                                                           : target.find(' ', at) - at + 1);
            target += " dbname=" + pg_name_;
            const std::string user = run_command(admin + "-c 'SELECT current_user'");
            const std::string role = user.substr(0, user.find('\n'));
            const std::string reader = "psql -qtAX '" + target + "' ";
            ASSERT_EQ(run_command(reader + "-c 'CREATE SCHEMA " + role + "' 2>&1"), "");
            db_.connect = role + "@pg:" + target;
            db_.query = [reader](const std::string &sql) { return run_command(reader + "-c \"" + sql + "\" 2>&1"); };
        }
        char message[512] = {};
        ASSERT_EQ(epcfc_create_tables(db_.connect.c_str(), nullptr, TRACE_TABLES_SQL, message, sizeof message), 0)
            << message;
    }

    // A collection of facility 5 from the runtime: its definition, and a data file of the
    // VERSION record alone for the records the test appends.
    std::string make_collection(const std::vector<Item> &items, const std::vector<EventDef> &events,
                                const char *version = "7.3")
    {
        const std::string fdf = home_.file("fmt.fdf");
        EXPECT_EQ(write_definition(fdf, items, events, version), 0);
        EXPECT_EQ(vur_init(0, kBigVendor, kFac, version, nullptr, nullptr, nullptr, 16, 0), 0);
        const std::string path = collection("c1");
        EXPECT_EQ(vur_collect(0, kBigVendor, kFac, version, nullptr, path.c_str(), fdf.c_str(), nullptr, 0), 0);
        EXPECT_EQ(vur_cancel(0, kBigVendor, kFac, version, path.c_str(), nullptr), 0);
        vur_exit_handler();
        return path;
    }

    int32_t format(const std::string &path, int32_t reformat = 0, int32_t interval = 0)
    {
        return epcst_take(epcfcdf_do_fmt(reformat, interval, path.c_str(), db_.connect.c_str(), nullptr, nullptr,
                                         nullptr, keep_line));
    }

    void TearDown() override
    {
        if (!pg_name_.empty())
            run_command(pg_admin_ + "-c 'DROP DATABASE IF EXISTS " + pg_name_ + " WITH (FORCE)' 2>&1");
        TraceHome::TearDown();
    }

    // What the formatter printed and logged, for a failure's message.
    std::string said() const
    {
        std::string all;
        for (const std::string &l : g_lines)
            all += l;
        std::ifstream in(home_.file("VUR_ERROR.LOG"));
        return all + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // From here on the server logs every statement of this test's database.
    void log_statements()
    {
        run_command(pg_admin_ + "-c \"ALTER DATABASE " + pg_name_ + " SET log_statement = 'all'\" 2>&1");
        std::string dir = run_command(pg_admin_ + "-c \"select setting from pg_settings where name = 'data_directory'\"");
        log_file_ = dir.substr(0, dir.find('\n')) + "/../server.log";
        log_mark_ = server_log().size();
    }
    std::string server_log() { return run_command(pg_admin_ + "-c \"select pg_read_file('" + log_file_ + "')\""); }
    // The statements this test's database logged since log_statements().
    std::vector<std::string> logged_statements()
    {
        const std::string all = server_log();
        std::vector<std::string> statements;
        std::istringstream in(all.substr(std::min(log_mark_, all.size())));
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("statement: ");
            if (line.find(" " + pg_name_ + " [") != std::string::npos && at != std::string::npos)
                statements.push_back(line.substr(at + 11));
        }
        return statements;
    }

    Database db_;
    std::string pg_name_, pg_admin_, log_file_;
    size_t log_mark_ = 0;
};

const std::vector<Item> kItems = {
    {1, 3, 0, 4, "NUM1"}, {2, 3, 0, 4, "NUM2"}, {3, 6, 0, 40, "TEXT"}, {4, 6, 0, 16, "ANAME"},
};
const std::vector<EventDef> kEvents = {
    {1, FDF_EVE_POINT, "", {{13, 1}, {13, 2}, {13, 3}}},
    {2, FDF_EVE, "STMTS", {{14, 4}, {15, 4}}},
};

} // namespace

// Point events, a pair, a start-only and an end-only row; a second call finds nothing new;
// the end of the start-only row arrives in a later call and replaces it.
TEST_P(Format, CollectionBecomesRowsIncrementally)
{
    const std::string path = make_collection(kItems, kEvents);
    std::vector<std::vector<uint8_t>> records;
    for (int32_t i = 0; i < 3000; ++i)
        records.push_back(record(30, 100 + i % 3, 1000 + i, 1, 0, cat({num(i), num(-i), text6("row " + std::to_string(i), 40)})));
    records.push_back(record(27, 7, 5000, 2, 11, text6("alpha", 16)));
    records.push_back(record(28, 7, 5002, 2, 11, text6("omega", 16)));
    records.push_back(record(27, 7, 6000, 2, 12, text6("waits", 16)));
    records.push_back(record(28, 8, 6001, 2, 99, text6("alone", 16)));
    append(path + ".dat", records);

    ASSERT_EQ(format(path), 0) << said();
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines.back(), "Format into Quendal database complete \r\n");
    EXPECT_EQ(db_.query("select count(*) from vur_facility"), "1\n");
    EXPECT_EQ(db_.query("select count(*) from vur_event"), "2\n");
    EXPECT_EQ(db_.query("select event_table_name from vur_event order by event_number"),
              "V_192216243_F_5_E_1_7_3\nSTMTS_7_3\n");
    EXPECT_EQ(db_.query("select count(*) from V_192216243_F_5_E_1_7_3"), "3000\n");
    EXPECT_EQ(db_.query("select NUM1, NUM2, TEXT from V_192216243_F_5_E_1_7_3 where NUM1 = 2999"), "2999|-2999|row 2999\n");
    // Booleans read back as 0/1 from SQLite and f/t from PostgreSQL.
    const bool lite = GetParam() == "sqlite";
    EXPECT_EQ(db_.query("select epid, ANAME_start, ANAME_end, timestamp_end is null, timestamp_start is null from "
                        "STMTS_7_3 order by epid, ANAME_start"),
              lite ? "7|alpha|omega|0|0\n7|waits||1|0\n8||alone|0|1\n" : "7|alpha|omega|f|f\n7|waits||t|f\n8||alone|f|t\n");
    EXPECT_EQ(db_.query("select count(*) from vur_process"), "1\n");
    EXPECT_EQ(db_.query("select count(*) from vur_facility_registration"), "1\n");

    // Nothing appended: 344 and no change.
    EXPECT_EQ(format(path), 344);
    EXPECT_EQ(db_.query("select count(*) from V_192216243_F_5_E_1_7_3"), "3000\n");

    // The end of the waiting start arrives: its start-only row is replaced by the whole row.
    append(path + ".dat", {record(28, 7, 6009, 2, 12, text6("done", 16))});
    ASSERT_EQ(format(path), 0) << said();
    EXPECT_EQ(db_.query("select ANAME_start, ANAME_end from STMTS_7_3 where epid = 7 order by ANAME_start"),
              "alpha|omega\nwaits|done\n");
    EXPECT_EQ(db_.query("select count(*) from STMTS_7_3"), "3\n");
    EXPECT_EQ(db_.query("select count(*) from V_192216243_F_5_E_1_7_3"), "3000\n");

    // The reformat flag formats everything again, as a collection row of its own.
    ASSERT_EQ(format(path, 1), 0) << said();
    EXPECT_EQ(db_.query("select count(*) from vur_collection"), "2\n");
    EXPECT_EQ(db_.query("select count(*) from vur_facility"), "1\n");
    EXPECT_EQ(db_.query("select count(*) from V_192216243_F_5_E_1_7_3"), "6000\n");
}

// Every row's time is the collection's start plus its record's seconds and thousandths, the
// thousandths carrying into the second: read back as seconds and thousandths, each row less
// its record's time gives the same start. Seconds coming back after others, as a
// collection's processes write them, a day's end, and thousandths past a whole second (a
// record written by hand) between rows of the same second. The insert's date mask gives the
// year in two digits, which both databases read as a year of the current century (this
// collection's start, 1970, as 2070). Formatted by the program.
TEST_P(Format, EachRowsTimeIsTheStartPlusItsRecordsTime)
{
    const std::string path = make_collection(kItems, kEvents);
    const std::vector<std::pair<int32_t, int32_t>> times = {{1000, 0},   {1000, 1500}, {1000, 999}, {1001, 999},
                                                            {1001, 1},   {1002, 500},  {1000, 1000}, {1000, 998},
                                                            {86399, 999}, {86400, 0}};
    std::vector<std::vector<uint8_t>> records;
    for (size_t i = 0; i < times.size(); ++i) {
        std::vector<uint8_t> r = record(30, 100, times[i].first, 1, 0, cat({num(int32_t(i)), num(0), text6("t", 40)}));
        std::memcpy(r.data() + 12, &times[i].second, 4);
        records.push_back(r);
    }
    append(path + ".dat", records);
    int status = -1;
    const std::string out = run_command(std::string(DWYRFMT) + " " + path + " '" + db_.connect + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << out << said();
    const bool lite = GetParam() == "sqlite";
    const std::string read = db_.query(std::string("select NUM1, ") +
                                       (lite ? "strftime('%s', timestamp)" : "extract(epoch from timestamp)::bigint") +
                                       ", timestamp_nano, " + (lite ? "strftime('%Y', timestamp)" : "extract(year from timestamp)") +
                                       " from V_192216243_F_5_E_1_7_3 order by NUM1");
    std::istringstream rows(read);
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const int64_t century = (today.tm_year + 1900) / 100 * 100;
    std::set<int64_t> starts;
    size_t n = 0;
    for (std::string line; std::getline(rows, line); ++n) {
        int64_t index = -1, seconds = 0, nano = 0, year = 0;
        char bar;
        std::istringstream(line) >> index >> bar >> seconds >> bar >> nano >> bar >> year;
        ASSERT_EQ(index, int64_t(n)) << line;
        EXPECT_LT(nano, 1000) << line;
        EXPECT_TRUE(year >= century && year < century + 100) << line;
        starts.insert(seconds * 1000 + nano - (int64_t(times[n].first) * 1000 + times[n].second));
    }
    EXPECT_EQ(n, times.size());
    EXPECT_EQ(starts.size(), 1u) << "rows disagree on the collection's start by "
                                 << (*starts.rbegin() - *starts.begin()) / 1000 / 86400 << " days:\n" << read;
}

// The program formats a collection, then formats it again with -reformat: the first
// collection keeps its rows as they were and the second holds each row once; a record
// appended afterwards joins the second, the formatting the files' marks belong to.
TEST_P(Format, TheProgramReformatsIntoACollectionOfItsOwn)
{
    const std::string path = make_collection(kItems, kEvents);
    std::vector<std::vector<uint8_t>> records;
    for (int32_t i = 0; i < 100; ++i)
        records.push_back(record(30, 100, 1000 + i, 1, 0, cat({num(i), num(i), text6("r", 40)})));
    records.push_back(record(27, 7, 5000, 2, 11, text6("alpha", 16)));
    records.push_back(record(28, 7, 5002, 2, 11, text6("omega", 16)));
    append(path + ".dat", records);
    const auto dwyrfmt = [&](const std::string &flags) {
        int status = -1;
        const std::string out =
            run_command(std::string(DWYRFMT) + " " + flags + path + " '" + db_.connect + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out << said();
    };
    // Rows, distinct numbers and processes of each collection.
    const auto per_collection = [&](const char *table, const char *column, const char *value) {
        return db_.query(std::string("select ") + column + ", count(*), count(distinct " + value + ") from " +
                         table + " group by " + column + " order by " + column);
    };
    const char *points = "V_192216243_F_5_E_1_7_3";

    dwyrfmt("");
    dwyrfmt("-reformat ");
    EXPECT_EQ(db_.query("select collection_id from vur_collection order by collection_id"), "1\n2\n");
    EXPECT_EQ(per_collection(points, "collection_number", "NUM1"), "1|100|100\n2|100|100\n");
    EXPECT_EQ(per_collection("STMTS_7_3", "collection_number", "ANAME_end"), "1|1|1\n2|1|1\n");
    EXPECT_EQ(per_collection("vur_process", "collection_id", "epid"), "1|1|1\n2|1|1\n");
    EXPECT_EQ(per_collection("vur_facility_registration", "collection_id", "epid"), "1|1|1\n2|1|1\n");
    EXPECT_EQ(db_.query("select collection_id from vur_format_mark order by collection_id"), "1\n2\n");

    append(path + ".dat", {record(30, 100, 2000, 1, 0, cat({num(100), num(100), text6("r", 40)}))});
    dwyrfmt("");
    EXPECT_EQ(per_collection(points, "collection_number", "NUM1"), "1|100|100\n2|101|101\n");
    EXPECT_EQ(db_.query("select count(*) from vur_collection"), "2\n");
}

// Columns past 254 characters of CREATE TABLE continue in "Alter table ... add(" statements;
// a text of 2001 characters goes into a long column whole, one of 2000 into varchar2 (2000).
TEST_P(Format, WideEventTableContinuesInAlterStatements)
{
    std::vector<Item> items;
    std::vector<std::pair<int32_t, int32_t>> columns;
    static char names[20][16];
    for (int i = 0; i < 20; ++i) {
        std::snprintf(names[i], sizeof names[i], "COLUMN_NUMBER%02d", i);
        items.push_back({i + 1, 3, 0, 4, names[i]});
        columns.push_back({13, i + 1});
    }
    items.push_back({30, 7, 0, 2000, "MID"});
    items.push_back({31, 7, 0, 2001, "BIG"});
    columns.push_back({13, 30});
    columns.push_back({13, 31});
    const std::string path = make_collection(items, {{1, FDF_EVE_POINT, "WIDE", columns}});
    auto text7 = [](size_t n) {
        std::vector<uint8_t> b = {uint8_t(n & 0xFF), uint8_t(n >> 8)};
        b.resize(2 + n, 'x');
        return b;
    };
    std::vector<uint8_t> values;
    for (int i = 0; i < 20; ++i)
        values = cat({values, num(i * 7)});
    append(path + ".dat", {record(30, 1, 10, 1, 0, cat({values, text7(2000), text7(2001)}))});
    ASSERT_EQ(format(path), 0) << said();
    const std::string columns_sql = GetParam() == "sqlite"
                                        ? "select count(*) from pragma_table_info('WIDE_7_3')"
                                        : "select count(*) from information_schema.columns where table_name = 'wide_7_3'";
    EXPECT_EQ(db_.query(columns_sql), "26\n");
    EXPECT_EQ(db_.query("select COLUMN_NUMBER19, length(MID), length(BIG) from WIDE_7_3"), "133|2000|2001\n");
    const std::string types_sql = GetParam() == "sqlite"
                                      ? "select lower(type) from pragma_table_info('WIDE_7_3') where name in ('MID', 'BIG') order by cid"
                                      : "select data_type || coalesce(' ' || character_maximum_length, '') from "
                                        "information_schema.columns where table_name = 'wide_7_3' and column_name in "
                                        "('mid', 'big') order by ordinal_position";
    EXPECT_EQ(db_.query(types_sql), GetParam() == "sqlite" ? "varchar2 (2000)\nlong\n" : "character varying 2000\ntext\n");
}

// Names from the definition file that would reach a statement are refused unless they are
// plain identifiers: no statement runs with them, the definition tables stay.
TEST_P(Format, CraftedTableNameIsRefusedAndRunsNoStatement)
{
    const std::string path = make_collection(kItems, {{1, FDF_EVE_POINT, "x; drop table vur_event --", {{13, 1}}}});
    append(path + ".dat", {record(30, 1, 10, 1, 0, num(5))});
    if (GetParam() == "pg")
        log_statements();
    EXPECT_EQ(format(path), 309);
    if (GetParam() == "pg") {
        const std::vector<std::string> statements = logged_statements();
        EXPECT_FALSE(statements.empty());
        for (const std::string &s : statements)
            EXPECT_EQ(s.find("drop table"), std::string::npos) << s;
    }
    EXPECT_NE(said().find("statement: Create table"), std::string::npos) << said();
    EXPECT_EQ(db_.query("select count(*) from vur_event"), "0\n");
}


namespace {

std::string shell_word(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

// The formatter program's failures name what failed: each message line carries its argument,
// the statement or the file, never the bare text of the message file.
TEST_P(Format, TheProgramSaysEachFailureWithItsArgument)
{
    const std::string path = make_collection(kItems, {{1, FDF_EVE_POINT, "x; drop table vur_event --", {{13, 1}}}});
    append(path + ".dat", {record(30, 1, 10, 1, 0, num(5))});
    struct Case {
        std::string definition, line;
    } cases[] = {
        {path, "VUR-00309: statement: Create table "},
        {home_.file("absent"), "VUR-00236: collection definition file " + home_.file("absent") + ".cdf cannot be opened\n"},
    };
    for (const Case &c : cases) {
        int status = 0;
        const std::string out =
            run_command(shell_word(DWYRFMT) + " " + shell_word(c.definition) + " " + shell_word(db_.connect), &status);
        EXPECT_EQ(status, 1) << out;
        const size_t last = out.rfind("VUR-");
        ASSERT_NE(last, std::string::npos) << out;
        EXPECT_EQ(out.substr(last, c.line.size()), c.line) << out;
        EXPECT_EQ(out.find("%s"), std::string::npos) << out;
    }
}

// A start and an end record of a point event cannot be formatted: the program says where the
// record lies and formats every other record of the collection.
TEST_P(Format, ARecordOfTheWrongKindIsReportedAndTheRestFormatted)
{
    const std::string path = make_collection(kItems, kEvents);
    std::vector<std::vector<uint8_t>> records;
    for (int32_t i = 0; i < 4; ++i)
        records.push_back(record(30, 100, 1000 + i, 1, 0, cat({num(i), num(-i), text6("row", 40)})));
    records.insert(records.begin() + 2, record(27, 7, 5000, 1, 11, cat({num(50), num(-50), text6("bad", 40)})));
    records.push_back(record(27, 7, 5000, 2, 11, text6("alpha", 16)));
    records.push_back(record(28, 7, 5002, 2, 11, text6("omega", 16)));
    const std::string dat = path + ".dat";
    const size_t place = size_t(std::filesystem::file_size(dat)) + 2 * (4 + records[0].size());
    append(dat, records);
    int status = 0;
    const std::string out = run_command(shell_word(DWYRFMT) + " " + shell_word(path) + " " + shell_word(db_.connect), &status);
    EXPECT_EQ(status, 0) << out << said();
    EXPECT_NE(out.find("VUR-00354: the start record at byte " + std::to_string(place) + " of " + dat +
                       " is of event 1, a point event: not formatted"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Format into Quendal database complete"), std::string::npos) << out;
    EXPECT_EQ(db_.query("select NUM1 from V_192216243_F_5_E_1_7_3 order by NUM1"), "0\n1\n2\n3\n");
    EXPECT_EQ(db_.query("select ANAME_start, ANAME_end from STMTS_7_3"), "alpha|omega\n");
}


namespace {

epcfdf_fac *facility_record(const char *version)
{
    auto *fac = static_cast<epcfdf_fac *>(std::calloc(1, sizeof(epcfdf_fac)));
    fac->vendor = kBigVendor;
    fac->fac_num = kFac;
    std::snprintf(fac->fac_ver, sizeof fac->fac_ver, "%s", version);
    return fac;
}

} // namespace

TEST(FormatNames, EventTablesAreNamedByTheirEventAndNeverShareACutName)
{
    struct Case {
        const char *table, *version;
        int32_t eve;
        const char *expected;
    } cases[] = {
        {"", "7.3", 1, "V_192216243_F_5_E_1_7_3"},
        {"STMTS", "1.0", 2, "STMTS_1_0"},
        {"", "10.20.30", 3, "V_192216243_F_5_E_3_10_20_30"},
    };
    for (const Case &c : cases) {
        epcfdf_eve eve = {};
        eve.fac_num = kFac;
        eve.eve_num = c.eve;
        std::snprintf(eve.table_name, sizeof eve.table_name, "%s", c.table);
        epcfc_event event = {};
        event.eve = &eve;
        event.facility = facility_record(c.version);
        char name[31];
        epcfc_event_table_name(&event, name);
        EXPECT_STREQ(name, c.expected);
        std::free(event.facility);
    }
    // Two names that agree in their first 30 characters.
    std::set<std::string> seen;
    for (const char *table : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ_ONE", "ABCDEFGHIJKLMNOPQRSTUVWXYZ_TWO"}) {
        epcfdf_eve eve = {};
        std::memcpy(eve.table_name, table, 30);
        epcfc_event event = {};
        event.eve = &eve;
        event.facility = facility_record("1.0");
        char name[31];
        epcfc_event_table_name(&event, name);
        EXPECT_EQ(std::strlen(name), 30u);
        EXPECT_TRUE(epcfc_plain_identifier(name)) << name;
        seen.insert(name);
        std::free(event.facility);
    }
    EXPECT_EQ(seen.size(), 2u);
}

// Rows per batch follow the widest value of an event within 32512 bytes.
TEST(FormatBatches, RowsPerBatchFollowTheWidestValue)
{
    struct Case {
        int32_t type, usage, size, rows;
    } cases[] = {{3, 0, 4, 2709}, {3, 5, 4, 266}, {6, 0, 40, 812}, {8, 0, 32513, 1}};
    for (const Case &c : cases) {
        auto *ctx = static_cast<epcfc_context *>(std::calloc(1, sizeof(epcfc_context)));
        ctx->tree = static_cast<epcfc_tree *>(std::calloc(1, sizeof(epcfc_tree)));
        auto *f = static_cast<epcfc_facility *>(std::calloc(1, sizeof(epcfc_facility)));
        f->fac = facility_record("1.0");
        ctx->tree->facilities = f;
        f->items = static_cast<epcfc_item *>(std::calloc(1, sizeof(epcfc_item)));
        f->items->item = static_cast<epcfdf_item *>(std::calloc(1, sizeof(epcfdf_item)));
        *f->items->item = {};
        f->items->item->ite_num = 1;
        f->items->item->ite_type = c.type;
        f->items->item->ite_usage = c.usage;
        f->items->item->ite_size = c.size;
        f->events = static_cast<epcfc_event *>(std::calloc(1, sizeof(epcfc_event)));
        f->events->eve = static_cast<epcfdf_eve *>(std::calloc(1, sizeof(epcfdf_eve)));
        f->events->items = static_cast<epcfc_event_item *>(std::calloc(1, sizeof(epcfc_event_item)));
        f->events->items->eite = static_cast<epcfdf_eite *>(std::calloc(1, sizeof(epcfdf_eite)));
        f->events->items->eite->ite_num = 1;
        EXPECT_EQ(epcst_take(epcfc_link_items(ctx)), 0);
        EXPECT_EQ(f->events->rows_per_batch, c.rows) << c.type << " " << c.usage << " " << c.size;
        epcfc_free_tree(ctx->tree);
        std::free(ctx);
    }
}

namespace {

int g_records = 0;
int kill_after_4000(const char *stage, int32_t)
{
    if (!stage && ++g_records > 4000)
        raise(SIGKILL);
    return 0;
}

} // namespace

// A formatter killed by SIGKILL after some of its commits, run again, leaves every row
// exactly once: the progress it committed with the rows tells the second run where to go on.
TEST_P(Format, KilledAfterCommitsAndRunAgainLeavesEveryRowOnce)
{
    const std::string path = make_collection(kItems, kEvents);
    std::vector<std::vector<uint8_t>> records;
    records.push_back(record(27, 7, 500, 2, 1, text6("early", 16)));
    records.push_back(record(27, 7, 501, 2, 2, text6("never", 16)));
    for (int32_t i = 0; i < 6000; ++i)
        records.push_back(record(30, 100, 1000 + i, 1, 0, cat({num(i), num(i), text6("r", 40)})));
    records.push_back(record(28, 7, 9000, 2, 1, text6("late", 16)));
    append(path + ".dat", records);

    const pid_t child = fork();
    if (child == 0) {
        epcst_take(epcfcdf_do_fmt(0, 100, path.c_str(), db_.connect.c_str(), nullptr, nullptr, kill_after_4000,
                                  keep_line));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::string partial = db_.query("select count(*) from V_192216243_F_5_E_1_7_3");
    EXPECT_GT(std::stoi(partial), 0);
    EXPECT_LT(std::stoi(partial), 6000);

    ASSERT_EQ(format(path), 0) << said();
    EXPECT_EQ(db_.query("select count(*), count(distinct NUM1) from V_192216243_F_5_E_1_7_3"), "6000|6000\n");
    EXPECT_EQ(db_.query("select count(*) from vur_collection"), "1\n");
    EXPECT_EQ(db_.query("select count(*) from vur_process"), "1\n");
    EXPECT_EQ(db_.query("select ANAME_start, ANAME_end from STMTS_7_3 order by ANAME_start"), "early|late\nnever|\n");
    EXPECT_EQ(format(path), 344);
}

// Rows the runtime itself wrote: each event table holds as many rows as a reader of the data
// file written from the record layout alone counts for its event. On PostgreSQL, with every
// statement logged, the default commit interval commits once after each full batch.
TEST_P(Format, EachEventTableHoldsWhatAnIndependentReaderCounts)
{
    const std::string fdf = home_.file("fmt.fdf");
    // Number items alone: 2709 rows to a batch.
    ASSERT_EQ(write_definition(fdf, kItems, {{1, FDF_EVE_POINT, "", {{13, 1}, {13, 2}}}, {3, FDF_EVE_POINT, "THIRD", {{13, 1}}}}),
              0);
    ASSERT_EQ(vur_init(0, kBigVendor, kFac, "7.3", nullptr, nullptr, nullptr, 16, 0), 0);
    const std::string path = collection("c1");
    ASSERT_EQ(vur_collect(0, kBigVendor, kFac, "7.3", nullptr, path.c_str(), fdf.c_str(), nullptr, 0), 0);
    const int32_t full_batches = 2, first_rows = 2709 * full_batches + 17, third_rows = 40;
    for (int32_t i = 0; i < first_rows; ++i) {
        std::vector<uint8_t> items = cat({num(i), num(2 * i)});
        ASSERT_EQ(vur_event(0, kBigVendor, kFac, 1, 0, items.data(), int32_t(items.size()), 0, nullptr, nullptr), 0);
        if (i < third_rows) {
            std::vector<uint8_t> one = num(i);
            ASSERT_EQ(vur_event(0, kBigVendor, kFac, 3, 0, one.data(), 4, 0, nullptr, nullptr), 0);
        }
    }
    ASSERT_EQ(vur_cancel(0, kBigVendor, kFac, "7.3", path.c_str(), nullptr), 0);
    vur_exit_handler();

    const std::string script = home_.file("count_events.py");
    std::ofstream(script) << R"PY(
import struct, sys
dat = open(sys.argv[1] + '.dat', 'rb').read()
at, counts = 35, {}
while at < len(dat):
    (n,) = struct.unpack('<I', dat[at:at+4])
    kind, eve = struct.unpack('<i', dat[at+4:at+8])[0], struct.unpack('<i', dat[at+28:at+32])[0]
    if kind == 30:
        counts[eve] = counts.get(eve, 0) + 1
    at += 4 + n
assert at == len(dat)
print(' '.join('%d:%d' % kv for kv in sorted(counts.items())))
)PY";
    int status = -1;
    const std::string counted = run_command("python3 " + script + " " + path, &status);
    ASSERT_EQ(status, 0) << counted;
    ASSERT_EQ(counted, "1:" + std::to_string(first_rows) + " 3:" + std::to_string(third_rows) + "\n");

    const bool pg = GetParam() == "pg";
    if (pg)
        log_statements();
    ASSERT_EQ(format(path), 0) << said();
    EXPECT_EQ(db_.query("select count(*) from V_192216243_F_5_E_1_7_3"), std::to_string(first_rows) + "\n");
    EXPECT_EQ(db_.query("select count(*) from THIRD_7_3"), std::to_string(third_rows) + "\n");
    EXPECT_EQ(db_.query("select max(NUM2) from V_192216243_F_5_E_1_7_3"), std::to_string(2 * (first_rows - 1)) + "\n");
    if (!pg)
        return;
    // Every full batch is followed by a commit before the next batch is sent. A commit that
    // writes only the marks leaves the insert prepared, so the batch after it goes in one
    // exchange: the last (the second follows THIRD's rows, which the first commit wrote).
    const std::vector<std::string> statements = logged_statements();
    int batches = 0, commits_after_batches = 0, batches_in_one_exchange = 0;
    bool uncommitted = false;
    for (const std::string &s : statements) {
        std::string text = s;
        std::transform(text.begin(), text.end(), text.begin(), ::toupper);
        // A batch's rows: its INSERTs, or its COPYs (behind the savepoint and the question of
        // the table's columns when the batch before was sent the same way).
        const size_t copy = text.find("COPY ");
        if ((text.rfind("INSERT", 0) == 0 && text.substr(0, 40).find("V_192216243_F_5_E_1_7_3") != std::string::npos) ||
            (copy != std::string::npos && text.substr(copy, 40).find("V_192216243_F_5_E_1_7_3") != std::string::npos)) {
            EXPECT_FALSE(uncommitted) << "two batches without a commit between them";
            ++batches;
            if (text.rfind("SAVEPOINT", 0) == 0)
                ++batches_in_one_exchange;
            uncommitted = true;
        } else if (text.rfind("COMMIT", 0) == 0 && uncommitted) {
            ++commits_after_batches;
            uncommitted = false;
        }
    }
    EXPECT_EQ(batches, full_batches + 1);
    EXPECT_EQ(commits_after_batches, full_batches + 1);
    EXPECT_EQ(batches_in_one_exchange, 1);
}

// The formatter program blanks a password of its connect string in its own arguments before
// it reads anything: while it waits on its table file, its command line holds no password.
TEST(FormatProgram, APasswordInTheConnectStringLeavesTheCommandLineAtOnce)
{
    TemporaryFolder folder("dwyrfmt");
    const std::string fifo = folder.file("tables.sql");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string connect = "scott/s3cret-Pw@sqlite:" + folder.file("t.db");
    const pid_t child = fork();
    if (child == 0) {
        execl(DWYRFMT, DWYRFMT, "-tables", fifo.c_str(), connect.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // Opening the fifo for writing waits until the program opens it for reading.
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::ifstream in("/proc/" + std::to_string(child) + "/cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(cmdline.find("scott/"), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("s3cret"), std::string::npos) << cmdline;
    const std::string sql = "create table t (a number);\n";
    EXPECT_EQ(write(fd, sql.data(), sql.size()), ssize_t(sql.size()));
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(run_command("sqlite3 " + folder.file("t.db") + " .tables"), "t\n");
}

INSTANTIATE_TEST_SUITE_P(Databases, Format, ::testing::Values("sqlite", "pg"),
                         [](const auto &info) { return info.param; });
