// Storage streams over segments, files, store long fields and caller callbacks; database
// columns are handed to database_stream.cpp. A stream keeps its own copy of the descriptor,
// its mode, position and the length of the storage as far as it knows; writes past the
// capacity grow a segment by half again plus the request.
#include "stream_internal.h"

#include "ros.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace mmstream {

// Letters combine freely in a mode, so "rnb" answers yes for 'r', 'n' and 'b' in any order.
bool has(const mmrp_stream *s, char letter)
{
    return std::strchr(s->mode, letter) != nullptr;
}

} // namespace mmstream

using namespace mmstream;

namespace {

bool can_read(const mmrp_stream *s)
{
    return s->readable;
}

bool can_write(const mmrp_stream *s)
{
    return s->writable;
}

// The path of a file descriptor with either separator, as the C library wants it.
std::string file_path(const mm_toolkit_string &path)
{
    // A negative length means the text is null-terminated; otherwise the length alone bounds it
    // and a terminator is not needed.
    std::string p = path.length < 0 ? std::string(path.text) : std::string(path.text, size_t(path.length));
    for (char &c : p)
        if (c == '\\')
            c = '/';
    return p;
}

bool open_file(mmrp_stream *s)
{
    if (!s->descriptor.u.path.text)
        return false;
    std::string mode;
    // The letter 'n' asks for an unbuffered file and is not a standard fopen letter, so it is
    // dropped here: "rnb" opens as "rb".
    for (const char *m = s->mode; *m; ++m)
        if (*m != 'n')
            mode += *m;
    s->file = std::fopen(file_path(s->descriptor.u.path).c_str(), mode.c_str());
    if (!s->file)
        return false;
    // setvbuf has to come before any other operation on the file, hence ahead of the seeks below.
    if (has(s, 'n'))
        std::setvbuf(s->file, nullptr, _IONBF, 0);
    s->capacity = kUnlimited;
    s->length = 0;
    // Without 'r' the file was opened with 'w', which truncates it, so the length stays 0. The
    // failure returns below leave the file open; release() closes it.
    if (has(s, 'r')) {
        if (std::fseek(s->file, 0, SEEK_END) != 0)
            return false;
        long end = std::ftell(s->file);
        if (end < 0 || std::fseek(s->file, 0, SEEK_SET) != 0)
            return false;
        s->length = uint32_t(end);
    }
    return true;
}

bool open_long_field(ut_context *context, mmrp_stream *s)
{
    auto &d = s->descriptor.u.store;
    s->capacity = kUnlimited;
    // A negative length from the store fails the open. "r+" takes this branch too and keeps the
    // old content, while a plain write starts from length 0.
    if (has(s, 'r')) {
        long n = roslen(context, d.store, d.table, d.module, d.long_field);
        if (n < 0)
            return false;
        s->length = uint32_t(n);
    } else {
        roslds(context, d.store, d.table, d.module, d.long_field);
        s->length = 0;
    }
    return true;
}

// Serves both a failed open and a normal close. The record goes last because the descriptor lives
// inside it. Segments, stores and connections belong to the caller and are left alone.
void release(ut_context *context, mmrp_stream *s)
{
    if (s->file)
        std::fclose(s->file);
    mmrpf(context, &s->descriptor);
    mmzapcfr(context, s);
}

} // namespace

