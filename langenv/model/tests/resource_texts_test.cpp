// Message texts by code and kind, suppressed confirmations, the unit view record's set call,
// logging on and the database's last error on the error stack.
#include "db.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The %s stays in this text because depstfind returns a message as stored; filling in the unit's
// name is a separate step, done with dexstprintf further down.
const char *saved_without_tree = "Program unit %s cannot be saved with its syntax tree. Save it without?";
const char *call_failed = "A program unit, placement, bind reference or session call failed";

// The newest error sits at index count minus one. A null entry, or one without parameters, gives
// an empty string, so callers can compare the result directly.
std::string top_param(ca_context *c)
{
    ca_error_entry *e = caxerget(c, caxernerrors(c) - 1);
    return e && e->nparams ? e->params[0] : "";
}

TEST(ResourceTexts, MessageLookupByKindIntoNewAndCallerBlocks)
{
    // The kind picks one letter of the resource name, as the expected names show: 0 gives
    // "depeps2", 2 gives "depepc2", 1 gives "depeph2", and the unknown kind 7 puts a question mark
    // there and fails like a missing text.
    ModelSession m;
    struct Case {
        uint32_t kind;
        uint32_t capacity;  // 0: a new block
        uint32_t status;
        std::string text;
        uint32_t pushed;   // the error left on the stack, 0 for none
        const char *name;  // the resource name it names
    } cases[] = {
        {0, 0, 0, call_failed, 0, ""},
        {2, 0, 0, saved_without_tree, 0, ""},  // the question under the same code
        {0, 200, 0, call_failed, 0, ""},
        {0, 10, 0, "A program ", DEPRF_ERR_CUT, "depeps2"},  // cut, and the call still succeeds
        {2, 10, 0, "Program un", DEPRF_ERR_CUT, "depepc2"},
        {1, 200, DEPRF_ERR_NO_KEY, "untouched", DEPRF_ERR_NO_KEY, "depeph2"},
        {7, 200, DEPRF_ERR_NO_KEY, "untouched", DEPRF_ERR_NO_KEY, "depep?2"},
    };
    for (const Case &k : cases) {
        caxerclear(m.context);
        // The preset word shows whether a failed lookup wrote to the caller's buffer: kinds 1 and
        // 7 must leave it as it is.
        char buffer[256] = "untouched";
        // A null pointer with length 0 asks for a new block; otherwise the length is the room
        // offered. It comes back as the length of the text delivered, so room for 10 yields the
        // ten characters "A program ", trailing space included.
        char *text = k.capacity ? buffer : nullptr;
        uint32_t length = k.capacity;
        EXPECT_EQ(depstfind(m.context, m.session, k.kind, DEPEP_ERR_CALL, &text, &length), k.status) << k.kind;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), k.text) << k.kind << " " << k.capacity;
        if (!k.status) {
            EXPECT_EQ(length, k.text.size());
        }
        // Status and stack are checked apart because they differ for a cut text: the call returns
        // 0 yet leaves DEPRF_ERR_CUT behind.
        EXPECT_EQ(caxercode(m.context), k.pushed) << k.kind << " " << k.capacity;
        if (k.pushed) {
            EXPECT_EQ(top_param(m.context), k.name);
        }
        // Only a block made by the lookup is given back; the local buffer must not reach
        // depcxtfree.
        if (!k.capacity)
            depcxtfree(m.context, 0, text);
    }
}

