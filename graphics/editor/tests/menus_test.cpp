// The editor's menus without a display: an editor document in a window whose menu bar is the
// installed "vgimenu", with the command manager's observers. The node per command row and its
// reference counts, a start that fails at any allocation leaving nothing behind, the current
// attributes following the selection, the check marks of the current attributes, and the menu
// handler's Undo/Redo, tool selection and commands a text edit does not take.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_dialogs.h"
#include "object_fixture.h"
#include "rem.h"
#include "rem_ui.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "vgi_dialogs.h"
#include "vgi_menus.h"
#include "win_dc.h"
#include "win_dialogs.h"

namespace {

// With row 13, which has a node of its own, these two lists name rows 1 to 31 once each. Each list
// holds 15 rows, and that is the reference count the node test expects, so moving a row from one
// list to the other changes both counts.
constexpr uint8_t kSelectionRows[] = {1, 3, 4, 5, 7, 8, 10, 11, 12, 14, 15, 19, 21, 23, 26};
constexpr uint8_t kCommandRows[] = {2, 6, 9, 16, 17, 18, 20, 22, 24, 25, 27, 28, 29, 30, 31};
constexpr uint32_t kTextEditing = 36; // the mode of a text being edited, which takes menu commands

// Fixture with a real window and editor document. SetUp stops short of the command manager, and a
// test calls manage() when it needs one; the others can first fail an allocation, install a longer
// command table or call the menu functions directly.
class Menus : public ObjectModel {
protected:
    TemporaryFolder folder{"hasquel_menus"};
    ui_window *window = nullptr;
    ui_view *view = nullptr;
    vgi_document *doc = nullptr;
    vg_object *root = nullptr, *layer = nullptr;
    zom_observer *observer = nullptr;
    // What TearDown has to undo: started is set once all the toolkit services are up, managed once
    // the context holds the observer array. A test that shuts the manager down itself sets managed
    // back to false.
    bool started = false, managed = false;

    void SetUp() override {
        ObjectModel::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the code below would run on a half-built toolkit.
        if (HasFatalFailure())
            return;
        int status = 0;
        run_command(std::string("WIN_DISPLAY=headless ") + HASQUEL_RESOURCES + " " + folder.file("vgi.res"), &status);
        ASSERT_EQ(status, 0);
        // The resource folder must be in the environment before vgimld looks for the menu below.
        // The setting holds for the whole process, so TearDown removes it.
        setenv("QDL_HFK2", folder.path().c_str(), 1);
        ui_ws_attrs ws{};
        ws.mask = 0x10;
        ws.single_document = 1;
        ASSERT_EQ(uiwsst(toolkit, &ws), 0);
        rem_startup start{};
        start.mask = 0x08;
        ASSERT_EQ(remsu(toolkit, &start), 0);
        ASSERT_EQ(remusu(toolkit), 0);
        ASSERT_EQ(remucsi(toolkit), 0);
        ASSERT_EQ(zomst(toolkit, nullptr), 0);
        started = true;
        ctx.commands = hfkcst;
        ctx.command_count = VG_COMMAND_ROWS;
        ctx.modes = hfkmls;
        ctx.mode_count = VG_MODE_ROWS;
        ctx.palette_slot_count = VG_PALETTE_SLOTS;
        auto g = record_of<vgog_record>(VG_CLASS_GROUP);
        root = make(&g);
        layer = make(&g);
        ASSERT_EQ(vgogsa(&ctx, root, &layer, 1, 0), 0u);

        ui_menu_description bar{};
        ASSERT_EQ(vgimld(&ctx, "vgim", "vgimenu", vgvq, &bar), 0u);
        ui_window_attrs wa{};
        wa.mask = 0x2 | 0x20 | 0x400000;
        wa.callback = vgimeh;
        wa.user_data = &ctx;
        wa.width = 800;
        wa.height = 600;
        wa.menu_description = bar;
        window = uiwnc(toolkit, &wa);
        // The description is released as soon as the window has been created from it, and before
        // the assertion, so that a failed window creation does not leak it.
        remumfr(toolkit, &bar);
        ASSERT_NE(window, nullptr);
        ui_view_attrs va{};
        va.mask = 0x10;
        va.width = 800;
        va.height = 560;
        vgi_document_attrs da{};
        da.mask = VGI_DA_CONTEXT | VGI_DA_DRAWING | VGI_DA_TEXT_FILE_DIALOG | VGI_DA_OWN_PANES | VGI_DA_DRAWING_SIZE;
        da.ctx = &ctx;
        da.drawing = root;
        da.own_panes = 1;
        // Sizes are in units of 8192 to the inch, so this drawing is 8 by 8 inches, 65536 units
        // each way. Element 0 is the width and element 2 the height.
        da.drawing_size[0] = da.drawing_size[2] = 8 * 8192;
        da.drawing_size[1] = da.drawing_size[3] = 1;
        view = vgidc(toolkit, nullptr, uiwngc(toolkit, window), &va, &da);
        ASSERT_NE(view, nullptr);
        doc = static_cast<vgi_document *>(uivrgi(view));
        // The document gets its current pane through this event, which names the document's view
        // and then the pane. The layout test reads current_pane, so the fixture insists on one
        // here.
        ui_event activate{};
        activate.word[0] = VGI_EVENT_ACTIVATE_PANE;
        activate.word[1] = reinterpret_cast<uintptr_t>(view);
        activate.word[2] = reinterpret_cast<uintptr_t>(doc->panes[0]);
        uiedvw(toolkit, view, &activate);
        ASSERT_NE(doc->current_pane, nullptr);
    }
    // The menus and the command manager, as a host starts them.
    void manage() {
        // The order matters: the menu observer comes first because vgdmin builds the nodes around
        // it, and the dispatcher reaches those nodes once their array is stored in the context.
        ASSERT_EQ(vgimin(&ctx, window, &observer), 0u);
        ASSERT_NE(observer, nullptr);
        void **array = nullptr;
        ASSERT_EQ(vgdmin(doc, observer, &array), 0u);
        ctx.command_observers = array;
        managed = true;
    }
    // Takes things down from the dependent to the depended on: the node array, the observer, the
    // window, the drawing, then the services in the reverse of their start. vgdmsh has to clear
    // the context's array pointer itself, and the second call also covers a test that never
    // managed the menus.
    void TearDown() override {
        vgcfoh(&ctx);
        if (managed) {
            vgdmsh(&ctx);
            EXPECT_EQ(ctx.command_observers, nullptr);
        }
        if (observer)
            zomods(toolkit, observer);
        if (window)
            uiwnd(toolkit, window);
        if (root)
            vg_destroy(&ctx, root);
        vgdmsh(&ctx);
        if (started) {
            zomsh(toolkit);
            remusd(toolkit);
            remsd(toolkit);
            EXPECT_EQ(uiwssh(toolkit), 0);
        }
        unsetenv("QDL_HFK2");
        ObjectModel::TearDown();
    }

