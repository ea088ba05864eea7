// The runtime's icon button, view class "ibutton": a push button that shows an icon in place
// of a label, flat or three-dimensional, and fires the toolkit's activation event (32769) at
// its own handler on release over it, or on press for kind 2. Also a composite control of
// resource files, whose "attrs" node holds "type" (the kind), "name" and "iname" (the icons).
// Entry points: itbt_register_icon_button, itbt_icon_button_of.
//
// Flags of the record (ITBT_IB_*): pressed, border to be updated, either icon usable, focus,
// focus to be drawn, may take the focus, pointer captured, last drawn enabled, has been sized
// and the three-dimensional look. An icon the toolkit cannot size is marked unusable once and
// is not asked for again.
#include "it.h"

#include <cstring>
#include <new>
#include <string>

#include "ifgc.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "kolvane_misc.h"
#include "rem.h"
#include "rem_ui.h"

namespace {

// The one spelling of the class name: registration, creation from a resource and
// itbt_icon_button_of all look the class up by it, so the three must keep agreeing.
constexpr const char *kClassName = "ibutton";
constexpr uint32_t kActivated = 32769;

int32_t colour_index(ut_context *tk, uint16_t red, uint16_t green, uint16_t blue)
{
    return uiwsfc(tk, red, green, blue);
}

// Setting ORs the bit in, clearing ANDs with its complement: flags 0x0007 with flag 0x0002 off
// give 0x0005. The arithmetic is done in int, hence the cast back to 16 bits.
void set_flag(itbt_icon_button *b, uint16_t flag, bool on)
{
    b->flags = uint16_t(on ? b->flags | flag : b->flags & ~flag);
}

bool three_d(const itbt_icon_button *b) { return b->flags & ITBT_IB_3D; }
bool pressed(const itbt_icon_button *b) { return b->flags & ITBT_IB_PRESSED; }

// 0 without a border; else 1 + (pressed XOR inverted) + 2 for the three-dimensional look,
// which are the toolkit's etched, ridge, raised and sunken frames.
int32_t border_style(const itbt_icon_button *b)
{
    // Style 0 wins over everything, pressed or not. Otherwise a flat button of style 1 gives 1
    // and, pressed, 2; with style 2 these change places. A three-dimensional one of style 1 gives
    // 3 and, pressed, 4.
    if (b->style == 0) return 0;
    return 1 + ((pressed(b) != (b->style == 2)) ? 1 : 0) + (three_d(b) ? 2 : 0);
}

void update_border(ut_context *tk, ui_view *view, itbt_icon_button *b)
{
    // The mark is dropped before the test of the look, so a three-dimensional button also loses it
    // although nothing is sent to its view.
    set_flag(b, ITBT_IB_BORDER, false);
    if (three_d(b)) return;  // it draws its own frame
    ui_view_attrs a{};
    a.mask = UIVA_BORDER_STYLE;
    a.border_style = border_style(b);
    uivrs(tk, view, &a);
}

void view_size(ut_context *tk, ui_view *view, int16_t *width, int16_t *height, bool *enabled)
{
    ui_view_attrs a{};
    a.mask = UIVA_INNER_SIZE | UIVA_ENABLED;
    uivrg(tk, view, &a);
    *width = int16_t(a.inner_width);
    *height = int16_t(a.inner_height);
    *enabled = a.enabled != 0;
}

// The fill of a pressed button: on a colour display and a kind other than 2 its background
// (85 % of each component for a flat one); otherwise the button is drawn white on black.
int32_t pressed_fill(ut_context *tk, const itbt_icon_button *b, bool *inverted)
{
    *inverted = false;
    // Kind 2 takes the inverted path on every display. The caller must look at inverted as well as
    // the colour, since the icon's colours depend on it.
    if (uiwsgd(tk) >= 3 && b->kind != 2) {
        if (three_d(b)) return b->background;
        ui_colour c{};
        c.mask = UICLA_RGB;
        // When the background's components cannot be read the button is filled with the plain
        // background, so only the border and the icon's shift show the press.
        if (uicofi(tk, uiwsdp(tk), b->background, &c) != 0) return b->background;
        // The unsigned factor keeps the product clear of overflow: 65535 * 85 = 5570475, divided
        // by 100 gives 55704, which fits the 16 bits again.
        return colour_index(tk, uint16_t(c.red * 85u / 100u), uint16_t(c.green * 85u / 100u),
                            uint16_t(c.blue * 85u / 100u));
    }
    *inverted = true;
    return colour_index(tk, 0, 0, 0);
}

// Leaves its colour and pattern set in the drawing state. The caller has to save that state before
// and put it back, as draw does.
void fill(ut_context *tk, int32_t colour, int16_t width, int16_t height)
{
    ui_string solid{const_cast<char *>("solid"), 5, 0};
    uigrsf(tk, colour);
    uigrsp(tk, &solid);
    const ui_rect all{0, 0, width, height};
    uiofrt(tk, &all);
}

void draw_icon(ut_context *tk, itbt_icon_button *b, int16_t offset)
{
    // Each icon has its own usable bit, so a bad second icon does not take the first one away.
    // There is no fallback either: a pressed kind 1 without a usable second icon shows no icon.
    const bool second = pressed(b) && b->kind == 1;
    const std::string &name = second ? b->second_icon : b->icon;
    const uint16_t usable = second ? ITBT_IB_SECOND_USABLE : ITBT_IB_FIRST_USABLE;
    if (!(b->flags & usable) || name.empty()) return;
    ui_string text{const_cast<char *>(name.c_str()), int32_t(name.size()), 0};
    int16_t w = 0, h = 0;
    // A failed call and an empty size count alike. The bit stays off until take_attrs is given a
    // new name for that icon, which sets it again.
    if (uiicgs(tk, nullptr, &text, &w, &h) != 0 || w <= 0 || h <= 0) {
        set_flag(b, usable, false);
        return;
    }
    uioic(tk, &text, offset, offset);
}

void draw_focus(ut_context *tk, const itbt_icon_button *b, int16_t width, int16_t height)
{
    if (three_d(b)) {
        // A focused button always gets a frame here: with style 0 border_style gives 0, and 3 is
        // used instead.
        const ui_frame frame{0xF, 0, 0, width, height, 2, border_style(b) ? border_style(b) : 3};
        uiofr(tk, &frame);
        return;
    }
    uigrsf(tk, b->foreground);
    uigrsd(tk, 2);
    // The rectangle lies inside the button's edge: for a width of 20 it starts at 1 and is 17
    // wide, so it ends at 18.
    const ui_rect r{1, 1, int16_t(width - 3), int16_t(height - 3)};
    uiort(tk, &r);
    uigrsd(tk, 0);
}

// Draws the button in the view's current drawing: request is a draw request (the background
// always filled), otherwise a paint of an exposure.
void draw(ut_context *tk, ui_view *view, itbt_icon_button *b, bool request)
{
    int16_t width = 0, height = 0;
    bool enabled = true;
    view_size(tk, view, &width, &height, &enabled);
    ui_gc_attrs saved{};
    saved.mask = UIGCA_CLIP | UIGCA_FOREGROUND | UIGCA_BACKGROUND | UIGCA_PATTERN | UIGCA_LINE_STYLE;
    // Everything below changes this state freely: the fill, the clip, the icon's colours and the
    // grey pattern. The saved copy is put back twice, once before the focus is drawn and once at
    // the end.
    uigrg(tk, &saved);
    bool inverted = false;
    const int32_t pressed_colour = pressed_fill(tk, b, &inverted);
    const bool drawn_disabled = !(b->flags & ITBT_IB_DRAWN_ENABLED);
    // A plain exposure of an enabled, unpressed button skips the fill. After a disabled drawing
    // the fill is needed, because the grey pattern laid over the button would otherwise remain. A
    // new record has the drawn-enabled bit clear, so the first paint of an enabled button fills
    // too.
    if (request || pressed(b) || (enabled && drawn_disabled))
        fill(tk, pressed(b) ? pressed_colour : b->background, width, height);
    if (three_d(b)) {
        const ui_frame frame{0xF, 0, 0, width, height, 2, border_style(b)};
        if (frame.style) uiofr(tk, &frame);
        // Keeps the icon off the frame, which is 2 wide on each side: a button of 30 by 20 is
        // clipped to 26 by 16 at 2, 2.
        const int16_t clip[4] = {2, 2, int16_t(width - 4), int16_t(height - 4)};
        uigrsc(tk, clip);
    }
    const int16_t base = three_d(b) ? 2 : 0;
    // The icon moves down and right while pressed. With the base this gives offsets of 0 and 1 for
    // a flat button, 2 and 4 for a three-dimensional one.
    const int16_t shift = pressed(b) ? (three_d(b) ? 2 : 1) : 0;
    // Both calls hang on the one condition through the comma: the colours change only when
    // pressed_fill chose black, where an icon in the normal foreground might not show.
    if (pressed(b) && inverted) uigrsb(tk, colour_index(tk, 0, 0, 0)), uigrsf(tk, colour_index(tk, 0xFFFF, 0xFFFF, 0xFFFF));
    draw_icon(tk, b, int16_t(base + shift));
    // Lifts the clip and the inverted colours before the focus and the grey pattern, which are
    // drawn against the full size of the button.
    uigrs(tk, &saved);
    if (b->flags & ITBT_IB_FOCUS) draw_focus(tk, b, width, height);
    // Comes last so that the pattern covers the icon and the focus as well. The bit recorded here
    // is what makes the next enabled paint fill the background first.
    if (!enabled) {
        ui_string grey{const_cast<char *>("gray50"), 6, 0};
        uigrst(tk, 16);
        uigrsp(tk, &grey);
        const ui_rect all{0, 0, width, height};
        uiofrt(tk, &all);
        set_flag(b, ITBT_IB_DRAWN_ENABLED, false);
    } else {
        set_flag(b, ITBT_IB_DRAWN_ENABLED, true);
    }
    uigrs(tk, &saved);
    uigrf(tk, &saved);
}

// Draws at once instead of waiting for an exposure, so a press is seen before the activation event
// goes out. The border goes first, and uivwde is called only when uivwdb returned 0.
void draw_now(ut_context *tk, ui_view *view, itbt_icon_button *b)
{
    if (b->flags & ITBT_IB_BORDER) update_border(tk, view, b);
    if (uivwdb(tk, view) == 0) {
        draw(tk, view, b, true);
        uivwde(tk);
    }
    uivwad(tk, view, nullptr);
}

void fire(ut_context *tk, ui_view *view)
{
    ui_event event{};
    event.word[0] = kActivated;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    uivrce(tk, view, &event);
}

// The captured bit outlives the pressed one: dragging off the button clears pressed, while
// captured stays until release and keeps motion and button-up events coming to this button's own
// handling.
void press(ut_context *tk, ui_view *view, itbt_icon_button *b)
{
    b->flags |= ITBT_IB_PRESSED | ITBT_IB_BORDER | ITBT_IB_CAPTURED;
    if (b->flags & ITBT_IB_MAY_FOCUS) uifst(tk, view);
    draw_now(tk, view, b);
}

void release(ut_context *tk, ui_view *view, itbt_icon_button *b)
{
    b->flags = uint16_t((b->flags & ~(ITBT_IB_PRESSED | ITBT_IB_CAPTURED)) | ITBT_IB_BORDER);
    draw_now(tk, view, b);
}

// Only fields whose mask bit is set are taken, and a null icon name is ignored even with its bit
// set. The names are copied into the record's strings, so the caller may free its own afterwards,
// as create_from_resource does. A new name also makes its icon usable again.
void take_attrs(ut_context *tk, itbt_icon_button *b, const itbt_icon_button_attrs *a)
{
    if (!a) return;
    if (a->mask & ITBT_A_KIND) b->kind = a->kind;
    if (a->mask & ITBT_A_SECOND_WORD) b->second_word = a->second_word;
    if ((a->mask & ITBT_A_ICON) && a->icon) b->icon = a->icon, b->flags |= ITBT_IB_FIRST_USABLE;
    if ((a->mask & ITBT_A_SECOND_ICON) && a->second_icon)
        b->second_icon = a->second_icon, b->flags |= ITBT_IB_SECOND_USABLE;
    if (a->mask & ITBT_A_FOREGROUND) b->foreground = a->foreground;
    if (a->mask & ITBT_A_BACKGROUND) b->background = a->background;
    if (a->mask & ITBT_A_STYLE) b->style = a->style;
    if (a->mask & ITBT_A_PRESSED) set_flag(b, ITBT_IB_PRESSED, a->pressed != 0);
    (void)tk;
}

ui_view *create_proc(ut_context *tk, ui_view_class *cls, ui_view *parent, void *view_attrs, void *data, int)
{
    if (!parent) return nullptr;
    const auto *attrs = static_cast<const itbt_icon_button_attrs *>(data);
    auto *b = new (std::nothrow) itbt_icon_button{};
    if (!b) return nullptr;
    b->context = attrs ? attrs->context : nullptr;
    take_attrs(tk, b, attrs);
    const int32_t kind = b->kind;
    // Kind 0, kind 3 and any unknown kind may take the focus.
    if (kind != 1 && kind != 2) b->flags |= ITBT_IB_MAY_FOCUS;
    if (kind == 3) b->flags |= ITBT_IB_3D;
    const bool has_foreground = attrs && (attrs->mask & ITBT_A_FOREGROUND);
    const bool has_background = attrs && (attrs->mask & ITBT_A_BACKGROUND);
    // Works on a copy, so the additions below do not reach the caller's record.
    ui_view_attrs v = view_attrs ? *static_cast<const ui_view_attrs *>(view_attrs) : ui_view_attrs{};
    if (three_d(b)) {
        if (!has_foreground) b->foreground = colour_index(tk, 0, 0, 0);
        if (!has_background) b->background = colour_index(tk, 0xBFFF, 0xBFFF, 0xBFFF);
    }
    if (three_d(b) || has_foreground) v.mask |= UIVA_FOREGROUND, v.foreground = b->foreground;
    if (three_d(b) || has_background) v.mask |= UIVA_BACKGROUND, v.background = b->background;
    // The toolkit keeps no look of a flat button's border but its width and style.
    v.mask |= UIVA_BORDERED | UIVA_BORDER_WIDTH | UIVA_BORDER_STYLE;
    v.bordered = 1;
    v.border_width = (kind == 1 || kind == 2) ? 1 : 2;
    // A style of the record's own is put on the border at the first paint.
    const bool styled = attrs && (attrs->mask & ITBT_A_STYLE);
    // The test covers both conditions: 0 for a three-dimensional button or one with a style of its
    // own, 1 for the rest.
    v.border_style = three_d(b) || styled ? 0 : 1;
    if (styled) b->flags |= ITBT_IB_BORDER;
    // A caller that chose focusable itself keeps its choice; the kind decides only when that mask
    // bit is absent.
    if ((v.mask & UIVA_FOCUSABLE) == 0) v.mask |= UIVA_FOCUSABLE, v.focusable = (b->flags & ITBT_IB_MAY_FOCUS) ? 1 : 0;
    if (view_attrs && (static_cast<const ui_view_attrs *>(view_attrs)->mask & UIVA_MODE) &&
        static_cast<const ui_view_attrs *>(view_attrs)->mode == 1)
        b->flags |= ITBT_IB_FROM_MODE;
    // The record becomes the view's instance here. From then on event_proc owns it and deletes it
    // on the destroy event; without a view it is deleted below.
    ui_view *view = uivrc(tk, cls, b, parent, &v);
    if (!view) {
        delete b;
        return nullptr;
    }
    // A flat button given no colours draws in the view's own.
    if (!has_foreground || !has_background) {
        ui_view_attrs own{};
        own.mask = UIVA_FOREGROUND | UIVA_BACKGROUND;
        if (uivrg(tk, view, &own) == 0) {
            if (!has_foreground && !three_d(b)) b->foreground = own.foreground;
            if (!has_background && !three_d(b)) b->background = own.background;
        }
    }
    return view;
}

// The view is changed first, and a refusal returns with the record untouched. Colours are then
// mirrored into the record because draw takes them from there, not from the view.
int set_proc(ut_context *tk, ui_view *view, void *instance, void *view_attrs)
{
    auto *b = static_cast<itbt_icon_button *>(instance);
    const auto *a = static_cast<const ui_view_attrs *>(view_attrs);
    if (const int status = uivrs(tk, view, a)) return status;
    if (b && a) {
        if (a->mask & UIVA_FOREGROUND) b->foreground = a->foreground;
        if (a->mask & UIVA_BACKGROUND) b->background = a->background;
        if (a->mask & UIVA_ENABLED) uivwad(tk, view, nullptr);
    }
    return 0;
}

int get_proc(ut_context *tk, ui_view *view, void *, void *view_attrs)
{
    return uivrg(tk, view, static_cast<ui_view_attrs *>(view_attrs));
}

// The edges are half open: a width of 20 accepts x from 0 to 19. The casts to 16 bits restore the
// sign of a position left of or above the view, so 0xFFFF becomes -1 and is outside.
bool inside(ut_context *tk, ui_view *view, const ui_event *event)
{
    int16_t width = 0, height = 0;
    bool enabled = true;
    view_size(tk, view, &width, &height, &enabled);
    const int16_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
    return x >= 0 && y >= 0 && x < width && y < height;
}

int event_proc(ut_context *tk, ui_view *view, void *instance, ui_event *event)
{
    auto *b = static_cast<itbt_icon_button *>(instance);
    if (!b) return uivrce(tk, view, event);
    switch (uint32_t(event->word[0])) {
    case UIEV_DESTROY: {
        // The toolkit handles the event while the record still exists; deleting it first would
        // leave the view with a dangling instance during that call.
        const int status = uivrce(tk, view, event);
        delete b;
        return status;
    }
    case UIEV_EXPOSE:
        if (b->flags & ITBT_IB_BORDER) update_border(tk, view, b);
        draw(tk, view, b, false);
        return 0;
    case UIEV_FOCUS_IN:
        b->flags |= ITBT_IB_FOCUS | ITBT_IB_FOCUS_DRAW;
        uivwad(tk, view, nullptr);
        return uivrcep(tk, view, event, 0);
    case UIEV_FOCUS_OUT:
        b->flags = uint16_t(b->flags & ~(ITBT_IB_FOCUS | ITBT_IB_FOCUS_DRAW));
        uivwad(tk, view, nullptr);
        return uivrcep(tk, view, event, 0);
    case UIEV_BUTTON_DOWN:
        if (!(event->word[4] & 1)) return uivrcep(tk, view, event, 0);
        uivrcep(tk, view, event, 1);
        press(tk, view, b);
        if (b->kind == 2) fire(tk, view);
        return 0;
    case UIEV_BUTTON_UP: {
        // A release without a press that began here is passed on and fires nothing.
        if (!(b->flags & ITBT_IB_CAPTURED)) return uivrcep(tk, view, event, 0);
        uivrcep(tk, view, event, 1);
        const bool over = inside(tk, view, event);
        release(tk, view, b);
        // Kind 2 has already fired on the press, so it is left out here. Firing comes after the
        // button is drawn released, and the record is not touched again afterwards.
        if (over && b->kind != 2) fire(tk, view);
        return 0;
    }
    case UIEV_MOTION: {
        if (!(b->flags & ITBT_IB_CAPTURED) || event->word[5] == 0) return uivrcep(tk, view, event, 0);
        uivrcep(tk, view, event, 1);
        const bool over = inside(tk, view, event);
        // Redraws only when the pointer crosses the edge. Dragging out shows the button released,
        // dragging back in presses it again, and letting go outside fires nothing.
        if (over != pressed(b)) {
            set_flag(b, ITBT_IB_PRESSED, over);
            b->flags |= ITBT_IB_BORDER;
            draw_now(tk, view, b);
        }
        return 0;
    }
    case UIEV_KEY: {
        const uint32_t key_class = uikycts(tk, uint32_t(event->word[3]));
        // Character 32 is the space. It counts only with key class 0, while class 1 counts
        // whatever the character.
        const bool stroke = key_class == 1 || (key_class == 0 && event->word[4] == 32);
        if (!stroke) return uivrce(tk, view, event);
        event->word[7] = 1;
        // The keyboard shows a whole press and release in two drawings and then fires, for kind 2
        // as well. The captured bit is not set, so pointer events that follow are not taken as
        // part of this press.
        b->flags |= ITBT_IB_PRESSED | ITBT_IB_BORDER;
        draw_now(tk, view, b);
        b->flags = uint16_t((b->flags & ~ITBT_IB_PRESSED) | ITBT_IB_BORDER);
        draw_now(tk, view, b);
        fire(tk, view);
        return uivrcep(tk, view, event, 0);
    }
    case UIEV_RESIZE:
        // The first resize only records that a size has been given; later ones also call uivwad.
        if (b->flags & ITBT_IB_SIZED) uivwad(tk, view, nullptr);
        b->flags |= ITBT_IB_SIZED;
        return uivrce(tk, view, event);
    default: return uivrce(tk, view, event);
    }
}

// The record of a composite from a resource: the kind and the two icon names of "attrs".
int32_t read_resource_attrs(ut_context *tk, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *a = static_cast<itbt_icon_button_attrs *>(record);
    // A null or empty path means the start node itself is the control.
    rem_node *node = path && *path ? remnfd(tk, start, path) : start;
    if (!node) return 1;
    *a = itbt_icon_button_attrs{};
    rem_node *attrs = remnfd(tk, node, "attrs");
    // A control without "attrs" is valid: the mask stays 0 and the button gets kind 0 and no
    // icons.
    if (!attrs) return 0;
    uint16_t kind = 0;
    // The number is tried through two readers. If both fail the mask bit stays clear and the kind
    // keeps its default.
    if (remngu2(tk, attrs, "type", &kind) == 0 || remnguw(tk, attrs, "type", &kind) == 0)
        a->mask |= ITBT_A_KIND, a->kind = kind;
    int32_t length = 0;
    char *text = nullptr;
    if (remngch(tk, attrs, "name", &length, &text) == 0 && text) a->mask |= ITBT_A_ICON, a->icon = text;
    // Cleared so that a read which succeeds without giving a text cannot pick up the first name
    // again; both fields would then hold one pointer and free_resource_attrs would free it twice.
    text = nullptr;
    if (remngch(tk, attrs, "iname", &length, &text) == 0 && text) a->mask |= ITBT_A_SECOND_ICON, a->second_icon = text;
    return 0;
}

void free_resource_attrs(ut_context *tk, void *record)
{
    auto *a = static_cast<itbt_icon_button_attrs *>(record);
    if (a->icon) remcfr(tk, const_cast<char *>(a->icon));
    if (a->second_icon) remcfr(tk, const_cast<char *>(a->second_icon));
    // With the pointers and their mask bits cleared, a second call frees nothing and take_attrs
    // would ignore the names.
    a->icon = a->second_icon = nullptr;
    a->mask &= ~uint32_t(ITBT_A_ICON | ITBT_A_SECOND_ICON);
}

int32_t create_from_resource(ut_context *tk, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    if (!view) return 1;
    *view = nullptr;
    ui_string name{const_cast<char *>(kClassName), -1, 0};
    ui_view_class *cls = uivcfd(tk, &name);
    if (!cls || !parent) return 1;
    ui_palette *palette = uiwngp(tk, uivwgw(tk, parent));
    rem_generic_attrs generic{};
    if (const int32_t status = remugla(tk, palette, &generic, start, path)) return status;
    itbt_icon_button_attrs a{};
    int32_t status = read_resource_attrs(tk, palette, &a, start, path);
    // The attribute record carries no context, so a button made from a resource has a null one.
    if (status == 0) *view = uivwc(tk, cls, parent, &generic.view, &a);
    if (*view && generic.mapped == 1) uivwmp(tk, *view);
    // Reached whether or not the view was made. The names can go now because the button holds its
    // own copies.
    free_resource_attrs(tk, &a);
    remugfr(tk, &generic.view);
    return status == 0 && *view ? 0 : 1;
}

}  // namespace

