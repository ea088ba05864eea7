// Group filters: as a query's rows arrive from the database, each group of the query decides
// on the row's record of that group (rgssta: kept 1, dropped 3, stopped 5, or 4 when the
// group must see all its records first) and the status marks the row: the query's break
// marks say at how many levels the row goes into the data cache (rgqry_store_rows). A
// first-N filter keeps the first N records after each restart and stops the group after
// them. A last-N group waits: from its first record on, the execution's rows are held until
// the statement has none left; then the group, on the prefetch stack, counts its records
// per restart and its filter (rgflpf) keeps the last N, and the held rows are stored under
// their marks. Rows a filter drops never reach a walk.
//
// Design notes:
//  1. A group restarts when a group above it in the same query moves to a new record, and on
//     each execution of the query's statement (a new parent record).
//  2. A record dropped by a group above is not counted by the groups below it.
//  3. A group's records are told apart by its cache key values up to its own level
//     (rgqry_same_break); the lowest group's records are the rows themselves.
//
// Entry points: rgfilt, rgflnw, rgflnw_restart_below, rgssta, rgflpf, rgqry_drop_current, rgfdbk, rgfdbk1,
// rgqry_same_break, rgbvck, rgqry_count_rows, rgqry_decide_store_or_prefetch, rgqry_end_of_data.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"

namespace {

// The values of a row's cache fields, to be stored once the filters have decided.
struct HeldRow {
    std::vector<std::vector<uint8_t>> values;
    std::vector<uint32_t> lengths;
    std::vector<int32_t> indicators;
};

// The fields a fetched row fills: the query's database columns and the parent's key copies.
std::vector<rge_cache_field *> row_fields(rge_report *r, rge_query *q)
{
    std::vector<rge_cache_field *> out;
    for (auto &f : r->fields)
        if (f->column->kind == RTM_COL_DATABASE && f->column->group && f->column->group->query == q->model)
            out.push_back(f.get());
    for (auto &link : r->links[q->thread])
        out.push_back(link.copy.get());
    return out;
}

// A key value as a row left it in its cache field.
struct KeyValue {
    std::vector<uint8_t> value;
    bool null;
};

// A group's record's key: the values of its query's key columns up to the group's level.
std::vector<KeyValue> group_key(rge_report *r, rge_query *q, rge_group *g)
{
    std::vector<KeyValue> key;
    for (const auto &[level, f] : r->key_fields[q->thread])
        if (level <= g->level) {
            const bool null = f->binding.indicator != 0;
            key.push_back({null ? std::vector<uint8_t>{}
                                : std::vector<uint8_t>(f->buffer.begin(), f->buffer.begin() + f->binding.value_length),
                           null});
        }
    return key;
}

// Whether the current row's key up to the group's level differs from a kept one: a column is
// the same when both are null, or both have a value of one length and the same bytes (texts
// compared in the run's language order). No kept key differs from every row.
int32_t rdqi_key_differs(run_context *rc, rge_report *r, rge_query *q, rge_group *g, const std::vector<KeyValue> &kept,
                         uint8_t *differs)
{
    *differs = 1;
    if (kept.empty())
        return 0;
    size_t k = 0;
    for (const auto &[level, f] : r->key_fields[q->thread]) {
        if (level > g->level)
            continue;
        if (k >= kept.size())
            return -1;
        const KeyValue &was = kept[k++];
        const bool null = f->binding.indicator != 0;
        if (null != was.null)
            return 0;
        if (null)
            continue;
        const uint32_t n = f->binding.value_length;
        if (n != was.value.size())
            return 0;
        const uint8_t type = f->column->value_type;
        const bool same = type == 1 || type == 5 ? rtnls_compare_text(rc, f->buffer.data(), n, was.value.data(), n) == 0
                                                 : std::memcmp(f->buffer.data(), was.value.data(), n) == 0;
        if (!same)
            return 0;
    }
    *differs = 0;
    return 0;
}

// Every index of the group's query: a filter's verdict marks the row in each of them.
std::vector<uint16_t> query_indexes(rge_query *q)
{
    std::vector<uint16_t> out(q->break_marks ? q->break_marks->size() : 0);
    for (size_t x = 0; x < out.size(); ++x)
        out[x] = static_cast<uint16_t>(x);
    return out;
}

// Acts on the status of the group's new record: a kept record (or one waiting until the
// group's rows are all known) clears the row's marks from the group's level on and is
// counted; a dropped or stopped one lowers them to the group's level.
int32_t mark_row(run_context *rc, rge_group *g, rge_group **prefetch)
{
    rge_query *q = g->query;
    const std::vector<uint16_t> indexes = query_indexes(q);
    const auto count = static_cast<uint16_t>(indexes.size());
    // Marks come with the query's first instance: before it no row is fetched to mark.
    const bool marks = q->break_marks != nullptr;
    switch (g->fetch_status) {
    case 4:
        if (prefetch && !*prefetch)
            *prefetch = g;
        [[fallthrough]];
    case 1:
        g->kept_since_restart++;
        g->accepted++;
        return marks ? rdq_clear_break_marks_from(rc, q, count, indexes.data(), g->level) : 0;
    case 2:
        return 0;
    case 3:
    case 5:
        return marks ? rdq_lower_break_marks(rc, q, count, indexes.data(), g->level) : 0;
    default:
        return rge_routine_fail(rc, g, "rgssta", 1);
    }
}

}  // namespace

