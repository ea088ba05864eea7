// The column mapping grid of a graphics document's page ("ymbwlh", items 400 to 407): every
// report column is a row of two lists, the columns passed to the chart (list 1) and its
// parameters (list 2). A click on a row's label marks or clears it; the field beside it takes
// the name the chart knows it by. The lists are virtual: as many row widgets as fit in a
// list's area are made once and given other rows as the list scrolls.
//
// Entry points: lh_column_map_load, lh_column_map_create_lines, lh_column_map_scroll_range,
// lh_column_map_layout, lh_column_map_take_name, lh_column_map_column_changed,
// lh_column_map_event, lh_column_map_store, lh_column_map_open, lh_column_map_close,
// lh_column_map_free, lh_view_width, lh_line_show, lh_line_hide.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dmd_dialogs.h"

#include "definition.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "run_context.h"
#include "ymbdlg.h"

namespace {

// One row height serves the scroll range, the choice of the first visible row and the spacing of
// the lines, so these three stay in step when it changes.
constexpr int32_t kRow = LH_COLUMN_MAP_ROW_HEIGHT;

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

// A toolkit status other than 0 is the pending error.
void check(run_context *rc, int status)
{
    // The first error wins: while one is pending, a later failing toolkit call doesn't replace it.
    if (status != 0 && !(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, 2, static_cast<uint32_t>(status));
}

std::string column_name(run_context *rc, defhandle *column)
{
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, column));
    // The text is copied into the string before the unlock, so the caller holds nothing of the
    // object's. A column without a name, or one that can't be locked, gives an empty string.
    std::string s = h && h->name ? defmem_text(rc, h->name) : std::string();
    defmem_unlock(rc, column);
    return s;
}

uint32_t item_id(run_context *rc, defhandle *object)
{
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
    // An object that can't be locked gives id 0.
    const uint32_t id = h ? h->item_id : 0;
    defmem_unlock(rc, object);
    return id;
}

std::vector<lh_column_map_line> &lines_of(lh_column_map_editor *grid, int32_t list)
{
    // Anything but 1 means list 2, here and in the helpers below; callers pass only 1 or 2.
    return list == 1 ? grid->lines1 : grid->lines2;
}

ui_view *area_of(lh_column_map_editor *grid, int32_t list) { return list == 1 ? grid->area1 : grid->area2; }

// The result is a reference, so assigning to it moves the list's stored scroll position.
int16_t &position_of(lh_column_map_editor *grid, int32_t list) { return list == 1 ? grid->position1 : grid->position2; }

bool passed(const lh_column_map_row &row, int32_t list) { return list == 1 ? row.passed1 : row.passed2; }

std::string &name_in(lh_column_map_row &row, int32_t list) { return list == 1 ? row.name1 : row.name2; }

void move(run_context *rc, ui_view *view, int16_t x, int16_t y)
{
    ui_view_attrs a{};
    a.mask = UIVA_POSITION;
    a.x = x;
    a.y = y;
    check(rc, uivws(toolkit(rc), view, &a));
}

// A marked row shows in the content's colours swapped.
void colour(run_context *rc, lh_column_map_editor *grid, ui_view *label, bool marked)
{
    ui_view_attrs a{};
    a.mask = UIVA_FOREGROUND | UIVA_BACKGROUND;
    a.foreground = marked ? grid->colour_b : grid->colour_a;
    a.background = marked ? grid->colour_a : grid->colour_b;
    check(rc, uivws(toolkit(rc), label, &a));
    uivwad(toolkit(rc), label, nullptr);
}

void set_label(run_context *rc, ui_view *label, const std::string &text)
{
    ui_label_attrs a{};
    a.mask = 0x2;
    a.label = ui_string{const_cast<char *>(text.c_str()), -1, 0};
    check(rc, uilbs(toolkit(rc), label, &a));
}

std::string field_text(run_context *rc, ui_view *view)
{
    char *text = view ? item_field_get_text(rc, view) : nullptr;
    std::string out = text ? text : "";
    // The toolkit's text belongs to the caller: it is copied first and then freed. A missing view
    // reads as an empty name.
    fe_free_string(rc, &text);
    return out;
}

