// Rectangles and lines of a character-mode page: line cells carry a direction mask (1 up,
// 2 left, 4 down, 8 right) under attribute 8, and the writer turns each into a box-drawing
// character. Masks of crossing and touching lines combine.
#include <algorithm>
#include <cstring>

#include "page.h"

namespace {

enum { UP = 1, LEFT = 2, DOWN = 4, RIGHT = 8 };

// Columns are mirrored only for file, printer or mail output without a graphics context; a page
// without settings stays unmirrored.
bool mirrored(const page_buffer *page)
{
    const chr_settings *s = page->settings;
    return s && fmt_dest_is_device(s) && fmt_mirror_pages(s) && !s->has_graphics_context;
}

int32_t column_of(const page_buffer *page, int32_t column)
{
    // Reflects within the page's window: with columns 0 up to 80, column 0 becomes 79 and 79
    // becomes 0. A column inside the window therefore stays inside, and one test before mirroring
    // is enough.
    return mirrored(page) ? page->first_column + page->end_column - column - 1 : column;
}

bool inside(const page_buffer *page, int32_t column, int32_t row)
{
    return column >= page->first_column && column < page->end_column && row >= page->first_row &&
           row < page->end_row;
}

// Wide pages hold two bytes per cell in machine order; on others the value is cut to its low byte,
// which is enough for a line mask.
void put_cell(page_buffer *page, int32_t column, int32_t row, uint16_t value)
{
    unsigned char *cells = page_text_row(page, row);
    if (page->wide)
        std::memcpy(cells + 2 * column, &value, 2);
    else
        cells[column] = static_cast<unsigned char>(value);
}

uint16_t get_cell(page_buffer *page, int32_t column, int32_t row)
{
    const unsigned char *cells = page_text_row(page, row);
    if (!page->wide)
        return cells[column];
    uint16_t value;
    std::memcpy(&value, cells + 2 * column, 2);
    return value;
}

// A cell tested in the window at its unmirrored column and written at its mirrored one.
void set_if_inside(run_context *rc, page_buffer *page, uint32_t mask, int32_t column, int32_t row)
{
    if (inside(page, column, row))
        chr_set_line_cell(rc, mask, page, column_of(page, column), row);
}

}  // namespace

// Does no bounds test or mirroring, so the cell must already be a valid position on the page.
uint32_t chr_set_line_cell(run_context *, uint32_t mask, page_buffer *page, int32_t column, int32_t row)
{
    unsigned char &attribute = page_attribute_row(page, row)[column];
    // Only a cell already marked as a line holds a mask to combine: a horizontal 10 over a
    // vertical 5 gives the crossing 15. In other cells the content is a character code, which is
    // replaced.
    if (attribute == CHR_LINE_CELL) {
        put_cell(page, column, row, static_cast<uint16_t>(get_cell(page, column, row) | mask));
    } else {
        put_cell(page, column, row, static_cast<uint16_t>(mask));
        attribute = CHR_LINE_CELL;
    }
    return 0;
}

uint32_t chr_draw_box(run_context *rc, page_buffer *page, const chr_rect *r)
{
    // The far edges are exclusive: x1 2 and x2 6 put the sides in columns 2 and 5. A neighbour
    // starting at column 5 shares that side, and its top corner 12 joins this one's 6 to make 14,
    // a tee.
    int32_t left = r->x1, right = r->x2 - 1, top = r->y1, bottom = r->y2 - 1;
    set_if_inside(rc, page, RIGHT | DOWN, left, top);
    set_if_inside(rc, page, LEFT | DOWN, right, top);
    set_if_inside(rc, page, UP | RIGHT, left, bottom);
    set_if_inside(rc, page, UP | LEFT, right, bottom);
    // Limiting the loop to the window keeps the work small for a rectangle reaching far outside
    // it; the rows are still tested cell by cell.
    for (int32_t c = std::max(r->x1 + 1, page->first_column); c < std::min(page->end_column, right); ++c) {
        set_if_inside(rc, page, LEFT | RIGHT, c, top);
        set_if_inside(rc, page, LEFT | RIGHT, c, bottom);
    }
    for (int32_t row = std::max(r->y1 + 1, page->first_row); row < std::min(page->end_row, bottom); ++row) {
        set_if_inside(rc, page, UP | DOWN, left, row);
        set_if_inside(rc, page, UP | DOWN, right, row);
    }
    return 0;
}

uint32_t chr_draw_line(run_context *rc, page_buffer *page, const chr_rect *r)
{
    // The longer extent decides the direction and the other is ignored; equal extents, such as a
    // single cell, draw horizontally.
    if (r->y2 - r->y1 > r->x2 - r->x1) {
        for (int32_t row = std::max(r->y1, page->first_row); row < std::min(page->end_row, r->y2); ++row)
            set_if_inside(rc, page, UP | DOWN, r->x1, row);
    } else {
        for (int32_t c = std::max(r->x1, page->first_column); c < std::min(page->end_column, r->x2); ++c)
            set_if_inside(rc, page, LEFT | RIGHT, c, r->y1);
    }
    return 0;
}

uint32_t chr_clear_area(run_context *, page_buffer *page, const chr_rect *r)
{
    for (int32_t row = std::max(r->y1, page->first_row); row < std::min(page->end_row, r->y2); ++row)
        for (int32_t c = std::max(r->x1, page->first_column); c < std::min(page->end_column, r->x2); ++c) {
            put_cell(page, c, row, ' ');
            // The line attribute must go too, or the next line drawn here would combine its mask
            // with the space: 32 | 10 = 42 instead of 10.
            page_attribute_row(page, row)[c] = 0;
        }
    return 0;
}
