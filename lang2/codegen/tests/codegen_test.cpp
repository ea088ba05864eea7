// The code generator end to end: units compiled through the compile interface, their m-code
// part set run by the machine against SQLite and PostgreSQL, and listed by the disassembler.
#include "codegen.h"
#include "host_slots.h"
#include "builtins.h"
#include "disassembler.h"
#include "front.h"
#include "mcode.h"
#include "remote.h"
#include "semantic.h"
#include "cursor_host.h"
#include "temporary_folder.h"
#include "core.h"
#include "postgres_connection.h"
#include "codegen_internal.h"

#include <sqlite3.h>

#include "../../base/tests/engine_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <list>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string read_source(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the machine stored into the host's binds, by number: the value as text or "null".
std::vector<std::pair<uint32_t, std::string>> *stored;

intptr_t store_bind(psi_engine_context *, uint32_t, uint32_t w, const uint8_t *data, uint32_t length,
                    const int16_t *indicator)
{
    // Texts are told from numbers by their printable bytes: a positive number's first byte
    // never is. A negative number's bytes may all be (-1 is ">df"): its first byte is at most
    // 62, its digits lie in 2 to 101 and it ends with the byte 102.
    std::string v = "null";
    bool text = length > 0;
    for (uint32_t i = 0; i < length; ++i)
        text = text && std::isprint(data[i]);
    bool negative = length >= 2 && data[0] <= 62 && data[length - 1] == 102;
    for (uint32_t i = 1; negative && i + 1 < length; ++i)
        negative = data[i] >= 2 && data[i] <= 101;
    text = text && !negative;
    if (*indicator == 0 && text) {
        v = "'" + std::string(reinterpret_cast<const char *>(data), length) + "'";
    } else if (*indicator == 0) {
        // A whole number as its digits, any other in the number's default text form.
        int32_t n = 0;
        char buffer[100];
        const int k = core_number_to_int(data, length, &n, 4, 1) == 0 ? 0 : core_number_to_text(data, length, buffer);
        v = k == 0 ? std::to_string(n) : std::string(buffer + 100 - k, static_cast<size_t>(k));
    }
    stored->push_back({w, v});
    return 0;
}

// A host that describes bind 1 as VARCHAR2(30), bind 2 as NUMBER and binds 3 and 4 as DATE, and
// gives their values: a date in its seven external bytes.
std::string host_text = "from the host";
uint8_t host_number[CORE_NUMBER_SIZE];
uint8_t host_date[7] = {120, 126, 12, 31, 1, 1, 1};   // 2026-12-31 00:00:00
uint16_t host_lengths[4];
int16_t host_indicators[4];
std::vector<uint8_t> stored_date;
intptr_t store_date(psi_engine_context *, uint32_t, uint32_t, const uint8_t *data, uint32_t length, const int16_t *)
{
    stored_date.assign(data, data + length);
    return 0;
}
intptr_t describe_text_and_number(psi_engine_context *, uint32_t, uint32_t position, uint32_t *type, uint32_t *length,
                                  uint8_t *flags, uint32_t *, int32_t *precision, int32_t *scale)
{
    *type = position == 1 ? 1 : position == 2 ? 2 : 12;
    *length = position == 1 ? 30 : position == 2 ? 22 : 7;
    *flags = 0;
    *precision = 0;
    *scale = 0;
    return 0;
}
intptr_t fetch_text_and_number(psi_engine_context *, uint32_t, uint32_t w, void **data, void **length, void **indicator,
                               void *, void *, uint32_t *word)
{
    if (w < 1 || w > 4)
        return 1007;
    *data = w == 1 ? static_cast<void *>(host_text.data()) : w == 2 ? static_cast<void *>(host_number) : host_date;
    *length = &host_lengths[w - 1];
    *indicator = &host_indicators[w - 1];
    *word = 0;
    return 0;
}

void collect(void *data, const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *static_cast<std::string *>(data) += line;
}

struct Codegen : EngineFixture {
    pl_library_unit *standard = nullptr, *plitblm = nullptr;
    psi_interface_routine interfaces[4] = {};
    std::vector<std::pair<uint32_t, std::string>> binds;
    uint32_t status = 99, pending = 0;
    std::optional<TemporaryFolder> folder;
    std::string table = "cg_rows_" + std::to_string(getpid());

    void SetUp() override
    {
        EngineFixture::SetUp();
        hepcac(&ectx, 0);
        standard = new_unit("STANDARD", 9);
        standard->owner = const_cast<char *>("SYS");
        const std::string text = read_source(std::string(PH2_STDPKG_DIR) + "/standard.qro");
        ASSERT_EQ(pcicmp(&ectx, standard, text.data(), static_cast<uint32_t>(text.size())), 0);
        plitblm = new_unit("PLITBLM", 9);
        plitblm->owner = const_cast<char *>("SYS");
        const std::string methods = read_source(std::string(PH2_STDPKG_DIR) + "/plitblm.qro");
        ASSERT_EQ(pcicmp(&ectx, plitblm, methods.data(), static_cast<uint32_t>(methods.size())), 0);
        // The routine vectors a host registers for the units whose functions are built in.
        ectx.process->interfaces1 = interfaces;
        ectx.process->interface_count1 = 4;
        ASSERT_EQ(psiscp(&ectx, 1, 0, "STANDARD", "SYS", pes_standard_vector()), 0);
        ASSERT_EQ(psiscp(&ectx, 1, 0, "PLITBLM", "SYS", pet_plitblm_vector()), 1);
        // The analysis checks embedded SQL against the stored table units the host loaded:
        // those of the tables the tests' statements name.
        load_table(upper(table), "create table " + table + " (a number);");
        load_table("T", "create table t (a number, c number, d number, e number, q varchar2(30), \"Mixed Case\" number);");
        stored = &binds;
        callbacks[42] = psi_slot_of<&store_bind>();
    }
    void TearDown() override
    {
        ectx.process->interfaces1 = nullptr;
        ectx.process->interface_count1 = 0;
        EngineFixture::TearDown();
    }
    static std::string upper(std::string text)
    {
        for (char &c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
    void load_table(const std::string &name, const std::string &source)
    {
        table_names.push_back(name);
        pl_library_unit *unit = new_unit(table_names.back().c_str(), 9);
        unit->owner = const_cast<char *>("SYS");
        EXPECT_EQ(pcicmp(&ectx, unit, source.data(), static_cast<uint32_t>(source.size())), 0) << name << "\n" << messages();
    }
    std::list<std::string> table_names;
    std::string messages() const
    {
        std::string out;
        for (const reported_message &m : seen)
            out += std::to_string(m.number) + " " + m.text + "\n";
        return out + "internal error " + std::to_string(ectx.internal_error);
    }
    pl_library_unit *compile(const std::string &source)
    {
        seen.clear();
        pl_library_unit *unit = new_unit("U", 0);
        EXPECT_EQ(pcicmp(&ectx, unit, source.data(), static_cast<uint32_t>(source.size())), 0) << messages();
        return unit;
    }
    // A unit of its own name (a package's specification or body), compiled into the session.
    pl_library_unit *compile_unit(const char *name, const std::string &source)
    {
        seen.clear();
        pl_library_unit *unit = new_unit(name, 0);
        EXPECT_EQ(pcicmp(&ectx, unit, source.data(), static_cast<uint32_t>(source.size())), 0) << source << "\n" << messages();
        return unit;
    }
    // Runs entry `entry` of the unit: the binds it stored.
    std::vector<std::pair<uint32_t, std::string>> run(pl_library_unit *unit, uint16_t entry)
    {
        binds.clear();
        pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, entry, PEI_KIND_INDEPENDENT, 0);
        EXPECT_NE(ictx, nullptr);
        if (!ictx)
            return {};
        status = peicnt(&ectx, ictx);
        pending = ictx->pending_error;
        peidcs(&ectx, ictx);
        return binds;
    }
    // Compiles and runs a block: its first bind's value, or "error N" for the error that ended
    // the run.
    std::string result_of(const std::string &source)
    {
        pl_library_unit *unit = compile(source);
        const auto got = run(unit, 2);
        if (status == PEI_UNHANDLED)
            return "error " + std::to_string(pending);
        if (status != PEI_FINISHED)
            return "state " + std::to_string(status) + " internal " + std::to_string(ectx.internal_error);
        return got.empty() ? "nothing" : got[0].second;
    }
    std::string listing(pl_library_unit *unit)
    {
        std::string out;
        pfrdisall(&ectx, unit, collect, &out);
        return out;
    }
    // A host over a database whose table holds the rows 1, 2 and 3 in its column a.
    std::unique_ptr<mcasm::CursorHost> host_for(const std::string &kind)
    {
        auto h = std::make_unique<mcasm::CursorHost>();
        std::string connect;
        if (kind == "sqlite") {
            folder.emplace("codegen_rows");
            connect = "sqlite:" + (folder->path() / "rows.db").string();
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            if (!pg)
                return nullptr;
            connect = std::string("pg:") + pg;
        }
        if (!h->logon(connect))
            return nullptr;
        EXPECT_EQ(h->run("create table " + table + " (a integer)"), 0);
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(h->run("insert into " + table + " values (" + std::to_string(n) + ")"), 0);
        h->run("commit");
        h->install(callbacks);
        return h;
    }
};

// The unit's SQL texts, in the order its statements hold them.
std::vector<std::string> sql_texts(psi_engine_context *ectx, pl_library_unit *unit)
{
    std::vector<std::string> out;
    const char *text = nullptr;
    uint32_t length = 0;
    uint8_t allocated = 1;
    for (uint32_t n = 1; pkgsql(ectx, unit, n, &text, &length, &allocated); ++n) {
        EXPECT_EQ(allocated, 0);
        // Read with every run of blanks as one blank.
        std::string one;
        for (uint32_t i = 0; i < length; ++i)
            if (text[i] != ' ' || (!one.empty() && one.back() != ' '))
                one += text[i];
        out.push_back(one);
    }
    EXPECT_EQ(text, nullptr);
    return out;
}

TEST_F(Codegen, AProcedureWithALoopACallAndAQueryRunsToItsResult)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        const std::string source = "declare\n"
                                   "  n number := 4;\n"
                                   "  total number := 0;\n"
                                   "  k binary_integer := 0;\n"
                                   "  v number;\n"
                                   "  procedure bump(x in number, y in out number) is\n"
                                   "  begin\n"
                                   "    y := y + x;\n"
                                   "  end;\n"
                                   "begin\n"
                                   "  for i in 1..n loop\n"
                                   "    if i = 2 or i = 4 then bump(i * 10, total);\n"
                                   "    elsif i = 3 then total := total + 100;\n"
                                   "    else total := total + 1;\n"
                                   "    end if;\n"
                                   "  end loop;\n"
                                   "  while k < 3 loop k := k + 1; end loop;\n"
                                   "  select count(*) into v from " + table + " where a > k - 2;\n"
                                   "  :result := total + v + k;\n"
                                   "end;\n";
        pl_library_unit *unit = compile(source);
        EXPECT_EQ(pmc_check(&ectx, unit, nullptr), 0u) << kind;
        // Frame 0 is "PKG INIT", frame 1 the block: entry 2.
        EXPECT_EQ(run(unit, 2), (std::vector<std::pair<uint32_t, std::string>>{{1, "166"}})) << kind << "\n"
                                                                                             << listing(unit);
        EXPECT_EQ(status, PEI_FINISHED) << kind << " " << pending << " " << ectx.internal_error;
        EXPECT_EQ(h->executes, 1) << kind;
        EXPECT_TRUE(h->cursors.empty()) << kind;
        h->run("drop table " + table);
    }
}

TEST_F(Codegen, InsertUpdateAndDeleteRunWithTheirValuesBoundAndCountTheirRows)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        // The table starts with the rows 1, 2 and 3.
        const std::string source = "declare\n"
                                   "  n number := 10; k number; s number; c number;\n"
                                   "  cursor rows is select a from " + table + " order by a;\n"
                                   "begin\n"
                                   "  insert into " + table + " values (n);\n"
                                   "  insert into " + table + " (a) values (n + 1);\n"
                                   "  k := sql%rowcount;\n"
                                   "  update " + table + " set a = a * 100 where a < n;\n"
                                   "  k := k * 10 + sql%rowcount;\n"
                                   "  delete from " + table + " where a > n * 10;\n"
                                   "  k := k * 10 + sql%rowcount;\n"
                                   "  select sum(a), count(*) into s, c from " + table + ";\n"
                                   "  open rows; fetch rows into n; fetch rows into n;\n"
                                   "  k := k * 10 + rows%rowcount; close rows;\n"
                                   "  :result := k * 100000 + s * 10 + c;\n"
                                   "end;\n";
        pl_library_unit *unit = compile(source);
        // 1 row inserted, 3 updated, 2 (200 and 300) deleted; 100 + 10 + 11 = 121 over 3 rows; 2
        // rows fetched.
        EXPECT_EQ(run(unit, 2), (std::vector<std::pair<uint32_t, std::string>>{{1, "132201213"}})) << kind << "\n"
                                                                                                  << listing(unit);
        EXPECT_EQ(status, PEI_FINISHED) << kind << " " << pending << " " << ectx.internal_error << "\n" << messages();
        EXPECT_TRUE(h->cursors.empty()) << kind;
        h->run("drop table " + table);
    }
    auto h = host_for("sqlite");
    ASSERT_NE(h, nullptr);
    // A statement's texts, its values as binds.
    pl_library_unit *unit = compile("declare n number := 4; begin update " + table + " set a = n where a = n - 1; "
                                    "delete from " + table + " where a = n; insert into " + table + " values (n); end;");
    EXPECT_NE(listing(unit).find("INSTC2"), std::string::npos);
    EXPECT_EQ(sql_texts(&ectx, unit), (std::vector<std::string>{"UPDATE " + table + " SET a=:b1 WHERE a = :b1 - 1",
                                                                "DELETE FROM " + table + " WHERE a = :b1",
                                                                "INSERT INTO " + table + " VALUES (:b1)"}));
    h->run("drop table " + table);
}

TEST_F(Codegen, ATransactionsStatementsReachTheDatabase)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        // What was committed stays, what was rolled back is gone: 1 + 2 + 3 + 7.
        EXPECT_EQ(result_of("declare n number; begin insert into " + table + " values (7); savepoint s; commit; "
                            "lock table " + table + " in share mode; insert into " + table + " values (9); rollback; "
                            "select sum(a) into n from " + table + "; :r := n; end;"),
                  "13")
            << kind << "\n" << messages();
        // SQL%FOUND and SQL%NOTFOUND: null before a statement, then whether the last one run
        // touched a row; SQL%ISOPEN is never true.
        EXPECT_EQ(result_of("declare t number := 0; begin if sql%found or sql%notfound then t := 5; else t := 1; end if; "
                            "update " + table + " set a = a where a = 99; if sql%notfound and not sql%found then t := t + 10; "
                            "end if; update " + table + " set a = a where a = 7; if sql%found and not sql%isopen then "
                            "t := t + 100; end if; :r := t; end;"),
                  "111")
            << kind << "\n" << messages();
        // An INSERT of a query's rows: 13 + 12 + 13.
        EXPECT_EQ(result_of("declare n number; begin insert into " + table + " select a + 10 from " + table +
                            " where a > 1 and a < 4; select sum(a) into n from " + table + "; :r := n; end;"),
                  "38")
            << kind << "\n" << messages();
        EXPECT_TRUE(h->cursors.empty()) << kind;
        h->run("drop table " + table);
    }
}

TEST_F(Codegen, AnExplicitCursorIsOpenedFetchedAndClosed)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        // The bind takes its value when the cursor is opened; a fetch past the last row keeps
        // the target and sets %NOTFOUND; a closed cursor opens again from its first row.
        const std::string source = "declare\n"
                                   "  lo number := 0;\n"
                                   "  cursor c is select a from " + table + " where a >= lo order by a;\n"
                                   "  x number; total number := 0; state number := 0;\n"
                                   "begin\n"
                                   "  if c%found then state := 5; elsif not c%found then state := 6; else state := 1; end if;\n"
                                   "  lo := 2;\n"
                                   "  open c;\n"
                                   "  lo := 3;\n"
                                   "  loop fetch c into x; exit when c%notfound; total := total * 10 + x; end loop;\n"
                                   "  if not c%found then state := state + 10; end if;\n"
                                   "  close c;\n"
                                   "  open c; fetch c into x; close c;\n"
                                   "  :result := state * 10000 + total * 100 + x;\n"
                                   "end;\n";
        pl_library_unit *unit = compile(source);
        EXPECT_EQ(run(unit, 2), (std::vector<std::pair<uint32_t, std::string>>{{1, "112303"}})) << kind << "\n"
                                                                                                << listing(unit);
        EXPECT_EQ(status, PEI_FINISHED) << kind << " " << pending << " " << ectx.internal_error;
        EXPECT_TRUE(h->cursors.empty()) << kind;
        h->run("drop table " + table);
    }
    auto h = host_for("sqlite");
    ASSERT_NE(h, nullptr);
    const std::string cursor = "declare cursor c is select a from " + table + "; x number; begin ";
    EXPECT_EQ(result_of(cursor + "close c; end;"), "error 1001");
    EXPECT_EQ(result_of(cursor + "open c; open c; end;"), "error 6511");
    EXPECT_EQ(result_of(cursor + "open c; close c; fetch c into x; end;"), "error 1001");
    // A field of a record of records is bound like any other.
    EXPECT_EQ(result_of("declare type r1 is record (a number); type r2 is record (x r1, y r1); v r2; n number; begin "
                        "v.x.a := 1; v.y.a := 3; select count(*) into n from " + table +
                        " where a > v.x.a and a <= v.y.a; :r := n; end;"),
              "2");
    // A value used twice keeps its first placeholder; the next value's number follows the
    // placeholders made, and only the numbers in the text are bound. Record fields are values
    // like any other, two records of one type told apart.
    EXPECT_EQ(result_of("declare y number := 2; z number := 1; n number; begin select count(*) into n from " + table +
                        " where a <= y and a >= y - 1 and a > z; :r := n; end;"),
              "1");
    EXPECT_EQ(result_of("declare type pt is record (a number); p pt; q pt; n number; begin p.a := 2; q.a := 3; "
                        "select count(*) into n from " + table + " where a <= p.a and a < q.a and p.a > 0; :r := n; end;"),
              "2");
    // A NOT NULL target takes no null from a query, as from an assignment; a CHAR target is
    // padded whatever the database returns.
    EXPECT_EQ(result_of("declare x number not null := 1; begin select null into x from " + table + " where a = 1; end;"),
              "error 6502");
    EXPECT_EQ(result_of("declare x char(4); begin select 'ab' into x from " + table + " where a = 1; :r := x || '|'; end;"),
              "'ab  |'");
    // A record takes a row's columns field by field, from a query and from a cursor.
    EXPECT_EQ(result_of("declare type pair is record (a number, b number); p pair; q pair; cursor c is select a, a * 3 "
                        "from " + table + " where a = 2; begin select a, a * 2 into p from " + table +
                        " where a = 3; open c; fetch c into q; close c; :r := p.a * 1000 + p.b * 100 + q.a * 10 + q.b; end;"),
              "3626");
    // A select-list item keeps its alias in the cursor's text.
    EXPECT_EQ(result_of("declare cursor c is select a + 1 total from " + table + " order by a; x number; "
                        "begin open c; fetch c into x; close c; :r := x; end;"), "2");
    h->run("drop table " + table);
}

// A row fetched or selected into an element of an index table of records goes through an
// "<INTO temp>": the element is made when it is missing, and only once a row came. (The
// analysis gives an element no record type, so that it takes a row of one column.)
TEST_F(Codegen, ARowIntoAnElementOfATableOfRecordsWritesTheElementOnlyOnceTheRowCame)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        const std::string declarations = "declare type one is record (a number); "
                                         "type ones is table of one index by binary_integer; t ones; p one; q one; n number := 0; "
                                         "type numbers is table of number index by binary_integer; u numbers; "
                                         "cursor c is select a * 10 from " + table + " order by a; ";
        struct Case {
            std::string body, want;
        } cases[] = {
            // A missing element is made by the fetch; an existing one is overwritten whole.
            {"t(2).a := 7; open c; fetch c into t(5); fetch c into t(2); close c; p := t(5); q := t(2); "
             ":r := t.count * 10000 + p.a * 100 + q.a;",
             "21020"},
            // The database keeps the places a cursor's columns were first defined at: fetches
            // into other targets still each get their own row.
            {"open c; fetch c into n; fetch c into p.a; fetch c into t(1); close c; q := t(1); "
             ":r := n * 10000 + p.a * 100 + q.a;",
             "102030"},
            // No row left: the target stays as it was, no element is made.
            {"open c; loop fetch c into t(9); exit when c%notfound; end loop; fetch c into t(8); close c; "
             "if t.exists(8) then n := 1; end if; p := t(9); :r := t.count * 1000 + p.a + n;",
             "1030"},
            // An element of a table of scalars the same way.
            {"select a into u(3) from " + table + " where a = 2; open c; fetch c into u(4); close c; "
             "begin select a into u(5) from " + table + " where a = 99; exception when no_data_found then n := 1; end; "
             ":r := u(3) * 1000 + u(4) + u.count * 100 + n;",
             "2211"},
            // SELECT INTO: the one row makes the element; none (1403) leaves the table alone.
            {"select a + 40 into t(4) from " + table + " where a = 2; "
             "begin select a into t(6) from " + table + " where a = 99; exception when no_data_found then n := 1; end; "
             "p := t(4); :r := t.count * 1000 + p.a * 10 + n;",
             "1421"},
        };
        for (const Case &c : cases) {
            pl_library_unit *unit = compile(declarations + "begin " + c.body + " end;");
            EXPECT_EQ(run(unit, 2), (std::vector<std::pair<uint32_t, std::string>>{{1, c.want}}))
                << kind << "\n" << c.body << "\n" << listing(unit);
            EXPECT_EQ(status, PEI_FINISHED) << kind << " " << pending << " " << ectx.internal_error;
            EXPECT_TRUE(h->cursors.empty()) << kind;
        }
        h->run("drop table " + table);
    }
}

