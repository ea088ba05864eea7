// The sound dialog: a tape-recorder panel for one sound object of the sound library. Five
// buttons drawn as icons (play, stop, rewind, fast forward, record) over their labels, a
// position scroll bar in percent, the position and length in seconds, and OK, Cancel and
// Settings push buttons. Playing and recording go through the wave-device layer; while one
// runs the object's own notification function is set aside for the dialog's, and a 500 ms
// timer follows the position.
//
// Settings opens a modal window of the playback and recording devices, their volumes and the
// recording format.
//
// Entry points: mmsdc, mmsdd, mmsdsh, mmsdhi, mmsdg, mmsds, mmsdf, mmsdu; mmsd_describe.
#include "widgets_internal.h"

#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "mm_codec.h"
#include "mm_sound.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Turns mouse, scroll-bar, timer and sound-object events into transfers of one sound and keeps the
// panel in step with them. User actions reach dialog_event, which changes the mmsd_dialog or
// starts a transfer; its end comes back through sound_event, while timer_event follows progress in
// between. Both read the object again with read_object, then redraw through refresh_display and
// refresh_buttons, which derive what is shown from state, position, length and maximum. The
// program hears of outcomes through send_event. While a transfer runs the sound and the timer hold
// a pointer to the dialog, so the notification function must be given back and the timer deleted
// before the dialog is released or its sound exchanged.
enum Button { kPlay, kStop, kRewind, kForward, kRecord, kButtons };
// Play and record react to a press only when kUp, stop to one in any state but kDisabled. kDown
// marks the running transfer, or a button just pressed until refresh_buttons works the states out
// anew.
enum ButtonState : uint8_t { kUp = 0, kDisabled = 1, kDown = 2 };
enum State { kIdle = 0, kPlaying = 1, kRecording = 2 };

constexpr int16_t kWidth = 320, kHeight = 158;
// The five labels fit the window width: the last starts at 12 + 4 * 60 = 252 and ends at 252 + 58
// = 310, inside the 320 of kWidth.
constexpr int16_t kLabelTop = 50, kLabelWidth = 58, kLabelLeft = 12, kLabelStep = 60;
constexpr uint32_t kTick = 500;
constexpr const char *kLabels[kButtons] = {"Play", "Stop", "Rewind", "Forward", "Record"};

} // namespace

// State shared by all callbacks of one dialog. Toolkit views, the timer and, during a transfer,
// the sound object carry a plain pointer to it, so it has to stay at one address until destroy has
// detached them.
struct mmsd_dialog {
    char tag[5];
    ut_context *ctx;
    mmsd_creation creation;
    ui_window *window;
    ui_timer *timer;
    // Borrowed from the program: the dialog uses the object and gives its notification function
    // back, but does not destroy it. It may be null, and then the panel shows an empty sound.
    mmos_sound *sound;
    // Length and position count sample frames, maximum counts bytes, and rate is in frames per
    // second. Comparing position with maximum therefore needs frame_bytes.
    int32_t length, position, maximum, rate;
    int32_t state;
    // Set when a recording is started; close_requested then asks before it reports.
    bool modified;
    // True exactly while the sound carries sound_event in place of its own function. The two saved
    // fields are meant for writing back only during that time.
    bool callback_replaced;
    mmos_notify_fn saved_notify;
    void *saved_user;
    uint8_t buttons[kButtons];
    // Icon rectangles in panel coordinates, used both for drawing and for finding which button a
    // press hit.
    ui_rect icons[kButtons];
    ui_view *panel, *labels[kButtons], *bar, *position_label, *length_label, *ok, *cancel, *control;
    int32_t scroll;
    // The texts live in the dialog because the label attributes are given pointers to them, not
    // copies made here.
    char position_text[32], length_text[32];
};

