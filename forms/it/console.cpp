// The console: the two-line status area at the bottom of a runtime window. Line 1 shows, by
// priority, the busy text, the message, the hint or nothing; line 2 is the 80-character
// indicator line the engine writes its fields into. Each running form pushes a level; the
// levels of a window share its status view. Requests only change flag bits and pending texts;
// a commit decides what changed and drawing shows it.
// Entry points: iwvc_push_console_level, itcn_pop_console, itcn_set_console, itcn_show_busy,
// itcn_set_busy_text, itcn_clear_busy, itcn_set_message_text, itcn_clear_message, itcn_set_hint,
// itcn_clear_hint, itcn_acknowledge_message, itcn_refresh, itcn_set_field_text,
// itcn_set_record_field, itcn_clear_field, itcn_field_width, itcn_busy_requested,
// itcn_message_requested, itcn_hint_requested, itcn_message_needs_ack, itcn_clear_ack,
// itcn_message_text, itcn_hint_text, itcn_request_full_redraw, itcn_request_item_redraw,
// itcn_commit_console, itcn_repaint_console, itcn_console_height, itcn_console_width,
// itcn_console_bottom, itcn_noop, itbt_draw_text.
//
// Invariants:
//  1. The requested state of busy, message and hint is the shown bit XOR its toggle bit.
//  2. A new message (0x040) or hint (0x080) waits only while that text is requested.
//  3. The working indicator line is a copy of the displayed one plus the changes since the
//     last commit (0x100 set exactly while they differ in intent).
#include "it.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ca_check.h"
#include "iccd.h"
#include "kolvane.h"
#include "langsupport.h"
#include "sif.h"
#include "utt.h"

