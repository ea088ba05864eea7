// The object side of the OLE stand-in: embedded and linked objects as the container sees
// them (persistent storage, the object, its drawing, its link), the class table through which
// objects of a class are made, OLE's static picture objects, creation and loading of objects,
// and the OLE clipboard. No object server runs here: a class is an in-process factory that a
// program registers; a picture object needs no class.
//
// Entry points: win_co_register_class, win_co_revoke_class, win_co_create_instance,
// win_clsid_from_progid, win_progid_from_clsid, win_clsid_from_string;
// win_ole_create_static, win_ole_create, win_ole_create_from_data,
// win_ole_create_link_from_data, win_ole_load, win_ole_save; win_ole_set_clipboard,
// win_ole_get_clipboard, win_ole_query_create_from_data, win_ole_query_link_from_data;
// OleRun, win_ole_is_running. A class the machine registered (ole_classes.h) is named by its
// registered programmatic identifier, and its objects are loaded as win_ole_stored.h loads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win_ole.h"
#include "win_metafile.h"
#include "win_storage.h"

struct win_dc;
struct win_palette;
struct IOleClientSite;
struct win_window;
struct win_ole_rect;
struct IAdviseSink;

extern const IID IID_IOleObject, IID_IViewObject, IID_IOleLink, IID_IRunnableObject;
extern const CLSID CLSID_StaticMetafile, CLSID_StaticDib;

constexpr HRESULT OLE_E_STATIC = static_cast<HRESULT>(0x8004000B), OLE_E_NOTRUNNING = static_cast<HRESULT>(0x80040005),
                  OLEOBJ_S_INVALIDVERB = 0x00040180, OLE_E_CANT_BINDTOSOURCE = static_cast<HRESULT>(0x8004000A);
// REGDB_E_CLASSNOTREG and CO_E_CLASSSTRING come with the classes of win_com.h.
enum : uint16_t { CF_DIB = 8 };
enum : uint32_t { DVASPECT_ICON = 4 };
enum : int32_t { OLEIVERB_PRIMARY = 0, OLEIVERB_SHOW = -1, OLEIVERB_OPEN = -2, OLEIVERB_HIDE = -3 };

struct IPersistStorage : IUnknown {
    virtual HRESULT GetClassID(CLSID *out) = 0;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT InitNew(IStorage *storage) = 0;
    virtual HRESULT Load(IStorage *storage) = 0;
    virtual HRESULT Save(IStorage *storage, int same_as_load) = 0;
    virtual HRESULT SaveCompleted(IStorage *storage) = 0;

protected:
    ~IPersistStorage() = default;
};

// One verb of an object: its number, menu text, menu flags and attributes.
struct win_ole_verb {
    int32_t number;
    std::string name;
    uint32_t flags, attributes;
};

struct IOleObject : IUnknown {
    virtual HRESULT SetHostNames(const char *application, const char *object) = 0;
    virtual HRESULT Close(uint32_t save_option) = 0;
    // A verb with the message that asked for it (none), the container's site, the item index, the
    // window the object is shown in and its place there in HIMETRIC.
    virtual HRESULT DoVerb(int32_t verb, const void *message, IOleClientSite *site, int32_t index,
                           win_window *window, const win_ole_rect *position) = 0;
    virtual HRESULT Verbs(std::vector<win_ole_verb> *out) = 0;
    virtual HRESULT GetUserClassID(CLSID *out) = 0;
    // Extents are in HIMETRIC (hundredths of a millimetre).
    virtual HRESULT SetExtent(uint32_t aspect, int32_t width, int32_t height) = 0;
    virtual HRESULT GetExtent(uint32_t aspect, int32_t *width, int32_t *height) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT IsUpToDate() = 0;
    virtual HRESULT GetMiscStatus(uint32_t aspect, uint32_t *status) = 0;
    // The container's client site (referenced by the object), none to drop it. An object
    // that calls its container back keeps it; others need not take it.
    virtual HRESULT SetClientSite(IOleClientSite *) { return E_NOTIMPL; }
    // The colours the container draws with, as a logical palette the container owns and frees
    // after the call, for an object that draws with colours of its own. Objects that do not
    // take one refuse it.
    virtual HRESULT SetColorScheme(win_palette *) { return E_NOTIMPL; }
    // The user type name (which: 1 full, 2 short), copied into buffer; objects that keep none
    // refuse.
    virtual HRESULT GetUserType(uint32_t, char *, uint32_t) { return E_NOTIMPL; }

protected:
    ~IOleObject() = default;
};

