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
// OLE_E_STATIC. A linked object (its stream "\x01Ole" says so) also answers IOleLink; as no
// server can be bound, updating a link does nothing and starts nothing.
enum : uint32_t {
    OLE_E_STATIC = 0x8004000B, OLE_E_BLANK = 0x80040007, OLE_E_CANTCONVERT = 0x80040011,
    OLE_REGDB_E_CLASSNOTREG = 0x80040154, OLE_CO_E_APPNOTFOUND = 0x800401F5,
};
struct IOleObject : IUnknown {
    virtual HRESULT DoVerb(int32_t verb, const void *message, void *site, int32_t index, void *window,
                           const int32_t *rectangle) = 0;
    virtual HRESULT GetUserClassID(ole_guid *out) = 0;
    virtual HRESULT Close(uint32_t save_option) = 0;
    // The cached presentation's bytes (none: no presentation).
    virtual const uint8_t *Presentation(uint32_t *size) = 0;
    // The extent, in HIMETRIC, that the presentation caches for the aspect; OLE_E_BLANK
    // without a presentation of that aspect.
    virtual HRESULT GetExtent(uint32_t aspect, int32_t size[2]) = 0;
    // The user type name (which: 1 full, 2 short), copied into buffer: no class is registered
    // here, so the one the object's stream "\x01CompObj" keeps, or a failure without one.
    virtual HRESULT GetUserType(uint32_t which, char *buffer, uint32_t capacity) = 0;
    // Brings the object up to date with its source: nothing to do for a static object.
    virtual HRESULT Update() = 0;
    // The object's miscellaneous status for the aspect (OLEMISC bits): 0 here.
    virtual HRESULT GetMiscStatus(uint32_t aspect, uint32_t *status) = 0;
protected:
    ~IOleObject() = default;
};
// The link of a linked object. Update options: 1 automatic, 2 manual.
struct IOleLink : IUnknown {
    virtual HRESULT SetUpdateOptions(uint32_t options) = 0;
    virtual HRESULT GetUpdateOptions(uint32_t *options) = 0;
    // Points the link at a source named by display name (none: the link is cut).
    virtual HRESULT SetSourceDisplayName(const char *name, const ole_guid &clsid) = 0;
    // The source's display name; a failure when the link has no source.
    virtual HRESULT GetSourceDisplayName(char *buffer, uint32_t capacity) = 0;
    // S_OK when the object is up to date with its source, S_FALSE when not.
    virtual HRESULT IsUpToDate() = 0;
    // Updating reads no source here: it is counted and answers S_OK.
    virtual HRESULT Update(void *bind_context) = 0;
protected:
    ~IOleLink() = default;
};
extern const ole_guid OLE_IID_OLEOBJECT, OLE_IID_OLELINK;
// Loads the object whose streams lie in storage (its class from the storage).
HRESULT OleLoad(IStorage *storage, const ole_guid &iid, void *site, void **out);
// The object's streams stay where they were loaded from: saving into that storage (same
// as load) does nothing; saving into another copies them there.
HRESULT OleSave(IOleObject *object, IStorage *storage, int32_t same_as_load);
// No object runs in a server here: always 0.
int32_t OleIsRunning(IOleObject *object);
// Draws the aspect of the object into bounds {left, top, right, bottom} of a device context
// of the window system (win_dc): the device-independent bitmap its presentation caches
// (uncompressed, 1, 4, 8, 24 or 32 bits a pixel), stretched to the bounds. OLE_E_BLANK when
// it caches no such bitmap of that aspect; nothing is drawn then.
struct win_dc;
HRESULT OleDraw(IOleObject *object, uint32_t aspect, struct win_dc *dc, const int32_t bounds[4]);
// New objects of a class, from a file or as a link to one need a server: none answers here.
HRESULT OleCreate(const ole_guid &clsid, IStorage *storage, void **out);
HRESULT OleCreateFromFile(const char *file, IStorage *storage, void **out);
HRESULT OleCreateLinkToFile(const char *file, IStorage *storage, void **out);
// For tests: how many link updates were asked for, and the file an object was last to be
// made from (OleCreateFromFile, OleCreateLinkToFile).
int32_t ole_standin_link_updates(void);
const char *ole_standin_last_file(void);
// The update option and source of a link stream "\x01Ole" (version, flags with bit 0 for a
// link, update option, reserved word, then three counted monikers: reserved, relative and
// absolute source): 0, or 1 when the bytes are no link's. has_source is 1 when the absolute
// source moniker is not empty.
int32_t ole_link_stream_read(const uint8_t *bytes, uint32_t size, uint32_t *update_option, int32_t *has_source);
// The user type a "\x01CompObj" stream keeps, cut to capacity - 1 characters into buffer: its
// length, 0 when the bytes hold none.
uint32_t ole_compobj_user_type(const uint8_t *bytes, uint32_t size, char *buffer, uint32_t capacity);