// Copies the descriptor, then lets its kind open the storage. The mode must hold 'r' or 'w'; '+'
// or 'b' alone is refused. A failure returns null.
extern "C" mmrp_stream *mmrpo(ut_context *context, const mmrp_descriptor *descriptor, const char *mode)
{
    if (!descriptor || !mode || (!std::strchr(mode, 'r') && !std::strchr(mode, 'w')))
        return nullptr;
    auto *s = static_cast<mmrp_stream *>(mmzapcal(context, sizeof(mmrp_stream)));
    if (!s)
        return nullptr;
    // The zeroes leave file null, which release() tests, and terminate the mode, of which strncpy
    // below copies at most seven characters.
    std::memset(s, 0, sizeof *s);
    if (mmrpcp(context, &s->descriptor, descriptor) != MM_OK) {
        mmzapcfr(context, s);
        return nullptr;
    }
    std::strncpy(s->mode, mode, sizeof s->mode - 1);
    // Every read and write asks; the mode letters are looked at once.
    s->readable = has(s, 'r') || has(s, '+');
    s->writable = has(s, 'w') || has(s, '+');
    bool ok = false;
    switch (s->descriptor.kind) {
    case MMRP_SEGMENT:
        ok = s->descriptor.u.segment != nullptr;
        if (ok) {
            s->capacity = mmmmgs(context, s->descriptor.u.segment);
            // A reading stream, "r+" included, takes the whole segment as content. A writing
            // stream starts empty, although its capacity is the segment's size at once.
            s->length = has(s, 'r') ? s->capacity : 0;
        }
        break;
    case MMRP_FILE:
        ok = open_file(s);
        break;
    case MMRP_STORE_LONG_FIELD:
        ok = open_long_field(context, s);
        break;
    case MMRP_DATABASE_COLUMN:
        ok = database_open(context, s);
        break;
    case MMRP_CALLBACKS: {
        auto &c = s->descriptor.u.callbacks;
        // A null handle counts as a failed open, and the close callback is then not called.
        s->handle = c.open(c.user, s->mode);
        ok = s->handle != nullptr;
        break;
    }
    // MMRP_RESERVED passes mmrpcp but arrives here with ok still false, so such a descriptor can
    // be copied but not opened.
    default:
        break;
    }
    if (!ok) {
        release(context, s);
        return nullptr;
    }
    s->position = 0;
    return s;
}

extern "C" void mmrpc(ut_context *context, mmrp_stream *s)
{
    if (!s)
        return;
    if (s->descriptor.kind == MMRP_CALLBACKS)
        s->descriptor.u.callbacks.close(s->descriptor.u.callbacks.user, s->handle);
    // Closing by kind runs while the descriptor and the record still exist; release() then frees
    // them.
    if (s->descriptor.kind == MMRP_DATABASE_COLUMN)
        database_close(context, s);
    release(context, s);
}

// The count is clipped to what lies between position and length: at 3490 of 3500, a request for
// 100 yields 10. A stream that may not read returns 0, just as at the end of the data. Callback
// streams skip this bookkeeping.
extern "C" uint32_t mmrpr(ut_context *context, mmrp_stream *s, uint32_t count, void *buffer)
{
    if (!can_read(s))
        return 0;
    if (s->descriptor.kind == MMRP_CALLBACKS) {
        auto &c = s->descriptor.u.callbacks;
        return c.read(c.user, s->handle, count, buffer);
    }
    // The comparison protects the unsigned subtraction, which would wrap to a huge count if the
    // position lay past the length.
    uint32_t left = s->length > s->position ? s->length - s->position : 0;
    uint32_t n = count < left ? count : left;
    uint32_t got = 0;
    switch (s->descriptor.kind) {
    case MMRP_SEGMENT:
        got = mmmmsg(context, s->descriptor.u.segment, buffer, s->position, n);
        break;
    case MMRP_FILE:
        got = uint32_t(std::fread(buffer, 1, n, s->file));
        break;
    case MMRP_STORE_LONG_FIELD: {
        auto &d = s->descriptor.u.store;
        if (n == 0 ||
            roslrd(context, d.store, d.table, d.module, d.long_field, long(s->position), long(n), buffer, nullptr) == 1) {
            got = n;
            break;
        }
        // The long field may be shorter than the stream believed: read what is left of it.
        long length = roslen(context, d.store, d.table, d.module, d.long_field);
        if (length < 0)
            break;
        long rest = length - long(s->position);
        // A second read is tried only for a non-empty rest shorter than the first request;
        // otherwise the failure had another cause and got stays 0.
        if (rest > 0 && rest < long(n) &&
            roslrd(context, d.store, d.table, d.module, d.long_field, long(s->position), rest, buffer, nullptr) == 1)
            got = uint32_t(rest);
        break;
    }
    case MMRP_DATABASE_COLUMN:
        got = database_read(context, s, n, buffer);
        break;
    default:
        break;
    }
    // Taken before the position advances, because it records where this read began.
    s->previous_read = s->position;
    s->position += got;
    return got;
}

