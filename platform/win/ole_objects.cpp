// The object side of the OLE stand-in: the class table, brace-form identifiers, pictures as
// device-independent bitmaps, the static picture object, object creation, loading and saving,
// and the OLE clipboard over the system clipboard.
#include "com_counted.h"
#include "win_ole_objects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "win.h"
#include "win_dc.h"
#include "win_font.h"
#include "win_icon.h"
#include "win_ole_sites.h"
#include "win_ole_stored.h"
#include "ole_classes.h"

// Objects are made through a process-wide table of class factories, and a load tries that table
// before the classes registered on the machine; pictures without a server are built here directly.
// Saving writes the class identifier into the storage ahead of the contents, and loading reads it
// back to choose what to create, so the two steps depend on that order. Creation from data or from
// a file first copies the source into the caller's storage and then takes the ordinary load path.
// Metafile pictures travel as one byte block, a 12-byte header and then the metafile bits, which
// the drawing, conversion and clipboard code share. The clipboard pairs a held data object with a
// sequence number, which tells whether that object is still the current content.
const IID IID_IOleObject = {0x00000112, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IViewObject = {0x0000010D, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IOleLink = {0x0000011D, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IRunnableObject = {0x00000126, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IMoniker = {0x0000000F, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID CLSID_StaticMetafile = {0x00000315, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID CLSID_StaticDib = {0x00000316, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// These identifiers share the tail of the standard OLE range and differ just in their first
// number, so the macro takes that number alone. It is undefined again right after use to keep the
// name out of the rest of the code.
#define OLE_IID(n) {n, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
const IID IID_IOleClientSite = OLE_IID(0x00000118), IID_IAdviseSink = OLE_IID(0x0000010F),
          IID_IOleWindow = OLE_IID(0x00000114), IID_IOleInPlaceSite = OLE_IID(0x00000119),
          IID_IOleInPlaceObject = OLE_IID(0x00000113), IID_IOleInPlaceActiveObject = OLE_IID(0x00000117),
          IID_IOleInPlaceUIWindow = OLE_IID(0x00000115), IID_IOleInPlaceFrame = OLE_IID(0x00000116);
#undef OLE_IID
const IID IID_IOleControl = {0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IOleControlSite = {0xB196B289, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IProvideClassInfo = {0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IPropertyNotifySink = {0x9BFBBC02, 0xEFF1, 0x101A, {0x84, 0xED, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

namespace {

// One class this program can make itself. The entry owns a reference on its factory, taken in
// win_co_register_class and given back in win_co_revoke_class; copying an entry does not add one.
struct class_entry {
    CLSID clsid;
    std::string progid;
    IClassFactory *factory;
};
// Holds at most one entry per class identifier, because registering a class revokes its earlier
// entry first. Lookups walk it in order of registration.
std::vector<class_entry> classes;

// Reads byte by byte, so the pointer needs no alignment and the result does not depend on the
// machine's byte order: 10 01 00 00 gives 0x110. The top byte is widened to unsigned before its
// shift, since a value of 0x80 or more would otherwise run into the sign bit of an int. The caller
// must have checked that four bytes are there.
uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t rd16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
// Appends the lowest byte first, the order rd32 expects: 0x110 becomes 10 01 00 00.
void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void put16(std::vector<uint8_t> &v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

// The presentation stream of a picture object: format, aspect, item index, advise flags,
// width, height, byte count and the bitmap.
constexpr const char *presentation_stream = "\x02OlePres000";

// Reads from the stream's current position, while the buffer is sized by the whole stream, so a
// caller that did not just open the stream must seek to the start first. A null stream, a failed
// size query or a size above 1 GiB gives an empty result, which callers see as too short to hold
// their header. The reference on the stream stays with the caller.
std::vector<uint8_t> read_all(IStream *stream)
{
    std::vector<uint8_t> out;
    uint64_t size = 0;
    if (!stream || stream->Size(&size) != S_OK || size > (1u << 30)) return out;
    out.resize(size_t(size));
    uint32_t n = 0;
    stream->Read(out.data(), uint32_t(out.size()), &n);
    // A short read leaves just the bytes that arrived, so the callers' length checks work on real
    // data and not on the zero fill.
    out.resize(n);
    return out;
}

// A picture object: a bitmap or a metafile picture without a server, drawn from its
// presentation; its verbs are refused as a static object refuses them.
class Picture final : public com_counted<IPersistStorage, IOleObject, IViewObject, IDataObject> {
public:
    Picture(uint16_t format, std::vector<uint8_t> bytes) : format_(format), bytes_(std::move(bytes)) {}
    // IUnknown and IOleObject are answered with the same pointer, because COM compares objects by
    // their IUnknown pointer and it has to be the same at each request. The class has several
    // interface bases, so each branch casts to the one asked for; a void pointer would not be
    // adjusted later.
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IOleObject) *out = static_cast<IOleObject *>(this);
        else if (iid == IID_IPersistStorage) *out = static_cast<IPersistStorage *>(this);
        else if (iid == IID_IViewObject) *out = static_cast<IViewObject *>(this);
        else if (iid == IID_IDataObject) *out = static_cast<IDataObject *>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // The reference belongs to the caller, who must release it; the refused case returned
        // before this point with a null result and no reference.
        AddRef();
        return S_OK;
    }
    // persistence
    HRESULT GetClassID(CLSID *out) override
    {
        *out = metafile() ? CLSID_StaticMetafile : CLSID_StaticDib;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT InitNew(IStorage *) override { return S_OK; }
    // Replaces the picture with the one in the storage. The format and bytes are assigned after
    // all checks have passed, so a failed load leaves the object as it was.
    HRESULT Load(IStorage *storage) override
    {
        IStream *stream = nullptr;
        if (HRESULT h = storage->OpenStream(presentation_stream, STGM_READ | STGM_SHARE_EXCLUSIVE, &stream); FAILED(h))
            return h;
        std::vector<uint8_t> bytes = read_all(stream);
        stream->Release();
        // The size test comes first because the reads at offsets 0 and 24 rely on it. Seven 32-bit
        // fields make the 28-byte header, and the last one must match the rest exactly: a stream
        // of 100 bytes has to state 72 there. A truncated stream or one with extra bytes is
        // refused.
        if (bytes.size() < 28 || (rd32(&bytes[0]) != CF_DIB && rd32(&bytes[0]) != CF_METAFILEPICT) ||
            rd32(&bytes[24]) != bytes.size() - 28)
            return STG_E_INVALIDHEADER;
        format_ = uint16_t(rd32(&bytes[0]));
        bytes_.assign(bytes.begin() + 28, bytes.end());
        return S_OK;
    }
    // Writes the header that Load checks, followed by the bytes unchanged. The width and height
    // are measured afresh from the bytes for the header's sake; Load skips over them, and
    // GetExtent and Draw go back to the picture itself.
    HRESULT Save(IStorage *storage, int) override
    {
        int32_t width = 0, height = 0;
        // If the bytes cannot be read as a metafile picture because they are too short, the sizes
        // stay at zero and the save still goes on.
        if (metafile()) {
            int32_t mode = 0;
            win_metafile_delete(win_metafile_pict_read(bytes_.data(), bytes_.size(), &mode, &width, &height));
        } else {
            win_dc *dc = win_dib_to_dc(bytes_.data(), bytes_.size());
            width = dc ? win_dc_width(dc) : 0, height = dc ? win_dc_height(dc) : 0;
            win_dc_destroy(dc);
        }
        std::vector<uint8_t> bytes;
        put32(bytes, format_);
        put32(bytes, DVASPECT_CONTENT);
        put32(bytes, 0xFFFFFFFF);
        put32(bytes, 2);
        put32(bytes, uint32_t(width));
        put32(bytes, uint32_t(height));
        put32(bytes, uint32_t(bytes_.size()));
        bytes.insert(bytes.end(), bytes_.begin(), bytes_.end());
        IStream *stream = nullptr;
        // The create flag replaces a presentation stream left by an earlier save, so saving
        // repeatedly into the same storage does not fail on the existing name.
        if (HRESULT h = storage->CreateStream(presentation_stream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                              &stream);
            FAILED(h))
            return h;
        const HRESULT h = stream->Write(bytes.data(), uint32_t(bytes.size()), nullptr);
        stream->Release();
        return h;
    }
    HRESULT SaveCompleted(IStorage *) override { return S_OK; }
    // the object
    HRESULT SetHostNames(const char *, const char *) override { return S_OK; }
    HRESULT Close(uint32_t) override { return S_OK; }
    HRESULT DoVerb(int32_t, const void *, IOleClientSite *, int32_t, win_window *, const win_ole_rect *) override
    {
        return OLE_E_STATIC;
    }
    HRESULT Verbs(std::vector<win_ole_verb> *) override { return OLE_E_STATIC; }
    HRESULT GetUserClassID(CLSID *out) override { return GetClassID(out); }
    HRESULT SetExtent(uint32_t, int32_t, int32_t) override { return OLE_E_STATIC; }
    // Reports the size in HIMETRIC units, hundredths of a millimetre. A metafile picture carries
    // its extents in its header, and they are passed on as they stand if both are positive; a
    // bitmap's size is computed from its pixels, so 192 pixels across give 192 * 2540 / 96 = 5080.
    HRESULT GetExtent(uint32_t, int32_t *width, int32_t *height) override
    {
        if (metafile()) {
            int32_t mode = 0;
            win_metafile *mf = win_metafile_pict_read(bytes_.data(), bytes_.size(), &mode, width, height);
            win_metafile_delete(mf);
            return mf && *width > 0 && *height > 0 ? S_OK : E_FAIL;
        }
        win_dc *dc = win_dib_to_dc(bytes_.data(), bytes_.size());
        if (!dc) return E_FAIL;
        // Pictures are kept at 96 pixels to the inch: 2540 HIMETRIC units over 96 pixels.
        *width = win_dc_width(dc) * 2540 / 96;
        *height = win_dc_height(dc) * 2540 / 96;
        win_dc_destroy(dc);
        return S_OK;
    }
    HRESULT Update() override { return S_OK; }
    HRESULT IsUpToDate() override { return S_OK; }
    HRESULT GetMiscStatus(uint32_t, uint32_t *status) override
    {
        *status = 0;
        return S_OK;
    }
    // drawing
    HRESULT Draw(uint32_t, win_dc *dc, int32_t left, int32_t top, int32_t right, int32_t bottom) override
    {
        if (metafile()) return win_metafile_pict_draw(dc, bytes_.data(), bytes_.size(), left, top, right, bottom);
        win_dc *picture = win_dib_to_dc(bytes_.data(), bytes_.size());
        if (!picture) return E_FAIL;
        const int w = win_dc_width(picture), h = win_dc_height(picture);
        // An empty or reversed rectangle never enters the loops, so the divisions by its width and
        // height below cannot meet a zero.
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                // With a 10-pixel-wide picture drawn 20 wide, the last column has x - left = 19
                // and reads source column 19 * 10 / 20 = 9, so the index stays inside the picture.
                // The product is taken in 64 bits because an offset times a large width can exceed
                // an int.
                const int sx = int(int64_t(x - left) * w / (right - left)), sy = int(int64_t(y - top) * h / (bottom - top));
                win_dc_set_pixel(dc, x, y, win_dc_get_pixel(picture, sx, sy));
            }
        win_dc_destroy(picture);
        return S_OK;
    }
    // data: the bitmap and the metafile picture, whichever the object keeps and the other made
    // from it
    HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) override
    {
        if (!format || !medium) return E_INVALIDARG;
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        win_global *block = nullptr;
        if (format->cfFormat == format_) {
            block = win_global_alloc(GMEM_MOVEABLE, bytes_.size());
            if (block) {
                std::memcpy(win_global_lock(block), bytes_.data(), bytes_.size());
                win_global_unlock(block);
            }
        } else if (format->cfFormat == CF_METAFILEPICT) {
            block = win_metafile_pict_from_dib(bytes_.data(), bytes_.size());
        } else {
            const std::vector<uint8_t> dib = win_metafile_pict_to_dib(bytes_.data(), bytes_.size());
            block = dib.empty() ? nullptr : win_global_alloc(GMEM_MOVEABLE, dib.size());
            if (block) {
                std::memcpy(win_global_lock(block), dib.data(), dib.size());
                win_global_unlock(block);
            }
        }
        // A conversion that yields nothing ends here as well, so this code does not always mean
        // that memory ran out.
        if (!block) return E_OUTOFMEMORY;
        medium->tymed = format->cfFormat == CF_DIB ? TYMED_HGLOBAL : TYMED_MFPICT;
        medium->hGlobal = block;
        // With no releasing object named, the medium belongs to the receiver, who frees the block
        // through win_release_stg_medium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    // Both formats are offered whichever one is kept, since GetData can convert either way. The
    // tymed field is a set of accepted media, hence the bit test: a bitmap is given in global
    // memory, a metafile picture as its own medium kind. GetData relies on this test as its gate.
    HRESULT QueryGetData(FORMATETC *format) override
    {
        if (!format) return E_INVALIDARG;
        if (format->cfFormat == CF_DIB && (format->tymed & TYMED_HGLOBAL)) return S_OK;
        if (format->cfFormat == CF_METAFILEPICT && (format->tymed & TYMED_MFPICT)) return S_OK;
        return S_FALSE;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return DATA_S_SAMEFORMATETC; }
    HRESULT SetData(FORMATETC *, STGMEDIUM *, int) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(uint32_t, IEnumFORMATETC **) override { return E_NOTIMPL; }
    // Accepts the connection but does not keep the sink, so no notice is ever sent. Every caller
    // gets the number 1, and DUnadvise accepts any number in turn.
    HRESULT DAdvise(FORMATETC *, uint32_t, IUnknown *, uint32_t *connection) override
    {
        if (connection) *connection = 1;
        return S_OK;
    }
    HRESULT DUnadvise(uint32_t) override { return S_OK; }
    HRESULT EnumDAdvise(IUnknown **) override { return E_NOTIMPL; }

private:
    // Private, so a Picture cannot live on the stack or be deleted from outside; its owners let go
    // of it through Release.
    ~Picture() = default;
    bool metafile() const { return format_ == CF_METAFILEPICT; }
    // Either CF_DIB or CF_METAFILEPICT, and it decides how bytes_ is read. The two must change
    // together, as they do in Load.
    uint16_t format_;
    std::vector<uint8_t> bytes_;   // the bitmap, or the metafile picture
};

// ---- the clipboard ---------------------------------------------------------------------
IDataObject *clipboard_object = nullptr;
// The clipboard's sequence number as it stood after this program's own last change. It counts just
// while clipboard_object is set.
int clipboard_serial = -1;

// The system clipboard as a data object: the bitmap another program copied, offered as a
// bitmap whose medium carries it as a device-independent bitmap in global memory.
class SystemClipboard final : public com_counted<IDataObject> {
public:
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = static_cast<IDataObject *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) override
    {
        if (!format || !medium) return E_INVALIDARG;
        // The request must name the bitmap format with the GDI medium, although the block returned
        // is global memory. Asking for CF_DIB here is refused, unlike with Picture.
        if (format->cfFormat != CF_BITMAP || !(format->tymed & TYMED_GDI)) return DV_E_FORMATETC;
        const int opened = win_clipboard_open();
        size_t size = 0;
        const void *bytes = win_clipboard_get(WIN_CF_DIB, &size);
        HRESULT result = DV_E_FORMATETC;
        if (bytes && size) {
            // The data is copied while the clipboard is still open, because the pointer belongs to
            // the clipboard and should not be used once it is closed.
            win_global *block = win_global_alloc(GMEM_MOVEABLE, size);
            if (!block) {
                result = E_OUTOFMEMORY;
            } else {
                std::memcpy(win_global_lock(block), bytes, size);
                win_global_unlock(block);
                medium->tymed = TYMED_GDI;
                medium->hGlobal = block;
                medium->pUnkForRelease = nullptr;
                result = S_OK;
            }
        }
        // The close is paired with an open that succeeded in this call, so a clipboard that could
        // not be opened here is not closed for whoever has it open.
        if (opened) win_clipboard_close();
        return result;
    }
    HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC *format) override
    {
        if (!format || format->cfFormat != CF_BITMAP || !(format->tymed & TYMED_GDI)) return S_FALSE;
        const int opened = win_clipboard_open();
        size_t size = 0;
        const bool present = win_clipboard_get(WIN_CF_DIB, &size) && size;
        if (opened) win_clipboard_close();
        return present ? S_OK : S_FALSE;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return DATA_S_SAMEFORMATETC; }
    HRESULT SetData(FORMATETC *, STGMEDIUM *, int) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(uint32_t, IEnumFORMATETC **) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC *, uint32_t, IUnknown *, uint32_t *) override { return E_NOTIMPL; }
    HRESULT DUnadvise(uint32_t) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IUnknown **) override { return E_NOTIMPL; }

private:
    ~SystemClipboard() = default;
};

// A name with a kind number, and nothing that binds to the object named. The kinds used here are 1
// for a file, 2 for an item and 3 for a composite.
class Moniker final : public com_counted<IMoniker> {
public:
    Moniker(uint32_t kind, std::string name) : kind_(kind), name_(std::move(name)) {}
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMoniker) {
            *out = static_cast<IMoniker *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetDisplayName(std::string *out) override
    {
        if (!out) return E_POINTER;
        *out = name_;
        return S_OK;
    }
    uint32_t Kind() override { return kind_; }

private:
    ~Moniker() = default;
    uint32_t kind_;
    std::string name_;
};

// The new moniker's first reference goes to the caller. On failed allocation the result is null,
// so a caller may test either the pointer or the return value.
HRESULT make_moniker(uint32_t kind, std::string name, IMoniker **out)
{
    if (!out) return E_POINTER;
    *out = new (std::nothrow) Moniker(kind, std::move(name));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Asks for the content aspect of the whole object, which is what the index -1 means. The medium is
// cleared before the call so that no stale handle is left in it; callers release it after a
// success and leave it alone after a failure.
HRESULT get_medium(IDataObject *data, uint16_t format, uint32_t tymed, STGMEDIUM &medium)
{
    FORMATETC request{format, nullptr, DVASPECT_CONTENT, -1, tymed};
    medium = STGMEDIUM{};
    return data->GetData(&request, &medium);
}

} // namespace

// Registering a class again replaces its factory, because the old entry is revoked before the new
// one is added. The table takes its own reference, so the caller may release its factory
// afterwards. A null progid is stored as empty text, which the name lookups skip.
HRESULT win_co_register_class(const CLSID &clsid, const char *progid, IClassFactory *factory)
{
    if (!factory) return E_INVALIDARG;
    win_co_revoke_class(clsid);
    factory->AddRef();
    classes.push_back({clsid, progid ? progid : "", factory});
    return S_OK;
}

// S_FALSE tells that the class was not in the table, which is the normal outcome when
// win_co_register_class calls this for a new class. Leaving the loop straight after the erase
// matters, since the erase invalidates the positions being walked.
HRESULT win_co_revoke_class(const CLSID &clsid)
{
    for (size_t i = 0; i < classes.size(); ++i)
        if (classes[i].clsid == clsid) {
            classes[i].factory->Release();
            classes.erase(classes.begin() + long(i));
            return S_OK;
        }
    return S_FALSE;
}

// Looks in this program's table alone; classes registered on the machine are tried by win_ole_load
// after this one has answered REGDB_E_CLASSNOTREG. The result is nulled first, so an unknown class
// leaves no stale pointer.
HRESULT win_co_create_instance(const CLSID &clsid, const IID &iid, void **out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const class_entry &e : classes)
        if (e.clsid == clsid) return e.factory->CreateInstance(nullptr, iid, out);
    return REGDB_E_CLASSNOTREG;
}

// An object without IRunnableObject counts as running, as it has no separate server to start. A
// null object counts as not running.
int win_ole_is_running(IOleObject *object)
{
    if (!object) return 0;
    IRunnableObject *runnable = nullptr;
    if (FAILED(object->QueryInterface(IID_IRunnableObject, reinterpret_cast<void **>(&runnable))) || !runnable)
        return 1;
    const int running = runnable->IsRunning();
    runnable->Release();
    return running;
}

// Where there is no IRunnableObject there is nothing to start, so this succeeds, in line with
// win_ole_is_running reporting such an object as running.
HRESULT OleRun(IUnknown *object)
{
    if (!object) return E_INVALIDARG;
    IRunnableObject *runnable = nullptr;
    if (FAILED(object->QueryInterface(IID_IRunnableObject, reinterpret_cast<void **>(&runnable))) || !runnable)
        return S_OK;
    const HRESULT h = runnable->Run(nullptr);
    runnable->Release();
    return h;
}

// Compares exactly, case included, and searches this program's classes without turning to the
// machine's registrations, unlike the reverse lookup below. A null or empty name matches nothing,
// and the output is untouched on failure.
HRESULT win_clsid_from_progid(const char *progid, CLSID *out)
{
    for (const class_entry &e : classes)
        if (progid && !e.progid.empty() && e.progid == progid) {
            *out = e.clsid;
            return S_OK;
        }
    return CO_E_CLASSSTRING;
}

// This program's own name for a class wins over the machine's. An entry without a name is passed
// over, so the registered name can still answer for it.
HRESULT win_progid_from_clsid(const CLSID &clsid, std::string *out)
{
    for (const class_entry &e : classes)
        if (e.clsid == clsid && !e.progid.empty()) {
            *out = e.progid;
            return S_OK;
        }
    // A class the machine registered is named as its registration names it.
    ole_class registered;
    if (!(clsid == CLSID{}) && ole_class_find(clsid, &registered) && !registered.prog_id.empty()) {
        *out = registered.prog_id;
        return S_OK;
    }
    return REGDB_E_CLASSNOTREG;
}

// The brace form has 32 hex digits, four hyphens and two braces, which makes the 38 characters
// demanded. Eleven conversions fill the three leading numbers and the eight bytes; the extra one
// would count a twelfth if text followed the closing brace. The output is written after these
// checks.
HRESULT win_clsid_from_string(const char *text, CLSID *out)
{
    unsigned a, b, c, d[8];
    char tail = 0;
    if (!text || std::strlen(text) != 38 ||
        std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%c", &a, &b, &c, &d[0], &d[1], &d[2], &d[3], &d[4],
                    &d[5], &d[6], &d[7], &tail) != 11)
        return CO_E_CLASSSTRING;
    out->Data1 = a;
    out->Data2 = uint16_t(b);
    out->Data3 = uint16_t(c);
    for (int i = 0; i < 8; ++i) out->Data4[i] = uint8_t(d[i]);
    return S_OK;
}

// The bytes are decoded once just to prove that they are a bitmap, then copied, so the caller
// keeps its own buffer. The storage is optional; when one is given the picture is saved at once,
// and a failed save discards the object.
HRESULT win_ole_create_static(const uint8_t *dib, size_t size, IStorage *storage, IUnknown **out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    win_dc *check = win_dib_to_dc(dib, size);
    if (!check) return DV_E_FORMATETC;
    win_dc_destroy(check);
    Picture *picture = new (std::nothrow) Picture(CF_DIB, std::vector<uint8_t>(dib, dib + size));
    if (!picture) return E_OUTOFMEMORY;
    if (storage) {
        if (HRESULT h = win_ole_save(picture, storage, 1); FAILED(h)) {
            // The cast picks one interface base, since a Picture reaches IUnknown through several
            // of them. This drops the first and last reference and so destroys the picture.
            static_cast<IOleObject *>(picture)->Release();
            return h;
        }
    }
    *out = static_cast<IOleObject *>(picture);
    return S_OK;
}

// The metafile counterpart of win_ole_create_static: the input is the 12-byte header with its
// bits, not bare metafile bits, and bytes that cannot be read that way give DV_E_FORMATETC.
HRESULT win_ole_create_static_metafile(const uint8_t *picture, size_t size, IStorage *storage, IUnknown **out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    int32_t mode = 0, x = 0, y = 0;
    win_metafile *check = win_metafile_pict_read(picture, size, &mode, &x, &y);
    if (!check) return DV_E_FORMATETC;
    win_metafile_delete(check);
    Picture *object = new (std::nothrow) Picture(CF_METAFILEPICT, std::vector<uint8_t>(picture, picture + size));
    if (!object) return E_OUTOFMEMORY;
    if (storage) {
        if (HRESULT h = win_ole_save(object, storage, 1); FAILED(h)) {
            static_cast<IOleObject *>(object)->Release();
            return h;
        }
    }
    *out = static_cast<IOleObject *>(object);
    return S_OK;
}

// Lays out mode, width and height as three 32-bit numbers, lowest byte first, and the metafile
// bits from offset 12 on; win_metafile_pict_read takes them apart again. The bits are copied, so
// the metafile stays with the caller, who also owns the returned block.
win_global *win_metafile_pict_create(int32_t mode, int32_t x_ext, int32_t y_ext, const win_metafile *metafile)
{
    size_t size = 0;
    const uint8_t *bits = win_metafile_bits(metafile, &size);
    if (!bits) return nullptr;
    win_global *block = win_global_alloc(GMEM_MOVEABLE, 12 + size);
    if (!block) return nullptr;
    auto *p = static_cast<uint8_t *>(win_global_lock(block));
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(uint32_t(mode) >> (8 * i));
        p[4 + i] = uint8_t(uint32_t(x_ext) >> (8 * i));
        p[8 + i] = uint8_t(uint32_t(y_ext) >> (8 * i));
    }
    std::memcpy(p + 12, bits, size);
    win_global_unlock(block);
    return block;
}

// The caller deletes the metafile returned. Input under 12 bytes leaves the three outputs
// untouched, which is why callers set them to zero beforehand; with a full header they are filled
// even if the bits after it are then refused.
win_metafile *win_metafile_pict_read(const uint8_t *bytes, size_t size, int32_t *mode, int32_t *x_ext,
                                     int32_t *y_ext)
{
    if (!bytes || size < 12) return nullptr;
    *mode = int32_t(rd32(bytes));
    *x_ext = int32_t(rd32(bytes + 4));
    *y_ext = int32_t(rd32(bytes + 8));
    return win_metafile_from_bits(bytes + 12, size - 12);
}

// Records one copy of the bitmap at its own size, then states that size in HIMETRIC units: 96 by
// 48 pixels become extents of 2540 by 1270. The metafile is deleted once its bits are in the
// block.
win_global *win_metafile_pict_from_dib(const uint8_t *dib, size_t size)
{
    win_dc *picture = win_dib_to_dc(dib, size);
    if (!picture) return nullptr;
    const int w = win_dc_width(picture), h = win_dc_height(picture);
    win_global *block = nullptr;
    if (win_dc *recording = win_dc_create_metafile(w, h)) {
        win_dc_stretch_blt(recording, 0, 0, w, h, picture, 0, 0, w, h, 0x00CC0020u);
        win_metafile *mf = win_dc_close_metafile(recording);
        block = win_metafile_pict_create(WIN_MM_ANISOTROPIC, w * 2540 / 96, h * 2540 / 96, mf);
        win_metafile_delete(mf);
    }
    win_dc_destroy(picture);
    return block;
}

HRESULT win_metafile_pict_draw(win_dc *dc, const uint8_t *bytes, size_t size, int32_t left, int32_t top, int32_t right,
                               int32_t bottom)
{
    int32_t mode = 0, x = 0, y = 0;
    win_metafile *mf = win_metafile_pict_read(bytes, size, &mode, &x, &y);
    if (!mf) return E_FAIL;
    // A damaged record ends the playing; what it drew before stays, as a player leaves it.
    win_metafile_play(dc, mf, left, top, right, bottom);
    win_metafile_delete(mf);
    return S_OK;
}

// The result is empty if the bytes cannot be read or no drawing surface can be made. The metafile
// is played into a surface sized from its extents at 96 pixels to the inch.
std::vector<uint8_t> win_metafile_pict_to_dib(const uint8_t *bytes, size_t size)
{
    std::vector<uint8_t> out;
    int32_t mode = 0, x = 0, y = 0;
    win_metafile *mf = win_metafile_pict_read(bytes, size, &mode, &x, &y);
    if (!mf) return out;
    // An extent of 5080 gives 5080 * 96 / 2540 = 192 pixels. A zero or negative extent states no
    // usable size and falls back to 96 pixels; the lower bound keeps tiny extents such as 10 from
    // rounding to nothing, and the upper one limits the memory a huge extent can ask for. The
    // product needs 64 bits for large extents.
    const int w = std::clamp<int32_t>(x > 0 ? int32_t(int64_t(x) * 96 / 2540) : 96, 1, 4096);
    const int h = std::clamp<int32_t>(y > 0 ? int32_t(int64_t(y) * 96 / 2540) : 96, 1, 4096);
    if (win_dc *dc = win_dc_create(w, h)) {
        win_metafile_play(dc, mf, 0, 0, w, h);
        out = win_dc_to_dib(dc);
        win_dc_destroy(dc);
    }
    win_metafile_delete(mf);
    return out;
}

// Draws the icon with its label centred below it. An empty or null label, or a font that cannot be
// made, gives the icon alone; a null icon gives no picture at all. The icon is not destroyed here.
win_global *win_ole_metafile_pict_from_icon_and_label(const win_icon *icon, const char *label)
{
    if (!icon) return nullptr;
    win_logfont lf{};
    win_system_font(WIN_FONT_ICON_TITLE, &lf);
    win_font *font = win_font_create(&lf, 96);
    std::vector<uint32_t> codes;
    // Each byte of the label becomes one character code; going through uint8_t keeps bytes above
    // 127 from turning into huge values.
    for (const char *c = label ? label : ""; *c; ++c) codes.push_back(uint8_t(*c));
    win_textmetric m{};
    if (font) win_font_metrics(font, &m);
    const int text = font && !codes.empty() ? win_font_extent(font, codes.data(), codes.size()) : 0;
    const int iw = win_icon_width(icon), ih = win_icon_height(icon);
    // With a 32 by 32 icon, a label 50 wide and a text height of 13, the picture is max(32, 52) =
    // 52 wide and 32 + 2 + 13 = 47 high. The icon then starts at x = 10 and the label at x = 1.
    const int width = std::max(iw, text + 2), height = ih + (text ? 2 + m.height : 0);
    win_global *block = nullptr;
    if (win_dc *recording = win_dc_create_metafile(width, height)) {
        win_draw_icon(recording, (width - iw) / 2, 0, icon);
        if (text) {
            win_dc_set_bk_mode(recording, WIN_TRANSPARENT);
            win_dc_set_text_colour(recording, 0);
            // The vertical position is the baseline: past the icon, the two-pixel gap and the
            // font's ascent.
            win_dc_text_out(recording, font, (width - text) / 2, ih + 2 + m.ascent, codes.data(), codes.size(), 0);
        }
        win_metafile *mf = win_dc_close_metafile(recording);
        block = win_metafile_pict_create(WIN_MM_ANISOTROPIC, width * 2540 / 96, height * 2540 / 96, mf);
        win_metafile_delete(mf);
    }
    if (font) win_font_destroy(font);
    return block;
}

// The label is the registered user type if there is one, else the programmatic identifier, else a
// fixed word, so the picture always has a caption to draw. The icon is the same system icon for
// all classes.
win_global *win_ole_get_icon_of_class(const CLSID &clsid)
{
    // A person knows a class by the name its registration gives it, as the Insert Object
    // list shows it; a class made only by this program has no such name but its identifier.
    std::string label;
    ole_class registered;
    if (!(clsid == CLSID{}) && ole_class_find(clsid, &registered) && !registered.user_type.empty())
        label = registered.user_type;
    else if (FAILED(win_progid_from_clsid(clsid, &label)))
        label = "Object";
    return win_ole_metafile_pict_from_icon_and_label(win_load_system_icon(WIN_IDI_APPLICATION), label.c_str());
}

// Makes a new, empty object. The storage may be null; if it is given, the class is written into it
// before InitNew, so that win_ole_load can later recognise what it holds. A refused InitNew
// releases the object and leaves the result null.
HRESULT win_ole_create(const CLSID &clsid, IStorage *storage, IUnknown **out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    IPersistStorage *persist = nullptr;
    if (HRESULT h = win_co_create_instance(clsid, IID_IPersistStorage, reinterpret_cast<void **>(&persist)); FAILED(h))
        return h;
    if (storage) win_write_class_stg(storage, clsid);
    if (HRESULT h = persist->InitNew(storage); FAILED(h)) {
        persist->Release();
        return h;
    }
    *out = persist;
    return S_OK;
}

// Chooses the object by the class stored in the storage. The static classes are made directly,
// without the factory table; others go through TreatAs, then this program's factories, then the
// machine's registrations.
HRESULT win_ole_load(IStorage *storage, IUnknown **out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!storage) return E_INVALIDARG;
    CLSID clsid{};
    win_read_class_stg(storage, &clsid);
    IPersistStorage *persist = nullptr;
    if (clsid == CLSID_StaticDib || clsid == CLSID_StaticMetafile) {
        // The bitmap format is a placeholder: Load sets the real format from the stream, so the
        // same construction serves stored metafiles too.
        Picture *picture = new (std::nothrow) Picture(CF_DIB, {});
        if (!picture) return E_OUTOFMEMORY;
        persist = picture;
    } else {
        // A class the machine treats as another is loaded as that other one.
        CLSID treated{};
        CoGetTreatAsClass(clsid, &treated);
        if (HRESULT h = win_co_create_instance(treated, IID_IPersistStorage, reinterpret_cast<void **>(&persist));
            FAILED(h)) {
            // No class of this program makes it: one this machine registered is loaded as
            // every container loads it.
            ole_class registered;
            // The machine's registration is a fallback for a class this program does not know. Any
            // other failure comes from a factory that does exist and is reported as it is.
            if (h != REGDB_E_CLASSNOTREG || clsid == CLSID{} || !ole_class_find(treated, &registered)) return h;
            return win_ole_load_stored(storage, IID_IUnknown, reinterpret_cast<void **>(out));
        }
    }
    if (HRESULT h = persist->Load(storage); FAILED(h)) {
        persist->Release();
        return h;
    }
    *out = persist;
    return S_OK;
}

// Stamps the object's class on the storage before its contents, as win_ole_load reads that class
// to decide what to create. A failure to write the class stops the save before any contents are
// written.
HRESULT win_ole_save(IPersistStorage *object, IStorage *storage, int same_as_load)
{
    if (!object || !storage) return E_INVALIDARG;
    CLSID clsid{};
    if (HRESULT h = object->GetClassID(&clsid); FAILED(h)) return h;
    if (HRESULT h = win_write_class_stg(storage, clsid); FAILED(h)) return h;
    return object->Save(storage, same_as_load);
}

// Copies the embedded object's storage into the caller's and loads from the copy, so the new
// object does not depend on the source once the medium is released. A storage is required here,
// unlike in win_ole_create.
HRESULT win_ole_create_from_data(IDataObject *data, IStorage *storage, IUnknown **out)
{
    if (!data || !out) return E_INVALIDARG;
    *out = nullptr;
    STGMEDIUM medium;
    if (HRESULT h = get_medium(data, win_ole_format("Embedded Object"), TYMED_ISTORAGE, medium); FAILED(h)) return h;
    IStorage *source = nullptr;
    HRESULT h = medium.pstg ? medium.pstg->QueryInterface(IID_IStorage, reinterpret_cast<void **>(&source)) : E_FAIL;
    if (SUCCEEDED(h)) {
        h = storage ? source->CopyTo(storage) : E_INVALIDARG;
        source->Release();
    }
    win_release_stg_medium(&medium);
    return FAILED(h) ? h : win_ole_load(storage, out);
}

// Packs the class in 16 bytes, the name's length in four and the name without a terminator, so a
// name of three characters makes 23 bytes. win_ole_read_link_source is its inverse.
std::vector<uint8_t> win_ole_link_source(const CLSID &clsid, const std::string &display_name)
{
    std::vector<uint8_t> out;
    put32(out, clsid.Data1);
    put16(out, clsid.Data2);
    put16(out, clsid.Data3);
    out.insert(out.end(), clsid.Data4, clsid.Data4 + 8);
    put32(out, uint32_t(display_name.size()));
    out.insert(out.end(), display_name.begin(), display_name.end());
    return out;
}

int win_ole_read_link_source(const uint8_t *bytes, size_t size, CLSID *clsid, std::string *display_name)
{
    if (!bytes || size < 20) return 0;
    const uint32_t length = rd32(bytes + 16);
    // The size was checked to be at least 20, so the subtraction cannot wrap, and comparing this
    // way round avoids adding to a length that may be near the 32-bit limit. Bytes past the name
    // are ignored.
    if (length > size - 20) return 0;
    clsid->Data1 = rd32(bytes);
    clsid->Data2 = rd16(bytes + 4);
    clsid->Data3 = rd16(bytes + 6);
    std::memcpy(clsid->Data4, bytes + 8, 8);
    display_name->assign(reinterpret_cast<const char *>(bytes + 20), length);
    return 1;
}

// Unpacks the link source, creates an object of the class it names and gives it the source's
// display name. That class has to offer IOleLink itself; otherwise the new object is released and
// the link refused.
HRESULT win_ole_create_link_from_data(IDataObject *data, IStorage *storage, IUnknown **out)
{
    if (!data || !out) return E_INVALIDARG;
    *out = nullptr;
    STGMEDIUM medium;
    if (HRESULT h = get_medium(data, win_ole_format("Link Source"), TYMED_ISTREAM | TYMED_HGLOBAL, medium); FAILED(h))
        return h;
    std::vector<uint8_t> bytes;
    if (medium.tymed == TYMED_ISTREAM && medium.pstg) {
        IStream *stream = nullptr;
        if (SUCCEEDED(medium.pstg->QueryInterface(IID_IStream, reinterpret_cast<void **>(&stream)))) {
            // The stream comes from another object and may stand anywhere, often at its end after
            // being written, while read_all starts at the current position.
            stream->Seek(0, STREAM_SEEK_SET, nullptr);
            bytes = read_all(stream);
            stream->Release();
        }
    } else if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        const auto *p = static_cast<const uint8_t *>(win_global_lock(medium.hGlobal));
        bytes.assign(p, p + win_global_size(medium.hGlobal));
        win_global_unlock(medium.hGlobal);
    }
    // The bytes have been copied out by now, so the medium can go before they are parsed, and the
    // error returns further down need not release it.
    win_release_stg_medium(&medium);
    CLSID clsid{};
    std::string name;
    if (!win_ole_read_link_source(bytes.data(), bytes.size(), &clsid, &name)) return DV_E_FORMATETC;
    IUnknown *object = nullptr;
    if (HRESULT h = win_ole_create(clsid, storage, &object); FAILED(h)) return h;
    IOleLink *link = nullptr;
    if (FAILED(object->QueryInterface(IID_IOleLink, reinterpret_cast<void **>(&link)))) {
        object->Release();
        return OLE_E_CANT_BINDTOSOURCE;
    }
    const HRESULT h = link->SetSourceDisplayName(name.c_str());
    link->Release();
    if (FAILED(h)) {
        object->Release();
        return h;
    }
    *out = object;
    return S_OK;
}

HRESULT win_create_file_moniker(const char *path, IMoniker **out)
{
    if (!path || !*path) return E_INVALIDARG;
    return make_moniker(1, path, out);
}

// The delimiter becomes part of the name: "!" and "Sheet1" give "!Sheet1", ready to be appended to
// a file's name by the composite.
HRESULT win_create_item_moniker(const char *delimiter, const char *item, IMoniker **out)
{
    if (!item) return E_INVALIDARG;
    return make_moniker(2, std::string(delimiter ? delimiter : "") + item, out);
}

// Joins the two display names as they stand, adding no separator, so "a.doc" and "!Sheet1" give
// "a.doc!Sheet1". The parts are not kept: no reference is taken on either one, and the composite
// cannot be split again.
HRESULT win_create_generic_composite(IMoniker *left, IMoniker *right, IMoniker **out)
{
    if (!left || !right) return E_INVALIDARG;
    std::string a, b;
    left->GetDisplayName(&a);
    right->GetDisplayName(&b);
    return make_moniker(3, a + b, out);
}

// The class is read from the root storage, so the path must name a structured storage file.
// Whatever the reason the file cannot be opened, the caller gets MK_E_CANTOPENFILE.
HRESULT win_get_class_file(const char *path, CLSID *out)
{
    IStorage *root = nullptr;
    if (FAILED(win_stg_open_storage(path, STGM_READ | STGM_SHARE_DENY_WRITE, &root))) return MK_E_CANTOPENFILE;
    const HRESULT h = win_read_class_stg(root, out);
    root->Release();
    return h;
}

// Embeds by copying the file's whole root storage into the caller's, so the object keeps no tie to
// the file. The file's own class identifier, copied along, decides what win_ole_load creates.
HRESULT win_ole_create_from_file(const char *path, IStorage *storage, IUnknown **out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    IStorage *root = nullptr;
    if (HRESULT h = win_stg_open_storage(path, STGM_READ | STGM_SHARE_DENY_WRITE, &root); FAILED(h)) return h;
    HRESULT h = storage ? root->CopyTo(storage) : E_INVALIDARG;
    root->Release();
    return FAILED(h) ? h : win_ole_load(storage, out);
}

HRESULT win_ole_create_link_to_file(const char *path, IStorage *storage, IUnknown **out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    CLSID clsid{};
    if (HRESULT h = win_get_class_file(path, &clsid); FAILED(h)) return h;
    IUnknown *object = nullptr;
    if (HRESULT h = win_ole_create(clsid, storage, &object); FAILED(h)) return h;
    IOleLink *link = nullptr;
    if (FAILED(object->QueryInterface(IID_IOleLink, reinterpret_cast<void **>(&link)))) {
        object->Release();
        return OLE_E_CANT_BINDTOSOURCE;
    }
    link->SetSourceDisplayName(path);
    link->Release();
    *out = object;
    return S_OK;
}

uint16_t win_ole_format(const char *name)
{
    return uint16_t(win_clipboard_register(name));
}

// A null data object just empties the clipboard. Otherwise the object is held for this program's
// own pastes, and a bitmap is put on the system clipboard for others.
HRESULT win_ole_set_clipboard(IDataObject *data)
{
    if (clipboard_object) clipboard_object->Release();
    clipboard_object = nullptr;
    if (!win_clipboard_open()) return E_FAIL;
    win_clipboard_empty();
    if (data) {
        data->AddRef();
        clipboard_object = data;
        // Other programs see the picture: the bitmap, or the bitmap the metafile picture draws.
        for (uint16_t format : {uint16_t(CF_DIB), uint16_t(CF_METAFILEPICT)}) {
            STGMEDIUM medium;
            if (FAILED(get_medium(data, format, format == CF_DIB ? TYMED_HGLOBAL : TYMED_MFPICT, medium))) continue;
            if (medium.hGlobal && medium.tymed == TYMED_HGLOBAL) {
                win_clipboard_set(WIN_CF_DIB, win_global_lock(medium.hGlobal), win_global_size(medium.hGlobal));
                win_global_unlock(medium.hGlobal);
            } else if (medium.hGlobal && medium.tymed == TYMED_MFPICT) {
                // A picture reaches other programs as the bitmap it draws.
                const auto *p = static_cast<const uint8_t *>(win_global_lock(medium.hGlobal));
                const std::vector<uint8_t> dib = win_metafile_pict_to_dib(p, win_global_size(medium.hGlobal));
                win_global_unlock(medium.hGlobal);
                if (!dib.empty()) win_clipboard_set(WIN_CF_DIB, dib.data(), dib.size());
            }
            win_release_stg_medium(&medium);
            break;
        }
    }
    win_clipboard_close();
    // Taken after this function's own changes; read any earlier, those changes would make the held
    // object look replaced at the next win_ole_get_clipboard.
    clipboard_serial = win_clipboard_sequence();
    return S_OK;
}

// An unchanged sequence number means nobody has altered the clipboard since this program filled
// it, so its own object is returned with all its formats. Otherwise a reader over the system
// clipboard is made, even when that holds no bitmap; its QueryGetData tells.
HRESULT win_ole_get_clipboard(IDataObject **out)
{
    if (!out) return E_POINTER;
    if (clipboard_object && clipboard_serial == win_clipboard_sequence()) {
        clipboard_object->AddRef();
        *out = clipboard_object;
        return S_OK;
    }
    *out = new (std::nothrow) SystemClipboard;
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Drops the held object and leaves the system clipboard alone, so the bitmap placed there remains,
// and later reads go through SystemClipboard.
HRESULT win_ole_flush_clipboard(void)
{
    if (clipboard_object) clipboard_object->Release();
    clipboard_object = nullptr;
    return S_OK;
}

// Asks for the same format and medium that win_ole_create_from_data fetches, without transferring
// anything. Every answer other than S_OK, errors included, becomes S_FALSE.
HRESULT win_ole_query_create_from_data(IDataObject *data)
{
    if (!data) return E_INVALIDARG;
    FORMATETC f{win_ole_format("Embedded Object"), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
    return data->QueryGetData(&f) == S_OK ? S_OK : S_FALSE;
}

HRESULT win_ole_query_link_from_data(IDataObject *data)
{
    if (!data) return E_INVALIDARG;
    FORMATETC f{win_ole_format("Link Source"), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    return data->QueryGetData(&f) == S_OK ? S_OK : S_FALSE;
}
