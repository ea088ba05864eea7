// The list-of-values window: the rows of a record group with a search text the user types.
// Every typed character reduces the rows to those whose key column begins with the search
// text (which may hold "%" and "_") and completes the text with what the remaining rows share;
// the chosen row (or -1) goes back to the owner. Before a window is shown, the owner's value
// can be validated against the rows: a single matching row is chosen without a window.
// Entry points: itbt_run_list_window, itbt_list_window_shown, itbt_list_window_row,
// itbt_set_list_row, itbt_list_window_row_count, itbt_list_window_refill,
// itbt_list_window_set_filter, itbt_list_window_set_current, itbt_list_window_free,
// itbt_list_window_reduce, itbt_list_window_type_char, itbt_list_window_backspace,
// itbt_list_window_accept, itbt_list_window_cancel, itbt_list_window_proc,
// itlm_relocate_list_defs.
//
// Invariants:
//  1. The search text is what every selected row's key text begins with (like-matched).
//  2. The length stack holds the search length after each typed character; its first entry
//     is the length the window started with.
//  3. The record goes once both the owner's free and the window's end have come (flag 0x80).
//  4. Over a record group the window keeps its key texts, folded, in sorted order: a search
//     text without wildcards then finds its rows as one range instead of testing every row.
//     While `known` holds, the selection is exactly the rows beginning with `known_prefix`.
//  5. The rows shown hold the current row whenever it moved since they last followed it; the
//     scroll bars move only the rows (and columns) shown, and always stand where those are.
#include "it.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "icrg.h"
#include "ifz.h"
#include "kolvane.h"
#include "win.h"

namespace {

constexpr uint16_t AUTO_SELECT = 0x0001, TITLE_ROW = 0x0002, VALIDATE = 0x0004, NO_START_SELECT = 0x0008, EXACT_START = 0x0020,
                   PLAIN_COLUMNS = 0x0040, RELEASE_PENDING = 0x0080, SKIP_FIND_ON_LEAVE = 0x0200;

int32_t default_selected_count(hicgc c, void *g, int32_t *n)
{
    *n = icrgl_count(c, static_cast<icrg_group *>(g));
    return 0;
}
int32_t default_total_count(hicgc c, void *g, int32_t *n)
{
    *n = icrg_row_count(c, static_cast<icrg_group *>(g));
    return 0;
}
int32_t default_selected_row(hicgc c, void *g, int32_t index, int32_t *row)
{
    return icrgl_selected_row(c, static_cast<icrg_group *>(g), index, row);
}
int32_t default_select_all(hicgc c, void *g) { return icrgl_reset(c, static_cast<icrg_group *>(g)); }
int32_t default_cell_text(hicgc c, void *g, int32_t column, int32_t row, char *buffer, size_t size)
{
    return icrg_get_cell(c, static_cast<icrg_group *>(g), column, row, buffer, size);
}
int32_t default_keep_row(hicgc c, void *g, int32_t row) { return icrgl_select_row(c, static_cast<icrg_group *>(g), row); }
int32_t default_drop_row(hicgc c, void *g, int32_t row)
{
    return icrgl_unselect_row(c, static_cast<icrg_group *>(g), row);
}
int32_t default_select_none(hicgc c, void *g) { return icrgl_empty(c, static_cast<icrg_group *>(g)); }

constexpr itbt_list_ops kDefaultOps{default_selected_count, default_total_count, default_selected_row,
                                    default_select_all,     default_cell_text,   default_keep_row,
                                    default_drop_row,       default_select_none};

int fold(int ch) { return ch < 0x80 ? std::toupper(ch) : ch; }

std::string stripped(const char *text)
{
    while (*text == ' ') ++text;
    return text;
}

// Whether the text begins with what the pattern describes ("%" any run, "_" one character).
bool like_prefix(const char *text, const char *pattern)
{
    if (!*pattern) return true;
    if (*pattern == '%') {
        for (const char *t = text;; ++t) {
            if (like_prefix(t, pattern + 1)) return true;
            if (!*t) return false;
        }
    }
    if (!*text) return false;
    if (*pattern != '_' && fold(static_cast<unsigned char>(*pattern)) != fold(static_cast<unsigned char>(*text)))
        return false;
    return like_prefix(text + 1, pattern + 1);
}

// Whether the whole text is what the pattern describes.
bool like_match(const char *text, const char *pattern)
{
    if (!*pattern) return !*text;
    if (*pattern == '%') {
        for (const char *t = text;; ++t) {
            if (like_match(t, pattern + 1)) return true;
            if (!*t) return false;
        }
    }
    if (!*text) return false;
    if (*pattern != '_' && fold(static_cast<unsigned char>(*pattern)) != fold(static_cast<unsigned char>(*text)))
        return false;
    return like_match(text + 1, pattern + 1);
}

// Where in the pattern a text that the pattern's beginning matches ends: the position, or -1
// when the pattern's beginning cannot match the whole text.
int32_t match_end(const char *text, const char *pattern, int32_t at = 0)
{
    if (!*text) return at;
    if (!pattern[at]) return -1;
    if (pattern[at] == '%') {
        const int32_t beyond = match_end(text, pattern, at + 1);
        return beyond >= 0 ? beyond : match_end(text + 1, pattern, at);
    }
    if (pattern[at] != '_' && fold(static_cast<unsigned char>(pattern[at])) != fold(static_cast<unsigned char>(*text)))
        return -1;
    return match_end(text + 1, pattern, at + 1);
}

size_t common_prefix(const std::string &a, const std::string &b)
{
    size_t n = 0;
    while (n < a.size() && n < b.size() && fold(static_cast<unsigned char>(a[n])) == fold(static_cast<unsigned char>(b[n])))
        ++n;
    return n;
}

}  // namespace

struct itbt_list_window {
    hicgc context;
    void *group;
    int32_t owner1, owner2;
    ui_window *window = nullptr;
    ui_view *content = nullptr;
    const itbt_list_column *columns;
    int32_t column_count;
    int32_t key_column = -1;  // index into columns
    int32_t initial_rows = 0;
    uint16_t flags;
    int32_t chosen = -1;
    int32_t current = 1;  // the list's current index into the selection
    int32_t first = 1;    // the index shown in the list's first row
    std::string typed, search, criteria = "%";
    std::vector<int32_t> stack{0};
    itbt_list_ops ops;
    int32_t width_unit;
    int32_t events = 0;
    bool closed = false;
    // Invariant 4: (folded key, row) by key then row, over every row of the group.
    std::vector<std::pair<std::string, int32_t>> index;
    bool known = false;
    std::string known_prefix;
    int32_t known_count = 0;
    // The key column's emphasis font (the list font made bold), made at the first drawing.
    ui_font *bold = nullptr;
    bool bold_made = false;
    // Bit-mapped displays: the search field with its label and the three buttons.
    bool bitmapped = false;
    ui_view *label = nullptr, *field = nullptr, *find = nullptr, *ok = nullptr, *cancel = nullptr;
    bool criteria_applied = true, criteria_changed = false;
    int32_t widest = 1;  // the widest column, in characters
    int16_t asked_width = 0, asked_height = 0;
    int32_t button_width = 0;  // what each of the three buttons is given
    // Bit-mapped displays: the list's scroll bars. The list follows the current row only when
    // that row has moved since it was last followed, so a bar can scroll the rows away from it.
    ui_view *vbar = nullptr, *hbar = nullptr;
    int32_t followed = 0;
    int32_t shift = 0;      // pixels of the rows scrolled out at the left
    int32_t shown[8] = {};  // what the bars were last given: value, maximum, page, step, each bar
    bool bars_known = false;
};

