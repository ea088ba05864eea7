// Clipboard transfer: the container data object (its renderings in the order they were
// added and its format enumerator), Copy of the tenant, and Paste and Paste Special, which
// make a tenant from the clipboard's data object.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "com_counted.h"
#include "olecontainer_internal.h"
#include "win_dialogs.h"

namespace {

// One format the data object offers, with the medium that holds its content. A rendering kept in
// renderings_ owns its medium: SetData takes it over, and the destructor or a clearing SetData
// releases it. The struct has no destructor of its own, so dropping an element without
// win_release_stg_medium would leak the handle or interface.
struct rendering {
    FORMATETC format;
    STGMEDIUM medium;
};

class DataObject;

// Walks a private copy of the format list taken when EnumFormatEtc was called, so renderings added
// or cleared later do not disturb an enumeration under way. The cursor stays between 0 and
// formats_.size().
class FormatEnumerator final : public com_counted<IEnumFORMATETC> {
public:
    FormatEnumerator(IUnknown *owner, std::vector<FORMATETC> formats, size_t cursor)
        : owner_(owner), formats_(std::move(formats)), cursor_(cursor)
    {
        // The reference keeps the data object alive as long as an enumerator or one of its clones
        // exists; the destructor gives it back.
        owner_->AddRef();
    }
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEnumFORMATETC) {
            *out = static_cast<IEnumFORMATETC *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Next(uint32_t count, FORMATETC *out, uint32_t *fetched) override
    {
        // The count is cleared before the early return, so a caller that passed fetched reads 0 at
        // the end of the list.
        if (fetched) *fetched = 0;
        if (!out || cursor_ >= formats_.size()) return S_FALSE;
        // With two formats left, Next(3) copies both, sets fetched to 2 and returns S_FALSE; S_OK
        // means the full count was delivered.
        uint32_t n = 0;
        while (n < count && cursor_ < formats_.size()) out[n++] = formats_[cursor_++];
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(uint32_t count) override
    {
        // The cursor never passes the end, so this subtraction cannot wrap. A skip longer than
        // what is left returns S_FALSE and leaves the cursor where it was.
        if (formats_.size() - cursor_ < count) return S_FALSE;
        cursor_ += count;
        return S_OK;
    }
    HRESULT Reset() override
    {
        cursor_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFORMATETC **out) override
    {
        // The clone starts at the present cursor and moves on its own from there; its constructor
        // takes a further reference on the owner.
        if (!out) return E_POINTER;
        *out = new (std::nothrow) FormatEnumerator(owner_, formats_, cursor_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~FormatEnumerator() override
    {
        owner_->Release();
    }
    IUnknown *owner_;
    std::vector<FORMATETC> formats_;
    size_t cursor_;
};

// Holds the renderings kestrum_copy puts on the clipboard. The order of renderings_ matters twice:
// find returns the first match, and the enumerator lists the formats in that same order.
class DataObject final : public com_counted<IDataObject> {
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
        rendering *r = format && medium ? find(*format) : nullptr;
        if (!r) return DV_E_FORMATETC;
        return copy_medium(*r, *medium);
    }
    // Fills a storage the caller supplies instead of handing out the kept one. Only a rendering
    // held as a storage can be given this way.
    HRESULT GetDataHere(FORMATETC *format, STGMEDIUM *medium) override
    {
        if (!format || !medium || !(format->tymed & TYMED_ISTORAGE)) return DV_E_FORMATETC;
        rendering *r = find(*format);
        if (!r || r->medium.tymed != TYMED_ISTORAGE || !medium->pstg) return DV_E_FORMATETC;
        IStorage *from = nullptr, *to = nullptr;
        // The medium's pstg member also carries streams (see copy_medium), so both ends are asked
        // for IStorage before the copy; if either does not have it, the result is E_FAIL and
        // nothing is copied.
        r->medium.pstg->QueryInterface(IID_IStorage, reinterpret_cast<void **>(&from));
        medium->pstg->QueryInterface(IID_IStorage, reinterpret_cast<void **>(&to));
        const HRESULT h = from && to ? from->CopyTo(to) : E_FAIL;
        if (from) from->Release();
        if (to) to->Release();
        medium->tymed = TYMED_ISTORAGE;
        return h;
    }
    HRESULT QueryGetData(FORMATETC *format) override { return format && find(*format) ? S_OK : S_FALSE; }
    HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return DATA_S_SAMEFORMATETC; }
    HRESULT SetData(FORMATETC *format, STGMEDIUM *medium, int release) override
    {
        // The medium is stored as it is, without a copy, so a caller that wants to keep ownership
        // (release 0) is refused.
        if (!release) return E_FAIL;
        // A null format or medium is a request to empty the object: the held media are released
        // and the list is cleared.
        if (format && medium) {
            try {
                renderings_.push_back({*format, *medium});
            } catch (...) {
                // On this path the medium still belongs to the caller, which is why append
                // releases it when SetData does not return S_OK.
                return E_OUTOFMEMORY;
            }
        } else {
            for (rendering &r : renderings_) win_release_stg_medium(&r.medium);
            renderings_.clear();
        }
        return S_OK;
    }
    HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC **out) override
    {
        if (direction != DATADIR_GET || !out) return E_FAIL;
        std::vector<FORMATETC> formats;
        for (const rendering &r : renderings_) formats.push_back(r.format);
        *out = new (std::nothrow) FormatEnumerator(this, std::move(formats), 0);
        return *out ? S_OK : E_FAIL;
    }
    HRESULT DAdvise(FORMATETC *, uint32_t, IUnknown *, uint32_t *) override { return E_FAIL; }
    HRESULT DUnadvise(uint32_t) override { return E_FAIL; }
    HRESULT EnumDAdvise(IUnknown **) override { return E_FAIL; }

private:
    ~DataObject() override
    {
        for (rendering &r : renderings_) win_release_stg_medium(&r.medium);
    }
    // Matches on clipboard format and aspect, and on at least one shared bit of tymed, so a
    // request may name several media at once. The target device and the index are not compared.
    rendering *find(const FORMATETC &f)
    {
        for (rendering &r : renderings_)
            if (r.format.cfFormat == f.cfFormat && (r.format.tymed & f.tymed) && r.format.dwAspect == f.dwAspect)
                return &r;
        return nullptr;
    }
    // Gives the receiver a medium of its own to release. A storage or stream is shared through a
    // further reference, while a global block is duplicated, since two owners cannot both free one
    // handle.
    HRESULT copy_medium(const rendering &r, STGMEDIUM &out)
    {
        out = STGMEDIUM{};
        out.tymed = r.medium.tymed;
        if (r.medium.tymed == TYMED_ISTORAGE || r.medium.tymed == TYMED_ISTREAM) {
            out.pstg = r.medium.pstg;
            if (out.pstg) out.pstg->AddRef();
        } else if (r.medium.hGlobal) {
            const size_t size = win_global_size(r.medium.hGlobal);
            out.hGlobal = win_global_alloc(GMEM_MOVEABLE, size);
            if (!out.hGlobal) return E_OUTOFMEMORY;
            std::memcpy(win_global_lock(out.hGlobal), win_global_lock(r.medium.hGlobal), size);
            win_global_unlock(out.hGlobal);
            win_global_unlock(r.medium.hGlobal);
        }
        return S_OK;
    }
    std::vector<rendering> renderings_;
};

win_global *global_of(const std::vector<uint8_t> &bytes)
{
    // An empty vector still gets a one-byte block, so a null result means that the allocation
    // failed.
    win_global *g = win_global_alloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
    if (g && !bytes.empty()) {
        std::memcpy(win_global_lock(g), bytes.data(), bytes.size());
        win_global_unlock(g);
    }
    return g;
}

// An object descriptor: its class, the draw aspect at byte 20, and the size.
std::vector<uint8_t> descriptor(const kestrum_tenant *t, int32_t width, int32_t height)
{
    std::vector<uint8_t> d(52, 0);
    // Writes a 32-bit value low byte first whatever the machine's byte order: put(20, 4) leaves 04
    // 00 00 00 at bytes 20 to 23, which kestrum_make_from_data reads back as the aspect.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, 52);
    CLSID clsid{};
    // Without an IOleObject the class stays all zeros and the rest of the descriptor is still
    // filled in.
    if (t->ole) t->ole->GetUserClassID(&clsid);
    put(4, clsid.Data1);
    d[8] = uint8_t(clsid.Data2);
    d[9] = uint8_t(clsid.Data2 >> 8);
    d[10] = uint8_t(clsid.Data3);
    d[11] = uint8_t(clsid.Data3 >> 8);
    std::memcpy(&d[12], clsid.Data4, 8);
    put(20, t->format.aspect);
    put(24, uint32_t(width));
    put(28, uint32_t(height));
    return d;
}

// Takes ownership of the medium in either outcome: the data object keeps it, or it is released
// here. Callers must not touch it afterwards.
void append(DataObject *data, uint16_t format, uint32_t aspect, uint32_t tymed, STGMEDIUM medium)
{
    FORMATETC f{format, nullptr, aspect, -1, tymed};
    if (data->SetData(&f, &medium, 1) != S_OK) win_release_stg_medium(&medium);
}

bool offered(IDataObject *data, uint16_t format, uint32_t aspect, uint32_t tymed)
{
    FORMATETC f{format, nullptr, aspect, -1, tymed};
    return data->QueryGetData(&f) == S_OK;
}

// The format and creation kind Paste takes from the data: an object when it carries one,
// else the first picture kind it offers.
bool object_or_picture(IDataObject *data, tenant_format &format, int &kind)
{
    if (win_ole_query_create_from_data(data) == S_OK) {
        format = tenant_format{kestrum_format("Embedded Object"), 0, 1, -1, TYMED_ISTORAGE};
        kind = 36;
        return true;
    }
    // The order is the preference: with both a bitmap and a metafile picture on offer, the
    // metafile is taken.
    const struct {
        uint16_t cf;
        uint32_t tymed;
    } pictures[] = {{CF_METAFILEPICT, TYMED_MFPICT}, {CF_DIB, TYMED_HGLOBAL}, {CF_BITMAP, TYMED_GDI}};
    for (const auto &p : pictures)
        if (offered(data, p.cf, 1, p.tymed)) {
            format = tenant_format{p.cf, 0, 1, -1, p.tymed};
            kind = 1;
            return true;
        }
    return false;
}

} // namespace

