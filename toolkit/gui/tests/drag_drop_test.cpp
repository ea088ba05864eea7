// Drag and drop between two views of one window on the manual clock: the data object and its
// format enumerator, detection by distance and by delay, the effect the keys choose, the drop
// that moves or copies the data, Escape, scrolling near a view's edge, the right-button menu,
// and views that answer nothing or go away during a drag, each leaving nothing alive.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drag_drop_internal.h"
#include "toolkit_fixture.h"
#include "win_menu.h"

namespace {

// One drag-and-drop event as it arrived. The words are copied before the callback answers, so a
// test sees what the toolkit sent and not what the callback wrote back, such as the source put
// into word 2 at the start of a drag.
struct heard_event {
    ui_view *view;
    uint32_t code;
    uintptr_t word[10];
};

// The views' callback plays both source and target, steered by the fields below, while a script
// feeds input from inside the drag's own loop. The drag runs within drain(), so a test fills the
// script first and checks the recorded events afterwards. A script has to bring the drag to an end
// itself, by a release, Escape or the loss of the source's view.
class DragDrop : public Toolkit {
protected:
    ui_window *dialog = nullptr;
    ui_view *from = nullptr, *to = nullptr;
    std::vector<heard_event> heard;
    std::vector<std::function<void()>> script;   // one step per call of the idle hook
    // Index of the next script step. A test that drags a second time sets it back to 0 along with
    // the new script, or the new steps would be skipped.
    size_t next_step = 0;
    uint32_t source_effects = 3, target_effects = 3;
    bool answer_source = true, scroll_zone = false;
    // Used both when the target is registered and when the drop asks for data, so the two agree.
    // Change it between drags, not during one.
    uint32_t target_format = 0;   // 0: the toolkit's text format
    int32_t target_feedback = 0;
    std::string payload = "hello";
    std::string received;
    // It stays set until the fixture is destroyed, so it can still be called while TearDown closes
    // the window. A handler must therefore touch the test's captured locals only for the event it
    // waits for.
    std::function<void(ui_view *, ui_event *)> extra;   // a test's own handling, after the rest
    int globals_before = 0;

    uint32_t text_id() { return dd::text_format(context); }

    static int idle(void *data)
    {
        auto *self = static_cast<DragDrop *>(data);
        if (self->next_step >= self->script.size())
            return 0;
        // The index moves on before the step runs, so a step that leads back into this hook cannot
        // run itself again. The result is 1 after a step and 0 once the script is used up.
        self->script[self->next_step++]();
        return 1;
    }

