// The table ("table"): a grid of text cells under column titles, edited through one text field
// per column laid over the current row. Rows grow in place and keep their storage, so a row
// count that shrinks and grows again shows the old cells; what the user types reaches the cells
// at the next commit; only the exposed rows are drawn.
#include <algorithm>
#include <cstring>
#include <new>

#include "table_internal.h"

namespace {

// Goes from a view to its state through uivrgi, with null in giving null out; the entry points
// below test the result before they use it.
uctb_table *table_of(ui_view *view)
{
    return view ? static_cast<uctb_table *>(uivrgi(view)) : nullptr;
}

// Two text margins, the title line and one grid line: with vmargin 2, vgrid 1 and line_height 14
// that is 19. layout, make_children and size_query share this value, so the cell area starts right
// below the line that draw_table draws.
int16_t header_height(const uctb_table *t)
{
    return int16_t(2 * t->vmargin + t->vgrid + t->line_height);
}

// Distance from the left edge of one column to that of the next: width 80, hmargin 3 and vgrid 1
// give 87. The fields, the cell texts and the mouse hit test all step by it, so a change here
// moves them together; column_lines and size_query add up the same terms themselves.
int32_t pitch(const uctb_table *t, uint32_t column)
{
    return t->columns[column].width + 2 * t->hmargin + t->vgrid;
}

// Reserves the widest glyph for each counted character of the title: 5 characters at widest 10
// give 50. A column without a title gets room for 16 characters, here 160.
int16_t default_width(const uctb_table *t, const uctb_column_state &c)
{
    return int16_t((c.title.length > 0 ? c.title.length : 16) * t->widest);
}

// Sends the owner a table event with the code, the table view, the row and the column in words 0
// to 3. Row and column pass through intptr_t so that -1 keeps its sign in the unsigned word.
void notify(ut_context *ctx, uctb_table *t, uint32_t code, int32_t row, int32_t column = 0)
{
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(t->view);
    e.word[2] = uintptr_t(intptr_t(row));
    e.word[3] = uintptr_t(intptr_t(column));
    uivrce(ctx, t->view, &e);
}

// The rectangle holds 16-bit values, so the extents are capped at 0x7FFF; a height of 40000 would
// otherwise turn negative.
void damage(ut_context *ctx, ui_view *view, int32_t x, int32_t y, int32_t w, int32_t h)
{
    ui_rect r{int16_t(x), int16_t(y), int16_t(std::min(w, 0x7FFF)), int16_t(std::min(h, 0x7FFF))};
    uivwad(ctx, view, &r);
}

// Marks the cell area from a row down to the end of the canvas for painting.
void damage_from(ut_context *ctx, uctb_table *t, int32_t row)
{
    if (!t->area)
        return;
    // The height computed from this start runs one area height past the last row, so space freed
    // by deleted rows is repainted as well. With 10 rows of 20, row 4 and an area of 100, y is 80
    // and the height 200 - 80 + 100 = 220.
    const int32_t y = std::max(row, 0) * t->row_height;
    damage(ctx, t->area, 0, y, std::max<int32_t>(t->area_width, 1),
           std::max<int32_t>(int32_t(t->row_count) * t->row_height - y + t->area_height, t->row_height));
}

// Rows of the table up to the given count: the row table is reallocated to exactly that many
// entries and each new row comes zero-filled. On failure the capacity stays at the rows made.
int32_t grow(ut_context *ctx, uctb_table *t, uint32_t count)
{
    if (count <= t->row_capacity)
        return 0;
    // Only the table of row pointers is reallocated, not the rows, so a row address such as
    // edit_row stays valid when the table grows.
    void *table = t->rows ? uiapcrl(ctx, t->rows, count * sizeof(ui_string *)) : uiapcal(ctx, count * sizeof(ui_string *));
    if (!table)
        return 13;
    t->rows = static_cast<ui_string **>(table);
    while (t->row_capacity < count) {
        // At least one cell is requested, so a column count of zero still yields a real
        // allocation.
        auto *row = static_cast<ui_string *>(uiapcal(ctx, std::max<uint32_t>(t->column_count, 1) * sizeof(ui_string)));
        if (!row)
            return 13;
        // The capacity rises only once the row is stored, so after a failure it still counts
        // exactly the rows that free_state has to release.
        t->rows[t->row_capacity++] = row;
    }
    return 0;
}

// Frees the texts but keeps the row array itself, which can then take new cells.
void clear_cells(ut_context *ctx, const uctb_table *t, ui_string *row)
{
    for (uint32_t c = 0; c < t->column_count; ++c)
        ucstrclear(ctx, &row[c]);
}

// Moves what the user typed into the cells of the edit row; the first failure stops it, and
// the columns already done stay done.
int32_t commit(ut_context *ctx, uctb_table *t)
{
    // Without an edit row the fields belong to no cells. Callers that replace or shift rows set
    // edit_row to null for this reason: the commit inside their next move_fields then writes
    // nothing.
    if (!t->edit_row)
        return 0;
    for (uint32_t c = 0; c < t->column_count; ++c) {
        uctb_column_state &col = t->columns[c];
        if (!col.changed)
            continue;
        ui_field_attrs f{};
        // Bit 0x20 selects the text value of the field, the same bit that set_field_text uses to
        // write it.
        f.mask = 0x20;
        if (int status = uifig(ctx, col.field, &f))
            return status;
        // ucstrcopy overwrites the text pointer without freeing it, so the old text has to go
        // first.
        ucstrclear(ctx, &t->edit_row[c]);
        const int32_t status = ucstrcopy(ctx, &t->edit_row[c], &f.value);
        // The fetched record is released before the status is tested, so the failing path releases
        // it too.
        uifif(ctx, &f);
        if (status)
            return status;
        // The flag falls only after a successful copy; a column whose copy failed is tried again
        // at the next commit while its row is still the edit row.
        col.changed = 0;
    }
    return 0;
}

// Writes text and cursor in one call. A cell with a null text is passed as a non-null pointer with
// length 0, so an empty cell also replaces what the field showed for the previous row.
void set_field_text(ut_context *ctx, ui_view *field, const ui_string &text, int32_t cursor)
{
    ui_field_attrs f{};
    f.mask = 0x20 | 0x4;
    f.value = ui_string{text.text ? text.text : const_cast<char *>(""), text.text ? text.length : 0, text.charset};
    f.cursorpos = cursor;
    uifis(ctx, field, &f);
}

}  // namespace