namespace {

constexpr const char *kSource = "it/console";

// Each toggle is its shown bit shifted left by 3, and commit depends on that distance. ACK is a
// property of the message and not a change, which is why CHANGES leaves it out.
constexpr uint32_t BUSY = 0x001, MESSAGE = 0x002, HINT = 0x004, T_BUSY = 0x008, T_MESSAGE = 0x010,
                   T_HINT = 0x020, NEW_MESSAGE = 0x040, NEW_HINT = 0x080, LINE_CHANGED = 0x100, ACK = 0x200,
                   FULL = 0x400, ITEMS = 0x800;
// The marks of a change still to be drawn (the toggles, the pending texts and the redraws).
constexpr uint32_t CHANGES = T_BUSY | T_MESSAGE | T_HINT | NEW_MESSAGE | NEW_HINT | LINE_CHANGED | FULL | ITEMS;

// Null while no level is active, so callers test the result before using it.
itcnpch *level_of(hicgc c) { return static_cast<itcnpch *>(c->console_record); }

bool character_mode(hicgc c) { return c->platform_kind == ICPL_CHARACTER || c->platform_kind == ICPL_BLOCK; }
// On these platforms all windows use the one shared console, and itcn_console_bottom takes its
// answer from the status view's own position.
bool shared_frame(hicgc c) { return c->platform_kind == ICPL_MAC || c->platform_kind == ICPL_WINDOWS; }

bool requested(const itcnpch *l, uint32_t shown, uint32_t toggle)
{
    // A text that is shown and has its toggle set is about to go, and counts as not requested.
    return ((l->itcn_flg & shown) != 0) != ((l->itcn_flg & toggle) != 0);
}

// The length of a text kept in a 255-byte buffer: cut on a character boundary.
int32_t kept_length(hicgc c, const char *text, size_t length)
{
    if (length <= ITCN_TEXT_MAX) return int32_t(length);
    size_t n = ITCN_TEXT_MAX;
    // text[n] is the first byte left out. If it is a UTF-8 continuation byte, the cut would split
    // a character, so n moves back to that character's first byte. With a limit of 255 and a
    // two-byte character at 254 and 255, 254 bytes are kept.
    if (!ls_is_single_byte(&c->language, c->language_area))
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return int32_t(n);
}

int32_t store(hicgc c, char *buffer, const char *text, size_t length)
{
    // A null text counts as empty. No terminator is written, so the returned length has to be kept
    // beside the buffer.
    if (!text) length = 0;
    const int32_t n = kept_length(c, text, length);
    if (n) std::memcpy(buffer, text, size_t(n));
    return n;
}

void touch_line(itcnpch *l)
{
    // Only the first change after a commit copies the displayed line. Copying again would wipe out
    // the fields already written since then.
    if (!(l->itcn_flg & LINE_CHANGED)) std::memcpy(l->working, l->displayed, sizeof l->working);
    l->itcn_flg |= LINE_CHANGED;
}

int16_t view_width(hicgc c, ui_view *view)
{
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    // A missing view, or one whose size cannot be read, has width 0, and fill paints nothing for
    // that.
    if (!view || uivwg(c->application, view, &a) != 0) return 0;
    return a.width;
}

int16_t view_height(hicgc c, ui_view *view)
{
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    if (!view || uivwg(c->application, view, &a) != 0) return 0;
    return a.height;
}

// The line's attribute over the console's own colours.
void apply(hicgc c, const itcnh *h, int32_t which)
{
    if (which >= 0 && h->attributes[which]) ittb_apply_attr_to_graphics(c, ittb_attr_at(c, h->attributes[which]));
}

// Which attribute line 1 takes: busy, message, hint or the empty line.
int32_t line1_attribute(const itcnpch *l)
{
    // The number indexes the console's attributes, so this order and the name table in
    // create_console belong together. Index 4 there is the indicator line.
    return (l->itcn_flg & BUSY) ? 0 : (l->itcn_flg & MESSAGE) ? 1 : (l->itcn_flg & HINT) ? 2 : 3;
}

void fill(hicgc c, const itcnh *h, int16_t x, int16_t y, int16_t width, int16_t height, int32_t which)
{
    if (width <= 0 || height <= 0) return;
    ut_context *tk = c->application;
    apply(c, h, which);
    // The fill is the attribute's background where it gives one, else the console's grey.
    const utt_logical_attr *a = which >= 0 && h->attributes[which] ? ittb_attr_at(c, h->attributes[which]) : nullptr;
    // Set after the attribute is applied, because the rectangle is painted in the foreground
    // colour and has to take the attribute's background instead.
    uigrsf(tk, a && (a->mask & UTT_LA_BACKGROUND) ? a->background : h->fill_colour);
    const ui_rect rect{x, y, width, height};
    uiofrt(tk, &rect);
}

void draw_line_text(hicgc c, const itcnh *h, const char *text, int32_t length, int16_t baseline, int16_t width,
                    bool converted, int32_t which)
{
    ut_context *tk = c->application;
    // The order matters: the plain colour first, the attribute over it, and the console's font
    // last, so that the font the line heights were computed from is the one used.
    uigrsf(tk, h->text_colour);
    apply(c, h, which);
    uigrsn(tk, h->font);
    // A language written right to left puts each text against the line's right end: the text
    // is what it shows, not the blanks that pad the indicator line to its columns, and one
    // wider than the line keeps its start in view.
    int16_t x = 2;
    if (c->right_to_left && ls_is_bidirectional(&c->language)) {
        int32_t shown = length;
        while (shown > 0 && text[shown - 1] == ' ') --shown;
        x = int16_t(std::max(2, width - 2 - uitxma(tk, text, shown, static_cast<ui_font *>(h->font), 0, 2)));
    }
    if (converted)
        itbt_draw_text(c, text, length, x, baseline, 0);
    else
        uiotxs(tk, text, length, x, baseline);
}

// Line 1's text: busy, message, hint or nothing, by priority.
void draw_message_line(hicgc c, const itcnh *h, const itcnpch *l, int16_t width)
{
    const int32_t which = line1_attribute(l);
    // The line is filled even when no text follows; that is how an old message disappears.
    fill(c, h, 0, 2, width, int16_t(h->line1_bottom - 2), which);
    if (l->itcn_flg & BUSY) {
        if (l->busy_length) {
            draw_line_text(c, h, l->busy_text, l->busy_length, h->baseline1, width, true, which);
        } else {
            char text[256];
            size_t n = 0;
            // With no busy text set, message 71 is shown. It is drawn without the charset
            // conversion that the level's own texts go through.
            icgc_message_text(c, 71, text, sizeof text, &n);
            draw_line_text(c, h, text, int32_t(std::strlen(text)), h->baseline1, width, false, which);
        }
    } else if (l->itcn_flg & MESSAGE) {
        draw_line_text(c, h, l->shown_message, l->shown_message_length, h->baseline1, width, true, which);
    } else if (l->itcn_flg & HINT) {
        draw_line_text(c, h, l->shown_hint, l->shown_hint_length, h->baseline1, width, true, which);
    }
}

void draw_frame(hicgc c, const itcnh *h, int16_t width)
{
    ui_frame frame{15, -1, 0, int16_t(width + 1), h->total_height, 2, 3};
    uiofr(c->application, &frame);
}

// Draws what the commit asked for; drawing in the status view has begun.
void draw(hicgc c, itcnh *h, itcnpch *l, bool message, bool status)
{
    // At least one line must be asked for; callers skip the call when commit reports no change.
    IFZ_CHECK(message || status, kSource);
    const int16_t width = view_width(c, h->status_view);
    if (message) draw_message_line(c, h, l, width);
    if (status) {
        fill(c, h, 0, h->line1_bottom, width, int16_t(h->total_height - h->line1_bottom - 2), 4);
        draw_line_text(c, h, l->displayed, 80, h->baseline2, width, true, 4);
    }
    draw_frame(c, h, width);
}

// Applies the pending state; tells which lines must be drawn again.
void commit(itcnh *h, itcnpch *l, bool *redraw_msg, bool *redraw_sts)
{
    IFZ_CHECK(h != nullptr, kSource);
    IFZ_CHECK(l != nullptr, kSource);
    *redraw_sts = (l->itcn_flg & LINE_CHANGED) != 0;
    // Clearing the flag along with the copy makes the next touch_line start from the line now
    // displayed.
    if (*redraw_sts) {
        std::memcpy(l->displayed, l->working, sizeof l->displayed);
        l->itcn_flg &= ~LINE_CHANGED;
    }
    const uint32_t before = l->itcn_flg;
    // Shifting the toggles down by 3 lays them over the shown bits. MESSAGE with T_MESSAGE is
    // 0x012; the exclusive or with 0x002 leaves 0x010, and clearing the toggle leaves 0, so the
    // message is gone.
    l->itcn_flg ^= (l->itcn_flg & (T_BUSY | T_MESSAGE | T_HINT)) >> 3;
    l->itcn_flg &= ~(T_BUSY | T_MESSAGE | T_HINT);
    const uint32_t now = l->itcn_flg;
    // A text may be pending only if it is to be shown. The clearing functions therefore drop the
    // pending bit together with the request.
    if (now & NEW_MESSAGE) IFZ_CHECK((l->itcn_flg & MESSAGE) != 0, kSource);
    if (now & NEW_HINT) IFZ_CHECK((l->itcn_flg & HINT) != 0, kSource);
    // While busy is shown, a new message keeps its pending bit and is taken over by the first
    // commit after busy ends. A new hint waits in the same way behind both busy and message.
    if (now & BUSY) {
        *redraw_msg = !(before & BUSY);
    } else if (now & NEW_MESSAGE) {
        std::memcpy(l->shown_message, l->pending_message, size_t(l->pending_message_length));
        l->shown_message_length = l->pending_message_length;
        l->itcn_flg &= ~NEW_MESSAGE;
        *redraw_msg = true;
    } else if (now & MESSAGE) {
        *redraw_msg = (before & BUSY) || !(before & MESSAGE);
    } else if (now & NEW_HINT) {
        std::memcpy(l->shown_hint, l->pending_hint, size_t(l->pending_hint_length));
        l->shown_hint_length = l->pending_hint_length;
        l->itcn_flg &= ~NEW_HINT;
        *redraw_msg = true;
    } else if (now & HINT) {
        *redraw_msg = (before & (BUSY | MESSAGE)) || !(before & HINT);
    } else {
        *redraw_msg = (before & (BUSY | MESSAGE | HINT)) != 0;
    }
}

int console_event(ut_context *, ui_event *event, void *data)
{
    auto *h = static_cast<itcnh *>(data);
    hicgc c = h->context;
    switch (int32_t(event->word[0])) {
    case UIEV_DESTROY:
        // With the view gone, later requests find no view to draw in. The console is freed here
        // only if no level uses it any more; otherwise itcn_pop_console frees it with the last
        // level.
        h->status_view = nullptr;
        if (h->itcn_nlc == 0) {
            if (c->shared_console == h) c->shared_console = nullptr;
            icgc_free(c, h);
        }
        return 0;
    case UIEV_UPDATE:
        // There is no current level between a pop and the next itcn_set_console or push; nothing
        // is drawn then. An update draws only the lines the commit reports as changed, an expose
        // draws both.
        if (h->current) {
            bool message = false, status = false;
            commit(h, h->current, &message, &status);
            if (message || status) draw(c, h, h->current, message, status);
        }
        return 1;
    case UIEV_RESIZE:
        // The frame and the place of right-to-left text depend on the width, so the whole view has
        // to be painted again.
        uivwad(c->application, h->status_view, nullptr);
        return 0;
    case UIEV_EXPOSE:
        if (h->current) {
            bool message = false, status = false;
            commit(h, h->current, &message, &status);
            draw(c, h, h->current, true, true);
        }
        return 1;
    default:
        return 0;
    }
}

ui_font *status_font(hicgc c)
{
    // Languages that are not single-byte take the runtime's first font. The same font stands in
    // when the requested one cannot be had.
    if (!ls_is_single_byte(&c->language, c->language_area)) return static_cast<ui_font *>(c->fonts[0]);
    ui_font_request request{};
    request.mask = UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT | UIFNR_CHARSET;
    request.face = ui_string{const_cast<char *>("MS Sans Serif"), -1, 0};
    request.size = 800;
    request.style = 0;
    request.weight = 4;
    request.charset = 31;
    int32_t aliased = 0;
    ui_font *font = uifnmlk(c->application, &request, &aliased);
    return font ? font : static_cast<ui_font *>(c->fonts[0]);
}

// Returns a console with no levels counted, or null with nothing left allocated. The caller counts
// the level and records a shared console.
itcnh *create_console(hicgc c, ui_window *window)
{
    ut_context *tk = c->application;
    auto *h = static_cast<itcnh *>(icgc_alloc(c, sizeof(itcnh)));
    if (!h) return nullptr;
    *h = itcnh{};
    h->context = c;
    h->font = status_font(c);
    ui_font_metrics m{};
    m.mask = 0xFFF;
    if (h->font) uifngm(tk, h->font, &m);
    h->baseline1 = int16_t(m.ascent + m.external_leading);
    h->baseline2 = int16_t(h->baseline1 + m.height + m.external_leading);
    h->line1_bottom = int16_t(h->baseline1 + m.descent);
    h->total_height = int16_t(h->baseline2 + m.descent + (character_mode(c) ? 0 : 3));
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK | UIVA_SIZE | UIVA_FONT | UIVA_BORDER_WIDTH | UIVA_MASK2;
    a.callback = console_event;
    a.user_data = h;
    a.width = 0;
    a.height = h->total_height;
    a.font = h->font;
    a.border_width = 0;
    a.mask2 = UIVA2_MAPPED;
    a.mapped = 1;
    ui_view *view = uiwngst(tk, window);
    if (view) {
        uivws(tk, view, &a);
    } else {
        // A window made without a status bar (the window system's root) gets a view of the
        // console's own along the bottom of its content.
        ui_view *top = uiwnzTopView(window);
        const int16_t width = view_width(c, top), height = view_height(c, top);
        a.mask |= UIVA_POSITION;
        a.x = 0;
        a.y = int16_t(height - h->total_height);
        a.width = width;
        view = uivwc(tk, uidnvc(), top, &a, nullptr);
        // Remembered so that itcn_pop_console destroys only a view made here; the window's own
        // status view is merely hidden.
        h->own_view = 1;
    }
    if (!view) {
        icgc_free(c, h);
        return nullptr;
    }
    h->status_view = view;
    h->text_colour = uiwnfc(tk, window, 0, 0, 0);
    h->fill_colour = uiwnfc(tk, window, 0xC000, 0xC000, 0xC000);
    // The order is fixed by the indexes used in drawing: 0 to 3 from line1_attribute, 4 for the
    // indicator line. An attribute number of 0 leaves the plain colours.
    static const char *const kNames[5] = {"Status-Work", "Status-Message", "Status-Hint", "Status-Empty",
                                          "Status-Items"};
    for (int i = 0; i < 5; ++i) h->attributes[i] = int16_t(ittb_find_attr_by_name(c, kNames[i]));
    return h;
}

// Asks the level to show a new message at its next commit.
void request_message(hicgc c, itcnpch *l, const char *text, size_t length, int32_t acknowledge)
{
    // The toggle is set or cleared according to the shown bit, not flipped, so two requests in a
    // row do not cancel each other out.
    if (l->itcn_flg & MESSAGE) l->itcn_flg &= ~T_MESSAGE;
    else l->itcn_flg |= T_MESSAGE;
    l->itcn_flg |= NEW_MESSAGE;
    // Whether an acknowledgement is due follows the newest message; one that needs none also
    // cancels the demand of the message before it.
    if (acknowledge) l->itcn_flg |= ACK;
    else l->itcn_flg &= ~ACK;
    l->pending_message_length = store(c, l->pending_message, text, length);
    itcn_refresh(c);
}

}  // namespace