uint16_t kestrum_format(const char *name)
{
    return win_ole_format(name);
}

int kestrum_copy(kestrum_container *c)
{
    kestrum_tenant *t = c->tenant;
    if (!t || !t->object) return 1;
    // The clipboard is emptied before the new data is built, so a copy that fails later leaves it
    // empty and not holding the earlier content.
    win_ole_set_clipboard(nullptr);
    IDataObject *source = nullptr;
    if (FAILED(t->object->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&source)))) return 1;
    auto *data = new (std::nothrow) DataObject;
    if (!data) {
        source->Release();
        return 1;
    }
    // An embedded tenant offers the object itself first and the picture after it, so a reader that
    // takes the first format it knows prefers the object.
    if (t->kind == TENANT_EMBEDDED) {
        IStorage *copy = nullptr;
        if (SUCCEEDED(win_stg_create_docfile(nullptr, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &copy))) {
            IPersistStorage *persist = nullptr;
            if (SUCCEEDED(t->object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&persist)))) {
                // A clean object's storage is already current and can be copied as it stands. A
                // dirty object, or one without a storage, is saved into the copy;
                // SaveCompleted(nullptr) then ends the save and leaves the object with the storage
                // it had.
                if (persist->IsDirty() == S_FALSE && t->object_storage) t->object_storage->CopyTo(copy);
                else if (SUCCEEDED(win_ole_save(persist, copy, 0))) persist->SaveCompleted(nullptr);
                persist->Release();
            }
            STGMEDIUM medium{};
            medium.tymed = TYMED_ISTORAGE;
            medium.pstg = copy;
            append(data, kestrum_format("Embedded Object"), 1, TYMED_ISTORAGE, medium);
            STGMEDIUM described{};
            described.tymed = TYMED_HGLOBAL;
            described.hGlobal = global_of(descriptor(t, 0, 0));
            append(data, kestrum_format("Object Descriptor"), 1, TYMED_HGLOBAL, described);
        }
    }
    // The picture is requested and offered under the tenant's own aspect, so find matches it only
    // for requests that name that aspect.
    FORMATETC picture{CF_METAFILEPICT, nullptr, t->format.aspect, -1, TYMED_MFPICT};
    STGMEDIUM medium{};
    if (t->format.aspect == DVASPECT_ICON && !t->icon_picture.empty()) {
        // The icon presentation kept for the tenant, as OLE's cache would give it.
        medium.tymed = TYMED_MFPICT;
        medium.hGlobal = win_global_alloc(GMEM_MOVEABLE, t->icon_picture.size());
        if (medium.hGlobal) {
            std::memcpy(win_global_lock(medium.hGlobal), t->icon_picture.data(), t->icon_picture.size());
            win_global_unlock(medium.hGlobal);
            append(data, CF_METAFILEPICT, t->format.aspect, TYMED_MFPICT, medium);
        }
    } else if (SUCCEEDED(source->GetData(&picture, &medium))) {
        append(data, CF_METAFILEPICT, t->format.aspect, TYMED_MFPICT, medium);
    }
    // A link adds the moniker data after the picture. If the object reports no source name there
    // is nothing to link to, and these formats are left out.
    if (t->kind == TENANT_LINK) {
        IOleLink *link = nullptr;
        std::string name;
        if (SUCCEEDED(t->object->QueryInterface(IID_IOleLink, reinterpret_cast<void **>(&link)))) {
            link->GetSourceDisplayName(&name);
            link->Release();
        }
        if (!name.empty()) {
            CLSID clsid{};
            if (t->ole) t->ole->GetUserClassID(&clsid);
            IStorage *scratch = nullptr;
            IStream *stream = nullptr;
            if (SUCCEEDED(win_stg_create_docfile(nullptr, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &scratch)) &&
                SUCCEEDED(scratch->CreateStream("Link", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &stream))) {
                const std::vector<uint8_t> bytes = win_ole_link_source(clsid, name);
                stream->Write(bytes.data(), uint32_t(bytes.size()), nullptr);
                // Writing left the position at the end of the stream; it goes back to the start so
                // that a reader finds the bytes.
                stream->Seek(0, STREAM_SEEK_SET, nullptr);
                STGMEDIUM source_medium{};
                source_medium.tymed = TYMED_ISTREAM;
                source_medium.pstg = stream;
                append(data, kestrum_format("Link Source"), 1, TYMED_ISTREAM, source_medium);
            }
            if (scratch) scratch->Release();
            STGMEDIUM described{};
            described.tymed = TYMED_HGLOBAL;
            described.hGlobal = global_of(descriptor(t, t->width * 10, t->height * 10));
            append(data, kestrum_format("Link Source Descriptor"), 1, TYMED_HGLOBAL, described);
        }
    }
    source->Release();
    const HRESULT h = win_ole_set_clipboard(data);
    data->Release();
    return FAILED(h) ? 1 : 0;
}