// Sends the rows and the top row to the attached scroll bars.
void uctbzUpdateBars(ut_context *ctx, uctb_table *t)
{
    if (ui_view *bar = t->vertical_bar) {
        ui_scroll_range r{};
        r.mask = 0x1F;
        r.thumbsize = r.page = int16_t(t->visible_rows);
        r.line = 1;
        // When all rows fit, the range is made as long as the thumb: 4 rows with 10 visible give
        // maximum 10, thumb 10 and value 0, on a disabled bar. With 30 rows the maximum is 30 and
        // the value follows top_row.
        const bool scrolls = int32_t(t->row_count) > t->visible_rows;
        r.maximum = int16_t(scrolls ? std::min<uint32_t>(t->row_count, 0x7FFF) : uint32_t(t->visible_rows));
        r.value = int16_t(scrolls ? t->top_row : 0);
        // Keeps the thumb inside the range: top row 25 with thumb 10 and maximum 30 would end at
        // 35, so the value becomes 20.
        if (r.value + r.thumbsize > r.maximum)
            r.value = int16_t(r.maximum - r.thumbsize);
        ui_view_attrs enabled{};
        enabled.mask = UIVA_ENABLED;
        enabled.enabled = scrolls;
        uivws(ctx, bar, &enabled);
        uivwsrs(ctx, bar, &r);
        uivwsrn(ctx, bar);
    }
    if (ui_view *bar = t->horizontal_bar) {
        // the table fits its columns or lets them run past its right edge; it never scrolls
        // sideways, so its bar stays still and disabled
        ui_scroll_range r{};
        r.mask = 0x1F;
        r.thumbsize = r.line = r.page = 1;
        r.maximum = 1;
        ui_view_attrs enabled{};
        enabled.mask = UIVA_ENABLED;
        uivws(ctx, bar, &enabled);
        uivwsrs(ctx, bar, &r);
        uivwsrn(ctx, bar);
    }
}

