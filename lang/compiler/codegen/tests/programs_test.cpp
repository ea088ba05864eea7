// Quarro programs compiled by the compiler (lurvick) and run by the runtime (sulvane) in one
// session. A program reports its results through an interface procedure PUT (interface
// routine 1), which the host records; each program's reports are compared with those of an
// equivalent PL/pgSQL function that PostgreSQL runs. Programs with SQL run over PostgreSQL
// and over SQLite.
#include "codegen/codegen_internal.h"
#include "database_host.h"
#include "lurvick.h"
#include "numdate.h"
#include "postgres_connection.h"
#include "runtime_session.h"
#include "sulvane.h"
#include "table_columns.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <cstring>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The first column of every row a statement gives on PostgreSQL, joined by spaces, each value
// ("null" for NULL) shown through `shown`; "error: ..." when the statement fails.
std::string pg_rows(PGconn *pg, const std::string &sql,
                    const std::function<std::string(const std::string &)> &shown = [](const std::string &v) { return v; })
{
    // PQexec accepts several statements separated by semicolons and returns the result of the last
    // one it ran, which is why callers can send CREATE SCHEMA and SET search_path in one string. A
    // statement that gives no rows leaves the text empty, and the setup checks compare with
    // exactly that empty string.
    PGresult *r = PQexec(pg, sql.c_str());
    // A command without rows and a query with rows report success through different status values,
    // so both count as success here.
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    std::string rows;
    // On failure the condition is false from the start, so no row is read from a failed result. A
    // NULL is turned into the word null before `shown` sees it; as_reported depends on this to
    // leave it without quotes. The values are copied into the string while the result still owns
    // them.
    for (int i = 0; ok && i < PQntuples(r); ++i)
        rows += (rows.empty() ? "" : " ") + shown(PQgetisnull(r, i, 0) ? "null" : PQgetvalue(r, i, 0));
    // The lower-case word error at the front is what callers search for to tell a failed statement
    // from a value, so changing this prefix would make their checks pass on failures.
    if (!ok)
        rows = std::string("error: ") + PQerrorMessage(pg);
    // The result has to be freed on the failure path too, and not before the loop above has copied
    // its values, since PQgetvalue points into it.
    PQclear(r);
    return rows;
}

// The session's host_record points at the pci_host_record part of this object, and the callbacks
// cast back from that base to Host to reach the fields added here. One source text is held at a
// time; the compiler draws it byte by byte through source_reader.
struct Host : pci_host_record {
    std::string text;
    // Index of the next byte source_reader hands out. It has to go back to 0 whenever text is
    // replaced, otherwise the next compilation starts in the middle of its source or finds it
    // already at an end.
    size_t at = 0;
    std::map<std::string, std::string> units;  // library units' source by name
};

// The interface routines are plain functions that receive just the call and its arguments, so the
// place for their reports is kept in this global. A Programs fixture or a DatabaseRun points it at
// its own vector when built and clears it when destroyed; with two alive, the one built last
// receives the reports.
std::vector<std::string> *reports = nullptr;

void put(void *call, qaddr args)
{
    execution_record *er = static_cast<execution_record *>(call);
    // An integer actual arrives by value in eight bytes: the word with its null indicator first,
    // then the 32-bit value. memcpy takes them out because the slot is a byte pointer with no
    // promise of alignment.
    const uint8_t *slot = qrm_read(er, args, 8);
    int32_t indicator, value;
    std::memcpy(&indicator, slot, 4);
    std::memcpy(&value, slot + 4, 4);
    // The low 16 bits of the indicator word decide about null, so the cast drops the upper half
    // before the comparison. A null is reported as a word, so put(x) of an unset variable still
    // leaves its place in the report list.
    reports->push_back(static_cast<int16_t>(indicator) != 0 ? "null" : std::to_string(value));
}

// The builtin callback returns the address of an entry that holds the function, not the function
// itself, so each routine needs such an object with static lifetime.
const qro_host_entry put_row = put;

upi_logon_area *work_area = nullptr;  // the logon whose work end_work ends

// The host ends the logon's work while the program runs: a rollback for a nonzero argument,
// otherwise a commit.
void end_work(void *call, qaddr args)
{
    execution_record *er = static_cast<execution_record *>(call);
    int32_t value;
    // The argument's value lies four bytes in, behind its indicator word, in the same layout that
    // put reads. The indicator is not looked at, so callers pass a plain 0 or 1.
    std::memcpy(&value, qrm_read(er, args + 4, 4), 4);
    if (value != 0)
        upirol(work_area);
    else
        upicom(work_area);
}

const qro_host_entry end_work_row = end_work;

// The source of a library unit the host keeps, by its name.
const char *library_unit_source(runtime_session *s, const char *name)
{
    // host_record is an untyped pointer to the base part, so the cast goes first to the base type
    // that was stored and then down to Host. Casting straight to Host would assume the base sits
    // at the very start of the object.
    auto *h = static_cast<const Host *>(static_cast<const pci_host_record *>(s->host_record));
    auto at = h->units.find(name);
    // Null tells the compiler that the host keeps no unit of that name. A pointer that is returned
    // still belongs to the string in `units`, so replacing that entry would pull the text away
    // from a reader.
    return at == h->units.end() ? nullptr : at->second.c_str();
}

// Compiles a package's specification and body and keeps them in the session's library under
// the package's name, as a host that stores units does; the host gives the specification's
// text by that name when a unit depends on it.
bool library_package(runtime_session *s, Host &host, const char *name, const char *spec_source,
                     const char *body_source)
{
    // The specification's text has to be registered before the body is compiled, because compiling
    // the body asks library_unit_source for it by this name.
    host.units[name] = spec_source;
    // The kind written into each unit's name record: 1 while the specification is handled, then 3
    // for the body. It changes at the end of the loop's first pass, so the order of the two
    // sources in the list matters.
    int32_t type = 1;
    for (const char *source : {spec_source, body_source}) {
        host.text = source;
        host.at = 0;
        // pcicmp takes no source argument here: it reads host.text through the source_reader
        // callback from position 0. A null result means the compilation failed, and its messages
        // are then in the test host's list, from which the caller can print them.
        library_unit *u = pcicmp(s, nullptr, 0);
        if (!u)
            return false;
        // The name is copied into the unit's own heap, with one byte more for the terminating
        // zero, so the name record does not depend on how long the caller's string lives.
        auto *text = static_cast<char *>(hepgro(s, &u->heap, static_cast<uint32_t>(std::strlen(name) + 1)));
        std::memcpy(text, name, std::strlen(name) + 1);
        u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
        *u->name = name_record{text, nullptr, nullptr, 0, static_cast<uint8_t>(type), 0};
        // A unit that already has a parent stays where it is; any other is attached through plpaia
        // to what plproo gives for this session, which is how later programs in the session find
        // the package.
        if (!u->parent)
            plpaia(s, plproo(s), u);
        type = 3;
    }
    // Reached when both sources compiled. If the body fails, the specification compiled before it
    // has already been attached to the session.
    return true;
}

// Compiles the STANDARD body (lang/stdpkg/standard_body.qro) and keeps it in the session as
// STANDARD's body, as a host that loads it from coldrave does; the runtime pairs it with the
// session's STANDARD at the first call into it.
bool standard_body(runtime_session *s, Host &host)
{
    // The path is a macro given to the build. A file that cannot be opened leaves the text empty,
    // so the caller's assertion on the result is the place where a missing file shows up.
    std::ifstream in(STANDARD_BODY_FILE);
    std::stringstream text;
    text << in.rdbuf();
    host.text = text.str();
    host.at = 0;
    // The session stores its host as an untyped const pointer; the casts recover the test host so
    // that its option string can be changed for one compilation.
    auto *test_host = static_cast<TestHost *>(const_cast<void *>(s->host));
    std::string options = test_host->options;
    // The extra option letter applies to this one compilation. The old string is put back right
    // after pcicmp and before the result is checked, so a failed compilation cannot leave the
    // letter in force for the programs compiled afterwards.
    test_host->options = options + "S";
    library_unit *u = pcicmp(s, nullptr, 0);
    test_host->options = options;
    if (!u)
        return false;
    // Unlike in library_package, the names here are string literals, which live as long as the
    // program, so only the record itself is allocated on the unit's heap. The kind 3 is the one
    // library_package gives to bodies.
    u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
    *u->name = name_record{"STANDARD", "DEFAULT_DATABASE", nullptr, 0, 3, 0};
    if (!u->parent)
        plpaia(s, plproo(s), u);
    return true;
}

// PUTN (interface routine 2) reports a NUMBER in plain decimal: its argument is the address of
// the value (indicator word, length byte, internal form).
// A number (length byte first) in plain decimal.
std::string number_text(const uint8_t *value)
{
    // Receives the significant digits without a point. The count returned by the conversion, not a
    // terminating zero, tells how many of them are meant.
    char digits[48] = {};
    int exponent = 0;
    bool negative = false;
    // The digits come with an exponent that says how many of them stand before the point: 12.34 is
    // the digits 1234 with exponent 2. The branches below place the point from the digit count and
    // this exponent alone.
    int n = numdate::evn_to_decimal(value, digits, &exponent, &negative);
    std::string text, d(digits, n > 0 ? static_cast<size_t>(n) : 0);
    // No digits at all stands for zero, which has no first digit to place a point against.
    if (n <= 0) {
        text = "0";
    } else if (exponent <= 0) {
        // Every digit lies behind the point, and a negative exponent counts the zeros in between:
        // 0.25 is 25 with exponent 0 and gets none, while 0.001 is 1 with exponent -2 and becomes
        // "0." + "00" + "1".
        text = "0." + std::string(static_cast<size_t>(-exponent), '0') + d;
    } else if (exponent >= n) {
        // The number is whole and its digits may stop short of the point: 1000000 as the digit 1
        // with exponent 7 is filled up with 7 - 1 = 6 zeros. With as many digits as the exponent
        // no zero is added and no point is written.
        text = d + std::string(static_cast<size_t>(exponent - n), '0');
    } else {
        // The point falls inside the digits: 1234 with exponent 2 is cut after two of them and
        // gives 12.34.
        text = d.substr(0, static_cast<size_t>(exponent)) + "." + d.substr(static_cast<size_t>(exponent));
    }
    return (negative ? "-" : "") + text;
}

// Reports a number passed by address. The read goes in three steps because each one tells how far
// the next may reach: the four-byte address in the argument slot, then the indicator with the
// length byte, then as many bytes as that length names.
void put_number(void *call, qaddr args)
{
    execution_record *er = static_cast<execution_record *>(call);
    qaddr ref;
    std::memcpy(&ref, qrm_read(er, args, 4), 4);
    // Three bytes cover the two-byte indicator and the length byte, enough to decide between null
    // and a value before any of the number's own bytes are asked for.
    const uint8_t *value = qrm_read(er, ref, 3);
    int16_t indicator;
    std::memcpy(&indicator, value, 2);
    // The early return keeps the length byte of a null from being used, since nothing here says
    // that it holds a length at all.
    if (indicator != 0) {
        reports->push_back("null");
        return;
    }
    // Two bytes further on lies the number with its length byte first, the form number_text
    // expects. Its size is that one byte plus the count it holds, so a length of 3 makes this read
    // 4 bytes long.
    reports->push_back(number_text(qrm_read(er, ref + 2, 1u + value[2])));
}

const qro_host_entry put_number_row = put_number;

// PUTS (interface routine 3) reports a character value: its argument is the address of the
// value (indicator word, 2-byte length, the characters); the report is quoted.
void put_text(void *call, qaddr args)
{
    execution_record *er = static_cast<execution_record *>(call);
    qaddr ref;
    std::memcpy(&ref, qrm_read(er, args, 4), 4);
    // Four bytes hold the two-byte indicator and the two-byte length, so the header can be judged
    // before the characters are read.
    const uint8_t *value = qrm_read(er, ref, 4);
    int16_t indicator;
    uint16_t length;
    std::memcpy(&indicator, value, 2);
    std::memcpy(&length, value + 2, 2);
    // A length of zero is reported as null as well, because the language treats an empty character
    // value as null: the null_text program assigns '' to a variable and then finds it IS NULL.
    if (indicator != 0 || length == 0) {
        reports->push_back("null");
        return;
    }
    // The characters carry no terminating zero, so the string is built from the pointer and the
    // length. The quotes added around it keep a text such as '7' apart from the number 7 in the
    // joined reports.
    const uint8_t *chars = qrm_read(er, ref + 4, length);
    reports->push_back("'" + std::string(reinterpret_cast<const char *>(chars), length) + "'");
}

const qro_host_entry put_text_row = put_text;

// Fixture for programs that need no database. It owns one runtime session, plugs the source reader
// and the three reporting routines into the test host, and offers compile for tests that look at
// the generated unit and run for those that compare reports. All programs of one test share the
// session, so packages and their state carry over from one run to the next.
struct Programs : ::testing::Test {
    RuntimeSession rs;
    // Declared after rs because it is initialised from it, and members are built in the order of
    // their declaration.
    runtime_session *s = rs.s;
    Host host{};
    std::vector<std::string> out;

    Programs()
    {
        // From here on the interface routines write into this fixture's vector. This has to happen
        // before a program runs, since they follow the pointer without checking it.
        reports = &out;
        // Hands the compiler one byte for each call and -1 at the end of the text. The cast to an
        // unsigned byte matters: a UTF-8 byte above 127 could otherwise come out negative and be
        // taken for the end of the source.
        rs.host.ops.source_reader = [](runtime_session *s, void *) -> int32_t {
            auto *h = static_cast<Host *>(static_cast<pci_host_record *>(const_cast<void *>(s->host_record)));
            return h->at < h->text.size() ? static_cast<uint8_t>(h->text[h->at++]) : -1;
        };
        rs.host.ops.builtin = [](runtime_session *, void *, execution_record *, int32_t number) -> void * {
            if (number == 1)
                return const_cast<qro_host_entry *>(&put_number_row);
            if (number == 2)
                return const_cast<qro_host_entry *>(&put_text_row);
            return number == 0 ? const_cast<qro_host_entry *>(&put_row) : nullptr;
        };
        host.unit_source = library_unit_source;
        // The pointer is converted to the base type before it is stored untyped, because the
        // callbacks cast it back to that same base type first.
        s->host_record = static_cast<pci_host_record *>(&host);
        // Subprogram bodies as units.
        rs.host.options = "[";
    }
    // The vector dies with the fixture, so the global pointer is cleared rather than left pointing
    // at freed memory.
    ~Programs() override { reports = nullptr; }

    // The compiler's messages but its notices on QRO_INTEGER (377), which every program earns.
    std::string errors() const
    {
        // Each message becomes "number (kind): text" on a line of its own. Tests rely on that
        // form, for example by asking whether the text begins with "204 (3)".
        std::string e;
        for (const HostMessage &m : rs.host.messages)
            if (m.number != 377)
                e += std::to_string(m.number) + " (" + std::to_string(m.kind) + "): " + m.text + "\n";
        return e;
    }

    // Sets the text and the position together and returns the unit, or null on failure. Messages
    // from earlier compilations are not cleared here, so a test that calls this several times and
    // inspects errors() has to clear them itself.
    library_unit *compile(const std::string &source)
    {
        host.text = source;
        host.at = 0;
        return pcicmp(s, nullptr, 0);
    }

    bool library_package(const char *name, const char *spec_source, const char *body_source)
    {
        // The leading colons select the free function of the same name, which this member hides
        // inside the class.
        return ::library_package(s, host, name, spec_source, body_source);
    }

    // Compiles and runs the procedure of `source`; the reports, then "unhandled N" when the
    // run ended in an unhandled exception.
    std::string run(const std::string &source)
    {
        // One session serves several programs in a test, so reports and messages of the previous
        // run have to go before the new one starts.
        out.clear();
        rs.host.messages.clear();
        library_unit *u = compile(source);
        // A failed compilation comes back as text with its messages. An expectation on the reports
        // then fails and shows the reason, and nothing is executed.
        if (!u)
            return "compile failed:\n" + errors();
        RunResult r = run_unit(rs, u, 1);
        std::string text;
        for (const std::string &x : out)
            text += (text.empty() ? "" : " ") + x;
        // Reports made before the exception are kept and the exception's number follows them, so
        // one string comparison checks both how far the program came and how it ended. Any other
        // unfinished state adds the state, the session's check value and the messages.
        if (r.state == PEI_UNHANDLED)
            text += (text.empty() ? "" : " ") + std::string("unhandled ") + std::to_string(r.exception);
        else if (r.state != PEI_FINISHED)
            text += " state " + std::to_string(r.state) + " check " + std::to_string(s->check) + "\n" + errors();
        return text;
    }
};

// The output procedure every program declares.
const char *kPut = "PROCEDURE put (n QRO_INTEGER); PRAGMA INTERFACE (C, put, 1);\n"
                   "PROCEDURE putn (n NUMBER); PRAGMA INTERFACE (C, putn, 2);\n"
                   "PROCEDURE puts (s VARCHAR); PRAGMA INTERFACE (C, puts, 3);\n";

// Wraps declarations and statements into a procedure called main that also declares the three
// reporting routines. END; follows the body directly, so a body may finish with an EXCEPTION
// section that then belongs to main itself. Declarations and body must end their own last
// statement with a semicolon.
std::string procedure(const std::string &declarations, const std::string &body)
{
    return std::string("PROCEDURE main IS\n") + kPut + declarations + "BEGIN\n" + body + "END;\n";
}

// The base case: a program that reports nothing and ends normally gives the empty string, with no
// state or message text attached.
TEST_F(Programs, AnEmptyProcedureRuns) { EXPECT_EQ(run(procedure("", "NULL;\n")), ""); }

TEST_F(Programs, IntegerVariablesAndArithmetic)
{
    // With a = 7 and b = 5 the product binds first, so c is 7 - 10 = -3. The quotient -3 / 2 is
    // cut toward zero to -1, and the last report shows that using c in an expression left it at
    // -3.
    EXPECT_EQ(run(procedure("a QRO_INTEGER := 7; b QRO_INTEGER := 5; c QRO_INTEGER;\n",
                            "put(a); c := a + b; put(c); c := a - b * 2; put(c); put(c / 2); put(c);\n")),
              "7 12 -3 -1 -3");
}

// The code of a compiled unit.
std::vector<uint8_t> code_of(library_unit *u)
{
    return std::vector<uint8_t>(u->code.data, u->code.data + u->code.length);
}

// Looks for the bytes at any offset, not just where an instruction begins. A sequence that is
// expected should therefore be long enough to be distinctive, while the absence of a short one is
// the stronger statement.
bool contains(const std::vector<uint8_t> &code, const std::vector<uint8_t> &bytes)
{
    return std::search(code.begin(), code.end(), bytes.begin(), bytes.end()) != code.end();
}

TEST_F(Programs, InterfaceRoutinesTakeTheShortFormWhenTheNumberFits)
{
    // From -127 to 127 the routine number fits the one-byte operand, with -127 stored as 256 - 127
    // = 129. Outside that range two bytes follow, high byte first: 300 is 1 * 256 + 44, and -128
    // becomes FF 80. The cases sit on both sides of each boundary.
    struct Case {
        int32_t number;
        std::vector<uint8_t> call;
    } cases[] = {
        {100, {136, 100}}, {127, {136, 127}}, {300, {134, 1, 44}}, {-127, {136, 129}}, {-128, {134, 0xFF, 0x80}},
    };
    for (const Case &c : cases) {
        std::string source = "PROCEDURE main IS\nPROCEDURE p (n QRO_INTEGER); PRAGMA INTERFACE (C, p, " +
                             std::to_string(c.number) + ");\nBEGIN\n p(7);\nEND;\n";
        library_unit *u = compile(source);
        ASSERT_NE(u, nullptr) << errors();
        // The argument (7 and its indicator), the call, then the IN argument's two words dropped.
        std::vector<uint8_t> expected = {2, 7, 71};
        expected.insert(expected.end(), c.call.begin(), c.call.end());
        expected.insert(expected.end(), {180, 180});
        EXPECT_TRUE(contains(code_of(u), expected)) << c.number;
    }
}

// A sign before a literal at an assigned place is folded into one signed literal: the
// generator pushes its value, with no negation at run time.
TEST_F(Programs, ASignIsFoldedIntoTheLiteralItPrecedes)
{
    library_unit *u = compile(procedure("k QRO_INTEGER;\nn NUMBER;\n", "k := -5;\nn := -2.5;\nput(k);\nputn(n);\n"));
    ASSERT_NE(u, nullptr) << errors();
    std::vector<uint8_t> code = code_of(u);
    EXPECT_FALSE(contains(code, {2, 5, 71, 84}));  // 5, then the integer negation
    EXPECT_FALSE(contains(code, {129}));           // the NUMBER negation
    // The constant pool is viewed as 32-bit words, copied out so that alignment does not matter; a
    // tail shorter than four bytes is left out. Finding the word -5 there shows that the sign
    // became part of the constant.
    std::vector<int32_t> pool(u->constants.length / 4);
    std::memcpy(pool.data(), u->constants.data, pool.size() * 4);
    EXPECT_NE(std::find(pool.begin(), pool.end(), -5), pool.end());
    // Running the same source as well confirms that the folded constants reach the variables with
    // their sign, which the look at the bytes alone would not show.
    EXPECT_EQ(run(procedure("k QRO_INTEGER;\nn NUMBER;\n", "k := -5;\nn := -2.5;\nput(k);\nputn(n);\n")), "-5 -2.5");
}

// An OUT record passes as a copy of the actual's slots, like an IN OUT one, and is stored
// back into the actual after the call; an exception in the callee leaves the actual as it was.
TEST_F(Programs, OutRecordParametersAreStoredBack)
{
    const char *declarations = "TYPE pair IS RECORD (id QRO_INTEGER, amount NUMBER, label VARCHAR(10), day DATE);\n"
                               "x pair;\n"
                               "PROCEDURE fill (o OUT pair, k QRO_INTEGER) IS\nBEGIN\n o.id := k; o.amount := k * 1.5;\n"
                               " o.label := 'n' || 'x'; o.day := TO_DATE('2024-01-31', 'YYYY-MM-DD') + k;\n"
                               " IF k < 0 THEN RAISE VALUE_ERROR; END IF;\nEND;\n";
    // The first call sets id to 4, amount to 4 * 1.5 = 6 and the day to 31 January plus 4, which
    // is 4 February. The second call fills every component of its copy and then raises, so the
    // final put still finds the 4 of the first call.
    EXPECT_EQ(run(procedure(declarations, "fill(x, 4);\nput(x.id);\nputn(x.amount);\nputs(x.label);\n"
                                          "puts(TO_CHAR(x.day, 'YYYY-MM-DD'));\n"
                                          "BEGIN\n fill(x, -1);\nEXCEPTION\n WHEN VALUE_ERROR THEN put(x.id);\nEND;\n")),
              "4 6 'nx' '2024-02-04' 4");
}

TEST_F(Programs, LocalCallsPushTheLastArgumentFirstAndAreLinkedToTheirBody)
{
    library_unit *u = compile(procedure("a QRO_INTEGER := 1; b QRO_INTEGER := 2;\n"
                                        "PROCEDURE f (x QRO_INTEGER, y OUT QRO_INTEGER) IS\nBEGIN\n y := x;\nEND;\n",
                                        "f(a, b);\nput(b);\n"));
    ASSERT_NE(u, nullptr) << errors();
    std::vector<uint8_t> code = code_of(u);
    // a at 32 (its value at 36), b at 40: the OUT formal's empty slot first, then a's value and
    // indicator, the call one level down, a's slot dropped and b stored from the OUT slot.
    std::vector<uint8_t> call = {71, 187, 3, 106, 36, 2, 106, 32, 135, 0};
    auto at = std::search(code.begin(), code.end(), call.begin(), call.end());
    ASSERT_NE(at, code.end());
    // Offset of the two-byte operand that follows the call instruction and its level byte; the
    // branch distance is counted from just behind this operand.
    size_t field = static_cast<size_t>(at - code.begin()) + call.size();
    // The distance is stored high byte first with 32768 added, so it can point both ways. A stored
    // 0x8010 is 32784, which means 16 bytes past the end of the operand; a value below 0x8000
    // would lead backwards.
    uint32_t target = static_cast<uint32_t>(field) + 2 + (static_cast<uint32_t>(code[field]) << 8 | code[field + 1]) - 32768;
    // Checked with ASSERT because the next line uses the target as an index into the code.
    ASSERT_LT(target, code.size());
    EXPECT_EQ(code[target], 138);  // the forward call was patched to f's body
    EXPECT_TRUE(contains(code, {180, 180, 8, 106, 40, 9, 106, 44}));
    EXPECT_EQ(run(procedure("a QRO_INTEGER := 1; b QRO_INTEGER := 2;\n"
                            "PROCEDURE f (x QRO_INTEGER, y OUT QRO_INTEGER) IS\nBEGIN\n y := x;\nEND;\n",
                            "f(a, b);\nput(b);\n")),
              "1");
}

// One program in both languages. Where the PL/pgSQL text is empty it is made from the Quarro
// text: QRO_INTEGER becomes integer and each put(x); on a line of its own RETURN NEXT x;.
// `pg_setup` creates helper functions that a Quarro program declares locally.
struct Program {
    // Also forms the name of the PostgreSQL function, cg_ followed by it, so it has to be unique
    // within its table and usable inside an identifier.
    const char *name;
    const char *declarations;
    const char *body;
    const char *pg_declarations = nullptr;  // null: made from the Quarro declarations
    // Empty means that the body is made from the Quarro text by to_plpgsql, so a body is given
    // where that conversion would not yield valid or equivalent PL/pgSQL.
    const char *pg_body = "";
    const char *pg_setup = "";
};

std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again and the loop ends. The searched text must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string to_plpgsql(const std::string &quarro)
{
    // The type name is exchanged first; what remains is to turn the calls of put into RETURN NEXT.
    // Everything else in the source has to mean the same in both languages already, as the loops,
    // IF statements and assignments in the tables do.
    std::string text = replace_all(quarro, "QRO_INTEGER", "integer");
    // The search resumes at the same position after a replacement, because the text put there no
    // longer begins with put(. Calls of putn and puts do not match, since another letter stands
    // before their parenthesis.
    for (size_t at = text.find("put("); at != std::string::npos; at = text.find("put(", at)) {
        size_t end = at + 4;
        // Counts parentheses up to the one that closes the call, so an argument with calls of its
        // own is taken whole. For put(sq(i + 1)) the inner closing parenthesis brings the depth
        // back to 1 and the outer one to 0. Parentheses inside string literals count too, so they
        // have to be balanced there.
        for (int depth = 1; end < text.size() && depth > 0; ++end)
            depth += text[end] == '(' ? 1 : text[end] == ')' ? -1 : 0;
        // `end` stands just past the closing parenthesis, so the argument is shorter than the call
        // by five characters: four for "put(" and one for ")". For put(a) the length is 6 - 5 = 1.
        // The semicolon behind the call stays where it is.
        std::string argument = text.substr(at + 4, end - at - 5);
        text.replace(at, end - at, "RETURN NEXT " + argument);
    }
    return text;
}

