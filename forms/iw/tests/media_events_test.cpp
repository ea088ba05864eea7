// The event procedures of the media and embedded item types on a form loaded from a module with
// the toolkit running headless: presses on an image fire its triggers as queued frames, the
// viewer's change report is taken or refused, a custom control's own change is stored while a
// value the engine gives it is not reported back, a named control event fires its trigger, and
// chart, user-area and OLE views turn pointer, focus and tenant reports into queued work.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "iffix.h"
#include "iffrf_values.h"
#include "iftbf.h"
#include "ifz.h"
#include "ifzmac.h"
#include "item_events.h"
#include "item_types.h"
#include "iw.h"
#include "jorvane.h"
#include "kolvane.h"
#include "hfk_objects.h"
#include "media_items.h"
#include "mm_segment.h"
#include "mm_image_viewer.h"
#include "mm_widgets.h"
#include "../../tests/embedded_object.h"
#include "ole_storage.h"
#include "run_command.h"
#include "win.h"
#include "win_dc.h"

namespace {

// Trigger kinds as the module stores them. The tests compare them with the kind of a queued
// frame's trigger and with the trigger_kind of a pending event.
constexpr int32_t kWhenImageActivated = 96, kWhenImagePressed = 97, kWhenCustomItemEvent = 66, kWhenMouseDown = 80;
// The step code, held in ifmi_ccd, of a queued cursor move. The tests count steps with this code
// instead of looking at the cursor, since the engine never runs them.
constexpr int32_t kMouseStep = -55;

// Describes one non-text item, 100 by 40, on the canvas MAIN. Only y varies in placement, so
// callers must space the items themselves. The width is 20 for the two kinds loaded here as
// character data and 1 for the others.
form_item_desc media(const char *name, int32_t kind, int32_t datatype, uint32_t y)
{
    form_item_desc i;
    i.name = name, i.kind = uint32_t(kind), i.datatype = uint32_t(datatype), i.width = kind == IFFI_CUSTOM_CONTROL || kind == IFFI_USER_AREA ? 20 : 1;
    i.canvas = "MAIN", i.y = y, i.display_width = 100, i.display_height = 40;
    return i;
}

form_item_desc::element element_of(const char *name, const char *value)
{
    form_item_desc::element e;
    e.name = name, e.value = value;
    return e;
}

// Holds a started engine, a run and, after load(), a form. SetUp loads no form because each test
// needs its own trigger lists, so a test must call load() before it uses item(), record() or
// view().
struct MediaEvents : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Media", nullptr, nullptr, 1), 0);
        iw_register_item_types(c, 1);
        // The context points at the fixture's own run, so whatever an event procedure queues lands
        // where the tests can read it.
        c->current_run = &run;
        // Every trigger list names this one body, "log". It appends the trigger's kind to fired,
        // so fired stays empty for as long as triggers are only queued. The body keeps a pointer
        // to fired until TearDown frees the bodies.
        ASSERT_EQ(ifzmac_register_body(
                      c, "log",
                      [](pifgc, ifmc *frame, void *data) {
                          static_cast<std::vector<int32_t> *>(data)->push_back(frame->trigger->kind);
                          return 0;
                      },
                      &fired),
                  0);
    }
    void TearDown() override
    {
        // Frames point at triggers, so they are popped before the form is closed below.
        ifzmac_pop_all_frames(c);
        ifzmac_free_bodies(c);
        // The events queued for the engine, which these tests do not run.
        while (ifztma_event *e = run.pending_events) {
            // The head moves on before the event is freed, because next cannot be read afterwards.
            run.pending_events = e->next;
            ifzmsg_free(c, e);
        }
        // The form is still null if the test stopped before load() got that far.
        if (form) iffix_close_form(c, form);
        if (mmmw_direction(f.common->application) != 0) mmmwsd(f.common->application);
        icvbaf_shutdown_ui(f.common);
    }
    // One block of two rows: the text item TEXT, the image IMG, the custom control CTL, the
    // chart CHART, the user area AREA and the OLE container OBJ; the cursor on TEXT in the first.
    void load(const std::vector<form_trigger_list_desc> &triggers)
    {
        // The description is written to a real module file and read back by the loader, so the
        // items under test are built as they are for any form. Records, widgets, frames and the
        // cursor are then set up by hand, in that order.
        form_desc desc;
        desc.windows = {{"ROOT_WINDOW", "Media", 0x800 | 0x2000, 0, 0, 640, 480}};
        desc.canvases = {{"MAIN", 0x2 | 0x4, 640, 480, 1}};
        desc.trigger_lists = triggers;
        form_block_desc b;
        b.name = "B";
        // Two displayed rows match the two records created below. Row k therefore shows record k,
        // and view() and record() can share one index.
        b.records_displayed = 2;
        form_item_desc text;
        text.name = "TEXT", text.kind = IFFI_TEXT_ITEM, text.datatype = ICT_CHAR, text.width = 10, text.canvas = "MAIN";
        text.display_width = 100, text.display_height = 20;
        form_item_desc ctl = media("CTL", IFFI_CUSTOM_CONTROL, ICT_CHAR, 100);
        ctl.elements = {element_of("Caption", "Name"), element_of("Text", "")};
        ctl.label = "Text";
        b.items = {text, media("IMG", IFFI_IMAGE, ICT_IMAGE, 40), ctl, media("CHART", IFFI_CHART_ITEM, ICT_GRAPHICS, 200),
                   media("AREA", IFFI_USER_AREA, ICT_CHAR, 300), media("OBJ", IFFI_OLE_CONTAINER, ICT_OLE, 380)};
        desc.blocks = {b};
        const std::string path = module_writer().form(desc).write(scratch.path("media.fmx"));
        ASSERT_EQ(iffix_load_form(c, &form, &image, path.c_str(), &run), 0) << c->last_message;
        c->ifgc_cfm = form;
        // The lists refer to bodies by name, so this follows both the registration in SetUp and
        // the load of the form.
        ifzmac_attach_trigger_lists(c, form);
        run.form = form;
        block = form->blocks;
        for (int k = 0; k < 2; ++k) ASSERT_NE(iftbf_create_record(c, block, nullptr, 1), nullptr);
        block->runtime->current = block->runtime->records[0];
        // The widgets are made canvas by canvas first. The next loop then fills them from the
        // records, which must already exist.
        for (iwvch &v : form->screen->canvases) iwwn_create_item_widgets(c, &v);
        // The items form a ring: the last one's next is the first again. The walk turns that into
        // a null pointer to stop, and item() does the same.
        for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) iwwn_set_widget(c, i);
        ASSERT_EQ(ifzmac_init_frames(c), 0);
        // The cursor is placed by assignment, without navigation, so it queues no steps and fires
        // no triggers.
        run.block = block;
        run.item = item("TEXT");
        run.record = block->runtime->records[0];
    }
    // Finds an item by its exact, case-sensitive name. An unknown name gives null, which most
    // callers dereference at once, so a name here must match one given in load().
    iffi_item *item(const char *name)
    {
        for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
            if (std::strcmp(i->name, name) == 0) return i;
        return nullptr;
    }
    ifrc_record *record(int32_t k) { return block->runtime->records[size_t(k)]; }
    // Asks the item's own type for the widget, since each type keeps its row views in its own way.
    ui_view *view(const char *name, int32_t row)
    {
        return iffix_item_type_of(c, item(name))->row_widget(c, record(row), item(name), row);
    }
    // Builds a zeroed event with the code in word 0 and the view in word 1. Tests add the rest:
    // word 4 holds the address for an answer, word 5 a click count and word 6 the viewer's change
    // mark.
    ui_event event(const char *name, int32_t row, uint32_t code)
    {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(view(name, row));
        return e;
    }
    // Passes the caller's event itself, so a word changed by the event procedure can be read after
    // the call.
    int deliver(const char *name, int32_t row, ui_event &e) { return uiedvw(f.common->application, view(name, row), &e); }
    // Builds its own event and drops it, so use this form only where no answer is read from the
    // event's words.
    int deliver(const char *name, int32_t row, uint32_t code, uintptr_t count = 0)
    {
        ui_event e = event(name, row, code);
        e.word[5] = count;
        return deliver(name, row, e);
    }
    // The trigger kinds and engine step codes queued above a frame.
    std::vector<int32_t> queued_triggers(ifmc *below)
    {
        // Frames are pushed on top, so the kinds come out newest first. The caller saves
        // run.frames beforehand and passes it as the lower limit. Frames without a trigger, such
        // as those for cursor moves, are passed over.
        std::vector<int32_t> kinds;
        for (ifmc *fr = run.frames; fr && fr != below; fr = fr->below)
            if (fr->trigger) kinds.push_back(fr->trigger->kind);
        return kinds;
    }
    int32_t queued_mouse_steps(ifmc *below)
    {
        int32_t n = 0;
        // Counts over the same span of frames. Within a frame the count starts at the step after
        // hifmi_head, so the head itself is never counted.
        for (ifmc *fr = run.frames; fr && fr != below; fr = fr->below)
            for (ifmi *s = fr->hifmi_head ? fr->hifmi_head->next : nullptr; s; s = s->next) n += s->ifmi_ccd == kMouseStep;
        return n;
    }
    std::string value(const char *name, int32_t k) { return iwit_value_text(record(k), item(name)); }
    forms_contexts f;
    forms_scratch scratch;
    pifgc c = nullptr;
    ifxc run{};
    iffm *form = nullptr;
    sif_image *image = nullptr;
    ifbk *block = nullptr;
    std::vector<int32_t> fired;
};

