// The list view "mtlist": the runtime's own view class showing a table of rows and columns
// whose texts it asks of its owner, with a current row, an optional title row, a vertical bar
// that counts rows in units of k (so that more than 32767 rows fit the toolkit's 16-bit
// ranges), keys through a binding group and clicks, reported as list notifications.
// Entry points: itlm_register_list_class, itlm_list_create_proc, itlm_list_event_proc,
// itlm_list_read_resource_attrs, itlm_list_create_from_resource, itlm_list_reset,
// itlm_list_set_attrs, itlm_list_set_current, itlm_list_move, itlm_list_current_row,
// itlm_list_client_data, itlm_list_has_focus, itlm_list_focus, itlm_list_layout,
// itlm_list_set_hpos, itlm_list_sync_scrollbars, itlm_list_content_rect,
// itlm_list_redraw_current, itlm_list_place_cursor, itlm_list_set_cursor, itlm_list_destroy,
// itlm_list_forget_owner (the owner going before the window).
//
// Invariants: 1 <= top row and 1 <= first visible column; the current row is 0 exactly when
// there are no rows (after a reset); the content width is at least the visible width. The
// list never keeps a cell text: every drawing asks the owner again.
#include "it.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "ifmi.h"
#include "kolvane.h"
#include "rem_ui.h"

namespace {

constexpr const char *kClassName = "mtlist";

// A list made from a resource has no runtime context until its owner gives it one.
int32_t kind_of(hicgc c) { return c ? c->platform_kind : 0; }
bool character_mode(hicgc c) { return kind_of(c) == 5 || kind_of(c) == 6; }

int16_t vertical_bar_width(hicgc c, int16_t char_width)
{
    return kind_of(c) == 3 ? 18 : kind_of(c) == 2 ? 16 : int16_t(2 * char_width);
}
int16_t horizontal_bar_height(hicgc c, int16_t row_height)
{
    return kind_of(c) == 3 ? 18 : kind_of(c) == 2 ? 16 : row_height;
}

}  // namespace

// The state behind one view of the class; the toolkit hands it back to the event procedure as the
// view's instance. It borrows its callbacks, client data and column array from the owner, so these
// must stay valid until they are replaced or itlm_list_forget_owner is called.
struct itlm_list_view {
    hicgc context;
    void *client_data = nullptr;
    itlm_cell_text_fn cell_text = nullptr;
    itlm_row_count_fn row_count_fn = nullptr;
    itlm_row_selectable_fn selectable = nullptr;
    itlm_prefix_length_fn prefix_length = nullptr;
    itlm_may_move_fn may_move = nullptr;
    const itbt_list_column *columns = nullptr;
    int32_t column_count = 0;
    int32_t row_count = 0;
    // Sizes in pixels, without the bars. The total width is the sum of the positive column widths
    // and is kept in 16 bits.
    int16_t visible_height = 0, visible_width = 0, total_width = 0;
    // The first row and column drawn, both counted from 1.
    int32_t top_row = 1, first_column = 1;
    // position is the horizontal scroll position, 1 being the left end. itlm_list_set_hpos turns
    // it into first_column and column_offset, the pixels of that column hidden on the left.
    int16_t column_offset = 0, position = 1;
    int32_t current = 1;
    ui_view *view = nullptr, *content = nullptr, *vbar = nullptr, *hbar = nullptr;
    bool has_focus = false;
    int16_t baseline = 12;
    // 0 or 1. The title takes the place of a row, so it enters each conversion between rows and
    // pixels.
    int32_t title_rows = 0;
    ui_font *normal_font = nullptr, *given_font = nullptr, *emphasis_font = nullptr, *bold_font = nullptr;
    uint16_t display = 0;
    int32_t key_group = 0;
    uint8_t bars = 0;  // 2 vertical, 4 horizontal
    // The owner's function codes for line up, line down, left, right, page up and page down, in
    // that order; used only when remapped is set.
    int32_t remap[6] = {};
    bool remapped = false;
    int32_t prefix_column = 1;
    int16_t row_height = 16, char_width = 8;
    int32_t foreground = 0, background = 0, pattern = 0;
    bool smooth = false;
    int32_t direction = 1;
    bool destroyed = false;
};

