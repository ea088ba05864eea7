// Group navigation: the formatter moves a group instance to its next record with rgnext.
// An instance walks its query instance's cursor over the data cache at its group's level:
// a break group moves to the next key value at its key level, the lowest group to the next
// record under the deepest key. The first move of an instance under a new parent record
// positions the cursor: a query's top group starts at the first key (a query without a
// parent has all its rows in the cache by then), a linked query's top group searches the
// parent record's key and, when those rows are not in the cache yet, runs its statement
// for that parent record and stores the rows first.
//
// States of a query instance's cursor:
//   fresh      made on the thread's index, at the first key of every level
//   pending    a record is loaded that the lowest group has not handed out yet
//   walking    the lowest group has handed out the loaded record
#include <algorithm>
#include <cstring>

#include "engine.h"

namespace {

enum { OUTCOME_RECORD = 1, OUTCOME_NONE = 2, OUTCOME_UNDECIDED = 3 };

// Loads the next record under the deepest key into the query's cache fields.
int32_t load_next(rge_report *r, rge_query_instance *qi, bool *loaded)
{
    uint8_t end = 1;
    if (uint32_t e = cadcmrnxt(r->cache, qi->cursor, qi->record_level, &end))
        return rge_cache_fail(r->rc, e);
    *loaded = !end;
    qi->pending = *loaded ? 1 : 0;
    if (*loaded)
        qi->query->loaded = qi;
    return 0;
}

// One key value of the record loaded into a key entry of a cursor.
void rgqry_copy_key_value(cadcbva &b, const cadc_column &from)
{
    b.valnul = from.indicator == 0 ? 0 : -1;
    b.len = from.indicator == 0 ? from.value_length : 0;
    if (b.len)
        std::memcpy(b.val, from.value, b.len);
    b.set = 1;
}

// Searches the linked query's rows of the parent record: the cursor at the parent's key.
int32_t seek_parent_key(rge_report *r, rge_query_instance *qi, bool *found)
{
    if (int32_t e = rdqi_seek_current_key(r->rc, qi))
        return e;
    int32_t status = -1;
    if (uint32_t e = cadcmksrch(r->cache, qi->cursor, 0, 2, &status))
        return rge_cache_fail(r->rc, e);
    *found = status == 0;
    return 0;
}

// The cursor at the enclosing record's keys, the levels up to `level` of its index: the
// record is read again first, as the walks below it may have loaded others.
int32_t seek_enclosing_key(run_context *rc, rge_query_instance *qi, rge_instance *enclosing, uint16_t level,
                           bool *found)
{
    *found = false;
    if (int32_t e = rggrp_reload_record(rc, enclosing))
        return e;
    cadckey *key = qi->cursor->key;
    for (uint16_t k = 0; k < key->numbva; ++k)
        if (key->bva[k].level <= level)
            rgqry_copy_key_value(key->bva[k], *key->bva[k].column);
    int32_t status = -1;
    if (uint32_t e = cadcmksrch(qi->query->report->cache, qi->cursor, level, 2, &status))
        return rge_cache_fail(rc, e);
    *found = status == 0;
    return 0;
}

// Positions a query instance for the first record of its top group under the current parent
// record: a linked query runs its statement only when the parent record's rows are not in
// the cache yet (may_fetch) and its search does not find them.
int32_t start_query(run_context *rc, rge_instance *i, uint8_t may_fetch, bool *loaded)
{
    rge_report *r = i->group->report;
    rge_query_instance *qi = i->query_instance;
    rge_query *q = qi->query;
    rge_group *g = i->group;
    *loaded = false;
    if (!r->links[q->thread].empty() || !r->merged[q->thread].empty()) {
        // Cells of their own query link on the dimensions' current records.
        if (i->cross_instance && i->parent_instance == i->cross_instance)
            for (rge_instance *d : r->dimensions[i->cross_instance])
                if (int32_t e = rggrp_reload_record(rc, d))
                    return e;
        if (r->links[q->thread].empty()) {
            // Linked in the cache only: every row is fetched once, then found by its key.
            if (!q->all_fetched) {
                if (int32_t e = rgqry_fetch_all(rc, i, 1))
                    return e;
                q->all_fetched = 1;
                g->high_water = -1;
            }
            bool found = false;
            if (int32_t e = seek_parent_key(r, qi, &found))
                return e;
            if (!found)
                return 0;
            return load_next(r, qi, loaded);
        }
        bool found = false;
        if (int32_t e = seek_parent_key(r, qi, &found))
            return e;
        if (!found && may_fetch) {
            if (int32_t e = rgqry_fetch_all(rc, i, 1))
                return e;
            uint8_t ignored = 0;
            if (int32_t e = rggrp_parent_fetched(rc, i, 1, &ignored))
                return e;
            if (int32_t e = seek_parent_key(r, qi, &found))
                return e;
        }
        if (!found)
            return 0;
    } else {
        if (!q->all_fetched) {
            if (int32_t e = rgqry_fetch_all(rc, i, 1))
                return e;
            q->all_fetched = 1;
            g->high_water = -1;
        }
        if (int32_t e = rdqi_reopen_cursors(rc, qi))
            return e;
        // A dimension of a cross product enclosed by a group of its query walks the keys
        // under the enclosing record only.
        if (i->cross_instance && g->component >= 0 && g->level > 0 && i->parent_instance &&
            i->parent_instance->group->query == q) {
            bool found = false;
            if (int32_t e = seek_enclosing_key(rc, qi, i->parent_instance, static_cast<uint16_t>(g->level - 1), &found))
                return e;
            if (!found)
                return 0;
        }
    }
    return load_next(r, qi, loaded);
}

// Restarts the children of an instance that has moved: their next move starts under the
// instance's new record.
int32_t release_children(run_context *rc, rge_instance *i)
{
    for (ru_tree *c = i->first_child; c; c = c->next_sibling)
        if (int32_t e = rggrp_release_records(rc, static_cast<rge_instance *>(c)))
            return e;
    return 0;
}


// The cells' cursor at the dimension instances' current keys: a new cursor whose key levels
// down to the records' take each dimension's key values (an enclosing record's among them,
// the dimensions' indexes begin with its keys), searched; *found 0 when the combination has
// no cell.
int32_t rgqry_copy_key_values(run_context *rc, rge_query_instance *qi, rge_instance *x, bool *found)
{
    rge_report *r = qi->query->report;
    *found = false;
    if (int32_t e = rdqi_reopen_cursors(rc, qi))
        return e;
    cadckey *key = qi->cursor->key;
    for (rge_instance *d : r->dimensions[x]) {
        if (int32_t e = rggrp_reload_record(rc, d))
            return e;
        for (rge_cache_field *f : r->dimension_keys[d->group])
            for (uint16_t k = 0; k < key->numbva; ++k)
                if (key->bva[k].level <= qi->record_level && key->bva[k].column == &f->binding)
                    rgqry_copy_key_value(key->bva[k], f->binding);
    }
    int32_t status = -1;
    if (uint32_t e = cadcmksrch(r->cache, qi->cursor, qi->record_level, 2, &status))
        return rge_cache_fail(rc, e);
    *found = status == 0;
    return 0;
}

// A cell's first record under its cross-product instance's current combination: the
// records whose keys are the dimension instances' current keys.
int32_t rgxcup(run_context *rc, rge_instance *i, bool *loaded)
{
    rge_report *r = i->group->report;
    rge_query_instance *qi = i->query_instance;
    *loaded = false;
    rge_instance *x = i->cross_instance;
    if (!x || qi->index != 0)
        return 0;
    for (rge_instance *d : r->dimensions[x])
        if (d->state != 1)
            return 0;
    bool found = false;
    if (int32_t e = rgqry_copy_key_values(rc, qi, x, &found))
        return e;
    return found ? load_next(r, qi, loaded) : 0;
}

// A dimension instance moved: the dimensions after it start again from their first key, the
// cells start again under the new combination, and a complete combination is one more
// record of the cross-product instance.
int32_t dimension_moved(run_context *rc, rge_instance *i)
{
    rge_instance *x = i->cross_instance;
    rge_report *r = i->group->report;
    const std::vector<rge_instance *> &dimensions = r->dimensions[x];
    bool complete = true;
    for (rge_instance *d : dimensions)
        if (d->group->component > i->group->component) {
            if (int32_t e = rggrp_release_records(rc, d))
                return e;
            complete = false;
        }
    if (int32_t e = release_children(rc, x))
        return e;
    if (complete) {
        x->state = 1;
        x->record_number++;
        x->total_records++;
        x->records_since_release++;
    }
    return 0;
}

}  // namespace