    // Adds a rectangle at the end of the layer, since the insert position is the layer's present
    // count. Its left edge at 1000 is the number the undo test counts from.
    vg_object *rectangle(int32_t line_width, uint8_t edge_colour) {
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        r.header.mask = 0x1 | 0x4;
        r.header.line_width = line_width;
        r.header.edge_colour = edge_colour;
        r.mask = 1;
        r.box = {1000, 1000, 4000, 3000};
        vg_object *o = make(&r);
        EXPECT_EQ(vgogsa(&ctx, layer, &o, 1, reinterpret_cast<vg_group *>(layer)->count), 0u);
        vg_boxes(&ctx, root, 3);
        return o;
    }
    // Sends one command row through the dispatcher, as the editor would. Callers test the result
    // against 0xC0000000, the two top bits: 0x9FFF05DE and 0xDFFF0001 both fail that test, while a
    // nonzero status with neither bit set passes.
    vg_status run(uint32_t row, void *argument, uint32_t kind = VGI_DO) {
        return vgichd(&ctx, layer, row, kind, argument, view);
    }
    // Row 11 replaces the selection with this object, and a null object leaves nothing selected.
    // Row 10, used by toggle, keeps what is already selected and so builds a selection of several.
    void select(vg_object *o) {
        vg_point_argument a{o, -1};
        ASSERT_EQ(run(11, &a) & 0xC0000000u, 0u);
    }
    void toggle(vg_object *o) {
        vg_point_argument a{o, -1};
        ASSERT_EQ(run(10, &a) & 0xC0000000u, 0u);
    }
    // Hands the menu handler the event a picked item would cause: the command number in word 2
    // and, for items with a check mark, the new state in word 3. It calls vgimeh directly, so no
    // pull-down has to open.
    void menu(uint16_t command, int checked = 0) {
        ui_event e{};
        e.word[0] = 8205;
        e.word[1] = reinterpret_cast<uintptr_t>(window);
        e.word[2] = command;
        e.word[3] = uintptr_t(checked);
        vgimeh(toolkit, &e, &ctx);
    }
    // The record comes back filled by the toolkit and belongs to the caller, who must release it
    // with uimnif after the last use of its label.
    ui_menu_item_record item(uint16_t id) {
        ui_menu_item_record r{};
        r.mask = 0x2 | 0x8 | 0x20 | 0x100 | 0x200;
        EXPECT_EQ(uiwngi(toolkit, window, id, &r), 0) << id;
        return r;
    }
    bool checked(uint16_t id) {
        ui_menu_item_record r = item(id);
        const bool on = (r.mask & 0x200) && r.state;
        uimnif(toolkit, &r);
        return on;
    }
    // The defaults differ: an item whose record lacks the 0x100 bit counts as enabled, whereas
    // checked() takes a missing 0x200 bit as no mark.
    bool enabled(uint16_t id) {
        ui_menu_item_record r = item(id);
        const bool on = !(r.mask & 0x100) || r.enabled;
        uimnif(toolkit, &r);
        return on;
    }
};

TEST_F(Menus, EachCommandRowNamesItsNodeAndTheNodesCountThem) {
    manage();
    void **rows = ctx.command_observers;
    EXPECT_EQ(rows[0], nullptr);
    // The index is a command row and the code is the node's own number, so the two need not agree:
    // row 9 leads to the node with code 10 and row 13 to the one with code 12.
    auto *selection = static_cast<vgi_command_node *>(rows[11]);
    auto *command = static_cast<vgi_command_node *>(rows[9]);
    auto *attribute = static_cast<vgi_command_node *>(rows[13]);
    ASSERT_NE(selection, nullptr);
    ASSERT_NE(command, nullptr);
    ASSERT_NE(attribute, nullptr);
    for (uint8_t r : kSelectionRows)
        EXPECT_EQ(rows[r], selection) << int(r);
    for (uint8_t r : kCommandRows)
        EXPECT_EQ(rows[r], command) << int(r);
    EXPECT_EQ(selection->code, 11);
    EXPECT_EQ(command->code, 10);
    EXPECT_EQ(attribute->code, 12);
    EXPECT_EQ(selection->references, 15);
    EXPECT_EQ(command->references, 15);
    EXPECT_EQ(attribute->references, 1);
    // The document holds this node directly and no row of the array names it, hence the count of
    // 0.
    auto *pane = static_cast<vgi_command_node *>(doc->pane_observers);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->code, 14);
    EXPECT_EQ(pane->references, 0);
    ASSERT_NE(doc->attribute_observer, nullptr);
    EXPECT_EQ(doc->attribute_observer->document, doc);
    // A node still named by the array is not disposed.
    EXPECT_EQ(vgdmde(toolkit, selection), 15);
}

