// STANDARD's C-implemented functions called as the interpreter calls them, inside a run, on
// cells in the machine's memory: tables of cases per function, checked against PostgreSQL
// (string, numeric and date functions) and SQLite (SUBSTR) where their meaning agrees, with
// every difference written beside its case; and a run that reaches them through ICAL.
#include "engine_fixture.h"
#include "host_slots.h"
#include "builtins.h"
#include "diana.h"
#include "sql_texts.h"
#include "user_sql.h"
#include "older_build.h"
#include "mcode_assembler.h"
#include "postgres_connection.h"
#include "temporary_folder.h"
#include "core.h"
#include "langsupport.h"

#include <sqlite3.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// An argument or result cell: c character, i integer, n number, d date.
struct cell {
    // Decides which of the fields below counts: invoke writes and read fills only the part that
    // belongs to the kind, and the others keep their defaults.
    char kind = 'c';
    // Set for a null of any kind. It is separate from an empty text: C("") goes in as a value of
    // length 0, NC as a null indicator with length 0.
    bool null = false;
    std::string text;        // c: bytes; n: the number's decimal text
    int32_t integer = 0;
    // Year as a two-byte integer in the machine's own order, then one byte each for month, day,
    // hour, minute and second. date_cell leaves the eighth byte zero.
    uint8_t date[8] = {};    // internal form
};

// C("") is a present value of length 0, not a null. Several cases depend on that: LENGTH of it
// answers null, while BYTES counts a real null as 0.
cell C(const std::string &s) { return {'c', false, s, 0, {}}; }
cell I(int32_t v) { return {'i', false, "", v, {}}; }
cell N(const std::string &s) { return {'n', false, s, 0, {}}; }
// The value fields stay at their defaults, so a null character or number cell is laid out with
// length 0.
cell null_of(char kind) { cell c; c.kind = kind; c.null = true; return c; }
// Besides standing for null arguments, these fill the positions an operation answers through:
// FilePackage passes NI where it expects a status or a handle and NC where it expects a line.
const cell NC = null_of('c'), NI = null_of('i'), NN = null_of('n');

// What a call left: whether a result was stored, its value, the error it recorded.
struct outcome {
    // False when the handler left its result slot as it was, which is different from storing a
    // null: the first shows as "nothing", the second as "null".
    bool stored = false;
    cell value;
    // The error the handler recorded in the context, 0 for none. An error and a stored value can
    // come together, as when TO_NUMBER of "12x" gives "error 6502 0.12e2".
    uint32_t error = 0;
    // Turns a call's outcome into one string the case tables can hold. The forms are "nothing",
    // "null", "'abc'" for text, 5 for an integer and 0.5e1 for a number, each with "error N" in
    // front when one was recorded. A date has no text here, so the date tests compare its bytes.
    std::string show() const
    {
        std::string s = error ? "error " + std::to_string(error) : "";
        // With an error and no result the error stands alone, so "error 6502" in a table also
        // claims that nothing was stored, and "error 6502 null" that a null was.
        if (!stored)
            return s.empty() ? "nothing" : s;
        if (!s.empty())
            s += " ";
        if (value.null)
            return s + "null";
        if (value.kind == 'c')
            return s + "'" + value.text + "'";
        if (value.kind == 'i')
            return s + std::to_string(value.integer);
        return s + value.text;
    }
};

// Takes the number's bytes without their length and writes them as 0.digits and a power of ten: 16
// becomes 0.16e2 and -2.5 becomes -0.25e1. PostgreSQL reads this form as a numeric, so the same
// text serves the tables and the SQL comparisons.
std::string number_text(const uint8_t *v, uint32_t n)
{
    // The converter wants the length in the first byte and the digits behind it, while a cell
    // keeps its length apart, so the two are joined here. n has to fit in one byte and in the
    // array.
    uint8_t value[numdate::EVN_VALUE_SIZE] = {static_cast<uint8_t>(n)};
    std::memcpy(value + 1, v, n);
    char digits[48];
    int e = 0;
    bool negative = false;
    const int k = numdate::evn_to_decimal(value, digits, &e, &negative);
    // A negative count means the value has no decimal digits to give. It is shown as ~ or -~, as
    // POWER(10, 200) in the table below.
    if (k < 0)
        return negative ? "-~" : "~";
    if (k == 0)
        return "0";
    // The digits are taken by their count k because nothing here relies on a terminator in the
    // buffer.
    return std::string(negative ? "-" : "") + "0." + std::string(digits, static_cast<size_t>(k)) + "e" + std::to_string(e);
}

// Runs a test body inside a live m-code run. within starts a tiny unit whose ICAL arrives at host,
// and host calls the body. Within it, invoke lays the arguments out in the frame and calls a
// handler directly, and read copies a result out. invoke, read and call need live, so they belong
// inside a within body.
struct Builtins : EngineFixture {
    // The host callback is a plain function pointer with no room for a fixture pointer, so it
    // finds the running test through this. SetUp points it at the current fixture.
    static Builtins *self;
    std::function<void(pei_context *)> body;
    // The context of the run that last entered host. It is good while that run's body executes;
    // within finishes with the context before it returns.
    pei_context *live = nullptr;
    // What peicnt answered for the last run. PEI_FINISHED tells that the unit got past its ICAL to
    // the end, so a test can check that no handler broke the run off.
    uint32_t status = 0;
    // Filled by the callback of the m-code test, which can't capture a local variable and so
    // leaves its integer here.
    int32_t seen_integer = 0;

    // Where the ICAL in within's unit lands. It publishes the context before calling the body,
    // since the helpers take the machine's memory and registers from live.
    static intptr_t host(pei_context *ictx, uint32_t, uint32_t, uint8_t *)
    {
        self->live = ictx;
        self->body(ictx);
        return 0;
    }
    void SetUp() override
    {
        EngineFixture::SetUp();
        self = this;
        // Slot 10 receives ICAL 0, 0 of the test units. The fixture's own SetUp runs first, and
        // the slot is filled after it.
        callbacks[10] = reinterpret_cast<psi_host_callback>(host);
    }
    // Runs f inside a run, where a built-in's cells and results live.
    void within(std::function<void(pei_context *)> f)
    {
        body = std::move(f);
        // A new run has its own temporary stack, so a mark taken in an earlier run must not be cut
        // back to in this one. Zero makes the first invoke skip the cut.
        top = 0;
        std::string error;
        pl_library_unit *unit = nullptr;
        // The frame of 1024 bytes is the room invoke works in: slots from offset 8 and cells from
        // offset 64, so a test's arguments have to fit below its end. The ICAL itself passes no
        // arguments, as its last operand is 0.
        ASSERT_EQ(raised([&] { unit = mcasm::assemble(&ectx, "main:\nENTER 1024, 0\nICAL 0, 0, 1, 0\nRET\n.entry main\n", error); }), 0);
        ASSERT_EQ(error, "");
        pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
        ASSERT_NE(ictx, nullptr);
        // The body runs inside this call. Afterwards the context is given up, which is why tests
        // carry results out as outcome copies and not as cell addresses.
        status = peicnt(&ectx, ictx);
        peidcs(&ectx, ictx);
    }
    // Lays out the argument cells in the frame and calls f with them and `extra_slots` more
    // (empty); the slots as f left them. The temporary stack is cut back at the next call.
    uint32_t top = 0;
    // Returns one entry per slot: the address of the cell the handler put there, or 0 where the
    // slot still holds what was laid out. The addresses hold until the next invoke, which takes
    // back the temporary space.
    std::vector<uint32_t> invoke(pmc_builtin f, const std::vector<cell> &args, int extra_slots)
    {
        pei_context *ictx = live;
        // The mark was taken just before the previous handler ran, so this frees what that handler
        // put on the temporary stack. Without it a loop of thousands of calls in one run would
        // keep piling up results. A caller therefore reads a result before it calls again.
        if (top)
            pmc_stack_cut(ictx, &ictx->registers[PMC_TP], top);
        const uint32_t fp = ictx->live_registers[PMC_FP];
        // The slots may fill the 56 bytes between the two offsets, which is room for 14 of them.
        // With more, the slot array would run into the first cell.
        const uint32_t slots_at = fp + 8, cells_at = fp + 64;
        const uint32_t count = static_cast<uint32_t>(args.size()) + static_cast<uint32_t>(extra_slots);
        uint32_t at = cells_at;
        // Slots beyond the arguments stay 0, meaning no cell yet. A function's result is expected
        // in the last of them.
        std::vector<uint32_t> slot(count, 0);
        for (size_t i = 0; i < args.size(); ++i) {
            const cell &a = args[i];
            uint8_t *p = pmc_at(ictx, at, 4);
            // Each cell starts with a two-byte indicator: -1 for null, 0 for a value. The layout
            // of the rest depends on the kind.
            const int16_t ind = a.null ? -1 : 0;
            std::memcpy(p, &ind, 2);
            uint32_t size = 8;
            if (a.kind == 'c') {
                // Characters have a two-byte length at offset 2 and their bytes from offset 4,
                // with no terminator. "abc" takes 7 bytes, and the next cell starts 8 bytes on.
                const uint16_t n = static_cast<uint16_t>(a.text.size());
                std::memcpy(p + 2, &n, 2);
                // An empty text still asks for one byte of memory, so the address request is never
                // for an empty range; the copy itself then moves nothing.
                std::memcpy(pmc_at(ictx, at + 4, n ? n : 1), a.text.data(), n);
                size = 4 + n;
            } else if (a.kind == 'i') {
                // The integer stands at offset 4, leaving the two bytes after the indicator
                // unused. For a null cell the field holds 0 and the indicator decides.
                std::memcpy(pmc_at(ictx, at + 4, 4), &a.integer, 4);
            } else if (a.kind == 'n') {
                uint8_t v[CORE_NUMBER_SIZE];
                size_t n = 0, used = 0;
                // A null number has no decimal text to convert. It goes in with length 0 behind
                // its null indicator.
                if (!a.null) {
                    EXPECT_EQ(core_text_to_number(a.text.data(), a.text.size(), v, &n, &used), CORE_OK) << a.text;
                }
                const uint16_t k = static_cast<uint16_t>(n);
                std::memcpy(p + 2, &k, 2);
                // Space for 22 bytes is requested whatever the number's length, so a number cell
                // is laid out at full size: 4 + 22 is 26, rounded up to 28.
                std::memcpy(pmc_at(ictx, at + 4, 22), v, n);
                size = 28;
            } else {
                // A date begins directly after the indicator, at offset 2, because it has no
                // length field. Its 8 bytes end at offset 10, and 12 keeps the next cell aligned.
                std::memcpy(pmc_at(ictx, at + 2, 8), a.date, 8);
                size = 12;
            }
            slot[i] = at;
            // Rounds up to a multiple of four so that each cell, and the integer at its offset 4,
            // starts on a word boundary: a size of 7 becomes 8, and 8 stays 8.
            at += (size + 3) & ~3u;
        }
        std::memcpy(pmc_at(ictx, slots_at, 4 * count), slot.data(), 4 * count);
        // Marks the temporary stack before the handler can grow it. Taken after the call, the mark
        // would lie above the results and the next cut would free nothing.
        top = ictx->registers[PMC_TP];
        // Cleared so that an error found after the call belongs to this call and not to an earlier
        // one.
        ictx->pending_error = 0;
        f(ictx, static_cast<uint16_t>(count), reinterpret_cast<uint32_t *>(pmc_at(ictx, slots_at, 4 * count)));
        std::vector<uint32_t> after(count);
        std::memcpy(after.data(), pmc_at(ictx, slots_at, 4 * count), 4 * count);
        // A handler answers by pointing a slot at another cell. A slot that still holds its old
        // address counts as unanswered and becomes 0, the value read takes for "nothing stored".
        // For an extra slot the old address was already 0.
        for (uint32_t i = 0; i < count; ++i)
            if (after[i] == slot[i])
                after[i] = 0;   // not stored
        return after;
    }
    // A result cell as the handler stored it (0: nothing stored).
    outcome read(uint32_t result, char result_kind)
    {
        // Reads the same layouts invoke writes and copies the value, so an outcome stays good
        // after the next call or the end of the run.
        pei_context *ictx = live;
        outcome o;
        o.value.kind = result_kind;
        // The value keeps its defaults here, so its integer is 0 and its text empty; stored is
        // what tells this from a real 0 or ''.
        if (!result)
            return o;
        o.stored = true;
        const uint8_t *p = pmc_at(ictx, result, 4);
        int16_t ind;
        uint16_t n;
        std::memcpy(&ind, p, 2);
        std::memcpy(&n, p + 2, 2);
        // Anything other than 0 in the indicator is read as null, and the value bytes are then
        // left alone.
        o.value.null = ind != 0;
        if (!o.value.null) {
            if (result_kind == 'c')
                o.value.text.assign(reinterpret_cast<const char *>(pmc_at(ictx, result + 4, n ? n : 1)), n);
            else if (result_kind == 'i')
                std::memcpy(&o.value.integer, pmc_at(ictx, result + 4, 4), 4);
            else if (result_kind == 'n')
                o.value.text = number_text(pmc_at(ictx, result + 4, n ? n : 1), n);
            else
                std::memcpy(o.value.date, pmc_at(ictx, result + 2, 8), 8);
        }
        return o;
    }
    // A function's call: its result in the last slot, the error it recorded.
    outcome call(pmc_builtin f, const std::vector<cell> &args, char result_kind)
    {
        // One extra slot is added behind the arguments, and the handler's result is taken from it.
        const std::vector<uint32_t> after = invoke(f, args, 1);
        outcome o = read(after.back(), result_kind);
        o.error = live->pending_error;
        // The error is moved into the outcome and removed from the context, so a case that expects
        // 6502 doesn't hand it on to the machine when the body returns. The table tests count on
        // this when they expect their run to finish.
        live->pending_error = 0;
        return o;
    }
    // The internal error a call stops its run with (0: none): the run fails at it.
    int32_t stops(std::function<void()> f)
    {
        // Cleared first, so the number read afterwards comes from this run and not from an earlier
        // failure in the same test.
        ectx.internal_error = 0;
        // raised encloses the whole run because an internal error leaves the body without
        // returning. Nothing after the failing call in f is executed, so one call of stops checks
        // one failure.
        raised([&] { within([&](pei_context *) { f(); }); });
        // A run that finished answers 0 whatever the error field holds; the field has meaning when
        // the run was broken off.
        return status == PEI_FINISHED ? 0 : ectx.internal_error;
    }
    // Switches the session to another character set for the body.
    ls_handle handle{};
    void use_charset(const char *setting)
    {
        // The handle is a member because the context keeps a pointer to it. It stays in force for
        // later runs of the same test until another setting replaces it.
        ASSERT_NE(ls_handle_from_text(setting, std::strlen(setting), &handle, env), nullptr);
        ectx.language = &handle;
    }
};
Builtins *Builtins::self = nullptr;

