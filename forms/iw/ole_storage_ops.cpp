// The storage operations of OLE container items: a memory segment (the record's compound-file
// image) opened as a storage over a lock-bytes object, a new compound file made on an empty
// one, both released together, and the segment found again under its lock bytes.
#include "iwed.h"
#include "media_items.h"
#include "ole_storage.h"

int32_t iw_ole_open_storage(hicgc services, mmmm_segment **segment, IStorage **storage, ILockBytes **bytes)
{
    *storage = nullptr;
    *bytes = nullptr;
    mmmm_segment *none = nullptr;
    const bool existing = segment && *segment;
    if (iwed_segment_lockbytes(services, bytes, segment ? segment : &none) != 0) {
        *bytes = nullptr;
        return 1;
    }
    const uint32_t mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    const bool ok = existing ? StgOpenStorageOnILockBytes(*bytes, nullptr, mode, nullptr, 0, storage) == 0
                             // A new compound file is written out at once, so that the segment
                             // holds a file another reader opens even before anything is put in.
                             : StgCreateDocfileOnILockBytes(*bytes, mode | STGM_CREATE, 0, storage) == 0 &&
                                   (*storage)->Commit(0) == 0;
    if (!ok) {
        // The lock bytes own the segment now and free it with themselves.
        iw_ole_release_storage(*storage, *bytes);
        *storage = nullptr;
        *bytes = nullptr;
        if (segment) *segment = nullptr;
        return 1;
    }
    return 0;
}

void iw_ole_release_storage(IStorage *storage, ILockBytes *bytes) { ic_release_com_pair(nullptr, storage, bytes); }

mmmm_segment *iw_ole_storage_segment(hicgc services, ILockBytes *bytes)
{
    return bytes ? iwed_lockbytes_owner(services, bytes) : nullptr;
}
