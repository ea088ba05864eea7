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
//  5. The rows are shown by the list view "mtlist" (list_view.cpp), which asks the window for
//     the selection's count, rows and texts: after every change of the selection the list is
//     reset, and the record's columns stay the list's until the window goes.
#include "it.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "icrg.h"
#include "ifmi.h"
#include "ifz.h"
#include "kolvane.h"
#include "win.h"

namespace {

// The window's own marks beside its request's flags (ITBT_LIST_*).
constexpr uint16_t RELEASE_PENDING = 0x0080, SKIP_FIND_ON_LEAVE = 0x0200;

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

namespace {
using key_order = std::vector<std::pair<std::string, int32_t>>;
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
    int32_t current = 1;  // the current index into the selection while there is no list view
    std::string typed, search, criteria = "%";
    std::vector<int32_t> stack{0};
    itbt_list_ops ops;
    int32_t width_unit;
    int32_t direction = 1;  // 2: right to left, the search line and the buttons mirrored
    int32_t events = 0;
    bool closed = false;
    // Invariant 4: (folded key, row) by key then row, over every row of the group.
    std::shared_ptr<const key_order> index;
    bool known = false;
    std::string known_prefix;
    int32_t known_count = 0;
    // Bit-mapped displays: the search field with its label and the three buttons.
    bool bitmapped = false;
    ui_view *label = nullptr, *field = nullptr, *find = nullptr, *ok = nullptr, *cancel = nullptr;
    bool criteria_applied = true, criteria_changed = false;
    int32_t widest = 1;  // the widest column, in characters
    int16_t asked_width = 0, asked_height = 0;
    int32_t button_width = 0;  // what each of the three buttons is given
    // The list view "mtlist" that shows the selected rows, with its scroll bars.
    ui_view *list = nullptr;
    itlm_list_view *lv = nullptr;
    std::vector<itbt_list_column> list_columns;  // the columns with their widths in pixels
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

// The list view asks for the rows again and makes the first one current.
void reset_list(itbt_list_window *w, int32_t index = 0)
{
    if (w->lv) itlm_list_reset(w->context, w->lv, nullptr, index);
    else w->current = std::max(index, int32_t(1));
}

int32_t current_index(const itbt_list_window *w) { return w->lv ? itlm_list_current_row(w->context, w->lv) : w->current; }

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
           w->ops.select_all == kDefaultOps.select_all && !(w->flags & ITBT_LIST_PLAIN_COLUMNS);
}

// The index of invariant 4 over one column, which the group keeps for every window over it until
// its rows change; a window goes on reading the index it took even after the group lets it go.
struct key_index : icrg_row_cache {
    int32_t column;
    std::shared_ptr<const key_order> keys;
};

void release_key_index(icrg_row_cache *cache) { delete static_cast<key_index *>(cache); }

bool index_ready(itbt_list_window *w)
{
    if (!uses_record_group(w)) return false;
    auto *g = static_cast<icrg_group *>(w->group);
    const int32_t column = w->columns[w->key_column].column;
    auto *held = g->row_cache && g->row_cache->release == release_key_index ? static_cast<key_index *>(g->row_cache)
                                                                            : nullptr;
    if (!held || held->column != column) {
        const int32_t total = icrg_row_count(w->context, g);
        auto keys = std::make_shared<key_order>();
        keys->reserve(size_t(total));
        for (int32_t row = 1; row <= total; ++row) {
            std::string key;
            if (key_text(w, row, &key)) return false;
            keys->emplace_back(folded(key), row);
        }
        std::sort(keys->begin(), keys->end());
        held = new key_index{{release_key_index}, column, std::move(keys)};
        icrg_set_row_cache(g, held);
    }
    if (w->index != held->keys) {
        w->index = held->keys;
        w->known = false;
    }
    return true;
}

// The index's range of keys beginning with the folded prefix.
std::pair<size_t, size_t> prefix_range(const itbt_list_window *w, const std::string &prefix)
{
    const key_order &x = *w->index;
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
    if (w->search.find_first_of("%_") != std::string::npos || !index_ready(w)) return false;
    *prefix = folded(w->search);
    if (n == t) return true;
    return w->known && n == w->known_count && prefix->compare(0, w->known_prefix.size(), w->known_prefix) == 0;
}

// Reduction through the index: the same selection, completion and chosen row as the walk.
int32_t indexed_reduce(hicgc c, itbt_list_window *w, int32_t apply, int32_t n, int32_t t, const std::string &prefix)
{
    const auto [lo, hi] = prefix_range(w, prefix);
    const key_order &x = *w->index;
    const int32_t count = int32_t(hi - lo);
    int32_t first_row = 0;  // of the matching rows, the one that comes first in the group
    for (size_t i = lo; i < hi; ++i)
        if (!first_row || x[i].second < first_row) first_row = x[i].second;
    if (apply) {
        if (count == 0) {
            if (w->ops.select_none(c, w->group)) return 1;
        } else if (count == t) {
            if (w->ops.select_all(c, w->group)) return 1;
        } else if (count != n) {
            // Fewer rows than are selected: back to every row, then just the matching ones, in
            // the group's order so that each is found from the one before.
            std::vector<int32_t> matching;
            matching.reserve(size_t(count));
            for (size_t i = lo; i < hi; ++i) matching.push_back(x[i].second);
            std::sort(matching.begin(), matching.end());
            if (w->ops.select_all(c, w->group)) return 1;
            for (int32_t row : matching)
                if (w->ops.keep_row(c, w->group, row)) return 1;
        }
        w->known = true;
        w->known_prefix = prefix;
        w->known_count = count;
    }
    if (count) {
        // What every matching key shares is what the first and the last in key order share.
        std::string candidate;
        if (key_text(w, first_row, &candidate)) return 1;
        candidate.resize(std::min(candidate.size(), common_prefix(x[lo].first, x[hi - 1].first)));
        if (candidate.size() >= w->search.size()) w->search = candidate;
        w->chosen = first_row;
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
    now.mask = UIFIA_VALUE;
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
    const bool by_number = n == t && !(w->flags & ITBT_LIST_PLAIN_COLUMNS);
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
    if (w->bitmapped) show_criteria(w);
    reset_list(w);
    if ((w->flags & ITBT_LIST_AUTO_SELECT) && n == 1) {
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
    if (w->bitmapped) show_criteria(w);
    reset_list(w);
    return 0;
}

int32_t itbt_list_window_find(hicgc c, itbt_list_window *w)
{
    if (!w->criteria_changed) {
        if (w->criteria_applied) return 0;
        if (w->ops.select_all(c, w->group) || itbt_list_window_reduce(c, w, 1)) return 1;
        w->criteria_applied = true;
        reset_list(w);
        return 0;
    }
    std::string text;
    if (w->field) {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE;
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
    reset_list(w);
    int32_t n = 0;
    w->ops.selected_count(c, w->group, &n);
    if ((w->flags & ITBT_LIST_AUTO_SELECT) && n == 1) {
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
        if (w->ops.selected_row(c, w->group, current_index(w), &row)) {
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

// The list view's rows are the selection's rows by index, its columns the request's columns.
char *cell_text(hicgc c, void *data, int32_t index, int32_t column, int32_t *)
{
    auto *w = static_cast<itbt_list_window *>(data);
    int32_t row = 0;
    if (column < 1 || column > w->column_count || w->ops.selected_row(c, w->group, index, &row) != 0) return nullptr;
    char cell[256] = "";
    w->ops.cell_text(c, w->group, w->columns[column - 1].column, row, cell, sizeof cell);
    const size_t n = std::strlen(cell);
    auto *out = static_cast<char *>(icgc_alloc(c, n + 1));
    if (out) std::memcpy(out, cell, n + 1);
    return out;
}
int32_t row_count(hicgc c, void *data)
{
    auto *w = static_cast<itbt_list_window *>(data);
    int32_t n = 0;
    w->ops.selected_count(c, w->group, &n);
    return n;
}
int32_t row_selectable(hicgc c, void *data, int32_t index)
{
    auto *w = static_cast<itbt_list_window *>(data);
    int32_t row = 0;
    return w->ops.selected_row(c, w->group, index, &row) == 0 ? 1 : 0;
}
// The key column's first characters, as many as the search text has, stand out: what the
// typed text (and its completion) already matched.
int32_t prefix_length(void *data) { return int32_t(static_cast<itbt_list_window *>(data)->search.size()); }

void release(itbt_list_window *w) { delete w; }

void toggle_focus(itbt_list_window *w);

// A window destroyed under its owner (the window system going, a close) leaves the record to
// the owner's free, which then has no window to take away.
// A key the list view does not take comes to the window: the list's own when the keyboard is
// on the list (not on the search field or a button).
int window_event(ut_context *, ui_event *event, void *data)
{
    auto *w = static_cast<itbt_list_window *>(data);
    if (uint32_t(event->word[0]) == UIEV_WIN_DESTROY) {
        w->window = nullptr;
        w->content = w->label = w->field = w->find = w->ok = w->cancel = w->list = nullptr;
        w->lv = nullptr;
        w->closed = true;
    } else if (uint32_t(event->word[0]) == UIEV_WIN_KEY || uint32_t(event->word[0]) == UIEV_WIN_KEY + 1) {
        ui_event key{};
        key.word[0] = UIEV_KEY;
        key.word[3] = event->word[2], key.word[4] = event->word[3], key.word[5] = event->word[4], key.word[6] = event->word[5];
        const ut_key bound = ittb_event_key(key.word);
        int32_t function = 0;
        if (ittb_keymap_lookup(w->context, 2, &bound, &function) == ITTB_KEY_BOUND &&
            function == ITLM_FN_TOGGLE_FOCUS) {
            toggle_focus(w);
            return 1;
        }
        ut_context *tk = w->context->application;
        ui_view *focus = tk && w->window ? uifso(tk, w->window) : nullptr;
        if (w->closed || !w->list || focus == w->field || focus == w->find || focus == w->ok || focus == w->cancel) return 0;
        key.word[1] = reinterpret_cast<uintptr_t>(w->list);
        return itbt_list_window_proc(tk, &key, w);
    }
    return 0;
}

// Function ITLM_FN_TOGGLE_FOCUS (and, without the terminal's list-of-values keys, Tab) moves the keyboard
// between the list and the search field.
void toggle_focus(itbt_list_window *w)
{
    ut_context *tk = w->context->application;
    if (!tk || !w->field || !w->lv) return;
    const bool in_field = w->window && uifso(tk, w->window) == w->field;
    if (in_field) itlm_list_focus(w->context, w->lv);
    else uifst(tk, w->field);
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
            if (function == ITTB_FN_ACCEPT) {
                w->flags |= SKIP_FIND_ON_LEAVE;
                itbt_list_window_find(c, w);
            } else if (function == ITLM_FN_TOGGLE_FOCUS) {
                toggle_focus(w);
            } else {
                return 0;
            }
            return event->word[7] = 1, 1;
        }
        if (!ittb_keymap_search(c, 2)) {
            switch (event->word[3]) {
            case WIN_VK_RETURN: itbt_list_window_find(c, w); return event->word[7] = 1, 1;
            case WIN_VK_ESCAPE: itbt_list_window_cancel(c, w); return event->word[7] = 1, 1;
            case WIN_VK_TAB: toggle_focus(w); return event->word[7] = 1, 1;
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
    v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    v.callback = criteria_proc;
    v.user_data = w;
    v.x = int16_t(x), v.y = int16_t(y);
    v.width = int16_t(std::max(width, int32_t(1))), v.height = int16_t(std::max(height, int32_t(1)));
    v.mask2 = UIVA2_MAPPED;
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
    // Right to left, each stands where its mirror image on the window's width would.
    const auto x_of = [&](int32_t x, int32_t extent) { return w->direction == 2 ? width - x - extent : x; };
    const ui_view_attrs at[5] = {
        placed(x_of(margin, 6 * cw), ch / 2, 6 * cw, ch, w),
        placed(x_of(margin + 7 * cw, key_width), ch / 2, key_width, ch, w),
        placed(x_of(list_x, button_width), button_y, button_width, button_height, w),
        placed(x_of(list_x + button_width + gap, button_width), button_y, button_width, button_height, w),
        placed(x_of(list_x + 2 * (button_width + gap), button_width), button_y, button_width, button_height, w),
    };
    ui_view **views[5] = {&w->label, &w->field, &w->find, &w->ok, &w->cancel};
    if (w->field) {
        for (int i = 0; i < 5; ++i) {
            if (!*views[i]) continue;
            ui_view_attrs move = at[i];
            move.mask = UIVA_POSITION | UIVA_SIZE;
            uivws(tk, *views[i], &move);
        }
        return;
    }
    ui_view *parent = uiwnzTopView(w->window);
    char text[64] = "";
    icgc_message_text(c, 105, text, sizeof text, nullptr);
    ui_label_attrs l{};
    l.mask = UILBA_ALIGNMENT;
    l.alignment = 1;
    ui_view_attrs label_at = at[0];
    label_at.mask &= ~UIVA_CALLBACK;
    w->label = itbt_label_create(c, parent, &label_at, &l, text, -1, 1);
    int32_t longest = 0;
    for (int32_t k = 0; k < w->column_count; ++k)
        if (w->columns[k].width > 0) longest += std::max(column_chars(w, w->columns[k]) - 2, int32_t(1));
    ui_field_attrs f{};
    f.mask = UIFIA_EDITABLE | UIFIA_MAXLEN;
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
    if (!tk || !w->lv) return;
    const int32_t cw = c->cell_width > 0 ? c->cell_width : 8, ch = c->cell_height > 0 ? c->cell_height : 16;
    const ui_rect r{int16_t(cw), int16_t(2 * ch), int16_t(std::max(width - 2 * cw, int32_t(1))),
                    int16_t(std::max(height - 5 * ch, int32_t(1)))};
    itlm_list_layout(c, w->lv, &r, 1);
    place_views(w, width, height, w->button_width);
}

// The window's own content view hears of the window's new size: what it holds follows.
int content_event(ut_context *tk, ui_event *event, void *data)
{
    auto *w = static_cast<itbt_list_window *>(data);
    if (uint32_t(event->word[0]) != UIEV_RESIZE || !w->window || w->closed) return 0;
    ui_view_attrs a{};
    a.mask = UIVA_SIZE;
    if (uivwg(tk, uiwnzContentView(w->window), &a) == 0 && w->bitmapped) place_all(w, a.width, a.height);
    return 0;
}

// The current row moved by the line and page keys, the list view's own moves; End and Home
// make the last and the first row current.
void move_current(itbt_list_window *w, int32_t count, int32_t direction)
{
    if (w->lv) itlm_list_move(w->context, w->lv, count, direction);
}

void move_to_end(itbt_list_window *w, bool last)
{
    int32_t n = 0;
    w->ops.selected_count(w->context, w->group, &n);
    if (w->lv && n > 0) itlm_list_set_current(w->context, w->lv, last ? n : 1);
}

}  // namespace

// The list view's notifications and the keys it leaves to the window.
int itbt_list_window_proc(ut_context *, ui_event *event, void *data)
{
    auto *w = static_cast<itbt_list_window *>(data);
    hicgc c = w->context;
    const uint32_t code = uint32_t(event->word[0]);
    if (w->closed) return 0;
    switch (code) {
    case ITLM_DOUBLE_CLICK:
        ++w->events;
        itcn_clear_message(c);
        itbt_list_window_accept(c, w);
        return 1;
    case ITLM_ACCEPT:
        ++w->events;
        itcn_clear_message(c);
        itbt_list_window_accept(c, w);
        event->word[7] = 1;
        return 1;
    case ITLM_CLICK:
    case ITLM_LINE_UP:
    case ITLM_LINE_DOWN:
    case ITLM_LEFT:
    case ITLM_RIGHT:
    case ITLM_PAGE_UP:
    case ITLM_PAGE_DOWN:
        ++w->events;
        itcn_clear_message(c);
        return 1;
    case UIEV_KEY:
    case UIEV_KEY + 1: {
        ++w->events;
        itcn_clear_message(c);
        const ut_key key = ittb_event_key(event->word);
        int32_t function = 0;
        const int32_t match = ittb_keymap_lookup(c, 2, &key, &function);
        if (match == ITTB_KEY_PREFIX) return event->word[7] = 1, 1;
        if (match == ITTB_KEY_BOUND) {
            switch (function) {
            case IFMI_LIST_VALUES:
            case ITTB_FN_CANCEL:
            case ITTB_FN_EXIT: itbt_list_window_cancel(c, w); break;
            case ITTB_FN_ACCEPT: itbt_list_window_accept(c, w); break;
            case ITLM_FN_BACKSPACE: itbt_list_window_backspace(c, w); break;
            case ITLM_FN_TOGGLE_FOCUS:
            case 1309: return 0;
            default: break;
            }
            return event->word[7] = 1, 1;
        }
        // A terminal without a list-of-values group leaves the window its plain keys: Return
        // takes the row, Escape leaves the list, BackSpace takes a typed character back.
        if (!ittb_keymap_search(c, 2)) {
            const int32_t page = w->lv ? itlm_list_page_rows(w->lv) : 1;
            switch (event->word[3]) {
            case WIN_VK_RETURN: itbt_list_window_accept(c, w); return event->word[7] = 1, 1;
            case WIN_VK_ESCAPE: itbt_list_window_cancel(c, w); return event->word[7] = 1, 1;
            case WIN_VK_BACKSPACE: itbt_list_window_backspace(c, w); return event->word[7] = 1, 1;
            case WIN_VK_TAB: toggle_focus(w); return event->word[7] = 1, 1;
            // The arrows and the page keys move the current row.
            case WIN_VK_PAGE_UP: move_current(w, page, 1); return event->word[7] = 1, 1;
            case WIN_VK_PAGE_DOWN: move_current(w, page, 2); return event->word[7] = 1, 1;
            case WIN_VK_UP: move_current(w, 1, 1); return event->word[7] = 1, 1;
            case WIN_VK_DOWN: move_current(w, 1, 2); return event->word[7] = 1, 1;
            default: break;
            }
        }
        // No list function goes to the last or the first row: End and Home do it under any key map.
        switch (event->word[3]) {
        case WIN_VK_END: move_to_end(w, true); return event->word[7] = 1, 1;
        case WIN_VK_HOME: move_to_end(w, false); return event->word[7] = 1, 1;
        default: break;
        }
        if (event->word[4] >= 0x20) itbt_list_window_type_char(c, w, uint32_t(event->word[4]));
        return event->word[7] = 1, 1;
    }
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
    w->direction = r->direction == 2 ? 2 : 1;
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
    if ((w->flags & ITBT_LIST_VALIDATE) && n > 0) {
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
    } else if (w->flags & ITBT_LIST_VALIDATE) {
        int32_t t = 0;
        w->ops.total_count(c, w->group, &t);
        if (t == 0) return fail();
    } else if (n == 1 && (w->flags & ITBT_LIST_AUTO_SELECT)) {
        if (w->flags & ITBT_LIST_NO_START_SELECT) {
            w->flags &= uint16_t(~ITBT_LIST_AUTO_SELECT);
        } else {
            int32_t row = 0;
            std::string text;
            if (w->ops.selected_row(c, w->group, 1, &row) || key_text(w, row, &text)) return fail();
            if (!(w->flags & ITBT_LIST_EXACT_START) || text == w->search) {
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
        w->bitmapped = !(c->platform_kind == ICPL_CHARACTER || c->platform_kind == ICPL_BLOCK);
        const int32_t cw = c->cell_width > 0 ? c->cell_width : 8, ch = c->cell_height > 0 ? c->cell_height : 16;
        int32_t buttons = w->bitmapped ? button_width(c) : 0;
        // Three buttons side by side must fit: the window widens to them.
        const int32_t width = w->bitmapped ? std::max(int32_t(r->width), 3 * buttons + 2 * cw) : r->width;
        ui_window_attrs wa{};
        wa.mask = UIWA_POSITION | UIWA_SIZE | (r->title && *r->title ? uint32_t(UIWA_TITLE) : 0u);
        wa.x = r->x, wa.y = r->y, wa.width = int16_t(std::min(width, int32_t(32767))), wa.height = r->height;
        if (r->title && *r->title) wa.title = ui_string{const_cast<char *>(r->title), -1, 0};
        if (w->direction == 2) {
            wa.mask |= UIWA_MASK2;
            wa.mask2 = UIWA2_READING_ORDER;
            wa.reading_order = 2;
        }
        w->window = uiwnc(tk, &wa);
        if (w->window) {
            uiwnzSetCallback(w->window, window_event, w);
            w->content = uiwnzTopView(w->window);
            // The list view: the selection's rows with the key column's typed part emphasised,
            // a highlighted current row, the keys of binding group 2 and both scroll bars; on a
            // bit-mapped display between the search line and the buttons, a character in from
            // the sides, in character mode over the whole window.
            ui_view_attrs a{};
            a.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
            a.callback = itbt_list_window_proc;
            a.user_data = w;
            a.x = int16_t(cw), a.y = 0;
            a.width = int16_t(std::max(wa.width - 2 * cw, int32_t(1))), a.height = r->height;
            if (w->bitmapped) {
                a.y = int16_t(2 * ch);
                a.height = int16_t(std::max(r->height - 5 * ch, int32_t(1)));
            }
            itlm_list_attrs la{};
            la.mask = ITLM_CELL_TEXT | ITLM_ROW_COUNT | ITLM_ROW_SELECTABLE | ITLM_PREFIX_LENGTH | ITLM_COLUMNS |
                      ITLM_CLIENT_DATA | ITLM_COLUMN_COUNT | ITLM_VERTICAL_BAR | ITLM_HORIZONTAL_BAR | ITLM_TITLES |
                      ITLM_DISPLAY | ITLM_KEY_GROUP | ITLM_PREFIX_COLUMN | ITLM_DIRECTION;
            la.context = c;
            la.cell_text = cell_text;
            la.row_count = row_count;
            la.row_selectable = row_selectable;
            la.prefix_length = prefix_length;
            // The list view takes widths in window units; the request's may be in characters.
            w->list_columns.assign(w->columns, w->columns + w->column_count);
            if (!w->width_unit)
                for (itbt_list_column &col : w->list_columns) col.width = std::min(col.width * cw, int32_t(32767));
            la.columns = w->list_columns.data();
            la.column_count = w->column_count;
            la.client_data = w;
            la.vertical_bar = la.horizontal_bar = 1;
            la.titles = (w->flags & ITBT_LIST_TITLE_ROW) ? 1 : 0;
            la.display = 0x00A9;
            la.key_group = 2;
            la.prefix_column = w->key_column + 1;
            la.direction = w->direction;
            if (r->font)
                la.mask |= ITLM_FONT, la.font = r->font;
            if (c->list_class) w->list = uivwc(tk, static_cast<ui_view_class *>(c->list_class), w->content, &a, &la);
            w->lv = itlm_list_of(w->list);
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
                        wider.mask = UIWA_SIZE;
                        wider.width = wa.width, wider.height = wa.height;
                        uiwns(tk, w->window, &wider);
                    }
                    place_all(w, wa.width, r->height);
                }
                ui_view_attrs follow{};
                follow.mask = UIVA_CALLBACK;
                follow.callback = content_event;
                follow.user_data = w;
                uivws(tk, uiwnzContentView(w->window), &follow);
                show_criteria(w);
                w->search = w->typed;
                w->criteria_changed = false;
            }
            uiwnsh(tk, w->window);
            if (w->lv) {
                itlm_list_reset(c, w->lv, nullptr, 0);
                itlm_list_focus(c, w->lv);
            }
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
    if (w->bitmapped) show_criteria(w);
    reset_list(w);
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
            reset_list(w, index);
            if (w->lv) itlm_list_set_current(c, w->lv, index);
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
        // The list view keeps the columns and asks the record for its rows until it goes with
        // the window, which may be after the record and the owner's columns: it is left none.
        itlm_list_forget_owner(c, w->lv);
        // Events still queued for the window reach nobody once it goes.
        for (ui_view *view : {uiwnzContentView(w->window), w->list, w->label, w->field, w->find, w->ok, w->cancel}) {
            if (!view) continue;
            ui_view_attrs a{};
            a.mask = UIVA_CALLBACK;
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
