// Repeating-frame records from the engine's group walk. A look-ahead is the engine's snapshot
// of the group instance and its subtree (kind 1: positions and values), so a record read but
// not placed goes back with its share of every running summary.
#include "engine_records.h"

namespace {

int32_t copy_values(run_context *rc, fmt_engine_records *self, const std::vector<rge_cache_field *> &fields)
{
    for (rge_cache_field *field : fields) {
        std::vector<uint8_t> value;
        uint8_t null = 0;
        if (rgcol_get_value(rc, self->report, field, self->instance, &value, &null) != 0)
            return 1;
        rtm_column *column = field->column;
        column->value = value;
        column->value_length = static_cast<uint32_t>(value.size());
        column->null_indicator = null ? 255 : 0;
    }
    return 0;
}

int32_t next_record(run_context *rc, void *user)
{
    auto *self = static_cast<fmt_engine_records *>(user);
    uint8_t more = 0;
    if (rgnext(rc, self->instance, &more) != 0)
        return 0;
    // At the end of the group's records its totals are complete: they are copied either way.
    if (copy_values(rc, self, self->totals) || !more)
        return 0;
    return copy_values(rc, self, self->fields) ? 0 : 1;
}

// The instance whose moves drive the group's fetch: its state, with everything below it, is
// what a look-ahead keeps and gives back.
rge_instance *fetch_driver(run_context *rc, fmt_engine_records *self)
{
    rge_instance *driver = nullptr;
    return rggrp_find_fetch_ancestor(rc, self->instance, &driver) ? nullptr : driver;
}

int64_t save_state(run_context *rc, void *user)
{
    auto *self = static_cast<fmt_engine_records *>(user);
    rge_instance *driver = fetch_driver(rc, self);
    rge_state_snapshot *snapshot = nullptr;
    if (!driver || rggrp_save_column_state(rc, driver, 1, &snapshot) != 0)
        return 0;
    return reinterpret_cast<int64_t>(snapshot);
}

void restore_state(run_context *rc, void *user, int64_t state)
{
    auto *self = static_cast<fmt_engine_records *>(user);
    auto *snapshot = reinterpret_cast<rge_state_snapshot *>(state);
    if (!snapshot || rggrp_restore_column_state(rc, fetch_driver(rc, self), 1, snapshot) != 0)
        return;
    copy_values(rc, self, self->fields);
    copy_values(rc, self, self->totals);
}

void release_state(run_context *rc, void *user, int64_t state)
{
    auto *self = static_cast<fmt_engine_records *>(user);
    if (auto *snapshot = reinterpret_cast<rge_state_snapshot *>(state))
        rggrp_free_column_state(rc, fetch_driver(rc, self), 1, snapshot);
}

// The engine evaluates a group's formulas on every move, so a record left current across a page
// needs nothing kept back: its computed columns are evaluated once more and shown again, and
// their marks lowered so that the record is evaluated again when it is left.
int32_t evaluate_group(run_context *rc, void *user)
{
    auto *self = static_cast<fmt_engine_records *>(user);
    if (int32_t e = rggrp_evaluate_columns(rc, self->instance))
        return e;
    if (int32_t e = copy_values(rc, self, self->fields))
        return e;
    return rggrp_lower_evaluated_marks(rc, self->instance);
}

int32_t mark_page(run_context *rc, void *user)
{
    return rgsum_mark_page_fields(rc, static_cast<fmt_engine_records *>(user)->report);
}

} // namespace

void fmt_engine_records_init(fmt_engine_records *adapter, run_context *rc, rge_report *report,
                             rge_instance *instance, std::vector<rge_cache_field *> fields,
                             std::vector<rge_cache_field *> totals)
{
    adapter->records = fmt_records{next_record, save_state, restore_state, adapter, release_state, evaluate_group, mark_page};
    adapter->rc = rc;
    adapter->report = report;
    adapter->instance = instance;
    adapter->fields = std::move(fields);
    adapter->totals = std::move(totals);
}