int32_t rdqi_reopen_cursors(run_context *rc, rge_query_instance *qi)
{
    rge_report *r = qi->query->report;
    if (qi->cursor) {
        cadcffrcurs(r->cache, qi->cursor);
        qi->cursor = nullptr;
    }
    const int16_t index = qi->query->levels ? qi->index : -1;
    if (uint32_t e = cadcfnwcurs(r->cache, nullptr, qi->query->thread, index, 0, -1, &qi->cursor))
        return rge_cache_fail(rc, e);
    return rdqi_set_part_states(rc, qi, 0, -1, 1);
}

// The parent's key values are the level-0 key of the query's index: copies of the parent's
// columns, or the query's own columns that the cache compares with them.
int32_t rdqi_seek_current_key(run_context *rc, rge_query_instance *qi)
{
    rge_report *r = qi->query->report;
    if (int32_t e = rdqi_reopen_cursors(rc, qi))
        return e;
    cadckey *key = qi->cursor->key;
    const auto &links = r->links[qi->query->thread];
    const auto &merged = r->merged[qi->query->thread];
    for (uint16_t i = 0; i < key->numbva; ++i) {
        cadcbva &b = key->bva[i];
        if (b.level != 0)
            continue;
        const cadc_column *from = b.column;
        for (const auto &link : links)
            if (&link.copy->binding == b.column)
                from = &link.parent->binding;
        for (const auto &[mine, parent] : merged)
            if (&mine->binding == b.column)
                from = &parent->binding;
        b.valnul = from->indicator == 0 ? 0 : -1;
        b.len = from->indicator == 0 ? from->value_length : 0;
        if (b.len)
            std::memcpy(b.val, from->value, b.len);
        b.set = 1;
    }
    return 0;
}