    static int callback(ut_context *context, ui_event *event, void *user)
    {
        auto *self = static_cast<DragDrop *>(user);
        auto *view = reinterpret_cast<ui_view *>(event->word[1]);
        uint32_t code = uint32_t(event->word[0]);
        // The test relies on the drag-and-drop codes lying between these two. Other events return
        // 0 before anything is recorded, so the recorded list holds drag and drop alone.
        if (code < UIEV_DD_MENU || code > UIEV_DD_DATA)
            return 0;
        heard_event h{view, code, {}};
        std::memcpy(h.word, event->word, sizeof h.word);
        self->heard.push_back(h);
        uint32_t text = self->text_id();
        switch (code) {
        case UIEV_DD_BEGIN: {
            // Leaving word 2 as it came means that no source is offered, and no drag follows. The
            // break still reaches the extra handler below.
            if (!self->answer_source)
                break;
            ui_dd_source_desc d{};
            d.mask = 0x4 | 0x8;
            d.format_count = 1;
            d.formats = &text;
            d.effects = self->source_effects;
            ui_dd_source *source = nullptr;
            EXPECT_EQ(uiddsc(context, view, &d, &source), 0);
            event->word[2] = reinterpret_cast<uintptr_t>(source);
            break;
        }
        case UIEV_DD_ENDED:
            // The source made at the start of the drag is destroyed here, so every drag that got a
            // source has to report its end, even a cancelled one. Otherwise the count of live
            // objects in TearDown would not return to 0.
            uiddsd(context, reinterpret_cast<ui_dd_source *>(event->word[2]));
            break;
        case UIEV_DD_PREPARE:
            // The size announced here must match what the render step hands over, and both count
            // the closing zero: "hello" is 6 bytes.
            uiddtrp(context, reinterpret_cast<ui_dd_source *>(event->word[2]), text, 1, 0,
                    uint32_t(self->payload.size() + 1));
            break;
        case UIEV_DD_RENDER:
            uiddtrs(context, reinterpret_cast<ui_dd_source *>(event->word[2]), self->payload.c_str(),
                    uint32_t(self->payload.size() + 1));
            break;
        case UIEV_DD_REGISTER: {
            uint32_t wanted = self->target_format ? self->target_format : text;
            // The target is created when the view is told to register and destroyed when it is
            // told to unregister. Format, feedback and effects are therefore read afresh on a new
            // registration, which lets one test run several settings in a loop.
            ui_dd_target *target = uiddzct_CreateTarget(context, view, &wanted, 1, self->target_feedback);
            EXPECT_NE(target, nullptr);
            ui_dd_target_desc effects{};
            effects.mask = 0x8;
            effects.effects = self->target_effects;
            uiddts(context, target, &effects);
            if (self->scroll_zone) {
                ui_dd_scroll_zone zone{};
                zone.mask = 0x1 | 0x2 | 0x4 | 0x8 | 0x10;
                zone.orientation = 2;
                zone.inset = 11;
                zone.delay = zone.interval = 50;
                zone.step = 1;
                EXPECT_EQ(uiddtsr(context, view, &zone), 0);
            }
            break;
        }
        case UIEV_DD_UNREGISTER:
            // The loop ends because uiddtd takes the target out of the view's list. The dnd
            // pointer is tested again on each pass, before the list behind it is read.
            while (view->dnd && !view->dnd->targets.empty())
                uiddtd(context, view->dnd->targets.back());
            break;
        case UIEV_DD_DROP: {
            auto *target = reinterpret_cast<ui_dd_target *>(event->word[2]);
            uint32_t wanted = self->target_format ? self->target_format : text;
            // The effect in word 3 is passed on with the request. The data itself comes later, in
            // the data event.
            uiddtrq(context, target, &wanted, 1, uint32_t(event->word[3]), 0, 0);
            break;
        }
        case UIEV_DD_DATA: {
            // Word 5 gives the size of the converted data, and the fetch must fill a buffer of
            // exactly that size.
            std::string bytes(event->word[5], '\0');
            EXPECT_EQ(uiddtrf(context, reinterpret_cast<ui_dd_target *>(event->word[2]), bytes.data(),
                              uint32_t(bytes.size())),
                      0);
            // Going through c_str() cuts the text at its first zero, so the 6 bytes of "hello"
            // compare equal to a string of 5 characters.
            self->received = bytes.c_str();
            event->word[8] = 0;
            break;
        }
        default:
            break;
        }
        // Running last lets a test build on what the switch has just done, for example change the
        // target that was created a moment ago.
        if (self->extra)
            self->extra(view, event);
        return 0;
    }

    // Makes a 40 by 40 view at the top of the dialog. The two views cover x from 0 to 39 and from
    // 100 to 139, so there is a gap between them that belongs to neither.
    ui_view *add_view(int x)
    {
        ui_view_attrs attrs{};
        attrs.mask = 0x1 | 0x4 | 0x10 | 0x200;
        attrs.focusable = 1;
        attrs.callback = callback;
        attrs.user_data = this;
        attrs.x = int16_t(x);
        attrs.width = 40;
        attrs.height = 40;
        ui_view *view = uivwc(context, uidnvc(), uiwnzContentView(dialog), &attrs, nullptr);
        EXPECT_NE(view, nullptr);
        uivwmt(context, view);
        // the test's views answer drag and drop through their callbacks
        ui_view_attrs routes{};
        routes.mask = 0x80000000u;
        routes.mask2 = 0x100 | 0x200;
        routes.source_route = routes.target_route = 2;
        EXPECT_EQ(uivws(context, view, &routes), 0);
        return view;
    }

    win_window *system_of(ui_view *view) { return static_cast<win_window *>(ui0mgvh(context, view)); }

