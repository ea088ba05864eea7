// The data-model editor in the shell, headless: Data Model (306) on a document of the sample
// report opens the editor's window once and paints the diagram into its raster; 306 again hides
// it and a third time shows the same window.
#include <gtest/gtest.h>

#include <cstring>

#include "../../../ui/shell/tests/shell_fixture.h"
#include "datamodel.h"
#include "definition.h"
#include "definition_store.h"
#include "kolvane.h"
#include "png_pixels.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "ymbmenu.h"
#include "dialog_items.h"
#include "dmd_dialogs.h"
#include "ymbdlg.h"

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

TEST(DataModelEditor, Command306OpensTheDiagramAndPaintsIt)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-editor");
    defhandle *module = defmod_read_text_file(rc, tk, QUENDAL_SAMPLES "/demo.rex", folder.str().c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "demo");
    ASSERT_NE(document, nullptr);
    shell_set_current_document(rc, document);
    rc->ui_shell->editor_opener = dme_editor_opener;

    menu_toggle_editor_window(rc, 306, 0);
    ui_window *window = shell_find_window(rc, 101, nullptr);
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(document->editor_state[0], window);
    pump(tk);
    auto *state = static_cast<dme_state *>(document->editor_words[0]);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->objects.size() >= 6, true);

    const std::string png = folder.str() + "/editor.png";
    ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, state->view))), png.c_str()), 0);
    int dark = 0;
    for (const auto &[at, rgb] : read_png(png))
        dark += rgb == 0x000000u;
    EXPECT_GT(dark, 500);

    menu_toggle_editor_window(rc, 306, 0);
    EXPECT_EQ(document->editor_state[0], nullptr);
    menu_toggle_editor_window(rc, 306, 0);
    EXPECT_EQ(document->editor_state[0], window);
    EXPECT_EQ(shell_find_window(rc, 101, nullptr), window);

    shell_document_close(rc, document);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    stop_shell_run(rc, tk);
}

// The item of a dialog whose resource name is `name`.
ui_view *named(ut_context *tk, ui_view *root, const char *name)
{
    for (ui_view *child = root ? uivwgz(tk, root) : nullptr; child; child = uivwga(tk, child)) {
        ui_view_attrs attrs{};
        attrs.mask = 0x80000000u;
        attrs.mask2 = 0x40;
        if (uivwg(tk, child, &attrs) == 0) {
            const bool same = attrs.name.text && std::strcmp(attrs.name.text, name) == 0;
            uivwf(tk, &attrs);
            if (same)
                return child;
        }
        if (ui_view *below = named(tk, child, name))
            return below;
    }
    return nullptr;
}

void press(ut_context *tk, dlg_state *state, int32_t number)
{
    ui_event event{};
    event.word[0] = UIEV_BUTTON_PRESSED;
    event.word[1] = reinterpret_cast<uintptr_t>(item_find_by_number(state->rc, state->content, number));
    dlg_item_callback(tk, &event, state);
}