int32_t rgcol_read_current_row(run_context *rc, rge_query_instance *qi)
{
    if (!qi->cursor)
        return -1;
    uint8_t status = 0;
    if (uint32_t e = cadcmrrd(qi->query->report->cache, qi->cursor, qi->record_level, &status))
        return rge_cache_fail(rc, e);
    qi->query->loaded = qi;
    return 0;
}

int32_t rgcors(run_context *rc, rge_instance *i)
{
    rge_query_instance *qi = i->query_instance;
    if (!qi || qi->query->loaded == qi)
        return 0;
    return rggrp_reload_record(rc, i);
}

int32_t rggrp_reload_record(run_context *rc, rge_instance *i)
{
    rge_query_instance *qi = i->query_instance;
    if (i->state != 1 || !qi || !qi->cursor)
        return 0;
    // A formula's column in the cache holds whatever its field held when the row was stored,
    // never the value the walk works out for the record: a formula already evaluated for this
    // record keeps that value through the read (a read-ahead from within the formula leaves
    // another record loaded, and the next column read reloads this one).
    std::vector<rge_value_descriptor> evaluated;
    if (const std::vector<uint16_t> *formulas = i->group->evaluated)
        for (uint16_t k : *formulas) {
            rge_cache_field *f = i->group->report->fields[k].get();
            if (f->evaluated_for == i && f->accumulated_up_to >= i->total_records) {
                evaluated.emplace_back();
                if (int32_t e = rgcol_get_descriptor(rc, f, &evaluated.back()))
                    return e;
            }
        }
    if (int32_t e = rgcol_read_current_row(rc, qi))
        return e;
    for (const rge_value_descriptor &d : evaluated) {
        if (int32_t e = rgcol_load_cached_value(rc, d))
            return e;
        d.field->evaluated_for = i;
    }
    if (const std::vector<uint16_t> *saved = i->group->saved)
        for (uint16_t k : *saved) {
            rge_cache_field *f = i->group->report->fields[k].get();
            std::vector<uint8_t> value;
            uint8_t null = 1, found = 0;
            if (int32_t e = rge_stored_value(rc, i, f, &value, &null, &found))
                return e;
            if (found)
                rgcol_set_value(f, value, null);
        }
    return 0;
}

