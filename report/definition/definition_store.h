// Storage of report modules: the definition tables' descriptors and row records, the byte
// form of stored point arrays, the detection of the tables' generation in a database, and
// saving and loading a module through the resource object store.
//
// Entry points by file:
//   definition_tables.cpp  defdb_table_descriptor, defdb_table_name_order, defrow_*, defdb_points_*,
//                          defdb_detect_table_versions
//   module_store.cpp       defdb_save_module, defdb_load_module, defdb_report_store_error,
//                          defdb_connect_user
//   module_links.cpp       defdb_link_module
//   module_lifecycle.cpp   defmod_open, defmod_save, defmod_write_store, defdb_rollback_module
//   database_checks.cpp    defdb_lock_tables, defdb_lock_module_version, dbx_check_product_profile
//   text_files.cpp         deffile_read_text, deffile_read_external_source
//   definition_files.cpp   defmod_write_text_file, defmod_read_text_file
//   module_catalogue.cpp   defmod_list_by_owner, defdb_lookup_module, defmod_list_find_name,
//                          defdb_close_cursors, defdb_catalogue_list_reports
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "definition.h"
#include "ros.h"

enum { DEFK_STRINGS = 22 };
// Side tables: panel origins, grants, attached libraries, list values.
enum { DEFDB_BODY_LOCATION = 100, DEFDB_ACCESS = 101, DEFDB_LIBRARY = 102, DEFDB_LISTS = 103 };
// Store kinds.
enum { DEFDB_DATABASE = 1, DEFDB_BINARY_FILE = 2, DEFDB_TEXT_FILE = 3 };

// The newest version of the table of a definition kind (1 to 23) or side table (100 to 103);
// null for any other code.
const rosStrcD *defdb_table_descriptor(int32_t code);
// The field places of that table in the order of their names (strcmp; a name given twice
// keeps its fields' order), one for each of its fields; null where the descriptor is.
const uint16_t *defdb_table_name_order(int32_t code);
// The version of a table the loader reads for store table version `v` (the layout's
// INTERN_VER) and the module's MOD_VER; null when a table is not read at that version.
const rosStrcD *defdb_version_descriptor(int32_t kind, uint32_t v, uint32_t mod_ver);
// With the run's extended-columns switch on, the table of a column, boilerplate, frame, field,
// layout or data model with its further columns after its own (made once per table and kept);
// otherwise, and for every other kind, the table itself.
const rosStrcD *defdb_extended_descriptor(int32_t kind, const rosStrcD *table, int32_t extended_columns);
// TOOL_MODULE in its three column lists: PRODUCT first (written), TCS_VER first, TCS_VER alone.
enum { DEFDB_MODULE_PRODUCT_FIRST = 0, DEFDB_MODULE_TCS_FIRST = 1, DEFDB_MODULE_TRIAL = 2 };
const rosStrcD *defdb_module_descriptor(int32_t order);
// GUQ2_MODULE, the catalogue of modules the user may open (read only).
const rosStrcD *defdb_catalogue_descriptor();
// Makes the definition tables in a database store that has none (the step that installs
// them beside the database): a table per definition table with the owner and module id of
// each row, the long-value tables and sequences, the module id sequence and the module list.
// `lda` is a logon to the same database and user. 1, or 0 with what failed in `failed`.
struct upi_logon_area;
int32_t defdb_install_tables(ut_context *ctx, ros_store *st, upi_logon_area *lda, std::string *failed);
// The language environment's DE_ATTACHED_LIBS in the same store, made when it is missing (a
// database whose tables were made without it): 1, or 0 with what failed in `failed`.
int32_t defdb_install_attachment_table(ut_context *ctx, ros_store *st, std::string *failed);
int32_t defdb_column_index(const rosStrcD *bd, const char *column);

