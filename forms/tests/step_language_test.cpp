// The macro step language parsed into interpreter steps, the step arguments of each command
// shape, and the session's global variables that references and arguments read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "forms/test_host.h"
#include "ickds.h"
#include "ifkzqn.h"
#include "iftmnu_menus.h"
#include "ifz.h"
#include "ifzmac.h"

namespace {

struct StepLanguage : ::testing::Test {
    forms_contexts f;
    pifgc c = nullptr;
    ifmi head{};
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        c->current_run = &f.run;
        c->last_issued = -1;
    }
    void TearDown() override { ifmi_free_chain(c, &head.next); }

    // Parses a text afresh: the parse's answer, and the error number it left.
    int32_t parse(const std::string &text)
    {
        ifmi_free_chain(c, &head.next);
        f.run.error_number = 0;
        ifmi *cursor = &head;
        const char *position = text.c_str();
        return ifkint_parse_all_steps(c, &cursor, &position);
    }
    // The steps as "code(text,number,...)", with " flags" for flags beyond the code's own.
    std::vector<std::string> steps() const
    {
        std::vector<std::string> out;
        for (const ifmi *s = head.next; s; s = s->next) {
            std::string d = std::to_string(s->ifmi_ccd);
            if (s->ifmi_arg) {
                d += "(";
                for (const ifma *a = s->ifmi_arg; a; a = a->ifma_nxt) {
                    d += a->ifma_typ == IFMA_TEXT ? std::string(a->text) : std::to_string(a->number);
                    if (a->ifma_nxt) d += ",";
                }
                d += ")";
            }
            const uint32_t extra = s->ifmi_flg & ~ifmi_command_flags(s->ifmi_ccd);
            if (extra) {
                char hex[16];
                std::snprintf(hex, sizeof hex, " %#x", extra);
                d += hex;
            }
            out.push_back(d);
        }
        return out;
    }
};

using V = std::vector<std::string>;

TEST_F(StepLanguage, StepsOfEachCommandShape)
{
    ASSERT_EQ(ickds_set_global(c, "ROW", 3, "7", 1), 0);
    struct row {
        const char *text;
        V steps;
    } rows[] = {
        {"endstep FAIL MESSAGE 'x';", {"-5(=x)", "-27", "-25 0x200000"}},
        {"case :b.i is when 1, 2 then bell; when others => null; end case;",
         {"-5(:b.i)", "-19", "-20(1)", "-20(2)", "-26", "-20", "-3", "-16"}},
        {"set b.i disp;", {"-47(b.i,16,1)"}},
        {"set b.i e maybe;", {"-47(b.i,19,1)"}},
        {"SET b.i upd attr_off;", {"-47(b.i,29,0)"}},
        {"set b.i zzz on;", {"-47(b.i,0,1)"}},
        {"exit;", {"32"}},
        {"clrfrm DO_COMMIT;", {"74 0x80000"}},
        {"exit no_validate;", {"32 0x1"}},
        {"listval restrict;", {"29(1)"}},
        {"editfield 1 2 global.row 4;", {"22(1,2,7,4)"}},
        {"editfield;", {"22"}},
        {"newfrm orders query_only;", {"-12(orders,56,501)"}},
        {"call orders no_replace;", {"-9(orders,1,0)"}},
        {"callqry orders no_hide;", {"-21(orders,0,1)"}},
        {"gorec global.row;", {"-36(7)"}},
        {"moveview 1 2 3;", {"-45(1,2,3)"}},
        {"resizeview 1;2; 3;", {"-44(1,2,3)"}},
        {"display b.i bold;", {"-48(b.i,bold)"}},
        {"replacemenu m bar start g;", {"-52(m,3,start,g)"}},
        {"copy 'it''s' || b.i INTO global.x;", {"-5(=it's)", "-17(b.i)", "-32(global.x)"}},
        {"host 'ls' NOSCREEN;", {"-5(=ls)", "-34 0x10000000"}},
        {"<<again>> <<top>> gostep top;", {"-14(again)", "-14(top)", "-29(top)"}},
        {"exeqry all for update nowait;", {"77 0x70000000"}},
        {"entqry;", {"76"}},
        {"bell; null;", {"-26", "-3"}},
    };
    for (const row &r : rows) {
        EXPECT_EQ(parse(r.text), 0) << r.text << " error " << f.run.error_number;
        EXPECT_EQ(steps(), r.steps) << r.text;
    }
}

