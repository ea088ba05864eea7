// The scroll bar family (uisb, class "scrollbar"): a range, a thumb size and a thumb value
// over a system scroll bar, optionally bound to a view it scrolls (its scrollee). The
// system's scroll notifications become scroll events 0x101F dispatched at once to the bar and
// then to the scrollee; the stored value changes only when the bar's own event entry takes
// the event, so that an application in event mode 1 keeps the bar where it is. A reversed bar
// shows its value mirrored.
//
// Entry points: uisbc, uisbs, uisbg, uisbf, uisbu, uisbn, uisbvc, uisbzMswWndProc,
// uisbzHandleScroll.
#include "controls_internal.h"
#include "virtual_keys.h"

#include <algorithm>

namespace {

// Both bits are set once in create_entry. uisbs turns away attempts to change them later, so code
// may treat orientation and direction as fixed for the life of a bar.
enum : uint32_t { HORIZONTAL = 0x1, REVERSED = 0x2 };

// Values are held unmirrored, even for a reversed bar. maximum is the end of the range rather than
// the highest value: apply_range admits a state only when minimum <= value and value + thumb <=
// maximum, so with 0..100 and a thumb of 10 the value stops at 90. scrollee is a borrowed pointer,
// null when nothing is bound.
struct scrollbar_data {
    uint32_t flags;
    int32_t value, thumb, minimum, maximum, line, page;
    ui_view *scrollee;
};

// Besides what the check box drops: mnemonic and the text baseline.
constexpr uint32_t kDropped = 0x2000000 | 0x100 | 0xC0, kDroppedSecond = 0xC;

int orientation(const scrollbar_data *data)
{
    return (data->flags & HORIZONTAL) ? 1 : 0;
}

// Mirroring swaps the two ends and allows for the thumb: with range 0..100, thumb 10 and value 20
// the system shows 0 + 100 - 20 - 10 = 70. The same sum turns 70 back into 20, which is how
// uisbzHandleScroll reads a dragged thumb.
int system_position(const scrollbar_data *data, int value)
{
    return (data->flags & REVERSED) ? data->minimum + data->maximum - value - data->thumb : value;
}

void show_position(ui_view *view, const scrollbar_data *data)
{
    win_send(view->system, WIN_SBM_SETPOS, uintptr_t(intptr_t(system_position(data, data->value))), 1);
}

// Queues the attach event rather than dispatching it. A null bar tells the scrollee that it has
// lost its bar. The result is the status of the queueing, not the scrollee's answer.
int tell_scrollee(ut_context *context, ui_view *scrollee, const scrollbar_data *data, ui_view *bar)
{
    ui_event attach{};
    attach.word[0] = UIEV_SCROLLEE_ATTACH;
    attach.word[1] = reinterpret_cast<uintptr_t>(scrollee);
    attach.word[2] = uintptr_t(orientation(data));
    attach.word[3] = reinterpret_cast<uintptr_t>(bar);
    return uiezEnqueueDerived(context, &attach);
}

// Range, value and thumb travel as 16-bit words, so -5 is carried as 0xFFFB and a reader must cast
// back through int16_t, as event_entry does. The value is passed in separately because a proposed
// value differs from the stored one until the bar takes the event.
ui_event scroll_event(ui_view *target, const scrollbar_data *data, int value, int reason)
{
    ui_event event{};
    event.word[0] = UIEV_SCROLL;
    event.word[1] = reinterpret_cast<uintptr_t>(target);
    event.word[2] = uintptr_t(orientation(data));
    event.word[3] = uint16_t(data->minimum);
    event.word[4] = uint16_t(data->maximum);
    event.word[5] = uint16_t(value);
    event.word[6] = uint16_t(data->thumb);
    event.word[7] = uintptr_t(reason);
    return event;
}

// Fields missing from the mask keep their stored values, and the combination is checked before
// anything is written. With range 0..100 and value 95, setting only a thumb of 10 gives 105 > 100,
// so 7 comes back and the bar is unchanged. Null attrs count as nothing to do.
int apply_range(ut_context *context, ui_view *view, scrollbar_data *data, const ui_scrollbar_attrs *attrs)
{
    if (!attrs)
        return 0;
    uint32_t mask = attrs->mask;
    bool state = mask & (0x1 | 0x2 | 0x4);
    int value = (mask & 0x1) ? attrs->thumbvalue : data->value;
    int thumb = (mask & 0x2) ? attrs->thumbsize : data->thumb;
    int minimum = (mask & 0x4) ? attrs->minimum : data->minimum;
    int maximum = (mask & 0x4) ? attrs->maximum : data->maximum;
    // The check runs only when value, thumb or range is named, so increments or the scrollee can
    // be set by themselves.
    if (state && (value < minimum || value + thumb > maximum))
        return 7;
    if (mask & 0x20)
        data->line = attrs->lineincrement;
    if (mask & 0x40)
        data->page = attrs->pageincrement;
    if (state) {
        data->value = value;
        data->thumb = thumb;
        data->minimum = minimum;
        data->maximum = maximum;
        // The thumb fills the whole range, so there is nothing to scroll and the control is
        // disabled without being sent the new numbers. Leaving this state takes a new thumb or
        // range, and that call then sends both to the system.
        if (maximum - thumb == minimum) {
            win_enable(view->system, 0);
        } else {
            // Room to move is not enough: a view that is itself disabled keeps its control
            // disabled. UIEV_ENABLED in event_entry makes the matching test when the view is
            // enabled later.
            if (view->flags & VW_ENABLED)
                win_enable(view->system, 1);
            if (mask & (0x2 | 0x4)) {
                // The system counts its upper end as a reachable unit, hence maximum - 1: 0..100
                // is sent as 0..99, and a page of 10 then leaves 90 as the last position, equal to
                // maximum - thumb. Range and page go before the position because the system limits
                // a position to the range it currently holds.
                win_send(view->system, WIN_SBM_SETRANGE, uintptr_t(intptr_t(minimum)), maximum - 1);
                win_send(view->system, WIN_SBM_SETPAGE, uintptr_t(thumb), 1);
            }
            show_position(view, data);
        }
    }
    // The old scrollee is released before the new one is told, and naming the same scrollee again
    // sends nothing. If the first notice can't be queued, the old binding stays. Range changes
    // made above remain in force even when a notice fails.
    if ((mask & 0x80) && attrs->scrollee != data->scrollee) {
        if (data->scrollee) {
            if (int status = tell_scrollee(context, data->scrollee, data, nullptr); status != 0)
                return status;
        }
        data->scrollee = attrs->scrollee;
        if (data->scrollee) {
            if (int status = tell_scrollee(context, data->scrollee, data, view); status != 0)
                return status;
        }
    }
    return 0;
}

// The caller sets attrs->mask first; members whose bits are clear are left untouched.
void fill_attrs(const scrollbar_data *data, ui_scrollbar_attrs *attrs)
{
    uint32_t mask = attrs->mask;
    if (mask & 0x1) attrs->thumbvalue = int16_t(data->value);
    if (mask & 0x2) attrs->thumbsize = uint16_t(data->thumb);
    if (mask & 0x4) {
        attrs->minimum = int16_t(data->minimum);
        attrs->maximum = int16_t(data->maximum);
    }
    if (mask & 0x8) attrs->horizontal = (data->flags & HORIZONTAL) ? 1 : 0;
    if (mask & 0x10) attrs->reversedir = (data->flags & REVERSED) ? 1 : 0;
    if (mask & 0x20) attrs->lineincrement = int16_t(data->line);
    if (mask & 0x40) attrs->pageincrement = int16_t(data->page);
    if (mask & 0x80) attrs->scrollee = data->scrollee;
}

void metrics(const scrollbar_data *data, ui_size_request *query)
{
    if (data->flags & HORIZONTAL)
        ctl::answer_size(query, 3 * WIN_THUMB_LENGTH + 2 * WIN_SCROLL_THICKNESS, WIN_SCROLL_THICKNESS);
    else
        ctl::answer_size(query, WIN_SCROLL_THICKNESS, 3 * WIN_THUMB_LENGTH + 2 * WIN_SCROLL_THICKNESS);
}

// The record's mask bits are not those of ui_scrollbar_attrs: 0x8 means the line increment here
// but orientation there. So a full local set is filled first and then copied out bit by bit. Word
// 3 carries the status, the slot range_set uses too.
int range_asked(const scrollbar_data *data, ui_event *event)
{
    auto *range = reinterpret_cast<ui_scroll_range *>(event->word[2]);
    ui_scrollbar_attrs attrs{};
    attrs.mask =
        UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE | UISBA_LINEINCREMENT | UISBA_PAGEINCREMENT | UISBA_SCROLLEE;
    fill_attrs(data, &attrs);
    if (range->mask & 0x1) range->value = attrs.thumbvalue;
    if (range->mask & 0x2) range->thumbsize = int16_t(attrs.thumbsize);
    if (range->mask & 0x4) {
        range->minimum = attrs.minimum;
        range->maximum = attrs.maximum;
    }
    if (range->mask & 0x8) range->line = attrs.lineincrement;
    if (range->mask & 0x10) range->page = attrs.pageincrement;
    if (range->mask & 0x20) range->scrollee = attrs.scrollee;
    event->word[3] = 0;
    return 0;
}

// Translates the record's bits and goes through uisbs, so events and direct calls obey the same
// checks. The function itself returns 0; a refusal such as 7 for an impossible range is found in
// word 3.
int range_set(ut_context *context, ui_view *view, ui_event *event)
{
    auto *range = reinterpret_cast<ui_scroll_range *>(event->word[2]);
    ui_scrollbar_attrs attrs{};
    if (range->mask & 0x1) { attrs.mask |= UISBA_THUMBVALUE; attrs.thumbvalue = range->value; }
    if (range->mask & 0x2) { attrs.mask |= UISBA_THUMBSIZE; attrs.thumbsize = uint16_t(range->thumbsize); }
    if (range->mask & 0x4) {
        attrs.mask |= UISBA_RANGE;
        attrs.minimum = range->minimum;
        attrs.maximum = range->maximum;
    }
    if (range->mask & 0x8) { attrs.mask |= UISBA_LINEINCREMENT; attrs.lineincrement = range->line; }
    if (range->mask & 0x10) { attrs.mask |= UISBA_PAGEINCREMENT; attrs.pageincrement = range->page; }
    if (range->mask & 0x20) { attrs.mask |= UISBA_SCROLLEE; attrs.scrollee = range->scrollee; }
    event->word[3] = uintptr_t(uisbs(context, view, &attrs));
    return 0;
}

// For scroll messages lparam holds the scroll bar's own window, from which the handler finds the
// view. That is why the view and window arguments are not needed.
intptr_t command(ui_view *, win_window *, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return uisbzHandleScroll(nullptr, message, wparam, reinterpret_cast<win_window *>(lparam));
}

constexpr ui_class_normalise_fn mask_entry = ctl::mask_entry<kDropped, kDroppedSecond>;

int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    return ctl::apply_kept_view_attrs(context, view, static_cast<ui_view_attrs *>(attrs), 0xF957FE3Fu, 0xFF3u);
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *data = static_cast<scrollbar_data *>(instance);
    uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case UIEV_DESTROY: {
        // The inherited handling runs while the data still exists, and its result is kept for the
        // end. A failed detach takes precedence over it in the return value.
        int result = uiezCallVWInstance(context, event, view);
        // The scrollee hears at once that its bar goes: it may go itself in the same pass, before
        // a queued word would reach it, and would then still touch the freed bar.
        int status = 0;
        // The stored pointer alone doesn't show that the scrollee still exists, so it is checked
        // before use. Word 3 of the event stays zero, a null bar, which marks a detach.
        if (data->scrollee && gui::view_alive(context, data->scrollee)) {
            ui_event detach{};
            detach.word[0] = UIEV_SCROLLEE_ATTACH;
            detach.word[1] = reinterpret_cast<uintptr_t>(data->scrollee);
            detach.word[2] = uintptr_t(orientation(data));
            status = gui::uiezDispatchEvent(context, data->scrollee, &detach);
        }
        // This must come last, since the detach above still reads the scrollee and orientation
        // from data.
        ctl::free_view(context, view, data, nullptr);
        return status != 0 ? status : result;
    }
    case UIEV_KEY: {
        int consumed = 0;
        uint32_t key = uint32_t(event->word[3]);
        // The key codes from page up to down are contiguous and take in end, home and the four
        // arrows. They go to the saved window procedure, so the system turns them into the same
        // scroll notifications that the mouse causes. With Alt held they are left alone.
        if (key >= WIN_VK_PAGE_UP && key <= WIN_VK_DOWN && !(event->word[5] & UIKY_ALT)) {
            view->saved_proc(view->system, WIN_KEYDOWN, key, 0);
            consumed = 1;
            event->word[7] = 1;
        }
        return uivrcep(context, view, event, consumed);
    }
    case UIEV_SIZE_QUERY:
        metrics(data, reinterpret_cast<ui_size_request *>(event->word[2]));
        return 0;
    case UIEV_SCROLL:
        // Returning here skips both the stored value and the thumb position, so the bar stays put
        // until the application sets a value itself, for instance through uisbs.
        if (view->mode == 1)
            return 0;
        data->value = int16_t(event->word[5]);
        // During a drag the system is moving the thumb itself, so the position is not sent back
        // until an event with another reason arrives, such as the release.
        if (event->word[7] != UISB_TRACKING)
            show_position(view, data);
        return uiezCallVWInstance(context, event, view);
    case UIEV_RANGE_ASKED: case UIEV_RANGE_SET:
        // The view core sends these codes with a small number of its own (32 when a view is
        // about to be destroyed); only a range record is the bar's to answer.
        if (event->word[2] < 0x10000)
            return 0;
        return code == UIEV_RANGE_ASKED ? range_asked(data, event) : range_set(context, view, event);
    case UIEV_ANNOUNCE_ASKED:
        event->word[2] = uintptr_t(uisbn(context, view));
        return 0;
    case UIEV_ENABLED: case UIEV_DISABLED:
        // The view's enabled state reaches its control, which takes the pointer and the keys only
        // while its range leaves the thumb room to move: a bar disabled while its content fitted
        // scrolls again once the content outgrows it.
        if (view->system)
            win_enable(view->system, code == UIEV_ENABLED && data->maximum - data->thumb != data->minimum ? 1 : 0);
        return ctl::family_event(context, view, event);
    default:
        return ctl::family_event(context, view, event);
    }
}

