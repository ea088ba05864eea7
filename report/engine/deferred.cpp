// Deferred summaries: a field placed before its level is complete (a department total shown
// above its employees, a page total in the margin) has its computation noted at the visit and
// its value stored under a key when the level completes; the formatter reads it back later.
#include <algorithm>
#include <cstring>

#include "core.h"
#include "engine.h"

namespace {

std::vector<rge_reset_record> *resets(rge_report *r, rge_instance *instance, uint8_t level)
{
    if (level == RGL_REPORT)
        return &r->report_resets;
    if (level == RGL_PAGE)
        return &r->page_resets;
    if (level == RGL_GROUP && instance)
        return &r->group_resets[instance];
    return nullptr;
}

// The value of a field for an instance as a snapshot item: a copy.
int32_t copy_item(run_context *rc, rge_report *r, rge_cache_field *f, rge_instance *i, rge_snapshot_item *item)
{
    item->kind = 1;
    return rgcol_get_value(rc, r, f, i, &item->value, &item->null);
}

// The columns a replayed field is computed from: a percentage's part and total, a formula's
// columns as its unit reads them.
std::vector<rtm_column *> replay_sources(rge_report *r, const rge_cache_field *s)
{
    if (s->op == RGO_PERCENT)
        return {s->source, s->total};
    if (s->op == RGO_FORMULA && s->column->computation >= 0)
        return r->model->computations[static_cast<size_t>(s->column->computation)].dependencies;
    return {};
}

// Whether the field's result is stored page by page, under the page's number alone.
bool stored_per_page(rge_report *r, const rge_cache_field *f)
{
    return f->reset_kind == RGL_PAGE && f->pending_index < r->page_resets.size() &&
           r->page_resets[f->pending_index].key_type == 2;
}

// The sources as the visit sees them: a copy of each value, except that a page total is a
// reference to its result for the page being visited (the total itself is known only when
// that page completes).
int32_t rgsum_snapshot_sources(run_context *rc, rge_report *r, rge_cache_field *s, rge_instance *i, uint16_t value,
                               std::vector<rge_snapshot_item> *out)
{
    const std::vector<rtm_column *> sources = replay_sources(r, s);
    out->resize(sources.size());
    for (size_t k = 0; k < sources.size(); ++k) {
        rge_cache_field *f = sources[k] ? rge_field_of_column(r, sources[k]) : nullptr;
        if (!f)
            return -1;
        rge_snapshot_item &item = (*out)[k];
        if (stored_per_page(r, f)) {
            item.kind = 2;
            item.field = rge_field_index(r, f);
            item.value_key = value;
        } else if (!i) {
            // The caller's record: its values are in the columns.
            const rtm_column *c = f->column;
            item.kind = 1;
            item.null = c->null_indicator ? 1 : 0;
            item.value.assign(c->value.begin(), c->value.begin() + (item.null ? 0 : std::min<size_t>(c->value_length, c->value.size())));
        } else if (int32_t e = copy_item(rc, r, f, i, &item)) {
            return e;
        }
    }
    return 0;
}

// A percentage replayed: 100 times the part over the total, null when either is.
int32_t replay_percentage(run_context *rc, const std::vector<std::vector<uint8_t>> &values,
                          const std::vector<uint8_t> &nulls, std::vector<uint8_t> *value, uint8_t *null)
{
    if (values.size() != 2 || nulls[0] || nulls[1])
        return 0;
    std::vector<uint8_t> scaled;
    int32_t e = rge_number_apply(core_number_multiply, rge_number_from_int(100), values[0], &scaled);
    if (!e)
        e = rge_number_apply(core_number_divide, scaled, values[1], value);
    if (e) {
        err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
        return e;
    }
    *null = 0;
    return 0;
}

// A field's value as the cache holds it, to put back after a replay.
struct held_value {
    rge_cache_field *field;
    std::vector<uint8_t> buffer;
    uint32_t length;
    int16_t indicator;
};
held_value hold(rge_cache_field *f) { return {f, f->buffer, f->binding.value_length, f->binding.indicator}; }
void put_back(const held_value &h)
{
    std::copy(h.buffer.begin(), h.buffer.end(), h.field->buffer.begin());
    h.field->binding.value_length = h.length;
    h.field->binding.indicator = h.indicator;
}

// A formula replayed: its unit runs over the values the visit saw, put into its source
// columns for the run; the sources and the formula's own column get their values back after.
int32_t replay_formula(run_context *rc, rge_report *r, rge_cache_field *s,
                       const std::vector<std::vector<uint8_t>> &values, const std::vector<uint8_t> &nulls,
                       std::vector<uint8_t> *value, uint8_t *null)
{
    const std::vector<rtm_column *> sources = replay_sources(r, s);
    if (sources.size() != values.size())
        return -1;
    std::vector<held_value> held{hold(s)};
    for (rtm_column *c : sources)
        held.push_back(hold(rge_field_of_column(r, c)));
    for (size_t k = 0; k < sources.size(); ++k)
        rgcol_set_value(held[k + 1].field, values[k], nulls[k]);
    s->binding.value_length = 0;
    s->binding.indicator = -1;
    int32_t e = r->formula ? r->formula(rc, r, s, r->formula_data) : 0;
    if (!e && s->binding.indicator == 0) {
        value->assign(s->buffer.begin(), s->buffer.begin() + s->binding.value_length);
        *null = 0;
    }
    for (const held_value &h : held)
        put_back(h);
    return e;
}

// Replays a snapshot: each source's value as the visit saw it (a page total read from its
// stored result), the field computed from them.
int32_t rgsum_replay_snapshot(run_context *rc, rge_report *r, rge_cache_field *s,
                              const std::vector<rge_snapshot_item> &snapshot, std::vector<uint8_t> *value,
                              uint8_t *null)
{
    std::vector<std::vector<uint8_t>> values(snapshot.size());
    std::vector<uint8_t> nulls(snapshot.size(), 1);
    for (size_t k = 0; k < snapshot.size(); ++k) {
        const rge_snapshot_item &item = snapshot[k];
        if (item.kind == 1) {
            values[k] = item.value;
            nulls[k] = item.null;
        } else if (int32_t e = rgsum_lookup_result(rc, r, item.group_id, item.field, item.value_key,
                                                   item.record_number, &values[k], &nulls[k])) {
            return e;
        }
    }
    value->clear();
    *null = 1;
    if (s->op == RGO_FORMULA)
        return replay_formula(rc, r, s, values, nulls, value, null);
    return replay_percentage(rc, values, nulls, value, null);
}

// Carries a page's completed result to the summaries computed over it (the largest page
// total, a count of pages): each completed page adds its result once. The walk never adds it:
// the result belongs to no group that moves.
int32_t rgsum_propagate_dependents(run_context *rc, rge_report *r, rge_cache_field *s)
{
    std::vector<rge_cache_field *> dependents;
    for (auto &f : r->fields)
        if (f.get() != s && rge_is_summary(f->column) && f->source == s->column && f->op != RGO_PERCENT &&
            !rge_is_cross_summary(f.get()))
            dependents.push_back(f.get());
    if (dependents.empty())
        return 0;
    std::vector<uint8_t> value;
    uint8_t null = 1;
    if (int32_t e = rgcol_get_value(rc, r, s, nullptr, &value, &null))
        return e;
    for (rge_cache_field *d : dependents) {
        if (int32_t e = rgacc_update(rc, d->acc, s->column->value_type, value.data(), static_cast<uint32_t>(value.size()),
                                  null != 0)) {
            err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
            return e;
        }
        d->accumulated_up_to++;
    }
    return 0;
}

}  // namespace

