// The engine global context of the forms runtime, the run state of a form run and the form
// records that loading a run-only module builds: one engine context per invocation, the
// first argument of every engine routine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ic.h"

struct nnpm_list;
struct sif_image;
struct irm_context;
struct ifxc;
struct ifpm;

// Bits of ifgc_flg.
enum : uint32_t {
    IFGC_START_FLAGS = 0x1828,
    IFGC_NO_BELL = 0x4,
    IFGC_NO_USER = 0x40,
    IFGC_ENGINE_CONNECTED = 0x100,  // the engine's own logon connected the database
    IFGC_DEBUG = 0x200,
    IFGC_UNIT_3 = 0x400,
    IFGC_LOADING_FORM = 0x2000,    // a form is being loaded into a new run
    IFGC_ON_LOGON = 0x10000,       // an "ON-LOGON" trigger is running
    IFGC_ON_LOGOUT = 0x20000,      // an "ON-LOGOUT" trigger is running
    IFGC_FULL_ROLLBACK = 0x40000,  // a full rollback is in progress
    IFGC_MENU_FLAG = 0x80000,      // the menu flag of the running menu
    IFGC_STATISTICS = 0x400000,
    IFGC_RECORDING = 0x800000,
    IFGC_PLAYING = 0x1000000,
    IFGC_STATE_LOG = 0x2000000,
    IFGC_STATISTICS_DETAIL = 0x8000000,  // STATISTICS=DETAIL
    IFGC_DEBUG_MESSAGES = 0x20000000,  // DEBUG_MESSAGES: each trigger step is traced
    IFGC_WAKING = 0x40000000,          // a wake-up is being posted to the event loop
};
// SUPPRESS_WORKING on, or in its delayed mode.
inline constexpr uint32_t IFGC_SUPPRESS_WORKING_ON = 0x1, IFGC_SUPPRESS_WORKING_DELAYED = 0x2;
// Of the engine options: logging on fires no PRE-LOGON trigger.
inline constexpr uint32_t IFGC_NO_LOGON_TRIGGERS = 0x01;
// Indicator flags of the status line (ifgc's indicators) beside the menu indicators.
enum : uint8_t {
    IFGC_INDICATE_LIST = 0x08,        // the current item has a list of values
    IFGC_INDICATE_LIST_SHOWN = 0x10,  // a list of values is shown
};

// Blocks and items as the lookups see them: a block's ring of items and the form's ring of
// blocks, each entry with its name (the block and item layers build them from the module).
struct ifbk_runtime;
struct ifdff_default;

// An item's alignment code; the first three also name the side its text lies on.
enum : int32_t {
    IFFI_ALIGN_CENTER = 0, IFFI_ALIGN_LEFT = 1, IFFI_ALIGN_RIGHT = 2, IFFI_ALIGN_START = 3, IFFI_ALIGN_END = 4,
};