namespace {

// The group's deferred summaries take the record just reached and are stored for it at once,
// unless a read-ahead or an earlier walk stored it already.
int32_t accumulate_deferred(run_context *rc, rge_instance *i)
{
    const std::vector<uint16_t> *deferred = i->group->deferred;
    if (!deferred)
        return 0;
    rge_report *r = i->group->report;
    if (int32_t e = rgcaag(rc, r, deferred))
        return e;
    for (uint16_t k : *deferred) {
        rge_cache_field *f = r->fields[k].get();
        uint8_t saved = 0;
        if (i->total_records > f->stored_up_to)
            if (int32_t e = rgcsav(rc, i, f, &saved))
                return e;
    }
    return 0;
}

}  // namespace

int32_t rdqi_advance_level(run_context *rc, rge_query_instance *qi, int16_t level, uint8_t *result)
{
    rge_report *r = qi->query->report;
    *result = 1;
    if (!qi->cursor)
        return -1;
    // A part its caller set to nothing-to-do stays where it is.
    const int16_t part = std::min<int16_t>(level, static_cast<int16_t>(rdqi_part_count(qi) - 1));
    if (qi->part_states && part >= 0 && (*qi->part_states)[static_cast<size_t>(part)] == 2)
        return 0;
    bool record = false;
    if (level > qi->record_level) {
        // A record a break group loaded is the current one: it is read, not passed over.
        if (qi->pending)
            record = true;
        else if (int32_t e = load_next(r, qi, &record))
            return e;
        qi->pending = 0;
    } else {
        int32_t status = -1;
        if (uint32_t e = cadcmksrch(r->cache, qi->cursor, static_cast<uint16_t>(level), 1, &status))
            return rge_cache_fail(rc, e);
        if (status == 0)
            if (int32_t e = load_next(r, qi, &record))
                return e;
    }
    *result = record ? 0 : 1;
    return 0;
}

int32_t rgqry_reset_level(run_context *rc, rge_query_instance *qi, rge_instance *i, uint8_t may_fetch, bool *record)
{
    const bool top_of_query = !i->parent_instance || i->parent_instance->query_instance != qi;
    const bool cell = i->parent_instance && i->parent_instance->type == RUC_CROSS_INSTANCE && !top_of_query;
    *record = false;
    if (cell) {
        if (int32_t e = rgxcup(rc, i, record))
            return e;
    } else if (top_of_query) {
        if (int32_t e = start_query(rc, i, may_fetch, record))
            return e;
    } else {
        // The parent has just moved onto a key group: its first record is loaded.
        *record = qi->pending != 0;
    }
    if (*record && i->group->lowest)
        qi->pending = 0;
    return 0;
}

