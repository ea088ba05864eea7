// The dialog library run headless with scripted clicks, keys and typed texts: the result codes
// of the flat interface, the places the frames give their buttons and the resource file.

#include "bexolm_internal.h"

#include "run_command.h"
#include "win_controls.h"
#include "win_dc.h"
#include "win_dialog_manager.h"
#include "win_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Input is queued before a dialog opens, because a modal call returns only when its dialog has
// ended. The fixture loads the resource file and creates the context that the flat calls take;
// other tests build the dialog classes directly and record control positions before and after
// their initialisation. Results are checked through return codes, output arguments primed with a
// marker value, and the state behind the context. Progress dialogs are not modal: they stay open
// between calls, so their tests read controls directly and send clicks themselves.
constexpr int kYes = 6, kNo = 7, kCancel = 2, kOK = 1, kBack = 1001, kHelp = 1000;

// For a click or a typed text, id is the control's number; for a key it is the virtual key code.
// Only a type step uses text, so the other rows can leave it out.
struct Step {
    enum Kind { click, key, type } kind;
    int id;
    const char *text = "";
};

void script(const std::vector<Step> &steps)
{
    // Clearing first drops steps that an earlier run did not use up; otherwise they would be
    // played into the next dialog and shift its result.
    win_dialog_script_clear();
    for (const Step &step : steps) {
        if (step.kind == Step::click)
            win_dialog_script_click(step.id);
        else if (step.kind == Step::key)
            win_dialog_script_key(uint32_t(step.id));
        else
            win_dialog_script_type(step.id, step.text);
    }
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is put in the environment before the load that follows, so the test's own
        // resource file is the one found.
        setenv("QUENDAL_INSTALLER_RESOURCES", QUENDAL_TEST_DIR, 1);
        ASSERT_EQ(LoadBexolmRes("us"), 0);
        context_ = yvdlggc(nullptr);
        ASSERT_NE(context_, nullptr);
    }
    // GoogleTest runs this even after a failed ASSERT in SetUp, so yvdlgdc may receive null. Some
    // tests also free the resources themselves, so FreeBexolmRes has to cope with nothing being
    // loaded.
    void TearDown() override
    {
        win_dialog_script_clear();
        yvdlgdc(context_);
        FreeBexolmRes();
    }
    void *context_ = nullptr;
};

// One row of the table: the three flags passed to yvdlgyn, the input to play, and the two values
// expected back.
struct YesNoCase {
    const char *name;
    int32_t default_yes, no_cancel, back;
    std::vector<Step> steps;
    int32_t result, answer;   // answer -1: left unwritten
};

TEST_F(Dialogs, YesNoEndings)
{
    // Result 0 means answered, 1 cancelled and 2 Back, and the answer is written only with 0. In
    // the Tab row default_yes is 0, so the focus starts on No; Tab moves it to Cancel and Enter
    // presses that, giving 1 with the answer still -1. The row without steps shows that a dialog
    // whose script has run out ends as if cancelled.
    const YesNoCase cases[] = {
        {"Yes", 0, 0, 0, {{Step::click, kYes}}, 0, 1},
        {"No", 1, 0, 0, {{Step::click, kNo}}, 0, 0},
        {"Cancel", 0, 0, 0, {{Step::click, kCancel}}, 1, -1},
        {"Back", 0, 0, 1, {{Step::click, kBack}}, 2, -1},
        {"a hidden Back cannot be clicked", 0, 0, 0, {{Step::click, kBack}, {Step::click, kYes}}, 0, 1},
        {"Enter on default Yes", 1, 0, 0, {{Step::key, WIN_VK_RETURN}}, 0, 1},
        {"Enter on default No", 0, 0, 0, {{Step::key, WIN_VK_RETURN}}, 0, 0},
        {"Tab from No to Cancel, Enter", 0, 0, 0, {{Step::key, WIN_VK_TAB}, {Step::key, WIN_VK_RETURN}}, 1, -1},
        {"Escape", 0, 0, 0, {{Step::key, WIN_VK_ESCAPE}}, 1, -1},
        {"Escape with Cancel hidden", 0, 1, 0, {{Step::key, WIN_VK_ESCAPE}}, 1, -1},
        {"nobody answers", 1, 1, 1, {}, 1, -1},
    };
    for (const YesNoCase &c : cases) {
        script(c.steps);
        // Reset for each row, as -1 is neither Yes nor No and so shows whether the call wrote
        // anything.
        int32_t answer = -1;
        EXPECT_EQ(yvdlgyn(context_, "Install the demo?", "Setup", "", c.default_yes, c.no_cancel, c.back, &answer),
                  c.result)
            << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
    }
}