// What the module stores of an item's type beyond the item record: its initial value, label,
// the type's flags and mnemonic, its elements (radio buttons, list elements) with the value
// each stands for and its place, the element that stands for other values (-1 none), a text
// item's range bounds, case restriction and enter-query length.
struct iffi_type_element {
    const char *name = nullptr, *label = nullptr, *value = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
};
struct iffi_type_definition {
    int32_t kind = 2;
    const char *initial = nullptr, *label = nullptr;
    uint32_t flags = 0;
    int32_t mnemonic = 0;
    int32_t other_index = -1;
    iffi_type_element *elements = nullptr;
    int32_t element_count = 0;
    const char *range_low = nullptr, *range_high = nullptr;
    int32_t case_restriction = 0, query_length = 0;
};
struct iffi_item {
    const char *name;
    uint32_t length;  // 0: the name's own length
    iffi_item *next;
    // What the database side reads of an item: its column (its name when none), datatype,
    // marks, widest value, format mask and the index of its value in the block's records.
    // The flag word holds the item's properties (IFFI_* in iffix.h); a new item is displayed,
    // enabled, navigable, updateable and takes inserts, in both modes.
    const char *column = nullptr;
    int32_t datatype = 1;
    uint32_t iffi_flg = 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x1000 | 0x4000000;
    uint32_t width = 30;
    const char *mask = nullptr;
    int32_t iffi_fdn = 0;
    int32_t excluded = 0;
    // Its explicit next and previous navigation items (none: ring order).
    iffi_item *next_navigation = nullptr;
    iffi_item *previous_navigation = nullptr;
    // The item's triggers, sorted by kind.
    const struct ifzmac_trigger_entry *triggers = nullptr;
    int32_t trigger_count = 0;
    // Texts of the item's record and definition by the kind number that reads them (64
    // kinds; none where the item has none), its kind word (2 text item), its counter, its
    // definition record and its display attribute once computed.
    const char *const *texts = nullptr;
    int32_t kind_word = 2;
    int32_t counter = 0;
    const unsigned char *definition = nullptr;
    int32_t display_attribute = 0;
    const unsigned char *stored = nullptr;  // the item's record in the module (what bind rows name)
    // Values of the item per buffered record (element by element), over the item's own window
    // of buffered records when it keeps one.
    unsigned char *per_record = nullptr;
    const struct ifbk_window *window = nullptr;
    // What the property reader and writer keep: the block, position and size in stored units,
    // hint, canvas (none: on no canvas), visual and current-record attributes (none: the
    // default), border bevel, direction, alignment and own records-displayed count.
    struct ifbk *iffi_own = nullptr;
    int32_t x_position = 0, y_position = 0, display_width = 0, display_height = 0;
    const char *hint = nullptr;
    const char *canvas = nullptr;
    const char *visual_attribute = nullptr;
    const char *current_record_attribute = nullptr;
    iffi_item *next_with_attribute = nullptr;
    iffi_item *const *mirrors = nullptr;  // items that show this item's value, ended by none
    iffi_item *copy_source = nullptr;     // the item its copy-value-from setting names, or none
    int32_t border_bevel = 0, direction = 0, alignment = IFFI_ALIGN_START, records_displayed = 0;
    // The type's stored part (none: a text item as the item record alone describes it) and
    // what the type keeps of the item at run time (its rows and state).
    const iffi_type_definition *type_definition = nullptr;
    void *type_data = nullptr;
};
// The buffered records a block (or an item with its own window) keeps: the first one's number
// and how many follow it.
struct ifbk_window {
    int32_t first = 0;
    int32_t count = 0;
};
// Navigation styles of a block at the edge of a record.
enum : int32_t { IFBK_SAME_RECORD = 0, IFBK_CHANGE_RECORD = 1, IFBK_CHANGE_BLOCK = 2 };
// A block's marks (ifbk::marks, from its definition) that the engine and the item types read
// (the database side's are in ifkzqn.h).
inline constexpr uint32_t IFBK_HORIZONTAL = 0x20;  // its records lie side by side
inline constexpr uint32_t IFBK_ENTERABLE = 0x100;  // it has an item the cursor may enter
// Its pending state: on its form's pending list, and the reasons there that make every item
// refresh: all its rows' values and states, or their states alone.
inline constexpr uint32_t IFBK_LISTED = 0x20000;
inline constexpr uint32_t IFBK_REFRESH_VALUES = 0x8000, IFBK_REFRESH_STATES = 0x10000000;
struct ifbk {
    const char *name;
    uint32_t length;
    uint32_t marks;  // IFBK_HORIZONTAL, IFBK_ENTERABLE
    iffi_item *items;
    ifbk *next;
    ifbk_runtime *runtime = nullptr;  // queries, locks and posting
    ifbk *next_navigation = nullptr;  // NEXT_NAVIGATION_BLOCK
    ifbk *previous_navigation = nullptr;
    int32_t navigation_style = IFBK_SAME_RECORD;
    const struct ifzmac_trigger_entry *triggers = nullptr;
    int32_t trigger_count = 0;
    const char *const *texts = nullptr;  // by kind, as for items
    ifbk_window window{};
    // Synchronisation: the next block on the form's pending list and the block's state bits
    // (IFBK_LISTED, and the reasons it was listed).
    ifbk *pending_next = nullptr;
    uint32_t pending_state = 0;
    int32_t refreshed = 0;  // how often the block was brought in line
    iffi_item *attribute_items = nullptr;  // the items with a current-record attribute
    // The visual attribute form code gave the block's current record (one of the form's
    // names; none: the form's, else the items' own).
    const char *current_record_attribute = nullptr;
    int32_t records_buffered = 0;           // RECORDS_BUFFERED, 0: records displayed + 1
    // The relations in which the block is master (a chain), and those in which it is detail
    // (an array ended by none).
    struct ifrl *relations = nullptr;
    struct ifrl *const *detail_relations = nullptr;
    // The scroll bar the definition asks for (none: no bar), and the one made at form load.
    struct ifbk_scroll_bar_definition *scroll_bar_definition = nullptr;
    struct ifkprg_scroll_bar *scroll_bar = nullptr;
};
// A block's scroll bar as the form defines it: the form window it lies on (from 1), its place
// and size in window units, its orientation, and its flags (0x400000 once its bar is made).
struct ifbk_scroll_bar_definition {
    int32_t window;
    int16_t x, y, width, height;
    int32_t horizontal;
    uint32_t flags;
};
using iffih = iffi_item *;
using hiffi = iffih;
// A record handle: the record of a block's buffer a row shows.
using ifrch = struct ifrc_record *;

