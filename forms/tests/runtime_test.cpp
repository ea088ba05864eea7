// The runtime's entries and start-up, the command line (keywords and the old switch syntax)
// and engine messages: levels, kinds, the bell and unknown indexes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "jorvane.h"

namespace {

// Runs the old-switch converter on the words and returns copies of what it made, with the status
// in *status. A failed conversion gives an empty vector, so a match on a non-empty result also
// proves status 0.
std::vector<std::string> converted(pifgc engine, std::vector<std::string> words, int32_t *status)
{
    // The pointers go into the strings of `words`, the function's own copy, which must stay
    // unchanged until the call has returned.
    std::vector<char *> argv;
    for (auto &w : words) argv.push_back(w.data());
    char **out = nullptr;
    int32_t count = 0;
    *status = ifkprg_convert_old_switches(engine, int32_t(argv.size()), argv.data(), &out, &count);
    std::vector<std::string> result;
    // The words are copied out before ifz_free_words releases them. After a failure `out` is
    // neither read nor freed.
    for (int32_t i = 0; *status == 0 && i < count; ++i) result.push_back(out[i]);
    if (*status == 0) ifz_free_words(count, out);
    return result;
}

TEST(CommandLine, OldSwitchesBecomeKeywords)
{
    forms_contexts f;
    ASSERT_TRUE(f.ready());
    int32_t status = -1;
    // Switches can share one dash: in `-cq` the c takes the next word, vga, as its value, the q
    // needs none, and orders is left over as the module.
    EXPECT_EQ(converted(f.engine, {"-cq", "vga", "orders"}, &status),
              (std::vector<std::string>{"TERM=vga", "NO_BELL=YES", "MODULE=orders"}));
    EXPECT_EQ(status, 0);
    // Words without a switch go by position, module then user, and a switch may still follow them.
    EXPECT_EQ(converted(f.engine, {"orders", "scott/tiger", "-a"}, &status),
              (std::vector<std::string>{"MODULE=orders", "USERID=scott/tiger", "BLOCK_LIST=NO"}));
    ::testing::internal::CaptureStderr();
    converted(f.engine, {"-X"}, &status);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Undefined switch \"-X\" on command line!"), std::string::npos);
    EXPECT_EQ(status, 1);
    ::testing::internal::CaptureStderr();
    // The second word above, scott/tiger, was taken as the user; "two", which has no slash, is
    // refused.
    converted(f.engine, {"one", "two"}, &status);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Too many arguments on command line!"), std::string::npos);
    EXPECT_EQ(status, 1);
    ::testing::internal::CaptureStderr();
    // A missing value is reported but does not stop the conversion: -u does not swallow -q as its
    // value, USERID comes out empty and -q is still converted.
    EXPECT_EQ(converted(f.engine, {"-u", "-q"}, &status), (std::vector<std::string>{"USERID=", "NO_BELL=YES"}));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Missing arguments on command line!"), std::string::npos);
}

// What one reading of the command line left behind. `module` stays empty unless the status is 0;
// `flags` and `output` are filled either way.
struct Read {
    int32_t status;
    std::string module;
    uint32_t flags;
    std::string output;
};

Read read_keywords(forms_contexts &f, std::vector<std::string> words)
{
    // The program's name takes the place of argv[0], so the cases list arguments only. It goes in
    // before the pointers are taken, because inserting moves the strings.
    words.insert(words.begin(), "ambervik");
    std::vector<char *> argv;
    for (auto &w : words) argv.push_back(w.data());
    char *module = nullptr, *user = nullptr;
    uint32_t flags = IFGC_START_FLAGS;
    nnpm_list *first = nullptr, *second = nullptr;
    ::testing::internal::CaptureStderr();
    // Initializers in braces are evaluated from left to right, so `flags` is copied after the call
    // has changed it. Moving the field ahead of the status in Read would record the starting flags
    // instead.
    Read r{ifkprg_read_parameters(f.engine, int32_t(argv.size()), argv.data(), 0, &module, &user, &flags, &first, &second),
           "", flags, ""};
    r.output = ::testing::internal::GetCapturedStderr();
    // Only a successful reading hands over a module and parameter lists. The lists are deleted
    // here, the second only if there is one, after the module's name has been copied.
    if (r.status == 0) {
        r.module = module;
        nnpmlde(f.common->common_area, first);
        if (second) nnpmlde(f.common->common_area, second);
    }
    return r;
}