TEST_F(Menus, ALongerHostTableLeavesItsExtraRowsToTheHost) {
    // Rows past the copied ones stay zero, and the longer table must be in the context before
    // manage() sizes the array from it.
    vg_command_row table[40]{};
    std::memcpy(table, hfkcst, sizeof hfkcst);
    ctx.commands = table;
    ctx.command_count = 40;
    manage();
    for (uint32_t r = 32; r < 40; ++r)
        EXPECT_EQ(ctx.command_observers[r], nullptr) << r;
    EXPECT_NE(ctx.command_observers[31], nullptr);
    vgdmsh(&ctx);
    managed = false;
    EXPECT_EQ(ctx.command_observers, nullptr);
    // Without the array the dispatcher tells nobody.
    EXPECT_EQ(run(1, nullptr) & 0xC0000000u, 0u);
}

// A start that fails at any allocation of the context's memory leaves no node, record or array
// behind (AddressSanitizer reports a leak otherwise) and the document's fields clear.
TEST_F(Menus, AStartFailingAtAnyAllocationLeavesNothing) {
    ASSERT_EQ(vgimin(&ctx, window, &observer), 0u);
    // Static because the replacement allocator is a plain function pointer, and a lambda that
    // captures could not become one. The observer was made above with the real allocator, so the
    // count covers vgdmin alone.
    static uint32_t (*real)(void *, void **, size_t);
    static int left;
    real = ctx.util.allocate;
    for (int n = 0; n < 3; ++n) {
        // Lets n allocations through and fails the next: with n = 2 the calls see 2, 1 and 0, and
        // the third one fails. Since all three rounds must fail, vgdmin has to allocate at least
        // three times.
        left = n;
        ctx.util.allocate = [](void *data, void **out, size_t size) -> uint32_t {
            if (left-- <= 0) {
                *out = nullptr;
                return 0xDFFF0001u;
            }
            return real(data, out, size);
        };
        // Starts as a non-null address so that the null expected afterwards proves vgdmin wrote
        // it, not that it was never touched.
        void **array = reinterpret_cast<void **>(&left);
        EXPECT_NE(vgdmin(doc, observer, &array), 0u) << n;
        EXPECT_EQ(array, nullptr) << n;
        EXPECT_EQ(doc->pane_observers, nullptr) << n;
        EXPECT_EQ(doc->attribute_observer, nullptr) << n;
        ctx.util.allocate = real;
    }
    // The same document and observer must still start normally after the failed attempts.
    void **array = nullptr;
    EXPECT_EQ(vgdmin(doc, observer, &array), 0u);
    ctx.command_observers = array;
    managed = true;
}

