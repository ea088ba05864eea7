// The report generation engine: run-time objects of the engine's message-driven class
// system, the run-time report with its cache fields, run-time queries and groups and their
// instances, the fetch of each query's rows into the data cache, group navigation and
// summary accumulation.
//
// Entry points by file:
//   runtime_objects.cpp   ruonew, ruoidp, ru_send (the class handlers ruobje and rutree)
//   run_report.cpp        rge_report_create / rge_report_destroy, rge_instance_create
//   fetching.cpp          rdftch, rgfkgt, rgqry_fetch_all, rgqry_keep_statement, rgqry_store_rows,
//                         the break marks (rdq_*)
//   navigation.cpp        rgnext, rggrp_advance, rgqry_fetch_step, rdqi_advance_level, rgendg,
//                         rggrp_parent_fetched, rggrp_is_empty, rggrp_get_record_number
//   summaries.cpp         rgcol_get_value, rgcol_value_in_place, rgcol_resolve_group,
//                         rgtrig_collect_sources, rgsum_accumulate, rgsum_reset, the accumulator
//   filters.cpp           rgfilt, rgflnw, rgssta, rgflpf, rgqry_drop_current, rgfdbk, rgfdbk1,
//                         rgqry_same_break, rgqry_count_rows, rgqry_decide_store_or_prefetch,
//                         rgqry_end_of_data
//   group_state.cpp       rggrp_save_column_state, rggrp_restore_column_state, rggrp_free_column_state
//   deferred.cpp          rggrp_visit_level_columns, rgsum_register_pending, rgsum_complete_level,
//                         rgsum_store_result, rgsum_lookup_result, rgcol_compute_value,
//                         rgsum_reset_page_fields, rgsum_mark_page_fields
//   state.cpp             value arrays
//   saved_state.cpp       rgacc_pack, rgacc_load, rgacc_merge, rgcask, rgcsav, rgclod, rgcagt,
//                         rggrp_save_all_summaries, rge_save_field, the keyed blob stores
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datacache/cadc.h"
#include "growable_array.h"
#include "run_context.h"
#include "run_model.h"

// ---- Run-time objects ------------------------------------------------------------------

enum {
    RUC_OBJECT = 1, RUC_PLAIN = 2, RUC_TREE = 3, RUC_PLAIN_TREE = 4, RUC_GROUP_INSTANCE = 5,
    RUC_QUERY_INSTANCE = 6, RUC_GROUP = 7, RUC_QUERY = 8, RUC_CROSS_GROUP = 9, RUC_CROSS_INSTANCE = 10,
    RUC_GROUP2 = 11, RUC_GROUP2_INSTANCE = 12, RUC_CROSS_QUERY = 13, RUC_CROSS_QUERY_INSTANCE = 14,
};
enum { RUR_OBJECT = 0, RUR_INTEGER = 1, RUR_BOOLEAN = 4, RUR_NOTHING = 5 };

struct ru_object;
struct ru_message;
struct ru_reply;
struct ru_registry;
typedef int32_t (*ru_handler)(run_context *rc, ru_object *object, ru_message *message, uint16_t code,
                              ru_reply *reply);

// The header every run-time object starts with. Records are copied whole (clone, assign,
// snapshot), so every class record stays trivially copyable: what a copy must not share is
// fixed up by message 100.
struct ru_object {
    uint16_t type;
    int32_t id;
    std::vector<ru_object *> *snapshots;  // newest first; null until initialised
    ru_object *origin;                   // in a snapshot: the object it was taken from
    ru_handler handler;
    ru_registry *registry;               // where ruonew listed it; null for copies and snapshots
};

// A tree node: class 3 and every class below it.
struct ru_tree : ru_object {
    ru_tree *parent, *next_sibling, *first_child, *next_peer, *previous_peer;
};

struct ru_reply {
    int32_t kind;
    uintptr_t value;
};
struct ru_tree;
// A walk's visit of one node (message 300): in place of sending the visit code to the node.
typedef int32_t (*ru_visitor)(run_context *rc, ru_tree *node, ru_message *message, ru_reply *reply);
struct ru_message {
    uint16_t code;
    int32_t walk_kind, visit_code, index, number;
    void *object, *second_object;
    uint32_t value;
    uint8_t with_peers, second_flag;
    ru_visitor visitor;
};

// A tree node's subtree snapshot (message 143): the one-object clones (message 146) of the
// node and everything below it, each restoring its origin (147) and freed through it (148).
enum { RU_SUBTREE_SNAPSHOT = 0 };
struct ru_subtree_snapshot : ru_object {
    std::vector<ru_object *> *clones;
};

// The registry of live objects made by ruonew, sorted by ascending id, and the id counter.
// It belongs to the formatting run's state; until the formatter exists the engine's run-time
// report holds it.
struct ru_registry {
    std::vector<ru_object *> live;
    int32_t counter = -10;
};

int32_t ruonew(run_context *rc, ru_registry *registry, uint16_t class_number, uint8_t initialise, int32_t id,
               ru_object **out);
int32_t ruoidp(run_context *rc, ru_registry *registry, ru_object *object, int32_t id, uint8_t reregister);
// Sends a message to an object through its class handler; the reply is optional.
int32_t ru_send(run_context *rc, ru_object *object, ru_message *message, uint16_t code, ru_reply *reply = nullptr);
// The object's record size by class (0 for a class number outside 1..14).
size_t ru_instance_size(uint16_t class_number);

// ---- Cache fields and accumulators ------------------------------------------------------

// Cache field operators.
enum {
    RGO_COPY = 0, RGO_SUM = 1, RGO_AVERAGE = 2, RGO_MINIMUM = 3, RGO_MAXIMUM = 4, RGO_COUNT = 5,
    RGO_NONE = 6, RGO_FIRST = 11, RGO_LAST = 12, RGO_STDDEV = 41, RGO_VARIANCE = 42, RGO_PERCENT = 44,
    RGO_FORMULA = 100,
};

struct rge_group;
struct rge_query;
struct rge_query_instance;
struct rge_instance;

// The running state of one summary: count of non-null values, the sum, the running mean and
// sum of squared deviations, the smallest and largest value and the first and last, each a
// NUMBER in its stored bytes (or a text for minimum and maximum of text columns).
struct rge_accumulator {
    int32_t op = RGO_COPY;
    int32_t datatype = 0;
    int32_t count = 0;
    std::vector<uint8_t> sum, mean, deviations, low, high, first, last;
};

