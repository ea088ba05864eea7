// The dialog bridge over the real dialog library, run headless with scripted clicks: answers,
// cancel and Back signals, silent mode and its one-shot permission, the error box, progress, and
// the file-action protocol with its retry prompt, path completion, volume text and log lines.
#include "pendrax.h"
#include "temporary_folder.h"

#include "bexolm.h"
#include "win.h"
#include "win_controls.h"
#include "win_dialog_manager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kYes = 6, kNo = 7, kOK = 1, kCancel = 2, kBack = 1001;
constexpr int kRetry = 1003, kProcess = 1005, kIgnore = 1045;

yvnsspace *no_builtins(yvmmctx *) { return nullptr; }

// Adapts yvvlds to the callback form yvsnds takes, so that the value a signal carries is released
// together with the signal.
void destroy_value(yvmmctx *context, void *value) { yvvlds(context, value); }

// The session is new for each test, so tests may change its flags freely. The click script, the
// refusal of window creations and the loaded resources lie outside it and have to be reset by
// TearDown.
class Bridge : public ::testing::Test {
protected:
    // The order follows the dependencies: the context comes first because nearly everything takes
    // it, yvininit has to run before session.record is used, and the parser is built on that
    // record and its namespace. The last line sets mark depth 1, at which dialogs have no Back
    // button.
    void SetUp() override
    {
        setenv("QUENDAL_INSTALLER_RESOURCES", QUENDAL_DIALOG_RESOURCES, 1);
        setenv("ZQNINST", ULSMERE_MSG_DIR, 1);
        ASSERT_EQ(LoadBexolmRes("us"), 0);
        session.context = yvmmst();
        std::strcpy(session.language, "AMERICAN_AMERICA.WE8ISO8859P1");
        std::strcpy(session.home, "C:\\QUENDAL");
        ASSERT_EQ(yvininit(&session, no_builtins), 0);
        messages = yvnlsmk();
        ASSERT_EQ(yvnlinw(messages), 0);
        session.messages = messages;
        session.dialogs = yvdlggc(nullptr);
        session.m_suffix = "M";
        session.k_suffix = "K";
        parser = yvpsmk(session.context, session.record, yvingp(session.context, session.record), 0);
        ASSERT_NE(parser, nullptr);
        yvinsm(session.context, session.record, 1);
    }
    void TearDown() override
    {
        // Leftover clicks and refusals are dropped first so that they cannot reach the next test.
        // Then the parser goes before the record and the record before the context, since each
        // release still needs the context.
        win_dialog_script_clear();
        win_refuse_creations(0);
        yvpsds(session.context, parser);
        yvdlgdc(session.dialogs);
        yvnlsh_Shutdown(messages);
        yvsdfm(session.last_error);
        yvinds(session.context, session.record);
        yvmmds(session.context);
        FreeBexolmRes();
        unsetenv("ZQNINST");
    }
    void silent(bool on)
    {
        // Bound in the namespace yvingg returns, whereas permit() binds its names in the one
        // yvingp returns. Binding the name again with false is how a test switches silent mode
        // off.
        yvinsbv(session.context, session.record, yvingg(session.context, session.record), "silent_mode", on);
    }
    void permit(const char *name, bool on)
    {
        yvinsbv(session.context, session.record, yvingp(session.context, session.record), name, on);
    }
    // Reads the three permissions from the namespace on every call, so a permit() made between two
    // runs takes effect at the next one. The prompted pointer may be null when the caller does not
    // need it.
    int32_t run(yvnsspace *space, const yvfaaction *action, yvfa_try attempt, void *argument, int32_t *prompted)
    {
        int32_t no_prompt = 0, ignore = 0, process = 0;
        yvfaflags(session.context, space, &no_prompt, &ignore, &process);
        return yvfarun(&session, action, no_prompt, ignore, process, attempt, argument, prompted);
    }
    // Replaces the script instead of adding to it, so a click that an earlier dialog left unused
    // cannot answer the next one. The ids are played in the order given.
    static void clicks(std::initializer_list<int> ids)
    {
        win_dialog_script_clear();
        for (int id : ids)
            win_dialog_script_click(id);
    }
    std::string name_of(yvvl signal) { return yvsgrd(session.context, yvsnga(session.context, signal)); }
    std::string text_of(yvvl value) { return yvsgrd(session.context, value); }
    // A signal needs its own release because it can carry a value, which goes through
    // destroy_value; yvvlds serves for the other types.
    void drop(yvvl value)
    {
        if (yvvltp(value) == YVVL_SIGNAL)
            yvsnds(session.context, value, destroy_value);
        else
            yvvlds(session.context, value);
    }

    // Value-initialised so that fields SetUp does not fill start out defined. TearDown passes
    // last_error on even when no test step has set it.
    yvinsession session{};
    yvnlhandle *messages = nullptr;
    yvpsparser *parser = nullptr;
    TemporaryFolder folder{"pendrax-bridge"};
};

TEST_F(Bridge, YesNoAnswersCancelAndBack)
{
    yvmmctx *context = session.context;
    clicks({kNo});
    yvvl answer = yvumyn(&session, parser, nullptr, 3, "Go on?", "Setup", "", 1, 0);
    ASSERT_EQ(yvvltp(answer), uint32_t(YVVL_BOOLEAN));
    // A false boolean has a null payload and a true one a non-null payload. The default passed
    // here is 1, which a silent run answers as true, so false can only come from the click on No.
    EXPECT_EQ(yvvlgd(context, answer), nullptr);

    // At mark depth 1 there is no Back button: the click on it is skipped and Yes answers.
    clicks({kBack, kYes});
    answer = yvumyn(&session, parser, nullptr, 3, "Go on?", "Setup", "", 0, 0);
    ASSERT_EQ(yvvltp(answer), uint32_t(YVVL_BOOLEAN));
    EXPECT_NE(yvvlgd(context, answer), nullptr);

    // Depth 2 brings the Back button into being. The signal name carries the depth, "{GB2}", and
    // the 4 passed as the position comes back through yvsngl.
    yvinsm(context, session.record, 2);
    clicks({kBack});
    answer = yvumyn(&session, parser, nullptr, 4, "Go on?", "Setup", "", 0, 0);
    ASSERT_EQ(yvvltp(answer), uint32_t(YVVL_SIGNAL));
    EXPECT_EQ(name_of(answer), "{GB2}");
    EXPECT_EQ(yvsngl(context, answer), 4);
    drop(answer);

    clicks({kCancel});
    answer = yvumyn(&session, parser, nullptr, 5, "Go on?", "Setup", "", 0, 0);
    ASSERT_EQ(yvvltp(answer), uint32_t(YVVL_SIGNAL));
    EXPECT_EQ(name_of(answer), "cancel");
    EXPECT_EQ(text_of(yvsngv(context, answer)), "The installation was cancelled.");
    drop(answer);

    // Without the message of the cancel the answer is FAILURE.
    session.messages = nullptr;
    clicks({kCancel});
    EXPECT_EQ(yvvltp(yvumin(&session, parser, nullptr, 6, "Note", "Setup", "", 0)), uint32_t(YVVL_FAILURE));
    // Only the session's pointer was cleared; the fixture still holds the handle in messages,
    // which TearDown shuts down.
    session.messages = messages;

    // A dialog that cannot be made fails: FAILURE for a question, none for a text.
    win_refuse_creations(1000);
    EXPECT_EQ(yvvltp(yvumyn(&session, parser, nullptr, 7, "Go on?", "", "", 1, 0)), uint32_t(YVVL_FAILURE));
    EXPECT_EQ(yvumtd(&session, parser, nullptr, nullptr, 7, "Name?", "", "", nullptr, "x", 0), nullptr);
}

