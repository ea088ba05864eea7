// Opening and closing a resource manager: the switch a transaction monitor takes, the open
// that logs on the login session, clones the completion session and registers the connection
// for two-phase commit, and the close that rolls back what is still suspended here and logs
// off.
//
// Entry points: xaosw xaoopen xaoclose.
#include <cstdio>
#include <cstring>

#include "xa_internal.h"

using namespace xa;

extern "C" {

// The switch gives a transaction monitor its entry points by position, so their order must match
// xa_switch_t. An open settles thread mode, process and thread state, takes a slot for the rmid,
// then parses the string, logs on, clones the completion session and registers the database link,
// each of these only if the one before gave XA_OK. The kOpen bit is set last, so a slot that
// carries it has passed them all. A failed open and an accepted close both end by releasing the
// connection and freeing the slot.
struct xa_switch_t xaosw = {
    "Quendal_XA", 0, 0, xaoopen, xaoclose, xaostart, xaoend, xaorollback, xaoprepare, xaocommit, xaorecover, xaoforget,
    xaocomplete,
};

int xaoopen(char *xa_info, int rmid, long flags) {
    // Only the thread mode is read at this point, because process_open needs it before there is a
    // slot to parse the whole string into.
    const int mode = xaogetmod(xa_info);
    if (mode == XAER_INVAL) return XAER_INVAL;
    int rc_trace = 0;
    if (process_open(mode, &rc_trace) != 0) {
        xaolog(nullptr, "xaoopen: XAER_RMERR; xaoprocinit failed, rc=%d", rc_trace);
        return XAER_RMERR;
    }
    // xaogetmod gives 1 for "Threads=t" and 0 for "Threads=f" or no such field. An open whose
    // value differs from threads_mode() is refused before a slot is taken.
    if (mode != threads_mode()) {
        xaolog(nullptr, "xaoopen: xaomode != local_mode, local_mode=%d, xaomode=%d", mode, threads_mode());
        return XAER_RMERR;
    }
    if (int r = xaothrdinit()) {
        xaolog(nullptr, "xaoopen: xaothrdinit returned rc=%d", r);
        return XAER_RMERR;
    }
    Slot *slots = nullptr;
    Shared *shared = nullptr;
    Context *context = nullptr;
    precomp_runtime *runtime = nullptr;
    // A null context counts as a failure even when the return code is 0, since xaopini is handed
    // the context below.
    if (int r = xaogtlptr(&slots, &shared, &context, &runtime); r != 0 || context == nullptr) {
        xaolog(nullptr, "xaoopen: xaogtlptr returned rc=%d", r);
        return XAER_RMERR;
    }
    if (shared->pid_length == 0) xaopini(context);
    if (flags != TMNOFLAGS) {
        xaolog(nullptr, "xaoopen: XAER_INVAL; invalid flag (%d).", static_cast<int>(flags));
        return XAER_INVAL;
    }
    Slot *slot = find_slot(slots, rmid);
    if (slot == nullptr) {
        // The slot whose index equals the rmid is preferred. If the rmid is negative, is kSlots or
        // more, or that slot is in use, the first slot without a login is taken instead, so an
        // index must not be assumed to equal its rmid.
        if (rmid >= 0 && rmid < kSlots && slots[rmid].login == nullptr) {
            slot = &slots[rmid];
        } else {
            for (int i = 0; i < kSlots && slot == nullptr; ++i)
                if (slots[i].login == nullptr) slot = &slots[i];
        }
        if (slot == nullptr) {
            xaolog(nullptr, "xaoopen: XAER_RMERR; more than %d rmids", kSlots);
            return XAER_RMERR;
        }
        xaormini(slot, shared);
        // A non-null login is what marks a slot as taken, both in the search above and in the name
        // check of xaopopni. The rmid must be set before xaopopni runs, which passes it to xaosdf.
        slot->login = &slot->login_storage;
        slot->rmid = rmid;
    }
    const int32_t dflags = shared->debug_flags;
    if (dflags & kTraceEntries) {
        char masked[256];
        masked_open_string(xa_info, masked, sizeof masked);
        xaolog(slot, "xaoopen: xa_info=%s,rmid=%d,flags=0x%x", masked, rmid, static_cast<unsigned>(flags));
    }
    // Opening an open rmid again succeeds without parsing the new string, so changed fields have
    // no effect until the rmid has been closed.
    if (slot->state & kOpen) {
        if (dflags & kTraceDetail) xaolog(slot, "xaoopen %d already opened.", rmid);
        return XA_OK;
    }
    int result = xaopopni(xa_info, slot, shared, slots);
    // Remembers that xaolgn succeeded, so that the cleanup below logs off only a session that was
    // really logged on.
    bool logged_on = false;
    if (result == XA_OK) {
        result = xaolgn(slot, shared, runtime);
        logged_on = result == XA_OK;
    }
    if (result == XA_OK) {
        // The flag is 1 only for a session cache of 0: "SesCacheSZ=0" gives 1, while the default
        // of 20 gives 0.
        int drop = slot->session_cache == 0 ? 1 : 0;
        if (int r = upiscl(&slot->lda, slot->login, slot->completion, 0, 0, &drop)) {
            xaolog(slot, "xaoopen: XAER_RMERR; upiscl rtn ZQN-%1d.", r);
            trace_error_text(slot);
            slot->current = nullptr;
            result = XAER_RMERR;
        } else {
            // Recorded at once, because a failure in the link registration below must still delete
            // this session.
            slot->state |= kCompletionMade;
            set_current(slot, slot->completion, runtime);
            if (shared->debug_flags & kTraceDetail) xaolog(slot, "xaoopen: upiscl completed");
        }
    }
    if (result == XA_OK) {
        char global[256];
        // With "DB=sales" the global name is "sales.QUENDAL.WORLD"; without a DB field it is
        // "NULL.QUENDAL.WORLD".
        std::snprintf(global, sizeof global, "%s%s", slot->database != nullptr ? slot->database : "NULL", ".QUENDAL.WORLD");
        if (int r = upi2lg(&slot->lda, "QUENDAL_XA_LINK", 15, global, static_cast<int>(std::strlen(global)))) {
            xaolog(slot, "xaoopen: XAER_RMERR; upi2lg rtn ZQN-%d", r);
            result = XAER_RMERR;
        } else {
            slot->state |= kOpen;
        }
    }
    // The shared flags are read again instead of using dflags, since xaopopni may have applied a
    // DbgFl field in between. The trace comes before the cleanup because it still uses the slot.
    if (shared->debug_flags & kTraceEntries) xaolog(slot, "xaoopen: return %d", result);
    if (result != XA_OK) {
        // Undoing runs backwards: completion session, login session, logoff, connection, and the
        // slot itself last, because each earlier step works through the slot. The state bits tell
        // which sessions exist.
        if (slot->state & kCompletionMade) delete_session(slot, slot->completion, false, runtime);
        if (slot->state & kLoginMade) delete_session(slot, slot->login, false, runtime);
        // A failed open leaves no logon behind: the connection it made is given up too.
        if (logged_on) {
            sqlfcn(runtime, &slot->lda, 1);
            upi_session_logoff(&slot->lda);
        }
        upi_release_connection(&slot->lda);
        slot->state = 0;
        if (slot->login != nullptr) free_slot(slot);
    }
    return result;
}

int xaoclose(char *xa_info, int rmid, long flags) {
    Slot *slots = nullptr;
    Shared *shared = nullptr;
    precomp_runtime *runtime = nullptr;
    if (int r = xaogtlptr(&slots, &shared, nullptr, &runtime)) {
        xaolog(nullptr, "xaoclose: xaogtlptr returned rc=%d", r);
        return XAER_RMERR;
    }
    Slot *slot = find_slot(slots, rmid);
    // Closing an rmid that has no slot counts as success, so a repeated close does no harm.
    if (slot == nullptr) return XA_OK;
    if (shared->debug_flags & kTraceEntries) {
        // The close string holds the open string's passwords as often as not: masked as there.
        char masked[256];
        masked_open_string(xa_info != nullptr ? xa_info : "", masked, sizeof masked);
        xaolog(slot, "xaoclose: xa_info=%s, rmid=%d, flags=0x%x", masked, rmid, static_cast<unsigned>(flags));
    }
    int result = XA_OK;
    if (flags == static_cast<long>(TMASYNC)) result = XAER_ASYNC;
    else if (flags != TMNOFLAGS) result = XAER_INVAL;
    else if (slot->state & kOpen) result = xaoclose_slot(xa_info, slot, shared, runtime, flags);
    if (shared->debug_flags & kTraceEntries) xaolog(slot, "xaoclose: rtn %d", result);
    // A close refused for its flags or for a live association keeps the slot, and the caller can
    // try again. After other results, errors from the database included, the slot is given up.
    if (result != XAER_PROTO && result != XAER_ASYNC && result != XAER_INVAL) {
        upi_release_connection(&slot->lda);
        slot->state = 0;
        free_slot(slot);
    }
    return result;
}

}  // extern "C"

