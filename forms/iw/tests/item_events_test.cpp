// The item event procedures on a form loaded from a module with the toolkit running headless:
// events delivered to the item views become queued engine work (trigger frames, "mouse" steps,
// pending window events), refused cursor moves beep and keep the focus, and the item display
// services answer by their tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "icrg.h"
#include "iffix.h"
#include "ifkupd_records.h"
#include "iftbf.h"
#include "ifz.h"
#include "ifzmac.h"
#include "item_events.h"
#include "item_types.h"
#include "it.h"
#include "iw.h"
#include "iq.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "text_items.h"
#include "text_widgets.h"
#include "rem.h"
#include "utt.h"
#include "../../it/tests/terminal_keys.h"
#include "win.h"

namespace {

// Builds a character item of width 10 at the given x on canvas MAIN, which is the canvas load()
// defines. Callers override just the members that differ, and y and the flags keep the
// descriptor's defaults. A button also gets the label "Press".
form_item_desc typed(const char *name, uint32_t kind, uint32_t x)
{
    form_item_desc i;
    i.name = name, i.kind = kind, i.datatype = ICT_CHAR, i.width = 10, i.canvas = "MAIN";
    i.x = x, i.display_width = 100, i.display_height = 20;
    if (kind == IFFI_BUTTON) i.label = "Press";
    return i;
}

// SetUp() brings up the engine and the toolkit but no form, so block stays null until a test calls
// load(). The helpers item(), view(), deliver() and value() all go through block and must come
// after that call.
struct ItemEvents : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Items", nullptr, nullptr, 1), 0);
        iw_register_item_types(c, 1);
        c->current_run = &run;
        // The body named "log" is the one the tests' trigger lists refer to. It appends the kind
        // of the trigger that runs to fired, so an empty fired next to a new frame shows that a
        // trigger was queued and has not run.
        ASSERT_EQ(ifzmac_register_body(
                      c, "log",
                      [](pifgc, ifmc *frame, void *data) {
                          static_cast<std::vector<int32_t> *>(data)->push_back(frame->trigger->kind);
                          return 0;
                      },
                      &fired),
                  0);
    }
    // Undoes the set-up from the engine outwards: frames and trigger bodies first, then the queued
    // events, then the form, and the toolkit last. The test of form covers a test that loaded
    // none. One test also calls this by hand in its middle, so the steps have to leave the fixture
    // ready for another SetUp().
    void TearDown() override
    {
        ifzmac_pop_all_frames(c);
        ifzmac_free_bodies(c);
        // The events queued for the engine, which these tests do not run.
        while (ifztma_event *e = run.pending_events) {
            // The head moves on before the event is freed, because the link to the next one lives
            // inside the event.
            run.pending_events = e->next;
            ifzmsg_free(c, e);
        }
        if (form) iffix_close_form(c, form);
        icvbaf_shutdown_ui(f.common);
    }
    // One block of two rows (TEXT, the button PRESS and the display item SHOW) with the given
    // triggers, two records, the cursor on TEXT in the first.
    void load(const std::vector<form_trigger_list_desc> &triggers, int32_t mouse_limit = 0)
    {
        form_desc desc;
        desc.windows = {{"ROOT_WINDOW", "Items", 0x800 | 0x2000, 0, 0, 640, 480}};
        desc.canvases = {{"MAIN", 0x2 | 0x4, 640, 480, 1}};
        desc.trigger_lists = triggers;
        form_block_desc b;
        b.name = "B";
        // Two rows are displayed and two records are created further down, so row k shows record
        // k. The helpers rely on that when they use one number for both.
        b.records_displayed = 2;
        // The third text of an element is the value it stores. For the check box the first element
        // belongs to the ticked state: toggling it on puts "Y" into the record.
        form_item_desc flag = typed("FLAG", IFFI_CHECKBOX, 520);
        flag.width = 1, flag.label = "Paid";
        flag.elements = {form_item_desc::element{"", "", "Y"}, form_item_desc::element{"", "", "N"}};
        // With a width of 3 and auto-skip set, "ab" leaves the cursor in the item and "abc" fills
        // it and asks for the move to the next one.
        form_item_desc code = typed("CODE", IFFI_TEXT_ITEM, 0);
        code.y = 40, code.width = 3, code.type_flags = 0x2;  // auto-skip
        // The elements give name, label, value and then position and size. The toolkit numbers the
        // buttons from 1, so choosing 1 stores "YES", and 0 means that none is chosen.
        form_item_desc answer = typed("ANSWER", IFFI_RADIO_GROUP, 200);
        answer.y = 80, answer.width = 5;
        answer.elements = {form_item_desc::element{"YES", "Yes", "YES", 0, 0, 60, 20},
                           form_item_desc::element{"NO", "No", "NO", 70, 0, 60, 20}};
        // No initial value is given, so the item starts out empty. Its elements count from 0 in
        // the selection events: index 1 is "No" and stores "N".
        form_item_desc kind = typed("KIND", IFFI_LIST, 400);
        kind.y = 80, kind.width = 3, kind.display_height = 60, kind.type_flags = 0x2;  // a text list
        kind.elements = {form_item_desc::element{"", "Yes", "Y"}, form_item_desc::element{"", "No", "N"}};
        // The initial value "O" makes "Open" the default element, which the list tests depend on.
        // The list needs no value, so its labels read "Open", "Closed" and then a blank " ".
        form_item_desc status = typed("STATUS", IFFI_LIST, 520);
        status.y = 80, status.width = 1, status.type_flags = 0x1, status.initial = "O";  // a pop list
        status.elements = {form_item_desc::element{"", "Open", "O"}, form_item_desc::element{"", "Closed", "C"}};
        b.items = {typed("TEXT", IFFI_TEXT_ITEM, 0), typed("PRESS", IFFI_BUTTON, 200),
                   typed("SHOW", IFFI_DISPLAY_ITEM, 400), flag, code, answer, kind, status};
        desc.blocks = {b};
        const std::string path = module_writer().form(desc).write(scratch.path("events.fmx"));
        ASSERT_EQ(iffix_load_form(c, &form, &image, path.c_str(), &run), 0) << c->last_message;
        c->ifgc_cfm = form;
        ifzmac_attach_trigger_lists(c, form);
        // With 0 the mouse may go to another record. With 2, as one test passes it, a click on
        // another record is refused while one on another item of the same record is still taken.
        form->mouse_limit = mouse_limit;
        run.form = form;
        block = form->blocks;
        // Both records are new ones, not queried ones. A test that needs a queried record sets
        // IFRC_FROM_DATABASE on it by hand.
        for (int k = 0; k < 2; ++k) ASSERT_NE(iftbf_create_record(c, block, nullptr, 1), nullptr);
        block->runtime->current = block->runtime->records[0];
        // The item views come into being here, so view() and deliver() have nothing to work on
        // before this loop has run.
        for (iwvch &v : form->screen->canvases) iwwn_create_item_widgets(c, &v);
        // Tests save run.frames after load() as their mark: what lies above it later was queued by
        // the events they delivered.
        ASSERT_EQ(ifzmac_init_frames(c), 0);
        // Block, item and record together are the cursor's place, against which a click is judged.
        // They have to agree with the block's current record set above, or a click on TEXT in the
        // first record would not count as staying put.
        run.block = block;
        run.item = item("TEXT");
        run.record = block->runtime->records[0];
    }
    // Finds an item by its exact name, or gives null. The items form a ring, so the walk ends when
    // next leads back to block->items; a plain test for null would never end for an unknown name.
    iffi_item *item(const char *name)
    {
        for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
            if (std::strcmp(i->name, name) == 0) return i;
        return nullptr;
    }
    const iffix_item_type *type_of(const char *name) { return iffix_item_type_of(c, item(name)); }
    // Asks the item type for the widget of a row. The row number also picks the record, which
    // holds just as long as the block is not scrolled.
    ui_view *view(const char *name, int32_t row)
    {
        const iffix_item_type *t = iffix_item_type_of(c, item(name));
        return t->row_widget(c, block->runtime->records[size_t(row)], item(name), row);
    }
    // Sends an event straight to the item's view. Word 0 is the event code, word 1 the view and
    // word 2 the argument, such as the new state of a check box or the address of a text. The
    // widget itself is not changed first, so a test that needs it changed does so before calling.
    int deliver(const char *name, int32_t row, uint32_t code, uintptr_t word2 = 0)
    {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(view(name, row));
        e.word[2] = word2;
        return uiedvw(f.common->application, view(name, row), &e);
    }
    // Reads the record, not the widget; k counts records from 0. Text typed into a field does not
    // appear here until commit_edit has run.
    std::string value(const char *name, int32_t k)
    {
        return iwit_value_text(block->runtime->records[size_t(k)], item(name));
    }
    bool shows_checked(int32_t row) { return iwcb_row_checked(c, item("FLAG"), row) == 1; }
    // The codes of every step queued above the frame.
    std::vector<int32_t> queued_steps(ifmc *below)
    {
        // Walks from the top frame down and stops short of the frame passed in, so the codes come
        // out in the order the engine would reach them. Within a frame the walk starts after
        // hifmi_head, which is not itself counted as a queued step.
        std::vector<int32_t> codes;
        for (ifmc *fr = run.frames; fr && fr != below; fr = fr->below)
            for (ifmi *s = fr->hifmi_head ? fr->hifmi_head->next : nullptr; s; s = s->next) codes.push_back(s->ifmi_ccd);
        return codes;
    }
    // The codes of the steps queued in the top frame.
    std::vector<int32_t> top_steps()
    {
        // Looks at the top frame alone and gives an empty list when there is no frame or no step
        // after its head.
        std::vector<int32_t> codes;
        for (ifmi *s = run.frames && run.frames->hifmi_head ? run.frames->hifmi_head->next : nullptr; s; s = s->next)
            codes.push_back(s->ifmi_ccd);
        return codes;
    }
    forms_contexts f;
    forms_scratch scratch;
    pifgc c = nullptr;
    ifxc run{};
    iffm *form = nullptr;
    sif_image *image = nullptr;
    ifbk *block = nullptr;
    std::vector<int32_t> fired;
};