// Both triggers are attached, so only the click count can choose between them: a count of 1 must
// queue kind 97 and a count of 2 kind 96.
TEST_F(MediaEvents, ASingleClickOnAnImageFiresPressedADoubleOneActivated)
{
    load({{"B", "IMG", {{kWhenImageActivated, 0, "log"}, {kWhenImagePressed, 0, "log"}}}});
    ASSERT_NE(view("IMG", 0), nullptr);
    const struct {
        uintptr_t count;
        int32_t kind;
    } cases[] = {{1, kWhenImagePressed}, {2, kWhenImageActivated}};
    for (const auto &k : cases) {
        // Taken afresh in each pass, because the frames are popped and rebuilt at the end of the
        // loop and the old pointer would no longer be valid.
        ifmc *top = run.frames;
        // Cleared so that the -3 checked below must come from this press.
        c->pending_code = 0;
        deliver("IMG", 0, UIEV_BUTTON_DOWN, k.count);
        // Queued for the engine, not run: the trigger's frame and the cursor's move to the image.
        EXPECT_TRUE(fired.empty());
        EXPECT_EQ(queued_triggers(top), std::vector<int32_t>{k.kind}) << k.count;
        EXPECT_EQ(queued_mouse_steps(top), 1) << k.count;
        EXPECT_EQ(c->pending_code, -3);
        ifzmac_pop_all_frames(c);
        ASSERT_EQ(ifzmac_init_frames(c), 0);
    }
}