TEST_F(Codegen, ACursorForLoopFetchesEachRowAndClosesItsCursorHoweverItEnds)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        const std::string cursor = "cursor c is select a, a * 2 b, 'x' || a s from " + table + " where a >= lo order by a; ";
        struct Case {
            std::string declarations, body, want;
        } cases[] = {
            // An explicit cursor and a query, each row's columns fields of the index record;
            // the cursor takes its program values when the loop opens it.
            {"lo number := 2; t number := 0; w varchar2(20) := ''; " + cursor,
             "lo := 1; for r in c loop t := t * 10 + r.a; w := w || r.s || r.b; end loop; "
             "for q in (select a from " + table + " where a > lo) loop t := t + q.a * 1000; end loop; "
             ":r := w || t;",
             "'x12x24x365123'"},
            // EXIT leaves the loop with its cursor closed, so that it opens again.
            {"lo number := 0; t number := 0; " + cursor,
             "for r in c loop exit when r.a = 2; t := t + r.a; end loop; if not c%isopen then t := t + 10; end if; "
             "open c; if c%isopen then t := t + 100; end if; close c; :r := t;",
             "111"},
            // An exception leaving the loop closes the cursor and goes on to the handler.
            {"lo number := 0; t number := 0; " + cursor,
             "begin for r in c loop t := t + r.a; if r.a = 2 then raise zero_divide; end if; end loop; "
             "exception when zero_divide then if c%isopen then t := -1; else t := t * 10; end if; end; :r := t;",
             "30"},
            {"lo number := 0; " + cursor + "function f return number is begin "
             "for r in c loop if r.a = 2 then return r.b * 10; end if; end loop; return 0; end;",
             ":r := f + f;", "80"},
            // An exception handled inside the body keeps the loop going.
            {"lo number := 0; t number := 0; " + cursor,
             "for r in c loop begin if r.a = 2 then raise no_data_found; end if; t := t + r.a; "
             "exception when no_data_found then t := t + 100; end; end loop; :r := t;",
             "104"},
            {"lo number := 0; t number := 0; " + cursor, "for r in c loop null; end loop; for r in c loop t := t + 1; end loop; :r := t;", "3"},
            // Set operations: UNION ALL, MINUS (the database's EXCEPT where it has no MINUS).
            {"lo number := 0; t number := 0; " + cursor,
             "for r in (select a from " + table + " union all select a from " + table + " where a > 1 minus select a from " +
             table + " where a = 3) loop t := t + r.a * r.a; end loop; :r := t;",
             "5"},
            // A GOTO out of a cursor FOR loop closes its cursor; one inside the loop leaves it open.
            {"lo number := 0; t number := 0; " + cursor,
             "for r in c loop t := t * 10 + r.a; if r.a = 2 then goto done; end if; end loop; <<done>> "
             "if not c%isopen then open c; close c; t := t + 1000; end if; for r in c loop for i in 1..2 loop "
             "if i = 2 then goto next; end if; t := t + 1; <<next>> null; end loop; end loop; "
             "if not c%isopen then :r := t; end if;",
             "1015"},
            // EXIT by the label of an outer loop closes the cursor of the loop it leaves.
            {"lo number := 0; t number := 0; " + cursor,
             "<<outer>> for i in 1..2 loop for r in c loop t := t * 10 + r.a; exit outer when r.a = 2; end loop; end loop; "
             "if not c%isopen then open c; close c; :r := t; end if;",
             "12"},
            // Dates come from the database in its seven bytes and are kept as the machine's.
            {"d date; e date; n number;",
             "select to_date('2024-03-05', 'YYYY-MM-DD') into d from " + table + " where a = 1; e := d + 1; "
             "for r in (select to_date('2024-01-01', 'YYYY-MM-DD') x from " + table + " where a = 2) loop "
             "n := e - r.x; end loop; :r := n;",
             "65"},
            // A cursor's parameters take the actuals of each OPEN, by position or name, a
            // parameter left out its default; the query binds them.
            {"t number := 0; x number; cursor p(lo number := 1, hi number := 9) is select a from " + table +
                 " where a between lo and hi order by a;",
             "open p(hi => 2, lo => 2); fetch p into x; close p; for r in p loop t := t * 10 + r.a; end loop; "
             "for r in p(3) loop t := t * 10 + r.a; end loop; :r := t * 10 + x;",
             "12332"},
        };
        for (const Case &c : cases) {
            const std::string source = "declare " + c.declarations + " begin " + c.body + " end;";
            EXPECT_EQ(result_of(source), c.want) << kind << ": " << source << "\n" << messages();
            EXPECT_TRUE(h->cursors.empty()) << kind << ": " << source;
        }
        if (kind == "postgres") {
            // The same loops in PL/pgSQL.
            TestPgConnection pg = connect_test_postgres();
            ASSERT_NE(pg, nullptr);
            const std::string body =
                "declare t numeric := 0; w varchar := ''; r record; q record; lo numeric := 1; begin "
                "for r in select a, a * 2 b, 'x' || a s from " + table + " where a >= lo order by a loop "
                "t := t * 10 + r.a; w := w || r.s || r.b; end loop; "
                "for q in select a from " + table + " where a > lo loop t := t + q.a * 1000; end loop; "
                "return w || t; end";
            PGresult *r = PQexec(pg.get(), ("create or replace function pg_temp.cg_loop() returns text language plpgsql as $f$ " + body + " $f$").c_str());
            EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(pg.get());
            PQclear(r);
            r = PQexec(pg.get(), "select pg_temp.cg_loop()");
            ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(pg.get());
            EXPECT_EQ("'" + std::string(PQgetvalue(r, 0, 0)) + "'", cases[0].want);
            PQclear(r);
        }
        h->run("drop table " + table);
    }
    // The loop's handler takes every exception over the loop's blocks: it closes the cursor
    // and raises the exception again; the loop's exit closes it too.
    auto h = host_for("sqlite");
    ASSERT_NE(h, nullptr);
    const std::string list = listing(compile("declare cursor c is select a from " + table + "; t number := 0; begin "
                                             "for r in c loop t := t + r.a; end loop; :r := t; end;"));
    const size_t handler = list.find("RASRX");
    ASSERT_NE(handler, std::string::npos) << list;
    const size_t close = list.rfind("CLOSC", handler);
    ASSERT_NE(close, std::string::npos) << list;
    EXPECT_EQ(list.find("CLOSC", close + 1), list.find("CLOSC", handler)) << list;
    EXPECT_NE(list.find("CLOSC", handler), std::string::npos) << list;
    h->run("drop table " + table);
}

TEST_F(Codegen, TypeAndRowtypeTakeTheTypesOfWhatTheyName)
{
    const std::string pairs = "cg_pairs_" + std::to_string(getpid());
    load_table(upper(pairs), "create table " + pairs + " (k number(4), name varchar2(8), note char(3), born date);");
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        ASSERT_EQ(h->run("create table " + pairs + " (k integer, name varchar(8), note char(3), born date)"), 0);
        ASSERT_EQ(h->run("insert into " + pairs + " (k, name, note) values (1, 'one', 'a')"), 0);
        ASSERT_EQ(h->run("insert into " + pairs + " (k, name, note) values (2, 'two', 'b')"), 0);
        h->run("commit");
        struct Case {
            std::string declarations, body, want;
        } cases[] = {
            // A whole row into a %ROWTYPE record, its fields the table's columns in order.
            {"r " + pairs + "%rowtype;", "select * into r from " + pairs + " where k = 2; :r := r.name || r.k || r.note || '|';",
             "'two2b  |'"},
            // The table named by its owner.
            {"r sys." + pairs + "%rowtype;", "select * into r from " + pairs + " where k = 1; :r := r.name || r.k;",
             "'one1'"},
            // %TYPE of a column, of a variable and of a record's field, constraints and all.
            {"n " + pairs + ".name%type; m n%type; r " + pairs + "%rowtype; f r.k%type;",
             "n := 'abc'; m := n || n; f := 12.6; :r := m || f;", "'abcabc13'"},
            {"n " + pairs + ".name%type;", "n := 'ninechars';", "error 6502"},
            // A cursor's row as a record type, and a whole table fetched row by row.
            {"cursor c is select k, name from " + pairs + " order by k; r c%rowtype; s varchar2(40) := '';",
             "open c; loop fetch c into r; exit when c%notfound; s := s || r.name || r.k; end loop; close c; :r := s;",
             "'one1two2'"},
            {"s varchar2(40) := '';", "for p in (select * from " + pairs + ") loop s := s || p.k || p.name; end loop; :r := s;",
             "'1one2two'"},
            // A date goes to the database as a bind and comes back as a column.
            {"d date := to_date('2024-03-05', 'YYYY-MM-DD'); e date; n number;",
             "insert into " + pairs + " values (3, 'three', 'c', d); select born into e from " + pairs + " where k = 3; "
             "select count(*) into n from " + pairs + " where born = d; "
             "delete from " + pairs + " where k = 3; :r := (e - d) * 10 + n;",
             "1"},
        };
        for (const Case &c : cases) {
            const std::string source = "declare " + c.declarations + " begin " + c.body + " end;";
            EXPECT_EQ(result_of(source), c.want) << kind << ": " << source << "\n" << messages();
        }
        h->run("drop table " + pairs);
        h->run("drop table " + table);
    }
}

// What PL/pgSQL answers for the same body: a function returning its result.
std::string plpgsql(PGconn *pg, const std::string &declarations, const std::string &body)
{
    // The same types under PostgreSQL's names.
    std::string declared = declarations;
    for (const auto &[ours, theirs] : {std::pair<std::string, std::string>{"binary_integer", "integer"}, {"number", "numeric"}, {"varchar2", "varchar"}})
        for (size_t at = declared.find(ours); at != std::string::npos; at = declared.find(ours, at + theirs.size()))
            declared.replace(at, ours.size(), theirs);
    const std::string make = "create or replace function pg_temp.cg_case() returns numeric language plpgsql as $f$ "
                             "declare " + declared + " begin " + body + " end $f$";
    PGresult *r = PQexec(pg, make.c_str());
    std::string out = PQresultStatus(r) == PGRES_COMMAND_OK ? "" : std::string("error ") + PQerrorMessage(pg);
    PQclear(r);
    if (!out.empty())
        return out;
    r = PQexec(pg, "select pg_temp.cg_case()::int");
    out = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : std::string("error ") + PQerrorMessage(pg);
    PQclear(r);
    return out;
}

TEST_F(Codegen, EachBlockRunsToTheResultPostgresGives)
{
    struct Case {
        const char *declarations, *body;
        const char *want;
        const char *pg_body;   // the same in PL/pgSQL, or null where the languages differ
    } cases[] = {
        // Membership is three-valued: a null value or bound, or a null in the list, makes it
        // null unless another step decides it; as a value it is TRUE, FALSE or NULL.
        {"n number := 3; m number; z number; k number := 0;",
         "if n between 1 and m then k := k + 1; elsif n not between 1 and m then k := k + 2; end if; "
         "if n between 4 and m then k := k + 10; elsif n not between 4 and m then k := k + 20; end if; "
         "if n not in (1, m) then k := k + 100; elsif n in (1, m) then k := k + 200; end if; "
         "if n in (1, m, 3) then k := k + 1000; end if; if z in (1, 2) or z not in (1, 2) then k := 0; end if; "
         "if n not in (1, 2) and n between 3 and 3 then k := k + 10000; end if; :r := k;",
         "11020",
         "if n between 1 and m then k := k + 1; elsif n not between 1 and m then k := k + 2; end if; "
         "if n between 4 and m then k := k + 10; elsif n not between 4 and m then k := k + 20; end if; "
         "if n not in (1, m) then k := k + 100; elsif n in (1, m) then k := k + 200; end if; "
         "if n in (1, m, 3) then k := k + 1000; end if; if z in (1, 2) or z not in (1, 2) then k := 0; end if; "
         "if n not in (1, 2) and n between 3 and 3 then k := k + 10000; end if; return k;"},
        {"n number := 2; b boolean; c boolean; d boolean; k number := 0;",
         "b := n in (1, 2); c := n not between 1 and 3; d := n in (1, 3, null); "
         "if b then k := k + 1; end if; if not c then k := k + 10; end if; if not d then k := k + 100; end if; "
         "if d or true then k := k + 1000; end if; :r := k;",
         "1011", nullptr},
        // A number raised to a power.
        {"n number := 3; b binary_integer := 2;", ":r := n ** b + 2 ** 3 - 4 ** 0.5;", "15", nullptr},
        {"t number := 0;", "for i in 1..5 loop if i = 2 or i = 4 then t := t + 10; elsif i = 3 then t := t + 100; "
                           "else t := t + 1; end if; end loop; :r := t;", "122",
         "t := 0; for i in 1..5 loop if i = 2 or i = 4 then t := t + 10; elsif i = 3 then t := t + 100; "
         "else t := t + 1; end if; end loop; return t;"},
        // REVERSE counts down; an empty range runs nothing and leaves the bound alone.
        {"t number := 0;", "for i in 1..t loop t := 5; end loop; for j in reverse 1..3 loop t := t * 10 + j; "
                           "end loop; :r := t;", "321",
         // PL/pgSQL writes a REVERSE range from its upper bound.
         "for i in 1..t loop t := 5; end loop; for j in reverse 3..1 loop t := t * 10 + j; end loop; return t;"},
        {"k binary_integer := 0; t number := 0;", "while k < 10 loop k := k + 1; exit when k * k > 20; "
                                                   "t := t + k; end loop; :r := t * 100 + k;", "1005",
         "while k < 10 loop k := k + 1; exit when k * k > 20; t := t + k; end loop; return t * 100 + k;"},
        // Three-valued conditions: a null operand makes a compare null, AND and OR follow it.
        {"n number; t number := 0;", "if n = 1 or 1 = 1 then t := t + 1; end if; if n = 1 and 1 = 1 then "
                                     "t := t + 10; end if; if not (n = 1) then t := t + 100; end if; "
                                     "if n is null and not (n is not null) then t := t + 1000; end if; :r := t;",
         "1001",
         "if n = 1 or 1 = 1 then t := t + 1; end if; if n = 1 and 1 = 1 then t := t + 10; end if; "
         "if not (n = 1) then t := t + 100; end if; if n is null and not (n is not null) then t := t + 1000; "
         "end if; return t;"},
        {"t number(6,2) := 2;", "t := t / 3 * 3; :r := t * 100;", "200",
         "t := t / 3 * 3; return t * 100;"},
        // Nested procedures reach the block's variables through the display, IN OUT both ways.
        {"t number := 1; procedure add(x in number, y in out number) is begin y := y + x; t := t * 2; end;",
         "add(5, t); add(t, t); :r := t;", "12", nullptr},
        {"function fact(n binary_integer) return number is begin if n <= 1 then return 1; end if; "
         "return n * fact(n - 1); end;", ":r := fact(10);", "3628800",
         nullptr},
        {"function f return number is begin null; end;", ":r := f;", "error 6503", nullptr},
        {"", "for i in 1..null loop null; end loop;", "error 6502", nullptr},
        {"t number not null := 1; u number;", "t := u; :r := t;", "error 6502", nullptr},
        {"t number := 0; e exception; procedure p is begin raise e; end;",
         "begin p; t := 1; exception when e then t := 2; end; :r := t;", "2", nullptr},
        {"t number := 0;", "begin raise no_data_found; exception when too_many_rows then t := 1; "
                           "when no_data_found then t := 3; end; :r := t;", "3", nullptr},
        {"t number := 0;", "begin begin raise value_error; exception when zero_divide then t := 1; end; "
                           "exception when others then t := t + 9; end; :r := t;", "9", nullptr},
        // An error number beyond 16 bits is raised and taken in full.
        {"e exception; pragma exception_init(e, -20001); t number := 0;",
         "begin raise e; exception when e then t := 7; end; :r := t;", "7", nullptr},
        {"t number := 0;", "begin raise zero_divide; exception when zero_divide then t := 1; raise; end;",
         "error 1476", nullptr},
        {"e exception;", "raise e;", "error 0", nullptr},
        // Texts: concatenation with conversions, a CHAR padded and compared blank-padded, a
        // VARCHAR2 as it stands, and a text too long for its target.
        {"c varchar2(10); n number := 12; k binary_integer := 3;", "c := 'x' || n || k || 'it''s'; :r := c;",
         "'x123it's'", nullptr},
        {"a char(3) := 'ab'; b varchar2(3) := 'ab'; t number := 0;",
         "if a = 'ab' then t := t + 1; end if; if b = 'ab ' then t := t + 10; end if; "
         "if a = 'ab ' then t := t + 100; end if; :r := t;", "101",
         "if a = 'ab' then t := t + 1; end if; if b = 'ab ' then t := t + 10; end if; "
         "if a = 'ab ' then t := t + 100; end if; return t;"},
        {"c char(4);", "c := 'ab'; :r := c || 'x';", "'ab  x'", nullptr},
        {"c varchar2(3);", "c := 'abcd';", "error 6502", nullptr},
        // A formal of an unconstrained character type takes whatever length its value has;
        // an OUT value too long for its actual fails when it is copied back.
        {"c varchar2(20) := 'ab'; procedure app(s in out varchar2, x in varchar2) is begin s := s || x; end;",
         "app(c, 'cd'); app(c, c); :r := c;", "'abcdabcd'", nullptr},
        {"function rep(s varchar2, n binary_integer) return varchar2 is r varchar2(100) := ''; begin "
         "for i in 1..n loop r := r || s; end loop; return r; end;", ":r := rep('xy', 3) || rep('z', 1);",
         "'xyxyxyz'", nullptr},
        {"c varchar2(3); procedure f(s out varchar2) is begin s := 'abcdef'; end;", "f(c);", "error 6502", nullptr},
        {"c varchar2(3) := 'x'; procedure f(s out varchar2) is begin null; end;",
         "f(c); if c is null then :r := 1; else :r := 2; end if;", "1", nullptr},
        {"a char(4) := 'ab'; t number := 0; procedure f(s in char) is begin if s = 'ab' then t := 1; end if; "
         "end;", "f(a); :r := t;", "1", nullptr},
        // CHAR formals without a length compare blank-padded with each other too.
        {"a char(4) := 'ab'; b char(2) := 'ab'; t number := 0; procedure f(s in char, u in char) is begin "
         "if s = u then t := 1; end if; end;", "f(a, b); :r := t;", "1", nullptr},
        {"c varchar2(5) := 'abc'; procedure f(s in out varchar2) is "
         "procedure g(u in out varchar2) is begin u := u || '!'; end; begin g(s); end;",
         "f(c); f(c); :r := c;", "'abc!!'", nullptr},
        // Records: fields read and written, defaults, a whole record copied, records passed
        // IN, OUT and IN OUT, each field in its own place.
        {"type pair is record (a number := 5, b varchar2(10), c binary_integer not null := 1); p pair; q pair;",
         "p.b := 'x'; q := p; q.a := q.a + q.c; p.b := p.b || 'y'; :r := q.a * 10 + p.a;", "65", nullptr},
        {"type pair is record (a number, b varchar2(10)); p pair; q pair; "
         "procedure swap(x in pair, y out pair) is begin y.a := x.a * 2; y.b := x.b || x.b; end; "
         "procedure grow(x in out pair) is begin x.a := x.a + 1; x.b := x.b || '!'; end;",
         "p.a := 4; p.b := 'ab'; swap(p, q); grow(q); grow(q); :r := q.b || q.a;", "'abab!!10'", nullptr},
        {"type pair is record (a number, b varchar2(3)); p pair; "
         "procedure f(x out pair) is begin x.b := 'long'; end;", "f(p);", "error 6502", nullptr},
        {"type pair is record (a number, b varchar2(3)); p pair; "
         "procedure f(x out pair) is begin null; end;", "p.a := 1; f(p); if p.a is null and p.b is null then "
         ":r := 1; end if;", "1", nullptr},
        {"type flags is record (n number not null := 0); f flags; v number;", "f.n := v;", "error 6502", nullptr},
        // A record of records: fields at any depth, defaults and all, a record field copied out
        // whole and passed, a field of one bound in SQL.
        {"type r1 is record (a number := 1, s varchar2(5)); type r2 is record (x r1, b number, y r1); v r2; w r1; "
         "function f(z r1) return number is begin return z.a * 100; end;",
         "v.x.a := 5; v.y.s := 'q'; w := v.x; w.s := 'w'; "
         ":r := v.x.a || v.x.s || v.y.a || v.y.s || nvl(v.b, 0) || w.a || w.s || f(v.y);",
         "'51q05w100'", nullptr},
        // A function of the unit returns a record, field by field; reaching its end is 6503.
        {"type pt is record (a number, b varchar2(10)); p pt; q pt; "
         "function mk(n number) return pt is r pt; begin r.a := n; r.b := 'v' || n; return r; end; "
         "function twice(x pt) return pt is y pt; begin y := mk(x.a * 2); return y; end;",
         "p := mk(3); q := twice(p); :r := p.a || p.b || q.a || q.b;", "'3v36v6'", nullptr},
        {"type pt is record (a number); p pt; function none return pt is begin null; end;", "p := none;",
         "error 6503", nullptr},
        // CASE with a selector taken once, searched CASE, and no choice taken without ELSE.
        {"t number := 0; k binary_integer := 2;",
         "for i in 1..4 loop case i when 1 then t := t + 1; when k then t := t + 10; k := 3; "
         "else t := t + 100; end case; end loop; :r := t;", "121",
         "for i in 1..4 loop case i when 1 then t := t + 1; when k then t := t + 10; k := 3; "
         "else t := t + 100; end case; end loop; return t;"},
        {"t number := 0; c varchar2(5) := 'b';",
         "case when t > 0 then t := 1; when c = 'b' then t := 2; end case; "
         "case c when 'a' then t := t * 10; when 'b' then t := t * 100; end case; :r := t;", "200",
         "case when t > 0 then t := 1; when c = 'b' then t := 2; end case; "
         "case c when 'a' then t := t * 10; when 'b' then t := t * 100; end case; return t;"},
        {"t number := 5;", "case t when 1 then t := 0; when 2 then t := 0; end case;", "error 6592", nullptr},
        // GOTO forward, backward, and out of a loop.
        {"t number := 0;", "<<again>> t := t + 1; if t < 3 then goto again; end if; goto done; t := 100; "
                           "<<done>> :r := t;", "3", nullptr},
        {"t number := 0;", "loop t := t + 1; if t = 4 then goto done; end if; end loop; <<done>> :r := t;", "4", nullptr},
        // Index tables: elements made by assignment and found by key, the methods through
        // PLITBLM's routines, whole tables copied and passed by copy.
        {"type list is table of number index by binary_integer; v list;",
         "for i in 1..5 loop v(i * 2) := i * 10; end loop; :r := v.count * 1000 + v.first * 100 + v.last + v(4);",
         "5230", nullptr},
        {"type list is table of varchar2(5) index by binary_integer; v list; k binary_integer; s varchar2(50) := '';",
         "v(3) := 'c'; v(1) := 'a'; v(7) := 'g'; v(3) := 'C'; k := v.first; "
         "while k is not null loop s := s || v(k); k := v.next(k); end loop; :r := s || v.next(7);", "'aCg'", nullptr},
        {"type list is table of number index by binary_integer; v list;", ":r := v(1);", "error 1403", nullptr},
        {"type list is table of varchar2(5) index by binary_integer; v list; k binary_integer; s varchar2(50) := '';",
         "v(3) := 'c'; v(1) := 'a'; v(7) := 'g'; v.delete(3); k := v.last; "
         "while k is not null loop s := s || v(k); k := v.prior(k); end loop; "
         "if v.exists(7) and not v.exists(3) then s := s || '!'; end if; :r := s || v.count;", "'ga!2'", nullptr},
        {"type list is table of number index by binary_integer; v list; t number;",
         "v(1) := 1; v(2) := 2; v(5) := 5; v(9) := 9; v.delete(2, 5); t := v.count; v.delete; :r := t * 10 + v.count;",
         "20", nullptr},
        {"type list is table of number index by binary_integer; a list; b list; "
         "procedure fill(x in out list, n number) is begin x(n) := n * n; end; "
         "function total(x list) return number is s number := 0; k binary_integer; begin k := x.first; "
         "while k is not null loop s := s + x(k); k := x.next(k); end loop; return s; end;",
         "a(1) := 1; b := a; fill(b, 3); fill(b, 2); a(1) := 100; :r := total(b) * 1000 + total(a);", "14100", nullptr},
        // Index tables of records: a field written makes a missing element (its other fields
        // null), a whole element written and read, whole tables copied; a missing element read
        // raises 1403.
        {"type pt is record (a number, s varchar2(5) := 'z'); type tab is table of pt index by binary_integer; "
         "t tab; u tab; p pt; r varchar2(60) := ''; k binary_integer;",
         "t(1).a := 5; t(1).s := 'one'; t(3).a := 7; p.a := 9; p.s := 'p'; t(2) := p; u := t; t(2).a := 0; "
         "k := u.first; while k is not null loop p := u(k); r := r || k || ':' || p.a || nvl(p.s, '-') || ';'; "
         "k := u.next(k); end loop; :r := r || u.count;",
         "'1:5one;2:9p;3:7-;3'", nullptr},
        {"type pt is record (a number); type tab is table of pt index by binary_integer; t tab; p pt;",
         "t(1).a := 1; p := t(2);", "error 1403", nullptr},
        // Dates: days added and taken, the days between two dates, compares, the month
        // functions, and a null date making its sum null.
        {"a date := to_date('2024-01-01', 'YYYY-MM-DD'); b date;",
         "b := a + 74; :r := b - a + (to_date('2024-03-15', 'YYYY-MM-DD') - a) * 1000 + (b - 4 - a) * 1000000;",
         "70074074",
         "b := a + 74; return b - a + (to_date('2024-03-15', 'YYYY-MM-DD') - a) * 1000 + (b - 4 - a) * 1000000;"},
        {"d date := to_date('2024-01-31', 'YYYY-MM-DD'); t number := 0;",
         "if add_months(d, 1) = to_date('2024-02-29', 'YYYY-MM-DD') then t := t + 1; end if; "
         "if last_day(to_date('2023-02-10', 'YYYY-MM-DD')) = to_date('2023-02-28', 'YYYY-MM-DD') then t := t + 10; end if; "
         "if d > d - 1 and not (d < d - 1) then t := t + 100; end if; "
         ":r := t + months_between(to_date('2024-03-31', 'YYYY-MM-DD'), d) * 1000;", "2111", nullptr},
        {"d date;", "if d + 1 is null and d - d is null then :r := 1; end if;", "1", nullptr},
        {"", ":r := to_date('2024-05-01', 'YYYY-MM-DD') - to_date('2024-01-01', 'YYYY-MM-DD');", "121",
         "return to_date('2024-05-01', 'YYYY-MM-DD') - to_date('2024-01-01', 'YYYY-MM-DD');"},
        {"d date;", "d := sysdate; if d > to_date('2020-01-01', 'YYYY-MM-DD') then :r := 1; end if;", "1", nullptr},
        // GREATEST and LEAST in order over their actuals; a null actual makes them null (where
        // PostgreSQL leaves nulls out).
        {"a number := 3;", ":r := greatest(1, a, 2) * 10 + least(5, a, 4.5);", "33",
         "return greatest(1, a, 2) * 10 + least(5, a, 4.5);"},
        {"b number;", "if greatest(1, b) is null and least(b, 2) is null then :r := 1; end if;", "1", nullptr},
        {"", ":r := greatest('apple', 'pear', 'fig') || least('b', 'a');", "'peara'", nullptr},
        // CONCAT is ||; NEXT_DAY the first such weekday after the date.
        {"n number := 4;", ":r := length(concat('a', 'bc') || concat(n, 'xy'));", "6",
         "return length(concat('a', 'bc') || concat(n, 'xy'));"},
        {"d date := to_date('2024-03-05', 'YYYY-MM-DD');", ":r := next_day(d, 'MONDAY') - d + (next_day(d, 'TUESDAY') - d) * 10;",
         "76", nullptr},
        // A date as text, in a format or the default one; a date truncated and rounded; a
        // number as text without a format; texts read as numbers and dates where they are
        // wanted.
        {"d date := to_date('2024-03-05', 'YYYY-MM-DD'); t number := 0;",
         "if to_char(d, 'YYYY/MM/DD HH24:MI') = '2024/03/05 00:00' then t := 1; end if; "
         "if to_char(d) = '05-MAR-24' and 'd=' || d = 'd=05-MAR-24' then t := t + 10; end if; "
         ":r := t + (trunc(d, 'MM') - to_date('2024-02-01', 'YYYY-MM-DD')) * 100 + (round(d + 0.6) - d) * 10000 "
         "+ length(to_char(4200)) * 100000;",
         "412911", nullptr},
        {"n number := 4; k binary_integer := 1;", ":r := n * '2.5' + k + '3';", "14", nullptr},
        // NVL of each type and ABS (PostgreSQL's COALESCE and ABS).
        {"n number; m number := 1; s varchar2(10); k binary_integer; d date; t number := 0;",
         "if nvl(s, 'dflt') || nvl('u', 'x') = 'dfltu' then t := 1000; end if; "
         "t := t + nvl(n, 5) + nvl(m, 5) * 10 + nvl(k, 7) * 100 + abs(-3.5) * 2 + abs(m) + "
         "(nvl(d, to_date('2024-01-01', 'YYYY-MM-DD')) - to_date('2023-12-31', 'YYYY-MM-DD')) * 10000; :r := t;",
         "11723",
         "if coalesce(s, 'dflt') || coalesce('u', 'x') = 'dfltu' then t := 1000; end if; "
         "t := t + coalesce(n, 5) + coalesce(m, 5) * 10 + coalesce(k, 7) * 100 + abs(-3.5) * 2 + abs(m) + "
         "(coalesce(d, to_date('2024-01-01', 'YYYY-MM-DD')) - to_date('2023-12-31', 'YYYY-MM-DD')) * 10000; return t;"},
        {"b boolean; c boolean := false; t number := 0;",
         "if nvl(b, true) then t := 1; end if; if not nvl(c, true) then t := t + 10; end if; :r := t;", "11", nullptr},
        // EXIT by a loop's label leaves the loops inside it too; a labelled block.
        {"t number := 0;", "<<outer>> for i in 1..3 loop <<inner>> for j in 1..3 loop exit outer when i * j = 4; exit when j > i; t := t + 1; end loop inner; end loop outer; <<b>> declare x number := 2; begin t := t * 10 + x; end b; :r := t;", "22",
         "<<outer>> for i in 1..3 loop <<inner>> for j in 1..3 loop exit outer when i * j = 4; exit when j > i; t := t + 1; end loop inner; end loop outer; <<b>> declare x numeric := 2; begin t := t * 10 + x; end b; return t;"},
        // Integer ranges: STANDARD's NATURAL, POSITIVE and SIGNTYPE, and a subtype's own.
        {"n natural := 0; p positive := 1; s signtype := -1;", "n := n + 5; :r := n * 100 + p * 10 + s;", "509", nullptr},
        {"n natural;", "n := -1;", "error 6502", nullptr},
        {"p positive;", "p := 0;", "error 6502", nullptr},
        {"subtype small is binary_integer range -2 .. 3; x small := -2;", "x := x + 5; :r := x;", "3", nullptr},
        {"subtype small is binary_integer range -2 .. 3; x small := -2;", "x := x - 1;", "error 6502", nullptr},
        {"subtype small is binary_integer range 1 .. 10; y small;", "y := null; y := 10; :r := y;", "10", nullptr},
        // A subtype is its type under its constraint, for variables and formals alike.
        {"subtype small is number(3); subtype name_t is varchar2(5) not null; subtype int_t is binary_integer; "
         "s small := 5; n name_t := 'ab'; i int_t := 7; m name_t := 'x'; "
         "procedure p(x small, y out name_t) is begin y := 'q' || x; end;",
         "p(s, m); :r := s * 100 + i || n || m;", "'507abq5'", nullptr},
        {"subtype small is number(3); s small;", "s := 1234;", "error 6502", nullptr},
        {"subtype nn is number not null; s nn := 1; u number;", "s := u;", "error 6502", nullptr},
        // LIKE in a program, with and without its escape character; a null operand makes it null.
        {"s varchar2(20) := 'abc'; u varchar2(5); t number := 0; b boolean;",
         "if s like 'a%' then t := 1; end if; if s like 'x!%' escape '!' then t := t + 10; end if; "
         "if not (s like '_b_') then t := t + 100; else t := t + 1000; end if; "
         "if u like '%' or not (u like '%') then t := t + 10000; end if; b := s like 'A%'; "
         "if not b then t := t + 100000; end if; :r := t;",
         "101001",
         "if s like 'a%' then t := 1; end if; if s like 'x!%' escape '!' then t := t + 10; end if; "
         "if not (s like '_b_') then t := t + 100; else t := t + 1000; end if; "
         "if u like '%' or not (u like '%') then t := t + 10000; end if; b := s like 'A%'; "
         "if not b then t := t + 100000; end if; return t;"},
        // SQLCODE and SQLERRM of the error being handled.
        {"t number;", "begin raise no_data_found; exception when others then t := sqlcode; end; "
                      "begin raise zero_divide; exception when others then t := t * 10000 + sqlcode; end; :r := t;",
         "998524", nullptr},
        {"e exception;", "begin raise e; exception when e then :r := sqlerrm; end;", "'User-Defined Exception'", nullptr},
        // Named actuals in any order, and defaults for those left out.
        {"t number; procedure p(a number, b number := 10, c out number) is begin c := a * 100 + b; end;",
         "p(c => t, a => 2); :r := t;", "210", nullptr},
        {"function f(x number := 4) return number is begin return x * 2; end;", ":r := f + f(x => 1) * 100;", "208",
         nullptr},
    };
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    for (const Case &c : cases) {
        const std::string source = std::string("declare ") + c.declarations + " begin " + c.body + " end;";
        EXPECT_EQ(result_of(source), c.want) << source << "\n" << messages();
        if (c.pg_body) {
            EXPECT_EQ(plpgsql(pg.get(), c.declarations, c.pg_body), c.want) << c.pg_body;
        }
    }
}

