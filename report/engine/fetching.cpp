// Fetching a query's rows into the data cache: one row at a time from the query manager
// (which fetches from the database in arrays), its values copied into the query's cache
// fields and stored as one record of the query's thread. A linked query's statement is
// bound to its parent's current values and run once per parent record whose rows are not in
// the cache yet; every later walk over those rows is served by the cache.
#include <strings.h>

#include <cstring>

#include "engine.h"

namespace {

// Copies the fetched row's values into the cache fields of the query's thread.
void take_row(rge_report *r, rge_query *q)
{
    const ros_description *d = q->model->statement->description;
    for (auto &f : r->fields) {
        const rtm_column *c = f->column;
        if (c->kind != RTM_COL_DATABASE || !c->group || c->group->query != q->model || !c->select_position ||
            c->select_position > d->select_count)
            continue;
        const ros_column *v = d->columns[c->select_position - 1];
        if (v->indicator != 0 || !v->value) {
            f->binding.indicator = -1;
            f->binding.value_length = 0;
            continue;
        }
        uint32_t n = std::min<uint32_t>(v->value_length, f->binding.max_length);
        // A character value arrives with its terminator counted; the cache keeps the text.
        if (v->type == ROS_TYPE_CHAR)
            n = static_cast<uint32_t>(strnlen(static_cast<const char *>(v->value), n));
        std::memcpy(f->buffer.data(), v->value, n);
        f->buffer[n] = 0;
        f->binding.value_length = n;
        f->binding.indicator = 0;
    }
    for (auto &link : r->links[q->thread]) {
        cadc_column &to = link.copy->binding;
        const cadc_column &from = link.parent->binding;
        std::memcpy(link.copy->buffer.data(), link.parent->buffer.data(), from.value_length);
        to.value_length = from.value_length;
        to.indicator = from.indicator;
    }
}

// Points the statement's parameters that name a column of another query at that column's
// current value in its cache field, so each execution binds the parent record's value.
int32_t bind_parent_values(rge_report *r, rge_query *q)
{
    ros_statement *st = q->model->statement;
    auto &binds = r->binds[q->thread];
    if (binds.empty()) {
        if (uint32_t e = roslex(r->model->session, st, 0, nullptr, nullptr))
            return static_cast<int32_t>(e);
        ros_description *d = st->description;
        for (uint16_t i = 0; i < d->bind_count; ++i) {
            rge_cache_field *f = nullptr;
            for (auto &candidate : r->fields)
                if (strcasecmp(candidate->column->name.c_str(), d->bind_names[i]) == 0 && candidate->column->group &&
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

int32_t rdftch(run_context *rc, rge_query *q, uint8_t reexecute, int32_t *row_status)
{
    rge_report *r = q->report;
    *row_status = -1;
    ros_statement *st = q->model->statement;
    if (!st)
        return -1;
    bool busy = false;
    if (reexecute) {
        if (rc->busy) {
            rc->busy(rc, 0, 1);
            busy = true;
        }
        int32_t e = bind_parent_values(r, q);
        if (!e)
            e = static_cast<int32_t>(rosbnd(r->model->session, st));
        if (e) {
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
    int32_t row = 0;
    uint32_t e = rosnxt(r->model->session, st, &row);
    if (!e && row >= 0) {
        take_row(r, q);
        q->rows_fetched++;
        *row_status = row == 1 ? 1 : row;
    }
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

// Stores the row in the query's cache fields as one record of the query's thread.
int32_t rge_store_row(run_context *rc, rge_query *q)
{
    // A record word of 0 hides the record from every walk: records belong to every level of
    // every index of the thread.
    const std::vector<uint16_t> &depths = q->report->index_depths[q->thread];
    uint16_t one[1] = {1};
    const uint16_t *words = depths.empty() ? one : depths.data();
    if (uint32_t e = cadcmrstr(q->report->cache, q->thread, words, 1, nullptr)) {
        err_set_pending(rc, ERR_KIND_COMMON, e);
        return static_cast<int32_t>(e);
    }
    return 0;
}

int32_t rge_fetch_filtered(run_context *rc, rge_query *q, uint8_t reexecute);

// Fetches the rest of the statement's rows (after executing it when asked) and stores each
// as a record of the query's thread; a query with group filters stores the rows they keep.
int32_t rge_fetch_and_store(run_context *rc, rge_query *q, uint8_t reexecute)
{
    if (!q->fetch_flag)
        return rge_fetch_filtered(rc, q, reexecute);
    for (uint8_t again = reexecute;; again = 0) {
        int32_t row = 0;
        if (int32_t e = rdftch(rc, q, again, &row))
            return e;
        if (row < 0)
            break;
        if (int32_t e = rge_store_row(rc, q))
            return e;
    }
    q->stored = 1;
    return 0;
}