// Entries are positional. Leaving out both PL/pgSQL fields converts everything; nullptr followed
// by a body converts the declarations alone. Exceptions of the program's own become SQLSTATE codes
// in the twin, because PL/pgSQL cannot declare them. Some entries hold on to a single rule: in
// loop_bounds_from_variables the limits are read once on entry, so the sum is 3 + 4 + 5 + 6 + 7 =
// 25 although hi becomes 100 inside the loop.
const Program kPrograms[] = {
    {"sum_loop", "i QRO_INTEGER := 0; s QRO_INTEGER := 0;\n",
     "LOOP\n i := i + 1;\n EXIT WHEN i > 10;\n s := s + i;\nEND LOOP;\nput(s);\n"},
    {"for_loop", "s QRO_INTEGER := 0;\n", "FOR i IN 1 .. 100 LOOP\n s := s + i * i;\nEND LOOP;\nput(s);\n"},
    // PL/pgSQL names the bounds of a reverse loop high first.
    {"reverse_loop", "", "FOR i IN REVERSE 1 .. 5 LOOP\n put(i);\nEND LOOP;\n", "",
     "FOR i IN REVERSE 5 .. 1 LOOP\n RETURN NEXT i;\nEND LOOP;\n"},
    {"empty_range", "n QRO_INTEGER := 0;\n", "FOR i IN 5 .. 1 LOOP\n n := n + 1;\nEND LOOP;\nput(n);\n"},
    {"loop_bounds_from_variables", "lo QRO_INTEGER := 3; hi QRO_INTEGER := 7; s QRO_INTEGER := 0;\n",
     "FOR i IN lo .. hi LOOP\n hi := 100;\n s := s + i;\nEND LOOP;\nput(s);\nput(hi);\n"},
    {"while_loop", "n QRO_INTEGER := 27; steps QRO_INTEGER := 0;\n",
     "WHILE n != 1 LOOP\n IF n - (n / 2) * 2 = 0 THEN\n  n := n / 2;\n ELSE\n  n := 3 * n + 1;\n END IF;\n"
     " steps := steps + 1;\nEND LOOP;\nput(steps);\n"},
    {"nested_loops", "s QRO_INTEGER := 0;\n",
     "FOR i IN 1 .. 10 LOOP\n FOR j IN i .. 10 LOOP\n  s := s + i * j;\n END LOOP;\nEND LOOP;\nput(s);\n"},
    {"exit_outer_loop", "s QRO_INTEGER := 0;\n",
     "<<outer>>\nFOR i IN 1 .. 10 LOOP\n FOR j IN 1 .. 10 LOOP\n  EXIT outer WHEN i * j > 20;\n  s := s + 1;\n "
     "END LOOP;\nEND LOOP;\nput(s);\n",
     "s integer := 0;\n", "<<outer>>\nFOR i IN 1 .. 10 LOOP\n FOR j IN 1 .. 10 LOOP\n  EXIT outer WHEN i * j > 20;\n  s := s + 1;\n "
         "END LOOP;\nEND LOOP outer;\nRETURN NEXT s;\n"},
    {"if_elsif_else", "",
     "FOR i IN 1 .. 6 LOOP\n IF i < 2 THEN\n  put(100);\n ELSIF i < 4 THEN\n  put(200 + i);\n ELSIF i = 4 THEN\n"
     "  put(400);\n ELSE\n  put(-i);\n END IF;\nEND LOOP;\n"},
    {"comparisons", "a QRO_INTEGER := 3; b QRO_INTEGER := 5;\n",
     "IF a < b THEN put(1); END IF;\nIF a <= b THEN put(2); END IF;\nIF a > b THEN put(3); END IF;\n"
     "IF a >= b THEN put(4); END IF;\nIF a = b THEN put(5); END IF;\nIF a != b THEN put(6); END IF;\n"
     "IF 3 = a THEN put(7); END IF;\nIF a + 2 = b THEN put(8); END IF;\n"},
    {"and_or_not", "t BOOLEAN := TRUE; f BOOLEAN := FALSE;\n",
     "IF t AND NOT f THEN put(1); END IF;\nIF f OR t THEN put(2); END IF;\nIF NOT (t AND f) THEN put(3); END IF;\n"
     "IF f AND t THEN put(4); END IF;\nIF NOT t OR f THEN put(5); END IF;\nIF (1 < 2) AND (2 < 3) THEN put(6); END IF;\n"},
    {"boolean_variables", "b BOOLEAN; c BOOLEAN;\n",
     "b := 3 > 2;\nc := NOT b;\nIF b THEN put(1); END IF;\nIF c THEN put(2); ELSE put(3); END IF;\n"
     "c := b AND (1 = 1);\nIF c THEN put(4); END IF;\nb := c OR FALSE;\nIF b THEN put(5); END IF;\n"},
    {"null_logic", "x QRO_INTEGER; b BOOLEAN;\n",
     "IF x IS NULL THEN put(1); END IF;\nIF x = 1 THEN put(2); ELSE put(3); END IF;\n"
     "IF NOT (x = 1) THEN put(4); ELSE put(5); END IF;\nx := x + 1;\nput(x);\n"
     "b := x > 0;\nIF b IS NULL THEN put(6); END IF;\nIF b OR TRUE THEN put(7); END IF;\n"},
    {"null_in_arithmetic", "x QRO_INTEGER := NULL; y QRO_INTEGER := 4;\n",
     "put(x);\nput(y * x);\nx := 2;\nput(y * x);\n"},
    {"constants", "k CONSTANT QRO_INTEGER := 12; m CONSTANT QRO_INTEGER := k * 2;\n", "put(k + m);\n"},
    {"negation_and_division", "a QRO_INTEGER := -17; b QRO_INTEGER := 5;\n",
     "put(-a);\nput(a / b);\nput(-a / b);\nput(a * b - 3);\nput(a - (b - 2));\n"},
    {"big_constants", "a QRO_INTEGER := 1000000;\n", "put(a * 2000);\nput(a + 64);\nput(a - 65536);\nput(63 + 64);\n"},
    {"nested_blocks", "x QRO_INTEGER := 1;\n",
     "DECLARE\n y QRO_INTEGER := 10;\nBEGIN\n DECLARE\n  z QRO_INTEGER := 100;\n BEGIN\n  x := x + y + z;\n END;\n"
     " put(x);\nEND;\nput(x);\n"},
    {"exit_from_block_in_loop", "n QRO_INTEGER := 0;\n",
     "LOOP\n n := n + 1;\n DECLARE\n  m QRO_INTEGER := n * 2;\n BEGIN\n  EXIT WHEN m > 10;\n END;\nEND LOOP;\nput(n);\n"},
    {"zero_divide_handled", "a QRO_INTEGER := 1; b QRO_INTEGER := 0;\n",
     "BEGIN\n a := a / b;\n put(1);\nEXCEPTION\n WHEN ZERO_DIVIDE THEN\n  put(2);\nEND;\nput(3);\n",
     nullptr, "BEGIN\n a := a / b;\n RETURN NEXT 1;\nEXCEPTION\n WHEN division_by_zero THEN\n  RETURN NEXT 2;\nEND;\nRETURN NEXT 3;\n"},
    {"others_handler", "a QRO_INTEGER := 0;\n",
     "BEGIN\n a := 10 / a;\nEXCEPTION\n WHEN OTHERS THEN\n  put(-1);\nEND;\n",
     nullptr, "BEGIN\n a := 10 / a;\nEXCEPTION\n WHEN OTHERS THEN\n  RETURN NEXT -1;\nEND;\n"},
    {"user_exception", "oops EXCEPTION; n QRO_INTEGER := 0;\n",
     "FOR i IN 1 .. 5 LOOP\n BEGIN\n  IF i = 3 THEN\n   RAISE oops;\n  END IF;\n  n := n + i;\n EXCEPTION\n"
     "  WHEN oops THEN\n   n := n + 100;\n END;\nEND LOOP;\nput(n);\n",
     "n integer := 0;\n",
     "FOR i IN 1 .. 5 LOOP\n BEGIN\n  IF i = 3 THEN\n   RAISE SQLSTATE 'U0001';\n  END IF;\n  n := n + i;\n EXCEPTION\n"
     "  WHEN SQLSTATE 'U0001' THEN\n   n := n + 100;\n END;\nEND LOOP;\nRETURN NEXT n;\n"},
    {"exception_propagates_outward", "e1 EXCEPTION;\n",
     "BEGIN\n BEGIN\n  RAISE e1;\n  put(1);\n EXCEPTION\n  WHEN ZERO_DIVIDE THEN\n   put(2);\n END;\n put(3);\nEXCEPTION\n"
     " WHEN e1 THEN\n  put(4);\nEND;\nput(5);\n",
     "",
     "BEGIN\n BEGIN\n  RAISE SQLSTATE 'U0001';\n  RETURN NEXT 1;\n EXCEPTION\n  WHEN division_by_zero THEN\n   RETURN NEXT 2;\n END;\n"
     " RETURN NEXT 3;\nEXCEPTION\n WHEN SQLSTATE 'U0001' THEN\n  RETURN NEXT 4;\nEND;\nRETURN NEXT 5;\n"},
    {"reraise", "e EXCEPTION;\n",
     "BEGIN\n BEGIN\n  RAISE e;\n EXCEPTION\n  WHEN e THEN\n   put(1);\n   RAISE;\n END;\nEXCEPTION\n WHEN e THEN\n  put(2);\nEND;\n",
     "",
     "BEGIN\n BEGIN\n  RAISE SQLSTATE 'U0001';\n EXCEPTION\n  WHEN SQLSTATE 'U0001' THEN\n   RETURN NEXT 1;\n   RAISE;\n END;\n"
     "EXCEPTION\n WHEN SQLSTATE 'U0001' THEN\n  RETURN NEXT 2;\nEND;\n"},
    {"handler_choices", "e1 EXCEPTION; e2 EXCEPTION;\n",
     "FOR i IN 1 .. 3 LOOP\n BEGIN\n  IF i = 1 THEN RAISE e1; ELSIF i = 2 THEN RAISE e2; ELSE RAISE ZERO_DIVIDE; END IF;\n EXCEPTION\n"
     "  WHEN e1 OR e2 THEN\n   put(i);\n  WHEN OTHERS THEN\n   put(-i);\n END;\nEND LOOP;\n",
     "",
     "FOR i IN 1 .. 3 LOOP\n BEGIN\n  IF i = 1 THEN RAISE SQLSTATE 'U0001'; ELSIF i = 2 THEN RAISE SQLSTATE 'U0002'; ELSE "
     "RAISE division_by_zero; END IF;\n EXCEPTION\n  WHEN SQLSTATE 'U0001' OR SQLSTATE 'U0002' THEN\n   RETURN NEXT i;\n"
     "  WHEN OTHERS THEN\n   RETURN NEXT -i;\n END;\nEND LOOP;\n"},
    {"handler_sees_state", "n QRO_INTEGER := 0;\n",
     "BEGIN\n FOR i IN 1 .. 10 LOOP\n  n := n + i;\n  IF n > 20 THEN\n   n := n / 0;\n  END IF;\n END LOOP;\nEXCEPTION\n"
     " WHEN ZERO_DIVIDE THEN\n  put(n);\nEND;\n",
     nullptr,
     "BEGIN\n FOR i IN 1 .. 10 LOOP\n  n := n + i;\n  IF n > 20 THEN\n   n := n / 0;\n  END IF;\n END LOOP;\nEXCEPTION\n"
     " WHEN division_by_zero THEN\n  RETURN NEXT n;\nEND;\n"},
    {"nested_procedure", "total QRO_INTEGER := 0;\nPROCEDURE add (n QRO_INTEGER) IS\nBEGIN\n total := total + n;\nEND;\n",
     "FOR i IN 1 .. 4 LOOP\n add(i * 10);\nEND LOOP;\nput(total);\n", "total integer := 0;\n",
     "FOR i IN 1 .. 4 LOOP\n total := total + i * 10;\nEND LOOP;\nRETURN NEXT total;\n"},
    {"function_call",
     "FUNCTION sq (n QRO_INTEGER) RETURN QRO_INTEGER IS\nBEGIN\n RETURN n * n;\nEND;\n",
     "put(sq(7));\nput(sq(3) + sq(4));\nFOR i IN 1 .. 3 LOOP\n put(sq(i + 1));\nEND LOOP;\n", "",
     "RETURN NEXT cg_sq(7);\nRETURN NEXT cg_sq(3) + cg_sq(4);\nFOR i IN 1 .. 3 LOOP\n RETURN NEXT cg_sq(i + 1);\nEND LOOP;\n",
     "CREATE FUNCTION cg_sq(n integer) RETURNS integer AS $$ BEGIN RETURN n * n; END $$ LANGUAGE plpgsql"},
    {"recursive_function",
     "FUNCTION fib (n QRO_INTEGER) RETURN QRO_INTEGER IS\nBEGIN\n IF n < 2 THEN\n  RETURN n;\n END IF;\n"
     " RETURN fib(n - 1) + fib(n - 2);\nEND;\n",
     "put(fib(20));\nput(fib(1));\n", "", "RETURN NEXT cg_fib(20);\nRETURN NEXT cg_fib(1);\n",
     "CREATE FUNCTION cg_fib(n integer) RETURNS integer AS $$ BEGIN IF n < 2 THEN RETURN n; END IF; "
     "RETURN cg_fib(n - 1) + cg_fib(n - 2); END $$ LANGUAGE plpgsql"},
    // A record of one integer (how the built-in packages hand out host objects) is that integer.
    {"handle_records",
     "TYPE handle_type IS RECORD (HANDLE QRO_INTEGER);\nh handle_type; g handle_type;\n"
     "FUNCTION make (n QRO_INTEGER) RETURN handle_type IS\n r handle_type;\nBEGIN\n r.HANDLE := n;\n RETURN r;\nEND;\n"
     "PROCEDURE bump (x IN OUT handle_type) IS\nBEGIN\n x.HANDLE := x.HANDLE + 1;\nEND;\n",
     "IF h.HANDLE IS NULL THEN put(0); END IF;\nh := make(41);\ng := h;\nbump(g);\nput(h.HANDLE);\nput(g.HANDLE);\n"
     "h.HANDLE := NULL;\nIF h.HANDLE IS NULL THEN put(-1); END IF;\n",
     "h integer; g integer;\n",
     "IF h IS NULL THEN RETURN NEXT 0; END IF;\nh := 41;\ng := h;\ng := g + 1;\nRETURN NEXT h;\nRETURN NEXT g;\n"
     "h := NULL;\nIF h IS NULL THEN RETURN NEXT -1; END IF;\n"},
    {"calls_without_argument_list",
     "k QRO_INTEGER := 2;\nFUNCTION seven RETURN QRO_INTEGER IS\nBEGIN\n RETURN 7;\nEND;\n"
     "FUNCTION bumped RETURN QRO_INTEGER IS\nBEGIN\n k := k + 1;\n RETURN k * 10;\nEND;\n",
     "put(seven);\nput(seven * seven + 1);\nIF seven > 5 THEN put(1); END IF;\nk := seven;\nput(k);\n"
     "put(bumped + bumped);\nIF bumped = 100 AND k = 10 THEN put(2); END IF;\n",
     "k integer := 2;\n",
     "RETURN NEXT cg_seven();\nRETURN NEXT cg_seven() * cg_seven() + 1;\nIF cg_seven() > 5 THEN RETURN NEXT 1; END IF;\n"
     "k := cg_seven();\nRETURN NEXT k;\nRETURN NEXT (k + 1) * 10 + (k + 2) * 10;\nk := k + 3;\n"
     "IF k * 10 = 100 AND k = 10 THEN RETURN NEXT 2; END IF;\n",
     "CREATE FUNCTION cg_seven() RETURNS integer AS 'SELECT 7' LANGUAGE sql"},
    {"out_parameters",
     "q QRO_INTEGER; r QRO_INTEGER;\nPROCEDURE divide (a QRO_INTEGER, b QRO_INTEGER, quo OUT QRO_INTEGER, rem OUT QRO_INTEGER) IS\n"
     "BEGIN\n quo := a / b;\n rem := a - quo * b;\nEND;\n",
     "divide(47, 5, q, r);\nput(q);\nput(r);\ndivide(-47, 5, q, r);\nput(q);\nput(r);\n", "q integer; r integer;\n",
     "SELECT * INTO q, r FROM cg_divide(47, 5);\nRETURN NEXT q;\nRETURN NEXT r;\nSELECT * INTO q, r FROM cg_divide(-47, 5);\n"
     "RETURN NEXT q;\nRETURN NEXT r;\n",
     "CREATE FUNCTION cg_divide(a integer, b integer, OUT quo integer, OUT rem integer) AS $$ BEGIN quo := a / b; "
     "rem := a - quo * b; END $$ LANGUAGE plpgsql"},
    {"null_out_parameter",
     "r QRO_INTEGER := 1;\nPROCEDURE clear (v OUT QRO_INTEGER) IS\nBEGIN\n v := NULL;\nEND;\n",
     "clear(r);\nIF r IS NULL THEN put(0); ELSE put(r); END IF;\n", "r integer := 1;\n",
     "r := NULL;\nIF r IS NULL THEN RETURN NEXT 0; ELSE RETURN NEXT r; END IF;\n"},
    {"in_out_parameter",
     "x QRO_INTEGER := 5;\nPROCEDURE twice (v IN OUT QRO_INTEGER) IS\nBEGIN\n v := v * 2;\nEND;\n",
     "twice(x);\ntwice(x);\nput(x);\n", "x integer := 5;\n", "x := cg_twice(x);\nx := cg_twice(x);\nRETURN NEXT x;\n",
     "CREATE FUNCTION cg_twice(INOUT v integer) AS $$ BEGIN v := v * 2; END $$ LANGUAGE plpgsql"},
    {"function_with_locals_and_loop",
     "FUNCTION tri (n QRO_INTEGER) RETURN QRO_INTEGER IS\n s QRO_INTEGER := 0;\nBEGIN\n FOR i IN 1 .. n LOOP\n"
     "  s := s + i;\n END LOOP;\n RETURN s;\nEND;\n",
     "put(tri(10));\nput(tri(0));\n", "", "RETURN NEXT cg_tri(10);\nRETURN NEXT cg_tri(0);\n",
     "CREATE FUNCTION cg_tri(n integer) RETURNS integer AS $$ DECLARE s integer := 0; BEGIN FOR i IN 1 .. n LOOP "
     "s := s + i; END LOOP; RETURN s; END $$ LANGUAGE plpgsql"},
    {"return_from_nested_block",
     "FUNCTION first_over (limit_value QRO_INTEGER) RETURN QRO_INTEGER IS\nBEGIN\n FOR i IN 1 .. 100 LOOP\n  DECLARE\n"
     "   sq QRO_INTEGER := i * i;\n  BEGIN\n   IF sq > limit_value THEN\n    RETURN i;\n   END IF;\n  END;\n END LOOP;\n"
     " RETURN -1;\nEND;\n",
     "put(first_over(50));\nput(first_over(100000));\n", "",
     "RETURN NEXT cg_first_over(50);\nRETURN NEXT cg_first_over(100000);\n",
     "CREATE FUNCTION cg_first_over(limit_value integer) RETURNS integer AS $$ BEGIN FOR i IN 1 .. 100 LOOP DECLARE "
     "sq integer := i * i; BEGIN IF sq > limit_value THEN RETURN i; END IF; END; END LOOP; RETURN -1; END $$ "
     "LANGUAGE plpgsql"},
    {"exception_through_call",
     "FUNCTION inv (n QRO_INTEGER) RETURN QRO_INTEGER IS\nBEGIN\n RETURN 100 / n;\nEND;\n",
     "FOR i IN -1 .. 1 LOOP\n BEGIN\n  put(inv(i));\n EXCEPTION\n  WHEN ZERO_DIVIDE THEN\n   put(0);\n END;\nEND LOOP;\n",
     "",
     "FOR i IN -1 .. 1 LOOP\n BEGIN\n  RETURN NEXT cg_inv(i);\n EXCEPTION\n  WHEN division_by_zero THEN\n   RETURN NEXT 0;\n "
     "END;\nEND LOOP;\n",
     "CREATE FUNCTION cg_inv(n integer) RETURNS integer AS $$ BEGIN RETURN 100 / n; END $$ LANGUAGE plpgsql"},
    {"procedure_sees_outer_variables",
     "count_calls QRO_INTEGER := 0;\nPROCEDURE tick IS\nBEGIN\n count_calls := count_calls + 1;\nEND;\n"
     "PROCEDURE tick3 IS\nBEGIN\n tick;\n tick;\n tick;\nEND;\n",
     "tick3;\ntick;\nput(count_calls);\n", "count_calls integer := 0;\n",
     "FOR i IN 1 .. 4 LOOP\n count_calls := count_calls + 1;\nEND LOOP;\nRETURN NEXT count_calls;\n"},
    {"nested_function_levels",
     "base QRO_INTEGER := 3;\nFUNCTION outer_f (n QRO_INTEGER) RETURN QRO_INTEGER IS\n k QRO_INTEGER := 10;\n"
     " FUNCTION inner_f (m QRO_INTEGER) RETURN QRO_INTEGER IS\n BEGIN\n  RETURN m * k + base;\n END;\nBEGIN\n"
     " RETURN inner_f(n) + inner_f(n + 1);\nEND;\n",
     "put(outer_f(2));\nbase := 0;\nput(outer_f(5));\n", "", "RETURN NEXT (2 * 10 + 3) + (3 * 10 + 3);\nRETURN NEXT 50 + 60;\n"},
    {"goto_forward_and_back", "n QRO_INTEGER := 0;\n",
     "<<again>>\nn := n + 1;\nIF n < 5 THEN\n GOTO again;\nEND IF;\nput(n);\nGOTO done;\nput(-1);\n<<done>>\nput(n * 2);\n",
     "n integer := 0;\n", "LOOP\n n := n + 1;\n EXIT WHEN NOT (n < 5);\nEND LOOP;\nRETURN NEXT n;\nRETURN NEXT n * 2;\n"},
    {"goto_out_of_block", "n QRO_INTEGER := 0;\n",
     "DECLARE\n m QRO_INTEGER := 7;\nBEGIN\n n := m;\n GOTO finish;\n n := -1;\nEND;\nput(-100);\n<<finish>>\nput(n);\n",
     "n integer := 0;\n", "n := 7;\nRETURN NEXT n;\n"},
    {"while_with_exit", "i QRO_INTEGER := 0; s QRO_INTEGER := 0;\n",
     "WHILE TRUE LOOP\n i := i + 1;\n IF i > 50 THEN\n  EXIT;\n END IF;\n IF i - (i / 3) * 3 = 0 THEN\n  s := s + i;\n END IF;\nEND LOOP;\nput(s);\n"},
    {"primes", "n QRO_INTEGER := 0; is_prime BOOLEAN;\n",
     "FOR i IN 2 .. 200 LOOP\n is_prime := TRUE;\n FOR d IN 2 .. i - 1 LOOP\n  EXIT WHEN d * d > i;\n"
     "  IF i - (i / d) * d = 0 THEN\n   is_prime := FALSE;\n   EXIT;\n  END IF;\n END LOOP;\n IF is_prime THEN\n  n := n + 1;\n"
     " END IF;\nEND LOOP;\nput(n);\n"},
    {"gcd", "a QRO_INTEGER := 1071; b QRO_INTEGER := 462; t QRO_INTEGER;\n",
     "WHILE b != 0 LOOP\n t := b;\n b := a - (a / b) * b;\n a := t;\nEND LOOP;\nput(a);\n"},
    {"between_and_in", "x QRO_INTEGER := 5; n QRO_INTEGER;\n",
     "IF x BETWEEN 1 AND 10 THEN put(1); END IF;\nIF x NOT BETWEEN 6 AND 10 THEN put(2); END IF;\n"
     "IF x IN (1, 3, 5) THEN put(3); END IF;\nIF x NOT IN (1, 3) THEN put(4); END IF;\n"
     "IF n IN (1, 2) OR n NOT IN (1, 2) THEN put(5); ELSE put(6); END IF;\n"
     "FOR i IN 1 .. 9 LOOP\n IF i IN (2, 4, 8) OR i BETWEEN 6 AND 7 THEN put(i); END IF;\nEND LOOP;\n"},
    // MOD is the floor modulus (the sign of the divisor), REM keeps the dividend's sign;
    // PostgreSQL's mod and % are both the latter.
    {"integer_mod_rem_power", "k QRO_INTEGER := 17; m QRO_INTEGER := 5; n QRO_INTEGER := -17; p QRO_INTEGER;\n",
     "put(MOD(k, m));\nput(MOD(n, m));\nput(REM(n, m));\nput(2 ** 10);\nput(m ** 3);\nput(k ** 0);\nput(p ** 2);\n"
     "BEGIN\n p := 2 ** 31;\n put(p);\nEXCEPTION\n WHEN VALUE_ERROR THEN\n  put(-1);\nEND;\n",
     "k integer := 17; m integer := 5; n integer := -17; p integer;\n",
     "RETURN NEXT mod(k, m);\nRETURN NEXT ((n % m) + m) % m;\nRETURN NEXT n % m;\nRETURN NEXT (2 ^ 10)::integer;\n"
     "RETURN NEXT (m ^ 3)::integer;\nRETURN NEXT (k ^ 0)::integer;\nRETURN NEXT (p ^ 2)::integer;\n"
     "BEGIN\n p := (2 ^ 31)::integer;\n RETURN NEXT p;\nEXCEPTION\n WHEN numeric_value_out_of_range THEN\n  RETURN NEXT -1;\nEND;\n"},
    // An exception given a database code is the exception the runtime raises for that code.
    {"exception_init_catches_its_error", "e EXCEPTION;\nPRAGMA EXCEPTION_INIT (e, -1476);\nk QRO_INTEGER := 0;\n",
     "BEGIN\n put(1 / k);\nEXCEPTION\n WHEN e THEN\n  put(-1);\nEND;\nBEGIN\n RAISE e;\nEXCEPTION\n WHEN ZERO_DIVIDE THEN\n  put(-2);\nEND;\n",
     "k integer := 0;\n",
     "BEGIN\n RETURN NEXT 1 / k;\nEXCEPTION\n WHEN division_by_zero THEN\n  RETURN NEXT -1;\nEND;\nRETURN NEXT -2;\n"},
    {"signed_literals", "k QRO_INTEGER := -5; j QRO_INTEGER := +3; s QRO_INTEGER := 0;\n",
     "put(k);\nput(j);\nk := -70000;\nput(k - 1);\nFOR i IN -3 .. -1 LOOP\n s := s + i;\nEND LOOP;\nput(s);\n"},
    {"loop_index_is_its_own", "i QRO_INTEGER := 99;\n", "FOR i IN 1 .. 3 LOOP\n NULL;\nEND LOOP;\nput(i);\n"},
    {"overflow_is_an_error", "x QRO_INTEGER := 2147483647;\n",
     "BEGIN\n x := x + 1;\n put(x);\nEXCEPTION\n WHEN OTHERS THEN\n  put(-1);\nEND;\n",
     "x integer := 2147483647;\n",
     "BEGIN\n x := x + 1;\n RETURN NEXT x;\nEXCEPTION\n WHEN OTHERS THEN\n  RETURN NEXT -1;\nEND;\n"},
};

// NUMBER programs: NUMBER becomes numeric and putn(x) RETURN NEXT x in PL/pgSQL. PostgreSQL
// shows a numeric with the trailing zeros of its scale; the comparison drops them.
struct NumberProgram {
    // There is no field for a PL/pgSQL text, since the test derives it from these Quarro texts,
    // and each entry has to be written so that this derivation works.
    const char *name;
    const char *declarations;
    const char *body;
};

// The twin is made by plain text replacement, so an entry must spell things the way the test looks
// for them: nvl( in lower case and ** with a blank on each side. Functions such as ROUND, TRUNC or
// POWER stay as they are, because PostgreSQL accepts the same names for them.
const NumberProgram kNumberPrograms[] = {
    {"number_literals", "a NUMBER := 12.34; b NUMBER := -0.5; c NUMBER;\n",
     "putn(a);\nputn(b);\nputn(c);\nputn(1000000);\nputn(0.001);\n"},
    {"number_arithmetic", "a NUMBER := 12.34; b NUMBER := 3;\n",
     "putn(a + b);\nputn(a - b);\nputn(a * b);\nputn(a / 4);\nputn(-a);\nputn((a + b) * (a - b));\n"},
    {"number_accumulation", "s NUMBER := 0;\n",
     "FOR i IN 1 .. 100 LOOP\n s := s + 0.01 * i;\nEND LOOP;\nputn(s);\n"},
    {"number_comparisons", "a NUMBER := 2.5; b NUMBER := 2.50;\n",
     "IF a = b THEN put(1); END IF;\nIF a < 3 THEN put(2); END IF;\nIF a > 2.49 THEN put(3); END IF;\n"
     "IF a != b THEN put(4); END IF;\nIF -a <= -2.5 THEN put(5); END IF;\n"},
    {"number_null", "a NUMBER; b NUMBER := 1;\n",
     "putn(a + b);\nIF a IS NULL THEN put(1); END IF;\nIF a = b THEN put(2); ELSE put(3); END IF;\n"},
    {"integer_to_number", "n NUMBER; k QRO_INTEGER := 7;\n",
     "n := k;\nputn(n / 2);\nFOR i IN 1 .. 3 LOOP\n n := n * i;\nEND LOOP;\nputn(n);\n"},
    {"number_to_integer", "n NUMBER := 41; k QRO_INTEGER;\n", "k := n;\nput(k + 1);\n"},
    // Integer expressions where numbers are wanted: each is converted as a whole.
    {"integer_expressions_as_numbers", "n NUMBER; i QRO_INTEGER; j QRO_INTEGER := 4; a NUMBER := 2.5;\n",
     "n := nvl(i, j) * 100;\nputn(n);\nputn(nvl(i, j) * a);\nputn(a * nvl(i, j));\n"
     "n := j + 1;\nputn(n + nvl(i, 2) * j);\nIF nvl(i, j) * 2 > a THEN putn(abs(nvl(i, j) - 10) * 1.5); END IF;\n"},
    // NVL of numbers: either actual null, a first actual that makes a temporary, NVLs side by
    // side and nested, in a loop, and a second actual that is itself computed.
    {"number_nvl", "a NUMBER := 2.5; b NUMBER; c NUMBER := -4; s NUMBER := 0;\n",
     "putn(nvl(a, 1));\nputn(nvl(b, 1));\nputn(nvl(b, c));\nputn(nvl(b, NULL));\nputn(nvl(NULL, a));\n"
     "putn(nvl(a * 2, c));\nputn(nvl(b * 2, c));\nputn(nvl(b, 0) + nvl(a, 0) * nvl(c, 0));\n"
     "putn(nvl(nvl(b, a), 7));\nputn(nvl(b, nvl(b, (c))));\nputn(nvl(b, a + c));\n"
     "FOR i IN 1 .. 100 LOOP\n s := s + nvl(b, 0.01) * i + nvl(a, 0);\nEND LOOP;\nputn(s);\n"
     "IF nvl(b, 0) = 0 THEN put(1); END IF;\nb := nvl(b, a) - 0.5;\nputn(b);\n"},
    {"number_precision_and_scale", "a NUMBER(6,2) := 3.14159; b NUMBER(8,3);\n",
     "putn(a);\nb := a * 2.0005;\nputn(b);\na := 1234.565;\nputn(a);\n"},
    {"number_builtins", "a NUMBER := 12.345; b NUMBER := -7.5; c NUMBER := 2.25; e NUMBER;\n",
     "putn(ROUND(a, 2));\nputn(ROUND(a));\nputn(ROUND(b));\nputn(TRUNC(a, 1));\nputn(TRUNC(b));\n"
     "put(SIGN(b));\nput(SIGN(c - c));\nputn(SQRT(c));\nputn(ROUND(e, 1));\ne := TRUNC(a * 10) / 4;\nputn(e);\n"
     "IF SIGN(a) > 0 THEN put(1); END IF;\n"},
    {"abs_ceil_floor", "a NUMBER := -7.25; b NUMBER := 7.25; z NUMBER := 0; e NUMBER;\n",
     "putn(ABS(a));\nputn(ABS(b));\nputn(ABS(z));\nputn(ABS(e));\nputn(CEIL(a));\nputn(CEIL(b));\nputn(FLOOR(a));\n"
     "putn(FLOOR(b));\nputn(CEIL(-0.5));\nputn(FLOOR(-0.5));\nputn(FLOOR(12));\nputn(CEIL(-12));\nputn(FLOOR(e));\n"
     "putn(CEIL(123456789012345678.000001));\n"},
    {"mod_and_power", "a NUMBER := 17.5; b NUMBER := -4; e NUMBER;\n",
     "putn(MOD(a, 4));\nputn(MOD(-a, 4));\nputn(MOD(a, b));\nputn(MOD(e, 2));\nputn(MOD(10, 2.5));\n"
     "putn(POWER(2, 10));\nputn(POWER(1.5, 3));\nputn(POWER(-3, 3));\nputn(POWER(2, -2));\nputn(POWER(10, 30));\n"
     "putn(POWER(a, 0));\nputn(POWER(e, 2));\n"},
    {"is_not_null_of_every_class", "n NUMBER; k QRO_INTEGER; s VARCHAR(5); d DATE; b BOOLEAN;\n",
     "IF n IS NOT NULL OR k IS NOT NULL OR s IS NOT NULL OR d IS NOT NULL OR b IS NOT NULL THEN put(1); END IF;\n"
     "n := 1; k := 2; s := 'x'; d := TO_DATE('2020-01-01', 'YYYY-MM-DD'); b := FALSE;\n"
     "IF n IS NOT NULL AND k IS NOT NULL AND s IS NOT NULL AND d IS NOT NULL AND b IS NOT NULL THEN put(2); END IF;\n"
     "k := NULL;\nIF NOT (k IS NOT NULL) THEN put(3); END IF;\n"},
    {"number_power_operator", "n NUMBER := 2; r NUMBER := 1.5; e NUMBER;\n",
     "putn(n ** 3);\nputn(2.5 ** 2);\nputn(r ** 4);\nputn(n ** (-2));\nputn(e ** 2);\nputn(10.0 ** 20);\n"},
    {"signed_number_literals", "a NUMBER := -2.5; b NUMBER(6,2) := -0.125; c NUMBER;\n",
     "putn(a);\nputn(b);\nc := -1000000.75;\nputn(c);\nc := +4.5;\nputn(c);\nputn(-a);\n"},
    // GREATEST and LEAST of NUMBERs and integers mixed are NUMBERs, and so is what they take part in.
    {"greatest_of_numbers_and_integers", "n NUMBER := 2.5; j QRO_INTEGER := 4; i QRO_INTEGER;\n",
     "putn(greatest(j, 2) * 2.5);\nputn(greatest(n, j));\nputn(least(n, j));\nputn(greatest(j, n, 7) + 1);\n"
     "putn(least(1.5, j) * j);\nn := greatest(j, 3);\nputn(n);\n"},
    {"number_identity", "n NUMBER := 2.5; m NUMBER;\n", "putn(+n);\nputn(+n * 2);\nputn(+m);\nm := +(n - 4);\nputn(m);\n"},
    // "/" divides integers as integers, truncating toward zero: integer literals, integer
    // variables and LENGTH, whose result is an integer. With a NUMBER or a literal with a point
    // on either side the quotient is the exact NUMBER.
    {"division_by_operand_types", "i QRO_INTEGER := 6; n NUMBER := 6; s VARCHAR(10) := 'abcdef';\n",
     "putn(6 / 100);\nputn(i / 100);\nputn(-7 / 2);\nputn(i / -4);\nputn(length(s) / 100);\nputn(length('abcdef') / 4);\n"
     "putn(n / 100);\nputn(i / 100.0);\nputn(6 / 100.0);\nputn(6 * 0.01);\nputn(i / n / 100);\nputn(length(s) / n);\n"
     "putn(2147483648 / 2);\nputn(7 / 2.5);\nputn(-n / 8);\n"},
    {"compound_interest", "balance NUMBER := 1000; rate NUMBER := 0.05;\n",
     "FOR year IN 1 .. 5 LOOP\n balance := balance + balance * rate;\nEND LOOP;\nputn(balance);\n"},
};