struct IViewObject : IUnknown {
    // Draws the aspect into the rectangle (left, top, right, bottom) of the context.
    virtual HRESULT Draw(uint32_t aspect, win_dc *dc, int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // The container's sink told of changes to the aspect's drawing (none to stop); objects
    // that never change need not take it.
    virtual HRESULT SetAdvise(uint32_t, uint32_t, IAdviseSink *) { return E_NOTIMPL; }

protected:
    ~IViewObject() = default;
};

// An object with a server of its own to start before it does its work: Run starts it (the
// bind context is none here) and answers whether it runs.
struct IRunnableObject : IUnknown {
    virtual HRESULT Run(void *bind_context) = 0;
    // Nonzero while the object's server runs it.
    virtual int IsRunning() = 0;

protected:
    ~IRunnableObject() = default;
};
// Puts an object in its running state: one with a server to start (IRunnableObject) is asked
// to run and its answer returned; any other (an object of a registered in-process class, a
// static picture) runs as it is made: S_OK. E_INVALIDARG for none.
HRESULT OleRun(IUnknown *object);
// Whether the object runs: what a runnable object says, and true for any other (it runs as it
// is made); false for none.
int win_ole_is_running(IOleObject *object);

// A link: its source named by a display name (a file name, "!" and an item); none once the
// source was cancelled.
struct IOleLink : IUnknown {
    virtual HRESULT SetSourceDisplayName(const char *name) = 0;
    virtual HRESULT GetSourceDisplayName(std::string *out) = 0;
    // How the link follows its source: 1 automatically, 3 only when asked. Links that do not
    // say are updated only when asked.
    virtual HRESULT SetUpdateOptions(uint32_t) { return E_NOTIMPL; }
    virtual HRESULT GetUpdateOptions(uint32_t *) { return E_NOTIMPL; }
    // S_OK when the object is up to date with its source, S_FALSE when not; and bringing it
    // up to date (the bind context is none here). Links that cannot say refuse.
    virtual HRESULT IsUpToDate() { return E_NOTIMPL; }
    virtual HRESULT Update(void *) { return E_NOTIMPL; }

protected:
    ~IOleLink() = default;
};

// ---- classes -------------------------------------------------------------------------
// The factory (referenced) makes the class's objects from now on; its programmatic
// identifier names it too.
HRESULT win_co_register_class(const CLSID &clsid, const char *progid, IClassFactory *factory);
HRESULT win_co_revoke_class(const CLSID &clsid);
HRESULT win_co_create_instance(const CLSID &clsid, const IID &iid, void **out);
HRESULT win_clsid_from_progid(const char *progid, CLSID *out);
HRESULT win_progid_from_clsid(const CLSID &clsid, std::string *out);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" to an identifier; CO_E_CLASSSTRING otherwise.
HRESULT win_clsid_from_string(const char *text, CLSID *out);

// ---- metafile pictures ---------------------------------------------------------------------
// A metafile picture is what a format-3 medium (TYMED_MFPICT) holds in its global memory block:
// the mapping mode, the x and y extents (32-bit little-endian each; HIMETRIC for the picture
// modes) and then the metafile's bytes.
struct win_icon;
win_global *win_metafile_pict_create(int32_t mode, int32_t x_ext, int32_t y_ext, const win_metafile *metafile);
// The picture's metafile (new), mode and extents from its bytes; null when they hold none.
win_metafile *win_metafile_pict_read(const uint8_t *bytes, size_t size, int32_t *mode, int32_t *x_ext,
                                     int32_t *y_ext);
// A bitmap's picture: a metafile drawing it over its extent, its size at 96 pixels an inch.
win_global *win_metafile_pict_from_dib(const uint8_t *dib, size_t size);
// Plays the picture into the rectangle: S_OK, or E_FAIL for bytes holding no picture.
HRESULT win_metafile_pict_draw(win_dc *dc, const uint8_t *bytes, size_t size, int32_t left, int32_t top,
                               int32_t right, int32_t bottom);
// The picture rendered as a bitmap of its extent at 96 pixels an inch (at most 4096 on a side),
// on white; empty for bytes holding no picture.
std::vector<uint8_t> win_metafile_pict_to_dib(const uint8_t *bytes, size_t size);
// An object shown as an icon: the icon with its label centred under it in the icon-title font,
// as a picture of their size. The icon of a class is the system's application icon labelled
// with the class's user type as the machine registered it, else its programmatic identifier
// ("Object" for a class without either).
win_global *win_ole_metafile_pict_from_icon_and_label(const win_icon *icon, const char *label);
win_global *win_ole_get_icon_of_class(const CLSID &clsid);

// ---- creation and persistence ----------------------------------------------------------
// A static picture object in the storage from a device-independent bitmap.
HRESULT win_ole_create_static(const uint8_t *dib, size_t size, IStorage *storage, IUnknown **out);
// A static metafile object in the storage from a metafile picture's bytes.
HRESULT win_ole_create_static_metafile(const uint8_t *picture, size_t size, IStorage *storage, IUnknown **out);
// A new object of the class, initialised in the storage.
HRESULT win_ole_create(const CLSID &clsid, IStorage *storage, IUnknown **out);
// An object made from data: an "Embedded Object" storage copied into the storage and loaded.
HRESULT win_ole_create_from_data(IDataObject *data, IStorage *storage, IUnknown **out);
// A link made from the data's "Link Source": the source's class and display name.
HRESULT win_ole_create_link_from_data(IDataObject *data, IStorage *storage, IUnknown **out);
// The object whose class and state the storage holds.
HRESULT win_ole_load(IStorage *storage, IUnknown **out);
// Writes the object's class and saves it into the storage.
HRESULT win_ole_save(IPersistStorage *object, IStorage *storage, int same_as_load);
// The "Link Source" bytes of a class and a display name, as a stream medium reads them.
std::vector<uint8_t> win_ole_link_source(const CLSID &clsid, const std::string &display_name);
int win_ole_read_link_source(const uint8_t *bytes, size_t size, CLSID *clsid, std::string *display_name);

// ---- monikers --------------------------------------------------------------------------
// A name of an object's source: a file, an item inside it after a delimiter, or the two
// composed; its display name is the file name followed by the delimiter and the item.
extern const IID IID_IMoniker;
struct IMoniker : IUnknown {
    virtual HRESULT GetDisplayName(std::string *out) = 0;
    // 1 file, 2 item, 3 generic composite.
    virtual uint32_t Kind() = 0;

protected:
    ~IMoniker() = default;
};
HRESULT win_create_file_moniker(const char *path, IMoniker **out);
HRESULT win_create_item_moniker(const char *delimiter, const char *item, IMoniker **out);
HRESULT win_create_generic_composite(IMoniker *left, IMoniker *right, IMoniker **out);

// The class of a file: the class a compound file's root keeps; MK_E_CANTOPENFILE otherwise.
constexpr HRESULT MK_E_CANTOPENFILE = static_cast<HRESULT>(0x800401EA);
HRESULT win_get_class_file(const char *path, CLSID *out);
// An object embedded from a compound file (its elements copied into the storage and loaded),
// and a link to such a file (an object of its class whose source is the file).
HRESULT win_ole_create_from_file(const char *path, IStorage *storage, IUnknown **out);
HRESULT win_ole_create_link_to_file(const char *path, IStorage *storage, IUnknown **out);

// ---- the OLE clipboard -----------------------------------------------------------------
// The data object (referenced) goes on the clipboard; none empties it. Its device-
// independent bitmap, when it offers one, is also put on the system clipboard for other
// programs.
HRESULT win_ole_set_clipboard(IDataObject *data);
// What the clipboard offers: the data object put there by this process while it still owns
// the clipboard, else one reading the system clipboard: its bitmap as format 2, the medium
// (TYMED_GDI) holding it in global memory as a device-independent bitmap.
HRESULT win_ole_get_clipboard(IDataObject **out);
HRESULT win_ole_flush_clipboard(void);
// S_OK when the data can make an embedded object ("Embedded Object") or a link
// ("Link Source"); S_FALSE otherwise.
HRESULT win_ole_query_create_from_data(IDataObject *data);
HRESULT win_ole_query_link_from_data(IDataObject *data);
uint16_t win_ole_format(const char *name);