// Row-record fields by column name: integers of any width, and the pointer of a TEXT,
// BINARY or VARCHAR column.
uint32_t defrow_get(const rosStrcD *bd, const void *row, const char *column);
void defrow_set(const rosStrcD *bd, void *row, const char *column, uint32_t value);
void *defrow_get_pointer(const rosStrcD *bd, const void *row, const char *column);
void defrow_set_pointer(const rosStrcD *bd, void *row, const char *column, const void *value);
// The same fields by their index in the descriptor, for readers and writers that have looked
// the columns up once.
uint32_t defrow_get_at(const rosStrcD *bd, const void *row, int32_t index);
void *defrow_get_pointer_at(const rosStrcD *bd, const void *row, int32_t index);
void defrow_set_at(const rosStrcD *bd, void *row, int32_t index, uint32_t value);
void defrow_set_pointer_at(const rosStrcD *bd, void *row, int32_t index, const void *value);

// Points as stored: 8 bytes per point, x then y, each most significant byte first. The
// in-memory form is count pairs of x, y in the machine's order.
std::vector<uint8_t> defdb_points_to_store(const int32_t *points, uint32_t count);
std::vector<int32_t> defdb_points_from_store(const uint8_t *bytes, uint32_t length);

int32_t defdb_has_column(run_context *rc, const rosDColumnList *list, const char *column);
// The layout level of the definition tables in a database: 0 failed (pending error set),
// 1 not installed, 2 to 4 older generations, 5 current.
int16_t defdb_detect_table_versions(run_context *rc, ut_context *ctx, ros_store *st);

// The program's version as stored in CREATE_VER and MOD_VER: five numbers a.b.c.d.e packed
// as a << 24 | b << 20 | c << 12 | d << 8 | e.
constexpr uint32_t defdb_pack_version(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e)
{
    return a << 24 | b << 20 | c << 12 | d << 8 | e;
}
constexpr uint32_t DEFDB_PROGRAM_VERSION = defdb_pack_version(3, 0, 0, 0, 0);

// One load or save: the caller fills the store, its kind and (database) the owner and
// module id; the loader fills the rest.
struct defdb_kept_rows;
struct defdb_load_context {
    ut_context *ctx = nullptr;
    ros_store *st = nullptr;
    int32_t store_kind = DEFDB_DATABASE;
    std::string owner;
    uint32_t modid = 0;
    // The file or stored module the rows come from, named in the messages of a load that fails.
    std::string source;
    int32_t module_type = 0;
    uint16_t charset = 0;       // character set of the stored texts
    uint32_t version = 0;       // store table version (the layout's INTERN_VER)
    int32_t error = 0;
    int32_t fresh_long_ids = 0; // every long value takes a new id (first database save)
    // The module keeps the long-value ids it has: the store written is a copy for a run, and
    // the ids it gives mean nothing where the module came from.
    int32_t keep_module_ids = 0;
    // The module id was drawn for this save: no stored row carries it, so the save deletes
    // nothing before it inserts (each delete would read a whole table to find no row).
    int32_t new_module = 0;
    ros_script *script = nullptr;  // text definition file: the output item the rows go to
    // A kept text definition store: the rows an earlier load decoded from it, read instead
    // of the store; or, for the first load from it, where the rows it decodes are kept.
    const defdb_kept_rows *kept_rows = nullptr;
    defdb_kept_rows *keeping_rows = nullptr;
};

// The order each of a module's five name lists was sorted into (defobj_get_child_list's
// numbers 1 to 5), each entry by its place in the order the list is filled from its sources.
struct defdb_name_orders {
    std::vector<int32_t> lists[5];
};
// The name lists filled again and sorted, as defobj_sort_child_lists(rc, module, 0) does; a
// list whose entries stand in strictly rising order of their names in the `kept` order takes
// it without sorting, and `keeping` is told the order each list was sorted into.
void defobj_sort_name_lists(run_context *rc, defhandle *module, const defdb_name_orders *kept,
                            defdb_name_orders *keeping);