// One per non-parameter column of the run.
struct rge_cache_field {
    rtm_column *column = nullptr;
    uint8_t op = RGO_COPY;
    rtm_column *source = nullptr;          // a summary's source column
    rtm_column *total = nullptr;           // a percentage's total: source is the part
    rge_cache_field *source_field = nullptr;  // the source's own cache field, once the lists are made
    rge_group *reset = nullptr;            // the group whose move restarts it; null: the report
    rge_group *owner = nullptr;            // the group it belongs to; null: report level
    rge_accumulator acc;
    cadc_column binding{};                 // its place in its query's cache thread
    std::vector<uint8_t> buffer;           // the value the cache loads and stores
    int32_t accumulated_up_to = 0;
    // A formula's evaluated mark: the instance it was last evaluated for (its record's total
    // record number is the accumulated-up-to mark). Any other write of the column clears it.
    const rge_instance *evaluated_for = nullptr;
    // Deferred results: the level whose completion stores the field's value (0 none, 1 report,
    // 2 page, 3 group) and the field's reset record at that level.
    uint8_t reset_kind = 0;
    uint16_t pending_index = 0;
    // Saved state (rge_save_field): how it is kept in the data cache per record of its group
    // (0 not saved, 1 its accumulator state, 3 its value), the value array of file positions
    // that replaces the keyed store for kind 3 when present, and the newest group record
    // stored.
    uint8_t storage_kind = 0;
    struct ruva_array *value_array = nullptr;
    int32_t stored_up_to = 0;
    // A report-level summary of a group's column needs the rest of the data (value state 2)
    // until a walk or a read-ahead has passed every record of its source's top group; it is
    // then complete (1) and answers its settled value, whatever a later walk's accumulator
    // holds. A formula of the report itself is worked out when asked (2) until every report
    // value its unit reads is complete, and then keeps its result (1). Every other column is
    // complete by construction (3).
    uint8_t value_state = 3;
    std::vector<uint8_t> settled;
    uint8_t settled_null = 1;
    // Where in its group's move it is computed: a formula of the group or a summary it
    // accumulates. A formula reading a summary the same move accumulates comes a step after
    // it, a summary of such a formula with it; step 0 for everything else.
    uint8_t step = 0;
    // Raised while its value is being read ahead for (rgdoal for a report total, rgcagt for a
    // summary kept per record): a formula the read-ahead runs that reads it again takes its
    // running value instead of starting the same read-ahead once more.
    int32_t in_evaluation = 0;
    // A total its group restarts, as a read-ahead completed it for one record of the group's
    // instance (the instance's id and total record number).
    struct completed_total {
        bool taken = false;
        int32_t instance = 0, record = 0;
        std::vector<uint8_t> value;
        uint8_t null = 1;
    } completed;
    // A summary's reference count: the groups at and below the top of a linked query's parent
    // record hold one on each summary they accumulate while the keys of the query's next
    // execution are worked out (messages 1011 and 1012).
    int32_t references = 0;
    // A formula's: the summaries (percentages, cross-product summaries and report formulas
    // included) its unit reads. They are made current before the unit runs, which then reads their columns as
    // they are: getting one may read ahead, and from inside the unit that would run the unit
    // again while it is running.
    std::vector<rge_cache_field *> summaries_read;
    // A formula's: the cache fields of every column its unit reads (summaries_read is the part
    // of them made current before it runs).
    std::vector<rge_cache_field *> reads;
};

// ---- Run-time report, queries, groups and instances -----------------------------------------

struct rge_report;

// A break mark that marks nothing: the row goes into every level of that index.
constexpr int16_t RGE_UNMARKED = 0x7FFF;

// A run-time query: its statement, its cache thread and the key of its rows there.
struct rge_query : ru_tree {
    rge_report *report;
    rtm_query *model;
    uint16_t thread;
    uint16_t levels;            // key levels of its cache index
    uint8_t stored;             // rows are in the cache
    uint8_t all_fetched;        // a query without a parent: every row is in the cache
    int32_t executions;         // times its statement ran
    int32_t rows_fetched;
    // Both 1 at creation. The fetch flag (cleared by 1014 when a group of the query has a
    // filter) lets an execution's rows go into the cache whole, without passing filters; the
    // plain-key flag (1016) says that every key column of every level is a database column.
    uint32_t fetch_flag;
    uint32_t plain_key;
    // Its instances: entry N the first made at index N (null when none), later ones at a
    // taken index in creation order. Made by message 420, freed with the query.
    std::vector<rge_query_instance *> *instance_table, *overflow;
    // One break mark per index of its thread, made with its first instance: the number of
    // levels of that index the row being fetched is stored at (0x7FFF: not marked, all).
    std::vector<int16_t> *break_marks;
    // A filtered execution's state while its rows arrive (null between executions).
    struct rge_row_filter *filtering;
    // The query instance whose current record its cache fields hold (null when they hold a
    // fetched row or restored values): another instance's columns are read again first.
    rge_query_instance *loaded;
    // A dimension's query in a matrix over several queries: the cross-product query it is a
    // component of (message 810), which stands as its root and parent, and its place among
    // that query's components; null and -1 otherwise.
    rge_query *cross_owner;
    int16_t component_index;
};

// A run-time group.
struct rge_group : ru_tree {
    rge_report *report;
    rtm_group *model;
    rge_query *query;
    rge_group *parent_group;
    int16_t level;              // key level of its break columns; the record level for the lowest
    uint8_t lowest;             // walks records rather than key groups
    int32_t records_kept;
    int32_t high_water;         // highest parent record whose rows are in the cache; -1 all
    rt_group *frame_name;       // its name for error frames
    // Its filter: kind (0 none, 1 program unit, 2 first N, 3 last N) and N; the fetch status
    // of the newest record (1 kept, 3 dropped, 4 decided once the group's rows are all known,
    // 5 the filter stopped the group or the execution had no row left, 2 the waiting group's
    // records were filtered); records kept since the last restart and in all; the accepted
    // count when the filter last dropped or stopped a record.
    uint8_t filter_kind;
    int32_t filter_n;
    uint8_t fetch_status;
    int32_t kept_since_restart, accepted, kept_mark;
    int32_t last_n_counter;     // a last-N filter's records seen since the restart
    // Its instances, as a query keeps its own (message 420); the save group (attribute 108);
    // the records-kept count by parent record number (attribute 110), 32-bit entries.
    std::vector<rge_instance *> *instance_table, *overflow;
    rge_group *save_group;
    rtarr_array kept_history;
    // In a cross product: the cross-product group, the position among its components (-1
    // when not a component), and the cache index of the query its instances walk.
    rge_group *cross;
    int16_t component;
    int16_t key_slot;           // its place in the cross product's member list; -1 outside one
    int16_t index;
    int32_t total_count;        // records under the parent record, once a prefetch counted them
    // Its cache fields (indices into the run-time report's field table; null when none) by
    // what its instances' moves do to them: summaries accumulated for each of its records;
    // saved summaries of its own records accumulated and stored as soon as an instance
    // reaches a record (message 1013 moves the plain ones there from the first list);
    // formulas evaluated per record; summaries restarting when it moves; summaries kept per
    // record of it (rge_save_field).
    std::vector<uint16_t> *aggregated, *deferred, *evaluated, *resets, *saved;
    uint8_t last_step;          // the highest step of its formulas and summaries
    // Message 709: an instance's first record after a release stamps the record numbers of the
    // instances below it (703), which its next release puts back.
    uint32_t first_record_message;
};

// A query instance: the cursor its group instances move over the cache.
struct rge_query_instance : ru_tree {
    rge_query *query;
    cadc_cursor *cursor;
    uint8_t pending;            // a record is loaded that the lowest group has not taken yet
    // One byte per part of the index its cursor walks (its key levels, then the records under
    // the deepest key): 0 the part stands on a record and moves on from it, 1 the part's
    // record is to be read again or searched, 2 nothing to do there. All 2 once the cursor
    // record is opened (no cursor yet), all 1 on a new cursor; a move at a part sets the
    // parts up to it to 0 and those below it to 1 (rdqi_set_part_states).
    std::vector<uint8_t> *part_states;
    uint8_t cursor_state;       // 0 opened, 1 to be read again, 2 positioned (rdqi_set_cursor_states)
    int16_t index;              // the cache index its cursor walks
    uint8_t record_level;       // the index level at which it reads records one by one
    int32_t instance_index;     // -1 until its query makes it
    int32_t overflow_position;  // its place in the query's overflow list; -1 in the table
    // A component query's instance made with a cross-product query's instance (420 there):
    // that instance, which stands as its root and parent.
    rge_query_instance *cross_link;
};