// Declared ahead of its body because the class table below holds its address.
ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role);

ui_view_class g_class = {
    {const_cast<char *>("scrollbar"), 9, 0x1F}, nullptr, create_entry, set_entry, nullptr, mask_entry,
    event_entry, 0, 8, 0, 0x31, ctl::plain_key_handler, command,
};

// Builds the bar in dependent steps: data, view, system window, default state, then the caller's
// attributes. Each failure frees what exists so far and returns null.
ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role)
{
    auto *attrs = static_cast<const ui_scrollbar_attrs *>(family_attrs);
    auto *data = ctl::new_data<scrollbar_data>(context);
    if (!data)
        return nullptr;
    // Only the non-zero defaults are written. Value, minimum, thumb, page and flags rely on
    // new_data handing back zeroed memory, giving a range of 0..100 with the value at 0.
    data->maximum = 100;
    data->line = 1;
    if (attrs && (attrs->mask & 0x8) && attrs->horizontal)
        data->flags |= HORIZONTAL;
    if (attrs && (attrs->mask & 0x10) && attrs->reversedir)
        data->flags |= REVERSED;
    ui_view_attrs copy;
    ui_view *view = ctl::new_view(context, view_class, parent, view_attrs, role, mask_entry, &copy);
    if (!view) {
        ctl::free_view(context, nullptr, data, nullptr);
        return nullptr;
    }
    // A bar takes the focus only if the caller asked for it explicitly. This has to precede the
    // style, where the tab stop follows from the flag.
    if (!((copy.mask & UIVA_FOCUSABLE) && copy.focusable))
        view->flags &= ~uint32_t(VW_FOCUSABLE);
    uint32_t style = WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS | WIN_STYLE_CLIPCHILDREN;
    if (view->flags & VW_FOCUSABLE)
        style |= WIN_STYLE_TABSTOP;
    if (!(data->flags & HORIZONTAL))
        style |= WIN_SBS_VERT;
    if (!ctl::create_window(context, view, "scrollbar", style, uisbzMswWndProc)) {
        ctl::free_view(context, view, data, nullptr);
        return nullptr;
    }
    // Until this is set uisbzHandleScroll ignores the bar; the calls below and later events need
    // it in place.
    view->instance = data;
    // The defaults are sent even without attributes, because apply_range passes on only what its
    // mask names and the control would otherwise not match data.
    win_send(view->system, WIN_SBM_SETRANGE, uintptr_t(intptr_t(data->minimum)), data->maximum - 1);
    win_send(view->system, WIN_SBM_SETPAGE, uintptr_t(data->thumb), 0);
    show_position(view, data);
    // apply_range is called directly because uisbs would refuse the orientation and direction bits
    // that are allowed at creation. Attributes are checked against the defaults: a thumb of 200
    // with no range exceeds 100, so creation fails.
    if (apply_range(context, view, data, attrs) != 0 || uivrs(context, view, &copy) != 0 ||
        ctl::size_if_unset(context, view, &copy, 0x10) != 0) {
        ctl::free_view(context, view, data, nullptr);
        return nullptr;
    }
    return view;
}

}  // namespace