// Returns the bytes the storage took, and the position advances by just that many. The length only
// ever grows here: writing 3 bytes at offset 4 of a ten-byte stream leaves it at 10.
extern "C" uint32_t mmrpw(ut_context *context, mmrp_stream *s, uint32_t count, const void *data)
{
    if (!can_write(s))
        return 0;
    if (s->descriptor.kind == MMRP_CALLBACKS) {
        auto &c = s->descriptor.u.callbacks;
        return c.write(c.user, s->handle, count, data);
    }
    // Added in 64 bits so the sum cannot wrap; an end beyond 32 bits is refused before the storage
    // is touched.
    uint64_t end = uint64_t(s->position) + count;
    if (end > 0xFFFFFFFFu)
        return 0;
    if (s->capacity != kUnlimited && end > s->capacity) {
        if (s->descriptor.kind != MMRP_SEGMENT)
            return 0;
        // Writing 2000 bytes to a segment of 1000 resizes it to 1000 * 3 / 2 + 2000 = 3500. An
        // empty segment grows to exactly the request. If the resize fails, position, length and
        // capacity stay as they were.
        uint64_t grown = s->capacity ? uint64_t(s->capacity) * 3 / 2 + count : count;
        if (grown > 0xFFFFFFFFu || mmmmsr(context, s->descriptor.u.segment, uint32_t(grown)) != MM_OK)
            return 0;
        s->capacity = uint32_t(grown);
    }
    uint32_t put = 0;
    switch (s->descriptor.kind) {
    case MMRP_SEGMENT:
        put = mmmmss(context, s->descriptor.u.segment, data, s->position, count);
        break;
    case MMRP_FILE:
        put = uint32_t(std::fwrite(data, 1, count, s->file));
        break;
    case MMRP_STORE_LONG_FIELD: {
        auto &d = s->descriptor.u.store;
        if (roslwr(context, d.store, d.table, d.module, d.long_field, long(s->position), long(count), data,
                   nullptr) == 1)
            put = count;
        break;
    }
    case MMRP_DATABASE_COLUMN:
        put = database_write(context, s, count, data);
        break;
    default:
        break;
    }
    s->position += put;
    if (s->position > s->length)
        s->length = s->position;
    return put;
}

// Returns 1 after moving, or 0 with the position unchanged. Targets run from 0 to the length
// inclusive, so a seek cannot open a gap past the end. Callback streams apply their own rules to
// the masked whence.
extern "C" int mmrps(ut_context *context, mmrp_stream *s, int32_t offset, int32_t whence)
{
    whence &= 0xFF;
    if (s->descriptor.kind == MMRP_CALLBACKS) {
        auto &c = s->descriptor.u.callbacks;
        return c.seek(c.user, s->handle, offset, whence);
    }
    int64_t target;
    switch (whence) {
    case 0:
        if (offset < 0 || uint32_t(offset) > s->length)
            return 0;
        target = offset;
        break;
    case 1:
        // Signed 64-bit arithmetic lets a negative target show: position 3500 with offset -3501
        // gives -1 and is refused.
        target = int64_t(s->position) + offset;
        if (target < 0 || target > int64_t(s->length))
            return 0;
        break;
    case 2:
        // The end must be known before it can be counted from, so a readable column of unknown
        // length is measured first.
        if (s->descriptor.kind == MMRP_DATABASE_COLUMN && has(s, 'r') && !s->length_known &&
            !database_measure(context, s))
            return 0;
        if (offset > 0)
            return 0;
        target = int64_t(s->length) + offset;
        if (target < 0)
            return 0;
        break;
    default:
        return 0;
    }
    // The storage moves before the recorded position does, so a refusal leaves that position
    // alone. For a file opened with '+', this is also the positioning call C requires between a
    // write and a following read.
    if (s->descriptor.kind == MMRP_FILE && std::fseek(s->file, long(target), SEEK_SET) != 0)
        return 0;
    if (s->descriptor.kind == MMRP_DATABASE_COLUMN && !database_seek(context, s, uint32_t(target)))
        return 0;
    s->position = uint32_t(target);
    return 1;
}