// A double click on a column row of the diagram opens the column's dialog, once; its OK stores
// the null value, and one that is no value of the column's datatype is refused with the dialog
// left open.
TEST(DataModelEditor, ADoubleClickedColumnRowOpensItsDialogWhoseOkStoresTheNullValue)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-column-dialog");
    defhandle *module = defmod_read_text_file(rc, tk, QUENDAL_SAMPLES "/demo.rex", folder.str().c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "demo");
    ASSERT_NE(document, nullptr);
    shell_set_current_document(rc, document);
    rc->ui_shell->editor_opener = dme_editor_opener;
    menu_toggle_editor_window(rc, 306, 0);
    pump(tk);
    auto *state = static_cast<dme_state *>(document->editor_words[0]);
    ASSERT_NE(state, nullptr);
    auto *view_window = static_cast<win_window *>(ui0mgvh(tk, state->view));
    for (uint32_t message : {WIN_LBUTTONDOWN, WIN_LBUTTONUP, WIN_LBUTTONDBLCLK, WIN_LBUTTONUP})
        win_mouse_input(view_window, message, 60, 148);
    pump(tk);
    ASSERT_NE(state->selection_group, nullptr);
    auto *g = static_cast<dme_group_record *>(state->selection_group->record);
    int32_t row = -1;
    for (size_t i = 0; i < g->selection.size(); ++i)
        if (g->selection[i])
            row = static_cast<int32_t>(i);
    ASSERT_GE(row, 0);
    ca_list *columns = static_cast<defobj_group *>(defmem_lock(rc, g->definition))->columns;
    defmem_unlock(rc, g->definition);
    auto *column = reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, row));
    ui_window *dialog = shell_find_window(rc, 4, column);
    ASSERT_NE(dialog, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    // Asked again, the same window is raised and no second one made.
    EXPECT_EQ(dmd_dialog_column(rc, column, state, DMD_COL_DATABASE), nullptr);
    EXPECT_EQ(shell_find_window(rc, 4, column), dialog);
    // Its Close button closes it.
    ui_window_attrs attrs{};
    attrs.mask = 0x2;
    ASSERT_EQ(uiwng(tk, dialog, &attrs), 0);
    ASSERT_EQ(attrs.callback, shell_window_event);
    press(tk, static_cast<dlg_state *>(static_cast<shell_window_event_record *>(attrs.user_data)->close_data), 103);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, column), nullptr);

    // A Number column's null value must be a number: refused, the dialog stays; then taken.
    defhandle *number = nullptr;
    for (const char *n : {"DEPT_ID", "EMP_ID", "SALARY"})
        if (!number)
            if (defhandle *h = defobj_find_by_name(rc, module, DEFK_COLUMN, n)) {
                auto *co = static_cast<defobj_column *>(defmem_lock(rc, h));
                if (co->data_type == 1 && co->source == 0)
                    number = h;
                defmem_unlock(rc, h);
            }
    ASSERT_NE(number, nullptr);
    dlg_state *d = dmd_dialog_column(rc, number, state, DMD_COL_DATABASE);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(item_is_enabled(tk, named(tk, d->content, "name")));
    EXPECT_FALSE(item_is_enabled(tk, named(tk, d->content, "width"))) << "only a Long's width is given here";
    EXPECT_TRUE(item_is_enabled(tk, named(tk, d->content, "value")));
    ui_view *value = named(tk, d->content, "value");
    ASSERT_NE(value, nullptr);
    item_field_set_text(rc, value, "none");
    press(tk, d, 104);
    pump(tk);
    EXPECT_NE(shell_find_window(rc, 4, number), nullptr) << "a refused value keeps the dialog open";
    auto null_value = [&] {
        auto *co = static_cast<defobj_column *>(defmem_lock(rc, number));
        std::string v = co->null_value ? defmem_text(rc, co->null_value) : "";
        defmem_unlock(rc, number);
        return v;
    };
    EXPECT_EQ(null_value(), "");
    item_field_set_text(rc, value, "0");
    press(tk, d, 104);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, number), nullptr);
    EXPECT_EQ(null_value(), "0");
    drain_run_messages(rc);

    // A summary's dialog offers its function, source and reset level; the compute level only
    // for the standard deviation.
    defhandle *summary = defobj_find_by_name(rc, module, DEFK_COLUMN, "CS_DEPT_PAY");
    ASSERT_NE(summary, nullptr);
    d = dmd_dialog_column(rc, summary, state, DMD_COL_SUMMARY);
    ASSERT_NE(d, nullptr);
    for (const char *item : {"function", "source", "reset"})
        EXPECT_TRUE(item_is_enabled(tk, named(tk, d->content, item))) << item;
    EXPECT_FALSE(item_is_enabled(tk, named(tk, d->content, "compute")));
    EXPECT_FALSE(item_is_enabled(tk, named(tk, d->content, "datatype")));
    press(tk, d, 103);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, summary), nullptr);

    shell_document_close(rc, document);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    stop_shell_run(rc, tk);
}