// ---- display-text wrappers

int32_t itbt_draw_text(hicgc c, const char *text, int32_t length, int16_t x, int16_t y, int32_t terminated)
{
    // Only with terminated set are the lengths 0 and -1 taken as "measure the text"; otherwise the
    // length counts as given.
    if (terminated && (length == 0 || length == -1)) length = text ? int32_t(std::strlen(text)) : 0;
    const char *shown = nullptr;
    const size_t n = iccd_convert_charset(c, &shown, text, length, 0);
    // If the conversion gives no text, the original is drawn with its own length. The converted
    // text is freed only when it is a different buffer.
    uiotxs(c->application, shown ? shown : text, shown ? int32_t(n) : length, x, y);
    if (shown && shown != text) iccd_free_converted(c, shown);
    return 0;
}

// ---- levels

int32_t iwvc_push_console_level(hicgc c, ui_window *window, int32_t count, const itcn_field *fields)
{
    if (!window) window = static_cast<ui_window *>(c->main_window);
    if (!window || !c->application) return 1;
    // The main window uses the shared console on every platform. Any other window outside the
    // shared-frame platforms gets a new console with each push.
    const bool shared = shared_frame(c) || window == c->main_window;
    itcnh *h = shared ? c->shared_console : nullptr;
    if (!h) {
        h = create_console(c, window);
        if (!h) return 7;
        if (shared) c->shared_console = h;
    }
    auto *l = static_cast<itcnpch *>(icgc_alloc(c, sizeof(itcnpch)));
    if (!l) return 7;
    *l = itcnpch{};
    l->console = h;
    l->field_count = count;
    // The field table is kept by pointer, not copied, so it must outlive the level.
    l->fields = fields;
    std::memset(l->displayed, ' ', sizeof l->displayed);
    // The new level takes over the view at once. The one before it is not remembered here;
    // itcn_set_console brings it back.
    h->current = l;
    c->console_record = l;
    ++h->itcn_nlc;
    // A message set before any level existed was stored in the context. The first level pushed
    // shows it and marks it for acknowledgement.
    if (c->console.waiting) {
        c->console.waiting = 0;
        request_message(c, l, c->console.message, std::strlen(c->console.message), 1);
    }
    uiwssy(c->application);
    return 0;
}

