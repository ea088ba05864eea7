// The property dialog of the objects selected in the designer's layout editor, headless: the
// demo report's layout open, objects selected in it, command 210 opens "ymbwlz" over them.
// A mask chosen for a field is what the next PDF of the saved report prints; items the
// objects disagree on stay empty and keep each object's value; pages no object needs go.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../shell/tests/shell_fixture.h"
#include "ca_list.h"
#include "definition.h"
#include "definition_store.h"
#include "designer_commands.h"
#include "dialog_items.h"
#include "hfk_objects.h"
#include "kolvane.h"
#include "layout_editor.h"
#include "run_command.h"
#include "runctl.h"
#include "temporary_folder.h"
#include "win.h"
#include "ymbdlg.h"
#include "ymbmenu.h"

namespace {

// Handling a window message can queue toolkit events and the reverse, so one pass over both queues
// may leave work behind. Each round empties the window messages first and then every toolkit list,
// and twenty rounds let such chains settle. A test that looks at windows or items before pumping
// may see the state from before the event.
void pump(ut_context *tk)
{
    for (int round = 0; round < 20; ++round) {
        win_msg msg{};
        while (win_peek(&msg, 0, 0, 1))
            win_dispatch(&msg);
        // Each list is drained until uiezDispatchFirst returns zero, before the next list is
        // started.
        for (int list = 0; list < UIEQ_LISTS; ++list)
            while (uiezDispatchFirst(tk, list)) {
            }
    }
}

// Each test gets its own run, module, document and layout editor. The helpers below rely on these
// members, so they may be called once SetUp has finished. The selection is kept as flags on the
// layout objects themselves and therefore lasts from one dialog to the next within a test.
struct LayoutProperties : ::testing::Test {
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    TemporaryFolder folder{"layout-properties"};
    defhandle *module = nullptr;
    shell_document_record *document = nullptr;
    lay_editor *editor = nullptr;