int32_t rge_defer_field_per_record(rge_report *r, rge_cache_field *field, rge_instance *instance)
{
    const uint16_t index = rge_field_index(r, field);
    if (index == UINT16_MAX || field->reset_kind || (!instance && !field->owner))
        return -1;
    // A percentage of a page total, or a formula: what a visit's snapshot can be replayed into.
    const bool percentage = field->op == RGO_PERCENT && field->total && field->total->kind == RTM_COL_PAGE;
    const bool formula = field->op == RGO_FORMULA && !replay_sources(r, field).empty();
    if (!percentage && !formula)
        return -1;
    for (rtm_column *c : replay_sources(r, field))
        if (!c || !rge_field_of_column(r, c))
            return -1;
    rge_reset_record t;
    t.field = index;
    t.compute_kind = 1;
    t.key_type = 3;
    t.instance = instance;
    field->reset_kind = RGL_PAGE;
    field->pending_index = static_cast<uint16_t>(r->page_resets.size());
    r->page_resets.push_back(std::move(t));
    if (instance)
        r->group_visits[instance->group].push_back(index);
    return 0;
}

int32_t rgsum_register_record(run_context *rc, rge_report *r, uint16_t field, uint16_t page, int32_t record_number)
{
    if (field >= r->fields.size())
        return -1;
    rge_cache_field *s = r->fields[field].get();
    if (s->reset_kind != RGL_PAGE || s->pending_index >= r->page_resets.size())
        return -1;
    rge_reset_record &t = r->page_resets[s->pending_index];
    if (t.compute_kind != 1 || t.instance)
        return -1;
    rge_pending e{record_number, page, {}};
    if (int32_t err = rgsum_snapshot_sources(rc, r, s, nullptr, page, &e.snapshot))
        return err;
    t.pending.push_back(std::move(e));
    return 0;
}