namespace xa {

// The association test comes first so that a refused close changes nothing. The open string, the
// shared area and the flags are not used here.
int xaoclose_slot(const char *, Slot *slot, Shared *, precomp_runtime *runtime, long) {
    if (slot->state & kAssociated) {
        xaolog(slot, "xaoclose: XAER_PROTO; RM still associated with tx.");
        return XAER_PROTO;
    }
    // Branches suspended here without migration can only be rolled back here.
    while (slot->suspended.next != &slot->suspended) {
        // The list is circular and empty when its head points to itself. The cast relies on the
        // link standing at the very start of SuspendedBranch.
        auto *record = reinterpret_cast<SuspendedBranch *>(slot->suspended.next);
        // The XID is copied because it is still needed for the switch and the message after
        // xaofndsx has dealt with the record. The loop ends only if that call takes the record off
        // the list.
        XID xid = record->xid;
        xaofndsx(slot, &xid, true);
        int r = xaoswitch(&xid, slot->temporary, false, true, &slot->temporary_status, slot, nullptr, runtime);
        if (r == XAER_NOTA) continue;
        char text[kXidText];
        if (xaoxidtx(&xid, text, kXidText) != 0) std::strcpy(text, "?");
        xaolog(slot, "xaoclose: XID %s non-migratably suspended. Rollback.", text);
        // The deletion is repeated with true only when the first attempt reports an error.
        if (delete_session(slot, slot->temporary, false, runtime) != 0) delete_session(slot, slot->temporary, true, runtime);
    }
    int dropped = 1;
    // An error here is logged but does not alter the result, and the logoff still goes ahead.
    if (int r = upisdl(&slot->lda, slot->completion, slot->group_password, slot->group_length, 0, &dropped)) {
        xaolog(slot, "xaoclose: upisdl completion session rtn ZQN-%d", r);
        trace_error_text(slot);
    }
    int result = XA_OK;
    // The logoff needs the login session to be current, so the switch comes first. If it fails,
    // the login session is deleted instead and the error decides the result.
    if (int r = upissw(&slot->lda, slot->login)) {
        xaolog(slot, "xaoclose: %s; upissw to login_session rtn ZQN-%d", rm_name(r), r);
        trace_error_text(slot);
        delete_session(slot, slot->login, true, runtime);
        result = rm_code(r);
    } else {
        slot->current = slot->login;
        if (int rc = sqlfcn(runtime, &slot->lda, 1)) xaolog(nullptr, "xaoclose: ; sqlfcn rtn ZQN-%d", rc);
        if (int rc = upi_session_logoff(&slot->lda)) {
            xaolog(nullptr, "xaoclose: %s; upilof rtn ZQN-%d", rm_name(rc), rc);
            trace_error_text(slot);
            result = rm_code(rc);
        }
        slot->current = nullptr;
    }
    return result;
}

}  // namespace xa