std::string plain_number(std::string text)
{
    // Without a point the zeros at the end belong to the number, so 1000000 must stay as it is.
    // Error texts are passed through unchanged to keep them readable in a failed expectation.
    if (text.find('.') != std::string::npos && text.find("error") == std::string::npos) {
        // Zeros go first and the point after them: 7.50 becomes 7.5, while 250.00 is reduced to
        // "250." and then to 250.
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

TEST_F(Programs, NumberProgramsAgreeWithPlpgsql)
{
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    // The process id in the schema's name lets several test processes share one PostgreSQL server
    // without meeting each other's functions.
    std::string schema = "codegen_numbers_" + std::to_string(getpid());
    // All PostgreSQL answers in this test pass through plain_number, so results that differ in the
    // scale they are shown with compare equal.
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql, plain_number); };
    // The search path holds for this connection, so the functions created and called below need no
    // schema in front of their names.
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema), "");
    for (const NumberProgram &p : kNumberPrograms) {
        SCOPED_TRACE(p.name);
        std::string declarations = replace_all(to_plpgsql(p.declarations), "NUMBER", "numeric");
        // Works from the inside out: put calls are converted, then putn( is renamed to put(, the
        // type name is exchanged, and the power operator and nvl get their PostgreSQL spelling.
        std::string body = replace_all(replace_all(replace_all(replace_all(to_plpgsql(p.body), "putn(", "put("), "NUMBER",
                                                               "numeric"),
                                                   " ** ", " ^ "),
                                       "nvl(", "coalesce(");
        // A second conversion is needed because the calls of putn became calls of put only after
        // the first one had run; this pass turns them into RETURN NEXT.
        body = to_plpgsql(body);
        std::string function = std::string("cg_") + p.name;
        // The function returns numeric rows for integers and numbers alike, so one function can
        // answer for a program that mixes put and putn.
        EXPECT_EQ(exec("CREATE FUNCTION " + function + "() RETURNS SETOF numeric AS $body$ DECLARE\n" + declarations +
                       "BEGIN\n" + body + "RETURN;\nEND $body$ LANGUAGE plpgsql"),
                  "");
        std::string expected = exec("SELECT * FROM " + function + "()");
        // A failing PostgreSQL statement would otherwise become the expected text, and the
        // mismatch that follows would look like a mistake in the Quarro run.
        EXPECT_EQ(expected.find("error"), std::string::npos) << expected;
        EXPECT_EQ(run(procedure(p.declarations, p.body)), expected);
    }
    exec("DROP SCHEMA " + schema + " CASCADE");
    // A NUMBER argument passes the address of the caller's value.
    EXPECT_EQ(run(procedure("total NUMBER := 0;\nPROCEDURE add (amount NUMBER) IS\nBEGIN\n total := total + amount;\nEND;\n",
                            "add(1.5);\nadd(2.25);\nadd(total);\nputn(total);\n")),
              "7.5");
}

// The numbers calls give keep their values where one call's result waits while the same
// place in the code runs again: in recursion, as two actuals of one call, across iterations and
// after a handler took an exception from a call in the middle of an expression.
TEST_F(Programs, NumberResultsOfCallsKeepTheirValuesThroughRecursionAndHandlers)
{
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    std::string schema = "codegen_results_" + std::to_string(getpid());
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql, plain_number); };
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema), "");
    // Each pair is a function header and its body in Quarro. The loop below writes the Quarro
    // declaration and the PostgreSQL function from the same pair, so the two cannot drift apart.
    const char *functions[][2] = {
        {"fib (n NUMBER) RETURN NUMBER", "IF n < 2 THEN RETURN n; END IF;\n RETURN fib(n - 1) + fib(n - 2) * 1.5;\n"},
        {"twice (a NUMBER, b NUMBER) RETURN NUMBER", "RETURN a + b * 2;\n"},
        {"failing (n NUMBER) RETURN NUMBER", "IF n = 3 THEN RAISE ZERO_DIVIDE; END IF;\n RETURN nvl(n, 0) * 0.5;\n"},
    };
    // In the third round failing raises in the middle of the expression, and the handler subtracts
    // twice(3, 1), which is 3 + 1 * 2 = 5, from the s of the round before. The rounds after it
    // show whether calls still deliver proper results once an expression has been abandoned.
    const std::string body = "putn(fib(10));\nputn(twice(fib(5), fib(6)));\n"
                             "FOR i IN 1 .. 5 LOOP\n BEGIN\n  s := s + twice(failing(i), s) - fib(i);\n"
                             " EXCEPTION\n  WHEN ZERO_DIVIDE THEN\n   s := s - twice(i, 1);\n END;\n putn(s);\nEND LOOP;\n";
    std::string declarations = "s NUMBER := 0;\n";
    for (const auto &f : functions) {
        declarations += std::string("FUNCTION ") + f[0] + " IS\nBEGIN\n " + f[1] + "END;\n";
        // Parameter types and the result type are replaced separately, told apart by the character
        // that follows or the RETURN in front, because the result also needs RETURNS in place of
        // RETURN.
        std::string header = replace_all(replace_all(replace_all(f[0], "NUMBER)", "numeric)"), "NUMBER,", "numeric,"),
                                         "RETURN NUMBER", "RETURNS numeric");
        EXPECT_EQ(exec("CREATE FUNCTION " + header + " AS $body$ BEGIN " +
                       replace_all(replace_all(f[1], "nvl(", "coalesce("), "RAISE ZERO_DIVIDE", "RAISE division_by_zero") +
                       " END $body$ LANGUAGE plpgsql"),
                  "");
    }
    // putn is renamed before the conversion so that all reports become RETURN NEXT. Line breaks
    // may turn into blanks because the body holds no comment that runs to the end of its line.
    EXPECT_EQ(exec("CREATE FUNCTION main() RETURNS SETOF numeric AS $body$ DECLARE s numeric := 0; BEGIN " +
                   replace_all(replace_all(to_plpgsql(replace_all(body, "putn(", "put(")), "ZERO_DIVIDE", "division_by_zero"),
                               "\n", " ") +
                   " RETURN; END $body$ LANGUAGE plpgsql"),
              "");
    std::string expected = exec("SELECT * FROM main()");
    EXPECT_EQ(expected.find("error"), std::string::npos) << expected;
    EXPECT_EQ(run(procedure(declarations, body)), expected);
    exec("DROP SCHEMA " + schema + " CASCADE");
}

// A NULL among the actuals of GREATEST or LEAST makes the result NULL, whatever its class
// (where PostgreSQL's functions of those names pass over it).
TEST_F(Programs, GreatestAndLeastOfANullAreNull)
{
    // Actuals of every class take part, with the null in first, middle or last place. The last
    // statement has no null among its actuals and gives the larger of 4 and 9, so the nulls before
    // it do not come from a function that simply yields null each time.
    EXPECT_EQ(run(procedure("i QRO_INTEGER; j QRO_INTEGER := 4; n NUMBER := 2.5; s VARCHAR(5); d DATE;\n",
                            "put(GREATEST(i, j));\nput(LEAST(j, NULL, 1));\nputn(GREATEST(i, n));\nputn(LEAST(n, NULL));\n"
                            "puts(GREATEST('a', s));\nIF GREATEST(d, SYSDATE) IS NULL THEN put(1); END IF;\n"
                            "put(GREATEST(j, 9));\n")),
              "null null null null null 1 9");
}

// RETURN fits its value to the function's type as an assignment does: an integer expression
// returned from a NUMBER function is converted as a whole, and so the other way round. Each
// function is run as its PL/pgSQL twin is.
TEST_F(Programs, ReturnConvertsItsValueToTheFunctionsType)
{
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    std::string schema = "codegen_returns_" + std::to_string(getpid());
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql, plain_number); };
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema), "");
    // The parameters are called with i null and j = 4, so nvl(i, j) * 100 is 400, i * 2.5 stays
    // null, (j + 1) * 3 is 15 and 2.5 * 2 has to come back as the integer 5.
    struct Case {
        const char *returns, *body;
    } cases[] = {
        {"NUMBER", "RETURN j;"},
        {"NUMBER", "RETURN nvl(i, j) * 100;"},
        {"NUMBER", "RETURN i * 2.5;"},
        {"NUMBER", "RETURN -j;"},
        {"NUMBER", "RETURN (j + 1) * 3;"},
        {"QRO_INTEGER", "RETURN 2.5 * 2;"},
        {"QRO_INTEGER", "RETURN j;"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // All the PostgreSQL functions live in one schema together, so each case gets a name of
        // its own, f1, f2 and so on. On the Quarro side every case is a separate program, and f
        // will do for all of them.
        std::string name = "f" + std::to_string(++n);
        std::string pg_type = std::string(c.returns) == "NUMBER" ? "numeric" : "integer";
        std::string pg_body = replace_all(c.body, "nvl(", "coalesce(");
        EXPECT_EQ(exec("CREATE FUNCTION " + name + "(i integer, j integer) RETURNS " + pg_type +
                       " AS $body$ BEGIN " + pg_body + " END $body$ LANGUAGE plpgsql"),
                  "");
        std::string expected = exec("SELECT " + name + "(NULL, 4)");
        std::string function = "FUNCTION f (i QRO_INTEGER, j QRO_INTEGER) RETURN " + std::string(c.returns) +
                               " IS\nBEGIN\n " + c.body + "\nEND;\n";
        // The reporting routine has to suit the type the function returns: putn reads a number by
        // its address, while put reads an integer by value.
        std::string shown = std::string(c.returns) == "NUMBER" ? "putn(f(NULL, 4));\n" : "put(f(NULL, 4));\n";
        EXPECT_EQ(run(procedure(function, shown)), expected);
    }
    exec("DROP SCHEMA " + schema + " CASCADE");
}

// The storage of number and character temporaries goes back when their expression is done: a
// loop of calls that make them leaves the session's machine heaps as one of few rounds does.
TEST_F(Programs, TemporariesOfALoopDoNotGrowTheHeaps)
{
    // Runs the loop for the given number of rounds and returns the size of the session's machine
    // heaps afterwards. Every round makes number temporaries through ABS, ROUND and MOD and
    // character temporaries through the concatenation and the case functions.
    auto heap_after = [&](int rounds) {
        std::string body = "FOR i IN 1 .. " + std::to_string(rounds) +
                           " LOOP\n s := MOD(s + ABS(ROUND(s * 2, 1)), 7);\n t := UPPER(LOWER(t || 'x'));\n"
                           " t := SUBSTR(t, 1, 10);\nEND LOOP;\nputs(t);\n";
        // Each round adds one X until SUBSTR cuts the text at ten characters, which is reached
        // after nine rounds. Both 10 and 5000 rounds therefore end with the same text, and a
        // difference in heap size cannot come from the variables' contents.
        EXPECT_EQ(run(procedure("s NUMBER := 1; t VARCHAR(20) := 'a';\n", body)), "'AXXXXXXXXX'");
        return qrm_heap_bytes(s);
    };
    uint64_t few = heap_after(10);
    // Exact equality is asked for: even a few bytes kept in each round would add up over the 4990
    // additional rounds.
    EXPECT_EQ(heap_after(5000), few);
}

// A function that declares nothing and handles nothing runs in its frame without a block of
// its own: each program gives the same output, exception and report lines as with a
// declaration that makes the function's block, its loop of calls leaves the heaps as few
// calls do, and its unit holds one block entry fewer.
TEST_F(Programs, AFunctionWithoutDeclarationsRunsAsItsBlockWould)
{
    // Each case gives a result type, the statements of f and the program that calls it. They cover
    // a null argument, two RETURNs, an exception caught by the caller, recursion and an exception
    // that nobody catches.
    struct Case {
        const char *returns, *statements, *main;
    } cases[] = {
        {"NUMBER", "RETURN nvl(n, 0) + n * 1.5;", "putn(f(2));\nputn(f(NULL));\n"},
        {"VARCHAR", "IF n > 1 THEN RETURN UPPER('a' || TO_CHAR(n)); END IF;\n RETURN 'z';", "puts(f(1));\nputs(f(7));\n"},
        {"QRO_INTEGER", "IF n = 3 THEN RAISE ZERO_DIVIDE; END IF;\n RETURN n * 2;",
         "FOR i IN 1 .. 4 LOOP\n BEGIN\n  put(f(i));\n EXCEPTION\n  WHEN ZERO_DIVIDE THEN put(-i);\n END;\nEND LOOP;\n"},
        {"QRO_INTEGER", "IF n = 0 THEN RAISE VALUE_ERROR; END IF;\n RETURN f(n - 1) + 1;", "put(f(2));\nput(f(0));\n"},
        {"NUMBER", "RETURN 1 / (n - n);", "putn(f(4));\n"},
    };
    // The texts without the numbers, for comparing what the two variants of a case report. They
    // carry the report lines of the unhandled exception.
    auto messages = [&] {
        std::string text;
        for (const HostMessage &m : rs.host.messages)
            if (m.number != 377)
                text += m.text + "\n";
        return text;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statements);
        std::string plain, with_block;
        int blocks[2] = {};
        std::string said[2];
        for (int declared = 0; declared < 2; ++declared) {
            // The extra declaration stands on the line of the header, not on one of its own. BEGIN
            // and the statements keep their line numbers that way, so the messages of both
            // variants can be compared word for word.
            std::string function = std::string("FUNCTION f (n QRO_INTEGER) RETURN ") + c.returns + " IS " +
                                   (declared ? "unused QRO_INTEGER;" : "") + "\nBEGIN\n " + c.statements + "\nEND;\n";
            // Compiled separately from the run below because the unit's code is needed, and run
            // returns nothing but the report text.
            library_unit *u = compile(procedure(function, c.main));
            ASSERT_NE(u, nullptr) << errors();
            std::vector<uint8_t> code = code_of(u);
            // Counts a byte value wherever it occurs, in operands as well. That is why the test
            // asks for fewer in the variant without declarations and not for an exact number.
            blocks[declared] = static_cast<int>(std::count(code.begin(), code.end(), uint8_t{145}));
            (declared ? with_block : plain) = run(procedure(function, c.main));
            // run clears the messages before it compiles, so what is collected here belongs to
            // this variant's run alone.
            said[declared] = messages();
        }
        EXPECT_EQ(plain, with_block);
        EXPECT_EQ(said[0], said[1]);
        EXPECT_LT(blocks[0], blocks[1]);
    }
    // The counterpart of the loop in TemporariesOfALoopDoNotGrowTheHeaps with the work moved into
    // two functions that declare nothing. Here the temporaries are made inside the callee, and its
    // result has to outlive them on the way to the caller.
    auto heap_after = [&](int rounds) {
        std::string body = "FOR i IN 1 .. " + std::to_string(rounds) + " LOOP\n t := g(t);\n n := h(n);\nEND LOOP;\nputs(t);\n";
        EXPECT_EQ(run(procedure("t VARCHAR(20) := 'a'; n NUMBER := 1;\n"
                                "FUNCTION g (v VARCHAR) RETURN VARCHAR IS\nBEGIN\n RETURN SUBSTR(UPPER(v || 'x'), 1, 10);\nEND;\n"
                                "FUNCTION h (v NUMBER) RETURN NUMBER IS\nBEGIN\n RETURN MOD(v + ABS(ROUND(v * 2, 1)), 7);\nEND;\n",
                                body)),
                  "'AXXXXXXXXX'");
        return qrm_heap_bytes(s);
    };
    uint64_t few = heap_after(10);
    EXPECT_EQ(heap_after(5000), few);
}

// A NUMBER function returning a call or an operation stores it into the caller's slot as a
// function returning a variable that holds it does: into room of the caller's frame, a
// temporary, a constrained variable (rounded, or too large), or nothing at all.
TEST_F(Programs, AReturnedOperationFillsEachKindOfCallersSlot)
{
    // The expressions produce their result in different ways: an operation, an operation in
    // parentheses, a function, a sum that is null because of GREATEST, and a rounding that takes
    // two arguments.
    const char *expressions[] = {"n * 1.005 + 0.004", "((n / 3))", "ABS(n - 1000)", "n + GREATEST(n, NULL)", "ROUND(n / 7, 3)"};
    // f(999) meets a variable of three digits. The first expression gives 999 * 1.005 + 0.004 =
    // 1003.999, which is too large and reports -1, while 999 / 3 = 333 fits. x has two decimals,
    // so f(7) = 7.039 arrives there as 7.04. A NULL result passes through the same places as a
    // null.
    const std::string main = "putn(f(1));\nputn(f(2) + 1);\nx := f(7);\nputn(x);\nputs(TO_CHAR(f(3)));\n"
                             "BEGIN\n y := f(999);\n putn(y);\nEXCEPTION\n WHEN VALUE_ERROR THEN put(-1);\nEND;\n"
                             "BEGIN\n putn(f(0));\nEXCEPTION\n WHEN ZERO_DIVIDE THEN put(-2);\nEND;\n";
    for (const char *e : expressions) {
        SCOPED_TRACE(e);
        std::string expression = e;
        // This variant returns the expression directly; `through` stores it in a local variable
        // first and returns that. The second is the measure for the first, so no database is
        // needed.
        std::string direct = "FUNCTION f (n NUMBER) RETURN NUMBER IS\nBEGIN\n IF n = 0 THEN RETURN 1 / n; END IF;\n RETURN " +
                             expression + ";\nEND;\n";
        std::string through = "FUNCTION f (n NUMBER) RETURN NUMBER IS\nr NUMBER;\nBEGIN\n IF n = 0 THEN r := 1 / n; RETURN r; END IF;\n"
                              " r := " + expression + ";\n RETURN r;\nEND;\n";
        const std::string variables = "x NUMBER(5, 2); y NUMBER(3);\n";
        std::string expected = run(procedure(variables + through, main));
        // Without this check two programs that both fail to compile with the same message would
        // count as agreeing.
        EXPECT_EQ(expected.find("compile failed"), std::string::npos) << expected;
        EXPECT_EQ(run(procedure(variables + direct, main)), expected);
    }
}

// The local time now as YYYYMMDDHH24MISS.
std::string local_now()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Fourteen digits and the terminating zero need 15 bytes.
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
    return text;
}

// SYSDATE is the local date and time of the call, to the second.
TEST_F(Programs, SysdateIsTheLocalTimeOfTheCall)
{
    // The clock is read before and after the run, so the program's own reading must lie between
    // the two. All three are digit strings of equal length, from year down to second, so comparing
    // them as text compares them in time.
    std::string before = local_now();
    std::string got = run(procedure("d DATE;\n", "d := SYSDATE;\nputs(TO_CHAR(d, 'YYYYMMDDHH24MISS'));\n"
                                                  "IF SYSDATE >= d AND SYSDATE + 1 > d THEN put(1); END IF;\n"));
    std::string after = local_now();
    // The report is a quoted stamp of 14 digits, 16 characters, followed by a blank and the 1 of
    // the comparison, which makes 18. The exact length is asserted first because the lines below
    // cut the string at fixed positions.
    ASSERT_EQ(got.size(), 18u) << got;
    std::string stamp = got.substr(1, 14);
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(got.substr(16), " 1");
}

// Character and DATE programs: VARCHAR becomes varchar, and puts(x) RETURN NEXT x in a
// function of text; PostgreSQL's own names are given where they differ (strpos for INSTR).
struct TextProgram {
    // The PL/pgSQL side is written out by hand in every entry, since the names and the exception
    // conditions of the character and date functions differ too much for a text replacement.
    const char *name;
    const char *declarations;
    const char *body;
    const char *pg_declarations;
    const char *pg_body;
    const char *pg_setup = "";  // helper functions that the Quarro program declares locally
};

// The twins return text, and as_reported decides which rows get quotes. A character value that
// looks like a number would be left bare there while puts quotes it, so the entries put '=' in
// front of such texts. Where the languages differ the twin says so: s || t with a null s is just t
// in Quarro, and PostgreSQL needs coalesce for that.
const TextProgram kTextPrograms[] = {
    {"literals_and_concatenation", "a VARCHAR(20) := 'Quar'; b VARCHAR(20);\n",
     "b := a || 'ro';\nputs(b);\nputs(a || ' ' || b || '!');\nputs('it''s');\n",
     "a varchar(20) := 'Quar'; b varchar(20);\n",
     "b := a || 'ro';\nRETURN NEXT b;\nRETURN NEXT a || ' ' || b || '!';\nRETURN NEXT 'it''s';\n"},
    {"case_and_length", "s VARCHAR(30) := 'Mixed Case';\n",
     "puts(UPPER(s));\nputs(LOWER(s));\nput(LENGTH(s));\nputs(INITCAP('hello world'));\n",
     "s varchar(30) := 'Mixed Case';\n",
     "RETURN NEXT upper(s);\nRETURN NEXT lower(s);\nRETURN NEXT length(s);\nRETURN NEXT initcap('hello world');\n"},
    {"substr_and_instr", "s VARCHAR(30) := 'database tools';\n",
     "puts(SUBSTR(s, 5));\nputs(SUBSTR(s, 1, 4));\nput(INSTR(s, 'tools'));\nput(INSTR(s, 'x'));\n",
     "s varchar(30) := 'database tools';\n",
     "RETURN NEXT substr(s, 5);\nRETURN NEXT substr(s, 1, 4);\nRETURN NEXT strpos(s, 'tools');\nRETURN NEXT strpos(s, 'x');\n"},
    {"padding_and_trimming", "s VARCHAR(20) := '  core  ';\n",
     "puts(LTRIM(s) || '|');\nputs(RTRIM(s) || '|');\nputs(LPAD('7', 3, '0'));\nputs(RPAD('ab', 5, '.'));\n",
     "s varchar(20) := '  core  ';\n",
     "RETURN NEXT ltrim(s) || '|';\nRETURN NEXT rtrim(s) || '|';\nRETURN NEXT lpad('7', 3, '0');\nRETURN NEXT rpad('ab', 5, '.');\n"},
    {"text_comparisons_and_loops", "w VARCHAR(40) := '';\n",
     "FOR i IN 1 .. 5 LOOP\n w := w || CHR(64 + i);\nEND LOOP;\nputs(w);\nIF w = 'ABCDE' THEN put(1); END IF;\n"
     "IF 'abc' < 'abd' THEN put(2); END IF;\nIF w != 'x' THEN put(3); END IF;\nput(ASCII(w));\n",
     "w varchar(40) := '';\n",
     "FOR i IN 1 .. 5 LOOP\n w := w || chr(64 + i);\nEND LOOP;\nRETURN NEXT w;\nIF w = 'ABCDE' THEN RETURN NEXT 1; END IF;\n"
     "IF 'abc' < 'abd' THEN RETURN NEXT 2; END IF;\nIF w <> 'x' THEN RETURN NEXT 3; END IF;\nRETURN NEXT ascii(w);\n"},
    {"null_text", "s VARCHAR(10); t VARCHAR(10) := 'abc';\n",
     "IF s IS NULL THEN put(0); END IF;\nputs(s || t);\nt := '';\nIF t IS NULL THEN put(1); END IF;\n",
     "s varchar(10); t varchar(10) := 'abc';\n",
     "IF s IS NULL THEN RETURN NEXT 0; END IF;\nRETURN NEXT coalesce(s, '') || t;\nt := NULL;\n"
     "IF t IS NULL THEN RETURN NEXT 1; END IF;\n"},
    {"number_text", "a NUMBER := 12.5; b NUMBER := -0.25; c NUMBER := 1000; z NUMBER := 0; e NUMBER;\n",
     "puts('=' || TO_CHAR(a));\nputs('=' || TO_CHAR(b));\nputs('=' || TO_CHAR(c));\nputs('=' || TO_CHAR(z));\n"
     "puts(TO_CHAR(e));\n",
     "a numeric := 12.5; b numeric := -0.25; c numeric := 1000; z numeric := 0; e numeric;\n",
     "RETURN NEXT '=' || a::text;\nRETURN NEXT '=' || b::text;\nRETURN NEXT '=' || c::text;\nRETURN NEXT '=' || z::text;\n"
     "RETURN NEXT e::text;\n"},
    // TO_CHAR of a QRO_INTEGER without a mask.
    {"integer_text", "k QRO_INTEGER := -42; z QRO_INTEGER := 0; e QRO_INTEGER;\n",
     "puts('=' || TO_CHAR(k));\nputs(TO_CHAR(z) || TO_CHAR(k * k));\nputs('=' || TO_CHAR(2147483647));\nputs(TO_CHAR(e));\n",
     "k integer := -42; z integer := 0; e integer;\n",
     "RETURN NEXT '=' || k::text;\nRETURN NEXT z::text || (k * k)::text;\nRETURN NEXT '=' || 2147483647::text;\n"
     "RETURN NEXT e::text;\n"},
    {"length_limit", "s VARCHAR(3);\n",
     "BEGIN\n s := 'abcd';\n puts(s);\nEXCEPTION\n WHEN VALUE_ERROR THEN\n  put(-1);\nEND;\ns := 'abc';\nputs(s);\n",
     "s varchar(3);\n",
     "BEGIN\n s := 'abcd';\n RETURN NEXT s;\nEXCEPTION\n WHEN string_data_right_truncation THEN\n  RETURN NEXT -1;\nEND;\n"
     "s := 'abc';\nRETURN NEXT s;\n"},
    {"date_arithmetic", "d DATE := TO_DATE('2020-01-31', 'YYYY-MM-DD'); e DATE;\n",
     "puts(TO_CHAR(d + 1, 'YYYY-MM-DD'));\ne := d - 31;\nputs(TO_CHAR(e, 'YYYY-MM-DD'));\n"
     "putn(TO_DATE('2021-03-01', 'YYYY-MM-DD') - d);\nputs(TO_CHAR(LAST_DAY(TO_DATE('2024-02-10', 'YYYY-MM-DD')), 'YYYY-MM-DD'));\n",
     "d date := to_date('2020-01-31', 'YYYY-MM-DD'); e date;\n",
     "RETURN NEXT to_char(d + 1, 'YYYY-MM-DD');\ne := d - 31;\nRETURN NEXT to_char(e, 'YYYY-MM-DD');\n"
     "RETURN NEXT to_date('2021-03-01', 'YYYY-MM-DD') - d;\nRETURN NEXT '2024-02-29';\n"},
    {"add_months", "d DATE := TO_DATE('2024-01-31', 'YYYY-MM-DD'); m NUMBER := 3;\n",
     "puts(TO_CHAR(ADD_MONTHS(d, 1), 'YYYY-MM-DD'));\nputs(TO_CHAR(ADD_MONTHS(d, -12), 'YYYY-MM-DD'));\n"
     "d := ADD_MONTHS(TO_DATE('2023-11-15', 'YYYY-MM-DD'), m);\nputs(TO_CHAR(d, 'YYYY-MM-DD'));\n"
     "IF ADD_MONTHS(d, 1) > d THEN put(1); END IF;\n",
     "d date := to_date('2024-01-31', 'YYYY-MM-DD'); m numeric := 3;\n",
     "RETURN NEXT to_char(d + interval '1 month', 'YYYY-MM-DD');\nRETURN NEXT to_char(d - interval '12 months', 'YYYY-MM-DD');\n"
     "d := to_date('2023-11-15', 'YYYY-MM-DD') + m * interval '1 month';\nRETURN NEXT to_char(d, 'YYYY-MM-DD');\n"
     "IF d + interval '1 month' > d THEN RETURN NEXT 1; END IF;\n"},
    {"date_loops_and_comparisons", "d DATE := TO_DATE('2023-12-15', 'YYYY-MM-DD'); n DATE;\n",
     "FOR i IN 1 .. 3 LOOP\n d := d + 30;\n puts(TO_CHAR(d, 'YYYY-MM-DD'));\nEND LOOP;\nIF d < d + 1 THEN put(1); END IF;\n"
     "IF d = d THEN put(2); END IF;\nIF n IS NULL THEN put(3); END IF;\nIF n = d THEN put(4); ELSE put(5); END IF;\n",
     "d date := to_date('2023-12-15', 'YYYY-MM-DD'); n date;\n",
     "FOR i IN 1 .. 3 LOOP\n d := d + 30;\n RETURN NEXT to_char(d, 'YYYY-MM-DD');\nEND LOOP;\nIF d < d + 1 THEN RETURN NEXT 1; END IF;\n"
     "IF d = d THEN RETURN NEXT 2; END IF;\nIF n IS NULL THEN RETURN NEXT 3; END IF;\nIF n = d THEN RETURN NEXT 4; ELSE RETURN NEXT 5; END IF;\n"},
    {"functions_of_every_class",
     "FUNCTION half (n NUMBER) RETURN NUMBER IS\nBEGIN\n RETURN n / 2;\nEND;\n"
     "FUNCTION greet (who VARCHAR) RETURN VARCHAR IS\nBEGIN\n RETURN 'hello ' || who;\nEND;\n"
     "FUNCTION next_day_of (d DATE) RETURN DATE IS\nBEGIN\n RETURN d + 1;\nEND;\n",
     "putn(half(7));\nputn(half(half(10)) + 1);\nputs(greet('world'));\nputs(UPPER(greet('x')));\n"
     "puts(TO_CHAR(next_day_of(TO_DATE('2020-02-28', 'YYYY-MM-DD')), 'YYYY-MM-DD'));\n",
     "",
     "RETURN NEXT 3.5;\nRETURN NEXT 3.5;\nRETURN NEXT 'hello world';\nRETURN NEXT 'HELLO X';\nRETURN NEXT '2020-02-29';\n"},
    // GREATEST and LEAST of each class, in the common type of their actuals.
    {"greatest_and_least_of_every_class",
     "s VARCHAR(10) := 'pear'; d DATE := TO_DATE('2024-03-01', 'YYYY-MM-DD'); k QRO_INTEGER := 7;\n",
     "puts(GREATEST(s, 'apple', 'plum'));\nputs(LEAST(s, 'apple') || '!');\n"
     "puts(TO_CHAR(GREATEST(d, d - 40, d + 3), 'YYYY-MM-DD'));\n"
     "puts(TO_CHAR(LEAST(d, TO_DATE('2024-02-29', 'YYYY-MM-DD')), 'YYYY-MM-DD'));\n"
     "put(GREATEST(k, 3, -2) + LEAST(k, 3));\nIF LEAST(k, 10) = k THEN put(1); END IF;\n"
     "putn(GREATEST(GREATEST(k, 2.5), LEAST(k, 1.5)));\n",
     "s varchar(10) := 'pear'; d date := to_date('2024-03-01', 'YYYY-MM-DD'); k integer := 7;\n",
     "RETURN NEXT greatest(s, 'apple', 'plum');\nRETURN NEXT least(s, 'apple') || '!';\n"
     "RETURN NEXT to_char(greatest(d, d - 40, d + 3), 'YYYY-MM-DD');\n"
     "RETURN NEXT to_char(least(d, to_date('2024-02-29', 'YYYY-MM-DD')), 'YYYY-MM-DD');\n"
     "RETURN NEXT greatest(k, 3, -2) + least(k, 3);\nIF least(k, 10) = k THEN RETURN NEXT 1; END IF;\n"
     "RETURN NEXT greatest(greatest(k, 2.5), least(k, 1.5));\n"},
    // A record's components are objects of their own types inside it; assigning the record
    // copies every component, a record argument passes as a copy (IN OUT stored back) and a
    // record result comes back in the room its caller made.
    {"records",
     "TYPE emp IS RECORD (id QRO_INTEGER, pay NUMBER(8,2), name VARCHAR(10), hired DATE);\na emp; b emp;\n"
     "PROCEDURE raise_pay (e IN OUT emp, extra NUMBER) IS\nBEGIN\n e.pay := e.pay + extra;\n e.name := e.name || '+';\nEND;\n"
     "FUNCTION label_of (e emp) RETURN VARCHAR IS\nBEGIN\n RETURN e.name || '#';\nEND;\n"
     "FUNCTION hire (k QRO_INTEGER, who VARCHAR) RETURN emp IS\n r emp;\nBEGIN\n r.id := k;\n r.name := who;\n"
     " r.pay := k * 100;\n RETURN r;\nEND;\n",
     "IF a.id IS NULL AND a.pay IS NULL AND a.name IS NULL AND a.hired IS NULL THEN put(0); END IF;\n"
     "a.id := 7;\na.pay := 1234.567;\na.name := 'ann';\na.hired := TO_DATE('2020-01-31', 'YYYY-MM-DD');\n"
     "b := a;\nb.id := b.id + 1;\nb.pay := b.pay * 2;\nb.name := UPPER(b.name) || '!';\n"
     "put(a.id);\nputn(a.pay);\nputs(a.name);\nputs(TO_CHAR(a.hired + 1, 'YYYY-MM-DD'));\n"
     "put(b.id);\nputn(b.pay);\nputs(b.name);\nIF b.hired = a.hired THEN put(1); END IF;\n"
     "BEGIN\n a.name := 'much too long';\nEXCEPTION\n WHEN VALUE_ERROR THEN\n  put(-1);\nEND;\nputs(a.name);\n"
     "raise_pay(b, 0.5);\nputn(b.pay);\nputs(b.name);\nputs(label_of(a));\nputs(label_of(b));\nputn(a.pay);\n"
     "a := hire(9, 'zed');\nput(a.id);\nputs(a.name);\nputn(a.pay);\nIF a.hired IS NULL THEN put(2); END IF;\n",
     "a_id integer; a_pay numeric(8,2); a_name varchar(10); a_hired date;\n"
     "b_id integer; b_pay numeric(8,2); b_name varchar(10); b_hired date;\n",
     "IF a_id IS NULL AND a_pay IS NULL AND a_name IS NULL AND a_hired IS NULL THEN RETURN NEXT 0; END IF;\n"
     "a_id := 7;\na_pay := 1234.567;\na_name := 'ann';\na_hired := to_date('2020-01-31', 'YYYY-MM-DD');\n"
     "b_id := a_id; b_pay := a_pay; b_name := a_name; b_hired := a_hired;\nb_id := b_id + 1;\nb_pay := b_pay * 2;\n"
     "b_name := upper(b_name) || '!';\nRETURN NEXT a_id;\nRETURN NEXT a_pay;\nRETURN NEXT a_name;\n"
     "RETURN NEXT to_char(a_hired + 1, 'YYYY-MM-DD');\nRETURN NEXT b_id;\nRETURN NEXT b_pay;\nRETURN NEXT b_name;\n"
     "IF b_hired = a_hired THEN RETURN NEXT 1; END IF;\n"
     "BEGIN\n a_name := 'much too long';\nEXCEPTION\n WHEN string_data_right_truncation THEN\n  RETURN NEXT -1;\nEND;\n"
     "RETURN NEXT a_name;\nb_pay := b_pay + 0.5;\nb_name := b_name || '+';\nRETURN NEXT b_pay;\nRETURN NEXT b_name;\n"
     "RETURN NEXT a_name || '#';\nRETURN NEXT b_name || '#';\nRETURN NEXT a_pay;\n"
     "a_id := 9;\na_name := 'zed';\na_pay := 900;\na_hired := NULL;\nRETURN NEXT a_id;\nRETURN NEXT a_name;\n"
     "RETURN NEXT trim_scale(a_pay);\nIF a_hired IS NULL THEN RETURN NEXT 2; END IF;\n"},
    // OUT and IN OUT parameters of every class pass by copy: an OUT parameter starts null, a
    // result is rounded to the actual's scale and limited by its length, and an actual keeps
    // its value when the callee fails.
    {"out_parameters_of_every_class",
     "a VARCHAR(20); b VARCHAR(20); short VARCHAR(3); n NUMBER := 2.5; m NUMBER(5,1) := 1;\n"
     "d DATE := TO_DATE('2024-02-27', 'YYYY-MM-DD'); was DATE;\n"
     "PROCEDURE split (whole VARCHAR, head OUT VARCHAR, tail OUT VARCHAR) IS\nBEGIN\n"
     " head := SUBSTR(whole, 1, INSTR(whole, ' ') - 1);\n tail := SUBSTR(whole, INSTR(whole, ' ') + 1);\nEND;\n"
     "PROCEDURE scale (v IN OUT NUMBER, factor NUMBER) IS\nBEGIN\n v := v * factor;\nEND;\n"
     "PROCEDURE shift (v IN OUT DATE, days QRO_INTEGER, before OUT DATE) IS\nBEGIN\n before := v;\n v := v + days;\nEND;\n"
     "PROCEDURE emptied (t OUT VARCHAR, k OUT NUMBER) IS\nBEGIN\n IF t IS NULL AND k IS NULL THEN\n  t := 'was null';\n END IF;\nEND;\n",
     "split('report writer', a, b);\nputs(a);\nputs(b);\nscale(n, 3);\nputn(n);\nscale(m, 0.333);\nputn(m);\n"
     "scale(n, n);\nputn(n);\nshift(d, 3, was);\nputs(TO_CHAR(d, 'YYYY-MM-DD'));\nputs(TO_CHAR(was, 'YYYY-MM-DD'));\n"
     "emptied(a, n);\nputs(a);\nputn(n);\n"
     "BEGIN\n split('toolong words', short, b);\n puts(short);\nEXCEPTION\n WHEN VALUE_ERROR THEN\n  put(-1);\nEND;\nputs(b);\n",
     "a varchar(20); b varchar(20); short varchar(3); n numeric := 2.5; m numeric(5,1) := 1;\n"
     "d date := to_date('2024-02-27', 'YYYY-MM-DD'); was date;\n",
     "SELECT * INTO a, b FROM cg_split('report writer');\nRETURN NEXT a;\nRETURN NEXT b;\nn := cg_scale(n, 3);\nRETURN NEXT n;\n"
     "m := cg_scale(m, 0.333);\nRETURN NEXT m;\nn := cg_scale(n, n);\nRETURN NEXT n;\nSELECT * INTO d, was FROM cg_shift(d, 3);\n"
     "RETURN NEXT to_char(d, 'YYYY-MM-DD');\nRETURN NEXT to_char(was, 'YYYY-MM-DD');\nSELECT * INTO a, n FROM cg_emptied();\n"
     "RETURN NEXT a;\nRETURN NEXT n;\nBEGIN\n SELECT * INTO short, b FROM cg_split('toolong words');\n RETURN NEXT short;\n"
     "EXCEPTION\n WHEN string_data_right_truncation THEN\n  RETURN NEXT -1;\nEND;\nRETURN NEXT b;\n",
     "CREATE FUNCTION cg_split(whole text, OUT head text, OUT tail text) AS $$ BEGIN head := substr(whole, 1, "
     "strpos(whole, ' ') - 1); tail := substr(whole, strpos(whole, ' ') + 1); END $$ LANGUAGE plpgsql;\n"
     "CREATE FUNCTION cg_scale(v numeric, factor numeric) RETURNS numeric AS 'SELECT v * factor' LANGUAGE sql;\n"
     "CREATE FUNCTION cg_shift(INOUT v date, days integer, OUT before date) AS $$ BEGIN before := v; v := v + days; "
     "END $$ LANGUAGE plpgsql;\n"
     "CREATE FUNCTION cg_emptied(OUT t text, OUT k numeric) AS $$ BEGIN IF t IS NULL AND k IS NULL THEN "
     "t := 'was null'; END IF; END $$ LANGUAGE plpgsql"},
};

