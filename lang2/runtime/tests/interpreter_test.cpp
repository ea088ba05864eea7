// The m-code machine run on assembled programs: branches on the condition register, moves,
// compares, integer arithmetic and conversions, frames and calls, the ways a run ends, the
// run interface's states, and the check that refuses crafted code. The integer and text
// results are also asked of PostgreSQL when a test server is set.
#include "engine_fixture.h"
#include "semantic.h"
#include "host_slots.h"
#include "mcode.h"
#include "decoded_code.h"
#include "mcode_assembler.h"
#include "cursor_host.h"
#include "user_sql.h"
#include "temporary_folder.h"
#include "postgres_connection.h"
#include "core.h"
#include "front.h"
#include "diana.h"
#include "langsupport.h"
#include "kernel_services.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

// What host routine 1 (integer cells) and 2 (character cells) were handed, in order.
std::vector<std::string> *captured;
int interrupt_calls;
int suspensions_left;
int32_t raise_from_host;

std::string cell_text(pei_context *ictx, uint32_t cell, bool integer)
{
    const uint8_t *p = pmc_at(ictx, cell, 4);
    if (!p)
        return "bad address";
    int16_t ind;
    std::memcpy(&ind, p, 2);
    if (ind)
        return "null";
    if (integer) {
        int32_t v;
        std::memcpy(&v, pmc_at(ictx, cell + 4, 4), 4);
        return std::to_string(v);
    }
    uint16_t n;
    std::memcpy(&n, p + 2, 2);
    const uint8_t *t = pmc_at(ictx, cell + 4, n);
    return "'" + std::string(reinterpret_cast<const char *>(t), n) + "'";
}

// A number cell as an integer (routine 5).
std::string number_text(pei_context *ictx, uint32_t cell)
{
    const uint8_t *p = pmc_at(ictx, cell, 4);
    if (!p)
        return "bad address";
    int16_t ind;
    uint16_t n;
    std::memcpy(&ind, p, 2);
    std::memcpy(&n, p + 2, 2);
    int32_t v = 0;
    if (ind)
        return "null";
    if (core_number_to_int(pmc_at(ictx, cell + 4, n), n, &v, 4, 1))
        return "not an integer";
    return std::to_string(v);
}

uint32_t most_segments;

intptr_t interface_slot(pei_context *ictx, uint32_t routine, uint32_t count, uint8_t *args)
{
    if (routine == 3) {
        peirai(ictx->ectx, ictx, static_cast<uint32_t>(raise_from_host));
        return 0;
    }
    if (routine == 4) {
        peisus(0, ictx);
        return 0;
    }
    if (routine == 14) {
        // Suspends while suspensions are left.
        if (suspensions_left > 0) {
            --suspensions_left;
            peisus(0, ictx);
        }
        return 0;
    }
    if (routine == 8) {
        // Result cells: their sizes on the temporary stack, and a null scalar keeps its value.
        // Each cell is followed by its segment's address word.
        const uint32_t slot = ictx->live_registers[PMC_FP] + 40;
        const uint32_t before = ictx->registers[PMC_TP];
        pisoch(ictx, slot, reinterpret_cast<const uint8_t *>("abc"), 3, 0);
        const uint32_t three = ictx->registers[PMC_TP];
        pisoch(ictx, slot, reinterpret_cast<const uint8_t *>("ab"), 2, 0);
        const uint32_t two = ictx->registers[PMC_TP];
        captured->push_back(std::to_string(three - before - 4) + " " + std::to_string(two - three - 4));
        // A cell that does not fit its segment opens the next one: it starts right behind the
        // new segment's header and is followed by the new segment's address.
        uint32_t first = 0, second = 0;
        pisocb(ictx, slot, 6000, 0);
        std::memcpy(&first, pmc_at(ictx, slot, 4), 4);
        pisocb(ictx, slot, 6000, 0);
        std::memcpy(&second, pmc_at(ictx, slot, 4), 4);
        uint32_t segment = 0, self = 0;
        std::memcpy(&segment, pmc_at(ictx, ictx->registers[PMC_TP] - 4, 4), 4);
        std::memcpy(&self, pmc_at(ictx, segment + 16, 4), 4);
        captured->push_back(std::to_string(second == segment + PMC_SEGMENT_HEADER) + " " +
                            std::to_string(self == segment) + " " + std::to_string(second > first + 6008));
        pisosc(ictx, slot, 77, -1);
        uint32_t cell;
        std::memcpy(&cell, pmc_at(ictx, slot, 4), 4);
        int32_t value = 0;
        const int32_t indicator = pegisc(ictx, cell, &value);
        captured->push_back(std::to_string(indicator) + " " + std::to_string(value));
        return 0;
    }
    if (routine == 9) {
        // Elements of the table at FP[100] through the element interface.
        const uint32_t table = ictx->live_registers[PMC_FP] + 100;
        const uint32_t element = pegtei(ictx, table, 5);
        std::string out = element ? std::to_string(cell_text(ictx, element, true) == "null") : "none";
        out += " " + std::to_string(pegtee(ictx, table, 5)) + " " + std::to_string(pegttec(ictx, table));
        uint32_t key_at = ictx->live_registers[PMC_FP] + 60;
        const int32_t above = 100;
        std::memcpy(pmc_at(ictx, key_at, 4), &above, 4);
        const uint32_t prior = pegtep(ictx, table, key_at);
        int32_t key = 0;
        std::memcpy(&key, pmc_at(ictx, key_at, 4), 4);
        out += " " + std::to_string(prior != 0) + " " + std::to_string(key);
        captured->push_back(out);
        return 0;
    }
    if (routine == 11) {
        // The most stack segments the context has held at once.
        most_segments = std::max(most_segments, ictx->memory.segment_count);
        return 0;
    }
    if (routine == 7) {
        peidmp(0, ictx);
        peidsl(0, ictx);
        return 0;
    }
    if (routine == 13) {
        // The temporary stack's top and the words at FP + 32, 40, 44, 48 and 52.
        const uint32_t fp = ictx->live_registers[PMC_FP];
        std::string out = std::to_string(ictx->registers[PMC_TP]);
        for (uint32_t d : {32u, 40u, 44u, 48u, 52u}) {
            uint32_t w = 0;
            std::memcpy(&w, pmc_at(ictx, fp + d, 4), 4);
            out += " " + std::to_string(w);
        }
        captured->push_back(out);
        return 0;
    }
    if (routine == 12) {
        // The call-stack trace into a buffer, and what a position past the buffer raises.
        char trace[200];
        uint32_t at = 0;
        peitcs(0, ictx, trace, sizeof trace, &at);
        captured->push_back(std::string(trace, at));
        at = sizeof trace + 1;
        kg_context *k = ictx->ectx->kctx;
        const int code = kge_protected(k, [&] { peitcs(0, ictx, trace, sizeof trace, &at); }, [](int) {});
        kgeres(k);
        captured->push_back(std::to_string(code));
        return 0;
    }
    if (routine == 10) {
        // Releasing the caller's frame by hand frees the tables it holds.
        const uint32_t record = ictx->live_registers[PMC_ST];
        uint32_t previous = 0;
        std::memcpy(&previous, pmc_at(ictx, record + 4, 4), 4);
        captured->push_back(std::to_string(pfrust(ictx, previous, ictx->live_registers) == 0));
        return 0;
    }
    if (routine == 6) {
        int live = 0;
        for (int t = 0; ictx->index_tables && t < PMC_TABLES; ++t)
            live += ictx->index_tables->tables[t].tree != nullptr;
        captured->push_back("tables " + std::to_string(live));
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t cell;
        std::memcpy(&cell, args + 4 * i, 4);
        captured->push_back(routine == 5 ? number_text(ictx, cell) : cell_text(ictx, cell, routine == 1));
    }
    return 0;
}

// The host's option letters, Z among them.
intptr_t option_letters_slot(psi_engine_context *, uint32_t, ...)
{
    return reinterpret_cast<intptr_t>("XZ");
}

intptr_t interrupt_slot(psi_engine_context *, uint32_t, ...)
{
    ++interrupt_calls;
    return 0;
}

struct Machine : EngineFixture {
    std::vector<std::string> seen_values;
    uint32_t status = 99;
    uint32_t pending = 0;

    void SetUp() override
    {
        EngineFixture::SetUp();
        captured = &seen_values;
        interrupt_calls = 0;
        callbacks[10] = reinterpret_cast<psi_host_callback>(interface_slot);
        callbacks[22] = interrupt_slot;
    }
    pl_library_unit *assemble(const std::string &text)
    {
        std::string error;
        pl_library_unit *unit = nullptr;
        EXPECT_EQ(raised([&] { unit = mcasm::assemble(&ectx, text, error); }), 0);
        EXPECT_EQ(error, "");
        return unit;
    }
    // Runs a program: `body` is the text of entry 1's frame, between its ENTER and its RET.
    std::vector<std::string> run(const std::string &constants, const std::string &body)
    {
        seen_values.clear();
        pl_library_unit *unit = assemble(constants + "\nmain:\nENTER 256, 0\n" + body + "\nRET\n.entry main\n");
        pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
        EXPECT_NE(ictx, nullptr);
        if (!ictx)
            return {};
        status = peicnt(&ectx, ictx);
        pending = ictx->pending_error;
        peidcs(&ectx, ictx);
        return seen_values;
    }
};

// The one value a query answers, or "error" and its SQLSTATE.
std::string pg_scalar(PGconn *pg, const char *sql)
{
    PGresult *r = PQexec(pg, sql);
    std::string out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
        out = PQgetvalue(r, 0, 0);
    else
        out = std::string("error ") + (PQresultErrorField(r, PG_DIAG_SQLSTATE) ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : "?");
    PQclear(r);
    return out;
}

// Hands the integer cell at FP[d] to host routine 1.
std::string show_int(int d)
{
    return "MOVA FP[" + std::to_string(d) + "], FP[4]\nICAL 0, 0, 1, 1\n";
}
// Hands the character cell whose address is at FP[d] to host routine 2.
std::string show_text_at(int d)
{
    return "MOVM FP[" + std::to_string(d) + "], =four, FP[4]\nICAL 0, 0, 2, 1\n";
}

TEST_F(Machine, BranchesFollowTheConditionRegister)
{
    struct branch_case {
        int a, b;
        const char *branch;
        const char *taken;   // "yes", "no" or "null"
    };
    const branch_case cases[] = {
        {5, 7, "BRNEG", "yes"}, {5, 7, "BRLE", "yes"},  {5, 7, "BRNE", "yes"}, {5, 7, "BRZER", "no"},
        {5, 7, "BRGT", "no"},   {5, 7, "BRGE", "no"},   {7, 5, "BRNE", "yes"}, {7, 5, "BRGT", "yes"},
        {7, 5, "BRGE", "yes"},  {7, 5, "BRZER", "no"},  {7, 5, "BRNEG", "no"}, {7, 5, "BRLE", "no"},
        {7, 7, "BRZER", "yes"}, {7, 7, "BRLE", "yes"},  {7, 7, "BRGE", "yes"}, {7, 7, "BRNE", "no"},
        {7, 7, "BRNUL", "no"},  {-1, 7, "BRNEG", "null"}, {7, -1, "BRNUL", "null"},
    };
    for (const branch_case &c : cases) {
        const std::string consts = ".int yes 1\n.int no 0\n.int null 2\n.int four 4\n" +
                                   (c.a < 0 ? std::string(".null a\n") : ".int a " + std::to_string(c.a) + "\n") +
                                   (c.b < 0 ? std::string(".null b\n") : ".int b " + std::to_string(c.b) + "\n");
        // The branch right after its compare, and apart from it (a move between them).
        for (const char *between : {"", "MOVI =no, FP[48]\n"}) {
            const std::string body = std::string("CMP3I =a, =b, @isnull\n") + between + c.branch +
                                     " @taken\nMOVI =no, FP[40]\nBRNCH @show\ntaken:\nMOVI =yes, FP[40]\nBRNCH @show\n"
                                     "isnull:\nMOVI =null, FP[40]\nBRNUL @show\nMOVI =no, FP[40]\nshow:\n" + show_int(40);
            const std::vector<std::string> got = run(consts, body);
            const std::string want = std::string(c.taken) == "yes" ? "1" : std::string(c.taken) == "no" ? "0" : "2";
            EXPECT_EQ(got, std::vector<std::string>{want}) << c.a << " " << c.branch << " " << c.b << " " << between;
            EXPECT_EQ(status, PEI_FINISHED);
        }
    }
}

TEST_F(Machine, CharacterCompareAndMoveFollowPaddingAndLength)
{
    // CMP4C 'ab' with 'ab  ' and pad blank: equal; pad x: greater ('abxx' above 'ab  ').
    const std::string consts = ".char ab 'ab'\n.char ab2 'ab  '\n.char abc 'abc'\n.int five 5\n.int two 2\n"
                               ".int four 4\n.int less 1\n.int eq 2\n.int gt 0\n.int nul 4\n";
    const std::string cmp = "BRNEG @l\nBRZER @e\nMOVI =gt, FP[40]\nBRNCH @s\nl:\nMOVI =less, FP[40]\nBRNCH @s\n"
                            "e:\nMOVI =eq, FP[40]\nBRNCH @s\nn:\nMOVI =nul, FP[40]\ns:\n";
    EXPECT_EQ(run(consts, "CMP4C =ab, =ab2, ' ', @n\n" + cmp + show_int(40)), std::vector<std::string>{"2"});
    EXPECT_EQ(run(consts, "CMP4C =ab, =ab2, 'x', @n\n" + cmp + show_int(40)), std::vector<std::string>{"0"});
    EXPECT_EQ(run(consts, "CMP4C =ab2, =ab, 'x', @n\n" + cmp + show_int(40)), std::vector<std::string>{"1"});
    // MOVC 'abc' into maximum 5: blank-padded with f TRUE, as it is with f FALSE; maximum 2: 6502.
    const std::string movc = "MOVC =abc, =five, 1, FP[40]\nMOVA FP[40], FP[4]\nICAL 0, 0, 2, 1\n"
                             "MOVC =abc, =five, 0, FP[40]\nMOVA FP[40], FP[4]\nICAL 0, 0, 2, 1\n";
    EXPECT_EQ(run(consts, movc), (std::vector<std::string>{"'abc  '", "'abc'"}));
    EXPECT_EQ(status, PEI_FINISHED);
    EXPECT_EQ(run(consts, "MOVC =abc, =two, 1, FP[40]\n"), std::vector<std::string>{});
    EXPECT_EQ(status, PEI_UNHANDLED);
    EXPECT_EQ(pending, 6502u);
    // Under the host's option letter Z only the trailing blanks may be cut.
    const std::string blanks = consts + ".char padded 'ab   '\n";
    const std::string cut = "MOVC =padded, =two, 0, FP[40]\nMOVA FP[40], FP[4]\nICAL 0, 0, 2, 1\n";
    EXPECT_EQ(run(blanks, cut), std::vector<std::string>{});
    EXPECT_EQ(pending, 6502u) << "without Z";
    callbacks[0] = option_letters_slot;
    EXPECT_EQ(run(blanks, cut), std::vector<std::string>{"'ab'"});
    EXPECT_EQ(status, PEI_FINISHED);
    EXPECT_EQ(run(blanks, "MOVC =abc, =two, 1, FP[40]\n"), std::vector<std::string>{});
    EXPECT_EQ(pending, 6502u) << "'abc' has no blank to cut";
    callbacks[0] = nullptr;
}

