// The engine's database side: engine cursors (a database cursor paired with its statement,
// descriptors and pending work), the column selector, the block statement templates and
// runner, the block runtime records that queries, locks and commits work on, and the entries
// of query-by-example, locking, commit and the query routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "iccd.h"
#include "ifgc.h"

struct ifrff_reference;
struct ifrc_record;
struct ifkzqn_record;
struct irm_group;
struct ifmi;

// ---- item marks (an item's iffi_flg)
inline constexpr uint32_t IFFI_BASE_TABLE = 0x1;
inline constexpr uint32_t IFFI_PRIMARY_KEY = 0x2;
inline constexpr uint32_t IFFI_NO_UPDATE = 0x20000;
inline constexpr uint32_t IFFI_ROWID = 0x40000;
inline constexpr uint32_t IFFI_CASE_INSENSITIVE = 0x100000;
inline constexpr uint32_t IFFI_CONTROL_WRITES = 0x200000;
inline constexpr uint32_t IFFI_NOT_WRITTEN_1 = 0x1000000;
inline constexpr uint32_t IFFI_NOT_WRITTEN_2 = 0x2000000;
inline constexpr uint32_t IFFI_NOT_CRITERION = 0x20000000;
inline constexpr uint32_t IFFI_CHANGED_ONLY = 0x80000000u;

// ---- column selector
struct ifkr {
    void *source;          // the block, or a chain of bind references (flag 0x1)
    iffi_item *current;
    uint32_t ifkr_flg;
    int32_t count;
    int32_t start;
    int32_t position;
};
inline constexpr uint32_t IFKR_REFERENCES = 0x1;
inline constexpr uint32_t IFKR_ITEMS = 0x2;
inline constexpr uint32_t IFKR_BASE = 0x10;
inline constexpr uint32_t IFKR_ROWID = 0x20;
inline constexpr uint32_t IFKR_KEYS = 0x40;
inline constexpr uint32_t IFKR_WRITTEN = 0x80;
inline constexpr uint32_t IFKR_COUNTING = 0x100;
inline constexpr uint32_t IFKR_VALUE_DEPENDENT = 0x200;
inline constexpr uint32_t IFKR_CHANGED_PASS = 0x400;
inline constexpr uint32_t IFKR_KEY_PASS = 0x800;
inline constexpr uint32_t IFKR_IMAGE_KEYS = 0x1000;
inline constexpr uint32_t IFKR_STARTING = 0x2000;
inline constexpr uint32_t IFKR_PRIVILEGE = 0x4000;
inline constexpr uint32_t IFKR_IMAGE_VALUES = 0x8000;
inline constexpr uint32_t IFKR_ALL_CHANGED = 0x80000;
inline constexpr uint32_t IFKR_MARKED_CHANGED = 0x100000;
inline constexpr uint32_t IFKR_QUERY_BINDS = 0x40000000; // the block's query bind list

// ---- records (the item values of one row, and the values it was fetched or posted with)
struct iffr_value {
    std::string text;      // the value as the item shows it (dates in the item's mask)
    bool present = false;  // false: the value is empty (NULL)
    uint8_t iffr_flg = 0;  // IFFR_CHANGED, IFFR_VALID, IFFR_CURRENT_UNIT ...
    uint8_t kind = 0;      // how the value was stored (IFFR_KIND_*)
    // The display attribute of the value in its record (0: the item's own): a visual attribute
    // of the form by its 1-based position, or with IFFR_LOGICAL_ATTRIBUTE a logical attribute of
    // the terminal definition by its list position.
    uint8_t attribute = 0;
};
inline constexpr uint8_t IFFR_CHANGED = 0x2;  // changed since it was fetched or created
inline constexpr uint8_t IFFR_LOGICAL_ATTRIBUTE = 0x20;
inline constexpr uint8_t IFFR_CURRENT_UNIT = 0x40;
inline constexpr uint8_t IFFR_KIND_INTERNAL = 0x1, IFFR_KIND_TEXT = 0x2, IFFR_KIND_TEXT_TYPE = 0x3,
                         IFFR_KIND_DEFAULT = 0x8, IFFR_KIND_HELD = 0x10, IFFR_KIND_RAW = 0x21;
