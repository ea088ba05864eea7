// Column values and summary accumulation. A summary's accumulator takes its source column's
// value each time the source's group moves onto a record and restarts when its reset group
// moves; sums, averages, variances and standard deviations are computed in exact NUMBER
// arithmetic through the core library, never in binary floating point.
#include <algorithm>
#include <cstring>

#include "core.h"
#include "engine.h"
#include "esv.h"
#include "numdate.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes number(const uint8_t *v, size_t n) { return bytes(v, v + n); }

bytes from_int(int32_t v) { return rge_number_from_int(v); }

typedef rge_number_op number_op;

int32_t apply(number_op op, const uint8_t *a, size_t an, const uint8_t *b, size_t bn, bytes *out)
{
    uint8_t result[CORE_NUMBER_SIZE];
    size_t n = 0;
    if (int e = op(a, an, b, bn, result, &n))
        return e;
    // Into the buffer the accumulator already holds: a summary takes a value per record.
    out->assign(result, result + n);
    return 0;
}

int32_t apply(number_op op, const bytes &a, const bytes &b, bytes *out)
{
    return apply(op, a.data(), a.size(), b.data(), b.size(), out);
}

// A running sum takes each record's value where the accumulator holds it: the two values with
// their length bytes in front, as numdate adds them, and the sum straight back. Short money
// and counts take evnadd_short, anything else evnadd; both give core_number_add's bytes, which
// takes what is no stored number (no bytes, or more than a value holds) as zero.
int32_t add_to_sum(bytes &sum, const uint8_t *v, size_t n)
{
    constexpr size_t longest = numdate::EVN_VALUE_SIZE - 1;
    if (sum.empty() || sum.size() > longest || n == 0 || n > longest)
        return apply(core_number_add, sum.data(), sum.size(), v, n, &sum);
    // Eight bytes past each value stay readable, as evnadd_short reads.
    uint8_t a[numdate::EVN_VALUE_SIZE + 8] = {static_cast<uint8_t>(sum.size())};
    uint8_t b[numdate::EVN_VALUE_SIZE + 8] = {static_cast<uint8_t>(n)};
    std::memcpy(a + 1, sum.data(), sum.size());
    std::memcpy(b + 1, v, n);
    uint8_t r[numdate::EVN_VALUE_SIZE];
    const numdate::evn_short_value s = numdate::evnadd_short(a, b);
    if (s.lo) {
        std::memcpy(r, &s.lo, 8);
        std::memcpy(r + 8, &s.hi, 8);
    } else {
        numdate::evnadd(a, b, r);
    }
    sum.assign(r + 1, r + 1 + r[0]);
    return 0;
}

bool is_text(int32_t datatype) { return datatype == 1 || datatype == 5 || datatype == 0; }

int compare(run_context *rc, int32_t datatype, const uint8_t *a, size_t an, const bytes &b)
{
    if (datatype == 2)
        return core_number_compare(a, an, b.data(), b.size());
    if (datatype == 1 || datatype == 5)
        return rtnls_compare_text(rc, a, an, b.data(), b.size());
    return core_bytes_compare(a, an, b.data(), b.size());
}

}  // namespace

int rtnls_compare_text(run_context *rc, const uint8_t *a, size_t a_length, const uint8_t *b, size_t b_length)
{
    return ls_compare_texts(reinterpret_cast<const char *>(a), a_length, reinterpret_cast<const char *>(b), b_length,
                            &rc->ca->langp->handle, rc->ca->global.env);
}

void rgacc_reset(rge_accumulator &a)
{
    a.count = 0;
    a.sum.clear();
    a.mean.clear();
    a.deviations.clear();
    a.low.clear();
    a.high.clear();
    a.first.clear();
    a.last.clear();
}

rge_accumulator rgacc_create(int32_t op, int32_t datatype)
{
    rge_accumulator a;
    a.op = op;
    a.datatype = datatype;
    return a;
}