// A form as loaded: the words of its stored form record turned into addresses into the file
// image's pieces (each checked against its piece), and its run-time record.
struct iffm_instance {
    const unsigned char *stored;  // the stored instance record
    int32_t character_cells;
    int32_t unit;
    int32_t coordinate_system;
    int32_t character_platform;  // 1 on character-mode and block-mode platforms
    int32_t scale;               // stored units per coordinate unit (0 taken as 1)
};
struct iffm_runtime {
    ifxc *caller_run;
    ifxc *run;
    char *module_name;
    uint32_t version;
};
// A canvas as its definition gives it: its size (0: unbounded), its flags (kind, shown at
// load, ...; see iw.h) and the form window it lies on (from 1; 0 none); what the page commands
// set: shown, its top row and left column, its visual attribute (none: its own); and its place
// in its window and its view's size.
struct iffm_canvas {
    const char *name;
    uint32_t flags;
    int32_t width, height, window;
    int32_t shown, top_row, left_column;
    const char *attribute;
    int32_t display_x = 0, display_y = 0, view_width = 0, view_height = 0;
};
// A window as its definition gives it: name, title (none: the name), flags (iwwn_flg), place
// and size in form units.
struct iffm_window {
    const char *name;
    const char *title;
    uint32_t flags;
    int32_t x, y, width, height;
};
// A form's validation unit: what the cursor validates as it leaves (0 in a form record: the
// run's default).
enum : int32_t { IFFM_UNIT_ITEM = 1, IFFM_UNIT_RECORD = 2, IFFM_UNIT_BLOCK = 3, IFFM_UNIT_FORM = 4 };

struct iffm {
    const unsigned char *record;  // the stored form record (piece 1, offset 0)
    iffm_instance instance;
    const char *name;
    const unsigned char *references[0xB0 / 4];  // addresses of the record's reference words
    int32_t validation_unit;
    int32_t mouse_limit;
    int32_t menu_type;
    const char *user_triggers;  // 31-byte slots
    uint32_t user_trigger_count;
    const char *charset_setting;
    iffm_runtime *runtime;
    // The console level the form pushed on a screen, and the level in force before it.
    struct itcnpch *console_level = nullptr, *console_caller = nullptr;
    ifpm *parameters;           // the form's parameters as loaded
    ifbk *blocks;               // the block ring, none until the block layer builds it
    ifbk *first_navigation;     // the block the instance record names first, or none
    const struct ifzmac_trigger_entry *triggers;  // the form-level triggers, sorted by kind
    int32_t trigger_count;
    // The toolkit views of the form's windows and the names of its canvases, as the window
    // layer makes them.
    void *const *window_views;
    int32_t window_view_count;
    const char *const *canvas_names;
    int32_t canvas_count;
    iffm_canvas *canvases;  // beside the names, when the module gives them
    const iffm_window *window_definitions;
    int32_t window_count;
    struct iw_screen *screen;  // the windows and canvases on the screen, when a toolkit runs
    struct ifzmac_trigger_list *trigger_lists;  // the stored lists as loaded (owned)
    ifbk *pending_blocks;                       // blocks waiting for synchronisation
    // The names of the form's visual attributes, and their definitions as the module gives
    // them (owned, iw.h).
    const char *const *visual_attributes;
    int32_t visual_attribute_count;
    struct iwwn_visual_attrs *visual_definitions = nullptr;
    // The attribute form code gave the rows of current records (one of the names above; none: the items' own).
    const char *current_record_attribute = nullptr;
    struct ifkupd_definitions *definitions;  // the blocks, items and canvases read from the module
    struct icrg_group *groups;               // the form's record groups, run-time ones appended
    struct ca_list *parameter_lists;         // the parameter lists form code made (none until the first)
    uint32_t next_list_handle;               // the handle the next list takes
    uint32_t custom_events;                  // the custom-control events whose lists were made
    struct iwed_alert *alerts;               // the form's alerts, a chain in definition order
    struct iflvh *lists = nullptr;           // the form's lists of values, in definition order
    int32_t list_count = 0;
    // The module's program units and bind table as loaded (owned), and the language
    // integration's code record of the form once its code was started.
    struct ipfbv_program_unit *units = nullptr;
    struct ipfbv_bind_block *binds = nullptr;
    struct iprl_library *libraries = nullptr;
    struct ipfbv_form_code *code = nullptr;
    // The form's colours and fonts as the toolkit made them, and its editors (iw.h).
    struct iwwn_visuals *visuals = nullptr;
    struct iwwn_editor *editors = nullptr;
};
// The handle of an open form, as the engine passes it around.
using iffmh = iffm *;

