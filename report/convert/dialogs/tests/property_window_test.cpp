// A layout object's property window in the shell, headless: a double click on a field of the
// sample report's layout opens the field's page, filled from the field; a widow count out of
// range is refused with the window left open, an accepted one is stored; a repeating frame's
// page shows its group and leaves an unlimited records-per-page item empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <tuple>
#include <cstring>
#include <vector>
#include <string>

#include "../../../ui/shell/tests/ruler_events.h"
#include "../../../ui/shell/tests/shell_fixture.h"
#include "bridge.h"
#include "class_slots.h"
#include "converter.h"
#include "definition.h"
#include "definition_store.h"
#include "dialog_items.h"
#include "dmd_dialogs.h"
#include "kolvane.h"
#include "kolvane_dialogs.h"
#include "layout_editor.h"
#include "temporary_folder.h"
#include "vgi_document.h"
#include "win.h"
#include "win_dialogs.h"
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
        module = defmod_read_text_file(rc, tk, report_path().c_str(), folder.str().c_str());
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
        // The language session the program-unit editor started.
        pue_release_language_ui(rc);
        qro_bridge_destroy(rc);
        stop_shell_run(rc, tk);
    }
    // The report the window is tried on.
    virtual std::string report_path() { return std::string(QUENDAL_SAMPLES) + "/demo.rex"; }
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

// A comment applied to a layout object tells the layout window's rulers where the object lies:
// its outer box in the four words of 32769, once for each Apply or OK of the comment window and
// for the page's own comment item.
TEST_F(PropertyWindow, TheRulersHearWhereAnObjectLiesWhenItsCommentIsApplied)
{
    vg_object *o = object(DEFK_FIELD, "F_EMP_NAME");
    ASSERT_NE(o, nullptr);
    defhandle *field = lay_definition_of(editor, o);
    ASSERT_NE(editor->pane, nullptr);
    ruler_boxes_heard heard;
    ASSERT_NO_FATAL_FAILURE(heard.listen(tk, editor->pane->horizontal_ruler, editor->pane->vertical_ruler));
    auto expect_heard = [&](size_t times, const char *after) {
        const std::array<int64_t, 4> box{o->drawn.x, o->drawn.y, o->drawn.width, o->drawn.height};
        for (const ruler_boxes_heard::ruler &h : heard.rulers) {
            ASSERT_EQ(h.boxes.size(), times) << after;
            EXPECT_EQ(h.boxes.back(), box) << after;
        }
    };
    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *page = state_of(shell_find_window(rc, 4, field));
    press(page, 106);
    ui_window *window = shell_find_window(rc, 3, field);
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *comment = state_of(window);
    item_text_set(rc, item(comment, 0), "The employee's name");
    press(comment, 102);
    expect_heard(1, "Apply");
    press(comment, 101);
    expect_heard(2, "OK");
    item_text_set(rc, item(page, 30), "Shown in full");
    press(page, 104);
    EXPECT_EQ(comment_of(field), "Shown in full");
    expect_heard(3, "the page's OK");
}

