// The status window: a modal window titled "Status Window" with a first message, a progress
// bar with its percentage, a second message and a Cancel button, which calls its owner's idle
// callback whenever the event queue is empty while it runs, so that the owner works in slices
// and reports progress. Cancel (or Enter, Cancel being the default button) ends the run.
//
// Entry points: ucswc, ucsws, ucswg, ucswf, ucswru, ucswhi, ucswd.
#include <algorithm>
#include <cstdio>
#include <new>

#include "quorvel_controls.h"

// Runs a modal progress window whose owner does its work inside an idle callback. ucswc makes the
// window and its four controls at once, whatever parts are wanted, and ucsws then shows the wanted
// ones, stores the settings and has lay_out place them. ucswru shows the window and blocks in the
// toolkit's run call, while handler answers each update event by calling idle and asking for the
// next update. The running flag ties these together: the button, ucswhi or the end of the run
// clears it, and the updates stop.
struct ucsw_window {
    uint16_t parts = 0;
    ui_window *window = nullptr;
    ui_view *content = nullptr;
    ui_view *first = nullptr, *second = nullptr, *percentage = nullptr;
    // The bar has no view of its own. lay_out sets this rectangle in the content view's
    // coordinates, and draw_bar and bar_inside read it.
    ui_rect bar{};
    ui_view *button = nullptr;
    ui_font *font = nullptr;
    int16_t line_height = 0, average_width = 0, widest_width = 0;
    int32_t foreground = 0, background = 0;
    // The first value is passed to the views as their class word; the second is just kept and
    // given back by ucswg.
    uint16_t bar_modes[2] = {0, 4};
    void *user_data = nullptr;
    ucsw_callback cancel = nullptr, idle = nullptr;
    uint16_t percent = 0;
    // Once a caller has set a size, size_given stays true, and lay_out fits the parts into the
    // window instead of sizing the window to them.
    bool size_given = false, running = false, three_d = false;
};