namespace {

// The number of rows one unit of the vertical bar stands for, rounded up so that the range fits 16
// bits: 32767 rows give 1, 32768 give 2 and 100000 give 4.
int32_t scale_of(const itlm_list_view *l) { return l->row_count <= 0 ? 1 : (l->row_count + 32766) / 32767; }
// Whole rows below the title: height 200 with rows of 16 gives 12, less one title row 11. A partly
// visible row is not counted, and a very low view gives 0 rather than a negative number.
int32_t rows_that_fit(const itlm_list_view *l)
{
    return std::max(0, l->visible_height / std::max<int16_t>(l->row_height, 1) - l->title_rows);
}
bool mirrored(const itlm_list_view *l) { return l->direction == 2; }
ut_context *tk_of(const itlm_list_view *l) { return l->view ? uivwgcn(l->view) : nullptr; }

// The range is tested first, so the owner's callback is not asked about rows that do not exist.
// Without a callback, each existing row is selectable.
bool row_selectable(itlm_list_view *l, int32_t row)
{
    if (row < 1 || row > l->row_count) return false;
    return !l->selectable || l->selectable(l->context, l->client_data, row) != 0;
}

// Only asks for a repaint; the drawing is done by draw when the expose event reaches the content
// view. Calls made before the content view exists do nothing.
void redraw(itlm_list_view *l)
{
    if (l->content && tk_of(l)) uivwad(tk_of(l), l->content, nullptr);
}

void set_bar(itlm_list_view *l, ui_view *bar, int32_t value, int32_t maximum, int32_t page, int32_t line, int32_t step)
{
    // A list without this bar passes null here, so callers need not test for it.
    if (!bar) return;
    ui_scrollbar_attrs a{};
    a.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE | UISBA_LINEINCREMENT | UISBA_PAGEINCREMENT;
    a.minimum = 0;
    // The attributes are 16 bits wide, so values are clamped before the casts; a larger number
    // would otherwise wrap.
    a.maximum = int16_t(std::clamp(maximum, 0, 32767));
    a.thumbsize = uint16_t(std::clamp(page, 1, 32767));
    a.thumbvalue = int16_t(std::clamp(value, 0, 32767));
    a.lineincrement = int16_t(std::max(line, 1));
    a.pageincrement = int16_t(std::max(step, 1));
    uisbs(tk_of(l), bar, &a);
}

// The vertical bar as a reset leaves it: the maximum in units of k rows.
void reset_vertical_bar(itlm_list_view *l)
{
    const int32_t k = scale_of(l), f = rows_that_fit(l);
    // With 100 rows and 10 that fit, the maximum is 99 and the page 9. The highest thumb value is
    // then 99 - 9 = 90, which stands for top row 91, the start of the last full page.
    const int32_t maximum = k == 1 ? std::max(l->row_count - 1, 0) : l->row_count / k;
    const int32_t page = l->row_count >= f ? f - 1 : maximum;
    set_bar(l, l->vbar, (l->top_row - 1) / k, maximum, page, 1, std::max(f - 1, 1));
}

// Moves only the thumb. The range and page are read back from the bar, so they stay as the last
// reset_vertical_bar left them.
void sync_vertical_value(itlm_list_view *l)
{
    if (!l->vbar) return;
    const int32_t k = scale_of(l);
    ui_scrollbar_attrs a{};
    a.mask = UISBA_THUMBSIZE | UISBA_RANGE;
    uisbg(tk_of(l), l->vbar, &a);
    int32_t value = (l->top_row - 1) / k;
    if (value > a.maximum) value = a.maximum - 1;
    // The toolkit's bar takes no value past its range end less the page.
    value = std::min(value, std::max(0, a.maximum - int32_t(a.thumbsize)));
    ui_scrollbar_attrs v{};
    v.mask = UISBA_THUMBVALUE;
    v.thumbvalue = int16_t(std::clamp(value, 0, 32767));
    uisbs(tk_of(l), l->vbar, &v);
}

void sync_horizontal(itlm_list_view *l)
{
    const int32_t content = std::max(l->total_width, l->visible_width);
    const int32_t page = l->visible_width;
    // A right-to-left list counts from the other end. With content 500, page 200 and position 101
    // the value is 100, and 500 - 200 - 100 = 200 when mirrored.
    const int32_t value = mirrored(l) ? content - page - (l->position - 1) : l->position - 1;
    set_bar(l, l->hbar, value, content, page, l->char_width, (l->visible_width * 4 + 8) / 5);
}

// The first row of the last full page.
int32_t last_page_top(const itlm_list_view *l)
{
    const int32_t need = (l->row_count + l->title_rows) * l->row_height - l->visible_height;
    if (need <= 0) return 1;
    return (need + l->row_height - 1) / l->row_height + 1;
}

bool all_fit(const itlm_list_view *l) { return l->row_count <= rows_that_fit(l); }

// Reports to the callback set on the list view itself, which is the owner's; the content view and
// bars have the list's own procedures. The event carries the code, the view and the current row,
// so state must be updated before this call.
void notify(itlm_list_view *l, uint32_t code, bool *consumed = nullptr)
{
    ut_context *tk = tk_of(l);
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK;
    if (!tk || uivwg(tk, l->view, &a) != 0 || !a.callback) return;
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(l->view);
    e.word[2] = uintptr_t(l->current);
    a.callback(tk, &e, a.user_data);
    // The owner answers through word 7. Without a callback, consumed keeps the value the caller
    // gave it.
    if (consumed) *consumed = e.word[7] != 0;
}

// Gives the left edge of something width pixels wide, measured from the other side when mirrored:
// in a view of 200, x 10 and width 50 become 140.
int16_t mirror_x(const itlm_list_view *l, int32_t x, int32_t width)
{
    return int16_t(mirrored(l) ? l->visible_width - x - width : x);
}

void draw_text(itlm_list_view *l, const std::string &text, int32_t x, int32_t y, int32_t width, bool right)
{
    ut_context *tk = tk_of(l);
    // Two character widths stay free in each column as the gap to its neighbour. Text is shortened
    // from its end until it fits.
    const int32_t avail = width - 2 * l->char_width;
    std::string shown = text;
    const auto measure = [&](const std::string &s) {
        return uitxma(tk, s.c_str(), int32_t(s.size()), l->normal_font, 0, 0);
    };
    while (!shown.empty() && measure(shown) > std::max(avail, 0)) shown.pop_back();
    const int32_t w = measure(shown);
    int32_t at = x;
    // Right alignment applies only when there is room. In a column of 100 with characters of 8, a
    // text 40 wide starts at x + 100 - 16 - 40 = x + 44.
    if (right && w + 2 * l->char_width < width) at = x + width - 2 * l->char_width - w;
    if (mirrored(l)) at = mirror_x(l, at, w);
    // The cell's text is in the runtime's character set: the wrappers draw it in the display's.
    if (character_mode(l->context) || !l->normal_font)
        itbt_draw_text(l->context, shown.c_str(), int32_t(shown.size()), int16_t(at), int16_t(y), 0);
    else
        itbt_draw_text_font(l->context, shown.c_str(), int32_t(shown.size()), l->normal_font, int16_t(at), int16_t(y),
                            int16_t(w), 0);
}

// The prefix column's first characters, as many as the prefix length callback says, drawn in
// the emphasis font and the rest in the row's: what the owner's typed text matched.
bool draw_emphasised(itlm_list_view *l, const std::string &text, int32_t x, int32_t y, int32_t width)
{
    if (!(l->display & ITLM_SHOW_PREFIX_EMPHASIS) || !l->prefix_length || !l->normal_font || !l->emphasis_font ||
        l->emphasis_font == l->normal_font || character_mode(l->context))
        return false;
    int32_t lead = std::min(l->prefix_length(l->client_data), int32_t(text.size()));
    while (lead > 0 && lead < int32_t(text.size()) && (static_cast<unsigned char>(text[size_t(lead)]) & 0xC0) == 0x80) --lead;
    if (lead <= 0) return false;
    std::string shown = text;
    const int32_t avail = std::max(width - 2 * l->char_width, 0);
    while (!shown.empty() && uitxma(tk_of(l), shown.c_str(), int32_t(shown.size()), l->normal_font, 0, 0) > avail)
        shown.pop_back();
    // The text may have been cut below the prefix length, so lead is limited again; without this
    // the second run would start past the end with a negative length.
    lead = std::min(lead, int32_t(shown.size()));
    const char *const runs[] = {shown.c_str(), shown.c_str() + lead};
    const int32_t lengths[] = {lead, int32_t(shown.size()) - lead};
    ui_font *const fonts[] = {l->emphasis_font, l->normal_font};
    itbt_draw_texts(l->context, runs, lengths, fonts, 2, int16_t(x), int16_t(y), -1);
    return true;
}

void draw_row(itlm_list_view *l, int32_t row, int32_t y)
{
    // Starting left of the view lets the first column be cut off by the scrolled pixels. Drawing
    // stops at the first column that begins beyond the right edge.
    int32_t x = -l->column_offset;
    for (int32_t col = l->first_column; col <= l->column_count && x < l->visible_width; ++col) {
        const itbt_list_column &c = l->columns[col - 1];
        if (c.width <= 0) continue;
        std::string text;
        int32_t right = 0;
        if (l->cell_text)
            if (char *cell = l->cell_text(l->context, l->client_data, row, col, &right)) {
                text = cell;
                // The cell text belongs to the list once returned, so the owner's callback must
                // allocate it from the same context. A null text draws an empty cell.
                icgc_free(l->context, cell);
            }
        if (col != l->prefix_column || right || !draw_emphasised(l, text, x, y, c.width))
            draw_text(l, text, x, y, c.width, right != 0);
        x += c.width;
    }
}

void draw(itlm_list_view *l)
{
    ut_context *tk = tk_of(l);
    if (!tk || !l->content) return;
    // The whole content area is filled with the background colour first, since rows and columns
    // are drawn only where there is data.
    uigrsf(tk, uigrgb(tk));
    const ui_rect all{0, 0, l->visible_width, l->visible_height};
    uiofrt(tk, &all);
    uigrsf(tk, 0);
    if (l->normal_font) uigrsn(tk, l->normal_font);
    if (l->column_count <= 0 || !l->columns) return;
    if (l->title_rows) {
        // The titles use the same start and the same skipping of empty columns as draw_row, which
        // keeps them above their cells while scrolling sideways.
        int32_t x = -l->column_offset;
        for (int32_t col = l->first_column; col <= l->column_count && x < l->visible_width; ++col) {
            const itbt_list_column &c = l->columns[col - 1];
            if (c.width <= 0) continue;
            draw_text(l, c.title ? c.title : "", x, l->baseline, c.width, false);
            x += c.width;
        }
        if (!character_mode(l->context))
            uiolin(tk, 0, int16_t(l->row_height), int16_t(l->visible_width), int16_t(l->row_height));
    }
    // One row more than fits is drawn, so that a partly visible row shows at the bottom. The
    // second term stops at the last row.
    const int32_t shown = std::min(rows_that_fit(l) + 1, l->row_count - l->top_row + 1);
    for (int32_t j = 0; j < shown; ++j) {
        const int32_t row = l->top_row + j;
        const int32_t top = (l->title_rows + j) * l->row_height;
        draw_row(l, row, top + l->baseline);
        // The band is laid over the row after its text. A current row that is not selectable gets
        // no band.
        if (row == l->current && (l->display & ITLM_SHOW_CURRENT) && row_selectable(l, row)) {
            uigrst(tk, 64);
            const ui_rect band{0, int16_t(top), l->visible_width, l->row_height};
            uiofrt(tk, &band);
            // Set back at once, or the following rows would be drawn with the band's setting.
            uigrst(tk, 1);
        }
    }
    if (l->display & ITLM_SHOW_COLUMN_RULES) {
        int32_t x = -l->column_offset;
        for (int32_t col = l->first_column; col <= l->column_count && x < l->visible_width; ++col) {
            const int32_t w = l->columns[col - 1].width;
            if (w <= 0) continue;
            // The rule stands in the gap that draw_text leaves free: for a column 100 wide at x 0
            // with characters of 8, at 91.
            const int16_t edge = mirror_x(l, x + w - l->char_width - 1, 1);
            uiolin(tk, edge, 0, edge, l->visible_height);
            x += w;
        }
    }
}

// Used only in character mode, where the terminal cursor marks the current row. It stands after
// the matched prefix when the first column is in view, and otherwise at the left edge.
void place_cursor(itlm_list_view *l)
{
    if (!character_mode(l->context)) return;
    int32_t x = 0;
    if (l->first_column == 1 && l->prefix_length) {
        x = l->prefix_length(l->client_data) * l->char_width - l->column_offset;
        x = std::clamp(x, 0, std::max(0, l->visible_width - l->char_width));
    }
    // Current row 5 with top row 3 and one title row is 3 rows down: with a row height of 16 and a
    // baseline of 12, y is 60.
    const int32_t y = (l->current + l->title_rows - l->top_row) * l->row_height + l->baseline;
    ui_point at{int16_t(x), int16_t(y)};
    uivwcs(tk_of(l), l->content, &at);
}

// Moves after which the bar and the terminal cursor follow the current row.
void after_vertical_move(itlm_list_view *l)
{
    sync_vertical_value(l);
    place_cursor(l);
    redraw(l);
}

// A count of 1 is a line move; more is a page move that carries the top row along. The search
// skips rows that cannot be selected. The result is 0 whether or not the current row moved, so it
// cannot be used to detect a move.
int32_t move_vertical(itlm_list_view *l, int32_t count, int32_t direction)
{
    if (l->row_count <= 0) return 0;
    // The owner can forbid leaving the current row; nothing has been changed yet at this point.
    if (l->may_move && l->may_move(l->client_data) == 0) return 0;
    const int32_t visible = std::max(rows_that_fit(l), 1);
    const int32_t bottom = l->top_row + visible - 1;
    if (count == 1 && direction == 1) {
        // The scroll bar moves the view without the current row, which may therefore be out of
        // sight. Moving up then starts from the nearest visible edge: with rows 10 to 19 shown,
        // current row 40 leads to row 19 and current row 3 to row 10.
        int32_t from = l->current < l->top_row ? l->top_row : l->current > bottom ? bottom : l->current - 1;
        int32_t found = 0;
        for (int32_t r = from; r >= 1; --r)
            if (row_selectable(l, r)) {
                found = r;
                break;
            }
        if (!found) return 0;
        l->current = found;
        if (found < l->top_row) l->top_row = found;
    } else if (count == 1 && direction == 2) {
        int32_t found = 0;
        for (int32_t r = l->current < l->top_row ? l->top_row : l->current + 1; r <= l->row_count; ++r)
            if (row_selectable(l, r)) {
                found = r;
                break;
            }
        if (!found) return 0;
        l->current = found;
        // Scrolls just far enough to make the found row the last visible one: found 21 with 10
        // visible rows gives top row 12.
        if (found > bottom) l->top_row = std::max(1, found - visible + 1);
    } else if (direction == 1) {
        // Less than a full page is left above, so the move goes to the first selectable row and
        // shows the list from its start.
        if (l->top_row - count < 1) {
            int32_t found = 0;
            for (int32_t r = 1; r <= l->row_count; ++r)
                if (row_selectable(l, r)) {
                    found = r;
                    break;
                }
            if (!found || (l->top_row == 1 && found == l->current)) return 0;
            l->current = found;
            l->top_row = 1;
        } else {
            int32_t found = 0;
            for (int32_t r = l->top_row - count; r >= 1; --r)
                if (row_selectable(l, r)) {
                    found = r;
                    break;
                }
            if (!found) return 0;  // nothing selectable above: the current row stays
            l->current = found;
            // The top row follows the found row when that lies above the target. From top row 21 a
            // page of 9 aims at 12; if only row 10 is selectable there, both become 10.
            l->top_row = std::min(l->top_row - count, found);
        }
    } else {
        int32_t found = 0;
        // With 100 rows, 10 visible, top row 1 and a count of 9, the target is row 10, the last
        // one shown, which then becomes the top row. Rows below the target are tried before those
        // above it.
        const int32_t target = std::min(l->top_row + count, l->row_count);
        for (int32_t r = target; r <= l->row_count; ++r)
            if (row_selectable(l, r)) {
                found = r;
                break;
            }
        if (!found)
            for (int32_t r = target; r >= l->top_row; --r)
                if (row_selectable(l, r)) {
                    found = r;
                    break;
                }
        if (!found || found == l->current) return 0;
        l->current = found;
        if (all_fit(l)) {
            l->top_row = 1;
        } else {
            // The top row stops at the last full page, so the end of the list does not leave empty
            // space: from 91 of 100 rows it stays 91 while the current row goes to 100.
            l->top_row = std::min(l->top_row + count, last_page_top(l));
            if (l->current > l->top_row + visible - 1) l->top_row = l->current - visible + 1;
        }
    }
    after_vertical_move(l);
    return 0;
}

int32_t move_horizontal(itlm_list_view *l, int32_t direction)
{
    // About four fifths of the width, so some of the old view stays visible: a width of 200 gives
    // a step of 161.
    const int32_t step = (l->visible_width * 4 + 8) / 5;
    const int32_t before = l->position;
    if (direction == 3) {
        l->position = int16_t(std::max(1, l->position - step));
    } else {
        // The last position shows the right end of the content: 500 wide in a view of 200 gives
        // 301. Content narrower than the view gives 1.
        const int32_t last = std::max(1, l->total_width - l->visible_width + 1);
        l->position = int16_t(std::min(last, l->position + step));
    }
    // The first column and its offset have to follow the position before the repaint, because
    // drawing uses only those two.
    itlm_list_set_hpos(l->context, l, l->position);
    sync_horizontal(l);
    if (l->position != before) redraw(l);
    return 0;
}

// Handles the events of the inner view, where the list is drawn and has its focus. For keys and
// clicks, the list's own state changes first and the owner is told afterwards.
int content_proc(ut_context *, ui_event *event, void *data)
{
    auto *l = static_cast<itlm_list_view *>(data);
    switch (uint32_t(event->word[0])) {
    case UIEV_EXPOSE: draw(l); return 1;
    case UIEV_FOCUS_PATH_IN: l->has_focus = true; return 0;
    case UIEV_FOCUS_PATH_OUT: l->has_focus = false; return 0;
    case UIEV_KEY:
    case 4117: {
        const ut_key key = ittb_event_key(event->word);
        int32_t function = 0;
        const int32_t match = ittb_keymap_lookup(l->context, l->key_group, &key, &function);
        // A key that may begin a longer sequence is taken, so that it does not act elsewhere while
        // the next key is awaited.
        if (match == ITTB_KEY_PREFIX) {
            event->word[7] = 1;
            return 1;
        }
        // An unbound key is left unhandled: the result is 0 and word 7 is untouched.
        if (match != ITTB_KEY_BOUND) return 0;
        // Key groups may bind function codes of the owner's own. These are turned into the list's
        // functions before the switch, and the loop stops at the first match so that a result is
        // not translated again.
        if (l->remapped) {
            static const int32_t kTo[6] = {ITLM_FN_LINE_UP, ITLM_FN_LINE_DOWN, ITLM_FN_LEFT,
                                           ITLM_FN_RIGHT,   ITLM_FN_PAGE_UP,   ITLM_FN_PAGE_DOWN};
            for (int32_t i = 0; i < 6; ++i)
                if (function == l->remap[i]) {
                    function = kTo[i];
                    break;
                }
        }
        if (mirrored(l) && (function == ITLM_FN_LEFT || function == ITLM_FN_RIGHT))
            function = function == ITLM_FN_LEFT ? ITLM_FN_RIGHT : ITLM_FN_LEFT;
        // One row less than fits, and at least 1, so a page move keeps a row of the old page in
        // sight.
        const int32_t page = std::max(1, l->visible_height / l->row_height - l->title_rows - 1);
        switch (function) {
        case ITLM_FN_PAGE_UP: itlm_list_move(l->context, l, page, 1); notify(l, ITLM_PAGE_UP); break;
        case ITLM_FN_PAGE_DOWN: itlm_list_move(l->context, l, page, 2); notify(l, ITLM_PAGE_DOWN); break;
        case ITLM_FN_LEFT:
            // The notification goes out even when there is nothing left to scroll, so the owner
            // can act on the key at the edge. The right key works the same way.
            if (l->position > 1) itlm_list_move(l->context, l, 1, 3);
            notify(l, ITLM_LEFT);
            break;
        case ITLM_FN_RIGHT:
            if (l->position + l->visible_width <= l->total_width) itlm_list_move(l->context, l, 1, 4);
            notify(l, ITLM_RIGHT);
            break;
        case ITLM_FN_LINE_UP: itlm_list_move(l->context, l, 1, 1); notify(l, ITLM_LINE_UP); break;
        case ITLM_FN_LINE_DOWN: itlm_list_move(l->context, l, 1, 2); notify(l, ITLM_LINE_DOWN); break;
        case ITTB_FN_ACCEPT:
        case IFMI_RETURN_NEXT_ITEM: {
            redraw(l);
            bool consumed = false;
            notify(l, ITLM_ACCEPT, &consumed);
            // Accept has no effect of the list's own, so the key counts as handled only if the
            // owner says so.
            if (consumed) event->word[7] = 1;
            return consumed ? 1 : 0;
        }
        default: return 0;
        }
        event->word[7] = 1;
        return 1;
    }
    case UIEV_BUTTON_DOWN: {
        ut_context *tk = tk_of(l);
        const int32_t clicks = int32_t(event->word[5]);
        // Only the first click takes the focus; the second click of a double click comes with the
        // focus already set.
        if (clicks <= 1) uifst(tk, l->content);
        const int32_t y = int16_t(event->word[3]);
        if (y < l->title_rows * l->row_height || y >= l->visible_height) return 1;
        // With row height 16, one title row and top row 21, a click at y 70 gives 4 + 21 - 1 = 24.
        // Clicks on the title were turned away above.
        const int32_t row = y / l->row_height + l->top_row - l->title_rows;
        if (row > l->row_count || row < 1) return 1;
        // A click on a row that cannot be selected, or one the owner refuses, leaves the current
        // row alone but is still reported below. The notification then carries the old current
        // row.
        if (row != l->current && row_selectable(l, row) && (!l->may_move || l->may_move(l->client_data))) {
            l->current = row;
            redraw(l);
        }
        notify(l, clicks <= 1 ? ITLM_CLICK : ITLM_DOUBLE_CLICK);
        return 1;
    }
    default: return 0;
    }
}

// Scrolls the view and leaves the current row where it is, even out of sight. A smooth list does
// not handle the event here.
int vbar_proc(ut_context *, ui_event *event, void *data)
{
    auto *l = static_cast<itlm_list_view *>(data);
    if (uint32_t(event->word[0]) != UIEV_SCROLL || l->smooth) return 0;
    const int32_t reason = int32_t(event->word[7]);
    const int32_t k = scale_of(l), f = std::max(rows_that_fit(l), 1);
    int32_t top = l->top_row;
    const int32_t last = last_page_top(l);
    switch (reason) {
    case UISB_PAGE_FORWARD: top += f; break;
    case UISB_PAGE_BACK: top -= f; break;
    case UISB_LINE_FORWARD: top += 1; break;
    case UISB_LINE_BACK: top -= 1; break;
    default: {
        // The thumb at the bar's end shows the last page, whatever rows the blocks leave over.
        ui_scrollbar_attrs a{};
        a.mask = UISBA_THUMBSIZE | UISBA_RANGE;
        uisbg(tk_of(l), l->vbar, &a);
        const int32_t value = int16_t(event->word[5]);
        // The reverse of (top - 1) / k: with k 4, value 10 gives top row 41. Rows between two
        // units are reached with the line moves.
        top = value >= a.maximum - int32_t(a.thumbsize) ? last : k * value + 1;
        break;
    }
    }
    // One clamp serves the different reasons, so the cases above may overshoot at either end.
    l->top_row = std::clamp(top, 1, std::max(last, 1));
    sync_vertical_value(l);
    redraw(l);
    return 1;
}

// The horizontal bar: a page or a line to the right or the left, or the position the bar's
// value gives (counted from the right in a right-to-left list).
int hbar_proc(ut_context *, ui_event *event, void *data)
{
    auto *l = static_cast<itlm_list_view *>(data);
    if (uint32_t(event->word[0]) != UIEV_SCROLL || l->smooth) return 0;
    int32_t reason = int32_t(event->word[7]);
    // In a right-to-left list forward and back trade places before the reason is used, so the
    // cases below need to know only one direction.
    if (mirrored(l)) {
        const int32_t swapped[5] = {0, UISB_PAGE_BACK, UISB_PAGE_FORWARD, UISB_LINE_BACK, UISB_LINE_FORWARD};
        if (reason >= 1 && reason <= 4) reason = swapped[reason];
    }
    const int32_t last = std::max(1, l->total_width - l->visible_width + 1);
    const int32_t before = l->position;
    switch (reason) {
    case UISB_PAGE_FORWARD:
        // move_horizontal updates the bar and repaints by itself, hence the direct return.
        if (l->position < l->total_width) move_horizontal(l, 4);
        return 1;
    case UISB_PAGE_BACK:
        if (l->position >= 2) move_horizontal(l, 3);
        return 1;
    case UISB_LINE_FORWARD: l->position = int16_t(std::min(last, l->position + l->char_width)); break;
    case UISB_LINE_BACK: l->position = int16_t(std::max(1, l->position - l->char_width)); break;
    default: {
        const int32_t value = int16_t(event->word[5]);
        const int32_t content = std::max(l->total_width, l->visible_width);
        // The reverse of sync_horizontal: mirrored content of 500 in a view of 200 with value 200
        // gives 500 - 200 - 200 + 1 = 101.
        l->position = int16_t(std::clamp(mirrored(l) ? content - l->visible_width - value + 1 : value + 1, 1, last));
        break;
    }
    }
    itlm_list_set_hpos(l->context, l, l->position);
    sync_horizontal(l);
    if (l->position != before) redraw(l);
    return 1;
}

// Takes over only what the mask names, for creation and for later changes alike. Options that are
// fixed at creation, such as the display bits and the bars, are not handled here.
void apply_attrs(itlm_list_view *l, const itlm_list_attrs *a)
{
    if (a->mask & ITLM_CELL_TEXT)
        l->cell_text = a->cell_text;
    if (a->mask & ITLM_ROW_COUNT)
        l->row_count_fn = a->row_count;
    if (a->mask & ITLM_ROW_SELECTABLE)
        l->selectable = a->row_selectable;
    if (a->mask & ITLM_PREFIX_LENGTH)
        l->prefix_length = a->prefix_length;
    if (a->mask & ITLM_MAY_MOVE)
        l->may_move = a->may_move;
    if (a->mask & ITLM_COLUMNS) {
        // The array is kept by pointer, not copied. The count is taken before the widths are
        // summed, because the sum runs over it; negative widths count as 0.
        l->columns = a->columns;
        if (a->mask & ITLM_COLUMN_COUNT)
            l->column_count = a->column_count;
        l->total_width = 0;
        for (int32_t i = 0; i < l->column_count; ++i) l->total_width = int16_t(l->total_width + std::max(0, l->columns[i].width));
    } else if (a->mask & ITLM_COLUMN_COUNT) {
        l->column_count = a->column_count;
    }
    if (a->mask & ITLM_CLIENT_DATA)
        l->client_data = a->client_data;
}

}  // namespace

