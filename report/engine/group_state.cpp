// Snapshots of a group instance's whole state for look-ahead: the positions and counters of the
// instance and every instance below it, the cursors of their query instances, and the values
// of the columns and summaries that walking them can change. The formatter saves the state,
// reads ahead, and restores it to format again from where it was.
//
// Entry points: rggrp_save_column_state, rggrp_restore_column_state, rggrp_free_column_state,
// rggrp_save_state, rggrp_restore_state, rggrp_free_state_list.
#include <algorithm>

#include "engine.h"

struct rge_state_snapshot {
    struct instance_state {
        rge_instance *instance;
        uint8_t state;
        int32_t record_number, total_records, parent_record, records_since_release;
    };
    struct cursor_state {
        rge_query_instance *query_instance;
        cadc_cursor *cursor;  // a copy of its own, or null when the instance had none
        uint8_t pending;
    };
    // A column's value as its cache field held it, and a summary's running state.
    struct value_descriptor {
        rge_cache_field *field;
        std::vector<uint8_t> buffer;
        uint32_t length;
        int32_t indicator;
    };
    struct summary_copy {
        rge_accumulator acc;
        int32_t accumulated_up_to;
    };
    struct field_state {
        value_descriptor value;
        summary_copy summary;
    };
    std::vector<instance_state> instances;
    std::vector<cursor_state> cursors;
    std::vector<field_state> fields;
};

namespace {

int32_t routine_frame(run_context *rc, const char *routine, int32_t step)
{
    errfr_frame *frame = rc->error_frame ? rc->error_frame : errfr_create(rc);
    const uint32_t code = errfr_routine_frame(rc, frame, nullptr, routine, ERRFR_KIND_NONE, step);
    if (frame != rc->error_frame)
        errfr_destroy(rc, frame);
    return static_cast<int32_t>(code);
}

// The instance and every instance below it, parents first.
void subtree(rge_instance *i, std::vector<rge_instance *> &out)
{
    out.push_back(i);
    for (ru_tree *c = i->first_child; c; c = c->next_sibling)
        subtree(static_cast<rge_instance *>(c), out);
}

void release(rge_state_snapshot *s)
{
    for (auto &c : s->cursors)
        rdqi_free_snapshot_cursors(c.cursor);
    delete s;
}

// Whether a saved cursor is that of the query instance with the id: one that several group
// instances move is saved once.
bool rggi_list_has_id(const std::vector<rge_state_snapshot::cursor_state> &list, int32_t id)
{
    return std::any_of(list.begin(), list.end(), [id](const auto &c) { return c.query_instance->id == id; });
}

rge_state_snapshot::value_descriptor rgcol_get_descriptor(rge_cache_field *f)
{
    return {f, f->buffer, f->binding.value_length, f->binding.indicator};
}

void rgcol_load_cached_value(const rge_state_snapshot::value_descriptor &d)
{
    rge_cache_field *f = d.field;
    f->buffer = d.buffer;
    f->binding.value = f->buffer.data();
    f->binding.value_length = d.length;
    f->binding.indicator = static_cast<int8_t>(d.indicator);
}

rge_state_snapshot::summary_copy rggi_copy_summary_value(const rge_cache_field *f)
{
    return {f->acc, f->accumulated_up_to};
}

void rggi_restore_summary_value(rge_cache_field *f, const rge_state_snapshot::summary_copy &c)
{
    f->acc = c.acc;
    f->accumulated_up_to = c.accumulated_up_to;
}

// The values of the columns of the groups, and of every summary whose source they hold:
// reading ahead accumulates into summaries of groups above and of the report too.
void rggi_save_column_values(rge_report *r, const std::vector<const rtm_group *> &groups, rge_state_snapshot *s)
{
    auto in_subtree = [&](const rtm_group *g) { return std::find(groups.begin(), groups.end(), g) != groups.end(); };
    for (auto &f : r->fields) {
        const bool own = f->owner && in_subtree(f->owner->model);
        const bool fed = rge_is_summary(f->column) && f->source && in_subtree(f->source->group);
        if (own || fed)
            s->fields.push_back({rgcol_get_descriptor(f.get()), rggi_copy_summary_value(f.get())});
    }
}

void rggi_restore_column_values(const rge_state_snapshot *s)
{
    for (const auto &f : s->fields) {
        rgcol_load_cached_value(f.value);
        rggi_restore_summary_value(f.value.field, f.summary);
    }
    // The values put back are no query instance's record as its cursor reads it now.
    if (!s->instances.empty())
        for (rge_query *q : s->instances.front().instance->group->report->queries)
            q->loaded = nullptr;
}

}  // namespace

