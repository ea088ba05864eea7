// The report's run-time model and the checks that come before it: the definition view the
// run reads, the layout check, the data model check with its group hierarchy, the run-time
// model (columns, computations, run-time groups and queries, hidden key columns, cache key
// sets) and each query's run-time statement with its link conditions and sort keys.
//
// Entry points by file:
//   definition_view.cpp     rtm_definition, dm_find_live_object, defid_parse_list, defid_format_list
//   layout_check.cpp        laycheck_validate_layout, rtm_check_page_geometry
//   data_model_check.cpp    dmcheck_validate_data_model, dm_build_group_hierarchy, dm_walk_group_tree
//   module_view.cpp         rtm_prepare_layout_tree, rtm_prepare_layout_object, dm_collect_by_kind,
//                           dm_collect_queries (over a loaded module)
//   run_model.cpp           rtm_build_runtime_model and its steps, rtm_order_insert_index
//   query_statements.cpp    rtq_open_statement, rtq_add_break_sort_key, rtq_build_order_by
//   run_services.cpp        dbx_set_read_only_transaction, gfx_draw_segments
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "definition_view.h"
#include "kolvane.h"
#include "run_context.h"
#include "zelbrod.h"

// ---- Checks before a run --------------------------------------------------------------

// value x by / over, rounded to the nearest unit (halves away from zero) by the graphics
// system's scaler; a failing scale becomes the pending error and gives 0.
int32_t hfk_scale_units(run_context *rc, int32_t value, int32_t by, int32_t over);
int32_t laycheck_validate_layout(run_context *rc, rtm_definition &def, int32_t page_wid, int32_t page_hgt,
                                 int32_t body_wid, int32_t body_hgt);

// The page geometry of the layout and the page-size run option (ten-thousandths of the
// layout's unit; 0 by 0 none). Fills the page and body sizes the layout check takes.
struct rtm_page_size {
    int32_t page_wid = 0, page_hgt = 0, body_wid = 0, body_hgt = 0;
};
int32_t rtm_check_page_geometry(run_context *rc, const rtm_definition &def, int32_t bitmap, int32_t option_wid,
                                int32_t option_hgt, rtm_page_size *out);

int32_t dmcheck_validate_data_model(run_context *rc, rtm_definition &def, int32_t mode);
void dm_sort_group_tree(rtm_definition &def);
// Every group from the start group (0: the first top-level group), depth first: the group,
// its members, its children, then its next sibling.
std::vector<uint32_t> dm_walk_group_tree(const rtm_definition &def, uint32_t start);
// The data model objects of a loaded module in hierarchy order, from a start group (null: the
// first top-level group): kind 6 the groups, kind 5 each group's query once, kind 7 the report
// columns that are not parameters, then every group's columns. A new list, or null with the
// pending error set when the hierarchy cannot be built.
ca_list *dm_collect_by_kind(run_context *rc, defhandle *module, defhandle *start, int32_t kind);
// The data model of a loaded module as a view with its group hierarchy built; `handles` maps
// each item id of the view to its object. 0, or non-zero with the pending error set (the data
// model's fault: its message number).
int32_t rtm_prepare_layout_tree(run_context *rc, defhandle *module, rtm_definition &def,
                             std::map<uint32_t, defhandle *> &handles);
// Whether the module's data model prepares for a run: its view built and dropped again. 0, or
// the code rtm_prepare_layout_tree gives with the pending error set.
int32_t rtm_prepare_layout_object(run_context *rc, defhandle *module, int32_t flag);
// The queries in hierarchy order: the order the data model diagram places them in
// (dmdiag_place_objects).
ca_list *dm_collect_queries(run_context *rc, defhandle *module);

// ---- Run-time model -------------------------------------------------------------------

struct rtm_group;
struct rtm_query;
struct nndt_cursor;
struct nndt_column;
struct nnip_provider;

// Column kinds.
enum {
    RTM_COL_DATABASE = 0, RTM_COL_SUMMARY = 2, RTM_COL_FORMULA = 3, RTM_COL_HIDDEN = 4, RTM_COL_USER_PARAM = 5,
    RTM_COL_SYSTEM_PARAM = 6, RTM_COL_PAGE = 7, RTM_COL_UNIT_FORMULA = 8, RTM_COL_CROSS_SUMMARY = 9,
    RTM_COL_PLACEHOLDER = 10, RTM_COL_ENGINE = 11,
};
enum { RTM_OWNER_GROUP = 1, RTM_OWNER_REPORT = 2, RTM_OWNER_PAGE = 3 };