// The value a PL/pgSQL function gives, run once in PostgreSQL after its set-up statements; the
// function's text is "declare ... begin ... end" and it returns text.
std::string plpgsql_text(PGconn *pg, const std::vector<std::string> &setup, const std::string &function)
{
    for (const std::string &statement : setup) {
        PGresult *r = PQexec(pg, statement.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            return std::string("error ") + PQerrorMessage(pg);
    }
    const std::string make = "create or replace function pg_temp.cg_unit() returns text language plpgsql as $f$ " +
                             function + " $f$";
    PGresult *r = PQexec(pg, make.c_str());
    std::string out = PQresultStatus(r) == PGRES_COMMAND_OK ? "" : std::string("error ") + PQerrorMessage(pg);
    PQclear(r);
    if (!out.empty())
        return out;
    r = PQexec(pg, "select pg_temp.cg_unit()");
    out = PQresultStatus(r) != PGRES_TUPLES_OK ? std::string("error ") + PQerrorMessage(pg)
          : PQgetisnull(r, 0, 0)               ? "null"
                                               : PQgetvalue(r, 0, 0);
    PQclear(r);
    return out;
}

TEST_F(Codegen, EachUnitGivesWhatItsTwinInPlpgsqlGives)
{
    // Whole units, each beside the same computation written for PostgreSQL 15. A text result
    // shows quoted, as the host gives a text bind.
    struct Case {
        const char *unit;
        std::vector<std::string> setup;
        const char *twin;
        bool text;
    } cases[] = {
        // Recursion through a function of the unit.
        {"declare function fib(n binary_integer) return binary_integer is begin if n < 2 then return n; end if;\n"
         "  return fib(n - 1) + fib(n - 2); end; begin :r := fib(10); end;",
         {}, "declare a int := 0; b int := 1; c int; begin for i in 1..10 loop c := a + b; a := b; b := c; end loop;\n"
             "  return a; end", false},
        // Predefined exceptions caught in inner blocks, the outer one going on.
        {"declare t number := 0; begin begin t := 1 / 0; exception when zero_divide then t := t + 5; end;\n"
         "  begin raise no_data_found; exception when no_data_found then t := t * 10; end; :r := t; end;",
         {}, "declare t numeric := 0; begin begin t := 1 / 0; exception when division_by_zero then t := t + 5; end;\n"
             "  begin raise no_data_found; exception when no_data_found then t := t * 10; end; return t; end", false},
        // An exception raised in a procedure and handled by its caller, round after round.
        {"declare t number := 0; procedure p(n number) is begin if n > 2 then raise value_error; end if; t := t + n; end;\n"
         "begin for i in 1..5 loop begin p(i); exception when value_error then t := t + 100; end; end loop; :r := t; end;",
         {}, "declare t numeric := 0; begin for i in 1..5 loop begin if i > 2 then raise exception using errcode = '22000';\n"
             "  end if; t := t + i; exception when data_exception then t := t + 100; end; end loop; return t; end", false},
        // Text functions.
        {"begin :r := upper('abc') || lower('DE') || substr('hello', 2, 3) || instr('hello', 'l') || lpad('7', 3, '0')\n"
         "  || rpad('x', 3, '-') || length('abcd') || initcap('foo bar') || translate('abc', 'ab', 'xy') || ltrim('  q', ' ')\n"
         "  || rtrim('w  ', ' ') || ascii('A') || chr(66); end;",
         {}, "begin return upper('abc') || lower('DE') || substr('hello', 2, 3) || strpos('hello', 'l') || lpad('7', 3, '0')\n"
             "  || rpad('x', 3, '-') || length('abcd') || initcap('foo bar') || translate('abc', 'ab', 'xy') || ltrim('  q', ' ')\n"
             "  || rtrim('w  ', ' ') || ascii('A') || chr(66); end", true},
        // Number functions.
        {"begin :r := round(2.567, 2) + trunc(2.567, 1) + 17 mod 5 + power(2, 10) + ceil(2.1) + floor(-2.1) + abs(-4)\n"
         "  + sign(-3) + sqrt(16) + round(-2.5) + trunc(-2.7); end;",
         {}, "begin return trim_scale(round(2.567, 2) + trunc(2.567, 1) + mod(17, 5) + power(2::numeric, 10) + ceil(2.1)\n"
             "  + floor(-2.1) + abs(-4) + sign(-3::numeric) + sqrt(16::numeric) + round(-2.5) + trunc(-2.7)); end", false},
        // Dates: months added, the month's last day, days between.
        {"begin :r := to_char(add_months(to_date('2024-01-31', 'YYYY-MM-DD'), 1), 'YYYY-MM-DD') || ' ' ||\n"
         "  to_char(last_day(to_date('2023-02-10', 'YYYY-MM-DD')), 'YYYY-MM-DD') || ' ' ||\n"
         "  (to_date('2024-03-01', 'YYYY-MM-DD') - to_date('2024-02-01', 'YYYY-MM-DD')); end;",
         {}, "begin return to_char((date '2024-01-31' + interval '1 month')::date, 'YYYY-MM-DD') || ' ' ||\n"
             "  to_char((date_trunc('month', date '2023-02-10') + interval '1 month - 1 day')::date, 'YYYY-MM-DD') || ' ' ||\n"
             "  (date '2024-03-01' - date '2024-02-01'); end", true},
        // Records copied whole and changed apart.
        {"declare type pair is record (a number, b varchar2(10)); p pair; q pair;\n"
         "begin p.a := 3; p.b := 'x'; q := p; q.a := q.a + 1; q.b := q.b || 'y'; :r := p.a || p.b || q.a || q.b; end;",
         {"set client_min_messages = warning", "drop type if exists pg_temp.pair cascade", "create type pg_temp.pair as (a numeric, b varchar(10))"},
         "declare p pg_temp.pair; q pg_temp.pair;\n"
         "begin p.a := 3; p.b := 'x'; q := p; q.a := q.a + 1; q.b := q.b || 'y'; return p.a || p.b || q.a || q.b; end", true},
        // An index table walked by FIRST and NEXT past a deleted element.
        {"declare type t is table of number index by binary_integer; a t; s number := 0; i binary_integer;\n"
         "begin for k in 1..5 loop a(k) := k * k; end loop; a.delete(2); i := a.first;\n"
         "  while i is not null loop s := s + a(i); i := a.next(i); end loop; :r := s * 10 + a.count; end;",
         {}, "declare a numeric[]; s numeric := 0; n int := 0;\n"
             "begin for k in 1..5 loop a[k] := k * k; end loop; a[2] := null;\n"
             "  for k in 1..5 loop if a[k] is not null then s := s + a[k]; n := n + 1; end if; end loop;\n"
             "  return s * 10 + n; end", false},
        // OUT parameters of a procedure of the unit.
        {"declare q number; m number; procedure divide(a number, b number, quo out number, re out number) is\n"
         "  begin quo := trunc(a / b); re := a - trunc(a / b) * b; end;\n"
         "begin divide(47, 5, q, m); :r := q * 100 + m; end;",
         {}, "declare q numeric; m numeric; begin q := trunc(47 / 5::numeric); m := 47 - q * 5; return q * 100 + m; end",
         false},
        // CASE over the rounds of a loop.
        {"declare t number := 0; begin for i in 1..10 loop case when i mod 3 = 0 then t := t + 100;\n"
         "  when i mod 2 = 0 then t := t + 10; else t := t + 1; end case; end loop; :r := t; end;",
         {}, "declare t numeric := 0; begin for i in 1..10 loop case when mod(i, 3) = 0 then t := t + 100;\n"
             "  when mod(i, 2) = 0 then t := t + 10; else t := t + 1; end case; end loop; return t; end", false},
        // A text built round by round.
        {"declare s varchar2(100); begin for i in 1..5 loop s := s || chr(64 + i); end loop; :r := s || length(s); end;",
         {}, "declare s varchar(100) := ''; begin for i in 1..5 loop s := s || chr(64 + i); end loop;\n"
             "  return s || length(s); end", true},
        // A constrained number rounds every store.
        {"declare t number(6,2); begin t := 10 / 3; :r := t * 3; end;",
         {}, "declare t numeric(6,2); begin t := 10 / 3::numeric; return t * 3; end", false},
        // An inner block's variable hides the outer one only inside it.
        {"declare x number := 1; begin declare x number := 2; begin x := x + 10; end; :r := x; end;",
         {}, "declare x numeric := 1; begin declare x numeric := 2; begin x := x + 10; end; return x; end", false},
        // GREATEST and LEAST over their actuals; a WHILE loop left by EXIT WHEN.
        {"declare k binary_integer := 0; begin while true loop k := k + 1; exit when k >= 4; end loop;\n"
         "  :r := greatest(3, k + 3, 5) * 100 + least(3, k, 5) * 10 + k; end;",
         {}, "declare k int := 0; begin while true loop k := k + 1; exit when k >= 4; end loop;\n"
             "  return greatest(3, k + 3, 5) * 100 + least(3, k, 5) * 10 + k; end", false},
        // Euclid's greatest common divisor, by recursion and by a loop (written 0 + gcd (...): a
        // RETURN of a bare call of the function stops the analysis with internal error 20426).
        {"declare function gcd(a binary_integer, b binary_integer) return binary_integer is begin\n"
         "  if b = 0 then return a; end if; return 0 + gcd(b, a mod b); end; begin :r := gcd(1071, 462) * 1000 + gcd(17, 5); end;",
         {}, "declare a int; b int; c int; r int := 0; begin for k in 1..2 loop if k = 1 then a := 1071; b := 462;\n"
             "  else a := 17; b := 5; end if; while b <> 0 loop c := mod(a, b); a := b; b := c; end loop; r := r * 1000 + a;\n"
             "  end loop; return r; end", false},
        // A user exception tied to an error number, raised and told by SQLCODE.
        {"declare bad exception; pragma exception_init(bad, -20001); t number := 0; begin\n"
         "  begin raise bad; exception when bad then t := -sqlcode; end; :r := t; end;",
         {}, "declare t int := 0; begin begin raise exception using errcode = 'P0001';\n"
             "  exception when raise_exception then t := 20001; end; return t; end", false},
        // Default actuals and named ones.
        {"declare function f(a number, b number := 2, c number := 3) return number is begin return a * 100 + b * 10 + c; end;\n"
         "begin :r := f(1) + f(1, c => 5) * 1000; end;",
         {}, "begin return 123 + 125 * 1000; end", false},
        // Nested loops left by a label.
        {"declare t number := 0; begin <<a>> for i in 1..5 loop for j in 1..5 loop t := t + 1; exit a when i * j >= 6; end loop;\n"
         "  end loop a; :r := t; end;",
         {}, "declare t int := 0; begin <<a>> for i in 1..5 loop for j in 1..5 loop t := t + 1; exit a when i * j >= 6; end loop;\n"
             "  end loop a; return t; end", false},
        // An index table of texts, keys far apart, walked backwards.
        {"declare type t is table of varchar2(10) index by binary_integer; a t; s varchar2(100); i binary_integer;\n"
         "begin a(100) := 'c'; a(-5) := 'a'; a(7) := 'b'; i := a.last;\n"
         "  while i is not null loop s := s || a(i); i := a.prior(i); end loop; :r := s || a.count; end;",
         {}, "begin return 'cba' || 3; end", true},
        // Booleans as values.
        {"declare b boolean := true; c boolean; t number := 0; begin c := not b or (1 > 2); if not c then t := 1; end if;\n"
         "  c := b and 2 >= 2; if c then t := t + 10; end if; :r := t; end;",
         {}, "declare b boolean := true; c boolean; t int := 0; begin c := not b or (1 > 2); if not c then t := 1; end if;\n"
             "  c := b and 2 >= 2; if c then t := t + 10; end if; return t; end", false},
        // Texts and numbers read each other; a text in arithmetic is a NUMBER, whole or not.
        {"declare n number; s varchar2(20); begin n := '12.5' * 2; s := to_char(n) || '/' || to_char(7);\n"
         "  :r := s || '/' || (substr('x42', 2) + 1); end;",
         {}, "declare n numeric; s varchar(20); begin n := '12.5'::numeric * 2; s := trim_scale(n)::text || '/' || 7::text;\n"
             "  return s || '/' || (substr('x42', 2)::numeric + 1); end", true},
        // Months between two dates and days added to a date.
        {"begin :r := months_between(to_date('2024-05-31', 'YYYY-MM-DD'), to_date('2024-02-29', 'YYYY-MM-DD')) || ' ' ||\n"
         "  to_char(to_date('2024-02-27', 'YYYY-MM-DD') + 3, 'YYYY-MM-DD'); end;",
         {}, "begin return 3 || ' ' || to_char(date '2024-02-27' + 3, 'YYYY-MM-DD'); end", true},
        // A procedure changing an IN OUT text and a function of it, the actuals read after.
        {"declare s varchar2(20) := 'ab'; n binary_integer := 0; procedure twice(x in out varchar2, k in out binary_integer) is\n"
         "  begin x := x || x; k := k + length(x); end; begin twice(s, n); twice(s, n); :r := s || n; end;",
         {}, "declare s varchar(20) := 'ab'; n int := 0; begin for r in 1..2 loop s := s || s; n := n + length(s); end loop;\n"
             "  return s || n; end", true},
        // A WHILE loop over a text, counting its vowels.
        {"declare s varchar2(30) := 'generated code'; n binary_integer := 0; i binary_integer := 1; begin\n"
         "  while i <= length(s) loop if instr('aeiou', substr(s, i, 1)) > 0 then n := n + 1; end if; i := i + 1; end loop;\n"
         "  :r := n; end;",
         {}, "declare s varchar(30) := 'generated code'; n int := 0; i int := 1; begin\n"
             "  while i <= length(s) loop if strpos('aeiou', substr(s, i, 1)) > 0 then n := n + 1; end if; i := i + 1; end loop;\n"
             "  return n; end", false},
    };
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    for (const Case &c : cases) {
        const std::string twin = plpgsql_text(pg.get(), c.setup, c.twin);
        ASSERT_EQ(twin.rfind("error", 0), std::string::npos) << c.twin << "\n" << twin;
        EXPECT_EQ(result_of(c.unit), c.text ? "'" + twin + "'" : twin) << c.unit << "\n" << messages();
    }
}

// A SQL expression's value in PostgreSQL, as the host shows a bind: a text quoted, a number
// as its whole value.
std::string pg_value(PGconn *pg, const std::string &expression, bool text)
{
    const std::string query = "select (" + expression + (text ? ")::text" : ")::int");
    PGresult *r = PQexec(pg, query.c_str());
    std::string out = PQresultStatus(r) != PGRES_TUPLES_OK ? std::string("error ") + PQerrorMessage(pg)
                      : PQgetisnull(r, 0, 0)               ? "null"
                      : text                               ? "'" + std::string(PQgetvalue(r, 0, 0)) + "'"
                                                           : PQgetvalue(r, 0, 0);
    PQclear(r);
    return out;
}

TEST_F(Codegen, StandardFunctionsRunThroughTheirHandlersAsPostgresComputesThem)
{
    struct Case {
        const char *ours, *postgres;
        bool text;
    } cases[] = {
        {"upper('aBc1') || lower('XyZ')", "upper('aBc1') || lower('XyZ')", true},
        // The hyperbolic and inverse functions; ROUND and TRUNC to a whole number by default.
        {"round(cosh(1) * 1000) + round(sinh(1) * 1000) * 10000", "round(cosh(1) * 1000) + round(sinh(1) * 1000) * 10000", false},
        {"round(tanh(0.5) * 1000) + round(acos(0.5) * 1000) * 10000", "round(tanh(0.5) * 1000) + round(acos(0.5) * 1000) * 10000", false},
        {"round(asin(0.5) * 1000) + round(atan(1) * 1000) * 10000", "round(asin(0.5) * 1000) + round(atan(1) * 1000) * 10000", false},
        {"round(atan2(1, 2) * 1000)", "round(atan2(1, 2) * 1000)", false},
        {"ascii(chr(65)) + length(chr(66) || chr(67)) * 1000", "ascii(chr(65)) + length(chr(66) || chr(67)) * 1000", false},
        {"round(exp(1) * 1000) + round(ln(10) * 1000) * 10000", "round(exp(1) * 1000) + round(ln(10) * 1000) * 10000", false},
        {"round(log(10, 1000) * 1000) + round(tan(0.5) * 1000) * 10000", "round(log(10, 1000) * 1000) + round(tan(0.5) * 1000) * 10000", false},
        {"round(cos(0.5) * 1000) + round(sin(0.5) * 1000) * 10000", "round(cos(0.5) * 1000) + round(sin(0.5) * 1000) * 10000", false},
        {"trunc(2.7) * 10 + round(2.5) + round(-2.5) * 100", "trunc(2.7) * 10 + round(2.5) + round(-2.5) * 100", false},
        {"lengthb('abc') * 100 + instrb('abcabc', 'c', 1, 2) * 10 + length(substrb('abcdef', 2, 3))",
         "octet_length('abc') * 100 + 6 * 10 + length(substr('abcdef', 2, 3))", false},
        {"initcap('hello wORLD')", "initcap('hello wORLD')", true},
        {"length('hello') * 10 + length(upper(substr('abcdef', 2, 9)))", "length('hello') * 10 + length(upper(substr('abcdef', 2, 9)))", false},
        {"substr('abcdef', 2, 3) || substr('abcdef', 5, 1)", "substr('abcdef', 2, 3) || substr('abcdef', 5, 1)", true},
        {"substr('abcdef', 3)", "substr('abcdef', 3)", true},
        {"instr('banana', 'an') * 10 + instr('banana', 'an', 3)", "strpos('banana', 'an') * 10 + 4", false},
        {"greatest('pear', 'apple')", "greatest('pear', 'apple')", true},
        {"instr('banana', 'an', 1, 1) * 10 + instr('banana', 'x', 1, 1)", "strpos('banana', 'an') * 10 + strpos('banana', 'x')", false},
        {"lpad('7', 3, '0') || rpad('a', 3, '-')", "lpad('7', 3, '0') || rpad('a', 3, '-')", true},
        {"ltrim('xxab', 'x') || rtrim('abyy', 'y')", "ltrim('xxab', 'x') || rtrim('abyy', 'y')", true},
        {"translate('abcab', 'ab', 'xy')", "translate('abcab', 'ab', 'xy')", true},
        {"ascii('A') * 1000 + ascii('a')", "ascii('A') * 1000 + ascii('a')", false},
        {"ceil(2.1) * 10 + floor(2.9) * 100", "ceil(2.1) * 10 + floor(2.9) * 100", false},
        {"round(2.567, 2) * 1000 + trunc(2.567, 1) * 10", "round(2.567, 2) * 1000 + trunc(2.567, 1) * 10", false},
        {"power(2, 10) + sign(-3) * 100 + sqrt(16) + bitand(12, 10) * 10000", "power(2, 10) + sign(-3) * 100 + sqrt(16) + (12 & 10) * 10000", false},
        {"to_number('12.5', '99.9') * 2", "to_number('12.5', '99.9') * 2", false},
        // Negative results, whose bytes are all printable.
        {"-1", "-1", false},
        {"-2.5 * 4", "-2.5 * 4", false},
        {"-1000000 * 7", "-1000000 * 7", false},
    };
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    for (const Case &c : cases) {
        const std::string source = std::string("begin :r := ") + c.ours + "; end;";
        EXPECT_EQ(result_of(source), pg_value(pg.get(), c.postgres, c.text)) << source << "\n" << messages();
    }
    EXPECT_EQ(result_of("begin :r := 2 - 3.25; end;"), "-1.25");
    // TO_CHAR leaves out the sign's place that PostgreSQL keeps as a blank.
    EXPECT_EQ(result_of("begin :r := to_char(1234, '9999') || '|' || to_char(7, '09'); end;"), "'1234|07'");
    // A value from a variable and a null argument, which makes the result null.
    EXPECT_EQ(result_of("declare s varchar2(10) := 'Mixed'; n binary_integer; begin :r := upper(s) || substr(s, n, 2); end;"),
              "'MIXED'");
    pl_library_unit *unit = compile("declare s varchar2(10) := 'a'; begin :r := upper(s); end;");
    EXPECT_NE(listing(unit).find("ICAL"), std::string::npos) << listing(unit);
}

TEST_F(Codegen, EachQueryIsRebuiltWithItsValuesAsBinds)
{
    struct Case {
        const char *query;
        const char *text;
    } cases[] = {
        {"select a into x from t where c = y", "SELECT a FROM t WHERE c = :b1"},
        // A repeated variable keeps its number; the next takes its position's.
        {"select a into x from t where c = y and d = y and e = z", "SELECT a FROM t WHERE c = :b1 AND d = :b1 AND e = :b3"},
        {"select a into x from t where q = 'it''s'", "SELECT a FROM t WHERE q = 'it''s'"},
        {"select max(a mod 3), count(*) into x, z from t where c is not null and (d > 1.5 or e <= -y)",
         "SELECT max(MOD(a,3)),count(*) FROM t WHERE c IS NOT NULL AND (d > 1.5 OR e <= - :b1 )"},
        // Ranges, lists and subqueries; a column named through its table's alias; a program
        // value in a subquery a bind like any other.
        {"select count(*) into x from t r where r.a between y and 3 and c not between 5 and 6 and d in (1, y, z)",
         "SELECT count(*) FROM t r WHERE r.a BETWEEN :b1 AND 3 AND c NOT BETWEEN 5 AND 6 AND d IN (1,:b1,:b3)"},
        {"select a into x from t where a in (select c from t where d = y) and exists (select 1 from t where e = z)",
         "SELECT a FROM t WHERE a IN (SELECT c FROM t WHERE d = :b1 ) AND EXISTS (SELECT 1 FROM t WHERE e = :b2 )"},
        // A column wins over a program variable of its name, as the database sees it.
        {"select count(*) into x from t where a = e", "SELECT count(*) FROM t WHERE a = e"},
        {"select a into x from t for update", "SELECT a FROM t FOR UPDATE"},
        {"select a into x from t where c = y union all select c from t intersect select d from t",
         "SELECT a FROM t WHERE c = :b1 UNION ALL SELECT c FROM t INTERSECT SELECT d FROM t"},
        {"lock table t in share mode nowait", "LOCK TABLE t IN SHARE MODE NOWAIT"},
        {"update t set a = y, c = c + 1 where d = y", "UPDATE t SET a=:b1,c=c + 1 WHERE d = :b1"},
        {"insert into t (a, q) values (y, 'x')", "INSERT INTO t( a,q ) VALUES (:b1,'x')"},
        {"select \"Mixed Case\" into x from t where c = y", "SELECT \"Mixed Case\" FROM t WHERE c = :b1"},
    };
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table t (a integer, c integer, d integer, e integer, q text, \"Mixed Case\" integer)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    PGresult *made = PQexec(pg.get(), "create temporary table t (a integer, c integer, d integer, e integer, "
                                      "q text, \"Mixed Case\" integer)");
    ASSERT_EQ(PQresultStatus(made), PGRES_COMMAND_OK) << PQerrorMessage(pg.get());
    PQclear(made);
    int statement = 0;
    for (const Case &c : cases) {
        const std::string source = std::string("declare x number; y number; z number; e number; begin ") + c.query + "; end;";
        pl_library_unit *unit = compile(source);
        const std::vector<std::string> texts = sql_texts(&ectx, unit);
        ASSERT_EQ(texts.size(), 1u) << source << "\n" << messages();
        EXPECT_EQ(texts[0], c.text);
        // The database's own parsers take each text: SQLite with the binds as they stand,
        // PostgreSQL with :bN written $N.
        sqlite3_stmt *st = nullptr;
        // SQLite locks no tables or rows: those statements are PostgreSQL's alone.
        if (texts[0].rfind("LOCK", 0) != 0 && texts[0].find("FOR UPDATE") == std::string::npos) {
            EXPECT_EQ(sqlite3_prepare_v2(db, texts[0].c_str(), -1, &st, nullptr), SQLITE_OK) << texts[0] << " "
                                                                                              << sqlite3_errmsg(db);
        }
        sqlite3_finalize(st);
        // Every bind is a number (type 1700), the one that a gap in the numbers leaves too.
        std::string numbered = texts[0];
        int highest = 0;
        for (size_t at = numbered.find(":b"); at != std::string::npos; at = numbered.find(":b", at)) {
            numbered.replace(at, 2, "$");
            highest = std::max(highest, std::atoi(numbered.c_str() + at + 1));
        }
        const std::vector<Oid> types(static_cast<size_t>(highest), 1700);
        PGresult *r = PQprepare(pg.get(), ("cg" + std::to_string(statement++)).c_str(), numbered.c_str(), highest,
                                types.data());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << numbered << " " << PQerrorMessage(pg.get());
        PQclear(r);
    }
    sqlite3_close(db);
}

// The first column of each row the database itself gives for a query, as digits in order.
std::string digits_of_rows(const std::string &kind, const std::filesystem::path &sqlite_file, const std::string &query)
{
    std::string out;
    if (kind == "sqlite") {
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open(sqlite_file.c_str(), &db), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out += reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    TestPgConnection pg = connect_test_postgres();
    EXPECT_NE(pg, nullptr);
    if (!pg)
        return out;
    PGresult *r = PQexec(pg.get(), query.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(pg.get());
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
        out += PQgetvalue(r, i, 0);
    PQclear(r);
    return out;
}

// A LIKE with an escape character reaches the database with its ESCAPE clause, the character
// a literal or a program value bound, and fetches the rows the database gives for the query.
TEST_F(Codegen, ALikeWithAnEscapeCharacterFetchesTheRowsTheDatabaseGives)
{
    const std::string words = table + "_w";
    load_table(upper(words), "create table " + words + " (a number, q varchar2(10));");
    const char *const texts[] = {"a_b", "axb", "10%", "100", "a_%", "ab", "a%"};
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        EXPECT_EQ(h->run("create table " + words + " (a integer, q varchar(10))"), 0) << kind;
        for (size_t i = 0; i < std::size(texts); ++i)
            EXPECT_EQ(h->run("insert into " + words + " values (" + std::to_string(i + 1) + ", '" + texts[i] + "')"), 0);
        h->run("commit");
        const std::string source = "declare\n"
                                   "  e varchar2(1) := '#';\n"
                                   "  cursor c is select a from " + words +
                                   " where q like 'a!_%' escape '!' or q like '%#%' escape e order by a;\n"
                                   "  x number; total number := 0;\n"
                                   "begin\n"
                                   "  open c;\n"
                                   "  loop fetch c into x; exit when c%notfound; total := total * 10 + x; end loop;\n"
                                   "  close c;\n"
                                   "  :result := total;\n"
                                   "end;\n";
        pl_library_unit *unit = compile(source);
        ASSERT_EQ(sql_texts(&ectx, unit),
                  std::vector<std::string>{"SELECT a FROM " + words +
                                           " WHERE q LIKE 'a!_%' ESCAPE '!' OR q LIKE '%#%' ESCAPE :b1 ORDER BY a"})
            << messages();
        const std::string want = digits_of_rows(
            kind, kind == "sqlite" ? folder->path() / "rows.db" : std::filesystem::path(),
            "select a from " + words + " where q like 'a!_%' escape '!' or q like '%#%' escape '#' order by a");
        EXPECT_EQ(want, "1357") << kind;
        EXPECT_EQ(run(unit, 2), (std::vector<std::pair<uint32_t, std::string>>{{1, want}})) << kind << "\n"
                                                                                           << listing(unit);
        EXPECT_EQ(status, PEI_FINISHED) << kind << " " << pending << " " << ectx.internal_error;
        h->run("drop table " + words);
        h->run("drop table " + table);
    }
}

TEST_F(Codegen, AProgramValueNeverNamesATable)
{
    // A name of the FROM list that no block declares is the table's.
    pl_library_unit *unit = compile("declare x number; begin select a into x from t; end;");
    EXPECT_EQ(sql_texts(&ectx, unit), std::vector<std::string>{"SELECT a FROM t"});
    // A program variable where only a table may stand is refused by the analysis, before any
    // text is built: a variable of the table's name hides the table, in a FROM list as in a
    // DML target.
    for (const std::string source : {"declare x number; v number; begin select a into x from v; end;",
                                     "declare x number; t number; begin select a into x from t; end;",
                                     "declare x number; t number; begin select a into x from t where c = t; end;",
                                     "declare t number; begin insert into t values (1); end;",
                                     "declare t number; begin update t set a = 1; end;",
                                     "declare t number; begin delete from t; end;"}) {
        pl_library_unit *u = new_unit("U", 0);
        seen.clear();
        EXPECT_EQ(pcicmp(&ectx, u, source.data(), static_cast<uint32_t>(source.size())), 1) << source;
        EXPECT_EQ(pmc_part(&ectx, u, PMC_PART_CODE), nullptr) << source;
        ASSERT_FALSE(seen.empty()) << source;
        EXPECT_EQ(seen.front().number, 356) << source << "\n" << messages();
    }
    // A host that asks for schema objects first (its flag 28) gets the table.
    ectx.host_flags |= 1u << 28;
    unit = compile("declare x number; t number; begin select a into x from t; end;");
    ectx.host_flags &= ~(1u << 28);
    EXPECT_EQ(sql_texts(&ectx, unit), std::vector<std::string>{"SELECT a FROM t"}) << messages();
}

// Texts past 2048 bytes are written in chunks and copied out whole, also one that ends on a
// chunk's last byte, by a plain append and by one doubling quotes.
TEST_F(Codegen, ALongTextIsCopiedExactly)
{
    for (const int length : {10, 511, 2047, 2048, 2049, 4095, 4096, 6000}) {
        lis_cell_store cells;
        lis_init_free_cells(&ectx, &cells, LIS_CALL_HEAP);
        pun_text_builder b;
        PUNALC(&ectx, &cells, &b);
        pun_init(&b);
        std::string want;
        for (int i = 0; static_cast<int>(want.size()) < length; ++i) {
            if (i % 3 == 0) {
                pun_append_quoted(&b, "ab'c");
                want += "ab''c";
            } else {
                const std::string piece(1 + i % 37, static_cast<char>('a' + i % 26));
                pun_append(&b, piece.c_str());
                want += piece;
            }
        }
        EXPECT_EQ(b.length, static_cast<int32_t>(want.size()));
        std::vector<char> copy(want.size() + 1);
        pun_copy_text(&b, copy.data());
        EXPECT_EQ(std::string(copy.data()), want) << length;
        PUNFRE(&b);
    }
    for (const bool quoted : {false, true}) {
        lis_cell_store cells;
        lis_init_free_cells(&ectx, &cells, LIS_CALL_HEAP);
        pun_text_builder b;
        PUNALC(&ectx, &cells, &b);
        pun_init(&b);
        const std::string first(2040, 'x');
        pun_append(&b, first.c_str());
        if (quoted)
            pun_append_quoted(&b, "''''");
        else
            pun_append(&b, "12345678");
        ASSERT_EQ(b.length, 2048);
        pun_append(&b, "z");
        std::vector<char> copy(2050);
        pun_copy_text(&b, copy.data());
        EXPECT_EQ(std::string(copy.data()), first + (quoted ? std::string(8, '\'') : std::string("12345678")) + "z");
        PUNFRE(&b);
    }
}

TEST_F(Codegen, AUnitTheGeneratorDoesNotTranslateFailsItsCompileAndGetsNoCode)
{
    // A record holding a cursor variable is not translated: the compile fails with 707 naming
    // the construct at its line, the unit gets no m-code, and the machine refuses it.
    seen.clear();
    pl_library_unit *unit = new_unit("U", 0);
    const std::string source = "declare\n  type rc is ref cursor;\n"
                               "  type rr is record (a number, c rc);\n  r rr;\nbegin null; end;";
    EXPECT_EQ(pcicmp(&ectx, unit, source.data(), static_cast<uint32_t>(source.size())), 1);
    ASSERT_EQ(seen.size(), 1u) << messages();
    EXPECT_EQ(seen[0].number, 707);
    EXPECT_EQ(seen[0].line, 3);
    EXPECT_NE(seen[0].text.find("Unsupported construct"), std::string::npos) << seen[0].text;
    EXPECT_EQ(pmc_part(&ectx, unit, PMC_PART_CODE), nullptr);
    EXPECT_EQ(peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0), nullptr);
    EXPECT_EQ(ectx.internal_error, 77113);
    ectx.internal_error = 0;
    ectx.pending_error = 0;
    kgeres(&host.ctx);
}

TEST_F(Codegen, AUnitCompiledAgainKeepsNoCodeOfItsEarlierText)
{
    pl_library_unit *unit = new_unit("U", 0);
    const std::string first = "begin :x := 1; end;",
                      second = "declare type rc is ref cursor; type rr is record (a number, c rc); r rr; begin null; end;";
    ASSERT_EQ(pcicmp(&ectx, unit, first.data(), static_cast<uint32_t>(first.size())), 0) << messages();
    ASSERT_NE(pmc_part(&ectx, unit, PMC_PART_CODE), nullptr);
    ASSERT_EQ(pcicmp(&ectx, unit, second.data(), static_cast<uint32_t>(second.size())), 1) << messages();
    EXPECT_EQ(pmc_part(&ectx, unit, PMC_PART_CODE), nullptr);
    EXPECT_EQ(pmc_part(&ectx, unit, PMC_PART_DESCRIPTOR), nullptr);
}

TEST_F(Codegen, ASessionWithoutStandardGeneratesNothing)
{
    // The session's STANDARD under another name is no STANDARD.
    static char other[] = "STANDARD2";
    char *const name = standard->name;
    standard->name = other;
    pl_library_unit *unit = new_unit("U", 0);
    const std::string source = "begin null; end;";
    EXPECT_EQ(pcicmp(&ectx, unit, source.data(), static_cast<uint32_t>(source.size())), 1);
    EXPECT_EQ(ectx.internal_error, 55006);
    EXPECT_EQ(pmc_part(&ectx, unit, PMC_PART_CODE), nullptr);
    standard->name = name;
    ectx.internal_error = 0;
    ectx.pending_error = 0;
    kgeres(&host.ctx);
}

TEST_F(Codegen, PagesCloseWithABranchToTheNextPage)
{
    // Enough statements for three pages: every page but the last ends in a 7-byte BRNCH to the
    // next page's first byte, and the code runs across them.
    std::string source = "declare t number := 0; begin ";
    for (int i = 0; i < 300; ++i)
        source += "t := t + 1; ";
    source += ":r := t; end;";
    pl_library_unit *unit = compile(source);
    const pl_part_ref *code = pmc_part(&ectx, unit, PMC_PART_CODE);
    ASSERT_NE(code, nullptr);
    ASSERT_GT(code->size, 2u * PMC_PAGE_SIZE);
    EXPECT_EQ(pmc_check(&ectx, unit, nullptr), 0u);
    std::vector<uint8_t> starts(code->size);
    ASSERT_EQ(pmc_check(&ectx, unit, starts.data()), 0u);
    const uint8_t *bytes = static_cast<const uint8_t *>(code->data);
    for (uint32_t page = PMC_PAGE_SIZE; page < code->size; page += PMC_PAGE_SIZE) {
        // The zero bytes that fill the page behind the BRNCH read as BREAKs.
        uint32_t last = page - 1;
        while (!starts[last] || bytes[last] == PMC_BREAK)
            --last;
        EXPECT_EQ(bytes[last], PMC_BRNCH) << page;
        EXPECT_LE(last + 7, page) << page;
        int32_t d = 0;
        std::memcpy(&d, bytes + last + 2, 4);
        EXPECT_EQ(last + static_cast<uint32_t>(d), page);
        for (uint32_t i = last + 7; i < page; ++i)
            EXPECT_EQ(bytes[i], 0) << i;
    }
    EXPECT_EQ(result_of(source), "300");
}

TEST_F(Codegen, AUnitHoldsAtMost65535Frames)
{
    for (const uint32_t frames : {65535u, 65536u}) {
        pdt_generation_state gen;
        gen.ectx = &ectx;
        for (uint32_t i = 0; i < frames; ++i) {
            gen.frames.push_back(std::make_unique<pdt::frame>());
            gen.frames.back()->number = i;
        }
        pdt_emission_state *emit = nullptr;
        ectx.internal_error = 0;
        const int code = raised([&] { pdt_gen_block(&ectx, &gen, &emit); });
        EXPECT_EQ(ectx.internal_error, frames == 65535 ? 0 : 76121) << frames;
        EXPECT_EQ(code != 0, frames == 65536) << frames;
        pdt_free_states(nullptr, emit);
        ectx.internal_error = 0;
        ectx.pending_error = 0;
        seen.clear();
    }
}

TEST_F(Codegen, AnAnonymousBlockIsEnteredThroughTheHostVariableFrameWhenItHasBinds)
{
    struct Case {
        const char *source;
        std::vector<std::string> frames;
        const char *result;
    } cases[] = {
        {"begin null; end;", {"PKG INIT", "<anonymous>"}, "nothing"},
        {"declare procedure p is begin null; end; begin :x := 1; p; end;",
         {"PKG INIT", "<host variable frame>", "<anonymous>", "p"}, "1"},
        {"create procedure q is begin :x := 2; end;", {"PKG INIT", "<host variable frame>", "q"}, "2"},
    };
    for (const Case &c : cases) {
        pl_library_unit *unit = compile(c.source);
        pcpcas(&ectx, unit, nullptr, nullptr, 0);
        pdt_generation_state *gen = nullptr;
        EXPECT_EQ(raised([&] { pdt_gen_comp_unit(&ectx, pl_udp(&ectx, unit), &gen); }), 0) << c.source;
        std::vector<std::string> names;
        for (uint32_t i = 0; gen && i < gen->frames.size(); ++i) {
            names.push_back(gen->frames[i]->name);
            EXPECT_EQ(gen->frames[i]->number, i) << c.source;
        }
        pdt_free_states(gen, nullptr);
        pcpcac(&ectx, unit, 0, nullptr, 0);
        EXPECT_EQ(names, c.frames) << c.source;
        // The unit's entry is frame 1's, whichever frame that is.
        const auto got = run(unit, 2);
        EXPECT_EQ(got.empty() ? std::string("nothing") : got[0].second, c.result) << c.source << "\n" << listing(unit);
        EXPECT_EQ(status, PEI_FINISHED) << c.source;
    }
}

// A unit's listing as its lines.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("U: ", 0) == 0)
            out.push_back(line.substr(3));
    return out;
}

TEST_F(Codegen, TheListingShowsTheShapeOfEachConstruct)
{
    struct Case {
        const char *source;
        std::vector<std::string> want;   // instructions as listed, after the block's ENTER
    } cases[] = {
        // A FOR loop takes its bounds once, tests them once before the first round, and then
        // once a round after the body: another round steps the index first.
        {"begin for i in 1..3 loop null; end loop; end;",
         {"MOVI     DS+32 =1=, FP+68", "MOVI     DS+40 =3=, FP+76", "CMP3I    FP+68, FP+76, PC+33 =00066:=",
          "BRGT     PC+62 =00114:=", "BRNCH    PC+29 =00088:=", "RASIX    6502", "ADDI     FP+68, DS+32 =1=, FP+68",
          "CMP3I    FP+68, FP+76, PC+26 =00114:=", "BRNEG    PC-38 =00069:=", "RET    "}},
        {"begin for i in reverse 1..3 loop null; end loop; end;",
         {"MOVI     DS+32 =3=, FP+68", "MOVI     DS+40 =1=, FP+76", "CMP3I    FP+68, FP+76, PC+33 =00066:=",
          "BRNEG    PC+62 =00114:=", "BRNCH    PC+29 =00088:=", "RASIX    6502", "SUBI     FP+68, DS+40 =1=, FP+68",
          "CMP3I    FP+68, FP+76, PC+26 =00114:=", "BRGT     PC-38 =00069:=", "RET    "}},
        // A compare with NULL is one branch to the null outcome; equal literals share a constant;
        // a compare and its branch are two instructions, the branch taken when the compare
        // fails, the THEN part falling through.
        {"declare a binary_integer; begin if a = null then a := 7; end if; if a < 7 then a := 7; end if; end;",
         {"MOVI     DS+32 =NULL=, FP+68", "BRNCH    PC+20 =00040:=", "MOVI     DS+40 =7=, FP+68",
          "CMP3I    FP+68, DS+40 =7=, PC+39 =00079:=", "BRGE     PC+20 =00079:=", "MOVI     DS+40 =7=, FP+68",
          "RET    "}},
        // IS NULL branches away when the value is not null (flag 4); a BOOLEAN is tested, its
        // null going to the null outcome and FALSE branching away.
        {"declare a binary_integer; begin if a is null then a := 7; end if; end;",
         {"MOVI     DS+32 =NULL=, FP+68", "TSTN     FP+68, TRUE, PC+27 =00047:=", "MOVI     DS+40 =7=, FP+68",
          "RET    "}},
        {"declare b boolean; n binary_integer; begin if b then n := 1; end if; end;",
         {"MOVI     DS+32 =NULL=, FP+68", "MOVI     DS+32 =NULL=, FP+76", "TSTB     FP+68, PC+33 =00066:=",
          "BRZER    PC+20 =00066:=", "MOVI     DS+40 =1=, FP+76", "RET    "}},
        // A handler ends by clearing its exception, then goes on after its block.
        {"declare e exception; begin begin raise e; exception when e then raise; end; raise value_error; end;",
         {"RASUX    0, 3", "BRNCH    PC+9 =00021:=", "RASRX  ", "CLREX  ", "RASIX    6502", "RET    "}},
        // Exceptions are numbered from 3, in the order they are declared.
        {"declare a exception; b exception; begin raise b; end;", {"RASUX    0, 4", "RET    "}},
        // A store into an integer subtype 1 .. 10 is the seven-instruction range check and its
        // MOVI (the declaration's null moves through it too).
        {"declare subtype small is binary_integer range 1 .. 10; y small; begin y := 5; end;",
         {"CMP3I    DS+32 =NULL=, DS+40 =1=, PC+58 =00065:=", "BRGE     PC+10 =00036:=", "RASIX    6502",
          "CMP3I    DS+32 =NULL=, DS+48 =10=, PC+29 =00065:=", "BRLE     PC+10 =00065:=", "RASIX    6502",
          "MOVI     DS+32 =NULL=, FP+68", "CMP3I    DS+56 =5=, DS+40 =1=, PC+58 =00136:=", "BRGE     PC+10 =00107:=",
          "RASIX    6502", "CMP3I    DS+56 =5=, DS+48 =10=, PC+29 =00136:=", "BRLE     PC+10 =00136:=", "RASIX    6502",
          "MOVI     DS+56 =5=, FP+68", "RET    "}},
        // A store into a NOT NULL target tests the value, raises 6502 when it is null, then moves.
        {"declare a binary_integer not null := 1; b binary_integer; begin a := b; end;",
         {"MOVI     DS+32 =1=, FP+68", "MOVI     DS+40 =NULL=, FP+76", "TSTN     FP+76, TRUE, PC+17 =00050:=",
          "RASIX    6502", "MOVI     FP+76, FP+68", "RET    "}},
        // Two CHAR operands compare blank-padded (flags 32); two VARCHAR2 ones do not.
        {"declare a char(5); b char(5); begin if a = b then null; end if; end;",
         {"MOVC     DS+32 =NULL=, DS+40 =5=, FALSE, FP+68", "MOVC     DS+32 =NULL=, DS+40 =5=, FALSE, FP+80",
          "CMP4C    FP+68, FP+80, 32 ='\\020'=, PC+27 =00074:=", "BRNE     PC+7 =00074:=", "RET    "}},
        {"declare a varchar2(5); b varchar2(5); begin if a = b then null; end if; end;",
         {"MOVC     DS+32 =NULL=, DS+40 =5=, FALSE, FP+68", "MOVC     DS+32 =NULL=, DS+40 =5=, FALSE, FP+80",
          "CMP4C    FP+68, FP+80, 0 ='\\000'=, PC+27 =00074:=", "BRNE     PC+7 =00074:=", "RET    "}},
        // Tables of one element type share a signature; a block's tables are dropped when it ends.
        {"declare type t is table of number index by binary_integer; type u is table of number index by binary_integer;\n"
         "  type v is table of varchar2(10) index by binary_integer; a t; b u; c v; begin null; end;",
         {"CRTX     FP+68, DS+32 =26=, DS+40 =NULL=, FP+68", "CRTX     FP+96, DS+32 =26=, DS+40 =NULL=, FP+96",
          "CRTX     FP+124, DS+64 =14=, DS+72 =NULL=, FP+124", "DRPX     FP+124", "DRPX     FP+96", "DRPX     FP+68",
          "RET    "}},
        // A range test whose false and null outcomes are one block is two compares, each failing
        // there; a NOT IN list of two likewise, each equal value failing, a different one going on.
        {"declare n binary_integer := 2; k binary_integer; begin if n between 1 and 3 then k := 1; end if; end;",
         {"MOVI     DS+32 =2=, FP+68", "MOVI     DS+40 =NULL=, FP+76", "CMP3I    FP+68, DS+48 =1=, PC+65 =00098:=",
          "BRNEG    PC+46 =00098:=", "CMP3I    FP+68, DS+56 =3=, PC+39 =00098:=", "BRGT     PC+20 =00098:=",
          "MOVI     DS+48 =1=, FP+76", "RET    "}},
        {"declare n binary_integer := 2; k binary_integer; begin if n not in (1, 2) then k := 1; end if; end;",
         {"MOVI     DS+32 =2=, FP+68", "MOVI     DS+40 =NULL=, FP+76", "CMP3I    FP+68, DS+48 =1=, PC+65 =00098:=",
          "BRZER    PC+46 =00098:=", "CMP3I    FP+68, DS+32 =2=, PC+39 =00098:=", "BRZER    PC+20 =00098:=",
          "MOVI     DS+48 =1=, FP+76", "RET    "}},
        // A call of the unit's own procedure is a CALL to its frame's ENTER.
        {"declare procedure p is begin null; end; begin p; end;",
         {"CALL     PC+8 =00015:=", "RET    ", "ENTER    68, 1", "RET    "}},
        // The callee keeps the values its IN OUT parameters came in with: storage set up on the
        // frame stack (GRWM, GRWC for a text, one per field of a record), the incoming values
        // copied there; an OUT parameter starts null; an exception leaving it puts the kept
        // values back and is raised again.
        {"declare type pair is record (n number, t char(3)); q pair; k binary_integer;\n"
         "  procedure p(a out binary_integer, r in out pair) is begin null; end; begin p(k, q); end;",
         {"MOVN     DS+32 =NULL=, DS+60 =126=, DS+68 =-127=, FP+112", "MOVC     DS+76 =NULL=, DS+84 =3=, TRUE, FP+140",
          "MOVI     DS+76 =NULL=, FP+148", "MOVI     DS+76 =NULL=, FP+68", "MOVN     FP+112, DS+60 =126=, DS+68 =-127=, FP+76",
          "MOVC     FP+140, DS+84 =3=, TRUE, FP+104", "CALL     PC+66 =00189:=", "MOVI     FP+68, FP+148",
          "MOVN     FP+76, DS+60 =126=, DS+68 =-127=, FP+112", "MOVC     FP+104, DS+84 =3=, TRUE, FP+140", "RET    ",
          "ENTER    76, 1", "MOVI     DS+76 =NULL=, AP+68", "GRWM     SP, DS+100 =26=, FP+68", "GRWC     SP, DS+84 =3=, FP+72",
          "MOVN     AP+76, DS+60 =126=, DS+68 =-127=, FP[68]", "MOVC     AP+104, DS+84 =3=, TRUE, FP[72]", "RET    ",
          "MOVN     FP[68], DS+60 =126=, DS+68 =-127=, AP+76", "MOVC     FP[72], DS+84 =3=, TRUE, AP+104", "RASRX  "}},
    };
    for (const Case &c : cases) {
        pl_library_unit *unit = compile(c.source);
        std::vector<std::string> got = lines_of(listing(unit));
        // Byte 0 is a BREAK; the block's frame starts at 1 with its ENTER.
        ASSERT_GE(got.size(), 2u) << c.source;
        EXPECT_EQ(got[0], "00000: BREAK  ") << c.source;
        EXPECT_EQ(got[1].substr(0, 14), "00001: ENTER  ") << c.source;
        std::vector<std::string> body;
        for (size_t i = 2; i < got.size(); ++i)
            body.push_back(got[i].substr(7));
        EXPECT_EQ(body, c.want) << c.source << "\n" << listing(unit);
    }
}

// The 32-bit word of the unit's code descriptor at a byte offset.
uint32_t descriptor_word(psi_engine_context *ectx, pl_library_unit *unit, uint32_t at)
{
    const pl_part_ref *d = pmc_part(ectx, unit, PMC_PART_DESCRIPTOR);
    uint32_t w = 0;
    if (d && at + 4 <= d->size)
        std::memcpy(&w, static_cast<const uint8_t *>(d->data) + at, 4);
    return w;
}

} // namespace