// Gives the one value of a one-row query, or "null". On failure, or with any other number of rows,
// it returns a text starting with "error ", so the caller's comparison fails and prints the
// server's message.
std::string pg_scalar(PGconn *pg, const std::string &sql)
{
    PGresult *r = PQexec(pg, sql.c_str());
    std::string out = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                          ? (PQgetisnull(r, 0, 0) ? "null" : PQgetvalue(r, 0, 0))
                          : std::string("error ") + PQresultErrorMessage(r);
    // The value was copied into out before this, since the pointer PQgetvalue returns belongs to
    // the result and dies with it.
    PQclear(r);
    return out;
}

// Makes an SQL literal by doubling each quote: it's becomes 'it''s'.
std::string quoted(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

// One row of the string table. want is compared with outcome::show, so text stands in quotes
// there. difference is for the reader of the table; the test doesn't look at it.
struct text_case {
    const char *name;
    pmc_builtin f;
    std::vector<cell> args;
    char kind;
    const char *want;
    const char *peer;       // PostgreSQL's form of the call, with its answer in `want`; null: none
    const char *difference; // where PostgreSQL answers otherwise, what it answers and why
};

// Runs the whole table in one run. A row with a peer is checked twice: our handler against want,
// and PostgreSQL against the same want. That keeps a mistaken expectation from passing just
// because the handler shares it.
TEST_F(Builtins, StringFunctionsOverBytesAgreeWithPostgres)
{
    // Some calls carry more arguments than the SQL form. TRANSLATE gets its subject twice; LTRIM
    // and RTRIM with a null set strip blanks; SUBSTR with a null length runs to the end. INSTR
    // with a negative position searches from the end: in 'abcabc' position -1 finds the "bc" at 5,
    // and -2 the one at 2.
    const std::vector<text_case> cases = {
        {"LPAD", peslpd, {C("abc"), I(6), C("xy")}, 'c', "'xyxabc'", "lpad('abc',6,'xy')", nullptr},
        {"LPAD", peslpd, {C("abc"), I(5), C("xy")}, 'c', "'xyabc'", "lpad('abc',5,'xy')", nullptr},
        {"LPAD", peslpd, {C("abcd"), I(2), C("x")}, 'c', "'ab'", "lpad('abcd',2,'x')", nullptr},
        {"LPAD", peslpd, {C("abc"), I(0), C("x")}, 'c', "null", nullptr, "PostgreSQL gives '' (empty is not null)"},
        {"LPAD", peslpd, {C("abc"), I(6), C("")}, 'c', "null", nullptr, "PostgreSQL gives 'abc' for an empty pad"},
        {"RPAD", pesrpd, {C("abc"), I(6), C("xy")}, 'c', "'abcxyx'", "rpad('abc',6,'xy')", nullptr},
        {"RPAD", pesrpd, {C("abc"), I(2), C("xy")}, 'c', "'ab'", "rpad('abc',2,'xy')", nullptr},
        {"TRANSLATE", pesxlt, {C("abc"), C("abc"), C("ab"), C("x")}, 'c', "'xc'", "translate('abc','ab','x')", nullptr},
        {"TRANSLATE", pesxlt, {C("aabb"), C("aabb"), C("ab"), C("ba")}, 'c', "'bbaa'", "translate('aabb','ab','ba')", nullptr},
        {"TRANSLATE", pesxlt, {C("abc"), C("abc"), C("abc"), C("z")}, 'c', "'z'", "translate('abc','abc','z')",
         nullptr},
        {"TRANSLATE", pesxlt, {C("ab"), C("ab"), C("abx"), C("y")}, 'c', "'y'", "translate('ab','abx','y')", nullptr},
        {"UPPER", pesupp, {C("aBc1")}, 'c', "'ABC1'", "upper('aBc1')", nullptr},
        {"LOWER", peslow, {C("aBc1")}, 'c', "'abc1'", "lower('aBc1')", nullptr},
        {"INITCAP", pesicp, {C("hello wORLD 2nd")}, 'c', "'Hello World 2nd'", "initcap('hello wORLD 2nd')", nullptr},
        {"UPPER", pesupp, {C("")}, 'c', "null", nullptr, "PostgreSQL gives '' (empty is not null)"},
        {"ASCII", pesasc, {C("A")}, 'i', "65", "ascii('A')", nullptr},
        {"ASCII", pesasc, {NC}, 'i', "null", "ascii(null)", nullptr},
        {"CHR", peschr, {I(65)}, 'c', "'A'", "chr(65)", nullptr},
        {"LENGTH", peslen, {C("abc")}, 'i', "3", "length('abc')", nullptr},
        {"LENGTH", peslen, {C("")}, 'i', "null", nullptr, "PostgreSQL gives 0 (empty is not null)"},
        {"LTRIM", pesltr, {C("  x"), NC}, 'c', "'x'", "ltrim('  x')", nullptr},
        {"LTRIM", pesltr, {C("xxyabc"), C("xy")}, 'c', "'abc'", "ltrim('xxyabc','xy')", nullptr},
        {"LTRIM", pesltr, {C("   "), NC}, 'c', "''", "ltrim('   ')", nullptr},
        {"RTRIM", pesrtr, {C("abcxyx"), C("xy")}, 'c', "'abc'", "rtrim('abcxyx','xy')", nullptr},
        {"RTRIM", pesrtr, {C("ab  "), NC}, 'c', "'ab'", "rtrim('ab  ')", nullptr},
        {"SUBSTR", pessub, {C("abc"), I(-2), I(5)}, 'c', "'bc'", nullptr, "PostgreSQL has no negative start; SQLite agrees"},
        {"SUBSTR", pessub, {C("abc"), I(-4), NI}, 'c', "null", nullptr, "SQLite gives 'abc'"},
        {"SUBSTR", pessub, {C("abc"), I(0), I(2)}, 'c', "'ab'", nullptr, "PostgreSQL counts pos 0 as before the start: 'a'"},
        {"SUBSTR", pessub, {C("abcdef"), I(2), NI}, 'c', "'bcdef'", "substr('abcdef',2)", nullptr},
        {"SUBSTR", pessub, {C("abcdef"), I(2), I(3)}, 'c', "'bcd'", "substr('abcdef',2,3)", nullptr},
        {"SUBSTR", pessub, {C("abc"), I(2), I(0)}, 'c', "null", nullptr, "PostgreSQL gives ''"},
        {"INSTR", pesist, {C("abcabc"), C("bc"), I(-1), I(1)}, 'i', "5", nullptr, "PostgreSQL's strpos has no position"},
        {"INSTR", pesist, {C("abcabc"), C("bc"), I(-2), I(1)}, 'i', "2", nullptr, nullptr},
        {"INSTR", pesist, {C("abcabc"), C("bc"), I(1), I(2)}, 'i', "5", nullptr, nullptr},
        {"INSTR", pesist, {C("abcabc"), C("bc"), I(3), I(0)}, 'i', "3", nullptr, nullptr},
        {"INSTR", pesist, {C("abcabc"), C("bc"), I(0), I(1)}, 'i', "0", nullptr, nullptr},
        {"INSTR", pesist, {C("abcabc"), C("bc"), I(1), I(-1)}, 'i', "1", nullptr, nullptr},
        {"INSTR", pesist, {C("aaaa"), C("aa"), I(1), I(3)}, 'i', "3", nullptr, nullptr},
        {"INSTR", pesist, {C("abcabc"), C("bc"), I(1), I(1)}, 'i', "2", "strpos('abcabc','bc')", nullptr},
        {"INSTR", pesist, {C("abc"), C("x"), I(1), I(1)}, 'i', "0", "strpos('abc','x')", nullptr},
        {"LIKE", peslik, {C("abc"), C("a%")}, 'i', "1", "('abc' like 'a%')::int", nullptr},
        {"LIKE", peslik, {C("abc"), C("a_")}, 'i', "0", "('abc' like 'a_')::int", nullptr},
        {"LIKE", peslik, {C("abcbd"), C("a%b_")}, 'i', "1", "('abcbd' like 'a%b_')::int", nullptr},
        {"LIKE", peslik, {C("abc"), C("%%c")}, 'i', "1", "('abc' like '%%c')::int", nullptr},
        {"LIKE", peslik, {C("abc"), C("abc%%")}, 'i', "1", "('abc' like 'abc%%')::int", nullptr},
        {"LIKE", peslik, {C("ab"), C("%_%_%_")}, 'i', "0", "('ab' like '%_%_%_')::int", nullptr},
        {"LIKE", pesli2, {C("a%c"), C("a\\%c"), C("\\")}, 'i', "1", "('a%c' like 'a\\%c' escape '\\')::int", nullptr},
        {"LIKE", pesli2, {C("abc"), C("a\\%c"), C("\\")}, 'i', "0", "('abc' like 'a\\%c' escape '\\')::int", nullptr},
        {"LIKE", pesli2, {C("abc"), C("a%"), C("ab")}, 'i', "error 6502", nullptr, "PostgreSQL: invalid escape string"},
        {"LIKE", peslik, {C(""), C("%")}, 'i', "null", nullptr, "PostgreSQL gives true (empty is not null)"},
        {"BYTES", pesxln, {NC}, 'i', "0", nullptr, nullptr},
        {"BYTES", pesxln, {C("abc")}, 'i', "3", "octet_length('abc')", nullptr},
        {"SUBSTRB", pesxsu, {C("abc"), I(-3), NI}, 'c', "'abc'", nullptr, nullptr},
        {"SUBSTRB", pesxsu, {C("abc"), I(-4), NI}, 'c', "null", nullptr, nullptr},
        {"SUBSTRB", pesxsu, {C("abc"), I(4), NI}, 'c', "null", nullptr, nullptr},
        {"INSTRB", pesxis, {C("abcabc"), C("bc"), I(5), I(0)}, 'i', "5", nullptr, nullptr},
        {"INSTRB", pesxis, {C("abcabc"), C("bc"), I(1), I(-1)}, 'i', "error 6502", nullptr, nullptr},
        {"INSTRB", pesxis, {C("abcabc"), C("bc"), I(-1), I(1)}, 'i', "5", nullptr, nullptr},
        {"NLS_UPPER", pesxup, {C("abc"), C("NLS_SORT=BINARY")}, 'c', "'ABC'", "upper('abc')", nullptr},
        {"NLS_UPPER", pesxup, {C("abc"), C("NLS_SORT=nonsense")}, 'c', "error 6502", nullptr, nullptr},
        {"NLS_INITCAP", pesxcp, {C("ab cd"), NC}, 'c', "'Ab Cd'", "initcap('ab cd')", nullptr},
    };
    // Connected before the run starts, so a missing server ends the test here and not halfway
    // through the table.
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    within([&](pei_context *) {
        for (const text_case &c : cases) {
            const std::string got = call(c.f, c.args, c.kind).show();
            EXPECT_EQ(got, c.want) << c.name;
            if (c.peer) {
                // PostgreSQL answers with the bare text, so the quotes of the expected form come
                // off first: 'xyxabc' is compared as xyxabc. Numbers and "null" have no quotes and
                // pass as they are; an expected '' becomes the empty string.
                std::string want = c.want;
                if (want.size() >= 2 && want.front() == '\'')
                    want = want.substr(1, want.size() - 2);
                EXPECT_EQ(pg_scalar(pg.get(), std::string("select ") + c.peer), want) << c.peer;
            }
        }
    });
    // If a handler had broken the run off, the remaining rows would have been skipped without a
    // failed comparison. This check shows that the body came to its end.
    EXPECT_EQ(status, PEI_FINISHED);
}

TEST_F(Builtins, ValueOfChrAndItsEdges)
{
    within([&](pei_context *) {
        // In the fixture's own character set CHR answers one byte, and -1 gives the byte 0xff.
        EXPECT_EQ(call(peschr, {I(-1)}, 'c').value.text, std::string(1, '\xff'));
        EXPECT_EQ(call(peschr, {NI}, 'c').show(), "null");
    });
    use_charset("AMERICAN_AMERICA.UTF8");
    // In UTF8 the argument is read as the character's bytes, not as a code point: 0xC3A9 gives the
    // two bytes C3 A9, and 0x1F600 gives four bytes, 00 01 F6 00. 65535 gives two zero bytes.
    // Expected strings with zero bytes carry an explicit length, since a plain literal would end
    // at the first of them.
    within([&](pei_context *) {
        EXPECT_EQ(call(peschr, {I(65535)}, 'c').value.text, std::string("\0\0", 2));
        EXPECT_EQ(call(peschr, {I(0xC3A9)}, 'c').value.text, "\xc3\xa9");
        EXPECT_EQ(call(peschr, {I(0x1F600)}, 'c').value.text, std::string("\x00\x01\xf6\x00", 4));
        // ASCII is the reverse for the first character: its bytes C3 A9 read as one number are 195
        // * 256 + 169 = 50089. The x behind it plays no part.
        EXPECT_EQ(call(pesasc, {C("\xc3\xa9x")}, 'i').show(), "50089");
    });
}

// The byte-wise case mappings take eight bytes at a time: every byte, at every place of a
// word, maps as the language runtime maps it alone.
TEST_F(Builtins, CaseMappingCoversEveryByte)
{
    // One seven-bit and one eight-bit character set, so the upper half of the byte range is tested
    // under two different mappings.
    for (const char *setting : {"AMERICAN_AMERICA.US7ASCII", "AMERICAN_AMERICA.WE8ISO8859P1"}) {
        use_charset(setting);
        std::string all;
        // Starts at 1, so the string holds the 255 bytes other than zero, each once and in order.
        for (int b = 1; b < 256; ++b)
            all += static_cast<char>(b);
        std::string upper, lower;
        for (unsigned char c : all) {
            // The expected strings are built one byte at a time with the language runtime, so they
            // don't depend on the word-wise code they check.
            upper += static_cast<char>(ls_to_upper(c, &handle, env));
            lower += static_cast<char>(ls_to_lower(c, &handle, env));
        }
        within([&](pei_context *) {
            // Dropping 0 to 7 bytes from the front moves each remaining byte through the places of
            // an eight-byte word. It also changes the length from 255 down to 248, so each
            // possible remainder after whole words, 7 down to 0, is met.
            for (size_t shift = 0; shift < 8; ++shift) {
                EXPECT_EQ(call(pesupp, {C(all.substr(shift))}, 'c').value.text, upper.substr(shift)) << setting << shift;
                EXPECT_EQ(call(peslow, {C(all.substr(shift))}, 'c').value.text, lower.substr(shift)) << setting << shift;
            }
        });
    }
}

// SQLite's substr counts a negative start from the end as ours does, which PostgreSQL's doesn't,
// so it serves as the second opinion for those starts.
TEST_F(Builtins, SqliteSubstrAgreesOnNegativeStarts)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Returns the answer in the form outcome::show gives, null or quoted text, so the two strings
    // can be compared directly. The column text is copied before the statement is finalized,
    // because finalizing frees it.
    auto sqlite_substr = [&](const std::string &sql) {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        std::string out = "?";
        if (sqlite3_step(st) == SQLITE_ROW)
            out = sqlite3_column_type(st, 0) == SQLITE_NULL ? "null"
                                                            : "'" + std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) + "'";
        sqlite3_finalize(st);
        return out;
    };
    // The starts stay within the three letters and each answer has at least one. Outside that
    // range the two part: for a start of -4 SQLite gives 'abc' and ours null.
    struct {
        int pos, len;
    } cases[] = {{-2, 5}, {-1, 1}, {-3, 2}, {1, 2}, {2, 9}, {3, 1}};
    within([&](pei_context *) {
        for (auto c : cases) {
            const std::string ours = call(pessub, {C("abc"), I(c.pos), I(c.len)}, 'c').show();
            EXPECT_EQ(ours, sqlite_substr("select substr('abc'," + std::to_string(c.pos) + "," + std::to_string(c.len) + ")"))
                << c.pos << " " << c.len;
        }
    });
    sqlite3_close(db);
}

