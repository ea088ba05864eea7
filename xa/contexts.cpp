// The XA process state and contexts: one context for the process, or one per thread behind
// a thread key when the first open string asked for threads; the slots of a context, the
// lists of locally suspended branches, the text of an XID, the debug flags and the trace
// writer.
//
// Entry points: xaogtlptr xaogetct process_open xaothrdinit xaopini xaormini find_slot
// xaoadsx xaofndsx xaoxidtx xaolog xaosdf.
//
// A trace line goes to "<directory>/xa_<database or NULL><MMDDYY>.trc", opened for appending
// with read and write for the owner only; a new day starts a new file, and the old one ends
// with "switch to new log file.". Lines are at most 512 bytes, file names 255 characters.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "xa_internal.h"

namespace xa {

namespace {

// Holds the state that the XA calls share and writes their trace. process_open settles once per
// process whether there is one context or one for each thread; xaogtlptr then finds the context
// for a call, and entry_slot narrows it to the open slot of an rmid. A slot carries its sessions,
// two circular lists of branch records and its trace file. The lookup reports its own failures
// through xaolog, which therefore has to work without a context when its slot is null.
struct ProcessState {
    int32_t threads = 0;
    int32_t initialised = 0;
    std::mutex lock;
    pthread_key_t key{};
    Context *process = nullptr;
    void *callbacks[4] = {reinterpret_cast<void *>(&xaogetct), nullptr, nullptr, nullptr};
};

ProcessState &process() {
    static ProcessState state;
    return state;
}

void clear_shared(Context *c) {
    std::memset(&c->shared, 0, sizeof c->shared);
    c->runtime = nullptr;
}

// Zeroed memory leaves login null in each slot, which marks it as unused. The list heads are null
// too until xaopini links them to themselves, so the lists must not be used before that.
Context *new_context() {
    auto *c = static_cast<Context *>(std::calloc(1, sizeof(Context)));
    return c;
}

// Runs as the destructor of the thread key. POSIX clears the key before the call, yet the close
// finds its context through that key, so the value has to be set again first.
void thread_exit(void *value) {
    auto *c = static_cast<Context *>(value);
    if (c == nullptr) return;
    // The key's value is still this context while its resource managers are closed.
    pthread_setspecific(process().key, c);
    char close_string[] = "close_string";
    for (Slot &s : c->slots) {
        if (s.login == nullptr) continue;
        if (xaoclose(close_string, s.rmid, TMNOFLAGS) != XA_OK) upi_release_connection(&s.lda);
    }
    // Cleared before the context is freed: a value left in the key would make the thread library
    // run this destructor again, on freed memory.
    pthread_setspecific(process().key, nullptr);
    for (Slot &s : c->slots)
        for (RecordBlock *b = s.blocks; b != nullptr;) {
            RecordBlock *next = b->next;
            std::free(b);
            b = next;
        }
    precomp_runtime_free(c->runtime);
    std::free(c);
}

// A head that points to itself is an empty circular list, so linking and unlinking need no null
// checks.
void list_reset(ListHead &h) {
    h.next = &h;
    h.prev = &h;
}

void unlink(ListHead *r) {
    r->prev->next = r->next;
    r->next->prev = r->prev;
}

void push_tail(ListHead &h, ListHead *r) {
    r->next = &h;
    r->prev = h.prev;
    h.prev->next = r;
    h.prev = r;
}

void push_head(ListHead &h, ListHead *r) {
    r->prev = &h;
    r->next = h.next;
    h.next->prev = r;
    h.next = r;
}

bool list_empty(const ListHead &h) { return h.next == &h; }

// The cast holds only while links is the first member of SuspendedBranch; moving it would make the
// lookups read the wrong bytes.
SuspendedBranch *record_of(ListHead *l) { return reinterpret_cast<SuspendedBranch *>(l); }

// The lines of one writer call, written with the transient slot when there is none.
void write_line(Slot *slot, const char *pid, const char *message);

}  // namespace

int threads_mode() { return process().threads; }

// Before process_open has succeeded this returns 0 with null pointers, so success alone does not
// mean that there is a context. In thread mode a thread without one gets -1 and the outputs are
// not written, so a caller must not read them unless it set them itself.
int xaogtlptr(Slot **slots, Shared **shared, Context **context, precomp_runtime **runtime) {
    ProcessState &p = process();
    Context *c = nullptr;
    if (p.initialised && p.threads) {
        c = static_cast<Context *>(pthread_getspecific(p.key));
        if (c == nullptr) {
            xaolog(nullptr, "xaogtlptr: sltskyg failed, rc= %d", -1);
            return -1;
        }
    } else if (p.initialised) {
        c = p.process;
    }
    if (slots != nullptr) *slots = c != nullptr ? c->slots : nullptr;
    if (shared != nullptr) *shared = c != nullptr ? &c->shared : nullptr;
    if (context != nullptr) *context = c;
    if (runtime != nullptr) *runtime = c != nullptr ? c->runtime : nullptr;
    return 0;
}

int xaoprocinit(int mode, int *rc_trace) {
    ProcessState &p = process();
    p.threads = mode;
    if (mode) {
        if (int r = upipi(1)) {
            xaolog(nullptr, "xaoprocinit: upipi failed, returned %d", r);
            *rc_trace = r;
            return -1;
        }
        if (int r = pthread_key_create(&p.key, thread_exit)) {
            xaolog(nullptr, "xaoprocinit: sltskyc failed, returned %d", -r);
            *rc_trace = -r;
            return -1;
        }
        if (int r = sqlxrcb(0, p.callbacks)) {
            xaolog(nullptr, "xaoprocinit: sqlxrcb returned rc=%d", r);
            *rc_trace = r;
            return -1;
        }
        return 0;
    }
    p.process = new_context();
    if (p.process == nullptr) return -1;
    clear_shared(p.process);
    return 0;
}

// The lock lets one caller do the setup, and the first successful mode wins: a later call with
// another mode returns 0 and changes nothing. After a failure initialised stays 0.
int process_open(int mode, int *rc_trace) {
    ProcessState &p = process();
    std::lock_guard<std::mutex> held(p.lock);
    *rc_trace = 0;
    if (p.initialised) return 0;
    if (xaoprocinit(mode, rc_trace) != 0) return -1;
    p.initialised = 1;
    return 0;
}

// XAER_RMERR means that this thread has no context; XAER_PROTO covers an rmid that is unknown, not
// open, or used before any open. slot can be non-null on the XAER_PROTO return, so callers must go
// by the return code.
int entry_slot(const char *name, int rmid, Slot *&slot, Shared *&shared, precomp_runtime *&runtime) {
    Slot *slots = nullptr;
    slot = nullptr;
    if (int r = xaogtlptr(&slots, &shared, nullptr, &runtime)) {
        xaolog(nullptr, "%s: xaogtlptr returned rc=%d", name, r);
        return XAER_RMERR;
    }
    slot = find_slot(slots, rmid);
    if (slot == nullptr || (slot->state & kOpen) == 0) {
        xaolog(nullptr, "%s: XAER_PROTO; rmid %d not found or state closed.", name, rmid);
        return XAER_PROTO;
    }
    return XA_OK;
}

// In thread mode each thread needs this before its first lookup, otherwise xaogtlptr gives -1. A
// repeated call keeps the existing context.
int xaothrdinit() {
    ProcessState &p = process();
    if (!p.threads) return 0;
    auto *c = static_cast<Context *>(pthread_getspecific(p.key));
    if (c != nullptr) return 0;
    c = new_context();
    if (c == nullptr) return -1;
    clear_shared(c);
    if (int r = pthread_setspecific(p.key, c)) {
        xaolog(nullptr, "xaothrdinit: sltskys failed, rc= %d", -r);
        std::free(c);
        return -1;
    }
    c->runtime = precomp_runtime_new();
    return c->runtime != nullptr ? 0 : -1;
}

void xaopini(Context *c) {
    if (debug_flags() & kTraceInternal) xaolog(nullptr, "xaopini.");
    char pid[256];
    int n = upi_process_id(pid, 256);
    if (n <= 0) {
        std::strcpy(c->shared.pid, "NOPID");
        c->shared.pid_length = 6;
    } else {
        std::memcpy(c->shared.pid, pid, static_cast<size_t>(n) + 1);
        c->shared.pid_length = n;
    }
    for (Slot &s : c->slots) {
        std::memset(&s, 0, sizeof s);
        s.trace_fd = -1;
        list_reset(s.free_records);
        list_reset(s.suspended);
    }
    if (upi_expand_home("?/rdbms/log", c->shared.trace_directory, 256) < 0) std::strcpy(c->shared.trace_directory, ".");
}

void xaormini(Slot *slot, Shared *) {
    if (debug_flags() & kTraceInternal) xaolog(nullptr, "xaormini: rmptr=0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(slot)));
    // The slot is cleared for another use but keeps its record memory: the list heads and the
    // block chain are saved before the memset and put back after it, so records allocated so far
    // can serve again.
    ListHead free_records = slot->free_records, suspended = slot->suspended;
    RecordBlock *blocks = slot->blocks;
    const bool free_empty = list_empty(slot->free_records), suspended_empty = list_empty(slot->suspended);
    std::memset(static_cast<void *>(slot), 0, sizeof *slot);
    slot->trace_fd = -1;
    // The lists' records keep pointing at the heads, which stay where they are.
    if (free_empty) list_reset(slot->free_records);
    else slot->free_records = free_records;
    if (suspended_empty) list_reset(slot->suspended);
    else slot->suspended = suspended;
    slot->blocks = blocks;
    slot->active = &slot->active_storage;
    slot->temporary = &slot->temporary_storage;
    slot->completion = &slot->completion_storage;
    // Leftover suspended records become free ones. suspended_count needs no decrement, as the
    // memset has already made it 0.
    while (!list_empty(slot->suspended)) {
        ListHead *r = slot->suspended.next;
        unlink(r);
        push_head(slot->free_records, r);
    }
    if (debug_flags() & kTraceInternal)
        xaolog(nullptr, "xaormini: rmptr=0x%x completed.", static_cast<unsigned>(reinterpret_cast<uintptr_t>(slot)));
}

Slot *find_slot(Slot *slots, int rmid) {
    if (slots == nullptr) return nullptr;
    // The index equal to the rmid is tried first; an rmid outside 0 to kSlots - 1 can be found
    // only by the scan below. login is tested as well, because free_slot leaves the old rmid in
    // place.
    if (rmid >= 0 && rmid < kSlots && slots[rmid].login != nullptr && slots[rmid].rmid == rmid) return &slots[rmid];
    for (int i = 0; i < kSlots; ++i)
        if (slots[i].login != nullptr && slots[i].rmid == rmid) return &slots[i];
    return nullptr;
}

void free_slot(Slot *slot) {
    if (slot->trace_fd >= 0) close(slot->trace_fd);
    slot->trace_fd = -1;
    slot->trace_name[0] = '\0';
    slot->login = nullptr;
}

int xaoadsx(Slot *slot, const XID *xid) {
    // An empty free list is refilled with a block of 20 records. Pushing them from index 19 down
    // to 0 leaves records[0] at the head, where it is taken next. Without memory the result is 1
    // and both lists are unchanged.
    if (list_empty(slot->free_records)) {
        auto *block = static_cast<RecordBlock *>(std::calloc(1, sizeof(RecordBlock)));
        if (block == nullptr) {
            xaolog(slot, "xaoadsx : Failed to allocate memory.");
            return 1;
        }
        block->next = slot->blocks;
        slot->blocks = block;
        // The first record is used at once; the other nineteen wait on the free list.
        for (int i = 19; i >= 0; --i) push_head(slot->free_records, &block->records[i].links);
    }
    SuspendedBranch *r = record_of(slot->free_records.next);
    unlink(&r->links);
    r->xid.formatID = xid->formatID;
    r->xid.gtrid_length = xid->gtrid_length;
    r->xid.bqual_length = xid->bqual_length;
    std::memcpy(r->xid.data, xid->data, static_cast<size_t>(xid->gtrid_length + xid->bqual_length));
    push_tail(slot->suspended, &r->links);
    if (++slot->suspended_count > slot->suspended_high) slot->suspended_high = slot->suspended_count;
    return 0;
}

// Lengths that add up to less than 0 or more than 128 match nothing, not even themselves. The test
// stands before memcmp, which therefore never gets a size beyond the 128 bytes of XID data.
bool same_xid(const XID &a, const XID &b) {
    const int n = a.gtrid_length + a.bqual_length;
    return a.formatID == b.formatID && n == b.gtrid_length + b.bqual_length && n >= 0 && n <= 128 &&
           std::memcmp(a.data, b.data, static_cast<size_t>(n)) == 0;
}

// Returns 0 when the branch is found and -1 when it is not. With remove the record moves to the
// free list, and the loop ends at once instead of following the changed links. One call takes out
// one record, even if the same branch is listed twice.
int xaofndsx(Slot *slot, const XID *xid, bool remove) {
    for (ListHead *l = slot->suspended.next; l != &slot->suspended; l = l->next) {
        if (!same_xid(record_of(l)->xid, *xid)) continue;
        if (remove) {
            unlink(l);
            push_head(slot->free_records, l);
            --slot->suspended_count;
        }
        return 0;
    }
    return -1;
}

int xaoxidtx(const XID *xid, char *buffer, int length) {
    char format[16];
    int format_length = std::snprintf(format, sizeof format, "%x", static_cast<unsigned>(xid->formatID));
    // The 5 allows for "0x", two dashes and the closing null. Format 1 with a 2-byte gtrid and a
    // 1-byte bqual needs 6 + 1 + 5 = 12: the eleven characters of 0x1-aabb-cc and the null.
    if (xid->gtrid_length < 0 || xid->bqual_length < 0 || xid->gtrid_length + xid->bqual_length > 128 ||
        2 * (xid->gtrid_length + xid->bqual_length) + format_length + 5 > length)
        return -1;
    char *out = buffer;
    out += std::sprintf(out, "0x%s-", format);
    const auto *data = reinterpret_cast<const unsigned char *>(xid->data);
    for (int i = 0; i < xid->gtrid_length; ++i) out += std::sprintf(out, "%02x", data[i]);
    if (xid->gtrid_length > 0) *out++ = '-';
    for (int i = 0; i < xid->bqual_length; ++i) out += std::sprintf(out, "%02x", data[xid->gtrid_length + i]);
    *out = '\0';
    return 0;
}

int32_t debug_flags() {
    Shared *shared = nullptr;
    if (xaogtlptr(nullptr, &shared, nullptr, nullptr) != 0 || shared == nullptr) return 0;
    return shared->debug_flags;
}

int xaosdf(int rmid, int32_t flags, Shared *shared, Slot *slots) {
    if (shared == nullptr) return 0;
    Slot *slot = find_slot(slots, rmid);
    if (shared->debug_flags & kTraceEntries) xaolog(slot, "xaosdf: rmid = %d flags = 0x%x", rmid, static_cast<unsigned>(flags));
    shared->debug_flags = flags;
    // kBanner is a request, not a lasting setting: it is taken out of the stored flags again, so
    // the banner is written once for each call that asks.
    if (flags & kBanner) {
        shared->debug_flags &= ~kBanner;
        xaolog(slot, "QUENDAL XA: %s. RM name = '%s'.", kVersionText, kRmName);
    }
    return 0;
}

namespace {

// Opens the day's file of the slot when its name changed; false when nothing can be written.
bool open_trace(Slot *slot, const char *pid) {
    int t[6];
    if (upi_date_time(t) != 0) return false;
    char name[256];
    int n = std::snprintf(name, sizeof name, "%s/%s_%s%.2d%.2d%.2d.trc", slot->trace_directory != nullptr ? slot->trace_directory : ".",
                          "xa", slot->database != nullptr && slot->database[0] ? slot->database : "NULL", t[1], t[2], t[0] % 100);
    if (n < 0 || n >= static_cast<int>(sizeof name)) return false;
    if (slot->trace_fd >= 0 && std::strcmp(name, slot->trace_name) == 0) return true;
    if (slot->trace_fd >= 0) {
        static const char kSwitch[] = "switch to new log file.\n";
        ssize_t ignored = write(slot->trace_fd, kSwitch, sizeof kSwitch - 1);
        (void)ignored;
        close(slot->trace_fd);
        slot->trace_fd = -1;
    }
    int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        slot->trace_name[0] = '\0';
        return false;
    }
    slot->trace_fd = fd;
    // The name is kept for the comparison above; without it each line would reopen the file. The
    // banner goes through write_line, because xaolog would come back into this function.
    std::memcpy(slot->trace_name, name, static_cast<size_t>(n) + 1);
    char banner[128];
    std::snprintf(banner, sizeof banner, "QUENDAL XA: %s. RM name = '%s'.", kVersionText, kRmName);
    write_line(slot, pid, banner);
    return true;
}

void write_line(Slot *slot, const char *pid, const char *message) {
    int t[6];
    if (upi_date_time(t) != 0) return;
    char line[kTraceLine];
    int n;
    if (threads_mode()) {
        char thread[12];
        if (upi_thread_id(thread, sizeof thread) < 0) return;
        n = std::snprintf(line, sizeof line, "\n\n%.2d%.2d%.2d.%s.%s.%d:\n%s", t[3], t[4], t[5], pid, thread, slot->rmid, message);
    } else {
        n = std::snprintf(line, sizeof line, "\n\n%.2d%.2d%.2d.%s.%d:\n%s", t[3], t[4], t[5], pid, slot->rmid, message);
    }
    if (n < 0) return;
    size_t length = n >= static_cast<int>(sizeof line) ? sizeof line - 1 : static_cast<size_t>(n);
    // The whole entry goes out in one write on a descriptor opened with O_APPEND, so entries of
    // threads or processes sharing the file are each added at its end.
    ssize_t ignored = write(slot->trace_fd, line, length);
    (void)ignored;
}

}  // namespace

void xaolog(Slot *slot, const char *format, ...) {
    char message[kTraceLine];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(message, sizeof message, format, ap);
    va_end(ap);

    const char *pid = "";
    // The lookup must not be made for a null slot: xaogtlptr reports a missing context through
    // xaolog with null, and looking it up again there would recurse without end.
    if (slot != nullptr && slot->login != nullptr) {
        Shared *shared = nullptr;
        int r = xaogtlptr(nullptr, &shared, nullptr, nullptr);
        if (r != 0) {
            xaolog(nullptr, "xaolog: failed: xaogtlptr returned rc=%d", r);
        } else if (shared == nullptr) {
            xaolog(nullptr, "xaolog: failed: xaogtlptr returned NULL xaopgaptr");
        } else {
            pid = shared->pid;
        }
    }
    // Without a slot the file is opened and closed for this one message, in the current directory
    // and with NULL as the database name. The banner is therefore written each time, and the line
    // carries rmid 0 and no process id.
    if (slot == nullptr) {
        Slot transient;
        std::memset(static_cast<void *>(&transient), 0, sizeof transient);
        transient.trace_fd = -1;
        transient.trace_directory = ".";
        if (open_trace(&transient, pid)) {
            write_line(&transient, pid, message);
            close(transient.trace_fd);
        }
        return;
    }
    if (open_trace(slot, pid)) write_line(slot, pid, message);
}

void trace_error_text(Slot *slot) {
    char text[201];
    if (upigem(&slot->lda, text, sizeof text) <= 0 || text[0] == '\0') return;
    // The database's message may quote what it was given: the open string's secrets are masked.
    std::string said = text;
    for (const char *secret : {slot->password, slot->group_password, slot->connect_cut ? slot->connect : nullptr}) {
        const std::string hidden = secret != nullptr ? secret : "";
        if (hidden.empty()) continue;
        // The search goes on behind the asterisk just written, so a secret that is itself an
        // asterisk cannot be matched again and again.
        for (size_t at = said.find(hidden); at != std::string::npos; at = said.find(hidden, at + 1))
            said.replace(at, hidden.size(), "*");
    }
    xaolog(slot, "%s", said.c_str());
}

// The result points into the caller's data, so xid must outlive it. The qualifier follows directly
// after the transaction id: with gtrid_length 4 it begins at data + 4.
upi_xid branch_xid(const XID *xid) {
    const auto *data = reinterpret_cast<const unsigned char *>(xid->data);
    return upi_xid{xid->formatID, xid->gtrid_length, xid->bqual_length, data, data + (xid->gtrid_length > 0 ? xid->gtrid_length : 0)};
}

}  // namespace xa

// Answers with the precompiler runtime, not the context; null means that the lookup failed or that
// there is no context or runtime yet.
extern "C" void *xaogetct(void) {
    xa::Context *c = nullptr;
    int r = xa::xaogtlptr(nullptr, nullptr, &c, nullptr);
    if (r != 0) {
        xa::xaolog(nullptr, "xaogetct: xaogtlptr returned rc=%d", r);
        return nullptr;
    }
    return c != nullptr ? c->runtime : nullptr;
}