TEST_F(Codegen, AnIndexTableIsCreatedWithTheEntryTypeSignatureOfItsElement)
{
    // The signature CRTX names (the listing's DS+40 and DS+72 above): magic, check word, field
    // count, element code and extra; a record's fields follow with their offsets.
    struct Case {
        const char *element;
        std::vector<uint32_t> words;   // from word 2 on
    } cases[] = {
        {"number", {0, 2, 0, 0}},
        {"varchar2(10)", {0, 1, 10, 0}},
        {"char(4)", {0, 96, 4, 0}},
        {"date", {0, 12, 0, 0}},
        {"binary_integer", {0, 3, 0, 0}},
        {"r", {2, 250, 32, 0, 3, 0, 0, 1, 20, 8}},
    };
    for (const Case &c : cases) {
        pl_library_unit *unit = compile(std::string("declare type r is record (n binary_integer, s varchar2(20));\n"
                                                    "  type t is table of ") + c.element +
                                        " index by binary_integer; a t; begin null; end;");
        std::vector<std::string> got = lines_of(listing(unit));
        ASSERT_GE(got.size(), 3u) << c.element;
        const size_t ds = got[2].find("DS+", got[2].find("DS+") + 3);
        ASSERT_NE(ds, std::string::npos) << got[2];
        const uint32_t at = static_cast<uint32_t>(std::stoul(got[2].substr(ds + 3)));
        EXPECT_EQ(descriptor_word(&ectx, unit, at), 0x6f0ee685u) << c.element;
        std::vector<uint32_t> words;
        uint32_t check = 97169;
        for (size_t i = 0; i < c.words.size(); ++i) {
            const uint32_t w = descriptor_word(&ectx, unit, at + 8 + 4 * static_cast<uint32_t>(i));
            words.push_back(w);
            for (int b = 0; b < 4; ++b)
                check = (check ^ static_cast<uint32_t>(static_cast<int8_t>(w >> (8 * b)))) * 17u;
        }
        EXPECT_EQ(words, c.words) << c.element;
        EXPECT_EQ(descriptor_word(&ectx, unit, at + 4), check) << c.element;
    }
    // With its signature the table still runs as before.
    EXPECT_EQ(result_of("declare type r is record (n binary_integer, s varchar2(20));\n"
                        "  type t is table of r index by binary_integer; a t; b t;\n"
                        "  x r; begin a(3).n := 4; a(3).s := 'x'; b := a; x := b(3); :r := x.n || x.s || b.count; end;"),
              "'4x1'") << messages();
}

