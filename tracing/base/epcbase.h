// The tracing library's base layer: status lists and the per-thread record, the operating-
// system layer (sepc*), the record format of collection and facility definition files and
// the VERSION record, facility definitions, the error log, message files and time
// arithmetic. Every entry is C-callable and reports failure by its result; no exception
// leaves the library.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "core.h"
#include "core_context.h"
#include "langsupport.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Status lists and the per-thread record ----------------------------------------------

// Up to five message numbers, first failure first; 0 marks an empty place. Null is success.
typedef struct epcstatus {
    int32_t code[5];
} epcstatus;

// Adds a number to a list (a new one when st is null; the thread's fallback list, which
// already holds 15, when memory is short) and returns the list. A sixth number is dropped.
epcstatus *epcst_add(epcstatus *st, int32_t code);
// The first number of a list (0 for null).
int32_t epcst_first(const epcstatus *st);
// Frees a list unless it is the calling thread's fallback list.
void epcst_free(epcstatus *st);
// The first number of a list, which is freed.
int32_t epcst_take(epcstatus *st);

// An open message file of a facility, with the language it was opened in.
typedef struct epcmsbhandle {
    ls_msgfile *file;
    int32_t status;             // 0 once a route opened the file
    void *env;                  // language environment (ls_env_size bytes)
    ls_handle language;
    core_context error_context; // bound to the language, with a callback that does nothing
} epcmsbhandle;

typedef struct trcglobal_rec {
    core_context *core;         // the core library's process context (epclpinit)
    core_lsf *lsf;              // the "lsf" formatting context (epclsfinit)
    int32_t disabled;           // VUR_DISABLED was "TRUE" at a vur_init
    void *process_trace_context; // the runtime context of this thread
    int32_t fallback[5];        // first place 15
    epcstatus *fallback_status;
    FILE *error_log;
    void *report_state;
    epcmsbhandle msb;
    int32_t msb_open;
    int32_t page_size;
    void *logged_texts;         // the error log's last line of each message number, filled
} trcglobal_rec;

// The calling thread's record, made on first use; the invalid value (all ones) when none can
// be had.
trcglobal_rec *trcglobal(void);
epcstatus *trcglobal_ssepcgmstatus(void);
// Frees the calling thread's record: 0 when it had none, else non-zero.
int ss_trc_thread_detach(void);
// What a thread that still traces runs when it ends (the runtime's exit handling).
void epc_on_thread_end(void (*hook)(void));
typedef void (*epcmhook)(int32_t number, void *mapping);
void *ssepcminit(epcmhook callback, void *value);
// The hook and its value, for the registry mapping.
epcmhook epcm_hook(void);
void epclpinit(void);
int32_t epclsfinit(void);
void epcminit(void);
void epclderrf(void);

extern int32_t epcglmetactx[3];
extern epcstatus *epcgmstatus;
// The registration data handed to the core library: one component, "lsf", and the
// library's name.
typedef struct epclpm_component {
    const char *name;
    core_lsf *(*entry)(void);
} epclpm_component;
typedef struct epclpm_library {
    const char *name;
} epclpm_library;
extern const epclpm_component slpmprodstab[1];
extern const epclpm_library sslpmexedesc;

// ---- Operating-system layer --------------------------------------------------------------

// An open file; the mappings and byte-range locks taken on it go with it when it closes.
typedef struct sepcffile {
    int fd;
    void *mappings;  // views of this file kept until it closes
    void *locks;     // byte ranges this handle holds locked
    void *ahead;     // bytes read ahead of the reader, kept until a seek, write or close
} sepcffile;

typedef struct sepcttime {
    int32_t seconds;
    int32_t millis;
} sepcttime;

typedef struct epcdate {
    int16_t year;
    uint8_t month, day, hour, minute, second;
} epcdate;

sepcffile *sepcffopen(const char *name, const char *mode);
void sepcffdopen(void);
int sepcffclose(sepcffile *file);
int sepcffseek(sepcffile *file, int32_t distance, int origin);
int sepcffflush(sepcffile *file);
int sepcffread(void *buffer, size_t size, size_t count, sepcffile *file);
int sepcffwrite(const void *buffer, size_t size, size_t count, sepcffile *file);
int sepcffhandle(sepcffile *file);
int32_t sepcfftell(sepcffile *file);
int32_t sepcffsize(int handle);
int32_t epciooffset(sepcffile *file);
int32_t epcfsize(sepcffile *first, sepcffile *second);
// The end-of-data value of epcfread_block and the record readers.
#define EPC_END ((void *)~(uintptr_t)0)
void *epcfread_block(void *buffer, sepcffile *file, size_t count);
int32_t epcfappend(sepcffile *destination, sepcffile *source);