TEST_F(StepLanguage, SyntaxErrorsNameTheirNumber)
{
    struct row {
        const char *text;
        int32_t error;
    } rows[] = {
        {"bell", 729},
        {"", 720},
        {"   ", 720},
        {"frobnicate;", 722},
        {"<<top bell;", 721},
        {"123;", 721},
        {"bell x;", 728},
        {"exit maybe;", 728},
        {"editfield 1 2 3;", 829},
        {"newfrm;", 826},
        {"newfrm &global.nowhere;", 723},
        {"gorec;", 827},
        {"showpage;", 824},
        {"moveview 1 2;", 825},
        {"display b.i;", 822},
        {"display b.i bold x;", 823},
        {"displaypage 1;", 830},
        {"copy 'a' b.i;", 731},
        {"copy 'a' INTO;", 804},
        {"message;", 723},
        {"case :b.i when 1 then bell; end case;", 725},
        {"case :b.i is when then bell; end case;", 726},
        {"case :b.i is when 1 then bell;", 727},
        {"case :b.i is when 1 then end case;", 720},
        {"case :b.i is when 1 then bell; end;", 725},
    };
    for (const row &r : rows) {
        EXPECT_EQ(parse(r.text), -2) << r.text;
        EXPECT_EQ(f.run.error_number, r.error) << r.text;
    }
}

TEST_F(StepLanguage, GlobalsAreOneNameIgnoringCaseAndLongNamesAreRefused)
{
    char *value = nullptr;
    size_t length = 0;
    ASSERT_EQ(ifzprs_assign_reference(c, "global.x", 8, "one", 3, 0), 0);
    ASSERT_EQ(ifzprs_resolve_reference(c, "GLOBAL.X", 8, &value, &length), 0);
    EXPECT_EQ(std::string(value, length), "one");
    EXPECT_EQ(ickds_global_count(c), 1);
    // An indirect reference reads the name another global holds.
    ASSERT_EQ(ickds_set_global(c, "REF", 3, "GLOBAL.X", 8), 0);
    ASSERT_EQ(ifzprs_resolve_reference(c, "&GLOBAL.REF", 11, &value, &length), 0);
    EXPECT_EQ(std::string(value, length), "one");

    // Two names that agree in their first 30 characters stay two globals: the longer is refused.
    const std::string thirty(30, 'A');
    ASSERT_EQ(ickds_set_global(c, thirty.data(), thirty.size(), "a", 1), 0);
    const std::string longer = "GLOBAL." + thirty + "B";
    EXPECT_EQ(ifzprs_assign_reference(c, longer.data(), longer.size(), "b", 1, 0), 1);
    EXPECT_EQ(f.run.failure_code, 816);
    EXPECT_NE(std::string(c->display).find("at most 30"), std::string::npos) << c->display;
    const char *kept = nullptr;
    ASSERT_EQ(ifz_global_value(c, thirty.data(), thirty.size(), &kept), 0);
    EXPECT_STREQ(kept, "a");

    EXPECT_EQ(ifz_global_value(c, "NOPE", 4, &kept), 2008);
    ickds_erase_global(c, "global.x", 8);
    ickds_global *gone = nullptr;
    EXPECT_EQ(ickds_find_global(c, "X", 1, &gone), 2008);
    int32_t reached = 0;
    EXPECT_EQ(ickds_global_at(c, 0, &reached), c->globals);
    EXPECT_EQ(ickds_global_at(c, 9, &reached), nullptr);
    EXPECT_EQ(reached, ickds_global_count(c));
    ickds_erase_all_globals(c);
    EXPECT_EQ(ickds_global_count(c), 0);
}

}  // namespace