TEST(CommandLine, EngineKeywordsSetTheFlags)
{
    forms_contexts f;
    ASSERT_TRUE(f.ready());
    const struct {
        std::vector<std::string> words;
        // Bits that must all be on, and bits that must all be off; others are not looked at. A
        // `clear` of 0 checks nothing.
        uint32_t set, clear;
    } cases[] = {
        {{"module=orders"}, IFGC_START_FLAGS | IFGC_NO_USER, 0},
        {{"orders", "scott/tiger", "no_bell=yes"}, IFGC_NO_BELL, IFGC_NO_USER},
        {{"MODULE=orders", "BLOCK_LIST=NO"}, 0x1000, 0},
        {{"MODULE=orders", "SMALL_CACHE=Y", "QUIET_START=TRUE"}, 0x1 | 0x10, 0},
        {{"MODULE=orders", "STATISTICS=DETAIL"}, 0x00400000 | 0x08000000, 0},
        {{"MODULE=orders", "DEBUG=YES"}, IFGC_DEBUG, 0},
    };
    for (const auto &k : cases) {
        const Read r = read_keywords(f, k.words);
        ASSERT_EQ(r.status, 0) << k.words[0] << r.output;
        EXPECT_EQ(r.module, "orders");
        // Comparing with the whole mask demands every bit: for 0x1 | 0x10, flags holding only 0x1
        // give 0x1, not 0x11, and fail.
        EXPECT_EQ(r.flags & k.set, k.set) << k.words.back();
        EXPECT_EQ(r.flags & k.clear, 0u) << k.words.back();
    }
    const Read none = read_keywords(f, {"USERID=scott"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("No module is given."), std::string::npos) << none.output;
    EXPECT_NE(none.output.find("Usage: ambervik"), std::string::npos);
    // Asking for help ends with the same status 1 as a mistake, even though a module is named.
    const Read help = read_keywords(f, {"orders", "HELP=YES"});
    EXPECT_EQ(help.status, 1);
    EXPECT_NE(help.output.find("Usage: ambervik"), std::string::npos);
    const Read wrong = read_keywords(f, {"MODULE=orders", "extra"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.output.find("A value is given by position after a keyword."), std::string::npos) << wrong.output;
}

TEST(Runtime, SkipFlagDoesNothing)
{
    // With the third argument 1 the entry returns 0 before it needs either of its null pointers,
    // and leaves no current context.
    EXPECT_EQ(if4man(nullptr, nullptr, 1, 0, nullptr), 0);
    EXPECT_EQ(ifz_current_context(), nullptr);
}

TEST(Runtime, InvocationStatuses)
{
    forms_scratch scratch;
    const std::string module = module_writer().form({}).write(scratch.path("orders.fmx"));
    // In these cases 0 is a completed run, 2 a module that cannot be run and 3 a refused command
    // line. KEYS_IN may not share its file with OUTPUT_FILE, while KEYS_OUT may. The V30CMDL word,
    // in either case, carries a whole command line in the old switch syntax.
    const struct {
        std::vector<std::string> args;
        int32_t status;
        // Text the output must contain; nullptr leaves the output unchecked.
        const char *shown;
    } cases[] = {
        {{module}, 0, nullptr},
        {{module, "DEBUG=YES"}, 0, nullptr},
        {{"MODULE=" + module, "USERID=scott/tiger@orders.db"}, 0, nullptr},
        {{scratch.path("absent")}, 2, "cannot be run"},
        {{}, 3, "No module is given."},
        {{module, "KEYS_IN=keys", "OUTPUT_FILE=keys"}, 3, "KEYS_IN names the same file"},
        {{module, "KEYS_OUT=keys", "OUTPUT_FILE=keys"}, 0, nullptr},
        {{module, "INTERACTIVE=NO"}, 3, "INTERACTIVE=NO needs KEYS_IN."},
        {{"v30cmdl=prog -cq vga " + module}, 0, nullptr},
        {{"V30CMDL=prog -z " + module}, 3, "Undefined switch \"-z\""},
        {{"V40CMDL=ambervik " + module}, 0, nullptr},
    };
    for (const auto &k : cases) {
        const forms_run_result r = forms_run(k.args);
        EXPECT_EQ(r.status, k.status) << (k.args.empty() ? "(none)" : k.args[0]) << "\n" << r.output;
        if (k.shown) {
            EXPECT_NE(r.output.find(k.shown), std::string::npos) << r.output;
        }
        // A refused start must clear the current context just as a finished run does, or the next
        // case would begin with a stale one.
        EXPECT_EQ(ifz_current_context(), nullptr);
    }
    EXPECT_EQ(forms_run({module}, false).status, 0);
}

// A module with blocks runs whole through the runtime's entry, logged on to a database: the
// blocks come from the file and go again with the form.
TEST(Runtime, AModuleWithBlocksRunsOnADatabase)
{
    forms_scratch scratch;
    form_desc desc;
    form_block_desc block;
    block.name = "DEPT", block.table = "dept", block.records_displayed = 4;
    block.items = {{}, {}};
    block.items[0].name = "DEPTNO", block.items[0].datatype = 3, block.items[0].flags |= 0x1;
    block.items[1].name = "DNAME", block.items[1].flags |= 0x1;
    desc.blocks = {block};
    desc.canvases = {{"PAGE_1"}};
    const std::string module = module_writer().form(desc).write(scratch.path("orders.fmx"));
    // The test itself creates neither orders.db nor a dept table, so the run has to succeed
    // without either being prepared.
    const forms_run_result r = forms_run({module, "USERID=quendal@sqlite:" + scratch.path("orders.db")});
    EXPECT_EQ(r.status, 0) << r.output;
    // Status 0 alone would let a reported message pass; the empty output rules that out.
    EXPECT_EQ(r.output, "");
}

TEST(Runtime, CharacterParameterTooLongIsReported)
{
    forms_scratch scratch;
    form_desc desc;
    desc.parameters = {{"CODE", 1, 1}};
    const std::string module = module_writer().form(desc).write(scratch.path("orders.fmx"));
    // The value has two characters where the parameter allows one. The lower-case name still finds
    // CODE.
    const forms_run_result r = forms_run({module, "code=12"});
    EXPECT_NE(r.output.find("The value of parameter CODE is too long for form ORDERS."), std::string::npos) << r.output;
}

TEST(Runtime, MissingMessageFilesStopTheStart)
{
    forms_scratch scratch;
    const std::string empty = scratch.path("msg");
    ::mkdir(empty.c_str(), 0700);
    const char *saved = std::getenv("QUENDAL_MSG_DIR");
    // The value is copied because setenv may invalidate the pointer getenv returned.
    const std::string keep = saved ? saved : "";
    ::setenv("QUENDAL_MSG_DIR", empty.c_str(), 1);
    const forms_run_result r = forms_run({"orders"});
    ::setenv("QUENDAL_MSG_DIR", keep.c_str(), 1);
    // The status is 3, not the 2 of a module that cannot be run: the start stops at the messages
    // before the missing module "orders" matters.
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.output.find("FMC.msg not found."), std::string::npos) << r.output;
}

TEST(Runtime, UserExitErrors)
{
    forms_contexts f;
    ASSERT_TRUE(f.ready());
    std::strcpy(f.engine->message_buffer, "left over");
    // Having contexts is not enough: none has been made current, so the call returns 0 and must
    // leave the buffer's text in place.
    EXPECT_EQ(ifz_user_exit_error(nullptr), 0) << "no current context: nothing happens";
    EXPECT_STREQ(f.engine->message_buffer, "left over");
}

// Each test gets a fresh fixture, so its bell and shown counts start from zero. A failed assertion
// in SetUp keeps the test's body from running.
struct Messages : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(f.ready()); }
    forms_contexts f;
};

