// Fetching a query's rows into the data cache: one row at a time from the query manager
// (which fetches from the database in arrays), its values copied into the query's cache
// fields and stored as one record of the query's thread. A linked query's statement is
// bound to its parent's current values and run once per parent record whose rows are not in
// the cache yet; every later walk over those rows is served by the cache. A row goes in under
// its query's break marks, which the groups' filters set as it arrives (filters.cpp).
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bridge.h"
#include "engine.h"
#include "mm_segment.h"

namespace {

// Copies the fetched row's values into the cache fields of the query's thread.
void take_row(rge_report *r, rge_query *q)
{
    const ros_description *d = q->model->statement->description;
    for (rge_cache_field *f : r->row_fields[q->thread]) {
        const rtm_column *c = f->column;
        if (c->select_position > d->select_count)
            continue;
        const ros_column *v = d->columns[c->select_position - 1];
        if (v->indicator != 0 || !v->value) {
            f->binding.indicator = -1;
            f->binding.value_length = 0;
            continue;
        }
        uint32_t n = std::min<uint32_t>(v->value_length, f->binding.max_length);
        if (v->in_segment) {
            // A long value is held in a memory segment, not in the column's buffer.
            auto *ut = static_cast<ut_context *>(r->model->context->rem_context);
            n = n ? mmmmsg(ut, static_cast<mmmm_segment *>(v->value), f->buffer.data(), 0, n) : 0;
            f->buffer[n] = 0;
            f->binding.value_length = n;
            f->binding.indicator = 0;
            continue;
        }
        // A character value arrives with its terminator counted; the cache keeps the text.
        if (v->type == ROS_TYPE_CHAR)
            n = static_cast<uint32_t>(strnlen(static_cast<const char *>(v->value), n));
        std::memcpy(f->buffer.data(), v->value, n);
        f->buffer[n] = 0;
        f->binding.value_length = n;
        f->binding.indicator = 0;
    }
}

bool traces(const run_context *rc, uint8_t option) { return trc_active(rc) && (rc->trace->options & option); }

// The fetched row as the trace shows it: the query's text and each selected column's value.
uint32_t trace_row(run_context *rc, rge_report *r, rge_query *q, rt_query *traced)
{
    std::vector<std::string> values;
    std::vector<const rge_cache_field *> shown;
    for (auto &f : r->fields) {
        const rtm_column *c = f->column;
        if (c->kind == RTM_COL_DATABASE && c->group && c->group->query == q->model && c->select_position)
            shown.push_back(f.get());
    }
    std::sort(shown.begin(), shown.end(), [](const rge_cache_field *a, const rge_cache_field *b) {
        return a->column->select_position < b->column->select_position;
    });
    std::vector<trc_row_column> columns;
    values.reserve(shown.size());
    for (const rge_cache_field *f : shown) {
        const bool null = f->binding.indicator != 0;
        std::string text;
        if (!null)
            rtval_to_text(rc, f->buffer.data(), f->binding.value_length, f->column->value_type, 0,
                          f->binding.value_length, 0, &text);
        values.push_back(std::move(text));
        columns.push_back({f->column->name.c_str(), null ? nullptr : values.back().c_str()});
    }
    trc_statement statement{q->model->text.c_str(), static_cast<int32_t>(columns.size()), columns.data(), 0, {}, 0};
    traced->statement = &statement;
    const uint32_t e = trc_write_row(rc, traced);
    traced->statement = nullptr;
    return e;
}

// Whether a filter stopped the query's top group (the first of its groups in the report's
// order) at the row just fetched: no group above restarts it within the execution.
bool top_group_stopped(const rge_query *q)
{
    for (const rge_group *g : q->report->groups)
        if (g->query == q)
            return g->fetch_status == 5;
    return false;
}

}  // namespace

int32_t rdftch(run_context *rc, rge_query *q, uint8_t reexecute, int32_t *row_status)
{
    rge_report *r = q->report;
    *row_status = -1;
    ros_statement *st = q->model->statement;
    if (!st)
        return -1;
    bool busy = false;
    if (reexecute) {
        if (int32_t e = rdq_reset_break_marks(rc, q))
            return e;
        if (rc->busy) {
            rc->busy(rc, 0, 1);
            busy = true;
        }
        if (int32_t e = static_cast<int32_t>(rosbnd(r->model->session, st))) {
            if (busy)
                rc->busy(rc, 0, 0);
            err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
            return e;
        }
        q->executions++;
    }
    if (rc->busy && !busy) {
        rc->busy(rc, 0, 1);
        busy = true;
    }
    // An execution's first row shows in the trace: the fetch as an event, and the row.
    rt_query traced{q->model->name.c_str(), nullptr, 1, 0};
    const bool events = reexecute && traces(rc, TRC_OPT_APP), rows = reexecute && traces(rc, TRC_OPT_SQL);
    if (events)
        trc_write_event(rc, &traced, 32043, TRC_ENTER);
    int32_t row = 0;
    uint32_t e = rosnxt(r->model->session, st, &row);
    if (!e && row >= 0) {
        q->loaded = nullptr;
        take_row(r, q);
        q->rows_fetched++;
        *row_status = row == 1 ? 1 : row;
        if (rows)
            e = trace_row(rc, r, q, &traced);
    }
    if (events && !e)
        e = trc_write_event(rc, &traced, 32043, TRC_LEAVE);
    if (busy)
        rc->busy(rc, 0, 0);
    if (e) {
        err_set_pending(rc, ERR_KIND_COMMON, e);
        return static_cast<int32_t>(e);
    }
    if (rc->cancel_check)
        if (int32_t c = rc->cancel_check(rc))
            return c;
    return 0;
}