// ---- reduction

namespace {

int32_t column_chars(const itbt_list_window *w, const itbt_list_column &col)
{
    const int32_t cw = w->context->cell_width > 0 ? w->context->cell_width : 1;
    return w->width_unit ? col.width / cw : col.width;
}

int32_t key_text(itbt_list_window *w, int32_t row, std::string *out)
{
    char buffer[512];
    const itbt_list_column &col = w->columns[w->key_column];
    if (w->ops.cell_text(w->context, w->group, col.column, row, buffer, sizeof buffer) != 0) return 1;
    *out = stripped(buffer);
    return 0;
}

void show_count(itbt_list_window *w)
{
    int32_t n = 0, t = 0;
    w->ops.selected_count(w->context, w->group, &n);
    w->ops.total_count(w->context, w->group, &t);
    char format[128], text[160];
    if (n == t) {
        icgc_message_text(w->context, 800, format, sizeof format, nullptr);
        std::snprintf(text, sizeof text, *format ? format : "%d", int(t));
    } else {
        icgc_message_text(w->context, 801, format, sizeof format, nullptr);
        std::snprintf(text, sizeof text, *format ? format : "%d/%d", int(n), int(t));
    }
    itcn_set_hint(w->context, text, int32_t(std::strlen(text)));
    itcn_refresh(w->context);
}

void redraw(itbt_list_window *w)
{
    if (w->content) uivwad(w->context->application, w->content, nullptr);
}

void close_window(itbt_list_window *w)
{
    w->closed = true;
    itcn_clear_hint(w->context);
    if (w->window) uiwnhi(w->context->application, w->window);
    if (w->context->application) uiwsqu(w->context->application);
}

std::string folded(const std::string &text)
{
    std::string out(text);
    for (char &ch : out) ch = char(fold(static_cast<unsigned char>(ch)));
    return out;
}

bool uses_record_group(const itbt_list_window *w)
{
    return w->ops.cell_text == kDefaultOps.cell_text && w->ops.total_count == kDefaultOps.total_count &&
           w->ops.selected_count == kDefaultOps.selected_count && w->ops.keep_row == kDefaultOps.keep_row &&
           w->ops.select_all == kDefaultOps.select_all && !(w->flags & PLAIN_COLUMNS);
}

// The index of invariant 4, made afresh when the group's row count is not the one it holds.
bool index_ready(itbt_list_window *w, int32_t total)
{
    if (!uses_record_group(w)) return false;
    if (int32_t(w->index.size()) == total) return true;
    w->known = false;
    w->index.clear();
    w->index.reserve(size_t(total));
    for (int32_t row = 1; row <= total; ++row) {
        std::string key;
        if (key_text(w, row, &key)) {
            w->index.clear();
            return false;
        }
        w->index.emplace_back(folded(key), row);
    }
    std::sort(w->index.begin(), w->index.end());
    return true;
}

// The index's range of keys beginning with the folded prefix.
std::pair<size_t, size_t> prefix_range(const itbt_list_window *w, const std::string &prefix)
{
    const auto &x = w->index;
    const auto lo = std::lower_bound(x.begin(), x.end(), prefix,
                                     [](const std::pair<std::string, int32_t> &e, const std::string &p) { return e.first < p; });
    const auto hi = std::partition_point(lo, x.end(), [&](const std::pair<std::string, int32_t> &e) {
        return e.first.compare(0, prefix.size(), prefix) == 0;
    });
    return {size_t(lo - x.begin()), size_t(hi - x.begin())};
}

// Whether the search text's rows can come from the index: a literal text, and a selection that
// is every row or the rows of a prefix of it.
bool indexed_search(itbt_list_window *w, int32_t n, int32_t t, std::string *prefix)
{
    if (w->search.find_first_of("%_") != std::string::npos || !index_ready(w, t)) return false;
    *prefix = folded(w->search);
    if (n == t) return true;
    return w->known && n == w->known_count && prefix->compare(0, w->known_prefix.size(), w->known_prefix) == 0;
}

// Reduction through the index: the same selection, completion and chosen row as the walk.
int32_t indexed_reduce(hicgc c, itbt_list_window *w, int32_t apply, int32_t n, int32_t t, const std::string &prefix)
{
    const auto [lo, hi] = prefix_range(w, prefix);
    std::vector<int32_t> matching;
    matching.reserve(hi - lo);
    for (size_t i = lo; i < hi; ++i) matching.push_back(w->index[i].second);
    std::sort(matching.begin(), matching.end());
    if (apply) {
        if (matching.empty()) {
            if (w->ops.select_none(c, w->group)) return 1;
        } else if (int32_t(matching.size()) == t) {
            if (w->ops.select_all(c, w->group)) return 1;
        } else if (int32_t(matching.size()) != n) {
            // Fewer rows than are selected: back to every row, then just the matching ones.
            if (w->ops.select_all(c, w->group)) return 1;
            for (int32_t row : matching)
                if (w->ops.keep_row(c, w->group, row)) return 1;
        }
        w->known = true;
        w->known_prefix = prefix;
        w->known_count = int32_t(matching.size());
    }
    if (!matching.empty()) {
        // What every matching key shares is what the first and the last in key order share.
        std::string candidate;
        if (key_text(w, matching.front(), &candidate)) return 1;
        candidate.resize(std::min(candidate.size(), common_prefix(w->index[lo].first, w->index[hi - 1].first)));
        if (candidate.size() >= w->search.size()) w->search = candidate;
        w->chosen = matching.front();
    }
    show_count(w);
    return 0;
}

// The rows whose shown texts, joined column by column, the criteria describes; the criteria
// counts as applied only when every such row matched on its key text alone.
int32_t criteria_find(hicgc c, itbt_list_window *w)
{
    int32_t n = 0, t = 0;
    if (w->ops.selected_count(c, w->group, &n) || w->ops.total_count(c, w->group, &t)) return 1;
    size_t limit = 0;
    for (int32_t k = 0; k < w->column_count; ++k)
        if (w->columns[k].width > 0) limit += size_t(std::max(column_chars(w, w->columns[k]), int32_t(1)));
    std::vector<int32_t> matching;
    bool on_key = true;
    for (int32_t index = 1; index <= n; ++index) {
        int32_t row = 0;
        if (w->ops.selected_row(c, w->group, index, &row)) return 1;
        std::string joined;
        bool first = true;
        for (int32_t k = 0; k < w->column_count; ++k) {
            const itbt_list_column &col = w->columns[k];
            if (col.width <= 0) continue;
            char cell[512] = "";
            if (w->ops.cell_text(c, w->group, col.column, row, cell, sizeof cell)) return 1;
            joined += stripped(cell);
            if (joined.size() > limit) joined.resize(limit);
            if (like_match(joined.c_str(), w->criteria.c_str())) {
                matching.push_back(row);
                if (!first) on_key = false;
                break;
            }
            first = false;
        }
    }
    w->known = false;
    if (matching.empty()) {
        if (w->ops.select_none(c, w->group)) return 1;
    } else if (int32_t(matching.size()) == t) {
        if (w->ops.select_all(c, w->group)) return 1;
    } else {
        if (w->ops.select_all(c, w->group)) return 1;
        for (int32_t row : matching)
            if (w->ops.keep_row(c, w->group, row)) return 1;
    }
    w->criteria_applied = on_key;
    show_count(w);
    return 0;
}

// The search field shows the criteria with what was typed and completed in place of its
// leading wildcard; the field's text changes only when it differs.
void show_criteria(itbt_list_window *w)
{
    std::string shown;
    if (w->criteria_applied && w->criteria.find_first_of("%_") != std::string::npos) {
        const int32_t at = match_end(w->search.c_str(), w->criteria.c_str());
        if (at < 0) shown = w->criteria;
        else if (w->criteria[size_t(at)] == '%') shown = w->search + "%" + w->criteria.substr(size_t(at) + 1);
        else shown = w->search + w->criteria.substr(size_t(at));
    } else if (w->criteria_applied) {
        shown = w->criteria;
        w->search = w->criteria;
    } else {
        w->criteria = w->search + "%";
        shown = w->criteria;
    }
    if (!w->field) return;
    ut_context *tk = w->context->application;
    ui_field_attrs now{};
    now.mask = 0x20;
    uifig(tk, w->field, &now);
    const std::string current =
        now.value.text ? std::string(now.value.text, now.value.length < 0 ? std::strlen(now.value.text) : size_t(now.value.length))
                       : std::string();
    uifif(tk, &now);
    if (current == shown) return;
    ui_field_attrs a{};
    itbt_text_field_set(w->context, w->field, &a, shown.c_str(), int32_t(shown.size()), 0);
}

bool criteria_holds_more(const itbt_list_window *w) { return !w->criteria.empty() && w->criteria != "%"; }

}  // namespace