namespace {

// A macro run by the interpreter in a trigger frame whose body queues its steps once.
struct MacroRun : StepLanguage {
    std::string text;
    std::vector<int32_t> codes;
    int32_t calls = 0;
    iffi_item item{"A", 0, nullptr};
    ifbk block{"B", 0, 0x100, &item, nullptr};
    iffm form{};
    void SetUp() override
    {
        StepLanguage::SetUp();
        item.next = &item;
        block.next = &block;
        form.blocks = &block;
        f.run.form = &form;
        f.run.block = &block;
        f.run.item = &item;
        c->ifgc_cfm = &form;
        ASSERT_EQ(ifzmac_init_frames(c), 0);
        ASSERT_EQ(ifzmac_register_body(
                      c, "macro",
                      [](pifgc context, ifmc *frame, void *data) -> int32_t {
                          auto *self = static_cast<MacroRun *>(data);
                          if (self->calls++) return 0;
                          ifmi *cursor = frame->hifmi_head;
                          for (int32_t code : self->codes) iftm_push(context, &cursor, code);
                          const char *position = self->text.c_str();
                          if (self->codes.empty()) {
                              EXPECT_EQ(ifkint_parse_all_steps(context, &cursor, &position), 0) << self->text;
                          }
                          return IFZMAC_SUSPENDED;
                      },
                      this),
                  0);
    }
    void TearDown() override
    {
        ifzmac_pop_all_frames(c);
        ifzmac_free_bodies(c);
        StepLanguage::TearDown();
    }
    // The frame's status after the macro (or the steps of the codes given) ran in a trigger.
    int32_t run(const std::string &macro, const ifzmac_trigger_entry *trigger = nullptr)
    {
        text = macro;
        calls = 0;
        ifzmac_trigger_entry entry{41, 0, "macro"};
        ifmc *frame = ifdff_push_frame(c, IFMC_INTERACTIVE, trigger ? trigger : &entry, nullptr, 0);
        EXPECT_EQ(ifzmac_interpret(c, frame), 2004);
        const int32_t status = frame->status;
        ifbkf_finish_pending_action(c);
        return status;
    }
    std::string global(const char *name) { return forms_global(c, name); }
};

TEST_F(MacroRun, DefaultKeepsAValueCopyAlwaysAssigns)
{
    ASSERT_EQ(ickds_set_global(c, "A", 1, "keep", 4), 0);
    EXPECT_EQ(run("default 'x' INTO global.a; default 'new' || 'er' INTO global.c; copy 'y' INTO global.b;"), 0);
    EXPECT_EQ(global("A"), "keep");
    EXPECT_EQ(global("C"), "newer");
    EXPECT_EQ(global("B"), "y");
    EXPECT_EQ(run("copy 'z' INTO global.a; erase global.b;"), 0);
    EXPECT_EQ(global("A"), "z");
    EXPECT_EQ(global("B"), "<none>");
    // A value that does not resolve fails the frame and skips the rest of its expression.
    EXPECT_EQ(run("copy global.nowhere || 'q' INTO global.d;"), 2);
    EXPECT_EQ(global("D"), "<none>");
}

TEST_F(MacroRun, MessagesEndstepAndAbortQuery)
{
    EXPECT_EQ(run("message 'hello ' || global.who;"), 2);
    ASSERT_EQ(ickds_set_global(c, "WHO", 3, "you", 3), 0);
    EXPECT_EQ(run("message 'hello ' || global.who;"), 0);
    EXPECT_STREQ(c->common->console.message, "hello you");
    EXPECT_EQ(run("endstep FAIL; bell;"), 1);
    EXPECT_EQ(run("endstep; bell;"), 0);
    c->last_issued = -1;
    EXPECT_EQ(run("abtqry;"), 0);
    ASSERT_GE(c->last_issued, 0);
    EXPECT_EQ(ifzerm[c->last_issued].number, 352u);
    // A macro inside a macro runs in its own code frame.
    EXPECT_EQ(run("macro 'copy ''inner'' INTO global.m;';"), 0);
    EXPECT_EQ(global("M"), "inner");
}

}  // namespace