    void SetUp() override
    {
        // A fatal assertion inside start_shell_run would end just that function; the wrapper makes
        // SetUp stop as well, so the lines below never work with a run that failed to start.
        ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
        module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
        ASSERT_NE(module, nullptr);
        rc->current_module = module;
        document = shell_document_create(rc, module, "demo");
        ASSERT_NE(document, nullptr);
        shell_set_current_document(rc, document);
        // The opener has to be in place before the toggle below, which is what opens the layout
        // editor read from editor_words[1] afterwards.
        rc->ui_shell->editor_opener = designer_editor_opener;
        menu_toggle_editor_window(rc, 307, 0);
        pump(tk);
        // The pointer is borrowed from the document, so it must not be used after
        // shell_document_close.
        editor = static_cast<lay_editor *>(document->editor_words[1]);
        ASSERT_NE(editor, nullptr);
    }
    // GoogleTest calls this even when SetUp stopped at a fatal assertion, hence the null checks on
    // document and module. The order matters: the document goes before the module it was created
    // over, and the run is stopped last because every earlier step still needs rc.
    void TearDown() override
    {
        // A dialog still open closes with the document.
        if (document)
            shell_document_close(rc, document);
        prefs_release(rc);
        // Cleared before the module is freed, so that the run does not keep a pointer to freed
        // memory.
        rc->current_module = nullptr;
        if (module)
            defmod_free(rc, module);
        stop_shell_run(rc, tk);
    }
    // The body's object whose definition has that name.
    vg_object *object(const char *name)
    {
        vg_object *found = nullptr;
        walk(editor->groups[LAY_REGION_BODY], name, &found);
        return found;
    }
    // Depth-first search that tests an object before its members. The first match is stored in
    // *found, and from then on every remaining call returns at once. With no match *found keeps
    // the null that object() gave it.
    void walk(vg_object *o, const char *name, vg_object **found)
    {
        if (!o || *found)
            return;
        if (defhandle *d = lay_definition_of(editor, o)) {
            auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
            // The name is compared while the definition is locked, because h points into the
            // locked record; just the boolean is used after the unlock.
            const bool match = h && defmem_text(rc, h->name) == name;
            defmem_unlock(rc, d);
            if (match) {
                *found = o;
                return;
            }
        }
        // A group whose own name did not match, or which has no definition, is still searched for
        // members.
        if (o->cls == VG_CLASS_GROUP) {
            auto *g = reinterpret_cast<vg_group *>(o);
            for (int32_t i = 0; i < g->count; ++i)
                walk(g->members[i], name, found);
        }
    }
    // Adds to the selection and clears nothing, so a second call widens it. The fatal assertion
    // for an unknown name ends this helper but not the calling test.
    void select(std::initializer_list<const char *> names)
    {
        for (const char *n : names) {
            vg_object *o = object(n);
            ASSERT_NE(o, nullptr) << n;
            o->flags |= VG_FLAG_SELECTED;
        }
    }
    // The dialog over the layout window's selection, as command 210 opens it: its state, or
    // null when none opened.
    dlg_state *open_dialog()
    {
        dlg_drawing_display display{};
        if (!rc->ui_shell->drawing_display || !rc->ui_shell->drawing_display(rc, editor->window, &display))
            return nullptr;
        std::vector<vg_object *> leaves;
        gob_collect_leaf_objects(display.root, leaves);
        // One entry per leaf, holding the object, its class and its definition. The array is
        // handed to dlg_layout_properties and not touched here again.
        auto *items = static_cast<dlg_layout_selection *>(rmem_alloc(rc, sizeof(dlg_layout_selection) * leaves.size()));
        for (size_t i = 0; i < leaves.size(); ++i)
            items[i] = {leaves[i], leaves[i]->cls, display.definition_of(&display, leaves[i])};
        dlg_state *state = dlg_layout_properties(&display, items, int32_t(leaves.size()));
        pump(tk);
        // When no dialog opens, the run's queued messages are reported as test failures, which
        // gives the reason beside the caller's own null check.
        if (!state)
            for (const std::string &m : drain_run_messages(rc))
                ADD_FAILURE() << m;
        return state;
    }
    // Items are looked up by name, and the names of numbered items are their digits, such as
    // "201". Tests also use the null result to prove that a page or item has been removed.
    ui_view *item(dlg_state *s, const char *name)
    {
        const ui_string text{const_cast<char *>(name), -1, 0};
        return uivwfn(tk, s->content, &text);
    }
    int32_t property(const char *name, int32_t number)
    {
        int32_t v = 0;
        int16_t v16 = 0;
        defhandle *d = lay_definition_of(editor, object(name));
        // These three properties are read into a 16-bit variable and all others into a 32-bit one.
        // The buffer must match the width the getter writes, so another 16-bit property used in a
        // test has to be added here.
        const bool narrow = number == 23 || number == 301 || number == 304;
        EXPECT_EQ(dlg_get_object_property(rc, d, number, narrow ? static_cast<void *>(&v16) : &v), 1);
        return narrow ? v16 : v;
    }
    std::string mask_of(const char *name)
    {
        char *text = nullptr;
        dlg_get_object_property(rc, lay_definition_of(editor, object(name)), 401, &text);
        // The text is copied before the buffer is freed; a null result becomes an empty string.
        std::string s = text ? text : "";
        rmem_free(rc, text);
        return s;
    }
    // Sends the pressed event straight to the dialog's callback, with the item's address in
    // word[1], so no mouse position or drawing is involved. The pump afterwards lets a resulting
    // close finish before the test looks for the window.
    void press(dlg_state *s, int32_t number)
    {
        ui_event event{};
        event.word[0] = UIEV_BUTTON_PRESSED;
        event.word[1] = reinterpret_cast<uintptr_t>(item(s, std::to_string(number).c_str()));
        dlg_item_callback(tk, &event, s);
        pump(tk);
    }
};

TEST_F(LayoutProperties, Command210OnTheLayoutWindowOpensTheDialogOfItsSelection)
{
    // Nothing is selected yet, so the first dispatch must leave window 44, the property dialog,
    // absent. The same command after the selection must open it.
    menu_dispatch(rc, 210, editor->window);
    pump(tk);
    EXPECT_EQ(shell_find_window_by_number(rc, 44), nullptr);
    select({"F_SALARY"});
    menu_dispatch(rc, 210, editor->window);
    pump(tk);
    EXPECT_NE(shell_find_window_by_number(rc, 44), nullptr);
}

TEST_F(LayoutProperties, AMaskChosenForAFieldIsWhatTheNextPdfPrints)
{
    const std::string dir = folder.str();
    int status = 0;
    run_command("'" + std::string(QUENDAL_SOURCE) + "/scripts/demo-db' '" + dir + "/demo.db' >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0);
    // The user's own number masks are offered beside those the report's fields use.
    run_preferences *prefs = prefs_of_run(rc);
    ASSERT_NE(prefs, nullptr);
    // The list heads are copied into a local struct, since adding a mask may change them; both are
    // written back to the preferences below, before the dialog is opened.
    run_mask_lists lists{prefs->number_masks, prefs->date_masks};
    ASSERT_EQ(fe_add_format_mask(rc, &lists, "9990.0", msg_text(rc, 10402), 0), 0);
    prefs->number_masks = lists.number_masks;
    prefs->date_masks = lists.date_masks;

    // Checks the starting mask, without which the comparison of the two PDFs would prove nothing.
    ASSERT_EQ(mask_of("F_SALARY"), "9,990.00");
    select({"F_SALARY"});
    dlg_state *s = open_dialog();
    ASSERT_NE(s, nullptr);
    char *type = item_label_get(rc, item(s, "201"));
    EXPECT_STREQ(type, msg_text(rc, 10402));
    fe_free_string(rc, &type);
    char *shown = item_poplist_get_text(rc, item(s, "17"));
    EXPECT_STREQ(shown, "9,990.00");
    fe_free_string(rc, &shown);
    // This mask can be picked because it was added to the user's number masks above.
    item_poplist_select_text(rc, item(s, "17"), "9990.0");
    press(s, 104);
    EXPECT_EQ(shell_find_window_by_number(rc, 44), nullptr);
    EXPECT_EQ(mask_of("F_SALARY"), "9990.0");

    // The report runs below are separate processes that read a file, so the changed module has to
    // be written out first.
    ASSERT_EQ(defmod_write_text_file(rc, tk, module, (dir + "/after.rex").c_str(), dir.c_str()), 1);
    std::string text[2];
    // Round 0 runs the original report and round 1 the saved one. Both write the same out.pdf, so
    // its text is extracted before the next round replaces it.
    for (int n = 0; n < 2; ++n) {
        const std::string report = n == 0 ? std::string(QUENDAL_SAMPLES) + "/demo.rex" : dir + "/after.rex";
        // The cd lets the relative names demo.db and out.pdf resolve inside the temporary folder.
        const std::string ran = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' report='" + report +
                                                "' userid=scott@demo.db destype=file desformat=PDF desname=out.pdf "
                                                "batch=yes 2>&1",
                                            &status);
        ASSERT_EQ(status, 0) << ran;
        text[n] = run_command("pdftotext '" + dir + "/out.pdf' - 2>&1", &status);
        ASSERT_EQ(status, 0);
    }
    // The salaries of ADAMS1 and LEWIS1 (3000.00 and 3881.47): without the group separator
    // and with one decimal now; the pay beside them keeps its own mask.
    EXPECT_EQ(text[0].find("3000.0\n"), std::string::npos);
    // The newline after each number pins its end, so "3000.00" would not match. 3881.47 printed
    // with 9990.0 becomes 3881.5.
    EXPECT_NE(text[1].find("3000.0\n3881.5\n"), std::string::npos) << text[1].substr(0, 900);
    EXPECT_NE(text[1].find("3,000.00\n"), std::string::npos);
}

TEST_F(LayoutProperties, ObjectsThatDisagreeShowNothingAndOkKeepsEachOnesValue)
{
    // Two fields with widow settings 1 and 3.
    defhandle *name = lay_definition_of(editor, object("F_SALARY"));
    defhandle *other = lay_definition_of(editor, object("F_BONUS"));
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(dlg_set_object_property(rc, name, 23, 1), 1);
    ASSERT_EQ(dlg_set_object_property(rc, other, 23, 3), 1);
    select({"F_SALARY", "F_BONUS"});
    dlg_state *s = open_dialog();
    ASSERT_NE(s, nullptr);
    char *widows = item_field_get_text(rc, item(s, "8"));
    EXPECT_STREQ(widows, "");
    fe_free_string(rc, &widows);
    // Fields and nothing else: the repeating-frame page and its tab are gone.
    EXPECT_NE(item(s, "page2"), nullptr);
    EXPECT_EQ(item(s, "page3"), nullptr);
    EXPECT_EQ(item(s, "9"), nullptr);
    // OK is pressed with the widow field still empty. Empty has to mean "leave alone": storing any
    // single value would make the 1 and the 3 below equal.
    press(s, 104);
    EXPECT_EQ(property("F_SALARY", 23), 1);
    EXPECT_EQ(property("F_BONUS", 23), 3);
}

TEST_F(LayoutProperties, FieldsOfTwoSourceTypesShowNoneAndOfferNoMask)
{
    defhandle *salary = lay_definition_of(editor, object("F_SALARY"));
    defhandle *comm = lay_definition_of(editor, object("F_BONUS"));
    // A date source and a number source.
    ASSERT_EQ(dlg_set_object_property(rc, salary, 400, 3), 1);
    ASSERT_EQ(dlg_set_object_property(rc, comm, 400, 12), 1);
    select({"F_SALARY"});
    dlg_state *s = open_dialog();
    ASSERT_NE(s, nullptr);
    char *type = item_label_get(rc, item(s, "201"));
    EXPECT_STREQ(type, msg_text(rc, 10404));
    fe_free_string(rc, &type);
    press(s, 103);
    // F_SALARY's flag is not cleared between the dialogs, so the second one covers both fields.
    object("F_BONUS")->flags |= VG_FLAG_SELECTED;
    s = open_dialog();
    ASSERT_NE(s, nullptr);
    type = item_label_get(rc, item(s, "201"));
    EXPECT_STREQ(type, msg_text(rc, 10323));
    fe_free_string(rc, &type);
    // Without a common source type there is no fitting set of masks, so the list is disabled.
    EXPECT_FALSE(item_is_enabled(tk, item(s, "17")));
    press(s, 103);
}

TEST_F(LayoutProperties, InCharacterUnitsOnlyASpacingOfZeroIsTaken)
{
    // The layout's handle is read from the locked module, so the module is locked first and
    // released last. The units are changed before the dialog opens.
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    l->units = DEFUNIT_CHAR;
    defmem_unlock(rc, m->layout);
    defmem_unlock(rc, module);
    select({"R_EMP"});
    dlg_state *s = open_dialog();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(item(s, "page2"), nullptr);
    ASSERT_NE(item(s, "10"), nullptr);
    item_field_set_text(rc, item(s, "10"), "1");
    press(s, 104);
    EXPECT_NE(shell_find_window_by_number(rc, 44), nullptr);
    // Takes the messages of the refused attempt off the queue before the second try.
    drain_run_messages(rc);
    item_field_set_text(rc, item(s, "10"), "0");
    press(s, 104);
    EXPECT_EQ(shell_find_window_by_number(rc, 44), nullptr);
    EXPECT_EQ(property("R_EMP", 302), 0);
}

TEST_F(LayoutProperties, NothingButAnchorsAndMatricesOpensNoDialog)
{
    dlg_drawing_display display{};
    display.rc = rc;
    auto *items = static_cast<dlg_layout_selection *>(rmem_alloc(rc, 2 * sizeof(dlg_layout_selection)));
    defhandle *any = lay_definition_of(editor, object("F_SALARY"));
    // Both entries carry a real definition, so the refusal cannot come from a missing one; the
    // classes 14 and 16 are what is being tested.
    items[0] = {nullptr, 14, any};
    items[1] = {nullptr, 16, any};
    EXPECT_EQ(dlg_layout_properties(&display, items, 2), nullptr);
    EXPECT_EQ(shell_find_window_by_number(rc, 44), nullptr);
}

// Layout settings: the dialog shows the layout's SETTINGS word, and OK stores the region, the
// style and the switches chosen into the layout and the parameter form, which the editor then
// follows (the header region, confine mode).
TEST_F(LayoutProperties, LayoutSettingsShowAndStoreTheSettingsWordAndTheEditorFollows)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    // The two handles are copied out under the lock and stay in use after it is released.
    defhandle *layout = m->layout, *form = m->param_form;
    defmem_unlock(rc, module);
    auto settings_of = [&](defhandle *part) {
        uint32_t v = 0;
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, part));
        defobj_stored_int_get(rc, h, "SETTINGS", &v);
        defmem_unlock(rc, part);
        return v;
    };
    const uint32_t before = settings_of(layout);
    // Properties with nothing selected in the layout open its settings.
    menu_dispatch(rc, 203, editor->window);
    pump(tk);
    ui_window *w = shell_find_window_by_number(rc, 7);
    ASSERT_NE(w, nullptr);
    // Closed by its close box.
    ui_event close{};
    close.word[0] = UIEV_WIN_CLOSED;
    close.word[1] = reinterpret_cast<uintptr_t>(w);
    // The first dialog is closed so that dlg_layout_settings_open below starts a new one, whose
    // state the test needs.
    uiedwn(tk, w, &close);
    pump(tk);
    ASSERT_EQ(shell_find_window_by_number(rc, 7), nullptr);
    dlg_state *s = dlg_layout_settings_open(rc);
    for (const std::string &said : drain_run_messages(rc))
        ADD_FAILURE() << said;
    ASSERT_NE(s, nullptr);
    // Turns the region bits into a radio number: bit 1 gives 1, bit 2 gives 2, bit 3 gives 3 and
    // none gives 0. A word of 0x4 therefore expects radio 2.
    const int32_t region = (before & 2) ? 1 : (before & 4) ? 2 : (before & 8) ? 3 : 0;
    EXPECT_EQ(item_radio_get(rc, item(s, std::to_string(region).c_str())), 1);
    // For these boxes the item number is also the bit number in the settings word.
    for (int32_t n = 7; n <= 17; ++n)
        EXPECT_EQ(item_checkbox_get(rc, item(s, std::to_string(n).c_str())), int32_t((before >> n) & 1)) << n;
    ui_event event{};
    event.word[0] = UIEV_RADIO_CHECKED;
    event.word[1] = reinterpret_cast<uintptr_t>(item(s, "2"));
    dlg_item_callback(tk, &event, s);
    event.word[1] = reinterpret_cast<uintptr_t>(item(s, "6"));
    dlg_item_callback(tk, &event, s);
    item_checkbox_set(rc, item(s, "17"), 1);
    item_checkbox_set(rc, item(s, "7"), 0);
    press(s, 101);
    EXPECT_EQ(shell_find_window_by_number(rc, 7), nullptr);
    // Radio 2 gives 0x4, radio 6 gives 0x40 and box 17 gives 0x20000, while bits 8 to 16 carry
    // over and bit 7 is cleared. A word of 0x182 before would become 0x20144.
    const uint32_t after = 0x4 | 0x40 | (before & 0x3FF00u & ~0x80u) | 0x20000u;
    EXPECT_EQ(settings_of(layout), after);
    EXPECT_EQ(settings_of(form), after);
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, form));
    // Storing the word is not enough: the parameter form must also be marked as changed.
    EXPECT_TRUE(h->state & DEFS_CHANGED);
    defmem_unlock(rc, form);
    EXPECT_EQ(editor->region, LAY_REGION_HEADER);
    EXPECT_EQ(editor->confine, 1);
}