// A group instance.
struct rge_instance : ru_tree {
    rge_group *group;
    rge_instance *parent_instance;
    rge_query_instance *query_instance;
    uint8_t state;              // 0 released, 1 on a record, 5 at end
    int32_t record_number;      // records read under the current parent record
    int32_t total_records;
    int32_t parent_record;      // the parent's total record number this instance last started under
    int32_t records_since_release;
    int32_t instance_index;     // -1 until its group makes it
    int32_t overflow_position;  // its place in the group's overflow list; -1 in the table
    uint8_t creation_flag;      // attribute 106, from the creating message's second flag
    uint8_t frame_driven;       // a repeating frame drives it: message 670 passes it over
    // Not frame-driven: the child instance through which it is advanced (messages 715, 716).
    rge_instance *driving_child;
    std::vector<rge_query_instance *> *query_instances;  // the query instances it moves, first first
    rge_instance *cross_instance;  // a dimension's or a cell's cross-product instance
    // An instance of a group whose save group is set: the nearest cross-product instance above
    // it (message 554), whose keys and record number key its saved results.
    rge_instance *enclosing;
    rge_instance *fetch_ancestor;  // rggrp_find_fetch_ancestor's answer, once asked
    // Its group's filter unit's columns' supplying instances (rgtrig_collect_sources), found
    // at its first filtered record; a copy finds its own.
    std::vector<rge_instance *> *filter_sources;
    // In a clone (message 50) of an instance inside a cross product: the cross-product
    // instance's state, record number and records since release then, which an assignment from
    // the clone (70) gives back to that instance.
    struct {
        uint8_t taken, state;
        int32_t record_number, records_since_release;
    } state_copy;
    // Its own saved column values (message 620, put back by 640): the values of its group's
    // columns and a copy of each summary's running state. A copy (100) holds copies of its own.
    struct rge_saved_values *saved_values;
    // Record stamps (703): the instances below it with their record numbers as they stood,
    // put back by 704.
    std::vector<struct rge_stamp> *stamps;
};

// A summary's running state as an instance saved it, to be put back into its cache field.
struct rge_summary_value {
    rge_cache_field *field;
    rge_accumulator acc;
    int32_t accumulated_up_to;
};
// One instance's record numbers at a moment (message 702).
struct rge_stamp {
    rge_instance *instance;
    int32_t record_number, total_records;
};
// A column's value state as its cache field holds it, to be put back whole.
struct rge_value_descriptor {
    rge_cache_field *field;
    std::vector<uint8_t> buffer;
    uint32_t length;
    int8_t indicator;
};
int32_t rgcol_get_descriptor(run_context *rc, rge_cache_field *field, rge_value_descriptor *out);
int32_t rgcol_load_cached_value(run_context *rc, const rge_value_descriptor &descriptor);
struct rge_saved_values {
    // Either the fields' values packed in order (an instance's own saved values) or, for a
    // look-ahead that puts them back at once, their value descriptors.
    std::vector<uint16_t> fields;
    std::vector<uint8_t> row;
    std::vector<rge_value_descriptor> descriptors;
    std::vector<rge_summary_value *> summaries;  // newest first
};

// Runs a formula column's program unit for the current record and puts its result into the
// field (buffer, value length, null indicator). The language environment for the run is not
// built: until it is, the caller hands this in; without it formulas are null.
typedef int32_t (*rge_formula_fn)(run_context *rc, rge_report *report, rge_cache_field *field, void *data);
// Runs a group's filter program unit for the record in the cache fields: *keep 1 or 0. Handed
// in like the formula; without it such a filter keeps every record.
typedef int32_t (*rge_filter_fn)(run_context *rc, rge_report *report, rge_group *group, rge_instance *instance,
                                 void *data, uint8_t *keep);

// Deferred results. A pending computation of a field noted at a visit of a level, completed
// when the level is: record number 0 unless keyed by a group record, value the page number
// or the value given at the visit.
enum { RGL_REPORT = 1, RGL_PAGE = 2, RGL_GROUP = 3 };
// What a pending computation replays at completion, one item per source of its field: a
// copy of the source's value at the visit (kind 1), or a reference to a result stored under
// {value, group id, record number, field} (kind 2: a page total, stored when its page completes).
struct rge_snapshot_item {
    uint8_t kind = 1;
    std::vector<uint8_t> value;
    uint8_t null = 1;
    int32_t record_number = 0, group_id = 1;
    uint16_t field = 0, value_key = 0;
};
struct rge_pending {
    int32_t record_number;
    uint16_t value;
    std::vector<rge_snapshot_item> snapshot;
};
// One per deferred field and level. Compute kind 1 replays the entry's snapshot and stores what
// it gives, compute kind 2 stores the field's value as it stands at completion; key type 1 no
// key part, 2 the entry's value, 3 the instance's record.
struct rge_reset_record {
    uint16_t field = 0;
    uint8_t compute_kind = 2;
    uint8_t key_type = 1;
    rge_instance *instance = nullptr;
    std::vector<rge_pending> pending;  // oldest first
};
// A store of byte strings in a thread of the run's data cache of its own, keyed by a few
// 32-bit integers: the per-record store keeps {group id, record number, cache field index},
// the result store {value, group id or 1, record number or 0, cache field index}.
enum { RGE_KEY_WORDS = 8 };
struct rge_blob_store {
    uint16_t thread = 0;
    uint16_t words = 0;
    cadc_cursor *cursor = nullptr;     // made by the first store
    uint32_t stores = 0;               // blobs written, for the dumps and tests
    cadc_column columns[RGE_KEY_WORDS] = {};
    uint8_t buffers[RGE_KEY_WORDS][5] = {};
    cadcbva keys[RGE_KEY_WORDS] = {};
    cadc_column *column_list[RGE_KEY_WORDS] = {};
    cadc_index_descriptor index{};
};
// Sets up the store's key columns and index for the given thread of the cache being made.
void rge_blob_init(rge_blob_store *store, uint16_t thread, uint16_t words);
int32_t rge_blob_put(run_context *rc, rge_report *report, rge_blob_store *store, const uint32_t *key,
                     const std::vector<uint8_t> &bytes);
// Reads the blob under the key: *found 0 when none was stored.
int32_t rge_blob_get(run_context *rc, rge_report *report, rge_blob_store *store, const uint32_t *key,
                     std::vector<uint8_t> *bytes, uint8_t *found);

enum { RGU_HELD = 1, RGU_RUNNING = 2 };
struct rge_report {
    run_context *rc = nullptr;
    rge_formula_fn formula = nullptr;
    void *formula_data = nullptr;
    rge_filter_fn filter = nullptr;
    void *filter_data = nullptr;
    rtm_model *model = nullptr;
    ru_registry registry;
    cadc_file *cache = nullptr;
    ca_page_pool *pool = nullptr;
    std::vector<std::unique_ptr<rge_cache_field>> fields;
    std::vector<rge_query *> queries;
    std::vector<rge_group *> groups;
    std::vector<rge_group *> top_groups;
    std::vector<std::unique_ptr<rt_group>> group_names;
    // Per query: the link columns that carry the parent's key into its cache thread (the
    // key columns of level 0 whose holder is the parent's column: rdqi_swap_substitute_values
    // puts the holder's value in while a row is stored, and the column's own value back
    // after), and the values bound to its statement's parameters.
    struct link_copy {
        rge_cache_field *parent = nullptr;
        std::unique_ptr<rge_cache_field> copy;
        std::vector<uint8_t> saved;
        uint32_t saved_length = 0;
        int8_t saved_indicator = -1;
    };
    struct bound_value {
        rge_cache_field *field = nullptr;
        std::unique_ptr<ros_column> column;
    };
    std::vector<std::vector<link_copy>> links;
    // Per query: its columns that a link compares with a parent's column in the cache rather
    // than in the statement (the query runs once; its rows are found by those values).
    std::vector<std::vector<std::pair<rge_cache_field *, rge_cache_field *>>> merged;
    std::vector<std::vector<bound_value>> binds;
    // Per query: the cache fields its fetched rows fill (its database columns that the select
    // list gives), in the order of fields.
    std::vector<std::vector<rge_cache_field *>> row_fields;
    // Per query: the fields of its cache index keys with their levels.
    std::vector<std::vector<std::pair<uint16_t, rge_cache_field *>>> key_fields;
    // Per query: the depth of each index of its thread (none without break keys).
    std::vector<std::vector<uint16_t>> index_depths;
    // Cross products: the components of each cross-product group in order, the key fields of
    // each component, and the component instances of each cross-product instance.
    std::map<rge_group *, std::vector<rge_group *>> components;
    // The component queries of each cross-product query, in the order added, and the component
    // instances of each cross-product query instance, one per component query in that order.
    std::map<rge_query *, std::vector<rge_query *>> query_components;
    std::map<rge_query_instance *, std::vector<rge_query_instance *>> component_instances;
    // Every group taking part in each cross product (components and the groups below them), in
    // the order they joined (message 1010); a member's key slot is its place here.
    std::map<rge_group *, std::vector<rge_group *>> members;
    std::map<rge_group *, std::vector<rge_cache_field *>> dimension_keys;
    std::map<rge_instance *, std::vector<rge_instance *>> dimensions;
    // The groups being prefetched, innermost last (null until made); the report passes.
    std::vector<rge_group *> *prefetch_stack = nullptr;
    uint16_t current_page = 0;  // the page level's newest visit
    // How a running unit's reads of summaries are served: RGU_RUNNING their running values
    // put into their columns (a filter, run while its query's rows are being fetched, cannot
    // have them read ahead), RGU_HELD the columns as they are: whoever runs the unit put the
    // values there (the engine before a formula, the formatter before a format trigger, a
    // replay before a deferred formula).
    uint8_t unit_reads = RGU_HELD;