// Asks the same question as kestrum_paste through object_or_picture and also accepts data a link
// can be made from. Nothing is created, and a clipboard that cannot be read counts as no.
int kestrum_can_paste(kestrum_container *)
{
    IDataObject *data = nullptr;
    if (FAILED(win_ole_get_clipboard(&data))) return 0;
    tenant_format format;
    int kind = 0;
    const bool can = object_or_picture(data, format, kind) || win_ole_query_link_from_data(data) == S_OK;
    data->Release();
    return can ? 1 : 0;
}

int kestrum_paste(kestrum_container *c)
{
    IDataObject *data = nullptr;
    if (FAILED(win_ole_get_clipboard(&data))) return 1;
    tenant_format format;
    int kind = 0;
    int status = 0;
    // The last argument asks for the descriptors to be read, so a copied icon is pasted as an
    // icon.
    if (object_or_picture(data, format, kind)) status = kestrum_make_from_data(c, data, format, kind, 1);
    data->Release();
    return status;
}

int kestrum_paste_special(kestrum_container *c)
{
    IDataObject *data = nullptr;
    if (FAILED(win_ole_get_clipboard(&data))) return 1;
    // The position in this table is the number the dialog answers with: 0 is the object, 1 to 3
    // are the pictures and 4 is the link. The kind chosen below depends on that order.
    const tenant_format entries[5] = {
        {kestrum_format("Embedded Object"), 0, 1, -1, TYMED_ISTORAGE}, {CF_METAFILEPICT, 0, 1, -1, TYMED_MFPICT},
        {CF_DIB, 0, 1, -1, TYMED_HGLOBAL}, {CF_BITMAP, 0, 1, -1, TYMED_GDI},
        {kestrum_format("Link Source"), 0, 1, -1, TYMED_ISTREAM},
    };
    // The dialog takes the entry the user picks from the scripted texts; none is Cancel.
    char answer[32] = {};
    int status = 0;
    if (win_take_dialog_text(answer, sizeof answer)) {
        char *end = nullptr;
        const long chosen = std::strtol(answer, &end, 10);
        // The end pointer catches an answer without digits, which strtol would otherwise turn into
        // entry 0. The range test must come before offered, because that call indexes the table.
        if (end == answer || chosen < 0 || chosen > 4 ||
            !offered(data, entries[chosen].format, 1, entries[chosen].medium)) {
            status = 1;
        } else {
            const bool link = chosen == 4;
            // Kind 34 goes with the link, 36 with the object and 1 with a picture. The descriptors
            // are not read here, so the aspect stays the table's 1.
            status = kestrum_make_from_data(c, data, entries[chosen], link ? 34 : chosen == 0 ? 36 : 1, 0);
        }
    }
    data->Release();
    return status;
}

