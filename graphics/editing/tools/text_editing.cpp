// A text edited in place: how the edit view draws the lines, the caret and the selection, and
// what keys, the pointer and the clipboard do to the edit buffer. Nothing reaches the drawing
// before the edit is committed (text_tool.cpp), so the whole edit is undone as one command.
//
//   vgttld, vgttsd, vgttwt  changed lines, their damage, and the redraw of a damaged area
//   vgttrc  the caret taken away;  vgttsh, vgtthx, vgttdh, vgttlh  the highlight inverted
//   vgttsi  the highlight's drawing attributes
//   vgttht  the edit view's event handler (keys, pointer, damage)
//   vgttcl  deletion;  vgttuf  the insertion font from the caret;  vgttum  selection ownership
//   vgttcy, vgttps  copy and paste as plain text
#include <algorithm>
#include <vector>

#include "text_internal.h"

using namespace vgtt;

namespace {

constexpr uint32_t key_character = 0, key_enter = 1, key_backspace = 6, key_left = 8, key_right = 9, key_up = 10,
                   key_down = 11, key_home = 12, key_end = 13, key_delete = 17;

ut_context *tk(vg_context *ctx) { return ctx->util.toolkit; }

void report(vg_context *ctx, vg_status status) {
    if (status && ctx->error_hook)
        ctx->error_hook(status, ctx->error_hook_data);
}

bool bidi(vg_context *ctx) { return ctx->direction && (ctx->direction->flags & 1); }

bool right_to_left(vg_context *ctx, const vg_text_buffer *b) {
    if (!bidi(ctx))
        return false;
    return b->direction == 8 || (b->direction == 0 && ctx->direction->reading_order != 1);
}

void mark_line(vg_text_buffer *b, uint32_t position) {
    if (b->line_count)
        b->lines[vgttgl(b, position)].changed = 1;
}

void mark_all(vg_text_buffer *b) {
    for (uint32_t i = 0; i < b->line_count; ++i)
        b->lines[i].changed = 1;
}

int32_t toolkit_colour(vg_context *ctx, uint32_t colour) {
    if (ctx->colours.indexes && colour < ctx->colours.realised)
        return ctx->colours.indexes[colour];
    return -1;
}

// The band of the changed lines, their flags cleared; empty without one.
ui_rect changed_band(vg_text_buffer *b) {
    int32_t top = -1, bottom = -1;
    for (uint32_t i = 0; i < b->line_count; ++i) {
        vg_text_layout_line &l = b->lines[i];
        if (!l.changed)
            continue;
        if (top < 0)
            top = l.top;
        bottom = l.bottom;
        l.changed = 0;
    }
    if (top < 0)
        return ui_rect{0, 0, 0, 0};
    return ui_rect{b->box_x, int16_t(top), b->box_width, int16_t(bottom - top + 1)};
}

void fill_highlight(vg_context *ctx, int32_t x1, int32_t y, int32_t x2, int32_t height) {
    if (x2 < x1 || height <= 0)
        return;
    vgttsi(ctx);
    const ui_rect r{int16_t(x1), int16_t(y), int16_t(x2 - x1 + 1), int16_t(height)};
    uiofrt(tk(ctx), &r);
    uigrst(tk(ctx), 1);
}

// The insertion font's codes for a typed character: the event's character is the
// toolkit's code in the application's set (UTF-8 bytes packed into one word in a UTF-8
// application); a narrow buffer keeps its low byte.
uint32_t typed_code(vg_text_edit_state *state, uint32_t character) {
    return state->wide ? character : (character & 0xFF);
}

} // namespace

// ---- Drawing -----------------------------------------------------------------------------------

vg_status vgttsi(vg_context *ctx) {
    ut_context *t = tk(ctx);
    ui_gc_attrs a{};
    a.mask = 0x4 | 0x8 | 0x80;
    a.foreground = std::max(toolkit_colour(ctx, 1), 0);
    a.background = std::max(toolkit_colour(ctx, 0), 0);
    a.mode = 64;
    if (uigrs(t, &a) != 0) {
        vg_status acc = 0;
        vgetk(t, &acc);
        return acc;
    }
    return 0;
}