// Every line's typed name kept in its row.
void take_all_names(run_context *rc, lh_column_map_editor *grid)
{
    // Needed before the names are read for storing and before the row indexes move, because a name
    // typed into a field reaches its row only through lh_column_map_take_name.
    for (int32_t list : {1, 2})
        for (lh_column_map_line &line : lines_of(grid, list))
            lh_column_map_take_name(rc, grid, &line, list);
}

int32_t header_width(run_context *rc, ui_view *content, int32_t number)
{
    // Page items are found by their number written as text. A missing header gives width 0, which
    // the callers raise to at least 1 where they size a widget.
    return lh_view_width(rc, dmd_item_named(toolkit(rc), content, std::to_string(number).c_str()));
}

int16_t view_height(run_context *rc, ui_view *view)
{
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    // Height 0 for a missing view leaves its list with at most one line and nothing to lay out, as
    // no y from 2 up is below 0.
    if (!view || uivwg(toolkit(rc), view, &a) != 0)
        return 0;
    return a.height;
}

} // namespace

int16_t lh_view_width(run_context *rc, ui_view *view)
{
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    // A missing view and a failed query both count as width 0, so callers need no null check of
    // their own.
    if (!view || uivwg(toolkit(rc), view, &a) != 0)
        return 0;
    return a.width;
}

// Makes the label and field enabled and visible but doesn't place them: the layout has to move the
// line to its y first, as a hidden line stands at -50.
void lh_line_show(run_context *rc, lh_column_map_line *line)
{
    ut_context *tk = toolkit(rc);
    for (ui_view *view : {line->label, line->text}) {
        ui_view_attrs a{};
        a.mask = UIVA_ENABLED;
        a.enabled = 1;
        check(rc, uivws(tk, view, &a));
        uivwmp(tk, view);
    }
}

void lh_line_hide(run_context *rc, lh_column_map_line *line)
{
    ut_context *tk = toolkit(rc);
    for (ui_view *view : {line->label, line->text}) {
        ui_view_attrs a{};
        a.mask = UIVA_POSITION | UIVA_ENABLED;
        a.enabled = 0;
        // These x values are used only when the view's own position can't be read; otherwise the
        // view keeps its x and only y changes.
        a.x = view == line->label ? 2 : 0;
        // A label is 23 high, so at -50 it ends at -27, above the area's top edge. The press test
        // in lh_column_map_event compares positions, so a hidden line can't be hit inside the
        // area.
        a.y = -50;
        ui_view_attrs at{};
        at.mask = UIVA_POSITION;
        if (uivwg(tk, view, &at) == 0)
            a.x = at.x;
        check(rc, uivws(tk, view, &a));
        uivwun(tk, view);
    }
}

// Builds the rows from the report's columns and joins the document's stored maps to them by column
// id. It empties the rows first, so it has to run before lines exist: a line refers to its row by
// index. Returns 0 without a column list, 1 otherwise, also for a document that has no maps.
int32_t lh_column_map_load(run_context *rc, lh_column_map_editor *grid)
{
    grid->rows.clear();
    ca_list *columns = fe_collect_list_items(rc, DEFK_COLUMN, nullptr, nullptr);
    if (!columns) {
        // A missing list becomes an error only when there is a common area to take it from and no
        // earlier error is pending.
        if (rc->ca && !(rc->pending_flags & ERR_PENDING_SET))
            err_pending_from_common_area(rc);
        return 0;
    }
    // The document's maps, read once: column id, type, name.
    struct map_entry {
        uint32_t column, type;
        std::string name;
    };
    // The maps are copied out so that each column can be matched against them without locking the
    // map objects again.
    std::vector<map_entry> maps;
    auto *g = grid->document ? static_cast<defobj_graphics *>(defmem_lock(rc, grid->document)) : nullptr;
    // An object of another kind has no maps list to read; its columns still get rows, unmarked and
    // without names.
    ca_list *list = g && g->h.kind == DEFK_GRAPHICS ? g->maps : nullptr;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
        auto *map = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
        auto *t = static_cast<defobj_text *>(defmem_lock(rc, map));
        if (!t)
            continue;
        map_entry e{0, 0, t->text ? defmem_text(rc, t->text) : std::string()};
        defobj_stored_int_get(rc, &t->h, "GUQ_COLID", &e.column);
        defobj_stored_int_get(rc, &t->h, "ZB_COLTYPE", &e.type);
        defmem_unlock(rc, map);
        maps.push_back(std::move(e));
    }
    if (grid->document)
        defmem_unlock(rc, grid->document);
    for (int32_t i = 0; i < calpnitems(rc->ca, columns); ++i) {
        lh_column_map_row row;
        row.column = reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, i));
        const uint32_t id = item_id(rc, row.column);
        bool seen1 = false, seen2 = false;
        for (const map_entry &m : maps) {
            // Once both lists have their map, the rest of the maps can't add anything to this row.
            if (seen1 && seen2)
                break;
            if (m.column != id)
                continue;
            // The type holds both the list and the mark: 1 and 3 belong to list 1, 2 and 4 to list
            // 2, and the lower of each pair means marked. Type 3 with the name "total" gives an
            // unmarked row in list 1 that still shows "total". Other types are passed over.
            if (m.type == 1 || m.type == 3) {
                row.passed1 = m.type == 1;
                row.name1 = m.name;
                seen1 = true;
            } else if (m.type == 2 || m.type == 4) {
                row.passed2 = m.type == 2;
                row.name2 = m.name;
                seen2 = true;
            }
        }
        grid->rows.push_back(std::move(row));
    }
    // Only the list is given up here; the rows go on using the column handles taken from it.
    calpdestroy(rc->ca, columns);
    return 1;
}