// The page's own items 30, 20 and 21 hold the comment and the printer codes: they open with the
// object's texts, OK stores what was typed (trimmed), and the page opened again shows it; an
// emptied comment applied leaves the object without one. A refused OK stores none of them.
TEST_F(PropertyWindow, TheCommentAndPrinterCodeItemsOfThePageAreStoredWithIt)
{
    vg_object *o = object(DEFK_FIELD, "F_EMP_NAME");
    ASSERT_NE(o, nullptr);
    defhandle *field = lay_definition_of(editor, o);
    auto code = [&](int32_t number) {
        char *value = nullptr;
        EXPECT_EQ(dlg_get_object_property(rc, field, number, &value), 1);
        std::string out = value ? value : "";
        rmem_free(rc, value);
        return out;
    };
    auto shown = [&](dlg_state *d, int32_t number) {
        char *t = number == 30 ? item_text_get(rc, item(d, number)) : item_field_get_text(rc, item(d, number));
        std::string out = t ? t : "";
        fe_free_string(rc, &t);
        return out;
    };
    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr);
    dlg_state *page = state_of(shell_find_window(rc, 4, field));
    for (int32_t number : {20, 21, 30})
        ASSERT_NE(item(page, number), nullptr) << number;
    EXPECT_EQ(shown(page, 30), "");
    item_text_set(rc, item(page, 30), "  Printed once per employee ");
    item_field_set_text(rc, item(page, 20), " &bold ");
    item_field_set_text(rc, item(page, 21), "&plain");
    press(page, 104);
    EXPECT_EQ(shell_find_window(rc, 4, field), nullptr);
    EXPECT_EQ(comment_of(field), "Printed once per employee");
    EXPECT_EQ(code(20), "&bold");
    EXPECT_EQ(code(21), "&plain");

    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr);
    page = state_of(shell_find_window(rc, 4, field));
    EXPECT_EQ(shown(page, 30), "Printed once per employee");
    EXPECT_EQ(shown(page, 20), "&bold");
    EXPECT_EQ(shown(page, 21), "&plain");
    item_text_set(rc, item(page, 30), "");
    press(page, 105);
    EXPECT_EQ(comment_of(field), "(none)");
    // A name that is no name refuses the page: the comment and codes typed stay unstored.
    item_field_set_text(rc, item(page, 0), "1 bad name");
    item_text_set(rc, item(page, 30), "not stored");
    item_field_set_text(rc, item(page, 21), "&other");
    press(page, 104);
    drain_run_messages(rc);
    EXPECT_NE(shell_find_window(rc, 4, field), nullptr);
    EXPECT_EQ(comment_of(field), "(none)");
    EXPECT_EQ(code(21), "&plain");
    press(page, 103);
}

// The field page's Page Numbering... opens the field's page numbering in a window of its own
// (asked again, it is raised): the flags, start and increment shown as stored and the report
// last in the frame list. A start of 40000 is refused with the window left open; 5, a flag
// cleared and a frame chosen are written by OK.
TEST_F(PropertyWindow, PageNumberingOpensItsWindowWhoseOkWritesTheSettings)
{
    vg_object *o = object(DEFK_FIELD, "F_EMP_NAME");
    ASSERT_NE(o, nullptr);
    defhandle *field = lay_definition_of(editor, o);
    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr);
    dlg_state *page = state_of(shell_find_window(rc, 4, field));
    press(page, 107);
    ui_window *window = shell_find_window(rc, 5, field);
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    press(page, 107);
    dlg_state *numbering = state_of(window);
    lh_frame_settings stored;
    ASSERT_EQ(lh_dialog_frame_settings(rc, field, &stored), 1);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(item_checkbox_get(rc, item(numbering, i)), stored.flags[i] ? 1 : 0) << i;
    EXPECT_EQ(text(numbering, 3), stored.start);
    EXPECT_EQ(text(numbering, 4), stored.increment);
    char *last = nullptr;
    {
        char **texts = nullptr;
        int32_t count = 0;
        item_poplist_get_list(rc, item(numbering, 5), &texts, &count);
        ASSERT_EQ(count, static_cast<int32_t>(stored.frames.size()));
        ASSERT_GE(count, 2) << "a frame that prints in a direction, and the report";
        last = rmem_strdup(rc, texts[count - 1]);
        for (int32_t i = 0; i < count; ++i)
            rmem_free(rc, texts[i]);
        rmem_free(rc, texts);
    }
    EXPECT_STREQ(last, "Report");
    rmem_free(rc, last);

    item_field_set_text(rc, item(numbering, 3), "40000");
    press(numbering, 101);
    drain_run_messages(rc);
    EXPECT_NE(shell_find_window(rc, 5, field), nullptr) << "the start is out of range";
    item_field_set_text(rc, item(numbering, 3), "5");
    item_checkbox_set(rc, item(numbering, 1), stored.flags[1] ? 0 : 1);
    item_poplist_set_index(rc, item(numbering, 5), 0);
    press(numbering, 101);
    EXPECT_EQ(shell_find_window(rc, 5, field), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    lh_frame_settings written;
    ASSERT_EQ(lh_dialog_frame_settings(rc, field, &written), 1);
    EXPECT_EQ(written.start, "5");
    EXPECT_EQ(written.flags[1], !stored.flags[1]);
    EXPECT_EQ(written.flags[0], stored.flags[0]);
    EXPECT_EQ(static_cast<uint32_t>(written.reset), stored.frame_ids[0]);
    press(page, 103);
}