// The item values of a record, one per item by the item's slot. A block's records live in its
// record buffer (block_records.cpp): a record the buffer has put out keeps its values only in
// its image in the record buffer manager (in memory or in the record buffer file), and every
// use of them here reads them back first. A copy is a plain record of no buffer.
struct ifrc_buffer;
struct irmrh;
class ifrc_values {
public:
    using container = std::vector<iffr_value>;
    ifrc_values() = default;
    ifrc_values(const ifrc_values &other) : values_(other.get()) {}
    ifrc_values &operator=(const ifrc_values &other)
    {
        if (this != &other) {
            container copy = other.get();
            get() = std::move(copy);
        }
        return *this;
    }
    ifrc_values &operator=(const container &values)
    {
        get() = values;
        return *this;
    }
    ~ifrc_values();
    container &get()
    {
        if (out_) bring_back();
        return values_;
    }
    const container &get() const
    {
        if (out_) bring_back();
        return values_;
    }
    operator const container &() const { return get(); }
    // The number of values is known without reading the record back.
    size_t size() const { return out_ ? count_ : values_.size(); }
    bool empty() const { return size() == 0; }
    void resize(size_t n) { get().resize(n); }
    void clear() { get().clear(); }
    void push_back(const iffr_value &value) { get().push_back(value); }
    template <class... A> void assign(A &&...a) { get().assign(std::forward<A>(a)...); }
    iffr_value &operator[](size_t k) { return get()[k]; }
    const iffr_value &operator[](size_t k) const { return get()[k]; }
    container::iterator begin() { return get().begin(); }
    container::iterator end() { return get().end(); }
    container::const_iterator begin() const { return get().begin(); }
    container::const_iterator end() const { return get().end(); }

private:
    friend struct ifrc_buffer_access;
    void bring_back() const;
    mutable container values_;
    mutable bool out_ = false;          // the values are only in the record's image
    uint32_t count_ = 0;                // their number while out
    ifrc_buffer *buffer_ = nullptr;     // the block's record buffer, none for a plain record
    irmrh *handle_ = nullptr;           // the record's handle in the buffer's record class
    mutable ifrc_values *newer_ = nullptr, *older_ = nullptr;  // the buffer's list it is on
};

// A query makes one per row fetched, so it is kept small: what only posting and locking use
// is held apart or by reference.
struct ifrc_record {
    ifrc_values values;              // one per item, by the item's slot
    std::vector<iffr_value> image;   // the database image (flag 0x400)
    uint32_t flags = 0;              // 0x1 changed, 0x4 from the database, 0x8 locked, 0x40 key checked, ...
    uint8_t status = 0;              // 0 none, 1 insert, 5 update
    // Posted and not yet committed (flag 0x10000): the status and database image it had
    // before, given back when a rollback undoes the post (no image: it had none).
    uint8_t status_before_post = 0;
    // The number of the engine's savepoints standing when the row was locked: a rollback to
    // that savepoint or an earlier one takes the lock back with it.
    uint16_t lock_savepoint = 0;
    std::unique_ptr<std::vector<iffr_value>> image_before_post;
    const char *failed_item = nullptr;  // the name of the item whose value differed when the lock compared
};
inline constexpr uint32_t IFRC_CHANGED = 0x1;
inline constexpr uint32_t IFRC_FROM_DATABASE = 0x4;
inline constexpr uint32_t IFRC_LOCKED = 0x8;
inline constexpr uint32_t IFRC_NO_CHANGES = 0x10;
inline constexpr uint32_t IFRC_IN_WDR = 0x20;
inline constexpr uint32_t IFRC_KEY_CHECKED = 0x40;
inline constexpr uint32_t IFRC_HAS_IMAGE = 0x400;
inline constexpr uint32_t IFRC_NO_STATUS = 0x1000;
// Made by the engine at a place and not entered since: the engine's own empty record.
inline constexpr uint32_t IFRC_ENGINE_CREATED = 0x2000;
inline constexpr uint32_t IFRC_POSTED = 0x10000;

// ---- block runtime (the parts of a block that queries, locks and commits use)
inline constexpr int32_t IFBK_UNIQUE_KEY = 0;
inline constexpr int32_t IFBK_PRIMARY_KEY = 1;
inline constexpr int32_t IFBK_NON_UPDATEABLE_PRIMARY_KEY = 8;
// A block's locking mode, numbered on from the key modes (a form's run continues the
// numbering with its cursor and savepoint modes, IFXC_*).
enum : int32_t { IFBK_LOCKING_IMMEDIATE = 2, IFBK_LOCKING_DELAYED = 3 };
inline constexpr uint32_t IFBK_CONTROL = 0x1;
inline constexpr uint32_t IFBK_CHECKS_KEY = 0x8;
inline constexpr uint32_t IFBK_DATABASE = 0x40;
inline constexpr uint32_t IFBK_HAS_TABLE = 0x80;
// Of ifbk_runtime::permissions: what the block refuses.
inline constexpr uint8_t IFBK_NO_INSERT = 0x1, IFBK_NO_UPDATE = 0x2, IFBK_NO_DELETE = 0x4, IFBK_NO_QUERY = 0x10;
// Of ifbk_runtime::marks: its base-table items may take values; it has inserted and updated
// records to post.
inline constexpr uint32_t IFBK_RECORDS_MAY_CHANGE = 0x40, IFBK_HAS_INSERTS = 0x2, IFBK_HAS_UPDATES = 0x4;
inline constexpr uint32_t IFBK_LOCKING = 0x2000;  // it is locking a record (ON-LOCK runs)
// Of ifbk_runtime::persistent.
inline constexpr uint32_t IFBK_QUERY_OPEN = 0x1;          // more rows may be fetched
inline constexpr uint32_t IFBK_CHANGED = 0x2;             // the block has changes
inline constexpr uint32_t IFBK_NAVIGABLE_ITEM = 0x100;    // it has a navigable item
inline constexpr uint32_t IFBK_ROWID_REPLACED = 0x200;    // a ROWID read back after writing differed
inline constexpr uint32_t IFBK_FETCH_TRIGGER = 0x4000;    // its fetch trigger is running
inline constexpr uint32_t IFBK_WHERE_ANALYSED = 0x800000; // DEFAULT_WHERE was analysed into analysed_where
inline constexpr int32_t IFBK_QUERY_CURSOR = 0;
inline constexpr int32_t IFBK_INSERT_CURSOR = 1;
inline constexpr int32_t IFBK_UPDATE_CURSOR = 2;
inline constexpr int32_t IFBK_DELETE_CURSOR = 3;
inline constexpr int32_t IFBK_LOCK_CURSOR = 4;
inline constexpr int32_t IFBK_CHECK_CURSOR = 5;
inline constexpr int32_t IFBK_CURSORS = 6;