// Takes one value into the accumulator; nulls count for nothing. Only what the operator's
// result needs is kept: the extremes for minimum and maximum, the ends for first and last,
// the sum for the arithmetic operators.
int32_t rgacc_update(run_context *rc, rge_accumulator &a, int32_t source_type, const uint8_t *v, uint32_t n, bool null)
{
    // A value copy takes a null as it takes a value; every other operator passes it over.
    if (null && (a.op == RGO_COPY || a.op == RGO_FORMULA))
        rgacc_reset(a);
    if (null)
        return 0;
    switch (a.op) {
    case RGO_COPY:
    case RGO_FORMULA:
        a.first.assign(v, v + n);
        a.count = 1;
        return 0;
    case RGO_FIRST:
        if (a.count == 0)
            a.first.assign(v, v + n);
        break;
    case RGO_LAST:
        a.last.assign(v, v + n);
        break;
    case RGO_MINIMUM:
        if (a.count == 0 || compare(rc, source_type, v, n, a.low) < 0)
            a.low.assign(v, v + n);
        break;
    case RGO_MAXIMUM:
        if (a.count == 0 || compare(rc, source_type, v, n, a.high) > 0)
            a.high.assign(v, v + n);
        break;
    default:
        break;
    }
    a.count++;
    if (is_text(source_type) || source_type == 12)
        return 0;
    if (a.op == RGO_COUNT || a.op == RGO_MINIMUM || a.op == RGO_MAXIMUM || a.op == RGO_FIRST || a.op == RGO_LAST)
        return 0;
    if (a.sum.empty()) {
        a.sum.assign(v, v + n);
        a.mean.assign(v, v + n);
        a.deviations = from_int(0);
        return 0;
    }
    if (int32_t e = add_to_sum(a.sum, v, n))
        return e;
    if (a.op != RGO_VARIANCE && a.op != RGO_STDDEV)
        return 0;
    // The running mean and sum of squared deviations from it: unlike a sum of squares they
    // keep their digits when the values are large and close together.
    const bytes value(v, v + n);
    bytes before, mean, after, step, product;
    if (int32_t e = apply(core_number_subtract, value, a.mean, &before))
        return e;
    if (int32_t e = apply(core_number_divide, before, from_int(a.count), &step))
        return e;
    if (int32_t e = apply(core_number_add, a.mean, step, &mean))
        return e;
    if (int32_t e = apply(core_number_subtract, value, mean, &after))
        return e;
    if (int32_t e = apply(core_number_multiply, before, after, &product))
        return e;
    a.mean = mean;
    return apply(core_number_add, a.deviations, product, &a.deviations);
}

// The sample variance: the sum of squared deviations over count - 1.
static int32_t variance(const rge_accumulator &a, bytes *out)
{
    return apply(core_number_divide, a.deviations, from_int(a.count - 1), out);
}

// The accumulator's value for its operator; null when no value was taken (a count is 0).
int32_t rgacc_result(const rge_accumulator &a, bytes *out, uint8_t *null)
{
    *null = 0;
    switch (a.op) {
    case RGO_COUNT:
        *out = from_int(a.count);
        return 0;
    case RGO_SUM:
        if (a.count == 0)
            break;
        *out = a.sum;
        return 0;
    case RGO_AVERAGE:
        if (a.count == 0)
            break;
        return apply(core_number_divide, a.sum, from_int(a.count), out);
    case RGO_MINIMUM:
        if (a.count == 0)
            break;
        *out = a.low;
        return 0;
    case RGO_MAXIMUM:
        if (a.count == 0)
            break;
        *out = a.high;
        return 0;
    case RGO_COPY:
    case RGO_FORMULA:
    case RGO_FIRST:
        if (a.count == 0)
            break;
        *out = a.first;
        return 0;
    case RGO_LAST:
        if (a.count == 0)
            break;
        *out = a.last;
        return 0;
    case RGO_VARIANCE:
    case RGO_STDDEV: {
        // One value has no spread to divide by count - 1: null, as the database answers.
        if (a.count < 2)
            break;
        bytes v;
        if (int32_t e = variance(a, &v))
            return e;
        if (a.op == RGO_VARIANCE) {
            *out = v;
            return 0;
        }
        uint8_t root[CORE_NUMBER_SIZE];
        size_t n = 0;
        if (int e = core_number_sqrt(v.data(), v.size(), root, &n))
            return e;
        *out = number(root, n);
        return 0;
    }
    default:
        break;
    }
    out->clear();
    *null = 1;
    return 0;
}