int32_t itcn_pop_console(hicgc c)
{
    itcnpch *l = level_of(c);
    if (!l) return 0;
    itcnh *h = l->console;
    IFZ_CHECK(h->itcn_nlc > int32_t(0), kSource);
    --h->itcn_nlc;
    icgc_free(c, l);
    // The freed level must not stay reachable from the view's event callback or from the context.
    // The console was read from the level before the level was freed.
    h->current = nullptr;
    c->console_record = nullptr;
    if (h->itcn_nlc > 0) {
        if (h->status_view) uivwad(c->application, h->status_view, nullptr);
    } else {
        // A later push would otherwise pick up the freed console.
        if (c->shared_console == h) c->shared_console = nullptr;
        // The last level gone, the status view is hidden and forgets the console, which goes
        // now: a window system shut down with the view would not say so. A view of the
        // console's own goes with it.
        if (ui_view *view = h->status_view) {
            uivwun(c->application, view);
            ui_view_attrs a{};
            a.mask = UIVA_CALLBACK;
            uivws(c->application, view, &a);
            if (h->own_view) uivwd(c->application, view);
        }
        icgc_free(c, h);
    }
    return 0;
}

int32_t itcn_set_console(hicgc c, itcnpch *level)
{
    // Both pointers have to change: requests go through the context, while the view's events draw
    // the console's current level. Nothing is redrawn here.
    c->console_record = level;
    if (level) level->console->current = level;
    return 0;
}