    void SetUp() override
    {
        Toolkit::SetUp();
        dialog = uiwnzCreateDialog(context, "Drag", 200, 100);
        ASSERT_NE(dialog, nullptr);
        from = add_view(0);
        to = add_view(100);
        uivwmp(context, uiwnzContentView(dialog));
        drain();
        win_drag_script_idle(idle, this);
        // Counted after the window and its views exist, so TearDown compares only what the drags
        // themselves allocated.
        globals_before = win_global_live();
    }

    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it goes first. The window is then closed
        // and the queue drained before the counts are read, because views may still own targets
        // until then.
        win_drag_script_idle(nullptr, nullptr);
        uiwnzCloseWindow(context, dialog);
        drain();
        EXPECT_EQ(dd::live_objects(), 0) << "every data object and enumerator released";
        EXPECT_EQ(win_task_live(), 0);
        EXPECT_EQ(win_global_live(), globals_before) << "every medium released";
        Toolkit::TearDown();
    }

    // Coordinates are relative to the given view, which must still exist because its system window
    // is looked up here.
    void input(ui_view *view, uint32_t message, int x, int y) { win_mouse_input(system_of(view), message, x, y); }

    // A press on the source view and moves dx pixels to the right: the drag starts (or not)
    // while the queue is drained; the script runs inside the drag.
    void press_and_move(int dx, uint32_t press = WIN_LBUTTONDOWN)
    {
        input(from, press, 10, 10);
        // With dx of 3 the pointer goes from 10 through 11 and 12 to 13. The moves are only queued
        // here; the drain below acts on them.
        for (int i = 1; i <= dx; ++i)
            input(from, WIN_MOUSEMOVE, 10 + i, 10);
        drain();
    }

    std::vector<heard_event> of(uint32_t code) const
    {
        std::vector<heard_event> found;
        for (const heard_event &h : heard)
            if (h.code == code)
                found.push_back(h);
        return found;
    }

    // Appends two steps and does not clear the script, so a test can put its own steps before
    // them. The target view is looked up when a step runs, not when it is added.
    void release_over_target(uint32_t release = WIN_LBUTTONUP, int y = 10)
    {
        script.push_back([this, y] { input(to, WIN_MOUSEMOVE, 10, y); });
        script.push_back([this, release, y] { input(to, release, 10, y); });
    }
};

TEST_F(DragDrop, TheDataObjectOffersTheTextFormatAsPlainText)
{
    uint32_t text = text_id();
    uint32_t formats[3] = {text, CF_METAFILEPICT, win_register_format("Quendal Private")};
    ui_dd_source_desc d{};
    d.mask = 0x4;
    d.format_count = 3;
    d.formats = formats;
    ui_dd_source *source = nullptr;
    ASSERT_EQ(uiddsc(context, from, &d, &source), 0);
    // The pointer is borrowed: the test does not release it, and destroying the source at the end
    // is enough to bring the live count back to 0.
    IDataObject *data = dd::source_data(source);
    ASSERT_NE(data, nullptr);

    FORMATETC plain{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC bitmap{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&plain), S_OK);
    EXPECT_EQ(data->QueryGetData(&bitmap), S_FALSE);
    FORMATETC canonical{};
    EXPECT_EQ(data->GetCanonicalFormatEtc(&plain, &canonical), DATA_S_SAMEFORMATETC);
    STGMEDIUM empty{};
    EXPECT_EQ(data->SetData(&bitmap, &empty, 0), E_FAIL) << "only a release flag of 1 is taken";
    EXPECT_EQ(data->QueryGetData(&bitmap), S_FALSE) << "and nothing was added";
    IEnumFORMATETC *none = nullptr;
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &none), E_FAIL);

    IEnumFORMATETC *formats_of = nullptr;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats_of), S_OK);
    FORMATETC got[3] = {};
    uint32_t fetched = 0;
    EXPECT_EQ(formats_of->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].cfFormat, CF_TEXT) << "the registered text format is listed as CF_TEXT";
    EXPECT_EQ(got[1].cfFormat, CF_METAFILEPICT);
    EXPECT_EQ(got[1].tymed, uint32_t(TYMED_MFPICT));
    EXPECT_EQ(got[0].lindex, -1);
    EXPECT_EQ(got[0].dwAspect, uint32_t(DVASPECT_CONTENT));
    // One of three formats is left. A partly filled request still answers S_OK, and only the count
    // tells that it was short; S_FALSE comes when nothing is left.
    EXPECT_EQ(formats_of->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(formats_of->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(formats_of->Next(2, got, nullptr), E_POINTER) << "without a count only one may be asked";
    EXPECT_EQ(formats_of->Reset(), S_OK);
    // The refused skip must leave the position at 0. Otherwise the skip of 2 that follows would
    // not succeed and the clone would not stand at the third format.
    EXPECT_EQ(formats_of->Skip(3), S_FALSE) << "a skip that reaches the end is refused";
    EXPECT_EQ(formats_of->Skip(2), S_OK);
    IEnumFORMATETC *copy = nullptr;
    ASSERT_EQ(formats_of->Clone(&copy), S_OK);
    EXPECT_EQ(copy->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].cfFormat, formats[2]) << "the clone starts where its original stood";
    copy->Release();
    formats_of->Release();
    uiddsd(context, source);
}