TEST_F(Machine, IntegerArithmeticAndConversionsAgreeWithPostgres)
{
    struct int_case {
        const char *op;
        int a, b;
        const char *want;     // the value, or the error number raised
        const char *pg;       // the same asked of PostgreSQL, or null
    };
    const int_case cases[] = {
        {"REMI", -7, 3, "-1", "select mod(-7, 3)"},
        {"MODI", -7, 3, "2", nullptr},
        {"MODI", 7, -3, "-2", nullptr},
        {"REMI", 7, 0, "error 1476", nullptr},
        {"MODI", 7, 0, "error 1476", nullptr},
        {"ADDI", 2147483647, 1, "error 1426", nullptr},
        {"ADDI", -2147483647, -1, "error 1426", nullptr},
        {"SUBI", -2147483647, 1, "error 1426", nullptr},
        {"MULI", 65536, 32768, "error 1426", nullptr},
        {"MULI", -46341, 46340, "-2147441940", "select -46341 * 46340"},
        {"EXPI", 3, 4, "81", "select power(3, 4)::int"},
        {"EXPI", 3, -1, "error 6502", nullptr},
        {"XORI", 12, 10, "6", "select 12 # 10"},
        {"ADDI", 40, 2, "42", "select 40 + 2"},
    };
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    for (const int_case &c : cases) {
        const std::string consts =
            ".int four 4\n.int a " + std::to_string(c.a) + "\n.int b " + std::to_string(c.b) + "\n";
        const std::vector<std::string> got = run(consts, std::string(c.op) + " =a, =b, FP[40]\n" + show_int(40));
        const std::string result = status == PEI_UNHANDLED ? "error " + std::to_string(pending)
                                                           : (got.empty() ? "" : got[0]);
        EXPECT_EQ(result, c.want) << c.op << " " << c.a << " " << c.b;
        if (c.pg) {
            EXPECT_EQ(pg_scalar(pg.get(), c.pg), c.want) << c.pg;
        }
    }
    // Text to integer: ' -42 ' and '2147483647' convert; '4 2', '-', blanks and trailing text
    // are 6502; 2147483648 and more are 1426 whichever the sign.
    struct text_case {
        const char *text, *want;
    };
    const text_case texts[] = {
        {" -42 ", "-42"}, {"0", "0"}, {"2147483647", "2147483647"}, {"4 2", "error 6502"},
        {"-", "error 6502"}, {"   ", "error 6502"}, {"2147483648", "error 1426"},
        {"-2147483648", "error 1426"}, {"99999999999", "error 1426"}, {"99999999999x", "error 6502"},
    };
    for (const text_case &t : texts) {
        const std::string consts = std::string(".int four 4\n.char t '") + t.text + "'\n";
        const std::vector<std::string> got = run(consts, "CVTCI =t, FP[40]\n" + show_int(40));
        const std::string result = status == PEI_UNHANDLED ? "error " + std::to_string(pending)
                                                           : (got.empty() ? "" : got[0]);
        EXPECT_EQ(result, t.want) << "'" << t.text << "'";
    }
    EXPECT_EQ(pg_scalar(pg.get(), "select ' -42 '::int4"), "-42");
    EXPECT_EQ(pg_scalar(pg.get(), "select '2147483648'::int4"), "error 22003");
    EXPECT_EQ(pg_scalar(pg.get(), "select '4 2'::int4"), "error 22P02");
    EXPECT_EQ(pg_scalar(pg.get(), "select mod(7, 0)"), "error 22012");
    EXPECT_EQ(pg_scalar(pg.get(), "select ('ab'::char(4) = 'ab  '::char(4))::text"), "true");
}

TEST_F(Machine, HexAndRawConversionsAndConcatenation)
{
    const std::string consts = ".int four 4\n.char abc 'abc'\n.char bad 'ag'\n.null nothing\n.char x 'x'\n"
                               ".raw bytes 0ABC\n";
    // CVTHR 'abc' is 0x0A 0xBC; its hexadecimal text again is '0ABC'.
    run(consts, "CVTHR =abc, FP[40]\n");
    EXPECT_EQ(status, PEI_FINISHED) << pending;
    EXPECT_EQ(run(consts, "CVTHR =abc, FP[40]\nCVTRH FP[40]*, FP[44]\n" + show_text_at(44)),
              std::vector<std::string>{"'0ABC'"});
    EXPECT_EQ(run(consts, "CVTRH =bytes, FP[44]\n" + show_text_at(44)), std::vector<std::string>{"'0ABC'"});
    run(consts, "CVTHR =bad, FP[40]\n");
    EXPECT_EQ(status, PEI_UNHANDLED);
    EXPECT_EQ(pending, 6502u);
    EXPECT_EQ(run(consts, "CONC3 =nothing, =x, FP[40]\n" + show_text_at(40) + "CONC3 =nothing, =nothing, FP[44]\n" +
                              show_text_at(44) + "CONC3 =abc, =x, FP[48]\n" + show_text_at(48)),
              (std::vector<std::string>{"'x'", "null", "'abcx'"}));
}

TEST_F(Machine, LabelConversionsGoThroughTheSessionsLabelContext)
{
    const std::string consts = ".int four 4\n.char t '3:12,0, 7'\n.char t2 '1,2 / 9'\n.char f 'C / L'\n"
                               ".char level 'l'\n.char q 'Q'\n.char bad 'x'\n.null none\n";
    // Text to label and back: the label's own text form, or the format's shape.
    const struct {
        std::string body;
        std::vector<std::string> shown;
        uint32_t error;
    } cases[] = {
        {"CVTCL =t, FP[40]\nCVTLC FP[40]*, FP[44]\n" + show_text_at(44), {"'3:0,7,12'"}, 0},
        {"CVTCFL =t2, =f, FP[40]\nCVTLFC FP[40]*, =f, FP[44]\n" + show_text_at(44) +
             "CVTLFC FP[40]*, =level, FP[48]\n" + show_text_at(48) + "CVTLC FP[40]*, FP[52]\n" + show_text_at(52),
         {"'1,2 / 9'", "'9'", "'9:1,2'"}, 0},
        // A null source or format gives a null cell.
        {"CVTCL =none, FP[40]\n" + show_text_at(40) + "CVTCFL =t, =none, FP[44]\n" + show_text_at(44),
         {"null", "null"}, 0},
        {"CVTCL =bad, FP[40]\n", {}, LMZ_ERR_TEXT},
        {"CVTCFL =t, =f, FP[40]\n", {}, LMZ_ERR_TEXT},
        {"CVTCFL =t, =q, FP[40]\n", {}, LMZ_ERR_FORMAT},
        // A text is no label: only 20 stored bytes are.
        {"CVTLC =t, FP[40]\n", {}, 6502},
    };
    auto *labels = static_cast<lmz_context *>(ectx.session->label_area);
    ASSERT_NE(labels, nullptr);
    for (const auto &c : cases) {
        EXPECT_EQ(run(consts, c.body), c.shown) << c.body;
        EXPECT_EQ(status, c.error ? PEI_UNHANDLED : PEI_FINISHED) << c.body;
        EXPECT_EQ(pending, c.error) << c.body;
        // The independent context closed the label context when it was destroyed, its work
        // area given back to the session heap.
        EXPECT_EQ(labels->initialised, 0) << c.body;
        EXPECT_EQ(labels->work, nullptr) << c.body;
    }
    // A run context leaves it open for the session; it is opened once and stays usable.
    pl_library_unit *unit = assemble(consts + "main:\nENTER 256, 0\nCVTCL =t, FP[40]\nCVTLC FP[40]*, FP[44]\n" +
                                     show_text_at(44) + "RET\n.entry main\n");
    for (int round = 0; round < 2; ++round) {
        seen_values.clear();
        EXPECT_EQ(peirun(&ectx, unit, nullptr), static_cast<uint32_t>(PEI_FINISHED));
        EXPECT_EQ(seen_values, std::vector<std::string>{"'3:0,7,12'"});
        EXPECT_EQ(labels->initialised, 1);
    }
    // Without the session's label area the label services cannot open.
    void *area = ectx.session->label_area;
    ectx.session->label_area = nullptr;
    run(consts, "CVTCL =t, FP[40]\n");
    EXPECT_EQ(pending, 12470u);
    ectx.session->label_area = area;
}

TEST_F(Machine, NumberArithmeticAndConversionsAgreeWithPostgres)
{
    // Each program leaves its number at FP[40] and shows it as text through CVTNFC, or shows
    // the integer CVTNI gave; errors come back as the number raised.
    struct number_case {
        const char *program;   // with =a, =b, =p, =s and =t as operands
        const char *a, *b;
        int p, s;
        const char *want;
        const char *pg;        // the same asked of PostgreSQL, or null
    };
    const char *as_text = "CVTNFC FP[40], =nofmt, FP[72]\n";
    const number_case cases[] = {
        {"MOVN =a, =p, =s, FP[40]", "123.456", "0", 5, 2, "123.46", "select round(123.456, 2)::numeric(5,2)"},
        {"MOVN =a, =p, =s, FP[40]", "123.456", "0", 4, 2, "error 6502", "select 123.456::numeric(4,2)"},
        {"MOVN =a, =p, =s, FP[40]", "2.5", "0", 1, 0, "3", "select 2.5::numeric(1,0)"},
        {"MOVN =a, =p, =s, FP[40]", "-2.5", "0", 1, 0, "-3", "select (-2.5)::numeric(1,0)"},
        {"MOVN =a, =p, =s, FP[40]", "99.996", "0", 4, 2, "error 6502", "select 99.996::numeric(4,2)"},
        // A binary precision of 10 keeps int(10 * 0.30103 + 1) = 4 significant digits.
        {"MOVN =a, =p, =s, FP[40]", "123.456", "0", 10, -127, "123.5", nullptr},
        {"MOVN =a, =p, =s, FP[40]", "9999.6", "0", 10, -127, "10000", nullptr},
        {"ADDN =a, =b, FP[40]", "1.25", "2.5", 0, 0, "3.75", "select trim_scale(1.25 + 2.5)"},
        {"SUBN =a, =b, FP[40]", "1", "3.5", 0, 0, "-2.5", "select trim_scale(1 - 3.5)"},
        {"MULN =a, =b, FP[40]", "1.5", "-4", 0, 0, "-6", "select trim_scale(1.5 * -4)"},
        {"DIVN =a, =b, FP[40]", "10", "4", 0, 0, "2.5", "select trim_scale(10 / 4::numeric)"},
        {"DIVN =a, =b, FP[40]", "1", "0", 0, 0, "error 1476", "select 1 / 0::numeric"},
        {"NEGN =a, FP[40]", "7", "0", 0, 0, "-7", "select -7"},
        {"CVTCN =t, FP[40]", " 12.5 ", "0", 0, 0, "12.5", "select ' 12.5 '::numeric"},
        {"CVTCN =t, FP[40]", "12x", "0", 0, 0, "error 6502", "select '12x'::numeric"},
        {"CVTIN =i, FP[40]", "0", "0", 0, 0, "-42", nullptr},
    };
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    for (const number_case &c : cases) {
        // Text to number reads a's text as a character constant; the others read it as a number.
        const bool text = std::string(c.program).find("=t") != std::string::npos;
        const std::string consts = std::string(".int four 4\n.null nofmt\n.int i -42\n") +
                                   (text ? ".char t '" : ".num a '") + c.a + "'\n.num b '" + c.b + "'\n.int p " +
                                   std::to_string(c.p) + "\n.int s " + std::to_string(c.s) + "\n";
        const std::vector<std::string> got = run(consts, std::string(c.program) + "\n" + as_text + show_text_at(72));
        std::string result = status == PEI_UNHANDLED ? "error " + std::to_string(pending) : (got.empty() ? "" : got[0]);
        if (result.size() >= 2 && result.front() == '\'')
            result = result.substr(1, result.size() - 2);
        EXPECT_EQ(result, c.want) << c.program << " " << c.a << " " << c.b;
        if (c.pg) {
            const std::string answer = pg_scalar(pg.get(), c.pg);
            const bool error = result.rfind("error", 0) == 0;
            EXPECT_EQ(answer.rfind("error", 0) == 0, error) << c.pg << ": " << answer;
            if (!error) {
                EXPECT_EQ(answer, c.want) << c.pg;
            }
        }
    }
    // Number to integer rounds a fraction and refuses what 32 bits cannot hold, as PostgreSQL does.
    struct int_case {
        const char *a, *want, *pg;
    };
    const int_case ints[] = {
        {"2.5", "3", "select 2.5::int4"},
        {"-2.5", "-3", "select (-2.5)::int4"},
        {"2147483647.4", "2147483647", "select 2147483647.4::int4"},
        {"3000000000", "error 1426", "select 3000000000::int4"},
    };
    for (const int_case &c : ints) {
        const std::string consts = std::string(".int four 4\n.num a '") + c.a + "'\n";
        const std::vector<std::string> got = run(consts, "CVTNI =a, FP[40]\n" + show_int(40));
        const std::string result = status == PEI_UNHANDLED ? "error " + std::to_string(pending) : (got.empty() ? "" : got[0]);
        EXPECT_EQ(result, c.want) << c.a;
        const std::string answer = pg_scalar(pg.get(), c.pg);
        EXPECT_EQ(answer.rfind("error", 0) == 0, result.rfind("error", 0) == 0) << c.pg << ": " << answer;
        if (result.rfind("error", 0) != 0) {
            EXPECT_EQ(answer, c.want);
        }
    }
    // CMP3N: less, equal and greater from the values (not their lengths), null to the null target.
    const std::string cmp = "BRNEG @l\nBRZER @e\nMOVI =gt, FP[40]\nBRNCH @s\nl:\nMOVI =less, FP[40]\nBRNCH @s\n"
                            "e:\nMOVI =eq, FP[40]\nBRNCH @s\nn:\nMOVI =nul, FP[40]\ns:\n";
    const std::string consts = ".int four 4\n.int less 1\n.int eq 2\n.int gt 0\n.int nul 4\n.num small '2.5'\n"
                               ".num big '10'\n.num neg '-1.5'\n.num also '10.000'\n.null none\n";
    EXPECT_EQ(run(consts, "CMP3N =small, =big, @n\n" + cmp + show_int(40)), std::vector<std::string>{"1"});
    EXPECT_EQ(run(consts, "CMP3N =big, =also, @n\n" + cmp + show_int(40)), std::vector<std::string>{"2"});
    EXPECT_EQ(run(consts, "CMP3N =small, =neg, @n\n" + cmp + show_int(40)), std::vector<std::string>{"0"});
    EXPECT_EQ(run(consts, "CMP3N =none, =big, @n\n" + cmp + show_int(40)), std::vector<std::string>{"4"});
    // A number to text under a format, as the database's TO_CHAR writes it: PostgreSQL's
    // to_char on the same value and format.
    const struct {
        const char *value, *format;
    } formats[] = {
        {"3.14159", "999.99"}, {"-3.14159", "999.99"}, {"1234.5", "9,999.99"}, {"0.5", "0.99"},
        {"0.5", "9.99"},       {"42", "0009"},         {"-42", "S999"},        {"42", "S999"},
        {"-42", "999MI"},      {"-42", "999PR"},        {"123.456", "FM999.99"}, {"0", "999"},
        {"12.5", "99D99"},     {"1999", "RN"},          {"-0.004", "90.99"},
    };
    for (const auto &f : formats) {
        const std::string consts =
            std::string(".int four 4\n.num v '") + f.value + "'\n.char f '" + f.format + "'\n";
        const std::vector<std::string> formatted = run(consts, "CVTNFC =v, =f, FP[72]\n" + show_text_at(72));
        ASSERT_EQ(formatted.size(), 1u) << f.value << " " << f.format;
        const std::string sql = std::string("select to_char(") + f.value + "::numeric, '" + f.format + "')";
        EXPECT_EQ(formatted[0], "'" + pg_scalar(pg.get(), sql.c_str()) + "'") << sql;
    }
    // A value too wide for its format fills the whole field, sign place and punctuation
    // included, with "#" (PostgreSQL keeps the punctuation: ' ###,###').
    const struct {
        const char *value, *format, *want;
    } too_wide[] = {{"1234567", "999,999", "'########'"}, {"1234", "99", "'###'"}, {"99.995", "99.99", "'######'"}};
    for (const auto &f : too_wide) {
        const std::string consts =
            std::string(".int four 4\n.num v '") + f.value + "'\n.char f '" + f.format + "'\n";
        EXPECT_EQ(run(consts, "CVTNFC =v, =f, FP[72]\n" + show_text_at(72)), std::vector<std::string>{f.want})
            << f.value << " " << f.format;
    }
}

