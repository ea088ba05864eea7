// The parameter form on an X display (a private Xvfb), used by real input: xdotool types a bad
// value into a field and presses the run button, which stops there and keeps the window open;
// the value mended, the second press stores it and ends the window's run. Page Down pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "definition.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "rem.h"
#include "paramform.h"
#include "run_command.h"
#include "run_context.h"
#include "runctl.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

namespace {

// Runs while the program's statics are initialised, ahead of the tests; the constant exists to
// make the call possible at namespace scope. The last argument, 0, keeps a value the environment
// already has.
const int kInstalledHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

// Turns a point inside a view into screen coordinates, written as the "x y" pair that xdotool's
// mousemove takes.
std::string screen_point(ut_context *tk, ui_view *view, int16_t x, int16_t y)
{
    ui_point at{x, y}, screen{};
    uivwtd(tk, view, &at, &screen);
    return std::to_string(screen.x) + " " + std::to_string(screen.y);
}

// The shell step that waits until the form's loop has dealt with what was sent to it.
std::string idle()
{
    // The quotes keep the path one word where the scripts assign it to `I`.
    return std::string("'") + QUENDAL_WAIT_IDLE + "'";
}

}  // namespace

// The window's loop runs on the test's own thread while a second thread plays the person at the
// keyboard. The outcome is read once both are done: the message of the refused press, the accepted
// flag and the stored value.
TEST(FormOnADisplay, TypedValueReachesTheRunAndABadOneKeepsTheFormOpen)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"pform-display"};
    setenv("TARVEX25_TMP", folder.str().c_str(), 1);
    std::vector<std::string> args = {"brisolt", "report=a"};
    // These pointers lead into the strings of `args`, which must stay unchanged as long as they
    // are in use.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    run_context *rc = nullptr;
    // Success is 1 here, while the toolkit calls below report it as 0.
    ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc), 1);
    auto *tk = static_cast<ut_context *>(rc->store_context);
    // Application, windows, then `remsu`: each start has to succeed before the next, and the end
    // of the test undoes them in reverse.
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(tk, nullptr), 0);
    ASSERT_EQ(uiwsst(tk, nullptr), 0);
    rem_startup start{};
    ASSERT_EQ(remsu(tk, &start), 0);
    defhandle *module = defmod_new(rc, "FORM", 1);
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    defhandle *number = nullptr;
    defobj_create(rc, module, DEFK_COLUMN, &number);
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, number));
    c->source = 3;
    c->h.name = defmem_strdup(rc, "P_NUMBER");
    c->data_type = 1;
    c->width = 6;
    // Taken while the record is locked; the field made below names its parameter by this id.
    const uint32_t id = c->h.item_id;
    defmem_unlock(rc, number);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, m->param_form));
    form->form_wid = 8192 * 4;
    form->form_hgt = 8192 * 2;
    defhandle *field = nullptr;
    defobj_create(rc, module, DEFK_FIELD, &field);
    auto *o = static_cast<defobj_header *>(defmem_lock(rc, field));
    // The field spans 2000 to 18384 across and 1000 to 3165 down, inside the form's 32768 by
    // 16384.
    o->x = 2000;
    o->y = 1000;
    o->wd = 16384;
    o->ht = 2165;
    defobj_stored_int_set(rc, o, "SOURCE_ID", id);
    defmem_unlock(rc, field);
    // The field goes into two lists of the form: the one for its kind and the one for all objects.
    calpinsert(rc->ca, form->lists[DEFFORM_FIELDS], -2, reinterpret_cast<uintptr_t>(field));
    calpinsert(rc->ca, form->lists[DEFFORM_ALL], -2, reinterpret_cast<uintptr_t>(field));
    // The form is unlocked first because its handle is read through `m`, which is good just while
    // the module is locked.
    defmem_unlock(rc, m->param_form);
    defmem_unlock(rc, module);
    // Has to follow the creation of P_NUMBER, so that the list includes it when the form opens.
    run_param_build_list(rc, module);

    pform_record *f = pform_run(rc, 0);
    ASSERT_NE(f, nullptr);
    // Both points are worked out before the window's loop starts, while the form is open and this
    // thread is free.
    const std::string in_field = screen_point(tk, f->fields[0].item, 20, 10);
    const std::string run_button = screen_point(tk, f->buttons[2], 40, 12);
    // `uiwnru` holds this thread until the window's run ends, so the input has to come from
    // another. Capturing by reference works because the thread is joined before these locals go.
    std::thread person([&] {
        // The window is found by its title, with 20 seconds to appear. The first press meets "4x";
        // then End and BackSpace leave "4", and typing 2 makes "42" for the second press. The idle
        // step between actions keeps a key or click from overtaking the one before. Nothing waits
        // after the last click, which ends the window's run.
        run_command("W=$(timeout 20 xdotool search --sync --onlyvisible --name '^" + std::string(msg_text(rc, 10045)) +
                    "$' 2>/dev/null | head -1); I=" + idle() + "; $I $W; xdotool mousemove --sync " + in_field +
                    " click 1; $I $W; xdotool type 4x; $I $W; xdotool mousemove --sync " + run_button +
                    " click 1; $I $W; xdotool mousemove --sync " + in_field +
                    " click 1; $I $W; xdotool key End BackSpace; xdotool type 2; $I $W; xdotool mousemove --sync " +
                    run_button + " click 1");
    });
    uiwnru(tk, f->window);
    person.join();
    std::string messages;
    // This test makes no message list itself, hence the check for null.
    for (int32_t i = 0; rc->message_list && i < calpnitems(rc->ca, rc->message_list); ++i)
        messages += reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i)) + std::string("\n");
    EXPECT_NE(messages.find("KVX-0546"), std::string::npos) << "the bad value stopped the run button: " << messages;
    EXPECT_EQ(f->accepted, 1);
    const char *stored = run_param_get(rc, module, "P_NUMBER");
    EXPECT_STREQ(stored ? stored : "<none>", "42");
    // The form closes while the toolkit is still up, and `current_module` is cleared before its
    // module is freed. `run_cleanup` comes last, since the calls above it still need `rc` and the
    // toolkit context taken from it.
    pform_close(rc, f);
    rc->current_module = nullptr;
    run_param_free_lists(rc);
    defmod_free(rc, module);
    remsd(tk);
    EXPECT_EQ(uiwssh(tk), 0);
    EXPECT_EQ(uiapsh(tk), 0);
    run_cleanup(rc, nullptr, 0);
}

