// The data-model editor in the shell, headless: Data Model (306) on a document of the sample
// report opens the editor's window once and paints the diagram into its raster; 306 again hides
// it and a third time shows the same window.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <sstream>

#include "../../../ui/shell/tests/shell_fixture.h"
#include "bridge.h"
#include "converter.h"
#include "datamodel.h"
#include "definition.h"
#include "definition_store.h"
#include "kolvane.h"
#include "model_palette.h"
#include "png_pixels.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "ymbmenu.h"
#include "dialog_items.h"
#include "dmd_dialogs.h"
#include "ymbdlg.h"
#include "db.h"
#include "db_fixture.h"
#include "kolvane_controls.h"
#include "ros.h"
#include "run_command.h"

namespace {

// Delivers what the test has put in motion: window messages go first, then the toolkit's own event
// lists. The tests call it after sending input and before looking at the result, since opening,
// painting and closing may still be waiting in either queue.
void pump(ut_context *tk)
{
    // Handling a window message can put an event into a toolkit list, and handling that event can
    // post a new message, so one pass over both is not enough. Twenty rounds let such chains run
    // out, and the fixed count keeps two handlers that keep waking each other from holding the
    // outer loop for ever.
    for (int round = 0; round < 20; ++round) {
        win_msg msg{};
        while (win_peek(&msg, 0, 0, 1))
            win_dispatch(&msg);
        // A list is dispatched until it has nothing left before the next index is tried. An event
        // that a later list adds to an earlier one waits for the next round.
        for (int list = 0; list < UIEQ_LISTS; ++list)
            while (uiezDispatchFirst(tk, list)) {
            }
    }
}

// Follows the editor's window through three uses of the same command: opened and painted, hidden,
// shown again. The window pointer from the first use is kept to prove that the third one brings
// back the same window and does not build a second.
TEST(DataModelEditor, Command306OpensTheDiagramAndPaintsIt)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    // A fatal assertion inside a helper returns from the helper alone. The macro ends the test as
    // well, so that rc and tk are not used half made.
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-editor");
    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "demo");
    ASSERT_NE(document, nullptr);
    shell_set_current_document(rc, document);
    // The opener is installed before the command is sent, since the editor has to be known to the
    // shell by the time 306 asks for its window.
    rc->ui_shell->editor_opener = dme_editor_opener;

    menu_toggle_editor_window(rc, 306, 0);
    // Windows are looked up by a kind number and a key. The editor is found under 101 with no key,
    // while the object dialogs in the tests below are found under 4 with the handle of the object
    // they show.
    ui_window *window = shell_find_window(rc, 101, nullptr);
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    // Slot 0 of editor_state holds the window while the editor is shown and null while it is
    // hidden, as the checks after the next two toggles confirm. Slot 0 of editor_words holds the
    // editor's dme_state.
    EXPECT_EQ(document->editor_state[0], window);
    pump(tk);
    auto *state = static_cast<dme_state *>(document->editor_words[0]);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->objects.size() >= 6, true);

    const std::string png = folder.str() + "/editor.png";
    // The raster is read after pump, because the painting is done while messages are dispatched. A
    // return of 0 means the picture was written.
    ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, state->view))), png.c_str()), 0);
    int dark = 0;
    // Counts pure black alone; a dark grey such as 0x101010 adds nothing. The limit of 500 shows
    // that outlines and names were drawn without tying the test to an exact picture.
    for (const auto &[at, rgb] : read_png(png))
        dark += rgb == 0x000000u;
    EXPECT_GT(dark, 500);

    menu_toggle_editor_window(rc, 306, 0);
    // Hiding empties the document's slot but does not destroy the window, which is why the next
    // toggle can put the same pointer back.
    EXPECT_EQ(document->editor_state[0], nullptr);
    menu_toggle_editor_window(rc, 306, 0);
    EXPECT_EQ(document->editor_state[0], window);
    EXPECT_EQ(shell_find_window(rc, 101, nullptr), window);

    // The order matters at the end: the document that refers to the module is closed first, the
    // run context lets go of the module, then the module is freed, and the run itself stops last
    // because the calls before it still need rc and tk.
    shell_document_close(rc, document);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    stop_shell_run(rc, tk);
}

// The item of a dialog whose resource name is `name`.
ui_view *named(ut_context *tk, ui_view *root, const char *name)
{
    // Walks the children in order and looks at a child before what lies below it, so a container
    // that bears the name is found before an item inside it. The root's own name is not compared,
    // and a null root gives null.
    for (ui_view *child = root ? uivwgz(tk, root) : nullptr; child; child = uivwga(tk, child)) {
        ui_view_attrs attrs{};
        // These two masks ask for the view's name, the one attribute read below.
        attrs.mask = 0x80000000u;
        attrs.mask2 = 0x40;
        if (uivwg(tk, child, &attrs) == 0) {
            // The comparison is done and kept before uivwf releases the attributes, because the
            // name's text belongs to them and must not be read afterwards.
            const bool same = attrs.name.text && std::strcmp(attrs.name.text, name) == 0;
            uivwf(tk, &attrs);
            if (same)
                return child;
        }
        if (ui_view *below = named(tk, child, name))
            return below;
    }
    // Null tells the caller that no view below the root has the name. Tests that need a clear
    // failure check for it with ASSERT_NE before they use the view.
    return nullptr;
}

// Presses a dialog item by its number, handing the event straight to the dialogs' common callback
// with the dialog's record. In the object dialogs 103 is Close, 104 is OK and 105 applies without
// closing. The effects may still be queued on return, so callers run pump next.
void press(ut_context *tk, dlg_state *state, int32_t number)
{
    ui_event event{};
    event.word[0] = UIEV_BUTTON_PRESSED;
    // The event carries the pressed view itself in word 1, not its number, so the number is first
    // turned into the view inside this dialog's content.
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
    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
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
    // Windows reports a double click as press, release, double-click message, release: the second
    // press comes as the double-click message in place of another button-down. Leaving out the
    // first pair would skip the single click that selects the row.
    for (uint32_t message : {WIN_LBUTTONDOWN, WIN_LBUTTONUP, WIN_LBUTTONDBLCLK, WIN_LBUTTONUP})
        win_mouse_input(view_window, message, 60, 148);
    pump(tk);
    // The first click of the pair has selected the row, so the group that owns the selection is
    // known here and leads to the column that was hit.
    ASSERT_NE(state->selection_group, nullptr);
    auto *g = static_cast<dme_group_record *>(state->selection_group->record);
    int32_t row = -1;
    // The selection holds one flag for a row of the group box. The index of the set flag is the
    // row's place in the box, and row stays -1 when nothing is selected.
    for (size_t i = 0; i < g->selection.size(); ++i)
        if (g->selection[i])
            row = static_cast<int32_t>(i);
    ASSERT_GE(row, 0);
    // A definition is reached through a handle: locking gives the address of the object and
    // unlocking gives it back. The list pointer is copied out in between, so that the lock is held
    // no longer than the read.
    ca_list *columns = static_cast<defobj_group *>(defmem_lock(rc, g->definition))->columns;
    defmem_unlock(rc, g->definition);
    // Rows stand in the order of the group's column list, so the row index found above serves as
    // the index into that list.
    auto *column = reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, row));
    ui_window *dialog = shell_find_window(rc, 4, column);
    ASSERT_NE(dialog, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    // Asked again, the same window is raised and no second one made.
    EXPECT_EQ(dmd_dialog_column(rc, column, state, DMD_COL_DATABASE), nullptr);
    // The second request gave back null, not a new dialog record. Code that needs the record of a
    // dialog already open has to get it from the window, as is done next.
    EXPECT_EQ(shell_find_window(rc, 4, column), dialog);
    // Its Close button closes it.
    ui_window_attrs attrs{};
    attrs.mask = 0x2;
    ASSERT_EQ(uiwng(tk, dialog, &attrs), 0);
    // The user data may be read as a shell_window_event_record because the window's callback is
    // the shell's own. This check has to hold before the cast in the next statement.
    ASSERT_EQ(attrs.callback, shell_window_event);
    // The way from a window to its dialog record: the window's user data is the shell's event
    // record, and that record's close_data is the dlg_state.
    press(tk, static_cast<dlg_state *>(static_cast<shell_window_event_record *>(attrs.user_data)->close_data), 103);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, column), nullptr);

    // A Number column's null value must be a number: refused, the dialog stays; then taken.
    defhandle *number = nullptr;
    // Takes the first of the three names that is a Number (type 1) read from the database (source
    // 0). A match is kept by the test on number, so later names are not even looked up.
    for (const char *n : {"DEPT_ID", "EMP_ID", "SALARY"})
        if (!number)
            if (defhandle *h = defobj_find_by_name(rc, module, DEFK_COLUMN, n)) {
                auto *co = static_cast<defobj_column *>(defmem_lock(rc, h));
                if (co->data_type == 1 && co->source == 0)
                    number = h;
                // Unlocked whether or not the column matched, so that each lock taken in the loop
                // has its unlock.
                defmem_unlock(rc, h);
            }
    ASSERT_NE(number, nullptr);
    // Opened directly through the dialog function this time. The record it returns is used for the
    // items, and the window is still found by the column's handle.
    dlg_state *d = dmd_dialog_column(rc, number, state, DMD_COL_DATABASE);
    ASSERT_NE(d, nullptr);
    // A database column's name cannot be edited in this dialog, while its null value can. The
    // enabled state is how the dialog tells which parts may be changed.
    EXPECT_FALSE(item_is_enabled(tk, named(tk, d->content, "name")));
    EXPECT_FALSE(item_is_enabled(tk, named(tk, d->content, "width"))) << "only a Long's width is given here";
    EXPECT_TRUE(item_is_enabled(tk, named(tk, d->content, "value")));
    ui_view *value = named(tk, d->content, "value");
    ASSERT_NE(value, nullptr);
    item_field_set_text(rc, value, "none");
    press(tk, d, 104);
    pump(tk);
    // Because the refused OK left the dialog standing, d and its value item are still the same
    // ones and the second attempt simply types over the first.
    EXPECT_NE(shell_find_window(rc, 4, number), nullptr) << "a refused value keeps the dialog open";
    // Reads the null value from the stored column, not from the dialog's item. A column without
    // one gives the empty string, which is what the check after the refused OK expects.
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
    // The text is stored as typed: "0" comes back as "0".
    EXPECT_EQ(null_value(), "0");
    // Throws away the messages left by the refused value, so that they are not taken for news from
    // the steps that follow.
    drain_run_messages(rc);

    // A summary's dialog offers its function, source and reset level; the compute level only
    // for the standard deviation.
    defhandle *summary = defobj_find_by_name(rc, module, DEFK_COLUMN, "CS_DEPT_PAY");
    // CS_DEPT_PAY is a summary of the sample report. Its function is not the standard deviation,
    // which is why the compute level is expected to be disabled below.
    ASSERT_NE(summary, nullptr);
    d = dmd_dialog_column(rc, summary, state, DMD_COL_SUMMARY);
    ASSERT_NE(d, nullptr);
    for (const char *item : {"function", "source", "reset"})
        EXPECT_TRUE(item_is_enabled(tk, named(tk, d->content, item))) << item;
    EXPECT_FALSE(item_is_enabled(tk, named(tk, d->content, "compute")));
    // The datatype of a summary cannot be chosen by hand here; it follows from the function and
    // the source.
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
    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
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
    // Double clicks a box at the middle of its width, dy pixels below its top edge. The box is
    // looked up by the item id of its definition, and its place is worked out afresh for each
    // call. An assertion that fails in here leaves the lambda, not the test.
    auto double_click = [&](defhandle *object, int32_t dy) {
        dme_object *box = dme_find_box_by_item_id(state, dme_item_id(rc, object));
        ASSERT_NE(box, nullptr);
        const dme_view &v = state->transform;
        // Turns diagram units into view pixels: take off the origin, multiply by num, then divide
        // by den. With an origin of 0, num 1 and den 20, a point at 1300 units falls on pixel 65.
        // Multiplying first keeps the fraction until the end, and 64 bits leave room for the
        // product.
        const int x = int((int64_t(box->rect.x + box->rect.w / 2) - v.origin_x) * v.num / v.den);
        // dy is added after the scaling, so it is a distance in pixels whatever the zoom. Six
        // pixels below the top edge lands on the box's name and not on a column row, whose double
        // click opens the column's dialog instead.
        const int y = int((int64_t(box->rect.y) - v.origin_y) * v.num / v.den) + dy;
        for (uint32_t message : {WIN_LBUTTONDOWN, WIN_LBUTTONUP, WIN_LBUTTONDBLCLK, WIN_LBUTTONUP})
            win_mouse_input(view_window, message, x, y);
        pump(tk);
    };
    // Gets a dialog's record from its window, through the event record in the window's user data.
    // The dialogs here are opened by the mouse, so no call has returned the record.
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
    char *select = item_text_get(rc, named(tk, d->content, "select_stmt"));
    EXPECT_NE(std::string(select ? select : "").find("select"), std::string::npos);
    // Text got from an item belongs to the caller and is given back with fe_free_string, which
    // takes the address of the pointer.
    fe_free_string(rc, &select);
    // Zero is the edge just below the smallest limit that makes sense. The dialog must refuse it
    // and stay open, so the same record d can be used for the second try with 25.
    item_field_set_text(rc, named(tk, d->content, "max_rows"), "0");
    press(tk, d, 104);
    pump(tk);
    ASSERT_NE(shell_find_window(rc, 4, query), nullptr) << "0 rows is refused";
    EXPECT_EQ(dme_stored(rc, query, "MAX_ROWS"), 0u);
    item_field_set_text(rc, named(tk, d->content, "max_rows"), "25");
    // The same record is pressed again, which the check above allows: a closed dialog would have
    // taken its record with it.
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
    // The index in the list is not the code that is stored: entry 1 ends up as GLF_TYPE 2, with
    // the count in GLF_ARG.
    item_poplist_set_index(rc, named(tk, d->content, "filter"), 1);
    // 65536 is one more than 16 bits can hold (65535), so it is the first number refused at the
    // upper end.
    item_field_set_text(rc, named(tk, d->content, "first"), "65536");
    press(tk, d, 104);
    pump(tk);
    ASSERT_NE(shell_find_window(rc, 4, group), nullptr) << "65536 is refused";
    // The filter chosen was valid and only the count was wrong, yet the type is still 0: the
    // dialog checks its items before it stores the first of them.
    EXPECT_EQ(dme_stored(rc, group, "GLF_TYPE"), 0u);
    item_field_set_text(rc, named(tk, d->content, "first"), "3");
    press(tk, d, 104);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, group), nullptr);
    EXPECT_EQ(dme_stored(rc, group, "GLF_TYPE"), 2u);
    // With the count put right, the pair is stored together: type 2 and count 3.
    EXPECT_EQ(dme_stored(rc, group, "GLF_ARG"), 3u);
    drain_run_messages(rc);

    shell_document_close(rc, document);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    stop_shell_run(rc, tk);
}