// Makes the widgets of one list, all out of sight at y -50 and without a column;
// lh_column_map_layout gives them rows and places. The list's height and the rows must be set
// before, since both limit the number of lines. Returns 0 with an error pending if a widget can't
// be made.
int32_t lh_column_map_create_lines(run_context *rc, lh_column_map_editor *grid, ui_view *content, int32_t list)
{
    ut_context *tk = toolkit(rc);
    ui_view *area = area_of(grid, list);
    const int32_t height = list == 1 ? grid->height1 : grid->height2;
    const int16_t width = static_cast<int16_t>(header_width(rc, content, list == 1 ? 400 : 404));
    const int32_t text_width = header_width(rc, content, list == 1 ? 401 : 405);
    (list == 1 ? grid->width1 : grid->width2) = width;
    // With an area 100 high and rows of 25 this is 100 / 25 + 1 = 5 lines, the extra one for a row
    // cut off at an edge. A grid of three rows gets only three.
    const size_t count = std::min<size_t>(static_cast<size_t>(height / kRow + 1), grid->rows.size());
    std::vector<lh_column_map_line> &lines = lines_of(grid, list);
    lines.assign(count, lh_column_map_line{});
    for (lh_column_map_line &line : lines) {
        ui_view_attrs v{};
        // In event mode 1 the label's presses reach the page (a label keeps them otherwise).
        v.mask =
            UIVA_POSITION | UIVA_SIZE | UIVA_MODE | UIVA_FOREGROUND | UIVA_BACKGROUND | (grid->font ? UIVA_FONT : 0u);
        v.mode = 1;
        v.x = 2;
        v.y = -50;
        // The label starts at 2 and the field at the header's width. With a header 100 wide the
        // label is 93 wide and ends at 95, which leaves a gap of 5 before the field.
        v.width = static_cast<int16_t>(std::max(1, width - 7));
        v.height = 23;
        v.foreground = grid->colour_a;
        v.background = grid->colour_b;
        v.font = grid->font;
        ui_label_attrs la{};
        la.mask = 0x1 | 0x2;
        la.alignment = 1;
        la.label = ui_string{const_cast<char *>(""), -1, 0};
        line.label = area ? uilbc(tk, area, &v, &la) : nullptr;
        ui_view_attrs f{};
        f.mask = UIVA_POSITION | UIVA_SIZE | (grid->font ? UIVA_FONT : 0u);
        f.x = width;
        f.y = -50;
        f.width = static_cast<int16_t>(std::max(1, text_width - 2));
        f.height = 21;
        f.font = grid->font;
        ui_field_attrs fa{};
        fa.mask = 0x8 | 0x20;
        fa.editable = 1;
        fa.value = ui_string{const_cast<char *>(""), -1, 0};
        // The field is made only if its label was, so one test below catches a failure of either.
        line.text = line.label && area ? uific(tk, area, &f, &fa) : nullptr;
        if (!line.label || !line.text) {
            err_set_pending(rc, 4, 3380);
            return 0;
        }
    }
    return 1;
}