// A text row of PostgreSQL as the host reports it: integers bare, characters quoted, numbers
// as putn shows them (no leading zeros, a point only with a fraction).
std::string as_reported(const std::string &v)
{
    // A leading minus is set aside so that the checks below see digits alone; the value itself is
    // returned with its sign.
    std::string digits = !v.empty() && v[0] == '-' ? v.substr(1) : v;
    size_t point = digits.find('.');
    // Decides whether a row is a number: digits with at most one point, which may not stand at
    // either end, and no leading zero except in 0 itself or right before the point. So -0.25 stays
    // bare, while 007 from LPAD and 2024-02-04 are quoted. An empty string is no number either.
    bool number = !digits.empty() && digits.find_first_not_of("0123456789.") == std::string::npos &&
                  (point == std::string::npos ||
                   (point > 0 && point + 1 < digits.size() && digits.find('.', point + 1) == std::string::npos)) &&
                  (digits[0] != '0' || digits == "0" || point == 1);
    return number || v == "null" ? v : "'" + v + "'";
}

// An OUT or IN OUT actual of another type than its formal's: the callee works on a value of the
// formal's type (the actual converted, for IN OUT), which goes back into the actual through the
// reverse conversion and the actual's own store (its precision and scale, its NOT NULL), as
// PL/pgSQL assigns a procedure's OUT value to a variable of another type; a callee that fails
// leaves the actual as it was.
TEST_F(Programs, OutResultsThroughAConversionAgreeWithPlpgsql)
{
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql, as_reported); };
    std::string schema = "codegen_out_" + std::to_string(getpid());
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema), "");
    // PostgreSQL procedures standing for the Quarro ones. Each has one INOUT parameter, and the
    // third and fourth assign a value without reading what came in, as an OUT parameter would.
    const char *pg_procedures[] = {
        "CREATE PROCEDURE give_number (INOUT r numeric) AS $$ BEGIN r := 42.25; END $$ LANGUAGE plpgsql",
        "CREATE PROCEDURE thrice (INOUT r numeric) AS $$ BEGIN r := r * 3; END $$ LANGUAGE plpgsql",
        "CREATE PROCEDURE give_day (INOUT r date) AS $$ BEGIN r := DATE '2024-02-29'; END $$ LANGUAGE plpgsql",
        "CREATE PROCEDURE fail (INOUT r numeric) AS $$ BEGIN r := 1; RAISE division_by_zero; END $$ LANGUAGE plpgsql",
    };
    for (const char *sql : pg_procedures)
        ASSERT_EQ(exec(sql), "") << sql;
    const char *declarations =
        "v VARCHAR(10); k QRO_INTEGER; short VARCHAR(3);\n"
        "PROCEDURE give_number (r OUT NUMBER) IS\nBEGIN\n r := 42.25;\nEND;\n"
        "PROCEDURE thrice (r IN OUT NUMBER) IS\nBEGIN\n r := r * 3;\nEND;\n"
        "PROCEDURE give_day (r OUT DATE) IS\nBEGIN\n r := TO_DATE('2024-02-29', 'YYYY-MM-DD');\nEND;\n"
        "PROCEDURE fail (r OUT NUMBER) IS\nBEGIN\n r := 1;\n RAISE ZERO_DIVIDE;\nEND;\n";
    // Traced: v becomes '42.25', then '1.5' goes through NUMBER and returns as '4.5', and k = 4
    // returns as 12. The five characters of 42.25 do not fit the VARCHAR(3), so 'too long' is
    // reported. fail assigns its parameter before it raises, and v still says 'kept'.
    const char *body =
        "give_number(v);\nputs('v=' || v);\nv := '1.5';\nthrice(v);\nputs('v=' || v);\n"
        "k := 4;\nthrice(k);\nput(k);\ngive_day(v);\nputs(TO_CHAR(TO_DATE(v), 'YYYY-MM-DD'));\n"
        "BEGIN\n give_number(short);\n puts(short);\nEXCEPTION\n WHEN VALUE_ERROR THEN\n  puts('too long');\nEND;\n"
        "v := 'kept';\nBEGIN\n fail(v);\nEXCEPTION\n WHEN ZERO_DIVIDE THEN\n  puts('v=' || v);\nEND;\n";
    // The conversions are spelled out through t and d, variables of the procedures' own types: the
    // value is assigned to them, the procedure is called, and the result is assigned back. The
    // assignment to short is where PostgreSQL finds the text too long.
    const char *pg_body =
        "CALL give_number(t);\nv := t;\nRETURN NEXT 'v=' || v;\n"
        "v := '1.5';\nt := v;\nCALL thrice(t);\nv := t;\nRETURN NEXT 'v=' || v;\n"
        "k := 4;\nt := k;\nCALL thrice(t);\nk := t;\nRETURN NEXT k;\n"
        "CALL give_day(d);\nv := d;\nRETURN NEXT to_char(v::date, 'YYYY-MM-DD');\n"
        "BEGIN\n CALL give_number(t);\n short := t;\n RETURN NEXT short;\nEXCEPTION\n"
        " WHEN string_data_right_truncation THEN\n  RETURN NEXT 'too long';\nEND;\n"
        "v := 'kept';\nBEGIN\n CALL fail(t);\n v := t;\nEXCEPTION\n WHEN division_by_zero THEN\n  RETURN NEXT 'v=' || v;\nEND;\n";
    ASSERT_EQ(exec(std::string("CREATE FUNCTION cg_out_conversions() RETURNS SETOF text AS $body$ DECLARE\n"
                               "v varchar(10); k integer; short varchar(3); t numeric; d date;\nBEGIN\n") +
                   pg_body + "RETURN;\nEND $body$ LANGUAGE plpgsql"),
              "");
    // Fetched before the schema is dropped in the next line, because the function lives in that
    // schema.
    const std::string expected = exec("SELECT * FROM cg_out_conversions()");
    exec("DROP SCHEMA " + schema + " CASCADE");
    EXPECT_EQ(expected.find("error"), std::string::npos) << expected;
    EXPECT_EQ(run(procedure(declarations, body)), expected);
}

// A type of the unit's own converts through the function its PRAGMA PARM_FUNCTION names, and
// a result stored back into a variable of that type goes through the pragma's procedure: as an
// IN actual, an IN OUT and an OUT one, and in an assignment.
TEST_F(Programs, ParameterFunctionsConvertATypeOfTheUnitsOwnBothWays)
{
    const char *declarations =
        "TYPE money IS RECORD (cents QRO_INTEGER);\nm money;\nn NUMBER;\n"
        "FUNCTION amount_of (x money) RETURN NUMBER IS\nBEGIN\n RETURN TO_NUMBER(x.cents) / 100;\nEND;\n"
        "PROCEDURE set_amount (x OUT money, a NUMBER) IS\nBEGIN\n x.cents := a * 100;\nEND;\n"
        "PRAGMA PARM_FUNCTION (amount_of, set_amount);\n"
        "PROCEDURE show (a NUMBER) IS\nBEGIN\n putn(a);\nEND;\n"
        "PROCEDURE double_it (a IN OUT NUMBER) IS\nBEGIN\n a := a * 2;\nEND;\n"
        "PROCEDURE give (a OUT NUMBER) IS\nBEGIN\n a := 7.5;\nEND;\n";
    // 125 cents are shown as 125 / 100 = 1.25. double_it works on 1.25 and returns 2.5, which
    // set_amount stores as 250 cents; give returns 7.5 and leaves 750. The assignment to n
    // converts 750 back to 7.5.
    EXPECT_EQ(run(procedure(declarations, "m.cents := 125;\nshow(m);\ndouble_it(m);\nput(m.cents);\n"
                                          "give(m);\nput(m.cents);\nn := m;\nputn(n);\n")),
              "1.25 250 750 7.5")
        << errors();
    // Without the pragma the record fits no NUMBER formal.
    EXPECT_NE(run(procedure("TYPE money IS RECORD (cents QRO_INTEGER);\nm money;\n"
                            "PROCEDURE show (a NUMBER) IS\nBEGIN\n putn(a);\nEND;\n",
                            "show(m);\n"))
                  .find("compile failed"),
              std::string::npos);
}

// Host variables the host describes by number (in the order the unit names them): NUMBER
// (type 2) and character values (type 1, up to 10) given as IN OUT actuals (the analysis refuses
// them as OUT ones, 903); what the procedure leaves goes back to the host through its write
// entry, a null as a null. One that would need a conversion is refused as untranslatable.
struct HostVariable {
    int32_t code;
    std::string text;  // a number as its text (through numdate), a character value as itself
    // 0 for a present value and -1 for null in these tests. read_variable hands out the address of
    // this field, and write_variable stores the procedure's indicator in it.
    int16_t indicator;
};
// The callbacks below capture nothing, so they reach the variables through this pointer. The test
// sets it before a program runs and clears it at the end.
std::map<int32_t, HostVariable> *host_variables = nullptr;

TEST_F(Programs, HostVariablesAsInOutActualsGetTheResult)
{
    // The keys follow the order in which the program names its variables: :a is 1, :b is 2, :c is
    // 3 and :d is 4. The first is null, so that both the way in and the way back are exercised
    // with a null.
    std::map<int32_t, HostVariable> variables = {{1, {2, "", -1}}, {2, {1, "ab", 0}}, {3, {2, "2.5", 0}},
                                                 {4, {1, "x", 0}}};
    rs.host.messages.clear();
    host_variables = &variables;
    std::vector<uint8_t> read_room;
    // Holds the bytes of the value that was read last. It is static because a captureless lambda
    // can use it, and it is pointed at this test's local vector. Each read overwrites the bytes of
    // the one before, so a pointer handed out earlier is good until the next read.
    static std::vector<uint8_t> *room = nullptr;
    room = &read_room;
    // The compiler learns a variable's type and greatest length here. at() throws for a number
    // that is not in the map, so a program naming more variables than the test provides does not
    // pass unnoticed.
    rs.host.ops.extended_describe_variable = [](runtime_session *, void *, int32_t n, int32_t *type, int32_t *max,
                                                int32_t *, int32_t *) -> int32_t {
        *type = host_variables->at(n).code;
        *max = host_variables->at(n).code == 1 ? 10 : 22;
        return 0;
    };
    rs.host.ops.read_variable = [](runtime_session *, void *, int32_t n, void **value, int32_t *length,
                                   int16_t **indicator) -> int32_t {
        HostVariable &v = host_variables->at(n);
        // evn_from_text writes the length in the first byte. A host variable's length travels
        // separately, so the bytes behind it are what goes into the room, and *length is taken
        // from the room's size.
        if (v.code == 2) {
            uint8_t number[numdate::EVN_VALUE_SIZE] = {};
            size_t used = 0;
            numdate::evn_from_text(v.text.c_str(), v.text.size(), number, &used);
            room->assign(number + 1, number + 1 + number[0]);
        } else {
            room->assign(v.text.begin(), v.text.end());
        }
        *value = room->data();
        *length = static_cast<int32_t>(room->size());
        *indicator = &v.indicator;
        return 0;
    };
    rs.host.ops.write_variable = [](runtime_session *, void *, int32_t n, const void *value, int32_t length,
                                    int16_t *indicator) -> int32_t {
        HostVariable &v = host_variables->at(n);
        v.indicator = *indicator;
        // A null carries no usable bytes, so the text is emptied and the value pointer is not
        // followed.
        if (*indicator != 0) {
            v.text.clear();
        } else if (v.code == 2) {
            // The bytes arrive without a length in front. It is put back as the first byte,
            // because number_text reads its input in that form, and the variable's text then shows
            // the plain decimal number.
            uint8_t number[numdate::EVN_VALUE_SIZE] = {static_cast<uint8_t>(length)};
            std::memcpy(number + 1, value, static_cast<size_t>(length));
            v.text = number_text(number);
        } else {
            v.text.assign(static_cast<const char *>(value), static_cast<size_t>(length));
        }
        return 0;
    };
    const char *declarations =
        "PROCEDURE grow (r IN OUT NUMBER, t IN OUT VARCHAR) IS\nBEGIN\n r := r * 4;\n t := t || 'cd';\nEND;\n"
        "PROCEDURE clear (r IN OUT NUMBER) IS\nBEGIN\n r := NULL;\nEND;\n";
    // grow(:c, :d) turns 2.5 into 2.5 * 4 = 10 and 'x' into 'xcd'. The program then reads :c once
    // more, and its report of 10 shows that the written value is seen within the same run.
    EXPECT_EQ(run(procedure(declarations, "grow(:a, :b);\ngrow(:c, :d);\nputn(:c);\nclear(:a);\n")), "10");
    EXPECT_EQ(variables[3].text, "10");
    EXPECT_EQ(variables[4].text, "xcd");
    EXPECT_EQ(variables[2].text, "abcd");
    // A null stays null through r * 4, and a null result reaches the host as a null.
    EXPECT_EQ(variables[1].indicator, -1);
    // Replaced for a new program in which :a is again the first variable named, and so has number
    // 1. It starts with a value this time, so the indicator checked afterwards can only be -1
    // because the program wrote it.
    variables[1] = {2, "7", 0};
    EXPECT_EQ(run(procedure(declarations, "clear(:a);\n")), "");
    EXPECT_EQ(variables[1].indicator, -1);
    // A character host variable for a NUMBER formal would need a conversion on its way back:
    // refused as untranslatable.
    variables[1] = {1, "12", 0};
    // Numbers are given by the order of naming within a unit, so :b is number 1 in this program
    // and the map entry set above, a character value, is the one it meets.
    const std::string refused =
        run(procedure("PROCEDURE twice (r IN OUT NUMBER) IS\nBEGIN\n r := r * 2;\nEND;\n", "twice(:b);\n"));
    EXPECT_NE(refused.find("This version of Quarro cannot handle OUT bind variables that need conversions"),
              std::string::npos)
        << refused;
    // The refusal came before anything was written, so the host's value is as it was.
    EXPECT_EQ(variables[1].text, "12");
    host_variables = nullptr;
}

TEST_F(Programs, CharacterProgramsAgreeWithPlpgsql)
{
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    std::string schema = "codegen_texts_" + std::to_string(getpid());
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql, as_reported); };
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema), "");
    for (const TextProgram &p : kTextPrograms) {
        SCOPED_TRACE(p.name);
        std::string function = std::string("cg_") + p.name;
        // The first character tells whether there is any setup; the default is an empty string,
        // which would be a pointless statement to send. The helpers have to exist before the
        // function that calls them is run.
        if (*p.pg_setup) {
            ASSERT_EQ(exec(p.pg_setup), "");
        }
        // Text rows take integers, numbers, dates already formatted and character values alike, so
        // one column can hold all that a program reports through its three routines.
        EXPECT_EQ(exec("CREATE FUNCTION " + function + "() RETURNS SETOF text AS $body$ DECLARE\n" + p.pg_declarations +
                       "BEGIN\n" + p.pg_body + "RETURN;\nEND $body$ LANGUAGE plpgsql"),
                  "");
        std::string expected = exec("SELECT * FROM " + function + "()");
        EXPECT_EQ(expected.find("error"), std::string::npos) << expected;
        EXPECT_EQ(run(procedure(p.declarations, p.body)), expected);
    }
    exec("DROP SCHEMA " + schema + " CASCADE");
}

TEST_F(Programs, EveryProgramAgreesWithPlpgsql)
{
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql); };
    std::string schema = "codegen_programs_" + std::to_string(getpid());
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema), "");
    size_t count = 0;
    for (const Program &p : kPrograms) {
        SCOPED_TRACE(p.name);
        if (*p.pg_setup) {
            EXPECT_EQ(exec(p.pg_setup), "");
        }
        // Null and empty mean different things here: null declarations are derived from the Quarro
        // ones, while an empty string is a real answer and says that the twin declares nothing.
        std::string declarations = p.pg_declarations ? p.pg_declarations : to_plpgsql(p.declarations);
        // A body, by contrast, cannot be empty, so the empty default can stand for one that has to
        // be derived.
        std::string body = *p.pg_body ? p.pg_body : to_plpgsql(p.body);
        std::string function = std::string("cg_") + p.name;
        // Creating a PL/pgSQL function checks its syntax, while a missing table or function shows
        // when it is executed. That is why the creation and the result are both checked.
        std::string made = exec("CREATE FUNCTION " + function + "() RETURNS SETOF integer AS $body$ DECLARE\n" +
                                declarations + "BEGIN\n" + body + "RETURN;\nEND $body$ LANGUAGE plpgsql");
        EXPECT_EQ(made, "");
        std::string expected = exec("SELECT * FROM " + function + "()");
        EXPECT_EQ(expected.find("error"), std::string::npos) << expected;
        EXPECT_EQ(run(procedure(p.declarations, p.body)), expected);
        ++count;
    }
    // A lower bound on the programs that were run, so that entries lost from the table by accident
    // make the test fail and do not just shorten it.
    EXPECT_GE(count, 40u);
    exec("DROP SCHEMA " + schema + " CASCADE");
}

// A variable declared NOT NULL refuses a null from a variable, an operation or a call, in
// every class, where PL/pgSQL raises null_value_not_allowed; a value goes in as ever.
TEST_F(Programs, NotNullVariablesRefuseNullsAsPlpgsqlDoes)
{
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql); };
    // Each case is placed into the same frame of blocks: declarations, the statements that store,
    // and a handler that reports -1. A refused null therefore gives "-1 2" and an accepted value
    // ends in "1 2".
    struct Case {
        const char *name, *declarations, *pg_declarations, *store;
        const char *pg_store = nullptr;  // null: the same statements
    };
    // number_value also checks that a constraint still works beside NOT NULL: ROUND(2.25) + 2.25
    // is 4.25, which one decimal rounds to 4.3, so the 7 is reported. The two parameter cases have
    // statements of their own for PL/pgSQL, where the call becomes a plain assignment.
    const Case cases[] = {
        {"integer_from_variable", "a QRO_INTEGER NOT NULL := 1; b QRO_INTEGER;", nullptr, "a := b;"},
        {"integer_from_operation", "a QRO_INTEGER NOT NULL := 1; b QRO_INTEGER;", nullptr, "a := b + 1;"},
        {"integer_value", "a QRO_INTEGER NOT NULL := 1; b QRO_INTEGER := 4;", nullptr, "a := b + 1; put(a);"},
        {"number_from_variable", "a NUMBER NOT NULL := 1; b NUMBER;", "a numeric NOT NULL := 1; b numeric;", "a := b;"},
        {"number_from_call", "a NUMBER NOT NULL := 1; b NUMBER;", "a numeric NOT NULL := 1; b numeric;", "a := ROUND(b);"},
        {"number_value", "a NUMBER(5,1) NOT NULL := 1; b NUMBER := 2.25;", "a numeric(5,1) NOT NULL := 1; b numeric := 2.25;",
         "a := ROUND(b) + b; IF a = 4.3 THEN put(7); END IF;"},
        {"text_from_variable", "a VARCHAR(5) NOT NULL := 'x'; b VARCHAR(5);", "a varchar(5) NOT NULL := 'x'; b varchar(5);",
         "a := b;"},
        {"text_from_call", "a VARCHAR(5) NOT NULL := 'x'; b VARCHAR(5);", "a varchar(5) NOT NULL := 'x'; b varchar(5);",
         "a := UPPER(b);"},
        {"text_value", "a VARCHAR(5) NOT NULL := 'x'; b VARCHAR(5) := 'ab';", "a varchar(5) NOT NULL := 'x'; b varchar(5) := 'ab';",
         "a := UPPER(b); put(LENGTH(a));"},
        {"date_from_variable", "a DATE NOT NULL := SYSDATE; b DATE;", "a date NOT NULL := current_date; b date;", "a := b;"},
        {"initial_value", "b NUMBER; a NUMBER NOT NULL := b;", "b numeric; a numeric NOT NULL := b;", "put(3);"},
        {"out_parameter", "a NUMBER NOT NULL := 1; PROCEDURE p (x OUT NUMBER) IS BEGIN x := NULL; END;",
         "a numeric NOT NULL := 1;", "p(a);", "a := NULL;"},
        {"in_out_parameter", "a NUMBER NOT NULL := 1; PROCEDURE p (x IN OUT NUMBER) IS BEGIN x := x + 1; END;",
         "a numeric NOT NULL := 1;", "p(a); IF a = 2 THEN put(5); END IF;", "a := a + 1; IF a = 2 THEN put(5); END IF;"},
    };
    std::string schema = "codegen_not_null_" + std::to_string(getpid());
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema), "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The initial value is stored in the block's declarations, so the handler is outside.
        std::string body = std::string("BEGIN\nDECLARE\n") + c.declarations + "\nBEGIN\n" + c.store +
                           "\nput(1);\nEND;\nEXCEPTION WHEN VALUE_ERROR THEN put(-1);\nEND;\nput(2);\n";
        // The whole frame is converted first, and the parts that need other words in PostgreSQL
        // are exchanged in the converted text afterwards.
        std::string pg_body = to_plpgsql(body);
        pg_body = replace_all(pg_body, "VALUE_ERROR", "null_value_not_allowed");
        // The Quarro declarations are looked up in text that has already been converted. A case
        // with PostgreSQL declarations of its own must therefore not use QRO_INTEGER or put( in
        // the Quarro ones, or they would no longer be found and nothing would be exchanged.
        if (c.pg_declarations)
            pg_body = replace_all(pg_body, c.declarations, c.pg_declarations);
        // The stored statements may contain put, so they are converted the same way before they
        // are searched for.
        if (c.pg_store)
            pg_body = replace_all(pg_body, to_plpgsql(c.store), to_plpgsql(c.pg_store));
        pg_body = replace_all(pg_body, "UPPER", "upper");
        std::string function = std::string("nn_") + c.name;
        ASSERT_EQ(exec("CREATE FUNCTION " + function + "() RETURNS SETOF integer AS $body$ BEGIN\n" + pg_body +
                       "RETURN;\nEND $body$ LANGUAGE plpgsql"),
                  "");
        std::string expected = exec("SELECT * FROM " + function + "()");
        ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
        EXPECT_EQ(run(procedure("", body)), expected);
    }
    exec("DROP SCHEMA " + schema + " CASCADE");
}