// The dialog record of an open dialog window.
dlg_state *state_of(ut_context *tk, ui_window *dialog)
{
    // The same way from window to record as in the first dialog test, kept here for the tests
    // below. The window must be one of the shell's, since its user data is read as a
    // shell_window_event_record without a look at the callback.
    ui_window_attrs attrs{};
    attrs.mask = 0x2;
    EXPECT_EQ(uiwng(tk, dialog, &attrs), 0);
    return static_cast<dlg_state *>(static_cast<shell_window_event_record *>(attrs.user_data)->close_data);
}

// A press on the item named, as the toolkit delivers it.
void press_named(ut_context *tk, dlg_state *state, const char *name)
{
    // Unlike press, this sends the event through the callback and user data set on the button
    // itself, so it also proves that the button is wired up. Items are found by resource name,
    // which serves the builder and chooser windows as well.
    ui_view *button = named(tk, state->content, name);
    ASSERT_NE(button, nullptr) << name;
    ui_event event{};
    event.word[0] = UIEV_BUTTON_PRESSED;
    event.word[1] = reinterpret_cast<uintptr_t>(button);
    ui_view_attrs attrs{};
    // For a view, mask 0x1 brings back the callback and its user data. The windows above use 0x2
    // for the same pair.
    attrs.mask = 0x1;
    ASSERT_EQ(uivwg(tk, button, &attrs), 0);
    attrs.callback(tk, &event, attrs.user_data);
}

// Entries of a text list chosen as a person does: the list's selection, then its notice.
void choose(ut_context *tk, run_context *rc, ui_view *list, std::vector<int32_t> entries)
{
    // Setting the range changes what is selected but leaves the dialog unaware of it. The notice
    // sent next makes the dialog enable its buttons and fill its other lists, and pump finishes
    // that work before the caller looks. Entries count from 0.
    item_textlist_set_range(rc, list, entries.data(), int32_t(entries.size()));
    uitlno(tk, list);
    pump(tk);
}

// Copies a text list's entries into strings in the order shown. An index into the result is
// therefore also the index choose needs.
std::vector<std::string> list_texts(run_context *rc, ui_view *list)
{
    char **texts = nullptr;
    int32_t count = 0;
    item_textlist_get_items(rc, list, &texts, &count);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) {
        out.push_back(texts[i] ? texts[i] : "");
        // The list call hands over an array and its texts. Each text is freed once copied, and the
        // array after the loop, when no entry is needed any longer.
        rmem_free(rc, texts[i]);
    }
    rmem_free(rc, texts);
    return out;
}

std::string upper_of(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can have for letters outside ASCII.
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The query dialog's Tables/Columns opens the builder's window over the demo database: its
// table list is what sqlite3 lists; the columns chosen go into the SELECT item of the query
// dialog as "select A, B from T", "*" with another column is "*" alone, and with two query
// dialogs open the chooser asks which one takes the text. OK then describes the text and the
// query's group takes the table's columns.
TEST(DataModelEditor, TheQueryBuilderWindowPutsItsSelectIntoTheQueryDialog)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-query-builder");
    const std::string db_file = folder.str() + "/demo.db";
    // The demo database is filled by the sqlite3 program before the logon is made, so the
    // builder's table list can later be compared with what that same program reports.
    run_command("sqlite3 '" + db_file + "' < '" + std::string(QUENDAL_SAMPLES) + "/demo.sql'");
    const std::string logon = "scott/tiger@sqlite:" + db_file;
    upi_logon_area lda{};
    ASSERT_EQ(upilon(&lda, logon.c_str(), -1, "", 0, 0), 0);
    ros_options o{};
    // The mask says which of the option fields are filled in: flags and logon.
    o.mask = rosOPT_FLAGS | rosOPT_LOGON;
    o.flags = rosBE_DATABASE;
    o.logon = logon.c_str();
    o.password = "";
    ros_store *store = rosopn(tk, &o);
    ASSERT_NE(store, nullptr);
    // The run is given the store, the logon and the connect string. The string is a pointer into
    // logon, and the logon points at lda, so both locals have to outlive their use; the three
    // pointers are cleared again before anything is closed.
    rc->store = store;
    rc->database = &lda;
    rc->connect_string = logon.c_str();

    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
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

    defhandle *dept = defobj_find_by_name(rc, module, DEFK_QUERY, "Q_DEPT");
    defhandle *emp = defobj_find_by_name(rc, module, DEFK_QUERY, "Q_EMP");
    ASSERT_TRUE(dept && emp);
    // Opens the dialog from the diagram's box without going through the mouse; the double click
    // has a test of its own.
    dmd_open_object_dialog(state, dme_find_box_by_item_id(state, dme_item_id(rc, dept)), nullptr);
    ui_window *dialog = shell_find_window(rc, 4, dept);
    ASSERT_NE(dialog, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *query = state_of(tk, dialog);
    ui_view *select = named(tk, query->content, "select_stmt");
    ASSERT_NE(select, nullptr);
    // The item is emptied first because the builder inserts its text into what is there, and the
    // later comparison is with the whole content.
    item_text_set(rc, select, "");

    press_named(tk, query, "tables/columns");
    pump(tk);
    // The builder is found under kind 11 with no key, as it belongs to no single query.
    ui_window *window = shell_find_window(rc, 11, nullptr);
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *builder = state_of(tk, window);
    // The builder opens with boxes 1, 2 and 4 ticked and the other three clear. These decide what
    // it lists before the user touches anything.
    for (const char *box : {"cb1", "cb2", "cb4"})
        EXPECT_EQ(item_checkbox_get(rc, named(tk, builder->content, box)), 1) << box;
    for (const char *box : {"cb3", "cb5", "cb6"})
        EXPECT_EQ(item_checkbox_get(rc, named(tk, builder->content, box)), 0) << box;
    ui_view *tables = named(tk, builder->content, "table_list");
    ui_view *columns = named(tk, builder->content, "column_list");
    std::vector<std::string> shown = list_texts(rc, tables);
    // Case and order may differ between the builder and the sqlite3 program, so both sides are put
    // in upper case and sorted before they are compared.
    for (std::string &t : shown)
        t = upper_of(t);
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> tool;
    // The .tables command prints several names on a line, padded with blanks. Reading word by word
    // takes them apart, given table names without blanks.
    std::istringstream in(run_command("sqlite3 '" + db_file + "' .tables"));
    for (std::string word; in >> word;)
        tool.push_back(upper_of(word));
    std::sort(tool.begin(), tool.end());
    EXPECT_EQ(shown, tool);
    // No table or column is chosen yet, so there is nothing to make a SELECT of.
    EXPECT_FALSE(item_is_enabled(tk, named(tk, builder->content, "select_from")));

    // Read again in the list's own order and spelling. The copy above was sorted, so its positions
    // no longer match the list's entries, and the builder's text uses the name as the list spells
    // it.
    const std::vector<std::string> raw = list_texts(rc, tables);
    const auto at = std::find_if(raw.begin(), raw.end(), [](const std::string &t) { return upper_of(t) == "DEPT"; });
    ASSERT_NE(at, raw.end());
    choose(tk, rc, tables, {int32_t(at - raw.begin())});
    const std::vector<std::string> dept_columns = list_texts(rc, columns);
    // Entry 0 is the star, so three entries mean at least two real columns, which the choice of
    // entries 1 and 2 needs.
    ASSERT_GE(dept_columns.size(), 3u);
    EXPECT_EQ(dept_columns[0], "*");
    EXPECT_TRUE(item_is_enabled(tk, named(tk, builder->content, "table")));
    // Entries 1 and 2 are the first two real columns, as the star takes entry 0.
    choose(tk, rc, columns, {1, 2});
    EXPECT_TRUE(item_is_enabled(tk, named(tk, builder->content, "select_from")));
    press_named(tk, builder, "select_from");
    pump(tk);
    char *text = item_text_get(rc, select);
    // Built from the names the lists showed, not from fixed ones, so the check follows the
    // database's spelling. The order is the list's, joined by a comma and a blank.
    const std::string expected = "select " + dept_columns[1] + ", " + dept_columns[2] + " from " + *at;
    EXPECT_EQ(std::string(text ? text : ""), expected);
    fe_free_string(rc, &text);

    pump(tk);
    // "*" with another column is the star alone, in the list as well.
    choose(tk, rc, columns, {0, 2});
    // The selection is read back from the list itself. Entries 0 and 2 were set, and the answer
    // must hold 0 alone: the builder corrects the list as well as the text.
    int32_t *chosen = nullptr, count = 0;
    item_textlist_get_selected_list(rc, columns, &chosen, &count);
    EXPECT_EQ(std::vector<int32_t>(chosen, chosen + count), std::vector<int32_t>{0});
    rmem_free(rc, chosen);

    // A second query dialog: the chooser asks; Insert without a choice keeps it; the choice
    // takes the table's name at its caret.
    dmd_open_object_dialog(state, dme_find_box_by_item_id(state, dme_item_id(rc, emp)), nullptr);
    ui_window *second = shell_find_window(rc, 4, emp);
    ASSERT_NE(second, nullptr);
    ui_view *second_select = named(tk, state_of(tk, second)->content, "select_stmt");
    // Emptied as before, so that the inserted table name can be compared with the whole item.
    item_text_set(rc, second_select, "");
    press_named(tk, builder, "table");
    pump(tk);
    // With one dialog open the text went straight in. With two, the chooser appears under kind 25
    // and nothing is inserted until it is answered.
    ui_window *chooser_window = shell_find_window(rc, 25, nullptr);
    ASSERT_NE(chooser_window, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *chooser = state_of(tk, chooser_window);
    EXPECT_EQ(list_texts(rc, named(tk, chooser->content, "query_list")), (std::vector<std::string>{"Q_DEPT", "Q_EMP"}));
    press_named(tk, chooser, "insert");
    pump(tk);
    ASSERT_NE(shell_find_window(rc, 25, nullptr), nullptr) << "no choice keeps the chooser";
    // Entry 1 is Q_EMP in the list just checked, so the second dialog takes the text and the first
    // keeps its SELECT.
    choose(tk, rc, named(tk, chooser->content, "query_list"), {1});
    press_named(tk, chooser, "insert");
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 25, nullptr), nullptr);
    text = item_text_get(rc, second_select);
    EXPECT_EQ(std::string(text ? text : ""), *at);
    fe_free_string(rc, &text);
    // Closed and not accepted: a bare table name is no SELECT, and Q_EMP is to stay as it was.
    press(tk, state_of(tk, second), 103);
    pump(tk);

    // OK describes the text: the query's group holds the two columns chosen.
    press(tk, query, 104);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, dept), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    // The list pointer is copied and the query unlocked before the check that follows, so a failed
    // assertion does not leave the query locked.
    auto *q = static_cast<defobj_query *>(defmem_lock(rc, dept));
    ca_list *groups = q->groups;
    defmem_unlock(rc, dept);
    ASSERT_NE(groups, nullptr);
    auto *first_group = reinterpret_cast<defhandle *>(calpitem(rc->ca, groups, 0));
    auto *g = static_cast<defobj_group *>(defmem_lock(rc, first_group));
    std::vector<std::string> names;
    // A group without columns has a null list, so the pointer is tested before its items are
    // counted. Source 0 picks the columns that come from the query; summaries and formulas that
    // live in the same group are passed over.
    for (int32_t i = 0; g->columns && i < calpnitems(rc->ca, g->columns); ++i) {
        auto *c = static_cast<defobj_column *>(defmem_lock(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, g->columns, i))));
        if (c->source == 0)
            names.push_back(upper_of(defmem_text(rc, c->h.name)));
        defmem_unlock(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, g->columns, i)));
    }
    defmem_unlock(rc, first_group);
    // The first column keeps its name; the second may be renamed to stay unique in the report.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], upper_of(dept_columns[1]));

    // No query dialog open: nothing to insert into; Close lets the builder go.
    EXPECT_FALSE(item_is_enabled(tk, named(tk, builder->content, "table")));
    // The builder's own button is called dismiss. It is pressed by name through its callback,
    // since the builder's numbering is not that of the object dialogs.
    press_named(tk, builder, "dismiss");
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 11, nullptr), nullptr);
    drain_run_messages(rc);

    shell_document_close(rc, document);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    // The run forgets the store, the logon and the connect string before they go. The store is
    // then closed before the logon is ended, the reverse of the order in which they were opened.
    rc->store = nullptr;
    rc->database = nullptr;
    rc->connect_string = nullptr;
    roscls(tk, store);
    upilof(&lda);
    stop_shell_run(rc, tk);
}