TEST_F(Builtins, MultiByteStringsCountCharacters)
{
    use_charset("AMERICAN_AMERICA.UTF8");
    const std::string e = "\xc3\xa9";   // é, two bytes
    within([&](pei_context *) {
        // é is one character of two bytes, so the same text has length 3 by characters and 4 by
        // bytes in the next line.
        EXPECT_EQ(call(peslen, {C("a" + e + "b")}, 'i').show(), "3");
        EXPECT_EQ(call(pesxln, {C("a" + e + "b")}, 'i').show(), "4");
        EXPECT_EQ(call(pessub, {C("a" + e + "b"), I(2), I(1)}, 'c').value.text, e);
        EXPECT_EQ(call(pessub, {C("a" + e + "b"), I(-1), NI}, 'c').value.text, "b");
        EXPECT_EQ(call(pesupp, {C("a" + e)}, 'c').value.text, "A\xc3\x89");
        // The text éxéx has six bytes and four characters. The second x is the sixth byte, and the
        // expected 4 shows that INSTR reports a character position.
        EXPECT_EQ(call(pesist, {C(e + "x" + e + "x"), C("x"), I(1), I(2)}, 'i').show(), "4");
        // In the single-byte table an occurrence of -1 answers 1; with a multi-byte character set
        // the same argument records 6502.
        EXPECT_EQ(call(pesist, {C(e + "x" + e + "x"), C("x"), I(1), I(-1)}, 'i').show(), "error 6502");
        EXPECT_EQ(call(pesist, {C(e + "x" + e + "x"), C("x"), I(-1), I(1)}, 'i').show(), "4");
        EXPECT_EQ(call(peslik, {C(e + "b"), C("_b")}, 'i').show(), "1");
        EXPECT_EQ(call(pesrtr, {C("a" + e + e), C(e)}, 'c').value.text, "a");
        // TRANSLATE has to match é as a whole character. Matching by bytes would replace C3 and A9
        // apart from each other.
        EXPECT_EQ(call(pesxlt, {C("a" + e), C("a" + e), C(e), C("e")}, 'c').value.text, "ae");
        // The width of 3 counts characters: é and two pads, which makes four bytes.
        EXPECT_EQ(call(peslpd, {C(e), I(3), C("x")}, 'c').value.text, "xx" + e);
        // Byte positions cut no character: a cut one becomes blanks.
        EXPECT_EQ(call(pesxsu, {C(e + e + e), I(2), I(3)}, 'c').value.text, " " + e);
        EXPECT_EQ(call(pesxis, {C(e + e), C(e), I(1), I(-1)}, 'i').show(), "error 6502");
        // Widens one-byte characters: A becomes the fullwidth U+FF21 and the blank the ideographic
        // space U+3000, each three bytes in UTF8.
        EXPECT_EQ(call(pesxmu, {C("A ")}, 'c').value.text, "\xef\xbc\xa1\xe3\x80\x80");
        // The way back: fullwidth A becomes the plain A, while é has no fullwidth form here and
        // comes through unchanged.
        EXPECT_EQ(call(pesxsi, {C("\xef\xbc\xa1" + e)}, 'c').value.text, "A" + e);
    });
    // PostgreSQL counts the same characters.
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(pg_scalar(pg.get(), "select length('a" + e + "b')"), "3");
    EXPECT_EQ(pg_scalar(pg.get(), "select upper('a" + e + "')"), "A\xc3\x89");
}

TEST_F(Builtins, SoundexStopsTheCall)
{
    // This is an internal error that ends the run, not a recorded one that call could return, so
    // the test goes through stops.
    EXPECT_EQ(stops([&] { call(pessdx, {C("x")}, 'c'); }), 71102);
}

// Like text_case for numbers. want is the exact form show gives; peer is compared by value, since
// PostgreSQL writes the same number with other digits and trailing zeros.
struct number_case {
    const char *name;
    pmc_builtin f;
    std::vector<cell> args;
    char kind;
    const char *want;
    const char *peer;
};

TEST_F(Builtins, NumericFunctionsAndTheirErrors)
{
    // "error 6502" alone means no result was stored, while "error 6502 ~" means an out-of-range
    // value was stored beside the error. MOD by 0 gives the dividend back, where PostgreSQL raises
    // an error, so it has no peer. ROUND takes halves away from zero: 2.5 gives 3, and -2.45 to
    // one place gives -2.5. Negative places round left of the point: 1234 to -2 gives 1200, shown
    // as 0.12e4.
    const std::vector<number_case> cases = {
        {"SQRT", pessqt, {N("-1")}, 'n', "error 6502", nullptr},
        {"SQRT", pessqt, {N("0")}, 'n', "0", "sqrt(0::numeric)"},
        {"SQRT", pessqt, {N("16")}, 'n', "0.4e1", "sqrt(16::numeric)"},
        {"POWER", pespow, {N("-2"), N("3")}, 'n', "-0.8e1", "power(-2::numeric,3)"},
        {"POWER", pespow, {N("2"), N("-2")}, 'n', "0.25e0", "power(2::numeric,-2)"},
        {"POWER", pespow, {N("-8"), N("0.3333")}, 'n', "error 6502 null", nullptr},
        {"POWER", pespow, {N("10"), N("200")}, 'n', "error 6502 ~", nullptr},
        {"BITAND", pesbtd, {I(12), I(10)}, 'i', "8", "12 & 10"},
        {"BITAND", pesbtd, {I(-1), I(5)}, 'i', "5", "-1 & 5"},
        {"LN", pesln, {N("0")}, 'n', "error 6502", nullptr},
        {"LN", pesln, {N("-1")}, 'n', "error 6502", nullptr},
        {"LOG", peslog, {N("1"), N("10")}, 'n', "error 6502 ~", nullptr},
        {"LOG", peslog, {N("10"), N("1000")}, 'n', "0.3e1", "log(10::numeric,1000)"},
        {"SIGN", pessgn, {NN}, 'i', "null", nullptr},
        {"SIGN", pessgn, {N("-0.5")}, 'i', "-1", "sign(-0.5)"},
        {"ABS", pesabs, {N("-2.5")}, 'n', "0.25e1", "abs(-2.5)"},
        {"CEIL", pescei, {N("-2.5")}, 'n', "-0.2e1", "ceil(-2.5)"},
        {"CEIL", pescei, {N("2.1")}, 'n', "0.3e1", "ceil(2.1)"},
        {"FLOOR", pesflo, {N("-2.5")}, 'n', "-0.3e1", "floor(-2.5)"},
        {"FLOOR", pesflo, {N("7")}, 'n', "0.7e1", "floor(7)"},
        {"MOD", pesmod, {N("-7"), N("3")}, 'n', "-0.1e1", "mod(-7,3)"},
        {"MOD", pesmod, {N("7"), N("0")}, 'n', "0.7e1", nullptr},
        {"MOD", pesmod, {N("7.5"), N("2")}, 'n', "0.15e1", "mod(7.5,2)"},
        {"ROUND", pesrnd, {N("2.5"), I(0)}, 'n', "0.3e1", "round(2.5,0)"},
        {"ROUND", pesrnd, {N("-2.45"), I(1)}, 'n', "-0.25e1", "round(-2.45,1)"},
        {"ROUND", pesrnd, {N("1234"), I(-2)}, 'n', "0.12e4", "round(1234,-2)"},
        {"ROUND", pesrnd, {N("999.96"), I(1)}, 'n', "0.1e4", "round(999.96,1)"},
        {"TRUNC", pestru, {N("-2.99"), I(0)}, 'n', "-0.2e1", "trunc(-2.99,0)"},
        {"TRUNC", pestru, {N("0.0042"), I(2)}, 'n', "0", "trunc(0.0042,2)"},
        {"EXP", pesexp, {N("0")}, 'n', "0.1e1", "exp(0::numeric)"},
        {"COS", pescos, {N("0")}, 'n', "0.1e1", "cos(0)"},
    };
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    within([&](pei_context *) {
        for (const number_case &c : cases) {
            const outcome o = call(c.f, c.args, c.kind);
            EXPECT_EQ(o.show(), c.want) << c.name;
            if (c.peer) {
                // PostgreSQL's answer read back as a number equals ours.
                const std::string theirs = pg_scalar(pg.get(), std::string("select ") + c.peer);
                // An integer result sits in another field than a number's text, so the value for
                // the SQL comparison is picked by kind.
                const std::string mine = c.kind == 'i' ? std::to_string(o.value.integer) : o.value.text;
                // The comparison is made by PostgreSQL as numerics, so 4.000000000000000 equals
                // 0.4e1. The parentheses keep a minus sign inside the cast, and "t" is how the
                // server writes true.
                EXPECT_EQ(pg_scalar(pg.get(), "select (" + theirs + ")::numeric = " + mine + "::numeric"), "t")
                    << c.peer << " gave " << theirs;
            }
        }
    });
}

TEST_F(Builtins, InverseTrigonometryStopsOutsideItsDomain)
{
    // Wrong argument counts and values outside the domain have numbers of their own: pesacos
    // answers 71104 for the value 2 and 71103 for two arguments, pesatn2 71110 for two zeros and
    // 71109 for a single argument.
    struct {
        pmc_builtin f;
        std::vector<cell> args;
        int32_t want;
    } cases[] = {
        {pesacos, {N("2")}, 71104}, {pesasin, {N("-1.5")}, 71106}, {pesacos, {N("1"), N("1")}, 71103},
        {pesatan, {}, 71107},       {pesatn2, {N("0"), N("0")}, 71110}, {pesatn2, {N("1")}, 71109},
    };
    // One run for each case, since the internal error ends the run it happens in.
    for (auto &c : cases)
        EXPECT_EQ(stops([&] { call(c.f, c.args, 'n'); }), c.want);
    within([&](pei_context *) {
        // The arctangent of 1/1 is a quarter of pi. The first 12 characters leave off the last
        // digits and the exponent that follows them.
        EXPECT_EQ(call(pesatn2, {N("1"), N("1")}, 'n').value.text.substr(0, 12), "0.7853981633");
        // A null argument is answered with null before the domain matters.
        EXPECT_EQ(call(pesacos, {NN}, 'n').show(), "null");
    });
}

