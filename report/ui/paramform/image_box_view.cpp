// The image box: a toolkit view class ("ymbib") that shows a named icon as a push button and
// posts its activate event 35066 when it is clicked, or when Enter is pressed while it has the
// focus. Entry points: ibview_ensure_class, ibview_create.
//
// States: 0 up --press--> 2 pressed --move out--> 1 pressed outside --move in--> 2; a release
// in state 2 posts 35066, any release returns to 0. A disabled box is state -1 and reacts to
// nothing but its enabling and its redraws.
#include <cstring>
#include <new>

#include "paramform.h"

#include "kolvane_drawing.h"
#include "kolvane_misc.h"

namespace {

const char kClassName[] = "ymbib";

ui_string icon_name(const ibview_instance *b)
{
    return ui_string{b->icon, -1, 0};
}

// The icon's size on the screen; an icon the toolkit does not know counts as 32 by 32.
void icon_size(ut_context *tk, const ibview_instance *b, int16_t *width, int16_t *height)
{
    *width = *height = 32;
    if (!b->icon)
        return;
    const ui_string name = icon_name(b);
    int16_t w = 0, h = 0;
    if (uiicgs(tk, nullptr, &name, &w, &h) == 0 && w > 0 && h > 0) {
        *width = w;
        *height = h;
    }
}

void redraw(ut_context *tk, ui_view *view)
{
    uivwad(tk, view, nullptr);
}

// The view's size and enabled flag read again: a disabled box is state -1, an enabled one
// leaves that state for 0. True when the state changed.
bool read_size_and_enabled(ut_context *tk, ui_view *view, ibview_instance *b)
{
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    ui_view_attrs e{};
    e.mask = UIVA_ENABLED;
    if (uivwg(tk, view, &a) != 0 || uivwg(tk, view, &e) != 0)
        return false;
    b->width = a.width;
    b->height = a.height;
    const int32_t before = b->state;
    if (!e.enabled)
        b->state = -1;
    else if (b->state == -1)
        b->state = 0;
    return b->state != before;
}

void set_icon(ut_context *tk, ibview_instance *b, const ui_string &icon)
{
    uiapcfr(tk, b->icon);
    b->icon = nullptr;
    if (!icon.text)
        return;
    const size_t length = icon.length < 0 ? std::strlen(icon.text) : size_t(icon.length);
    if (auto *copy = static_cast<char *>(uiapcal(tk, length + 1))) {
        std::memcpy(copy, icon.text, length);
        copy[length] = '\0';
        b->icon = copy;
    }
}

// The attribute record: a new icon is always shown again, a new state only when it differs.
void apply(ut_context *tk, ui_view *view, ibview_instance *b, const ibview_attrs *attrs)
{
    if (!attrs)
        return;
    if (attrs->mask & IBVIEW_ICON) {
        set_icon(tk, b, attrs->icon);
        redraw(tk, view);
    }
    if ((attrs->mask & IBVIEW_STATE) && attrs->state != b->state) {
        b->state = attrs->state;
        redraw(tk, view);
    }
}

void paint(ut_context *tk, ui_view *view, ibview_instance *b)
{
    int16_t iw = 0, ih = 0;
    icon_size(tk, b, &iw, &ih);
    const int16_t w = b->width, h = b->height;
    // Centred; an icon with less than 6 to spare sits 3 in from the corner.
    int16_t x = iw + 6 <= w ? int16_t((w - iw) / 2) : 3;
    int16_t y = ih + 6 <= h ? int16_t((h - ih) / 2) : 3;
    const ui_rect whole{0, 0, w, h};
    const int32_t foreground = uigrgf(tk);
    uigrsf(tk, uigrgb(tk));
    uiofrt(tk, &whole);
    uigrsf(tk, foreground);
    if (b->state == 2) {
        ++x;
        ++y;
        const ui_frame frame{0xF, 1, 1, int16_t(w - 2), int16_t(h - 2), 1, 4};
        uiofr(tk, &frame);
    } else {
        const ui_frame frame{0xF, 2, 2, int16_t(w - 4), int16_t(h - 4), 1, 3};
        uiofr(tk, &frame);
    }
    if (b->icon) {
        const ui_string name = icon_name(b);
        uioic(tk, &name, x, y);
    }
    if (b->state == -1) {
        // Greyed: the icon area covered with a half pattern in the background colour.
        const ui_string gray{const_cast<char *>("gray50"), -1, 0};
        uigrsf(tk, uigrgb(tk));
        uigrsp(tk, &gray);
        const ui_rect icon{x, y, iw, ih};
        uiofrt(tk, &icon);
        const ui_string solid{const_cast<char *>("solid"), -1, 0};
        uigrsp(tk, &solid);
        uigrsf(tk, foreground);
    }
    // The focus outline, or the background over the place it takes, which clears an earlier
    // one.
    if (!b->focus)
        uigrsf(tk, uigrgb(tk));
    uiolin(tk, 0, 0, int16_t(w - 1), 0);
    uiolin(tk, int16_t(w - 1), 0, int16_t(w - 1), int16_t(h - 1));
    uiolin(tk, int16_t(w - 1), int16_t(h - 1), 0, int16_t(h - 1));
    uiolin(tk, 0, int16_t(h - 1), 0, 0);
    uigrsf(tk, foreground);
    (void)view;
}

bool inside(const ibview_instance *b, const ui_event *event)
{
    const int x = int16_t(event->word[2]), y = int16_t(event->word[3]);
    return x >= 0 && y >= 0 && x < b->width && y < b->height;
}

void post_activate(ut_context *tk, ui_view *view)
{
    ui_event activate{};
    activate.word[0] = IBVIEW_ACTIVATE;
    activate.word[1] = reinterpret_cast<uintptr_t>(view);
    uieqvw(tk, view, &activate, sizeof activate);
}

ui_view *create_entry(ut_context *tk, ui_view_class *cls, ui_view *parent, void *attrs, void *data, int)
{
    return uivrc(tk, cls, data, parent, static_cast<ui_view_attrs *>(attrs));
}

int set_entry(ut_context *tk, ui_view *view, void *instance, void *attrs)
{
    const int status = uivrs(tk, view, static_cast<ui_view_attrs *>(attrs));
    auto *a = static_cast<ui_view_attrs *>(attrs);
    auto *b = static_cast<ibview_instance *>(instance);
    if (status == 0 && b && a && (a->mask & (0x10 | 0x1000)) && read_size_and_enabled(tk, view, b))
        redraw(tk, view);
    return status;
}

int event_entry(ut_context *tk, ui_view *view, void *instance, ui_event *event)
{
    auto *b = static_cast<ibview_instance *>(instance);
    const uint32_t code = uint32_t(event->word[0]);
    int status = 0;
    const bool standard = code == UIEV_CREATED || code == UIEV_DESTROY || code == UIEV_FOCUS_PATH_IN ||
                          code == UIEV_FOCUS_PATH_OUT || code == UIEV_SIZE_QUERY || (code & 0x8000);
    if (standard)
        status = uivrce(tk, view, event);
    if (!b)
        return status;
    if (code == UIEV_SIZE_QUERY) {
        if (auto *q = reinterpret_cast<ui_size_request *>(event->word[2])) {
            int16_t iw = 0, ih = 0;
            icon_size(tk, b, &iw, &ih);
            q->answer[0] = q->answer[2] = int16_t(iw + 6);
            q->answer[1] = q->answer[3] = int16_t(ih + 6);
        }
        return status;
    }
    if (code == UIEV_DESTROY) {
        uiapcfr(tk, b->icon);
        delete b;
        return status;
    }
    // The paint of whatever state the box is in, enabled or not.
    if (code == UIEV_EXPOSE) {
        paint(tk, view, b);
        return status;
    }
    if (b->state == -1 && code != UIEV_ENABLED)
        return status;
    switch (code) {
    case UIEV_FOCUS_PATH_IN:
    case UIEV_FOCUS_PATH_OUT:
        b->focus = code == UIEV_FOCUS_PATH_IN;
        redraw(tk, view);
        break;
    case UIEV_ENABLED:
    case UIEV_DISABLED:
        redraw(tk, view);
        break;
    case UIEV_KEY:
        if (b->focus && uikycts(tk, uint32_t(event->word[3])) == 1) {
            post_activate(tk, view);
            event->word[7] = 1;
            b->state = 0;
            redraw(tk, view);
        }
        break;
    case UIEV_BUTTON_DOWN:
        b->state = 2;
        uifst(tk, view);
        redraw(tk, view);
        break;
    case UIEV_BUTTON_UP:
        if (b->state == 2)
            post_activate(tk, view);
        b->state = 0;
        redraw(tk, view);
        break;
    case UIEV_MOTION:
        if ((event->word[5] & 0x7) != 0 && (b->state == 1 || b->state == 2)) {
            const int32_t now = inside(b, event) ? 2 : 1;
            if (now != b->state) {
                b->state = now;
                redraw(tk, view);
            }
        }
        break;
    default:
        break;
    }
    return status;
}

}  // namespace