TEST_F(Messages, UnknownIndexGivesMessage909)
{
    // The first row past the table's end.
    EXPECT_EQ(ifzmsg_issue(f.engine, ifzner), 2);
    EXPECT_EQ(std::string(f.common->console.message), "Message number " + std::to_string(ifzner) + " is not known.");
    // The status 2 is returned and also recorded in both the engine and the run.
    EXPECT_EQ(f.engine->result, 2);
    EXPECT_EQ(f.run.top_status, 2);
    EXPECT_EQ(f.common->console.bells, 1u);
}

TEST_F(Messages, LevelsRecordOrShow)
{
    // A row is shown only when its level is above the run's: at 25, row 4 (level 25) stays off the
    // console and row 69 (level 30) appears.
    f.run.message_level = 25;
    // Row 4 has level 25, row 69 level 30.
    ASSERT_EQ(ifzerm[4].level, 25u);
    ASSERT_EQ(ifzerm[69].level, 30u);
    ifzmsg_issue(f.engine, 4);
    EXPECT_EQ(f.common->console.shown, 0u);
    const uint32_t before = f.common->console.shown;
    ifzmsg_issue(f.engine, 69);
    EXPECT_EQ(f.common->console.shown, before + 1);
}

TEST_F(Messages, KindThreeRowsLeaveTheLastTextsAlone)
{
    ifzmsg_issue(f.engine, 0, "ITEM_ONE");
    EXPECT_STREQ(f.engine->last_error, "Field ITEM_ONE is not found.");
    // Row 100 shows the caller's text as it is. The last error and last message keep row 0's text,
    // but last_kind does change to 3.
    EXPECT_EQ(ifzmsg_issue(f.engine, 100, "from a user exit"), 1);
    EXPECT_STREQ(f.common->console.message, "from a user exit");
    EXPECT_STREQ(f.engine->last_error, "Field ITEM_ONE is not found.");
    EXPECT_STREQ(f.engine->last_message, "Field ITEM_ONE is not found.");
    EXPECT_EQ(f.engine->last_kind, 3);
}