TEST_F(Bridge, TextAndPasswordAnswersAreStrings)
{
    win_dialog_script_clear();
    // The typed text differs from the default "default", so the answer shows which of the two was
    // taken.
    win_dialog_script_type(1010, "Reports");
    win_dialog_script_click(kOK);
    yvvl answer = yvumtd(&session, parser, yvingp(session.context, session.record), nullptr, 2, "Name?", "", "",
                         nullptr, "default", 0);
    ASSERT_EQ(yvvltp(answer), uint32_t(YVVL_STRING));
    EXPECT_EQ(text_of(answer), "Reports");

    win_dialog_script_clear();
    // The password dialog has two fields, and both get the same text before OK.
    win_dialog_script_type(1010, "s3cret");
    win_dialog_script_type(1052, "s3cret");
    win_dialog_script_click(kOK);
    answer = yvumpg(&session, parser, yvingp(session.context, session.record), nullptr, 2, "Password?", "", "",
                    nullptr, nullptr, 0);
    ASSERT_EQ(yvvltp(answer), uint32_t(YVVL_STRING));
    EXPECT_EQ(text_of(answer), "s3cret");
}

TEST_F(Bridge, SilentModeTakesDefaultsAndShowsOneDialogWhenInterrupted)
{
    yvmmctx *context = session.context;
    // With the variable unbound, the check answers as it does for an attended run: dialogs are
    // shown.
    EXPECT_EQ(yvsmck(&session), 0) << "silent_mode unbound";
    silent(true);
    EXPECT_EQ(yvsmism(&session), 1);
    // No window may be made: a dialog would fail, and the scripted No would change the answer.
    win_refuse_creations(1000);
    clicks({kNo});
    yvvl answer = yvumyn(&session, parser, nullptr, 3, "Go on?", "", "", 1, 0);
    ASSERT_EQ(yvvltp(answer), uint32_t(YVVL_BOOLEAN));
    EXPECT_NE(yvvlgd(context, answer), nullptr);
    yvvl text = yvumtd(&session, parser, yvingp(context, session.record), nullptr, 3, "Name?", "", "", nullptr,
                       "C:\\APP", 0);
    EXPECT_EQ(text_of(text), "C:\\APP");
    // No default goes with a password, so the silent answer is an empty string, not a failure. The
    // note below, which asks nothing, gives null.
    EXPECT_EQ(text_of(yvumpg(&session, parser, yvingp(context, session.record), nullptr, 3, "Password?", "", "",
                             nullptr, nullptr, 0)),
              "");
    EXPECT_EQ(yvumin(&session, parser, nullptr, 3, "Note", "", "", 0), nullptr);
    win_refuse_creations(0);

    // Lets one dialog through although silent mode stays on. Showing it uses the permission up:
    // the flag is 0 afterwards and yvsmck answers 1 again. Window creation had to be allowed again
    // just before, or the dialog would fail.
    session.silent_interrupted = 1;
    clicks({kNo});
    answer = yvumyn(&session, parser, nullptr, 3, "Go on?", "", "", 1, 0);
    EXPECT_EQ(yvvlgd(context, answer), nullptr) << "the dialog was shown and answered No";
    EXPECT_EQ(session.silent_interrupted, 0u);
    EXPECT_EQ(yvsmck(&session), 1);
}

TEST_F(Bridge, UnusableResponsesInSilentRuns)
{
    yvmmctx *context = session.context;
    silent(true);
    // The session field is set besides the silent_mode variable that silent() binds.
    session.silent = 1;
    EXPECT_EQ(yvsmhrc(context, parser, nullptr, nullptr, 9, 17), nullptr) << "not a response status";

    session.attended = 1;
    EXPECT_EQ(yvsmhrc(context, parser, nullptr, nullptr, 9, 92), nullptr);
    // Asking is what uses the permission up, so calling yvsmck twice does not give the same answer
    // twice. Code that needs the result more than once has to keep it.
    EXPECT_EQ(yvsmck(&session), 0) << "the one dialog may appear";
    EXPECT_EQ(yvsmck(&session), 1) << "and only once";

    session.attended = 0;
    // The message numbers do not follow the order of the statuses: 94 goes with 4002 and 92 with
    // 4003. Status 92, which gave null in the attended run above, raises a signal once attended is
    // 0.
    const struct {
        int32_t status;
        uint32_t message;
    } cases[] = {{91, 4001}, {94, 4002}, {92, 4003}};
    for (const auto &c : cases) {
        // Reset on each round, so the -3 checked below was written by this call and not left by
        // the one before.
        session.exit_status = 0;
        yvvl signal = yvsmhrc(context, parser, nullptr, nullptr, 9, c.status);
        ASSERT_EQ(yvvltp(signal), uint32_t(YVVL_SIGNAL)) << c.status;
        EXPECT_EQ(name_of(signal), "SILENT_MODE_NOT_POSSIBLE");
        EXPECT_EQ(yvsngm(context, signal), c.message);
        EXPECT_EQ(session.exit_status, -3);
        drop(signal);
    }

    // An error of an unattended silent run shows nothing: -3 after the interruption, else -2.
    win_refuse_creations(1000);
    // The responses refused in the loop left the interruption flag set. The first error reports -3
    // and clears it, so the second one finds it clear and reports -2.
    EXPECT_EQ(yvumer(&session, "disk full"), 1);
    EXPECT_EQ(session.exit_status, -3);
    EXPECT_EQ(session.silent_interrupted, 0u);
    EXPECT_EQ(yvumer(&session, "still full"), 1);
    EXPECT_EQ(session.exit_status, -2);
    EXPECT_STREQ(session.last_error, "still full");
    win_refuse_creations(0);

    // Attended, the error box is shown and answered.
    session.attended = 1;
    session.exit_status = 0;
    clicks({kOK});
    // The result is 0 when the box was shown and 1 when it was held back. A shown error leaves
    // exit_status alone, but the text is kept in last_error either way.
    EXPECT_EQ(yvumer(&session, "shown"), 0);
    EXPECT_EQ(session.exit_status, 0);
    EXPECT_STREQ(session.last_error, "shown");
}

