// Snapshots of a group instance's whole state for look-ahead: the positions and counters of the
// instance and every instance below it, the cursors of their query instances, and the values
// of the columns and summaries that walking them can change. The formatter saves the state,
// reads ahead, and restores it to format again from where it was. Also a group instance's own
// saved values, its summary value copies and record stamps.
//
// Entry points: rggrp_save_column_state, rggrp_restore_column_state, rggrp_free_column_state,
// rggrp_save_state, rggrp_restore_state, rggrp_free_state_list, rggi_save_column_values,
// rggi_restore_column_values, rggi_free_column_values, rggi_dup_column_values, the summary
// value copies (rggi_copy_summary_value and the others), rggi_reload_saved_summaries, the
// record stamps (rggi_copy_stamps, rggi_apply_stamps, rggi_free_stamps, rggi_note_stamps,
// rggi_restamp), rgcol_get_descriptor, rgcol_load_cached_value.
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
    std::vector<instance_state> instances;
    std::vector<cursor_state> cursors;
    rge_saved_values values;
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

// The positions and counters of the instance and of every instance below it, parents first.
// A cross-product instance's dimensions are not its tree children, yet a read-ahead moves
// them as it moves its cells.
void subtree(rge_instance *i, std::vector<rge_state_snapshot::instance_state> &out)
{
    out.push_back({i, i->state, i->record_number, i->total_records, i->parent_record, i->records_since_release});
    if (i->type == RUC_CROSS_INSTANCE) {
        const auto &dimensions = i->group->report->dimensions;
        if (const auto found = dimensions.find(i); found != dimensions.end())
            for (rge_instance *d : found->second)
                if (std::none_of(out.begin(), out.end(), [d](const auto &held) { return held.instance == d; }))
                    subtree(d, out);
    }
    for (ru_tree *c = i->first_child; c; c = c->next_sibling)
        if (std::none_of(out.begin(), out.end(), [c](const auto &held) { return held.instance == c; }))
            subtree(static_cast<rge_instance *>(c), out);
}

// Empties saved values, their room kept.
void clear_values(rge_saved_values *values)
{
    for (rge_summary_value *v : values->summaries)
        rggi_free_summary_value(v);
    values->summaries.clear();
    values->fields.clear();
    values->row.clear();
    values->descriptors.clear();
}

void release(rge_state_snapshot *s)
{
    for (auto &c : s->cursors)
        rdqi_free_snapshot_cursors(c.cursor);
    clear_values(&s->values);
    delete s;
}

// Whether a saved cursor is that of the query instance with the id: one that several group
// instances move is saved once.
bool rggi_list_has_id(const std::vector<rge_state_snapshot::cursor_state> &list, int32_t id)
{
    return std::any_of(list.begin(), list.end(), [id](const auto &c) { return c.query_instance->id == id; });
}

// The values of the columns of the groups in_subtree answers for, and of every summary whose
// source they hold: reading ahead accumulates into summaries of groups above and of the report
// too. The summaries' copies are listed newest first.
template <class InSubtree>
int32_t save_values(run_context *rc, rge_report *r, InSubtree in_subtree, bool packed, rge_saved_values *out)
{
    for (size_t k = 0; k < r->fields.size(); ++k) {
        const rge_cache_field *f = r->fields[k].get();
        const bool own = f->owner && in_subtree(f->owner->model);
        const bool fed = rge_is_summary(f->column) && f->source && in_subtree(f->source->group);
        if (!own && !fed)
            continue;
        out->fields.push_back(static_cast<uint16_t>(k));
        if (!packed) {
            out->descriptors.emplace_back();
            if (int32_t e = rgcol_get_descriptor(rc, r->fields[k].get(), &out->descriptors.back()))
                return e;
        }
        if (rge_is_summary(f->column))
            out->summaries.push_back(rggi_copy_summary_value(f));
    }
    std::reverse(out->summaries.begin(), out->summaries.end());
    return packed ? rgsum_pack_fields(rc, r, out->fields, &out->row) : 0;
}

int32_t restore_values(run_context *rc, rge_report *r, const rge_saved_values *values)
{
    for (const rge_value_descriptor &d : values->descriptors)
        if (int32_t e = rgcol_load_cached_value(rc, d))
            return e;
    if (!values->row.empty())
        if (int32_t e = rgsum_unpack_fields(rc, values->row, r, values->fields))
            return e;
    for (const rge_summary_value *v : values->summaries)
        rggi_restore_summary_value(v);
    // The values put back are no query instance's record as its cursor reads it now.
    for (rge_query *q : r->queries)
        q->loaded = nullptr;
    return 0;
}

// The fields of one of the group's lists: its columns (0), the summaries its moves restart
// (1) and those kept per record of it (2).
const std::vector<uint16_t> *group_list(const rge_group *g, uint8_t kind)
{
    return kind == 0 ? g->evaluated : kind == 1 ? g->resets : g->saved;
}

}  // namespace