namespace {

// A percentage's total is complete only once its group's current record, or for a report
// total the whole report, has been read. The formatter asks for the percentage before that:
// read ahead from a snapshot, take the total, and put every position and value back. A total
// its group restarts is kept once complete for the group's record, which every later record
// under it reads without reading ahead again.
int32_t complete_total(run_context *rc, rge_report *r, rge_cache_field *total, rge_instance *at, bytes *value,
                       uint8_t *null)
{
    std::vector<rge_instance *> roots;
    rge_cache_field::completed_total for_record;
    if (total->reset) {
        rge_instance *i = at;
        while (i && i->group != total->reset)
            i = i->parent_instance;
        if (i && i->state == 1) {
            const rge_cache_field::completed_total &kept = total->completed;
            if (kept.taken && kept.instance == i->id && kept.record == i->total_records) {
                *value = kept.value;
                *null = kept.null;
                return 0;
            }
            for_record.taken = true;
            for_record.instance = i->id;
            for_record.record = i->total_records;
            roots.push_back(i);
        }
    } else {
        for (ru_object *o : r->instances)
            if (o->type == RUC_GROUP_INSTANCE) {
                auto *i = static_cast<rge_instance *>(o);
                if (!i->parent_instance && i->state != 5)
                    roots.push_back(i);
            }
    }
    std::vector<rge_state_snapshot *> saved;
    int32_t e = 0;
    for (rge_instance *i : roots) {
        rge_state_snapshot *s = nullptr;
        if ((e = rggrp_save_column_state(rc, i, 1, &s)))
            break;
        saved.push_back(s);
    }
    for (size_t k = 0; !e && k < saved.size(); ++k) {
        rge_instance *i = roots[k];
        if (i->state == 1)
            e = rgendg(rc, i, 1);
        for (uint8_t more = 1; !e && !total->reset;) {
            if ((e = rgnext(rc, i, &more)) || !more)
                break;
            e = rgendg(rc, i, 1);
        }
    }
    if (!e)
        if ((e = rgacc_result(total->acc, value, null)))
            err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
    if (!e && for_record.taken) {
        for_record.value = *value;
        for_record.null = *null;
        total->completed = std::move(for_record);
    }
    // Newest first, so each field ends with the value it had before any reading ahead.
    for (size_t k = saved.size(); k-- > 0;) {
        const int32_t restored = rggrp_restore_column_state(rc, roots[k], 1, saved[k]);
        rggrp_free_column_state(rc, roots[k], 1, saved[k]);
        if (!e)
            e = restored;
    }
    return e;
}

// 100 times the part over the total; null when either is null.
int32_t percentage(run_context *rc, rge_report *r, rge_cache_field *field, rge_instance *at, bytes *value,
                   uint8_t *null)
{
    rge_cache_field *part = r ? rge_field_of_column(r, field->source) : nullptr;
    rge_cache_field *total = r ? rge_field_of_column(r, field->total) : nullptr;
    if (!part || !total)
        return -1;
    bytes p, t;
    uint8_t part_null = 0, total_null = 0;
    if (int32_t e = rgcol_get_value(rc, r, part, at, &p, &part_null))
        return e;
    if (total->column->kind == RTM_COL_PAGE) {
        // A page total is known once its page is complete (the run-time report defers it at
        // the page level): the one stored for the page being visited, or 1510 while that page
        // is still being laid out.
        if (int32_t e = rgcol_compute_value(rc, r, total, nullptr, r->current_page, 0, &t, &total_null))
            return e;
    } else if (rge_is_cross_summary(total)) {
        // A total at a dimension of the percentage's own cross product: the matrix's, for the
        // records its dimensions stand on.
        if (int32_t e = rgcol_get_value(rc, r, total, at, &t, &total_null))
            return e;
    } else if (total->value_state != 3) {
        if (int32_t e = rgcol_get_value(rc, r, total, nullptr, &t, &total_null))
            return e;
    } else if (int32_t e = complete_total(rc, r, total, at, &t, &total_null)) {
        return e;
    }
    value->clear();
    *null = part_null || total_null;
    if (*null)
        return 0;
    bytes scaled;
    int32_t e = apply(core_number_multiply, from_int(100), p, &scaled);
    if (!e)
        e = apply(core_number_divide, scaled, t, value);
    if (e)
        err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
    return e;
}

}  // namespace