TEST_F(Machine, DateArithmeticAndConversionsAgreeWithPostgres)
{
    // Each program reads its date from =t under =f into FP[40] (and 2024-02-01 into FP[120],
    // 2024-02-29 into FP[140]), leaves its result at FP[60] and shows it through CVTDFC under =f,
    // or shows the number at FP[60] as text.
    struct date_case {
        const char *text;
        const char *program;
        const char *want;     // the text, or the error number raised
        const char *pg;       // the same asked of PostgreSQL, or null
    };
    const char *as_date = "CVTDFC FP[60], =f, FP[80]\n";
    const char *as_number = "CVTNFC FP[60], =nofmt, FP[80]\n";
    const date_case cases[] = {
        {"2024-01-31 00:00:00", "ADDDN FP[40], =half, FP[60]", "2024-02-01 12:00:00",
         "select to_char(timestamp '2024-01-31' + 1.5 * interval '1 day', 'YYYY-MM-DD HH24:MI:SS')"},
        {"2024-03-01 06:00:00", "SUBDN FP[40], =half, FP[60]", "2024-02-28 18:00:00",
         "select to_char(timestamp '2024-03-01 06:00' - 1.5 * interval '1 day', 'YYYY-MM-DD HH24:MI:SS')"},
        {"2024-02-10 13:45:00", "LSTD FP[40], FP[60]", "2024-02-29 13:45:00",
         "select to_char(date_trunc('month', timestamp '2024-02-10 13:45') + interval '1 month' - interval '1 day'"
         " + interval '13 hours 45 minutes', 'YYYY-MM-DD HH24:MI:SS')"},
        {"2024-02-10 13:45:00", "TRND FP[40], FP[60]", "2024-02-10 00:00:00",
         "select to_char(date_trunc('day', timestamp '2024-02-10 13:45'), 'YYYY-MM-DD HH24:MI:SS')"},
        {"2024-02-10 13:45:00", "RNDD FP[40], FP[60]", "2024-02-11 00:00:00",
         "select to_char(date_trunc('day', timestamp '2024-02-10 13:45' + interval '12 hours'), 'YYYY-MM-DD HH24:MI:SS')"},
        {"2024-02-10 13:45:00", "TRNDC FP[40], =month, FP[60]", "2024-02-01 00:00:00",
         "select to_char(date_trunc('month', timestamp '2024-02-10 13:45'), 'YYYY-MM-DD HH24:MI:SS')"},
        {"2024-02-16 00:00:00", "RNDDC FP[40], =month, FP[60]", "2024-03-01 00:00:00", nullptr},
        {"2024-02-10 00:00:00", "NXTD FP[40], =monday, FP[60]", "2024-02-12 00:00:00",
         "select to_char(date '2024-02-10' + (1 - extract(dow from date '2024-02-10')::int + 7) % 7, "
         "'YYYY-MM-DD HH24:MI:SS')"},
        {"2024-01-31 00:00:00", "ADDMDN FP[40], =one, FP[60]", "2024-02-29 00:00:00",
         "select to_char(date '2024-01-31' + interval '1 month', 'YYYY-MM-DD HH24:MI:SS')"},
        {"2024-01-31 00:00:00", "CVTIE FP[40], FP[100]\nCVTEI FP[100], FP[60]", "2024-01-31 00:00:00", nullptr},
        {"2024-02-30 00:00:00", "MOVD FP[40], FP[60]", "error 1839", "select date '2024-02-30'"},
    };
    const date_case numbers[] = {
        {"2024-03-01 12:00:00", "SUBDD FP[40], FP[120], FP[60]", "29.5",
         "select extract(epoch from timestamp '2024-03-01 12:00' - timestamp '2024-02-01') / 86400"},
        {"2024-03-31 00:00:00", "MBTD FP[40], FP[140], FP[60]", "1", nullptr},
    };
    const std::string consts = ".int four 4\n.null nofmt\n.char f 'YYYY-MM-DD HH24:MI:SS'\n.num half '1.5'\n"
                               ".num one '1'\n.char month 'MM'\n.char monday 'MONDAY'\n";
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    auto check = [&](const date_case &c, const char *show) {
        const std::string more = ".char t '" + std::string(c.text) + "'\n.char feb1s '2024-02-01 00:00:00'\n"
                                 ".char feb29s '2024-02-29 00:00:00'\n";
        const std::string body = std::string("CVTCFD =t, =f, FP[40]\nCVTCFD =feb1s, =f, FP[120]\nCVTCFD =feb29s, =f, FP[140]\n") +
                                 c.program + "\n" + show + show_text_at(80);
        const std::vector<std::string> got = run(consts + more, body);
        std::string result = status == PEI_UNHANDLED ? "error " + std::to_string(pending) : (got.empty() ? "" : got[0]);
        if (result.size() >= 2 && result.front() == '\'')
            result = result.substr(1, result.size() - 2);
        EXPECT_EQ(result, c.want) << c.program << " " << c.text;
        if (c.pg) {
            const std::string answer = pg_scalar(pg.get(), c.pg);
            if (result.rfind("error", 0) == 0) {
                EXPECT_EQ(answer.rfind("error", 0), 0u) << c.pg << ": " << answer;
            } else {
                EXPECT_EQ(answer.substr(0, std::string(c.want).size()), c.want) << c.pg;
            }
        }
    };
    for (const date_case &c : cases)
        check(c, as_date);
    for (const date_case &c : numbers)
        check(c, as_number);
    // Compares: less, equal, greater, and null to the null target.
    const std::string cmp = "BRNEG @l\nBRZER @e\nMOVI =gt, FP[160]\nBRNCH @s\nl:\nMOVI =less, FP[160]\nBRNCH @s\n"
                            "e:\nMOVI =eq, FP[160]\nBRNCH @s\nn:\nMOVI =nul, FP[160]\ns:\n" + show_int(160);
    const std::string head = ".int four 4\n.int less 1\n.int eq 2\n.int gt 0\n.int nul 4\n.char f 'YYYY-MM-DD'\n"
                             ".char a '2024-02-10'\n.char b '2024-02-11'\n.null none\n";
    const std::string load = "CVTCFD =a, =f, FP[40]\nCVTCFD =b, =f, FP[60]\nCVTCFD =none, =f, FP[80]\n";
    EXPECT_EQ(run(head, load + "CMP3D FP[40], FP[60], @n\n" + cmp), std::vector<std::string>{"1"});
    EXPECT_EQ(run(head, load + "CMP3D FP[60], FP[60], @n\n" + cmp), std::vector<std::string>{"2"});
    EXPECT_EQ(run(head, load + "CMP3D FP[60], FP[40], @n\n" + cmp), std::vector<std::string>{"0"});
    EXPECT_EQ(run(head, load + "CMP3D FP[80], FP[40], @n\n" + cmp), std::vector<std::string>{"4"});
    // The default text form, without a format, and a null format giving null.
    EXPECT_EQ(run(head, load + "CVTDC FP[40], FP[100]\n" + show_text_at(100) + "CVTDFC FP[40], =none, FP[104]\n" +
                            show_text_at(104)),
              (std::vector<std::string>{"'10-FEB-24'", "null"}));
}

TEST_F(Machine, RecursiveCallsKeepTheDisplay)
{
    // fib(n) by recursion through CALL: the argument is the caller's FP[40] (through AP), the
    // result goes back into the caller's FP[48]. Frames of 3000 bytes fill a stack segment every
    // two calls, so that calls and returns cross from segment to segment.
    for (const char *frame : {"64", "3000"}) {
    const std::string program = std::string(R"(
.int one 1
.int two 2
.int four 4
.int n 15
main:
    ENTER 256, 0
    MOVI =n, FP[40]
    CALL @fib
    MOVA FP[48], FP[4]
    ICAL 0, 0, 1, 1
    RET
fib:
    ENTER )") + frame + R"(, 1
    CMP3I AP[40], =two, @done
    BRGE @recurse
    MOVI AP[40], AP[48]
    ICAL 0, 0, 11, 0
    RET
recurse:
    SUBI AP[40], =one, FP[40]
    CALL @fib
    MOVI FP[48], FP[56]
    SUBI AP[40], =two, FP[40]
    CALL @fib
    ADDI FP[48], FP[56], AP[48]
done:
    RET
.entry main
)";
    pl_library_unit *unit = assemble(program);
    seen_values.clear();
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 0, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    const uint32_t sp = ictx->registers[PMC_SP], tp = ictx->registers[PMC_TP];
    most_segments = 0;
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FINISHED)) << frame;
    // Fifteen frames deep, two frames of 3000 bytes to a segment: seven segments past the two
    // bases; small frames stay in the base segment.
    EXPECT_EQ(most_segments, std::string(frame) == "64" ? 2u : 9u) << frame;
    EXPECT_EQ(seen_values, std::vector<std::string>{"610"}) << frame;
    EXPECT_EQ(ictx->registers[PMC_SP], sp);
    EXPECT_EQ(ictx->registers[PMC_TP], tp);
    EXPECT_EQ(ictx->registers[PMC_ST], 0u);
    // The segments the frames grew into went back after the run: the two bases are left.
    uint32_t used = 0;
    for (uint32_t i = 0; i < ictx->memory.segment_count; ++i)
        used += ictx->memory.segment_table[i].used;
    EXPECT_EQ(used, 2u) << frame;
    // and their space went back to the area, whose next segment is cut where the first was.
    EXPECT_EQ(ictx->memory.segment_count, 2u) << frame;
    EXPECT_EQ(ictx->memory.segments_top, ictx->memory.segments + 2 * PMC_SEGMENT_BYTES) << frame;
    peidcs(&ectx, ictx);
    }
}

TEST_F(Machine, PackageVariablesOutliveTheRunOfTheirContext)
{
    // DL0's word 0 names the package-variable table; its word 1 is the second variable, an
    // integer that each run counts up. A context reused for the same unit keeps it.
    const std::string program = ".package 26\n.package 8\n.int one 1\n.int four 4\nmain:\nENTER 256, 0\n"
                                "ADDI DL0[0]*[4]*, =one, DL0[0]*[4]*\nMOVA DL0[0]*[4]*, FP[4]\nICAL 0, 0, 1, 1\n"
                                "RET\n.entry main\n";
    pl_library_unit *unit = assemble(program);
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    seen_values.clear();
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FINISHED));
    ASSERT_EQ(peicrc(&ectx, unit, nullptr, ictx, 1, PEI_KIND_INDEPENDENT, 0), ictx);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FINISHED));
    EXPECT_EQ(seen_values, (std::vector<std::string>{"1", "2"}));
    // The variables lie behind the table, each on a 4-byte boundary, in the writable memory.
    uint32_t table = 0, first = 0, second = 0;
    std::memcpy(&table, pmc_at(ictx, ictx->registers[PMC_DL0], 4), 4);
    std::memcpy(&first, pmc_at(ictx, table, 4), 4);
    std::memcpy(&second, pmc_at(ictx, table + 4, 4), 4);
    EXPECT_EQ(first, table + 8);
    EXPECT_EQ(second, first + 28);
    EXPECT_GE(table, ictx->memory.writable);
    peidcs(&ectx, ictx);
    // A descriptor whose sizes run past its end is refused before it runs.
    std::string error;
    pl_library_unit *bad = nullptr;
    EXPECT_EQ(raised([&] { bad = mcasm::assemble(&ectx, "main:\nENTER 8, 0\nRET\n.entry main\n", error); }), 0);
    ASSERT_NE(bad, nullptr);
    pl_part_ref *descriptor = pkdlrf(&ectx, bad, PK_SET_MPCODE, PMC_PART_DESCRIPTOR);
    ASSERT_GE(descriptor->size, 32u);
    static_cast<uint8_t *>(descriptor->data)[28] = 200;
    EXPECT_NE(pmc_check(&ectx, bad, nullptr), 0u);
    EXPECT_EQ(peicrc(&ectx, bad, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0), nullptr);
    kgeres(ectx.kctx);
}

TEST_F(Machine, StacksGrowBySegmentsAndGiveThemBack)
{
    pl_library_unit *unit = assemble("main:\nENTER 64, 0\nRET\n.entry main\n");
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 0, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    const pmc_memory &m = ictx->memory;
    auto field = [&](uint32_t segment, int f) {
        uint32_t v = 0;
        std::memcpy(&v, pmc_at(ictx, segment + 4 * f, 4), 4);
        return v;
    };
    auto size_of = [&](uint32_t block) { return field(block - PMC_SEGMENT_HEADER, PMC_SEGMENT_END) - (block - PMC_SEGMENT_HEADER); };
    uint32_t top = ictx->registers[PMC_TP];
    const uint32_t base = top;
    // 10000 bytes need 10024 (header and segment word): a segment of that size; 100 bytes get
    // one of 8192.
    const uint32_t big = pfrsgr(ictx, &top, 10000);
    ASSERT_NE(big, 0u);
    EXPECT_EQ(size_of(big), 10024u);
    EXPECT_EQ(top, big + 10004);
    const uint32_t small = pfrsgr(ictx, &top, 100);
    ASSERT_NE(small, 0u);
    EXPECT_EQ(size_of(small), 8192u);
    EXPECT_EQ(field(small - PMC_SEGMENT_HEADER, PMC_SEGMENT_PREVIOUS), big - PMC_SEGMENT_HEADER);
    // Cutting back to an extension's first byte goes on at the previous segment's top.
    pmc_stack_cut(ictx, &top, small);
    EXPECT_EQ(top, big + 10004);
    // The cached next segment is reused when the block fits it.
    EXPECT_EQ(pfrsgr(ictx, &top, 200), small);
    // A push that fits stays in its segment; one that does not goes on in the next.
    const uint32_t inside = pmc_stack_push(ictx, &top, 16);
    EXPECT_EQ(inside, small + 204);
    const uint32_t over = pmc_stack_push(ictx, &top, 8000);
    EXPECT_EQ(over - PMC_SEGMENT_HEADER, field(small - PMC_SEGMENT_HEADER, PMC_SEGMENT_NEXT));
    // Reset goes back to the base, keeping the extensions; freeing them lets the area reuse them.
    EXPECT_EQ(pfrsrs(ictx, top), base);
    pfrsfm(ictx, base);
    uint32_t used = 0;
    for (uint32_t i = 0; i < m.segment_count; ++i)
        used += m.segment_table[i].used;
    EXPECT_EQ(used, 2u);
    top = base;
    EXPECT_EQ(pfrsgr(ictx, &top, 9000), big) << "the space given back is cut again";
    EXPECT_EQ(size_of(big), 9024u);
    // A request larger than the whole area gets nothing, and the top stays.
    const uint32_t before = top;
    EXPECT_EQ(pfrsgr(ictx, &top, 0x7fffffff), 0u);
    EXPECT_EQ(top, before);
    // A header m-code overwrote is a fault, never followed: the segment word below the top.
    uint32_t forged = 16;
    std::memcpy(pmc_at(ictx, top - 4, 4), &forged, 4);
    EXPECT_NE(raised([&] { pmc_stack_push(ictx, &top, 8); }), 0);
    kgeres(ectx.kctx);
    peidcs(&ectx, ictx);
}

TEST_F(Machine, StackBlocksFollowTheirSegmentsAcrossGrowthAndGivingBack)
{
    // The temporary stack grows into an extension, is cut back, and grows again by more than
    // the extension holds, which gives the extension back: each block still starts where the
    // stack code puts it, and every cut lands where it was told.
    const std::string consts = ".int four 4\n.int n1 10000\n.int n2 20000\n.int n3 100\n.char abc 'abc'\n.char x 'x'\n";
    const std::vector<std::string> got =
        run(consts, "MOVA TP[0], FP[32]\nGRWM TP, =n1, FP[40]\nRLSM TP, FP[32]*\nGRWM TP, =n2, FP[44]\n"
                    "CONC3 =abc, =x, FP[48]\nRLSM TP, FP[32]*\nGRWM TP, =n3, FP[52]\nICAL 0, 0, 13, 0\n");
    ASSERT_EQ(status, PEI_FINISHED) << pending;
    ASSERT_EQ(got.size(), 1u);
    std::istringstream in(got[0]);
    uint32_t tp, start, first, second, cell, last;
    in >> tp >> start >> first >> second >> cell >> last;
    // Each extension's block starts right behind its segment's header. The 20000-byte block
    // and its segment word fill a segment of exactly their size (20024 with its header), so
    // the cell opens the next one, cut right behind it; the last block goes back into the base
    // segment.
    EXPECT_NE(first, start);
    // The 10000-byte extension, too small for the second block, was given back and its place
    // cut again as a larger segment.
    EXPECT_EQ(second, first);
    EXPECT_EQ(cell, second + 20000 + 4 + PMC_SEGMENT_HEADER);
    EXPECT_EQ(last, start);
    EXPECT_EQ(tp, start + 100 + 4);
}

TEST_F(Machine, TheInterruptSlotIsAskedEveryThousandInstructions)
{
    // 1 + 2 + 833 × 3 + ... : a loop of three instructions run 833 times is about 2500.
    const std::string consts = ".int one 1\n.int stop 833\n.int zero 0\n";
    run(consts, "MOVI =zero, FP[40]\nloop:\nADDI FP[40], =one, FP[40]\nCMP3I FP[40], =stop, @out\nBRNEG @loop\nout:\n");
    EXPECT_EQ(status, PEI_FINISHED);
    EXPECT_EQ(interrupt_calls, 2);
    run(consts, "MOVI =zero, FP[40]\n");
    EXPECT_EQ(interrupt_calls, 2);
}