int32_t rggrp_save_column_state(run_context *rc, rge_instance *instance, uint8_t kind, rge_state_snapshot **out)
{
    *out = nullptr;
    if (kind != 1)
        return routine_frame(rc, "rggrp_save_column_state", 1);
    rge_report *r = instance->group->report;
    auto *s = new rge_state_snapshot;
    subtree(instance, s->instances);
    for (const auto &held : s->instances) {
        rge_query_instance *qi = held.instance->query_instance;
        if (!qi || rggi_list_has_id(s->cursors, qi->id))
            continue;
        rge_state_snapshot::cursor_state c{qi, nullptr, 0};
        if (int32_t e = rdqi_snapshot_cursors(rc, qi, &c.cursor, &c.pending)) {
            release(s);
            return e;
        }
        s->cursors.push_back(c);
    }
    auto in_subtree = [s](const rtm_group *g) {
        return std::any_of(s->instances.begin(), s->instances.end(),
                           [g](const auto &held) { return held.instance->group->model == g; });
    };
    if (int32_t e = save_values(rc, r, in_subtree, false, &s->values)) {
        release(s);
        return e;
    }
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
        return restore_values(rc, s->instances.front().instance->group->report, &s->values);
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

rge_summary_value *rggi_copy_summary_value(const rge_cache_field *f)
{
    return new rge_summary_value{const_cast<rge_cache_field *>(f), f->acc, f->accumulated_up_to};
}

rge_summary_value *rggi_dup_summary_value(const rge_summary_value *v)
{
    return v ? new rge_summary_value(*v) : nullptr;
}

void rggi_restore_summary_value(const rge_summary_value *v)
{
    v->field->acc = v->acc;
    v->field->accumulated_up_to = v->accumulated_up_to;
}

void rggi_free_summary_value(rge_summary_value *v)
{
    delete v;
}

int32_t rggi_save_column_values(run_context *rc, rge_instance *i)
{
    if (!i->group || !i->group->report)
        return -1;
    if (i->saved_values)
        clear_values(i->saved_values);
    else
        i->saved_values = new rge_saved_values;
    const rtm_group *own = i->group->model;
    return save_values(rc, i->group->report, [own](const rtm_group *g) { return g == own; }, true, i->saved_values);
}

int32_t rggi_restore_column_values(run_context *rc, rge_instance *i)
{
    if (!i->group || !i->group->report)
        return -1;
    return i->saved_values ? restore_values(rc, i->group->report, i->saved_values) : 0;
}

void rggi_free_column_values(rge_saved_values *values)
{
    if (!values)
        return;
    clear_values(values);
    delete values;
}

rge_saved_values *rggi_dup_column_values(const rge_saved_values *values)
{
    if (!values)
        return nullptr;
    auto *copy = new rge_saved_values;
    copy->fields = values->fields;
    copy->row = values->row;
    copy->descriptors = values->descriptors;
    for (const rge_summary_value *v : values->summaries)
        copy->summaries.push_back(rggi_dup_summary_value(v));
    return copy;
}

int32_t rggi_reload_saved_summaries(run_context *rc, rge_instance *i)
{
    if (!i->group || !i->group->saved || !i->group->report || i->record_number == 0)
        return 0;
    for (uint16_t k : *i->group->saved) {
        rge_cache_field *f = i->group->report->fields[k].get();
        if (f->storage_kind != 1)
            continue;
        uint8_t loaded = 0;
        if (int32_t e = rgclod(rc, i, f, &loaded))
            return e;
    }
    return 0;
}

std::vector<rge_stamp> *rggi_copy_stamps(const std::vector<rge_stamp> *stamps)
{
    return stamps ? new std::vector<rge_stamp>(*stamps) : nullptr;
}

void rggi_apply_stamps(const std::vector<rge_stamp> *stamps, bool keep_totals)
{
    if (stamps)
        for (const rge_stamp &s : *stamps) {
            s.instance->record_number = s.record_number;
            if (!keep_totals)
                s.instance->total_records = s.total_records;
        }
}

void rggi_free_stamps(std::vector<rge_stamp> *&stamps)
{
    delete stamps;
    stamps = nullptr;
}

std::vector<rge_cache_field *> rggi_note_stamps(rge_instance *i, uint8_t kind)
{
    // The fields of a query hold one instance's record at a time: the query notes which.
    std::vector<rge_cache_field *> noted;
    const std::vector<uint16_t> *list = i->group ? group_list(i->group, kind) : nullptr;
    if (!list || !i->group->query || !i->query_instance || i->group->query->loaded != i->query_instance)
        return noted;
    for (uint16_t k : *list)
        noted.push_back(i->group->report->fields[k].get());
    return noted;
}

void rggi_restamp(rge_instance *i, const std::vector<rge_cache_field *> &noted)
{
    if (!noted.empty() && i->group && i->group->query)
        i->group->query->loaded = i->query_instance;
}

int32_t rgcol_get_descriptor(run_context *, rge_cache_field *f, rge_value_descriptor *out)
{
    *out = {f, f->buffer, f->binding.value_length, f->binding.indicator};
    return 0;
}

int32_t rgcol_load_cached_value(run_context *, const rge_value_descriptor &d)
{
    rge_cache_field *f = d.field;
    f->evaluated_for = nullptr;
    f->buffer = d.buffer;
    f->binding.value = f->buffer.data();
    f->binding.value_length = d.length;
    f->binding.indicator = d.indicator;
    return 0;
}
