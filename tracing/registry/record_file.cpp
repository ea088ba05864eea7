// Registry files and their shared views. Design notes:
//  1. The file is the only store: records are changed in a MAP_SHARED view of it, so every
//     process sees the same bytes; nothing is copied back.
//  2. The header's end offset is the authority on the registry's size. Before every record
//     access a process compares its view's size with it and maps a new view when they
//     differ (epcrf_refresh). A view is trusted only when the end offset lies on the record
//     grid and inside the file, so a header altered by another user cannot make a process
//     touch bytes the file does not have.
//  3. Replaced views stay mapped until the registry closes: another thread of the process may
//     still hold an address into one, and they all show the same file.
//  4. The three contexts are shared by the threads of a process: opening a registry and
//     replacing its view happen under one process-wide mutex (epc::registry_mutex).
//  5. Three non-waiting byte-range locks (growth 8-11, hint 12-15, a record's whole range)
//     exclude writers; at most one is held at a time and none is ever waited for.
// Entry points: epcrf_refresh, epcrf_record, epcrf_alloc (epcrf_scan, epcrf_claim,
// epcrf_mark), epcrf_free, epcrf_grow; the registries in collection_registry.cpp,
// process_registry.cpp and regid_registry.cpp build on them.
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#include "epcreg.h"
#include "os_internal.h"
#include "registry_common.h"

extern "C" {
epcregcxt epcgcolcxt, epcgprocxt, epcgridcxt;
}