// A double click on a link of the diagram opens the data link dialog: the names of what it
// joins, the clause and condition lists; OK stores the condition chosen; a column that goes
// while the dialog is open leaves its name empty.
TEST(DataModelEditor, ADoubleClickedLinkOpensTheLinkDialog)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-link-dialog");
    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "demo");
    ASSERT_NE(document, nullptr);
    shell_set_current_document(rc, document);
    rc->ui_shell->editor_opener = dme_editor_opener;
    // The listener lists exist before the dialog opens, so that it can register in them and hear
    // of changes to the columns it names.
    rc->ui_shell->listeners = shell_listeners_create(rc);
    menu_toggle_editor_window(rc, 306, 0);
    pump(tk);
    auto *state = static_cast<dme_state *>(document->editor_words[0]);
    ASSERT_NE(state, nullptr);
    dme_object *link = nullptr;
    // Keeps the last link in the object list. The record's type depends on cls, so cls is checked
    // before the record is read as a link's below.
    for (auto &o : state->objects)
        if (o->cls == DME_LINK)
            link = o.get();
    ASSERT_NE(link, nullptr);
    defhandle *definition = static_cast<dme_link_record *>(link->record)->definition;
    // The middle of the link's middle segment, in the view's pixels.
    const dme_view &v = state->transform;
    // Points 1 and 2 are the ends of the middle segment, and half way between them is well clear
    // of the boxes at the link's ends. Ends at 1000 and 1600 give 1300. The first value is widened
    // so that the sum cannot overflow.
    const int64_t ux = (int64_t(link->points[1].x) + link->points[2].x) / 2;
    const int64_t uy = (int64_t(link->points[1].y) + link->points[2].y) / 2;
    // The same step from units to pixels as for the boxes: origin off, times num, divided by den.
    const int x = int((ux - v.origin_x) * v.num / v.den), y = int((uy - v.origin_y) * v.num / v.den);
    auto *view_window = static_cast<win_window *>(ui0mgvh(tk, state->view));
    for (uint32_t message : {WIN_LBUTTONDOWN, WIN_LBUTTONUP, WIN_LBUTTONDBLCLK, WIN_LBUTTONUP})
        win_mouse_input(view_window, message, x, y);
    pump(tk);
    // A link has a definition of its own, and the dialog is keyed by it like those of queries,
    // groups and columns.
    ui_window *dialog = shell_find_window(rc, 4, definition);
    ASSERT_NE(dialog, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *d = state_of(tk, dialog);
    char *parent = item_label_get(rc, named(tk, d->content, "parent"));
    char *child = item_label_get(rc, named(tk, d->content, "child"));
    char *column = item_label_get(rc, named(tk, d->content, "child_column"));
    EXPECT_EQ(std::string(parent ? parent : ""), "G_DEPT");
    EXPECT_EQ(std::string(child ? child : ""), "G_EMP");
    EXPECT_NE(std::string(column ? column : ""), "");
    fe_free_string(rc, &parent);
    fe_free_string(rc, &child);
    fe_free_string(rc, &column);
    char *clause = item_poplist_get_text(rc, named(tk, d->content, "sql_clause_pl"));
    EXPECT_EQ(std::string(clause ? clause : ""), "WHERE");
    fe_free_string(rc, &clause);
    // The stored condition before anything is changed, so that the 3 checked after OK is known to
    // come from the dialog.
    EXPECT_EQ(dme_stored(rc, definition, "OPERATOR"), 2u);

    // The child column goes: its name empties.
    defhandle *child_column = defobj_find_by_id(rc, module, dme_stored(rc, definition, "C_COLUMN"));
    ASSERT_NE(child_column, nullptr);
    // Marks the column detached in place of a real deletion. The state is set by hand and the
    // listeners are told separately, since the flag alone tells nobody.
    static_cast<defobj_header *>(defmem_lock(rc, child_column))->state |= DEFS_DETACHED;
    defmem_unlock(rc, child_column);
    // The open dialog hears that this column has changed, looks at it again and finds it detached.
    shell_listeners_fire(rc, rc->ui_shell->listeners, DEFK_COLUMN, child_column);
    column = item_label_get(rc, named(tk, d->content, "child_column"));
    EXPECT_EQ(std::string(column ? column : ""), "");
    fe_free_string(rc, &column);
    // The mark is taken off again so that the column is whole for the OK that follows and for the
    // freeing of the module. No listener is told this time.
    static_cast<defobj_header *>(defmem_lock(rc, child_column))->state &= ~DEFS_DETACHED;
    defmem_unlock(rc, child_column);

    // "<>" (the fourth condition) is code 3; the first clause, HAVING, code 2.
    item_poplist_set_index(rc, named(tk, d->content, "condition"), 3);
    item_poplist_set_index(rc, named(tk, d->content, "sql_clause_pl"), 0);
    press(tk, d, 104);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, definition), nullptr);
    EXPECT_EQ(dme_stored(rc, definition, "OPERATOR"), 3u);
    // The first clause in the list is stored as 2 and the fourth condition as 3, so list positions
    // and stored codes must not be mixed up.
    EXPECT_EQ(dme_stored(rc, definition, "CLAUSE"), 2u);
    // Its listeners went with it.
    shell_listeners_fire(rc, rc->ui_shell->listeners, DEFK_COLUMN, child_column);
    // Firing after the dialog has closed is itself the check: a listener left behind would run on
    // a dialog record that is gone.
    drain_run_messages(rc);

    shell_document_close(rc, document);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    // The lists are destroyed after the document and the module, which may still be using them
    // while they close, and the pointer is cleared before the run stops.
    shell_listeners_destroy(rc, rc->ui_shell->listeners);
    rc->ui_shell->listeners = nullptr;
    stop_shell_run(rc, tk);
}

// A new report drawn in the editor window as a person does it, on the demo database: the
// palette's query tool dragged across the diagram opens the query dialog; the SELECT typed and
// OK give one group named after the query with its four columns in select-list order; DNAME
// dragged above its group makes a break group; the summary tool pressed on the DNAME group
// opens a new summary's dialog, whose OK makes it the sum of SALARY reset at that group; the
// summary tool in empty space makes a report-level sum. Saved to a text file, and the whole
// report into the database, and opened again, the diagram paints the same picture.
class NewReportInTheEditor : public DbTest {};