// ROUND, TRUNC, LN, LOG and POWER over random arguments, each result compared in PostgreSQL
// with its numeric function: ROUND and TRUNC exactly; LN, LOG and POWER to 30 significant
// digits (our transcendental functions carry about 33).
TEST_F(Builtins, RandomArgumentsAgreeWithPostgresNumeric)
{
    // The fixed seed gives the same arguments on each run, so a row that differs can be found
    // again.
    std::mt19937 random(110);
    // Makes a positive number as text: the given count of digits and an exponent between the two
    // bounds, such as 407e-5 for three digits. The first digit is 1 to 9, so the value isn't zero
    // and LN and LOG may take it.
    auto number = [&](int digits, int scale_from, int scale_to) {
        std::string s(1, static_cast<char>('1' + random() % 9));
        for (int i = 1; i < digits; ++i)
            s += static_cast<char>('0' + random() % 10);
        const int scale = scale_from + static_cast<int>(random() % static_cast<unsigned>(scale_to - scale_from + 1));
        return s + "e" + std::to_string(scale);
    };
    // The argument as it was stored: a number keeps 38 digits, or 37 when its leading digit
    // stands alone in its base-100 digit, so PostgreSQL is given what the function saw.
    auto stored = [](const std::string &x) {
        // Goes through the machine's own number format and back to text, so digits the format
        // drops are gone from the text too. Sending the original text to PostgreSQL would report
        // the lost digits as differences in the function.
        uint8_t v[CORE_NUMBER_SIZE];
        size_t n = 0, used = 0;
        core_text_to_number(x.data(), x.size(), v, &n, &used);
        return number_text(v, static_cast<uint32_t>(n));
    };
    const int rows = 10000;
    // One call and its result. y is empty for LN, which has one argument, and places is used for
    // ROUND and TRUNC.
    struct row {
        std::string x, y, out;
        int32_t places = 0;
    };
    std::vector<row> rounds, truncs, lns, logs, powers;
    within([&](pei_context *) {
        for (int i = 0; i < rows; ++i) {
            // ROUND and TRUNC get negative arguments about half the time. The logarithm arguments
            // below stay positive.
            const std::string sign = random() % 2 ? "-" : "";
            row r{stored(sign + number(1 + static_cast<int>(random() % 38), -40, 10)), "", ""};
            // Gives -20 to 39 places, so rounding falls far left of the point, inside the digits
            // and beyond the last of them.
            r.places = static_cast<int32_t>(random() % 60) - 20;
            r.out = call(pesrnd, {N(r.x), I(r.places)}, 'n').value.text;
            // The row is copied into the list, then r is used again, so TRUNC is tested on the
            // same argument and places as ROUND.
            rounds.push_back(r);
            r.out = call(pestru, {N(r.x), I(r.places)}, 'n').value.text;
            truncs.push_back(r);
            row l{stored(number(1 + static_cast<int>(random() % 38), -30, 30)), "", ""};
            l.out = call(pesln, {N(l.x)}, 'n').value.text;
            lns.push_back(l);
            row g{stored(number(1 + static_cast<int>(random() % 20), -5, 5)),
                  stored(number(1 + static_cast<int>(random() % 38), -30, 30)), ""};
            const outcome go = call(peslog, {N(g.x), N(g.y)}, 'n');
            // Calls that record an error are left out: a base of exactly 1, for example, has no
            // logarithm. The count at the end shows that few rows go this way.
            if (!go.error) {
                g.out = go.value.text;
                logs.push_back(g);
            }
            // Base and exponent are kept small, up to 10 and 4 digits, because larger ones would
            // leave the number format's range in most rows and be dropped.
            row p{stored(number(1 + static_cast<int>(random() % 10), -3, 1)),
                  stored(number(1 + static_cast<int>(random() % 4), -3, 0)), ""};
            // About half the exponents become whole numbers from -20 to 19, which brings in
            // negative and zero exponents that number can't make.
            if (random() % 2)
                p.y = std::to_string(static_cast<int>(random() % 40) - 20);
            const outcome po = call(pespow, {N(p.x), N(p.y)}, 'n');
            // Results below the number format's range are zero here and exact in PostgreSQL.
            if (!po.error && po.value.text != "0") {
                p.out = po.value.text;
                powers.push_back(p);
            }
        }
    });
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    // Writes the rows as the inside of one VALUES list, so ten thousand results are compared by a
    // single query. With places the second column is the number of places; otherwise it is y, or 0
    // where the function has one argument.
    auto values = [](const std::vector<row> &rs, bool with_places, int scale = 80) {
        std::string v;
        for (const row &r : rs) {
            v += v.empty() ? "(" : ",(";
            // A scale makes PostgreSQL's ln, log and power carry as many decimals at least:
            // powers need 300, enough for the smallest number ours holds.
            const std::string type =
                with_places ? "::numeric" : "::numeric(" + std::to_string(scale + 100) + "," + std::to_string(scale) + ")";
            // For the default scale the type is numeric(180,80): 80 decimals and 100 digits before
            // the point. For powers it is numeric(400,300).
            v += r.x + type + "," + (with_places ? std::to_string(r.places) : (r.y.empty() ? "0" : r.y + type)) + "," +
                 r.out + "::numeric)";
        }
        return v;
    };
    // Counts the rows where PostgreSQL disagrees, so "0" is the passing answer. If the statement
    // itself fails, the error text comes back and the comparison fails too.
    EXPECT_EQ(pg_scalar(pg.get(), "select count(*) from (values " + values(rounds, true) +
                                      ") t(x,p,o) where round(x,p) <> o"),
              "0");
    EXPECT_EQ(pg_scalar(pg.get(), "select count(*) from (values " + values(truncs, true) +
                                      ") t(x,p,o) where trunc(x,p) <> o"),
              "0");
    // PostgreSQL's value rounded to the digits a number keeps: 38, or 37 when the leading
    // digit stands alone in its base-100 digit (an even decimal exponent).
    const std::string close =
        " o <> (select case when v = 0 then 0 else round(v, (case when mod(e, 2) = 0 then 37 else 38 end) - 1 - e) end"
        " from (select case when v = 0 then 0 else floor(log(10::numeric, abs(v)))::int end e) d)";
    // close is the condition for a row that differs, with e as the decimal exponent of the leading
    // digit. For v = 12.5, e is 1, the digits pair up, and v is rounded to 38 - 1 - 1 = 36
    // decimals. For v = 5, e is 0, the 5 stands alone, and 37 - 1 - 0 gives 36 as well.
    EXPECT_EQ(pg_scalar(pg.get(), "select count(*) from (select ln(x) v, o from (values " + values(lns, false) +
                                      ") t(x,y,o)) s where" + close),
              "0");
    EXPECT_EQ(pg_scalar(pg.get(), "select count(*) from (select log(x, y) v, o from (values " + values(logs, false) +
                                      ") t(x,y,o)) s where" + close),
              "0");
    EXPECT_EQ(pg_scalar(pg.get(), "select count(*) from (select power(x, y) v, o from (values " +
                                      values(powers, false, 300) + ") t(x,y,o)) s where" + close),
              "0");
    // Rows with errors, and powers that came out as zero, were skipped above. These floors keep
    // the comparisons from passing on nearly empty lists.
    EXPECT_GT(logs.size(), 9000u);
    EXPECT_GT(powers.size(), 8000u);
}

// Builds the internal date by hand, so the tests don't lean on the conversions they check. The
// fields aren't validated, and the eighth byte stays 0.
cell date_cell(int year, int month, int day, int hour, int minute, int second)
{
    cell c;
    c.kind = 'd';
    const int16_t y = static_cast<int16_t>(year);
    std::memcpy(c.date, &y, 2);
    c.date[2] = static_cast<uint8_t>(month);
    c.date[3] = static_cast<uint8_t>(day);
    c.date[4] = static_cast<uint8_t>(hour);
    c.date[5] = static_cast<uint8_t>(minute);
    c.date[6] = static_cast<uint8_t>(second);
    return c;
}

// TO_CHAR of dates and TO_DATE of its text over random dates, against PostgreSQL's to_char and
// to_timestamp with the same format. Years stay in 2000 to 2069, where PostgreSQL's reading
// of YY (the year nearest 2020) and ours (the current century) agree.
TEST_F(Builtins, DateConversionsAgreeWithPostgres)
{
    // Each random date goes to text and back through our handlers inside the run, and the pairs of
    // date and text are then judged by PostgreSQL in both directions with one query.
    std::mt19937 random(1100);
    const std::string format = "DD-MON-YY HH24:MI:SS";
    std::string values;
    int rows = 0;
    within([&](pei_context *) {
        for (int i = 0; i < 10000; ++i) {
            const int year = 2000 + static_cast<int>(random() % 70), month = 1 + static_cast<int>(random() % 12);
            // Days stop at 28 so that each month has them and no invalid date is made.
            const int day = 1 + static_cast<int>(random() % 28), hour = static_cast<int>(random() % 24);
            const int minute = static_cast<int>(random() % 60), second = static_cast<int>(random() % 60);
            const outcome text = call(pesd2c, {date_cell(year, month, day, hour, minute, second), C(format), C("NLS_DATE_LANGUAGE=AMERICAN")}, 'c');
            // ASSERT returns from the lambda here, not from the test, so a failure ends the loop
            // and the checks after the run still happen.
            ASSERT_TRUE(text.stored && !text.value.null) << text.show();
            const outcome back = call(pesc2d, {C(text.value.text), C(format), C("NLS_DATE_LANGUAGE=AMERICAN")}, 'd');
            ASSERT_TRUE(back.stored && !back.value.null) << back.show();
            // Compares the seven bytes that hold date and time and leaves the eighth out.
            EXPECT_EQ(std::memcmp(back.value.date, date_cell(year, month, day, hour, minute, second).date, 7), 0);
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
            // Adds one row holding the date in PostgreSQL's own notation and the text our TO_CHAR
            // made from it.
            values += std::string(values.empty() ? "" : ",") + "('" + stamp + "'::timestamp," + quoted(text.value.text) + ")";
            ++rows;
        }
    });
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    // A row counts as wrong if PostgreSQL writes the date differently or reads our text as a
    // different moment.
    EXPECT_EQ(pg_scalar(pg.get(), "select count(*) from (values " + values + ") t(s, o) where to_char(s, '" + format +
                                      "') <> o or to_timestamp(o, '" + format + "')::timestamp <> s"),
              "0");
    // Shows that the loop was not cut short: a smaller list would still give zero differences.
    EXPECT_EQ(rows, 10000);
}

TEST_F(Builtins, ConversionCasesAndTheFixedDate)
{
    within([&](pei_context *) {
        // PostgreSQL's to_char(5, '999') keeps the leading blanks: '  5'.
        EXPECT_EQ(call(pesn2c, {N("5"), C("999"), C("NLS_NUMERIC_CHARACTERS='.,'")}, 'c').show(), "'5'");
        // An empty format gives null without looking at the settings text, which is no valid
        // setting here.
        EXPECT_EQ(call(pesn2c, {N("5"), C(""), C("x")}, 'c').show(), "null");
        EXPECT_EQ(call(pesn2c, {N("5"), C("999"), C("NLS_CURRENCY=x")}, 'c').show(), "error 6502");
        // The reading stops at the x: the error is recorded and the 12 read so far is stored. The
        // next line shows that the same format reads "12" without an error.
        EXPECT_EQ(call(pesc2n, {C("12x"), C("99"), C("")}, 'n').show(), "error 6502 0.12e2");
        EXPECT_EQ(call(pesc2n, {C("12"), C("99"), C("")}, 'n').show(), "0.12e2");
        EXPECT_EQ(call(pesd2c, {date_cell(2024, 2, 29, 0, 0, 0), C(""), C("NLS_DATE_LANGUAGE=AMERICAN")}, 'c').show(), "null");
        // The language name in the settings text is checked as well: an unknown one records the
        // error and stores no result.
        EXPECT_EQ(call(pesd2c, {date_cell(2024, 2, 29, 0, 0, 0), C("DD-MON-YYYY"), C("NLS_DATE_LANGUAGE=KLINGON")}, 'c').show(),
                  "error 6502");
        // An empty format reads the default DD-MON-YY.
        const outcome d = call(pesc2d, {C("29-FEB-24"), C(""), C("NLS_DATE_LANGUAGE=AMERICAN")}, 'd');
        EXPECT_EQ(std::memcmp(d.value.date, date_cell(2024, 2, 29, 0, 0, 0).date, 7), 0) << d.show();
        // A failed reading leaves the next conversion with the session's own settings.
        EXPECT_NE(call(pesc2d, {C("31-FEB-24"), C("DD-MON-YY"), C("NLS_DATE_LANGUAGE=AMERICAN")}, 'd').error, 0u);
        EXPECT_EQ(call(pesd2c, {date_cell(2024, 2, 29, 0, 0, 0), C("DD-MON-YYYY"), C("NLS_DATE_LANGUAGE=AMERICAN")}, 'c').show(),
                  "'29-FEB-2024'");
    });
    // SYSDATE answers the date the host fixed.
    const outcome fixed_date = [&] {
        // The date is passed as two words because psiifd takes the eight bytes of the internal
        // form that way.
        const cell d = date_cell(1999, 12, 31, 23, 59, 58);
        uint32_t words[2];
        std::memcpy(words, d.date, 8);
        EXPECT_EQ(psiifd(&kinst, words), 1);
        outcome o;
        // The outcome is assigned to a variable outside the run. It holds the date's bytes
        // themselves, so it can be compared after the context is gone.
        within([&](pei_context *) { o = call(pessdt, {}, 'd'); });
        return o;
    }();
    EXPECT_EQ(std::memcmp(fixed_date.value.date, date_cell(1999, 12, 31, 23, 59, 58).date, 8), 0);
    // Two zero words take the fixed date away again, so that SYSDATE goes back to the clock, which
    // the year check below shows.
    const uint32_t none[2] = {0, 0};
    psiifd(&kinst, none);
    within([&](pei_context *) {
        // The exact time can't be foretold, so the check is a lower bound on the year.
        const outcome now = call(pessdt, {}, 'd');
        int16_t year;
        std::memcpy(&year, now.value.date, 2);
        EXPECT_GE(year, 2024);
    });
}

TEST_F(Builtins, LabelsCompareFalseAndBoundToZeros)
{
    // Equality of a label with itself is false, yet a null operand still gives null. One label
    // alone is its own lower bound; the upper bound of two equal labels comes back as 20 zero
    // bytes, as long as the label; and a null between two labels makes the bound null.
    const std::string label(20, 'L');
    within([&](pei_context *) {
        EXPECT_EQ(call(peszeq, {C(label), C(label)}, 'i').show(), "0");
        EXPECT_EQ(call(peszge, {C(label), NC}, 'i').show(), "null");
        EXPECT_EQ(call(pesglb, {C(label)}, 'c').value.text, label);
        EXPECT_EQ(call(peslub, {C(label), C(label)}, 'c').value.text, std::string(20, '\0'));
        EXPECT_EQ(call(pesglb, {C(label), NC, C(label)}, 'c').show(), "null");
    });
}

// STANDARD's routine vector as a host places it, reached through ICAL from m-code.
TEST_F(Builtins, MCodeReachesTheHandlersThroughItsInterfaceTable)
{
    // The vector ends with a null entry. Its first routine is pesist, which the m-code below calls
    // as routine 1.
    static void *const standard[] = {reinterpret_cast<void *>(pesist), reinterpret_cast<void *>(pessub),
                                     reinterpret_cast<void *>(pesupp), nullptr};
    // Entry 0 is left blank and STANDARD is registered as number 1, the second operand of the
    // m-code's first ICAL. The array is local to the test, so the process must let go of it before
    // the test ends.
    psi_interface_routine interfaces[2] = {};
    ectx.process->interfaces1 = interfaces;
    ectx.process->interface_count1 = 2;
    ASSERT_EQ(psiscp(&ectx, 1, 0, "STANDARD", "SYS", const_cast<void **>(standard)), 0);
    std::vector<std::string> seen;
    body = [&](pei_context *) {};
    // Receives the address of the argument slots, takes the cell's address from the first one and
    // the integer from offset 4 of that cell. The unary plus turns the lambda into a plain
    // function pointer, which is why it can capture nothing and writes through self.
    callbacks[10] = reinterpret_cast<psi_host_callback>(+[](pei_context *ictx, uint32_t, uint32_t, uint8_t *args) -> intptr_t {
        uint32_t cell;
        std::memcpy(&cell, args, 4);
        const uint8_t *p = pmc_at(ictx, cell, 8);
        int32_t v;
        std::memcpy(&v, p + 4, 4);
        self->seen_integer = v;
        return 0;
    });
    std::string error;
    // The unit puts the cells of 'abcabc', 'bc', -1 and 1 into FP[4] to FP[16] and calls routine 1
    // with five slots, the fifth, FP[20], being the result. It then hands the result to the host
    // callback. Searching from the end, the "bc" at position 5 is found, so 5 is expected.
    pl_library_unit *unit = mcasm::assemble(&ectx, ".char s 'abcabc'\n.char t 'bc'\n.int m1 -1\n.int one 1\n.int four 4\n"
                                                   "main:\nENTER 256, 0\n"
                                                   "MOVA =s, FP[4]\nMOVA =t, FP[8]\nMOVA =m1, FP[12]\nMOVA =one, FP[16]\n"
                                                   "ICAL 0, 1, 1, 5\n"
                                                   "MOVM FP[20], =four, FP[4]\nICAL 0, 0, 1, 1\nRET\n.entry main\n",
                                            error);
    ASSERT_EQ(error, "");
    static char name[] = "STANDARD", owner[] = "SYS";
    // The unit takes the name and owner STANDARD was registered under above. They are static
    // arrays because the unit keeps the pointers.
    unit->name = name;
    unit->owner = owner;
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), PEI_FINISHED);
    peidcs(&ectx, ictx);
    EXPECT_EQ(seen_integer, 5);
    // The names and the table are taken out again because the process and the unit reach past this
    // function, while interfaces ends with it.
    unit->name = unit->owner = nullptr;
    ectx.process->interfaces1 = nullptr;
    ectx.process->interface_count1 = 0;
}

// ---- The file package

