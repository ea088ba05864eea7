// The records of a repeating frame from the report generation engine: each next record is the
// engine's next record of a group instance (rgnext), and the values of the chosen cache fields
// are copied into their run-time columns, which the frame's fields show.
#pragma once

#include <vector>

#include "engine.h"
#include "format.h"

struct fmt_engine_records {
    fmt_records records;
    run_context *rc;
    rge_report *report;
    rge_instance *instance;
    std::vector<rge_cache_field *> fields;
    // Summaries the walk of this group moves (of this group or the groups, pages and report
    // above it): copied again after every step and every look-ahead undone, so a total placed
    // after the group's records shows them all.
    std::vector<rge_cache_field *> totals;
};

// Sets the adapter up over a group instance; the frame takes &adapter->records. Its look-ahead
// saves and restores the state of the instance that drives the group's fetch, with everything
// below it (the engine's snapshots).
void fmt_engine_records_init(fmt_engine_records *adapter, run_context *rc, rge_report *report,
                             rge_instance *instance, std::vector<rge_cache_field *> fields,
                             std::vector<rge_cache_field *> totals = {});