// ---- requests

int32_t itcn_show_busy(hicgc c, int32_t now)
{
    itcnpch *l = level_of(c);
    if (!l) {
        if (c->application) uiwsbs(c->application, 1);
        return 0;
    }
    if (l->itcn_flg & BUSY) l->itcn_flg &= ~T_BUSY;
    else l->itcn_flg |= T_BUSY;
    // Without now the request only waits in the flags; a later refresh and commit bring it to the
    // screen.
    if (!now) return 0;
    itcnh *h = l->console;
    if (!(l->itcn_flg & BUSY)) {
        // Busy is made visible at once, without waiting for an update event. The bit has to be set
        // before the drawing, since draw_message_line picks its text by the shown bits.
        l->itcn_flg |= BUSY;
        l->itcn_flg &= ~T_BUSY;
        if (!h->status_view || uivwdb(c->application, h->status_view) != 0) return 1;
        const int16_t width = view_width(c, h->status_view);
        fill(c, h, 2, 2, int16_t(width - 4), int16_t(h->line1_bottom - 2), 0);
        draw_message_line(c, h, l, width);
        draw_frame(c, h, width);
        uivwde(c->application);
    }
    uiwsbs(c->application, 1);
    itcn_refresh(c);
    uiwssy(c->application);
    return 0;
}