TEST_F(DragDrop, TheKeysChooseTheEffectAmongTheAllowedOnes)
{
    // Effects are bits: 1 copy, 2 move, 4 link. Without keys a move is preferred to a copy, so 3
    // gives 2 and 1 gives 1. Keys that name an effect do not fall back to another: Shift with only
    // copy allowed gives 0, and so do Control and Shift with 3.
    struct { uint32_t keys, allowed, effect; } cases[] = {
        {0, 3, 2}, {MK_CONTROL, 3, 1}, {MK_CONTROL | MK_SHIFT, 7, 4}, {MK_SHIFT, 1, 0},
        {MK_SHIFT, 3, 2}, {0, 1, 1}, {0, 4, 4}, {0, 0, 0}, {MK_CONTROL | MK_SHIFT, 3, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(uiddzEffectFromKeys(c.keys, c.allowed), c.effect) << c.keys << " " << c.allowed;
}

TEST_F(DragDrop, TwoPixelsStartNoDragAndThreeDo)
{
    press_and_move(2);
    EXPECT_TRUE(of(UIEV_DD_BEGIN).empty());
    // Ends the first press, so that the second one is measured from its own starting point.
    input(from, WIN_LBUTTONUP, 12, 10);
    drain();

    release_over_target();
    press_and_move(3);
    ASSERT_EQ(of(UIEV_DD_BEGIN).size(), 1u);
    EXPECT_EQ(of(UIEV_DD_BEGIN)[0].word[3], 10u) << "the drag starts at the press point";
    auto ended = of(UIEV_DD_ENDED);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].word[3], 2u) << "no modifier with copy and move allowed: a move";
    EXPECT_EQ(ended[0].word[4], 0u) << "dropped";
    EXPECT_EQ(received, "hello");
    // the pointer starts over the source's own view, then comes over the other
    ASSERT_EQ(of(UIEV_DD_REGISTER).size(), 2u);
    EXPECT_EQ(of(UIEV_DD_REGISTER)[0].view, from);
    EXPECT_EQ(of(UIEV_DD_REGISTER)[1].view, to);
    EXPECT_EQ(of(UIEV_DD_UNREGISTER)[0].view, from) << "the view left is told";
    EXPECT_EQ(of(UIEV_DD_ENTER).back().view, to);
}

// The text format keeps what the source rendered; a target of plain text gets single line feeds.
TEST_F(DragDrop, PlainTextArrivesWithoutCarriageReturns)
{
    payload = "one\r\ntwo\r\n";
    struct { uint32_t format; const char *arrives; } cases[] = {{0, "one\r\ntwo\r\n"}, {CF_TEXT, "one\ntwo\n"}};
    for (const auto &c : cases) {
        target_format = c.format;
        received.clear();
        // The finished script is dropped and the index reset, or the second drag would add its
        // steps behind the old ones.
        script.clear();
        next_step = 0;
        release_over_target();
        press_and_move(3);
        EXPECT_EQ(received, c.arrives) << c.format;
    }
}

TEST_F(DragDrop, HoldingStillForTheDelayStartsTheDrag)
{
    input(from, WIN_LBUTTONDOWN, 10, 10);
    drain();
    // The pointer does not move at all, so only time can start the drag: nothing at 199 ms, and
    // the drag at 200.
    win_advance_clock(199);
    drain();
    EXPECT_TRUE(of(UIEV_DD_BEGIN).empty());
    release_over_target();
    win_advance_clock(1);
    drain();
    EXPECT_EQ(of(UIEV_DD_BEGIN).size(), 1u);
    ASSERT_EQ(of(UIEV_DD_ENDED).size(), 1u);
    EXPECT_EQ(of(UIEV_DD_ENDED)[0].word[4], 0u);
}