// The decoded rows of each whole table a load read from one store, by the table's record
// descriptor (a null array: the table has no row). A load copies each row it is given, so
// the kept rows are only read once kept; their texts are the store's allocations, freed
// with the rows, which must go before the store is closed.
struct defdb_kept_rows {
    ut_context *ctx = nullptr;
    ros_store *st = nullptr;
    std::map<const rosStrcD *, rosRArr *> tables;
    // The object the first load made from each row of a kind's table, in the order of the
    // rows, as it stood before the link-up: its record's bytes and the bytes of every handle
    // the row gave it (texts, points, long values, the stored columns), by the handle's place
    // in the record. A later load makes each object anew from its image, with handles of its
    // own, instead of mapping the row's columns again; nothing of one load's objects is
    // another's.
    struct object_image {
        std::vector<uint8_t> record;
        std::vector<std::pair<size_t, std::vector<uint8_t>>> handles;
    };
    std::map<std::pair<int32_t, const rosStrcD *>, std::vector<object_image>> objects;
    // The long values the first load read (table, module id, value id): bytes and a closing zero.
    using long_key = std::tuple<std::string, uint32_t, uint32_t>;
    std::map<long_key, std::vector<uint8_t>> long_values;
    // What the first load's link-up found that holds for every load made from these rows: its
    // rows' references checked (a load whose check failed keeps nothing), and the order its
    // name lists were sorted into.
    bool references_checked = false;
    defdb_name_orders name_orders;
    defdb_kept_rows(ut_context *c, ros_store *s) : ctx(c), st(s) {}
    defdb_kept_rows(const defdb_kept_rows &) = delete;
    defdb_kept_rows &operator=(const defdb_kept_rows &) = delete;
    ~defdb_kept_rows();
};

// Writes the module; 1 written, 0 failed (the failure reported, the module unchanged but
// for the long-value ids written so far).
int32_t defdb_save_module(run_context *rc, defdb_load_context *lc, defhandle *module);
// Reads one module; the new module, or null (reported).
defhandle *defdb_load_module(run_context *rc, defdb_load_context *lc, const char *name);
// The link-up of a module just read: columns into groups, groups into queries (a parent
// chain from the top), elements into queries, segments into boilerplate, column maps into
// graphics documents, program units into their owners' slots or the module's unit list,
// comments onto their objects, name lists and column index. 1 done, 0 failed (pending).
// `version` is the store table version the rows were read with. A module made from a kept
// store's rows takes what the first load's link-up found (`kept`); the first load keeps it
// (`keeping`).
int32_t defdb_link_module(run_context *rc, defhandle *module, uint32_t version, const defdb_kept_rows *kept = nullptr,
                          defdb_kept_rows *keeping = nullptr);
// Reports a store failure as message `number` (0 for 1070) whose argument tells the store's
// status (0: ask the store) and any extra text.
void defdb_report_store_error(run_context *rc, ut_context *ctx, ros_store *st, int32_t number, int32_t status,
                              const char *extra);
// The user of the run's connect string in its stored case: upper case unless quoted.
std::string defdb_connect_user(run_context *rc);
// A module without a MODID takes the next value of the sequence tool_modid; the module id,
// or 0 after a failure (message 1053).
uint32_t defdb_assign_module_id(run_context *rc, ut_context *ctx, ros_store *st, defhandle *module);
// Before a save: the text segments of every boilerplate take its item id, and those of a
// text boilerplate the orders 0, 1, 2, ... (a changed segment is marked changed).
void defmod_renumber_segments(run_context *rc, defhandle *module);
// Before a save: the columns of every group take the display orders 0, 1, 2, ... of their
// list (a changed column is marked changed).
void dm_renumber_group_columns(run_context *rc, defhandle *module);
// Before a save of a report: every display tag that no live object, the layout or the
// parameter form draws with is detached, so that it is deleted rather than written.
void defmod_mark_unused_tags(run_context *rc, defhandle *module);
// After a save: detached objects are freed, every other object's state becomes `mark`.
void defmod_reset_marks(run_context *rc, defhandle *module, uint8_t mark);