void vgttld(vg_text_edit_state *state, vg_text_buffer *b) {
    if (!b->line_count)
        return;
    if (state->selection) {
        const uint32_t first = vgttgl(b, state->selection_first), last = vgttgl(b, state->selection_last);
        for (uint32_t i = first; i <= last && i < b->line_count; ++i)
            b->lines[i].changed = 1;
    } else {
        mark_line(b, state->caret);
    }
}

void vgttsd(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b) {
    ui_rect damage{};
    if (state->full_redraw) {
        if (state->edit_view) {
            ui_view_attrs va{};
            va.mask = 0x10;
            va.width = b->box_width;
            va.height = std::max(b->box_height, b->fixed_height);
            uivws(tk(ctx), state->edit_view, &va);
        }
        state->full_redraw = 0;
        for (uint32_t i = 0; i < b->line_count; ++i)
            b->lines[i].changed = 0;
        damage = ui_rect{0, 0, b->box_width, int16_t(std::max(b->box_height, b->fixed_height) + 1)};
    } else {
        damage = changed_band(b);
    }
    if (!state->edit_view)
        return;
    if (damage.width > 0 && damage.height > 0)
        uivwad(tk(ctx), state->edit_view, &damage);
    if (b->fixed_height && b->line_count) {
        const int16_t below = int16_t(b->lines[b->line_count - 1].bottom + 1);
        if (below <= b->fixed_height) {
            const ui_rect strip{b->box_x, below, b->box_width, int16_t(b->fixed_height - below + 1)};
            uivwad(tk(ctx), state->edit_view, &strip);
        }
    }
}

void vgttdh(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, const ui_rect *rect,
                       uint32_t from, uint32_t to) {
    if (to <= from || !b->line_count)
        return;
    uint32_t first_line = 0, last_line = 0;
    const int16_t from_x = vgttcc(ctx, b, from, &first_line, nullptr);
    const int16_t to_x = vgttcc(ctx, b, to, &last_line, nullptr);
    uint32_t sel_end_line = 0;
    vgttcc(ctx, b, state->selection_last + 1, &sel_end_line, nullptr);
    const bool single = ctx->default_spacing_mode == 0;
    const int32_t left = rect->x, right = rect->x + rect->width - 1;
    const int32_t top = rect->y, bottom = rect->y + rect->height - 1;
    for (uint32_t i = first_line; i <= last_line && i < b->line_count; ++i) {
        const vg_text_layout_line &l = b->lines[i];
        if (l.bottom < top || l.top > bottom)
            continue;
        const int32_t x1 = i == first_line ? std::max<int32_t>(from_x, left) : b->box_x;
        const int32_t x2 = i == last_line ? std::min<int32_t>(to_x - 1, right) : b->box_x + b->box_width - 1;
        int32_t h = l.height;
        if (single && (i != last_line || sel_end_line > last_line))
            h += 1;
        fill_highlight(ctx, x1, l.top, x2, h);
    }
}

void vgttlh(vg_context *ctx, vg_text_edit_state *, vg_text_buffer *b, uint32_t from, uint32_t to) {
    if (ctx->default_spacing_mode != 0 || !b->line_count)
        return;
    uint32_t line = 0;
    const int16_t x2 = vgttcc(ctx, b, to, &line, nullptr);
    const vg_text_layout_line &l = b->lines[line];
    const int16_t x1 = vgttcc(ctx, b, std::max(from, l.first), nullptr, nullptr);
    if (x2 <= x1)
        return;
    vgttsi(ctx);
    uiolin(tk(ctx), x1, l.bottom, int16_t(x2 - 1), l.bottom);
    uigrst(tk(ctx), 1);
}

void vgtthx(vg_context *ctx, const vg_text_edit_state *old, vg_text_edit_state *now, vg_text_buffer *b,
                       const ui_rect *rect) {
    vg_text_edit_state *s = now;
    if (old->selection && now->selection) {
        const uint32_t d = old->selection_first, c = old->selection_last + 1;
        const uint32_t bb = now->selection_first, a = now->selection_last + 1;
        if (d != bb)
            vgttdh(ctx, s, b, rect, std::min(d, bb), std::max(d, bb));
        if (c != a)
            vgttdh(ctx, s, b, rect, std::min(c, a), std::max(c, a));
        if (!bidi(ctx)) {
            const uint32_t new_end_line = vgttgl(b, a), old_end_line = vgttgl(b, c);
            if (new_end_line < old_end_line && d < a)
                vgttlh(ctx, s, b, bb, a);
            else if (new_end_line > old_end_line)
                vgttlh(ctx, s, b, d, c);
        }
    } else if (now->selection) {
        vgttdh(ctx, s, b, rect, now->selection_first, now->selection_last + 1);
    } else if (old->selection) {
        vgttdh(ctx, s, b, rect, old->selection_first, old->selection_last + 1);
    }
}