namespace {

using namespace mmmw;

// The value travels both ways: the callback sees it in the event and may change it there, and the
// result is copied back to the caller. start_record uses this to ask for permission. Without a
// callback the value stays as it was, so the caller's default answer holds.
void send_event(mmsd_dialog *d, uint32_t code, int32_t *value = nullptr, ui_event *event = nullptr)
{
    if (!(d->creation.common.mask & MMMW_CALLBACK) || !d->creation.common.callback)
        return;
    mmmw_event e{code, d, value ? *value : 0, event};
    d->creation.common.callback(d->ctx, &e, d->creation.common.user_data);
    if (value)
        *value = e.value;
}

// A code of 0 means success and reports nothing, so callers can pass a status on without testing
// it.
void fail(mmsd_dialog *d, int32_t code)
{
    if (code)
        send_event(d, MMMW_EV_FAILED, &code);
}

// Bytes per sample frame: an unset format counts as 8-bit mono.
int32_t frame_bytes(int32_t format)
{
    if (format == MMOS_MONO8 || format == -1)
        return 1;
    // What is left besides 16-bit stereo takes 2 bytes a frame. 8000 bytes of 16-bit stereo are
    // thus 2000 frames, and 4000 frames of a 2-byte format.
    return format == MMOS_STEREO16 ? 4 : 2;
}

// Size of the sound's data in bytes. The size is copied out before the attributes are released; a
// failed query counts as no data, which also makes object_empty true.
int32_t data_size(mmsd_dialog *d)
{
    mmos_extra_attributes x{};
    x.mask = MMOS_EXTRA_SIZE;
    if (mmosotg(d->ctx, d->sound, &x) != 0)
        return 0;
    const int32_t size = int32_t(x.size);
    mmosotf(d->ctx, d->sound, &x);
    return size;
}

// Position, length, maximum size and rate as the object has them now.
void read_object(mmsd_dialog *d)
{
    // Without a sound everything is zero, which leads refresh_buttons to disable play, record and
    // the scroll bar.
    if (!d->sound) {
        d->length = d->position = d->maximum = d->rate = 0;
        return;
    }
    mmos_sound_attributes a{};
    a.mask = MMOS_ATTR_FORMAT | MMOS_ATTR_RATE | MMOS_ATTR_MAXIMUM | MMOS_ATTR_POSITION;
    // If the object cannot be read, the values of the last successful reading stay in place.
    if (mmosog(d->ctx, d->sound, &a) != 0)
        return;
    d->length = data_size(d) / frame_bytes(a.format);
    d->maximum = a.maximum;
    d->position = a.position;
    // The object holds its rate in a coded form, which is converted to a plain number here; an
    // unset rate becomes 0, and refresh_display then shows 0.00 seconds instead of dividing by it.
    d->rate = a.rate > 0 ? int32_t(mmsurm2v(uint32_t(a.rate))) : 0;
    mmosof(d->ctx, &a);
}

// Gives -1 when there is no sound or the query fails, the same value as an unset format, so
// frame_bytes can take the result directly.
int32_t object_format(mmsd_dialog *d)
{
    mmos_sound_attributes a{};
    a.mask = MMOS_ATTR_FORMAT;
    int32_t format = -1;
    if (d->sound && mmosog(d->ctx, d->sound, &a) == 0) {
        format = a.format;
        mmosof(d->ctx, &a);
    }
    return format;
}

// Moves both the dialog's and the object's position. Without a sound only the dialog's number
// changes.
void set_object_position(mmsd_dialog *d, int32_t position)
{
    d->position = position;
    if (!d->sound)
        return;
    mmos_sound_attributes a{};
    a.mask = MMOS_ATTR_POSITION;
    a.position = position;
    mmosos(d->ctx, d->sound, &a);
    // The record is read back after the call, so if the object changes the position it was given,
    // the dialog follows the object.
    d->position = a.position;
}

void set_label(mmsd_dialog *d, ui_view *label, const char *text)
{
    ui_label_attrs a{};
    a.mask = UILBA_LABEL;
    a.label = ut_tkstring{const_cast<char *>(text), -1, 0};
    if (label)
        uilbs(d->ctx, label, &a);
}

// The scroll value is the position in percent rounded up, so that a sound just started does
// not read as not started; a full bar means the end.
void refresh_display(mmsd_dialog *d)
{
    // An empty sound keeps this 100: the bar stands full and position becomes equal to the length,
    // 0.
    int32_t value = 100;
    if (d->length) {
        value = int32_t(double(d->position) * 100.0 / double(d->length));
        // Finds whether the division above cut something off. With length 1000 and position 1 the
        // value is 0, and 0 < 1 raises it to 1; with position 500 the value is 50, 50 * 1000 / 100
        // is 500, and it stays. The product is taken in 64 bits because 100 times a long
        // recording's length does not fit in 32.
        if (int64_t(value) * d->length / 100 < d->position)
            ++value;
    }
    // Rounding up reaches 100 before the last frame: position 995 of 1000 gives 99, then 100, and
    // the position is set to 1000. start_play sees position equal to length as the end and starts
    // again from 0.
    if (value == 100)
        d->position = d->length;
    d->scroll = value;
    ui_scrollbar_attrs s{};
    s.mask = UISBA_THUMBVALUE;
    s.thumbvalue = int16_t(value);
    if (d->bar)
        uisbs(d->ctx, d->bar, &s);
    const double rate = d->rate;
    // Frames divided by the rate give seconds: 22050 frames at 44100 show as 0.50.
    std::snprintf(d->position_text, sizeof d->position_text, "%.2f", rate ? d->position / rate : 0.0);
    std::snprintf(d->length_text, sizeof d->length_text, "%.2f", rate ? d->length / rate : 0.0);
    set_label(d, d->position_label, d->position_text);
    set_label(d, d->length_label, d->length_text);
}

void enable(mmsd_dialog *d, ui_view *view, bool on)
{
    if (view)
        mmtuve_viewenable(d->ctx, view, on ? 1 : 0);
}

// Works out every button and control from state, length, position and the creation flags, so it
// has to run after any change to these. It also overwrites a kDown set by a press handler for
// immediate feedback.
void refresh_buttons(mmsd_dialog *d)
{
    const bool idle = d->state == kIdle;
    enable(d, d->bar, d->length != 0);
    // OK, Cancel and Settings are held back during a transfer, so the usual ways out open again
    // only when the state is idle.
    enable(d, d->ok, idle);
    enable(d, d->control, idle);
    enable(d, d->cancel, idle && d->creation.cancel_shown == 1);
    uint8_t *b = d->buttons;
    // Play needs data: with length 0 it is disabled, unless it is already running and shown as
    // down.
    b[kPlay] = d->state == kPlaying ? kDown : d->state == kRecording || d->length == 0 ? kDisabled : kUp;
    if (d->state == kRecording)
        b[kRecord] = kDown;
    else if (d->creation.record_allowed != 1 || d->state == kPlaying)
        b[kRecord] = kDisabled;
    else
        b[kRecord] = int64_t(d->position) * frame_bytes(object_format(d)) >= d->maximum ? kDisabled : kUp;
    b[kStop] = idle ? kDisabled : kUp;
    b[kRewind] = b[kForward] = idle ? kUp : kDisabled;
    for (int i = 0; i < kButtons; ++i)
        enable(d, d->labels[i], b[i] != kDisabled);
    if (d->panel)
        uivwad(d->ctx, d->panel, nullptr);
}

void fill(ut_context *ctx, const ui_point *points, int32_t count)
{
    uiofpg(ctx, points, count);
}

// One icon: dark on a light face, grey when disabled, sunken and inverted when down.
void draw_icon(mmsd_dialog *d, int i)
{
    ut_context *ctx = d->ctx;
    const ui_rect r = d->icons[i];
    const uint8_t state = d->buttons[i];
    const int32_t face = uiwsfc(ctx, state == kDown ? 0x7070 : 0xF0F0, state == kDown ? 0x7070 : 0xF0F0,
                                state == kDown ? 0x7070 : 0xF0F0);
    const int32_t ink = state == kDisabled ? uiwsfc(ctx, 0xDBDB, 0xDBDB, 0xDBDB)
                        : state == kDown   ? uiwsfc(ctx, 0xFFFF, 0xFFFF, 0xFFFF)
                                           : uiwsfc(ctx, 0, 0, 0);
    uigrsf(ctx, face);
    uiofrt(ctx, &r);
    uigrsf(ctx, uiwsfc(ctx, 0x8080, 0x8080, 0x8080));
    uiort(ctx, &r);
    // Only a record button that is ready gets the red mark; disabled or down it takes the same ink
    // as the others.
    uigrsf(ctx, i == kRecord && state == kUp ? uiwsfc(ctx, 0xC000, 0, 0) : ink);
    const int16_t x = r.x, y = r.y;
    // Shape points are given relative to the icon's top left corner, inside its 32 by 32 square.
    auto p = [&](int px, int py) { return ui_point{int16_t(x + px), int16_t(y + py)}; };
    switch (i) {
    case kPlay: {
        const ui_point t[] = {p(11, 8), p(11, 24), p(23, 16)};
        fill(ctx, t, 3);
        break;
    }
    case kStop: {
        const ui_rect s{int16_t(x + 10), int16_t(y + 10), 12, 12};
        uiofrt(ctx, &s);
        break;
    }
    case kRewind: {
        const ui_point a[] = {p(16, 9), p(16, 23), p(8, 16)};
        const ui_point b[] = {p(25, 9), p(25, 23), p(17, 16)};
        fill(ctx, a, 3);
        fill(ctx, b, 3);
        break;
    }
    case kForward: {
        const ui_point a[] = {p(7, 9), p(7, 23), p(15, 16)};
        const ui_point b[] = {p(16, 9), p(16, 23), p(24, 16)};
        fill(ctx, a, 3);
        fill(ctx, b, 3);
        break;
    }
    default: {
        // A full circle: the arc's angles are in 64ths of a degree, so 360 * 64 goes once round.
        const ui_arc c{0, 360 * 64, int16_t(x + 9), int16_t(y + 9), 14, 14};
        uiofar(ctx, &c);
        break;
    }
    }
}

// Can be called at any time, since a missing timer is skipped and the pointer is cleared after
// deletion. make_timer relies on that null to know that it has to make a new one.
void stop_timer(mmsd_dialog *d)
{
    if (d->timer)
        uitmd(d->ctx, d->timer);
    d->timer = nullptr;
}

// Gives the sound its own notification function back. The flag makes repeated calls harmless,
// which matters because the end of a transfer, closing, a change of sound and destruction all come
// through here. It writes to d->sound, so it must run before that pointer is exchanged.
void restore_callback(mmsd_dialog *d)
{
    if (!d->callback_replaced || !d->sound)
        return;
    mmos_sound_attributes a{};
    a.mask = MMOS_ATTR_NOTIFY;
    a.notify = d->saved_notify;
    a.user = d->saved_user;
    mmosos(d->ctx, d->sound, &a);
    d->callback_replaced = false;
}

void sound_event(ut_context *ctx, const mmos_notification *event, void *user);
int timer_event(ut_context *ctx, ui_event *event, void *user);

// The object's own notification function is kept to be given back and called when the
// transfer ends.
int32_t replace_callback(mmsd_dialog *d)
{
    // A second call must not read the object again: it would save sound_event as the function to
    // restore, and sound_event would then call itself.
    if (d->callback_replaced)
        return 0;
    mmos_sound_attributes a{};
    a.mask = MMOS_ATTR_NOTIFY;
    if (int32_t status = mmosog(d->ctx, d->sound, &a))
        return status;
    // The old function and its argument are copied first because the same record is filled with
    // the dialog's own below.
    d->saved_notify = a.notify;
    d->saved_user = a.user;
    mmosof(d->ctx, &a);
    a.mask = MMOS_ATTR_NOTIFY;
    a.notify = sound_event;
    a.user = d;
    if (int32_t status = mmosos(d->ctx, d->sound, &a))
        return status;
    // Set only once the object has taken sound_event; after an error above restore_callback has
    // nothing to undo and leaves the object alone.
    d->callback_replaced = true;
    return 0;
}

// Makes the timer without starting it; the caller sets the first tick once the transfer has begun.
// A timer still present is used again.
int32_t make_timer(mmsd_dialog *d)
{
    if (d->timer)
        return 0;
    ui_timer_attrs t{};
    t.mask = UITMA_CALLBACK;
    t.callback = timer_event;
    t.user_data = d;
    d->timer = uitmc(d->ctx, &t);
    return d->timer ? 0 : 111;
}

// Common way back from a failed start. The timer goes and the function is given back whether or
// not they were in place, and the program is told last, when the dialog is already idle and
// consistent.
void transfer_failed(mmsd_dialog *d, int32_t code)
{
    stop_timer(d);
    restore_callback(d);
    d->state = kIdle;
    refresh_buttons(d);
    fail(d, code);
}

// Notification function and timer are prepared before the device starts, so that even a very short
// sound finds sound_event in place when it ends.
void start_play(mmsd_dialog *d)
{
    int32_t status = replace_callback(d);
    if (!status)
        status = make_timer(d);
    if (status)
        return transfer_failed(d, status);
    d->state = kPlaying;
    // At the end there is nothing left to play, so play starts over from the beginning.
    if (d->position == d->length)
        set_object_position(d, 0);
    refresh_buttons(d);
    status = mmllpl(d->ctx, d->sound, 0, d->position, -1);
    if (!status && uitmsc(d->ctx, d->timer, kTick) != 0)
        status = 111;
    if (status)
        transfer_failed(d, status);
}

// Unlike start_play this asks the program first: the MMMW_EV_RECORDING event carries 1, and a
// callback that changes it refuses the recording.
void start_record(mmsd_dialog *d)
{
    d->buttons[kRecord] = kDown;
    if (d->panel)
        uivwad(d->ctx, d->panel, nullptr);
    int32_t status = replace_callback(d);
    if (!status)
        status = make_timer(d);
    if (status)
        return transfer_failed(d, status);
    int32_t go = 1;
    send_event(d, MMMW_EV_RECORDING, &go);
    // Refused: the preparations are undone without a failure event. The state was still idle, so
    // refresh_buttons raises the record button again.
    if (go != 1) {
        stop_timer(d);
        restore_callback(d);
        refresh_buttons(d);
        return;
    }
    // The callback has just run and may have changed the sound, so position and format data are
    // read anew before recording starts at that position.
    read_object(d);
    d->state = kRecording;
    status = mmllre(d->ctx, d->sound, 0, d->position, -1);
    refresh_buttons(d);
    d->modified = true;
    if (!status && uitmsc(d->ctx, d->timer, kTick) != 0)
        status = 111;
    if (status)
        transfer_failed(d, status);
}

// Asks the device layer to stop but leaves state alone; sound_event sets it to idle when the end
// of the transfer is reported, and refresh_buttons then offers play and record again.
void stop_pressed(mmsd_dialog *d)
{
    d->buttons[kStop] = kDown;
    if (d->panel)
        uivwad(d->ctx, d->panel, nullptr);
    if (d->sound)
        mmllst(d->ctx, d->sound);
    read_object(d);
    refresh_display(d);
    refresh_buttons(d);
}

void panel_pressed(mmsd_dialog *d, int16_t x, int16_t y)
{
    for (int i = 0; i < kButtons; ++i) {
        // uirtwh gives 0 for a point inside the rectangle. A press between the icons matches none
        // and does nothing.
        if (uirtwh(&d->icons[i], x, y) != 0)
            continue;
        switch (i) {
        case kPlay:
            if (d->buttons[kPlay] == kUp && d->state == kIdle)
                start_play(d);
            break;
        case kStop:
            if (d->buttons[kStop] != kDisabled)
                stop_pressed(d);
            break;
        case kRewind:
        case kForward:
            d->buttons[i] = kDown;
            set_object_position(d, i == kRewind ? 0 : d->length);
            refresh_display(d);
            refresh_buttons(d);
            break;
        default:
            if (d->buttons[kRecord] == kUp && d->state == kIdle)
                start_record(d);
            break;
        }
        return;
    }
}

void sound_event(ut_context *, const mmos_notification *event, void *user)
{
    auto *d = static_cast<mmsd_dialog *>(user);
    if (!d || !event)
        return;
    // The state has to be idle before the refresh calls, since the buttons are derived from it.
    d->state = kIdle;
    stop_timer(d);
    read_object(d);
    refresh_display(d);
    refresh_buttons(d);
    // Function and argument are copied and the object gets its own function back before that
    // function is called. A callback that sets another function or starts its own transfer on the
    // sound is then not overwritten afterwards.
    const mmos_notify_fn saved = d->saved_notify;
    void *saved_user = d->saved_user;
    restore_callback(d);
    if (saved)
        saved(d->ctx, event, saved_user);
    if (event->kind == MMOS_ENDED_WITH_ERROR)
        fail(d, event->status ? event->status : 111);
}

int timer_event(ut_context *, ui_event *, void *user)
{
    auto *d = static_cast<mmsd_dialog *>(user);
    if (!d)
        return 0;
    // Each tick sets the next one itself while a transfer runs, so the ticking ends on its own
    // once the state is idle.
    if (d->state != kIdle)
        uitmsc(d->ctx, d->timer, kTick);
    else
        stop_timer(d);
    read_object(d);
    refresh_display(d);
    // During a transfer only position and times change from tick to tick, so the buttons are
    // worked out again only when it is over.
    if (d->state == kIdle)
        refresh_buttons(d);
    return 0;
}

// Asks the device layer for both values of the third argument; either one running is enough. The
// object handed back is not compared with the dialog's sound, so the answer is about the devices
// rather than about this sound.
bool busy(mmsd_dialog *d)
{
    mmos_sound *current = nullptr;
    return mmllbu(d->ctx, 255, 1, &current) == 1 || mmllbu(d->ctx, 255, 0, &current) == 1;
}

// Stops what runs; a recording made is offered for keeping before the dialog reports.
void close_requested(mmsd_dialog *d)
{
    if (d->state != kIdle || (d->sound && busy(d))) {
        if (d->sound)
            mmllst(d->ctx, d->sound);
        d->state = kIdle;
    }
    stop_timer(d);
    restore_callback(d);
    // Nothing was recorded, so there is nothing to ask and the dialog reports that it is done.
    if (!d->modified) {
        send_event(d, MMMW_EV_DONE);
        return;
    }
    mmmw_text *text = mmmw_message_text(d->ctx, "SOUNDDIALOG_SAVE_ALERT");
    ui_alert_attrs a{};
    a.mask = UIALA_BUTTONS | UIALA_MESSAGE;
    a.buttons = 7;
    // The alert's message points into text, which is therefore freed only after the alert has been
    // run and destroyed. A missing message gives an empty string.
    a.message = ut_tkstring{text && text->text.text ? text->text.text : const_cast<char *>(""), -1, 0};
    ui_alert *alert = uialc(d->ctx, &a);
    int32_t answer = 0;
    if (alert) {
        uialru(d->ctx, alert, &answer);
        uiald(d->ctx, alert);
    }
    mmmw_text_free(d->ctx, text);
    // Answer 1 keeps the recording and 2 gives it up. Any other answer, including the 0 left when
    // the alert could not be made, sends nothing, and the program leaves the dialog as it is.
    if (answer == 1)
        send_event(d, MMMW_EV_DONE);
    else if (answer == 2)
        send_event(d, MMMW_EV_CANCELLED);
}

// ---- the settings dialog: devices, volumes and the recording format

constexpr Named kEncodings[] = {{"ENCODING_TWOS", 2}, {"ENCODING_ULAW", 1}};

// One pop-up list: values and texts run in parallel, and index picks the same entry in both.
struct Choice {
    ui_view *view = nullptr;
    std::vector<int32_t> values;
    std::vector<std::string> texts;
    int32_t index = 0;
    // An empty list or an index out of range gives -1, which apply_settings reads as leaving that
    // setting alone.
    int32_t value() const { return index >= 0 && size_t(index) < values.size() ? values[size_t(index)] : -1; }
};

// Lives on the stack of open_settings and is the user pointer of the window and its views, so all
// callbacks are removed before that function returns.
struct Settings {
    mmsd_dialog *d = nullptr;
    ui_window *window = nullptr;
    Choice output, input, play_volume, record_volume, rate, type, encoding;
    std::vector<ui_view *> views;
    ui_view *ok = nullptr, *cancel = nullptr;
    // Bit masks of what the sound object can take; the lists for rate, type and encoding offer
    // nothing outside them.
    uint32_t rates = 0, types = 0, encodings = 0;
    bool accepted = false;
};

// The fallback is used only when no message is found; a message found without text gives an empty
// string. A negative length marks a null-terminated text, any other is the exact number of
// characters.
std::string message_or(ut_context *ctx, const char *name, const std::string &otherwise)
{
    mmmw_text *t = mmmw_message_text(ctx, name);
    std::string text = otherwise;
    if (t) {
        text = t->text.text ? (t->text.length < 0 ? std::string(t->text.text)
                                                  : std::string(t->text.text, size_t(t->text.length)))
                            : std::string();
        mmmw_text_free(ctx, t);
    }
    return text;
}

void show_choice(ut_context *ctx, Choice &c, int32_t selected_value)
{
    // If the wanted value is not in the list, the first entry is selected.
    c.index = 0;
    for (size_t i = 0; i < c.values.size(); ++i)
        if (c.values[i] == selected_value)
            c.index = int32_t(i);
    if (!c.view)
        return;
    std::vector<ut_tkstring> items;
    // The items only point into c.texts, so the strings must stay unchanged until the list has
    // been handed over.
    for (const std::string &t : c.texts)
        items.push_back(ut_tkstring{const_cast<char *>(t.c_str()), -1, 0});
    if (items.empty()) {
        ui_poplist_attrs empty{};
        empty.mask = UIPLA_ITEMS;
        uipls(ctx, c.view, &empty);
        return;
    }
    mmtups_poplistset(ctx, c.view, int32_t(items.size()), items.data(), c.index);
}

// Rebuilds a list from the entries whose value shares a bit with allowed. It leaves index alone,
// so show_choice has to follow before value() can be relied on.
void named(ut_context *ctx, Choice &c, const Named *names, size_t count, uint32_t allowed)
{
    c.values.clear();
    c.texts.clear();
    for (size_t i = 0; i < count; ++i)
        if (uint32_t(names[i].value) & allowed) {
            c.values.push_back(names[i].value);
            c.texts.push_back(message_or(ctx, names[i].name, std::string()));
        }
}

// Mu-law samples are 8-bit: a 16-bit type leaves only two's complement, mu-law only the 8-bit
// types.
void type_chosen(Settings &s)
{
    if (!(s.encodings & MMOS_MULAW))
        return;
    // The current value is read before named clears the list, so that the user's choice survives
    // when it is still allowed.
    const int32_t keep = s.encoding.value();
    const bool wide = s.type.value() == MMOS_MONO16 || s.type.value() == MMOS_STEREO16;
    named(s.d->ctx, s.encoding, kEncodings, std::size(kEncodings), wide ? uint32_t(MMOS_LINEAR) : s.encodings);
    show_choice(s.d->ctx, s.encoding, wide ? MMOS_LINEAR : keep);
}

// Counterpart of type_chosen: each narrows the other's list. After mu-law is picked the wide types
// are gone from the type list, and choosing two's complement brings them back.
void encoding_chosen(Settings &s)
{
    if (!(s.encodings & MMOS_MULAW))
        return;
    const int32_t keep = s.type.value();
    const bool mulaw = s.encoding.value() == MMOS_MULAW;
    named(s.d->ctx, s.type, kSoundTypeNames, std::size(kSoundTypeNames), mulaw ? (s.types & 0x1800u) : s.types);
    show_choice(s.d->ctx, s.type, keep);
}

// Turns a volume of 0 to 255 into a step of 0 to 9, rounding up to undo the rounding down in
// apply_settings. Step 5 is stored as 5 * 255 / 9 = 141, and (141 * 9 + 254) / 255 is 5 again;
// without the 254 it would come back as 4 and sink each time the window is used.
int32_t volume_step(int32_t volume)
{
    return (volume * 9 + 254) / 255;
}

bool object_empty(mmsd_dialog *d)
{
    return data_size(d) == 0;
}

// OK: the format first (a sound holding data is emptied once the user agrees), then the
// devices and volumes.
void apply_settings(Settings &s)
{
    mmsd_dialog *d = s.d;
    ut_context *ctx = d->ctx;
    int32_t status = 0;
    if (d->sound) {
        mmos_sound_attributes now{};
        now.mask = MMOS_ATTR_RATE | MMOS_ATTR_FORMAT | MMOS_ATTR_ENCODING;
        status = mmosog(ctx, d->sound, &now);
        mmosof(ctx, &now);
        const int32_t rate = s.rate.value(), type = s.type.value(), encoding = s.encoding.value();
        // A value of -1 means nothing was offered or chosen and never counts as a difference. If
        // no field differs, the sound is not touched and no question is asked.
        const bool differs = !status && ((rate != -1 && rate != now.rate) || (type != -1 && type != now.format) ||
                                         (encoding != -1 && encoding != now.encoding));
        bool apply = differs && object_empty(d);
        if (differs && !apply) {
            mmmw_text *text = mmmw_message_text(ctx, "SOUNDDIALOG_ALERT");
            ui_alert_attrs a{};
            a.mask = UIALA_BUTTONS | UIALA_MESSAGE;
            a.buttons = 5;
            a.message = ut_tkstring{text && text->text.text ? text->text.text : const_cast<char *>(""), -1, 0};
            ui_alert *alert = uialc(ctx, &a);
            int32_t answer = 0;
            if (alert) {
                uialru(ctx, alert, &answer);
                uiald(ctx, alert);
            }
            mmmw_text_free(ctx, text);
            // Only answer 1 empties the sound, by storing a record of size 0 over its data. On any
            // other answer the format stays as it is, but status is still 0, so devices and
            // volumes are set all the same.
            if (answer == 1) {
                mmos_format_record format{};
                status = mmosost(ctx, d->sound, &format, 0, MMOS_CREATE);
                if (!status)
                    status = mmosofs(ctx, d->sound);
                apply = !status;
            }
        }
        if (apply) {
            mmos_sound_attributes next{};
            // Only the fields with a real choice enter the mask, so the -1 in the others is not
            // taken over by the object.
            next.mask = (rate != -1 ? MMOS_ATTR_RATE : 0) | (type != -1 ? MMOS_ATTR_FORMAT : 0) |
                        (encoding != -1 ? MMOS_ATTR_ENCODING : 0);
            next.rate = rate;
            next.format = type;
            next.encoding = encoding;
            status = mmosos(ctx, d->sound, &next);
            // A new format or rate changes the frame count and the seconds, so length and times
            // are read and shown again.
            read_object(d);
            refresh_display(d);
            refresh_buttons(d);
        }
    }
    mmos_settings devices{};
    devices.mask = MMOS_SET_VOLUME | MMOS_SET_EXTRA;
    // Step 9 gives 255 and step 0 gives 0; volume_step reverses this.
    devices.volume = uint8_t(s.play_volume.value() * 255 / 9);
    devices.extra = uint8_t(s.record_volume.value() * 255 / 9);
    if (s.output.value() >= 0) {
        devices.mask |= MMOS_SET_OUTPUT;
        devices.output_device = uint8_t(s.output.value());
    }
    if (s.input.value() >= 0) {
        devices.mask |= MMOS_SET_INPUT;
        devices.input_device = uint8_t(s.input.value());
    }
    // After a failed format change the devices are left as they were, and fail reports that first
    // error.
    if (!status)
        status = mmoss(ctx, &devices);
    fail(d, status);
}

int settings_event(ut_context *ctx, ui_event *event, void *user)
{
    auto *s = static_cast<Settings *>(user);
    // The window pointer is cleared once the window is gone, so a late event is dropped here.
    if (!s || !s->window)
        return 0;
    const uint32_t code = uint32_t(event->word[0]);
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (code) {
    case UIEV_BUTTON_PRESSED:
        if (view == s->ok || view == s->cancel) {
            // Only the OK button sets accepted. Closing the window or pressing key 27 hides it
            // with accepted still false, and the choices are dropped.
            s->accepted = view == s->ok;
            uiwnhi(ctx, s->window);
        }
        return 0;
    case UIEV_POPLIST_VALUE:
        for (Choice *c : {&s->output, &s->input, &s->play_volume, &s->record_volume, &s->rate, &s->type, &s->encoding})
            if (c->view == view) {
                // The index has to be stored first, because type_chosen and encoding_chosen read
                // the new choice through value().
                c->index = int32_t(event->word[2]);
                if (c == &s->type)
                    type_chosen(*s);
                else if (c == &s->encoding)
                    encoding_chosen(*s);
            }
        return 0;
    case UIEV_WIN_CLOSED:
        uiwnhi(ctx, s->window);
        return 1;
    case UIEV_WIN_KEY:
        if (event->word[2] == 27)
            uiwnhi(ctx, s->window);
        return 0;
    default:
        return 0;
    }
}

// Builds the window, fills the lists, runs it modally and applies the choices only after it has
// been taken down. Without a sound the lists for rate, type and encoding stay empty, so their
// value is -1 and only devices and volumes can change.
void open_settings(mmsd_dialog *d)
{
    ut_context *ctx = d->ctx;
    Settings s;
    s.d = d;
    mmos_device_lists devices{};
    if (mmosig(ctx, &devices) != 0)
        return fail(d, 1);
    mmos_settings now{};
    now.mask = MMOS_SET_OUTPUT | MMOS_SET_INPUT | MMOS_SET_VOLUME | MMOS_SET_EXTRA | MMOS_SET_RATE |
               MMOS_SET_FORMAT | MMOS_SET_ENCODING;
    mmosg(ctx, &now);
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_CALLBACK | UIWA_MODALITY | UIWA_SIZE | UIWA_TITLE | UIWA_CLOSABLE | UIWA_MOVABLE;
    w.kind = 3;
    w.modality = 2;
    w.callback = settings_event;
    w.user_data = &s;
    w.width = 330;
    w.height = 290;
    w.title = ut_tkstring{const_cast<char *>("Sound Settings"), -1, 0};
    w.closable = w.movable = 1;
    s.window = uiwnc(ctx, &w);
    ui_view *content = s.window ? uiwnzContentView(s.window) : nullptr;
    if (!content) {
        // The callback is removed before the window is destroyed, since its user pointer is the
        // local s.
        if (s.window)
            uiwnzSetCallback(s.window, nullptr, nullptr), uiwnd(ctx, s.window);
        mmosif(ctx, &devices);
        return fail(d, 12);
    }
    auto place = [&](int16_t y, const char *text, Choice *c) {
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
        v.callback = settings_event;
        v.user_data = &s;
        v.x = 10;
        v.y = int16_t(y + 2);
        v.width = 110;
        v.height = 20;
        ui_label_attrs l{};
        l.mask = UILBA_ALIGNMENT | UILBA_LABEL;
        l.alignment = 1;
        l.label = ut_tkstring{const_cast<char *>(text), -1, 0};
        if (ui_view *made = uilbc(ctx, content, &v, &l))
            s.views.push_back(made);
        v.x = 124;
        v.y = y;
        v.width = 196;
        v.height = 24;
        ui_poplist_attrs p{};
        c->view = uiplc(ctx, content, &v, &p);
        if (c->view)
            s.views.push_back(c->view);
    };
    place(10, "Playback device:", &s.output);
    place(40, "Recording device:", &s.input);
    place(70, "Playback volume:", &s.play_volume);
    place(100, "Recording volume:", &s.record_volume);
    place(130, "Recording rate:", &s.rate);
    place(160, "Data type:", &s.type);
    place(190, "Encoding:", &s.encoding);
    auto button = [&](int16_t x, const char *text) {
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
        v.callback = settings_event;
        v.user_data = &s;
        v.x = x;
        v.y = 250;
        v.width = 95;
        v.height = 25;
        ui_pushb_attrs b{};
        b.mask = UIPBA_LABEL;
        b.label = ut_tkstring{const_cast<char *>(text), -1, 0};
        ui_view *made = uipbc(ctx, content, &v, &b);
        if (made)
            s.views.push_back(made);
        return made;
    };
    s.ok = button(120, "OK");
    s.cancel = button(225, "Cancel");
    uivwmt(ctx, content);

    for (uint8_t i = 0; i < devices.output_count; ++i) {
        // The value of a device entry is its index in the library's list, the number that
        // apply_settings passes back. The texts are copied into strings here because the device
        // list is released right after the loops.
        s.output.values.push_back(i);
        s.output.texts.push_back(message_or(ctx, devices.outputs[i].name, devices.outputs[i].name));
    }
    for (uint8_t i = 0; i < devices.input_count; ++i) {
        s.input.values.push_back(i);
        s.input.texts.push_back(message_or(ctx, devices.inputs[i].name, devices.inputs[i].name));
    }
    mmosif(ctx, &devices);
    show_choice(ctx, s.output, now.output_device);
    show_choice(ctx, s.input, now.input_device);
    for (Choice *c : {&s.play_volume, &s.record_volume})
        for (int32_t step = 0; step <= 9; ++step) {
            c->values.push_back(step);
            c->texts.push_back(std::to_string(step));
        }
    show_choice(ctx, s.play_volume, volume_step(now.volume));
    show_choice(ctx, s.record_volume, volume_step(now.extra));
    if (d->sound) {
        mmos_sound_attributes a{};
        a.mask = MMOS_ATTR_RATE | MMOS_ATTR_FORMAT | MMOS_ATTR_ENCODING | MMOS_ATTR_COMPRESSION;
        mmosog(ctx, d->sound, &a);
        mmosof(ctx, &a);
        s.rates = d->sound->format.rates;
        s.encodings = d->sound->format.encodings;
        s.types = d->sound->format.formats;
        mmcm_codec_attributes codec{};
        codec.mask = MMCM_ATTR_KINDS;
        if (mmcmcag(ctx, a.compression, &codec) == 0) {
            // The sound's compression limits the types further: only those its codec also handles
            // are offered. If the codec cannot be queried, the object's own list stands.
            s.types &= codec.kinds;
            mmcmcaf(ctx, &codec);
        }
        named(ctx, s.rate, kRateNames, std::size(kRateNames), s.rates);
        named(ctx, s.type, kSoundTypeNames, std::size(kSoundTypeNames), s.types);
        named(ctx, s.encoding, kEncodings, std::size(kEncodings), s.encodings);
        // A field the sound leaves unset shows the library's current setting instead.
        show_choice(ctx, s.rate, a.rate != -1 ? a.rate : now.rate);
        show_choice(ctx, s.type, a.format != -1 ? a.format : now.format);
        show_choice(ctx, s.encoding, a.encoding != -1 ? a.encoding : now.encoding);
    }
    // Without permission to record, the recording controls and the format lists are disabled;
    // playback device and volume remain usable.
    for (ui_view *v : {s.input.view, s.record_volume.view, s.rate.view, s.type.view, s.encoding.view})
        enable(d, v, d->creation.record_allowed == 1);
    uiwnsh(ctx, s.window);
    uiwnru(ctx, s.window);
    ui_view_attrs none{};
    none.mask = UIVA_CALLBACK;
    // Each view was given a pointer to s, so all callbacks are cleared before the window goes, and
    // no event of its destruction can reach s after that.
    for (ui_view *v : s.views)
        uivws(ctx, v, &none);
    uivws(ctx, content, &none);
    uiwnzSetCallback(s.window, nullptr, nullptr);
    uiwnd(ctx, s.window);
    s.window = nullptr;
    if (s.accepted)
        apply_settings(s);
}

int dialog_event(ut_context *ctx, ui_event *event, void *user)
{
    auto *d = static_cast<mmsd_dialog *>(user);
    // A null window means the dialog is being taken down or its window is already gone; the event
    // is ignored.
    if (!d || !d->window)
        return 0;
    const uint32_t code = uint32_t(event->word[0]);
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (code) {
    case UIEV_EXPOSE:
        if (view == d->panel)
            for (int i = 0; i < kButtons; ++i)
                draw_icon(d, i);
        return 0;
    case UIEV_BUTTON_DOWN:
        if (view == d->panel)
            panel_pressed(d, int16_t(event->word[2]), int16_t(event->word[3]));
        return 0;
    case UIEV_SCROLL:
        // Reports made while the thumb is being dragged are passed over, so the sound's position
        // moves only when the new place is settled.
        if (view == d->bar && int(event->word[7]) != UISB_TRACKING) {
            set_object_position(d, d->length / 100 * int32_t(int16_t(event->word[5])));
            refresh_buttons(d);
            refresh_display(d);
        }
        return 0;
    case UIEV_BUTTON_PRESSED:
        if (view == d->ok)
            send_event(d, MMMW_EV_DONE);
        else if (view == d->cancel)
            send_event(d, MMMW_EV_CANCELLED);
        else if (view == d->control) {
            // The devices cannot change under a transfer.
            if (busy(d))
                fail(d, 1);
            else
                open_settings(d);
        }
        return 0;
    case UIEV_WIN_CLOSED:
    case UIEV_WIN_KEY:
        // A window key event carries the key's code in word 2.
        if (code == UIEV_WIN_CLOSED || event->word[2] == 27)
            close_requested(d);
        return 0;
    case UIEV_WIN_CREATED:
        refresh_buttons(d);
        return 0;
    case UIEV_WIN_HELP:
        send_event(d, MMMW_EV_WINDOW, nullptr, event);
        return 0;
    // The window is being destroyed from outside. Callbacks are taken off while the content view
    // can still be reached, and the cleared pointer keeps destroy from destroying the window a
    // second time. The labels are not in the list because label() gives them no callback.
    case UIEV_WIN_DESTROY: {
        ui_view_attrs none{};
        none.mask = UIVA_CALLBACK;
        for (ui_view *v : {uiwnzContentView(d->window), d->panel, d->bar, d->ok, d->cancel, d->control})
            if (v)
                uivws(ctx, v, &none);
        d->window = nullptr;
        return 0;
    }
    default:
        return 0;
    }
}

ui_view *label(mmsd_dialog *d, ui_view *parent, int16_t x, int16_t y, int16_t w, const char *text)
{
    ui_view_attrs v{};
    v.mask = UIVA_POSITION | UIVA_SIZE;
    v.x = x;
    v.y = y;
    v.width = w;
    v.height = 16;
    ui_label_attrs l{};
    l.mask = UILBA_ALIGNMENT | UILBA_LABEL;
    l.alignment = 0;
    l.label = ut_tkstring{const_cast<char *>(text), -1, 0};
    return uilbc(d->ctx, parent, &v, &l);
}

ui_view *push(mmsd_dialog *d, ui_view *parent, int16_t x, const char *text)
{
    ui_view_attrs v{};
    v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
    v.callback = dialog_event;
    v.user_data = d;
    v.x = x;
    v.y = 124;
    v.width = 84;
    v.height = 25;
    ui_pushb_attrs b{};
    b.mask = UIPBA_LABEL;
    b.label = ut_tkstring{const_cast<char *>(text), -1, 0};
    return uipbc(d->ctx, parent, &v, &b);
}

// Returns false as soon as a part is missing and cleans nothing up; mmsdc then calls destroy,
// which copes with views that were not made.
bool make_views(mmsd_dialog *d)
{
    ut_context *ctx = d->ctx;
    ui_view *content = uiwnzContentView(d->window);
    if (!content)
        return false;
    ui_view_attrs procedure{};
    procedure.mask = UIVA_CALLBACK;
    procedure.callback = dialog_event;
    procedure.user_data = d;
    uivws(ctx, content, &procedure);
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
    a.callback = dialog_event;
    a.user_data = d;
    a.width = kWidth;
    a.height = kLabelTop;
    // The panel takes the mouse buttons: its icons are the tape-recorder buttons.
    a.mask |= UIVA_EVENT_MASK;
    a.event_mask = 0x1;
    ui_drawn_attrs drawn{};
    d->panel = uidnc(ctx, content, &a, &drawn);
    for (int i = 0; i < kButtons; ++i) {
        // The third label, i = 2, starts at 12 + 120 = 132; its 32 wide icon goes at 132 + (58 -
        // 32) / 2 = 145. The panel lies at the content view's origin, so the same numbers serve
        // for both.
        const int16_t x = int16_t(kLabelLeft + i * kLabelStep);
        d->labels[i] = label(d, content, x, kLabelTop, kLabelWidth, kLabels[i]);
        // Each icon sits centred over its label, 40 pixels above the label's top.
        d->icons[i] = ui_rect{int16_t(x + (kLabelWidth - 32) / 2), int16_t(kLabelTop - 40), 32, 32};
    }
    a.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
    a.event_mask = 0;
    a.x = 12;
    a.y = 74;
    a.width = kWidth - 24;
    a.height = 16;
    ui_scrollbar_attrs s{};
    s.mask = UISBA_THUMBVALUE | UISBA_RANGE | UISBA_HORIZONTAL | UISBA_LINEINCREMENT | UISBA_PAGEINCREMENT;
    s.minimum = 0;
    s.maximum = 100;
    s.horizontal = 1;
    s.lineincrement = 1;
    s.pageincrement = 10;
    d->bar = uisbc(ctx, content, &a, &s);
    label(d, content, 12, 96, 60, "Position:");
    d->position_label = label(d, content, 72, 96, 60, "0.00");
    label(d, content, 160, 96, 60, "Length:");
    d->length_label = label(d, content, 220, 96, 60, "0.00");
    d->ok = push(d, content, 10, "OK");
    d->cancel = push(d, content, 118, "Cancel");
    d->control = push(d, content, 226, "Settings...");
    if (!d->panel || !d->bar || !d->position_label || !d->length_label || !d->ok || !d->cancel || !d->control)
        return false;
    for (ui_view *l : d->labels)
        if (!l)
            return false;
    uivwmt(ctx, content);
    return true;
}

// Order matters: the timer and the sound's notification function go first because they call back
// with d, then the callbacks of window and views, and the memory last.
void destroy(ut_context *ctx, mmsd_dialog *d)
{
    stop_timer(d);
    restore_callback(d);
    if (d->window) {
        ui_window *window = d->window;
        uiwnzSetCallback(window, nullptr, nullptr);
        ui_view_attrs none{};
        none.mask = UIVA_CALLBACK;
        for (ui_view *v : {uiwnzContentView(window), d->panel, d->bar, d->ok, d->cancel, d->control})
            if (v)
                uivws(ctx, v, &none);
        d->window = nullptr;
        uiwnd(ctx, window);
    }
    release(ctx, d);
}

} // namespace