// Locks the definition tables in row share mode on the run's connection before changes:
// kind 0 every table, 1 to 23 one kind's table, 100 to 103 one side table. 1 locked, 0
// failed (message 1055 with the database's error text).
int32_t defdb_lock_tables(run_context *rc, int32_t kind);
// Takes the NOWAIT row lock of the module's tool_module row on the run's connection (a
// upi_logon_area in run_context::database): 1 locked or nothing to lock (lock flag 0), 0
// refused (message 1096 when another session holds it, 1058 for any other failure).
int32_t defdb_lock_module_version(run_context *rc, uint32_t modid, int32_t module_type, int32_t lock);
// Deletes every definition row of a database module (its TOOL_MODULE row too when asked)
// and commits; 1 done, 0 failed (message 1052, rolled back).
int32_t defdb_delete_module_rows(run_context *rc, const char *owner, uint32_t modid, int32_t delete_module_row);
// Deletes a database module's rows of one side table (DEFDB_BODY_LOCATION, DEFDB_ACCESS,
// DEFDB_LISTS; any other code TOOL_LIBRARY) under that table's lock, without committing;
// 1 done, 0 failed (message 1055 for the lock, 1052 for the delete; rolled back).
int32_t defdb_delete_module_rows_of(run_context *rc, const char *owner, uint32_t modid, int32_t table_code);
// Makes a module a new one wherever it is saved next: a database module loses its store
// kind, module id, owner and location; every module's objects lose their marks and its
// detached objects go (defmod_reset_marks).
void defmod_forget_db_source(run_context *rc, defhandle *module);
// Takes every module of that id out of the list of open database modules (from the last),
// so that a deleted module is neither locked again nor saved back.
void defdb_prune_save_list(run_context *rc, uint32_t modid, ca_list *modules);
// Reads the product profile's page limit of the user into run_context::page_limit (-1 when
// no row applies): 1 done, 0 when no limit could be determined.
int32_t dbx_check_product_profile(run_context *rc, const char *user);

// Finds a text file along the run's search path and reads all of it into a new handle
// (NUL-terminated; *length the byte count): 0, 108 not found, or 1061 unreadable (argument
// 0 the name).
int32_t deffile_read_text(run_context *rc, const char *name, defhandle **text, uint32_t *length);
// The text of an external query source found along the run's search path: a query module
// in the database (its query's text) or a file. A text longer than 65,534 bytes is cut
// there, on a character, with message 530. Null with message 1062 when it is not found, 101
// when the file cannot be opened.
defhandle *deffile_read_external_source(run_context *rc, const char *name);

// Text definition files: the module's rows as the record store's script text, written
// through a temporary record store (the long values) in `temp_dir`. 1 written, 0 failed
// (message 1051). `keep_module_ids`: the module keeps its long-value ids (a copy for a run).
int32_t defmod_write_text_file(run_context *rc, ut_context *ctx, defhandle *module, const char *path,
                               const char *temp_dir, int32_t keep_module_ids = 0);
// Runs a store script file against a record store: the store named (opened for writing and
// closed again) or, without a name, the open store given. 1 done; 0 with the store's
// status as the pending error (store kind) otherwise.
int32_t deffile_run_store_script(run_context *rc, const char *script, const char *store_name, ros_store *open_store);
struct rtm_definition;
// A temporary page-file record store in a directory, removed with the object; one lent by
// a text definition cache stays the cache's.
// The name start of the definition's temporary folders in the folder (the temporary folder
// when null): "quendal-def.<pid>.". Folders of killed runs there are removed first, and a
// stopping signal removes this run's.
std::string deftemp_stem(const char *dir);
struct deftemp_store {
    ut_context *ctx = nullptr;
    // The temporary directory and the store's name in it. The store is a temporary page file
    // (rosFATTR_TEMPORARY): its name is never made on disk, so no one else can put a file or
    // link at it.
    std::string folder, path;
    ros_options options{};
    ros_store *st = nullptr;
    int32_t status = 0;
    // The cache's store this one stands for (ctx and st are its), held while it is read.
    std::shared_ptr<deftemp_store> lent;
    // A cache's store: the definition view a run read from its rows, or from the module a
    // binary file's first load made, before any run changed it; kept for the next run of the
    // unchanged file (the rows are not written once the file is imported or opened).
    std::shared_ptr<const rtm_definition> view;
    // A cache's store: the rows the first load from it decoded, for the later loads.
    std::shared_ptr<const defdb_kept_rows> rows;
    deftemp_store() = default;
    deftemp_store(const deftemp_store &) = delete;
    deftemp_store &operator=(const deftemp_store &) = delete;
    // Creates and opens the store; st stays null with the store's status on failure.
    void make(ut_context *c, const char *dir);
    ~deftemp_store();
};
// Text definition files imported once for the runs that share a toolkit: each file's
// temporary store stays open, keyed by the file's path, device, inode, size and modification
// time, so a later run loads the module from it again and a file changed since is imported
// afresh (run_context::text_definitions).
struct deftext_cache;
deftext_cache *deftext_cache_create();
void deftext_cache_destroy(deftext_cache *cache);
// Imports a text definition file into a temporary record store and loads the module from
// it; null on failure (message 1057 for a missing file). With `keep` the temporary store is
// made there and stays open, so a caller reads the definition tables from it again without
// a second import. Where the run has a text definition cache, the store is the cache's (lent
// to `keep`), and an unchanged file is not imported again.
defhandle *defmod_read_text_file(run_context *rc, ut_context *ctx, const char *path, const char *temp_dir,
                                 deftemp_store *keep = nullptr);
