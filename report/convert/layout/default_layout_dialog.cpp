// The default-layout dialog "ymbwld" the area tool opens: the six styles, whether the editor's
// text attributes are used, the groups of the data model with their print directions and the
// columns of the included groups with their labels, widths and heights. The two lists are
// panes of a fixed number of reusable rows, laid out again as they scroll; OK writes the
// choices into the data model and runs the generator (dflt_dialog_apply).
//
//   dflt_open_dialog               opens it modally for the tool's rectangle
//   dflt_dialog_open               opens it without waiting (the record, or null)
//   dflt_dialog_load_rows          the entries from the data model (522 without groups)
//   dflt_dialog_create_rows        the rows' widgets (3380 when one cannot be made)
//   dflt_dialog_layout_group_rows, dflt_dialog_layout_column_rows, dflt_dialog_set_scrollbars
//   dflt_dialog_event              the events of the items and rows
//   dflt_dialog_accept             OK: the choices written, the layout generated
//   dflt_dialog_free               what the dialog holds, freed when it closes
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "layout_editor.h"

#include "converter.h"
#include "datamodel.h"
#include "definition.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "run_context.h"
#include "run_model.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

// Keeps the dialog's choices in two entry lists, d->groups and d->columns, while a small set of
// widget rows shows the entries scrolled into view. dflt_dialog_open loads the entries, creates
// the rows and attaches the handlers. Toggling a group or moving a scroll bar goes through
// layout_rows, which saves a row's values into its entry before the row is reused. On OK,
// dflt_dialog_accept saves the rows once more, checks the sizes, writes groups and columns to the
// model and calls dflt_dialog_apply. Entry 0 of the groups stands for the report level and has no
// group handle.
ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

// Stored codes of the six styles in the order of the radio buttons.
const int32_t kStyleCodes[6] = {5, 3, 0, 1, 2, 4};
// Direction codes in the order of a group's pop-list, with the messages that name them.
const uint16_t kDirections[5] = {4, 260, 1, 1025, 16};
// Paired with kDirections by position, and the position is also the pop-list index kept in a group
// entry. Both tables must change together, along with the 5 and 4 written out in the load and
// accept code.
const int32_t kDirectionMessages[5] = {22141, 22001, 22142, 22002, 22143};

// Rows stand 30 apart and their widgets are 29 high, which leaves a gap of one between neighbours.
enum { ROW_HEIGHT = 30, ROW_WIDGET_HEIGHT = 29 };
// Other items are used by bare number: 0 to 5 are the radio buttons, 200 to 205 the style
// pictures, and 500 to 505 are read only for their widths, which size the parts of the rows.
enum { ITEM_CHECK = 10, ITEM_OK = 100, ITEM_CANCEL = 101, ITEM_GROUPS = 300, ITEM_COLUMNS = 301 };

// Gives 0 when the object cannot be locked, so a caller cannot tell that case from a stored 0.
uint32_t stored(run_context *rc, defhandle *d, const char *column)
{
    uint32_t v = 0;
    if (auto *h = static_cast<defobj_header *>(defmem_lock(rc, d))) {
        defobj_stored_int_get(rc, h, column, &v);
        defmem_unlock(rc, d);
    }
    return v;
}

// The name is copied into a string before the unlock, so the result does not depend on the locked
// record.
std::string name_of(run_context *rc, defhandle *d)
{
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
    std::string s = h ? defmem_text(rc, h->name) : "";
    if (h)
        defmem_unlock(rc, d);
    return s;
}

// A message without text becomes an empty string, since a std::string must not be built from null.
std::string message(run_context *rc, int32_t number)
{
    const char *t = msg_text(rc, number);
    return t ? t : "";
}

// A column's name as a label: its first letter and the first after each underscore in
// capitals, the rest in small letters, underscores as blanks.
std::string label_of_name(const std::string &name)
{
    std::string out;
    bool start = true;
    for (char c : name) {
        if (c == '_') {
            out += ' ';
            start = true;
            continue;
        }
        // toupper and tolower are undefined for negative values, so a char above 127 has to pass
        // through unsigned char first.
        const auto u = static_cast<unsigned char>(c);
        out += start ? char(std::toupper(u)) : char(std::tolower(u));
        start = false;
    }
    return out;
}

// A size in 1/10000 of a character with its four decimals: 7 characters read 7.0000.
std::string four_decimals(uint32_t value)
{
    char buffer[32];
    // The remainder is padded to four digits, so 10050 reads 1.0050 and not 1.50.
    std::snprintf(buffer, sizeof buffer, "%u.%04u", value / 10000, value % 10000);
    return buffer;
}

// Gives 0 for a null view or a failed query. A pane of height 0 still gets one row in
// dflt_dialog_create_rows if its list has an entry.
int16_t view_height(ut_context *tk, ui_view *v)
{
    ui_view_attrs a{};
    a.mask = 0x10;
    return v && uivwg(tk, v, &a) == 0 ? a.height : 0;
}

// Gives 0 for a null view, so an item that is not found makes its part of the rows 0 wide.
int16_t view_width(ut_context *tk, ui_view *v)
{
    ui_view_attrs a{};
    a.mask = 0x10;
    return v && uivwg(tk, v, &a) == 0 ? a.width : 0;
}

void place(ut_context *tk, ui_view *v, int16_t y, bool shown)
{
    ui_view_attrs a{};
    a.mask = 0x4;
    ui_view_attrs now{};
    now.mask = 0x4;
    // The x position is read first because the same mask bit sets x and y together; without it
    // each placed widget would move to x 0.
    uivwg(tk, v, &now);
    a.x = now.x;
    a.y = y;
    uivws(tk, v, &a);
    if (shown)
        uivwmp(tk, v);
    else
        uivwun(tk, v);
}

// The widget's text is copied and then freed here, so callers own only the string. A missing view
// or text reads as empty.
std::string field_text(run_context *rc, ui_view *v)
{
    char *t = v ? item_field_get_text(rc, v) : nullptr;
    std::string s = t ? t : "";
    fe_free_string(rc, &t);
    return s;
}