int32_t itcn_set_busy_text(hicgc c, const char *text, int32_t length)
{
    itcnpch *l = level_of(c);
    if (!l) return 0;
    // A length of 0 with a text means it is null-terminated; a negative length gives an empty
    // text. The busy text has no pending copy, and changing it does not by itself redraw a busy
    // line already shown.
    const size_t n = length == 0 && text ? std::strlen(text) : size_t(length < 0 ? 0 : length);
    l->busy_length = store(c, l->busy_text, text, n);
    return 0;
}

void itcn_clear_busy(hicgc c)
{
    if (c->application) uiwsbs(c->application, 0);
    itcnpch *l = level_of(c);
    if (!l) return;
    if (l->itcn_flg & BUSY) l->itcn_flg |= T_BUSY;
    else l->itcn_flg &= ~T_BUSY;
    // The next busy display starts with the default message unless a new text is set.
    l->busy_length = 0;
}

void itcn_set_message_text(hicgc c, const char *text, size_t length, int32_t acknowledge)
{
    // The headless message line is also standard error, as the operator of a batch run sees it.
    const size_t n = length < sizeof c->console.message - 1 ? length : sizeof c->console.message - 1;
    // The context's copy is cut to leave room for the terminator. The level receives the original
    // text and length and applies its own limit.
    if (text) std::memcpy(c->console.message, text, n);
    c->console.message[text ? n : 0] = '\0';
    ++c->console.shown;
    std::fprintf(stderr, "%s\n", c->console.message);
    itcnpch *l = level_of(c);
    // Only a non-empty message without a level waits for the next push.
    c->console.waiting = !l && c->console.message[0];
    if (l) request_message(c, l, text, length, acknowledge);
}

void itcn_clear_message(hicgc c)
{
    c->console.message[0] = '\0';
    itcnpch *l = level_of(c);
    if (!l) return;
    // A shown message is marked to go; one that was never shown simply loses its request. In both
    // cases the pending bit must go too, or the check in commit would fail.
    if (l->itcn_flg & MESSAGE) {
        l->itcn_flg &= ~NEW_MESSAGE;
        l->itcn_flg |= T_MESSAGE;
    } else {
        l->itcn_flg &= ~(T_MESSAGE | NEW_MESSAGE);
    }
    itcn_refresh(c);
}

int32_t itcn_set_hint(hicgc c, const char *text, int32_t length)
{
    itcnpch *l = level_of(c);
    if (!l) return 0;
    // Works like a message request but does not refresh; the hint appears with the next refresh
    // and commit.
    if (l->itcn_flg & HINT) l->itcn_flg &= ~T_HINT;
    else l->itcn_flg |= T_HINT;
    l->itcn_flg |= NEW_HINT;
    l->pending_hint_length = store(c, l->pending_hint, text, size_t(length < 0 ? 0 : length));
    return 0;
}