// Binary definition files kept open for the runs that share a toolkit, in the same cache and
// bounds as the text files and under the same identity: the store of the file at `path` as
// an earlier run of the unchanged file left it, or else the one `open` opens (kept from now
// on). Null when the run keeps no definitions or the file cannot be identified (the caller
// opens the file itself), or when `open` fails.
std::shared_ptr<deftemp_store> deffile_kept_binary_store(run_context *rc, ut_context *ctx, const std::string &path,
                                                         const std::function<ros_store *()> &open);
// Loads the module from a store the load context names; with `kept`, the cache's store it
// is, from the rows and object images the first load from it kept (which that load keeps).
defhandle *defdb_load_kept(run_context *rc, defdb_load_context *lc, deftemp_store *kept);

// The catalogue: GUQ2_MODULE rows (store memory) of the modules the user may open. Type mask
// bits 0x02 report, 0x04 query, 0x08 library (0 or 0x01: all); own_only keeps the connect
// user's modules. Sorted by type (report, query, library), then owner (own modules first),
// then name. Failures leave the list empty with message 1050 shown.
std::vector<void *> defmod_list_by_owner(run_context *rc, ut_context *ctx, ros_store *st, uint32_t type_mask,
                                         int32_t own_only);
void defdb_free_module_list(run_context *rc, ut_context *ctx, ros_store *st, std::vector<void *> &list);
// Returns each cursor record of the list to the run's store session, the last first, and
// destroys the list: none, which the caller stores back.
ca_list *defdb_close_cursors(run_context *rc, ca_list *cursors);
// The names of the current user's reports in the report catalogue table guq_report whose
// upper-case name is like the upper-case pattern (a bound value), read on the precompiler
// runtime's current connection: a list of run-memory names (null when there are none) with
// their count; null and a count of 0 when the catalogue cannot be read. A name cut to its
// room is passed over.
ca_list *defdb_catalogue_list_reports(run_context *rc, const char *pattern, int32_t *count);
// Frees the names of such a list, the last first, and the list.
void defdb_free_name_list(run_context *rc, ca_list *names);
// A key field that is null or 0 is not compared; the first entry matching any given field.
struct defmod_search_key {
    const char *name;
    uint16_t type;
    uint16_t generic;
    uint32_t modid;
};
const void *defmod_list_find_name(run_context *rc, const defmod_search_key &key, const std::vector<void *> &list);
uint32_t defdb_find_own_module_id(run_context *rc, ut_context *ctx, ros_store *st, const char *name,
                                  uint32_t type_mask);
// The run's store lookup (run_context::store_lookup): whether the definition store the run
// has open holds a module of that name of the connected user's; 0 without a store.
int32_t defdb_store_lookup(run_context *rc, const char *name, uint32_t type_mask);
// Finds a module by "[owner.]name" for `user` (both put in their stored case); on a find the
// name becomes the catalogue's MODNAME and the type mask its MODTYPE. 1 done, 0 failed.
int32_t defdb_lookup_module(run_context *rc, ut_context *ctx, ros_store *st, std::string &user, std::string &name,
                            uint32_t *modid, int32_t *found, int32_t *own, uint32_t *type_mask);