TEST_F(Menus, SelectingOneObjectThenNoneRestoresTheAttributesBefore) {
    manage();
    // Values no rectangle here has, so a restored snapshot can be told from an attribute taken
    // from an object: 50 and 1 against 100 and 3 or 200 and 4.
    ctx.default_line_width = 50;
    ctx.default_attributes[0] = 1;
    vg_object *a = rectangle(100, 3);
    vg_object *b = rectangle(200, 4);
    select(a);
    EXPECT_EQ(ctx.default_line_width, 100);
    EXPECT_EQ(ctx.default_attributes[0], 3);
    EXPECT_TRUE(enabled(28685)) << "Bring to Front needs a selection";
    // Moving the selection to another object keeps the snapshot taken before the first.
    select(b);
    EXPECT_EQ(ctx.default_line_width, 200);
    select(nullptr);
    EXPECT_EQ(ctx.default_line_width, 50);
    EXPECT_EQ(ctx.default_attributes[0], 1);
    EXPECT_FALSE(enabled(28685));
    // Several, then none: the first selected one's stay current, nothing is restored.
    select(a);
    toggle(b);
    // Either object's width is accepted here. What counts is that it survives the deselection; a
    // 50 afterwards would mean the snapshot had been put back.
    const int32_t several = ctx.default_line_width;
    EXPECT_TRUE(several == 100 || several == 200) << several;
    select(nullptr);
    EXPECT_EQ(ctx.default_line_width, several);
}

TEST_F(Menus, AnAttributeSetOnTheOneSelectedObjectStaysCurrentAfterIt) {
    manage();
    ctx.default_line_width = 50;
    vg_object *a = rectangle(100, 3);
    select(a);
    // The mask names the line width alone. After the deselection the width is therefore 300, while
    // the edge colour, 3 during the selection, goes back to the 0 it had before.
    vgoh_record r{};
    r.mask = 0x1;
    r.line_width = 300;
    vg_attribute_argument argument{&r, VG_CLASS_HEADER};
    ASSERT_EQ(run(13, &argument) & 0xC0000000u, 0u);
    EXPECT_EQ(ctx.default_line_width, 300);
    select(nullptr);
    EXPECT_EQ(ctx.default_line_width, 300) << "the set width went into the snapshot";
    EXPECT_EQ(ctx.default_attributes[0], 0) << "the snapshot's other fields stay";
}

TEST_F(Menus, CheckMarksFollowTheCurrentAttributes) {
    struct row {
        int32_t line_width;
        uint16_t item;
    };
    // Integer division makes a point 113 units. Sixteen points must multiply first: 16 * 8192 / 72
    // is 1820, while 16 * 113 would give 1808 and miss the item. The width 123 matches no listed
    // size and so falls to the last item, 28940.
    const int32_t point = 8192 / 72;
    for (const row &r : {row{0, 28934}, row{point, 28935}, row{16 * 8192 / 72, 28939}, row{123, 28940}}) {
        ctx.default_line_width = r.line_width;
        vgimup(&ctx, window);
        for (uint16_t i = 28934; i <= 28940; ++i)
            EXPECT_EQ(checked(i), i == r.item) << r.line_width << " " << i;
    }
    // A direction the menu does not know goes back to the default.
    ctx.text_direction_bits = 0x0C;
    vgimup(&ctx, window);
    EXPECT_EQ(ctx.text_direction_bits & 0x0C, 0);
    EXPECT_TRUE(checked(28971));
    ctx.default_arrowhead = 3;
    ctx.default_justification = 64;
    vgimup(&ctx, window);
    EXPECT_TRUE(checked(28953));
    EXPECT_TRUE(checked(28970));
    EXPECT_FALSE(checked(28948));
    // An arrowhead value outside the list checks none of the group.
    ctx.default_arrowhead = 9;
    vgimup(&ctx, window);
    for (uint16_t i = 28948; i <= 28953; ++i)
        EXPECT_FALSE(checked(i)) << i;
}