// Find: a field found by name is selected in the layout, its region (the margin for the page
// number) made the current one; a name that only another kind has is message 532.
TEST_F(LayoutProperties, FindSelectsTheNamedObjectInItsRegionAndRefusesAnotherKindsName)
{
    const struct {
        int32_t kind;
        const char *name;
        bool found;
    } cases[] = {{6, "F_SALARY", true}, {7, "F_SALARY", false}, {6, "F_PAGE_NUMBER", true}};
    // The cases share one editor, so selection and region carry over from one to the next.
    for (const auto &c : cases) {
        dlg_state *s = dlg_find_object_open(rc);
        ASSERT_NE(s, nullptr);
        item_poplist_set_index(rc, item(s, "1"), c.kind);
        ui_event changed{};
        // The test sends the list's change event itself after setting the index, so that the
        // dialog's callback learns of the new kind.
        changed.word[0] = 4205;
        changed.word[1] = reinterpret_cast<uintptr_t>(item(s, "1"));
        dlg_item_callback(tk, &changed, s);
        item_field_set_text(rc, item(s, "2"), c.name);
        press(s, 100);
        const std::vector<std::string> said = drain_run_messages(rc);
        if (!c.found) {
            ASSERT_EQ(said.size(), 1u) << c.name;
            EXPECT_NE(said[0].find("532"), std::string::npos) << said[0];
            ASSERT_NE(shell_find_window_by_number(rc, 33), nullptr) << "the dialog stays";
            // Closes the dialog that the refused search left open, so the next case starts with a
            // new one.
            press(s, 101);
            continue;
        }
        // The message operand is evaluated just when the expectation fails, which is when said has
        // a first element.
        EXPECT_TRUE(said.empty()) << said[0];
        EXPECT_EQ(shell_find_window_by_number(rc, 33), nullptr) << c.name;
        vg_object *o = lay_find_object_of_definition(
            editor, defobj_find_by_name(rc, module, DEFK_FIELD, c.name));
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->flags & VG_FLAG_SELECTED) << c.name;
        // The editor's root must be the group of the current region, so region and root have to
        // change together.
        EXPECT_EQ(editor->root, editor->groups[editor->region]);
        if (std::string(c.name) == "F_PAGE_NUMBER")
            EXPECT_NE(editor->region, LAY_REGION_BODY);
        else
            EXPECT_EQ(editor->region, LAY_REGION_BODY);
    }
}

}  // namespace
