// The prefetch stack, the prefetch of a group instance and the report passes.
//
// A prefetch reads an instance's records to their end before the formatter walks them, so
// that the group's counts are known, and puts the instance back where it was: the groups
// being prefetched stand on the run-time report's prefetch stack meanwhile. A report with
// cross products is read once per pass before formatting, so that every row is in the data
// cache before the first page.
//
// Design notes:
//  1. The stack holds groups; its errors (1780 to 1783) are pushed on the common-area error
//     stack and returned.
//  2. The cells and totals of a cross product are worked out from the cache when they are
//     asked for (matrix.cpp), so a cross-product instance needs no prefetch of its own: its
//     dimensions' rows are all in the cache once one of them is on a record.
//
// Entry points: rgstk_create, rgstk_destroy, rgstk_push, rgstk_pop, rgstk_contains,
// rgstk_depth, rgpref, rggrp_read_ahead_to_end, rgrun_begin_report_pass.
#include <new>

#include "engine.h"

namespace {

int32_t stack_fail(run_context *rc, uint32_t code)
{
    caxer0push(rc->ca, code);
    return static_cast<int32_t>(code);
}

// Reads an instance's remaining records and counts them: the group's total count, unless a
// prefetch counted it already.
int32_t rgppre(run_context *rc, rge_instance *walk)
{
    for (uint8_t more = 1; more && walk->state != 5;)
        if (int32_t e = rgnext(rc, walk, &more))
            return e;
    if (walk->group->fetch_status != 2)
        walk->group->total_count = walk->record_number;
    return 0;
}

// Reads an instance to its end from a snapshot and puts it back. A dimension's moves count
// combinations of its cross-product instance: those are put back too.
int32_t read_to_end(run_context *rc, rge_instance *walk)
{
    rge_instance *x = walk->cross_instance;
    rge_instance counted{};
    if (x)
        counted = *x;
    rge_state_snapshot *saved = nullptr;
    if (int32_t e = rggrp_save_column_state(rc, walk, 1, &saved))
        return e;
    if (int32_t e = rgppre(rc, walk)) {
        rggrp_free_column_state(rc, walk, 1, saved);
        return e;
    }
    if (int32_t e = rggrp_restore_column_state(rc, walk, 1, saved))
        return e;
    if (x) {
        x->state = counted.state;
        x->record_number = counted.record_number;
        x->total_records = counted.total_records;
        x->records_since_release = counted.records_since_release;
    }
    return rggrp_free_column_state(rc, walk, 1, saved);
}

}  // namespace

int32_t rgstk_create(run_context *rc, rge_report *report)
{
    if (report->prefetch_stack)
        return 0;
    report->prefetch_stack = new (std::nothrow) std::vector<rge_group *>;
    return report->prefetch_stack ? 0 : stack_fail(rc, 1780);
}

void rgstk_destroy(rge_report *report)
{
    delete report->prefetch_stack;
    report->prefetch_stack = nullptr;
}

int32_t rgstk_push(run_context *rc, rge_report *report, rge_group *group)
{
    if (!report->prefetch_stack)
        return stack_fail(rc, 1781);
    try {
        report->prefetch_stack->push_back(group);
    } catch (const std::bad_alloc &) {
        return stack_fail(rc, 1781);
    }
    return 0;
}

int32_t rgstk_pop(run_context *rc, rge_report *report)
{
    if (!report->prefetch_stack)
        return stack_fail(rc, 1782);
    if (report->prefetch_stack->empty())
        return stack_fail(rc, 1783);
    report->prefetch_stack->pop_back();
    return 0;
}

int32_t rgstk_contains(rge_report *report, rge_group *group, uint8_t *found)
{
    *found = 0;
    if (report->prefetch_stack)
        for (rge_group *g : *report->prefetch_stack)
            if (g == group)
                *found = 1;
    return 0;
}

int32_t rgstk_depth(rge_report *report, int32_t *count)
{
    *count = report->prefetch_stack ? static_cast<int32_t>(report->prefetch_stack->size()) : 0;
    return 0;
}

int32_t rgpref(run_context *rc, rge_instance *instance)
{
    rge_group *g = instance->group;
    rge_report *r = g->report;
    if (instance->type == RUC_CROSS_INSTANCE && g->query && g->query->type == RUC_CROSS_QUERY)
        return rge_routine_fail(rc, g, "rgpref", 1);
    if (int32_t e = rgstk_create(rc, r))
        return e;
    if (int32_t e = rgstk_push(rc, r, g))
        return e;
    // An ordinary instance reads the rest of its records under the current parent record and
    // counts them; a cross-product instance reads its first dimension, which puts its
    // query's rows in the cache.
    rge_instance *walk = instance->type == RUC_CROSS_INSTANCE ? rge_dimension_instance(r, instance, 0) : instance;
    if (walk)
        if (int32_t e = read_to_end(rc, walk))
            return e;
    g->fetch_status = 2;
    return rgstk_pop(rc, r);
}

int32_t rggrp_read_ahead_to_end(run_context *rc, rge_group *group)
{
    rge_report *r = group->report;
    if (!group->instance_table || group->instance_table->empty() || !group->instance_table->front())
        return 0;
    // The instance that carries the records: a cross product's first dimension (the others
    // start again for each of its records, so reading it to its end reads them all).
    rge_instance *first = group->instance_table->front();
    rge_instance *walk = first->type == RUC_CROSS_INSTANCE ? rge_dimension_instance(r, first, 0) : first;
    return walk ? read_to_end(rc, walk) : 0;
}

int32_t rgrun_begin_report_pass(run_context *rc, rge_report *report)
{
    if (!report->model->has_cross_products || report->pass_done)
        return 0;
    report->pass_done = 1;
    if (report->pass_count == 0)
        report->pass_count = 1;
    for (report->pass_number = 1; report->pass_number <= report->pass_count; ++report->pass_number)
        for (rge_group *top : report->top_groups)
            if (int32_t e = rggrp_read_ahead_to_end(rc, top))
                return e;
    return 0;
}