// Format Trigger... on a field that has none: the program-unit editor opens on a new format
// trigger made for the field, item 100 names it, and asking again shows the same unit. When
// the trigger goes while the page is open, item 100 shows two blanks and the page forgets it.
TEST_F(PropertyWindow, TheFormatTriggerButtonEditsTheFieldsTriggerAndAGoneTriggerIsForgotten)
{
    vg_object *o = object(DEFK_FIELD, "F_EMP_NAME");
    ASSERT_NE(o, nullptr);
    defhandle *field = lay_definition_of(editor, o);
    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr);
    dlg_state *page = state_of(shell_find_window(rc, 4, field));
    EXPECT_EQ(label(page, 100), "  ");
    auto trigger = [&] {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, field));
        defhandle *unit = h->format_trigger;
        defmem_unlock(rc, field);
        return unit;
    };
    ASSERT_EQ(trigger(), nullptr);

    press(page, 101);
    defhandle *unit = trigger();
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    auto *u = static_cast<defobj_text *>(defmem_lock(rc, unit));
    EXPECT_EQ(u->type, DEFPU_FORMAT_TRIGGER);
    const std::string name = u->h.name ? defmem_text(rc, u->h.name) : "";
    const uintptr_t live = u->live;
    defmem_unlock(rc, unit);
    char *text = conv_program_unit_source(rc, reinterpret_cast<dep_progunit *>(live));
    const std::string source = text ? text : "";
    rmem_free(rc, text);
    EXPECT_NE(source.find("return"), std::string::npos) << source;
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(label(page, 100), name);
    ui_window *window = pue_find_editor_for_unit(rc, module, reinterpret_cast<dep_progunit *>(live));
    ASSERT_NE(window, nullptr);
    press(page, 101);
    EXPECT_EQ(trigger(), unit) << "the trigger the field has is shown, no second one made";
    EXPECT_EQ(pue_find_editor_for_unit(rc, module, reinterpret_cast<dep_progunit *>(live)), window);

    // Another change to the unit leaves the page as it is; its going does not.
    shell_listeners_fire(rc, rc->ui_shell->listeners, DEFK_PROGRAM_UNIT, unit);
    EXPECT_EQ(label(page, 100), name);
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, field));
    h->format_trigger = nullptr;
    defmem_unlock(rc, field);
    shell_listeners_fire(rc, rc->ui_shell->listeners, DEFK_PROGRAM_UNIT, unit);
    EXPECT_EQ(label(page, 100), "  ");
    press(page, 103);
}

}  // namespace