int32_t itbt_list_window_reduce(hicgc c, itbt_list_window *w, int32_t apply)
{
    int32_t n = 0, t = 0;
    if (w->ops.selected_count(c, w->group, &n) || w->ops.total_count(c, w->group, &t)) return 1;
    std::string prefix;
    if (indexed_search(w, n, t, &prefix)) return indexed_reduce(c, w, apply, n, t, prefix);
    if (apply) w->known = false;
    const bool by_number = n == t && !(w->flags & PLAIN_COLUMNS);
    std::vector<int32_t> matching;
    std::string candidate;
    bool first = true;
    for (int32_t index = 1; index <= n; ++index) {
        int32_t row = index;
        if (!by_number && w->ops.selected_row(c, w->group, index, &row)) return 1;
        std::string key;
        if (key_text(w, row, &key)) return 1;
        if (!like_prefix(key.c_str(), w->search.c_str())) continue;
        matching.push_back(row);
        if (first) candidate = key, first = false;
        else candidate.resize(common_prefix(candidate, key));
    }
    if (apply) {
        if (matching.empty()) {
            if (w->ops.select_none(c, w->group)) return 1;
        } else if (int32_t(matching.size()) == n && n == t) {
            if (w->ops.select_all(c, w->group)) return 1;
        } else {
            // Back to every row, then a selection of just the matching ones.
            if (w->ops.select_all(c, w->group)) return 1;
            for (int32_t row : matching)
                if (w->ops.keep_row(c, w->group, row)) return 1;
        }
    }
    if (!matching.empty()) {
        // The search text becomes what the matching rows share: typed text is completed and
        // wildcards collapse.
        if (w->search.find_first_of("%_") != std::string::npos || candidate.size() >= w->search.size())
            w->search = candidate;
        w->chosen = matching.front();
    }
    show_count(w);
    return 0;
}

int32_t itbt_list_window_type_char(hicgc c, itbt_list_window *w, uint32_t character)
{
    const char ch = char(std::toupper(int(character & 0xFF)));
    const std::string typed = w->typed, search = w->search;
    w->typed += ch;
    w->search += ch;
    int32_t before = 0, total = 0;
    std::string prefix;
    const auto rows_of = [w](const std::string &p) {
        const auto [lo, hi] = prefix_range(w, p);
        return int32_t(hi - lo);
    };
    if (!w->ops.selected_count(c, w->group, &before) && !w->ops.total_count(c, w->group, &total) &&
        indexed_search(w, before, total, &prefix) && rows_of(prefix) == 0 &&
        search.find_first_of("%_") == std::string::npos && rows_of(folded(search)) == before) {
        // Nothing begins so: the character goes again, and the selection, which holds the rows
        // of the shorter text, stays as it is.
        ifz_ring_bell(c);
        w->typed = typed;
        w->search = search;
        show_count(w);
        return 0;
    }
    if (itbt_list_window_reduce(c, w, 1)) return 1;
    int32_t n = 0;
    w->ops.selected_count(c, w->group, &n);
    if (n == 0) {
        // Nothing begins so: the character goes again and the rows come back.
        ifz_ring_bell(c);
        w->typed = typed;
        w->search = search;
        if (w->ops.select_all(c, w->group)) return 1;
        if (criteria_holds_more(w)) {
            if (criteria_find(c, w)) return 1;
            w->criteria_applied = true;
        }
        return itbt_list_window_reduce(c, w, 1);
    }
    w->stack.push_back(int32_t(w->search.size()));
    w->current = 1;
    w->followed = 0;
    if (w->bitmapped) show_criteria(w);
    redraw(w);
    if ((w->flags & AUTO_SELECT) && n == 1) {
        w->ops.select_all(c, w->group);
        close_window(w);
    }
    return 0;
}

int32_t itbt_list_window_backspace(hicgc c, itbt_list_window *w)
{
    if (w->typed.empty() || w->stack.empty()) return 0;
    w->typed.pop_back();
    w->stack.pop_back();
    if (w->stack.empty()) w->search.clear();
    else w->search.resize(size_t(std::min<int32_t>(w->stack.back(), int32_t(w->search.size()))));
    if (!criteria_holds_more(w)) return itbt_list_window_refill(c, w);
    if (w->ops.select_all(c, w->group) || criteria_find(c, w) || itbt_list_window_reduce(c, w, 1)) return 1;
    w->current = 1;
    w->followed = 0;
    if (w->bitmapped) show_criteria(w);
    redraw(w);
    return 0;
}

int32_t itbt_list_window_find(hicgc c, itbt_list_window *w)
{
    if (!w->criteria_changed) {
        if (w->criteria_applied) return 0;
        if (w->ops.select_all(c, w->group) || itbt_list_window_reduce(c, w, 1)) return 1;
        w->criteria_applied = true;
        w->current = 1;
        w->followed = 0;
        redraw(w);
        return 0;
    }
    std::string text;
    if (w->field) {
        ui_field_attrs a{};
        a.mask = 0x20;
        uifig(c->application, w->field, &a);
        if (a.value.text) text.assign(a.value.text, a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length));
        uifif(c->application, &a);
    }
    if (text.size() > size_t(w->widest)) text.resize(size_t(w->widest));
    w->criteria = text.empty() ? "%" : text;
    w->typed.clear();
    w->search.clear();
    w->stack.clear();
    w->criteria_changed = false;
    if (w->ops.select_all(c, w->group) || criteria_find(c, w)) return 1;
    if (w->bitmapped) show_criteria(w);
    w->stack.push_back(0);
    w->current = 1;
    w->followed = 0;
    redraw(w);
    int32_t n = 0;
    w->ops.selected_count(c, w->group, &n);
    if ((w->flags & AUTO_SELECT) && n == 1) {
        w->ops.selected_row(c, w->group, 1, &w->chosen);
        w->ops.select_all(c, w->group);
        close_window(w);
        return 0;
    }
    if (!w->criteria_applied) {
        w->criteria_applied = true;
        return itbt_list_window_reduce(c, w, 1);
    }
    return 0;
}