int32_t itbt_register_icon_button(hicgc c, ui_view_class **out)
{
    if (out) *out = nullptr;
    ut_context *tk = c ? c->application : nullptr;
    if (!tk) return 1;
    ui_string name{const_cast<char *>(kClassName), -1, 0};
    ui_view_class *cls = uivcfd(tk, &name);
    // Runs only when the toolkit does not know the class yet. Later calls skip to the end and just
    // store the class found in their own context.
    if (!cls) {
        ui_class_attrs a{};
        a.mask = UIVCA_NAME | UIVCA_CREATE | UIVCA_SET | UIVCA_GET | UIVCA_EVENT;
        a.name = name;
        a.create = create_proc;
        a.set = set_proc;
        a.get = get_proc;
        a.event = event_proc;
        cls = uivcc(tk, &a);
        if (!cls) return 1;
        rem_class_registration r{};
        r.mask = REMCR_LOAD_VIEW | REMCR_LOAD_ATTRS | REMCR_SIZE | REMCR_FREE_ATTRS;
        r.load_view = create_from_resource;
        r.load_attrs = read_resource_attrs;
        // The size must stay that of the record type to which the load, free and create functions
        // cast their pointer.
        r.size = int32_t(sizeof(itbt_icon_button_attrs));
        r.free_attrs = free_resource_attrs;
        remucss(tk, &name, &r);
    }
    c->class_handle = cls;
    if (out) *out = cls;
    return 0;
}

itbt_icon_button *itbt_icon_button_of(ut_context *tk, ui_view *view)
{
    ui_string name{const_cast<char *>(kClassName), -1, 0};
    ui_view_class *cls = tk ? uivcfd(tk, &name) : nullptr;
    // The class is compared before the cast, since the instance of another class's view is a
    // different type. A null toolkit leaves cls null and ends here too.
    if (!view || !cls || uivwgc(tk, view) != cls) return nullptr;
    return static_cast<itbt_icon_button *>(uivrgi(view));
}