// The sample report with a chart of each department's jobs in its department frame: JOB (116)
// passed as a chart column, PAY (124) named as a parameter but not passed.
struct GraphicsDocumentGrid : PropertyWindow {
    std::string report_path() override
    {
        std::ifstream in(std::string(QUENDAL_SAMPLES) + "/demo.rex");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string objects =
            "DEFINE  GUQ2_ZB_DOCUMENT\nBEGIN\n   ITEMID = 921\n   NAME = <<\"D_JOBS\">>\n   TAG = 904\n"
            "   DISP_ORDER = 921\n   FORMATFLAG = 0\n   PRE_CODE = NULLP\n   POST_CODE = NULLP\n   X = 40000\n"
            "   Y = 4915\n   WD = 16000\n   HT = 2400\n   PAGE = 0\n   ZB_DNAME = <<\"chart.ogd\">>\n"
            "   ZB_QNAME = <<\"Q_JOBS\">>\n   ZB_SLOC = 1\n   GROUP_ID = 115\nEND\n\n";
        for (const auto &[column, type, name] : {std::tuple{116, 1, "JOB"}, std::tuple{124, 4, "PAY"}})
            objects += "DEFINE  GUQ2_ZBD_COLUMN_MAP\nBEGIN\n   ITEMID = 921\n   GUQ_COLID = " + std::to_string(column) +
                       "\n   ZB_COLTYPE = " + std::to_string(type) + "\n   ZB_COLNAME = <<\"" + name + "\">>\nEND\n\n";
        text.insert(text.find("DEFINE  GUQ2_BOILERPLATE"), objects);
        text.insert(text.find("DEFINE  GUQ2_DISPLAY_TAG"),
                    "DEFINE  GUQ2_DISPLAY_TAG\nBEGIN\n   ITEMID = 904\n   CM_TEXT = NULLP\n   CM_FILL = NULLP\n"
                    "   CM_BORD = NULLP\n   PENWID = 0\n   ADD_FLAGS = 0\n   TEXTPAT = 0\n   TEXTFORE = 0\n"
                    "   TEXTBACK = 0\n   LINEPAT = 255\n   LINEFORE = 0\n   LINEBACK = 1\n   FILLPAT = 255\n"
                    "   FILLFORE = 0\n   FILLBACK = 1\n   FONTFACE = 0\n   FONTSIZE = 0\n   FONTSTYLE = 0\n"
                    "   FONTWEIGHT = 0\n   CHARSET = 0\n   CHARWIDTH = 0\n   BASELINE = 0\n   KERNING = 0\n"
                    "   DASHSTYLE = 0\n   CAPSTYLE = 0\n   JOINSTYLE = 0\nEND\n\n");
        const std::string path = folder.str() + "/jobs.rex";
        std::ofstream(path) << text;
        return path;
    }
    std::string name_of(defhandle *object)
    {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
        std::string s = h && h->name ? defmem_text(rc, h->name) : "";
        defmem_unlock(rc, object);
        return s;
    }
    uint32_t id_of(defhandle *object)
    {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
        const uint32_t id = h->item_id;
        defmem_unlock(rc, object);
        return id;
    }
    ui_view_attrs attrs_of(ui_view *view)
    {
        ui_view_attrs a{};
        a.mask = 0x4 | 0x1000 | 0x4000 | 0x8000;
        EXPECT_EQ(uivwg(tk, view, &a), 0);
        return a;
    }
    // What the list shows, top to bottom: each shown line's y, label and name.
    std::vector<std::tuple<int, std::string, std::string>> shown(const std::vector<lh_column_map_line> &lines)
    {
        std::vector<std::tuple<int, std::string, std::string>> out;
        for (const lh_column_map_line &line : lines) {
            const ui_view_attrs a = attrs_of(line.label);
            if (!a.enabled)
                continue;
            char *l = item_label_get(rc, line.label);
            char *t = item_field_get_text(rc, line.text);
            out.emplace_back(a.y, l ? l : "", t ? t : "");
            fe_free_string(rc, &l);
            fe_free_string(rc, &t);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    void send(dlg_state *, ui_event event, ui_view *to)
    {
        event.word[1] = reinterpret_cast<uintptr_t>(to);
        ui_view_attrs a{};
        a.mask = 0x1;
        ASSERT_EQ(uivwg(tk, to, &a), 0);
        ASSERT_NE(a.callback, nullptr);
        a.callback(tk, &event, a.user_data);
        pump(tk);
    }
    // The document's maps as (column, type, name), in list order.
    std::vector<std::tuple<uint32_t, uint32_t, std::string>> maps_of(defhandle *document)
    {
        std::vector<std::tuple<uint32_t, uint32_t, std::string>> out;
        auto *g = static_cast<defobj_graphics *>(defmem_lock(rc, document));
        for (int32_t i = 0; g->maps && i < calpnitems(rc->ca, g->maps); ++i) {
            auto *map = reinterpret_cast<defhandle *>(calpitem(rc->ca, g->maps, i));
            auto *t = static_cast<defobj_text *>(defmem_lock(rc, map));
            uint32_t column = 0, type = 0;
            defobj_stored_int_get(rc, &t->h, "GUQ_COLID", &column);
            defobj_stored_int_get(rc, &t->h, "ZB_COLTYPE", &type);
            EXPECT_EQ(t->h.item_id, 921u) << "a map's ITEMID is its document's";
            out.emplace_back(column, type, t->text ? defmem_text(rc, t->text) : "");
            defmem_unlock(rc, map);
        }
        defmem_unlock(rc, document);
        return out;
    }
};

// The page shows every report column in both lists, by name, with as many row widgets as fit
// in a list (140 / 25 + 1): JOB marked (colours swapped) and named in the first list, PAY named
// in the second. Scrolling by 30 units gives the same widgets the rows from the second one on,
// 5 units above the area's top; a click marks a row, its typed name is kept while it scrolls
// away, and OK makes the document's maps again from the lists.
TEST_F(GraphicsDocumentGrid, TheListsShowTheMapsScrollWithTheirWidgetsAndOkStoresThem)
{
    vg_object *o = object(DEFK_GRAPHICS, "D_JOBS");
    ASSERT_NE(o, nullptr);
    defhandle *document = lay_definition_of(editor, o);
    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *d = state_of(shell_find_window(rc, 4, document));
    lh_column_map_editor *grid = lh_object_dialog_grid(d);
    ASSERT_NE(grid, nullptr);

    ca_list *columns = fe_collect_list_items(rc, DEFK_COLUMN, nullptr, nullptr);
    std::vector<std::string> names;
    for (int32_t i = 0; i < calpnitems(rc->ca, columns); ++i)
        names.push_back(name_of(reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, i))));
    calpdestroy(rc->ca, columns);
    ASSERT_GT(names.size(), 8u);
    ASSERT_EQ(grid->rows.size(), names.size());
    EXPECT_EQ(grid->height1, 140);
    ASSERT_EQ(grid->lines1.size(), 6u) << "no more widgets than fit";
    ASSERT_EQ(grid->lines2.size(), 6u);

