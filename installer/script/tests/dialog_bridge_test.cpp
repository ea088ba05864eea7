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

void destroy_value(yvmmctx *context, void *value) { yvvlds(context, value); }

class Bridge : public ::testing::Test {
protected:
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
        win_dialog_script_clear();
        win_refuse_creations(0);
        yvpsfr(session.context, parser);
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
        yvinsbv(session.context, session.record, yvingg(session.context, session.record), "silent_mode", on);
    }
    void permit(const char *name, bool on)
    {
        yvinsbv(session.context, session.record, yvingp(session.context, session.record), name, on);
    }
    int32_t run(yvnsspace *space, const yvfaaction *action, yvfa_try attempt, void *argument, int32_t *prompted)
    {
        int32_t no_prompt = 0, ignore = 0, process = 0;
        yvfaflags(session.context, space, &no_prompt, &ignore, &process);
        return yvfarun(&session, action, no_prompt, ignore, process, attempt, argument, prompted);
    }
    static void clicks(std::initializer_list<int> ids)
    {
        win_dialog_script_clear();
        for (int id : ids)
            win_dialog_script_click(id);
    }
    std::string name_of(yvvl signal) { return yvsgrd(session.context, yvsnga(session.context, signal)); }
    std::string text_of(yvvl value) { return yvsgrd(session.context, value); }
    void drop(yvvl value)
    {
        if (yvvltp(value) == YVVL_SIGNAL)
            yvsnds(session.context, value, destroy_value);
        else
            yvvlds(session.context, value);
    }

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
    EXPECT_EQ(yvvlgd(context, answer), nullptr);

    // At mark depth 1 there is no Back button: the click on it is skipped and Yes answers.
    clicks({kBack, kYes});
    answer = yvumyn(&session, parser, nullptr, 3, "Go on?", "Setup", "", 0, 0);
    ASSERT_EQ(yvvltp(answer), uint32_t(YVVL_BOOLEAN));
    EXPECT_NE(yvvlgd(context, answer), nullptr);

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
    session.messages = messages;

    // A dialog that cannot be made fails: FAILURE for a question, none for a text.
    win_refuse_creations(1000);
    EXPECT_EQ(yvvltp(yvumyn(&session, parser, nullptr, 7, "Go on?", "", "", 1, 0)), uint32_t(YVVL_FAILURE));
    EXPECT_EQ(yvumtd(&session, parser, nullptr, nullptr, 7, "Name?", "", "", nullptr, "x", 0), nullptr);
}