struct rtm_column {
    uint8_t value_type = 0;
    uint8_t external_type = 0;
    uint8_t from_definition = 0;
    uint8_t kind = 0;
    uint8_t owner_class = 0;
    uint8_t in_use = 0;
    uint8_t derived = 0;
    uint8_t null_indicator = 255;
    std::string name, display_name;
    uint32_t width = 0, buffer_size = 0;
    std::vector<uint8_t> value;
    uint32_t value_length = 0;
    // NULL_VALUE in the column's own type (a text with its terminator, a number in the
    // database's form, a 7-byte date); empty without one.
    std::vector<uint8_t> null_value;
    uint8_t file_type = 0;
    rtm_group *group = nullptr;  // owner class 1
    int32_t computation = -1;
    int32_t item_id = 0;
    int32_t deref_id = 0;
    // A summary's RESET_ID: kept here because the columns made for the run (the totals behind
    // a percentage) leave the definition when the build ends.
    int32_t reset_id = 0;
    uint32_t source_state = 0;
    uint16_t select_position = 0;
    // A compound query's column: its select item's text in each branch, in branch order.
    std::vector<std::string> branch_names;
    const rtm_defobj *definition = nullptr;  // cleared at the end of the build
};

// A cache sort key and index, and a cache key set (one per table of the data cache).
struct rtm_sort_key {
    rtm_column *column = nullptr;
    uint32_t key_length = 0;
    uint16_t code = 19;  // 19 ascending, 54 descending
    uint16_t value_type = 0;
    uint16_t level = 0;
    uint16_t order = 1;
    rtm_column *link = nullptr;  // the matching column of a data link
};
struct rtm_cache_index {
    uint16_t flags = 0;
    uint16_t depth = 0;
    std::vector<rtm_sort_key> keys;
    uint32_t word = 0;
};
struct rtm_key_set {
    std::vector<rtm_column *> columns;
    std::vector<rtm_cache_index> indexes;
};

// A program unit of the report as the model refers to it: the unit, its definition and the
// columns its code reads and assigns. Compiled by the run's language environment, it also
// holds the compiled unit (the language environment's, opaque here), the object it serves
// and its unit kind (2 a group filter, 4 a formula, 5 a format trigger, 7 to 9 the report
// triggers, 13 a button action).
struct rtm_unit_ref {
    uint32_t unit = 0;
    const rtm_defobj *definition = nullptr;  // cleared at the end of the build
    std::vector<rtm_column *> reads, assigns;
    int32_t kind = 0;
    std::string owner;                     // the name of the object the unit serves
    const rtm_column *column = nullptr;    // a formula's column
    void *code = nullptr;                  // the compiled unit
    std::string name;                      // the compiled unit's name
    // The unit's execution context, made when it was compiled and kept for the run (the
    // language side's record); whoever runs the unit may take it over.
    void *execution = nullptr;
};

struct rtm_model;

// What the language environment reports of a compiled unit: whether it has compiled code,
// its name, and its references as {reference id, access} (0 read, 1 assign, 2 both), its own
// first and then those of the units it calls.
struct rtm_compiled_unit {
    bool compiled = false;
    std::string name;
    std::vector<std::pair<int32_t, int32_t>> references, called_references;
};

// The run's language environment as the model compiles the report's units through it (the
// bridge installs it; without one the units' references are those their definitions keep).
// `bind` attaches the model to the module's language context and switches the callbacks to
// the run's mode, giving the mode that was set; `compile` compiles one reference's unit and
// reports it; `restore` switches back to a kept mode; `release`
// frees what `compile` made for a reference. Each returns 0 or an error code.
struct rtm_unit_compiler {
    void *data = nullptr;
    int32_t (*bind)(void *data, run_context *rc, rtm_model &model, int32_t *previous) = nullptr;
    int32_t (*compile)(void *data, run_context *rc, rtm_model &model, rtm_unit_ref &ref,
                       rtm_compiled_unit &out) = nullptr;
    void (*restore)(void *data, run_context *rc, int32_t previous) = nullptr;
    void (*release)(void *data, run_context *rc, rtm_unit_ref &ref) = nullptr;
};

// A formula value handle: what a program unit's result is handed back through (flags 98,
// width 4 over the computation's value buffer, count 4).
struct rtm_formula_descriptor {
    uint16_t flags = 98;
    uint16_t width = 4;
    void *value = nullptr;
    uint32_t count = 4;
};
struct rtm_formula {
    rtm_formula_descriptor descriptor;
};
// A computation's compiled cursor record: what it computes, into what type and width, from
// operands as wide as the value width, and the value buffer bound to it.
struct rtm_cursor_descriptor {
    uint8_t kind = 0;
    uint16_t value_type = 0;
    uint32_t width = 0;
    uint32_t value_width = 0;
    rtm_unit_ref *unit = nullptr;
};
struct rtm_cursor_record {
    rtm_cursor_descriptor descriptor;
    uint8_t *value = nullptr;
    size_t value_size = 0;
};

