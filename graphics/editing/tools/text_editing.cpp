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

// The values uikycts returns for a key, as the event handler compares them. Left to End must stay
// the unbroken range 8 to 13, because the handler passes that range on to vgtt_move as one.
constexpr uint32_t key_character = 0, key_enter = 1, key_backspace = 6, key_left = 8, key_right = 9, key_up = 10,
                   key_down = 11, key_home = 12, key_end = 13, key_delete = 17;

ut_context *tk(vg_context *ctx) { return ctx->util.toolkit; }

void report(vg_context *ctx, vg_status status) {
    if (status && ctx->error_hook)
        ctx->error_hook(status, ctx->error_hook_data);
}

// Flags the line that holds a position, going by the present layout. Before an edit it finds the
// old line and after vgttpt the new one, so callers often need it on both sides of a change.
void mark_line(vg_text_buffer *b, uint32_t position) {
    if (b->line_count)
        b->lines[vgttgl(b, position)].changed = 1;
}

void mark_all(vg_text_buffer *b) {
    for (uint32_t i = 0; i < b->line_count; ++i)
        b->lines[i].changed = 1;
}

// Gives -1 for a colour that has no toolkit index yet. Text drawing then leaves the foreground as
// it is, and vgttsi falls back to index 0.
int32_t toolkit_colour(vg_context *ctx, uint32_t colour) {
    if (ctx->colours.indexes && colour < ctx->colours.realised)
        return ctx->colours.indexes[colour];
    return -1;
}

// The band of the changed lines, their flags cleared; empty without one.
ui_rect changed_band(vg_text_buffer *b) {
    // Clearing the flags makes this a one-time answer: a second call without new marks gives the
    // empty rectangle. The band is a single rectangle, so unchanged lines between two changed ones
    // are in it too.
    int32_t top = -1, bottom = -1;
    for (uint32_t i = 0; i < b->line_count; ++i) {
        vg_text_layout_line &l = b->lines[i];
        if (!l.changed)
            continue;
        if (top < 0)
            top = l.top;
        // The last changed line sets the bottom, which relies on the lines being stored from top
        // to bottom. Bottoms are the last row of a line: a top of 20 and a bottom of 59 make a
        // height of 40.
        bottom = l.bottom;
        l.changed = 0;
    }
    if (top < 0)
        return ui_rect{0, 0, 0, 0};
    return ui_rect{b->box_x, int16_t(top), b->box_width, int16_t(bottom - top + 1)};
}

// Columns x1..x2 and `height` rows from y inverted. The toolkit's filled rectangle takes in its
// right and bottom edges, so it is given one less each way: inversions of neighbouring ranges
// then meet without overlapping, and a drag that grows and shrinks leaves no stray column.
void fill_highlight(vg_context *ctx, int32_t x1, int32_t y, int32_t x2, int32_t height) {
    if (x2 < x1 || height <= 0)
        return;
    vgttsi(ctx);
    // Columns 10 to 14 and 16 rows are passed as width 4 and height 15. A single column has width
    // 0, which is why only x2 below x1 counts as empty.
    const ui_rect r{int16_t(x1), int16_t(y), int16_t(x2 - x1), int16_t(height - 1)};
    uiofrt(tk(ctx), &r);
    uigrst(tk(ctx), 1);
}

// The end (exclusive) of what a line shows: without its closing newline, and without the
// blank that ends a wrapped line other than the text's last.
uint32_t shown_end(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, const vg_text_layout_line &l) {
    uint32_t end = std::min(l.last, b->count - 1) + 1;
    const uint32_t last = end - 1;
    if (vgtt_char(state, b, last) == '\n' || (b->wrap && last + 1 < b->count && vgttsp(ctx, state, b, last)))
        --end;
    // A line made of just its newline gives its own start, which callers take as nothing to show.
    return std::max(end, l.first);
}