namespace {

rge_instance *filtered_instance(const rge_group *g);

}  // namespace

int32_t rgfilt(run_context *rc, rge_group *g, uint8_t *verdict)
{
    *verdict = 0;
    switch (g->filter_kind) {
    case 0:
        return 0;
    case 1: {
        uint8_t keep = 1;
        rge_report *r = g->report;
        if (r->filter)
            if (int32_t e = r->filter(rc, r, g, filtered_instance(g), r->filter_data, &keep))
                return e;
        *verdict = keep ? 0 : 1;
        return 0;
    }
    case 2:
        *verdict = g->kept_since_restart < g->filter_n ? 0 : 2;
        return 0;
    case 3:
    case 4:
    case 5:
        *verdict = 3;
        return 0;
    default:
        return rge_routine_fail(rc, g, "rgfilt", 1);
    }
}

void rgflnw_restart_below(rge_group *g)
{
    for (rge_group *c : g->report->groups)
        for (rge_group *p = c->parent_group; p && p->query == c->query; p = p->parent_group)
            if (p == g) {
                c->kept_since_restart = 0;
                c->total_count = -1;
                break;
            }
}

int32_t rgflnw(run_context *rc, rge_group *g)
{
    rgflnw_restart_below(g);
    uint8_t verdict = 0;
    if (int32_t e = rgfilt(rc, g, &verdict))
        return e;
    static const uint8_t status[] = {1, 3, 5, 4};
    if (verdict > 3)
        return rge_routine_fail(rc, g, "rgflnw", 1);
    g->fetch_status = status[verdict];
    if (verdict == 1 || verdict == 2)
        g->kept_mark = g->accepted;
    return 0;
}

int32_t rgssta(run_context *rc, rge_group *g, rge_group *upper, uint8_t restart, rge_group **prefetch)
{
    if (restart) {
        g->kept_since_restart = 0;
        g->total_count = -1;
        g->last_n_counter = 0;
    }
    if (upper && (upper->fetch_status == 3 || upper->fetch_status == 5)) {
        // Dropped above: the record takes the status of the group that dropped it.
        g->fetch_status = upper->fetch_status;
        g->kept_mark = g->accepted;
    } else if (int32_t e = rgflnw(rc, g)) {
        return e;
    }
    return mark_row(rc, g, prefetch);
}

int32_t rgfdbk1(run_context *rc, rge_group *g, uint16_t *verdict)
{
    switch (g->fetch_status) {
    case 1:
        *verdict = 1;
        return 0;
    case 2:
    case 3:
        *verdict = 3;
        return 0;
    case 5:
        *verdict = 2;
        return 0;
    case 0:
    case 4:
        return rge_routine_fail(rc, g, "rgfdbk1", 3);
    default:
        return rge_routine_fail(rc, g, "rgfdbk1", 1);
    }
}