// Covers display services that work from their arguments alone, so it needs neither a form nor the
// fixture.
TEST(ItemDisplayServices, PatternNamesAndEditorSizes)
{
    EXPECT_STREQ(iwed_pattern_name(255), "transparent");
    EXPECT_STREQ(iwed_pattern_name(200), "weave3");
    EXPECT_STREQ(iwed_pattern_name(1), "solid");
    // Up to 60 characters fit in one row. Beyond that the expected rows follow maximum / 60 + 1
    // with a ceiling of 6: 61 gives 2, 120 gives 3 although two rows would just hold it, and 400
    // would give 7 and is cut to 6.
    const struct {
        int32_t maximum, columns, rows;
    } cases[] = {{30, 30, 1}, {60, 60, 1}, {61, 60, 2}, {120, 60, 3}, {400, 60, 6}};
    for (const auto &k : cases) {
        int32_t columns = 0, rows = 0;
        iweieh_editor_size(k.maximum, &columns, &rows);
        EXPECT_EQ(columns, k.columns) << k.maximum;
        EXPECT_EQ(rows, k.rows) << k.maximum;
    }
}

TEST(ItemDisplayServices, StoredValueTextsFallBackOnlyWhenAbsent)
{
    // The members are whether a value was stored, the value, and the default. A stored but empty
    // value gives null and does not fall back to "D"; an absent one gives "D"; an absent one with
    // an empty default gives null again.
    const iwed_value_text given{true, "A", "D"}, empty{true, "", "D"}, absent{false, nullptr, "D"},
        none{false, nullptr, ""};
    EXPECT_STREQ(iwed_list_value_text(&given), "A");
    EXPECT_EQ(iwed_list_value_text(&empty), nullptr);
    EXPECT_STREQ(iwed_item_default_text(&absent), "D");
    EXPECT_EQ(iwed_item_default_text(&none), nullptr);
    iwed_editor e;
    // 0x12 is 0x10 and 0x2 together, so the test for 0x10 succeeds and the one for 0x1 fails.
    e.flags = 0x12;
    e.numbers[1] = 7;
    EXPECT_TRUE(iwed_editor_has_flag(&e, 0x10));
    EXPECT_FALSE(iwed_editor_has_flag(&e, 0x1));
    EXPECT_EQ(iwed_editor_number(&e, 9), 7);
}

// Trigger kind 115 is queued as event code 4120 with the window's number. The call returns 1 when
// it queued something and 0 when the form has no trigger of that kind.
TEST_F(ItemEvents, WhenWindowResizedQueuesItsPendingCode)
{
    load({{"", "", {{115, 0, "log"}}}});
    c->common->icgc_flg |= IW_KEEP_LOOP;
    EXPECT_EQ(iwwnxo_queue_window_trigger(c, 115, 1), 1);
    ASSERT_NE(run.pending_events, nullptr);
    EXPECT_EQ(run.pending_events->code, 4120);
    EXPECT_EQ(run.pending_events->window, 1);
    EXPECT_EQ(c->pending_kind, 3);
    EXPECT_EQ(c->pending_code, -3);
    c->common->icgc_flg &= ~IW_KEEP_LOOP;
    // No WHEN-WINDOW-CLOSED trigger: nothing is queued.
    EXPECT_EQ(iwwnxo_queue_window_trigger(c, 112, 1), 0);
    // Whichever end of the list a second event joined, the first entry would then have a next one,
    // so a null here proves that the call for 112 added nothing.
    EXPECT_EQ(run.pending_events->next, nullptr);
}