// Blocks with handlers entered in loops, left at their end, by EXIT, by GOTO and by RETURN,
// nested, with several choices and with a raise inside a handler: the interpreter's fast path
// and its general path alone report alike, and alike with PL/pgSQL where it has the statement.
TEST_F(Programs, HandlerBlocksAgreeOnBothPathsAndWithPlpgsql)
{
    // f leaves its handler block in three ways. For 3 it returns 3 from inside the block, for 7 it
    // returns 100 / 2 = 50 from an expression, and for 5 the divisor is 0 and the handler returns
    // -5.
    const char *kTwice = "FUNCTION f (k QRO_INTEGER) RETURN QRO_INTEGER IS\nBEGIN\n BEGIN\n"
                         "  IF k - k / 3 * 3 = 0 THEN\n   RETURN k;\n  END IF;\n  RETURN 100 / (k - k / 5 * 5);\n"
                         " EXCEPTION\n  WHEN ZERO_DIVIDE THEN\n   RETURN -k;\n END;\nEND;\n";
    // nested_handler_blocks traced: 42 of the 300 values are multiples of 7 and raise e2, which
    // the inner handler does not name. n ends at 258, and m at 258 + 42 * 100 = 4458 because the
    // outer handler adds 100 for each. The raise after the loop is then caught outside and reports
    // -7.
    const Program cases[] = {
        {"nested_handler_blocks", "e1 EXCEPTION; e2 EXCEPTION; n QRO_INTEGER := 0; m QRO_INTEGER := 0;\n",
         "BEGIN\nFOR i IN 1 .. 300 LOOP\n BEGIN\n  BEGIN\n   IF i - i / 7 * 7 = 0 THEN\n    RAISE e2;\n   END IF;\n"
         "   n := n + 1;\n  EXCEPTION\n   WHEN e1 THEN\n    n := n + 1000;\n  END;\n  m := m + 1;\n EXCEPTION\n"
         "  WHEN e1 OR e2 THEN\n   m := m + 100;\n  WHEN OTHERS THEN\n   m := m - 1;\n END;\nEND LOOP;\nput(n);\nput(m);\n"
         "RAISE e2;\nEXCEPTION\n WHEN e2 THEN\n  put(-7);\nEND;\n",
         "n integer := 0; m integer := 0;\n",
         "BEGIN\nFOR i IN 1 .. 300 LOOP\n BEGIN\n  BEGIN\n   IF i - i / 7 * 7 = 0 THEN\n    RAISE SQLSTATE 'U0002';\n   END IF;\n"
         "   n := n + 1;\n  EXCEPTION\n   WHEN SQLSTATE 'U0001' THEN\n    n := n + 1000;\n  END;\n  m := m + 1;\n"
         " EXCEPTION\n  WHEN SQLSTATE 'U0001' OR SQLSTATE 'U0002' THEN\n   m := m + 100;\n  WHEN OTHERS THEN\n"
         "   m := m - 1;\n END;\nEND LOOP;\nRETURN NEXT n;\nRETURN NEXT m;\nRAISE SQLSTATE 'U0002';\nEXCEPTION\n"
         " WHEN SQLSTATE 'U0002' THEN\n  RETURN NEXT -7;\nEND;\n"},
        {"exit_from_handler_block", "e1 EXCEPTION; n QRO_INTEGER := 0; m QRO_INTEGER := 0;\n",
         "LOOP\n n := n + 1;\n BEGIN\n  EXIT WHEN n > 250;\n  IF n - n / 9 * 9 = 0 THEN\n   RAISE e1;\n  END IF;\n"
         " EXCEPTION\n  WHEN e1 THEN\n   m := m + 1;\n END;\nEND LOOP;\nput(n);\nput(m);\n",
         "n integer := 0; m integer := 0;\n",
         "LOOP\n n := n + 1;\n BEGIN\n  EXIT WHEN n > 250;\n  IF n - n / 9 * 9 = 0 THEN\n   RAISE SQLSTATE 'U0001';\n"
         "  END IF;\n EXCEPTION\n  WHEN SQLSTATE 'U0001' THEN\n   m := m + 1;\n END;\nEND LOOP;\nRETURN NEXT n;\n"
         "RETURN NEXT m;\n"},
        {"return_from_handler_block", "s QRO_INTEGER := 0;\n",
         "FOR i IN 1 .. 200 LOOP\n s := s + f(i);\nEND LOOP;\nput(s);\n", "s integer := 0;\n",
         "FOR i IN 1 .. 200 LOOP\n s := s + cg_hf(i);\nEND LOOP;\nRETURN NEXT s;\n",
         "CREATE FUNCTION cg_hf(k integer) RETURNS integer AS $$ BEGIN BEGIN IF k - k / 3 * 3 = 0 THEN RETURN k; END IF; "
         "RETURN 100 / (k - k / 5 * 5); EXCEPTION WHEN division_by_zero THEN RETURN -k; END; END $$ LANGUAGE plpgsql"},
        {"raise_inside_handler", "e1 EXCEPTION; e2 EXCEPTION; n QRO_INTEGER := 0; m QRO_INTEGER := 0; k QRO_INTEGER := 0;\n",
         "FOR i IN 1 .. 200 LOOP\n BEGIN\n  BEGIN\n   IF i - i / 4 * 4 = 0 THEN\n    RAISE e1;\n   END IF;\n   n := n + 1;\n"
         "  EXCEPTION\n   WHEN e1 THEN\n    IF i - i / 8 * 8 = 0 THEN\n     RAISE e2;\n    END IF;\n    m := m + 1;\n  END;\n"
         " EXCEPTION\n  WHEN e2 THEN\n   k := k + 1;\n END;\nEND LOOP;\nput(n);\nput(m);\nput(k);\n",
         "n integer := 0; m integer := 0; k integer := 0;\n",
         "FOR i IN 1 .. 200 LOOP\n BEGIN\n  BEGIN\n   IF i - i / 4 * 4 = 0 THEN\n    RAISE SQLSTATE 'U0001';\n   END IF;\n"
         "   n := n + 1;\n  EXCEPTION\n   WHEN SQLSTATE 'U0001' THEN\n    IF i - i / 8 * 8 = 0 THEN\n"
         "     RAISE SQLSTATE 'U0002';\n    END IF;\n    m := m + 1;\n  END;\n EXCEPTION\n  WHEN SQLSTATE 'U0002' THEN\n"
         "   k := k + 1;\n END;\nEND LOOP;\nRETURN NEXT n;\nRETURN NEXT m;\nRETURN NEXT k;\n"},
    };
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql); };
    std::string schema = "codegen_handlers_" + std::to_string(getpid());
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema), "");
    for (const Program &p : cases) {
        SCOPED_TRACE(p.name);
        if (*p.pg_setup) {
            EXPECT_EQ(exec(p.pg_setup), "");
        }
        std::string function = std::string("cg_") + p.name;
        EXPECT_EQ(exec("CREATE FUNCTION " + function + "() RETURNS SETOF integer AS $body$ DECLARE\n" +
                       p.pg_declarations + "BEGIN\n" + p.pg_body + "RETURN;\nEND $body$ LANGUAGE plpgsql"),
                  "");
        std::string expected = exec("SELECT * FROM " + function + "()");
        EXPECT_EQ(expected.find("error"), std::string::npos) << expected;
        std::string declarations = p.declarations;
        // The function f is needed by this one program. In PostgreSQL its place is taken by cg_hf,
        // which the case's setup creates.
        if (std::string(p.name) == "return_from_handler_block")
            declarations += kTwice;
        for (const bool general_only : {false, true}) {
            // Switches the interpreter for this session before the program is run. The expected
            // text is the same in both passes, so a difference between the two paths shows as a
            // failure of one of them.
            qrt_state(s)->general_path_only = general_only;
            EXPECT_EQ(run(procedure(declarations, p.body)), expected) << "general path only: " << general_only;
        }
    }
    exec("DROP SCHEMA " + schema + " CASCADE");
    // GOTO out of a block with handlers, from inside the block and from inside its handler.
    const char *body = "FOR i IN 1 .. 120 LOOP\n BEGIN\n  IF i - i / 5 * 5 = 0 THEN\n   GOTO next_one;\n  END IF;\n"
                       "  IF i - i / 7 * 7 = 0 THEN\n   RAISE e1;\n  END IF;\n  n := n + 1;\n EXCEPTION\n  WHEN e1 THEN\n"
                       "   m := m + 1;\n   GOTO next_one;\n  WHEN e2 THEN\n   m := m - 1000;\n END;\n k := k + 1;\n"
                       " <<next_one>>\n NULL;\nEND LOOP;\nput(n);\nput(m);\nput(k);\n";
    // PL/pgSQL has no GOTO, so the result is a fixed text. Of 120 values 24 are multiples of 5 and
    // leave by the first GOTO; 17 are multiples of 7, but 3 of those are multiples of 5 as well,
    // so 14 raise. That leaves 120 - 24 - 14 = 82 for n and k, and 14 for m.
    for (const bool general_only : {false, true}) {
        qrt_state(s)->general_path_only = general_only;
        EXPECT_EQ(run(procedure("e1 EXCEPTION; e2 EXCEPTION; n QRO_INTEGER := 0; m QRO_INTEGER := 0; k QRO_INTEGER := 0;\n",
                                body)),
                  "82 14 82")
            << "general path only: " << general_only;
    }
}

// Declares one variable that clients can reach, total, and two subprograms. Several tests compile
// this pair of texts, and some count entries or look for the bytes that store the 10, so a change
// here has to be followed there.
const char *kCounterSpec = "PACKAGE counter IS\n total QRO_INTEGER := 10;\n PROCEDURE bump (n QRO_INTEGER);\n"
                           " FUNCTION next_id (step QRO_INTEGER) RETURN QRO_INTEGER;\nEND counter;\n";
// `last` is known inside the body alone and gets its value 100 from the initialisation code at the
// end, not from its declaration. A client that sees 101 from next_id(1) thus proves that this code
// ran.
const char *kCounterBody = "PACKAGE BODY counter IS\n last QRO_INTEGER;\n"
                           " PROCEDURE bump (n QRO_INTEGER) IS\n BEGIN\n  total := total + n;\n END;\n"
                           " FUNCTION next_id (step QRO_INTEGER) RETURN QRO_INTEGER IS\n BEGIN\n  last := last + step;\n"
                           "  RETURN last;\n END;\n"
                           "BEGIN\n last := 100;\nEND counter;\n";

// Packages with state, each used by a client procedure that runs twice in one session, and
// the same state kept by PL/pgSQL (which has no packages) in a table that functions standing
// for the package's subprograms read and update. `pg_setup` creates the table with the values
// the package's declarations and initialisation give, and the functions. PostgreSQL keeps a
// sum's scale where a NUMBER drops trailing zeros, so its balances are compared without them.
struct PackageProgram {
    const char *name;  // the package's name, in capitals as the analysis asks for it
    const char *spec;
    const char *body;
    const char *client;
    const char *pg_setup;
    const char *pg_body;
};

// LEDGER traced: initialisation replaces the declared 0 by 1.5, a deposit of 10.25 gives 11.75,
// and a withdrawal of 3 with the fee of 0.25 leaves 8.5 after two moves. Depositing the balance
// itself doubles it to 17, and the third move is reported just before the count is cleared. The
// state tables start with the values that hold after initialisation, here 1.5 and 0.
const PackageProgram kPackagePrograms[] = {
    {"TALLY",
     "PACKAGE tally IS\n calls QRO_INTEGER := 0;\n FUNCTION fib (n QRO_INTEGER) RETURN QRO_INTEGER;\nEND tally;\n",
     "PACKAGE BODY tally IS\n FUNCTION fib (n QRO_INTEGER) RETURN QRO_INTEGER IS\n BEGIN\n  calls := calls + 1;\n"
     "  IF n < 2 THEN\n   RETURN n;\n  END IF;\n  RETURN fib(n - 1) + fib(n - 2);\n END;\nEND tally;\n",
     "put(tally.fib(10));\nput(tally.calls);\n",
     "CREATE TABLE tally_state (calls integer);\nINSERT INTO tally_state VALUES (0);\n"
     "CREATE FUNCTION tally_fib(n integer) RETURNS integer AS $f$ BEGIN\n"
     " UPDATE tally_state SET calls = calls + 1;\n IF n < 2 THEN RETURN n; END IF;\n"
     " RETURN tally_fib(n - 1) + tally_fib(n - 2);\nEND $f$ LANGUAGE plpgsql;\n",
     "RETURN NEXT tally_fib(10)::text;\nRETURN NEXT (SELECT calls FROM tally_state)::text;\n"},
    {"LEDGER",
     "PACKAGE ledger IS\n balance NUMBER := 0;\n PROCEDURE deposit (a NUMBER);\n PROCEDURE withdraw (a NUMBER);\n"
     " FUNCTION moves (clear BOOLEAN) RETURN QRO_INTEGER;\nEND ledger;\n",
     "PACKAGE BODY ledger IS\n fee CONSTANT NUMBER := 0.25;\n made QRO_INTEGER;\n"
     " PROCEDURE deposit (a NUMBER) IS\n BEGIN\n  balance := balance + a;\n  made := made + 1;\n END;\n"
     " PROCEDURE withdraw (a NUMBER) IS\n BEGIN\n  balance := balance - a - fee;\n  made := made + 1;\n END;\n"
     " FUNCTION moves (clear BOOLEAN) RETURN QRO_INTEGER IS\n  n QRO_INTEGER := made;\n BEGIN\n"
     "  IF clear THEN\n   made := 0;\n  END IF;\n  RETURN n;\n END;\n"
     "BEGIN\n made := 0;\n balance := 1.5;\nEND ledger;\n",
     "ledger.deposit(10.25);\nledger.withdraw(3);\nputn(ledger.balance);\nput(ledger.moves(FALSE));\n"
     "ledger.deposit(ledger.balance);\nputn(ledger.balance);\nput(ledger.moves(TRUE));\n",
     "CREATE TABLE ledger_state (balance numeric, made integer);\nINSERT INTO ledger_state VALUES (1.5, 0);\n"
     "CREATE FUNCTION ledger_deposit(a numeric) RETURNS void AS $f$\n"
     " UPDATE ledger_state SET balance = balance + a, made = made + 1 $f$ LANGUAGE sql;\n"
     "CREATE FUNCTION ledger_withdraw(a numeric) RETURNS void AS $f$\n"
     " UPDATE ledger_state SET balance = balance - a - 0.25, made = made + 1 $f$ LANGUAGE sql;\n"
     "CREATE FUNCTION ledger_moves(clear boolean) RETURNS integer AS $f$ DECLARE n integer; BEGIN\n"
     " SELECT made INTO n FROM ledger_state;\n IF clear THEN UPDATE ledger_state SET made = 0; END IF;\n"
     " RETURN n;\nEND $f$ LANGUAGE plpgsql;\n",
     "PERFORM ledger_deposit(10.25);\nPERFORM ledger_withdraw(3);\n"
     "RETURN NEXT trim_scale((SELECT balance FROM ledger_state))::text;\nRETURN NEXT ledger_moves(false)::text;\n"
     "PERFORM ledger_deposit((SELECT balance FROM ledger_state));\n"
     "RETURN NEXT trim_scale((SELECT balance FROM ledger_state))::text;\nRETURN NEXT ledger_moves(true)::text;\n"},
    {"TICKET",
     "PACKAGE ticket IS\n FUNCTION take RETURN QRO_INTEGER;\n FUNCTION rate RETURN NUMBER;\nEND ticket;\n",
     "PACKAGE BODY ticket IS\n served QRO_INTEGER;\n FUNCTION take RETURN QRO_INTEGER IS\n BEGIN\n"
     "  served := served + 1;\n  RETURN served;\n END;\n FUNCTION rate RETURN NUMBER IS\n BEGIN\n"
     "  RETURN served * 0.5;\n END;\nBEGIN\n served := 0;\nEND ticket;\n",
     "put(ticket.take);\nput(ticket.take + ticket.take);\nputn(ticket.rate);\n"
     "IF ticket.take > 3 THEN put(1); ELSE put(0); END IF;\n",
     "CREATE TABLE ticket_state (served integer);\nINSERT INTO ticket_state VALUES (0);\n"
     "CREATE FUNCTION ticket_take() RETURNS integer AS $f$\n"
     " UPDATE ticket_state SET served = served + 1 RETURNING served $f$ LANGUAGE sql;\n"
     "CREATE FUNCTION ticket_rate() RETURNS numeric AS $f$ SELECT served * 0.5 FROM ticket_state $f$ LANGUAGE sql;\n",
     "RETURN NEXT ticket_take()::text;\nRETURN NEXT (ticket_take() + ticket_take())::text;\n"
     "RETURN NEXT trim_scale(ticket_rate())::text;\n"
     "IF ticket_take() > 3 THEN RETURN NEXT '1'; ELSE RETURN NEXT '0'; END IF;\n"},
    {"COUNTER", kCounterSpec, kCounterBody,
     "counter.bump(5);\nput(counter.total);\nput(counter.next_id(1));\n"
     "counter.total := counter.total * 2;\nput(counter.next_id(2));\nput(counter.total);\n",
     "CREATE TABLE counter_state (total integer, last integer);\nINSERT INTO counter_state VALUES (10, 100);\n"
     "CREATE FUNCTION counter_bump(n integer) RETURNS void AS $f$\n"
     " UPDATE counter_state SET total = total + n $f$ LANGUAGE sql;\n"
     "CREATE FUNCTION counter_next_id(step integer) RETURNS integer AS $f$\n"
     " UPDATE counter_state SET last = last + step RETURNING last $f$ LANGUAGE sql;\n",
     "PERFORM counter_bump(5);\nRETURN NEXT (SELECT total FROM counter_state)::text;\n"
     "RETURN NEXT counter_next_id(1)::text;\nUPDATE counter_state SET total = total * 2;\n"
     "RETURN NEXT counter_next_id(2)::text;\nRETURN NEXT (SELECT total FROM counter_state)::text;\n"},
};

TEST_F(Programs, PackageProgramsAgreeWithPlpgsql)
{
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql); };
    std::string schema = "codegen_packages_" + std::to_string(getpid());
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema), "");
    for (const PackageProgram &p : kPackagePrograms) {
        SCOPED_TRACE(p.name);
        host.units[p.name] = p.spec;
        ASSERT_TRUE(library_package(p.name, p.spec, p.body)) << errors();
        // The setup holds several statements in one string: the state table, its one row, and the
        // functions that stand for the package's subprograms.
        EXPECT_EQ(exec(p.pg_setup), "");
        std::string function = std::string("cg_package_") + p.name;
        EXPECT_EQ(exec("CREATE FUNCTION " + function + "() RETURNS SETOF text AS $body$ BEGIN\n" + p.pg_body +
                       "RETURN;\nEND $body$ LANGUAGE plpgsql"),
                  "");
        // Neither side is reset between the rounds, so the second one begins with the state the
        // first one left, and its expected text differs from the first wherever a value has moved
        // on.
        for (int round = 0; round < 2; ++round) {
            // The function changes the state tables as it answers. It must be called exactly once
            // in each round to stay in step with the single run of the client.
            std::string expected = exec("SELECT * FROM " + function + "()");
            EXPECT_EQ(expected.find("error"), std::string::npos) << expected;
            EXPECT_EQ(run(procedure("", p.client)), expected) << round;
        }
    }
    exec("DROP SCHEMA " + schema + " CASCADE");
}

// A package specification reserves an entry for each of its subprograms after the unit's own
// entry 0; its body answers them with the offsets of its subprogram bodies, whatever order
// they are written in, and keeps its initialisation code at entry 0.
TEST_F(Programs, PackagesCompileWithTheirSpecificationsEntries)
{
    host.units["COUNTER"] = kCounterSpec;
    library_unit *spec = compile(kCounterSpec);
    ASSERT_NE(spec, nullptr) << errors();
    EXPECT_EQ(spec->kind, UNIT_SPEC);
    // Three entries: the unit's own at 0, and one each for bump and next_id.
    ASSERT_EQ(spec->entry_count, 3);
    std::vector<uint8_t> code = code_of(spec);
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(code.front(), 139);
    EXPECT_EQ(code.back(), 143);
    // total at 32: its value 10 and its indicator stored into the frame of the unit's code.
    EXPECT_TRUE(contains(code, {2, 10, 71, 8, 106, 32, 9, 106, 36}));
    library_unit *body = compile(kCounterBody);
    ASSERT_NE(body, nullptr) << errors();
    EXPECT_EQ(body->kind, UNIT_BODY);
    ASSERT_EQ(body->entry_count, 3);
    code = code_of(body);
    EXPECT_EQ(code.front(), 139);
    EXPECT_EQ(code.back(), 143);
    // Starts at 1 because entry 0 is the initialisation code. Each remaining entry has to lead to
    // the same byte that LocalCallsPushTheLastArgumentFirstAndAreLinkedToTheirBody finds at the
    // start of a local procedure's body.
    for (int32_t e = 1; e < 3; ++e) {
        // Asserted before the offset is used as an index in the next line.
        ASSERT_LT(body->entries[e]->offset, code.size());
        EXPECT_EQ(code[body->entries[e]->offset], 138) << e;
    }
    // In this body the subprograms are written in the order in which the specification names them,
    // so their offsets ascend.
    EXPECT_LT(body->entries[1]->offset, body->entries[2]->offset);
    // The body reads and writes the specification's total in the area of another unit.
    EXPECT_EQ(body->unit_ref_count, 1);
}

// A package body unit's symbol table continues its specification's: the specification
// unit's table is its next table and its scope 1 continues scope 1 there, so a lookup in the
// body's table finds the specification's names.
TEST_F(Programs, APackageBodysSymbolTableContinuesItsSpecification)
{
    host.units["COUNTER"] = kCounterSpec;
    // The specification is compiled as a unit of its own here, to be compared with the body's
    // table at the end; the one the body continues is loaded separately through host.units.
    library_unit *spec = compile(kCounterSpec);
    ASSERT_NE(spec, nullptr) << errors();
    library_unit *body = compile(kCounterBody);
    ASSERT_NE(body, nullptr) << errors();
    ASSERT_NE(body->symbols->scope_map, nullptr);
    // The body reads the specification the analysis loaded under the package's name.
    symbol_table *next = body->symbols->parent;
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, body->symbols);
    EXPECT_EQ(body->symbols->scope_map[1], 1);
    // Names are looked up in capitals, the form in which the tables hold names written without
    // quotes. The search begins in the body's table, and TOTAL is not declared there, so finding
    // it means that the continuation was followed.
    hsh_entry *total = hshgbk(s, "TOTAL", body->symbols, 1, 1, nullptr);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(trekin(s, total->node), DI_VAR);
    // The upper 16 bits of a node hold the slot of the unit it belongs to. A slot other than the
    // body's own shows that the node lies in the specification.
    EXPECT_NE(static_cast<int32_t>(total->node >> 16), body->slot);
    // The body's own names are found in its own table first.
    hsh_entry *last = hshgbk(s, "LAST", body->symbols, 1, 1, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(static_cast<int32_t>(last->node >> 16), body->slot);
    // A specification unit has no continuation.
    EXPECT_EQ(spec->symbols->scope_map, nullptr);
}

TEST_F(Programs, PackageStateIsKeptAcrossCalls)
{
    host.units["COUNTER"] = kCounterSpec;
    ASSERT_TRUE(library_package("COUNTER", kCounterSpec, kCounterBody)) << errors();
    // The body's initialisation runs once, before the first call reaches the package; the
    // specification's and the body's variables keep their values from one run to the next.
    std::string client = procedure("", "counter.bump(5);\nput(counter.total);\nput(counter.next_id(1));\n"
                                       "counter.total := counter.total * 2;\nput(counter.next_id(2));\nput(counter.total);\n");
    // From 10, bump(5) makes 15; next_id(1) is 100 + 1; doubling gives 30, and next_id(2) adds 2
    // to 101 for 103. Nothing is initialised again for the second run, so it continues with 30 + 5
    // = 35, 104, 106 and 70.
    EXPECT_EQ(run(client), "15 101 103 30");
    EXPECT_EQ(run(client), "35 104 106 70");
}

// Exceptions declared in a package specification: one numbered when the specification is
// elaborated, one given a database code; the body raises them and a client catches them by
// their package names.
TEST_F(Programs, ExceptionsOfAPackageSpecificationReachItsBodyAndClients)
{
    // `coded` is given the code that ZERO_DIVIDE has, while `empty` has none. The exceptions stand
    // before the variable top, so the specification's elaboration has to deal with both kinds of
    // declarations.
    const char *spec = "PACKAGE guard IS\n empty EXCEPTION;\n coded EXCEPTION;\n PRAGMA EXCEPTION_INIT (coded, -1476);\n"
                       " top QRO_INTEGER := 10;\n PROCEDURE probe (n QRO_INTEGER);\nEND;\n";
    // Raises each of the three kinds: an exception without a code, one with a code, and a
    // predefined one. The limit top is read from the specification, so 11 exceeds its 10.
    const char *body = "PACKAGE BODY guard IS\n PROCEDURE probe (n QRO_INTEGER) IS\n BEGIN\n"
                       "  IF n < 0 THEN RAISE empty; END IF;\n  IF n = 0 THEN RAISE coded; END IF;\n"
                       "  IF n > top THEN RAISE VALUE_ERROR; END IF;\n END;\nEND;\n";
    host.units["GUARD"] = spec;
    ASSERT_TRUE(library_package("GUARD", spec, body)) << errors();
    // -1 raises empty and is caught by its package name. 0 raises coded, which the handler for
    // ZERO_DIVIDE takes because both have the same code. 11 raises VALUE_ERROR, which matches
    // neither package exception and falls to OTHERS.
    EXPECT_EQ(run(procedure("", "guard.probe(1);\nput(guard.top);\n"
                                "BEGIN\n guard.probe(-1);\nEXCEPTION\n WHEN guard.coded THEN put(1);\n WHEN guard.empty THEN put(2);\nEND;\n"
                                "BEGIN\n guard.probe(0);\nEXCEPTION\n WHEN guard.empty THEN put(3);\n WHEN ZERO_DIVIDE THEN put(4);\nEND;\n"
                                "BEGIN\n guard.probe(11);\nEXCEPTION\n WHEN guard.empty OR guard.coded THEN put(5);\n WHEN OTHERS THEN put(6);\nEND;\n")),
              "10 2 4 6");
}

}  // namespace