// Takes over only the groups named in the mask. The record must be the common part of a whole
// mmsd_creation if either MMSD bit is set, because those fields are read through the cast below.
int32_t mmmw::sound_dialog_set(ut_context *ctx, mmsd_dialog *d, const mmmw_attributes *c)
{
    if (c->mask & MMMW_CALLBACK) {
        d->creation.common.callback = c->callback;
        d->creation.common.user_data = c->user_data;
        d->creation.common.mask |= MMMW_CALLBACK;
    }
    const auto *own = reinterpret_cast<const mmsd_creation *>(c);
    if (c->mask & MMSD_RECORD_ALLOWED) {
        d->creation.record_allowed = own->record_allowed;
        d->creation.common.mask |= MMSD_RECORD_ALLOWED;
    }
    if (c->mask & MMSD_CANCEL_SHOWN) {
        d->creation.cancel_shown = own->cancel_shown;
        d->creation.common.mask |= MMSD_CANCEL_SHOWN;
        if (d->cancel) {
            if (own->cancel_shown == 1)
                uivwmp(ctx, d->cancel);
            else
                uivwun(ctx, d->cancel);
        }
    }
    mmmw_attributes rest = *c;
    // What remains for the window is cut down to the groups it understands; with none of them the
    // window is not touched and the status is 0.
    rest.mask &= MMMW_FLAG | MMMW_POSITION | MMMW_SIZE | MMMW_TITLE | MMMW_TEXTS;
    int32_t status = 0;
    if (rest.mask && d->window) {
        ui_window_attrs w = window_attributes(rest);
        status = uiwns(ctx, d->window, &w);
    }
    // Both permission to record and the Cancel button affect the button states, so they are worked
    // out again.
    if (d->window)
        refresh_buttons(d);
    return status;
}