std::vector<uint8_t> rge_number_from_int(int32_t value)
{
    uint8_t out[CORE_NUMBER_SIZE];
    size_t n = 0;
    core_number_from_int32(value, out, &n);
    return number(out, n);
}

int32_t rge_number_apply(rge_number_op op, const std::vector<uint8_t> &a, const std::vector<uint8_t> &b,
                         std::vector<uint8_t> *out)
{
    return apply(op, a, b, out);
}

bool rge_is_cross_summary(const rge_cache_field *f) { return f->owner && f->owner->type == RUC_CROSS_GROUP; }

bool rge_is_summary(const rtm_column *column)
{
    // A page-level column is a summary that the page restarts; one without a computation is a
    // page-level value of some other kind.
    return column->kind == RTM_COL_SUMMARY || (column->kind == RTM_COL_PAGE && column->computation >= 0);
}

void rgsum_restart(rge_cache_field *field)
{
    rgacc_reset(field->acc);
    field->accumulated_up_to = 0;
}

int32_t rgsum_reset(run_context *, rge_report *report, rge_group *group)
{
    if (const std::vector<uint16_t> *list = group ? group->resets : &report->report_restarts)
        for (uint16_t k : *list)
            rgsum_restart(report->fields[k].get());
    return 0;
}

int32_t rgsum_accumulate(run_context *rc, rge_report *report, rge_group *group, int16_t step)
{
    if (step < 0 || !group->last_step || !group->aggregated)
        return step > 0 ? 0 : rgcaag(rc, report, group->aggregated);
    std::vector<uint16_t> now;
    for (uint16_t k : *group->aggregated)
        if (report->fields[k]->step == step)
            now.push_back(k);
    return rgcaag(rc, report, &now);
}

int32_t rgcaag(run_context *rc, rge_report *report, const std::vector<uint16_t> *fields)
{
    if (!fields)
        return 0;
    // A sum and an average of one source usually restart together and so hold the same running
    // sum: the second takes the first's result instead of adding the value again. A running sum
    // is shared only when it was equal before the value came.
    struct running_sum {
        const rtm_column *source;
        int32_t count;
        size_t length;
        uint8_t before[CORE_NUMBER_SIZE];
        const rge_accumulator *after;
    };
    running_sum sums[8];
    size_t sum_count = 0;
    for (uint16_t index : *fields) {
        rge_cache_field *f = report->fields[index].get();
        const rge_cache_field *s = f->source_field;
        if (!s)
            return -1;
        const bool null = s->binding.indicator != 0;
        rge_accumulator &a = f->acc;
        const int32_t type = s->column->value_type;
        const bool shareable = (a.op == RGO_SUM || a.op == RGO_AVERAGE) && !null && !is_text(type) && type != 12 &&
                               a.sum.size() <= CORE_NUMBER_SIZE;
        const running_sum *same = nullptr;
        if (shareable)
            for (size_t k = 0; k < sum_count && !same; ++k)
                if (sums[k].source == f->source && sums[k].count == a.count && sums[k].length == a.sum.size() &&
                    (a.sum.empty() || std::memcmp(sums[k].before, a.sum.data(), a.sum.size()) == 0))
                    same = &sums[k];
        if (same) {
            a.sum = same->after->sum;
            a.count = same->after->count;
        } else {
            if (shareable && sum_count < sizeof sums / sizeof sums[0]) {
                running_sum &r = sums[sum_count++];
                r = {f->source, a.count, a.sum.size(), {}, &a};
                if (!a.sum.empty())
                    std::memcpy(r.before, a.sum.data(), a.sum.size());
            }
            if (int32_t e = rgacc_update(rc, a, type, s->buffer.data(), s->binding.value_length, null)) {
                err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
                return e;
            }
        }
        f->accumulated_up_to++;
    }
    return 0;
}

