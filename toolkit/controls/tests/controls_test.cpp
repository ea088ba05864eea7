// The control families driven as a user would: synthetic mouse clicks and keys through the
// headless window system and the toolkit's run loop, the events the application hears, the
// state tables of each family, and what the controls paint, read back through ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "gui_internal.h"
#include "kolvane.h"
#include "png_pixels.h"
#include "temporary_folder.h"
#include "ut_context.h"
#include "win.h"
#include "win_controls.h"
#include "win_ole.h"
#include "text_field_internal.h"

namespace {

// One event as the callback saw it. The words are copied out, so a test can look at the event long
// after the callback has returned. The view is kept as a plain pointer for comparison and is still
// in the list after that view has been destroyed, so it must not be followed then.
struct heard {
    uint32_t code;
    ui_view *view;
    uintptr_t value;
    // Event words 2 to 7, so every index is two lower than in the event itself: the value of a
    // scroll event is in word 5 and read as words[3], its reason is in word 7 and read as
    // words[5]. The member value repeats words[0] for the many events whose only payload is word
    // 2.
    uintptr_t words[6];
};

// The fixture the other fixtures here build on. SetUp starts an application with one 320 by 200
// panel in the root window, the helpers make controls in that panel and feed them input, and the
// callback collects what they report in events. A test normally makes a control, drains, clears
// events, acts, and then counts by event code.
class Controls : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    ui_window *root = nullptr;
    ui_view *panel = nullptr;
    // Everything heard since the start of the test or the last clear, in order of arrival. Making
    // and showing a view adds events of its own, so a test that counts a code which may have
    // occurred before has to clear the list first.
    std::vector<heard> events;
    const char *language = nullptr;   // the language to start with, when not the default

    // Static, because the toolkit takes a plain function pointer with a user pointer; shown_at
    // passes the fixture as that pointer. A view that gets this callback must therefore not
    // outlive the fixture object.
    static int record(ut_context *, ui_event *event, void *user)
    {
        auto *self = static_cast<Controls *>(user);
        heard h{uint32_t(event->word[0]), reinterpret_cast<ui_view *>(event->word[1]), event->word[2], {}};
        for (int i = 0; i < 6; ++i)
            h.words[i] = event->word[2 + i];
        // Events arrive while drain runs the loop or in the middle of a direct uiedvw call, so
        // this list may grow inside either of them. Do not hold an iterator into it across such a
        // call.
        self->events.push_back(h);
        return 0;
    }

    // Starts the layers from the bottom up: context, application, window system, root window,
    // panel. The manual clock is chosen before anything else, so that time moves only when a test
    // advances it. The language is read here, so a derived fixture has to set it before it calls
    // this method.
    void SetUp() override
    {
        win_use_manual_clock();
        context = utcnc();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ui_application_attrs application{};
        // The language counts only when its mask bit is set. With the default null pointer the bit
        // stays clear, and the string filled in on the next line, which then points to nothing, is
        // not asked for.
        application.mask = language ? 0x8000 : 0;
        application.language = ui_string{const_cast<char *>(language), -1, 0};
        ASSERT_EQ(uiapst(context, &application), 0);
        ASSERT_EQ(uiwsst(context, nullptr), 0);
        ASSERT_EQ(uiwsgr(context, &root), 0);
        // The panel starts at the root's corner and is as large as the area the pixel tests crop
        // from the PNG. A control placed at (10, 50) in the panel is therefore found at pixel (10,
        // 50) of the picture.
        ui_view_attrs attrs = shown_at(0, 0, 320, 200);
        panel = uivwc(context, uidnvc(), root->content, &attrs, nullptr);
        ASSERT_NE(panel, nullptr);
        drain();
    }

    // Takes the layers down in the reverse order of SetUp and expects each step to succeed.
    // Controls a test leaves in the panel go with it, and the loop runs once more before the
    // window system stops, so that events queued by the destruction are still delivered.
    void TearDown() override
    {
        EXPECT_EQ(uivwd(context, panel), 0);
        drain();
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
    }

    // View attributes of a shown view at a place, with the recording callback and every
    // event class asked for.
    ui_view_attrs shown_at(int x, int y, int width, int height)
    {
        ui_view_attrs attrs{};
        // A field of a request is read only when its mask bit is set: 0x1 goes with the callback,
        // 0x4 with the place, 0x10 with the size, and 0x80000000 says that mask2 holds further
        // bits. Tests take single bits out again to leave a field to the toolkit, for example 0x10
        // to let a control choose its own size.
        attrs.mask = 0x1 | 0x4 | 0x10 | 0x40000000 | 0x80000000u;
        attrs.callback = record;
        attrs.user_data = this;
        attrs.x = int16_t(x);
        attrs.y = int16_t(y);
        attrs.width = int16_t(width);
        attrs.height = int16_t(height);
        attrs.event_mask = 0xF;
        attrs.mask2 = 0x1;
        attrs.mapped = 1;
        return attrs;
    }

    // Runs the toolkit's loop over what is waiting and returns. Many events are queued rather than
    // delivered by the call that causes them, so a check that something was or was not heard means
    // little before this has run. A failing assertion here leaves only this helper, not the test
    // that called it.
    void drain()
    {
        int quit = 0;
        ASSERT_EQ(uiwsrnb(context, &quit), 0);
    }

    // The position is in the view's own coordinates, and the view needs a system window. The down
    // parameter changes only the press; the release is always that of the left button. Passing
    // WIN_LBUTTONDBLCLK sends one double-click press without the ordinary click that would come
    // before it on a real desktop.
    void click(ui_view *view, int x = 5, int y = 5, uint32_t down = WIN_LBUTTONDOWN)
    {
        win_mouse_input(view->system, down, x, y);
        win_mouse_input(view->system, WIN_LBUTTONUP, x, y);
        drain();
    }

    // Sends a key down and up to whatever holds the platform's focus; no view is named, so the
    // test must set the focus first. The character goes with the key down only, and zero stands
    // for a key that produces none, such as an arrow.
    void press_key(uint32_t key, uint32_t character = 0)
    {
        win_key_input(WIN_KEYDOWN, key, character);
        win_key_input(WIN_KEYUP, key, 0);
        drain();
    }

    // Copies the matching events in order of arrival, so index 0 is the earliest. The result is
    // independent of events and stays valid after events.clear().
    std::vector<heard> heard_of(uint32_t code)
    {
        std::vector<heard> found;
        for (const heard &h : events)
            if (h.code == code)
                found.push_back(h);
        return found;
    }

    // The string borrows the characters it is given, so they must live as long as the request that
    // uses them. The length is a count of bytes, which differs from the number of characters for
    // text in a multi-byte set.
    ui_string text(const char *t)
    {
        return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0};
    }

    // With the default of -1 the style is left out of the request and the box takes the toolkit's
    // default; 0 or 1 asks for the two-state or the three-state style. Each call makes a new box
    // at x 10, so pass different y values when several must be clicked or painted.
    ui_view *check_box(int32_t style_bit = -1, int y = 0)
    {
        ui_checkbox_attrs attrs{};
        attrs.mask = UICBA_LABEL;
        attrs.label = text("Keep");
        if (style_bit >= 0) {
            attrs.mask |= UICBA_STYLE;
            attrs.style = style_bit;
        }
        ui_view_attrs view = shown_at(10, y, 100, 20);
        return uicbc(context, panel, &view, &attrs);
    }

    // A button made with group_start opens a group, and the buttons made after it belong to that
    // group until the next one that opens another. The order of the calls therefore decides who is
    // unchecked by whom.
    ui_view *radio(const char *label, bool group_start, int y)
    {
        ui_radio_attrs attrs{};
        attrs.mask = UIRDA_LABEL;
        attrs.label = text(label);
        ui_view_attrs view = shown_at(10, y, 100, 20);
        if (group_start) {
            view.mask |= 0x800;
            view.flag_c = 1;
        }
        return uirdc(context, panel, &view, &attrs);
    }

    // All three attributes are always in the mask, so a 0 for isdefault or iscancel is asked for
    // explicitly and not left to a default.
    ui_view *push_button(const char *label, int32_t isdefault, int32_t iscancel, int y)
    {
        ui_pushb_attrs attrs{};
        attrs.mask = UIPBA_LABEL | UIPBA_ISDEFAULT | UIPBA_ISCANCEL;
        attrs.label = text(label);
        attrs.isdefault = isdefault;
        attrs.iscancel = iscancel;
        ui_view_attrs view = shown_at(10, y, 80, 24);
        return uipbc(context, panel, &view, &attrs);
    }

    // Changes the event mode of a view. In mode 0 a control acts on its input and reports the
    // result; in mode 1 the tests expect it to leave its own behaviour out and, for keys, to let
    // the application hear them instead.
    void set_mode(ui_view *view, int32_t mode)
    {
        ui_view_attrs attrs{};
        attrs.mask = 0x2000;
        attrs.mode = mode;
        ASSERT_EQ(uivws(context, view, &attrs), 0);
    }

    void set_enabled(ui_view *view, int32_t enabled)
    {
        ui_view_attrs attrs{};
        attrs.mask = 0x1000;
        attrs.enabled = enabled;
        ASSERT_EQ(uivws(context, view, &attrs), 0);
    }
};

// Reads the value of a check box together with its label, style and autoskip, and checks on the
// way that autoskip is off. The value is a plain number in the request, so it can still be read
// after uicbf has ended the read; a string from the request would have to be copied before that
// call.
int32_t value_of(ut_context *context, ui_view *box)
{
    ui_checkbox_attrs attrs{};
    attrs.mask = UICBA_LABEL | UICBA_VALUE | UICBA_AUTOSKIP | UICBA_STYLE;
    EXPECT_EQ(uicbg(context, box, &attrs), 0);
    EXPECT_EQ(attrs.autoskip, 0);
    uicbf(context, &attrs);
    return attrs.value;
}

// The rows form one sequence on a single box, so each row starts from the state the row before it
// left. Status 17 answers a value outside the range of the style in force, and 7 a request that
// contradicts itself. Moving or removing a row changes what the later ones test.
TEST_F(Controls, CheckBoxValueChecksFollowTheStyleInForceBeforeTheCall)
{
    ui_view *box = check_box();
    ASSERT_NE(box, nullptr);
    // One call to uicbs and what must hold after it. A refused call has to leave the old value,
    // which is why value_after repeats the earlier state in such rows: the refused 3 in the
    // seventh row leaves the 2 that the sixth row stored.
    struct step {
        uint32_t mask;
        int32_t value, style, status, value_after;
    } steps[] = {
        {0x2, 2, 0, 17, 0},          // two-state: 2 is out of range
        {0x2 | 0x8, 2, 1, 17, 0},    // the range is that of the style before the call
        {0x2 | 0x8, 2, 0, 7, 0},     // indeterminate with two-state in one call
        {0x2, -1, 0, 17, 0},
        {0x8, 0, 1, 0, 0},           // three-state first ...
        {0x2, 2, 0, 0, 2},           // ... then 2 is allowed
        {0x2, 3, 0, 17, 2},
        {0x8, 0, 0, 0, 0},           // back to two-state clears 2 to 0
    };
    for (const step &s : steps) {
        ui_checkbox_attrs attrs{};
        attrs.mask = s.mask;
        attrs.value = s.value;
        attrs.style = s.style;
        EXPECT_EQ(uicbs(context, box, &attrs), s.status) << "mask " << s.mask << " value " << s.value;
        EXPECT_EQ(value_of(context, box), s.value_after) << "mask " << s.mask << " value " << s.value;
        // The platform control holds a check state of its own. Comparing it after every row shows
        // that a refused set has not moved one of the two copies without the other.
        EXPECT_EQ(win_send(box->system, WIN_BM_GETCHECK, 0, 0), s.value_after);
    }
    drain();
    EXPECT_TRUE(heard_of(UIEV_CHECKBOX_CHANGED).empty()) << "uicbs changes the value silently";
    // uicbu takes out of a mask the bits this family does not support. From 0xF only 0x4 goes,
    // which leaves 0xB.
    uint32_t mask = 0xF;
    EXPECT_EQ(*uicbu(context, &mask), 0xBu);
}

// A new box starts unchecked, so the first click always yields 1. The three-state style then goes
// on to 2 and back to 0, while the two-state style alternates between 1 and 0; the fourth click
// shows that the cycle repeats.
TEST_F(Controls, CheckBoxClicksCycleAndQueueTheNewValue)
{
    struct {
        int32_t style;
        std::vector<uintptr_t> values;
    } cases[] = {{1, {1, 2, 0, 1}}, {0, {1, 0, 1, 0}}};
    for (auto &c : cases) {
        // The second round must not count the changes of the first one, whose events carry the
        // same code.
        events.clear();
        ui_view *box = check_box(c.style);
        ASSERT_NE(box, nullptr);
        drain();
        for (size_t i = 0; i < c.values.size(); ++i)
            click(box);
        std::vector<heard> changed = heard_of(UIEV_CHECKBOX_CHANGED);
        ASSERT_EQ(changed.size(), c.values.size()) << "style " << c.style;
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(changed[i].value, c.values[i]) << "style " << c.style << " click " << i;
        EXPECT_EQ(win_send(box->system, WIN_BM_GETCHECK, 0, 0), intptr_t(c.values.back()));
        // Both rounds put their box at the same place, so the first must be gone before the second
        // is made.
        EXPECT_EQ(uivwd(context, box), 0);
        drain();
    }
}

// A right click on a control of a dialog is its view's context-menu click: the control leaves
// the request to the dialog's window, which hands it back to the control's view.
TEST_F(Controls, ARightClickOnADialogsControlIsItsContextClick)
{
    ui_window *dialog = uiwnzCreateDialog(context, "Owner", 200, 100);
    ASSERT_NE(dialog, nullptr);
    ui_view_attrs place = shown_at(10, 10, 150, 24);
    ui_checkbox_attrs attrs{};
    attrs.mask = UICBA_LABEL;
    attrs.label = text("Again");
    ui_view *box = uicbc(context, uiwnzContentView(dialog), &place, &attrs);
    ASSERT_NE(box, nullptr);
    // The dialog is made hidden. Its content has to be shown before the click, or there would be
    // no visible control to receive it.
    uivwmp(context, uiwnzContentView(dialog));
    drain();
    events.clear();
    // Sent by hand because click() always ends with the release of the left button. The place is
    // relative to the check box and not to the dialog, and the event is expected to report it in
    // the same coordinates.
    win_mouse_input(box->system, WIN_RBUTTONDOWN, 6, 7);
    win_mouse_input(box->system, WIN_RBUTTONUP, 6, 7);
    drain();
    std::vector<heard> clicks = heard_of(UIEV_CONTEXT_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].view, box);
    EXPECT_EQ(clicks[0].words[0], 6u) << "at the click's place in the control";
    EXPECT_EQ(clicks[0].words[1], 7u);
    EXPECT_TRUE(heard_of(UIEV_CHECKBOX_CHANGED).empty()) << "a right click does not check the box";
    uiwnzCloseWindow(context, dialog);
    drain();
}

// The space key is tried in both event modes on the same box. In mode 0 the box changes and keeps
// the key to itself; in mode 1 the value stays at the 1 set by the first press and the key goes to
// the application.
TEST_F(Controls, CheckBoxSpaceKeyTogglesOnlyInEventModeZero)
{
    ui_view *box = check_box();
    // Keys go to the holder of the focus, so without this call the space key would not reach the
    // box.
    ASSERT_EQ(uifst(context, box), 0);
    drain();
    press_key(0x20, ' ');
    ASSERT_EQ(heard_of(UIEV_CHECKBOX_CHANGED).size(), 1u);
    EXPECT_EQ(heard_of(UIEV_CHECKBOX_CHANGED)[0].value, 1u);
    EXPECT_TRUE(heard_of(UIEV_KEY).empty()) << "the space key is the box's, not the application's";

    set_mode(box, 1);
    events.clear();
    press_key(0x20, ' ');
    EXPECT_TRUE(heard_of(UIEV_CHECKBOX_CHANGED).empty());
    EXPECT_EQ(value_of(context, box), 1);
    EXPECT_FALSE(heard_of(UIEV_KEY).empty()) << "in event mode 1 the application hears the key";
}

// In a label of the platform a single ampersand marks the mnemonic letter and a double one shows
// as an ampersand. The toolkit doubles it on the way into the control and gives back the label as
// it was set, so the two readings below differ on purpose.
TEST_F(Controls, CheckBoxKeepsAmpersandsLiteralAndNotifiesTheStoredValue)
{
    ui_view *box = check_box();
    ui_checkbox_attrs attrs{};
    attrs.mask = UICBA_LABEL | UICBA_VALUE;
    attrs.label = text("Save & exit");
    attrs.value = 1;
    ASSERT_EQ(uicbs(context, box, &attrs), 0);
    EXPECT_STREQ(win_get_text(box->system), "Save && exit");
    ui_checkbox_attrs got{};
    got.mask = UICBA_LABEL;
    ASSERT_EQ(uicbg(context, box, &got), 0);
    EXPECT_EQ(std::string(got.label.text, size_t(got.label.length)), "Save & exit");
    uicbf(context, &got);
    drain();
    events.clear();
    // uicbs changes the value without an event; uicbno queues the change event for the value the
    // box has now. The list is cleared first, so the one event counted must come from this call.
    ASSERT_EQ(uicbno(context, box), 0);
    drain();
    ASSERT_EQ(heard_of(UIEV_CHECKBOX_CHANGED).size(), 1u);
    EXPECT_EQ(heard_of(UIEV_CHECKBOX_CHANGED)[0].value, 1u);
}

// A size query takes a proposed width and height and answers with four numbers: the minimum width
// and height in answer[0] and answer[1], the preferred ones in answer[2] and answer[3]. With no
// proposal both pairs are the natural size.
TEST_F(Controls, SizeQueryTakesTheLargerOfProposalAndNaturalSize)
{
    ui_view *box = check_box();
    ui_size_request natural{};
    ASSERT_EQ(uivwgr(context, box, &natural), 0);
    EXPECT_EQ(natural.answer[0], natural.answer[2]);
    EXPECT_EQ(natural.answer[1], natural.answer[3]);
    ui_font *font = static_cast<ui_font *>(gui::default_font(context));
    // Measures the label with the font the control uses, so the expectation follows the font in
    // place of fixed pixel counts. With a border metric of 1, for instance, the box needs 20
    // pixels beside the label and 6 more than the font's height.
    int label_width = uitxma(context, "Keep", -1, font, 0, 1);
    int border = win_system_metric(WIN_METRIC_BORDER);
    EXPECT_EQ(natural.answer[2], label_width + 6 * border + 14);
    EXPECT_EQ(natural.answer[3], font->metrics.height + 6 * border);

    // Proposes 40 pixels more in width and 10 more in height. The preferred size follows the
    // proposal, while the minimum width stays at the natural one.
    ui_size_request larger{int16_t(natural.answer[2] + 40), int16_t(natural.answer[3] + 10), {}};
    ASSERT_EQ(uivwgr(context, box, &larger), 0);
    EXPECT_EQ(larger.answer[0], natural.answer[2]);
    EXPECT_EQ(larger.answer[2], natural.answer[2] + 40);
    EXPECT_EQ(larger.answer[3], natural.answer[3] + 10);
}

// The five buttons form three sections in order of creation: the lone one before any group, then
// A, B and C, then D. Sets and clicks are told apart: a set changes one button alone, a click also
// unchecks the other buttons of its group.
TEST_F(Controls, RadioGroupCoordinatesOnClicksOnly)
{
    ui_view *lone = radio("Lone", false, 0);   // before the first group start: never touched
    ui_view *a = radio("A", true, 20);
    ui_view *b = radio("B", false, 40);
    ui_view *c = radio("C", false, 60);
    ui_view *d = radio("D", true, 80);          // starts the next group
    for (ui_view *v : {lone, a, b, c, d})
        ASSERT_NE(v, nullptr);
    drain();
    // Reads the stored value and compares it with the platform control's own state, so each use
    // below also checks that the two agree.
    auto checked = [&](ui_view *v) {
        ui_radio_attrs attrs{};
        attrs.mask = UIRDA_VALUE;
        EXPECT_EQ(uirdg(context, v, &attrs), 0);
        EXPECT_EQ(win_send(v->system, WIN_BM_GETCHECK, 0, 0), attrs.value);
        return attrs.value;
    };
    auto tab_stop = [&](ui_view *v) { return (v->flags & VW_TAB_STOP) != 0; };
    EXPECT_FALSE(tab_stop(a)) << "a button created unchecked is no tab stop";

    ui_radio_attrs set{};
    set.mask = UIRDA_VALUE;
    set.value = 1;
    // Checks four buttons through uirds. A and B now stand checked side by side in one group, a
    // state clicking could not produce; it gives the click on C below two buttons to clear.
    ASSERT_EQ(uirds(context, lone, &set), 0);
    ASSERT_EQ(uirds(context, d, &set), 0);
    ASSERT_EQ(uirds(context, a, &set), 0);
    ASSERT_EQ(uirds(context, b, &set), 0);
    EXPECT_EQ(checked(a) + checked(b), 2) << "uirds does not coordinate";
    drain();
    EXPECT_TRUE(heard_of(UIEV_RADIO_CHECKED).empty());

    click(b);
    EXPECT_TRUE(heard_of(UIEV_RADIO_CHECKED).empty()) << "a click on a checked button does nothing";
    // C was unchecked, so this click counts: A and B are cleared, C is reported once and becomes
    // the group's tab stop. The lone button and D were set before and must keep their checks, as
    // they lie outside the group.
    click(c);
    ASSERT_EQ(heard_of(UIEV_RADIO_CHECKED).size(), 1u);
    EXPECT_EQ(heard_of(UIEV_RADIO_CHECKED)[0].view, c);
    EXPECT_EQ(checked(a), 0);
    EXPECT_EQ(checked(b), 0);
    EXPECT_EQ(checked(c), 1);
    EXPECT_EQ(checked(lone), 1);
    EXPECT_EQ(checked(d), 1);
    EXPECT_TRUE(tab_stop(c));
    EXPECT_FALSE(tab_stop(a));
    EXPECT_FALSE(tab_stop(b));

    // A button that does not coordinate is neither unchecked by others nor unchecks them.
    ui_radio_attrs solo{};
    solo.mask = UIRDA_AUTOCOORDINATE;
    // A leaves the coordination of its group. The next two clicks try both directions: clicking A
    // leaves C checked, and clicking B then clears C but leaves A.
    solo.autocoordinate = 0;
    ASSERT_EQ(uirds(context, a, &solo), 0);
    events.clear();
    click(a, 5, 5, WIN_LBUTTONDBLCLK);   // a double click acts as one press
    ASSERT_EQ(heard_of(UIEV_RADIO_CHECKED).size(), 1u);
    EXPECT_EQ(checked(a), 1);
    EXPECT_EQ(checked(c), 1);
    click(b);
    EXPECT_EQ(checked(a), 1);
    EXPECT_EQ(checked(b), 1);
    EXPECT_EQ(checked(c), 0);

    // uirdu keeps the bits this family supports; of the eight asked for here the lower four
    // remain.
    uint32_t mask = 0xFF;
    EXPECT_EQ(*uirdu(context, &mask), 0xFu);
}