int32_t mmmw::sound_dialog_get(ut_context *ctx, mmsd_dialog *d, mmmw_attributes *c)
{
    const uint32_t wanted = c->mask;
    auto *own = reinterpret_cast<mmsd_creation *>(c);
    const uint32_t window_groups = MMMW_POSITION | MMMW_SIZE | MMMW_TITLE | MMMW_TEXTS;
    c->callback = d->creation.common.callback;
    c->user_data = d->creation.common.user_data;
    c->modality = d->creation.common.modality;
    c->flag = d->creation.common.flag;
    if (wanted & MMSD_RECORD_ALLOWED)
        own->record_allowed = d->creation.record_allowed;
    if (wanted & MMSD_CANCEL_SHOWN)
        own->cancel_shown = d->creation.cancel_shown;
    // The mask is narrowed for window_get to the groups a window can answer and put back
    // afterwards, so the caller finds its own mask unchanged.
    c->mask = wanted & window_groups;
    const int32_t status = window_get(ctx, d->window, c);
    c->mask = wanted;
    return status;
}

// Gives null on any failure, with everything made so far taken down again. A playback device is
// required; a recording device only when the program explicitly asks for recording.
extern "C" mmsd_dialog *mmsdc(ut_context *ctx, const mmsd_creation *creation, const mmsd_sound_record *sound)
{
    if (!ctx || !creation || !mmmw::state(ctx))
        return nullptr;
    mmos_device_lists devices{};
    if (mmosig(ctx, &devices) != 0)
        return nullptr;
    const bool wants_recording =
        (creation->common.mask & MMSD_RECORD_ALLOWED) && creation->record_allowed == 1;
    const bool has_input = devices.input_count > 0;
    if (devices.output_count == 0 || (wants_recording && !has_input)) {
        mmosif(ctx, &devices);
        return nullptr;
    }
    // Fields such as timer, sound and callback_replaced are not set here but are read by destroy
    // and the refresh functions, so the block has to arrive zeroed.
    auto *d = static_cast<mmsd_dialog *>(allocate(ctx, sizeof(mmsd_dialog)));
    if (!d) {
        mmosif(ctx, &devices);
        return nullptr;
    }
    std::memcpy(d->tag, "MMSD", 5);
    d->ctx = ctx;
    d->creation.common.mask = creation->common.mask & (MMMW_CALLBACK | MMMW_MODALITY | MMMW_FLAG);
    d->creation.common.modality = creation->common.modality;
    d->creation.common.flag = creation->common.flag;
    // Default when the program says nothing: recording is allowed if there is an input device.
    // sound_dialog_set below replaces it when the mask names the field.
    d->creation.record_allowed = has_input ? 1 : 0;
    ui_window_attrs w{};
    w.mask = UIWA_CALLBACK | UIWA_MODALITY | UIWA_SIZE | UIWA_TITLE | UIWA_RESIZABLE | UIWA_CLOSABLE | UIWA_MOVABLE |
             UIWA_MINIMISABLE | UIWA_MAXIMISABLE | UIWA_MASK2;
    // Any window type but 1 asks for the modal window; 1, or none, the non-modal one.
    w.modality = (creation->common.mask & MMMW_MODALITY) && creation->common.modality != 1 ? 2 : 1;
    w.callback = dialog_event;
    w.user_data = d;
    w.width = kWidth;
    w.height = kHeight;
    w.title = ut_tkstring{const_cast<char *>("Sound"), -1, 0};
    w.closable = w.movable = 1;
    w.resizable = w.minimisable = w.maximisable = 0;
    w.mask2 = UIWA2_READING_ORDER;
    w.reading_order = uint32_t(mmmw_direction(ctx));
    d->window = uiwnc(ctx, &w);
    if (!d->window || !make_views(d)) {
        mmosif(ctx, &devices);
        destroy(ctx, d);
        return nullptr;
    }
    // Cancel starts out hidden; sound_dialog_set shows it if the creation record asks for it.
    d->creation.cancel_shown = 0;
    uivwun(ctx, d->cancel);
    int32_t status = sound_dialog_set(ctx, d, &creation->common);
    if (!status && sound)
        status = mmsds(ctx, d, sound);
    mmosif(ctx, &devices);
    if (status) {
        destroy(ctx, d);
        return nullptr;
    }
    refresh_display(d);
    refresh_buttons(d);
    return d;
}