namespace {

// Scrolls by the smallest step that shows the current row. With top row 3 and 5 visible rows, rows
// 3 to 7 show; current row 12 moves the top to 12 - 5 + 1 = 8, while current row 2 moves it to 2.
// A table that fits entirely goes back to top row 0.
void make_current_visible(ut_context *ctx, uctb_table *t)
{
    if (t->visible_rows == 0 || int32_t(t->row_count) <= t->visible_rows) {
        t->top_row = 0;
    } else if (t->current_row != -1) {
        if (t->current_row < t->top_row)
            t->top_row = t->current_row;
        else if (t->current_row >= t->top_row + t->visible_rows)
            t->top_row = t->current_row - t->visible_rows + 1;
    }
    if (!t->area)
        return;
    // The scroll position is read first and then only its vertical part is replaced, so the
    // horizontal part is written back as it was.
    ui_view_attrs g{};
    g.mask = UIVA_SCROLL;
    uivwg(ctx, t->area, &g);
    // The offset is negative because the canvas moves up as the top row grows: top row 8 with rows
    // of 20 gives -160.
    g.scroll_y = int16_t(-(t->top_row * t->row_height));
    // The bars are updated only when the area took the new offset.
    if (uivws(ctx, t->area, &g) == 0)
        uctbzUpdateBars(ctx, t);
}

// Has to follow each change of row_count, row_height or area_width, since the canvas is derived
// from them. It ends by bringing the current row into view, which also updates the bars.
void resize_canvas(ut_context *ctx, uctb_table *t)
{
    if (!t->area)
        return;
    ui_drawn_attrs d{};
    d.mask = 0x10;
    d.canvaswd = t->area_width;
    // The grid line under the last row is left out: 10 rows of 20 with hgrid 1 give 199. The
    // result is capped at the 16-bit limit, and an empty table has height 0.
    d.canvasht = int16_t(t->row_count ? std::min<int32_t>(int32_t(t->row_count) * t->row_height - t->hgrid, 0x7FFF) : 0);
    uidns(ctx, t->area, &d);
    make_current_visible(ctx, t);
}

// The edit fields are children of the cell area, so the parent of the focused view tells whether
// the user is in one of them.
bool focus_in_fields(ut_context *ctx, uctb_table *t)
{
    ui_window *window = uivwgw(ctx, t->view);
    ui_view *focus = window ? uifso(ctx, window) : nullptr;
    return focus && t->area && uivwgp(ctx, focus) == t->area;
}

// Lays the edit fields over a row (clamped to the last row; -1 hides them).
int32_t move_fields(ut_context *ctx, uctb_table *t, int32_t row, bool focus)
{
    // The commit comes before current_row and edit_row change, because the fields still hold the
    // text of the old row. If it fails, the fields stay where they are and the caller gets the
    // status.
    if (int32_t status = commit(ctx, t))
        return status;
    // In an empty table this clamp yields -1, which leads to the hidden state without a special
    // case.
    if (row >= int32_t(t->row_count))
        row = int32_t(t->row_count) - 1;
    // The focus is looked up before the loop takes the fields off the view, so a user who was
    // typing in one of them gets the focus back after the move.
    focus = focus || focus_in_fields(ctx, t);
    t->current_row = row;
    t->edit_row = row >= 0 ? t->rows[row] : nullptr;
    // Row 3 with rows of 20, vmargin 2 and field_offset 1 gives y = 61. For row -1 the value is
    // computed but not used, since fields are placed only when row is 0 or more.
    const int16_t y = int16_t(row * t->row_height + t->vmargin - t->field_offset);
    int32_t x = t->hmargin - t->field_offset;
    for (uint32_t c = 0; c < t->column_count; ++c) {
        ui_view *field = t->columns[c].field;
        if (!field)
            continue;
        uivwun(ctx, field);
        if (row >= 0) {
            ui_view_attrs place{};
            place.mask = UIVA_POSITION;
            place.x = int16_t(x);
            place.y = y;
            uivws(ctx, field, &place);
            set_field_text(ctx, field, t->edit_row[c], 0);
            uivwmp(ctx, field);
        }
        x += pitch(t, c);
    }
    if (focus && t->column_count) {
        // current_column is -1 while no column is editable; the first column then stands in, so
        // the index stays valid.
        const uint32_t c = t->current_column < 0 ? 0 : uint32_t(t->current_column);
        if (ui_view *field = t->columns[c].field) {
            uifst(ctx, field);
            if (row >= 0) {
                // Selects the whole text of the cell, from 0 to its length.
                ui_field_attrs f{};
                f.mask = 0x40;
                f.fselect = 0;
                f.lselect = t->edit_row[c].length;
                uifis(ctx, field, &f);
            }
        }
    }
    make_current_visible(ctx, t);
    return 0;
}

// Computes the column widths, then the area and its visible rows, then the canvas, and last places
// the titles and fields. The order matters: resize_canvas reads area_width and visible_rows, and
// the placing needs the final widths. A failing call ends it early, with the earlier steps kept.
void layout(ut_context *ctx, uctb_table *t)
{
    ui_view_attrs g{};
    g.mask = UIVA_INNER_SIZE;
    if (uivwg(ctx, t->view, &g) != 0)
        return;
    const int32_t w = g.inner_width, h = g.inner_height, n = int32_t(t->column_count);
    int32_t total = 0;
    for (uint32_t c = 0; c < t->column_count; ++c) {
        uctb_column_state &col = t->columns[c];
        // The widths start again from the given or default value at each layout, so fitting does
        // not build on widths that an earlier fit had already scaled.
        col.width = col.given ? int16_t(col.given) : default_width(t, col);
        total += col.width;
    }
    if (t->fitcols && total > 0) {
        // What remains for the text once the lines between columns and both margins of each column
        // are taken off. Two columns in 163 with hmargin 3 and vgrid 1 leave 163 - 1 - 12 = 150.
        const int32_t avail = w - (n - 1) * t->vgrid - 2 * n * t->hmargin;
        int32_t sum = 0;
        for (uint32_t c = 0; c < t->column_count; ++c) {
            uctb_column_state &col = t->columns[c];
            // Scales each column by its share, in 64 bits so that the product cannot overflow:
            // widths 100 and 200 with 150 available become 50 and 100. A share that rounds to zero
            // is replaced by one widest glyph.
            const int32_t fitted = int32_t(int64_t(col.width) * avail / total);
            col.width = int16_t(fitted ? fitted : t->widest);
            sum += col.width;
        }
        // The first column takes the rounding difference: three columns of 100 fitted into 200
        // become 66 each, 198 in all, so the first ends at 68.
        t->columns[0].width = int16_t(t->columns[0].width + avail - sum);
    }
    const int16_t header = header_height(t);
    t->area_width = int16_t(w);
    t->area_height = int16_t(std::max(h - header, 0));
    // The last visible row does not need its grid line, hence the added hgrid: an area of 99 with
    // hgrid 1 and rows of 20 shows 5 rows, not 4.
    t->visible_rows = (t->area_height + t->hgrid) / t->row_height;
    if (t->area) {
        ui_view_attrs size{};
        size.mask = UIVA_INNER_SIZE;
        size.inner_width = uint16_t(t->area_width);
        size.inner_height = uint16_t(t->area_height);
        if (uivws(ctx, t->area, &size) != 0)
            return;
    }
    resize_canvas(ctx, t);
    int32_t x = t->hmargin;
    for (uint32_t c = 0; c < t->column_count; ++c) {
        uctb_column_state &col = t->columns[c];
        ui_view_attrs place{};
        place.mask = UIVA_POSITION | UIVA_SIZE;
        place.x = int16_t(x);
        place.y = 0;
        place.width = col.width;
        place.height = int16_t(2 * t->vmargin + t->line_height);
        if (col.label && uivws(ctx, col.label, &place) != 0)
            return;
        if (col.field) {
            // Position and size are read first, so that only x and width change and the field
            // keeps the row it lies on.
            ui_view_attrs now{};
            now.mask = UIVA_POSITION | UIVA_SIZE;
            if (uivwg(ctx, col.field, &now) != 0)
                return;
            now.x = int16_t(x - t->field_offset);
            now.width = col.width;
            if (uivws(ctx, col.field, &now) != 0)
                return;
        }
        x += pitch(t, c);
    }
}

// layout may return before it reaches the bars, so they are updated here in any case, after both
// views are marked for painting.
void relayout(ut_context *ctx, uctb_table *t)
{
    layout(ctx, t);
    uivwad(ctx, t->view, nullptr);
    if (t->area)
        uivwad(ctx, t->area, nullptr);
    uctbzUpdateBars(ctx, t);
}

// Answers 0 and 1 hold the widest column and five rows; answers 2 and 3 hold all columns and all
// rows, though no fewer than five. With rows of 20, hgrid 1 and a header of 19, five rows need 100
// - 1 + 19 = 118. The widths must be set before the call.
void size_query(const uctb_table *t, ui_size_request *q)
{
    int32_t widest = 0, preferred = 0;
    for (uint32_t c = 0; c < t->column_count; ++c) {
        widest = std::max<int32_t>(widest, t->columns[c].width);
        preferred += t->columns[c].width + 2 * t->hmargin + t->vgrid;
    }
    const int16_t header = header_height(t);
    q->answer[0] = int16_t(widest + 2 * t->hmargin);
    q->answer[1] = int16_t(5 * t->row_height - t->hgrid + header);
    q->answer[2] = int16_t(preferred - t->vgrid);
    q->answer[3] = int16_t(std::min<int32_t>(std::max<int32_t>(5, int32_t(t->row_count)) * t->row_height - t->hgrid + header, 0x7FFF));
}

// The far ends are capped at 0x7FFF, so a line longer than 16-bit coordinates allow does not wrap
// round to a negative end.
void separator(ut_context *ctx, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t width, int32_t style)
{
    ui_separator s{};
    s.mask = 0x7;
    s.x1 = int16_t(x1);
    s.y1 = int16_t(y1);
    s.x2 = int16_t(std::min(x2, 0x7FFF));
    s.y2 = int16_t(std::min(y2, 0x7FFF));
    s.line_width = width;
    s.style = style;
    uiosp(ctx, &s);
}

// The column separators, x from half a grid line on: the right end of the last one.
int32_t column_lines(ut_context *ctx, const uctb_table *t, int32_t y1, int32_t y2)
{
    // Half a grid line centres each stroke in the space that pitch reserves for it. Widths 50 and
    // 70 with hmargin 3 and vgrid 1 put lines at 56 and 133, and the return value is 134.
    int32_t x = t->vgrid / 2;
    for (uint32_t c = 0; c < t->column_count; ++c) {
        x += t->columns[c].width + 2 * t->hmargin;
        separator(ctx, x, y1, x, y2, t->vgrid, t->separator_style);
        x += t->vgrid;
    }
    return x;
}

// Paints the table view itself: column lines over its full height and one line under the titles.
// The cells are painted by draw_cells in the area view.
void draw_table(ut_context *ctx, uctb_table *t)
{
    ui_view_attrs g{};
    g.mask = UIVA_INNER_SIZE;
    uivwg(ctx, t->view, &g);
    column_lines(ctx, t, 0, g.inner_height);
    const int32_t y = t->vgrid / 2 + 2 * t->vmargin + t->line_height;
    separator(ctx, 0, y, g.inner_width, y, t->vgrid, t->separator_style);
}

void draw_cells(ut_context *ctx, uctb_table *t, const ui_rect &exposed)
{
    // The exposed part is in canvas coordinates, so dividing by the row height gives a row index
    // directly, without adding top_row.
    const int32_t first = std::max<int32_t>(exposed.y, 0) / t->row_height;
    const int32_t count = exposed.height / t->row_height + 1;
    // the separators run the canvas's height; only their exposed part can show
    const int32_t bottom = int32_t(t->row_count) * t->row_height + t->area_height;
    const int32_t end_x = column_lines(ctx, t, std::clamp<int32_t>(exposed.y, 0, bottom),
                                       std::clamp<int32_t>(exposed.y + exposed.height, 0, bottom));
    // Below the last row there is nothing but the column separators, which are already drawn at
    // this point.
    if (first >= int32_t(t->row_count))
        return;
    const int32_t n = std::min(int32_t(t->row_count) - first, count);
    if (t->hgrid) {
        // Centre of the line at the bottom of the first exposed row: for row 0 with rows of 20 and
        // hgrid 1 it is 19. For the last row it falls just past the canvas height set by
        // resize_canvas.
        int32_t y = (first + 1) * t->row_height + t->hgrid / 2 - t->hgrid;
        for (int32_t i = 0; i < n; ++i, y += t->row_height)
            separator(ctx, 0, y, t->area_width + end_x, y, t->hgrid, t->separator_style);
    }
    // The current clip is saved so that it can be put back after a cell has narrowed it.
    int16_t saved[4];
    uigrgc(ctx, saved);
    bool clipped = false;
    uigrsn(ctx, t->cell_font);
    for (int32_t r = first; r < first + n; ++r) {
        const ui_string *row = t->rows[r];
        int32_t cx = t->hmargin;
        for (uint32_t c = 0; c < t->column_count; ++c) {
            const uctb_column_state &col = t->columns[c];
            const int32_t top = r * t->row_height + t->vmargin;
            // The cell is intersected with the exposed part; cells with an empty intersection or
            // no text are skipped, but cx still advances past them.
            const int32_t left = std::max<int32_t>(cx, exposed.x), right = std::min<int32_t>(cx + col.width, exposed.x + exposed.width);
            const int32_t upper = std::max<int32_t>(top, exposed.y), lower = std::min<int32_t>(top + 2 * t->line_height, exposed.y + exposed.height);
            if (right > left && lower > upper && row[c].length > 0) {
                const int32_t width = uitxma(ctx, row[c].text, row[c].length, t->cell_font, 0, 1);
                int32_t x = cx;
                // Alignment 2 is right, 0 is centred and other values stay left. In a column of
                // 100 starting at 3, a text of 40 begins at 63, 33 or 3. A text wider than its
                // column can start before cx, which the test for a whole cell catches.
                if (t->alignment_supported && col.alignment == 2)
                    x = cx + col.width - width;
                else if (t->alignment_supported && col.alignment == 0)
                    x = cx + (col.width - width) / 2;
                // a text inside its cell, in a cell inside the exposed part, needs no clip of
                // its own: the exposure's clip already holds it
                const bool whole = x >= cx && x + width <= cx + col.width && left == cx && right == cx + col.width &&
                                   upper == top && lower == top + 2 * t->line_height;
                if (!whole) {
                    const int16_t clip[4] = {int16_t(left), int16_t(upper), int16_t(right - left), int16_t(lower - upper)};
                    uigrsc(ctx, clip);
                    // Remembers that the clip is narrowed, so it is restored only when a whole
                    // cell follows or the drawing ends, and not after each cell.
                    clipped = true;
                } else if (clipped) {
                    uigrsc(ctx, saved);
                    clipped = false;
                }
                uiotxs(ctx, row[c].text, row[c].length, int16_t(x), int16_t(top + t->ascent));
            }
            cx += pitch(t, c);
        }
    }
    if (clipped)
        uigrsc(ctx, saved);
}

// Events of the table view offered to the owner as its own, with the table as their view.
int offer(ut_context *ctx, uctb_table *t, const ui_event *event, int raw)
{
    // The owner gets a copy naming the table, so the original event keeps its own view in word 1.
    // Word 7 is carried back, so a mark set by the owner or by the key handling reaches the
    // caller.
    ui_event copy = *event;
    copy.word[1] = reinterpret_cast<uintptr_t>(t->view);
    const int status = uivrcep(ctx, t->view, &copy, raw);
    const_cast<ui_event *>(event)->word[7] = copy.word[7];
    return status;
}

int area_event(ut_context *ctx, ui_event *event, void *data)
{
    auto *t = static_cast<uctb_table *>(data);
    switch (uint32_t(event->word[0])) {
    case UIEV_FOCUS_IN: case UIEV_FOCUS_OUT: case UIEV_BUTTON_UP: case UIEV_MOTION:
        return offer(ctx, t, event, 0);
    // Key codes 10 and 11 move one row up and down, 14 and 15 one page up and down. Word 7 is set
    // before the event is offered, so the owner sees that the table has acted on the key.
    case UIEV_KEY: {
        ui_view *view = t->view;
        switch (uikycts(ctx, uint32_t(event->word[3]))) {
        case 10: uctbmpr(ctx, view); event->word[7] = 1; break;
        case 11: uctbmnr(ctx, view); event->word[7] = 1; break;
        case 14: uctbmps(ctx, view); event->word[7] = 1; break;
        case 15: uctbmns(ctx, view); event->word[7] = 1; break;
        default: break;
        }
        return offer(ctx, t, event, 1);
    }
    case UIEV_BUTTON_DOWN: {
        // The owner hears of the press before the fields move, so at that moment current_row is
        // still the old row.
        offer(ctx, t, event, 1);
        const int32_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
        int32_t left = 0;
        // Each column covers its pitch from the left edge up to but not including the right one:
        // with pitches 57 and 77, x = 57 falls in column 1. A press past the last column leaves
        // current_column unchanged.
        for (uint32_t c = 0; c < t->column_count; ++c) {
            const int32_t p = pitch(t, c);
            if (left <= x && x < left + p) {
                t->current_column = int32_t(c);
                break;
            }
            left += p;
        }
        // The added hgrid counts the line above a row as part of that row: y = 19 with rows of 20
        // and hgrid 1 gives row 1. A press below the last row is clamped by move_fields.
        move_fields(ctx, t, std::max<int32_t>((y + t->hgrid) / t->row_height, 0), true);
        return 0;
    }
    case UIEV_EXPOSE: {
        // Two 16-bit values share each word, the first in the low half: word 2 of 0x0014000A means
        // x = 10 and y = 20. Word 3 holds width and height the same way.
        const ui_rect r{int16_t(event->word[2] & 0xFFFF), int16_t(event->word[2] >> 16),
                        int16_t(event->word[3] & 0xFFFF), int16_t(event->word[3] >> 16)};
        draw_cells(ctx, t, r);
        return 0;
    }
    default:
        return 0;
    }
}

int field_event(ut_context *ctx, ui_event *event, void *data)
{
    auto *t = static_cast<uctb_table *>(data);
    // The callbacks of all fields share the table as their data, so the column is found by
    // comparing the view of the event; -1 means that the view is no current field.
    auto *field = reinterpret_cast<ui_view *>(event->word[1]);
    int32_t column = -1;
    for (uint32_t c = 0; c < t->column_count; ++c)
        if (t->columns[c].field == field)
            column = int32_t(c);
    const uint32_t code = uint32_t(event->word[0]);
    // A field that goes before its table: the table keeps no pointer to it.
    if (code == UIEV_DESTROY) {
        if (column >= 0)
            t->columns[column].field = nullptr;
        return 0;
    }
    // current_column follows the focus, so a later move to another row returns to the same column.
    if ((code == UIEV_FOCUS_PATH_IN || code == UIEV_FOCUS_IN) && column >= 0)
        t->current_column = column;
    switch (code) {
    case UIEV_FOCUS_IN: case UIEV_FOCUS_OUT: case UIEV_KEY: case UIEV_BUTTON_DOWN: case UIEV_BUTTON_UP:
    case UIEV_MOTION:
        return offer(ctx, t, event, 1);
    case UIEV_FIELD_CHANGED: case UIEV_TEDIT_CHANGED:
        if (column >= 0) {
            // Only marks the column. The text stays in the field until commit copies it, which the
            // reading functions and each row move do first.
            t->columns[column].changed = 1;
            notify(ctx, t, UCTB_CELL_CHANGED, t->current_row, column);
        }
        return 0;
    default:
        return 0;
    }
}

// Also serves a table whose creation stopped half way, so columns and rows may still be null.
void free_state(ut_context *ctx, uctb_table *t)
{
    for (uint32_t c = 0; t->columns && c < t->column_count; ++c)
        ucstrclear(ctx, &t->columns[c].title);
    if (t->columns)
        uiapcfr(ctx, t->columns);
    // Runs over the capacity, not the row count, because rows left over from a shrink still own
    // their arrays and texts.
    for (uint32_t r = 0; r < t->row_capacity; ++r) {
        clear_cells(ctx, t, t->rows[r]);
        uiapcfr(ctx, t->rows[r]);
    }
    if (t->rows)
        uiapcfr(ctx, t->rows);
    // The state was built with placement new in memory from the application allocator, so it is
    // destroyed by hand and its memory returned separately.
    t->~uctb_table();
    uiapcfr(ctx, t);
}

// Applies a table record: columns only at creation, then fit columns and rows.
int32_t apply(ut_context *ctx, uctb_table *t, const uctb_attrs *a, bool creating)
{
    if (a->mask & 0x4)
        t->fitcols = a->fitcols ? 1 : 0;
    if (creating && (a->mask & 0x1)) {
        t->columns = static_cast<uctb_column_state *>(uiapcal(ctx, a->column_count * sizeof(uctb_column_state)));
        if (!t->columns)
            return 13;
        t->column_count = a->column_count;
        for (uint32_t c = 0; c < a->column_count; ++c) {
            uctb_column_state &col = *new (&t->columns[c]) uctb_column_state;
            const uctb_column &d = a->columns[c];
            if ((d.mask & 0x2) && ucstrcopy(ctx, &col.title, &d.title) != 0)
                return 13;
            // given keeps the width as requested, while width is what the fitting may change. A
            // given width of 0 makes layout use the default width.
            if (d.mask & 0x1)
                col.width = int16_t(col.given = d.width);
            if (d.mask & 0x8) {
                col.editable = d.editable ? 1 : 0;
                // A single column that is not editable turns all_editable off, and uctbrins,
                // uctbrdel and uctbrdup then refuse to work.
                if (!col.editable)
                    t->all_editable = 0;
            }
            if (col.editable && t->first_editable < 0)
                t->first_editable = int32_t(c);
            if (d.mask & 0x4)
                col.alignment = d.alignment;
        }
    }
    int32_t status = 0;
    if (a->mask & 0x2) {
        const uint32_t old = t->row_count;
        if (grow(ctx, t, a->row_count) != 0) {
            // After a failed growth the table keeps the rows that were made, so row_count does not
            // exceed the allocated rows.
            t->row_count = std::min(t->row_capacity, a->row_count);
            status = 13;
        } else {
            t->row_count = a->row_count;
        }
        const uint32_t columns = std::min(t->column_count, a->column_count);
        // A record without cells changes only the row count; no cell is read or written then.
        const uint32_t rows = std::min(t->row_count, a->cells ? a->row_count : 0);
        // Cells are replaced only where the record has both a row and a text. A null row or a null
        // text leaves the old cell in place.
        for (uint32_t r = 0; status == 0 && r < std::min(old, rows); ++r)
            for (uint32_t c = 0; c < columns; ++c)
                if (a->cells[r] && a->cells[r][c].text)
                    ucstrclear(ctx, &t->rows[r][c]);
        for (uint32_t r = 0; status == 0 && r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c)
                if (a->cells[r] && a->cells[r][c].text && ucstrcopy(ctx, &t->rows[r][c], &a->cells[r][c]) != 0) {
                    status = 13;
                    break;
                }
    }
    t->top_row = 0;
    // With no edit row, the commit in the next move_fields does not put typed text into the
    // replaced cells.
    t->edit_row = nullptr;
    t->current_column = t->first_editable;
    return status;
}

// Measures the font, settles the first size, then creates the area, the titles and the fields. It
// needs t->view and the columns from apply. A nonzero result makes create_entry destroy the view.
int32_t make_children(ut_context *ctx, uctb_table *t, bool sized)
{
    ui_view_attrs g{};
    g.mask = UIVA_INNER_SIZE | UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_FONT;
    if (int32_t status = uivwg(ctx, t->view, &g))
        return status;
    t->foreground = g.foreground;
    t->background = g.background;
    t->font = g.font ? static_cast<ui_font *>(g.font) : uisfgs(ctx, nullptr, 0);
    ui_font_metrics m{};
    m.mask = 0x141;
    if (!t->font)
        return 1;
    if (int32_t status = uifngm(ctx, t->font, &m))
        return status;
    t->line_height = m.line_spacing;
    t->ascent = m.ascent;
    t->widest = m.maximum_width;
    // One text line, two margins and the grid line below: 14 + 4 + 1 = 19. Drawing, hit test and
    // scrolling all divide or multiply by this value.
    t->row_height = int16_t(t->line_height + 2 * t->vmargin + t->hgrid);
    ui_font_request weight{};
    weight.mask = 0x10;
    weight.weight = 7;
    t->title_font = uifnde(ctx, t->font, &weight);
    weight.weight = 5;
    t->cell_font = uifnde(ctx, t->font, &weight);
    // A weight that cannot be derived falls back to the plain font of the table.
    if (!t->title_font) t->title_font = t->font;
    if (!t->cell_font) t->cell_font = t->font;
    // Without a size from the caller the widths have to be filled in first, since size_query adds
    // them up. The view then takes the width of all columns and the height of five rows, however
    // many rows there are.
    if (!sized) {
        for (uint32_t c = 0; c < t->column_count; ++c)
            if (t->columns[c].width == 0)
                t->columns[c].width = default_width(t, t->columns[c]);
        ui_size_request q{};
        size_query(t, &q);
        ui_view_attrs size{};
        size.mask = UIVA_INNER_SIZE;
        size.inner_width = uint16_t(q.answer[2]);
        size.inner_height = uint16_t(q.answer[1]);
        uivws(ctx, t->view, &size);
        g.inner_width = size.inner_width;
        g.inner_height = size.inner_height;
    }
    const int16_t header = header_height(t);
    ui_view_attrs area{};
    area.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_INNER_SIZE | UIVA_SCROLLABLE | UIVA_FOREGROUND | UIVA_BACKGROUND |
                UIVA_FONT | UIVA_FLAG_B;
    area.callback = area_event;
    area.user_data = t;
    area.y = header;
    area.inner_width = g.inner_width;
    area.inner_height = uint16_t(std::max(g.inner_height - header, 0));
    area.scrollable = 1;
    area.foreground = t->foreground;
    area.background = t->background;
    area.font = t->cell_font;
    area.flag_b = 1;
    ui_drawn_attrs drawn{};
    // The area lies below the titles and gets the table as callback data. Titles are children of
    // the table view and stay put, while the fields are children of the area and move with its
    // scroll position.
    t->area = uidnc(ctx, t->view, &area, &drawn);
    if (!t->area)
        return 1;
    uivwmp(ctx, t->area);
    for (uint32_t c = 0; c < t->column_count; ++c) {
        uctb_column_state &col = t->columns[c];
        ui_view_attrs label{};
        label.mask = UIVA_FONT | UIVA_FLAG_B;
        label.font = t->title_font;
        label.flag_b = 1;
        ui_label_attrs la{};
        la.mask = 0x1 | 0x2;
        la.alignment = 0;
        la.label = col.title;
        col.label = uilbc(ctx, t->view, &label, &la);
        if (!col.label)
            return 1;
        uivwmp(ctx, col.label);
        ui_view_attrs field{};
        field.mask = UIVA_CALLBACK | UIVA_SIZE | UIVA_FOCUSABLE | UIVA_TAB_STOP | UIVA_FOREGROUND | UIVA_BACKGROUND |
                     UIVA_FONT | UIVA_BORDERED | UIVA_FLAG_B;
        field.callback = field_event;
        field.user_data = t;
        // In a table with a given size, a column without a width of its own can still be 0 here,
        // so at least 1 is used; layout sets the actual width.
        field.width = std::max<int16_t>(col.width, 1);
        field.height = int16_t(t->line_height);
        // A column that is not editable cannot take the focus and is no tab stop, so tabbing
        // passes over it.
        field.focusable = field.tab_stop = col.editable;
        field.foreground = t->foreground;
        field.background = t->background;
        field.font = t->cell_font;
        field.bordered = 0;
        field.flag_b = 1;
        ui_field_attrs fa{};
        fa.mask = 0x1 | 0x8;
        fa.alignment = int32_t(col.alignment);
        fa.editable = col.editable;
        col.field = uific(ctx, t->area, &field, &fa);
        if (!col.field)
            return 1;
        uivwmp(ctx, col.field);
    }
    // Lays the fields over the first row without taking the focus.
    if (t->row_count)
        move_fields(ctx, t, 0, false);
    return 0;
}

int event_entry(ut_context *ctx, ui_view *view, void *instance, ui_event *event)
{
    auto *t = static_cast<uctb_table *>(instance);
    const uint32_t code = uint32_t(event->word[0]);
    if (!t)
        return uivrce(ctx, view, event);
    switch (code) {
    case UIEV_CREATED:
        if (uivwgp(ctx, view))
            relayout(ctx, t);
        return uivrce(ctx, view, event);
    case UIEV_RESIZE:
        relayout(ctx, t);
        return 0;
    case UIEV_DESTROY: {
        // Attached scroll bars are told first, while the table view still exists.
        for (ui_view *bar : {t->vertical_bar, t->horizontal_bar})
            if (bar) {
                ui_scroll_range none{};
                none.mask = 0x20;
                uivwsrs(ctx, bar, &none);
            }
        // The state has to outlive this call: events that reach the callbacks during it still use
        // t. It is freed last, after the remaining fields have lost their callback.
        const int status = uivrce(ctx, view, event);
        // The column fields may go after the table's state: they no longer report to it.
        ui_view_attrs none{};
        none.mask = UIVA_CALLBACK;
        for (uint32_t c = 0; c < t->column_count; ++c)
            if (t->columns[c].field)
                uivws(ctx, t->columns[c].field, &none);
        free_state(ctx, t);
        return status;
    }
    case UIEV_FOCUS_PATH_IN: case UIEV_FOCUS_PATH_OUT:
        return uivrce(ctx, view, event);
    case UIEV_FOCUS_IN: case UIEV_FOCUS_OUT: case UIEV_KEY: case UIEV_BUTTON_DOWN: case UIEV_BUTTON_UP:
    case UIEV_MOTION:
        return uivrcep(ctx, view, event, 0);
    case UIEV_SIZE_QUERY:
        if (auto *q = reinterpret_cast<ui_size_request *>(event->word[2]))
            size_query(t, q);
        return uivrce(ctx, view, event);
    case UIEV_EXPOSE:
        draw_table(ctx, t);
        return 0;
    // Word 2 chooses the bar, nonzero for the horizontal one, and word 3 is the bar. A null bar is
    // stored as it is, and uctbzUpdateBars then skips it.
    case UIEV_SCROLLEE_ATTACH:
        (event->word[2] ? t->horizontal_bar : t->vertical_bar) = reinterpret_cast<ui_view *>(event->word[3]);
        uctbzUpdateBars(ctx, t);
        return 0;
    case UIEV_SCROLL:
        // Only a vertical move to a new top row has an effect. The current row and its fields stay
        // as they are, so the user can scroll away from the row being edited.
        if (event->word[2] == 0 && int32_t(intptr_t(event->word[5])) != t->top_row && t->area) {
            t->top_row = int32_t(intptr_t(event->word[5]));
            ui_view_attrs origin{};
            origin.mask = UIVA_SCROLL;
            origin.scroll_y = int16_t(-(t->row_height * t->top_row));
            uivws(ctx, t->area, &origin);
        }
        return 0;
    default:
        // Codes with bit 0x8000 set are passed on to uivrce; other codes that the table does not
        // handle end here with 0.
        return (code & 0x8000) ? uivrce(ctx, view, event) : 0;
    }
}

int release_entry(ut_context *, ui_view_class *)
{
    return 0;
}

ui_view *create_entry(ut_context *ctx, ui_view_class *view_class, ui_view *parent, void *view_attrs, void *data, int)
{
    const auto *given = static_cast<const uctb_attrs *>(data);
    // A table cannot exist without columns, since they are fixed at creation, so an incomplete
    // record is refused before anything is allocated.
    if (!given || !(given->mask & 0x1) || given->column_count == 0 || !given->columns)
        return nullptr;
    ui_view_attrs attrs{};
    // Works on a copy, so the flags forced below do not show up in the caller's record.
    if (view_attrs)
        uivwzCopyAttrSet(ctx, &attrs, static_cast<const ui_view_attrs *>(view_attrs));
    void *memory = uiapcal(ctx, sizeof(uctb_table));
    if (!memory)
        return nullptr;
    auto *t = new (memory) uctb_table;
    uint32_t supported = 0x1;
    uifiu(ctx, &supported);
    t->alignment_supported = (supported & 0x1) != 0;
    // Taken before the mask is extended; it tells make_children whether the caller gave a size or
    // the table has to choose one.
    const bool sized = (attrs.mask & (0x8 | 0x10)) != 0;
    attrs.mask |= UIVA_FLAG_A | UIVA_BORDERED | UIVA_BORDER_WIDTH | UIVA_BORDER_STYLE;
    attrs.flag_a = 1;
    attrs.bordered = 1;
    attrs.border_width = 1;
    attrs.border_style = 0;
    ui_view *view = uivrc(ctx, view_class, t, parent, &attrs);
    if (!view) {
        // Without a view no destroy event can release the state, so it is freed here.
        free_state(ctx, t);
        return nullptr;
    }
    t->view = view;
    // From here on the state belongs to the view, and event_entry frees it on UIEV_DESTROY. A
    // failure therefore destroys the view and does not call free_state itself.
    if (apply(ctx, t, given, true) != 0 || make_children(ctx, t, sized) != 0) {
        uivwd(ctx, view);
        return nullptr;
    }
    // Also holds for a table without rows, where move_fields has not run; a first uctbrins then
    // inserts at row 0.
    t->current_row = 0;
    return view;
}

}  // namespace