TEST_F(Bridge, ShownFilesAreSmallEnough)
{
    yvmmctx *context = session.context;
    std::ofstream(folder.file("big.txt"), std::ios::binary) << std::string(40000, 'x');
    yvvl name = yvsgmk(context, folder.file("big.txt").c_str());
    // With no window possible, the signal about the file of 40000 bytes must come from a check
    // made before any dialog is created.
    win_refuse_creations(1000);
    yvvl shown = yvumdf(&session, parser, nullptr, nullptr, 8, name, 0);
    ASSERT_EQ(yvvltp(shown), uint32_t(YVVL_SIGNAL));
    EXPECT_EQ(name_of(shown), yvines(20));
    EXPECT_EQ(yvsngm(context, shown), 1604u);
    drop(shown);

    yvvl missing = yvsgmk(context, folder.file("absent.txt").c_str());
    shown = yvumdf(&session, parser, nullptr, nullptr, 8, missing, 0);
    ASSERT_EQ(yvvltp(shown), uint32_t(YVVL_SIGNAL));
    // A file that cannot be read is told apart from one that is too large: the signal has another
    // name than the yvines(20) above.
    EXPECT_NE(name_of(shown), yvines(20));
    drop(shown);
    yvvl empty = yvsgmk(context, "");
    EXPECT_EQ(yvvltp(yvumdf(&session, parser, nullptr, nullptr, 8, empty, 0)), uint32_t(YVVL_FAILURE));
    // These three values were never given to a namespace, so the test releases them itself.
    yvvlds(context, name);
    yvvlds(context, missing);
    yvvlds(context, empty);
}

TEST_F(Bridge, ChoicesDirectoriesAndTheFreeSpaceQuestion)
{
    yvmmctx *context = session.context;
    yvnsspace *space = yvingp(context, session.record);
    void *list = yvlsmk(context);
    std::vector<yvvl> strings;
    for (const char *text : {"a", "b", "c"}) {
        strings.push_back(yvsgmk(context, text));
        yvnsao(context, space, strings.back());
        // The variable list is not reassigned, so yvlsad must extend the list in place. What it
        // returns is handed to the namespace as well, so the cells are released with it and not by
        // the test.
        yvnsao(context, space, yvvlml(context, yvlsad(context, strings.back(), list)));
    }
    yvvl choices = yvvlml(context, list);
    yvnsao(context, space, choices);
    void *pre = yvlsmk(context);
    // Written in upper case on purpose: it has to match the choice "b" regardless of case.
    yvvl b_upper = yvsgmk(context, "B");
    yvnsao(context, space, b_upper);
    yvnsao(context, space, yvvlml(context, yvlsad(context, b_upper, pre)));
    yvvl preselected = yvvlml(context, pre);
    yvnsao(context, space, preselected);

    // b starts chosen; a click on c adds it: the answer lists c first
    clicks({1028, kOK});
    yvvl answer = yvumnd(&session, parser, space, nullptr, 4, "Which?", "", "", choices, 3, preselected, 0, 0);
    ASSERT_EQ(yvvltp(answer), uint32_t(YVVL_LIST));
    void *cell = yvvlgd(context, answer);
    ASSERT_EQ(yvlsln(context, cell), 2u);
    EXPECT_EQ(text_of(yvlsca(context, cell)), "c");
    EXPECT_EQ(text_of(yvlsca(context, yvlscd(context, cell))), "b");
    clicks({kCancel});
    yvvl cancelled = yvumnd(&session, parser, space, nullptr, 4, "Which?", "", "", choices, 3, preselected, 0, 0);
    ASSERT_EQ(yvvltp(cancelled), uint32_t(YVVL_SIGNAL));
    EXPECT_EQ(name_of(cancelled), "cancel");
    drop(cancelled);

    const char *texts[] = {"a", "b", "c"};
    clicks({1019, kOK});
    EXPECT_EQ(text_of(yvum1d(&session, parser, nullptr, 4, "One?", "", "", texts, choices, 3, 0, 0, 0, 0)), "b");
    clicks({kOK});
    // With -1 nothing is chosen to begin with, and OK without a choice gives null instead of a
    // string.
    EXPECT_EQ(yvum1d(&session, parser, nullptr, 4, "One?", "", "", texts, choices, 3, -1, 0, 0, 0), nullptr);

    win_dialog_script_clear();
    win_dialog_script_type(1010, "C:\\TOOLS");
    win_dialog_script_click(kOK);
    EXPECT_EQ(text_of(yvumci(&session, parser, space, nullptr, 4, "Where?", "", "", "C:\\Q", 0)), "C:\\TOOLS");

    // Starts at a value that is neither answer, so the checks below prove that the call wrote it.
    // Cancel gives result 1 with proceed 0; a silent run gives result 0 with proceed 1.
    int32_t proceed = 5;
    clicks({kCancel});
    EXPECT_EQ(yvumfs(&session, "C: 10 MB\nD: 4 MB", &proceed), 1);
    EXPECT_EQ(proceed, 0);
    silent(true);
    win_refuse_creations(1000);
    EXPECT_EQ(yvumfs(&session, "C: 10 MB", &proceed), 0);
    EXPECT_EQ(proceed, 1);
    EXPECT_EQ(text_of(yvumci(&session, parser, space, nullptr, 4, "Where?", "", "", "C:\\Q", 0)), "C:\\Q");
    // silent: the pre-selected choices are the answer
    answer = yvumnd(&session, parser, space, nullptr, 4, "Which?", "", "", choices, 3, preselected, 0, 0);
    ASSERT_EQ(yvvltp(answer), uint32_t(YVVL_LIST));
    EXPECT_EQ(yvlsln(context, yvvlgd(context, answer)), 1u);
    silent(false);
    win_refuse_creations(0);

    EXPECT_EQ(yvumgr(&session, nullptr), 8);

    std::ofstream(folder.file("small.txt"), std::ios::binary) << "hello";
    yvvl small = yvsgmk(context, folder.file("small.txt").c_str());
    clicks({kOK});
    // A file shown and closed with OK gives null, so the caller has nothing to release; only the
    // cancelled dialog below returns a signal.
    EXPECT_EQ(yvumdf(&session, parser, nullptr, nullptr, 8, small, 0), nullptr);
    clicks({kCancel});
    yvvl shown = yvumdf(&session, parser, nullptr, nullptr, 8, small, 0);
    ASSERT_EQ(yvvltp(shown), uint32_t(YVVL_SIGNAL));
    drop(shown);
    yvvlds(context, small);
}