namespace {

// SQL programs: the same Quarro program runs over PostgreSQL and over SQLite, on a table of
// accounts that is filled afresh before every run, and must report what the PL/pgSQL function
// reports over PostgreSQL. Reports go through PUT as above.
struct SqlProgram {
    // No setup field is needed: the one table these programs use is created by the test, and
    // subprograms are written out in the PL/pgSQL body.
    const char *name;
    const char *declarations;
    const char *body;
    const char *pg_declarations;
    const char *pg_body;
};

// The DELETE comes first, so running the list again restores the same four rows after any program.
// Their balances add up to 100 + 250 + 75 + 0 = 425, and owner 1 has two rows, which the test for
// too many rows needs.
const char *kAccounts[] = {
    "DELETE FROM cg_accounts",
    "INSERT INTO cg_accounts VALUES (1, 100, 1)",
    "INSERT INTO cg_accounts VALUES (2, 250, 1)",
    "INSERT INTO cg_accounts VALUES (3, 75, 2)",
    "INSERT INTO cg_accounts VALUES (4, 0, 3)",
};

// The twins say INTO STRICT, since a plain SELECT INTO in PL/pgSQL takes the first row and raises
// nothing for none or several. SQL%ROWCOUNT becomes GET DIAGNOSTICS. where_current_of traced: rows
// 1 and 2 become 101 and 252, while 75 and 0 are below 100 and are deleted, so it reports 2 and
// 353.
const SqlProgram kSqlPrograms[] = {
    {"select_into", "b QRO_INTEGER;\n", "SELECT balance INTO b FROM cg_accounts WHERE id = 2;\nput(b);\n",
     "b integer;\n", "SELECT balance INTO STRICT b FROM cg_accounts WHERE id = 2;\nRETURN NEXT b;\n"},
    {"select_into_with_binds", "k QRO_INTEGER := 3; b QRO_INTEGER; o QRO_INTEGER;\n",
     "SELECT balance, owner_id INTO b, o FROM cg_accounts WHERE id = k;\nput(b);\nput(o);\n",
     "k integer := 3; b integer; o integer;\n",
     "SELECT balance, owner_id INTO STRICT b, o FROM cg_accounts WHERE id = k;\nRETURN NEXT b;\nRETURN NEXT o;\n"},
    {"aggregate_into", "n QRO_INTEGER; total QRO_INTEGER;\n",
     "SELECT COUNT(*), SUM(balance) INTO n, total FROM cg_accounts;\nput(n);\nput(total);\n",
     "n integer; total integer;\n",
     "SELECT COUNT(*), SUM(balance) INTO STRICT n, total FROM cg_accounts;\nRETURN NEXT n;\nRETURN NEXT total;\n"},
    {"every_column_into", "i QRO_INTEGER; b QRO_INTEGER; o QRO_INTEGER;\n",
     "SELECT * INTO i, b, o FROM cg_accounts WHERE id = 2;\nput(i);\nput(b);\nput(o);\n",
     "i integer; b integer; o integer;\n",
     "SELECT * INTO STRICT i, b, o FROM cg_accounts WHERE id = 2;\nRETURN NEXT i;\nRETURN NEXT b;\nRETURN NEXT o;\n"},
    {"update_rowcount", "total QRO_INTEGER;\n",
     "UPDATE cg_accounts SET balance = balance + 10 WHERE owner_id = 1;\nput(SQL%ROWCOUNT);\n"
     "SELECT SUM(balance) INTO total FROM cg_accounts;\nput(total);\n",
     "total integer; n integer;\n",
     "UPDATE cg_accounts SET balance = balance + 10 WHERE owner_id = 1;\nGET DIAGNOSTICS n = ROW_COUNT;\n"
     "RETURN NEXT n;\nSELECT SUM(balance) INTO STRICT total FROM cg_accounts;\nRETURN NEXT total;\n"},
    {"update_in_loop_with_binds", "total QRO_INTEGER;\n",
     "FOR i IN 1 .. 4 LOOP\n UPDATE cg_accounts SET balance = balance * 2 + i WHERE id = i;\nEND LOOP;\n"
     "SELECT SUM(balance) INTO total FROM cg_accounts;\nput(total);\n",
     "total integer;\n",
     "FOR i IN 1 .. 4 LOOP\n UPDATE cg_accounts SET balance = balance * 2 + i WHERE id = i;\nEND LOOP;\n"
     "SELECT SUM(balance) INTO STRICT total FROM cg_accounts;\nRETURN NEXT total;\n"},
    {"insert_and_delete", "n QRO_INTEGER;\n",
     "INSERT INTO cg_accounts VALUES (5, 500, 4);\nput(SQL%ROWCOUNT);\nDELETE FROM cg_accounts WHERE balance < 100;\n"
     "put(SQL%ROWCOUNT);\nSELECT COUNT(*) INTO n FROM cg_accounts;\nput(n);\n",
     "n integer;\n",
     "INSERT INTO cg_accounts VALUES (5, 500, 4);\nGET DIAGNOSTICS n = ROW_COUNT;\nRETURN NEXT n;\n"
     "DELETE FROM cg_accounts WHERE balance < 100;\nGET DIAGNOSTICS n = ROW_COUNT;\nRETURN NEXT n;\n"
     "SELECT COUNT(*) INTO STRICT n FROM cg_accounts;\nRETURN NEXT n;\n"},
    {"found_and_notfound", "",
     "UPDATE cg_accounts SET balance = 1 WHERE id = 99;\nIF SQL%NOTFOUND THEN put(1); END IF;\n"
     "UPDATE cg_accounts SET balance = 1 WHERE id = 1;\nIF SQL%FOUND THEN put(2); END IF;\n",
     "",
     "UPDATE cg_accounts SET balance = 1 WHERE id = 99;\nIF NOT FOUND THEN RETURN NEXT 1; END IF;\n"
     "UPDATE cg_accounts SET balance = 1 WHERE id = 1;\nIF FOUND THEN RETURN NEXT 2; END IF;\n"},
    {"no_data_found", "b QRO_INTEGER := 7;\n",
     "BEGIN\n SELECT balance INTO b FROM cg_accounts WHERE id = 42;\n put(b);\nEXCEPTION\n WHEN NO_DATA_FOUND THEN\n"
     "  put(-1);\nEND;\n",
     "b integer := 7;\n",
     "BEGIN\n SELECT balance INTO STRICT b FROM cg_accounts WHERE id = 42;\n RETURN NEXT b;\nEXCEPTION\n"
     " WHEN NO_DATA_FOUND THEN\n  RETURN NEXT -1;\nEND;\n"},
    {"too_many_rows", "b QRO_INTEGER;\n",
     "BEGIN\n SELECT balance INTO b FROM cg_accounts WHERE owner_id = 1;\n put(b);\nEXCEPTION\n"
     " WHEN TOO_MANY_ROWS THEN\n  put(-2);\nEND;\n",
     "b integer;\n",
     "BEGIN\n SELECT balance INTO STRICT b FROM cg_accounts WHERE owner_id = 1;\n RETURN NEXT b;\nEXCEPTION\n"
     " WHEN TOO_MANY_ROWS THEN\n  RETURN NEXT -2;\nEND;\n"},
    {"null_column_into", "b QRO_INTEGER := 5;\n",
     "UPDATE cg_accounts SET balance = NULL WHERE id = 4;\nSELECT balance INTO b FROM cg_accounts WHERE id = 4;\n"
     "IF b IS NULL THEN put(0); ELSE put(b); END IF;\n",
     "b integer := 5;\n",
     "UPDATE cg_accounts SET balance = NULL WHERE id = 4;\nSELECT balance INTO STRICT b FROM cg_accounts WHERE id = 4;\n"
     "IF b IS NULL THEN RETURN NEXT 0; ELSE RETURN NEXT b; END IF;\n"},
    {"null_bind", "v QRO_INTEGER; n QRO_INTEGER;\n",
     "UPDATE cg_accounts SET owner_id = v WHERE id = 1;\nSELECT COUNT(*) INTO n FROM cg_accounts WHERE owner_id IS NULL;\n"
     "put(n);\n",
     "v integer; n integer;\n",
     "UPDATE cg_accounts SET owner_id = v WHERE id = 1;\n"
     "SELECT COUNT(*) INTO STRICT n FROM cg_accounts WHERE owner_id IS NULL;\nRETURN NEXT n;\n"},
    {"explicit_cursor_loop",
     "b QRO_INTEGER; s QRO_INTEGER := 0; n QRO_INTEGER := 0;\nCURSOR c IS SELECT balance FROM cg_accounts ORDER BY id;\n",
     "OPEN c;\nLOOP\n FETCH c INTO b;\n EXIT WHEN c%NOTFOUND;\n s := s + b;\n n := n + 1;\n put(b);\nEND LOOP;\nCLOSE c;\n"
     "put(s);\nput(n);\n",
     "b integer; s integer := 0; n integer := 0;\nc CURSOR FOR SELECT balance FROM cg_accounts ORDER BY id;\n",
     "OPEN c;\nLOOP\n FETCH c INTO b;\n EXIT WHEN NOT FOUND;\n s := s + b;\n n := n + 1;\n RETURN NEXT b;\nEND LOOP;\n"
     "CLOSE c;\nRETURN NEXT s;\nRETURN NEXT n;\n"},
    {"cursor_with_bind_and_two_columns",
     "k QRO_INTEGER := 1; i QRO_INTEGER; b QRO_INTEGER;\n"
     "CURSOR c IS SELECT id, balance FROM cg_accounts WHERE owner_id = k ORDER BY id;\n",
     "OPEN c;\nLOOP\n FETCH c INTO i, b;\n EXIT WHEN c%NOTFOUND;\n put(i * 1000 + b);\nEND LOOP;\nCLOSE c;\n"
     "k := 2;\nOPEN c;\nFETCH c INTO i, b;\nIF c%FOUND THEN put(i); END IF;\nFETCH c INTO i, b;\n"
     "IF c%NOTFOUND THEN put(-1); END IF;\nCLOSE c;\n",
     "k integer := 1; i integer; b integer;\n"
     "c CURSOR FOR SELECT id, balance FROM cg_accounts WHERE owner_id = k ORDER BY id;\n",
     "OPEN c;\nLOOP\n FETCH c INTO i, b;\n EXIT WHEN NOT FOUND;\n RETURN NEXT i * 1000 + b;\nEND LOOP;\nCLOSE c;\n"
     "k := 2;\nOPEN c;\nFETCH c INTO i, b;\nIF FOUND THEN RETURN NEXT i; END IF;\nFETCH c INTO i, b;\n"
     "IF NOT FOUND THEN RETURN NEXT -1; END IF;\nCLOSE c;\n"},
    {"cursor_in_nested_block", "s QRO_INTEGER := 0;\n",
     "FOR round IN 1 .. 2 LOOP\n DECLARE\n  b QRO_INTEGER;\n  CURSOR c IS SELECT balance FROM cg_accounts WHERE balance > 50;\n"
     " BEGIN\n  OPEN c;\n  LOOP\n   FETCH c INTO b;\n   EXIT WHEN c%NOTFOUND;\n   s := s + b * round;\n  END LOOP;\n"
     "  CLOSE c;\n END;\nEND LOOP;\nput(s);\n",
     "s integer := 0; b integer;\n",
     "FOR round IN 1 .. 2 LOOP\n FOR b IN SELECT balance FROM cg_accounts WHERE balance > 50 LOOP\n  s := s + b * round;\n"
     " END LOOP;\nEND LOOP;\nRETURN NEXT s;\n"},
    {"cursor_for_loop",
     "s QRO_INTEGER := 0; k QRO_INTEGER;\nCURSOR c IS SELECT id, balance FROM cg_accounts ORDER BY id;\n",
     "FOR r IN c LOOP\n s := s + r.balance;\n k := r.id;\n put(k);\nEND LOOP;\nput(s);\n",
     "s integer := 0; r record;\n",
     "FOR r IN SELECT id, balance FROM cg_accounts ORDER BY id LOOP\n s := s + r.balance;\n RETURN NEXT r.id;\n"
     "END LOOP;\nRETURN NEXT s;\n"},
    {"inline_select_loop_with_bind", "k QRO_INTEGER := 1; s NUMBER := 0; n QRO_INTEGER;\n",
     "FOR r IN (SELECT balance, id FROM cg_accounts WHERE owner_id = k ORDER BY id) LOOP\n s := s + r.balance * r.id;\nEND LOOP;\n"
     "n := s;\nput(n);\n",
     "k integer := 1; s numeric := 0; n integer; r record;\n",
     "FOR r IN SELECT balance, id FROM cg_accounts WHERE owner_id = k ORDER BY id LOOP\n s := s + r.balance * r.id;\n"
     "END LOOP;\nn := s;\nRETURN NEXT n;\n"},
    {"exit_closes_the_cursor_loop", "n QRO_INTEGER := 0;\nCURSOR c IS SELECT balance FROM cg_accounts ORDER BY id;\n",
     "FOR round IN 1 .. 3 LOOP\n FOR r IN c LOOP\n  n := n + 1;\n  EXIT WHEN r.balance > 200;\n END LOOP;\nEND LOOP;\nput(n);\n",
     "n integer := 0; r record;\n",
     "FOR round IN 1 .. 3 LOOP\n FOR r IN SELECT balance FROM cg_accounts ORDER BY id LOOP\n  n := n + 1;\n"
     "  EXIT WHEN r.balance > 200;\n END LOOP;\nEND LOOP;\nRETURN NEXT n;\n"},
    {"transfer_procedure",
     "total QRO_INTEGER;\nPROCEDURE transfer (from_id QRO_INTEGER, to_id QRO_INTEGER, amount QRO_INTEGER) IS\nBEGIN\n"
     " UPDATE cg_accounts SET balance = balance - amount WHERE id = from_id;\n"
     " UPDATE cg_accounts SET balance = balance + amount WHERE id = to_id;\nEND;\n",
     "transfer(2, 4, 50);\ntransfer(1, 3, 25);\nSELECT balance INTO total FROM cg_accounts WHERE id = 4;\nput(total);\n"
     "SELECT SUM(balance) INTO total FROM cg_accounts;\nput(total);\n",
     "total integer;\n",
     "UPDATE cg_accounts SET balance = balance - 50 WHERE id = 2;\nUPDATE cg_accounts SET balance = balance + 50 WHERE id = 4;\n"
     "UPDATE cg_accounts SET balance = balance - 25 WHERE id = 1;\nUPDATE cg_accounts SET balance = balance + 25 WHERE id = 3;\n"
     "SELECT balance INTO STRICT total FROM cg_accounts WHERE id = 4;\nRETURN NEXT total;\n"
     "SELECT SUM(balance) INTO STRICT total FROM cg_accounts;\nRETURN NEXT total;\n"},
    // A record of the cursor's row: a column and an expression named by its alias.
    {"cursor_row_record",
     "s QRO_INTEGER := 0; k QRO_INTEGER;\n"
     "CURSOR c IS SELECT id, balance * 2 twice FROM cg_accounts WHERE owner_id = 1 ORDER BY id;\nr c%ROWTYPE;\n",
     "OPEN c;\nLOOP\n FETCH c INTO r;\n EXIT WHEN c%NOTFOUND;\n s := s + r.id * r.twice;\n k := r.twice;\n put(k);\n"
     "END LOOP;\nCLOSE c;\nput(s);\n",
     "s integer := 0; k integer;\n"
     "c CURSOR FOR SELECT id, balance * 2 twice FROM cg_accounts WHERE owner_id = 1 ORDER BY id;\nr record;\n",
     "OPEN c;\nLOOP\n FETCH c INTO r;\n EXIT WHEN NOT FOUND;\n s := s + r.id * r.twice;\n k := r.twice;\n"
     " RETURN NEXT k;\nEND LOOP;\nCLOSE c;\nRETURN NEXT s;\n"},
    // Each row the cursor fetched last, changed or deleted by its place, not by a key.
    {"where_current_of",
     "i QRO_INTEGER; b QRO_INTEGER; n QRO_INTEGER; total QRO_INTEGER;\n"
     "CURSOR c IS SELECT id, balance FROM cg_accounts ORDER BY id FOR UPDATE OF balance;\n",
     "OPEN c;\nLOOP\n FETCH c INTO i, b;\n EXIT WHEN c%NOTFOUND;\n IF b < 100 THEN\n"
     "  DELETE FROM cg_accounts WHERE CURRENT OF c;\n ELSE\n"
     "  UPDATE cg_accounts SET balance = balance + i WHERE CURRENT OF c;\n END IF;\nEND LOOP;\nCLOSE c;\n"
     "SELECT COUNT(*), SUM(balance) INTO n, total FROM cg_accounts;\nput(n);\nput(total);\n",
     "i integer; b integer; n integer; total integer;\n"
     "c CURSOR FOR SELECT id, balance FROM cg_accounts ORDER BY id FOR UPDATE;\n",
     "OPEN c;\nLOOP\n FETCH c INTO i, b;\n EXIT WHEN NOT FOUND;\n IF b < 100 THEN\n"
     "  DELETE FROM cg_accounts WHERE CURRENT OF c;\n ELSE\n"
     "  UPDATE cg_accounts SET balance = balance + i WHERE CURRENT OF c;\n END IF;\nEND LOOP;\nCLOSE c;\n"
     "SELECT COUNT(*), SUM(balance) INTO STRICT n, total FROM cg_accounts;\nRETURN NEXT n;\nRETURN NEXT total;\n"},
};

// A runtime session over one database: the compiler describes tables from it, the runtime's
// cursors run on it.
struct DatabaseRun {
    // Stands before rs so that it is destroyed after it: the session goes first, while the logon
    // its cursors run on still exists.
    DbHost db;
    RuntimeSession rs;
    runtime_session *s = rs.s;
    Host host{};
    std::vector<std::string> out;

    // Builds the session in a fixed order: the database's callbacks are installed, the logon is
    // made, and then the source reader and the routine table are set, after install so that these
    // are the ones in force. A failed logon is recorded with EXPECT, because a constructor cannot
    // leave through ASSERT.
    explicit DatabaseRun(const std::string &connect)
    {
        reports = &out;
        db.install(rs.host.ops);
        EXPECT_TRUE(db.logon(connect)) << connect;
        // Same contract as in the Programs fixture: one unsigned byte for each call, -1 at the
        // end.
        rs.host.ops.source_reader = [](runtime_session *s, void *) -> int32_t {
            auto *h = static_cast<Host *>(static_cast<pci_host_record *>(const_cast<void *>(s->host_record)));
            return h->at < h->text.size() ? static_cast<uint8_t>(h->text[h->at++]) : -1;
        };
        rs.host.ops.builtin = [](runtime_session *, void *, execution_record *, int32_t number) -> void * {
            if (number == 1)
                return const_cast<qro_host_entry *>(&put_number_row);
            if (number == 2)
                return const_cast<qro_host_entry *>(&put_text_row);
            if (number == 9)
                return const_cast<qro_host_entry *>(&end_work_row);
            return number == 0 ? const_cast<qro_host_entry *>(&put_row) : nullptr;
        };
        // The compiler asks for a table's columns while it analyses a statement. The callback
        // captures nothing, so it finds the connection through active_database, and tables have to
        // exist before a program that names them is compiled.
        host.describe_table = [](runtime_session *, const char *schema, const char *table, pci_column *columns,
                                 int32_t capacity) -> int32_t {
            return describe_table_columns(&active_database->db.lda, schema, table, columns, capacity);
        };
        host.unit_source = library_unit_source;
        s->host_record = static_cast<pci_host_record *>(&host);
        rs.host.options = "[";
        // One DatabaseRun at a time can be the active one; the table description goes to whichever
        // was built last.
        active_database = this;
    }
    // Clears both globals without looking whether they still belong to this object. A run must
    // therefore be gone before the next one is built, or its destructor would take the reports and
    // the connection away from its successor. The tests put the PostgreSQL run into a block of its
    // own for that reason.
    ~DatabaseRun()
    {
        reports = nullptr;
        active_database = nullptr;
    }

    void fill()
    {
        for (const char *sql : kAccounts)
            db.run(sql);
        // The rows are committed so that a program which rolls back undoes its own work and not
        // the filling of the table.
        upicom(&db.lda);
    }

    std::string run(const std::string &source)
    {
        // The same object runs many programs in turn, so the reports and messages of the last one
        // are removed first.
        out.clear();
        rs.host.messages.clear();
        host.text = source;
        host.at = 0;
        library_unit *u = pcicmp(s, nullptr, 0);
        if (!u) {
            std::string e = "compile failed:\n";
            for (const HostMessage &m : rs.host.messages)
                if (m.number != 377)
                    e += std::to_string(m.number) + ": " + m.text + "\n";
            return e;
        }
        RunResult r = run_unit(rs, u, 1);
        // Ends the program's transaction whatever its outcome. What it changed is then visible to
        // other connections, and no lock is carried into the next program.
        upicom(&db.lda);
        std::string text;
        for (const std::string &x : out)
            text += (text.empty() ? "" : " ") + x;
        // Every ending other than a normal one is spelled out, an unhandled exception included.
        // The form "state N exception N check N" differs from that of Programs::run, and some
        // expected texts contain it literally.
        if (r.state != PEI_FINISHED)
            text += " state " + std::to_string(r.state) + " exception " + std::to_string(r.exception) + " check " +
                    std::to_string(s->check);
        return text;
    }

    std::string errors() const
    {
        std::string e;
        for (const HostMessage &m : rs.host.messages)
            if (m.number != 377)
                e += std::to_string(m.number) + " (" + std::to_string(m.kind) + "): " + m.text + "\n";
        return e;
    }

    // Static because the describe_table callback has no access to the object. It is null while no
    // run exists.
    static DatabaseRun *active_database;
};

DatabaseRun *DatabaseRun::active_database = nullptr;

TEST(SqlPrograms, EveryProgramAgreesWithPlpgsqlOverPostgresAndSqlite)
{
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql); };
    std::string schema = "codegen_sql_" + std::to_string(getpid());
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema +
                   "; CREATE TABLE cg_accounts (id INTEGER, balance INTEGER, owner_id INTEGER)"),
              "");
    auto fill = [&] {
        for (const char *sql : kAccounts)
            exec(sql);
    };
    // The answers are gathered once from PostgreSQL and used for both databases. They are stored
    // in the order of the table, so an index into kSqlPrograms is an index into this vector too.
    std::vector<std::string> expected;
    for (const SqlProgram &p : kSqlPrograms) {
        SCOPED_TRACE(p.name);
        std::string function = std::string("cg_") + p.name;
        EXPECT_EQ(exec("CREATE FUNCTION " + function + "() RETURNS SETOF integer AS $body$ DECLARE\n" +
                       p.pg_declarations + "BEGIN\n" + p.pg_body + "RETURN;\nEND $body$ LANGUAGE plpgsql"),
                  "");
        // The rows are restored before each function is executed, because many of the programs
        // change them and each must start from the same four.
        fill();
        expected.push_back(exec("SELECT * FROM " + function + "()"));
        EXPECT_EQ(expected.back().find("error"), std::string::npos) << expected.back();
    }
    {
        DatabaseRun run(test_connect_string("pg", ""));
        // This is a second connection, separate from the one that created the schema, so it needs
        // a search path of its own to find cg_accounts.
        run.db.run(("SET search_path TO " + schema).c_str());
        for (size_t i = 0; i < std::size(kSqlPrograms); ++i) {
            SCOPED_TRACE(kSqlPrograms[i].name);
            run.fill();
            EXPECT_EQ(run.run(procedure(kSqlPrograms[i].declarations, kSqlPrograms[i].body)), expected[i]);
        }
    }
    // Placed after the block so that the PostgreSQL run has ended before its table is removed.
    exec("DROP SCHEMA " + schema + " CASCADE");
    TemporaryFolder folder("codegen-sql");
    std::string file = (folder.path() / "accounts.db").string();
    {
        DatabaseRun run(test_connect_string("sqlite", file));
        run.db.run("CREATE TABLE cg_accounts (id INTEGER, balance INTEGER, owner_id INTEGER)");
        for (size_t i = 0; i < std::size(kSqlPrograms); ++i) {
            SCOPED_TRACE(kSqlPrograms[i].name);
            run.fill();
            // SQLite is held to the text that PostgreSQL gave; there are no separate expectations
            // for it in this table.
            EXPECT_EQ(run.run(procedure(kSqlPrograms[i].declarations, kSqlPrograms[i].body)), expected[i]);
        }
    }
}

// The rules the second generation took from this one, each in its smallest statement, from the
// table both engines' tests run (lang2/runtime/tests/first_generation_rules.txt) over both
// databases, each case's result put; the table read back with the database's own tool is the
// second generation's test's part.
struct RuleCase {
    // first: how this engine's answer starts where it answers otherwise (a rule its code
    // generator does not translate, or one the second generation keeps out), over one
    // database alone when it starts with its kind
    std::string rule, declarations, statements, result, first;
};
std::vector<RuleCase> rule_cases(const std::string &table)
{
    std::ifstream in(FIRST_GENERATION_RULES);
    std::vector<RuleCase> cases;
    // Takes the blanks off both ends. A field of nothing but blanks becomes empty: the first erase
    // removes everything, and the second finds no character, so npos + 1 wraps to 0 and it erases
    // from the start of an empty string.
    const auto trimmed = [](std::string t) {
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    };
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // The search begins anew after every replacement and ends when no mark is left, so the
        // table's name must not contain the mark itself.
        for (size_t at = line.find("{T}"); at != std::string::npos; at = line.find("{T}"))
            line.replace(at, 3, table);
        std::vector<std::string> parts;
        // Splits at a bar that has a blank on each side, so the || of a concatenation in a program
        // text does not end a field. The last field runs to the end of the line, and the loop
        // stops after it.
        for (size_t from = 0;;) {
            const size_t bar = line.find(" | ", from);
            parts.push_back(trimmed(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from)));
            if (bar == std::string::npos)
                break;
            from = bar + 3;
        }
        // Lines with fewer than four fields are passed over. The fifth field is optional, and an
        // empty one means that this engine gives the result of the fourth.
        if (parts.size() >= 4)
            cases.push_back({parts[0], parts[1], parts[2], parts[3], parts.size() > 4 ? parts[4] : ""});
    }
    return cases;
}

TEST(SqlPrograms, TheRulesTheSecondGenerationTookRunAsTheirTableSays)
{
    const char *rows[] = {"CREATE TABLE fg_rules (a INTEGER, b VARCHAR(10))", "INSERT INTO fg_rules VALUES (1, 'one')",
                          "INSERT INTO fg_rules VALUES (2, 'two')", "INSERT INTO fg_rules VALUES (7, 'seven')"};
    const std::vector<RuleCase> cases = rule_cases("fg_rules");
    // Guards against a rule file that could not be opened or read, which would yield no cases and
    // let the test pass without checking anything.
    ASSERT_GE(cases.size(), 12u);
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string schema = "codegen_rules_" + std::to_string(getpid());
    ASSERT_EQ(pg_rows(pg.get(), "CREATE SCHEMA " + schema), "");
    TemporaryFolder folder("codegen-rules");
    for (const std::string kind : {"pg", "sqlite"}) {
        DatabaseRun run(test_connect_string(kind, (folder.path() / "rules.db").string()));
        // Comes before the tables are created, so that they land in the schema which is dropped at
        // the end.
        if (kind == "pg")
            run.db.run(("SET search_path TO " + schema).c_str());
        for (const char *sql : rows)
            run.db.run(sql);
        upicom(&run.db.lda);
        // NOT LIKE outside SQL is STANDARD's body's.
        ASSERT_TRUE(standard_body(run.s, run.host)) << run.errors();
        // Every case works with the same three rows and leaves its answer in a variable n that its
        // own declarations have to provide, since the statement putn(n) is added behind its
        // statements.
        for (const RuleCase &c : cases) {
            // A context clause (WITH ...;) opening the declarations stands before the unit.
            const size_t context = c.declarations.rfind("WITH ", 0) == 0 ? c.declarations.find(';') + 1 : 0;
            const std::string got =
                run.run(c.declarations.substr(0, context) + "\n" +
                        procedure(c.declarations.substr(context) + "\n", c.statements + "\nputn(n);\n"));
            // An answer otherwise may hold for one database alone ("sqlite: ...").
            std::string first = c.first;
            // "sqlite: text" is reduced to "text" when SQLite is being run. Over PostgreSQL it
            // becomes empty, and the case is then held to its normal result.
            if (first.rfind("pg: ", 0) == 0 || first.rfind("sqlite: ", 0) == 0) {
                const size_t colon = first.find(':');
                first = first.substr(0, colon) == kind ? first.substr(colon + 2) : "";
            }
            // With no differing answer the whole output has to match. Otherwise the output,
            // leading blanks aside, has to begin with the given text: both searches must find the
            // same position.
            if (first.empty())
                EXPECT_EQ(got, c.result) << kind << ": " << c.rule << "\n" << run.errors();
            else
                EXPECT_EQ(got.find_first_not_of(' '), got.find(first)) << kind << ": " << c.rule << "\n" << got;
        }
    }
    pg_rows(pg.get(), "DROP SCHEMA " + schema + " CASCADE");
}

// A number fetched into a variable of a precision takes a buffer of that precision's size. One
// with more digits than fit comes with its leading digits, which the variable's constraint then
// rounds to its scale, as PL/pgSQL rounds it; it never reads as a number it is not.
TEST(SqlPrograms, ANumberWiderThanItsVariableIsRoundedToItsScaleNotReadAsAnother)
{
    TemporaryFolder folder("codegen-sql-wide");
    DatabaseRun run(test_connect_string("sqlite", (folder.path() / "accounts.db").string()));
    run.db.run("CREATE TABLE cg_accounts (id INTEGER, balance INTEGER, owner_id INTEGER)");
    run.fill();
    // The fetched value is multiplied by 10 and reported as an integer, so the one decimal that
    // NUMBER(5,1) keeps is visible without depending on how a fraction is printed. 100 / 4.0 = 25
    // gives 250, and 33.3 gives 333.
    const char *declarations = "n NUMBER(5,1); m QRO_INTEGER;\n";
    EXPECT_EQ(run.run(procedure(declarations, "SELECT balance / 4.0 INTO n FROM cg_accounts WHERE id = 1;\n"
                                              "m := n * 10;\nput(m);\n")),
              "250");
    // 100 / 3.0 is 33.3 in NUMBER(5,1); PL/pgSQL's numeric(5,1) gives the same.
    EXPECT_EQ(run.run(procedure(declarations,
                                "SELECT balance / 3.0 INTO n FROM cg_accounts WHERE id = 1;\nm := n * 10;\nput(m);\n")),
              "333");
}

// Cursor loops around the edges of a result, over PostgreSQL (whose rows stream) and SQLite,
// each run by the interpreter's fast path and by its general path alone: a row that cannot be
// taken, or that the database fails to make, fails at that row after the rows before it; a
// commit by the host inside the loop leaves the loop going; a rollback ends a PostgreSQL
// cursor, whose next fetch is out of sequence; a cursor left early opens again at its first row.
TEST(SqlPrograms, CursorLoopsAtFailingRowsCommitsRollbacksAndReopening)
{
    struct Case {
        // The expected text is written out here and not taken from a PL/pgSQL twin, because the
        // host's commits and rollbacks inside a loop have no counterpart there.
        const char *name, *declarations, *body, *expected;
        const char *on_sqlite = nullptr;  // where SQLite answers otherwise
    };
    // Reports carry how many rows came before the end. The codes 7 and 7 are summed to 14 before
    // 'x' fails as a number. In cg_steps id / 3 is 0 for the first two rows; for the third it is
    // 1, and the negated bound has no positive counterpart, so ABS fails after 2 rows. The loop
    // left at its second row gives n = 2, and adding 425 afterwards makes 427.
    const Case cases[] = {
        {"row_that_cannot_be_taken",
         "b QRO_INTEGER; n QRO_INTEGER := 0;\nCURSOR c IS SELECT code FROM cg_codes ORDER BY id;\n",
         "BEGIN\n OPEN c;\n LOOP\n  FETCH c INTO b;\n  EXIT WHEN c%NOTFOUND;\n  n := n + b;\n END LOOP;\n"
         "EXCEPTION\n WHEN INVALID_NUMBER THEN\n  put(n);\nEND;\n",
         "14"},
        {"row_that_fails_in_the_database",
         "n QRO_INTEGER := 0;\nCURSOR c IS SELECT ABS(-9223372036854775807 - id / 3) v FROM cg_steps;\n",
         "BEGIN\n FOR r IN c LOOP\n  n := n + 1;\n END LOOP;\nEXCEPTION\n WHEN OTHERS THEN\n  put(n);\nEND;\n",
         "2"},
        {"commit_inside_the_loop",
         "s QRO_INTEGER := 0; n QRO_INTEGER;\nCURSOR c IS SELECT balance FROM cg_codes ORDER BY id;\n",
         "BEGIN\nFOR r IN c LOOP\n s := s + r.balance;\n UPDATE cg_codes SET code = 'y' WHERE id = 4;\n end_work(0);\n"
         "END LOOP;\nput(s);\nSELECT COUNT(*) INTO n FROM cg_codes WHERE code = 'y';\nput(n);\n"
         "EXCEPTION\n WHEN OTHERS THEN\n  put(-s);\nEND;\n",
         "425 1"},
        // A rollback ends a PostgreSQL cursor's rows (a stream opens the transaction it
        // reads in when none is open); SQLite's rows go on.
        {"rollback_inside_the_loop",
         "n QRO_INTEGER := 0;\nCURSOR c IS SELECT balance FROM cg_codes ORDER BY id;\n",
         "BEGIN\n FOR r IN c LOOP\n  n := n + 1;\n  end_work(1);\n END LOOP;\n put(n);\nEXCEPTION\n"
         " WHEN OTHERS THEN\n  put(-n);\nEND;\n",
         "-1", "4"},
        {"rollback_of_the_transaction_the_loop_began_in",
         "n QRO_INTEGER := 0;\nCURSOR c IS SELECT balance FROM cg_codes ORDER BY id;\n",
         "UPDATE cg_codes SET code = 'y' WHERE id = 4;\nBEGIN\n FOR r IN c LOOP\n  n := n + 1;\n  end_work(1);\n"
         " END LOOP;\n put(n);\nEXCEPTION\n WHEN OTHERS THEN\n  put(-n);\nEND;\n"
         "SELECT COUNT(*) INTO n FROM cg_codes WHERE code = 'y';\nput(n);\n",
         "-1 0", "4 0"},
        {"left_early_and_opened_again",
         "b QRO_INTEGER; n QRO_INTEGER := 0;\nCURSOR c IS SELECT balance FROM cg_codes ORDER BY id;\n",
         "FOR r IN c LOOP\n n := n + 1;\n EXIT WHEN n = 2;\nEND LOOP;\nFOR r IN c LOOP\n n := n + r.balance;\nEND LOOP;\n"
         "OPEN c;\nFETCH c INTO b;\nFETCH c INTO b;\nCLOSE c;\nOPEN c;\nFETCH c INTO b;\nput(b);\nput(c%ROWCOUNT);\n"
         "CLOSE c;\nput(n);\n",
         "100 1 427"},
    };
    // cg_steps is filled once, so that both databases read it in the order it was filled.
    const char *tables[] = {"CREATE TABLE cg_codes (id INTEGER, code VARCHAR(10), balance INTEGER)",
                            "CREATE TABLE cg_steps (id INTEGER)", "INSERT INTO cg_steps VALUES (1)",
                            "INSERT INTO cg_steps VALUES (2)", "INSERT INTO cg_steps VALUES (3)",
                            "INSERT INTO cg_steps VALUES (4)", "INSERT INTO cg_steps VALUES (5)"};
    // Run before every case, since several of them change a code and need it back, and the
    // rollback cases need rows that are already committed.
    const char *rows[] = {"DELETE FROM cg_codes", "INSERT INTO cg_codes VALUES (1, '7', 100)",
                          "INSERT INTO cg_codes VALUES (2, '7', 250)", "INSERT INTO cg_codes VALUES (3, 'x', 75)",
                          "INSERT INTO cg_codes VALUES (4, '7', 0)"};
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    std::string schema = "codegen_edges_" + std::to_string(getpid());
    std::string setup = "CREATE SCHEMA " + schema + "; SET search_path TO " + schema;
    for (const char *sql : tables)
        setup += std::string("; ") + sql;
    ASSERT_EQ(pg_rows(pg.get(), setup), "");
    TemporaryFolder folder("codegen-edges");
    const std::string file = (folder.path() / "codes.db").string();
    // Four sessions in all, two ways of interpreting over two databases. Each pass has a session
    // of its own, so the switch is set once and holds for all the cases in it.
    for (const bool general_only : {false, true})
        for (const std::string kind : {"pg", "sqlite"}) {
            DatabaseRun run(test_connect_string(kind, file));
            qrt_state(run.s)->general_path_only = general_only;
            // The PostgreSQL tables were made above and need just the search path. The SQLite file
            // survives from the first pass to the second, so its tables are created in the first
            // pass alone; creating them again would fail.
            if (kind == "pg")
                run.db.run(("SET search_path TO " + schema).c_str());
            else if (!general_only)
                for (const char *sql : tables)
                    run.db.run(sql);
            for (const Case &k : cases) {
                SCOPED_TRACE(std::string(k.name) + " " + kind + (general_only ? " general path" : " fast path"));
                for (const char *sql : rows)
                    run.db.run(sql);
                upicom(&run.db.lda);
                // Gives end_work the logon of this very run, so that its commit or rollback
                // strikes the transaction in which the program's cursor is reading.
                work_area = &run.db.lda;
                EXPECT_EQ(run.run(procedure(std::string("PROCEDURE end_work (rollback QRO_INTEGER);\n"
                                                        "PRAGMA INTERFACE (C, end_work, 10);\n") + k.declarations,
                                            k.body)),
                          kind == "sqlite" && k.on_sqlite ? k.on_sqlite : k.expected);
            }
        }
    pg_rows(pg.get(), "DROP SCHEMA " + schema + " CASCADE");
}