namespace {

TEST_F(MacroRun, DefaultOperationsAndLogonOnlyInTheirTriggers)
{
    // SELECT_RECORDS outside ON-SELECT: message 87 (740) and the frame fails.
    codes = {-66};
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(ifzerm[c->last_issued].number, 740u);
    // LOGON from PRE-LOGON: message 220 (1048), the trigger fails.
    static const ifzmac_trigger_entry pre_logon[] = {{83, 0, "macro"}};
    form.triggers = pre_logon;
    form.trigger_count = 1;
    codes = {-69};
    EXPECT_EQ(run("", &pre_logon[0]), 1);
    EXPECT_EQ(ifzerm[c->last_issued].number, 1048u);
    EXPECT_NE(std::string(c->common->console.message).find("PRE-LOGON"), std::string::npos)
        << c->common->console.message;
    form.triggers = nullptr;
    form.trigger_count = 0;
}

// "replacemenu" gives the current form another menu: the default menu here, its texts kept
// on the run, which is marked as having its menu replaced.
TEST_F(MacroRun, ReplacemenuGivesTheFormAnotherMenu)
{
    iffm_runtime runtime{};
    runtime.run = &f.run;
    form.runtime = &runtime;
    EXPECT_EQ(run("replacemenu default PULL_DOWN main grp;"), 0);
    EXPECT_EQ(c->menu_mode, IFTMNU_DEFAULT);
    ASSERT_NE(c->menu_bar, nullptr);
    EXPECT_EQ(c->menu_bar->count, 7);
    ASSERT_NE(f.run.menu_texts[1], nullptr);
    EXPECT_STREQ(f.run.menu_texts[0], "default");
    EXPECT_STREQ(f.run.menu_texts[1], "main");
    EXPECT_STREQ(f.run.menu_texts[2], "grp");
    EXPECT_EQ(f.run.menu_type, 1);
    EXPECT_TRUE(f.run.flags & IFXC_MENU_REPLACED);
    // A menu module that cannot be started leaves the form without a menu and fails the step.
    EXPECT_EQ(run("replacemenu no_such_menu_module;"), 1);
    EXPECT_EQ(c->menu_mode, IFTMNU_NONE);
    EXPECT_STREQ(f.run.menu_texts[0], "no_such_menu_module");
    ifz_free_form_menu_texts(c, &form);
    iftmnu_stop_menus(c);
    form.runtime = nullptr;
}

// Calling or opening a form with changes that would be posted on the switch: with the form's
// savepoint mode PROPERTY_OFF the switch is refused with message 88 (702) and nothing opens.
TEST_F(MacroRun, FormSwitchWithPendingChangesAndNoSavepointsIsRefused)
{
    ifbk_runtime rt;
    ifrc_record current, inserted;
    block.runtime = &rt;
    rt.current = &current;
    struct row {
        int32_t code;
        uint32_t current_flags;
        int32_t post_on_switch, savepoint_mode;
        bool refused;
    } rows[] = {
        {-86, IFRC_CHANGED, 0, 7, true},   // a changed current record
        {-9, IFRC_CHANGED, 0, 7, true},
        {-74, 0, 1, 7, true},              // an insert in a block that posts on the switch
        {-86, 0, 0, 7, false},             // the insert is not posted on the switch
        {-86, IFRC_CHANGED, 0, 6, false},  // savepoints bring the changes back
        {-21, IFRC_CHANGED, 0, 7, false},  // a query-only call posts nothing
    };
    for (const row &r : rows) {
        current.flags = r.current_flags;
        rt.post_on_switch = r.post_on_switch;
        rt.inserts.assign(1, &inserted);
        f.run.savepoint_mode = r.savepoint_mode;
        f.run.pending_name = nullptr;
        codes = {r.code};
        c->last_issued = -1;
        text.clear();
        calls = 0;
        ifzmac_trigger_entry entry{41, 0, "macro"};
        ifmc *frame = ifdff_push_frame(c, IFMC_INTERACTIVE, &entry, nullptr, 0);
        // Refused, the step ends the macro; let through, the step goes back to the caller,
        // which opens the form.
        const int32_t answer = ifzmac_interpret(c, frame);
        const int32_t status = frame->status;
        if (answer == 2004) ifbkf_finish_pending_action(c);
        else ifzmac_pop_all_frames(c);
        if (r.refused || r.code != -86) EXPECT_EQ(answer, 2004) << r.code;
        else EXPECT_EQ(answer, 0);
        const bool refused = c->last_issued >= 0 && ifzerm[c->last_issued].number == 702u;
        EXPECT_EQ(refused, r.refused) << r.code << " " << r.current_flags << " " << r.savepoint_mode;
        if (r.refused) {
            EXPECT_EQ(status, 1) << r.code;
            EXPECT_EQ(f.run.pending_name, nullptr);
        }
    }
    rt.current = nullptr;
    block.runtime = nullptr;
}

}  // namespace