int name_view_event(ut_context *tk, ui_event *event, void *data);
int scroll_event(ut_context *tk, ui_event *event, void *data);

}  // namespace


namespace {

bool group_included(const dflt_dialog *d, int32_t entry) { return d->groups[size_t(entry)].include != 0; }

// The columns the column list shows: those of included groups, in order.
std::vector<int32_t> shown_columns(const dflt_dialog *d)
{
    // A position in the result is a row of the column list, and its value is an index into
    // d->columns. With four columns in groups 1, 1, 2 and 3 and group 2 left out, the result is 0,
    // 1, 3.
    std::vector<int32_t> out;
    for (size_t i = 0; i < d->columns.size(); ++i)
        if (group_included(d, d->columns[i].group_entry))
            out.push_back(int32_t(i));
    return out;
}

// A row's texts back into its entry before it shows another one.
void save_row(dflt_dialog *d, int32_t list, dflt_dialog::row &r)
{
    // A negative entry marks a row that shows nothing; using it as an index would run outside the
    // entry lists.
    if (r.entry < 0)
        return;
    run_context *rc = d->rc;
    if (list == 0) {
        // Only the direction is saved for a group, because name_view_event writes the include mark
        // straight into the entry.
        if (r.direction)
            d->groups[size_t(r.entry)].direction = item_poplist_get_index(rc, r.direction);
        return;
    }
    dflt_dialog::column_entry &c = d->columns[size_t(r.entry)];
    // The texts are kept just as typed; sizes are not parsed until OK, so an unfinished number
    // survives scrolling.
    c.label = field_text(rc, r.label);
    c.width = field_text(rc, r.width);
    c.height = field_text(rc, r.height);
}

void paint_name(ut_context *tk, dflt_dialog *d, int32_t list, const dflt_dialog::row &r)
{
    // This only asks for a redraw. name_view_event draws the name and reads the row's entry at
    // that time, so the entry must be set before this call.
    if (r.name)
        uivwad(tk, r.name, nullptr);
    (void)d;
    (void)list;
}

}  // namespace

// Returns 1 with both lists filled, or 0 when there is no editor, no usable tree or no group.
// Failures other than a missing editor are reported here, so the caller need not report them.
int32_t dflt_dialog_load_rows(run_context *rc, dflt_dialog *d)
{
    lay_editor *e = lay_get_editor(rc);
    if (!e)
        return 0;
    defhandle *model = nullptr;
    if (auto *m = static_cast<defobj_module *>(defmem_lock(rc, e->module))) {
        model = m->data_model;
        defmem_unlock(rc, e->module);
    }
    // The diagram's boxes go into the definition first, as the data-model editor shows them.
    if (e->document && e->document->editor_words[0])
        dme_store_diagram(static_cast<dme_state *>(e->document->editor_words[0]));
    rtm_definition view;
    std::map<uint32_t, defhandle *> handles;
    if (rtm_prepare_layout_tree(rc, e->module, view, handles) != 0) {
        err_report_pending(rc);
        rc->pending_flags = 0;
        return 0;
    }
    const std::vector<uint32_t> order = dm_walk_group_tree(view, 0);
    if (!model || order.empty()) {
        err_report_message(rc, K25_DATA_MODEL_HAS_NO_GROUPS_TO, nullptr);
        return 0;
    }
    const uint32_t type = stored(rc, model, "DFLT_TYPE");
    // The report level takes entry 0 so that its columns can refer to a group entry like any
    // others. Its include mark comes from bit 0x8000 of DFLT_TYPE, not from a group.
    d->groups.push_back({nullptr, (type & 0x8000) ? 1 : 0, 0});
    // Entries follow the order of the tree walk. An id without a handle, or a handle that is not a
    // group, is passed over.
    for (uint32_t id : order) {
        auto it = handles.find(id);
        if (it == handles.end())
            continue;
        auto *g = static_cast<defobj_group *>(defmem_lock(rc, it->second));
        if (!g || g->h.kind != DEFK_GROUP) {
            if (g)
                defmem_unlock(rc, it->second);
            continue;
        }
        const uint16_t dir = g->dflt_dir;
        defmem_unlock(rc, it->second);
        int32_t index = 0;
        // The top bit is the include mark and the rest the direction: 0x8104 is an included group
        // with code 260, index 1. A code not in the table falls back to index 0.
        for (int32_t k = 0; k < 5; ++k)
            if ((dir & 0x7FFF) == kDirections[k])
                index = k;
        // A stored CROSS_PROD overrides the direction code and selects the last choice of the
        // pop-list.
        if (stored(rc, it->second, "CROSS_PROD"))
            index = 4;
        d->groups.push_back({it->second, (dir & 0x8000) ? 1 : 0, index});
    }
    // Entry 0 is present even without groups, so fewer than two entries means that no group was
    // found.
    if (d->groups.size() < 2) {
        err_report_message(rc, K25_DATA_MODEL_HAS_NO_GROUPS_TO, nullptr);
        d->groups.clear();
        return 0;
    }
    // Appends the columns of one list under the given group entry. A null list adds nothing, and a
    // column that cannot be locked is skipped.
    auto add_columns = [&](int32_t entry, ca_list *list, bool report_level) {
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            auto *c = static_cast<defobj_column *>(defmem_lock(rc, h));
            if (!c)
                continue;
            // A report-level column made in the data-model editor belongs to the report
            // level's item id, 1; one read from an older definition may have none.
            const bool take = c->h.kind == DEFK_COLUMN && c->source != 2 && c->source != 3 &&
                              (!report_level || c->group_id <= 1);
            dflt_dialog::column_entry ce{entry, (c->flags & 0x20) ? 1 : 0, h, {}, {}, {}};
            const std::string label = defmem_text(rc, c->dflt_lbl);
            const std::string name = defmem_text(rc, c->h.name);
            // These values are copied because the column is unlocked before stored() is called,
            // and stored() takes its own lock.
            const uint8_t data_type = c->data_type;
            const uint32_t width = c->width;
            const uint16_t flags = c->flags;
            defmem_unlock(rc, h);
            if (!take)
                continue;
            // A stored label wins over one made from the column's name.
            ce.label = label.empty() ? label_of_name(name) : label;
            // Stored sizes count only as a pair: if either is 0, both are computed. They are
            // already in 1/10000 of a character, while the computed ones are whole characters and
            // are multiplied below.
            const uint32_t w = stored(rc, h, "DFLT_WID"), ht = stored(rc, h, "DFLT_HGT");
            uint32_t cw = 20, ch = 10;
            if (w && ht) {
                cw = w;
                ch = ht;
            } else {
                if (data_type == 1) {
                    // A precision of 10 gives a field 12 wide and 1 high, shown as 12.0000 and
                    // 1.0000.
                    cw = stored(rc, h, "PRECISION") + 2;
                    ch = 1;
                } else if (!(flags & 0x140) && data_type != 4 && data_type != 5 && data_type != 6) {
                    // The width is held between 1 and 40: 0 becomes 1 and 200 becomes 40.
                    cw = std::clamp<uint32_t>(width, 1, 40);
                    ch = 1;
                } else {
                    // File types other than 1, 11 and 12 keep the starting size of 20 by 10. For
                    // type 1 a width of 0 is taken as 40, not 1.
                    const uint32_t file_type = stored(rc, h, "FILE_TYPE");
                    if (file_type == 1) {
                        cw = width == 0 ? 40 : std::min<uint32_t>(width, 40);
                        ch = 1;
                    } else if (file_type == 11 || file_type == 12) {
                        cw = 7;
                        ch = 1;
                    }
                }
                cw *= 10000;
                ch *= 10000;
            }
            ce.width = four_decimals(cw);
            ce.height = four_decimals(ch);
            d->columns.push_back(ce);
        }
    };
    // Report-level columns go in first, under entry 0, so d->columns runs in the order of the
    // group entries; shown_columns keeps that order.
    if (auto *dm = static_cast<defobj_data_model *>(defmem_lock(rc, model))) {
        ca_list *report_columns = dm->lists[3];
        defmem_unlock(rc, model);
        add_columns(0, report_columns, true);
    }
    for (size_t g = 1; g < d->groups.size(); ++g) {
        auto *gr = static_cast<defobj_group *>(defmem_lock(rc, d->groups[g].group));
        ca_list *list = gr ? gr->columns : nullptr;
        if (gr)
            defmem_unlock(rc, d->groups[g].group);
        add_columns(int32_t(g), list, false);
    }
    return 1;
}