TEST_F(DragDrop, ControlCopiesAndEscapeCancels)
{
    // Control goes down inside the drag, before the pointer reaches the target, so the drop
    // already sees it. It is let go after the drag, or the next one would be a copy too.
    script.push_back([] { win_key_input(WIN_KEYDOWN, 0x11, 0); });
    release_over_target();
    press_and_move(3);
    win_key_input(WIN_KEYUP, 0x11, 0);
    ASSERT_EQ(of(UIEV_DD_ENDED).size(), 1u);
    EXPECT_EQ(of(UIEV_DD_ENDED)[0].word[3], 1u) << "Control: a copy";
    EXPECT_EQ(of(UIEV_DD_DROP)[0].word[3], 1u);
    input(from, WIN_LBUTTONUP, 10, 10);
    drain();

    heard.clear();
    received.clear();
    script = {[&] { input(to, WIN_MOUSEMOVE, 10, 10); }, [] { win_key_input(WIN_KEYDOWN, 0x1B, 0); }};
    next_step = 0;
    press_and_move(3);
    ASSERT_EQ(of(UIEV_DD_ENDED).size(), 1u);
    EXPECT_EQ(of(UIEV_DD_ENDED)[0].word[3], 0u);
    EXPECT_EQ(of(UIEV_DD_ENDED)[0].word[4], 3u) << "cancelled";
    EXPECT_TRUE(of(UIEV_DD_DROP).empty());
    EXPECT_EQ(of(UIEV_DD_LEAVE).back().view, to) << "the target was left";
    EXPECT_TRUE(received.empty());
    // Escape ended the drag with the button still down, so both the key and the button are let go
    // here.
    win_key_input(WIN_KEYUP, 0x1B, 0);
    input(from, WIN_LBUTTONUP, 10, 10);
    drain();
}

// The pointer rests 5 pixels above the bottom of a view with an 11-pixel zone: the first scroll
// comes after the 50 ms delay, the next after each 50 ms interval.
TEST_F(DragDrop, RestingNearTheBottomScrollsEveryInterval)
{
    scroll_zone = true;
    // The view is 40 high, so an 11-pixel zone at the bottom begins at row 29, and row 35 lies
    // inside it.
    script.push_back([&] { input(to, WIN_MOUSEMOVE, 10, 35); });
    script.push_back([] { win_advance_clock(49); });
    // The check is a step of its own so that the drag loop gets a turn after the clock has moved.
    // In the step that moves the clock it would look too early.
    script.push_back([&] { EXPECT_TRUE(of(UIEV_DD_SCROLL).empty()) << "not before the delay"; });
    script.push_back([] { win_advance_clock(1); });
    script.push_back([&] { EXPECT_EQ(of(UIEV_DD_SCROLL).size(), 1u); });
    script.push_back([] { win_advance_clock(50); });
    script.push_back([&] { input(to, WIN_LBUTTONUP, 10, 35); });
    press_and_move(3);
    auto scrolls = of(UIEV_DD_SCROLL);
    ASSERT_EQ(scrolls.size(), 2u);
    for (const heard_event &h : scrolls) {
        EXPECT_EQ(h.view, to);
        // The scroll steps are read as signed 16-bit values, so the cast is needed before
        // comparing.
        EXPECT_EQ(int16_t(h.word[2]), 0);
        EXPECT_EQ(int16_t(h.word[3]), 1) << "down by one step";
    }
}