// An execution frame of a form run: the frame below and the trigger it runs (none for a frame
// of engine steps), then what the interpreter keeps of it (see ifzmac.h).
struct ifmi;
struct ifma;
struct ifmc {
    ifmc *below;
    const struct ifzmac_trigger_entry *trigger;
    ifmi *hifmi_cmi;       // the current-step record
    ifmi *position;        // the next step to examine
    ifmi *hifmi_head;      // the head step (-59)
    ifma *work;            // the work argument (a resolved text)
    ifbk *block;           // current when the frame was made
    iffi_item *item;
    int32_t kind;          // the frame kind
    iffi_item *trigger_item;
    ifbk *trigger_block;
    const int32_t *key_map;
    int32_t status;
    uint16_t flags;
    ifma *event_args;      // of the operator action the current step came from
    int32_t window;        // window triggers: the window's identifier
    int32_t resume;        // a native body's own resume point
    const struct iftsdf *trigger_step;  // an old-style trigger's step in hand
    char *jump_label;      // where "gostep" asked to go on (owned)
};
using hifmc = ifmc *;

// Bits of a form run's first flag word (ifxc::flags). A called run inherits the call modes
// (0x400, 0x800, 0x1000) and IFXC_OPENED of its caller.
enum : uint32_t {
    IFXC_SYNC_ALL_BLOCKS = 0x2,           // every block at the next "SYNCHRONIZE_FORM"
    IFXC_MENU_REPLACED = 0x20,            // the run's menu was replaced (until the run is left)
    IFXC_MENU_AGAIN = 0x80,               // the menu shown again at the next screen synchronisation
    IFXC_KEEPS_BUSY_DISPLAY = 0x100,      // the busy display stays as it is
    IFXC_LEAVE = 0x200,                   // passed upward when the run is freed
    IFXC_INHERITED_CALL = 0x400,          // called from a run with IFXC_LEAVE or this bit
    IFXC_NO_COMMIT = 0x800,               // the call mode in which commits are refused
    IFXC_QUERY_ONLY = 0x1000,             // a query-only run
    IFXC_COORDINATION_PENDING = 0x2000,   // cleared with the coordination record
    IFXC_REDISPLAY = 0x10000,             // the form shown again at the next synchronisation
    IFXC_ERROR_NOTIFICATION = 0x20000,    // ERROR_NOTIFICATION: exceptions are notified
    IFXC_VALIDATION = 0x40000,            // validation enabled (none at all while clear)
    IFXC_DEFER_REQUIRED = 0x80000,        // required items checked only at record validation
    IFXC_STEPS_QUERY_ONLY = 0x100000,     // old-style trigger steps may run only queries
    IFXC_FORM_CALL = 0x200000,            // started by a form call: its parent waits for it
    IFXC_CALLING = 0x400000,              // a form call from this run is in progress
    IFXC_AMONG_FORMS = 0x800000,          // called, or started while other forms are open
    IFXC_OPENED = 0x1000000,              // opened beside other forms, or descends from such a run
    IFXC_SWITCHING = 0x2000000,           // a form was just opened from it: only window triggers run
    IFXC_VALIDATION_AGAIN = 0x4000000,    // IFXC_VALIDATION again when the interpreter next runs
    IFXC_OWN_SESSION = 0x10000000,        // opened with a session of its own
    IFXC_SESSION_CONNECTED = 0x20000000,  // connected to its session
    IFXC_POSTED_FOR_OTHER = 0x80000000,   // posted on behalf of another form's commit
};
// Bits of the second flag word (ifxc::flags2).
enum : uint32_t {
    IFXC2_CALLED_RETURNED = 0x2,       // a form it called has returned
    IFXC2_RESTRICTED = 0x40,           // only a button release reaches its windows
    IFXC2_MENU_AGAIN = 0x100,          // the menu shown again at the next "SYNCHRONIZE_FORM"
    IFXC2_NO_COMMIT_QUESTION = 0x800,  // the save-changes question of a run without commits
};
// Bits of the message flag word (ifxc::message_flags).
enum : uint32_t {
    IFXC_ON_ERROR = 0x4,              // an ON-ERROR trigger is running
    IFXC_ON_MESSAGE = 0x8,            // an ON-MESSAGE trigger is running
    IFXC_NO_PENDING_FAILURE = 0x10,   // the pending failure is not formatted
};

// A run's cursor mode and savepoint (on/off) mode words, numbered on from the block modes
// (IFBK_UNIQUE_KEY to IFBK_LOCKING_DELAYED) as the mode texts read them.
enum : int32_t { IFXC_OPEN_AT_COMMIT = 4, IFXC_CLOSE_AT_COMMIT = 5, IFXC_SAVEPOINTS_ON = 6, IFXC_SAVEPOINTS_OFF = 7 };