namespace {

enum : uint16_t { BAR = 0x1, SECOND = 0x2, BUTTON = 0x4, FIRST = 0x8 };

// Thickness left free on each side of the bar for its frame. A line height of 1 leaves room for a
// border of 1 at most, as the bar is then 3 high.
int32_t border_of(const ucsw_window *w)
{
    return w->line_height == 1 ? 1 : w->three_d ? 4 : 3;
}

// Uses the font from uisfgs when the window has none. If no metrics can be had, the earlier values
// stay in force.
void read_metrics(ut_context *ctx, ucsw_window *w)
{
    ui_font_metrics m{};
    m.mask = 0x40 | 0x80 | 0x100;
    ui_font *font = w->font ? w->font : uisfgs(ctx, nullptr, 0);
    if (font && uifngm(ctx, font, &m) == 0) {
        w->line_height = m.line_spacing;
        w->average_width = m.average_width;
        w->widest_width = m.maximum_width;
    }
}

void preferred(ut_context *ctx, ui_view *view, int32_t *width, int32_t *height)
{
    ui_size_request q{};
    uivwgr(ctx, view, &q);
    *width = q.answer[2];
    *height = q.answer[3];
}

int32_t place(ut_context *ctx, ui_view *view, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ui_view_attrs a{};
    a.mask = UIVA_POSITION | UIVA_SIZE;
    a.x = int16_t(x);
    a.y = int16_t(y);
    a.width = int16_t(width);
    a.height = int16_t(height);
    return uivws(ctx, view, &a);
}

// Measures the controls, settles the window's size unless the caller gave one, then stacks the
// shown parts from the top with half a line between them. A toolkit failure ends it with the parts
// below still unplaced.
int32_t lay_out(ut_context *ctx, ucsw_window *w)
{
    read_metrics(ctx, w);
    const int32_t LH = w->line_height, AW = w->average_width, MW = w->widest_width, HL = LH / 2;
    // One and a half lines, but at least 3: with a line height of 1 the border takes 2 and one row
    // is left to fill.
    const int32_t BH = std::max(3 * LH / 2, 3);
    int32_t W1 = 0, H1 = 0, W2 = 0, H2 = 0, WB = 0, HB = 0, W3 = 0, H3 = 0;
    preferred(ctx, w->first, &W1, &H1);
    preferred(ctx, w->second, &W2, &H2);
    preferred(ctx, w->button, &WB, &HB);
    preferred(ctx, w->percentage, &W3, &H3);
    W1 += AW;
    W2 += AW;
    WB += 2 * AW;
    int32_t width = 0;
    if (!w->size_given) {
        int32_t widest = 0, height = HL;
        if (w->parts & FIRST) { widest = std::max(widest, W1); height += H1 + HL; }
        if (w->parts & BAR) { widest = std::max(widest, 4 * MW + 32 * AW); height += BH + HL; }
        if (w->parts & SECOND) { widest = std::max(widest, W2); height += H2 + HL; }
        if (w->parts & BUTTON) { widest = std::max(widest, WB); height += HB + HL; }
        width = widest + 2 * AW;
        ui_window_attrs size{};
        size.mask = UIWA_SIZE;
        size.width = int16_t(width);
        size.height = int16_t(height);
        if (int32_t status = uiwns(ctx, w->window, &size))
            return status;
        if (int32_t status = place(ctx, w->content, 0, 0, width, height))
            return status;
    } else {
        ui_window_attrs size{};
        size.mask = UIWA_SIZE;
        if (int32_t status = uiwng(ctx, w->window, &size))
            return status;
        width = size.width;
        if (int32_t status = place(ctx, w->content, 0, 0, width, size.height))
            return status;
    }
    // The bar wants 32 average characters but gives way to margins and to 4 widest characters,
    // enough for "100%". With AW = 7, MW = 14 and width = 294 it gets min(224, 294 - 21 - 56) =
    // 217.
    const int32_t bar_width = std::min(32 * AW, width - 3 * AW - 4 * MW);
    int32_t y = HL;
    if (w->parts & FIRST) {
        if (int32_t status = place(ctx, w->first, AW, y, width - 2 * AW, H1))
            return status;
        y += H1 + HL;
    }
    if (w->parts & BAR) {
        w->bar = ui_rect{int16_t(AW + (width - bar_width - AW - 4 * MW) / 2), int16_t(y), int16_t(bar_width),
                         int16_t(BH)};
        if (int32_t status = place(ctx, w->percentage, w->bar.x + bar_width + AW, y + HL / 2 + 1, 4 * MW, H3))
            return status;
        // Moves on from the percentage text, which sits slightly below the bar's top. With a line
        // height of 1, HL is 0 and a text 1 high gives 0 + 1 + 1 + 0 + 1 = 3, the height of the
        // bar.
        y += HL / 2 + 1 + H3 + 5 * HL / 3 + (HL == 0 ? 1 : 0);
    }
    if (w->parts & SECOND) {
        if (int32_t status = place(ctx, w->second, AW, y, width - 2 * AW, H2))
            return status;
        y += H2 + HL;
    }
    if (w->parts & BUTTON)
        if (int32_t status = place(ctx, w->button, (width - WB) / 2, y, WB, HB))
            return status;
    return 0;
}

ui_rect bar_inside(const ucsw_window *w)
{
    const int16_t b = int16_t(border_of(w));
    return ui_rect{int16_t(w->bar.x + b), int16_t(w->bar.y + b), int16_t(w->bar.width - 2 * b),
                   int16_t(w->bar.height - 2 * b)};
}

// Draws the frame, the done part and the rest next to each other, and leaves the foreground colour
// set as the next drawing expects it.
void draw_bar(ut_context *ctx, ucsw_window *w, const ui_rect *exposed)
{
    const int32_t b = border_of(w);
    // An exposed area that starts at the origin is cleared first. The rectangle ucsws adds for a
    // new percentage starts inside the bar, so that redraw skips the clearing.
    if (exposed && exposed->x == 0 && exposed->y == 0) {
        uigrsf(ctx, w->background);
        uiofrt(ctx, exposed);
        uigrsf(ctx, w->foreground);
    }
    ui_frame frame{0xF, w->bar.x, w->bar.y, w->bar.width, w->bar.height, 2, 4};
    uiofr(ctx, &frame);
    // With a bar 206 wide and a border of 3, 45 percent fills 200 * 45 / 100 = 90 and leaves 110.
    // Above zero at least one unit is filled, where 1 percent of 60 would round down to nothing.
    int32_t done = (w->bar.width - 2 * b) * w->percent / 100;
    if (w->percent != 0)
        done = std::max(done, 1);
    uigrsm(ctx);
    ui_rect filled{int16_t(w->bar.x + b), int16_t(w->bar.y + b), int16_t(done), int16_t(w->bar.height - 2 * b)};
    uiofrt(ctx, &filled);
    uigrsm(ctx);
    uigrsf(ctx, w->background);
    ui_rect rest{int16_t(w->bar.x + b + done), int16_t(w->bar.y + b), int16_t(w->bar.width - done - 2 * b),
                 int16_t(w->bar.height - 2 * b)};
    uiofrt(ctx, &rest);
    uigrsf(ctx, w->foreground);
}

// Serves both the content view and the button, with the window record as user data, so the event
// code alone tells what happened.
int handler(ut_context *ctx, ui_event *event, void *user)
{
    auto *w = static_cast<ucsw_window *>(user);
    switch (uint32_t(event->word[0])) {
    case UIEV_SHOWN:
        uivwup(ctx, w->content);
        return 0;
    case UIEV_UPDATE:
        if (w->running) {
            if (w->idle)
                w->idle(ctx, w, w->user_data);
            // Tested again because idle may have ended the run through ucswhi. Asking for the next
            // update here is what keeps the slices coming, and the record must still exist when
            // idle returns.
            if (w->running)
                uivwup(ctx, w->content);
        }
        return 0;
    case UIEV_EXPOSE:
        if (w->parts & BAR) {
            // words 2 and 3: the exposed rectangle's origin and size, x and width in the low halves
            ui_rect exposed{int16_t(event->word[2] & 0xFFFF), int16_t(event->word[2] >> 16),
                            int16_t(event->word[3] & 0xFFFF), int16_t(event->word[3] >> 16)};
            draw_bar(ctx, w, &exposed);
        }
        return 0;
    case UIEV_BUTTON_PRESSED:
        // The owner's callback runs before the window is hidden, and w is used after it, so the
        // callback must leave the record in place.
        if (w->cancel)
            w->cancel(ctx, w, w->user_data);
        w->running = false;
        uiwnhi(ctx, w->window);
        return 0;
    default:
        return 0;
    }
}

void show(ut_context *ctx, ui_view *view, bool on)
{
    if (on)
        uivwmp(ctx, view);
    else
        uivwun(ctx, view);
}

int32_t set_label(ut_context *ctx, ui_view *label, const ui_string &text)
{
    ui_label_attrs a{};
    a.mask = 0x2;
    a.label = text;
    return uilbs(ctx, label, &a);
}

ui_view *make_label(ut_context *ctx, ui_view *content, int32_t alignment)
{
    ui_label_attrs a{};
    a.mask = 0x1;
    a.alignment = alignment;
    return uilbc(ctx, content, nullptr, &a);
}

// Passes the string from uilbg on to the caller, who releases it through ucswf.
int32_t copy_label(ut_context *ctx, ui_view *label, ui_string *out)
{
    ui_label_attrs a{};
    a.mask = 0x2;
    if (int32_t status = uilbg(ctx, label, &a))
        return status;
    *out = a.label;
    return 0;
}

}  // namespace

