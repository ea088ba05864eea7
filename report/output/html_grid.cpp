// The HTML page grid: objects placed as cells in rows of 1/9 inch and columns of 1/100 inch.
// Objects whose tops and bottoms nearly agree share rows, so that a report line becomes one
// table row; objects that would collide are cut back or left out by fixed rules, the later
// object winning but for a rule that keeps text over a rule line.
#include "html_writer.h"

#include "hasquel.h"

namespace {

// Converts layout units to grid units: callers pass 100 for columns and 9 for rows.
int32_t scaled(int32_t value, int32_t per_inch)
{
    int32_t out = 0;
    vgunsc(value, per_inch, 8192, 0, &out);
    return out;
}

// Null outside 0 to last_row, so callers may step to r - 1 or r + 1 unchecked and objects may hang
// over the page edge. Relies on rows holding last_row + 1 entries.
html_row *row_at(html_writer *w, int32_t r)
{
    return r >= 0 && r <= w->last_row ? &w->rows[size_t(r)] : nullptr;
}

// Matches by object address. The pointer goes into the row's vector, so it is good only until a
// cell is inserted or erased there.
html_cell *cell_of(html_writer *w, int32_t r, const html_object *object)
{
    html_row *row = row_at(w, r);
    if (!row)
        return nullptr;
    for (html_cell &c : row->cells)
        if (c.object == object)
            return &c;
    return nullptr;
}

// The rows of an object around row r: up and down while each next row holds its cell.
template <class Visit> void each_object_row(html_writer *w, int32_t r, const html_object *object, Visit visit)
{
    // Row r is visited even if it lacks the cell, so callers start from a row known to hold it.
    int32_t top = r, bottom = r;
    while (cell_of(w, top - 1, object))
        --top;
    while (cell_of(w, bottom + 1, object))
        ++bottom;
    for (int32_t k = top; k <= bottom; ++k)
        visit(k);
}

void remove_cell(html_writer *w, int32_t r, const html_object *object)
{
    html_row *row = row_at(w, r);
    for (size_t i = 0; row && i < row->cells.size(); ++i)
        if (row->cells[i].object == object) {
            row->cells.erase(row->cells.begin() + long(i));
            return;
        }
}

// The overlap rules; false when the new object is left out.
bool html_resolve_overlaps(html_writer *w, int32_t nl, int32_t nr, int32_t top, int32_t bottom, int kind)
{
    // nl and nr are inclusive columns, and a cell's left + extent is its last column too, so
    // sharing a single column counts as an overlap.
    bool drop = false;
    for (int32_t r = top; r <= bottom && !drop; ++r) {
        html_row *row = row_at(w, r);
        if (!row)
            continue;
        for (size_t i = row->cells.size(); i-- > 0;) {
            if (i >= row->cells.size())
                continue;
            // A copy, because the branches below erase or rewrite the stored cell while still
            // needing its old left, extent and object.
            html_cell c = row->cells[i];
            int32_t cl = c.left, cr = c.left + c.extent;
            bool overlap = (cl < nl && cr >= nl) || cl == nl || (cl > nl && nr >= cl);
            if (!overlap)
                continue;
            bool first = c.marks & HTML_FIRST_ROW, last = c.marks & HTML_LAST_ROW;
            // The old object ends on the new one's top row and gives up just that row. With old
            // rows 3 to 5 and new rows 5 to 7, row 5 goes and row 4 becomes the last.
            if (r == top && last && !first) {
                remove_cell(w, r, c.object);
                if (html_cell *above = cell_of(w, r - 1, c.object))
                    above->marks |= HTML_LAST_ROW;
            } else if (r == bottom && first && !last) {
                remove_cell(w, r, c.object);
                if (html_cell *below = cell_of(w, r + 1, c.object))
                    below->marks = static_cast<uint8_t>((below->marks & ~HTML_MIDDLE_ROW) | HTML_FIRST_ROW);
            } else if (cl < nl && cr - nl < 20) {
                each_object_row(w, r, c.object, [&](int32_t k) {
                    html_cell *x = cell_of(w, k, c.object);
                    x->left = uint16_t(cl);
                    x->extent = uint16_t(nl - cl - 1 > 0 ? nl - cl - 1 : 0);
                });
            } else if (cl > nl && nr - cl < 20) {
                each_object_row(w, r, c.object, [&](int32_t k) {
                    html_cell *x = cell_of(w, k, c.object);
                    int32_t extent = int32_t(c.extent) - (nr - cl) - 1;
                    x->left = uint16_t(nr + 1);
                    x->extent = uint16_t(extent > 0 ? extent : 0);
                });
            } else if (kind == HTML_LINE && ((c.marks & 15) == HTML_TEXT || (c.marks & 15) == HTML_FIELD)) {
                drop = true;
            } else {
                // Too much overlap to trim, or equal left edges: the old object leaves the grid in
                // all its rows and counts as dropped.
                std::vector<int32_t> rows;
                each_object_row(w, r, c.object, [&](int32_t k) { rows.push_back(k); });
                for (int32_t k : rows)
                    remove_cell(w, k, c.object);
                ++w->dropped;
            }
        }
    }
    if (drop)
        ++w->dropped;
    return !drop;
}

} // namespace

