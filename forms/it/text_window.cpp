// The two-pane text window: two labelled read-only texts (the engine's last statement, with a
// stretch highlighted, above the error text that belongs to it) and a close button, closed by
// the accept and cancel keys of its binding group.
// Entry points: itlm_create_text_window, itlm_run_text_window, itlm_destroy_text_window.
#include "it.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "kolvane.h"

// Builds a window from two labelled read-only panes and, in bit-mapped mode, a close button, then
// handles its events until it is destroyed. Creation lays out the views and hangs the record on
// the window as callback data; once creation has succeeded, the window's destroy event frees it.
// The close button, the window's own close and the bound closing keys all end in hide, which
// destroys neither window nor record. The caller therefore creates, runs and at last destroys, and
// must not touch the record after that.
struct itlm_text_window {
    hicgc context;
    ui_window *window = nullptr;
    // Index 0 is the upper pane and 1 the lower. The close button stays null in character mode, so
    // code that uses it has to allow for that.
    ui_view *labels[2] = {}, *texts[2] = {}, *bars[2] = {}, *close = nullptr;
    int32_t key_group = 0;
    uint32_t flags = 0;
    int32_t highlight_start = 0, highlight_length = 0;
};

namespace {

bool character_mode(hicgc c) { return c->platform_kind == ICPL_CHARACTER || c->platform_kind == ICPL_BLOCK; }
// The fallbacks, 8 here and 16 for the height, keep the layout sums from working with a zero or
// negative cell.
int16_t cw(hicgc c) { return c->cell_width > 0 ? c->cell_width : 8; }
int16_t rh(hicgc c) { return c->cell_height > 0 ? c->cell_height : 16; }

ui_view_attrs placed(int32_t x, int32_t y, int32_t width, int32_t height)
{
    ui_view_attrs v{};
    v.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    v.x = int16_t(x), v.y = int16_t(y);
    // A side that works out at zero or less becomes 1, so a narrow window does not ask for an
    // empty view.
    v.width = int16_t(std::max(width, 1)), v.height = int16_t(std::max(height, 1));
    v.mask2 = UIVA2_MAPPED;
    v.mapped = 1;
    return v;
}

void move(ut_context *tk, ui_view *view, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!view) return;
    ui_view_attrs v = placed(x, y, width, height);
    // Drops the mapped setting that placed adds, so moving a view does not change whether it is
    // visible.
    v.mask &= ~UIVA_MASK2;
    uivws(tk, view, &v);
}

// Destroys nothing, since it runs inside the callbacks of the very window and button that would
// go.
void hide(itlm_text_window *t)
{
    if (t->window) uiwnhi(t->context->application, t->window);
    if (t->context->application) uiwsqu(t->context->application);
}

// The panes and the button laid out again for a new size (bit-mapped).
void lay_out(itlm_text_window *t, int32_t width, int32_t height)
{
    hicgc c = t->context;
    ut_context *tk = c->application;
    const int32_t b = 2 * cw(c), row = rh(c);
    ui_view_attrs button{};
    button.mask = UIVA_SIZE;
    if (t->close) uivwg(tk, t->close, &button);
    // Six rows go to margins, labels and gaps. With 16-pixel rows, a height of 400 and a button 24
    // high, e is (400 - 24 - 96) / 2 = 140; the texts start at 32 and 204, and the button runs
    // from 360 to 384, one row short of the bottom.
    const int32_t e = std::max(row, (height - button.height - 6 * row) / 2);
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t top = i == 0 ? row : 3 * row + e;
        ui_view_attrs label{};
        label.mask = UIVA_SIZE;
        // The label's width is read back and kept; only its place and height are set anew.
        uivwg(tk, t->labels[i], &label);
        move(tk, t->labels[i], b, top, label.width, row);
        move(tk, t->texts[i], b, top + row, width - 3 * b, e);
        move(tk, t->bars[i], width - 2 * b, top + row, b, e);
    }
    move(tk, t->close, width - b - button.width, 5 * row + 2 * e, button.width, button.height);
}