int32_t itbt_list_window_accept(hicgc c, itbt_list_window *w)
{
    int32_t n = 0, row = -1;
    w->ops.selected_count(c, w->group, &n);
    if (n > 0) {
        if (w->ops.selected_row(c, w->group, w->current, &row)) {
            char text[128];
            icgc_message_text(c, 802, text, sizeof text, nullptr);
            itcn_set_message_text(c, text, std::strlen(text), 0);
            return 1;
        }
    }
    w->chosen = n > 0 ? row : -1;
    w->ops.select_all(c, w->group);
    close_window(w);
    return 0;
}

int32_t itbt_list_window_cancel(hicgc c, itbt_list_window *w)
{
    w->ops.select_all(c, w->group);
    w->chosen = -1;
    close_window(w);
    return 0;
}

// ---- the window

namespace {

// Rows a unit of the vertical bar stands for: the toolkit's bars count to 32767 at most, so a
// longer list is counted in blocks of k rows, k = ceil(rows / 32767).
int32_t rows_per_unit(int32_t rows) { return rows <= 32767 ? 1 : (rows + 32766) / 32767; }

// The bars as the rows shown leave them: the vertical one counts blocks of rows (value = first
// shown row - 1 over the row count, a page of the rows that fit, stepping a page less a row,
// each in blocks), the horizontal one pixels of the columns (a page of the view's width,
// stepping 80% of it).
void sync_bars(itbt_list_window *w, int32_t rows, int32_t fit, int32_t total, int32_t width)
{
    ut_context *tk = w->context->application;
    const int32_t cw = w->context->cell_width > 0 ? w->context->cell_width : 8;
    fit = std::max(fit, int32_t(1));
    const int32_t k = rows_per_unit(rows);
    const int32_t units = (std::max(rows, fit) + k - 1) / k, page = std::max(fit / k, int32_t(1));
    // The last page shown puts the thumb at the bar's end, whatever the blocks leave over.
    const int32_t at = w->first + fit - 1 >= rows ? std::max(units - page, int32_t(0)) : (w->first - 1) / k;
    const int32_t want[8] = {at, units, page, std::max((fit - 1) / k, int32_t(1)),
                             w->shift, std::max(total, width), std::max(width, int32_t(1)), std::max((width * 4 + 8) / 5, int32_t(1))};
    if (w->bars_known && std::equal(want, want + 8, w->shown)) return;
    ui_view *bars[2] = {w->vbar, w->hbar};
    for (int b = 0; b < 2; ++b) {
        if (!bars[b]) continue;
        const int32_t *v = want + 4 * b;
        ui_scrollbar_attrs a{};
        a.mask = 0x1 | 0x2 | 0x4 | 0x20 | 0x40;
        a.minimum = 0;
        a.maximum = int16_t(std::clamp(v[1], int32_t(0), int32_t(32767)));
        a.thumbsize = uint16_t(std::clamp(v[2], int32_t(1), int32_t(32767)));
        a.thumbvalue = int16_t(std::clamp(v[0], int32_t(0), std::max(int32_t(0), v[1] - v[2])));
        a.lineincrement = int16_t(b ? cw : 1);
        a.pageincrement = int16_t(std::min(v[3], int32_t(32767)));
        uisbs(tk, bars[b], &a);
    }
    std::copy(want, want + 8, w->shown);
    w->bars_known = true;
}

// A bar moved by the user: the rows (or columns) it stands for are shown; the current row
// stays what it was. The vertical bar's value counts blocks of rows: the bar at its end shows
// the last page, which the drawing keeps full.
int bar_event(ut_context *, ui_event *event, void *data)
{
    auto *w = static_cast<itbt_list_window *>(data);
    if (uint32_t(event->word[0]) != UIEV_SCROLL || w->closed) return 0;
    const int32_t value = int16_t(event->word[5]);
    if (reinterpret_cast<ui_view *>(event->word[1]) == w->hbar) {
        w->shift = std::max(value, int32_t(0));
    } else {
        int32_t n = 0;
        w->ops.selected_count(w->context, w->group, &n);
        const int32_t k = rows_per_unit(n);
        w->first = value >= w->shown[1] - w->shown[2] ? n : k * std::max(value, int32_t(0)) + 1;
    }
    w->bars_known = false;
    redraw(w);
    return 1;
}

// The list's rectangle: the rows' view with the vertical bar at its right and the horizontal
// bar under it (on bit-mapped displays), made the first time, moved after.
void place_list(itbt_list_window *w, int32_t x, int32_t y, int32_t width, int32_t height)
{
    hicgc c = w->context;
    ut_context *tk = c->application;
    const int32_t cw = c->cell_width > 0 ? c->cell_width : 8, ch = c->cell_height > 0 ? c->cell_height : 16;
    const int32_t across = !w->bitmapped ? 0 : c->platform_kind == 3 ? 18 : c->platform_kind == 2 ? 16 : 2 * cw;
    const int32_t down = !w->bitmapped ? 0 : c->platform_kind == 3 ? 18 : c->platform_kind == 2 ? 16 : ch;
    auto rect = [](ui_view_attrs *v, int32_t x, int32_t y, int32_t width, int32_t height) {
        v->x = int16_t(x), v->y = int16_t(y);
        v->width = int16_t(std::clamp(width, int32_t(1), int32_t(32767)));
        v->height = int16_t(std::clamp(height, int32_t(1), int32_t(32767)));
    };
    ui_view_attrs rows{};
    rows.mask = 0x4 | 0x10;
    rect(&rows, x, y, width - across, height - down);
    uivws(tk, w->content, &rows);
    if (!w->bitmapped) return;
    ui_view_attrs at[2] = {};
    rect(&at[0], x + std::max(width - across, int32_t(1)), y, across, height - down);
    rect(&at[1], x, y + std::max(height - down, int32_t(1)), width - across, down);
    ui_view **bars[2] = {&w->vbar, &w->hbar};
    for (int b = 0; b < 2; ++b) {
        if (*bars[b]) {
            at[b].mask = 0x4 | 0x10;
            uivws(tk, *bars[b], &at[b]);
            continue;
        }
        at[b].mask = 0x1 | 0x4 | 0x10 | 0x80000000u;
        at[b].callback = bar_event;
        at[b].user_data = w;
        at[b].mask2 = 0x1;
        at[b].mapped = 1;
        ui_scrollbar_attrs s{};
        s.mask = 0x8;
        s.horizontal = b;
        *bars[b] = uisbc(tk, uiwnzTopView(w->window), &at[b], &s);
    }
    w->bars_known = false;
}

void draw(itbt_list_window *w)
{
    hicgc c = w->context;
    ut_context *tk = c->application;
    ui_view_attrs a{};
    a.mask = 0x10;
    uivwg(tk, w->content, &a);
    uigrsf(tk, uigrgb(tk));
    const ui_rect all{0, 0, a.width, a.height};
    uiofrt(tk, &all);
    uigrsf(tk, 0);
    if (c->fonts[0]) uigrsn(tk, static_cast<ui_font *>(c->fonts[0]));
    const int16_t ch = c->cell_height > 0 ? c->cell_height : 16, cw = c->cell_width > 0 ? c->cell_width : 8;
    // On a bit-mapped display the search field above the list shows the search text, and the
    // list's rows begin at its top; in character mode the search line is the list's first row.
    const int32_t top = w->bitmapped ? 1 : 2;
    int16_t left = w->bitmapped ? 0 : cw;
    if (!w->bitmapped) {
        const std::string shown = w->search.empty() ? "%" : w->search + "%";
        // The texts are the runtime's: the wrappers draw them in the display's character set.
        itbt_draw_text(c, shown.data(), int32_t(shown.size()), cw, int16_t(ch - ch / 4), 0);
    }
    ui_font *normal = static_cast<ui_font *>(c->fonts[0]);
    if (!w->bold_made && normal) {
        w->bold_made = true;
        ui_font_request change{};
        change.mask = 0x10;
        change.weight = 7;
        w->bold = uifnde(tk, normal, &change);
    }
    int32_t n = 0;
    w->ops.selected_count(c, w->group, &n);
    // A list with column titles shows them in a row of their own above the rows.
    const int32_t titled = (w->flags & TITLE_ROW) ? 1 : 0;
    const int32_t visible = std::max(0, a.height / ch - top - titled);
    // A current row that moved is brought into view: the list scrolls to it.
    if (w->current != w->followed) {
        if (w->current < w->first) w->first = w->current;
        if (visible > 0 && w->current >= w->first + visible) w->first = w->current - visible + 1;
        w->followed = w->current;
    }
    // The last page stays full.
    w->first = std::clamp(w->first, int32_t(1), std::max(int32_t(1), n - std::max(visible, int32_t(1)) + 1));
    int32_t total = 0;
    for (int32_t k = 0; k < w->column_count; ++k)
        if (w->columns[k].width > 0) total += column_chars(w, w->columns[k]) * cw + cw;
    w->shift = std::clamp(w->shift, int32_t(0), std::max(int32_t(0), total - a.width));
    left = int16_t(left - w->shift);
    sync_bars(w, n, visible, total, a.width);
    if (titled) {
        int16_t x = left;
        const int16_t y = int16_t(top * ch + ch / 2);
        for (int32_t k = 0; k < w->column_count; ++k) {
            const itbt_list_column &col = w->columns[k];
            if (col.width <= 0) continue;
            if (col.title) itbt_draw_text(c, col.title, int32_t(std::strlen(col.title)), x, int16_t(y - ch / 4), 0);
            x = int16_t(x + column_chars(w, col) * cw + cw);
        }
    }
    for (int32_t index = w->first; index <= n && index < w->first + visible; ++index) {
        int32_t row = 0;
        if (w->ops.selected_row(c, w->group, index, &row)) break;
        const int16_t y = int16_t((index - w->first + top + titled) * ch + ch / 2);
        int16_t x = left;
        for (int32_t k = 0; k < w->column_count; ++k) {
            const itbt_list_column &col = w->columns[k];
            if (col.width <= 0) continue;
            char cell[256] = "";
            w->ops.cell_text(c, w->group, col.column, row, cell, sizeof cell);
            const int32_t length = int32_t(std::strlen(cell));
            // The key column's first characters, as many as the search text has, stand out in
            // the emphasis font: what the typed text (and its completion) already matched.
            int32_t lead = k == w->key_column ? std::min(int32_t(w->search.size()), length) : 0;
            while (lead > 0 && lead < length && (static_cast<unsigned char>(cell[lead]) & 0xC0) == 0x80) --lead;
            if (lead > 0 && w->bold && normal) {
                const char *const runs[] = {cell, cell + lead};
                const int32_t lengths[] = {lead, length - lead};
                ui_font *const fonts[] = {w->bold, normal};
                itbt_draw_texts(c, runs, lengths, fonts, 2, x, int16_t(y - ch / 4), -1);
            } else {
                itbt_draw_text(c, cell, length, x, int16_t(y - ch / 4), 0);
            }
            x = int16_t(x + column_chars(w, col) * cw + cw);
        }
        if (index == w->current) {
            uigrst(tk, 64);
            const ui_rect box{0, int16_t(y - ch + ch / 4), a.width, ch};
            uiofrt(tk, &box);
            uigrst(tk, 1);
        }
    }
}

void release(itbt_list_window *w) { delete w; }

void toggle_focus(itbt_list_window *w);

// A window destroyed under its owner (the window system going, a close) leaves the record to
// the owner's free, which then has no window to take away.
int window_event(ut_context *, ui_event *event, void *data)
{
    auto *w = static_cast<itbt_list_window *>(data);
    if (uint32_t(event->word[0]) == UIEV_WIN_DESTROY) {
        w->window = nullptr;
        w->content = w->label = w->field = w->find = w->ok = w->cancel = w->vbar = w->hbar = nullptr;
        w->closed = true;
    } else if (uint32_t(event->word[0]) == UIEV_WIN_KEY || uint32_t(event->word[0]) == UIEV_WIN_KEY + 1) {
        const ut_key key = ittb_event_key(event->word);
        int32_t function = 0;
        if (ittb_keymap_lookup(w->context, 2, &key, &function) == ITTB_KEY_BOUND && function == 1308) {
            toggle_focus(w);
            return 1;
        }
    }
    return 0;
}

// Function 1308 (and, without the terminal's list-of-values keys, Tab) moves the keyboard
// between the list and the search field.
void toggle_focus(itbt_list_window *w)
{
    ut_context *tk = w->context->application;
    if (!tk || !w->field || !w->content) return;
    const bool in_field = w->window && uifso(tk, w->window) == w->field;
    uifst(tk, in_field ? w->content : w->field);
}

int criteria_proc(ut_context *, ui_event *event, void *data)
{
    auto *w = static_cast<itbt_list_window *>(data);
    hicgc c = w->context;
    const uint32_t code = uint32_t(event->word[0]);
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (code) {
    case UIEV_FIELD_CHANGED: w->criteria_changed = true; return 0;
    case UIEV_FOCUS_PATH_IN:
        if (view == w->field) {
            itcn_clear_message(c);
            show_criteria(w);
        }
        return 0;
    case UIEV_BUTTON_PRESSED:
        ++w->events;
        itcn_clear_message(c);
        if (view == w->find) itbt_list_window_find(c, w);
        else if (view == w->ok) itbt_list_window_accept(c, w);
        else if (view == w->cancel) itbt_list_window_cancel(c, w);
        return 1;
    case UIEV_KEY:
    case UIEV_KEY + 1: {
        if (view != w->field) return 0;
        ++w->events;
        itcn_clear_message(c);
        const ut_key key = ittb_event_key(event->word);
        int32_t function = 0;
        const int32_t match = ittb_keymap_lookup(c, 2, &key, &function);
        if (match == ITTB_KEY_PREFIX) return event->word[7] = 1, 1;
        if (match == ITTB_KEY_BOUND) {
            if (function == 1000) {
                w->flags |= SKIP_FIND_ON_LEAVE;
                itbt_list_window_find(c, w);
            } else if (function == 1308) {
                toggle_focus(w);
            } else {
                return 0;
            }
            return event->word[7] = 1, 1;
        }
        if (!ittb_keymap_search(c, 2)) {
            switch (event->word[3]) {
            case 13: itbt_list_window_find(c, w); return event->word[7] = 1, 1;
            case 27: itbt_list_window_cancel(c, w); return event->word[7] = 1, 1;
            case 9: toggle_focus(w); return event->word[7] = 1, 1;
            default: break;
            }
        }
        return 0;
    }
    default: return 0;
    }
}

ui_view_attrs placed(int32_t x, int32_t y, int32_t width, int32_t height, itbt_list_window *w)
{
    ui_view_attrs v{};
    v.mask = 0x1 | 0x4 | 0x10 | 0x80000000u;
    v.callback = criteria_proc;
    v.user_data = w;
    v.x = int16_t(x), v.y = int16_t(y);
    v.width = int16_t(std::max(width, int32_t(1))), v.height = int16_t(std::max(height, int32_t(1)));
    v.mask2 = 0x1;
    v.mapped = 1;
    return v;
}

// The label and search field on the top line, the three buttons under the list, placed as the
// window's width and height allow; made the first time, moved after.
void place_views(itbt_list_window *w, int32_t width, int32_t height, int32_t button_width)
{
    hicgc c = w->context;
    ut_context *tk = c->application;
    const int32_t ch = c->cell_height > 0 ? c->cell_height : 16, cw = c->cell_width > 0 ? c->cell_width : 8;
    const itbt_list_column &key = w->columns[w->key_column];
    const int32_t key_width = std::min(w->width_unit ? key.width : key.width * cw, width - 9 * cw);
    const int32_t margin = std::max(0, (width - 9 * cw - key_width) / 2);
    const int32_t list_x = cw, list_bottom = 2 * ch + (height - 5 * ch);
    const int32_t button_height = ch + ch / 2;
    const int32_t button_y = list_bottom + std::max(0, (height - list_bottom - button_height) / 2);
    const int32_t gap = std::max(0, (width - 2 * list_x - 3 * button_width) / 2);
    const ui_view_attrs at[5] = {
        placed(margin, ch / 2, 6 * cw, ch, w),
        placed(margin + 7 * cw, ch / 2, key_width, ch, w),
        placed(list_x, button_y, button_width, button_height, w),
        placed(list_x + button_width + gap, button_y, button_width, button_height, w),
        placed(list_x + 2 * (button_width + gap), button_y, button_width, button_height, w),
    };
    ui_view **views[5] = {&w->label, &w->field, &w->find, &w->ok, &w->cancel};
    if (w->field) {
        for (int i = 0; i < 5; ++i) {
            if (!*views[i]) continue;
            ui_view_attrs move = at[i];
            move.mask = 0x4 | 0x10;
            uivws(tk, *views[i], &move);
        }
        return;
    }
    ui_view *parent = uiwnzTopView(w->window);
    char text[64] = "";
    icgc_message_text(c, 105, text, sizeof text, nullptr);
    ui_label_attrs l{};
    l.mask = 0x1;
    l.alignment = 1;
    ui_view_attrs label_at = at[0];
    label_at.mask &= ~0x1u;
    w->label = itbt_label_create(c, parent, &label_at, &l, text, -1, 1);
    int32_t longest = 0;
    for (int32_t k = 0; k < w->column_count; ++k)
        if (w->columns[k].width > 0) longest += std::max(column_chars(w, w->columns[k]) - 2, int32_t(1));
    ui_field_attrs f{};
    f.mask = 0x8 | 0x10;
    f.editable = 1;
    f.maxlen = std::min(std::max(longest, w->widest), int32_t(32768));
    w->field = itbt_text_field_create(c, parent, &at[1], &f, w->search.c_str(), int32_t(w->search.size()), 0);
    const int numbers[3] = {105, 100, 101};
    for (int i = 0; i < 3; ++i) {
        icgc_message_text(c, numbers[i], text, sizeof text, nullptr);
        ui_pushb_attrs b{};
        *views[2 + i] = itbt_button_create(c, parent, &at[2 + i], &b, text, -1, 1);
    }
}

// The width every button gets: the widest of the three labels' preferred widths.
int32_t button_width(hicgc c)
{
    const int32_t cw = c->cell_width > 0 ? c->cell_width : 8;
    int32_t widest = 0;
    for (int number : {105, 100, 101}) {
        char text[64] = "";
        icgc_message_text(c, number, text, sizeof text, nullptr);
        const int32_t measured =
            c->application ? uitxma(c->application, text, -1, static_cast<ui_font *>(c->fonts[0]), 0, 0) : 0;
        widest = std::max(widest, (measured > 0 ? measured : int32_t(std::strlen(text)) * cw) + 2 * cw);
    }
    return widest;
}

// The list between the search line and the buttons, a character in from the sides, and the
// label, field and buttons round it, as the window's content size allows.
void place_all(itbt_list_window *w, int32_t width, int32_t height)
{
    hicgc c = w->context;
    ut_context *tk = c->application;
    if (!tk || !w->content) return;
    const int32_t cw = c->cell_width > 0 ? c->cell_width : 8, ch = c->cell_height > 0 ? c->cell_height : 16;
    place_list(w, cw, 2 * ch, width - 2 * cw, height - 5 * ch);
    place_views(w, width, height, w->button_width);
    redraw(w);
}

// The window's own content view hears of the window's new size: what it holds follows.
int content_event(ut_context *tk, ui_event *event, void *data)
{
    auto *w = static_cast<itbt_list_window *>(data);
    if (uint32_t(event->word[0]) != UIEV_RESIZE || !w->window || w->closed) return 0;
    ui_view_attrs a{};
    a.mask = 0x10;
    if (uivwg(tk, uiwnzContentView(w->window), &a) == 0 && w->bitmapped) place_all(w, a.width, a.height);
    return 0;
}

// The list's rows that fit in its view, as the drawing lays them out.
int32_t rows_that_fit(itbt_list_window *w, int32_t *top_rows = nullptr)
{
    hicgc c = w->context;
    ui_view_attrs a{};
    a.mask = 0x10;
    if (!w->content || uivwg(c->application, w->content, &a) != 0) return 1;
    const int32_t ch = c->cell_height > 0 ? c->cell_height : 16;
    const int32_t top = (w->bitmapped ? 1 : 2) + ((w->flags & TITLE_ROW) ? 1 : 0);
    if (top_rows) *top_rows = top;
    return std::max(int32_t(1), a.height / ch - top);
}

// The current row moved by a number of rows, held to the rows there are.
void move_current(itbt_list_window *w, int32_t by)
{
    int32_t n = 0;
    w->ops.selected_count(w->context, w->group, &n);
    if (n < 1) return;
    const int32_t to = std::clamp(w->current + by, int32_t(1), n);
    if (to == w->current) return;
    w->current = to;
    redraw(w);
}

// A click in the list: the row under the pointer becomes current; a second click takes it.
void list_click(itbt_list_window *w, const ui_event *event)
{
    hicgc c = w->context;
    if (event->word[5] <= 1) uifst(c->application, w->content);
    int32_t top = 1;
    const int32_t fit = rows_that_fit(w, &top);
    const int32_t ch = c->cell_height > 0 ? c->cell_height : 16;
    const int32_t y = int16_t(event->word[3]);
    const int32_t slot = (y + ch / 4) / ch - top + 1;
    int32_t n = 0;
    w->ops.selected_count(c, w->group, &n);
    if (y < 0 || slot < 1 || slot > fit || w->first + slot - 1 > n) return;
    w->current = w->first + slot - 1;
    redraw(w);
    if (event->word[5] > 1) itbt_list_window_accept(c, w);
}

}  // namespace