// Runs once for each database kind named at the end of the test. The steps build on one another,
// from an empty report to a saved one, so a step that fails early ends the test.
TEST_P(NewReportInTheEditor, IsDrawnWithThePalettesToolsAndTheDialogs)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-new-report-gui");
    // The demo database, made by the database's own tool.
    int loaded = 0;
    // The connect text starts with "sqlite:", which is seven characters long, so substr(7) leaves
    // the file's path for the sqlite3 program. PostgreSQL is loaded through psql into the test's
    // own database.
    if (GetParam() == Kind::sqlite)
        run_command("sqlite3 '" + database_.substr(7) + "' < '" + std::string(QUENDAL_SAMPLES) + "/demo.sql'", &loaded);
    else
        run_command("psql -q '" + base_ + " dbname=" + pgdb_ + "' -f '" + std::string(QUENDAL_SAMPLES) + "/demo.sql' >/dev/null", &loaded);
    ASSERT_EQ(loaded, 0);
    const std::string logon = connect();
    upi_logon_area lda{};
    ASSERT_EQ(upilon(&lda, logon.c_str(), -1, "", 0, 0), 0);
    rc->database = &lda;
    // The database keeps reports too: its definition tables, and the store over them.
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_LOGON;
    o.flags = rosBE_DATABASE;
    o.logon = logon.c_str();
    o.password = "";
    ros_store *store = rosopn(tk, &o);
    ASSERT_NE(store, nullptr);
    std::string failed;
    // A fresh database has no place for reports. The definition tables are installed before the
    // store is given to the run, because the last save below writes the whole report into them.
    ASSERT_EQ(defdb_install_tables(tk, store, &lda, &failed), 1) << failed;
    rc->store = store;
    rc->connect_string = logon.c_str();
    defhandle *module = defmod_new(rc, "NEWREP", 1);
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "newrep");
    ASSERT_NE(document, nullptr);
    shell_set_current_document(rc, document);
    rc->ui_shell->editor_opener = dme_editor_opener;
    menu_toggle_editor_window(rc, 306, 0);
    pump(tk);
    auto *state = static_cast<dme_state *>(document->editor_words[0]);
    ASSERT_NE(state, nullptr);
    // The palette and the diagram are separate windows with coordinates of their own. A tool is
    // picked in the first and used in the second.
    auto *view = static_cast<win_window *>(ui0mgvh(tk, state->view));
    auto *palette = static_cast<win_window *>(ui0mgvh(tk, dme_palette_view(state)));
    ASSERT_TRUE(view && palette);
    // A reference and not a copy, so that px and py follow the view if its origin or scale changes
    // during the test.
    const dme_view &v = state->transform;
    auto px = [&](int32_t ux) { return int((int64_t(ux) - v.origin_x) * v.num / v.den); };
    auto py = [&](int32_t uy) { return int((int64_t(uy) - v.origin_y) * v.num / v.den); };
    // Picks a palette tool with a press and release on its cell. A tool serves for one use, after
    // which the palette returns to the selection, so it is picked again before each new object.
    auto click_tool = [&](model_tool tool) {
        win_mouse_input(palette, WIN_LBUTTONDOWN, model_tool_x(), model_tool_y(tool));
        win_mouse_input(palette, WIN_LBUTTONUP, model_tool_x(), model_tool_y(tool));
        pump(tk);
    };
    // Drags with a stop half way, so the editor sees movement before it reaches the end: from (20,
    // 40) to (140, 70) the stop is at (80, 55). The button is released at the last point moved to.
    auto drag = [&](int x0, int y0, int x1, int y1) {
        win_mouse_input(view, WIN_LBUTTONDOWN, x0, y0);
        win_mouse_input(view, WIN_MOUSEMOVE, (x0 + x1) / 2, (y0 + y1) / 2);
        win_mouse_input(view, WIN_MOUSEMOVE, x1, y1);
        win_mouse_input(view, WIN_LBUTTONUP, x1, y1);
        pump(tk);
    };
    // Names of the group's columns in list order, which is also the order of the rows. The group
    // stays locked while its list is walked, and each column is locked just long enough to copy
    // its name.
    auto group_names = [&](defhandle *group) {
        auto *g = static_cast<defobj_group *>(defmem_lock(rc, group));
        std::vector<std::string> out;
        for (int32_t i = 0; g->columns && i < calpnitems(rc->ca, g->columns); ++i) {
            auto *c = reinterpret_cast<defhandle *>(calpitem(rc->ca, g->columns, i));
            out.push_back(defmem_text(rc, static_cast<defobj_header *>(defmem_lock(rc, c))->name));
            defmem_unlock(rc, c);
        }
        defmem_unlock(rc, group);
        return out;
    };
    // The query's groups in list order, the outer break group first. The handles are copied out,
    // so callers ask again after a step that adds a group.
    auto query_groups = [&](defhandle *query) {
        auto *q = static_cast<defobj_query *>(defmem_lock(rc, query));
        std::vector<defhandle *> out;
        for (int32_t i = 0; q->groups && i < calpnitems(rc->ca, q->groups); ++i)
            out.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, q->groups, i)));
        defmem_unlock(rc, query);
        return out;
    };

    // Saved to a text file and opened again, the report's data model paints the same picture.
    auto reopened_paints_the_same = [&](bool database) {
        // A selection is drawn dark and is not part of the report. It is cleared and the view
        // redrawn before the first picture, or the reopened diagram, with nothing selected, would
        // differ.
        if (state->selection_group)
            dme_clear_column_selection(state, state->selection_group);
        dme_clear_selection_marks(state);
        uivwad(tk, state->view, nullptr);
        pump(tk);
        const std::string shot_before = folder.str() + "/before.png", shot_after = folder.str() + "/after.png";
        ASSERT_EQ(win_dc_write_png(win_window_raster(view), shot_before.c_str()), 0);
        // Puts the positions held by the editor into the report's definition. The save below
        // writes the definition, so what was moved on the diagram must reach it first.
        ASSERT_EQ(dme_store_diagram(state), 0) << ::testing::PrintToString(drain_run_messages(rc));
        const std::string saved = folder.str() + "/new.rex";
        defhandle *reread = nullptr;
        if (database) {
            // The module id is read after the save and used together with the name to open the
            // stored copy.
            ASSERT_EQ(defmod_save(rc, module, DEFDB_DATABASE, "NEWREP"), 1) << ::testing::PrintToString(drain_run_messages(rc));
            const uint32_t id = static_cast<defobj_module *>(defmem_lock(rc, module))->modid;
            defmem_unlock(rc, module);
            reread = defmod_open(rc, DEFDB_DATABASE, "NEWREP", id, 1);
        } else {
            ASSERT_EQ(defmod_write_text_file(rc, tk, module, saved.c_str(), folder.str().c_str()), 1)
                << ::testing::PrintToString(drain_run_messages(rc));
            reread = defmod_read_text_file(rc, tk, saved.c_str(), folder.str().c_str());
        }
        ASSERT_NE(reread, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
        // The copy becomes the current module while its document is created and its editor opened.
        // Both settings are put back at the end.
        rc->current_module = reread;
        shell_document_record *second = shell_document_create(rc, reread, "new");
        ASSERT_NE(second, nullptr);
        shell_set_current_document(rc, second);
        ASSERT_EQ(dme_open_editor(rc, second), 0) << ::testing::PrintToString(drain_run_messages(rc));
        pump(tk);
        auto *reopened = static_cast<dme_state *>(second->editor_words[0]);
        ASSERT_NE(reopened, nullptr);
        ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, reopened->view))), shot_after.c_str()), 0);
        int status = 0;
        // ImageMagick's AE metric is the count of pixels that differ, so "0" means identical
        // pictures. The figure is written to standard error, hence the redirection, and the text
        // decides the result, not the exit status.
        const std::string metric = run_command("compare -metric AE '" + shot_before + "' '" + shot_after + "' null: 2>&1", &status);
        EXPECT_EQ(metric, "0") << metric;
        // The second document is closed first, then the original is made current, and the copy is
        // freed once nothing refers to it.
        shell_document_close(rc, second);
        shell_set_current_document(rc, document);
        rc->current_module = module;
        defmod_free(rc, reread);
    };

    // The query tool across the diagram: the query and its dialog.
    click_tool(model_tool::query);
    EXPECT_EQ(dme_current_tool(state), DME_TOOL_QUERY);
    // The drag gives the new query's place and leads straight to its dialog. The query already
    // exists under the name Q_1 while the dialog is open.
    drag(20, 40, 140, 70);
    EXPECT_EQ(dme_current_tool(state), DME_TOOL_SELECT) << "the palette goes back to the selection";
    defhandle *query = defobj_find_by_name(rc, module, DEFK_QUERY, "Q_1");
    ASSERT_NE(query, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    ui_window *dialog = shell_find_window(rc, 4, query);
    ASSERT_NE(dialog, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    dlg_state *d = state_of(tk, dialog);
    item_text_set(rc, named(tk, d->content, "select_stmt"),
                  "select d.name dname, e.job, e.name ename, e.salary from dept d, emp e where e.dept_id = d.dept_id");
    // OK sends the typed text to the database to be described. The group and its columns come from
    // the answer, not from the text's spelling, so this needs the logon set up above.
    press(tk, d, 104);
    pump(tk);
    ASSERT_EQ(shell_find_window(rc, 4, query), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    std::vector<defhandle *> groups = query_groups(query);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(defmem_text(rc, static_cast<defobj_header *>(defmem_lock(rc, groups[0]))->name), "G_1");
    defmem_unlock(rc, groups[0]);
    // The aliases come back in upper case and in the order of the select list, on both kinds of
    // database.
    EXPECT_EQ(group_names(groups[0]), (std::vector<std::string>{"DNAME", "JOB", "ENAME", "SALARY"}));

    ASSERT_NO_FATAL_FAILURE(reopened_paints_the_same(false));

    // DNAME: pressed to select it, then dragged above its group.
    dme_object *box = dme_find_box_by_item_id(state, dme_item_id(rc, groups[0]));
    ASSERT_NE(box, nullptr);
    const int32_t lh = dme_line_height(state);
    // The first column row starts 1555 units below the box's top edge, so half a line height more
    // aims at its middle. A third of the width from the left is on the row's text.
    const int rx = px(box->rect.x + box->rect.w / 3), ry = py(box->rect.y + 1555 + lh / 2);
    // A first click selects the row. The drag that follows starts on a selected row and so moves
    // the column; dragging from the box's name would move the box.
    win_mouse_input(view, WIN_LBUTTONDOWN, rx, ry);
    win_mouse_input(view, WIN_LBUTTONUP, rx, ry);
    pump(tk);
    // Ends 30 pixels above the group, in the space under the query, but not above pixel 2, so that
    // the pointer stays in the view. A box whose top is at pixel 20 would give -10, and 2 is used
    // instead.
    drag(rx, ry, rx + 200, std::max(2, py(box->rect.y) - 30));
    // The groups are asked for again because the drag has added one. The new break group comes
    // first, and what is left of the old group second.
    groups = query_groups(query);
    ASSERT_EQ(groups.size(), 2u) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(group_names(groups[0]), (std::vector<std::string>{"DNAME"}));
    EXPECT_EQ(group_names(groups[1]), (std::vector<std::string>{"JOB", "ENAME", "SALARY"}));

    // The summary tool on the DNAME group: the new summary's dialog.
    dme_object *departments = dme_find_box_by_item_id(state, dme_item_id(rc, groups[0]));
    ASSERT_NE(departments, nullptr);
    click_tool(model_tool::summary);
    const int sx = px(departments->rect.x + departments->rect.w / 3), sy = py(departments->rect.y + 1555 + lh / 2);
    // A plain click places the summary in the group under the pointer. A drag in empty space, used
    // further down, makes one that belongs to no group.
    win_mouse_input(view, WIN_LBUTTONDOWN, sx, sy);
    win_mouse_input(view, WIN_LBUTTONUP, sx, sy);
    pump(tk);
    defhandle *sum = defobj_find_by_name(rc, module, DEFK_COLUMN, "CS_1");
    ASSERT_NE(sum, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    // The id of the group that owns a column. A column at report level answers 1, as the second
    // summary shows.
    auto group_of = [&](defhandle *column) {
        const uint32_t id = static_cast<defobj_column *>(defmem_lock(rc, column))->group_id;
        defmem_unlock(rc, column);
        return id;
    };
    EXPECT_EQ(group_of(sum), dme_item_id(rc, groups[0]));
    // Fills in an open summary dialog and accepts it. The failures of its inner checks are fatal
    // to the lambda alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    auto fill_summary = [&](defhandle *column, const std::string &reset) {
        ui_window *w = shell_find_window(rc, 4, column);
        ASSERT_NE(w, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
        dlg_state *cd = state_of(tk, w);
        // Sets a pop list by the text of an entry, so the test does not depend on the order in
        // which sources and levels are offered.
        auto choose_text = [&](const char *item, const std::string &text) {
            char **texts = nullptr;
            int32_t count = 0;
            ui_view *list = named(tk, cd->content, item);
            item_poplist_get_list(rc, list, &texts, &count);
            int32_t at = -1;
            // The loop runs on after a match, because the remaining texts still have to be freed.
            for (int32_t i = 0; i < count; ++i) {
                if (texts[i] && text == texts[i])
                    at = i;
                rmem_free(rc, texts[i]);
            }
            rmem_free(rc, texts);
            ASSERT_GE(at, 0) << item << " offers no " << text;
            item_poplist_set_index(rc, list, at);
        };
        choose_text("source", "SALARY");
        choose_text("reset", reset);
        // A width of "10,2" means ten digits, two of them after the decimal point.
        item_field_set_text(rc, named(tk, cd->content, "width"), "10,2");
        press(tk, cd, 104);
        pump(tk);
        EXPECT_EQ(shell_find_window(rc, 4, column), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    };
    // The group's name is what the reset list shows, while what gets stored is the group's id, as
    // the checks after the dialog closes confirm.
    const std::string department_group = defmem_text(rc, static_cast<defobj_header *>(defmem_lock(rc, groups[0]))->name);
    defmem_unlock(rc, groups[0]);
    ASSERT_NO_FATAL_FAILURE(fill_summary(sum, department_group));
    defhandle *salary = defobj_find_by_name(rc, module, DEFK_COLUMN, "SALARY");
    EXPECT_EQ(dme_stored(rc, sum, "SOURCE_ID"), dme_item_id(rc, salary));
    EXPECT_EQ(dme_stored(rc, sum, "RESET_ID"), dme_item_id(rc, groups[0]));

    // The summary tool in empty space: a report-level sum, reset at the report.
    click_tool(model_tool::summary);
    // Well below the boxes, so the drag starts and ends on nothing and the summary belongs to the
    // report itself.
    drag(40, 300, 120, 320);
    defhandle *total = defobj_find_by_name(rc, module, DEFK_COLUMN, "CS_2");
    ASSERT_NE(total, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(group_of(total), 1u);
    ASSERT_NO_FATAL_FAILURE(fill_summary(total, "Report"));
    EXPECT_EQ(dme_stored(rc, total, "SOURCE_ID"), dme_item_id(rc, salary));
    // The entry "Report" is stored as id 1, the same number that marks the column's owner as the
    // report.
    EXPECT_EQ(dme_stored(rc, total, "RESET_ID"), 1u);
    // A double click on the report-level sum's box opens its dialog again.
    dme_object *total_box = nullptr;
    // cls is tested first, since the record may be read as a column's only for an object of that
    // class. This box exists because the sum stands outside the groups; DNAME's sum is a row in
    // its group's box.
    for (auto &o : state->objects)
        if (o->cls == DME_COLUMN && static_cast<dme_column_record *>(o->record)->definition == total)
            total_box = o.get();
    ASSERT_NE(total_box, nullptr);
    const int tx = px(total_box->rect.x + total_box->rect.w / 2), ty = py(total_box->rect.y + total_box->rect.h / 2);
    for (uint32_t message : {WIN_LBUTTONDOWN, WIN_LBUTTONUP, WIN_LBUTTONDBLCLK, WIN_LBUTTONUP})
        win_mouse_input(view, message, tx, ty);
    pump(tk);
    ui_window *again = shell_find_window(rc, 4, total);
    ASSERT_NE(again, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    // Close instead of OK, so that the second look at the dialog changes nothing.
    press(tk, state_of(tk, again), 103);
    pump(tk);
    // The query box dragged a hundred pixels right moves with its group's link; a drag of one
    // pixel (under 200 units) moves nothing.
    dme_object *query_box = dme_find_box_by_item_id(state, dme_item_id(rc, query));
    ASSERT_NE(query_box, nullptr);
    // A copy, because the box's own rectangle changes with the drag and the old place is needed
    // for the comparison.
    const dme_rect before = query_box->rect;
    const int qx = px(before.x + before.w / 2), qy = py(before.y) + 4;
    // A slight move between press and release has to count as a click, or selecting a box would
    // shift it.
    drag(qx, qy, qx + 1, qy);
    EXPECT_EQ(query_box->rect.x, before.x);
    drag(qx, qy, qx + 100, qy);
    // The way back from pixels to units, with den and num changing places: at num 1 and den 20,
    // 100 pixels make 2000 units.
    EXPECT_EQ(query_box->rect.x, before.x + int32_t(int64_t(100) * v.den / v.num));
    EXPECT_EQ(query_box->rect.y, before.y);
    // The whole report saved and opened again paints the same picture too: the break group that
    // grew a row holds its child group's connector at its new bottom edge.
    ASSERT_NO_FATAL_FAILURE(reopened_paints_the_same(false));
    // The database copy is checked last, with the break group, both sums and the moved query in
    // the report.
    ASSERT_NO_FATAL_FAILURE(reopened_paints_the_same(true));
    // The palette stands painted at the window's left edge, the selection's cell pressed (dark).
    pump(tk);
    const std::string png = folder.str() + "/window.png";
    // This raster is the whole editor window's, not the view's, since the palette lies outside the
    // diagram's view.
    ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgwh(tk, state->window))), png.c_str()), 0);
    int pressed = 0, outlines = 0;
    // Reads just a strip 32 pixels wide and 224 high from the top left corner. Its first 32 rows
    // are the selection's cell and the rest the other tools, so the two counts tell a pressed cell
    // from mere outlines.
    for (const auto &[at, rgb] : read_png(png, "32x224+0+0"))
        (at.second < 32 ? pressed : outlines) += rgb == 0x000000u;
    EXPECT_GT(pressed, 300);
    EXPECT_GT(outlines, 300);

    drain_run_messages(rc);

    shell_document_close(rc, document);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    // The store and connect string are taken from the run before the store is closed, and the
    // logon is ended after the store that was opened on the same database.
    rc->store = nullptr;
    rc->connect_string = nullptr;
    roscls(tk, store);
    rc->database = nullptr;
    upilof(&lda);
    stop_shell_run(rc, tk);
}

// One run on SQLite and one on PostgreSQL; kind_name puts the database into the name of the test.
INSTANTIATE_TEST_SUITE_P(Databases, NewReportInTheEditor, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// The dialogs follow their items: a SELECT typed is described again; an external query left in
// its field stands read-only in the SELECT item, and cleared lets it be typed again; the group
// filter offers the count of the choice only; a summary's compute level is offered for the
// standard deviation only, and a source chosen (of a report with links) gives the summary its
// datatype and width; a rename elsewhere reaches the dialog's name and its source list.
TEST(DataModelEditor, TheDialogsFollowTheirItems)
{
    // This test opens no document and no editor. The dialogs are given a null editor state, which
    // shows that they work from the definitions alone.
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-dialog-items");
    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    rc->ui_shell->listeners = shell_listeners_create(rc);
    // Sends an item the event a person's action would cause, through the item's own callback. The
    // setters used here change what an item holds but do not tell the dialog, so a change is set
    // first and then sent.
    auto send = [&](dlg_state *d, const char *name, uintptr_t code) {
        ui_view *view = named(tk, d->content, name);
        ASSERT_NE(view, nullptr) << name;
        ui_event event{};
        event.word[0] = code;
        event.word[1] = reinterpret_cast<uintptr_t>(view);
        ui_view_attrs a{};
        a.mask = 0x1;
        ASSERT_EQ(uivwg(tk, view, &a), 0);
        a.callback(tk, &event, a.user_data);
    };
    // Asks the text editor itself whether it takes typing. A read-only item is not a disabled one:
    // its text can still be read, as the SELECT from the file is.
    auto editable = [&](dlg_state *d) {
        ui_tedit_attrs a{};
        a.mask = 0x8;
        EXPECT_EQ(uiteg(tk, named(tk, d->content, "select_stmt"), &a), 0);
        return a.editable != 0;
    };

    defhandle *query = defobj_find_by_name(rc, module, DEFK_QUERY, "Q_DEPT");
    ASSERT_NE(query, nullptr);
    dlg_state *q = dmd_dialog_query(rc, query, nullptr);
    ASSERT_NE(q, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    const std::string file = folder.str() + "/dept.sql";
    // printf writes no line end, so the file holds exactly the text that is compared below.
    run_command("printf 'select name from dept' > '" + file + "'");
    item_field_set_text(rc, named(tk, q->content, "ext_query"), file.c_str());
    // The file is read when the field is left, not while its name is being typed.
    send(q, "ext_query", UIEV_FOCUS_OUT);
    char *text = item_text_get(rc, named(tk, q->content, "select_stmt"));
    EXPECT_EQ(std::string(text ? text : ""), "select name from dept");
    fe_free_string(rc, &text);
    EXPECT_FALSE(editable(q));
    // An empty file name gives the SELECT back to the user, again at the moment the field is left.
    item_field_set_text(rc, named(tk, q->content, "ext_query"), "");
    send(q, "ext_query", UIEV_FOCUS_OUT);
    EXPECT_TRUE(editable(q));
    // "List..." takes the file the run's chooser gives.
    static std::string picked;
    // The chooser is a plain function pointer, so the lambda below cannot capture the file's name
    // and takes it from this static string.
    picked = file;
    run_dialog_services *kept = rc->dialogs;
    // Works on a copy of the run's services, so the other entries keep their functions. The copy
    // is a local and is in place just for this one press.
    run_dialog_services chooser = kept ? *kept : run_dialog_services{};
    chooser.choose_file = [](run_context *, int32_t, uint32_t, const char *, char *out, size_t size) -> int32_t {
        std::snprintf(out, size, "%s", picked.c_str());
        // A return of 1 tells the dialog that a file was chosen and that its name is in the
        // buffer.
        return 1;
    };
    rc->dialogs = &chooser;
    send(q, "list", UIEV_BUTTON_PRESSED);
    rc->dialogs = kept;
    char *listed = item_field_get_text(rc, named(tk, q->content, "ext_query"));
    EXPECT_EQ(std::string(listed ? listed : ""), file);
    fe_free_string(rc, &listed);
    // A file taken from the chooser makes the SELECT read-only at once, with no need to leave the
    // field first.
    EXPECT_FALSE(editable(q));
    item_field_set_text(rc, named(tk, q->content, "ext_query"), "");
    send(q, "ext_query", UIEV_FOCUS_OUT);
    EXPECT_TRUE(editable(q));
    // A rename made elsewhere shows in the name item.
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, query));
    // List 1 holds the names of the module's queries, and list 3, used further down, those of its
    // columns. A rename changes the entry in that list and then attaches the object to its entry
    // again.
    ca_list *names = defobj_get_child_list(rc, module, 1);
    deflist_rename_entry(rc, names, h->name_entry, "Q_DEPARTMENTS");
    defobj_move_attachment(rc, h->name_entry, query);
    defmem_unlock(rc, query);
    // The rename was made in the definition behind the dialog's back. The name item changes
    // because of this notice.
    shell_listeners_fire_arg(rc, rc->ui_shell->listeners, DEFK_QUERY, query, 1317);
    char *name = item_field_get_text(rc, named(tk, q->content, "name"));
    EXPECT_EQ(std::string(name ? name : ""), "Q_DEPARTMENTS");
    fe_free_string(rc, &name);
    // Its Comment button opens the query's comment.
    send(q, "comment", UIEV_BUTTON_PRESSED);
    pump(tk);
    // The comment window is found under kind 3 with the same query as key, so it can stand beside
    // the query's own dialog of kind 4.
    ui_window *comment = shell_find_window(rc, 3, query);
    ASSERT_NE(comment, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    // The comment window has its own numbering: here 100 closes it.
    press(tk, state_of(tk, comment), 100);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 3, query), nullptr);
    press(tk, q, 103);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, query), nullptr);
    // Its rename listener went with it.
    shell_listeners_fire_arg(rc, rc->ui_shell->listeners, DEFK_QUERY, query, 1317);

    defhandle *group = defobj_find_by_name(rc, module, DEFK_GROUP, "G_DEPT");
    dlg_state *g = dmd_dialog_group(rc, group, nullptr);
    ASSERT_NE(g, nullptr);
    // With no filter chosen there is no count to give, so the field is off from the start.
    EXPECT_FALSE(item_is_enabled(tk, named(tk, g->content, "first")));
    // Entry 2 is the filter on the last records: its own count field opens and the one for the
    // first stays shut.
    item_poplist_set_index(rc, named(tk, g->content, "filter"), 2);
    send(g, "filter", UIEV_POPLIST_VALUE);
    EXPECT_FALSE(item_is_enabled(tk, named(tk, g->content, "first")));
    EXPECT_TRUE(item_is_enabled(tk, named(tk, g->content, "last")));
    press(tk, g, 103);
    pump(tk);

    defhandle *summary = defobj_find_by_name(rc, module, DEFK_COLUMN, "CS_DEPT_PAY");
    dlg_state *c = dmd_dialog_column(rc, summary, nullptr, DMD_COL_SUMMARY);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(item_is_enabled(tk, named(tk, c->content, "compute")));
    // Entry 7 is the standard deviation, the function whose compute level has a meaning.
    item_poplist_set_index(rc, named(tk, c->content, "function"), 7);
    send(c, "function", UIEV_POPLIST_VALUE);
    EXPECT_TRUE(item_is_enabled(tk, named(tk, c->content, "compute"))) << "the standard deviation";
    // A source chosen gives its datatype and width; a count is a Number of width 8.
    auto choose = [&](const char *item, const std::string &text) {
        char **texts = nullptr;
        int32_t count = 0;
        ui_view *list = named(tk, c->content, item);
        item_poplist_get_list(rc, list, &texts, &count);
        int32_t at = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (texts[i] && text == texts[i])
                at = i;
            rmem_free(rc, texts[i]);
        }
        rmem_free(rc, texts);
        ASSERT_GE(at, 0) << item << " offers no " << text << ::testing::PrintToString(drain_run_messages(rc));
        item_poplist_set_index(rc, list, at);
        send(c, item, UIEV_POPLIST_VALUE);
    };
    // Joins the datatype's name and the width as shown, with a blank between them, as in "Number
    // 8".
    auto shown_type = [&] {
        char *t = item_poplist_get_text(rc, named(tk, c->content, "datatype"));
        std::string out = t ? t : "";
        fe_free_string(rc, &t);
        return out + " " + [&] {
            char *w = item_field_get_text(rc, named(tk, c->content, "width"));
            std::string ws = w ? w : "";
            fe_free_string(rc, &w);
            return ws;
        }();
    };
    ASSERT_NO_FATAL_FAILURE(choose("source", "EMP_NAME"));
    // Just the first four letters are compared, because the width after them is that of the
    // EMP_NAME column.
    EXPECT_EQ(shown_type().substr(0, 4), "Char");
    // Entry 4 is the count. The source is still a Char column, but how many values there are is a
    // number whatever their type.
    item_poplist_set_index(rc, named(tk, c->content, "function"), 4);
    send(c, "function", UIEV_POPLIST_VALUE);
    EXPECT_EQ(shown_type(), "Number 8");
    // A source renamed while the dialog is open shows under its new name.
    defhandle *emp_name = defobj_find_by_name(rc, module, DEFK_COLUMN, "EMP_NAME");
    ASSERT_NE(emp_name, nullptr);
    auto *ch = static_cast<defobj_header *>(defmem_lock(rc, emp_name));
    deflist_rename_entry(rc, defobj_get_child_list(rc, module, 3), ch->name_entry, "EMP_FULL_NAME");
    defobj_move_attachment(rc, ch->name_entry, emp_name);
    defmem_unlock(rc, emp_name);
    shell_listeners_fire(rc, rc->ui_shell->listeners, DEFK_COLUMN, emp_name);
    // The choice is the check: it fails if the source list does not offer the new name.
    ASSERT_NO_FATAL_FAILURE(choose("source", "EMP_FULL_NAME"));
    press(tk, c, 103);
    pump(tk);
    drain_run_messages(rc);

    rc->current_module = nullptr;
    defmod_free(rc, module);
    shell_listeners_destroy(rc, rc->ui_shell->listeners);
    rc->ui_shell->listeners = nullptr;
    stop_shell_run(rc, tk);
}