extern "C" {

// Looks the class up by name first, so repeated calls return the registered class and do not
// create another.
ui_view_class *uctbvc(ut_context *ctx)
{
    ui_string name{const_cast<char *>("table"), -1, 0};
    if (ui_view_class *known = uivcfd(ctx, &name))
        return known;
    ui_class_attrs attrs{};
    attrs.mask = 0x1 | 0x2 | 0x4 | 0x40 | 0x80 | 0x100;
    attrs.name = name;
    attrs.release = release_entry;
    attrs.create = create_entry;
    attrs.event = event_entry;
    attrs.accepts_nonzero = attrs.accepts_zero = 1;
    attrs.child_capacity = 1;
    return uivcc(ctx, &attrs);
}

int32_t uctbsu(ut_context *ctx)
{
    return uctbvc(ctx) ? 0 : 1;
}

ui_view *uctbc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const uctb_attrs *attrs)
{
    if (!attrs || !(attrs->mask & 0x1) || attrs->column_count == 0)
        return nullptr;
    ui_view_class *view_class = uctbvc(ctx);
    return view_class ? uivwc(ctx, view_class, parent, view_attrs, const_cast<uctb_attrs *>(attrs)) : nullptr;
}

int32_t uctbs(ut_context *ctx, ui_view *view, const uctb_attrs *a)
{
    uctb_table *t = table_of(view);
    if (!t || !a)
        return 1;
    // Columns are fixed at creation, so a record that carries them is refused with 4 before
    // anything changes.
    if (a->mask & 0x1)
        return 4;
    const int32_t fit = t->fitcols;
    const int32_t status = apply(ctx, t, a, false);
    // A change record sends the fields back to row 0, or hides them if no rows are left.
    move_fields(ctx, t, 0, false);
    const bool rows = (a->mask & 0x2) != 0, refit = fit != t->fitcols;
    if (rows) {
        resize_canvas(ctx, t);
        uctbzUpdateBars(ctx, t);
    }
    if (refit)
        layout(ctx, t);
    if (rows || refit) {
        uivwad(ctx, t->view, nullptr);
        uivwad(ctx, t->area, nullptr);
    }
    // The status of apply is returned only after the refresh, since even after a failure with 13
    // the table may have a new row count that has to be shown.
    return status;
}