// iweigv_class_defaults returns 0 both when it loads the colours and when it passes over them. The
// foreground therefore has to be looked at: -1 means that the class entry is still unloaded.
TEST_F(ItemEvents, ACanvasWithItsOwnVisualAttributeLoadsNoClassDefaults)
{
    load({});
    iwvch &canvas = form->screen->canvases[0];
    const int32_t poplist = iweigv_class_index(IFFI_LIST, 0);
    EXPECT_EQ(poplist, 7);
    EXPECT_EQ(iweigv_class_index(IFFI_BUTTON, 1), 14);
    EXPECT_EQ(iweigv_class_index(99, 0), -1);
    EXPECT_EQ(form->screen->class_defaults[poplist].foreground, -1) << "no pop list was made";
    // The canvas definition holds a borrowed pointer, so the old one is kept and put back. The
    // same call then does load the defaults, which shows that the attribute alone held it back.
    const char *saved = canvas.definition->attribute;
    canvas.definition->attribute = "BLUE_ON_WHITE";
    EXPECT_EQ(iweigv_class_defaults(c, &canvas, IFFI_LIST, 0), 0);
    EXPECT_EQ(form->screen->class_defaults[poplist].foreground, -1);
    canvas.definition->attribute = saved;
    EXPECT_EQ(iweigv_class_defaults(c, &canvas, IFFI_LIST, 0), 0);
    EXPECT_NE(form->screen->class_defaults[poplist].foreground, -1);
    ui_view_attrs a{};
    // The item's attributes take their colour from the class entry, and the mask has to name both
    // colours, 0x4000 for the foreground and 0x8000 for the background. Item type 99 has no class
    // entry, index -1, and the call returns 1.
    EXPECT_EQ(iweigv_item_visual_attrs(c, &canvas, IFFI_LIST, 0, &a), 0);
    EXPECT_EQ(a.foreground, form->screen->class_defaults[poplist].foreground);
    EXPECT_EQ(a.mask & 0xC000, 0xC000u);
    EXPECT_EQ(iweigv_item_visual_attrs(c, &canvas, 99, 0, &a), 1);
}

// Each item type reaches the cache entry of its own widget class; the two empty rows of the
// method table reach none.
TEST(ItemClasses, EachItemTypeHasTheCacheEntryOfItsWidgetClass)
{
    // The kind separates widget classes that share an item type: a button is entry 6 with kind 0
    // and entry 14 with kind 1. Types 7 and 8 have no class and give -1, which must not be used as
    // an index.
    const struct {
        int32_t type, kind, index;
    } classes[] = {
        {IFFI_CHART_ITEM, 0, 0}, {IFFI_CHECKBOX, 0, 1}, {IFFI_DISPLAY_ITEM, 0, 2}, {IFFI_TEXT_ITEM, 0, 3},
        {IFFI_IMAGE, 0, 4}, {IFFI_OLE_CONTAINER, 0, 5}, {IFFI_BUTTON, 0, 6}, {IFFI_LIST, 0, 7},
        {IFFI_RADIO_GROUP, 0, 8}, {IFFI_TEXT_ITEM, 1, 10}, {IFFI_LIST, 1, 11}, {IFFI_USER_AREA, 0, 12},
        {IFFI_CUSTOM_CONTROL, 0, 13}, {IFFI_BUTTON, 1, 14}, {7, 0, -1}, {8, 0, -1},
    };
    for (const auto &k : classes)
        EXPECT_EQ(iweigv_class_index(k.type, k.kind), k.index) << "item type " << k.type << " kind " << k.kind;
}

// Record numbers count from 1 here, so record 1 is records[0], where load() put the cursor. Item
// and record both match for TEXT, and no frame is added.
TEST_F(ItemEvents, AClickOnTheCurrentPlaceQueuesNothing)
{
    load({});
    ifmc *top = run.frames;
    EXPECT_EQ(iw_mouse_navigate(c, item("TEXT"), 1, nullptr, 1), 0);
    EXPECT_EQ(run.frames, top);
    // Another item of the same record: a "mouse" step is queued for the engine.
    EXPECT_EQ(iw_mouse_navigate(c, item("PRESS"), 1, nullptr, 1), 0);
    ASSERT_NE(run.frames, top);
    // -55 is the code of the "mouse" step. The pair 3 and -3 in pending_kind and pending_code is
    // what queued work leaves behind, whereas a key function leaves its own number in
    // pending_code.
    EXPECT_EQ(top_steps(), std::vector<int32_t>{-55});
    EXPECT_EQ(c->pending_kind, 3);
    EXPECT_EQ(c->pending_code, -3);
}

// iw_mouse_navigate returns 1 for a refused move and 0 otherwise. A refusal has to leave the
// frames and the cursor's item as they were, with the beep as its one visible effect.
TEST_F(ItemEvents, AClickOnAnotherRecordUnderARecordLimitBeepsAndKeepsTheFocus)
{
    load({}, 2);
    ifmc *top = run.frames;
    const int beeps = win_beep_count();
    EXPECT_EQ(iw_mouse_navigate(c, item("TEXT"), 2, nullptr, 1), 1);
    EXPECT_EQ(win_beep_count(), beeps + 1);
    EXPECT_EQ(run.frames, top);
    EXPECT_EQ(run.item, item("TEXT"));
    // The same record stays allowed.
    EXPECT_EQ(iw_mouse_navigate(c, item("PRESS"), 1, nullptr, 1), 0);
    EXPECT_NE(run.frames, top);
}

TEST_F(ItemEvents, APressFiresWhenButtonPressedAndMovesTheCursor)
{
    load({{"B", "PRESS", {{90, 0, "log"}}}});
    ifmc *top = run.frames;
    // The press lands on the second row while the cursor is on TEXT in the first, so a cursor move
    // is needed as well as the trigger.
    deliver("PRESS", 1, UIEV_BUTTON_PRESSED);
    // The trigger's frame and the cursor move are queued, not run.
    EXPECT_TRUE(fired.empty());
    ASSERT_NE(run.frames, top);
    int32_t triggers = 0;
    // A frame need not belong to a trigger, so its trigger pointer is tested before the kind is
    // read.
    for (ifmc *fr = run.frames; fr && fr != top; fr = fr->below)
        if (fr->trigger && fr->trigger->kind == 90) ++triggers;
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(c->pending_code, -3);
}

// A replayed press carries its origin as text in word 2. The button is on another record than the
// cursor, so a mouse press has somewhere to move to, and the absence of a step after "KEY" is
// meaningful.
TEST_F(ItemEvents, AReplayedPressRecordedAsKeyCountsAsAKeyboardPress)
{
    load({{"B", "PRESS", {{90, 0, "log"}}}});
    c->ifgc_flg |= IFGC_PLAYING;
    // Counts the -55 steps of all frames, not of the newest alone. The two counts are cumulative:
    // 0 after "KEY" and 1 after "MOUSE" mean that the second delivery added the step.
    const auto mouse_steps = [&] {
        int32_t n = 0;
        for (ifmc *fr = run.frames; fr; fr = fr->below)
            for (ifmi *s = fr->hifmi_head; s; s = s->next) n += s->ifmi_ccd == -55;
        return n;
    };
    deliver("PRESS", 1, IW_REPLAY_VALUE, reinterpret_cast<uintptr_t>("KEY"));
    EXPECT_EQ(mouse_steps(), 0) << "a key press leaves the cursor where it is";
    deliver("PRESS", 1, IW_REPLAY_VALUE, reinterpret_cast<uintptr_t>("MOUSE"));
    EXPECT_EQ(mouse_steps(), 1) << "a replayed click moves the cursor to the button";
    c->ifgc_flg &= ~IFGC_PLAYING;
}