// Looks the class up by name first, so a repeated registration gives back the existing class
// instead of creating another.
int32_t itlm_register_list_class(hicgc c, ui_view_class **out, int32_t register_composite)
{
    *out = nullptr;
    ut_context *tk = c->application;
    if (!tk) return 1;
    ui_string name{const_cast<char *>(kClassName), -1, 0};
    if (ui_view_class *known = uivcfd(tk, &name)) {
        *out = known;
        return 0;
    }
    ui_class_attrs a{};
    a.mask = UIVCA_NAME | UIVCA_CREATE | UIVCA_EVENT;
    a.name = name;
    a.create = itlm_list_create_proc;
    a.event = itlm_list_event_proc;
    *out = uivcc(tk, &a);
    if (!*out) return 1;
    c->list_class = *out;
    // The resource loader is taught to make lists as well: it reads the attributes into a record
    // of the given size and creates the view from that.
    if (register_composite) {
        rem_class_registration r{};
        r.mask = REMCR_LOAD_VIEW | REMCR_LOAD_ATTRS | REMCR_SIZE;
        r.load_view = itlm_list_create_from_resource;
        r.load_attrs = itlm_list_read_resource_attrs;
        r.size = int32_t(sizeof(itlm_list_attrs));
        remucss(tk, &name, &r);
    }
    return 0;
}