int32_t rgqry_fetch_step(run_context *rc, rge_query_instance *qi, int16_t level, rge_instance *i, uint8_t may_fetch,
                         int16_t *outcome)
{
    *outcome = OUTCOME_NONE;
    rge_group *g = i->group;
    bool record = false;
    if (i->record_number == 0) {
        if (int32_t e = rgqry_reset_level(rc, qi, i, may_fetch, &record))
            return e;
    } else {
        // The lowest group reads the records under the deepest key one by one: the level below
        // the index's key levels.
        const int16_t at = g->lowest ? static_cast<int16_t>(qi->record_level + 1) : level;
        uint8_t result = 1;
        if (int32_t e = rdqi_advance_level(rc, qi, at, &result))
            return e;
        record = result == 0;
    }
    if (record) {
        *outcome = OUTCOME_RECORD;
        // The parts down to the group's stand on the record; those below read it next.
        const int16_t parts = rdqi_part_count(qi);
        const int16_t at = g->lowest ? static_cast<int16_t>(parts - 1) : std::min<int16_t>(level, parts - 1);
        std::vector<uint8_t> *states = qi->part_states;
        if (states && states->size() == static_cast<size_t>(parts)) {
            uint8_t *p = states->data();
            for (int16_t k = 0; k < parts; ++k)
                p[k] = k <= at ? 0 : 1;
        } else {
            if (int32_t e = rdqi_set_part_states(rc, qi, 0, at, 0))
                return e;
            if (at + 1 < parts)
                if (int32_t e = rdqi_set_part_states(rc, qi, static_cast<int16_t>(at + 1), -1, 1))
                    return e;
        }
    }
    return 0;
}

bool rgqry_level_positioned(const rge_instance *i)
{
    return i->state == 1;
}

namespace {

int32_t advance(run_context *rc, rge_instance *i, uint8_t *outcome);

// A group's move as the trace shows it: its name and, on entry, its record counts.
[[gnu::cold]] uint32_t trace_move(run_context *rc, const rge_instance *i, int32_t enter_leave)
{
    const rt_group traced{i->group->model->name.c_str(), {i->record_number, i->total_records}};
    return trc_write_event(rc, &traced, 32044, enter_leave);
}

}  // namespace

int32_t rggrp_advance(run_context *rc, rge_instance *i, uint8_t *outcome)
{
    if (!trc_active(rc) || !(rc->trace->options & TRC_OPT_APP)) [[likely]]
        return advance(rc, i, outcome);
    if (uint32_t e = trace_move(rc, i, TRC_ENTER))
        return static_cast<int32_t>(e);
    const int32_t e = advance(rc, i, outcome);
    if (uint32_t t = trace_move(rc, i, TRC_LEAVE); t && !e)
        return static_cast<int32_t>(t);
    return e;
}

