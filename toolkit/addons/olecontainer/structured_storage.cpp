// The structured-storage calls of the container: compound files, sub-storages and streams
// opened by a masked mode record, reads, writes and seeks, each failure given as the
// container's status for its OLE result.
#include "olecontainer_internal.h"

namespace {

// Each opening call merges the caller's mode record with its own defaults in mode_of, passes the
// resulting STGM mode to OLE and sends the result through status_of. A file storage from uidcrfc
// or uidcrfo is the root from which sub-storages and streams are opened. The caller owns each
// interface it receives and gives it back through uidcrcl or uidcrsl. Storages are transacted by
// default, so their changes need uidcrcm before the release.
struct mode_defaults {
    uint32_t transaction, access, sharing, creation;
};
constexpr mode_defaults file_create{STGM_TRANSACTED, STGM_READWRITE, STGM_SHARE_EXCLUSIVE, STGM_CREATE};
constexpr mode_defaults file_open{STGM_TRANSACTED, STGM_READWRITE, STGM_SHARE_EXCLUSIVE, 0};
// Streams default to direct mode because OLE compound files do not support transacted streams.
constexpr mode_defaults stream_create{STGM_DIRECT, STGM_READWRITE, STGM_SHARE_EXCLUSIVE, STGM_CREATE};
constexpr mode_defaults stream_open{STGM_DIRECT, STGM_READWRITE, STGM_SHARE_EXCLUSIVE, 0};

// The OLE mode of a record over a call's defaults, and the record's name as text.
int mode_of(ut_context *context, const uidc_mode *record, mode_defaults d, uint32_t &mode, std::string &name)
{
    // Bit 0x1 says that the record carries a name, and without it the call fails with 1 before OLE
    // is reached.
    if (!record || !(record->mask & 0x1)) return 1;
    ui_string imported{};
    if (int status = uizutStringImport(context, &imported, &record->name); status) return status;
    // The text is copied before the imported string is freed, and a null text becomes an empty
    // name.
    name = imported.text ? imported.text : "";
    uizutStringFreeInternal(context, &imported);
    uint32_t extra = 0;
    const uint32_t m = record->mask;
    // A field counts only when its mask bit is set, and a value not listed keeps the call's
    // default.
    if (m & 0x2) {
        if (record->transaction == 1) d.transaction = STGM_DIRECT;
        else if (record->transaction == 2) d.transaction = STGM_TRANSACTED;
    }
    if (m & 0x4) {
        if (record->access == 1) d.access = STGM_READ;
        else if (record->access == 2) d.access = STGM_WRITE;
        else if (record->access == 3) d.access = STGM_READWRITE;
    }
    if (m & 0x8) {
        if (record->sharing == 1) d.sharing = STGM_SHARE_DENY_NONE;
        else if (record->sharing == 2) d.sharing = STGM_SHARE_DENY_READ;
        else if (record->sharing == 3) d.sharing = STGM_SHARE_DENY_WRITE;
        else if (record->sharing == 4) d.sharing |= STGM_SHARE_EXCLUSIVE;
    }
    if (m & 0x10) {
        if (record->creation == 1) d.creation = STGM_CREATE;
        else if (record->creation == 2) d.creation = STGM_CONVERT;
        else if (record->creation == 3) d.creation = 0;
    }
    if (m & 0x20) {
        if (record->extra == 1) extra = STGM_PRIORITY;
        else if (record->extra == 2) extra = STGM_DELETEONRELEASE;
    }
    // For example, uidcrfo with mask 0x5 and access 1 gives STGM_TRANSACTED | STGM_READ |
    // STGM_SHARE_EXCLUSIVE, which is 0x10010.
    mode = d.transaction | d.access | d.sharing | d.creation | extra;
    return 0;
}

int status_of(HRESULT result)
{
    return kestrum_raise(kestrum_map_result(result));
}

} // namespace

