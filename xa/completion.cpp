// Completing a branch that is no longer associated: prepare, commit (two-phase or one-phase),
// rollback, forget and complete. A branch whose session still lives is reached by switching
// into it with the temporary session; one whose session is gone can only be the database's
// pending entry, completed through the completion session.
//
// Entry points: xaoprepare xaocommit xaorollback xaoforget xaocomplete.
#include <unistd.h>

#include <cstring>

#include "xa_internal.h"

using namespace xa;

namespace {

// Brings an ended branch to its outcome and maps the database's numbers to XA return codes. After
// begin has found the slot, prepare and commit hand the temporary session to one combined database
// call, while rollback attaches it first and then finishes it. When commit or rollback learns from
// XAER_NOTA that no session holds the branch, it turns to the pending entry; forget works on that
// entry alone, once a switch has shown that no session is left. These steps share the slot's
// current pointer, and finish gives a thread still associated with another branch its active
// session back.
unsigned address(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// Writes "?" when the XID has impossible lengths or its text would not fit, so tracing a bad XID
// does not fail the call. text must hold kXidText bytes.
void xid_text(const XID *xid, char *text) {
    if (xaoxidtx(xid, text, kXidText) != 0) std::strcpy(text, "?");
}

// The common beginning: the context, the open slot of the rmid, the traced arguments.
int begin(const char *name, XID *xid, int rmid, long flags, Slot *&slot, Shared *&shared, precomp_runtime *&runtime) {
    if (int r = entry_slot(name, rmid, slot, shared, runtime)) return r;
    if (shared->debug_flags & kTraceEntries) {
        char text[kXidText];
        xid_text(xid, text);
        xaolog(slot, "%s: xid=%s, rmid=%d, flags=0x%x", name, text, rmid, static_cast<unsigned>(flags));
    }
    return XA_OK;
}

// Each return after a successful begin passes through here. Completing a branch can move the
// connection to another session, and a thread that is still associated must get its active one
// back before its program runs more statements. A failed switch back is logged, and the outcome of
// the completion is returned unchanged.
int finish(const char *name, int result, Slot *slot, Shared *shared, precomp_runtime *runtime) {
    if (shared->debug_flags & kTraceEntries) xaolog(slot, "%s: rtn %d", name, result);
    if ((slot->state & kAssociated) && xaoswas(slot, runtime) != XA_OK) xaolog(slot, "%s: failed to switch to active session.", name);
    return result;
}

// Suspending or ending clears kAssociated, so a branch whose XID is still in current_xid no longer
// counts as current.
bool is_current_branch(const Slot *slot, const XID *xid) { return (slot->state & kAssociated) && same_xid(*xid, slot->current_xid); }

// Only 4, 5 and 6 are heuristic outcomes. Any other state that gets here gives XAER_RMERR, as when
// a rollback finds state 3, the one a commit takes for success.
int xaoho2hx(int state) {
    const int result = state == 4 ? XA_HEURRB : state == 5 ? XA_HEURCOM : state == 6 ? XA_HEURMIX : XAER_RMERR;
    return result;
}

int traced_ho2hx(int state, Slot *slot) {
    const bool t = debug_flags() & kTraceInternal;
    if (t) xaolog(slot, "xaoho2hx: state=%d", state);
    int r = xaoho2hx(state);
    if (t) xaolog(slot, "xaoho2hx: rtn %d.", r);
    return r;
}

// Commits (commit) or rolls back a pending entry, retrying while it is busy: xaorcmt and
// xaorabt.
int pending(bool commit, const XID *xid, Slot *slot) {
    const char *name = commit ? "xaorcmt" : "xaorabt";
    const int32_t flags = debug_flags();
    if (flags & kTraceInternal) {
        char text[kXidText];
        xid_text(xid, text);
        xaolog(slot, "%s: xid=%s, rmptr=0x%x", name, text, address(slot));
    }
    if ((slot->state & kCompletionMade) == 0) return XAER_RMERR;
    if (slot->current != slot->completion) {
        if (int r = upissw(&slot->lda, slot->completion)) {
            xaolog(slot, "%s: upissw rtn ZQN-%d", name, r);
            trace_error_text(slot);
            // After a failed switch no session can be assumed to be attached; null makes the next
            // call switch again instead of relying on the old pointer.
            slot->current = nullptr;
            if (flags & kTraceInternal) xaolog(slot, "%s: rtn %d.", name, rm_code(r));
            return rm_code(r);
        }
        slot->current = slot->completion;
    }
    const upi_xid x = branch_xid(xid);
    // State 7 means busy and is asked again after a second. A commit makes 2 tries and sleeps for
    // 1 second at most, a rollback makes 10 and sleeps for up to 9 seconds, and the calling thread
    // is blocked meanwhile.
    const int tries = commit ? 2 : 10;
    int state = 0;
    for (int i = 0; i < tries; ++i) {
        if (i > 0) sleep(1);
        if (int r = upi2re(&slot->lda, commit ? 3 : 0, &x, &state)) {
            xaolog(slot, "%s: %s; upi2re rtn ZQN-%1d.", name, rm_name(r), r);
            trace_error_text(slot);
            if (flags & kTraceInternal) xaolog(slot, "%s: rtn %d.", name, rm_code(r));
            return rm_code(r);
        }
        if (flags & kTraceDetail) xaolog(slot, "%s: upi2re completed; endstate=%d", name, state);
        if (state != 7) break;
    }
    // result goes back to the transaction manager, end_command to upi2en. The value 7 accompanies
    // the states that settle the request, 8 those that are heuristic, busy or unexpected.
    int result, end_command;
    if (commit) {
        // State 0 reads differently for the two requests: a commit has found nothing to commit and
        // answers XAER_NOTA, while for a rollback having nothing left to undo is success.
        if (state == 0) {
            result = XAER_NOTA;
            end_command = 7;
        } else if (state == 3) {
            result = XA_OK;
            end_command = 7;
        } else if (state == 7) {
            xaolog(slot, "xaorcmt: WARNING! About to return XA_RETRY");
            result = XA_RETRY;
            end_command = 8;
        } else {
            result = traced_ho2hx(state, slot);
            end_command = 8;
            xaolog(slot, "xaorcmt: failed to commit. xaoho2hx rtn %d.", result);
        }
    } else {
        if (state == 0) {
            result = XA_OK;
            end_command = 7;
        } else if (state == 7) {
            result = XA_RETRY;
            end_command = 8;
        } else {
            result = traced_ho2hx(state, slot);
            end_command = 8;
            xaolog(slot, "xaorabt: failed to rollback. xaoho2hx rtn %d.", result);
        }
    }
    if (!(commit && state == 7)) {
        int out = 0;
        if (int r = upi2en(&slot->lda, end_command, 0, 0, 0, &out)) {
            // The result of a commit is already decided by state, so a failing upi2en leaves only
            // a warning. For a rollback the failure replaces the result: XA_OK from state 0
            // becomes the code for r.
            if (commit) {
                xaolog(slot, "xaorcmt: WARNING!; upi2en rtn ZQN-%1d.", r);
                trace_error_text(slot);
            } else {
                xaolog(slot, "xaorabt: %s; upi2en rtn ZQN-%1d. outcmd = %d", rm_name(r), r, out);
                trace_error_text(slot);
                result = rm_code(r);
            }
        } else {
            if (flags & kTraceDetail) xaolog(slot, "%s: upi2en in=%d, result=%d", name, end_command, out);
            if (out != 7 && out != 8) xaolog(slot, "%s: WARNING! upi2en rtn outcmd = %d", name, out);
        }
    }
    if (flags & kTraceInternal) xaolog(slot, "%s: rtn %d.", name, result);
    return result;
}

int xaorcmt(const XID *xid, Slot *slot) { return pending(true, xid, slot); }
int xaorabt(const XID *xid, Slot *slot) { return pending(false, xid, slot); }

// The status a branch's session reported must show it ended everywhere. The database
// attaches nothing when it answers with the status, so there is nothing to detach.
int check_ended(const char *name, Slot *slot) {
    // Bit 0 marks a migratable suspension and count the local ones. With flags 0 and count 1 the
    // branch is still suspended somewhere, and completing it would cut off work that may yet be
    // resumed.
    const upi_branch_status s = slot->temporary_status;
    if ((s.flags & 1) == 0 && s.count == 0) return XA_OK;
    xaolog(slot, "%s: XAER_PROTO; session not ended in all instances(0x%x,%d).", name, s.flags, s.count);
    return XAER_PROTO;
}

// One database call attaches the branch, prepares it and detaches again. stage tells where it
// stopped: at 0 it ran through and outcome holds the answer, at 1 to 3 it met an error whose
// number is in word, and at 4 it answered with the branch's status, also in word.
int xaoswitchprep(const XID *xid, upi_session *session, Slot *slot, precomp_runtime *runtime) {
    const int32_t flags = debug_flags();
    if (flags & kTraceInternal) {
        char text[kXidText];
        xid_text(xid, text);
        xaolog(slot, "xaoswitchprep: xid=%s, sesid=0x%x, rmptr=0x%x", text, address(session), address(slot));
    }
    int result = XA_OK;
    if (!own_session(slot, session)) {
        xaolog(slot, "xaoswitchprep: XAER_RMERR; Assert sesid failed.");
        result = XAER_RMERR;
    } else {
        const upi_xid x = branch_xid(xid);
        // dropped goes in as 1 when the slot keeps no session cache. It is read again after the
        // call, where it tells whether the session is gone.
        int stage = 0, word = 0, outcome = 0, dropped = slot->session_cache == 0 ? 1 : 0;
        int r = upixapr(&slot->lda, &x, slot->session_timeout, slot->login, slot->group_password, slot->group_length, session, &stage,
                        &word, &outcome, &dropped);
        // word is decoded whatever the stage, but it is a status only at stage 4; at stages 1 to 3
        // the same word is read as an error number.
        slot->temporary_status = upi_status_of_word(static_cast<uint32_t>(word));
        if (r == 22) {
            if (flags & kTraceDetail) {
                xaolog(slot, "xaoswitchprep: XAER_NOTA; upixapr rtn ZQN-%d.", r);
                trace_error_text(slot);
            }
            set_current(slot, slot->login, runtime);
            result = XAER_NOTA;
        } else if (r == 2056) {
            xaolog(slot, "xaoswitchprep: XAER_PROTO; upixapr rtn ZQN-%d.", r);
            trace_error_text(slot);
            result = XAER_PROTO;
        } else if (r != 0) {
            xaolog(slot, "xaoswitchprep: %s; upixapr rtn ZQN-%d.", rm_name(r), r);
            trace_error_text(slot);
            precomp_runtime_session(runtime, &slot->lda, nullptr);
            slot->current = nullptr;
            result = rm_code(r);
        } else if (stage == 0) {
            if (outcome == 1) {
                result = XA_OK;
            } else if (outcome == 3) {
                result = XA_RBROLLBACK;
            } else if (outcome == 4) {
                // Outcome 4 means that the branch had nothing to commit: XA_RDONLY tells the
                // transaction manager to leave it out of the second phase.
                result = XA_RDONLY;
                if (flags & kTraceDetail) xaolog(slot, "xaoswitchprep: upisdl deleted session");
            } else {
                xaolog(slot, "xaoswitchprep: XAER_RMERR; upixapr rtn unexpected outcome %d", outcome);
                result = XA_RBPROTO;
            }
            if (outcome != 1 && dropped) session_dropped(slot, session, runtime);
            slot->current = nullptr;
            precomp_runtime_session(runtime, &slot->lda, nullptr);
        } else if (stage == 1 || stage == 2) {
            if (word == 22) {
                if (flags & kTraceDetail) {
                    xaolog(slot, "xaoswitchprep: XAER_NOTA; upixaxs rtn ZQN-%d.", word);
                    trace_error_text(slot);
                }
                set_current(slot, slot->login, runtime);
                result = XAER_NOTA;
            } else {
                xaolog(slot, "xaoswitchprep: %s; upixaxs rtn ZQN-%d.", rm_name(word), word);
                trace_error_text(slot);
                slot->current = nullptr;
                precomp_runtime_session(runtime, &slot->lda, nullptr);
                result = rm_code(word);
            }
        } else if (stage == 3) {
            set_current(slot, slot->login, runtime);
            result = word == 21 ? XAER_PROTO : word == 22 ? XAER_NOTA : rm_code(word);
        } else if (stage == 4) {
            result = check_ended("xaoswitchprep", slot);
            slot->current = nullptr;
            precomp_runtime_session(runtime, &slot->lda, nullptr);
        } else {
            xaolog(slot, "xaoswitchprep: unexpected app value- %d", stage);
            trace_error_text(slot);
            result = XAER_RMERR;
        }
    }
    if (flags & kTraceInternal) xaolog(slot, "xaoswitchprep: rtn %d", result);
    return result;
}

// Works like xaoswitchprep, but through upixacm and for both kinds of commit. command selects the
// kind, and desired is the outcome that counts as success. Errors have their own variable and the
// status goes straight to temporary_status, so no word needs decoding. Stage 5, which prepare does
// not have, is a further error after which the session is deleted.
int xaoswitchcom(const XID *xid, upi_session *session, bool wait, Slot *slot, int command, int desired, precomp_runtime *runtime) {
    const int32_t flags = debug_flags();
    if (flags & kTraceInternal) {
        char text[kXidText];
        xid_text(xid, text);
        xaolog(slot, "xaoswitchcom: xid=%s, sesid=0x%x, waitflag=%d, rmptr=0x%x", text, address(session), wait ? 1 : 0, address(slot));
    }
    int result = XA_OK;
    if (!own_session(slot, session)) {
        xaolog(slot, "xaoswitchcom: XAER_RMERR; Assert sesid failed.");
        result = XAER_RMERR;
    } else {
        const int timeout = wait ? timeout_of(slot) : 0;
        // Cleared before the call: the paths that name no session afterwards leave none as
        // current, and finish then puts the active one back where it is needed.
        slot->current = nullptr;
        const upi_xid x = branch_xid(xid);
        int stage = 0, error = 0, outcome = 0, dropped = slot->session_cache == 0 ? 1 : 0;
        int r = upixacm(&slot->lda, &x, timeout, slot->login, slot->group_password, slot->group_length, session, &stage, &error, command,
                        &slot->temporary_status, &outcome, &dropped);
        if (r != 0) {
            xaolog(slot, "xaoswitchcom: %s; upixacm rtn ZQN-%d. command=%d", rm_name(r), r, command);
            trace_error_text(slot);
            delete_session(slot, session, false, runtime);
            precomp_runtime_session(runtime, &slot->lda, nullptr);
            result = rm_code(r);
        } else if (stage == 0) {
            // A dropped session is reported through session_dropped. One that was kept stays alive
            // for later use, and only its cursors are let go.
            if (dropped) session_dropped(slot, session, runtime);
            else precomp_runtime_release_cursors(runtime, session);
            precomp_runtime_session(runtime, &slot->lda, nullptr);
            if (flags & kTraceDetail) xaolog(slot, "xaoswitchcom: upixacm in = %d, result = %d", command, outcome);
            // A two-phase commit passes command 2 and wants outcome 5; a one-phase commit passes 4
            // and wants 2. Outcome 4 is also success for command 4, as a one-phase branch may turn
            // out to have changed nothing; for command 2 it falls through to XAER_RMERR.
            if (outcome == desired) result = XA_OK;
            else if (outcome == 3) result = XA_RBROLLBACK;
            else if (outcome == 4 && command == 4) result = XA_OK;
            else result = XAER_RMERR;
        } else if (stage == 1 || stage == 2) {
            if (error == 22) {
                if (flags & kTraceDetail) {
                    xaolog(slot, "xaoswitchcom: XAER_NOTA; upixaxs rtn ZQN-%d.", error);
                    trace_error_text(slot);
                }
                set_current(slot, slot->login, runtime);
                result = XAER_NOTA;
            } else {
                xaolog(slot, "xaoswitchcom: %s; ksusus/upixaxs: %d, rtn ZQN-%d.", rm_name(error), stage, error);
                trace_error_text(slot);
                slot->current = nullptr;
                result = rm_code(error);
            }
        } else if (stage == 3) {
            set_current(slot, slot->login, runtime);
            // Errors 21 and 22 are taken out before the general mapping of rm_code. The XAER_NOTA
            // from 22 matters most: it sends xaocommit on to the pending entry.
            result = error == 21 ? XAER_PROTO : error == 22 ? XAER_NOTA : rm_code(error);
        } else if (stage == 4) {
            result = check_ended("xaoswitchcom", slot);
        } else if (stage == 5) {
            xaolog(slot, "xaoswitchcom: %s; opixado rtn ZQN-%d. command=%d", rm_name(error), error, command);
            trace_error_text(slot);
            delete_session(slot, session, false, runtime);
            slot->current = nullptr;
            result = rm_code(error);
        } else {
            xaolog(slot, "xaoswitchcom: unexpected app code %d", stage);
            result = XAER_RMERR;
        }
    }
    if (flags & kTraceInternal) xaolog(slot, "xaoswitchcom: rtn %d", result);
    return result;
}

// The comparison is exact: TMASYNC alone gives XAER_ASYNC, but TMASYNC together with TMNOWAIT is
// not equal to it and gives XAER_INVAL.
int simple_flags(long flags) {
    if (flags == static_cast<long>(TMASYNC)) return XAER_ASYNC;
    return flags != TMNOFLAGS ? XAER_INVAL : XA_OK;
}

}  // namespace

extern "C" {

int xaoprepare(XID *xid, int rmid, long flags) {
    Slot *slot;
    Shared *shared;
    precomp_runtime *runtime;
    if (int r = begin("xaoprepare", xid, rmid, flags, slot, shared, runtime)) return r;
    int result = simple_flags(flags);
    if (result == XA_OK && is_current_branch(slot, xid)) {
        xaolog(slot, "xaoprepare: XAER_PROTO; session not ended.");
        result = XAER_PROTO;
    } else if (result == XA_OK) {
        result = xaoswitchprep(xid, slot->temporary, slot, runtime);
        if (result != XA_OK) xaolog(slot, "xaoprepare: xaoswitchprep rtn %d.", result);
    }
    return finish("xaoprepare", result, slot, shared, runtime);
}

int xaocommit(XID *xid, int rmid, long flags) {
    Slot *slot;
    Shared *shared;
    precomp_runtime *runtime;
    if (int r = begin("xaocommit", xid, rmid, flags, slot, shared, runtime)) return r;
    const unsigned long f = static_cast<unsigned long>(flags);
    int command = 2, desired = 5, result = XA_OK;
    if ((f & TMASYNC) && (f & TMONEPHASE)) result = XAER_INVAL;
    else if (f & TMASYNC) result = XAER_ASYNC;
    else if (f & TMONEPHASE) {
        command = 4;
        desired = 2;
    }
    if (result == XA_OK && is_current_branch(slot, xid)) {
        xaolog(slot, "xaocommit: XAER_PROTO; session not ended.");
        result = XAER_PROTO;
    } else if (result == XA_OK) {
        result = xaoswitchcom(xid, slot->temporary, !(f & TMNOWAIT), slot, command, desired, runtime);
        // XAER_NOTA is not final here: a prepared branch can outlive its session, for instance
        // when the database was restarted, and then only its pending entry can be committed.
        if (result == XAER_NOTA) result = xaorcmt(xid, slot);
        else if (result != XA_OK) xaolog(slot, "xaocommit: xaoswitch rtn %d.", result);
    }
    return finish("xaocommit", result, slot, shared, runtime);
}

int xaorollback(XID *xid, int rmid, long flags) {
    Slot *slot;
    Shared *shared;
    precomp_runtime *runtime;
    if (int r = begin("xaorollback", xid, rmid, flags, slot, shared, runtime)) return r;
    int result = simple_flags(flags);
    if (result == XA_OK && is_current_branch(slot, xid)) {
        xaolog(slot, "xaorollback: XAER_PROTO; session not ended.");
        result = XAER_PROTO;
    } else if (result == XA_OK && xaofndsx(slot, xid, false) == 0) {
        xaolog(slot, "xaorollback: XAER_PROTO; TX locally suspended.");
        result = XAER_PROTO;
    } else if (result == XA_OK) {
        int r = xaoswitch(xid, slot->temporary, true, true, &slot->temporary_status, slot, shared, runtime);
        if (r == XAER_NOTA) {
            result = xaorabt(xid, slot);
        } else {
            precomp_runtime_release_cursors(runtime, slot->temporary);
            if (r == XA_OK) {
                int outcome = 0;
                // Unlike prepare and commit, rollback finishes the branch in a second call after
                // attaching it. Command 3 must yield outcome 3, the number that xaoswitchprep and
                // xaoswitchcom also read as rolled back.
                result = xaodone(slot->temporary, 3, 3, &outcome, slot, shared, runtime);
                if (result != XA_OK) xaolog(slot, "xaorollback: xaodone rtn %d.", result);
            } else if (r == XA_RETRY) {
                session_dropped(slot, slot->temporary, runtime);
                delete_session(slot, slot->temporary, true, runtime);
                result = XA_OK;
            } else {
                xaolog(slot, "xaorollback: xaoswitch rtn %d.", r);
                result = r;
            }
            if (slot->temporary_status.count > 0) xaofndsx(slot, xid, true);
        }
    }
    return finish("xaorollback", result, slot, shared, runtime);
}

int xaoforget(XID *xid, int rmid, long flags) {
    Slot *slot;
    Shared *shared;
    precomp_runtime *runtime;
    if (int r = begin("xaoforget", xid, rmid, flags, slot, shared, runtime)) return r;
    int result = simple_flags(flags);
    if (result != XA_OK) return finish("xaoforget", result, slot, shared, runtime);
    // The switch is made to see whether it fails. A branch that can still be attached has not been
    // completed heuristically, so there is nothing to forget and the answer is XAER_PROTO; only
    // XAER_NOTA leads on to the pending entry.
    int r = xaoswitch(xid, slot->temporary, true, false, &slot->temporary_status, slot, shared, runtime);
    if (r == XA_OK) return finish("xaoforget", XAER_PROTO, slot, shared, runtime);
    if (r != XAER_NOTA) {
        xaolog(slot, "xaoforget: xaoswitch rtn %d.", r);
        return finish("xaoforget", r, slot, shared, runtime);
    }
    if (slot->current != slot->completion) {
        if (int s = upissw(&slot->lda, slot->completion)) {
            xaolog(slot, "xaoforget: %s; upissw to completion_ses rtn ZQN-%d.", rm_name(s), s);
            trace_error_text(slot);
            slot->current = nullptr;
            precomp_runtime_session(runtime, &slot->lda, nullptr);
            return finish("xaoforget", rm_code(s), slot, shared, runtime);
        }
        slot->current = slot->completion;
    }
    const upi_xid x = branch_xid(xid);
    int state = 0, end_command = 8;
    if (int e = upi2re(&slot->lda, 2, &x, &state)) {
        if (shared->debug_flags & kTraceDetail) {
            xaolog(slot, "xaoforget: XAER_NOTA; upi2re rtn ZQN-%1d, ret_st=%d", e, state);
            trace_error_text(slot);
        }
        return finish("xaoforget", XAER_NOTA, slot, shared, runtime);
    }
    // States 4 to 6 are the heuristic ones of xaoho2hx, and only they may be forgotten: state 5
    // gives XA_OK and end command 7. State 2 gives XAER_PROTO, and it and the remaining states
    // keep command 8.
    if (state == 2) {
        result = XAER_PROTO;
    } else if (state >= 4 && state <= 6) {
        result = XA_OK;
        end_command = 7;
    } else {
        xaolog(slot, "xaoforget: XAER_RMERR; upi2re rtn with ret_st=%d", state);
        result = XAER_RMERR;
    }
    int out = 0;
    if (int e = upi2en(&slot->lda, end_command, 0, 0, 0, &out)) {
        xaolog(slot, "xaoforget: %s; upi2en rtn ZQN-%1d.", rm_name(e), e);
        trace_error_text(slot);
        result = rm_code(e);
    } else {
        if (shared->debug_flags & kTraceDetail) xaolog(slot, "xaoforget: upi2en in=%d, result=%d", end_command, out);
        if (out != 7 && out != 8) xaolog(slot, "xaoforget: WARNING! upi2en rtn outcmd = %d", out);
    }
    return finish("xaoforget", result, slot, shared, runtime);
}

// The prepare, commit, rollback and forget calls above refuse TMASYNC, so they leave no
// asynchronous work to wait for, and the answer is XAER_PROTO whatever is passed. handle and
// retval are traced as addresses and neither read nor written. The slot may be null, which xaolog
// accepts.
int xaocomplete(int *handle, int *retval, int rmid, long flags) {
    Shared *shared = nullptr;
    Slot *slots = nullptr;
    if (xaogtlptr(&slots, &shared, nullptr, nullptr) == 0 && shared != nullptr && (shared->debug_flags & kTraceEntries)) {
        Slot *slot = find_slot(slots, rmid);
        xaolog(slot, "xaocomplete: handle=0x%x, retval=0x%x, rmid=%d, flags=0x%x", address(handle), address(retval), rmid,
               static_cast<unsigned>(flags));
        xaolog(slot, "xaocomplete: XAER_PROTO");
    }
    return XAER_PROTO;
}

}  // extern "C"