ui_string **uctballc(ut_context *ctx, uint32_t rows, uint32_t columns)
{
    // Zero rows and a failed allocation both return null, so a caller that has to tell them apart
    // tests the row count first, as uctbg does.
    if (rows == 0)
        return nullptr;
    auto **cells = static_cast<ui_string **>(uiapcal(ctx, rows * sizeof(ui_string *)));
    if (!cells)
        return nullptr;
    for (uint32_t r = 0; r < rows; ++r) {
        cells[r] = static_cast<ui_string *>(uiapcal(ctx, std::max<uint32_t>(columns, 1) * sizeof(ui_string)));
        if (!cells[r]) {
            // Releases only the r rows already made, and without clearing, since their cells hold
            // no texts yet.
            uctbfrec(ctx, cells, r, columns, 0);
            return nullptr;
        }
    }
    return cells;
}

// With clear set, the texts are freed along with the rows; otherwise only the arrays go and the
// texts stay with whoever holds them.
void uctbfrec(ut_context *ctx, ui_string **cells, uint32_t rows, uint32_t columns, int32_t clear)
{
    if (!cells)
        return;
    for (uint32_t r = 0; r < rows; ++r) {
        if (!cells[r])
            continue;
        if (clear)
            for (uint32_t c = 0; c < columns; ++c)
                ucstrclear(ctx, &cells[r][c]);
        uiapcfr(ctx, cells[r]);
    }
    uiapcfr(ctx, cells);
}