int sepcfopen(const char *name, int flags, int mode);
int sepcfclose(int fd);
long sepcfwrite(int fd, const void *bytes, size_t length);
int sepcfcommit(int fd);
int sepcfunlink(const char *name);
int sepcfrename(const char *old_name, const char *new_name);
// Owner read and write (0600); with VUR_GROUP naming a group, also that group (0660).
int sepcfchmodrw(const char *name);
int epciocreate(const char *name, int kind, int32_t slots, int32_t slot_size, int32_t first, int32_t second);
// Locks (lock 1) or unlocks (lock 0) [offset, offset + length) without waiting: 0, or the
// system's error code. A range this handle already holds is not granted again.
int sepcfflock(sepcffile *file, int lock, int32_t offset, int32_t length);

epcstatus *sepcfadmin_dir(char **out);
epcstatus *sepcfhome_dir(char **out);
epcstatus *sepcfhome_path(char **out, const char *tail);
epcstatus *sepcfget_admin_path(char **out, const char *variable, const char *name, int trailing);

int32_t sepcoget_pid(void);
int32_t sepcoget_nodename(char *buffer, size_t size);
int32_t sepcoget_sysinfo(char computer[17], char *os_text, size_t os_size);
void sepcoget_username(char field[8]);
epcstatus *sepct_seconds(sepcttime *out);
epcstatus *sepct_resolution(int32_t *units);
epcstatus *sepct_epoch_date(epcdate *out);
sepcttime *sepct_copy(sepcttime *destination, const sepcttime *source);
int sepct_sleep(int32_t seconds);

// ---- Collection and facility definition records -----------------------------------------

enum {
    EPC_VERSION = 0, CDF_COL = 1, CDF_FFACFIL = 2, CDF_PRORES = 3, CDF_REGID = 4,
    CDF_EVENTFLAGS = 5, CDF_PROCESS = 6, CDF_FAC_REGID = 7, FDF_FAC = 8, FDF_EVENTFLAGS = 9,
    FDF_ITEMFLAGS = 10, FDF_EVE = 11, FDF_ITEM = 12, FDF_EITE_POINT = 13, FDF_EITE_START = 14,
    FDF_EITE_END = 15, FDF_EVE_POINT = 16, CDF_PROCESS_END = 17, FDF_FAC_NEW = 18,
    FDF_EVE_NEW = 21, FDF_ITEM_NEW = 22, FDF_EVE_POINT_NEW = 26,
};
#define EPC_ENDIAN_VAL 0x00004321
#define EPC_VUR_VERSION "V7.3.3.0"
#define EPC_OLD_FORMAT "[Old format]"

typedef struct epccdf_version {
    int32_t type, endian_val, file_version;
    char vur_version[11];
    char created_by[8];
    int32_t format_mark;
} epccdf_version;

typedef struct epccdf_col {
    int32_t type, col_status;
    char col_name[255];
    char path[256];
    epcdate ns_time;
    int32_t ns_fraction;
    epcdate e_time;
    int32_t e_fraction;
    epcdate base_time;
    int32_t base_fraction;
    int32_t units;
    char sched_by[8];
    int32_t job_id, resubmit, maxcdf_filesize;
} epccdf_col;

typedef struct epccdf_ffacfil {
    int32_t type;
    char fac_file[256];
} epccdf_ffacfil;

typedef struct epccdf_prores {
    int32_t type;
    char proc_res[8];
} epccdf_prores;

typedef struct epccdf_regid {
    int32_t type, kind, vendor, cf_num, cf_val, facnum;
    char regid[256];
} epccdf_regid;

typedef struct epccdf_process {
    int32_t type, epid, seconds, millis;
    char username[8];
    char computer[32];
    char os_ver[32];
    char nodename[64];
} epccdf_process;

typedef struct epccdf_fac_regid {
    int32_t type, epid, seconds, millis, vendor, fac_num, cfnum, cf_val;
    char regid[256];
    char fac_ver[11];
} epccdf_fac_regid;

typedef struct epcfdf_fac {
    int32_t type, vendor, fac_num;
    char fac_name[20];
    char fac_ver[11];
    char class_name[20];
    char msbProductName[256];
    char msbFacilityCode[4];
    char comment[256];
} epcfdf_fac;

typedef struct epcfdf_eventflags {
    int32_t type, fac_num, n;
    int32_t eventflag[257];
} epcfdf_eventflags;

typedef struct epcfdf_itemflag {
    int32_t resource_mask;
    int32_t cf_mask;
    uint8_t fac_items;
} epcfdf_itemflag;

typedef struct epcfdf_itemflags {
    int32_t type, fac_num;
    epcfdf_itemflag entry[257];
} epcfdf_itemflags;

typedef struct epcfdf_eve {
    int32_t type, fac_num, eve_num;
    char eve_name[16];
    char event_header[16];
    char table_name[30];
    char comment[256];
} epcfdf_eve;