// The test host's check: a location must be one of its folders (after resolving links) and
// the name a plain name; a name that is a link must lead into the same folder.
std::vector<std::string> *allowed_folders;
// Answers 1 to allow and 0 to refuse. It is a plain callback without a fixture, so the list of
// folders reaches it through the global above, which FilePackage's SetUp fills.
intptr_t allow_file(psi_engine_context *, const char *location, uint32_t location_length, const char *name,
                    uint32_t name_length)
{
    // Both texts arrive with a length and are copied, since realpath needs them ended by a zero
    // byte.
    const std::string dir(location, location_length), file(name, name_length);
    // The name must be one step inside the folder. A slash, or the names "." and "..", would let
    // it lead elsewhere however well the folder was checked.
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..")
        return 0;
    char real[PATH_MAX];
    // Resolves links and ".." in the folder, so dir/.. is judged by where it really leads. A
    // folder that doesn't exist fails here and is refused.
    if (!realpath(dir.c_str(), real))
        return 0;
    bool inside = false;
    for (const std::string &a : *allowed_folders) {
        char allowed[PATH_MAX];
        // The resolved folder must be equal to an allowed one, not merely lie under it, so dir/sub
        // is refused. The allowed folder is resolved too, in case the temporary folder itself is
        // reached through a link.
        inside |= realpath(a.c_str(), allowed) && std::string(real) == allowed;
    }
    if (!inside)
        return 0;
    char target[PATH_MAX];
    const std::string path = std::string(real) + "/" + file;
    // For a name that exists, the resolved path must be the path itself. out-link resolves to
    // /etc/hostname, which differs, and is refused.
    if (realpath(path.c_str(), target))
        return std::string(target) == path;
    return 1;   // a file still to be made
}

struct FilePackage : Builtins {
    // Has to be declared before folders, because members are set up in this order and folders
    // takes its first entry from it.
    TemporaryFolder folder{"builtins-files"};
    std::vector<std::string> folders{folder.str()};
    void SetUp() override
    {
        Builtins::SetUp();
        allowed_folders = &folders;
        // Slot 11 is the check the file package asks before it opens a file. The cast goes through
        // void * because allow_file has its own parameter list.
        callbacks[11] = reinterpret_cast<psi_host_callback>(reinterpret_cast<void *>(allow_file));
    }
    // An operation's status, and its handle or line when it has one.
    struct answer {
        // 0 when the operation succeeded. The tests below show the other numbers in use, such as 3
        // for a bad handle and 8 for the end of the file.
        int32_t status;
        outcome out;
    };
    answer open(const std::string &dir, const std::string &name, const std::string &mode)
    {
        // The five slots are status, folder, name, mode and handle. The first and last go in as
        // nulls, and the handler points them at its answers. No extra slot is needed because
        // answers come back in the arguments' own places.
        const std::vector<uint32_t> after = invoke(pifopn, {NI, C(dir), C(name), C(mode), NI}, 0);
        return {read(after[0], 'i').value.integer, read(after[4], 'i')};
    }
    int32_t op(pmc_builtin f, const std::vector<cell> &args)
    {
        // The status has the first position, so a null is put in front of the operation's own
        // arguments.
        std::vector<cell> all{NI};
        all.insert(all.end(), args.begin(), args.end());
        return read(invoke(f, all, 0)[0], 'i').value.integer;
    }
    answer get_line(int32_t handle, int32_t maximum)
    {
        // The slots are status, handle, line and the longest line wanted; the line comes back in
        // the third.
        const std::vector<uint32_t> after = invoke(pifrdl, {NI, I(handle), NC, I(maximum)}, 0);
        return {read(after[0], 'i').value.integer, read(after[2], 'c')};
    }
};

// Writes a file through the package, checks its bytes with cmp, and then reads it back. It goes
// through the limits on the way: a null text, newline counts above one and below zero, a line
// longer than asked for, an empty line and a last line without a newline.
TEST_F(FilePackage, WrittenFilesHoldTheTextAndReadBackLineByLine)
{
    const std::string dir = folder.str();
    within([&](pei_context *) {
        const answer w = open(dir, "out.txt", "w");
        ASSERT_EQ(w.status, 0);
        const int32_t h = w.out.value.integer;
        EXPECT_EQ(op(pifwrt, {I(h), C("first line")}), 0);
        EXPECT_EQ(op(pifnwl, {I(h), I(1)}), 0);
        // A null text is accepted and writes nothing; the expected file has no trace of it.
        EXPECT_EQ(op(pifwrt, {I(h), NC}), 0);
        EXPECT_EQ(op(pifwrt, {I(h), C("twelve bytes")}), 0);
        EXPECT_EQ(op(pifnwl, {I(h), I(2)}), 0);
        // A negative count of newlines is accepted and writes none, so the text has just the two
        // from the line before.
        EXPECT_EQ(op(pifnwl, {I(h), I(-3)}), 0);
        EXPECT_EQ(op(pifflu, {I(h)}), 0);
        // Status 4, since this stream was opened for writing. The read stream below gives the same
        // answer to a write and a flush.
        EXPECT_EQ(op(pifrdl, {I(h), NC, I(10)}), 4);
        EXPECT_EQ(op(pifcls, {I(h)}), 0);
        // The first close gave the handle back, so a second one finds it invalid.
        EXPECT_EQ(op(pifcls, {I(h)}), 3);
        // Appending goes on behind what is there.
        const answer a = open(dir, "out.txt", "A");
        // The mode was given as a capital A, so case doesn't matter there. This text has no
        // newline and becomes the unfinished last line that is read later.
        EXPECT_EQ(op(pifwrt, {I(a.out.value.integer), C("end")}), 0);
        EXPECT_EQ(op(pifcla, {}), 0);
    });
    {
        // The block ends the stream's life, which writes the file out before cmp opens it.
        std::ofstream expected(folder.file("expected.txt"), std::ios::binary);
        expected << "first line\ntwelve bytes\n\nend";
    }
    EXPECT_EQ(std::system(("cmp -s " + folder.file("out.txt") + " " + folder.file("expected.txt")).c_str()), 0);
    within([&](pei_context *) {
        const answer r = open(dir, "out.txt", "r");
        ASSERT_EQ(r.status, 0);
        const int32_t h = r.out.value.integer;
        const answer first = get_line(h, 100);
        EXPECT_EQ(first.status, 0);
        EXPECT_EQ(first.out.value.text, "first line");
        // The line has 12 bytes and 10 are allowed: status 9 and the first ten. The next read
        // gives the empty line, so the leftover "es" was skipped and doesn't come back as a line
        // of its own.
        const answer cut = get_line(h, 10);
        EXPECT_EQ(cut.status, 9);
        EXPECT_EQ(cut.out.value.text, "twelve byt");
        const answer empty = get_line(h, 10);
        // An empty line is status 0 with a stored empty text, which tells it from the end of the
        // file: that has the same text but status 8.
        EXPECT_EQ(empty.status, 0);
        EXPECT_EQ(empty.out.show(), "''");
        EXPECT_EQ(op(pifwrt, {I(h), C("x")}), 4);
        EXPECT_EQ(op(pifflu, {I(h)}), 4);
        // Suspended, the stream opens again where the reading stopped.
        pifsus(&ectx);
        const answer last = get_line(h, 10);
        // The last line has no newline and still reads with status 0; the end of the file is
        // reported by the read after it.
        EXPECT_EQ(last.status, 0);
        EXPECT_EQ(last.out.value.text, "end");
        const answer after = get_line(h, 10);
        EXPECT_EQ(after.status, 8);
        EXPECT_EQ(after.out.show(), "''");
        EXPECT_EQ(op(pifcls, {I(h)}), 0);
    });
}

// Goes through the package's limits: ten open files, handles 0 to 9 given out in order, and status
// 3 for a handle that is out of range, closed or null.
TEST_F(FilePackage, HandlesModesAndSlotsAnswerTheirStatuses)
{
    const std::string dir = folder.str();
    within([&](pei_context *) {
        for (int i = 0; i < 10; ++i) {
            const answer a = open(dir, "f" + std::to_string(i), "w");
            EXPECT_EQ(a.status, 0);
            EXPECT_EQ(a.out.value.integer, i);
        }
        const answer eleventh = open(dir, "f10", "w");
        // The eleventh open is refused with the same status as a missing file, and its handle is a
        // null and not a number that could be mistaken for one.
        EXPECT_EQ(eleventh.status, 4);
        EXPECT_TRUE(eleventh.out.value.null);
        EXPECT_EQ(op(pifcla, {}), 0);
        EXPECT_EQ(open(dir, "f", "x").status, 2);
        // Folder and mode are both wrong here, and the answer is the folder's 1, so the host is
        // asked before the mode is judged. The line before has a good folder and gets the mode's
        // 2.
        EXPECT_EQ(open("/", "f", "x").status, 1);
        EXPECT_EQ(open(dir, "missing", "r").status, 4);
        for (int32_t bad : {10, -1, 3})
            EXPECT_EQ(op(pifcls, {I(bad)}), 3) << bad;
        EXPECT_EQ(op(pifcls, {NI}), 3);
        EXPECT_EQ(op(pifrdl, {I(0), NC, I(5)}), 3);
    });
}

// Tries the ways out of the allowed folder, and each gets status 1: ".." as a name, a slash in the
// name, a subfolder, the parent folder, a link to a file and a link to a folder. One plain name
// shows that the folder itself still works.
TEST_F(FilePackage, TheHostDecidesWhichFilesMayBeOpened)
{
    const std::string dir = folder.str();
    std::filesystem::create_directory(folder.path() / "sub");
    std::filesystem::create_symlink("/etc/hostname", folder.path() / "out-link");
    std::filesystem::create_symlink("/etc", folder.path() / "dir-link");
    within([&](pei_context *) {
        EXPECT_EQ(open(dir, "..", "r").status, 1);
        EXPECT_EQ(open(dir, "../x", "w").status, 1);
        EXPECT_EQ(open(dir + "/sub", "x", "w").status, 1);
        EXPECT_EQ(open(dir + "/..", "x", "w").status, 1);
        EXPECT_EQ(open(dir, "out-link", "r").status, 1);
        // hostname exists and is a plain name, but the folder resolves to /etc, which is not on
        // the list.
        EXPECT_EQ(open(dir + "/dir-link", "hostname", "r").status, 1);
        EXPECT_EQ(open(dir, "inside", "w").status, 0);
        EXPECT_EQ(op(pifcla, {}), 0);
    });
    // Without the host's check no file is allowed.
    callbacks[11] = nullptr;
    // The same open succeeded above with the check in place, so the status 1 comes from the empty
    // slot alone.
    within([&](pei_context *) { EXPECT_EQ(open(dir, "inside", "w").status, 1); });
}

TEST_F(FilePackage, AWriteLostAtASuspensionIsReported)
{
    // The host's check reads this same vector through its global pointer, so the new folder counts
    // at once.
    folders.push_back("/dev");
    within([&](pei_context *) {
        // The device takes every write into the stream's buffer and fails when it is written out.
        answer a = open("/dev", "full", "w");
        ASSERT_EQ(a.status, 0);
        // Succeeds because the text is still in the buffer. The loss happens in pifsus on the next
        // line, where there is no caller to tell.
        EXPECT_EQ(op(pifwrt, {I(a.out.value.integer), C("lost")}), 0);
        pifsus(&ectx);
        // The next operation on the handle reports the loss. Its own text isn't taken, since the
        // flush that follows has nothing to lose and answers 0.
        EXPECT_EQ(op(pifwrt, {I(a.out.value.integer), C("again")}), 6);
        // Reported once: the slot goes on.
        EXPECT_EQ(op(pifflu, {I(a.out.value.integer)}), 0);
        EXPECT_EQ(op(pifcls, {I(a.out.value.integer)}), 0);
        // Close and close all report a write the closing loses.
        a = open("/dev", "full", "w");
        EXPECT_EQ(op(pifwrt, {I(a.out.value.integer), C("lost")}), 0);
        // The close reports the lost text and gives the handle up all the same, as the 3 on the
        // next line shows. A caller must not try the close again.
        EXPECT_EQ(op(pifcls, {I(a.out.value.integer)}), 6);
        EXPECT_EQ(op(pifcls, {I(a.out.value.integer)}), 3);
        a = open("/dev", "full", "w");
        EXPECT_EQ(op(pifwrt, {I(a.out.value.integer), C("lost")}), 0);
        pifsus(&ectx);
        // The loss at the suspension was not reported yet, so closing all files has to report it.
        EXPECT_EQ(op(pifcla, {}), 6);
    });
}

// ---- Privilege-check statements

std::vector<std::string> *parsed_texts;
// What the parse slot answers. Tests set it to an error number to act as a database that refuses
// the statement.
intptr_t parse_answer;
// Counts the calls to the open, parse and close slots, so a test can show that a check needed no
// database work. Asking for the call handle isn't counted.
int host_calls;

// 77 is a marker. parse_slot compares it, which shows that the handle from this slot is the one
// passed on.
intptr_t call_handle_slot(psi_engine_context *, uint32_t, ...) { return 77; }
intptr_t open_slot(psi_engine_context *, uint32_t, ...)
{
    ++host_calls;
    return 0;
}
// Records each statement in place of a database. The text comes with a length, so it is copied by
// that length.
intptr_t parse_slot(psi_engine_context *, uint32_t, uint32_t handle, uint32_t, const char *text, uint32_t length)
{
    ++host_calls;
    // A wrong handle puts this phrase into the list, and the comparison of texts in the test then
    // fails with it in view.
    parsed_texts->push_back(handle == 77 ? std::string(text, length) : "wrong call handle");
    return parse_answer;
}
intptr_t close_slot(psi_engine_context *, uint32_t, ...)
{
    ++host_calls;
    return 0;
}