struct rtm_computation {
    uint8_t kind = 0;
    uint16_t index = 0;
    std::vector<uint32_t> dependency_ids;
    std::vector<rtm_column *> dependencies;
    std::vector<rtm_column *> indirect;
    rtm_column *column = nullptr;
    uint8_t active = 0;
    uint8_t accumulates = 1;
    uint8_t assigns_placeholder = 0;
    uint32_t value_width = 0;
    int16_t depth = -1;
    int16_t dimension = -1;
    std::vector<uint16_t> readers;
    uint16_t dimension_count = 0;
    std::vector<uint32_t> dimension_counters;
    // Where its column lives: 1 cross-product group, 2 group with a record buffer, 3 other
    // group, 4 report level, 5 page level.
    int32_t reset_class = 0;
    uint32_t unit = 0;                  // the program unit that computes it, or 0
    rtm_unit_ref *unit_ref = nullptr;   // its reference in the model, once the units are compiled
    // A program-unit result a group's summaries read comes back through a formula handle; an
    // in-use computation's cursor record is bound to its value buffer.
    std::unique_ptr<rtm_formula> formula;
    rtm_cursor_record cursor;
    std::vector<uint8_t> value;
    // Who resets it: 1 the report, 2 the page, 3 the group instance holding its reset record.
    uint8_t reset_level = 0;
};

// Where a computation's result is reset and kept: level 1 report, 2 page, 3 under a group's
// instances (the group stands for the instances the engine makes of it). Scope 1 for program
// unit formulas and two-operand summaries, whose operands each come from the group that
// supplies them (`groups`, one per direct dependency, none for a column outside groups).
struct rtm_reset_record {
    uint16_t computation = 0;
    uint8_t scope = 2;
    uint8_t level = 0;
    rtm_group *object = nullptr;
    std::vector<rtm_group *> groups;
};

// Run-time objects: the constructor kinds of the engine's objects that the model makes.
enum { RTO_GROUP = 7, RTO_QUERY = 8, RTO_CROSS_GROUP = 9, RTO_CROSS_QUERY = 13 };

struct rtm_query {
    int32_t kind = RTO_QUERY;
    std::string name;
    int32_t item_id = 0;
    const rtm_defobj *definition = nullptr;
    uint16_t levels = 1;
    uint8_t link_child = 0;
    rtm_key_set keys;
    std::vector<rtm_group *> level_slots;
    rtm_group *first_group = nullptr;
    std::vector<rtm_column *> computed;  // referenced computed columns
    std::vector<uint16_t> formula_order;
    rtm_query *attached_to = nullptr;    // the synthetic query of a matrix child
    uint8_t merged_by_cache = 0;
    uint8_t sort_columns = 0;
    int32_t key_set_number = -1;
    ros_statement *statement = nullptr;
    uint32_t array_size = 0;
    std::vector<std::string> bind_names;  // of the statement: the text's and the link conditions'
    std::string text;                     // the query text as the statement takes it
    // A query whose rows a calling product passes as a data parameter reads them through a
    // data cursor of the tools integration instead of a statement; the cursor fills the
    // descriptors of the query's select positions.
    uint8_t fed_by_data = 0;
    nndt_cursor *data_cursor = nullptr;
    std::vector<nndt_column *> data_columns;
};

// One dimension group's place in a cross-product summary's dimension map.
struct rtm_dimension_entry {
    uint16_t position = 0;    // in the cross-product group's dimension list
    uint8_t listed = 0;       // named in the column's PROD_ORDER
    uint8_t up_to_reset = 0;  // listed up to and including the column's reset group
};

struct rtm_group {
    int32_t kind = RTO_GROUP;
    std::string name;
    int32_t item_id = 0;
    const rtm_defobj *definition = nullptr;
    rtm_query *query = nullptr;
    uint16_t level = 0;
    std::vector<uint16_t> level_indexes;
    uint8_t lowest = 0;
    uint8_t break_source = 0;
    uint8_t fed_by_data = 0;  // the first group of a query fed by a data parameter
    rtm_group *parent = nullptr;
    rtm_group *cross = nullptr;                // the cross-product group it is a dimension of
    std::vector<rtm_group *> dimensions;      // of a cross-product group
    std::vector<rtm_column *> columns;
    std::vector<uint16_t> summaries;
    std::vector<uint16_t> summary_order, page_order;
    std::vector<uint16_t> page_level_order;     // its columns of kind 7 and 9, in dependency order
    std::vector<uint16_t> resets;               // summaries reset by this group (RESET_ID, GROUP_ID)
    std::vector<rtm_reset_record> reset_records;
    // A cross-product group: one dimension map per summary, in the order of `summaries`.
    std::vector<std::vector<rtm_dimension_entry>> dimension_maps;
    rtm_key_set cross_keys;                   // a cross-product group's key set
    int32_t key_set_number = -1;
};