    auto row_of = [&](uint32_t id) {
        for (size_t r = 0; r < grid->rows.size(); ++r)
            if (id_of(grid->rows[r].column) == id)
                return static_cast<int32_t>(r);
        return -1;
    };
    const int32_t job = row_of(116), pay = row_of(124);
    ASSERT_GE(job, 0);
    ASSERT_GE(pay, 0);
    EXPECT_TRUE(grid->rows[size_t(job)].passed1);
    EXPECT_EQ(grid->rows[size_t(job)].name1, "JOB");
    EXPECT_FALSE(grid->rows[size_t(pay)].passed2);
    EXPECT_EQ(grid->rows[size_t(pay)].name2, "PAY");

    EXPECT_EQ(grid->width1, 190) << "a name field stands right of its label";
    EXPECT_EQ(attrs_of(grid->lines1[0].text).x, 190);
    ASSERT_NE(uivwzSystemWindow(grid->lines1[0].label), nullptr);
    EXPECT_TRUE(win_is_enabled(uivwzSystemWindow(grid->lines1[0].label)));
    EXPECT_TRUE(win_is_visible(uivwzSystemWindow(grid->lines1[0].label)));
    auto top = shown(grid->lines1);
    ASSERT_EQ(top.size(), 6u);
    for (size_t i = 0; i < top.size(); ++i) {
        EXPECT_EQ(std::get<0>(top[i]), 2 + 25 * int(i));
        EXPECT_EQ(std::get<1>(top[i]), names[i]);
    }

