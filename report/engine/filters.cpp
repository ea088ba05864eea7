// Group filters: as a query's rows arrive from the database, each group of the query with a
// filter decides whether the row's record of that group enters the data cache. A first-N
// filter keeps the first N records after each restart and stops the group after them; a
// last-N filter can only decide once every record of the restart is known, so the rows of
// the execution are held until the statement has none left and then the last N are kept.
// Rows a filter drops never enter the cache, so no later walk sees them.
//
// Design notes:
//  1. A group restarts when a group above it in the same query moves to a new record, and on
//     each execution of the query's statement (a new parent record).
//  2. A row is stored only when every filtered group of its query kept it; a record dropped
//     by a group above is not counted by the groups below it.
//  3. A group's records are told apart by its cache key values up to its own level; the
//     lowest group's records are the rows themselves.
//
// Entry points: rgfilt, rgflnw, rgflnw_restart_below, rgssta, rgfdbk, rgfdbk1, rge_fetch_filtered (the fetch of a query
// with filters).
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"

int32_t rge_store_row(run_context *rc, rge_query *q);

namespace {

int32_t routine_fail(run_context *rc, rge_group *g, const char *routine, int32_t number)
{
    errfr_frame *frame = rc->error_frame ? rc->error_frame : errfr_create(rc);
    const uint32_t code = errfr_routine_frame(rc, frame, g->frame_name, routine, ERRFR_KIND_GROUP, number);
    if (frame != rc->error_frame)
        errfr_destroy(rc, frame);
    return static_cast<int32_t>(code);
}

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

// A group's record identity: its key values up to its own level, each with its length.
std::string identity(rge_report *r, rge_query *q, rge_group *g)
{
    std::string id;
    for (const auto &[level, f] : r->key_fields[q->thread]) {
        if (level > g->level)
            continue;
        const uint32_t n = f->binding.indicator == 0 ? f->binding.value_length : 0xFFFFFFFF;
        id.append(reinterpret_cast<const char *>(&n), sizeof n);
        if (f->binding.indicator == 0)
            id.append(reinterpret_cast<const char *>(f->buffer.data()), n);
    }
    return id;
}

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
            if (int32_t e = r->filter(rc, r, g, r->filter_data, &keep))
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
        return routine_fail(rc, g, "rgfilt", 1);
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
        return routine_fail(rc, g, "rgflnw", 1);
    g->fetch_status = status[verdict];
    if (verdict == 1 || verdict == 2)
        g->kept_mark = g->accepted;
    return 0;
}

int32_t rgssta(run_context *rc, rge_group *g, rge_group *upper, uint8_t restart)
{
    if (restart) {
        g->kept_since_restart = 0;
        g->total_count = -1;
    }
    if (upper && (upper->fetch_status == 3 || upper->fetch_status == 5)) {
        // Dropped above: the record takes the status of the group that dropped it.
        g->fetch_status = upper->fetch_status;
        g->kept_mark = g->accepted;
        return 0;
    }
    if (int32_t e = rgflnw(rc, g))
        return e;
    if (g->fetch_status == 1 || g->fetch_status == 4) {
        g->kept_since_restart++;
        g->accepted++;
    }
    return 0;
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
        return routine_fail(rc, g, "rgfdbk1", 3);
    default:
        return routine_fail(rc, g, "rgfdbk1", 1);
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
        return routine_fail(rc, g, "rgfdbk", 2);
    default:
        return routine_fail(rc, g, "rgfdbk", 1);
    }
}

// Fetches the rest of the statement's rows (after executing it when asked), passes each
// through the filters of its query's groups and stores the rows they keep.
int32_t rge_fetch_filtered(run_context *rc, rge_query *q, uint8_t reexecute)
{
    rge_report *r = q->report;
    std::vector<rge_group *> groups;  // the query's groups, top first
    for (rge_group *g : r->groups)
        if (g->query == q)
            groups.push_back(g);
    const std::vector<rge_cache_field *> fields = row_fields(r, q);

    std::vector<HeldRow> rows;
    std::vector<uint8_t> keep;
    // Per last-N group: each held row's restart span and its record's place in the span.
    struct LastN {
        rge_group *group;
        std::vector<int32_t> span, place;
        std::vector<int32_t> records;  // records per span
    };
    std::vector<LastN> last;
    for (rge_group *g : groups)
        if (g->filter_kind == 3)
            last.push_back({g, {}, {}, {}});
    std::vector<std::string> previous(groups.size());
    for (uint8_t again = reexecute;; again = 0) {
        int32_t status = 0;
        if (int32_t e = rdftch(rc, q, again, &status))
            return e;
        if (status < 0)
            break;
        const bool first = rows.empty();
        bool moved_above = first, kept = true;
        for (size_t k = 0; k < groups.size(); ++k) {
            rge_group *g = groups[k];
            std::string id = g->lowest ? std::string() : identity(r, q, g);
            const bool new_record = first || g->lowest || moved_above || id != previous[k];
            previous[k] = std::move(id);
            if (new_record) {
                if (int32_t e = rgssta(rc, g, k ? groups[k - 1] : nullptr, first))
                    return e;
                for (LastN &l : last)
                    if (l.group == g && kept && g->fetch_status == 4) {
                        if (moved_above || l.records.empty())
                            l.records.push_back(0);
                        l.records.back()++;
                    }
            }
            for (LastN &l : last)
                if (l.group == g) {
                    l.span.push_back(kept ? static_cast<int32_t>(l.records.size()) - 1 : -1);
                    l.place.push_back(kept ? l.records.back() : 0);
                }
            kept = kept && (g->fetch_status == 1 || g->fetch_status == 4);
            moved_above = moved_above || new_record;
        }
        HeldRow row;
        for (rge_cache_field *f : fields) {
            row.values.emplace_back(f->buffer.begin(), f->buffer.begin() + f->binding.value_length);
            row.lengths.push_back(f->binding.value_length);
            row.indicators.push_back(f->binding.indicator);
        }
        rows.push_back(std::move(row));
        keep.push_back(kept ? 1 : 0);
    }
    // Last N: of each span's records, only the last N stay.
    for (const LastN &l : last)
        for (size_t i = 0; i < rows.size(); ++i)
            if (l.span[i] < 0 || l.place[i] <= l.records[static_cast<size_t>(l.span[i])] - l.group->filter_n)
                keep[i] = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!keep[i])
            continue;
        for (size_t k = 0; k < fields.size(); ++k) {
            if (rows[i].lengths[k])
                std::memcpy(fields[k]->buffer.data(), rows[i].values[k].data(), rows[i].lengths[k]);
            fields[k]->binding.value_length = rows[i].lengths[k];
            fields[k]->binding.indicator = rows[i].indicators[k];
        }
        if (int32_t e = rge_store_row(rc, q))
            return e;
    }
    q->stored = 1;
    return 0;
}
