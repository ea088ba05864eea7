// What the container's tests share: a toolkit application with a window to hold container
// views, the fake in-process class "Quendal.Sketch" whose objects keep a colour in a stream
// "Sketch", draw themselves in it and can be links, and helpers for pictures and the
// clipboard.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kestrum.h"
#include "olecontainer_internal.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win_dc.h"
#include "win_dialogs.h"
#include "win_menu.h"

namespace kt {

// Each test gets a running toolkit, a window and two registered classes, both made by Sketch: one
// embedded, one a link. Container's SetUp builds these up and TearDown takes them down, views
// first. Views made through view() are remembered for TearDown, and destroy() takes one out early;
// toolkit work waiting in the queue runs when a test calls pump(). Offer stands in for a data
// source with chosen formats. The counters in Sketch are static, so they run on over all its
// objects and tests, and a test should compare against a value it read or set beforehand.
const CLSID sketch_class = {0x5A1E7C40, 0x1D2B, 0x4C3A, {0x9E, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
// The same drawings as links to a source.
const CLSID sketch_link_class = {0x5A1E7C41, 0x1D2B, 0x4C3A, {0x9E, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};

// An object of the fake class: a square of one colour; as a link its source is a name.
class Sketch final : public IPersistStorage, public IOleObject, public IViewObject, public IDataObject, public IOleLink {
public:
    explicit Sketch(bool link) : link_(link) {}
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        // IOleLink is answered only by a link, so asking for it tells a linked object from an
        // embedded one although both are the same C++ class.
        if (iid == IID_IUnknown || iid == IID_IOleObject) *out = static_cast<IOleObject *>(this);
        else if (iid == IID_IPersistStorage) *out = static_cast<IPersistStorage *>(this);
        else if (iid == IID_IViewObject) *out = static_cast<IViewObject *>(this);
        else if (iid == IID_IDataObject) *out = static_cast<IDataObject *>(this);
        else if (iid == IID_IOleLink && link_) *out = static_cast<IOleLink *>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ++refs_;
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        if (--refs_) return refs_;
        delete this;
        return 0;
    }
    HRESULT GetClassID(CLSID *out) override
    {
        *out = link_ ? sketch_link_class : sketch_class;
        return S_OK;
    }
    // Starts out dirty, and only Save clears it; loading or a new extent leaves it as it was.
    HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT InitNew(IStorage *) override { return S_OK; }
    HRESULT Load(IStorage *storage) override
    {
        IStream *s = nullptr;
        if (HRESULT h = storage->OpenStream("Sketch", STGM_READ | STGM_SHARE_EXCLUSIVE, &s); FAILED(h)) return h;
        // Zeroed first, so a stream shorter than five bytes reads as zeros for the rest: an empty
        // one gives colour 0 and no link.
        uint8_t b[5] = {};
        uint32_t n = 0;
        s->Read(b, 5, &n);
        s->Release();
        // The lowest byte comes first: FF 00 00 gives 0x0000FF. The fourth byte then replaces the
        // link flag set by the constructor, and the fifth is not used.
        colour_ = b[0] | b[1] << 8 | b[2] << 16;
        link_ = b[3] != 0;
        return S_OK;
    }
    HRESULT Save(IStorage *storage, int) override
    {
        IStream *s = nullptr;
        // STGM_CREATE replaces a stream of that name, so an object can be saved into the same
        // storage again.
        if (HRESULT h = storage->CreateStream("Sketch", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s);
            FAILED(h))
            return h;
        const uint8_t b[5] = {uint8_t(colour_), uint8_t(colour_ >> 8), uint8_t(colour_ >> 16), uint8_t(link_), 0};
        s->Write(b, 5, nullptr);
        s->Release();
        dirty_ = false;
        return S_OK;
    }
    HRESULT SaveCompleted(IStorage *) override { return S_OK; }
    HRESULT SetHostNames(const char *, const char *) override { return S_OK; }
    HRESULT Close(uint32_t) override { return S_OK; }
    HRESULT DoVerb(int32_t verb, const void *, IOleClientSite *, int32_t, win_window *, const win_ole_rect *) override
    {
        // Refused verbs are counted too. Zero and the negative, predefined verbs succeed; a
        // positive one, such as the 1 listed by Verbs, gives OLEOBJ_S_INVALIDVERB, which is a
        // success code that FAILED does not catch.
        ++verbs_run;
        return verb <= 0 ? S_OK : OLEOBJ_S_INVALIDVERB;
    }
    HRESULT Verbs(std::vector<win_ole_verb> *out) override
    {
        *out = {{0, "&Edit", 0, 2}, {1, "&Open", 0, 2}};
        return S_OK;
    }
    HRESULT GetUserClassID(CLSID *out) override
    {
        *out = link_ ? sketch_link_class : sketch_class;
        return S_OK;
    }
    HRESULT SetExtent(uint32_t, int32_t w, int32_t h) override
    {
        // The aspect is ignored: one size serves them all and GetExtent hands it back unchanged.
        width_ = w;
        height_ = h;
        return S_OK;
    }
    HRESULT GetExtent(uint32_t, int32_t *w, int32_t *h) override
    {
        *w = width_;
        *h = height_;
        return S_OK;
    }
    // The link's own update (with a bind context) stays the interface's refusal.
    using IOleLink::Update;
    HRESULT Update() override
    {
        // A test sets stale to act as a changed source; this clears it, so IsUpToDate then answers
        // S_OK.
        ++updates;
        stale = false;
        return S_OK;
    }
    HRESULT IsUpToDate() override { return stale ? S_FALSE : S_OK; }
    HRESULT GetMiscStatus(uint32_t, uint32_t *status) override
    {
        *status = 0;
        return S_OK;
    }
    HRESULT Draw(uint32_t, win_dc *dc, int32_t l, int32_t t, int32_t r, int32_t b) override
    {
        // Right and bottom are excluded, so a rectangle from 0 to 4 fills four pixels each way and
        // an empty one draws nothing.
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) win_dc_set_pixel(dc, x, y, colour_);
        return S_OK;
    }
    HRESULT GetData(FORMATETC *f, STGMEDIUM *m) override
    {
        // Compared with S_OK and not tested with FAILED, since the refusal S_FALSE counts as a
        // success code.
        if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
        win_dc *dc = win_dc_create(4, 4);
        Draw(1, dc, 0, 0, 4, 4);
        const std::vector<uint8_t> dib = win_dc_to_dib(dc);
        win_dc_destroy(dc);
        m->tymed = TYMED_MFPICT;
        m->hGlobal = win_metafile_pict_from_dib(dib.data(), dib.size());
        // With no release object named, the global belongs to the receiver, who frees it with the
        // medium.
        m->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC *f) override
    {
        // tymed is a set of bits, so a caller that accepts several media is served as long as the
        // metafile picture is among them.
        return f && f->cfFormat == CF_METAFILEPICT && (f->tymed & TYMED_MFPICT) ? S_OK : S_FALSE;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return DATA_S_SAMEFORMATETC; }
    HRESULT SetData(FORMATETC *, STGMEDIUM *, int) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(uint32_t, IEnumFORMATETC **) override { return E_NOTIMPL; }
    // Succeeds without keeping the sink, so a sink registered here hears nothing from this object.
    HRESULT DAdvise(FORMATETC *, uint32_t, IUnknown *, uint32_t *) override { return S_OK; }
    HRESULT DUnadvise(uint32_t) override { return S_OK; }
    HRESULT EnumDAdvise(IUnknown **) override { return E_NOTIMPL; }
    HRESULT SetSourceDisplayName(const char *name) override
    {
        // A null name becomes the empty one, as a std::string must not be assigned from null.
        source_ = name ? name : "";
        return S_OK;
    }
    HRESULT GetSourceDisplayName(std::string *out) override
    {
        *out = source_;
        return S_OK;
    }
    HRESULT SetUpdateOptions(uint32_t options) override
    {
        options_ = options;
        return S_OK;
    }
    HRESULT GetUpdateOptions(uint32_t *options) override
    {
        *options = options_;
        return S_OK;
    }
    // A link whose source changed since it was last brought up to date, and how often that was.
    bool stale = false;
    static inline int updates = 0;

    static inline int verbs_run = 0;

private:
    ~Sketch() = default;
    bool link_;
    bool dirty_ = true;
    uint32_t colour_ = 0x0000FF;  // red, as 0x00BBGGRR
    // 40 by 30 pixels at 96 to the inch, in units of 2540 to the inch: 1058 by 793 after integer
    // division. Rounded back to the nearest pixel they give 40 by 30 again.
    int32_t width_ = 40 * 2540 / 96, height_ = 30 * 2540 / 96;
    std::string source_;
    uint32_t options_ = 1;
    uint32_t refs_ = 1;
};

// Never deleted by its counts, which are fixed, so it must outlive its registration; SetUp keeps
// both instances static.
class SketchFactory final : public IClassFactory {
public:
    explicit SketchFactory(bool link) : link_(link) {}
    HRESULT QueryInterface(const IID &, void **out) override
    {
        *out = this;
        return S_OK;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT CreateInstance(IUnknown *, const IID &iid, void **out) override
    {
        // The creator's reference is dropped after QueryInterface has added the caller's, so a
        // refused interface destroys the object here.
        auto *s = new Sketch(link_);
        const HRESULT h = s->QueryInterface(iid, out);
        static_cast<IOleObject *>(s)->Release();
        return h;
    }
    HRESULT LockServer(int32_t) override { return S_OK; }

private:
    bool link_;
};

// A data object offering what a test puts in it (each format once, copied out on request).
class Offer final : public IDataObject {
public:
    // An item carries either an object or bytes. An object gets a reference of its own, held until
    // the offer itself ends, so the caller still releases the one it has; bytes are copied.
    void add(uint16_t format, uint32_t tymed, IUnknown *object, const std::vector<uint8_t> &bytes = {})
    {
        items_.push_back({format, tymed, object, bytes});
        if (object) object->AddRef();
    }
    HRESULT QueryInterface(const IID &, void **out) override
    {
        *out = static_cast<IDataObject *>(this);
        ++refs_;
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        if (--refs_) return refs_;
        for (auto &i : items_)
            if (i.object) i.object->Release();
        delete this;
        return 0;
    }
    HRESULT GetData(FORMATETC *f, STGMEDIUM *m) override
    {
        // The first item with the format and at least one medium in common wins, so the order of
        // add matters when a format is offered twice.
        for (auto &i : items_)
            if (i.format == f->cfFormat && (i.tymed & f->tymed)) {
                *m = STGMEDIUM{};
                m->tymed = i.tymed;
                if (i.object) {
                    m->pstg = i.object;
                    // The receiver releases the medium, so it needs a reference of its own; for
                    // bytes it gets a fresh global each time and the stored ones stay as they are.
                    i.object->AddRef();
                } else {
                    m->hGlobal = win_global_alloc(GMEM_MOVEABLE, i.bytes.size());
                    std::memcpy(win_global_lock(m->hGlobal), i.bytes.data(), i.bytes.size());
                    win_global_unlock(m->hGlobal);
                }
                return S_OK;
            }
        return DV_E_FORMATETC;
    }
    HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC *f) override
    {
        for (auto &i : items_)
            if (i.format == f->cfFormat && (i.tymed & f->tymed)) return S_OK;
        return S_FALSE;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return DATA_S_SAMEFORMATETC; }
    HRESULT SetData(FORMATETC *, STGMEDIUM *, int) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(uint32_t, IEnumFORMATETC **) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC *, uint32_t, IUnknown *, uint32_t *) override { return E_NOTIMPL; }
    HRESULT DUnadvise(uint32_t) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IUnknown **) override { return E_NOTIMPL; }

private:
    ~Offer() = default;
    struct item {
        uint16_t format;
        uint32_t tymed;
        IUnknown *object;
        std::vector<uint8_t> bytes;
    };
    std::vector<item> items_;
    uint32_t refs_ = 1;
};