void vgttsh(vg_context *ctx, const vg_text_edit_state *old, vg_text_edit_state *now, vg_text_buffer *b) {
    ui_rect band{};
    if (now->full_redraw) {
        now->full_redraw = 0;
        for (uint32_t i = 0; i < b->line_count; ++i)
            b->lines[i].changed = 0;
        band = ui_rect{0, 0, b->box_width, b->box_height};
    } else {
        band = changed_band(b);
    }
    if (!now->edit_view || uivwdb(tk(ctx), now->edit_view) != 0)
        return;
    vgtthx(ctx, old, now, b, &band);
    uivwde(tk(ctx));
}

void vgttwt(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, const ui_rect *rect) {
    if (!rect || rect->width <= 0 || rect->height <= 0)
        return;
    ut_context *t = tk(ctx);
    const int32_t right = rect->x + rect->width - 1, bottom = rect->y + rect->height - 1;
    if (!b->drawing_suppressed) {
        for (uint32_t i = 0; i < b->line_count; ++i) {
            const vg_text_layout_line &l = b->lines[i];
            if (l.bottom < rect->y || l.top > bottom || l.first >= b->count)
                continue;
            uint32_t first = vgttcm(ctx, state, b, rect->x, l.baseline, 0);
            uint32_t last = vgttcm(ctx, state, b, int16_t(right), l.baseline, 0);
            first = std::max(first, l.first);
            last = std::min(last, l.last);
            if (last >= b->count)
                last = b->count - 1;
            if (vgtt_char(state, b, last) == '\n') {
                if (last == first)
                    continue;
                --last;
            }
            if (last < first)
                continue;
            vg_text_run_list runs{};
            const int32_t n = vgtttc(ctx, state, b, first, last, &runs);
            if (n > 0) {
                const int32_t colour = toolkit_colour(ctx, b->fonts[b->font_indexes[first]].colour);
                if (colour >= 0)
                    uigrsf(t, colour);
                const int16_t x = vgttcc(ctx, b, first, nullptr, nullptr);
                uiotxc(t, runs.texts, runs.lengths, runs.fonts, n, x, l.baseline, -1); // -1: not justified
            }
            vgttdc(ctx, &runs);
        }
    }
    if (!state->selection) {
        uint32_t line = 0;
        const int16_t x = vgttcc(ctx, b, state->caret, &line, nullptr);
        if (b->line_count) {
            const vg_text_layout_line &l = b->lines[line];
            if (l.bottom >= rect->y && l.top <= bottom) {
                uigrsd(t, 1);
                uiolin(t, x, l.top, x, l.bottom);
            }
        }
        return;
    }
    // Every selected line but the last with one more row, whatever the spacing.
    const int16_t first_x = vgttcc(ctx, b, state->selection_first, nullptr, nullptr);
    const int16_t last_x = vgttcc(ctx, b, state->selection_last + 1, nullptr, nullptr);
    const int32_t x1 = std::max<int32_t>(first_x, rect->x), x2 = std::min<int32_t>(last_x - 1, right);
    const uint32_t first_line = vgttgl(b, state->selection_first), last_line = vgttgl(b, state->selection_last + 1);
    for (uint32_t i = first_line; i <= last_line && i < b->line_count; ++i) {
        const vg_text_layout_line &l = b->lines[i];
        if (l.bottom < rect->y || l.top > bottom || l.first > state->selection_last)
            continue;
        const int32_t from = i == first_line ? x1 : b->box_x;
        const int32_t to = i == last_line ? x2 : b->box_x + b->box_width - 1;
        fill_highlight(ctx, from, l.top, to, l.height + (i == last_line ? 0 : 1));
    }
}