TEST_F(DragDrop, ARightButtonDropAsksForTheEffect)
{
    // With only copy allowed on both sides the menu has no entry for moving or linking, which
    // leaves the three lines expected below.
    source_effects = target_effects = 1;
    std::vector<std::string> shown;
    uint32_t preferred = 0;
    extra = [&](ui_view *, ui_event *event) {
        if (uint32_t(event->word[0]) != UIEV_DD_MENU)
            return;
        win_menu *menu = nullptr;
        // An ASSERT inside this handler leaves only the handler. The drag goes on, and the
        // comparison of the shown entries then fails as well.
        ASSERT_GE(win_menu_last_popup(&menu, nullptr, nullptr, nullptr, nullptr), 1);
        for (int i = 0; i < win_menu_count(menu); ++i) {
            uint32_t flags = 0;
            const char *text = nullptr;
            win_menu_entry(menu, i, &flags, nullptr, nullptr, &text);
            shown.push_back((flags & WIN_MF_SEPARATOR) ? std::string("-") : std::string(text ? text : ""));
        }
        preferred = win_menu_default(menu);
    };
    // The answer has to be set before the drag, since the menu opens inside it. 2 is the number
    // the menu reports for Copy Here, while the resulting copy effect is 1.
    win_menu_script_popup(2);
    release_over_target(WIN_RBUTTONUP);
    press_and_move(3, WIN_RBUTTONDOWN);
    EXPECT_EQ(shown, (std::vector<std::string>{"Copy Here", "-", "Cancel"}));
    EXPECT_EQ(preferred, 2u) << "Copy Here is the default";
    ASSERT_EQ(of(UIEV_DD_ENDED).size(), 1u);
    EXPECT_EQ(of(UIEV_DD_ENDED)[0].word[3], 1u);
    EXPECT_EQ(received, "hello");
}

TEST_F(DragDrop, NoSourceOrNoWindowSystemStartsNoDrag)
{
    int drags = win_drag_count();
    answer_source = false;
    press_and_move(3);
    // The view is asked once although it offers nothing. The absence of an end event and the
    // unchanged drag count show that the system's drag loop was not entered.
    EXPECT_EQ(of(UIEV_DD_BEGIN).size(), 1u);
    EXPECT_TRUE(of(UIEV_DD_ENDED).empty());
    EXPECT_EQ(win_drag_count(), drags);
    input(from, WIN_LBUTTONUP, 13, 10);
    drain();

    // This second context has no window system, so the calls must return without one. It is
    // destroyed here because the fixture cleans up only its own.
    ut_context *bare = utcnc();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(uiddzBeginDrag(bare, from, 0, 0), 0);
    ui_event press{};
    press.word[0] = UIEV_BUTTON_DOWN;
    EXPECT_EQ(uiddzTargetDispatch(bare, &press, nullptr), 1);
    EXPECT_EQ(utcnd(bare), 0);
}

TEST_F(DragDrop, ViewsDestroyedDuringADragLeaveNothingNamingThem)
{
    // the target's view goes while the pointer is over it: the drop finds nothing
    script.push_back([&] { input(to, WIN_MOUSEMOVE, 10, 10); });
    script.push_back([&] {
        ASSERT_EQ(uivwd(context, to), 0);
        to = nullptr;
    });
    // The release goes through the source view, since the target no longer exists. 110 in its
    // coordinates is 10 pixels into the place where the target stood.
    script.push_back([&] { win_mouse_input(system_of(from), WIN_LBUTTONUP, 110, 10); });
    press_and_move(3);
    ASSERT_EQ(of(UIEV_DD_ENDED).size(), 1u);
    EXPECT_EQ(of(UIEV_DD_ENDED)[0].word[3], 0u) << "no effect";
    EXPECT_EQ(dd::state(context)->current_view, nullptr);
    EXPECT_EQ(dd::state(context)->current_target, nullptr);

    // the source's view goes: the drag ends there
    heard.clear();
    script = {[&] {
        ASSERT_EQ(uivwd(context, from), 0);
        from = nullptr;
    }};
    next_step = 0;
    ui_view *source_view = from;
    input(source_view, WIN_LBUTTONDOWN, 10, 10);
    for (int i = 1; i <= 3; ++i)
        input(source_view, WIN_MOUSEMOVE, 10 + i, 10);
    // The input was queued while the view still existed; the script destroys it in here, during
    // the drag. The end event must still reach the callback, which frees the source there.
    drain();
    EXPECT_EQ(of(UIEV_DD_BEGIN).size(), 1u);
    ASSERT_EQ(of(UIEV_DD_ENDED).size(), 1u) << "the drag ends at once";
    EXPECT_EQ(of(UIEV_DD_ENDED)[0].word[3], 0u);
    EXPECT_EQ(of(UIEV_DD_ENDED)[0].word[4], 3u);
    EXPECT_EQ(next_step, script.size()) << "nothing more was asked of the loop";
    EXPECT_EQ(dd::state(context)->current_source, nullptr);
    EXPECT_EQ(dd::state(context)->press_view, nullptr);
}