// A bidirectional line drawn piece by piece (drawn_pieces), each at the x of its first cell, so
// that the glyphs stand where the caret table puts them and letters read right to left are
// shaped as the placed text is.
void draw_bidi_line(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, const vg_text_layout_line &l) {
    // Without a shown character or a reordering for the line, nothing is drawn.
    const uint32_t end = shown_end(ctx, state, b, l);
    if (end <= l.first)
        return;
    bidi_line line;
    if (!reorder_line(ctx, state, b, l.first, end - 1, paragraph_rtl(ctx, b), true, line))
        return;
    for (const drawn_piece &piece : drawn_pieces(ctx, state, b, l.first, line)) {
        // The colour is set for each piece, because pieces of one line may come from different
        // font entries.
        const int32_t colour = toolkit_colour(ctx, b->fonts[piece.font_index].colour);
        if (colour >= 0)
            uigrsf(tk(ctx), colour);
        const char *text = piece.text.data();
        const int32_t length = int32_t(piece.text.size());
        ui_font *font = b->fonts[piece.font_index].display_font;
        // one piece at a time: the toolkit would reorder several again
        uiotxc(tk(ctx), &text, &length, &font, 1, int16_t(l.x + line.edge[piece.cell]), l.baseline, -1);
    }
}

// The highlight of from..to-1 on one bidirectional line (the range's part on it), stretch by
// stretch of one reading class, with the margins beside the line when the range starts at the
// line's start or goes on past its end.
void highlight_bidi_line(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, uint32_t index, bool first_line,
                         bool last_line, uint32_t from, uint32_t to, int32_t height) {
    // Works in logical order and turns each stretch of characters into a span of columns with the
    // line's caret table. In mixed text a selected range can fall into several separate spans, so
    // first and last caret alone would not do.
    const vg_text_layout_line &l = b->lines[index];
    const bool rtl = paragraph_rtl(ctx, b);
    const int32_t box_left = b->box_x, box_right = b->box_x + b->box_width - 1;
    const uint32_t end_shown = shown_end(ctx, state, b, l);
    // True when the line shows all its characters up to l.last, so that no newline or blank was
    // dropped at its end. In that case the last character belongs to the part that is inverted.
    const bool broken_in_word = end_shown == l.last + 1;
    const uint32_t start = first_line ? from : l.first;
    const uint32_t end = last_line ? to : l.last + (broken_in_word ? 1 : 0);
    // The range goes on in a later line, so the margin after this line's text is inverted as well.
    const bool continues = !last_line && l.last < to;
    if (start >= end && !continues)
        return;
    const int32_t W = l.width;
    auto fill = [&](int32_t x1, int32_t x2) { fill_highlight(ctx, x1, l.top, x2, height); };
    // A line selected from its start to its shown end needs no stretches; one fill takes in the
    // text and the margins. With a box of columns 0 to 199, a line at 10 and a width of 80, that
    // is 0 to 199 when the range goes on and 0 to 89 when it stops here.
    if (start == l.first && end >= end_shown && l.last + 1 < b->count) {
        if (!rtl)
            fill(box_left, continues ? box_right : l.x + W - 1);
        else
            fill(continues ? box_left : l.x, box_right);
        return;
    }
    bidi_line line;
    // The stretches need both the reordering and the caret table. Without either, the margins
    // below may still be filled.
    if (end_shown > l.first && start < end_shown &&
        reorder_line(ctx, state, b, l.first, end_shown - 1, rtl, false, line) && l.carets) {
        const uint32_t n = line.n;
        // Caret offsets count from l.x. The index is held at n, so C(e + 1) is valid for the last
        // character too and gives the line's end.
        auto C = [&](uint32_t k) { return int32_t(l.carets[std::min(k, n)]); };
        auto cls = [&](uint32_t i) { return line.cls[std::min(i, n)]; };
        auto ltr_class = [](uint8_t c) { return c == 1 || c == 5; };
        auto first_not_number = [&](uint32_t j) {
            while (j < n && cls(j) == 4)
                ++j;
            return C(j);
        };
        // Positions from here on are relative to the line's first character, and the hidden
        // closing character is cut off.
        const uint32_t s_end = std::min(end, end_shown) - l.first;
        for (uint32_t s = start - l.first; s < s_end;) {
            const uint8_t c = cls(s);
            uint32_t e = s;
            // Decides whether the next character continues the stretch, judged against the class
            // of its first character. In a left-to-right paragraph 1 and 5 mix freely; in a
            // right-to-left one only a stretch begun by 1 takes in a 5. Classes 5 1 are thus one
            // stretch in the former and two in the latter.
            auto joins = [&](uint8_t a, uint8_t next) {
                if (a == next)
                    return true;
                if (!rtl)
                    return ltr_class(a) && ltr_class(next);
                return a == 1 && next == 5;
            };
            while (e + 1 < s_end && joins(c, cls(e + 1)))
                ++e;
            int32_t left = 0, right = 0;
            if (!rtl) {
                if (ltr_class(c)) {
                    left = C(s);
                    right = C(e + 1);
                } else if (c == 2) {
                    // The stretch is turned round on the screen, so its last character e stands
                    // leftmost. vis gives the place of a character on the line and log the
                    // character at a place, so log[vis[e] - 1] is the neighbour to the left.
                    if (line.vis[e] == 0)
                        left = 0;
                    else {
                        const uint32_t L = line.log[line.vis[e] - 1];
                        // Where two directions meet, one offset can stand for two places, so the
                        // edge is taken from the neighbour. Two characters of class 1 followed by
                        // three of class 2 have places 0 1 4 3 2: for the stretch 2 to 4 the
                        // neighbour is character 1, so left is C(2), and right is W.
                        left = ltr_class(cls(L)) ? C(L + 1) : C(e + 1);
                    }
                    if (line.vis[s] == n - 1)
                        right = W;
                    else {
                        const uint32_t R = line.log[line.vis[s] + 1];
                        right = ltr_class(cls(R)) ? C(R) : C(s);
                    }
                } else if (c == 4) {
                    // Digits keep their left-to-right order, so here s is the leftmost character
                    // and e the rightmost, the other way round from class 2.
                    if (line.vis[s] == 0)
                        left = 0;
                    else {
                        const uint32_t L = line.log[line.vis[s] - 1];
                        // A class 2 neighbour has its starting caret at its right side, so its
                        // edge towards this stretch is C(L); other neighbours end at C(L + 1). The
                        // right edge mirrors this with C(R + 1) and C(R).
                        left = cls(L) == 2 ? C(L) : C(L + 1);
                    }
                    if (line.vis[e] == n - 1)
                        right = W;
                    else {
                        const uint32_t R = line.log[line.vis[e] + 1];
                        right = cls(R) == 2 ? C(R + 1) : C(R);
                    }
                }
            } else if (c == 2) {
                left = C(e + 1);
                // The line is read from the right, so its first character reaches to the full
                // width W.
                right = s == 0 ? W : C(s);
            } else if (c == 4) {
                if (line.vis[s] == 0)
                    left = 0;
                else {
                    const uint32_t L = line.log[line.vis[s] - 1];
                    // Beside another class 4 character the caret at s is the edge itself. Beside a
                    // left-to-right neighbour the edge is the caret of the first character after
                    // the digits.
                    left = cls(L) == 2 ? C(L) : cls(L) == 4 ? C(s) : first_not_number(s);
                }
                if (line.vis[e] == n - 1)
                    right = W;
                else {
                    const uint32_t R = line.log[line.vis[e] + 1];
                    right = cls(R) == 2 ? C(R + 1) : C(e + 1);
                }
            } else if (ltr_class(c)) {
                if (line.vis[s] == 0)
                    left = 0;
                else {
                    const uint32_t L = line.log[line.vis[s] - 1];
                    left = cls(L) == 2 ? C(L) : C(s);
                }
                if (line.vis[e] == n - 1)
                    right = W;
                else {
                    const uint32_t R = line.log[line.vis[e] + 1];
                    right = cls(R) == 2 ? C(R + 1) : cls(R) == 4 ? first_not_number(R) : C(R);
                }
            }
            // A stretch without width is skipped. The right edge is exclusive, while fill takes
            // the last column itself, hence the 1 less.
            if (right > left)
                fill(l.x + left, l.x + right - 1);
            s = e + 1;
        }
    }
    // The margin before the text belongs to a range that starts at the line's first character: on
    // the left for left-to-right paragraphs, on the right for the others.
    if (start == l.first) {
        if (!rtl && l.x - box_left >= 1)
            fill(box_left, l.x - 1);
        else if (rtl && box_right - (l.x + W) + 1 >= 1)
            fill(l.x + W, box_right);
    }
    if (continues) {
        if (!rtl && box_right - (l.x + W) + 1 >= 1)
            fill(l.x + W, box_right);
        else if (rtl && l.x - box_left >= 1)
            fill(box_left, l.x - 1);
    }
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
    // Sets the attributes for one inversion; fill_highlight and vgttlh call it before each shape
    // they draw. Colours without a toolkit index become 0, because -1 would not be an index.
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

// Marks what the present state shows as selection or caret, without drawing. Callers run it for
// the state before a change and again for the one after, so that the following vgttsd repaints the
// old highlight as well as the new.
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

// Turns the changed flags into damage on the edit view; the painting itself comes later, when the
// view's handler passes the damage to vgttwt. A full redraw also fits the view to the new box size
// first.
void vgttsd(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b) {
    ui_rect damage{};
    if (state->full_redraw) {
        if (state->edit_view) {
            ui_view_attrs va{};
            va.mask = UIVA_SIZE;
            va.width = b->box_width;
            // A text with a fixed height keeps at least that height, even when its lines fill
            // less.
            va.height = std::max(b->box_height, b->fixed_height);
            if (paragraph_rtl(ctx, b)) {
                // a right-to-left text grows to the left: the view's right edge stays
                ui_view_attrs was{};
                was.mask = UIVA_POSITION | UIVA_SIZE;
                if (uivwg(tk(ctx), state->edit_view, &was) == 0) {
                    va.mask |= UIVA_POSITION;
                    // With the view at x 100 and width 50, a new width of 80 moves x to 70, so the
                    // right edge stays at 150.
                    va.x = int16_t(was.x + was.width - va.width);
                    va.y = was.y;
                }
            }
            uivws(tk(ctx), state->edit_view, &va);
        }
        state->full_redraw = 0;
        // The whole view is damaged below, so marks for single lines are used up. Left set, they
        // would damage the same lines again next time.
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
    // A deletion can leave old lines standing below the new last one in a box of fixed height, so
    // the rest of the box is damaged too. With a fixed height of 100 and a last bottom of 59, the
    // strip starts at 60 and has 41 rows.
    if (b->fixed_height && b->line_count) {
        const int16_t below = int16_t(b->lines[b->line_count - 1].bottom + 1);
        if (below <= b->fixed_height) {
            const ui_rect strip{b->box_x, below, b->box_width, int16_t(b->fixed_height - below + 1)};
            uivwad(tk(ctx), state->edit_view, &strip);
        }
    }
}

// Inverts the characters from up to but not including to, on the lines that touch rect. Inverting
// the same range twice takes the highlight away again, so each range must be passed once per
// change.
void vgttdh(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, const ui_rect *rect,
                       uint32_t from, uint32_t to) {
    if (to <= from || !b->line_count)
        return;
    uint32_t first_line = 0, last_line = 0;
    const int16_t from_x = vgttcc(ctx, b, from, &first_line, nullptr);
    const int16_t to_x = vgttcc(ctx, b, to, &last_line, nullptr);
    // The line where the current selection ends, which may lie below the range inverted here when
    // only part of the selection has changed.
    uint32_t sel_end_line = 0;
    vgttcc(ctx, b, state->selection_last + 1, &sel_end_line, nullptr);
    const bool single = ctx->default_spacing_mode == 0;
    const int32_t left = rect->x, right = rect->x + rect->width - 1;
    const int32_t top = rect->y, bottom = rect->y + rect->height - 1;
    // Whole lines are handled here: rect chooses the lines but does not cut them at the left or
    // right.
    if (bidi_on(ctx)) {
        for (uint32_t i = first_line; i <= last_line && i < b->line_count; ++i) {
            const vg_text_layout_line &l = b->lines[i];
            if (l.bottom < top || l.top > bottom || l.first >= b->count)
                continue;
            highlight_bidi_line(ctx, state, b, i, i == first_line, i == last_line, from, to,
                                l.height + (single ? 1 : 0));
        }
        return;
    }
    for (uint32_t i = first_line; i <= last_line && i < b->line_count; ++i) {
        const vg_text_layout_line &l = b->lines[i];
        if (l.bottom < top || l.top > bottom)
            continue;
        // Only the first and last line start or stop at a caret. The lines between go across the
        // whole box.
        const int32_t x1 = i == first_line ? std::max<int32_t>(from_x, left) : b->box_x;
        const int32_t x2 = i == last_line ? std::min<int32_t>(to_x - 1, right) : b->box_x + b->box_width - 1;
        int32_t h = l.height;
        // With spacing mode 0 a line inside the selection gets one more row, which closes the gap
        // to the next line. The line where the selection ends does not get it.
        if (single && (i != last_line || sel_end_line > last_line))
            h += 1;
        fill_highlight(ctx, x1, l.top, x2, h);
    }
}

// Inverts a single row at the bottom of the line that holds to, back to from or to the line's
// start, whichever is later. It corrects the extra row of vgttdh when the line where a selection
// ends becomes an inner one, or the reverse.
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

// Goes from the old highlight to the new one by inverting just the parts that differ. When one of
// the two states has no selection, the whole range of the other is inverted.
void vgtthx(vg_context *ctx, const vg_text_edit_state *old, vg_text_edit_state *now, vg_text_buffer *b,
                       const ui_rect *rect) {
    vg_text_edit_state *s = now;
    if (old->selection && now->selection) {
        const uint32_t d = old->selection_first, c = old->selection_last + 1;
        const uint32_t bb = now->selection_first, a = now->selection_last + 1;
        // Both pairs of ends are treated alone, which works for ranges that do not touch as well.
        // From 2..3 to 6..7 this inverts 2..5 and then 4..7: 2 and 3 go dark to plain, 6 and 7
        // light up, and 4 and 5 are inverted twice and stay as they were.
        if (d != bb)
            vgttdh(ctx, s, b, rect, std::min(d, bb), std::max(d, bb));
        if (c != a)
            vgttdh(ctx, s, b, rect, std::min(c, a), std::max(c, a));
        if (!bidi_on(ctx)) {
            // When the end has moved to another line, the bottom row of the line it left or
            // reached no longer fits and is inverted once more. The bidirectional path does
            // without this.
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

// Updates the highlight directly on the view instead of through damage. The redraw flags are used
// up first, even when there is no view to draw in.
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
    // uivwde closes only a drawing that uivwdb has opened, so a failed start returns before it.
    if (!now->edit_view || uivwdb(tk(ctx), now->edit_view) != 0)
        return;
    vgtthx(ctx, old, now, b, &band);
    uivwde(tk(ctx));
}

// Paints an area in a fixed order: the text first, then either the caret or the highlight over it.
// The highlight inverts what is there, so it must come after the text. A null or empty rectangle
// paints nothing.
void vgttwt(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b, const ui_rect *rect) {
    if (!rect || rect->width <= 0 || rect->height <= 0)
        return;
    ut_context *t = tk(ctx);
    const int32_t right = rect->x + rect->width - 1, bottom = rect->y + rect->height - 1;
    // Suppressed drawing leaves out the characters only; caret and selection are still shown
    // below.
    if (!b->drawing_suppressed) {
        for (uint32_t i = 0; i < b->line_count; ++i) {
            const vg_text_layout_line &l = b->lines[i];
            if (l.bottom < rect->y || l.top > bottom || l.first >= b->count)
                continue;
            if (bidi_on(ctx)) {
                draw_bidi_line(ctx, state, b, l);
                continue;
            }
            // The characters under the left and right edge of the area limit what is drawn. They
            // are then held within the line, because the hit may fall outside it.
            uint32_t first = vgttcm(ctx, state, b, rect->x, l.baseline, 0);
            uint32_t last = vgttcm(ctx, state, b, int16_t(right), l.baseline, 0);
            first = std::max(first, l.first);
            last = std::min(last, l.last);
            if (last >= b->count)
                last = b->count - 1;
            // The newline has no glyph to draw. A line that has nothing else in the area is
            // skipped.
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
            // The run list is given back whether or not there was anything to draw.
            vgttdc(ctx, &runs);
        }
    }
    // The caret is drawn only without a selection, as a vertical line from the top to the bottom
    // of its line, if that line meets the area.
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
    if (bidi_on(ctx)) {
        vgttdh(ctx, state, b, rect, state->selection_first, state->selection_last + 1);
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

// The caret vanishes because vgttwt draws none while a selection is on, so the selection must be
// set before the damage is painted.
void vgttrc(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b) {
    // The caret's line is drawn again without it.
    mark_line(b, state->caret);
    vgttsd(ctx, state, b);
}

// ---- Editing -----------------------------------------------------------------------------------

void vgttuf(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b) {
    (void)ctx;
    // An empty text has no character to take a font from, so the insertion font stays what it was.
    if (b->count == 0)
        return;
    // Typed text continues the font of the character before the caret. Just after a newline it
    // takes the font of the character that follows instead, and at the end of the text that of the
    // last character. Caret 2 in a plain word looks at character 1.
    uint32_t at = state->caret;
    if (at >= b->count)
        at = b->count - 1;
    else if (at > 0 && vgtt_char(state, b, at - 1) != '\n')
        at = at - 1;
    state->insertion_font = b->fonts[b->font_indexes[at]];
    // The copy stands for no characters yet; vgttis counts the uses when something is inserted.
    state->insertion_font.use_count = 0;
    repoint(&state->insertion_font);
}

void vgttum(vg_context *ctx, vg_text_edit_state *state, int starting, int ending) {
    // The view owns the window's selection while text is selected, which makes it the edit
    // target of the toolkit's Cut, Copy and Clear items.
    if (state->edit_view) {
        // When the edit ends, the selection is released even if text is still marked.
        if (state->selection && !ending)
            uiseta(tk(ctx), state->edit_view);
        else
            uiserl(tk(ctx), state->edit_view);
    }
    auto *window = static_cast<ui_window *>(state->window);
    if (!window)
        return;
    // The window's own menu, or the application's bar that it shows when it has none.
    auto enable = [&](uint16_t id, bool on) {
        ui_menu_item_record item{};
        item.mask = 0x100;
        item.enabled = on ? 1 : 0;
        // The window's menu is tried first; a nonzero result sends the change to the application's
        // bar.
        if (uiwnsi(tk(ctx), window, id, &item) != 0)
            uiwssi(tk(ctx), id, &item);
    };
    const bool text = state->buffer.count > 0 || ending;
    enable(28682, text);
    enable(29193, text);
    enable(29192, true);
    // A change of caret or selection needs only the items above. The ranges below are switched off
    // once when the edit starts and on again when it ends.
    if (!starting && !ending)
        return;
    // What acts on the drawing rather than on the text waits while a text is edited.
    static const uint16_t ranges[][2] = {{32784, 32784}, {28711, 28711}, {28681, 28681}, {29184, 29191},
                                         {28685, 28694}, {28704, 28709}, {28712, 28714}, {28720, 28720}};
    // Both ends of a range are included, so {28704, 28709} covers six items and a pair of equal
    // numbers covers one.
    for (const auto &range : ranges)
        for (uint32_t id = range[0]; id <= range[1]; ++id)
            enable(uint16_t(id), ending != 0);
}

// Deletes the selection, or the character at the caret if there is none. The order matters: marks
// from the old layout, deletion, new layout by vgttpt, marks from the new layout, damage, and last
// the insertion font at the new caret.
vg_status vgttcl(vg_context *ctx, vg_text_edit_state *state, vg_text_buffer *b) {
    int32_t delta = 0;
    if (state->selection) {
        // The change in length, negative for a deletion: a selection of 3 to 7 gives -5.
        delta = -int32_t(state->selection_last - state->selection_first + 1);
        mark_line(b, state->selection_first);
        vgttld(state, b);
        vgttds(ctx, state, b, state->selection_first, state->selection_last);
        state->caret = state->selection_first;
        state->selection = 0;
    } else {
        // At the end of the text there is nothing after the caret, so nothing is changed or
        // redrawn.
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
    // The selected text goes first, but without a layout of its own. Its length is kept in delta,
    // so one layout covers both steps: five characters replaced by one give -5 + 1 = -4.
    if (state->selection) {
        vgttld(state, b);
        delta = -int32_t(state->selection_last - state->selection_first + 1);
        vgttds(ctx, state, b, state->selection_first, state->selection_last);
        state->caret = state->selection_first;
        state->selection = 0;
    }
    vg_status acc = 0;
    // A narrow buffer cannot hold a character of a multi-byte font, so it is widened before the
    // insertion, and the flag is set once that has succeeded.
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
    // The pointer must match the state's width, because vgttis copies char_size bytes per
    // character from it.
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
    // The layout runs with the caret still in front of the new character. The lines are marked on
    // both sides of the step, since wrapping may put the caret on the next line.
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
    // In a right-to-left paragraph the next character stands to the left, so the two keys change
    // places to follow the screen.
    if (paragraph_rtl(ctx, b) && (key == key_left || key == key_right))
        key = key == key_left ? key_right : key_left;
    const bool sel = state->selection != 0;
    switch (key) {
    case key_left:
        // With a selection, the key goes to its near end and no further: a selection of 3 to 6
        // gives caret 3 for left and 7 for right.
        state->caret = sel ? state->selection_first : (state->caret ? state->caret - 1 : 0);
        break;
    case key_right:
        state->caret = sel ? state->selection_last + 1 : std::min(state->caret + 1, b->count);
        break;
    case key_up: {
        const uint32_t from = sel ? state->selection_first : state->caret;
        uint32_t line = 0;
        const int16_t x = vgttcc(ctx, b, from, &line, nullptr);
        // The caret keeps its column: its x is looked up again on the baseline of the line above.
        // From the first line it goes to the start of the text, and the down key on the last line
        // goes to the end.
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
    // Cleared after the switch, because the cases above still read the selection.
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
    // A copy to compare with and to mark the old lines from. It shares the buffer's arrays with
    // the live state, so it must not be freed.
    const vg_text_edit_state old = *state;
    const uint32_t p = vgttcm(ctx, state, b, x, y, 1);
    if (clicks >= 2 && b->count) {
        uint32_t first = std::min(p, b->count - 1), last = first;
        // Goes back to the character after the nearest break, or to the start of the text.
        while (first > 0 && !vgttsp(ctx, state, b, first - 1))
            --first;
        while (last + 1 < b->count - 1 && !vgttsp(ctx, state, b, last + 1))
            ++last;
        state->caret = first;
        // A double click that lands on a break character selects nothing and only places the
        // caret.
        state->selection = !(vgttsp(ctx, state, b, first) || vgttsp(ctx, state, b, last));
        state->selection_first = first;
        state->selection_last = last;
    } else if (shift_only) {
        // The caret is the fixed end and does not move. With caret 5, a press at 2 selects 2 to 4
        // and a press at 8 selects 5 to 7; an earlier selection of 5 to 9 is extended by the press
        // at 2 to 2 to 9.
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
    // A press that changes nothing causes no repaint and leaves the insertion font alone.
    if (old.caret != state->caret || old.selection != state->selection ||
        old.selection_first != state->selection_first || old.selection_last != state->selection_last) {
        vg_text_edit_state marks = old;
        marks.buffer = *b;
        // vgttld reads caret and selection from the state it is given, so the old copy marks the
        // lines whose highlight or caret has to go.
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
    // The selection lies between the anchor and the pointer, and its last character is included:
    // anchor 5 and pointer 2 give 2 to 4, pointer 8 gives 5 to 7. Back at the anchor there is no
    // selection.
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
    // Motion within the same character ends here without a redraw. When there is no selection
    // before or after, leftover range values do not count as a change.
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

// Selects the whole text without moving the caret, which remains the anchor for a later drag. An
// empty text has no last character and is left alone.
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

// The buffer lies inside the state, so its arrays go first and the state itself last. The pointer
// is dead after this call.
void vgtt_free_state(vg_context *ctx, vg_text_edit_state *state) {
    vgttfr(ctx, &state->buffer);
    vg_free(ctx, state->encoding);
    vg_free(ctx, state);
}

vg_status vgttcy(vg_context *ctx, vg_text_edit_state *state) {
    if (!state->selection)
        return 0;
    char *text = nullptr;
    int32_t length = 0;
    vg_status acc = vgtt_export_text(ctx, state, state->selection_first, state->selection_last, &text, &length);
    if (vg_is_fatal(acc) || !text)
        return acc;
    // A wide text is described by the set of the first selected character, a narrow one by that of
    // the insertion font.
    const int32_t charset = state->wide ? state->buffer.fonts[state->buffer.font_indexes[state->selection_first]].charset
                                        : state->insertion_font.charset;
    // The clipboard is opened, emptied so that this program holds it, written and closed.
    ut_context *t = tk(ctx);
    // The steps stop at the first one that fails, and the toolkit's error goes into the result.
    // The clipboard is closed and the exported text freed in either case.
    if (uiclop(t, nullptr) != 0 || uiclcr(t) != 0 || uitxclw(t, text, charset, length) != 0)
        vgetk(t, &acc);
    uiclcl(t);
    vg_free(ctx, text);
    return acc;
}

// An unreadable or empty clipboard is no error: the text stays as it is and the status is 0.
vg_status vgttps(vg_context *ctx, vg_text_edit_state *state) {
    std::vector<char> text(VG_TEXT_MAX_CHARACTERS + 1);
    int32_t charset = 0, length = 0;
    ut_context *t = tk(ctx);
    const bool read = uiclop(t, nullptr) == 0 && uitxclr(t, text.data(), &charset, int32_t(text.size()), &length) == 0;
    uiclcl(t);
    if (!read || length <= 0)
        return 0;
    // The room is one byte larger than the longest text, so the length is cut back to the limit
    // before the import.
    const vg_status acc = vgtt_import_text(ctx, state, text.data(), std::min<int32_t>(length, VG_TEXT_MAX_CHARACTERS));
    vgttsd(ctx, state, &state->buffer);
    vgttuf(ctx, state, &state->buffer);
    return acc;
}

// ---- The edit view's events ------------------------------------------------------------------------

int vgttht(ut_context *toolkit, ui_event *event, void *data) {
    // Returns 1 for events dealt with here and 0 for those left to the toolkit. The state comes as
    // the handler's data, and it must outlive the view or be freed by the branch below.
    auto *state = static_cast<vg_text_edit_state *>(data);
    if (!state || !state->context)
        return 0;
    vg_context *ctx = state->context;
    vg_text_buffer *b = &state->buffer;
    const uint32_t code = uint32_t(event->word[0]);
    if (code == UIEV_DESTROY) {
        // After the edit has ended, the closing of the view is what frees the state. If the view
        // goes first, the state is still in use and only forgets the view.
        if (state->ended)
            vgtt_free_state(ctx, state);
        else
            state->edit_view = nullptr; // the edit ends without a view to take down
        return 0;
    }
    if (state->ended)
        return 0;
    switch (code) {
    case UIEV_KEY: {
        const uint32_t key = uikycts(toolkit, uint32_t(event->word[3]));
        const uint32_t character = uint32_t(event->word[4]);
        if (key == key_enter)
            report(ctx, vgtt_type(ctx, state, '\n'));
        else if (key == key_backspace) {
            // Backspace is a deletion one place back: with the caret at 3 it moves to 2, and
            // vgttcl removes character 2. At the start of the text it does nothing.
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
        // More than two clicks count as a double click. The press extends the selection only if
        // all bits of extend_mask are down; a mask of 0 would match any press and is ruled out.
        if (event->word[4] == 1 || (event->word[4] & 0xFF) == 1)
            vgtt_press(ctx, state, int16_t(event->word[2]), int16_t(event->word[3]), int(event->word[5] >= 2 ? 2 : 1),
                       (uint32_t(event->word[6]) & ctx->extend_mask) == ctx->extend_mask && ctx->extend_mask);
        return 1;
    case UIEV_MOTION:
        // Motion without button 1 held is taken in but changes nothing.
        if (event->word[5] == 1)
            vgtt_drag(ctx, state, int16_t(event->word[2]), int16_t(event->word[3]));
        return 1;
    case 0x100F:
    case 0x1010:
    case 0x1012:
        // The toolkit hands its standard Cut, Copy and Clear items to the view with the focus:
        // they are the editor's menu commands for the edited text.
        report(ctx, vgtt_menu_command(ctx, state, uint32_t(event->word[0]) == 0x100F   ? 32771u
                                                  : uint32_t(event->word[0]) == 0x1010 ? 32772u
                                                                                      : 32774u));
        return 1;
    case UIEV_EXPOSE:
    case UIEV_DAMAGE: {
        // Packed as (top << 16 | left) and (height << 16 | width).
        const uint32_t at = uint32_t(event->word[2]), size = uint32_t(event->word[3]);
        // A position of 0x00140005 means top 20 and left 5; the size is unpacked the same way,
        // with the height in the upper half.
        ui_rect r{int16_t(at & 0xFFFF), int16_t(at >> 16), int16_t(size & 0xFFFF), int16_t(size >> 16)};
        // An event without a usable size repaints the whole box, with the same extra row that
        // vgttsd adds for a full redraw.
        if (r.width <= 0 || r.height <= 0)
            r = ui_rect{0, 0, b->box_width, int16_t(std::max(b->box_height, b->fixed_height) + 1)};
        vgttwt(ctx, state, b, &r);
        return 1;
    }
    default:
        return 0;
    }
}