int32_t rge_defer_field(rge_report *r, rge_cache_field *field, uint8_t level, rge_instance *instance)
{
    const uint16_t index = rge_field_index(r, field);
    std::vector<rge_reset_record> *list = resets(r, instance, level);
    if (index == UINT16_MAX || !list)
        return -1;
    // Deferred once: a second visit list entry would store each result twice.
    if (field->reset_kind == level && level != RGL_GROUP)
        return 0;
    rge_reset_record t;
    t.field = index;
    t.key_type = level == RGL_GROUP ? 3 : level == RGL_PAGE ? 2 : 1;
    t.instance = instance;
    field->reset_kind = level;
    // A summary deferred at the page restarts with every page: its value is the page's alone.
    if (level == RGL_PAGE && rge_is_summary(field->column)) {
        field->value_state = 3;
        r->page_restarts.push_back(index);
    }
    field->pending_index = static_cast<uint16_t>(list->size());
    list->push_back(std::move(t));
    std::vector<uint16_t> &visits =
        level == RGL_REPORT ? r->report_visits : level == RGL_PAGE ? r->page_visits : r->group_visits[instance->group];
    visits.push_back(index);
    return 0;
}

int32_t rggrp_visit_level_columns(run_context *rc, rge_report *r, rge_instance *instance, uint8_t level,
                                  uint16_t value)
{
    if (level == RGL_GROUP && !instance)
        return -1;
    if (level == RGL_PAGE)
        r->current_page = value;
    const std::vector<uint16_t> visits =
        level == RGL_REPORT ? r->report_visits : level == RGL_PAGE ? r->page_visits : r->group_visits[instance->group];
    for (uint16_t field : visits)
        if (int32_t e = rgsum_register_pending(rc, r, instance, field, level, value))
            return e;
    return 0;
}

int32_t rgsum_register_pending(run_context *rc, rge_report *r, rge_instance *instance, uint16_t field,
                               uint8_t level, uint16_t value)
{
    if (field >= r->fields.size())
        return -1;
    rge_cache_field *s = r->fields[field].get();
    std::vector<rge_reset_record> *list = resets(r, instance, s->reset_kind);
    if (!list || s->pending_index >= list->size())
        return -1;
    rge_reset_record &t = (*list)[s->pending_index];
    rge_pending e{0, value, {}};
    if (level == RGL_REPORT)
        e.value = 0;
    if (level == RGL_GROUP && t.instance) {
        if (s->reset_kind == RGL_PAGE)
            // Record numbers restart under each parent record; a page holds records of several.
            e.record_number = t.instance->total_records;
        else if (int32_t err = rggrp_get_record_number(rc, t.instance, &e.record_number))
            return err;
    }
    if (t.compute_kind == 1)
        if (int32_t err = rgsum_snapshot_sources(rc, r, s, t.instance, value, &e.snapshot))
            return err;
    t.pending.push_back(std::move(e));
    return 0;
}