// Needs the content view, the panes and their heights to be set already. On failure it returns 0
// with a pending error, which the caller reports.
int32_t dflt_dialog_create_rows(run_context *rc, dflt_dialog *d)
{
    ut_context *tk = toolkit(rc);
    ui_view *content = d->state->content;
    auto width_of = [&](int32_t item) { return view_width(tk, item_find_by_number(rc, content, item)); };
    std::vector<std::string> directions;
    for (int32_t m : kDirectionMessages)
        directions.push_back(message(rc, m));
    std::vector<ui_string> entries;
    // The entries point into the strings of directions, so that vector must not change until the
    // last pop-list has been created.
    for (std::string &t : directions)
        entries.push_back(ui_string{t.data(), -1, 0});
    auto fail = [&] {
        // An error already pending says more about the cause, so 3380 is set only when there is
        // none.
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, 4, 3380);
        return 0;
    };
    auto name_view = [&](int32_t list, int32_t index, int16_t w) -> ui_view * {
        ui_view_attrs v{};
        v.mask = 0x1 | 0x4 | 0x10;
        v.callback = name_view_event;
        // The view keeps the address of its row_ref, which is why d->refs must not be resized
        // while the views exist.
        v.user_data = &d->refs[list][size_t(index)];
        v.width = w;
        v.height = ROW_WIDGET_HEIGHT;
        ui_drawn_attrs a{};
        return uidnc(tk, d->panes[list], &v, &a);
    };
    // A pane 240 high gives 240 / 30 + 1 = 9 rows, the extra one for an entry cut by the edge; a
    // list with fewer entries gets only as many rows as entries.
    const size_t group_rows =
        std::min<size_t>(size_t(d->pane_heights[0] / ROW_HEIGHT + 1), d->groups.size());
    // The limit is the number of all columns, not of those shown now, because including another
    // group later can bring more into the list.
    const size_t column_rows =
        std::min<size_t>(size_t(d->pane_heights[1] / ROW_HEIGHT + 1), d->columns.size());
    d->group_rows.assign(group_rows, {});
    d->column_rows.assign(column_rows, {});
    d->refs[0].clear();
    d->refs[1].clear();
    // Both ref vectors are filled completely before any view is created. A later push_back could
    // move the elements and leave the views with stale addresses.
    for (size_t i = 0; i < group_rows; ++i)
        d->refs[0].push_back({d, 0, int32_t(i)});
    for (size_t i = 0; i < column_rows; ++i)
        d->refs[1].push_back({d, 1, int32_t(i)});
    const int16_t name_w = width_of(500), dir_w = width_of(501);
    d->direction_x = int16_t(name_w + 4);
    for (size_t i = 0; i < group_rows; ++i) {
        dflt_dialog::row &r = d->group_rows[i];
        r.name = name_view(0, int32_t(i), name_w);
        ui_view_attrs v{};
        v.mask = 0x4 | 0x10;
        v.x = d->direction_x;
        v.width = dir_w;
        v.height = ROW_WIDGET_HEIGHT;
        ui_poplist_attrs p{};
        p.mask = UIPLA_ITEMS | UIPLA_VALUEINDEX;
        p.itemcnt = int32_t(entries.size());
        p.items = entries.data();
        p.valueindex = 0;
        r.direction = uiplc(tk, d->panes[0], &v, &p);
        if (!r.name || !r.direction)
            return fail();
    }
    const int16_t w1 = width_of(502), w2 = width_of(503), w3 = width_of(504), w4 = width_of(505);
    // Each part starts 4 after the one before it. Widths of 100, 120 and 60 put the label at 104,
    // the width at 228 and the height at 292.
    d->label_x = int16_t(w1 + 4);
    d->width_x = int16_t(w1 + w2 + 8);
    d->height_x = int16_t(w1 + w2 + w3 + 12);
    for (size_t i = 0; i < column_rows; ++i) {
        dflt_dialog::row &r = d->column_rows[i];
        r.name = name_view(1, int32_t(i), w1);
        auto field = [&](int16_t x, int16_t w) {
            ui_view_attrs v{};
            v.mask = 0x4 | 0x10;
            v.x = x;
            v.width = w;
            v.height = ROW_WIDGET_HEIGHT;
            ui_field_attrs f{};
            f.mask = UIFIA_EDITABLE;
            f.editable = 1;
            return uific(tk, d->panes[1], &v, &f);
        };
        r.label = field(d->label_x, w2);
        r.width = field(d->width_x, w3);
        r.height = field(d->height_x, w4);
        if (!r.name || !r.label || !r.width || !r.height)
            return fail();
    }
    return 1;
}