TEST_F(ItemEvents, AReplayedClickGoesThroughTheItemsView)
{
    load({{"B", "PRESS", {{90, 0, "log"}}}});
    // With the cursor already on the check box the replayed toggle takes effect at once. On
    // another record it would wait behind a cursor move.
    run.item = item("FLAG");
    c->ifgc_flg |= IFGC_PLAYING;
    // A recorded toggle of the check box toggles it again.
    EXPECT_EQ(iqfint_replay_click(c, "ORDERS", "B", "FLAG", 1), IQ_OK);
    EXPECT_EQ(value("FLAG", 0), "Y");
    EXPECT_TRUE(shows_checked(0));
    // A recorded press of the button fires its trigger.
    ifmc *top = run.frames;
    // "KEY" makes this a keyboard press, so no cursor move is queued and the frame on top
    // afterwards is the trigger's own.
    EXPECT_EQ(iqfint_replay_value(c, "ORDERS", "B", "PRESS", 1, "KEY", 0), IQ_OK);
    c->ifgc_flg &= ~IFGC_PLAYING;
    ASSERT_NE(run.frames, top);
    EXPECT_EQ(run.frames->trigger ? run.frames->trigger->kind : 0, 90);
    EXPECT_EQ(value("PRESS", 0), "") << "a press is no value";
}

TEST_F(ItemEvents, DisplayItemsWithoutMouseTriggersIgnorePointerEvents)
{
    load({});
    for (uint32_t code : {UIEV_BUTTON_DOWN, UIEV_BUTTON_UP, UIEV_MOTION, UIEV_FOCUS_IN, UIEV_FOCUS_OUT})
        deliver("SHOW", 0, code);
    EXPECT_EQ(run.pending_events, nullptr);
    // The same events are tried on a second form that has the trigger, so the fixture is taken
    // down and set up again within the test. TearDown() closes the form but keeps the pointer,
    // which is cleared here so that a failed second load cannot lead to closing the form twice.
    TearDown();
    form = nullptr;
    SetUp();
    load({{"B", "SHOW", {{80, 0, "log"}}}});
    deliver("SHOW", 0, UIEV_BUTTON_DOWN);
    ASSERT_NE(run.pending_events, nullptr);
    EXPECT_EQ(run.pending_events->trigger_kind, 80);
}

// The cursor is on the item and the record is the current one, so the value is stored while the
// event is handled. The trigger alone is left for the engine.
TEST_F(ItemEvents, ACheckBoxToggledInTheCurrentRecordTakesItsValue)
{
    load({{"B", "FLAG", {{91, 0, "log"}}}});
    run.item = item("FLAG");
    ifmc *top = run.frames;
    deliver("FLAG", 0, UIEV_CHECKBOX_CHANGED, 1);
    EXPECT_EQ(value("FLAG", 0), "Y");
    ASSERT_NE(run.frames, top);
    EXPECT_EQ(run.frames->trigger ? run.frames->trigger->kind : 0, 91) << "WHEN-CHECKBOX-CHANGED is queued";
    EXPECT_TRUE(fired.empty());
}

// The click is on the second record while the cursor is on the first. The box goes back to
// unticked and the record stays empty, since the cursor move may yet fail; the new state waits in
// step -81 behind the move, step -55.
TEST_F(ItemEvents, ACheckBoxOnAnotherRecordShowsItsOldStateUntilTheEngineHasMoved)
{
    load({{"B", "FLAG", {{91, 0, "log"}}}});
    ifmc *top = run.frames;
    deliver("FLAG", 1, UIEV_CHECKBOX_CHANGED, 1);
    EXPECT_FALSE(shows_checked(1));
    EXPECT_EQ(value("FLAG", 1), "");
    // The cursor move runs first, then the change, then the trigger.
    EXPECT_EQ(queued_steps(top), (std::vector<int32_t>{-55, -81}));
    // Once the cursor is there the queued change is carried out.
    EXPECT_EQ(iw_apply_item_action(c, item("FLAG"), block->runtime->records[1], 1, nullptr), 0);
    EXPECT_EQ(value("FLAG", 1), "Y");
    EXPECT_TRUE(shows_checked(1));
}

TEST_F(ItemEvents, ASecondClickInEnterQueryModeClearsTheCriterion)
{
    load({});
    run.item = item("FLAG");
    // Query mode needs all three settings to agree: the block's mode, the run's state, and the
    // cursor on the block's query record, which is not one of its ordinary records.
    block->runtime->query_mode = 1;
    run.query_state = 1;
    run.record = &block->runtime->query_record;
    ui_event press{};
    press.word[0] = UIEV_BUTTON_DOWN, press.word[1] = reinterpret_cast<uintptr_t>(view("FLAG", 0)), press.word[5] = 1;
    // A click is a button-down followed by the change, as the toolkit would report it. The
    // button-down is built once and sent again for the second click.
    const auto click = [&](uintptr_t state) {
        uiedvw(f.common->application, view("FLAG", 0), &press);
        deliver("FLAG", 0, UIEV_CHECKBOX_CHANGED, state);
    };
    click(1);
    EXPECT_EQ(iwit_value_text(&block->runtime->query_record, item("FLAG")), "Y");
    // skip_in_query answers 0 when the item adds a condition to the query and 1 when it is left
    // out. Unticking must bring back 1; storing the unticked value "N" as a criterion would still
    // restrict the query.
    EXPECT_EQ(type_of("FLAG")->skip_in_query(c, item("FLAG")), 0) << "the box takes part in the query";
    click(0);
    EXPECT_EQ(type_of("FLAG")->skip_in_query(c, item("FLAG")), 1) << "the criterion is gone";
    block->runtime->query_mode = 0;
    run.query_state = 0;
}

// The widget has already changed when the item hears of the choice, so a refusal has to set it
// back as well as keep the record's value.
TEST_F(ItemEvents, ARadioButtonChosenInARecordThatMayNotChangeGoesBackOff)
{
    load({{"B", "ANSWER", {{104, 0, "log"}}}});
    run.item = item("ANSWER");
    const auto chosen = [&] {
        ui_radio_attrs a{};
        a.mask = UIRDA_VALUE;
        uirdg(f.common->application, view("ANSWER", 0), &a);
        return a.value;
    };
    // Sets the widget to its first button before sending the event, because the event itself
    // carries no button number and the handler can learn the choice from the widget.
    const auto choose = [&] {
        ui_radio_attrs a{};
        a.mask = UIRDA_VALUE, a.value = 1;
        uirds(f.common->application, view("ANSWER", 0), &a);
        deliver("ANSWER", 0, UIEV_RADIO_CHECKED);
    };
    // The record is a new one, so the permission to insert is the one taken away. The same choice
    // succeeds once the flag is back, which shows that nothing else caused the refusal.
    item("ANSWER")->iffi_flg &= ~IFFI_INSERT_ALLOWED;
    ifmc *top = run.frames;
    choose();
    EXPECT_EQ(chosen(), 0);
    EXPECT_EQ(value("ANSWER", 0), "");
    EXPECT_EQ(c->last_issued, 1) << c->last_message;
    EXPECT_EQ(run.frames, top) << "no WHEN-RADIO-CHANGED for a refused change";
    item("ANSWER")->iffi_flg |= IFFI_INSERT_ALLOWED;
    choose();
    EXPECT_EQ(chosen(), 1);
    EXPECT_EQ(value("ANSWER", 0), "YES");
    ASSERT_NE(run.frames, top);
    EXPECT_EQ(run.frames->trigger ? run.frames->trigger->kind : 0, 104);
}