// While the pointer is over a target its feedback shows: kind 2 an outline along the edges of
// the view's area (drawn not-xor), kinds 3 and 4 frames two pixels wide; kind 0 nothing. When the
// pointer leaves, the area is painted again at once.
TEST_F(DragDrop, TheTargetsFeedbackShowsOverItAndGoesWhenThePointerLeaves)
{
    // Reads from the target's own window and gives the device context back to that same window.
    // The mask keeps the 24 colour bits, so colours can be compared and inverted directly.
    auto pixel = [&](int x, int y) {
        win_dc *dc = win_get_dc(system_of(to));
        uint32_t colour = win_dc_get_pixel(dc, x, y) & 0xFFFFFF;
        win_release_dc(system_of(to), dc);
        return colour;
    };
    // Taken before the first drag, so it is the plain background that the feedback is measured
    // against.
    const uint32_t ground = pixel(0, 0);
    struct case_ {
        int kind;
        bool outlined;   // black along the area's edges
        bool framed;     // the two-pixel edge is not the background
    } cases[] = {{0, false, false}, {2, true, false}, {3, false, true}, {4, false, true}};
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.kind);
        target_feedback = c.kind;
        std::vector<uint32_t> during, after;
        // The samples are taken in steps between the moves, because the feedback exists only while
        // the drag runs. Escape ends it without a drop, so a case does not depend on data being
        // transferred.
        script = {[&] { input(to, WIN_MOUSEMOVE, 10, 10); },
                  [&] { during = {pixel(0, 0), pixel(38, 38), pixel(39, 39), pixel(1, 1), pixel(20, 20)}; },
                  [&] { input(from, WIN_MOUSEMOVE, 10, 10); },
                  [&] { after = {pixel(0, 0), pixel(38, 38), pixel(39, 39), pixel(1, 1), pixel(20, 20)}; },
                  [] { win_key_input(WIN_KEYDOWN, 0x1B, 0); }};
        next_step = 0;
        press_and_move(3);
        win_key_input(WIN_KEYUP, 0x1B, 0);
        input(from, WIN_LBUTTONUP, 10, 10);
        drain();
        // Guards the indexing below: the vectors stay empty if the drag did not start or ended
        // before the sampling steps.
        ASSERT_EQ(during.size(), 5u);
        ASSERT_EQ(after.size(), 5u);
        EXPECT_EQ(during[4], ground) << "the inside is left alone";
        if (c.outlined) {
            // an outline of a width w covers w + 1 pixels: one smaller ends on the area's last;
            // black drawn not-xor turns the ground into its inverse
            EXPECT_EQ(during[0], ~ground & 0xFFFFFFu);
            EXPECT_EQ(during[2], ~ground & 0xFFFFFFu) << "inside the area to its last pixel";
            EXPECT_EQ(during[1], ground);
        }
        if (c.framed) {
            EXPECT_NE(during[0], ground);
            // In a 40-pixel view a frame two pixels wide covers 38 and 39 at the far edges and 0
            // and 1 at the near ones. An outline leaves 38 alone, which tells the two apart.
            EXPECT_NE(during[1], ground) << "two pixels wide";
            EXPECT_NE(during[3], ground);
        }
        if (!c.outlined && !c.framed) {
            EXPECT_EQ(during, std::vector<uint32_t>(5, ground));
        }
        EXPECT_EQ(after, std::vector<uint32_t>(5, ground)) << "painted again when the pointer left";
    }
}