namespace {

// The top instance of a new execution's parent record: from the instance up through
// cross-product instances and, while the query stays the same, through tree parents.
rge_instance *execution_top(rge_instance *i)
{
    for (;;) {
        if (i->cross_instance && i->cross_instance != i) {
            i = i->cross_instance;
            continue;
        }
        auto *parent = static_cast<rge_instance *>(i->parent);
        if (!parent || !parent->group || parent->group->query != i->group->query)
            return i;
        i = parent;
    }
}

// Sends 1011 or 1012 to the top instance's group and every group below it.
int32_t walk_references(run_context *rc, rge_instance *top, uint16_t code)
{
    ru_message walk{};
    walk.walk_kind = 108;
    walk.visit_code = code;
    return ru_send(rc, top->group, &walk, 300);
}

// The values of the parent record the statement's parameters name, bound for its next
// execution.
int32_t bind_parent_values(run_context *rc, rge_query *q)
{
    rge_report *r = q->report;
    ros_statement *st = q->model->statement;
    auto &binds = r->binds[q->thread];
    if (binds.empty()) {
        if (uint32_t e = roslex(r->model->session, st, 0, nullptr, nullptr)) {
            err_set_pending(rc, ERR_KIND_COMMON, e);
            return static_cast<int32_t>(e);
        }
        ros_description *d = st->description;
        for (uint16_t i = 0; i < d->bind_count; ++i) {
            rge_cache_field *f = nullptr;
            for (auto &candidate : r->fields)
                if (strcasecmp(candidate->column->display_name.c_str(), d->bind_names[i]) == 0 &&
                    candidate->column->group &&
                    candidate->column->group->query != q->model)
                    f = candidate.get();
            if (!f)
                continue;
            rge_report::bound_value b;
            b.field = f;
            b.column = std::make_unique<ros_column>();
            if (const ros_column *was = d->bind_values[i])
                *b.column = *was;
            b.column->type = f->column->value_type == 2    ? ROS_TYPE_NUMBER
                             : f->column->value_type == 12 ? ROS_TYPE_DATE
                                                           : ROS_TYPE_CHAR;
            b.column->value = f->buffer.data();
            d->bind_values[i] = b.column.get();
            binds.push_back(std::move(b));
        }
    }
    // Each execution binds the value the parent record holds now.
    for (auto &b : binds) {
        b.column->value_length = b.field->binding.value_length;
        b.column->indicator = b.field->binding.indicator == 0 ? 0 : 255;
    }
    return 0;
}

}  // namespace

int32_t rgfkgt(run_context *rc, rge_query *q, rge_instance *i)
{
    if (!q->model->statement)
        return -1;
    rge_instance *top = i && i->group && !q->model->keys.columns.empty() ? execution_top(i) : nullptr;
    if (top)
        if (int32_t e = walk_references(rc, top, 1011))
            return e;
    const int32_t e = bind_parent_values(rc, q);
    if (top)
        if (int32_t put_back = walk_references(rc, top, 1012))
            return e ? e : put_back;
    return e;
}

int32_t rdq_reset_break_marks(run_context *, rge_query *q)
{
    if (q->break_marks)
        std::fill(q->break_marks->begin(), q->break_marks->end(), RGE_UNMARKED);
    return 0;
}

int32_t rdq_lower_break_marks(run_context *, rge_query *q, uint16_t count, const uint16_t *indexes, int16_t level)
{
    if (!q->break_marks)
        return -1;
    for (uint16_t k = 0; k < count; ++k) {
        if (indexes[k] >= q->break_marks->size())
            return -1;
        int16_t &mark = (*q->break_marks)[indexes[k]];
        if (mark == RGE_UNMARKED || mark > level)
            mark = level;
    }
    return 0;
}

