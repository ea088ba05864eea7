// The state every XA call works on: the process state, the XA context (one per process, or
// one per thread), its eight resource-manager slots with their sessions, open-string fields,
// trace file, recovery scan and lists of locally suspended branches; and the helpers the
// entry points share (open_string.cpp, contexts.cpp, sessions.cpp).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "db.h"
#include "precomp.h"
#include "upi_sessions.h"
#include "xa.h"

namespace xa {

constexpr int kSlots = 8;
constexpr int kValueArea = 266;
constexpr int kTraceLine = 512;
constexpr int kXidText = 138;
constexpr int kRecoverRows = 100;
constexpr int kRecoverBuffer = 7040;
constexpr const char *kVersionText = "Version 7.3.3.0.0";
constexpr const char *kRmName = "Quendal_XA";

// Slot state flags.
enum : uint16_t {
    kOpen = 0x1, kAssociated = 0x2, kSwitchFailed = 0x4, kLoginMade = 0x8, kCompletionMade = 0x10,
};

// Debug flags of a context.
enum : int32_t { kTraceEntries = 0x1, kTraceInternal = 0x2, kTraceDetail = 0x4, kBanner = 0x8 };

// The links of a list: a head, or the first member of a record on the list.
struct ListHead {
    ListHead *next;
    ListHead *prev;
};

// A branch suspended without migration, on a slot's list.
struct SuspendedBranch {
    ListHead links;
    XID xid;
};

// Records come in blocks of twenty, kept until the context ends.
struct RecordBlock {
    RecordBlock *next;
    SuspendedBranch records[20];
};

struct Slot {
    int32_t rmid;
    upi_logon_area lda;   // the connection: the first argument of every database call
    upi_session *login;   // non-null exactly while the slot is in use
    upi_session login_storage;
    XID current_xid;
    upi_branch_status active_status;
    upi_session *active;
    upi_session active_storage;
    upi_session *completion;
    upi_session completion_storage;
    upi_branch_status temporary_status;
    upi_session *temporary;
    upi_session temporary_storage;
    upi_session *current;

    // Open-string fields: values copied one behind the other into the value area.
    char values[kValueArea];
    int32_t session_timeout;
    int32_t session_cache;
    const char *database;
    const char *connect;
    bool connect_cut;         // the Linvar field held a later "=": its value may be a password
    const char *user;
    const char *password;
    const char *group_password;
    int32_t group_length;
    int32_t cursors;
    const char *trace_directory;
    char group_setting[64];   // the configured group password when the string gives none

    char trace_name[256];
    int trace_fd;
    uint16_t state;

    // Recovery scan.
    uint16_t scan_state;
    uint16_t end_of_data;
    int32_t rows;
    int32_t next_row;
    int32_t fetched;   // rows the cursor delivered since it was executed
    int cursor;
    int32_t *format_buffer;
    unsigned char *gtrid_buffer;
    unsigned char *bqual_buffer;
    uint16_t format_lengths[kRecoverRows];
    uint16_t gtrid_lengths[kRecoverRows];
    uint16_t bqual_lengths[kRecoverRows];

    ListHead free_records;
    ListHead suspended;
    RecordBlock *blocks;
    int32_t suspended_count;
    int32_t suspended_high;
    int32_t failover;
    int failover_cursor;
};

struct Shared {
    int32_t pid_length;
    char pid[256];
    char trace_directory[257];
    uint16_t widths[3];   // described widths of the recovery query's columns
    uint8_t types[3];
    uint8_t described;
    int32_t debug_flags;
};

struct Context {
    Slot slots[kSlots];
    Shared shared;
    precomp_runtime *runtime;
};

// ---- Process state and contexts (contexts.cpp) ---------------------------------------------
int threads_mode();
// The calling thread's context: 0, or -1 (traced) when it cannot be had; all null when the
// process is not initialised yet.
int xaogtlptr(Slot **slots, Shared **shared, Context **context, precomp_runtime **runtime);
// Process initialisation under the process mutex (done once), thread and context
// initialisation, slot reset.
int process_open(int mode, int *rc_trace);
int xaoprocinit(int mode, int *rc_trace);
int xaothrdinit();
void xaopini(Context *context);
void xaormini(Slot *slot, Shared *shared);
Slot *find_slot(Slot *slots, int rmid);
int xaoadsx(Slot *slot, const XID *xid);
int xaofndsx(Slot *slot, const XID *xid, bool remove);
int xaoxidtx(const XID *xid, char *buffer, int length);
bool same_xid(const XID &a, const XID &b);
// The trace writer; lines with a null slot go to the trace file of the current folder.
void xaolog(Slot *slot, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The database's text of the last error of the slot's connection, on a line of its own.
void trace_error_text(Slot *slot);
int32_t debug_flags();
int xaosdf(int rmid, int32_t flags, Shared *shared, Slot *slots);
// The XID of a call as the branch calls of the database take it.
upi_xid branch_xid(const XID *xid);
// The common beginning of the branch entry points: the calling thread's context and the
// open slot of the rmid; XA_OK, or XAER_RMERR / XAER_PROTO traced under the entry's name.
int entry_slot(const char *name, int rmid, Slot *&slot, Shared *&shared, precomp_runtime *&runtime);
// Frees a slot: the trace file is closed and the login reference cleared.
void free_slot(Slot *slot);

// ---- Open string (open_string.cpp) -----------------------------------------------------------
const char *xaonxtfld(const char *at, char *name, int *name_capacity, char *value, int *value_capacity,
                      bool *truncated);
int xaogetmod(const char *info);
int xaopopni(const char *info, Slot *slot, Shared *shared, Slot *slots);
// The open string as traced: the passwords of ACC and GPwd replaced by asterisks.
void masked_open_string(const char *info, char *out, int size);

// ---- Sessions (sessions.cpp) -----------------------------------------------------------------
int xaolgn(Slot *slot, Shared *shared, precomp_runtime *runtime);
int xaoswas(Slot *slot, precomp_runtime *runtime);
int xaoswitch(const XID *xid, upi_session *session, bool wait, bool attach, upi_branch_status *status, Slot *slot,
              Shared *shared, precomp_runtime *runtime);
int xaodone(upi_session *session, int command, int desired, int *outcome, Slot *slot, Shared *shared,
            precomp_runtime *runtime);
// RMFAIL for a lost connection (3113, 3114), RMERR for any other error number.
inline int rm_code(int error) { return error == 3113 || error == 3114 ? XAER_RMFAIL : XAER_RMERR; }
inline const char *rm_name(int error) { return error == 3113 || error == 3114 ? "XAER_RMFAIL" : "XAER_RMERR"; }
// Makes the session current for the runtime too.
void set_current(Slot *slot, upi_session *session, precomp_runtime *runtime);
void session_dropped(Slot *slot, upi_session *session, precomp_runtime *runtime);
int timeout_of(const Slot *slot);
bool own_session(const Slot *slot, const upi_session *session);
// Deletes a session (not forced, in/out word 1) and tells the runtime when it was dropped.
int delete_session(Slot *slot, upi_session *session, bool forced, precomp_runtime *runtime);

// ---- Completion (completion.cpp), used by close ----------------------------------------------
int xaoclose_slot(const char *info, Slot *slot, Shared *shared, precomp_runtime *runtime, long flags);

}  // namespace xa