struct ifkzqn_node {
    ifkzqn_record *record;
    ifkzqn_node *next;
    int32_t allocated;  // the node was allocated with its record
};

// A trigger of a block: answers -1 when the block has none of that kind, else its status.
using ifbk_trigger_fn = int32_t (*)(pifgc, ifbk *, int32_t kind, iffi_item *item, void *data);

// A bind slot of the query bind list: no value, one value or the two ends of a range.
struct ifbk_bind_slot {
    int32_t used = 0;
    int32_t count = 0;
    // Dates as YYYYMMDDHH24MISS, numbers in their plain form; an item type's own condition
    // may bind more than two.
    std::vector<std::string> values = std::vector<std::string>(2);
    int32_t datatype = 1;
    int32_t first = 0;         // the number of its first placeholder
};

struct ifbk_runtime {
    const char *table = nullptr;          // the query data source
    int32_t key_mode = IFBK_UNIQUE_KEY;
    int32_t update_changed_columns = 0;
    int32_t changed_only = 0;             // the definition asks for changed-only items
    const char *hint = nullptr;           // OPTIMIZER_HINT
    const char *default_where = nullptr;  // without WHERE
    const char *order_by = nullptr;
    uint32_t idy = IFBK_DATABASE | IFBK_HAS_TABLE;
    uint8_t permissions = 0;              // IFBK_NO_*
    uint32_t marks = IFBK_RECORDS_MAY_CHANGE;  // IFBK_HAS_*, IFBK_LOCKING
    int32_t delayed = 0;                  // LOCKING_MODE DELAYED
    int32_t column_security = 0;
    int32_t post_on_switch = 0;           // its changes are posted when the form calls or opens another
    int32_t view = 0;                     // the table cannot deliver ROWID
    uint8_t query_kind = 0;               // 0, 1 VIEW, 2 FOR_UPDATE, 4 COUNT_QUERY
    uint32_t persistent = 0;              // IFBK_QUERY_OPEN ...
    int32_t query_status = 0;
    int32_t rows_taken = 0;
    int32_t array_size = 1;
    int32_t query_hits = 0;
    int32_t fetched = 0;                  // records shown from the query
    std::string query_where;              // the last text of the query-where prompt
    int32_t query_mode = 0;
    ifkr select{};                        // the query's select list
    ifkzqn_node cursors[IFBK_CURSORS]{};
    ifkzqn_node count_cursor{};
    std::vector<ifrc_record *> records;   // the block's records in order
    std::vector<ifrc_record *> updates, inserts, deletes;
    std::vector<ifrc_record *> pending;   // fetched rows not yet shown
    int32_t changed = 0;
    ifrc_record *current = nullptr;
    int32_t current_number = 0;           // CURREC
    int32_t top_record = 1;               // TOPREC
    ifrc_record *statement_record = nullptr;
    ifrc_record query_record;             // the criteria
    std::vector<iffr_value> saved_criteria;  // as they stood when the query was executed
    std::vector<ifbk_bind_slot> binds;    // one per item slot
    ifrff_reference *where_references = nullptr;  // of DEFAULT_WHERE
    // DEFAULT_WHERE as analysed: each reference written as its positional name (":1", ":2" ...
    // in the order of where_references), and their count; set with IFBK_WHERE_ANALYSED.
    std::string analysed_where;
    std::string analysed_source;  // the DEFAULT_WHERE text the analysis was made from
    int32_t where_reference_count = 0;
    // The block's record class in the record buffer manager (none until made), and the record
    // buffer its records live in (made with the block's first record).
    struct irm_group *record_class = nullptr;
    struct ifrc_buffer_release {
        void operator()(ifrc_buffer *buffer) const;
    };
    std::unique_ptr<ifrc_buffer, ifrc_buffer_release> buffer;
    int32_t item_count = 0;
    int32_t made_here = 0;                // made by ifkupd_create_block_records, freed by its release
    ifbk_trigger_fn trigger = nullptr;
    void *trigger_data = nullptr;
    // fetch buffers: per item slot array_size x width values; per row and item an indicator
    // and a length
    std::vector<std::vector<char>> values;
    std::vector<std::vector<int16_t>> indicators;
    std::vector<std::vector<uint16_t>> lengths;
};