// gtest makes a new instance for every test, so the context, the window and the folder are not
// shared between tests.
class Container : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ssuiapst(7, 0, 1), 0);
        ASSERT_EQ(uiapst(cx, nullptr), 0);
        ASSERT_EQ(uiwsst(cx, window_system()), 0);
        window = uiwnzCreateDialog(cx, "container", 300, 300);
        ASSERT_NE(window, nullptr);
        // Static, so the factories last beyond the single test; each test registers them anew
        // after the previous TearDown has revoked them.
        static SketchFactory factory(false), links(true);
        win_co_register_class(sketch_class, "Quendal.Sketch", &factory);
        win_co_register_class(sketch_link_class, "Quendal.SketchLink", &links);
        ASSERT_NE(uidcvc(cx), nullptr);
    }
    void TearDown() override
    {
        for (ui_view *v : views) uivwd(cx, v);
        // Carries out the destruction of the views while the classes, the window and the
        // application still exist; these are taken down after it in turn.
        pump();
        win_ole_set_clipboard(nullptr);
        win_co_revoke_class(sketch_class);
        win_co_revoke_class(sketch_link_class);
        uiwnd(cx, window);
        uiwssh(cx);
        while (cx->slot[UT_SLOT_APPLICATION]) ASSERT_EQ(uiapsh(cx), 0);
        utcnd(cx);
    }
    // A mask bit is set only for what the caller gives. A width of 0 leaves the size out
    // altogether, and the height is then ignored.
    ui_view *view(const uidc_attrs *attrs = nullptr, ui_event_callback callback = nullptr, void *data = nullptr,
                  int16_t width = 0, int16_t height = 0)
    {
        ui_view_attrs g{};
        if (callback) {
            g.mask |= 0x1;
            g.callback = callback;
            g.user_data = data;
        }
        if (width) {
            g.mask |= 0x10;
            g.width = width;
            g.height = height;
        }
        uidc_attrs none{};
        ui_view *v = uidcc(cx, uiwnzContentView(window), &g, attrs ? attrs : &none);
        EXPECT_NE(v, nullptr);
        // Null is not recorded, so TearDown only destroys views that were made.
        if (v) views.push_back(v);
        return v;
    }
    kestrum_container *container(ui_view *v) { return kestrum_container_of(cx, v); }
    // How the window system starts: none for the defaults (documents in one main window).
    virtual const ui_ws_attrs *window_system() { return nullptr; }
    // A fixed five rounds, so it returns even if nothing has arrived yet. A test that waits for
    // another process has to call it repeatedly.
    void pump()
    {
        int quit = 0;
        for (int i = 0; i < 5; ++i) uiwsrnb(cx, &quit);
    }
    // Destroys a view the test made, its destruction carried out.
    void destroy(ui_view *v)
    {
        uivwd(cx, v);
        pump();
        // The view must have come from view() and still be listed, since erasing the end iterator
        // is undefined. Taking it out keeps TearDown from destroying it a second time.
        views.erase(std::find(views.begin(), views.end(), v));
    }
    // A 24-bit device-independent bitmap of a width and height with a pattern of colours.
    static std::vector<uint8_t> picture(int width, int height)
    {
        win_dc *dc = win_dc_create(width, height);
        // Red grows with x and green with y over a fixed blue, so each pixel of a small picture
        // differs: (5, 3) is 0x8096C8. Beyond x = 6 or y = 5 a product passes 255 and spills into
        // the next colour's bits.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) win_dc_set_pixel(dc, x, y, uint32_t((x * 40) | (y * 50) << 8 | 0x80 << 16));
        std::vector<uint8_t> dib = win_dc_to_dib(dc);
        win_dc_destroy(dc);
        return dib;
    }
    static std::vector<uint8_t> picture_bytes() { return picture(6, 4); }
    // The picture as another program's bitmap on the system clipboard.
    static void put_on_clipboard(const std::vector<uint8_t> &dib)
    {
        // A data object this process may have left on the clipboard is dropped first, so a paste
        // finds only the plain bitmap.
        win_ole_set_clipboard(nullptr);
        ASSERT_EQ(win_clipboard_open(), 1);
        win_clipboard_empty();
        win_clipboard_set(WIN_CF_DIB, dib.data(), dib.size());
        win_clipboard_close();
        // Nothing of this process's own is on it now.
        win_ole_flush_clipboard();
    }
    ut_context *cx = utcnc();
    ui_window *window = nullptr;
    std::vector<ui_view *> views;
    TemporaryFolder folder{"kestrum"};
};

} // namespace kt