extern "C" {

intptr_t uisbzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    static const ctl::family family{"scrollbar", false};
    return ctl::window_proc(family, window, message, wparam, lparam);
}

// Works out the value the user is asking for and offers it in an event; data->value is not written
// here. The bar's event_entry stores it if it accepts the event.
intptr_t uisbzHandleScroll(void *, uint32_t message, uintptr_t wparam, win_window *bar)
{
    ui_view *view = ctl::view_of(bar);
    if (!view || !view->instance || (message != WIN_HSCROLL && message != WIN_VSCROLL))
        return 0;
    auto *data = static_cast<scrollbar_data *>(view->instance);
    ut_context *context = view->context;
    bool reversed = data->flags & REVERSED;
    // The thumb position is the signed upper half of wparam, so 0xFFFB there means -5.
    int p = int16_t(wparam >> 16);
    int value = data->value, reason;
    switch (wparam & 0xFFFF) {
    case WIN_SB_LINEUP:
        // On a reversed bar the system's up end is the maximum, so the step and the reason both
        // flip: from 20 with a line of 1, line up gives 21 and counts as forward.
        value += reversed ? data->line : -data->line;
        reason = reversed ? UISB_LINE_FORWARD : UISB_LINE_BACK;
        break;
    case WIN_SB_LINEDOWN:
        value += reversed ? -data->line : data->line;
        reason = reversed ? UISB_LINE_BACK : UISB_LINE_FORWARD;
        break;
    case WIN_SB_PAGEUP:
        value += reversed ? data->page : -data->page;
        reason = reversed ? UISB_PAGE_FORWARD : UISB_PAGE_BACK;
        break;
    case WIN_SB_PAGEDOWN:
        value += reversed ? -data->page : data->page;
        reason = reversed ? UISB_PAGE_BACK : UISB_PAGE_FORWARD;
        break;
    case WIN_SB_THUMBPOSITION:
        // Undoes the mirroring of system_position: with range 0..100 and thumb 10, position 70
        // becomes value 20.
        value = reversed ? data->minimum + data->maximum - p - data->thumb : p;
        reason = UISB_RELEASED;
        break;
    case WIN_SB_THUMBTRACK:
        value = reversed ? data->minimum + data->maximum - p - data->thumb : p;
        reason = UISB_TRACKING;
        break;
    case WIN_SB_TOP:
        value = reversed ? data->maximum - data->thumb : data->minimum;
        reason = reversed ? UISB_TO_MAXIMUM : UISB_TO_MINIMUM;
        break;
    case WIN_SB_BOTTOM:
        value = reversed ? data->minimum : data->maximum - data->thumb;
        reason = reversed ? UISB_TO_MINIMUM : UISB_TO_MAXIMUM;
        break;
    // Other codes, such as the system's end-of-scroll notice, cause no event.
    default:
        return 0;
    }
    // Steps may overshoot: with range 0..100 and thumb 10, a page of 20 from 85 gives 105, which
    // is cut to 90. The lower bound is applied last and so wins if the two conflict.
    value = std::max(std::min(value, data->maximum - data->thumb), data->minimum);
    ui_view *scrollee = data->scrollee;
    ui_event event = scroll_event(view, data, value, reason);
    gui::uiezDispatchEvent(context, view, &event);
    if (scrollee) {
        // The scrollee gets the proposed value, not the stored one, so it hears of the scroll even
        // when a bar in mode 1 has kept its own value.
        ui_event told = scroll_event(scrollee, data, value, reason);
        gui::uiezDispatchEvent(context, scrollee, &told);
    }
    return 0;
}

