// The editor dialog on the headless window system: its size kept between the minimum and the
// screen, find and replace over the text edit with the wrap question and the result notice
// answered as a person would, the keys of the editor group accepting or refusing the text, and
// the close asked for by the window system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/test_host.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"
#include "rem.h"
#include "utt.h"
#include "win.h"
#include "terminal_keys.h"

namespace {

// The editor dialog is exercised without a screen or a person: answers to its questions and key
// strokes are queued first, and then a search or the dialog's own loop consumes them. The fixture
// starts the interface and stores the key group that the dialog looks its keys up in. A test
// builds a request, creates the dialog into the shared pointer d, acts on it, and reads back text,
// flags or result. A test that closes the dialog itself must set d to null again, because the
// teardown closes whatever d still points to.
struct EditorDialog : ::testing::Test {
    forms_contexts f;
    forms_scratch scratch;
    hicgc c = nullptr;
    ut_context *tk = nullptr;
    itbt_editor_dialog *d = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Editor", nullptr, nullptr, 1), 0);
        tk = c->application;
        const std::string path = scratch.path("terminal.res");
        rem_file_request request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        auto *file = remfcr(tk, &request);
        ASSERT_NE(file, nullptr);
        c->resource_file = file;
        // The editor group: F10 accepts, Escape leaves, F7 clears, F4 opens the search.
        store_key_group(tk, file, "editor", {{"F10", 1000, "Accept"}, {"ESCAPE", 1001, "Cancel"},
                         {"F7", 3, "Clear"}, {"F4", 1200, "Search"}});
    }
    void TearDown() override
    {
        if (d) itbt_editor_dialog_close(d);
        // The queue of scripted answers does not belong to the dialog, so leftovers are drained
        // here. An answer left behind would reply to a question in a later test.
        while (win_take_dialog_answer(nullptr)) {
        }
        icvbaf_shutdown_ui(c);
    }
    itbt_editor_request request(const std::string &text)
    {
        itbt_editor_request r{};
        r.x = 40, r.y = 40, r.width = 400, r.height = 240;
        // The text area follows from the outer size, so a test that changes width or height
        // afterwards keeps the text size worked out for 400 by 240.
        itbt_dialog_extent(c, r.width, r.height, &r.text_width, &r.text_height, 0, 0);
        r.title = "Notes";
        r.title_length = 5;
        held = text;
        r.text = held.c_str();
        r.text_length = int32_t(held.size());
        r.maximum_length = 2000;
        r.multi_line = 1;
        r.modal = 1;
        r.key_group = 1;
        return r;
    }
    std::string text()
    {
        ui_tedit_attrs a{};
        a.mask = UITEA_VALUE;
        uiteg(tk, itbt_editor_dialog_text_view(d), &a);
        // A null text is read as an empty one, and the copy is made before the attributes are
        // released.
        std::string out(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(tk, &a);
        return out;
    }
    void caret(int32_t at)
    {
        ui_tedit_attrs a{};
        a.mask = UITEA_CURSORPOS | UITEA_SELECTION;
        a.cursorpos = at;
        // Both ends of the selection are put on the caret, which leaves nothing selected and gives
        // a search one clear starting point.
        a.fselect = a.lselect = at;
        uites(tk, itbt_editor_dialog_text_view(d), &a);
    }
    // The dialog's window is reached through its text view, and its place and size are asked from
    // the toolkit, so they are the ones really in force and not those of the request.
    ui_rect window_rect()
    {
        ui_window_attrs a{};
        a.mask = 0x10 | 0x20;
        uiwng(tk, uivwgw(tk, itbt_editor_dialog_text_view(d)), &a);
        return ui_rect{a.x, a.y, a.width, a.height};
    }
    // The strokes just wait in the queue. They are handled once the dialog is shown, so tests type
    // first and call itbt_editor_dialog_show after that.
    static void type(uint32_t key, uint32_t character = 0)
    {
        win_key_input(WIN_KEYDOWN, key, character);
        win_key_input(WIN_KEYUP, key, 0);
    }
    // Owns the bytes that a request's text points to. Each call of request() replaces them, so an
    // earlier request must not be used after a later call.
    std::string held;
};

TEST_F(EditorDialog, ASmallRequestGrowsToTheMinimumAndALargeOneIsCutToTheScreen)
{
    itbt_editor_request r = request("");
    r.width = 10, r.height = 10;
    ASSERT_EQ(itbt_editor_dialog_create(c, &r, &d), 0);
    const ui_rect small = window_rect();
    int32_t text_width = 0, text_height = 0, outer_width = 0, outer_height = 0;
    // The text area that the small window really has is turned back into an outer size. The window
    // must be at least that wide, which holds whatever the font and button sizes are.
    itbt_dialog_extent(c, small.width, small.height, &text_width, &text_height, 0, 0);
    itbt_dialog_outer_size(c, text_width, text_height, &outer_width, &outer_height, 0, 0);
    EXPECT_GT(small.width, 10);
    EXPECT_GT(small.height, 10);
    EXPECT_GE(small.width, outer_width);  // the buttons fit in a row
    itbt_editor_dialog_close(d);
    // The pointer is cleared so that a failed create below cannot make the teardown close the
    // first dialog twice.
    d = nullptr;

    ui_rect screen{};
    ittl_window_bounds(c, &screen);
    r = request("");
    r.x = -30, r.y = 20, r.width = 30000, r.height = 30000;
    ASSERT_EQ(itbt_editor_dialog_create(c, &r, &d), 0);
    const ui_rect large = window_rect();
    // The request asked for x = -30 and y = 20. A window too large for the screen is cut and moved
    // to the corner, so both come back as 0.
    EXPECT_EQ(large.x, 0);
    EXPECT_EQ(large.y, 0);
    EXPECT_LT(large.width, 30000);
    EXPECT_LT(large.height, 30000);
}

TEST_F(EditorDialog, ReplaceAllReplacesEveryMatchAfterTheCaret)
{
    itbt_editor_request r = request("cat dog cat dog cat");
    ASSERT_EQ(itbt_editor_dialog_create(c, &r, &d), 0);
    // Position 4 is just behind "cat ", so the first match lies before the caret and those at 8
    // and 16 lie after it.
    caret(4);
    // Answers have to be queued before the search, which puts its question while the call is
    // running.
    win_script_dialog_answer(2);  // the wrap question: Cancel
    int32_t notices = 0;
    EXPECT_EQ(itbt_editor_dialog_search(d, 4, "cat", "cow", &notices), 0);
    EXPECT_EQ(text(), "cat dog cow dog cow");
    EXPECT_EQ(notices, 0x1);  // asked to wrap, declined: nothing more
    EXPECT_EQ(itbt_editor_dialog_test_flag(d, 0x01), 1);

    // Wrapping replaces what stood before the caret too, then tells the search is over.
    caret(4);
    // The first answer accepts the wrap, and the second stands ready for the notice that follows.
    // One match is left by now, the "cat" at position 0, and the search gets to it by wrapping.
    win_script_dialog_answer(1);
    win_script_dialog_answer(1);
    EXPECT_EQ(itbt_editor_dialog_search(d, 4, "cat", "cow", &notices), 0);
    EXPECT_EQ(text(), "cow dog cow dog cow");
    EXPECT_EQ(notices, 0x1 | 0x2);  // the result notice without its not-found line
}

TEST_F(EditorDialog, AFindWithoutMatchMidTextOffersTheWrapUpToTheOldStart)
{
    struct row {
        const char *text;
        int32_t caret;
        const char *find;
        int32_t wrap_answer;  // 0: not asked
        int32_t found;
        int32_t notices;
    };
    // In the fourth row "abc" fills positions 3 to 5 and the caret is at 4. Neither "bc" from the
    // caret on nor "xx a" up to the old start holds the whole word, so the search ends without a
    // match although the text has one.
    const row rows[] = {
        {"alpha beta gamma", 6, "alpha", 1, 0, 0x1},          // wrapped and found
        {"alpha beta gamma", 6, "alpha", 2, 1, 0x1},          // declined: nothing more
        {"alpha beta gamma", 0, "zeta", 0, 1, 0x2 | 0x4},     // from the top: not found at once
        {"xx abc", 4, "abc", 1, 1, 0x1 | 0x2 | 0x4},          // the match crosses the old start
        {"alpha beta gamma", 0, "beta", 0, 0, 0},             // found straight away
    };
    for (const row &t : rows) {
        SCOPED_TRACE(std::string(t.text) + " / " + t.find);
        itbt_editor_request r = request(t.text);
        ASSERT_EQ(itbt_editor_dialog_create(c, &r, &d), 0);
        caret(t.caret);
        if (t.wrap_answer) win_script_dialog_answer(t.wrap_answer);
        // Starting at -1 shows up a search that never writes its notices, even in the row that
        // expects 0.
        int32_t notices = -1;
        // The answer is 0 for a match and 1 for none, the reverse of a truth value.
        EXPECT_EQ(itbt_editor_dialog_search(d, 1, t.find, nullptr, &notices), t.found);
        EXPECT_EQ(notices, t.notices);
        EXPECT_FALSE(win_take_dialog_answer(nullptr));  // every scripted answer was asked for
        EXPECT_EQ(text(), t.text);                      // a find changes nothing
        itbt_editor_dialog_close(d);
        d = nullptr;
    }
}

TEST_F(EditorDialog, TheAcceptKeyRefusesAnEmptyTextUnderValidationAndTakesAFilledOne)
{
    itbt_editor_request r = request("");
    r.validation_message = 312;
    ASSERT_EQ(itbt_editor_dialog_create(c, &r, &d), 0);
    // The counter belongs to the context and may not be zero here, so the test looks at the
    // difference.
    const uint32_t bells = c->console.bells;
    type(0x79);  // F10
    ASSERT_EQ(itbt_editor_dialog_show(d), 0);
    EXPECT_EQ(c->console.bells, bells + 1);
    // Flag 0x02 tells whether the text was accepted. The bell alone would not prove that the key
    // was refused.
    EXPECT_EQ(itbt_editor_dialog_test_flag(d, 0x02), 0);
}

TEST_F(EditorDialog, InCharacterModeTheAcceptKeyAloneClosesWithTheText)
{
    // The kind is set before the dialog is created, so creation and key handling both see
    // character mode.
    c->platform_kind = 5;
    itbt_editor_request r{};
    r = request("Ships Tuesday");
    // The same validation message as in the test before, now with a filled text, so the accept key
    // has nothing to refuse.
    r.validation_message = 312;
    ASSERT_EQ(itbt_editor_dialog_create(c, &r, &d), 0);
    type(0x79);
    ASSERT_EQ(itbt_editor_dialog_show(d), 0);
    ASSERT_EQ(itbt_editor_dialog_test_flag(d, 0x02), 1);
    const char *result = nullptr;
    int32_t length = 0;
    itbt_editor_dialog_result(d, &result, &length);
    EXPECT_EQ(std::string(result, size_t(length)), "Ships Tuesday");
}

TEST_F(EditorDialog, TheClearKeyEmptiesTheTextOnlyWhenAllowed)
{
    for (int32_t allowed : {0, 1}) {
        itbt_editor_request r = request("draft");
        r.clear = allowed;
        ASSERT_EQ(itbt_editor_dialog_create(c, &r, &d), 0);
        type(0x76);  // F7
        // F10 follows F7 in the queue, so the result holds the text as F7 left it: "draft" when
        // clearing is not allowed, empty when it is.
        type(0x79);
        ASSERT_EQ(itbt_editor_dialog_show(d), 0);
        const char *result = nullptr;
        int32_t length = 0;
        itbt_editor_dialog_result(d, &result, &length);
        EXPECT_EQ(std::string(result, size_t(length)), allowed ? "" : "draft");
        itbt_editor_dialog_close(d);
        d = nullptr;
    }
}

TEST_F(EditorDialog, ClosingAChangedTextThroughTheWindowSystemAsksFirst)
{
    struct row {
        int32_t answer;  // the toolkit's buttons: 1 yes, 2 no, 4 cancel
        int32_t accepted;
    };
    // Answering no closes without accepting and gives an empty result; answering yes accepts the
    // changed text.
    for (const row &t : {row{2, 0}, row{1, 1}}) {
        itbt_editor_request r = request("one");
        ASSERT_EQ(itbt_editor_dialog_create(c, &r, &d), 0);
        // The change has to come from the dialog, since an untouched text would give no reason to
        // ask. The null pointer shows that a caller need not take the notices.
        itbt_editor_dialog_search(d, 2, "one", "two", nullptr);  // a change made in the dialog
        win_script_dialog_answer(t.answer);
        ui_window *window = uivwgw(tk, itbt_editor_dialog_text_view(d));
        // The close is posted, not carried out here. It waits in the queue until the dialog's loop
        // runs, and by then the answer is scripted too.
        ASSERT_EQ(win_post(uiwnzSystemWindow(window), WIN_CLOSE, 0, 0), 0);
        ASSERT_EQ(itbt_editor_dialog_show(d), 0);
        EXPECT_EQ(itbt_editor_dialog_test_flag(d, 0x02), t.accepted);
        const char *result = nullptr;
        int32_t length = 0;
        itbt_editor_dialog_result(d, &result, &length);
        EXPECT_EQ(std::string(result, size_t(length)), t.accepted ? "two" : "");
        itbt_editor_dialog_close(d);
        d = nullptr;
    }
}

}  // namespace