namespace {

// The instance of the group from `from` up through parent instances, or none.
rge_instance *instance_above(rge_instance *from, const rge_group *group)
{
    while (from && from->group != group)
        from = from->parent_instance;
    return from;
}

}  // namespace

int32_t rgcol_resolve_group(run_context *, rge_report *report, rge_cache_field *field, rge_instance *instance,
                            uint8_t search_context, rge_instance **out)
{
    *out = nullptr;
    if (!field)
        return -1;
    // Report- and page-level columns belong to no instance.
    rge_group *g = field->owner;
    if (!instance || !g)
        return 0;
    if (instance->group == g) {
        *out = instance;
        return 0;
    }
    if (g->type == RUC_CROSS_GROUP) {
        *out = instance_above(static_cast<rge_instance *>(instance->parent), g);
        if (!*out)
            *out = instance_above(instance->cross_instance, g);
    } else {
        *out = instance_above(instance->parent_instance, g);
    }
    // Below a cross product the dimensions' records are the context of the cells.
    if (!*out && search_context && instance->cross_instance)
        for (size_t d = 0; !*out && rge_dimension_instance(report, instance->cross_instance, d); ++d)
            *out = instance_above(rge_dimension_instance(report, instance->cross_instance, d), g);
    return 0;
}

int32_t rgtrig_collect_sources(run_context *rc, const std::vector<rge_cache_field *> &columns, rge_instance *instance,
                               std::vector<rge_instance *> *out)
{
    out->clear();
    out->reserve(columns.size());
    for (rge_cache_field *f : columns) {
        rge_instance *supplier = nullptr;
        if (int32_t e = rgcol_resolve_group(rc, instance ? instance->group->report : nullptr, f, instance, 0, &supplier))
            return e;
        out->push_back(supplier);
    }
    return 0;
}

bool rgcol_kind_is_formatted(run_context *, const rge_cache_field *field)
{
    return field->op == RGO_FORMULA || field->op == RGO_PERCENT;
}

void rgcol_set_null(rge_cache_field *field)
{
    field->binding.indicator = -1;
    field->binding.value_length = 0;
}

void rgcol_set_value(rge_cache_field *field, const std::vector<uint8_t> &value, uint8_t null)
{
    field->evaluated_for = nullptr;
    const size_t n = null ? 0 : std::min(value.size(), field->buffer.size());
    std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n), field->buffer.begin());
    field->binding.value_length = static_cast<uint32_t>(n);
    field->binding.indicator = null ? -1 : 0;
}

bool rge_is_computed(const rge_cache_field *field)
{
    return (rge_is_summary(field->column) && field->op != RGO_FORMULA) || rge_is_cross_summary(field) ||
           field->op == RGO_PERCENT;
}

bool rge_is_report_formula(const rge_cache_field *field)
{
    return field->op == RGO_FORMULA && field->value_state != 3;
}

int32_t rgcol_make_current(run_context *rc, rge_report *report, rge_cache_field *field, rge_instance *instance)
{
    // A summary's accumulator, not its column, holds its running value: the column is written
    // only for a unit about to read it, so the walk pays nothing for summaries no unit reads.
    // A report formula's column is written once it is worked out, when asked.
    if (!rge_is_computed(field) && !rge_is_report_formula(field))
        return 0;
    std::vector<uint8_t> value;
    uint8_t null = 1;
    if (int32_t e = rgcol_get_value(rc, report, field, instance, &value, &null))
        return e;
    rgcol_set_value(field, value, null);
    return 0;
}

int32_t rge_unit_reads_field(run_context *rc, rge_report *report, rge_cache_field *field)
{
    if (report->unit_reads != RGU_RUNNING || !rge_is_computed(field) || rge_is_cross_summary(field) ||
        field->op == RGO_PERCENT)
        return 0;
    // What the walk has accumulated so far, or a report total already settled.
    std::vector<uint8_t> value;
    uint8_t null = 1;
    if (field->value_state == 1) {
        value = field->settled;
        null = field->settled_null;
        rgcol_set_value(field, value, null);
        return 0;
    }
    return rgsum_write_column(rc, field);
}