TEST_F(ItemEvents, ClickingTheChosenElementOfATextListThatNeedsNoValueDeselectsIt)
{
    load({{"B", "KIND", {{98, 0, "log"}}}});
    run.item = item("KIND");
    // Sets the selection in the widget and then reports it, as a click would. Both clicks select
    // index 1, so the handler sees the same selection twice and has to recognise the second as a
    // deselection.
    const auto click = [&](int32_t index) {
        ui_tlist_attrs a{};
        a.mask = UITLA_SELECTIONS;
        a.selectioncnt = 1;
        a.selections = &index;
        uitls(f.common->application, view("KIND", 0), &a);
        deliver("KIND", 0, UIEV_TLIST_SELECTION);
    };
    ifmc *top = run.frames;
    click(1);
    EXPECT_EQ(value("KIND", 0), "N");
    click(1);
    EXPECT_EQ(value("KIND", 0), "") << "the second click on the chosen element deselects it";
    EXPECT_EQ(iwls_row_selection(c, item("KIND"), 0), -1);
    int32_t changes = 0;
    // Counts the trigger frames above the mark. Deselecting is a change too, so there are two of
    // them, one for "N" and one for the empty value.
    for (ifmc *fr = run.frames; fr && fr != top; fr = fr->below) changes += fr->trigger && fr->trigger->kind == 98;
    EXPECT_EQ(changes, 2) << "both clicks are changes of the list";
}

TEST_F(ItemEvents, UnderTheKeepLoopFlagQueuedWorkWaits)
{
    load({{"B", "PRESS", {{90, 0, "log"}}}});
    ifmc *top = run.frames;
    c->common->icgc_flg |= IW_KEEP_LOOP;
    // Both are set to 0 first, so the values 3 and -3 found afterwards must come from this press
    // and not from load() or an earlier step.
    c->pending_kind = 0, c->pending_code = 0;
    deliver("PRESS", 0, UIEV_BUTTON_PRESSED);
    c->common->icgc_flg &= ~IW_KEEP_LOOP;
    EXPECT_NE(run.frames, top) << "the trigger is queued";
    EXPECT_TRUE(fired.empty()) << "and not run";
    EXPECT_EQ(c->pending_kind, 3);
    EXPECT_EQ(c->pending_code, -3);
}

TEST_F(ItemEvents, KeysOnACharacterModePlatformBecomeKeyFunctions)
{
    load({});
    // Platform kind 5 is what makes the key events go through the bindings here. It is put back to
    // 3 at the end, before TearDown() works with the same context.
    c->common->platform_kind = 5;
    itbt_bind_key(c, 0x70, 0, ITBT_FUNCTION, 79, "F1");  // Print
    itbt_bind_key(c, 0x71, 0, ITBT_FUNCTION, 27, "F2");
    itbt_bind_key(c, 0x72, 0, ITBT_FUNCTION, 30, "F3");
    // Hands the event back after delivery, because the handler may write into it. It starts out
    // zeroed, so word 7 still being 0 means that the key was left to the widget.
    const auto key = [&](uint32_t virtual_key) {
        ui_event e{};
        e.word[0] = UIEV_KEY;
        e.word[1] = reinterpret_cast<uintptr_t>(view("PRESS", 0));
        e.word[3] = virtual_key;
        uiedvw(f.common->application, view("PRESS", 0), &e);
        return e;
    };
    const auto message = [&] {
        char text[200] = {};
        itcn_message_text(c->common, text, sizeof text);
        return std::string(text);
    };
    itcn_set_message_text(c->common, "Kept", 4, 0);
    key(0x70);
    // The key event leaves the bound function's own number in pending_code: 79 for key 0x70 and,
    // further down, 30 for key 0x72. Function 30 also clears the message line, which function 79
    // leaves alone.
    EXPECT_EQ(c->pending_code, 79);
    EXPECT_EQ(message(), "Kept") << "Print without a KEY-PRINT trigger leaves the message line";
    const ui_event own = key(0x71);
    EXPECT_EQ(own.word[7], 0u) << "function 27 is the widget's own";
    key(0x72);
    EXPECT_EQ(c->pending_code, 30);
    EXPECT_EQ(message(), "");
    itbt_free_bindings(c);
    c->common->platform_kind = 3;
}

// These tests change the elements of STATUS and read them back through labels(). Record groups
// belong to the shared context, not to the form, so the fixture keeps the ones it made and deletes
// them itself.
struct ListElements : ItemEvents {
    // A group of label and value columns with the given rows.
    icrg_group *group(const std::vector<std::pair<std::string, std::string>> &rows)
    {
        icrg_group *g = nullptr;
        EXPECT_EQ(icrg_create(c->common, "G", 1, &g), 0);
        EXPECT_EQ(icrg_add_column(c->common, g, ICRG_CHAR, "LABEL", 5, 20, 0), 0);
        EXPECT_EQ(icrg_add_column(c->common, g, ICRG_CHAR, "VALUE", 5, 20, 0), 0);
        for (const auto &[label, value] : rows) {
            // The order of the texts has to match the order in which the columns were added, label
            // first and value second.
            const char *texts[2] = {label.c_str(), value.c_str()};
            EXPECT_EQ(icrg_add_row_values(c->common, g, 0, 2, texts), 0);
        }
        made.push_back(g);
        return g;
    }
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        int32_t n = 0;
        iwls_list_element_count(c, item("STATUS"), &n);
        for (int32_t k = 0; k < n; ++k) {
            std::string label;
            iwls_list_element_label(c, item("STATUS"), k, &label);
            out.push_back(label);
        }
        return out;
    }
    // The groups go first because deleting them needs the context that the base class then begins
    // to shut down.
    void TearDown() override
    {
        for (icrg_group *g : made) icrg_delete(c->common, g);
        ItemEvents::TearDown();
    }
    std::vector<icrg_group *> made;
};

TEST_F(ListElements, PopulatingFromAGroupWithoutTheInitialValueKeepsTheOldElements)
{
    load({});
    const std::vector<std::string> before = labels();
    // Neither "P" nor "L" is the initial value "O", so the call answers 391 and the list keeps its
    // elements. A group without rows is not refused in the same way: it empties the list down to
    // the blank.
    EXPECT_EQ(iwls_populate_list(c, item("STATUS"), group({{"Pending", "P"}, {"Late", "L"}})), 391);
    EXPECT_EQ(labels(), before);
    EXPECT_EQ(iwls_populate_list(c, item("STATUS"), group({})), 0) << "no rows: the list is emptied";
    EXPECT_EQ(labels(), std::vector<std::string>{" "});
}