int32_t rdq_clear_break_marks_from(run_context *, rge_query *q, uint16_t count, const uint16_t *indexes,
                                   int16_t level)
{
    if (!q->break_marks)
        return -1;
    for (uint16_t k = 0; k < count; ++k) {
        if (indexes[k] >= q->break_marks->size())
            return -1;
        int16_t &mark = (*q->break_marks)[indexes[k]];
        if (mark != RGE_UNMARKED && mark >= level)
            mark = RGE_UNMARKED;
    }
    return 0;
}

int32_t rgqry_store_rows(run_context *rc, rge_query *q)
{
    // A record word of 0 hides the record from every walk of that index; a thread without
    // an index keeps its records in fetch order under one word.
    const std::vector<uint16_t> &depths = q->report->index_depths[q->thread];
    static const uint16_t one[1] = {1};
    const uint16_t *words = depths.empty() ? one : depths.data();
    std::vector<uint16_t> marked;
    if (q->break_marks &&
        std::any_of(q->break_marks->begin(), q->break_marks->end(), [](int16_t m) { return m != RGE_UNMARKED; })) {
        marked.assign(words, words + std::max<size_t>(depths.size(), 1));
        bool any = false;
        for (size_t x = 0; x < marked.size() && x < q->break_marks->size(); ++x) {
            const int16_t mark = (*q->break_marks)[x];
            if (mark != RGE_UNMARKED && mark <= marked[x])
                marked[x] = 0;
            any = any || marked[x] > 0;
        }
        if (!any)
            return 0;
        words = marked.data();
    }
    if (int32_t e = rdqi_swap_substitute_values(rc, q, 0))
        return e;
    const uint32_t e = cadcmrstr(q->report->cache, q->thread, words, 1, nullptr);
    rdqi_swap_substitute_values(rc, q, 1);
    if (e) {
        err_set_pending(rc, ERR_KIND_COMMON, e);
        return static_cast<int32_t>(e);
    }
    q->stored = 1;
    return 0;
}

int32_t rdqi_swap_substitute_values(run_context *, rge_query *q, uint8_t mode)
{
    for (auto &link : q->report->links[q->thread]) {
        rge_cache_field *column = link.copy.get();
        if (!column || !link.parent)
            return -1;
        cadc_column &to = column->binding;
        if (mode == 0) {
            const size_t kept = to.indicator == 0 ? std::min<size_t>(to.value_length, column->buffer.size()) : 0;
            link.saved.assign(column->buffer.begin(), column->buffer.begin() + static_cast<std::ptrdiff_t>(kept));
            link.saved_length = to.value_length;
            link.saved_indicator = to.indicator;
            const cadc_column &from = link.parent->binding;
            const uint32_t n = from.indicator == 0 ? std::min<uint32_t>(from.value_length, to.max_length) : 0;
            std::memcpy(column->buffer.data(), link.parent->buffer.data(), n);
            to.value_length = n;
            to.indicator = from.indicator;
        } else {
            std::copy(link.saved.begin(), link.saved.begin() + std::min(link.saved.size(), column->buffer.size()),
                      column->buffer.begin());
            to.value_length = link.saved_length;
            to.indicator = link.saved_indicator;
        }
    }
    return 0;
}

int32_t rgqry_keep_statement(run_context *rc, rge_query_instance *qi)
{
    ros_statement *st = qi->query->model->statement;
    if (!st)
        return -1;
    if (uint32_t e = roskep(nullptr, st)) {
        err_set_pending(rc, ERR_KIND_COMMON, e);
        return static_cast<int32_t>(e);
    }
    return 0;
}

int32_t rgqry_fetch_all(run_context *rc, rge_instance *i, uint8_t reexecute)
{
    rge_query *q = i->group->query;
    uint8_t first = reexecute, prefetching = 0;
    if (reexecute)
        if (int32_t e = rgfkgt(rc, q, i))
            return e;
    for (;; first = 0) {
        int32_t row = 0;
        if (int32_t e = rdftch(rc, q, first, &row))
            return e;
        if (row < 0)
            break;
        if (q->fetch_flag) {
            if (int32_t e = rgqry_store_rows(rc, q))
                return e;
        } else if (int32_t e = rgqry_decide_store_or_prefetch(rc, i, &prefetching, first)) {
            return e;
        }
        // A filter that stopped the query's top group drops every further row of the
        // execution: the fetch stops there, the statement kept where it stands.
        if (!q->fetch_flag && top_group_stopped(q)) {
            if (int32_t e = rgqry_keep_statement(rc, i->query_instance))
                return e;
            break;
        }
    }
    // An execution's rows pass the filters row by row; the groups learn that they have all come.
    if (!q->fetch_flag)
        if (int32_t e = rgqry_end_of_data(rc, i, first))
            return e;
    q->stored = 1;
    return 0;
}
