// Sessions and distributed transaction branches on one server connection: what the XA
// interface asks of the database call interface. A connection is a logon area; sessions are
// made on it (each a logon of its own on the server) and the area is switched from one to
// another, so that every call of db.h on the area reaches the current session. A branch is
// the transaction of one session, known by its XID: started, detached, attached again (by
// this area or another one of the process), prepared, committed or rolled back. Prepared
// branches outlive the process as the server's pending entries, reached by their global id
// "formatID_base64(gtrid)_base64(bqual)". PostgreSQL only: a SQLite logon is refused (1010).
//
// Every call answers 0 or an error number, recorded in the area for upigem like any other.
// Numbers beside those of db.h: 21 the branch is attached elsewhere, 22 no such branch,
// 30 no session holds the branch, 150 the XID is in use.
#pragma once

#include <cstdint>

#include "db.h"

extern "C" {

// The 16 bytes of session handle storage a caller keeps; the interface fills them.
struct upi_session {
    void *record;
    uint64_t spare;
};
static_assert(sizeof(upi_session) == 16, "session handle storage is 16 bytes");

// An XID as the branch calls take it: format id, the two lengths, and where the global
// transaction id and the branch qualifier bytes are.
struct upi_xid {
    int32_t format_id;
    int32_t gtrid_length;
    int32_t bqual_length;
    const unsigned char *gtrid;
    const unsigned char *bqual;
};

// A branch's status word: flags (bit 0: suspended with migration) and how often it is
// suspended locally. It travels with the branch: start and switch hand it out, detach back.
struct upi_branch_status {
    uint16_t flags;
    uint16_t count;
};

// The status word as one 32-bit value (flags in the low half, count in the high half), as
// upisdt takes it and upixapr hands it out, and back.
inline uint32_t upi_status_word(upi_branch_status s) { return static_cast<uint32_t>(s.flags) | (static_cast<uint32_t>(s.count) << 16); }
inline upi_branch_status upi_status_of_word(uint32_t w) {
    return upi_branch_status{static_cast<uint16_t>(w & 0xFFFF), static_cast<uint16_t>(w >> 16)};
}

enum {
    UPI_BRANCH_BUSY = 21, UPI_NO_BRANCH = 22, UPI_NO_BRANCH_SESSION = 30, UPI_XID_IN_USE = 150,
    UPI_GLOBAL_ID_MAX = 189,
};

// The branch's global id on the server, NUL-terminated; its length, or -1 when the id does
// not fit (size at least UPI_GLOBAL_ID_MAX + 1 always does for a valid XID).
int upi_global_id(const upi_xid *xid, char *buffer, int size);

// Threads may make and switch sessions at once (mode 1); the interface always allows it.
int upipi(int mode);
// The server the sessions of the area log on to: a database part of a connect string
// ("pg:...", "postgresql://..."). Without it the sessions go to "pg:" (libpq's defaults).
int upiahs(upi_logon_area *lda, const char *connect, int length);
// Creates the area's login session (a logon with user and password) into session and makes
// it current. cache_size sessions of finished branches are kept for new ones (0: none).
int upiscr(upi_logon_area *lda, upi_session *session, const char *user, int user_length,
           const char *password, int password_length, const char *group_password,
           int group_length, int mode, int cache_size);
// A second session over the connection of from (no second logon); *drop set asks that the
// sessions of branches be dropped after use.
int upiscl(upi_logon_area *lda, const upi_session *from, upi_session *to, int flags,
           int spare, int *drop);
// Makes session the area's current session (null: none).
int upissw(upi_logon_area *lda, upi_session *session);
// Deletes a session: a branch it carries is rolled back. *dropped is set when the session's
// connection went away with it (a branch's session that is not kept for reuse).
int upisdl(upi_logon_area *lda, upi_session *session, const char *group_password,
           int group_length, int forced, int *dropped);
// Logs the login session off; the area has no current session afterwards.
int upi_session_logoff(upi_logon_area *lda);
// Releases everything the area's connection holds: sessions, kept sessions, the server.
int upi_release_connection(upi_logon_area *lda);
// Checks that the server can complete branches in two phases (1010 when it keeps no
// prepared transactions). The names are the link and global database names (unused).
int upi2lg(upi_logon_area *lda, const char *link, int link_length, const char *global_name,
           int global_length);

// Starts a branch: command 1 a new one (150 when the XID is in use), 2 joins or resumes one
// (30 when there is none, 21 when it stays attached elsewhere for timeout seconds). The
// branch's session goes into session, becomes current, and its status into *status.
int upixast(upi_logon_area *lda, int command, const upi_xid *xid, int timeout,
            upi_session *login, const char *group_password, int group_length,
            upi_session *session, upi_branch_status *status, int *drop);
// Attaches (mode 3) the branch's session into session, or only checks that the branch has
// a live session (mode 4). 22 when it has none; attached elsewhere past the timeout, the
// call succeeds with *answer 21 (nothing attached).
int upixaxs(upi_logon_area *lda, int mode, const upi_xid *xid, int timeout, upi_session *login,
            const char *group_password, int group_length, upi_session *session,
            upi_branch_status *status, int *answer);
// Detaches the current session (a branch's) from the area, handing its status word back as
// one 32-bit value (flags in the low half, count in the high half).
int upisdt(upi_logon_area *lda, int timeout, uint32_t status, int *drop);
// Finishes the work of a branch's session: command 3 rolls back (outcome 3), 4 commits in
// one phase (outcome 2, or 4 when the branch did nothing). The session is gone afterwards
// (*dropped set when its connection went with it).
int upixado(upi_logon_area *lda, int command, upi_session *session, const char *group_password,
            int group_length, int timeout, int *outcome, int *dropped);
// Switch and prepare in one call. *stage: 0 done, with *outcome 1 prepared, 3 rolled back,
// 4 nothing to prepare (session dropped); 1 no branch (*word 22); 3 attached elsewhere
// (*word 21); 4 not ended everywhere (*word the status as upisdt packs it).
int upixapr(upi_logon_area *lda, const upi_xid *xid, int timeout, upi_session *login,
            const char *group_password, int group_length, upi_session *session, int *stage,
            int *word, int *outcome, int *dropped);
// Switch and commit in one call: command 4 in one phase (outcome 2, or 4 when the branch did
// nothing), 2 a prepared branch (a live branch is not prepared: stage 3, error 21). Stages
// as for upixapr, the error number in *error.
int upixacm(upi_logon_area *lda, const upi_xid *xid, int timeout, upi_session *login,
            const char *group_password, int group_length, upi_session *session, int *stage,
            int *error, int command, upi_branch_status *status, int *outcome, int *dropped);
// A pending entry (a prepared branch) on the current session: mode 2 looks it up, 3 commits,
// 0 rolls back. *end_state: 0 none, 2 prepared, 3 committed, 4 heuristically rolled back,
// 5 heuristically committed, 6 mixed, 7 busy.
int upi2re(upi_logon_area *lda, int mode, const upi_xid *xid, int *end_state);
// Ends the handling of the entry upi2re looked at last: 7 done (a heuristic entry is
// forgotten), 8 left in place. *out_command echoes what was done.
int upi2en(upi_logon_area *lda, int command, int spare1, int spare2, int spare3, int *out_command);

// Process services that travel with the interface: the process id as text, the local date
// and time (year, month, day, hour, minute, second), the calling thread's id as text, and a
// path with "?" standing for the product home (QUENDAL_HOME, else the current folder).
int upi_process_id(char *buffer, int size);
int upi_date_time(int parts[6]);
int upi_thread_id(char *buffer, int size);
int upi_expand_home(const char *path, char *buffer, int size);

// Test hooks: the next calls of upi2re for this XID answer end_state (4 to 7) instead of
// asking the server, count times (-1: until upi2en ends the entry with 7); and the next
// call of the current time answers parts (null: the clock again).
void upi_inject_entry_state(const upi_xid *xid, int end_state, int count);
void upi_inject_date_time(const int *parts);

}