ui_view *uisbc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_scrollbar_attrs *attrs)
{
    return uivwc(context, &g_class, parent, view_attrs, const_cast<ui_scrollbar_attrs *>(attrs));
}

int uisbs(ut_context *context, ui_view *view, const ui_scrollbar_attrs *attrs)
{
    // A bar whose destruction has begun has given its data back: its scrollee, going in the
    // same tree, may still try to detach it.
    if (!view || !attrs || !view->instance)
        return 17;
    // The window style is derived from the orientation in create_entry, so these bits are refused
    // as a whole, before any other field in the same call is applied.
    if (attrs->mask & (0x8 | 0x10))
        return 4;
    return apply_range(context, view, static_cast<scrollbar_data *>(view->instance), attrs);
}

int uisbg(ut_context *, ui_view *view, ui_scrollbar_attrs *attrs)
{
    if (view && attrs)
        fill_attrs(static_cast<scrollbar_data *>(view->instance), attrs);
    return 0;
}

// Nothing to release: fill_attrs allocates nothing, and the scrollee it hands out is only
// borrowed.
void uisbf(ut_context *, ui_scrollbar_attrs *) {}

// Keeps the eight bits that fill_attrs understands, 0x01 to 0x80, and clears the rest: 0x1FF
// becomes 0xFF.
uint32_t *uisbu(ut_context *, uint32_t *mask)
{
    if (mask)
        *mask &= 0xFF;
    return mask;
}

// Announces the current state without changing it, through the queue and not by direct dispatch.
// The bar's event goes first; if it can't be queued, the scrollee's is not attempted.
// UIEV_ANNOUNCE_ASKED returns this status in word 2.
int uisbn(ut_context *context, ui_view *view)
{
    if (!view)
        return 17;
    auto *data = static_cast<scrollbar_data *>(view->instance);
    ui_event event = scroll_event(view, data, data->value, UISB_RELEASED);
    if (int status = uiezEnqueueDerived(context, &event); status != 0)
        return status;
    if (data->scrollee) {
        ui_event told = scroll_event(data->scrollee, data, data->value, UISB_RELEASED);
        return uiezEnqueueDerived(context, &told);
    }
    return 0;
}

ui_view_class *uisbvc(ut_context *)
{
    return &g_class;
}

}  // extern "C"