TEST_F(Codegen, ATextTargetWithoutALengthIsFetchedAtTheLongestColumnOfItsType)
{
    // A parameter without a length: 255 bytes for a CHAR, 2000 for a VARCHAR2.
    for (const auto &c : {std::make_pair("char", "=255="), std::make_pair("varchar2", "=2000=")}) {
        pl_library_unit *unit = compile(std::string("declare procedure p (s out ") + c.first +
                                        ") is begin select q into s from t where a = 1; end; begin null; end;");
        std::string defines;
        for (const std::string &line : lines_of(listing(unit)))
            if (line.find("DEFNC") != std::string::npos)
                defines += line.substr(7) + "\n";
        EXPECT_NE(defines.find(c.second), std::string::npos) << c.first << "\n" << defines;
    }
}

TEST_F(Codegen, ALongChainOfOperatorsCompilesInTimeAlongItsLength)
{
    // Each operator's operands are typed once: forty of them compile at once (asking twice
    // per operator would take 2 to the 40th steps), and the sum comes out.
    std::string sum = "0.5";
    for (int i = 1; i <= 40; ++i)
        sum += " + " + std::to_string(i);
    EXPECT_EQ(result_of("begin :r := " + sum + "; end;"), "820.5") << messages();
}

TEST_F(Codegen, AHandlerOfAnErrorPast65534IsWrittenAs665)
{
    // The exception table's entry: 665, the number's high half as the unit, the whole number
    // as the exception number; the machine still takes the error there.
    const std::string source = "declare e exception; pragma exception_init(e, -100000);\n"
                               "  t number := 1; begin begin raise e; exception when e then t := 2; end; :r := t; end;";
    pl_library_unit *unit = compile(source);
    const uint32_t count = descriptor_word(&ectx, unit, 12), at = descriptor_word(&ectx, unit, 16);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(descriptor_word(&ectx, unit, at), 665u | (100000u >> 16) << 16);
    EXPECT_EQ(descriptor_word(&ectx, unit, at + 4), 100000u);
    EXPECT_EQ(result_of(source), "2") << messages() << listing(unit);
}

TEST_F(Codegen, ACursorVariableIsOpenedForAQueryFetchedThroughACopyAndClosed)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        // The bind takes its value when the variable is opened; a copy is the same cursor; a
        // procedure opens its OUT formal for its caller, and the block's end closes what is
        // left open.
        const std::string source = "declare\n"
                                   "  type rc is ref cursor;\n"
                                   "  c rc; d rc; e rc;\n"
                                   "  lo number := 1;\n"
                                   "  x number; y number; total number := 0; state number := 0;\n"
                                   "  procedure opened(r in out rc, k in number) is\n"
                                   "  begin\n"
                                   "    open r for select a * k from " + table + " order by a desc;\n"
                                   "  end;\n"
                                   "begin\n"
                                   "  if c%isopen then state := 9; end if;\n"
                                   "  open c for select a from " + table + " where a > lo order by a;\n"
                                   "  lo := 5;\n"
                                   "  if c%isopen then state := 1; end if;\n"
                                   "  d := c;\n"
                                   "  loop fetch d into x; exit when d%notfound; total := total * 10 + x; end loop;\n"
                                   "  state := state * 10 + c%rowcount;\n"
                                   "  close c;\n"
                                   "  if not c%isopen then state := state * 10 + 7; end if;\n"
                                   "  open c for select a * 2 from " + table + " where a = lo - 4;\n"
                                   "  fetch c into x;\n"
                                   "  opened(e, 100);\n"
                                   "  fetch e into y;\n"
                                   "  :result := state * 1000000 + total * 10000 + x * 1000 + y;\n"
                                   "end;\n";
        pl_library_unit *unit = compile(source);
        EXPECT_EQ(run(unit, 2), (std::vector<std::pair<uint32_t, std::string>>{{1, "127232300"}}))
            << kind << "\n" << messages() << listing(unit);
        EXPECT_EQ(status, PEI_FINISHED) << kind << " " << pending << " " << ectx.internal_error;
        EXPECT_EQ(h->variable_opens, 3) << kind;
        EXPECT_TRUE(h->cursors.empty()) << kind;
        h->run("drop table " + table);
    }
    auto h = host_for("sqlite");
    ASSERT_NE(h, nullptr);
    // A cursor assigned out of the procedure that opened it outlives the procedure's frame.
    EXPECT_EQ(result_of("declare type rc is ref cursor; w rc; x number;\n"
                        "  procedure inner is v rc; begin open v for select a from " + table + " order by a; w := v; end;\n"
                        "begin inner; fetch w into x; fetch w into x; :r := x; end;"),
              "2") << messages();
    EXPECT_TRUE(h->cursors.empty());
    // Opened again without a close: the new query's rows, into the new fetch's targets.
    EXPECT_EQ(result_of("declare type rc is ref cursor; c rc; x number; y number; begin\n"
                        "  open c for select a from " + table + " where a = 1; fetch c into x;\n"
                        "  open c for select a * 10 from " + table + " where a = 2; fetch c into y;\n"
                        "  :r := x * 1000 + y; end;"),
              "1020") << messages();
    // The database keeps the places the columns were first defined at: fetches into other
    // targets still each get their own row, which an integer target before them does not
    // narrow.
    EXPECT_EQ(result_of("declare type rc is ref cursor; c rc; i binary_integer; n number; begin\n"
                        "  open c for select a + 0.5 from " + table + " order by a; fetch c into i; fetch c into n;\n"
                        "  close c; :r := i * 10 + n; end;"),
              "22.5") << messages();
    EXPECT_EQ(result_of("declare cursor c is select a + 0.5 from " + table + " order by a; i binary_integer; n number; "
                        "begin open c; fetch c into i; fetch c into n; close c; :r := i * 10 + n; end;"),
              "22.5") << messages();
    EXPECT_EQ(result_of("declare type rc is ref cursor; c rc; x number; y number; z varchar2(5); begin\n"
                        "  open c for select a from " + table + " order by a; fetch c into x; fetch c into y;\n"
                        "  fetch c into z; close c; :r := x * 100 + y * 10 + z; end;"),
              "123") << messages();
    // Fetching from a variable that holds no cursor, or past the columns it was opened for.
    const std::string head = "declare type rc is ref cursor; c rc; x number; y number; begin ";
    EXPECT_EQ(result_of(head + "fetch c into x; end;"), "error 1001");
    EXPECT_EQ(result_of(head + "open c for select a from " + table + "; fetch c into x, y; end;"), "error 1001");
    EXPECT_EQ(result_of(head + "close c; end;"), "error 1001");
    EXPECT_TRUE(h->cursors.empty());
    h->run("drop table " + table);
}

TEST_F(Codegen, ACursorVariableIsDeclaredAssignedAndPassedWithoutACursor)
{
    // A REF CURSOR type's variables start without a cursor; one assigned to another and
    // passed IN OUT to a procedure of the unit keeps the unit running to its end.
    EXPECT_EQ(result_of("declare\n  type rc is ref cursor;\n  c rc;\n  d rc;\n  n binary_integer := 1;\n"
                        "  procedure pass(x in out rc, m in out binary_integer) is\n  begin\n    m := m + 1;\n  end;\n"
                        "begin\n  d := c;\n  pass(d, n);\n  :r := n;\nend;"),
              "2")
        << messages();
    // pass's signature: format 2, and its cursor formal a word of type 102, a cell of 8 bytes
    // (the indicator, then the cursor record's address), IN OUT.
    pl_library_unit *unit = compile("declare\n  type rc is ref cursor;\n"
                                    "  procedure pass(x in out rc, m in binary_integer) is\n  begin\n    null;\n  end;\n"
                                    "begin\n  null;\nend;");
    const pl_part_ref *entries = pmc_part(&ectx, unit, PMC_PART_ENTRIES);
    const pl_part_ref *desc = pmc_part(&ectx, unit, PMC_PART_DESCRIPTOR);
    ASSERT_TRUE(entries && desc);
    const uint8_t *d = static_cast<const uint8_t *>(desc->data);
    auto word = [&](uint32_t at) { return static_cast<uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24); };
    std::vector<std::string> seen_formats;
    for (uint32_t n = 1; 12 * n <= entries->size; ++n) {
        const uint8_t *e = static_cast<const uint8_t *>(entries->data) + 12 * (n - 1) + 8;
        const uint32_t record = static_cast<uint32_t>(e[0] | e[1] << 8 | e[2] << 16 | e[3] << 24);
        if (!record)
            continue;
        const uint32_t block = word(record + 12);
        const uint32_t length = static_cast<uint32_t>(d[block + 4] | d[block + 5] << 8);
        const std::string name(reinterpret_cast<const char *>(d + block + 8), length);
        const uint32_t words = block + 8 + ((length + 3) & ~3u);
        std::string one = name + " " + std::to_string(word(block));
        for (uint32_t i = 3; i < word(words + 4); ++i) {
            const uint32_t w = word(words + 4 * i);
            one += " " + std::to_string(w >> 24) + "/" + std::to_string((w >> 4) & 0xfffff) + "/" + std::to_string(w & 15);
        }
        seen_formats.push_back(one);
    }
    EXPECT_EQ(seen_formats, (std::vector<std::string>{"PKG INIT 1", "<anonymous> 1", "pass 2 102/8/3 3/8/1"}));
    // Records and index tables of cursor variables are not translated: 707 at their line.
    for (const std::string &type : {std::string("record (c rc)"), std::string("table of rc index by binary_integer")}) {
        seen.clear();
        pl_library_unit *refused = new_unit("U", 0);
        const std::string source = "declare\n  type rc is ref cursor;\n  type holder is " + type + ";\nbegin\n  null;\nend;";
        EXPECT_EQ(pcicmp(&ectx, refused, source.data(), static_cast<uint32_t>(source.size())), 1) << type;
        ASSERT_EQ(seen.size(), 1u) << messages();
        EXPECT_EQ(seen[0].number, 707) << messages();
        EXPECT_EQ(seen[0].line, 3) << type;
        ectx.internal_error = 0;
        ectx.pending_error = 0;
        kgeres(&host.ctx);
    }
}

TEST_F(Codegen, APackageKeepsItsStateFromCallToCallOfARun)
{
    compile_unit("COUNTER", "create package counter is procedure bump(n number); function total return number; end;");
    compile_unit("COUNTER", "create package body counter is t number := 0; calls binary_integer := 0;\n"
                            "  procedure bump(n number) is begin t := t + n; calls := calls + 1; end;\n"
                            "  function total return number is begin return t * 100 + calls; end;\n"
                            "begin t := 10; end;");
    EXPECT_EQ(result_of("begin counter.bump(5); counter.bump(7); :r := counter.total; end;"), "2202") << messages();
    // Another unit's subprogram is entered through its package's instantiation, bound first;
    // the unit's own through CALL.
    const std::string code = listing(compile("declare procedure own is begin null; end; begin own; counter.bump(1); end;"));
    EXPECT_NE(code.find("INSTB    2, 0\nU: 00"), std::string::npos) << code;
    EXPECT_NE(code.find("XCAL     2, 2\n"), std::string::npos) << code;
    EXPECT_NE(code.find("CALL     PC+"), std::string::npos) << code;
}

TEST_F(Codegen, StandardAndPlitblmCompileWithNoSignaturesForStandardsEntries)
{
    // One entry for the package's own frame and one per subprogram its specification declares:
    // STANDARD's built-ins have no code and no signature records; PLITBLM's have records.
    auto records = [&](pl_library_unit *unit) {
        const pl_part_ref *entries = pmc_part(&ectx, unit, PMC_PART_ENTRIES);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t at = 0; entries && at + 12 <= entries->size; at += 12) {
            uint32_t offset, signature;
            std::memcpy(&offset, static_cast<const uint8_t *>(entries->data) + at, 4);
            std::memcpy(&signature, static_cast<const uint8_t *>(entries->data) + at + 8, 4);
            out.push_back({offset, signature});
        }
        return out;
    };
    const auto standard_entries = records(standard);
    ASSERT_GT(standard_entries.size(), 150u);
    for (size_t i = 1; i < standard_entries.size(); ++i)
        EXPECT_EQ(standard_entries[i], std::make_pair(0u, 0u)) << i;
    const auto methods = records(plitblm);
    ASSERT_EQ(methods.size(), 10u);
    for (size_t i = 0; i < methods.size(); ++i)
        EXPECT_NE(methods[i].second, 0u) << i;
}