TEST_F(MediaEvents, AReplayedImageActivationIsADoubleClick)
{
    load({{"B", "IMG", {{kWhenImageActivated, 0, "log"}}}});
    ifmc *top = run.frames;
    // The two replay codes are delivered with the playing flag on, and it is taken off again at
    // the end of the test.
    c->ifgc_flg |= IFGC_PLAYING;
    deliver("IMG", 0, IW_REPLAY_ACTIVATE);
    EXPECT_TRUE(queued_triggers(top).empty()) << "a replayed single press is no activation";
    deliver("IMG", 0, IW_REPLAY_SECOND);
    // The lower limit has not moved since the first delivery, so exactly one trigger came from the
    // two presses together.
    EXPECT_EQ(queued_triggers(top), std::vector<int32_t>{kWhenImageActivated});
    c->ifgc_flg &= ~IFGC_PLAYING;
}

TEST_F(MediaEvents, TheViewersChangeIsKeptOnlyWhereTheItemMayChange)
{
    load({});
    iffix_item_type const *type = iffix_item_type_of(c, item("IMG"));
    // The records are newly created, so it is the insert permission that decides whether this one
    // may change.
    item("IMG")->iffi_flg &= ~IFFI_INSERT_ALLOWED;
    ui_event e = event("IMG", 0, IWIM_IMAGE_CHANGED);
    e.word[6] = 1;
    deliver("IMG", 0, e);
    EXPECT_EQ(e.word[6], 0u) << "the viewer drops a change the record may not take";
    EXPECT_EQ(c->last_issued, 1) << c->last_message;
    EXPECT_EQ(type->has_pending_edit(c, record(0), item("IMG"), 0), 0);
    item("IMG")->iffi_flg |= IFFI_INSERT_ALLOWED;
    // Set again because the refusal above zeroed it in this same event. The second delivery then
    // differs from the first only in the item's permission.
    e.word[6] = 1;
    deliver("IMG", 0, e);
    EXPECT_EQ(e.word[6], 1u);
    // Acceptance leaves the change as a pending edit of the row.
    EXPECT_EQ(type->has_pending_edit(c, record(0), item("IMG"), 0), 1);
}

TEST_F(MediaEvents, ACustomControlReportsTheOperatorsValueButNotTheEnginesOwn)
{
    load({});
    // With the cursor already on the control in record 0, a change there can be stored at once.
    // The next test covers the case where it cannot.
    run.item = item("CTL");
    const int32_t index = iwvb_value_index(item("CTL"));
    ASSERT_GE(index, 0);
    // The engine gives the control the record's value: nothing comes back as a change.
    ASSERT_EQ(ifmc_put_item_value(c, record(0), item("CTL"), ICT_CHAR, "Jones", 5, 0), 0);
    // Marks the row as out of date so that the call below hands the record's value to the control
    // again.
    iffix_item_type_of(c, item("CTL"))->invalidate_row(c, record(0), item("CTL"), 0);
    iwwn_set_widget(c, item("CTL"));
    EXPECT_EQ(iwvb_control_property(c, item("CTL"), 0, index), "Jones");
    EXPECT_FALSE(record(0)->flags & IFRC_CHANGED);
    // The control changes its own value: the record takes it.
    const iwvb_value_record typed{"Smith", 5, 0};
    // Stands in for the control setting its own property: one index, one value, and 5 as the
    // length of the text.
    ASSERT_EQ(ifdb_stub_put_prop(f.common->application, view("CTL", 0), 1, &index, 1, &typed), 0);
    EXPECT_EQ(value("CTL", 0), "Smith");
    // The row's remembered value must follow as well, not just the record's.
    EXPECT_EQ(iwvb_row_last_value(item("CTL"), 0), "Smith");
}