// The loop counter (the integer at FP[40]) at each interrupt check; the check numbered
// abort_at (from 1) asks for the run to stop.
std::vector<int32_t> counters_at_checks;
size_t abort_at;

intptr_t counting_interrupt_slot(psi_engine_context *ectx, uint32_t, ...)
{
    auto *ictx = static_cast<pei_context *>(ectx->invocation);
    int32_t v = 0;
    std::memcpy(&v, pmc_at(ictx, ictx->live_registers[PMC_FP] + 44, 4), 4);
    counters_at_checks.push_back(v);
    return counters_at_checks.size() == abort_at;
}

TEST_F(Machine, TheInterruptCheckFallsOnTheSameInstructionOfALoop)
{
    // ENTER and MOVI are instructions 1 and 2; the i-th pass runs ADDI, CMP3I (and MOVI) and
    // BRNEG from instruction 3i (4i - 1). The check comes before every thousandth, so it
    // falls before a compare, between a compare and its branch, and before an add.
    callbacks[22] = counting_interrupt_slot;
    abort_at = 0;
    struct loop_case {
        const char *between;
        std::vector<int32_t> counters;
    };
    const loop_case cases[] = {{"", {333, 666, 999}}, {"MOVI FP[40], FP[48]\n", {250, 500, 750, 1000}}};
    const std::string consts = ".int one 1\n.int stop 1000\n.int zero 0\n";
    for (const loop_case &c : cases) {
        counters_at_checks.clear();
        EXPECT_EQ(run(consts, std::string("MOVI =zero, FP[40]\nloop:\nADDI FP[40], =one, FP[40]\n"
                                          "CMP3I FP[40], =stop, @out\n") + c.between + "BRNEG @loop\nout:\n" + show_int(40)),
                  std::vector<std::string>{"1000"});
        EXPECT_EQ(status, PEI_FINISHED);
        EXPECT_EQ(counters_at_checks, c.counters) << c.between;
    }
    // Stopped at the second check, in the middle of the loop: the run is aborted there and ends
    // through the kernel-error path (state 3); an ended run is not continued.
    counters_at_checks.clear();
    abort_at = 2;
    pl_library_unit *unit = assemble(consts + "main:\nENTER 256, 0\nMOVI =zero, FP[40]\nloop:\n"
                                              "ADDI FP[40], =one, FP[40]\nCMP3I FP[40], =stop, @out\nBRNEG @loop\n"
                                              "out:\nRET\n.entry main\n");
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_UNHANDLED));
    EXPECT_EQ(counters_at_checks, (std::vector<int32_t>{333, 666}));
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FAILED));
    peidcs(&ectx, ictx);
}

TEST_F(Machine, ARunSuspendedInsideALoopStopsAtItsHostCall)
{
    // The 500th pass suspends at its host call (routine 14, which shows the counter first):
    // the context's PC stands at the call, in its line.
    pl_library_unit *unit = assemble(".int one 1\n.int half 500\n.int stop 1000\n.int zero 0\n"
                                     "main:\nENTER 256, 0\nMOVI =zero, FP[40]\n.line 3\nloop:\n"
                                     "ADDI FP[40], =one, FP[40]\nCMP3I FP[40], =half, @out\nBRNE @next\n" +
                                     show_int(40) + ".line 4\nICAL 0, 0, 14, 0\n.line 5\nnext:\n"
                                     "CMP3I FP[40], =stop, @out\nBRNEG @loop\nout:\nRET\n.entry main\n");
    seen_values.clear();
    suspensions_left = 1;
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_SUSPENDED));
    EXPECT_EQ(seen_values, std::vector<std::string>{"500"});
    EXPECT_EQ(pfrfln(ictx, ictx->registers, ictx->page), 4u);
    peidcs(&ectx, ictx);
}

TEST_F(Machine, AUnitIsDecodedOnceAndAgainWhenItsCodeIsMadeAgain)
{
    // fib(12) by recursive calls, run by two contexts one after the other and by the first again.
    const std::string consts = ".int one 1\n.int two 2\n.int n 12\n";
    const std::string fib = "main:\nENTER 64, 0\nMOVI =n, FP[8]\nCALL @fib\n" + show_int(16) +
                            "RET\nfib:\nENTER 64, 1\nCMP3I AP[8], =two, @small\nBRNEG @small\n"
                            "SUBI AP[8], =one, FP[8]\nCALL @fib\nMOVI FP[16], FP[24]\nSUBI AP[8], =two, FP[8]\n"
                            "CALL @fib\nOP FP[24], FP[16], AP[16]\nRET\nsmall:\nMOVI AP[8], AP[16]\nRET\n.entry main\n";
    auto with = [&](const char *op) { return consts + std::regex_replace(fib, std::regex("OP"), op); };
    pl_library_unit *unit = assemble(with("ADDI"));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->decoded_code, nullptr);
    auto run_unit = [&] {
        seen_values.clear();
        pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
        EXPECT_NE(ictx, nullptr);
        if (!ictx)
            return std::vector<std::string>{};
        EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FINISHED));
        peidcs(&ectx, ictx);
        return seen_values;
    };
    EXPECT_EQ(run_unit(), std::vector<std::string>{"144"});
    void *decoded = unit->decoded_code;
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(run_unit(), std::vector<std::string>{"144"});
    EXPECT_EQ(unit->decoded_code, decoded);
    // The same unit assembled again with the last add a subtract: its new code is decoded anew,
    // while a context made before runs the code it was made with.
    pei_context *before = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(before, nullptr);
    std::string error;
    ASSERT_EQ(raised([&] { mcasm::assemble(&ectx, with("SUBI"), error, unit); }), 0);
    EXPECT_EQ(run_unit(), std::vector<std::string>{"0"});
    ASSERT_NE(unit->decoded_code, nullptr);
    EXPECT_EQ(static_cast<pmc_decoded_code *>(unit->decoded_code)->code,
              pkdlrf(&ectx, unit, PK_SET_MPCODE, PMC_PART_CODE)->data);
    seen_values.clear();
    EXPECT_EQ(peicnt(&ectx, before), static_cast<uint32_t>(PEI_FINISHED));
    EXPECT_EQ(seen_values, std::vector<std::string>{"144"});
    peidcs(&ectx, before);
}

TEST_F(Machine, ChainedOperandsAreDecodedInTheirOrder)
{
    // The first operand's chain moves the second; its displacement's bytes are not a register.
    const std::string consts = ".int five 5\n.int one 1\n.int four 4\n";
    EXPECT_EQ(run(consts, "MOVI =five, FP[200]\nMOVA FP[0], FP[48]\n"
                          "ADDI FP[48]*[200], =one, FP[64]\nCMP3I FP[48]*[200], FP[64], @x\nx:\nMOVI FP[48]*[200], FP[72]\n" +
                          show_int(64) + show_int(72)),
              (std::vector<std::string>{"6", "5"}));
    EXPECT_EQ(status, PEI_FINISHED);
}

TEST_F(Machine, RunsEndInTheirStates)
{
    // RASIX 1403 without a handler: unhandled, the error kept; a wide error number follows a 0 word.
    run("", "RASIX 1403\n");
    EXPECT_EQ(status, PEI_UNHANDLED);
    EXPECT_EQ(pending, 1403u);
    run("", "RASIX 100000\n");
    EXPECT_EQ(pending, 100000u);
    // Endless recursion fills the frame stack: a storage error, not a fault.
    seen_values.clear();
    {
        pl_library_unit *unit = assemble("main:\nENTER 64, 0\nCALL @main\nRET\n.entry main\n");
        pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 0, PEI_KIND_INDEPENDENT, 0);
        ASSERT_NE(ictx, nullptr);
        EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_UNHANDLED));
        EXPECT_EQ(ictx->pending_error, 6500u);
        peidcs(&ectx, ictx);
    }
    // A built-in that records an error has it raised at its ICAL.
    raise_from_host = 1476;
    run("", "ICAL 0, 0, 3, 0\n");
    EXPECT_EQ(status, PEI_UNHANDLED);
    EXPECT_EQ(pending, 1476u);
    // One that leaves the state other than ready ends the run there.
    run("", "ICAL 0, 0, 4, 0\n");
    EXPECT_EQ(status, PEI_SUSPENDED);
    // An unused opcode, in the table or past it, records 6544 and fails the run; BREAK is the
    // internal error 77102.
    for (const char *opcode : {".byte 1", ".byte 149", ".byte 175", ".byte 254"}) {
        run("", std::string(opcode) + "\n");
        EXPECT_EQ(status, PEI_FAILED) << opcode;
        EXPECT_EQ(kgegec(&host.ctx, 1), 6544) << opcode;
        kgeres(&host.ctx);
    }
    run("", "BREAK\n");
    EXPECT_EQ(status, PEI_FAILED);
    EXPECT_EQ(ectx.internal_error, 77102);
    ectx.pending_error = 0;
}

TEST_F(Machine, TheRunInterfaceKeepsItsStates)
{
    pl_library_unit *unit = assemble("main:\nENTER 16, 0\nRET\n.entry main\n");
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 0, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(ictx->state, PEI_READY);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FINISHED));
    // A finished, aborted or failed context is not run again.
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FAILED));
    EXPECT_EQ(peiabo(&ectx, ictx), static_cast<uint32_t>(PEI_ABORTED));
    EXPECT_EQ(perabo(&ectx, ictx, nullptr), 0u);
    EXPECT_EQ(ictx->state, PEI_ABORTED);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FAILED));
    EXPECT_EQ(ictx->state, PEI_FAILED);
    // Reuse with another kind is an internal error, so creation answers null.
    EXPECT_EQ(peicrc(&ectx, unit, nullptr, ictx, 0, PEI_KIND_RUN, 0), nullptr);
    EXPECT_EQ(ectx.internal_error, 77904);
    ectx.pending_error = 0;
    peidcs(&ectx, ictx);
    peidcs(&ectx, nullptr);
    EXPECT_EQ(raised([&] { percas(&ectx, nullptr); }), 6544);
    EXPECT_EQ(ectx.internal_error, 77902);
    ectx.pending_error = 0;
    EXPECT_EQ(peirun(&ectx, unit, nullptr), static_cast<uint32_t>(PEI_FINISHED));
}

TEST_F(Machine, CraftedCodeIsRefusedBeforeItRuns)
{
    struct refused_case {
        const char *what, *program;
    };
    const refused_case cases[] = {
        {"a breakpoint byte in stored code", "main:\nENTER 16, 0\n.byte 255\n.entry main\n"},
        {"a jump into an instruction", "main:\nENTER 16, 0\nBRNCH @mid\nmid:\nRET\n.entry main\n"},
        {"a register byte beyond R15", "main:\nENTER 16, 0\nMOVI FP[0], FP[4]\nRET\n.entry main\n"},
        {"an instruction cut by the end of the code", "main:\nENTER 16, 0\n.byte 19\n.entry main\n"},
        // Between a call and its ENTER nothing is interrupted: a call must land on an ENTER.
        {"a call that does not land on an ENTER", "main:\nENTER 16, 0\nself:\nCALL @self\n.entry main\n"},
        {"an entry that does not make a frame", "main:\nRET\n.entry main\n"},
        {"code that runs on past its end", "main:\nENTER 16, 0\nMOVI FP[4], FP[8]\n.entry main\n"},
    };
    for (const refused_case &c : cases) {
        pl_library_unit *unit = assemble(c.program);
        ASSERT_NE(unit, nullptr);
        uint8_t *code = static_cast<uint8_t *>(pkdlrf(&ectx, unit, PK_SET_MPCODE, PMC_PART_CODE)->data);
        const std::string what = c.what;
        if (what == "a jump into an instruction")
            code[1 + 6 + 2] += 1;    // BRNCH's displacement, one byte into RET's neighbour
        if (what == "a register byte beyond R15")
            code[1 + 6 + 1] = 16;
        EXPECT_NE(pmc_check(&ectx, unit, nullptr), 0u) << c.what;
        EXPECT_EQ(peicrc(&ectx, unit, nullptr, nullptr, 0, PEI_KIND_INDEPENDENT, 0), nullptr) << c.what;
        ectx.pending_error = 0;
    }
    // A return address overwritten by the program is refused at its RET.
    {
        pl_library_unit *unit = assemble(".int bad 3\nmain:\nENTER 16, 0\nCALL @sub\nRET\n"
                                         "sub:\nENTER 16, 1\nMOVM =bad, =bad, AP[32]\nRET\n.entry main\n");
        pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 0, PEI_KIND_INDEPENDENT, 0);
        ASSERT_NE(ictx, nullptr);
        EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FAILED));
        EXPECT_EQ(ectx.internal_error, 77110);
        ectx.pending_error = 0;
        peidcs(&ectx, ictx);
    }
    // An address outside the machine's memory ends the run as an internal error, never a host access.
    pl_library_unit *unit = assemble(".int four 4\nmain:\nENTER 16, 0\nMOVI FP[0x7ffffff0], FP[4]\nRET\n.entry main\n");
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 0, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FAILED));
    EXPECT_EQ(ectx.internal_error, 77110);
    ectx.pending_error = 0;
    peidcs(&ectx, ictx);
}

TEST_F(Machine, ProgramsRunAcrossPages)
{
    // Enough instructions to fill two pages: each page is closed by a BRNCH into the next.
    std::string body = "MOVI =zero, FP[40]\n";
    for (int i = 0; i < 800; ++i)
        body += "ADDI FP[40], =one, FP[40]\n";
    EXPECT_EQ(run(".int one 1\n.int zero 0\n", body + show_int(40)), std::vector<std::string>{"800"});
    EXPECT_EQ(status, PEI_FINISHED);
}

} // namespace