// Called by the toolkit when a view of the class is made. attrs are the general view attributes
// and data the list's own; either may be null. The order matters: options, then font metrics, then
// sizes, then the views, each step using the one before.
ui_view *itlm_list_create_proc(ut_context *tk, ui_view_class *cls, ui_view *parent, void *attrs, void *data, int)
{
    const auto *view_attrs = static_cast<const ui_view_attrs *>(attrs);
    const auto *list_attrs = static_cast<const itlm_list_attrs *>(data);
    ui_window *window = parent ? uivwgw(tk, parent) : nullptr;
    hicgc c = list_attrs ? list_attrs->context : nullptr;
    if (!window) return nullptr;
    auto *l = new (std::nothrow) itlm_list_view{};
    if (!l) return nullptr;
    l->context = c;
    if (list_attrs) {
        apply_attrs(l, list_attrs);
        if (list_attrs->mask & ITLM_DISPLAY)
            l->display = list_attrs->display;
        if (list_attrs->mask & ITLM_KEY_GROUP)
            l->key_group = list_attrs->key_group;
        if (list_attrs->mask & ITLM_REMAP) {
            std::copy(list_attrs->remap, list_attrs->remap + 6, l->remap);
            l->remapped = true;
        }
        if (list_attrs->mask & ITLM_PREFIX_COLUMN)
            l->prefix_column = list_attrs->prefix_column;
        if (list_attrs->mask & ITLM_FOREGROUND)
            l->foreground = list_attrs->foreground;
        if (list_attrs->mask & ITLM_BACKGROUND)
            l->background = list_attrs->background;
        if (list_attrs->mask & ITLM_PATTERN)
            l->pattern = list_attrs->pattern;
        if (list_attrs->mask & ITLM_SMOOTH)
            l->smooth = list_attrs->smooth != 0;
        // Right to left needs both the attribute and a runtime that runs right to left; otherwise
        // the list keeps its normal direction.
        if ((list_attrs->mask & ITLM_DIRECTION) && list_attrs->direction == 2 && c && c->right_to_left)
            l->direction = 2;
        if (list_attrs->mask & ITLM_TITLES)
            l->title_rows = list_attrs->titles ? 1 : 0;
        if (!character_mode(c))
            l->bars = uint8_t(((list_attrs->mask & ITLM_VERTICAL_BAR) && list_attrs->vertical_bar ? 2 : 0) |
                              ((list_attrs->mask & ITLM_HORIZONTAL_BAR) && list_attrs->horizontal_bar ? 4 : 0));
    }
    if (mirrored(l)) l->display &= uint16_t(~ITLM_SHOW_PREFIX_EMPHASIS);
    // Fonts and metrics: the given font, the view's, else the runtime's list font.
    l->normal_font = list_attrs && (list_attrs->mask & ITLM_FONT) && list_attrs->font ? list_attrs->font
                     : view_attrs && (view_attrs->mask & UIVA_FONT) && view_attrs->font
                         ? static_cast<ui_font *>(view_attrs->font)
                     : c ? static_cast<ui_font *>(c->fonts[0])
                         : nullptr;
    l->given_font = l->normal_font;
    l->emphasis_font = l->normal_font;
    if ((l->display & ITLM_SHOW_PREFIX_EMPHASIS) && l->normal_font) {
        ui_font_request bold{};
        bold.mask = UIFNR_WEIGHT;
        bold.weight = 7;
        // The emphasis font is a heavier version of the list's font. If it cannot be had, the two
        // fonts stay equal and draw_emphasised declines.
        l->bold_font = uifnde(tk, l->normal_font, &bold);
        if (l->bold_font) l->emphasis_font = l->bold_font;
    }
    if (l->normal_font) {
        ui_font_metrics fm{};
        fm.mask = 0xFFF;
        if (uifngm(tk, l->normal_font, &fm) != 0) {
            delete l;
            return nullptr;
        }
        l->row_height = int16_t(fm.height + fm.external_leading);
        // A quarter of the way from the average to the widest character: average 8 and maximum 20
        // give 11.
        l->char_width = int16_t(fm.average_width + (fm.maximum_width - fm.average_width) / 4);
        l->baseline = fm.ascent;
    } else {
        // Without a font the terminal's cell size serves, or 16 by 8 if that is not known. The
        // baseline is then three quarters down: 12 for a height of 16.
        l->row_height = c && c->cell_height > 0 ? c->cell_height : 16;
        l->char_width = c && c->cell_width > 0 ? c->cell_width : 8;
        l->baseline = int16_t(l->row_height * 3 / 4);
    }
    const bool sized = view_attrs && (view_attrs->mask & UIVA_SIZE);
    // A list without a given size gets room for 40 characters and 10 rows, bars included.
    const int16_t width = sized ? view_attrs->width : int16_t(40 * l->char_width);
    const int16_t height = sized ? view_attrs->height : int16_t(10 * l->row_height);
    const int16_t vbar = (l->bars & 2) ? vertical_bar_width(c, l->char_width) : 0;
    const int16_t hbar = (l->bars & 4) ? horizontal_bar_height(c, l->row_height) : 0;
    l->visible_width = int16_t(width - vbar);
    l->visible_height = int16_t(height - hbar);
    // The owner is asked for its count only when there is a context, client data and a function. A
    // list from a resource therefore starts with no rows and current row 0, until its owner sets
    // the attributes.
    l->row_count = c && l->client_data && l->row_count_fn ? l->row_count_fn(c, l->client_data) : 0;
    l->current = l->row_count > 0 ? 1 : 0;

    ui_view_attrs own{};
    if (view_attrs) uivwzCopyAttrSet(tk, &own, view_attrs);
    // The owner's callback stays on the list view: it hears the list's notifications.
    own.mask &= ~uint32_t(UIVA_PARENT);
    own.mask |= UIVA_SIZE;
    own.width = width, own.height = height;
    // The record goes along as the view's instance and comes back in itlm_list_event_proc, which
    // frees it. Until this succeeds, failures have to delete it here.
    l->view = uivrc(tk, cls, l, parent, &own);
    if (!l->view) {
        delete l;
        return nullptr;
    }
    // The content view and the bars inside the list view.
    ui_view_attrs content{};
    content.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_FOCUSABLE | UIVA_MASK2;
    content.callback = content_proc;
    content.user_data = l;
    // In a right-to-left list the vertical bar stands on the left, so the content starts after it.
    content.x = int16_t(mirrored(l) ? vbar : 0);
    content.y = 0;
    content.width = l->visible_width, content.height = l->visible_height;
    content.focusable = 1;
    content.mask2 = UIVA2_MAPPED;
    content.mapped = 1;
    if (l->display & ITLM_SHOW_FOREGROUND) content.mask |= UIVA_FOREGROUND, content.foreground = l->foreground;
    if (l->display & ITLM_SHOW_BACKGROUND) content.mask |= UIVA_BACKGROUND, content.background = l->background;
    l->content = uivwc(tk, uidnvc(), l->view, &content, nullptr);
    if (l->bars & 2) {
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
        v.callback = vbar_proc;
        v.user_data = l;
        v.x = int16_t(mirrored(l) ? 0 : l->visible_width), v.y = 0;
        v.width = vbar, v.height = l->visible_height;
        v.mask2 = UIVA2_MAPPED;
        v.mapped = 1;
        ui_scrollbar_attrs s{};
        s.mask = UISBA_HORIZONTAL;
        s.horizontal = 0;
        l->vbar = uisbc(tk, l->view, &v, &s);
    }
    if (l->bars & 4) {
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
        v.callback = hbar_proc;
        v.user_data = l;
        v.x = int16_t(mirrored(l) ? vbar : 0), v.y = l->visible_height;
        v.width = l->visible_width, v.height = hbar;
        v.mask2 = UIVA2_MAPPED;
        v.mapped = 1;
        ui_scrollbar_attrs s{};
        s.mask = UISBA_HORIZONTAL | UISBA_REVERSEDIR;
        s.horizontal = 1;
        s.reversedir = mirrored(l) ? 1 : 0;
        l->hbar = uisbc(tk, l->view, &v, &s);
    }
    // The bars were made without a range. Theirs is set only now, when the rows, sizes and top row
    // are known.
    reset_vertical_bar(l);
    sync_horizontal(l);
    uivwmt(tk, l->view);
    return l->view;
}