// Repairs of rows read from older versions of the tables (store table version v), made on
// the row before it becomes an object.
void defdb_repair_row(int32_t kind, const rosStrcD *bd, void *row, uint32_t v);
// The number-mask upgrade of old column input masks: outside double quotes 9 becomes N, B
// becomes K and S becomes 9; a Y is added when no sign character appears outside quotes.
std::string defdb_upgrade_number_mask(const char *mask);

// ---- Module lifecycle: opening from and saving to a store ------------------------------
// The run's definition store: run_context::store_context (ut_context) for every store and
// run_context::store (ros_store) for the database; run_context::database holds the row
// locks of the open database modules (run_context::database_modules).

// Opens a module of `module_type` from store kind 1 (database: name "[owner.]name" and
// module id), 2 (binary file, or a query's SQL file) or 3 (text file). Null with the
// pending error set on failure (1057 missing file, 110 unreadable, 103 close, 1096 locked).
// For a text file, `keep` (when given) keeps the store the file was imported into
// (defmod_read_text_file); for a binary file the run's definition cache kept open, it is
// lent that store (deftemp_store::lent, with ctx and st left null: the module, not the store,
// is what the run reads).
defhandle *defmod_open(run_context *rc, int32_t store_kind, const char *name, uint32_t modid, int32_t module_type,
                       deftemp_store *keep = nullptr);
// The module as it stands in memory written into a new temporary record store (in
// TARVEX25_TMP, else /tmp) through a text definition file, for a reader of the definition
// tables after the module was changed for a run. 1 done, 0 failed (reported).
int32_t defmod_write_temp_store(run_context *rc, defhandle *module, deftemp_store *out);
// The rows a save of a module into a new store would write, made in memory for a reader of
// the definition tables that wants the module as it stands without a store of it: each row a
// record of its table's descriptor, its texts and point blocks in `blocks`, its long-value
// columns numbering the values of `longs` from 1. A run reads the module it was given through
// these; the module keeps its own long-value ids.
struct defdb_memory_rows {
    struct row {
        int32_t code;          // the kind or side-table code the row was written under
        const rosStrcD *bd;
        void *record;
    };
    std::vector<row> rows;  // in the writer's order
    std::vector<std::vector<uint8_t>> longs;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    void *block(size_t bytes);
    // The long value of a row's id, or null when none has that id.
    const std::vector<uint8_t> *long_value(uint32_t id) const
    {
        return id && id <= longs.size() ? &longs[id - 1] : nullptr;
    }
};
// Fills `out` with the module's rows of the tables a run reads (the layout, its panel
// origins, the data model, the parameter form, every kind of object), as a save into a text
// definition file would write them; 1 done, 0 failed (reported).
int32_t defmod_memory_rows(run_context *rc, defhandle *module, defdb_memory_rows *out);
// Saves a module to a store under a name; non-zero on success. A failed save leaves the
// module where it was (name, id, owner, store and row lock). A library writes nothing and
// gives its former module id.
int32_t defmod_save(run_context *rc, defhandle *module, int32_t store_kind, const char *name);
// Writes a module to the store its record names; 1 written, 0 failed (reported).
int32_t defmod_write_store(run_context *rc, defhandle *module);
// Rolls back the definition-store session, which ends every row lock: the module leaves the
// run's list of database modules and the others lock their rows again. 1 done, 0 failed.
int32_t defdb_rollback_module(run_context *rc, defhandle *module);
int32_t defdb_relock_modules(run_context *rc);
// A query module read from its SQL file (one query holding the file's text); null and 1057
// when the file cannot be read.
defhandle *defmod_open_query_file(run_context *rc, const char *file_name);
// Writes the query module's SQL text to its file, replacing it whole; 0 and 102 on failure.
int32_t defmod_write_query_file(run_context *rc, defhandle *module);