int32_t rgfdbk(run_context *rc, rge_instance *i, uint16_t *verdict)
{
    *verdict = 4;
    rge_group *g = i->group;
    rge_group *parent = g->parent_group;
    if (!parent || parent->query != g->query)
        return rgfdbk1(rc, g, verdict);
    switch (parent->fetch_status) {
    case 1:
    case 3:
    case 5:
        *verdict = 2;
        return 0;
    case 2:
        return rgfdbk1(rc, g, verdict);
    case 0:
    case 4:
        return rge_routine_fail(rc, g, "rgfdbk", 2);
    default:
        return rge_routine_fail(rc, g, "rgfdbk", 1);
    }
}

// A filtered execution while its rows arrive: each group's record identity in the previous
// row, and the rows held for the groups that see all their records before they decide
// (each row's values, its break marks then, and per such group whether the row starts a
// restart and a record of the group, and is counted by it).
struct rge_row_filter {
    std::vector<rge_group *> groups;  // the query's groups, top first
    std::vector<std::vector<KeyValue>> previous;
    std::vector<rge_cache_field *> fields;
    std::vector<rge_group *> waiting;  // the groups that gave status 4, top first
    struct Held {
        HeldRow row;
        std::vector<int16_t> marks;
        std::vector<uint8_t> restarts, starts, counted;
    };
    std::vector<Held> held;
    // While the held rows are posted: the waiting group posting them and the row it is at.
    size_t posting_group = 0, posting_row = 0;
    rge_instance *fetching = nullptr;  // the instance whose move runs the execution
};

namespace {

// The group's instance that the filtered execution fetches for: the fetching instance or one
// above it, else one of the group's instances below it.
rge_instance *filtered_instance(const rge_group *g)
{
    const rge_row_filter *f = g->query ? g->query->filtering : nullptr;
    if (!f || !f->fetching)
        return nullptr;
    for (rge_instance *i = f->fetching; i; i = i->parent_instance)
        if (i->group == g)
            return i;
    for (const std::vector<rge_instance *> *list : {g->instance_table, g->overflow})
        if (list)
            for (rge_instance *i : *list)
                for (rge_instance *p = i; p; p = p->parent_instance)
                    if (p == f->fetching)
                        return i;
    return nullptr;
}

}  // namespace

int32_t rgqry_same_break(run_context *rc, rge_query *q, rge_group *g, uint8_t *same)
{
    *same = 0;
    rge_row_filter *f = q->filtering;
    if (!f)
        return 0;
    for (size_t k = 0; k < f->groups.size(); ++k)
        if (f->groups[k] == g) {
            uint8_t differs = 1;
            if (int32_t e = rdqi_key_differs(rc, q->report, q, g, f->previous[k], &differs))
                return e;
            *same = differs ? 0 : 1;
            f->previous[k] = group_key(q->report, q, g);
        }
    return 0;
}

int32_t rgbvck(run_context *rc, rge_query *q, rge_group *g, int32_t *verdict)
{
    *verdict = 2;
    if (g->lowest)
        return 0;
    uint8_t same = 0;
    if (int32_t e = rgqry_same_break(rc, q, g, &same))
        return e;
    *verdict = same ? 1 : 2;
    return 0;
}

int32_t rgqry_count_rows(run_context *, rge_query *q, rge_group *g, int32_t *count)
{
    *count = 0;
    rge_row_filter *f = q->filtering;
    if (!f || f->posting_group >= f->waiting.size() || f->waiting[f->posting_group] != g)
        return -1;
    const size_t w = f->posting_group;
    for (size_t j = f->posting_row; j < f->held.size() && (j == f->posting_row || !f->held[j].restarts[w]); ++j)
        *count += f->held[j].starts[w] && f->held[j].counted[w];
    return 0;
}