// Sets the bar to the rows that aren't deleted and returns the list to its top. The widgets aren't
// moved here, so lh_column_map_layout has to follow.
void lh_column_map_scroll_range(run_context *rc, lh_column_map_editor *grid, int32_t list)
{
    int32_t total = 0;
    for (const lh_column_map_row &row : grid->rows)
        if (!row.deleted)
            total += kRow;
    const int32_t height = list == 1 ? grid->height1 : grid->height2;
    ui_view *bar = list == 1 ? grid->bar1 : grid->bar2;
    if (bar) {
        ui_scrollbar_attrs a{};
        a.mask = 0x1 | 0x2 | 0x4 | 0x20 | 0x40;
        a.minimum = 0;
        // The range is never shorter than the area: ten rows of 25 in an area of 100 give 250, two
        // rows give 100, the same as the thumb. The upper limit keeps the value within 16 bits.
        a.maximum = static_cast<int16_t>(std::min(32767, std::max(total, height)));
        a.thumbsize = static_cast<uint16_t>(height);
        a.pageincrement = static_cast<int16_t>(height);
        a.lineincrement = kRow;
        a.thumbvalue = 0;
        check(rc, uisbs(toolkit(rc), bar, &a));
    }
    // Reset even without a bar, so that it agrees with the thumb value of 0 set above.
    position_of(grid, list) = 0;
}

// Gives the rows in view to the list's few lines. A line that already shows a wanted row is only
// moved, so text being typed in it stays; any other line hands its name back before it takes a new
// row. Lines left over are hidden but keep their row and text, so their names can still be taken
// later.
void lh_column_map_layout(run_context *rc, lh_column_map_editor *grid, int32_t list)
{
    std::vector<lh_column_map_line> &lines = lines_of(grid, list);
    const int32_t position = position_of(grid, list);
    const int32_t height = list == 1 ? grid->height1 : grid->height2;
    const int16_t width = list == 1 ? grid->width1 : grid->width2;
    // The first row whose bottom edge passes the scroll position.
    size_t first = grid->rows.size();
    int32_t bottom = 0;
    for (size_t r = 0; r < grid->rows.size(); ++r) {
        if (grid->rows[r].deleted)
            continue;
        bottom += kRow;
        // With rows of 25 and position 60 the bottoms run 25, 50, 75, so the third row that isn't
        // deleted comes first.
        if (bottom > position) {
            first = r;
            break;
        }
    }
    for (lh_column_map_line &line : lines)
        line.used = false;
    // The part of the first row already scrolled away is taken off: position 60 with rows of 25
    // gives 2 - 10 = -8, so that row starts above the area's edge.
    int32_t y = 2 - position % kRow;
    for (size_t r = first; r < grid->rows.size() && y < height; ++r) {
        lh_column_map_row &row = grid->rows[r];
        if (row.deleted)
            continue;
        // The line already showing the row is preferred. Failing that, any line not yet used in
        // this pass is taken, even one whose own row comes later in the pass; that row then gets
        // another line and its saved name.
        auto shows = std::find_if(lines.begin(), lines.end(),
                                  [&](const lh_column_map_line &l) { return l.row == static_cast<int32_t>(r); });
        if (shows == lines.end())
            shows = std::find_if(lines.begin(), lines.end(), [](const lh_column_map_line &l) { return !l.used; });
        if (shows == lines.end())
            break;
        lh_column_map_line &line = *shows;
        move(rc, line.label, 2, static_cast<int16_t>(y));
        move(rc, line.text, width, static_cast<int16_t>(y));
        if (line.row != static_cast<int32_t>(r)) {
            // Must come before the field and the row index change: the old text is still in the
            // field and line.row still says whose it is.
            lh_column_map_take_name(rc, grid, &line, list);
            colour(rc, grid, line.label, passed(row, list));
            set_label(rc, line.label, column_name(rc, row.column));
            item_field_set_text(rc, line.text, name_in(row, list).c_str());
            line.row = static_cast<int32_t>(r);
        }
        line.used = true;
        y += kRow;
    }
    for (lh_column_map_line &line : lines) {
        if (line.used)
            lh_line_show(rc, &line);
        else
            lh_line_hide(rc, &line);
    }
    if (ui_view *area = area_of(grid, list))
        uivwad(toolkit(rc), area, nullptr);
}