TEST_F(Bridge, ProgressPercentages)
{
    ASSERT_EQ(yvumpr(&session, 1, nullptr, nullptr), 0);
    const struct {
        int32_t total, amount;
        uint32_t exact;
        int32_t shown;
    } cases[] = {
        {200, 100, 0, 49}, {200, 100, 1, 50}, {200, 300, 0, 99}, {200, 300, 1, 100}, {0, 5, 0, 99}, {0, 5, 1, 100},
        {200, 200, 0, 99},
    };
    for (const auto &c : cases) {
        // Set back for every case, because progress builds up over calls and the amounts of
        // earlier cases would otherwise count too.
        session.progress_done = 0;
        session.progress_total = c.total;
        session.progress_exact = c.exact;
        yvumpa(&session, c.amount);
        EXPECT_EQ(yvdlgpss(session.dialogs, 0), c.shown) << c.total << " " << c.amount << " " << c.exact;
    }
    // The transfer step of a file action always holds the bar below its end.
    session.progress_done = 0;
    session.progress_total = 200;
    yvfastep(&session, 200);
    EXPECT_EQ(yvdlgpss(session.dialogs, 0), 99);
    EXPECT_EQ(yvumprr(&session), 0);
}

TEST_F(Bridge, PathsCompleteAgainstTheDefaults)
{
    yvmmctx *context = session.context;
    const struct {
        const char *path;
        // The drive and "\APPS" are the defaults passed in. A relative path is added below the
        // default directory, so "bin\tool.exe" becomes "\APPS\bin" with name "tool" and extension
        // "exe", without the dot. Forward slashes give the same result as backslashes.
        const char *drive, *directory, *name, *extension;
    } cases[] = {
        {"bin\\tool.exe", "D:", "\\APPS\\bin", "tool", "exe"},
        {"tool.exe", "D:", "\\APPS", "tool", "exe"},
        {"bin/tool.exe", "D:", "\\APPS\\bin", "tool", "exe"},
    };
    char drive[260], directory[260], name[260], extension[260];
    for (const auto &c : cases) {
        void *path = yvsgmk(context, c.path);
        ASSERT_EQ(yvsiup(context, nullptr, path, "D:", "\\APPS", drive, directory, name, extension, nullptr), 0);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(directory, c.directory) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(extension, c.extension) << c.path;
        yvsgds(context, path);
    }
    yvnsspace *space = yvingp(context, session.record);
    // The reference is replaced before the path is completed: "%sub%\x.dll" turns into
    // "lib\x.dll", and the default directory then makes it "\APPS\lib".
    yvinssv(context, session.record, space, "sub", "lib");
    void *path = yvsgmk(context, "%sub%\\x.dll");
    ASSERT_EQ(yvsiup(context, space, path, "D:", "\\APPS", drive, directory, name, extension, nullptr), 0);
    EXPECT_STREQ(directory, "\\APPS\\lib");
    yvsgds(context, path);
    void *empty = yvsgmk(context, "%nothing_here");
    EXPECT_EQ(yvsiup(context, space, empty, "D:", "\\", drive, directory, name, extension, nullptr), 0)
        << "an unfinished reference stays as written";
    yvsgds(context, empty);
    void *blank = yvsgmk(context, "");
    // An empty path and a missing one are told apart: 23 for the blank string, 5 for the null
    // below.
    EXPECT_EQ(yvsiup(context, space, blank, "D:", "\\", drive, directory, name, extension, nullptr), 23);
    yvsgds(context, blank);
    EXPECT_EQ(yvsiup(context, space, nullptr, "D:", "\\", drive, directory, name, extension, nullptr), 5);
}

// A file action that fails with the statuses given, then succeeds.
struct Attempts {
    std::vector<int32_t> statuses;
    size_t tried = 0;
    // Has the form yvfarun calls, with the object itself passed as the argument. Every call
    // counts, the successful one too: with statuses {28} the first call gives 28 and the second 0,
    // so a retry that succeeds ends with tried at 2.
    static int32_t run(void *argument)
    {
        auto *self = static_cast<Attempts *>(argument);
        int32_t status = self->tried < self->statuses.size() ? self->statuses[self->tried] : 0;
        ++self->tried;
        return status;
    }
};

TEST_F(Bridge, RetryPromptTextsNameTheErrorAndKeepPathsAsWritten)
{
    // The path holds text that looks like a variable reference, as the next action does with
    // %error%. Both must come out unchanged, so texts put into the message may not be expanded in
    // their turn.
    yvfaaction copy{5077, 5078, "A:\\%QUENDAL_HOME%\\x.dll", "C:\\APP\\x.dll", "copying", 12};
    char text[1024];
    ASSERT_EQ(yvfarpt(&session, &copy, 28, text, sizeof text), 0);
    EXPECT_STREQ(text, "Copying A:\\%QUENDAL_HOME%\\x.dll to C:\\APP\\x.dll\n"
                       "The file is in use by another program.\n"
                       "Insert the right disk or close the program that uses the file, then choose Retry.");
    yvfaaction remove{5089, 0, "C:\\APP\\%error%.txt", nullptr, "removing", 12};
    ASSERT_EQ(yvfarpt(&session, &remove, 99, text, sizeof text), 0);
    EXPECT_STREQ(text, "Removing C:\\APP\\%error%.txt\nThe file cannot be copied.\n"
                       "Insert the right disk or close the program that uses the file, then choose Retry.");
    ASSERT_EQ(yvfarpt(&session, &remove, 23, text, sizeof text), 0);
    EXPECT_NE(std::strstr(text, "The path cannot be found."), nullptr);
}

