// A layout object's property window in the shell, headless: a double click on a field of the
// sample report's layout opens the field's page, filled from the field; a widow count out of
// range is refused with the window left open, an accepted one is stored; a repeating frame's
// page shows its group and leaves an unlimited records-per-page item empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "../../../ui/shell/tests/shell_fixture.h"
#include "class_slots.h"
#include "definition.h"
#include "definition_store.h"
#include "dialog_items.h"
#include "dmd_dialogs.h"
#include "kolvane.h"
#include "layout_editor.h"
#include "temporary_folder.h"
#include "win.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

void pump(ut_context *tk)
{
    for (int round = 0; round < 20; ++round) {
        win_msg msg{};
        while (win_peek(&msg, 0, 0, 1))
            win_dispatch(&msg);
        for (int list = 0; list < UIEQ_LISTS; ++list)
            while (uiezDispatchFirst(tk, list)) {
            }
    }
}

struct PropertyWindow : ::testing::Test {
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    TemporaryFolder folder{"property-window"};
    defhandle *module = nullptr;
    shell_document_record *document = nullptr;
    lay_editor *editor = nullptr;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
        module = defmod_read_text_file(rc, tk, QUENDAL_SAMPLES "/demo.rex", folder.str().c_str());
        ASSERT_NE(module, nullptr);
        rc->current_module = module;
        document = shell_document_create(rc, module, "demo");
        ASSERT_NE(document, nullptr);
        shell_set_current_document(rc, document);
        rc->ui_shell->editor_opener = lay_editor_opener;
        rc->ui_shell->listeners = shell_listeners_create(rc);
        menu_toggle_editor_window(rc, 307, 0);
        pump(tk);
        editor = static_cast<lay_editor *>(document->editor_words[1]);
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override
    {
        drain_run_messages(rc);
        if (document)
            shell_document_close(rc, document);
        rc->current_module = nullptr;
        if (module)
            defmod_free(rc, module);
        shell_listeners_destroy(rc, rc->ui_shell->listeners);
        rc->ui_shell->listeners = nullptr;
        stop_shell_run(rc, tk);
    }
    // The body's object whose definition has that kind and name.
    vg_object *object(int32_t kind, const char *name)
    {
        auto *g = reinterpret_cast<vg_group *>(editor->groups[LAY_REGION_BODY]);
        for (int32_t i = 0; i < g->count; ++i) {
            defhandle *d = lay_definition_of(editor, g->members[i]);
            auto *h = d ? static_cast<defobj_header *>(defmem_lock(rc, d)) : nullptr;
            if (!h)
                continue;
            const bool match = h->kind == kind && defmem_text(rc, h->name) == name;
            defmem_unlock(rc, d);
            if (match)
                return g->members[i];
        }
        return nullptr;
    }
    // A double click inside the object's top left corner, as the view hears it.
    void double_click(vg_object *o)
    {
        ui_event press{};
        press.word[0] = UIEV_BUTTON_DOWN;
        press.word[2] = uintptr_t(o->geometric.x * 96 / 8192 + 2);
        press.word[3] = uintptr_t(o->geometric.y * 96 / 8192 + 2);
        press.word[5] = 2;
        ui_view_attrs a{};
        a.mask = 0x1;
        ASSERT_EQ(uivwg(tk, editor->view, &a), 0);
        a.callback(tk, &press, a.user_data);
        pump(tk);
    }
    dlg_state *state_of(ui_window *dialog)
    {
        ui_window_attrs attrs{};
        attrs.mask = 0x2;
        EXPECT_EQ(uiwng(tk, dialog, &attrs), 0);
        return static_cast<dlg_state *>(static_cast<shell_window_event_record *>(attrs.user_data)->close_data);
    }
    ui_view *item(dlg_state *d, int32_t number)
    {
        return dmd_item_named(tk, d->content, std::to_string(number).c_str());
    }
    std::string text(dlg_state *d, int32_t number)
    {
        char *t = item_field_get_text(rc, item(d, number));
        std::string s = t ? t : "";
        fe_free_string(rc, &t);
        return s;
    }
    std::string label(dlg_state *d, int32_t number)
    {
        char *t = item_label_get(rc, item(d, number));
        std::string s = t ? t : "";
        fe_free_string(rc, &t);
        return s;
    }
    // A press on the item, through the callback its window gave it.
    void press(dlg_state *d, int32_t number)
    {
        ui_view *button = item(d, number);
        ASSERT_NE(button, nullptr) << number;
        ui_event event{};
        event.word[0] = UIEV_BUTTON_PRESSED;
        event.word[1] = reinterpret_cast<uintptr_t>(button);
        ui_view_attrs a{};
        a.mask = 0x1;
        ASSERT_EQ(uivwg(tk, button, &a), 0);
        a.callback(tk, &event, a.user_data);
        pump(tk);
    }
    std::string comment_of(defhandle *object)
    {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
        defhandle *comment = h->comment;
        defmem_unlock(rc, object);
        if (!comment)
            return "(none)";
        auto *t = static_cast<defobj_text *>(defmem_lock(rc, comment));
        std::string s = t->text ? defmem_text(rc, t->text) : "";
        defmem_unlock(rc, comment);
        return s;
    }
};