int32_t rgsum_write_column(run_context *rc, rge_cache_field *field)
{
    std::vector<uint8_t> value;
    uint8_t null = 1;
    if (int32_t e = rgacc_result(field->acc, &value, &null)) {
        err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
        return e;
    }
    rgcol_set_value(field, value, null);
    return 0;
}

void rgacc_set_from_column(rge_accumulator &a, const rge_cache_field &field)
{
    rgacc_reset(a);
    if (field.binding.indicator != 0)
        return;
    const uint8_t *v = field.buffer.data();
    const bytes value(v, v + std::min<size_t>(field.binding.value_length, field.buffer.size()));
    a.count = 1;
    a.first = a.last = a.low = a.high = value;
    if (a.op == RGO_COPY || a.op == RGO_FORMULA || is_text(a.datatype) || a.datatype == 12)
        return;
    a.sum = a.mean = value;
    a.deviations = from_int(0);
}

int32_t rgcol_capture_value(run_context *, rge_cache_field *field)
{
    if (!field)
        return -1;
    rgacc_set_from_column(field->acc, *field);
    return 0;
}

uint32_t rgacc_value_length(const rge_accumulator &a)
{
    std::vector<uint8_t> value;
    uint8_t null = 1;
    return rgacc_result(a, &value, &null) || null ? 0 : static_cast<uint32_t>(value.size());
}

namespace {

// The top group of the query tree that a report-level summary's source belongs to.
rge_group *source_top(rge_report *r, const rge_cache_field *f)
{
    if (!f->source)
        return nullptr;
    rge_group *top = nullptr;
    for (rge_group *g : r->groups)
        if (g->model == f->source->group)
            top = g;
    while (top && top->parent_group)
        top = top->parent_group;
    return top;
}

// The instance a walk of the top group moves: its first one, when it is an ordinary one.
rge_instance *top_instance(const rge_group *top)
{
    if (!top || !top->instance_table || top->instance_table->empty())
        return nullptr;
    rge_instance *i = top->instance_table->front();
    return i && i->type == RUC_GROUP_INSTANCE && !i->cross_instance ? i : nullptr;
}

}  // namespace

int32_t rgcol_value_state(run_context *rc, rge_report *r, rge_cache_field *f, uint8_t *state)
{
    if (f->value_state == 2) {
        // Past the top group's last record the accumulator has taken every record below it.
        const rge_instance *i = top_instance(source_top(r, f));
        if (i && i->state == 5) {
            if (int32_t e = rgacc_result(f->acc, &f->settled, &f->settled_null)) {
                err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
                return e;
            }
            f->value_state = 1;
        }
    }
    *state = f->value_state;
    return 0;
}

int32_t rgrun_settle_report_fields(run_context *rc, rge_report *r)
{
    for (uint16_t k : r->settle_list) {
        uint8_t state = 0;
        if (int32_t e = rgcol_value_state(rc, r, r->fields[k].get(), &state))
            return e;
    }
    return 0;
}

int32_t rgdoal(run_context *rc, rge_report *r, rge_cache_field *f)
{
    if (!f)
        return -1;
    if (f->owner) {
        const rt_column name{f->column->name.c_str()};
        errfr_frame *frame = rc->error_frame ? rc->error_frame : errfr_create(rc);
        const uint32_t code = errfr_routine_frame(rc, frame, &name, "rgdoal", ERRFR_KIND_COLUMN, 1);
        if (frame != rc->error_frame)
            errfr_destroy(rc, frame);
        return static_cast<int32_t>(code);
    }
    rge_instance *i = f->value_state == 2 && !f->in_evaluation ? top_instance(source_top(r, f)) : nullptr;
    if (!i || i->state == 5)
        return 0;
    // From where the walk stands: the current record's descendants first, then every further
    // record with its own, so that no record is taken twice and none is left out. A unit the
    // read-ahead runs that reads a report total takes its running value meanwhile.
    rge_state_snapshot *saved = nullptr;
    if (int32_t e = rggrp_save_column_state(rc, i, 1, &saved))
        return e;
    for (uint16_t k : r->settle_list)
        r->fields[k]->in_evaluation++;
    int32_t e = i->state == 1 ? rgendg(rc, i, 1) : 0;
    for (uint8_t more = 1; !e && more;)
        if (!(e = rgnext(rc, i, &more)) && more)
            e = rgendg(rc, i, 1);
    for (uint16_t k : r->settle_list)
        r->fields[k]->in_evaluation--;
    if (!e)
        e = rgrun_settle_report_fields(rc, r);
    const int32_t restored = rggrp_restore_column_state(rc, i, 1, saved);
    rggrp_free_column_state(rc, i, 1, saved);
    return e ? e : restored;
}

