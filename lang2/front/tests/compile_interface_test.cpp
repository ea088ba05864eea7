// The compile interface over real sources: each form of unit gets its statement code (kept in
// the unit's part 9), its body class and its unit state; a failed compile, a kernel error in
// the middle of phase 1 and the m-code request all leave the engine context ready for the next.
#include "front.h"

#include "../../base/tests/engine_fixture.h"

#include <cstring>
#include <string>

namespace {

struct CompileInterface : EngineFixture {
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A compile step makes its own call heap.
        hepcac(&ectx, 0);
    }
    int32_t compile(pl_library_unit *unit, const std::string &text)
    {
        seen.clear();
        return pci_analyse(&ectx, unit, text.data(), static_cast<uint32_t>(text.size()));
    }
    uint16_t stored_code(pl_library_unit *unit)
    {
        uint16_t code = 0;
        std::memcpy(&code, pkdlrf(&ectx, unit, PK_SET_DIANA, PL_SYNRC)->data, sizeof code);
        return code;
    }
    uint8_t body_class(pl_library_unit *unit)
    {
        uint8_t c = 0;
        EXPECT_EQ(raised([&] { c = ph2_unit_body_kind(&ectx, pl_udp(&ectx, unit)); }), 0);
        return c;
    }
};

TEST_F(CompileInterface, EachFormOfUnitGetsItsCodeClassAndState)
{
    struct Case {
        const char *source;
        uint16_t code;
        uint8_t body_class, state;
    } cases[] = {
        {"create table t (a number, b varchar2(3));", 157, 1, 2},
        {"create view v as select a from t;", 171, 4, 4},
        {"create sequence s;", 172, 3, 6},
        {"create synonym y for scott.t;", 173, 2, 5},
        {"begin null; end;", 168, 5, 0},
        {"<<l>> begin null; end;", 168, 6, 0},
        {"insert into t values (1);", 2, 6, 0},
        {"select a from t;", 3, 6, 0},
        {"update t set a = 1;", 6, 6, 0},
        {"delete from t;", 7, 6, 0},
        {"create procedure p is begin null; end;", 154, 10, 7},
        {"create or replace function f return number is begin return 1; end;", 154, 10, 8},
        {"create package k is x number; end;", 152, 7, 9},
        {"create package body k is begin null; end;", 151, 8, 11},
    };
    // The view's query reads a table the session knows.
    ASSERT_EQ(compile(new_unit("T", 0), "create table t (a number);"), 0);
    for (const Case &c : cases) {
        pl_library_unit *unit = new_unit("U", 0);
        ASSERT_EQ(compile(unit, c.source), 0) << c.source;
        EXPECT_TRUE(seen.empty()) << c.source;
        EXPECT_EQ(stored_code(unit), c.code) << c.source;
        EXPECT_EQ(body_class(unit), c.body_class) << c.source;
        EXPECT_EQ(unit->kind, c.state) << c.source;
        EXPECT_EQ(ectx.call_heap, nullptr) << c.source;
        EXPECT_EQ(ectx.compile_failed, 0) << c.source;
    }
}

TEST_F(CompileInterface, AFailedParseMarksTheCompileFailed)
{
    struct Case {
        std::string source;
        int32_t failed;
    } cases[] = {
        {"", 6540},                 // no unit: no tree
        {"commit;", 1},             // no unit alone: repaired into a block, and a report
        {"begin x := ; end;", 1},   // a tree with a repair, and a report
    };
    for (const Case &c : cases) {
        pl_library_unit *unit = new_unit("U", 0);
        EXPECT_EQ(compile(unit, c.source), 1) << c.source;
        EXPECT_EQ(ectx.compile_failed, c.failed) << c.source;
        EXPECT_EQ(ectx.call_heap, nullptr) << c.source;
    }
    // Nesting that fills the parser's stack stops the parse before any unit is built.
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "begin ";
    pl_library_unit *unit = new_unit("U", 0);
    EXPECT_EQ(compile(unit, deep), 1);
    EXPECT_EQ(ectx.compile_failed, 6540);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].number, PXN_MSG_STACK_FULL);
}

// The host's message slot raises a kernel error while phase 1 reports a syntax error.
intptr_t raising_slot(psi_engine_context *ectx, uint32_t, ...)
{
    kgesec0(ectx->kctx, nullptr, 4031);
}

TEST_F(CompileInterface, AKernelErrorInPhaseOneLeavesTheContextCleanForTheNextCompile)
{
    callbacks[1] = raising_slot;
    pl_library_unit *bad = new_unit("BAD", 0);
    EXPECT_EQ(compile(bad, "begin x := ; end;"), 1);
    EXPECT_EQ(ectx.compile_failed, 4031);
    EXPECT_EQ(ectx.call_heap, nullptr);
    EXPECT_EQ(ectx.source_position, nullptr);
    callbacks[1] = message_slot;
    pl_library_unit *good = new_unit("GOOD", 0);
    EXPECT_EQ(compile(good, "begin null; end;"), 0);
    EXPECT_EQ(ectx.compile_failed, 0);
    EXPECT_EQ(stored_code(good), 168);
}

