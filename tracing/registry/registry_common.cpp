// The create, open, attach, close and iteration steps of the three registries. Creating a
// registry wipes it, so it is refused while a live process is registered in the process
// registry; the files are made readable and writable only by their owner (or the
// administrators' group).
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "os_internal.h"
#include "registry_common.h"

namespace epc {

// The last flag makes registry_attach count attaches in the file's header; of the three registries
// only regids leaves it off.
const RegistryKind collections = {"VUR_COL", "collect.dat", 5, EPC_COL_SIZE, 117, 123, 125, 114, true};
const RegistryKind processes = {"VUR_PRO", "process.dat", 100, EPC_PRO_SIZE, 131, 139, 141, 130, true};
const RegistryKind regids = {"VUR_REGID", "regid.dat", 200, EPC_RID_SIZE, 97, 108, 110, 96, false};

namespace {

// Whether the process registry names a process other than this one that is still running.
bool live_processes_registered()
{
    char *path = nullptr;
    if (epcstatus *st = sepcfget_admin_path(&path, processes.variable, processes.file, 0)) {
        epcst_free(st);
        return false;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    core_free(path);
    if (fd < 0)
        return false;
    bool live = false;
    uint8_t word[4];
    const int32_t size = sepcffsize(fd);
    // Reads the file directly, so no context has to be open. A last record that is cut short is
    // not looked at.
    for (int64_t at = EPC_HEADER_SIZE; !live && at + EPC_PRO_SIZE <= size; at += EPC_PRO_SIZE) {
        uint8_t head[12];
        if (::pread(fd, head, sizeof head, off_t(at)) != ssize_t(sizeof head))
            break;
        std::memcpy(word, head, 4);
        uint32_t state, pid;
        std::memcpy(&state, head, 4);
        std::memcpy(&pid, head + 8, 4);
        // kill with signal 0 only tests for existence, and EPERM means the process exists under
        // another user. Values that turn negative as int32_t are excluded because kill would take
        // them as a process group. The caller's own record does not count.
        if (state == 1 && pid > 0 && pid != uint32_t(::getpid()) && int32_t(pid) > 0 &&
            (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            live = true;
    }
    ::close(fd);
    return live;
}

} // namespace

epcstatus *registry_create(const RegistryKind &kind)
{
    char *path = nullptr;
    if (epcstatus *st = sepcfget_admin_path(&path, kind.variable, kind.file, 0))
        return st;
    if (live_processes_registered()) {
        core_free(path);
        return epcst_add(epcst_add(nullptr, 401), kind.create_code);
    }
    const int fd = epciocreate(path, 0, int32_t(kind.records), int32_t(kind.size), 1, 0);
    if (fd < 0) {
        core_free(path);
        return epcst_add(nullptr, kind.create_code);
    }
    sepcfclose(fd);
    const int rc = sepcfchmodrw(path);
    core_free(path);
    return rc == 0 ? nullptr : epcst_add(nullptr, kind.create_code);
}

epcstatus *registry_open(epcregcxt *context, const RegistryKind &kind)
{
    // The mutex is recursive because registry_ready and registry_attach call this while already
    // holding it.
    std::lock_guard<std::recursive_mutex> guard(registry_mutex());
    if (context->file)
        return nullptr;
    char *path = nullptr;
    if (epcstatus *st = sepcfget_admin_path(&path, kind.variable, kind.file, 0))
        return st;
    context->file = sepcffopen(path, "rb+");
    core_free(path);
    return context->file ? nullptr : epcst_add(nullptr, kind.open_code);
}

epcstatus *registry_attach(epcregcxt *context, const RegistryKind &kind)
{
    std::lock_guard<std::recursive_mutex> guard(registry_mutex());
    if (epcstatus *st = registry_open(context, kind))
        return epcst_add(st, kind.attach_code);
    if (!context->view || context->view_size != epcrf_word(context->view + EPC_H_END))
        if (epcstatus *st = epcrf_refresh(context))
            return epcst_add(st, kind.attach_code);
    // Other processes add to the same word in the shared file, so the increment is atomic; a plain
    // read and write could lose a count.
    if (kind.counts_attach)
        __atomic_fetch_add(reinterpret_cast<uint32_t *>(context->view + EPC_H_ATTACH), 1u, __ATOMIC_RELAXED);
    return nullptr;
}

epcstatus *registry_close(epcregcxt *context, const RegistryKind &kind)
{
    if (!context)
        return epcst_add(nullptr, kind.close_code);
    std::lock_guard<std::recursive_mutex> guard(registry_mutex());
    if (context->view) {
        // epcrf_unmap does not release the mapping; closing the file below does, so record
        // addresses handed out earlier end with this call.
        epcrf_unmap(context->file, context->view, context->view_size);
        context->view = nullptr;
        context->view_size = 0;
    }
    if (context->file) {
        if (sepcffclose(context->file) != 0) {
            // The handle is dropped even when closing fails, so the next registry_ready opens the
            // file afresh.
            context->file = nullptr;
            return epcst_add(nullptr, kind.close_code);
        }
        context->file = nullptr;
    }
    return nullptr;
}

epcstatus *registry_ready(epcregcxt *context, const RegistryKind &kind, int32_t code)
{
    std::lock_guard<std::recursive_mutex> guard(registry_mutex());
    if (!context->file)
        if (epcstatus *st = registry_open(context, kind))
            return epcst_add(st, code);
    if (!context->view)
        if (epcstatus *st = registry_attach(context, kind))
            return epcst_add(st, code);
    return nullptr;
}

epcstatus *registry_next(epcregcxt *context, uint32_t size, uint8_t **current, int32_t code)
{
    // The position comes from the record's id word, not from its address, so it holds across a
    // replaced view. With 4164-byte records, id x leads to x + 4164; a null *current starts at the
    // first record.
    const uint32_t offset = *current ? epcrf_word(*current + 4) + size : EPC_HEADER_SIZE;
    if (*current && !on_grid(offset - size, size)) {
        *current = nullptr;
        return epcst_add(nullptr, code);
    }
    uint8_t *record = nullptr;
    // The end of the view arrives here as well. *current becomes null, so calling again after the
    // end starts over at the first record.
    if (epcstatus *st = epcrf_record(context, offset, size, &record)) {
        *current = nullptr;
        return epcst_add(st, code);
    }
    // Records added by epcrf_grow are all zeros and carry no id yet. Writing the offset lets the
    // next call step on from this record.
    if (epcrf_word(record + 4) != offset)
        epcrf_set_word(record + 4, offset);
    *current = record;
    return nullptr;
}

} // namespace epc