// ---- Layout instance records ---------------------------------------------------------

// Instance types.
enum {
    RTI_REPEATING_FRAME = 0, RTI_FRAME = 2, RTI_TEXT = 4, RTI_FIELD = 5, RTI_ARC = 6, RTI_LINE = 7, RTI_POLYGON = 8,
    RTI_RECTANGLE = 9, RTI_GRAPHIC = 10, RTI_GRAPHIC2 = 11, RTI_IMAGE = 12, RTI_LINKED2 = 13, RTI_LINKED3 = 14,
    RTI_LINKED = 15, RTI_EMBEDDED = 16, RTI_DOCUMENT = 17, RTI_BUTTON = 18,
};

// The font an instance's text is drawn in: in bitmap output the font the display tag names
// (empty for one of the eight character-cell fonts, chosen by the attribute code); in
// character output the attribute code alone (0 plain, bit 1 reverse, bit 2 bold, bit 4
// underline).
struct rti_font {
    std::string name;
    uint8_t attribute = 0;
    // Bitmap output: set when the name is an installed face the tag's font was found as, with
    // the tag's size (hundredths of a point), style and weight; clear for a character attribute.
    bool face = false;
    int32_t size = 0, style = 0, weight = 0;
};
// A font run of a text line: its segment's display tag and that tag's font.
struct rti_font_run {
    uint32_t tag = 0;
    uint16_t count = 0;
    rti_font font;
};
struct rti_line {
    std::vector<rti_font_run> runs;  // always ends with an empty run
    std::string text;
};

// A page-number record of a field whose source is a page number.
struct rti_page_number {
    uint16_t position = 0;
    uint8_t flags = 0, total = 0;
    int32_t start = 0, increment = 0, reset = 0, value = 0;
    uint16_t state = 3;
    std::string field;
};

// A group-instance cursor the instances below a repeating frame read their group through: of
// a group, made inside the cursor of the group around it and, for a group of a cross product,
// the cross product's cursor; or a cross product's own cursor. The engine walks them.
struct rti_group_cursor {
    rtm_group *group = nullptr;  // the group, or the cross-product group of a cross cursor
    rti_group_cursor *outer = nullptr;
    rti_group_cursor *cross = nullptr;
    uint8_t flag = 0;   // the cross-product group's state bit 0x10
    uint8_t ready = 0;
};

// A graphics document's column map entry: the name in the document and the column it shows.
struct rti_column_map_entry {
    std::string name;
    rtm_column *column = nullptr;
};
// The rows a graphics document reads from one group: its query name inside the document.
struct rti_data_pass {
    std::string query, document;
    rti_group_cursor *cursor = nullptr;
    std::vector<rti_column_map_entry> entries;
};

struct rti_instance;
// The formatter's side makes an instance's graphics object for bitmap output and destroys it
// with the instance; the run model calls what it installed (none: no graphics objects). A
// make that fails returns its code, left on the common-area error stack, and ends the build.
struct rti_graphics_hooks {
    uint32_t (*make)(run_context *rc, const rti_instance &instance, void **object) = nullptr;
    void (*destroy)(void *object) = nullptr;
};
void rtinst_set_graphics_hooks(const rti_graphics_hooks &hooks);