// ---- a block's record buffer (block_records.cpp)
// Puts a new record of the block into the block's record buffer (made with the first): its
// values then live in the record buffer manager once the buffer puts it out. `out` makes it
// out at once with `count` empty values, for a record that a fetch fills there. False when
// the buffer could not be made (the record stays a plain one).
bool ifrc_buffer_attach(pifgc c, ifbk *block, ifrc_record *record, bool out = false, uint32_t count = 0);
// Puts out the block's oldest records in memory until no more than the buffer keeps are
// left; the current record and the one a statement works on stay.
void ifrc_buffer_trim(pifgc c, ifbk *block);
// The record class and image of a record that is out and whose values a fetch writes there
// straight; none for a record in memory.
irm_group *ifrc_buffer_image(ifrc_record *record, unsigned char **image);
// Stores all the values of a record that is out, one per column in the buffer's value layout
// (a length of 0: none); a record without an image yet is made straight in the record buffer
// file. False for a record in memory or when the manager cannot take them.
struct irm_value;
bool ifrc_buffer_store(ifrc_record *record, const irm_value *values);
// Stores one value into a record image in the buffer's value layout: the value's marks, kind
// and display byte, then its text and a zero byte. False when the manager could not take it.
bool ifrc_put_value(irm_group *group, unsigned char *image, uint16_t column, const iffr_value &value);
bool ifrc_put_text(irm_group *group, unsigned char *image, uint16_t column, uint8_t marks, const char *text,
                   size_t length);
// The number of the block's records in memory and put out (for tests and the dump).
void ifrc_buffer_counts(const ifbk *block, int32_t *in_memory, int32_t *out);
// Reads every record of the engine's buffers back and gives the record classes up, before the
// record buffer manager goes.
void ifrc_buffer_release_all(pifgc c);

// ---- record status (NEW, QUERY, INSERT, CHANGED)
enum : int32_t { IFDFF_NEW = 1, IFDFF_QUERY = 2, IFDFF_INSERT = 3, IFDFF_CHANGED = 4 };
inline constexpr int32_t IFDFF_STATUS = 1;  // the one record property
// The status of a record (0 for none).
int32_t ifdff_record_status(pifgc c, const ifrc_record *record, const ifbk *block);
// Sets it, moving the record onto or off the insert and update lists: 0, or 2010 after
// message 187 (a change the status cannot make) or 438 (no such status).
int32_t ifdff_set_record_status(pifgc c, ifrc_record *record, ifbk *block, int32_t number, int32_t code);
const char *ifdff_status_name(int32_t code);
int32_t ifdff_status_code(const char *name);  // 2009 for an unknown name
// The status of a block's record by the block's name and the record's number from 1, as text
// (messages 54 no block, 119 no record, 195 and 274 another property).
int32_t ifdff_get_record_property(pifgc c, const char *block, int32_t number, int32_t property, char *text,
                                  size_t size, size_t *length);
int32_t ifdff_set_record_property(pifgc c, const char *block, int32_t number, int32_t property, int32_t value);
// The same for the record built-ins: the block named by a text and its length, the status as
// the one property when the flag is set.
int32_t ifdff_get_record_value(pifgc c, const char *block, size_t length, int32_t number, int32_t status_flag,
                               char *text, size_t size, size_t *text_length);
int32_t ifdff_put_record_value(pifgc c, int32_t number, const char *block, size_t length, int32_t status_flag,
                               int32_t status);

// Fires a block's trigger of a kind found at the item, the block or the form: -1 when there
// is none, else its status.
int32_t ifzmac_fire_block_trigger(pifgc c, ifbk *block, int32_t kind, iffi_item *item);
inline int32_t ifbk_fire(pifgc c, ifbk *block, int32_t kind, iffi_item *item = nullptr)
{
    ifbk_runtime &rt = *block->runtime;
    return rt.trigger ? rt.trigger(c, block, kind, item, rt.trigger_data) : ifzmac_fire_block_trigger(c, block, kind, item);
}
// The keep-waiting question after attempts tries at a row another session holds; the
// operator's answer (1 keep waiting).
int32_t ifz_ask_keep_waiting(pifgc c, int32_t attempts);

// Whether the engine has a database connection.
inline bool ifkzqn_connected(pifgc c) { return (c->common->icgc_flg & ICGC_CONNECTED) && c->common->connection; }
// Keeps the database's text of its last error as the engine's last database error.
void ifkzqn_note_database_error(pifgc c);
// Column security of a block: its ON-COLUMN-SECURITY trigger's result when it has one; 1
// without a connection (or when the dictionary cannot be asked); else 0, its base-table items
// the connected user may not update marked not updateable, and its statements reset unless
// they are kept.
int32_t ifksec_column_security(pifgc c, ifbk *block, int32_t keep_statements);