int itbt_list_window_proc(ut_context *, ui_event *event, void *data)
{
    auto *w = static_cast<itbt_list_window *>(data);
    hicgc c = w->context;
    const int32_t code = int32_t(event->word[0]);
    switch (code) {
    case UIEV_EXPOSE:
        draw(w);
        return 1;
    case UIEV_KEY:
    case UIEV_KEY + 1: {
        ++w->events;
        itcn_clear_message(c);
        const ut_key key = ittb_event_key(event->word);
        int32_t function = 0;
        const int32_t match = ittb_keymap_lookup(c, 2, &key, &function);
        if (match == ITTB_KEY_PREFIX) return 1;
        if (match == ITTB_KEY_BOUND) {
            switch (function) {
            case 29:
            case 1001:
            case 1002: itbt_list_window_cancel(c, w); break;
            case 1000: itbt_list_window_accept(c, w); break;
            case 1300: itbt_list_window_backspace(c, w); break;
            case 1302: move_current(w, 1 - rows_that_fit(w)); break;
            case 1303: move_current(w, rows_that_fit(w) - 1); break;
            case 1306: move_current(w, -1); break;
            case 1307: move_current(w, 1); break;
            case 1308:
            case 1309: return 0;
            default: break;
            }
            return 1;
        }
        // A terminal without a list-of-values group leaves the window its plain keys: Return
        // takes the row, Escape leaves the list, BackSpace takes a typed character back.
        if (!ittb_keymap_search(c, 2)) {
            switch (event->word[3]) {
            case 13: itbt_list_window_accept(c, w); return 1;
            case 27: itbt_list_window_cancel(c, w); return 1;
            case 8: itbt_list_window_backspace(c, w); return 1;
            case 9: toggle_focus(w); return 1;
            // The arrows and the page keys move the current row.
            case 0x21: move_current(w, 1 - rows_that_fit(w)); return 1;
            case 0x22: move_current(w, rows_that_fit(w) - 1); return 1;
            case 0x26: move_current(w, -1); return 1;
            case 0x28: move_current(w, 1); return 1;
            // End and Home make the last and the first row current.
            case 0x23: move_current(w, INT32_MAX / 2); return 1;
            case 0x24: move_current(w, -(INT32_MAX / 2)); return 1;
            default: break;
            }
        }
        if (event->word[4] >= 0x20) itbt_list_window_type_char(c, w, uint32_t(event->word[4]));
        return 1;
    }
    case UIEV_BUTTON_DOWN:
        ++w->events;
        itcn_clear_message(c);
        list_click(w, event);
        return 1;
    default:
        return 0;
    }
}