int32_t rggrp_evaluate_columns(run_context *rc, rge_instance *instance, int16_t step)
{
    rge_report *r = instance->group->report;
    if (!instance->group->evaluated)
        return 0;
    for (uint16_t k : *instance->group->evaluated) {
        rge_cache_field *f = r->fields[k].get();
        if (step >= 0 && f->step != step)
            continue;
        // The summaries the unit reads, as they stand for the instance it is computed for.
        for (rge_cache_field *s : f->summaries_read)
            if (int32_t e = rgcol_make_current(rc, r, s, instance))
                return e;
        // Asked from outside the move: a formula already evaluated for this record keeps its value.
        if (step < 0 && f->evaluated_for == instance && f->accumulated_up_to >= instance->total_records)
            continue;
        rgcol_set_null(f);
        if (r->formula)
            if (int32_t e = r->formula(rc, r, f, r->formula_data))
                return e;
        f->evaluated_for = instance;
        f->accumulated_up_to = instance->total_records;
    }
    return 0;
}

int32_t rggrp_lower_evaluated_marks(run_context *, rge_instance *instance)
{
    if (!instance || !instance->group)
        return -1;
    if (const std::vector<uint16_t> *evaluated = instance->group->evaluated)
        for (uint16_t k : *evaluated) {
            rge_cache_field *f = instance->group->report->fields[k].get();
            if (f->evaluated_for == instance)
                f->accumulated_up_to--;
        }
    return 0;
}

namespace {

// A formula of the report itself, in no group: its unit runs over the report values it reads,
// each made current first (a report total reads the data ahead). Once every one of them is
// complete the result is too and is kept; a value that may still change (a running total with
// nothing to read ahead, a page's or a group's column) leaves it to be worked out again.
int32_t report_formula_value(run_context *rc, rge_report *r, rge_cache_field *f, std::vector<uint8_t> *value,
                             uint8_t *null)
{
    if (f->value_state == 1) {
        *value = f->settled;
        *null = f->settled_null;
        return 0;
    }
    bool complete = true;
    for (rge_cache_field *d : f->reads) {
        if (int32_t e = rgcol_make_current(rc, r, d, nullptr))
            return e;
        complete &= d->value_state == 1;
    }
    rgcol_set_null(f);
    if (r->formula)
        if (int32_t e = r->formula(rc, r, f, r->formula_data))
            return e;
    *null = f->binding.indicator != 0 ? 1 : 0;
    value->assign(f->buffer.begin(), f->buffer.begin() + (*null ? 0 : f->binding.value_length));
    if (complete && r->formula) {
        f->settled = *value;
        f->settled_null = *null;
        f->value_state = 1;
    }
    return 0;
}

}  // namespace

namespace {

// Whether the field's value is what its buffer holds once its record is loaded: a column the
// cache loads, or one the walk writes (a group's formula), neither worked out when asked.
bool held_in_field(const rge_cache_field *field, const rge_instance *instance)
{
    return field->op != RGO_PERCENT && !rge_is_cross_summary(field) && !(field->storage_kind && instance) &&
           field->value_state == 3 && !(rge_is_summary(field->column) && field->op != RGO_FORMULA);
}

// The instance's record loaded into the fields of its query, where the field is one of them.
int32_t load_own_record(run_context *rc, const rge_cache_field *field, rge_instance *instance)
{
    // A dimension's or a cell's record may not be the one its query's fields hold now, nor
    // the record of one instance of a query while another has moved since.
    const bool own_query =
        instance && field->column->group && field->column->group->query == instance->group->query->model;
    if (own_query && instance->cross_instance)
        return rggrp_reload_record(rc, instance);
    if (own_query && field->column->kind == RTM_COL_DATABASE)
        return rgcors(rc, instance);
    return 0;
}

}  // namespace

