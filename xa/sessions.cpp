// The sessions of a resource manager: the logon that makes the login session, the return to
// the active session after a call borrowed the connection, the switch into a branch's
// session and the finishing of a branch's work, with the runtime told what became current.
//
// Entry points: xaolgn xaoswas xaoswitch xaodone, and the small helpers of xa_internal.h.
#include <cstring>

#include "xa_internal.h"

namespace xa {

namespace {

// Moves one database connection between the sessions of a slot and keeps slot->current in step
// with it. Null in current means that no session is known to be current, which makes later
// comparisons with login or active fail and so forces a new switch. xaolgn must come first, since
// it fills the lda that the others use; xaoswitch then attaches or detaches a branch's session,
// xaodone finishes its work and xaoswas returns to the active session. The precompiler runtime is
// told of session changes and drops, because it runs the program's SQL on the same connection.
unsigned address(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// Use this where the runtime must follow the switch; the slot, the connection and the runtime are
// all given the same session.
void set_current(Slot *slot, upi_session *session, precomp_runtime *runtime) {
    slot->current = session;
    upissw(&slot->lda, session);
    precomp_runtime_session(runtime, &slot->lda, session);
}

void session_dropped(Slot *, upi_session *session, precomp_runtime *runtime) { precomp_runtime_session_dropped(runtime, session); }

// A timeout of 0 in the slot stands for not set and gives 60.
int timeout_of(const Slot *slot) { return slot->session_timeout != 0 ? slot->session_timeout : 60; }

// Compares pointers only, so the session itself is not read and a foreign pointer is simply
// refused.
bool own_session(const Slot *slot, const upi_session *s) {
    return s == slot->login || s == slot->active || s == slot->completion || s == slot->temporary;
}

int delete_session(Slot *slot, upi_session *session, bool forced, precomp_runtime *runtime) {
    // Starts as 1, so the runtime is told of the drop unless upisdl answers 0.
    int dropped = 1;
    int r = upisdl(&slot->lda, session, slot->group_password, slot->group_length, forced ? 1 : 0, &dropped);
    if (dropped) session_dropped(slot, session, runtime);
    // The slot must not go on naming a session that was just handed over for deletion.
    if (slot->current == session) slot->current = nullptr;
    return r;
}

int xaolgn(Slot *slot, Shared *, precomp_runtime *runtime) {
    const int32_t flags = debug_flags();
    if (flags & kTraceInternal) xaolog(slot, "xaolgn: rmptr=0x%x", address(slot));
    // The logon area starts from zeros, so nothing of an earlier logon is carried into this one.
    std::memset(&slot->lda, 0, sizeof slot->lda);
    if (flags & kTraceInternal) xaolog(slot, "xaolgn: uid=%s", slot->user != nullptr ? slot->user : "");
    // Without a connect string the attach call is skipped and the session is created on the zeroed
    // logon area.
    if (slot->connect != nullptr) {
        if (int r = upiahs(&slot->lda, slot->connect, static_cast<int>(std::strlen(slot->connect)))) {
            xaolog(slot, "xaolgn: XAER_RMERR; upiahs failed. ZQN-%d.", r);
            trace_error_text(slot);
            return XAER_RMERR;
        }
    }
    // strlen needs a real string, so a missing user or password is passed as an empty one with
    // length 0.
    const char *user = slot->user != nullptr ? slot->user : "";
    const char *password = slot->password != nullptr ? slot->password : "";
    int r = upiscr(&slot->lda, slot->login, user, static_cast<int>(std::strlen(user)), password,
                   static_cast<int>(std::strlen(password)), slot->group_password, slot->group_length, 6, slot->session_cache);
    // A refused user or password is the caller's input error and gives XAER_INVAL; other failures
    // of the call count as resource manager errors.
    if (r == 1017) {
        xaolog(slot, "xaolgn: XAER_INVAL; logon denied.");
        return XAER_INVAL;
    }
    if (r != 0) {
        xaolog(slot, "xaolgn: XAER_RMERR; upiscr failed. ZQN-%d.", r);
        trace_error_text(slot);
        return XAER_RMERR;
    }
    slot->current = slot->login;
    slot->state |= kLoginMade;
    if (int rc = sqlxrc(runtime, &slot->lda, slot->database, slot->cursors)) {
        xaolog(slot, "xaolgn: XAER_RMERR; sqlxrc failed. ZQN-%d.", rc);
        // The session exists by now, so a runtime that can't take over the connection means
        // undoing the logon: log off first, then release the connection, then clear the mark and
        // the current session.
        upi_session_logoff(&slot->lda);
        upi_release_connection(&slot->lda);
        slot->state &= static_cast<uint16_t>(~kLoginMade);
        slot->current = nullptr;
        return XAER_RMERR;
    }
    if (flags & kTraceDetail) xaolog(slot, "xaolgn: sqlxrc completed");
    if (flags & kTraceInternal) xaolog(slot, "xaolgn: return XA_OK");
    return XA_OK;
}

// Precondition: the slot is associated with a branch, otherwise there is no active session to
// return to. xaorecover tests the same bit before calling.
int xaoswas(Slot *slot, precomp_runtime *runtime) {
    if ((slot->state & kAssociated) == 0) {
        xaolog(slot, "xaoswas : XAER_RMERR; ASSERT faile. xaorimst = %d", slot->state);
        return XAER_RMERR;
    }
    // With the active session already current, neither the database nor the runtime is called.
    if (slot->current == slot->active) return XA_OK;
    if (int r = upissw(&slot->lda, slot->active)) {
        xaolog(slot, "xaoswas : %s; upissw rtn ZQN-%d", rm_name(r), r);
        trace_error_text(slot);
        slot->current = nullptr;
        // The mark outlives this call, so the failed switch can still be seen in the slot's state.
        slot->state |= kSwitchFailed;
        return rm_code(r);
    }
    slot->current = slot->active;
    precomp_runtime_session(runtime, &slot->lda, slot->active);
    return XA_OK;
}

// Attaches the connection to a branch's session or detaches it. Success leaves the given session
// current after an attach and the login session after a detach; an unknown or refused branch also
// leaves the login session.
int xaoswitch(const XID *xid, upi_session *session, bool wait, bool attach, upi_branch_status *status, Slot *slot,
              Shared *, precomp_runtime *runtime) {
    const int32_t flags = debug_flags();
    if (flags & kTraceInternal) {
        char text[kXidText];
        // An XID that can't be formatted is traced as "?" and does not fail the switch.
        if (xaoxidtx(xid, text, kXidText) != 0) std::strcpy(text, "?");
        xaolog(slot, "xaoswitch: xid=%s, sesid=0x%x, waitflag=%d, rmptr=0x%x", text, address(session), wait ? 1 : 0, address(slot));
    }
    int result = XA_OK;
    if (!own_session(slot, session)) {
        xaolog(slot, "xaoswitch: XAER_RMERR; Assert sesid failed.");
        result = XAER_RMERR;
    } else {
        const upi_xid x = branch_xid(xid);
        int answer = 0;
        // Without wait the timeout passed is 0; with it, the slot's own value or 60.
        int r = upixaxs(&slot->lda, attach ? 3 : 4, &x, wait ? timeout_of(slot) : 0, slot->login, slot->group_password,
                        slot->group_length, session, status, &answer);
        if (r == UPI_NO_BRANCH) {
            if (flags & kTraceDetail) {
                xaolog(slot, "xaoswitch: XAER_NOTA; upixaxs rtn ZQN-%d.", r);
                trace_error_text(slot);
            }
            set_current(slot, slot->login, runtime);
            result = XAER_NOTA;
        } else if (r != 0) {
            xaolog(slot, "xaoswitch: %s; upixaxs rtn ZQN-%1d.", rm_name(r), r);
            trace_error_text(slot);
            // After other errors it is unknown where the connection stands, so slot and runtime
            // are both set to no session.
            slot->current = nullptr;
            precomp_runtime_session(runtime, &slot->lda, nullptr);
            result = rm_code(r);
        } else if (attach && answer != 0) {
            set_current(slot, slot->login, runtime);
            // The call itself worked but the branch was refused: 21 asks the caller to retry, 22
            // means no such branch, and other answers are mapped like error numbers. A detach does
            // not look at the answer.
            result = answer == 21 ? XA_RETRY : answer == 22 ? XAER_NOTA : rm_code(answer);
        } else {
            set_current(slot, attach ? session : slot->login, runtime);
            if (flags & kTraceDetail) xaolog(slot, "xaoswitch: upixaxs completed");
        }
    }
    if (flags & kTraceInternal) xaolog(slot, "xaoswitch: rtn %d", result);
    return result;
}

int xaodone(upi_session *session, int command, int desired, int *outcome, Slot *slot, Shared *, precomp_runtime *runtime) {
    const int32_t flags = debug_flags();
    if (flags & kTraceInternal)
        xaolog(slot, "xaodone: sesid=0x%x, command=%d, desired=%d, result=%d, rmptr=0x%x", address(session), command, desired,
               *outcome, address(slot));
    // Cleared before the call, so on success and failure alike a later call must switch to a
    // session before working.
    slot->current = nullptr;
    // Goes in as a request and comes back as the answer: without a session cache the session is to
    // be dropped.
    int dropped = slot->session_cache == 0 ? 1 : 0;
    int result;
    int r = upixado(&slot->lda, command, session, slot->group_password, slot->group_length, timeout_of(slot), outcome, &dropped);
    if (r != 0) {
        xaolog(slot, "xaodone: %s; upixado rtn ZQN-%d. command=%d", rm_name(r), r, command);
        trace_error_text(slot);
        // A session whose completion failed is not kept. The result comes from upixado, not from
        // this deletion.
        delete_session(slot, session, false, runtime);
        result = rm_code(r);
    } else {
        if (dropped) session_dropped(slot, session, runtime);
        precomp_runtime_session(runtime, &slot->lda, nullptr);
        if (flags & kTraceDetail) xaolog(slot, "xaodone: upixado in = %d, result = %d", command, *outcome);
        // The test against desired comes first: outcome 3 is XA_OK when 3 was desired, but
        // XA_RBROLLBACK when 2 was.
        if (*outcome == desired) result = XA_OK;
        else if (*outcome == 3) result = XA_RBROLLBACK;
        else if (*outcome == 4 && command == 4) result = XA_OK;
        else result = XAER_RMERR;
    }
    if (flags & kTraceInternal) xaolog(slot, "xaodone: rtn %d", result);
    return result;
}

}  // namespace xa