namespace {

int32_t advance(run_context *rc, rge_instance *i, uint8_t *outcome)
{
    *outcome = OUTCOME_UNDECIDED;
    if (i->state == 5)
        return 0;
    // Under a parent without a record there is nothing to read: the statement would run with
    // the binds of no record.
    if (i->parent_instance && !rgqry_level_positioned(i->parent_instance)) {
        *outcome = OUTCOME_NONE;
        return 0;
    }
    rge_group *g = i->group;
    rge_report *r = g->report;
    rge_query_instance *qi = i->query_instance;
    if (r->saved_fields)
        if (int32_t e = rge_saved_load_or_store(rc, i))
            return e;
    uint8_t fetched = 1;
    if (int32_t e = rggrp_parent_fetched(rc, i, 0, &fetched))
        return e;
    int16_t step = OUTCOME_NONE;
    if (int32_t e = rgqry_fetch_step(rc, qi, g->level, i, !fetched, &step))
        return e;
    if (step != OUTCOME_RECORD) {
        *outcome = OUTCOME_NONE;
        return 0;
    }
    *outcome = OUTCOME_RECORD;
    i->state = 1;
    i->record_number++;
    i->total_records++;
    i->records_since_release++;
    if (i->records_since_release == 1 && g->first_record_message) {
        ru_message stamp{};
        if (int32_t e = ru_send(rc, i, &stamp, 703))
            return e;
    }
    if (i->record_number > g->records_kept)
        g->records_kept = i->record_number;
    if (int32_t e = release_children(rc, i))
        return e;
    if (int32_t e = rggrp_notify_child_queries(rc, i, 1))
        return e;
    if (i->cross_instance && g->component >= 0)
        if (int32_t e = dimension_moved(rc, i))
            return e;
    // A walk of the report starts again: at a top group's first record, or a top cross
    // product's first dimension's (the other dimensions start again for each of its records).
    if (!i->parent_instance && i->record_number == 1 && (!i->cross_instance || g->component == 0))
        if (int32_t e = rgsum_reset(rc, r, nullptr))
            return e;
    if (int32_t e = rgsum_reset(rc, r, g))
        return e;
    if (int32_t e = rggrp_evaluate_columns(rc, i, 0))
        return e;
    if (int32_t e = rgsum_accumulate(rc, r, g, 0))
        return e;
    if (int32_t e = accumulate_deferred(rc, i))
        return e;
    // Formulas that read what the move has just accumulated, and summaries of them, after it.
    for (int16_t step = 1; step <= g->last_step; ++step) {
        if (int32_t e = rggrp_evaluate_columns(rc, i, step))
            return e;
        if (int32_t e = rgsum_accumulate(rc, r, g, step))
            return e;
    }
    return 0;
}

}  // namespace

int32_t rgnext(run_context *rc, rge_instance *i, uint8_t *more)
{
    *more = 0;
    if (i->type == RUC_CROSS_INSTANCE || i->type == RUC_GROUP2_INSTANCE) {
        errfr_frame *frame = rc->error_frame ? rc->error_frame : errfr_create(rc);
        const uint32_t code = errfr_routine_frame(rc, frame, i->group ? i->group->frame_name : nullptr, "rgnext",
                                                  ERRFR_KIND_GROUP, 1);
        if (frame != rc->error_frame)
            errfr_destroy(rc, frame);
        return static_cast<int32_t>(code);
    }
    if (!i->group->report->pass_done)
        if (int32_t e = rgrun_begin_report_pass(rc, i->group->report))
            return e;
    uint8_t outcome = 0;
    if (int32_t e = rggrp_advance(rc, i, &outcome))
        return e;
    if (outcome == OUTCOME_RECORD) {
        *more = 1;
    } else if (outcome == OUTCOME_NONE) {
        i->state = 5;
        rge_instance *p = i->parent_instance;
        if (p && !p->frame_driven && p->driving_child == i) {
            uint8_t parent_moved = 0;
            if (int32_t e = rgnext(rc, p, &parent_moved))
                return e;
            if (parent_moved)
                return rgnext(rc, i, more);
        }
    }
    if (rc->cancel_check)
        if (int32_t c = rc->cancel_check(rc))
            return c;
    return 0;
}

namespace {

int32_t drain_children(run_context *rc, rge_instance *i);

// A cross product moves only through its dimensions: each is walked in the one before it from
// where it stands, and under every crossing the cells, so that a total read ahead over a group
// enclosing a matrix takes each of the matrix's records once.
int32_t drain_cross(run_context *rc, rge_instance *x, size_t d)
{
    rge_instance *dimension = rge_dimension_instance(x->group->report, x, d);
    if (!dimension)
        return drain_children(rc, x);
    if (dimension->state == 1)
        if (int32_t e = drain_cross(rc, x, d + 1))
            return e;
    for (uint8_t more = 1;;) {
        if (int32_t e = rgnext(rc, dimension, &more))
            return e;
        if (!more)
            return 0;
        if (int32_t e = drain_cross(rc, x, d + 1))
            return e;
    }
}

// Every descendant: a child's current record's own children first, then each further record
// of the child with its children, so the summaries fed from any depth are complete.
int32_t drain_children(run_context *rc, rge_instance *i)
{
    for (ru_tree *c = i->first_child; c; c = c->next_sibling) {
        auto *child = static_cast<rge_instance *>(c);
        if (child->type == RUC_CROSS_INSTANCE) {
            if (int32_t e = drain_cross(rc, child, 0))
                return e;
            continue;
        }
        if (child->state == 1)
            if (int32_t e = drain_children(rc, child))
                return e;
        uint8_t more = 1;
        while (more && child->state != 5) {
            if (int32_t e = rgnext(rc, child, &more))
                return e;
            if (more)
                if (int32_t e = drain_children(rc, child))
                    return e;
        }
    }
    return 0;
}

}  // namespace