int32_t rgqry_drop_current(run_context *rc, rge_query *q, int16_t level)
{
    rge_row_filter *f = q->filtering;
    if (!f || f->posting_row >= f->held.size())
        return 0;
    // The held row is the one the cursors would stand on: it leaves every level from the
    // group's on, its marks lowered there for the store.
    rge_row_filter::Held &h = f->held[f->posting_row];
    const std::vector<uint16_t> indexes = query_indexes(q);
    *q->break_marks = h.marks;
    if (int32_t e = rdq_lower_break_marks(rc, q, static_cast<uint16_t>(indexes.size()), indexes.data(), level))
        return e;
    h.marks = *q->break_marks;
    return 0;
}

int32_t rgflpf(run_context *rc, rge_group *g, uint8_t *verdict)
{
    *verdict = 0;
    int32_t depth = 0;
    rgstk_depth(g->report, &depth);
    if (!depth)
        return rge_routine_fail(rc, g, "rgflpf", 2);
    switch (g->filter_kind) {
    case 1:
    case 2:
        if (int32_t e = rgfilt(rc, g, verdict))
            return e;
        break;
    case 3:
        g->last_n_counter++;
        if (g->total_count == -1)
            if (int32_t e = rgqry_count_rows(rc, g->query, g, &g->total_count))
                return e;
        *verdict = g->total_count - g->filter_n < g->last_n_counter ? 0 : 1;
        break;
    default:
        return 0;
    }
    return *verdict ? rgqry_drop_current(rc, g->query, g->level) : 0;
}

namespace {

void hold_row(rge_row_filter *f, rge_query *q, const std::vector<uint8_t> &restarts,
              const std::vector<uint8_t> &starts, const std::vector<uint8_t> &counted)
{
    rge_row_filter::Held h;
    for (rge_cache_field *field : f->fields) {
        h.row.values.emplace_back(field->buffer.begin(), field->buffer.begin() + field->binding.value_length);
        h.row.lengths.push_back(field->binding.value_length);
        h.row.indicators.push_back(field->binding.indicator);
    }
    h.marks = *q->break_marks;
    h.restarts = restarts;
    h.starts = starts;
    h.counted = counted;
    f->held.push_back(std::move(h));
}

void put_row_back(rge_row_filter *f, rge_query *q, const rge_row_filter::Held &h)
{
    for (size_t k = 0; k < f->fields.size(); ++k) {
        if (h.row.lengths[k])
            std::memcpy(f->fields[k]->buffer.data(), h.row.values[k].data(), h.row.lengths[k]);
        f->fields[k]->binding.value_length = h.row.lengths[k];
        f->fields[k]->binding.indicator = h.row.indicators[k];
    }
    *q->break_marks = h.marks;
    q->loaded = nullptr;
}

// The held rows once the execution has none left: each waiting group, standing on the
// prefetch stack, counts its records per restart and lets its filter decide on each; a
// record it drops lowers the marks of its rows, and every row is stored under its marks.
// Posts a held row to the waiting group on the prefetch stack: the row's restart restarts the
// group's counters; a row the group does not count has nothing to post (*verdict 3); one that
// starts a record of the group goes through its filter, whose verdict the record's further
// rows share (*record_verdict). Kept: *verdict 1; dropped: 2, the row's marks lowered to the
// group's level.
int32_t rgpost(run_context *rc, rge_row_filter *f, rge_query *q, size_t w, size_t row, uint8_t *record_verdict,
               int32_t *verdict)
{
    rge_group *g = f->waiting[w];
    rge_row_filter::Held &h = f->held[row];
    *verdict = 3;
    if (h.restarts[w]) {
        g->kept_since_restart = 0;
        g->last_n_counter = 0;
        g->total_count = -1;
    }
    if (!h.counted[w])
        return 0;
    f->posting_group = w;
    f->posting_row = row;
    if (h.starts[w]) {
        put_row_back(f, q, h);
        if (int32_t e = rgflpf(rc, g, record_verdict))
            return e;
        *verdict = *record_verdict == 0 ? 1 : 2;
        return 0;
    }
    // The record's further rows go with it.
    *verdict = *record_verdict == 0 ? 1 : 2;
    return *verdict == 2 ? rgqry_drop_current(rc, q, g->level) : 0;
}

int32_t post_held_rows(run_context *rc, rge_row_filter *f, rge_query *q)
{
    rge_report *r = q->report;
    if (int32_t e = rgstk_create(rc, r))
        return e;
    for (size_t w = 0; w < f->waiting.size(); ++w) {
        rge_group *g = f->waiting[w];
        if (int32_t e = rgstk_push(rc, r, g))
            return e;
        uint8_t record_verdict = 0;
        for (size_t i = 0; i < f->held.size(); ++i) {
            int32_t verdict = 3;
            if (int32_t e = rgpost(rc, f, q, w, i, &record_verdict, &verdict))
                return e;
        }
        g->fetch_status = 2;
        if (int32_t e = rgstk_pop(rc, r))
            return e;
    }
    for (const rge_row_filter::Held &h : f->held) {
        put_row_back(f, q, h);
        if (int32_t e = rgqry_store_rows(rc, q))
            return e;
    }
    return 0;
}

}  // namespace