TEST_F(PropertyWindow, ADoubleClickedFieldOpensItsPageWhoseOkStoresTheWidowCount)
{
    vg_object *o = object(DEFK_FIELD, "F_EMP_NAME");
    ASSERT_NE(o, nullptr);
    defhandle *field = lay_definition_of(editor, o);
    double_click(o);
    ui_window *window = shell_find_window(rc, 4, field);
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *d = state_of(window);
    EXPECT_EQ(text(d, 0), "F_EMP_NAME");
    EXPECT_EQ(text(d, 1), "") << "one widow line shows as nothing";
    char *source = item_poplist_get_text(rc, item(d, 3));
    EXPECT_EQ(std::string(source ? source : ""), "EMP_NAME");
    fe_free_string(rc, &source);
    EXPECT_EQ(label(d, 201), "CHAR");
    EXPECT_FALSE(item_is_enabled(tk, item(d, 4))) << "a character source has no masks";
    // Asking again raises the window: no second one.
    double_click(o);
    EXPECT_EQ(shell_find_window(rc, 4, field), window);

    item_field_set_text(rc, item(d, 1), "40000");
    press(d, 104);
    ASSERT_EQ(shell_find_window(rc, 4, field), window) << "40000 widow lines are refused";
    int16_t widows = 0;
    ASSERT_EQ(dlg_get_object_property(rc, field, 23, &widows), 1);
    EXPECT_EQ(widows, 1);
    item_field_set_text(rc, item(d, 1), "3");
    press(d, 104);
    EXPECT_EQ(shell_find_window(rc, 4, field), nullptr);
    ASSERT_EQ(dlg_get_object_property(rc, field, 23, &widows), 1);
    EXPECT_EQ(widows, 3);
}

TEST_F(PropertyWindow, ARepeatingFramesPageShowsItsGroupAndNoRecordLimit)
{
    vg_object *o = object(DEFK_FRAME, "R_EMP");
    ASSERT_NE(o, nullptr);
    defhandle *frame = lay_definition_of(editor, o);
    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *d = state_of(shell_find_window(rc, 4, frame));
    EXPECT_EQ(text(d, 0), "R_EMP");
    char *group = item_poplist_get_text(rc, item(d, 6));
    EXPECT_EQ(std::string(group ? group : ""), "G_EMP");
    fe_free_string(rc, &group);
    EXPECT_EQ(text(d, 4), "") << "no records-per-page limit";
    EXPECT_EQ(label(d, 203), "Inch");
    press(d, 103);
    EXPECT_EQ(shell_find_window(rc, 4, frame), nullptr);
}

// A number field's page shows its mask among the report's number masks, and a character source
// chosen for it offers none.
TEST_F(PropertyWindow, AFieldsMaskListHoldsTheReportsNumberMasks)
{
    vg_object *o = object(DEFK_FIELD, "F_SALARY");
    ASSERT_NE(o, nullptr);
    defhandle *field = lay_definition_of(editor, o);
    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr);
    dlg_state *d = state_of(shell_find_window(rc, 4, field));
    EXPECT_EQ(label(d, 201), "NUMBER");
    char *mask = item_poplist_get_text(rc, item(d, 4));
    EXPECT_EQ(std::string(mask ? mask : ""), "9,990.00");
    fe_free_string(rc, &mask);
    char **texts = nullptr;
    int32_t count = 0;
    item_poplist_get_list(rc, item(d, 4), &texts, &count);
    std::vector<std::string> masks;
    for (int32_t i = 0; i < count; ++i) {
        masks.push_back(texts[i] ? texts[i] : "");
        rmem_free(rc, texts[i]);
    }
    rmem_free(rc, texts);
    EXPECT_NE(std::find(masks.begin(), masks.end(), "9,999,999,990.00"), masks.end()) << ::testing::PrintToString(masks);
    EXPECT_TRUE(item_is_enabled(tk, item(d, 4)));
    press(d, 103);
}

