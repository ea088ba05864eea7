// The message window on a headless toolkit, loaded from the environment's resource file: the
// compile messages of real failed compiles in its pane, the reuse of hidden windows by variant,
// what a hide forgets, and a chosen unit opening the program-unit editor.
#include "deu.h"
#include "deue.h"
#include "ui_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Opens, hides and destroys message windows and checks what each step leaves behind. The fixture
// builds a host and hands its toolkit, context and ui to the tests, which find windows again by
// name through count. Requests carry a mask that says which fields are set or asked for, and the
// same struct serves opening and reading back.
class MessageWindow : public testing::Test {
protected:
    // Members are initialised in declaration order, so the variable is set before host is built.
    // The comma makes the result true whatever setenv returns.
    bool directory_set = (setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1), true);
    UiHost host{nullptr, nullptr};
    ut_context *t = host.toolkit;
    ca_context *c = host.c;
    deu_context *ui = host.ui;

    // The compile result is not checked, because the source passed in is meant to fail. Clearing
    // the errors afterwards keeps them out of a later caxercode.
    dep_progunit *compiled(const std::string &source)
    {
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(source.c_str());
        r.main_length = uint32_t(source.size());
        dep_progunit *u = deppucreate(c, host.model->session, &r);
        EXPECT_NE(u, nullptr);
        deppucompile(c, u);
        caxerclear(c);
        return u;
    }
    int count(const char *name)
    {
        int32_t position = 0, n = 0;
        // Flag 0 starts the walk and 1 continues it, with position carrying the place between
        // calls.
        for (ui_window *x = deucxwtraverse(ui, name, 0, &position); x; x = deucxwtraverse(ui, name, 1, &position))
            ++n;
        return n;
    }
};

TEST_F(MessageWindow, AShownWindowIsNeverReusedAndAHiddenOneIsByItsVariant)
{
    ASSERT_NE(ui, nullptr);
    ui_window *first = deubwopen(ui, nullptr);
    ASSERT_NE(first, nullptr) << std::hex << caxercode(c);
    ui_window *second = deubwopen(ui, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    ASSERT_EQ(deubwhide(t, first), 0u);
    EXPECT_EQ(deubwopen(ui, nullptr), first);
    EXPECT_EQ(count("deubw"), 2);
    // A modal request finds and loads only the modal variant.
    ASSERT_EQ(deubwhide(t, first), 0u);
    deubw_request modal{};
    modal.mask = 0x200;
    modal.modal = 1;
    // first is hidden at this point and so free for reuse, yet a modal request must still get
    // another window.
    ui_window *m = deubwopen(ui, &modal);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m, first);
    EXPECT_EQ(count("deubw_modal"), 1);
    deubw_request got{};
    got.mask = 0x200;
    ASSERT_EQ(deubwget(t, m, &got), 0u);
    EXPECT_EQ(got.modal, 1u);
    for (ui_window *w : {first, second, m})
        EXPECT_EQ(deubwdestroy(t, w), 0u);
    EXPECT_EQ(count("deubw") + count("deubw_modal"), 0);
}

TEST_F(MessageWindow, AHideForgetsTheUnitsAndTitlesAndAChosenUnitOpensTheEditor)
{
    ASSERT_NE(ui, nullptr);
    dep_progunit *bad = compiled("PROCEDURE bad IS\nBEGIN\n  x := 1;\n  y := 2;\n  z := 3;\nEND;");
    ca_list *units = calpcreate(c, 0, nullptr);
    calpinsert(c, units, -2, reinterpret_cast<uintptr_t>(bad));
    std::string title = "Messages of BAD";
    deubw_request r{};
    r.mask = 0x8 | 0x2000;
    r.units = units;
    r.title = const_cast<char *>(title.c_str());
    r.title_length = uint32_t(title.size());
    ui_window *w = deubwopen(ui, &r);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    deubw_request got{};
    got.mask = 0x8 | 0x2000 | 0x100;
    ASSERT_EQ(deubwget(t, w, &got), 0u);
    EXPECT_NE(got.units, nullptr);
    EXPECT_EQ(got.units ? calpnitems(c, got.units) : 0, 1);
    EXPECT_EQ(std::string(got.title ? got.title : ""), title);
    EXPECT_EQ(got.shown, 1u);
    // The title read back belongs to the caller and goes back through the context's allocator. The
    // units list read back is not freed here.
    c->free(c, got.title);
    // The unit's header chosen: the program-unit editor opens on the unit.
    ASSERT_EQ(deubwmsgselect(t, w, bad, nullptr), 0u);
    ASSERT_EQ(deubwcurrentmsg(t, w), 0u) << std::hex << caxercode(c);
    EXPECT_EQ(count("deupw"), 1);
    ASSERT_EQ(deubwhide(t, w), 0u);
    // Starting from an empty request drops the title pointer that was just freed.
    got = deubw_request{};
    got.mask = 0x8 | 0x2000 | 0x100;
    ASSERT_EQ(deubwget(t, w, &got), 0u);
    EXPECT_EQ(got.units, nullptr);
    EXPECT_EQ(got.title, nullptr);
    EXPECT_EQ(got.shown, 0u);
    EXPECT_EQ(deubwdestroy(t, w), 0u);
    calpdestroy(c, units);
}

}  // namespace