TEST_F(ListElements, APopListThatNeedsNoValueEndsWithTheBlankAfterPopulateAndClear)
{
    load({});
    ASSERT_EQ(iwls_populate_list(c, item("STATUS"), group({{"Open", "O"}, {"Pending", "P"}})), 0);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Open", "Pending", " "}));
    ASSERT_EQ(iwls_clear_list(c, item("STATUS")), 0);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Open", " "})) << "the initial value's element stays";
}

TEST_F(ListElements, DeletingTheDefaultElementMarksItMissingAndItsValueBringsItBack)
{
    load({});
    EXPECT_FALSE(iwls_default_missing(item("STATUS")));
    // Element positions count from 0, so this removes "Open", the element of the initial value
    // "O".
    ASSERT_EQ(iwls_delete_list_element(c, item("STATUS"), 0), 0);
    EXPECT_TRUE(iwls_default_missing(item("STATUS")));
    // Position 5 lies beyond the end of what is left, "Closed" and the blank. The new element goes
    // in at position 1, ahead of the blank. It is the value "O" and not the label that ends the
    // missing state, since "Opened" is a new label.
    EXPECT_EQ(iwls_add_list_element(c, item("STATUS"), 5, "Opened", "O"), 0);
    EXPECT_FALSE(iwls_default_missing(item("STATUS")));
    std::string value;
    EXPECT_EQ(iwls_list_element_value(c, item("STATUS"), 1, &value), 0);
    EXPECT_EQ(value, "O") << "added after the last element, before the blank";
    // Positions out of range are refused without a change: 386 when adding or reading, 385 when
    // deleting.
    EXPECT_EQ(iwls_add_list_element(c, item("STATUS"), -1, "X", "X"), 386);
    EXPECT_EQ(iwls_list_element_label(c, item("STATUS"), 9, &value), 386);
    EXPECT_EQ(iwls_delete_list_element(c, item("STATUS"), 9), 385);
}

TEST_F(ListElements, TheDefaultElementOfQueriedRecordsStaysAndOthersGo)
{
    load({});
    // The current record came from the database: records may show the initial value's element.
    block->runtime->current->flags |= IFRC_FROM_DATABASE;
    // The answer is 385, the same as for a position that does not exist, so the code alone does
    // not tell a protected element from a missing one.
    EXPECT_EQ(iwls_delete_list_element(c, item("STATUS"), 0), 385);
    EXPECT_FALSE(iwls_default_missing(item("STATUS")));
    EXPECT_EQ(labels(), (std::vector<std::string>{"Open", "Closed", " "}));
    ASSERT_EQ(iwls_delete_list_element(c, item("STATUS"), 1), 0) << "another element may go";
    EXPECT_EQ(labels(), (std::vector<std::string>{"Open", " "}));
    // An element put in at the front moves the others down, and every value stays its own.
    ASSERT_EQ(iwls_add_list_element(c, item("STATUS"), 0, "Late", "L"), 0);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Late", "Open", " "}));
    std::string value;
    ASSERT_EQ(iwls_list_element_value(c, item("STATUS"), 1, &value), 0);
    EXPECT_EQ(value, "O");
    // "Open" now stands at position 1 after "Late" was put in front of it, and it is still
    // refused. The protection follows the value "O", not the position.
    EXPECT_EQ(iwls_delete_list_element(c, item("STATUS"), 1), 385);
    block->runtime->current->flags &= ~IFRC_FROM_DATABASE;
}

TEST_F(ListElements, RetrieveWritesEveryElementTheBlankOneTooAsARow)
{
    load({});
    // The group starts with a row of its own. The row count afterwards equals the number of
    // elements, so the old row was replaced and not added to.
    icrg_group *g = group({{"old", "x"}});
    ASSERT_EQ(iwls_retrieve_list(c, item("STATUS"), g), 0);
    int32_t n = 0;
    iwls_list_element_count(c, item("STATUS"), &n);
    ASSERT_EQ(icrg_row_count(c->common, g), n);
    char cell[32];
    ASSERT_EQ(icrg_get_cell(c->common, g, 1, 1, cell, sizeof cell), 0);
    EXPECT_STREQ(cell, "Open");
    ASSERT_EQ(icrg_get_cell(c->common, g, 2, 2, cell, sizeof cell), 0);
    EXPECT_STREQ(cell, "C");
    EXPECT_EQ(labels().back(), " ");
    icrg_group *narrow = nullptr;
    ASSERT_EQ(icrg_create(c->common, "N", 1, &narrow), 0);
    // Recorded right after it was made, so TearDown() deletes it even if the next assertion ends
    // the test. With a label column and no value column the retrieve is refused with 388.
    made.push_back(narrow);
    ASSERT_EQ(icrg_add_column(c->common, narrow, ICRG_CHAR, "LABEL", 5, 20, 0), 0);
    EXPECT_EQ(iwls_retrieve_list(c, item("STATUS"), narrow), 388);
}

struct TextEvents : ItemEvents {
    // Puts a text into CODE's first row as typing would, and reports the change.
    void type(const std::string &text, uint32_t code = UIEV_FIELD_CHANGED)
    {
        // For an ordinary change the widget already holds the new text when the event arrives. A
        // replay event brings its text in word 2 alone, and the handler has to put it into the
        // field.
        if (code == UIEV_FIELD_CHANGED) iwtx_set_text(f.common, view("CODE", 0), false, text);
        deliver("CODE", 0, code, reinterpret_cast<uintptr_t>(text.c_str()));
    }
    // What the field shows, as opposed to value(), which reads the record. The two may differ
    // until the edit is committed.
    std::string shown() { return iwtx_text(f.common->application, view("CODE", 0), false); }
    int32_t skips(ifmc *below)
    {
        int32_t n = 0;
        // Step code 1 is the move to the next item. The count covers all frames above the mark, so
        // a repeated call gives a running total.
        for (int32_t step : queued_steps(below)) n += step == 1;
        return n;
    }
};

TEST_F(TextEvents, TheLastAllowedCharacterOfAnAutoSkipItemMovesOnOnce)
{
    load({});
    run.item = item("CODE");
    ifmc *top = run.frames;
    type("ab");
    EXPECT_EQ(skips(top), 0);
    type("abc");
    EXPECT_EQ(skips(top), 1);
    EXPECT_EQ(c->pending_code, -3);
    // The same full text is reported again. The total stays 1, so the item remembers that it has
    // already asked; otherwise the cursor would move on by two items.
    type("abc");
    EXPECT_EQ(skips(top), 1) << "the skip is asked once";
    // What was typed reaches the record when the cursor leaves the item.
    EXPECT_EQ(type_of("CODE")->commit_edit(c, block->runtime->records[0], item("CODE"), 0), 0);
    EXPECT_EQ(value("CODE", 0), "abc");
}