// Frees what the mask says the record holds, but not the record itself. The pointers are set to
// null, so a second call finds nothing to free.
void uctbf(ut_context *ctx, void *record)
{
    auto *a = static_cast<uctb_attrs *>(record);
    if (!a)
        return;
    if ((a->mask & 0x1) && a->columns) {
        for (uint32_t c = 0; c < a->column_count; ++c)
            if (a->columns[c].mask & 0x2)
                ucstrclear(ctx, &a->columns[c].title);
        uiapcfr(ctx, a->columns);
        a->columns = nullptr;
    }
    if ((a->mask & 0x2) && a->cells) {
        uctbfrec(ctx, a->cells, a->row_count, a->column_count, 1);
        a->cells = nullptr;
    }
}

int32_t uctbg(ut_context *ctx, ui_view *view, uctb_attrs *a)
{
    uctb_table *t = table_of(view);
    if (!t || !a)
        return 1;
    // Typed text is stored first, so the copies handed out include it.
    if (int32_t status = commit(ctx, t))
        return status;
    const uint32_t m = a->mask;
    // The requested outputs are emptied before any allocation, so uctbf does not take the caller's
    // old pointers for its own if something fails.
    if (m & 0x2)
        a->row_count = 0;
    if (m & 0x1) {
        a->columns = nullptr;
        a->column_count = 0;
    }
    if (m & 0x2)
        a->cells = nullptr;
    if (m & 0x4)
        a->fitcols = t->fitcols;
    bool failed = false;
    if (m & 0x1) {
        a->column_count = t->column_count;
        a->columns = static_cast<uctb_column *>(uiapcal(ctx, t->column_count * sizeof(uctb_column)));
        failed = !a->columns;
        for (uint32_t c = 0; !failed && c < t->column_count; ++c) {
            const uctb_column_state &col = t->columns[c];
            uctb_column &d = a->columns[c];
            // All four bits are set; bit 0x2 is the one that lets uctbf free the copied title.
            d.mask = 0xF;
            d.width = uint16_t(col.width);
            d.alignment = col.alignment;
            d.editable = col.editable;
            failed = ucstrcopy(ctx, &d.title, &col.title) != 0;
        }
    }
    if (!failed && (m & 0x2)) {
        a->row_count = t->row_count;
        // Set even if the columns were not asked for, because the caller needs it to walk the
        // cells and uctbf needs it to free them.
        a->column_count = t->column_count;
        if (t->row_count) {
            a->cells = uctballc(ctx, t->row_count, t->column_count);
            failed = !a->cells;
            for (uint32_t r = 0; !failed && r < t->row_count; ++r)
                for (uint32_t c = 0; !failed && c < t->column_count; ++c)
                    failed = ucstrcopy(ctx, &a->cells[r][c], &t->rows[r][c]) != 0;
        }
    }
    if (m & 0x8) {
        a->current_row = t->current_row;
        a->current_column = t->current_column;
    }
    if (failed) {
        // uctbf walks the arrays by their counts, so the counts are set to zero only after it has
        // run.
        uctbf(ctx, a);
        if (m & 0x1) a->column_count = 0;
        if (m & 0x2) a->row_count = 0;
        return 13;
    }
    return 0;
}

