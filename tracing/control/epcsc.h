// Collection control of the tracing library: scheduling a collection (its definition and
// data files), the registry sweep, deleting a collection's files, activation and
// cancellation, and the tracing switch of database sessions a collection names.
#pragma once

#include <stdint.h>

#include "epcbase.h"
#include "epcreg.h"

#ifdef __cplusplus
extern "C" {
#endif

// A scheduling request. The three lists end with a null entry; the restriction and
// registration-id lists may be null.
typedef struct epcscrequest {
    char col_name[255];
    char dat_name[257];
    int32_t job_id;
    const char *cdf_name;
    epccdf_ffacfil **facility_files;
    epccdf_prores **process_restrictions;
    epccdf_regid **regids;
    uint8_t resubmit;
    int32_t maxcdf_filesize;
} epcscrequest;

typedef struct epcsdcfrequest {
    int32_t unused;
    const char *col_name;
    const char *file_name;
} epcsdcfrequest;

typedef struct epcscactivation {
    int32_t job_id;
    int32_t duration;  // seconds
    epctdate start;
    const char *cdf_name;
    uint8_t resubmit;
} epcscactivation;

typedef struct epcsccancel {
    int32_t job_id;
    const char *col_name;
    const char *cdf_name;
} epcsccancel;

// What activation hands to the process and database steps.
typedef struct epcscstate {
    uint8_t record[EPC_COL_SIZE];
    sepcffile *definition;
    epccdf_prores *prores;         // the first process restriction, or null
    epccdf_regid *regids;          // in file order
    int32_t regid_count;
    int32_t database_regids;       // of kind 1
    epcfdf_eventflags *event_flags[5];
    char server_fdf[256];          // the database server facility's definition file, or empty
} epcscstate;

epcstatus *epcsc_sched_coll(epcscrequest *request);
epcstatus *epcsc_sweep(void);
epcstatus *epcsdcf_del_col_files(const epcsdcfrequest *request);
int32_t epcsc_list_files(const char *cdf_name, char **facility_files, char **restrictions, char **regids);
int32_t epcsc_free_files(char **facility_files, char **restrictions, char **regids);

epcstatus *epcsca_col_activate(epcscactivation *request);
epcstatus *epcsccc_cancel_collection(const epcsccancel *request);
epcstatus *epcsca_activate(epcscactivation *request, epcregcxt *collections, epcregcxt *processes,
                           epcregcxt *regids);
epcstatus *epcsca_read_cdf(sepcffile *definition, epcscactivation *request, const epctdate *start,
                           const epctdate *end, uint8_t *record, epcscstate *state);
sepcffile *epcsca_open_fdf(const epccdf_ffacfil *facility_file, epcscstate *state, uint8_t *record, int32_t index,
                           int32_t *running_size);
epcstatus *epcsca_attach(epcscstate *state, sepcffile *definition, epcregcxt *processes, epcregcxt *regids);
epcstatus *epcsccc_cancel(const epcsccancel *request, epcregcxt *collections, epcregcxt *processes,
                          epcregcxt *regids);
epcstatus *epcsccc_unflag(epcregcxt *processes, const uint8_t *record);
epcstatus *epcsccc_unflag_process(epcregcxt *processes, uint8_t *process, const uint8_t *record);
epcstatus *epcsccc_load_state(epcscstate **out, const uint8_t *record);
epcstatus *epcsc_close_registries(epcregcxt *collections, epcregcxt *processes, epcregcxt *regids);

// The database session switch: the trace-server account comes from VUR_TRACE_USER and the
// password from the file VUR_TRACE_PASSWORD_FILE names (mode 0600 or stricter).
// The cursor area of a switch run.
typedef struct epcsccursor {
    int cursor;
} epcsccursor;
struct upi_logon_area;
epcstatus *epcscdb_set_sessions(epcscstate *state, int32_t on);
epcstatus *epcscdb_start_col(struct upi_logon_area *lda, void *hda, epcsccursor *cda, const char *database);
epcstatus *epcscdb_list_sessions(struct upi_logon_area *lda, void *hda, epcsccursor *cda, int32_t *sids,
                                 int32_t *serials, int32_t *count);
epcstatus *epcscdb_set_session(struct upi_logon_area *lda, void *hda, epcsccursor *cda, int32_t sid, int32_t serial,
                               const char *cdf_name, const char *facility_file, int32_t on);
epcstatus *epcscdb_error(struct upi_logon_area *lda, int32_t code, const char *statement);

#ifdef __cplusplus
}
#endif