int32_t ibview_ensure_class(ut_context *tk)
{
    const ui_string name{const_cast<char *>(kClassName), -1, 0};
    if (uivcfd(tk, &name))
        return 0;
    ui_class_attrs a{};
    a.mask = 333;  // name, create, set and event entries, and no room for children
    a.name = name;
    a.create = create_entry;
    a.set = set_entry;
    a.event = event_entry;
    a.child_capacity = 0;
    return uivcc(tk, &a) ? 0 : 1;
}

ui_view *ibview_create(ut_context *tk, ui_view *parent, const ui_view_attrs *geometry, const ibview_attrs *attrs)
{
    const ui_string name{const_cast<char *>(kClassName), -1, 0};
    ui_view_class *cls = uivcfd(tk, &name);
    if (!cls)
        return nullptr;
    auto *b = new (std::nothrow) ibview_instance{};
    if (!b)
        return nullptr;
    b->platform = 3;
    b->width = b->height = 38;
    ui_view_attrs va = geometry ? *geometry : ui_view_attrs{};
    const bool sized = (va.mask & 0x10) != 0;
    if (!sized) {
        va.mask |= UIVA_SIZE;
        va.width = b->width;
        va.height = b->height;
    }
    // Made through the class's create entry, as the toolkit makes every view of a class.
    ui_view *view = uivwc(tk, cls, parent, &va, b);
    if (!view) {
        delete b;
        return nullptr;
    }
    apply(tk, view, b, attrs);
    if (!sized) {
        int16_t iw = 0, ih = 0;
        icon_size(tk, b, &iw, &ih);
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        size.width = int16_t(iw + 6);
        size.height = int16_t(ih + 6);
        uivws(tk, view, &size);
    }
    read_size_and_enabled(tk, view, b);
    return view;
}