TEST_F(Bridge, RetryLoopAnswers)
{
    yvnsspace *space = yvingp(session.context, session.record);
    // Both permissions are needed for the table below: a click on a button that is hidden is
    // skipped, and the cases for Process and Ignore would then not be answered as written.
    permit("permit_ignore_operations", true);
    permit("permit_process_operations", true);
    yvfaaction copy{5077, 5078, "A:\\x.dll", "C:\\APP\\x.dll", "copying", 12};
    const struct {
        const char *name;
        std::vector<int> clicks;
        std::vector<int32_t> statuses;
        int32_t result;
        size_t tried;
    } cases[] = {
        {"retry then success", {kRetry}, {28}, 0, 2},
        {"cancel", {kCancel}, {28}, 8, 1},
        {"process gives the error", {kProcess}, {26}, 26, 1},
        {"ignore counts as done", {kIgnore}, {26}, 0, 1},
        {"a cancelled transfer asks nothing", {}, {8}, 8, 1},
        {"first default is Retry even with ignore allowed", {}, {28}, 0, 2},
    };
    for (const auto &c : cases) {
        win_dialog_script_clear();
        for (int id : c.clicks)
            win_dialog_script_click(id);
        // The case name steers the script: one containing "default" presses Return instead of
        // clicking a button. Renaming a case can therefore change what it tests.
        if (std::string(c.name).find("default") != std::string::npos)
            win_dialog_script_key(WIN_VK_RETURN);
        Attempts attempts{c.statuses};
        EXPECT_EQ(run(space, &copy, Attempts::run, &attempts, nullptr), c.result) << c.name;
        EXPECT_EQ(attempts.tried, c.tried) << c.name;
    }

    // On a later attempt the default is Ignore when ignoring is allowed.
    win_dialog_script_clear();
    win_dialog_script_click(kRetry);
    win_dialog_script_key(WIN_VK_RETURN);
    // Both attempts fail with 28. The click answers the first prompt with Retry, and Return takes
    // the default of the second. Were that default still Retry, a third attempt would follow and
    // tried would be 3.
    Attempts twice{{28, 28}};
    EXPECT_EQ(run(space, &copy, Attempts::run, &twice, nullptr), 0);
    EXPECT_EQ(twice.tried, 2u) << "the second prompt ignored the error";

    // Ignoring not allowed: its button is hidden, the click skipped, and Cancel answers.
    permit("permit_ignore_operations", false);
    clicks({kIgnore, kCancel});
    Attempts hidden{{28}};
    EXPECT_EQ(run(space, &copy, Attempts::run, &hidden, nullptr), 8);

    // Silent: the failure comes back with no window.
    silent(true);
    win_refuse_creations(1000);
    Attempts quiet{{27}};
    int32_t prompted = 0;
    EXPECT_EQ(run(space, &copy, Attempts::run, &quiet, &prompted), 27);
    // Set even though no window appeared, so it tells the caller that the failure had reached the
    // point of asking, not that somebody answered.
    EXPECT_EQ(prompted, 1);
    EXPECT_EQ(quiet.tried, 1u);
}

TEST_F(Bridge, UnreadablePromptEndsTheLoopOnce)
{
    yvnsspace *space = yvingp(session.context, session.record);
    // Made but never opened with yvnlinw, unlike the handle of the fixture, so the text of the
    // prompt cannot be read from it.
    yvnlhandle *closed = yvnlsmk();
    session.messages = closed;
    yvfaaction copy{5077, 5078, "A:\\x.dll", "C:\\APP\\x.dll", "copying", 12};
    // Three failures stand ready, so a loop that went on without its prompt would be seen in
    // tried. It must stop after the first and hand back the 28.
    Attempts attempts{{28, 28, 28}};
    win_refuse_creations(1000);
    EXPECT_EQ(run(space, &copy, Attempts::run, &attempts, nullptr), 28);
    EXPECT_EQ(attempts.tried, 1u);
    EXPECT_EQ(session.message_failure, 1u);
    // The session gets its usable handle back before the other is shut down, so it never points at
    // a handle that is gone.
    session.messages = messages;
    yvnlsh_Shutdown(closed);

    // The volume text: composed with its variables, or the failure flag with message 592.
    session.message_failure = 0;
    char text[600];
    // With a platform name the sentence gives the disk's number, label and platform; the call
    // below passes none and gets the shorter sentence with the label only.
    ASSERT_EQ(yvfavt(&session, "DISK2", 2, "Linux", 2, text, sizeof text), 0);
    EXPECT_STREQ(text, "Insert disk 2 (DISK2) for Linux.");
    ASSERT_EQ(yvfavt(&session, "DISK2", 2, nullptr, 1, text, sizeof text), 0);
    EXPECT_STREQ(text, "Insert the disk labelled DISK2.");
    session.messages = nullptr;
    EXPECT_NE(yvfavt(&session, "DISK2", 2, nullptr, 0, text, sizeof text), 0);
    EXPECT_EQ(session.message_failure, 1u);
    session.messages = messages;
}

TEST_F(Bridge, LogLinesOnlyWithoutRetriesAndForIgnoredErrors)
{
    yvmmctx *context = session.context;
    yvnsspace *space = yvingp(context, session.record);
    ASSERT_EQ(yvflow(&session.record->log, "", folder.str().c_str(), "install", "log"), 0);
    session.logging = 1;
    yvfaaction copy{5077, 5078, "A:\\x.dll", "C:\\APP\\x.dll", "copying", 12};
    Attempts ok{{}};
    // Retrying counts as permitted although this test has not bound it yet. Of the four runs here
    // only two write a line: the successful one without retries and the ignored error. The failure
    // without retries is returned but not logged.
    EXPECT_EQ(run(space, &copy, Attempts::run, &ok, nullptr), 0) << "retries permitted: no line";
    permit("permit_retry_operations", false);
    EXPECT_EQ(run(space, &copy, Attempts::run, &ok, nullptr), 0);
    Attempts failing{{28}};
    EXPECT_EQ(run(space, &copy, Attempts::run, &failing, nullptr), 28) << "no prompt without retries";
    permit("permit_retry_operations", true);
    permit("permit_ignore_operations", true);
    clicks({kIgnore});
    Attempts ignored{{28}};
    EXPECT_EQ(run(space, &copy, Attempts::run, &ignored, nullptr), 0);
    // The log is still open, so its buffered lines have to reach the file before it is read.
    yvflfl(session.record->log);
    std::ifstream in(folder.file("install.log"), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    // The indentation is the record's (-2 at the start of a session) and 5 plus the line's digits.
    EXPECT_EQ(all.str(), "     copying A:\\x.dll -> C:\\APP\\x.dll\n"
                         "     error 28 ignored: copying A:\\x.dll -> C:\\APP\\x.dll\n");
}

TEST_F(Bridge, TransferPollAnswersCancel)
{
    EXPECT_EQ(yvfapoll(&session), 0);
    // A cancel is reported once: the poll answers 8 and clears the flag it found. The state of the
    // context, checked below, is handled the same way.
    session.progress_cancel = 1;
    EXPECT_EQ(yvfapoll(&session), 8);
    EXPECT_EQ(session.progress_cancel, 0u);
    session.context->state = 2;
    EXPECT_EQ(yvfapoll(&session), 8);
    EXPECT_EQ(session.context->state, 0u);
}

}  // namespace