TEST_F(Codegen, ASpecificationsVariablesAreReadAndWrittenByItsBodyAndByOtherUnits)
{
    compile_unit("ACCOUNT", "create package account is balance number := 100; owner varchar2(20) := 'nobody';\n"
                            "  procedure deposit(amount number); end;");
    compile_unit("ACCOUNT", "create package body account is deposits binary_integer := 0;\n"
                            "  procedure deposit(amount number) is begin balance := balance + amount; deposits := deposits + 1;\n"
                            "    owner := 'deposits ' || deposits; end;\n"
                            "end;");
    EXPECT_EQ(result_of("begin account.deposit(5); account.balance := account.balance * 2; account.deposit(1);\n"
                        "  :r := account.owner || ' ' || account.balance; end;"),
              "'deposits 2 211'") << messages();
}

// The corpus of whole units: packages with state, OUT parameters, loops, exceptions, records,
// index tables, text, number and date functions, queries. Each unit's result is compared with
// the same computation in PL/pgSQL; a unit with SQL (its table written {T}, holding the rows
// 1, 2 and 3) runs over SQLite and over PostgreSQL.
TEST_F(Codegen, EachCorpusUnitGivesWhatItsTwinInPlpgsqlGivesOverBothDatabases)
{
    struct Package {
        const char *name, *spec, *body;
    };
    struct Case {
        std::vector<Package> packages;
        std::string unit, twin;
        bool text = false, sql = false;
    } cases[] = {
        // A package's running statistics, kept from call to call.
        {{{"STAT1", "create package stat1 is procedure add(v number); function mean return number;\n"
                    "  function count_of return binary_integer; end;",
           "create package body stat1 is s number := 0; n binary_integer := 0;\n"
           "  procedure add(v number) is begin s := s + v; n := n + 1; end;\n"
           "  function mean return number is begin return s / n; end;\n"
           "  function count_of return binary_integer is begin return n; end; end;"}},
         "begin for i in 1..10 loop stat1.add(i * i); end loop; :r := stat1.mean * 100 + stat1.count_of; end;",
         "declare s numeric := 0; n int := 0; begin for i in 1..10 loop s := s + i * i; n := n + 1; end loop;\n"
         "  return trim_scale(s / n * 100 + n); end"},
        // A public variable that the body's initialisation sets, read between calls.
        {{{"SEQ1", "create package seq1 is next_value number := 0; function nextval return number; end;",
           "create package body seq1 is function nextval return number is begin next_value := next_value + 1;\n"
           "  return next_value; end; begin next_value := 100; end;"}},
         "declare a number; b number; begin a := seq1.nextval; b := seq1.nextval; :r := a + b * 10 + seq1.next_value * 100; end;",
         "declare nv int := 100; a int; b int; begin nv := nv + 1; a := nv; nv := nv + 1; b := nv;\n"
         "  return a + b * 10 + nv * 100; end"},
        // OUT and IN OUT parameters of a package's procedures.
        {{{"ARITH1", "create package arith1 is procedure divmod(a number, b number, q out number, r out number);\n"
                     "  procedure twice(x in out number); end;",
           "create package body arith1 is procedure divmod(a number, b number, q out number, r out number) is\n"
           "  begin q := trunc(a / b); r := a - trunc(a / b) * b; end;\n"
           "  procedure twice(x in out number) is begin x := x * 2; end; end;"}},
         "declare q number; m number; begin arith1.divmod(47, 5, q, m); arith1.twice(q); arith1.twice(q); :r := q * 100 + m; end;",
         "declare q int; m int; begin q := 47 / 5; m := 47 % 5; q := q * 4; return q * 100 + m; end"},
        // Texts in and out of a package.
        {{{"TEXT1", "create package text1 is function greet(n varchar2) return varchar2; last_name varchar2(30); end;",
           "create package body text1 is greeted binary_integer := 0;\n"
           "  function greet(n varchar2) return varchar2 is begin greeted := greeted + 1; last_name := n;\n"
           "    return 'hello ' || n || ' #' || greeted; end; end;"}},
         "declare s varchar2(100); begin s := text1.greet('ann'); s := s || ', ' || text1.greet('bob'); :r := s || ' ' || text1.last_name; end;",
         "begin return 'hello ann #1' || ', ' || 'hello bob #2' || ' ' || 'bob'; end", true},
        // An exception raised inside a package reaches its caller's handler, the package's
        // state as it was when it was raised.
        {{{"SAFE1", "create package safe1 is function ratio(a number, b number) return number; calls number := 0; end;",
           "create package body safe1 is function ratio(a number, b number) return number is\n"
           "  begin calls := calls + 1; return a / b; end; end;"}},
         "declare t number := 0; begin for i in -2..2 loop begin t := t + safe1.ratio(12, i);\n"
         "  exception when zero_divide then t := t + 1000; end; end loop; :r := t + safe1.calls * 10000; end;",
         "declare t numeric := 0; c int := 0; begin for i in -2..2 loop begin c := c + 1; t := t + 12 / i;\n"
         "  exception when division_by_zero then t := t + 1000; end; end loop; return trim_scale(t + c * 10000); end"},
        // A package that calls another package.
        {{{"INNER1", "create package inner1 is function sq(n number) return number; used number := 0; end;",
           "create package body inner1 is function sq(n number) return number is begin used := used + 1; return n * n; end; end;"},
          {"OUTER1", "create package outer1 is function sum_sq(n binary_integer) return number; end;",
           "create package body outer1 is function sum_sq(n binary_integer) return number is s number := 0;\n"
           "  begin for i in 1..n loop s := s + inner1.sq(i); end loop; return s; end; end;"}},
         "begin :r := outer1.sum_sq(4) * 100 + inner1.used; end;",
         "declare s int := 0; u int := 0; begin for i in 1..4 loop s := s + i * i; u := u + 1; end loop; return s * 100 + u; end"},
        // A body's private function and its initialisation's loop.
        {{{"FACT1", "create package fact1 is function f(n binary_integer) return number; end;",
           "create package body fact1 is f5 number; function mult(a number, b number) return number is begin return a * b; end;\n"
           "  function f(n binary_integer) return number is r number := 1; begin for i in 1..n loop r := mult(r, i); end loop;\n"
           "    return r + f5; end;\n"
           "begin f5 := 1; for i in 1..5 loop f5 := f5 * i; end loop; end;"}},
         "begin :r := fact1.f(6) * 1000 + fact1.f(3); end;",
         "declare f5 int := 1; a int := 1; b int := 1; begin for i in 1..5 loop f5 := f5 * i; end loop;\n"
         "  for i in 1..6 loop a := a * i; end loop; for i in 1..3 loop b := b * i; end loop;\n"
         "  return (a + f5) * 1000 + b + f5; end"},
        // A package's date state.
        {{{"CAL1", "create package cal1 is procedure advance(days number); function today return varchar2; end;",
           "create package body cal1 is d date := to_date('2024-02-27', 'YYYY-MM-DD');\n"
           "  procedure advance(days number) is begin d := d + days; end;\n"
           "  function today return varchar2 is begin return to_char(d, 'YYYY-MM-DD'); end; end;"}},
         "begin cal1.advance(1); cal1.advance(2); :r := cal1.today; end;",
         "declare d date := date '2024-02-27'; begin d := d + 1; d := d + 2; return to_char(d, 'YYYY-MM-DD'); end", true},
        // A package's index table and the record of a type its specification declares.
        {{{"STACK1", "create package stack1 is type entry is record (v number, tag varchar2(10));\n"
                     "  procedure push(v number); function pop return number; function depth return binary_integer; end;",
           "create package body stack1 is type t is table of number index by binary_integer; items t; top binary_integer := 0;\n"
           "  last_entry entry;\n"
           "  procedure push(v number) is begin top := top + 1; items(top) := v; last_entry.v := v; last_entry.tag := 'n' || top; end;\n"
           "  function pop return number is v number; begin v := items(top); items.delete(top); top := top - 1; return v; end;\n"
           "  function depth return binary_integer is begin return items.count; end; end;"}},
         "declare a number; b number; begin for i in 1..5 loop stack1.push(i * 11); end loop; a := stack1.pop; b := stack1.pop;\n"
         "  :r := a * 1000 + b + stack1.depth * 1000000; end;",
         "declare s int[] := '{}'; a int; b int; begin for i in 1..5 loop s := s || (i * 11); end loop;\n"
         "  a := s[5]; b := s[4]; return a * 1000 + b + (array_length(s, 1) - 2) * 1000000; end"},
        // A package's initialisation that calls into another package, which is bound and
        // initialised first.
        {{{"BASE2", "create package base2 is function seed return number; end;",
           "create package body base2 is s number; function seed return number is begin return s; end; begin s := 7; end;"},
          {"DERIV2", "create package deriv2 is function value return number; end;",
           "create package body deriv2 is v number; function value return number is begin return v; end;\n"
           "begin v := base2.seed * 6; end;"}},
         "begin :r := deriv2.value * 10 + base2.seed; end;",
         "declare s int := 7; v int; begin v := s * 6; return v * 10 + s; end"},
        // An OUT text parameter and a CASE over a package's state.
        {{{"GRADE2", "create package grade2 is procedure grade(score number, letter out varchar2); graded binary_integer := 0; end;",
           "create package body grade2 is procedure grade(score number, letter out varchar2) is begin graded := graded + 1;\n"
           "  case when score >= 90 then letter := 'A'; when score >= 75 then letter := 'B'; else letter := 'C'; end case; end; end;"}},
         "declare l varchar2(5); s varchar2(20); begin grade2.grade(95, l); s := l; grade2.grade(80, l); s := s || l;\n"
         "  grade2.grade(10, l); :r := s || l || grade2.graded; end;",
         "begin return 'ABC' || 3; end", true},
        // An exception of the body's own, raised and handled inside the package.
        {{{"CHECK2", "create package check2 is function checked(n number) return number; end;",
           "create package body check2 is too_big exception; failures number := 0;\n"
           "  function checked(n number) return number is begin if n > 100 then raise too_big; end if; return n;\n"
           "  exception when too_big then failures := failures + 1; return -failures; end; end;"}},
         // (The test host shows a negative number as text: the result is kept positive.)
         "begin :r := 1000 + check2.checked(5) + check2.checked(500) * 10 + check2.checked(700) * 100; end;",
         "declare f int := 0; a int; b int; c int; begin a := 5; f := f + 1; b := -f; f := f + 1; c := -f;\n"
         "  return 1000 + a + b * 10 + c * 100; end"},
        // A package's running text.
        {{{"LOG2", "create package log2 is procedure add(w varchar2); function joined return varchar2; end;",
           "create package body log2 is s varchar2(200); n binary_integer := 0;\n"
           "  procedure add(w varchar2) is begin n := n + 1; if n > 1 then s := s || ','; end if; s := s || upper(w); end;\n"
           "  function joined return varchar2 is begin return s || '(' || n || ')'; end; end;"}},
         "begin log2.add('ab'); log2.add('cd'); log2.add('e'); :r := log2.joined; end;",
         "begin return upper('ab') || ',' || upper('cd') || ',' || upper('e') || '(3)'; end", true},
        // A package's cursor stays open from call to call, each call fetching the next row.
        {{{"READER2", "create package reader2 is function next_a return number; end;",
           "create package body reader2 is cursor c(lo number) is select a from {T} where a >= lo order by a;\n"
           "  function next_a return number is x number; begin if not c%isopen then open c(2); end if;\n"
           "    fetch c into x; if c%notfound then close c; return 0; end if; return x; end; end;"}},
         "declare t number := 0; begin for i in 1..4 loop t := t * 10 + reader2.next_a; end loop; :r := t; end;",
         // Two rows, none left (the cursor closed), then the first row again.
         "declare t int := 0; x record; m int; begin for x in select a from {T} where a >= 2 order by a loop t := t * 10 + x.a;\n"
         "  end loop; select min(a) into m from {T} where a >= 2; return t * 100 + m; end", false, true},
        // A package whose function queries a table.
        {{{"ROWS1", "create package rows1 is function total(lo number) return number; asked number := 0; end;",
           "create package body rows1 is function total(lo number) return number is s number;\n"
           "  begin asked := asked + 1; select sum(a) into s from {T} where a >= lo; return s; end; end;"}},
         "begin :r := rows1.total(2) * 100 + rows1.total(1) * 10 + rows1.asked; end;",
         "declare s int; t int; begin select sum(a) into s from {T} where a >= 2; select sum(a) into t from {T} where a >= 1;\n"
         "  return s * 100 + t * 10 + 2; end", false, true},
        // Loops.
        {{}, "declare t number := 0; begin for i in 1..6 loop for j in i..6 loop t := t + i * j; end loop; end loop; :r := t; end;",
         "declare t int := 0; begin for i in 1..6 loop for j in i..6 loop t := t + i * j; end loop; end loop; return t; end"},
        {{}, "declare n number := 27; s binary_integer := 0; begin while n <> 1 loop if n mod 2 = 0 then n := n / 2;\n"
             "  else n := 3 * n + 1; end if; s := s + 1; end loop; :r := s; end;",
         "declare n int := 27; s int := 0; begin while n <> 1 loop if n % 2 = 0 then n := n / 2;\n"
         "  else n := 3 * n + 1; end if; s := s + 1; end loop; return s; end"},
        {{}, "declare c binary_integer := 0; k binary_integer; p boolean; begin for n in 2..100 loop p := true; k := 2;\n"
             "  loop exit when k * k > n or not p; if n mod k = 0 then p := false; end if; k := k + 1; end loop;\n"
             "  if p then c := c + 1; end if; end loop; :r := c; end;",
         "declare c int := 0; k int; p boolean; begin for n in 2..100 loop p := true; k := 2;\n"
         "  loop exit when k * k > n or not p; if n % k = 0 then p := false; end if; k := k + 1; end loop;\n"
         "  if p then c := c + 1; end if; end loop; return c; end"},
        {{}, "declare s varchar2(20); begin for i in reverse 1..5 loop s := s || i; end loop; :r := s; end;",
         "declare s varchar(20) := ''; begin for i in reverse 5..1 loop s := s || i; end loop; return s; end", true},
        {{}, "declare n binary_integer := 3; t binary_integer := 0; begin for i in 1..n loop n := n + 1; t := t + i; end loop;\n"
             "  :r := t * 10 + n; end;",
         "declare n int := 3; t int := 0; begin for i in 1..n loop n := n + 1; t := t + i; end loop; return t * 10 + n; end"},
        // Exceptions.
        {{}, "declare t number := 0; begin begin begin raise value_error; exception when value_error then t := t + 1; raise; end;\n"
             "  exception when value_error then t := t + 10; end; :r := t; end;",
         "declare t int := 0; begin begin begin raise exception using errcode = '22000'; exception when data_exception then\n"
         "  t := t + 1; raise; end; exception when data_exception then t := t + 10; end; return t; end"},
        {{}, "declare bad exception; t number := 0; begin for i in 1..6 loop begin if i mod 3 = 0 then raise bad; end if;\n"
             "  t := t + i; exception when bad then t := t + 100; end; end loop; :r := t; end;",
         "declare t int := 0; begin for i in 1..6 loop begin if i % 3 = 0 then raise exception 'bad'; end if;\n"
         "  t := t + i; exception when raise_exception then t := t + 100; end; end loop; return t; end"},
        {{}, "declare type t is table of number index by binary_integer; a t; s number := 0; begin a(1) := 5; a(3) := 7;\n"
             "  for i in 1..4 loop begin s := s + a(i); exception when no_data_found then s := s + 1000; end; end loop; :r := s; end;",
         "declare a numeric[]; s int := 0; begin a[1] := 5; a[3] := 7; for i in 1..4 loop if a[i] is null then s := s + 1000;\n"
         "  else s := s + a[i]; end if; end loop; return s; end"},
        {{}, "declare t number := 0; function inv(n number) return number is begin return 1 / n; end;\n"
             "begin for i in 0..2 loop begin t := t + inv(i) * 6; exception when others then t := t + 100; end; end loop; :r := t; end;",
         "declare t numeric := 0; begin for i in 0..2 loop begin t := t + 1 / i::numeric * 6; exception when others then\n"
         "  t := t + 100; end; end loop; return trim_scale(t); end"},
        // Records.
        {{}, "declare type pt is record (x number, y number, tag varchar2(5)); a pt; b pt;\n"
             "  function dist2(p pt, q pt) return number is begin return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y); end;\n"
             "begin a.x := 1; a.y := 2; a.tag := 'a'; b := a; b.x := 4; b.y := 6; :r := dist2(a, b) || a.tag || b.tag; end;",
         "begin return ((1 - 4) * (1 - 4) + (2 - 6) * (2 - 6))::text || 'a' || 'a'; end", true},
        {{}, "declare type acc is record (n binary_integer := 0, s number := 0); r acc;\n"
             "  procedure feed(x in out acc, v number) is begin x.n := x.n + 1; x.s := x.s + v; end;\n"
             "begin for i in 1..4 loop feed(r, i * 10); end loop; :r := r.s * 10 + r.n; end;",
         "declare n int := 0; s int := 0; begin for i in 1..4 loop n := n + 1; s := s + i * 10; end loop; return s * 10 + n; end"},
        // Index tables.
        {{}, "declare type t is table of number index by binary_integer; a t; i binary_integer; s number := 0;\n"
             "begin for k in 1..6 loop a(k * 3) := k * k; end loop; i := a.first; while i is not null loop s := s + a(i) * i;\n"
             "  i := a.next(i); end loop; :r := s; end;",
         "declare s int := 0; begin for k in 1..6 loop s := s + k * k * k * 3; end loop; return s; end"},
        {{}, "declare type t is table of varchar2(1) index by binary_integer; a t; w varchar2(20) := 'generator'; s varchar2(20);\n"
             "  n binary_integer := length(w); begin for i in 1..n loop a(i) := substr(w, i, 1); end loop; for i in reverse 1..a.count loop s := s || a(i);\n"
             "  end loop; :r := s; end;",
         "begin return reverse('generator'); end", true},
        {{}, "declare type t is table of number index by binary_integer; a t; s number := 0;\n"
             "  procedure dbl(x in out t) is begin for i in 1..x.count loop x(i) := x(i) * 2; end loop; end;\n"
             "begin for i in 1..5 loop a(i) := i; end loop; dbl(a); dbl(a); for i in 1..5 loop s := s + a(i); end loop; :r := s; end;",
         "declare s int := 0; begin for i in 1..5 loop s := s + i * 4; end loop; return s; end"},
        {{}, "declare type t is table of number index by binary_integer; a t; x number; s varchar2(60);\n"
             "begin a(1) := 5; a(2) := 3; a(3) := 8; a(4) := 1; a(5) := 9; a(6) := 2;\n"
             "  for i in 1..6 loop for j in 1..6 - i loop if a(j) > a(j + 1) then x := a(j); a(j) := a(j + 1); a(j + 1) := x; end if;\n"
             "  end loop; end loop; for i in 1..6 loop s := s || a(i) || ','; end loop; :r := s; end;",
         "declare a int[] := array[5, 3, 8, 1, 9, 2]; s varchar := ''; begin select string_agg(v::text || ',', '' order by v)\n"
         "  into s from unnest(a) v; return s; end", true},
        // Text functions.
        {{}, "declare w varchar2(30) := 'racecar'; ok boolean := true; begin for i in 1..trunc(length(w) / 2) loop\n"
             "  if substr(w, i, 1) <> substr(w, length(w) - i + 1, 1) then ok := false; end if; end loop;\n"
             "  if ok then :r := upper(w) || ' yes'; else :r := w; end if; end;",
         "begin if 'racecar' = reverse('racecar') then return upper('racecar') || ' yes'; end if; return 'no'; end", true},
        {{}, "declare s varchar2(30) := 'banana bandana'; n binary_integer := 0; p binary_integer := 1; begin\n"
             "  loop p := instr(s, 'an', p); exit when p = 0; n := n + 1; p := p + 1; end loop; :r := n; end;",
         "begin return (length('banana bandana') - length(replace('banana bandana', 'an', ''))) / 2; end"},
        {{}, "begin :r := rpad(upper('ab'), 5, '.') || '|' || lpad(lower('CD'), 5, '*') || '|' || initcap('mIXED case'); end;",
         "begin return rpad(upper('ab'), 5, '.') || '|' || lpad(lower('CD'), 5, '*') || '|' || initcap('mIXED case'); end", true},
        {{}, "declare s varchar2(60) := 'the quick brown fox jumps'; n binary_integer := 1; p binary_integer; begin\n"
             "  p := instr(s, ' '); while p > 0 loop n := n + 1; p := instr(s, ' ', p + 1); end loop; :r := n || ':' || substr(s, instr(s, ' ', 1, 2) + 1, 5); end;",
         "begin return array_length(string_to_array('the quick brown fox jumps', ' '), 1) || ':' ||\n"
         "  split_part('the quick brown fox jumps', ' ', 3); end", true},
        // Number functions.
        {{}, "declare a binary_integer := 84; b binary_integer := 36; x binary_integer; g binary_integer; begin\n"
             "  while b <> 0 loop x := a mod b; a := b; b := x; end loop; g := a; :r := g * 1000 + (84 * 36) / g; end;",
         "begin return gcd(84, 36) * 1000 + lcm(84, 36); end"},
        {{}, "declare n number := power(2, 20); s binary_integer := 0; begin while n > 0 loop s := s + n mod 10; n := trunc(n / 10);\n"
             "  end loop; :r := s; end;",
         "declare n int := 2 ^ 20; s int := 0; begin while n > 0 loop s := s + n % 10; n := n / 10; end loop; return s; end"},
        {{}, "begin :r := ltrim(rtrim('  padded  ', ' '), ' ') || translate('hello', 'lo', 'LO'); end;",
         "begin return ltrim(rtrim('  padded  ', ' '), ' ') || translate('hello', 'lo', 'LO'); end", true},
        {{}, "begin :r := sqrt(3 * 3 + 4 * 4) * 10000 + round(sqrt(2), 4) * 10000 + power(3, 4) + 17 mod 5; end;",
         "begin return trim_scale(sqrt(3 * 3 + 4 * 4::numeric) * 10000 + round(sqrt(2::numeric), 4) * 10000 + power(3::numeric, 4) + 17 % 5); end"},
        {{}, "begin :r := round(123.456, 1) + trunc(-7.89) + ceil(-0.5) + floor(7.99) + abs(-2.25) + sign(0); end;",
         "begin return trim_scale(round(123.456, 1) + trunc(-7.89) + ceil(-0.5) + floor(7.99) + abs(-2.25) + sign(0::numeric)); end"},
        // Date functions.
        {{}, "declare d date := to_date('2023-11-30', 'YYYY-MM-DD'); begin :r := to_char(add_months(d, 3), 'YYYY-MM-DD') || ' ' ||\n"
             "  to_char(last_day(add_months(d, 3)), 'DD') || ' ' || months_between(add_months(d, 14), d); end;",
         "begin return to_char(date '2024-02-29', 'YYYY-MM-DD') || ' ' || '29' || ' ' || 14; end", true},
        {{}, "declare d date := to_date('2024-12-25', 'YYYY-MM-DD'); begin :r := to_char(d + 10, 'DD.MM.YYYY') || ' ' ||\n"
             "  (to_date('2025-03-01', 'YYYY-MM-DD') - d); end;",
         "declare d date := date '2024-12-25'; begin return to_char(d + 10, 'DD.MM.YYYY') || ' ' || (date '2025-03-01' - d); end", true},
        // Queries over both databases.
        {{}, "declare s number; c number; begin select sum(a), count(*) into s, c from {T} where a > 1; :r := s * 10 + c; end;",
         "declare s int; c int; begin select sum(a), count(*) into s, c from {T} where a > 1; return s * 10 + c; end", false, true},
        {{}, "declare w varchar2(40); begin for r in (select a, a * a sq from {T} where a > 0) loop w := w || r.a || '=' || r.sq || ';';\n"
             "  end loop; :r := w; end;",
         "declare w varchar := ''; r record; begin for r in select a, a * a sq from {T} where a > 0 order by a loop\n"
         "  w := w || r.a || '=' || r.sq || ';'; end loop; return w; end", true, true},
        {{}, "declare n number; k number; begin insert into {T} values (10); k := sql%rowcount; update {T} set a = a + 1 where a < 3;\n"
             "  k := k * 10 + sql%rowcount; delete from {T} where a = 10; k := k * 10 + sql%rowcount;\n"
             "  select sum(a) into n from {T}; :r := k * 100 + n; end;",
         "declare n int; k int; c int; begin insert into {T} values (10); k := 1; update {T} set a = a + 1 where a < 3;\n"
         "  get diagnostics c = row_count; k := k * 10 + c; delete from {T} where a = 10; get diagnostics c = row_count;\n"
         "  k := k * 10 + c; select sum(a) into n from {T}; return k * 100 + n; end", false, true},
        {{}, "declare cursor c(lo number) is select a from {T} where a >= lo order by a; x number; t number := 0; begin\n"
             "  open c(2); loop fetch c into x; exit when c%notfound; t := t * 10 + x; end loop; t := t * 10 + c%rowcount; close c;\n"
             "  :r := t; end;",
         "declare t int := 0; n int := 0; x int; begin for x in select a from {T} where a >= 2 order by a loop t := t * 10 + x;\n"
         "  n := n + 1; end loop; return t * 10 + n; end", false, true},
        {{}, "declare x number; t number := 1; begin begin select a into x from {T} where a > 5; exception when no_data_found then\n"
             "  t := t + 10; end; begin select a into x from {T}; exception when too_many_rows then t := t + 100; end; :r := t; end;",
         "declare x int; t int := 1; begin begin select a into strict x from {T} where a > 5; exception when no_data_found then\n"
         "  t := t + 10; end; begin select a into strict x from {T}; exception when too_many_rows then t := t + 100; end;\n"
         "  return t; end", false, true},
    };
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto with_table = [&](std::string text) {
        for (size_t at = text.find("{T}"); at != std::string::npos; at = text.find("{T}"))
            text.replace(at, 3, table);
        return text;
    };
    for (const Case &c : cases) {
        for (const std::string &kind : c.sql ? std::vector<std::string>{"postgres", "sqlite"} : std::vector<std::string>{""}) {
            // Compiled again for each database: the session keeps a package's state from run
            // to run, and a body compiled again starts it afresh.
            for (const Package &p : c.packages) {
                compile_unit(p.name, with_table(p.spec));
                compile_unit(p.name, with_table(p.body));
            }
            std::unique_ptr<mcasm::CursorHost> h;
            if (!kind.empty()) {
                h = host_for(kind);
                ASSERT_NE(h, nullptr) << kind;
            }
            // The twin runs while PostgreSQL's table holds its first rows.
            static std::string twin;
            if (kind != "sqlite") {
                // Inside a transaction rolled back after it: the unit finds the rows the twin found.
                PQclear(PQexec(pg.get(), "begin"));
                twin = plpgsql_text(pg.get(), {}, with_table(c.twin));
                PQclear(PQexec(pg.get(), "rollback"));
                ASSERT_EQ(twin.rfind("error", 0), std::string::npos) << c.twin << "\n" << twin;
            }
            EXPECT_EQ(result_of(with_table(c.unit)), c.text ? "'" + twin + "'" : twin) << kind << ": " << c.unit << "\n" << messages();
            if (h) {
                h->run("drop table " + table);
                // The next unit runs without a host's cursors.
                for (int slot : {2, 20, 28, 29, 30})
                    callbacks[slot] = nullptr;
            }
        }
    }
}