    uint8_t pass_done = 0;
    int32_t pass_number = 0, pass_count = 0;
    std::vector<ru_object *> instances;
    // Visit lists (cache field indices) and reset records of the report and page levels, and
    // of each group and group instance; the stored results as packed column values.
    std::vector<uint16_t> report_visits, page_visits;
    std::vector<rge_reset_record> report_resets, page_resets;
    std::map<rge_group *, std::vector<uint16_t>> group_visits;
    std::map<rge_instance *, std::vector<rge_reset_record>> group_resets;
    rge_blob_store results;
    // Saved summary states and values per group record (storage kinds 1 and 3).
    rge_blob_store records;
    // Cross-product summaries' values per combination of dimension records (storage kind 2),
    // and the cross-product instances whose combinations were walked into it (rgxprd_refresh),
    // each under the record of its parent it walked them under.
    rge_blob_store combinations;
    std::set<std::pair<rge_instance *, int32_t>> walked;
    // The running state each summary reset at the report or at a group enclosing its cross
    // product reached in the last cross-product instance walked, with the record of that group
    // it was reached under: the next instance of an enclosed cross product goes on from it
    // while that group is on the same record.
    struct carried_state {
        const rge_instance *reset_instance = nullptr;  // none: the report
        int32_t reset_record = 0;
        rge_accumulator state;
    };
    std::map<rge_cache_field *, carried_state> carried;
    uint16_t saved_fields = 0;  // fields with storage kind 1 or 3
    std::vector<uint16_t> report_restarts;  // summaries restarting when a walk of the report does
    std::vector<uint16_t> settle_list;      // report-level summaries of value state 2 at creation
    std::vector<uint16_t> page_restarts;    // summaries deferred at the page: each page restarts them
    // The bytes a summary's state is packed into as its group leaves a record (rgcsav): kept
    // for the run, so that record after record reuses their room.
    std::vector<uint8_t> packing;
    ~rge_report();
};

// Builds the engine's run-time report over a built run-time model whose statements are open:
// a cache thread per query keyed by its sort keys, a cache field per column, and the
// run-time queries and groups. The data cache's files go under `folder`, or are named by the
// two prefixes (each followed by a number that makes the name new).
int32_t rge_report_create(run_context *rc, rtm_model *model, const char *folder, std::unique_ptr<rge_report> &out);
int32_t rge_report_create(run_context *rc, rtm_model *model, const char *data, const char *index,
                          std::unique_ptr<rge_report> &out);
void rge_report_destroy(rge_report *report);
// A query instance's cursor: freed with the instance (message 90), and a copy (100) gets a
// cursor of its own at the same place.
void rdqi_free_cursor_records(run_context *rc, rge_query_instance *instance);
int32_t rdqi_duplicate_cursor_records(run_context *rc, rge_query_instance *instance);
// A snapshot of the instance's position: a copy of its cursor (none when it has none) and its
// pending mark. Restoring gives the instance a copy of the snapshot's cursor, so that the
// snapshot can be applied again, or no cursor when the snapshot holds none.
int32_t rdqi_snapshot_cursors(run_context *rc, const rge_query_instance *instance, cadc_cursor **cursor,
                              uint8_t *pending);
int32_t rdqi_restore_cursors(run_context *rc, rge_query_instance *instance, cadc_cursor *cursor, uint8_t pending);
void rdqi_free_snapshot_cursors(cadc_cursor *cursor);
// Message 440: the instance's cursor record made ready for its query (routine frame rdqctr 1
// without one): no cursor, nothing pending, state 0.
int32_t rdqi_open_cursor_records(run_context *rc, rge_query_instance *instance);
// The cursor state the fetch reads: 2 only where a cursor is open, 1 elsewhere.
int32_t rdqi_set_cursor_states(run_context *rc, rge_query_instance *instance, uint8_t state);
// Sets the part states of parts first to last (-1: the last part) of the instance's cursor
// record; a range outside its parts gives -1. A part in state 2 does not move
// (rdqi_advance_level answers no record there).
int32_t rdqi_set_part_states(run_context *rc, rge_query_instance *instance, int16_t first, int16_t last,
                             uint8_t value);
// The number of parts of the index the instance's cursor walks.
int16_t rdqi_part_count(const rge_query_instance *instance);

// Copies of a summary's running state (the instance's saved values and snapshots hold them).
rge_summary_value *rggi_copy_summary_value(const rge_cache_field *field);
rge_summary_value *rggi_dup_summary_value(const rge_summary_value *value);
void rggi_restore_summary_value(const rge_summary_value *value);
void rggi_free_summary_value(rge_summary_value *value);
// The instance's own saved values (messages 620, 640, 90): every column of its group and a
// copy of every summary its group's moves change.
int32_t rggi_save_column_values(run_context *rc, rge_instance *instance);
int32_t rggi_restore_column_values(run_context *rc, rge_instance *instance);
void rggi_free_column_values(rge_saved_values *values);
rge_saved_values *rggi_dup_column_values(const rge_saved_values *values);
// The stored state of every saved summary of the instance's group for its current record
// loaded into the fields (message 147).
int32_t rggi_reload_saved_summaries(run_context *rc, rge_instance *instance);
// Record stamps: copy, put back, free.
std::vector<rge_stamp> *rggi_copy_stamps(const std::vector<rge_stamp> *stamps);
// Putting stamps back for a release keeps the total record numbers: the per-record stores
// key saved summaries by them, so they never count back.
void rggi_apply_stamps(const std::vector<rge_stamp> *stamps, bool keep_totals = false);
void rggi_free_stamps(std::vector<rge_stamp> *&stamps);
// Around a whole-record assignment (70): which fields of the group's columns (list kind 0),
// resetting summaries (1) or saved summaries (2) hold the instance's record, and, after it,
// marking them as holding it again.
std::vector<rge_cache_field *> rggi_note_stamps(rge_instance *instance, uint8_t list_kind);
void rggi_restamp(rge_instance *instance, const std::vector<rge_cache_field *> &noted);
// Parent instances (message 1000 on a group walks its instances with the first).
int32_t rggi_link_parent_instances(run_context *rc, ru_tree *node, ru_message *message, ru_reply *reply);
void rggi_fix_parent_instances(run_context *rc, rge_instance *cross, rge_instance *instance);
void rggi_assign_parent_instance(run_context *rc, rge_instance *instance, rge_instance *parent);
// A query instance added to the instances of the same query below (next sibling and first
// child, recursively) or above (through the tree parents) a group instance (message 690).
int32_t rggr_add_query_instance_below(run_context *rc, rge_instance *instance, rge_query_instance *query_instance);
int32_t rggr_add_query_instance_above(run_context *rc, rge_instance *instance, rge_query_instance *query_instance);
// Message 707: the instance starts a new report pass from its first record.
int32_t rggi_reset_for_pass(run_context *rc, rge_instance *instance);
// A new cursor on the index the instance walks (stored order without break keys), before the
// first key.
int32_t rdqi_reopen_cursors(run_context *rc, rge_query_instance *instance);
// A new cursor whose level-0 key holds the current values of the columns the query is linked
// by (its parent record's), ready for the search of that key.
int32_t rdqi_seek_current_key(run_context *rc, rge_query_instance *instance);
// A group instance under a parent instance (none for a top group), with a query instance of
// its own when its parent belongs to another query.
// For a cross-product group the instance is made with an instance of each component (its
// dimension instances, rge_dimension_instance); a group below the cross product made under
// that instance walks the cells of the dimension instances' current records.
int32_t rge_instance_create(rge_report *report, rge_group *group, rge_instance *parent, rge_instance **out);
// Gives a new query instance of the group's query the cache index the group walks.
void rge_query_instance_walks(rge_report *report, rge_group *group, rge_query_instance *instance);
// The instance of component `d` of a cross-product instance, or none.
rge_instance *rge_dimension_instance(rge_report *report, rge_instance *cross, size_t d);
rge_group *rge_find_group(rge_report *report, const char *name);
// A column's cache field by name, or by "GROUP.name" where two groups have columns of one name.
rge_cache_field *rge_find_field(rge_report *report, const char *name);