struct PrivilegeChecks : Builtins {
    std::vector<std::string> texts;
    void SetUp() override
    {
        Builtins::SetUp();
        // These globals serve plain callbacks and outlive a test, so each SetUp puts them back to
        // a known state.
        parsed_texts = &texts;
        parse_answer = 0;
        host_calls = 0;
        callbacks[3] = call_handle_slot;
        callbacks[28] = open_slot;
        // parse_slot has named parameters instead of the general slot form, so it is wrapped; the
        // neighbours have the general form and go in directly.
        callbacks[34] = psi_slot_of<&parse_slot>();
        callbacks[29] = close_slot;
    }
    // Makes a tree list holding the nodes in the order given. No nodes give a null list.
    lis_cell *list(std::initializer_list<uint32_t> nodes)
    {
        auto *cells = static_cast<lis_cell_store *>(ectx.list_cells);
        lis_cell *l = nullptr;
        // Each new cell goes in front of the list so far, so the nodes are taken from last to
        // first.
        for (auto it = std::rbegin(nodes); it != std::rend(nodes); ++it)
            l = lis_new_value_cell(&ectx, cells, *it, l);
        return l;
    }
    // Table T of OWNER with columns A, B, C (two declarations: A, B and C), made by CREATE, or
    // declared as a variable of the table's type when `declared`.
    pl_library_unit *table(const char *owner, bool declared = false)
    {
        static char name[] = "T";
        pl_library_unit *unit = new_unit(name, 2);
        // The pointer itself is kept, so the owner's text must live as long as the unit is in use.
        unit->owner = const_cast<char *>(owner);
        EXPECT_EQ(raised([&] {
                      // Both shapes hang the same Q_TABLE under the unit's root: through
                      // Q_CREATE's A_EXP, or through a declaration list whose variable has the
                      // table as its type. The statements must come out alike from either.
                      const uint32_t root = node(unit, D_COMP_U), tab = node(unit, Q_TABLE);
                      uint32_t vars[2];
                      // A and B share one declaration and C has its own, so a column's number has
                      // to be counted across declarations, not within one.
                      const std::vector<std::vector<const char *>> groups = {{"A", "B"}, {"C"}};
                      for (int g = 0; g < 2; ++g) {
                          const uint32_t var = node(unit, D_VAR), ids = node(unit, DS_ID);
                          lis_cell *columns = nullptr;
                          auto *cells = static_cast<lis_cell_store *>(ectx.list_cells);
                          for (auto it = groups[g].rbegin(); it != groups[g].rend(); ++it) {
                              const uint32_t di = node(unit, DI_VAR);
                              pip_store_tx(&ectx, &pl_diana, di, L_SYMREP, *it);
                              columns = lis_new_value_cell(&ectx, cells, di, columns);
                          }
                          pip_store_ls(&ectx, &pl_diana, ids, AS_LIST, columns);
                          pip_store_nd(&ectx, &pl_diana, var, AS_ID, ids);
                          vars[g] = var;
                      }
                      pip_store_ls(&ectx, &pl_diana, tab, AS_LIST, list({vars[0], vars[1]}));
                      if (declared) {
                          const uint32_t decl = node(unit, D_DECL), items = node(unit, DS_ITEM), v = node(unit, D_VAR);
                          pip_store_nd(&ectx, &pl_diana, v, A_TYPE_S, tab);
                          pip_store_ls(&ectx, &pl_diana, items, AS_LIST, list({v}));
                          pip_store_nd(&ectx, &pl_diana, decl, AS_ITEM, items);
                          pip_store_nd(&ectx, &pl_diana, root, A_UNIT_B, decl);
                      } else {
                          const uint32_t create = node(unit, Q_CREATE);
                          pip_store_nd(&ectx, &pl_diana, create, A_EXP, tab);
                          pip_store_nd(&ectx, &pl_diana, root, A_UNIT_B, create);
                      }
                      // Writes the root's node number at the start of this part of the unit, where
                      // the tree is entered. A unit without a tree gives 60504 in the tests below.
                      std::memcpy(pkdlrf(&ectx, unit, PK_SET_DIANA, PL_UDP)->data, &root, 4);
                  }),
                  0);
        return unit;
    }
};

// Dummy binds become PostgreSQL's numbered parameters.
std::string numbered(const std::string &text)
{
    std::string out;
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Each ":d" takes the next number, so "VALUES (:d,:d)" becomes "VALUES ($1,$2)".
        if (text.compare(i, 2, ":d") == 0) {
            out += "$" + std::to_string(++n);
            // Skips the d; the loop itself steps past the colon.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// First checks the texts made for each kind of privilege, from both tree shapes. Then it has
// PostgreSQL and SQLite prepare them against a real table, which proves syntax and names without
// running anything.
TEST_F(PrivilegeChecks, StatementsNameTheColumnsAndPrepareInRealDatabases)
{
    // Bit 0 stands for ROWLABEL and bits 1 to 3 for A, B and C. So 0x05 is ROWLABEL and B, 0x02 is
    // A, and 0x0e is the three columns A, B and C.
    const uint8_t insert_bits[] = {0x05}, update_bits[] = {0x02}, all_bits[] = {0x0e};
    for (bool declared : {false, true}) {
        texts.clear();
        pl_library_unit *unit = table("U", declared);
        // The last argument picks the statement: 64 gives INSERT, 1024 UPDATE, 8 DELETE and 512
        // SELECT. The last two name no columns and take no bits.
        EXPECT_EQ(pssgpr(&ectx, 0, unit, insert_bits, 64), 0);
        EXPECT_EQ(pssgpr(&ectx, 0, unit, update_bits, 1024), 0);
        EXPECT_EQ(pssgpr(&ectx, 0, unit, all_bits, 1024), 0);
        EXPECT_EQ(pssgpr(&ectx, 0, unit, nullptr, 8), 0);
        EXPECT_EQ(pssgpr(&ectx, 0, unit, nullptr, 512), 0);
        EXPECT_EQ(texts, (std::vector<std::string>{"INSERT INTO U.T (ROWLABEL,B) VALUES (:d,:d)", "UPDATE U.T SET A=:d",
                                                   "UPDATE U.T SET A=:d,B=:d,C=:d", "DELETE FROM U.T",
                                                   "SELECT 1 FROM U.T"}))
            << declared;
    }
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto exec = [&](const std::string &sql) {
        PGresult *r = PQexec(pg.get(), sql.c_str());
        const std::string out = PQresultStatus(r) == PGRES_COMMAND_OK ? "ok" : PQresultErrorMessage(r);
        PQclear(r);
        return out;
    };
    // The schema lives in a transaction that is rolled back: the test server may be shared with a
    // copy of the suite from another build tree, whose schema of the same name waits for this one.
    ASSERT_EQ(exec("begin"), "ok");
    // Clears a schema left behind by an earlier run, inside the same transaction.
    ASSERT_EQ(exec("drop schema if exists u cascade"), "ok");
    ASSERT_EQ(exec("create schema u"), "ok");
    ASSERT_EQ(exec("create table u.t (rowlabel integer, a integer, b integer, c integer)"), "ok");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // SQLite has no schemas of its own making, so a second memory database attached as U lets the
    // name U.T resolve.
    ASSERT_EQ(sqlite3_exec(db, "attach ':memory:' as U; create table U.T (ROWLABEL, A, B, C)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    int k = 0;
    for (const std::string &text : texts) {
        // Each prepared statement needs its own name in the session, hence the counter. PostgreSQL
        // folds the unquoted U.T to u.t, the table made above.
        EXPECT_EQ(exec("prepare check" + std::to_string(++k) + " as " + numbered(text)), "ok") << text;
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr), SQLITE_OK) << text << sqlite3_errmsg(db);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    // PostgreSQL undoes table and schema creation with the transaction, so nothing stays on the
    // server.
    exec("rollback");
}

TEST_F(PrivilegeChecks, AnswersOwnersAndShapes)
{
    const uint8_t bits[] = {0x02};
    // An owner of PUBLIC and an empty owner both leave the table name without a prefix.
    EXPECT_EQ(pssgpr(&ectx, 0, table("PUBLIC"), bits, 1024), 0);
    EXPECT_EQ(pssgpr(&ectx, 0, table(""), nullptr, 8), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"UPDATE T SET A=:d", "DELETE FROM T"}));
    // Nothing to check: no call at all.
    host_calls = 0;
    // A privilege without a statement of its own, and an insert with no column bits, answer 0 at
    // once. The zero calls below show that the database isn't asked.
    EXPECT_EQ(pssgpr(&ectx, 0, table("U"), bits, 4096), 0);
    EXPECT_EQ(pssgpr(&ectx, 0, table("U"), nullptr, 64), 0);
    EXPECT_EQ(host_calls, 0);
    parse_answer = 1031;
    // The parse error decides the answer: 1031 gives 1 and 942 gives 2, while a statement that
    // parses gives 0.
    EXPECT_EQ(pssgpr(&ectx, 0, table("U"), nullptr, 8), 1);
    parse_answer = 942;
    EXPECT_EQ(pssgpr(&ectx, 0, table("U"), nullptr, 8), 2);
    parse_answer = 0;
    // Bits that are present but name no column stop with 60513, unlike the null pointer above,
    // which means there is nothing to check.
    const uint8_t none[] = {0};
    EXPECT_EQ(internal([&] { pssgpr(&ectx, 0, table("U"), none, 64); }), 60513);
    EXPECT_EQ(internal([&] { pssgpr(&ectx, 0, table("U"), nullptr, 2); }), 60512);
    EXPECT_EQ(internal([&] { pssgpr(&ectx, 0, new_unit("X", 2), bits, 64); }), 60504);
    // An owner of 160 letters is more than the statement takes, and the call stops with 60515
    // instead of cutting the name.
    std::string long_owner(160, 'O');
    EXPECT_EQ(internal([&] { pssgpr(&ectx, 0, table(long_owner.c_str()), nullptr, 8); }), 60515);
}

// ---- Flat unit files

TEST_F(Builtins, UnitFileNamesTakeTheEightThreeForm)
{
    // The name is cut to 8 characters and the extension to 3, and backslashes become slashes. An
    // extension in the name is used if none is given: ABCDEFGHIJ.SQLX becomes ABCDEFGH.SQL. A
    // given one replaces it: A.B with "longer" becomes A.lon. Without a name, the eight characters
    // "DECLARE " stand in.
    struct {
        const char *directory, *name, *extension, *want;
    } cases[] = {
        {"D:\\X\\", "ABCDEFGHIJ.SQLX", nullptr, "D:/X/ABCDEFGH.SQL"},
        {"dir/", "UNIT", "exs", "dir/UNIT.exs"},
        {"", nullptr, nullptr, "DECLARE ."},
        {"", "A.B", "longer", "A.lon"},
    };
    for (const auto &c : cases) {
        char out[64];
        ASSERT_EQ(pssgfn(&ectx, out, sizeof out, c.directory, c.name, c.extension), 0) << c.want;
        EXPECT_STREQ(out, c.want);
    }
    // dir/NAME.ext needs 13 bytes with its terminator and gets 8. The call answers 1 and leaves
    // the buffer as zeros, so no cut path can be used by mistake.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(pssgfn(&ectx, small, sizeof small, "dir/", "NAME", "ext"), 1);
    EXPECT_EQ(std::string(small, sizeof small), std::string(8, '\0'));
    setenv("EXD", "from-env/", 1);
    char out[64];
    // With no directory given, the folder comes from the environment variable EXD.
    EXPECT_EQ(pssgfn(&ectx, out, sizeof out, nullptr, "U", "x"), 0);
    EXPECT_STREQ(out, "from-env/U.x");
    // The environment belongs to the whole test program, so the variable is taken out again.
    unsetenv("EXD");
}

// Has od print four-byte integers from the file, so the format is checked by a tool outside this
// program. The option -v stops od from replacing repeated lines by a star. A command that can't
// start gives an empty string, which no caller expects.
std::string od_words(const std::string &path, int skip, int bytes)
{
    const std::string command = "od -An -v -t d4 -j " + std::to_string(skip) + " -N " + std::to_string(bytes) + " " + path;
    FILE *p = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (p && std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    if (p)
        pclose(p);
    std::istringstream words(out);
    std::string w, joined;
    // Splits at any white space and joins with single blanks, so od's column widths and line
    // breaks don't matter.
    while (words >> w)
        joined += (joined.empty() ? "" : " ") + w;
    return joined;
}

TEST_F(Builtins, UnitFilesHoldTheirPartsAndTheirUnitsName)
{
    TemporaryFolder folder("builtins-units");
    const std::string dir = folder.str() + "/";
    const uint16_t halves[] = {1, 2, 65535};
    const int32_t words[] = {-1, 7, 123456};
    FILE *f = pssouf(&ectx, dir.c_str(), "ABCDEFGHIJ", "exs", 1);
    ASSERT_NE(f, nullptr);
    // Writes a record of three elements; the last argument tells their kind, here two-byte values.
    // Kind 29 has four-byte and kind 24 one-byte elements.
    EXPECT_EQ(pssupw(f, 3, halves, 25), 0);
    EXPECT_EQ(pssupw(f, 3, words, 29), 0);
    EXPECT_EQ(pssupw(f, 2, "xy", 24), 0);
    // A record without elements may have a null pointer; its count and kind are still written.
    EXPECT_EQ(pssupw(f, 0, nullptr, 29), 0);
    // Closing writes the buffered bytes out before od reads the file.
    std::fclose(f);
    const std::string path = folder.file("ABCDEFGH.exs");
    // The name record (10 bytes of name), then the parts' counts and kinds as od reads them.
    EXPECT_EQ(od_words(path, 0, 8), "10 8");
    // Offsets follow from the layout, 8 bytes of count and kind and then the data: the name record
    // ends at 8 + 10 = 18, the two-byte record at 18 + 8 + 6 = 32, the four-byte one at 32 + 8 +
    // 12 = 52, and the text at 52 + 8 + 2 = 62.
    EXPECT_EQ(od_words(path, 18, 8), "3 25");
    EXPECT_EQ(od_words(path, 32, 20), "3 29 -1 7 123456");
    EXPECT_EQ(od_words(path, 52, 8), "2 24");
    EXPECT_EQ(od_words(path, 62, 8), "0 29");
    // The last argument is 0 for reading. The first record read back below is the two-byte one, so
    // opening has already passed the name record.
    FILE *r = pssouf(&ectx, dir.c_str(), "ABCDEFGHIJ", "exs", 0);
    ASSERT_NE(r, nullptr);
    void *block = nullptr;
    uint32_t n = 0;
    // Returns the number of elements, not bytes: 3 for six bytes of data. raised encloses it
    // because a bad record ends the call with an internal error.
    EXPECT_EQ(raised([&] { n = pssupr(&ectx, r, &block); }), 0);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(std::memcmp(block, halves, sizeof halves), 0);
    EXPECT_EQ(raised([&] { n = pssupr(&ectx, r, &block); }), 0);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(std::memcmp(block, words, sizeof words), 0);
    EXPECT_EQ(raised([&] { n = pssupr(&ectx, r, &block); }), 0);
    EXPECT_EQ(std::string(static_cast<const char *>(block), n), "xy");
    EXPECT_EQ(raised([&] { n = pssupr(&ectx, r, &block); }), 0);
    // An empty record is a normal answer of 0, different from the end of the file, where the next
    // read stops with 60202.
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(internal([&] { pssupr(&ectx, r, &block); }), 60202);
    std::fclose(r);
    // Another unit whose name makes the same file name neither reads nor replaces it.
    EXPECT_EQ(pssouf(&ectx, dir.c_str(), "ABCDEFGHXY", "exs", 0), nullptr);
    // Both names are cut to ABCDEFGH, but the name record holds ABCDEFGHIJ in full. The open for
    // writing is refused too, and the unchanged record below shows that the file was not emptied.
    EXPECT_EQ(pssouf(&ectx, dir.c_str(), "ABCDEFGHXY", "exs", 1), nullptr);
    EXPECT_EQ(od_words(path, 18, 8), "3 25");
    // Records larger than the file or of an unknown kind are refused before a block is made.
    for (const std::string &bad : {std::string("\xe8\x03\0\0\x1d\0\0\0abcd", 12), std::string("\2\0\0\0\7\0\0\0ab", 10)}) {
        // The first record claims 1000 elements of kind 29, which is 4000 bytes, and four follow.
        // The second has kind 7 and two bytes. Each goes to its own nameless temporary file, read
        // from the start without a name record.
        FILE *c = tmpfile();
        std::fwrite(bad.data(), 1, bad.size(), c);
        std::rewind(c);
        EXPECT_EQ(internal([&] { pssupr(&ectx, c, &block); }), 60204);
        std::fclose(c);
    }
}

std::vector<std::string> *flat_file_reports;
// What slot 0 answers. The flat file test puts "9" here for a while and then restores this value,
// since later tests share the variable.
const char *option_letters = "P}PUP{P[";
intptr_t letters_slot(psi_engine_context *, uint32_t) { return reinterpret_cast<intptr_t>(option_letters); }
// Collects the report texts in place of printing them; the numbers passed with them are ignored.
intptr_t report_slot(psi_engine_context *, uint32_t, int32_t, int32_t, int32_t, int32_t, const char *text)
{
    flat_file_reports->push_back(text);
    return 0;
}

// A unit written to its flat file comes back through slot 12 equal to what was written: the
// same image, and the same statement texts made from its tree.
TEST_F(PrivilegeChecks, AUnitWrittenToItsFlatFileLoadsThroughTheInterface)
{
    // Follows one unit from tree to file and back through slot 12 as psuift fills it. It then goes
    // through the choice of file by kind, the silenced report, a missing file and a cut one.
    TemporaryFolder folder("builtins-psuldx");
    const std::string dir = folder.str() + "/";
    // The loader finds its folder through this variable, and the closing slash is needed because
    // the file name is put directly behind it.
    setenv("EXD", dir.c_str(), 1);
    std::vector<std::string> reports;
    flat_file_reports = &reports;
    psi_host_callback filled[PSI_HOST_SLOTS];
    psuift(filled);
    callbacks[0] = psi_slot_of<&letters_slot>();
    callbacks[1] = psi_slot_of<&report_slot>();
    // Writes the unit's tree into a buffer and returns the bytes. Equal bytes then mean equal
    // trees, which is easier than comparing node by node. They are copied into a vector because
    // the buffer lies on the call heap.
    auto image = [&](pl_library_unit *u) {
        std::vector<unsigned char> bytes;
        EXPECT_EQ(raised([&] {
                      bam_buffer out;
                      bamini(&ectx, LIS_CALL_HEAP, &out);
                      pkwbf(&ectx, &out, u, 1u << PK_SET_DIANA);
                      bytes.assign(out.start, out.cursor);
                  }),
                  0);
        return bytes;
    };
    pl_library_unit *written = table("U");
    int32_t put = -1;
    ASSERT_EQ(raised([&] { put = pss_write_unit_file(&ectx, nullptr, written, 9, 1u << PK_SET_DIANA); }), 0);
    ASSERT_EQ(put, 0);
    // The name record, then the image in one-byte records.
    EXPECT_EQ(od_words(folder.file("T.exs"), 0, 4), "1");
    // The name T makes a record of 8 + 1 bytes, so the image record starts at 9. Its count must be
    // the size of the image, and 8 is its kind.
    EXPECT_EQ(od_words(folder.file("T.exs"), 9, 8), std::to_string(image(written).size()) + " 8");
    // A unit as the library cache hands it over: a name and no parts yet.
    auto fresh_unit = [&] {
        // Static because the unit keeps the pointer after the lambda has returned.
        static char name[] = "T";
        pl_library_unit *unit = nullptr;
        EXPECT_EQ(raised([&] {
                      unit = pkalu(&ectx, nullptr);
                      unit->name = name;
                  }),
                  0);
        return unit;
    };
    auto load = [&](uint8_t kind, intptr_t &loaded) {
        pl_library_unit *fresh = fresh_unit();
        // The request names the kind of unit and, as a bit, the part wanted. A kind of 1 looks for
        // the "exs" file.
        const psu_load_request request{kind, 1u << PK_SET_DIANA};
        EXPECT_EQ(raised([&] { loaded = filled[12](&ectx, 5, fresh, &request); }), 0);
        return fresh;
    };
    intptr_t loaded = -1;
    pl_library_unit *read = load(1, loaded);
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(image(read), image(written));
    EXPECT_EQ(reports, (std::vector<std::string>{"Read Flat File: name=T, ext=exs\n"}));
    const uint8_t bits[] = {0x05};
    // The fresh unit was given a name and no owner. The U in the statement therefore came out of
    // the file, as did the columns.
    EXPECT_EQ(pssgpr(&ectx, 0, read, bits, 64), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"INSERT INTO U.T (ROWLABEL,B) VALUES (:d,:d)"}));
    // A body's file is "exb"; a unit of type 9 without an "exs" file takes the "exb" one, and
    // option letters holding "9" keep the report back.
    ASSERT_EQ(std::rename(folder.file("T.exs").c_str(), folder.file("T.exb").c_str()), 0);
    // From here the option letters hold "9", so the loads below succeed without a report and the
    // count stays at 1.
    option_letters = "9";
    load(2, loaded);
    EXPECT_EQ(loaded, 1);
    // The "exs" file has been renamed, so this load of kind 1 succeeds through the "exb" file.
    load(1, loaded);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(reports.size(), 1u);
    // Restored here because the variable is shared by the whole test program.
    option_letters = "P}PUP{P[";
    // Other kinds and units without a file load nothing.
    load(3, loaded);
    EXPECT_EQ(loaded, 0);
    ASSERT_EQ(std::remove(folder.file("T.exb").c_str()), 0);
    load(2, loaded);
    EXPECT_EQ(loaded, 0);
    // A file cut inside a record is refused.
    ASSERT_EQ(raised([&] { pss_write_unit_file(&ectx, nullptr, written, 11, 1u << PK_SET_DIANA); }), 0);
    // The name record takes 9 bytes and the header of the image record 8, so a cut at 30 leaves 13
    // bytes of an image whose header promises more.
    ASSERT_EQ(truncate(folder.file("T.exb").c_str(), 30), 0);
    pl_library_unit *cut = fresh_unit();
    const psu_load_request body{2, 1u << PK_SET_DIANA};
    // psuldx is called directly, with internal catching the error number it stops with.
    EXPECT_EQ(internal([&] { psuldx(&ectx, 0, cut, &body); }), 60204);
    unsetenv("EXD");
}