namespace epc {

std::recursive_mutex &registry_mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace epc

namespace {

uint32_t record_size_of(const epcregcxt *context)
{
    if (context == &epcgcolcxt)
        return EPC_COL_SIZE;
    if (context == &epcgprocxt)
        return EPC_PRO_SIZE;
    if (context == &epcgridcxt)
        return EPC_RID_SIZE;
    return 0;
}

bool stale(const epcregcxt *c)
{
    return !c->view || c->view_size < EPC_HEADER_SIZE || c->view_size != epcrf_word(c->view + EPC_H_END);
}

epcstatus *refresh_if_needed(epcregcxt *c)
{
    return stale(c) ? epcrf_refresh(c) : nullptr;
}

} // namespace

extern "C" {

// A record's state word publishes the record: freeing clears the record's body and then its
// state, and a claimer that reads the cleared state must also see the cleared body, which a
// relaxed order would let the compiler move after the state. The file locks around a claim
// order nothing for a writer that frees without them.
uint32_t epcrf_word(const uint8_t *at)
{
    uint32_t v;
    __atomic_load(reinterpret_cast<const uint32_t *>(at), &v, __ATOMIC_ACQUIRE);
    return v;
}

void epcrf_set_word(uint8_t *at, uint32_t value)
{
    __atomic_store(reinterpret_cast<uint32_t *>(at), &value, __ATOMIC_RELEASE);
}

int32_t epcrf_map(uint8_t **out, sepcffile *file, uint32_t length, uint32_t offset)
{
    trcglobal_rec *g = trcglobal();
    if (g == reinterpret_cast<trcglobal_rec *>(~uintptr_t(0)) || !file || length == 0)
        return 84;
    if (g->page_size == 0)
        g->page_size = int32_t(::sysconf(_SC_PAGESIZE));
    const uint32_t aligned = offset - offset % uint32_t(g->page_size);
    const size_t size = size_t(offset - aligned) + length;
    void *view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file->fd, off_t(aligned));
    if (view == MAP_FAILED)
        return 84;
    if (!epc::keep_mapping(file, view, size)) {
        ::munmap(view, size);
        return 84;
    }
    if (epcmhook hook = epcm_hook())
        hook(0, view);
    *out = static_cast<uint8_t *>(view) + (offset - aligned);
    return 0;
}

int32_t epcrf_unmap(sepcffile *, uint8_t *, uint32_t)
{
    trcglobal_rec *g = trcglobal();
    if (g == reinterpret_cast<trcglobal_rec *>(~uintptr_t(0)) || g->page_size == 0)
        return 86;
    // The view itself goes when the file closes (note 3).
    return 0;
}

epcstatus *epcrf_refresh(epcregcxt *c)
{
    std::lock_guard<std::recursive_mutex> guard(epc::registry_mutex());
    if (c && c->view && !stale(c))
        return nullptr;  // another thread refreshed it meanwhile
    const uint32_t size = record_size_of(c);
    if (!c || !c->file || size == 0)
        return epcst_add(nullptr, 84);
    const int32_t file_size = sepcffsize(c->file->fd);
    uint32_t length;
    if (!c->view) {
        if (file_size < EPC_HEADER_SIZE)
            return epcst_add(nullptr, 84);
        length = uint32_t(file_size);
        uint8_t *view = nullptr;
        if (epcrf_map(&view, c->file, length, 0) != 0)
            return epcst_add(nullptr, 84);
        c->view = view;
        c->view_size = length;
        if (!stale(c))
            return nullptr;
    }
    length = epcrf_word(c->view + EPC_H_END);
    if (length < EPC_HEADER_SIZE + size || (length - EPC_HEADER_SIZE) % size != 0 || file_size < 0 ||
        length > uint32_t(file_size))
        return epcst_add(nullptr, 84);
    if (epcrf_unmap(c->file, c->view, c->view_size) != 0)
        return epcst_add(nullptr, 85);
    uint8_t *view = nullptr;
    if (epcrf_map(&view, c->file, length, 0) != 0)
        return epcst_add(nullptr, 84);
    c->view = view;
    c->view_size = length;
    return nullptr;
}

epcstatus *epcrf_record(epcregcxt *c, uint32_t offset, uint32_t size, uint8_t **out)
{
    if (epcstatus *st = refresh_if_needed(c))
        return epcst_add(st, 257);
    if (offset < EPC_HEADER_SIZE)
        offset = EPC_HEADER_SIZE;
    const uint32_t record = record_size_of(c) ? record_size_of(c) : size;
    // Ids come from shared files: one off the record grid or past the view is no record.
    if (offset >= c->view_size || record == 0 || (offset - EPC_HEADER_SIZE) % record != 0 ||
        uint64_t(offset) + record > c->view_size) {
        *out = static_cast<uint8_t *>(EPC_END);
        return epcst_add(nullptr, -1);
    }
    *out = c->view + offset;
    return nullptr;
}

uint8_t *epcrf_address(epcregcxt *c, uint32_t id, uint32_t size)
{
    uint8_t *at = nullptr;
    if (epcstatus *st = epcrf_record(c, id, size, &at)) {
        epcst_free(st);
        return nullptr;
    }
    return at;
}

epcstatus *epcrf_claim(epcregcxt *c, uint32_t offset, uint32_t size, uint8_t **out, uint32_t state)
{
    if (offset >= c->view_size) {
        *out = static_cast<uint8_t *>(EPC_END);
        return epcst_add(nullptr, 324);
    }
    if (sepcfflock(c->file, 1, int32_t(offset), int32_t(size)) != 0)
        return epcst_add(nullptr, 324);
    if (epcstatus *st = refresh_if_needed(c)) {
        epcst_free(st);
        sepcfflock(c->file, 0, int32_t(offset), int32_t(size));
        return epcst_add(nullptr, 324);
    }
    uint8_t *record = epcrf_address(c, offset, size);
    if (!record || epcrf_word(record) != 0) {
        sepcfflock(c->file, 0, int32_t(offset), int32_t(size));
        return epcst_add(nullptr, 324);
    }
    epcrf_mark(c->file, offset, size, record, state);
    *out = record;
    return nullptr;
}

void epcrf_mark(sepcffile *file, uint32_t offset, uint32_t size, uint8_t *record, uint32_t state)
{
    epcrf_set_word(record + 4, offset);
    epcrf_set_word(record, state);
    sepcfflock(file, 0, int32_t(offset), int32_t(size));
}

epcstatus *epcrf_scan(epcregcxt *c, uint32_t size, uint32_t start, uint8_t **out, uint32_t state)
{
    uint32_t offset = start ? start : EPC_HEADER_SIZE;
    int growth = 0;
    for (;;) {
        uint8_t *record = nullptr;
        epcstatus *st = epcrf_record(c, offset, size, &record);
        if (record == EPC_END) {
            epcst_free(st);
            if (++growth > 500)
                return epcst_add(nullptr, 260);
            uint32_t restart = 0;
            if (epcstatus *g = epcrf_grow(c, size, &restart))
                return epcst_add(g, 260);
            offset = restart ? restart : EPC_HEADER_SIZE;
            continue;
        }
        if (st)
            return epcst_add(st, 261);
        if (epcrf_word(record) == 0) {
            epcstatus *claim = epcrf_claim(c, offset, size, out, state);
            if (!claim)
                return nullptr;
            if (epcst_first(claim) != 324)
                return claim;
            epcst_free(claim);
        }
        offset += size;
    }
}

epcstatus *epcrf_alloc(epcregcxt *c, uint32_t size, uint8_t **out, uint32_t state)
{
    if (epcstatus *st = refresh_if_needed(c))
        return epcst_add(st, 324);
    const uint32_t hint = epcrf_word(c->view + EPC_H_HINT);
    if (hint != 0 && sepcfflock(c->file, 1, EPC_H_HINT, 4) == 0) {
        if (epcstatus *st = refresh_if_needed(c)) {
            sepcfflock(c->file, 0, EPC_H_HINT, 4);
            return epcst_add(st, 324);
        }
        const uint32_t again = epcrf_word(c->view + EPC_H_HINT);
        if (again != 0) {
            epcrf_set_word(c->view + EPC_H_HINT, 0);
            sepcfflock(c->file, 0, EPC_H_HINT, 4);
            // A hint off the grid is no record; the scan finds a free one.
            if ((again - EPC_HEADER_SIZE) % size == 0 && again >= EPC_HEADER_SIZE) {
                epcstatus *claim = epcrf_claim(c, again, size, out, state);
                if (!claim)
                    return nullptr;
                if (epcst_first(claim) != 324)
                    return claim;
                epcst_free(claim);
            }
        } else {
            sepcfflock(c->file, 0, EPC_H_HINT, 4);
        }
    }
    if (epcstatus *st = epcrf_scan(c, size, 0, out, state))
        return epcst_add(st, 324);
    return nullptr;
}

epcstatus *epcrf_free(epcregcxt *c, uint8_t *record, uint32_t size)
{
    const uint32_t offset = epcrf_word(record + 4);
    if (epcstatus *st = refresh_if_needed(c)) {
        epcst_free(st);
        return epcst_add(nullptr, 324);
    }
    record = epcrf_address(c, offset, size);
    if (!record)
        return epcst_add(nullptr, 324);
    std::memset(record + 8, 0, size - 8);
    epcrf_set_word(record, 0);
    const uint32_t hint = epcrf_word(c->view + EPC_H_HINT);
    if (hint == 0 || hint > offset) {
        if (sepcfflock(c->file, 1, EPC_H_HINT, 4) != 0)
            return nullptr;
        if (epcstatus *st = refresh_if_needed(c)) {
            epcst_free(st);
            sepcfflock(c->file, 0, EPC_H_HINT, 4);
            return epcst_add(nullptr, 324);
        }
        const uint32_t now = epcrf_word(c->view + EPC_H_HINT);
        if (now == 0 || now > offset)
            epcrf_set_word(c->view + EPC_H_HINT, offset);
        sepcfflock(c->file, 0, EPC_H_HINT, 4);
    }
    return nullptr;
}

epcstatus *epcrf_grow(epcregcxt *c, uint32_t size, uint32_t *restart)
{
    const uint32_t n = epcrf_word(c->view + EPC_H_GROWTH);
    if (n < 2)
        return epcst_add(nullptr, 20);
    // A growth count from a shared file is bounded: one step never adds more than 64 MB.
    if (uint64_t(n) * size > (64u << 20))
        return epcst_add(nullptr, 233);
    void *zeros = core_alloc_zeroed(size_t(n) * size);
    if (!zeros)
        return epcst_add(nullptr, 233);
    epcstatus *result = nullptr;
    *restart = EPC_HEADER_SIZE;
    if (sepcfflock(c->file, 1, EPC_H_END, 4) != 0) {
        core_free(zeros);
        return nullptr;
    }
    if (c->view_size != epcrf_word(c->view + EPC_H_END)) {
        sepcfflock(c->file, 0, EPC_H_END, 4);
        if (epcstatus *st = epcrf_refresh(c)) {
            epcst_free(st);
            result = epcst_add(nullptr, 324);
        }
        core_free(zeros);
        return result;
    }
    const uint32_t old_end = c->view_size;
    const ssize_t written = ::pwrite(c->file->fd, zeros, size_t(n) * size, off_t(old_end));
    if (written != ssize_t(size_t(n) * size)) {
        result = epcst_add(nullptr, 258);
    } else {
        sepcffflush(c->file);
        epcrf_set_word(c->view + EPC_H_END, old_end + n * size);
        *restart = old_end;
        if (epcstatus *st = epcrf_refresh(c)) {
            epcst_free(st);
            result = epcst_add(nullptr, 324);
        }
    }
    sepcfflock(c->file, 0, EPC_H_END, 4);
    core_free(zeros);
    return result;
}
}