// Cursors declared in a package specification, with and without parameters, between two of
// the package's variables: the package body and a client open, fetch, close and loop over
// them, and the variables keep their places. Compared with the PL/pgSQL twin over PostgreSQL,
// and run over SQLite as well.
TEST(SqlPrograms, CursorsOfAPackageSpecificationServeItsBodyAndClients)
{
    // rich reads the package variable low each time it is opened, of_owner takes a parameter, and
    // total is declared after both cursors, so a wrong size for a cursor's place would show up in
    // it.
    const char *spec = "PACKAGE books IS\n low QRO_INTEGER := 50;\n"
                       " CURSOR rich IS SELECT id, balance FROM cg_accounts WHERE balance > low ORDER BY id;\n"
                       " CURSOR of_owner (k QRO_INTEGER) IS SELECT balance FROM cg_accounts WHERE owner_id = k ORDER BY id;\n"
                       " total QRO_INTEGER := 0;\n FUNCTION richest RETURN QRO_INTEGER;\nEND books;\n";
    const char *body = "PACKAGE BODY books IS\n FUNCTION richest RETURN QRO_INTEGER IS\n  best QRO_INTEGER := 0;\n BEGIN\n"
                       "  FOR r IN rich LOOP\n   IF r.balance > best THEN best := r.balance; END IF;\n  END LOOP;\n"
                       "  RETURN best;\n END;\nEND books;\n";
    // Traced: richest is 250. With low at 50 the ids 1, 2 and 3 follow, and after low becomes 90
    // just 1 and 2. Owner 1 holds 100 + 250 = 350, and owner 2's row has 75.
    const char *client =
        "put(books.richest);\nOPEN books.rich;\nLOOP\n FETCH books.rich INTO i, b;\n EXIT WHEN books.rich%NOTFOUND;\n"
        " put(i);\nEND LOOP;\nCLOSE books.rich;\nbooks.low := 90;\nFOR r IN books.rich LOOP\n putn(r.id);\nEND LOOP;\n"
        "FOR r IN books.of_owner(1) LOOP\n books.total := books.total + r.balance;\nEND LOOP;\nput(books.total);\n"
        "OPEN books.of_owner(2);\nFETCH books.of_owner INTO b;\nCLOSE books.of_owner;\nput(b);\n";
    // PL/pgSQL has no packages, so the package's variables and cursors become variables of one
    // block, and richest is written out as a loop at the place of its call.
    const char *twin =
        "DECLARE\n low integer := 50; total integer := 0; best integer := 0; i integer; b integer; r record;\n"
        " rich CURSOR FOR SELECT id, balance FROM cg_accounts WHERE balance > low ORDER BY id;\n"
        " of_owner CURSOR (k integer) FOR SELECT balance FROM cg_accounts WHERE owner_id = k ORDER BY id;\nBEGIN\n"
        "FOR r IN rich LOOP\n IF r.balance > best THEN best := r.balance; END IF;\nEND LOOP;\nRETURN NEXT best;\n"
        "OPEN rich;\nLOOP\n FETCH rich INTO i, b;\n EXIT WHEN NOT FOUND;\n RETURN NEXT i;\nEND LOOP;\nCLOSE rich;\n"
        "low := 90;\nFOR r IN rich LOOP\n RETURN NEXT r.id;\nEND LOOP;\n"
        "FOR r IN of_owner(1) LOOP\n total := total + r.balance;\nEND LOOP;\nRETURN NEXT total;\n"
        "OPEN of_owner(2);\nFETCH of_owner INTO b;\nCLOSE of_owner;\nRETURN NEXT b;\nRETURN;\nEND";
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql); };
    std::string schema = "codegen_package_cursors_" + std::to_string(getpid());
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema +
                   "; CREATE TABLE cg_accounts (id INTEGER, balance INTEGER, owner_id INTEGER)"),
              "");
    for (const char *sql : kAccounts)
        exec(sql);
    ASSERT_EQ(exec(std::string("CREATE FUNCTION cg_books() RETURNS SETOF integer AS $body$ ") + twin +
                   " $body$ LANGUAGE plpgsql"),
              "");
    std::string expected = exec("SELECT * FROM cg_books()");
    ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
    // Used for both databases. The table is filled before the package is compiled, since its
    // cursors are described from that table. An ASSERT in here leaves the lambda alone, and the
    // test goes on behind the call.
    auto check = [&](DatabaseRun &run) {
        run.fill();
        // The free function is called directly, because DatabaseRun has no member for it; it
        // registers the specification's text with the host as well.
        bool compiled = library_package(run.s, run.host, "BOOKS", spec, body);
        std::string messages;
        for (const HostMessage &m : run.rs.host.messages)
            messages += std::to_string(m.number) + ": " + m.text + "\n";
        ASSERT_TRUE(compiled) << messages;
        EXPECT_EQ(run.run(procedure("i QRO_INTEGER; b QRO_INTEGER;\n", client)), expected);
    };
    {
        DatabaseRun run(test_connect_string("pg", ""));
        run.db.run(("SET search_path TO " + schema).c_str());
        check(run);
    }
    // The schema is no longer needed once the PostgreSQL run has closed; the SQLite run below
    // compares with the text saved in `expected`.
    exec("DROP SCHEMA " + schema + " CASCADE");
    TemporaryFolder folder("codegen-package-cursors");
    DatabaseRun run(test_connect_string("sqlite", (folder.path() / "accounts.db").string()));
    run.db.run("CREATE TABLE cg_accounts (id INTEGER, balance INTEGER, owner_id INTEGER)");
    check(run);
}

// SQL programs whose bind and INTO items are NUMBER, character and DATE variables, on a table
// of notes; the PL/pgSQL functions return text, compared as the host reports it.
const char *kNotes[] = {
    "DELETE FROM cg_notes",
    "INSERT INTO cg_notes VALUES (1, 12.5, 'alpha', NULL)",
    "INSERT INTO cg_notes VALUES (2, 0.25, 'beta', NULL)",
    "INSERT INTO cg_notes VALUES (3, -7, 'gamma', NULL)",
    "INSERT INTO cg_notes VALUES (4, NULL, NULL, NULL)",
};

// Twins wrap numbers from the table in trim_scale, since a NUMERIC(10,2) column shows 12.50 where
// putn says 12.5. typed_update_and_fetch traced: 12.5 is the one amount above 1.5 and becomes 14,
// row 4 gets 0.5, and the sum is 14 + 0.25 - 7 + 0.5 = 7.75.
const SqlProgram kTypedSqlPrograms[] = {
    {"typed_select_into", "a NUMBER; l VARCHAR(20); k QRO_INTEGER;\n",
     "SELECT amount, label, id INTO a, l, k FROM cg_notes WHERE id = 2;\nputn(a);\nputs(l);\nput(k);\n"
     "SELECT amount, label INTO a, l FROM cg_notes WHERE id = 4;\nputn(a);\nputs(l);\n",
     "a numeric; l varchar(20); k integer;\n",
     "SELECT amount, label, id INTO STRICT a, l, k FROM cg_notes WHERE id = 2;\nRETURN NEXT trim_scale(a);\n"
     "RETURN NEXT l;\nRETURN NEXT k;\nSELECT amount, label INTO STRICT a, l FROM cg_notes WHERE id = 4;\n"
     "RETURN NEXT a;\nRETURN NEXT l;\n"},
    {"typed_binds_round_trip",
     "a NUMBER := 2.75; l VARCHAR(20) := 'delta'; d DATE := TO_DATE('2024-02-29', 'YYYY-MM-DD'); e DATE;\n"
     "n QRO_INTEGER;\n",
     "INSERT INTO cg_notes VALUES (5, a, l, d);\nSELECT due, amount, label INTO e, a, l FROM cg_notes WHERE id = 5;\n"
     "puts(TO_CHAR(e + 1, 'YYYY-MM-DD'));\nputn(a);\nputs(l);\n"
     "SELECT COUNT(*) INTO n FROM cg_notes WHERE label = l OR amount > a;\nput(n);\n"
     "SELECT COUNT(*) INTO n FROM cg_notes WHERE due = d;\nput(n);\n",
     "a numeric := 2.75; l varchar(20) := 'delta'; d date := to_date('2024-02-29', 'YYYY-MM-DD'); e date;\n"
     "n integer;\n",
     "INSERT INTO cg_notes VALUES (5, a, l, d);\nSELECT due, amount, label INTO STRICT e, a, l FROM cg_notes WHERE id = 5;\n"
     "RETURN NEXT to_char(e + 1, 'YYYY-MM-DD');\nRETURN NEXT trim_scale(a);\nRETURN NEXT l;\n"
     "SELECT COUNT(*) INTO STRICT n FROM cg_notes WHERE label = l OR amount > a;\nRETURN NEXT n;\n"
     "SELECT COUNT(*) INTO STRICT n FROM cg_notes WHERE due = d;\nRETURN NEXT n;\n"},
    {"typed_update_and_fetch",
     "a NUMBER := 1.5; l VARCHAR(20); s NUMBER := 0;\nCURSOR c IS SELECT label, amount FROM cg_notes ORDER BY id;\n"
     "PROCEDURE relabel (k QRO_INTEGER, t VARCHAR, x NUMBER) IS\nBEGIN\n"
     " UPDATE cg_notes SET label = t, amount = x WHERE id = k;\nEND;\n",
     "UPDATE cg_notes SET amount = amount + a WHERE amount > a;\nl := 'omega';\ns := 0.5;\nrelabel(4, l, s);\ns := 0;\n"
     "OPEN c;\nLOOP\n"
     " FETCH c INTO l, a;\n EXIT WHEN c%NOTFOUND;\n puts(l);\n s := s + a;\nEND LOOP;\nCLOSE c;\nputn(s);\n",
     "a numeric := 1.5; l varchar(20); s numeric := 0;\nc CURSOR FOR SELECT label, amount FROM cg_notes ORDER BY id;\n",
     "UPDATE cg_notes SET amount = amount + a WHERE amount > a;\n"
     "UPDATE cg_notes SET label = 'omega', amount = 0.5 WHERE id = 4;\nOPEN c;\nLOOP\n"
     " FETCH c INTO l, a;\n EXIT WHEN NOT FOUND;\n RETURN NEXT l;\n s := s + a;\nEND LOOP;\nCLOSE c;\n"
     "RETURN NEXT trim_scale(s);\n"},
    // A cursor's parameters bind like variables, given at OPEN or by their defaults.
    {"cursor_parameters",
     "a NUMBER; l VARCHAR(20);\n"
     "CURSOR c (low NUMBER, pattern VARCHAR := '%a%') IS\n"
     " SELECT label, amount FROM cg_notes WHERE amount > low AND label LIKE pattern ORDER BY id;\n",
     "OPEN c(0);\nLOOP\n FETCH c INTO l, a;\n EXIT WHEN c%NOTFOUND;\n puts(l);\n putn(a);\nEND LOOP;\nCLOSE c;\n"
     "OPEN c(-10, '%m%');\nLOOP\n FETCH c INTO l, a;\n EXIT WHEN c%NOTFOUND;\n puts(l);\nEND LOOP;\nCLOSE c;\n"
     "FOR r IN c(1, '%l%') LOOP\n puts(r.label);\n putn(r.amount);\nEND LOOP;\n"
     "FOR r IN c(-100) LOOP\n puts(UPPER(r.label));\nEND LOOP;\n",
     "a numeric; l varchar(20);\n"
     "c CURSOR (low numeric, pattern varchar) FOR\n"
     " SELECT label, amount FROM cg_notes WHERE amount > low AND label LIKE pattern ORDER BY id;\n",
     "OPEN c(0, '%a%');\nLOOP\n FETCH c INTO l, a;\n EXIT WHEN NOT FOUND;\n RETURN NEXT l;\n RETURN NEXT trim_scale(a);\n"
     "END LOOP;\nCLOSE c;\nOPEN c(-10, '%m%');\nLOOP\n FETCH c INTO l, a;\n EXIT WHEN NOT FOUND;\n RETURN NEXT l;\n"
     "END LOOP;\nCLOSE c;\nFOR r IN c(1, '%l%') LOOP\n RETURN NEXT r.label;\n RETURN NEXT trim_scale(r.amount);\nEND LOOP;\n"
     "FOR r IN c(-100, '%a%') LOOP\n RETURN NEXT upper(r.label);\nEND LOOP;\n"},
    // A record as the target of SELECT INTO and FETCH takes the columns in component order;
    // its components bind like variables.
    {"records_in_sql",
     "TYPE note IS RECORD (label VARCHAR(20), amount NUMBER);\nn note; m note;\n"
     "CURSOR c IS SELECT label, amount FROM cg_notes WHERE amount IS NOT NULL ORDER BY id;\n",
     "SELECT label, amount INTO n FROM cg_notes WHERE id = 1;\nputs(n.label);\nputn(n.amount);\n"
     "OPEN c;\nLOOP\n FETCH c INTO m;\n EXIT WHEN c%NOTFOUND;\n puts(m.label);\nEND LOOP;\nCLOSE c;\n"
     "UPDATE cg_notes SET amount = amount + n.amount WHERE label = n.label;\n"
     "SELECT amount INTO n.amount FROM cg_notes WHERE id = 1;\nputn(n.amount);\n",
     "n_label varchar(20); n_amount numeric; m_label varchar(20); m_amount numeric;\n"
     "c CURSOR FOR SELECT label, amount FROM cg_notes WHERE amount IS NOT NULL ORDER BY id;\n",
     "SELECT label, amount INTO STRICT n_label, n_amount FROM cg_notes WHERE id = 1;\nRETURN NEXT n_label;\n"
     "RETURN NEXT trim_scale(n_amount);\nOPEN c;\nLOOP\n FETCH c INTO m_label, m_amount;\n EXIT WHEN NOT FOUND;\n"
     " RETURN NEXT m_label;\nEND LOOP;\nCLOSE c;\nUPDATE cg_notes SET amount = amount + n_amount WHERE label = n_label;\n"
     "SELECT amount INTO STRICT n_amount FROM cg_notes WHERE id = 1;\nRETURN NEXT trim_scale(n_amount);\n"},
    // A fetched number takes its variable's precision and scale as an assigned one does:
    // rounded to the scale, refused when it is too large for the precision; in SELECT INTO
    // and FETCH, whole variables and record components alike.
    {"fetched_numbers_take_their_scale",
     "n NUMBER(5,2); r NUMBER(4,1);\nTYPE pair IS RECORD (x NUMBER(5,2), y NUMBER);\np pair;\n"
     "CURSOR c IS SELECT amount / 3.0 FROM cg_notes WHERE id < 4 ORDER BY id;\n",
     "SELECT 3.14159 INTO n FROM cg_notes WHERE id = 1;\nputn(n);\nn := 3.14159;\nputn(n);\n"
     "SELECT -2.71828 INTO n FROM cg_notes WHERE id = 1;\nputn(n);\n"
     "OPEN c;\nLOOP\n FETCH c INTO r;\n EXIT WHEN c%NOTFOUND;\n putn(r);\nEND LOOP;\nCLOSE c;\n"
     "SELECT amount / 3.0, 0.5 INTO p FROM cg_notes WHERE id = 1;\nputn(p.x);\nputn(p.y);\n"
     "SELECT amount INTO n FROM cg_notes WHERE id = 4;\nIF n IS NULL THEN puts('none'); END IF;\n"
     "BEGIN\n SELECT amount * 1000 INTO r FROM cg_notes WHERE id = 1;\n putn(r);\nEXCEPTION\n"
     " WHEN VALUE_ERROR THEN\n  puts('too large');\nEND;\n",
     "n numeric(5,2); r numeric(4,1); p_x numeric(5,2); p_y numeric;\n"
     "c CURSOR FOR SELECT amount / 3.0 FROM cg_notes WHERE id < 4 ORDER BY id;\n",
     "SELECT 3.14159 INTO STRICT n FROM cg_notes WHERE id = 1;\nRETURN NEXT n;\nn := 3.14159;\nRETURN NEXT n;\n"
     "SELECT -2.71828 INTO STRICT n FROM cg_notes WHERE id = 1;\nRETURN NEXT n;\n"
     "OPEN c;\nLOOP\n FETCH c INTO r;\n EXIT WHEN NOT FOUND;\n RETURN NEXT r;\nEND LOOP;\nCLOSE c;\n"
     "SELECT amount / 3.0, 0.5 INTO STRICT p_x, p_y FROM cg_notes WHERE id = 1;\nRETURN NEXT p_x;\n"
     "RETURN NEXT p_y;\n"
     "SELECT amount INTO STRICT n FROM cg_notes WHERE id = 4;\nIF n IS NULL THEN RETURN NEXT 'none'; END IF;\n"
     "BEGIN\n SELECT amount * 1000 INTO STRICT r FROM cg_notes WHERE id = 1;\n RETURN NEXT r;\nEXCEPTION\n"
     " WHEN numeric_value_out_of_range THEN\n  RETURN NEXT 'too large';\nEND;\n"},
    // Literal arguments sit in the unit's read-only constants; the statement binds them there.
    {"literal_arguments_bound_in_sql",
     "a NUMBER; l VARCHAR(20);\n"
     "PROCEDURE relabel (k QRO_INTEGER, t VARCHAR, x NUMBER) IS\nBEGIN\n"
     " UPDATE cg_notes SET label = t, amount = x WHERE id = k;\nEND;\n",
     "relabel(4, 'omega', 0.5);\nrelabel(3, 'psi', 2.25);\nrelabel(2, NULL, NULL);\n"
     "SELECT label, amount INTO l, a FROM cg_notes WHERE id = 4;\nputs(l);\nputn(a);\n"
     "SELECT label, amount INTO l, a FROM cg_notes WHERE id = 3;\nputs(l);\nputn(a);\n"
     "SELECT label, amount INTO l, a FROM cg_notes WHERE id = 2;\nputs(l);\nputn(a);\n",
     "a numeric; l varchar(20);\n",
     "UPDATE cg_notes SET label = 'omega', amount = 0.5 WHERE id = 4;\n"
     "UPDATE cg_notes SET label = 'psi', amount = 2.25 WHERE id = 3;\n"
     "UPDATE cg_notes SET label = NULL, amount = NULL WHERE id = 2;\n"
     "SELECT label, amount INTO STRICT l, a FROM cg_notes WHERE id = 4;\nRETURN NEXT l;\nRETURN NEXT trim_scale(a);\n"
     "SELECT label, amount INTO STRICT l, a FROM cg_notes WHERE id = 3;\nRETURN NEXT l;\nRETURN NEXT trim_scale(a);\n"
     "SELECT label, amount INTO STRICT l, a FROM cg_notes WHERE id = 2;\nRETURN NEXT l;\nRETURN NEXT trim_scale(a);\n"},
};

TEST(SqlPrograms, NumberCharacterAndDateItemsAgreeWithPlpgsqlOverPostgresAndSqlite)
{
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql, as_reported); };
    // The same statement creates the table in both databases, so the compiler is told of the same
    // columns whichever one it asks.
    const char *table = "CREATE TABLE cg_notes (id INTEGER, amount NUMERIC(10,2), label VARCHAR(20), due DATE)";
    std::string schema = "codegen_typed_" + std::to_string(getpid());
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema + "; " + table), "");
    std::vector<std::string> expected;
    for (const SqlProgram &p : kTypedSqlPrograms) {
        SCOPED_TRACE(p.name);
        std::string function = std::string("cg_") + p.name;
        EXPECT_EQ(exec("CREATE FUNCTION " + function + "() RETURNS SETOF text AS $body$ DECLARE\n" +
                       p.pg_declarations + "BEGIN\n" + p.pg_body + "RETURN;\nEND $body$ LANGUAGE plpgsql"),
                  "");
        for (const char *sql : kNotes)
            exec(sql);
        expected.push_back(exec("SELECT * FROM " + function + "()"));
        EXPECT_EQ(expected.back().find("error"), std::string::npos) << expected.back();
    }
    // Shared by both databases. The rows are loaded again and committed before each program, as
    // PostgreSQL had them when the expected text was made.
    auto run_all = [&](DatabaseRun &run) {
        for (size_t i = 0; i < std::size(kTypedSqlPrograms); ++i) {
            SCOPED_TRACE(kTypedSqlPrograms[i].name);
            for (const char *sql : kNotes)
                run.db.run(sql);
            upicom(&run.db.lda);
            EXPECT_EQ(run.run(procedure(kTypedSqlPrograms[i].declarations, kTypedSqlPrograms[i].body)), expected[i]);
        }
    };
    {
        DatabaseRun run(test_connect_string("pg", ""));
        run.db.run(("SET search_path TO " + schema).c_str());
        run_all(run);
    }
    exec("DROP SCHEMA " + schema + " CASCADE");
    TemporaryFolder folder("codegen-typed");
    DatabaseRun run(test_connect_string("sqlite", (folder.path() / "notes.db").string()));
    run.db.run(table);
    run_all(run);
}

}  // namespace

namespace {

// The number of rows of a table, through the database host's own connection.
int32_t rows_of(DbHost &db, const char *table)
{
    int c = 0;
    int32_t n = -1;
    // The name is put in unquoted and at the end of the statement, so a caller may add a condition
    // behind it: CommitAndRollback passes a table name followed by a WHERE clause.
    std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
    upiopn(&db.lda, &c, 0);
    // The steps follow one another on the same cursor: parse, bind the first column to n, execute,
    // fetch. If parsing fails, n keeps its starting -1, and a failure later sets it back to -1, so
    // no failure can pass for a count of rows.
    if (upiosq(&db.lda, c, sql.c_str(), -1) == 0) {
        int16_t indicator = 0;
        upidfn(&db.lda, c, 1, &n, 4, 3, &indicator, nullptr, -1, nullptr);
        if (upiexe(&db.lda, c) != 0 || upifch(&db.lda, c) != 0)
            n = -1;
    }
    // Closed on every path, so a failed count leaves no cursor open on the connection under test.
    upicls(&db.lda, c);
    return n;
}

// The SQL texts of a unit's cursors, from its constant pool: each 2-byte length is followed
// by the text, and the preparation code addresses each text with opcode 46.
std::vector<std::string> statement_texts(library_unit *u)
{
    std::vector<std::string> out;
    const uint8_t *code = u->code.data;
    // Looks at each byte in turn and does not walk from instruction to instruction. The condition
    // leaves room for the operand's first byte, which is examined together with the opcode.
    for (int32_t at = 0; at + 1 < u->code.length; ++at) {
        if (code[at] != 46 || (code[at + 1] & 7) != AREA_POOL)
            continue;
        // Two bits of the operand's first byte tell how many offset bytes follow, where 3 stands
        // for four of them. They are put together high byte first: with width 2, the bytes 1 and
        // 44 give 1 * 256 + 44 = 300. Width 0 leaves the offset at 0.
        uint32_t width = (code[at + 1] >> 3) & 3, offset = 0;
        for (uint32_t i = 0; i < (width == 3 ? 4 : width); ++i)
            offset = offset << 8 | code[at + 2 + i];
        uint16_t length;
        // The length in the pool is read in the machine's own byte order, unlike the offset in the
        // code. The characters begin two bytes further on.
        std::memcpy(&length, u->constants.data + offset, 2);
        out.emplace_back(reinterpret_cast<const char *>(u->constants.data) + offset + 2, length);
    }
    return out;
}

TEST(SqlPrograms, CompilingNeverExecutesTheStatements)
{
    TemporaryFolder folder("codegen-compile-only");
    DatabaseRun run(test_connect_string("sqlite", (folder.path() / "accounts.db").string()));
    run.db.run("CREATE TABLE cg_accounts (id INTEGER, balance INTEGER, owner_id INTEGER)");
    run.fill();
    // The source is placed and compiled by hand because DatabaseRun::run would execute it straight
    // away, and the test needs to look in between.
    run.host.text = procedure("n QRO_INTEGER;\n",
                              "DELETE FROM cg_accounts;\nINSERT INTO cg_accounts VALUES (9, 9, 9);\n"
                              "UPDATE cg_accounts SET balance = 0;\nSELECT COUNT(*) INTO n FROM cg_accounts;\nput(n);\n");
    run.host.at = 0;
    // Taken after the table was created and filled, so the comparison below covers the compilation
    // and nothing else.
    int executes = run.db.executes, parses = run.db.parses;
    library_unit *u = pcicmp(run.s, nullptr, 0);
    ASSERT_NE(u, nullptr);
    // The statements are in the unit, and nothing of them reached the database.
    EXPECT_EQ(statement_texts(u).size(), 4u);
    EXPECT_EQ(run.db.executes, executes);
    EXPECT_EQ(run.db.parses, parses);
    EXPECT_EQ(rows_of(run.db, "cg_accounts"), 4);
    // Running the unit does what it says.
    RunResult r = run_unit(run.rs, u, 1);
    EXPECT_EQ(r.state, PEI_FINISHED);
    EXPECT_EQ(run.out, std::vector<std::string>{"1"});
    EXPECT_EQ(rows_of(run.db, "cg_accounts"), 1);
}

TEST(SqlPrograms, QuotedNamesAndLiteralsCannotChangeTheQuery)
{
    TemporaryFolder folder("codegen-quoted");
    DatabaseRun run(test_connect_string("sqlite", (folder.path() / "accounts.db").string()));
    run.db.run("CREATE TABLE cg_accounts (id INTEGER, balance INTEGER, owner_id INTEGER)");
    // The statement inside the quoted name would empty cg_accounts if it ever ran as a statement.
    // The count of four rows at the end of the test shows that it did not.
    run.db.run("CREATE TABLE \"x;DELETE FROM cg_accounts--\" (v INTEGER)");
    run.db.run("INSERT INTO \"x;DELETE FROM cg_accounts--\" VALUES (5)");
    run.fill();
    // A table whose quoted name reads like a second statement, and a literal whose quotes try
    // to end it early: both stay what they are in the generated text.
    std::string source = procedure("n QRO_INTEGER;\n",
                                   "SELECT COUNT(*) INTO n FROM \"x;DELETE FROM cg_accounts--\";\nput(n);\n"
                                   "UPDATE cg_accounts SET balance = 0 WHERE 'a'' OR ''1''=''1' = 'b';\n"
                                   "put(SQL%ROWCOUNT);\n");
    run.host.text = source;
    run.host.at = 0;
    library_unit *u = pcicmp(run.s, nullptr, 0);
    ASSERT_NE(u, nullptr);
    std::vector<std::string> texts = statement_texts(u);
    // One text for each of the two SQL statements. A name or literal that broke out of its quotes
    // could not leave the texts in the form that is searched for below.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("FROM \"x;DELETE FROM cg_accounts--\""), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("'a'' OR ''1''=''1'"), std::string::npos) << texts[1];
    RunResult r = run_unit(run.rs, u, 1);
    EXPECT_EQ(r.state, PEI_FINISHED);
    // The odd table holds one row, so 1 is counted. The UPDATE compares one long literal with 'b',
    // which is false for every row, so 0 rows are changed.
    EXPECT_EQ(run.out, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(rows_of(run.db, "cg_accounts"), 4);
}

}  // namespace


namespace {

// COMMIT, ROLLBACK, SAVEPOINT and ROLLBACK TO in a program end or undo its work on the database
// it runs over, as another connection sees once the program is done: what was committed
// stays through a later rollback, what was rolled back (to a savepoint or wholly) is gone.
// LOCK TABLE runs as the statement it is.
TEST(SqlPrograms, CommitAndRollbackEndTheProgramsTransactionOverPostgresAndSqlite)
{
    // Traced: 10 is committed and 11 undone, so 1 row is counted. 12 stays while 13 goes back to
    // the savepoint, which makes 2. After that 14 is undone, 15 is kept without 16, and 17 is
    // undone. Returning to a savepoint that was never made raises an error, whose code is
    // reported, and the rollback in the handler removes 18, which leaves 3.
    const std::string body =
        "LOCK TABLE cg_tx IN EXCLUSIVE MODE;\nINSERT INTO cg_tx VALUES (10);\nCOMMIT;\nINSERT INTO cg_tx VALUES (11);\nROLLBACK;\n"
        "SELECT COUNT(*) INTO n FROM cg_tx;\nput(n);\n"
        "INSERT INTO cg_tx VALUES (12);\nSAVEPOINT s;\nINSERT INTO cg_tx VALUES (13);\nROLLBACK TO s;\n"
        "SELECT COUNT(*) INTO n FROM cg_tx;\nput(n);\nCOMMIT WORK;\n"
        "INSERT INTO cg_tx VALUES (14);\nROLLBACK WORK;\n"
        "INSERT INTO cg_tx VALUES (15);\nSAVEPOINT \"Sp\";\nINSERT INTO cg_tx VALUES (16);\n"
        "ROLLBACK WORK TO SAVEPOINT \"Sp\";\nCOMMIT;\n"
        "INSERT INTO cg_tx VALUES (17);\nROLLBACK WORK RELEASE;\n"
        "INSERT INTO cg_tx VALUES (18);\n"
        "BEGIN\n ROLLBACK TO never_made;\nEXCEPTION\n WHEN OTHERS THEN\n  putn(SQLCODE);\n  ROLLBACK;\nEND;\n"
        "SELECT COUNT(*) INTO n FROM cg_tx;\nput(n);\n";
    const std::string expected = "1 2 -1086 3";
    // Given to rows_of in place of a table's name. Counting these three ids and the whole table
    // separately shows that the rows which remain are exactly the ones that were committed.
    const char *kept = "cg_tx WHERE id IN (10, 12, 15)";

    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql); };
    std::string schema = "codegen_tx_" + std::to_string(getpid());
    // The table is named with its schema here because this connection keeps its own search path;
    // the run below sets one for itself.
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; CREATE TABLE " + schema + ".cg_tx (id INTEGER)"), "");
    {
        DatabaseRun run(test_connect_string("pg", ""));
        run.db.run(("SET search_path TO " + schema).c_str());
        EXPECT_EQ(run.run(procedure("n QRO_INTEGER;\n", body)), expected);
    }
    // Read through another connection than the program's, so it sees committed rows and nothing
    // else.
    EXPECT_EQ(exec("SELECT id FROM " + schema + ".cg_tx ORDER BY id"), "10 12 15");
    exec("DROP SCHEMA " + schema + " CASCADE");

    TemporaryFolder folder("codegen-tx");
    std::string file = (folder.path() / "tx.db").string();
    DatabaseRun run(test_connect_string("sqlite", file));
    run.db.run("CREATE TABLE cg_tx (id INTEGER)");
    EXPECT_EQ(run.run(procedure("n QRO_INTEGER;\n", body)), expected);
    // A second logon to the same file plays the part of the other connection, while the first one
    // is still open.
    DbHost other;
    ASSERT_TRUE(other.logon(test_connect_string("sqlite", file)));
    EXPECT_EQ(rows_of(other, "cg_tx"), 3);
    EXPECT_EQ(rows_of(other, kept), 3);
}

