// Associating a resource manager with a transaction branch and ending the association:
// xaostart starts, joins or resumes a branch by attaching its session as the active one;
// xaoend suspends it (here only, or with migration) or ends the work on it, also for a
// branch that is not the one associated.
//
// Entry points: xaostart xaoend.
#include <cstring>

#include "xa_internal.h"

using namespace xa;

namespace {

// Ties the thread's work to a transaction branch and unties it again. Both calls look up the open
// slot of the rmid, check the flags against the slot's state, then have the database attach or
// detach a session. xaostart sets kAssociated and copies the XID to current_xid; xaoend compares
// with that copy to tell the associated branch from another. Suspensions live in a status that
// attaching reads and detaching writes back: a count for local ones, flag bit 0 for a migratable
// one.
void xid_text(const XID *xid, char *text) {
    if (xaoxidtx(xid, text, kXidText) != 0) std::strcpy(text, "?");
}

// Keeps the low 32 bits of a pointer for the %x of a trace line: 0x7f0012345678 is printed as
// 0x12345678. The result must not be turned back into a pointer.
unsigned address(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }


}  // namespace

extern "C" {

int xaostart(XID *xid, int rmid, long flags) {
    Slot *slot;
    Shared *shared;
    precomp_runtime *runtime;
    if (int r = entry_slot("xaostart", rmid, slot, shared, runtime)) return r;
    const unsigned long f = static_cast<unsigned long>(flags);
    if (f & TMASYNC) {
        xaolog(slot, "xaostart: XAER_ASYNC; unsupported TMASYNC flag.");
        return XAER_ASYNC;
    }
    if (slot->state & kAssociated) {
        xaolog(slot, "xaostart: XAER_PROTO; thread already associated.");
        return XAER_PROTO;
    }
    if (f != TMNOFLAGS && (f & (TMJOIN | TMRESUME | TMNOWAIT)) == 0) {
        xaolog(slot, "xaostart: XAER_INVAL; invalid flags 0x%x", static_cast<unsigned>(f));
        return XAER_INVAL;
    }
    if ((f & TMJOIN) && (f & TMRESUME)) {
        xaolog(slot, "xaostart: XAER_INVAL; TMJOIN && TMRESUME set");
        return XAER_INVAL;
    }
    // A branch suspended here without TMMIGRATE has to come back through TMRESUME, so a join is
    // refused. The lookup passes false and leaves the record in place for that resume.
    if ((f & TMJOIN) && xaofndsx(slot, xid, false) == 0) {
        xaolog(slot, "xaostart: XAER_PROTO; TMJOIN but also non-migratably suspended.");
        return XAER_PROTO;
    }
    if (shared->debug_flags & kTraceEntries) {
        char text[kXidText];
        xid_text(xid, text);
        xaolog(slot, "xaostart:xid=%s, rmid=%d, flags=0x%x", text, rmid, static_cast<unsigned>(f));
        xaolog(slot, "\tfmt=%d, tln=%d, bln=%d, tid=0x%x, bid=0x%x", xid->formatID, xid->gtrid_length, xid->bqual_length,
               address(xid->data), address(xid->data + xid->gtrid_length));
    }
    const bool fresh = (f & (TMJOIN | TMRESUME)) == 0;
    // The conditional covers the whole || expression: a new branch or TMNOWAIT gives 0, and only a
    // join or resume that may wait gets the slot's timeout.
    const int timeout = fresh || (f & TMNOWAIT) ? 0 : timeout_of(slot);
    const upi_xid x = branch_xid(xid);
    int drop = slot->session_cache == 0 ? 1 : 0;
    int r = upixast(&slot->lda, fresh ? 1 : 2, &x, timeout, slot->login, slot->group_password, slot->group_length, slot->active,
                    &slot->active_status, &drop);
    if (r != 0) {
        int result;
        if (!fresh) {
            if (r == 30 || r == 151) {
                xaolog(slot, "xaostart: XAER_NOTA; RESUME|JOIN and can't find session");
                result = XAER_NOTA;
            } else if (r == 21) {
                result = (f & TMNOWAIT) ? XA_RETRY : XAER_RMERR;
            } else if (r == 22) {
                xaolog(slot, "xaostart: XAER_INVAL; RESUME|JOIN and can't switch session");
                result = XAER_INVAL;
            } else {
                xaolog(slot, "xaostart: upixast rtn %d", r);
                result = rm_code(r);
            }
        } else if (r == 150) {
            xaolog(slot, "xaostart: XAER_DUPID; new transaction using in-use transaction id");
            result = XAER_DUPID;
        } else {
            xaolog(slot, "xaostart: upixast rtn %d", r);
            result = r == 2079 ? XAER_PROTO : rm_code(r);
        }
        trace_error_text(slot);
        precomp_runtime_session(runtime, &slot->lda, nullptr);
        // The attach failed, so neither the slot nor the precompiler runtime may go on naming a
        // session. kAssociated is not set yet, so a later start is not refused as already
        // associated.
        slot->current = nullptr;
        return result;
    }
    if (shared->debug_flags & kTraceDetail) xaolog(slot, "xaostart: upixast completed");
    slot->current = slot->active;
    precomp_runtime_session(runtime, &slot->lda, slot->active);
    if (fresh) {
        slot->active_status = upi_branch_status{0, 0};
    } else if (f & TMRESUME) {
        // Finding the record also removes it, and the count has to fall with it: with two local
        // suspensions it goes from 2 to 1. The branch may be suspended elsewhere too, so one
        // resume must not clear the whole count.
        if (xaofndsx(slot, xid, true) == 0) {
            if (slot->active_status.count == 0) {
                xaolog(slot, "xaostart: XAER_RMERR; tx. locally suspended but count is wrong(%d).", slot->active_status.count);
                return XAER_RMERR;
            }
            --slot->active_status.count;
        } else if (slot->active_status.flags & 1) {
            // Only bit 0, the migratable suspension, is cleared; the changed status reaches the
            // database when the session is next detached.
            slot->active_status.flags &= static_cast<uint16_t>(~1u);
        } else {
            // Resumed what was never suspended: the session goes back as it was.
            int detach_drop = 1;
            int d = upisdt(&slot->lda, timeout_of(slot), upi_status_word(slot->active_status), &detach_drop);
            int result = XAER_PROTO;
            if (d != 0) {
                xaolog(slot, "xaostart: %s; upisdt rtn ZQN-%d", rm_name(d), d);
                trace_error_text(slot);
                result = rm_code(d);
            }
            slot->current = nullptr;
            precomp_runtime_session(runtime, &slot->lda, nullptr);
            return result;
        }
    }
    // Set after the last failing return, so no error path leaves the thread marked as associated.
    slot->state |= kAssociated;
    slot->current_xid.formatID = xid->formatID;
    slot->current_xid.gtrid_length = xid->gtrid_length;
    slot->current_xid.bqual_length = xid->bqual_length;
    // The slot needs its own copy, since the caller's XID may change before xaoend compares with
    // it.
    std::memcpy(slot->current_xid.data, xid->data, sizeof xid->data);
    if (shared->debug_flags & kTraceEntries) xaolog(slot, "xaostart: return XA_OK");
    return XA_OK;
}

// Checks the flags, chooses the session and status to detach, then detaches through one shared
// tail. The associated branch is already attached; another one is first attached through the
// temporary session.
int xaoend(XID *xid, int rmid, long flags) {
    Slot *slot;
    Shared *shared;
    precomp_runtime *runtime;
    if (int r = entry_slot("xaoend", rmid, slot, shared, runtime)) return r;
    const unsigned long f = static_cast<unsigned long>(flags);
    if (shared->debug_flags & kTraceEntries) {
        char text[kXidText];
        xid_text(xid, text);
        xaolog(slot, "xaoend: xid=%s, rmid=%d, flags=0x%x", text, rmid, static_cast<unsigned>(f));
    }
    if (f & TMASYNC) return XAER_ASYNC;
    // Exactly one of the three must be set: TMSUSPEND with TMFAIL gives 2 and is refused, as is a
    // word that gives 0.
    const int ends = ((f & TMSUSPEND) ? 1 : 0) + ((f & TMSUCCESS) ? 1 : 0) + ((f & TMFAIL) ? 1 : 0);
    if (ends == 0) {
        xaolog(slot, "xaoend: XAER_INVAL; SUSP|SUCC|FAIL is not set");
        return XAER_INVAL;
    }
    if (ends > 1) {
        xaolog(slot, "xaoend: XAER_INVAL: set more than one of SUSP,SUCC,FAIL");
        return XAER_INVAL;
    }
    if ((f & TMMIGRATE) && !(f & TMSUSPEND)) {
        xaolog(slot, "xaoend: XAER_INVAL: set TMMIGRATE without TMSUSPEND");
        return XAER_INVAL;
    }
    bool other_branch = false, unassociated = false, keep_error = false;
    upi_branch_status *status = &slot->active_status;
    int result = XA_OK;
    // Both conditions are needed: kAssociated says that a branch was started, current equal to
    // active that its session is still the one attached. If that session was lost meanwhile, the
    // call is handled as an end from outside the association.
    if ((slot->state & kAssociated) && slot->current == slot->active) {
        if (!same_xid(*xid, slot->current_xid)) {
            if (f != static_cast<unsigned long>(TMSUCCESS)) {
                xaolog(slot, "xaoend: XAER_PROTO: flag (0x%x) is not TMSUCCESS", static_cast<unsigned>(f));
                return XAER_PROTO;
            }
            other_branch = true;
        } else {
            if ((f & TMSUSPEND) && (f & TMMIGRATE)) {
                // Bit 0 can record one migratable suspension, not several, so a second is refused
                // while the first is open.
                if (slot->active_status.flags & 1) return XAER_PROTO;
                slot->active_status.flags |= 1;
            } else if (f & TMSUSPEND) {
                // The record goes in before the count rises and before kAssociated is cleared, so
                // a failed allocation leaves the association as it was.
                if (xaoadsx(slot, xid) != 0) {
                    xaolog(slot, "xaoend: XAER_RMERR; failed to insert xid into list of locally suspended tx.");
                    return XAER_RMERR;
                }
                ++slot->active_status.count;
            }
            slot->state &= static_cast<uint16_t>(~kAssociated);
        }
    } else {
        if (f != static_cast<unsigned long>(TMSUCCESS)) {
            xaolog(slot, "xaoend: XAER_PROTO: flag (0x%x) is not TMSUCCESS", static_cast<unsigned>(f));
            return XAER_PROTO;
        }
        unassociated = true;
    }
    if (other_branch || unassociated) {
        int r = xaoswitch(xid, slot->temporary, !(f & TMNOWAIT), true, &slot->temporary_status, slot, shared, runtime);
        if (r != XA_OK) {
            // A local record shows that the branch was suspended in this context. If its session
            // can no longer be reached, the work is reported as rolled back and the record is
            // dropped.
            if (xaofndsx(slot, xid, true) == 0) {
                result = XA_RBROLLBACK;
            } else {
                xaolog(slot, "xaoend: xaoswitch rtn %d.", r);
                result = r;
            }
            if (other_branch && xaoswas(slot, runtime) != XA_OK) xaolog(slot, "xaoend: failed to switch to active session.");
            if (shared->debug_flags & kTraceEntries) xaolog(slot, "xaoend: return %d", result);
            return result;
        }
        status = &slot->temporary_status;
        if (xaofndsx(slot, xid, true) == 0) {
            if (status->count == 0) {
                xaolog(slot, "xaoend: XAER_RMERR; locally suspended but count is wrong (%d).", status->count);
                result = XAER_RMERR;
            } else {
                --status->count;
            }
        } else if (status->flags & 1) {
            status->flags &= static_cast<uint16_t>(~1u);
        } else {
            xaolog(slot, "xaoend: XAER_PROTO; neither locally nor globally suspended.");
            result = XAER_PROTO;
        }
        // A protocol error does not stop the detach, since the session was attached above and must
        // be released. This flag keeps a successful detach from replacing the error with XA_OK.
        keep_error = result != XA_OK;
    }
    int detach_drop = 1;
    int d = upisdt(&slot->lda, timeout_of(slot), upi_status_word(*status), &detach_drop);
    if (d != 0) {
        xaolog(slot, "xaoend: XA_RBROLLBACK; upisdt rtn ZQN-%d.", d);
        trace_error_text(slot);
        session_dropped(slot, slot->current, runtime);
        upi_session *gone = slot->current;
        if (gone != nullptr && delete_session(slot, gone, false, runtime) != 0) {
            xaolog(slot, "xaoend: upisdl rtn ZQN-%d.", d);
            delete_session(slot, gone, true, runtime);
        }
        slot->current = nullptr;
        if (!other_branch && !unassociated) slot->state &= static_cast<uint16_t>(~kAssociated);
        // The local suspension recorded above did not reach the database, so its record is taken
        // out again; otherwise a later TMRESUME would find a branch reported here as rolled back.
        if ((f & TMSUSPEND) && !(status->flags & 1)) xaofndsx(slot, xid, true);
        result = XA_RBROLLBACK;
    } else {
        if (shared->debug_flags & kTraceDetail) xaolog(slot, "xaoend: upisdt completed");
        precomp_runtime_session(runtime, &slot->lda, nullptr);
        slot->current = nullptr;
        if (!keep_error) result = XA_OK;
    }
    if (other_branch && xaoswas(slot, runtime) != XA_OK) xaolog(slot, "xaoend: failed to switch to active session.");
    if (shared->debug_flags & kTraceEntries) xaolog(slot, "xaoend: return %d", result);
    return result;
}

}  // extern "C"