TEST_F(Menus, UndoFromTheMenuReadsRedoWithItsMnemonic) {
    manage();
    vg_object *a = rectangle(100, 3);
    select(a);
    // A move by 85 takes the left edge from 1000 to 1085; undo must give exactly 1000 and redo
    // 1085 again. One item, 32784, does both, and its label and mnemonic tell which comes next.
    vg_point offset{85, 0};
    ASSERT_EQ(run(9, &offset) & 0xC0000000u, 0u);
    EXPECT_EQ(a->geometric.x, 1085);
    ui_menu_item_record undo = item(32784);
    EXPECT_EQ(std::string(undo.label.text), "Undo");
    EXPECT_EQ(undo.mnemonic, 'U');
    EXPECT_EQ(undo.enabled, 1);
    uimnif(toolkit, &undo);
    menu(32784);
    EXPECT_EQ(a->geometric.x, 1000);
    ui_menu_item_record redo = item(32784);
    EXPECT_EQ(std::string(redo.label.text), "Redo");
    EXPECT_EQ(redo.mnemonic, 'R');
    uimnif(toolkit, &redo);
    menu(32784);
    EXPECT_EQ(a->geometric.x, 1085);
    ui_menu_item_record again = item(32784);
    EXPECT_EQ(std::string(again.label.text), "Undo");
    uimnif(toolkit, &again);
}

TEST_F(Menus, OnlyToolNumbersNamingAModeSelectIt) {
    manage();
    doc->current_mode = VG_MODE_OBJECT_SELECTION;
    // A tool's command is 30976 plus its mode number. The 31230 below would be mode 254, which the
    // mode list does not reach, so the current mode must stay.
    menu(30976 + VG_MODE_RECTANGLE);
    EXPECT_EQ(doc->current_mode, uint32_t(VG_MODE_RECTANGLE));
    menu(31230); // past the mode list
    EXPECT_EQ(doc->current_mode, uint32_t(VG_MODE_RECTANGLE));
    int heard = 0;
    ctx.menu_hook = [](ut_context *, ui_event *event, void *data) -> int32_t {
        *static_cast<int *>(data) = int(event->word[2]);
        return 0;
    };
    ctx.menu_hook_data = &heard;
    menu(30976); // below the tool numbers: the host's
    EXPECT_EQ(doc->current_mode, uint32_t(VG_MODE_RECTANGLE));
    EXPECT_EQ(heard, 30976);
    // While text is edited, a number the menus do not know goes to the edit only when the
    // context says so.
    doc->current_mode = kTextEditing;
    heard = 0;
    menu(30000);
    EXPECT_EQ(heard, 30000);
    ctx.menu_to_mode = 1;
    heard = 0;
    menu(30000);
    EXPECT_EQ(heard, 0) << "the text edit took it";
    ctx.menu_to_mode = 0;
    doc->current_mode = VG_MODE_RECTANGLE;
    // Without a printer callback the print items do nothing.
    heard = 0;
    // The handler takes both items itself even with no printer to use: the host's hook must not
    // hear them.
    menu(32782);
    menu(32781);
    EXPECT_EQ(heard, 0);
    // The hook writes to a local of this test, and TearDown still uses the context and the window,
    // so the hook goes before the local does.
    ctx.menu_hook = nullptr;
}

TEST_F(Menus, ArrowheadsAreSetWhileATextIsEditedAndDeselectAllClears) {
    manage();
    auto l = record_of<vgol_record>(VG_CLASS_LINE);
    l.mask = 0x3;
    l.p1 = {0, 0};
    l.p2 = {4000, 0};
    vg_object *line = make(&l);
    ASSERT_EQ(vgogsa(&ctx, layer, &line, 1, 0), 0u);
    vg_boxes(&ctx, root, 3);
    select(line);
    // The text editing mode takes menu commands; arrowheads are never offered to it.
    doc->current_mode = kTextEditing;
    menu(28953);
    EXPECT_EQ(reinterpret_cast<vg_line_object *>(line)->arrowheads, 3);
    EXPECT_EQ(ctx.default_arrowhead, 3);
    // The text editing mode takes menu commands, so the selection mode is put back before Deselect
    // All is sent.
    doc->current_mode = VG_MODE_OBJECT_SELECTION;
    menu(28674);
    EXPECT_FALSE(line->flags & VG_FLAG_SELECTED);
    EXPECT_FALSE(enabled(28681)) << "Duplicate needs a selection";
}