// In the editor window a query box pressed and Delete take the query away with its groups and
// the links into it; Ctrl+Z brings all of them back.
TEST(DataModelEditor, DeleteTakesAQueryAwayAndCtrlZBringsItBack)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-delete-key");
    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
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
    // Counts the boxes or links that are still on the diagram. A deleted object stays in the list
    // and is just marked removed, which is why the box pointer can be used after Delete and again
    // after the undo.
    auto shown = [&](int32_t cls) {
        int n = 0;
        for (auto &o : state->objects)
            n += o->cls == cls && !dme_is_removed(o.get());
        return n;
    };
    // Counted before the deletion, so that the result can be compared with the sample report's own
    // numbers after the undo.
    const int queries = shown(DME_QUERY), groups = shown(DME_GROUP), links = shown(DME_LINK);
    defhandle *emp = defobj_find_by_name(rc, module, DEFK_QUERY, "Q_EMP");
    dme_object *box = dme_find_box_by_item_id(state, dme_item_id(rc, emp));
    ASSERT_NE(box, nullptr);
    const dme_view &v = state->transform;
    const int x = int((int64_t(box->rect.x + box->rect.w / 2) - v.origin_x) * v.num / v.den);
    // Four pixels below the top edge, on the query's box and near its name.
    const int y = int((int64_t(box->rect.y) - v.origin_y) * v.num / v.den) + 4;
    auto *view = static_cast<win_window *>(ui0mgvh(tk, state->view));
    // The main window, which holds the editor's window, is the active one, as when a person
    // works in it.
    ui_window *main = nullptr;
    ASSERT_EQ(uiwsgr(tk, &main), 0);
    // Keys go to the focus view of the active window, so without this the Delete below would reach
    // nobody. The mouse calls name their window and do not need it.
    win_activate(static_cast<win_window *>(ui0mgwh(tk, main)));
    pump(tk);
    win_mouse_input(view, WIN_LBUTTONDOWN, x, y);
    win_mouse_input(view, WIN_LBUTTONUP, x, y);
    pump(tk);
    // Keys go through the toolkit's loop, which turns them into key events of the focus view.
    auto key = [&](uint32_t message, uint32_t virtual_key, uint32_t character) {
        win_key_input(message, virtual_key, character);
        int quit = 0;
        uiwsrnb(tk, &quit);
        pump(tk);
    };
    // 46 is the Windows virtual key code of Delete. It has no character, hence the 0.
    key(WIN_KEYDOWN, 46, 0);
    EXPECT_TRUE(dme_is_removed(box));
    EXPECT_EQ(shown(DME_QUERY), queries - 1);
    // How many groups and links go with the query depends on the sample report, so the test asks
    // for fewer and not for a number.
    EXPECT_LT(shown(DME_GROUP), groups);
    EXPECT_LT(shown(DME_LINK), links);
    // Ctrl+Z as the view hears it.
    ui_event undo{};
    // The event is built by hand: the key in word 3, the character in word 4 and the modifiers in
    // word 5. It goes straight to the view's callback, so it does not depend on the focus.
    undo.word[0] = UIEV_KEY;
    undo.word[1] = reinterpret_cast<uintptr_t>(state->view);
    undo.word[3] = 'Z';
    undo.word[4] = 'z';
    undo.word[5] = UIKY_CONTROL;
    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(tk, state->view, &a), 0);
    a.callback(tk, &undo, a.user_data);
    pump(tk);
    // The same object is back, not a new one made in its place, and the three counts show that its
    // groups and links came back in the same single step.
    EXPECT_FALSE(dme_is_removed(box));
    EXPECT_EQ(shown(DME_QUERY), queries);
    EXPECT_EQ(shown(DME_GROUP), groups);
    EXPECT_EQ(shown(DME_LINK), links);
    drain_run_messages(rc);

    shell_document_close(rc, document);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    stop_shell_run(rc, tk);
}