int itlm_list_event_proc(ut_context *tk, ui_view *view, void *instance, ui_event *event)
{
    auto *l = static_cast<itlm_list_view *>(instance);
    if (!l) return uiezCallVWInstance(tk, event, view);
    switch (uint32_t(event->word[0])) {
    case UIEV_DESTROY: {
        // The toolkit finishes its own work on the view before the record goes. After this event,
        // pointers to the list are invalid.
        const int result = uiezCallVWInstance(tk, event, view);
        delete l;
        return result;
    }
    case UIEV_RESIZE: {
        ui_view_attrs a{};
        a.mask = UIVA_POSITION | UIVA_SIZE;
        uivwg(tk, view, &a);
        const ui_rect r{a.x, a.y, a.width, a.height};
        // The view already has its new size, so move is 0 and only the inner views are arranged.
        itlm_list_layout(l->context, l, &r, 0);
        return uiezCallVWInstance(tk, event, view);
    }
    default: return uiezCallVWInstance(tk, event, view);
    }
}

// Fills a list attribute record from the resource's "attrs" node. Only values that are present
// enter the mask, so the defaults of creation stay for the rest; the switches count only when
// true. Returns 1 without touching the record if a node is missing.
int32_t itlm_list_read_resource_attrs(ut_context *tk, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *a = static_cast<itlm_list_attrs *>(record);
    rem_node *node = path && *path ? remnfd(tk, start, path) : start;
    if (!node) return 1;
    rem_node *attrs = remnfd(tk, node, "attrs");
    if (!attrs) return 1;
    *a = itlm_list_attrs{};
    int16_t number = 0;
    uint16_t word = 0;
    int32_t flag = 0;
    if (remngs2(tk, attrs, "rows", &number) == 0)
        a->mask |= ITLM_ROWS, a->rows = number;
    if (remngs2(tk, attrs, "cols", &number) == 0)
        a->mask |= ITLM_COLUMN_COUNT, a->column_count = number;
    if (remnguw(tk, attrs, "bind", &word) == 0)
        a->mask |= ITLM_KEY_GROUP, a->key_group = word;
    if (remnguw(tk, attrs, "fvc", &word) == 0)
        a->mask |= ITLM_PREFIX_COLUMN, a->prefix_column = word;
    if (remngu2(tk, attrs, "disp", &word) == 0)
        a->mask |= ITLM_DISPLAY, a->display = word;
    if (remngbo(tk, attrs, "titles", &flag) == 0 && flag)
        a->mask |= ITLM_TITLES, a->titles = 1;
    if (remngbo(tk, attrs, "vscroll", &flag) == 0 && flag)
        a->mask |= ITLM_VERTICAL_BAR, a->vertical_bar = 1;
    if (remngbo(tk, attrs, "hscroll", &flag) == 0 && flag)
        a->mask |= ITLM_HORIZONTAL_BAR, a->horizontal_bar = 1;
    if (remngbo(tk, attrs, "smoothscroll", &flag) == 0 && flag)
        a->mask |= ITLM_SMOOTH, a->smooth = 1;
    return 0;
}