TEST_F(MediaEvents, ACustomControlChangedInAnotherRecordWaitsForTheCursor)
{
    load({});
    // The cursor stays on TEXT in record 0, where load() put it, while the change arrives from row
    // 1.
    const int32_t index = iwvb_value_index(item("CTL"));
    ifmc *top = run.frames;
    const iwvb_value_record typed{"Smith", 5, 0};
    ASSERT_EQ(ifdb_stub_put_prop(f.common->application, view("CTL", 1), 1, &index, 1, &typed), 0);
    // The control shows the record's value again until the engine has moved and made the change.
    EXPECT_EQ(iwvb_control_property(c, item("CTL"), 1, index), "");
    EXPECT_EQ(value("CTL", 1), "");
    EXPECT_NE(run.frames, top) << "the change is queued with a cursor move";
    EXPECT_EQ(queued_mouse_steps(top), 1);
}

TEST_F(MediaEvents, ANamedControlEventFiresWhenCustomItemEvent)
{
    load({{"B", "CTL", {{kWhenCustomItemEvent, 0, "log"}}}});
    c->pending_code = 0;
    deliver("CTL", 0, IWVB_NAMED_EVENT);
    // The event waits at the head of the pending events; the engine fires the item's trigger.
    ASSERT_NE(run.pending_events, nullptr);
    EXPECT_EQ(run.pending_events->code, int32_t(IWVB_NAMED_EVENT));
    EXPECT_EQ(run.pending_events->item, item("CTL"));
    EXPECT_EQ(c->pending_code, -3);
    EXPECT_FALSE(c->common->icgc_flg & 0x80000u);
    // Its arguments' list is named by the form's count of such events.
    EXPECT_EQ(run.pending_events->values[0], 1);
    nnpm_list *list = nullptr;
    ASSERT_NE(form->parameter_lists, nullptr);
    // The name ends in the event's number, and 23 is the length of the name including that digit.
    EXPECT_EQ(nnpmlfn(c->common->common_area, form->parameter_lists, "CUSTOM_ITEM_EVENT_LIST1", 23, &list), 0u);
    // Taken after the delivery, so the trigger found below was queued by running the pending
    // events and not by the event's arrival.
    ifmc *top = run.frames;
    ifztma_run_pending_events(c, &run.pending_events);
    EXPECT_EQ(queued_triggers(top), std::vector<int32_t>{kWhenCustomItemEvent});
    deliver("CTL", 0, IWVB_NAMED_EVENT);
    ASSERT_NE(run.pending_events, nullptr);
    // The count goes on from the first event, so the second gets its own list,
    // CUSTOM_ITEM_EVENT_LIST2, and not the first one's.
    EXPECT_EQ(run.pending_events->values[0], 2);
    EXPECT_EQ(nnpmlfn(c->common->common_area, form->parameter_lists, "CUSTOM_ITEM_EVENT_LIST2", 23, &list), 0u);
}

TEST_F(MediaEvents, ChartAndUserAreaPressesReachTheMouseTriggers)
{
    load({{"B", "CHART", {{kWhenMouseDown, 0, "log"}}}, {"B", "AREA", {{kWhenMouseDown, 0, "log"}}}});
    for (const char *name : {"CHART", "AREA"}) {
        deliver(name, 0, UIEV_BUTTON_DOWN, 1);
        // The mouse trigger waits among the engine's pending events for the item.
        ASSERT_NE(run.pending_events, nullptr) << name;
        // The queue is not emptied between the two items, so in the second pass the chart's event
        // may still be ahead. The newest one is looked for at the tail.
        ifztma_event *last = run.pending_events;
        while (last->next) last = last->next;
        EXPECT_EQ(last->trigger_kind, kWhenMouseDown) << name;
        EXPECT_EQ(last->item, item(name));
        // The press marks the mouse as held, and the end of the capture must clear that mark.
        deliver(name, 0, UIEV_CAPTURE_END);
        EXPECT_FALSE(c->ifgc_flg & IW_MOUSE_HELD) << name;
    }
}