extern "C" {

int uidcrfc(ut_context *context, const uidc_mode *record, IStorage **out)
{
    kestrum_start(context);
    uint32_t mode;
    std::string name;
    if (int status = mode_of(context, record, file_create, mode, name); status) return status;
    // This is a plain 1 that bypasses status_of, whereas the sub-storage and stream calls answer a
    // null argument with the status for E_FAIL.
    if (!out) return 1;
    return status_of(win_stg_create_docfile(name.c_str(), mode, out));
}

int uidcrfo(ut_context *context, const uidc_mode *record, IStorage **out)
{
    kestrum_start(context);
    uint32_t mode;
    std::string name;
    if (int status = mode_of(context, record, file_open, mode, name); status) return status;
    if (!out) return 1;
    return status_of(win_stg_open_storage(name.c_str(), mode, out));
}

// Sub-storages share the transacted file defaults, so committing one passes its changes only to
// the parent, which must be committed in turn for them to reach the file.
int uidcrc(ut_context *context, IStorage *storage, const uidc_mode *record, IStorage **out)
{
    uint32_t mode;
    std::string name;
    if (int status = mode_of(context, record, file_create, mode, name); status) return status;
    if (!storage || !out) return status_of(E_FAIL);
    return status_of(storage->CreateStorage(name.c_str(), mode, out));
}

int uidcro(ut_context *context, IStorage *storage, const uidc_mode *record, IStorage **out)
{
    uint32_t mode;
    std::string name;
    if (int status = mode_of(context, record, file_open, mode, name); status) return status;
    if (!storage || !out) return status_of(E_FAIL);
    return status_of(storage->OpenStorage(name.c_str(), mode, out));
}

int uidcrcm(ut_context *, IStorage *storage)
{
    // STGC_ONLYIFCURRENT makes the commit fail if someone else has committed since this storage
    // was opened, so their changes are not overwritten.
    return storage ? status_of(storage->Commit(STGC_ONLYIFCURRENT)) : status_of(E_FAIL);
}

int uidcrrv(ut_context *, IStorage *storage)
{
    return storage ? status_of(storage->Revert()) : status_of(E_FAIL);
}

int uidcrcl(ut_context *, IStorage *storage)
{
    if (!storage) return 1;
    // Releasing does not commit: when the last reference to a transacted storage goes, its
    // uncommitted changes are lost.
    storage->Release();
    return 0;
}

int uidcrsc(ut_context *context, IStorage *storage, const uidc_mode *record, IStream **out)
{
    uint32_t mode;
    std::string name;
    if (int status = mode_of(context, record, stream_create, mode, name); status) return status;
    if (!storage || !out) return status_of(E_FAIL);
    return status_of(storage->CreateStream(name.c_str(), mode, out));
}

int uidcrso(ut_context *context, IStorage *storage, const uidc_mode *record, IStream **out)
{
    uint32_t mode;
    std::string name;
    if (int status = mode_of(context, record, stream_open, mode, name); status) return status;
    if (!storage || !out) return status_of(E_FAIL);
    return status_of(storage->OpenStream(name.c_str(), mode, out));
}

// A read at the end of the stream can succeed with fewer bytes than asked for, so callers must
// look at the count in read as well as the status.
int uidcrsr(ut_context *, IStream *stream, void *buffer, uint32_t count, uint32_t *read)
{
    return stream ? status_of(stream->Read(buffer, count, read)) : status_of(E_FAIL);
}

int uidcrsw(ut_context *, IStream *stream, const void *buffer, uint32_t count, uint32_t *written)
{
    return stream ? status_of(stream->Write(buffer, count, written)) : status_of(E_FAIL);
}

int uidcrss(ut_context *, IStream *stream, int32_t origin, int32_t offset)
{
    if (!stream) return status_of(E_FAIL);
    // Only the low 16 bits of origin count, and the offset keeps its sign: origin 2 with offset
    // -40 lands 40 bytes before the end. The new position is not returned.
    return status_of(stream->Seek(int64_t(offset), uint32_t(origin) & 0xFFFF, nullptr));
}

int uidcrsl(ut_context *, IStream *stream)
{
    if (!stream) return 1;
    stream->Release();
    return 0;
}

} // extern "C"