int32_t rgsum_complete_level(run_context *rc, rge_report *r, rge_instance *instance, uint8_t level)
{
    std::vector<rge_reset_record> *list = resets(r, instance, level);
    if (!list)
        return -1;
    for (rge_reset_record &t : *list) {
        // Only the entries present when the level completes: each is stored, then dropped.
        const size_t present = t.pending.size();
        for (size_t n = 0; n < present; ++n) {
            const rge_pending e = std::move(t.pending.front());
            uint8_t stored = 0;
            int32_t err = 0;
            if (t.compute_kind == 1) {
                std::vector<uint8_t> v;
                uint8_t null = 1;
                // Records the caller keys itself are kept under the field's own group.
                const rge_group *group = t.instance ? t.instance->group : r->fields[t.field]->owner;
                const uint32_t key[4] = {e.value, static_cast<uint32_t>(group ? group->id : 1),
                                         static_cast<uint32_t>(group ? e.record_number : 0), t.field};
                err = rgsum_replay_snapshot(rc, r, r->fields[t.field].get(), e.snapshot, &v, &null);
                if (!err)
                    err = rge_blob_put(rc, r, &r->results, key, rge_pack_value(v, null));
            } else if (t.key_type == 3)
                err = rgsum_store_result(rc, r, t.instance, t.field, e.value, e.record_number, &stored);
            else
                err = rgsum_store_result(rc, r, nullptr, t.field, t.key_type == 2 ? e.value : 0, 0, &stored);
            if (!err && stored && level == RGL_PAGE && t.key_type == 2)
                err = rgsum_propagate_dependents(rc, r, r->fields[t.field].get());
            if (err)
                return err;
            t.pending.erase(t.pending.begin());
        }
    }
    return level == RGL_PAGE ? rgsum_reset_page_fields(rc, r) : 0;
}

int32_t rgsum_reset_page_fields(run_context *, rge_report *r)
{
    for (uint16_t k : r->page_restarts)
        rgsum_restart(r->fields[k].get());
    return 0;
}

int32_t rgsum_mark_page_fields(run_context *, rge_report *r)
{
    if (!r)
        return -1;
    // The page's summaries count as accumulated up to the record their source shows: a record
    // that goes on from the page before is already in that page's totals. The source shows the
    // record of its group's instance that stands on one (the newest such, as its columns hold
    // the row read last); a source of the report itself, or one whose group stands on no
    // record, shows none.
    for (uint16_t k : r->page_restarts) {
        rge_cache_field *f = r->fields[k].get();
        const rge_cache_field *source = f->source_field;
        int32_t shown = 0;
        if (source && source->owner && source->owner->instance_table)
            for (const rge_instance *i : *source->owner->instance_table)
                if (i && i->state == 1)
                    shown = i->total_records;
        f->accumulated_up_to = shown;
    }
    return 0;
}

int32_t rgsum_store_result(run_context *rc, rge_report *r, rge_instance *instance, uint16_t field,
                           uint16_t value, int32_t record_number, uint8_t *stored)
{
    *stored = 0;
    if (field >= r->fields.size())
        return -1;
    rge_cache_field *s = r->fields[field].get();
    if (!rgsum_result_due(s))
        return 0;
    std::vector<uint8_t> v;
    uint8_t null = 0;
    if (int32_t e = rgcol_get_value(rc, r, s, instance, &v, &null))
        return e;
    const uint32_t key[4] = {value, static_cast<uint32_t>(instance ? instance->group->id : 1),
                             static_cast<uint32_t>(instance ? record_number : 0), field};
    if (int32_t e = rge_blob_put(rc, r, &r->results, key, rge_pack_value(v, null)))
        return e;
    *stored = 1;
    return 0;
}

int32_t rgsum_lookup_result(run_context *rc, rge_report *r, int32_t group_id, uint16_t field, uint16_t value,
                            int32_t record_number, std::vector<uint8_t> *out, uint8_t *null)
{
    if (field >= r->fields.size())
        return -1;
    rge_cache_field *s = r->fields[field].get();
    const uint32_t key[4] = {value, static_cast<uint32_t>(group_id), static_cast<uint32_t>(record_number), field};
    std::vector<uint8_t> packed;
    uint8_t found = 0;
    if (int32_t e = rge_blob_get(rc, r, &r->results, key, &packed, &found))
        return e;
    if (!found)
        return rge_missing_value(rc, s);
    if (rdqi_read_column_value(packed.data(), packed.size(), out, null))
        return rge_missing_value(rc, s);
    return 0;
}

int32_t rgcol_compute_value(run_context *rc, rge_report *r, rge_cache_field *field, rge_instance *instance,
                            uint16_t value, int32_t record_number, std::vector<uint8_t> *out, uint8_t *null)
{
    const uint16_t index = rge_field_index(r, field);
    if (index == UINT16_MAX)
        return -1;
    return rgsum_lookup_result(rc, r, instance ? instance->group->id : 1, index, value, record_number, out, null);
}

bool rgsum_result_due(const rge_cache_field *s)
{
    // While it or its source is being read ahead for, its value is a running one, not its
    // result.
    return !s->in_evaluation && !(s->source_field && s->source_field->in_evaluation);
}