// Copies the field's text into the row the line shows, replacing the name there, even with an
// empty text. A line without a row or a field is left alone, so it can be called for every line,
// also after the widgets are gone.
void lh_column_map_take_name(run_context *rc, lh_column_map_editor *grid, lh_column_map_line *line, int32_t list)
{
    if (!line || line->row < 0 || line->row >= static_cast<int32_t>(grid->rows.size()) || !line->text)
        return;
    name_in(grid->rows[static_cast<size_t>(line->row)], list) = field_text(rc, line->text);
}

// Keeps the grid in step when a column is added, changed or deleted elsewhere. A how of 2 means
// deleted; any other value restores a deleted row or else sorts the column in by name. Both lists
// then return to their top.
void lh_column_map_column_changed(run_context *rc, lh_column_map_editor *grid, defhandle *column, int32_t how)
{
    if (!grid || !column)
        return;
    auto at = std::find_if(grid->rows.begin(), grid->rows.end(),
                           [&](const lh_column_map_row &r) { return r.column == column; });
    // An unknown column is added at the end, which leaves the indexes held by the lines valid
    // until the names have been taken.
    if (at == grid->rows.end()) {
        lh_column_map_row row;
        row.column = column;
        grid->rows.push_back(row);
        at = grid->rows.end() - 1;
    }
    if (how == 2) {
        // The row is only flagged, so the other indexes hold and its marks and names come back if
        // the column does.
        at->deleted = true;
    } else if (at->deleted) {
        at->deleted = false;
    } else {
        // The row goes to its place by name; the lines give their names back and forget
        // their rows, since the indexes move.
        take_all_names(rc, grid);
        for (int32_t list : {1, 2})
            for (lh_column_map_line &line : lines_of(grid, list))
                line.row = -1;
        // Copied after the names were taken, so the row carries the latest typed text to its new
        // place.
        lh_column_map_row moved = *at;
        grid->rows.erase(at);
        const std::string name = column_name(rc, column);
        size_t place = 0;
        while (place < grid->rows.size() &&
               defobj_compare_texts(rc, column_name(rc, grid->rows[place].column).c_str(), name.c_str()) <= 0)
            ++place;
        grid->rows.insert(grid->rows.begin() + static_cast<std::ptrdiff_t>(place), std::move(moved));
    }
    for (int32_t list : {1, 2}) {
        lh_column_map_scroll_range(rc, grid, list);
        lh_column_map_layout(rc, grid, list);
    }
}

// Handles a press on a label and the scrolling of an area. Returns 1 when the event was the grid's
// and 0 when it is left to others.
int32_t lh_column_map_event(ui_event *event, dlg_state *state, ui_view *item)
{
    lh_column_map_editor *grid = lh_object_dialog_grid(state);
    if (!grid || !event || !item)
        return 0;
    run_context *rc = state->rc;
    if (event->word[0] == UIEV_BUTTON_DOWN) {
        // A label lets the mouse through to its area: the press is the label's under it.
        const bool in_area = item == grid->area1 || item == grid->area2;
        // The coordinates are signed 16-bit values held in wider words: 65535 stands for -1, which
        // would otherwise pass as a point far to the right.
        const auto x = static_cast<int16_t>(static_cast<uint16_t>(event->word[2]));
        const auto y = static_cast<int16_t>(static_cast<uint16_t>(event->word[3]));
        for (int32_t list : {1, 2})
            for (lh_column_map_line &line : lines_of(grid, list)) {
                // The row index is used unchecked below. That holds because rows are flagged
                // rather than removed, and the one place that reorders them sets every line to -1
                // first.
                if (line.row < 0)
                    continue;
                if (in_area) {
                    ui_view_attrs at{};
                    at.mask = UIVA_POSITION | UIVA_SIZE;
                    // The right and lower edges don't count: a label at x 2 with width 93 takes
                    // presses from 2 to 94.
                    if (item != area_of(grid, list) || uivwg(toolkit(rc), line.label, &at) != 0 || x < at.x ||
                        x >= at.x + at.width || y < at.y || y >= at.y + at.height)
                        continue;
                } else if (line.label != item) {
                    continue;
                }
                lh_column_map_row &row = grid->rows[static_cast<size_t>(line.row)];
                bool &mark = list == 1 ? row.passed1 : row.passed2;
                mark = !mark;
                colour(rc, grid, line.label, mark);
                // The name can be typed at once after the click, whether it marked or cleared the
                // row.
                uiezFocusView(toolkit(rc), line.text);
                return 1;
            }
        return 0;
    }
    // Scroll events are expected at the area, not the bar, because lh_column_map_open makes each
    // area its bar's scrollee.
    if (event->word[0] == UIEV_SCROLL && (item == grid->area1 || item == grid->area2)) {
        const int32_t list = item == grid->area1 ? 1 : 2;
        const auto value = static_cast<int16_t>(static_cast<uint16_t>(event->word[5]));
        // An unchanged position is still answered as handled, but without a new layout.
        if (value != position_of(grid, list)) {
            position_of(grid, list) = value;
            lh_column_map_layout(rc, grid, list);
        }
        return 1;
    }
    return 0;
}