// ---- engine cursors
inline constexpr uint16_t IFKZ_KIND_INSERT = 1;
inline constexpr uint16_t IFKZ_KIND_DELETE = 2;
inline constexpr uint16_t IFKZ_KIND_QUERY = 4;
inline constexpr uint16_t IFKZ_KIND_UPDATE = 8;
inline constexpr uint16_t IFKZ_KIND_LOCK = 16;
inline constexpr uint16_t IFKZ_KIND_OTHER = 64;
inline constexpr uint16_t IFKZ_KIND_UNKNOWN = 128;
inline constexpr uint16_t IFKZ_KIND_FOR_UPDATE = 256;
inline constexpr uint16_t IFKZ_PARSE = 0x2;
inline constexpr uint16_t IFKZ_BIND = 0x4;
inline constexpr uint16_t IFKZ_EXECUTE = 0x8;
inline constexpr uint16_t IFKZ_DEFINE = 0x10;
inline constexpr uint16_t IFKZ_FETCH = 0x20;
// The work the cursor layer takes over and hands back.
inline constexpr uint16_t IFKZ_WORK = IFKZ_PARSE | IFKZ_BIND | IFKZ_EXECUTE | IFKZ_DEFINE | IFKZ_FETCH;
inline constexpr uint16_t IFKZ_NOT_KEPT = 0x100;
inline constexpr uint16_t IFKZ_LONG_BINDS = 0x200;
inline constexpr uint16_t IFKZ_OWNED = 0x800;
inline constexpr uint16_t IFKZ_PIECES = 0x1000;
inline constexpr uint16_t IFKZ_ROW = 0x1;
inline constexpr uint16_t IFKZ_HAS_TEXT = 0x2;
inline constexpr uint16_t IFKZ_OPEN = 0x4;
inline constexpr uint16_t IFKZ_LISTED = 0x8;
inline constexpr uint16_t IFKZ_LANGUAGE = 0x20;
inline constexpr uint16_t IFKZ_TEMPLATE_CURRENT = 0x40;
inline constexpr uint16_t IFKZ_OPEN_QUERY = 0x80;
inline constexpr uint16_t IFKZ_NOT_PLAIN = 0x200;
inline constexpr uint16_t IFKZ_NEVER_CLOSE = 0x400;
inline constexpr uint32_t IFKZ_MODE_DEFERRED = 0x100;
inline constexpr uint32_t IFKZ_MODE_OWNED = 0x800;

struct ifkzqn_record {
    iccd_cursor database;
    uint16_t kind;
    uint16_t pending;
    uint16_t state;
    const char *text;
    int32_t length;
    int32_t capacity;
    int32_t rows;
    upi_column_descriptor *binds;
    int16_t bind_count, bind_capacity;
    upi_column_descriptor *defines;
    int16_t define_count;
    int32_t ifkzqn_template;
    ifkr keys;
    ifkr select;
    int32_t stamp;
    iffm *owner;
    int32_t last_error;
    int32_t number;
    int16_t output_count, long_position;
    uint8_t *changed_columns;
    int32_t changed_size;
    char *long_buffer;
    std::vector<std::string> *kept;
    int16_t *bind_indicators;
    uint16_t *bind_lengths;
};

// The engine context's cursor list and cache of kept database cursors.
struct ifkzqn_cache {
    ifkzqn_node *list = nullptr;
    iccd_cursor kept[21]{};
    int32_t kept_count = 0;
    int32_t use_counter = 0;
    int32_t transaction = 0;  // a statement other than a plain query ran
    int32_t close_at_commit = 0;
};
ifkzqn_cache *ifkzqn_cursor_cache(pifgc c);

ifkzqn_node *ifkzqn_find_sql_cursor(pifgc c, int32_t *status, int32_t number);
int32_t ifkzqn_open_cursor(pifgc c, ifkzqn_node *node, uint32_t open_flags, int32_t *status);
int32_t ifkzqn_prepare_statement(pifgc c, ifkzqn_node *node, const char *text, int32_t length, uint16_t kind,
                                 uint32_t mode, uint32_t open_flags);
int32_t ifkzqn_cursor_start(pifgc c, ifkzqn_node *node, int32_t *rows, int32_t *error);
int32_t ifkzqn_cursor_execute(pifgc c, ifkzqn_node *node, int32_t rows, int32_t *error, int32_t *processed,
                              int32_t fetch);
int32_t ifkzqn_cursor_alloc_columns(pifgc c, ifkzqn_node *node, upi_column_descriptor **descriptors, int32_t count,
                                    int32_t bind);
void ifkzqn_cursor_set_state(pifgc c, ifkzqn_node *node, int32_t bind);
int32_t ifkzqn_bind_selector(pifgc c, ifkzqn_node *node, ifkr *selector);
int32_t ifkzqn_define_selector(pifgc c, ifkzqn_node *node, ifkr *selector, int32_t force);
const char *ifkzqn_cursor_keep_text(pifgc c, ifkzqn_node *node, const char *text, size_t *length);
void ifkzqn_cursor_free_texts(pifgc c, ifkzqn_node *node);
int32_t ifkzqn_run_statement(pifgc c, ifkzqn_node *node, const char *text, int32_t length, ifkr *values,
                             ifkr *outputs, ifrc_record *record, ifbk *block, int32_t *rows, int32_t *error,
                             uint16_t kind);
int32_t ifkzqn_select_into(pifgc c, ifkzqn_node *node, const char *text, int32_t length, ifkr *values, void *output,
                           int32_t output_length, int16_t *indicator, int32_t *error, int32_t type);
int32_t ifkzqn_close_cursors(pifgc c, int32_t kind, uint32_t flags);
// Flags of ifkzqn_close_cursors: the current form's cursors only (its language cursors kept,
// without owner); the kept database cursors closed too; a cursor made room for keeps its
// database cursor.
inline constexpr uint32_t IFKZQN_CLOSE_FORM = 0x80, IFKZQN_CLOSE_ALL = 0x100, IFKZQN_CLOSE_KEEP_DATABASE = 0x800;
void ifkzqn_cursor_reset(pifgc c, ifkzqn_node *node, int32_t mode, int32_t give_back);
int32_t ifkzqn_any_flagged_cursor(pifgc c);
void ifkzqn_release_long_buffer(pifgc c, ifbk *block);

