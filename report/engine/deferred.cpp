// Deferred summaries: a field placed before its level is complete (a department total shown
// above its employees, a page total in the margin) has its computation noted at the visit and
// its value stored under a key when the level completes; the formatter reads it back later.
#include <cstring>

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

}  // namespace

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
    rge_pending e{0, value};
    if (level == RGL_REPORT)
        e.value = 0;
    if (level == RGL_GROUP && t.instance)
        if (int32_t err = rggrp_get_record_number(rc, t.instance, &e.record_number))
            return err;
    t.pending.push_back(e);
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
            const rge_pending e = t.pending.front();
            uint8_t stored = 0;
            int32_t err = 0;
            if (t.key_type == 3)
                err = rgsum_store_result(rc, r, t.instance, t.field, e.value, e.record_number, &stored);
            else
                err = rgsum_store_result(rc, r, nullptr, t.field, t.key_type == 2 ? e.value : 0, 0, &stored);
            if (err)
                return err;
            t.pending.erase(t.pending.begin());
        }
        rge_cache_field *s = r->fields[t.field].get();
        if (level == RGL_PAGE && present && rge_is_summary(s->column))
            rgsum_restart(s);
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
    if (rge_unpack_value(packed.data(), packed.size(), out, null))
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