// The close button's events: only its press, which may come while the window goes.
int button_event(ut_context *, ui_event *event, void *data)
{
    if (uint32_t(event->word[0]) != UIEV_BUTTON_PRESSED) return 0;
    hide(static_cast<itlm_text_window *>(data));
    return 1;
}

int window_event(ut_context *tk, ui_event *event, void *data)
{
    auto *t = static_cast<itlm_text_window *>(data);
    hicgc c = t->context;
    switch (uint32_t(event->word[0])) {
    case UIEV_WIN_SHOWN:
        // The highlight is set when the window appears: a start of 10 with a length of 4 selects
        // from 10 to 14. The focus then goes to the button, if there is one.
        if (t->texts[0]) {
            ui_tedit_attrs a{};
            a.mask = UITEA_SELECTION;
            a.fselect = t->highlight_start;
            a.lselect = t->highlight_start + t->highlight_length;
            uites(tk, t->texts[0], &a);
        }
        if (t->close) uifst(tk, t->close);
        return 1;
    case UIEV_WIN_CLOSED: hide(t); return 1;
    case UIEV_BUTTON_PRESSED:
        if (reinterpret_cast<ui_view *>(event->word[1]) != t->close) return 0;
        hide(t);
        return 1;
    case UIEV_WIN_KEY:
    case UIEV_WIN_KEY + 1: {
        ui_event key{};
        // The key's words sit at 2 to 4 in the window event and move up one place in the copy
        // handed to ittb_event_key.
        key.word[3] = event->word[2], key.word[4] = event->word[3], key.word[5] = event->word[4];
        const ut_key k = ittb_event_key(key.word);
        int32_t function = 0;
        if (ittb_keymap_lookup(c, t->key_group, &k, &function) == ITTB_KEY_BOUND) {
            // This is a range test, so a function numbered between accept and exit closes the
            // window too.
            if (function >= ITTB_FN_ACCEPT && function <= ITTB_FN_EXIT) hide(t);
            else if (function == ITTB_FN_KEY_LIST)
                ittb_key_list_window(c, t->key_group, 1, nullptr, nullptr, int32_t(t->flags));
        }
        // Set for unbound keys as well, so a key without a binding is also taken as handled.
        event->word[7] = 1;
        return 1;
    }
    case UIEV_RESIZE: {
        // In character mode the views keep the places given at creation.
        if (character_mode(c)) return 0;
        ui_window_attrs a{};
        a.mask = UIWA_SIZE;
        if (uiwng(tk, t->window, &a) == 0) lay_out(t, a.width, a.height);
        return 0;
    }
    case UIEV_WIN_DESTROY:
        // Cleared before the record goes, so the context does not keep a pointer to a destroyed
        // window.
        if (c->modal_window == t->window) c->modal_window = nullptr;
        delete t;
        return 0;
    default: return 0;
    }
}

}  // namespace

