// The file package's handlers: a session's ten file slots, each holding its location, file
// name and mode while it is in use, and its directory, file and stream while the stream is
// open. A slot is free, open, or suspended (stream closed, texts kept); its next use opens the
// stream again, appending when writing and skipping what was read when reading.
//
// Rules the slots keep:
//  1. Whether a file may be opened is the host's decision (callback slot 11), asked before
//     anything else of the open is looked at; a host without the callback allows no file.
//  2. A close status the file service reports when a stream is closed behind the program's
//     back (suspend) is kept in the slot and reported as a write error at the slot's next
//     use, or by close and close all: a lost write never reads as success.
#include "builtin_support.h"

#include "core.h"

#include <cstring>

namespace {

using namespace builtin;

enum : int32_t {
    SUCCESS = 0, INVALID_PATH, INVALID_MODE, INVALID_FILEHANDLE, INVALID_OPERATION, READ_ERROR, WRITE_ERROR,
    INTERNAL_ERROR, NO_DATA_FOUND, VALUE_ERROR_STATUS
};
enum : uint16_t { READ = 1, WRITE = 2, APPEND = 6, APPEND_BIT = 4 };
constexpr int SLOTS = 10;

struct file_slot {
    char *directory;         // null: the slot is free
    char *file;
    uint16_t mode;
    int32_t bytes_read;
    int32_t close_status;
    core_file_object *dir_object;
    core_file_object *file_object;
    core_file_stream *stream;
};

struct file_context {
    kg_context *kctx;
    psi_session_record *session;
    uint32_t flags;          // bit 0: streams may be open
    file_slot slot[SLOTS];
};

file_context *context_of(psi_engine_context *ectx, bool create)
{
    psi_session_record *s = ectx->session;
    if (!s)
        return nullptr;
    auto *c = static_cast<file_context *>(s->file_context);
    if (!c && create) {
        c = static_cast<file_context *>(kghalf(ectx->kctx, s->heap, sizeof(file_context), 1, nullptr, "pifictx"));
        c->kctx = ectx->kctx;
        c->session = s;
        s->file_context = c;
    }
    if (c)
        c->flags |= 1;
    return c;
}

void release(kg_context *kctx, kg_heap *heap, file_slot &f, bool free_slot)
{
    if (f.stream) {
        const int status = core_file_stream_close(f.stream);
        if (status && !f.close_status)
            f.close_status = status;
    }
    core_file_release(f.file_object);
    core_file_release(f.dir_object);
    f.stream = nullptr;
    f.file_object = f.dir_object = nullptr;
    if (free_slot) {
        if (f.directory)
            kghfrf(kctx, heap, f.directory, "pififd.dir");
        if (f.file)
            kghfrf(kctx, heap, f.file, "pififd.file");
        f = file_slot{};
    }
}

// Opens or checks slot `handle` for the wanted mode (0: any); a status.
int32_t use_slot(psi_engine_context *ectx, file_context *c, int32_t handle, uint16_t wanted, bool opening)
{
    if (handle < 0 || handle >= SLOTS)
        return INVALID_FILEHANDLE;
    file_slot &f = c->slot[handle];
    const bool reopening = !opening;
    if (opening) {
        f.mode = wanted;
        f.bytes_read = 0;
        f.close_status = 0;
        f.file_object = nullptr;
        f.stream = nullptr;
    } else {
        if (!f.directory)
            return INVALID_FILEHANDLE;
        if ((f.mode & wanted) != wanted)
            return INVALID_OPERATION;
        if (f.close_status) {
            f.close_status = 0;
            if (f.mode & WRITE)
                return WRITE_ERROR;
        }
    }
    if (wanted == 0 || f.stream)
        return SUCCESS;
    f.dir_object = core_file_directory(f.directory);
    f.file_object = f.dir_object ? core_file_in(f.dir_object, f.file) : nullptr;
    if (!f.file_object) {
        release(ectx->kctx, ectx->session->heap, f, true);
        return INVALID_PATH;
    }
    const int access = !(f.mode & WRITE) ? 1 : (opening && !(f.mode & APPEND_BIT)) ? 6 : 16;
    f.stream = core_file_stream_open(access);
    if (!f.stream) {
        release(ectx->kctx, ectx->session->heap, f, true);
        return INTERNAL_ERROR;
    }
    if (core_file_stream_attach(f.stream, f.file_object) != 0) {
        release(ectx->kctx, ectx->session->heap, f, true);
        return INVALID_OPERATION;
    }
    if (reopening && f.mode == READ) {
        char piece[1025];
        for (int32_t skipped = 0; skipped < f.bytes_read;) {
            const int32_t want = f.bytes_read - skipped < 1024 ? f.bytes_read - skipped : 1024;
            const long n = core_file_stream_read_line(f.stream, piece, static_cast<size_t>(want) + 1);
            if (n == -1)
                return NO_DATA_FOUND;
            if (n < 0)
                return READ_ERROR;
            skipped += static_cast<int32_t>(n);
        }
    }
    return SUCCESS;
}

void status(pei_context *ictx, uint32_t *slots, int32_t s) { pisosc(ictx, slot_address(ictx, slots, 0), s, 0); }

// The handle argument at slot 1 (a null handle is no slot's).
int32_t handle_arg(pei_context *ictx, uint32_t *slots)
{
    int32_t h;
    return arg_int(ictx, slots, 1, h) ? h : -1;
}

char *copy_text(psi_engine_context *ectx, const text &t, const char *tag)
{
    char *p = static_cast<char *>(kghalf(ectx->kctx, ectx->session->heap, t.n + 1, 1, nullptr, tag));
    if (p && t.n)
        std::memcpy(p, t.p, t.n);
    return p;
}

bool write_bytes(file_slot &f, const void *data, size_t n)
{
    return core_file_stream_write(f.stream, data, n) == n;
}

// The checked slot of the handle in slot 1 for the wanted mode (the context made when
// needed); null with the status stored when there is no context or the check fails.
file_slot *checked_slot(pei_context *ictx, uint32_t *slots, uint16_t wanted)
{
    file_context *c = context_of(ictx->ectx, true);
    if (!c) {
        status(ictx, slots, INTERNAL_ERROR);
        return nullptr;
    }
    const int32_t h = handle_arg(ictx, slots);
    const int32_t s = use_slot(ictx->ectx, c, h, wanted, false);
    if (s != SUCCESS) {
        status(ictx, slots, s);
        return nullptr;
    }
    return &c->slot[h];
}

} // namespace