    // A scroll of the first list by 30: rows 1 on, from y -3, on the same six widgets.
    std::vector<ui_view *> labels;
    for (const lh_column_map_line &line : grid->lines1)
        labels.push_back(line.label);
    ui_event scroll{};
    scroll.word[0] = UIEV_SCROLL;
    scroll.word[5] = 30;
    send(d, scroll, item(d, 402));
    EXPECT_EQ(grid->position1, 30);
    auto moved = shown(grid->lines1);
    ASSERT_EQ(moved.size(), 6u);
    for (size_t i = 0; i < moved.size(); ++i) {
        EXPECT_EQ(std::get<0>(moved[i]), -3 + 25 * int(i));
        EXPECT_EQ(std::get<1>(moved[i]), names[i + 1]);
    }
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(grid->lines1[i].label, labels[i]) << "scrolling makes no widgets";
    EXPECT_EQ(shown(grid->lines2).size(), 6u) << "the second list stays";

    // Row 1 marked with a click and named; scrolled away and back, it keeps its name.
    lh_column_map_line *second = nullptr;
    for (lh_column_map_line &line : grid->lines1)
        if (line.row == 1)
            second = &line;
    ASSERT_NE(second, nullptr);
    ui_event click{};
    click.word[0] = UIEV_BUTTON_DOWN;
    click.word[5] = 1;
    send(d, click, second->label);
    EXPECT_TRUE(grid->rows[1].passed1);
    EXPECT_EQ(attrs_of(second->label).foreground, grid->colour_b) << "a marked row's colours are swapped";
    item_field_set_text(rc, second->text, "X1");
    scroll.word[5] = uintptr_t(25 * (grid->rows.size() - 5));
    send(d, scroll, item(d, 402));
    scroll.word[5] = 0;
    send(d, scroll, item(d, 402));
    EXPECT_EQ(std::get<2>(shown(grid->lines1)[1]), "X1");

    const uint32_t second_id = id_of(grid->rows[1].column);
    press(d, 104);
    EXPECT_EQ(shell_find_window(rc, 4, document), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    auto expected = std::vector<std::tuple<uint32_t, uint32_t, std::string>>{};
    for (int32_t r = 0; r < int32_t(names.size()); ++r) {
        if (r == 1)
            expected.emplace_back(second_id, 1, "X1");
        if (r == job)
            expected.emplace_back(116, 1, "JOB");
        if (r == pay)
            expected.emplace_back(124, 4, "PAY");
    }
    EXPECT_EQ(maps_of(document), expected);

    // Saved as a text definition and read back, the report holds the same maps.
    const std::string saved = folder.str() + "/saved.rex";
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, saved.c_str(), folder.str().c_str()), 1)
        << ::testing::PrintToString(drain_run_messages(rc));
    defhandle *copy = defmod_read_text_file(rc, tk, saved.c_str(), folder.str().c_str());
    ASSERT_NE(copy, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    defhandle *reread = defobj_find_by_name(rc, copy, DEFK_GRAPHICS, "D_JOBS");
    ASSERT_NE(reread, nullptr);
    auto back = maps_of(reread);
    std::sort(back.begin(), back.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(back, expected) << "the store keeps its own order of the maps";
    defmod_free(rc, copy);
}

// A column that goes while the page is open leaves both lists and the maps OK makes; a column
// renamed moves to its place by name.
TEST_F(GraphicsDocumentGrid, AColumnGoneWhileThePageIsOpenLeavesTheLists)
{
    vg_object *o = object(DEFK_GRAPHICS, "D_JOBS");
    ASSERT_NE(o, nullptr);
    defhandle *document = lay_definition_of(editor, o);
    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr);
    dlg_state *d = state_of(shell_find_window(rc, 4, document));
    lh_column_map_editor *grid = lh_object_dialog_grid(d);
    ASSERT_NE(grid, nullptr);
    defhandle *first = grid->rows[0].column;
    const std::string gone = name_of(first);
    static_cast<defobj_header *>(defmem_lock(rc, first))->state |= DEFS_DETACHED;
    defmem_unlock(rc, first);
    shell_listeners_fire(rc, rc->ui_shell->listeners, DEFK_COLUMN, first);
    EXPECT_TRUE(grid->rows[0].deleted);
    for (const auto *lines : {&grid->lines1, &grid->lines2}) {
        auto now = shown(*lines);
        ASSERT_FALSE(now.empty());
        EXPECT_EQ(std::get<0>(now[0]), 2);
        EXPECT_NE(std::get<1>(now[0]), gone);
    }
    // Marked now, it is still not stored.
    grid->rows[0].passed1 = true;
    press(d, 104);
    EXPECT_EQ(shell_find_window(rc, 4, document), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    for (const auto &[column, type, name] : maps_of(document))
        EXPECT_NE(column, id_of(first)) << name;
    static_cast<defobj_header *>(defmem_lock(rc, first))->state &= ~DEFS_DETACHED;
    defmem_unlock(rc, first);
}

// A chart that reads a query needs a column passed to it: with none, Apply is refused (3105).
// Without a query the group goes: 3106 is told and the group written as none, and stays so.
TEST_F(GraphicsDocumentGrid, AQueryNeedsAPassedColumnAndNoQueryDropsTheGroup)
{
    vg_object *o = object(DEFK_GRAPHICS, "D_JOBS");
    ASSERT_NE(o, nullptr);
    defhandle *document = lay_definition_of(editor, o);
    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr);
    dlg_state *d = state_of(shell_find_window(rc, 4, document));
    lh_column_map_editor *grid = lh_object_dialog_grid(d);
    ASSERT_NE(grid, nullptr);
    for (lh_column_map_row &row : grid->rows)
        row.passed1 = false;
    drain_run_messages(rc);
    press(d, 105);
    EXPECT_NE(shell_find_window(rc, 4, document), nullptr);
    auto told = drain_run_messages(rc);
    EXPECT_NE(::testing::PrintToString(told).find("3105"), std::string::npos) << ::testing::PrintToString(told);
    int32_t group = 0;
    ASSERT_EQ(dlg_get_object_property(rc, document, 702, &group), 1);
    EXPECT_EQ(group, 115);

    item_field_set_text(rc, item(d, 2), "");
    press(d, 105);
    told = drain_run_messages(rc);
    EXPECT_NE(::testing::PrintToString(told).find("3106"), std::string::npos) << ::testing::PrintToString(told);
    ASSERT_EQ(dlg_get_object_property(rc, document, 702, &group), 1);
    EXPECT_EQ(group, 0);
    // The cleared group stays cleared on the next Apply, whatever entry the list shows.
    press(d, 105);
    ASSERT_EQ(dlg_get_object_property(rc, document, 702, &group), 1);
    EXPECT_EQ(group, 0);
    press(d, 103);
}