// The run state of one form run (the execution context's fields that this part uses).
struct ifxc {
    ifxc *parent;
    iffm *form;
    sif_image *image;
    int32_t validation_unit;
    int32_t mouse_limit;
    uint32_t flags;
    int32_t ordinal;
    uint8_t message_level;
    uint32_t message_flags;  // IFXC_ON_ERROR, IFXC_ON_MESSAGE, IFXC_NO_PENDING_FAILURE
    int32_t failure_code;
    char failure_argument[256];
    int32_t top_status;      // status word of the top execution frame
    ifbk *block;             // the current block and item
    iffi_item *item;
    ifmc *frames;            // the top execution frame
    // What a form at work keeps (see ifzmac.h).
    const void *record;      // the current record
    uint32_t flags2;         // second flag word
    int32_t query_state;     // 1 while criteria are entered or a query runs
    char *pending_name;      // the next form of "NEW_FORM", or the form of "OPEN_FORM"
    ifbk *reached_block;     // where the last navigation ended
    const void *reached_record;
    iffi_item *reached_item;
    iffi_item *trigger_item; // where the last trigger lookup found one
    ifbk *trigger_block;
    ifbk *announced_block;   // what the WHEN-NEW-...-INSTANCE triggers last announced
    const void *announced_record;
    iffi_item *announced_item;
    const void *announced_item_record;
    int32_t error_number;
    nnpm_list *parameter_list;
    uint8_t coordination_status;
    int32_t coordination_operation;
    ifbk *coordination_block;
    int32_t trigger_window;
    int32_t form_identifier;
    struct ifkint_session *session_in_use;
    struct ifkint_session *session;   // the run's own session record (owned)
    void *cursor_lists[4];   // by purpose 87 to 90
    struct ifztma_event *pending_events;
    int32_t leave;           // the leave flag a freed child passed up
    // Navigation: where the next step wants the cursor (none: the level entered decides),
    // where the cursor last entered an item, and where the last validation failed.
    ifbk *target_block;
    const void *target_record;
    iffi_item *target_item;
    int32_t target_top_record;  // the record to make the block's first row; 0: leave it
    ifbk *start_block;
    const void *start_record;
    iffi_item *start_item;
    ifbk *failure_block;
    const void *failure_record;
    iffi_item *failure_item;
    int32_t input_ended;     // the scripted input ran out: leave without stopping again
    // The current record's number (0 for none or a record outside the block's chain) and the
    // saved location.
    int32_t record_number;
    ifbk *saved_block;
    const void *saved_record;
    int32_t saved_number;
    iffi_item *saved_item;
    // The menu the run shows: its module, starting menu and group texts (owned), and its type.
    char *menu_texts[3];
    int32_t menu_type;
    void *menu_state;       // the menu state kept while another form runs (owned)
    int32_t keeps_caller_menu;  // called to show its caller's menu (NO_REPLACE)
    int32_t cursor_mode;    // IFXC_OPEN_AT_COMMIT or IFXC_CLOSE_AT_COMMIT (0: open)
    int32_t savepoint_mode; // IFXC_SAVEPOINTS_ON or IFXC_SAVEPOINTS_OFF (0: on)
    // Where the list of values was last offered on entering an item.
    iffi_item *lov_offered_item;
    const void *lov_offered_record;
};
using hifxc = ifxc *;

struct ifgc_window_entry {
    intptr_t words[6];
};

// The kinds of the operator action posted for the engine (ifgc::pending_kind).
enum : int32_t {
    IFGC_ACTION_NONE_YET = 0,  // nothing posted since the context was made
    IFGC_ACTION_NOTHING = 2,   // nothing to hand on: the last action was taken, or a timer expired
    IFGC_ACTION_OPERATOR = 3,  // a key, a command or a replayed event with its function code
    IFGC_ACTION_MENU = 5,      // a command of the form's menu module, handed to the menu runtime
    IFGC_ACTION_STOP = 6,      // a stop request
};

struct ifksq;

