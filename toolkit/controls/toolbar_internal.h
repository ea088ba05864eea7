// The toolbar's records, shared by the toolbar (toolbar.cpp: buttons, layout, drawing and the
// pointer) and its tool tips (toolbar_tips.cpp). Not for callers outside the toolkit library.
#pragma once

#include "controls_internal.h"

namespace tb {

// A button's state flags.
enum : uint32_t {
    IT_HIDDEN = 0x1, IT_ENABLED = 0x2, IT_CHECKED = 0x4, IT_GROUP = 0x8, IT_LEVEL_KNOWN = 0x10,
    IT_APPLICATION = 0x20, IT_NOT_UNDER = 0x40, IT_DEFAULT_FONT = 0x80,
};

enum { TYPE_COMMAND = 0, TYPE_CHECK = 1, TYPE_RADIO = 2, TYPE_SEPARATOR = 3 };

struct item {
    ui_string label;
    ui_string help;
    ui_string icon;      // the record's icon name and the toolbar's size letter
    ui_font *font;
    uint16_t id;
    uint8_t type;
    uint32_t flags;
};

// One shown button: the area its repaint covers, the button, the label's measured box (y is
// minus the ascent: relative to the baseline), where the label sits from the button's origin
// and the label size the layout gives it.
struct entry {
    int16_t left, top, right, bottom;
    int16_t x, y, width, height;
    int16_t box_x, box_y, box_width, box_height;
    int16_t label_x, label_y;
    int16_t label_width, label_height;
    item *button;
};

struct layout {
    entry *entries;
    int32_t count;
    int32_t horizontal;
    int32_t measured;
    int16_t width, height;   // the inner size it was laid out for
};

struct tips;

struct toolbar {
    ui_view *view;
    item *items;
    int32_t count;
    layout *placed;
    entry *armed;
    tips *tip;
    int32_t label_mode;
    int16_t separator;
    int16_t bevel;
    char letter;
    int32_t pressed_look;
};

// The application's one tool tip, shared by its toolbars.
struct tips {
    ui_window *window;
    ui_timer *delay;
    ui_timer *poll;
    ui_view *toolbar;     // the toolbar whose button is hovered
    entry *current;       // and that button's entry
    ui_font *toolbar_font;
    ui_palette *colours;
    int32_t help_shown;
    int32_t tip_mode;
    ui_font *tip_font;
    int32_t uses;
};

constexpr uint32_t kDelay = 500;   // milliseconds of rest before a tip, and between polls

inline toolbar *data_of(ui_view *view)
{
    return view ? static_cast<toolbar *>(view->instance) : nullptr;
}

// toolbar.cpp
// Measures the labels when they are not measured yet (label mode 2 only).
void measure_labels(ut_context *context, toolbar *bar);
// The notifications: the button's status help, its end, and the toolbar command.
void show_help(ut_context *context, toolbar *bar, const item *button);
void clear_help(ut_context *context, toolbar *bar);
// The font a button's text is drawn in: a button that follows the default font takes the
// tip font on platforms from version 4.
ui_font *label_font(ut_context *context, const toolbar *bar, const item *button);

// toolbar_tips.cpp
// Makes what the tip record lacks: colours, window, timers, fonts. 0, or 1 at a failure.
int tip_setup(ut_context *context, tips *tip);
// The delay timer's callback, also called at once in tip mode.
int show_tip(ut_context *context, ui_event *event, void *tip);
// The poll timer's callback: whether the pointer is still over the toolbar's window.
int poll_tip(ut_context *context, ui_event *event, void *tip);
// Hides the tip when it belongs to this toolbar.
void hide_tip(ut_context *context, toolbar *bar);
// Destroys the tip window, its colours and timers and forgets the fonts (the class's clean-up).
void tip_shutdown(ut_context *context);
// The tip window goes with the last toolbar.
void tip_release(ut_context *context, tips *tip);

}  // namespace tb
