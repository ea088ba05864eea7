// The shell's window lists and documents over real toolkit windows (headless): closing a
// document closes every window it holds, copies of a module are told apart in their titles,
// searches, raising and the deferred document switch; the language setting of the toolkit;
// the formatter's warning asked through the shell.
#include <cstring>
#include <string>
#include <vector>

#include "format.h"
#include "shell_fixture.h"
#include "win.h"

namespace {

// What a window's close callback is handed: the run's window and the document it is in.
struct closing {
    ui_window *window;
    shell_document_record *document;
    std::vector<int32_t> *closed;
    int32_t kind;
};

void close_window(run_context *rc, void *data)
{
    auto *c = static_cast<closing *>(data);
    c->closed->push_back(c->kind);
    shell_close_window(rc, c->window, c->document, 0);
}

class WindowLists : public ShellRun {
protected:
    std::vector<int32_t> closed;
    std::vector<closing> callbacks = std::vector<closing>(8);
    int next = 0;

    ui_window *open(shell_document_record *doc, int32_t kind, int32_t title = 0)
    {
        ui_window *w = uiwnzCreatePopup(tk, 5, "resource title", 200, 100);
        EXPECT_NE(w, nullptr);
        closing &c = callbacks[size_t(next++)];
        c = closing{w, doc, &closed, kind};
        EXPECT_EQ(shell_open_window(rc, w, kind, doc, nullptr, title, close_window, &c, nullptr, nullptr), 0);
        return w;
    }
};

TEST_F(WindowLists, ClosingADocumentClosesItsPreviewerAndDialogsLastFirst)
{
    shell_document_record *doc = shell_document_create(rc, nullptr, "demo");
    ASSERT_NE(doc, nullptr);
    open(doc, 17);   // a program-unit editor
    open(doc, 104);  // a previewer
    open(doc, 7);    // a dialog
    open(doc, 13);   // entered in the list, neither titled nor shown
    ui_window *own = open(nullptr, 7);  // the shell's, not the document's
    ASSERT_EQ(calpnitems(rc->ca, doc->windows), 4);
    shell_document_close(rc, doc);
    EXPECT_EQ(closed, (std::vector<int32_t>{13, 7, 104, 17}));
    EXPECT_EQ(calpnitems(rc->ca, rc->ui_shell->documents), 0);
    EXPECT_EQ(shell_find_window_by_number(rc, 7), own) << "the shell's own window stays";
    EXPECT_EQ(shell_find_window_by_number(rc, 104), nullptr);
    EXPECT_FALSE(pending());
}

// A window is centred on the screen, not on the main window: a previewer larger than the main
// window would otherwise start above and left of the screen, its bar out of reach.
TEST_F(WindowLists, AWindowIsCentredOnTheScreenEvenWhenLargerThanTheMainWindow)
{
    ui_window *root = nullptr;
    ui_window_attrs main{};
    main.mask = 0x20;
    ASSERT_EQ(uiwsgr(tk, &root), 0);
    ASSERT_EQ(uiwng(tk, root, &main), 0);
    ui_surface_info screen{};
    screen.mask = 0x2;
    ASSERT_EQ(uisfg(tk, nullptr, &screen), 0);
    ASSERT_GT(screen.width, main.width + 100) << "the main window is smaller than the screen";
    ui_window *w = uiwnzCreatePopup(tk, 5, "large", int16_t(main.width + 100), 100);
    ASSERT_NE(w, nullptr);
    closing c{w, nullptr, &closed, 7};
    ASSERT_EQ(shell_open_window(rc, w, 7, nullptr, nullptr, 0, close_window, &c, nullptr, nullptr), 0);
    ui_window_attrs at{};
    at.mask = 0x10 | 0x20;
    ASSERT_EQ(uiwng(tk, w, &at), 0);
    EXPECT_EQ(at.x, (screen.width - at.width) / 2);
    EXPECT_EQ(at.y, (screen.height - at.height) / 2);
    EXPECT_GE(at.x, 0);
    shell_close_window(rc, w, nullptr, 0);
}

TEST_F(WindowLists, ASecondCopyOfAModuleTitlesItsWindowsWithItsNumber)
{
    shell_document_record *first = shell_document_create(rc, nullptr, "demo");
    shell_document_record *second = shell_document_create(rc, nullptr, "demo");
    shell_document_record *other = shell_document_create(rc, nullptr, "sales");
    ASSERT_TRUE(first && second && other);
    EXPECT_EQ(first->instance, 1);
    EXPECT_EQ(second->instance, 2);
    EXPECT_EQ(other->instance, 1);
    char *name = fe_object_display_name(rc, second);
    EXPECT_STREQ(name, "demo (2)");
    rmem_free(rc, name);
    ui_window *w1 = open(first, 7, 10057);
    ui_window *w2 = open(second, 7, 10057);
    EXPECT_EQ(title_of(w1), "Tarvex - demo: Tarvex Runtime ");
    EXPECT_EQ(title_of(w2), "Tarvex - demo (2): Tarvex Runtime ");
    // A previewer takes the report's own previewer title when it has one.
    second->previewer_title = rmem_strdup(rc, "Sales by region");
    ui_window *preview = open(second, 104, 10057);
    EXPECT_EQ(title_of(preview), "Sales by region");
    // Without a title message the window keeps the title of its resource.
    EXPECT_EQ(title_of(open(second, 8)), "resource title");
}

TEST_F(WindowLists, SearchesTakeTheShellListFirstThenTheCurrentDocument)
{
    shell_document_record *a = shell_document_create(rc, nullptr, "a");
    shell_document_record *b = shell_document_create(rc, nullptr, "b");
    ui_window *in_a = open(a, 30);
    ui_window *in_b = open(b, 30);
    EXPECT_EQ(shell_find_window_by_number(rc, 30), nullptr) << "no document is current";
    shell_set_current_document(rc, b);
    EXPECT_EQ(shell_find_window_by_number(rc, 30), in_b);
    ui_window *shells = open(nullptr, 30);
    EXPECT_EQ(shell_find_window_by_number(rc, 30), shells);
    EXPECT_EQ(shell_find_window_record(rc, a, in_a)->kind, 30);
    EXPECT_EQ(shell_find_window_record(rc, nullptr, in_a), nullptr);
    // A kind with no window raises nothing and leaves no error behind.
    EXPECT_EQ(shell_raise_window(rc, 99), 0);
    EXPECT_EQ(shell_raise_window(rc, 30), 1);
    EXPECT_FALSE(pending());
    // Switching while deferred only records the document; the current one is a no-op.
    rc->ui_shell->switch_deferred = 1;
    shell_set_current_document(rc, a);
    EXPECT_EQ(rc->ui_shell->current, b);
    EXPECT_EQ(rc->ui_shell->pending_document, a);
    rc->ui_shell->switch_deferred = 0;
    shell_set_current_document(rc, b);
    EXPECT_EQ(rc->ui_shell->current, b);
    // Moving an editor's window to another document's list follows it there.
    shell_move_editor_window(rc, in_b, b, a);
    callbacks[1].document = a;  // its close callback now closes it in a's list
    EXPECT_EQ(shell_find_window_record(rc, b, in_b), nullptr);
    EXPECT_NE(shell_find_window_record(rc, a, in_b), nullptr);
}

TEST_F(WindowLists, CreatedAndActivatedWindowsBecomeActiveExceptKind35)
{
    ui_window *plain = open(nullptr, 7);
    ui_window *list_window = open(nullptr, 35);
    ui_event created{};
    created.word[0] = UIEV_WIN_CREATED;
    created.word[1] = reinterpret_cast<uintptr_t>(plain);
    uiedwn(tk, plain, &created);
    EXPECT_EQ(rc->ui_shell->active_window, plain);
    created.word[1] = reinterpret_cast<uintptr_t>(list_window);
    uiedwn(tk, list_window, &created);
    EXPECT_EQ(rc->ui_shell->active_window, plain);
    shell_remove_window_record(rc, plain, nullptr);
    EXPECT_EQ(rc->ui_shell->active_window, nullptr) << "the active window's record is gone";
    uiwnd(tk, plain);
}

// The toolkit's language: a setting over 255 characters is reported rather than cut to a
// different language.
TEST_F(WindowLists, TheLanguageSettingIsTakenWholeOrReported)
{
    struct Case {
        const char *value;  // null: unset
        int32_t result;
        size_t length;
    };
    const std::string at_limit = "AMERICAN_AMERICA." + std::string(255 - 17, 'X');
    const std::string over = at_limit + "Y";
    const Case cases[] = {{nullptr, 0, 0}, {"AMERICAN_AMERICA.UTF8", 1, 21}, {at_limit.c_str(), 1, 255},
                          {over.c_str(), -1, 0}};
    for (const Case &c : cases) {
        if (c.value)
            setenv("USER_NLS_LANG", c.value, 1);
        else
            unsetenv("USER_NLS_LANG");
        char out[256];
        clear_pending();
        EXPECT_EQ(shell_language_setting(rc, out), c.result) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(std::strlen(out), c.length);
        EXPECT_FALSE(pending());
        const std::vector<std::string> said = drain();
        EXPECT_EQ(said.size(), c.result < 0 ? 1u : 0u);
        if (c.result < 0 && !said.empty()) {
            EXPECT_NE(said[0].find("3024"), std::string::npos) << said[0];
            EXPECT_NE(said[0].find("USER_NLS_LANG"), std::string::npos) << said[0];
        }
    }
    unsetenv("USER_NLS_LANG");
    clear_pending();
}

// The formatter's warning is a question while the shell is up: Cancel stops the run with 99.
TEST_F(WindowLists, TheFormattersWarningAsksThroughTheShell)
{
    win_script_dialog_answer(4);
    EXPECT_EQ(fmt_warn_or_ask_cancel(rc, 1305, "F_1"), 99);
    win_script_dialog_answer(1);
    EXPECT_EQ(fmt_warn_or_ask_cancel(rc, 1305, "F_1"), 0);
    drain();
    shell_record_destroy(rc);
    EXPECT_EQ(rc->shell_warning, nullptr);
    EXPECT_EQ(fmt_warn_or_ask_cancel(rc, 1305, "F_1"), 0);
    const std::vector<std::string> said = drain();
    ASSERT_EQ(said.size(), 1u) << "without the shell the warning is reported";
    EXPECT_NE(said[0].find("1305"), std::string::npos);
    ASSERT_NE(shell_record_create(rc), nullptr);
}

}  // namespace