namespace {

// Lays a list's entries onto its rows: entry k of the shown sequence at 30k less the scroll
// position; a row that shows an entry keeps it, the others take the entries left.
void layout_rows(dflt_dialog *d, int32_t list, const std::vector<int32_t> &sequence)
{
    run_context *rc = d->rc;
    ut_context *tk = toolkit(rc);
    std::vector<dflt_dialog::row> &rows = list == 0 ? d->group_rows : d->column_rows;
    const int32_t top = d->scroll[list], height = d->pane_heights[list];
    std::vector<int32_t> wanted;
    for (size_t k = 0; k < sequence.size(); ++k) {
        // With the list scrolled by 45, entry 0 ends at -15 and is skipped, while entry 1 starts
        // at -15 and still shows its lower half.
        const int32_t y = int32_t(k) * ROW_HEIGHT - top;
        if (y + ROW_HEIGHT <= 0)
            continue;
        // Later entries lie still lower, so the first one below the pane ends the search; no more
        // entries are wanted than there are rows.
        if (y >= height || wanted.size() >= rows.size())
            break;
        wanted.push_back(int32_t(k));
    }
    std::vector<bool> used(rows.size(), false), placed(wanted.size(), false);
    // Puts wanted entry w on row r. Only a fresh row is loaded from its entry; one that keeps its
    // entry is just moved, so text being typed in it stays untouched.
    auto show = [&](size_t r, size_t w, bool fresh) {
        const int32_t k = wanted[w], entry = sequence[size_t(k)];
        dflt_dialog::row &row = rows[r];
        if (fresh) {
            // The old entry's texts must be saved before row.entry changes, or they would be
            // written into the new entry.
            save_row(d, list, row);
            row.entry = entry;
            if (list == 0) {
                if (row.direction)
                    item_poplist_set_index(rc, row.direction, d->groups[size_t(entry)].direction);
            } else {
                const dflt_dialog::column_entry &c = d->columns[size_t(entry)];
                item_field_set_text(rc, row.label, c.label.c_str());
                item_field_set_text(rc, row.width, c.width.c_str());
                item_field_set_text(rc, row.height, c.height.c_str());
            }
        }
        const int16_t y = int16_t(k * ROW_HEIGHT - top);
        row.shown = 1;
        place(tk, row.name, y, true);
        // The report level has no print direction, so its pop-list is hidden. The test must run
        // each time, because the same row may show a real group after scrolling.
        if (list == 0)
            place(tk, row.direction, y, entry != 0);
        else
            for (ui_view *v : {row.label, row.width, row.height})
                place(tk, v, y, true);
        paint_name(tk, d, list, row);
        used[r] = true;
        placed[w] = true;
    };
    // Rows that already show a wanted entry are settled first. Without this pass such a row could
    // be given away, and its entry loaded into another row before the typed text had been saved.
    for (size_t w = 0; w < wanted.size(); ++w)
        for (size_t r = 0; r < rows.size(); ++r)
            if (!used[r] && rows[r].entry == sequence[size_t(wanted[w])]) {
                show(r, w, false);
                break;
            }
    // The entries left over are on no row, so their saved texts are current and can be loaded into
    // the rows still free.
    for (size_t w = 0; w < wanted.size(); ++w) {
        if (placed[w])
            continue;
        for (size_t r = 0; r < rows.size(); ++r)
            if (!used[r]) {
                show(r, w, true);
                break;
            }
    }
    for (size_t r = 0; r < rows.size(); ++r)
        if (!used[r]) {
            // Rows left over are saved and then marked -1, so that a later save does not write
            // their old texts into the entry again.
            save_row(d, list, rows[r]);
            rows[r].entry = -1;
            rows[r].shown = 0;
            for (ui_view *v : {rows[r].name, rows[r].direction, rows[r].label, rows[r].width, rows[r].height})
                if (v)
                    uivwun(tk, v);
        }
}

}  // namespace

void dflt_dialog_layout_group_rows(dflt_dialog *d)
{
    // Groups stay listed whether included or not, since their names are where they are switched on
    // again.
    std::vector<int32_t> all;
    for (size_t i = 0; i < d->groups.size(); ++i)
        all.push_back(int32_t(i));
    layout_rows(d, 0, all);
}

void dflt_dialog_layout_column_rows(dflt_dialog *d) { layout_rows(d, 1, shown_columns(d)); }