TEST_F(Menus, TheLayoutOptionsFollowTheCurrentPane) {
    manage();
    menu(28697, 0);
    auto *lv = static_cast<vgi_layout_view *>(uivrgi(doc->current_pane));
    EXPECT_EQ(lv->grid_shown, 0);
    menu(28697, 1);
    EXPECT_EQ(lv->grid_shown, 1);
    // Written straight into the pane's record, so the menu still shows the old mark. The
    // activation below has to bring it up to date, and clearing current_pane first makes the same
    // pane count as newly current.
    lv->rulers_shown = 0;
    ui_event activate{};
    activate.word[0] = VGI_EVENT_ACTIVATE_PANE;
    activate.word[1] = reinterpret_cast<uintptr_t>(view);
    activate.word[2] = reinterpret_cast<uintptr_t>(doc->panes[0]);
    // A pane made current again: the marks follow it.
    ui_view *current = doc->current_pane;
    doc->current_pane = nullptr;
    uiedvw(toolkit, view, &activate);
    EXPECT_EQ(doc->current_pane, current);
    EXPECT_FALSE(checked(28695));
    EXPECT_TRUE(checked(28697));
}

} // namespace

namespace {

std::string cursor_now(ut_context *tk) {
    ui_ws_attrs a{};
    a.mask = 0x2;
    EXPECT_EQ(uiwsg(tk, &a), 0);
    // A negative length means the text ends at its null byte. The name is copied because uiwsf
    // releases the text just after.
    std::string name = a.cursor.text ? std::string(a.cursor.text, a.cursor.length < 0 ? std::strlen(a.cursor.text)
                                                                                     : size_t(a.cursor.length))
                                     : "";
    uiwsf(tk, &a);
    return name;
}

// The busy cursor puts back exactly the cursor shown before it, nested sections in reverse.
TEST_F(Menus, TheBusyCursorPutsBackTheCursorBeforeItNestedInReverse) {
    ui_ws_attrs cross{};
    cross.mask = 0x2;
    cross.cursor = ui_string{const_cast<char *>("crosshair"), -1, 0};
    ASSERT_EQ(uiwss(toolkit, &cross), 0);
    // Each section keeps the cursor it replaced in its own string: outer holds "crosshair" and
    // inner holds "busy". Ending inner therefore shows "busy" again, and only ending outer brings
    // the crosshair back.
    vg_string outer{}, inner{};
    vgiwsbb(toolkit, &outer);
    EXPECT_EQ(cursor_now(toolkit), "busy");
    vgiwsbb(toolkit, &inner);
    EXPECT_EQ(cursor_now(toolkit), "busy");
    EXPECT_EQ(vgiwsbe(toolkit, &inner), 0);
    EXPECT_EQ(cursor_now(toolkit), "busy") << "the outer section still runs";
    EXPECT_EQ(vgiwsbe(toolkit, &outer), 0);
    EXPECT_EQ(cursor_now(toolkit), "crosshair");
}

} // namespace