// A new formula's Edit... gives it a program unit in the program-unit editor; before that its
// OK is refused (588). A formula whose program unit holds no text is refused too, as the
// language environment would refuse to compile it.
TEST(DataModelEditor, AFormulasEditButtonGivesItItsProgramUnit)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-formula-edit");
    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "demo");
    ASSERT_NE(document, nullptr);
    shell_set_current_document(rc, document);
    rc->ui_shell->editor_opener = dme_editor_opener;
    rc->ui_shell->listeners = shell_listeners_create(rc);
    menu_toggle_editor_window(rc, 306, 0);
    pump(tk);
    auto *state = static_cast<dme_state *>(document->editor_words[0]);
    ASSERT_NE(state, nullptr);
    // Reads the handle of the column's program unit; null means that the formula has none yet.
    auto formula = [&](defhandle *column) {
        auto *c = static_cast<defobj_column *>(defmem_lock(rc, column));
        defhandle *unit = c->formula;
        defmem_unlock(rc, column);
        return unit;
    };
    // Presses an item by name through its own callback and then lets the queues run, because Edit
    // opens another window.
    auto send = [&](dlg_state *d, const char *name) {
        ui_view *view = named(tk, d->content, name);
        ASSERT_NE(view, nullptr) << name;
        ui_event event{};
        event.word[0] = UIEV_BUTTON_PRESSED;
        event.word[1] = reinterpret_cast<uintptr_t>(view);
        ui_view_attrs a{};
        a.mask = 0x1;
        ASSERT_EQ(uivwg(tk, view, &a), 0);
        a.callback(tk, &event, a.user_data);
        pump(tk);
    };

    defhandle *emp = defobj_find_by_name(rc, module, DEFK_GROUP, "G_EMP");
    ASSERT_NE(emp, nullptr);
    dme_new_column_record record;
    // A return of 0 means success, and the record then holds the handle of the new column in
    // G_EMP.
    ASSERT_EQ(dme_new_group_column(state, 35, dme_find_box_by_item_id(state, dme_item_id(rc, emp)), &record), 0)
        << ::testing::PrintToString(drain_run_messages(rc));
    ASSERT_NE(record.column, nullptr);
    pump(tk);
    // Creating the column may have opened its dialog already. It is opened here only when it is
    // not there, as a second request for an open dialog returns no record.
    if (!shell_find_window(rc, 4, record.column))
        dmd_dialog_column(rc, record.column, state, DMD_COL_FORMULA);
    ui_window *window = shell_find_window(rc, 4, record.column);
    ASSERT_NE(window, nullptr);
    ui_window_attrs attrs{};
    attrs.mask = 0x2;
    ASSERT_EQ(uiwng(tk, window, &attrs), 0);
    auto *d = static_cast<dlg_state *>(static_cast<shell_window_event_record *>(attrs.user_data)->close_data);
    EXPECT_TRUE(item_is_enabled(tk, named(tk, d->content, "edit")));
    // Emptied just before the press, so that what is drained afterwards comes from this OK alone.
    drain_run_messages(rc);
    press(tk, d, 104);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, record.column), window) << "a formula without a unit stays open";
    const auto refused = drain_run_messages(rc);
    // Looks for the message number anywhere in the texts, since other messages may stand beside
    // it.
    EXPECT_TRUE(std::any_of(refused.begin(), refused.end(), [](const std::string &m) { return m.find("0588") != std::string::npos; }))
        << ::testing::PrintToString(refused);

    send(d, "edit");
    defhandle *unit = formula(record.column);
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    auto *u = static_cast<defobj_text *>(defmem_lock(rc, unit));
    EXPECT_EQ(u->type, DEFPU_COLUMN_FORMULA);
    // The stored unit keeps the address of its live counterpart in the language environment as a
    // number. It is copied while the unit is locked and turned back into a pointer for the calls
    // below.
    const uintptr_t live = u->live;
    defmem_unlock(rc, unit);
    // Edit did both jobs: it made the unit and opened an editor on it.
    ASSERT_NE(pue_find_editor_for_unit(rc, module, reinterpret_cast<dep_progunit *>(live)), nullptr);
    auto *new_unit = reinterpret_cast<dep_progunit *>(live);
    // The unit's current source as a string. The text handed out is the caller's and is freed
    // after copying.
    auto source_of = [&](dep_progunit *of) {
        char *text = conv_program_unit_source(rc, of);
        const std::string out = text ? text : "";
        rmem_free(rc, text);
        return out;
    };
    // Replaces the unit's source as if the user had typed it. The request wants a pointer to text
    // that is not const, so a copy is made, and it lives until the call has returned.
    auto retext = [&](const std::string &text) {
        std::string copy = text;
        deppu_request set{};
        set.mask1 = 0x1;
        set.main_text = copy.data();
        set.main_length = static_cast<uint32_t>(copy.size());
        ASSERT_EQ(deppuset(rc->ca, new_unit, &set), 0u);
    };
    // The texts below keep the unit's own name, so just the kind of unit and its return type
    // differ from one try to the next.
    const std::string unit_name = qrounit_get_name(rc, new_unit);
    // OK checks the unit answers with the column's datatype: a procedure cannot, so the dialog
    // stays open with the unit's editor on it; a function of the user's own without a return
    // type gets the column's written in, and OK closes the dialog.
    retext("procedure " + unit_name + " is\nbegin\n  null;\nend;");
    press(tk, d, 104);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, record.column), window) << "a procedure gives no value";
    // The editor is still there too, so the user can put the unit right and press OK again.
    EXPECT_NE(pue_find_editor_for_unit(rc, module, new_unit), nullptr);
    drain_run_messages(rc);
    retext("function " + unit_name + " is\nbegin\n  return (null);\nend;");
    press(tk, d, 104);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, record.column), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    const std::string typed = source_of(new_unit);
    // The typed text had no return clause. Finding one after OK shows that the dialog wrote it
    // into the source.
    EXPECT_NE(typed.find("function " + unit_name + " return "), std::string::npos) << typed;
    // Made a Char column, the same unit's return type becomes char.
    dmd_column_fields as_char;
    // Fills the fields from the column as it stands, without a window, so that the test changes
    // just the two it is about.
    dmd_column_dialog_open(rc, record.column, DMD_COL_FORMULA, &as_char);
    // Datatype 0 is Char. The width goes with it, since the old one was given for the former
    // datatype.
    as_char.datatype = 0;
    as_char.width = "20";
    EXPECT_EQ(dmd_col_apply(rc, record.column, &as_char, 1), 1) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_NE(source_of(new_unit).find("function " + unit_name + " return char is"), std::string::npos)
        << source_of(new_unit);

    // CF_PAY's unit emptied: nothing to compile.
    defhandle *pay = defobj_find_by_name(rc, module, DEFK_COLUMN, "CF_PAY");
    ASSERT_NE(pay, nullptr);
    defhandle *empty = nullptr;
    // A new unit with no text put into it. It takes the place of CF_PAY's unit for one attempt,
    // and the real one is kept to be put back.
    defobj_create(rc, module, DEFK_PROGRAM_UNIT, &empty);
    ASSERT_NE(empty, nullptr);
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, pay));
    defhandle *kept = c->formula;
    c->formula = empty;
    defmem_unlock(rc, pay);
    dmd_column_fields fields;
    dmd_column_dialog_open(rc, pay, DMD_COL_FORMULA, &fields);
    fields.width = "10,2";
    drain_run_messages(rc);
    // Returns 0 for a refusal. The error is then still pending: the next two lines report it as
    // the shell would and clear the flags, so that it is not told again.
    EXPECT_EQ(dmd_col_apply(rc, pay, &fields, 1), 0);
    err_report_pending(rc);
    rc->pending_flags = 0;
    const auto empty_refused = drain_run_messages(rc);
    // One fault gives one message.
    ASSERT_EQ(empty_refused.size(), 1u);
    EXPECT_NE(empty_refused[0].find("0588"), std::string::npos) << empty_refused[0];
    c = static_cast<defobj_column *>(defmem_lock(rc, pay));
    c->formula = kept;
    defmem_unlock(rc, pay);
    // The same fields are taken once the real unit is back, so the refusal was due to the empty
    // unit and not to the width.
    EXPECT_EQ(dmd_col_apply(rc, pay, &fields, 1), 1) << ::testing::PrintToString(drain_run_messages(rc));

    drain_run_messages(rc);
    shell_document_close(rc, document);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    shell_listeners_destroy(rc, rc->ui_shell->listeners);
    rc->ui_shell->listeners = nullptr;
    // The language environment is taken down after the module whose units live in it, and before
    // the run that holds it.
    pue_release_language_ui(rc);
    qro_bridge_destroy(rc);
    stop_shell_run(rc, tk);
}