// ---- the column selector and block statements
int32_t ifkr_start(pifgc c, ifkr *selector, ifbk *block, uint8_t *bitmap);
iffi_item *ifkr_next(pifgc c, ifkr *selector);
void ifrff_selector_reset(pifgc c, ifkr *selector, uint32_t bits);
void ifrff_selector_release(pifgc c, ifkr *selector);
const char *iffi_column_name(const iffi_item *item);

int32_t ifksql_build(pifgc c, int32_t number, ifkr *select, ifkr *keys, ifbk *block, ifrc_record *record);
void ifksql_select_columns(pifgc c, ifkr *selector, ifbk *block);
int32_t ifksql_dml_columns(pifgc c, ifbk *block, int32_t number, ifkr *selector, uint8_t *bitmap);
int32_t ifkzqn_run_block_statement(pifgc c, ifkzqn_node *cursor, ifbk *block, int32_t number, ifrc_record *record,
                                   int32_t *rows, int32_t report, ifrc_record *compare, void *compare_context,
                                   uint16_t kind);
// The SQL scanner's check of a text taken into a statement as one condition: balanced
// parentheses and quotes, no statement separator and no comment.
int32_t ifksql_one_condition(pifgc c, const char *text, size_t length);

// ---- query-by-example and the query sequences
// order 0: without the ORDER BY (a count has no order).
int32_t ifksql_step_query_where(pifgc c, ifbk *block, ifrc_record *record, int32_t *bind, int32_t order = 1);
int32_t ifsm_bind_criterion(pifgc c, ifbk *block, iffi_item *item, const char *value, size_t length, int32_t *bind,
                            int32_t as_it_stands);
int32_t ifsm_datetime_criterion(pifgc c, ifbk *block, iffi_item *item, const char *value, size_t length,
                                int32_t *bind);
// Writes the next positional placeholder (":" and the counter) and binds the value to it, for
// an item type's own condition; the item's values go in the order of their placeholders.
int32_t ifsm_bind_value(pifgc c, ifbk *block, iffi_item *item, const std::string &value, int32_t *bind);
int32_t ifksql_case_insensitive_criterion(pifgc c, const char *column, const char *text, size_t length);
int32_t ifsm_substitute_references(pifgc c, const char *text, size_t length);
int32_t ifkzqn_copy_row(pifgc c, ifkr *selector, int32_t row, ifrc_record *record, ifbk *block);
// The first count rows of the fetch buffers into the given records (row k into records[k]).
int32_t ifkzqn_copy_rows(pifgc c, ifkr *selector, int32_t count, ifrc_record *const *records, ifbk *block);
int32_t ifkzqn_execute_with_recovery(pifgc c, ifbk *block, ifkzqn_node *cursor, int32_t rows, int32_t *error,
                                     int32_t *processed, int32_t report);
void ifzenq_set_query_mode(pifgc c, ifbk *block, int32_t on);
int32_t ifzenq_start_query_mode(pifgc c, ifbk *block);
void ifzenq_save_criteria(pifgc c, ifbk *block);
void ifzenq_restore_criteria(pifgc c, ifbk *block);
// ENTER_QUERY: the modal loop of query mode; its status is left in *result, the result of
// the action that started it.
void ifzenq_enter_query(pifgc c, int32_t *result, ifbk *block);

// The operator's answers the engine asks for: the keep-waiting question (first button 1)
// and the query-where prompt (0 answered, 1 cancelled).
struct ifz_operator {
    int32_t (*keep_waiting)(pifgc, const char *question, void *data);
    int32_t (*query_where)(pifgc, ifbk *, std::string *text, void *data);
    void *data;
    // The operator's next action in a modal loop (its action code), until the action queue
    // reads it from the operator.
    int32_t (*next_action)(pifgc, ifbk *, void *data) = nullptr;
    // A question of the run services: the button pressed (9001 first, 9002 second, 9003
    // third) for an alert of a style (1, 2 or 4).
    int32_t (*ask)(pifgc, const char *question, int32_t style, void *data) = nullptr;
    // The text entry dialog: 0 with the text entered, 1 cancelled.
    int32_t (*enter_text)(pifgc, const char *prompt, std::string *text, void *data) = nullptr;
    // A list of values: the row chosen (from 1), 0 when cancelled.
    int32_t (*choose)(pifgc, const char *title, const std::vector<std::string> &rows, void *data) = nullptr;
};
extern ifz_operator ifz_operator_answers;

// An expression of the form's definition (a sequence default) evaluated for an item of a
// record: ON-SEQUENCE-NUMBER when the item has one (2011: it ran, there is no value here),
// else one row of "SELECT expression FROM SYS.DUAL" as text (length out).
int32_t ifz_eval_expression(pifgc c, const char *expression, char *value, int32_t *length, ifrc_record *record,
                            iffi_item *item);