// The page's Browse... beside the display name asks for a file and puts the chosen one there;
// a cancelled dialog leaves the name as it was.
TEST_F(GraphicsDocumentGrid, BrowseBesideTheDisplayNamePutsTheChosenFileThere)
{
    vg_object *o = object(DEFK_GRAPHICS, "D_JOBS");
    ASSERT_NE(o, nullptr);
    defhandle *document = lay_definition_of(editor, o);
    ASSERT_NE(lh_dialog_layout_object(editor, o), nullptr);
    dlg_state *d = state_of(shell_find_window(rc, 4, document));
    EXPECT_EQ(text(d, 1), "chart.ogd");
    // The shell's file dialog, as the designer's main makes it.
    ui_file_dialog_attrs attrs{};
    rc->ui_shell->file_dialog = uifdc(tk, &attrs);
    ASSERT_NE(rc->ui_shell->file_dialog, nullptr);
    const std::string chosen = folder.str() + "/sales chart.ogd";
    std::ofstream(chosen) << "chart";
    win_script_dialog_text(chosen.c_str());
    press(d, 110);
    uifdd(tk, static_cast<ui_file_dialog *>(rc->ui_shell->file_dialog));
    rc->ui_shell->file_dialog = nullptr;
    EXPECT_EQ(text(d, 1), chosen) << ::testing::PrintToString(drain_run_messages(rc));
    press(d, 104);
    EXPECT_EQ(shell_find_window(rc, 4, document), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    auto *g = static_cast<defobj_graphics *>(defmem_lock(rc, document));
    EXPECT_EQ(defmem_text(rc, g->zb_dname), chosen);
    defmem_unlock(rc, document);
}