// ---- The user-side SQL interface

TEST(UserSql, TheTableGetsItsSlotsAndNoOthers)
{
    psi_host_callback table[PSI_HOST_SLOTS];
    // Filled with ones, so a slot that psuift left alone would look set. The list below then
    // proves that the other slots were cleared, not just skipped.
    std::memset(table, 0xff, sizeof table);
    psuift(table);
    std::vector<int> set;
    for (int i = 0; i < PSI_HOST_SLOTS; ++i)
        if (table[i])
            set.push_back(i);
    EXPECT_EQ(set, (std::vector<int>{0, 1, 2, 12, 20, 23, 28, 29, 30, 31, 32, 34, 35, 36, 37, 40}));
    const char *letters = reinterpret_cast<const char *>(table[0](nullptr, 0));
    EXPECT_STREQ(letters, "P}PUP{P[");
    // "9" is the letter that holds the flat file report back, so with the default letters the
    // report appears.
    EXPECT_EQ(std::strchr(letters, '9'), nullptr);
    EXPECT_EQ(psunoc(nullptr, 0), 10);
    // The database stand-ins have no eighteen-word operation.
    EXPECT_EQ(psuall(nullptr, 0, 1, 2, 3, 0x10004, 5, 6, 7, 8, 9, 10, 0), UPI_NOT_SUPPORTED);
    int32_t type = 0, size = 0, count = 0;
    // Starts at 9 so that the 0 expected below can only come from the call.
    uint8_t byte = 9;
    // Both calls print to the standard output, so it is captured around them and compared as one
    // text.
    testing::internal::CaptureStdout();
    EXPECT_EQ(psugbc(nullptr, 0, 7, &type, &size, &byte, &count), 0);
    psumsg(nullptr, 0, 1, 2, 3, 4, "text");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSU Error: bind var 7 coerced to binary integer.\nPSU(1,2,3,4): text\n");
    // Packs four answers into one number: count 1, type 3, size 4 and byte 0 make 1000 + 300 + 40
    // + 0 = 1340.
    EXPECT_EQ(type * 100 + size * 10 + byte + count * 1000, 1340);
}

std::vector<int32_t> *fetched;
uint32_t logon_handle;
// Host routine of the cursor program: follows the first slot to its cell and notes the integer at
// offset 4.
intptr_t show_integer(pei_context *ictx, uint32_t, uint32_t, uint8_t *args)
{
    uint32_t cell;
    std::memcpy(&cell, args, 4);
    int32_t v;
    std::memcpy(&v, pmc_at(ictx, cell + 4, 4), 4);
    fetched->push_back(v);
    return 0;
}
// Answers the call handle for the engine, here the number the logon was registered under.
intptr_t logon_slot(psi_engine_context *, uint32_t, ...) { return logon_handle; }

// The machine's cursor programs over SQLite and PostgreSQL with the interface's callbacks.
TEST_F(Builtins, MachineCursorsRunThroughTheInterface)
{
    // The same program and the same expected values run over both databases, so a difference
    // between the two shows up under its name in the failure text.
    for (const std::string kind : {"sqlite", "postgres"}) {
        TemporaryFolder folder("builtins-psu");
        std::string connect = "quendal@sqlite:" + folder.file("t.db");
        if (kind == "postgres") {
            const char *pg = std::getenv("QUENDAL_PG");
            // For PostgreSQL the server comes from the environment. Without it the test fails here
            // and isn't skipped.
            ASSERT_NE(pg, nullptr) << "QUENDAL_PG names the test server";
            connect = std::string("quendal@pg:") + pg;
        }
        upi_logon_area lda{};
        ASSERT_EQ(upilon(&lda, connect.c_str(), -1, nullptr, 0, 0), 0) << kind;
        // The table is this run's own: the test server may be shared with a copy of the suite
        // from another build tree.
        const std::string rows = "psu_rows_" + std::to_string(getpid());
        int c = 0;
        // Three rows with n from 1 to 3, each statement through its own open, parse, execute and
        // close. The commit keeps the table for what follows.
        for (const std::string &sql : {"drop table if exists " + rows, "create table " + rows + " (n integer)",
                                       "insert into " + rows + " values (1)", "insert into " + rows + " values (2)",
                                       "insert into " + rows + " values (3)", std::string("commit")}) {
            upiopn(&lda, &c, 0);
            upiosq(&lda, c, sql.c_str(), -1);
            upiexe(&lda, c);
            upicls(&lda, c);
        }
        // Must come before the three slots below: psuift clears the slots it doesn't fill and sets
        // slot 1 itself, so a later call would undo them.
        psuift(callbacks);
        callbacks[1] = message_slot;
        callbacks[3] = logon_slot;
        callbacks[10] = reinterpret_cast<psi_host_callback>(reinterpret_cast<void *>(show_integer));
        // Trades the logon area for a number, which logon_slot then hands to the engine. The area
        // is local to this loop, so the registration has to go before it does.
        logon_handle = psu_register_logon(&ectx, &lda);
        ASSERT_NE(logon_handle, 0u);
        std::vector<int32_t> seen;
        fetched = &seen;
        std::string error;
        // The cursor selects n above a bound 1 and shows each row it fetches, 2 and 3. After the
        // loop CRWC gives the number of rows fetched, which is shown as well, so the values seen
        // are 2, 3 and 2.
        pl_library_unit *unit = mcasm::assemble(
            &ectx,
            ".cursor c 1 1 'select n from " + rows + " where n > :1 order by n'\n.int four 4\n.int lo 1\n"
            "main:\nENTER 256, 0\nINSTC3 FP[100], =c, FP[180], FP[184]\nBINDC FP[100], 0, 3, =lo\n"
            "EXECC FP[100], 0\nDEFNC FP[100], 0, 3, FP[40], =four\n"
            "loop:\nFTCHC FP[100], @done\nMOVA FP[40], FP[4]\nICAL 0, 0, 1, 1\nBRNCH @loop\n"
            "done:\nCRWC FP[180], FP[48]\nMOVA FP[48], FP[4]\nICAL 0, 0, 1, 1\nCLOSC FP[180], 0\nRET\n.entry main\n",
            error);
        ASSERT_EQ(error, "");
        pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
        ASSERT_NE(ictx, nullptr);
        EXPECT_EQ(peicnt(&ectx, ictx), PEI_FINISHED) << kind << " " << ictx->pending_error;
        peidcs(&ectx, ictx);
        EXPECT_EQ(seen, (std::vector<int32_t>{2, 3, 2})) << kind;
        // The host's own statement text through open, parse, execute and close.
        uint32_t cursor = 0;
        ASSERT_EQ(psuopn(&ectx, 0, logon_handle, &cursor), 0);
        // Binding by position from the statement's descriptors, then defining and fetching.
        int32_t first = 7, second = 8, got[2] = {};
        // One indicator variable serves both binds, as neither is null; the defines have an
        // indicator and a length each, to be filled by the fetch.
        int16_t no_null = 0, indicators[2] = {};
        uint16_t lengths[2] = {};
        const pmc_host_column binds[2] = {{3, reinterpret_cast<uint8_t *>(&first), 4, &no_null, nullptr},
                                          {3, reinterpret_cast<uint8_t *>(&second), 4, &no_null, nullptr}};
        const pmc_host_column defines[2] = {{3, reinterpret_cast<uint8_t *>(&got[0]), 4, &indicators[0], &lengths[0]},
                                            {3, reinterpret_cast<uint8_t *>(&got[1]), 4, &indicators[1], &lengths[1]}};
        pmc_host_cursor statement{};
        statement.bind_count = statement.define_count = 2;
        statement.binds = binds;
        statement.defines = defines;
        const std::string select = "select n + :1, n * :2 from " + rows + " where n = 3";
        ASSERT_EQ(psuosq(&ectx, 0, logon_handle, cursor, select.c_str(), select.size()), 0);
        // The last argument is the number of positions to handle: the two binds here, and the two
        // defines in the fetch on the next line.
        EXPECT_EQ(psuexe(&ectx, 0, logon_handle, cursor, &statement, 2), 0) << kind;
        EXPECT_EQ(psufcn(&ectx, 0, logon_handle, cursor, 1, &statement, 2), 0) << kind;
        // The row with n = 3 gives 3 + 7 = 10 and 3 * 8 = 24, packed as 10 * 100 + 24 = 1024.
        EXPECT_EQ(got[0] * 100 + got[1], 1024) << kind;
        // Binds go from the last position down: of two positions that both fail, the second
        // (no such placeholder) answers, though the first alone fails otherwise.
        {
            const std::string one_bind = "select n from " + rows + " where n = :1";
            ASSERT_EQ(psuosq(&ectx, 0, logon_handle, cursor, one_bind.c_str(), one_bind.size()), 0);
            // The first entry has a type that doesn't exist. The second is sound in itself, but
            // the statement has a single placeholder.
            const pmc_host_column bad_binds[2] = {{9999, reinterpret_cast<uint8_t *>(&first), 4, &no_null, nullptr},
                                                  {3, reinterpret_cast<uint8_t *>(&second), 4, &no_null, nullptr}};
            pmc_host_cursor wrong{};
            wrong.bind_count = 2;
            wrong.binds = bad_binds;
            EXPECT_EQ(psuexe(&ectx, 0, logon_handle, cursor, &wrong, 2), UPI_BAD_BIND_NAME) << kind;
            // With a count of 1 just the bad type is left. Its error differs from the one before,
            // which proves that the earlier answer came from the second position.
            const intptr_t first_alone = psuexe(&ectx, 0, logon_handle, cursor, &wrong, 1);
            EXPECT_NE(first_alone, 0) << kind;
            EXPECT_NE(first_alone, UPI_BAD_BIND_NAME) << kind;
        }
        // A statement parsed on one cursor that moved to another runs there once its database
        // cursor is handed over; the new cursor has no statement without the hand-over.
        uint32_t moved_to = 0;
        ASSERT_EQ(psuopn(&ectx, 0, logon_handle, &moved_to), 0);
        const std::string one_row = "select n from " + rows + " where n = 2";
        ASSERT_EQ(psuosq(&ectx, 0, logon_handle, cursor, one_row.c_str(), one_row.size()), 0);
        pmc_host_cursor moved{};
        moved.cursor = moved_to;
        moved.previous_cursor = cursor;
        // Without the flag the new cursor has nothing to execute, and the call fails.
        EXPECT_NE(psuexf(&ectx, 0, logon_handle, &moved), 0) << kind;
        moved.cursor_flags = 0x40;
        EXPECT_EQ(psuexf(&ectx, 0, logon_handle, &moved), 0) << kind;
        // The hand-over is noted in the record: both cursor fields now name the new cursor, so it
        // isn't done a second time.
        EXPECT_EQ(moved.previous_cursor, moved_to);
        // One row has n = 2. The first fetch gets it and the second finds no more.
        EXPECT_EQ(psufch(&ectx, 0, logon_handle, &moved), 0) << kind;
        EXPECT_EQ(psufch(&ectx, 0, logon_handle, &moved), UPI_NO_DATA) << kind;
        // Its select item described through the thirteen-word operation.
        int32_t size = 0, name_length = 32, display = 0;
        // name_length goes in as the size of the name buffer, 32, and comes back as the length of
        // the name, 1.
        int16_t type = 0, precision = 0, scale = 0, nulls = 0;
        char name[32] = {};
        EXPECT_EQ(psudsc(&ectx, 0, logon_handle, moved_to, 1, &size, &type, name, &name_length, &display, &precision,
                         &scale, &nulls, 0, 0),
                  0)
            << kind;
        EXPECT_EQ(type, UPI_NUMBER) << kind;
        // Compared without regard to case, so the check doesn't depend on how a database spells
        // the column's name.
        EXPECT_EQ(std::tolower(static_cast<unsigned char>(name[0])), 'n') << kind;
        EXPECT_EQ(name_length, 1) << kind;
        // The statement selects one item, so position 2 is the first that doesn't exist.
        EXPECT_EQ(psudsc(&ectx, 0, logon_handle, moved_to, 2, &size, &type, name, &name_length, &display, &precision,
                         &scale, &nulls, 0, 0),
                  UPI_NO_SUCH_ITEM)
            << kind;
        EXPECT_EQ(psudsc(&ectx, 0, logon_handle, moved_to, 1, &size, &type, name, &name_length, &display, &precision,
                         &scale, &nulls, 1, 0),
                  UPI_NOT_SUPPORTED);
        EXPECT_EQ(psucls(&ectx, 0, logon_handle, moved_to, nullptr, nullptr), 0);
        const std::string drop = "drop table " + rows;
        EXPECT_EQ(psuosq(&ectx, 0, logon_handle, cursor, drop.c_str(), drop.size()), 0);
        pmc_host_cursor record{};
        record.cursor = cursor;
        EXPECT_EQ(psuexf(&ectx, 0, logon_handle, &record), 0);
        EXPECT_EQ(psucls(&ectx, 0, logon_handle, cursor, nullptr, nullptr), 0);
        // 99 was not given out by the registration, and a call with an unknown logon answers 3114.
        EXPECT_EQ(psuexf(&ectx, 0, 99, &record), 3114);
        // Makes the drop of the table lasting before the logon is closed.
        upicom(&lda);
        // Taken out before the logoff, since the registration refers to lda, which ends with this
        // turn of the loop.
        psu_release_logons(&EngineFixture::host.ctx, ectx.process);
        upilof(&lda);
    }
}