// The current item's default value for the current record; the status of its computation.
int32_t ifz_default_current_item(pifgc c);
// The operator's choice from the list of the blocks that may be entered; none when cancelled.
ifbk *ifz_choose_block(pifgc c);
// The "derror" command: the last database error with its statement, or a message when
// there is none; 0, or 1 when the error could not be shown.
int32_t ifkint_show_last_error(pifgc c);
int32_t iftmnu_count_query(pifgc c, ifbk *block);
int32_t iftmnu_default_count(pifgc c, ifbk *block, int32_t *result);
int32_t iftmnu_execute_query(pifgc c, ifbk *block, uint32_t options);
int32_t iftmnu_prepare_query(pifgc c, ifbk *block, int32_t for_update, int32_t nowait, int32_t count);
int32_t iftmnu_default_select(pifgc c, ifbk *block, ifkzqn_node *cursor);
int32_t iftmnu_after_select(pifgc c, ifbk *block, uint32_t options);
int32_t iftmnu_record_bound_values(pifgc c, ifbk *block);
size_t iftmnu_literal(pifgc c, char *buffer, size_t size, const char *value, size_t length, int32_t datatype,
                      int32_t bind_class);
int32_t iftmnu_fetch_record(pifgc c, ifbk *block, int32_t fetch);
int32_t iftmnu_post_change_all(pifgc c, ifbk *block, ifrc_record *record);
int32_t ifkint_fetch_records(pifgc c, ifbk *block);
// The fetch without ON-FETCH: up to count rows of the open query become queried records that
// wait in the block's queue of fetched records.
int32_t ifkint_default_fetch(pifgc c, ifbk *block, int32_t count);
// A queried record at the end of that queue: 0, or 1 when memory runs out.
int32_t ifxc_create_queried_record(pifgc c, ifbk *block);

// ---- block records (ifrg.cpp); a record is its own node in the block's list
// Shows up to count fetched rows of the block's open query as records (count 0: all of them),
// each validated as it comes: 0, 1 when the rows ended or no query is open, else the failure
// of a fetch. *first: the first record shown.
int32_t ifrg_fetch_records(pifgc c, ifbk *block, int32_t count, ifrc_record **first);
// A new record after a record (at the end without one) numbered position + 1; with the fire
// flag its defaults apply and WHEN-CREATE-RECORD runs, and a refusal takes it away again.
// What defaults and the trigger put in does not count as the operator's change.
ifrc_record *ifrg_create_record_at(pifgc c, ifbk *block, ifrc_record *after, int32_t position, int32_t fire);
// The "copy" and "default" steps: a value into the item or variable a reference names; with
// default-only, only into one that holds no value yet. 0, or 2 (also the engine's result).
int32_t ifrg_copy_to_reference(pifgc c, const char *value, size_t value_length, const char *reference,
                               size_t reference_length, int32_t default_only);
// Takes a record out of the block: one waiting to be deleted (pending status 7) moves to the
// block's deletions, any other is released. The _cleared form drops its pending status first,
// the _deleted form gives it status 7 first.
int32_t ifrg_remove_record(pifgc c, ifbk *block, ifrc_record *record, int32_t position);
int32_t ifrg_remove_record_cleared(pifgc c, ifbk *block, ifrc_record *record, int32_t position);
int32_t ifrg_remove_record_deleted(pifgc c, ifbk *block, ifrc_record *record, int32_t position);
const ifzmac_trigger_entry *iftmnu_trigger_in_frames(pifgc c, ifxc *run, int32_t kind, ifbk *block, iffi_item *item,
                                                     int32_t top_only);
// The last query's text and the literal texts of its bound values.
struct iftmnu_last_query {
    std::string text;
    std::string literals;
    std::vector<uint32_t> offsets;  // word 0 the count, word k where value k ends
};
iftmnu_last_query *iftmnu_last(pifgc c);

// ---- change tracking, locking, commit
// A block's sorted record lists (inserts, updates, deletes): a record goes in at its place in
// the block's chain, once; taking one off answers whether it was there.
void ifrc_list_insert(ifbk_runtime &rt, std::vector<ifrc_record *> &list, ifrc_record *record);
bool ifrc_list_remove(std::vector<ifrc_record *> &list, ifrc_record *record);
void ifkupd_mark_changed(pifgc c, ifbk *block, ifrc_record *record, iffi_item *item);
int32_t ifkupd_begin_change(pifgc c, ifbk *block, ifrc_record *record, iffi_item *item, int32_t report,
                            int32_t lock, int32_t mode);
int32_t ifrc_lock_record(pifgc c, ifbk *block, ifrc_record *record, int32_t report);
int32_t ifrc_lock_if_due(pifgc c, ifbk *block, ifrc_record *record, int32_t report, int32_t force);
int32_t ifkcu_check_unique(pifgc c, ifbk *block, ifrc_record *record, int32_t exclude_own);
int32_t ifkrfu_save_fetch_row(pifgc c, ifbk *block, int32_t save);
int32_t ifkcu_for_current_block(pifgc c);
// An entry of a list of items about to receive values (from a list of values or a trigger):
// only entries marked selected (0x20) are visited.
inline constexpr uint32_t IFZENQ_SELECTED = 0x20;  // of ifzenq_item_entry::marks: the pass visits it
struct ifzenq_item_entry {
    iffi_item *item;
    uint32_t marks;
};
void ifzenq_mark_query_items_changed(pifgc c, ifbk *block, ifrc_record *record, const ifzenq_item_entry *entries,
                                     int32_t count);
int32_t ifzenq_begin_change_query_items(pifgc c, ifbk *block, ifrc_record *record, const ifzenq_item_entry *entries,
                                        int32_t count, int32_t mode);