// Sets the bars to the present number of entries. The column list goes back to the top on each
// call because its sequence may have changed; the group list does so only on opening. Call it
// before the rows are laid out, which read d->scroll.
void dflt_dialog_set_scrollbars(dflt_dialog *d, int32_t opening)
{
    ut_context *tk = toolkit(d->rc);
    const int32_t counts[2] = {int32_t(d->groups.size()), int32_t(shown_columns(d).size())};
    for (int list = 0; list < 2; ++list) {
        if (!d->bars[list])
            continue;
        if (list == 1 || opening)
            d->scroll[list] = 0;
        ui_scrollbar_attrs a{};
        a.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE | UISBA_LINEINCREMENT | UISBA_PAGEINCREMENT;
        a.minimum = 0;
        // The range is at least the pane's height: 5 rows in a pane of 240 need 150 but get 240,
        // so the thumb fills the bar; 20 rows get 600.
        const int32_t range = std::max<int32_t>(d->pane_heights[list], ROW_HEIGHT * counts[list]);
        // The maximum is a 16-bit number, so the range is cut to 32767 before the cast.
        a.maximum = int16_t(std::min<int32_t>(range, 32767));
        a.thumbsize = uint16_t(d->pane_heights[list]);
        a.thumbvalue = d->scroll[list];
        a.lineincrement = ROW_HEIGHT;
        a.pageincrement = d->pane_heights[list];
        uisbs(tk, d->bars[list], &a);
    }
}

namespace {

// A name view: the entry's name on the row's colours, swapped when the entry is included; a
// press toggles the entry.
int name_view_event(ut_context *tk, ui_event *event, void *data)
{
    auto *ref = static_cast<dflt_dialog::row_ref *>(data);
    dflt_dialog *d = ref->dialog;
    std::vector<dflt_dialog::row> &rows = ref->list == 0 ? d->group_rows : d->column_rows;
    // The row is looked up at each event by list and index, because the entry it shows changes
    // with scrolling.
    dflt_dialog::row &r = rows[size_t(ref->index)];
    if (r.entry < 0)
        return 0;
    // This points into the entry itself, so a toggle takes effect at once without save_row.
    int32_t *include = ref->list == 0 ? &d->groups[size_t(r.entry)].include : &d->columns[size_t(r.entry)].include;
    if (event->word[0] == UIEV_EXPOSE) {
        std::string name;
        // Entry 0 has no handle to read a name from, so the report level takes its name from
        // message 10013.
        if (ref->list == 0)
            name = r.entry == 0 ? message(d->rc, 10013) : name_of(d->rc, d->groups[size_t(r.entry)].group);
        else
            name = name_of(d->rc, d->columns[size_t(r.entry)].column);
        // An included entry shows white text on black, any other black on white.
        const int32_t back = *include ? d->colours[0] : d->colours[1], fore = *include ? d->colours[1] : d->colours[0];
        const ui_string solid{const_cast<char *>("solid"), -1, 0};
        uigrsp(tk, &solid);
        uigrst(tk, 1);
        uigrsf(tk, back);
        // The whole view is filled before the text is drawn; otherwise parts of a longer name
        // shown earlier would remain.
        const ui_rect all{0, 0, view_width(tk, r.name), view_height(tk, r.name)};
        uiofrt(tk, &all);
        uigrsf(tk, fore);
        uigrsb(tk, back);
        uiotxs(tk, name.c_str(), int32_t(name.size()), 4, 19);
        return 1;
    }
    if (event->word[0] != UIEV_BUTTON_DOWN)
        return 0;
    *include = *include ? 0 : 1;
    uivwad(tk, r.name, nullptr);
    if (ref->list == 0) {
        // The group's columns appear in the column list or leave it.
        dflt_dialog_set_scrollbars(d, 0);
        dflt_dialog_layout_column_rows(d);
    }
    return 1;
}

// The sample pictures of the six styles, drawn in a 66 x 52 box at (2, 2) of their views.
void draw_style_picture(ut_context *tk, int32_t style)
{
    auto box = [&](int x, int y, int w, int h) {
        const ui_rect r{int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
        uiort(tk, &r);
    };
    auto line = [&](int x1, int y1, int x2, int y2) { uiolin(tk, int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)); };
    switch (style) {
    case 0:  // tabular: labels over columns of rows
        for (int c = 0; c < 3; ++c) {
            // The three labels start at 6, 26 and 46 and are 16 wide, with the rows drawn below
            // them at 20, 28, 36 and 44.
            box(6 + 20 * c, 6, 16, 6);
            for (int r = 0; r < 4; ++r)
                line(6 + 20 * c, 20 + 8 * r, 22 + 20 * c, 20 + 8 * r);
        }
        break;
    case 1:  // master/detail: a master's fields, then its details as a table
        box(6, 6, 26, 6);
        box(36, 6, 26, 6);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                line(10 + 18 * c, 24 + 8 * r, 24 + 18 * c, 24 + 8 * r);
        break;
    case 2:  // form: labels beside their fields, one field a line
        for (int r = 0; r < 4; ++r) {
            line(6, 10 + 10 * r, 22, 10 + 10 * r);
            box(28, 6 + 10 * r, 32, 7);
        }
        break;
    case 3:  // form letter: lines of text with fields in them
        for (int r = 0; r < 5; ++r)
            line(6, 8 + 8 * r, r == 4 ? 36 : 60, 8 + 8 * r);
        box(30, 13, 16, 5);
        break;
    case 4:  // mailing labels side by side
        for (int c = 0; c < 2; ++c)
            for (int r = 0; r < 2; ++r) {
                box(6 + 30 * c, 6 + 22 * r, 26, 18);
                line(10 + 30 * c, 12 + 22 * r, 26 + 30 * c, 12 + 22 * r);
            }
        break;
    default:  // matrix: a grid of cells
        for (int k = 0; k <= 4; ++k) {
            // Five lines each way enclose four by four cells, from 6 to 62 across and from 6 to 46
            // down.
            line(6 + 14 * k, 6, 6 + 14 * k, 46);
            line(6, 6 + 10 * k, 62, 6 + 10 * k);
        }
        break;
    }
}

// A style's picture: drawn on exposure; a press makes its style the current one.
int picture_event(ut_context *tk, ui_event *event, void *data)
{
    auto *ref = static_cast<dflt_dialog::row_ref *>(data);
    dflt_dialog *d = ref->dialog;
    // For pictures the index in the row_ref is the style itself, 0 to 5, and not a row.
    const int32_t style = ref->index;
    if (event->word[0] == UIEV_EXPOSE) {
        const ui_string solid{const_cast<char *>("solid"), -1, 0};
        uigrsp(tk, &solid);
        uigrst(tk, 1);
        uigrsf(tk, d->colours[1]);
        // The 66 by 52 box with a margin of 2 on each side makes 70 by 56.
        const ui_rect all{0, 0, 70, 56};
        uiofrt(tk, &all);
        uigrsf(tk, d->colours[0]);
        uigrsb(tk, d->colours[1]);
        draw_style_picture(tk, style);
        return 1;
    }
    if (event->word[0] != UIEV_BUTTON_DOWN)
        return 0;
    // The selection in radio_groups is what dflt_dialog_accept reads; the buttons set below only
    // show it, so both must change together.
    if (d->state->radio_groups)
        d->state->radio_groups[0].selected = style;
    for (int32_t i = 0; i < 6; ++i)
        if (ui_view *radio = item_find_by_number(d->rc, d->state->content, i))
            item_radio_set(d->rc, radio, i == style ? 1 : 0);
    return 1;
}

int scroll_event(ut_context *tk, ui_event *event, void *data)
{
    auto *ref = static_cast<dflt_dialog::row_ref *>(data);
    dflt_dialog *d = ref->dialog;
    (void)event;
    ui_scrollbar_attrs a{};
    a.mask = UISBA_THUMBVALUE;
    // The new position is read from the bar, not from the event. If the thumb has not moved, the
    // rows need no new layout.
    if (uisbg(tk, d->bars[ref->list], &a) != 0 || a.thumbvalue == d->scroll[ref->list])
        return 0;
    d->scroll[ref->list] = a.thumbvalue;
    if (ref->list == 0)
        dflt_dialog_layout_group_rows(d);
    else
        dflt_dialog_layout_column_rows(d);
    return 1;
}

}  // namespace