// ---- Fetching, navigation and values -------------------------------------------------------

// Fetches one row of a query's statement into the query's thread; row status -1 at the end.
// A new execution resets the query's break marks.
int32_t rdftch(run_context *rc, rge_query *query, uint8_t reexecute, int32_t *row_status);
// Prepares the keys of a new execution of the query's statement: its parameters that name a
// column of another query are bound to that column's current value in its cache field, so
// the execution selects the rows of the parent record the parent query stands on.
int32_t rgfkgt(run_context *rc, rge_query *query, rge_instance *instance);
// Fetches the remaining rows of the instance's query (executing its statement first when
// asked) into the cache: whole, or through the groups' filters when its fetch flag is clear.
// An execution stops where a filter stopped its query's top group: the rows after it would
// all be dropped.
int32_t rgqry_fetch_all(run_context *rc, rge_instance *instance, uint8_t reexecute);
// Steps the statement back over the row just fetched, so that the rows read so far are what
// it has delivered: an execution left before its end keeps its place.
int32_t rgqry_keep_statement(run_context *rc, rge_query_instance *query_instance);
// Stores the fetched row under the query's break marks: at every level of each index whose
// mark is clear. An index's levels are its key levels and the records under its deepest
// key, and our walks read every record there, so a row marked short of all of them is
// stored at none of that index's levels; nothing is stored when that leaves no index.
int32_t rgqry_store_rows(run_context *rc, rge_query *query);
// A linked query's substitute values (its query carries some when it has link columns):
// mode 0 keeps each link column's own value and puts its holder's (the parent's current
// value) in its place, mode 1 puts the kept value back. The fetch stores a row between the
// two; a mode 1 alone restores what was kept last.
int32_t rdqi_swap_substitute_values(run_context *rc, rge_query *query, uint8_t mode);
// Break marks: all cleared (0x7FFF); lowered to a level, each listed index's mark that is
// clear or above it; cleared from a level, each listed mark that is set and not below it.
int32_t rdq_reset_break_marks(run_context *rc, rge_query *query);
int32_t rdq_lower_break_marks(run_context *rc, rge_query *query, uint16_t count, const uint16_t *indexes,
                              int16_t level);
int32_t rdq_clear_break_marks_from(run_context *rc, rge_query *query, uint16_t count, const uint16_t *indexes,
                                   int16_t level);
// Whether the fetched row belongs to the group's record of the previous row: its break
// values up to the group's level are the same. The row's values are kept for the next row.
int32_t rgqry_same_break(run_context *rc, rge_query *query, rge_group *group, uint8_t *same);
// The break-value check of a fetched row for a group: 1 the row belongs to the group's record
// of the previous row, 2 it starts a record (every row does for the lowest group).
int32_t rgbvck(run_context *rc, rge_query *query, rge_group *group, int32_t *verdict);
// Moves the query instance's cursor at a level: a key level's next key and its first record,
// or at the records' level (the one below the deepest key level) the next record under the
// deepest key. *result 0 when a record is loaded, 1 when there is none.
int32_t rdqi_advance_level(run_context *rc, rge_query_instance *instance, int16_t level, uint8_t *result);
// The fetch step of a group instance over its query instance at the group's level: *outcome
// 1 when a record is current, 2 when there is none under the parent record. A first move
// positions the cursor under the parent record, running the statement for it only when
// may_fetch says its rows are not in the cache yet.
int32_t rgqry_fetch_step(run_context *rc, rge_query_instance *query_instance, int16_t level, rge_instance *instance,
                         uint8_t may_fetch, int16_t *outcome);
// Positions the query instance for the instance's first record under its parent's current
// record (after a release, when the instance first moves again): a query's top group at its
// first key, or at the parent record's rows (fetching them when may_fetch says they are not
// in the cache yet); a cell at its combination; a lower group of the query on the record its
// parent loaded. *record when one is loaded.
int32_t rgqry_reset_level(run_context *rc, rge_query_instance *query_instance, rge_instance *instance,
                          uint8_t may_fetch, bool *record);
// Moves the instance to its next record (*more 1 when one is current). Past the last record
// under its parent, a parent that no frame drives and that is advanced through this instance
// moves on, and the instance starts again under the parent's next record.
int32_t rgnext(run_context *rc, rge_instance *instance, uint8_t *more);
// Whether the instance stands on a record of its group's level: an instance below it reads
// under that record.
bool rgqry_level_positioned(const rge_instance *instance);
int32_t rggrp_advance(run_context *rc, rge_instance *instance, uint8_t *outcome);
int32_t rgendg(run_context *rc, rge_instance *instance, uint8_t top);
// The child instances of other queries than the instance's, and their peers, get the cursor
// state (attribute 105): 1 when the instance moved onto a new record.
int32_t rggrp_notify_child_queries(run_context *rc, rge_instance *instance, uint8_t value);
// Loads the instance's current record into its query's cache fields again (another instance
// of the query may have loaded another record since): the query instance's current record
// read again (none when it has no cursor), each formula of its group evaluated for the
// record keeps its value, and each saved summary of its group whose state for the record is
// stored shows that state's value in its column (the running accumulators stay as the walk
// left them).
int32_t rggrp_reload_record(run_context *rc, rge_instance *instance);
int32_t rgcol_read_current_row(run_context *rc, rge_query_instance *query_instance);
// Before a column of the instance's own query is read: its record read again when the cache
// fields hold another instance's (rggrp_reload_record).
int32_t rgcors(run_context *rc, rge_instance *instance);
// The high-water test (update 0): whether the rows of the instance's parent record are in
// the cache, the group's high-water parent record being the highest parent record (by its
// total record number) whose rows are, or -1 once every row of its query is. With update 1,
// raises the mark to the parent record (-1 without a parent).
int32_t rggrp_parent_fetched(run_context *rc, rge_instance *instance, uint8_t update, uint8_t *fetched);
int32_t rggrp_is_empty(run_context *rc, rge_instance *instance, uint8_t *empty);
// Whether the instance exists and stands past record n.
bool rggrp_count_exceeds(run_context *rc, const rge_instance *instance, int32_t n);
// Forgets the records the instance read since its last release, and those of everything
// below it: its next move starts again under its parent's current record.
int32_t rggrp_release_records(run_context *rc, rge_instance *instance);
// The instance whose moves drive the instance's fetch: the highest one reached through
// parent instances that no repeating frame drives (the instance itself when its parent is
// frame-driven or it has none).
int32_t rggrp_find_fetch_ancestor(run_context *rc, rge_instance *instance, rge_instance **ancestor);
int32_t rggrp_get_record_number(run_context *rc, rge_instance *instance, int32_t *number);

// Makes the column's value current for the instance and gives it: its bytes and null flag.
int32_t rgcol_get_value(run_context *rc, rge_report *report, rge_cache_field *field, rge_instance *instance,
                        std::vector<uint8_t> *value, uint8_t *null);
// The same where the value is what the field's buffer holds (a column the cache loads, a
// group's formula): its bytes there, valid until the field's query loads another record.
// No bytes (a null pointer, not a null value) when the value is worked out instead, which
// rgcol_get_value gives.
int32_t rgcol_value_in_place(run_context *rc, rge_report *report, rge_cache_field *field, rge_instance *instance,
                             const uint8_t **bytes, uint32_t *length, uint8_t *null);