// A database column's dialog asks for its break order and for a file its value names: a Char
// column may be read from a file, in a format chosen once that is on; a Number column may not.
// OK stores the flags and the file format, and the dialog opened again shows them.
TEST(DataModelEditor, AColumnsBreakOrderAndFileFormatAreAskedAsItsDatatypeAllows)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-column-format");
    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    rc->ui_shell->listeners = shell_listeners_create(rc);
    // Sends a change made to an item through that item's callback. Ticking a box with the setter
    // alone would not open the list beside it.
    auto send = [&](dlg_state *d, const char *name, uintptr_t code) {
        ui_view *view = named(tk, d->content, name);
        ASSERT_NE(view, nullptr) << name;
        ui_event event{};
        event.word[0] = code;
        event.word[1] = reinterpret_cast<uintptr_t>(view);
        ui_view_attrs a{};
        a.mask = 0x1;
        ASSERT_EQ(uivwg(tk, view, &a), 0);
        a.callback(tk, &event, a.user_data);
    };
    auto enabled = [&](dlg_state *d, const char *name) { return item_is_enabled(tk, named(tk, d->content, name)) != 0; };
    // The first of the sample's columns that has the datatype asked for and comes from the
    // database (source 0). The order of the names decides which one: Char columns stand first, and
    // a null result means none fits.
    auto column_of = [&](uint8_t type) {
        defhandle *found = nullptr;
        for (const char *n : {"DEPT_NAME", "EMP_NAME", "JOB", "DEPT_ID", "EMP_ID", "SALARY"})
            if (defhandle *h = !found ? defobj_find_by_name(rc, module, DEFK_COLUMN, n) : nullptr) {
                auto *c = static_cast<defobj_column *>(defmem_lock(rc, h));
                if (c->data_type == type && c->source == 0)
                    found = h;
                defmem_unlock(rc, h);
            }
        return found;
    };
    // Type 0 is Char and type 1 is Number, the two cases the dialog treats differently.
    defhandle *text = column_of(0), *number = column_of(1);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(number, nullptr);

    dlg_state *d = dmd_dialog_column(rc, number, nullptr, DMD_COL_DATABASE);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(enabled(d, "read_cb")) << "a number names no file";
    EXPECT_FALSE(enabled(d, "read_pl"));
    press(tk, d, 103);
    pump(tk);

    d = dmd_dialog_column(rc, text, nullptr, DMD_COL_DATABASE);
    ASSERT_NE(d, nullptr);
    // Both boxes can be ticked for a Char column, but the list beside each stays off until its box
    // is on, since a format without the box would mean nothing.
    EXPECT_TRUE(enabled(d, "use_cb"));
    EXPECT_FALSE(enabled(d, "use_pl"));
    EXPECT_TRUE(enabled(d, "read_cb"));
    EXPECT_FALSE(enabled(d, "read_pl"));
    item_checkbox_set(rc, named(tk, d->content, "use_cb"), 1);
    send(d, "use_cb", UIEV_CHECKBOX_CHANGED);
    // Ticking the first box opens its own list; the second pair is handled separately below.
    EXPECT_TRUE(enabled(d, "use_pl"));
    item_poplist_set_index(rc, named(tk, d->content, "use_pl"), 1);
    item_checkbox_set(rc, named(tk, d->content, "read_cb"), 1);
    send(d, "read_cb", UIEV_CHECKBOX_CHANGED);
    EXPECT_TRUE(enabled(d, "read_pl"));
    item_poplist_set_index(rc, named(tk, d->content, "read_pl"), 1);
    press(tk, d, 104);
    pump(tk);
    EXPECT_EQ(shell_find_window(rc, 4, text), nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, text));
    // 0x43 stands for three bits, 0x40, 0x02 and 0x01. Masking with it checks that all three are
    // set and leaves the column's other flags out of the comparison.
    EXPECT_EQ(c->flags & 0x43, 0x43);
    defmem_unlock(rc, text);
    // Entry 1 of the format list is stored as 10, so the position in the list is not the stored
    // code.
    EXPECT_EQ(dme_stored(rc, text, "FILE_TYPE"), 10u);

    // A new dialog on the same column has nothing but the stored values to start from, so this
    // checks the way back from flags and code to boxes and list entries.
    d = dmd_dialog_column(rc, text, nullptr, DMD_COL_DATABASE);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(item_checkbox_get(rc, named(tk, d->content, "use_cb")), 1);
    EXPECT_EQ(item_poplist_get_index(rc, named(tk, d->content, "use_pl")), 1);
    EXPECT_EQ(item_checkbox_get(rc, named(tk, d->content, "read_cb")), 1);
    EXPECT_EQ(item_poplist_get_index(rc, named(tk, d->content, "read_pl")), 1);
    EXPECT_TRUE(enabled(d, "read_pl"));
    press(tk, d, 103);
    pump(tk);

    drain_run_messages(rc);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    shell_listeners_destroy(rc, rc->ui_shell->listeners);
    rc->ui_shell->listeners = nullptr;
    stop_shell_run(rc, tk);
}