// Returns 0 in every case. Its only work is on Cancel, where the row views are destroyed while the
// record still exists.
int32_t dflt_dialog_event(int32_t event, dlg_state *state, int32_t item)
{
    auto *d = static_cast<dflt_dialog *>(state->data);
    if (!d)
        return 0;
    if (event == 4198 && item == ITEM_CANCEL) {
        lay_free_dialog_views(d);
        return 0;
    }
    return 0;
}

// May run more than once: the row lists are emptied after their views are destroyed, so the later
// call from dflt_dialog_free finds nothing to destroy again. The group and column entries are
// kept.
void lay_free_dialog_views(dflt_dialog *d)
{
    ut_context *tk = d && d->rc ? toolkit(d->rc) : nullptr;
    if (!tk)
        return;
    for (auto *rows : {&d->group_rows, &d->column_rows}) {
        for (dflt_dialog::row &r : *rows)
            for (ui_view *v : {r.name, r.direction, r.label, r.width, r.height})
                if (v)
                    uivwd(tk, v);
        rows->clear();
    }
}

namespace {

// A column's width or height text in 1/10000 of a character, 1 to 99990000; false otherwise.
bool parse_size(run_context *rc, const std::string &text, uint32_t *out)
{
    // The parser is given a writable copy, so the text in the entry stays as the user typed it.
    // With four decimals 7.5 becomes 75000, and the upper limit stands for 9999 characters.
    std::string copy = text;
    int32_t value = 0;
    if (util_parse_number_text(rc, copy.data(), &value, 4) != 0 || value < 1 || value > 99990000)
        return false;
    *out = uint32_t(value);
    return true;
}

}  // namespace