int32_t rgqry_decide_store_or_prefetch(run_context *rc, rge_instance *i, uint8_t *prefetching, uint8_t restart)
{
    rge_query *q = i->group->query;
    rge_report *r = q->report;
    if (!q->break_marks)
        return -1;
    if (restart || !q->filtering) {
        // A new execution; what a failed one left goes.
        delete q->filtering;
        q->filtering = new rge_row_filter;
        for (rge_group *g : r->groups)
            if (g->query == q)
                q->filtering->groups.push_back(g);
        q->filtering->previous.resize(q->filtering->groups.size());
        q->filtering->fields = row_fields(r, q);
    }
    q->filtering->fetching = i;
    rge_row_filter *f = q->filtering;
    std::vector<uint8_t> restarts(f->waiting.size()), starts(f->waiting.size()), counted(f->waiting.size());
    bool moved_above = restart;
    for (size_t k = 0; k < f->groups.size(); ++k) {
        rge_group *g = f->groups[k];
        int32_t verdict = 2;
        if (int32_t e = rgbvck(rc, q, g, &verdict))
            return e;
        const bool new_record = restart || moved_above || verdict != 1;
        // A group above that dropped the row keeps the groups below from counting it.
        const bool kept_above = !k || f->groups[k - 1]->fetch_status == 1 || f->groups[k - 1]->fetch_status == 4;
        rge_group *chosen = nullptr;
        if (new_record)
            if (int32_t e = rgssta(rc, g, k ? f->groups[k - 1] : nullptr, restart, &chosen))
                return e;
        auto w = std::find(f->waiting.begin(), f->waiting.end(), g);
        if (w == f->waiting.end() && chosen == g) {
            // The first record of a group that must see all of its records: it waits from here on.
            f->waiting.push_back(g);
            restarts.push_back(1);
            starts.push_back(1);
            counted.push_back(1);
        } else if (w != f->waiting.end()) {
            const size_t at = static_cast<size_t>(w - f->waiting.begin());
            restarts[at] = moved_above;
            starts[at] = new_record;
            counted[at] = kept_above && g->fetch_status == 4;
        }
        moved_above = moved_above || new_record;
    }
    if (f->waiting.empty())
        return rgqry_store_rows(rc, q);
    *prefetching = 1;
    hold_row(f, q, restarts, starts, counted);
    return 0;
}

void rge_free_row_filter(rge_row_filter *filter)
{
    delete filter;
}

int32_t rgqry_end_of_data(run_context *rc, rge_instance *i, uint8_t restart)
{
    rge_query *q = i->group->query;
    for (rge_group *g : q->report->groups)
        if (g->query == q) {
            if (restart) {
                g->kept_since_restart = 0;
                g->total_count = -1;
            }
            g->fetch_status = 5;
        }
    // The held rows are posted while the execution's state stands: the filters count them.
    std::unique_ptr<rge_row_filter> f(q->filtering);
    const int32_t e = f ? post_held_rows(rc, f.get(), q) : 0;
    q->filtering = nullptr;
    return e;
}
