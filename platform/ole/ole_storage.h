// Structured storage of the object layer: storages and streams as counted objects over the
// project's compound files, byte arrays (lock bytes) in global memory or supplied by the
// caller, and the global memory blocks themselves. Only what a container keeps its objects
// in; every object is single-threaded.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ole.h"
// The interfaces (IUnknown, IStream, IStorage, IOleObject, IOleLink), identifiers and storage
// modes are the COM stand-in's, so that a program holding objects of both stand-ins sees one
// layout of each.
#include "win_ole_objects.h"
#include "win_ole_stored.h"

enum : uint32_t {
    OLE_E_FAIL = 0x80004005, OLE_E_NOINTERFACE = 0x80004002, OLE_E_UNEXPECTED = 0x8000FFFF,
    OLE_E_INVALIDARG = 0x80070057, OLE_E_OUTOFMEMORY = 0x8007000E,
    OLE_STG_E_FILENOTFOUND = 0x80030002, OLE_STG_E_ACCESSDENIED = 0x80030005,
    OLE_STG_E_INVALIDFUNCTION = 0x80030001, OLE_STG_E_MEDIUMFULL = 0x80030070,
    OLE_STG_E_FILEALREADYEXISTS = 0x80030050, OLE_STG_E_INVALIDHEADER = 0x800300FB,
    OLE_STG_E_READFAULT = 0x8003001E,
};

extern const IID OLE_IID_LOCKBYTES;

// Statistics of lock bytes: type 3, and their size.
struct ole_statstg {
    const char *name;  // always none here
    uint32_t type;
    uint64_t size;
    uint32_t mode;
    CLSID clsid;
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

// Global memory: movable blocks addressed by handle, locked to a pointer.
typedef struct ole_global *HGLOBAL;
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
HRESULT ReadClassStg(IStorage *storage, GUID *out);
HRESULT WriteClassStg(IStorage *storage, const GUID &clsid);

// For tests: how many storage, stream and lock-bytes objects are alive.
int32_t ole_standin_live_objects(void);

// Objects. Every object loaded is drawn from the presentation cached in its storage (stream
// "\x02OlePres000"). One of a class registered on this machine (ole_classes.h; the class that
// stands in for its own when one is registered as TreatAs) is that class's: its verbs and
// user types are the registered ones, and a verb starts the class's server program
// (CO_E_APPNOTFOUND when there is none); one of an unknown class is static, refusing verbs
// with OLE_E_STATIC. A linked object (its stream "\x01Ole" says so) also answers IOleLink; as no
// server can be bound, updating a link does nothing and starts nothing.
// OLE_E_STATIC comes with the objects of win_ole_objects.h.
enum : uint32_t {
    OLE_E_BLANK = 0x80040007, OLE_E_CANTCONVERT = 0x80040011,
    OLE_REGDB_E_CLASSNOTREG = 0x80040154, OLE_CO_E_APPNOTFOUND = 0x800401F5,
    OLE_OLEOBJ_E_INVALIDVERB = 0x80040181, OLE_CO_E_SERVER_EXEC_FAILURE = 0x80080005,
};
// Loads the object whose streams lie in storage (its class from the storage).
HRESULT OleLoad(IStorage *storage, const GUID &iid, void *site, void **out);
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
// A new object of a class is made by the server program its registration names
// (LocalServer32): started as "<program> -Embedding <file>", it writes a compound file of its
// class into the file and ends with status 0; the object is copied into the storage and loaded
// there. REGDB_E_CLASSNOTREG for a class not registered, CO_E_APPNOTFOUND when it names no
// program or the file is not of its class, CO_E_SERVER_EXEC_FAILURE when the server fails or
// takes longer than a minute. From a file: a compound file of a registered class is copied
// into the storage and loaded there (CO_E_APPNOTFOUND for any other file). A link to a file
// needs a server that can be bound: none answers here.
HRESULT OleCreate(const GUID &clsid, IStorage *storage, void **out);
HRESULT OleCreateFromFile(const char *file, IStorage *storage, void **out);
HRESULT OleCreateLinkToFile(const char *file, IStorage *storage, void **out);
// For tests: the file an object was last to be made from (OleCreateFromFile,
// OleCreateLinkToFile). ole_standin_link_updates comes with the stored objects.
const char *ole_standin_last_file(void);