int32_t itlm_list_create_from_resource(ut_context *tk, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    if (!view) return 1;
    *view = nullptr;
    ui_palette *palette = uiwngp(tk, parent ? uivwgw(tk, parent) : nullptr);
    rem_generic_attrs generic{};
    if (remugla(tk, palette, &generic, start, path) != 0) return 1;
    itlm_list_attrs a{};
    int32_t status = itlm_list_read_resource_attrs(tk, palette, &a, start, path);
    ui_string name{const_cast<char *>(kClassName), -1, 0};
    ui_view_class *cls = uivcfd(tk, &name);
    // The owner gives the list its runtime context and callbacks afterwards.
    if (status == 0 && cls) *view = uivwc(tk, cls, parent, &generic.view, &a);
    // The general attributes are released only after the view has been made from them, and also
    // when reading the list's attributes failed.
    remugfr(tk, &generic.view);
    return status == 0 && *view ? 0 : 1;
}

// Starts the list afresh: back to the top left, the rows counted again, the bars set anew. A null
// client_data keeps the present one. Owners call this after their data has changed.
int32_t itlm_list_reset(hicgc, itlm_list_view *l, void *client_data, int32_t row)
{
    if (!l) return 1;
    if (client_data) l->client_data = client_data;
    l->top_row = 1;
    l->first_column = 1;
    l->column_offset = 0;
    l->position = 1;
    // Without a count function or client data the present number stays; itlm_list_set_attrs relies
    // on this for a given number of rows.
    l->row_count = l->row_count_fn && l->client_data ? l->row_count_fn(l->context, l->client_data) : l->row_count;
    l->current = 0;
    if (row > 0 && row <= l->row_count) {
        l->current = row;
        // The wanted row is put at the top unless that would run past the last page: with 100 rows
        // and 10 that fit, row 50 gives top row 50, but row 95 gives 91.
        if (!all_fit(l) && row > rows_that_fit(l)) l->top_row = std::min(row, last_page_top(l));
    } else {
        // Without a valid wanted row the first selectable one becomes current. If there is none,
        // the current row stays 0.
        for (int32_t r = 1; r <= l->row_count; ++r)
            if (row_selectable(l, r)) {
                l->current = r;
                break;
            }
    }
    reset_vertical_bar(l);
    sync_horizontal(l);
    redraw(l);
    return 0;
}