// ---- The older build's routines

TEST(OlderBuild, RegistrationKeepsTheLaterTableOfEachType)
{
    // Just their addresses matter here, as two tables that can be told apart.
    int first = 0, second = 0;
    // Type 4 is refused with 1 and leaves no table behind; type 3 is accepted with 0, and the
    // second registration replaces the first.
    EXPECT_EQ(sspldll(&first, 4), 1);
    EXPECT_EQ(sspldll_value(4), nullptr);
    EXPECT_EQ(sspldll(&first, 3), 0);
    EXPECT_EQ(sspldll(&second, 3), 0);
    EXPECT_EQ(sspldll_value(3), &second);
    // Takes the table out again, since the registration would otherwise keep the address of a
    // local variable.
    EXPECT_EQ(sspldll(nullptr, 3), 0);
    EXPECT_STREQ(pet_type_name(3), "BINARY_INTEGER");
    EXPECT_STREQ(pet_type_name(7), "UNKNOWN TYPE");
}

TEST(OlderBuild, ValuesPrintByTheirTypes)
{
    // Prints a cell as laid out in memory, with its type number and the longest length allowed,
    // and returns what went to the standard output.
    auto printed = [](const std::vector<uint8_t> &cell, int32_t type, int32_t maximum) {
        testing::internal::CaptureStdout();
        pet_print_value(cell.data(), type, maximum);
        return testing::internal::GetCapturedStdout();
    };
    auto number = [](const char *text) {
        uint8_t v[CORE_NUMBER_SIZE];
        size_t n = 0, used = 0;
        core_text_to_number(text, std::strlen(text), v, &n, &used);
        std::vector<uint8_t> cell{0, 0, static_cast<uint8_t>(n), 0};
        cell.insert(cell.end(), v, v + n);
        // A number cell has its full size, 4 bytes of indicator and length and 22 of digits,
        // whatever the number's own length is.
        cell.resize(26);
        return cell;
    };
    EXPECT_EQ(printed(number("12.5"), 2, 22), "NUMBER: 12.5");
    EXPECT_EQ(printed(number("1e120"), 2, 22), "NUMBER: <ill-formed number>");
    EXPECT_EQ(printed({0, 0, 3, 0, 'a', 'b', 'c'}, 1, 3), "VARCHAR: 'abc'");
    // The length in the cell, 3, is more than the allowed 2. The text is then not shown, and the
    // message gives both figures.
    EXPECT_EQ(printed({0, 0, 3, 0, 'a', 'b', 'c'}, 1, 2), "VARCHAR: <garbled string -- len == 3, maxlen == 2>");
    EXPECT_EQ(printed({0xff, 0xff, 0, 0}, 96, 2), "CHAR: <null>");
    EXPECT_EQ(printed({0, 0, 2, 0, 0xab, 0x01}, 23, 4), "RAW: 'AB01'");
    // The date starts right behind the indicator: E8 07 is 0x07E8, or 2024, with the low byte
    // first, followed by 2, 29, 13, 5 and 9.
    EXPECT_EQ(printed({0, 0, 0xe8, 0x07, 2, 29, 13, 5, 9}, 12, 0), "DATE: 02/29/2024 13:05:09");
    EXPECT_EQ(printed({0, 0, 0, 0, 42, 0, 0, 0}, 3, 0), "BINARY_INTEGER: 42");
    std::vector<uint8_t> from{0, 0, 3, 0, 'x', 'y', 'z'}, to(8, 0);
    // The copy answers 1 when the types match and the text fits. A target allowed 2 bytes refuses
    // the three letters, and a target of type 96 refuses a source of type 1.
    EXPECT_EQ(pet_copy_value(from.data(), 1, 3, to.data(), 1, 3), 1);
    EXPECT_EQ(std::string(to.begin() + 4, to.begin() + 7), "xyz");
    EXPECT_EQ(pet_copy_value(from.data(), 1, 3, to.data(), 1, 2), 0);
    EXPECT_EQ(pet_copy_value(from.data(), 1, 3, to.data(), 96, 3), 0);
}

TEST_F(Builtins, TheTableDumpAndTheElementTestReport)
{
    within([&](pei_context *ictx) {
        const uint32_t fp = ictx->live_registers[PMC_FP];
        // These places lie well behind the cells invoke lays out from offset 64, so the call made
        // later in this body doesn't overwrite them.
        const uint32_t signature = fp + 600, variable = fp + 700, other = fp + 760;
        const uint32_t words[6] = {0x6f0ee685u, 0, 0, 3, 4, 0};
        std::memcpy(pmc_at(ictx, signature, 24), words, 24);
        // Sets up two tables, the first with a signature describing its elements and the other
        // with none. The routines report the second as having no type information.
        ASSERT_EQ(pfritc(ictx, 0, variable, 8, signature), 0u);
        ASSERT_EQ(pfritc(ictx, 0, other, 8, 0), 0u);
        // Entries 0 and 3 are the two tables of the element test and entry 2 its number cell. The
        // dump looks at the table in entry 0.
        uint32_t args[4] = {variable, 0, 0, variable};
        auto report = [&](void (*routine)(pei_context *, uint32_t, uint32_t *)) {
            testing::internal::CaptureStdout();
            routine(ictx, 0, args);
            return testing::internal::GetCapturedStdout();
        };
        EXPECT_EQ(report(petoato_test1), "Empty index table \n");
        const int32_t value = 42;
        // Makes element 5 and gives the address of its cell. The element counts as null until its
        // indicator is cleared, as the 7 made further down shows.
        const uint32_t five = pegtei(ictx, variable, 5);
        std::memset(pmc_at(ictx, five, 2), 0, 2);
        std::memcpy(pmc_at(ictx, five + 4, 4), &value, 4);
        EXPECT_EQ(report(petoato_test1), "Contents of table (1 entry)\n  5: BINARY_INTEGER: 42\n\n");
        pegtei(ictx, variable, 7);
        EXPECT_EQ(report(petoato_test1),
                  "Contents of table (2 entries)\n  5: BINARY_INTEGER: 42\n  7: BINARY_INTEGER: <null>\n\n");
        // The element test on the table with itself.
        const std::vector<cell> number_cell{N("3")};
        // ABS serves to get a number cell with the value 3 into the machine's memory; its result
        // slot is passed on as the third argument. The cell lasts until the next invoke.
        const std::vector<uint32_t> cells = invoke(pesabs, number_cell, 1);
        args[2] = cells[1];
        const std::string run = report(petoatt_test2);
        // The table holds 5 and 7 at the start. The copy to 105 makes that the last entry, and the
        // move takes it to 106, so the next entry after 30 is 106 and the last one before 10 is
        // still 7.
        EXPECT_EQ(run, "Inserting TABLE1[5] into TABLE1[4]\nCopying TABLE1[5] to TABLE1[105]\n"
                       "TABLE1[105] is the last entry\nMoving TABLE1[105] to TABLE1[106]\n"
                       "Last entry in TABLE1 before 10 is TABLE1[7]\nNext entry in TABLE1 after 30 is TABLE1[106]\n"
                       "Installing NULL at TABLE1[6]\n");
        args[3] = other;
        EXPECT_EQ(report(petoatt_test2), "BAD ARGS (missing type info) to petoatt_test2()!\n");
        args[0] = other;
        EXPECT_EQ(report(petoato_test1), "Index table has no type information\n");
        // The same table and a zero: its type information goes.
        args[0] = args[3] = variable;
        // A number cell of zero tells the element test to drop the type information. This call
        // also frees the cell of 3 from before, which is no longer used.
        const std::vector<uint32_t> zero = invoke(pesabs, {N("0")}, 1);
        args[2] = zero[1];
        EXPECT_EQ(report(petoatt_test2), "Flushing type info for table!\n");
        EXPECT_EQ(report(petoato_test1), "Index table has no type information\n");
    });
}

} // namespace

// STANDARD's routines are found by name in any case, each with its number from 1 and the
// handler the routine vector holds at that number; other names find nothing.
TEST(StandardRoutines, EachIsFoundByItsNameInAnyCase)
{
    void **vector = pes_standard_vector();
    uint16_t count = 0;
    // The vector ends with a null entry, so the number of routines is counted and not written down
    // here.
    while (vector[count])
        ++count;
    // The last three numbers are given relative to the count, so routines added in the middle
    // don't upset them. A number of 0 stands for names that must find nothing, among them LIK and
    // LIKEX, one letter short of and one beyond LIKE.
    const struct {
        const char *name;
        uint16_t number;
    } cases[] = {
        {"UPPER", 1}, {"upper", 1}, {"Upper", 1}, {"LOWER", 2}, {"LIKE", 25}, {"like escape", 26},
        {"LIKE ESCAPE", 26}, {"LN", 44}, {"LOG", 45}, {"TAN", uint16_t(count - 2)}, {"tan", uint16_t(count - 2)}, {"NOT_LIKE", uint16_t(count - 1)},
        {"replace", count},
        {"NOSUCH", 0}, {"", 0}, {"LIKEX", 0}, {"LIK", 0}, {"uPPER", 1},
    };
    for (const auto &c : cases) {
        uint16_t number = 0;
        const pes_standard_routine *r = pes_standard_routine_named(c.name, &number);
        if (c.number == 0) {
            EXPECT_EQ(r, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
        // Routine numbers start at 1 and the vector at 0, hence the subtraction. The match ties
        // the table of names to the vector a host registers.
        EXPECT_EQ(reinterpret_cast<void *>(r->routine), vector[c.number - 1]) << c.name;
        EXPECT_EQ(strcasecmp(r->name, c.name), 0) << c.name;
    }
    // A null name finds nothing, and the place for the number may be null as well.
    EXPECT_EQ(pes_standard_routine_named(nullptr, nullptr), nullptr);
}