TEST_F(CompileInterface, TheMcodeRequestIsInternalError55009)
{
    pl_library_unit *unit = new_unit("U", 0);
    EXPECT_EQ(pcimpr(&ectx, unit), 6544);
    EXPECT_EQ(ectx.internal_error, 55009);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, 801);
    // The tree request answers whether the unit has a tree.
    EXPECT_NE(pcidia(&ectx, unit), 0);
    ASSERT_EQ(compile(unit, "begin null; end;"), 0);
    EXPECT_EQ(pcidia(&ectx, unit), 0);
}

// A synonym resolves into the dictionary's form of the name it stands for; the wrapper's
// record holds 64 bytes of name and of owner and 128 of link.
TEST_F(CompileInterface, ASynonymResolvesIntoTheNameOfWhatItStandsFor)
{
    struct Case {
        const char *source;
        int32_t answer;
        const char *name, *owner, *link;
    } cases[] = {
        {"create synonym y for dept;", 0, "DEPT", "", ""},
        {"create synonym y for scott.emp;", 0, "EMP", "SCOTT", ""},
        {"create or replace synonym y for emp@far;", 0, "EMP", "", "FAR"},
        {"create synonym y for Scott.Emp@Far;", 0, "EMP", "SCOTT", "FAR"},
        {"create synonym y for a.b.c;", 1, "", "", ""},
        {"create table t (a number);", 1, "", "", ""},
        {"begin null; end;", 1, "", "", ""},
    };
    for (const Case &c : cases) {
        pl_library_unit *unit = new_unit("Y", 0);
        ASSERT_EQ(compile(unit, c.source), 0) << c.source;
        char name[64], owner[64], link[128];
        pci_name_record record = {name, sizeof name, 0, owner, sizeof owner, 0, link, sizeof link, 0};
        ASSERT_EQ(pcisnm(&ectx, unit, &record), c.answer) << c.source;
        EXPECT_EQ(ectx.call_heap, nullptr) << c.source;
        if (c.answer)
            continue;
        EXPECT_EQ(std::string(name, record.name_length), c.name) << c.source;
        EXPECT_EQ(std::string(owner, record.owner_length), c.owner) << c.source;
        EXPECT_EQ(std::string(link, record.link_length), c.link) << c.source;
    }
    // A text longer than its buffer fails the resolution, as does a unit without a tree.
    pl_library_unit *unit = new_unit("Y", 0);
    ASSERT_EQ(compile(unit, "create synonym y for scott.employees;"), 0);
    char small[16], owner[64], link[128];
    pci_name_record record = {small, 8, 0, owner, sizeof owner, 0, link, sizeof link, 0};
    EXPECT_EQ(pcisnm(&ectx, unit, &record), 1);
    record.name_capacity = 9;
    EXPECT_EQ(pcisnm(&ectx, unit, &record), 0);
    EXPECT_EQ(std::string(small, record.name_length), "EMPLOYEES");
    EXPECT_EQ(pcisnm(&ectx, new_unit("EMPTY", 0), &record), 1);
    EXPECT_EQ(ectx.call_heap, nullptr);
}

// A dotted name finds its unit by owner first, then as a unit with a member; only the length
// given counts, and a name that finds nothing leaves the text as it was.
TEST_F(CompileInterface, ADottedNameFindsItsUnitAndTheMemberPart)
{
    pl_library_unit *emp_pkg = new_unit("EMP_PKG", 9);
    emp_pkg->owner = const_cast<char *>("SCOTT");
    pl_library_unit *scott = new_unit("SCOTT", 9);
    pl_library_unit *util = new_unit("UTIL", 9);
    struct Case {
        std::string text;
        uint32_t length;
        pl_library_unit *unit;
        const char *member;   // null: no member part
    } cases[] = {
        {"UTIL", 4, util, nullptr},
        {"SCOTT.EMP_PKG", 13, emp_pkg, nullptr},
        {"SCOTT.HIRE", 10, scott, "HIRE"},
        {"SCOTT.EMP_PKG.HIRE", 18, emp_pkg, "HIRE"},
        {"UTIL.EXTRA", 4, util, nullptr},
        {"NOPE", 4, nullptr, "NOPE"},
        {"NOPE.HIRE", 9, nullptr, "NOPE.HIRE"},
        {"UTIL.EMP_PKG.HIRE", 17, nullptr, "UTIL.EMP_PKG.HIRE"},
    };
    for (const Case &c : cases) {
        const char *text = c.text.c_str();
        uint32_t length = c.length;
        pl_library_unit *found = nullptr;
        EXPECT_EQ(pcidpu(&ectx, util, &text, &length, &found), c.unit ? 0 : 1) << c.text;
        EXPECT_EQ(found, c.unit) << c.text;
        EXPECT_EQ(text ? std::string(text, length) : std::string(), c.member ? c.member : "") << c.text;
        EXPECT_EQ(text == nullptr, c.member == nullptr) << c.text;
        EXPECT_EQ(ectx.call_heap, nullptr) << c.text;
    }
    // Units over a database link are not loaded here.
    const char *text = "UTIL";
    uint32_t length = 4;
    EXPECT_EQ(pci_resolve_dotted_name(&ectx, &text, &length, "FAR"), nullptr);
    EXPECT_EQ(pci_resolve_dotted_name(&ectx, &text, &length, ""), util);
}

} // namespace