// The value as text: numbers in their default text form, null as "".
std::string rge_value_text(rge_cache_field *field, const std::vector<uint8_t> &value, uint8_t null);
// Accumulates the summaries the group's move feeds: those of one step of it, or all (-1).
int32_t rgsum_accumulate(run_context *rc, rge_report *report, rge_group *group, int16_t step = -1);
// Accumulates the listed cache fields (the group's aggregated or deferred summaries) from the
// current values of their sources.
int32_t rgcaag(run_context *rc, rge_report *report, const std::vector<uint16_t> *fields);
// Evaluates the formula columns of the instance's group for its current record: those of
// one step of the group's move (the move itself: every one of them), or, asked from outside a
// move (step -1), each whose evaluated mark is below the instance's record. Every formula
// evaluated takes the record as its mark.
int32_t rggrp_evaluate_columns(run_context *rc, rge_instance *instance, int16_t step = -1);
// Lowers the evaluated mark of each formula of the instance's group that it last evaluated
// by one: the next evaluation asked for the record runs the formula again (the formatter,
// once a record going on on the next page has its values shown).
int32_t rggrp_lower_evaluated_marks(run_context *rc, rge_instance *instance);
int32_t rgsum_reset(run_context *rc, rge_report *report, rge_group *group);
// Restarts one summary: no values accumulated.
void rgsum_restart(rge_cache_field *field);
// Whether the column is a summary: restarting at a group or the report, or at each page.
bool rge_is_summary(const rtm_column *column);
// Whether the field is a summary of a cross-product group, worked out per combination.
bool rge_is_cross_summary(const rge_cache_field *field);
// The instance that supplies the column's value as seen from the instance: the instance of
// the column's group at or above it (for a cross-product group's column above its tree
// parent, then its cross-product instance); with `search_context`, failing those, one of the
// dimension instances of its cross product. None for report- and page-level columns.
int32_t rgcol_resolve_group(run_context *rc, rge_report *report, rge_cache_field *field, rge_instance *instance,
                            uint8_t search_context, rge_instance **out);
// The instance that supplies each column of the list as seen from the instance, in order
// (rgcol_resolve_group without context search; none for report- and page-level columns).
int32_t rgtrig_collect_sources(run_context *rc, const std::vector<rge_cache_field *> &columns, rge_instance *instance,
                               std::vector<rge_instance *> *out);
// A report-level summary's value state: 2 while its source's top group has records the walk
// has not passed, then 1 (settled: its value taken from the accumulator once and kept).
int32_t rgcol_value_state(run_context *rc, rge_report *report, rge_cache_field *field, uint8_t *state);
// Reads ahead for a report-level summary of value state 2: its source's top group's first
// instance is read to its end from a snapshot, every report-level summary the read-ahead
// completed is settled, and the instance is put back. A column that is not report-level
// raises routine frame rgdoal 1.
int32_t rgdoal(run_context *rc, rge_report *report, rge_cache_field *field);
// Settles every summary of the settle list whose sources the walk has passed (value state 1).
int32_t rgrun_settle_report_fields(run_context *rc, rge_report *report);
// Two texts in the order of the run's language (negative, 0 equal, positive): the language
// support's comparison under the run's language settings, over the whole of both texts.
int rtnls_compare_text(run_context *rc, const uint8_t *a, size_t a_length, const uint8_t *b, size_t b_length);
// Whether the column is a formula or a percentage.
bool rgcol_kind_is_formatted(run_context *rc, const rge_cache_field *field);
// A field's value made null; a value put into a field's column (cut to its buffer).
void rgcol_set_null(rge_cache_field *field);
void rgcol_set_value(rge_cache_field *field, const std::vector<uint8_t> &value, uint8_t null);
// A value the engine computes rather than loads with the row (a summary, a percentage) put
// into the field's column as rgcol_get_value gives it for the instance; other fields hold
// theirs already. rge_unit_reads_field: a running unit reads the field (the report's
// unit_reads says what the column gets first).
int32_t rgcol_make_current(run_context *rc, rge_report *report, rge_cache_field *field, rge_instance *instance);
int32_t rge_unit_reads_field(run_context *rc, rge_report *report, rge_cache_field *field);
// Whether the engine computes the field's value rather than loading it with the row.
bool rge_is_computed(const rge_cache_field *field);
// A formula of the report itself, in no group: worked out when asked (rgcol_get_value).
bool rge_is_report_formula(const rge_cache_field *field);
// An accumulator of the operator over values of the datatype, holding no value yet; one
// restarted (no values), one value taken into it, and its result.
rge_accumulator rgacc_create(int32_t op, int32_t datatype);
void rgacc_reset(rge_accumulator &a);
int32_t rgacc_update(run_context *rc, rge_accumulator &a, int32_t source_type, const uint8_t *v, uint32_t n,
                     bool null);
int32_t rgacc_result(const rge_accumulator &a, std::vector<uint8_t> *out, uint8_t *null);
// The length of the accumulator's result (0 when null).
uint32_t rgacc_value_length(const rge_accumulator &a);
// The accumulator holds the field's column's current value as the state of that one value
// (none when the column is null): a value copy or a formula answers it, a summary starts from
// it. rgcol_capture_value does it for the field's own accumulator (before a formula's value
// is kept per record: its accumulator is what the stores keep).
void rgacc_set_from_column(rge_accumulator &a, const rge_cache_field &field);
int32_t rgcol_capture_value(run_context *rc, rge_cache_field *field);
// The field's column given its accumulator's result.
int32_t rgsum_write_column(run_context *rc, rge_cache_field *field);

// ---- Cross products, prefetch and report passes ----------------------------------------------

// The prefetch stack of the run-time report: 1780 when it cannot be made, 1781 when a push
// fails, 1782 when a pop fails, 1783 when it is empty; each pushed on the common-area stack.
int32_t rgstk_create(run_context *rc, rge_report *report);
void rgstk_destroy(rge_report *report);
int32_t rgstk_push(run_context *rc, rge_report *report, rge_group *group);
int32_t rgstk_pop(run_context *rc, rge_report *report);
int32_t rgstk_contains(rge_report *report, rge_group *group, uint8_t *found);
int32_t rgstk_depth(rge_report *report, int32_t *count);
// Reads the instance's remaining records (counting them in the group's total count) and puts
// it back; the group's fetch status becomes 2. A cross product on the synthetic query of
// several queries raises routine frame rgpref 1.
int32_t rgpref(run_context *rc, rge_instance *instance);
// Reads the group's first instance to its end and restores it.
int32_t rggrp_read_ahead_to_end(run_context *rc, rge_group *group);
// Once per run, for a report with cross products: each pass reads every top group to its end.
// rgnext and rgcol_get_value run it before their first use when the formatter has not.
int32_t rgrun_begin_report_pass(run_context *rc, rge_report *report);

// A cross-product summary for the current records of the dimension instances of the
// instance's cross product (the instance itself, or a dimension or cell of it): the source's
// records whose keys equal those records' keys in the dimensions the summary is computed
// along (those its product order lists up to its reset group); null while a dimension it
// needs is not on a record. Read from the combination store when it was worked out for the
// same records before, else worked out and stored.
int32_t rgxprd_value(run_context *rc, rge_report *report, rge_cache_field *field, rge_instance *instance,
                     std::vector<uint8_t> *value, uint8_t *null);
// The field's key in the combination store (storage kind 2) for the instance's cross
// product (where its dimensions' cursors are): *keyed 0 while the report passes run,
// when the field is none of its summaries, a dimension it runs along is not on a record, or
// the cross product has more dimensions than the store's key holds.
int32_t rgxprd_key(rge_report *report, rge_cache_field *field, rge_instance *instance,
                   uint32_t key[RGE_KEY_WORDS], uint8_t *keyed);