typedef struct epcfdf_item {
    int32_t type, fac_num, ite_num, ite_type, ite_usage;
    char ite_name[16];
    char ite_header[16];
    int32_t ite_width, ite_size, ite_char;
    char comment[256];
} epcfdf_item;

typedef struct epcfdf_eite {
    int32_t type, fac_num, eve_num, ite_num, ite_position;
} epcfdf_eite;

typedef struct epccdf_process_end {
    int32_t type, epid, seconds, millis;
} epccdf_process_end;

int32_t epccdfopen(const char *name, sepcffile **out);
// A new in-memory record (freed with core_free); EPC_END at end of file; null when the type
// is not a record type, memory is short or the body is short.
void *epccdfread(sepcffile *file);
int32_t epccdfwrite(const void *record, sepcffile *file);
// The stored length of a record type (0 for a type that is not one).
int32_t epccdf_file_length(int32_t file_type);
// Writes a record's file form into out: its length, 0 when it cannot be written or out is short.
int32_t epccdf_encode(const void *record, uint8_t *out, size_t size);
// Reads a record from bytes instead of a file: the record or null; *used gets its length.
void *epccdf_decode(const uint8_t *bytes, size_t size, size_t *used);

// ---- VERSION records, data files, time ----------------------------------------------------

int32_t epcver_write(sepcffile *file, const epccdf_version *record);
epccdf_version *epcverread(sepcffile *file);
sepcffile *epcdcfopen(const char *name);
void *epcdcfread(sepcffile *file);
// The length of the record epcdcfread returned last on this thread (its buffer's size).
int32_t epcdcf_last_length(void);
typedef struct epcinterval {
    int32_t seconds;
    int32_t fraction;
} epcinterval;
typedef struct epctdate {
    epcdate date;
    int32_t fraction;
} epctdate;
int32_t epct_add_seconds(epctdate *out, const epctdate *base, const epcinterval *interval,
                         int32_t units, void *date_context);
int32_t epct_is_zero(const epcdate *date);
int32_t epcsm_init_server(void);
typedef struct epcsmpaths {
    int32_t unused;
    char *cdf_dir;
    char *fdf_dir;
    char *spare1;
    char *collector;
    char *formatter;
    char *spare2;
    int32_t version;
} epcsmpaths;
epcstatus *epcsm_get_paths(epcsmpaths *paths);
int32_t epcsm_free_paths(epcsmpaths *paths);

// ---- Facility definitions -----------------------------------------------------------------

typedef struct epcsfevent {
    epcfdf_eve *event;
    epcfdf_eite **first;   // type 13 or 14 links, null-ended
    epcfdf_eite **second;  // type 15 links, null-ended
    int32_t first_capacity, second_capacity;
} epcsfevent;

typedef struct epcsffacinfo {
    epcfdf_fac *facility;
    const char *file_name;
    epcfdf_eventflags *event_flags;
    epcfdf_itemflags *item_flags;
    int32_t item_count;
    int32_t event_count;
    epcfdf_item **items;
    epcsfevent **events;
    int32_t items_capacity, events_capacity;
} epcsffacinfo;

int32_t epcfdfopen(const char *name, sepcffile **out);
void *epcfdfread(sepcffile *file);
int32_t epcfdfdump(const char *name);
epcstatus *epcsf_create_facility(epcsffacinfo *info);
int32_t epcsf_create_fdf(const char *name, sepcffile **out);
epcstatus *epcsfgf_get_fac_def(epcsffacinfo *info);
epcstatus *epcsfgf_grow_list(int32_t index, int32_t *capacity, size_t entry_size, int32_t maximum, void **list);
epcstatus *epcsfff_free_facinfo(epcsffacinfo *info);

// ---- Error log and messages --------------------------------------------------------------

int32_t epcerrlog(int32_t number, ...);
// A message as the calling thread's error log last wrote it, its arguments filled in; the
// message file's text when the log has not written that number.
const char *epcerrlog_text(int32_t number);
void epcerrlog_forget(trcglobal_rec *record);
int32_t vur__open_facility_msb(epcmsbhandle *handle, const char *product, const char *facility);
// Closes a message file a handle holds and ends its language environment.
void epcmsb_close(epcmsbhandle *handle);
char *vur__get_facmsg_msb(epcmsbhandle *handle, int32_t number, char *buffer, size_t size);
const char *epcmsb_get_msg(int32_t number);
char *epcmsb_copy_msg(int32_t number, char *buffer, size_t size);
int32_t vur__open_msb(int32_t ignored);
int32_t vur_parse_msb_buffer(epcmsbhandle *handle, const uint8_t *data, int32_t position, char **result,
                             int32_t length);
epcstatus *epcmsgout(int32_t number, const char *text);

#ifdef __cplusplus
}
#endif