extern "C" {

void pifopn(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 5))
        return;
    psi_engine_context *ectx = ictx->ectx;
    const uint32_t handle_slot = slot_address(ictx, slots, 4);
    pisosc(ictx, handle_slot, 0, -1);
    file_context *c = context_of(ectx, true);
    if (!c)
        return status(ictx, slots, INTERNAL_ERROR);
    const text location = arg_text(ictx, slots, 1), name = arg_text(ictx, slots, 2), mode = arg_text(ictx, slots, 3);
    // A null location or name is nowhere the host could allow.
    if (location.null || name.null)
        return status(ictx, slots, INVALID_PATH);
    // The host's check takes the texts without the host handle.
    using allow_check = intptr_t (*)(psi_engine_context *, const char *, uint32_t, const char *, uint32_t);
    psi_host_callback slot11 = ectx->process && ectx->process->callbacks ? ectx->process->callbacks[11] : nullptr;
    const auto allows = reinterpret_cast<allow_check>(reinterpret_cast<void *>(slot11));
    if (!allows || !allows(ectx, location.c(), location.n, name.c(), name.n))
        return status(ictx, slots, INVALID_PATH);
    const char m = mode.null ? 0 : mode.c()[0];
    const uint16_t wanted = m == 'A' || m == 'a' ? APPEND : m == 'R' || m == 'r' ? READ : m == 'W' || m == 'w' ? WRITE : 0;
    if (!wanted)
        return status(ictx, slots, INVALID_MODE);
    int32_t h = 0;
    while (h < SLOTS && c->slot[h].directory)
        ++h;
    if (h == SLOTS)
        return status(ictx, slots, INVALID_OPERATION);
    file_slot &f = c->slot[h];
    f.directory = copy_text(ectx, location, "pififd.dir");
    f.file = copy_text(ectx, name, "pififd.file");
    if (!f.directory || !f.file) {
        release(ectx->kctx, ectx->session->heap, f, true);
        return status(ictx, slots, INTERNAL_ERROR);
    }
    const int32_t s = use_slot(ectx, c, h, wanted, true);
    if (s == SUCCESS)
        pisosc(ictx, handle_slot, h, 0);
    status(ictx, slots, s);
}