// Replaces all the document's maps by those the rows describe, in the form lh_column_map_load
// reads back. Returns 0 when there is no document or module, when the object isn't a graphic, or
// when a map can't be made.
int32_t lh_column_map_store(run_context *rc, lh_column_map_editor *grid)
{
    if (!grid || !grid->document || !rc->current_module)
        return 0;
    // Has to come before the rows are written: names in the fields of the current lines may not be
    // in their rows yet.
    take_all_names(rc, grid);
    defhandle *module = rc->current_module;
    const uint32_t document_id = item_id(rc, grid->document);
    auto *g = static_cast<defobj_graphics *>(defmem_lock(rc, grid->document));
    if (!g || g->h.kind != DEFK_GRAPHICS) {
        if (g)
            defmem_unlock(rc, grid->document);
        return 0;
    }
    // The document's maps go from the module, then the rows make them again.
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    ca_list *kind_list = m ? m->kind_lists[DEFK_COLUMN_MAP] : nullptr;
    defmem_unlock(rc, module);
    if (g->maps) {
        // Item 0 is taken each time because the list shrinks. The map leaves both the document's
        // and the module's list before it is freed, so neither is left with a dead handle.
        while (calpnitems(rc->ca, g->maps) > 0) {
            auto *map = reinterpret_cast<defhandle *>(calpitem(rc->ca, g->maps, 0));
            calpfdelete(rc->ca, g->maps, reinterpret_cast<uintptr_t>(map));
            if (kind_list)
                calpfdelete(rc->ca, kind_list, reinterpret_cast<uintptr_t>(map));
            defobj_free(rc, map);
        }
    } else {
        g->maps = calpcreate(rc->ca, 0, nullptr);
    }
    bool ok = g->maps != nullptr;
    ca_list *maps = g->maps;
    defmem_unlock(rc, grid->document);
    for (const lh_column_map_row &row : grid->rows) {
        if (row.deleted)
            continue;
        for (int32_t list = 1; ok && list <= 2; ++list) {
            const bool mark = passed(row, list);
            const std::string &name = list == 1 ? row.name1 : row.name2;
            // A map is kept for a mark or a name. A column marked in list 1 without a name and
            // unmarked in list 2 with "amt" gives two maps: type 1 without text and type 4 with
            // "amt". One with neither gives none.
            if (!mark && name.empty())
                continue;
            defhandle *map = nullptr;
            defobj_create(rc, module, DEFK_COLUMN_MAP, &map);
            auto *t = map ? static_cast<defobj_text *>(defmem_lock(rc, map)) : nullptr;
            if (!t) {
                ok = false;
                break;
            }
            // The map carries the id of its document; the column it belongs to is the stored
            // GUQ_COLID.
            t->h.item_id = document_id;
            t->text = name.empty() ? nullptr : defmem_strdup(rc, name.c_str());
            ok = (name.empty() || t->text) &&
                 defobj_stored_int_set(rc, &t->h, "GUQ_COLID", item_id(rc, row.column)) &&
                 defobj_stored_int_set(rc, &t->h, "ZB_COLTYPE", list == 1 ? (mark ? 1u : 3u) : (mark ? 2u : 4u));
            defmem_unlock(rc, map);
            if (ok && calpinsert(rc->ca, maps, -2, reinterpret_cast<uintptr_t>(map)) != 0) {
                err_pending_from_common_area(rc);
                ok = false;
            }
        }
    }
    // Set on every pass that gets this far, even if the new maps say the same as the old ones,
    // since the objects themselves were replaced.
    defobj_mark_modified(rc, grid->document);
    return ok ? 1 : 0;
}