struct ifgc {
    uint8_t type_code;                 // 2
    hicgc common;
    void *language;                    // language-integration context
    void *integration;                 // tool-integration context
    void *menu;
    void *slot6;
    int32_t open_cursors, cursor_high;
    char display[200];                 // the last formatted message
    char *message_buffer;              // 1024 bytes
    int32_t savepoints;
    ifxc *current_run;
    iffmh ifgc_cfm;                    // the current form
    irm_context *records;
    int32_t forms_opened;
    int32_t result;
    char last_error[257];
    char last_message[199];
    int32_t last_kind;
    ic_msgfile *message_file;          // facility "FMF"
    uint32_t ifgc_flg;
    nnpm_list *parameters;             // the command line's first parameter list
    void *unit_table;
    int32_t next_cursor;
    ifgc_window_entry *windows;        // 15 entries
    void (*exit_callback)();
    iffm *first_form_ref;
    iffm *second_form_ref;
    void *ifgc_ttl;
    int32_t pending_kind, pending_code;  // the posted command: an IFGC_ACTION_* kind and its code
    ifksq *first_statement;            // the first statement record, kept for reuse
    ifksq *ifgc_csq;                   // the statement being built
    struct ifkdb_state *database;      // engine cursors, the last query, the transaction
    struct ifzof_entry *open_forms;    // the open forms, in the order they were opened
    // A form at work (see ifzmac.h).
    struct ifpfd *ifgc_open_forms;     // the open form runs by identifier
    struct ifzmac_body *bodies;        // native trigger bodies by name
    struct itbt_binding *bindings;     // key bindings of group 4
    int32_t binding_count;
    int32_t last_issued;               // index of the engine message issued last
    int32_t leave_flag;                // the top-level run was asked to leave
    int32_t previous_form;             // identifier of the form left last
    int32_t run_counter;
    int32_t connections;               // the engine's connection count
    uint32_t options;                  // engine options (IFGC_NO_LOGON_TRIGGERS, 0x100 keep connection)
    int32_t logon_required;
    int32_t (*logon_dialog)(ifgc *, char *, size_t, char *, size_t, void *);
    void *logon_dialog_data;
    // The steps the navigation engine is handed and does not carry out yet; and a loaded form
    // given to the block layer before it runs.
    int32_t (*navigation_step)(ifgc *, ifmi *step, void *data);
    void *navigation_data;
    int32_t (*form_loaded)(ifgc *, iffm *form, void *data);
    void *form_loaded_data;
    // The item-type method table by type code (see iffix.h), and the failure that validation
    // kept for the report: the failing record, item and record number.
    const struct iffix_item_type *item_types[13];
    // Set by select-all: the next copy or cut takes the item's whole value.
    int32_t whole_value;
    const void *failing_record;
    iffi_item *failing_item;
    int32_t failing_number;
    // The text the last reference read resolved to, kept until the next read.
    char *reference_value;
    ifbk *scroll_block;  // the block of the last scroll event
    struct ickds_global *globals;  // the session's global variables, newest first
    char *failed_statement;        // the statement of the step that failed last (owned)
    char *system_value;            // the text the last system variable read gave (owned)
    // The hint line: 0 no hint, 1 the remembered item's hint shown, 13 to be looked at again.
    int32_t hint_state;
    iffi_item *hint_item;
    // SUPPRESS_WORKING (IFGC_SUPPRESS_WORKING_*) and PROCEDURE_ERROR_RECORD.
    uint32_t suppress_working;
    int32_t procedure_error_record;
    // The database date as last fetched and the clock reading then (seconds), whether a
    // fetch was made, DATE_THRESHOLD and the EFFECTIVE_DATE offset (seconds); the clock
    // (none: the operating system's).
    int64_t database_date, database_clock;
    int32_t database_date_fetched;
    int32_t date_threshold;
    int64_t effective_offset;
    int64_t (*clock)(void *data);
    void *clock_data;
    // The user exit of a library as it answers (0 success, 535 fatal), called with the
    // exit's handle, the command and the error text; none: the library's own entry.
    int32_t host_status;
    // The status line: its 80 characters, whether a console is attached and shown, the fields
    // to recompute (IFTBF_* bits) and the indicator flags (0x1, 0x2, 0x4 the menu indicators,
    // IFGC_INDICATE_* the others).
    char status_line[81];
    int32_t console_attached, console_shown;
    uint32_t pending_display;
    uint8_t indicators;
    // Form menus: the menu mode (0 none, 1 a menu module, 2 the default menu), whether the
    // menu runtime was started, the default menu tree, the menu bar shown, the enter-query
    // state the default entries were last set for (-1 none) and the hidden mark.
    int32_t menu_mode;
    int32_t menu_started;
    struct iftmnu_menu *default_menu;
    const struct iftmnu_menu *menu_bar;
    int32_t menu_cached_query;
    int32_t menu_hidden;
    // What the key list was last built for: its group, item, query state, menu mode and console.
    struct {
        const void *group, *item, *console;
        int32_t query_state, menu_mode, built;
    } keys_list;
    int32_t lamp;                      // the status line's indicator of user exits
    intptr_t user_word;                // the word exits keep in the engine context
    void (*session_callback)();        // after each logon and change of connection
    void (*third_callback)();               // of the last HOST built-in: 1 the command failed
    struct istat_context *statistics;  // the statistics file's context (none: statistics off)
    int32_t collecting;                // form code's event collection is on
    struct iq_recorder *recorder;  // event recording, play and the state log (none: all off)
    int32_t (*user_exit_execute)(uintptr_t exit, const char *command, size_t length, const char *error,
                                 size_t error_length, int32_t query);
    // The view the engine itself last gave the toolkit focus, until that view's focus event
    // arrives (the item views then know the focus change was not the operator's).
    void *pending_focus_view;
    // The drawing context through which canvases' boilerplate is drawn (iw.h), made with the
    // first form's colours and fonts.
    struct iwwn_drawing *drawing;
    // The record buffers of the blocks whose records live in `records` (block_records.cpp).
    struct ifrc_buffer *record_buffers;
};

// An entry of the engine's list of open forms: the form, the form that opened it and the
// database session it runs on.
struct ifzof_entry {
    ifzof_entry *next;
    iffm *form;
    iffm *opener;
    upi_logon_area *connection;
};
using pifgc = ifgc *;