void pifcls(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 2))
        return;
    psi_engine_context *ectx = ictx->ectx;
    file_context *c = context_of(ectx, true);
    if (!c)
        return status(ictx, slots, INTERNAL_ERROR);
    const int32_t h = handle_arg(ictx, slots);
    int32_t s = use_slot(ectx, c, h, 0, false);
    if (s == INVALID_FILEHANDLE || s == INVALID_OPERATION)
        return status(ictx, slots, s);
    // A write error kept from a suspension is this close's answer; the slot is freed anyway.
    file_slot &f = c->slot[h];
    if (f.stream) {
        const int closed = core_file_stream_close(f.stream);
        f.stream = nullptr;
        if (closed)
            s = WRITE_ERROR;
    }
    release(ectx->kctx, ectx->session->heap, f, true);
    status(ictx, slots, s);
}

void pifcla(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 1))
        return;
    psi_engine_context *ectx = ictx->ectx;
    file_context *c = context_of(ectx, true);
    if (!c)
        return status(ictx, slots, INTERNAL_ERROR);
    int32_t s = SUCCESS;
    for (file_slot &f : c->slot) {
        if (!f.directory)
            continue;
        const bool writing = f.mode & WRITE;
        release(ectx->kctx, ectx->session->heap, f, false);
        if (writing && f.close_status)
            s = WRITE_ERROR;
        release(ectx->kctx, ectx->session->heap, f, true);
    }
    status(ictx, slots, s);
}

void pifrdl(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 4))
        return;
    const uint32_t line_slot = slot_address(ictx, slots, 2);
    pisoch(ictx, line_slot, nullptr, 0, 0);
    file_slot *fs = checked_slot(ictx, slots, READ);
    if (!fs)
        return;
    file_slot &f = *fs;
    char line[1025];
    const long n = core_file_stream_read_line(f.stream, line, sizeof line);
    if (n == -1)
        return status(ictx, slots, NO_DATA_FOUND);
    if (n < 0)
        return status(ictx, slots, READ_ERROR);
    f.bytes_read += static_cast<int32_t>(n);
    uint32_t k = static_cast<uint32_t>(n);
    if (line[k - 1] == '\n')
        --k;
    int32_t maximum = 0;
    const bool has_maximum = arg_int(ictx, slots, 3, maximum);
    const uint32_t cut = has_maximum && maximum >= 0 && static_cast<uint32_t>(maximum) < k ? static_cast<uint32_t>(maximum) : k;
    pisoch(ictx, line_slot, reinterpret_cast<const uint8_t *>(line), cut, 0);
    status(ictx, slots, cut < k ? VALUE_ERROR_STATUS : SUCCESS);
}

void pifwrt(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    if (!context_of(ictx->ectx, true))
        return status(ictx, slots, INTERNAL_ERROR);
    const text t = arg_text(ictx, slots, 2);
    if (t.null)
        return status(ictx, slots, SUCCESS);
    if (file_slot *f = checked_slot(ictx, slots, WRITE))
        status(ictx, slots, write_bytes(*f, t.p, t.n) ? SUCCESS : WRITE_ERROR);
}

void pifnwl(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    file_slot *f = checked_slot(ictx, slots, WRITE);
    if (!f)
        return;
    int32_t lines = 0;
    arg_int(ictx, slots, 2, lines);
    for (int32_t i = 0; i < lines; ++i)
        if (!write_bytes(*f, "\n", 1))
            return status(ictx, slots, WRITE_ERROR);
    status(ictx, slots, SUCCESS);
}

void pifflu(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 2))
        return;
    file_slot *f = checked_slot(ictx, slots, 0);
    if (!f)
        return;
    if (!f->stream)
        return status(ictx, slots, SUCCESS);
    if (!(f->mode & WRITE))
        return status(ictx, slots, INVALID_OPERATION);
    status(ictx, slots, core_file_stream_flush(f->stream) ? WRITE_ERROR : SUCCESS);
}

void pifsus(psi_engine_context *ectx)
{
    file_context *c = ectx->session ? static_cast<file_context *>(ectx->session->file_context) : nullptr;
    if (!c)
        return;
    for (file_slot &f : c->slot)
        if (f.directory)
            release(ectx->kctx, ectx->session->heap, f, false);
    c->flags &= ~1u;
}

void piftrm(kg_context *kctx, psi_session_record *session)
{
    file_context *c = session ? static_cast<file_context *>(session->file_context) : nullptr;
    if (!c)
        return;
    for (file_slot &f : c->slot)
        if (f.directory)
            release(kctx, session->heap, f, true);
    kghfrf(kctx, session->heap, c, "pifictx");
    session->file_context = nullptr;
}

} // extern "C"