TEST_F(MediaEvents, TheOperatorsFocusOnAUserAreaMovesTheCursorThere)
{
    load({});
    // Kept for the whole test, so the counts of cursor moves below add up: 0, then 1, then still
    // 1.
    ifmc *top = run.frames;
    // A focus arrival the engine caused moves nothing.
    c->pending_focus_view = view("AREA", 0);
    // The arrival matches the view the engine had noted, so it uses up the note. The identical
    // event that follows then counts as the operator's.
    deliver("AREA", 0, UIEV_FOCUS_PATH_IN);
    EXPECT_EQ(c->pending_focus_view, nullptr);
    EXPECT_EQ(queued_mouse_steps(top), 0);
    deliver("AREA", 0, UIEV_FOCUS_PATH_IN);
    EXPECT_EQ(queued_mouse_steps(top), 1);
    // Under the keep-loop flag the focus queues nothing.
    c->common->icgc_flg |= IW_KEEP_LOOP;
    // Aimed at row 1, a different record from the earlier arrival.
    deliver("AREA", 1, UIEV_FOCUS_PATH_IN);
    EXPECT_EQ(queued_mouse_steps(top), 1);
    c->common->icgc_flg &= ~IW_KEEP_LOOP;
}

TEST_F(MediaEvents, AnOleTenantMayChangeOnlyAChangeableRecord)
{
    load({});
    ASSERT_NE(view("OBJ", 0), nullptr);
    ui_event ask = event("OBJ", 0, IWOL_MAY_CHANGE);
    // Starts at 0, so the 1 expected first must have been written by the event procedure through
    // the address in word 4.
    uintptr_t allow = 0;
    ask.word[4] = reinterpret_cast<uintptr_t>(&allow);
    deliver("OBJ", 0, ask);
    EXPECT_EQ(allow, 1u);
    item("OBJ")->iffi_flg &= ~IFFI_INSERT_ALLOWED;
    deliver("OBJ", 0, ask);
    EXPECT_EQ(allow, 0u);
    // The refusal also issues message 1, as it does for an image that may not change.
    EXPECT_EQ(c->last_issued, 1);
}

TEST_F(MediaEvents, ACanvasDrawsItsGraphicsLayerWhereItIsExposed)
{
    load({});
    iwvch &canvas = form->screen->canvases.front();
    ASSERT_NE(canvas.view, nullptr);
    vg_context g{};
    vg_context_over_toolkit(&g, f.common->application);
    vgor_record r{};
    r.header.base.mask = 0x80;
    // The class is set through the general object record, whose layout the rectangle's record
    // shares at its start.
    reinterpret_cast<vgob_record *>(&r)->cls = VG_CLASS_RECTANGLE;
    r.mask = 0x1;
    // 60 by 40 pixels at (450, 420), in 8192 units an inch on a screen of 96 pixels an inch.
    r.box = vg_rect{450 * 8192 / 96, 420 * 8192 / 96, 60 * 8192 / 96, 40 * 8192 / 96};
    vg_object *rectangle = nullptr;
    ASSERT_EQ(vg_create(&g, &rectangle, &r) & 0xC0000000u, 0u);
    // A pixel of the canvas view in the window's raster.
    const auto pixel = [&](int32_t x, int32_t y) {
        // The raster belongs to the window, not the canvas. Both origins are converted to the same
        // coordinates, and their difference shifts a canvas position to its place in the raster.
        // The mask keeps the 24 colour bits.
        ui_point origin{0, 0}, at{}, window_at{};
        uivwtd(f.common->application, canvas.view, &origin, &at);
        uivwtd(f.common->application, uiwngc(f.common->application, form->screen->windows[0].window), &origin,
               &window_at);
        win_window *w = static_cast<win_window *>(ui0mgvh(f.common->application, canvas.view));
        return win_dc_get_pixel(win_window_raster(w), at.x - window_at.x + x, at.y - window_at.y + y) & 0xFFFFFFu;
    };
    // Set before the window is first shown, so the layer is part of the first painting.
    canvas.graphics_context = &g;
    canvas.graphics_layer = rectangle;
    iwwnx_show_window(c, &form->screen->windows[0], 1);
    iwwnx_show_pending_windows(c);
    iwwn_show_view(c, &canvas, 1);
    win_msg m{};
    // Painting happens as messages are dispatched. The limit of 1000 keeps a window that goes on
    // posting messages from hanging the test.
    for (int k = 0; k < 1000 && win_peek(&m, 0, 0, 1); ++k) win_dispatch(&m);
    // Setting this variable to a file name saves the raster as a PNG, for looking at a failure.
    if (const char *dump = std::getenv("MEDIA_EVENTS_DUMP"))
        win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(f.common->application, canvas.view))), dump);
    // The rectangle is drawn on the canvas at its place, and nothing beside it.
    EXPECT_EQ(pixel(450, 420), 0u);
    EXPECT_EQ(pixel(480, 420), 0u);
    EXPECT_EQ(pixel(450, 440), 0u);
    EXPECT_NE(pixel(440, 410), 0u);
    EXPECT_NE(pixel(515, 465), 0u);
    // The canvas only borrows the layer and its context, both owned by this test, so the pointers
    // are cleared before the rectangle is destroyed.
    canvas.graphics_layer = nullptr;
    canvas.graphics_context = nullptr;
    vg_destroy(&g, rectangle);
}

