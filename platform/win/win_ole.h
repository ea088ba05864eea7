// The OLE stand-in for drag and drop inside one process: global memory blocks, the task
// allocator, data objects with format enumerators and storage mediums, drop sources and
// targets, window registration and the drag loop, run from the window system's queue so that
// real pointer and key input on a display drive it as synthetic input does headless.
//
// Entry points: win_global_* (movable memory), win_task_alloc and win_task_free,
// win_release_stg_medium, win_ole_initialize and win_ole_uninitialize,
// win_register_drag_drop, win_revoke_drag_drop, win_lock_object_external, win_do_drag_drop,
// win_drag_script_idle (headless), and the object bridge's three object-data calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win.h"
#include "win_com.h"

extern const IID IID_IDataObject, IID_IEnumFORMATETC, IID_IDropSource, IID_IDropTarget;

constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064), DV_E_TYMED = static_cast<HRESULT>(0x80040069),
                  DATA_S_SAMEFORMATETC = 0x00040130, DRAGDROP_S_DROP = 0x00040100,
                  DRAGDROP_S_CANCEL = 0x00040101, DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102,
                  DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100),
                  DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101),
                  DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102);

enum : uint32_t {
    TYMED_NULL = 0, TYMED_HGLOBAL = 1, TYMED_FILE = 2, TYMED_ISTREAM = 4, TYMED_ISTORAGE = 8, TYMED_GDI = 16,
    TYMED_MFPICT = 32
};
enum : uint32_t { DVASPECT_CONTENT = 1 };
enum : uint32_t { DATADIR_GET = 1, DATADIR_SET = 2 };
enum : uint32_t {
    DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4,
    DROPEFFECT_SCROLL = 0x80000000u
};
// Key state words of the drag: buttons and modifiers held.
enum : uint32_t { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10, MK_ALT = 0x20 };
enum : uint16_t { CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3 };
enum : uint32_t { GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40, GMEM_DDESHARE = 0x2000 };

// ---- global memory -------------------------------------------------------------------------
// A movable block: a handle whose bytes are reached through a lock. Null for no memory.
typedef struct win_global win_global;
win_global *win_global_alloc(uint32_t flags, size_t size);
// Grows or shrinks the block in place of its handle; null (the block kept) when it cannot.
win_global *win_global_realloc(win_global *block, size_t size, uint32_t flags);
void *win_global_lock(win_global *block);
int win_global_unlock(win_global *block);
size_t win_global_size(const win_global *block);
void win_global_free(win_global *block);
// Blocks allocated and not freed: what tests check a drag leaves behind.
int win_global_live(void);
// The task allocator that OLE hands arrays out of, counted the same way.
void *win_task_alloc(size_t size);
void win_task_free(void *block);
int win_task_live(void);

// ---- data transfer -------------------------------------------------------------------------
struct FORMATETC {
    uint16_t cfFormat;
    void *ptd;          // target device: always none here
    uint32_t dwAspect;
    int32_t lindex;
    uint32_t tymed;
};
struct STGMEDIUM {
    uint32_t tymed;
    union {
        win_global *hGlobal;
        IUnknown *pstg;   // a storage or stream
        void *handle;
    };
    IUnknown *pUnkForRelease;   // released in place of the medium when set
};
// Frees what the medium holds (or releases its release object) and clears it.
void win_release_stg_medium(STGMEDIUM *medium);

struct IEnumFORMATETC : IUnknown {
    virtual HRESULT Next(uint32_t count, FORMATETC *out, uint32_t *fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC **out) = 0;

protected:
    ~IEnumFORMATETC() = default;
};

struct IDataObject : IUnknown {
    virtual HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC *format, STGMEDIUM *medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC *format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) = 0;
    virtual HRESULT SetData(FORMATETC *format, STGMEDIUM *medium, int release) = 0;
    virtual HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC **out) = 0;
    virtual HRESULT DAdvise(FORMATETC *format, uint32_t flags, IUnknown *sink, uint32_t *connection) = 0;
    virtual HRESULT DUnadvise(uint32_t connection) = 0;
    virtual HRESULT EnumDAdvise(IUnknown **out) = 0;

protected:
    ~IDataObject() = default;
};

struct IDropSource : IUnknown {
    virtual HRESULT QueryContinueDrag(int escape_pressed, uint32_t keys) = 0;
    virtual HRESULT GiveFeedback(uint32_t effect) = 0;

protected:
    ~IDropSource() = default;
};

struct POINTL {
    int32_t x, y;
};

struct IDropTarget : IUnknown {
    virtual HRESULT DragEnter(IDataObject *data, uint32_t keys, POINTL point, uint32_t *effect) = 0;
    virtual HRESULT DragOver(uint32_t keys, POINTL point, uint32_t *effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject *data, uint32_t keys, POINTL point, uint32_t *effect) = 0;

protected:
    ~IDropTarget() = default;
};

// ---- the library and the drag loop ------------------------------------------------------------
// Counted per process: S_OK for the first, S_FALSE when already initialised.
HRESULT win_ole_initialize(void);
void win_ole_uninitialize(void);
// A top-level or child window takes drops through the target (referenced until revoked).
HRESULT win_register_drag_drop(win_window *window, IDropTarget *target);
HRESULT win_revoke_drag_drop(win_window *window);
// Keeps an object alive from outside (lock) or lets it go (unlock; released when asked).
HRESULT win_lock_object_external(IUnknown *object, int lock, int release_on_last_unlock);
// Runs the drag until the source ends it: DRAGDROP_S_DROP with the effect the target took,
// DRAGDROP_S_CANCEL with effect 0, or E_INVALIDARG. Pointer and key input go to the loop, not
// to the windows; other messages are dispatched, and the target under the pointer is asked
// again every 50 ms so that it can scroll.
HRESULT win_do_drag_drop(IDataObject *data, IDropSource *source, uint32_t allowed, uint32_t *effect);
// Headless, a drag whose queue runs dry asks this hook for more (a test queues input or
// advances the manual clock): 1 to go on, 0 to cancel the drag. Without a hook it is cancelled.
typedef int (*win_drag_idle)(void *data);
void win_drag_script_idle(win_drag_idle idle, void *data);
// Drags run so far (for tests).
int win_drag_count(void);

// The object bridge's object-data calls, answered as for data that holds no embedded object:
// no descriptor, no storage (E_FAIL) and no metafile picture.
win_global *win_ole_object_descriptor(IUnknown *object, const char *name, uint32_t aspect);
HRESULT win_ole_object_data(IUnknown *object, const FORMATETC *format, STGMEDIUM *medium, int lock);
win_global *win_ole_metafile_picture(IUnknown *object, uint32_t aspect, void *target_device);