int32_t itcn_clear_hint(hicgc c)
{
    itcnpch *l = level_of(c);
    if (!l) return 0;
    if (l->itcn_flg & HINT) {
        l->itcn_flg &= ~NEW_HINT;
        l->itcn_flg |= T_HINT;
    } else {
        l->itcn_flg &= ~(T_HINT | NEW_HINT);
    }
    return 0;
}

int32_t itcn_refresh(hicgc c)
{
    itcnpch *l = level_of(c);
    // Without pending changes the view is left alone, so calling this often costs no repainting.
    if (!l || !(l->itcn_flg & CHANGES)) return 0;
    // The two redraw marks are used up by this request, while the other change bits stay until
    // commit handles them.
    l->itcn_flg &= ~(FULL | ITEMS);
    itcnh *h = l->console;
    if (!h->status_view) return 0;
    if (character_mode(c)) uivwup(c->application, h->status_view);
    const int16_t width = view_width(c, h->status_view), height = view_height(c, h->status_view);
    // The outer 2 units are left out because the frame lies there: a view 400 wide is repainted
    // from 2 to 397.
    const ui_rect area{2, 2, int16_t(width - 4), int16_t(height - 4)};
    uivwad(c->application, h->status_view, &area);
    return 0;
}

int32_t itcn_acknowledge_message(hicgc c)
{
    itcnpch *l = level_of(c);
    if (!l || l->pending_message_length == 0 || !(l->itcn_flg & ACK)) return 0;
    // Cleared before the alert runs, so that a call made meanwhile does not raise the same message
    // again.
    l->itcn_flg &= ~ACK;
    const bool busy = requested(l, BUSY, T_BUSY);
    // The busy display is taken down for the time of the alert and requested again afterwards.
    if (busy) itcn_clear_busy(c);
    itcn_refresh(c);
    char text[ITCN_TEXT_MAX + 1];
    // A copy, because the level's buffer can receive another message while the alert is up and
    // carries no terminator.
    std::memcpy(text, l->pending_message, size_t(l->pending_message_length));
    text[l->pending_message_length] = '\0';
    ittb_show_alert(c, text, l->pending_message_length, 0);
    if (busy) itcn_show_busy(c, 0);
    return 0;
}

// ---- the indicator line

int32_t itcn_field_width(hicgc c, int32_t index)
{
    const itcnpch *l = level_of(c);
    if (!l || index < 0 || index >= l->field_count) return 0;
    return l->fields[index].width;
}

namespace {

int32_t put_field(hicgc c, int32_t index, const char *text, int32_t length, bool pad)
{
    itcnpch *l = level_of(c);
    if (!l || index < 0 || index >= l->field_count) return 0;
    const itcn_field &f = l->fields[index];
    touch_line(l);
    if (!text) length = 0;
    // Writing stops at the field's width and at column 80: a field at column 70 with width 15
    // takes 10 characters. Without pad the rest keeps its old content, so "AB" over "WXYZ" leaves
    // "ABYZ". An unknown index is ignored.
    for (int32_t i = 0; i < f.width && f.column + i < 80; ++i) {
        if (i < length) l->working[f.column + i] = text[i];
        else if (pad) l->working[f.column + i] = ' ';
    }
    return 0;
}

}  // namespace

int32_t itcn_set_field_text(hicgc c, int32_t index, const char *text, int32_t length)
{
    return put_field(c, index, text, length, false);
}

int32_t itcn_set_record_field(hicgc c, int32_t index, const char *text, int32_t length)
{
    return put_field(c, index, text, length, true);
}

int32_t itcn_clear_field(hicgc c, int32_t index) { return put_field(c, index, "", 0, true); }

// ---- what the engine reads back

int32_t itcn_busy_requested(hicgc c)
{
    const itcnpch *l = level_of(c);
    return l && requested(l, BUSY, T_BUSY) ? 1 : 0;
}

int32_t itcn_message_requested(hicgc c)
{
    const itcnpch *l = level_of(c);
    return l && requested(l, MESSAGE, T_MESSAGE) ? 1 : 0;
}