// ---- The custom dialog: descriptions, rules, groups and results -------------------------------

namespace {

// Installer values written as { items }, numbers, "strings", TRUE/FALSE and atoms.
class Notation {
public:
    Notation(yvmmctx *context, yvsytable *atoms, yvnsspace *space) : context_(context), atoms_(atoms), space_(space) {}
    // Reads a single value from the start of the text; whatever follows it is ignored. The text is
    // only pointed to, so it must stay alive during the call, but not after it.
    yvvl parse(const char *text)
    {
        at_ = text;
        return value();
    }
    // Writes a value in the notation parse() reads, which lets a result be compared as text and
    // also be given back as an update list. Types the notation does not know become "?", so they
    // stand out in a failed comparison.
    std::string show(yvvl value)
    {
        switch (yvvltp(value)) {
        case YVVL_NUMBER: return std::to_string(*yvnmrd(context_, yvvlgd(context_, value)));
        case YVVL_STRING: return "\"" + std::string(yvsgrd(context_, yvvlgd(context_, value))) + "\"";
        case YVVL_ATOM: return yvsgrd(context_, yvvlgd(context_, value));
        case YVVL_BOOLEAN: return yvvlgd(context_, value) ? "TRUE" : "FALSE";
        case YVVL_LIST: {
            std::string out = "{";
            // The chain ends in an empty cell, the one yvlsmk makes, so the walk has to stop at
            // that as well as at null.
            for (void *cell = yvvlgd(context_, value); cell && !yvlsmt(context_, cell); cell = yvlscd(context_, cell))
                out += (out.size() > 1 ? ", " : "") + show(yvlsca(context_, cell));
            return out + "}";
        }
        default: return "?";
        }
    }

private:
    void blanks()
    {
        // Commas count as blanks, so they separate items but are never required.
        while (*at_ == ' ' || *at_ == ',' || *at_ == '\n')
            ++at_;
    }
    yvvl value()
    {
        blanks();
        if (*at_ == '{') {
            ++at_;
            std::vector<yvvl> items;
            for (blanks(); *at_ && *at_ != '}'; blanks())
                items.push_back(value());
            ++at_;
            void *list = yvlsmk(context_);
            kept(yvvlml(context_, list));
            // yvlscs puts an item in front of a list, so the items are added from the last to the
            // first. For {1, 2} it starts with the empty list, adds 2, then 1. Testing before the
            // decrement lets the unsigned index stop after 0.
            for (size_t i = items.size(); i-- > 0;) {
                list = yvlscs(context_, items[i], list);
                kept(yvvlml(context_, list));
            }
            // This cell was already handed to the namespace, in the loop or before it, so the
            // value returned is not registered again.
            return yvvlml(context_, list);
        }
        if (*at_ == '"') {
            // A string runs to the next quote and knows no escapes: the backslash in "C:\dir" is
            // an ordinary character, and a quote cannot be part of the text.
            const char *end = std::strchr(at_ + 1, '"');
            std::string text(at_ + 1, end);
            at_ = end + 1;
            return kept(yvvlms(context_, yvsgmk(context_, text.c_str())));
        }
        const char *start = at_;
        while (*at_ && *at_ != ' ' && *at_ != ',' && *at_ != '}' && *at_ != '\n')
            ++at_;
        std::string word(start, at_);
        // The first character decides, so a word that begins with a digit is read as a number and
        // any other as a boolean or an atom. The cast is needed because isdigit is undefined for
        // negative char values.
        if (std::isdigit(static_cast<unsigned char>(word[0])))
            return kept(yvvlmn(context_, yvnmmk(context_, uint32_t(std::stoul(word)))));
        if (word == "TRUE" || word == "FALSE")
            return yvvlmb(context_, word == "TRUE");
        return yvvlma(context_, yvammk(context_, atoms_, word.c_str()));
    }

    // Every value made belongs to the namespace, which frees it.
    yvvl kept(yvvl value)
    {
        // The instance CustomDialogs starts with has no namespace, and there may be no value to
        // register.
        if (space_ && value)
            yvnsao(context_, space_, value);
        return value;
    }

    yvmmctx *context_;
    yvsytable *atoms_;
    yvnsspace *space_;
    const char *at_ = "";
};

}  // namespace

class CustomDialogs : public Bridge {
protected:
    // Parses the three descriptions and calls yvcumd at position 7, the number that comes back in
    // the details as ".(7)". The result is a list of values or a signal, and a signal has to be
    // passed to drop() by the caller.
    yvvl show(const char *elements, const char *rules = "{}", const char *updates = "{}", int32_t *code = nullptr)
    {
        int32_t own = -1;
        return yvcumd(&session, parser, yvingp(session.context, session.record), 7, 0, notation.parse(elements),
                      notation.parse(rules), notation.parse(updates), "Custom", "", 0, 0, 0, code ? code : &own);
    }
    std::string detail_of(yvvl signal)
    {
        return name_of(signal) + ": " + text_of(yvsngv(session.context, signal));
    }
    // Only a placeholder: it is built with the fixture, before SetUp has made the context. SetUp
    // replaces it once the base class has run, with the session's own atom table and namespace, so
    // nothing may be parsed earlier.
    Notation notation{session.context, nullptr, nullptr};
    void SetUp() override
    {
        Bridge::SetUp();
        notation = Notation(session.context, yvinga(session.context, session.record),
                            yvingp(session.context, session.record));
    }
};