int32_t uctbgcel(ut_context *ctx, ui_view *view, uint32_t row, uint32_t column, ui_string *out)
{
    uctb_table *t = table_of(view);
    if (!t || !out)
        return 1;
    if (row >= t->row_count || column >= t->column_count)
        return 17;
    if (int32_t status = commit(ctx, t))
        return status;
    // The caller owns the copy in out. Any former text of out is overwritten, not freed.
    return ucstrcopy(ctx, out, &t->rows[row][column]) ? 13 : 0;
}

// out must have room for one string per column.
int32_t uctbgrow(ut_context *ctx, ui_view *view, uint32_t row, ui_string *out)
{
    uctb_table *t = table_of(view);
    if (!t || !out)
        return 1;
    if (row >= t->row_count)
        return 17;
    if (int32_t status = commit(ctx, t))
        return status;
    for (uint32_t c = 0; c < t->column_count; ++c)
        if (ucstrcopy(ctx, &out[c], &t->rows[row][c]) != 0) {
            // Undoes the copies made so far: a failure at column 2 clears columns 1 and 0. The
            // failing entry itself already has a null text.
            while (c-- > 0)
                ucstrclear(ctx, &out[c]);
            return 13;
        }
    return 0;
}

int32_t uctbscel(ut_context *ctx, ui_view *view, uint32_t row, uint32_t column, const ui_string *text)
{
    uctb_table *t = table_of(view);
    if (!t)
        return 1;
    if (row >= t->row_count || column >= t->column_count)
        return 17;
    // Pending text is stored before the cell is set, so an older edit in the same column cannot
    // overwrite the new text later.
    if (int32_t status = commit(ctx, t))
        return status;
    // The copy is made before the old cell is cleared, so a failed allocation leaves the cell as
    // it was, and text may even be that very cell. The cell then takes over the copy's storage.
    ui_string copy{};
    if (ucstrcopy(ctx, &copy, text) != 0)
        return 13;
    ucstrclear(ctx, &t->rows[row][column]);
    t->rows[row][column] = copy;
    // In the current row the field covers the cell, so the field gets the new text with the cursor
    // at its end; in other rows the drawn cells are repainted.
    if (int32_t(row) == t->current_row)
        set_field_text(ctx, t->columns[column].field, copy, copy.length);
    else
        damage_from(ctx, t, int32_t(row));
    t->columns[column].changed = 1;
    notify(ctx, t, UCTB_CELL_CHANGED, int32_t(row), int32_t(column));
    return 0;
}