TEST_F(TextEvents, TypingBeyondTheMaximumPutsThePreviousTextBack)
{
    load({});
    run.item = item("CODE");
    type("ab");
    ui_field_attrs a{};
    // The field would itself hold the text to 3 characters and the item's own check would not be
    // reached. With the limit at 10 the 4 characters of "abcd" get through, and the handler
    // restores "ab".
    a.mask = UIFIA_MAXLEN;  // the field's own limit lifted, as a paste past it would
    a.maxlen = 10;
    uifis(f.common->application, view("CODE", 0), &a);
    type("abcd");
    EXPECT_EQ(shown(), "ab");
}

TEST_F(TextEvents, AReplayedAutoSkipTextSkipsThoughShorter)
{
    load({});
    run.item = item("CODE");
    ifmc *top = run.frames;
    c->ifgc_flg |= IFGC_PLAYING;
    // One character is short of the width of 3, so the skip comes from the event code and not from
    // the length.
    type("a", IW_REPLAY_AUTOSKIP);
    c->ifgc_flg &= ~IFGC_PLAYING;
    EXPECT_EQ(shown(), "a");
    EXPECT_EQ(skips(top), 1);
}

// The editor command on CODE's first row, with the editor's keys in the terminal's file.
struct EditorCommand : TextEvents {
    void SetUp() override
    {
        // The base class goes first, because making the resource file needs the running toolkit
        // and the scratch directory.
        TextEvents::SetUp();
        const std::string path = scratch.path("terminal.res");
        rem_file_request request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        rem_resource_file *file = remfcr(f.common->application, &request);
        ASSERT_NE(file, nullptr);
        f.common->resource_file = file;
        store_key_group(f.common->application, file, "editor",
                        {{"F10", 1000, "Accept"}, {"ESCAPE", 1001, "Cancel"}, {"F7", 3, "Clear"}});
    }
    static void press(uint32_t key)
    {
        // The key is put into the input queue and read later by the editor. A test has to press
        // its keys before it calls edit(), which does not return until the editor is closed.
        win_key_input(WIN_KEYDOWN, key, 0);
        win_key_input(WIN_KEYUP, key, 0);
    }
    // Runs the editor on CODE's first row. It returns 2005 when a changed text was accepted, and 0
    // when the text stays as it was or no editor is opened.
    int32_t edit() { return iweieh_edit_text(c, item("CODE"), block->runtime->records[0], row(), 0, 0, 0, 0, 0, 0); }
    iweirw *row() { return &iwei_data_of(item("CODE"))->rows[0]; }
};

TEST_F(EditorCommand, AnAcceptedChangedTextIsTakenIntoTheFieldAndTheRecord)
{
    load({});
    run.item = item("CODE");
    type("ab");
    // The keys are read in this order: the text is cleared, then the empty text is accepted. An
    // empty result still counts as a change from "ab".
    press(0x76);  // F7: the text cleared
    press(0x79);  // F10: accepted
    EXPECT_EQ(edit(), 2005);
    EXPECT_EQ(shown(), "");
    type("xy");
    press(0x1B);  // Escape: the text stays
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(shown(), "xy");
}

TEST_F(EditorCommand, TheHostsEditorEditsTheTextWhenTheItemAsksForIt)
{
    load({});
    run.item = item("CODE");
    type("ab");
    // This flag sends the edit to the command named in the environment, so no keys are queued. The
    // command replaces the first "a" by "b" and turns "ab" into "bb".
    iwei_data_of(item("CODE"))->applied |= IWEI_SYSTEM_EDITOR;
    ::setenv("MERROW45_EDITOR", "sed -i s/a/b/", 1);
    EXPECT_EQ(edit(), 2005);
    ::unsetenv("MERROW45_EDITOR");
    EXPECT_EQ(shown(), "bb");
    // edit() changes the field; the record is given the text by this separate commit.
    EXPECT_EQ(type_of("CODE")->commit_edit(c, block->runtime->records[0], item("CODE"), 0), 0);
    EXPECT_EQ(value("CODE", 0), "bb");
}

// EDIT_FIELD as the text item's own function: the edited text reaches the record at once, and
// arguments that are not four numbers are refused without an editor.
TEST_F(EditorCommand, TheEditFunctionCommitsTheEditedTextAndRefusesOtherArguments)
{
    load({});
    run.item = item("CODE");
    type("ab");
    iwei_data_of(item("CODE"))->applied |= IWEI_SYSTEM_EDITOR;
    ::setenv("MERROW45_EDITOR", "sed -i s/a/b/", 1);
    ifrc_record *record = block->runtime->records[0];
    // The first list has the right count but a text that is no number, and the second has numbers
    // but one too few. Either makes the function return 1.
    const char *wrong[] = {"x", "1", "2", "3"};
    const char *three[] = {"1", "2", "3"};
    EXPECT_EQ(type_of("CODE")->do_function(c, record, item("CODE"), 0, 22, wrong, 4), 1);
    EXPECT_EQ(type_of("CODE")->do_function(c, record, item("CODE"), 0, 22, three, 3), 1);
    // The host editor is already set up at this point and would have turned the text into "bb", so
    // "ab" proves that it was not started.
    EXPECT_EQ(shown(), "ab");
    const char *place[] = {"10", "20", "300", "100"};
    EXPECT_EQ(type_of("CODE")->do_function(c, record, item("CODE"), 0, 22, place, 4), 0);
    EXPECT_EQ(shown(), "bb");
    // There is no commit_edit call before this check: function 22 stores the text in the record
    // itself.
    EXPECT_EQ(value("CODE", 0), "bb");
    // The engine's editor command goes the same way.
    ::setenv("MERROW45_EDITOR", "sed -i s/b/c/g", 1);
    // iw_edit_current_item is given no item or record and takes both from the run, so the cursor's
    // place has to be set. The command now replaces every "b", and "bb" becomes "cc".
    run.record = record;
    EXPECT_EQ(iw_edit_current_item(c, 0, 0, 0, 0), 0);
    ::unsetenv("MERROW45_EDITOR");
    EXPECT_EQ(shown(), "cc");
    EXPECT_EQ(value("CODE", 0), "cc");
}

TEST_F(EditorCommand, NothingIsEditedWhileReplayingOrForAnItemWithoutAnEditor)
{
    load({});
    run.item = item("CODE");
    type("ab");
    c->ifgc_flg |= IFGC_PLAYING;
    // No keys are queued in this test, so the 0 comes from the editor not being opened and not
    // from a cancelled edit.
    EXPECT_EQ(edit(), 0);
    c->ifgc_flg &= ~IFGC_PLAYING;
    iwei_data_of(item("CODE"))->applied |= IWEI_SECURE;
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(shown(), "ab");
    // The engine's editor command passes over an item of another type.
    run.item = item("FLAG");
    EXPECT_EQ(iw_edit_current_item(c, 0, 0, 0, 0), 0);
}