TEST_F(Codegen, APackageLevelCursorVariableIsRefusedAndGetsNoCode)
{
    // The analysis refuses it before the generator, whose internal error 74405 stays unreached.
    seen.clear();
    pl_library_unit *unit = new_unit("CURS1", 0);
    const std::string source = "create package curs1 is type c is ref cursor; v c; end;";
    EXPECT_NE(pcicmp(&ectx, unit, source.data(), static_cast<uint32_t>(source.size())), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 994) << messages();
    EXPECT_EQ(pmc_part(&ectx, unit, PMC_PART_CODE), nullptr);
}

TEST_F(Codegen, GreatestLowerAndLeastUpperBoundsOfLabelsAreCalledByName)
{
    // Three labels: VCAL with selector 1 and count 3, the labels' addresses in the built-in
    // call vector and the result's slot behind them; LEAST_UB is selector 0.
    const std::string code = listing(compile("declare a mlslabel := 'x'; begin :r := greatest_lb(a, 'y', 'z'); :s := least_ub(a); end;"));
    EXPECT_NE(code.find("VCAL     1, 3\n"), std::string::npos) << code;
    EXPECT_NE(code.find("VCAL     0, 1\n"), std::string::npos) << code;
    // A null label makes the bound null; the system keeps no labels, so bounds of labels
    // that are there run without an error.
    EXPECT_EQ(result_of("declare a mlslabel; begin :r := greatest_lb('y', a); end;"), "null");
    EXPECT_EQ(result_of("declare a mlslabel; begin :r := least_ub(a, 'y', 'z'); end;"), "null");
    result_of("declare a mlslabel := 'x'; begin :r := greatest_lb(a, 'y', 'z'); end;");
    EXPECT_EQ(status, PEI_FINISHED) << pending;
}

TEST_F(Codegen, ASpecificationsExceptionsAreRaisedInItsBodyAndHandledByOtherUnits)
{
    compile_unit("ERR3", "create package err3 is bad_input exception; coded exception; pragma exception_init(coded, -20002);\n"
                         "  procedure check(n number); end;");
    compile_unit("ERR3", "create package body err3 is procedure check(n number) is begin\n"
                         "  if n < 0 then raise bad_input; end if; if n > 100 then raise coded; end if; end; end;");
    // Matched by the specification's unit and number, or by the error number bound to it; a
    // unit's own exception of the same name is another one.
    EXPECT_EQ(result_of("declare t number := 0; bad_input exception; begin\n"
                        "  begin err3.check(-1); exception when bad_input then t := t + 1000; when err3.bad_input then t := t + 1; end;\n"
                        "  begin err3.check(500); exception when err3.coded then t := t + 10 - sqlcode; end;\n"
                        "  begin raise err3.bad_input; exception when err3.bad_input then t := t + 100; end;\n"
                        "  err3.check(50); :r := t; end;"),
              "20113") << messages();
    // Unhandled, it ends the run as a user exception.
    EXPECT_EQ(result_of("begin err3.check(-5); end;"), "error 0");
}
TEST_F(Codegen, ALoopThatMakesTextsRunsInTheStackSpaceOfOneRound)
{
    // Each round makes texts on the temporary stack (a conversion, `||`, a built-in's result);
    // they are dropped when their statement is done, so the stack does not run out (6500).
    // The sum of the lengths of i || 'x' for i up to 200000 is 1288895.
    EXPECT_EQ(result_of("declare s varchar2(40); k binary_integer := 0; begin for i in 1..200000 loop "
                        "s := to_char(i) || 'x'; k := k + length(s); end loop; :r := k; end;"),
              "1288895");
    // A condition's texts are given back when its outcome is taken: by a WHILE loop's body, an
    // IF's branches, the loop an EXIT WHEN stays in.
    EXPECT_EQ(result_of("declare k binary_integer := 0; begin while length(to_char(k) || 'x') < 100 and k < 100000 "
                        "loop k := k + 1; end loop; :r := k; end;"),
              "100000");
    EXPECT_EQ(result_of("declare k binary_integer := 0; begin for i in 1..100000 loop "
                        "if to_char(i) || 'x' = '7x' then k := k + 1; elsif to_char(i) = 'y' then k := 0; end if; "
                        "end loop; :r := k; end;"),
              "1");
    EXPECT_EQ(result_of("declare k binary_integer := 0; begin loop k := k + 1; exit when to_char(k) || 'x' = '100000x'; "
                        "end loop; :r := k; end;"),
              "100000");
    // A statement that leaves a text on the stack keeps it: a text formal without a length
    // holds a copy made there.
    EXPECT_EQ(result_of("declare r varchar2(40); procedure p(t in out varchar2) is begin t := 'a'; "
                        "for i in 1..3 loop t := t || to_char(i); end loop; end; begin p(r); :r := r; end;"),
              "'a123'");
}
// Whether the running context's handler barrier was on the kernel's chain at each store, and
// after peiclr when the host clears the exception from inside the handler (bind 2).
std::vector<int> barrier_at_store;
intptr_t store_watching_barrier(psi_engine_context *ectx, uint32_t, uint32_t w, const uint8_t *, uint32_t,
                                const int16_t *)
{
    auto *running = static_cast<pei_context *>(ectx->invocation);
    barrier_at_store.push_back(kgebav(ectx->kctx, &running->error_barrier));
    if (w == 2) {
        peiclr(running);
        barrier_at_store.push_back(kgebav(ectx->kctx, &running->error_barrier));
        // A second clear changes nothing.
        peiclr(running);
    }
    return 0;
}

TEST_F(Codegen, AHandlersBarrierStandsWhileItRunsAndTheHostMayClearIt)
{
    callbacks[42] = psi_slot_of<&store_watching_barrier>();
    barrier_at_store.clear();
    result_of("begin :a := 1; begin raise no_data_found; exception when others then :b := 2; end;\n"
              "  begin raise value_error; exception when others then :c := 3; end; :d := 4; end;");
    EXPECT_EQ(status, PEI_FINISHED);
    EXPECT_EQ(barrier_at_store, (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_EQ(host.ctx.error.innermost_barrier, nullptr);
    callbacks[42] = psi_slot_of<&store_bind>();
}

TEST_F(Codegen, AnExceptionIsNoLongerCurrentOnceItsHandlerIsLeft)
{
    // Outside a handler SQLCODE is 0: after the handler ends, and after an EXIT or a GOTO out
    // of it (each gave 100, the exception staying current).
    struct Case {
        const char *source, *want;
    } cases[] = {
        {"declare k number := 0; begin begin raise no_data_found; exception when others then k := k + 1; end; "
         ":r := sqlcode + k; end;",
         "1"},
        {"declare k number := 0; begin for i in 1..3 loop begin raise no_data_found; exception when others then "
         "k := k + 1; exit; end; end loop; :r := sqlcode + k; end;",
         "1"},
        {"declare k number := 0; begin for i in 1..3 loop begin raise no_data_found; exception when others then "
         "k := k + 1; exit when k = 2; end; end loop; :r := sqlcode + k; end;",
         "2"},
        {"declare k number := 0; begin for i in 1..3 loop begin raise no_data_found; exception when others then "
         "k := k + 1; goto done; end; end loop; <<done>> :r := sqlcode + k; end;",
         "1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(result_of(c.source), c.want) << c.source;
}
TEST_F(Codegen, AnAssignmentMovesByItsTargetsTypeUnderItsConstraints)
{
    struct Case {
        const char *source, *want;
    } cases[] = {
        // A NOT NULL text refuses an empty text, which is null.
        {"declare s varchar2(10) not null := 'a'; t varchar2(10) := ''; begin s := t; :r := 'moved'; "
         "exception when value_error then :r := 'refused'; end;",
         "'refused'"},
        {"declare s varchar2(10) not null := 'a'; begin s := substr('abc', 2, 1) || ''; :r := s; "
         "exception when value_error then :r := 'refused'; end;",
         "'b'"},
        // A NOT NULL integer under a range is checked against the range as well.
        {"declare subtype small is binary_integer range 1 .. 10; x small not null := 1; begin x := 11; :r := x; "
         "exception when value_error then :r := 'refused'; end;",
         "'refused'"},
        {"declare subtype small is binary_integer range 1 .. 10; x small not null := 1; begin x := 10; :r := x; end;",
         "10"},
        // A text formal without a length shares the text another such formal holds.
        {"declare r varchar2(20); procedure p(a in varchar2, b out varchar2) is begin b := a; end; "
         "begin p('shared', r); :r := r; end;",
         "'shared'"},
        // A record is assigned field by field, each under its own field's constraint.
        {"declare type pt is record (x number(5,1), y varchar2(3), z char(4)); a pt; b pt; begin "
         "a.x := 12.34; a.y := 'ab'; a.z := 'c'; b := a; :r := b.x || '/' || b.y || '/' || b.z || '/'; end;",
         "'12.3/ab/c   /'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(result_of(c.source), c.want) << c.source;
    // The guard tests a text as a text, a present value jumping past the raise to the move; a
    // text formal without a length takes another's text by its address.
    pl_library_unit *unit = compile("declare s varchar2(10) not null := 'a'; t varchar2(10); begin s := t; end;");
    const std::string text = listing(unit);
    EXPECT_NE(text.find("TSTC     FP+84, TRUE"), std::string::npos) << text;
    unit = compile("declare r varchar2(20); procedure p(a in varchar2, b out varchar2) is begin b := a; end; "
                   "begin p('x', r); end;");
    EXPECT_NE(listing(unit).find("MOVA     AP[68], AP+72"), std::string::npos) << listing(unit);
    // A record copied from another of its type, its fields unconstrained, is one MOVM of the
    // bytes its fields take; with a NOT NULL field it goes field by field.
    unit = compile("declare type pt is record (x number(5,1), y varchar2(3), z char(4)); a pt; b pt; begin b := a; end;");
    EXPECT_NE(listing(unit).find("MOVM     FP+68, DS+"), std::string::npos) << listing(unit);
    unit = compile("declare type pt is record (x number(5,1) not null := 0, y varchar2(3)); a pt; b pt; begin b := a; end;");
    EXPECT_EQ(listing(unit).find("MOVM "), std::string::npos) << listing(unit);
}

TEST_F(Codegen, EachBuiltInOperatorIsOneInstructionOverOperandsOfItsTypes)
{
    struct Case {
        const char *source;
        std::vector<std::string> want;   // instructions that follow one another in the listing
    } cases[] = {
        // Integers add with the integer instruction, numbers with the number one; an integer
        // result an unconstrained integer takes is stored there at once, one under a range
        // through its check.
        {"declare a binary_integer := 1; b binary_integer := 2; c binary_integer; begin c := a + b; end;",
         {"ADDI     FP+68, FP+76, FP+84", "RET "}},
        {"declare a binary_integer := 1; b binary_integer := 2; c natural; begin c := a - b; end;",
         {"SUBI     FP+68, FP+76, FP+", "MOV"}},
        {"declare a number := 1; b number := 2; c number; begin c := a + b; end;", {"ADDN     FP+68, FP+124, FP+208"}},
        // Days plus a date: the date is the first operand.
        {"declare d date := sysdate; e date; begin e := 3 + d; end;", {"CVTIN    DS+44 =3=, FP+104", "ADDDN    FP+68, FP+104", "MOVD "}},
        // A number's text without a format has a null format; it lives on the temporary stack
        // until its statement is done.
        {"declare n number := 5; s varchar2(10); begin s := to_char(n); end;",
         {"MOVA     TP+0", "CVTNFC   FP+68, DS+", "MOVC ", "RLSM "}},
        // The error code takes no operand but its result.
        {"declare n number; begin n := sqlcode; end;", {"EXCOD    FP+", "MOVN "}},
        // A negated number, a date's last day and months added.
        {"declare n number := 5; d date := sysdate; begin n := -n; d := add_months(last_day(d), n); end;",
         {"NEGN     FP+68", "LSTD     FP+", "ADDMDN   FP+"}},
    };
    for (const Case &c : cases) {
        pl_library_unit *unit = compile(c.source);
        const std::string text = listing(unit);
        size_t at = 0;
        for (const std::string &w : c.want) {
            at = text.find(w, at);
            EXPECT_NE(at, std::string::npos) << c.source << "\nwant " << w << "\n" << text;
            if (at == std::string::npos)
                break;
        }
    }
    // Their results are those PostgreSQL computes the same way.
    EXPECT_EQ(result_of("declare a binary_integer := 7; b number := 2.5; begin :r := (a + 3) * b - 1; end;"), "24");
    EXPECT_EQ(result_of("declare d date := to_date('2026-12-31', 'YYYY-MM-DD'); begin "
                        ":r := to_char(add_months(1 + d, 2), 'YYYY-MM-DD'); end;"),
              "'2027-03-01'");
    // The days between two dates take both as dates.
    EXPECT_EQ(result_of("declare a date := to_date('2027-01-10', 'YYYY-MM-DD'); b date := to_date('2026-12-31', "
                        "'YYYY-MM-DD'); begin :r := a - b; end;"),
              "10");
}

TEST_F(Codegen, ALocalIndexTableIsDroppedWhenItsBlockEnds)
{
    // Each call makes a table of its own; a table its block has left is dropped, so that the
    // calls run in the memory of one.
    EXPECT_EQ(result_of("declare type t is table of varchar2(100) index by binary_integer; k number := 0; "
                        "procedure p is x t; begin for i in 1..50 loop x(i) := rpad('x', 100, 'y'); end loop; "
                        "k := k + x.count; end; begin for i in 1..2000 loop p; end loop; :r := k; end;"),
              "100000");
    // A block inside a loop makes its table each round, in one frame.
    EXPECT_EQ(result_of("declare type t is table of number index by binary_integer; k number := 0; begin "
                        "for i in 1..5000 loop declare x t; begin x(1) := i; x(2) := 1; k := k + x.count; end; "
                        "end loop; :r := k; end;"),
              "10000");
}

TEST_F(Codegen, AHostBindIsReadAsTheTypeTheHostDescribesItWith)
{
    size_t n = 0, consumed = 0;
    ASSERT_EQ(core_text_to_number("41.5", 4, host_number, &n, &consumed), CORE_OK);
    host_lengths[0] = static_cast<uint16_t>(host_text.size());
    host_lengths[1] = static_cast<uint16_t>(n);
    host_indicators[0] = host_indicators[1] = 0;
    callbacks[40] = reinterpret_cast<psi_host_callback>(ph2_describe_bind_fn{&describe_text_and_number});
    callbacks[41] = psi_slot_of<&fetch_text_and_number>();
    // A text bind is read as its text (it was read as a number's bytes), a number as a number.
    EXPECT_EQ(result_of("declare s varchar2(40); begin s := :t || '!'; :n := :n + 1; :t := upper(s); end;"), "42.5");
    EXPECT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds.size() == 2 ? binds[1].second : "", "'FROM THE HOST!'");
    pl_library_unit *unit = compile("declare s varchar2(40); begin s := :t; end;");
    EXPECT_NE(listing(unit).find("GBAC     DS+"), std::string::npos) << listing(unit);
    // A date bind is read from and written in the date's seven external bytes.
    host_lengths[2] = host_lengths[3] = 7;
    host_indicators[2] = host_indicators[3] = 0;
    result_of("declare d date; begin :t := 'x'; :n := 1; d := :d + 1; :t := to_char(d, 'YYYY-MM-DD'); end;");
    EXPECT_EQ(binds.size() == 3 ? binds[2].second : "", "'2027-01-01'");
    callbacks[42] = psi_slot_of<&store_date>();
    EXPECT_EQ(result_of("begin :t := 'x'; :n := 1; :e := add_months(:d, 2); end;"), "nothing");
    EXPECT_EQ(stored_date, (std::vector<uint8_t>{120, 127, 2, 28, 1, 1, 1}));
    callbacks[40] = callbacks[41] = nullptr;
}
// A host whose bind 1 is a cursor variable (type 102) holding no cursor yet, bind 2 a NUMBER;
// the cursor number the unit hands back to bind 1 is kept.
uint32_t host_cursor_in = 0;
int64_t host_cursor_out = -1;
intptr_t describe_cursor_and_number(psi_engine_context *, uint32_t, uint32_t position, uint32_t *type,
                                    uint32_t *length, uint8_t *flags, uint32_t *, int32_t *precision, int32_t *scale)
{
    *type = position == 1 ? 102 : 2;
    *length = position == 1 ? 4 : 22;
    *flags = 0;
    *precision = *scale = 0;
    return 0;
}
intptr_t fetch_cursor_bind(psi_engine_context *, uint32_t, uint32_t w, void **data, void **length, void **indicator,
                           void *, void *, uint32_t *word)
{
    static uint16_t four = 4;
    static int16_t present = 0;
    if (w != 1)
        return 1007;
    *data = &host_cursor_in;
    *length = &four;
    *indicator = &present;
    *word = 0;
    return 0;
}
intptr_t store_cursor_bind(psi_engine_context *ectx, uint32_t handle, uint32_t w, const uint8_t *data,
                           uint32_t length, const int16_t *indicator)
{
    if (w != 1)
        return store_bind(ectx, handle, w, data, length, indicator);
    uint32_t n = 0;
    if (length == 4)
        std::memcpy(&n, data, 4);
    host_cursor_out = *indicator ? -2 : n;
    return 0;
}

// OPEN :c FOR gives the host's cursor variable a cursor (the host's own, asked for at the
// OPEN), which the unit may fetch from and close, and whose number goes back to the host's bind
// when the block ends.
TEST_F(Codegen, AHostCursorVariableIsOpenedForAQueryFetchedAndHandedBack)
{
    callbacks[40] = reinterpret_cast<psi_host_callback>(ph2_describe_bind_fn{&describe_cursor_and_number});
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        callbacks[41] = psi_slot_of<&fetch_cursor_bind>();
        callbacks[42] = psi_slot_of<&store_cursor_bind>();
        host_cursor_out = -1;
        const std::string source = "declare x number; y number; lo number := 1; begin\n"
                                   "  open :c for select a from " + table + " where a > lo order by a;\n"
                                   "  lo := 7;\n"
                                   "  fetch :c into x; fetch :c into y;\n"
                                   "  :r := x * 10 + y;\n"
                                   "end;\n";
        pl_library_unit *unit = compile(source);
        EXPECT_EQ(run(unit, 2), (std::vector<std::pair<uint32_t, std::string>>{{2, "23"}}))
            << kind << "\n" << messages() << listing(unit);
        EXPECT_EQ(status, PEI_FINISHED) << kind << " " << pending << " " << ectx.internal_error;
        EXPECT_EQ(h->variable_opens, 1) << kind;
        // The cursor the host gave for the OPEN is the one handed back.
        EXPECT_EQ(host_cursor_out, 1001) << kind;
        // Closed by the unit, or by the end of the frame that holds it: no database cursor is
        // left open either way.
        EXPECT_TRUE(h->cursors.empty()) << kind;
        EXPECT_EQ(result_of("declare x number; begin open :c for select a * 5 from " + table +
                            " order by a desc; fetch :c into x; close :c; :r := x; end;"),
                  "15") << kind << messages();
        EXPECT_TRUE(h->cursors.empty()) << kind;
        // A procedure of the unit opens it for the host through its formal.
        EXPECT_EQ(result_of("declare type rc is ref cursor; x number;\n"
                            "  procedure opened(v in out rc) is begin open v for select a * 7 from " + table +
                                " where a = 2; end;\n"
                            "begin opened(:c); fetch :c into x; :r := x; end;"),
                  "14") << kind << messages();
        EXPECT_TRUE(h->cursors.empty()) << kind;
        // A nested procedure reaches it in the block's frame.
        EXPECT_EQ(result_of("declare x number; procedure o is begin open :c for select a * 3 from " + table +
                            " where a = 3; end;\nbegin o; fetch :c into x; :r := x; end;"),
                  "9") << kind << messages();
        EXPECT_TRUE(h->cursors.empty()) << kind;
        // A fetch after the close is refused as for any cursor variable.
        EXPECT_EQ(result_of("declare x number; begin open :c for select a from " + table +
                            "; close :c; fetch :c into x; :r := x; end;"),
                  "error 1001") << kind << messages();
        h->run("drop table " + table);
    }
    // The listing shows the variable taken from the host and given back.
    pl_library_unit *unit = compile("declare x number; begin open :c for select a from t; end;");
    const std::string text = listing(unit);
    EXPECT_NE(text.find("GBCR"), std::string::npos) << text;
    EXPECT_NE(text.find("SBCR"), std::string::npos) << text;
    callbacks[40] = callbacks[41] = nullptr;
    callbacks[42] = psi_slot_of<&store_bind>();
}

// A host whose bind 1 is an array of five VARCHAR2(10) texts and bind 2 an array of five
// numbers (each element its bytes, a length and an indicator, as the host keeps them), bind 3
// a NUMBER.
struct host_arrays_t {
    char texts[5][10];
    uint8_t numbers[5][CORE_NUMBER_SIZE];
    uint16_t lengths[2][5];
    int16_t indicators[2][5];
    uint16_t codes[2][5];
    uint32_t count[2];
} host_arrays;
intptr_t describe_arrays(psi_engine_context *, uint32_t, uint32_t position, uint32_t *type, uint32_t *length,
                         uint8_t *flags, uint32_t *capacity, int32_t *precision, int32_t *scale)
{
    *type = position == 1 ? 1 : 2;
    *length = position == 1 ? 10 : 22;
    *flags = 0;
    *capacity = position <= 2 ? 5 : 0;
    *precision = *scale = 0;
    return 0;
}
intptr_t fetch_arrays(psi_engine_context *, uint32_t, uint32_t w, void **data, void **lengths, void **indicators,
                      void **codes, void **count, uint32_t *element_size)
{
    if (w != 1 && w != 2)
        return 1007;
    *data = w == 1 ? static_cast<void *>(host_arrays.texts) : static_cast<void *>(host_arrays.numbers);
    *lengths = host_arrays.lengths[w - 1];
    *indicators = host_arrays.indicators[w - 1];
    *codes = host_arrays.codes[w - 1];
    *count = &host_arrays.count[w - 1];
    *element_size = w == 1 ? 10 : CORE_NUMBER_SIZE;
    return 0;
}
intptr_t store_arrays(psi_engine_context *ectx, uint32_t handle, uint32_t w, const uint8_t *data, uint32_t length,
                      const int16_t *indicator)
{
    // The machine tells the host of each element it writes; the arrays hold them already.
    return w <= 2 ? 0 : store_bind(ectx, handle, w, data, length, indicator);
}

// A host array is read whole into an index table (GETFX) and written back from one (SETFX),
// element by element at its key, and an element of it is written by its key (SBAX).
TEST_F(Codegen, AHostArrayIsReadIntoAnIndexTableAndWrittenBackByKey)
{
    std::memset(&host_arrays, 0, sizeof host_arrays);
    const char *texts[] = {"ab", "cde", "f"};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(host_arrays.texts[i], texts[i], std::strlen(texts[i]));
        host_arrays.lengths[0][i] = static_cast<uint16_t>(std::strlen(texts[i]));
    }
    host_arrays.count[0] = 3;
    const char *numbers[] = {"1.5", "20"};
    for (int i = 0; i < 2; ++i) {
        size_t n = 0, consumed = 0;
        ASSERT_EQ(core_text_to_number(numbers[i], std::strlen(numbers[i]), host_arrays.numbers[i], &n, &consumed),
                  CORE_OK);
        host_arrays.lengths[1][i] = static_cast<uint16_t>(n);
    }
    host_arrays.indicators[1][2] = -1;
    host_arrays.count[1] = 3;
    callbacks[40] = reinterpret_cast<psi_host_callback>(ph2_describe_bind_fn{&describe_arrays});
    callbacks[41] = psi_slot_of<&fetch_arrays>();
    callbacks[42] = psi_slot_of<&store_arrays>();
    const std::string head = "declare type tt is table of varchar2(10) index by binary_integer; t tt;\n"
                             "  type nt is table of number index by binary_integer; n nt;\nbegin\n";
    // Read whole: the texts keyed 1 to 3, the numbers with the null third; written back with a
    // fourth element.
    EXPECT_EQ(result_of(head + "  t := :names; n := :nums;\n"
                               "  t(4) := upper(t(1)) || t(3);\n"
                               "  :names := t;\n"
                               "  if n(3) is null then :r := t.count * 1000 + n(1) + n(2) + n.count / 10; end if;\n"
                               "end;"),
              "4021.8") << messages();
    EXPECT_EQ(host_arrays.count[0], 4u);
    EXPECT_EQ(std::string(host_arrays.texts[3], host_arrays.lengths[0][3]), "ABf");
    EXPECT_EQ(std::string(host_arrays.texts[1], host_arrays.lengths[0][1]), "cde");
    // One element written by its key, the array filled to it with nulls.
    // (Each unit names its binds in the order :names, :nums, :r, which the host describes.)
    EXPECT_EQ(result_of(head + "  :names(5) := 'e' || 'nd'; n := :nums; :r := 1; end;"), "1") << messages();
    EXPECT_EQ(host_arrays.count[0], 5u);
    EXPECT_EQ(std::string(host_arrays.texts[4], host_arrays.lengths[0][4]), "end");
    // Past the host's capacity, and a text longer than the host's element.
    EXPECT_EQ(result_of(head + "  :names(6) := 'x'; n := :nums; :r := 1; end;"), "error 6512");
    EXPECT_EQ(result_of(head + "  t(1) := 'much too long'; :names := t; n := :nums; :r := 1; end;"), "error 6502");
    // The listing shows each array instruction.
    const std::string text = listing(compile(head + "  t := :names; :names := t; :names(2) := 'y'; n := :nums; :r := 1; end;"));
    for (const char *op : {"GETFX", "SETFX", "SBAX"})
        EXPECT_NE(text.find(op), std::string::npos) << op << "\n" << text;
    // A host array meets only a table of its own elements: the analysis refuses another.
    seen.clear();
    pl_library_unit *unit = new_unit("U", 0);
    const std::string wrong = head + "  n := :names; n := :nums; :r := 1; end;";
    EXPECT_EQ(pcicmp(&ectx, unit, wrong.data(), static_cast<uint32_t>(wrong.size())), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, 382) << messages();
    EXPECT_EQ(seen[0].line, 4) << messages();
    ectx.internal_error = 0;
    ectx.pending_error = 0;
    kgeres(&host.ctx);
    callbacks[40] = callbacks[41] = nullptr;
    callbacks[42] = psi_slot_of<&store_bind>();
}

// The binds are numbered as the analysis had the host describe them, in the order they first
// stand in the unit, also when a nested subprogram that uses one is generated after the
// statements that use the others.
TEST_F(Codegen, HostBindsAreNumberedInTheOrderTheyStandInTheUnit)
{
    pl_library_unit *unit = compile("declare procedure p is begin :a := 1; end; begin :b := 2; p; end;");
    EXPECT_EQ(run(unit, 2), (std::vector<std::pair<uint32_t, std::string>>{{2, "2"}, {1, "1"}})) << listing(unit);
    unit = compile("create procedure q is procedure p is begin :a := 1; end; begin :b := 2; p; end;");
    EXPECT_EQ(run(unit, 2), (std::vector<std::pair<uint32_t, std::string>>{{2, "2"}, {1, "1"}})) << listing(unit);
}

// Two blocks of one subprogram may each hold a label of one name: a GOTO goes to the label in
// scope where it stands.
TEST_F(Codegen, AGotoGoesToTheLabelOfItsNameInScope)
{
    EXPECT_EQ(result_of("declare n number := 0; begin\n"
                        "  begin n := n + 1; goto l; n := n + 100; <<l>> n := n + 10; end;\n"
                        "  begin goto l; n := n + 1000; <<l>> n := n + 10000; end;\n"
                        "  <<l>> n := n * 2; if n < 40000 then goto l; end if;\n"
                        "  :r := n; end;"),
              "40044")
        << messages();
}
// A cursor the package specification declares whole lives in the body's variables: the body
// opens and fetches it, the package's values in its query bound at each open, and it stays open
// from call to call and from run to run.
// A cursor a package specification declares is one cursor for every unit: another unit opens
// it, fetches from it and asks after it, and the body's code goes on fetching from where the
// other unit stopped.
TEST_F(Codegen, AnotherUnitOpensAndFetchesTheCursorASpecificationDeclares)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        compile_unit("SP", "create package sp is lim number := 3; n number; cursor c (k number) is select a, a * 2 from " +
                               table + " where a > k and a <= lim order by a; cursor d is select a from " + table +
                               " where a = lim; function g return number; end;");
        compile_unit("SP", "create package body sp is\n"
                           "  function g return number is x number; y number; begin fetch c into x, y;\n"
                           "    if c%notfound then close c; return -1; end if; return x * 10 + y; end;\n"
                           "end;");
        EXPECT_EQ(result_of("declare x number; y number; begin open sp.c(0); fetch sp.c into x, y;\n"
                            "  :r := (x * 10 + y) * 10000 + sp.g * 100 + sp.g; close sp.c; end;"),
                  "122436") << kind << "\n" << messages();
        // Past the last row the body closes it; the other unit sees it closed.
        EXPECT_EQ(result_of("declare x number; y number; s number := 0; begin open sp.c(2); fetch sp.c into x, y;\n"
                            "  if sp.c%found and sp.c%isopen then s := x * 10 + y; end if;\n"
                            "  s := s * 100 + sp.g; if not sp.c%isopen then s := s * 10 + 7; end if;\n"
                            "  sp.lim := 2; open sp.d; fetch sp.d into x; close sp.d; :r := s * 10 + x; end;"),
                  "359972") << kind << "\n" << messages();
        EXPECT_EQ(result_of("begin open sp.c(0); open sp.c(1); :r := 1; end;"), "error 6511") << kind;
        EXPECT_EQ(result_of("begin close sp.d; :r := 1; end;"), "error 1001") << kind;
        // The package's cursor the failed run opened is still open for the session.
        EXPECT_EQ(h->cursors.size(), 1u) << kind;
        EXPECT_EQ(result_of("begin close sp.c; :r := 1; end;"), "1") << kind;
        EXPECT_TRUE(h->cursors.empty()) << kind;
        h->run("drop table " + table);
    }
    // The cursor's places follow a record's fields and a table among the specification's
    // variables (which the specification's own initialisation writes beside it).
    auto h = host_for("sqlite");
    ASSERT_NE(h, nullptr);
    compile_unit("SR", "create package sr is q number := 4; type pr is record (a number := 5, b varchar2(5) := 'xy');\n"
                       "  p pr; type nt is table of number index by binary_integer; t nt;\n"
                       "  cursor c is select a from " + table + " where a < q order by a; function f return number; end;");
    compile_unit("SR", "create package body sr is\n"
                       "  function f return number is x number; y number; begin\n"
                       "    open c; fetch c into x; q := q - 1; fetch c into y; close c; return x * 10 + y; end;\n"
                       "end;");
    // Each OPEN binds the value q has then: 4, then 3.
    EXPECT_EQ(result_of("begin :r := sr.f * 100 + sr.f + sr.q; end;"), "1214") << messages();
    EXPECT_TRUE(h->cursors.empty());
    h->run("drop table " + table);
}

// A cursor its specification declares by its return type alone takes its query from the body:
// the body opens it, and another unit, which knows only the specification, fetches from it,
// asks after it and closes it, and opens it through the body.
TEST_F(Codegen, ACursorDeclaredWithoutItsQueryIsOpenedByTheBodyAndFetchedElsewhere)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        compile_unit("SQ", "create package sq is lo number := 1; type rt is record (a number); cursor e return rt;\n"
                           "  procedure open_e; end;");
        compile_unit("SQ", "create package body sq is\n"
                           "  cursor e return rt is select a from " + table + " where a > lo order by a desc;\n"
                           "  procedure open_e is begin open e; end;\n"
                           "end;");
        EXPECT_EQ(result_of("declare x number; y number; s number := 0; begin sq.open_e;\n"
                            "  fetch sq.e into x; fetch sq.e into y; s := x * 10 + y; fetch sq.e into x;\n"
                            "  if sq.e%notfound then s := s * 10 + sq.e%rowcount; end if;\n"
                            "  close sq.e; if not sq.e%isopen then s := s * 10 + 7; end if; :r := s; end;"),
                  "3227") << kind << "\n" << messages();
        // Its query is the body's: a unit that holds only the specification opens it there,
        // with the values the specification's variables have then.
        EXPECT_EQ(result_of("declare x number; y number; begin sq.lo := 2; open sq.e; fetch sq.e into x;\n"
                            "  fetch sq.e into y; :r := x * 100 + nvl(y, 0) * 10 + sq.e%rowcount; close sq.e; end;"),
                  "301") << kind << "\n" << messages();
        EXPECT_TRUE(h->cursors.empty()) << kind;
        h->run("drop table " + table);
    }
}