extern "C" uint32_t mmrpt(ut_context *, mmrp_stream *s)
{
    if (s->descriptor.kind == MMRP_CALLBACKS) {
        auto &c = s->descriptor.u.callbacks;
        return c.tell(c.user, s->handle);
    }
    return s->position;
}

// Copies the record as it stands, then gives the destination its own path or clause. Other
// pointers stay shared and must outlive the copy. Texts the destination held before are
// overwritten, not freed, so pass it through mmrpf first.
extern "C" int mmrpcp(ut_context *context, mmrp_descriptor *destination, const mmrp_descriptor *source)
{
    *destination = *source;
    switch (source->kind) {
    case MMRP_SEGMENT:
    case MMRP_RESERVED:
        return MM_OK;
    case MMRP_FILE:
        return mmutcpystr(context, &destination->u.path, &source->u.path);
    case MMRP_STORE_LONG_FIELD:
        return source->u.store.store ? MM_OK : MM_BAD_DATA;
    case MMRP_DATABASE_COLUMN: {
        const auto &c = source->u.column;
        // The plain copy left the caller's clause here. Clearing it before the checks keeps a
        // failed copy from holding a text that mmrpf would free.
        destination->u.column.clause = nullptr;
        if (!c.connection || !c.clause || (c.external_type != 24 && c.external_type != 95))
            return MM_BAD_DATA;
        size_t n = std::strlen(c.clause) + 1;
        auto *clause = static_cast<char *>(mmzapcal(context, uint32_t(n)));
        if (!clause)
            return MM_NO_MEMORY;
        std::memcpy(clause, c.clause, n);
        destination->u.column.clause = clause;
        return MM_OK;
    }
    case MMRP_CALLBACKS: {
        const auto &c = source->u.callbacks;
        // The six functions are called later without a null check, so one missing function rejects
        // the descriptor here.
        return c.open && c.close && c.read && c.write && c.seek && c.tell ? MM_OK : MM_FAIL;
    }
    default:
        return MM_FAIL;
    }
}

extern "C" int mmrpcs(ut_context *, mmrp_stream *s, void *, int32_t cursor)
{
    if (s->descriptor.kind != MMRP_DATABASE_COLUMN)
        return MM_WRONG_STATE;
    s->descriptor.u.column.cursor = cursor;
    // The earlier select belonged to the old cursor, so it no longer counts as done.
    s->select_done = false;
    return MM_OK;
}

// Meant for descriptors filled by mmrpcp: it frees the path or clause, which in a hand-built
// descriptor may be the caller's own memory.
extern "C" void mmrpf(ut_context *context, mmrp_descriptor *descriptor)
{
    if (descriptor->kind == MMRP_FILE) {
        mmzapcfr(context, descriptor->u.path.text);
        descriptor->u.path = mm_toolkit_string{nullptr, 0, 0};
    } else if (descriptor->kind == MMRP_DATABASE_COLUMN) {
        mmzapcfr(context, descriptor->u.column.clause);
        descriptor->u.column.clause = nullptr;
    }
}
