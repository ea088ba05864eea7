// The database formatter of the tracing library: one collection's definition and data files
// become rows of the collection, process, registration and definition tables and of one table
// per traced event. Entries: epcfcdf_do_fmt, epcfcof_dwyrfmt and epcsmdf_do_fmt (exported);
// the passes and their helpers below are shared by the files of this folder and its tests.
#pragma once

#include <stdint.h>

#include "epcbase.h"

#ifdef __cplusplus
extern "C" {
#endif

struct upi_logon_area;

typedef int (*epcfc_progress_fn)(const char *stage, int32_t percentage);
typedef void (*epcfc_output_fn)(const char *text);

// The format request that epcsmdf_do_fmt hands on unchanged.
typedef struct epcsmfmtreq {
    int32_t reformat;
    int32_t commit_interval;
    const char *cdf_name;
    const char *connect;
    const char *password;
    const char *database;
} epcsmfmtreq;

epcstatus *epcfcdf_do_fmt(int32_t reformat, int32_t commit_interval, const char *cdf_name, const char *connect,
                          const char *password, const char *database, epcfc_progress_fn progress,
                          epcfc_output_fn output);
int32_t epcfcof_dwyrfmt(int32_t reformat, int32_t commit_interval, const char *cdf_name, const char *connect,
                        const char *password, const char *database, epcfc_progress_fn progress,
                        epcfc_output_fn output);
epcstatus *epcsmdf_do_fmt(const epcsmfmtreq *request);
// Makes the formatter's tables and sequence from the statements of a file (trace_tables.sql):
// 0, or the database's code with its text in message.
int32_t epcfc_create_tables(const char *connect, const char *password, const char *sql_path, char *message,
                            int32_t size);

// ---- The definition tree -------------------------------------------------------------------

struct epcfc_facility;
struct epcfc_item;

// A start-event record waiting for its end.
typedef struct epcfc_start_data {
    int32_t epid;
    sepcttime time;
    int32_t fac_num, eve_num, context_id;
    int32_t formatted;       // the record lay below the format mark
    uint8_t *record;         // owned
    int32_t length;
} epcfc_start_data;

typedef struct epcfc_start_handle {
    uint32_t key;
    int32_t epid;
    epcfc_start_data *data;
    struct epcfc_start_handle *prev, *next;
} epcfc_start_handle;

typedef struct epcfc_queued_end {
    uint8_t *record;         // owned
    int32_t length;
    struct epcfc_queued_end *next;
} epcfc_queued_end;

typedef struct epcfc_event_item {
    epcfdf_eite *eite;
    struct epcfc_facility *facility;
    struct epcfc_item *item;
    int32_t collected;
    uint8_t *values;         // rows per batch slots of slot_size bytes
    uint16_t *lengths;       // one per row
    int32_t slot_size;
    int32_t bind_width;
    int32_t bind_type;
    int32_t expanded;
    const uint8_t *in_place; // a value used where it lies in the record (no buffer)
    struct epcfc_event_item *next;
} epcfc_event_item;

typedef struct epcfc_item {
    epcfdf_item *item;
    epcfdf_fac *facility;
    struct epcfc_item *next;
} epcfc_item;

typedef struct epcfc_event {
    epcfdf_eve *eve;
    epcfdf_fac *facility;
    epcfc_event_item *items;
    epcfc_queued_end *ends, *ends_tail;
    epcfc_start_handle *starts;
    char *start_dates;       // 12 characters per row
    int32_t *start_nanos;
    char *end_dates;
    int32_t *end_nanos;
    int32_t *epids;
    int32_t rows_per_batch;
    int32_t rows_filled;
    char *insert_text;
    struct epcfc_event *next;
} epcfc_event;

typedef struct epcfc_facility {
    epcfdf_fac *fac;
    epcfc_event *events;
    epcfc_item *items;
    epcfdf_itemflags *item_flags;
    struct epcfc_facility *next;
    epcmsbhandle msb;
    int32_t msb_open;
} epcfc_facility;

typedef struct epcfc_tree {
    epccdf_col *col;
    epcfc_facility *facilities;
} epcfc_tree;

// The formatter's cursor data area: the return code of the last call at byte 12 and the
// rowid of the last insert (file number at 24, block at 28, row at 32).
enum { EPCFC_CDA_SIZE = 48, EPCFC_STMT_MAX = 1062, EPCFC_BATCH_BYTES = 32512 };

typedef struct epcfc_context {
    uint8_t *cda;
    struct upi_logon_area *lda;
    uint8_t *hda;
    int cursor;
    // The commits' own, so that the statement in hand on `cursor` (a batch's insert, whose
    // prepared form the next batch reuses) outlives every commit.
    int mark_cursor;
    char *cdf_name;
    char *schema;
    epcfc_tree *tree;
    int32_t item_offset;
    int32_t collection_id;
    int32_t commit_interval;
    int32_t since_commit;
    epcfc_progress_fn progress;
    epcfc_output_fn output;
    // How far each file's rows are in the database: the offset after the record in hand,
    // written with every commit into the collection's vur_format_mark row.
    uint32_t cdf_progress, dat_progress;
    int32_t reformat;
    int32_t in_data_pass;     // a commit first inserts every event's waiting rows
    int32_t committing;       // no commit inside a commit's own inserts
    int32_t final_phase;      // the unpaired rows: one transaction to the final commit
    uint32_t dat_mark;        // the data file's format mark: start-only rows exist below it
    uint32_t dat_done;        // rows of records below it are in the database
    uint32_t cdf_done;
    int32_t done_complete;    // the vur_format_mark row came from a final commit
    const char *dat_name;     // the data file, for the place of a record the pass refuses
    // The date digits of the last second bound (the collection's base plus a time's seconds,
    // one more when the fractions carry): the rows of a batch mostly share their second.
    int32_t dated;            // 1 once dated_digits hold dated_second's
    int64_t dated_second;
    char dated_digits[12];
} epcfc_context;

// Commits, with the progress of both files in the collection's vur_format_mark row (and,
// in the data pass, every waiting row inserted first); 0 or the database's code.
int32_t epcfc_commit(epcfc_context *ctx, int32_t complete);
// Reads the collection's vur_format_mark row: 1 when there is one.
int32_t epcfc_read_marks(epcfc_context *ctx, uint32_t *cdf_mark, uint32_t *dat_mark, int32_t *complete);

// ---- Driver, sign-on, statements --------------------------------------------------------

epcstatus *epcfcso_signon_quendal(const char *connect, const char *password, const char *database,
                                  epcfc_context *ctx);
epcstatus *epcfc_exec_stmt(const char *text, epcfc_context *ctx);
void epcfc_report_status(epcstatus *st, epcfc_context *ctx);
void epcfc_terminate(epcfc_context *ctx);
void epcfc_free_context(epcfc_context *ctx);
void epcfc_free_tree(epcfc_tree *tree);
void epcfc_print(epcfc_context *ctx, const char *line);

// A bind value of a statement run through epcfc_exec_stmt_binds.
typedef struct epcfc_bind {
    const void *value;
    int32_t length;
    int32_t type;
} epcfc_bind;
epcstatus *epcfc_exec_stmt_binds(const char *text, const epcfc_bind *binds, int32_t count, epcfc_context *ctx);
// Failure of a database call on the cursor: logs 350, then the codes of the step.
epcstatus *epcfc_db_error(epcfc_context *ctx, int32_t step, const char *text, int32_t rc);
// A plain database identifier: a letter, then letters, digits, '_', '$' or '#', at most 30.
int32_t epcfc_plain_identifier(const char *name);
// A statement naming an identifier that is not plain: logged as a parse failure, [309].
epcstatus *epcfc_refuse_names(epcfc_context *ctx, const char *text);
// Runs a query of one 32-bit column with binds: 1 found, 0 none, and *st on a failure.
int32_t epcfc_query_int(epcfc_context *ctx, const char *text, const epcfc_bind *binds, int32_t count,
                        int32_t *value, epcstatus **st);

// ---- Definition pass ---------------------------------------------------------------------

epcstatus *epcfmtcdf(sepcffile *cdf, epcfc_context *ctx, uint32_t format_mark, uint32_t size);
void epcfc_date_text(const epctdate *date, const char *mask, char *buffer, int32_t room, int32_t with_nano,
                     int32_t with_comma);
epcstatus *epcfc_seconds_fmt(const sepcttime *time, const char *mask, char *buffer, int32_t room,
                             int32_t with_nano, int32_t with_comma, epcfc_context *ctx);
epcstatus *epcfc_seconds_bind(const sepcttime *time, char *date_slot, int32_t *nano_slot, epcfc_context *ctx);
void epcfc_rowid_text(char *buffer, const uint8_t *cda);
epcstatus *epcfc_add_event(epcfc_event *event, epcfc_context *ctx);
epcstatus *epcfc_add_item(epcfc_item *item, epcfc_context *ctx);
epcstatus *epcfc_add_event_item(epcfc_event_item *eitem, epcfc_context *ctx);
// The new collection row; rowid (20 characters) gets its address, empty when the database
// gives none.
epcstatus *epcfc_insert_collection(epcfc_context *ctx, char *rowid);
// The context's collection id: of the row at rowid when one is given (not empty), else of
// the newest row of the collection's name and start time.
epcstatus *epcfc_select_collection_id(epcfc_context *ctx, const char *rowid);
epcstatus *epcfc_insert_process(const epccdf_process *process, char *rowid, epcfc_context *ctx);
epcstatus *epcfc_update_process_end(const epccdf_process_end *end, const char *rowid, epcfc_context *ctx);
epcstatus *epcfc_insert_registration(const epccdf_fac_regid *reg, epcfc_context *ctx);
epcfc_facility *epcfc_find_facility(epcfc_context *ctx, int32_t fac_num);
// A facility-definition record (FDF_FAC to FDF_EVE_POINT) into the tree; *kept says whether
// the tree now owns the record.
epcstatus *epcfc_tree_record(void *record, epcfc_context *ctx, int32_t *kept);

// ---- Definition rows and event tables ----------------------------------------------------

epcstatus *epcfc_insert_definitions(epcfc_context *ctx);
epcstatus *epcfc_facility_exists(epcfc_facility *fac, epcfc_context *ctx, int32_t *found);
epcstatus *epcfc_item_exists(epcfc_item *item, epcfc_context *ctx, int32_t *found);
epcstatus *epcfc_event_exists(epcfc_event *event, epcfc_context *ctx, int32_t *found);
epcstatus *epcfc_insert_facility(epcfc_facility *fac, epcfc_context *ctx);
epcstatus *epcfc_insert_item(epcfc_item *item, epcfc_context *ctx);
epcstatus *epcfc_insert_event(epcfc_event *event, epcfc_context *ctx);
epcstatus *epcfc_insert_event_item(epcfc_event_item *eitem, epcfc_event *event, epcfc_context *ctx);
epcstatus *epcfc_create_event_table(epcfc_event *event, epcfc_context *ctx);
// The event's table name (at most 30 characters) into buffer (31 bytes).
void epcfc_event_table_name(const epcfc_event *event, char *buffer);

// ---- Data pass and event rows ------------------------------------------------------------

epcstatus *epcfc_link_items(epcfc_context *ctx);
epcstatus *epcfmtdat(sepcffile *dat, epcfc_context *ctx, uint32_t format_mark, uint32_t size);
epcstatus *actonstart_data(const uint8_t *record, int32_t length, epcfc_context *ctx, int32_t formatted);
epcstatus *epcfc_end_event(uint8_t *record, int32_t length, epcfc_context *ctx, int32_t formatted);
epcstatus *epcfc_point_event(const uint8_t *record, int32_t length, epcfc_context *ctx);
epcstatus *epcfc_write_unmatched(epcfc_event *event, epcfc_context *ctx);
epcstatus *epcfc_add_start_handle(epcfc_event *event, int32_t epid, uint32_t key, epcfc_start_data *data,
                                  epcfc_context *ctx);
epcfc_start_data *epcfc_take_start_handle(epcfc_event *event, int32_t epid, uint32_t key);
epcstatus *epcfc_queue_end(epcfc_event *event, uint8_t *record, int32_t length, epcfc_context *ctx);
epcstatus *epcfc_get_item_value(epcfc_event_item *eitem, const uint8_t *record, int32_t length,
                                epcfc_context *ctx, int32_t row);
epcstatus *epcfc_insert_point_rows(epcfc_event *event, epcfc_context *ctx);
epcstatus *epcfc_insert_duration_rows(epcfc_event *event, epcfc_context *ctx);
epcstatus *epcfc_insert_single_row(epcfc_event *event, epcfc_event_item *items, const uint8_t *record,
                                   int32_t length, epcfc_context *ctx);
// The external type an event item's value is bound with.
int32_t epcfc_bind_type(const epcfc_event_item *eitem);

#ifdef __cplusplus
}
#endif