// A running transfer is stopped first, while the dialog and its sound are still whole; destroy
// then gives the notification function back. The sound itself remains the program's.
extern "C" void mmsdd(ut_context *ctx, mmsd_dialog *d)
{
    if (!d)
        return;
    if (d->state != kIdle && d->sound)
        mmllst(ctx, d->sound);
    d->state = kIdle;
    destroy(ctx, d);
}

// Returns 103 once the window no longer exists, otherwise the result of raising it.
extern "C" int32_t mmsdsh(ut_context *ctx, mmsd_dialog *d)
{
    if (!d || !d->window)
        return 103;
    uiwnsh(ctx, d->window);
    const int32_t raised = uiwnra(ctx, d->window);
    refresh_buttons(d);
    return raised;
}

extern "C" int32_t mmsdhi(ut_context *ctx, mmsd_dialog *d)
{
    if (d && d->window)
        uiwnhi(ctx, d->window);
    return 0;
}

extern "C" int32_t mmsdg(ut_context *, mmsd_dialog *d, mmsd_sound_record *sound)
{
    if (!d || !sound)
        return 102;
    // Hands out the pointer the dialog holds, without a copy, so the caller gets nothing to free.
    sound->sound = d->sound;
    return 0;
}

// Exchanges the sound, or takes it away when the new pointer is null. A record without MMSD_SOUND
// in its mask changes nothing and succeeds.
extern "C" int32_t mmsds(ut_context *ctx, mmsd_dialog *d, const mmsd_sound_record *sound)
{
    if (!d || !sound)
        return 102;
    if (sound->mask & MMSD_SOUND) {
        // During a transfer the sound cannot be exchanged: the device still works on the old one,
        // and sound_event has to find it in the dialog when it ends.
        if (d->state != kIdle)
            return 103;
        // Must come before the assignment, because it writes to the sound the dialog still holds;
        // afterwards the old one would keep a pointer to this dialog.
        restore_callback(d);
        d->sound = sound->sound;
        read_object(d);
        if (d->sound)
            set_object_position(d, 0);
        refresh_display(d);
        refresh_buttons(d);
    }
    (void)ctx;
    return 0;
}

// Nothing to release in either function: the record holds only a borrowed pointer to the sound.
extern "C" void mmsdf(ut_context *, mmsd_sound_record *) {}
extern "C" void mmsdu(ut_context *, mmsd_sound_record *) {}

// Fills a snapshot of the dialog. Numbers, rectangles and texts are copied and do not follow later
// changes; the window and view pointers are the dialog's own and end with it.
extern "C" int32_t mmsd_describe(const mmsd_dialog *d, mmsd_view *view)
{
    if (!d || !view)
        return 102;
    *view = mmsd_view{};
    view->window = d->window;
    view->panel = d->panel;
    view->bar = d->bar;
    view->ok = d->ok;
    view->cancel = d->cancel;
    view->control = d->control;
    std::memcpy(view->buttons, d->buttons, sizeof view->buttons);
    std::memcpy(view->icons, d->icons, sizeof view->icons);
    view->state = d->state;
    view->position = d->position;
    view->length = d->length;
    view->rate = d->rate;
    view->scroll = d->scroll;
    std::memcpy(view->position_text, d->position_text, sizeof view->position_text);
    std::memcpy(view->length_text, d->length_text, sizeof view->length_text);
    return 0;
}