TEST_F(MediaEvents, AnImageFileIsReadIntoTheRecordAndWrittenInAnotherFormat)
{
    load({});
    run.item = item("IMG");
    const std::string tiff = scratch.path("in.tif"), pcx = scratch.path("in.pcx"), jpeg = scratch.path("out.jpg");
    int status = 0;
    run_command("convert -size 40x30 gradient:red-blue -depth 8 " + tiff + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    run_command("convert -size 24x16 xc:green -depth 8 " + pcx + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    // An empty item writes nothing and reports nothing.
    c->last_issued = 0;
    EXPECT_EQ(iwimeh_write_image(c, item("IMG"), jpeg.c_str(), "JFIF"), 0);
    EXPECT_EQ(c->last_issued, 0);
    // No output means the file does not exist, so the empty item did not even leave an empty file
    // behind.
    EXPECT_EQ(run_command("test -e " + jpeg + " && echo there"), "");
    ASSERT_EQ(iwimeh_read_image(c, item("IMG"), tiff.c_str(), "TIFF"), 0) << c->last_issued << " " << c->last_message;
    EXPECT_TRUE(record(0)->flags & IFRC_CHANGED);
    ASSERT_EQ(iwimeh_write_image(c, item("IMG"), jpeg.c_str(), "JFIF"), 0) << c->last_message;
    EXPECT_EQ(run_command("identify -format '%m %w %h' " + jpeg + " 2>&1"), "JPEG 40 30");
    // A format that holds fewer colours than the picture takes the nearest depth it writes.
    const std::string gif = scratch.path("out.gif");
    ASSERT_EQ(iwimeh_write_image(c, item("IMG"), gif.c_str(), "GIFF"), 0) << c->last_message;
    EXPECT_EQ(run_command("identify -format '%m %w %h' " + gif + " 2>/dev/null"), "GIF 40 30");
    // IMAGE_ZOOM on the viewer showing the picture (40 by 30 in a view of 100 by 40).
    iwwn_set_widget(c, item("IMG"));
    // Reads the zoom from the viewer itself, so the checks cover what is shown and not just what
    // the call returned.
    const auto zoom = [&] {
        mmiv_attributes z{};
        z.mask = MMIV_ZOOM;
        mmivg(f.common->application, iwim_row_viewer(c, item("IMG"), 0), &z);
        return z.zoom;
    };
    // Each row starts from the zoom the one before left, so the order matters: set to 50, times 2
    // is 100, divided by 4 is 25. The last fits the picture to the view: 100/40 is 2.5 and 40/30
    // is 1.33, and the smaller gives 133.
    const struct {
        int32_t kind, factor, zoom;
    } zooms[] = {{-5, 50, 50}, {-1, 2, 100}, {-2, 4, 25}, {-4, 0, 133}};
    for (const auto &k : zooms) {
        ASSERT_EQ(iwimeh_image_property(c, item("IMG"), k.kind, k.factor), 0) << k.kind;
        EXPECT_EQ(zoom(), k.zoom) << k.kind;
    }
    c->last_issued = 0;
    // Kind -6 is refused, and so is a zoom of 0 below, both with message 200. The message is
    // cleared between them so that the second is seen to be new.
    EXPECT_EQ(iwimeh_image_property(c, item("IMG"), -6, 1), 1);
    EXPECT_EQ(c->last_issued, 200);
    c->last_issued = 0;
    EXPECT_EQ(iwimeh_image_property(c, item("IMG"), -5, 0), 1);
    EXPECT_EQ(c->last_issued, 200);
    // A PCX file is stored as TIFF, the library finding its format itself.
    ASSERT_EQ(iwimeh_read_image(c, item("IMG"), pcx.c_str(), "pcx"), 0) << c->last_message;
    const std::string stored = scratch.path("stored.tif");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the commands below read it.
    std::ofstream(stored, std::ios::binary) << value("IMG", 0);
    EXPECT_EQ(run_command("tiffinfo " + stored + " >/dev/null 2>&1 && echo tiff"), "tiff\n");
    EXPECT_EQ(run_command("identify -format '%w %h' " + stored + " 2>/dev/null"), "24 16");
    // The refusals, by their messages.
    const struct {
        const char *item, *name, *format;
        int32_t message;
    } refusals[] = {{"IMG", "", "TIFF", 272}, {"IMG", "x.tif", "", 273}, {"TEXT", "x.tif", "TIFF", 293},
                    {"IMG", "no-such-file.tif", "TIFF", 335}};
    for (const auto &k : refusals) {
        c->last_issued = 0;
        EXPECT_EQ(iwimeh_read_image(c, item(k.item), k.name, k.format), 1) << k.message;
        EXPECT_EQ(c->last_issued, k.message);
    }
}

TEST_F(MediaEvents, AnOleObjectsVerbsAreCheckedAgainstTheStandardRange)
{
    load({});
    int32_t count = -1;
    c->last_issued = 0;
    EXPECT_EQ(iweigv_ole_verb_count(c, item("OBJ"), &count), 1) << "no object yet";
    EXPECT_EQ(c->last_issued, 399);
    // A picture object as the container keeps it, as the record's value.
    const std::string bmp = scratch.path("mark.bmp");
    ASSERT_EQ(run_command("convert -size 8x6 xc:teal -type TrueColor BMP3:" + bmp + " && echo ok"), "ok\n");
    // A BMP file starts with a 14-byte file header. Cutting it off leaves the bitmap header and
    // the pixels, which are what the object embeds.
    const std::string image = embedded_picture_object(run_command("cat " + bmp).substr(14), 8, 6);
    // A long value is passed as pieces ended by a null one. The pieces point into the string,
    // which must therefore outlive the call.
    const iwim_piece pieces[] = {{image.data(), uint32_t(image.size())}, {nullptr, 0}};
    ASSERT_EQ(iwol_put_long_value(c, item("OBJ"), record(0), 0, pieces), 0);
    iffix_item_type_of(c, item("OBJ"))->invalidate_row(c, record(0), item("OBJ"), 0);
    // Filling the widget from the record is what loads the object as the row's tenant, checked
    // next.
    iwwn_set_widget(c, item("OBJ"));
    ASSERT_NE(iwol_row_tenant(c, item("OBJ"), 0), nullptr);
    EXPECT_EQ(iweigv_ole_verb_count(c, item("OBJ"), &count), 0);
    EXPECT_EQ(count, 0);
    // Verbs 0, -1 and -6 get as far as the object and end in message 404. Verbs -7 and 1 lie on
    // either side of that range and are turned away with 402.
    const struct {
        int32_t verb, message;
    } verbs[] = {{0, 404}, {-1, 404}, {-6, 404}, {-7, 402}, {1, 402}};
    for (const auto &k : verbs) {
        // The standard verbs reach the object, which is static here and refuses them.
        c->last_issued = 0;
        EXPECT_EQ(iweigv_ole_do_verb(c, item("OBJ"), k.verb), 1) << k.verb;
        EXPECT_EQ(c->last_issued, k.message) << k.verb;
    }
    int32_t number = 0;
    EXPECT_EQ(iweigv_ole_find_verb(c, item("OBJ"), "Edit", 4, &number), 1);
    EXPECT_EQ(c->last_issued, 400);
    int32_t state = -1;
    EXPECT_EQ(iweigv_ole_object_state(c, item("OBJ"), &state), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(iweigv_ole_close_server(c, item("OBJ")), 0);
    // The interface as text is a small handle number, the same each time, never an address.
    std::string first, second;
    ASSERT_EQ(iweigv_ole_interface_text(c, item("OBJ"), &first), 0);
    ASSERT_EQ(iweigv_ole_interface_text(c, item("OBJ"), &second), 0);
    EXPECT_EQ(first, second);
    EXPECT_LT(std::stol(first), 1000);
    EXPECT_EQ(iweigv_ole_create_object(c, item("OBJ"), "Paint", 5), 1) << "no server makes objects here";
}

// The container's reports of a tenant put in, saved, closed or changed in place are the
// record's new object, taken once the event is back; the same reports while the form loads
// the record's own object change nothing.
TEST_F(MediaEvents, AnOleTenantSavedOrClosedBecomesTheRecordsValue)
{
    load({});
    const std::string bmp = scratch.path("mark.bmp");
    ASSERT_EQ(run_command("convert -size 8x6 xc:teal -type TrueColor BMP3:" + bmp + " && echo ok"), "ok\n");
    const std::string picture = embedded_picture_object(run_command("cat " + bmp).substr(14), 8, 6);
    const iwim_piece pieces[] = {{picture.data(), uint32_t(picture.size())}, {nullptr, 0}};
    const iffix_item_type *type = iffix_item_type_of(c, item("OBJ"));
    // Each pass puts the same picture back and reloads it, so every report is tested from the same
    // state.
    for (uint32_t code : {IWOL_TENANT_ARRIVED, IWOL_TENANT_WENT, IWOL_CHANGE_ENDED, IWOL_INPLACE_CHANGE_ENDED}) {
        ASSERT_EQ(iwol_put_long_value(c, item("OBJ"), record(0), 0, pieces), 0);
        // Cleared by hand so that the flag, if found set later, comes from the load or from the
        // report and not from storing the value.
        record(0)->values[size_t(item("OBJ")->iffi_fdn)].iffr_flg &= uint8_t(~0x08);
        type->invalidate_row(c, record(0), item("OBJ"), 0);
        iwwn_set_widget(c, item("OBJ"));
        ASSERT_NE(iwol_row_tenant(c, item("OBJ"), 0), nullptr);
        // The follow-ups a view queued for itself, delivered as the toolkit's loop would.
        const auto follow_ups = [&] {
            // Runs deferred events until none is left, with a limit of 100 so that an event that
            // keeps queuing itself cannot hang the test.
            for (int k = 0; k < 100 && uiezDispatchFirst(f.common->application, UIEQ_DEFERRED); ++k) {
            }
        };
        // The load's own follow-ups must run before the report is delivered. Otherwise they would
        // mix with the report's, and the flag could not be traced to either.
        follow_ups();
        EXPECT_FALSE(record(0)->values[size_t(item("OBJ")->iffi_fdn)].iffr_flg & 0x08) << "the form's own load: " << code;
        deliver("OBJ", 0, code);
        // The report only queues the work, so the record is checked after these have run.
        follow_ups();
        EXPECT_EQ(type->has_pending_edit(c, record(0), item("OBJ"), 0), 0) << "taken at once: " << code;
        const iffr_value &v = record(0)->values[size_t(item("OBJ")->iffi_fdn)];
        ASSERT_GE(v.text.size(), 8u) << code;
        EXPECT_EQ(v.text.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
            << "the container's storage as the record's value: " << code;
        EXPECT_TRUE(v.iffr_flg & 0x08) << "changed in place: " << code;
    }
}

// Runs without the fixture, since a storage needs the toolkit but no form, and so starts and shuts
// down the toolkit itself.
TEST(OleStorage, ANewStoragesSegmentIsACompoundFileOthersRead)
{
    forms_contexts f;
    forms_scratch scratch;
    ASSERT_TRUE(f.ready());
    ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Storage", nullptr, nullptr, 1), 0);
    mmmm_segment *segment = nullptr;
    IStorage *storage = nullptr;
    ILockBytes *bytes = nullptr;
    // With a null segment the call makes a new one and hands it back. Near the end of the test it
    // is given a filled segment and opens that instead.
    ASSERT_EQ(iw_ole_open_storage(f.common, &segment, &storage, &bytes), 0);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(iw_ole_storage_segment(f.common, bytes), segment);
    IStream *stream = nullptr;
    ASSERT_EQ(storage->CreateStream("Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, &stream), 0);
    const char text[] = "forty-two";
    uint32_t written = 0;
    // The terminating null is left out, so the stream holds exactly nine bytes.
    ASSERT_EQ(stream->Write(text, sizeof text - 1, &written), 0);
    stream->Release();
    // The segment is read only after the commit, which writes the storage's pending changes
    // through to its bytes.
    ASSERT_EQ(storage->Commit(0), 0);
    std::string image(mmmmgs(f.common->application, segment), '\0');
    // Cut to the number of bytes actually read, which may be fewer than the size asked for.
    image.resize(mmmmsg(f.common->application, segment, image.data(), 0, uint32_t(image.size())));
    const std::string path = scratch.path("object.ole");
    std::ofstream(path, std::ios::binary) << image;
    int status = 0;
    const std::string listed = run_command("gsf list " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << listed;
    EXPECT_NE(listed.find("Contents"), std::string::npos) << listed;
    // A second reader, independent of the first, checks the stream's content and not just its
    // name. Its print adds the newline expected below.
    const std::string read = run_command("/usr/bin/python3 -c \"import olefile,sys; print(olefile.OleFileIO(sys.argv[1])"
                                         ".openstream('Contents').read().decode())\" " + path + " 2>&1");
    EXPECT_EQ(read, "forty-two\n");
    // Reopened from the same bytes, the storage holds the stream.
    iw_ole_release_storage(storage, bytes);
    mmmm_segment *again = mmmmsa(f.common->application, uint32_t(image.size()), nullptr);
    ASSERT_NE(again, nullptr);
    mmmmss(f.common->application, again, image.data(), 0, uint32_t(image.size()));
    ASSERT_EQ(iw_ole_open_storage(f.common, &again, &storage, &bytes), 0);
    // Streams of a compound file must be opened for exclusive use, even for reading.
    ASSERT_EQ(storage->OpenStream("Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, &stream), 0);
    stream->Release();
    iw_ole_release_storage(storage, bytes);
    icvbaf_shutdown_ui(f.common);
}

}  // namespace
