// The icon push button ("iconpb"): a push button that shows a named icon, in a raised frame
// that sinks while it is pressed, with a focus rectangle and a grey overlay when disabled. Its
// owner hears of a press (36858), of the pointer leaving (36856) and coming back (36857)
// during one, and of the activation (36848) by a release over it, a key or ucipno.
//
// Entry points: ucipsu, ucipvc, ucipc, ucips, ucipg, ucipf, ucipu, ucipno.
#include <new>

#include "quorvel_controls.h"

namespace {

// Keeps one record per button view with the icon, the press state and copies of the view's size
// and colours. create_entry makes the record and its view together, event_entry moves the press
// state on button, key and pointer events, and draw turns that state into the raised, sunk or
// greyed look. Attribute changes go through set_entry, where read_view copies back the values now
// in force. Apart from exposure, only the key path paints at once; other visible changes ask for a
// redraw. The record lives until UIEV_DESTROY.
enum : int32_t { UP = 0, PRESSED_OUTSIDE = 1, PRESSED = 2, DISABLED = -1 };

struct icon_button {
    ui_string icon{};
    int32_t state = UP;
    // 37 is the natural size without a known icon, 32 + 5 in natural_size.
    int16_t width = 37, height = 37;
    // -1 means not known yet: draw asks for the size and, without an answer, uses offset 0.
    int16_t icon_width = -1, icon_height = -1;
    int32_t focus = 0;
    int32_t foreground = 0, background = 0;
};

// Gives the record only for a view of this class, so ucips and ucipg return 1 for a null view or
// one of another class.
icon_button *button_of(ut_context *ctx, ui_view *view)
{
    if (!view || uivwgc(ctx, view) != ucipvc(ctx))
        return nullptr;
    return static_cast<icon_button *>(uivrgi(view));
}

// Stores a size only if the query succeeds with both sides positive. Otherwise the former values
// stay, which is why ucips resets them when the icon changes.
void ask_icon_size(ut_context *ctx, icon_button *b)
{
    int16_t w = -1, h = -1;
    if (b->icon.text && b->icon.length > 0 && uiicgs(ctx, nullptr, &b->icon, &w, &h) == 0 && w > 0 && h > 0) {
        b->icon_width = w;
        b->icon_height = h;
    }
}

// A 48 by 24 icon gives 53 by 29. The added 5 is the same allowance that draw subtracts when it
// centres the icon.
void natural_size(ut_context *ctx, icon_button *b, int16_t *width, int16_t *height)
{
    ask_icon_size(ctx, b);
    const bool known = b->icon.text && b->icon.length > 0 && b->icon_width > 0;
    *width = int16_t((known ? b->icon_width : 32) + 5);
    *height = int16_t((known ? b->icon_height : 32) + 5);
}

void draw(ut_context *ctx, icon_button *b)
{
    if (b->icon_width < 0)
        ask_icon_size(ctx, b);
    // With a width of 50 and an icon 32 wide the offset is (50 - 32 - 5) / 2 = 6, so the icon
    // starts at x 8, or at 9 while pressed. An icon that leaves no room gets offset 0 instead of a
    // negative one.
    const int16_t x_off = b->icon_width >= 0 && b->icon_width < b->width - 5 ? int16_t((b->width - b->icon_width - 5) / 2) : 0;
    const int16_t y_off =
        b->icon_height >= 0 && b->icon_height < b->height - 5 ? int16_t((b->height - b->icon_height - 5) / 2) : 0;
    const bool pressed = b->state == PRESSED;
    const bool has_icon = b->icon.text && b->icon.length > 0;
    ui_frame frame{0xF, 0, 0, b->width, b->height, 2, pressed ? 4 : 3};
    if (pressed) {
        if (has_icon)
            uioic(ctx, &b->icon, int16_t(x_off + 3), int16_t(y_off + 3));
    } else {
        if (has_icon)
            uioic(ctx, &b->icon, int16_t(x_off + 2), int16_t(y_off + 2));
        if (b->state == DISABLED) {
            ui_string grey{const_cast<char *>("gray50"), 6, 0}, none{const_cast<char *>(""), 0, 0};
            uigrst(ctx, 16);
            uigrsp(ctx, &grey);
            ui_rect all{0, 0, int16_t(b->width - 1), int16_t(b->height - 1)};
            uiofrt(ctx, &all);
            uigrst(ctx, 1);
            uigrsp(ctx, &none);
        }
    }
    uiofr(ctx, &frame);
    if (b->focus) {
        ui_gc_attrs saved{};
        saved.mask = 0x4 | 0x8 | 0x80 | 0x200;
        // Reads the settings before they are changed, so that uigrs can put them back after the
        // rectangle.
        uigrg(ctx, &saved);
        uigrsf(ctx, b->foreground);
        uigrsb(ctx, b->background);
        uigrst(ctx, 64);
        uigrsd(ctx, 2);
        const bool small = b->width < 20 || b->height < 20;
        // The rectangle moves one pixel with the pressed icon and keeps its size. A 37 by 37
        // button gets 29 by 29 at 3, or at 4 when pressed.
        const int16_t at = int16_t((small ? 2 : 3) + (pressed ? 1 : 0));
        ui_rect r{at, at, int16_t(b->width - (small ? 6 : 8)), int16_t(b->height - (small ? 6 : 8))};
        uiort(ctx, &r);
        uigrs(ctx, &saved);
        uigrf(ctx, &saved);
    }
}

void redraw(ut_context *ctx, ui_view *view)
{
    uivwad(ctx, view, nullptr);
}

void raise(ut_context *ctx, ui_view *view, uint32_t code)
{
    ui_event event{};
    event.word[0] = code;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    uivrce(ctx, view, &event);
}

// Refreshes the record's copies for the bits in mask; a failed read leaves them alone. draw relies
// on these copies and does not ask the view.
void read_view(ut_context *ctx, ui_view *view, icon_button *b, uint32_t mask)
{
    ui_view_attrs a{};
    a.mask = mask;
    if (uivwg(ctx, view, &a) != 0)
        return;
    if (mask & 0x8) {
        b->width = int16_t(a.inner_width);
        b->height = int16_t(a.inner_height);
    }
    if (mask & 0x1000) {
        // Enabling only lifts DISABLED to UP, so setting it again during a press does not end the
        // press. Disabling replaces any state.
        const int32_t state = a.enabled == 1 ? (b->state == DISABLED ? UP : b->state) : DISABLED;
        if (state != b->state) {
            b->state = state;
            redraw(ctx, view);
        }
    }
    if (mask & 0x4000) b->foreground = a.foreground;
    if (mask & 0x8000) b->background = a.background;
}

ui_view *create_entry(ut_context *ctx, ui_view_class *view_class, ui_view *parent, void *view_attrs, void *data,
                      int)
{
    const auto *attrs = static_cast<const ui_view_attrs *>(view_attrs);
    void *memory = uiapcal(ctx, sizeof(icon_button));
    if (!memory)
        return nullptr;
    auto *b = new (memory) icon_button;
    ui_view *view = uivrc(ctx, view_class, b, parent, attrs);
    // Without a view no UIEV_DESTROY will come for this record, so it is freed here.
    if (!view) {
        b->~icon_button();
        uiapcfr(ctx, b);
        return nullptr;
    }
    // The record now belongs to the view. This path destroys the view and leaves the freeing to
    // UIEV_DESTROY; freeing b here too would free it twice.
    if (data && ucips(ctx, view, static_cast<const ucip_attrs *>(data)) != 0) {
        uivwd(ctx, view);
        return nullptr;
    }
    // Applies only when the caller gave neither width nor height. It must follow ucips, which
    // stores the icon that the size is computed from.
    if (!(attrs && (attrs->mask & (0x8 | 0x10)))) {
        ui_view_attrs size{};
        size.mask = UIVA_INNER_SIZE;
        int16_t w = 0, h = 0;
        natural_size(ctx, b, &w, &h);
        size.inner_width = uint16_t(w);
        size.inner_height = uint16_t(h);
        uivrs(ctx, view, &size);
    }
    read_view(ctx, view, b, 0xD008);
    return view;
}

int set_entry(ut_context *ctx, ui_view *view, void *instance, void *view_attrs)
{
    auto *b = static_cast<icon_button *>(instance);
    const auto *attrs = static_cast<const ui_view_attrs *>(view_attrs);
    if (int status = uivrs(ctx, view, attrs))
        return status;
    uint32_t read = attrs->mask & (0x1000 | 0x4000 | 0x8000);
    // Either dimension is enough, since read_view takes both under bit 0x8.
    if (attrs->mask & (0x8 | 0x10))
        read |= 0x8;
    if (b && read)
        read_view(ctx, view, b, read);
    return 0;
}

int event_entry(ut_context *ctx, ui_view *view, void *instance, ui_event *event)
{
    auto *b = static_cast<icon_button *>(instance);
    const uint32_t code = uint32_t(event->word[0]);
    if (!b)
        return uivrce(ctx, view, event);
    switch (code) {
    case UIEV_CREATED:
        return uivrce(ctx, view, event);
    case UIEV_DESTROY: {
        const int status = uivrce(ctx, view, event);
        ucstrclear(ctx, &b->icon);
        b->~icon_button();
        uiapcfr(ctx, b);
        return status;
    }
    case UIEV_SIZE_QUERY:
        if (auto *query = reinterpret_cast<ui_size_request *>(event->word[2])) {
            int16_t w = 0, h = 0;
            natural_size(ctx, b, &w, &h);
            query->answer[0] = query->answer[2] = w;
            query->answer[1] = query->answer[3] = h;
        }
        return uivrce(ctx, view, event);
    case UIEV_EXPOSE:
        draw(ctx, b);
        return 0;
    default:
        break;
    }
    // Notifications carry bit 0x8000, for example 36848 = 0x8FF0. They are passed on before the
    // disabled test, so a disabled button does not swallow them.
    if (code & 0x8000)
        return uivrce(ctx, view, event);
    if (b->state == DISABLED)
        return 0;
    switch (code) {
    case UIEV_FOCUS_PATH_IN:
        b->focus = 1;
        redraw(ctx, view);
        return uivrce(ctx, view, event);
    case UIEV_FOCUS_PATH_OUT: case UIEV_CAPTURE_END:
        b->focus = 0;
        redraw(ctx, view);
        return uivrce(ctx, view, event);
    case UIEV_CONTEXT_CLICK:
        return uivrce(ctx, view, event);
    case UIEV_FOCUS_IN: case UIEV_FOCUS_OUT:
        return uivrcep(ctx, view, event, 0);
    case UIEV_KEY: {
        const bool enter = uikycts(ctx, uint32_t(event->word[3])) == 1 || event->word[4] == 32;
        if (enter) {
            event->word[7] = 1;
            // PRESSED lasts only for this one drawing. It is painted and flushed here because the
            // redraw asked for below is drawn with the state back at UP.
            b->state = PRESSED;
            if (uivwdb(ctx, view) == 0) {
                draw(ctx, b);
                uiwsfl(ctx);
                uivwde(ctx);
            }
            b->state = UP;
            redraw(ctx, view);
            raise(ctx, view, UCIP_ACTIVATED);
        }
        return uivrcep(ctx, view, event, 0);
    }
    case UIEV_RESIZE:
        b->width = int16_t(event->word[2] & 0xFFFF);
        b->height = int16_t((event->word[2] >> 16) & 0xFFFF);
        redraw(ctx, view);
        return 0;
    case UIEV_BUTTON_DOWN:
        b->state = PRESSED;
        uifst(ctx, view);
        uivrcep(ctx, view, event, 1);
        redraw(ctx, view);
        raise(ctx, view, UCIP_PRESSED);
        return 0;
    case UIEV_BUTTON_UP: {
        // The state before the release decides: only PRESSED, with the pointer still inside,
        // activates. After PRESSED_OUTSIDE the button already looks raised and needs no redraw.
        const int32_t was = b->state;
        b->state = UP;
        uivrcep(ctx, view, event, 1);
        if (was == PRESSED) {
            redraw(ctx, view);
            raise(ctx, view, UCIP_ACTIVATED);
        }
        return 0;
    }
    case UIEV_MOTION: {
        if (b->state < 1 || event->word[5] == 0)
            return uivrcep(ctx, view, event, 0);
        uivrcep(ctx, view, event, 1);
        // The casts keep the sign, so a pointer left of or above the button is negative and counts
        // as outside. With a width of 37, x 36 is inside and 37 is not.
        const int32_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
        const bool inside = x >= 0 && x < b->width && y >= 0 && y < b->height;
        if (inside && b->state == PRESSED_OUTSIDE) {
            b->state = PRESSED;
            redraw(ctx, view);
            raise(ctx, view, UCIP_ENTERED);
        } else if (!inside && b->state == PRESSED) {
            b->state = PRESSED_OUTSIDE;
            redraw(ctx, view);
            raise(ctx, view, UCIP_LEFT);
        }
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace

extern "C" {

ui_view_class *ucipvc(ut_context *ctx)
{
    ui_string name{const_cast<char *>("iconpb"), -1, 0};
    // Later calls return the class already made, which button_of needs for its comparison of class
    // pointers.
    if (ui_view_class *known = uivcfd(ctx, &name))
        return known;
    ui_class_attrs attrs{};
    attrs.mask = 0x14D;
    attrs.name = name;
    attrs.create = create_entry;
    attrs.set = set_entry;
    attrs.event = event_entry;
    attrs.child_capacity = 1;
    return uivcc(ctx, &attrs);
}

int32_t ucipsu(ut_context *ctx)
{
    return ucipvc(ctx) ? 0 : 1;
}

ui_view *ucipc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const ucip_attrs *attrs)
{
    ui_view_class *view_class = ucipvc(ctx);
    return view_class ? uivwc(ctx, view_class, parent, view_attrs, const_cast<ucip_attrs *>(attrs)) : nullptr;
}

int32_t ucips(ut_context *ctx, ui_view *view, const ucip_attrs *attrs)
{
    icon_button *b = button_of(ctx, view);
    if (!b)
        return 1;
    if (!(attrs->mask & 0x1))
        return 0;
    ucstrclear(ctx, &b->icon);
    // Makes the next draw ask for the size of the new icon.
    b->icon_width = b->icon_height = -1;
    if (int32_t status = ucstrcopy(ctx, &b->icon, &attrs->icon))
        return status;
    redraw(ctx, view);
    return 0;
}

int32_t ucipg(ut_context *ctx, ui_view *view, ucip_attrs *attrs)
{
    icon_button *b = button_of(ctx, view);
    if (!b)
        return 1;
    // The caller gets its own copy and releases it through ucipf with the same mask bit.
    return (attrs->mask & 0x1) ? ucstrcopy(ctx, &attrs->icon, &b->icon) : 0;
}

void ucipf(ut_context *ctx, ucip_attrs *attrs)
{
    if (attrs->mask & 0x1)
        ucstrclear(ctx, &attrs->icon);
}

uint32_t ucipu(ut_context *, void *)
{
    return 0;
}

int32_t ucipno(ut_context *ctx, ui_view *view)
{
    ui_event event{};
    event.word[0] = UCIP_ACTIVATED;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    return uieqvw(ctx, view, &event, 2 * sizeof(uintptr_t));
}

}  // extern "C"