TEST_F(Bridge, TextAndPasswordAnswersAreStrings)
{
    win_dialog_script_clear();
    win_dialog_script_type(1010, "Reports");
    win_dialog_script_click(kOK);
    yvvl answer = yvumtd(&session, parser, yvingp(session.context, session.record), nullptr, 2, "Name?", "", "",
                         nullptr, "default", 0);
    ASSERT_EQ(yvvltp(answer), uint32_t(YVVL_STRING));
    EXPECT_EQ(text_of(answer), "Reports");

    win_dialog_script_clear();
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
    EXPECT_EQ(text_of(yvumpg(&session, parser, yvingp(context, session.record), nullptr, 3, "Password?", "", "",
                             nullptr, nullptr, 0)),
              "");
    EXPECT_EQ(yvumin(&session, parser, nullptr, 3, "Note", "", "", 0), nullptr);
    win_refuse_creations(0);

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
    session.silent = 1;
    EXPECT_EQ(yvsmhrc(context, parser, nullptr, nullptr, 9, 17), nullptr) << "not a response status";

    session.attended = 1;
    EXPECT_EQ(yvsmhrc(context, parser, nullptr, nullptr, 9, 92), nullptr);
    EXPECT_EQ(yvsmck(&session), 0) << "the one dialog may appear";
    EXPECT_EQ(yvsmck(&session), 1) << "and only once";

    session.attended = 0;
    const struct {
        int32_t status;
        uint32_t message;
    } cases[] = {{91, 4001}, {94, 4002}, {92, 4003}};
    for (const auto &c : cases) {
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
    EXPECT_EQ(yvumer(&session, "shown"), 0);
    EXPECT_EQ(session.exit_status, 0);
    EXPECT_STREQ(session.last_error, "shown");
}

TEST_F(Bridge, ShownFilesAreSmallEnough)
{
    yvmmctx *context = session.context;
    std::ofstream(folder.file("big.txt"), std::ios::binary) << std::string(40000, 'x');
    yvvl name = yvsgmk(context, folder.file("big.txt").c_str());
    win_refuse_creations(1000);
    yvvl shown = yvumdf(&session, parser, nullptr, nullptr, 8, name, 0);
    ASSERT_EQ(yvvltp(shown), uint32_t(YVVL_SIGNAL));
    EXPECT_EQ(name_of(shown), yvines(20));
    EXPECT_EQ(yvsngm(context, shown), 1604u);
    drop(shown);

    yvvl missing = yvsgmk(context, folder.file("absent.txt").c_str());
    shown = yvumdf(&session, parser, nullptr, nullptr, 8, missing, 0);
    ASSERT_EQ(yvvltp(shown), uint32_t(YVVL_SIGNAL));
    EXPECT_NE(name_of(shown), yvines(20));
    drop(shown);
    yvvl empty = yvsgmk(context, "");
    EXPECT_EQ(yvvltp(yvumdf(&session, parser, nullptr, nullptr, 8, empty, 0)), uint32_t(YVVL_FAILURE));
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
        yvnsao(context, space, yvvlml(context, yvlsad(context, strings.back(), list)));
    }
    yvvl choices = yvvlml(context, list);
    yvnsao(context, space, choices);
    void *pre = yvlsmk(context);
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
    EXPECT_EQ(yvum1d(&session, parser, nullptr, 4, "One?", "", "", texts, choices, 3, -1, 0, 0, 0), nullptr);

    win_dialog_script_clear();
    win_dialog_script_type(1010, "C:\\TOOLS");
    win_dialog_script_click(kOK);
    EXPECT_EQ(text_of(yvumci(&session, parser, space, nullptr, 4, "Where?", "", "", "C:\\Q", 0)), "C:\\TOOLS");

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
    EXPECT_EQ(yvsiup(context, space, blank, "D:", "\\", drive, directory, name, extension, nullptr), 23);
    yvsgds(context, blank);
    EXPECT_EQ(yvsiup(context, space, nullptr, "D:", "\\", drive, directory, name, extension, nullptr), 5);
}

// A file action that fails with the statuses given, then succeeds.
struct Attempts {
    std::vector<int32_t> statuses;
    size_t tried = 0;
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
    EXPECT_EQ(prompted, 1);
    EXPECT_EQ(quiet.tried, 1u);
}

TEST_F(Bridge, UnreadablePromptEndsTheLoopOnce)
{
    yvnsspace *space = yvingp(session.context, session.record);
    yvnlhandle *closed = yvnlsmk();
    session.messages = closed;
    yvfaaction copy{5077, 5078, "A:\\x.dll", "C:\\APP\\x.dll", "copying", 12};
    Attempts attempts{{28, 28, 28}};
    win_refuse_creations(1000);
    EXPECT_EQ(run(space, &copy, Attempts::run, &attempts, nullptr), 28);
    EXPECT_EQ(attempts.tried, 1u);
    EXPECT_EQ(session.message_failure, 1u);
    session.messages = messages;
    yvnlsh_Shutdown(closed);

    // The volume text: composed with its variables, or the failure flag with message 592.
    session.message_failure = 0;
    char text[600];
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
    session.progress_cancel = 1;
    EXPECT_EQ(yvfapoll(&session), 8);
    EXPECT_EQ(session.progress_cancel, 0u);
    session.context->state = 2;
    EXPECT_EQ(yvfapoll(&session), 8);
    EXPECT_EQ(session.context->state, 0u);
}

}  // namespace