// Returns 0 after a bad size or when nothing was generated, with the rows kept for another try;
// otherwise it returns 1, also when there is no record or editor to work on.
int32_t dflt_dialog_accept(dlg_state *state)
{
    auto *d = static_cast<dflt_dialog *>(state->data);
    run_context *rc = state->rc;
    lay_editor *e = lay_get_editor(rc);
    if (!d || !e)
        return 1;
    ut_context *tk = toolkit(rc);
    d->settings.use_editor_attributes = item_checkbox_get(rc, item_find_by_number(rc, state->content, ITEM_CHECK));
    d->settings.style = state->radio_groups ? state->radio_groups[0].selected : d->style;
    // Rows on view may hold edits that no scrolling has saved yet, so all are written back before
    // the entries are read.
    for (dflt_dialog::row &r : d->group_rows)
        save_row(d, 0, r);
    for (dflt_dialog::row &r : d->column_rows)
        save_row(d, 1, r);
    // All sizes are parsed before the first write below, so a bad one leaves the model unchanged.
    // They are kept by column index for the writing loop.
    std::vector<std::pair<uint32_t, uint32_t>> sizes(d->columns.size());
    const std::vector<int32_t> shown = shown_columns(d);
    for (size_t i = 0; i < d->columns.size(); ++i) {
        const dflt_dialog::column_entry &c = d->columns[i];
        // Columns of groups left out are checked too, since their sizes are also written to the
        // model.
        if (parse_size(rc, c.width, &sizes[i].first) && parse_size(rc, c.height, &sizes[i].second))
            continue;
        // Only a column of an included group has a row to scroll to; for others the message alone
        // is shown.
        if (group_included(d, c.group_entry)) {
            // The column list scrolls to the row so that the user sees what to mend.
            const int32_t before = int32_t(std::find(shown.begin(), shown.end(), int32_t(i)) - shown.begin());
            ui_scrollbar_attrs a{};
            a.mask = UISBA_THUMBSIZE | UISBA_RANGE;
            if (d->bars[1])
                uisbg(tk, d->bars[1], &a);
            // The position is held to the end of the range. With 20 columns in a pane of 240 the
            // limit is 600 - 240 = 360, so row 15 asks for 450 and gets 360, while row 5 gets 150.
            d->scroll[1] = int16_t(std::max(0, std::min<int32_t>(a.maximum - a.thumbsize, ROW_HEIGHT * before)));
            if (d->bars[1]) {
                ui_scrollbar_attrs v{};
                v.mask = UISBA_THUMBVALUE;
                // The bar is brought to the position the rows will use. As d->scroll is already
                // set, scroll_event would find no difference and do nothing.
                v.thumbvalue = d->scroll[1];
                uisbs(tk, d->bars[1], &v);
            }
            dflt_dialog_layout_column_rows(d);
        }
        const dflt_dialog::group_entry &g = d->groups[size_t(c.group_entry)];
        const std::string column = name_of(rc, c.column);
        // A null group handle means the report level, which is named by message 10013 as in the
        // group list.
        const std::string group = g.group ? name_of(rc, g.group) : message(rc, 10013);
        err_set_message_arg(rc, 0, column.c_str(), 1);
        err_set_message_arg(rc, 1, group.c_str(), 1);
        err_report_message(rc, K25_WIDTH_OR_HEIGHT_OF_COLUMN_IN, nullptr);
        return 0;
    }
    defobj_mark_modified(rc, e->module);
    d->settings.include_report_level = d->groups.empty() ? 0 : d->groups[0].include;
    // Starts at 1 because entry 0 has no group to write to; its include mark goes into the
    // settings above and from there into DFLT_TYPE.
    for (size_t g = 1; g < d->groups.size(); ++g)
        if (auto *gr = static_cast<defobj_group *>(defmem_lock(rc, d->groups[g].group))) {
            // The whole word is replaced: index 1 in an included group gives 260 with 0x8000
            // added, 0x8104. The clamp keeps an index outside the pop-list from reading past the
            // table.
            gr->dflt_dir = uint16_t(kDirections[std::clamp(d->groups[g].direction, 0, 4)] |
                                    (d->groups[g].include ? 0x8000 : 0));
            gr->h.state |= DEFS_CHANGED;
            defmem_unlock(rc, d->groups[g].group);
        }
    for (size_t i = 0; i < d->columns.size(); ++i) {
        const dflt_dialog::column_entry &c = d->columns[i];
        auto *col = static_cast<defobj_column *>(defmem_lock(rc, c.column));
        if (!col)
            continue;
        // Only bit 0x20, the include mark read on loading, is changed; the column's other flags
        // must survive.
        col->flags = uint16_t(c.include ? (col->flags | 0x20) : (col->flags & ~0x20));
        // The returned handle has to be stored back, since it need not be the one passed in.
        col->dflt_lbl = fe_dm_set_string(rc, col->dflt_lbl, c.label.c_str());
        // Accepted sizes are at least 1, so on the next opening the pair is found and used in
        // place of computed sizes.
        defobj_stored_int_set(rc, &col->h, "DFLT_WID", sizes[i].first);
        defobj_stored_int_set(rc, &col->h, "DFLT_HGT", sizes[i].second);
        col->h.state |= DEFS_CHANGED;
        defmem_unlock(rc, c.column);
    }
    // This runs last because the generator is to work from the choices just written. If it returns
    // 0 those choices stay in the model and the dialog keeps its rows.
    d->result = dflt_dialog_apply(rc, &d->settings);
    if (!d->result)
        return 0;
    lay_free_dialog_views(d);
    return 1;
}

void dflt_dialog_free(dflt_dialog *d)
{
    if (!d)
        return;
    // The views go first, because destroying them needs the rows and the run context held in the
    // record.
    lay_free_dialog_views(d);
    delete d;
}

namespace {

// Handles a state without a record, since dflt_dialog_free accepts null. The state itself is not
// freed here.
void release(dlg_state *state)
{
    if (state)
        dflt_dialog_free(static_cast<dflt_dialog *>(state->data));
}

}  // namespace