int32_t ifgc_create(pifgc *out, hicgc common);
void ifgc_destroy(pifgc context);
// The kinds of the fields ifgc_get_pointer and ifgc_set_pointer reach.
enum : int32_t {
    IFGC_KIND_COMMON = 1,           // the common-services context
    IFGC_KIND_LANGUAGE = 2,         // the language-integration context
    IFGC_KIND_CURRENT_IMAGE = 3,    // the common-services context's current module image
    IFGC_KIND_MENU = 14,            // the menu runtime context
    IFGC_KIND_SLOT_6 = 15,          // slot 6
    IFGC_KIND_INTEGRATION = 16,     // the tool-integration context
    IFGC_KIND_DISPLAY = 33,         // the display buffer's address
    IFGC_KIND_MESSAGE_BUFFER = 34,  // the message buffer
    IFGC_KIND_MESSAGE_FILE = 37,    // the engine message file
    IFGC_KIND_LAST_ERROR = 50,      // the last error text's address
    IFGC_KIND_LAST_MESSAGE = 51,    // the last message text's address
    IFGC_KIND_PARAMETERS = 59,      // the command-line parameter list
};
void *ifgc_get_pointer(pifgc context, int32_t kind);
void ifgc_set_pointer(pifgc context, int32_t kind, void *value);

// The names of a form's user-named triggers and trigger kinds.
const char *iffm_trigger_name(pifgc context, const iffm *form, int32_t kind);

// Object lookups by name (0 found, 1 not found, 15 ambiguous) and positions from 1.
int32_t iffi_find_item(pifgc context, const iffm *form, const char *name, size_t length, iffih *item,
                       int32_t *position, int32_t first_only);
int32_t iffi_find_block_by_name(pifgc context, const iffm *form, const char *name, size_t length, ifbk **block,
                                int32_t *position);
int32_t iffi_find_item_in_block(pifgc context, const ifbk *block, const char *name, size_t length, iffih *item,
                                int32_t *position);
int32_t iffi_ring_position(pifgc context, const iffi_item *entry, const ifbk *block);

// A trigger entry of a sorted list: its kind, its definition's flags (IFZMAC_TRIGGER_*) and
// the name of its body (a native body registered with the engine).
inline constexpr uint32_t IFZMAC_TRIGGER_COMPILED = 0x02;  // the body is compiled code, else step text
inline constexpr uint32_t IFZMAC_TRIGGER_IN_QUERY = 0x08;  // fires in enter-query mode
// The "after" style runs the same kind at the next outer level after this one, the "before"
// style first.
inline constexpr uint32_t IFZMAC_TRIGGER_AFTER = 0x10, IFZMAC_TRIGGER_BEFORE = 0x20;
struct ifzmac_trigger_entry {
    int32_t kind;
    uint32_t definition_flags;
    const char *body = nullptr;
    const struct iftsdf *steps = nullptr;  // an old-style trigger's steps (no body then)
    // Compiled code stored with the trigger: its encoded image (bounded by its segment) and,
    // once the form's code started, the language integration's record that decodes and runs it.
    const unsigned char *encoded = nullptr;
    size_t encoded_size = 0;
    void *code = nullptr;
};
const ifzmac_trigger_entry *iffm_find_trigger_entry(pifgc context, const ifzmac_trigger_entry *entries, int32_t count,
                                                    int32_t kind, int32_t definition_check);
int32_t iffm_form_attr(pifgc context, const iffm *form, int32_t kind);
intptr_t ifpm_param_attr(pifgc context, const struct ifpm *parameter, int32_t kind);
const char *ifpm_param_name(pifgc context, const struct ifpm *parameter, int32_t kind);
int32_t ifrf_always_true();

// Texts and attributes of an item by kind.
const char *iffi_item_text(pifgc context, const iffi_item *item, int32_t kind);
intptr_t iffi_item_attr(pifgc context, iffi_item *item, int32_t selector);
// The address of an item's entry for a buffered record, or none outside the window.
void *ifzgch_record_slot(pifgc context, const iffi_item *item, int32_t position, size_t element_size);