namespace {

int message_calls;
uint32_t host_status[16];

intptr_t status_record(psi_engine_context *, uint32_t, ...)
{
    return reinterpret_cast<intptr_t>(host_status);
}

// The host's message text for an error number: the number it finds in its status record.
intptr_t host_message(psi_engine_context *, uint32_t, uint32_t, char *buffer, int size)
{
    ++message_calls;
    const int n = std::snprintf(buffer, static_cast<size_t>(size), "host text %u", host_status[1]);
    return n + 1;
}

struct Exceptions : Machine {
    void SetUp() override
    {
        Machine::SetUp();
        message_calls = 0;
        callbacks[2] = psi_slot_of<&host_message>();
        callbacks[20] = status_record;
    }
    // Runs `raise` inside a block whose one handler is `handler` (A, B, C); the handler shows
    // the error code as a number.
    std::vector<std::string> handled(const std::string &raise, const std::string &handler)
    {
        return run("", ".handler " + handler + ", @try, @tried, @h\ntry:\n" + raise + "\ntried:\nh:\n"
                       "EXCOD FP[40]\nMOVA FP[40], FP[4]\nICAL 0, 0, 5, 1\nCLREX\n");
    }
    // Errors on the kernel's stack, most recent first.
    std::vector<int32_t> recorded()
    {
        std::vector<int32_t> out;
        for (int32_t i = 1; kgegec(&host.ctx, i); ++i)
            out.push_back(kgegec(&host.ctx, i));
        kgeres(&host.ctx);
        return out;
    }
};

TEST_F(Exceptions, HandlersTakeWhatTheirEntriesName)
{
    struct handler_case {
        const char *raise, *handler;
        const char *code;     // the EXCOD the handler shows, or null when nothing takes it
    };
    const handler_case cases[] = {
        {"RASIX 1403", "0, 0, 1", "100"},         // a catch-all
        {"RASIX 1403", "1403, 0, 0", "100"},      // by A
        {"RASIX 1476", "9, 0, 1476", "-1476"},    // by C when B is 0
        {"RASIX 100000", "9, 1, 34464", "-100000"}, // B × 65536 + C
        {"RASIX 1476", "1403, 0, 0", nullptr},
        {"RASUX 0, 3", "0, 0, 3", "1"},           // a user exception of the running unit
        {"RASUX 0, 3", "0, 0, 4", nullptr},
        {"RASUX 1, 3", "0, 0, 3", nullptr},       // exception 3 of another unit is another exception
        {"RASUX 1, 3", "0, 1, 3", "1"},
    };
    static pl_library_unit other{};
    static pl_library_unit *deps[1] = {&other};
    for (const handler_case &c : cases) {
        std::string error;
        pl_library_unit *unit = nullptr;
        const std::string program = ".handler " + std::string(c.handler) + ", @try, @tried, @h\nmain:\nENTER 256, 0\n"
                                    "try:\n" + c.raise + "\ntried:\nh:\nEXCOD FP[40]\nMOVA FP[40], FP[4]\n"
                                    "ICAL 0, 0, 5, 1\nCLREX\nRET\n.entry main\n";
        ASSERT_EQ(raised([&] { unit = mcasm::assemble(&ectx, program, error); }), 0);
        ASSERT_EQ(error, "");
        unit->dependencies = deps;
        unit->dependency_count = 1;
        seen_values.clear();
        pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
        ASSERT_NE(ictx, nullptr);
        const uint32_t state = peicnt(&ectx, ictx);
        peidcs(&ectx, ictx);
        unit->dependency_count = 0;
        if (c.code) {
            EXPECT_EQ(state, static_cast<uint32_t>(PEI_FINISHED)) << c.raise << " / " << c.handler;
            EXPECT_EQ(seen_values, std::vector<std::string>{c.code}) << c.raise << " / " << c.handler;
        } else {
            EXPECT_EQ(state, static_cast<uint32_t>(PEI_UNHANDLED)) << c.raise << " / " << c.handler;
        }
        kgeres(&host.ctx);
    }
}

TEST_F(Exceptions, AnUnhandledExceptionLeavesOneTraceEntryPerFrame)
{
    // Three frames, the innermost raising; the middle one's handler does not take 1403.
    const std::string program = ".handler 1476, 0, 0, @c0, @c1, @c1\n"
                                "main:\nENTER 64, 0\nCALL @mid\nRET\n"
                                "mid:\nENTER 64, 1\n.line 3\nc0:\nCALL @inner\nc1:\nRET\n"
                                "inner:\nENTER 64, 2\n.line 7\nRASIX 1403\n.entry main\n";
    pl_library_unit *unit = assemble(program);
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_UNHANDLED));
    EXPECT_EQ(ictx->pending_error, 1403u);
    // The innermost frame's entry carries the line of the raise.
    int text = 0;
    uint32_t line = 0;
    const char *p = nullptr;
    EXPECT_TRUE(kgegep(&host.ctx, 2, 2, &text, &line, &p));
    EXPECT_EQ(line, 7u);
    EXPECT_TRUE(kgegep(&host.ctx, 3, 2, &text, &line, &p));
    EXPECT_EQ(line, 3u);
    // The error on top, the trace below it, innermost frame first.
    EXPECT_EQ(recorded(), (std::vector<int32_t>{1403, 6512, 6512, 6512}));
    // Run again with a catch-all in the outermost frame: the trace goes with the handled exception.
    const std::string caught = ".handler 0, 0, 1, @c0, @c1, @h\n"
                               "main:\nENTER 64, 0\nc0:\nCALL @inner\nc1:\nRET\nh:\nRET\n"
                               "inner:\nENTER 64, 1\nRASIX 1403\n.entry main\n";
    pei_context *again = peicrc(&ectx, assemble(caught), nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(peicnt(&ectx, again), static_cast<uint32_t>(PEI_FINISHED));
    EXPECT_EQ(recorded(), std::vector<int32_t>{1403});
    peidcs(&ectx, again);
    peidcs(&ectx, ictx);
}

TEST_F(Exceptions, AnOverflowInsideALoopIsRaisedAtItsInstruction)
{
    // The eighth pass's add overflows (1426): the handler sees the passes made and the code.
    const std::string consts = ".int one 1\n.int start 2147483640\n.int zero 0\n";
    const std::string loop = "MOVI =start, FP[40]\nMOVI =zero, FP[48]\ntry:\nloop:\nADDI FP[48], =one, FP[48]\n"
                             ".line 6\nADDI FP[40], =one, FP[40]\nBRNCH @loop\ntried:\n";
    EXPECT_EQ(run(consts, ".handler 1426, 0, 0, @try, @tried, @h\n" + loop +
                              "h:\nEXCOD FP[56]\nMOVA FP[56], FP[4]\nICAL 0, 0, 5, 1\n" + show_int(48) + "CLREX\n"),
              (std::vector<std::string>{"-1426", "8"}));
    EXPECT_EQ(status, PEI_FINISHED);
    // Unhandled, in a called frame: each frame's trace entry has the line of its instruction.
    pl_library_unit *unit = assemble(consts + "main:\nENTER 64, 0\n.line 2\nCALL @inner\nRET\n"
                                              "inner:\nENTER 64, 1\n" + loop + "RET\n.entry main\n");
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_UNHANDLED));
    EXPECT_EQ(ictx->pending_error, 1426u);
    int text = 0;
    uint32_t line = 0;
    const char *p = nullptr;
    EXPECT_TRUE(kgegep(&host.ctx, 2, 2, &text, &line, &p));
    EXPECT_EQ(line, 6u);
    EXPECT_TRUE(kgegep(&host.ctx, 3, 2, &text, &line, &p));
    EXPECT_EQ(line, 2u);
    EXPECT_EQ(recorded(), (std::vector<int32_t>{1426, 6512, 6512}));
    peidcs(&ectx, ictx);
}

TEST_F(Exceptions, ATextTooLongForItsSlotIsRaisedInsideTheLoopThatGrowsIt)
{
    // Each pass adds "ab" to the text at FP[40] (at most 7 characters), through a result cell on
    // the temporary stack whose address lies at FP[36] and which is given back after the move:
    // the fourth pass's move gives 6502, the text staying "ababab".
    const std::string consts = ".int one 1\n.int zero 0\n.int seven 7\n.int four 4\n.char ab 'ab'\n.null none\n";
    EXPECT_EQ(run(consts, ".handler 6502, 0, 0, @try, @tried, @h\nMOVI =zero, FP[64]\nMOVC =none, =seven, 0, FP[40]\n"
                          "MOVA TP[0], FP[32]\ntry:\nloop:\nADDI FP[64], =one, FP[64]\nCONC3 FP[40], =ab, FP[36]\n"
                          "MOVC FP[36]*, =seven, 0, FP[40]\nRLSM TP, FP[32]*\nBRNCH @loop\ntried:\n"
                          "h:\nEXCOD FP[72]\nMOVA FP[72], FP[4]\nICAL 0, 0, 5, 1\nCLREX\n" +
                          show_int(64) + "MOVA FP[40], FP[4]\nICAL 0, 0, 2, 1\n"),
              (std::vector<std::string>{"-6502", "4", "'ababab'"}));
    EXPECT_EQ(status, PEI_FINISHED);
}

TEST_F(Exceptions, ReraiseReachesTheEnclosingHandlerRecordedOnce)
{
    // The inner handler re-raises; the outer one shows the code. A wide pending error is 6515.
    const std::string program = ".handler 0, 0, 1, @i0, @i1, @ih\n.handler 0, 0, 1, @o0, @o1, @oh\n"
                                "main:\nENTER 256, 0\no0:\ni0:\nRASIX 1476\ni1:\nih:\nRASRX\no1:\n"
                                "oh:\nEXCOD FP[40]\nMOVA FP[40], FP[4]\nICAL 0, 0, 5, 1\nRET\n.entry main\n";
    seen_values.clear();
    pei_context *ictx = peicrc(&ectx, assemble(program), nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FINISHED));
    EXPECT_EQ(seen_values, std::vector<std::string>{"-1476"});
    EXPECT_EQ(recorded(), std::vector<int32_t>{1476});
    peidcs(&ectx, ictx);
    run("", "RASIX 40000\n");
    EXPECT_EQ(status, PEI_UNHANDLED);
    const std::vector<int32_t> wide = recorded();
    ASSERT_FALSE(wide.empty());
    EXPECT_EQ(wide.front(), 6515);
}

TEST_F(Exceptions, ErrorMessagesFollowTheirCodes)
{
    const std::string consts = ".int four 4\n";
    struct message_case {
        const char *raise;   // what the handler's EXCOD and EXMSG read
        const char *text;
    };
    const message_case cases[] = {
        {"RASIX 0", "'ZQN-0000: normal, successful completion'"},
        {"RASUX 0, 1", "'User-Defined Exception'"},
        {"RASIX 4294967291", "' -5: non-QUENDAL exception '"},   // EXCOD 5
        {"RASIX 1403", "'host text 1403'"},                      // EXCOD 100
        {"RASIX 1476", "'host text 1476'"},
    };
    for (const message_case &c : cases) {
        const std::string body = ".handler 0, 0, 1, @t0, @t1, @h\nt0:\n" + std::string(c.raise) +
                                 "\nt1:\nh:\nEXCOD FP[40]\nEXMSG FP[40], FP[80]\nMOVA FP[80]*, FP[4]\n"
                                 "ICAL 0, 0, 2, 1\n";
        host_status[1] = 0;
        EXPECT_EQ(run(".int four 4\n", body), std::vector<std::string>{c.text}) << c.raise;
        EXPECT_EQ(status, PEI_FINISHED) << c.raise;
        kgeres(&host.ctx);
    }
    // A null code gives a null text.
    EXPECT_EQ(run(".null none\n", "EXMSG =none, FP[80]\nMOVA FP[80]*, FP[4]\nICAL 0, 0, 2, 1\n"),
              std::vector<std::string>{"null"});
}

// The host's variables, by number: bytes, length and indicator.
struct host_variable {
    uint8_t bytes[32];
    uint16_t length;
    int16_t indicator;
};
host_variable host_vars[4];

intptr_t fetch_host_variable(psi_engine_context *, uint32_t, uint32_t w, void **data, void **length, void **indicator,
                             void *, void *, uint32_t *word)
{
    if (w >= 4)
        return 1007;
    *data = host_vars[w].bytes;
    *length = &host_vars[w].length;
    *indicator = &host_vars[w].indicator;
    *word = 0x5eed;
    return 0;
}

intptr_t store_host_variable(psi_engine_context *, uint32_t, uint32_t w, const uint8_t *data, uint32_t length,
                             const int16_t *indicator)
{
    if (w >= 4 || length > sizeof host_vars[w].bytes)
        return 1007;
    std::memcpy(host_vars[w].bytes, data, length);
    host_vars[w].length = static_cast<uint16_t>(length);
    host_vars[w].indicator = *indicator;
    return 0;
}

struct HostValues : Machine {
    void SetUp() override
    {
        Machine::SetUp();
        std::memset(host_vars, 0, sizeof host_vars);
        callbacks[41] = psi_slot_of<&fetch_host_variable>();
        callbacks[42] = psi_slot_of<&store_host_variable>();
    }
};

TEST_F(HostValues, RowIdentifiersTravelInTheirTextForm)
{
    const uint8_t id[16] = {0, 0, 0, 0, 5, 0, 0, 0, 0x34, 0x12, 0, 0, 3, 0, 0, 0};
    std::memcpy(host_vars[0].bytes, id, 16);
    host_vars[0].length = 16;
    EXPECT_EQ(run(".int four 4\n", "GBAS 0\nGBAO FP[40]\nMOVA FP[40], FP[4]\nICAL 0, 0, 2, 1\n"
                                   "SBAO FP[40]\nSBAS 1\n"),
              std::vector<std::string>{"'00001234.0003.0005'"});
    EXPECT_EQ(status, PEI_FINISHED);
    EXPECT_EQ(host_vars[1].length, 16);
    EXPECT_EQ(std::memcmp(host_vars[1].bytes, id, 16), 0);
    // A text not in the form is 1410.
    run(".char bad '00001234-0003.0005'\n", "SBAO =bad\n");
    EXPECT_EQ(status, PEI_UNHANDLED);
    EXPECT_EQ(pending, 1410u);
}

TEST_F(HostValues, NullsAndLengthsCrossAsTheHostKeepsThem)
{
    // An empty host value is null, not an empty string; SBAC of a null passes the indicator -1.
    host_vars[2].length = 0;
    EXPECT_EQ(run(".int four 4\n.int max 10\n.null none\n",
                  "GBAS 2\nGBAC =max, FP[40]\nMOVA FP[40], FP[4]\nICAL 0, 0, 2, 1\nSBAC =none\nSBAS 3\n"),
              std::vector<std::string>{"null"});
    EXPECT_EQ(host_vars[3].indicator, -1);
    // A host value longer than the slot's maximum is 6502; a shorter one comes across whole.
    std::memcpy(host_vars[0].bytes, "abcdef", 6);
    host_vars[0].length = 6;
    run(".int four 4\n.int max 5\n", "GBAS 0\nGBAC =max, FP[40]\n");
    EXPECT_EQ(pending, 6502u);
    EXPECT_EQ(run(".int four 4\n.int max 6\n", "GBAS 0\nGBAC =max, FP[40]\nMOVA FP[40], FP[4]\nICAL 0, 0, 2, 1\n"),
              std::vector<std::string>{"'abcdef'"});
    // Integers both ways, the host's word through GBAL, and the host's error raised.
    EXPECT_EQ(run(".int four 4\n.int v 1234\n", "SBAI =v\nSBAS 1\nGBAS 1\nGBAI FP[40]\n" + show_int(40) +
                                                "GBAL 0, FP[40]\n" + show_int(40)),
              (std::vector<std::string>{"1234", "24301"}));
    run("", "GBAS 9\n");
    EXPECT_EQ(pending, 1007u);
    // A value taken from the host without its fetch is a fault of the code, not a host read.
    run(".int four 4\n.int max 5\n", "GBAC =max, FP[40]\n");
    EXPECT_EQ(status, PEI_FAILED);
    EXPECT_EQ(ectx.internal_error, 77110);
    ectx.pending_error = 0;
}

// Cursors run against SQLite and PostgreSQL: the same programs, the same answers.
struct Cursors : Machine {
    std::optional<TemporaryFolder> folder;
    std::string table = "mcode_rows_" + std::to_string(getpid());

    // A host logged on to database `kind` with the table holding 1, 2 and 3; null without one.
    std::unique_ptr<mcasm::CursorHost> host_for(const std::string &kind)
    {
        auto h = std::make_unique<mcasm::CursorHost>();
        std::string connect;
        if (kind == "sqlite") {
            folder.emplace("mcode_cursors");
            connect = "sqlite:" + (folder->path() / "rows.db").string();
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            if (!pg)
                return nullptr;
            connect = std::string("pg:") + pg;
        }
        if (!h->logon(connect))
            return nullptr;
        EXPECT_EQ(h->run("create table " + table + " (n integer)"), 0);
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(h->run("insert into " + table + " values (" + std::to_string(n) + ")"), 0);
        h->run("commit");
        h->install(callbacks);
        return h;
    }
    void drop(mcasm::CursorHost &h) { h.run("drop table " + table); }
};

// What peigcd answered at each statement the machine handed the host: the node's kind and line.
std::vector<std::string> *statements_seen;
psi_host_callback original_execute;
psi_engine_context *statement_engine;

intptr_t execute_noting_the_statement(psi_engine_context *ectx, uint32_t handle, uint32_t call, const void *cursor,
                                      pl_library_unit *unit)
{
    uint32_t node = 0;
    if (peigcd(statement_engine, &node) == 0)
        statements_seen->push_back(std::to_string(trekin(statement_engine, node)) + " " +
                                   std::to_string(phdgln(statement_engine, node)));
    else
        statements_seen->push_back("none");
    return original_execute(ectx, handle, call, cursor, unit);
}

TEST_F(Cursors, TheHostFindsTheStatementAtTheCurrentLine)
{
    auto h = host_for("sqlite");
    ASSERT_NE(h, nullptr);
    // A compiled block, whose tree holds its SQL statements with their lines.
    hepcac(&ectx, 0);
    auto compile = [&](pl_library_unit *unit, const std::string &text) {
        EXPECT_EQ(pcicmp(&ectx, unit, text.data(), static_cast<uint32_t>(text.size())), 0) << text;
    };
    std::ifstream in(std::string(PH2_STDPKG_DIR) + "/standard.qro");
    std::stringstream standard_text;
    standard_text << in.rdbuf();
    pl_library_unit *standard = new_unit("STANDARD", 9);
    standard->owner = const_cast<char *>("SYS");
    compile(standard, standard_text.str());
    std::string name = table;
    for (char &c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    pl_library_unit *rows = new_unit(name.c_str(), 9);
    rows->owner = const_cast<char *>("SYS");
    compile(rows, "create table " + table + " (n number);");
    pl_library_unit *unit = new_unit("U", 0);
    compile(unit, "declare\n  v number;\nbegin\n  v := 1;\n  select count(*) into v from " + table +
                      ";\n  update " + table + " set n = n where n > v;\nend;\n");
    std::vector<std::string> seen;
    statements_seen = &seen;
    statement_engine = &ectx;
    original_execute = callbacks[30];
    callbacks[30] = psi_slot_of<&execute_noting_the_statement>();
    // Entry 2 is the block; the host names no current unit, so the running one is searched.
    ectx.unit = nullptr;
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 2, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FINISHED)) << ictx->pending_error;
    const std::string sql = std::to_string(Q_SQL_ST);
    // The query's execute and its two fetches, then the update's execute.
    EXPECT_EQ(seen, (std::vector<std::string>{sql + " 5", sql + " 5", sql + " 5", sql + " 6"}));
    // A unit without a tree, or no context being run, has no statement to give.
    peidcs(&ectx, ictx);
    uint32_t node = 0;
    EXPECT_EQ(peigcd(&ectx, &node), 1u);
    EXPECT_EQ(pergcd(&ectx, &node), 1u);
    drop(*h);
}