void html_map_rect(const html_writer *w, const html_box *r, html_box *out)
{
    html_box m{scaled(r->x, 100), scaled(r->y, 9), scaled(r->width, 100), scaled(r->height, 9)};
    // Mirrors the box by its far edge: on a page 850 wide, x 100 with width 200 becomes x 550.
    if (w->right_to_left_layout)
        m.x = w->page_width - m.width - m.x;
    *out = m;
}

void html_map_points(const html_writer *w, const vg_point *points, int32_t count, vg_point *out)
{
    for (int32_t i = 0; i < count; ++i) {
        out[i] = vg_point{scaled(points[i].x, 100), scaled(points[i].y, 9)};
        // A point is one column without a width, hence the - 1: column 0 maps to page_width - 1.
        if (w->right_to_left_layout)
            out[i].x = w->page_width - out[i].x - 1;
    }
}

int32_t html_object_last_row(const html_writer *writer, const html_object *object, int32_t row)
{
    html_writer *w = const_cast<html_writer *>(writer);
    for (int32_t r = row;; ++r) {
        // An object running past the page bottom has no cell marked as last, so a missing cell
        // ends the walk as well. If the object is not in the starting row, the result is row - 1.
        html_cell *c = cell_of(w, r, object);
        if (!c)
            return r - 1;
        if (c->marks & HTML_LAST_ROW)
            return r;
    }
}

namespace {

// Rows shared with an object whose top and bottom lie less than half a row away: the new
// object takes that object's rows.
void html_align_object_rows(html_writer *w, const html_object *object, html_box *g)
{
    for (int32_t r = g->y > 0 ? g->y - 1 : g->y; r <= g->y + 1; ++r) {
        html_row *row = row_at(w, r);
        if (!row)
            continue;
        for (const html_cell &c : row->cells) {
            if (!(c.marks & HTML_FIRST_ROW) || !c.object || !object)
                continue;
            const html_object *e = c.object;
            // Compares layout units rather than grid rows, since two nearly equal tops can still
            // round to different rows.
            if (scaled(e->y - object->y, 9) == 0 && scaled((e->y + e->height) - (object->y + object->height), 9) == 0) {
                // Height here is the last row minus the first, as html_add_cell has already taken
                // one off.
                g->height = html_object_last_row(w, e, r) - r;
                g->y = r;
                return;
            }
        }
    }
}

} // namespace

uint32_t html_add_cell(html_writer *w, html_box g, const html_object *object, int kind)
{
    // From here width and height are offsets to the last column and row, so an object of zero size
    // still takes one cell.
    if (g.width > 0)
        --g.width;
    if (g.height > 0)
        --g.height;
    // Must come before the overlap check, which needs the final rows.
    html_align_object_rows(w, object, &g);
    int32_t top = g.y, bottom = g.y + g.height;
    // Being left out is no error: the caller gets 0 and only the dropped count shows it.
    if (!html_resolve_overlaps(w, g.x, g.x + g.width, top, bottom, kind))
        return 0;
    for (int32_t r = top; r <= bottom; ++r) {
        html_row *row = row_at(w, r);
        if (!row)
            continue;
        if (row->cells.size() == row->capacity) {
            // Reserving first means the insert below cannot run out of memory. The error code
            // tells a row's first allocation from a later growth.
            try {
                row->cells.reserve(size_t(row->capacity) + 20);
            } catch (const std::bad_alloc &) {
                return row->capacity ? HTML_ERR_GROW : HTML_ERR_NOMEM;
            }
            row->capacity = static_cast<uint16_t>(row->capacity + 20);
        }
        html_cell c;
        // A one-row object is both first and last; over rows 4 to 6, row 4 is first, 5 middle and
        // 6 last.
        c.marks = static_cast<uint8_t>(kind | (r == top ? HTML_FIRST_ROW : 0) | (r == bottom ? HTML_LAST_ROW : 0) |
                                       (r != top && r != bottom ? HTML_MIDDLE_ROW : 0));
        c.left = static_cast<uint16_t>(g.x);
        c.extent = static_cast<uint16_t>(g.width);
        c.object = object;
        size_t at = 0;
        // Keeps the new cell behind those with the same or a smaller left.
        while (at < row->cells.size() && row->cells[at].left <= c.left)
            ++at;
        row->cells.insert(row->cells.begin() + long(at), c);
    }
    return 0;
}

uint32_t html_add_link_area(html_writer *w, const html_object *object)
{
    const html_links *l = object->links;
    // Objects without a link tag, bookmark or hyperlink record nothing and succeed.
    if (!l || (l->link_tag.empty() && l->bookmark.empty() && l->hyperlink.empty()))
        return 0;
    html_box bounds{object->x, object->y, object->width, object->height}, g;
    html_map_rect(w, &bounds, &g);
    // The same inclusive sizes as for cells, but link areas skip row sharing and the overlap
    // rules, so they may lie over cells and each other.
    if (g.width > 0)
        --g.width;
    if (g.height > 0)
        --g.height;
    try {
        if (w->link_areas.size() == w->link_areas.capacity())
            w->link_areas.reserve(w->link_areas.capacity() + 20);
        w->link_areas.push_back({object, g.x, g.y, g.width, g.height});
    } catch (const std::bad_alloc &) {
        return w->link_areas.capacity() ? 0xDFFF06A6u : 0xDFFF06A5u;
    }
    return 0;
}