TEST(ResourceTexts, ACodeThatIsAnErrorAndAQuestionShowsEachItsOwnText)
{
    ModelSession m;
    struct Case {
        uint32_t code;
        const char *error;
        const char *question;
    } cases[] = {
        {DEPPU_ERR_RUNNING, "Program unit P1 is running and cannot be changed",
         "A program unit named P1 is in an outer namespace. Invalidate the units that use it?"},
        {DEPPU_ERR_LINE, "The line number is outside the program unit's source text",
         "Another program unit named P1 is in this namespace. Remove it?"},
        {DEPEP_ERR_CALL, call_failed, "Program unit P1 cannot be saved with its syntax tree. Save it without?"},
    };
    // The test has a point only while these codes share their numbers, so renumbering one of them
    // stops the build here.
    static_assert(DEPPU_ERR_RUNNING == DEPPU_ASK_CLASH_OUTER && DEPPU_ERR_LINE == DEPPU_ASK_CLASH_HERE);
    for (const Case &k : cases) {
        // The entry takes non-const parameter pointers, hence the cast; the literal behind it must
        // not be written to.
        char *p1 = const_cast<char *>("P1");
        ca_error_entry e{k.code, 1, &p1};
        char line[300];
        // 299 leaves one byte of the line for a terminator. On return the length bounds the text,
        // and the check below searches within it, so other words may stand around the message.
        int32_t length = 299, truncated = 0;
        ASSERT_EQ(deperformat(m.context, m.session, &e, line, &length, &truncated), 0u);
        EXPECT_NE(std::string(line, static_cast<size_t>(length)).find(k.error), std::string::npos)
            << std::string(line, static_cast<size_t>(length));
        char *text = nullptr;
        uint32_t n = 0;
        // Kind 2 fetches the question for the very code that was formatted as an error above.
        ASSERT_EQ(depstfind(m.context, m.session, 2, k.code, &text, &n), 0u);
        const char *args[] = {"P1"};
        char question[300];
        ASSERT_EQ(dexstprintf(m.context, question, sizeof question, text, args, 1, nullptr, 0), 0u);
        EXPECT_EQ(std::string(question), k.question);
        depcxtfree(m.context, 0, text);
    }
}

TEST(ResourceTexts, NestedSuppressionsUndoInTurn)
{
    ModelSession m;
    const uint32_t code = DEPEP_ERR_CALL;
    EXPECT_EQ(depsuissuppressed(m.session, 0, code), 0);
    ASSERT_EQ(depsusuppress(m.session, 0, code), 0u);
    ASSERT_EQ(depsusuppress(m.session, 0, code), 0u);
    // Suppressions are counted in one record: two calls give a count of 2, the first undo leaves
    // the code suppressed, and the second removes the record, after which the find gives null.
    depsu_request r{0x7, 0, 0, 0};
    // Asserted first because the next line passes the result of the same find straight on.
    ASSERT_NE(depsufind(m.session, 0, code), nullptr);
    depsuget(m.context, depsufind(m.session, 0, code), &r);
    EXPECT_EQ(r.count, 2u);
    EXPECT_EQ(r.second_key, code);
    ASSERT_EQ(depsuunsuppress(m.session, 0, code), 0u);
    EXPECT_EQ(depsuissuppressed(m.session, 0, code), 1);
    ASSERT_EQ(depsuunsuppress(m.session, 0, code), 0u);
    EXPECT_EQ(depsuissuppressed(m.session, 0, code), 0);
    EXPECT_EQ(depsufind(m.session, 0, code), nullptr);
    EXPECT_EQ(depsuunsuppress(m.session, 0, code), 0u);  // nothing to undo

    // The any-code record quiets every code of its first key only.
    ASSERT_EQ(depsusuppress(m.session, 0, DEPSU_ANY_CODE), 0u);
    EXPECT_EQ(depsuissuppressed(m.session, 0, code), 1);
    // A code that was not suppressed by itself is quiet under first key 0, while the same record
    // has no effect under first key 1.
    EXPECT_EQ(depsuissuppressed(m.session, 0, 0x191EFA01u), 1);
    EXPECT_EQ(depsuissuppressed(m.session, 1, code), 0);
    // A record left in the list is freed with the session.
}

TEST(ResourceTexts, SuppressedConfirmationIsAnsweredYesWithoutAsking)
{
    ModelSession m;
    depcx_request r{};
    r.mask0 = 1u << 18;
    // A lambda converted to a plain function pointer cannot capture, so the counter is static; it
    // is reset by hand because a static keeps its value if the test runs again in the same
    // process.
    static int asked;
    asked = 0;
    r.confirm = [](ca_context *, dep_session *, uintptr_t, uint32_t, int32_t, const char *const *,
                   int32_t *answer) -> uint32_t {
        // The callback answers 0, the opposite of the 1 a suppressed question gives, so the answer
        // alone tells which path was taken.
        ++asked;
        *answer = 0;
        return 0;
    };
    ASSERT_EQ(depcxset(m.session, &r), 0u);
    int32_t answer = -1;
    ASSERT_EQ(depsusuppress(m.session, 0, DEPSU_ANY_CODE), 0u);
    EXPECT_EQ(depcxconfirm(m.context, m.session, DEPEP_ERR_CALL, 0, nullptr, &answer), 0u);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(depsuunsuppress(m.session, 0, DEPSU_ANY_CODE), 0u);
    // The same call now reaches the callback, which shows that the earlier 1 came from the
    // suppression and not from a default.
    EXPECT_EQ(depcxconfirm(m.context, m.session, DEPEP_ERR_CALL, 0, nullptr, &answer), 0u);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(asked, 1);
}