namespace {

std::string printed;
// Printer callback that opens one PDF surface on first use and returns the same one until it is
// called with 0. That call forgets the surface without ending it, so a test first calls uiprd and
// then this with 0; otherwise the next test would get a dead pointer. The path in printed must be
// set before the first call.
void *pdf_printer(uintptr_t data) {
    static ui_surface *printer = nullptr;
    if (!data) {
        printer = nullptr;
        return nullptr;
    }
    if (!printer) {
        ui_printer_attrs job{};
        job.mask = 0x0002 | 0x4000;
        job.printer = ui_string{const_cast<char *>("PDF Printer"), 11, 0};
        job.output = ui_string{const_cast<char *>(printed.c_str()), int32_t(printed.size()), 0};
        printer = uiprc(reinterpret_cast<ut_context *>(data), &job);
    }
    return printer;
}

// Print from the menu writes the tiles of the drawing through the printer the document's
// callback gives; the page dialog turned to landscape sets the page counts again.
TEST_F(Menus, PrintAndThePageDialogGoThroughTheDocumentsPrinter) {
    manage();
    printed = folder.file("menu.pdf");
    vgi_document_attrs a{};
    a.mask = VGI_DA_PRINTER | VGI_DA_DRAWING_SIZE;
    a.printer_callback = pdf_printer;
    a.printer_data = reinterpret_cast<uintptr_t>(toolkit);
    a.drawing_size[0] = 15 * 8192;
    a.drawing_size[2] = 20 * 8192;
    a.drawing_size[1] = a.drawing_size[3] = 1;
    ASSERT_EQ(vgids(toolkit, view, &a), 0u);
    auto *printer = static_cast<ui_surface *>(pdf_printer(reinterpret_cast<uintptr_t>(toolkit)));
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(vgidpg(&ctx, doc, printer), 0u);
    // An upright page is 8.5 by 11 inches: 15 / 8.5 and 20 / 11 both round up to 2.
    const uint32_t down = doc->pages_down, across = doc->pages_across;
    EXPECT_EQ(across, 2u);
    EXPECT_EQ(down, 2u);
    // A cancelled page dialog leaves the pages as they were.
    win_script_dialog_text("");
    menu(32781);
    EXPECT_EQ(doc->pages_down, down);
    EXPECT_EQ(doc->printer_page_code, 0);
    win_script_dialog_text("landscape=1");
    menu(32781);
    EXPECT_EQ(doc->printer_page_code, 1);
    // On its side a page is 11 inches wide and 8.5 high: 15 / 11 rounds up to 2 across and 20 /
    // 8.5 to 3 down, which makes the 6 pages counted in the file below.
    EXPECT_EQ(doc->pages_across, 2u);
    EXPECT_EQ(doc->pages_down, 3u) << "11 by 8.5 inches a page";

    ui_font_request fr{};
    fr.mask = 0x2 | 0x4;
    fr.face = {const_cast<char *>("Arial"), -1, 0};
    fr.size = 1400;
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(vgottc(&ctx, "Southeast", uifnlk(toolkit, &fr), nullptr, 0, &lines, &count), 0u);
    auto t = record_of<vgot_record>(VG_CLASS_TEXT);
    t.header.mask = 0x10 | 0x80;
    t.header.edge_pattern = t.header.fill_pattern = 255;
    t.mask = 0x1 | 0x8 | 0x2;
    t.lines = lines;
    t.line_count = count;
    t.colour = -1;
    // 12 inches across lies past the first 11-inch column and 18 inches down past the second row's
    // end at 17, so the word falls in the last of the six tiles.
    t.anchor = {12 * 8192, 18 * 8192};
    vg_object *text = make(&t);
    vgotcf(&ctx, &t);
    ASSERT_EQ(vgogsa(&ctx, layer, &text, 1, 0), 0u);
    menu(32782);
    // The printer is ended before pdfinfo opens the file, so that the tools read a finished
    // document.
    uiprd(toolkit, printer);
    pdf_printer(0);
    int status = 0;
    const std::string info = run_command("pdfinfo '" + printed + "'", &status);
    ASSERT_EQ(status, 0) << "pdfinfo is installed by scripts/setup";
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(at + 6)), 6) << info;
    const std::string last = run_command("pdftotext -f 6 -l 6 '" + printed + "' -");
    EXPECT_NE(last.find("Southeast"), std::string::npos) << "the last tile holds the far corner";
}

} // namespace