// Page Down typed into a field of a two-page form shows the second page and maps its field.
TEST(FormOnADisplay, PageDownTurnsToTheNextPage)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"pform-pages"};
    setenv("TARVEX25_TMP", folder.str().c_str(), 1);
    std::vector<std::string> args = {"brisolt", "report=a"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    run_context *rc = nullptr;
    ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc), 1);
    auto *tk = static_cast<ut_context *>(rc->store_context);
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(tk, nullptr), 0);
    ASSERT_EQ(uiwsst(tk, nullptr), 0);
    rem_startup start{};
    ASSERT_EQ(remsu(tk, &start), 0);
    defhandle *module = defmod_new(rc, "PAGES", 1);
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, m->param_form));
    form->form_wid = 8192 * 4;
    // With pages 8192 high, the second one begins at y 8192.
    form->form_hgt = 8192;
    form->page_tot = 2;
    // The second page's field shows a parameter of its own: no two fields may show one.
    defhandle *note = nullptr;
    defobj_create(rc, module, DEFK_COLUMN, &note);
    auto *column = static_cast<defobj_column *>(defmem_lock(rc, note));
    column->source = 3;
    column->h.name = defmem_strdup(rc, "P_NOTE");
    column->width = 20;
    const uint32_t note_id = column->h.item_id;
    defmem_unlock(rc, note);
    // y 1000 falls on page 1, and 9192 is 1000 below the top of page 2.
    for (int32_t y : {1000, 8192 + 1000}) {
        defhandle *field = nullptr;
        defobj_create(rc, module, DEFK_FIELD, &field);
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, field));
        o->x = 2000;
        o->y = y;
        o->wd = 16384;
        o->ht = 2165;
        defobj_stored_int_set(rc, o, "SOURCE_ID", y == 1000 ? 98 : note_id);  // DESNAME, then P_NOTE
        defmem_unlock(rc, field);
        calpinsert(rc->ca, form->lists[DEFFORM_FIELDS], -2, reinterpret_cast<uintptr_t>(field));
        calpinsert(rc->ca, form->lists[DEFFORM_ALL], -2, reinterpret_cast<uintptr_t>(field));
    }
    defmem_unlock(rc, m->param_form);
    defmem_unlock(rc, module);
    run_param_build_list(rc, module);

    pform_record *f = pform_run(rc, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->page_count, 2);
    EXPECT_EQ(f->fields[1].page, 2);
    const std::string in_field = screen_point(tk, f->fields[0].item, 20, 10);
    const std::string cancel = screen_point(tk, f->buttons[3], 40, 12);
    const std::string title = msg_text(rc, 10045);
    // The strings are captured by value, the title among them, so this thread does not use `rc`.
    // The click puts the focus in the first field, and Next is the X name of the Page Down key.
    std::thread person([in_field, cancel, title] {
        run_command("W=$(timeout 20 xdotool search --sync --onlyvisible --name '^" + title +
                    "$' 2>/dev/null | head -1); I=" + idle() + "; $I $W; xdotool mousemove --sync " + in_field +
                    " click 1; $I $W; xdotool key Next; $I $W; xdotool mousemove --sync " + cancel + " click 1");
    });
    uiwnru(tk, f->window);
    person.join();
    // Cancel leaves the page where Page Down put it.
    EXPECT_EQ(f->current_page, 2);
    // Cancel ends the window's run as the run button does; this flag tells the two apart.
    EXPECT_EQ(f->accepted, 0);
    pform_close(rc, f);
    rc->current_module = nullptr;
    run_param_free_lists(rc);
    defmod_free(rc, module);
    remsd(tk);
    EXPECT_EQ(uiwssh(tk), 0);
    EXPECT_EQ(uiapsh(tk), 0);
    run_cleanup(rc, nullptr, 0);
}