int32_t uctbrins(ut_context *ctx, ui_view *view)
{
    uctb_table *t = table_of(view);
    if (!t || !t->all_editable)
        return 1;
    // With no current row the new one goes to the top.
    const uint32_t row = t->current_row < 0 ? 0 : uint32_t(t->current_row);
    if (row > t->row_count)
        return 17;
    commit(ctx, t);
    if (grow(ctx, t, t->row_count + 1) != 0)
        return 13;
    ++t->row_count;
    // With 3 rows and current row 1, row 2 is copied to 3 and row 1 to 2, from the bottom up so
    // that no row is overwritten before it has moved. Row 1 is then blanked.
    ui_string *inserted = t->rows[row];
    // the cells move down one row; the row arrays stay where they are
    for (uint32_t r = t->row_count - 1; r > row; --r)
        std::memcpy(t->rows[r], t->rows[r - 1], t->column_count * sizeof(ui_string));
    for (uint32_t c = 0; c < t->column_count; ++c)
        inserted[c] = ui_string{};
    t->current_column = t->first_editable;
    // This row array now holds the new blank row. With edit_row null and the changed flags down,
    // the old field texts are not committed into it.
    t->edit_row = nullptr;
    for (uint32_t c = 0; c < t->column_count; ++c)
        t->columns[c].changed = 0;
    move_fields(ctx, t, int32_t(row), false);
    resize_canvas(ctx, t);
    damage_from(ctx, t, int32_t(row));
    notify(ctx, t, UCTB_ROW_INSERTED, int32_t(row));
    return 0;
}

int32_t uctbrdel(ut_context *ctx, ui_view *view)
{
    uctb_table *t = table_of(view);
    if (!t || !t->all_editable)
        return 1;
    // a table made without rows has current row 0 and nothing to delete there
    if (t->current_row < 0 || t->current_row >= int32_t(t->row_count))
        return 0;
    const uint32_t row = uint32_t(t->current_row);
    commit(ctx, t);
    // The texts of the deleted row are freed before the next row is copied over their pointers.
    clear_cells(ctx, t, t->rows[row]);
    for (uint32_t r = row; r + 1 < t->row_count; ++r)
        std::memcpy(t->rows[r], t->rows[r + 1], t->column_count * sizeof(ui_string));
    // After the shift the last two rows hold the same pointers. The last one is blanked without
    // freeing, or the texts would be freed twice.
    for (uint32_t c = 0; c < t->column_count; ++c)
        t->rows[t->row_count - 1][c] = ui_string{};
    --t->row_count;
    t->current_column = t->first_editable;
    t->edit_row = nullptr;
    for (uint32_t c = 0; c < t->column_count; ++c)
        t->columns[c].changed = 0;
    // The fields stay at the same index, which now holds the next row. Deleting the last of 3 rows
    // clamps them to row 1, and deleting the only row hides them.
    move_fields(ctx, t, int32_t(row), false);
    resize_canvas(ctx, t);
    damage_from(ctx, t, int32_t(row));
    notify(ctx, t, UCTB_ROW_DELETED, int32_t(row));
    return 0;
}

int32_t uctbrdup(ut_context *ctx, ui_view *view)
{
    uctb_table *t = table_of(view);
    if (!t || !t->all_editable)
        return 1;
    const int32_t r = t->current_row;
    if (r < 0 || r >= int32_t(t->row_count))
        return 0;
    commit(ctx, t);
    if (grow(ctx, t, t->row_count + 1) != 0)
        return 13;
    ++t->row_count;
    const uint32_t below = uint32_t(r) + 1;
    for (uint32_t i = t->row_count - 1; i > below; --i)
        std::memcpy(t->rows[i], t->rows[i - 1], t->column_count * sizeof(ui_string));
    for (uint32_t c = 0; c < t->column_count; ++c) {
        // The pointers here belong to the row that moved down, so they are dropped and not freed
        // before the cell gets its own copy.
        t->rows[below][c] = ui_string{};
        ucstrcopy(ctx, &t->rows[below][c], &t->rows[r][c]);
    }
    t->current_column = t->first_editable;
    t->edit_row = nullptr;
    for (uint32_t c = 0; c < t->column_count; ++c)
        t->columns[c].changed = 0;
    move_fields(ctx, t, int32_t(below), false);
    resize_canvas(ctx, t);
    damage_from(ctx, t, int32_t(below));
    // Reports the row that was copied, while the fields already lie on the copy one row below.
    notify(ctx, t, UCTB_ROW_DUPLICATED, r);
    return 0;
}

// Does nothing on the last row or in an empty table, and returns 0 even if the move fails.
int32_t uctbmnr(ut_context *ctx, ui_view *view)
{
    if (uctb_table *t = table_of(view); t && t->current_row < int32_t(t->row_count) - 1)
        move_fields(ctx, t, t->current_row + 1, false);
    return 0;
}

int32_t uctbmpr(ut_context *ctx, ui_view *view)
{
    if (uctb_table *t = table_of(view); t && t->current_row >= 1)
        move_fields(ctx, t, t->current_row - 1, false);
    return 0;
}

int32_t uctbmns(ut_context *ctx, ui_view *view)
{
    uctb_table *t = table_of(view);
    if (!t)
        return 0;
    // s is the first row below the visible ones. With 25 rows, 10 visible and top row 0, the top
    // moves to 10 and the current row to 19; the next call would pass the end, so the top becomes
    // 15 and the current row 24. After that s is 25 and nothing moves.
    const int32_t s = t->top_row + t->visible_rows, rows = int32_t(t->row_count);
    if (s < rows) {
        t->top_row = s + t->visible_rows - 1 < rows ? s : rows - t->visible_rows;
        move_fields(ctx, t, t->top_row + t->visible_rows - 1, false);
    }
    return 0;
}

int32_t uctbmps(ut_context *ctx, ui_view *view)
{
    uctb_table *t = table_of(view);
    if (t && t->row_count) {
        // Goes up one page and stops at row 0: from top row 15 with 10 visible rows to 5, then to
        // 0. The current row becomes the new top row.
        t->top_row = std::max(0, t->top_row - t->visible_rows);
        move_fields(ctx, t, t->top_row, false);
    }
    return 0;
}

}  // extern "C"