// A savepoint name that is not a name never reaches the database: ROLLBACK_SV called with
// a statement's text raises VALUE_ERROR and the table stays.
TEST(SqlPrograms, RollbackToTakesOnlyASavepointsName)
{
    TemporaryFolder folder("codegen-savepoint-name");
    DatabaseRun run(test_connect_string("sqlite", (folder.path() / "accounts.db").string()));
    run.db.run("CREATE TABLE cg_accounts (id INTEGER, balance INTEGER, owner_id INTEGER)");
    run.fill();
    int executes = run.db.executes;
    // The EXCEPTION section in the body belongs to main itself, since procedure() adds END; right
    // behind it.
    EXPECT_EQ(run.run(procedure("", "ROLLBACK_SV('s; DROP TABLE cg_accounts');\n"
                                    "EXCEPTION WHEN VALUE_ERROR THEN put(1);\n")),
              "1");
    // The counter stands where it did before the run, so the name was turned down before any
    // statement was sent.
    EXPECT_EQ(run.db.executes, executes);
    EXPECT_EQ(rows_of(run.db, "cg_accounts"), 4);
}

// The text the database interface gives for an error code.
std::string code_text(int32_t code)
{
    upi_logon_area area{};
    // Prepares the empty area before it is used; the code to be looked up is stored afterwards, so
    // that this call cannot overwrite it.
    upitla(&area);
    area.return_code = code;
    char text[196] = {};
    upigem(&area, text, sizeof text);
    return text;
}

// SQLCODE and SQLERRM in a handler give the code and text of the exception being handled:
// a predefined exception its database code (100 for NO_DATA_FOUND), a user-declared one 1
// and "User-Defined Exception", one tied to a code by EXCEPTION_INIT that code, an error of
// the database its code and the database's message; outside any handler 0 and the text of
// normal completion. SQLERRM of SQLCODE is SQLERRM.
TEST(SqlPrograms, SqlcodeAndSqlerrmGiveTheHandledExceptionsCodeAndText)
{
    // `raise` is the statement that runs in the inner block. The expected text comes from
    // code_text where the database interface has one, so the test does not depend on its wording.
    struct Case {
        const char *raise;
        int32_t code;
        std::string text;  // a text ending in ": " is the start of the database's own message
    } cases[] = {
        {"NULL;", 0, "ZQN-0000: normal, successful completion"},
        {"RAISE ZERO_DIVIDE;", -1476, code_text(1476)},
        {"RAISE VALUE_ERROR;", -6502, code_text(6502)},
        {"RAISE NO_DATA_FOUND;", 100, code_text(1403)},
        {"RAISE TOO_MANY_ROWS;", -1427, code_text(1427)},
        {"RAISE mine;", 1, "User-Defined Exception"},
        {"RAISE tied;", -20001, code_text(20001)},
        {"SELECT balance INTO b FROM cg_accounts WHERE id = 99;", 100, code_text(1403)},
        {"SELECT balance INTO b FROM cg_accounts;", -1427, code_text(1427)},
        {"INSERT INTO cg_accounts VALUES (1, 0, 0);", -1, "ZQN-00001: "},
    };
    const char *declarations = "c NUMBER; m VARCHAR(200); b QRO_INTEGER;\nmine EXCEPTION;\ntied EXCEPTION;\n"
                               "PRAGMA EXCEPTION_INIT (tied, -20001);\n";
    auto check = [&](DatabaseRun &run) {
        for (const Case &k : cases) {
            SCOPED_TRACE(k.raise);
            // Filled for each case, so that id 1 is there for the INSERT to collide with and id 99
            // is missing.
            run.fill();
            // c and m are set once before the block and again in its handler. If nothing is raised
            // they keep the values read outside a handler, which is what the first case checks.
            // The last line asks for the text once more, this time from the code.
            std::string out = run.run(procedure(declarations, std::string("c := SQLCODE;\nm := SQLERRM;\nBEGIN\n ") +
                                                                  k.raise + "\nEXCEPTION\n WHEN OTHERS THEN\n"
                                                                  "  c := SQLCODE;\n  m := SQLERRM;\nEND;\n"
                                                                  "putn(c);\nputs(m);\nputs(SQLERRM(c));\n"));
            std::string code = std::to_string(k.code) + " ";
            ASSERT_EQ(out.substr(0, code.size()), code) << out;
            std::string texts = out.substr(code.size());
            // The closing quote is left out because the text may be just the beginning of the
            // message.
            std::string text = "'" + k.text;
            EXPECT_EQ(texts.substr(0, text.size()), text) << texts;
            // With a full text the output is known to the last character: the text in quotes
            // twice. With a database message the rest is unknown, so its two halves are compared.
            // Two copies of length L and a blank make 2L + 1, half of which is L, so the second
            // copy begins at L + 1.
            if (k.text.back() != ' ')
                EXPECT_EQ(texts, text + "' " + text + "'");
            else
                EXPECT_EQ(texts.substr(texts.size() / 2 + 1), texts.substr(0, texts.size() / 2)) << texts;
        }
    };
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql); };
    std::string schema = "codegen_sqlcode_" + std::to_string(getpid());
    // The primary key is what sets this table apart from the other tests' cg_accounts; it makes
    // the repeated INSERT fail.
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; CREATE TABLE " + schema +
                   ".cg_accounts (id INTEGER PRIMARY KEY, balance INTEGER, owner_id INTEGER)"),
              "");
    {
        DatabaseRun run(test_connect_string("pg", ""));
        run.db.run(("SET search_path TO " + schema).c_str());
        check(run);
    }
    exec("DROP SCHEMA " + schema + " CASCADE");
    TemporaryFolder folder("codegen-sqlcode");
    DatabaseRun run(test_connect_string("sqlite", (folder.path() / "accounts.db").string()));
    run.db.run("CREATE TABLE cg_accounts (id INTEGER PRIMARY KEY, balance INTEGER, owner_id INTEGER)");
    check(run);
}

}  // namespace

// Every STANDARD function called from program code, outside SQL, over PostgreSQL and SQLite
// sessions, against the function PostgreSQL has for it (the PostgreSQL side a text
// expression). A Quarro expression of a number or a date is shown through TO_CHAR.
struct StandardCall {
    const char *quarro;  // a CHAR expression
    const char *pg;      // its PostgreSQL text expression
};

// Where the two differ in form, the PostgreSQL side is adjusted and not the Quarro one: the
// exponent is raised to capitals, a number's leading blanks are trimmed, and the comma and point
// are exchanged where the parameters text asks for it. Every entry must yield text on both sides,
// since all of them are reported through puts.
const StandardCall kStandardCalls[] = {
    {"TRANSLATE('abcd', 'ab', 'x')", "translate('abcd', 'ab', 'x')"},
    {"TRANSLATE('report writer', 'rt', 'RT')", "translate('report writer', 'rt', 'RT')"},
    {"SOUNDEX('Robert')", "soundex('Robert')"},
    {"SOUNDEX('Tymczak')", "soundex('Tymczak')"},
    {"SOUNDEX('Pfister')", "soundex('Pfister')"},
    {"SOUNDEX('Lee')", "soundex('Lee')"},
    {"NLS_UPPER('grüße mix')", "upper('grüße mix')"},
    {"NLS_LOWER('ÀBC Déf')", "lower('ÀBC Déf')"},
    {"NLS_INITCAP('the quick BROWN fox')", "initcap('the quick BROWN fox')"},
    {"TO_CHAR(LENGTHB('naïve'))", "octet_length('naïve')::text"},
    {"TO_CHAR(1234.5, '9,990.00')", "to_char(1234.5::numeric, '9,990.00')"},
    {"TO_CHAR(-0.5, '9,990.00')", "to_char(-0.5::numeric, '9,990.00')"},
    {"TO_CHAR(1.5, 'FM999.90')", "to_char(1.5::numeric, 'FM999.90')"},
    {"TO_CHAR(7, '099')", "to_char(7::numeric, '099')"},
    {"TO_CHAR(5, 'S9999')", "to_char(5::numeric, 'S9999')"},
    {"TO_CHAR(-12, '9999MI')", "to_char(-12::numeric, '9999MI')"},
    // PostgreSQL writes the exponent's letter in lower case, and fills an overflow but for
    // the sign's place.
    {"TO_CHAR(0.000123, '9.99EEEE')", "upper(to_char(0.000123::numeric, '9.99EEEE'))"},
    {"TO_CHAR(12345, '999')", "translate(to_char(12345::numeric, '999'), ' ', '#')"},
    {"TO_CHAR(TO_NUMBER('-12.50'))", "trim_scale(to_number('-12.50', '999.99'))::text"},
    {"TO_CHAR(TO_NUMBER('1,234.5', '9,999.9'))", "to_number('1,234.5', '9,999.9')::text"},
    {"TO_CHAR(TO_DATE('1997-03-31', 'YYYY-MM-DD'), 'YYYY-MM-DD')", "to_char(to_date('1997-03-31', 'YYYY-MM-DD'), 'YYYY-MM-DD')"},
    {"TO_CHAR(TRUNC(TO_DATE('1997-08-17 13:45:21', 'YYYY-MM-DD HH24:MI:SS'), 'YYYY'), 'YYYY-MM-DD HH24:MI:SS')",
     "to_char(date_trunc('year', timestamp '1997-08-17 13:45:21'), 'YYYY-MM-DD HH24:MI:SS')"},
    {"TO_CHAR(TRUNC(TO_DATE('1997-08-17 13:45:21', 'YYYY-MM-DD HH24:MI:SS'), 'Q'), 'YYYY-MM-DD HH24:MI:SS')",
     "to_char(date_trunc('quarter', timestamp '1997-08-17 13:45:21'), 'YYYY-MM-DD HH24:MI:SS')"},
    {"TO_CHAR(TRUNC(TO_DATE('1997-08-17 13:45:21', 'YYYY-MM-DD HH24:MI:SS'), 'MM'), 'YYYY-MM-DD HH24:MI:SS')",
     "to_char(date_trunc('month', timestamp '1997-08-17 13:45:21'), 'YYYY-MM-DD HH24:MI:SS')"},
    {"TO_CHAR(TRUNC(TO_DATE('1997-08-17 13:45:21', 'YYYY-MM-DD HH24:MI:SS'), 'DD'), 'YYYY-MM-DD HH24:MI:SS')",
     "to_char(date_trunc('day', timestamp '1997-08-17 13:45:21'), 'YYYY-MM-DD HH24:MI:SS')"},
    {"TO_CHAR(TRUNC(TO_DATE('1997-08-17 13:45:21', 'YYYY-MM-DD HH24:MI:SS'), 'HH'), 'YYYY-MM-DD HH24:MI:SS')",
     "to_char(date_trunc('hour', timestamp '1997-08-17 13:45:21'), 'YYYY-MM-DD HH24:MI:SS')"},
    {"TO_CHAR(TRUNC(TO_DATE('1997-08-17 13:45:21', 'YYYY-MM-DD HH24:MI:SS'), 'MI'), 'YYYY-MM-DD HH24:MI:SS')",
     "to_char(date_trunc('minute', timestamp '1997-08-17 13:45:21'), 'YYYY-MM-DD HH24:MI:SS')"},
    {"TO_CHAR(TRUNC(TO_DATE('1997-08-17 13:45:21', 'YYYY-MM-DD HH24:MI:SS')), 'YYYY-MM-DD HH24:MI:SS')",
     "to_char(date_trunc('day', timestamp '1997-08-17 13:45:21'), 'YYYY-MM-DD HH24:MI:SS')"},
    {"RAWTOHEX('Az09')", "upper(encode('Az09'::bytea, 'hex'))"},
    {"HEXTORAW('416263')", "convert_from(decode('416263', 'hex'), 'UTF8')"},
    {"RAWTOHEX(CONVERT('café', 'WE8ISO8859P1', 'UTF8'))", "upper(encode(convert_to('café', 'LATIN1'), 'hex'))"},
    {"CONVERT(CONVERT('café', 'WE8ISO8859P1', 'UTF8'), 'UTF8', 'WE8ISO8859P1')", "'café'"},
    {"TO_CHAR(VSIZE('naïve'))", "octet_length('naïve')::text"},
    {"TO_CHAR(1234.5, '9G990D00')", "to_char(1234.5::numeric, '9,990.00')"},
    {"TO_CHAR(INSTRB('naïve', 'v'))", "position('v'::bytea in convert_to('naïve', 'UTF8'))::text"},
    {"SUBSTRB('naïve', 1, 4)", "convert_from(substring(convert_to('naïve', 'UTF8') from 1 for 4), 'UTF8')"},
    // The forms with a parameters text (a number's text without its leading blanks).
    {"TO_CHAR(TO_DATE('1997-03-31', 'YYYY-MM-DD'), 'DD MON YYYY', 'NLS_DATE_LANGUAGE=AMERICAN')",
     "to_char(date '1997-03-31', 'DD MON YYYY')"},
    {"TO_CHAR(TO_DATE('31-MAR-1997', 'DD-MON-YYYY', 'NLS_DATE_LANGUAGE=AMERICAN'), 'YYYY-MM-DD')",
     "to_char(to_date('31-MAR-1997', 'DD-MON-YYYY'), 'YYYY-MM-DD')"},
    {"TO_CHAR(1234.5, '9G990D00', 'NLS_NUMERIC_CHARACTERS='',.''')",
     "ltrim(translate(to_char(1234.5::numeric, '9,990.00'), ',.', '.,'))"},
    {"TO_CHAR(TO_NUMBER('1.234,5', '9G999D9', 'NLS_NUMERIC_CHARACTERS='',.'''))",
     "to_number('1,234.5', '9,999.9')::text"},
    {"TO_CHAR(TO_NUMBER(12.5))", "12.5::text"},
    {"TO_CHAR(TO_DATE(TO_DATE('1997-03-31', 'YYYY-MM-DD')), 'YYYY-MM-DD')", "'1997-03-31'"},
    {"TO_CHAR('as is') || TO_VARCHAR2('x') || TO_FIXED_CHAR('y') || ROWIDTOCHAR(CHARTOROWID('z'))", "'as isxyz'"},
};

// Sessions in UTF-8, as PostgreSQL's texts are, while it stands; the setting goes back for
// later tests.
struct Utf8Sessions {
    // getenv gives null for a variable that is not set, from which no string may be built, so that
    // case is stored as empty. The destructor reads empty as not set and removes the variable.
    std::string saved = std::getenv("NLS_LANG") ? std::getenv("NLS_LANG") : "";
    Utf8Sessions() { setenv("NLS_LANG", "AMERICAN_AMERICA.UTF8", 1); }
    ~Utf8Sessions() { saved.empty() ? unsetenv("NLS_LANG") : setenv("NLS_LANG", saved.c_str(), 1); }
};

TEST(StandardPackage, EveryFunctionAgreesWithPostgresOutsideSqlOverBothDatabases)
{
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql); };
    // PostgreSQL has its soundex in this extension and not in its core, so it has to be present
    // before the expressions are evaluated.
    ASSERT_EQ(exec("CREATE EXTENSION IF NOT EXISTS fuzzystrmatch"), "");
    std::string quarro, expected;
    // All calls go into one program and all answers into one expected text. The quotes are added
    // by hand here, because puts quotes each value even when it looks like a number, where
    // as_reported would leave it bare.
    for (const StandardCall &c : kStandardCalls) {
        quarro += std::string("puts(") + c.quarro + ");\n";
        std::string v = exec(std::string("SELECT (") + c.pg + ")::text");
        EXPECT_EQ(v.find("error"), std::string::npos) << c.pg << ": " << v;
        expected += (expected.empty() ? "'" : " '") + v + "'";
    }
    // Made before the runs so that the setting is in place when their sessions start, and
    // destroyed after them.
    Utf8Sessions utf8;
    TemporaryFolder folder("standard-calls");
    for (const std::string &connect : {test_connect_string("pg", ""),
                                       test_connect_string("sqlite", (folder.path() / "calls.db").string())}) {
        SCOPED_TRACE(connect);
        DatabaseRun run(connect);
        // The functions called from program code are STANDARD's, and some are in its body, so each
        // new session needs that body before the program runs.
        ASSERT_TRUE(standard_body(run.s, run.host)) << run.errors();
        EXPECT_EQ(run.run(procedure("", quarro)), expected);
    }
}

// The date functions' own cases, RAISE_APPLICATION_ERROR caught and uncaught, and the
// functions that read report data at their edges: each either answers within its value or
// raises VALUE_ERROR.
// A unit text names no element that TRUNC refuses, so 'SS' is an unknown unit as 'FOO' is.
TEST(StandardPackage, DateCasesApplicationErrorsAndEdges)
{
    TemporaryFolder folder("standard-cases");
    DatabaseRun run(test_connect_string("sqlite", (folder.path() / "cases.db").string()));
    ASSERT_TRUE(standard_body(run.s, run.host)) << run.errors();
    // code_of performs the failing action named by its argument and reports the code of what was
    // raised, which lets the body try many failures in one line each. Any word it does not know is
    // taken for an application error number.
    const char *declarations =
        "big VARCHAR(32767);\n"
        "FUNCTION d (t VARCHAR) RETURN DATE IS\nBEGIN\n RETURN TO_DATE(t, 'YYYY-MM-DD HH24:MI');\nEND;\n"
        "FUNCTION shown (v DATE) RETURN VARCHAR IS\nBEGIN\n RETURN TO_CHAR(v, 'YYYY-MM-DD HH24:MI');\nEND;\n"
        "PROCEDURE code_of (what VARCHAR) IS\nBEGIN\n IF what = 'SS' OR what = 'FOO' THEN\n"
        "  puts(shown(TRUNC(SYSDATE, what)));\n ELSIF what = 'xx' THEN\n  puts(shown(NEW_TIME(SYSDATE, 'xx', 'PST')));\n"
        " ELSIF what = 'hex' THEN\n  puts(HEXTORAW('ABC'));\n ELSIF what = 'set' THEN\n  puts(CONVERT('abc', 'NO_SUCH_SET'));\n"
        " ELSIF what = 'dump' THEN\n  puts(DUMP(big));\n ELSE\n  RAISE_APPLICATION_ERROR(TO_NUMBER(what), 'out of range');\n"
        " END IF;\nEXCEPTION\n WHEN OTHERS THEN\n  putn(SQLCODE);\nEND;\n";
    // Some traces: 16 March to 15 February is one month and 1/31, hence 1.032258. Rounding to the
    // century takes 1950 up to 2000 here. 2024-01-01 is a Monday itself, and the next one is a
    // week later. The codes -19999, -21000 and -20000.5 are not accepted as application errors and
    // end as VALUE_ERROR.
    const char *body =
        "putn(MONTHS_BETWEEN(d('1997-03-31 00:00'), d('1997-02-28 00:00')));\n"
        "putn(MONTHS_BETWEEN(d('1997-03-16 00:00'), d('1997-02-15 00:00')));\n"
        "puts(shown(NEXT_DAY(d('2024-01-01 10:30'), 'MONDAY')));\n"
        "puts(shown(NEW_TIME(d('1997-07-16 12:00'), 'est', 'pst')));\n"
        "puts(shown(ROUND(d('1997-07-16 00:00'), 'YYYY')));\n"
        "puts(shown(ROUND(d('1997-07-15 00:00'), 'MM')));\n"
        "puts(shown(ROUND(d('1997-12-20 00:00'), 'MM')));\n"
        "puts(shown(ROUND(d('1950-06-01 00:00'), 'CC')));\n"
        "puts(shown(ROUND(d('1997-07-16 12:00'))));\n"
        "code_of('SS');\ncode_of('FOO');\ncode_of('xx');\n"
        "puts(TRANSLATE('abcd', 'ab', 'x'));\n"
        "BEGIN\n RAISE_APPLICATION_ERROR(-20001, 'limit exceeded');\nEXCEPTION\n WHEN OTHERS THEN\n"
        "  putn(SQLCODE);\n  puts(SQLERRM);\nEND;\n"
        "code_of('-19999');\ncode_of('-21000');\ncode_of('-20000.5');\n"
        "code_of('hex');\ncode_of('set');\n"
        "big := RPAD('x', 32767, 'y');\nputn(VSIZE(big));\ncode_of('dump');\n"
        "puts(DUMP('abc'));\nputs(DUMP('abc', 16, 2));\nputs(DUMP('ab,', 17, -2, 5));\nputs(DUMP(NULL));\n"
        "puts(RAWTOHEX(HEXTORAW('00ff7f')));\nputs(TRANSLATE(NULL, 'a', 'b'));\nputs(TRANSLATE(big, 'xy', 'x'));\n"
        "RAISE_APPLICATION_ERROR(-20999, 'stock too low');\n";
    // The last statement raises an application error that nobody catches, so the reports are
    // followed by the state and exception number that DatabaseRun::run appends.
    std::string ran = run.run(procedure(declarations, body));
    EXPECT_EQ(ran, "1 1.032258064516129032258064516129032258 '2024-01-08 10:30' '1997-07-16 09:00' '1998-01-01 00:00' "
                   "'1997-07-01 00:00' '1998-01-01 00:00' '2000-01-01 00:00' '1997-07-17 00:00' -1821 -1821 -6502 'xcd' "
                   "-20001 'ZQN-20001: limit exceeded' -6502 -6502 -6502 -6502 -6502 32767 -6502 "
                   "'Typ=1 Len=3: 97,98,99' 'Typ=1 Len=3: 62,63' 'Typ=1 Len=3: b,,' 'NULL' '00FF7F' null 'x' "
                   "state 3 exception 20999 check 0");
    // The text of an unhandled application error does not appear among the reports; it goes to the
    // host's messages, together with the place where it was raised.
    std::string report;
    for (const HostMessage &m : run.rs.host.messages)
        report += m.text;
    EXPECT_NE(report.find("ZQN-20999: stock too low"), std::string::npos) << report;
    EXPECT_NE(report.find("line"), std::string::npos) << report;
}

// Names that only a query gives a meaning are refused outside SQL with a message, and compile
// inside it.
TEST_F(Programs, QueryOnlyNamesAreRefusedOutsideSql)
{
    // Each statement stands in a program of its own, because one refusal already prevents the
    // whole unit from being produced.
    const char *outside[] = {
        "n := ROWNUM;\n", "n := LEVEL;\n", "t := ROWLABEL;\n", "IF n = ANY (1, 2) THEN NULL; END IF;\n",
        "IF n > ALL (1, 2) THEN NULL; END IF;\n", "IF n < SOME (1, 2) THEN NULL; END IF;\n",
    };
    for (const char *statement : outside) {
        SCOPED_TRACE(statement);
        // compile does not clear the messages, and the check below looks at the very beginning of
        // their text.
        rs.host.messages.clear();
        EXPECT_EQ(compile(procedure("n NUMBER; t VARCHAR(30);\n", statement)), nullptr);
        // Position 0 means that the refusal is the first message, ahead of any that might follow
        // from it.
        EXPECT_EQ(errors().find("204 (3)"), 0u) << errors();
    }
}

// A record with a record component declares, starts with every component null, assigns whole
// inner and outer records, reads and writes components of its component, passes as IN OUT and
// takes a fetched row into its component, as PL/pgSQL does with composite types.
TEST(RecordsWithinRecords, AgreeWithPlpgsqlCompositeTypes)
{
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) { return pg_rows(pg.get(), sql, as_reported); };
    std::string schema = "codegen_nested_" + std::to_string(getpid());
    const char *table = "CREATE TABLE cg_people (id INTEGER, street VARCHAR(30), city VARCHAR(20))";
    const char *rows[] = {"INSERT INTO cg_people VALUES (1, 'high st', 'ely')",
                          "INSERT INTO cg_people VALUES (2, 'mill rd', 'wells')"};
    ASSERT_EQ(exec("CREATE SCHEMA " + schema + "; SET search_path TO " + schema + "; " + table), "");
    for (const char *row : rows)
        exec(row);
    // The composite types copy the two record types of the program. cg_move returns the changed
    // record, and the caller assigns it, in place of the IN OUT parameter that move has.
    ASSERT_EQ(exec("CREATE TYPE cg_addr AS (street varchar(30), city varchar(20));"
                   "CREATE TYPE cg_emp AS (name varchar(20), hired date, home cg_addr, pay numeric(8,2));"
                   "CREATE FUNCTION cg_move(x cg_emp, town text) RETURNS cg_emp AS $$ BEGIN x.home.city := town; "
                   "x.pay := x.pay + 100; RETURN x; END $$ LANGUAGE plpgsql"),
              "");
    // Inner components are changed here by taking the inner record out, altering it and assigning
    // it back as a whole, where the Quarro program writes to f.home.city directly.
    const char *pg_body =
        "CREATE FUNCTION cg_nested() RETURNS SETOF text AS $body$ DECLARE e cg_emp; f cg_emp; a cg_addr; r cg_addr;\n"
        "BEGIN\n"
        "IF e.name IS NULL AND e.hired IS NULL AND (e.home).street IS NULL AND (e.home).city IS NULL AND e.pay IS NULL "
        "THEN RETURN NEXT 0; END IF;\n"
        "e.name := 'ann'; e.hired := to_date('2020-01-31', 'YYYY-MM-DD'); a.street := 'main st'; a.city := 'york';\n"
        "e.home := a; e.pay := 1000;\nRETURN NEXT (e.home).city;\n"
        "f := e; r := f.home; r.city := 'leeds'; f.home := r;\nRETURN NEXT (f.home).city; RETURN NEXT (e.home).city;\n"
        "a := f.home; RETURN NEXT a.city; RETURN NEXT to_char(f.hired + 1, 'YYYY-MM-DD');\n"
        "e := cg_move(e, 'bath'); RETURN NEXT (e.home).city; RETURN NEXT trim_scale(e.pay); RETURN NEXT e.name;\n"
        "r := e.home; SELECT city INTO r.city FROM cg_people WHERE id = 1; e.home := r; RETURN NEXT (e.home).city;\n"
        "SELECT street, city INTO r FROM cg_people WHERE id = 2; e.home := r;\n"
        "RETURN NEXT (e.home).street; RETURN NEXT (e.home).city; RETURN NEXT (f.home).street;\n"
        "RETURN;\nEND $body$ LANGUAGE plpgsql";
    ASSERT_EQ(exec(pg_body), "");
    std::string expected = exec("SELECT * FROM cg_nested()");
    ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
    const char *declarations =
        "TYPE addr IS RECORD (street VARCHAR(30), city VARCHAR(20));\n"
        "TYPE emp IS RECORD (name VARCHAR(20), hired DATE, home addr, pay NUMBER(8,2));\n"
        "e emp; f emp; a addr;\n"
        "PROCEDURE move (x IN OUT emp, town VARCHAR) IS\nBEGIN\n x.home.city := town;\n x.pay := x.pay + 100;\nEND;\n";
    // Traced: after f := e the city of f becomes leeds and that of e stays york, so the copies are
    // separate. move changes e to bath and raises 1000 to 1100. The row with id 1 then brings ely,
    // and the row with id 2 brings mill rd and wells, while f still has main st.
    const char *body =
        "IF e.name IS NULL AND e.hired IS NULL AND e.home.street IS NULL AND e.home.city IS NULL AND e.pay IS NULL "
        "THEN put(0); END IF;\n"
        "e.name := 'ann'; e.hired := TO_DATE('2020-01-31', 'YYYY-MM-DD'); a.street := 'main st'; a.city := 'york';\n"
        "e.home := a; e.pay := 1000;\nputs(e.home.city);\n"
        "f := e; f.home.city := 'leeds';\nputs(f.home.city); puts(e.home.city);\n"
        "a := f.home; puts(a.city); puts(TO_CHAR(f.hired + 1, 'YYYY-MM-DD'));\n"
        "move(e, 'bath'); puts(e.home.city); putn(e.pay); puts(e.name);\n"
        "SELECT city INTO e.home.city FROM cg_people WHERE id = 1; puts(e.home.city);\n"
        "SELECT street, city INTO e.home FROM cg_people WHERE id = 2;\n"
        "puts(e.home.street); puts(e.home.city); puts(f.home.street);\n";
    {
        DatabaseRun run(test_connect_string("pg", ""));
        run.db.run(("SET search_path TO " + schema).c_str());
        EXPECT_EQ(run.run(procedure(declarations, body)), expected);
    }
    exec("DROP SCHEMA " + schema + " CASCADE");
    TemporaryFolder folder("nested-records");
    DatabaseRun run(test_connect_string("sqlite", (folder.path() / "people.db").string()));
    run.db.run(table);
    for (const char *row : rows)
        run.db.run(row);
    // The rows are committed before the program starts, as in the other SQLite runs.
    upicom(&run.db.lda);
    EXPECT_EQ(run.run(procedure(declarations, body)), expected);
}

// An inner record's slots lie in the outer one's in declaration order: after a DATE component
// (12 bytes) comes the inner record's first component.
TEST_F(Programs, AnInnerRecordStartsAfterTheComponentBeforeIt)
{
    library_unit *u = compile(procedure("TYPE addr IS RECORD (street VARCHAR(30), city VARCHAR(20));\n"
                                        "TYPE emp IS RECORD (name VARCHAR(20), hired DATE, home addr, pay NUMBER(8,2));\n"
                                        "e emp;\n",
                                        "e.hired := SYSDATE;\ne.home.street := 'x';\n"));
    ASSERT_NE(u, nullptr) << errors();
    std::vector<uint8_t> code = code_of(u);
    // e at 32: name's slot of 32 bytes, hired at 64, home (and its street) at 76.
    EXPECT_TRUE(contains(code, {60, 106, 64}));
    EXPECT_TRUE(contains(code, {62, 106, 76}));
}

// The same calls in a SELECT through the database stand-in, where the database has the
// function, give what they give in program code.
TEST(StandardPackage, CallsInASelectAgreeWithTheSameCallsInCode)
{
    // The flag is false where SQLite has no such function or, as with the case functions on
    // letters beyond ASCII, does not give the same result; those calls are checked over PostgreSQL
    // alone.
    struct Call {
        const char *call;
        bool sqlite;  // SQLite has the function too
    } calls[] = {
        {"TRANSLATE('abcd', 'ab', 'x')", false},
        {"SOUNDEX('Robert')", false},
        {"TO_CHAR(1234.5, '9,990.00')", true},
        {"TO_CHAR(-12, '9999MI')", true},
        {"TO_CHAR(TO_NUMBER('1,234.5', '9,999.9'))", false},
        {"TO_CHAR(TO_DATE('1997-03-31', 'YYYY-MM-DD'), 'YYYY-MM-DD')", true},
        {"UPPER('grüße') || LOWER('ÀB')", false},
    };
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    ASSERT_EQ(pg_rows(pg.get(), "CREATE EXTENSION IF NOT EXISTS fuzzystrmatch"), "");
    Utf8Sessions utf8;
    TemporaryFolder folder("standard-selects");
    for (bool sqlite : {false, true}) {
        DatabaseRun run(sqlite ? test_connect_string("sqlite", (folder.path() / "calls.db").string())
                               : test_connect_string("pg", ""));
        ASSERT_TRUE(standard_body(run.s, run.host)) << run.errors();
        for (const Call &c : calls) {
            if (sqlite && !c.sqlite)
                continue;
            SCOPED_TRACE(std::string(sqlite ? "SQLite " : "PostgreSQL ") + c.call);
            // What the call gives in program code is the measure for the SELECT, so no expected
            // texts are needed.
            std::string in_code = run.run(procedure("", std::string("puts(") + c.call + ");\n"));
            // A run that did not finish has the word state in its text. Without this check, a call
            // that fails the same way in both places would count as agreement.
            EXPECT_EQ(in_code.find("state"), std::string::npos) << in_code;
            EXPECT_EQ(run.run(procedure("v VARCHAR(200);\n", std::string("SELECT ") + c.call + " INTO v FROM DUAL;\nputs(v);\n")),
                      in_code);
        }
    }
}