// An OLE container's target takes the dragged object through its callback, asked for a
// storage (a stream for "Link Source"); its view is handed one 32-bit word. A callback that
// fails fails the drop.
TEST_F(DragDrop, AnOleContainersTargetTakesTheObjectThroughItsCallback)
{
    struct fetched {
        int calls = 0, answer = 0;
        uint32_t tymed = 0, format = 0;
        // Starts at -1 so that the expected 0 can only come from the call.
        int32_t link = -1;
        bool object = false;
    } seen;
    // Captures nothing, so it can be passed as a plain function; its record travels through the
    // data pointer. A return of 0 means success.
    auto fetch = [](void *data, IDataObject *object, const FORMATETC *description, int32_t link) {
        auto *f = static_cast<fetched *>(data);
        ++f->calls;
        f->tymed = description->tymed;
        f->format = description->cfFormat;
        f->link = link;
        f->object = object != nullptr;
        return f->answer;
    };
    extra = [&](ui_view *view, ui_event *event) {
        // The source's view registers a target too, because the pointer starts over it, so the
        // view is checked. The callback has already created the target by now, and it is the last
        // in the list.
        if (uint32_t(event->word[0]) == UIEV_DD_REGISTER && view == to && view->dnd && !view->dnd->targets.empty())
            uiddtz1_SetIsOleContainer(view->dnd->targets.back(), 1, fetch, &seen);
    };
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        seen = fetched{};
        seen.answer = answer;
        // The event counts below are per drag, so the first round's events must not remain.
        heard.clear();
        script.clear();
        next_step = 0;
        release_over_target();
        press_and_move(3);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.tymed, uint32_t(TYMED_ISTORAGE));
        EXPECT_EQ(seen.format, uint32_t(CF_TEXT)) << "the toolkit's text is asked for as plain text";
        EXPECT_EQ(seen.link, 0);
        EXPECT_TRUE(seen.object);
        ASSERT_EQ(of(UIEV_DD_ENDED).size(), 1u);
        if (answer == 0) {
            ASSERT_EQ(of(UIEV_DD_DATA).size(), 1u);
            EXPECT_EQ(of(UIEV_DD_DATA)[0].word[5], 4u) << "one 32-bit word";
            EXPECT_EQ(of(UIEV_DD_ENDED)[0].word[3], uint32_t(DROPEFFECT_MOVE));
        } else {
            EXPECT_TRUE(of(UIEV_DD_DATA).empty());
            EXPECT_EQ(of(UIEV_DD_ENDED)[0].word[3], 0u) << "a failed fetch reports no effect";
        }
    }
}


// A view's drag-and-drop attributes: the two routes it was given, and copies of its sources
// and targets while a drag runs over it; the lists are read only.
TEST_F(DragDrop, AViewsAttributesGiveItsRoutesSourcesAndTargets)
{
    auto get = [&](ui_view *view, uint32_t mask2, ui_view_attrs *got) {
        *got = ui_view_attrs{};
        got->mask = 0x80000000u;
        // Status 0 means that the lists were filled in. Each successful get here is followed by
        // uivwf, before the same structure is used again, since get clears it first.
        got->mask2 = mask2;
        return uivwg(context, view, got);
    };
    ui_view_attrs got{};
    ASSERT_EQ(get(from, 0x100 | 0x200 | 0x400 | 0x800, &got), 0);
    EXPECT_EQ(got.source_route, 2);
    EXPECT_EQ(got.target_route, 2);
    EXPECT_EQ(got.source_count, 0);
    EXPECT_EQ(got.target_count, 0);
    uivwf(context, &got);

    // -1 shows a step that did not run or whose get failed, since an ASSERT inside the script
    // leaves only that step.
    int sources = -1, targets = -1;
    ui_dd_target *listed = nullptr;
    release_over_target();
    // Inserted between the two steps already queued: the pointer is over the target by then and
    // the button is still down, so both the source and the target exist.
    script.insert(script.begin() + 1, [&] {
        ui_view_attrs during{};
        ASSERT_EQ(get(from, 0x400, &during), 0);
        sources = during.source_count;
        uivwf(context, &during);
        ASSERT_EQ(get(to, 0x800, &during), 0);
        targets = during.target_count;
        // The array is a copy that uivwf gives back, but its entries are the view's own targets,
        // so the pointer can be compared with the live list.
        listed = targets == 1 ? during.targets[0] : nullptr;
        EXPECT_EQ(listed, to->dnd->targets.front());
        uivwf(context, &during);
    });
    press_and_move(3);
    EXPECT_EQ(sources, 1) << "the drag's source";
    EXPECT_EQ(targets, 1) << "the target the view made when the pointer came";

    ui_view_attrs lists{};
    lists.mask = 0x80000000u;
    lists.mask2 = 0x400;
    EXPECT_EQ(uivws(context, to, &lists), 4) << "the lists cannot be set";
}

}  // namespace
