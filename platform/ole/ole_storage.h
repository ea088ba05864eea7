// Structured storage of the object layer: storages and streams as counted objects over the
// project's compound files, byte arrays (lock bytes) in global memory or supplied by the
// caller, and the global memory blocks themselves. Only what a container keeps its objects
// in; every object is single-threaded.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ole.h"

enum : uint32_t {
    OLE_E_FAIL = 0x80004005, OLE_E_NOINTERFACE = 0x80004002, OLE_E_UNEXPECTED = 0x8000FFFF,
    OLE_E_INVALIDARG = 0x80070057, OLE_E_OUTOFMEMORY = 0x8007000E,
    OLE_STG_E_FILENOTFOUND = 0x80030002, OLE_STG_E_ACCESSDENIED = 0x80030005,
    OLE_STG_E_INVALIDFUNCTION = 0x80030001, OLE_STG_E_MEDIUMFULL = 0x80030070,
    OLE_STG_E_FILEALREADYEXISTS = 0x80030050, OLE_STG_E_INVALIDHEADER = 0x800300FB,
    OLE_STG_E_READFAULT = 0x8003001E,
};

// Storage modes: the bits a container passes.
enum : uint32_t {
    STGM_READ = 0x0, STGM_WRITE = 0x1, STGM_READWRITE = 0x2, STGM_SHARE_EXCLUSIVE = 0x10,
    STGM_CREATE = 0x1000, STGM_CONVERT = 0x20000, STGM_TRANSACTED = 0x10000,
    STGM_DELETEONRELEASE = 0x4000000,
};

struct ole_guid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};
bool operator==(const ole_guid &a, const ole_guid &b);
extern const ole_guid OLE_IID_UNKNOWN, OLE_IID_LOCKBYTES, OLE_IID_STORAGE, OLE_IID_STREAM;

// Statistics of a storage, stream or lock bytes: type 1 storage, 2 stream, 3 lock bytes.
struct ole_statstg {
    const char *name;  // always none here
    uint32_t type;
    uint64_t size;
    uint32_t mode;
    ole_guid clsid;
};

struct IUnknown {
    virtual HRESULT QueryInterface(const ole_guid &iid, void **out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
protected:
    ~IUnknown() = default;
};

// A byte array that a compound file lives on. Slots in this order after IUnknown.
struct ILockBytes : IUnknown {
    virtual HRESULT ReadAt(uint64_t offset, void *buffer, uint32_t count, uint32_t *read) = 0;
    virtual HRESULT WriteAt(uint64_t offset, const void *buffer, uint32_t count, uint32_t *written) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t type) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t type) = 0;
    virtual HRESULT Stat(ole_statstg *out, uint32_t flag) = 0;
protected:
    ~ILockBytes() = default;
};

struct IStream : IUnknown {
    virtual HRESULT Read(void *buffer, uint32_t count, uint32_t *read) = 0;
    virtual HRESULT Write(const void *buffer, uint32_t count, uint32_t *written) = 0;
    // origin 0 from the start, 1 from the position, 2 from the end.
    virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t *position) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Stat(ole_statstg *out, uint32_t flag) = 0;
protected:
    ~IStream() = default;
};

struct IStorage : IUnknown {
    virtual HRESULT CreateStream(const char *name, uint32_t mode, IStream **out) = 0;
    virtual HRESULT OpenStream(const char *name, uint32_t mode, IStream **out) = 0;
    virtual HRESULT CreateStorage(const char *name, uint32_t mode, IStorage **out) = 0;
    virtual HRESULT OpenStorage(const char *name, uint32_t mode, IStorage **out) = 0;
    // Every element of this storage, and its class, into destination.
    virtual HRESULT CopyTo(IStorage *destination) = 0;
    // Writes the whole compound file to its file or lock bytes.
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT DestroyElement(const char *name) = 0;
    virtual HRESULT SetClass(const ole_guid &clsid) = 0;
    virtual HRESULT Stat(ole_statstg *out, uint32_t flag) = 0;
    // The name and kind (1 storage, 2 stream) of the element at index; S_FALSE past the last.
    virtual HRESULT Element(uint32_t index, char *name, uint32_t capacity, uint32_t *type) = 0;
protected:
    ~IStorage() = default;
};

// Global memory: movable blocks addressed by handle, locked to a pointer.
typedef struct ole_global *HGLOBAL;
enum : uint32_t { GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40, GMEM_DDESHARE = 0x2000 };
HGLOBAL GlobalAlloc(uint32_t flags, size_t size);
void *GlobalLock(HGLOBAL memory);
int32_t GlobalUnlock(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);

// Lock bytes over a global block (none: a new empty one), freed with the lock bytes when asked.
HRESULT CreateILockBytesOnHGlobal(HGLOBAL memory, int32_t delete_on_release, ILockBytes **out);
HRESULT GetHGlobalFromILockBytes(ILockBytes *bytes, HGLOBAL *out);
// S_OK when the bytes start like a compound file, S_FALSE when they do not, a failure when
// they cannot be read.
HRESULT StgIsStorageILockBytes(ILockBytes *bytes);
HRESULT StgCreateDocfileOnILockBytes(ILockBytes *bytes, uint32_t mode, uint32_t reserved, IStorage **out);
// Reads the bytes whole; lock bytes whose size is unknown (all ones) are read in sectors of
// 512 bytes until a read fails.
HRESULT StgOpenStorageOnILockBytes(ILockBytes *bytes, IStorage *priority, uint32_t mode, void *exclude,
                                   uint32_t reserved, IStorage **out);
// A compound file at name; without a name, a temporary file in TMPDIR (removed on release
// with STGM_DELETEONRELEASE).
HRESULT StgCreateDocfile(const char *name, uint32_t mode, uint32_t reserved, IStorage **out);
HRESULT StgOpenStorage(const char *name, IStorage *priority, uint32_t mode, void *exclude, uint32_t reserved,
                       IStorage **out);
HRESULT ReadClassStg(IStorage *storage, ole_guid *out);
HRESULT WriteClassStg(IStorage *storage, const ole_guid &clsid);

// For tests: how many storage, stream and lock-bytes objects are alive.
int32_t ole_standin_live_objects(void);

// Objects. No object server runs here: every object loaded is static, drawn from the
// presentation cached in its storage (stream "\x02OlePres000") and refusing verbs with
// OLE_E_STATIC.
enum : uint32_t { OLE_E_STATIC = 0x8004000B };
struct IOleObject : IUnknown {
    virtual HRESULT DoVerb(int32_t verb, const void *message, void *site, int32_t index, void *window,
                           const int32_t *rectangle) = 0;
    virtual HRESULT GetUserClassID(ole_guid *out) = 0;
    virtual HRESULT Close(uint32_t save_option) = 0;
    // The cached presentation's bytes (none: no presentation).
    virtual const uint8_t *Presentation(uint32_t *size) = 0;
protected:
    ~IOleObject() = default;
};
extern const ole_guid OLE_IID_OLEOBJECT;
// Loads the object whose streams lie in storage (its class from the storage).
HRESULT OleLoad(IStorage *storage, const ole_guid &iid, void *site, void **out);
// The object's streams stay where they were loaded from: saving into that storage (same
// as load) does nothing; saving into another copies them there.
HRESULT OleSave(IOleObject *object, IStorage *storage, int32_t same_as_load);