// Double clicks on a query box and on a group box's name open their dialogs: the query's
// maximum rows and the group's filter count are checked before anything changes.
TEST(DataModelEditor, DoubleClickedQueryAndGroupBoxesOpenTheirDialogs)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-object-dialogs");
    defhandle *module = defmod_read_text_file(rc, tk, QUENDAL_SAMPLES "/demo.rex", folder.str().c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "demo");
    ASSERT_NE(document, nullptr);
    shell_set_current_document(rc, document);
    rc->ui_shell->editor_opener = dme_editor_opener;
    menu_toggle_editor_window(rc, 306, 0);
    pump(tk);
    auto *state = static_cast<dme_state *>(document->editor_words[0]);
    ASSERT_NE(state, nullptr);
    auto *view_window = static_cast<win_window *>(ui0mgvh(tk, state->view));
    auto double_click = [&](defhandle *object, int32_t dy) {
        dme_object *box = dme_find_box_by_item_id(state, dme_item_id(rc, object));
        ASSERT_NE(box, nullptr);
        const dme_view &v = state->transform;
        const int x = int((int64_t(box->rect.x + box->rect.w / 2) - v.origin_x) * v.num / v.den);
        const int y = int((int64_t(box->rect.y) - v.origin_y) * v.num / v.den) + dy;
        for (uint32_t message : {WIN_LBUTTONDOWN, WIN_LBUTTONUP, WIN_LBUTTONDBLCLK, WIN_LBUTTONUP})
            win_mouse_input(view_window, message, x, y);
        pump(tk);
    };
    auto state_of = [&](ui_window *dialog) {
        ui_window_attrs attrs{};
        attrs.mask = 0x2;
        EXPECT_EQ(uiwng(tk, dialog, &attrs), 0);
        return static_cast<dlg_state *>(static_cast<shell_window_event_record *>(attrs.user_data)->close_data);
    };

    defhandle *query = defobj_find_by_name(rc, module, DEFK_QUERY, "Q_DEPT");
    ASSERT_NE(query, nullptr);
    double_click(query, 6);
    ui_window *dialog = shell_find_window(rc, 4, query);
    ASSERT_NE(dialog, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *d = state_of(dialog);
    char *select = item_text_get(rc, named(tk, d->content, "select"));
    EXPECT_NE(std::string(select ? select : "").find("select"), std::string::npos);
    fe_free_string(rc, &select);
    item_field_set_text(rc, named(tk, d->content, "max_rows"), "0");
    press(tk, d, 104);
    pump(tk);
    ASSERT_NE(shell_find_window(rc, 4, query), nullptr) << "0 rows is refused";
    EXPECT_EQ(dme_stored(rc, query, "MAX_ROWS"), 0u);
    item_field_set_text(rc, named(tk, d->content, "max_rows"), "25");
    press(tk, d, 104);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, query), nullptr);
    EXPECT_EQ(dme_stored(rc, query, "MAX_ROWS"), 25u);

    defhandle *group = defobj_find_by_name(rc, module, DEFK_GROUP, "G_DEPT");
    ASSERT_NE(group, nullptr);
    double_click(group, 6);
    dialog = shell_find_window(rc, 4, group);
    ASSERT_NE(dialog, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    d = state_of(dialog);
    item_poplist_set_index(rc, named(tk, d->content, "filter"), 1);
    item_field_set_text(rc, named(tk, d->content, "first"), "65536");
    press(tk, d, 104);
    pump(tk);
    ASSERT_NE(shell_find_window(rc, 4, group), nullptr) << "65536 is refused";
    EXPECT_EQ(dme_stored(rc, group, "GLF_TYPE"), 0u);
    item_field_set_text(rc, named(tk, d->content, "first"), "3");
    press(tk, d, 104);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, group), nullptr);
    EXPECT_EQ(dme_stored(rc, group, "GLF_TYPE"), 2u);
    EXPECT_EQ(dme_stored(rc, group, "GLF_ARG"), 3u);
    drain_run_messages(rc);

    shell_document_close(rc, document);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    stop_shell_run(rc, tk);
}

}  // namespace
