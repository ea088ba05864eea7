// The display window of a multi-record block: which record sits on which of its lines, how it
// moves as records are inserted and deleted, and where a page up or page down puts it and the
// cursor, fetching further rows of the block's open query as the window runs past them.
//
// Entry points: ifkcu_new_window, ifkcu_free_window, ifkcu_window_holds, ifkcu_set_first,
// ifkcu_shift_lines, ifkcu_record_inserted, ifkcu_record_deleted, ifkcu_reset_window,
// ifkcu_show_window, ifkcu_hide_window, ifkcu_scroll_up_target, ifkcu_scroll_down_target.
// Record numbers count from 1; a line holds a record or none.
#include <new>

#include "ifkcu_window.h"
#include "ifz.h"

namespace {

int32_t record_count(const ifbk *block) { return block->runtime ? int32_t(block->runtime->records.size()) : 0; }

ifrc_record *record_at(const ifbk *block, int32_t number)
{
    const auto &list = block->runtime->records;
    return number >= 1 && size_t(number) <= list.size() ? list[size_t(number - 1)] : nullptr;
}

int32_t number_of(const ifbk *block, const ifrc_record *record)
{
    const auto &list = block->runtime->records;
    for (size_t n = 0; n < list.size(); ++n)
        if (list[n] == record) return int32_t(n + 1);
    return 0;
}

// Fills every line from the block's records for the window's present first record.
void refill(ifkcu_window *w, uint32_t mark)
{
    for (int32_t k = 0; k < w->line_count; ++k) {
        ifkcu_line &line = w->lines[size_t(k)];
        ifrc_record *record = w->block->runtime ? record_at(w->block, w->first + k) : nullptr;
        if (line.record != record) line.marks |= IFKCU_REDRAW | mark;
        line.record = record;
    }
}

// The block's window as the scroll targets read it: its first record and its line count.
int32_t first_of(const ifbk *block) { return block->window.first > 0 ? block->window.first : 1; }
int32_t lines_of(const ifbk *block) { return block->window.count > 0 ? block->window.count : 1; }

int32_t clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

} // namespace

int32_t ifkcu_page_size(int32_t line_count) { return 1 + (4 * (line_count - 1)) / 5; }

ifkcu_window *ifkcu_new_window(ifbk *block, int32_t line_count)
{
    auto *w = new (std::nothrow) ifkcu_window;
    if (!w) return nullptr;
    w->block = block;
    w->line_count = line_count > 0 ? line_count : 1;
    w->first = 1;
    w->last = w->line_count;
    w->lines.resize(size_t(w->line_count));
    return w;
}

void ifkcu_free_window(ifkcu_window *window) { delete window; }

int32_t ifkcu_window_holds(const ifkcu_window *window, int32_t number)
{
    return window->first <= number && number <= window->last;
}

void ifkcu_shift_lines(pifgc, ifkcu_window *w, int32_t from, int32_t to, int32_t shift, uint32_t mark)
{
    // Lines from..to (1-based, within the window) move by shift; records come from the block.
    from = clamp(from, 1, w->line_count);
    to = clamp(to, 1, w->line_count);
    std::vector<ifkcu_line> moved(w->lines);
    for (int32_t k = from; k <= to; ++k) {
        ifkcu_line &line = moved[size_t(k - 1)];
        const int32_t source = k + shift;
        if (source >= from && source <= to) {
            line = w->lines[size_t(source - 1)];
            line.marks |= mark;
        } else {
            // A line entering the window takes the record at its place.
            line.record = w->block->runtime ? record_at(w->block, w->first + k - 1) : nullptr;
            line.marks = IFKCU_REDRAW | mark;
        }
    }
    w->lines.swap(moved);
}

void ifkcu_set_first(pifgc c, ifkcu_window *w, int32_t first)
{
    if (first < 1) first = 1;
    if (first == w->first) return;
    const int32_t shift = first - w->first;
    w->first = first;
    w->last = first + w->line_count - 1;
    ifkcu_shift_lines(c, w, 1, w->line_count, shift, 5);
    w->block->window.first = first;
}

void ifkcu_record_inserted(pifgc c, ifkcu_window *w, int32_t number)
{
    if (number > w->last) return;
    if (number < w->first) {
        ++w->first, ++w->last;
        return;
    }
    // The lines from the new record's down move one further; the bottom one leaves.
    ifkcu_shift_lines(c, w, number - w->first + 1, w->line_count, -1, 0);
}

void ifkcu_record_deleted(pifgc c, ifkcu_window *w, int32_t number)
{
    if (number > w->last) return;
    if (number < w->first) {
        --w->first, --w->last;
        return;
    }
    // The block has already lost the record: the window refills from the records that stay.
    const int32_t count = record_count(w->block);
    if (w->first > 1 && w->last > count) {
        --w->first, --w->last;
        ifkcu_shift_lines(c, w, 1, number - w->first + 1, -1, 0);
    } else {
        ifkcu_shift_lines(c, w, number - w->first + 1, w->line_count, 1, 0);
    }
}

void ifkcu_reset_window(pifgc, ifkcu_window *w)
{
    for (ifkcu_line &line : w->lines) line = ifkcu_line{IFKCU_REDRAW, nullptr};
    w->first = 1;
    w->last = w->line_count;
    w->block->window.first = 1;
    refill(w, 0);
}

void ifkcu_show_window(pifgc, ifkcu_window *w)
{
    w->flags |= IFKCU_LIVE;
    refill(w, 0);
}

void ifkcu_hide_window(pifgc, ifkcu_window *w)
{
    w->flags &= ~IFKCU_LIVE;
    for (ifkcu_line &line : w->lines) line.marks |= IFKCU_REDRAW;
}

ifrc_record *ifkcu_scroll_up_target(pifgc, ifbk *block, int32_t *first, int32_t *current)
{
    if (!block->runtime) return nullptr;
    const int32_t lines = lines_of(block), present = first_of(block);
    const int32_t wanted_current = *current ? *current : number_of(block, block->runtime->current);
    if (present == 1) {
        *first = 1;
        *current = 1;
        return record_at(block, 1);
    }
    int32_t new_first = *first ? *first : present - ifkcu_page_size(lines);
    if (new_first < 1) new_first = 1;
    *first = new_first;
    *current = clamp(wanted_current, new_first, new_first + lines - 1);
    return record_at(block, *current);
}

ifrc_record *ifkcu_scroll_down_target(pifgc c, ifbk *block, int32_t *first, int32_t *current)
{
    ifbk_runtime *rt = block->runtime;
    if (!rt) return nullptr;
    const int32_t lines = lines_of(block), present = first_of(block);
    const int32_t wanted_current = *current ? *current : number_of(block, rt->current);
    const int32_t present_last = present + lines - 1;
    int32_t last = *first ? present_last + (*first - present) : present_last + ifkcu_page_size(lines);
    // Rows of the open query are fetched until the window can be filled.
    ifrc_record *const kept = rt->current;
    while (record_count(block) < last && (rt->persistent & IFBK_QUERY_OPEN)) {
        const size_t before = rt->records.size();
        if (iftmnu_fetch_record(c, block, 1) > 1 || rt->records.size() == before) break;
    }
    rt->current = kept;
    const int32_t count = record_count(block);
    if (count < last) {
        ifzmsg_issue(c, 37);
        if (c->current_run && c->current_run->frames) c->current_run->frames->status = 0;
        last = count > lines ? count : lines;
    }
    *first = last - lines + 1 > 1 ? last - lines + 1 : 1;
    *current = clamp(wanted_current, *first, count < *first + lines - 1 ? count : *first + lines - 1);
    return record_at(block, *current);
}