int32_t ifzenq_begin_change_items(pifgc c, ifbk *block, ifrc_record *record, const ifzenq_item_entry *entries,
                                  int32_t count, int32_t mode);

// ---- navigation support
ifbk *ifkupd_next_navigation_block(pifgc c, ifbk *block);
ifbk *ifkupd_previous_navigation_block(pifgc c, ifbk *block);
const char *ifkupd_navigation_style_name(pifgc c, int32_t style);
iffi_item *iffrf_first_navigable_item(pifgc c, ifbk *block);
// The next navigable item after one; *wrapped when the walk passed the block's first item.
iffi_item *iffrf_next_navigable_item(pifgc c, ifbk *block, iffi_item *item, int32_t *wrapped);
iffi_item *iffrf_previous_navigable_item(pifgc c, ifbk *block, iffi_item *item);
// The next navigable primary-key item after one; none after a full circle.
iffi_item *iffrf_next_key_item(pifgc c, ifbk *block, iffi_item *item);
iffi_item *iffrf_first_query_item(pifgc c, ifbk *block);
// The block's navigation style applied to a step at the edge of a record: 0, or 2013 when
// the block is its own next or previous navigation block.
int32_t ifkupd_navigation_wrap(pifgc c, ifbk *block, ifxc *run, ifmi *step);

// Closes and frees a block's six engine cursors and its count cursor (the block is freed).
void ifkupd_close_block_cursors(pifgc c, ifbk *block);

int32_t ifkcom_changes_pending(pifgc c, ifbk *block);
int32_t ifkcom_post_and_commit(pifgc c, int32_t commit);
int32_t ifkcom_database_commit(pifgc c, int32_t commit, iffm *form);
void ifkcom_note_failed_record(pifgc c, iffm *form, ifbk *block, ifrc_record *entry);
int32_t ifkint_delete_records(pifgc c, ifbk *block, int32_t *posted);
int32_t ifkcom_post_updates(pifgc c, ifbk *block, int32_t *posted);
int32_t ifkint_insert_records(pifgc c, ifbk *block, int32_t *posted);
int32_t ifkint_default_delete(pifgc c, ifbk *block);
int32_t ifkint_default_insert(pifgc c, ifbk *block, const ifzmac_trigger_entry *on_insert, ifrc_record *record);
int32_t ifzenq_issue_savepoint(pifgc c);
void ifzenq_enter_savepoint(pifgc c);
void ifzenq_leave_savepoint(pifgc c);
// Rolls the form's transaction back to the savepoint of the current post (whole with full,
// or when no savepoint is open): 0, or 1 after message 49 when the rollback failed.
int32_t iftbf_rollback(pifgc c, iffm *form, int32_t full);

// The failure of the last failing operation: what is pending while the operation runs (the
// database error code and an error text; the failing place and the message buffer are the
// engine context's), and what ifbk_record_failure stored of it for the error built-ins.
struct ifbk_failure {
    int32_t pending_code = 0;
    std::string pending_text;
    bool has_pending_text = false;
    iffi_item *item = nullptr;
    std::string value;
    bool has_value = false;
    std::string error_text;
    int32_t database_code = 0;
    std::string message;
};
ifbk_failure *ifbk_failure_state(pifgc c);
// The unit whose item values carry the current-unit mark (IFFR_CURRENT_UNIT): no block (every
// block of the form), a block (its displayed records), a record of it, or one item's value
// there; whether it is remembered and whether it is marked now.
struct ifrc_marked_unit {
    bool remembered = false, marked = false;
    iffm *form = nullptr;
    ifbk *block = nullptr;
    ifrc_record *record = nullptr;
    int32_t number = 0;
    iffi_item *item = nullptr;
};
ifrc_marked_unit *ifrc_unit_state(pifgc c);

// Marks of ifkcom_state: a rollback failed (the transaction's state is unknown); changes were
// posted and not yet committed, or posted under a pending action; posting is not possible now,
// in a call mode that refuses commits or in a query-only run.
inline constexpr uint32_t IFKCOM_ROLLBACK_FAILED = 0x20;
inline constexpr uint32_t IFKCOM_POSTED = 0x200, IFKCOM_POSTED_PENDING = 0x400;
inline constexpr uint32_t IFKCOM_NO_COMMIT = 0x800, IFKCOM_QUERY_ONLY = 0x1000;
// The form's transaction state that posting and commit keep.
struct ifkcom_state {
    uint32_t marks = 0;  // IFKCOM_*
    int32_t savepoint_mode = IFXC_SAVEPOINTS_ON;
    int32_t no_savepoint = 0;
    ifbk *failed_block = nullptr;
    ifrc_record *failed_record = nullptr;
    int32_t failed_position = 0;
    int32_t posted = 0;
    int32_t form_mode = 0;       // 3 while ENTER_QUERY runs
};
ifkcom_state *ifkcom_form_state(pifgc c);
// Records posted since the last commit return to their lists as they stood before the post
// (a rollback has undone it).
void ifkcom_repair_records(pifgc c, iffm *form);
// Rolls the current form back whole and repairs the records of the forms between two entries
// of the open-form list that share its connection: 0, or 1 when the rollback failed.
int32_t ifkcom_rollback_forms(pifgc c, ifzof_entry *first, ifzof_entry *last);