struct rti_instance {
    uint16_t type = RTI_FRAME;
    // 1 enclosed by an object, 2 an object made for the run pinned in its down-printing
    // frame, 3 inside a frame or page region, 4 inside a repeating frame.
    uint8_t role = 0;
    int64_t x = 0, y = 0, width = 0, height = 0;
    // In a layout scaled into character cells: the rectangle in cells.
    int64_t cells[4] = {};
    // `contents` owns every instance placed in this one, in definition order. The lists below
    // are the links the formatter follows, each newest first: the parent's children lists
    // (forced, ordinary, fixed with format flags 0x2000), a frame's contents and a repeating
    // frame's second contents list (its children with 0x2000).
    rti_instance *parent = nullptr;
    std::vector<rti_instance *> forced_children, ordinary_children, fixed_children;
    std::vector<rti_instance *> frame_contents, fixed_contents;
    uint8_t forced = 0, has_forced_children = 0, contents_forced = 0, keep_first = 0;
    void *graphic = nullptr;          // made by the formatter's hook, destroyed with the instance
    void (*destroy_graphic)(void *) = nullptr;
    uint32_t format_trigger = 0;      // the program unit of the object's format trigger, or 0
    uint32_t action_unit = 0;         // a button's program action
    rti_group_cursor *cursor = nullptr;  // the current group cursor when the instance was made
    uint32_t item_id = 0;  // 0 for a region's root
    std::string name;
    std::vector<std::unique_ptr<rti_instance>> contents;
    rtm_group *group = nullptr;      // a repeating frame's source group
    uint16_t direction = 0;          // a repeating frame's print direction code (rtinst_direction_code)
    // A repeating frame made for the run (state bit 0x08, kept as 8, else 0) reports the page
    // of its last record to the objects printed on its record status.
    uint8_t last_record_status = 0;
    rtm_column *source = nullptr;    // a field's or button's source column
    uint16_t source_flags = 0;
    uint8_t file_source = 0;
    int32_t rotation = 0;
    // From the display tag: in bitmap output the pen width and the line and fill attributes
    // (line foreground, background and pattern, fill foreground, background and pattern, dash,
    // cap and join styles, ADD_FLAGS bits 0x38); in character output the border and fill flags.
    int32_t line_width = 0;
    uint8_t attributes[10] = {};
    uint8_t fill = 0;
    rti_font font;                   // a field's or button's font
    // Sizing (0 expand, 1 contract, 2 fixed, 3 variable) down and across, and the page
    // placement code (0 to 4), from the format flags.
    uint16_t vertical_sizing = 2, horizontal_sizing = 2, page_placement = 0;
    // Anchoring to the parent: head edge code, head percentage, tail edge code, tail
    // percentage, offset and collapse flag, across and down.
    int32_t anchor_across[6] = {}, anchor_down[6] = {};
    uint16_t display_order = 0;
    uint8_t region = 0;              // 1 main, 2 second, 3 header, 4 trailer
    uint8_t expand = 0, keep = 0, excluded = 0, enclosing_print = 0;
    std::string before_format, after_format;  // PRE_CODE and POST_CODE, empty when none
    int64_t unrotated_width = 0, unrotated_height = 0;  // a text's own box, before it is turned
    int32_t max_lines = 0;
    uint8_t widow = 0, unlimited = 0;
    // Text and field: alignment across (rtinst_alignment_code) and, in bitmap output, down
    // (rtinst_vertical_alignment_code) and the line spacing (kind 0 single, 1 one and a half,
    // 2 double, 3 the spacing kept in `spacing`).
    uint16_t alignment = 0, vertical_alignment = 0;
    // Text and field: the direction its text reads in (1 left to right, 2 right to left): its
    // own setting, else the layout's, else that of the run's language.
    uint8_t text_direction = 1;
    uint8_t spacing_kind = 0;
    int32_t spacing = 0;
    std::vector<rti_line> lines;
    uint16_t action = 0;             // a button's action kind
    std::string source_file;         // a button's SRCFILE
    // A graphics document: its file as found, how it was searched (0 files, 1 also the
    // database), the parameters it is given and the data passes it reads.
    std::string document_file;
    uint8_t search_kind = 0;
    std::vector<rti_column_map_entry> parameter_maps;
    std::vector<std::unique_ptr<rti_data_pass>> data_passes;

    rti_instance() = default;
    rti_instance(const rti_instance &) = delete;
    rti_instance &operator=(const rti_instance &) = delete;
    ~rti_instance();
};

// A new instance of the type, unlinked.
std::unique_ptr<rti_instance> rtinst_alloc(uint16_t type);
// Frees an instance tree (none is fine), the instances placed in each one before it.
int32_t rtinst_free_tree(run_context *rc, std::unique_ptr<rti_instance> &instance);

// The four page regions of a run (main, second, header, trailer) as instance trees, the
// page-number records and the instances by name.
struct rti_layout {
    std::unique_ptr<rti_instance> regions[4];
    std::vector<rti_page_number> page_numbers;
    // The named-instance table: room for one name per layout object (named_capacity).
    std::map<std::string, rti_instance *> named;
    size_t named_capacity = 0;
    std::vector<std::unique_ptr<rti_group_cursor>> cursors;
    // The graphics documents' data passes by document NAME.
    std::vector<std::pair<std::string, rti_data_pass *>> documents;
};

// The four regions' instance trees one run of a kept ordering built, for the later runs of
// that ordering to copy (rtm_kept_ordering::entry::instances).
std::shared_ptr<rtm_kept_instances> rtinst_new_kept_instances();
// Builds the four regions as rtinst_build_regions does, or copies the trees `kept` holds when
// they were built for a run like this one and the model has the same columns and groups in
// the same places: each copy bound to this model's columns and groups, each drawn instance
// given its graphics object anew, in the order a build makes them. A build whose walk read
// only the view, the model and what stays the same for the process (no run-debug warnings,
// no linked text file, no graphics document) is kept for the runs after it.
int32_t rtinst_build_regions_kept(rtm_model &model, rti_layout &layout, rtm_kept_instances &kept);