int32_t itlm_list_set_attrs(hicgc c, itlm_list_view *l, const itlm_list_attrs *a)
{
    if (!l || !a) return 1;
    // A list made from a resource gets its context here. A context once set is not replaced.
    if (!l->context) l->context = c;
    apply_attrs(l, a);
    if (a->mask & ITLM_CLIENT_DATA) itlm_list_reset(c, l, nullptr, 0);
    if (a->mask & ITLM_COLUMNS) sync_horizontal(l);
    if (a->mask & ITLM_ROWS) {
        // A given number of rows stands until the owner's count is asked again.
        const itlm_row_count_fn counting = l->row_count_fn;
        // The count function is taken out during the reset, which would otherwise ask it and
        // overwrite the given number.
        l->row_count_fn = nullptr;
        l->row_count = a->rows;
        itlm_list_reset(c, l, nullptr, 0);
        l->row_count_fn = counting;
    }
    // Smooth scrolling can be switched on later but not off again.
    if ((a->mask & ITLM_SMOOTH) && a->smooth) l->smooth = true;
    return 0;
}

// Sets the row as told: it does not ask whether the row is selectable or whether the owner allows
// the move, and it sends no notification.
int32_t itlm_list_set_current(hicgc, itlm_list_view *l, int32_t row)
{
    if (!l || row < 1 || row > l->row_count) return 1;
    l->current = row;
    const int32_t visible = std::max(rows_that_fit(l), 1);
    const bool shown = row >= l->top_row && row < l->top_row + visible;
    // The top row moves as needed. With 100 rows and 10 visible, row 95 out of view gives 91, row
    // 5 gives 1 even if it was already shown, and row 50 out of view gives 50.
    if (all_fit(l)) l->top_row = 1;
    else if (!shown && row >= last_page_top(l)) l->top_row = last_page_top(l);
    else if (row <= visible) l->top_row = 1;
    else if (!shown) l->top_row = row;
    sync_vertical_value(l);
    redraw(l);
    return 0;
}

// Directions are 1 up, 2 down, 3 left and 4 right; others return 1. The count matters only for up
// and down, where anything below 1 is taken as 1.
int32_t itlm_list_move(hicgc, itlm_list_view *l, int32_t count, int32_t direction)
{
    if (!l) return 1;
    if (direction == 1 || direction == 2) return move_vertical(l, std::max(count, 1), direction);
    if (direction == 3 || direction == 4) return move_horizontal(l, direction);
    return 1;
}

int32_t itlm_list_current_row(hicgc, const itlm_list_view *l) { return l ? l->current : 0; }
void *itlm_list_client_data(hicgc, const itlm_list_view *l) { return l ? l->client_data : nullptr; }
int32_t itlm_list_has_focus(hicgc, const itlm_list_view *l) { return l && l->has_focus ? 1 : 0; }
int32_t itlm_list_focus(hicgc c, itlm_list_view *l) { return l && l->content ? uifst(c->application, l->content) : 1; }

