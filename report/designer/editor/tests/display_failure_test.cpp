// The parameter form display built while allocations, window creations and drawing surfaces
// fail one after another: every attempt either shows the display or fails with its error shown
// and no display left, and what a failed or a closed display made is freed (the sanitizer's
// leak check at the program's end holds every attempt to that).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../ui/shell/tests/shell_fixture.h"
#include "definition.h"
#include "designer_commands.h"
#include "refusing_new.h"
#include "report_editor.h"
#include "rem_ui.h"
#include "win.h"
#include "win_dc.h"
#include "ymbmenu.h"

namespace {

class DisplayFailures : public ::testing::Test {
protected:
    run_context *rc = nullptr;
    ut_context *tk = nullptr;

    void SetUp() override
    {
        std::vector<std::string> args{"designer"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_DESIGN, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc),
                  1);
        tk = static_cast<ut_context *>(rc->store_context);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(tk, nullptr), 0);
        ASSERT_EQ(uiwsst(tk, nullptr), 0);
        rem_startup start{};
        ASSERT_EQ(remsu(tk, &start), 0);
        ASSERT_NE(shell_record_create(rc), nullptr);
        rc->ui_shell->editor_opener = designer_editor_opener;
        rc->ui_shell->designer_command = designer_command_handler;
    }
    void TearDown() override
    {
        shell_record *shell = rc->ui_shell;
        while (shell && calpnitems(rc->ca, shell->documents) > 0) {
            shell_set_current_document(rc,
                                       reinterpret_cast<shell_document_record *>(calplast(rc->ca, shell->documents)));
            ASSERT_EQ(doc_close_report(rc, 0), 1);
        }
        rc->current_module = nullptr;
        stop_shell_run(rc, tk);
    }
    void drain_events()
    {
        int quit = 0;
        uiwsrnb(tk, &quit);
    }
    // One attempt: the display either opens, and goes again with its window, or fails and
    // leaves nothing of itself.
    void attempt(shell_document_record *d, const std::string &what)
    {
        const int32_t status = pform_open_editor_display(rc, d);
        grant_all_allocations();
        win_refuse_creations(0);
        win_dc_refuse_after(-1);
        pform_editor *e = pform_editor_of(d);
        if (status != 0) {
            EXPECT_EQ(e, nullptr) << what << ": a failed display stays";
            EXPECT_EQ(shell_find_window(rc, PFORM_WINDOW, nullptr), nullptr) << what;
            EXPECT_FALSE(drain_run_messages(rc).empty()) << what << ": the failure is shown";
        } else {
            ASSERT_NE(e, nullptr) << what;
            EXPECT_EQ(uiwnd(tk, e->window), 0) << what;
        }
        drain_events();
        EXPECT_EQ(pform_editor_of(d), nullptr) << what << ": the window took its display with it";
        EXPECT_EQ(d->editor_state[2], nullptr) << what;
        drain_run_messages(rc);
        rc->pending_flags = 0;
    }
};

TEST_F(DisplayFailures, EachFailureWhileTheDisplayIsBuiltLeavesNothingOnceItsWindowIsGone)
{
    ASSERT_EQ(menu_dispatch(rc, 150, nullptr), 1);
    shell_document_record *d = rc->ui_shell->current;
    ASSERT_NE(d, nullptr);
    // A form with a field and a boilerplate text, so that building the objects allocates too.
    defhandle *field = pform_create_named_object(rc, DEFK_FIELD, "PF_", 5);
    ASSERT_NE(field, nullptr);
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, field));
    h->x = 8192;
    h->y = 8192;
    h->wd = 16384;
    h->ht = 2165;
    defmem_unlock(rc, field);
    drain_run_messages(rc);

    // Once shown and closed first, so that the resource file and the fonts are open.
    ASSERT_EQ(pform_open_editor_display(rc, d), 0);
    ASSERT_EQ(uiwnd(tk, pform_editor_of(d)->window), 0);
    drain_events();
    drain_run_messages(rc);

    int opened = 0, failed = 0;
    for (long n = 0;; ++n) {
        refuse_one_nothrow_allocation_after(n);
        const int32_t status = pform_open_editor_display(rc, d);
        const bool refused = allocation_was_refused();
        grant_all_allocations();
        pform_editor *e = pform_editor_of(d);
        if (status != 0) {
            ++failed;
            EXPECT_EQ(e, nullptr) << "allocation " << n;
            EXPECT_EQ(shell_find_window(rc, PFORM_WINDOW, nullptr), nullptr) << "allocation " << n;
        } else if (e) {
            ++opened;
            EXPECT_EQ(uiwnd(tk, e->window), 0);
        }
        drain_events();
        EXPECT_EQ(pform_editor_of(d), nullptr) << "allocation " << n;
        drain_run_messages(rc);
        rc->pending_flags = 0;
        if (!refused)
            break;
        ASSERT_LT(n, 100000) << "the display never opened";
    }
    EXPECT_GT(failed, 0);
    EXPECT_GE(opened, 1);

    // The toolkit's window and drawing surface creations refused in turn.
    for (int n = 1; n <= 4; ++n) {
        win_refuse_creations(n);
        attempt(d, "window creation " + std::to_string(n));
    }
    for (int n = 0; n <= 8; ++n) {
        win_dc_refuse_after(n);
        attempt(d, "drawing surface " + std::to_string(n));
    }
    // And after all of it the display opens as ever.
    ASSERT_EQ(pform_open_editor_display(rc, d), 0) << ::testing::PrintToString(drain_run_messages(rc));
    ASSERT_NE(pform_editor_of(d), nullptr);
}

}  // namespace