// A summary's sources and levels come from the data model's plan: with a group marked a cross
// product of nothing the model is at fault, the fault is told once and the lists stay empty;
// the mark gone, they are offered again.
TEST(DataModelEditor, ASummaryDialogOnAFaultyDataModelTellsTheFaultAndOffersNoSources)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-faulty-plan");
    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    rc->ui_shell->listeners = shell_listeners_create(rc);
    // The number of entries a pop list offers. The texts are of no interest here but have to be
    // freed all the same, and the array after them.
    auto count_of = [&](dlg_state *d, const char *item) {
        char **texts = nullptr;
        int32_t count = 0;
        item_poplist_get_list(rc, named(tk, d->content, item), &texts, &count);
        for (int32_t i = 0; i < count; ++i)
            rmem_free(rc, texts[i]);
        rmem_free(rc, texts);
        return count;
    };
    // Returns 1 when the model can be planned and 0 when it is at fault. The last argument says
    // whether a fault is to be told: 1 reports it, 0 keeps quiet.
    EXPECT_EQ(dmd_prepare_plan(rc, module, 1), 1);
    defhandle *summary = defobj_find_by_name(rc, module, DEFK_COLUMN, "CS_DEPT_PAY");
    ASSERT_NE(summary, nullptr);
    dlg_state *c = dmd_dialog_column(rc, summary, nullptr, DMD_COL_SUMMARY);
    ASSERT_NE(c, nullptr);
    // The starting point: on a sound model the list is filled, so that an empty one later is due
    // to the fault.
    EXPECT_GT(count_of(c, "source"), 3);
    press(tk, c, 103);
    pump(tk);

    // G_JOB marked a cross product of nothing.
    defhandle *job = defobj_find_by_name(rc, module, DEFK_GROUP, "G_JOB");
    ASSERT_NE(job, nullptr);
    // Sets or clears the stored mark on G_JOB and touches nothing else, so that the same model can
    // be made faulty and whole again.
    auto cross = [&](int64_t on) {
        auto *o = static_cast<defobj_group *>(defmem_lock(rc, job));
        defobj_stored_int_set(rc, &o->h, "CROSS_PROD", on);
        defmem_unlock(rc, job);
    };
    cross(1);
    drain_run_messages(rc);
    EXPECT_EQ(dmd_prepare_plan(rc, module, 0), 0);
    EXPECT_TRUE(drain_run_messages(rc).empty()) << "told only when asked to";
    c = dmd_dialog_column(rc, summary, nullptr, DMD_COL_SUMMARY);
    // The dialog still opens on a faulty model; it merely has nothing to offer in its lists.
    ASSERT_NE(c, nullptr);
    const auto told = drain_run_messages(rc);
    // Two lists are filled from the plan, sources and reset levels, yet there must be one message
    // and not one for each.
    EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_EQ(count_of(c, "source"), 0);
    EXPECT_EQ(count_of(c, "reset"), 0);
    // The fault has been dealt with while the dialog opened, so no error is left pending to be
    // reported by some later action.
    EXPECT_EQ(rc->pending_flags, 0u);
    press(tk, c, 103);
    pump(tk);
    // The plan is worked out again for the next dialog, so taking the mark off is enough to get
    // the sources back.
    cross(0);
    c = dmd_dialog_column(rc, summary, nullptr, DMD_COL_SUMMARY);
    ASSERT_NE(c, nullptr);
    EXPECT_GT(count_of(c, "source"), 3);
    press(tk, c, 103);
    pump(tk);

    drain_run_messages(rc);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    shell_listeners_destroy(rc, rc->ui_shell->listeners);
    rc->ui_shell->listeners = nullptr;
    stop_shell_run(rc, tk);
}

}  // namespace

// The query, group and column dialogs show the object's comment in item 99: OK stores the
// trimmed text, the dialog opened again shows it, and an emptied item applied leaves the object
// without a comment. A refused OK stores nothing of it.
TEST(DataModelEditor, TheObjectDialogsKeepTheCommentInItem99)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-comment-pages");
    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    // Reads the comment from the object, not from the dialog. "(none)" stands for an object
    // without a comment, so that it can be told from a comment with empty text.
    auto comment_of = [&](defhandle *object) {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
        defhandle *comment = h->comment;
        defmem_unlock(rc, object);
        if (!comment)
            return std::string("(none)");
        auto *t = static_cast<defobj_text *>(defmem_lock(rc, comment));
        std::string text = t && t->text ? defmem_text(rc, t->text) : std::string();
        defmem_unlock(rc, comment);
        return text;
    };
    auto shown = [&](dlg_state *d) {
        char *t = item_text_get(rc, named(tk, d->content, "99"));
        std::string out = t ? t : "";
        fe_free_string(rc, &t);
        return out;
    };
    // The three dialogs are opened by functions with different arguments. Wrapping them lets one
    // loop put each kind through the same steps.
    struct Case {
        int32_t kind;
        const char *name;
        std::function<dlg_state *(defhandle *)> open;
    };
    const Case cases[] = {
        {DEFK_QUERY, "Q_DEPT", [&](defhandle *o) { return dmd_dialog_query(rc, o, nullptr); }},
        {DEFK_GROUP, "G_DEPT", [&](defhandle *o) { return dmd_dialog_group(rc, o, nullptr); }},
        {DEFK_COLUMN, "DEPT_NAME", [&](defhandle *o) { return dmd_dialog_column(rc, o, nullptr, DMD_COL_DATABASE); }},
    };
    for (const Case &c : cases) {
        // Adds the object's name to a failure's message, as the same lines run for three objects.
        SCOPED_TRACE(c.name);
        defhandle *object = defobj_find_by_name(rc, module, c.kind, c.name);
        ASSERT_NE(object, nullptr);
        // The steps start from an object without a comment; one already there would spoil the
        // checks that follow.
        ASSERT_EQ(comment_of(object), "(none)");
        dlg_state *d = c.open(object);
        ASSERT_NE(d, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
        ASSERT_NE(named(tk, d->content, "99"), nullptr);
        EXPECT_EQ(shown(d), "");
        // Blanks in front and a blank and line end behind are to go; the blanks between the words
        // stay.
        item_text_set(rc, named(tk, d->content, "99"), "  Where the departments come from \n");
        press(tk, d, 104);
        pump(tk);
        EXPECT_EQ(shell_find_window(rc, 4, object), nullptr);
        EXPECT_EQ(comment_of(object), "Where the departments come from");
        // The first dialog has closed and its record is gone, so d is set anew from a second one.
        d = c.open(object);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(shown(d), "Where the departments come from");
        item_text_set(rc, named(tk, d->content, "99"), "");
        // 105 applies the items and leaves the dialog open, which is why it has to be closed with
        // 103 afterwards.
        press(tk, d, 105);
        pump(tk);
        // The comment is taken off the object and not kept as an empty text, which would read as
        // "" here.
        EXPECT_EQ(comment_of(object), "(none)");
        press(tk, d, 103);
        pump(tk);
    }
    // The group's "first" refused: the dialog stays open and the comment typed is not stored.
    defhandle *group = defobj_find_by_name(rc, module, DEFK_GROUP, "G_DEPT");
    dlg_state *g = dmd_dialog_group(rc, group, nullptr);
    ASSERT_NE(g, nullptr);
    item_poplist_set_index(rc, named(tk, g->content, "filter"), 1);
    // One more than 65535, so the group's own checks refuse the OK. The comment itself would have
    // been acceptable, which makes it a test of whether the dialog stores in part.
    item_field_set_text(rc, named(tk, g->content, "first"), "65536");
    item_text_set(rc, named(tk, g->content, "99"), "refused");
    press(tk, g, 104);
    pump(tk);
    drain_run_messages(rc);
    EXPECT_NE(shell_find_window(rc, 4, group), nullptr);
    // G_DEPT had its comment removed in the loop, so "(none)" shows that the refused text has not
    // reached it.
    EXPECT_EQ(comment_of(group), "(none)");
    press(tk, g, 103);
    pump(tk);
    drain_run_messages(rc);

    rc->current_module = nullptr;
    defmod_free(rc, module);
    stop_shell_run(rc, tk);
}

// A column dialog's window tells the shell what the column would be made of as it stands: the
// name typed, the datatype chosen with its name, the width read from its text, the item id and
// the source kind. A width that cannot be read describes nothing (505 pending).
TEST(DataModelEditor, AColumnDialogsWindowDescribesTheColumnAsTyped)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-column-describe");
    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    // One row for each kind of column: the column, the dialog to open, a width to type and the
    // source kind expected in the answer.
    struct Case {
        const char *column;
        int32_t variety;
        const char *width;
        int32_t source;
    };
    // A summary with a width of two parts and a database column with a single number, so both
    // forms of the width are read.
    for (const Case &c : {Case{"CS_DEPT_PAY", DMD_COL_SUMMARY, "10,2", 1}, Case{"DEPT_NAME", DMD_COL_DATABASE, "14", 0}}) {
        SCOPED_TRACE(c.column);
        defhandle *column = defobj_find_by_name(rc, module, DEFK_COLUMN, c.column);
        ASSERT_NE(column, nullptr);
        dlg_state *d = dmd_dialog_column(rc, column, nullptr, c.variety);
        ASSERT_NE(d, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
        // The items are filled but OK is not pressed. What the window tells has to come from the
        // dialog, as the column itself still has its old name and datatype.
        item_field_set_text(rc, named(tk, d->content, "name"), "C_TYPED");
        item_poplist_set_index(rc, named(tk, d->content, "datatype"), 2);
        item_field_set_text(rc, named(tk, d->content, "width"), c.width);
        dmd_column_description description;
        // Set to a value that is no datatype, so that a description left untouched cannot pass for
        // a filled one.
        description.data_type = -1;
        char *name = nullptr, *type = nullptr;
        // The shell's general call carries three plain integers, so the addresses of the
        // description and of the two text pointers are passed as such. The texts that come back
        // belong to the caller and are freed below.
        shell_window_user_call(rc, d->window, reinterpret_cast<intptr_t>(&description), reinterpret_cast<intptr_t>(&name),
                               reinterpret_cast<intptr_t>(&type));
        EXPECT_EQ(std::string(name ? name : ""), "C_TYPED");
        char *chosen = item_poplist_get_text(rc, named(tk, d->content, "datatype"));
        EXPECT_EQ(std::string(type ? type : "-"), std::string(chosen ? chosen : ""));
        fe_free_string(rc, &chosen);
        fe_free_string(rc, &name);
        fe_free_string(rc, &type);
        // The description carries the datatype's code, not the position in the list, so position 2
        // is translated before the comparison.
        EXPECT_EQ(description.data_type, dmd_datatype_code(2));
        EXPECT_EQ(description.name, "C_TYPED");
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, column));
        // The item id is the one thing here that is taken from the column and not from what was
        // typed.
        EXPECT_EQ(description.item_id, h->item_id);
        defmem_unlock(rc, column);
        EXPECT_EQ(description.source, c.source);
        uint16_t precision = 0;
        int16_t scale = 0;
        int32_t width = 0;
        // The expected numbers come from the dialogs' own reader of widths, given the same text
        // and datatype. This checks that the description passes on what was read.
        ASSERT_EQ(dmd_parse_width(rc, c.width, description.data_type, &width, &precision, &scale), 1);
        EXPECT_EQ(description.width, width);
        EXPECT_EQ(description.precision, precision);
        EXPECT_EQ(description.scale, scale);

        item_field_set_text(rc, named(tk, d->content, "width"), "wide");
        // Called directly for its answer: 1 says that the items could not be described.
        EXPECT_EQ(dmd_col_describe_pending(rc, d, 0, &description), 1);
        // The error was left pending by the call. It is cleared before Close, so that it does not
        // turn up in the next round of the loop.
        rc->pending_flags = 0;
        drain_run_messages(rc);
        press(tk, d, 103);
        pump(tk);
    }
    rc->current_module = nullptr;
    defmod_free(rc, module);
    stop_shell_run(rc, tk);
}