// The group a repeating frame's page chose goes while the page is open: the list is made again
// without it, and OK refuses the frame's group (650) with the window left open. A rename of the
// frame elsewhere shows in the page's name.
TEST_F(PropertyWindow, AnOpenPageFollowsTheReportUnderIt)
{
    vg_object *o = object(DEFK_FRAME, "R_EMP");
    ASSERT_NE(o, nullptr);
    defhandle *frame = lay_definition_of(editor, o);
    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr);
    dlg_state *d = state_of(shell_find_window(rc, 4, frame));
    defhandle *group = defobj_find_by_name(rc, module, DEFK_GROUP, "G_EMP");
    ASSERT_NE(group, nullptr);
    auto groups_listed = [&] {
        char **texts = nullptr;
        int32_t count = 0;
        item_poplist_get_list(rc, item(d, 6), &texts, &count);
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i) {
            out.push_back(texts[i] ? texts[i] : "");
            rmem_free(rc, texts[i]);
        }
        rmem_free(rc, texts);
        return out;
    };
    const std::vector<std::string> before = groups_listed();
    ASSERT_NE(std::find(before.begin(), before.end(), "G_EMP"), before.end());
    static_cast<defobj_header *>(defmem_lock(rc, group))->state |= DEFS_DETACHED;
    defmem_unlock(rc, group);
    shell_listeners_fire(rc, rc->ui_shell->listeners, DEFK_GROUP, group);
    const std::vector<std::string> now = groups_listed();
    EXPECT_EQ(std::find(now.begin(), now.end(), "G_EMP"), now.end());
    press(d, 104);
    EXPECT_NE(shell_find_window(rc, 4, frame), nullptr) << "the group that went is refused";
    static_cast<defobj_header *>(defmem_lock(rc, group))->state &= ~DEFS_DETACHED;
    defmem_unlock(rc, group);

    auto *h = static_cast<defobj_header *>(defmem_lock(rc, frame));
    deflist_rename_entry(rc, defobj_get_child_list(rc, module, 4), h->name_entry, "R_EMPLOYEES");
    defobj_move_attachment(rc, h->name_entry, frame);
    defmem_unlock(rc, frame);
    shell_listeners_fire_arg(rc, rc->ui_shell->listeners, DEFK_FRAME, frame, 1317);
    EXPECT_EQ(text(d, 0), "R_EMPLOYEES");
    press(d, 103);
    EXPECT_EQ(shell_find_window(rc, 4, frame), nullptr);
    // The page's listeners went with it.
    shell_listeners_fire(rc, rc->ui_shell->listeners, DEFK_GROUP, group);
}

// The page's Comment button opens the field's comment window; OK keeps the text typed, and an
// emptied text leaves the field without a comment. Printer Codes stores both codes.
TEST_F(PropertyWindow, TheCommentAndPrinterCodesButtonsOpenTheirWindows)
{
    vg_object *o = object(DEFK_FIELD, "F_EMP_NAME");
    ASSERT_NE(o, nullptr);
    defhandle *field = lay_definition_of(editor, o);
    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr);
    dlg_state *page = state_of(shell_find_window(rc, 4, field));
    press(page, 106);
    ui_window *window = shell_find_window(rc, 3, field);
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *comment = state_of(window);
    item_text_set(rc, item(comment, 0), "  The employee's name  ");
    press(comment, 102);
    EXPECT_EQ(comment_of(field), "The employee's name");
    press(comment, 101);
    EXPECT_EQ(shell_find_window(rc, 3, field), nullptr);
    press(page, 106);
    comment = state_of(shell_find_window(rc, 3, field));
    char *shown = item_text_get(rc, item(comment, 0));
    EXPECT_EQ(std::string(shown ? shown : ""), "The employee's name");
    fe_free_string(rc, &shown);
    item_text_set(rc, item(comment, 0), "");
    press(comment, 101);
    EXPECT_EQ(comment_of(field), "(none)");

    press(page, 102);
    ui_window *codes = shell_find_window(rc, 6, field);
    ASSERT_NE(codes, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *pair = state_of(codes);
    item_field_set_text(rc, item(pair, 0), "&bold");
    item_field_set_text(rc, item(pair, 1), "&plain");
    press(pair, 101);
    EXPECT_EQ(shell_find_window(rc, 6, field), nullptr);
    for (const auto &[number, expected] : {std::pair<int32_t, const char *>{20, "&bold"}, {21, "&plain"}}) {
        char *value = nullptr;
        ASSERT_EQ(dlg_get_object_property(rc, field, number, &value), 1);
        EXPECT_EQ(std::string(value ? value : ""), expected);
        rmem_free(rc, value);
    }
    press(page, 103);
}

}  // namespace