TEST_F(Dialogs, ConfirmationEndings)
{
    // This call returns the pressed button's number, 6 or 7, rather than 0 for an answer, and also
    // writes 1 or 0. Escape gives 8, the same code that yvdlgyn returns when its template is
    // missing.
    const struct {
        std::vector<Step> steps;
        int32_t result, answer;
    } cases[] = {
        {{{Step::click, kYes}}, 6, 1},
        {{{Step::click, kNo}}, 7, 0},
        {{{Step::key, WIN_VK_RETURN}}, 7, 0},   // No is the default
        {{{Step::key, WIN_VK_ESCAPE}}, 8, -1},  // Cancel is no answer of this call
    };
    for (const auto &c : cases) {
        script(c.steps);
        int32_t answer = -1;
        EXPECT_EQ(yvdlgcf(context_, "Replace the file?", nullptr, &answer), c.result);
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(Dialogs, MissingTemplateIsAFailure)
{
    // Dropping the resources leaves the dialogs without templates. The context stays valid, so the
    // calls fail for want of a template and not for want of a context.
    FreeBexolmRes();
    int32_t answer = -1;
    EXPECT_EQ(yvdlgyn(context_, "q", "", "", 1, 0, 0, &answer), 8);
    EXPECT_EQ(answer, -1);
    // The information call reports the same failure as -1, not 8, so callers cannot share one
    // failure test for both.
    EXPECT_EQ(yvdlgin(context_, "m", "", "", 0, 0), -1);
}

// Records where the frame put its controls once it was initialised.
template <class Base>
class Watched : public Base {
public:
    using Base::Base;
    // The test fills this before DoModal. The vectors before, after and shown run parallel to it,
    // so after[1] belongs to ids[1].
    std::vector<int> ids;
    // Entries are appended and never cleared, so an object is good for one run; a second DoModal
    // would put new values behind the old ones.
    std::vector<yvui::Rect> before, after;
    std::vector<bool> shown;
    yvui::Rect window_before, window_after;
    // Height of one line in the dialog's own font, which makes the expected shifts independent of
    // the installed font's size.
    int text_height = 0;
    std::string probe;   // a text measured in the dialog's font
    int probe_width = 0;

protected:
    // The base class does its layout in OnInitDialog, so positions read before that call are the
    // template's and those read after it are the final ones.
    bool OnInitDialog() override
    {
        for (int id : ids)
            before.push_back(this->ItemRect(id));
        window_before = this->WindowRect();
        int width = 0;
        this->TextExtent("X", &width, &text_height);
        // The height of the probe is not needed, so width is reused to receive it; text_height
        // must keep the value measured from "X".
        this->TextExtent(probe, &probe_width, &width);
        bool answer = Base::OnInitDialog();
        for (int id : ids) {
            after.push_back(this->ItemRect(id));
            shown.push_back(this->ItemVisible(id));
        }
        window_after = this->WindowRect();
        // The base's answer is handed on unchanged, so watching a dialog does not alter how its
        // initialisation ends.
        return answer;
    }
};

TEST_F(Dialogs, YesNoQuestionTwiceTheTextWidthMovesTheButtonsTwoLinesDown)
{
    // the shortest question that the frame moves its buttons two lines down for
    std::string question;
    // The loop has no condition of its own: it ends at the break once the shift is two lines, or
    // at the ASSERT. Growing the text by one letter per pass finds the threshold without knowing
    // the font's widths.
    for (question = "m";; question += "m") {
        // A new dialog is needed for each length, since the text goes in through the constructor
        // and the recorded vectors only grow.
        Watched<CYesNoDialog> measure(question.c_str(), 1, "", "", 0, 0, nullptr);
        // The static 1009 holds the question and its template width is the divisor below; the Yes
        // button shows how far the row of buttons moved.
        measure.ids = {1009, kYes};
        measure.probe = question;
        // With no steps the dialog ends by itself, so it can be opened just to be measured.
        script({});
        measure.DoModal();
        int moved = measure.after[1].y - measure.before[1].y;
        EXPECT_EQ(moved, measure.probe_width / measure.before[0].width * measure.text_height);
        if (moved == 2 * measure.text_height)
            break;
        // Stops the search if the shift never reaches two lines, which would otherwise loop for
        // ever.
        ASSERT_LE(question.size(), 400u);
    }
    // A help text, a visible Cancel and the Back flag are all given, so that all five buttons are
    // on show and can be checked for moving together.
    Watched<CYesNoDialog> dialog(question.c_str(), 0, "Title", "help", 0, 1, nullptr);
    dialog.ids = {kYes, kNo, kHelp, kBack, kCancel};
    script({{Step::click, kYes}});
    EXPECT_EQ(dialog.DoModal(), kYes);
    for (size_t i = 0; i < dialog.ids.size(); ++i) {
        EXPECT_EQ(dialog.after[i].y - dialog.before[i].y, 2 * dialog.text_height) << dialog.ids[i];
        EXPECT_TRUE(dialog.shown[i]) << dialog.ids[i];
    }
    // The buttons move down inside a window of fixed height; the confirmation dialog, in contrast,
    // grows its window.
    EXPECT_EQ(dialog.window_after.height, dialog.window_before.height);
}

TEST_F(Dialogs, NoCancelShiftsYesAndNoRight)
{
    // With Cancel hidden the two remaining buttons each move one place to the right: Yes to No's
    // old place and No to Cancel's. Back is hidden by its flag and Help because the help text is
    // empty.
    Watched<CYesNoDialog> dialog("Short?", 0, "", "", 1, 0, nullptr);
    dialog.ids = {kYes, kNo, kCancel, kBack, kHelp};
    script({{Step::key, WIN_VK_RETURN}});
    EXPECT_EQ(dialog.DoModal(), kNo);   // No is the default and sits where Cancel was
    EXPECT_EQ(dialog.after[0].x, dialog.before[1].x);
    EXPECT_EQ(dialog.after[1].x, dialog.before[2].x);
    EXPECT_FALSE(dialog.shown[2]);
    EXPECT_FALSE(dialog.shown[3]);
    EXPECT_FALSE(dialog.shown[4]);

    // The confirmation dialog has to make the same shift; here Yes is the default, so Enter ends
    // it with Yes from its new place.
    Watched<CConfirmationDialog> confirmation("Short?", 1, "", "", 1, 0, nullptr);
    confirmation.ids = {kYes, kNo, kCancel};
    script({{Step::key, WIN_VK_RETURN}});
    EXPECT_EQ(confirmation.DoModal(), kYes);
    EXPECT_EQ(confirmation.after[0].x, confirmation.before[1].x);
    EXPECT_EQ(confirmation.after[1].x, confirmation.before[2].x);
    EXPECT_FALSE(confirmation.shown[2]);
}

TEST_F(Dialogs, ConfirmationGrowsByItsExtraLines)
{
    // The one-line dialog is the baseline: it shows that a text which needs no extra line leaves
    // the window height alone.
    Watched<CConfirmationDialog> one("One line", 1, "", "", 0, 0, nullptr);
    one.ids = {1009, kYes};
    script({});
    one.DoModal();
    Watched<CConfirmationDialog> three("a\nb\nc", 1, "", "", 0, 0, nullptr);
    three.ids = {1009, kYes};
    script({});
    three.DoModal();
    ASSERT_LE(one.before[0].height, one.text_height);   // the template's static is one line high
    int grown = 3 * three.text_height - three.before[0].height;
    EXPECT_EQ(three.after[0].height, 3 * three.text_height);
    EXPECT_EQ(three.after[1].y - three.before[1].y, grown);
    EXPECT_EQ(three.window_after.height - three.window_before.height, grown);
    EXPECT_EQ(one.window_after.height, one.window_before.height);
}

// Shared by the text and the password tests, whose calls take the same two flags and hand back a
// string through a pointer.
struct EntryCase {
    const char *name;
    int32_t no_cancel, back;
    std::vector<Step> steps;
    int32_t result;
    const char *text;   // null: left unwritten
};

TEST_F(Dialogs, TextEntry)
{
    // Control 1010 is the entry field. An empty entry is a valid answer and comes back as "" with
    // 0, which differs from Cancel and Back, where the pointer is not set.
    const EntryCase cases[] = {
        {"typed and OK", 0, 0, {{Step::type, 1010, "C:\\ORANT"}, {Step::click, kOK}}, 0, "C:\\ORANT"},
        {"the initial text kept", 0, 0, {{Step::key, WIN_VK_RETURN}}, 0, "initial"},
        {"empty", 0, 0, {{Step::type, 1010, ""}, {Step::click, kOK}}, 0, ""},
        {"Cancel", 0, 0, {{Step::click, kCancel}}, 1, nullptr},
        {"Back", 0, 1, {{Step::click, kBack}}, 2, nullptr},
        {"Escape with Cancel hidden", 1, 1, {{Step::key, WIN_VK_ESCAPE}}, 1, nullptr},
    };
    for (const EntryCase &c : cases) {
        script(c.steps);
        char *text = nullptr;
        EXPECT_EQ(yvdlgtx(context_, "Where?", "Setup", "", "initial", c.no_cancel, c.back, &text), c.result)
            << c.name;
        if (c.text) {
            ASSERT_NE(text, nullptr) << c.name;
            EXPECT_STREQ(text, c.text) << c.name;
        } else {
            EXPECT_EQ(text, nullptr) << c.name;
        }
        // The caller owns the returned string and gives it back with yvdlgfm. After Cancel or Back
        // this passes null, so the function has to accept that.
        yvdlgfm(text);
    }
}

TEST_F(Dialogs, TextPromptReservesTwoLinesAndOneMorePerLineFeed)
{
    int heights[3] = {};
    const char *prompts[] = {"one", "one\ntwo", "one\ntwo\nthree"};
    for (int i = 0; i < 3; ++i) {
        Watched<CTextDialog> dialog(prompts[i], "", "", "", 0, 0, nullptr);
        dialog.ids = {1009, 1010, kOK};
        script({});
        dialog.DoModal();
        heights[i] = dialog.after[0].height;
        // The entry field and the OK button move by exactly what the prompt gained, so nothing
        // overlaps and the gaps of the template are kept.
        EXPECT_EQ(dialog.after[1].y - dialog.before[1].y, dialog.after[0].height - dialog.before[0].height);
        EXPECT_EQ(dialog.after[2].y - dialog.before[2].y, dialog.after[0].height - dialog.before[0].height);
    }
    EXPECT_EQ(heights[0], heights[1]);
    EXPECT_GT(heights[2], heights[1]);
    // Dividing by the number of lines gives the same line height both times, which proves that the
    // third line adds exactly one line.
    EXPECT_EQ(heights[2] / 3, heights[1] / 2);
}

TEST_F(Dialogs, TextNoCancelWithBackPutsBackWhereOKWas)
{
    // Unlike the Yes/No dialog, Back takes part in the shift here: OK moves to the hidden Cancel's
    // place and Back moves into the place OK has left.
    Watched<CTextDialog> dialog("p", "", "", "", 1, 1, nullptr);
    dialog.ids = {kOK, kCancel, kBack};
    script({{Step::click, kOK}});
    EXPECT_EQ(dialog.DoModal(), kOK);
    EXPECT_EQ(dialog.after[2].x, dialog.before[0].x);
    EXPECT_EQ(dialog.after[0].x, dialog.before[1].x);
    EXPECT_FALSE(dialog.shown[1]);
    EXPECT_TRUE(dialog.shown[2]);
}

TEST_F(Dialogs, Information)
{
    // The Back button of this dialog is control 1022, not kBack, so a script written for the other
    // dialogs would not press it. Escape cancels even when the Cancel button is hidden.
    const struct {
        int32_t no_cancel, back;
        std::vector<Step> steps;
        int32_t result;
    } cases[] = {
        {0, 0, {{Step::click, kOK}}, 0},
        {0, 0, {{Step::click, kCancel}}, 1},
        {0, 1, {{Step::click, 1022}}, 2},
        {1, 0, {{Step::key, WIN_VK_ESCAPE}}, 1},
        {1, 0, {{Step::key, WIN_VK_RETURN}}, 0},
    };
    for (const auto &c : cases) {
        script(c.steps);
        EXPECT_EQ(yvdlgin(context_, "Done.", "Setup", "", c.no_cancel, c.back), c.result);
    }
}

TEST_F(Dialogs, Password)
{
    // Controls 1010 and 1052 are the two entries, compared with regard to case. "Tiger" against
    // "tiger" brings up a notice that takes an OK step of its own; the dialog then stays open with
    // its first entry kept, so retyping 1052 is enough to get "Tiger" back.
    const EntryCase cases[] = {
        {"agreeing entries", 0, 0, {{Step::type, 1010, "Tiger"}, {Step::type, 1052, "Tiger"}, {Step::click, kOK}},
         0, "Tiger"},
        {"empty twice", 0, 0, {{Step::click, kOK}}, 0, ""},
        {"differing in case, then agreeing", 0, 0,
         {{Step::type, 1010, "Tiger"}, {Step::type, 1052, "tiger"}, {Step::click, kOK},
          {Step::click, kOK},   // the notice
          {Step::type, 1052, "Tiger"}, {Step::click, kOK}},
         0, "Tiger"},
        {"differing, then Cancel", 0, 0,
         {{Step::type, 1010, "a"}, {Step::click, kOK}, {Step::click, kOK}, {Step::click, kCancel}}, 1, nullptr},
        {"Back", 1, 1, {{Step::click, kBack}}, 2, nullptr},
    };
    for (const EntryCase &c : cases) {
        size_t boxes = win_message_box_count();
        script(c.steps);
        char *password = nullptr;
        EXPECT_EQ(yvdlgpw(context_, "Choose a password", "Setup", "", c.no_cancel, c.back, &password), c.result)
            << c.name;
        if (c.text) {
            ASSERT_NE(password, nullptr) << c.name;
            EXPECT_STREQ(password, c.text) << c.name;
        } else {
            EXPECT_EQ(password, nullptr) << c.name;
        }
        // The notice about differing entries is not a message box, so the counter must stand still
        // even in the rows that show it.
        EXPECT_EQ(win_message_box_count(), boxes);
        yvdlgfm(password);
    }
}

TEST_F(Dialogs, ResourceFilesByLanguage)
{
    EXPECT_EQ(bexolm::ResourceLibraryName(), "yvdrsus");
    // A failed load returns -1 and keeps the earlier library name, yet the earlier resources are
    // gone, as the 8 from the next dialog call shows. The name alone therefore does not tell
    // whether anything is loaded.
    EXPECT_EQ(LoadBexolmRes("d"), -1);
    EXPECT_EQ(bexolm::ResourceLibraryName(), "yvdrsus");
    int32_t answer = -1;
    EXPECT_EQ(yvdlgyn(context_, "q", "", "", 1, 0, 0, &answer), 8);   // nothing loaded now
    EXPECT_EQ(ReloadBexolmRes("us"), 0);
    EXPECT_EQ(ReloadBexolmRes("d"), -1);
    EXPECT_EQ(bexolm::ResourceLibraryName(), "yvdrsus");
    // Looking up a string after the failed reload gives an empty string and not an error.
    EXPECT_EQ(yvui::LoadResourceString(57613), "");
}

TEST_F(Dialogs, ScreenQueriesAndContext)
{
    int16_t width = 0, height = 0;
    int32_t colours = 0;
    EXPECT_EQ(yvdlgwwd(context_, &width), 0);
    EXPECT_EQ(yvdlgwht(context_, &height), 0);
    EXPECT_EQ(yvdlgwnc(context_, &colours), 0);
    EXPECT_EQ(width, 1024);
    // The caption's height is taken off the screen's 768 lines, while the width is reported in
    // full.
    EXPECT_EQ(height, 768 - win_system_metric(WIN_METRIC_CAPTION));
    EXPECT_EQ(colours, 256);
    EXPECT_EQ(yvdlgbk(context_), 1);
    // Deleting a null context must do nothing; the test's own context is still used right after
    // it.
    yvdlgdc(nullptr);
    auto *context = static_cast<bexolm::DialogContext *>(context_);
    EXPECT_EQ(context->about->company[0], '\0');
    EXPECT_EQ(context->state->progress, nullptr);
}

// The pointer is read afresh from the context's state each time, so it turns null as soon as the
// progress dialog is closed.
CProgressDialog *progress_of(void *context)
{
    return static_cast<bexolm::DialogContext *>(context)->state->progress;
}

std::string item_text(CProgressDialog *dialog, int id)
{
    return dialog->GetDlgItemText(id);
}

// Looks at the window itself, since showing and hiding is what the progress calls change without
// any return value telling so.
bool item_shown(CProgressDialog *dialog, int id)
{
    return win_is_shown(win_dialog_item(dialog->window(), id));
}

// The calls that update a progress dialog answer 8 when there is none, while closing one with
// yvdlgpse gives 0 either way. The last line checks that closing really brings back the state
// without a dialog.
TEST_F(Dialogs, ProgressCallsWithoutADialog)
{
    EXPECT_EQ(yvdlgph(context_, "h"), 8);
    EXPECT_EQ(yvdlgpd(context_, "d"), 8);
    EXPECT_EQ(yvdlgac(context_, "a"), 8);
    EXPECT_EQ(yvdlgprf(context_, 1, "C:\\x"), 8);
    EXPECT_EQ(yvdlgpss(context_, 5), 8);
    EXPECT_EQ(yvdlgpsr(context_, 5), 8);
    yvdlgpsf(context_);
    EXPECT_EQ(yvdlgpse(context_), 0);
    EXPECT_EQ(yvdlgps(context_, "Copying", "Files", nullptr, nullptr, 0), 0);
    EXPECT_EQ(yvdlgpse(context_), 0);
    EXPECT_EQ(yvdlgph(context_, "h"), 8);
}

TEST_F(Dialogs, ProgressStyleStepShowsBarCancelAndToLine)
{
    ASSERT_EQ(yvdlgps(context_, "Copying", "Files of the demo", nullptr, nullptr, 0), 0);
    CProgressDialog *dialog = progress_of(context_);
    EXPECT_EQ(item_text(dialog, 1007), "Copying");
    EXPECT_EQ(item_text(dialog, 1006), "Files of the demo");
    EXPECT_FALSE(item_shown(dialog, 1009));
    EXPECT_FALSE(item_shown(dialog, 2));
    EXPECT_EQ(yvdlgpss(context_, 10), 0);   // style 0 shows no bar
    EXPECT_FALSE(item_shown(dialog, 1009));
    // Raises the style from 0 to 8 while the dialog is open; the bar, the Cancel button and the To
    // line checked below depend on it.
    yvdlgpsf(context_);
    EXPECT_EQ(dialog->style(), 8);
    // A null path gives 0 and a real one gives 1. The first argument picks the line: 1 is the From
    // line in control 1023, 0 the To line in 1024.
    EXPECT_EQ(yvdlgprf(context_, 1, nullptr), 0);
    EXPECT_EQ(yvdlgprf(context_, 1, "A:\\DEMO.ZIP"), 1);
    EXPECT_EQ(item_text(dialog, 1023), "From: A:\\DEMO.ZIP");
    EXPECT_EQ(item_text(dialog, 1024), "");
    EXPECT_TRUE(item_shown(dialog, 1009));
    EXPECT_TRUE(item_shown(dialog, 2));
    EXPECT_EQ(yvdlgprf(context_, 0, "C:\\DEMO\\DEMO.ZIP"), 1);
    EXPECT_EQ(item_text(dialog, 1024), "To   : C:\\DEMO\\DEMO.ZIP");
    // The return value is the position before the call. The 10 sent under style 0 does not carry
    // over, so 40 gets 0 back and 60 then gets 40.
    EXPECT_EQ(yvdlgpss(context_, 40), 0);
    EXPECT_EQ(yvdlgpss(context_, 60), 40);
    EXPECT_EQ(yvdlgac(context_, "Copying DEMO.ZIP"), 0);
    EXPECT_EQ(item_text(dialog, 1008), "Copying DEMO.ZIP");
    EXPECT_EQ(yvdlgpse(context_), 0);
    EXPECT_EQ(progress_of(context_), nullptr);
}

// Style 1 accepts the To path with the usual 1 but leaves its line empty. Its bar stays hidden
// until the first position arrives, and Cancel stays hidden even then.
TEST_F(Dialogs, ProgressStyleOneShowsTheBarWithoutCancel)
{
    ASSERT_EQ(yvdlgps(context_, "h", "d", nullptr, nullptr, 1), 0);
    CProgressDialog *dialog = progress_of(context_);
    EXPECT_EQ(yvdlgprf(context_, 1, "A:\\X"), 1);
    EXPECT_EQ(yvdlgprf(context_, 0, "C:\\X"), 1);
    EXPECT_EQ(item_text(dialog, 1023), "From: A:\\X");
    EXPECT_EQ(item_text(dialog, 1024), "");
    EXPECT_FALSE(item_shown(dialog, 1009));
    EXPECT_EQ(yvdlgpss(context_, 30), 0);
    EXPECT_TRUE(item_shown(dialog, 1009));
    EXPECT_FALSE(item_shown(dialog, 2));
    EXPECT_EQ(yvdlgpss(context_, 31), 30);
    yvdlgpse(context_);
}

TEST_F(Dialogs, ASecondProgressDialogDestroysTheFirst)
{
    ASSERT_EQ(yvdlgps(context_, "one", "", nullptr, nullptr, 8), 0);
    // The handle is kept aside because the state points at the new dialog after the second call,
    // and the old window could no longer be reached through it.
    win_window *first = progress_of(context_)->window();
    ASSERT_TRUE(win_is_window(first));
    ASSERT_EQ(yvdlgps(context_, "two", "", nullptr, nullptr, 8), 0);
    EXPECT_FALSE(win_is_window(first));
    EXPECT_EQ(item_text(progress_of(context_), 1007), "two");
    yvdlgpse(context_);
}

TEST_F(Dialogs, ProgressCancelAsksBeforeItAborts)
{
    int calls = 0;
    // The lambda captures nothing, so it converts to a plain function pointer; the counter travels
    // through the argument given to yvdlgps.
    auto abort = [](void *argument) { ++*static_cast<int *>(argument); };
    ASSERT_EQ(yvdlgps(context_, "h", "d", abort, &calls, 8), 0);
    CProgressDialog *dialog = progress_of(context_);
    // A position makes the Cancel button visible, which the ASSERT below confirms before the
    // button is clicked.
    yvdlgpss(context_, 1);
    win_window *cancel = win_dialog_item(dialog->window(), 2);
    ASSERT_TRUE(win_is_shown(cancel));
    // The answer must be queued before win_send, because the click opens the question and returns
    // only after it has been answered.
    script({{Step::click, kNo}});
    win_send(cancel, WIN_BM_CLICK, 0, 0);
    EXPECT_EQ(calls, 0);
    script({{Step::click, kYes}});
    win_send(cancel, WIN_BM_CLICK, 0, 0);
    EXPECT_EQ(calls, 1);
    script({{Step::key, WIN_VK_ESCAPE}});   // Escape on the question is no Yes
    win_send(cancel, WIN_BM_CLICK, 0, 0);
    EXPECT_EQ(calls, 1);
    // A confirmed cancel only runs the callback. The dialog and its window stay until the caller
    // ends them with yvdlgpse.
    EXPECT_EQ(progress_of(context_), dialog);
    EXPECT_TRUE(win_is_window(dialog->window()));
    yvdlgpse(context_);
}

TEST_F(Dialogs, WaitCursorOfTheApplication)
{
    auto *state = static_cast<bexolm::DialogContext *>(context_)->state;
    EXPECT_EQ(yvdlgwc(context_), 0);   // none placed: nothing to do
    EXPECT_EQ(yvdlgwcd(context_), 0);
    // This raises the wait count to 1 and the object on the next line makes it 2. After yvdlgwcd
    // the count must be 0, so that call clears the application's own wait as well as deleting the
    // object.
    yvui::DoWaitCursor(1);             // the application's own wait
    state->wait_cursor = new yvui::WaitCursor;
    EXPECT_EQ(yvui::WaitCursorCount(), 2);
    win_set_cursor(win_system_cursor(WIN_CURSOR_ARROW));   // a dialog showed its own cursor
    EXPECT_EQ(yvdlgwc(context_), 0);
    EXPECT_EQ(win_get_cursor(), win_system_cursor(WIN_CURSOR_WAIT));
    EXPECT_EQ(yvdlgwcd(context_), 0);
    EXPECT_EQ(state->wait_cursor, nullptr);
    EXPECT_EQ(yvui::WaitCursorCount(), 0);
    EXPECT_EQ(win_get_cursor(), win_system_cursor(WIN_CURSOR_ARROW));
}

TEST(PathShortening, KeepsTheEndsAroundDots)
{
    const std::string path = "C:\\ORANT\\BIN\\DEMO\\LIB\\FILE.DLL";   // 30 characters
    // The width of the text is its length times the character width: 30 characters of 7 fit
    // exactly into 210, so the path stays whole.
    EXPECT_EQ(FitPathToWidth(path, 30 * 7, 7), path);
    // One character less forces a cut. Replacing DEMO by three dots gives 29 characters, which
    // just fits.
    EXPECT_EQ(FitPathToWidth(path, 29 * 7, 7), "C:\\ORANT\\BIN\\...\\LIB\\FILE.DLL");
    // For 22 characters the result has 21; keeping LIB as well would need 25, so that folder goes
    // too.
    EXPECT_EQ(FitPathToWidth(path, 22 * 7, 7), "C:\\ORANT\\...\\FILE.DLL");
    // There is no folder in the middle to drop, so the path comes back whole although only one
    // character fits.
    EXPECT_EQ(FitPathToWidth("C:\\FILE.DLL", 7, 7), "C:\\FILE.DLL");
    // A character width of 0 gives nothing to measure with, and the path is returned unchanged.
    EXPECT_EQ(FitPathToWidth(path, 100, 0), path);
}

TEST(ResourceFile, RefusesMalformedText)
{
    // Each row breaks one rule: a quote must be closed, a dialog needs its end and a number of its
    // own, a control must stand inside a dialog, sizes may not be negative, and 70000 is too large
    // a number. Bitmap and icon files must be plain names, so ".." and paths with a folder are
    // refused. Icons go by number, bitmaps by name.
    const struct {
        const char *text;
        bool good;
    } cases[] = {
        {"string 1 \"a \\\"quoted\\\" text\"\n# comment\n\ndialog 5 \"c\" 0 0 10 10 \"Arial\" 8\nend\n", true},
        {"string 1 \"open\n", false},
        {"string 70000 \"x\"\n", false},
        {"dialog 5 \"c\" 0 0 10 10 \"Arial\" 8\n", false},
        {"dialog 5 \"c\" 0 0 10 10 \"Arial\" 8\ncontrol 1 button nonsense \"\" 0 0 1 1\nend\n", false},
        {"dialog 5 \"c\" 0 0 -1 10 \"Arial\" 8\nend\n", false},
        {"dialog 5 \"c\" 0 0 1 1 \"Arial\" 8\nend\ndialog 5 \"c\" 0 0 1 1 \"Arial\" 8\nend\n", false},
        {"control 1 button visible \"\" 0 0 1 1\n", false},
        {"end\n", false},
        {"bitmap UP \"up.bmp\"\n", true},
        {"bitmap UP \"../up.bmp\"\n", false},
        {"bitmap UP \"/etc/up.bmp\"\n", false},
        {"bitmap UP \"..\"\n", false},
        {"bitmap UP\n", false},
        {"icon 149 \"question.ico\"\n", true},
        {"icon 149 \"../question.ico\"\n", false},
        {"icon 70000 \"question.ico\"\n", false},
        {"icon QUESTION \"question.ico\"\n", false},
    };
    for (const auto &c : cases) {
        yvui::ResourceFile file;
        std::string error;
        EXPECT_EQ(file.parse(c.text, &error), c.good) << c.text << error;
        if (!c.good) {
            // A refused text must leave nothing behind, not even the entries read before the
            // error.
            EXPECT_EQ(file.string(1), nullptr);
        }
    }
    yvui::ResourceFile file;
    // The error text is optional, so null may be passed for it.
    ASSERT_TRUE(file.parse(cases[0].text, nullptr));
    EXPECT_EQ(*file.string(1), "a \"quoted\" text");
    // A bitmap is found by its name in any case, in the loaded file's own folder.
    yvui::ResourceFile loaded;
    ASSERT_TRUE(loaded.load(std::string(QUENDAL_TEST_DIR) + "/yvdrsus", nullptr));
    EXPECT_EQ(loaded.bitmap("fopenu"), std::string(QUENDAL_TEST_DIR) + "/fopenu.bmp");
    // An unknown bitmap name gives an empty path, not an error.
    EXPECT_EQ(loaded.bitmap("NOSUCH"), "");
}

TEST(DialogManager, DialogUnitsFollowTheFontsAverageCharacter)
{
    int width = 0, height = 0;
    win_dialog_base_units("Arial", 8, &width, &height);
    // A horizontal dialog unit is a quarter of the average character width and a vertical one an
    // eighth of the character height. Hence x 8 becomes 2 widths, y 16 becomes 2 heights, 40 wide
    // becomes 10 widths, 8 high becomes 1 height, and the dialog's 100 becomes 25 widths.
    win_dialog_control control{5, "button", "b", WIN_STYLE_VISIBLE, 8, 16, 40, 8};
    win_dialog_template dialog_template{"t", 0, 0, 100, 50, "Arial", 8, &control, 1};
    win_window *dialog = win_create_dialog(&dialog_template, nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    int x, y, w, h;
    win_get_rect(win_dialog_item(dialog, 5), &x, &y, &w, &h);
    EXPECT_EQ(x, 2 * width);
    EXPECT_EQ(y, 2 * height);
    EXPECT_EQ(w, 10 * width);
    EXPECT_EQ(h, height);
    win_get_rect(dialog, &x, &y, &w, &h);
    EXPECT_EQ(w, 25 * width);
    win_destroy(dialog);
}

} // namespace

TEST_F(Dialogs, SingleSelectionButtonsListAndDoubleClick)
{
    const char *five[] = {"a", "b", "c", "d", "e"};
    const char *six[] = {"a", "b", "c", "d", "e", "f"};
    int16_t choice = 99;
    // Five choices appear as radio buttons, and 1020 is the third of them, so the index written is
    // 2.
    script({{Step::click, 1020}, {Step::click, kOK}});
    EXPECT_EQ(yvdlgss(context_, "Pick", "", "", five, 5, 0, 0, 0, 0, &choice), 0);
    EXPECT_EQ(choice, 2);
    // six choices use the list, where a click on a radio button does nothing
    script({{Step::click, 1020}, {Step::click, kOK}});
    EXPECT_EQ(yvdlgss(context_, "Pick", "", "", six, 6, 4, 0, 0, 0, &choice), 0);
    EXPECT_EQ(choice, 4);
    script({{Step::click, kOK}});
    // An initial choice of -1 selects nothing, and OK is still accepted and writes -1. The count
    // of 3 keeps the last two names of the array out.
    EXPECT_EQ(yvdlgss(context_, "Pick", "", "", five, 3, -1, 0, 0, 0, &choice), 0);
    EXPECT_EQ(choice, -1);
    // The value 7 matches no index, so finding it after Cancel and Back proves that neither writes
    // the choice.
    choice = 7;
    script({{Step::click, kCancel}});
    EXPECT_EQ(yvdlgss(context_, "Pick", "", "", five, 3, 1, 0, 0, 0, &choice), 1);
    script({{Step::click, kBack}});
    EXPECT_EQ(yvdlgss(context_, "Pick", "", "", five, 3, 1, 0, 0, 1, &choice), 2);
    EXPECT_EQ(choice, 7);
}

TEST_F(Dialogs, MultipleSelectionWritesEveryChosenField)
{
    // The 9 is a marker that OK has to overwrite in all entries, chosen or not. Entry a starts
    // marked and the click on 1026 clears it, the click on 1028 marks c, and b stays as it was.
    yvdlts entries[3] = {{"a", 1, 9}, {"b", 0, 9}, {"c", 0, 9}};
    script({{Step::click, 1026}, {Step::click, 1028}, {Step::click, kOK}});
    EXPECT_EQ(yvdlgms(context_, "Pick", "", "", entries, 3, 0, 0, 0), 0);
    EXPECT_EQ(entries[0].chosen, 0);
    EXPECT_EQ(entries[1].chosen, 0);
    EXPECT_EQ(entries[2].chosen, 1);
    yvdlts listed[7] = {{"a", 0, 9}, {"b", 1, 9}, {"c", 0, 9}, {"d", 0, 9}, {"e", 0, 9}, {"f", 1, 9}, {"g", 0, 9}};
    // With OK alone the initial marks are the answer, here those at index 1 and 5.
    script({{Step::click, kOK}});
    EXPECT_EQ(yvdlgms(context_, "Pick", "", "", listed, 7, 0, 0, 0), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(listed[i].chosen, i == 1 || i == 5 ? 1 : 0) << i;
    yvdlts none[2] = {{"a", 0, 9}, {"b", 0, 9}};
    script({{Step::click, kOK}});
    EXPECT_EQ(yvdlgms(context_, "Pick", "", "", none, 2, 0, 0, 0), 0);
    EXPECT_EQ(none[0].chosen + none[1].chosen, 0);
    script({{Step::click, kCancel}});
    EXPECT_EQ(yvdlgms(context_, "Pick", "", "", none, 2, 0, 0, 0), 1);
}

TEST_F(Dialogs, ValueNoticeAndDirectoryEntries)
{
    // A pointer that is neither null nor valid shows that the call itself writes null for an empty
    // entry, though it returns 0. The directory call further down gives an allocated "" in the
    // same case.
    char *text = reinterpret_cast<char *>(1);
    script({{Step::click, kOK}});
    EXPECT_EQ(yvdlgvl(context_, "Path", "unused", 0, &text), 0);
    EXPECT_EQ(text, nullptr);
    script({{Step::type, 1010, "D:\\disk2"}, {Step::click, kOK}});
    EXPECT_EQ(yvdlgvl(context_, "Path", "", 1, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "D:\\disk2");
    yvdlgfm(text);
    script({{Step::click, kCancel}});
    EXPECT_EQ(yvdlgvl(context_, "Path", "", 0, &text), 1);
    script({{Step::click, kCancel}});   // hidden: nobody answers, and Escape still cancels
    EXPECT_EQ(yvdlgvl(context_, "Path", "", 1, &text), 1);

    script({{Step::click, kOK}});
    EXPECT_EQ(yvdlgnf(context_, "Done"), 0);
    // The notice gives 0 even when nobody answers, where the dialogs with a choice report 1.
    script({});
    EXPECT_EQ(yvdlgnf(context_, "Done"), 0);

    char *directory = nullptr;
    script({{Step::click, kOK}});
    EXPECT_EQ(yvdlgcd(context_, "Where", "", "", "", 0, 0, &directory), 0);
    ASSERT_NE(directory, nullptr);
    EXPECT_STREQ(directory, "");
    yvdlgfm(directory);
    script({{Step::type, 1010, "C:\\Q"}, {Step::click, kOK}});
    EXPECT_EQ(yvdlgcd(context_, "Where", "", "", "C:\\P", 0, 0, &directory), 0);
    EXPECT_STREQ(directory, "C:\\Q");
    yvdlgfm(directory);
    script({{Step::click, kBack}});
    EXPECT_EQ(yvdlgcd(context_, "Where", "", "", "C:\\P", 0, 1, &directory), 2);
    // The pointer still held the string freed above, so Back must overwrite it with null.
    EXPECT_EQ(directory, nullptr);
}

TEST_F(Dialogs, DisplayFileAndItsSizeBound)
{
    // 32767 is the largest size accepted; one more gives 0.
    EXPECT_EQ(yvdlgdz(32767), 1);
    EXPECT_EQ(yvdlgdz(32768), 0);
    std::string path = "/tmp/instdlg-readme.txt";
    FILE *file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("hello\n", file);
    std::fclose(file);
    script({{Step::click, kOK}});
    EXPECT_EQ(yvdlgdf(context_, path.c_str(), 0, 0), 0);
    script({{Step::click, kBack}});
    EXPECT_EQ(yvdlgdf(context_, path.c_str(), 0, 1), 2);
    // Removing the file makes the last call fail: it shows one message box, which the scripted OK
    // closes, and returns 1.
    std::remove(path.c_str());
    size_t boxes = win_message_box_count();
    script({{Step::click, kOK}});
    EXPECT_EQ(yvdlgdf(context_, path.c_str(), 0, 0), 1);
    EXPECT_EQ(win_message_box_count(), boxes + 1);
}

TEST_F(Dialogs, FreeSpaceAnswer)
{
    const char *lines[] = {"C: needs 10 MB"};
    int32_t proceed = 7;
    script({{Step::click, kOK}});
    EXPECT_EQ(yvdlgfs(context_, lines, 1, &proceed), 0);
    EXPECT_EQ(proceed, 1);
    // Cancel writes proceed as well, here 0, unlike the dialogs that leave their output alone. A
    // null list is accepted with a count of 0.
    script({{Step::key, WIN_VK_RETURN}});   // Cancel is the default
    EXPECT_EQ(yvdlgfs(context_, nullptr, 0, &proceed), 1);
    EXPECT_EQ(proceed, 0);
}

TEST_F(Dialogs, MultipleTextAnswersEveryRow)
{
    const char *choices[] = {"one", "two"};
    yvdlmt rows[3] = {{"Name", "your name", "bob", 0, nullptr, 0, nullptr, 0},
                      {"Secret", "a password", "", 1, nullptr, 0, nullptr, 0},
                      {"Kind", "pick", "two", 0, nullptr, 0, choices, 2}};
    char **answers = nullptr;
    size_t boxes = win_message_box_count();
    // Control 1011 is the entry of the second row. The other rows are left alone and must answer
    // with their initial values, "bob" and "two".
    script({{Step::type, 1011, "pw"}, {Step::click, kOK}});
    ASSERT_EQ(yvdlgmt(context_, "Fill in", "", "", rows, 3, 0, 0, &answers), 0);
    EXPECT_EQ(win_message_box_count(), boxes) << "the dialog's font is found, so no complaint about it is shown";
    ASSERT_NE(answers, nullptr);
    EXPECT_STREQ(answers[0], "bob");
    EXPECT_STREQ(answers[1], "pw");
    EXPECT_STREQ(answers[2], "two");
    // The strings and the array holding them are separate allocations. The strings go first, since
    // the array is needed to reach them.
    for (int i = 0; i < 3; ++i)
        yvdlgfm(answers[i]);
    yvdlgfm(answers);
    answers = nullptr;
    script({{Step::click, kCancel}});
    EXPECT_EQ(yvdlgmt(context_, "Fill in", "", "", rows, 3, 0, 0, &answers), 1);
    EXPECT_EQ(answers, nullptr);
    script({{Step::click, kBack}});
    EXPECT_EQ(yvdlgmt(context_, "Fill in", "", "", rows, 3, 0, 1, &answers), 2);
    EXPECT_EQ(answers, nullptr);
}

TEST_F(Dialogs, PictureWindowOpensReplacesAndCloses)
{
    // Null asks for the picture window to be closed, and 8 says that none is open.
    EXPECT_EQ(yvdlggr(context_, nullptr), 8);
    // The file does not exist, so the call fails, yet the window is created and kept in the state.
    // It therefore has to be closed like any other.
    EXPECT_NE(yvdlggr(context_, "/tmp/instdlg-none.bmp"), 0);
    auto *state = static_cast<bexolm::DialogContext *>(context_)->state;
    EXPECT_NE(state->picture, nullptr);
    EXPECT_NE(yvdlggr(context_, "/tmp/instdlg-none.bmp"), 0);
    EXPECT_EQ(yvdlggr(context_, nullptr), 0);
    EXPECT_EQ(state->picture, nullptr);
    EXPECT_EQ(yvdlggr(context_, nullptr), 8);
}

namespace {

// Icon 149 of the resource file in the picture place (control 1015) of the questions and of the
// help dialog, drawn as the icon file's own pixels (the file's blue at its centre).
template <class Base>
class IconSeen : public Base {
public:
    using Base::Base;
    bool icon_set = false;
    uint32_t centre = 0;

protected:
    bool OnInitDialog() override
    {
        // The base class must run first, as it is what puts the icon into control 1015.
        bool answer = Base::OnInitDialog();
        win_window *place = this->GetDlgItem(1015);
        icon_set = place && win_send(place, WIN_STM_GETICON, 0, 0) != 0;
        if (place) {
            // Painting is forced here so that the raster already holds the icon when the pixel is
            // read. A missing control leaves centre at 0.
            win_send(place, WIN_PAINT, 0, 0);
            centre = win_dc_get_pixel(win_window_raster(place), 7, 7);
        }
        return answer;
    }
};

TEST_F(Dialogs, QuestionsAndHelpShowIcon149)
{
    const std::string ico = std::string(QUENDAL_TEST_DIR) + "/question.ico";
    // The size is checked because the pixel at 7,7 is the centre only in a 16 by 16 icon.
    // ImageMagick's identify and convert have to be installed for this test.
    ASSERT_EQ(run_command("identify -format '%w %h' " + ico), "16 16");
    // convert's colour at the icon's centre, as 0x00BBGGRR
    std::string rgb = run_command("convert " + ico + " -format '%[fx:int(255*p{7,7}.r)] %[fx:int(255*p{7,7}.g)] "
                                  "%[fx:int(255*p{7,7}.b)]' info:");
    unsigned r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(rgb.c_str(), "%u %u %u", &r, &g, &b), 3) << rgb;
    // Red goes into the lowest byte and blue into the third, so a pure blue of 0, 0, 255 becomes
    // 0x00FF0000.
    const uint32_t expected = r | g << 8 | b << 16;
    {
        IconSeen<CYesNoDialog> question("Go on?", 1, "", "", 0, 0, nullptr);
        script({{Step::click, kYes}});
        question.DoModal();
        EXPECT_TRUE(question.icon_set);
        EXPECT_EQ(question.centre, expected);
    }
    {
        IconSeen<CHelpDialog> help("", "", nullptr);
        script({{Step::click, kOK}});
        help.DoModal();
        EXPECT_TRUE(help.icon_set);
        EXPECT_EQ(help.centre, expected);
    }
}

} // namespace

namespace {

// The retry prompt: Enter presses the button of the default code, a click gives that button's
// code, Escape is 1, and a hidden button cannot be pressed (the run then ends as Escape ends it).
TEST_F(Dialogs, RetryAnswersByItsButtonsAndDefault)
{
    // The codes belong to the buttons: 1003 gives 3, 1005 gives 4 and 1045 gives 5. In the row
    // with Ignore hidden the click on 1045 has no effect and the script is then empty, so the
    // result is 1 and not the default 3.
    struct Case {
        const char *name;
        int32_t default_code, no_ignore, no_process;
        std::vector<Step> steps;
        int32_t code;
    } cases[] = {
        {"Enter on default 5", 5, 0, 0, {{Step::key, WIN_VK_RETURN}}, 5},
        {"Enter on default 4", 4, 0, 0, {{Step::key, WIN_VK_RETURN}}, 4},
        {"Enter on default 3", 3, 0, 0, {{Step::key, WIN_VK_RETURN}}, 3},
        {"Retry", 5, 0, 0, {{Step::click, 1003}}, 3},
        {"Process", 3, 0, 0, {{Step::click, 1005}}, 4},
        {"Ignore", 3, 0, 0, {{Step::click, 1045}}, 5},
        {"Cancel", 3, 0, 0, {{Step::click, kCancel}}, 1},
        {"Escape", 5, 0, 0, {{Step::key, WIN_VK_ESCAPE}}, 1},
        {"Ignore hidden", 3, 1, 0, {{Step::click, 1045}}, 1},
        {"Process hidden", 3, 0, 1, {{Step::click, 1005}}, 1},
    };
    for (const Case &c : cases) {
        script(c.steps);
        EXPECT_EQ(yvdlgrt(context_, "The file cannot be copied.", c.default_code, 0, c.no_ignore, c.no_process), c.code)
            << c.name;
    }
}

} // namespace