TEST_F(Messages, NoBellKeepsRowsWithoutFlagOneSilent)
{
    ifzmsg_issue(f.engine, 0, "A");
    EXPECT_EQ(f.common->console.bells, 1u);
    f.engine->ifgc_flg |= IFGC_NO_BELL;
    ifzmsg_issue(f.engine, 0, "B");
    EXPECT_EQ(f.common->console.bells, 1u);
    // The engine's flag is cleared first, so that row 13's silence can only come from the row's
    // own flag.
    f.engine->ifgc_flg &= ~IFGC_NO_BELL;
    ASSERT_NE(ifzerm[13].flags & 0x1, 0u);
    ifzmsg_issue(f.engine, 13);
    EXPECT_EQ(f.common->console.bells, 1u) << "a row with flag 0x1 never rings";
    EXPECT_EQ(ifzmsg_show_plain(f.engine, 0, "C"), 0);
    EXPECT_STREQ(f.common->console.message, "Field C is not found.");
}

// Totals over the whole table catch a row lost or a column mistyped; adding a row that falls under
// one of them means raising its count here.
TEST(MessageTable, ColumnCountsAgree)
{
    int32_t flags1 = 0, logs = 0, kind3 = 0, result9006 = 0;
    for (const ifzerm_row &row : ifzerm) {
        // This counts rows whose flags are exactly 1, so row 109, with flags 2, is not among the
        // 28.
        flags1 += row.flags == 1;
        logs += row.logmsg == 1;
        kind3 += row.kind == 3;
        result9006 += row.result == 9006;
    }
    EXPECT_EQ(flags1, 28);
    EXPECT_EQ(logs, 4);
    EXPECT_EQ(kind3, 7);
    EXPECT_EQ(result9006, 8);
    // Single rows are checked as well because totals would not notice rows that changed places.
    EXPECT_EQ(ifzerm[342].result, 36);
    EXPECT_EQ(ifzerm[109].flags, 2u);
}

}  // namespace