TEST_F(Cursors, AnExplicitCursorFetchesUntilItsRowsRunOut)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        const std::string consts = ".cursor c 1 1 'select n from " + table + " where n > :1 order by n'\n"
                                   ".int four 4\n.int lo 0\n";
        const std::string body = "INSTC3 FP[100], =c, FP[180], FP[184]\nBINDC FP[100], 0, 3, =lo\n"
                                 "EXECC FP[100], 0\nDEFNC FP[100], 0, 3, FP[40], =four\n"
                                 "loop:\nFTCHC FP[100], @done\n" + show_int(40) + "BRNCH @loop\n"
                                 "done:\nFTCHC FP[100], @again\nagain:\nCRWC FP[180], FP[48]\n" + show_int(48) +
                                 "CLOSC FP[180], 0\nCLOSC FP[180], 1\nCLOSC FP[180], 0\n";
        EXPECT_EQ(run(consts, body), (std::vector<std::string>{"1", "2", "3", "3"})) << kind;
        // Closing a closed cursor is 1001; with f TRUE it was silent.
        EXPECT_EQ(status, PEI_UNHANDLED) << kind;
        EXPECT_EQ(pending, 1001u) << kind;
        // Three rows and the fetch that found none; the exhausted cursor was not fetched again.
        EXPECT_EQ(h->executes, 1) << kind;
        EXPECT_EQ(h->fetches, 4) << kind;
        EXPECT_TRUE(h->cursors.empty()) << kind;
        kgeres(&host.ctx);
        // Opened twice: 6511, and the run's end closes what it left open.
        run(consts, "INSTC3 FP[100], =c, FP[180], FP[184]\nINSTC3 FP[100], =c, FP[180], FP[184]\n");
        EXPECT_EQ(pending, 6511u) << kind;
        EXPECT_TRUE(h->cursors.empty()) << kind;
        kgeres(&host.ctx);
        drop(*h);
    }
}

TEST_F(Cursors, ASingleStatementBecomesTheImplicitCursor)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        const std::string consts = ".cursor u 0 0 'update " + table + " set n = n + 10 where n > 1'\n"
                                   ".cursor bad 0 0 'select n from no_such_table_here'\n"
                                   ".int four 4\n.int yes 1\n.int no 0\n";
        // Rows processed, found, and the cursor already closed in the kernel.
        const std::string body = "CSRWC FP[48]\n" + show_int(48) +
                                 "INSTC2 FP[100], =u, FP[180], FP[184]\nEXECC FP[100], 0\nCSRWC FP[48]\n" + show_int(48) +
                                 "CSFND @n\nBRZER @f\nMOVI =yes, FP[48]\nBRNCH @s\nf:\nMOVI =no, FP[48]\nBRNCH @s\n"
                                 "n:\nMOVI =four, FP[48]\ns:\n" + show_int(48) +
                                 "COPN FP[180]\nBRZER @closed\nMOVI =yes, FP[48]\nBRNCH @t\nclosed:\nMOVI =no, FP[48]\n"
                                 "t:\n" + show_int(48);
        EXPECT_EQ(run(consts, body), (std::vector<std::string>{"null", "2", "1", "0"})) << kind;
        EXPECT_EQ(status, PEI_FINISHED) << kind;
        EXPECT_TRUE(h->cursors.empty()) << kind;
        // A failed statement keeps the host's message: EXMSG in the handler does not ask again.
        const std::string failing = ".handler 0, 0, 1, @t0, @t1, @h\nt0:\nINSTC2 FP[100], =bad, FP[180], FP[184]\n"
                                    "EXECC FP[100], 0\nt1:\nBRNCH @out\nh:\nEXCOD FP[40]\nEXMSG FP[40], FP[80]\n"
                                    "MOVA FP[80]*, FP[4]\nICAL 0, 0, 2, 1\nout:\n";
        h->messages = 0;
        const std::vector<std::string> got = run(consts, failing);
        ASSERT_EQ(got.size(), 1u) << kind;
        EXPECT_EQ(got[0].substr(0, 5), "'ZQN-") << kind << " " << got[0];
        EXPECT_EQ(h->messages, 1) << kind;
        EXPECT_EQ(status, PEI_FINISHED) << kind;
        kgeres(&host.ctx);
        drop(*h);
    }
}

uint32_t psu_logon = 0;
intptr_t psu_logon_slot(psi_engine_context *, uint32_t, ...) { return psu_logon; }

// The programs above again, with the user-side SQL interface's routines in the host's cursor
// slots instead of the test host's: the same answers over both databases.
TEST_F(Cursors, TheProgramsRunAgainThroughTheUserSideInterface)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        psi_host_callback filled[PSI_HOST_SLOTS];
        psuift(filled);
        for (int slot : {2, 20, 28, 29, 30})
            callbacks[slot] = filled[slot];
        callbacks[3] = psu_logon_slot;
        psu_logon = psu_register_logon(&ectx, &h->lda);
        ASSERT_NE(psu_logon, 0u);
        const std::string explicit_cursor = ".cursor c 1 1 'select n from " + table + " where n > :1 order by n'\n"
                                            ".int four 4\n.int lo 0\n";
        EXPECT_EQ(run(explicit_cursor,
                      "INSTC3 FP[100], =c, FP[180], FP[184]\nBINDC FP[100], 0, 3, =lo\n"
                      "EXECC FP[100], 0\nDEFNC FP[100], 0, 3, FP[40], =four\n"
                      "loop:\nFTCHC FP[100], @done\n" + show_int(40) + "BRNCH @loop\n"
                      "done:\nFTCHC FP[100], @again\nagain:\nCRWC FP[180], FP[48]\n" + show_int(48) +
                      "CLOSC FP[180], 0\nCLOSC FP[180], 1\nCLOSC FP[180], 0\n"),
                  (std::vector<std::string>{"1", "2", "3", "3"}))
            << kind;
        EXPECT_EQ(status, PEI_UNHANDLED) << kind;
        EXPECT_EQ(pending, 1001u) << kind;
        kgeres(&host.ctx);
        run(explicit_cursor, "INSTC3 FP[100], =c, FP[180], FP[184]\nINSTC3 FP[100], =c, FP[180], FP[184]\n");
        EXPECT_EQ(pending, 6511u) << kind;
        kgeres(&host.ctx);
        const std::string single = ".cursor u 0 0 'update " + table + " set n = n + 10 where n > 1'\n"
                                   ".cursor bad 0 0 'select n from no_such_table_here'\n"
                                   ".int four 4\n.int yes 1\n.int no 0\n";
        EXPECT_EQ(run(single, "CSRWC FP[48]\n" + show_int(48) +
                                  "INSTC2 FP[100], =u, FP[180], FP[184]\nEXECC FP[100], 0\nCSRWC FP[48]\n" +
                                  show_int(48) +
                                  "CSFND @n\nBRZER @f\nMOVI =yes, FP[48]\nBRNCH @s\nf:\nMOVI =no, FP[48]\n"
                                  "BRNCH @s\nn:\nMOVI =four, FP[48]\ns:\n" + show_int(48)),
                  (std::vector<std::string>{"null", "2", "1"}))
            << kind;
        EXPECT_EQ(status, PEI_FINISHED) << kind;
        const std::vector<std::string> got =
            run(single, ".handler 0, 0, 1, @t0, @t1, @h\nt0:\nINSTC2 FP[100], =bad, FP[180], FP[184]\n"
                        "EXECC FP[100], 0\nt1:\nBRNCH @out\nh:\nEXCOD FP[40]\nEXMSG FP[40], FP[80]\n"
                        "MOVA FP[80]*, FP[4]\nICAL 0, 0, 2, 1\nout:\n");
        ASSERT_EQ(got.size(), 1u) << kind;
        EXPECT_EQ(got[0].substr(0, 5), "'ZQN-") << kind << " " << got[0];
        kgeres(&host.ctx);
        // A cursor variable: its own cursor from slot 28, closed through slot 29.
        const std::string variable = ".cursor c 1 1 'select n from " + table + " where n > :1 order by n' 3:8\n"
                                     ".int four 4\n.int lo 11\n.int one 1\n.int zero 0\n";
        const std::string open = "CLRC FP[104]\nINSTC2 FP[104]*, =c, FP[104], FP[112]\nBINDC FP[104]*, 0, 3, =lo\n"
                                 "EXECC FP[104]*, 0\n";
        EXPECT_EQ(run(variable, open + "DEFNC FP[104]*, 0, 3, FP[40], =four\n" +
                                    "loop:\nFTCHC FP[104]*, @done\n" + show_int(40) + "BRNCH @loop\n" +
                                    "done:\nCRWC FP[104], FP[48]\n" + show_int(48) + "CLOSC FP[104], 0\n" +
                                    "CLOSC FP[104], 0\n"),
                  (std::vector<std::string>{"12", "13", "2"}))
            << kind;
        EXPECT_EQ(status, PEI_UNHANDLED) << kind;
        EXPECT_EQ(pending, 1001u) << kind;
        kgeres(&host.ctx);
        psu_release_logons(&host.ctx, ectx.process);
        h->install(callbacks);
        drop(*h);
    }
}

// Shows 1 when the condition register holds TRUE after `test`, else 0, through FP[48].
std::string shows_true(const std::string &test)
{
    static int n = 0;
    const std::string f = "f" + std::to_string(++n), e = "e" + std::to_string(n);
    return test + "BRZER @" + f + "\nMOVI =one, FP[48]\nBRNCH @" + e + "\n" + f + ":\nMOVI =zero, FP[48]\n" + e +
           ":\n" + show_int(48);
}

TEST_F(Cursors, ACursorVariableOpenedForAQueryFetchesItsRowsAndIsClosedWithItsFrame)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        // The variable's cell at FP[100]: the record's address at FP[104].
        const std::string consts = ".cursor c 1 1 'select n from " + table + " where n > :1 order by n' 3:8\n"
                                   ".int four 4\n.int lo 1\n.int one 1\n.int zero 0\n";
        const std::string open = "CLRC FP[104]\nINSTC2 FP[104]*, =c, FP[104], FP[112]\nBINDC FP[104]*, 0, 3, =lo\n"
                                 "EXECC FP[104]*, 0\n";
        const std::string body = shows_true("COPN FP[104]\n") + open + "DEFNC FP[104]*, 0, 3, FP[40], =four\n" +
                                 "loop:\nFTCHC FP[104]*, @done\n" + show_int(40) + "BRNCH @loop\n" +
                                 "done:\nFTCHC FP[104]*, @again\nagain:\nCRWC FP[104], FP[48]\n" + show_int(48) +
                                 shows_true("COPN FP[104]\n") + "CLOSC FP[104], 0\n" + shows_true("COPN FP[104]\n") +
                                 "CLOSC FP[104], 0\n";
        EXPECT_EQ(run(consts, body), (std::vector<std::string>{"0", "2", "3", "2", "1", "0"})) << kind;
        // Closing a closed cursor variable is 1001.
        EXPECT_EQ(status, PEI_UNHANDLED) << kind;
        EXPECT_EQ(pending, 1001u) << kind;
        EXPECT_EQ(h->variable_opens, 1) << kind;
        EXPECT_EQ(h->executes, 1) << kind;
        // Two rows and the fetch that found none; the exhausted cursor was not fetched again.
        EXPECT_EQ(h->fetches, 3) << kind;
        EXPECT_EQ(h->closes, 1) << kind;
        EXPECT_TRUE(h->cursors.empty()) << kind;
        kgeres(&host.ctx);
        // Left open: the end of the frame that owns the variable's storage closes it at the host.
        run(consts, open + "DEFNC FP[104]*, 0, 3, FP[40], =four\nFTCHC FP[104]*, @out\nout:\n");
        EXPECT_EQ(status, PEI_FINISHED) << kind;
        EXPECT_EQ(h->closes, 2) << kind;
        EXPECT_TRUE(h->cursors.empty()) << kind;
        // A run that an internal error ends closes it too, when the context is destroyed.
        run(consts, open + "DEFNC FP[104]*, 0, 3, FP[40], =four\nFTCHC FP[104]*, @broken\nbroken:\nBREAK\n");
        EXPECT_EQ(status, PEI_FAILED) << kind;
        EXPECT_EQ(h->closes, 3) << kind;
        EXPECT_TRUE(h->cursors.empty()) << kind;
        ectx.internal_error = 0;
        kgeres(&host.ctx);
        drop(*h);
    }
}

TEST_F(Cursors, ACursorVariableIsAssignedAndPreparedForAFetchByItsRowType)
{
    auto h = host_for("sqlite");
    ASSERT_NE(h, nullptr);
    const std::string consts = ".cursor c 0 1 'select n from " + table + " order by n' 3:8\n"
                               ".cursor same 0 1 'x' 3:8\n.cursor text 0 1 'x' 1:24\n.cursor two 0 2 'x' 3:8 3:8\n"
                               ".int four 4\n.int one 1\n.int zero 0\n";
    const std::string open = "CLRC FP[104]\nCLRC FP[124]\nINSTC2 FP[104]*, =c, FP[104], FP[112]\nEXECC FP[104]*, 0\n";
    struct step {
        std::string body;
        std::vector<std::string> shown;
        uint32_t pending;
    };
    const std::vector<step> steps = {
        // The copy is the same variable: a fetch through it reads the cursor's rows.
        {open + "MOVCR FP[104], =same, 1, FP[124]\nDEFNC FP[124]*, 0, 3, FP[40], =four\nFTCHC FP[124]*, @e\n" +
             show_int(40) + "e:\nFTCHC FP[104]*, @f\n" + show_int(40) + "f:\n",
         {"1", "2"}, 0},
        // Without the row check any variable is assigned; an empty source leaves the target empty.
        {open + "MOVCR FP[104], =two, 0, FP[124]\n" + shows_true("COPN FP[124]\n") +
             "MOVCR FP[132], =c, 1, FP[124]\n" + shows_true("COPN FP[124]\n"),
         {"1", "0"}, 0},
        {open + "MOVCR FP[104], =two, 1, FP[124]\n", {}, 6504},
        // PRFTC: a match hands over the buffer vector and jumps; another column type goes on.
        {open + "PRFTC FP[104], =same, FP[140], @m\nMOVI =zero, FP[48]\nBRNCH @s\nm:\nMOVI =one, FP[48]\ns:\n" +
             show_int(48) + "PRFTC FP[104], =text, FP[144], @m2\nMOVI =zero, FP[48]\nBRNCH @s2\nm2:\n"
             "MOVI =one, FP[48]\ns2:\n" + show_int(48),
         {"1", "0"}, 0},
        {open + "PRFTC FP[104], =two, FP[140], @m\nm:\n", {}, 6504},
        {"CLRC FP[104]\nPRFTC FP[104], =same, FP[140], @m\nm:\n", {}, 1001},
    };
    for (const step &s : steps) {
        EXPECT_EQ(run(consts, s.body), s.shown) << s.body;
        EXPECT_EQ(pending, s.pending) << s.body;
        kgeres(&host.ctx);
    }
    EXPECT_TRUE(h->cursors.empty());
    drop(*h);
}

namespace {

int32_t host_cursor_number = 0;
std::vector<std::string> *host_cursor_calls = nullptr;

intptr_t fetch_cursor_variable(psi_engine_context *, uint32_t, uint32_t, void **data)
{
    *data = &host_cursor_number;
    return 0;
}

intptr_t store_cursor_variable(psi_engine_context *, uint32_t, uint32_t w, const uint8_t *data, uint32_t length,
                               const int16_t *indicator)
{
    int32_t n = 0;
    if (length == 4)
        std::memcpy(&n, data, 4);
    host_cursor_calls->push_back("store " + std::to_string(w) + " " + std::to_string(n) + " " + std::to_string(*indicator));
    return 0;
}

intptr_t close_cursor_variable(psi_engine_context *, uint32_t, uint32_t, uint32_t number)
{
    host_cursor_calls->push_back("close " + std::to_string(number));
    return 0;
}

} // namespace