// ---- the owner's interface

int32_t itbt_run_list_window(hicgc c, const itbt_list_request *r, itbt_list_window **out, const itbt_list_ops *ops)
{
    *out = nullptr;
    int32_t key = -1;
    for (int32_t i = 0; i < r->column_count; ++i)
        if (r->columns[i].width > 0) {
            key = i;
            break;
        }
    if (key < 0) return 1;
    auto *w = new (std::nothrow) itbt_list_window{};
    if (!w) return 7;
    w->context = c;
    w->group = r->group;
    w->owner1 = r->owner1;
    w->owner2 = r->owner2;
    w->columns = r->columns;
    w->column_count = r->column_count;
    w->key_column = key;
    w->flags = r->flags;
    w->width_unit = r->width_unit;
    w->ops = ops ? *ops : kDefaultOps;
    if (r->initial && *r->initial) {
        w->typed = w->search = w->criteria = r->initial;
        w->stack.push_back(int32_t(w->search.size()));
    }
    const auto fail = [&] {
        release(w);
        return 1;
    };
    if (w->ops.select_all(c, w->group) || w->ops.selected_count(c, w->group, &w->initial_rows)) return fail();
    if (itbt_list_window_reduce(c, w, 1)) return fail();
    int32_t n = 0;
    w->ops.selected_count(c, w->group, &n);
    if (n == 0) {
        w->search.clear();
        w->criteria.clear();
        w->typed.clear();
        w->stack.assign(1, 0);
        w->chosen = -1;
    }
    if ((w->flags & VALIDATE) && n > 0) {
        const std::string value = r->initial ? stripped(r->initial) : "";
        int32_t equal = 0, equal_row = -1;
        for (int32_t index = 1; index <= n && equal < 2; ++index) {
            int32_t row = 0;
            std::string text;
            if (w->ops.selected_row(c, w->group, index, &row) || key_text(w, row, &text)) return fail();
            if (text.size() == value.size() && common_prefix(text, value) == value.size()) {
                ++equal;
                equal_row = row;
            }
        }
        if (equal == 1 || n == 1) {
            if (n == 1 && equal != 1) w->ops.selected_row(c, w->group, 1, &equal_row);
            w->chosen = equal_row;
            itcn_clear_hint(c);
            *out = w;
            return 0;
        }
    } else if (w->flags & VALIDATE) {
        int32_t t = 0;
        w->ops.total_count(c, w->group, &t);
        if (t == 0) return fail();
    } else if (n == 1 && (w->flags & AUTO_SELECT)) {
        if (w->flags & NO_START_SELECT) {
            w->flags &= uint16_t(~AUTO_SELECT);
        } else {
            int32_t row = 0;
            std::string text;
            if (w->ops.selected_row(c, w->group, 1, &row) || key_text(w, row, &text)) return fail();
            if (!(w->flags & EXACT_START) || text == w->search) {
                w->chosen = row;
                *out = w;
                return 0;
            }
        }
    }
    if (w->criteria.find('%') == std::string::npos) w->criteria += '%';
    // Without the terminal's list-of-values keys the window answers its plain keys.
    ittb_load_keymap(c, 2);
    ut_context *tk = c->application;
    for (int32_t k = 0; k < w->column_count; ++k)
        if (w->columns[k].width > 0) w->widest = std::max(w->widest, column_chars(w, w->columns[k]));
    if (tk) {
        w->bitmapped = !(c->platform_kind == 5 || c->platform_kind == 6);
        const int32_t cw = c->cell_width > 0 ? c->cell_width : 8, ch = c->cell_height > 0 ? c->cell_height : 16;
        int32_t buttons = w->bitmapped ? button_width(c) : 0;
        // Three buttons side by side must fit: the window widens to them.
        const int32_t width = w->bitmapped ? std::max(int32_t(r->width), 3 * buttons + 2 * cw) : r->width;
        ui_window_attrs wa{};
        wa.mask = 0x10 | 0x20 | (r->title && *r->title ? 0x200 : 0);
        wa.x = r->x, wa.y = r->y, wa.width = int16_t(std::min(width, int32_t(32767))), wa.height = r->height;
        if (r->title && *r->title) wa.title = ui_string{const_cast<char *>(r->title), -1, 0};
        w->window = uiwnc(tk, &wa);
        if (w->window) {
            uiwnzSetCallback(w->window, window_event, w);
            ui_view_attrs a{};
            a.mask = 0x1 | 0x4 | 0x10 | 0x200 | 0x80000000u;
            a.callback = itbt_list_window_proc;
            a.user_data = w;
            a.width = wa.width, a.height = r->height;
            if (w->bitmapped) {
                // The list between the search line and the buttons, a character in from the sides.
                a.x = int16_t(cw), a.y = int16_t(2 * ch);
                a.width = int16_t(std::max(wa.width - 2 * cw, int32_t(1)));
                a.height = int16_t(std::max(r->height - 5 * ch, int32_t(1)));
            }
            a.focusable = 1;
            a.mask2 = 0x1;
            a.mapped = 1;
            w->content = uivwc(tk, uidnvc(), uiwnzTopView(w->window), &a, nullptr);
            if (w->bitmapped && w->content) place_list(w, a.x, a.y, a.width, a.height);
            if (w->bitmapped) {
                w->button_width = buttons;
                place_views(w, wa.width, r->height, buttons);
                // The buttons' own font decides what they need: each gets the widest need.
                int32_t needed = 0;
                for (ui_view *button : {w->find, w->ok, w->cancel}) {
                    ui_size_request q{};
                    if (button && uivwgr(tk, button, &q) == 0) needed = std::max(needed, int32_t(q.answer[2]));
                }
                if (needed > buttons) {
                    w->button_width = needed;
                    if (3 * needed + 2 * cw > wa.width) {
                        wa.width = int16_t(std::min(3 * needed + 2 * cw, int32_t(32767)));
                        ui_window_attrs wider{};
                        wider.mask = 0x20;
                        wider.width = wa.width, wider.height = wa.height;
                        uiwns(tk, w->window, &wider);
                    }
                    place_all(w, wa.width, r->height);
                }
                ui_view_attrs follow{};
                follow.mask = 0x1;
                follow.callback = content_event;
                follow.user_data = w;
                uivws(tk, uiwnzContentView(w->window), &follow);
                show_criteria(w);
                w->search = w->typed;
                w->criteria_changed = false;
            }
            uiwnsh(tk, w->window);
            if (w->content) uifst(tk, w->content);
        }
    }
    *out = w;
    return 0;
}