TEST_F(CustomDialogs, RulesAreCheckedAsTheyAreAttached)
{
    const char *elements = R"({{3, {UI_CHECKBOX, {0, 0, 80, 14}, "A"}},
                               {4, {UI_ENTRY, {0, 20, 80, 14}, "four"}},
                               {5, {UI_ENTRY, {0, 40, 80, 14}}},
                               {6, {UI_CHECKBOX, {0, 60, 80, 14}, "B", TRUE}}})";
    // The refused rules each break one condition: a target named twice, a target under two rules,
    // a third state without the boolean that must close the rule, an entry instead of a checkbox
    // as the controlling element, an unknown target id, and targets not written as a list.
    struct Case {
        const char *rules;
        bool valid;
    } cases[] = {
        {"{{3, {4, 5}, DISABLED, ENABLED}}", true},
        {"{{3, {4, 4}, DISABLED, ENABLED}}", false},
        {"{{3, {4}, DISABLED, ENABLED}, {6, {4}, DISABLED, ENABLED}}", false},
        {"{{3, {4}, HIDDEN, ENABLED, DISABLED}}", false},
        {"{{3, {4}, HIDDEN, ENABLED, DISABLED, TRUE}}", true},
        {"{{3, {4}, HIDDEN, ENABLED, DISABLED, HIDDEN, FALSE}}", true},
        {"{{4, {5}, DISABLED, ENABLED}}", false},
        {"{{3, {9}, DISABLED, ENABLED}}", false},
        {"{{3, 4, DISABLED, ENABLED}}", false},
    };
    silent(true);
    for (const Case &c : cases) {
        // Starts at a value no valid case leaves behind: a list comes with code 0, and a signal
        // must leave the variable untouched.
        int32_t code = -1;
        yvvl result = show(elements, c.rules, "{}", &code);
        if (c.valid) {
            EXPECT_EQ(yvvltp(result), uint32_t(YVVL_LIST)) << c.rules;
            EXPECT_EQ(code, 0) << c.rules;
        } else {
            ASSERT_EQ(yvvltp(result), uint32_t(YVVL_SIGNAL)) << c.rules;
            EXPECT_EQ(detail_of(result), "LEXICAL_ERROR: .(7): A behaviour rule of the custom dialog is not correct.")
                << c.rules;
            EXPECT_EQ(code, -1) << "no code is written with a signal";
            drop(result);
        }
    }
    // A group that counts itself through another is refused the same way.
    yvvl circle = show(R"({{4, {UI_CHECKBOX, {0, 0}, "A"}},
                           {10, {UI_TOTALGROUP, {0, 20}, {{4, GROUP_ID, 11}}, "x"}},
                           {11, {UI_TOTALGROUP, {0, 40}, {{4, GROUP_ID, 10}}, "y"}}})");
    // Group 10 takes its sum from group 11 and 11 from 10, so neither could ever be worked out.
    // That has to be noticed while the groups are linked, before anything is added up.
    ASSERT_EQ(yvvltp(circle), uint32_t(YVVL_SIGNAL));
    EXPECT_NE(detail_of(circle).find("behaviour rule"), std::string::npos);
    drop(circle);
    // Invalid descriptions, updates and group links have their own details.
    struct Failure {
        // In order: a label without text, an unknown kind, a checkbox updated with a string, an
        // update whose kind differs from the element's, and a radio group that holds an entry.
        const char *elements, *updates, *said;
    } failures[] = {
        {R"({{1, {UI_LABEL, {0, 0}}}})", "{}", "A control of the custom dialog is not described correctly."},
        {R"({{1, {UI_NOTHING, {0, 0}}}})", "{}", "A control of the custom dialog is not described correctly."},
        {R"({{1, {UI_CHECKBOX, {0, 0}, "c"}}})", R"({{1, {UI_CHECKBOX, "yes"}}})",
         "An update of the custom dialog is not correct."},
        {R"({{1, {UI_CHECKBOX, {0, 0}, "c"}}})", R"({{1, {UI_ENTRY, "x"}}})",
         "An update of the custom dialog is not correct."},
        {R"({{1, {UI_ENTRY, {0, 0}}}, {2, {UI_RADIOGROUP, {0, 0}, {1}}}})", "{}",
         "A group of the custom dialog names a control it cannot hold."},
    };
    for (const Failure &f : failures) {
        yvvl result = show(f.elements, "{}", f.updates);
        ASSERT_EQ(yvvltp(result), uint32_t(YVVL_SIGNAL)) << f.elements;
        EXPECT_EQ(detail_of(result), std::string("LEXICAL_ERROR: .(7): ") + f.said) << f.elements;
        drop(result);
    }
}