// Returns the record, or null on failure. Once the window is open the release handler is the one
// that frees the record.
dflt_dialog *dflt_dialog_open(run_context *rc, const vg_rect &area)
{
    lay_editor *e = lay_get_editor(rc);
    ut_context *tk = toolkit(rc);
    if (!e || !tk)
        return nullptr;
    auto *d = new (std::nothrow) dflt_dialog;
    if (!d)
        return nullptr;
    d->rc = rc;
    d->settings.rect[0] = area.x;
    d->settings.rect[1] = area.y;
    d->settings.rect[2] = area.width;
    d->settings.rect[3] = area.height;
    // The entries are loaded before any window exists, so a model without groups ends here with
    // only the record to delete. The message has already been shown.
    if (!dflt_dialog_load_rows(rc, d)) {
        delete d;
        return nullptr;
    }
    dlg_state *state = dlg_state_create(rc);
    if (!state) {
        delete d;
        return nullptr;
    }
    // The two records point at each other: item handlers reach the dialog through state->data, and
    // the picture handler reaches the radio group through d->state.
    d->state = state;
    state->data = d;
    state->window = shell_load_resource_window(rc, "ymbwld");
    state->content = state->window ? uiwnzContentView(state->window) : nullptr;
    auto fail = [&]() -> dflt_dialog * {
        // The window goes before the record, because its views hold addresses inside the record as
        // callback data.
        if (state->window)
            uiwnd(tk, state->window);
        delete d;
        rmem_free(rc, state->radio_groups);
        rmem_free(rc, state);
        err_report_pending(rc);
        rc->pending_flags = 0;
        return nullptr;
    };
    if (!state->content)
        return fail();
    state->item_handler = dflt_dialog_event;
    state->accept_handler = dflt_dialog_accept;
    state->release_handler = release;
    state->ok_item = ITEM_OK;
    state->cancel_item = ITEM_CANCEL;
    for (int list = 0; list < 2; ++list) {
        d->panes[list] = item_find_by_number(rc, state->content, ITEM_GROUPS + list);
        // The height must be known before the rows are created, as it decides their number.
        d->pane_heights[list] = view_height(tk, d->panes[list]);
        // The scroll bar stands at the pane's right edge.
        ui_view_attrs at{};
        at.mask = 0x4 | 0x10;
        uivwg(tk, d->panes[list], &at);
        // The ref lies in the record because the bar keeps its address. A bar has no row, hence
        // -1; scroll_event reads only the list.
        d->bar_refs[list] = {d, list, -1};
        ui_view_attrs v{};
        v.mask = 0x1 | 0x4 | 0x10;
        v.callback = scroll_event;
        v.user_data = &d->bar_refs[list];
        v.x = int16_t(at.x + at.width);
        v.y = at.y;
        v.width = 16;
        v.height = at.height;
        ui_scrollbar_attrs s{};
        d->bars[list] = d->panes[list] ? uisbc(tk, state->content, &v, &s) : nullptr;
        if (!d->panes[list])
            return fail();
    }
    // Colour 0 is black and colour 1 white; the drawing handlers swap them for included entries.
    d->colours[0] = uiwsfc(tk, 0, 0, 0);
    d->colours[1] = uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF);
    if (!dflt_dialog_create_rows(rc, d))
        return fail();
    // The style and check box the data model keeps.
    uint32_t type = 0;
    if (auto *m = static_cast<defobj_module *>(defmem_lock(rc, e->module))) {
        if (m->data_model)
            type = stored(rc, m->data_model, "DFLT_TYPE");
        defmem_unlock(rc, e->module);
    }
    // Takes the style code out from under the two flags: 0xC003 is code 3, style 1, with both
    // flags set.
    int32_t code = int32_t(type & 0x3FFF);
    // Codes 6 and 7 have no button of their own and are shown as code 5, the first style. Any
    // other unknown code also leaves style 0 selected.
    if (code == 6 || code == 7)
        code = 5;
    d->style = 0;
    for (int32_t i = 0; i < 6; ++i)
        if (kStyleCodes[i] == code)
            d->style = i;
    state->radio_groups = static_cast<dlg_radio_group *>(rmem_alloc(rc, sizeof(dlg_radio_group)));
    if (!state->radio_groups)
        return fail();
    // One group covers items 0 to 5, so its selected value is both an item number and a style
    // index.
    state->radio_groups[0] = {0, 5, d->style};
    state->radio_count = 1;
    for (int32_t i = 0; i < 6; ++i)
        if (ui_view *radio = item_find_by_number(rc, state->content, i))
            item_radio_set(rc, radio, i == d->style ? 1 : 0);
    item_checkbox_set(rc, item_find_by_number(rc, state->content, ITEM_CHECK), (type & 0x4000) ? 1 : 0);
    // The scroll positions are set to 0 here before the two layouts below use them.
    dflt_dialog_set_scrollbars(d, 1);
    dflt_dialog_layout_group_rows(d);
    dflt_dialog_layout_column_rows(d);
    // The views' own callbacks are set after this call, so that they are the ones that remain.
    item_view_set_callback(rc, state->content, dlg_item_callback, state);
    // The style pictures, the rows and the scroll bars keep their own handlers.
    for (int32_t i = 0; i < 6; ++i)
        if (ui_view *picture = item_find_by_number(rc, state->content, 200 + i)) {
            d->picture_refs[i] = {d, 2, i};
            ui_view_attrs own{};
            own.mask = 0x1;
            own.callback = picture_event;
            own.user_data = &d->picture_refs[i];
            uivws(tk, picture, &own);
        }
    for (int list = 0; list < 2; ++list) {
        std::vector<dflt_dialog::row> &rows = list == 0 ? d->group_rows : d->column_rows;
        for (size_t i = 0; i < rows.size(); ++i) {
            ui_view_attrs own{};
            own.mask = 0x1;
            own.callback = name_view_event;
            own.user_data = &d->refs[list][i];
            uivws(tk, rows[i].name, &own);
        }
        if (d->bars[list]) {
            ui_view_attrs own{};
            own.mask = 0x1;
            own.callback = scroll_event;
            own.user_data = &d->bar_refs[list];
            uivws(tk, d->bars[list], &own);
        }
    }
    dlg_track_item_changes(tk, state->content, item_find_by_number(rc, state->content, ITEM_OK), nullptr,
                           item_find_by_number(rc, state->content, ITEM_CANCEL));
    uivwmt(tk, state->content);
    // Unused rows are hidden again after the content's views have been mapped; done earlier, the
    // hiding would be undone by that mapping.
    for (auto *rows : {&d->group_rows, &d->column_rows})
        for (dflt_dialog::row &r : *rows)
            if (!r.shown)
                for (ui_view *v : {r.name, r.direction, r.label, r.width, r.height})
                    if (v)
                        uivwun(tk, v);
    // The same holds for the report level's pop-list, whose row is in use but has no direction to
    // show.
    for (dflt_dialog::row &r : d->group_rows)
        if (r.entry == 0 && r.direction)
            uivwun(tk, r.direction);
    if (shell_open_window(rc, state->window, 10, nullptr, nullptr, 21020, dlg_detach_item_listeners, state, nullptr,
                          nullptr) != 0) {
        err_report_pending(rc);
        rc->pending_flags = 0;
        return nullptr;
    }
    uiwnsh(tk, state->window);
    return d;
}

void dflt_open_dialog(run_context *rc, const vg_rect &area)
{
    dflt_dialog *d = dflt_dialog_open(rc, area);
    if (!d)
        return;
    // The window is kept in a local because the record may be gone when the modal run returns.
    ui_window *window = d->state->window;
    ut_context *tk = toolkit(rc);
    // Headless, a modal run with nobody to answer ends at once (9); the dialog goes with it.
    if (const int run = uiwnru(tk, window); run != 0 && run != 9) {
        err_set_pending(rc, 2, uint32_t(run));
        err_report_pending(rc);
        rc->pending_flags = 0;
    }
    // d is read only if window 10 is still this window, that is, if the dialog has not been
    // closed; the order of the tests matters for that.
    if (window && shell_find_window_by_number(rc, 10) == window)
        dlg_detach_item_listeners(rc, d->state);
}