// The page frame of a run: panels, header and trailer pages, where each panel's body starts
// and the page and body sizes, in internal units or, in character mode, in character cells.
struct rtm_page_layout {
    uint16_t panels_across = 1, panels_down = 1;
    uint16_t header_panels = 1, header_pages = 1, trailer_panels = 1, trailer_pages = 1;
    std::vector<std::pair<int32_t, int32_t>> panel_origins;  // across times down
    int32_t page_wid = 0, page_hgt = 0, body_wid = 0, body_hgt = 0;
    uint8_t portrait = 1;  // the layout's ORIENT has no landscape bit
    uint8_t scaled = 0;    // sizes are character cells
};

struct rtm_model {
    run_context *rc = nullptr;
    rtm_definition *def = nullptr;
    int32_t next_synthetic = -1;
    std::vector<std::unique_ptr<rtm_column>> owned_columns;
    std::vector<rtm_column *> columns;  // item-id order, then synthetic and temporary columns
    std::map<std::string, rtm_column *> by_name;
    std::vector<rtm_computation> computations;
    std::vector<std::unique_ptr<rtm_group>> groups;
    std::vector<std::unique_ptr<rtm_query>> queries;
    std::map<int32_t, rtm_group *> group_by_id;
    std::map<int32_t, rtm_query *> query_by_id;
    std::vector<rtm_group *> top_groups;
    std::vector<rtm_query *> top_queries;
    std::vector<uint16_t> report_formula_order, page_computations;
    std::vector<uint16_t> page_level_order, report_level_order;
    // Reset records kept by the model: class 2 (reset by the page) and class 1 (by the report).
    std::vector<rtm_reset_record> page_resets, report_resets;
    // The run's number-format characters set by the system parameters of item ids 95, 94 and
    // 93: empty until a parameter sets them.
    std::string currency;
    char thousands = 0, decimal = 0;
    std::vector<rtm_key_set> key_sets;
    rti_layout layout;
    rtm_page_layout page;
    int32_t bitmap = 1, run_flags = 0;
    uint8_t has_cross_products = 0;
    int32_t lowest_ref = 0, highest_ref = 0;
    // Columns by DEREF_ID within lowest_ref..highest_ref: the ids a definition gives may lie
    // anywhere in 32 bits, so the index holds the columns there are, not the range.
    std::map<int32_t, rtm_column *> reference_index;
    std::vector<uint8_t> current_date;  // 7-byte database date of the run
    // The query manager session and connection of the run's statements.
    ros_session *session = nullptr;
    ca_context *context = nullptr;
    ro_memory *memory = nullptr;
    upi_logon_area *logon = nullptr;
    uint32_t array_option = 10;  // the ARRAYSIZE run option, in kilobytes
    uint32_t long_chunk = 10 * 1024;
    ca_property_list *parameters = nullptr;
    // The report's parameters as the queries bind and substitute them: each parameter
    // column's typed value under its upper-case name, entered in `parameters` over the run's
    // text of the same name and taken out again at release.
    struct parameter_value {
        std::string name;
        std::vector<uint8_t> buffer;
        ros_column entry{};
    };
    std::vector<std::unique_ptr<parameter_value>> parameter_values;
    int32_t server_kind = 0;  // the run's server kind; 0 until the session has classified it
    // The calling product's side of the run's tools-integration session: the source of the
    // queries' data parameters (none when the run was not called with any).
    const nnip_provider *data_source = nullptr;
    uintptr_t data_caller = 0;
    // The statements' options as composed, kept for the trace: ORDER BY text and conditions.
    struct statement_text {
        std::string order_by;
        std::vector<std::string> conditions;  // "column op :PARAMETER" in the query manager's codes
        uint32_t array_size = 0;
    };
    std::map<std::string, statement_text> statement_texts;  // by query name
    // The program units of the layout: format triggers under their object's item id ("%ld"),
    // button actions under "B" and the button's item id.
    std::map<std::string, uint32_t> layout_units;
    // Every program unit the model refers to: computations', report triggers', format
    // triggers' and button actions'.
    std::vector<std::unique_ptr<rtm_unit_ref>> unit_refs;
    // The references of the report triggers before the report, after it and between pages
    // (none for a trigger not set), and the compiled units by name (made when the model
    // refers to any unit and the run compiles them).
    rtm_unit_ref *trigger_refs[3] = {};
    std::unordered_map<std::string, rtm_unit_ref *> units_by_name;
    bool unit_tables = false;
    const rtm_unit_compiler *compiler = nullptr;

    ~rtm_model();
};

// Takes a model apart: each query's statement, bind names and data cursor first
// (rtm_release_lists), then the unit references and formula handles, the layout instance trees
// with their graphics objects last (rtm_release_page_layout); the rest goes with the model's
// memory.
void rtm_release_runtime_model(rtm_model &model);
void rtm_release_lists(rtm_model &model, rtm_query &query);
void rtm_release_page_layout(rtm_model &model);
void rtq_free_bind_names(rtm_query &query);
int32_t rtm_release_unit_ref(run_context *rc, rtm_unit_ref &ref, const rtm_unit_compiler *compiler = nullptr);