// uirdno succeeds for an unchecked button too but queues nothing for it. For a checked one it does
// what a click would have done: it queues the event and clears the other buttons of the group, so
// A loses the check that uirds had left on it.
TEST_F(Controls, RadioNotifyCoordinatesACheckedButtonOnly)
{
    ui_view *a = radio("A", true, 0);
    ui_view *b = radio("B", false, 20);
    drain();
    EXPECT_EQ(uirdno(context, a), 0);
    drain();
    EXPECT_TRUE(heard_of(UIEV_RADIO_CHECKED).empty());
    ui_radio_attrs set{};
    set.mask = UIRDA_VALUE;
    set.value = 1;
    ASSERT_EQ(uirds(context, a, &set), 0);
    ASSERT_EQ(uirds(context, b, &set), 0);
    EXPECT_EQ(uirdno(context, b), 0);
    drain();
    EXPECT_EQ(heard_of(UIEV_RADIO_CHECKED).size(), 1u);
    EXPECT_EQ(win_send(a->system, WIN_BM_GETCHECK, 0, 0), 0);
}

// Two buttons ask to be the default and the window must keep a single one: the earliest that is
// shown and enabled. The test takes the candidates away and gives them back one at a time, then
// follows what the focus and a destruction do to the choice.
TEST_F(Controls, DefaultPushButtonIsTheFirstShownEnabledCandidate)
{
    ui_view *first = push_button("First", 1, 0, 0);
    ui_view *second = push_button("Second", 1, 0, 30);
    ui_view *cancel = push_button("Cancel", 0, 1, 60);
    drain();
    EXPECT_EQ(root->default_button, first);
    EXPECT_EQ(root->cancel_button, cancel);
    // The low four bits of a platform button's style hold its type, so the rest of the style is
    // masked off before the comparison.
    EXPECT_EQ(win_get_style(first->system) & 0xF, uint32_t(WIN_BS_DEFPUSHBUTTON));

    set_enabled(first, 0);
    drain();
    EXPECT_EQ(root->default_button, second);
    // The first button is still disabled here, so hiding the second leaves no candidate and the
    // window's default becomes null.
    uivwun(context, second);
    drain();
    EXPECT_EQ(root->default_button, nullptr) << "a hidden button is never the default";
    uivwmp(context, second);
    set_enabled(first, 1);
    drain();
    EXPECT_EQ(root->default_button, first);

    // Return presses the default button, Escape the cancel button.
    ASSERT_EQ(uifst(context, panel), 0);
    drain();
    events.clear();
    press_key(13, 13);
    press_key(27, 27);
    std::vector<heard> pressed = heard_of(UIEV_BUTTON_PRESSED);
    ASSERT_EQ(pressed.size(), 2u);
    EXPECT_EQ(pressed[0].view, first);
    EXPECT_EQ(pressed[1].view, cancel);

    // The focused button takes the default look while it has the focus, and Return presses it.
    ASSERT_EQ(uifst(context, second), 0);
    drain();
    EXPECT_EQ(win_get_style(second->system) & 0xF, uint32_t(WIN_BS_DEFPUSHBUTTON));
    EXPECT_EQ(win_get_style(first->system) & 0xF, uint32_t(WIN_BS_PUSHBUTTON));
    events.clear();
    press_key(13, 13);
    ASSERT_EQ(heard_of(UIEV_BUTTON_PRESSED).size(), 1u);
    EXPECT_EQ(heard_of(UIEV_BUTTON_PRESSED)[0].view, second) << "the focused button, not the window's default";
    // The cancel button takes the focus, so the second button loses the default look it had only
    // for as long as it was focused.
    ASSERT_EQ(uifst(context, cancel), 0);
    drain();
    EXPECT_EQ(win_get_style(second->system) & 0xF, uint32_t(WIN_BS_PUSHBUTTON));

    // A destroyed default button leaves no reference behind.
    ASSERT_EQ(uivwd(context, first), 0);
    drain();
    EXPECT_EQ(root->default_button, second);
}

TEST_F(Controls, PushButtonClicksAreHeardOutsideEventModeOne)
{
    // The buttons' deferred keys are replayed through the one button key handling.
    for (ui_view_class *button_class : {uipbvc(context), uicbvc(context), uirdvc(context)})
        EXPECT_EQ(button_class->key_handler, &uipbzHandleMessage);
    ui_view *button = push_button("Go", 0, 0, 0);
    drain();
    click(button);
    ASSERT_EQ(uifst(context, button), 0);
    drain();
    press_key(0x20, ' ');
    EXPECT_EQ(heard_of(UIEV_BUTTON_PRESSED).size(), 2u) << "a click and the space key";
    EXPECT_TRUE(heard_of(UIEV_KEY).empty());
    // The button is 80 pixels wide and x is 200, so the release falls outside it and the count
    // must stay at the two presses already heard.
    click(button, 200, 5);   // released outside: no click
    EXPECT_EQ(heard_of(UIEV_BUTTON_PRESSED).size(), 2u);

    set_mode(button, 1);
    events.clear();
    click(button);
    EXPECT_TRUE(heard_of(UIEV_BUTTON_PRESSED).empty());

    ui_size_request size{};
    ASSERT_EQ(uivwgr(context, button, &size), 0);
    ui_font *font = static_cast<ui_font *>(gui::default_font(context));
    // The button's height comes from the font: half as much again as the text height plus 2, but
    // at most 8 more, and 18 at the least. For h of 15 that gives min(22, 23), which is 22; for h
    // of 20 it gives min(30, 28), which is 28. The width adds the label to the same figure.
    int h = font->metrics.height + 2;
    int b = std::min(h * 15 / 10, h + 8);
    EXPECT_EQ(size.answer[3], std::max(b, 18));
    EXPECT_EQ(size.answer[2], std::max(b + uitxma(context, "Go", -1, font, 0, 1), 18));
}

// Adds helpers for bars and for the scroll events they send. A scroll event can go to the bar
// itself and to its scrollee, so the helpers pick events by target view.
class ScrollBars : public Controls {
protected:
    // Null attributes are allowed and give a bar with the defaults. The 16 by 100 size matters to
    // the tests that click at fixed heights: the arrows take 16 pixels at each end and the track
    // lies between them.
    ui_view *bar(ui_scrollbar_attrs *attrs, int width = 16, int height = 100)
    {
        ui_view_attrs view = shown_at(100, 0, width, height);
        return uisbc(context, panel, &view, attrs);
    }

    // Gives each scroll event sent to the target as a pair of value and reason. The value travels
    // as 16 bits in an event word, so it is narrowed to a signed 16-bit number first; without that
    // a negative position would come out as a large positive one.
    std::vector<std::pair<int, int>> scrolls(ui_view *target)
    {
        std::vector<std::pair<int, int>> found;
        for (const heard &h : events)
            if (h.code == UIEV_SCROLL && h.view == target)
                found.push_back({int(int16_t(h.words[3])), int(h.words[5])});
        return found;
    }

    int16_t value(ui_view *view)
    {
        ui_scrollbar_attrs attrs{};
        attrs.mask = UISBA_THUMBVALUE;
        uisbg(context, view, &attrs);
        return attrs.thumbvalue;
    }
};

// Checks a bar's defaults, then a table of sets on that same bar. The refused rows must change
// nothing, because the last row and the readings after it rely on the range still being 0 to 100
// until then.
TEST_F(ScrollBars, NewBarDefaultsAndRangeChecks)
{
    ui_view *view = bar(nullptr);
    ASSERT_NE(view, nullptr);
    ui_scrollbar_attrs got{};
    got.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE | UISBA_HORIZONTAL | UISBA_REVERSEDIR |
               UISBA_LINEINCREMENT | UISBA_PAGEINCREMENT | UISBA_SCROLLEE;
    ASSERT_EQ(uisbg(context, view, &got), 0);
    EXPECT_EQ(got.thumbvalue, 0);
    EXPECT_EQ(got.thumbsize, 0);
    EXPECT_EQ(got.minimum, 0);
    EXPECT_EQ(got.maximum, 100);
    EXPECT_EQ(got.lineincrement, 1);
    EXPECT_EQ(got.pageincrement, 0);
    EXPECT_EQ(got.horizontal, 0);

    // Value, thumb and range are judged together as they would stand after the call. 95 with a
    // thumb of 10 ends at 105 and is refused against a maximum of 100, while 20 with a thumb of 10
    // in a new range of 10 to 50 ends at 30 and is accepted, although value and range change at
    // once.
    struct {
        uint32_t mask;
        int16_t value;
        uint16_t thumb;
        int16_t minimum, maximum;
        int32_t horizontal;
        int status;
    } cases[] = {
        {0x8, 0, 0, 0, 0, 1, 4},            // orientation only at creation
        {0x1, 101, 0, 0, 0, 0, 7},
        {0x1 | 0x2, 95, 10, 0, 0, 0, 7},    // value + thumb past the maximum
        {0x4, 0, 0, 10, 50, 0, 7},          // value 0 below the new minimum
        {0x1 | 0x2 | 0x4, 20, 10, 10, 50, 0, 0},
    };
    for (const auto &c : cases) {
        ui_scrollbar_attrs attrs{};
        attrs.mask = c.mask;
        attrs.thumbvalue = c.value;
        attrs.thumbsize = c.thumb;
        attrs.minimum = c.minimum;
        attrs.maximum = c.maximum;
        attrs.horizontal = c.horizontal;
        EXPECT_EQ(uisbs(context, view, &attrs), c.status) << "mask " << c.mask;
    }
    EXPECT_EQ(value(view), 20);
    EXPECT_EQ(win_send(view->system, WIN_SBM_GETPOS, 0, 0), 20);
    EXPECT_TRUE(win_is_enabled(view->system));

    // The range is now 10 to 50, which is 40 wide. A thumb of 40 at value 10 just fits, so the set
    // succeeds, but the bar has nowhere left to move.
    ui_scrollbar_attrs full{};
    full.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE;
    full.thumbvalue = 10;
    full.thumbsize = 40;
    ASSERT_EQ(uisbs(context, view, &full), 0);
    EXPECT_FALSE(win_is_enabled(view->system)) << "a thumb as large as the range disables the bar";
}

// Follows the value through clicks and keys. The thumb takes 10 of the range of 100, so the
// highest value is 90: the third page step would go from 61 to 91 and stops there. The click on
// the up arrow at the minimum changes nothing and is still reported, with value 0.
TEST_F(ScrollBars, ArrowsPagesAndKeysClampAtTheEnds)
{
    ui_scrollbar_attrs attrs{};
    attrs.mask = UISBA_THUMBSIZE | UISBA_PAGEINCREMENT;
    attrs.thumbsize = 10;
    attrs.pageincrement = 30;
    ui_view *view = bar(&attrs);
    drain();
    click(view, 5, 2);     // up arrow at the minimum: stays at 0
    click(view, 5, 95);    // down arrow: line forward
    click(view, 5, 70);    // the track below the thumb: page forward
    click(view, 5, 70);
    click(view, 5, 70);    // clamped to maximum - thumb
    std::vector<std::pair<int, int>> expected = {
        {0, UISB_LINE_BACK}, {1, UISB_LINE_FORWARD}, {31, UISB_PAGE_FORWARD}, {61, UISB_PAGE_FORWARD},
        {90, UISB_PAGE_FORWARD}};
    EXPECT_EQ(scrolls(view), expected);
    EXPECT_EQ(value(view), 90);
    EXPECT_EQ(win_send(view->system, WIN_SBM_GETPOS, 0, 0), 90);

    ui_view_attrs navigable{};
    // Bit 0x200 belongs to the focusable field. The bar is made focusable before it is given the
    // focus, because the keys below go to the focus holder.
    navigable.mask = 0x200;
    navigable.focusable = 1;
    ASSERT_EQ(uivws(context, view, &navigable), 0);
    ASSERT_EQ(uifst(context, view), 0);
    drain();
    events.clear();
    press_key(36);   // Home
    press_key(40);   // Down arrow
    expected = {{0, UISB_TO_MINIMUM}, {1, UISB_LINE_FORWARD}};
    EXPECT_EQ(scrolls(view), expected);
}

// A reversed bar counts from the other end. The arrow at the top raises the value from 0 to 1, and
// the platform control shows the mirrored position: minimum plus maximum minus value minus thumb,
// here 0 + 100 - 1 - 10 = 89.
TEST_F(ScrollBars, ReversedBarMirrorsValueAndArrows)
{
    ui_scrollbar_attrs attrs{};
    attrs.mask = UISBA_THUMBSIZE | UISBA_REVERSEDIR;
    attrs.thumbsize = 10;
    attrs.reversedir = 1;
    ui_view *view = bar(&attrs);
    drain();
    click(view, 5, 2);   // the arrow that points to the start raises the value
    std::vector<std::pair<int, int>> expected = {{1, UISB_LINE_FORWARD}};
    EXPECT_EQ(scrolls(view), expected);
    EXPECT_EQ(win_send(view->system, WIN_SBM_GETPOS, 0, 0), 0 + 100 - 1 - 10);
}

// While the thumb is dragged the stored value and the platform control part ways on purpose: the
// toolkit's value follows each movement, and the control's own position is set only on release.
// The release reports the last tracked value once more with its own reason.
TEST_F(ScrollBars, DraggingTracksAndSetsThePositionOnRelease)
{
    ui_scrollbar_attrs attrs{};
    attrs.mask = UISBA_THUMBSIZE;
    attrs.thumbsize = 10;
    ui_view *view = bar(&attrs);
    drain();
    // The thumb starts right below the top arrow (16 pixels).
    win_mouse_input(view->system, WIN_LBUTTONDOWN, 5, 20);
    // The button is still down, so the loop run that follows sees a drag in progress. Its end is
    // sent separately further down, which is why click() cannot be used here.
    win_mouse_input(view->system, WIN_MOUSEMOVE, 5, 40);
    drain();
    std::vector<std::pair<int, int>> seen = scrolls(view);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, UISB_TRACKING);
    int tracked = seen[0].first;
    EXPECT_GT(tracked, 0);
    EXPECT_EQ(value(view), tracked) << "the stored value follows the drag";
    EXPECT_EQ(win_send(view->system, WIN_SBM_GETPOS, 0, 0), 0) << "the control moves on release";
    win_mouse_input(view->system, WIN_LBUTTONUP, 5, 40);
    drain();
    seen = scrolls(view);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::make_pair(tracked, int(UISB_RELEASED)));
    EXPECT_EQ(win_send(view->system, WIN_SBM_GETPOS, 0, 0), tracked);
}

// A scrollee hears when a bar attaches to it, each scroll, and when the bar lets it go. The bar is
// in event mode 1 for the click, so neither its value nor the control's position moves and the bar
// itself reports nothing, yet the scrollee still gets the event.
TEST_F(ScrollBars, ScrolleeHearsAttachScrollsAndDetach)
{
    ui_view_attrs target = shown_at(0, 0, 50, 50);
    ui_view *first = uivwc(context, uidnvc(), panel, &target, nullptr);
    ui_view *second = uivwc(context, uidnvc(), panel, &target, nullptr);
    ui_scrollbar_attrs attrs{};
    attrs.mask = UISBA_SCROLLEE;
    attrs.scrollee = first;
    ui_view *view = bar(&attrs);
    drain();
    set_mode(view, 1);
    click(view, 5, 95);
    EXPECT_TRUE(scrolls(view).empty()) << "in event mode 1 the application hears nothing from the bar";
    EXPECT_EQ(scrolls(first).size(), 1u) << "the scrollee still hears the scroll";
    EXPECT_EQ(value(view), 0);
    EXPECT_EQ(win_send(view->system, WIN_SBM_GETPOS, 0, 0), 0);

    ui_scrollbar_attrs rebind{};
    rebind.mask = UISBA_SCROLLEE;
    rebind.scrollee = second;
    // Moving the bar to another scrollee must release the first before it attaches the second;
    // destroying the bar then releases the second. The expected list further down fixes that
    // order.
    ASSERT_EQ(uisbs(context, view, &rebind), 0);
    ASSERT_EQ(uivwd(context, view), 0);
    drain();
    std::vector<std::pair<ui_view *, uintptr_t>> attaches;
    // The second payload word of an attach event holds the bar when it attaches and zero when it
    // lets go, so one event code serves both directions.
    for (const heard &h : heard_of(UIEV_SCROLLEE_ATTACH))
        attaches.push_back({h.view, h.words[1]});
    std::vector<std::pair<ui_view *, uintptr_t>> expected = {
        {first, reinterpret_cast<uintptr_t>(view)}, {first, 0}, {second, reinterpret_cast<uintptr_t>(view)},
        {second, 0}};
    EXPECT_EQ(attaches, expected);
}

// Width in characters decides the size of a label only when no size is given. The test makes one
// that way, then sets an inner size directly and sees the width in characters fall from 9 to 0.
TEST_F(Controls, LabelWidthInCharactersAndNoTabStop)
{
    ui_label_attrs attrs{};
    attrs.mask = UILBA_LABEL | UILBA_CWIDTH;
    attrs.label = text("Name");
    attrs.cwidth = 9;
    ui_view_attrs view_attrs = shown_at(0, 0, 10, 10);
    // Takes the size out of the request, so that the 10 by 10 passed to shown_at does not count
    // and the width has to come from cwidth. The result is one average character more than asked
    // for: 9 gives 10 averages.
    view_attrs.mask &= ~0x10u;
    // Asks for a tab stop and for focusability, so that their absence further down is the label's
    // refusal and not just a default.
    view_attrs.mask |= 0x400 | 0x200;
    view_attrs.tab_stop = 1;
    view_attrs.focusable = 1;
    ui_view *label = uilbc(context, panel, &view_attrs, &attrs);
    ASSERT_NE(label, nullptr);
    int16_t height = 0, leading = 0, maximum = 0, average = 0;
    uifnzTextMetrics(context, gui::default_font(context), &height, &leading, &maximum, &average);
    ui_view_attrs size{};
    size.mask = 0x8;
    ASSERT_EQ(uivwg(context, label, &size), 0);
    EXPECT_EQ(size.inner_width, 10 * average);
    EXPECT_EQ(label->flags & (VW_TAB_STOP | VW_FOCUSABLE), 0u) << "a label is never a tab stop";
    ui_label_attrs got{};
    got.mask = UILBA_ALIGNMENT | UILBA_CWIDTH;
    ASSERT_EQ(uilbg(context, label, &got), 0);
    EXPECT_EQ(got.cwidth, 9u);
    EXPECT_EQ(got.alignment, 3);
    ui_view_attrs narrow{};
    narrow.mask = 0x8;
    // Narrower than the label was made. The width in characters is read back as 0 after this, so
    // it is no longer the figure from creation.
    narrow.inner_width = 6;
    narrow.inner_height = 10;
    ASSERT_EQ(uivws(context, label, &narrow), 0);
    ASSERT_EQ(uilbg(context, label, &got), 0);
    EXPECT_EQ(got.cwidth, 0u);
}

// A code with bit 0x8000 is the application's own: every family hands it to the application
// unchanged, value words and all, whatever event classes the view asked for.
TEST_F(Controls, CodesOfTheApplicationsOwnReachItUnchanged)
{
    ui_label_attrs label{};
    ui_scrollbar_attrs bar{};
    ui_tlist_attrs list{};
    ui_field_attrs field{};
    ui_poplist_attrs pop{};
    ui_tedit_attrs edit{};
    // Makes views that ask for no event class at all. The first three entries of the table come
    // from the common helpers and ask for every class, so both extremes are covered.
    auto view_at = [&](int y) {
        ui_view_attrs attrs = shown_at(150, y, 100, 20);
        attrs.event_mask = 0;
        return attrs;
    };
    // Each request has its own element and its own height, 25 pixels apart, as the controls all
    // stay in the panel until the end of the test.
    ui_view_attrs a[6] = {view_at(0), view_at(25), view_at(50), view_at(75), view_at(100), view_at(125)};
    const struct {
        const char *family;
        ui_view *view;
    } views[] = {
        {"check box", check_box(-1, 0)},
        {"radio button", radio("One", true, 25)},
        {"push button", push_button("Go", 0, 0, 50)},
        {"label", uilbc(context, panel, &a[0], &label)},
        {"scroll bar", uisbc(context, panel, &a[1], &bar)},
        {"T-list", uitlc(context, panel, &a[2], &list)},
        {"text field", uific(context, panel, &a[3], &field)},
        {"pop list", uiplc(context, panel, &a[4], &pop)},
        {"text edit", uitec(context, panel, &a[5], &edit)},
    };
    drain();
    for (const auto &v : views) {
        SCOPED_TRACE(v.family);
        ASSERT_NE(v.view, nullptr);
        events.clear();
        ui_event own{};
        // Bit 0x8000 is what marks the code as the application's. The rest of the number and the
        // two payload words are arbitrary and only have to come back unchanged.
        own.word[0] = 0x8123;
        own.word[1] = reinterpret_cast<uintptr_t>(v.view);
        own.word[2] = 77;
        own.word[3] = 0xBEEF;
        // Delivers the event straight to the view, without the queue. The count of one right after
        // it therefore needs no drain, and a family that queued the event instead would fail here.
        uiedvw(context, v.view, &own);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, 0x8123u);
        EXPECT_EQ(events[0].view, v.view);
        EXPECT_EQ(events[0].words[0], 77u);
        EXPECT_EQ(events[0].words[1], 0xBEEFu);
    }
}