int32_t itcn_hint_requested(hicgc c)
{
    const itcnpch *l = level_of(c);
    return l && requested(l, HINT, T_HINT) ? 1 : 0;
}

int32_t itcn_message_needs_ack(hicgc c)
{
    const itcnpch *l = level_of(c);
    // Returns the flag bit itself, 0x200, and not 1; callers can only test it against 0.
    return l && requested(l, MESSAGE, T_MESSAGE) ? int32_t(l->itcn_flg & ACK) : 0;
}

int32_t itcn_clear_ack(hicgc c)
{
    if (itcnpch *l = level_of(c)) l->itcn_flg &= ~ACK;
    return 0;
}

size_t itcn_message_text(hicgc c, char *buffer, size_t size)
{
    const itcnpch *l = level_of(c);
    const char *text = c->console.message;
    size_t n = std::strlen(text);
    if (l) {
        // A waiting message is newer than the shown one and goes first. The copy is not
        // terminated; the returned count is all that marks its end.
        text = (l->itcn_flg & NEW_MESSAGE) ? l->pending_message : l->shown_message;
        n = size_t((l->itcn_flg & NEW_MESSAGE) ? l->pending_message_length : l->shown_message_length);
    }
    const size_t copied = n < size ? n : size;
    if (copied) std::memcpy(buffer, text, copied);
    return copied;
}

int32_t itcn_hint_text(hicgc c, const char **text, int32_t *length)
{
    const itcnpch *l = level_of(c);
    *text = nullptr;
    *length = 0;
    if (!l || !requested(l, HINT, T_HINT)) return 1;
    // The caller gets a pointer into the level's buffer, not a copy, so it holds only until the
    // next hint is set or the level is popped.
    const bool pending = (l->itcn_flg & NEW_HINT) != 0;
    *text = pending ? l->pending_hint : l->shown_hint;
    *length = pending ? l->pending_hint_length : l->shown_hint_length;
    return 0;
}

int32_t itcn_request_full_redraw(hicgc c)
{
    // Sets marks only; the next itcn_refresh finds them and has the view repainted.
    if (itcnpch *l = level_of(c)) l->itcn_flg |= FULL | ITEMS;
    return 0;
}

int32_t itcn_request_item_redraw(hicgc c)
{
    if (itcnpch *l = level_of(c)) l->itcn_flg |= ITEMS;
    return 0;
}

int32_t itcn_commit_console(hicgc c)
{
    itcnpch *l = level_of(c);
    if (!l) return 0;
    bool message = false, status = false;
    // The state moves on but nothing is drawn, and the answers about redrawing are dropped. A
    // later update event finds these changes already applied; an expose or itcn_repaint_console
    // still draws both lines.
    commit(l->console, l, &message, &status);
    return 0;
}

int32_t itcn_repaint_console(hicgc c)
{
    itcnpch *l = level_of(c);
    if (!l) return 0;
    itcnh *h = l->console;
    // If drawing cannot begin, nothing is committed and the pending changes stay for the next
    // attempt.
    if (!h->status_view || uivwdb(c->application, h->status_view) != 0) return 1;
    bool message = false, status = false;
    commit(h, l, &message, &status);
    draw(c, h, l, true, true);
    uivwde(c->application);
    return 0;
}

int16_t itcn_console_height(hicgc c)
{
    const itcnpch *l = level_of(c);
    return l ? view_height(c, l->console->status_view) : 0;
}

int16_t itcn_console_width(hicgc c)
{
    const itcnpch *l = level_of(c);
    return l ? view_width(c, l->console->status_view) : 0;
}

int16_t itcn_console_bottom(hicgc c)
{
    const itcnpch *l = level_of(c);
    if (!l || !l->console->status_view) return 0;
    ui_view_attrs a{};
    a.mask = UIVA_POSITION;
    // With a shared frame the answer is the top of the status view; otherwise it is the full
    // height of the window's content.
    if (shared_frame(c)) return uivwg(c->application, l->console->status_view, &a) == 0 ? a.y : 0;
    ui_window *window = uivwgw(c->application, l->console->status_view);
    return window ? view_height(c, uiwnzTopView(window)) : 0;
}

int32_t itcn_noop(hicgc, int32_t, const char *) { return 0; }