int32_t rgcol_value_in_place(run_context *rc, rge_report *report, rge_cache_field *field, rge_instance *instance,
                             const uint8_t **bytes, uint32_t *length, uint8_t *null)
{
    if (!field)
        return -1;
    if (!report->pass_done)
        if (int32_t e = rgrun_begin_report_pass(rc, report))
            return e;
    *bytes = nullptr;
    if (!held_in_field(field, instance))
        return 0;
    if (int32_t e = load_own_record(rc, field, instance))
        return e;
    *null = field->binding.indicator != 0 ? 1 : 0;
    *bytes = field->buffer.data();
    *length = *null ? 0 : field->binding.value_length;
    if (rc->cancel_check)
        if (int32_t c = rc->cancel_check(rc))
            return c;
    return 0;
}

int32_t rgcol_get_value(run_context *rc, rge_report *report, rge_cache_field *field, rge_instance *instance,
                        std::vector<uint8_t> *value, uint8_t *null)
{
    if (!field)
        return -1;
    if (!report->pass_done)
        if (int32_t e = rgrun_begin_report_pass(rc, report))
            return e;
    if (held_in_field(field, instance)) {
        if (int32_t e = load_own_record(rc, field, instance))
            return e;
        *null = field->binding.indicator != 0 ? 1 : 0;
        value->assign(field->buffer.begin(), field->buffer.begin() + (*null ? 0 : field->binding.value_length));
    } else if (field->op == RGO_PERCENT) {
        // A percentage in a matrix too is its part over its total, each a summary of its own:
        // the part the cross product's, the total its compute-at group's.
        if (int32_t e = percentage(rc, report, field, instance, value, null))
            return e;
    } else if (rge_is_cross_summary(field)) {
        if (int32_t e = rgxprd_value(rc, report, field, instance, value, null))
            return e;
    } else if (field->storage_kind && instance) {
        if (int32_t e = rgcagt(rc, instance, field, value, null))
            return e;
    } else if (field->value_state != 3 && field->op == RGO_FORMULA) {
        if (int32_t e = report_formula_value(rc, report, field, value, null))
            return e;
    } else if (field->value_state != 3) {
        uint8_t state = 0;
        if (int32_t e = rgcol_value_state(rc, report, field, &state))
            return e;
        if (state == 2) {
            if (int32_t e = rgdoal(rc, report, field))
                return e;
            if (int32_t e = rgcol_value_state(rc, report, field, &state))
                return e;
        }
        // Without an instance of its top group there is nothing to read ahead: the running value.
        if (state == 1) {
            *value = field->settled;
            *null = field->settled_null;
        } else if (int32_t e = rgacc_result(field->acc, value, null)) {
            err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
            return e;
        }
    } else if (int32_t e = rgacc_result(field->acc, value, null)) {
        // A summary's running value.
        err_set_pending(rc, ERR_KIND_COMMON, static_cast<uint32_t>(e));
        return e;
    }
    if (rc->cancel_check)
        if (int32_t c = rc->cancel_check(rc))
            return c;
    return 0;
}

std::string rge_value_text(rge_cache_field *field, const std::vector<uint8_t> &value, uint8_t null)
{
    if (null)
        return "";
    const bool summary = rge_is_summary(field->column);
    const bool numeric = field->column->value_type == 2 || summary;
    if (numeric && !(summary && field->source &&
                     is_text(field->source->value_type) && field->acc.op != RGO_COUNT)) {
        char buffer[100];
        const int k = core_number_to_text(value.data(), value.size(), buffer);
        return std::string(buffer + 100 - k, static_cast<size_t>(k));
    }
    return std::string(value.begin(), value.end());
}