// A control named in its request is found by that name, whatever its family: the windows the
// runner loads from its resource file find their items so.
TEST_F(Controls, EveryFamilyTakesTheNameItIsMadeWith)
{
    ui_label_attrs label{};
    ui_tlist_attrs list{};
    ui_field_attrs field{};
    ui_poplist_attrs pop{};
    ui_pushb_attrs button{};
    auto named = [&](int y, const char *name) {
        ui_view_attrs attrs = shown_at(150, y, 100, 20);
        attrs.mask |= 0x80000000u;
        // This assignment replaces the bits shown_at had put into mask2 and leaves only the
        // name's. The request then no longer asks for the views to be mapped, and finding them by
        // name must work all the same.
        attrs.mask2 = 0x40;
        attrs.name = text(name);
        return attrs;
    };
    ui_view_attrs a[5] = {named(0, "n0"), named(25, "n1"), named(50, "n2"), named(75, "n3"), named(100, "n4")};
    ui_view *made[] = {uilbc(context, panel, &a[0], &label), uitlc(context, panel, &a[1], &list),
                       uific(context, panel, &a[2], &field), uiplc(context, panel, &a[3], &pop),
                       uipbc(context, panel, &a[4], &button)};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(made[i], nullptr);
        // The name searched for is built anew, so it has the same characters at a different
        // address; the search must compare text. Its length is given as -1 for a zero-ended
        // string, while the names at creation carried a counted length.
        const std::string name = "n" + std::to_string(i);
        const ui_string wanted{const_cast<char *>(name.c_str()), -1, 0};
        EXPECT_EQ(uivwfn(context, panel, &wanted), made[i]);
    }
}

// Does without the fixture, because the fixture destroys its panel and everything in it before the
// window system stops. Here the controls are left alone, and uiwssh has to destroy them and tell
// each callback.
TEST(ControlsShutDown, ControlsLeftInAWindowAreFreedWithIt)
{
    win_use_manual_clock();
    ut_context *context = utcnc();
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    ASSERT_EQ(uiwsst(context, nullptr), 0);
    ui_window *root = nullptr;
    ASSERT_EQ(uiwsgr(context, &root), 0);
    int destroyed = 0;
    ui_view_attrs attrs{};
    attrs.mask = 0x1;
    // A lambda that captures nothing converts to the plain function pointer the toolkit wants, so
    // the counter has to come in through the user pointer. The counter is a local that is still
    // written while uiwssh runs, so it must stay in scope until then.
    attrs.callback = [](ut_context *, ui_event *event, void *user) {
        if (event->word[0] == UIEV_DESTROY)
            ++*static_cast<int *>(user);
        return 0;
    };
    attrs.user_data = &destroyed;
    ui_checkbox_attrs box{};
    ASSERT_NE(uicbc(context, root->content, &attrs, &box), nullptr);
    ui_pushb_attrs button{};
    button.mask = UIPBA_ISDEFAULT;
    button.isdefault = 1;
    ASSERT_NE(uipbc(context, root->content, &attrs, &button), nullptr);
    ui_scrollbar_attrs bar{};
    ASSERT_NE(uisbc(context, root->content, &attrs, &bar), nullptr);
    // The window system goes down with the controls still in its root window: each family
    // frees its data (the sanitizer's leak check would catch what stays).
    EXPECT_EQ(uiwssh(context), 0);
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(uiapsh(context), 0);
    EXPECT_EQ(utcnd(context), 0);
}

// Lists of five fixed items, with helpers that read the selection and click a row by its index.
class TLists : public Controls {
protected:
    // Holds the item strings that the creation request points to, so they exist while uitlc reads
    // them. Each call to list() fills it afresh.
    std::vector<ui_string> names;