// The packed value stored under the key (*found 0 when none), and storing one.
int32_t rgxprd_load(run_context *rc, rge_report *report, const uint32_t key[RGE_KEY_WORDS],
                    std::vector<uint8_t> *value, uint8_t *null, uint8_t *found);
int32_t rgxprd_store(run_context *rc, rge_report *report, const uint32_t key[RGE_KEY_WORDS],
                     const std::vector<uint8_t> &value, uint8_t null);
// The walk of every combination of a cross product's dimension records, once every row is
// in the cache: each combination's cell state of every summary whose states merge (sums,
// averages, counts, extremes, variances), then each total merged from the cells' states
// (rgacc_merge) and stored with the cells under their combination keys, where rgxprd_value
// finds them. The dimension instances and the cross-product instance's counts are put back.
struct rge_cell_state {
    rge_cache_field *field = nullptr;
    uint32_t key[RGE_KEY_WORDS] = {};  // along every dimension of the field's map
    int32_t place[RGE_KEY_WORDS] = {};  // each of those dimensions' record in its walk's order
    std::vector<uint8_t> state;         // rgacc_pack
};
int32_t rgxprd_refresh(run_context *rc, rge_report *report, rge_instance *cross);
// Visits every combination from dimension `dimension` on; `counts` keeps each dimension's
// largest record count under one combination of the dimensions before it.
int32_t rgxprd_walk(run_context *rc, rge_report *report, rge_instance *cross, size_t dimension,
                    std::vector<int32_t> *counts, std::vector<rge_cell_state> *cells);
// The cell states of the current combination.
int32_t rgxprd_cells(run_context *rc, rge_report *report, rge_instance *cross, std::vector<rge_cell_state> *cells);
// One cell's state merged into the total its field keeps along its own dimensions.
int32_t rgxprd_merge_totals(run_context *rc, rge_report *report, const rge_cell_state &cell,
                            std::map<std::vector<uint32_t>, rge_accumulator> *totals);
int32_t rgxprd_totals(run_context *rc, rge_report *report, rge_instance *cross,
                      const std::vector<rge_cell_state> &cells);

// ---- Group instance state --------------------------------------------------------------

// A snapshot of a group instance and everything below it: positions, counters, cursors and
// the values of the columns and summaries their walk can change.
struct rge_state_snapshot;
// Saves the state (kind 1). Restoring it with kind 1 gives back positions and values, with
// kind 3 positions only; a snapshot can be restored more than once until it is freed.
int32_t rggrp_save_column_state(run_context *rc, rge_instance *instance, uint8_t kind, rge_state_snapshot **out);
int32_t rggrp_restore_column_state(run_context *rc, rge_instance *instance, uint8_t kind, rge_state_snapshot *snapshot);
int32_t rggrp_free_column_state(run_context *rc, rge_instance *instance, uint8_t kind, rge_state_snapshot *snapshot);
// The whole run's state: a snapshot of every instance of every top group, top groups in the
// run-time report's order and each group's instances in its instance table's order. Restoring
// walks the same instances in the same order (positions and values); a failure stops the walk.
int32_t rggrp_save_state(run_context *rc, rge_report *report, std::vector<rge_state_snapshot *> *out);
int32_t rggrp_restore_state(run_context *rc, rge_report *report, const std::vector<rge_state_snapshot *> &list);
int32_t rggrp_free_state_list(run_context *rc, rge_report *report, std::vector<rge_state_snapshot *> *list);

// ---- Group filters --------------------------------------------------------------------------

// The filter's verdict on a group's new record: 0 keep, 1 drop, 2 stop (first N reached),
// 3 decide once the group's rows are all known. An unknown filter kind raises routine frame
// rgfilt 1.
int32_t rgfilt(run_context *rc, rge_group *group, uint8_t *verdict);
// The group's fetch status from its filter's verdict (keep 1, drop 3, stop 5, later 4); a
// dropped or stopped record sets the kept mark to the accepted count.
int32_t rgflnw(run_context *rc, rge_group *group);
// Restarts every group below this one in the same query: none kept since the restart, no
// count of its records.
void rgflnw_restart_below(rge_group *group);
// The fetch status of a group's new record: with `restart` (a new execution of the
// statement) its counters restart first; a record dropped or stopped by the group above
// (`upper`, in the same query; null for the top) takes that status and sets the kept mark,
// else the filter decides, and a kept record (status 1, or 4 until the rows are all known)
// is counted. The status then marks the row: kept, its query's break marks from the group's
// level on are cleared; dropped or stopped, they are lowered to the group's level; status 4
// names the group in *prefetch unless a group above was named first.
int32_t rgssta(run_context *rc, rge_group *group, rge_group *upper, uint8_t restart,
               rge_group **prefetch = nullptr);
// The filter at prefetch time, while the group stands on the prefetch stack: the verdict on
// the group's current record, 0 keep, 1 drop, 2 stop. A last-N filter counts the record and
// keeps it when it is one of the last N of the group's total count. Asked outside a prefetch
// it raises routine frame rgflpf 2. A last-N group's total count of -1 is counted first
// (rgqry_count_rows).
// A record the filter does not keep (verdict 1 or 2) leaves the cache's levels from the
// group's on: rgqry_drop_current.
int32_t rgflpf(run_context *rc, rge_group *group, uint8_t *verdict);
// The row the waiting group is posting is taken out of every level from `level` on: its
// break marks are lowered there, so it is stored at none of them (nothing while no row is
// posted).
int32_t rgqry_drop_current(run_context *rc, rge_query *query, int16_t level);
// The records of a waiting group from the held row it is posting to its next restart: the
// rows the group counts, each starting a record of it (-1 when the group is not posting).
int32_t rgqry_count_rows(run_context *rc, rge_query *query, rge_group *group, int32_t *count);
// A fetched row of a filtered query: the statuses of its records in the query's groups, top
// first (with `restart`, the first row of an execution), then the row is stored under its
// break marks, or held when a group must see all its records first (*prefetching 1).
int32_t rgqry_decide_store_or_prefetch(run_context *rc, rge_instance *instance, uint8_t *prefetching,
                                       uint8_t restart);
// The execution has no row left: every group of the query gets status 5 (with `restart`, an
// execution without rows, after restarting its counters); the held rows are filtered by the
// groups that waited for them and stored.
int32_t rgqry_end_of_data(run_context *rc, rge_instance *instance, uint8_t restart);
// Frees a filtered execution's state (one that failed before its end of data).
void rge_free_row_filter(struct rge_row_filter *filter);
// Whether the fetch may go on walking the cache for the instance: 1 yes, 2 no (the group is
// finished), 3 its rows were prefetched or dropped. A group whose parent group belongs to
// the same query follows the parent's status first.
int32_t rgfdbk(run_context *rc, rge_instance *instance, uint16_t *verdict);
int32_t rgfdbk1(run_context *rc, rge_group *group, uint16_t *verdict);

// ---- Deferred summaries by level ----------------------------------------------------------

// Makes a field deferred: visits of `level` (of the instance's group for level 3) note a
// pending computation that completing the level stores under its key. A page-level summary
// restarts once its page's result is stored.
int32_t rge_defer_field(rge_report *report, rge_cache_field *field, uint8_t level, rge_instance *instance);
// An internal inconsistency of a routine (step `number`) raised as its error frame, naming
// the group when there is one: its code.
int32_t rge_routine_fail(run_context *rc, rge_group *g, const char *routine, int32_t number);
// A data-cache failure becomes the run's pending error: its code.
int32_t rge_cache_fail(run_context *rc, uint32_t e);
// Makes a percentage of a page total, or a formula, deferred per record of the instance's
// group: each visit of the group notes the record with the page it is placed on (the visit's
// value) and the values of the field's sources then (a page total as a reference to its
// page's result); completing the page works the value out from them (a formula by running its
// unit over them) and stores it under {page, group id, the instance's total record number, field}.
// Without an instance the records are the caller's (a run that places records it walked
// before): it notes each record's visit with rgsum_register_record, under a number of its
// own, and the result is keyed by the field's own group.
int32_t rge_defer_field_per_record(rge_report *report, rge_cache_field *field, rge_instance *instance);
// A visit of a record of a field deferred per record without an instance: the sources'
// values are those their columns show now; the result is stored under {page, the field's
// group id, record_number, field} when the page completes.
int32_t rgsum_register_record(run_context *rc, rge_report *report, uint16_t field, uint16_t page,
                              int32_t record_number);
