// Cross-product summaries: a summary of a cross-product group is computed along some of its
// dimensions (those its product order lists up to its reset group): for a cell along all of
// them, for a row or column total along one, for the grand total along none; one whose
// product order lists groups past its reset group runs along those (a running sum). Its value for
// the dimension instances' current records takes the source's records whose dimension keys
// equal those records' keys. The query's rows are all in the data cache by the time a
// dimension is on a record, and the query's cache has an index per dimension and one over
// all dimensions, so each value reads only the records it takes.
//
// Values are kept per combination (storage kind 2) in the report's combination store, once
// the report passes have put every row into the cache: keyed {a word per dimension: where the
// record of its instance lies in the cache, plus 1, when the summary runs along it, else 0
// (and 0 in the words of dimensions a smaller cross product lacks); the field index}. The
// value depends on nothing else then, so one asked again for the same records is read back,
// not worked out again. Values asked while the passes run are worked out and not kept.
//
// Once the passes are done, the first value asked walks every combination (rgxprd_refresh):
// the cells' states are worked out and each total is merged from them, all stored at once.
//
// Entry points: rgxprd_key, rgxprd_load, rgxprd_store, rgxprd_value, rgxprd_refresh,
// rgxprd_walk, rgxprd_cells, rgxprd_totals, rgxprd_merge_totals.
#include <algorithm>
#include <cstring>
#include <map>

#include "engine.h"