// Builds the grid in the order its parts depend on: rows, areas and bars, heights, colours and
// font, then lines, range and layout. The caller owns the result and gives it back through
// lh_column_map_close and lh_column_map_free. It is null only when memory runs out.
lh_column_map_editor *lh_column_map_open(run_context *rc, dlg_state *state, defhandle *document)
{
    ut_context *tk = toolkit(rc);
    auto *grid = new (std::nothrow) lh_column_map_editor;
    if (!grid)
        return nullptr;
    grid->rc = rc;
    grid->document = document;
    // The result isn't needed: without columns the rows stay empty, and the lists are then built
    // with no lines.
    lh_column_map_load(rc, grid);
    ui_view *content = state->content;
    auto named = [&](int32_t n) { return dmd_item_named(tk, content, std::to_string(n).c_str()); };
    grid->area2 = named(406);
    grid->area1 = named(402);
    grid->bar2 = named(407);
    grid->bar1 = named(403);
    // The heights must be known before the lines are made, as they set both the number of lines
    // and the scroll range.
    grid->height1 = view_height(rc, grid->area1);
    grid->height2 = view_height(rc, grid->area2);
    ui_view_attrs colours{};
    colours.mask = UIVA_FOREGROUND | UIVA_BACKGROUND;
    if (uivwg(tk, content, &colours) == 0) {
        grid->colour_a = colours.foreground;
        grid->colour_b = colours.background;
    }
    ui_view_attrs font{};
    font.mask = UIVA_BACKGROUND | UIVA_FONT;
    // The page's item 0 supplies the font for the labels and fields; without it they keep the
    // toolkit's own.
    if (ui_view *first = named(0); first && uivwg(tk, first, &font) == 0) {
        grid->font = font.font;
        grid->background = font.background;
    }
    // Each bar scrolls its list's area.
    for (int32_t list : {1, 2})
        if (ui_view *bar = list == 1 ? grid->bar1 : grid->bar2) {
            ui_scrollbar_attrs a{};
            a.mask = 0x80;
            a.scrollee = area_of(grid, list);
            check(rc, uisbs(tk, bar, &a));
        }
    for (int32_t list : {1, 2}) {
        if (!area_of(grid, list))
            continue;
        // A failure ends the building, but the grid is still returned, with the error pending, so
        // the caller can close and free it as usual.
        if (!lh_column_map_create_lines(rc, grid, content, list))
            break;
        lh_column_map_scroll_range(rc, grid, list);
        lh_column_map_layout(rc, grid, list);
    }
    for (ui_view *area : {grid->area1, grid->area2})
        if (area)
            uivwad(tk, area, nullptr);
    return grid;
}

// Destroys the row widgets but keeps the rows. Text still in the fields is lost unless
// lh_column_map_store or another taker of names ran before.
void lh_column_map_close(run_context *rc, lh_column_map_editor *grid)
{
    if (!grid)
        return;
    ut_context *tk = toolkit(rc);
    for (int32_t list : {1, 2})
        for (lh_column_map_line &line : lines_of(grid, list)) {
            if (line.label)
                uivwd(tk, line.label);
            if (line.text)
                uivwd(tk, line.text);
            // With the pointers cleared, a second close does nothing and lh_column_map_take_name
            // leaves the stored names as they are.
            line.label = line.text = nullptr;
        }
}

void lh_column_map_free(lh_column_map_editor *grid)
{
    // Frees the memory only and touches no widget, so lh_column_map_close has to come first, while
    // the line pointers still exist.
    delete grid;
}