TEST_F(Machine, AHostCursorVariableComesInAndGoesBackByItsNumber)
{
    std::vector<std::string> calls;
    host_cursor_calls = &calls;
    callbacks[41] = psi_slot_of<&fetch_cursor_variable>();
    callbacks[42] = psi_slot_of<&store_cursor_variable>();
    callbacks[29] = psi_slot_of<&close_cursor_variable>();
    host_cursor_number = 1234;
    // The variable lives in the frame at FP[160]; its address goes to FP[104].
    run("", "GBCR 1, FP[160], FP[104]\nSBCR FP[104]\nSBAS 2\n");
    EXPECT_EQ(status, PEI_FINISHED);
    // The frame's end closes the host's cursor of the variable it holds.
    EXPECT_EQ(calls, (std::vector<std::string>{"store 2 1234 0", "close 1234"}));
    // A host variable without a cursor: number 0, and nothing to close.
    calls.clear();
    host_cursor_number = 0;
    run("", "GBCR 1, FP[160], FP[104]\nSBCR FP[104]\nSBAS 2\n");
    EXPECT_EQ(calls, (std::vector<std::string>{"store 2 0 0"}));
}

TEST_F(Machine, ARefCursorVariableIsBuiltFreedAndTiedToItsFrame)
{
    pl_library_unit *unit = assemble(".cursor k 0 3 'select a, b, c from t' 1:24 11:4 2:26\nmain:\nENTER 64, 0\nRET\n"
                                     ".entry main\n");
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    uint32_t *regs = ictx->registers;
    auto word = [&](uint32_t a) {
        uint32_t v = 0;
        std::memcpy(&v, pmc_at(ictx, a, 4), 4);
        return v;
    };
    auto half = [&](uint32_t a) {
        uint16_t v = 0;
        std::memcpy(&v, pmc_at(ictx, a, 2), 2);
        return v;
    };
    // Storage of no frame (no frame is running): the variable is no frame's to close or free.
    uint32_t variable = 0;
    EXPECT_EQ(raised([&] { variable = peircalc(ictx, regs, PMC_R9, 0); }), 0);
    ASSERT_NE(variable, 0u);
    EXPECT_EQ(half(variable + PMC_CURSOR_FLAGS), 0x40);
    const uint32_t q = regs[PMC_DS] + PMC_DESCRIPTOR_HEADER;
    EXPECT_EQ(raised([&] { pfrsar(ictx, regs, variable, q, PMC_REFCUR_CALL_HEAP); }), 0);
    // Three define columns and no binds: a buffer per column and a vector of three words.
    const uint32_t vector = word(variable + PMC_CURSOR_BUFFERS);
    ASSERT_NE(vector, 0u);
    EXPECT_EQ(pmc_block_size(ictx, vector), 16u);
    const uint32_t defines = word(variable + PMC_CURSOR_DEFINES);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NE(pmc_block_size(ictx, word(vector + 4 * i)), 0u) << i;
    EXPECT_EQ(half(defines), 1);
    EXPECT_EQ(word(defines + 4), 20u);
    EXPECT_EQ(word(defines + 8), word(vector) + 4);
    EXPECT_EQ(word(defines + 12), word(vector));
    EXPECT_EQ(word(defines + 16), word(vector) + 2);
    // A row identifier takes 16 bytes whatever its buffer's length.
    EXPECT_EQ(half(defines + 20), 11);
    EXPECT_EQ(word(defines + 24), 16u);
    EXPECT_EQ(word(defines + 44), 22u);
    EXPECT_EQ(half(variable + PMC_CURSOR_FLAGS), 0x40);
    const uint32_t buffer = word(vector);
    EXPECT_EQ(raised([&] { pfrcrf(ictx, variable); }), 0);
    EXPECT_EQ(word(variable + PMC_CURSOR_BUFFERS), 0u);
    EXPECT_EQ(word(variable + PMC_CURSOR_INSTANTIATION), 0u);
    EXPECT_EQ(pmc_block_size(ictx, buffer), 0u) << "the buffer was given back";
    // A remote ref cursor: two columns from their words, the flags and rows that follow them.
    const uint32_t words[4] = {1u << 16 | 24, 3u << 16 | 8, 3, 7};
    EXPECT_EQ(raised([&] { pfrsar_remote(ictx, variable, words, 2); }), 0);
    EXPECT_EQ(half(variable + PMC_CURSOR_STATE), 16);
    EXPECT_EQ(half(variable + PMC_CURSOR_FLAGS), 0x43);
    EXPECT_EQ(word(variable + PMC_CURSOR_ROWS), 7u);
    EXPECT_EQ(word(word(variable + PMC_CURSOR_INSTANTIATION) + 4), 2u);
    EXPECT_EQ(half(word(variable + PMC_CURSOR_DEFINES) + 20), 3);
    EXPECT_EQ(word(word(variable + PMC_CURSOR_DEFINES) + 24), 4u);
    EXPECT_EQ(raised([&] { pfrcrf(ictx, variable); }), 0);
    // DL0's storage names no frame a variable could be tied to.
    EXPECT_EQ(internal([&] { peircmov(ictx, regs, PMC_DL0, 0, variable); }), 78401);
    peidcs(&ectx, ictx);
}

TEST_F(Machine, AnInstantiationIsBuiltAndAnEntrysCallIsSetUpInIt)
{
    pl_library_unit *unit = assemble(".package 8\none:\nENTER 16, 0\nRET\ntwo:\nENTER 16, 0\nRET\n.entry one\n.entry two\n");
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    uint32_t table = 0;
    ASSERT_EQ(raised([&] { table = pfrins(ictx, unit); }), 0);
    // DL0's word 0 is the unit's own package-variable table, which names its one variable.
    ASSERT_NE(table, 0u);
    uint32_t word = 0;
    std::memcpy(&word, pmc_at(ictx, ictx->registers[PMC_DL0], 4), 4);
    EXPECT_EQ(word, table);
    std::memcpy(&word, pmc_at(ictx, table, 4), 4);
    EXPECT_GE(word, ictx->memory.writable);
    // A call from a frame: its registers and page saved into the frame record, AP := FP.
    uint32_t regs[PMC_REGISTERS];
    std::memcpy(regs, ictx->registers, sizeof regs);
    const uint32_t record = pmc_reserve(ictx, 19 * 4);
    ASSERT_NE(record, 0u);
    regs[PMC_ST] = record;
    regs[PMC_FP] = 0x1234;
    regs[PMC_DS] = 0;
    const uint32_t before[8] = {regs[0], regs[1], regs[2], regs[3], regs[4], regs[5], regs[6], regs[7]};
    const pl_part_ref *entries = pmc_part(&ectx, unit, PMC_PART_ENTRIES);
    uint32_t second = 0;
    std::memcpy(&second, static_cast<const uint8_t *>(entries->data) + 12, 4);
    uint32_t offset = 0;
    ASSERT_EQ(raised([&] { offset = pfrxca(ictx, unit, regs, 3, 2); }), 0);
    EXPECT_EQ(offset, second);
    uint32_t saved[9];
    std::memcpy(saved, pmc_at(ictx, record + 12, 36), 36);
    EXPECT_TRUE(std::equal(before, before + 8, saved));
    EXPECT_EQ(saved[8], 3u);
    EXPECT_EQ(regs[PMC_AP], 0x1234u);
    EXPECT_EQ(regs[PMC_DS], ictx->memory.descriptor);
    // No such entry: 0, and nothing changes.
    uint32_t copy[PMC_REGISTERS];
    std::memcpy(copy, regs, sizeof copy);
    EXPECT_EQ(pfrxca(ictx, unit, regs, 0, 9), 0u);
    EXPECT_TRUE(std::equal(copy, copy + PMC_REGISTERS, regs));
    peidcs(&ectx, ictx);
}

// The index-table methods as a host places them: the routine vector of PLITBLM's interface.
void *const plitblm_routines[] = {reinterpret_cast<void *>(petico), reinterpret_cast<void *>(petifi),
                                  reinterpret_cast<void *>(petili), reinterpret_cast<void *>(petiex),
                                  reinterpret_cast<void *>(petipr), reinterpret_cast<void *>(petinx),
                                  reinterpret_cast<void *>(petid1), reinterpret_cast<void *>(petid2),
                                  reinterpret_cast<void *>(petid3), nullptr};

struct IndexTables : Machine {
    psi_interface_routine interfaces[4] = {};
    void SetUp() override
    {
        Machine::SetUp();
        ectx.process->interfaces1 = interfaces;
        ectx.process->interface_count1 = 4;
        ASSERT_EQ(psiscp(&ectx, 1, 0, "PLITBLM", "SYS", const_cast<void **>(plitblm_routines)), 0);
    }
    void TearDown() override
    {
        ectx.process->interfaces1 = nullptr;
        ectx.process->interface_count1 = 0;
        Machine::TearDown();
    }
    // Runs a program in a unit named as the methods' package, so that ICAL 0, 1 reaches them.
    std::vector<std::string> run_named(const std::string &consts, const std::string &body)
    {
        seen_values.clear();
        pl_library_unit *unit = assemble(consts + "\nmain:\nENTER 256, 0\n" + body + "\nRET\n.entry main\n");
        static char name[] = "PLITBLM", owner[] = "SYS";
        unit->name = name;
        unit->owner = owner;
        pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
        EXPECT_NE(ictx, nullptr);
        if (!ictx)
            return {};
        status = peicnt(&ectx, ictx);
        pending = ictx->pending_error;
        peidcs(&ectx, ictx);
        unit->name = unit->owner = nullptr;
        return seen_values;
    }
};

// A method call on the table at FP[100]: routine r with keys k1, k2 (constants or ""), then
// the result shown when the method has one.
std::string method(int routine, const std::string &k1 = "", const std::string &k2 = "", bool shows = true)
{
    std::string text = "MOVA FP[100], FP[4]\n";
    int count = 2;
    if (!k1.empty()) {
        text += "MOVA =" + k1 + ", FP[12]\n";
        count = 3;
    }
    if (!k2.empty()) {
        text += "MOVA =" + k2 + ", FP[16]\n";
        count = 4;
    }
    if (shows)
        ++count;
    text += "ICAL 0, 1, " + std::to_string(routine) + ", " + std::to_string(count) + "\n";
    if (shows)
        text += "MOVM FP[" + std::to_string(4 * count) + "], =four, FP[4]\nICAL 0, 0, 1, 1\n";
    return text;
}

TEST_F(IndexTables, MethodsAnswerFromTheKeys)
{
    const std::string consts = ".int four 4\n.int size 8\n.int one 1\n.int two 2\n.int three 3\n.int five 5\n.null none\n";
    std::string body = "CRTX FP[100], =size, FP[0], FP[0]\n" + method(1) + method(2) + method(3);
    for (const char *k : {"one", "three", "five"})
        body += std::string("PUTX FP[100], =") + k + ", FP[140]\nMOVI =" + k + ", FP[140]*[8]\n";
    // DELETE(2, 4) on 1, 3, 5 deletes 3; DELETE(5, 3) nothing; EXISTS(NULL) is FALSE.
    body += method(9, "two", "four", false) + method(9, "five", "three", false) + method(1) +
            method(4, "three") + method(4, "one") + method(4, "none") + method(2) + method(3) +
            method(6, "one") + method(5, "one") + method(5, "four") + method(6, "five") +
            // An element keeps what was written into it.
            "GETX FP[100], =five, FP[140]\nMOVA FP[140]*[8], FP[4]\nICAL 0, 0, 1, 1\n" +
            method(8, "one", "", false) + method(1) + method(7, "", "", false) + method(1) + method(2);
    EXPECT_EQ(run_named(consts, body),
              (std::vector<std::string>{"0", "null", "null", "2", "0", "1", "0", "1", "5", "5", "null", "1", "null",
                                        "5", "1", "0", "null"}));
    EXPECT_EQ(status, PEI_FINISHED);
    // A method called with the wrong slot count records 6501.
    run_named(consts, "CRTX FP[100], =size, FP[0], FP[0]\nMOVA FP[100], FP[4]\nICAL 0, 1, 1, 5\n");
    EXPECT_EQ(pending, 6501u);
    kgeres(&host.ctx);
}

TEST_F(IndexTables, ElementsAreFoundByKeyAndFreedWithTheirFrame)
{
    const std::string consts = ".int four 4\n.int size 8\n.int one 1\n.int seven 7\n.null none\n";
    // GETX of a key never put is 1403; PUTX makes it and GETX then finds it.
    run_named(consts, "CRTX FP[100], =size, FP[0], FP[0]\nGETX FP[100], =seven, FP[140]\n");
    EXPECT_EQ(status, PEI_UNHANDLED);
    EXPECT_EQ(pending, 1403u);
    run_named(consts, "CRTX FP[100], =size, FP[0], FP[0]\nPUTX FP[100], =none, FP[140]\n");
    EXPECT_EQ(pending, 6502u);
    EXPECT_EQ(run_named(consts, "CRTX FP[100], =size, FP[0], FP[0]\nPUTX FP[100], =seven, FP[140]\n"
                                "MOVI =one, FP[140]*[8]\nGETX FP[100], =seven, FP[144]\nMOVA FP[144]*[8], FP[4]\n"
                                "ICAL 0, 0, 1, 1\n"),
              std::vector<std::string>{"1"});
    // A subprogram's table goes with its frame, without DRPX; an assigned copy is the caller's.
    seen_values.clear();
    pl_library_unit *unit = assemble(consts + "main:\nENTER 256, 0\nCALL @sub\nICAL 0, 0, 6, 0\nRET\n"
                                              "sub:\nENTER 256, 1\nCRTX FP[100], =size, FP[0], FP[0]\n"
                                              "PUTX FP[100], =seven, FP[140]\nMOVX FP[100], AP[100]\n"
                                              "ICAL 0, 0, 6, 0\nRET\n.entry main\n");
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FINISHED));
    EXPECT_EQ(seen_values, (std::vector<std::string>{"tables 2", "tables 1"}));
    peidcs(&ectx, ictx);
    // The caller's table goes when its frame is released, here from inside the callee.
    seen_values.clear();
    unit = assemble(consts + "main:\nENTER 256, 0\nCRTX FP[100], =size, FP[0], FP[0]\nCALL @sub\nRET\n"
                             "sub:\nENTER 64, 1\nICAL 0, 0, 6, 0\nICAL 0, 0, 10, 0\nICAL 0, 0, 6, 0\nRET\n.entry main\n");
    ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FINISHED));
    EXPECT_EQ(seen_values, (std::vector<std::string>{"tables 1", "1", "tables 0"}));
    peidcs(&ectx, ictx);
}