void vgttrc(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b) {
    // The caret's line is drawn again without it.
    mark_line(b, state->caret);
    vgttsd(ctx, state, b);
}

// ---- Editing -----------------------------------------------------------------------------------

void vgttuf(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b) {
    (void)ctx;
    if (b->count == 0)
        return;
    uint32_t at = state->caret;
    if (at >= b->count)
        at = b->count - 1;
    else if (at > 0 && vgtt_char(state, b, at - 1) != '\n')
        at = at - 1;
    state->insertion_font = b->fonts[b->font_indexes[at]];
    state->insertion_font.use_count = 0;
    repoint(&state->insertion_font);
}

void vgttum(vg_context *ctx, vg_text_edit_state *state, int starting, int ending) {
    (void)starting;
    if (!state->edit_view)
        return;
    // The view owns the window's selection while text is selected.
    if (state->selection && !ending)
        uivwsrs(tk(ctx), state->edit_view, nullptr);
    else
        uivwsrn(tk(ctx), state->edit_view);
}

vg_status vgttcl(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b) {
    int32_t delta = 0;
    if (state->selection) {
        delta = -int32_t(state->selection_last - state->selection_first + 1);
        mark_line(b, state->selection_first);
        vgttld(state, b);
        vgttds(ctx, state, b, state->selection_first, state->selection_last);
        state->caret = state->selection_first;
        state->selection = 0;
    } else {
        if (state->caret >= b->count)
            return 0;
        vgttds(ctx, state, b, state->caret, state->caret);
        delta = -1;
    }
    vgttpt(ctx, state, delta, 1);
    mark_line(b, state->caret);
    vgttsd(ctx, state, b);
    ctx->changed = 1;
    vgttuf(ctx, state, b);
    return 0;
}

// Typing one character (10 for Enter) at the caret, in place of the selection.
vg_status vgtt_type(vg_context *ctx, vg_text_edit_state *state, uint32_t character) {
    vg_text_buffer *b = &state->buffer;
    ctx->changed = 1;
    int32_t delta = 0;
    if (state->selection) {
        vgttld(state, b);
        delta = -int32_t(state->selection_last - state->selection_first + 1);
        vgttds(ctx, state, b, state->selection_first, state->selection_last);
        state->caret = state->selection_first;
        state->selection = 0;
    }
    vg_status acc = 0;
    if (!state->wide && !state->insertion_font.info_block.single_byte) {
        if (merge(acc, vgttmb(ctx, state, b, b->count))) {
            if (delta)
                vgttpt(ctx, state, delta, 1);
            vgttsd(ctx, state, b);
            return acc;
        }
        state->wide = 1;
    }
    const uint32_t code = typed_code(state, character);
    const uint8_t byte = uint8_t(code);
    uint8_t index = 0;
    vg_text_font_entry entry = state->insertion_font;
    repoint(&entry);
    vg_text_insertion ins{};
    ins.characters = state->wide ? static_cast<const void *>(&code) : &byte;
    ins.font_indexes = &index;
    ins.count = 1;
    ins.fonts = &entry;
    ins.font_count = 1;
    const vg_status inserted = vgttis(ctx, state, b, &ins, state->caret);
    if (vg_is_fatal(inserted)) {
        if (delta)
            vgttpt(ctx, state, delta, 1);
        vgttsd(ctx, state, b);
        merge(acc, inserted);
        return acc;
    }
    vgttpt(ctx, state, delta + 1, 1);
    mark_line(b, state->caret);
    ++state->caret;
    mark_line(b, state->caret);
    vgttsd(ctx, state, b);
    vgttum(ctx, state, 0, 0);
    return acc;
}