TEST_F(Codegen, ABodyOpensAndFetchesTheCursorItsSpecificationDeclares)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        compile_unit("SP", "create package sp is lim number := 3; cursor c (k number) is select a, a * 2 from " + table +
                               " where a > k and a <= lim order by a; function f return number; function g return number; end;");
        compile_unit("SP", "create package body sp is\n"
                           "  function f return number is x number; y number; begin open c(0); fetch c into x, y; return x * 10 + y; end;\n"
                           "  function g return number is x number; y number; begin fetch c into x, y;\n"
                           "    if c%notfound then close c; return -1; end if; return x * 10 + y; end;\n"
                           "end;");
        EXPECT_EQ(result_of("begin :r := sp.f * 10000 + sp.g * 100 + sp.g; end;"), "122436") << kind << "\n" << messages();
        // Still open from the last run: the next fetch is past the last row, which closes it.
        EXPECT_EQ(h->cursors.size(), 1u) << kind;
        EXPECT_EQ(result_of("begin :r := sp.g + 10; end;"), "9") << kind << "\n" << messages();
        EXPECT_EQ(result_of("begin sp.lim := 1; :r := sp.f * 100 + sp.g; end;"), "1199") << kind << "\n" << messages();
        EXPECT_TRUE(h->cursors.empty()) << kind;
        h->run("drop table " + table);
    }
}

// Each unit of a fixed corpus compiles to the very bytes of m-code it compiled to when the
// golden was taken: the generator's speed-ups must never change what it produces. The corpus
// (`units.qro`, units opened by "-- unit NAME") is compiled in order into one session; the
// golden (`units.mcode`) holds, for each unit and each part of its m-code part set, the part's
// size and the 64-bit FNV-1a digest of its bytes. On a mismatch the test prints the golden the
// compiler gives now.
TEST_F(Codegen, EachCorpusUnitCompilesToTheMcodeBytesOfItsGolden)
{
    const std::string dir = CODEGEN_GOLDEN_DIR;
    std::istringstream corpus(read_source(dir + "/units.qro"));
    std::vector<std::pair<std::string, std::string>> units;
    for (std::string line; std::getline(corpus, line);) {
        if (line.rfind("-- unit ", 0) == 0)
            units.push_back({line.substr(8), ""});
        else if (!units.empty())
            units.back().second += line + "\n";
    }
    ASSERT_EQ(units.size(), 9u);
    std::list<std::string> names;   // the units keep pointers to their names
    std::string got;
    for (const auto &[name, source] : units) {
        names.push_back(name);
        pl_library_unit *unit = compile_unit(names.back().c_str(), source);
        ASSERT_NE(pmc_part(&ectx, unit, PMC_PART_CODE), nullptr) << name << "\n" << messages();
        for (uint32_t part = PMC_PART_CODE; part <= PMC_PART_VERSION; ++part) {
            const pl_part_ref *ref = pmc_part(&ectx, unit, part);
            uint64_t digest = 14695981039346656037ull;
            const auto *bytes = ref ? static_cast<const uint8_t *>(ref->data) : nullptr;
            for (uint32_t i = 0; ref && i < ref->size; ++i)
                digest = (digest ^ bytes[i]) * 1099511628211ull;
            char entry[96];
            std::snprintf(entry, sizeof entry, "%s %u %u %016llx\n", name.c_str(), part, ref ? ref->size : 0u,
                          static_cast<unsigned long long>(ref ? digest : 0));
            got += entry;
        }
    }
    EXPECT_EQ(got, read_source(dir + "/units.mcode"));
}

TEST_F(Codegen, AnExceptionInsideACalleeLeavesItsCallersActualsAsTheyWere)
{
    // Each procedure changes its OUT and IN OUT parameters and then fails; the caller handles
    // the error and reads its actuals. The twins are the same procedures in PL/pgSQL, called
    // with CALL; the units with SQL run over both databases.
    struct Case {
        const char *unit;
        std::vector<std::string> setup;
        const char *twin;
        bool text = false, sql = false;
    } cases[] = {
        // A number IN OUT, another OUT: neither comes back.
        {"declare x number := 1; y number := 2; procedure p(a in out number, b out number) is begin a := a + 10; b := 7;\n"
         "  raise value_error; end; begin begin p(x, y); exception when value_error then x := x + 100; end; :r := x * 1000 + y; end;",
         {"create or replace procedure pg_temp.cg_out_p(inout a numeric, out b numeric) language plpgsql as $$ begin a := a + 10;\n"
          "  b := 7; raise exception 'bad' using errcode = '22000'; end $$"},
         "declare x numeric := 1; y numeric := 2; begin begin call pg_temp.cg_out_p(x, y); exception when data_exception then\n"
         "  x := x + 100; end; return x * 1000 + y; end"},
        // A text and the fields of a record, IN OUT, changed before a division by zero.
        {"declare type pair is record (n number, t varchar2(10)); s varchar2(20) := 'ab'; q pair;\n"
         "  procedure p(a in out varchar2, r in out pair) is begin a := a || 'cd'; r.n := 5; r.t := 'changed'; r.n := 1 / 0; end;\n"
         "begin q.n := 3; q.t := 'kept'; begin p(s, q); exception when zero_divide then null; end; :r := s || q.n || q.t; end;",
         {"set client_min_messages = warning", "drop type if exists pg_temp.pair cascade",
          "create type pg_temp.pair as (n numeric, t varchar(10))",
          "create or replace procedure pg_temp.cg_pair_p(inout a text, inout r pg_temp.pair) language plpgsql as $$ begin\n"
          "  a := a || 'cd'; r.n := 5; r.t := 'changed'; r.n := 1 / 0; end $$"},
         "declare s text := 'ab'; q pg_temp.pair; begin q.n := 3; q.t := 'kept'; begin call pg_temp.cg_pair_p(s, q);\n"
         "  exception when division_by_zero then null; end; return s || q.n || q.t; end", true},
        // The exception raised by a procedure the callee calls passes through it.
        {"declare x number := 1; procedure q(a in out number) is begin a := a * 3; raise value_error; end;\n"
         "  procedure p(a in out number) is begin a := a + 10; q(a); end;\n"
         "begin begin p(x); exception when value_error then null; end; :r := x; end;",
         {"create or replace procedure pg_temp.cg_nest_q(inout a numeric) language plpgsql as $$ begin a := a * 3;\n"
          "  raise exception 'bad' using errcode = '22000'; end $$",
          "create or replace procedure pg_temp.cg_nest_p(inout a numeric) language plpgsql as $$ begin a := a + 10;\n"
          "  call pg_temp.cg_nest_q(a); end $$"},
         "declare x numeric := 1; begin begin call pg_temp.cg_nest_p(x); exception when data_exception then null; end; return x; end"},
        // A user exception of the caller's block, raised by a function whose result is never
        // taken.
        {"declare e exception; x number := 1; function f(a in out number) return number is begin a := 5; raise e; end;\n"
         "begin begin x := f(x) + x; exception when e then x := x + 100; end; :r := x; end;",
         {"create or replace function pg_temp.cg_user_f(inout a numeric) language plpgsql as $$ begin a := 5;\n"
          "  raise exception 'e' using errcode = 'U0001'; end $$"},
         "declare x numeric := 1; begin begin x := pg_temp.cg_user_f(x) + x; exception when sqlstate 'U0001' then\n"
         "  x := x + 100; end; return x; end"},
        // An exception the callee handles itself: what it did comes back.
        {"declare x number := 1; procedure p(a in out number) is begin a := a + 10;\n"
         "  begin raise value_error; exception when value_error then a := a * 2; end; end; begin p(x); :r := x; end;",
         {"create or replace procedure pg_temp.cg_self_p(inout a numeric) language plpgsql as $$ begin a := a + 10;\n"
          "  begin raise exception 'bad' using errcode = '22000'; exception when data_exception then a := a * 2; end; end $$"},
         "declare x numeric := 1; begin call pg_temp.cg_self_p(x); return x; end"},
        // A query sets the IN OUT parameter, the next one finds no row.
        {"declare x number := 0; procedure p(b in out number) is begin select max(a) into b from {T};\n"
         "  select a into b from {T} where a > 100; end; begin begin p(x); exception when no_data_found then x := x + 50; end;\n"
         "  :r := x; end;",
         {"create or replace procedure pg_temp.cg_sql_p(inout a numeric) language plpgsql as $$ begin select max(t.a) into a from {T} t;\n"
          "  select t.a into strict a from {T} t where t.a > 100; end $$"},
         "declare x numeric := 0; begin begin call pg_temp.cg_sql_p(x); exception when no_data_found then x := x + 50; end; return x; end",
         false, true},
    };
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto with_table = [&](std::string text) {
        for (size_t at = text.find("{T}"); at != std::string::npos; at = text.find("{T}"))
            text.replace(at, 3, table);
        return text;
    };
    for (const Case &c : cases) {
        for (const std::string &kind : c.sql ? std::vector<std::string>{"postgres", "sqlite"} : std::vector<std::string>{""}) {
            std::unique_ptr<mcasm::CursorHost> h;
            if (!kind.empty()) {
                h = host_for(kind);
                ASSERT_NE(h, nullptr) << kind;
            }
            static std::string twin;
            if (kind != "sqlite") {
                std::vector<std::string> setup;
                for (const std::string &statement : c.setup)
                    setup.push_back(with_table(statement));
                twin = plpgsql_text(pg.get(), setup, with_table(c.twin));
                ASSERT_EQ(twin.rfind("error", 0), std::string::npos) << c.twin << "\n" << twin;
            }
            EXPECT_EQ(result_of(with_table(c.unit)), c.text ? "'" + twin + "'" : twin) << kind << ": " << c.unit << "\n" << messages();
            if (h) {
                h->run("drop table " + table);
                for (int slot : {2, 20, 28, 29, 30})
                    callbacks[slot] = nullptr;
            }
        }
    }
}


TEST_F(Codegen, AnOutParameterAHostLeavesUnsetStartsNull)
{
    // Served through the remote entry driver, which hands the entry an argument block of the
    // host's values: an OUT parameter the procedure does not set comes back null, an IN OUT one
    // as the procedure left it.
    pl_library_unit *unit = compile("declare procedure p(c out number, n in out number) is begin n := n + 1; end;\n"
                                    "begin null; end;");
    uint8_t c[22], n[22];
    size_t nc = 0, nn = 0, used = 0;
    core_text_to_number("7", 1, c, &nc, &used);
    core_text_to_number("4", 1, n, &nn, &used);
    pri_argument_node nodes[2] = {};
    nodes[0] = {&nodes[1], 0, {0, 0}, c, 22, static_cast<uint32_t>(nc), 0};
    nodes[1] = {nullptr, 0, {0, 0}, n, 22, static_cast<uint32_t>(nn), 0};
    per_request request{};
    request.arguments = nodes;
    hepcas(&ectx);
    // Frames "PKG INIT", "<anonymous>", then the procedure: entry 3.
    ASSERT_EQ(peirep(&ectx, unit, &request, 3), 0u) << messages();
    EXPECT_TRUE(nodes[0].flags & PRI_NODE_NULL);
    ASSERT_FALSE(nodes[1].flags & PRI_NODE_NULL);
    char text[100];
    const int k = core_number_to_text(n, nodes[1].length, text);
    EXPECT_EQ(std::string(text + 100 - k, static_cast<size_t>(k)), "5");
}