// A new reference to the unit appended to the model's reference array.
rtm_unit_ref *rtm_add_program_unit_ref(rtm_model &model, uint32_t unit);
// The unit's qualified name, the text messages name a unit by.
std::string qrounit_get_source(run_context *rc, const rtm_defobj &unit);
// A formula handle over the descriptor, or null with the error on the stack.
std::unique_ptr<rtm_formula> rtformula_create(run_context *rc, const rtm_formula_descriptor &descriptor);
void rtformula_free(run_context *rc, std::unique_ptr<rtm_formula> &formula);
int32_t rtcursor_create(run_context *rc, const rtm_cursor_descriptor &descriptor, rtm_cursor_record &out);
int32_t rtcursor_bind(run_context *rc, rtm_cursor_record &record, std::vector<uint8_t> &value);
// Enters the instance under its name (at most 99 bytes of it, whole characters) in the
// named-instance table; a name already there keeps its slot. 250 when the table is full.
int32_t kwtab_insert_instance(run_context *rc, rti_layout &table, const std::string &name, rti_instance *instance,
                              rti_instance ***slot);

// What the build needs besides the definition: the output mode, the page-size option and the
// run's current date (7 bytes); the statements are opened when a session is given.
struct rtm_build_settings {
    int32_t bitmap = 1;
    int32_t run_flags = 0;  // the layout's RUN_FLAGS (0x200: graphics become boxes in character output)
    int32_t option_wid = 0, option_hgt = 0;
    uint8_t current_date[7] = {120, 126, 12, 17, 1, 1, 1};
    ros_session *session = nullptr;
    ca_context *context = nullptr;
    ro_memory *memory = nullptr;
    upi_logon_area *logon = nullptr;
    uint32_t array_option = 10;
    ca_property_list *parameters = nullptr;  // the run's parameter values by name
    int32_t server_kind = 0;  // the run's server kind; 0 until the session has classified it
    const nnip_provider *data_source = nullptr;
    uintptr_t data_caller = 0;
    const rtm_unit_compiler *units = nullptr;  // the run's language environment, when it compiles
    // The kept view the definition is still to be copied from (rtm_definition_read_kept's
    // `kept_view`): the build copies it, or the ordering kept of it for the run's page.
    std::shared_ptr<const rtm_definition> kept_view;
};

int32_t rtm_build_runtime_model(run_context *rc, rtm_definition &def, const rtm_build_settings &settings,
                                std::unique_ptr<rtm_model> &out);

rtm_column *rtm_find_column_by_id(const rtm_model &model, int32_t item_id);
// A name as the model's name table and values key it: in upper case.
std::string rtm_upper_name(std::string name);
// The group `low` lies at or below `high` along run-time parents: the engine's answer to
// request 550 (asked of `high` about `low`).
bool group_encloses(const rtm_group *high, const rtm_group *low);
int32_t rtm_column_depends_on(const rtm_model &model, const rtm_column *a, const rtm_column *b);
void rtm_order_insert_index(const rtm_model &model, std::vector<uint16_t> &order, const rtm_computation &c);
// Inserts a reset record after the last record whose computation its own reads.
void rtm_order_insert_entry(const rtm_model &model, std::vector<rtm_reset_record> &list, rtm_reset_record record);
uint8_t rtcol_summary_function_code(int64_t op);
// FILE_TYPE 1 gives 1, 2 gives 4, 3 gives 3, 4 gives 2, anything else 0.
uint8_t rtcol_file_type_code(int64_t file_type);
// A definition's text as a value of the column's type into `value` (its size is the value's
// length): a number read through the input mask when there is one and the run has a mask
// parser, a date read with the mask
// or the default format (a text that does not fit gives an empty value, not an error), any
// other type the text cut to the buffer with its terminator. No text or an empty one gives an
// empty value; a number that cannot be read is the conversion's error.
int32_t rtcol_convert_initial_value(run_context *rc, const char *text, const char *mask, uint8_t value_type,
                                    uint32_t buffer_size, const std::vector<uint8_t> &current_date,
                                    std::vector<uint8_t> &value);
// Appends a column to a list unless the list holds it already.
void rtm_list_add_unique(std::vector<rtm_column *> &list, rtm_column *column);
// Appends a column to a query's referenced computed columns; one without a computation is
// left out.
void rtq_add_computed_column(rtm_column *column, rtm_query &query);

// Builds the run's page frame from the layout and the page and body sizes the checks settled
// (after the page-size option). A layout without a character grid gets one of 80 columns by
// 66 lines on a letter page (A4, or its size in points), unless it is kept in character cells.
void rtm_build_page_layout(rtm_model &model, rtm_definition &def, const rtm_page_size &page);