// A caret movement key (8 to 13).
void vgtt_move(vg_context *ctx, vg_text_edit_state *state, uint32_t key) {
    vg_text_buffer *b = &state->buffer;
    vgttld(state, b);
    if (right_to_left(ctx, b) && (key == key_left || key == key_right))
        key = key == key_left ? key_right : key_left;
    const bool sel = state->selection != 0;
    switch (key) {
    case key_left:
        state->caret = sel ? state->selection_first : (state->caret ? state->caret - 1 : 0);
        break;
    case key_right:
        state->caret = sel ? state->selection_last + 1 : std::min(state->caret + 1, b->count);
        break;
    case key_up: {
        const uint32_t from = sel ? state->selection_first : state->caret;
        uint32_t line = 0;
        const int16_t x = vgttcc(ctx, b, from, &line, nullptr);
        state->caret = line == 0 ? 0 : vgttcm(ctx, state, b, x, b->lines[line - 1].baseline, 1);
        break;
    }
    case key_down: {
        const uint32_t from = sel ? state->selection_last : state->caret;
        uint32_t line = 0;
        const int16_t x = vgttcc(ctx, b, from, &line, nullptr);
        state->caret = line + 1 >= b->line_count ? b->count : vgttcm(ctx, state, b, x, b->lines[line + 1].baseline, 1);
        break;
    }
    case key_home: state->caret = 0; break;
    case key_end: state->caret = b->count; break;
    default: break;
    }
    state->selection = 0;
    mark_line(b, state->caret);
    vgttsd(ctx, state, b);
    vgttuf(ctx, state, b);
    vgttum(ctx, state, 0, 0);
}

// Button 1 pressed at a point of the edit view (clicks 2: a double click).
void vgtt_press(vg_context *ctx, vg_text_edit_state *state, int16_t x, int16_t y, int clicks,
                           int shift_only) {
    vg_text_buffer *b = &state->buffer;
    const vg_text_edit_state old = *state;
    const uint32_t p = vgttcm(ctx, state, b, x, y, 1);
    if (clicks >= 2 && b->count) {
        uint32_t first = std::min(p, b->count - 1), last = first;
        while (first > 0 && !vgttsp(ctx, state, b, first - 1))
            --first;
        while (last + 1 < b->count - 1 && !vgttsp(ctx, state, b, last + 1))
            ++last;
        state->caret = first;
        state->selection = !(vgttsp(ctx, state, b, first) || vgttsp(ctx, state, b, last));
        state->selection_first = first;
        state->selection_last = last;
    } else if (shift_only) {
        if (p < state->caret) {
            state->selection_last = old.selection ? old.selection_last : state->caret - 1;
            state->selection_first = p;
            state->selection = 1;
        } else if (p > state->caret) {
            state->selection_first = old.selection ? old.selection_first : state->caret;
            state->selection_last = p - 1;
            state->selection = 1;
        } else {
            state->caret = p;
            state->selection = 0;
        }
    } else {
        state->caret = p;
        state->selection = 0;
    }
    if (old.caret != state->caret || old.selection != state->selection ||
        old.selection_first != state->selection_first || old.selection_last != state->selection_last) {
        vg_text_edit_state marks = old;
        marks.buffer = *b;
        vgttld(&marks, b);
        vgttld(state, b);
        vgttsd(ctx, state, b);
        vgttuf(ctx, state, b);
    }
    vgttum(ctx, state, 0, 0);
}

// The pointer dragged with button 1: the caret is the anchor.
void vgtt_drag(vg_context *ctx, vg_text_edit_state *state, int16_t x, int16_t y) {
    vg_text_buffer *b = &state->buffer;
    const vg_text_edit_state old = *state;
    const uint32_t p = vgttcm(ctx, state, b, x, y, 1);
    if (p < state->caret) {
        state->selection = 1;
        state->selection_first = p;
        state->selection_last = state->caret - 1;
    } else if (p > state->caret) {
        state->selection = 1;
        state->selection_first = state->caret;
        state->selection_last = p - 1;
    } else {
        state->selection = 0;
    }
    if (old.selection == state->selection && (!state->selection || (old.selection_first == state->selection_first &&
                                                                    old.selection_last == state->selection_last)))
        return;
    if (state->selection && !old.selection)
        vgttrc(ctx, state, b);
    vgttld(state, b);
    if (old.selection) {
        vg_text_edit_state marks = old;
        vgttld(&marks, b);
    }
    // The damage repaints the band: text, then the selection as it is now.
    vgttsd(ctx, state, b);
    vgttum(ctx, state, 0, 0);
}

void vgtt_select_all(vg_context *ctx, vg_text_edit_state *state) {
    vg_text_buffer *b = &state->buffer;
    if (!b->count)
        return;
    state->selection = 1;
    state->selection_first = 0;
    state->selection_last = b->count - 1;
    mark_all(b);
    vgttsd(ctx, state, b);
    vgttum(ctx, state, 0, 0);
}