namespace {

// The viewer's handler prints through the document's printer and leaves other commands and
// events to the host.
TEST_F(Menus, TheViewerHandlerPrintsAndPassesTheRestToTheHost) {
    printed = folder.file("viewer.pdf");
    vgi_document_attrs a{};
    a.mask = VGI_DA_PRINTER;
    a.printer_callback = pdf_printer;
    a.printer_data = reinterpret_cast<uintptr_t>(toolkit);
    ASSERT_EQ(vgids(toolkit, view, &a), 0u);
    int heard = 0;
    ctx.menu_hook = [](ut_context *, ui_event *event, void *data) -> int32_t {
        *static_cast<int *>(data) = int(event->word[0] == 8205 ? event->word[2] : event->word[0]);
        return 0;
    };
    ctx.menu_hook_data = &heard;
    ui_event e{};
    e.word[0] = 8205;
    e.word[1] = reinterpret_cast<uintptr_t>(window);
    e.word[2] = 28682;
    vgiwre(toolkit, &e, &ctx);
    EXPECT_EQ(heard, 28682) << "Select All is no viewer command";
    e.word[0] = 8200;
    vgiwre(toolkit, &e, &ctx);
    EXPECT_EQ(heard, 8200);
    heard = 0;
    e.word[0] = 8205;
    e.word[2] = 32782;
    vgiwre(toolkit, &e, &ctx);
    EXPECT_EQ(heard, 0);
    ctx.menu_hook = nullptr;
    // The callback returns the surface the print above used, which is how the test gets hold of it
    // to end it.
    uiprd(toolkit, static_cast<ui_surface *>(pdf_printer(reinterpret_cast<uintptr_t>(toolkit))));
    pdf_printer(0);
    int status = 0;
    const std::string info = run_command("pdfinfo '" + printed + "'", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
}

} // namespace

namespace {

// The colour overview of the colour dialog's drawn view: a cell per realised colour in that
// colour, toolkit colour 2 in the cells past the realised count, every cell outlined in the
// view's foreground; the view finds the context through its dialog record.
TEST_F(Menus, TheColourOverviewFillsTheRealisedColoursAndOutlinesEveryCell) {
    int32_t indexes[3] = {uiwnfc(toolkit, window, 0xFFFF, 0, 0), uiwnfc(toolkit, window, 0, 0xFFFF, 0),
                          uiwnfc(toolkit, window, 0, 0, 0xFFFF)};
    ctx.colours.indexes = indexes;
    ctx.colours.realised = 3;
    ctx.colours.count = 2; // a shorter table installed: the realised colours still show
    vgi_dialog record{vgu_graphics_context(&ctx), view, window, nullptr};
    ui_view_attrs va{};
    va.mask = 0x1 | 0x4 | 0x10 | 0x4000;
    // The view's own callback draws nothing, so the pixels read below come from the direct call to
    // vgiood.
    va.callback = [](ut_context *, ui_event *, void *) { return 0; };
    va.user_data = &record;
    va.x = 0;
    va.y = 0;
    // Cells are 10 pixels square, so 380 by 60 holds 38 by 6 of them, 228 in all. The probes at 5,
    // 15, 25 and 35 hit the middles of cells 0 to 3, and those at multiples of 10 hit outlines.
    va.width = 380;
    va.height = 60;
    va.foreground = uiwnfc(toolkit, window, 0, 0, 0);
    ui_drawn_attrs da{};
    ui_view *grid = uidnc(toolkit, uiwngc(toolkit, window), &va, &da);
    ASSERT_NE(grid, nullptr);
    uivwmp(toolkit, grid);
    uiwnsh(toolkit, window);
    ASSERT_EQ(uivwdb(toolkit, grid), 0);
    EXPECT_EQ(vgiood(toolkit, grid), 0u);
    uivwde(toolkit);
    win_dc *raster = win_window_raster(uivwzSystemWindow(grid));
    ASSERT_NE(raster, nullptr);
    // Coordinates of the view's own window.
    auto pixel = [&](int x, int y) { return win_dc_get_pixel(raster, x, y); };
    const uint32_t red = pixel(5, 5), green = pixel(15, 5), blue = pixel(25, 5), rest = pixel(35, 5);
    EXPECT_NE(red, green);
    EXPECT_NE(green, blue);
    EXPECT_NE(blue, rest) << "cell 3 lies past the realised colours";
    EXPECT_EQ(pixel(375, 55), rest) << "so does the last cell";
    EXPECT_EQ(pixel(205, 35), rest);
    const uint32_t outline = pixel(0, 5);
    EXPECT_NE(outline, red);
    EXPECT_EQ(pixel(10, 5), outline);
    EXPECT_EQ(pixel(370, 50), outline);
    // The colour table points at the local index array and the view at the local dialog record, so
    // both ties are cut before the test returns.
    ctx.colours = vg_colour_fields{};
    uivwd(toolkit, grid);
}

} // namespace

namespace {

// A menu the file lacks, with no "main_menu" to fall back on, and a file that is not there.
TEST_F(Menus, AMissingMenuOrResourceFileIsReported) {
    ui_menu_description menu{};
    // The two failures have different codes: one for a menu absent from a file that was found, the
    // other for the file itself. The description stays empty, so it can be used again below and
    // needs releasing only after the load that succeeds.
    EXPECT_EQ(vgimld(&ctx, "vgim", "nosuchmenu", vgvq, &menu), 0x9FFF05DEu);
    EXPECT_EQ(menu.nitems, 0);
    EXPECT_EQ(vgimld(&ctx, "nosuchfile", "vgimenu", vgvq, &menu), 0xDFFF05DDu);
    ASSERT_EQ(vgimld(&ctx, "vgim", "vgimenu", vgvq, &menu), 0u);
    EXPECT_EQ(menu.nitems, 6) << "File, Edit, Arrange, View, Format, Tools";
    remumfr(toolkit, &menu);
}

} // namespace