extern "C" {

// Returns null if a step fails, after undoing the earlier ones. The colours and font read from the
// content view become the starting values that attrs may then override.
ucsw_window *ucswc(ut_context *ctx, const ucsw_attrs *attrs)
{
    void *memory = uiapcal(ctx, sizeof(ucsw_window));
    if (!memory)
        return nullptr;
    auto *w = new (memory) ucsw_window;
    ui_view_attrs bevel{};
    bevel.mask = UIVA_BORDER_STYLE;
    uivwu(ctx, uidnvc(), &bevel);
    w->three_d = bevel.mask & 0x100000;
    ui_window_attrs wa{};
    wa.mask = UIWA_KIND | UIWA_MODALITY | UIWA_TITLE | UIWA_RESIZABLE | UIWA_CLOSABLE;
    wa.kind = 3;
    wa.modality = 2;
    wa.title = ui_string{const_cast<char *>("Status Window"), -1, 0};
    w->window = uiwnc(ctx, &wa);
    // the parts sit on a drawn view over the window's whole content, which hears their events
    ui_view *part = w->window ? uiwngc(ctx, w->window) : nullptr;
    if (part) {
        ui_view_attrs c{};
        c.mask = UIVA_CALLBACK | UIVA_FLAG_A | UIVA_CLASS_WORD2 | UIVA_EVENT_MASK | UIVA_MASK2;
        c.callback = handler;
        c.user_data = w;
        c.flag_a = 0;
        c.class_word2 = 0;
        c.event_mask = 0xF;
        c.mask2 = UIVA2_MAPPED;
        c.mapped = 1;
        ui_drawn_attrs d{};
        w->content = uidnc(ctx, part, &c, &d);
    }
    bool ok = w->content != nullptr;
    if (ok) {
        ui_view_attrs b{};
        b.mask = UIVA_CALLBACK;
        b.callback = handler;
        b.user_data = w;
        ui_pushb_attrs p{};
        p.mask = 0x1 | 0x2;
        p.label = ui_string{const_cast<char *>("Cancel"), 6, 0};
        p.isdefault = 1;
        w->button = uipbc(ctx, w->content, &b, &p);
        w->first = make_label(ctx, w->content, 1);
        w->percentage = make_label(ctx, w->content, 0);
        w->second = make_label(ctx, w->content, 0);
        ok = w->button && w->first && w->percentage && w->second;
    }
    if (ok) {
        ui_view_attrs look{};
        look.mask = UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_FONT;
        ok = uivwg(ctx, w->content, &look) == 0;
        w->font = static_cast<ui_font *>(look.font);
        w->foreground = look.foreground;
        w->background = look.background;
    }
    // ucswd accepts a half-made window, since it tests the button, content and window pointers
    // before using them.
    if (!ok) {
        ucswd(ctx, w);
        return nullptr;
    }
    ucsw_attrs record = attrs ? *attrs : ucsw_attrs{};
    // Without explicit parts, the fields given decide: a percentage and a second message (0x80 and
    // 0x100) show BAR and SECOND. If none of them is given, the window gets a second message and a
    // button. Setting 0x1 also makes ucsws lay the window out.
    if (!(record.mask & 0x1)) {
        record.parts = uint16_t(((record.mask & 0x200) ? BUTTON : 0) | ((record.mask & 0x100) ? SECOND : 0) |
                                ((record.mask & 0x80) ? BAR : 0) | ((record.mask & 0x2000) ? FIRST : 0));
        if (!record.parts)
            record.parts = SECOND | BUTTON;
        record.mask |= 0x1;
    }
    if (ucsws(ctx, w, &record) != 0) {
        ucswd(ctx, w);
        return nullptr;
    }
    return w;
}

// Applies the fields named in a->mask. Steps before a failure stay applied, and the callbacks and
// user data come late, so an earlier failure leaves the old ones in force.
int32_t ucsws(ut_context *ctx, ucsw_window *w, const ucsw_attrs *a)
{
    if (a->mask & 0x1)
        w->parts = a->parts;
    show(ctx, w->first, w->parts & FIRST);
    show(ctx, w->second, w->parts & SECOND);
    show(ctx, w->percentage, w->parts & BAR);
    show(ctx, w->button, w->parts & BUTTON);
    if (w->parts & BUTTON) {
        // the window finds its default button among its shown buttons
        ui_pushb_attrs p{};
        p.mask = 0x2;
        p.isdefault = 1;
        uipbs(ctx, w->button, &p);
    }
    if (a->mask & 0x40) w->font = a->font;
    if (a->mask & 0x10) w->foreground = a->foreground;
    if (a->mask & 0x20) w->background = a->background;
    if (a->mask & 0x4000) {
        w->bar_modes[0] = a->bar_modes[0];
        w->bar_modes[1] = a->bar_modes[1];
    }
    if (a->mask & (0x40 | 0x10 | 0x20 | 0x4000)) {
        ui_view_attrs look{};
        look.mask = UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_FONT | UIVA_CLASS_WORD2;
        look.font = w->font;
        look.foreground = w->foreground;
        look.background = w->background;
        look.class_word2 = int16_t(w->bar_modes[0]);
        for (ui_view *v : {w->content, w->first, w->second, w->percentage, w->button})
            if (int32_t status = uivws(ctx, v, &look))
                return status;
    }
    if (a->mask & (0x2 | 0x4 | 0x8 | 0x10 | 0x20)) {
        ui_window_attrs wa{};
        wa.mask = ((a->mask & 0x2) ? UIWA_TITLE : 0u) | ((a->mask & 0x4) ? UIWA_POSITION : 0u) |
                  ((a->mask & 0x8) ? UIWA_SIZE : 0u) | ((a->mask & 0x10) ? UIWA_FOREGROUND : 0u) |
                  ((a->mask & 0x20) ? UIWA_BACKGROUND : 0u);
        wa.title = a->title;
        wa.x = a->x;
        wa.y = a->y;
        wa.width = a->width;
        wa.height = a->height;
        wa.foreground = uint32_t(a->foreground);
        wa.background = uint32_t(a->background);
        if (a->mask & 0x8)
            w->size_given = true;
        if (int32_t status = uiwns(ctx, w->window, &wa))
            return status;
    }
    if ((a->mask & 0x2000) && set_label(ctx, w->first, a->first_message) != 0) return 1;
    if ((a->mask & 0x100) && set_label(ctx, w->second, a->second_message) != 0) return 1;
    if (a->mask & 0x200) {
        ui_pushb_attrs p{};
        p.mask = 0x1;
        p.label = a->button_label;
        if (int32_t status = uipbs(ctx, w->button, &p))
            return status;
    }
    if (a->mask & 0x80) {
        // Limits the value so the bar cannot be overfilled: 250 is stored, and later returned by
        // ucswg, as 100.
        const uint16_t percent = std::min<uint16_t>(a->percent, 100);
        const bool changed = percent != w->percent;
        w->percent = percent;
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", int(percent));
        if (int32_t status = set_label(ctx, w->percentage, ui_string{text, -1, 0}))
            return status;
        // During a run just the inside of the bar is marked for redrawing, and only if the number
        // differs, so an owner may report the same percentage repeatedly.
        if (w->running && changed) {
            const ui_rect inside = bar_inside(w);
            uivwad(ctx, w->content, &inside);
        }
    }
    if (a->mask & 0x400) w->user_data = a->user_data;
    if (a->mask & 0x800) w->cancel = a->cancel;
    if (a->mask & 0x1000) w->idle = a->idle;
    // These bits are the parts, size, font, button label and both messages, the settings that move
    // or resize something. During a run the layout is left alone, so a longer message is shown in
    // the space its label already has.
    if (!w->running && (a->mask & 0x2349))
        return lay_out(ctx, w);
    return 0;
}

// Reads the fields named in a->mask. The title, messages and button label come from the toolkit
// and are released with ucswf; the other values are copied from the record.
int32_t ucswg(ut_context *ctx, ucsw_window *w, ucsw_attrs *a)
{
    if (a->mask & (0x2 | 0x4 | 0x8)) {
        ui_window_attrs wa{};
        wa.mask = ((a->mask & 0x2) ? UIWA_TITLE : 0u) | ((a->mask & 0x4) ? UIWA_POSITION : 0u) |
                  ((a->mask & 0x8) ? UIWA_SIZE : 0u);
        if (int32_t status = uiwng(ctx, w->window, &wa))
            return status;
        if (a->mask & 0x2) a->title = wa.title;
        if (a->mask & 0x4) { a->x = wa.x; a->y = wa.y; }
        if (a->mask & 0x8) { a->width = wa.width; a->height = wa.height; }
    }
    if (a->mask & 0x200) {
        ui_pushb_attrs p{};
        p.mask = 0x1;
        if (int32_t status = uipbg(ctx, w->button, &p))
            return status;
        a->button_label = p.label;
    }
    if ((a->mask & 0x2000) && copy_label(ctx, w->first, &a->first_message) != 0) return 1;
    if ((a->mask & 0x100) && copy_label(ctx, w->second, &a->second_message) != 0) return 1;
    if (a->mask & 0x80) a->percent = w->percent;
    if (a->mask & 0x40) a->font = w->font;
    if (a->mask & 0x10) a->foreground = w->foreground;
    if (a->mask & 0x20) a->background = w->background;
    if (a->mask & 0x400) a->user_data = w->user_data;
    if (a->mask & 0x800) a->cancel = w->cancel;
    if (a->mask & 0x1000) a->idle = w->idle;
    if (a->mask & 0x1) a->parts = w->parts;
    if (a->mask & 0x4000) {
        a->bar_modes[0] = w->bar_modes[0];
        a->bar_modes[1] = w->bar_modes[1];
    }
    return 0;
}

// Meant for a record filled by ucswg, with its mask unchanged, because the mask decides which of
// the four strings are released. The font and user data are left alone.
void ucswf(ut_context *ctx, ucsw_attrs *a)
{
    if (a->mask & 0x2) uizutStringFreeClient(ctx, &a->title);
    if (a->mask & 0x2000) uizutStringFreeClient(ctx, &a->first_message);
    if (a->mask & 0x100) uizutStringFreeClient(ctx, &a->second_message);
    if (a->mask & 0x200) uizutStringFreeClient(ctx, &a->button_label);
}

// Returns when the run is over, or at once if one is already going or the window cannot be shown.
void ucswru(ut_context *ctx, ucsw_window *w)
{
    if (w->running || uiwnsh(ctx, w->window) != 0)
        return;
    // Must be set before the update is asked for: handler ignores an update while it is false and
    // does not ask for another.
    w->running = true;
    // the content view is mapped before its window shows, so its first idle is asked here;
    // the keys go to Cancel, the window's only control that takes them
    uivwup(ctx, w->content);
    if (w->parts & BUTTON)
        uifst(ctx, w->button);
    uiwnru(ctx, w->window);
    // Covers a run that ended in some way other than the button or ucswhi, so that ucswru can be
    // called again.
    w->running = false;
}

void ucswhi(ut_context *ctx, ucsw_window *w)
{
    // Cleared first, so an update that is still waiting neither calls idle nor asks for another.
    w->running = false;
    uiwnhi(ctx, w->window);
}

// Accepts null. The callbacks are taken off first, so events sent while the window is being
// destroyed do not reach handler with this record, which is freed last.
void ucswd(ut_context *ctx, ucsw_window *w)
{
    if (!w)
        return;
    ui_view_attrs none{};
    none.mask = UIVA_CALLBACK;
    if (w->button)
        uivws(ctx, w->button, &none);
    if (w->content)
        uivws(ctx, w->content, &none);
    if (w->window)
        uiwnd(ctx, w->window);
    w->~ucsw_window();
    uiapcfr(ctx, w);
}

}  // extern "C"