vg_status vgttcy(vg_context *ctx, vg_text_edit_state *state) {
    if (!state->selection)
        return 0;
    char *text = nullptr;
    int32_t length = 0;
    vg_status acc = vgtt_export_text(ctx, state, state->selection_first, state->selection_last, &text, &length);
    if (vg_is_fatal(acc) || !text)
        return acc;
    const int32_t charset = state->wide ? state->buffer.fonts[state->buffer.font_indexes[state->selection_first]].charset
                                        : state->insertion_font.charset;
    // The clipboard is opened, emptied so that this program holds it, written and closed.
    ut_context *t = tk(ctx);
    if (uiclop(t, nullptr) != 0 || uiclcr(t) != 0 || uitxclw(t, text, charset, length) != 0)
        vgetk(t, &acc);
    uiclcl(t);
    vg_free(ctx, text);
    return acc;
}

vg_status vgttps(vg_context *ctx, vg_text_edit_state *state) {
    std::vector<char> text(VG_TEXT_MAX_CHARACTERS + 1);
    int32_t charset = 0, length = 0;
    ut_context *t = tk(ctx);
    const bool read = uiclop(t, nullptr) == 0 && uitxclr(t, text.data(), &charset, int32_t(text.size()), &length) == 0;
    uiclcl(t);
    if (!read || length <= 0)
        return 0;
    const vg_status acc = vgtt_import_text(ctx, state, text.data(), std::min<int32_t>(length, VG_TEXT_MAX_CHARACTERS));
    vgttsd(ctx, state, &state->buffer);
    vgttuf(ctx, state, &state->buffer);
    return acc;
}

// ---- The edit view's events ------------------------------------------------------------------------

int vgttht(ut_context *toolkit, ui_event *event, void *data) {
    auto *state = static_cast<vg_text_edit_state *>(data);
    if (!state || !state->context)
        return 0;
    vg_context *ctx = state->context;
    vg_text_buffer *b = &state->buffer;
    switch (uint32_t(event->word[0])) {
    case UIEV_KEY: {
        const uint32_t key = uikycts(toolkit, uint32_t(event->word[3]));
        const uint32_t character = uint32_t(event->word[4]);
        if (key == key_enter)
            report(ctx, vgtt_type(ctx, state, '\n'));
        else if (key == key_backspace) {
            if (state->selection)
                report(ctx, vgttcl(ctx, state, b));
            else if (state->caret > 0) {
                --state->caret;
                report(ctx, vgttcl(ctx, state, b));
            }
        } else if (key == key_delete)
            report(ctx, vgttcl(ctx, state, b));
        else if (key >= key_left && key <= key_end)
            vgtt_move(ctx, state, key);
        else if (key == key_character && character >= 0x20 && character != 0x7F)
            report(ctx, vgtt_type(ctx, state, character));
        return 1;
    }
    case UIEV_BUTTON_DOWN:
        if (event->word[4] == 1 || (event->word[4] & 0xFF) == 1)
            vgtt_press(ctx, state, int16_t(event->word[2]), int16_t(event->word[3]), int(event->word[5] >= 2 ? 2 : 1),
                       (uint32_t(event->word[6]) & ctx->extend_mask) == ctx->extend_mask && ctx->extend_mask);
        return 1;
    case UIEV_MOTION:
        if (event->word[5] == 1)
            vgtt_drag(ctx, state, int16_t(event->word[2]), int16_t(event->word[3]));
        return 1;
    case UIEV_EXPOSE:
    case UIEV_DAMAGE: {
        // Packed as (top << 16 | left) and (height << 16 | width).
        const uint32_t at = uint32_t(event->word[2]), size = uint32_t(event->word[3]);
        ui_rect r{int16_t(at & 0xFFFF), int16_t(at >> 16), int16_t(size & 0xFFFF), int16_t(size >> 16)};
        if (r.width <= 0 || r.height <= 0)
            r = ui_rect{0, 0, b->box_width, int16_t(std::max(b->box_height, b->fixed_height) + 1)};
        vgttwt(ctx, state, b, &r);
        return 1;
    }
    default:
        return 0;
    }
}