int32_t rgendg(run_context *rc, rge_instance *i, uint8_t top)
{
    if (int32_t e = drain_children(rc, i))
        return e;
    if (!top)
        i->state = 5;
    return 0;
}

int32_t rggrp_parent_fetched(run_context *, rge_instance *i, uint8_t update, uint8_t *fetched)
{
    rge_group *g = i->group;
    rge_instance *p = i->parent_instance;
    *fetched = 0;
    if (update) {
        if (!p)
            g->high_water = -1;
        else if (g->high_water != -1 && p->total_records > g->high_water)
            g->high_water = p->total_records;
        return 0;
    }
    *fetched = g->high_water == -1 || (p && p->total_records <= g->high_water) ? 1 : 0;
    return 0;
}

int32_t rggrp_is_empty(run_context *, rge_instance *i, uint8_t *empty)
{
    *empty = i->record_number == 0 ? 1 : 0;
    return 0;
}

int32_t rggrp_get_record_number(run_context *, rge_instance *i, int32_t *number)
{
    *number = i->record_number;
    return 0;
}

int32_t rggrp_release_records(run_context *rc, rge_instance *i)
{
    // Released whatever it read, an instance at its end without a record included: the next
    // move reads under the parent's new record. The total record number keeps counting, as
    // the per-record stores key the saved summaries by it.
    i->record_number -= i->records_since_release;
    i->records_since_release = 0;
    i->state = 0;
    if (int32_t e = release_children(rc, i))
        return e;
    // A cross product's dimensions start again with it: they are not its children.
    if (i->type == RUC_CROSS_INSTANCE)
        for (rge_instance *d : i->group->report->dimensions[i])
            if (int32_t e = rggrp_release_records(rc, d))
                return e;
    // The instances below read from where they stood at this instance's first record (703).
    rggi_apply_stamps(i->stamps, true);
    return 0;
}

int32_t rggrp_find_fetch_ancestor(run_context *, rge_instance *i, rge_instance **ancestor)
{
    if (!i->fetch_ancestor) {
        rge_instance *a = i;
        if (i->parent_instance && !i->parent_instance->frame_driven)
            for (a = i->parent_instance; a->parent_instance && !a->parent_instance->frame_driven;)
                a = a->parent_instance;
        i->fetch_ancestor = a;
    }
    *ancestor = i->fetch_ancestor;
    return 0;
}

bool rggrp_count_exceeds(run_context *, const rge_instance *i, int32_t n)
{
    return i && i->record_number > n;
}

int32_t rggrp_notify_child_queries(run_context *rc, rge_instance *i, uint8_t value)
{
    // A child of another query reads under the new record: its cursor is to be read again.
    for (ru_tree *c = i->first_child; c; c = c->next_sibling) {
        auto *child = static_cast<rge_instance *>(c);
        if (!child->group || child->group->query == i->group->query)
            continue;
        for (ru_tree *p = child; p; p = p->next_peer) {
            ru_message set{};
            set.index = 105;
            set.value = value;
            if (int32_t e = ru_send(rc, p, &set, 390))
                return e;
        }
    }
    return 0;
}
