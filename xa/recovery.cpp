// The recovery scan: the XIDs of the branches the database holds prepared or heuristically
// completed, handed to the transaction monitor in portions from a cursor on the login
// session that keeps up to 100 fetched rows in the slot.
//
// Entry points: xaorecover (and the scan's fetch and close).
#include <cstdlib>
#include <cstring>

#include "xa_internal.h"

using namespace xa;

namespace {

// Runs the recovery scan as a small state machine kept in the slot: scan_state is 0 with no scan
// and 1 while the cursor and its three column buffers stand ready. xaorecover checks the
// arguments, moves the connection to the login session, where the cursor lives, and copies rows
// out of the buffers. xaofetch builds the scan when needed and refills the buffers, and xaoclrec
// tears it down. Rows that one call leaves unread stay in the slot for the next. The column widths
// and types are described once and kept in Shared.
const char kQuery[] = "SELECT k2gtifmt, k2gtitid_ext, k2gtibid FROM sys.v$xatrans$";
const char kSync[] = "BEGIN sys.dbms_system.dist_txn_sync(0) \n; END;";
constexpr int kWidestId = 70;

// Keeps the low 32 bits of a pointer for the 0x%x of the trace lines; on a 64-bit platform the
// result can't be turned back into a pointer.
unsigned address(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The width an id column is defined with: what it was described with, within the buffer's
// room for 100 rows (a described width of 0 or past the room gives the widest XA id).
int id_width(uint16_t described) { return described >= 1 && described <= kWidestId ? described : 64; }

// Works on a half-built scan too: free accepts a null pointer, and clearing the pointers keeps a
// second call from freeing twice. Zero rows with end_of_data set leave nothing to hand out.
void xaoclrec(int state, Slot *slot) {
    const int32_t flags = debug_flags();
    if (flags & kTraceInternal) xaolog(slot, "xaoclrec: nwrecst=%d, cno=%d, rmptr=0x%x", state, slot->cursor, address(slot));
    slot->scan_state = static_cast<uint16_t>(state);
    slot->rows = 0;
    slot->next_row = 0;
    slot->end_of_data = 1;
    std::free(slot->format_buffer);
    std::free(slot->gtrid_buffer);
    std::free(slot->bqual_buffer);
    slot->format_buffer = nullptr;
    slot->gtrid_buffer = nullptr;
    slot->bqual_buffer = nullptr;
    // The cursor belongs to the login session, so it is closed only while that session is current;
    // the buffers above are freed either way.
    if (slot->current != slot->login) {
        xaolog(slot, "xaoclrec: WARNING! Not in login session.");
    } else if (state == 0 && slot->cursor > 0) {
        upicls(&slot->lda, slot->cursor);
        slot->cursor = 0;
    }
    if (flags & kTraceInternal) xaolog(slot, "xaoclrec: return (void)");
}

// close_scan is false for a failed open, when no buffer has been allocated yet; later callers pass
// true so that buffers and cursor go before the error is returned.
int fetch_failure(Slot *slot, const char *call, int r, bool close_scan) {
    if (close_scan) xaoclrec(0, slot);
    xaolog(slot, "xaofetch: %s; %s rtn ZQN-%1d.", rm_name(r), call, r);
    trace_error_text(slot);
    return rm_code(r);
}

// Leaves the next portion in the slot's buffers. A restart with scan_state 1 skips the set-up and
// executes the same cursor again into the same buffers. The first fetch on a new cursor needs
// start true, because the statement must be executed before rows can be fetched.
int xaofetch(bool start, Slot *slot, Shared *shared) {
    const int32_t flags = debug_flags();
    if (flags & kTraceInternal) xaolog(slot, "xaofetch: startscan=%d", start ? 1 : 0);
    upi_logon_area *lda = &slot->lda;
    if (slot->scan_state == 0) {
        if (int r = upiopn(lda, &slot->cursor, -1)) return fetch_failure(slot, "upiopn", r, false);
        if (flags & kTraceDetail) xaolog(slot, "xaofetch: upiopn. cursor #=%d", slot->cursor);
        if (int r = upiosq(lda, slot->cursor, kQuery, -1)) {
            xaolog(slot, "xaofetch: %s; upipse rtn ZQN-%d; sql_stmt=%s", rm_name(r), r, kQuery);
            trace_error_text(slot);
            return rm_code(r);
        }
        if (flags & kTraceDetail) xaolog(slot, "xaofetch: upiosq completed");
        // The description is kept in Shared, so later scans skip these three calls. The mark is
        // set after the last column; a failure part way makes the next scan describe all three
        // again.
        if (!shared->described) {
            static const char *const kDone[3] = {"xaofetch: upidsc completed for k2gtifmt", "xaofetch: upidsc completed for k2gtitid_ext",
                                                 "xaofetch: upidsc complete for k2gtibid"};
            for (int i = 0; i < 3; ++i) {
                int size = 0;
                int16_t type = 0;
                char name[64];
                int name_length = sizeof name;
                if (int r = upidsc(lda, slot->cursor, i + 1, &size, &type, name, &name_length, nullptr, nullptr, nullptr, nullptr)) {
                    xaoclrec(0, slot);
                    xaolog(slot, "xaofetch: %s; upidsc rtn ZQN-%1d.", rm_name(r), r);
                    trace_error_text(slot);
                    return rm_code(r);
                }
                // The size is clamped to what 16 bits hold: -1 becomes 0 and 70000 becomes 65535,
                // and id_width turns both into 64.
                shared->widths[i] = static_cast<uint16_t>(size < 0 ? 0 : size > 65535 ? 65535 : size);
                shared->types[i] = static_cast<uint8_t>(type);
                if (flags & kTraceDetail) xaolog(slot, "%s", kDone[i]);
            }
            shared->described = 1;
        }
        // Rows are defined below as 4-byte integers, so 4 is the least width to count with: a
        // described width of 2 still gives 110 * 4 = 440 bytes, enough for 100 rows.
        const int format_room = 110 * (shared->widths[0] > 4 ? shared->widths[0] : 4);
        slot->format_buffer = static_cast<int32_t *>(std::calloc(1, static_cast<size_t>(format_room)));
        if (slot->format_buffer == nullptr) {
            xaoclrec(0, slot);
            xaolog(slot, "xaofetch: XAER_RMERR; failed to smmalc buffer");
            return XAER_RMERR;
        }
        if (int r = upidfn(lda, slot->cursor, 1, slot->format_buffer, 4, UPI_INTEGER, nullptr, nullptr, -1, slot->format_lengths))
            return fetch_failure(slot, "upidfn", r, true);
        if (flags & kTraceEntries) xaolog(slot, "xaofetch: upidfn for k2gtifmt completed");
        slot->gtrid_buffer = static_cast<unsigned char *>(std::calloc(1, kRecoverBuffer));
        if (slot->gtrid_buffer == nullptr) {
            xaoclrec(0, slot);
            xaolog(slot, "xaofetch: XAER_RMERR; failed to smmalc buffer");
            return XAER_RMERR;
        }
        // The width given here is the distance between rows in the buffer. xaorecover computes it
        // again with id_width, so both places must use the same formula.
        if (int r = upidfn(lda, slot->cursor, 2, slot->gtrid_buffer, id_width(shared->widths[1]), shared->types[1], nullptr, nullptr,
                           -1, slot->gtrid_lengths))
            return fetch_failure(slot, "upidfn", r, true);
        if (flags & kTraceEntries) xaolog(slot, "xaofetch: upidfn for k2gtitid_ext completed");
        slot->bqual_buffer = static_cast<unsigned char *>(std::calloc(1, kRecoverBuffer));
        if (slot->bqual_buffer == nullptr) {
            xaoclrec(0, slot);
            xaolog(slot, "xaofetch: XAER_RMERR; failed to smmalc buffer.");
            return XAER_RMERR;
        }
        if (int r = upidfn(lda, slot->cursor, 3, slot->bqual_buffer, id_width(shared->widths[2]), shared->types[2], nullptr, nullptr,
                           -1, slot->bqual_lengths))
            return fetch_failure(slot, "upidfn", r, true);
        if (flags & kTraceEntries) xaolog(slot, "xaofetch: upidfn for k2gtibid completed");
        // Set only after all three columns are defined, so a failed set-up leaves 0 and the next
        // start builds the scan anew.
        slot->scan_state = 1;
    }
    if (start) {
        if (int r = upiexe(lda, slot->cursor)) return fetch_failure(slot, "upiexe", r, true);
        // A new execution counts its rows from zero again, so the running total must restart with
        // it.
        slot->fetched = 0;
    }
    int r = upifcn(lda, slot->cursor, kRecoverRows);
    // The end of the data is no failure: the last fetch can report it and still bring rows, which
    // are counted below.
    if (r == UPI_NO_DATA) slot->end_of_data = 1;
    else if (r != 0) return fetch_failure(slot, "upifcn", r, true);
    else slot->end_of_data = 0;
    // rows_processed is a running total for the execution. With 250 branches it reads 100, 200 and
    // 250, giving portions of 100, 100 and 50.
    slot->rows = lda->rows_processed - slot->fetched;
    slot->fetched = lda->rows_processed;
    slot->next_row = 0;
    if (flags & kTraceInternal) xaolog(slot, "xaofetch: return XA_OK");
    return XA_OK;
}

// The synchronisation statement of a failover set-up, run at every scan start.
int synchronise(Slot *slot) {
    const int32_t flags = debug_flags();
    upi_logon_area *lda = &slot->lda;
    if (flags & kTraceDetail) xaolog(slot, "xaorecover: calling  dist_txn routine");
    // A cursor number left from an earlier call is closed first, because the open below overwrites
    // it.
    if (slot->failover_cursor > 0) upicls(lda, slot->failover_cursor);
    slot->failover_cursor = 0;
    if (int r = upiopn(lda, &slot->failover_cursor, -1)) {
        xaolog(slot, "xaorecover: %s; upiopn for OPS_SQL rtn ZQN-%1d.", rm_name(r), r);
        trace_error_text(slot);
        return rm_code(r);
    }
    if (flags & kTraceDetail) xaolog(slot, "xaorecover: upiopn OPS_SQL. cursor #=%d", slot->failover_cursor);
    int r = upiosq(lda, slot->failover_cursor, kSync, -1);
    if (r == 0) {
        if (flags & kTraceDetail) xaolog(slot, "xaorecover: upiosq OPS_SQL. cursor #=%d", slot->failover_cursor);
        r = upiexe(lda, slot->failover_cursor);
        if (r != 0) {
            // An error that maps to XAER_RMERR also ends a recovery scan still open in the slot.
            if (rm_code(r) == XAER_RMERR) xaoclrec(0, slot);
            xaolog(slot, "xaorecover: %s; upiexe rtn ZQN-%1d.", rm_name(r), r);
            trace_error_text(slot);
        } else if (flags & kTraceDetail) {
            xaolog(slot, "xaorecover: upiexe OPS_SQL. cursor #=%d", slot->failover_cursor);
        }
    } else {
        xaolog(slot, "xaorecover: %s; upiosq rtn ZQN-%d; sql_stmt=%s", rm_name(r), r, kSync);
        trace_error_text(slot);
    }
    // The statement's cursor is not kept from one scan to the next.
    upicls(lda, slot->failover_cursor);
    slot->failover_cursor = 0;
    // r still holds the parse or execute result, since the result of closing the cursor is not
    // stored.
    return r != 0 ? rm_code(r) : XA_OK;
}

}  // namespace

extern "C" int xaorecover(XID *xids, long count, int rmid, long flags) {
    Slot *slot;
    Shared *shared;
    precomp_runtime *runtime;
    if (int r = entry_slot("xaorecover", rmid, slot, shared, runtime)) return r;
    const int32_t dflags = shared->debug_flags;
    const unsigned long f = static_cast<unsigned long>(flags);
    if (dflags & kTraceInternal)
        xaolog(slot, "xaorecover: xids=0x%x, count=%ld, rmid=%d, flags=0x%x", address(xids), count, rmid, static_cast<unsigned>(f));
    // A null array is accepted with a count of 0, which lets a caller start a scan without taking
    // any XID.
    if (count < 0 || (xids == nullptr && count > 0)) {
        xaolog(slot, "xaorecover: XAER_INVAL; xids is null or count is bad");
        return XAER_INVAL;
    }
    if (f != TMNOFLAGS && (f & (TMSTARTRSCAN | TMENDRSCAN)) == 0) {
        xaolog(slot, "xaorecover: XAER_INVAL; no flags set");
        return XAER_INVAL;
    }
    // Without an open scan there is no position to continue from, so even TMENDRSCAN alone is
    // refused.
    if (slot->scan_state == 0 && !(f & TMSTARTRSCAN)) {
        if (dflags & kTraceDetail) xaolog(slot, "xaorecover: XAER_INVAL; TMSTARTRSCAN not set");
        return XAER_INVAL;
    }
    int result = 0;
    if (slot->current != slot->login) {
        if (int r = upissw(&slot->lda, slot->login)) {
            xaolog(slot, "xaorecover: %s; upissw to login_ses rtn ZQN-%d.", rm_name(r), r);
            trace_error_text(slot);
            // After a failed switch the current session is unknown; null differs from the login
            // session, so the next call tries the switch again.
            slot->current = nullptr;
            result = rm_code(r);
        } else {
            slot->current = slot->login;
        }
    }
    if (result == 0 && (f & TMSTARTRSCAN) && slot->failover) {
        if (int r = synchronise(slot)) return r;
    }
    if (result == 0 && (f & TMSTARTRSCAN)) {
        if (int r = xaofetch(true, slot, shared)) {
            xaolog(slot, "xaorecover: xaofetch rtn %d.", r);
            result = r;
        }
    }
    if (result == 0) {
        long i = 0;
        while (i < count) {
            // Rows left from the previous call are used up before another fetch. With count 30 and
            // 100 rows buffered, the fourth call copies 10, fetches, then copies 20 more.
            if (slot->next_row >= slot->rows) {
                if (slot->end_of_data) break;
                if (int r = xaofetch(false, slot, shared)) {
                    xaolog(slot, "xaorecover: xaofetch rtn %d.", r);
                    // The error replaces the count, so XIDs already copied by this call are not
                    // reported; the failed fetch has closed the scan.
                    result = r;
                    break;
                }
                // A fetch may meet the end without bringing a row; going on would read a buffer
                // row that was not filled.
                if (slot->rows == 0) break;
            }
            const int row = slot->next_row++;
            XID &x = xids[i++];
            x.formatID = slot->format_buffer[row];
            x.gtrid_length = slot->gtrid_lengths[row];
            x.bqual_length = slot->bqual_lengths[row];
            const int gw = id_width(shared->widths[1]), bw = id_width(shared->widths[2]);
            // Each part is copied up to 64 bytes, so the two together fit the 128 data bytes of an
            // XID. The second part follows the first directly: after a 7-byte gtrid, the bqual
            // starts at data + 7.
            const int g = x.gtrid_length > 64 ? 64 : x.gtrid_length, b = x.bqual_length > 64 ? 64 : x.bqual_length;
            std::memcpy(x.data, slot->gtrid_buffer + row * gw, static_cast<size_t>(g));
            std::memcpy(x.data + g, slot->bqual_buffer + row * bw, static_cast<size_t>(b));
        }
        if (result == 0) {
            // Fewer XIDs than asked for means the rows ran out, so the scan closes by itself. An
            // exactly filled array leaves it open, and the next call may then return 0.
            if (i < count || (f & TMENDRSCAN)) xaoclrec(0, slot);
            if (dflags & kTraceEntries) xaolog(slot, "xaorecover: rtn %ld", i);
            result = static_cast<int>(i);
        }
    }
    // An associated slot must get its active session back, also after an error above. A failed
    // switch is traced but does not change the result.
    if ((slot->state & kAssociated) && xaoswas(slot, runtime) != XA_OK) xaolog(slot, "xaorecover: failed to switch to active session.");
    return result;
}