int kestrum_make_from_data(kestrum_container *c, IDataObject *data, const tenant_format &given, int kind,
                           int read_descriptors)
{
    // A missing clipboard format is accepted for kinds 34 and 36 alone; drop_entry relies on this
    // when a drop comes without a description.
    if (!data || (!given.format && kind != 34 && kind != 36)) return 1;
    tenant_format format = given;
    STGMEDIUM icon{};
    if (read_descriptors) {
        for (const char *name : {"Object Descriptor", "Link Source Descriptor"}) {
            FORMATETC request{kestrum_format(name), nullptr, 1, -1, TYMED_HGLOBAL};
            STGMEDIUM medium{};
            // The link descriptor is tried only when the object descriptor cannot be had; the
            // first one delivered ends the loop, even if it is too short to use.
            if (FAILED(data->GetData(&request, &medium))) continue;
            // The aspect fills bytes 20 to 23, so 24 bytes are the least that may be read. Bytes
            // 04 00 00 00 give 4 and switch the tenant to its icon; a value other than 1 or 4
            // leaves the given aspect alone.
            if (medium.hGlobal && win_global_size(medium.hGlobal) >= 24) {
                const auto *p = static_cast<const uint8_t *>(win_global_lock(medium.hGlobal));
                const uint32_t aspect = p[20] | p[21] << 8 | p[22] << 16 | uint32_t(p[23]) << 24;
                win_global_unlock(medium.hGlobal);
                if (aspect == 1 || aspect == 4) format.aspect = aspect;
            }
            win_release_stg_medium(&medium);
            // The object's icon presentation, when the data has one, is the icon it shows.
            FORMATETC wanted{CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT};
            if (FAILED(data->GetData(&wanted, &icon))) icon = STGMEDIUM{};
            break;
        }
    }
    // The icon handle still belongs to the medium, which is released only after the tenant has
    // been made.
    const int status = kestrum_make_tenant(c, kind, data, format, nullptr, 0,
                                           icon.tymed == TYMED_MFPICT ? icon.hGlobal : nullptr);
    win_release_stg_medium(&icon);
    if (status == 0) c->modified = true;
    return status;
}