// A terminal file whose logical attribute WARNING is yellow on red, loaded as the runtime's.
struct TerminalAttributes : TextEvents {
    // Null until load_terminal() has run; TearDown() uses it to tell whether there are attribute
    // tables and a file to release.
    rem_resource_file *file = nullptr;
    // The order matters: the file becomes the runtime's resource file, both tables are written
    // into it, and the logical attributes are loaded from it last. Call it after load(), as the
    // tests do.
    void load_terminal()
    {
        ut_context *tk = f.common->application;
        const std::string path = scratch.path("terminal.res");
        rem_file_request request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        file = remfcr(tk, &request);
        ASSERT_NE(file, nullptr);
        f.common->resource_file = file;
        // The same entry goes into both tables, so WARNING has one meaning whichever of them a
        // lookup uses.
        for (const char *table : {"merrow_logicals", "cm_logicals"}) {
            rem_node *list = remncr(tk);
            remncl(tk, list, "items");
            rem_node *entry = remnct(tk, list, "items.@tail");
            remnsc(tk, entry, "name", "WARNING");
            remnct(tk, entry, "attribute");
            for (const char *part : {"fgcolor", "bgcolor"}) {
                rem_node *at = remnct(tk, entry, (std::string("attribute.") + part).c_str());
                const bool fg = std::strcmp(part, "fgcolor") == 0;
                // Colour parts run up to 0xFFFF. Red is full in both colours and green in the
                // foreground alone, which gives yellow (0xFFFF, 0xFFFF, 0) on red (0xFFFF, 0, 0).
                remnsu2(tk, at, "red", fg ? 0xFFFF : 0xFFFF);
                remnsu2(tk, at, "green", fg ? 0xFFFF : 0);
                remnsu2(tk, at, "blue", 0);
            }
            ASSERT_EQ(remrcr(tk, file, table, "lalist"), 0);
            ASSERT_EQ(remrsc(tk, file, table, "lalist", list, "items"), 0);
            remndy(tk, list, nullptr);
        }
        ASSERT_EQ(ittb_load_logical_attrs(f.common), 0);
    }
    void TearDown() override
    {
        if (file) {
            // The tables are freed while the file they were loaded from is still open. The
            // context's pointer is then cleared, so the base class does not shut down with a
            // closed file in it.
            ittb_free_attr_tables(f.common);
            remfcl(f.common->application, file);
            f.common->resource_file = nullptr;
        }
        TextEvents::TearDown();
    }
    std::pair<int32_t, int32_t> colours(int32_t row)
    {
        ui_view_attrs a{};
        // The mask selects what uivwg fills in: 0x4000 the foreground and 0x8000 the background.
        a.mask = 0x4000 | 0x8000;
        uivwg(f.common->application, view("CODE", row), &a);
        return std::make_pair(int32_t(a.foreground), int32_t(a.background));
    }
    // Asks the toolkit for the colours that load_terminal() wrote, so the comparison uses the
    // toolkit's own colour numbers and not fixed ones.
    std::pair<int32_t, int32_t> warning()
    {
        ut_context *tk = f.common->application;
        return std::make_pair(int32_t(uiwsfc(tk, 0xFFFF, 0xFFFF, 0)), int32_t(uiwsfc(tk, 0xFFFF, 0, 0)));
    }
};

// DISPLAY_ITEM's attribute of the terminal shows in the current record's field: the colours of
// the terminal's logical attribute, and the item's own once NORMAL gives it back.
TEST_F(TerminalAttributes, ADisplayedItemsAttributeShowsInTheRecordsField)
{
    load({});
    load_terminal();
    // The item's own colours are read before anything is set, as the reference for the checks that
    // the attribute has been taken back.
    const auto plain = colours(0);
    ASSERT_EQ(ifkupd_set_item_attr(c, item("CODE"), block->runtime->records[0], "WARNING"), 0);
    // Setting the attribute changes the record. The item is then marked as pending, and
    // iwwn_set_widget brings the marked change to the field; the colours are read after all three
    // steps.
    iffix_mark_item_pending(c, item("CODE"));
    iwwn_set_widget(c, item("CODE"));
    EXPECT_EQ(colours(0), warning()) << "yellow on red, as the terminal defines WARNING";
    ASSERT_EQ(ifkupd_set_item_attr(c, item("CODE"), block->runtime->records[0], "Normal"), 0) << "in any case";
    iffix_mark_item_pending(c, item("CODE"));
    iwwn_set_widget(c, item("CODE"));
    EXPECT_EQ(colours(0), plain);
    // No name gives the item's own back too; a name that is no attribute is refused.
    ASSERT_EQ(ifkupd_set_item_attr(c, item("CODE"), block->runtime->records[0], "WARNING"), 0);
    ASSERT_EQ(ifkupd_set_item_attr(c, item("CODE"), block->runtime->records[0], ""), 0);
    iwwn_set_widget(c, item("CODE"));
    EXPECT_EQ(colours(0), plain);
    EXPECT_EQ(ifkupd_set_item_attr(c, item("CODE"), block->runtime->records[0], "NO_SUCH"), 1);
    EXPECT_NE(std::string(c->last_message).find("CODE is not known"), std::string::npos) << c->last_message;
}

// A named visual attribute set on the item shows in every row; its current-record attribute
// only in the row of the block's current record, moving with it; DEFAULT gives the plain look
// back.
TEST_F(TerminalAttributes, AnItemsNamedVisualAttributesShowInItsRows)
{
    load({});
    load_terminal();
    // The form is given a pointer to this array and not a copy, so the array is static. The
    // pointer and the count are cleared again at the end, before the form is closed.
    static const char *const names[] = {"WARNING"};
    form->visual_attributes = names;
    form->visual_attribute_count = 1;
    iffi_item *code = item("CODE");
    const auto plain = colours(0);
    // Property 18 is the attribute for all rows of the item and 811 the one for the current
    // record's row. The 7 is the length of the name, which "WARNING" and "DEFAULT" share; another
    // name needs its own length.
    ASSERT_EQ(iffix_set_item_property(c, code, 18, 0, "WARNING", 7, 0, 0), 0);
    iwwn_set_widget(c, code);
    EXPECT_EQ(colours(0), warning());
    EXPECT_EQ(colours(1), warning());
    ASSERT_EQ(iffix_set_item_property(c, code, 18, 0, "DEFAULT", 7, 0, 0), 0);
    ASSERT_EQ(iffix_set_item_property(c, code, 811, 0, "WARNING", 7, 0, 0), 0);
    iwwn_set_widget(c, code);
    EXPECT_EQ(colours(0), warning()) << "the current record's row";
    EXPECT_EQ(colours(1), plain);
    block->runtime->current = block->runtime->records[1];
    // The current record was changed directly in the block, which tells the item nothing, so it is
    // marked by hand. Both rows have to be redrawn: the first loses the attribute and the second
    // gains it.
    iffix_mark_item_pending(c, code);
    iwwn_set_widget(c, code);
    EXPECT_EQ(colours(0), plain);
    EXPECT_EQ(colours(1), warning());
    ASSERT_EQ(iffix_set_item_property(c, code, 811, 0, "DEFAULT", 7, 0, 0), 0);
    iwwn_set_widget(c, code);
    EXPECT_EQ(colours(1), plain);
    form->visual_attributes = nullptr;
    form->visual_attribute_count = 0;
}

}  // namespace