    // A height of 0 means that no size is asked for, and the list takes its own. Style 1 is used
    // by the tests for single selection and 2 for extended selection.
    ui_view *list(int32_t style, int height = 0)
    {
        static const char *const kItems[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
        names.clear();
        for (const char *item : kItems)
            names.push_back(text(item));
        ui_tlist_attrs attrs{};
        attrs.mask = UITLA_SELECTSTYLE | UITLA_ITEMS;
        attrs.selectstyle = style;
        attrs.itemcnt = int32_t(names.size());
        attrs.items = names.data();
        ui_view_attrs view = shown_at(10, 10, 120, height ? height : 100);
        if (!height)
            view.mask &= ~0x10u;
        return uitlc(context, panel, &view, &attrs);
    }

    std::vector<int32_t> selection(ui_view *view)
    {
        ui_tlist_attrs got{};
        got.mask = UITLA_SELECTIONS;
        EXPECT_EQ(uitlg(context, view, &got), 0);
        // The array is copied before uitlf ends the read, as the pointer belongs to the request.
        // An empty selection gives a count of 0 and so an empty vector.
        std::vector<int32_t> chosen(got.selections, got.selections + got.selectioncnt);
        uitlf(context, &got);
        return chosen;
    }

    // Aims at the middle of a row, counted from the top of the list: with rows of 15 pixels, index
    // 2 is clicked at 2 * 15 + 7 = 37. This finds the right item only while the list is not
    // scrolled.
    void click_item(ui_view *view, int index, uint32_t message = WIN_LBUTTONDOWN)
    {
        int row = int(win_send(view->system, WIN_LB_GETITEMHEIGHT, 0, 0));
        click(view, 5, index * row + row / 2, message);
    }
};

// Follows one list through clicks, a double click and keys. A selection event is sent only when
// the selected item changes, so a second click on the same item adds none, while a double click on
// a new item gives one selection and one activation.
TEST_F(TLists, SingleSelectionClicksAndActivation)
{
    ui_view *view = list(1);
    ASSERT_NE(view, nullptr);
    drain();
    EXPECT_TRUE(selection(view).empty()) << "a new list selects nothing";
    EXPECT_EQ(uitlgc(context, view), 5);
    click_item(view, 2);
    EXPECT_EQ(selection(view), std::vector<int32_t>{2});
    EXPECT_EQ(heard_of(UIEV_TLIST_SELECTION).size(), 1u);
    click_item(view, 2);
    EXPECT_EQ(heard_of(UIEV_TLIST_SELECTION).size(), 1u) << "the same item again reports nothing";
    click_item(view, 3, WIN_LBUTTONDBLCLK);
    ASSERT_EQ(heard_of(UIEV_TLIST_ACTIVATED).size(), 1u);
    EXPECT_EQ(heard_of(UIEV_TLIST_ACTIVATED)[0].value, 3u);
    EXPECT_EQ(heard_of(UIEV_TLIST_SELECTION).size(), 2u);

    // The keyboard part starts from item 3, which the double click left selected; that is why a
    // single Down must give 4.
    ASSERT_EQ(uifst(context, view), 0);
    drain();
    events.clear();
    press_key(40);   // Down: the next item
    EXPECT_EQ(selection(view), std::vector<int32_t>{4});
    press_key(13, 13);   // Enter activates the selected item
    ASSERT_EQ(heard_of(UIEV_TLIST_ACTIVATED).size(), 1u);
    EXPECT_EQ(heard_of(UIEV_TLIST_ACTIVATED)[0].value, 4u);

    set_mode(view, 1);
    // Up would move the selection from item 4 to 3 in event mode 0. The list has the focus, so it
    // is the mode alone that holds the selection still.
    press_key(38);
    EXPECT_EQ(selection(view), std::vector<int32_t>{4}) << "in event mode 1 the keyboard changes nothing";

    ui_string got{};
    EXPECT_EQ(uitlgi(context, view, 1, &got), 0);
    EXPECT_EQ(std::string(got.text, size_t(got.length)), "Bravo");
    // The text returned by uitlgi is handed to the caller, who gives it back through this call
    // once it has been copied or compared.
    uizutStringFreeClient(context, &got);
    EXPECT_EQ(uitlgi(context, view, 9, &got), 17) << "an index the list does not have";
    ui_tlist_attrs style{};
    // The selection style belongs to creation. Setting it later is answered with status 4, even
    // when the value would be no change.
    style.mask = UITLA_SELECTSTYLE;
    EXPECT_EQ(uitls(context, view, &style), 4);
}

// Covers extended selection: which clicks count as changes, which item a double click activates
// when several are selected, and then the calls that select, deselect, insert and delete without
// the mouse.
TEST_F(TLists, ExtendedSelectionTracksTheChangedItem)
{
    ui_view *view = list(2);
    ASSERT_NE(view, nullptr);
    drain();
    click_item(view, 1);
    EXPECT_EQ(heard_of(UIEV_TLIST_SELECTION).size(), 1u);
    click_item(view, 1);
    EXPECT_EQ(heard_of(UIEV_TLIST_SELECTION).size(), 1u) << "clicking the only selected item reports nothing";
    // The key is pressed directly and released after the click. press_key would let Control go
    // again at once and the click would replace the selection in place of adding to it.
    win_key_input(WIN_KEYDOWN, 17, 0);   // Control held: one more item
    click_item(view, 3, WIN_LBUTTONDBLCLK);
    win_key_input(WIN_KEYUP, 17, 0);
    drain();
    EXPECT_EQ(selection(view), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(heard_of(UIEV_TLIST_SELECTION).size(), 2u);
    ASSERT_EQ(heard_of(UIEV_TLIST_ACTIVATED).size(), 1u);
    EXPECT_EQ(heard_of(UIEV_TLIST_ACTIVATED)[0].value, 3u) << "the changed item is the one activated";

    int32_t all[] = {0, 1, 2, 3, 4};
    ui_tlist_attrs set{};
    set.mask = UITLA_SELECTIONS;
    set.selectioncnt = 5;
    set.selections = all;
    ASSERT_EQ(uitls(context, view, &set), 0);
    EXPECT_EQ(selection(view).size(), 5u);
    EXPECT_EQ(uitlds(context, view, 2), 0);
    EXPECT_EQ(selection(view), (std::vector<int32_t>{0, 1, 3, 4}));
    EXPECT_EQ(uitlda(context, view), 0);
    EXPECT_TRUE(selection(view).empty());
    ui_string added = text("Foxtrot");
    // Index 5 is one past the last of the five items, so the new item goes to the end. The
    // deletion that follows takes two items from index 0, and of the six that leaves Charlie,
    // Delta, Echo and Foxtrot.
    EXPECT_EQ(uitlin(context, view, 5, &added), 0);
    EXPECT_EQ(uitldl(context, view, 0, 2), 0);
    EXPECT_EQ(uitlgc(context, view), 4);
    ui_tlist_attrs items{};
    items.mask = UITLA_ITEMS;
    ASSERT_EQ(uitlg(context, view, &items), 0);
    ASSERT_EQ(items.itemcnt, 4);
    EXPECT_EQ(std::string(items.items[0].text, size_t(items.items[0].length)), "Charlie");
    EXPECT_EQ(std::string(items.items[3].text, size_t(items.items[3].length)), "Foxtrot");
    uitlf(context, &items);
}

// The answer is a whole number of lines. A proposal between two counts is rounded down for the
// minimum and up for the preferred height, with one line as the least: for lines of 15 pixels a
// proposal of 37 gives 30 and 45, and one of 7 gives 15 and 30. No proposal asks for all five
// items.
TEST_F(TLists, SizeQueryCountsWholeLines)
{
    ui_view *view = list(1, 100);
    ASSERT_NE(view, nullptr);
    int line = int(win_send(view->system, WIN_LB_GETITEMHEIGHT, 0, 0));
    struct {
        int proposed, minimum, preferred;
    } cases[] = {{0, 5 * line, 5 * line},
                 {int16_t(2 * line + line / 2), 2 * line, 3 * line},
                 {int16_t(line / 2), line, 2 * line},
                 {int16_t(3 * line), 3 * line, 3 * line}};
    // The list has its border in use: the query proposes and answers outer sizes.
    int16_t border = int16_t(2 * win_system_metric(WIN_METRIC_BORDER));
    for (const auto &c : cases) {
        // A proposal of 0 means none and must stay 0; adding the border to it would turn it into a
        // real and very small proposal.
        ui_size_request query{0, int16_t(c.proposed ? c.proposed + border : 0), {}};
        ASSERT_EQ(uivwgr(context, view, &query), 0);
        EXPECT_EQ(query.answer[1] - border, c.minimum) << "proposed " << c.proposed;
        EXPECT_EQ(query.answer[3] - border, c.preferred) << "proposed " << c.proposed;
    }
}

// A match moves the focus, and it is also pressed when no other control shares the letter. The
// first search finds the check box alone, the second finds two buttons with the same letter and so
// only moves the focus to the first of them.
TEST_F(Controls, MnemonicFocusesAndPressesTheOnlyMatchingButton)
{
    ui_view *start = push_button("Start", 0, 0, 0);
    ui_view *keep = check_box(0, 30);
    ui_view *open_a = push_button("&Open", 0, 0, 60);
    ui_view *open_b = push_button("O&ther", 0, 0, 90);
    // Sets the mnemonic as an attribute of the view. It is this letter that makes the second
    // button a match for O, although the ampersand in its label stands before another letter.
    auto mnemonic = [&](ui_view *view, char c) {
        ui_view_attrs attrs{};
        attrs.mask = 0x100;
        attrs.mnemonic = c;
        ASSERT_EQ(uivws(context, view, &attrs), 0);
    };
    mnemonic(keep, 'K');
    mnemonic(open_a, 'O');
    mnemonic(open_b, 'O');
    ASSERT_EQ(uifst(context, start), 0);
    drain();
    events.clear();
    // The search is given a small letter and the mnemonic was set as a capital, so the comparison
    // must ignore case.
    EXPECT_EQ(uiznvzFindMnemonic(context, root, 0, 'k'), 1);
    drain();
    EXPECT_EQ(root->focus, keep);
    ASSERT_EQ(heard_of(UIEV_CHECKBOX_CHANGED).size(), 1u) << "the only match is pressed";
    EXPECT_EQ(uiznvzFindMnemonic(context, root, 0, 'o'), 1);
    drain();
    EXPECT_EQ(root->focus, open_a);
    EXPECT_TRUE(heard_of(UIEV_BUTTON_PRESSED).empty()) << "two buttons share the mnemonic: focus only";

    ui_label_attrs label{};
    label.mask = UILBA_LABEL;
    label.label = text("Name");
    ui_view_attrs at = shown_at(10, 120, 60, 20);
    ui_view *name = uilbc(context, panel, &at, &label);
    ASSERT_EQ(uifst(context, name), 0);
    EXPECT_EQ(uiznvzFindMnemonic(context, root, 0, 'k'), 0) << "a label is no start of a mnemonic search";
}

// Pixels as the screen shows them, read back through ImageMagick from a PNG of the window.
TEST_F(Controls, ControlsPaintWhatTheyHold)
{
    ui_view *box = check_box(1, 0);
    ui_checkbox_attrs value{};
    value.mask = UICBA_VALUE;
    value.value = 1;
    ASSERT_EQ(uicbs(context, box, &value), 0);
    ui_view *indeterminate = check_box(1, 25);
    value.value = 2;
    ASSERT_EQ(uicbs(context, indeterminate, &value), 0);
    ASSERT_NE(push_button("OK", 1, 0, 50), nullptr);
    ui_label_attrs label_attrs{};
    label_attrs.mask = UILBA_LABEL;
    label_attrs.label = text("Label");
    ui_view_attrs label_view = shown_at(10, 90, 100, 20);
    // Background and foreground count only with their mask bits. They are set to black with white
    // text, the reverse of an ordinary label, so that a label ignoring its own colours would show.
    label_view.mask |= 0x8000;
    label_view.background = gui::application(context)->black_index;
    label_view.mask |= 0x4000;
    label_view.foreground = gui::application(context)->white_index;
    ui_view *label = uilbc(context, panel, &label_view, &label_attrs);
    ASSERT_NE(label, nullptr);
    ui_scrollbar_attrs bar_attrs{};
    bar_attrs.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE;
    bar_attrs.thumbsize = 20;
    // The range defaults to 0 to 100, so a value of 80 with a thumb of 20 stands at the very end.
    // The track has 68 pixels between the two arrows, which puts the thumb from about y 70 to 84;
    // the sample at 75 hits it and the one at 30 hits the empty track.
    bar_attrs.thumbvalue = 80;
    ui_view_attrs bar_view = shown_at(200, 0, 16, 100);
    ASSERT_NE(uisbc(context, panel, &bar_view, &bar_attrs), nullptr);
    ui_string items[] = {text("One"), text("Two"), text("Three")};
    int32_t second[] = {1};
    ui_tlist_attrs list_attrs{};
    list_attrs.mask = UITLA_ITEMS | UITLA_SELECTIONS;
    list_attrs.itemcnt = 3;
    list_attrs.items = items;
    list_attrs.selectioncnt = 1;
    list_attrs.selections = second;
    ui_view_attrs list_view = shown_at(230, 0, 80, 100);
    ui_view *list = uitlc(context, panel, &list_view, &list_attrs);
    ASSERT_NE(list, nullptr);
    int row = int(win_send(list->system, WIN_LB_GETITEMHEIGHT, 0, 0));
    drain();

    TemporaryFolder folder("controls-pixels");
    std::string path = folder.str() + "/window.png";
    ASSERT_EQ(win_dc_write_png(win_window_raster(root->system), path.c_str()), 0);
    auto pixels = read_png(path, "320x200+0+0");
    // Looks a pixel up with the map's index operator, which adds a missing entry as 0 and so
    // returns black. A coordinate outside the cropped area would pass a check for black without
    // having been painted, so keep the samples within 320 by 200.
    auto at = [&](int x, int y) { return pixels[{x, y}]; };
    // The check box at (10, 0), 20 high: its 13-pixel box at (10, 3); a cross when checked,
    // grey inside when indeterminate.
    EXPECT_EQ(at(10, 3), 0x000000u) << "box frame";
    // The box is 13 pixels wide and starts at (10, 3), so its middle is 6 further in each
    // direction, at (16, 9). The indeterminate box is sampled at the same point 25 pixels lower.
    EXPECT_EQ(at(16, 9), 0x000000u) << "the cross's centre";
    EXPECT_EQ(at(12, 9), 0xFFFFFFu) << "box inside";
    EXPECT_EQ(at(16, 25 + 9), 0x808080u) << "indeterminate box";
    // The default push button at (10, 50): a double frame around the face.
    EXPECT_EQ(at(10, 50), 0x000000u);
    EXPECT_EQ(at(11, 51), 0x000000u);
    EXPECT_EQ(at(13, 53), 0xC0C0C0u);
    // The scroll bar at (200, 0): the thumb at the bottom of the track, the track above it.
    EXPECT_EQ(at(207, 30), 0xE0E0E0u) << "track";
    EXPECT_EQ(at(207, 75), 0xC0C0C0u) << "thumb";
    // The list: white, with the selected second item highlighted.
    EXPECT_EQ(at(300, row / 2), 0xFFFFFFu);
    EXPECT_EQ(at(300, row + row / 2), 0x000080u) << "the selected item";
    EXPECT_EQ(at(300, 3 * row + 2), 0xFFFFFFu);
    // The label: its own background with text of the foreground colour on it.
    int text_pixels = 0, background = 0;
    // The label covers 100 by 20 pixels, 2000 in all. Each pixel is counted either as black
    // background or as text, so the two limits below together ask for a mostly black area with
    // some lighter letters in it.
    for (int x = 10; x < 110; ++x)
        for (int y = 90; y < 110; ++y) {
            uint32_t p = at(x, y);
            text_pixels += p != 0x000000u;
            background += p == 0x000000u;
        }
    EXPECT_GT(background, 1500);
    EXPECT_GT(text_pixels, 20) << "the label's text";
}


// ---- Text fields --------------------------------------------------------------------------

class Fields : public Controls {
protected:
    // A view without a font of its own is drawn in the application's default one; measurements
    // have to use the same choice.
    ui_font *ctl_font(ui_view *view)
    {
        return view->font ? static_cast<ui_font *>(view->font) : gui::default_font(context);
    }

    // The values in more count only when their bits are in extra_mask, because the mask is
    // replaced and not merged: 0x10 goes with maxlen, 0x100 with secure, 0x400 with casefold. A
    // null value leaves the text out of the request, while an empty string asks for an empty text.
    ui_view *field(const char *value = nullptr, uint32_t extra_mask = 0, ui_field_attrs more = {}, int y = 0)
    {
        ui_field_attrs attrs = more;
        attrs.mask = extra_mask;
        if (value) {
            attrs.mask |= UIFIA_VALUE;
            attrs.value = text(value);
        }
        ui_view_attrs view = shown_at(10, y, 150, 24);
        ui_view *made = uific(context, panel, &view, &attrs);
        EXPECT_NE(made, nullptr);
        drain();
        return made;
    }

    std::string value_of(ui_view *view)
    {
        ui_field_attrs got{};
        got.mask = UIFIA_VALUE;
        EXPECT_EQ(uifig(context, view, &got), 0);
        // The text is copied by its length, not up to a zero, and before uifif ends the read.
        std::string value(got.value.text, size_t(got.value.length));
        uifif(context, &got);
        return value;
    }

    // The pair is a half-open range of characters: (0, 3) covers the first three, and two equal
    // numbers are a caret with nothing selected.
    std::pair<int32_t, int32_t> selection_of(ui_view *view)
    {
        ui_field_attrs got{};
        got.mask = UIFIA_SELECTION;
        EXPECT_EQ(uifig(context, view, &got), 0);
        return {got.fselect, got.lselect};
    }

    // Sends each character as its own key with its own loop run, so every one can be heard as a
    // separate change. Small letters use the key code of the capital and pass the small letter as
    // the character.
    void type(const char *typed)
    {
        for (const char *c = typed; *c; ++c) {
            uint32_t key = (*c >= 'a' && *c <= 'z') ? uint32_t(*c - 'a' + 'A') : uint32_t(uint8_t(*c));
            press_key(key, uint8_t(*c));
        }
    }
};

// Fields of an application started in a language of the UTF-8 character set.
class Utf8Fields : public Fields {
protected:
    // The language has to be in place before the base class runs, as it reads the language when it
    // starts the application.
    void SetUp() override
    {
        language = "AMERICAN_AMERICA.UTF8";
        Fields::SetUp();
    }
};

// Makes a field with neither view nor field attributes and reads back what the toolkit chose. The
// read first passes its mask through uifiu, which leaves 0x15FF, so the same request also shows
// which attributes can be read.
TEST_F(Fields, ANewFieldHasTheDefaults)
{
    ui_view *made = uific(context, panel, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    ui_field_attrs got{};
    got.mask = UIFIA_ALIGNMENT | UIFIA_CWIDTH | UIFIA_CURSORPOS | UIFIA_EDITABLE | UIFIA_MAXLEN | UIFIA_VALUE |
               UIFIA_SELECTION | UIFIA_ALWAYSHOME | UIFIA_SECURE | UIFIA_AUTOSKIP | UIFIA_CASEFOLD |
               UIFIA_TYPEOVERMODE | UIFIA_RENDERED;
    uifiu(context, &got.mask);
    EXPECT_EQ(got.mask, 0x15FFu);
    ASSERT_EQ(uifig(context, made, &got), 0);
    EXPECT_EQ(got.alignment, 3);
    EXPECT_EQ(got.cwidth, 20);
    EXPECT_EQ(got.editable, 1);
    EXPECT_EQ(got.maxlen, 0);
    EXPECT_EQ(got.alwayshome, 1);
    EXPECT_EQ(got.secure, 0);
    EXPECT_EQ(got.casefold, 3);
    EXPECT_EQ(got.value.length, 0);
    uifif(context, &got);
    EXPECT_GT(made->width, 20 * 5) << "twenty characters wide";
    drain();
    // Asks again after the loop has run. The 20 from creation is gone by then, and the figure is
    // worked out from the present width: a field 200 wide with a border of 1 and a widest
    // character of 16 holds (200 - 2 - 13) / 16, which is 11.
    got.mask = UIFIA_CWIDTH;
    ASSERT_EQ(uifig(context, made, &got), 0);
    int16_t height = 0, leading = 0, widest = 0, average = 0;
    uifnzTextMetrics(context, ctl_font(made), &height, &leading, &widest, &average);
    EXPECT_EQ(got.cwidth, (made->width - 2 * made->border_width - 13) / widest)
        << "once resized, the width in characters is what the widest character allows";
    EXPECT_EQ(uivwd(context, made), 0);
}

// The length rules of a set: each row starts from a field holding "abcdefgh".
TEST_F(Fields, MaximumLengthsAreCheckedBeforeAnythingChanges)
{
    struct row {
        uint32_t mask;
        int32_t maxlen;
        const char *value;
        int status;
        int32_t stored_max;
        const char *text;
    } rows[] = {
        {0x10, 5, nullptr, 7, 0, "abcdefgh"},
        {0x10 | 0x20, 10, "ABCDEFGH", 0, 10, "ABCDEFGH"},
        {0x10 | 0x20, 3, "ABCD", 7, 0, "abcdefgh"},
        {0x10, 40000, nullptr, 0, 32768, "abcdefgh"},
        {0x10, 0, nullptr, 0, 0, "abcdefgh"},
    };
    for (const row &r : rows) {
        // Each row gets a fresh field, so that a limit accepted in one row cannot influence the
        // next.
        ui_view *made = field("abcdefgh");
        ui_field_attrs set{};
        set.mask = r.mask;
        set.maxlen = r.maxlen;
        if (r.value)
            set.value = text(r.value);
        EXPECT_EQ(uifis(context, made, &set), r.status) << r.mask << " " << r.maxlen;
        ui_field_attrs got{};
        got.mask = UIFIA_MAXLEN;
        ASSERT_EQ(uifig(context, made, &got), 0);
        EXPECT_EQ(got.maxlen, r.stored_max);
        EXPECT_EQ(value_of(made), r.text);
        EXPECT_EQ(uivwd(context, made), 0);
        drain();
    }
    ui_field_attrs four{};
    four.maxlen = 4;
    // The limit of 4 comes from creation here. The set that follows names only a text, so it has
    // to be checked against the stored limit.
    ui_view *limited = field("abc", 0x10, four);
    ui_field_attrs longer{};
    longer.mask = UIFIA_VALUE;
    longer.value = text("abcde");
    EXPECT_EQ(uifis(context, limited, &longer), 7) << "a value beyond the stored maximum";
    ui_field_attrs refused{};
    refused.mask = UIFIA_SECURE;
    EXPECT_EQ(uifis(context, limited, &refused), 4) << "secure is for creation only";
    refused.mask = UIFIA_CASEFOLD;
    EXPECT_EQ(uifis(context, limited, &refused), 4) << "casefold is for creation only";
}

// uifire replaces the characters from start up to but not including end; equal numbers insert. In
// \"abcd\" the range 2 to 2 with \"xy\" gives \"abxycd\", and 0 to 6 then replaces all of it. A
// range that is reversed, negative or beyond the text is answered with 17.
TEST_F(Fields, ReplacingARangeChangesTheTextWithoutAnEvent)
{
    ui_view *made = field("abcd");
    events.clear();
    ui_string xy = text("xy");
    EXPECT_EQ(uifire(context, made, 2, 2, &xy), 0);
    EXPECT_EQ(value_of(made), "abxycd");
    ui_string one = text("Q");
    EXPECT_EQ(uifire(context, made, 0, 6, &one), 0);
    EXPECT_EQ(value_of(made), "Q");
    struct bad {
        int32_t start, end;
    } bads[] = {{0, 5}, {-1, 0}, {1, 0}, {0, -1}};
    for (const bad &b : bads)
        EXPECT_EQ(uifire(context, made, b.start, b.end, &xy), 17) << b.start << ".." << b.end;
    ui_field_attrs limit{};
    limit.mask = UIFIA_MAXLEN;
    // The field holds \"Q\" at this point. Two more characters would make three and are refused,
    // and the single \"z\" that follows just fits.
    limit.maxlen = 2;
    ASSERT_EQ(uifis(context, made, &limit), 0);
    EXPECT_EQ(uifire(context, made, 1, 1, &xy), 17) << "beyond the maximum length";
    ui_string zero_ended{const_cast<char *>("z"), -1, 0};
    EXPECT_EQ(uifire(context, made, 1, 1, &zero_ended), 0);
    EXPECT_EQ(value_of(made), "Qz");
    ui_field_attrs set{};
    set.mask = UIFIA_VALUE;
    set.value = text("ab");
    ASSERT_EQ(uifis(context, made, &set), 0);
    drain();
    EXPECT_TRUE(heard_of(UIEV_FIELD_CHANGED).empty()) << "the toolkit's own changes are no user's";
    // uifino queues the change event by itself. The count of one afterwards is the whole total,
    // because none of the replacements and sets before it was reported.
    EXPECT_EQ(uifino(context, made), 0);
    drain();
    EXPECT_EQ(heard_of(UIEV_FIELD_CHANGED).size(), 1u);
}

// Typing into a field: entered by the keyboard the whole text is selected, so the first
// character replaces it; every typed character and Backspace is a change the application hears.
TEST_F(Fields, TypingChangesTheTextAndIsHeard)
{
    ui_view *made = field("old");
    ASSERT_EQ(uifst(context, made), 0);
    drain();
    EXPECT_EQ(selection_of(made), std::make_pair(0, 3)) << "always-home selects everything";
    events.clear();
    // The three letters and the Backspace after them are four changes. The first letter replaces
    // the selected \"old\" and still counts as one.
    type("new");
    EXPECT_EQ(value_of(made), "new");
    press_key(8, 8);
    EXPECT_EQ(value_of(made), "ne");
    EXPECT_EQ(heard_of(UIEV_FIELD_CHANGED).size(), 4u);
    EXPECT_EQ(heard_of(UIEV_FIELD_CHANGED)[0].view, made);

    ui_field_attrs fixed{};
    fixed.mask = UIFIA_EDITABLE;
    fixed.editable = 0;
    ASSERT_EQ(uifis(context, made, &fixed), 0);
    events.clear();
    type("x");
    EXPECT_EQ(value_of(made), "ne") << "not editable";
    EXPECT_TRUE(heard_of(UIEV_FIELD_CHANGED).empty());
}

// Each rule gets a field of its own, placed 30 pixels below the last. Folding and the limit are
// tried with typed keys, because both have to work on what the user enters and not only on a text
// given by a set.
TEST_F(Fields, CaseFoldingSecrecyAndTheLimitApplyToWhatIsTyped)
{
    ui_field_attrs upper{};
    upper.casefold = 1;
    ui_view *shouting = field(nullptr, 0x400, upper);
    ASSERT_EQ(uifst(context, shouting), 0);
    drain();
    type("abc");
    EXPECT_EQ(value_of(shouting), "ABC");

    ui_field_attrs limited{};
    limited.maxlen = 2;
    // No text is given at creation, so the limit of 2 leaves room for exactly the first two of the
    // three letters typed.
    ui_view *short_one = field(nullptr, 0x10, limited, 30);
    ASSERT_EQ(uifst(context, short_one), 0);
    drain();
    type("abc");
    EXPECT_EQ(value_of(short_one), "ab") << "the third character finds no room";

    ui_field_attrs secret{};
    secret.secure = 1;
    secret.alignment = 2;
    ui_view *password = field("pw", 0x100 | 0x1, secret, 60);
    ui_field_attrs got{};
    got.mask = UIFIA_SECURE | UIFIA_ALIGNMENT;
    ASSERT_EQ(uifig(context, password, &got), 0);
    // Secrecy was asked for with 1 and is reported as 2, so a comparison with the value given at
    // creation would fail.
    EXPECT_EQ(got.secure, 2);
    EXPECT_EQ(got.alignment, 3) << "a secure field given an alignment is aligned to the leading edge";
    EXPECT_NE(win_get_style(password->system) & WIN_ES_PASSWORD, 0u);
}

// Always-home: leaving and entering by the keyboard selects the whole text again; entering by a
// click leaves the caret where the click put it. Without it the selection is kept.
TEST_F(Fields, AlwaysHomeSelectsTheWholeTextOnKeyboardEntryOnly)
{
    ui_view *first = field("hello world");
    ui_view *second = field("other", 0, {}, 40);
    ASSERT_EQ(uifst(context, first), 0);
    drain();
    // Takes the selection away that the keyboard entry made. Without this step the next entry
    // could not show that the whole text is selected anew.
    press_key(0x24);   // home: the caret to the start
    EXPECT_EQ(selection_of(first), std::make_pair(0, 0));
    ASSERT_EQ(uifst(context, second), 0);
    drain();
    ASSERT_EQ(uifst(context, first), 0);
    drain();
    EXPECT_EQ(selection_of(first), std::make_pair(0, 11)) << "keyboard entry";
    ASSERT_EQ(uifst(context, second), 0);
    drain();
    // The same field is entered by a press two pixels from its left edge, so the caret lands
    // before the first letter and nothing is selected. The keyboard entry after it shows that the
    // click has not switched the behaviour off.
    click(first, 2, 10);
    EXPECT_EQ(selection_of(first), std::make_pair(0, 0)) << "the click's caret at the start";
    ASSERT_EQ(uifst(context, second), 0);
    drain();
    ASSERT_EQ(uifst(context, first), 0);
    drain();
    EXPECT_EQ(selection_of(first), std::make_pair(0, 11)) << "keyboard entry again";

    ui_field_attrs keep{};
    // Turns always-home off and sets a selection in one call. The range 2 to 4 then has to survive
    // a trip of the focus to the other field and back.
    keep.mask = UIFIA_ALWAYSHOME | UIFIA_SELECTION;
    keep.alwayshome = 0;
    keep.fselect = 2;
    keep.lselect = 4;
    ASSERT_EQ(uifis(context, first, &keep), 0);
    ASSERT_EQ(uifst(context, second), 0);
    drain();
    ASSERT_EQ(uifst(context, first), 0);
    drain();
    EXPECT_EQ(selection_of(first), std::make_pair(2, 4)) << "without always-home the selection stays";
}

// Cut and Paste are sent as events, as a menu command would send them, and straight to the field,
// so the texts can be read without a loop run. Neither field has been given the focus. Both the
// field that loses text and the one that gains it report a change.
TEST_F(Fields, CutAndPasteGoThroughTheClipboard)
{
    ui_view *from = field("cut me");
    ui_view *to = field("", 0, {}, 40);
    ui_field_attrs range{};
    range.mask = UIFIA_SELECTION;
    range.fselect = 0;
    range.lselect = 3;
    ASSERT_EQ(uifis(context, from, &range), 0);
    events.clear();
    ui_event cut{};
    cut.word[0] = UIEV_EDIT_CUT;
    cut.word[1] = reinterpret_cast<uintptr_t>(from);
    uiedvw(context, from, &cut);
    EXPECT_EQ(value_of(from), " me");
    ui_event paste{};
    paste.word[0] = UIEV_EDIT_PASTE;
    paste.word[1] = reinterpret_cast<uintptr_t>(to);
    uiedvw(context, to, &paste);
    EXPECT_EQ(value_of(to), "cut");
    drain();
    EXPECT_EQ(heard_of(UIEV_FIELD_CHANGED).size(), 2u);
}

// A field with the focus in the active window owns its selection and takes Paste: a named
// request for the toolkit's text form gets the selected characters, read in pieces; any other
// form is refused.
TEST_F(Fields, TheFocusedFieldAnswersANamedTextRequestWithItsSelection)
{
    ui_window *dialog = uiwnzCreateDialog(context, "Owner", 200, 100);
    ASSERT_NE(dialog, nullptr);
    ui_view_attrs place = shown_at(10, 10, 150, 24);
    ui_field_attrs attrs{};
    attrs.mask = UIFIA_VALUE;
    attrs.value = text("hello world");
    ui_view *owner = uific(context, uiwnzContentView(dialog), &place, &attrs);
    ASSERT_NE(owner, nullptr);
    // The dialog's content has to be shown before the field can be given the focus; owning the
    // selection in turn depends on that focus.
    uivwmp(context, uiwnzContentView(dialog));
    ASSERT_EQ(uifst(context, owner), 0);
    drain();
    ui_field_attrs range{};
    range.mask = UIFIA_SELECTION;
    range.fselect = 0;
    range.lselect = 5;
    ASSERT_EQ(uifis(context, owner, &range), 0);
    EXPECT_EQ(uiseow(context, dialog), owner);
    EXPECT_EQ(uitgow(context, dialog), owner) << "an editable field takes Paste";

    ui_string form = text("quendal_text");
    ASSERT_EQ(uiserb(context, &form), 0);
    char buffer[16] = {};
    uint32_t length = 0;
    // The buffer is too small on purpose. Three bytes are returned, and the next read, with room
    // for all, gives \"hello\" from its beginning, so a short read does not use up the start of
    // the text.
    ASSERT_EQ(uiserf(context, buffer, 3, &length), 0);
    EXPECT_EQ(std::string(buffer, length), "hel");
    ASSERT_EQ(uiserf(context, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, length), "hello");
    // Closes the request that uiserb opened. The later request for another form is refused with 1
    // and so has nothing to close.
    EXPECT_EQ(uisere(context), 0);
    ui_string other = text("quendal_image");
    EXPECT_EQ(uiserb(context, &other), 1) << "a form the field does not offer gets no answer";

    uiwnzCloseWindow(context, dialog);
    drain();
}

// Positions count characters of the session set: in UTF-8 a two-byte letter is one.
TEST_F(Utf8Fields, PositionsAndLengthsCountCharactersOfAMultiByteSet)
{
    ui_field_attrs limited{};
    limited.maxlen = 3;
    // The literal is split in two because b and c are hexadecimal digits and would otherwise
    // become part of the escape before them. The text is three characters in four bytes.
    ui_view *made = field("\xC3\xA4" "bc", 0x10, limited);
    ASSERT_NE(made, nullptr);
    ui_string x = text("x");
    EXPECT_EQ(uifire(context, made, 1, 2, &x), 0);
    EXPECT_EQ(value_of(made), "\xC3\xA4" "xc");
    // The text is full at three characters although a new x would be only one byte more. The limit
    // is compared with characters and not with bytes.
    EXPECT_EQ(uifire(context, made, 3, 3, &x), 17) << "three characters fill it";
    ui_field_attrs range{};
    range.mask = UIFIA_SELECTION;
    range.fselect = 1;
    range.lselect = 3;
    ASSERT_EQ(uifis(context, made, &range), 0);
    EXPECT_EQ(selection_of(made), std::make_pair(1, 3));
    int32_t from = 0, to = 0;
    // Asks the platform control for its own selection, which it counts in bytes. Characters 1 to 3
    // become bytes 2 to 4, since the first letter takes two.
    win_send(made->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
    EXPECT_EQ(from, 2) << "the control's byte offset after the two-byte letter";
    EXPECT_EQ(to, 4);
}

// A paste into a field is held to its maximum in characters: in UTF-8 the control's byte limit
// would let two-byte letters past it.
TEST_F(Utf8Fields, PasteStopsAtTheMaximumInCharacters)
{
    ui_field_attrs limited{};
    limited.maxlen = 3;
    ui_view *made = field("a", 0x10, limited);
    ASSERT_NE(made, nullptr);
    ui_field_attrs caret{};
    caret.mask = UIFIA_SELECTION;
    // Puts the caret after the \"a\" with nothing selected, so the paste adds to the text and
    // replaces none of it.
    caret.fselect = caret.lselect = 1;
    ASSERT_EQ(uifis(context, made, &caret), 0);
    // Four letters of two bytes each. With one character already in the field and a maximum of
    // three, the first two fit and the other two are dropped whole.
    const char *letters = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";
    ASSERT_TRUE(win_clipboard_open());
    win_clipboard_empty();
    // The length passed includes the closing zero, as a text on the clipboard is expected to be
    // zero-ended.
    win_clipboard_set(WIN_CF_TEXT, letters, std::strlen(letters) + 1);
    win_clipboard_close();
    drain();
    events.clear();
    ui_event paste{};
    paste.word[0] = UIEV_EDIT_PASTE;
    paste.word[1] = reinterpret_cast<uintptr_t>(made);
    uiedvw(context, made, &paste);
    drain();
    EXPECT_EQ(value_of(made), "a\xC3\xA4\xC3\xB6");
    EXPECT_EQ(heard_of(UIEV_FIELD_CHANGED).size(), 1u);
}

// Typing into a full field of a multi-byte set adds nothing: the control's byte limit leaves
// room that the field's length in characters does not have.
TEST_F(Utf8Fields, TypingStopsAtTheMaximumInCharacters)
{
    ui_field_attrs limited{};
    limited.maxlen = 3;
    ui_view *made = field("a\xC3\xA4", 0x10, limited);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(uifst(context, made), 0);
    drain();
    // Entering the field selected all of its text. Moving to the end drops that selection;
    // otherwise the first letter would replace the text and the limit would not be reached.
    press_key(0x23);   // end
    press_key('B', 'b');
    EXPECT_EQ(value_of(made), "a\xC3\xA4" "b");
    press_key('C', 'c');
    // A letter outside ASCII is given by its character alone, with no key code. It is refused here
    // because the field is full, and goes in further down once Backspace has made room for it.
    press_key(0, 0xF6);
    EXPECT_EQ(value_of(made), "a\xC3\xA4" "b");
    press_key(8, 8);
    press_key(0, 0xF6);
    EXPECT_EQ(value_of(made), "a\xC3\xA4\xC3\xB6") << "a letter of two bytes goes in where there is room for it";
}

// A field as the screen shows it: dark text on white, asterisks for a secure one.
// A field the mouse is still selecting in ends its selection when the focus leaves it.
TEST_F(Fields, AFocusChangeEndsTheSelectionTheMouseIsMaking)
{
    ui_view *dragged = field("abcdefgh");
    ui_view *other = field("x", 0, {}, 40);
    win_mouse_input(dragged->system, WIN_LBUTTONDOWN, 2, 5);
    // The pointer moves far to the right with the button still down, and no release is sent. The
    // field therefore holds the mouse capture when the focus is taken away from it.
    win_mouse_input(dragged->system, WIN_MOUSEMOVE, 140, 5);
    drain();
    ASSERT_EQ(win_get_capture(), dragged->system);
    EXPECT_EQ(uifst(context, other), 0);
    drain();
    EXPECT_EQ(win_get_capture(), nullptr);
    EXPECT_EQ(win_get_focus(), other->system);
    EXPECT_EQ(selection_of(dragged), (std::pair<int32_t, int32_t>{0, 8}));
    // The pointer goes back to the start after the focus has left. If the field still followed the
    // mouse, the selection would shrink again.
    win_mouse_input(dragged->system, WIN_MOUSEMOVE, 2, 5);
    drain();
    EXPECT_EQ(selection_of(dragged), (std::pair<int32_t, int32_t>{0, 8}));
}

// Paints two fields with the same five letters, one of them secure, and compares how much ink each
// shows. Only a difference in the count is asked for, not particular shapes, so the check does not
// depend on the font.
TEST_F(Fields, FieldsPaintTheirText)
{
    field("Hello");
    ui_field_attrs secret{};
    secret.secure = 1;
    field("Hello", 0x100, secret, 40);
    drain();
    TemporaryFolder folder("field-pixels");
    std::string path = folder.str() + "/window.png";
    ASSERT_EQ(win_dc_write_png(win_window_raster(root->system), path.c_str()), 0);
    auto pixels = read_png(path, "320x200+0+0");
    // Counts black and white pixels inside the field's frame: the columns and rows start one pixel
    // in, which leaves 148 by 22, or 3256 pixels. More than 2000 of them have to be white, so a
    // field left unpainted or filled with grey fails before the ink is compared.
    auto dark_in = [&](int top) {
        int dark = 0, white = 0;
        for (int x = 11; x < 159; ++x)
            for (int y = top + 1; y < top + 23; ++y) {
                dark += pixels[{x, y}] == 0x000000u;
                white += pixels[{x, y}] == 0xFFFFFFu;
            }
        EXPECT_GT(white, 2000) << "a white field at " << top;
        return dark;
    };
    int plain = dark_in(0), hidden = dark_in(40);
    EXPECT_GT(plain, 20);
    EXPECT_GT(hidden, 10);
    EXPECT_NE(plain, hidden) << "the secure field shows asterisks, not the letters";
}


// ---- Pop lists ------------------------------------------------------------------------------

class PopLists : public Controls {
protected:
    std::vector<ui_string> names;

    // An attribute block with just the value index filled in. It takes effect only together with
    // mask bit 0x2 in the extra_mask of pop_list.
    static ui_poplist_attrs chosen(int32_t index)
    {
        ui_poplist_attrs attrs{};
        attrs.valueindex = index;
        return attrs;
    }

    // Items and style are always part of the request; what is passed in more counts only through
    // extra_mask. The list is 22 pixels high when closed, a figure the test of the dropped list
    // relies on through the view's height.
    ui_view *pop_list(int32_t style, std::vector<const char *> items, uint32_t extra_mask = 0,
                      ui_poplist_attrs more = {}, int y = 0)
    {
        names.clear();
        for (const char *item : items)
            names.push_back(text(item));
        ui_poplist_attrs attrs = more;
        attrs.mask = 0x1 | 0x4 | extra_mask;
        attrs.style = style;
        attrs.itemcnt = int32_t(names.size());
        attrs.items = names.data();
        ui_view_attrs view = shown_at(10, y, 120, 22);
        ui_view *made = uiplc(context, panel, &view, &attrs);
        EXPECT_NE(made, nullptr);
        drain();
        return made;
    }

    int32_t value_of(ui_view *view)
    {
        ui_poplist_attrs got{};
        got.mask = UIPLA_VALUEINDEX;
        EXPECT_EQ(uiplg(context, view, &got), 0);
        return got.valueindex;
    }

    // The event word is unsigned. Turning it into a signed number lets a test compare with -1, the
    // value for a text that is no item.
    std::vector<intptr_t> announced()
    {
        std::vector<intptr_t> values;
        for (const heard &h : heard_of(UIEV_POPLIST_VALUE))
            values.push_back(intptr_t(h.value));
        return values;
    }

    std::string item_text(ui_view *view, int32_t index)
    {
        ui_string got{};
        EXPECT_EQ(uiplgi(context, view, index, &got), 0);
        // An item text may come back with a null pointer; a string must not be built from that, so
        // it becomes an empty one.
        std::string result = got.text ? std::string(got.text, size_t(got.length)) : std::string();
        uizutStringFreeClient(context, &got);
        return result;
    }
};

// Giving a pop list with its list dropped the focus leaves the platform's focus where it is,
// which keeps the list open.
TEST_F(PopLists, ADroppedListKeepsThePlatformFocusWhereItIs)
{
    ui_view *first = pop_list(0, {"one", "two"});
    ui_view *dropped = pop_list(0, {"three", "four"}, 0, {}, 40);
    EXPECT_EQ(uifst(context, first), 0);
    drain();
    ASSERT_EQ(win_get_focus(), first->system);
    // Opens the list by a message to the control, without a click, so the focus stays with the
    // first list. The toolkit's focus then moves to the dropped list, while the platform's remains
    // where it is until the list is closed and the focus is set again.
    win_send(dropped->system, WIN_CB_SHOWDROPDOWN, 1, 0);
    EXPECT_EQ(uifst(context, dropped), 0);
    drain();
    EXPECT_EQ(uifso(context, dropped->window), dropped);
    EXPECT_EQ(win_get_focus(), first->system);
    EXPECT_NE(win_send(dropped->system, WIN_CB_GETDROPPEDSTATE, 0, 0), 0);
    win_send(dropped->system, WIN_CB_SHOWDROPDOWN, 0, 0);
    EXPECT_EQ(uifst(context, dropped), 0);
    EXPECT_EQ(win_get_focus(), dropped->system) << "a closed list takes the focus";
}

// Runs the same sets on both styles and expects different answers in two places. After an index
// past the end the plain list reports 0 and the edit style -1, though the control has nothing
// selected in both; and asking for item -1 is refused with 8 by the plain list but gives the user
// item in the other.
TEST_F(PopLists, ItemsAndValuesAsSetAndGot)
{
    for (int32_t style : {0, 1}) {
        ui_view *list = pop_list(style, {"red", "green", "blue"});
        EXPECT_EQ(value_of(list), 0) << "item 0 shown, style " << style;
        EXPECT_EQ(uiplgc(context, list), 3);
        ui_poplist_attrs set{};
        set.mask = UIPLA_VALUEINDEX;
        set.valueindex = -2;
        set.valueindex = 2;
        ASSERT_EQ(uipls(context, list, &set), 0);
        EXPECT_EQ(value_of(list), 2);
        set.valueindex = -2;
        ASSERT_EQ(uipls(context, list, &set), 0);
        EXPECT_EQ(value_of(list), 0) << "a negative index other than -1 shows item 0";
        set.valueindex = 7;
        ASSERT_EQ(uipls(context, list, &set), 0);
        EXPECT_EQ(value_of(list), style == 0 ? 0 : -1) << "past the last item nothing is selected";
        EXPECT_EQ(win_send(list->system, WIN_CB_GETCURSEL, 0, 0), -1);
        EXPECT_EQ(item_text(list, 1), "green");
        ui_string none{};
        EXPECT_EQ(uiplgi(context, list, 3, &none), 17);
        EXPECT_EQ(uiplgi(context, list, -1, &none), style == 0 ? 8 : 0);
        uizutStringFreeClient(context, &none);

        ui_poplist_attrs got{};
        got.mask = UIPLA_ITEMS | UIPLA_VALUEINDEX | UIPLA_STYLE | UIPLA_EDITABLE | UIPLA_USERITEM;
        ASSERT_EQ(uiplg(context, list, &got), 0);
        ASSERT_EQ(got.itemcnt, 3);
        EXPECT_EQ(std::string(got.items[2].text, size_t(got.items[2].length)), "blue");
        EXPECT_EQ(got.style, style);
        EXPECT_EQ(got.editable, style);
        uiplf(context, &got);
        EXPECT_EQ(uivwd(context, list), 0);
        drain();
    }
    ui_view *plain = pop_list(0, {"a"});
    // Each row is one attribute a plain list does not take after its creation: the style is
    // answered with 4, the next two bits with 7, and an index of -1, which would stand for a user
    // item, with 8.
    struct refusal {
        uint32_t mask;
        int32_t valueindex;
        int status;
    } refusals[] = {{0x4, 0, 4}, {0x8, 0, 7}, {0x10, 0, 7}, {0x2, -1, 8}};
    for (const refusal &r : refusals) {
        ui_poplist_attrs set{};
        set.mask = r.mask;
        set.valueindex = r.valueindex;
        EXPECT_EQ(uipls(context, plain, &set), r.status) << r.mask;
    }
    ui_view *edit = pop_list(1, {"a"}, 0, {}, 30);
    ui_poplist_attrs both{};
    // An index and a user item contradict each other, so the call is refused. The user item alone
    // is then accepted and turns the value into -1.
    both.mask = UIPLA_VALUEINDEX | UIPLA_USERITEM;
    both.valueindex = 0;
    both.useritem = text("typed");
    EXPECT_EQ(uipls(context, edit, &both), 7) << "a user item with an item index";
    both.mask = UIPLA_USERITEM;
    ASSERT_EQ(uipls(context, edit, &both), 0);
    EXPECT_EQ(value_of(edit), -1);
    ui_poplist_attrs user{};
    user.mask = UIPLA_USERITEM;
    ASSERT_EQ(uiplg(context, edit, &user), 0);
    EXPECT_EQ(std::string(user.useritem.text, size_t(user.useritem.length)), "typed");
    uiplf(context, &user);
    EXPECT_TRUE(heard_of(UIEV_POPLIST_VALUE).empty()) << "no set announces";
    EXPECT_EQ(uiplno(context, edit), 0);
    drain();
    EXPECT_EQ(announced(), std::vector<intptr_t>{-1}) << "uiplno announces even an unchanged value";
}

// The dropped list is ten rows at most and one at least, below the closed field: the box's
// window reaches over it while it is open, and is the field alone once closed.
TEST_F(PopLists, TheDroppedListIsOneToTenRowsHigh)
{
    std::vector<const char *> eleven = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};
    struct row {
        std::vector<const char *> items;
        int rows;
    } rows[] = {{eleven, 10}, {{"one", "two", "three"}, 3}, {{}, 1}};
    for (const row &r : rows) {
        ui_view *list = pop_list(0, r.items);
        int row_height = int(win_send(list->system, WIN_CB_GETITEMHEIGHT, 0, 0));
        int height = 0, field = 0;
        win_send(list->system, WIN_CB_SHOWDROPDOWN, 1, 0);
        win_get_rect(list->system, nullptr, nullptr, nullptr, &height);
        win_send(list->system, WIN_CB_SHOWDROPDOWN, 0, 0);
        win_get_rect(list->system, nullptr, nullptr, nullptr, &field);
        // The closed field is at least as high as a row plus 6, or as the view if that is more.
        // With rows of 15, a border of 1 and the view at 22, three items open to 3 * 15 + 2 + 22 =
        // 69 pixels.
        int closed = std::max(row_height + 6, int(list->height));
        EXPECT_EQ(height, r.rows * row_height + 2 * win_system_metric(WIN_METRIC_BORDER) + closed)
            << r.items.size() << " items";
        // Asked for the height of item -1, the control answers with the height of its closed field
        // and not that of a row.
        EXPECT_EQ(field, int(win_send(list->system, WIN_CB_GETITEMHEIGHT, uintptr_t(-1), 0))) << r.items.size() << " items";
        EXPECT_EQ(uivwd(context, list), 0);
        drain();
    }
}

// The selection belongs to the item, not to its number. From a, b, c, d with c selected, an
// insertion before it moves the index from 2 to 3, one after it changes nothing, and deleting two
// items from the front brings it to 1. Only deleting c itself sends the list back to item 0.
TEST_F(PopLists, InsertingAndDeletingKeepTheSelectedItem)
{
    ui_view *list = pop_list(0, {"a", "b", "c", "d"}, 0x2, chosen(2));
    EXPECT_EQ(item_text(list, value_of(list)), "c");
    ui_string x = text("x");
    ASSERT_EQ(uiplin(context, list, 1, &x), 0);
    EXPECT_EQ(value_of(list), 3);
    EXPECT_EQ(item_text(list, 3), "c");
    ASSERT_EQ(uiplin(context, list, 4, &x), 0);
    EXPECT_EQ(value_of(list), 3) << "an item after the selected one";
    ASSERT_EQ(uipldl(context, list, 0, 2), 0);
    EXPECT_EQ(value_of(list), 1);
    EXPECT_EQ(item_text(list, 1), "c");
    EXPECT_EQ(uiplin(context, list, -1, &x), 17);
    EXPECT_EQ(uipldl(context, list, -1, 1), 17);
    ASSERT_EQ(uipldl(context, list, 1, 1), 0);
    EXPECT_EQ(value_of(list), 0) << "the selected item deleted: item 0";
    EXPECT_TRUE(heard_of(UIEV_POPLIST_VALUE).empty());
}

// Picking with the mouse and the keys: the choice is announced once the list closes.
TEST_F(PopLists, ChoicesOfTheUserAreAnnounced)
{
    ui_view *list = pop_list(0, {"red", "green", "blue"});
    ui_view *other = pop_list(0, {"x"}, 0, {}, 60);
    // The focus has to start somewhere else, because the first click on the list must be one that
    // also brings the focus. The same is arranged again before the last pair of clicks.
    ASSERT_EQ(uifst(context, other), 0);
    drain();
    events.clear();
    click(list, 5, 5);   // opens the list; it had no focus: the activation waits for it to close
    EXPECT_EQ(win_send(list->system, WIN_CB_GETDROPPEDSTATE, 0, 0), 1);
    int row = int(win_send(list->system, WIN_CB_GETITEMHEIGHT, 0, 0));
    int field = int(win_send(list->system, WIN_CB_GETITEMHEIGHT, uintptr_t(-1), 0));
    // The rows start below the closed field and one pixel of border. Two whole rows and half of
    // one more give the middle of the third item, \"blue\", whose index is 2.
    click(list, 5, field + 1 + 2 * row + row / 2);
    EXPECT_EQ(win_send(list->system, WIN_CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(announced(), std::vector<intptr_t>{2});
    EXPECT_TRUE(heard_of(UIEV_POPLIST_ACTIVATED).empty()) << "the click changed the value";

    events.clear();
    press_key(40);   // Down opens a closed list
    EXPECT_EQ(win_send(list->system, WIN_CB_GETDROPPEDSTATE, 0, 0), 1);
    // Two steps up from item 2 reach item 0. The list is still open, so the choice is not
    // announced until Enter closes it.
    press_key(38);
    press_key(38);
    EXPECT_TRUE(announced().empty()) << "nothing while the list is open";
    press_key(13, 13);
    EXPECT_EQ(win_send(list->system, WIN_CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(announced(), std::vector<intptr_t>{0});
    EXPECT_TRUE(heard_of(UIEV_KEY).empty()) << "keys the list takes never reach the application";

    ASSERT_EQ(uifst(context, other), 0);
    drain();
    events.clear();
    click(list, 5, 5);   // opened by a click that brought the focus, closed with no change
    click(list, 5, 5);
    EXPECT_EQ(heard_of(UIEV_POPLIST_ACTIVATED).size(), 1u);
    EXPECT_TRUE(announced().empty());
}

// The edit style: typing an item's text announces it; typing on until nothing matches
// announces -1 and the user item.
TEST_F(PopLists, TypingAnItemsTextAnnouncesItAndMoreTheUserItem)
{
    ui_view *list = pop_list(1, {"red", "green"}, 0x2, chosen(-1));
    ASSERT_EQ(value_of(list), -1);
    ASSERT_EQ(uifst(context, list), 0);
    drain();
    events.clear();
    for (char c : std::string("green"))
        press_key(uint32_t(c - 'a' + 'A'), uint8_t(c));
    EXPECT_EQ(announced(), std::vector<intptr_t>{1});
    EXPECT_EQ(value_of(list), 1);
    events.clear();
    press_key('S', 's');
    EXPECT_EQ(announced(), std::vector<intptr_t>{-1});
    EXPECT_EQ(heard_of(UIEV_POPLIST_USER_ITEM).size(), 1u);
    ui_string user{};
    ASSERT_EQ(uiplgi(context, list, -1, &user), 0);
    EXPECT_EQ(std::string(user.text, size_t(user.length)), "greens");
    uizutStringFreeClient(context, &user);
}

// The edit style's field is the combo box's edit child: it holds the platform's focus and
// names the pop list; in event mode 1 it selects nothing and a click does not activate it.
TEST_F(PopLists, TheEditChildHoldsTheFocusAndOnlyShowsItsTextInEventModeOne)
{
    ui_view *list = pop_list(1, {"red", "green"}, 0x2, chosen(-1));
    win_window *edit = win_first_child(list->system);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(win_get_proc(edit), uiplzComboEditProc);
    ASSERT_EQ(uifst(context, list), 0);
    drain();
    EXPECT_EQ(win_get_focus(), edit) << "the box hands the focus to its field";
    EXPECT_EQ(uifso(context, list->window), list);

    set_mode(list, 1);
    // Sent to the edit window in event mode 1, where a selection is not taken. The reading after
    // it starts from -1 in both variables, so the two zeros are answers and not leftovers.
    win_send(edit, WIN_EM_SETSEL, 1, 3);
    int32_t from = -1, to = -1;
    win_send(edit, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);
    EXPECT_EQ(win_send(edit, WIN_MOUSEACTIVATE, 0, 0), WIN_MA_NOACTIVATE);
    set_mode(list, 0);
    EXPECT_NE(win_send(edit, WIN_MOUSEACTIVATE, 0, 0), WIN_MA_NOACTIVATE);
}

// As the screen shows it: the chosen item in a white field, and with the list open its row
// highlighted below.
TEST_F(PopLists, APopListPaintsItsFieldAndOpenList)
{
    ui_view *list = pop_list(0, {"one", "two"}, 0x2, chosen(1));
    // The list is opened before the picture is taken, because the second half of the checks looks
    // at rows that exist only while it is dropped.
    ASSERT_EQ(win_send(list->system, WIN_CB_SHOWDROPDOWN, 1, 0), 1);
    drain();
    TemporaryFolder folder("poplist-pixels");
    std::string path = folder.str() + "/window.png";
    ASSERT_EQ(win_dc_write_png(win_window_raster(root->system), path.c_str()), 0);
    auto pixels = read_png(path, "320x200+0+0");
    int field = int(win_send(list->system, WIN_CB_GETITEMHEIGHT, uintptr_t(-1), 0));
    int row = int(win_send(list->system, WIN_CB_GETITEMHEIGHT, 0, 0));
    int dark = 0;
    // Counts ink inside the field's frame and stops well left of the drop button, so that the
    // arrow on the button does not count as text.
    for (int x = 12; x < 100; ++x)
        for (int y = 1; y < field - 1; ++y)
            dark += pixels[{x, y}] == 0x000000u;
    EXPECT_GT(dark, 10) << "the chosen item's text";
    EXPECT_EQ((pixels[{12, 2}]), 0xFFFFFFu) << "the white field";
    EXPECT_EQ((pixels[{10 + 120 - 3, field / 2}]), 0xC0C0C0u) << "the drop button";
    EXPECT_EQ((pixels[{100, field + 1 + row / 2}]), 0xFFFFFFu) << "the first row";
    // The rows are sampled at x 100, right of the short item texts. The list starts one pixel
    // under the field, so the middle of the second row lies one and a half rows further down.
    EXPECT_EQ((pixels[{100, field + 1 + row + row / 2}]), 0x000080u) << "the chosen second row";
}


// ---- Text edits ---------------------------------------------------------------------------

class TextEdits : public Controls {
protected:
    // As with the fields, the values in more count only through extra_mask: 0x10 goes with the
    // maximum length and 0x200 with the wrap style.
    ui_view *edit(const char *value, int height = 60, uint32_t extra_mask = 0, ui_tedit_attrs more = {})
    {
        ui_tedit_attrs attrs = more;
        attrs.mask = extra_mask;
        if (value) {
            attrs.mask |= UITEA_VALUE;
            attrs.value = text(value);
        }
        ui_view_attrs view = shown_at(10, 0, 160, height);
        ui_view *made = uitec(context, panel, &view, &attrs);
        EXPECT_NE(made, nullptr);
        drain();
        return made;
    }

    std::string value_of(ui_view *view)
    {
        ui_tedit_attrs got{};
        got.mask = UITEA_VALUE;
        EXPECT_EQ(uiteg(context, view, &got), 0);
        std::string value(got.value.text, size_t(got.value.length));
        uitef(context, &got);
        return value;
    }

    ui_view *vertical_bar(ui_view *scrollee)
    {
        ui_scrollbar_attrs attrs{};
        attrs.mask = UISBA_SCROLLEE;
        attrs.scrollee = scrollee;
        ui_view_attrs view = shown_at(180, 0, 16, 60);
        ui_view *bar = uisbc(context, panel, &view, &attrs);
        EXPECT_NE(bar, nullptr);
        drain();
        return bar;
    }

    ui_scrollbar_attrs bar_state(ui_view *bar)
    {
        ui_scrollbar_attrs got{};
        got.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE;
        EXPECT_EQ(uisbg(context, bar, &got), 0);
        return got;
    }
};

// A line too long for the edit wraps after its last word that fits (style 3), after its last
// character that fits (style 2), or not at all (style 1); the wrapping is the control's way of
// showing the text and never part of its value.
TEST_F(TextEdits, WrapStylesBreakLongLinesTheirOwnWay)
{
    const std::string word = "Supercalifragilisticexpialidociouslyextraordinarily";
    const std::string sample = "a " + word + "\nshort";
    struct shown {
        intptr_t lines, second_line;
    };
    // Makes an edit in one wrap style, checks that the text reads back unwrapped, and returns the
    // line count with the offset of the second line. The edit is destroyed each time because all
    // of them share one place.
    auto wrapped = [&](int32_t style) {
        ui_tedit_attrs more{};
        more.wrapstyle = style;
        ui_view *made = edit(sample.c_str(), 60, 0x200, more);
        EXPECT_EQ(value_of(made), sample) << style;
        shown s{win_send(made->system, WIN_EM_GETLINECOUNT, 0, 0), win_send(made->system, WIN_EM_LINEINDEX, 1, 0)};
        EXPECT_EQ(uivwd(context, made), 0);
        return s;
    };
    shown none = wrapped(1), any = wrapped(2), words = wrapped(3);
    EXPECT_EQ(none.lines, 2);
    // The offset is the control's, which stores a line break as two characters: two for \"a \",
    // the long word, and two for the break.
    EXPECT_EQ(none.second_line, intptr_t(2 + word.size() + 2)) << "the second line is the one after the break";
    EXPECT_EQ(words.second_line, 2) << "the long word starts a line of its own";
    EXPECT_GT(words.lines, 3) << "and, wider than the edit, is broken where it stops fitting";
    EXPECT_GT(any.second_line, 2) << "any character may end a line";
    EXPECT_LE(any.lines, words.lines);
}

// A paste that would overfill an edit with a maximum length puts in what fits, as the user's
// change; one that fits, or an edit without a maximum, pastes it all.
TEST_F(TextEdits, PasteStopsAtTheMaximumLength)
{
    const struct {
        const char *value, *clipboard;
        int32_t maximum, from, to;
        const char *after;
        size_t changes;
    } cases[] = {
        {"abcdef", "0123456789", 10, 2, 3, "ab01234def", 1},
        {"abcdef", "0123456789", 0, 2, 3, "ab0123456789def", 1},
        {"abcdef", "0123", 10, 6, 6, "abcdef0123", 1},
        {"abcdef", "0123", 6, 6, 6, "abcdef", 0},
        {"abc", "x\r\ny\r\nz", 6, 3, 3, "abcx\ny", 1},
    };
    for (const auto &c : cases) {
        ui_tedit_attrs more{};
        more.maxlen = c.maximum;
        ui_view *made = edit(c.value, 60, 0x10, more);
        // Sets the range the paste replaces. It is also what tells the second row from the third:
        // equal numbers are a caret and remove nothing.
        ui_tedit_attrs range{};
        range.mask = UITEA_SELECTION;
        range.fselect = c.from;
        range.lselect = c.to;
        ASSERT_EQ(uites(context, made, &range), 0);
        ASSERT_TRUE(win_clipboard_open());
        win_clipboard_empty();
        win_clipboard_set(WIN_CF_TEXT, c.clipboard, std::strlen(c.clipboard) + 1);
        win_clipboard_close();
        drain();
        events.clear();
        ui_event paste{};
        paste.word[0] = UIEV_EDIT_PASTE;
        paste.word[1] = reinterpret_cast<uintptr_t>(made);
        uiedvw(context, made, &paste);
        drain();
        EXPECT_EQ(value_of(made), c.after) << c.clipboard << " into " << c.maximum;
        EXPECT_EQ(heard_of(UIEV_TEDIT_CHANGED).size(), c.changes) << c.clipboard << " into " << c.maximum;
        EXPECT_EQ(uivwd(context, made), 0);
    }
}

// An edit that scrolls sideways tells its horizontal bar the longest line as the range, its
// width in characters as the thumb, and the caret's column as the value.
TEST_F(TextEdits, AHorizontalBarFollowsTheLongestLineAndTheCaret)
{
    ui_tedit_attrs more{};
    more.wrapstyle = 1;
    ui_view *made = edit("short\nrather a much longer line", 60, 0x200, more);
    ui_scrollbar_attrs attrs{};
    attrs.mask = UISBA_HORIZONTAL | UISBA_SCROLLEE;
    attrs.horizontal = 1;
    attrs.scrollee = made;
    ui_view_attrs view = shown_at(10, 70, 160, 16);
    ui_view *bar = uisbc(context, panel, &view, &attrs);
    ASSERT_NE(bar, nullptr);
    drain();
    ui_tedit_attrs size{};
    size.mask = UITEA_CWIDTH;
    ASSERT_EQ(uiteg(context, made, &size), 0);
    ASSERT_GT(size.cwidth, 0);
    ASSERT_LT(size.cwidth, 25) << "the long line is wider than the edit";
    ui_scrollbar_attrs got = bar_state(bar);
    EXPECT_EQ(got.maximum, 25);
    EXPECT_EQ(got.thumbsize, size.cwidth);

    // the column of the caret in its line, until the thumb reaches the range's end
    const struct {
        int32_t at, column;
    } carets[] = {{0, 0}, {4, 4}, {6, 0}, {9, 3}, {31, 25}};
    for (const auto &c : carets) {
        ui_tedit_attrs caret{};
        caret.mask = UITEA_SELECTION;
        caret.fselect = caret.lselect = c.at;
        ASSERT_EQ(uites(context, made, &caret), 0);
        // The bar's value cannot pass the range less the thumb, so carets far to the right all
        // give the same value. The bar is read without a loop run: it follows the set at once.
        EXPECT_EQ(bar_state(bar).thumbvalue, std::min(c.column, 25 - size.cwidth)) << c.at;
    }

    ui_tedit_attrs value{};
    value.mask = UITEA_VALUE;
    // A new text with shorter lines must shrink the range as well: the longest line is now
    // \"three\". The thumb is cut to 5 when the edit is wider than that.
    value.value = text("one\ntwo\nthree");
    ASSERT_EQ(uites(context, made, &value), 0);
    got = bar_state(bar);
    EXPECT_EQ(got.maximum, 5);
    EXPECT_EQ(got.thumbsize, std::min(size.cwidth, 5));
    EXPECT_EQ(uivwd(context, made), 0);
    drain();
    ui_scrollbar_attrs scrollee{};
    scrollee.mask = UISBA_SCROLLEE;
    ASSERT_EQ(uisbg(context, bar, &scrollee), 0);
    EXPECT_EQ(scrollee.scrollee, nullptr);
}

// The application sees one character for a line break and the control stores two. The test
// compares both texts, then checks that positions, lengths and the limit all use the application's
// count.
TEST_F(TextEdits, LinesAreLfOutsideAndCrLfInside)
{
    ui_view *made = edit("first\nsecond");
    EXPECT_STREQ(win_get_text(made->system), "first\r\nsecond");
    EXPECT_EQ(value_of(made), "first\nsecond");
    ui_tedit_attrs got{};
    got.mask = UITEA_ALIGNMENT | UITEA_CWIDTH | UITEA_CURSORPOS | UITEA_EDITABLE | UITEA_MAXLEN | UITEA_VALUE |
               UITEA_SELECTION | UITEA_ALWAYSHOME | UITEA_CHEIGHT | UITEA_WRAPSTYLE | UITEA_CASEFOLD |
               UITEA_TYPEOVERMODE;
    ASSERT_EQ(uiteg(context, made, &got), 0);
    EXPECT_EQ(got.alignment, 3);
    EXPECT_EQ(got.cwidth > 0, true);
    EXPECT_EQ(got.editable, 1);
    EXPECT_EQ(got.alwayshome, 1);
    EXPECT_EQ(got.wrapstyle, 3);
    EXPECT_EQ(got.casefold, 3);
    EXPECT_EQ(got.typeovermode, 0);
    uitef(context, &got);
    // the line break counts one: characters 5..7 are the break and "se"
    ui_tedit_attrs range{};
    range.mask = UITEA_SELECTION;
    range.fselect = 5;
    range.lselect = 8;
    ASSERT_EQ(uites(context, made, &range), 0);
    got = {};
    got.mask = UITEA_SELECTION;
    ASSERT_EQ(uiteg(context, made, &got), 0);
    EXPECT_EQ(got.fselect, 5);
    EXPECT_EQ(got.lselect, 8);
    // The end lies before the start. Such a range is accepted with status 0 and then has no
    // effect, so the earlier 5 to 8 is read back.
    range.fselect = 3;
    range.lselect = 1;
    ASSERT_EQ(uites(context, made, &range), 0);
    ASSERT_EQ(uiteg(context, made, &got), 0);
    EXPECT_EQ(std::make_pair(got.fselect, got.lselect), std::make_pair(5, 8)) << "lselect < fselect is ignored";

    ui_tedit_attrs refused{};
    refused.mask = UITEA_WRAPSTYLE;
    EXPECT_EQ(uites(context, made, &refused), 4);
    refused.mask = UITEA_CASEFOLD;
    EXPECT_EQ(uites(context, made, &refused), 4);
    ui_tedit_attrs limit{};
    limit.mask = UITEA_MAXLEN;
    // More than an edit can be limited to. The call succeeds and the limit is cut to 65534.
    limit.maxlen = 70000;
    ASSERT_EQ(uites(context, made, &limit), 0);
    ASSERT_EQ(uiteg(context, made, &limit), 0);
    EXPECT_EQ(limit.maxlen, 65534);
    limit.maxlen = 11;
    EXPECT_EQ(uites(context, made, &limit), 7) << "twelve characters, the break counting one";
    limit.maxlen = 12;
    EXPECT_EQ(uites(context, made, &limit), 0);
}

// Past the first 64 KiB of a text, a replaced range is replaced where it is: the 16-bit offsets
// of the edit-control positions are not what selects it.
TEST_F(TextEdits, ARangeBeyondTheFirst64KiBIsReplacedWhereItIs)
{
    std::string big;
    for (int i = 0; i < 7000; ++i)
        big += "line " + std::to_string(100000 + i) + "\n";
    big += "TAIL";
    ASSERT_GT(big.size(), 0x10000u);
    ui_view *made = edit(big.c_str(), 60);
    const int32_t tail = int32_t(big.size()) - 4;
    ui_string head = text("HEAD");
    ASSERT_EQ(uitere(context, made, tail, tail + 4, &head), 0);
    std::string wanted = big.substr(0, big.size() - 4) + "HEAD";
    EXPECT_EQ(value_of(made), wanted);
    ui_string none = text("");
    ASSERT_EQ(uitere(context, made, 70000, 70012, &none), 0);
    // The same twelve characters are taken out of the expected text, which uses single breaks. The
    // range starts within a line and so contains exactly one of them.
    wanted.erase(70000, 12);
    EXPECT_EQ(value_of(made), wanted) << "line breaks before the range count one character each";
}

// A replaced range with a line break grows the line count the attached bar shows, queueing no
// change event; typing does queue it.
TEST_F(TextEdits, AnAttachedBarFollowsTheLines)
{
    ui_view *made = edit("one\ntwo", 60);
    ui_view *bar = vertical_bar(made);
    EXPECT_EQ(bar_state(bar).maximum, 2);
    events.clear();
    ui_string brk = text("\n");
    ASSERT_EQ(uitere(context, made, 5, 5, &brk), 0);
    drain();
    EXPECT_EQ(value_of(made), "one\nt\nwo");
    EXPECT_EQ(bar_state(bar).maximum, 3);
    EXPECT_TRUE(heard_of(UIEV_TEDIT_CHANGED).empty());
    // The text has eight characters by now, so an end of 9 is refused and the range is left alone.
    EXPECT_EQ(uitere(context, made, 4, 9, &brk), 17);

    ASSERT_EQ(uifst(context, made), 0);
    drain();
    press_key(0x23);   // end
    press_key(13, 13);
    press_key('X', 'x');
    EXPECT_EQ(value_of(made), "one\nt\nwo\nx");
    EXPECT_EQ(bar_state(bar).maximum, 4);
    EXPECT_EQ(heard_of(UIEV_TEDIT_CHANGED).size(), 2u);
    EXPECT_TRUE(heard_of(UIEV_KEY).empty());
    EXPECT_EQ(uivwd(context, made), 0);
    drain();
    ui_scrollbar_attrs scrollee{};
    scrollee.mask = UISBA_SCROLLEE;
    ASSERT_EQ(uisbg(context, bar, &scrollee), 0);
    EXPECT_EQ(scrollee.scrollee, nullptr) << "a destroyed edit lets its bar go";
}

// Scrolled down and left, an always-home edit goes back to its start with its bar.
TEST_F(TextEdits, LeavingAnAlwaysHomeEditGoesBackToTheStart)
{
    ui_view *made = edit("1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 40);
    ui_view *other = edit(nullptr, 30);
    ui_view *bar = vertical_bar(made);
    ASSERT_EQ(uifst(context, made), 0);
    drain();
    for (int i = 0; i < 9; ++i)
        press_key(40);
    EXPECT_GT(win_send(made->system, WIN_EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_GT(bar_state(bar).thumbvalue, 0);
    ASSERT_EQ(uifst(context, other), 0);
    drain();
    EXPECT_EQ(win_send(made->system, WIN_EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_EQ(bar_state(bar).thumbvalue, 0);
    ui_tedit_attrs got{};
    got.mask = UITEA_CURSORPOS;
    ASSERT_EQ(uiteg(context, made, &got), 0);
    EXPECT_EQ(got.cursorpos, 0);
}

// The line break counts one against the limit although the control stores two characters for it.
// \"a\", the break and \"b\" make three, so the C is dropped.
TEST_F(TextEdits, TypingStopsAtTheMaximumLength)
{
    ui_tedit_attrs limited{};
    limited.maxlen = 3;
    ui_view *made = edit("a", 60, 0x10, limited);
    ASSERT_EQ(uifst(context, made), 0);
    drain();
    press_key(0x23);
    press_key(13, 13);
    press_key('B', 'b');
    press_key('C', 'c');
    EXPECT_EQ(value_of(made), "a\nb") << "the break and one letter fill it";
}

// Recognises lines of text by the rows that contain ink. Rows 3, 4, 5, 17 and 18, for example,
// have one gap and so form two bands. The last check looks at the corner right of and below the
// text, which has to be white.
TEST_F(TextEdits, AnEditPaintsItsLines)
{
    edit("top line\nbottom line", 60);
    TemporaryFolder folder("tedit-pixels");
    std::string path = folder.str() + "/window.png";
    ASSERT_EQ(win_dc_write_png(win_window_raster(root->system), path.c_str()), 0);
    auto pixels = read_png(path, "320x200+0+0");
    std::vector<int> dark_rows;
    for (int y = 1; y < 59; ++y) {
        int dark = 0;
        for (int x = 11; x < 169; ++x)
            dark += pixels[{x, y}] == 0x000000u;
        if (dark > 0)
            dark_rows.push_back(y);
    }
    ASSERT_FALSE(dark_rows.empty());
    int bands = 1;
    for (size_t i = 1; i < dark_rows.size(); ++i)
        bands += dark_rows[i] > dark_rows[i - 1] + 1;
    EXPECT_EQ(bands, 2) << "two lines of text";
    EXPECT_EQ((pixels[{160, 50}]), 0xFFFFFFu);
}


// ---- Drawn views ------------------------------------------------------------------------------

class DrawnViews : public Controls {
protected:
    // The view scrolls by itself because autoscrolled is set, which is possible only here at
    // creation. What can be scrolled is the canvas size less the 100 by 80 that is visible.
    ui_view *canvas(int16_t canvas_width, int16_t canvas_height, int32_t slowdraw = 0)
    {
        ui_drawn_attrs attrs{};
        attrs.mask = UIDNA_AUTOSCROLLED | UIDNA_SLOWDRAW | UIDNA_CANVAS_SIZE;
        attrs.autoscrolled = 1;
        attrs.slowdraw = slowdraw;
        attrs.canvaswd = canvas_width;
        attrs.canvasht = canvas_height;
        ui_view_attrs view = shown_at(0, 0, 100, 80);
        ui_view *made = uidnc(context, panel, &view, &attrs);
        EXPECT_NE(made, nullptr);
        drain();
        return made;
    }

    ui_view *bar_for(ui_view *scrollee, bool horizontal)
    {
        ui_scrollbar_attrs attrs{};
        attrs.mask = UISBA_HORIZONTAL | UISBA_SCROLLEE;
        attrs.horizontal = horizontal ? 1 : 0;
        attrs.scrollee = scrollee;
        ui_view_attrs view = horizontal ? shown_at(0, 100, 100, 16) : shown_at(120, 0, 16, 80);
        ui_view *bar = uisbc(context, panel, &view, &attrs);
        EXPECT_NE(bar, nullptr);
        drain();
        return bar;
    }

    ui_scrollbar_attrs state_of(ui_view *bar)
    {
        ui_scrollbar_attrs got{};
        got.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE | UISBA_PAGEINCREMENT;
        EXPECT_EQ(uisbg(context, bar, &got), 0);
        return got;
    }

    // The scroll event a bar sends its scrollee.
    void scroll(ui_view *view, int vertical_or_horizontal, int value, int reason)
    {
        ui_event event{};
        event.word[0] = UIEV_SCROLL;
        event.word[1] = reinterpret_cast<uintptr_t>(view);
        event.word[2] = uintptr_t(vertical_or_horizontal);
        event.word[5] = uint16_t(value);
        event.word[7] = uintptr_t(reason);
        uiedvw(context, view, &event);
        drain();
    }
};

// uidnu leaves five attribute bits out of the eight asked for, and the same mask is then used to
// read them all. Setting both bars to null is accepted; a bar appears in the answer once a scroll
// bar has named this view as its scrollee.
TEST_F(DrawnViews, AttributesAndTheirRefusals)
{
    ui_view *made = canvas(300, 200);
    ui_drawn_attrs set{};
    set.mask = UIDNA_AUTOSCROLLED;
    set.autoscrolled = 0;
    EXPECT_EQ(uidns(context, made, &set), 4) << "autoscrolled is fixed at creation";
    set.mask = UIDNA_HORIZONTAL_BAR | UIDNA_VERTICAL_BAR;
    EXPECT_EQ(uidns(context, made, &set), 0);
    ui_drawn_attrs got{};
    got.mask = 0xFF;
    uidnu(context, &got.mask);
    EXPECT_EQ(got.mask, 0x1Fu);
    ASSERT_EQ(uidng(context, made, &got), 0);
    EXPECT_EQ(got.autoscrolled, 1);
    EXPECT_EQ(got.slowdraw, 0);
    EXPECT_EQ(got.canvaswd, 300);
    EXPECT_EQ(got.canvasht, 200);
    EXPECT_EQ(got.vertical_bar, nullptr);
    ui_view *bar = bar_for(made, false);
    ASSERT_EQ(uidng(context, made, &got), 0);
    EXPECT_EQ(got.vertical_bar, bar);
    uidnf(context, &got);
}

// The bars show the canvas against the visible size; a canvas smaller than the view gives a
// range of the visible size at value 0.
TEST_F(DrawnViews, BarsShowTheCanvasAgainstTheVisibleSize)
{
    ui_view *made = canvas(300, 200);
    ui_view *vertical = bar_for(made, false), *horizontal = bar_for(made, true);
    ui_scrollbar_attrs v = state_of(vertical), h = state_of(horizontal);
    EXPECT_EQ(v.maximum, 200);
    EXPECT_EQ(v.thumbsize, 80);
    EXPECT_EQ(v.pageincrement, 80);
    EXPECT_EQ(v.thumbvalue, 0);
    EXPECT_EQ(h.maximum, 300);
    EXPECT_EQ(h.thumbsize, 100);

    ui_drawn_attrs small{};
    small.mask = UIDNA_CANVAS_SIZE;
    small.canvaswd = 50;
    small.canvasht = 40;
    ASSERT_EQ(uidns(context, made, &small), 0);
    v = state_of(vertical);
    EXPECT_EQ(v.maximum, 80) << "the visible height";
    EXPECT_EQ(v.thumbvalue, 0);
}

// The origin is the negative of the scroll position. Shrinking the canvas from 200 to 150 leaves
// the position 120 beyond the new end, so the view moves back to 150 - 80 = 70 and the bar has to
// follow.
TEST_F(DrawnViews, MovingABarMovesTheOriginAndAShrunkCanvasEndsAtTheViewsEnd)
{
    ui_view *made = canvas(300, 200);
    ui_view *vertical = bar_for(made, false);
    scroll(made, 0, 120, UISB_RELEASED);
    EXPECT_EQ(made->origin_y, -120) << "scrolled to the end: 200 - 80";
    scroll(made, 1, 30, UISB_RELEASED);
    EXPECT_EQ(made->origin_x, -30);

    ui_drawn_attrs shrink{};
    shrink.mask = UIDNA_CANVAS_SIZE;
    shrink.canvaswd = 300;
    shrink.canvasht = 150;
    ASSERT_EQ(uidns(context, made, &shrink), 0);
    drain();
    EXPECT_EQ(made->origin_y, -70) << "the canvas's end meets the view's: 150 - 80";
    EXPECT_EQ(state_of(vertical).thumbvalue, 70);
    EXPECT_EQ(state_of(vertical).maximum, 150);
}

// With slowdraw on, a tracking scroll leaves the origin alone and goes to the application. The
// release moves the origin and is used up by the view, so the count of scroll events stays at one.
TEST_F(DrawnViews, SlowdrawWaitsForTheThumbsRelease)
{
    ui_view *made = canvas(100, 400, 1);
    bar_for(made, false);
    events.clear();
    scroll(made, 0, 50, UISB_TRACKING);
    EXPECT_EQ(made->origin_y, 0) << "still while the thumb is dragged";
    EXPECT_EQ(heard_of(UIEV_SCROLL).size(), 1u) << "the application hears the drag";
    scroll(made, 0, 50, UISB_RELEASED);
    EXPECT_EQ(made->origin_y, -50);
    EXPECT_EQ(heard_of(UIEV_SCROLL).size(), 1u) << "a scroll the view carries out is not passed on";
}

// The bar outlives the view it scrolls. It must no longer name that view afterwards, or the next
// movement of the bar would go to a destroyed one.
TEST_F(DrawnViews, ADestroyedCanvasLetsItsBarsGo)
{
    ui_view *made = canvas(300, 200);
    ui_view *bar = bar_for(made, false);
    EXPECT_EQ(uivwd(context, made), 0);
    drain();
    ui_scrollbar_attrs got{};
    got.mask = UISBA_SCROLLEE;
    ASSERT_EQ(uisbg(context, bar, &got), 0);
    EXPECT_EQ(got.scrollee, nullptr);
}


// ---- Scroll boxes -----------------------------------------------------------------------------

class ScrollBoxes : public Controls {
protected:
    struct box_rect {
        int x, y, width, height;
        bool operator==(const box_rect &o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    };

    static box_rect rect_of(const ui_view *view) { return {view->x, view->y, view->width, view->height}; }
};

// With no size given, the content is 100 by 100 and each bar adds 16 pixels at its side. A later
// content size lays everything out again: 200 by 50 puts the upright bar at x 200 with a height of
// 50.
TEST_F(ScrollBoxes, AContentAndTwoBarsLaidOutInTheBox)
{
    ui_view_attrs view = shown_at(0, 0, 0, 0);
    // Takes the size out of the request. Left in, it would ask for a box of 0 by 0.
    view.mask &= ~0x10u;
    ui_view *box = uisxc(context, panel, &view, nullptr);
    ASSERT_NE(box, nullptr);
    drain();
    ui_view *content = uisxgc(context, box), *vertical = uisxgv(context, box), *horizontal = uisxgh(context, box);
    ASSERT_NE(content, nullptr);
    ASSERT_NE(vertical, nullptr);
    ASSERT_NE(horizontal, nullptr);
    EXPECT_EQ(rect_of(content), (box_rect{0, 0, 100, 100})) << "a content of 100 by 100 by default";
    EXPECT_EQ(rect_of(vertical), (box_rect{100, 0, 16, 100}));
    EXPECT_EQ(rect_of(horizontal), (box_rect{0, 100, 100, 16}));
    ui_drawn_attrs drawn{};
    drawn.mask = UIDNA_AUTOSCROLLED | UIDNA_HORIZONTAL_BAR | UIDNA_VERTICAL_BAR;
    ASSERT_EQ(uidng(context, content, &drawn), 0);
    EXPECT_EQ(drawn.autoscrolled, 1);
    EXPECT_EQ(drawn.vertical_bar, vertical) << "the bars scroll the content";
    EXPECT_EQ(drawn.horizontal_bar, horizontal);
    ui_scrollbox_attrs got{};
    got.mask = UISXA_VSATYPE | UISXA_HSATYPE | UISXA_CONTENT_SIZE;
    ASSERT_EQ(uisxg(context, box, &got), 0);
    EXPECT_EQ(got.vsatype, 2);
    EXPECT_EQ(got.hsatype, 2);
    EXPECT_EQ(got.contentwd, 100);
    EXPECT_EQ(got.contentht, 100);

    ui_scrollbox_attrs set{};
    set.mask = UISXA_VSATYPE;
    EXPECT_EQ(uisxs(context, box, &set), 4);
    set.mask = UISXA_HLABEL | UISXA_VLABEL;
    EXPECT_EQ(uisxs(context, box, &set), 0) << "labels are accepted and ignored";
    set.mask = UISXA_CONTENT_SIZE;
    set.contentwd = 200;
    set.contentht = 50;
    EXPECT_EQ(uisxs(context, box, &set), 0);
    drain();
    EXPECT_EQ(rect_of(content), (box_rect{0, 0, 200, 50}));
    EXPECT_EQ(rect_of(vertical), (box_rect{200, 0, 16, 50}));
    uint32_t mask = 0x3F;
    uisxu(context, &mask);
    EXPECT_EQ(mask, 0xFu);
}

// The width is worked out as if both bars were there: 80 + 16 = 96. As the upright bar is switched
// off, its 16 pixels go to the content and the lower bar runs the whole width.
TEST_F(ScrollBoxes, WithoutAVerticalBarAndRightToLeft)
{
    ui_scrollbox_attrs attrs{};
    attrs.mask = UISXA_VSATYPE | UISXA_CONTENT_SIZE;
    attrs.vsatype = 1;
    attrs.contentwd = 80;
    attrs.contentht = 60;
    ui_view_attrs view = shown_at(0, 0, 0, 0);
    view.mask &= ~0x10u;
    ui_view *box = uisxc(context, panel, &view, &attrs);
    ASSERT_NE(box, nullptr);
    drain();
    EXPECT_EQ(uisxgv(context, box), nullptr);
    EXPECT_EQ(rect_of(uisxgc(context, box)), (box_rect{0, 0, 96, 60})) << "the bar's room counted, then given to the content";
    EXPECT_EQ(rect_of(uisxgh(context, box)), (box_rect{0, 60, 96, 16}));

    ui_view *both = uisxc(context, panel, &view, nullptr);
    ASSERT_NE(both, nullptr);
    // Allows right-to-left layout in the application before the box is given that reading order.
    // The upright bar then moves to the left edge, and the content and the lower bar start 16
    // pixels in.
    gui::application(context)->rtl_flags |= 0x1;
    ui_view_attrs order{};
    order.mask = 0x80000000u;
    order.mask2 = 0x2;
    order.reading_order = 2;
    ASSERT_EQ(uivws(context, both, &order), 0);
    drain();
    EXPECT_EQ(rect_of(uisxgv(context, both)), (box_rect{0, 0, 16, 100})) << "the bar on the left";
    EXPECT_EQ(rect_of(uisxgc(context, both)), (box_rect{16, 0, 100, 100}));
    EXPECT_EQ(rect_of(uisxgh(context, both)), (box_rect{16, 100, 100, 16}));
}

// uisxn announces both bars' positions to the content as scroll events of reason 8.
TEST_F(ScrollBoxes, PositionsAreResentToTheContent)
{
    ui_view_attrs content = shown_at(0, 0, 0, 0);
    // The content's request names a callback and its events but no size, as the box decides that.
    // The last part of the test adds a size of its own beside the box's content size, and the
    // creation has to fail.
    content.mask = 0x1 | 0x40000000;
    ui_scrollbox_attrs attrs{};
    attrs.mask = UISXA_CONTENTCLASS;
    attrs.contentclass = uidnvc();
    attrs.content = &content;
    ui_view_attrs view = shown_at(0, 0, 0, 0);
    view.mask &= ~0x10u;
    ui_view *box = uisxc(context, panel, &view, &attrs);
    ASSERT_NE(box, nullptr);
    drain();
    events.clear();
    ASSERT_EQ(uisxn(context, box), 0);
    drain();
    std::vector<heard> scrolls = heard_of(UIEV_SCROLL);
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls[0].view, uisxgc(context, box));
    EXPECT_EQ(scrolls[0].words[0], 0u) << "vertical first";
    EXPECT_EQ(scrolls[1].words[0], 1u);
    EXPECT_EQ(scrolls[0].words[5], uintptr_t(UISB_RELEASED));

    ui_view_attrs sized = content;
    sized.mask |= 0x10;
    attrs.mask |= UISXA_CONTENT_SIZE;
    attrs.content = &sized;
    EXPECT_EQ(uisxc(context, panel, &view, &attrs), nullptr) << "a content size of its own with the box's";
}

// A pixmap of the given size over a palette of the given colours (0xRRGGBB, in order).
ui_surface *memory_surface(ut_context *context, int16_t width, int16_t height, std::vector<uint32_t> rgbs,
                           ui_palette **palette)
{
    // Sized in full at the start, because the list below keeps pointers to its elements; letting
    // it grow inside the loop could move them.
    std::vector<ui_colour> colours(rgbs.size());
    std::vector<ui_colour *> list;
    for (size_t i = 0; i < rgbs.size(); ++i) {
        colours[i].mask = 0x2;
        // Widens 8 bits to 16 by repeating the byte: 0xFF * 257 is 0xFFFF and 0x80 * 257 is
        // 0x8080, so black and full intensity stay exact.
        colours[i].red = uint16_t((rgbs[i] >> 16 & 0xFF) * 257);
        colours[i].green = uint16_t((rgbs[i] >> 8 & 0xFF) * 257);
        colours[i].blue = uint16_t((rgbs[i] & 0xFF) * 257);
        list.push_back(&colours[i]);
    }
    ui_palette_request request{0x1, list.data(), int32_t(list.size())};
    *palette = uicpc(context, &request);
    if (!*palette)
        return nullptr;
    ui_pixmap_request pixmap{0x1 | 0x2, width, height, *palette, nullptr};
    return uipmc(context, &pixmap);
}

// Every field is filled with -7 beforehand, a number no real answer would hold. A field that still
// has it after the call has not been touched, which is how the test sees that only the requested
// bits are answered.
TEST_F(Controls, MemorySurfaceInformationFillsOnlyTheBitsAsked)
{
    ui_palette *palette = nullptr;
    ui_surface *pixmap = memory_surface(context, 40, 30, {0xFF0000, 0x0000FF}, &palette);
    ASSERT_NE(pixmap, nullptr);
    const int32_t untouched = -7;
    struct {
        uint32_t mask;
        int32_t type, width, height, x_resolution, colours;
    } cases[] = {
        {0x03, 3, 40, 30, untouched, untouched},
        {0x40, untouched, untouched, untouched, 96, untouched},
        {0x12, untouched, 40, 30, untouched, int32_t(int64_t(1) << std::min(win_display_depth(), 24))},
    };
    for (const auto &c : cases) {
        ui_surface_info info{c.mask, untouched, untouched, untouched, untouched, untouched, untouched,
                             untouched, untouched, untouched, untouched, untouched, untouched};
        ASSERT_EQ(uisfg(context, pixmap, &info), 0);
        EXPECT_EQ(info.type, c.type) << std::hex << c.mask;
        EXPECT_EQ(info.width, c.width) << std::hex << c.mask;
        EXPECT_EQ(info.height, c.height) << std::hex << c.mask;
        EXPECT_EQ(info.x_resolution, c.x_resolution) << std::hex << c.mask;
        EXPECT_EQ(info.y_resolution, c.x_resolution) << std::hex << c.mask;
        EXPECT_EQ(info.colours, c.colours) << std::hex << c.mask;
        EXPECT_EQ(info.colour_class, untouched) << std::hex << c.mask;
        EXPECT_EQ(info.red_bits, untouched) << std::hex << c.mask;
    }
    uipmd(context, pixmap);
    uicpd(context, palette);
}

// Two pixmaps with different palettes are drawn one after the other. Each has to take its colours
// from its own palette, and beginning on the second ends the drawing on the first without a call
// of its own.
TEST_F(Controls, MemorySurfaceDrawsInItsOwnPalette)
{
    ui_palette *one = nullptr, *two = nullptr;
    ui_surface *first = memory_surface(context, 12, 8, {0xFF0000, 0x0000FF}, &one);
    ui_surface *second = memory_surface(context, 12, 8, {0x00FF00, 0xFFFFFF}, &two);
    ASSERT_TRUE(first && second);

    // drawing starts in the first colour on the second
    ASSERT_EQ(uisfdb(context, first), 0);
    EXPECT_EQ(uigrgsu(context), first);
    int32_t foreground = uigrgf(context), background = uigrgb(context);
    ui_rect left{0, 0, 6, 8};
    uiofrt(context, &left);
    // The right half is drawn in the second colour by making the background colour the foreground
    // for one rectangle. The old foreground is put back before the switch to the other pixmap.
    uigrsf(context, background);
    ui_rect right{6, 0, 6, 8};
    uiofrt(context, &right);
    uigrsf(context, foreground);
    // beginning on another pixmap ends this one and takes up the other's palette
    ASSERT_EQ(uisfdb(context, second), 0);
    ui_rect all{0, 0, 12, 8};
    uiofrt(context, &all);
    // A single end is enough for both pixmaps, as starting the second had already ended the first.
    // No surface is current afterwards.
    ASSERT_EQ(uisfde(context), 0);
    EXPECT_EQ(uigrgsu(context), nullptr);

    TemporaryFolder folder("memory-surface");
    std::string path = folder.str() + "/first.png";
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(first), path.c_str()), 0);
    auto pixels = read_png(path);
    // 12 by 8 pixels make 96. Checking the count first makes sure that the loop below really looks
    // at the whole picture and not at an empty map.
    ASSERT_EQ(pixels.size(), 96u);
    for (const auto &[xy, rgb] : pixels)
        EXPECT_EQ(rgb, xy.first < 6 ? 0xFF0000u : 0x0000FFu) << xy.first << "," << xy.second;
    path = folder.str() + "/second.png";
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(second), path.c_str()), 0);
    pixels = read_png(path);
    ASSERT_EQ(pixels.size(), 96u);
    for (const auto &[xy, rgb] : pixels)
        EXPECT_EQ(rgb, 0x00FF00u) << xy.first << "," << xy.second;
    uipmd(context, first);
    uipmd(context, second);
    uicpd(context, one);
    uicpd(context, two);
}

// A text measures as it draws: the advance that drawing it moves by and the font's cell
// height, in the font selected into the device context; with none selected, nothing.
TEST_F(Controls, TextExtentIsTheAdvanceOfTheDrawnText)
{
    ui_application *app = gui::application(context);
    ui_font *font = gui::default_font(context);
    ASSERT_NE(font, nullptr);
    win_dc *dc = win_dc_create(300, 40);
    ASSERT_NE(dc, nullptr);
    // Starts at -1 so that the two zeros must have been written by the call. Without a font in the
    // device context there is nothing to measure with, and that is answered with zeros and not
    // with an old value.
    ui_text_size size{-1, -1};
    uitxzTextExtent(app, dc, "Label", 5, &size, 0);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);

    win_dc_select_font(dc, font->native);
    for (const char *sample : {"Label", "W i d e  and narrow il1", ""}) {
        size_t count = 0;
        const uint32_t *codes = gui::decode_text(context, sample, -1, &count);
        std::vector<uint32_t> copy(codes, codes + count);
        // Draws the text and keeps how far the drawing position moved; the measurement has to give
        // the same number. For the empty text the advance is 0, but the height is still that of
        // the font.
        int advance = win_dc_text_out(dc, font->native, 0, 30, copy.data(), copy.size(), 0);
        uitxzTextExtent(app, dc, sample, int32_t(std::strlen(sample)), &size, 0);
        EXPECT_EQ(size.cx, advance) << sample;
        EXPECT_EQ(size.cy, font->metrics.height) << sample;
    }

    // The right-to-left reading order is asked for only around the measurement.
    const uint8_t kept = app->rtl_flags;
    // Measures with the right-to-left reading order asked for, once with the application's flags
    // clear and once with both set. In either case the alignment of the device context must be the
    // 0x6 it had before.
    for (uint8_t flags : {uint8_t(0), uint8_t(0x3)}) {
        app->rtl_flags = flags;
        win_dc_set_text_align(dc, 0x6);
        uitxzTextExtent(app, dc, "Label", 5, &size, 1);
        EXPECT_EQ(win_dc_text_align(dc), 0x6u) << int(flags);
        EXPECT_GT(size.cx, 0);
    }
    // The flags belong to the application, which the fixture still uses when it shuts down.
    app->rtl_flags = kept;
    win_dc_destroy(dc);
}

// A drawn view prefers the size it has, border and all, and sized to its own answer it gives
// the same answer again.
TEST_F(Controls, DrawnViewAnswersTheSizeItHas)
{
    for (int bordered : {0, 1}) {
        ui_view_attrs attrs = shown_at(10, 10, 100, 50);
        attrs.mask |= 0x40000;
        attrs.bordered = bordered;
        ui_view *view = uidnc(context, panel, &attrs, nullptr);
        ASSERT_NE(view, nullptr);
        for (int round = 0; round < 2; ++round) {
            ui_size_request query{40, 0, {}};
            ASSERT_EQ(uivwgr(context, view, &query), 0);
            for (int i : {0, 2})
                EXPECT_EQ(query.answer[i], 100) << bordered << " " << round << " " << i;
            for (int i : {1, 3})
                EXPECT_EQ(query.answer[i], 50) << bordered << " " << round << " " << i;
            ui_view_attrs size{};
            size.mask = 0x10;
            size.width = query.answer[2];
            size.height = query.answer[3];
            ASSERT_EQ(uivws(context, view, &size), 0);
        }
        EXPECT_EQ(uivwd(context, view), 0);
    }
}

// ---- Frames over the controls ---------------------------------------------------------------

// What the toolkit draws over its controls' own frames, on a white panel, read back through
// ImageMagick: from version 4 in the frame paint, on older systems after the control's paint.
class Frames : public Controls {
protected:
    // The major version stands in the high byte and the minor one in the low byte: 4 * 256 is
    // version 4.0. A derived fixture has to change this before SetUp runs.
    int version = 4 * 256;
    uint32_t white = 0xFFFFFF, light = 0xC3C3C3, dark = 0x969696;   // a white face's bevel

    void SetUp() override
    {
        // The version is set before the toolkit starts, so that everything the fixture makes sees
        // it from the beginning.
        win_set_system_version(version);
        Controls::SetUp();
        ui_view_attrs background{};
        background.mask = 0x8000;
        background.background = gui::application(context)->white_index;
        ASSERT_EQ(uivws(context, panel, &background), 0);
        drain();
    }

    void TearDown() override
    {
        // The toolkit is stopped first and the version put back afterwards. The version is a
        // setting of the whole process, and later tests rely on the usual one.
        Controls::TearDown();
        win_set_system_version(4 * 256);
    }

    // Adds a border and its style to the usual request, each with its own mask bit. The place and
    // size are those of the whole view, so the frame's pixels lie on the edge of this rectangle.
    ui_view_attrs bordered_at(int x, int y, int width, int height, int32_t style)
    {
        ui_view_attrs attrs = shown_at(x, y, width, height);
        attrs.mask |= 0x40000 | 0x100000;
        attrs.bordered = 1;
        attrs.border_style = style;
        return attrs;
    }

    ui_view *list_at(int x, int32_t style)
    {
        ui_string item = text("Alpha");
        ui_tlist_attrs attrs{};
        attrs.mask = UITLA_SELECTSTYLE | UITLA_ITEMS;
        attrs.selectstyle = 1;
        attrs.itemcnt = 1;
        attrs.items = &item;
        ui_view_attrs view = bordered_at(x, 60, 80, 60, style);
        return uitlc(context, panel, &view, &attrs);
    }

    ui_view *field_at(int y, int32_t style)
    {
        ui_field_attrs attrs{};
        attrs.mask = UIFIA_VALUE;
        attrs.value = text("Text");
        ui_view_attrs view = bordered_at(10, y, 150, 24, style);
        return uific(context, panel, &view, &attrs);
    }

    std::map<std::pair<int, int>, uint32_t> pixels(const TemporaryFolder &folder)
    {
        std::string path = folder.str() + "/window.png";
        EXPECT_EQ(win_dc_write_png(win_window_raster(root->system), path.c_str()), 0);
        return read_png(path, "320x200+0+0");
    }

    // The control packs both margins into one number, the left in the low 16 bits and the right in
    // the next 16.
    static std::pair<int, int> margins(ui_view *view)
    {
        intptr_t both = win_send(view->system, WIN_EM_GETMARGINS, 0, 0);
        return {int(both & 0xFFFF), int((both >> 16) & 0xFFFF)};
    }
};

class OlderFrames : public Frames {
protected:
    // Sets version 3.51 in the constructor, which runs before SetUp hands the version to the
    // window system.
    OlderFrames() { version = 3 * 256 + 51; }
};

// From version 4 a bordered view of border style 1 gets the flat frame around its window when
// the frame is painted (the list's own paint leaves its edge white), and a field's text keeps
// no margins.
TEST_F(Frames, ABorderedStyleOneViewGetsItsFlatFrameInTheFramePaint)
{
    ui_view *flat = list_at(10, 1), *raised = list_at(110, 2);
    ui_view *field = field_at(0, 1);
    ASSERT_TRUE(flat && raised && field);
    drain();
    TemporaryFolder folder("flat-frames");
    auto at = pixels(folder);
    // The first list covers x 10 to 89 and y 60 to 119, so these four points lie on its left,
    // right, top and bottom edges. The second list is sampled at matching points and must stay
    // white there.
    for (auto [x, y] : {std::pair{10, 90}, {89, 90}, {50, 60}, {50, 119}})
        EXPECT_EQ((at[{x, y}]), 0x000000u) << "the flat frame at " << x << "," << y;
    EXPECT_EQ((at[{11, 90}]), white) << "one pixel wide";
    for (auto [x, y] : {std::pair{110, 90}, {189, 90}, {150, 119}})
        EXPECT_EQ((at[{x, y}]), white) << "style 2 keeps the list's own edge at " << x << "," << y;
    EXPECT_EQ(margins(field), (std::pair{0, 0}));
}

// Before version 4 a field's or text edit's border follows its paint: a bevel lit from the
// panel's white outside 3-D mode; in 3-D mode a line closes the lit side along the bottom and the right. The
// margins stay the control's. Pop lists with an edit field get a black ring in the panel after
// their paint, and a T-list moved against the edge of a parent that is no container one two
// pixels wide.
TEST_F(OlderFrames, BordersFollowThePaintAndListsGetTheirRings)
{
    ui_view *bevelled = field_at(0, 1);
    ASSERT_NE(bevelled, nullptr);
    ui_tedit_attrs lines{};
    ui_view_attrs sunk_view = bordered_at(10, 80, 80, 40, 2);
    ASSERT_NE(uitec(context, panel, &sunk_view, &lines), nullptr);
    drain();
    EXPECT_EQ(margins(bevelled), (std::pair{1, 1}));
    // Switches to 3-D mode in the middle of the test. The field and the text edit above were made
    // before it and get bevels; the field and the lists made below it get the look of that mode.
    gui::application(context)->state |= gui::AP_3D;   // as a window system started in 3-D mode
    ui_view *lined = field_at(40, 1);
    ASSERT_NE(lined, nullptr);
    ui_string items[] = {text("One"), text("Two")};
    ui_poplist_attrs pop{};
    pop.mask = UIPLA_ITEMS | UIPLA_STYLE;
    pop.style = 1;
    pop.itemcnt = 2;
    pop.items = items;
    ui_view_attrs pop_view = bordered_at(200, 10, 100, 22, 1);
    ui_view *edit_pop = uiplc(context, panel, &pop_view, &pop);
    ASSERT_NE(edit_pop, nullptr);
    // A class with nothing but a name, so its views are no containers. The T-list's ring depends
    // on such a parent, which the ordinary panel is not.
    ui_class_attrs plain{};
    plain.mask = UIVCA_NAME;
    plain.name = text("holder");
    ui_view_class *no_container = uivcc(context, &plain);
    ASSERT_NE(no_container, nullptr);
    ui_view_attrs holder_view = shown_at(100, 130, 100, 60);
    holder_view.mask |= 0x8000;
    holder_view.background = gui::application(context)->white_index;
    ui_view *holder = uivwc(context, no_container, panel, &holder_view, nullptr);
    ASSERT_NE(holder, nullptr);
    ui_string item = text("Alpha");
    ui_tlist_attrs list_attrs{};
    list_attrs.mask = UITLA_SELECTSTYLE | UITLA_ITEMS;
    list_attrs.selectstyle = 1;
    list_attrs.itemcnt = 1;
    list_attrs.items = &item;
    ui_view_attrs list_view = bordered_at(10, 1, 60, 40, 1);
    ui_view *list = uitlc(context, holder, &list_view, &list_attrs);
    ASSERT_NE(list, nullptr);
    drain();
    ui_view_attrs place{};
    place.mask = 0x4;
    place.x = 12;
    place.y = 1;
    // The ring is sampled after this move without another run of the loop. The holder starts at x
    // 100 and the list now at 12 within it, so the list begins at 112, the ring takes 111 and 110,
    // and 109 is the holder's white again.
    ASSERT_EQ(uivws(context, list, &place), 0);
    TemporaryFolder folder("older-frames");
    auto at = pixels(folder);
    EXPECT_EQ((at[{10, 12}]), light) << "the bevel's lit side";
    EXPECT_EQ((at[{159, 12}]), dark) << "its shaded side";
    EXPECT_EQ((at[{10, 100}]), dark) << "border style 2 sinks the text edit";
    EXPECT_EQ((at[{89, 100}]), light);
    EXPECT_EQ((at[{159, 52}]), white) << "the line along the right edge";
    EXPECT_EQ((at[{80, 63}]), white) << "and along the bottom";
    EXPECT_EQ((at[{10, 52}]), 0x000000u) << "the lit side keeps the control's frame";
    EXPECT_EQ((at[{199, 20}]), 0x000000u) << "the pop list's ring";
    EXPECT_EQ((at[{198, 20}]), white);
    for (int d : {1, 2})
        EXPECT_EQ((at[{112 - d, 150}]), 0x000000u) << "the T-list's ring, " << d << " out";
    EXPECT_EQ((at[{109, 150}]), white);
}

}  // namespace

namespace {

// A drawn view's system window hands the pointer messages over one of its windowless children
// to that child: a left press on a child outside event mode 1 only gives it the focus; in
// event mode 1 the child gets the press and the release at its own coordinates; a press beside
// the children is the drawn view's own.
TEST_F(Controls, ADrawnViewHandsThePointerOverAWindowlessChildToIt)
{
    char name[] = "badge";
    ui_class_attrs plain{};
    plain.mask = UIVCA_NAME;
    plain.name = ui_string{name, -1, 0};
    ui_view_class *badge = uivcc(context, &plain);
    ASSERT_NE(badge, nullptr);
    ui_view *child = gui::uivwzNew(context, panel->window, panel, nullptr, badge);
    ASSERT_NE(child, nullptr);
    child->flags |= VW_WINDOWLESS | VW_TAKES_EVENTS;
    child->callback = record;
    child->user_data = this;
    ui_view_attrs place{};
    place.mask = 0x4 | 0x10;
    place.x = 10;
    place.y = 5;
    place.width = 20;
    place.height = 8;
    ASSERT_EQ(uivws(context, child, &place), 0);
    uivwmp(context, child);
    drain();
    // The point is packed with y in the upper 16 bits and x in the lower. The child covers x 10 to
    // 29 and y 5 to 12, so (15, 8) is inside it and (35, 8) is not.
    EXPECT_EQ(uidnzViewAtPoint(context, panel, (8 << 16) | 15, VW_SHOWN | VW_ENABLED), child);
    EXPECT_EQ(uidnzViewAtPoint(context, panel, (8 << 16) | 35, VW_SHOWN | VW_ENABLED), nullptr);

    events.clear();
    click(panel, 15, 8);
    EXPECT_EQ(panel->window->focus, child);
    EXPECT_TRUE(heard_of(UIEV_BUTTON_DOWN).empty()) << "the press only moved the focus";
    EXPECT_EQ(heard_of(UIEV_FOCUS_IN).size(), 1u);

    // Switches the child to event mode 1 by its flag. The same click now reaches it as a press and
    // a release, at 15 - 10 = 5 and 8 - 5 = 3 in its own coordinates.
    child->flags |= VW_MODE1;
    events.clear();
    click(panel, 15, 8);
    const auto down = heard_of(UIEV_BUTTON_DOWN), up = heard_of(UIEV_BUTTON_UP);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].view, child);
    EXPECT_EQ(down[0].value, 5u) << "x in the child";
    EXPECT_EQ(down[0].words[1], 3u) << "y in the child";
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].view, child);

    events.clear();
    click(panel, 60, 40);
    ASSERT_EQ(heard_of(UIEV_BUTTON_DOWN).size(), 1u);
    EXPECT_EQ(heard_of(UIEV_BUTTON_DOWN)[0].view, panel);
    EXPECT_EQ(heard_of(UIEV_BUTTON_DOWN)[0].value, 60u);
    // The child was made directly and is freed the same way, before the fixture takes down the
    // panel around it.
    gui::uivwzFree(context, child, 1);
}

// An application of the Shift JIS set (832): a lead byte and its trail byte typed into a drawn
// view reach it once, as one character.
class ShiftJisControls : public Controls {
protected:
    // As with the UTF-8 fields, the language must be set before the base class starts the
    // application.
    void SetUp() override
    {
        language = "AMERICAN_AMERICA.JA16SJIS";
        Controls::SetUp();
    }
};

// A lead byte typed into an edit-style pop list's field is held by the key handler at once; with
// its trail byte the character reaches the field whole.
TEST_F(ShiftJisControls, ALeadByteInAPopListsFieldArrivesWholeWithItsTrail)
{
    ui_string items[1] = {ui_string{const_cast<char *>("red"), 3, 0}};
    ui_poplist_attrs attrs{};
    attrs.mask = UIPLA_ITEMS | UIPLA_VALUEINDEX | UIPLA_STYLE;
    attrs.itemcnt = 1;
    attrs.items = items;
    attrs.valueindex = -1;
    attrs.style = 1;
    ui_view_attrs view = shown_at(10, 10, 120, 22);
    ui_view *list = uiplc(context, panel, &view, &attrs);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(uifst(context, list), 0);
    drain();
    win_window *edit = win_first_child(list->system);
    ASSERT_EQ(win_get_focus(), edit);
    // Sends the two bytes straight to the edit window as separate character messages. After the
    // first, the application's character buffer already holds one byte, although the text has not
    // changed yet; the second completes the pair.
    win_send(edit, WIN_CHAR, 0x82, 0);
    EXPECT_EQ(gui::application(context)->char_position, 1) << "the lead byte is held at once";
    win_send(edit, WIN_CHAR, 0xA0, 0);
    drain();
    EXPECT_STREQ(win_get_text(edit), "\x82\xA0") << "both bytes in the field, as one character";
    EXPECT_EQ(uivwd(context, list), 0);
}

TEST_F(ShiftJisControls, ALeadAndItsTrailByteReachADrawnViewAsOneCharacter)
{
    // the platform's focus reaches the view first, as it does before anyone types
    win_send(panel->system, WIN_SETFOCUS, 0, 0);
    events.clear();
    win_send(panel->system, WIN_CHAR, 0x82, 0);
    win_send(panel->system, WIN_CHAR, 0xA0, 0);
    drain();
    const auto keys = heard_of(UIEV_KEY);
    // One event and not two: the lead byte has waited for its trail byte. Their value is the lead
    // in the upper byte and the trail in the lower, 0x82 and 0xA0 making 0x82A0.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].view, panel);
    EXPECT_EQ(keys[0].words[2], 0x82A0u) << "the two bytes, the lead highest";
}

// In single-document mode the root has no frame: a text list made as its status bar floats in
// a window of its own, as wide as the work area, which goes with the list.
TEST(FloatingBar, TheRootsStatusBarFloatsAtItsDefaultLengthAndGoesWithItsView)
{
    win_use_manual_clock();
    ut_context *context = utcnc();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    ui_ws_attrs ws{};
    ws.mask = 0x10;
    ws.single_document = 1;
    ASSERT_EQ(uiwsst(context, &ws), 0);
    // Taken from the application record. The root is needed here for its top view, the parent of
    // the window's own parts.
    ui_window *root = gui::application(context)->root;
    ASSERT_NE(root, nullptr);
    ui_view_attrs view{};
    ui_tlist_attrs list_attrs{};
    // made in the status bar's role, as the window's parts are
    ui_view *bar = uivwzCreate(context, uitlvc(context), root->top, &view, &list_attrs, 10);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->system, nullptr);
    win_window *floating = win_parent(bar->system);
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(win_parent(floating), nullptr) << "a window of its own";
    EXPECT_EQ(win_find_window("uiSDIViewParent"), floating);
    EXPECT_EQ(reinterpret_cast<intptr_t>(win_get_prop(floating, "dmkl")), 1);
    int quit = 0;
    ASSERT_EQ(uiwsrnb(context, &quit), 0);
    int left, top, right, bottom;
    win_work_area(&left, &top, &right, &bottom);
    // The list's inside is the work area's width; the window takes it when the bar is shown.
    EXPECT_EQ(bar->width - 2 * bar->border_width, right - left);
    int x, y, width, height;
    win_get_rect(bar->system, &x, &y, &width, &height);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
    // a window's part goes with the window, as here
    gui::uivwzFree(context, bar, 1);
    EXPECT_FALSE(win_is_window(floating));
    EXPECT_EQ(uiwssh(context), 0);
    EXPECT_EQ(uiapsh(context), 0);
    EXPECT_EQ(utcnd(context), 0);
}

// Text dragged with the mouse between fields and within one: presses on the selection start
// the drag; the drop inserts at the boundary under the pointer; a move takes the original out.
class FieldDrags : public Fields {
protected:
    std::vector<std::function<void()>> script;
    size_t next_step = 0;

    // Runs one step of the script per call and answers 1 as long as there was one. The index is
    // advanced before the step runs. After the last step it answers 0, so every script has to
    // contain the release that ends the drag.
    static int idle(void *data)
    {
        auto *self = static_cast<FieldDrags *>(data);
        if (self->next_step >= self->script.size())
            return 0;
        self->script[self->next_step++]();
        return 1;
    }

    void SetUp() override
    {
        Fields::SetUp();
        win_drag_script_idle(idle, this);
    }

    void TearDown() override
    {
        // The idle function holds a pointer to this fixture, so it is taken away before the rest
        // is shut down.
        win_drag_script_idle(nullptr, nullptr);
        Fields::TearDown();
    }

    win_window *control(ui_view *view) { return static_cast<win_window *>(ui0mgvh(context, view)); }

    void select(ui_view *view, int32_t start, int32_t end)
    {
        ui_field_attrs range{};
        range.mask = UIFIA_SELECTION;
        range.fselect = start;
        range.lselect = end;
        ASSERT_EQ(uifis(context, view, &range), 0);
    }

    // The x range of the selected text, by the field's own hit test.
    std::pair<int, int> selected_span(ui_view *view)
    {
        int lo = -1, hi = -1;
        for (int x = 0; x < 150; ++x)
            if (uifizDragHitTest(context, view, x)) {
                if (lo < 0)
                    lo = x;
                hi = x;
            }
        return {lo, hi};
    }

    // Presses in the middle of the selection of from, moves 3 pixels, then (inside the drag)
    // moves to x of to and releases there.
    void drag(ui_view *from, ui_view *to, int to_x, bool copy = false)
    {
        auto [lo, hi] = selected_span(from);
        ASSERT_GE(lo, 0) << "the field has a selection to drag";
        int x = (lo + hi) / 2;
        win_mouse_input(control(from), WIN_LBUTTONDOWN, x, 5);
        for (int i = 1; i <= 3; ++i)
            win_mouse_input(control(from), WIN_MOUSEMOVE, x + i, 5);
        script.clear();
        next_step = 0;
        // For a copy, Control goes down as the first step within the drag and is released after
        // the drop. It has to be still down at the release of the button, as that is when copy or
        // move is decided.
        if (copy)
            script.push_back([] { win_key_input(WIN_KEYDOWN, 0x11, 0); });
        script.push_back([=, this] { win_mouse_input(control(to), WIN_MOUSEMOVE, to_x, 5); });
        script.push_back([=, this] { win_mouse_input(control(to), WIN_LBUTTONUP, to_x, 5); });
        drain();
        if (copy) {
            win_key_input(WIN_KEYUP, 0x11, 0);
            drain();
        }
    }
};

// Drops at x 149, far behind the text, so the dragged characters go to the end: \"abc\" becomes
// \"abchello\" with positions 3 to 8 selected. That selection is then dragged back with Control
// held, and both fields keep it.
TEST_F(FieldDrags, AMoveToAnotherFieldTakesTheTextAlongAndACopyLeavesIt)
{
    ui_view *from = field("hello world");
    ui_view *to = field("abc", 0, {}, 40);
    select(from, 0, 5);
    EXPECT_EQ(uifizDragHitTest(context, from, 149), 0) << "past the selection no drag starts";
    drag(from, to, 149);
    EXPECT_EQ(value_of(to), "abchello");
    EXPECT_EQ(value_of(from), " world");
    EXPECT_EQ(selection_of(to), std::make_pair(3, 8)) << "the moved text is selected where it landed";

    select(to, 3, 8);
    drag(to, from, 149, true);
    EXPECT_EQ(value_of(from), " worldhello") << "Control copies";
    EXPECT_EQ(value_of(to), "abchello");
}

// The three drops land inside the selection, behind it and before it. A copy is inserted first and
// the original deleted afterwards, so the position of one of them shifts and must be corrected.
TEST_F(FieldDrags, DropsWithinOneFieldMoveTheTextAndKeepTheOriginalsPlace)
{
    ui_view *f = field("hello world");
    select(f, 0, 5);
    auto [lo, hi] = selected_span(f);
    drag(f, f, hi - 1);
    EXPECT_EQ(value_of(f), "hello world") << "onto its own selection: nothing happens";

    select(f, 0, 5);
    drag(f, f, 149);
    EXPECT_EQ(value_of(f), " worldhello");
    EXPECT_EQ(selection_of(f), std::make_pair(6, 11)) << "the inserted text stays selected";

    // before the dragged text: the copy goes in first, and the deletion still finds the original
    select(f, 6, 11);
    // The copy goes in at 0 and pushes the original from 6 up to 11. The deletion has to take 11
    // to 16; with the old numbers it would cut into the wrong text.
    drag(f, f, 0);
    EXPECT_EQ(value_of(f), "hello world");
    EXPECT_EQ(selection_of(f), std::make_pair(0, 5));
}

// Tries the read-only field as the source and then as the target. As a source it gives a copy even
// without Control, because taking the original out would change it.
TEST_F(FieldDrags, AReadOnlyFieldOffersItsTextForCopyingOnly)
{
    ui_field_attrs read_only{};
    read_only.editable = 0;
    ui_view *from = field("fixed", 0x8, read_only);
    ui_view *to = field("", 0, {}, 40);
    select(from, 0, 5);
    drag(from, to, 10);
    EXPECT_EQ(value_of(to), "fixed");
    EXPECT_EQ(value_of(from), "fixed") << "no move out of a read-only field";
    select(to, 0, 5);
    drag(to, from, 149);
    EXPECT_EQ(value_of(from), "fixed") << "nor a drop into one";
}


// A field the toolkit draws takes dropped text at the boundary under the pointer, where its
// mark stands in the parent's pixels while the pointer rests there.
TEST_F(FieldDrags, AFieldTheToolkitDrawsTakesTheTextAtItsMark)
{
    ui_view *from = field("hello world");
    ui_field_attrs drawn{};
    drawn.rendered = 1;
    ui_view *to = field("abc", 0x1000, drawn, 40);
    ASSERT_EQ(to->system, nullptr) << "drawn, with no control of its own";
    select(from, 0, 5);
    auto [lo, hi] = selected_span(from);
    const auto *data = static_cast<const fld::field_data *>(to->instance);
    const uint32_t a[] = {'a'};
    // The boundary behind the \"a\": the left edge of the text plus the width of that letter in
    // the field's font. The mark and the drop are both expected exactly there.
    int after_a = data->text_rect[0] + win_font_extent(ctl_font(to)->native, a, 1);
    int black = 0;
    win_mouse_input(control(from), WIN_LBUTTONDOWN, (lo + hi) / 2, 5);
    for (int i = 1; i <= 3; ++i)
        win_mouse_input(control(from), WIN_MOUSEMOVE, (lo + hi) / 2 + i, 5);
    // The middle step looks at the raster while the drag is still resting, since the mark exists
    // only during the drag. The steps refer to locals of this test, which is sound because they
    // all run within the drain below.
    script = {[&] { win_mouse_input(panel->system, WIN_MOUSEMOVE, 10 + after_a, 40 + 12); },
              [&] {
                  win_dc *raster = win_window_raster(root->system);
                  for (int y = 40 + data->text_rect[1]; y < 40 + data->text_rect[3]; ++y)
                      black += (win_dc_get_pixel(raster, 10 + after_a, y) & 0xFFFFFF) == 0;
              },
              [&] { win_mouse_input(panel->system, WIN_LBUTTONUP, 10 + after_a, 40 + 12); }};
    next_step = 0;
    drain();
    // the mark is a line of the field's font high, inside its text's place
    win_textmetric metrics{};
    win_font_metrics(ctl_font(to)->native, &metrics);
    EXPECT_GE(black, metrics.height - 3) << "the mark after the a";
    EXPECT_EQ(value_of(to), "ahellobc");
    EXPECT_EQ(value_of(from), " world");
}

// Text dragged into, out of and within a text edit: the lines are hit line by line, the mark
// stands on the line under the pointer, and resting near the bottom scrolls the lines under it.
class TextEditDrags : public FieldDrags {
protected:
    ui_view *edit(const char *value, int height = 60, uint32_t extra_mask = 0, ui_tedit_attrs more = {})
    {
        ui_tedit_attrs attrs = more;
        attrs.mask = extra_mask | 0x20;
        attrs.value = text(value);
        ui_view_attrs view = shown_at(10, 40, 160, height);
        ui_view *made = uitec(context, panel, &view, &attrs);
        EXPECT_NE(made, nullptr);
        drain();
        return made;
    }

    std::string edit_value(ui_view *view)
    {
        ui_tedit_attrs got{};
        got.mask = UITEA_VALUE;
        EXPECT_EQ(uiteg(context, view, &got), 0);
        std::string value(got.value.text, size_t(got.value.length));
        uitef(context, &got);
        return value;
    }

    std::pair<int32_t, int32_t> edit_selection(ui_view *view)
    {
        ui_tedit_attrs got{};
        got.mask = UITEA_SELECTION;
        EXPECT_EQ(uiteg(context, view, &got), 0);
        return {got.fselect, got.lselect};
    }

    void select_in_edit(ui_view *view, int32_t start, int32_t end)
    {
        ui_tedit_attrs range{};
        range.mask = UITEA_SELECTION;
        range.fselect = start;
        range.lselect = end;
        ASSERT_EQ(uites(context, view, &range), 0);
    }

    // The control's line pitch and the x at which a prefix of a line ends, as it draws them.
    int pitch(ui_view *view)
    {
        win_textmetric metrics{};
        win_font_metrics(reinterpret_cast<win_font *>(win_send(view->system, WIN_GETFONT, 0, 0)), &metrics);
        return metrics.height;
    }
    // Turns each byte into one character code, so the prefix must be plain ASCII. An empty prefix
    // gives the left edge of the text, which is 2.
    int x_after(ui_view *view, const char *prefix)
    {
        std::vector<uint32_t> codes(prefix, prefix + std::strlen(prefix));
        auto *font = reinterpret_cast<win_font *>(win_send(view->system, WIN_GETFONT, 0, 0));
        return 2 + (codes.empty() ? 0 : win_font_extent(font, codes.data(), codes.size()));
    }

    // Presses at (x, y) of from, moves 3 pixels, then runs the steps inside the drag.
    void drag_with(ui_view *from, int x, int y, std::vector<std::function<void()>> steps)
    {
        win_mouse_input(from->system, WIN_LBUTTONDOWN, x, y);
        for (int i = 1; i <= 3; ++i)
            win_mouse_input(from->system, WIN_MOUSEMOVE, x + i, y);
        script = std::move(steps);
        next_step = 0;
        drain();
    }

    // Black pixels of the window's raster in a column between two rows.
    int black_in_column(int x, int top, int bottom)
    {
        win_dc *raster = win_window_raster(root->system);
        int black = 0;
        for (int y = top; y < bottom; ++y)
            black += (win_dc_get_pixel(raster, x, y) & 0xFFFFFF) == 0;
        return black;
    }
    // The rows in which either column of a two-pixel mark at x is black.
    int black_in_mark(int x, int top, int bottom)
    {
        win_dc *raster = win_window_raster(root->system);
        int black = 0;
        for (int y = top; y < bottom; ++y)
            black += (win_dc_get_pixel(raster, x - 1, y) & 0xFFFFFF) == 0 || (win_dc_get_pixel(raster, x, y) & 0xFFFFFF) == 0;
        return black;
    }
};

// Starts from \"two\" at 4 to 7 and drops it three times: on itself, at the end of the second
// line, and at the very start. Dropped at the end it lands at 13 and slides to 10 once the
// original is taken out, which gives 10 to 13.
TEST_F(TextEditDrags, AMoveWithinAnEditTakesTheTextOutAndSelectsItWhereItLands)
{
    ui_view *e = edit("one two\nthree");
    int row = pitch(e);
    select_in_edit(e, 4, 7);
    int inside = (x_after(e, "one ") + x_after(e, "one two")) / 2;
    drag_with(e, inside, 2 + row / 2, {[&] { win_mouse_input(e->system, WIN_MOUSEMOVE, inside + 1, 2 + row / 2); },
                                       [&] { win_mouse_input(e->system, WIN_LBUTTONUP, inside + 1, 2 + row / 2); }});
    EXPECT_EQ(edit_value(e), "one two\nthree") << "onto its own selection: nothing happens";

    select_in_edit(e, 4, 7);
    drag_with(e, inside, 2 + row / 2, {[&] { win_mouse_input(e->system, WIN_MOUSEMOVE, 150, 2 + row + row / 2); },
                                       [&] { win_mouse_input(e->system, WIN_LBUTTONUP, 150, 2 + row + row / 2); }});
    EXPECT_EQ(edit_value(e), "one \nthreetwo") << "to the end of the second line";
    EXPECT_EQ(edit_selection(e), std::make_pair(10, 13)) << "the moved text stays selected";

    // before the dragged text, on the first line: the deletion still takes out the original
    drag_with(e, (x_after(e, "three") + x_after(e, "threetwo")) / 2, 2 + row + row / 2,
              {[&] { win_mouse_input(e->system, WIN_MOUSEMOVE, x_after(e, ""), 2 + row / 2); },
               [&] { win_mouse_input(e->system, WIN_LBUTTONUP, x_after(e, ""), 2 + row / 2); }});
    EXPECT_EQ(edit_value(e), "twoone \nthree");
    EXPECT_EQ(edit_selection(e), std::make_pair(0, 3));
}

// The pointer rests behind the \"c\" of the second line. The letters before it and one line break
// make four, so the five characters land at 4 to 9. The second half tries an edit without wrapping
// as the source, and its scripted steps must have no effect.
TEST_F(TextEditDrags, AFieldsTextGoesToTheLineUnderThePointerAndAnEditWithoutWrapOffersNone)
{
    ui_view *from = field("hello world");
    ui_view *e = edit("ab\ncd\nef");
    int row = pitch(e);
    select(from, 0, 5);
    auto [lo, hi] = selected_span(from);
    int at_c = x_after(e, "c");
    drag_with(from, (lo + hi) / 2, 5,
              {[&] { win_mouse_input(e->system, WIN_MOUSEMOVE, at_c, 2 + row + row / 2); },
               [&] {
                   // the mark: two pixels at the boundary after "c", the height of the second line
                   // (drawn not-xor, it is white where it crosses a letter's ink)
                   EXPECT_GE(black_in_mark(10 + at_c, 40 + 2 + row + 1, 40 + 2 + 2 * row - 1), row - 3);
               },
               [&] { win_mouse_input(e->system, WIN_LBUTTONUP, at_c, 2 + row + row / 2); }});
    EXPECT_EQ(edit_value(e), "ab\nchellod\nef");
    EXPECT_EQ(value_of(from), " world");
    EXPECT_EQ(edit_selection(e), std::make_pair(4, 9));

    ui_tedit_attrs unwrapped{};
    unwrapped.wrapstyle = 1;
    ui_view *wide = edit("ab\ncd", 60, 0x200, unwrapped);
    select_in_edit(wide, 0, 2);
    int inside = x_after(wide, "a");
    drag_with(wide, inside, 2 + row / 2, {[&] { win_mouse_input(e->system, WIN_MOUSEMOVE, 5, 5); },
                                          [&] { win_mouse_input(e->system, WIN_LBUTTONUP, 5, 5); }});
    EXPECT_EQ(edit_value(wide), "ab\ncd") << "an edit that scrolls sideways starts no drag";
    EXPECT_EQ(edit_value(e), "ab\nchellod\nef") << "and nothing arrives";
}

// Reads the first visible line at chosen moments of the manual clock: at once, after 49 and 50
// milliseconds, and after 100. The expected 0, 0, 1, 2 say that the first scroll waits a full 50
// and the next one follows after 50 more.
TEST_F(TextEditDrags, RestingNearTheBottomScrollsOneLinePerIntervalWithTheMarkUnderThePointer)
{
    ui_view *from = field("XY");
    // An empty edit made only to learn the line height, which decides how high the real one must
    // be. It is destroyed before that one takes its place.
    ui_view *probe = edit("");
    int row = pitch(probe);
    ASSERT_EQ(uivwd(context, probe), 0);
    // three whole lines, the pointer on the third, inside the 11-pixel zone at the bottom
    int height = 2 + 3 * row + 3;
    ui_view *e = edit("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9", height);
    auto first = [&] { return int(win_send(e->system, WIN_EM_GETFIRSTVISIBLELINE, 0, 0)); };
    select(from, 0, 2);
    auto [lo, hi] = selected_span(from);
    int y = height - 5, x = x_after(e, "l0") + 3;
    ASSERT_GE(y, 2 + 2 * row);
    // Counts from the first line shown, so the number stays the same while the text scrolls
    // beneath the pointer. With the height chosen here it is 2, the third visible line.
    int under = (y - 2) / row;   // the line under the pointer, counted from the first one shown
    std::vector<int> firsts;
    drag_with(from, (lo + hi) / 2, 5,
              {[&] { win_mouse_input(e->system, WIN_MOUSEMOVE, x, y); },
               [&] { firsts.push_back(first()); },
               [] { win_advance_clock(49); },
               [&] { firsts.push_back(first()); },
               [] { win_advance_clock(1); },
               [&] { firsts.push_back(first()); },
               [] { win_advance_clock(50); },
               [&] { firsts.push_back(first()); },
               [&] {
                   EXPECT_GE(black_in_column(10 + x_after(e, "l0"), 40 + 2 + under * row + 1, 40 + 2 + (under + 1) * row - 1),
                             row - 3)
                       << "the mark stays under the pointer";
               },
               [&] { win_mouse_input(e->system, WIN_LBUTTONUP, x, y); }});
    EXPECT_EQ(firsts, (std::vector<int>{0, 0, 1, 2})) << "after the delay, then every interval";
    std::string expected = "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9";
    size_t line_start = size_t(2 + under) * 3;
    expected.insert(line_start + 2, "XY");
    EXPECT_EQ(edit_value(e), expected) << "dropped on the line the pointer rests on after the scrolls";
}

}  // namespace