int32_t rggrp_visit_level_columns(run_context *rc, rge_report *report, rge_instance *instance, uint8_t level,
                                  uint16_t value);
int32_t rgsum_register_pending(run_context *rc, rge_report *report, rge_instance *instance, uint16_t field,
                               uint8_t level, uint16_t value);
int32_t rgsum_complete_level(run_context *rc, rge_report *report, rge_instance *instance, uint8_t level);
// Restarts every summary deferred at the page level: a completed page's total is stored, the
// next page's starts from nothing.
int32_t rgsum_reset_page_fields(run_context *rc, rge_report *report);
// A frame that goes on with its records on a new page (continuation mode 2): each summary the
// page restarts takes as its accumulated-up-to mark the record its source column shows (the
// total record number of its group's instance on a record; 0 for none).
int32_t rgsum_mark_page_fields(run_context *rc, rge_report *report);
// A field's result is due unless it or its source is being read ahead for: a store of a result
// not due stores nothing (and says so).
bool rgsum_result_due(const rge_cache_field *field);
int32_t rgsum_store_result(run_context *rc, rge_report *report, rge_instance *instance, uint16_t field,
                           uint16_t value, int32_t record_number, uint8_t *stored);
// Reads a stored result into `value` and `null`; none under the key raises 1510 with the column.
int32_t rgsum_lookup_result(run_context *rc, rge_report *report, int32_t group_id, uint16_t field, uint16_t value,
                            int32_t record_number, std::vector<uint8_t> *out, uint8_t *null);
int32_t rgcol_compute_value(run_context *rc, rge_report *report, rge_cache_field *field, rge_instance *instance,
                            uint16_t value, int32_t record_number, std::vector<uint8_t> *out, uint8_t *null);

// ---- Saved summary state ------------------------------------------------------------------

// An accumulator's state as bytes, 32-bit words little-endian: {total length; null flag (8-bit);
// part count (16-bit); part 1: count, value width, value length, value; part 2, for averages,
// variances, standard deviations and percentages: work width, work length 1, work buffer 1
// (the sum of squared deviations), work length 2, work buffer 2 (the running sum)}.
int32_t rgacc_pack(const rge_accumulator &a, std::vector<uint8_t> *out);
// Loads a packed state; no bytes reset the accumulator. *null is the packed null flag (1
// without bytes). A state cut short is refused (-1) and leaves the accumulator reset.
int32_t rgacc_load(rge_accumulator &a, const uint8_t *bytes, uint32_t length, uint8_t *null);
// Combines a packed state into the accumulator: sums and counts add, minimum and maximum
// compare, first keeps the earlier, last takes the later, variances combine their spreads.
int32_t rgacc_merge(run_context *rc, rge_accumulator &a, const uint8_t *bytes, uint32_t length);

// Makes a summary of a group saved per record of the group: kind 1 its accumulator state,
// kind 3 its value (with a value array of file positions in place of the keyed store when
// asked). A saved summary asked for at a record whose state is not stored yet reads the
// group's record to its end from a snapshot, stores it and comes back.
int32_t rge_save_field(rge_report *report, rge_cache_field *field, uint8_t kind, uint8_t value_array);
// The field's key for the instance's current record: {group id, record number, field index}.
// A storage kind other than 1 and 3 raises routine frame rgcask 1.
int32_t rgcask(run_context *rc, rge_instance *instance, rge_cache_field *field, uint32_t key[3]);
int32_t rgcsav(run_context *rc, rge_instance *instance, rge_cache_field *field, uint8_t *saved);
// Loads a stored state: kind 1 into the field's accumulator (nothing stored resets it), kind 3
// into `value` when given.
int32_t rgclod(run_context *rc, rge_instance *instance, rge_cache_field *field, uint8_t *loaded,
               std::vector<uint8_t> *value = nullptr, uint8_t *null = nullptr);
int32_t rggrp_save_all_summaries(run_context *rc, rge_instance *instance);
// The value of a saved summary's state stored for the instance's current record: *found 0
// when none is stored yet (nothing is read ahead).
int32_t rge_stored_value(run_context *rc, rge_instance *instance, rge_cache_field *field, std::vector<uint8_t> *value,
                         uint8_t *null, uint8_t *found);
// A saved summary's value for the instance's current record (the instance of the summary's
// group, or one below it).
int32_t rgcagt(run_context *rc, rge_instance *instance, rge_cache_field *field, std::vector<uint8_t> *value,
               uint8_t *null);
// As the instance leaves its record (rggrp_advance): its saved summaries are loaded where a
// state for the record is stored and stored where none is, once the records below are drained.
int32_t rge_saved_load_or_store(run_context *rc, rge_instance *instance);

// ---- Helpers shared by the engine's files -------------------------------------------------

// The field's index in the run-time report's cache field table; UINT16_MAX when not there.
uint16_t rge_field_index(rge_report *report, const rge_cache_field *field);
// The room a column's value takes in its cache field, less the terminator: its width or
// buffer size, and never less than a NUMBER's 22 bytes.
uint32_t rge_field_width(const rtm_column *column);
// The cache field of a column, or none.
rge_cache_field *rge_field_of_column(rge_report *report, const rtm_column *column);
// A column value packed as the stores keep it: a 32-bit little-endian length and the bytes,
// length 0 for null; unpacking refuses (-1) a length past the end.
std::vector<uint8_t> rge_pack_value(const std::vector<uint8_t> &value, uint8_t null);
int32_t rdqi_read_column_value(const uint8_t *bytes, size_t length, std::vector<uint8_t> *value, uint8_t *null);
// The listed fields' values as their columns hold them, packed one after another as the
// stores keep a value, and put back into the fields (-1 for bytes that end short).
int32_t rgsum_pack_fields(run_context *rc, rge_report *report, const std::vector<uint16_t> &fields,
                          std::vector<uint8_t> *out);
int32_t rgsum_unpack_fields(run_context *rc, const std::vector<uint8_t> &packed, rge_report *report,
                            const std::vector<uint16_t> &fields);
// Raises 1510 with the field's column: a value that should have been stored is not.
int32_t rge_missing_value(run_context *rc, rge_cache_field *field);
// One NUMBER operation of the core library on stored bytes: out := op(a, b); and a count as a
// NUMBER.
typedef int (*rge_number_op)(const uint8_t *, size_t, const uint8_t *, size_t, uint8_t *, size_t *);
int32_t rge_number_apply(rge_number_op op, const std::vector<uint8_t> &a, const std::vector<uint8_t> &b,
                         std::vector<uint8_t> *out);
std::vector<uint8_t> rge_number_from_int(int32_t value);

// ---- Value arrays -------------------------------------------------------------------------

// A growable array of fixed-size elements kept in chunks; new elements hold the fill value.
enum { RUVA_ELEMENT_SIZE = 0x2, RUVA_INITIAL = 0x4, RUVA_CHUNK = 0x8, RUVA_GROW = 0x10, RUVA_FILL = 0x20,
       RUVA_FILL_SIZE = 0x40 };
struct ruva_request {
    uint32_t mask;
    uint32_t element_size, initial, chunk, grow;
    const void *fill;
    uint32_t fill_size;
};
struct ruva_array {
    uint32_t element_size, chunk, grow, count;
    std::vector<uint8_t> fill;
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
};
ruva_array *ruvacreate(run_context *rc, const ruva_request *request);
void ruvadestroy(ruva_array *array);
int32_t ruvagrow(ruva_array *array, uint32_t count);
void ruvaget(ruva_array *array, uint32_t index, uint8_t *present, uint32_t *size, void *element);
int32_t ruvaset(ruva_array *array, uint32_t index, uint32_t size, const void *bytes);
