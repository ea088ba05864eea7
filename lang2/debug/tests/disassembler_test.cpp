// The disassembler's text for assembled code: code addresses with their targets, address
// chains, constants, the long RASIX form, entries, page filling and unused opcodes.
#include "disassembler.h"
#include "engine_fixture.h"
#include "mcode_assembler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void collect(void *data, const char *format, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    *static_cast<std::string *>(data) += line;
}

struct Disassembler : EngineFixture {
    std::string listing(const std::string &program)
    {
        std::string error, text;
        pl_library_unit *unit = nullptr;
        EXPECT_EQ(raised([&] { unit = mcasm::assemble(&ectx, program, error); }), 0);
        EXPECT_EQ(error, "");
        if (unit)
            pfrdisall(&ectx, unit, collect, &text);
        return text;
    }
};

TEST_F(Disassembler, ListsOperandsAsTheyAreWritten)
{
    const std::string text = listing(R"(
.int seven 7
.char name 'hello'
.char long 'a text of more than twenty'
.null nothing
main:
    ENTER 64, 1
    MOVI =seven, FP[8]*
    MOVI FP[8]*[4], AP[-4]
    CMP4C =name, =long, ' ', @main
    TSTN =nothing, 1, @main
    RASIX 1403
    RASIX 100000
    GRWM TP, FP[0], R9[0]
    RET
.entry main
)");
    EXPECT_EQ(text,
              "00000: BREAK  \n"
              "\nEntry #0\n"
              "00001: ENTER    64, 1\n"
              "00007: MOVI     DS+32 =7=, FP[8]\n"
              "00020: MOVI     FP[8]+4, AP-4\n"
              "00038: CMP4C    DS+40='hello'=, DS+52='a text of more th...'=, 32 ='\\020'=, PC-37 =00001:=\n"
              "00058: TSTN     DS+84 =NULL=, TRUE, PC-57 =00001:=\n"
              "00072: RASIX    1403\n"
              "00075: RASIX    <0> 100000\n"
              "00082: GRWM     TP, FP+0, R9+0\n"
              "00096: RET    \n");
}

TEST_F(Disassembler, FollowsPagesAndNamesUnusedOpcodes)
{
    // The page's closing BRNCH into the next page, and unused opcodes listed as ILLOP without
    // operands.
    std::string program = "main:\nENTER 16, 0\n";
    for (int i = 0; i < 400; ++i)
        program += "MOVI FP[4], FP[8]\n";
    program += ".byte 200\n.byte 1\nRET\n.entry main\n";
    const std::string text = listing(program);
    EXPECT_NE(text.find("04076: MOVI     FP+4, FP+8\n04089: BRNCH    PC+7 =04096:=\n04096: MOVI"), std::string::npos)
        << text.substr(text.size() > 400 ? text.size() - 400 : 0);
    EXPECT_NE(text.find(": ILLOP  \n"), std::string::npos);
}

TEST_F(Disassembler, PrintsTheTargetOfACodeAddress)
{
    // A BRNCH with displacement 120 written at code offset 4000 of the second page's neighbour.
    std::string program = "main:\nENTER 16, 0\n";
    for (int i = 0; i < 400; ++i)
        program += "MOVI FP[4], FP[8]\n";
    program += "RET\n.entry main\n";
    std::string error, text;
    pl_library_unit *unit = nullptr;
    ASSERT_EQ(raised([&] { unit = mcasm::assemble(&ectx, program, error); }), 0);
    uint8_t *code = static_cast<uint8_t *>(pkdlrf(&ectx, unit, PK_SET_MPCODE, PMC_PART_CODE)->data);
    const uint8_t branch[7] = {PMC_BRNCH, PMC_PC, 120, 0, 0, 0, 0};
    std::memcpy(code + 4000, branch, sizeof branch);
    EXPECT_EQ(pfrdis(&ectx, unit, 0, code + 4000, collect, &text), code + 4007);
    EXPECT_EQ(text, "04000: BRNCH    PC+120 =04120:=\n");
    // An instruction cut by the end of its page is listed as far as it goes.
    text.clear();
    code[4093] = PMC_MOVI;
    EXPECT_EQ(pfrdis(&ectx, unit, 0, code + 4093, collect, &text), code + 4096);
}

} // namespace

namespace {

// A unit's source as its source part holds it: a 32-bit length, then the text.
void set_source(psi_engine_context *ectx, pl_library_unit *unit, const std::string &text)
{
    pkamh2(ectx, unit, 1u << PK_SET_SOURCE, 0, 0);
    const uint32_t n = static_cast<uint32_t>(text.size());
    uint8_t *bytes = static_cast<uint8_t *>(kghalp(ectx->kctx, unit->sets[PK_SET_SOURCE].heap, n + 4, 1, nullptr, "src"));
    std::memcpy(bytes, &n, 4);
    std::memcpy(bytes + 4, text.data(), n);
    pl_part_ref *text_part = pkdlrf(ectx, unit, PK_SET_SOURCE, 0);
    text_part->data = bytes;
    text_part->size = n + 4;
}

TEST_F(Disassembler, HandlersAndSourceLinesAnnotateTheirInstructions)
{
    const char *program = ".handler 1403, 0, 0, @t0, @t1, @h\nmain:\nENTER 64, 0\n.line 2\nt0:\nRASIX 1403\nt1:\n"
                          ".line 3\nh:\nRET\n.entry main\n";
    const std::string source = "BEGIN\n  RAISE NO_DATA_FOUND;\nEXCEPTION WHEN NO_DATA_FOUND THEN NULL;\nEND;\n";
    std::string error, text;
    pl_library_unit *unit = nullptr;
    ASSERT_EQ(raised([&] {
                  unit = mcasm::assemble(&ectx, program, error);
                  set_source(&ectx, unit, source);
              }),
              0);
    pfrdisall(&ectx, unit, collect, &text);
    EXPECT_NE(text.find("[Line 2]   RAISE NO_DATA_FOUND;\n00007: RASIX    1403\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   Exception handler: OER #1403. Line 2-2.  PC 7-9.\n"
                        "[Line 3] EXCEPTION WHEN NO_DATA_FOUND THEN NULL;\n00010: RET    \n"),
              std::string::npos)
        << text;
    // The lines around the current one, marked; a limit stops before the line that passes it.
    std::string lines;
    uint32_t stopped = 9, asked = 9;
    EXPECT_EQ(pfrdlr(&ectx, nullptr, 0, unit, collect, &lines, 0, 0, 1, 1, 2, 1, 0, &stopped, &asked), 1);
    EXPECT_EQ(lines, "   1. BEGIN\n-> 2.   RAISE NO_DATA_FOUND;\n   3. EXCEPTION WHEN NO_DATA_FOUND THEN NULL;\n");
    lines.clear();
    EXPECT_EQ(pfrdlr(&ectx, nullptr, 0, unit, collect, &lines, 1, 4, 0, 0, 0, 1, 40, &stopped, &asked), 1);
    EXPECT_EQ(lines, " 1. BEGIN\n 2.   RAISE NO_DATA_FOUND;\n");
    EXPECT_EQ(stopped, 3u);
    EXPECT_EQ(asked, 4u);
    // A wrapped source is not shown.
    text.clear();
    ASSERT_EQ(raised([&] { set_source(&ectx, unit, std::string(1, '\x01') + "wrapped form"); }), 0);
    pfrdisall(&ectx, unit, collect, &text);
    EXPECT_NE(text.find("[shrink-wrapped frame]\n00007: RASIX"), std::string::npos) << text;
}

} // namespace
