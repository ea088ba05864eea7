// The collection record appender: event records gather in the collection's 32768-byte buffer
// and reach the end of the data file in one locked write; definition records go out one by
// one. Every process of a collection appends under a lock on the file's first byte, so
// records of different writers interleave whole. A batch that cannot be locked or written
// is lost, but never silently: the events in it are counted and logged.
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "os_internal.h"
#include "runtime_internal.h"

namespace vur {

namespace {

constexpr int kLockAttempts = 8000;
constexpr int kBareYields = 64;
constexpr long kLongestPauseNs = 250000;
// After this many bytes the kernel is asked to start writing the data file out, so that a
// long collection does not leave all of its data to be written when it ends.
constexpr int64_t kWritebackStep = 8 << 20;

// The event records in a batch of length-prefixed records.
uint64_t records_in(const uint8_t *bytes, int32_t length)
{
    uint64_t n = 0;
    for (int32_t at = 0; at + 4 <= length;) {
        uint32_t size;
        std::memcpy(&size, bytes + at, 4);
        at += 4 + int32_t(size);
        ++n;
    }
    return n;
}

// The data file opens with its 35-byte version record; event records follow it.
constexpr int64_t kFirstRecord = 35;

// A writer killed in the middle of its write leaves part of a batch at the data file's end.
// Each process knows where whole records ended after its last append; under the lock it walks
// what the others appended since and cuts a torn tail away, so that its own batch never lands
// behind half a record. A process's first append has no such mark, and a writer may have been
// killed before it: that walk starts at the first record, once per process and collection.
void cut_torn_tail(Collection *c, sepcffile *target)
{
    const int fd = sepcffhandle(target);
    struct stat st;
    const int64_t from = c->known_end < 0 ? kFirstRecord : c->known_end;
    if (::fstat(fd, &st) != 0 || st.st_size <= from)
        return;
    const int64_t end = st.st_size;
    std::vector<uint8_t> chunk;
    int64_t at = from;
    while (at + 4 <= end) {
        // The records after `at`, read a block at a time.
        const int64_t want = std::min<int64_t>(end - at, int64_t(1) << 20);
        chunk.resize(size_t(want));
        if (::pread(fd, chunk.data(), size_t(want), at) != want)
            return;
        int64_t off = 0;
        while (off + 4 <= want) {
            uint32_t size;
            std::memcpy(&size, chunk.data() + off, 4);
            if (at + off + 4 + int64_t(size) > end)
                break;
            off += 4 + int64_t(size);
        }
        if (off == 0)
            break;
        at += off;
    }
    // A tail that cannot be cut leaves the file as it was; the append goes on behind it.
    if (at != end && ::ftruncate(fd, at) != 0)
        return;
}

int32_t locked_append(Runtime *rt, Collection *c, sepcffile *target, uint8_t *bytes, int32_t length)
{
    if (length == 0)
        return 0;
    // Each refused attempt gives the processor away, and after the first few it also waits a
    // little longer each time, up to a quarter of a millisecond: a holder descheduled in the
    // middle of its one write needs a scheduler turn, and on a machine with idle processors
    // 8000 bare yields pass in a few milliseconds, dropping whole batches of a healthy
    // collection. Spaced out, the attempts outlast any write and still give up on a stuck holder.
    int attempt = 0;
    long pause_ns = 2000;
    while (sepcfflock(target, 1, 0, 1) != 0) {
        if (++attempt >= kLockAttempts)
            break;
        if (attempt < kBareYields) {
            sched_yield();
            continue;
        }
        const timespec pause{0, pause_ns};
        ::nanosleep(&pause, nullptr);
        pause_ns = std::min(pause_ns * 2, kLongestPauseNs);
    }
    int32_t rc = 0;
    if (attempt >= kLockAttempts) {
        sepcfflock(target, 0, 0, 1);
        rc = 43;
    } else {
        // The size limit is tested under the lock, so writers of one collection cannot pass it
        // together.
        if (c->size_limit > 0 && target == c->data) {
            const int32_t size = epcfsize(target, nullptr);
            if (size < 0 || int64_t(size) + length > c->size_limit) {
                sepcfflock(target, 0, 0, 1);
                return 167;
            }
        }
        if (target == c->data)
            cut_torn_tail(c, target);
        if (sepcffseek(target, 0, 2) != 0 || sepcffwrite(bytes, size_t(length), 1, target) != 1)
            rc = 40;
        if (target == c->data) {
            struct stat st;
            c->known_end = rc == 0 && ::fstat(sepcffhandle(target), &st) == 0 ? int64_t(st.st_size) : -1;
        }
        sepcfflock(target, 0, 0, 1);
        if (rc == 0 && target == c->data && (c->unsynced += length) >= kWritebackStep) {
            ::sync_file_range(sepcffhandle(target), 0, 0, SYNC_FILE_RANGE_WRITE);
            c->unsynced = 0;
        }
    }
    if (rc != 0) {
        const uint64_t lost = target == c->data ? records_in(bytes, length) : 1;
        rt->dropped += lost;
        epcerrlog(rc == 43 ? 403 : 404, int(lost), c->path.c_str());
    }
    std::memset(bytes, 0, size_t(length));
    return rc;
}

} // namespace

int32_t flush_buffer(Runtime *rt, Collection *c, sepcffile *target)
{
    c->pending = c->fill;
    if (c->pending == 0 || !c->buffer)
        return 0;
    const int32_t rc = locked_append(rt, c, target, c->buffer, c->pending);
    if (rc == 167)
        return rc;
    // After a failed lock or write the batch is zeroed and counted as dropped: it must not
    // reach the file later as a run of empty records when the collection is left.
    c->fill = 0;
    return rc;
}

int32_t append_record(Runtime *rt, Collection *c, sepcffile *target, const void *p1, int32_t l1, const void *p2,
                      int32_t l2, const void *p3, int32_t l3)
{
    if (!p1) l1 = 0;
    if (!p2) l2 = 0;
    if (!p3) l3 = 0;
    if (target == c->definition) {
        if (l1 <= 0)
            return 0;
        uint8_t *copy = static_cast<uint8_t *>(core_alloc(size_t(l1)));
        if (!copy)
            return 15;
        std::memcpy(copy, p1, size_t(l1));
        const int32_t rc = locked_append(rt, c, target, copy, l1);
        core_free(copy);
        return rc;
    }
    const int64_t total = int64_t(l1 > 0 ? l1 : 0) + (l2 > 0 ? l2 : 0) + (l3 > 0 ? l3 : 0);
    if (l1 < 0 || l2 < 0 || l3 < 0 || total > INT32_MAX - 4)
        return 35;
    if (total == 0)
        return 0;
    if (!c->buffer) {
        c->buffer = static_cast<uint8_t *>(core_alloc_zeroed(size_t(c->capacity)));
        if (!c->buffer)
            return 15;
        c->fill = 0;
    }
    const int32_t need = int32_t(total) + 4;
    if (need > c->capacity - c->fill)
        if (const int32_t rc = flush_buffer(rt, c, target))
            return rc;
    uint8_t *own = nullptr;
    uint8_t *saved = c->buffer;
    const int32_t saved_capacity = c->capacity;
    if (need > c->capacity) {
        own = static_cast<uint8_t *>(core_alloc(size_t(need)));
        if (!own)
            return 15;
        c->buffer = own;
        c->capacity = need;
        c->fill = 0;
    }
    const uint32_t length = uint32_t(total);
    std::memcpy(c->buffer + c->fill, &length, 4);
    c->fill += 4;
    for (auto piece : {std::make_pair(p1, l1), std::make_pair(p2, l2), std::make_pair(p3, l3)})
        if (piece.first && piece.second > 0) {
            std::memcpy(c->buffer + c->fill, piece.first, size_t(piece.second));
            c->fill += piece.second;
        }
    if (!own)
        return 0;
    const int32_t rc = flush_buffer(rt, c, target);
    core_free(own);
    c->buffer = saved;
    c->capacity = saved_capacity;
    c->fill = 0;
    return rc;
}

int32_t write_fac_regid(Runtime *rt, Collection *c, Registration *reg, const uint8_t *rid)
{
    sepcttime now;
    sepct_seconds(&now);
    epccdf_fac_regid r;
    std::memset(&r, 0, sizeof r);
    r.type = CDF_FAC_REGID;
    r.epid = sepcoget_pid();
    r.seconds = now.seconds;
    r.millis = now.millis;
    r.vendor = int32_t(reg->vendor());
    r.fac_num = int32_t(reg->facility());
    if (rid) {
        r.cfnum = int32_t(epcrf_word(rid + RR_CFNUM));
        r.cf_val = int32_t(epcrf_word(rid + RR_CFVAL));
        // The id text is bounded by its field, with room for its terminator.
        epc::put_field(r.regid, 255, epc::field_text(reinterpret_cast<const char *>(rid + RR_TEXT), 255).c_str());
    }
    epc::put_field(r.fac_ver, 10, reg->version());
    uint8_t bytes[299];
    if (epccdf_encode(&r, bytes, sizeof bytes) != 299)
        return 66;
    return append_record(rt, c, c->definition, bytes, 299, nullptr, 0, nullptr, 0);
}

} // namespace vur