TEST_F(CustomDialogs, SilentResultsHoldTheDescribedAndUpdatedValues)
{
    silent(true);
    int32_t code = -1;
    yvvl result = show(R"({{1, {UI_LABEL, {0, 0}, "Pick", RIGHT_JUSTIFY, MULTILINE, {"Arial", LARGE, BOLD}}},
                           {2, {UI_ENTRY, {0, 20, 100, 14}, "C:\dir", DIRECTORY_BROWSE}},
                           {4, {UI_CHECKBOX, {0, 40}, "Four"}},
                           {5, {UI_CHECKBOX, {0, 60}, "Five", TRUE}},
                           {6, {UI_RADIOGROUP, {0, 80}, {7, 8, 9}, 5}},
                           {7, {UI_RADIOBUTTON, {0, 80}, "Seven"}},
                           {8, {UI_RADIOBUTTON, {0, 100}, "Eight"}},
                           {9, {UI_RADIOBUTTON, {0, 120}, "Nine"}},
                           {10, {UI_TOTALGROUP, {100, 40}, {{4, 100}, {5, 250}, {4, GROUP_ID}}, "KB"}},
                           {11, {UI_LISTBOX, {0, 140}, SINGLE_SELECTION, {"a", "b"}, {"a"}}},
                           {12, {UI_PULLDOWN, {0, 200}, EDITABLE, {"x", "y"}, "y"}},
                           {13, {UI_ALTGROUP, {100, 80}, {{7, 1}, {8, 2}, {9, 3}}, "MB"}}})",
                       "{}", "{}", &code);
    EXPECT_EQ(code, 0);
    // The radio group asks for position 5 but has only three members. It keeps the 5 while the
    // first member, 7, is the one selected, so the alternative group gives that member's 1. The
    // total is 250 because only element 5 is checked; the 100 of element 4 does not count.
    EXPECT_EQ(notation.show(result),
              "{{1, {UI_LABEL}}, {2, {UI_ENTRY, \"C:\\dir\"}}, {4, {UI_CHECKBOX, FALSE}}, {5, {UI_CHECKBOX, TRUE}}, "
              "{6, {UI_RADIOGROUP, 5}}, {7, {UI_RADIOBUTTON, TRUE}}, {8, {UI_RADIOBUTTON, FALSE}}, "
              "{9, {UI_RADIOBUTTON, FALSE}}, {10, {UI_TOTALGROUP, 250}}, {11, {UI_LISTBOX, {\"a\"}}}, "
              "{12, {UI_PULLDOWN, \"y\"}}, {13, {UI_ALTGROUP, 1}}}");

    // Position 1 selects the second member; the updates change what they name.
    yvvl updated = show(R"({{6, {UI_RADIOGROUP, {0, 0}, {7, 8, 9}, 1}},
                            {7, {UI_RADIOBUTTON, {0, 0}, "Seven"}},
                            {8, {UI_RADIOBUTTON, {0, 20}, "Eight"}},
                            {9, {UI_RADIOBUTTON, {0, 40}, "Nine"}},
                            {2, {UI_ENTRY, {0, 60}}},
                            {11, {UI_LISTBOX, {0, 80}, SINGLE_SELECTION, {"a", "b"}, {"a"}}}})",
                        "{}", R"({{2, {UI_ENTRY, "new"}}, {2, {UI_ENTRY, 5}}, {11, {UI_LISTBOX, {"a", "b"}}}})");
    // Positions count from 0, so 1 selects element 8. Entry 2 is updated twice: "new" is taken,
    // and the number 5, which is no text, leaves it as it is. The single-selection list ends with
    // just "a" although its update names two items.
    EXPECT_EQ(notation.show(updated),
              "{{6, {UI_RADIOGROUP, 1}}, {7, {UI_RADIOBUTTON, FALSE}}, {8, {UI_RADIOBUTTON, TRUE}}, "
              "{9, {UI_RADIOBUTTON, FALSE}}, {2, {UI_ENTRY, \"new\"}}, {11, {UI_LISTBOX, {\"a\"}}}}");

    // The lookup of one value: a label has none, an unknown id raises MISSING_ELEMENT_ID.
    yvnsspace *space = yvingp(session.context, session.record);
    // The lookup works on payloads, not on values, so both the result list and the kind atom go
    // through yvvlgd first.
    yvvl label = yvcugv(session.context, parser, space, 9, 0, yvvlgd(session.context, result), 1,
                        yvvlgd(session.context, notation.parse("UI_LABEL")));
    EXPECT_EQ(yvvltp(label), uint32_t(YVVL_VOID));
    yvvl total = yvcugv(session.context, parser, space, 9, 0, yvvlgd(session.context, result), 10,
                        yvvlgd(session.context, notation.parse("UI_TOTALGROUP")));
    EXPECT_EQ(notation.show(total), "250");
    yvvl missing = yvcugv(session.context, parser, space, 9, 0, yvvlgd(session.context, result), 99,
                          yvvlgd(session.context, notation.parse("UI_ENTRY")));
    ASSERT_EQ(yvvltp(missing), uint32_t(YVVL_SIGNAL));
    EXPECT_EQ(name_of(missing), "MISSING_ELEMENT_ID");
    drop(missing);
}

TEST_F(CustomDialogs, TheDialogAppliesTheRulesAndItsAnswersFeedBack)
{
    const char *elements = R"({{3, {UI_CHECKBOX, {0, 0, 80, 14}, "A"}},
                               {4, {UI_CHECKBOX, {0, 20, 80, 14}, "B"}},
                               {5, {UI_ENTRY, {0, 40, 80, 14}, "five"}},
                               {10, {UI_TOTALGROUP, {100, 0, 60, 14}, {{3, 100}, {4, 250}}, "KB"}}})";
    const char *rules = "{{3, {4, 5}, DISABLED, ENABLED}}";
    // B and the entry are disabled while A is unchecked: the click on B and the typing are lost.
    win_dialog_script_clear();
    // The ids 6004 and 6003 are the clicks on elements 4 and 3.
    win_dialog_script_click(6004);
    win_dialog_script_click(kOK);
    int32_t code = -1;
    yvvl first = show(elements, rules, "{}", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(notation.show(first), "{{3, {UI_CHECKBOX, FALSE}}, {4, {UI_CHECKBOX, FALSE}}, "
                                    "{5, {UI_ENTRY, \"five\"}}, {10, {UI_TOTALGROUP, 0}}}");
    win_dialog_script_clear();
    // A has to be clicked first: the rule keeps B and the entry disabled until it is checked. With
    // both boxes checked the total is 100 + 250 = 350.
    win_dialog_script_click(6003);
    win_dialog_script_click(6004);
    win_dialog_script_type(5, "typed");
    win_dialog_script_click(kOK);
    yvvl second = show(elements, rules, "{}", &code);
    std::string answered = notation.show(second);
    EXPECT_EQ(answered, "{{3, {UI_CHECKBOX, TRUE}}, {4, {UI_CHECKBOX, TRUE}}, "
                        "{5, {UI_ENTRY, \"typed\"}}, {10, {UI_TOTALGROUP, 350}}}");
    // The result list is an update list: given back, a silent run answers the same.
    silent(true);
    // The elements are described afresh with their original values, so each changed value in the
    // answer can only have come from the update list.
    std::string again = notation.show(show(elements, rules, answered.c_str()));
    EXPECT_EQ(again, answered);
    silent(false);

    // Through the bridge: Cancel is the cancel signal, Back at mark depth 2 "{GB2}".
    yvnsspace *space = yvingp(session.context, session.record);
    yvflstream *stream = yvlxgf(session.context, yvpsgl(session.context, parser));
    clicks({kCancel});
    yvvl cancelled = yvumcd(&session, parser, space, stream, 8, notation.parse(elements), notation.parse(rules),
                            notation.parse("{}"), "Custom", "", 0, 0);
    ASSERT_EQ(yvvltp(cancelled), uint32_t(YVVL_SIGNAL));
    EXPECT_EQ(name_of(cancelled), "cancel");
    drop(cancelled);
    clicks({kBack, kOK});
    yvvl no_back = yvumcd(&session, parser, space, stream, 8, notation.parse(elements), notation.parse(rules),
                          notation.parse("{}"), "Custom", "", 0, 0);
    // The click on Back finds no button and is skipped, and the OK queued behind it closes the
    // dialog with an ordinary result list.
    EXPECT_EQ(yvvltp(no_back), uint32_t(YVVL_LIST)) << "no Back at mark depth 1";
    // The same description at depth 2 has the button, so the single click is enough and the answer
    // is a signal, no longer a list.
    yvinsm(session.context, session.record, 2);
    clicks({kBack});
    yvvl back = yvumcd(&session, parser, space, stream, 8, notation.parse(elements), notation.parse(rules),
                       notation.parse("{}"), "Custom", "", 0, 0);
    ASSERT_EQ(yvvltp(back), uint32_t(YVVL_SIGNAL));
    EXPECT_EQ(name_of(back), "{GB2}");
    drop(back);
}