ui_window *itbt_list_window_shown(hicgc, const itbt_list_window *w) { return w && !w->closed ? w->window : nullptr; }

int32_t itbt_list_window_row(hicgc, const itbt_list_window *w) { return w->chosen; }

int32_t itbt_set_list_row(hicgc, itbt_list_window *w, int32_t row)
{
    w->chosen = row;
    return 0;
}

int32_t itbt_list_window_row_count(hicgc c, itbt_list_window *w)
{
    int32_t n = 0;
    w->ops.selected_count(c, w->group, &n);
    return n;
}

int32_t itbt_list_window_refill(hicgc c, itbt_list_window *w)
{
    if (w->ops.select_all(c, w->group) || itbt_list_window_reduce(c, w, 1)) return 1;
    w->current = 1;
    w->followed = 0;
    if (w->bitmapped) show_criteria(w);
    redraw(w);
    return 0;
}

int32_t itbt_list_window_set_filter(hicgc, itbt_list_window *w, const char *text)
{
    w->typed.clear();
    w->search.clear();
    w->stack.clear();
    if (text) {
        w->typed = w->search = text;
        w->stack.push_back(int32_t(w->search.size()));
    }
    return 0;
}

int32_t itbt_list_window_set_current(hicgc c, itbt_list_window *w, int32_t row)
{
    int32_t n = 0;
    w->ops.selected_count(c, w->group, &n);
    for (int32_t index = 1; index <= n; ++index) {
        int32_t at = 0;
        if (w->ops.selected_row(c, w->group, index, &at) == 0 && at == row) {
            w->current = index;
            w->followed = 0;
            redraw(w);
            return 0;
        }
    }
    return 1;
}