int32_t rggrp_save_column_state(run_context *rc, rge_instance *instance, uint8_t kind, rge_state_snapshot **out)
{
    *out = nullptr;
    if (kind != 1)
        return routine_frame(rc, "rggrp_save_column_state", 1);
    rge_report *r = instance->group->report;
    auto *s = new rge_state_snapshot;
    std::vector<rge_instance *> below;
    subtree(instance, below);
    std::vector<const rtm_group *> groups;
    for (rge_instance *i : below) {
        s->instances.push_back({i, i->state, i->record_number, i->total_records, i->parent_record,
                                i->records_since_release});
        groups.push_back(i->group->model);
        rge_query_instance *qi = i->query_instance;
        if (!qi || rggi_list_has_id(s->cursors, qi->id))
            continue;
        rge_state_snapshot::cursor_state c{qi, nullptr, 0};
        if (int32_t e = rdqi_snapshot_cursors(rc, qi, &c.cursor, &c.pending)) {
            release(s);
            return e;
        }
        s->cursors.push_back(c);
    }
    rggi_save_column_values(r, groups, s);
    *out = s;
    return 0;
}

int32_t rggrp_restore_column_state(run_context *rc, rge_instance *, uint8_t kind, rge_state_snapshot *s)
{
    if (!s || (kind != 1 && kind != 3))
        return routine_frame(rc, "rggrp_restore_column_state", 1);
    for (const auto &i : s->instances) {
        i.instance->state = i.state;
        i.instance->record_number = i.record_number;
        i.instance->total_records = i.total_records;
        i.instance->parent_record = i.parent_record;
        i.instance->records_since_release = i.records_since_release;
    }
    // Each query instance takes a copy of the saved cursor, so the snapshot can be applied again.
    for (const auto &c : s->cursors)
        if (int32_t e = rdqi_restore_cursors(rc, c.query_instance, c.cursor, c.pending))
            return e;
    // Kind 3 gives back the positions only; the caller reads the values again.
    if (kind == 1)
        rggi_restore_column_values(s);
    return 0;
}

int32_t rggrp_free_column_state(run_context *, rge_instance *, uint8_t, rge_state_snapshot *s)
{
    if (s)
        release(s);
    return 0;
}

namespace {

// Every instance of every top group, in the order the whole-state list keeps them.
std::vector<rge_instance *> top_instances(rge_report *report)
{
    std::vector<rge_instance *> out;
    for (rge_group *g : report->top_groups)
        if (g->instance_table)
            for (rge_instance *i : *g->instance_table)
                if (i)
                    out.push_back(i);
    return out;
}

}  // namespace

int32_t rggrp_save_state(run_context *rc, rge_report *report, std::vector<rge_state_snapshot *> *out)
{
    out->clear();
    for (rge_instance *i : top_instances(report)) {
        rge_state_snapshot *s = nullptr;
        if (int32_t e = rggrp_save_column_state(rc, i, 1, &s))
            return e;
        out->push_back(s);
    }
    return 0;
}

int32_t rggrp_restore_state(run_context *rc, rge_report *report, const std::vector<rge_state_snapshot *> &list)
{
    const std::vector<rge_instance *> instances = top_instances(report);
    for (size_t k = 0; k < instances.size() && k < list.size(); ++k)
        if (int32_t e = rggrp_restore_column_state(rc, instances[k], 1, list[k]))
            return e;
    return 0;
}

int32_t rggrp_free_state_list(run_context *rc, rge_report *report, std::vector<rge_state_snapshot *> *list)
{
    const std::vector<rge_instance *> instances = top_instances(report);
    for (size_t k = 0; k < list->size(); ++k)
        if (int32_t e = rggrp_free_column_state(rc, k < instances.size() ? instances[k] : nullptr, 1, (*list)[k]))
            return e;
    list->clear();
    return 0;
}