// Returns 7 when the record cannot be allocated and 1 for the other failures; *out stays null
// unless everything, the key bindings included, has succeeded.
int32_t itlm_create_text_window(hicgc c, const itlm_text_request *r, itlm_text_window **out)
{
    *out = nullptr;
    ut_context *tk = c->application;
    if (!tk || !r) return 1;
    auto *t = new (std::nothrow) itlm_text_window{};
    if (!t) return 7;
    t->context = c;
    t->key_group = r->key_group;
    t->flags = r->flags;
    t->highlight_start = r->highlight_start;
    t->highlight_length = r->highlight_length;
    int16_t x = r->x, y = r->y;
    if (character_mode(c)) {
        if (x == 0) x = 1;
        if (y == 0) y = 1;
    }
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_POSITION | UIWA_SIZE;
    w.kind = 3;
    w.x = x, w.y = y, w.width = r->width, w.height = r->height;
    t->window = itbt_window_create(c, &w, r->title ? r->title : "", -1, 1);
    if (!t->window) {
        // The callback is not set yet, so no destroy event will free the record.
        delete t;
        return 1;
    }
    uiwnzSetCallback(t->window, window_event, t);
    ui_view *content = uiwnzContentView(t->window);
    const int32_t b = character_mode(c) ? cw(c) : 2 * cw(c), row = rh(c);
    const int32_t panes = character_mode(c) ? r->height : r->height + row - 3 * cw(c);
    // A pane is its label row plus its text, at least one row of each. Bit-mapped with 8 by 16
    // cells and a height of 400, panes is 392 and pane_height 172: the second text ends at 376,
    // just where the button starts.
    const int32_t pane_width = r->width - 2 * b, pane_height = std::max((panes - 3 * row) / 2, 2 * row);
    const char *labels[2] = {r->label1 ? r->label1 : "", r->label2 ? r->label2 : ""};
    const char *texts[2] = {r->text1 ? r->text1 : "", r->text2 ? r->text2 : ""};
    bool made = true;
    for (int32_t i = 0; i < 2 && made; ++i) {
        const int32_t top = row + i * (pane_height + row);
        ui_label_attrs l{};
        l.mask = UILBA_ALIGNMENT;
        l.alignment = 1;
        const ui_view_attrs at = placed(b, top, int32_t(std::strlen(labels[i]) + 1) * cw(c), row);
        t->labels[i] = itbt_label_create(c, content, &at, &l, labels[i], -1, 1);
        ui_tedit_attrs e{};
        e.mask = UITEA_EDITABLE;
        e.editable = 0;
        const ui_view_attrs et = placed(b, top + row, pane_width - b, pane_height - row);
        t->texts[i] = itbt_text_edit_create(c, content, &et, &e, texts[i], -1, 1);
        ui_scrollbar_attrs s{};
        s.mask = UISBA_HORIZONTAL | UISBA_SCROLLEE;
        s.horizontal = 0;
        s.scrollee = t->texts[i];
        const ui_view_attrs st = placed(b + pane_width - b, top + row, b, pane_height - row);
        // The bar needs the text as its scrollee, so it is made only if the text was.
        t->bars[i] = t->texts[i] ? uisbc(tk, content, &st, &s) : nullptr;
        made = t->labels[i] && t->texts[i] && t->bars[i];
    }
    if (made && !character_mode(c)) {
        const char *label = r->button ? r->button : "";
        const int32_t width = uitxma(tk, label, -1, static_cast<ui_font *>(c->fonts[0]), 0, 0) + 2 * cw(c);
        ui_pushb_attrs p{};
        const ui_view_attrs pt = placed(r->width - b - width, r->height - row - row / 2, width, row + row / 2);
        t->close = itbt_button_create(c, content, &pt, &p, label, -1, 1);
        made = t->close != nullptr;
        if (made) {
            ui_view_attrs handler{};
            handler.mask = UIVA_CALLBACK;
            handler.callback = button_event;
            handler.user_data = t;
            uivws(tk, t->close, &handler);
        }
    }
    if (!made) {
        // Taking the callback off first keeps the destroy event from freeing the record, which the
        // delete below would then free a second time.
        uiwnzSetCallback(t->window, nullptr, nullptr);
        uiwnd(tk, t->window);
        delete t;
        return 1;
    }
    uiwnsh(tk, t->window);
    uifst(tk, t->texts[0]);
    if (ittb_load_keymap(c, t->key_group) != 0) {
        uiwnzSetCallback(t->window, nullptr, nullptr);
        uiwnd(tk, t->window);
        delete t;
        return 1;
    }
    *out = t;
    return 0;
}

// Closing only hides the window, so the caller still owes a call of itlm_destroy_text_window
// afterwards.
int32_t itlm_run_text_window(hicgc c, itlm_text_window *t)
{
    if (!t || !t->window) return 1;
    return irm_window_set_title(c, t->window, 1);
}

int32_t itlm_destroy_text_window(hicgc c, itlm_text_window *t)
{
    if (!t) return 1;
    // The record goes with the window's destroy event.
    const int status = t->window ? uiwnd(c->application, t->window) : 0;
    // The record may be gone by now, freed in window_event, so only the context and the saved
    // status are used.
    ittl_flush_events(c);
    return status != 0 ? 1 : 0;
}

ui_view *itlm_text_window_text(const itlm_text_window *t, int32_t pane)
{
    return t && (pane == 0 || pane == 1) ? t->texts[pane] : nullptr;
}