TEST_F(Machine, DumpsListTheActiveFrames)
{
    const std::string program = ".handler 1403, 0, 0, @c0, @c1, @c1\nmain:\nENTER 64, 0\n.line 4\nc0:\nCALL @sub\nc1:\nRET\n"
                                "sub:\nENTER 32, 1\n.line 9\nICAL 0, 0, 7, 0\nRET\n.entry main\n";
    pl_library_unit *unit = assemble(program);
    host.printed.clear();
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FINISHED));
    const std::string &text = host.printed;
    // Two frames, innermost first, each with its line; the unit's tables once per frame.
    size_t first = text.find("ANONYMOUS BLOCK:\nlibrary unit=");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(" line=9 opcode=37 static link=0 scope=1\n", first), std::string::npos) << text;
    const size_t second = text.find("ANONYMOUS BLOCK:\nlibrary unit=", first + 1);
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_NE(text.find(" line=4 opcode=33 static link=0 scope=0\n", second), std::string::npos) << text;
    EXPECT_NE(text.find("exception     id error    DON offset  begin    end    DID\n"
                        "--------- ------ ----- ------ ------ ------ ------ ------\n"
                        "        0   1403     0      0     14      7     13\n"),
              std::string::npos) << text;
    EXPECT_NE(text.find("    line pcode offset\n-------- ------------\n       4            7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("----- Quarro Session Library Unit Table -----"), std::string::npos) << text;
    // After the run no frame is active: nothing is printed.
    host.printed.clear();
    peidmp(0, ictx);
    EXPECT_EQ(host.printed, "");
    peidcs(&ectx, ictx);
    // A named unit in state 10 is headed with "?".
    static char name[] = "P", owner[] = "SCOTT";
    unit->name = name;
    unit->owner = owner;
    unit->kind = 10;
    host.printed.clear();
    ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    peicnt(&ectx, ictx);
    EXPECT_NE(host.printed.find("? SCOTT.P:\nlibrary unit="), std::string::npos) << host.printed;
    peidcs(&ectx, ictx);
    unit->name = unit->owner = nullptr;
}

TEST_F(Machine, TheCallStackTraceGivesALinePerFrame)
{
    // The running frame's line is its instruction's; the caller's that of its call.
    const std::string program = "main:\nENTER 64, 0\n.line 4\nCALL @sub\n.line 5\nRET\n"
                                "sub:\nENTER 32, 1\n.line 9\nICAL 0, 0, 12, 0\nRET\n.entry main\n";
    pl_library_unit *unit = assemble(program);
    seen_values.clear();
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), static_cast<uint32_t>(PEI_FINISHED));
    char nine[80], four[80];
    std::snprintf(nine, sizeof nine, "%8lx  %8d  anonymous block\n", 0ul, 9);
    std::snprintf(four, sizeof four, "%8lx  %8d  anonymous block\n", 0ul, 4);
    // A position past the buffer is the kernel's internal error (600).
    EXPECT_EQ(seen_values, (std::vector<std::string>{std::string(nine) + four, "600"}));
    // Without a context, or without a run, there is nothing to trace.
    uint32_t at = 0;
    EXPECT_EQ(pfrtcs(nullptr, nine, sizeof nine, &at), 0);
    EXPECT_EQ(peitcs(0, ictx, nine, sizeof nine, &at), 0);
    EXPECT_EQ(at, 0u);
    peidcs(&ectx, ictx);
}

// A host array of bind number 5: ten integer elements with their lengths and indicators.
struct host_array_storage {
    int32_t data[10];
    uint16_t lengths[10];
    int16_t indicators[10];
    uint16_t codes[10];
    uint32_t count;
    int stores;
} array;

intptr_t fetch_array(psi_engine_context *, uint32_t, uint32_t bind, void **data, void **lengths, void **indicators,
                     void **codes, void **count, uint32_t *element_size)
{
    if (bind != 5)
        return 1007;
    *data = array.data;
    *lengths = array.lengths;
    *indicators = array.indicators;
    *codes = array.codes;
    *count = &array.count;
    *element_size = 4;
    return 0;
}

intptr_t describe_array(psi_engine_context *, uint32_t, uint32_t, uint32_t *type, uint32_t *size, uint8_t *,
                        uint32_t *capacity, int32_t *, int32_t *)
{
    *type = 3;
    *size = 4;
    *capacity = 10;
    return 0;
}

intptr_t store_array(psi_engine_context *, uint32_t, ...)
{
    ++array.stores;
    return 0;
}

struct HostArrays : IndexTables {
    void SetUp() override
    {
        IndexTables::SetUp();
        std::memset(&array, 0, sizeof array);
        callbacks[40] = reinterpret_cast<psi_host_callback>(ph2_describe_bind_fn{&describe_array});
        callbacks[41] = psi_slot_of<&fetch_array>();
        callbacks[42] = store_array;
    }
};

TEST_F(HostArrays, TablesAndHostArraysMeetByKey)
{
    const std::string consts = ".int four 4\n.int size 8\n.int one 1\n.int three 3\n.int ten 10\n.int thirty 30\n"
                               ".int eleven 11\n";
    // Keys 1 and 3 written to the host array: the count becomes 3 and entry 2 is null.
    run_named(consts, "CRTX FP[100], =size, FP[0], FP[0]\nSETFX 5, FP[100], 3\n"
                      "PUTX FP[100], =one, FP[140]\nMOVI =ten, FP[140]*[8]\n"
                      "PUTX FP[100], =three, FP[140]\nMOVI =thirty, FP[140]*[8]\nSETFX 5, FP[100], 3\n");
    EXPECT_EQ(status, PEI_FINISHED);
    EXPECT_EQ(array.count, 3u);
    EXPECT_EQ(array.data[0], 10);
    EXPECT_EQ(array.indicators[1], -1);
    EXPECT_EQ(array.lengths[1], 0);
    EXPECT_EQ(array.data[2], 30);
    EXPECT_EQ(array.stores, 2) << "the empty table's write left the host alone";
    // Filled back into a table: three elements, the second null; an element read through the host.
    EXPECT_EQ(run_named(consts, "GETFX 5, FP[100], 3, =four\n" + method(1) +
                                "GETX FP[100], =three, FP[140]\nMOVA FP[140]*[8], FP[4]\nICAL 0, 0, 1, 1\n"
                                "GBAX 5, =one\nGBAI FP[40]\n" + show_int(40)),
              (std::vector<std::string>{"3", "30", "10"}));
    EXPECT_EQ(status, PEI_FINISHED);
    // An element beyond the host array's capacity is 6512.
    run_named(consts, "SBAI =one\nSBAX 5, =eleven\n");
    EXPECT_EQ(pending, 6512u);
    kgeres(&host.ctx);
}

TEST_F(Machine, ValueCellsAndElementsFollowTheirLayouts)
{
    EXPECT_EQ(run("", "ICAL 0, 0, 8, 0\n"), (std::vector<std::string>{"12 8", "1 1 1", "-1 77"}));
    // An integer table's new element is null; the prior of a key above the last is the last.
    // The signature (a scalar of type 3) sits 4 bytes into the raw constant, past its header.
    const std::string scalar = ".raw sig 85e60e6f00000000000000000300000000000000000000000000\n.int size 8\n";
    EXPECT_EQ(run(scalar, "CRTX FP[100], =size, DS[36], FP[0]\nICAL 0, 0, 9, 0\n"),
              std::vector<std::string>{"1 1 3 1 5"});
    // A record whose field is itself a record gets no element and leaves no key.
    const std::string nested = ".raw sig 85e60e6f0000000001000000fa000000080000000000000000000000fa0000000000000000000000\n"
                               ".int size 8\n";
    EXPECT_EQ(run(nested, "CRTX FP[100], =size, DS[36], FP[0]\nICAL 0, 0, 9, 0\n"),
              std::vector<std::string>{"none 0 250 0 100"});
    // Without a signature the element type reads -1.
    EXPECT_EQ(run(".int size 8\n", "CRTX FP[100], =size, FP[0], FP[0]\nICAL 0, 0, 9, 0\n"),
              std::vector<std::string>{"none 0 -1 0 100"});
}

// The host's side of dynamic SQL: what its cursor slots were asked.
std::vector<std::string> *cursor_calls;

intptr_t host_open(psi_engine_context *, uint32_t, uint32_t, uint32_t *cursor)
{
    *cursor = 41;
    cursor_calls->push_back("open");
    return 0;
}

intptr_t host_parse(psi_engine_context *, uint32_t, uint32_t, uint32_t cursor, const char *text, uint32_t length)
{
    cursor_calls->push_back("parse " + std::to_string(cursor) + " " + text + " " + std::to_string(length));
    return std::strcmp(text, "bad") == 0 ? 942 : 0;
}

intptr_t host_execute(psi_engine_context *, uint32_t, uint32_t, const uint32_t *request)
{
    cursor_calls->push_back("execute " + std::to_string(request[3]) + " " + std::to_string(request[14]));
    return 0;
}

intptr_t host_close(psi_engine_context *, uint32_t, uint32_t, uint32_t cursor)
{
    cursor_calls->push_back("close " + std::to_string(cursor));
    return 0;
}

void *const plz_routines[] = {reinterpret_cast<void *>(plzopn), reinterpret_cast<void *>(plzosq),
                              reinterpret_cast<void *>(plzexe), reinterpret_cast<void *>(plzcls), nullptr};

TEST_F(IndexTables, DynamicSqlReachesTheHostsCursorSlots)
{
    std::vector<std::string> calls;
    cursor_calls = &calls;
    callbacks[28] = psi_slot_of<&host_open>();
    callbacks[34] = psi_slot_of<&host_parse>();
    callbacks[36] = psi_slot_of<&host_execute>();
    callbacks[29] = psi_slot_of<&host_close>();
    // The test unit is named as the package whose routines these are.
    interfaces[0].routine = const_cast<void **>(plz_routines);
    const std::string show4 = "ICAL 0, 0, 1, 1\n";
    const std::string body = "ICAL 0, 1, 1, 2\nMOVM FP[4], =four, FP[40]\n" + show4 +
                             "MOVM FP[8], =four, FP[4]\n" + show4 +
                             "MOVM FP[40], =four, FP[4]\nMOVA =sql, FP[8]\nICAL 0, 1, 2, 3\n"
                             "MOVM FP[12], =four, FP[4]\n" + show4 +
                             "MOVM FP[40], =four, FP[4]\nMOVA =bad, FP[8]\nICAL 0, 1, 2, 3\n"
                             "MOVM FP[12], =four, FP[4]\n" + show4 +
                             "MOVM FP[40], =four, FP[4]\nICAL 0, 1, 3, 4\nMOVM FP[16], =four, FP[4]\n" + show4 +
                             "MOVM FP[40], =four, FP[4]\nICAL 0, 1, 4, 2\nMOVM FP[8], =four, FP[4]\n" + show4;
    EXPECT_EQ(run_named(".int four 4\n.char sql 'select 1'\n.char bad 'bad'\n", body),
              (std::vector<std::string>{"41", "null", "null", "942", "null", "null"}));
    EXPECT_EQ(status, PEI_FINISHED);
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "parse 41 select 1 8", "parse 41 bad 3", "execute 41 1",
                                               "close 41"}));
    EXPECT_STREQ(psi_engine_tag(&ectx), "quarro23");
    // Fewer slots than the built-in uses: 6501, and nothing read past them.
    run_named(".int four 4\n", "ICAL 0, 1, 3, 1\n");
    EXPECT_EQ(pending, 6501u);
    kgeres(&host.ctx);
}

TEST_F(Machine, RegistrationAnswersWithIndexesAndCodes)
{
    psi_interface_routine table[2] = {};
    // An empty table answers the complement of 0x7ffffffe; its first registration takes index 0.
    EXPECT_EQ(psiveclookup(&ectx, table, 2, 1, "A", 1, "S", 1, 0, 0), ~0x7ffffffe);
    EXPECT_EQ(psiscp(&ectx, 1, 0, "A", "S", nullptr), -2) << "the process record has no first table yet";
    ectx.process->interfaces1 = table;
    ectx.process->interface_count1 = 2;
    static int routine;
    EXPECT_EQ(psiscp(&ectx, 1, 0, "A", "S", &routine), 0);
    EXPECT_EQ(psiveclookup(&ectx, table, 2, 1, "a", 1, "s", 1, 0, 0), 0) << "names compare without case";
    EXPECT_EQ(psiveclookup(&ectx, table, 2, 1, "AB", 2, "S", 1, 0, 0), ~0);
    EXPECT_EQ(psiscp(&ectx, 1, 0, "A", "S", &routine), -3);
    EXPECT_EQ(psiscp(&ectx, 1, 0, "B", "S", &routine), 1);
    EXPECT_EQ(psiscp(&ectx, 1, 0, "C", "S", &routine), -4);
    EXPECT_EQ(psiscp(&ectx, 3, 0, "C", "S", &routine), -5);
    // A unit finds its routines by its name and owner.
    pl_library_unit unit{};
    static char name[] = "b", owner[] = "s";
    unit.name = name;
    unit.owner = owner;
    psi_interface_lookup found{};
    EXPECT_EQ(psiicdlookup(&ectx, &unit, &found), 1);
    EXPECT_EQ(found.index, 1);
    EXPECT_EQ(found.source, 1);
    ectx.process->interfaces1 = nullptr;
    ectx.process->interface_count1 = 0;
}

} // namespace

// A host of the stand-alone parse driver: its tokens as records, and what the driver asked.
struct token_host {
    const char *source_name = "tokens.qro";   // the token context's first word
    std::vector<std::array<uint8_t, 12>> records;
    size_t next = 0;
    int released = 0, blocks = 0;
    std::vector<std::string> reports;
    void add(int32_t kind, uint16_t line, uint32_t column)
    {
        std::array<uint8_t, 12> r{};
        r[2] = static_cast<uint8_t>(kind);
        r[3] = static_cast<uint8_t>(kind >> 8);
        r[4] = static_cast<uint8_t>(line);
        r[5] = static_cast<uint8_t>(line >> 8);
        std::memcpy(r.data() + 8, &column, 4);
        records.push_back(r);
    }
    void words(const char *text)
    {
        std::istringstream in(text);
        std::string w;
        uint16_t line = 1;
        while (in >> w) {
            const int32_t kind = w == ";" ? PXN_T_SEMICOLON : pxn_word_kind(w.data(), static_cast<uint32_t>(w.size()));
            add(kind, line, static_cast<uint32_t>(10 * line));
            ++line;
        }
    }
    static intptr_t token(void *context, void *host, uint32_t code, const void *argument, uint32_t a, uint32_t b,
                          uint32_t c)
    {
        token_host *h = static_cast<token_host *>(host);
        EXPECT_EQ(context, static_cast<void *>(&h->source_name));
        if (code == 1)
            return h->next < h->records.size() ? reinterpret_cast<intptr_t>(h->records[h->next++].data()) : 0;
        if (code == 64)
            ++h->released;
        if (code == 16)
            h->reports.push_back(std::string(static_cast<const char *>(argument)) + " " + std::to_string(a) + " " +
                                 std::to_string(b) + " " + std::to_string(c));
        return 0;
    }
    static void *allocate(void *host, uint32_t size)
    {
        ++static_cast<token_host *>(host)->blocks;
        return std::calloc(1, size);
    }
    static intptr_t release(void *host, void *block)
    {
        --static_cast<token_host *>(host)->blocks;
        std::free(block);
        return 7;
    }
};

TEST_F(Machine, TheParseDriverChecksTheHostsTokens)
{
    struct parse_case {
        const char *tokens;
        const char *product;
        int single_step;
        uint8_t status;
        size_t fetched;   // of the host's records; the end of the text comes after them
        size_t reports;
    };
    const parse_case cases[] = {
        {"BEGIN NULL ; END ;", nullptr, 0, 0, 5, 0},       // accepted at the end of the tokens
        {"BEGIN NULL ; END ;", nullptr, 1, 0, 1, 0},       // one step: back after BEGIN
        {"BEGIN NULL END ;", nullptr, 0, 255, 4, 1},       // the missing ";" is mended, yet an error
        {"BEGIN NULL ; END ;", "NOSUCHPRODUCT", 0, 254, 0, 0},
        {"", nullptr, 0, 255, 0, 1},                       // no token at all: the end met at once
    };
    for (const parse_case &c : cases) {
        token_host host;
        host.words(c.tokens);
        uint8_t status = 99;
        uint32_t result = 0xffffffff;
        const intptr_t answer =
            quarro(0, &host, 0, 0, &host.source_name, 0, c.product, &result, 4, c.single_step, token_host::token,
                   token_host::allocate, token_host::release, nullptr, &status, 0,
                   ls_env_default_handle(ectx.language_env), ectx.language_env);
        EXPECT_EQ(answer, 7) << c.tokens;
        EXPECT_EQ(status, c.status) << c.tokens;
        EXPECT_EQ(host.next, c.fetched) << c.tokens;
        EXPECT_EQ(host.reports.size(), c.reports) << c.tokens;
        EXPECT_EQ(host.blocks, 0) << "every block the driver took went back";
        EXPECT_LE(host.released, static_cast<int>(host.next)) << "only tokens the host gave are released";
        if (c.status == 0 && !c.single_step) {
            EXPECT_EQ(host.released, static_cast<int>(c.fetched)) << "every token the parser moved past";
        }
    }
    // The report names the token the error was met at: its place words in the record's order
    // (byte 4, byte 2, byte 8), byte 2 being the kind.
    token_host host;
    host.words("BEGIN NULL END ;");
    uint8_t status = 0;
    quarro(0, &host, 0, 0, &host.source_name, 0, nullptr, nullptr, 0, 0, token_host::token, token_host::allocate,
           token_host::release, nullptr, &status, 0, ls_env_default_handle(ectx.language_env), ectx.language_env);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0], "Syntax error: the token does not fit the text here 3 " +
                                   std::to_string(pxn_word_kind("END", 3)) + " 30");
}
