// Structured storage of the COM stand-in: storages and streams as counted objects over the
// project's compound files, opened with OLE's mode words (access, sharing, transactions,
// creation). Sharing is kept for the process: a file open without sharing refuses a second
// open of it. A transacted root writes its file only when committed; a direct one writes
// what changed when its last object goes.
//
// Entry points: win_stg_create_docfile, win_stg_open_storage, win_read_class_stg,
// win_write_class_stg, win_stg_open_memory, win_stg_image; the IStorage and IStream interfaces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win_com.h"

extern const IID IID_IStorage, IID_IStream, IID_IPersistStorage;

constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001),
                  STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002),
                  STG_E_PATHNOTFOUND = static_cast<HRESULT>(0x80030003),
                  STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005),
                  STG_E_INSUFFICIENTMEMORY = static_cast<HRESULT>(0x80030008),
                  STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009),
                  STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001D),
                  STG_E_SHAREVIOLATION = static_cast<HRESULT>(0x80030020),
                  STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050),
                  STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070),
                  STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FB),
                  STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FC),
                  STG_E_INVALIDFLAG = static_cast<HRESULT>(0x800300FF),
                  STG_E_NOTCURRENT = static_cast<HRESULT>(0x80030101),
                  STG_E_REVERTED = static_cast<HRESULT>(0x80030102);

enum : uint32_t {
    STGM_DIRECT = 0x0, STGM_READ = 0x0, STGM_WRITE = 0x1, STGM_READWRITE = 0x2,
    STGM_SHARE_DENY_NONE = 0x40, STGM_SHARE_DENY_READ = 0x30, STGM_SHARE_DENY_WRITE = 0x20,
    STGM_SHARE_EXCLUSIVE = 0x10, STGM_PRIORITY = 0x40000, STGM_TRANSACTED = 0x10000,
    STGM_FAILIFTHERE = 0x0, STGM_CREATE = 0x1000, STGM_CONVERT = 0x20000,
    STGM_DELETEONRELEASE = 0x4000000,
};
enum : uint32_t { STGC_DEFAULT = 0, STGC_ONLYIFCURRENT = 2 };
enum : uint32_t { STGTY_STORAGE = 1, STGTY_STREAM = 2 };
enum : uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

struct IStream : IUnknown {
    virtual HRESULT Read(void *buffer, uint32_t count, uint32_t *read) = 0;
    virtual HRESULT Write(const void *buffer, uint32_t count, uint32_t *written) = 0;
    virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t *position) = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    // The stream's size in bytes.
    virtual HRESULT Size(uint64_t *size) = 0;

protected:
    ~IStream() = default;
};

struct IStorage : IUnknown {
    virtual HRESULT CreateStream(const char *name, uint32_t mode, IStream **out) = 0;
    virtual HRESULT OpenStream(const char *name, uint32_t mode, IStream **out) = 0;
    virtual HRESULT CreateStorage(const char *name, uint32_t mode, IStorage **out) = 0;
    virtual HRESULT OpenStorage(const char *name, uint32_t mode, IStorage **out) = 0;
    // Every element of this storage, and its class, into the destination.
    virtual HRESULT CopyTo(IStorage *destination) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT DestroyElement(const char *name) = 0;
    virtual HRESULT SetClass(const CLSID &clsid) = 0;
    virtual HRESULT GetClass(CLSID *clsid) = 0;
    // The name and kind (STGTY_*) of the element at index; S_FALSE past the last.
    virtual HRESULT Element(uint32_t index, char *name, uint32_t capacity, uint32_t *type) = 0;
    // The mode the storage was opened with.
    virtual uint32_t Mode() = 0;

protected:
    ~IStorage() = default;
};

// A compound file at name; without a name, a temporary file in TMPDIR removed when released.
HRESULT win_stg_create_docfile(const char *name, uint32_t mode, IStorage **out);
HRESULT win_stg_open_storage(const char *name, uint32_t mode, IStorage **out);
// A compound file in memory: the size bytes given (copied), or a new empty one when size is 0.
// STG_E_INVALIDHEADER when the bytes are not a sound compound file.
HRESULT win_stg_open_memory(const void *bytes, size_t size, uint32_t mode, IStorage **out);
// The bytes of a compound file whose root holds what storage holds, in memory the caller
// frees with free().
HRESULT win_stg_image(IStorage *storage, void **bytes, size_t *size);
HRESULT win_read_class_stg(IStorage *storage, CLSID *out);
HRESULT win_write_class_stg(IStorage *storage, const CLSID &clsid);
// Storage and stream objects alive (for tests).
int win_storage_live(void);