// Fits the content view and bars into the rectangle, then brings the scroll state back into range.
// move also places the list view itself; a resize event passes 0 because that has happened
// already.
int32_t itlm_list_layout(hicgc c, itlm_list_view *l, const ui_rect *r, int32_t move)
{
    if (!l || !r) return 1;
    ut_context *tk = c->application;
    const int16_t vbar = (l->bars & 2) ? vertical_bar_width(c, l->char_width) : 0;
    const int16_t hbar = (l->bars & 4) ? horizontal_bar_height(c, l->row_height) : 0;
    l->visible_width = int16_t(r->width - vbar);
    l->visible_height = int16_t(r->height - hbar);
    l->total_width = 0;
    // Summed again because the owner may have changed widths in the array it shares with the list.
    for (int32_t i = 0; i < l->column_count; ++i) l->total_width = int16_t(l->total_width + std::max(0, l->columns[i].width));
    if (move) {
        ui_view_attrs a{};
        a.mask = UIVA_POSITION | UIVA_SIZE;
        a.x = r->x, a.y = r->y, a.width = r->width, a.height = r->height;
        uivws(tk, l->view, &a);
    }
    ui_view_attrs content{};
    content.mask = UIVA_POSITION | UIVA_SIZE;
    content.x = int16_t(mirrored(l) ? vbar : 0);
    content.width = l->visible_width, content.height = l->visible_height;
    if (l->content) uivws(tk, l->content, &content);
    if (l->vbar) {
        ui_view_attrs v{};
        v.mask = UIVA_POSITION | UIVA_SIZE;
        v.x = int16_t(mirrored(l) ? 0 : l->visible_width);
        v.width = vbar, v.height = l->visible_height;
        uivws(tk, l->vbar, &v);
    }
    if (l->hbar) {
        ui_view_attrs v{};
        v.mask = UIVA_POSITION | UIVA_SIZE;
        v.x = int16_t(mirrored(l) ? vbar : 0), v.y = l->visible_height;
        v.width = l->visible_width, v.height = hbar;
        uivws(tk, l->hbar, &v);
    }
    if (l->total_width > l->visible_width) {
        // A wider view allows less scrolling: with content 500 and the visible width going from
        // 200 to 300, position 301 comes back to 201.
        l->position = int16_t(std::min<int32_t>(l->position, l->total_width - l->visible_width + 1));
        itlm_list_set_hpos(c, l, l->position);
    } else {
        l->position = 1, l->first_column = 1, l->column_offset = 0;
    }
    sync_horizontal(l);
    if (!all_fit(l)) l->top_row = std::min(l->top_row, last_page_top(l));
    else l->top_row = 1;
    // After the top row has been corrected, since the thumb is set from it and the page from the
    // new height.
    reset_vertical_bar(l);
    if (mirrored(l)) l->column_offset = 0, l->first_column = 1;
    redraw(l);
    return 0;
}

// Turns a pixel position, counted from 1, into the first column and its hidden part. With widths
// 100 and 80, position 121 falls in column 2: the sum is 180, and the offset 80 + 121 - 180 - 1 =
// 20. A position beyond the last column changes nothing.
int32_t itlm_list_set_hpos(hicgc, itlm_list_view *l, int32_t position)
{
    if (!l) return 1;
    int32_t sum = 0;
    for (int32_t col = 1; col <= l->column_count; ++col) {
        sum += std::max(0, l->columns[col - 1].width);
        if (sum >= position) {
            l->first_column = col;
            l->column_offset = int16_t(std::max(0, l->columns[col - 1].width + position - sum - 1));
            return 0;
        }
    }
    return 0;
}

// Stores the position and moves the bar, without a repaint. The vertical position is a top row,
// the horizontal one a pixel position whose column and offset itlm_list_set_hpos works out
// separately.
int32_t itlm_list_sync_scrollbars(hicgc, itlm_list_view *l, int32_t position, int32_t vertical)
{
    if (!l) return 1;
    if (vertical) {
        l->top_row = std::max(1, position);
        sync_vertical_value(l);
    } else {
        l->position = int16_t(std::max(1, position));
        sync_horizontal(l);
    }
    return 0;
}

// The area without the bars, relative to the list view. Returns 1, leaving out untouched, when
// there is no content view.
int32_t itlm_list_content_rect(ut_context *tk, const itlm_list_view *l, ui_rect *out)
{
    if (!l || !l->content) return 1;
    ui_view_attrs a{};
    a.mask = UIVA_POSITION | UIVA_SIZE;
    uivwg(tk, l->content, &a);
    *out = ui_rect{a.x, a.y, a.width, a.height};
    return 0;
}

// Repaints just the band of the current row, and only in a smooth list; for others it does nothing
// and still returns 0.
int32_t itlm_list_redraw_current(hicgc c, itlm_list_view *l)
{
    if (!l || !l->smooth || !l->content) return 0;
    const ui_rect band{0, int16_t((l->current - l->top_row + l->title_rows) * l->row_height), l->visible_width,
                       l->row_height};
    uivwad(c->application, l->content, &band);
    return 0;
}

int32_t itlm_list_place_cursor(hicgc, itlm_list_view *l)
{
    if (!l) return 1;
    place_cursor(l);
    return 0;
}

// Like place_cursor, but the column is given in characters by the caller. Outside character mode
// it does nothing.
int32_t itlm_list_set_cursor(hicgc c, itlm_list_view *l, int32_t position)
{
    if (!l || !character_mode(c)) return 0;
    ui_point at{int16_t(position * l->char_width), int16_t((l->current + l->title_rows - l->top_row) * l->row_height + l->baseline)};
    uivwcs(c->application, l->content, &at);
    return 0;
}

// Destroys the view only. The record is freed by itlm_list_event_proc when the destroy event
// arrives, so l must not be used after a successful call.
int32_t itlm_list_destroy(hicgc c, itlm_list_view *l)
{
    if (!l || !l->view) return 1;
    return uivwd(c->application, l->view) != 0 ? 1 : 0;
}

itlm_list_view *itlm_list_of(ui_view *view)
{
    if (!view) return nullptr;
    ut_context *tk = uivwgcn(view);
    ui_string name{const_cast<char *>(kClassName), -1, 0};
    ui_view_class *cls = tk ? uivcfd(tk, &name) : nullptr;
    // The instance of a view of another class would be some other structure, so the class is
    // compared before the cast.
    if (!cls || uivwgc(tk, view) != cls) return nullptr;
    return static_cast<itlm_list_view *>(uivrgi(view));
}

ui_view *itlm_list_vertical_bar(const itlm_list_view *l) { return l ? l->vbar : nullptr; }

// The step of a page move by key: 200 high with rows of 16 and a title gives 12 - 1 - 1 = 10, one
// less than the rows that fit. A null list gives 1.
int32_t itlm_list_page_rows(const itlm_list_view *l)
{
    return l ? std::max(1, l->visible_height / std::max<int16_t>(l->row_height, 1) - l->title_rows - 1) : 1;
}

void itlm_list_forget_owner(hicgc c, itlm_list_view *l)
{
    if (!l) return;
    itlm_list_attrs none{};
    // With these bits set and the values zero, itlm_list_set_attrs clears the callbacks and
    // columns and resets to no rows. The column count has to be named with the columns, or the
    // widths would be summed over a null array.
    none.mask = ITLM_CELL_TEXT | ITLM_ROW_COUNT | ITLM_ROW_SELECTABLE | ITLM_PREFIX_LENGTH | ITLM_COLUMNS | ITLM_ROWS |
                ITLM_COLUMN_COUNT | ITLM_MAY_MOVE;
    itlm_list_set_attrs(c, l, &none);
}