// A list of values as the engine reads it: its coordinate system (0: the form's) and the
// mapping of its columns to items.
struct iflv_column_mapping {
    const char *name;
    uint32_t length;
    const char *item;  // the item that receives the column's value
};
struct iflv_list {
    int32_t coordinate_system;
    const iflv_column_mapping *columns;
    int32_t column_count;
};
// A list of values of a form as the module defines it (iflvh): its name, title, flags (0x1
// shown on entering its item, 0x2 next item after a choice, 0x4 restricted by the item's text,
// 0x10 may rewrite its group's query, 0x20 old-style, 0x40 column titles, 0x80 refresh), the
// record group it reads (made from its query on first use when the form has none of that
// name), place and size in form units (0: computed), the item it belongs to and its column
// mappings; then its run-time part: the group in use, whether it was populated, the filter
// column once found, the run-time title and the defined query kept while it is rewritten.
struct iflvh_mapping {
    const char *column;
    int32_t width;
    const char *title;
    iffi_item *target;  // none: the column is only shown
    std::string runtime_title;  // set by form code; shown in place of the stored title
};
// Bits of a list of values' flags (iflvh::flags).
enum : uint32_t {
    IFLV_AUTO_DISPLAY = 0x1,   // shown when the cursor enters the item
    IFLV_AUTO_SKIP = 0x2,      // the cursor moves to the next item after a value was chosen
    IFLV_AUTO_RESTRICT = 0x4,  // the list restricted by the item's text
    IFLV_AUTO_REDUCE = 0x10,   // the list may rewrite its group's query
    IFLV_OLD_STYLE = 0x20,     // the values of a table column, stepped through
    IFLV_TITLES = 0x40,        // column titles shown
    IFLV_REFRESH = 0x80,       // the group's query run again at each display, the group emptied after
};
struct iflvh {
    const char *name;
    const char *title;
    uint32_t flags;
    const char *group_name;
    const char *query;
    int32_t x, y, width, height;
    iffi_item *item;
    std::vector<iflvh_mapping> mappings;
    struct icrg_group *group = nullptr;
    bool populated = false;
    std::string filter_column;
    std::string runtime_title;
};
int32_t iflv_coordinate_attr(pifgc context, const iflv_list *list, int32_t kind);
int32_t iflv_find_column_mapping(pifgc context, const iflv_list *list, const char *name, size_t length,
                                 const iflv_column_mapping **entry);
// A stored value shown as text: the length of the text (see the file).
size_t iflv_value_display_text(pifgc context, int32_t datatype, const void *value, size_t value_length,
                               uint8_t value_flags, char *text, size_t length, const char *format);

// A column of a record group as its attributes are set.
struct ifrf_column {
    int16_t width;
    uint16_t flags;
    uint8_t high_flags;
    int32_t values[2];
};
void ifrf_set_column_attr(pifgc context, ifrf_column *column, int32_t kind, int32_t value);

// A toolbar record: five references, its name, four words and the six 16-bit values of its
// definition.
struct iftb_toolbar {
    void *parts[5];
    const char *name;
    int32_t words[4];
    int16_t definition[6];
};
void *iftb_toolbar_part(pifgc context, const iftb_toolbar *toolbar, int32_t kind);
const char *iftb_toolbar_name(pifgc context, const iftb_toolbar *toolbar, int32_t kind);
int32_t iftb_toolbar_value(pifgc context, const iftb_toolbar *toolbar, int32_t kind);

// Visual attribute records of the toolkit's attribute layer: a set keeps a sub-record with a
// text; font records stand alone.
struct icvba_record {
    char *text;
};
struct icvba_attr_set {
    icvba_record *record;
};
struct icvba_font_record {
    char *face;
};
void icvba_free_attr_set(hicgc context, icvba_attr_set *set);
void icvba_free_record(hicgc context, icvba_record *record);
void icvba_free_font_record(hicgc context, icvba_font_record *font);
// The graphics layer's allocation pair: 0, or 0xDFFF06A5 when memory runs out.
inline constexpr uint32_t ICVBA_NO_MEMORY = 0xDFFF06A5u;
uint32_t icvba_graphics_alloc(hicgc context, size_t size, void **block);
uint32_t icvba_graphics_resize(hicgc context, size_t size, void **block);
int32_t iflv_set_cursor_style(pifgc context, const char *selector, const char *text, size_t length);
// The application properties by the engine's own selector, which the property built-ins turn
// their public constants into.
enum : int32_t {
    IFLV_CURRENT_FORM = 1,
    IFLV_CALLING_FORM = 2,
    IFLV_SAVEPOINT_NAME = 3,
    IFLV_USERNAME = 4,
    IFLV_PASSWORD = 5,
    IFLV_CONNECT_STRING = 6,
    IFLV_TIMER_NAME = 11,
    IFLV_OPERATING_SYSTEM = 22,
    IFLV_USER_INTERFACE = 23,
    IFLV_DATASOURCE = 24,
    IFLV_VERSION = 25,
    IFLV_DISPLAY_WIDTH = 27,
    IFLV_DISPLAY_HEIGHT = 28,
    IFLV_CURRENT_FORM_NAME = 29,
    IFLV_USER_NLS_CHARACTER_SET = 32,
    IFLV_USER_NLS_LANG = 33,
    IFLV_USER_NLS_LANGUAGE = 34,
    IFLV_USER_NLS_TERRITORY = 35,
    IFLV_APPLICATION_INSTANCE = 46,
    IFLV_CURSOR_STYLE = 47,
};
int32_t iflv_application_property(pifgc context, int32_t property, char *text, size_t *length);