// ---- Layout instances ------------------------------------------------------------------

// Under the RUNDEBUG option, makes the run context's debug list when it has none: 0, or the
// allocation failure pushed.
int32_t rtm_create_debug_list(run_context *rc);

// Builds instances of a list of layout objects under `parent` with a role (1 enclosed by
// `enclosing`, 3 in a frame or region, 4 in a repeating frame), forced when the mark is set.
int32_t rtinst_build_tree(rtm_model &model, const std::vector<uint32_t> &objects, rti_instance &parent, uint8_t role,
                          const rtm_defobj *enclosing, bool forced_mark, rti_layout &layout);
// Builds the four regions of the layout the ordering left in the definition.
int32_t rtinst_build_regions(rtm_model &model, rti_layout &layout);
// The sizing codes across and down and the page placement code of a set of format flags.
uint16_t rtinst_horizontal_sizing_code(uint32_t flags);
uint16_t rtinst_vertical_sizing_code(uint32_t flags);
uint16_t rtinst_page_placement_code(uint32_t flags);
// The alignment codes of an ALIGNMENT byte: across with the reading direction (1 left to
// right, else right to left), and down.
uint16_t rtinst_alignment_code(uint8_t alignment, int32_t direction);
uint16_t rtinst_vertical_alignment_code(uint8_t alignment);
// The anchor fields of an instance tied at (head edge, head percentage) of the enclosing
// rectangle to (tail edge, tail percentage) of its own; percentages of a character-cell
// layout are ten-thousandths. Rectangles are x, y, width, height.
void rtinst_anchor_offsets(const int64_t head_rect[4], int64_t head_pct, int64_t head_edge, const int64_t tail_rect[4],
                           int64_t tail_pct, int64_t tail_edge, rti_instance &instance, bool cells);
// The instance's rectangle inside its line: in bitmap output shrunk by the line width.
void rtinst_inner_rect(const rti_instance &instance, bool bitmap, int64_t rect[4]);
// The print direction code of a frame's DIRECTION (0 down, 6 across, 2 down then across, 7
// across then down, ...).
uint16_t rtinst_direction_code(uint16_t direction);

// ---- Date values and format masks ----------------------------------------------------------

// Reads a date text with a date mask (none or empty: the default mask) into the 8-byte date
// value (the database's 7-byte date first); 1 when read or when the text is "&date" (the
// caller puts the run's date in; the value is left alone), 0 when the mask or the text is
// refused, reported as 612 or 613 when `report` is set.
int32_t rtdate_from_text(run_context *rc, const char *text, const char *mask, uint8_t *date, int32_t report);
// Checks a date (type 1) or number (type 2) mask: 1 accepted, 0 refused (612 reported) or of
// another type (nothing reported).
int32_t rtdate_check_mask(run_context *rc, const char *mask, int32_t type);

// ---- Run services ------------------------------------------------------------------------

// With the readonly run option: ends the run connection's transaction and, with the flag,
// starts a read-only one (a run calls it with 1 when it starts and 0 when it ends). 0, or
// 1318 with the pending error set.
int32_t dbx_set_read_only_transaction(run_context *rc, int32_t flag);
// Draws the segments (x1, y1, x2, y2 each) on the toolkit's current surface in drawing mode
// 2, then puts the surface back in mode 1: the toolkit's answer to that last change.
int32_t gfx_draw_segments(ut_context *toolkit, const ui_segment *segments, int32_t count);

// ---- Run-time statements --------------------------------------------------------------

uint16_t rtq_link_operator_code(uint8_t op);
int32_t rtq_add_break_sort_key(rtm_model &model, rtm_query &query, rtm_column *column, uint16_t order,
                               uint16_t code, uint16_t level, rtm_column *link);
// The ORDER BY text of a key set's first index ("" when no key qualifies).
std::string rtq_build_order_by(const rtm_model &model, const rtm_key_set &keys, uint16_t lowest);
// The columns a query's statement reads through its bind references: computed ones become
// the query's referenced computed columns, and a link child's group columns its sort keys
// (a constant column when it reads none).
int32_t rtq_collect_read_columns(rtm_model &model, rtm_query &query);
rtm_column *rtm_add_constant_column(rtm_model &model);
// Builds the statement options of a query (text, link conditions, sort keys, ORDER BY) and,
// with a session, opens it; 0 or a message number with the pending error set.
// `data_parameter`: the name under which the calling product passes the query's rows, or null.
int32_t rtq_open_statement(rtm_model &model, rtm_query &query, const char *data_parameter);
// Frees a query's data cursor and the descriptors it filled.
void rtq_close_data_cursor(rtm_model &model, rtm_query &query);