namespace {

struct wanted_key {
    const cadc_column *column;
    bool null;
    std::vector<uint8_t> bytes;
};

bool matches(const std::vector<wanted_key> &wanted)
{
    for (const wanted_key &k : wanted) {
        const bool null = k.column->indicator != 0;
        if (null != k.null)
            return false;
        if (!null && (k.column->value_length != k.bytes.size() ||
                      std::memcmp(k.column->value, k.bytes.data(), k.bytes.size()) != 0))
            return false;
    }
    return true;
}

// Adds the source's value of every record under the cursor's current key that has the
// wanted keys.
int32_t take_key(rge_report *r, cadc_cursor *cursor, uint8_t level, const std::vector<wanted_key> &wanted,
                 const rge_cache_field *source, rge_accumulator &acc)
{
    for (;;) {
        uint8_t end = 1;
        if (uint32_t e = cadcmrnxt(r->cache, cursor, level, &end))
            return rge_cache_fail(r->rc, e);
        if (end)
            return 0;
        if (!matches(wanted))
            continue;
        const cadc_column &b = source->binding;
        if (int32_t e = rgacc_update(r->rc, acc, source->column->value_type, source->buffer.data(), b.value_length,
                                  b.indicator != 0)) {
            err_set_pending(r->rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
            return e;
        }
    }
}

// The dimension map of a cross-product summary: which dimensions it runs along.
const std::vector<rtm_dimension_entry> *dimension_map(rge_report *r, rge_cache_field *field)
{
    const rtm_computation &comp = r->model->computations[static_cast<size_t>(field->column->computation)];
    const rtm_group &mg = *field->owner->model;
    const std::vector<rtm_dimension_entry> *map = nullptr;
    for (size_t p = 0; p < mg.summaries.size() && p < mg.dimension_maps.size(); ++p)
        if (mg.summaries[p] == comp.index)
            map = &mg.dimension_maps[p];
    return map;
}

// A summary whose product order lists groups past its reset group (every group it lists,
// when its reset group is none of them: the cross product itself, an enclosing group, the
// report) runs along those groups: a combination's value takes the combinations before it in
// the product order's nesting, back to where a record of a group up to the reset group
// changed, as a summary in a repeating group runs on until its reset group's next record.
bool runs_along(const std::vector<rtm_dimension_entry> &map)
{
    return std::any_of(map.begin(), map.end(), [](const rtm_dimension_entry &e) { return e.listed && !e.up_to_reset; });
}

// Whether the field's value is kept along the dimension of the entry: a running summary's
// along every group it lists, any other's along those up to its reset group.
bool kept_along(const std::vector<rtm_dimension_entry> &map, const rtm_dimension_entry &e)
{
    return runs_along(map) ? e.listed : e.up_to_reset;
}

// The dimension instance of the cross-product instance at a position of its group's
// dimensions, or null.
rge_instance *dimension_at(rge_report *r, rge_instance *x, size_t position)
{
    for (rge_instance *candidate : r->dimensions[x])
        if (candidate->group->model == x->group->model->dimensions[position])
            return candidate;
    return nullptr;
}

// The cross-product instance a summary is asked at, or null when the field is not one of
// its summaries: a cell's is the one it lies in (message 554), a dimension's the one it was
// made with.
rge_instance *cross_of(rge_cache_field *field, rge_instance *instance)
{
    rge_instance *x = !instance                             ? nullptr
                      : instance->type == RUC_CROSS_INSTANCE ? instance
                      : instance->enclosing                  ? instance->enclosing
                                                             : instance->cross_instance;
    if (!x || x->group != field->owner || field->column->computation < 0 || !field->source)
        return nullptr;
    return x;
}

// The rows of a query linked to the dimensions in the cache only (the cells of a matrix over
// several queries) are all fetched at once, the first time a cell is entered. A value asked
// before that, as the matrix's cells are laid out before any cell's records are walked, needs
// them too: without them it is empty, and kept so for its combination.
int32_t fetch_cells(run_context *rc, rge_report *r, rge_query *q)
{
    if (q->all_fetched || !r->links[q->thread].empty() || r->merged[q->thread].empty())
        return 0;
    for (rge_group *g : r->groups) {
        if (g->query != q || !g->instance_table || g->instance_table->empty() || !g->instance_table->front())
            continue;
        if (int32_t e = rgqry_fetch_all(rc, g->instance_table->front(), 1))
            return e;
        q->all_fetched = 1;
        g->high_water = -1;
        return 0;
    }
    return 0;
}

// The summary's state over the data cache's records: along the dimensions its product order
// lists up to its reset group, or along every dimension of its map (the cell of the current
// combination) when `every` is set. *computed 0 when there is nothing to work out.
int32_t compute_state(run_context *rc, rge_report *r, rge_cache_field *field, rge_instance *x, bool every,
                      rge_accumulator *acc, uint8_t *computed)
{
    *computed = 0;
    const rtm_group &mg = *field->owner->model;
    const std::vector<rtm_dimension_entry> *map = dimension_map(r, field);

    rge_cache_field *source = nullptr;
    for (auto &f : r->fields)
        if (f->column == field->source)
            source = f.get();
    rge_query *q = nullptr;
    for (rge_query *candidate : r->queries)
        if (source && source->column->group && candidate->model == source->column->group->query)
            q = candidate;
    if (!source || !q || r->index_depths[q->thread].empty())
        return 0;
    if (int32_t e = fetch_cells(rc, r, q))
        return e;

    // The keys of the dimensions the summary is computed along, from their current records.
    const std::vector<rge_instance *> &dimensions = r->dimensions[x];
    std::vector<wanted_key> wanted;
    auto want = [&](const cadc_column *column, const rge_cache_field *from) {
        const bool is_null = from->binding.indicator != 0;
        wanted.push_back({column, is_null,
                          std::vector<uint8_t>(from->buffer.begin(),
                                               from->buffer.begin() + (is_null ? 0 : from->binding.value_length))});
    };
    // A cross product enclosed by a group of its query takes the records of the enclosing
    // record only: the keys of the levels above the cross product's.
    if (rge_instance *enclosing = x->parent_instance;
        enclosing && enclosing->group->query == q && enclosing->state == 1) {
        if (int32_t e = rggrp_reload_record(rc, enclosing))
            return e;
        for (const auto &[level, f] : r->key_fields[q->thread])
            if (level < x->group->level)
                want(&f->binding, f);
    }
    // Below a group of another query the cells' query links to the enclosing records: its
    // rows of the current ones carry copies of their columns, whatever row was loaded last.
    for (rge_instance *enclosing = x->parent_instance; enclosing; enclosing = enclosing->parent_instance) {
        if (enclosing->group->query == q || enclosing->state != 1)
            continue;
        if (int32_t e = rggrp_reload_record(rc, enclosing))
            return e;
        for (const auto &link : r->links[q->thread])
            if (link.parent->owner == enclosing->group)
                want(&link.copy->binding, link.parent);
        for (const auto &[mine, parent] : r->merged[q->thread])
            if (parent->owner == enclosing->group)
                want(&mine->binding, parent);
    }
    size_t along = 0;
    int16_t index = 0;
    if (map)
        for (const rtm_dimension_entry &e : *map) {
            if ((!every && !e.up_to_reset) || e.position >= mg.dimensions.size())
                continue;
            rge_instance *d = dimension_at(r, x, e.position);
            if (!d || d->state != 1)
                return 0;
            if (int32_t e2 = rggrp_reload_record(rc, d))
                return e2;
            if (d->group->query == q) {
                // The cross product's own query: its records carry the dimension's keys.
                for (rge_cache_field *f : r->dimension_keys[d->group])
                    want(&f->binding, f);
                index = d->group->index;
            } else {
                // A query linked below the cross product: its records carry the values of the
                // dimension's columns they were fetched for.
                size_t found = 0;
                auto of_dimension = [&](const rge_cache_field *parent) {
                    return parent->column->group && parent->column->group->query == d->group->query->model;
                };
                for (const auto &link : r->links[q->thread])
                    if (of_dimension(link.parent)) {
                        want(&link.copy->binding, link.parent);
                        ++found;
                    }
                for (const auto &[mine, parent] : r->merged[q->thread])
                    if (of_dimension(parent)) {
                        want(&mine->binding, parent);
                        ++found;
                    }
                if (!found)
                    return 0;
                index = 0;
            }
            ++along;
        }
    // Along every dimension the cells' index finds the records; along none every key of it.
    if (along == 0 || along == dimensions.size())
        index = 0;
    // Along some dimensions of a query without an index of their own: every key, filtered.
    const bool search = along && (along == dimensions.size() || index != 0);
    const std::vector<uint16_t> &depths = r->index_depths[q->thread];
    if (static_cast<size_t>(index) >= depths.size() || depths[static_cast<size_t>(index)] == 0)
        return 0;
    const uint8_t level = static_cast<uint8_t>(depths[static_cast<size_t>(index)] - 1);

    *acc = rge_accumulator{};
    acc->op = field->acc.op;
    acc->datatype = field->acc.datatype;
    cadc_cursor *cursor = nullptr;
    if (uint32_t e = cadcfnwcurs(r->cache, nullptr, q->thread, index, 0, -1, &cursor))
        return rge_cache_fail(rc, e);
    int32_t status = 0;
    uint32_t failed = 0;
    if (search) {
        cadckey *key = cursor->key;
        for (uint16_t k = 0; k < key->numbva; ++k) {
            cadcbva &b = key->bva[k];
            if (b.level > level)
                continue;
            // A key no dimension gives is the query's constant one: its value is its own.
            const wanted_key *from = nullptr;
            for (const wanted_key &w : wanted)
                if (b.column == w.column)
                    from = &w;
            const bool is_null = from ? from->null : b.column->indicator != 0;
            b.valnul = is_null ? -1 : 0;
            b.len = is_null ? 0 : from ? static_cast<uint32_t>(from->bytes.size()) : b.column->value_length;
            if (b.len)
                std::memcpy(b.val, from ? from->bytes.data() : b.column->value, b.len);
            b.set = 1;
        }
        failed = cadcmksrch(r->cache, cursor, level, 2, &status);
        if (!failed && status == 0)
            if (int32_t e = take_key(r, cursor, level, wanted, source, *acc)) {
                cadcffrcurs(r->cache, cursor);
                return e;
            }
    } else {
        // Every key of the cells' index in turn.
        for (bool first = true;; first = false) {
            if (!first) {
                failed = cadcmksrch(r->cache, cursor, 0, 1, &status);
                if (failed || status != 0)
                    break;
            }
            if (int32_t e = take_key(r, cursor, level, wanted, source, *acc)) {
                cadcffrcurs(r->cache, cursor);
                return e;
            }
        }
    }
    cadcffrcurs(r->cache, cursor);
    if (failed)
        return rge_cache_fail(rc, failed);
    *computed = 1;
    return 0;
}

int32_t result_of(run_context *rc, const rge_accumulator &acc, std::vector<uint8_t> *value, uint8_t *null)
{
    if (int32_t e = rgacc_result(acc, value, null)) {
        err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
        return e;
    }
    return 0;
}

// The value from the data cache's records.
int32_t compute_value(run_context *rc, rge_report *r, rge_cache_field *field, rge_instance *x,
                      std::vector<uint8_t> *value, uint8_t *null)
{
    value->clear();
    *null = 1;
    rge_accumulator acc;
    uint8_t computed = 0;
    if (int32_t e = compute_state(rc, r, field, x, false, &acc, &computed))
        return e;
    return computed ? result_of(rc, acc, value, null) : 0;
}

// The summaries of the cross product whose totals merge from its cells' states: those with a
// dimension map whose states combine whatever the order of the cells (a first or last value
// depends on the order of the records, a percentage on a total of its own).
std::vector<rge_cache_field *> walked_fields(rge_report *r, rge_group *g)
{
    std::vector<rge_cache_field *> out;
    for (auto &f : r->fields) {
        rge_cache_field *s = f.get();
        if (s->owner != g || s->column->computation < 0 || !s->source || !dimension_map(r, s))
            continue;
        switch (s->acc.op) {
        case RGO_SUM: case RGO_AVERAGE: case RGO_MINIMUM: case RGO_MAXIMUM: case RGO_COUNT:
        case RGO_STDDEV: case RGO_VARIANCE:
            out.push_back(s);
            break;
        default:
            break;
        }
    }
    return out;
}

// The field's combination key along every dimension its map names (*keyed 0 when a
// dimension is not on a record).
void cell_key(rge_report *r, rge_cache_field *field, rge_instance *x, uint32_t key[RGE_KEY_WORDS],
              int32_t place[RGE_KEY_WORDS], uint8_t *keyed)
{
    *keyed = 0;
    const size_t dimensions = x->group->model->dimensions.size(), words = r->combinations.words;
    if (dimensions + 1 > words)
        return;
    for (size_t p = 0; p < words; ++p)
        key[p] = 0;
    for (const rtm_dimension_entry &e : *dimension_map(r, field)) {
        if (e.position >= dimensions)
            continue;
        rge_instance *d = dimension_at(r, x, e.position);
        const rge_query_instance *qi = d ? d->query_instance : nullptr;
        if (!d || d->state != 1 || !qi || !qi->cursor)
            return;
        key[e.position] = qi->cursor->current + 1;
        place[e.position] = d->records_since_release;
    }
    key[words - 1] = rge_field_index(r, field);
    *keyed = 1;
}

// The record of the field's reset group the running state it reaches in the cross-product
// instance goes on under, into the next instance: the reset group's instance among those
// enclosing the cross product and its total record number (none and 0 for a reset at the
// report). False when the state starts again with each instance (a reset at the cross product
// or at one of its dimensions).
bool carried_under(rge_cache_field *field, rge_instance *x, const rge_instance **instance, int32_t *record)
{
    *instance = nullptr;
    *record = 0;
    if (field->column->reset_id == 1)
        return true;
    for (rge_instance *i = x->parent_instance; i && field->reset; i = i->parent_instance)
        if (i->group == field->reset) {
            *instance = i;
            *record = i->total_records;
            return true;
        }
    return false;
}

}  // namespace

int32_t rgxprd_cells(run_context *rc, rge_report *r, rge_instance *x, std::vector<rge_cell_state> *cells)
{
    for (rge_cache_field *s : walked_fields(r, x->group)) {
        rge_cell_state cell;
        cell.field = s;
        uint8_t keyed = 0, computed = 0;
        cell_key(r, s, x, cell.key, cell.place, &keyed);
        if (!keyed)
            continue;
        rge_accumulator acc;
        if (int32_t e = compute_state(rc, r, s, x, true, &acc, &computed))
            return e;
        if (!computed)
            continue;
        if (int32_t e = rgacc_pack(acc, &cell.state)) {
            err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
            return e;
        }
        cells->push_back(std::move(cell));
    }
    return 0;
}

int32_t rgxprd_walk(run_context *rc, rge_report *r, rge_instance *x, size_t dimension, std::vector<int32_t> *counts,
                    std::vector<rge_cell_state> *cells)
{
    if (dimension >= r->dimensions[x].size())
        return rgxprd_cells(rc, r, x, cells);
    rge_instance *d = rge_dimension_instance(r, x, dimension);
    if (!d)
        return 0;
    for (;;) {
        uint8_t more = 0;
        if (int32_t e = rgnext(rc, d, &more))
            return e;
        if (!more)
            return 0;
        (*counts)[dimension] = std::max((*counts)[dimension], d->records_since_release);
        if (int32_t e = rgxprd_walk(rc, r, x, dimension + 1, counts, cells))
            return e;
    }
}

int32_t rgxprd_merge_totals(run_context *rc, rge_report *r, const rge_cell_state &cell,
                            std::map<std::vector<uint32_t>, rge_accumulator> *totals)
{
    // The cell's key with the words of the dimensions the summary is not kept along cleared:
    // the total's key, as rgxprd_key makes it.
    std::vector<uint32_t> key(cell.key, cell.key + r->combinations.words);
    const std::vector<rtm_dimension_entry> &map = *dimension_map(r, cell.field);
    for (const rtm_dimension_entry &e : map)
        if (!kept_along(map, e) && static_cast<size_t>(e.position) + 1 < key.size())
            key[e.position] = 0;
    auto at = totals->find(key);
    if (at == totals->end()) {
        rge_accumulator empty;
        empty.op = cell.field->acc.op;
        empty.datatype = cell.field->acc.datatype;
        at = totals->emplace(key, empty).first;
    }
    if (int32_t e = rgacc_merge(rc, at->second, cell.state.data(), static_cast<uint32_t>(cell.state.size()))) {
        err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
        return e;
    }
    return 0;
}

int32_t rgxprd_totals(run_context *rc, rge_report *r, rge_instance *x, const std::vector<rge_cell_state> &cells)
{
    std::map<std::vector<uint32_t>, rge_accumulator> totals;
    for (const rge_cell_state &cell : cells)
        if (int32_t e = rgxprd_merge_totals(rc, r, cell, &totals))
            return e;
    // A running summary's combinations in its product order's nesting (the places in their
    // walks of the records of the groups it lists, in that order, its field first), each with
    // the key it is kept under. A record's place in the cache need not be its place in the walk.
    std::map<std::vector<uint32_t>, std::vector<uint32_t>> running;
    std::map<uint32_t, rge_cache_field *> fields;
    std::map<std::pair<size_t, uint32_t>, uint32_t> places;
    for (const rge_cell_state &cell : cells) {
        fields[rge_field_index(r, cell.field)] = cell.field;
        for (size_t p = 0; p + 1 < r->combinations.words; ++p)
            places[{p, cell.key[p]}] = static_cast<uint32_t>(cell.place[p]);
    }
    for (const auto &[key, acc] : totals) {
        const auto field = fields.find(key.back());
        const std::vector<rtm_dimension_entry> *map = field == fields.end() ? nullptr : dimension_map(r, field->second);
        if (map && runs_along(*map)) {
            std::vector<uint32_t> order{key.back()};
            for (const rtm_dimension_entry &e : *map)
                if (e.listed && static_cast<size_t>(e.position) + 1 < key.size())
                    order.push_back(places[{e.position, key[e.position]}]);
            running.emplace(order, key);
            continue;
        }
        std::vector<uint8_t> value;
        uint8_t null = 1;
        if (int32_t e = result_of(rc, acc, &value, &null))
            return e;
        if (int32_t e = rgxprd_store(rc, r, key.data(), value, null))
            return e;
    }
    // Each combination takes the states of those before it since the groups up to the reset
    // group last changed their records.
    rge_accumulator sum;
    std::vector<uint32_t> since;
    for (const auto &[order, key] : running) {
        rge_cache_field *field = fields.at(key.back());
        std::vector<uint32_t> restart{key.back()};
        for (const rtm_dimension_entry &e : *dimension_map(r, field))
            if (e.up_to_reset && static_cast<size_t>(e.position) + 1 < key.size())
                restart.push_back(key[e.position]);
        if (restart != since) {
            sum = rge_accumulator{};
            sum.op = field->acc.op;
            sum.datatype = field->acc.datatype;
            // A reset at the report or at an enclosing group goes on from the last instance's
            // state while that group is on the record it was reached under.
            const rge_instance *reset_instance = nullptr;
            int32_t reset_record = 0;
            if (carried_under(field, x, &reset_instance, &reset_record))
                if (auto carried = r->carried.find(field); carried != r->carried.end() &&
                                                           carried->second.reset_instance == reset_instance &&
                                                           carried->second.reset_record == reset_record)
                    sum = carried->second.state;
            since = restart;
        }
        std::vector<uint8_t> state, value;
        uint8_t null = 1;
        if (int32_t e = rgacc_pack(totals.at(key), &state)) {
            err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
            return e;
        }
        if (int32_t e = rgacc_merge(rc, sum, state.data(), static_cast<uint32_t>(state.size()))) {
            err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
            return e;
        }
        if (int32_t e = result_of(rc, sum, &value, &null))
            return e;
        if (int32_t e = rgxprd_store(rc, r, key.data(), value, null))
            return e;
        const rge_instance *reset_instance = nullptr;
        int32_t reset_record = 0;
        if (carried_under(field, x, &reset_instance, &reset_record))
            r->carried[field] = {reset_instance, reset_record, sum};
    }
    return 0;
}

int32_t rgxprd_refresh(run_context *rc, rge_report *r, rge_instance *x)
{
    const std::vector<rge_instance *> &dimensions = r->dimensions[x];
    if (dimensions.empty() || r->combinations.words < dimensions.size() + 1)
        return 0;
    // The walk moves the dimension instances and counts combinations of the cross-product
    // instance, and its moves add to running summaries and fill columns: all are put back
    // as they stood.
    const rge_instance counted = *x;
    std::vector<rge_summary_value> running;
    std::vector<rge_value_descriptor> values(r->fields.size());
    for (size_t k = 0; k < r->fields.size(); ++k) {
        running.push_back({r->fields[k].get(), r->fields[k]->acc, r->fields[k]->accumulated_up_to});
        rgcol_get_descriptor(rc, r->fields[k].get(), &values[k]);
    }
    std::vector<rge_state_snapshot *> saved(dimensions.size(), nullptr);
    int32_t e = 0;
    for (size_t d = 0; d < dimensions.size() && !e; ++d)
        e = rggrp_save_column_state(rc, dimensions[d], 1, &saved[d]);
    std::vector<int32_t> counts(dimensions.size(), 0);
    std::vector<rge_cell_state> cells;
    if (!e) {
        for (rge_instance *d : dimensions)
            if (!e)
                e = rggi_reset_for_pass(rc, d);
        if (!e)
            e = rgxprd_walk(rc, r, x, 0, &counts, &cells);
    }
    for (size_t d = dimensions.size(); d-- > 0;)
        if (saved[d]) {
            const int32_t restored = e ? 0 : rggrp_restore_column_state(rc, dimensions[d], 1, saved[d]);
            const int32_t freed = rggrp_free_column_state(rc, dimensions[d], 1, saved[d]);
            e = e ? e : restored ? restored : freed;
        }
    x->state = counted.state;
    x->record_number = counted.record_number;
    x->total_records = counted.total_records;
    x->records_since_release = counted.records_since_release;
    for (size_t k = 0; k < running.size(); ++k) {
        rggi_restore_summary_value(&running[k]);
        rgcol_load_cached_value(rc, values[k]);
    }
    return e ? e : rgxprd_totals(rc, r, x, cells);
}

int32_t rgxprd_key(rge_report *r, rge_cache_field *field, rge_instance *instance, uint32_t key[RGE_KEY_WORDS],
                   uint8_t *keyed)
{
    *keyed = 0;
    rge_instance *x = cross_of(field, instance);
    if (!x || !r->pass_done || r->pass_number <= r->pass_count)
        return 0;
    const size_t dimensions = x->group->model->dimensions.size(), words = r->combinations.words;
    if (dimensions + 1 > words)
        return 0;
    for (size_t p = 0; p < words; ++p)
        key[p] = 0;
    if (const std::vector<rtm_dimension_entry> *map = dimension_map(r, field))
        for (const rtm_dimension_entry &e : *map) {
            if (!kept_along(*map, e) || e.position >= dimensions)
                continue;
            rge_instance *d = dimension_at(r, x, e.position);
            const rge_query_instance *qi = d ? d->query_instance : nullptr;
            if (!d || d->state != 1 || !qi || !qi->cursor)
                return 0;
            key[e.position] = qi->cursor->current + 1;
        }
    key[words - 1] = rge_field_index(r, field);
    *keyed = 1;
    return 0;
}

int32_t rgxprd_load(run_context *rc, rge_report *r, const uint32_t key[RGE_KEY_WORDS], std::vector<uint8_t> *value,
                    uint8_t *null, uint8_t *found)
{
    std::vector<uint8_t> packed;
    if (int32_t e = rge_blob_get(rc, r, &r->combinations, key, &packed, found))
        return e;
    if (*found)
        if (int32_t e = rdqi_read_column_value(packed.data(), packed.size(), value, null))
            return e;
    return 0;
}

int32_t rgxprd_store(run_context *rc, rge_report *r, const uint32_t key[RGE_KEY_WORDS],
                     const std::vector<uint8_t> &value, uint8_t null)
{
    return rge_blob_put(rc, r, &r->combinations, key, rge_pack_value(value, null));
}

int32_t rgxprd_value(run_context *rc, rge_report *r, rge_cache_field *field, rge_instance *instance,
                     std::vector<uint8_t> *value, uint8_t *null)
{
    value->clear();
    *null = 1;
    rge_instance *x = cross_of(field, instance);
    if (!x)
        return 0;
    uint32_t key[RGE_KEY_WORDS];
    uint8_t keyed = 0, found = 0;
    if (int32_t e = rgxprd_key(r, field, x, key, &keyed))
        return e;
    if (keyed) {
        if (int32_t e = rgxprd_load(rc, r, key, value, null, &found))
            return e;
        // The first value asked once every row is in the cache walks every combination of
        // the cross-product instance: its cells' states are worked out and its totals merged
        // from them.
        if (!found && r->walked.insert({x, x->parent_instance ? x->parent_instance->total_records : 0}).second) {
            if (int32_t e = rgxprd_refresh(rc, r, x))
                return e;
            if (int32_t e = rgxprd_load(rc, r, key, value, null, &found))
                return e;
        }
        if (found)
            return 0;
    }
    if (int32_t e = compute_value(rc, r, field, x, value, null))
        return e;
    return keyed ? rgxprd_store(rc, r, key, *value, *null) : 0;
}