TEST(ResourceTexts, ViewRecordSetAddsItsMaskAndKeepsOtherFields)
{
    ModelSession m;
    depui_request create{};
    create.present = 0x8;
    create.first[0] = 10;
    create.first[1] = 20;
    dep_placement *p = depuicreate(m.context, &create);
    ASSERT_NE(p, nullptr);
    char text[] = "editor";
    depui_request set{};
    // Only the text and values[1] are named here. The record's mask becomes 0x8 | 0x2 | 0x40 =
    // 0x4A, and the pair stored at creation must survive.
    set.mask = 0x2 | 0x40;
    set.text = text;
    set.text_length = 6;
    set.values[1] = 0x7FFF;
    ASSERT_EQ(depuiset(m.context, p, &set), 0u);
    depui_request got{};
    got.mask = 0x1 | 0x2 | 0x8 | 0x40;
    // No buffer is given with this length, so the text arrives in a block that the test frees; the
    // length comes back as 6.
    got.text_length = 100;
    ASSERT_EQ(depuiget(m.context, p, &got), 0u);
    EXPECT_EQ(got.present, 0x8u | 0x2 | 0x40);
    EXPECT_EQ(std::string(got.text, got.text_length), "editor");
    EXPECT_EQ(got.first[0], 10);
    EXPECT_EQ(got.first[1], 20);
    EXPECT_EQ(got.values[1], 0x7FFF);
    depcxtfree(m.context, 0, got.text);
    depuidestroy(m.context, p);
}

TEST(ResourceTexts, LogonFailureAndDatabaseErrorsOnTheStack)
{
    ModelSession m;
    upi_logon_area lda{};
    EXPECT_EQ(depuplon(m.context, &lda, "u@sqlite:/nonexistent-dir/none/x.db", -1, "", 0, 0), DEPUP_ERR_LOGON);
    EXPECT_EQ(caxercode(m.context), DEPUP_ERR_LOGON);
    const std::string rc = top_param(m.context);
    EXPECT_NE(rc, "0");
    // Converting to a number and back must reproduce the parameter, so it is a plain decimal
    // without padding or extra words; the line before rules out 0.
    EXPECT_EQ(std::to_string(std::atoi(rc.c_str())), rc);
    caxerclear(m.context);
    // The area still holds the failed logon, and its database message is what gets pushed. The two
    // cases below have none to give: a null area, and one just initialised by upitla, each with
    // its own error.
    depupierpush(m.context, &lda);
    EXPECT_EQ(caxercode(m.context), DEPUP_ERR_DATABASE);
    EXPECT_NE(top_param(m.context).find("ZQN-"), std::string::npos);

    caxerclear(m.context);
    depupierpush(m.context, nullptr);
    EXPECT_EQ(caxercode(m.context), DEPUP_ERR_NO_CONNECTION);

    caxerclear(m.context);
    upi_logon_area fresh{};
    upitla(&fresh);
    depupierpush(m.context, &fresh);
    EXPECT_EQ(caxercode(m.context), DEPUP_ERR_NO_TEXT);

    caxerclear(m.context);
    const std::string path = ::testing::TempDir() + "depuplon.db";
    upi_logon_area ok{};
    EXPECT_EQ(depuplon(m.context, &ok, ("u@sqlite:" + path).c_str(), -1, "", 0, 0), 0u);
    EXPECT_EQ(caxernerrors(m.context), 0);
    // Logging off comes first, so that the database file is no longer in use when it is removed.
    upilof(&ok);
    std::remove(path.c_str());
}

} // namespace