int32_t itbt_run_list_window_modally(hicgc c, itbt_list_window *w)
{
    ut_context *tk = c->application;
    if (!tk || !w->window) return 1;
    while (!w->closed) {
        const int32_t seen = w->events;
        const int status = win_on_display() ? uiwsru(tk) : ittl_flush_events(c);
        if (status != 0) return 1;
        // Headless, scripted input that runs out cancels the list.
        if (!w->closed && !win_on_display() && w->events == seen) itbt_list_window_cancel(c, w);
    }
    return 0;
}

int32_t itbt_list_window_free(hicgc c, itbt_list_window *w)
{
    if (!w) return 1;
    if (w->window) {
        // Events still queued for the window reach nobody once it goes.
        for (ui_view *view : {uiwnzContentView(w->window), w->content, w->label, w->field, w->find, w->ok, w->cancel}) {
            if (!view) continue;
            ui_view_attrs a{};
            a.mask = 0x1;
            uivws(c->application, view, &a);
        }
        uiwnzSetCallback(w->window, nullptr, nullptr);
        uiwnd(c->application, w->window);
        w->window = nullptr;
    }
    release(w);
    return 0;
}

// ---- stored list definitions

namespace {

uint32_t word_at(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

int32_t itlm_relocate_list_defs(hicgc, const itlm_segment *segments, int32_t segment_count, const unsigned char *array,
                                uint8_t count, const unsigned char *chain, itlm_list_def *out, int32_t out_size,
                                int32_t *made)
{
    *made = 0;
    const auto resolve = [&](uint32_t ref, const unsigned char **to) {
        *to = nullptr;
        if (ref == 0) return true;
        const uint32_t segment = ref & 0xFF, offset = ref >> 8;
        if (int32_t(segment) >= segment_count || !segments[segment].address) return false;
        if (offset >= segments[segment].size) return false;
        *to = segments[segment].address + offset;
        return true;
    };
    const auto inside = [&](const unsigned char *p) {
        for (int32_t s = 0; s < segment_count; ++s)
            if (segments[s].address && p >= segments[s].address &&
                p + 72 <= segments[s].address + segments[s].size)
                return true;
        return false;
    };
    // A definition counts as made only once every reference of it resolved: one that fails
    // half-way hands the caller none of its words.
    const auto relocate = [&](const unsigned char *def) {
        if (*made >= out_size || !inside(def)) return false;
        itlm_list_def d{};
        static const int kWords[5] = {0, 1, 2, 3, 7};
        for (int k = 0; k < 5; ++k)
            if (!resolve(word_at(def + 4 * kWords[k]), &d.references[k])) return false;
        out[(*made)++] = d;
        return true;
    };
    int32_t walked = 0;
    for (const unsigned char *def = chain; def; def = out[*made - 1].references[1]) {
        // A chain that loops never ends: it is at most as long as the room for it.
        if (++walked > out_size || !relocate(def)) return 1;
    }
    for (int32_t i = 0; i < count; ++i)
        if (!array || !relocate(array + 72 * i)) return 1;
    return 0;
}
